#pragma once
// The USB key of the board: whether it is plugged in, mounting its first
// partition and releasing it. Every board program (fdisk, mkdir, mount,
// umount) runs by name with an argument list, started without waiting
// (the screen goes on at each answer) or, off the screen's thread, through
// the command runner; nothing is handed to a shell. The device and the mount point are settings
// (main.ini, section "usbkey", keys "device" and "mountpoint") with the
// board's values as defaults, so a test or the demo can point them at a
// plain file and a folder.

#include "shell/commandrunner.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class TUsbKey
{
public:
    static constexpr const char* kDefaultDevice = "/dev/sda";
    static constexpr const char* kDefaultMountPoint = "/mnt/pendrive";

    // One board program with its arguments.
    struct Command {
        QString program;
        QStringList args;
        bool operator==(const Command& other) const { return program == other.program && args == other.args; }
    };

    explicit TUsbKey(TCommandRunner runner = boardCommandRunner());

    // Starts the programs of the steps that go on at their answer.
    TCommandStarter starter = boardCommandStarter();

    QString diskDevice = QString::fromLatin1(kDefaultDevice);
    QString mountPoint = QString::fromLatin1(kDefaultMountPoint);
    // Mount read-only, without set-user-id programs, device files or
    // programs that run from the key: for keys whose files are only read.
    bool readOnly = false;
    // When the first partition does not mount, the whole disk is tried.
    bool wholeDiskFallback = true;

    // Device and mount point from the settings file (a missing file or key
    // keeps the board's values).
    void loadSettings(const QString& mainIni = QStringLiteral("main.ini"));

    // The USB disk device opens for reading.
    bool keyPresent() const;

    // The file system of partition in an `fdisk -l` listing: "ext3" for type
    // 83, "vfat" for any other; empty when the listing has no such
    // partition. The first line naming it counts; a boot mark "*" shifts the
    // type one column to the right.
    static QString fileSystemFromListing(const QByteArray& listing, const QString& partition);

    // The first partition of the disk.
    QString firstPartition() const { return diskDevice + QLatin1Char('1'); }

    // Lists the partitions, creates the mount point and mounts the first
    // partition (and, with wholeDiskFallback, the whole disk when that
    // fails). True when one mount took.
    bool mountKey();
    // Unmounts what mountKey mounted; true when nothing was mounted.
    bool unmountKey();
    bool mounted() const { return m_mounted; }

    // As mountKey and unmountKey, each program started through the starter
    // and the next one at its answer: they return at once, and done(ok)
    // follows in context's thread (never when context goes first). The key
    // object must outlive context's answer.
    void mountKeyAsync(QObject* context, std::function<void(bool)> done);
    void unmountKeyAsync(QObject* context, std::function<void(bool)> done);

    // Starts command through the starter; a status other than 0 is logged.
    TCommandStop start(const Command& command, QObject* context, TCommandDone done) const;

protected:
    int run(const Command& command, QByteArray* output = nullptr) const;

private:
    TCommandRunner m_runner;
    bool m_mounted = false;
};
