// The function menu of key F11, driven by keys on the main window: its
// entries and where each leads, the help box, the date dialog's `date`
// call, and the about box's text.

#include "core/globals.h"
#include "link/leggikvom1.h"
#include "shell/commonarea.h"
#include "tests/support/menufixture.h"
#include "widgets/tdatetimesetup.h"
#include "widgets/thelpbox.h"
#include "widgets/tlabel.h"
#include "widgets/tparameterlist.h"
#include "widgets/tselectbox.h"

#include <QRegularExpression>
#include <QTextEdit>
#include <QtTest>

using namespace menutest;

namespace {

// Gives an empty list when the window is not the function menu, so a wrong dialog shows up as a
// failed comparison and not as a crash.
QStringList menuEntries(QWidget* w)
{
    QStringList list;
    if (auto* menu = qobject_cast<TSystemSelectBox*>(w)) {
        for (int i = 0; i < menu->count(); ++i)
            list << menu->lstbxItems->GetDescription(i);
    }
    return list;
}

// Down n times, then Return: the entry n of the menu.
Stroke pick(int entry)
{
    // The entry is captured by value, because the step runs later, when the menu has opened and
    // `pick` has long returned.
    return [entry](QWidget* w) {
        // Counts from the entry marked when the menu opens, the first: entry 0 needs no key down,
        // entry 8 needs eight.
        for (int i = 0; i < entry; ++i)
            QTest::keyClick(w, Qt::Key_Down);
        QTest::keyClick(w, Qt::Key_Return);
    };
}

} // namespace

// Presses F11 on the main window and checks what the chosen entry leads to: a recorded action, a
// recorded program call or the text of a box. The dialogs hold up the call that opens them, so a
// test first hands `chain` its steps, one for each dialog in the order they open, and then presses
// the key. A watchdog tells when a dialog was left open. Programs such as `date` and `free` are
// answered by the window's recorder, except where a test starts a real script or holds the answer
// back.
class TestFunctionMenu : public QObject
{
    Q_OBJECT

    // The text the about box shows once `free` has answered.
    static QString aboutShown(MenuMainForm& form, const QString& sections)
    {
        // Filled by the step while `displayAbout` is still waiting on the box. It stays empty if
        // another kind of window opened.
        QString shown;
        chain({[&shown](QWidget* w) {
            if (auto* box = qobject_cast<TMessageBox*>(w)) {
                // The recorded `free` answers from the loop, posted before
                // the box opened.
                QCoreApplication::processEvents();
                shown = box->getTextLabel()->text();
            }
            // Sent whatever window it is, since `displayAbout` would otherwise not return.
            QTest::keyClick(w, Qt::Key_Return);
        }});
        form.displayAbout(sections);
        return shown;
    }

private slots:
    void cleanup()
    {
        // A step left over from a failed test would otherwise be played on the first dialog of the
        // next one.
        dialogtest::dropPendingModalActions();
        releaseSharedRecord();
    }

