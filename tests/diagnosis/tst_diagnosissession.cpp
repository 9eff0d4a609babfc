// The diagnosis session against the in-process module emulator: an EOBD
// start loads system 100 and links without the ignition box; the load and
// link waits crossed on a virtual clock (the wait text from 28 s, the
// give-up button from 20 s, the link-lost box after 60 s) while the module
// thread's state is held; the boxes of the module's result codes; the
// control-unit rows; a stop with an idle module. Every box is answered, and
// its text kept, by the process-wide modal answerer.

#include "core/globals.h"
#include "core/offthread.h"
#include "core/tclock.h"
#include "core/tparsestrings.h"
#include "diagnosis/tdiagnosiform.h"
#include "dialogs/tactivationform.h"
#include "dialogs/tscanecu.h"
#include "link/kvomcodes.h"
#include "link/kvomtestrig.h"
#include "link/kvomtiming.h"
#include "shell/commonarea.h"
#include "shell/genericpluginform.h"
#include "tests/dialogs/textfixture.h"
#include "tests/link/kvominstallation.h"
#include "tests/support/catalogues.h"
#include "tests/support/keypad.h"
#include "tests/support/diagnosismodule.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/modulerig.h"
#include "widgets/messageboxes.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tinputdata.h"
#include "widgets/tlabel.h"
#include "widgets/tmessagebox.h"
#include "widgets/tparameterlist.h"
#include "widgets/tselectbox.h"

#include <QApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace linktest;

namespace {

const QString kIgnitionHint = QStringLiteral("Assicurarsi di avere il quadro acceso");
const QString kLinkLost = QStringLiteral("La comunicazione con\nl'impianto veicolo è\ninterrotta.\nVerificare le "
                                         "connessioni.\nVerificare la presenza dell'alimentazione\nsulla presa "
                                         "autodiagnosi");
const QString kLoadFailed = QStringLiteral("Errore durante il caricamento del sistema autodiagnosi");

QString boxText(TMessageBox* box)
{
    return box ? box->getTextLabel()->text().simplified() : QString();
}

} // namespace

