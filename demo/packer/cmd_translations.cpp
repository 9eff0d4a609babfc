// Build step "translations": every translation source demo/translations/*.ts
// compiled with Qt's lrelease into <name>.qm at the top of the installation,
// where language.ini names it (file=english.qm).

#include "core/boardcommand.h"
#include "core/guithread.h"
#include "demo/packer/packer.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>

namespace packer {
namespace {

// Qt's own tool first (it is not on PATH on Debian), then PATH.
QString findLrelease()
{
    for (const QString& dir : { QLibraryInfo::path(QLibraryInfo::BinariesPath),
                                QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) }) {
        for (const char* name : { "lrelease", "lrelease-qt6" }) {
            const QString path = dir + QLatin1Char('/') + QLatin1String(name);
            if (!TBoardCommand::resolveProgram(path).isEmpty())
                return path;
        }
    }
    for (const char* name : { "lrelease-qt6", "lrelease" }) {
        if (!TBoardCommand::resolveProgram(QLatin1String(name)).isEmpty())
            return QLatin1String(name);
    }
    return QString();
}

bool buildTranslations(const QString& srcDir, const QString& installDir)
{
    const QDir sources(srcDir + QStringLiteral("/translations"));
    const QFileInfoList files = sources.entryInfoList({ QStringLiteral("*.ts") }, QDir::Files, QDir::Name);
    if (files.isEmpty())
        return true;
    const QString tool = findLrelease();
    if (tool.isEmpty())
        return fail(QStringLiteral("translations: lrelease not found (Debian package qt6-l10n-tools)"));
    if (!QDir().mkpath(installDir))
        return fail(QStringLiteral("translations: cannot create %1").arg(installDir));
    // Packing an installation is a tool's work, never a screen's: it may
    // wait for lrelease wherever it runs (the tests pack on their GUI thread).
    guithread::TWaitAllowed packing;
    for (const QFileInfo& ts : files) {
        const QString qm = QDir(installDir).filePath(ts.completeBaseName() + QStringLiteral(".qm"));
        // Silent, lrelease speaks only of what it could not take as written
        // (a text given twice keeps one translation and drops the other):
        // a translation that says anything is not clean.
        QProcess lrelease;
        lrelease.setProcessChannelMode(QProcess::MergedChannels);
        lrelease.start(tool, { QStringLiteral("-silent"), ts.absoluteFilePath(), QStringLiteral("-qm"), qm });
        const bool ended = lrelease.waitForFinished(60000);
        const QString said = QString::fromLocal8Bit(lrelease.readAll()).trimmed();
        if (!ended || lrelease.exitStatus() != QProcess::NormalExit || lrelease.exitCode() != 0
            || !QFileInfo::exists(qm))
            return fail(QStringLiteral("translations: %1 did not compile%2")
                            .arg(ts.fileName(), said.isEmpty() ? QString() : QStringLiteral(": ") + said));
        if (!said.isEmpty())
            return fail(QStringLiteral("translations: %1: %2").arg(ts.fileName(), said));
    }
    return true;
}

const BuildStepRegistrar translationsStep("translations", 65, buildTranslations);

const CommandRegistrar translationsCommand("translations",
                                           "<demo-dir> <install-dir>   compile the .ts translation sources",
                                           [](const QStringList& args) {
    if (args.size() != 2)
        return 2;
    return buildTranslations(args.at(0), args.at(1)) ? 0 : 1;
});

} // namespace
} // namespace packer
