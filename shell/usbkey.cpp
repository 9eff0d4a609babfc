/*
 * Mounts and releases the key by running fdisk, mkdir, mount and umount in that order, with the
 * file system for mount taken from the fdisk listing. The chain exists twice: the blocking form
 * waits in run(), the other starts each program from the answer of the one before. Both keep the
 * outcome in m_mounted, and umount is started only when it is set. The mount point is read again
 * at unmounting, so it must not change while the key is mounted.
 */
#include "shell/usbkey.h"

#include "core/tinifiles.h"
#include "shell/shelllog.h"

#include <QFile>
#include <QMetaObject>
#include <QObject>

TUsbKey::TUsbKey(TCommandRunner runner)
    : m_runner(std::move(runner))
{
}

void TUsbKey::loadSettings(const QString& mainIni)
{
    // Each field is handed in as its own fallback, so a value set before this call stays when its
    // key is missing.
    const TIniFiles ini(mainIni, false);
    const QString section = QStringLiteral("usbkey");
    diskDevice = ini.GetStringValue(section, QStringLiteral("device"), diskDevice);
    mountPoint = ini.GetStringValue(section, QStringLiteral("mountpoint"), mountPoint);
}

bool TUsbKey::keyPresent() const
{
    // Opening is the whole test: nothing is read, so a key without a partition table still counts
    // as present.
    QFile device(diskDevice);
    const bool opened = device.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    device.close();
    return opened;
}

QString TUsbKey::fileSystemFromListing(const QByteArray& listing, const QString& partition)
{
    const QStringList lines = QString::fromLocal8Bit(listing).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (!line.contains(partition))
            continue;
        // device, boot, start, end, blocks, the rest: fdisk prints no boot
        // column for a partition that is not bootable.
        const QStringList fields = line.simplified().split(QLatin1Char(' '));
        // simplified() has cut runs of blanks to one, so the indexes hold: "/dev/sda1 * 63 1000
        // 500 83 Linux" has its type at 5 and gives ext3, "/dev/sda1 63 1000 500 c W95" has it at
        // 4 and gives vfat. A line too short yields an empty type, which also ends as vfat.
        const bool bootable = fields.value(1) == QLatin1String("*");
        const QString type = fields.value(bootable ? 5 : 4);
        return type == QLatin1String("83") ? QStringLiteral("ext3") : QStringLiteral("vfat");
    }
    return QString();
}

int TUsbKey::run(const Command& command, QByteArray* output) const
{
    // Without a runner the status is -1, the same to callers as a failed program.
    const int status = m_runner ? m_runner(command.program, command.args, output) : -1;
    if (status != 0)
        qCWarning(lcShell, "usb key: %s %s answered %d", qPrintable(command.program),
                  qPrintable(command.args.join(QLatin1Char(' '))), status);
    return status;
}

TCommandStop TUsbKey::start(const Command& command, QObject* context, TCommandDone done) const
{
    // The failure is queued, not called here, so done runs after start() has returned, and is
    // dropped if context is deleted first.
    if (!starter) {
        QMetaObject::invokeMethod(context, [done = std::move(done)] { done(-1, QByteArray()); }, Qt::QueuedConnection);
        return [] {};
    }
    // command is captured by value because callers pass a temporary that is gone when the answer
    // comes.
    return starter(command.program, command.args, context,
                   [command, done = std::move(done)](int status, const QByteArray& output) {
                       if (status != 0)
                           qCWarning(lcShell, "usb key: %s %s answered %d", qPrintable(command.program),
                                     qPrintable(command.args.join(QLatin1Char(' '))), status);
                       done(status, output);
                   });
}

void TUsbKey::mountKeyAsync(QObject* context, std::function<void(bool)> done)
{
    const QString partition = firstPartition();
    start({QStringLiteral("fdisk"), {QStringLiteral("-l"), diskDevice}}, context,
          [this, context, partition, done = std::move(done)](int, const QByteArray& listing) {
              // The statuses of fdisk and of mkdir below are ignored: the listing decides, and a
              // missing mount point shows as a failed mount.
              const QString fileSystem = fileSystemFromListing(listing, partition);
              if (fileSystem.isEmpty()) {
                  done(false);   // no partition table, or no first partition
                  return;
              }
              start({QStringLiteral("mkdir"), {QStringLiteral("-p"), mountPoint}}, context,
                    [this, context, partition, fileSystem, done](int, const QByteArray&) {
                        QStringList options{QStringLiteral("-t"), fileSystem};
                        if (readOnly)
                            options << QStringLiteral("-o") << QStringLiteral("ro,nosuid,nodev,noexec");
                        const QString mount = QStringLiteral("mount");
                        start({mount, options + QStringList{partition, mountPoint}}, context,
                              [this, context, mount, options, done](int status, const QByteArray&) {
                                  // With the fallback on, a failed mount of /dev/sda1 is followed
                                  // by one of /dev/sda with the same file system type, and that
                                  // second answer settles m_mounted.
                                  if (status == 0 || !wholeDiskFallback) {
                                      m_mounted = status == 0;
                                      done(m_mounted);
                                      return;
                                  }
                                  start({mount, options + QStringList{diskDevice, mountPoint}}, context,
                                        [this, done](int wholeDisk, const QByteArray&) {
                                            m_mounted = wholeDisk == 0;
                                            done(m_mounted);
                                        });
                              });
                    });
          });
}

void TUsbKey::unmountKeyAsync(QObject* context, std::function<void(bool)> done)
{
    if (!m_mounted) {
        QMetaObject::invokeMethod(context, [done = std::move(done)] { done(true); }, Qt::QueuedConnection);
        return;
    }
    // Cleared before umount answers, so a second call meanwhile starts no second umount.
    m_mounted = false;
    start({QStringLiteral("umount"), {mountPoint}}, context,
          [done = std::move(done)](int status, const QByteArray&) { done(status == 0); });
}

bool TUsbKey::mountKey()
{
    const QString partition = firstPartition();
    QByteArray listing;
    run({QStringLiteral("fdisk"), {QStringLiteral("-l"), diskDevice}}, &listing);
    const QString fileSystem = fileSystemFromListing(listing, partition);
    if (fileSystem.isEmpty())
        return false;   // no partition table, or no first partition
    run({QStringLiteral("mkdir"), {QStringLiteral("-p"), mountPoint}});
    QStringList options{QStringLiteral("-t"), fileSystem};
    if (readOnly)
        options << QStringLiteral("-o") << QStringLiteral("ro,nosuid,nodev,noexec");
    const QString mount = QStringLiteral("mount");
    m_mounted = run({mount, options + QStringList{partition, mountPoint}}) == 0
        || (wholeDiskFallback && run({mount, options + QStringList{diskDevice, mountPoint}}) == 0);
    return m_mounted;
}

bool TUsbKey::unmountKey()
{
    if (!m_mounted)
        return true;
    const bool ok = run({QStringLiteral("umount"), {mountPoint}}) == 0;
    // Cleared whatever umount answered; only ok tells the caller of a failure.
    m_mounted = false;
    return ok;
}
