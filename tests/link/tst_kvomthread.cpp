// kvomThread's record and caller interface, and the command queue.

#include "link/kvomcodes.h"
#include "link/kvomtestrig.h"
#include "link/kvomtiming.h"
#include "link/kvomlinklock.h"
#include "link/leggikvom1.h"
#include "link/seriale1.h"
#include "link/tkvomcommandlist.h"
#include "sim/modulesim.h"

#include "tests/link/kvomdatafixture.h"
#include "tests/link/linktestutil.h"

#include <QtTest>

using namespace TKvomTypes;
using linktest::threadUsage;
using linktest::ThreadUsage;

class TestKvomThread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void queueIsFifoAndAnswersSixWhenEmpty();
    void aLoadQueuedForTheNextThreadSurvivesTheLastOne_data();
    void aLoadQueuedForTheNextThreadSurvivesTheLastOne();
    void newThreadHasItsInitialValues();
    void infoCopyKeepsTheCallersFlags();
    void gettersAnswerTheErrorCode();
    void runStateOneAndTwoClearFirst();
    void workerTakesQueuedStatesAndEnds();
    void isRunningFollowsTheRunState();
    void activationAnswers();
    void activationEndIsReportedOnce();
    void scanChoiceRoundTrip();
    void scanListIsCopied();
    void enableListsFollowTheRules();
    void closeRequestIsServedByTheWorker();
    void aLoadAskedDuringALateCloseIsTakenUp();
    void closeRequestTimesOutWithoutWorker();
    void quietTimeHoldsTheNextExchange();
    void serialNumberForDisplay_data();
    void serialNumberForDisplay();
    void destroyingARunningThreadStopsIt();
};

void TestKvomThread::initTestCase()
{
    TKvomTiming::setScale(0.1);
}

void TestKvomThread::queueIsFifoAndAnswersSixWhenEmpty()
{
    TKvomCommandList list;
    TKvomCommandList* q = &list;
    QCOMPARE(int(q->getCommand()), 6);
    QCOMPARE(int(q->getCommand()), 6);
    q->addCommand(RUN_COMMUNICATE);
    q->addCommand(RUN_INIT_AND_LOAD);
    q->addCommand(RUN_IDLE);
    QCOMPARE(int(q->getCommand()), 1);
    QCOMPARE(int(q->getCommand()), 2);
    q->addCommand(RUN_END);
    QCOMPARE(int(q->getCommand()), 0);
    QCOMPARE(int(q->getCommand()), 5);
    QCOMPARE(int(q->getCommand()), 6);
    q->addCommand(RUN_COMMUNICATE);
    q->clearCommandList();
    q->addCommand(RUN_INIT_AND_LOAD);
    QCOMPARE(q->size(), 1);
    QCOMPARE(int(q->getCommand()), 2);
    QCOMPARE(int(q->getCommand()), 6);
    // Cleared up to a mark: what came after it stays, in its order.
    q->addCommand(RUN_COMMUNICATE);
    const quint64 mark = q->mark();
    q->addCommand(RUN_INIT_AND_LOAD);
    q->addCommand(RUN_IDLE);
    q->clearUpTo(mark);
    QCOMPARE(int(q->getCommand()), 2);
    q->clearUpTo(mark);
    QCOMPARE(int(q->getCommand()), 0);
    QCOMPARE(int(q->getCommand()), 6);
}

void TestKvomThread::aLoadQueuedForTheNextThreadSurvivesTheLastOne_data()
{
    QTest::addColumn<int>("lastAct");
    // What the ending thread still does after the next one was made.
    QTest::newRow("its own load fails") << int(TKvomOperation::LOAD);
    QTest::newRow("it serves a close") << int(TKvomOperation::STOP_COMMUNICATION);
}

