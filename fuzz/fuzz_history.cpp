// The vehicle history (last50cr.dat) read by the start forms, and the
// fifty-entry report index: loaded, listed, a report added and saved, and
// read again.
#include "fuzz/fuzzsupport.h"
#include "selection/last50index.h"
#include "selection/vehiclehistory.h"

#include <QDir>

TESTERUI_FUZZ_APP(QCoreApplication)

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
    index.listedEntries();
    TLast50Entry newest;
    newest.strMarca = QString::fromLatin1(parts.value(2));
    newest.strModello = QString::fromLatin1(parts.value(3));
    newest.strVersione = QStringLiteral("v");
    newest.strFile = QStringLiteral("last50ad/new.htm");
    writeFile(dir + QStringLiteral("/last50ad/new.htm"), "x");
    index.addEntry(newest);
    if (index.save()) {
        const TLast50Index again(TLast50Index::Diagnosis, dir);
        require(again.entry(1).strModello == newest.strModello, "a saved text reads back otherwise");
        // The index names only reports that exist.
        for (const TLast50Entry& e : again.listedEntries()) {
            if (e.strFile.startsWith(QLatin1String("last50ad/")) && !e.strFile.contains(QLatin1String("..")))
                require(QFile::exists(dir + QLatin1Char('/') + e.strFile), "an entry names a deleted report");
        }
    }
    require(TLast50Index::readText(TLast50Index::storedText(newest.strMarca)) == newest.strMarca,
            "a stored text reads back otherwise");
    return 0;
}
