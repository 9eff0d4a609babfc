// The copy of reports to a USB key, with recorded board commands: the
// partition type from fdisk, the commands of each kind and the names of
// copied pages, and the main window's whole copy with its messages (no
// key, refused prompt, failed mount or copy, always unmounted).

#include "core/globals.h"
#include "shell/startup.h"
#include "shell/usbcopy.h"
#include "tests/support/menufixture.h"
#include "tests/support/keypad.h"
#include "tests/support/testsupport.h"
#include "widgets/tlabel.h"
#include "widgets/tmessagebox.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

using namespace menutest;

namespace {

// Tests the copy from its rules up to the whole run. The file system choice and the command lists
// are compared as plain data; mounting then runs against a RecordingRunner that notes each call
// and gives back preset output and status. The last tests call saveToUsbKey on a MenuMainForm,
// where a modal answerer plays the user and the recorder or a commandStarter plays the board's
// programs. That call reports through a callback, so these tests wait until "answered" leaves -1.
// The answerer is shared by all dialogs and may refer to a test's locals, so it has to be reset
// before the next test.
QStringList commandLines(const QList<TUsbKeyCopy::Command>& commands)
{
    // Joining with blanks hides where one argument ends; a test that cares about this compares the
    // args themselves.
    QStringList list;
    for (const auto& c : commands)
        list << (QStringList{c.program} + c.args).join(QLatin1Char(' '));
    return list;
}

// Stands in for the current time. It gives 240131_100705 in the names of copied pages, with the
// single digits padded by zeros.
const QDateTime kFixed(QDate(2024, 1, 31), QTime(10, 7, 5));

} // namespace