// A module thread whose load failed is retired while the next one is made
// and asked for its load, which starts once the old one is gone. What the
// old one does meanwhile must leave the new one's load alone: the new
// thread takes it up and reports it (here: its port does not open), so the
// wait box of the load goes at once instead of at the silence limit.
void TestKvomThread::aLoadQueuedForTheNextThreadSurvivesTheLastOne()
{
    QFETCH(int, lastAct);
    const QString missing = QDir::tempPath() + QStringLiteral("/no-such-module-port");
    auto* last = new kvomThread(missing);
    std::atomic<int> lastDone{0};
    connect(last, &kvomThread::operationDone, last,
            [&lastDone, lastAct](int kind, int) {
                if (kind == lastAct)
                    lastDone.fetch_add(1);
            },
            Qt::DirectConnection);
    last->start();

    kvomThread next(missing);
    std::atomic<int> nextLoads{0};
    std::atomic<int> nextWord{0};
    connect(&next, &kvomThread::operationDone, &next,
            [&nextLoads, &nextWord](int kind, int result) {
                if (kind == TKvomOperation::LOAD) {
                    nextWord = result;
                    nextLoads.fetch_add(1);
                }
            },
            Qt::DirectConnection);
    next.caricaSistema(420, '-', QStringLiteral("000F00100000"), kvomThread::Settings::fromGlobals());
    next.startStopThread(RUN_INIT_AND_LOAD);

    if (lastAct == TKvomOperation::LOAD) {
        last->startStopThread(RUN_INIT_AND_LOAD);
    } else {
        KvomTestRig(*last).blSystemLoaded() = true;
        last->requestStopComunicazione();
    }
    QTRY_VERIFY_WITH_TIMEOUT(lastDone.load() >= 1, 20000);
    QVERIFY(last->stopWorker(20000));
    delete last;

    next.start();
    QTRY_VERIFY_WITH_TIMEOUT(nextLoads.load() >= 1, 20000);
    QCOMPARE(nextWord.load(), int(TKvomError::PORT_OPEN));
    QCOMPARE(next.iErrorCode.load(), int(TKvomError::PORT_OPEN));
    QVERIFY(next.stopWorker(20000));
}

void TestKvomThread::newThreadHasItsInitialValues()
{
    kvomThread t(QString(), false);
    QCOMPARE(t.strPortName, QStringLiteral("/dev/ttySA2"));
    QCOMPARE(int(t.getThreadRunningState()), 0);
    QCOMPARE(t.statoComunicationCentralina(), TKvomStatus::STARTED);
    QCOMPARE(t.iErrorCode.load(), 0);
    QCOMPARE(t.iSystem.load(), 100);
    QCOMPARE(t.chVariant.load(), '-');
    QCOMPARE(t.iRequestDelay, 10);
    QVERIFY(!t.blSystemLoaded.load());
    QVERIFY(t.blAbleModifyList.load());
    QCOMPARE(t.fRelease.load(), 0.0f);
    QCOMPARE(t.getSerialText(), QByteArray(9, '\0'));
    QVERIFY(!t.isRunning());

    TparametriA pars[TKvomCapacity::PARAMETERS];
    TstatiA states[TKvomCapacity::STATES];
    TinfoA infos[TKvomCapacity::INFOS];
    TattivaA acts[TKvomCapacity::ACTIVATIONS];
    TerroriA errors[TKvomCapacity::ERRORS];
    TecuA ecus[TKvomCapacity::ECUS];
    int n = -1;
    QCOMPARE(t.elencoParametri(pars, n), 1);
    QCOMPARE(n, 1);
    QCOMPARE(pars[0].code, 0);
    QCOMPARE(t.elencoStati(states, n), 1);
    QCOMPARE(n, 1);
    QCOMPARE(states[0].code, 0);
    QCOMPARE(t.elencoInfo(infos, n), 1);
    QCOMPARE(n, 1);
    QCOMPARE(t.elencoAttivazioni(acts, n), 1);
    QCOMPARE(n, 1);
    QCOMPARE(acts[0].code, 0);
    QCOMPARE(t.elencoErrori(errors, n), 1);
    QCOMPARE(n, 0);
    QCOMPARE(t.elencoCentraline(ecus, n), 1);
    QCOMPARE(n, 0);
}

