// The check that the GUI thread never waits: the blocking calls of the
// sleeper and the link stop the program on the GUI thread, and only there.

#include "core/guithread.h"
#include "core/boardcommand.h"
#include "core/sleeper.h"
#include "core/tclock.h"
#include "link/kvomlinklock.h"
#include "link/leggikvom1.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>

#include <functional>
#include <memory>

using BlockingCall = std::function<void()>;
Q_DECLARE_METATYPE(BlockingCall)

class TestGuiThread : public QObject
{
    Q_OBJECT

    // The names the check gave, in the order it gave them.
    QStringList caught;
    guithread::WaitHandler previous;

    static bool isChild() { return qEnvironmentVariableIsSet("TESTERUI_GUI_WAIT_CHILD"); }

    // This program again, running only `function`, with the check set to `check`.
    static QProcess* runChild(const char* function, const char* check)
    {
        auto* child = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TESTERUI_GUI_WAIT_CHILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("TESTERUI_GUI_WAIT_CHECK"), QString::fromLatin1(check));
        // The stop is expected: no debugger attached for a stack trace of
        // it, which takes minutes in a sanitizer build on a busy machine.
        env.insert(QStringLiteral("QTEST_DISABLE_STACK_DUMP"), QStringLiteral("1"));
        child->setProcessEnvironment(env);
        child->start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(function)});
        return child;
    }

private slots:
    void init()
    {
        caught.clear();
        previous = guithread::setWaitHandler([this](const char* what) { caught << QString::fromLatin1(what); });
    }
    void cleanup() { guithread::setWaitHandler(previous); }

    void onInTheSuite()
    {
        if (isChild())
            QSKIP("child run");
        QVERIFY(guithread::checkOn());
        QVERIFY(guithread::onGuiThread());
    }

    void blockingCalls_data()
    {
        QTest::addColumn<BlockingCall>("call");
        QTest::addColumn<QString>("what");
        QTest::newRow("sleep") << BlockingCall([] { sleeper::sleep(1); }) << QStringLiteral("sleeper::sleep");
        QTest::newRow("sleep of nothing") << BlockingCall([] { sleeper::sleep(0); })
                                          << QStringLiteral("sleeper::sleep");
        QTest::newRow("link lock") << BlockingCall([] {
            TKvomLinkLock lock;
            lock.lock();
            lock.unlock();
        }) << QStringLiteral("the link lock");
        QTest::newRow("link lock with a bound") << BlockingCall([] {
            TKvomLinkLock lock;
            if (lock.tryLock(5))
                lock.unlock();
        }) << QStringLiteral("the link lock");
        QTest::newRow("board program") << BlockingCall([] { TBoardCommand::run(QStringLiteral("true"), {}); })
                                       << QStringLiteral("TBoardCommand::run");
        QTest::newRow("board program with output") << BlockingCall([] {
            QByteArray out;
            TBoardCommand::runCapture(QStringLiteral("true"), {}, &out);
        }) << QStringLiteral("TBoardCommand::runCapture");
        QTest::newRow("board program not found")
            << BlockingCall([] { TBoardCommand::run(QStringLiteral("no-such-board-command"), {}); })
            << QStringLiteral("TBoardCommand::run");
        QTest::newRow("clock sleep") << BlockingCall([] {
            const std::atomic<bool> stop{false};
            TClock::system()->sleep(1, stop);
        }) << QStringLiteral("TClock::sleep");
        QTest::newRow("module thread's stop") << BlockingCall([] {
            kvomThread module(QStringLiteral("#NO_PORT#"));
            module.stopWorker(10);
        }) << QStringLiteral("kvomThread::stopWorker");
    }

    // Each is caught on the GUI thread, none on a thread of its own, and
    // none while the program's end allows the GUI thread to wait.
    void blockingCalls()
    {
        QFETCH(BlockingCall, call);
        QFETCH(QString, what);
        if (!guithread::checkOn())
            QSKIP("the check is off in this environment");

        call();
        QVERIFY2(!caught.isEmpty(), "not caught on the GUI thread");
        QCOMPARE(caught.first(), what);

        caught.clear();
        std::unique_ptr<QThread> worker(QThread::create(call));
        worker->start();
        QTRY_VERIFY(worker->isFinished());
        QVERIFY2(caught.isEmpty(), qPrintable(caught.join(QLatin1Char(','))));

        {
            guithread::TWaitAllowed ending;
            call();
        }
        QVERIFY(caught.isEmpty());
        // A try without a wait is no wait.
        TKvomLinkLock lock;
        QVERIFY(lock.tryLock(0));
        lock.unlock();
        QVERIFY(caught.isEmpty());
    }

    // Without a handler the program stops, naming the call; with the check
    // switched off it goes on.
    void stopsTheProgram()
    {
        if (isChild())
            QSKIP("child run");
        std::unique_ptr<QProcess> on(runChild("childSleepsOnTheGuiThread", "1"));
        std::unique_ptr<QProcess> off(runChild("childSleepsOnTheGuiThread", "0"));
        QVERIFY(on->waitForFinished(120000));
        QVERIFY(off->waitForFinished(120000));
        const QByteArray said = on->readAllStandardError() + on->readAllStandardOutput();
        QVERIFY2(on->exitStatus() == QProcess::CrashExit || on->exitCode() != 0, said.constData());
        QVERIFY2(said.contains("the GUI thread waits in sleeper::sleep"), said.constData());
        const QByteArray offSaid = off->readAllStandardError() + off->readAllStandardOutput();
        QVERIFY2(off->exitStatus() == QProcess::NormalExit && off->exitCode() == 0, offSaid.constData());
        QVERIFY2(offSaid.contains("CHILD SLEPT"), offSaid.constData());
    }

    // In the log mode (release builds, `make run`, the tour) the program goes
    // on and the wait is logged with its length, on the error output and in
    // the file TESTERUI_GUI_WAIT_LOG names.
    void logsInsteadOfStopping()
    {
        if (isChild())
            QSKIP("child run");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString log = dir.filePath(QStringLiteral("waits.log"));
        qputenv("TESTERUI_GUI_WAIT_LOG", log.toLocal8Bit());
        std::unique_ptr<QProcess> logged(runChild("childSleepsOnTheGuiThread", "2"));
        qunsetenv("TESTERUI_GUI_WAIT_LOG");
        QVERIFY(logged->waitForFinished(120000));
        const QByteArray said = logged->readAllStandardError() + logged->readAllStandardOutput();
        QVERIFY2(logged->exitStatus() == QProcess::NormalExit && logged->exitCode() == 0, said.constData());
        QVERIFY2(said.contains("CHILD SLEPT"), said.constData());
        const QRegularExpression line(QStringLiteral("^GUI thread wait: sleeper::sleep held the GUI thread \\d+ ms$"),
                                      QRegularExpression::MultilineOption);
        QVERIFY2(line.match(QString::fromLocal8Bit(said)).hasMatch(), said.constData());
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(line.match(QString::fromLocal8Bit(file.readAll())).hasMatch());
    }

    void childSleepsOnTheGuiThread()
    {
        if (!isChild())
            QSKIP("run by stopsTheProgram");
        guithread::setWaitHandler({});
        sleeper::sleep(1);
        qInfo("CHILD SLEPT");
    }
};

QTEST_MAIN(TestGuiThread)
#include "tst_guithread.moc"
