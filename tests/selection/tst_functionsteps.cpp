// The service-function thread's step machine, in process: the real module
// thread on the emulator's pty, a fixture installation of module data, and a
// plan of control units built by hand. The thread runs on a virtual clock
// that hands a little real time to the module thread at every sleep.

#include "link/kvomerrortext.h"
#include "link/kvomtiming.h"
#include "link/leggikvom1.h"
#include "link/seriale1.h"
#include "selection/functionclock.h"
#include "selection/tfunctionthread.h"
#include "services/manualpage.h"
#include "services/pokayoke_types.h"
#include "shell/genericpluginform.h"
#include "shell/commonarea.h"
#include "sim/modulesim.h"
#include "tests/link/kvominstallation.h"
#include "tests/support/modulerig.h"
#include "tests/support/offguithread.h"
#include "tests/support/testsupport.h"
#include "widgets/tparameterlist.h"
#include "widgets/tselectbox.h"

#include <QApplication>
#include <QPointer>
#include <QtTest>

#include <cstring>

using namespace linktest;

namespace {

QByteArray scenarioText()
{
    QByteArray text = R"(
[module]
mux_ready_after=1
[infos]
301=WDB2030461A123456
302=SW 1037.3
[activations]
list=7,0,3,12
[errors]
1=0x0301,0x08,0x00
[system 4 link]
no_link=true
[system 100 ecus]
list=0x0200001A,0x02000002
[system 6 upload]
refuse_at=0
[system 8 link]
drop_after=8
[system 14 link]
vanish_after=3
[system 22 faults]
refuse=CARD
[system 24 faults]
refuse=SPEED
[system 16 errors]
1=0x0300,0x08,0x00@800..
[system 18 link]
pause_after=6
pause_ms=3000
[system 18 errors]
1=0x0300,0x08,0x00@800..
[system 20 link]
pause_after=12
pause_ms=3000
[system 20 errors]
1=0x0301,0x08,0x00
2=0x0300,0x08,0x00@1500..
[system 32 upload]
pause_at=1
pause_ms=800
[system 28 upload]
pause_at=1
pause_ms=4000
[system 30 upload]
silent_from=0
[system 34 faults]
refuse=VARIANT
[system 36 faults]
silent=RELEASE
[system 2 errors]
)";
    // 120 errors stored in the unit of system 2.
    for (int i = 1; i <= 120; ++i)
        text += QByteArray::number(i) + "=0x" + QByteArray::number(0x1000 + i, 16) + ",0x08,0x00\n";
    return text;
}

const QString kMaintenanceQuestion = QStringLiteral("E' possibile configurare la manutenzione");

void setRecordText(TScanEcuItem* unit, int offset, int width, const char* text)
{
    std::memset(unit->ecuRecord.data + offset, 0, size_t(width));
    std::memcpy(unit->ecuRecord.data + offset, text, std::min<size_t>(std::strlen(text), size_t(width)));
}

// A unit of the given module system with a function page of that kind.
// Where the run looks for the packed page of a system's manual procedure.
QString manualPage(const QString& system)
{
    return strSubDirFiles + QLatin1String(manualpage::kFolder) + QLatin1Char('/') + QGenericForm::getLanguageIdAd()
           + QLatin1Char('/') + system + QStringLiteral(".zip");
}

TScanEcuItem* addUnit(TScanPlantList& plan, int plant, const char* system, int kind, bool advanced = false)
{
    auto* p = new TScanPlantType(plant, plan.count(), false);
    plan.append(p);
    auto* unit = new TScanEcuItem;
    unit->pPlant = p;
    unit->strEcuDescription = QStringLiteral("UNIT ") + QLatin1String(system);
    setRecordText(unit, 76, 5, system);
    setRecordText(unit, 81, 2, "A");
    setRecordText(unit, 83, 16, "000F00100000");
    unit->pSimplePage = new TScanSimplePageA;
    unit->pSimplePage->iTipoFunction = kind;
    auto* standard = new TspAttivaA;
    standard->iActivationCode = 3;
    unit->pSimplePage->lstAttivazioni.append(standard);
    if (advanced) {
        auto* adv = new TspAttivaA;
        adv->iActivationCode = 12;
        unit->pSimplePage->lstAttivazioniAdv.append(adv);
    }
    p->pEcuList->append(unit);
    return unit;
}

} // namespace

class TestFunctionSteps : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void planOfThreeUnitsRunsToTheEnd();
    void manualProcedureEndedUnanswered();
    void controlUnitChoice_data();
    void controlUnitChoice();
    void stopDuringTheValueWindow_data();
    void stopDuringTheValueWindow();
    void noCompatibleUnitEndsTheThread();
    void killDuringAHandOverEndsTheThread();
    void aStopEndsAHandOverLeftUnanswered();
    void aStopAfterTheRunsEndIsRefused();
    void theValueWindowOpensAfterTheQuestion();
    void aStopAskedAsTheThreadStartsEndsIt();
    void aStopAtTheRunsFirstStepEndsItWithinSeconds_data();
    void aStopAtTheRunsFirstStepEndsItWithinSeconds();
    void aSecondActivationsDoneLeavesTheStopWorking();
    void theModuleOutlivesAResetOfAStoppedThread();
    void unitWithoutPageIsPassedOver();
    void manualStepWithoutItsPageIsPassedOver();
    void standardActivationsRunByTheirPlace();
    void advancedActivationsTakeTheirAnswers();
    void aFailingUnitLetsTheRunGoOn_data();
    void aFailingUnitLetsTheRunGoOn();
    void aModuleGoneLeavesTheRestNotChecked();
    void aFailedLoadNamesItsCause_data();
    void aFailedLoadNamesItsCause();
    void aPauseDuringTheLoadEndsTheUnit_data();
    void aPauseDuringTheLoadEndsTheUnit();
    void aPauseOfTheLineIsNeverOk_data();
    void aPauseOfTheLineIsNeverOk();
    void completionCheck_data();
    void completionCheck();