void TestKvomThread::infoCopyKeepsTheCallersFlags()
{
    // The thread stopped polling the first info once it answered; the
    // caller's choice of what is polled stays its own.
    kvomThread t(QStringLiteral("#PSEUDO_COM#"));
    {
        QMutexLocker lock(&t.tableMutex());
        t.nInfo = 2;
        t.info[0].code = 95;
        qstrncpy(t.info[0].text, "ECU 1234", sizeof t.info[0].text);
        t.info[0].enabled = 0;
        t.info[1].code = 96;
        t.info[1].enabled = 1;
    }
    TinfoA mine[TKvomCapacity::INFOS];
    mine[0].enabled = 1;
    mine[1].enabled = 0;
    int n = 0;
    QCOMPARE(t.elencoInfo(mine, n), 1);
    QCOMPARE(n, 2);
    QCOMPARE(mine[0].code, 95);
    QCOMPARE(QByteArray(mine[0].text), QByteArray("ECU 1234"));
    QCOMPARE(int(mine[0].enabled), 1);
    QCOMPARE(int(mine[1].enabled), 0);
    // What the thread polls now, for a caller that asks for it.
    QCOMPARE(t.elencoInfoPolled(mine, n), 1);
    QCOMPARE(int(mine[0].enabled), 0);
    QCOMPARE(int(mine[1].enabled), 1);
}

void TestKvomThread::gettersAnswerTheErrorCode()
{
    kvomThread t(QStringLiteral("#PSEUDO_COM#"));
    KvomTestRig(t).iErrorCode() = -11;
    TparametriA pars[TKvomCapacity::PARAMETERS];
    pars[0].code = 4242;
    int n = 77;
    QCOMPARE(t.elencoParametri(pars, n), -11);
    QCOMPARE(n, 77);
    QCOMPARE(pars[0].code, 4242);
    TerroriA errors[TKvomCapacity::ERRORS];
    QCOMPARE(t.elencoErrori(errors, n), -11);
    TMessage m;
    QCOMPARE(t.getEcuScanMessages(m), -11);
    QList<TEcuScanTypeA> list;
    QCOMPARE(t.getEcuScanList(list), -11);
    KvomTestRig(t).iErrorCode() = -5;
    TecuA ecus[TKvomCapacity::ECUS];
    QCOMPARE(t.elencoCentraline(ecus, n), -5);
    QCOMPARE(n, 77);
}

void TestKvomThread::runStateOneAndTwoClearFirst()
{
    kvomThread t(QStringLiteral("#PSEUDO_COM#"));
    TKvomCommandList* q = &t.commandList();
    KvomTestRig(t).iStatus() = 42;
    KvomTestRig(t).iErrorCode() = -11;
    KvomTestRig(t).iSubState() = 4;
    KvomTestRig(t).blStartActivation() = true;
    KvomTestRig(t).blStopActivation() = true;
    KvomTestRig(t).iApplyParams() = 1;
    KvomTestRig(t).blStatesApplying() = true;
    KvomTestRig(t).iActivationEnd() = 53;
    KvomTestRig(t).blSystemLoaded() = true;
    {
        QMutexLocker lock(&t.tableMutex());
        t.scanList.append(TEcuScanTypeA());
    }
    t.startStopThread(RUN_COMMUNICATE);
    QCOMPARE(t.iStatus.load(), TKvomStatus::STARTED);
    QCOMPARE(t.iErrorCode.load(), 0);
    QCOMPARE(t.iSubState.load(), 0);
    QVERIFY(!t.blStartActivation.load());
    QVERIFY(!t.blStopActivation.load());
    QCOMPARE(t.iApplyParams.load(), 0);
    QVERIFY(!t.blStatesApplying.load());
    QCOMPARE(t.iActivationEnd.load(), 0);
    QVERIFY(t.blSystemLoaded.load());  // run state 1 keeps a loaded system
    QList<TEcuScanTypeA> list;
    QCOMPARE(t.getEcuScanList(list), 1);
    QVERIFY(list.isEmpty());
    QCOMPARE(q->size(), 1);

    t.startStopThread(RUN_IDLE);
    KvomTestRig(t).iErrorCode() = -4;
    t.startStopThread(RUN_INIT_AND_LOAD);
    QVERIFY(!t.blSystemLoaded.load());
    QCOMPARE(t.iErrorCode.load(), 0);
    // Earlier queued states are discarded.
    QCOMPARE(q->size(), 1);
    QCOMPARE(int(q->getCommand()), 2);
}

