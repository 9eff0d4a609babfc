// The worker loop of kvomThread while it talks to a control unit through
// the emulator: a lost vehicle link, a control unit that drops its link,
// enable lists sent during the polling, and the close request.

#include "link/kvomcodes.h"
#include "link/kvomtestrig.h"
#include "link/kvomtiming.h"
#include "link/leggikvom1.h"
#include "link/seriale1.h"
#include "link/tkvomcommandlist.h"
#include "core/util.h"
#include "core/globals.h"
#include "sim/modulesim.h"
#include "tests/link/kvominstallation.h"
#include "tests/support/modulerig.h"

#include <QMutex>
#include <QtTest>

#include <atomic>
#include <thread>

using namespace linktest;

namespace {

// Debug lines of the worker that count failed steps.
QMutex g_linesMutex;
QStringList g_failLines;
// Set once the handler is in place, while the worker may already log.
std::atomic<QtMessageHandler> g_previous{nullptr};

void collectFailLines(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.startsWith(QLatin1String("main: leggikvom: run(): Timeout"))) {
        QMutexLocker lock(&g_linesMutex);
        g_failLines.append(text);
    }
    if (const QtMessageHandler previous = g_previous.load())
        previous(type, context, text);
}

} // namespace

class TestKvomRunLoop : public QObject, protected ModuleBench
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fiveFailedStepsDeclareTheLinkLost();
    void droppedControlUnitLinkIsClosed();
    void enableListIsSentWhilePolling();
    void closeRequestGivesUpAfterFiveSeconds();
    void aCloseAskedWhileAnotherEndsIsServedToo();
    void formulaArchiveIsUnpackedAtStart_data();
    void formulaArchiveIsUnpackedAtStart();

private:
    // A system loaded in debug mode and its control unit polled.
    bool startPolling(const QByteArray& extraScenario = QByteArray());
    kvomThread& thread() { return *link->thread; }
};

void TestKvomRunLoop::initTestCase()
{
    TKvomTiming::setScale(0.05);
}

void TestKvomRunLoop::init()
{
    QString error;
    QVERIFY2(openModule(error), qPrintable(error));
    QVERIFY(fixture::write(*data));
}

void TestKvomRunLoop::cleanup()
{
    closeModule();
}

bool TestKvomRunLoop::startPolling(const QByteArray& extraScenario)
{
    kvomThread& t = thread();
    if (!loadFixtureSystem(*link, t, fixture::scenario() + extraScenario, true))
        return false;
    if (!enableAllLists(t))
        return false;
    t.startStopThread(TKvomTypes::RUN_COMMUNICATE);
    TparametriA pars[TKvomCapacity::PARAMETERS];
    return QTest::qWaitFor(
        [&] {
            int n = 0;
            return t.iSubState.load() == 4 && t.elencoParametri(pars, n) == 1 && pars[0].value == 812.5f;
        },
        5000);
}

void TestKvomRunLoop::fiveFailedStepsDeclareTheLinkLost()
{
    QVERIFY(startPolling());
    kvomThread& t = thread();
    TKvomCommandList* queue = &t.commandList();
    {
        QMutexLocker lock(&g_linesMutex);
        g_failLines.clear();
    }
    g_previous = qInstallMessageHandler(collectFailLines);

    link->sim.setVehicleLinkLost(true);
    // States queued behind the failing steps are discarded with the link.
    for (int i = 0; i < 20; ++i)
        queue->addCommand(TKvomTypes::RUN_COMMUNICATE);
    QTRY_COMPARE_WITH_TIMEOUT(t.iErrorCode.load(), -11, 5000);
    QCOMPARE(queue->size(), 0);
    QCOMPARE(int(t.getThreadRunningState()), 0);
    QCOMPARE(t.iSubState.load(), 100);
    QVERIFY(!t.blSystemLoaded.load());
    QCOMPARE(t.chFailCount.load(), 0);

    // Idle now: no further request, no further failure.
    const int frames = link->sim.receivedFrames().size();
    QTest::qWait(300);
    qInstallMessageHandler(g_previous.load());
    QCOMPARE(link->sim.receivedFrames().size(), frames);
    QStringList lines;
    {
        QMutexLocker lock(&g_linesMutex);
        lines = g_failLines;
    }
    QCOMPARE(lines, (QStringList{QStringLiteral("main: leggikvom: run(): Timeout 1"),
                                 QStringLiteral("main: leggikvom: run(): Timeout 2"),
                                 QStringLiteral("main: leggikvom: run(): Timeout 3"),
                                 QStringLiteral("main: leggikvom: run(): Timeout 4"),
                                 QStringLiteral("main: leggikvom: run(): Timeout 5")}));

    // The lists answer the error until the caller starts again.
    TparametriA pars[TKvomCapacity::PARAMETERS];
    int n = 42;
    QCOMPARE(t.elencoParametri(pars, n), -11);
    QCOMPARE(n, 42);
    // The port was closed and reopened after each of the first four.
    QVERIFY(t.getSeriale()->isOpen());
}

