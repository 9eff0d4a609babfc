// The module session alone, on a bare widget, against the in-process module
// emulator: a live load, link and stop with the worker running; then, with
// the worker held still and a virtual clock, a load with a silent module, the
// control-unit choice and the re-link after it, the link wait's give-up and
// its 60 s limit, the bounded waits for a stop and for renewed lists, and a
// session destroyed while its start note is read.

#include "core/globals.h"
#include "core/tclock.h"
#include "dialogs/tscanecu.h"
#include "link/kvomcodes.h"
#include "link/kvomtestrig.h"
#include "link/kvomtiming.h"
#include "link/leggikvom1.h"
#include "session/tmodulesession.h"
#include "shell/commonarea.h"
#include "shell/genericpluginform.h"
#include "tests/dialogs/textfixture.h"
#include "tests/link/kvominstallation.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/formmodule.h"
#include "tests/support/modulerig.h"
#include "widgets/messageboxes.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tmessagebox.h"
#include "widgets/tselectbox.h"

#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <QThread>

#include <functional>
#include <memory>

using namespace linktest;

class TestModuleSession : public QObject, protected FormModuleBench
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(setUpFormCase(env, [this](QGenericFormModal* d) -> TModalAnswer {
            if (auto* box = qobject_cast<TMessageBox*>(d))
                seen << QStringLiteral("box:") + box->getTextLabel()->text().simplified();
            return {true, 0, 0};
        }));
    }

    void cleanupTestCase() { tearDownFormCase(); }

    void init()
    {
        QString error;
        QVERIFY2(openFormModule(error), qPrintable(error));
        seen.clear();
        form = std::make_unique<QWidget>();
        form->resize(320, 240);
    }

    void cleanup()
    {
        dialogtest::dropPendingModalActions();
        session.reset();
        form.reset();
        TClock::setCurrent(nullptr);
        clock.reset();
        closeFormModule();
    }

    // The worker runs: the fixture system loads, the control unit links,
    // and the stop ends with the module idle and the close confirmed.
    void liveLoadLinkAndStop()
    {
        link->sim.setScenario(parsedScenario(fixture::scenario()));
        t->start();
        newSession(10);
        session->systemVariant = fixture::VARIANT;
        session->systemFile = fixture::muxSetting();
        QVERIFY(session->beginLoad(fixture::SYSTEM));
        QTRY_VERIFY_WITH_TIMEOUT(seen.contains(QStringLiteral("loaded:0")), 30000);
        QVERIFY(t->blSystemLoaded.load());
        QCOMPARE(session->step(), TModuleSession::Step::Idle);

        openLinkBox();
        session->startLink(10);
        QCOMPARE(session->step(), TModuleSession::Step::LinkWait);
        QTRY_VERIFY_WITH_TIMEOUT(seen.contains(QStringLiteral("settled:%1:0").arg(TKvomStatus::LINKED)), 30000);
        QVERIFY(session->waitBox()->isHidden());
        QVERIFY(!session->relinking());

        t->startStopThread(TKvomTypes::RUN_IDLE);
        t->requestStopComunicazione();
        int stopped = 1;
        session->waitForStop(true, [&stopped](int result) { stopped = result; });
        QCOMPARE(session->step(), TModuleSession::Step::StopWait);
        QTRY_VERIFY_WITH_TIMEOUT(session->step() == TModuleSession::Step::Idle, 30000);
        QCOMPARE(stopped, 0);
        QVERIFY(!t->isRunning());
        QVERIFY(t->stopComunicazioneServed());
    }

    // A module thread that stays busy: the look reports it each time and
    // gives up as a silent module after the scan dialog's idle limit.
    void silentModuleEndsTheLoad()
    {
        useVirtualClock();
        KvomTestRig(*t).iRunState() = TKvomTypes::RUN_INIT_AND_LOAD;
        newSession(10);
        QVERIFY(!session->beginLoad(fixture::SYSTEM));   // busy: nothing queued
        clock->advance(1);
        QCOMPARE(seen.value(0), QStringLiteral("busy:0:first"));
        clock->advance(TScanEcu::MODULE_IDLE_LIMIT_MS);
        QVERIFY(!seen.contains(QStringLiteral("loaded:%1").arg(modulesession::kModuleSilent)));
        clock->advance(2 * modulesession::kLoadPollMs);
        QCOMPARE(seen.last(), QStringLiteral("loaded:%1").arg(modulesession::kModuleSilent));
        QCOMPARE(session->step(), TModuleSession::Step::Idle);
        KvomTestRig(*t).iRunState() = TKvomTypes::RUN_IDLE;
    }

    // Two control units to choose from: the choice fills its rows while
    // open, the unit picked goes to the module, and the re-link after it
    // keeps its caption and its result's receiver. Escape instead idles
    // the module.
    void unitChoiceThenRelink_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("chosen") << false;
        QTest::newRow("left") << true;
    }

    void unitChoiceThenRelink()
    {
        QFETCH(bool, escape);
        useVirtualClock();
        KvomTestRig(*t).blSystemLoaded() = true;
        newSession(10);
        openLinkBox();
        session->startLink(10);
        KvomTestRig(*t).iStatus() = TKvomStatus::CHOOSE_UNIT;
        clock->advance(10);
        QCOMPARE(seen.last(), QStringLiteral("settled:%1:0").arg(TKvomStatus::CHOOSE_UNIT));
        session->openUnitChoice(QStringLiteral("Selezione centralina"));
        QCOMPARE(session->step(), TModuleSession::Step::UnitChoice);
        TSelectBox* choice = session->unitBox();
        QVERIFY(choice && choice->isVisible());
        QCOMPARE(choice->count(), 17);
        clock->advance(100);
        QCOMPARE(session->step(), TModuleSession::Step::UnitChoice);

        if (escape) {
            QTest::keyClick(choice, Qt::Key_Escape);
        } else {
            choice->lstbxItems->setSelected(1);
            choice->done(1);
        }
        clock->advance(100);
        QVERIFY(!session->unitBox());
        if (escape) {
            QCOMPARE(seen.last(), QStringLiteral("unit:left"));
            QCOMPARE(t->getThreadRunningState(), TKvomTypes::RUN_IDLE);
            KvomTestRig(*t).blSystemLoaded() = false;
            return;
        }
        QCOMPARE(seen.last(), QStringLiteral("unit:chosen"));
        QCOMPARE(t->iEcuToSelect.load(), 1);

        int relinked = -1;
        openLinkBox();
        session->startRelink(QStringLiteral("#*/?01"), [&relinked](int result) { relinked = result; });
        QVERIFY(session->relinking());
        KvomTestRig(*t).iStatus() = TKvomStatus::LINKED;
        clock->advance(100);
        QCOMPARE(seen.last(), QStringLiteral("settled:%1:0").arg(TKvomStatus::LINKED));
        QCOMPARE(session->relinkCaption(), QStringLiteral("#*/?01"));
        // The owner ends the re-link with its result.
        std::function<void(int)> done = session->takeLinkDone();
        QVERIFY(done);
        done(1);
        QCOMPARE(relinked, 1);
        KvomTestRig(*t).blSystemLoaded() = false;
    }

    // The link wait: the give-up button from 20 s (the user's answer ends
    // the wait), and the link taken as lost after 60 s of status 40.
    void linkWaitGiveUpAndLimit()
    {
        useVirtualClock();
        KvomTestRig(*t).blSystemLoaded() = true;
        newSession(10);
        openLinkBox();
        session->startLink(10);
        TMessageBox* box = session->waitBox();
        clock->advance(19990);
        QVERIFY(box->getButton(1)->isHidden());
        clock->advance(10);
        QVERIFY(!box->getButton(1)->isHidden());
        box->setResult(1);
        clock->advance(10);
        QCOMPARE(seen.last(), QStringLiteral("gave up"));

        seen.clear();
        openLinkBox();
        session->startLink(10);
        clock->advance(modulesession::kLinkLimitMs);
        QVERIFY(seen.isEmpty());
        clock->advance(20);
        QCOMPARE(seen, QStringList{QStringLiteral("settled:%1:0").arg(TKvomStatus::LINK_ENDED)});
        QVERIFY(session->waitBox()->isHidden());
        KvomTestRig(*t).blSystemLoaded() = false;
    }

    // The stop waits: for the idle module alone (unbounded, as the module
    // ends its run on its own), and with the close to be confirmed, which
    // nobody confirms here: then(-1) after the limit.
    void stopWaits()
    {
        useVirtualClock();
        newSession(10);
        KvomTestRig(*t).iRunState() = TKvomTypes::RUN_COMMUNICATE;
        int result = 1;
        session->waitForStop(false, [&result](int r) { result = r; });
        clock->advance(60000);
        QCOMPARE(session->step(), TModuleSession::Step::StopWait);
        KvomTestRig(*t).iRunState() = TKvomTypes::RUN_IDLE;
        clock->advance(10);
        QCOMPARE(session->step(), TModuleSession::Step::Idle);
        QCOMPARE(result, 0);

        t->requestStopComunicazione();
        session->waitForStop(true, [&result](int r) { result = r; });
        clock->advance(5000);
        QCOMPARE(session->step(), TModuleSession::Step::StopWait);
        clock->advance(20);
        QCOMPARE(session->step(), TModuleSession::Step::Idle);
        QCOMPARE(result, -1);
    }

    // Renewed lists: the change box while the module applies them; then
    // (true) once it has, or the owner's late box after 30 s and then(false).
    void listsWaitIsBounded_data()
    {
        QTest::addColumn<bool>("appliedInTime");
        QTest::newRow("applied") << true;
        QTest::newRow("never applied") << false;
    }

    void listsWaitIsBounded()
    {
        QFETCH(bool, appliedInTime);
        useVirtualClock();
        newSession(10);
        KvomTestRig(*t).blParamsApplying() = true;
        KvomTestRig(*t).blStatesApplying() = true;
        int applied = -1;
        session->waitForListsApplied([&applied](bool ok) { applied = ok ? 1 : 0; });
        QVERIFY(session->waitingForLists());
        TMessageBox* box = form->findChild<TMessageBox*>();
        QVERIFY(box && box->isVisible());
        clock->advance(29900);
        QCOMPARE(applied, -1);
        if (appliedInTime) {
            KvomTestRig(*t).blParamsApplying() = false;
            KvomTestRig(*t).blStatesApplying() = false;
        }
        clock->advance(200);
        QCOMPARE(applied, appliedInTime ? 1 : 0);
        QCOMPARE(seen, appliedInTime ? QStringList{} : QStringList{QStringLiteral("lists late")});
        QVERIFY(!session->waitingForLists());
        QVERIFY(!form->findChild<TMessageBox*>());
        KvomTestRig(*t).blParamsApplying() = false;
        KvomTestRig(*t).blStatesApplying() = false;
    }

    // Destroyed while the start note is read (the reader held at the line
    // for seconds): the destruction does not wait for the reader, which
    // ends on its own and is joined later; its result goes nowhere.
    void destroyedDuringTheStartNoteRead()
    {
        useVirtualClock();
        newSession(10);
        QVERIFY(!session->readStartNote(100));   // no note for this system
        t->holdOffExchanges(3000);
        QVERIFY(session->readStartNote(287));
        QCOMPARE(session->step(), TModuleSession::Step::NoteWait);
        session.reset();
        QCOMPARE(t->callerOperationsRunning(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(t->callerOperationsRunning(), 0, 60000);
        QCoreApplication::processEvents();
        QVERIFY(seen.isEmpty());
    }

    // The tick's look at the link: what the owner is to do for each status,
    // a module failure first.
    void tickLook_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("word");
        QTest::addColumn<int>("link");
        using L = TModuleSession::TickLink;
        QTest::newRow("linked") << int(TKvomStatus::LINKED) << 0 << int(L::Linked);
        QTest::newRow("dropped") << int(TKvomStatus::POLLING) << 0 << int(L::Dropped);
        QTest::newRow("ended") << int(TKvomStatus::LINK_ENDED) << 0 << int(L::Lost);
        QTest::newRow("ended, second form") << int(TKvomStatus::LINK_ENDED_2) << 0 << int(L::Lost);
        QTest::newRow("started") << int(TKvomStatus::STARTED) << 0 << int(L::Waiting);
        QTest::newRow("linked but failed") << int(TKvomStatus::LINKED) << -11 << int(L::Failed);
    }

    void tickLook()
    {
        QFETCH(int, status);
        QFETCH(int, word);
        QFETCH(int, link);
        newSession(10);
        KvomTestRig(*t).iStatus() = status;
        KvomTestRig(*t).iErrorCode() = word;
        TerroriA errors[TKvomCapacity::ERRORS];
        TinfoA infos[TKvomCapacity::INFOS];
        int errorCount = -1;
        int infoCount = -1;
        const TModuleSession::TickLook look = session->lookAtTick(errors, errorCount, infos, infoCount);
        QCOMPARE(int(look.link), link);
        QCOMPARE(look.status, status);
        QCOMPARE(look.infoResult < 0, word < 0);
        KvomTestRig(*t).iErrorCode() = 0;
        KvomTestRig(*t).iStatus() = TKvomStatus::STARTED;
    }

    // The module or the wait box gone during the link wait ends it.
    void linkGoneWithTheModule()
    {
        useVirtualClock();
        KvomTestRig(*t).blSystemLoaded() = true;
        newSession(10);
        openLinkBox();
        session->startLink(10);
        CommonArea->pKvomThread = nullptr;
        clock->advance(10);
        QCOMPARE(seen, QStringList{QStringLiteral("link gone")});
        CommonArea->pKvomThread = t;
        KvomTestRig(*t).blSystemLoaded() = false;
    }

    // The module thread's signals reach the session at once, with every
    // poll a virtual hour away. Waiting on the link, a lost link ends the
    // wait with the look the poll would take (once the wait looked once); waiting for the close, the
    // confirmed end of the communication ends it; waiting on nothing, the
    // lost link and the renewed lists go to the owner's hooks.
    void moduleSignalsAreHeardBeforeThePoll()
    {
        useVirtualClock();
        KvomTestRig(*t).blSystemLoaded() = true;
        newSession(kHour);
        openLinkBox();
        KvomTestRig(*t).iStatus() = TKvomStatus::LINK_ENDED;
        session->startLink(kHour);
        // Before the first look the status may still be the last link's:
        // a signal about it is left to that look.
        emitFromAnotherThread([this] { emit t->linkLost(); });
        QCoreApplication::processEvents();
        QVERIFY(seen.isEmpty());
        KvomTestRig(*t).iStatus() = TKvomStatus::STARTED;
        clock->advance(kHour);
        QCOMPARE(session->step(), TModuleSession::Step::LinkWait);
        KvomTestRig(*t).iStatus() = TKvomStatus::LINK_ENDED;
        emitFromAnotherThread([this] { emit t->linkLost(); });
        QTRY_COMPARE(seen, QStringList{QStringLiteral("settled:%1:0").arg(TKvomStatus::LINK_ENDED)});
        QVERIFY(session->waitBox()->isHidden());

        seen.clear();
        int closed = 1;
        t->requestStopComunicazione();
        session->waitForStop(true, [&closed](int result) { closed = result; });
        clock->advance(0);
        QCOMPARE(session->step(), TModuleSession::Step::StopWait);
        KvomTestRig(*t).closesServed() = KvomTestRig(*t).closesAsked().load();   // the worker served it
        emitFromAnotherThread([this] {
            emit t->operationDone(TKvomOperation::STOP_COMMUNICATION, TKvomResult::DONE);
        });
        QTRY_COMPARE(closed, 0);
        QCOMPARE(session->step(), TModuleSession::Step::Idle);

        emitFromAnotherThread([this] { emit t->linkLost(); });
        QTRY_COMPARE(seen, QStringList{QStringLiteral("lost")});
        emitFromAnotherThread([this] { emit t->listsChanged(); });
        QTRY_COMPARE(seen, (QStringList{QStringLiteral("lost"), QStringLiteral("lists")}));
        KvomTestRig(*t).iStatus() = TKvomStatus::STARTED;
        KvomTestRig(*t).blSystemLoaded() = false;
    }

    // Renewed lists applied: the change box goes when the module says it
    // renewed them, not at the next poll; the owner's hook is not asked.
    void listsAppliedEndTheWaitAtOnce()
    {
        useVirtualClock();
        TModuleSession::Timing timing;
        timing.applyPollMs = kHour;
        timing.applyLimitMs = 2 * kHour;
        newSession(10, timing);
        KvomTestRig(*t).blParamsApplying() = true;
        KvomTestRig(*t).blStatesApplying() = true;
        int applied = -1;
        session->waitForListsApplied([&applied](bool ok) { applied = ok ? 1 : 0; });
        KvomTestRig(*t).blParamsApplying() = false;
        KvomTestRig(*t).blStatesApplying() = false;
        emitFromAnotherThread([this] { emit t->listsChanged(); });
        QTRY_COMPARE(applied, 1);
        QVERIFY(seen.isEmpty());
        QVERIFY(!session->waitingForLists());
    }

    // A module thread replaced: what the old one still says is not heard,
    // the new one is heard from the next look on.
    void aReplacedModuleIsNotHeard()
    {
        newSession(10);
        CommonArea->pKvomThread = nullptr;
        session->listen();
        emit t->linkLost();
        emit t->listsChanged();
        QCoreApplication::processEvents();
        QVERIFY(seen.isEmpty());
        CommonArea->pKvomThread = t;
        session->listen();
        emit t->linkLost();
        QTRY_COMPARE(seen, QStringList{QStringLiteral("lost")});
    }

    // A session whose form is retired (every QTimer under it stopped, as
    // the shell stops them for a form it cannot delete at once): a signal
    // of the module thread takes no look for the stop it waited on, and
    // what was to follow the stop does not run.
    void retiredPollTakesNoLook()
    {
        TModuleSession::Timing timing;
        timing.stopPollMs = kHour;
        newSession(10, timing);
        KvomTestRig(*t).iRunState() = TKvomTypes::RUN_COMMUNICATE;
        int result = 1;
        session->waitForStop(false, [&result](int r) { result = r; });
        // Its first look found the module still running.
        QTRY_COMPARE(session->timer()->interval(), kHour);
        for (QTimer* timer : session->findChildren<QTimer*>())
            timer->stop();
        KvomTestRig(*t).iRunState() = TKvomTypes::RUN_IDLE;
        emitFromAnotherThread([this] { emit t->operationDone(TKvomOperation::LOAD, TKvomResult::DONE); });
        emitFromAnotherThread([this] { emit t->linkLost(); });
        QCoreApplication::processEvents();
        QCOMPARE(result, 1);
        QCOMPARE(session->step(), TModuleSession::Step::StopWait);
    }

    // The boxes the session shows without waiting in them, the load's, the
    // lists' change box and the control units' choice, wait unseen while
    // the owner's screen is not in front (a question or another form over
    // it) and come once it is.
    void boxesShownOnlyForTheScreenInFront()
    {
        useVirtualClock();
        newSession(10);
        bool front = false;
        QObject shell;
        messagebox::setScreensInFront(&shell, [&front](const QObject*) { return front; });
        session->showLoadBox(true);
        TMessageBox* load = session->waitBox();
        QVERIFY(load && !load->isVisible());
        KvomTestRig(*t).blParamsApplying() = true;
        KvomTestRig(*t).blStatesApplying() = true;
        session->waitForListsApplied([](bool) {});
        TMessageBox* change = nullptr;
        for (TMessageBox* box : form->findChildren<TMessageBox*>())
            if (box != load)
                change = box;
        QVERIFY(change && !change->isVisible());
        session->openUnitChoice(QStringLiteral("Selezione centralina"));
        TSelectBox* units = session->unitBox();
        QVERIFY(units && !units->isVisible());
        QTest::qWait(150);
        QVERIFY(!load->isVisible() && !change->isVisible() && !units->isVisible());
        front = true;
        QTRY_VERIFY(load->isVisible() && change->isVisible() && units->isVisible());
        messagebox::setScreensInFront(nullptr, {});
        KvomTestRig(*t).blParamsApplying() = false;
        KvomTestRig(*t).blStatesApplying() = false;
    }

private:
    void useVirtualClock()
    {
        clock = std::make_shared<TVirtualClock>();
        TClock::setCurrent(clock);
    }

    static constexpr int kHour = 3600 * 1000;

    // Emits as the worker does: from a thread of its own.
    static void emitFromAnotherThread(std::function<void()> emitIt)
    {
        std::unique_ptr<QThread> emitter(QThread::create(std::move(emitIt)));
        emitter->start();
        emitter->wait();
    }

    void newSession(int linkPollMs, TModuleSession::Timing timing = {})
    {
        timing.linkPollMs = linkPollMs;
        session = std::make_unique<TModuleSession>(
            form.get(), [] { return CommonArea ? CommonArea->pKvomThread : nullptr; }, timing);
        TModuleSession::Hooks hooks;
        hooks.makeBox = [this](int buttons, const QString& caption, const QString& text) {
            auto* box = new TMessageBox(form.get(), strImagesPath, 750, 450, scalefactory, buttons, 0, true);
            box->setCaption(caption);
            box->setText(text, false);
            return box;
        };
        hooks.loadBusy = [this](const modulesession::LoadWait::Look& look) {
            if (look.firstBusy)
                seen << QStringLiteral("busy:%1:first").arg(look.busyMs);
        };
        hooks.loaded = [this](int word) { seen << QStringLiteral("loaded:%1").arg(word); };
        hooks.noteRead = [this](int found) { seen << QStringLiteral("note:%1").arg(found); };
        hooks.linkGaveUp = [this] { seen << QStringLiteral("gave up"); };
        hooks.linkSettled = [this](int status, int info) {
            seen << QStringLiteral("settled:%1:%2").arg(status).arg(info < 0 ? info : 0);
        };
        hooks.linkGone = [this] { seen << QStringLiteral("link gone"); };
        hooks.unitChoiceEnded = [this](TModuleSession::UnitOutcome outcome) {
            seen << (outcome == TModuleSession::UnitOutcome::Chosen ? QStringLiteral("unit:chosen")
                     : outcome == TModuleSession::UnitOutcome::Left ? QStringLiteral("unit:left")
                                                                     : QStringLiteral("unit:gone"));
        };
        hooks.listsLate = [this] { seen << QStringLiteral("lists late"); };
        hooks.linkLost = [this] { seen << QStringLiteral("lost"); };
        hooks.listsChanged = [this] { seen << QStringLiteral("lists"); };
        session->setHooks(std::move(hooks));
    }

    // The wait box of a link, as the forms prepare it.
    void openLinkBox()
    {
        QPointer<TMessageBox>& wait = session->waitBox();
        delete wait.data();
        wait = new TMessageBox(form.get(), strImagesPath, 750, 450, scalefactory, 1, 0, true);
        wait->init(true, true, true, true);
        modulesession::prepareLinkWaitBox(wait, strImagesPath);
        wait->show();
    }

    dialogtest::Environment env;
    QStringList seen;
    std::shared_ptr<TVirtualClock> clock;
    std::unique_ptr<QWidget> form;
    std::unique_ptr<TModuleSession> session;
};

QTEST_MAIN(TestModuleSession)
#include "tst_modulesession.moc"