    void menuEntriesSizeAndPlace()
    {
        Installation inst;
        QVERIFY(inst.ok());
        MenuMainForm form;
        // A position other than the origin, so the check below can tell a menu placed against the
        // window from one placed against the screen.
        form.move(7, 11);

        QStringList entries;
        QSize size;
        QPoint at;
        // Everything is read inside the step, because the menu is gone by the time `keyClick`
        // returns.
        chain({[&](QWidget* w) {
            entries = menuEntries(w);
            size = w->size();
            at = w->pos();
            dialogtest::saveScreen(w, QStringLiteral("function-menu"));
            QTest::keyClick(w, Qt::Key_Escape);
        }});
        dialogtest::ModalWatchdog watchdog;
        QTest::keyClick(&form, Qt::Key_F11);
        QVERIFY(!watchdog.fired);

        // The order matters beyond this test: the other tests pick entries by their place here,
        // from 0 for Home to 8 for power off. An entry put in between moves all those numbers.
        QCOMPARE(entries, QStringList({QStringLiteral("Home"), QStringLiteral("Copia report su USB-KEY"),
                                       QStringLiteral("Help on line"), QStringLiteral("Selezione lingua"),
                                       QStringLiteral("Data"), QStringLiteral("Info"), QStringLiteral("Davade"),
                                       QStringLiteral("Impostazioni"), QStringLiteral("Spegnimento strumento")}));
        QCOMPARE(size, QSize(190, 205));
        // The menu opens at the window's left edge and 35 below its top: (7, 11) gives (7, 46).
        QCOMPARE(at, QPoint(7, 11 + 35));
        // Left without a choice: nothing ran.
        QVERIFY(form.actions.isEmpty());
        QVERIFY(form.recorder.calls.isEmpty());

        // With a technical page in front the copy is of the page shown.
        form.front = frmMainForm::FrontPage::TechnicalPage;
        form.frontFile = QStringLiteral("page.htm");
        chain({[&](QWidget* w) {
            entries = menuEntries(w);
            QTest::keyClick(w, Qt::Key_F11);   // F11 closes it too
        }});
        QTest::keyClick(&form, Qt::Key_F11);
        // Entry 1 keeps its place and changes its label, so the picks by number hold with a page
        // in front too.
        QCOMPARE(entries.value(1), QStringLiteral("Copia su USB-KEY"));
        QVERIFY(form.actions.isEmpty());
    }

    void eachEntryReached_data()
    {
        // `entry` is the place in the menu, `action` what the window must have been asked to do.
        // Copy, help and date, entries 1, 2 and 4, have tests of their own.
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("action");
        QTest::newRow("home") << 0 << QStringLiteral("seen(home)");
        QTest::newRow("language") << 3 << QStringLiteral("changeSoftwareLanguage()");
        QTest::newRow("info") << 5 << QStringLiteral("seen(about)");
        // Started without a nested wait; the box closes at the program's end.
        QTest::newRow("davade") << 6 << QString();
        // Entry 7 raises an event of the script, whose `seen` call is what gets recorded; the
        // language and power entries call a verb directly.
        QTest::newRow("settings") << 7 << QStringLiteral("seen(config)");
        QTest::newRow("power off") << 8 << QStringLiteral("closeApplication()");
    }