void TestKvomRunLoop::droppedControlUnitLinkIsClosed()
{
    // The all-in-one answers ask for the status, and after twelve status
    // answers the control unit drops its link.
    QVERIFY(startPolling("[module]\npm_status=true\n[link]\ndrop_after=12\n"));
    kvomThread& t = thread();
    QTRY_COMPARE_WITH_TIMEOUT(t.statoComunicationCentralina(), 43, 5000);
    QTRY_COMPARE(int(t.getThreadRunningState()), 0);
    QTRY_COMPARE(link->sim.answeredRequests().last(), QStringLiteral("START1"));
    QVERIFY(t.blSystemLoaded.load());  // the module keeps its system
    QCOMPARE(t.iErrorCode.load(), 0);

    // The form links again.
    link->sim.clearAnswered();
    t.startStopThread(TKvomTypes::RUN_COMMUNICATE);
    QCOMPARE(t.statoComunicationCentralina(), TKvomStatus::STARTED);
    QTRY_VERIFY_WITH_TIMEOUT(link->sim.answeredRequests().contains(QStringLiteral("START0")), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(t.iSubState.load(), 4, 5000);
}

void TestKvomRunLoop::enableListIsSentWhilePolling()
{
    QVERIFY(startPolling());
    kvomThread& t = thread();
    TparametriA pars[TKvomCapacity::PARAMETERS];
    int n = 0;
    QCOMPARE(t.elencoParametri(pars, n), 1);
    pars[0].enabled = 0;
    QCOMPARE(t.ParVis(pars, false, true), 1);
    QTRY_VERIFY(t.parametriCambiati());
    const QList<QByteArray> disabled = link->framesOf(0x22, 0x50, 0x42);  // PB
    QCOMPARE(disabled.size(), 1);
    QCOMPARE(disabled.first().mid(9, 4), QByteArray::fromHex("00000000"));
    QVERIFY(link->framesOf(0x22, 0x50, 0x41).size() >= 1);  // the initial PA are older
    // From now on the all-in-one request leaves parameter 0 out.
    link->sim.clearReceived();
    QTRY_VERIFY(!link->framesOf(0x22, 0x50, 0x4D).isEmpty());
    const QByteArray pm = link->framesOf(0x22, 0x50, 0x4D).last();
    QCOMPARE(pm.mid(9, pm.size() - 11), QByteArray::fromHex("010100000001"));
}

void TestKvomRunLoop::closeRequestGivesUpAfterFiveSeconds()
{
    QVERIFY(startPolling());
    kvomThread& t = thread();
    t.startStopThread(TKvomTypes::RUN_IDLE);
    QTRY_COMPARE(int(t.getThreadRunningState()), 0);
    link->setFault(&TSimFaults::silent, QStringLiteral("all"));

    QElapsedTimer timer;
    timer.start();
    QCOMPARE(t.stopComunicazioneCentralina(), -1);
    const qint64 took = timer.elapsed();
    // 5000 ms on the test's time scale of 0.05. The -1 shows that the caller
    // did not wait for the worker: its three tries take at least 750 ms and
    // end by serving the request, after which the caller would get 0.
    QVERIFY2(took >= 250, qPrintable(QString::number(took)));
    // The worker goes on trying (three close requests) and then lets go.
    QTRY_VERIFY_WITH_TIMEOUT(!t.closeRequestPending(), 30000);
    QVERIFY(!t.blSystemLoaded.load());
    QCOMPARE(link->framesOf(0x22, 0x3F, 0x80).size(), 3);
}

// A second close asked just as the worker ends the first (its queue
// cleared, its caller not yet released) ends the state queued between the
// two as well: the worker does not take it up as if nothing were asked.
void TestKvomRunLoop::aCloseAskedWhileAnotherEndsIsServedToo()
{
    QVERIFY(startPolling());
    kvomThread& t = thread();
    t.startStopThread(TKvomTypes::RUN_IDLE);
    QTRY_COMPARE(int(t.getThreadRunningState()), 0);
    link->setFault(&TSimFaults::silent, QStringLiteral("all"));

    t.requestStopComunicazione();
    t.commandList().addCommand(TKvomTypes::RUN_COMMUNICATE);   // after the first close, before the second
    QTRY_VERIFY_WITH_TIMEOUT(!link->framesOf(0x22, 0x3F, 0x80).isEmpty(), 20000);   // the close is under way

    // The queue held while the worker's tries end: the worker stops at the
    // clearing of its queue, and the second close is asked right then.
    QMutex& queueLock = KvomTestRig(t).commandListLock();
    queueLock.lock();
    QTRY_COMPARE_WITH_TIMEOUT(link->framesOf(0x22, 0x3F, 0x80).size(), 3, 20000);
    QTest::qWait(4 * qMax(TKvomTiming::scaled(TKvomTiming::START_COMM_MS), TKvomTiming::replyFloor()));
    std::thread second([&t] { t.requestStopComunicazione(); });
    QTest::qWait(300);
    link->sim.setFaults(TSimFaults());   // the second close is answered
    queueLock.unlock();
    second.join();

    QTRY_VERIFY_WITH_TIMEOUT(t.stopComunicazioneServed() && t.commandList().size() == 0, 30000);
    QCOMPARE(int(t.getThreadRunningState()), int(TKvomTypes::RUN_IDLE));
    QTest::qWait(200);
    QCOMPARE(int(t.getThreadRunningState()), int(TKvomTypes::RUN_IDLE));
}

void TestKvomRunLoop::formulaArchiveIsUnpackedAtStart_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("unpacked");  // empty: nothing unpacked

    QTest::newRow("uk") << QStringLiteral("uk") << QStringLiteral("formule_UK");
    QTest::newRow("usa") << QStringLiteral("USA") << QStringLiteral("formule_USA");
    QTest::newRow("europe") << QStringLiteral("EUROPE") << QString();
}