private:
    // Starts the thread on the plan and asks for the run.
    void startRun();
    bool waitStatus(int status, int ms = 120000);
    TSelectBox* openChoiceBox() const;

    ModuleData* data = nullptr;
    BoardStubs* stubs = nullptr;
    ModuleLink* link = nullptr;
    TFunctionThread* thread = nullptr;
    std::shared_ptr<TVirtualFunctionClock> clock;
    // What the hand-over was asked, and how questions are answered.
    QStringList messages;
    QMutex messagesMutex;
    std::atomic<int> questionAnswer{1};
    std::atomic<bool> answerMessages{true};
    QStringList manualRequests;
    // Activations asked of the form: code and wait.
    QList<QPair<int, int>> activations;
};

void TestFunctionSteps::initTestCase()
{
    // A tenth of the real timing: the module's receive waits shrink with it, and at a
    // twentieth a loaded machine missed them.
    TKvomTiming::setScale(0.1);
}

void TestFunctionSteps::init()
{
    data = new ModuleData;
    QVERIFY(data->valid());
    for (int system : {2, 4, 6, 8, 14, 16, 18, 20, 22, 24, 28, 30, 32, 34, 36, 38, 100}) {
        QVERIFY(data->writeScrambled(system, "____.sys", namedImage("TEST", system, 1100)));
        QVERIFY(data->writePlain(system, ".ini", "[A]\ninfo=301;302\n"));
    }
    QString error;
    TSimScenario s;
    QVERIFY2(TSimScenario::parse(scenarioText(), s, &error), qPrintable(error));
    QVERIFY2(openRig(*data, stubs, link, s, &error), qPrintable(error));
    link->thread->start();

    CommonArea = new TCommonAreaA;
    CommonArea->pKvomThread = link->thread.get();
    // The page of the manual procedure of system 27 (any content: the run
    // only looks whether it is there).
    QVERIFY(testsupport::writeFile(manualPage(QStringLiteral("27")), "page"));

    messages.clear();
    manualRequests.clear();
    activations.clear();
    questionAnswer = 1;
    answerMessages = true;
    setMessageResult(kAnswerPending);
    setActivationResult(0);

    thread = new TFunctionThread;
    // Every nominal millisecond slept gives the module thread a tenth
    // of one in real time.
    clock = std::make_shared<TVirtualFunctionClock>(0.1);
    thread->setClock(clock);
    thread->setModuleThread(link->thread.get());
    TNotificationInterface* n = thread->notificationInterface();
    // The form's part of the hand-over, answered at once in the thread.
    connect(n, &TNotificationInterface::onMessageRequested, n,
            [this](const QString& text, const QString&, int kind) {
                {
                    QMutexLocker lock(&messagesMutex);
                    messages.append(text);
                }
                if (answerMessages.load())
                    setMessageResult(kind == 0 ? questionAnswer.load() : 1);
            },
            Qt::DirectConnection);
    connect(n, &TNotificationInterface::onActivationRequested, n,
            [this](int code, int wait) {
                {
                    QMutexLocker lock(&messagesMutex);
                    activations.append({code, wait});
                }
                // No activation dialog here: the activation ends at once,
                // with an answer that tells which one it was.
                setActivationResult(100 + code);
            },
            Qt::DirectConnection);
    connect(n, &TNotificationInterface::onManualProcedureRequested, this,
            [this](const QString& system) { manualRequests.append(system); }, Qt::QueuedConnection);
}

void TestFunctionSteps::cleanup()
{
    if (thread) {
        thread->kill();
        QVERIFY(thread->wait(30000));
        delete thread;
        thread = nullptr;
    }
    // Boxes the GUI thread still has to close.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (link && link->thread)
        testsupport::stopModuleOffGui(link->thread.get());
    delete CommonArea;
    CommonArea = nullptr;
    closeRig(data, stubs, link);
}

void TestFunctionSteps::startRun()
{
    TScanPlantList* plan = thread->getScanPlantList();
    plan->nextPlant(true);
    QVERIFY(plan->pCurrentEcu);
    plan->selectDatabase();
    thread->start();
    QVERIFY(thread->requestForAction(TFunctionThread::actGo));
}

bool TestFunctionSteps::waitStatus(int status, int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms) {
        if (thread->getStatus() == status)
            return true;
        QTest::qWait(5);
    }
    QMutexLocker lock(&messagesMutex);
    qWarning("status %d, step %d, module status %d, loaded %d, error %d, clock %lld, messages: %s",
             int(thread->getStatus()), thread->iStep.load(), link->thread->statoComunicationCentralina(),
             int(link->thread->blSystemLoaded.load()), link->thread->iErrorCode.load(), clock->now(),
             qPrintable(messages.join(QLatin1String(" | "))));
    return false;
}

TSelectBox* TestFunctionSteps::openChoiceBox() const
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<TSelectBox*>(w);
        if (box && box->isVisible())
            return box;
    }
    return nullptr;
}

