/*
 * Drives TBoardCommand with small shell scripts and checks the status, the captured output and the
 * fate of the process. initTestCase writes most scripts into a temporary directory and puts it
 * first on PATH, so the tests that call them by bare name depend on it. The recording stub appends
 * its arguments to a log that init removes before each test, and recordedCalls reads it back. The
 * hanging script leaves its pid in a file, from which the tests see whether the process is really
 * gone. Blocking calls are tested first, then detached ones, then those that answer through the
 * event loop.
 */
#include "core/boardcommand.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QSet>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <csignal>
#include <sys/types.h>

class TestBoardCommand : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_bin;  // first on PATH
    QString m_log;  // every call of the recording stub

    // Answers false if either the write or the permission change fails. Without the owner's
    // execute bit the script could not be started, which is the case notexec covers.
    bool writeScript(const QString& path, const QByteArray& body)
    {
        if (!testsupport::writeFile(path, "#!/bin/sh\n" + body))
            return false;
        return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Calls of the recording stub, each its exact argument list.
    QList<QStringList> recordedCalls()
    {
        QList<QStringList> calls;
        // A record is the argument count and then the arguments, each ended by a NUL. One call
        // with -a is logged as 1, NUL, -a, NUL and splits into "1", "-a" and an empty last field.
        const QList<QByteArray> fields = testsupport::readFile(m_log).split('\0');
        // Stopping one short of the end skips that empty last field; an empty log splits into a
        // single empty field and so gives no calls.
        for (int i = 0; i + 1 < fields.size();) {
            const int count = fields.at(i++).toInt();
            QStringList args;
            // The second bound keeps a half-written record from reading past the end, which can
            // happen while a detached stub is still logging.
            for (int k = 0; k < count && i < fields.size(); ++k)
                args << QString::fromUtf8(fields.at(i++));
            calls << args;
        }
        return calls;
    }

    // The program that wrote its pid to pidFile is gone (killed and reaped).
    static bool killed(const QString& pidFile)
    {
        // An empty or unreadable pid file converts to 0, and the pid > 0 test below rejects it,
        // since kill with pid 0 would address the test's own process group.
        const pid_t pid = testsupport::readFile(pidFile).trimmed().toInt();
        errno = 0;
        // Signal 0 delivers nothing and just asks whether the process exists. A killed child that
        // was not waited for still exists as a zombie, so ESRCH also proves it was reaped.
        return pid > 0 && ::kill(pid, 0) == -1 && errno == ESRCH;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_bin = m_dir.filePath("bin");
        m_log = m_dir.filePath("calls.log");
        QVERIFY(QDir().mkpath(m_bin));
        // Named after a real board command: the stub must win over the system's.
        QVERIFY(writeScript(m_bin + "/mount",
                            "log='" + m_log.toUtf8() + "'\n"
                            "printf '%s\\0' \"$#\" >> \"$log\"\n"
                            "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$log\"; done\n"
                            "exit 0\n"));
        QVERIFY(writeScript(m_bin + "/exitwith", "exit \"$1\"\n"));
        // The pid is written before the output. exec then turns the shell into sleep under the
        // same pid, so killing that pid leaves no child behind holding the output pipe open.
        QVERIFY(writeScript(m_bin + "/hang",
                            "echo $$ > \"$1\"\necho early\nexec sleep 30\n"));
        QVERIFY(writeScript(m_bin + "/talk",
                            "printf 'total used free\\n'\nprintf 'Mem: %s\\n' \"$1\"\necho noise >&2\n"));
        QVERIFY(writeScript(m_bin + "/suicide", "kill -9 $$\n"));
        // Written without writeScript, so it has a valid body but no execute bit.
        testsupport::writeFile(m_bin + "/notexec", "#!/bin/sh\nexit 0\n");
        // The old PATH stays behind the new entry because the scripts themselves need sleep and
        // head from the system.
        qputenv("PATH", (m_bin + ":").toLocal8Bit() + qgetenv("PATH"));
    }

    // Runs before each data row too, so a log found by a test comes from its own calls.
    void init() { QFile::remove(m_log); }

    void argumentsArriveUninterpreted()
    {
        // Several arguments below would create this file if a shell ever interpreted them.
        const QString marker = m_dir.filePath("pwned");
        const QStringList args{
            "/dev/sda1", "/mnt/card with space", "it's \"quoted\"", "a; touch " + marker,
            "$(touch " + marker + ")", "`touch " + marker + "`", "$HOME", "*", "", "-o", "x|y&z>out",
            "line\nbreak", "àèìòù"};
        QCOMPARE(TBoardCommand::run("mount", args), 0);
        // Logged as a lone count of 0, which reads back as one call with an empty list.
        QCOMPARE(TBoardCommand::run("mount", {}), 0);
        const QList<QStringList> calls = recordedCalls();
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls.at(0), args);
        QCOMPARE(calls.at(1), QStringList());
        QVERIFY(!QFile::exists(marker));
    }

    void exitCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("0") << "0";
        QTest::newRow("1") << "1";
        QTest::newRow("42") << "42";
        // 255 is the highest exit code a process can hand to its parent through the usual eight
        // bits.
        QTest::newRow("255") << "255";
    }
    void exitCodes()
    {
        QFETCH(QString, code);
        QCOMPARE(TBoardCommand::run("exitwith", {code}), code.toInt());
    }

    void killedBySignalIsNotAnExitCode()
    {
        // A shell would report this death as 128 + 9 = 137, which looks like an ordinary exit
        // code; here it must be a status of its own.
        QCOMPARE(TBoardCommand::run("suicide", {}), TBoardCommand::crashed);
    }

    void timeOutKills()
    {
        const QString pidFile = m_dir.filePath("hang.pid");
        QByteArray out;
        QElapsedTimer t;
        t.start();
        QCOMPARE(TBoardCommand::runCapture("hang", {pidFile}, &out, 300), TBoardCommand::timedOut);
        // The script sleeps for 30 s, so returning within 20 s shows that the call did not wait
        // for its natural end.
        QVERIFY(t.elapsed() < 20000);
        QCOMPARE(out, QByteArray("early\n"));
        QVERIFY(killed(pidFile));
    }

    // A worker told to stop does not wait for a program that hangs: the
    // program is killed and the call answers abandoned, with what it said;
    // a stop that never comes leaves the program to its end.
    void callersStopKills()
    {
        const QString pidFile = m_dir.filePath("hang.pid");
        // timeOutKills uses the same path; a file left from there would satisfy the stop condition
        // before this program has written its own pid.
        QFile::remove(pidFile);
        QByteArray out;
        int asked = 0;
        // Refuses the first three times and then until the pid file exists, so the call has to
        // keep asking while the program runs.
        const auto stop = [&] { return ++asked > 3 && QFile::exists(pidFile); };
        QCOMPARE(TBoardCommand::runCapture("hang", {pidFile}, &out, -1, QString(), stop),
                 TBoardCommand::abandoned);
        QCOMPARE(out, QByteArray("early\n"));
        QVERIFY(killed(pidFile));

        QCOMPARE(TBoardCommand::run("exitwith", {"7"}, -1, QString(), [] { return false; }), 7);
    }

    void cannotStart_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("not on PATH") << "no-such-board-command";
        QTest::newRow("not executable") << "notexec";
        QTest::newRow("empty") << "";
        // The mount stub is on PATH, so splitting this string at its spaces would run it and leave
        // a log, which the last check of cannotStart would notice.
        QTest::newRow("command line as program") << "mount /dev/sda1 /mnt";
        QTest::newRow("shell syntax as program") << "exitwith 3; mount";
        QTest::newRow("missing path") << "./missing.sh";
        QTest::newRow("directory") << m_bin;
    }
    void cannotStart()
    {
        QFETCH(QString, program);
        QCOMPARE(TBoardCommand::run(program, {"x"}), TBoardCommand::notStarted);
        // Filled beforehand to show that a failed start clears the buffer instead of leaving old
        // output in it.
        QByteArray out("stale");
        QCOMPARE(TBoardCommand::runCapture(program, {}, &out), TBoardCommand::notStarted);
        QCOMPARE(out, QByteArray());
        QVERIFY(!TBoardCommand::startDetached(program, {}));
        QVERIFY(!QFile::exists(m_log));
    }

    void capturesStandardOutputOnly()
    {
        QByteArray out;
        QCOMPARE(TBoardCommand::runCapture("talk", {"128 kB"}, &out), 0);
        QCOMPARE(out, QByteArray("total used free\nMem: 128 kB\n"));
        // A null buffer is accepted and the exit code still comes back.
        QCOMPARE(TBoardCommand::runCapture("talk", {}, nullptr), 0);
    }

    void scriptByPathInWorkingDirectory()
    {
        const QString work = m_dir.filePath("install dir");
        QVERIFY(QDir().mkpath(work));
        QVERIFY(writeScript(work + "/post_installation.sh",
                            "pwd > where.txt\nprintf '%s|' \"$@\" >> where.txt\nexit 7\n"));
        // Not found from the test's own directory: the script lives only in work.
        QCOMPARE(TBoardCommand::run("./post_installation.sh", {}), TBoardCommand::notStarted);
        // The script writes to a relative path, so where.txt turns up in work only if that was its
        // current directory. printf repeats its format for each argument, giving "a b|$x|".
        QCOMPARE(TBoardCommand::run("./post_installation.sh", {"a b", "$x"}, 5000, work), 7);
        // pwd may print the path with symbolic links resolved, so the expected path is made
        // canonical as well.
        QCOMPARE(testsupport::readFile(work + "/where.txt"),
                 QDir(work).canonicalPath().toUtf8() + "\na b|$x|");
        // A bare name is looked up on PATH only, never in the working directory.
        QCOMPARE(TBoardCommand::run("post_installation.sh", {}, 5000, work), TBoardCommand::notStarted);
    }

    void detachedDoesNotWait()
    {
        const QString work = m_dir.filePath("detached");
        QVERIFY(QDir().mkpath(work));
        QVERIFY(writeScript(work + "/poweroff_gpio", "sleep 0.2\necho \"$1\" > done.txt\n"));
        QVERIFY(TBoardCommand::startDetached("./poweroff_gpio", {"now; reboot"}, work));
        const QString done = work + "/done.txt";
        // The shell creates done.txt empty before echo fills it, so existence alone would let the
        // comparison below run too early.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(done) && !testsupport::readFile(done).isEmpty(), 10000);
        QCOMPARE(testsupport::readFile(done), QByteArray("now; reboot\n"));

        QVERIFY(TBoardCommand::startDetached("mount", {"-a"}));
        QTRY_COMPARE_WITH_TIMEOUT(recordedCalls(), QList<QStringList>{QStringList{"-a"}}, 10000);
    }

    // The end comes as a call on the event loop, never from inside start();
    // a context that goes first hears nothing, and its program is stopped.
    void startReportsTheEndLater()
    {
        QObject context;
        QList<int> ends;
        const auto record = [&ends](int status) { ends << status; };
        TBoardCommand::start("exitwith", {"5"}, QString(), &context, record);
        TBoardCommand::start("no-such-board-command", {}, QString(), &context, record);
        TBoardCommand::start("suicide", {}, QString(), &context, record);
        // No event loop has turned yet, so even the program that cannot start must not have
        // reported.
        QVERIFY(ends.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(ends.size(), 3, 20000);
        // Three independent programs may end in any order. Sorting makes the comparison stable,
        // with the expected list in ascending order of the status values.
        std::sort(ends.begin(), ends.end());
        QCOMPARE(ends, (QList<int>{TBoardCommand::crashed, TBoardCommand::notStarted, 5}));

        const QString pidFile = m_dir.filePath("started.pid");
        auto gone = std::make_unique<QObject>();
        ends.clear();
        TBoardCommand::start("hang", {pidFile}, QString(), gone.get(), record);
        // Waits for the pid itself, as the file exists for a moment before it has content.
        QTRY_VERIFY_WITH_TIMEOUT(!testsupport::readFile(pidFile).trimmed().isEmpty(), 20000);
        const pid_t pid = testsupport::readFile(pidFile).trimmed().toInt();
        QVERIFY(pid > 0);
        // No events are processed between this and the kill check, so destroying the context must
        // itself kill and reap the program.
        gone.reset();
        QCOMPARE(::kill(pid, 0), -1);
        QCOMPARE(errno, ESRCH);
        // Gives an answer that was already queued the chance to arrive, so that the empty list
        // means something.
        QCoreApplication::processEvents();
        QVERIFY(ends.isEmpty());
    }

    // A started program answers its exit code at its end, while the event
    // loop turns; a program with much output never blocks on it.
    void startAnswersAtTheEnd()
    {
        // 300000 bytes on each stream is more than a pipe usually holds, so a program whose output
        // nobody reads would block before reaching its loop. The loop then holds it until the flag
        // file appears.
        QVERIFY(writeScript(m_bin + "/slowchatty",
                            "head -c 300000 /dev/zero\nhead -c 300000 /dev/zero >&2\n"
                            "while [ ! -f \"$1\" ]; do sleep 0.05; done\nexit \"$2\"\n"));
        const QString flag = m_dir.filePath("timer-fired");
        QObject context;
        QList<int> answers;
        const auto note = [&answers](int status) { answers << status; };
        TBoardCommand::start("slowchatty", {flag, "3"}, QString(), &context, note);
        // Only an event delivered meanwhile lets the program end.
        QTimer::singleShot(50, this, [flag] { testsupport::writeFile(flag, "x"); });
        QTRY_COMPARE_WITH_TIMEOUT(answers, QList<int>({3}), 30000);
        // The flag file is still there from the first run, so this one ends without waiting for a
        // timer.
        TBoardCommand::start("slowchatty", {flag, "0"}, QString(), &context, note);
        TBoardCommand::start("suicide", {}, QString(), &context, note);
        TBoardCommand::start("no-such-board-command", {}, QString(), &context, note);
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 4, 30000);
        // Skips the 3 already checked and compares as a set, since the order of the other three is
        // open.
        QCOMPARE(QSet<int>(answers.begin() + 1, answers.end()),
                 QSet<int>({0, TBoardCommand::crashed, TBoardCommand::notStarted}));
    }
    // The started program's output comes with its end; one past its bound
    // is killed and answers timedOut with what it said until then; kill()
    // on the answered process stops the program early.
    void startCaptureAnswersOutputAndBound()
    {
        QObject context;
        QList<QPair<int, QByteArray>> ends;
        const auto record = [&ends](int status, const QByteArray& out) { ends.append({status, out}); };
        TBoardCommand::startCapture("talk", {"64 kB"}, QString(), &context, 20000, record);
        QVERIFY(ends.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(ends.size(), 1, 20000);
        QCOMPARE(ends.first(), qMakePair(0, QByteArray("total used free\nMem: 64 kB\n")));

        ends.clear();
        const QString pidFile = m_dir.filePath("bound.pid");
        TBoardCommand::startCapture("hang", {pidFile}, QString(), &context, 300, record);
        QTRY_COMPARE_WITH_TIMEOUT(ends.size(), 1, 20000);
        // The cast gives the pair the same type as the recorded ones.
        QCOMPARE(ends.first(), qMakePair(int(TBoardCommand::timedOut), QByteArray("early\n")));
        const pid_t pid = testsupport::readFile(pidFile).trimmed().toInt();
        QVERIFY(pid > 0);
        errno = 0;
        QCOMPARE(::kill(pid, 0), -1);

        ends.clear();
        const QString stopped = m_dir.filePath("stopped.pid");
        // With -1 as the bound, the kill below is what ends the program. The QPointer turns null
        // once the process object is deleted.
        QPointer<QProcess> process = TBoardCommand::startCapture("hang", {stopped}, QString(), &context, -1, record);
        QVERIFY(process);
        QTRY_VERIFY_WITH_TIMEOUT(!testsupport::readFile(stopped).trimmed().isEmpty(), 20000);
        process->kill();
        QTRY_COMPARE_WITH_TIMEOUT(ends.size(), 1, 20000);
        // Only the status is compared: the kill may land between the writing of the pid and the
        // echo, so the output can differ from run to run.
        QCOMPARE(ends.first().first, int(TBoardCommand::crashed));
        // The process object must go away by itself after its answer, possibly some turns of the
        // event loop later.
        QTRY_VERIFY(!process);
    }
};

// Runs the tests under a QCoreApplication, which provides the event loop the started programs
// report through without needing a display.
QTEST_GUILESS_MAIN(TestBoardCommand)
#include "tst_boardcommand.moc"
