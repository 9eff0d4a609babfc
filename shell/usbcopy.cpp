#include "shell/usbcopy.h"

#include <QDir>

namespace {
const QString kCp = QStringLiteral("cp");
const QStringList kCpFlags = {QStringLiteral("-r"), QStringLiteral("-f")};
const QString kMkdir = QStringLiteral("mkdir");
} // namespace

TUsbKeyCopy::TUsbKeyCopy(TCommandRunner runner)
    : TUsbKey(std::move(runner))
{
}

QString TUsbKeyCopy::pageName(const QString& prefix, const QDateTime& when)
{
    return prefix + when.toString(QStringLiteral("yyMMdd_hhmmss")) + QStringLiteral(".htm");
}

QList<TUsbKeyCopy::Command> TUsbKeyCopy::copyCommands(int kind, bool infotecnForm, bool manualProcForm,
                                                       const QString& subDir, const QString& fileActive,
                                                       bool* pageOk) const
{
    if (pageOk)
        *pageOk = true;
    const QString target = mountPoint + QLatin1Char('/');
    const auto cp = [&](const QString& from, const QString& to) {
        return Command{kCp, kCpFlags + QStringList{from, to}};
    };
    const auto report = [&](const char* folder) { return cp(installDirectory + QLatin1String(folder), target); };

    switch (kind) {
    case AllReports:
        return {report("last50ad"), report("last50td"), report("last50ck")};
    case DiagnosisReports:
        return {report("last50ad")};
    case ServiceReports:
        return {report("last50td")};
    case CheckReports:
        return {report("last50ck")};
    case ShownPage:
        break;
    default:
        return {};
    }

    if (!infotecnForm && !manualProcForm)
        return {};
    if (fileActive.isEmpty()) {
        // No page was shown: the folder itself would be copied under the
        // page's name.
        if (pageOk)
            *pageOk = false;
        return {};
    }
    // The page name comes from HTML data: once cleaned it must still name
    // a file inside the installation, never one elsewhere on the board.
    const QString root = QDir::cleanPath(installDirectory);
    const QString page = QDir::cleanPath(installDirectory + subDir + fileActive);
    if (!page.startsWith(root + QLatin1Char('/')) || page.size() == root.size() + 1) {
        if (pageOk)
            *pageOk = false;
        return {};
    }
    const QDateTime now = clock ? clock() : QDateTime::currentDateTime();
    if (infotecnForm)
        return {cp(page, target + pageName(QStringLiteral("info_"), now))};

    const QString printFolder = target + QStringLiteral("print-manp");
    const QString pictures = installDirectory + subDir + QStringLiteral("plugins/man_proc/");
    return {Command{kMkdir, {QStringLiteral("-p"), printFolder}},
            cp(page, printFolder + QLatin1Char('/') + pageName(QStringLiteral("man_"), now)),
            cp(pictures + QStringLiteral("png3"), target), cp(pictures + QStringLiteral("png2"), target),
            cp(pictures + QStringLiteral("png1"), target)};
}

bool TUsbKeyCopy::copy(int kind, bool infotecnForm, bool manualProcForm, const QString& subDir,
                       const QString& fileActive)
{
    bool ok = true;
    const QList<Command> commands = copyCommands(kind, infotecnForm, manualProcForm, subDir, fileActive, &ok);
    // Every command runs, so what can be copied is copied.
    for (const Command& command : commands)
        ok = run(command) == 0 && ok;
    return ok;
}
