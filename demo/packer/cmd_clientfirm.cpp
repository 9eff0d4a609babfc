// Build step "client firm and documentation": what the diagnosis form shows
// beside the live values, from demo/clientfirm/ (UTF-8 sources with "#"
// comment lines, written in Latin-1 without them, as the tester reads them):
//
//   vqp_<n>.ini      reference values of system n, scrambled into
//                    plugins/diagnosi/vq/vqp/vqp_<n>.zip
//   vqe.ini          the fault-analysis code of each system, to
//                    plugins/diagnosi/vq/vqe/data/vqe.ini
//   vqe<code>.ini    the error codes with a fault analysis, scrambled into
//                    plugins/diagnosi/vq/vqe/data/vqe<code>/vqe<code>.zip;
//                    the step procedure infotecn/faultanalysis/index.dat is
//                    compressed there as <error>.zip for the first code
//   docum/<lang>/<n>[<letter>].htm
//                    documentation pages, scrambled into
//                    plugins/diagnosi/docum/<lang>/<name>.zip
//
// The reference values and fault analyses are read only in a session of
// the client firm (main.ini [personalizzazione] cliente holding the firm's
// word); the documentation in every session. The step also writes the text
// database the bulletin reader names, plugins/diagnosi/infoservice/testi.db
// (the Italian bulletin texts).
//
//   demopack clientfirm <demo-source-dir> <install-dir>   runs this step alone

#include "core/globals.h"
#include "core/tinifiles.h"
#include "core/util.h"
#include "demo/packer/packer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace packer {
namespace {

bool firmWrite(const QString& path, const QByteArray& bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(QStringLiteral("cannot create the folder of %1").arg(path));
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return fail(QStringLiteral("cannot write %1").arg(path));
    return true;
}

// The source in Latin-1 without its comment lines.
bool firmLatin1(const QString& path, QByteArray* out)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1").arg(path));
    out->clear();
    int number = 0;
    while (!in.atEnd()) {
        ++number;
        const QString line = QString::fromUtf8(in.readLine());
        if (line.startsWith(QLatin1Char('#')))
            continue;
        const QByteArray bytes = line.toLatin1();
        if (QString::fromLatin1(bytes) != line)
            return fail(QStringLiteral("%1:%2: a character outside Latin-1").arg(path).arg(number));
        *out += bytes;
    }
    return true;
}

// Writes the bytes through a plain file beside the target, transformed by
// pack (scramble or compress) into the target.
bool firmPacked(const QString& target, const QByteArray& bytes, bool (*pack)(const QString&, const QString&))
{
    const QString plain = target + QStringLiteral(".plain");
    const bool ok = firmWrite(plain, bytes) && pack(plain, target);
    QFile::remove(plain);
    return ok || fail(QStringLiteral("cannot pack %1").arg(target));
}

bool buildClientFirm(const QString& srcDir, const QString& installDir)
{
    const QString source = srcDir + QStringLiteral("/clientfirm/");
    const QString data = installDir + QLatin1Char('/') + strSubDirFiles + QStringLiteral("plugins/diagnosi/");
    QByteArray bytes;

    const QStringList references = QDir(source).entryList({QStringLiteral("vqp_*.ini")}, QDir::Files, QDir::Name);
    if (references.isEmpty())
        return fail(QStringLiteral("no reference values in %1").arg(source));
    for (const QString& name : references)
        if (!firmLatin1(source + name, &bytes)
            || !firmPacked(data + QStringLiteral("vq/vqp/") + QFileInfo(name).completeBaseName()
                               + QStringLiteral(".zip"),
                           bytes, cryptFile))
            return false;

    if (!firmLatin1(source + QStringLiteral("vqe.ini"), &bytes)
        || !firmWrite(data + QStringLiteral("vq/vqe/data/vqe.ini"), bytes))
        return false;
    QByteArray procedure;
    if (!firmLatin1(srcDir + QStringLiteral("/infotecn/faultanalysis/index.dat"), &procedure))
        return false;
    for (const QString& name : QDir(source).entryList({QStringLiteral("vqe[0-9A-Za-z]*.ini")}, QDir::Files, QDir::Name)) {
        const QString stem = QFileInfo(name).completeBaseName();
        const QString folder = data + QStringLiteral("vq/vqe/data/") + stem + QLatin1Char('/');
        if (!firmLatin1(source + name, &bytes) || !firmPacked(folder + stem + QStringLiteral(".zip"), bytes, cryptFile))
            return false;
        // The first listed code has the procedure.
        const QString plain = folder + QStringLiteral("codes.plain");
        if (!firmWrite(plain, bytes))
            return false;
        QString first;
        {
            const TIniFiles codes(plain, true);
            first = codes.GetStringValue(QStringLiteral("error"), QStringLiteral("error1"), QString());
        }
        QFile::remove(plain);
        if (first.isEmpty() || first.contains(QLatin1Char('/')))
            return fail(QStringLiteral("%1: no first error code").arg(name));
        if (!firmPacked(folder + first + QStringLiteral(".zip"), procedure, compressFile))
            return false;
    }

    const QDir docum(source + QStringLiteral("docum"));
    for (const QString& lang : docum.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir pages(docum.filePath(lang));
        for (const QString& page : pages.entryList({QStringLiteral("*.htm")}, QDir::Files, QDir::Name))
            if (!firmLatin1(pages.filePath(page), &bytes)
                || !firmPacked(data + QStringLiteral("docum/") + lang + QLatin1Char('/')
                                   + QFileInfo(page).completeBaseName() + QStringLiteral(".zip"),
                               bytes, cryptFile))
                return false;
    }

    QFile texts(srcDir + QStringLiteral("/bulletins/ita.txt"));
    if (!texts.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1").arg(texts.fileName()));
    return firmWrite(data + QStringLiteral("infoservice/testi.db"), QString::fromUtf8(texts.readAll()).toLatin1());
}

const BuildStepRegistrar clientFirmStep("client firm and documentation", 38, buildClientFirm);
const CommandRegistrar clientFirmCommand("clientfirm", "<demo-source-dir> <install-dir>",
                                         [](const QStringList& args) {
                                             if (args.size() != 2)
                                                 return 2;
                                             return buildClientFirm(args[0], args[1]) ? 0 : 1;
                                         });

} // namespace
} // namespace packer
