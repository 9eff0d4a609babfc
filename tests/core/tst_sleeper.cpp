/*
 * Checks the sleeper thread, the elapsed-time counter, the tick timer and the processor probe by
 * running them against a real clock. Lower bounds on pauses sit one millisecond under the time
 * asked for, and upper bounds are loose. The probe tests change PATH so that a shell script
 * answers in place of uname; the path saved before the first test is put back after each one, so
 * no test sees another's script.
 */
#include "core/sleeper.h"
#include "tests/support/testsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestSleeper : public QObject
{
    Q_OBJECT
private:
    QByteArray savedPath;

    // Puts a stand-in "uname" running the given shell body first on PATH.
    bool stubUname(const QTemporaryDir& dir, const QByteArray& body)
    {
        const QString path = dir.filePath(QStringLiteral("uname"));
        if (!testsupport::writeFile(path, "#!/bin/sh\n" + body + "\n"))
            return false;
        // A PATH search passes over a file without the execute bit, so without this line the
        // system's own uname would answer.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The saved path stays behind the directory because the scripts themselves call sleep,
        // which must still be found.
        qputenv("PATH", QFile::encodeName(dir.path()) + ":" + savedPath);
        return true;
    }

private slots:
    void initTestCase() { savedPath = qgetenv("PATH"); }
    void cleanup() { qputenv("PATH", savedPath); }

    void sleeperPauses()
    {
        sleeper negative(-5);
        QCOMPARE(negative.pause(), 0);
        QElapsedTimer t;
        t.start();
        negative.start();
        QVERIFY(negative.wait(2000));
        sleeper::sleep(-5);
        sleeper::sleep(0);
        // The clock covers the thread and both direct calls, so a negative pause taken as a huge
        // one would show here or in the wait above.
        QVERIFY(t.elapsed() < 1000);

        sleeper thirty(30);
        t.restart();
        thirty.start();
        QVERIFY(thirty.wait(2000));
        QVERIFY(t.elapsed() >= 29);

        t.restart();
        sleeper::sleep(25);
        QVERIFY(t.elapsed() >= 24);
    }

    void unarmedCounterCountsFromReset()
    {
        TTimeCounter c(false);
        QCOMPARE(c.getPreviousPassedTime(), 0);
        sleeper::sleep(30);
        const int first = c.getPassedTime();
        QVERIFY(first >= 29);
        QCOMPARE(c.getPreviousPassedTime(), first);
        c.resetTimer(false);
        QCOMPARE(c.getPreviousPassedTime(), 0);
        QVERIFY(c.getPassedTime() < first);
    }

    void armedCounterStartsAtFirstReading()
    {
        TTimeCounter c(true);
        QCOMPARE(c.getPreviousPassedTime(), -1);
        sleeper::sleep(30);
        QCOMPARE(c.getPassedTime(), 0);  // the wait before the first reading does not count
        sleeper::sleep(20);
        QVERIFY(c.getPassedTime() >= 19);
        c.resetTimer(false);  // armed again
        QCOMPARE(c.getPreviousPassedTime(), -1);
        QCOMPARE(c.getPassedTime(), 0);
        c.resetTimer(true);   // forced: counts at once
        QCOMPARE(c.getPreviousPassedTime(), 0);
    }

    void tickTimerIsTimeOfDay()
    {
        const int tick = TTimeCounter::getTickTimer();
        QVERIFY(tick >= 0 && tick < 24 * 60 * 60 * 1000);
    }

    void archProbe_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("code");
        QTest::newRow("armv4l") << QByteArray("printf 'armv4l\\n'") << 6;
        QTest::newRow("arm") << QByteArray("printf 'arm\\r\\n'") << 6;
        QTest::newRow("i686") << QByteArray("printf 'i686\\n'") << 4;
        QTest::newRow("x86_64") << QByteArray("printf 'x86_64\\n'") << 1;
        QTest::newRow("answer in two pieces") << QByteArray("printf 'arm'; sleep 0.1; printf 'v4l\\n'") << 6;
        QTest::newRow("silent") << QByteArray("exit 0") << 0;
        // This answer would come after 2 seconds, past the 1500 ms limit, so the probe has to give
        // up with 0 instead of waiting for the command to end.
        QTest::newRow("too late") << QByteArray("sleep 2; printf 'i386\\n'") << 0;
    }
    void archProbe()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, code);
        QTemporaryDir dir;
        QVERIFY(stubUname(dir, body));
        TArch arch;
        QElapsedTimer t;
        t.start();
        QCOMPARE(arch.get(), code);
        QVERIFY(t.elapsed() >= 500);  // the whole waiting time, even after an early answer
        QVERIFY(t.elapsed() < 1500);
    }

    void archProbeWithoutCommand()
    {
        QTemporaryDir empty;
        // Nothing follows the empty directory here, unlike in stubUname, so no uname can be found
        // at all.
        qputenv("PATH", QFile::encodeName(empty.path()));
        TArch arch;
        QCOMPARE(arch.get(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSleeper)
#include "tst_sleeper.moc"