class TestUsbCopy : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test, also when a check has failed and returned early. Without it an
    // answerer holding references to dead locals would be called by the next dialog.
    void cleanup()
    {
        QGenericFormModal::setModalAnswerer(TModalAnswerer());
        dialogtest::dropPendingModalActions();
        releaseSharedRecord();
    }

    // The type is the Id column of fdisk: 83 gives ext3, and 6, b and c give vfat. An empty result
    // means that the partition was not found.
    void fileSystemFromListing_data()
    {
        QTest::addColumn<QByteArray>("listing");
        QTest::addColumn<QString>("fileSystem");
        QTest::newRow("83") << QByteArray("/dev/sda1   1   1000   1000   83  Linux\n") << QStringLiteral("ext3");
        QTest::newRow("b") << QByteArray("/dev/sda1   1   1000   1000   b  W95 FAT32\n") << QStringLiteral("vfat");
        QTest::newRow("6") << QByteArray("/dev/sda1   1   1000   1000   6  FAT16\n") << QStringLiteral("vfat");
        QTest::newRow("c") << QByteArray("/dev/sda1   1   1000   1000   c  W95 FAT32 (LBA)\n") << QStringLiteral("vfat");
        // The boot mark shifts the type one column.
        QTest::newRow("boot 83") << QByteArray("/dev/sda1 * 1 1000 1000 83 Linux\n") << QStringLiteral("ext3");
        // The block count is 83 here on purpose: a reader that always took the fifth column would
        // answer ext3.
        QTest::newRow("boot b") << QByteArray("/dev/sda1 * 1 1000 83 b W95\n") << QStringLiteral("vfat");
        // The first line that names the partition counts.
        QTest::newRow("header first")
            << QByteArray("Disk /dev/sda: 1 GB\nDevice Boot Start End Blocks Id System\n"
                          "/dev/sda1 1 1000 1000 83 Linux\n/dev/sda2 1001 2000 1000 b W95\n")
            << QStringLiteral("ext3");
        // The disk's own line does not count as the partition, though its name is the beginning of
        // the partition's.
        QTest::newRow("no partition table") << QByteArray("Disk /dev/sda: 1 GB\n") << QString();
        QTest::newRow("nothing") << QByteArray() << QString();
    }

    void fileSystemFromListing()
    {
        QFETCH(QByteArray, listing);
        QFETCH(QString, fileSystem);
        QCOMPARE(TUsbKeyCopy::fileSystemFromListing(listing, QStringLiteral("/dev/sda1")), fileSystem);
    }

    void mountTriesPartitionThenDisk()
    {
        RecordingRunner rec;
        // Output and status are preset by program name, so every fdisk call of this recorder gives
        // this listing until it is replaced.
        rec.output.insert(QStringLiteral("fdisk"), "/dev/sda1 * 1 1000 1000 83 Linux\n");
        TUsbKeyCopy usb(rec.runner());
        QVERIFY(usb.mountKey());
        // The type read from the listing goes into the mount command, and the mount point is
        // created before it is used.
        QCOMPARE(rec.lines(), QStringList({QStringLiteral("fdisk -l /dev/sda"), QStringLiteral("mkdir -p /mnt/pendrive"),
                                           QStringLiteral("mount -t ext3 /dev/sda1 /mnt/pendrive")}));
        QVERIFY(usb.unmountKey());
        // unmountKey() acts only after a mount that worked, which the object itself remembers; the
        // refused one below runs no command.
        QCOMPARE(rec.lines().last(), QStringLiteral("umount /mnt/pendrive"));

        // The partition refuses: the whole disk is tried; both refuse: not mounted.
        rec.calls.clear();
        // Any status but 0 is a failure. It holds for both attempts, the partition and the disk.
        rec.status.insert(QStringLiteral("mount"), 32);
        TUsbKeyCopy refused(rec.runner());
        QVERIFY(!refused.mountKey());
        // Skips fdisk and mkdir, which come first as before. The type found for the partition is
        // used again for the whole disk.
        QCOMPARE(rec.lines().mid(2), QStringList({QStringLiteral("mount -t ext3 /dev/sda1 /mnt/pendrive"),
                                                  QStringLiteral("mount -t ext3 /dev/sda /mnt/pendrive")}));
        rec.calls.clear();
        QVERIFY(refused.unmountKey());   // nothing mounted, nothing to undo
        QVERIFY(rec.calls.isEmpty());

        // No first partition: nothing mounted, nothing created.
        rec.calls.clear();
        rec.output.insert(QStringLiteral("fdisk"), "Disk /dev/sda: 1 GB\n");
        TUsbKeyCopy bare(rec.runner());
        QVERIFY(!bare.mountKey());
        // Without a file system type the work stops after fdisk, so not even the mount point is
        // made.
        QCOMPARE(rec.lines(), QStringList({QStringLiteral("fdisk -l /dev/sda")}));
    }

    void copyCommandsByKind()
    {
        // No runner is needed, as copyCommands() only builds the commands and runs none.
        TUsbKeyCopy usb(nullptr);
        // The page names carry the time of the copy, so the clock has to stand still for them to
        // be compared.
        usb.clock = [] { return kFixed; };
        const QString ad = QStringLiteral("cp -r -f /mnt/flash/tavix/last50ad /mnt/pendrive/.tester-copy/");
        const QString td = QStringLiteral("cp -r -f /mnt/flash/tavix/last50td /mnt/pendrive/.tester-copy/");
        const QString ck = QStringLiteral("cp -r -f /mnt/flash/tavix/last50ck /mnt/pendrive/.tester-copy/");
        // Kind 0 takes all three report folders in this order, and kinds 1 to 3 take one each.
        // Everything goes into the hidden folder .tester-copy first and gets its final name later.
        QCOMPARE(commandLines(usb.copyCommands(0, false, false, QString(), QString())), QStringList({ad, td, ck}));
        // The two flags about the shown page make no difference to a report kind.
        QCOMPARE(commandLines(usb.copyCommands(1, true, true, QString(), QString())), QStringList({ad}));
        QCOMPARE(commandLines(usb.copyCommands(2, false, false, QString(), QString())), QStringList({td}));
        QCOMPARE(commandLines(usb.copyCommands(3, false, false, QString(), QString())), QStringList({ck}));
        QVERIFY(usb.copyCommands(5, true, true, QString(), QStringLiteral("p.htm")).isEmpty());
        // A page path alone is not enough: one of the flags has to say which sort of page is in
        // front.
        QVERIFY(usb.copyCommands(4, false, false, QString(), QStringLiteral("p.htm")).isEmpty());

        // The page of the technical information, also when the manual
        // procedure is there as well; a page path with blanks stays one argument.
        const QList<TUsbKeyCopy::Command> info =
            usb.copyCommands(4, true, true, QStringLiteral("sub/"), QStringLiteral("plugins/infotecn/a b;rm x.htm"));
        QCOMPARE(info.size(), 1);
        // The arguments are compared one by one because the joined text could not show that the
        // path with its blank and semicolon is still a single argument.
        QCOMPARE(info.first().args,
                 QStringList({QStringLiteral("-r"), QStringLiteral("-f"),
                              QStringLiteral("/mnt/flash/tavix/sub/plugins/infotecn/a b;rm x.htm"),
                              QStringLiteral("/mnt/pendrive/.tester-copy/info_240131_100705.htm")}));

        // A manual procedure page gets a folder of its own, which must exist before the copy. The
        // picture folders go next to that folder, not into it. The "sub/" prefix applies to the
        // page and the pictures alike.
        QCOMPARE(commandLines(usb.copyCommands(4, false, true, QStringLiteral("sub/"), QStringLiteral("m.htm"))),
                 QStringList({QStringLiteral("mkdir -p /mnt/pendrive/.tester-copy/print-manp"),
                              QStringLiteral("cp -r -f /mnt/flash/tavix/sub/m.htm /mnt/pendrive/.tester-copy/print-manp/man_240131_100705.htm"),
                              QStringLiteral("cp -r -f /mnt/flash/tavix/sub/plugins/man_proc/png3 /mnt/pendrive/.tester-copy/"),
                              QStringLiteral("cp -r -f /mnt/flash/tavix/sub/plugins/man_proc/png2 /mnt/pendrive/.tester-copy/"),
                              QStringLiteral("cp -r -f /mnt/flash/tavix/sub/plugins/man_proc/png1 /mnt/pendrive/.tester-copy/")}));

        // No page shown: nothing to copy, and that is no success.
        bool pageOk = true;
        // pageOk starts as true, so the false checked below can only come from this call.
        QVERIFY(usb.copyCommands(4, true, false, QString(), QString(), &pageOk).isEmpty());
        QVERIFY(!pageOk);
    }

    // The main window's copy, whole: prompt, device, wait message, mount,
    // copies, unmount, outcome.
    void saveToUsbKey_data()
    {
        // The programs column is the full order of the calls, so a skipped unmount or an extra
        // attempt fails a row just like a wrong message.
        QTest::addColumn<bool>("device");
        QTest::addColumn<int>("promptAnswer");
        QTest::addColumn<QByteArray>("listing");
        QTest::addColumn<int>("mountStatus");
        QTest::addColumn<int>("cpStatus");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("programs");

        const QByteArray fat("/dev/sda1 1 1000 1000 b W95 FAT32\n");
        const QString ok = QStringLiteral("Copia dei file completata con successo");
        const QString failed = QStringLiteral("Copia non avvenuta");
        QTest::newRow("copied") << true << 1 << fat << 0 << 0 << 1 << true << ok
                                << QStringList({"fdisk", "mkdir", "mount", "cp", "umount"});
        // An empty message means that no second box appears: whoever refuses the prompt is not
        // told that the copy failed.
        QTest::newRow("refused prompt") << true << -1 << fat << 0 << 0 << 1 << false << QString() << QStringList();
        // The device is looked for after the prompt and before any program is run.
        QTest::newRow("no device") << false << 1 << fat << 0 << 0 << 1 << false
                                   << QStringLiteral("USB-KEY non trovato") << QStringList();
        QTest::newRow("no partition") << true << 1 << QByteArray("Disk /dev/sda\n") << 0 << 0 << 1 << false << failed
                                      << QStringList({"fdisk"});
        // Both mount attempts fail, so there is no umount: nothing was mounted.
        QTest::newRow("mount fails") << true << 1 << fat << 32 << 0 << 1 << false << failed
                                     << QStringList({"fdisk", "mkdir", "mount", "mount"});
        // Kind 0 with a failing cp: the other two copies are still tried, the key is unmounted,
        // and the outcome is a failure.
        QTest::newRow("copy fails") << true << 1 << fat << 0 << 1 << 0 << false << failed
                                    << QStringList({"fdisk", "mkdir", "mount", "cp", "cp", "cp", "umount"});
        // A kind that copies nothing still gives the key back, and is no
        // success; nor is the page shown when no page is in front.
        QTest::newRow("kind 5") << true << 1 << fat << 0 << 0 << 5 << false << failed
                                << QStringList({"fdisk", "mkdir", "mount", "umount"});
        QTest::newRow("no page in front") << true << 1 << fat << 0 << 0 << int(TUsbKeyCopy::ShownPage) << false
                                          << failed << QStringList({"fdisk", "mkdir", "mount", "umount"});
    }

    void saveToUsbKey()
    {
        QFETCH(bool, device);
        QFETCH(int, promptAnswer);
        QFETCH(QByteArray, listing);
        QFETCH(int, mountStatus);
        QFETCH(int, cpStatus);
        QFETCH(int, kind);
        QFETCH(bool, result);
        QFETCH(QString, message);
        QFETCH(QStringList, programs);

        Installation inst;
        QVERIFY(inst.ok());
        QVERIFY(inst.file(QStringLiteral("sda"), "key"));
        MenuMainForm form;
        // The copy first asks whether the device exists. In one case the path is the plain file
        // made above, in the other a name that is not there.
        form.usbDiskDevice = inst.path(device ? QStringLiteral("sda") : QStringLiteral("no-sda"));
        // The key here is a plain file: fdisk lists its partition by its name.
        form.recorder.output.insert(QStringLiteral("fdisk"), listing.replace("/dev/sda", inst.path(QStringLiteral("sda")).toLocal8Bit()));
        form.recorder.status.insert(QStringLiteral("mount"), mountStatus);
        form.recorder.status.insert(QStringLiteral("cp"), cpStatus);

        QStringList texts;
        bool waitShown = false;
        QGenericFormModal::setModalAnswerer([&](QGenericFormModal* d) {
            auto* box = qobject_cast<TMessageBox*>(d);
            // Added before the answer is chosen below, so a size of 1 means that this is the first
            // box, the prompt.
            texts << (box ? box->getTextLabel()->text() : QString());
            // Looked at whenever a box opens. Once seen visible it stays noted, so the later check
            // does not depend on which box it was.
            if (auto* wait = form.findChild<TMessageBox*>(QStringLiteral("MSG1")))
                waitShown = waitShown || wait->isVisible();
            // Only the prompt gets the answer of the row; the outcome box is always confirmed, or
            // the copy could not end.
            return TModalAnswer{true, texts.size() == 1 ? promptAnswer : 1, 0};
        });
        // The key's mount point is a folder of the test, so the staging and
        // the naming on it happen for real.
        QVERIFY(inst.file(QStringLiteral("main.ini"),
                          "[usbkey]\nusbkey_mountpoint=" + inst.path(QStringLiteral("key")).toUtf8() + "\n"));
        QDir().mkpath(inst.path(QStringLiteral("key")));
        // -1 means not yet answered, 0 failed and 1 succeeded, so a callback that never comes is
        // told from a failure.
        int answered = -1;
        form.saveToUsbKey(kind, [&answered](bool ok) { answered = ok ? 1 : 0; });
        QTRY_VERIFY_WITH_TIMEOUT(answered != -1, 60000);
        QCOMPARE(answered == 1, result);

        QStringList ran;
        for (const Call& c : std::as_const(form.recorder.calls))
            ran << c.program;
        QCOMPARE(ran, programs);
        QVERIFY(texts.value(0).contains(QStringLiteral("Inserire l'USB-KEY")));
        if (message.isEmpty()) {
            QCOMPARE(texts.size(), 1);
        } else {
            QCOMPARE(texts.size(), 2);
            QVERIFY2(texts.at(1).contains(message), qPrintable(texts.at(1)));
        }
        // The wait message stands while the outcome is shown, and goes after.
        QCOMPARE(waitShown, device && promptAnswer == 1);
        // It may be deleted or only hidden; both count as gone.
        QVERIFY(!form.findChild<TMessageBox*>(QStringLiteral("MSG1"))
                || !form.findChild<TMessageBox*>(QStringLiteral("MSG1"))->isVisible());
    }
    // The copy made by board programs that write for real: whole copies take
    // their names on the key (an older file of the same name replaced), and
    // Escape during a copy stops it, names nothing of it, and still gives
    // the key back. The call returns before the copy has ended.
    void copiesTakeTheirNamesWholeOrNotAtAll()
    {
        // Each pass has its own installation and form, so the second finds none of the files left
        // by the first.
        for (const bool cancel : {false, true}) {
            Installation inst;
            QVERIFY(inst.ok());
            QVERIFY(inst.file(QStringLiteral("sda"), "key"));
            const QString key = inst.path(QStringLiteral("key"));
            QVERIFY(inst.file(QStringLiteral("main.ini"), "[usbkey]\nusbkey_mountpoint=" + key.toUtf8() + "\n"));
            // What an earlier copy left on the key.
            QVERIFY(inst.file(QStringLiteral("key/last50ad/old.txt"), "old report"));
            // Only this name is also in the new copy. It shows replacement, while old.txt beside
            // it shows that the rest of the folder is kept.
            QVERIFY(inst.file(QStringLiteral("key/last50ad/same.txt"), "earlier version"));
            MenuMainForm form;
            form.usbDiskDevice = inst.path(QStringLiteral("sda"));
            const QByteArray listing = inst.path(QStringLiteral("sda1")).toLocal8Bit() + " 1 1000 1000 b W95\n";

            QStringList ran;
            TCommandDone held;
            // Starts nothing for real. It has to return before the command's answer arrives, so
            // each answer is posted to the context, and it gives back a function that stops the
            // command.
            form.commandStarter = [&](const QString& program, const QStringList& args, QObject* context,
                                      TCommandDone done) {
                ran << program;
                int status = 0;
                QByteArray out;
                if (program == QLatin1String("fdisk"))
                    out = listing;
                if (program == QLatin1String("cp")) {
                    // cp gets -r, -f, the source and the target folder with its slash, so the copy
                    // lands under the last part of the source: .../last50ad goes to
                    // .tester-copy/last50ad.
                    const QString target = args.at(3) + QFileInfo(args.at(2)).fileName();
                    if (args.at(2).endsWith(QLatin1String("last50ad"))) {
                        QDir().mkpath(target);
                        testsupport::writeFile(target + QStringLiteral("/same.txt"), "new version");
                        testsupport::writeFile(target + QStringLiteral("/r1.txt"), "report 1");
                    } else if (cancel) {
                        // Half written, and never answered until stopped.
                        QDir().mkpath(target);
                        testsupport::writeFile(target + QStringLiteral("/half.txt"), "ha");
                        // Keeps the answer back, so this copy goes on until the stop function is
                        // called; the test also uses it to see that the copy has begun.
                        held = std::move(done);
                        // Stopping answers with a failure, again through the event loop. The
                        // exchange empties held before the call, so the answer cannot be given
                        // twice.
                        return TCommandStop([&held, context] {
                            QMetaObject::invokeMethod(context, [&held] { std::exchange(held, nullptr)(-3, {}); },
                                                      Qt::QueuedConnection);
                        });
                    } else {
                        QDir().mkpath(target);
                        testsupport::writeFile(target + QStringLiteral("/whole.txt"), "whole");
                    }
                }
                // Queued, so that done never runs inside the starter, before the caller has
                // received the stop function.
                QMetaObject::invokeMethod(context, [done = std::move(done), status, out] { done(status, out); },
                                          Qt::QueuedConnection);
                return TCommandStop([] {});
            };
            QStringList texts;
            QGenericFormModal::setModalAnswerer([&](QGenericFormModal* d) {
                auto* box = qobject_cast<TMessageBox*>(d);
                texts << (box ? box->getTextLabel()->text() : QString());
                return TModalAnswer{true, 1, 0};
            });
            int answered = -1;
            form.saveToUsbKey(TUsbKeyCopy::AllReports, [&answered](bool ok) { answered = ok ? 1 : 0; });
            // Nothing may have been decided yet when the call returns, as the copy goes on in the
            // event loop.
            QCOMPARE(answered, -1);
            if (cancel) {
                // A filled held means that the second copy is running. The first, last50ad, is
                // already complete, which the checks below depend on.
                QTRY_VERIFY_WITH_TIMEOUT(held, 60000);
                // Other keys are ignored meanwhile; Escape breaks the copy off.
                QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &form;
                // If this key stopped the copy as well, the Escape after it would prove nothing.
                keypad::keyClick(focus, Qt::Key_F11);
                keypad::keyClick(focus, Qt::Key_Escape);
            }
            QTRY_VERIFY_WITH_TIMEOUT(answered != -1, 60000);
            QCOMPARE(answered == 1, !cancel);
            QCOMPARE(ran.last(), QStringLiteral("umount"));
            // The staging folder is gone in both cases, so neither half nor whole copies stay
            // behind under it.
            QVERIFY(!QFileInfo::exists(key + QStringLiteral("/.tester-copy")));
            QCOMPARE(testsupport::readFile(key + QStringLiteral("/last50ad/old.txt")), QByteArray("old report"));
            if (cancel) {
                // The third folder is never started after the stop.
                QCOMPARE(ran.count(QStringLiteral("cp")), 2);
                QVERIFY(!QFileInfo::exists(key + QStringLiteral("/last50td/half.txt")));
                // This file was copied completely, yet it gets no name on the key: breaking off
                // drops the finished folders of the same run too. That is also why same.txt still
                // has its earlier text.
                QVERIFY(!QFileInfo::exists(key + QStringLiteral("/last50ad/r1.txt")));
                QCOMPARE(testsupport::readFile(key + QStringLiteral("/last50ad/same.txt")), QByteArray("earlier version"));
                QVERIFY2(texts.last().contains(QStringLiteral("Copia non avvenuta")), qPrintable(texts.last()));
            } else {
                QCOMPARE(ran.count(QStringLiteral("cp")), 3);
                // The new version takes over the name, while old.txt checked above is still there:
                // the folder is merged and not swapped as a whole.
                QCOMPARE(testsupport::readFile(key + QStringLiteral("/last50ad/same.txt")), QByteArray("new version"));
                QCOMPARE(testsupport::readFile(key + QStringLiteral("/last50ad/r1.txt")), QByteArray("report 1"));
                QCOMPARE(testsupport::readFile(key + QStringLiteral("/last50ck/whole.txt")), QByteArray("whole"));
                QVERIFY2(texts.last().contains(QStringLiteral("Copia dei file completata")), qPrintable(texts.last()));
            }
            // The answerer refers to the texts of this pass, which end here, and the next pass
            // sets its own.
            QGenericFormModal::setModalAnswerer(TModalAnswerer());
        }
    }
    // While a copy takes the keys, a screen blanked meanwhile still wakes on
    // a key, and that key does not break the copy off.
    void blankedScreenWakesDuringACopy()
    {
        Installation inst;
        QVERIFY(inst.ok());
        QVERIFY(inst.file(QStringLiteral("sda"), "key"));
        const QString key = inst.path(QStringLiteral("key"));
        QVERIFY(inst.file(QStringLiteral("main.ini"), "[usbkey]\nusbkey_mountpoint=" + key.toUtf8() + "\n"));
        QDir().mkpath(key);
        MenuMainForm form;
        form.usbDiskDevice = inst.path(QStringLiteral("sda"));
        const QByteArray listing = inst.path(QStringLiteral("sda1")).toLocal8Bit() + " 1 1000 1000 b W95\n";
        TCommandDone held;
        form.commandStarter = [&](const QString& program, const QStringList&, QObject* context, TCommandDone done) {
            // Every cp is held open, so the copy is certain to be running while the screen goes
            // dark and wakes.
            if (program == QLatin1String("cp")) {
                held = std::move(done);
                return TCommandStop([&held, context] {
                    QMetaObject::invokeMethod(context, [&held] { std::exchange(held, nullptr)(-3, {}); },
                                              Qt::QueuedConnection);
                });
            }
            const QByteArray out = program == QLatin1String("fdisk") ? listing : QByteArray();
            QMetaObject::invokeMethod(context, [done = std::move(done), out] { done(0, out); }, Qt::QueuedConnection);
            return TCommandStop([] {});
        };
        QGenericFormModal::setModalAnswerer([](QGenericFormModal*) { return TModalAnswer{true, 1, 0}; });
        startup::TIdleBlanker blanker;
        // Replaces the real switch, so no backlight is touched.
        blanker.setBacklightSwitch([](bool) {});
        // Far longer than the test takes, so the screen goes dark only through the blank() call
        // below.
        blanker.setInterval(3600000);
        blanker.activate();
        int answered = -1;
        form.saveToUsbKey(TUsbKeyCopy::DiagnosisReports, [&answered](bool ok) { answered = ok ? 1 : 0; });
        // Blanking has to wait until the copy runs, as only then does the copy take the keys.
        QTRY_VERIFY_WITH_TIMEOUT(held, 60000);
        blanker.blank();
        QVERIFY(blanker.isBlanked());
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &form;
        // Escape is the key that would break the copy off, so it shows best that the waking key
        // goes no further.
        keypad::keyClick(focus, Qt::Key_Escape);
        QVERIFY(!blanker.isBlanked());
        // A stop is answered through the event loop. Without this turn the check below could pass
        // merely because the answer had not been delivered.
        QCoreApplication::processEvents();
        QCOMPARE(answered, -1);   // the waking key did nothing else
        // The same key on a lit screen now breaks the copy off, so waking has not left the copy
        // deaf to keys.
        keypad::keyClick(focus, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(answered != -1, 60000);
        QCOMPARE(answered, 0);
        QGenericFormModal::setModalAnswerer(TModalAnswerer());
    }
};

// The form and its boxes are widgets, so a full QApplication is needed here.
QTEST_MAIN(TestUsbCopy)
#include "tst_usbcopy.moc"