// The manual procedure the run waits on ends without the user's answer
// (Inizio, the switch-off): the unit is not done, nothing is asked, and the
// run goes on to its end. A run not waiting on one is not moved.
void TestFunctionSteps::manualProcedureEndedUnanswered()
{
    TScanEcuItem* manual = addUnit(*thread->getScanPlantList(), 5, "27", 1);
    // A run not waiting on a procedure takes no such end.
    thread->manualProcedureNotDone();
    QCOMPARE(thread->iStep.load(), int(TFunctionThread::spStart));
    startRun();
    QVERIFY(waitStatus(TFunctionThread::stManualProcedure));
    QTRY_COMPARE(manualRequests, QStringList{QStringLiteral("27")});
    thread->manualProcedureNotDone();
    QVERIFY(waitStatus(TFunctionThread::stFinished));
    QCOMPARE(manual->iResult, 12);
    QCOMPARE(manual->iPhase, kEcuPhaseDone);
    QMutexLocker lock(&messagesMutex);
    for (const QString& text : std::as_const(messages))
        QVERIFY2(!text.contains(QStringLiteral("buon")), qPrintable(text));
}

void TestFunctionSteps::planOfThreeUnitsRunsToTheEnd()
{
    TScanPlantList* plan = thread->getScanPlantList();
    TScanEcuItem* errors = addUnit(*plan, 1, "2", 1);
    TScanEcuItem* manual = addUnit(*plan, 5, "27", 1);
    TScanEcuItem* silent = addUnit(*plan, 12, "4", 1);
    startRun();

    // The manual procedure: the run waits for it without module traffic.
    QVERIFY(waitStatus(TFunctionThread::stManualProcedure));
    QTRY_COMPARE(manualRequests, QStringList{QStringLiteral("27")});
    const int framesBefore = link->sim.receivedFrames().size();
    QCOMPARE(link->sim.loadedSystem(), 0);
    const qint64 parked = clock->now();
    QTRY_VERIFY(clock->now() - parked >= 5000);
    QCOMPARE(thread->getStatus(), TFunctionThread::stManualProcedure);
    QCOMPARE(link->sim.receivedFrames().size(), framesBefore);
    questionAnswer = 1;
    thread->restartAfterManualProcedure();

    QVERIFY(waitStatus(TFunctionThread::stWaitingLink));
    const qint64 linkWaitStart = clock->now();
    // The module never links this unit. Three quarters of the minute the
    // thread gives it pass at once on the test's clock: the thread, polling
    // on, still waits; the rest of the minute it spends as usual.
    clock->advance(45000);
    const qint64 sleptBefore = clock->slept();
    QTRY_VERIFY(clock->slept() - sleptBefore >= 1000);
    QCOMPARE(thread->getStatus(), TFunctionThread::stWaitingLink);
    QCOMPARE(silent->iPhase, kEcuPhaseWaitingLink);
    QVERIFY(waitStatus(TFunctionThread::stFinished));

    // 120 errors stored, the module thread keeps 100, 100 rows filed.
    QCOMPARE(errors->iResult, int(erChecked));
    QCOMPARE(errors->lstErrorResults.count(), 100);
    QVERIFY(errors->lstErrorResults.first()->strText.endsWith(QStringLiteral("1001")));
    QCOMPARE(errors->lstErrorResults.first()->iValue, -1);
    QCOMPARE(errors->lstInfoResults.count(), 2);
    QCOMPARE(errors->lstInfoResults.first()->iValue, 301);
    QCOMPARE(errors->iPhase, kEcuPhaseDone);

    QCOMPARE(manual->iResult, 9);
    QCOMPARE(manual->iPhase, kEcuPhaseDone);
    QVERIFY(manual->lstErrorResults.isEmpty());

    // Status 40 for good: no link after 60 s, result 11, no rows.
    QCOMPARE(silent->iResult, 11);
    QVERIFY(silent->lstErrorResults.isEmpty());
    QVERIFY(silent->lstInfoResults.isEmpty());
    QVERIFY(clock->now() - linkWaitStart >= 60000);

    // None of the units had advanced entries: no maintenance question.
    QMutexLocker lock(&messagesMutex);
    for (const QString& m : std::as_const(messages))
        QVERIFY2(!m.contains(kMaintenanceQuestion), qPrintable(m));
    // Every unit's link was closed with a module reset.
    QVERIFY(link->sim.answeredRequests().count(QStringLiteral("START2")) >= 2);
    QCOMPARE(thread->requestedAction(), 0);
    QVERIFY(thread->isRunning());
}

void TestFunctionSteps::controlUnitChoice_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("result");
    QTest::newRow("refused") << -1 << int(erSkipUser);
    QTest::newRow("second unit chosen") << 1 << int(erChecked);
}

void TestFunctionSteps::controlUnitChoice()
{
    QFETCH(int, answer);
    QFETCH(int, result);
    TScanEcuItem* unit = addUnit(*thread->getScanPlantList(), 35, "100", 1);
    startRun();

    // The box is up in the GUI thread with the module's two units.
    QTRY_VERIFY_WITH_TIMEOUT(openChoiceBox() != nullptr, 60000);
    QPointer<TSelectBox> box = openChoiceBox();
    QCOMPARE(box->thread(), QCoreApplication::instance()->thread());
    QTRY_VERIFY_WITH_TIMEOUT(!box->lstbxItems->GetDescription(1).isEmpty(), 20000);
    QVERIFY(box->lstbxItems->GetDescription(0).startsWith(QStringLiteral("1a")));
    QVERIFY(box->lstbxItems->GetDescription(1).startsWith(QStringLiteral("2")));
    QVERIFY(box->lstbxItems->GetDescription(2).isEmpty());
    QVERIFY(box->count() >= 17);
    const qint64 asked = clock->now();

    box->done(answer);
    QVERIFY(waitStatus(TFunctionThread::stFinished));
    QCOMPARE(unit->iResult, result);
    QTRY_VERIFY(box.isNull());
    if (answer >= 0) {
        // The choice reached the module and the link wait began again.
        QVERIFY(link->sim.answeredRequests().contains(QStringLiteral("ECUSELECT")));
        QVERIFY(clock->now() > asked);
    } else {
        QVERIFY(unit->lstErrorResults.isEmpty());
    }
}