class TestDiagnosisSession : public QObject, protected DiagnosisModuleBench
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(setUpFormCase(env, [this](QGenericFormModal* d) -> TModalAnswer {
            if (auto* box = qobject_cast<TMessageBox*>(d)) {
                boxTexts.append(boxText(box));
                if (promptShown())
                    boxesOverPrompt.append(boxText(box));
                // The form goes while this box is open, as the main window
                // deletes a screen it closes; the box goes with it.
                // Left for the test's keys.
                if (!byKeys.isEmpty() && boxTexts.last() == byKeys)
                    return {};
                if (!closeFormUnder.isEmpty() && boxTexts.last() == closeFormUnder) {
                    QTimer::singleShot(0, box, [this] {
                        delete form;
                        form = nullptr;
                    });
                    return {};
                }
            }
            return {true, 1, 0};
        }));
    }

    void cleanupTestCase() { tearDownFormCase(); }

    void init()
    {
        QString error;
        QVERIFY2(openFormModule(error), qPrintable(error));
        boxTexts.clear();
        closeFormUnder.clear();
        byKeys.clear();
    }

    void cleanup()
    {
        dialogtest::dropPendingModalActions();
        boxesOverPrompt.clear();
        delete form;
        form = nullptr;
        TClock::setCurrent(nullptr);
        closeFormModule();
        TKvomTiming::setScale(0.05);
    }

    void eobdStartLoadsSystem100()
    {
        QVERIFY(writeEobdSystem());
        link->sim.setScenario(parsedScenario(fixture::scenario()));
        t->start();
        CommonArea->carDatabase.iPlantCode = 7;  // a plant, but the EOBD mode wins
        form = testsupport::withCatalogues(new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi")));
        QSignalSpy settled(form, &TDiagnosiForm::sessionSettled);
        form->runPlugin(1);
        QTRY_VERIFY_WITH_TIMEOUT(!settled.isEmpty(), 30000);
        QCOMPARE(form->systemNumber, 100);
        QVERIFY(form->blEobd);
        QCOMPARE(link->sim.loadedSystem(), 100);
        QVERIFY2(form->pages.lblDescrizioneCentralina->text().startsWith(QStringLiteral("SISTEMA EOBD")),
                 qPrintable(form->pages.lblDescrizioneCentralina->text()));
        QVERIFY(!boxTexts.contains(kIgnitionHint.simplified()));
        QVERIFY(form->raisedEvents().contains(QStringLiteral("onAdModuleComunicationEnstablished")));
        // A second run while the session is set up changes nothing.
        const int events = form->raisedEvents().size();
        form->runPlugin(0);
        QCOMPARE(form->raisedEvents().size(), events);
        QCOMPARE(form->runMode, 1);
    }

    // A load that fails says why in its box: the module silent (stopped
    // during the upload, or never answering a block), or what it refused.
    void aFailedLoadNamesItsCause_data()
    {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QString>("reason");
        const QString silent = QStringLiteral("Il modulo autodiagnosi non risponde.");
        QTest::newRow("pause during the upload") << QByteArray("[system 100 upload]\npause_at=1\npause_ms=9000\n")
                                                 << silent;
        QTest::newRow("no block answered") << QByteArray("[system 100 upload]\nsilent_from=0\n") << silent;
        QTest::newRow("a step after the upload refused")
            << QByteArray("[system 100 faults]\nrefuse=RELEASE\n")
            << QStringLiteral("Il modulo autodiagnosi ha rifiutato il caricamento del sistema.");
    }

    void aFailedLoadNamesItsCause()
    {
        QFETCH(QByteArray, section);
        QFETCH(QString, reason);
        // The upload's six waits for a block, at least a second each here,
        // stay well within the load's bound, which the time scale shortens.
        TKvomTiming::setScale(0.5);
        QVERIFY(writeEobdSystem());
        link->sim.setScenario(parsedScenario(fixture::scenario() + "\n" + section));
        t->start();
        CommonArea->carDatabase.iPlantCode = 7;
        form = testsupport::withCatalogues(new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi")));
        QSignalSpy settled(form, &TDiagnosiForm::sessionSettled);
        form->runPlugin(1);
        QTRY_VERIFY_WITH_TIMEOUT(!settled.isEmpty(), 60000);
        QCOMPARE(settled.first().first().toInt(), 0);
        // Two sentences: the failure, then its cause.
        QCOMPARE(boxTexts, QStringList{(kLoadFailed + QStringLiteral(".\n") + reason).simplified()});
    }

    // A pending update of the module's own software ends the load without
    // a box: the update takes over.
    void updatePendingEndsTheLoadWithoutBox()
    {
        QVERIFY(data->writeScrambled(100, "____.sys", namedImage("EOBD", 100, 1300)));
        link->sim.setScenario(parsedScenario(fixture::scenario()));
        t->setFirmwareUpdate(true, QStringLiteral("firmware.exe"));
        t->start();
        form = testsupport::withCatalogues(new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi")));
        QSignalSpy settled(form, &TDiagnosiForm::sessionSettled);
        form->runPlugin(1);
        QTRY_VERIFY_WITH_TIMEOUT(!settled.isEmpty(), 30000);
        QCOMPARE(settled.first().first().toInt(), 0);
        QCOMPARE(t->iErrorCode.load(), TDiagnosiForm::kErrorUpdatePending);
        QVERIFY(boxTexts.isEmpty());
        QVERIFY(form->raisedEvents().contains(QStringLiteral("onAdModuleComunicationError")));
        t->setFirmwareUpdate(false, QString());
    }

    // A system that announces a start note: the module's note becomes the
    // ignition hint, read without holding up the screen.
    void startNoteBecomesTheHint()
    {
        const int system = 334;
        QVERIFY(data->writeScrambled(system, "____.sys", namedImage("NOTE", system, 1300)));
        QVERIFY(data->writeScrambled(system, "____.zip", fixture::keyTable()));
        QVERIFY(data->writePlain(system, ".ini", fixture::listMasks()));
        // Without key requests: a pending one hides the note's mark.
        QByteArray scenario = fixture::scenario();
        scenario.replace("[keys]\nrequests=1A\n", "");
        link->sim.setScenario(parsedScenario(scenario + "[module]\ninitial_message=true\n"
                                               "[activation]\nmessage=1,0,0,0x20,0\ntexts=0:3\n"));
        t->start();
        CommonArea->carDatabase.iPlantCode = 7;
        CommonArea->carDatabase.strNumeroSistema = QString::number(system);
        CommonArea->carDatabase.strSettaggioMultiplexer = fixture::muxSetting();
        form = testsupport::withCatalogues(new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi")));
        QSignalSpy settled(form, &TDiagnosiForm::sessionSettled);
        form->runPlugin(0);
        QTRY_VERIFY_WITH_TIMEOUT(form->session()->step() != TDiagnosiForm::Step::LoadWait
                                     && form->session()->step() != TDiagnosiForm::Step::LoadSettle
                                     && form->session()->step() != TDiagnosiForm::Step::NoteWait,
                                 30000);
        QVERIFY(form->session()->startNoteSystem());
        QVERIFY2(form->strKeyOnHint.contains(QStringLiteral("Uscire con")), qPrintable(form->strKeyOnHint));
        QTRY_VERIFY_WITH_TIMEOUT(!boxTexts.isEmpty(), 10000);
        QVERIFY2(boxTexts.first().contains(QStringLiteral("Uscire con")), qPrintable(boxTexts.join('|')));
    }

    // Two control units: the choice lists both, the one picked is linked,
    // and the start rows follow the link.
    void controlUnitChoice()
    {
        // Linking the unit chosen takes a loaded, sanitized machine longer
        // than a twentieth of the minute the session waits for a link.
        TKvomTiming::setScale(0.5);
        QVERIFY(writeEobdSystem());
        link->sim.setScenario(
            parsedScenario(fixture::scenario() + "[system 100 ecus]\nlist=0x0200001A,0x02000002\n"));
        t->start();
        form = testsupport::withCatalogues(new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi")));
        QSignalSpy settled(form, &TDiagnosiForm::sessionSettled);
        form->runPlugin(1);
        TSelectBox* choice = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((choice = form->findChild<TSelectBox*>()) && choice->isVisible()
                                     && !choice->lstbxItems->GetDescription(1).isEmpty(),
                                 30000);
        QVERIFY2(choice->lstbxItems->GetDescription(0).startsWith(QStringLiteral("1a Motor")),
                 qPrintable(choice->lstbxItems->GetDescription(0)));
        QVERIFY(choice->lstbxItems->GetDescription(1).startsWith(QStringLiteral("2 ")));
        choice->lstbxItems->setSelected(1);
        keypad::keyClick(choice, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!settled.isEmpty(), 30000);
        // A failed start names its box.
        QVERIFY2(settled.last().first().toInt() == 1, qPrintable(boxTexts.join(QLatin1Char('|'))));
        QVERIFY(form->report.pending());
        QCOMPARE(form->report.rows().count > 0, true);
        bool captionRow = false;
        for (const TList::Item* item = form->report.rows().head.get(); item; item = item->next.get())
            captionRow = captionRow || item->text.contains(QStringLiteral("#*/?01"));
        QVERIFY(captionRow);
        QVERIFY(form->timerUpdateDati->isActive());
    }

    void loadWaitTextFollowsTheClock()
    {
        auto clock = std::make_shared<TVirtualClock>();
        TClock::setCurrent(clock);
        // No worker runs: the thread reads as loading until the test says.
        KvomTestRig(*t).iRunState() = TKvomTypes::RUN_INIT_AND_LOAD;
        CommonArea->carDatabase.iPlantCode = 7;
        CommonArea->carDatabase.strNumeroSistema = QStringLiteral("1");
        form = testsupport::withCatalogues(new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi")));
        QSignalSpy requests(form, &TBaseWidget::requestActionEventToMainForm);
        form->runPlugin(0);
        // The first look finds the thread busy at time 0.
        clock->advance(1);
        QVERIFY(form->session()->waitBox().data() && form->session()->waitBox().data()->isVisible());
        clock->advance(27998);
        QVERIFY(form->session()->waitBox().data()->containText(QStringLiteral("Attendere prego.\nAbilitazione in corso...")));
        clock->advance(1);
        QVERIFY(form->session()->waitBox().data()->containText(QStringLiteral("Finalizzazione in corso...")));

        // The load ends with an upload failure: its box, the error event,
        // and the form asks to be closed a second later.
        KvomTestRig(*t).iErrorCode() = -14;
        KvomTestRig(*t).iRunState() = TKvomTypes::RUN_IDLE;
        clock->advance(TDiagnosiForm::kLoadPollMs);
        QCOMPARE(boxTexts, QStringList{kLoadFailed});
        QVERIFY(form->raisedEvents().contains(QStringLiteral("onAdModuleComunicationError")));
        QVERIFY(!form->session()->waitBox().data());
        clock->advance(TDiagnosiForm::kCloseAfterFailureMs - 1);
        QVERIFY(requests.isEmpty());
        clock->advance(1);
        QCOMPARE(requests.size(), 1);
        KvomTestRig(*t).iErrorCode() = 0;
    }

    // The second between a failed load and the form's close belongs to the
    // leaving: a Return on the form then starts no load, which the close
    // would tear down half-way (its boxes open, the form deleted under
    // them). The form leaves once, a second after the failure.
    void aFailedLoadLeavesWithoutAnotherStart()
    {
        auto clock = std::make_shared<TVirtualClock>();
        TClock::setCurrent(clock);
        KvomTestRig(*t).iRunState() = TKvomTypes::RUN_INIT_AND_LOAD;
        CommonArea->carDatabase.iPlantCode = 7;
        CommonArea->carDatabase.strNumeroSistema = QStringLiteral("1");
        form = testsupport::withCatalogues(new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi")));
        form->show();
        QSignalSpy requests(form, &TBaseWidget::requestActionEventToMainForm);
        form->runPlugin(0);
        clock->advance(1);
        KvomTestRig(*t).iErrorCode() = TKvomError::PORT_OPEN;
        KvomTestRig(*t).iRunState() = TKvomTypes::RUN_IDLE;
        clock->advance(TDiagnosiForm::kLoadPollMs);
        QCOMPARE(boxTexts.size(), 1);
        QCOMPARE(form->session()->step(), TDiagnosiForm::Step::Idle);

        clock->advance(TDiagnosiForm::kCloseAfterFailureMs / 2);
        keypad::keyClick(form, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(form->session()->step(), TDiagnosiForm::Step::Idle);
        QVERIFY2(!form->session()->waitBox(), qPrintable(boxText(form->session()->waitBox())));
        QCOMPARE(boxTexts.size(), 1);

        clock->advance(TDiagnosiForm::kCloseAfterFailureMs / 2);
        QCOMPARE(requests.size(), 1);
        KvomTestRig(*t).iErrorCode() = 0;
    }

    // A start that loads the system again while the acquisition tick still
    // runs (the module lost its system): the tick reads the module's port
    // failure before the load's own look. The load's path reports it, once,
    // and removes its box; the tick only ends the acquisition.
    void aLoadUnderTheTickEndsWithItsBox_data()
    {
        QTest::addColumn<bool>("loadEndedFirst");
        QTest::newRow("the load already ended") << true;
        QTest::newRow("the module still at the load") << false;
    }

    void aLoadUnderTheTickEndsWithItsBox()
    {
        QFETCH(bool, loadEndedFirst);
        auto clock = std::make_shared<TVirtualClock>();
        TClock::setCurrent(clock);
        KvomTestRig(*t).iRunState() = TKvomTypes::RUN_INIT_AND_LOAD;
        CommonArea->carDatabase.iPlantCode = 7;
        CommonArea->carDatabase.strNumeroSistema = QStringLiteral("1");
        form = testsupport::withCatalogues(new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi")));
        form->runPlugin(0);
        clock->advance(1);
        QPointer<TMessageBox> loadBox = form->session()->waitBox().data();
        QVERIFY(loadBox && loadBox->isVisible());
        QCOMPARE(form->session()->step(), TDiagnosiForm::Step::LoadWait);
        form->timerUpdateDati->setSingleShot(false);
        form->timerUpdateDati->start(form->refreshPeriod);

        KvomTestRig(*t).iErrorCode() = TKvomError::PORT_OPEN;
        if (loadEndedFirst)
            KvomTestRig(*t).iRunState() = TKvomTypes::RUN_IDLE;
        // The tick due now, ahead of the load's next look.
        form->timerUpdateDati_timeout();
        QVERIFY(!form->timerUpdateDati->isActive());
        KvomTestRig(*t).iRunState() = TKvomTypes::RUN_IDLE;
        clock->advance(TDiagnosiForm::kLoadPollMs);
        clock->advance(TDiagnosiForm::kLoadPollMs);

        QVERIFY2(!loadBox, qPrintable(boxText(loadBox)));
        QCOMPARE(form->session()->step(), TDiagnosiForm::Step::Idle);
        QCOMPARE(boxTexts.size(), 1);
        QVERIFY2(boxTexts.first().startsWith(QStringLiteral("Errore Aperura Porta Seriale")), qPrintable(boxTexts.first()));
        QCOMPARE(form->raisedEvents().count(QStringLiteral("onAdModuleComunicationError")), 1);
        KvomTestRig(*t).iErrorCode() = 0;
    }

    void loadWaitIsBounded()
    {
        auto clock = std::make_shared<TVirtualClock>();
        TClock::setCurrent(clock);
        KvomTestRig(*t).iRunState() = TKvomTypes::RUN_INIT_AND_LOAD;
        form = testsupport::withCatalogues(new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi")));
        form->runPlugin(1);
        clock->advance(TScanEcu::MODULE_IDLE_LIMIT_MS);
        QVERIFY(boxTexts.isEmpty());
        clock->advance(2 * TDiagnosiForm::kLoadPollMs);
        QCOMPARE(boxTexts, QStringList{kLoadFailed});
        KvomTestRig(*t).iRunState() = TKvomTypes::RUN_IDLE;
    }

    void linkWaitGivesUpAfterSixtySeconds()
    {
        auto clock = std::make_shared<TVirtualClock>();
        TClock::setCurrent(clock);
        // A loaded system, no worker: the link status stays 40 once the
        // link is asked for.
        KvomTestRig(*t).blSystemLoaded() = true;
        form = testsupport::withCatalogues(new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi")));
        form->strKeyOnHint = kIgnitionHint;
        QVERIFY(form->startStopAcquireData(true, true));
        QCOMPARE(boxTexts, QStringList{kIgnitionHint});
        QCOMPARE(form->session()->step(), TDiagnosiForm::Step::LinkWait);
        TMessageBox* box = form->session()->waitBox().data();
        QVERIFY(box && box->isVisible());
        QVERIFY(box->getButton(1)->isHidden());
        clock->advance(19999);
        QVERIFY(box->getButton(1)->isHidden());
        clock->advance(1);
        QVERIFY(!box->getButton(1)->isHidden());
        clock->advance(40000);
        QCOMPARE(boxTexts.size(), 1);
        QCOMPARE(form->session()->step(), TDiagnosiForm::Step::LinkWait);
        clock->advance(TDiagnosiForm::kLinkPollMs);
        QCOMPARE(boxTexts.value(1), kLinkLost.simplified());
        // No worker confirms the end of the link: the form waits for it,
        // bounded, on the clock.
        QCOMPARE(form->session()->step(), TDiagnosiForm::Step::LinkWait);
        clock->advance(TDiagnosiForm::kCloseLimitMs + TDiagnosiForm::kStopPollMs);
        QCOMPARE(form->session()->step(), TDiagnosiForm::Step::Idle);
        QCOMPARE(t->getThreadRunningState(), TKvomTypes::RUN_IDLE);
        QVERIFY(form->raisedEvents().endsWith(QStringLiteral("onEcuComunicationDown")));
        QVERIFY(!form->report.pending());
        QVERIFY(!form->timerUpdateDati->isActive());
        KvomTestRig(*t).blSystemLoaded() = false;
    }

    // The form deleted under a box of its start (its leave, Inizio, the
    // switch-off close it while the box waits for the mechanic): the start
    // touches nothing of it afterwards.
    // A start asked with the system not loaded: the load's box answers at
    // once and the run follows on the next turn. The screen ended before
    // that turn (Inizio, the switch-off, a key queued before the start's
    // turn) starts nothing: no load, no box.
    void startAskedThenEndedBeforeItsTurn()
    {
        auto clock = std::make_shared<TVirtualClock>();
        TClock::setCurrent(clock);
        KvomTestRig(*t).blSystemLoaded() = false;
        form = testsupport::withCatalogues(new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi")));
        QVERIFY(!form->startStopAcquireData(true, true));
        QVERIFY(form->endScreen(TEndReason::Home));
        // The turn, then the catalogues its texts read off the GUI thread.
        QCoreApplication::processEvents();
        QTRY_COMPARE_WITH_TIMEOUT(offthread::running(), 0, 60000);
        QCoreApplication::processEvents();
        clock->advance(TDiagnosiForm::kLoadSettleMs);
        QCoreApplication::processEvents();
        QCOMPARE(form->session()->step(), TDiagnosiForm::Step::Idle);
        for (TMessageBox* box : form->findChildren<TMessageBox*>())
            QVERIFY2(!box->isVisible(), qPrintable(box->getTextLabel()->text()));
    }

    void closedUnderABoxOfTheStart_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("linkWaitMs");
        QTest::newRow("the ignition hint") << kIgnitionHint << 0;
        QTest::newRow("the link lost after a minute") << kLinkLost << 60000 + TDiagnosiForm::kLinkPollMs;
    }

    void closedUnderABoxOfTheStart()
    {
        QFETCH(QString, box);
        QFETCH(int, linkWaitMs);
        auto clock = std::make_shared<TVirtualClock>();
        TClock::setCurrent(clock);
        KvomTestRig(*t).blSystemLoaded() = true;
        form = testsupport::withCatalogues(new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi")));
        form->strKeyOnHint = kIgnitionHint;
        closeFormUnder = box.simplified();
        const QPointer<TDiagnosiForm> alive(form);
        form->startStopAcquireData(true, true);
        clock->advance(linkWaitMs);
        QVERIFY(!alive);
        QCOMPARE(boxTexts.last(), box.simplified());
        KvomTestRig(*t).blSystemLoaded() = false;
    }

    // The link gives up while the report's km prompt is open: the lost box
    // waits behind the prompt, unseen, and comes once, after the prompt's
    // answer; the session then ends as it does without the prompt.
    void linkLostWhileTheKmPromptIsOpen()
    {
        auto clock = std::make_shared<TVirtualClock>();
        TClock::setCurrent(clock);
        KvomTestRig(*t).blSystemLoaded() = true;
        const TGlobalConfig savedConfig = globalConfig;
        const TCarDatabase savedCar = CommonArea->carDatabase;
        globalConfig.querykm = 1;
        globalConfig.queryoperator = 0;
        globalConfig.queryplatenumber = 0;
        CommonArea->carDatabase.strMarca = QStringLiteral("VALTORO");
        CommonArea->carDatabase.iCarSelected = 1;
        const auto restore = qScopeGuard([&] {
            globalConfig = savedConfig;
            CommonArea->carDatabase = savedCar;
            KvomTestRig(*t).blSystemLoaded() = false;
        });
        form = testsupport::withCatalogues(new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi")));
        form->strKeyOnHint = kIgnitionHint;
        QVERIFY(form->startStopAcquireData(true, true));
        QCOMPARE(form->session()->step(), TDiagnosiForm::Step::LinkWait);
        boxTexts.clear();

        const QPointer<TDiagnosiForm> self(form);
        bool reportDone = false;
        QTimer::singleShot(0, form, [self, &reportDone] {
            self->elaborateReport(QString());
            reportDone = true;
        });
        // While the prompt is up the link's time runs out; once the form
        // has taken that up (its wait box says the link is lost, shown or
        // not), the prompt is answered by keys.
        bool linkRanOut = false;
        bool answered = false;
        QTimer driver;
        connect(&driver, &QTimer::timeout, [&] {
            auto* prompt = qobject_cast<TInputData*>(QApplication::activeModalWidget());
            if (!linkRanOut && prompt && prompt->isVisible()) {
                linkRanOut = true;
                // Its own turn: the box it brings may wait there.
                QTimer::singleShot(0, [clock] { clock->advance(60000 + TDiagnosiForm::kLinkPollMs); });
                return;
            }
            TMessageBox* lost = self ? self->session()->waitBox().data() : nullptr;
            const bool lostTaken =
                boxTexts.contains(kLinkLost.simplified()) || (lost && boxText(lost) == kLinkLost.simplified());
            if (linkRanOut && !answered && lostTaken && prompt && prompt->isVisible()) {
                answered = true;
                keypad::keyClicks(prompt->field(), QStringLiteral("1234"));
                keypad::keyClick(prompt->field(), Qt::Key_Return);
            }
        });
        driver.start(10);
        QTRY_VERIFY_WITH_TIMEOUT(reportDone, 30000);
        driver.stop();
        QVERIFY(answered);
        QCOMPARE(boxesOverPrompt, QStringList());
        QCOMPARE(boxTexts, QStringList{kLinkLost.simplified()});
        QVERIFY(!promptShown());
        QCOMPARE(form->report.km(), QStringLiteral("1234"));
        clock->advance(TDiagnosiForm::kCloseLimitMs + TDiagnosiForm::kStopPollMs);
        QCOMPARE(form->session()->step(), TDiagnosiForm::Step::Idle);
        QVERIFY(form->raisedEvents().endsWith(QStringLiteral("onEcuComunicationDown")));
        QCOMPARE(boxTexts.size(), 1);
    }

    // The control unit drops its link while the report's km prompt is open:
    // the re-link's box waits behind the prompt, unseen, while the link is
    // looked at all the same; it comes once the prompt is answered, or not
    // at all when the link is back before that.
    void relinkBoxWaitsBehindTheKmPrompt_data()
    {
        QTest::addColumn<bool>("backBehindThePrompt");
        QTest::newRow("the prompt answered first") << false;
        QTest::newRow("the link back behind the prompt") << true;
    }

    void relinkBoxWaitsBehindTheKmPrompt()
    {
        QFETCH(bool, backBehindThePrompt);
        auto clock = std::make_shared<TVirtualClock>();
        TClock::setCurrent(clock);
        KvomTestRig(*t).blSystemLoaded() = true;
        KvomTestRig(*t).iStatus() = TKvomStatus::POLLING;
        const TGlobalConfig savedConfig = globalConfig;
        const TCarDatabase savedCar = CommonArea->carDatabase;
        globalConfig.querykm = 1;
        globalConfig.queryoperator = 0;
        globalConfig.queryplatenumber = 0;
        CommonArea->carDatabase.strMarca = QStringLiteral("VALTORO");
        CommonArea->carDatabase.iCarSelected = 1;
        const auto restore = qScopeGuard([&] {
            globalConfig = savedConfig;
            CommonArea->carDatabase = savedCar;
            KvomTestRig(*t).blSystemLoaded() = false;
            KvomTestRig(*t).iStatus() = 0;
        });
        form = testsupport::withCatalogues(new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi")));
        const QPointer<TDiagnosiForm> self(form);
        bool reportDone = false;
        QTimer::singleShot(0, form, [self, &reportDone] {
            self->elaborateReport(QString());
            reportDone = true;
        });
        int relinked = -1;
        bool relinkAsked = false;
        bool seenOverPrompt = false;
        bool answered = false;
        int looks = 0;
        QTimer driver;
        connect(&driver, &QTimer::timeout, [&] {
            TInputData* prompt = shownPrompt();
            const bool promptUp = prompt != nullptr;
            if (!relinkAsked && promptUp) {
                relinkAsked = true;
                self->restartEcu(QString(), QString(), [&relinked](int linked) { relinked = linked; });
                return;
            }
            if (!relinkAsked || answered || !self)
                return;
            TMessageBox* box = self->session()->waitBox();
            seenOverPrompt = seenOverPrompt || (box && box->isVisible() && promptShown());
            // The link is looked at while the prompt is open.
            if (relinked < 0) {
                if (backBehindThePrompt && looks == 5)
                    KvomTestRig(*t).iStatus() = TKvomStatus::LINKED;
                clock->advance(TDiagnosiForm::kLinkPollMs);
            }
            ++looks;
            const bool ready = backBehindThePrompt ? relinked >= 0 && looks > 12 : looks > 12;
            if (ready && promptUp) {
                answered = true;
                // A box over the prompt would take its keys: the prompt is
                // closed without them, and the test fails on what it saw.
                if (QApplication::activeModalWidget() != prompt) {
                    prompt->reject();
                    return;
                }
                keypad::keyClicks(prompt->field(), QStringLiteral("1234"));
                keypad::keyClick(prompt->field(), Qt::Key_Return);
            }
        });
        driver.start(10);
        QTRY_VERIFY_WITH_TIMEOUT(reportDone, 30000);
        driver.stop();
        QVERIFY(answered);
        QVERIFY(!seenOverPrompt);
        QVERIFY(!promptShown());
        QCOMPARE(form->report.km(), QStringLiteral("1234"));
        if (backBehindThePrompt) {
            QCOMPARE(relinked, 1);
            QVERIFY(!form->session()->waitBox());
            QVERIFY(form->report.pending());
            return;
        }
        // Still waiting for the link: its box comes now, in front.
        QCOMPARE(relinked, -1);
        QCOMPARE(form->session()->step(), TDiagnosiForm::Step::LinkWait);
        const QPointer<TMessageBox> box = form->session()->waitBox();
        QVERIFY(box);
        QTRY_VERIFY_WITH_TIMEOUT(box->isVisible(), 20000);
        QCOMPARE(QApplication::activeModalWidget(), box.data());
        QVERIFY(boxText(box).contains(QStringLiteral("Nuovo tentativo")));
        KvomTestRig(*t).iStatus() = TKvomStatus::LINKED;
        clock->advance(TDiagnosiForm::kLinkPollMs);
        QCOMPARE(relinked, 1);
        QVERIFY(!box);
    }

    // The ignition hint of a start while the form is covered by another
    // form: it waits unseen until the form is in front, and is answered by
    // keys there; the form destroyed under it, the start touches nothing:
    // no link asked of the module, no box left.
    void theIgnitionHintWaitsForItsForm_data()
    {
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("the form in front again") << false;
        QTest::newRow("the form destroyed") << true;
    }

    void theIgnitionHintWaitsForItsForm()
    {
        QFETCH(bool, destroyed);
        auto clock = std::make_shared<TVirtualClock>();
        TClock::setCurrent(clock);
        KvomTestRig(*t).blSystemLoaded() = true;
        KvomTestRig(*t).iStatus() = TKvomStatus::POLLING;
        const auto restore = qScopeGuard([&] {
            KvomTestRig(*t).blSystemLoaded() = false;
            KvomTestRig(*t).iStatus() = 0;
        });
        form = testsupport::withCatalogues(new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi")));
        form->strKeyOnHint = kIgnitionHint;
        byKeys = kIgnitionHint.simplified();
        const QPointer<TDiagnosiForm> self(form);
        // The shell as the main window keeps it: the form covered by
        // another one until the test says.
        bool covered = true;
        QObject shell;
        messagebox::setScreensInFront(&shell, [&covered, self](const QObject* screen) {
            for (const QObject* o = screen; o; o = o->parent())
                if (o == self.data())
                    return !covered;
            return true;
        });
        const auto hintBox = [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<TMessageBox*>(w); box && box->isVisible()
                                                                && boxText(box) == kIgnitionHint.simplified())
                    return box;
            return static_cast<TMessageBox*>(nullptr);
        };
        bool seenCovered = false;
        int looks = 0;
        QTimer driver;
        connect(&driver, &QTimer::timeout, [&] {
            TMessageBox* box = hintBox();
            seenCovered = seenCovered || (covered && box);
            if (++looks == 15) {
                if (destroyed) {
                    delete form;
                    form = nullptr;
                } else {
                    covered = false;
                }
            }
            if (!covered && box && box->isVisible())
                keypad::keyClick(box, Qt::Key_Return);
        });
        driver.start(10);
        const bool started = self->startStopAcquireData(true, true);
        driver.stop();
        QVERIFY(!seenCovered);
        QVERIFY(looks >= 15);
        if (destroyed) {
            QVERIFY(!started);
            QVERIFY(!self);
            QVERIFY(!boxTexts.contains(kIgnitionHint.simplified()));
            QCOMPARE(KvomTestRig(*t).iStatus().load(), int(TKvomStatus::POLLING));
            QVERIFY(!hintBox());
            return;
        }
        QVERIFY(started);
        QCOMPARE(boxTexts.count(kIgnitionHint.simplified()), 1);
        QCOMPARE(form->session()->step(), TDiagnosiForm::Step::LinkWait);
        QCOMPARE(KvomTestRig(*t).iStatus().load(), int(TKvomStatus::STARTED));

        // The link's box is the screen's as well: covered, it goes unseen
        // while the link is looked at all the same; it comes back with the
        // form in front.
        const QPointer<TMessageBox> linkBox(form->session()->waitBox());
        QVERIFY(linkBox && linkBox->isVisible());
        covered = true;
        QTRY_VERIFY(!linkBox->isVisible());
        clock->advance(TDiagnosiForm::kLinkPollMs);
        QCOMPARE(form->session()->step(), TDiagnosiForm::Step::LinkWait);
        QVERIFY(linkBox && !linkBox->isVisible());
        covered = false;
        QTRY_VERIFY(linkBox && linkBox->isVisible());
    }

    // The wait boxes of the form's texts (a language change) and of its
    // document are the screen's: while another form covers it, they do not
    // show; in front, they do.
    void waitBoxesOnlyForTheScreenInFront_data()
    {
        QTest::addColumn<bool>("document");
        QTest::addColumn<bool>("covered");
        QTest::newRow("the texts, covered") << false << true;
        QTest::newRow("the texts, in front") << false << false;
        QTest::newRow("the document, covered") << true << true;
        QTest::newRow("the document, in front") << true << false;
    }

    void waitBoxesOnlyForTheScreenInFront()
    {
        QFETCH(bool, document);
        QFETCH(bool, covered);
        form = testsupport::withCatalogues(new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi")));
        form->runMode = 0;
        const QPointer<TDiagnosiForm> self(form);
        QObject shell;
        messagebox::setScreensInFront(&shell, [covered, self](const QObject* screen) {
            for (const QObject* o = screen; o; o = o->parent())
                if (o == self.data())
                    return !covered;
            return true;
        });
        // Every wait box that shows, as it shows.
        struct ShowSpy : QObject
        {
            int shown = 0;
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                if (event->type() == QEvent::Show)
                    if (auto* box = qobject_cast<TMessageBox*>(watched);
                        box && boxText(box).startsWith(QStringLiteral("Caricamento dati")))
                        ++shown;
                return false;
            }
        } spy;
        qApp->installEventFilter(&spy);
        if (document)
            form->elaborateReport(QString());
        else
            form->languageChange();
        QCOMPARE(spy.shown, covered ? 0 : 1);
        // The texts come off the GUI thread; their box goes once they are in.
        QTRY_COMPARE_WITH_TIMEOUT(offthread::running(), 0, 60000);
        QCoreApplication::processEvents();
        qApp->removeEventFilter(&spy);
        QCOMPARE(spy.shown, covered ? 0 : 1);
    }

    void resultCodes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("answer");
        QTest::newRow("-1") << -1 << "Errore Aperura Porta Seriale" << false;
        QTest::newRow("-2") << -2 << "Errore Aperura Porta Seriale" << false;
        QTest::newRow("-4") << -4 << "File su card\nmodulo autodiagnosi\ncorrotta.\nContattare service." << false;
        QTest::newRow("-5") << -5 << kLoadFailed << false;
        QTest::newRow("-11 as -5") << -11 << kLoadFailed << false;
        QTest::newRow("-14") << -14 << kLoadFailed << false;
        QTest::newRow("-9") << -9
                            << "Il modulo bluetooth collegato al modulo autodiagnosi non risponde: verificare che "
                               "sia collegato e che il led sia acceso."
                            << false;
        QTest::newRow("-12 empty") << -12 << "" << true;
        QTest::newRow("0 empty") << 0 << "" << true;
        QTest::newRow("-17 empty") << -17 << "" << true;
    }

    void resultCodes()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(bool, answer);
        form = testsupport::withCatalogues(new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi")));
        QCOMPARE(form->checkKvomReturnValue(code), std::optional<bool>(answer));
        QCOMPARE(boxTexts, QStringList{text.simplified()});
    }

    void speedChangeHasItsOwnText()
    {
        form = testsupport::withCatalogues(new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi")));
        QCOMPARE(form->checkKvomReturnValue(-7), std::optional<bool>(false));
        QCOMPARE(boxTexts.size(), 1);
        QVERIFY(!boxTexts.first().isEmpty());
        QVERIFY(boxTexts.first() != kLoadFailed);
    }

    void systemSets()
    {
        for (int system : {100, 204, 599, 600})
            QVERIFY(TDiagnosiForm::isEOBDSystem(system));
        for (int system : {0, 1, 101, 601})
            QVERIFY(!TDiagnosiForm::isEOBDSystem(system));
        QVERIFY(TModuleSession::isStartNoteSystem(287));
        QVERIFY(!TModuleSession::isStartNoteSystem(333));
        QVERIFY(TModuleSession::isStartNoteSystem(334));
        QVERIFY(!TModuleSession::isStartNoteSystem(100));
        QCOMPARE(modulesession::loadWaitText(27999), QStringLiteral("Attendere prego.\nAbilitazione in corso..."));
        QCOMPARE(modulesession::loadWaitText(28000), QStringLiteral("Finalizzazione in corso..."));
    }

    void controlUnitRows()
    {
        const QString dir = strSubDirFiles + QStringLiteral("plugins/diagnosi/text/ita");
        TActivationForm::unpackTwin(dir + QStringLiteral("/ecu.txt"), dir + QStringLiteral("/ecu.zip"));
        TParseParStates names(dir + QStringLiteral("/ecu.txt"), false);
        // Unit 0x001A "Motore" of kind 0x10 (name 272, "Cambio"): each part
        // loses its last character.
        TecuA unit;
        unit.bytes[0] = 0x1A;
        unit.bytes[2] = 0x00;
        unit.bytes[3] = 0x10;
        QCOMPARE(modulesession::unitRowText(unit, &names), QStringLiteral("1a Motor Cambi"));
        unit.bytes[0] = 0x34;
        unit.bytes[2] = 0x12;
        unit.bytes[3] = 0xFF;  // no name
        QCOMPARE(modulesession::unitRowText(unit, &names), QStringLiteral("1234 "));
    }

    void stopWithIdleModule()
    {
        form = testsupport::withCatalogues(new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi")));
        const int rows = form->report.rows().count;
        QVERIFY(form->startStopAcquireData(false, false));
        QVERIFY(boxTexts.isEmpty());
        QCOMPARE(form->report.rows().count, rows);
        QCOMPARE(form->raisedEvents().last(), QStringLiteral("onEcuComunicationDown"));
    }

    // The form closed while the start note is read (the reader held at the
    // line for seconds): the close does not wait for the reader, which ends
    // by itself and is joined before the module goes.
    void closedWhileTheStartNoteIsRead()
    {
        form = testsupport::withCatalogues(new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi")));
        t->holdOffExchanges(3000);
        QVERIFY(form->session()->readStartNote(287));
        QCOMPARE(form->session()->step(), TDiagnosiForm::Step::NoteWait);
        delete form;
        form = nullptr;
        QCOMPARE(t->callerOperationsRunning(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(t->callerOperationsRunning(), 0, 60000);
    }

    void reportListHoldsFiveHundred()
    {
        TList list;
        for (int i = 0; i < TList::kMaxItems + 3; ++i)
            list.addItem(QString::number(i), false);
        QCOMPARE(list.count, TList::kMaxItems);
        QCOMPARE(list.at(0)->text, QStringLiteral("0"));
        QCOMPARE(list.at(TList::kMaxItems - 1)->text, QString::number(TList::kMaxItems - 1));
        QVERIFY(!list.at(TList::kMaxItems));
        TList front;
        front.addItem(QStringLiteral("b"), false);
        front.addItem(QStringLiteral("a"), QStringLiteral("second"), true);
        QCOMPARE(front.at(0)->text2, QStringLiteral("second"));
        QCOMPARE(front.at(1)->text, QStringLiteral("b"));
    }

private:
    QStringList boxTexts;
    // The text of the box under which the form is deleted (none: never).
    QString closeFormUnder;
    // The text of the box the test answers by keys (none: the answerer
    // answers every box).
    QString byKeys;
    // The boxes answered while a prompt (a TInputData) was on screen.
    QStringList boxesOverPrompt;

    static TInputData* shownPrompt()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* prompt = qobject_cast<TInputData*>(w); prompt && prompt->isVisible())
                return prompt;
        return nullptr;
    }

    static bool promptShown() { return shownPrompt() != nullptr; }
};

QTEST_MAIN(TestDiagnosisSession)
#include "tst_diagnosissession.moc"
