// The report writer's inputs: the texts of a service-function report and
// of the certificate (vehicle, workshop, plate, font, date format, plan
// texts), built and filed with their index entry. Every outside text must
// reach the page as character references only.
#include "fuzz/fuzzsupport.h"
#include "services/functionreport.h"
#include "services/last50index.h"
#include "services/pokayoke_types.h"

#include <QDir>
#include <QFileInfo>

TESTERUI_FUZZ_APP(QCoreApplication)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzzsupport;
    const QList<QByteArray> parts = split(bytesOf(data, size));
    auto text = [&parts](int i) { return QString::fromUtf8(parts.value(i)); };
    TReportData d;
    d.iFunction = parts.value(0).size() % 16;
    d.strTitle = text(1);
    d.strOwner = text(2);
    d.blCarSelected = true;
    d.strMarca = text(3);
    d.strModello = text(4);
    d.strVersione = text(5);
    d.strFuel = text(6);
    d.workshop.strRagioneSociale = text(7);
    d.strPlate = text(8);
    d.strMileage = text(9);
    d.strOilType = text(10);
    d.strFont = text(11);
    d.strDateFormat = text(12).left(64);
    d.iMileage = int(parts.value(13).size());
    d.when = QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30));

    TScanPlantList plan;
    auto* plant = new TScanPlantType(1, 0, false);
    plant->strDescription = text(14);
    auto* unit = new TScanEcuItem;
    unit->pPlant = plant;
    unit->strEcuDescription = text(15);
    unit->lstErrorResults.append(new TScanResultItem(pokayokeError, text(16), -1, -1));
    plant->pEcuList->append(unit);
    plan.append(plant);

    // The same report with plain texts: what came from outside can open no
    // element and end no attribute, so the markup counts are the same.
    TReportData plain = d;
    for (QString* t : {&plain.strTitle, &plain.strOwner, &plain.strMarca, &plain.strModello, &plain.strVersione,
                       &plain.strFuel, &plain.workshop.strRagioneSociale, &plain.strPlate, &plain.strMileage,
                       &plain.strOilType, &plain.strFont, &plain.strDateFormat})
        *t = QStringLiteral("x");
    const TFunctionReport report(plan, [](const QString& t) { return t; });
    TScanPlantList plainPlan;
    auto* plainPlant = new TScanPlantType(1, 0, false);
    auto* plainUnit = new TScanEcuItem;
    plainUnit->pPlant = plainPlant;
    plainUnit->lstErrorResults.append(new TScanResultItem(pokayokeError, QStringLiteral("x"), -1, -1));
    plainPlant->pEcuList->append(plainUnit);
    plainPlan.append(plainPlant);
    const TFunctionReport plainReport(plainPlan, [](const QString& t) { return t; });
    const QString pages[2] = {report.buildReport(d), report.buildCertificate(d)};
    const QString plainPages[2] = {plainReport.buildReport(plain), plainReport.buildCertificate(plain)};
    for (int i = 0; i < 2; ++i) {
        for (const char c : {'<', '>', '"'})
            require(pages[i].count(QLatin1Char(c)) == plainPages[i].count(QLatin1Char(c)), "outside text made markup");
        // Each reference is one whole character, never half of a pair.
        for (qsizetype at = pages[i].indexOf(QLatin1String("&#")); at >= 0;
             at = pages[i].indexOf(QLatin1String("&#"), at + 2)) {
            const qsizetype end = pages[i].indexOf(QLatin1Char(';'), at);
            const uint code = pages[i].mid(at + 2, end - at - 2).toUInt();
            require(code < 0xD800 || code > 0xDFFF, "a reference to half a character");
        }
    }
    const QString base = freshFolder(QStringLiteral("report"));
    QDir().mkpath(base + QStringLiteral("/last50ad"));
    bool written = false;
    bool listed = false;
    const QString relative =
        TFunctionReport::file(TLast50Index::Diagnosis, d, report.buildReport(d), &written, base, &listed);
    require(!listed || written, "an entry for a report not written");
    if (listed) {
        const TLast50Index index(TLast50Index::Diagnosis, base);
        require(index.entry(1).strFile == relative, "the filed report is not indexed");
        require(index.entry(1).strModello == d.strModello.trimmed(), "the model reads back otherwise");
    } else if (written) {
        // Written but not listed: the report stays, and the index names nothing.
        require(QFileInfo::exists(base + QLatin1Char('/') + relative), "a written report is gone");
        require(TLast50Index(TLast50Index::Diagnosis, base).listedEntries().isEmpty(), "an entry not saved is listed");
    } else {
        require(QDir(base + QStringLiteral("/last50ad")).isEmpty(), "a report left behind unwritten");
    }
    return 0;
}