void TestKvomThread::workerTakesQueuedStatesAndEnds()
{
    // A module that never answers keeps the worker in its communication
    // steps (each waits for its time-out) long enough to be seen there.
    linktest::PtyPair pty;
    QVERIFY(pty.ok());
    kvomThread t(pty.slave);
    QCOMPARE(t.getSeriale()->OpenRS232(38400, 'N', 8, 1, pty.slave), 0);
    t.start();
    t.startStopThread(RUN_COMMUNICATE);
    QTRY_COMPARE_WITH_TIMEOUT(int(t.getThreadRunningState()), 1, 30000);
    QVERIFY(t.isRunning());
    t.startStopThread(RUN_IDLE);
    QTRY_COMPARE_WITH_TIMEOUT(int(t.getThreadRunningState()), 0, 30000);
    t.startStopThread(RUN_END);
    QVERIFY(t.wait(QDeadlineTimer(2000)));
}

void TestKvomThread::isRunningFollowsTheRunState()
{
    kvomThread t(QStringLiteral("#PSEUDO_COM#"));
    t.start();
    QTRY_VERIFY(t.QThread::isRunning());
    QVERIFY(!t.isRunning());
    QVERIFY(t.stopWorker(2000));
    QVERIFY(!t.QThread::isRunning());
}

void TestKvomThread::activationAnswers()
{
    kvomThread t(QStringLiteral("#PSEUDO_COM#"));
    QCOMPARE(t.pulsanteAttivazione(3), 0);  // the module asks nothing yet
    QCOMPARE(t.inviaBufferAttivazione(QStringLiteral("A")), 0);

    t.activationMessage.entryLength = 4;
    t.activationMessage.unitCode = 12;
    t.activationMessage.number = 99;
    QCOMPARE(t.startAttivazione(), 0);
    QCOMPARE(t.startAttivazione(), -1);  // one start at a time
    QVERIFY(t.blStartActivation.load());
    QCOMPARE(t.activationMessage.number, 0);
    QCOMPARE(t.activationMessage.unitCode, 12);  // kept
    QCOMPARE(int(t.activationMessage.entryLength), 4);

    QCOMPARE(t.pulsanteAttivazione(3), 1);
    QCOMPARE(t.activationMessage.answer, 3);
    QCOMPARE(t.pulsanteAttivazione(4), 0);  // permission withdrawn

    KvomTestRig(t).blAnswerAllowed() = true;
    QCOMPARE(t.inviaBufferAttivazione(QStringLiteral("AB")), 1);
    QCOMPARE(t.activationMessage.text, QStringLiteral("AB") + QString(5, QChar(254)));
    QVERIFY(t.blAnswerBuffered.load());
    QVERIFY(!t.blAnswerAllowed.load());

    KvomTestRig(t).blAnswerAllowed() = true;
    QCOMPARE(t.inviaBufferAttivazione(QStringLiteral("Z")), 1);
    QCOMPARE(t.activationMessage.text, QStringLiteral("ZZ"));

    KvomTestRig(t).blAnswerAllowed() = true;
    QCOMPARE(t.inviaBufferAttivazione(QStringLiteral("ABCDEFGHIJ")), 1);
    QCOMPARE(t.activationMessage.text, QStringLiteral("ABCDEFGHIJ"));  // nothing is cut

    t.stopAttivazione();
    QVERIFY(t.blStopActivation.load());
}

void TestKvomThread::activationEndIsReportedOnce()
{
    kvomThread t(QStringLiteral("#PSEUDO_COM#"));
    t.activationMessage.number = 17;
    t.activationMessage.format = 0x21;
    t.activationMessage.text = QStringLiteral("kept");
    t.activationMessage.value1 = 2.5f;
    TMessage m;
    m.format = 5;
    QCOMPARE(t.valoreNewMessage(m), 1);
    QCOMPARE(m.number, 17);
    QCOMPARE(m.value1, 2.5f);
    QCOMPARE(int(m.format), 5);  // format and text are not copied
    QVERIFY(m.text.isEmpty());

    KvomTestRig(t).iActivationEnd() = 53;
    KvomTestRig(t).blAnswerBuffered() = true;
    QCOMPARE(t.valoreNewMessage(m), 0);
    QVERIFY(!t.blAnswerBuffered.load());
    QCOMPARE(t.valoreNewMessage(m), 1);
    QCOMPARE(m.number, 17);
}