void TestFunctionSteps::stopDuringTheValueWindow_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("status");
    QTest::newRow("stop") << int(TFunctionThread::actStop) << int(TFunctionThread::stStopped);
    QTest::newRow("stop for a diagnosis") << int(TFunctionThread::actStopForDiagnosis)
                                          << int(TFunctionThread::stStoppedForDiagnosis);
}

void TestFunctionSteps::stopDuringTheValueWindow()
{
    QFETCH(int, action);
    QFETCH(int, status);
    TScanEcuItem* unit = addUnit(*thread->getScanPlantList(), 1, "2", 1);
    addUnit(*thread->getScanPlantList(), 5, "100", 1);
    startRun();
    QVERIFY(waitStatus(TFunctionThread::stReadingValues));
    link->sim.clearAnswered();
    QVERIFY(thread->requestForAction(TFunctionThread::emThreadAction(action)));
    QVERIFY(waitStatus(status));
    QCOMPARE(unit->iPhase, kEcuPhaseDone);
    QVERIFY(unit->lstErrorResults.isEmpty());
    QVERIFY(unit->lstInfoResults.isEmpty());
    QVERIFY(link->sim.answeredRequests().contains(QStringLiteral("START2")));
    QCOMPARE(link->sim.loadedSystem(), 0);
    // The thread stays, idle, on the same unit.
    QCOMPARE(thread->getScanPlantList()->pCurrentEcu, unit);
    QVERIFY(thread->isRunning());
}

void TestFunctionSteps::noCompatibleUnitEndsTheThread()
{
    // No vehicle database: the plan stays empty.
    thread->setFunction(5);
    thread->start();
    QVERIFY(thread->requestForAction(TFunctionThread::actBegin));
    QVERIFY(thread->wait(60000));
    QCOMPARE(thread->getStatus(), TFunctionThread::stFinished);
    QMutexLocker lock(&messagesMutex);
    QCOMPARE(messages, QStringList{QStringLiteral("Nessuna centralina compatibile trovata")});
}

void TestFunctionSteps::killDuringAHandOverEndsTheThread()
{
    // A unit with advanced entries is asked the maintenance question; the
    // form never answers it.
    addUnit(*thread->getScanPlantList(), 1, "2", 1, true);
    answerMessages = false;
    startRun();
    QTRY_VERIFY_WITH_TIMEOUT(([this] {
                                 QMutexLocker lock(&messagesMutex);
                                 return !messages.isEmpty() && messages.last().contains(kMaintenanceQuestion);
                             }()),
                             60000);
    thread->kill();
    QVERIFY(thread->wait(30000));
}

// The form's stop while a box of the run waits unanswered (held behind
// another screen): the thread stops waiting and the run ends as stopped,
// the question's step not taken for answered.
void TestFunctionSteps::aStopEndsAHandOverLeftUnanswered()
{
    TScanEcuItem* unit = addUnit(*thread->getScanPlantList(), 1, "2", 1, true);
    answerMessages = false;
    startRun();
    QTRY_VERIFY_WITH_TIMEOUT(([this] {
                                 QMutexLocker lock(&messagesMutex);
                                 return !messages.isEmpty() && messages.last().contains(kMaintenanceQuestion);
                             }()),
                             60000);
    QVERIFY(thread->requestStop(TFunctionThread::actStop));
    QVERIFY(waitStatus(TFunctionThread::stStopped, 30000));
    QCOMPARE(unit->iPhase, kEcuPhaseDone);
    QVERIFY(!thread->isFinished());
    // The box still open answers nothing the thread takes.
    setMessageResult(0);
    QTest::qWait(200);
    QCOMPARE(thread->getStatus(), TFunctionThread::stStopped);
}

// A stop that comes once the run's end is published stops nothing: the
// run stays finished (its report says so), though the thread still runs.
void TestFunctionSteps::aStopAfterTheRunsEndIsRefused()
{
    TScanEcuItem* unit = addUnit(*thread->getScanPlantList(), 1, "2", 1);
    delete unit->pSimplePage;
    unit->pSimplePage = nullptr;
    startRun();
    QVERIFY(waitStatus(TFunctionThread::stFinished));
    QVERIFY(!thread->isFinished());
    QVERIFY(!thread->requestStop(TFunctionThread::actStop));
    // Several passes of the thread.
    for (int i = 0; i < 4; ++i)
        QTest::qWait(TFunctionThread::kPassMs / 5);
    QCOMPARE(thread->getStatus(), TFunctionThread::stFinished);
}

// The maintenance question at the link, left open a minute: the values are
// still read through their whole window afterwards.
void TestFunctionSteps::theValueWindowOpensAfterTheQuestion()
{
    addUnit(*thread->getScanPlantList(), 1, "2", 1, true);
    answerMessages = false;
    startRun();
    QTRY_VERIFY_WITH_TIMEOUT(([this] {
                                 QMutexLocker lock(&messagesMutex);
                                 return !messages.isEmpty() && messages.last().contains(kMaintenanceQuestion);
                             }()),
                             60000);
    const qint64 asked = clock->now();
    clock->advance(60000);
    setMessageResult(1);
    QTRY_COMPARE_WITH_TIMEOUT(thread->iStep.load(), int(TFunctionThread::spValueWindow), 30000);
    QVERIFY2(thread->iGrabStart >= asked + 60000, qPrintable(QString::number(thread->iGrabStart - asked)));
}