    void eachEntryReached()
    {
        QFETCH(int, entry);
        QFETCH(QString, action);
        Installation inst;
        QVERIFY(inst.ok());
        MenuMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Drops what was recorded while the window opened, so an action found later comes from the
        // menu.
        form.actions.clear();

        if (entry == 6) {
            // The program the entry starts: a script that notes it ran.
            QVERIFY(inst.file(QStringLiteral("launch_davade"), "#!/bin/sh\necho ran > davade.log\n"));
            // A newly written file is not executable, and the entry could not start it without
            // this.
            QFile::setPermissions(inst.path(QStringLiteral("launch_davade")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // The language entry opens the language box of the switch: left with Esc.
        if (entry == 3)
            chain({pick(entry), keys({Qt::Key_Escape})});
        else
            chain({pick(entry)});
        dialogtest::ModalWatchdog watchdog;
        QTest::keyClick(&form, Qt::Key_F11);
        QVERIFY(!watchdog.fired);

        // An action counts with or without its closing semicolon. For the entry with an empty
        // action this passes at once, and the log file is checked instead.
        QVERIFY2(action.isEmpty() || form.actions.contains(action) || form.actions.contains(action + QLatin1Char(';')),
                 qPrintable(form.actions.join(QLatin1String(" | "))));
        if (entry == 6) {
            // The program runs on its own after the menu has closed, so its log is waited for,
            // with a long limit for a slow machine.
            QTRY_COMPARE_WITH_TIMEOUT(inst.read(QStringLiteral("davade.log")), QByteArray("ran\n"), 30000);
            // The wait box goes with the program.
            QTRY_VERIFY_WITH_TIMEOUT(!form.findChild<TMessageBox*>(), 30000);
        }
        // Switching off asks for two things: the verb from the table and, checked here, the close
        // event.
        if (entry == 8)
            QVERIFY(form.actions.contains(QStringLiteral("seen(close);")) || form.actions.contains(QStringLiteral("seen(close)")));
    }

    void usbEntryCopiesReportsOrPage_data()
    {
        // `front` is the page in front as a plain number, cast back in the test. `copied` is the
        // start of the expected command: what follows `info_` or `man_` in the target name is left
        // open.
        QTest::addColumn<int>("front");
        QTest::addColumn<QString>("copied");
        QTest::newRow("no page in front") << int(frmMainForm::FrontPage::None)
                                          << QStringLiteral("cp -r -f /mnt/flash/tavix/last50ad /mnt/pendrive/.tester-copy/");
        QTest::newRow("technical page") << int(frmMainForm::FrontPage::TechnicalPage)
                                        << QStringLiteral("cp -r -f /mnt/flash/tavix/page.htm /mnt/pendrive/.tester-copy/info_");
        QTest::newRow("manual procedure")
            << int(frmMainForm::FrontPage::ManualProcedure)
            << QStringLiteral("cp -r -f /mnt/flash/tavix/page.htm /mnt/pendrive/.tester-copy/print-manp/man_");
    }

    void usbEntryCopiesReportsOrPage()
    {
        QFETCH(int, front);
        QFETCH(QString, copied);
        Installation inst;
        QVERIFY(inst.ok());
        // An ordinary file takes the place of the key's device; the window is pointed to it below.
        QVERIFY(inst.file(QStringLiteral("sda"), "key"));
        MenuMainForm form;
        form.front = frmMainForm::FrontPage(front);
        form.frontFile = QStringLiteral("page.htm");
        form.usbDiskDevice = inst.path(QStringLiteral("sda"));
        // The recorder's answer to `fdisk`: one partition, named as the device with a 1 added, so
        // the partition listed belongs to the device given.
        form.recorder.output.insert(QStringLiteral("fdisk"),
                                    form.usbDiskDevice.toLocal8Bit() + "1 1 100 1000 b W95 FAT32\n");

        // The prompt and the outcome are answered as they open; the wait
        // message is only shown.
        QStringList texts;
        // Called for dialogs as they open. An empty answer leaves the menu to the steps given to
        // `chain`; message boxes are noted and accepted. This is needed because the boxes open
        // while the copy goes on, after the menu has closed.
        QGenericFormModal::setModalAnswerer([&texts](QGenericFormModal* d) {
            if (qobject_cast<TSystemSelectBox*>(d))
                return TModalAnswer();
            if (auto* box = qobject_cast<TMessageBox*>(d))
                texts << box->getTextLabel()->text();
            return TModalAnswer{true, 1, 0};
        });
        chain({pick(1)});
        dialogtest::ModalWatchdog watchdog;
        QTest::keyClick(&form, Qt::Key_F11);
        // The copy goes on at the answers of its programs.
        QTRY_COMPARE_WITH_TIMEOUT(texts.size(), 2, 30000);
        // The answerer holds a reference to `texts`, which ends with this function, so it is taken
        // away as soon as both boxes are answered.
        QGenericFormModal::setModalAnswerer(TModalAnswerer());
        QVERIFY(!watchdog.fired);

        bool found = false;
        // Looks for the copy anywhere among the commands, since others run before and after it.
        for (const QString& line : form.recorder.lines())
            found = found || line.startsWith(copied);
        QVERIFY2(found, qPrintable(form.recorder.lines().join(QLatin1String(" | "))));
        // The key is unmounted after everything else, so by the last command the copy is no longer
        // using it.
        QCOMPARE(form.recorder.lines().last(), QStringLiteral("umount /mnt/pendrive"));
        QCOMPARE(texts.size(), 2);
        QVERIFY(texts.at(0).contains(QStringLiteral("USB-KEY")));
        QVERIFY2(texts.at(1).contains(QStringLiteral("completata con successo")), qPrintable(texts.at(1)));
    }

    void helpPageOfTheFormInFront()
    {
        Installation inst;
        QVERIFY(inst.ok());
        // Just two pages are written, so that an index leading to any other page shows what a
        // missing one gives.
        QVERIFY(inst.file(QStringLiteral("plugins/help/ita/index.htm"), "<html><body><p>Indice della guida</p></body></html>"));
        QVERIFY(inst.file(QStringLiteral("plugins/help/ita/diagn.htm"), "<html><body><p>Guida della diagnosi</p></body></html>"));
        MenuMainForm form;
        // Names the folder under `plugins/help` that the pages are read from.
        subDirLanguage = QStringLiteral("ita");

        // Opens the help through the menu with the given index and returns the text of the page
        // shown. The help box is closed in the second step, before the lambda returns.
        const auto helpText = [&form](int index) {
            form.iHelpIndex = index;
            QString text;
            chain({pick(2), [&text, index](QWidget* w) {
                       if (auto* help = qobject_cast<THelpBox*>(w)) {
                           text = help->viewer()->toPlainText();
                           if (index == 1)
                               dialogtest::saveScreen(w, QStringLiteral("function-menu-help"));
                       } else {
                           // Compared like a page's text, so a failure tells that no help box came
                           // up and not that its page was empty.
                           text = QStringLiteral("no help box");
                       }
                       QTest::keyClick(w, Qt::Key_Return);
                   }});
            dialogtest::ModalWatchdog watchdog;
            QTest::keyClick(&form, Qt::Key_F11);
            return text;
        };
        QCOMPARE(helpText(0), QStringLiteral("Indice della guida"));
        QCOMPARE(helpText(2), QStringLiteral("Guida della diagnosi"));
        // Indexes 1 and 2 lead to the same page, while 0 leads to the contents page.
        QCOMPARE(helpText(1), QStringLiteral("Guida della diagnosi"));
        // A missing page: an empty viewer.
        QCOMPARE(helpText(5), QString());

        QCOMPARE(frmMainForm::helpPageForIndex(3), QStringLiteral("/veicoli.htm"));
        QCOMPARE(frmMainForm::helpPageForIndex(4), QStringLiteral("/veicoli.htm"));
        QCOMPARE(frmMainForm::helpPageForIndex(5), QStringLiteral("/man_proc.htm"));
        QCOMPARE(frmMainForm::helpPageForIndex(6), QStringLiteral("/initfendra.htm"));
        QCOMPARE(frmMainForm::helpPageForIndex(7), QStringLiteral("/selprod.htm"));
        // An index past the last page of its own, 7, falls back on the contents page, as 0 does.
        QCOMPARE(frmMainForm::helpPageForIndex(8), QStringLiteral("/index.htm"));
    }

    void dateSetThroughOneCall()
    {
        Installation inst;
        QVERIFY(inst.ok());
        MenuMainForm form;

        QString shown;
        chain({pick(4), [&shown](QWidget* w) {
                   // The dialog's time is read before Return closes it.
                   if (auto* dialog = qobject_cast<TSystemSettingsSetup*>(w))
                       shown = dialog->getDateTime();
                   QTest::keyClick(w, Qt::Key_Return);
               }});
        dialogtest::ModalWatchdog watchdog;
        QTest::keyClick(&form, Qt::Key_F11);
        QVERIFY(!watchdog.fired);

        // Date and time are set together in one call; two calls could leave the clock half set
        // between them.
        QCOMPARE(form.recorder.calls.size(), 1);
        const Call call = form.recorder.calls.first();
        QCOMPARE(call.program, QStringLiteral("date"));
        QCOMPARE(call.args.size(), 3);
        QCOMPARE(call.args.at(0), QStringLiteral("-s"));
        // Twelve digits fit the format checked below: four for the year and two each for month,
        // day, hour and minute. The value itself is not compared, since it depends on the clock.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{12}$")).match(call.args.at(1)).hasMatch());
        QVERIFY(!shown.isEmpty());
        QCOMPARE(call.args.at(2), QStringLiteral("+%Y%m%d%H%M"));

        // Esc in the dialog sets nothing.
        form.recorder.calls.clear();
        // The record was emptied first, so anything found now would come from this second visit to
        // the dialog.
        chain({pick(4), keys({Qt::Key_Escape})});
        QTest::keyClick(&form, Qt::Key_F11);
        QVERIFY(form.recorder.calls.isEmpty());
    }

    void aboutSections()
    {
        Installation inst;
        QVERIFY(inst.ok());
        MenuMainForm form;
        QCOMPARE(form.strApplicationTitle, QStringLiteral("Tester "));
        // The releases are globals, so every value an expected text depends on is set here and not
        // taken from an earlier test.
        strReleaseDbAd = QStringLiteral("3.5");
        strReleaseDbAdMoto = QStringLiteral("0");
        strReleaseDbAdTruck = QStringLiteral("1.2");
        strReleaseZorAd = QStringLiteral("2.0");
        strReleaseTpmAd = QStringLiteral("2.1");

        // The empty second section ends the list; release "0" gives no line.
        const QString dbOnly = QStringLiteral("Tester 7.43\nVersione Autodiagnosi:\nAuto: 3.5\nCamion: 1.2");
        QCOMPARE(form.aboutText(QStringLiteral("ad_version_info,,tpm_version_info")), dbOnly);
        // Section names match in any letter case, the lines follow the order asked, and an unknown
        // name adds nothing.
        QCOMPARE(form.aboutText(QStringLiteral("ZOR_version_info,tpm_version_info,other")),
                 QStringLiteral("Tester 7.43\nVersione Zor: 2.0\nVersione Tpm: 2.1"));
        // No module thread: no module lines.
        QCOMPARE(form.aboutText(QStringLiteral("kvom_version_infos")), QStringLiteral("Tester 7.43"));
        // Building the text starts no program; the memory line is the business of `displayAbout`.
        QVERIFY(form.recorder.calls.isEmpty());

        // The box shows the text as built.
        QString shown;
        chain({[&shown](QWidget* w) {
            if (auto* box = qobject_cast<TMessageBox*>(w))
                shown = box->getTextLabel()->text();
            dialogtest::saveScreen(w, QStringLiteral("about-box"));
            QTest::keyClick(w, Qt::Key_Return);
        }});
        form.displayAbout(QStringLiteral("ad_version_info,,tpm_version_info"));
        QCOMPARE(shown, dbOnly);
    }

    void aboutMemoryLine()
    {
        Installation inst;
        QVERIFY(inst.ok());
        // Turns the memory line on. Without this setting, as in `aboutSections`, the box shows the
        // text alone.
        QVERIFY(inst.file(QStringLiteral("main.ini"), "[public]\npublic_on_memfree=true\n"));
        MenuMainForm form;
        strReleaseDbAd = QStringLiteral("3.5");
        strReleaseDbAdMoto = QStringLiteral("0");
        strReleaseDbAdTruck = QStringLiteral("0");
        // A shortened table as `free` prints it. The line needs the third number after `Mem:`,
        // 600000, and the second after `Swap:`, 5000, so columns mixed up would give another text.
        form.recorder.output.insert(QStringLiteral("free"),
                                    "              total        used        free      shared\n"
                                    "Mem:        1000000      400000      600000        1000\n"
                                    "Swap:        200000        5000      195000\n");
        // The text up to the memory line is built at once, without `free`.
        QCOMPARE(form.aboutText(QStringLiteral("ad_version_info")),
                 QStringLiteral("Tester 7.43\nVersione Autodiagnosi:\nAuto: 3.5"));
        QVERIFY(form.recorder.calls.isEmpty());
        QCOMPARE(aboutShown(form, QStringLiteral("ad_version_info")),
                 QStringLiteral("Tester 7.43\nVersione Autodiagnosi:\nAuto: 3.5\nMem Free: 600000 B Swap: 5000 B"));
        // One call, although the text was built twice: `aboutText` alone did not ask for the
        // memory.
        QCOMPARE(form.recorder.lines(), QStringList({QStringLiteral("free")}));
        QVERIFY(!QFile::exists(inst.path(QStringLiteral("swap.file"))));

        // With a module thread the header line goes; the releases stay. A
        // module that sent nothing yet adds no module lines.
        {
            kvomThread module(QStringLiteral("#NO_PORT#"));
            // Lends the window a thread that lives on the stack of this block. The pointer must be
            // cleared before the closing brace destroys the thread.
            CommonArea->pKvomThread = &module;
            QCOMPARE(aboutShown(form, QStringLiteral("kvom_version_infos,ad_version_info")),
                     QStringLiteral("Tester 7.43\nAuto: 3.5\nMem Free: 600000 B Swap: 5000 B"));
            CommonArea->pKvomThread = nullptr;
        }

        // free that does not run: an empty memory line.
        form.recorder.status.insert(QStringLiteral("free"), -1);
        // The line break set before the memory line stays, with nothing after it.
        QCOMPARE(aboutShown(form, QString()), QStringLiteral("Tester 7.43\n"));
        // Output without the expected lines gives an empty text, not zeros.
        QCOMPARE(frmMainForm::memoryText("garbage\n"), QString());
    }

    // The about box is up before `free` answers, and its memory line comes
    // with the answer: a `free` that never answers leaves the box live.
    void aboutBoxDoesNotWaitForFree()
    {
        Installation inst;
        QVERIFY(inst.ok());
        QVERIFY(inst.file(QStringLiteral("main.ini"), "[public]\npublic_on_memfree=true\n"));
        MenuMainForm form;
        strReleaseDbAd = QStringLiteral("0");
        strReleaseDbAdMoto = QStringLiteral("0");
        strReleaseDbAdTruck = QStringLiteral("0");
        TCommandDone answerFree;
        // Takes the place of the recorder: it keeps the callback and does not call it, as with a
        // program that is still running. The function it returns for stopping the program has
        // nothing to stop.
        form.commandStarter = [&answerFree](const QString&, const QStringList&, QObject*, TCommandDone done) {
            answerFree = std::move(done);
            return TCommandStop([] {});
        };
        QStringList seen;
        chain({[&](QWidget* w) {
            auto* box = qobject_cast<TMessageBox*>(w);
            QVERIFY(box);
            // The first text is taken before the answer, so it shows the box complete but for the
            // memory line.
            seen << box->getTextLabel()->text();
            // The program has been started by the time the box is up; without a kept callback the
            // next line would call an empty function.
            QVERIFY(answerFree);
            // Answers by hand while the box is open. With no `Swap:` line in the output, the swap
            // part is left out: 77, the third number, is all that is added.
            answerFree(0, "Mem: 10 5 77\n");
            seen << box->getTextLabel()->text();
            QTest::keyClick(w, Qt::Key_Return);
        }});
        form.displayAbout(QStringLiteral("ad_version_info"));
        QCOMPARE(seen, QStringList({QStringLiteral("Tester 7.43\nVersione Autodiagnosi:"),
                                    QStringLiteral("Tester 7.43\nVersione Autodiagnosi:\nMem Free: 77 B")}));
    }

    void aboutModuleLines()
    {
        const QByteArray digits("123456789");
        // With a release given, the name "Kit" does not appear: the HW and FW line takes its
        // place, and the release closes the text with two decimals.
        QCOMPARE(frmMainForm::moduleAboutLines(true, 3.2f, digits, QStringLiteral("Kit")),
                 QStringLiteral("\nHW: 1.00 - FW: 7.00\nS/N 123456789\nVersione 3.20"));
        // Without the release the hardware name stands in.
        QCOMPARE(frmMainForm::moduleAboutLines(true, 0.0f, digits, QStringLiteral("Kit")),
                 QStringLiteral("\nKit\nS/N 123456789"));
        // With the first argument false the release is not shown even though one is given. The
        // first line stays, empty because the name is empty.
        QCOMPARE(frmMainForm::moduleAboutLines(false, 3.2f, digits, QString()), QStringLiteral("\n\nS/N 123456789"));
        // A serial number never received: nothing.
        QCOMPARE(frmMainForm::moduleAboutLines(false, 0.0f, QByteArray(9, '\0'), QStringLiteral("Kit")), QString());
        // Digits whose fifth is not 5 are decoded.
        QCOMPARE(frmMainForm::moduleAboutLines(false, 0.0f, QByteArray("123406789"), QString()),
                 QStringLiteral("\n\nS/N ") + kvomThread::serialNumberForDisplay("123406789"));
    }
};

// Gives the tests a Qt application with an event loop, which the nested dialogs and the timed
// waits need.
QTEST_MAIN(TestFunctionMenu)
#include "tst_functionmenu.moc"