void TestKvomThread::scanChoiceRoundTrip()
{
    kvomThread t(QStringLiteral("#PSEUDO_COM#"));
    TEcuScanTypeA out;
    QVERIFY(!t.getEcuLaunched(&out));
    TEcuScanTypeA e;
    e.flags = 0x81;
    e.id = 0xABCDEF;
    for (int i = 0; i < 11; ++i)
        e.data[i] = static_cast<unsigned char>(0xA0 + i);
    e.last = 0x42;
    QCOMPARE(t.setEcu2Launch(e), 1);
    QVERIFY(t.getEcuLaunched(&out));
    QCOMPARE(int(out.flags), 0x81);
    QCOMPARE(out.id, 0xABCDEFu);
    QCOMPARE(QByteArray(reinterpret_cast<char*>(out.data), 11), QByteArray(reinterpret_cast<char*>(e.data), 11));
    QCOMPARE(int(out.last), 0x42);
}

void TestKvomThread::scanListIsCopied()
{
    kvomThread t(QStringLiteral("#PSEUDO_COM#"));
    TEcuScanTypeA e;
    {
        QMutexLocker lock(&t.tableMutex());
        for (unsigned int i = 0; i < 3; ++i) {
            e.id = i;
            t.scanList.append(e);
        }
    }
    QList<TEcuScanTypeA> list;
    list.append(TEcuScanTypeA());
    QCOMPARE(t.getEcuScanList(list), 1);
    QCOMPARE(list.size(), 3);
    QCOMPARE(list.at(2).id, 2u);

    // The fill holds the data lock: a flag left set by a worker that ended
    // in the middle costs the caller no wait, and the list is whole.
    KvomTestRig(t).blScanListFilling() = true;
    QCOMPARE(t.getEcuScanList(list), 1);
    QCOMPARE(list.size(), 3);
}

// After a reset the module is left quiet: the caller that asks for the
// quiet time goes on at once, the next exchange starts only after it, and
// the line itself is free meanwhile (the wait is not made holding it).
void TestKvomThread::quietTimeHoldsTheNextExchange()
{
    TKvomLinkLock line;
    QElapsedTimer since;
    since.start();
    line.holdOff(300);
    QVERIFY(line.tryLock(0));
    line.unlock();
    line.lock();
    QVERIFY(since.elapsed() >= 290);
    // Inside an exchange the quiet time of a later reset does not apply.
    line.holdOff(10000);
    line.lock();
    line.unlock();
    line.unlock();
    line.holdOff(0);
    line.lock();
    line.unlock();
}

void TestKvomThread::enableListsFollowTheRules()
{
    kvomThread t(QStringLiteral("#PSEUDO_COM#"));
    {
        QMutexLocker lock(&t.tableMutex());
        t.nPar = 3;
        t.parametri[1].enabled = 1;
    }
    TparametriA pars[TKvomCapacity::PARAMETERS];
    int n = 0;
    t.elencoParametri(pars, n);
    pars[0].enabled = 1;  // switched on
    pars[1].enabled = 1;  // unchanged
    pars[2].enabled = 0;  // unchanged

    // Outside polling nothing is marked as changed, and without run state 1
    // nothing is sent.
    QCOMPARE(t.ParVis(pars, false, true), 1);
    QVERIFY(t.parametriCambiati());
    QCOMPARE(t.iPmParCount, 2);
    QCOMPARE(int(t.pmParIndex[0]), 0);
    QCOMPARE(int(t.pmParIndex[1]), 1);
    QVERIFY(!t.parChanged[0]);

    // In polling only the flags that differ are marked.
    KvomTestRig(t).iSubState() = 4;
    KvomTestRig(t).iRunState() = RUN_COMMUNICATE;
    pars[2].enabled = 1;
    QCOMPARE(t.ParVis(pars, false, true), 1);
    QVERIFY(!t.parChanged[0]);
    QVERIFY(!t.parChanged[1]);
    QVERIFY(t.parChanged[2]);
    QCOMPARE(t.iPmParCount, 3);
    QVERIFY(!t.parametriCambiati());
    QCOMPARE(t.iApplyParams.load(), 1);
    // While a list is being sent a new one is refused.
    QCOMPARE(t.ParVis(pars, true, true), 0);
    QCOMPARE(t.iPmParCount, 3);
    KvomTestRig(t).blParamsApplying() = false;
    QCOMPARE(t.ParVis(pars, true, false), 1);
    QVERIFY(t.parChanged[0] && t.parChanged[1] && t.parChanged[2]);

    TstatiA states[TKvomCapacity::STATES];
    states[0].enabled = 1;
    QCOMPARE(t.StatiVis(states, true, false), 1);
    QCOMPARE(t.iPmStateCount, 1);
    QVERIFY(t.statiCambiati());

    TinfoA infos[TKvomCapacity::INFOS];
    infos[0].enabled = 1;
    QCOMPARE(t.InfVis(infos), 1);
    QCOMPARE(int(t.info[0].enabled), 1);
}

