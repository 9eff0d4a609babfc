// The road test's history index (last50road.dat, the input's first part)
// with the recordings it names in plugins/last10road: read and listed as
// the history lists it, a new recording added with a comment (second
// part) as the form adds one, saved and read again. The new entry reads
// back as written and a recording whose entry stays keeps its file.
#include "fuzz/fuzzsupport.h"
#include "services/last50index.h"

#include <QDir>
#include <QSet>

TESTERUI_FUZZ_APP(QCoreApplication)

namespace {

// A name the form would open: a plain file name.
bool isRecordingName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".")
           && name != QLatin1String("..") && !name.contains(QChar(0));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzzsupport;
    const QList<QByteArray> parts = split(bytesOf(data, size));
    const QString dir = freshFolder(QStringLiteral("road"));
    const QString recordings = dir + QStringLiteral("/plugins/last10road");
    QDir().mkpath(recordings);
    writeFile(dir + QStringLiteral("/last50road.dat"), parts.value(0));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir);

    TLast50Index index(TLast50Index::RoadTest, dir);
    // The recordings the loaded index names exist, as after a sound run.
    QSet<QString> existing;
    for (int position = 1; position <= TLast50Index::kEntries; ++position) {
        const TLast50Entry e = index.entry(position);
        if (isRecordingName(e.strFile) && existing.size() < 60) {
            QFile recording(recordings + QLatin1Char('/') + e.strFile + QStringLiteral(".zip"));
            if (recording.open(QIODevice::WriteOnly))
                existing.insert(e.strFile);
        }
    }
    require(index.entries().size() == TLast50Index::kEntries, "not fifty positions");
    index.listedEntries();

    TLast50Entry newest;
    newest.strMarca = QString::fromUtf8(parts.value(2));
    newest.iCarburante = parts.value(3).size();
    newest.strModello = QString::fromUtf8(parts.value(3));
    newest.strVersione = QStringLiteral("1.9 JTD");
    newest.strData = QStringLiteral("14/12/26");
    newest.strOra = QStringLiteral("10:15:00");
    newest.iPlant = 101;
    newest.strFile = QStringLiteral("rt20261214101500.dat");
    newest.strCommento = QString::fromUtf8(parts.value(1)).left(255);
    writeFile(recordings + QStringLiteral("/rt20261214101500.dat.zip"), "x");
    const bool added = index.addRoadTest(newest);
    if (added && index.save()) {
        const TLast50Index again(TLast50Index::RoadTest, dir);
        const TLast50Entry first = again.entry(1);
        require(first.strFile == newest.strFile, "the new recording is not the newest entry");
        require(first.strCommento == newest.strCommento, "a comment reads back otherwise");
        // The vehicle's texts are kept without the padding around them.
        require(first.strMarca == newest.strMarca.trimmed() && first.strModello == newest.strModello.trimmed(),
                "a vehicle text reads back otherwise");
        require(QFile::exists(recordings + QStringLiteral("/rt20261214101500.dat.zip")), "the new recording is gone");
        for (int position = 1; position <= TLast50Index::kEntries; ++position) {
            const QString file = again.entry(position).strFile;
            if (existing.contains(file))
                require(QFile::exists(recordings + QLatin1Char('/') + file + QStringLiteral(".zip")),
                        "an entry names a deleted recording");
        }
    }
    QDir::setCurrent(previous);
    return 0;
}