void TestKvomRunLoop::formulaArchiveIsUnpackedAtStart()
{
    QFETCH(QString, database);
    QFETCH(QString, unpacked);
    const QString savedDatabase = globalConfig.type_database;
    const QString savedLanguage = subDirLanguage;
    globalConfig.type_database = database;
    subDirLanguage = QStringLiteral("en");
    const QString folder = strSubDirFiles + QStringLiteral("plugins/diagnosi/text/en/");
    QVERIFY(QDir().mkpath(folder));
    const QString plain = data->path() + QStringLiteral("/formule.txt");
    QVERIFY(testsupport::writeFile(plain, "F1=a*b\n"));
    for (const char* name : {"formule_UK", "formule_USA"}) {
        QFile::remove(getTemporanyPath() + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".txt"));
        QVERIFY(compressFile(plain, folder + QLatin1String(name) + QStringLiteral(".zip")));
    }

    kvomThread& t = thread();
    t.start();
    // The archive is unpacked before the first turn of the loop.
    QTRY_VERIFY(QFile::exists(QDir(getTemporanyPath()).filePath(QStringLiteral("formule_UK.txt")))
                || QFile::exists(QDir(getTemporanyPath()).filePath(QStringLiteral("formule_USA.txt")))
                || unpacked.isEmpty());
    QVERIFY(t.stopWorker(2000));
    globalConfig.type_database = savedDatabase;
    subDirLanguage = savedLanguage;

    const QStringList found =
        QDir(getTemporanyPath()).entryList({QStringLiteral("formule_*.txt")}, QDir::Files, QDir::Name);
    if (unpacked.isEmpty()) {
        QVERIFY(found.isEmpty());
    } else {
        QCOMPARE(found, QStringList{unpacked + QStringLiteral(".txt")});
        QCOMPARE(testsupport::readFile(getTemporanyPath() + QLatin1Char('/') + found.first()), QByteArray("F1=a*b\n"));
    }
}

QTEST_GUILESS_MAIN(TestKvomRunLoop)
#include "tst_kvomrunloop.moc"