void TestKvomThread::closeRequestIsServedByTheWorker()
{
    linktest::ModuleLink link;
    QString error;
    QVERIFY2(link.start(&error), qPrintable(error));
    TModuleSimulator& sim = link.sim;
    kvomThread& t = *link.thread;
    KvomTestRig(t).blSystemLoaded() = true;
    t.start();
    t.commandList().addCommand(RUN_COMMUNICATE);
    QCOMPARE(t.stopComunicazioneCentralina(), 0);
    QVERIFY(!t.closeRequestPending());
    QCOMPARE(int(t.getThreadRunningState()), 0);
    QVERIFY(t.blSystemLoaded.load());  // the module closed the link
    QTRY_VERIFY(!sim.receivedFrames().isEmpty());
    QCOMPARE(sim.receivedFrames().last(), QByteArray::fromHex("5B200100000B223F800168"));

    // With the module silent, three tries of 5 s outlast the caller's 5 s:
    // the caller gives up, the worker finishes and no system counts as loaded.
    // The caller sleeps through its wait instead of looking again and again:
    // its thread uses little processor time. How many times it wakes is the
    // scheduler's business (a slow machine wakes it more often).
    TSimFaults f;
    f.silent.set(QStringLiteral("all"));
    sim.setFaults(f);
    sim.clearReceived();
    const ThreadUsage before = threadUsage();
    QElapsedTimer waited;
    waited.start();
    QCOMPARE(t.stopComunicazioneCentralina(), -1);
    const qint64 waitedUs = waited.nsecsElapsed() / 1000;
    const ThreadUsage used = threadUsage() - before;
    QVERIFY(waitedUs >= 1000 * TKvomTiming::scaled(TKvomTiming::STOP_COMM_WAIT_MS) - 1000);
    QVERIFY2(used.cpuUs * 10 < waitedUs, qPrintable(QStringLiteral("%1 us of %2").arg(used.cpuUs).arg(waitedUs)));
    QTRY_VERIFY_WITH_TIMEOUT(!t.closeRequestPending(), 30000);
    QVERIFY(!t.blSystemLoaded.load());
    QCOMPARE(sim.receivedFrames().size(), 3);

    // A worker stuck waiting for an answer still stops at once: the answer
    // is awaited for a minute here, so a worker that waited it out would
    // miss the stop's 30 s and be ended by force (stopWorker false, once the
    // exchange is over), however slow the machine.
    const int floor = TKvomTiming::replyFloor();
    const auto restoreFloor = qScopeGuard([floor] { TKvomTiming::setReplyFloor(floor); });
    TKvomTiming::setReplyFloor(60000);
    t.requestStopComunicazione();
    QTRY_COMPARE(sim.receivedFrames().size(), 4);
    QVERIFY(t.stopWorker(30000));
}