void TestFunctionSteps::aStopAskedAsTheThreadStartsEndsIt()
{
    // The form stops a run it has just started (the user leaves at once):
    // the stop holds even when it comes before the thread's first look.
    // Asked before start() it always does; a thread that lost it would wait
    // for requests to the end of the test.
    addUnit(*thread->getScanPlantList(), 1, "2", 1);
    thread->kill();
    thread->start();
    QVERIFY(thread->requestForAction(TFunctionThread::actGo));
    QVERIFY(thread->wait(60000));
    QCOMPARE(link->sim.loadedSystem(), 0);
}

void TestFunctionSteps::aStopAtTheRunsFirstStepEndsItWithinSeconds_data()
{
    QTest::addColumn<int>("step");
    // The run asked for and not taken yet: the stop goes in its place.
    QTest::newRow("the run not begun") << -1;
    QTest::newRow("the unit about to be prepared") << int(TFunctionThread::spPrepare);
    QTest::newRow("its system loading") << int(TFunctionThread::spSystemCheck);
}

void TestFunctionSteps::aStopAtTheRunsFirstStepEndsItWithinSeconds()
{
    // The mechanic stops the run as it starts: the stop ends it within a
    // few seconds of the run's clock, whatever the module is still doing,
    // and the module is left to end that, unloaded, on its own.
    QFETCH(int, step);
    TScanEcuItem* unit = addUnit(*thread->getScanPlantList(), 1, "2", 1);
    startRun();
    if (step >= 0)
        QTRY_VERIFY_WITH_TIMEOUT(thread->iStep.load() == step, 60000);
    const qint64 asked = clock->now();
    QVERIFY(thread->requestStop(TFunctionThread::actStop));
    QVERIFY(waitStatus(TFunctionThread::stStopped));
    const qint64 took = clock->now() - asked;
    qInfo("the stop took %lld ms of the run's clock", took);
    QVERIFY2(took <= 3 * TFunctionThread::kStopModuleWaitMs, qPrintable(QString::number(took)));
    QVERIFY(unit->lstErrorResults.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!link->thread->blSystemLoaded.load() && link->thread->callerOperationsRunning() == 0
                                 && link->thread->getThreadRunningState() == TKvomTypes::RUN_IDLE,
                             60000);
}

