// The vehicle history (last50cr.dat) read by the start forms, and the
// fifty-entry report index: loaded, listed, a vehicle or a report added and
// saved, and read again. Whatever was read can be written again, and the
// rewrite keeps every entry as it was read, one place down.
#include "fuzz/fuzzsupport.h"
#include "selection/vehiclehistory.h"
#include "services/last50index.h"

#include <QDir>
#include <QFile>
#include <QSet>

TESTERUI_FUZZ_APP(QCoreApplication)

namespace {

// A report of the folder itself, by a plain name.
bool isReportName(const QString& file)
{
    const QLatin1String folder("last50ad/");
    return file.startsWith(folder) && file.size() > folder.size() && QDir::cleanPath(file) == file
           && file.indexOf(QLatin1Char('/'), folder.size()) < 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzzsupport;
    const QList<QByteArray> parts = split(bytesOf(data, size));
    const QString dir = freshFolder(QStringLiteral("history"));
    writeFile(dir + QStringLiteral("/last50cr.dat"), parts.value(0));
    writeFile(dir + QStringLiteral("/last50diagnosi.dat"), parts.value(1));
    QDir().mkpath(dir + QStringLiteral("/last50ad"));
    writeFile(dir + QStringLiteral("/last50ad/kept.htm"), "x");

    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir);
    QStringList vehicles;
    for (const TVehicleHistoryEntry& entry : vehiclehistory::read()) {
        require(!entry.idVettura.isEmpty(), "an entry without a vehicle");
        if (entry.idVettura != QLatin1String("FZ00000000000001"))
            vehicles << entry.idVettura + QLatin1Char('|') + entry.name + QLatin1Char('|') + entry.db;
    }
    require(vehiclehistory::update(QStringLiteral("FZ00000000000001"), QStringLiteral("M"), QStringLiteral("N"),
                                   QStringLiteral("auto")),
            "a vehicle history read cannot be written again");
    QStringList after;
    for (const TVehicleHistoryEntry& entry : vehiclehistory::read())
        after << entry.idVettura + QLatin1Char('|') + entry.name + QLatin1Char('|') + entry.db;
    // The fiftieth may have left.
    require(!after.isEmpty() && after.first() == QLatin1String("FZ00000000000001|M N|auto")
                && after.size() >= vehicles.size() && after.mid(1) == vehicles.mid(0, after.size() - 1),
            "a vehicle read is not kept through a rewrite");
    QDir::setCurrent(previous);

    TLast50Index index(TLast50Index::Diagnosis, dir);
    // The reports the loaded index names are made, so a report the save
    // deletes while its entry stays is told from one that never was.
    QSet<QString> existing;
    for (const TLast50Entry& e : index.listedEntries()) {
        const QString path = dir + QLatin1Char('/') + e.strFile;
        QFile report(path);
        if (isReportName(e.strFile) && report.open(QIODevice::WriteOnly))
            existing.insert(path);
    }
    TLast50Entry newest;
    newest.strMarca = QString::fromLatin1(parts.value(2));
    newest.strModello = QString::fromLatin1(parts.value(3));
    newest.strVersione = QStringLiteral("v");
    newest.strFile = QStringLiteral("last50ad/new.htm");
    writeFile(dir + QStringLiteral("/last50ad/new.htm"), "x");
    const QList<TLast50Entry> before = index.entries();
    index.addEntry(newest);
    const bool fits = TLast50Index::storedText(newest.strMarca.trimmed()).size() < 1000
                      && TLast50Index::storedText(newest.strModello.trimmed()).size() < 1000;
    const bool saved = index.save();
    require(saved || !fits, "an index read cannot be written again");
    if (saved) {
        const TLast50Index again(TLast50Index::Diagnosis, dir);
        // The vehicle's texts are kept without the padding around them.
        require(again.entry(1).strModello == newest.strModello.trimmed(), "a saved text reads back otherwise");
        // Every entry read moved one place down as it was.
        for (int p = 1; p < TLast50Index::kEntries; ++p) {
            const TLast50Entry& was = before.at(p - 1);
            const TLast50Entry is = again.entry(p + 1);
            require(was.strMarca == is.strMarca && was.iCarburante == is.iCarburante && was.strModello == is.strModello
                        && was.strVersione == is.strVersione && was.strData == is.strData && was.strOra == is.strOra
                        && was.iPlant == is.iPlant && was.strFile == is.strFile && was.strCommento == is.strCommento,
                    "an entry read is changed by the rewrite");
        }
        // An entry kept keeps its report.
        for (const TLast50Entry& e : again.listedEntries()) {
            const QString path = dir + QLatin1Char('/') + e.strFile;
            if (existing.contains(path))
                require(QFile::exists(path), "an entry names a deleted report");
        }
    }
    require(TLast50Index::readText(TLast50Index::storedText(newest.strMarca)) == newest.strMarca,
            "a stored text reads back otherwise");
    return 0;
}