// A caller that gave up waiting for a slow close goes on, and the next
// load it asks for is queued while the worker still tries to close. The
// close ends what was asked before it, not that load: the worker takes it
// up (and reports it) instead of idling until the caller's silence limit.
void TestKvomThread::aLoadAskedDuringALateCloseIsTakenUp()
{
    linktest::ModuleLink link;
    QString error;
    QVERIFY2(link.start(&error), qPrintable(error));
    TModuleSimulator& sim = link.sim;
    kvomThread& t = *link.thread;
    const int floor = TKvomTiming::replyFloor();
    const auto restoreFloor = qScopeGuard([floor] { TKvomTiming::setReplyFloor(floor); });
    TKvomTiming::setReplyFloor(2000);
    std::atomic<int> loads{0};
    connect(&t, &kvomThread::operationDone, &t,
            [&loads](int kind, int) {
                if (kind == TKvomOperation::LOAD)
                    loads.fetch_add(1);
            },
            Qt::DirectConnection);
    KvomTestRig(t).blSystemLoaded() = true;
    TSimFaults silent;
    silent.silent.set(QStringLiteral("all"));
    sim.setFaults(silent);
    sim.clearReceived();
    t.start();
    t.commandList().addCommand(RUN_COMMUNICATE);  // asked before the close: dropped by it
    t.requestStopComunicazione();
    QTRY_VERIFY_WITH_TIMEOUT(!sim.receivedFrames().isEmpty(), 20000);  // the close is under way

    t.caricaSistema(100, '-', QStringLiteral("000F00100000"), kvomThread::Settings::fromGlobals());
    t.startStopThread(RUN_INIT_AND_LOAD);
    sim.setFaults(TSimFaults());  // the module answers again
    QTRY_VERIFY_WITH_TIMEOUT(t.stopComunicazioneServed(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(loads.load() >= 1, 30000);
    QVERIFY(t.stopWorker(30000));
}

void TestKvomThread::closeRequestTimesOutWithoutWorker()
{
    kvomThread t(QStringLiteral("#PSEUDO_COM#"));
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(t.stopComunicazioneCentralina(), -1);
    QVERIFY(timer.elapsed() >= 500);
    QVERIFY(t.closeRequestPending());  // served when the worker next looks
    t.start();
    QTRY_VERIFY_WITH_TIMEOUT(!t.closeRequestPending(), 30000);
    QVERIFY(t.stopWorker(2000));
}

void TestKvomThread::serialNumberForDisplay_data()
{
    QTest::addColumn<QByteArray>("serial");
    QTest::addColumn<QString>("shown");
    QTest::newRow("digits with fifth 5") << QByteArray("123454321") << QStringLiteral("123454321");
    QByteArray rotatedDigits("000412345");
    QString expected;
    for (char c : rotatedDigits)
        expected += QChar(kvomThread::DecriptaCharSNKV(static_cast<unsigned char>(c)));
    QTest::newRow("digits with another fifth") << rotatedDigits << expected;
    // 'a' .. rotated left: the display rotates them back.
    QTest::newRow("scrambled") << QByteArray("\xC2\xC4\xC6\x60\x62\x64\x66\x68\x6A") << QStringLiteral("abc012345");
}

void TestKvomThread::serialNumberForDisplay()
{
    QFETCH(QByteArray, serial);
    QFETCH(QString, shown);
    QCOMPARE(kvomThread::serialNumberForDisplay(serial), shown);
    QCOMPARE(int(kvomThread::DecriptaCharSNKV(0x01)), 0x80);
    QCOMPARE(int(kvomThread::DecriptaCharSNKV(0x82)), 0x41);
}

void TestKvomThread::destroyingARunningThreadStopsIt()
{
    auto* t = new kvomThread(QStringLiteral("#PSEUDO_COM#"));
    t->start();
    t->startStopThread(RUN_COMMUNICATE);
    QTRY_VERIFY(t->QThread::isRunning());
    // The destructor gives the worker 25 s on this scale to stop, longer
    // than a loaded machine needs, while the worker's own waits are long
    // (an answer is awaited for a minute): a worker that did not stop when
    // asked would be ended by force, with a warning.
    TKvomTiming::setScale(5.0);
    const int floor = TKvomTiming::replyFloor();
    TKvomTiming::setReplyFloor(60000);
    const auto restoreTiming = qScopeGuard([floor] {
        TKvomTiming::setReplyFloor(floor);
        TKvomTiming::setScale(0.1);
    });
    QTest::failOnWarning(QRegularExpression(QStringLiteral("did not stop in time|did not end")));
    delete t;
}

QTEST_GUILESS_MAIN(TestKvomThread)
#include "tst_kvomthread.moc"