void TestFunctionSteps::aSecondActivationsDoneLeavesTheStopWorking()
{
    // Escape on the advanced activations' list twice: the second "done"
    // comes after the first was taken. It answers nothing and must not
    // stay in the way of the requests after it (the stop).
    addUnit(*thread->getScanPlantList(), 1, "2", 1, true);
    // The next unit never links: the run goes on for its minute.
    addUnit(*thread->getScanPlantList(), 5, "4", 1);
    questionAnswer = 0;
    startRun();
    QVERIFY(waitStatus(TFunctionThread::stAdvancedActivations));
    QVERIFY(thread->requestForAction(TFunctionThread::actActivationDone));
    // Taken: the list's status goes with it.
    QTRY_VERIFY_WITH_TIMEOUT(thread->requestedAction() == 0, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(thread->getStatus() != TFunctionThread::stAdvancedActivations, 60000);
    QVERIFY(thread->requestForAction(TFunctionThread::actActivationDone));
    // Dropped at the thread's next step, while the run goes on (a thread
    // idle at the end of the run would take any request).
    QTRY_VERIFY_WITH_TIMEOUT(thread->requestedAction() == 0, 60000);
    QVERIFY(thread->getStatus() != TFunctionThread::stFinished);
    QVERIFY(thread->requestStop(TFunctionThread::actStop));
    QVERIFY(waitStatus(TFunctionThread::stStopped));
    QCOMPARE(thread->requestedAction(), 0);
}

void TestFunctionSteps::theModuleOutlivesAResetOfAStoppedThread()
{
    // The module falls silent while a unit is read, and the run is stopped:
    // its reset times out exchange after exchange. A screen opened meanwhile
    // has the shell replace the module thread, which deletes the old one
    // once none of its caller operations runs: the reset must be one of
    // them, or the stopped thread would go on in a freed module.
    addUnit(*thread->getScanPlantList(), 1, "2", 1);
    startRun();
    QVERIFY(waitStatus(TFunctionThread::stReadingValues));
    link->sim.setAnswering(false);
    QVERIFY(thread->requestForAction(TFunctionThread::actStop));
    QTRY_VERIFY_WITH_TIMEOUT(link->thread->callerOperationsRunning() > 0, 60000);
    // Stopped for good (the form left): it ends without waiting for the
    // reset, which keeps the module until it ends itself.
    thread->kill();
    QVERIFY(thread->wait(60000));
    link->sim.setAnswering(true);
    QTRY_VERIFY_WITH_TIMEOUT(link->thread->callerOperationsRunning() == 0, 60000);
}

void TestFunctionSteps::unitWithoutPageIsPassedOver()
{
    TScanEcuItem* unit = addUnit(*thread->getScanPlantList(), 1, "2", 1);
    delete unit->pSimplePage;
    unit->pSimplePage = nullptr;
    startRun();
    QVERIFY(waitStatus(TFunctionThread::stFinished));
    // Passed over is filed as not done, with the reason, and the unit is
    // no longer one being worked on.
    QCOMPARE(unit->iResult, int(erSkip));
    QVERIFY(!unit->strResultReason.isEmpty());
    QCOMPARE(unit->iPhase, kEcuPhaseDone);
    QCOMPARE(link->sim.loadedSystem(), 0);
    QVERIFY(!link->sim.answeredRequests().contains(QStringLiteral("WRITE")));
}

// A unit serviced by hand whose procedure page is not installed: passed
// over, filed as not done with the reason, no procedure asked for.
void TestFunctionSteps::manualStepWithoutItsPageIsPassedOver()
{
    TScanEcuItem* manual = addUnit(*thread->getScanPlantList(), 5, "26", 1);
    QVERIFY(!QFile::exists(manualPage(QStringLiteral("26"))));
    startRun();
    QVERIFY(waitStatus(TFunctionThread::stFinished));
    QCOMPARE(manual->iResult, int(erSkip));
    QVERIFY2(manual->strResultReason.contains(QStringLiteral("procedura manuale")),
             qPrintable(manual->strResultReason));
    QCOMPARE(manual->iPhase, kEcuPhaseDone);
    QCoreApplication::processEvents();
    QVERIFY(manualRequests.isEmpty());
    QMutexLocker lock(&messagesMutex);
    for (const QString& text : std::as_const(messages))
        QVERIFY2(!text.contains(QStringLiteral("buon")), qPrintable(text));
}

void TestFunctionSteps::standardActivationsRunByTheirPlace()
{
    // The module offers 7, 0, 3, 12. The dialog runs an activation by its
    // place among the module's non-zero numbers; 0 erases the errors.
    TScanEcuItem* unit = addUnit(*thread->getScanPlantList(), 1, "2", 1);
    TScanSimplePageA* page = unit->pSimplePage;
    for (int code : {0, 99, 12}) {
        auto* entry = new TspAttivaA;
        entry->iActivationCode = code;
        page->lstAttivazioni.append(entry);
    }
    startRun();
    QVERIFY(waitStatus(TFunctionThread::stFinished));

    struct Expected
    {
        bool enabled;
        int index;
        int answer;
    };
    const Expected expected[] = {{true, 1, 101}, {true, 1, 101}, {false, 0, 0}, {true, 2, 102}};
    QCOMPARE(page->lstAttivazioni.count(), 4);
    for (int i = 0; i < 4; ++i) {
        const TspAttivaA* entry = page->lstAttivazioni.at(i);
        QCOMPARE(entry->blEnabled, expected[i].enabled);
        QCOMPARE(entry->iIndex, expected[i].index);
        // Each answer is filed on the entry whose activation ran.
        QCOMPARE(entry->iAnswer, expected[i].answer);
    }
    QCOMPARE(thread->iEraseActivationIndex, 1);
    QMutexLocker lock(&messagesMutex);
    QCOMPARE(activations, (QList<QPair<int, int>>{{1, 1}, {1, 1}, {2, 1}}));
    QCOMPARE(unit->iResult, int(erChecked));
}

void TestFunctionSteps::advancedActivationsTakeTheirAnswers()
{
    TScanEcuItem* unit = addUnit(*thread->getScanPlantList(), 1, "2", 1, true);
    TScanSimplePageA* page = unit->pSimplePage;
    auto* missing = new TspAttivaA;
    missing->iActivationCode = 99;
    page->lstAttivazioniAdv.append(missing);
    // Esc to the maintenance question: the advanced path.
    questionAnswer = 0;
    startRun();
    QVERIFY(waitStatus(TFunctionThread::stAdvancedActivations));
    TspAttivaA* offered = page->lstAttivazioniAdv.at(0);
    QVERIFY(offered->blEnabled);
    QCOMPARE(offered->iIndex, 0);
    QVERIFY(!missing->blEnabled);

    // The form runs the offered entry; its dialog holds the mark until the
    // activation ends, and the answer goes to that entry.
    kvomThread* module = link->thread.get();
    setActivationResult(7);
    module->setActivationCode(12);
    module->setActivationDialogOpen(true);
    QTRY_COMPARE_WITH_TIMEOUT(thread->iStep.load(), int(TFunctionThread::spAdvancedRunning), 60000);
    module->setActivationDialogOpen(false);
    QTRY_COMPARE_WITH_TIMEOUT(thread->iStep.load(), int(TFunctionThread::spAdvancedOffered), 60000);
    QCOMPARE(offered->iAnswer, 7);
    QCOMPARE(missing->iAnswer, 0);
    QCOMPARE(thread->getStatus(), TFunctionThread::stAdvancedActivations);

    // The user is done: completion and close, the standard entries unrun.
    QVERIFY(thread->requestForAction(TFunctionThread::actActivationDone));
    QVERIFY(waitStatus(TFunctionThread::stFinished));
    QCOMPARE(unit->iResult, int(erChecked));
    QCOMPARE(thread->requestedAction(), 0);
    QMutexLocker lock(&messagesMutex);
    QVERIFY(activations.isEmpty());
}

void TestFunctionSteps::aFailingUnitLetsTheRunGoOn_data()
{
    QTest::addColumn<QString>("system");
    QTest::addColumn<int>("result");
    // The module refuses the image: its error word (-14) decides the result.
    QTest::newRow("load refused") << QStringLiteral("6") << TFunctionThread::convertKvomError(-14);
    // The link is lost after it was made: not completed.
    QTest::newRow("link lost") << QStringLiteral("8") << 11;
    // A fault of the module itself fails the unit, never passes it over.
    QTest::newRow("card file fault") << QStringLiteral("22") << int(erModuleFault);
    QTest::newRow("speed change refused") << QStringLiteral("24") << int(erModuleFault);
}

void TestFunctionSteps::aFailingUnitLetsTheRunGoOn()
{
    QFETCH(QString, system);
    QFETCH(int, result);
    TScanPlantList* plan = thread->getScanPlantList();
    TScanEcuItem* failing = addUnit(*plan, 1, qPrintable(system), 1);
    TScanEcuItem* next = addUnit(*plan, 5, "2", 1);
    startRun();
    QVERIFY(waitStatus(TFunctionThread::stFinished));
    QCOMPARE(failing->iResult, result);
    QCOMPARE(failing->iPhase, kEcuPhaseDone);
    // A module fault names its reason: the module's own text.
    if (result == erModuleFault) {
        QCOMPARE(failing->resultAsString(), QStringLiteral("module fault"));
        QCOMPARE(failing->strResultReason,
                 TKvomErrorText::text(system == QLatin1String("22") ? -4 : -7, TKvomErrorText::Reader::Diagnosis));
        QVERIFY(!failing->strResultReason.isEmpty());
    }
    // A unit that never reached its link files no rows.
    if (result != 11)
        QVERIFY(failing->lstInfoResults.isEmpty() && failing->lstErrorResults.isEmpty());
    // The module was reset and the next unit ran as usual.
    QCOMPARE(next->iResult, int(erChecked));
    QCOMPARE(next->lstErrorResults.count(), 100);
}

void TestFunctionSteps::aModuleGoneLeavesTheRestNotChecked()
{
    // The module goes away (its process killed) while the second unit is
    // linked; the units after it are never reached.
    TScanPlantList* plan = thread->getScanPlantList();
    TScanEcuItem* refused = addUnit(*plan, 1, "6", 1);
    TScanEcuItem* lost = addUnit(*plan, 1, "14", 1);
    TScanEcuItem* third = addUnit(*plan, 1, "2", 1);
    TScanEcuItem* airbag = addUnit(*plan, 12, "2", 1);
    startRun();
    QVERIFY(waitStatus(TFunctionThread::stFinished));
    QVERIFY(link->sim.vanished());

    // The image refused before the module went: its own result.
    QCOMPARE(refused->iResult, int(erNotRecognized));
    // The unit being read when the module went got no answer; those after
    // it were never reached: neither reads as done or already checked.
    QCOMPARE(lost->iResult, int(erNoAnswer));
    QCOMPARE(lost->resultAsString(), QStringLiteral("no answer"));
    for (TScanEcuItem* unit : {third, airbag}) {
        QCOMPARE(unit->iResult, int(erNotChecked));
        QCOMPARE(unit->resultAsString(), QStringLiteral("Not checked"));
        QVERIFY(unit->lstErrorResults.isEmpty());
    }
    for (TScanEcuItem* unit : {refused, lost, third, airbag})
        QCOMPARE(unit->iPhase, kEcuPhaseDone);
}

void TestFunctionSteps::aFailedLoadNamesItsCause_data()
{
    QTest::addColumn<QString>("system");
    QTest::addColumn<bool>("pause");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");
    const QString silent = QStringLiteral("Il modulo autodiagnosi non risponde.");
    // The module stops at the second block past what the upload waits for
    // a block.
    QTest::newRow("pause during the upload") << QStringLiteral("28") << true << QStringLiteral("no answer") << silent;
    QTest::newRow("no block answered") << QStringLiteral("30") << false << QStringLiteral("no answer") << silent;
    QTest::newRow("a step after the upload unanswered") << QStringLiteral("36") << false << QStringLiteral("no answer")
                                                        << silent;
    // The module answers, but refuses: its fault, with what it refused.
    QTest::newRow("a step after the upload refused")
        << QStringLiteral("34") << false << QStringLiteral("module fault")
        << QStringLiteral("Il modulo autodiagnosi ha rifiutato il caricamento del sistema.");
    // The module answered the block naming the system with a refusal: the
    // system is not recognised.
    QTest::newRow("image refused") << QStringLiteral("6") << false << QStringLiteral("NOT recognized") << QString();
}

void TestFunctionSteps::aFailedLoadNamesItsCause()
{
    QFETCH(QString, system);
    QFETCH(bool, pause);
    QFETCH(QString, text);
    QFETCH(QString, reason);
    TScanPlantList* plan = thread->getScanPlantList();
    TScanEcuItem* failing = addUnit(*plan, 1, qPrintable(system), 1);
    TScanEcuItem* next = addUnit(*plan, 5, "2", 1);
    startRun();
    QVERIFY(waitStatus(TFunctionThread::stFinished));
    QCOMPARE(link->sim.pausedOnce(), pause);
    QCOMPARE(failing->iPhase, kEcuPhaseDone);
    QCOMPARE(failing->resultAsString(), text);
    QCOMPARE(failing->strResultReason, reason);
    QVERIFY(failing->lstInfoResults.isEmpty() && failing->lstErrorResults.isEmpty());
    // The module was loaded afresh for the next unit.
    QCOMPARE(next->iResult, int(erChecked));
    QCOMPARE(next->lstErrorResults.count(), 100);
}

void TestFunctionSteps::aPauseDuringTheLoadEndsTheUnit_data()
{
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("errors");
    QTest::addColumn<QString>("reason");
    // The module stops for 800 ms at the second block, less than the upload
    // waits for it in all, and answers what was sent meanwhile afterwards:
    // the load goes on and the unit is read (a system without a manual
    // procedure: a unit with one loads nothing and waits for the mechanic).
    QTest::newRow("upload") << QStringLiteral("32") << QString() << QStringLiteral("NOT OK") << 1 << QString();
    // At the card check, which is asked again: outlasted too.
    QTest::newRow("card check") << QStringLiteral("38") << QStringLiteral("CARD") << QStringLiteral("NOT OK") << 1
                                << QString();
    // At the release, asked once and waited for less: the module is silent.
    QTest::newRow("release") << QStringLiteral("38") << QStringLiteral("RELEASE") << QStringLiteral("no answer") << 0
                             << QStringLiteral("Il modulo autodiagnosi non risponde.");
}

// However the load of the unit ends, the run goes on to the next unit and
// reaches its end.
void TestFunctionSteps::aPauseDuringTheLoadEndsTheUnit()
{
    QFETCH(QString, system);
    QFETCH(QString, request);
    QFETCH(QString, text);
    QFETCH(int, errors);
    QFETCH(QString, reason);
    if (!request.isEmpty())
        link->sim.pauseAt(request, -1, 800);
    TScanPlantList* plan = thread->getScanPlantList();
    TScanEcuItem* paused = addUnit(*plan, 1, qPrintable(system), 1);
    TScanEcuItem* next = addUnit(*plan, 5, "2", 1);
    startRun();
    QVERIFY(waitStatus(TFunctionThread::stFinished));
    QVERIFY(link->sim.pausedOnce());
    QCOMPARE(paused->iPhase, kEcuPhaseDone);
    QCOMPARE(paused->resultAsString(), text);
    QCOMPARE(paused->lstErrorResults.count(), errors);
    QCOMPARE(paused->strResultReason, reason);
    QCOMPARE(next->iResult, int(erChecked));
    QCOMPARE(next->lstErrorResults.count(), 100);
}

void TestFunctionSteps::aPauseOfTheLineIsNeverOk_data()
{
    QTest::addColumn<QString>("system");
    QTest::addColumn<bool>("pause");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("text");
    // The unit stores its error a moment after its link starts.
    QTest::newRow("no pause") << QStringLiteral("16") << false << QStringList{QStringLiteral("0300")}
                              << QStringLiteral("NOT OK");
    // The module stops (as a stopped process) before the error is stored
    // and stays silent past the unit's close: nothing read.
    QTest::newRow("pause over the whole reading") << QStringLiteral("18") << true << QStringList()
                                                  << QStringLiteral("no answer");
    // The first error read, the second stored while the module is stopped:
    // what was read stands, marked as not the whole.
    QTest::newRow("pause after the first error") << QStringLiteral("20") << true
                                                 << QStringList{QStringLiteral("0301")}
                                                 << QStringLiteral("NOT OK (incomplete)");
}

void TestFunctionSteps::aPauseOfTheLineIsNeverOk()
{
    QFETCH(QString, system);
    QFETCH(bool, pause);
    QFETCH(QStringList, codes);
    QFETCH(QString, text);
    TScanPlantList* plan = thread->getScanPlantList();
    TScanEcuItem* unit = addUnit(*plan, 1, qPrintable(system), 1);
    TScanEcuItem* next = addUnit(*plan, 5, "2", 1);
    startRun();
    QVERIFY(waitStatus(TFunctionThread::stFinished));
    QCOMPARE(link->sim.pausedOnce(), pause);

    QCOMPARE(unit->iPhase, kEcuPhaseDone);
    QStringList filed;
    for (const TScanResultItem* row : unit->lstErrorResults)
        filed.append(row->strText.right(4));
    QCOMPARE(filed, codes);
    QCOMPARE(unit->resultAsString(), text);
    QCOMPARE(unit->blReadingIncomplete, pause);
    // A reading the link interrupted says why under the unit.
    QCOMPARE(unit->strResultReason.isEmpty(), !pause);
    // The run went on: the module came back for the next unit.
    QCOMPARE(next->iResult, int(erChecked));
    QCOMPARE(next->lstErrorResults.count(), 100);
}

void TestFunctionSteps::completionCheck_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<int>("times");
    QTest::addColumn<int>("result");
    // The function ended by itself on the module: checked by the user's
    // answer, and a lamp that stays on closes the unit after three checks.
    QTest::newRow("kind 2, lamp stays on") << 2 << QStringLiteral("La spia dell'operazione in eseguzione è spenta?") << 2
                                          << 11;
    QTest::newRow("kind 5") << 5 << QStringLiteral("Accendere il motore, poi confermare") << 1 << int(erChecked);
}

void TestFunctionSteps::completionCheck()
{
    QFETCH(int, kind);
    QFETCH(QString, asked);
    QFETCH(int, times);
    QFETCH(int, result);
    // A module thread that has stopped: the run is at its completion check.
    kvomThread idle(QStringLiteral("/nonexistent"));
    thread->setModuleThread(&idle);
    TScanEcuItem* unit = addUnit(*thread->getScanPlantList(), 1, "2", kind);
    questionAnswer = 0;
    thread->setCheckTime(0);
    thread->iStep = TFunctionThread::spCompletionWait;
    startRun();
    QVERIFY(waitStatus(TFunctionThread::stFinished));
    thread->kill();
    QVERIFY(thread->wait(30000));
    // The run's end asked the module thread to close its communication, and
    // on a loaded machine its worker may still be at it: it ends before the
    // thread object on this stack goes.
    testsupport::stopModuleOffGui(&idle, 30000);

    QCOMPARE(unit->iResult, result);
    QCOMPARE(unit->iPhase, kEcuPhaseDone);
    QMutexLocker lock(&messagesMutex);
    QCOMPARE(messages, QStringList(QList<QString>(times, asked)));
}

QTEST_MAIN(TestFunctionSteps)
#include "tst_functionsteps.moc"
