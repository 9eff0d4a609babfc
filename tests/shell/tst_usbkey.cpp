// The USB key of the board through the command runner: a read-only mount of
// the first partition alone, its unmount, and the device and mount point
// taken from the settings file.

#include "shell/usbkey.h"
#include "tests/support/menufixture.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace menutest;

class TestUsbKey : public QObject
{
    Q_OBJECT

private slots:
    void readOnlyMountOfTheFirstPartitionOnly()
    {
        RecordingRunner rec;
        rec.output.insert(QStringLiteral("fdisk"), "/dev/sda1 1 1000 1000 b W95\n");
        TUsbKey key(rec.runner());
        key.readOnly = true;
        key.wholeDiskFallback = false;
        QVERIFY(key.mountKey());
        QVERIFY(key.unmountKey());
        QCOMPARE(rec.lines(), QStringList({QStringLiteral("fdisk -l /dev/sda"), QStringLiteral("mkdir -p /mnt/pendrive"),
                                           QStringLiteral("mount -t vfat -o ro,nosuid,nodev,noexec /dev/sda1 /mnt/pendrive"),
                                           QStringLiteral("umount /mnt/pendrive")}));
        // A refused mount is not followed by one of the whole disk, and
        // there is nothing to unmount.
        rec.calls.clear();
        rec.status.insert(QStringLiteral("mount"), 32);
        TUsbKey refused(rec.runner());
        refused.readOnly = true;
        refused.wholeDiskFallback = false;
        QVERIFY(!refused.mountKey());
        QVERIFY(refused.unmountKey());
        QCOMPARE(rec.lines().size(), 3);
    }

    void settings()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString ini = dir.filePath(QStringLiteral("main.ini"));
        TUsbKey key(nullptr);
        key.loadSettings(ini);   // no file: the board's values
        QCOMPARE(key.diskDevice, QStringLiteral("/dev/sda"));
        QCOMPARE(key.mountPoint, QStringLiteral("/mnt/pendrive"));
        QVERIFY(testsupport::writeFile(ini, "[usbkey]\nusbkey_device=" + dir.filePath("disk").toUtf8()
                                                + "\nusbkey_mountpoint=" + dir.filePath("key").toUtf8() + "\n"));
        key.loadSettings(ini);
        QCOMPARE(key.diskDevice, dir.filePath(QStringLiteral("disk")));
        QCOMPARE(key.mountPoint, dir.filePath(QStringLiteral("key")));
        QCOMPARE(key.firstPartition(), dir.filePath(QStringLiteral("disk1")));
        QVERIFY(!key.keyPresent());
        QVERIFY(testsupport::writeFile(key.diskDevice, "disk"));
        QVERIFY(key.keyPresent());
    }
};

QTEST_MAIN(TestUsbKey)
#include "tst_usbkey.moc"
