// Date and time setup: the twelve digits of the held date-time, edits of
// time and date, F11 to the next field, the one-second run (across
// midnight too), confirm and cancel; and setting the system clock through
// `date` with the digits as its one argument (a recording stub on PATH).

#include "tests/support/dialogfixture.h"
#include "widgets/tanalogclock.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tdatetimesetup.h"

#include <QDateEdit>
#include <QLabel>
#include <QThread>
#include <QTimeEdit>

#include <memory>

using dialogtest::keysToModal;
using dialogtest::whenModal;

// Cases build their own dialog and share only the environment, the saved PATH and the record path.
// Where a dialog is opened, its input is arranged before exec(), because exec() does not return
// until the dialog has closed. Other cases set the fields directly and never open it.
class TestDateTimeSetup : public dialogtest::DialogTest
{
    Q_OBJECT
private:
    QByteArray savedPath;
    QString record;

    // Puts a shell script named `date` in a folder that comes first on PATH, so a look-up by name
    // finds it ahead of the system's own. The script notes its arguments and ends with the given
    // exit code.
    void installDateStub(int exitCode)
    {
        const QString bin = env.path(QStringLiteral("bin"));
        QDir().mkpath(bin);
        const QString stub = bin + QStringLiteral("/date");
        // Each argument goes on a line of its own, so a call that split the digits would leave
        // more than one line in the record. The script appends, which is why cases remove the
        // record first.
        const QByteArray script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + record.toUtf8()
                                  + "'\nexit " + QByteArray::number(exitCode) + "\n";
        QVERIFY(testsupport::writeFile(stub, script));
        QVERIFY(QFile::setPermissions(stub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // Built from the saved PATH and not the current one, so repeated installs do not stack the
        // folder up.
        qputenv("PATH", bin.toLocal8Bit() + ":" + savedPath);
    }

    // setSystemDateTime waits for `date`: never on the GUI thread.
    static bool setClock(const QString& digits)
    {
        bool result = false;
        // The lambda writes `result` by reference. wait() returns only when the thread has
        // finished, so the value is complete when read, and the thread object is not destroyed
        // while running.
        std::unique_ptr<QThread> worker(QThread::create([&] { result = setSystemDateTime(digits); }));
        worker->start();
        worker->wait();
        return result;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(env.setUp(1));
        // Must be read before any case installs the stub, since installDateStub builds on it and
        // cleanupTestCase puts it back.
        savedPath = qgetenv("PATH");
        record = env.path(QStringLiteral("date-calls.txt"));
    }

    void cleanupTestCase()
    {
        qputenv("PATH", savedPath);
    }

    void confirmingAtOnceGivesTheCurrentTime()
    {
        dialogtest::ModalWatchdog watchdog;
        // The digits stop at the minute, so the time is taken before and after. If the dialog
        // opens at 10:59:59 and closes at 11:00:00, either 1059 or 1100 is right.
        const QString before = QDateTime::currentDateTime().toString(QStringLiteral("MMddhhmmyyyy"));
        TSystemSettingsSetup setup(nullptr, env.imageDir, scalefactory);
        whenModal([](QWidget* w) { dialogtest::saveScreen(w, QStringLiteral("datetimesetup")); });
        keysToModal({Qt::Key_Return});
        QCOMPARE(setup.exec(), 1);
        const QString after = QDateTime::currentDateTime().toString(QStringLiteral("MMddhhmmyyyy"));
        const QString digits = setup.getDateTime();
        QCOMPARE(digits.size(), 12);
        QVERIFY2(digits == before || digits == after, qPrintable(digits));
    }

    void editedTimeAndDateGiveTheDigits()
    {
        dialogtest::ModalWatchdog watchdog;
        TSystemSettingsSetup setup(nullptr, env.imageDir, scalefactory);
        whenModal([&](QWidget* w) {
            setup.timeEdit()->setTime(QTime(10, 20, 30));
            setup.dateEdit()->setDate(QDate(2024, 5, 10));
            // F11 leads from the time field to the date field, whose month
            // the arrow then moves on.
            dialogtest::keyTo(w, Qt::Key_F11);
            dialogtest::keyTo(w, Qt::Key_Up);
            dialogtest::keyTo(w, Qt::Key_Return);
        });
        QCOMPARE(setup.exec(), 1);
        // One step up from May gives June; day 10 exists in both months, so nothing else moves.
        // Had the focus stayed in the time field, the date would still be 10 May.
        QCOMPARE(setup.dateEdit()->date(), QDate(2024, 6, 10));
        // Month 06, day 10, hour 10, minute 20, with the year last. The 30 seconds set above have
        // no place in the digits.
        QCOMPARE(setup.getDateTime().left(8), QStringLiteral("06101020"));
        QCOMPARE(setup.getDateTime().mid(8), QStringLiteral("2024"));
        QCOMPARE(setup.clock()->time().hour(), 10);
        QCOMPARE(setup.clock()->time().minute(), 20);
    }

    // The date field and its label follow the language's date format; a
    // format the field cannot show leaves month, day, year.
    void dateReadsAsTheLanguageWritesIt_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("label");
        QTest::newRow("Italian") << "dd/MM/yyyy" << "15/12/2026" << "dd/mm/yyyy";
        QTest::newRow("English") << "MM/dd/yyyy" << "12/15/2026" << "mm/dd/yyyy";
        // Qt knows no `gg` token, so this format has no day to show and the field falls back to
        // month, day, year with hyphens.
        QTest::newRow("no day token") << "gg/MM/yyyy" << "12-15-2026" << "mm-dd-yyyy";
    }

    void dateReadsAsTheLanguageWritesIt()
    {
        QFETCH(QString, format);
        QFETCH(QString, shown);
        QFETCH(QString, label);
        const QString saved = strDateFormat;
        strDateFormat = format;
        TSystemSettingsSetup setup(nullptr, env.imageDir, scalefactory);
        // The format is global, so it is put back straight after construction, before a failing
        // check can leave the case early. The dialog must therefore take the format in its
        // constructor.
        strDateFormat = saved;
        // Day 15 cannot be a month, so a swap of day and month would show.
        setup.dateEdit()->setDate(QDate(2026, 12, 15));
        QCOMPARE(setup.dateEdit()->text(), shown);
        auto* order = setup.findChild<QLabel*>(QStringLiteral("lblData"));
        QVERIFY(order);
        QCOMPARE(order->text(), label);
        // However the field shows the date, the digits start with month and day.
        QCOMPARE(setup.getDateTime().left(4), QStringLiteral("1215"));
    }

    void editsKeepTheOtherPart()
    {
        TSystemSettingsSetup setup(nullptr, env.imageDir, scalefactory);
        setup.dateEdit()->setDate(QDate(2023, 1, 2));
        setup.timeEdit()->setTime(QTime(7, 5, 0));
        QCOMPARE(setup.heldDateTime(), QDateTime(QDate(2023, 1, 2), QTime(7, 5, 0)));
        QCOMPARE(setup.clock()->time(), QTime(7, 5, 0));
        // Changing the date after the time must leave 07:05 alone, giving 03 04 07 05 2023 below.
        setup.dateEdit()->setDate(QDate(2023, 3, 4));
        QCOMPARE(setup.heldDateTime(), QDateTime(QDate(2023, 3, 4), QTime(7, 5, 0)));
        QCOMPARE(setup.getDateTime(), QStringLiteral("030407052023"));
    }

    void runsOnAcrossMidnight()
    {
        TSystemSettingsSetup setup(nullptr, env.imageDir, scalefactory);
        setup.dateEdit()->setDate(QDate(2024, 12, 31));
        setup.timeEdit()->setTime(QTime(23, 59, 59));
        // Calling the slot directly stands for one elapsed second. No event loop runs here, so the
        // dialog's own timer cannot add another.
        setup.timer_timeout();
        // One second past 23:59:59 on 31 December 2024 is 00:00 on 1 January 2025. The digits
        // follow the held date-time, not the date field, which is still on the old day.
        QCOMPARE(setup.getDateTime(), QStringLiteral("010100002025"));
        QCOMPARE(setup.timeEdit()->time(), QTime(0, 0, 0));
        QCOMPARE(setup.clock()->time(), QTime(0, 0, 0));
        // The date field still shows the day the user set.
        QCOMPARE(setup.dateEdit()->date(), QDate(2024, 12, 31));
    }

    void cancelGivesZero_data()
    {
        QTest::addColumn<bool>("byButton");
        QTest::newRow("Esc") << false;
        QTest::newRow("second button") << true;
    }

    void cancelGivesZero()
    {
        QFETCH(bool, byButton);
        dialogtest::ModalWatchdog watchdog;
        TSystemSettingsSetup setup(nullptr, env.imageDir, scalefactory);
        if (byButton)
            whenModal([&](QWidget*) { setup.getButton(1)->Click(); });
        else
            keysToModal({Qt::Key_Escape});
        QCOMPARE(setup.exec(), 0);
        // A result of 0 is not enough alone: this makes sure the key or the button ended the
        // dialog and not the watchdog.
        QVERIFY(!watchdog.fired);
    }

    void rightDoesNothing()
    {
        dialogtest::ModalWatchdog watchdog;
        TSystemSettingsSetup setup(nullptr, env.imageDir, scalefactory);
        bool stillOpen = false;
        whenModal([&](QWidget* w) {
            dialogtest::keyTo(w, Qt::Key_Right);
            // Read between the two keys, because after Escape the dialog is hidden whatever Right
            // did.
            stillOpen = w->isVisible();
            dialogtest::keyTo(w, Qt::Key_Escape);
        });
        QCOMPARE(setup.exec(), 0);
        QVERIFY(stillOpen);
    }

    void setsTheClockThroughDate()
    {
        installDateStub(0);
        QFile::remove(record);
        // 29 February 2024, 10:20: a leap day is accepted. The same digits with 2023 are refused
        // in the table below.
        QVERIFY(setClock(QStringLiteral("022910202024")));
        QCOMPARE(testsupport::readFile(record), QByteArray("022910202024\n"));
    }

    void refusesAnythingButTwelveDigits_data()
    {
        QTest::addColumn<QString>("digits");
        QTest::newRow("empty") << QString();
        QTest::newRow("eleven") << QStringLiteral("02291020202");
        QTest::newRow("thirteen") << QStringLiteral("0229102020245");
        // From here on the rows are twelve characters long, so a length check alone would let them
        // through.
        QTest::newRow("letter") << QStringLiteral("02291020202a");
        QTest::newRow("blank") << QStringLiteral("0229 1020202");
        QTest::newRow("option") << QStringLiteral("-s 10:20 now");
        QTest::newRow("command") << QStringLiteral(";reboot;1234");
        // These spell the accepted 022910202024 in Arabic-Indic digits. Unicode counts them as
        // digits, so the check has to ask for 0 to 9 and not for any digit.
        QTest::newRow("arabic digits") << QStringLiteral("\u0660\u0662\u0662\u0669\u0661\u0660\u0662\u0660\u0662\u0660\u0662\u0664");
        QTest::newRow("no such day") << QStringLiteral("022910202023");
        QTest::newRow("hour 24") << QStringLiteral("010124002024");
    }

    void refusesAnythingButTwelveDigits()
    {
        QFETCH(QString, digits);
        // The stub would succeed, so a false result can only come from the check on the digits.
        // The absent record then shows that `date` was not started at all.
        installDateStub(0);
        QFile::remove(record);
        QVERIFY(!setClock(digits));
        QVERIFY(!QFile::exists(record));
    }

    void reportsAFailingDate()
    {
        installDateStub(1);
        QFile::remove(record);
        QVERIFY(!setClock(QStringLiteral("010112002025")));
        // The record proves that the stub ran, so the false above comes from its exit code and not
        // from refused digits.
        QCOMPARE(testsupport::readFile(record), QByteArray("010112002025\n"));
    }
};

QTEST_MAIN(TestDateTimeSetup)
#include "tst_datetimesetup.moc"
