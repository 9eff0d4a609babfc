/*
 * Gives tests their paths in the source and build trees, plain file access, and the translation
 * and data-pack files they set up. Both tree roots are fixed at compile time. Failures come back
 * as return values, and readFile() answers an unreadable file with the same empty bytes as an
 * empty one.
 */
#include "tests/support/testsupport.h"

#include "core/ttranslator.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace testsupport {

QString sourcePath(const QString& relative)
{
    return relative.isEmpty() ? QStringLiteral(TESTERUI_SOURCE_DIR)
                              : QStringLiteral(TESTERUI_SOURCE_DIR) + QLatin1Char('/') + relative;
}

QString buildPath(const QString& relative)
{
    return relative.isEmpty() ? QStringLiteral(TESTERUI_BUILD_DIR)
                              : QStringLiteral(TESTERUI_BUILD_DIR) + QLatin1Char('/') + relative;
}

QString screenshotPath(const QString& name)
{
    // Made here because saving an image does not create missing folders.
    const QString dir = buildPath(QStringLiteral("screens"));
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write counts as failure.
    return f.write(bytes) == bytes.size();
}

QString readStream(std::FILE* file)
{
    // C requires a flush or a seek between writing and reading one stream; the stream must also be
    // open for reading.
    std::fflush(file);
    std::rewind(file);
    QByteArray text;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, qsizetype(n));
    // Later writes then append rather than overwrite, and the switch back to writing gets the seek
    // it needs.
    std::fseek(file, 0, SEEK_END);
    return QString::fromUtf8(text);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool compileTranslation(const QString& tsFile, const QString& qmFile)
{
    QString tool = QStringLiteral(TESTERUI_LRELEASE);
    // With no tool configured at build time, lrelease is looked up on PATH.
    if (tool.isEmpty())
        tool = QStringLiteral("lrelease");
    QProcess p;
    p.start(tool, {QStringLiteral("-silent"), tsFile, QStringLiteral("-qm"), qmFile});
    // A tool that cannot start, or runs past 30 seconds, also ends in false here.
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0
           && QFileInfo::exists(qmFile);
}

bool installEnglish(const QString& folder)
{
    const QString qm = folder + QStringLiteral("/english.qm");
    if (!compileTranslation(sourcePath(QStringLiteral("demo/translations/english.ts")), qm))
        return false;
    TTranslator::getInstance()->installTranslator(qm);
    return true;
}

QByteArray currentDataPacksSection()
{
    const QByteArray today = QDate::currentDate().toString(Qt::ISODate).toLatin1();
    // All three entries share one date, taken afresh on each call.
    return "[datapack]\ndatapack_=" + today + "\ndatapack_moto_files=" + today + "\ndatapack_truck_files=" + today
        + "\n";
}

bool writeCurrentDataPacks(const QString& syslangPath)
{
    return writeFile(syslangPath, currentDataPacksSection());
}

} // namespace testsupport
