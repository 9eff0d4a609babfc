// Build step "report histories and manual procedures": the last-fifty report
// indexes of history/ with the service and check reports they name (the
// diagnosis reports come with the menu step), and the manual-procedure
// pages of manproc/<lang>/, each packed as <name>.zip into
// plugins/man_proc/<lang>/.

#include "core/util.h"
#include "demo/packer/packer.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace packer {
namespace {

// Does not create the folder of the target, so callers must see to it first. Nothing appears under
// the target name until commit succeeds.
bool copyOne(const QString& from, const QString& to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1").arg(from));
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly) || out.write(in.readAll()) < 0 || !out.commit())
        return fail(QStringLiteral("cannot write %1").arg(to));
    return true;
}

// Copies the plain files of one folder and does not descend into subfolders. Files already in the
// target under other names are left alone.
bool copyFolder(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return fail(QStringLiteral("cannot create %1").arg(to));
    const QDir source(from);
    for (const QFileInfo& info : source.entryInfoList(QDir::Files, QDir::Name)) {
        if (!copyOne(info.filePath(), to + QLatin1Char('/') + info.fileName()))
            return false;
    }
    return true;
}

bool buildHistories(const QString& srcDir, const QString& installDir)
{
    // All four indexes are required: one that cannot be read fails the step. They go directly into
    // the installation folder, which must exist by now, as copyOne() does not make it.
    for (const char* index : {"last50diagnosi.dat", "last50tagliandi.dat", "last50check.dat", "last50road.dat"}) {
        if (!copyOne(srcDir + QStringLiteral("/history/") + QLatin1String(index),
                     installDir + QLatin1Char('/') + QLatin1String(index)))
            return false;
    }
    for (const char* folder : {"last50td", "last50ck"}) {
        if (!copyFolder(srcDir + QStringLiteral("/reports/") + QLatin1String(folder),
                        installDir + QLatin1Char('/') + QLatin1String(folder)))
            return false;
    }

    const QDir pages(srcDir + QStringLiteral("/manproc"));
    // The languages are whatever subfolders manproc has, so adding a language needs a new folder
    // and no change here.
    for (const QString& language : pages.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString target = installDir + QStringLiteral("/plugins/man_proc/") + language;
        if (!QDir().mkpath(target))
            return fail(QStringLiteral("cannot create %1").arg(target));
        const QDir folder(pages.filePath(language));
        for (const QFileInfo& page : folder.entryInfoList({QStringLiteral("*.htm")}, QDir::Files, QDir::Name)) {
            // Only the last suffix is dropped, so "a.b.htm" becomes "a.b.zip". Each page gets an
            // archive of its own.
            const QString archive = target + QLatin1Char('/') + page.completeBaseName() + QStringLiteral(".zip");
            if (!compressFile(page.filePath(), archive))
                return fail(QStringLiteral("cannot pack %1").arg(page.filePath()));
        }
    }
    return true;
}

// The object's constructor takes the step's name and function, so nothing else in this file has to
// call buildHistories().
const BuildStepRegistrar historyStep("report histories and manual procedures", 66, buildHistories);

} // namespace
} // namespace packer
