// The vehicle history (last50cr.dat) read by the start forms, and the
// fifty-entry report index: loaded, listed, a report added and saved, and
// read again.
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
    for (const TVehicleHistoryEntry& entry : vehiclehistory::read())
        require(!entry.idVettura.isEmpty(), "an entry without a vehicle");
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
    index.addEntry(newest);
    if (index.save()) {
        const TLast50Index again(TLast50Index::Diagnosis, dir);
        // The vehicle's texts are kept without the padding around them.
        require(again.entry(1).strModello == newest.strModello.trimmed(), "a saved text reads back otherwise");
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
