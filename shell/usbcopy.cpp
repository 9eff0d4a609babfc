#include "shell/usbcopy.h"

#include "shell/shelllog.h"

#include <QFile>

namespace {
const QString kCp = QStringLiteral("cp");
const QStringList kCpFlags = {QStringLiteral("-r"), QStringLiteral("-f")};
const QString kMkdir = QStringLiteral("mkdir");
} // namespace

TUsbKeyCopy::TUsbKeyCopy(TCommandRunner runner)
    : m_runner(std::move(runner))
{
}

bool TUsbKeyCopy::keyPresent() const
{
    QFile device(diskDevice);
    const bool opened = device.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    device.close();
    return opened;
}

QString TUsbKeyCopy::fileSystemFromListing(const QByteArray& listing, const QString& partition)
{
    const QStringList lines = QString::fromLocal8Bit(listing).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (!line.contains(partition))
            continue;
        // device, boot, start, end, blocks, the rest: fdisk prints no boot
        // column for a partition that is not bootable.
        const QStringList fields = line.simplified().split(QLatin1Char(' '));
        const bool bootable = fields.value(1) == QLatin1String("*");
        const QString type = fields.value(bootable ? 5 : 4);
        return type == QLatin1String("83") ? QStringLiteral("ext3") : QStringLiteral("vfat");
    }
    return QString();
}

int TUsbKeyCopy::run(const Command& command, QByteArray* output) const
{
    const int status = m_runner ? m_runner(command.program, command.args, output) : -1;
    if (status != 0)
        qCWarning(lcShell, "usb key: %s %s answered %d", qPrintable(command.program),
                  qPrintable(command.args.join(QLatin1Char(' '))), status);
    return status;
}

bool TUsbKeyCopy::mountKey()
{
    const QString partition = diskDevice + QLatin1Char('1');
    QByteArray listing;
    run({QStringLiteral("fdisk"), {QStringLiteral("-l"), diskDevice}}, &listing);
    const QString fileSystem = fileSystemFromListing(listing, partition);
    if (fileSystem.isEmpty())
        return false;   // no partition table, or no first partition
    run({kMkdir, {QStringLiteral("-p"), mountPoint}});
    const QString mount = QStringLiteral("mount");
    m_mounted = run({mount, {QStringLiteral("-t"), fileSystem, partition, mountPoint}}) == 0
        || run({mount, {QStringLiteral("-t"), fileSystem, diskDevice, mountPoint}}) == 0;
    return m_mounted;
}

bool TUsbKeyCopy::unmountKey()
{
    if (!m_mounted)
        return true;
    const bool ok = run({QStringLiteral("umount"), {mountPoint}}) == 0;
    m_mounted = false;
    return ok;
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
    const QDateTime now = clock ? clock() : QDateTime::currentDateTime();
    const QString page = installDirectory + subDir + fileActive;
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
