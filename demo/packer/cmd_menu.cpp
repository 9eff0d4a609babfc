// Build step "menu": what the function menu reads: the help pages of each
// language, the board game stand-in, sample diagnosis reports and
// stand-ins of the board commands for the demo runs. (The level files of
// the technical-data browser: cmd_ipdata.cpp.)

#include "demo/packer/packer.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace packer {
namespace {

bool copyTree(const QString& from, const QString& to, bool executable)
{
    const QDir source(from);
    if (!source.exists())
        return fail(QStringLiteral("missing %1").arg(from));
    if (!QDir().mkpath(to))
        return fail(QStringLiteral("cannot create %1").arg(to));
    for (const QFileInfo& info : source.entryInfoList(QDir::Files, QDir::Name)) {
        QFile in(info.filePath());
        const QString target = to + QLatin1Char('/') + info.fileName();
        QSaveFile out(target);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) || out.write(in.readAll()) < 0
            || !out.commit())
            return fail(QStringLiteral("cannot copy %1").arg(info.filePath()));
        if (executable)
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                              | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    }
    return true;
}

bool buildMenu(const QString& srcDir, const QString& installDir)
{
    for (const char* lang : {"ita", "eng"}) {
        if (!copyTree(srcDir + QStringLiteral("/help/") + QLatin1String(lang),
                      installDir + QStringLiteral("/plugins/help/") + QLatin1String(lang), false))
            return false;
    }
    if (!copyTree(srcDir + QStringLiteral("/board"), installDir, true)
        || !copyTree(srcDir + QStringLiteral("/board/stubs"), installDir + QStringLiteral("/board-stubs"), true)
        || !copyTree(srcDir + QStringLiteral("/reports/last50ad"), installDir + QStringLiteral("/last50ad"), false))
        return false;
    return true;
}

const BuildStepRegistrar menuStep("menu", 16, buildMenu);

} // namespace
} // namespace packer
