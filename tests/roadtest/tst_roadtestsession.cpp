// The road test's module session against the in-process module emulator:
// a live start that loads, links and ticks; then, with the worker held
// still and the virtual clock driven by the test, the boxes of the module's
// results at the load and in the tick, the link wait with its give-up button
// and its 60 s limit, a control unit that drops its link and comes back, the
// vehicle link lost, and a stop whose end of link is never confirmed. Last,
// a recording driven by keys with the trigger set up for a touch start.

#include "core/globals.h"
#include "core/offthread.h"
#include "core/runstate.h"
#include "core/tclock.h"
#include "core/tparsestrings.h"
#include "link/kvomcodes.h"
#include "link/kvomtestrig.h"
#include "link/kvomtiming.h"
#include "roadtest/toscilloscope.h"
#include "roadtest/troadrecording.h"
#include "roadtest/troadtestform.h"
#include "roadtest/troadtestrecordings.h"
#include "services/last50index.h"
#include "shell/commonarea.h"
#include "shell/genericpluginform.h"
#include "tests/dialogs/textfixture.h"
#include "tests/link/kvominstallation.h"
#include "tests/support/catalogues.h"
#include "tests/support/keypad.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/formmodule.h"
#include "tests/support/modulerig.h"
#include "tests/support/testsupport.h"
#include "widgets/messageboxes.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tinputdata.h"
#include "widgets/tlabel.h"
#include "widgets/tmessagebox.h"
#include "widgets/tmovie.h"
#include "widgets/tparameterlist.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <numeric>

using namespace linktest;

namespace {

const QString kIgnition = QStringLiteral("Assicurarsi di avere il quadro acceso");
const QString kLoadFailed = QStringLiteral("Errore durante il caricamento del sistema autodiagnosi");
const QString kTimeout =
    QStringLiteral("Comunicazione in timeout! Impossibile comunicare con il modulo autodiagnosi.");
const QString kLinkLost =
    QStringLiteral("La comunicazione con l'impianto veicolo è interrotta. Verificare le connessioni.");
const QString kSwitchOff = QStringLiteral("Spegnere il quadro");

// One box the form ran modally: its caption, its text and its design size.
struct SeenBox
{
    QString caption;
    QString text;
    QSize size;
};

} // namespace

class TestRoadTestSession : public QObject, protected FormModuleBench
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(setUpFormCase(env, [this](QGenericFormModal* d) -> TModalAnswer {
            if (auto* trigger = qobject_cast<TTriggerForm*>(d)) {
                dialogtest::whenModal(
                    [this, trigger](QWidget*) {
                        trigger->cmbxCondizione1->setCurrentIndex(triggerCondition);
                        emit trigger->cmbxCondizione1->activated(triggerCondition);
                        keypad::keyClick(trigger, Qt::Key_Return);
                    },
                    0, trigger);
                return {true, 0, 20000};
            }
            if (auto* touch = qobject_cast<TTouchTrigger*>(d)) {
                ++touches;
                dialogtest::whenModal([touch](QWidget*) { QTest::mouseClick(touch->lblCentrale, Qt::LeftButton); },
                                      0, touch);
                return {true, 0, 20000};
            }
            if (auto* box = qobject_cast<TMessageBox*>(d)) {
                boxes.append({box->getCaptionLabel()->text().simplified(),
                              box->getTextLabel()->text().simplified(), box->size()});
                if (destroyAtSwitchOff && boxes.last().text == kSwitchOff) {
                    // Left waiting; the form goes under it, as Inizio takes it.
                    QTimer::singleShot(0, this, [this] {
                        delete form;
                        form = nullptr;
                    });
                    return {};
                }
            }
            return {true, 0, 0};
        }));
    }

    void cleanupTestCase() { tearDownFormCase(); }

    void init()
    {
        QString error;
        QVERIFY2(openFormModule(error), qPrintable(error));
        boxes.clear();
        touches = 0;
        destroyAtSwitchOff = false;
        triggerCondition = 1;
        roadOn = false;
        CommonArea->carDatabase.iPlantCode = 7;
        CommonArea->carDatabase.strNumeroSistema = QString::number(fixture::SYSTEM);
        CommonArea->carDatabase.strVariante = QString(QLatin1Char(fixture::VARIANT));
        CommonArea->carDatabase.strSettaggioMultiplexer = fixture::muxSetting();
    }

    void cleanup()
    {
        dialogtest::dropPendingModalActions();
        delete form;
        form = nullptr;
        TClock::setCurrent(nullptr);
        clock.reset();
        closeFormModule();
        roadOn = false;
    }

    // The worker runs: the load, the ignition box, the link, the tick.
    void liveStartLoadsLinksAndTicks()
    {
        link->sim.setScenario(parsedScenario(fixture::scenario()));
        t->start();
        form = newForm();
        form->runPlugin(0);
        QCOMPARE(form->runMode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(form->widgets.btnStart->status() == QStringLiteral("DOWN"), 30000);
        QCOMPARE(t->iSystem.load(), fixture::SYSTEM);
        QVERIFY(t->blSystemLoaded.load());
        QVERIFY(!boxes.isEmpty());
        QCOMPARE(boxes.first().caption, QStringLiteral("Attenzione"));
        QCOMPARE(boxes.first().text, kIgnition);
        QCOMPARE(boxes.first().size.width() * 320, boxes.first().size.height() * 750);
        QVERIFY(form->timerUpdateDati->isActive());
        QCOMPARE(form->timerUpdateDati->interval(), 400);
        QVERIFY(!form->timerUpdateDati->isSingleShot());
        QVERIFY(form->raisedEvents().endsWith(QStringLiteral("onEcuComunicationUp")));
        QVERIFY(form->widgets.btnTR_PC->isEnabled());
        QVERIFY(!form->widgets.btnRC_PC->isEnabled());
        QVERIFY(form->lists.numParametri > 0);
        QVERIFY(form->widgets.lblDescrizioneCentralina->text().contains(QStringLiteral(" - ")));

        // The stop: the ignition goes off, the link ends, the thread idles.
        boxes.clear();
        form->stopPlugin(0);
        QTRY_VERIFY_WITH_TIMEOUT(form->session()->step() == TRoadTestForm::Step::Idle, 30000);
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().text, kSwitchOff);
        QVERIFY(!t->isRunning());
        QVERIFY(!form->timerUpdateDati->isActive());
        QCOMPARE(form->widgets.btnStart->status(), QStringLiteral("UP"));
        QVERIFY(form->raisedEvents().endsWith(QStringLiteral("onEcuComunicationDown")));
        QVERIFY(form->widgets.btnRC_PC->isEnabled());
    }

    // The tables are read from the language's folder where they are
    // unpacked; the error list unpacked for a recording goes again, the SAE
    // list of that folder stays.
    void cataloguesOfTheLanguageFolder()
    {
        const QString folder = strSubDirFiles + QStringLiteral("plugins/diagnosi/text/ita");
        QVERIFY(testsupport::writeFile(folder + QStringLiteral("/errsae.txt"), "kept\n"));
        form = newForm();
        QVERIFY(form->session()->catalogues().fileEcu);
        QCOMPARE(form->session()->catalogues().fileEcu->getShortDescription(0x1A).trimmed(), QStringLiteral("Motore"));
        const TModuleSession::Catalogues& tables = form->session()->catalogues();
        QVERIFY(tables.fileErroriSae && tables.fileErroriMake == tables.fileErroriSae);
        form->loadedMakerCode = 0;
        form->readFileErrori();
        QVERIFY(!QFile::exists(folder + QStringLiteral("/errlist.txt")));
        QVERIFY(QFile::exists(folder + QStringLiteral("/errsae.txt")));
        form->strVehicle = QStringLiteral("CIVETTA 1.2");
        form->readFileErrori();
        QVERIFY(form->widgets.lblDescrizioneCentralina->text().endsWith(QStringLiteral(" - CIVETTA 1.2")));
    }

    // The load ends with an error word: its box (or none for a pending
    // module update), the error event, the start button up.
    void loadResults_data()
    {
        QTest::addColumn<int>("word");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("upload failed") << -14 << QStringList{kLoadFailed};
        QTest::newRow("module silent") << -5 << QStringList{kTimeout};
        QTest::newRow("update pending") << 256 << QStringList{};
        QTest::newRow("unknown code") << -30 << QStringList{QString()};
    }

    void loadResults()
    {
        QFETCH(int, word);
        QFETCH(QStringList, texts);
        useVirtualClock();
        KvomTestRig(*t).iRunState() = TKvomTypes::RUN_INIT_AND_LOAD;
        form = newForm();
        form->runPlugin(0);
        clock->advance(1);
        QVERIFY(form->session()->waitBox() && form->session()->waitBox()->isVisible());
        clock->advance(27998);
        QVERIFY(form->session()->waitBox()->containText(QStringLiteral("Attendere prego.\nAbilitazione in corso...")));
        clock->advance(TRoadTestForm::kLoadPollMs);
        QVERIFY(form->session()->waitBox()->containText(QStringLiteral("Finalizzazione in corso...")));
        KvomTestRig(*t).iErrorCode() = word;
        KvomTestRig(*t).iRunState() = TKvomTypes::RUN_IDLE;
        clock->advance(TRoadTestForm::kLoadPollMs);
        QStringList shown;
        for (const SeenBox& box : boxes)
            shown << box.text;
        QCOMPARE(shown, texts);
        if (!texts.isEmpty() && texts.first().isEmpty())
            QVERIFY(boxes.first().caption.isEmpty());
        QVERIFY(form->raisedEvents().contains(QStringLiteral("onAdModuleComunicationError")));
        QCOMPARE(form->widgets.btnStart->status(), QStringLiteral("UP"));
        QVERIFY(form->widgets.btnRC_PC->isEnabled());
        QVERIFY(!form->timerUpdateDati->isActive());
        QCOMPARE(form->session()->step(), TRoadTestForm::Step::Idle);
        KvomTestRig(*t).iErrorCode() = 0;
    }

    // A start asked with the system not loaded: the load's box answers at
    // once and the run follows on the next turn, once the catalogues its
    // texts read are in. The screen ended before that turn, or while the
    // catalogues load, starts nothing: no load, no box.
    void startAskedThenEndedBeforeItsRun_data()
    {
        QTest::addColumn<bool>("turned");
        QTest::newRow("before its turn") << false;
        QTest::newRow("while its catalogues load") << true;
    }

    void startAskedThenEndedBeforeItsRun()
    {
        QFETCH(bool, turned);
        useVirtualClock();
        KvomTestRig(*t).blSystemLoaded() = false;
        form = newForm();
        form->runMode = 0;
        QCOMPARE(form->startStopAcquireData(true, true), 0);
        if (turned) {
            QCoreApplication::processEvents();
            QVERIFY(form->session()->cataloguesLoading());
        }
        QVERIFY(form->endScreen(TEndReason::Home));
        // The turn, then the catalogues its texts read off the GUI thread.
        QCoreApplication::processEvents();
        QTRY_COMPARE_WITH_TIMEOUT(offthread::running(), 0, 60000);
        QCoreApplication::processEvents();
        clock->advance(TRoadTestForm::kLoadSettleMs);
        QCoreApplication::processEvents();
        QCOMPARE(form->session()->step(), TRoadTestForm::Step::Idle);
        QCOMPARE(t->getThreadRunningState(), TKvomTypes::RUN_IDLE);
        for (TMessageBox* box : form->findChildren<TMessageBox*>())
            QVERIFY2(!box->isVisible(), qPrintable(box->getTextLabel()->text()));
    }

    // The first link wait: the give-up button from 20 s, the link-lost box
    // after 60 s while the status still reads 40.
    void linkWaitEndsAfterSixtySeconds()
    {
        useVirtualClock();
        KvomTestRig(*t).blSystemLoaded() = true;
        form = newForm();
        form->runMode = 0;
        form->link().setKeyOnHint(kIgnition);
        form->startStopAcquireData(true, true);
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(form->session()->step(), TRoadTestForm::Step::LinkWait);
        TMessageBox* wait = form->session()->waitBox();
        QVERIFY(wait && wait->isVisible());
        QVERIFY(wait->getButton(1)->isHidden());
        clock->advance(19999);
        QVERIFY(wait->getButton(1)->isHidden());
        clock->advance(TRoadTestForm::kFirstLinkPollMs);
        QVERIFY(!wait->getButton(1)->isHidden());
        clock->advance(40000 - TRoadTestForm::kFirstLinkPollMs);
        QCOMPARE(boxes.size(), 1);
        clock->advance(2 * TRoadTestForm::kFirstLinkPollMs);
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes.last().text, kLinkLost);
        QCOMPARE(form->session()->step(), TRoadTestForm::Step::Idle);
        QCOMPARE(t->getThreadRunningState(), TKvomTypes::RUN_IDLE);
        QVERIFY(form->raisedEvents().endsWith(QStringLiteral("onEcuComunicationDown")));
        QVERIFY(!form->timerUpdateDati->isActive());
        QCOMPARE(form->widgets.btnStart->status(), QStringLiteral("UP"));
        KvomTestRig(*t).blSystemLoaded() = false;
    }

    // The boxes of the load, of the link and of the form's texts are the
    // screen's: while another form covers it they do not show, and the work
    // goes on; the load's and the link's come with the form in front.
    void boxesOnlyForTheScreenInFront_data()
    {
        QTest::addColumn<QString>("work");
        QTest::newRow("the load") << QStringLiteral("load");
        QTest::newRow("the link") << QStringLiteral("link");
        QTest::newRow("the texts") << QStringLiteral("texts");
    }

    void boxesOnlyForTheScreenInFront()
    {
        QFETCH(QString, work);
        useVirtualClock();
        form = newForm();
        const QPointer<TRoadTestForm> self(form);
        bool covered = true;
        QObject shell;
        messagebox::setScreensInFront(&shell, [&covered, self](const QObject* screen) {
            for (const QObject* o = screen; o; o = o->parent())
                if (o == self.data())
                    return !covered;
            return true;
        });
        int shown = 0;
        struct ShowSpy : QObject
        {
            int* shown;
            explicit ShowSpy(int* count) : shown(count) {}
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                if (event->type() == QEvent::Show && qobject_cast<TMessageBox*>(watched))
                    ++*shown;
                return false;
            }
        } spy(&shown);
        qApp->installEventFilter(&spy);
        const auto restore = qScopeGuard([this, &spy] {
            qApp->removeEventFilter(&spy);
            KvomTestRig(*t).iRunState() = TKvomTypes::RUN_IDLE;
            KvomTestRig(*t).blSystemLoaded() = false;
        });
        if (work == QLatin1String("load")) {
            KvomTestRig(*t).iRunState() = TKvomTypes::RUN_INIT_AND_LOAD;
            form->runPlugin(0);
            clock->advance(1);
            QCOMPARE(form->session()->step(), TRoadTestForm::Step::LoadWait);
        } else if (work == QLatin1String("link")) {
            KvomTestRig(*t).blSystemLoaded() = true;
            form->runMode = 0;
            form->link().setKeyOnHint(kIgnition);
            // The ignition hint is asked once the form is in front.
            QTimer::singleShot(0, this, [&covered] { covered = false; });
            form->startStopAcquireData(true, true);
            QCOMPARE(form->session()->step(), TRoadTestForm::Step::LinkWait);
            shown = 0;
            covered = true;
            QTRY_VERIFY(!form->session()->waitBox()->isVisible());
            clock->advance(TRoadTestForm::kFirstLinkPollMs);
            QCOMPARE(form->session()->step(), TRoadTestForm::Step::LinkWait);
        } else {
            form->runMode = 0;
            form->languageChange();
        }
        QCoreApplication::processEvents();
        QCOMPARE(shown, 0);
        if (work == QLatin1String("texts"))
            return;
        covered = false;
        QTRY_VERIFY(form->session()->waitBox() && form->session()->waitBox()->isVisible());
    }

    // The load's box of a start, held unseen while another form covers the
    // screen when the load ends: it does not come back afterwards.
    void loadBoxHeldUnseenGoesWithTheLoad()
    {
        useVirtualClock();
        form = newForm();
        const QPointer<TRoadTestForm> self(form);
        bool covered = false;
        QObject shell;
        messagebox::setScreensInFront(&shell, [&covered, self](const QObject* screen) {
            for (const QObject* o = screen; o; o = o->parent())
                if (o == self.data())
                    return !covered;
            return true;
        });
        const auto restore = qScopeGuard([this] {
            KvomTestRig(*t).iRunState() = TKvomTypes::RUN_IDLE;
            KvomTestRig(*t).iErrorCode() = 0;
        });
        KvomTestRig(*t).iRunState() = TKvomTypes::RUN_INIT_AND_LOAD;
        form->runMode = 0;
        QCOMPARE(form->startStopAcquireData(true, true), 0);
        const QPointer<TMessageBox> loadBox(form->session()->waitBox());
        QVERIFY(loadBox && loadBox->isVisible());
        // The turn, then the catalogues its texts read off the GUI thread.
        QCoreApplication::processEvents();
        QTRY_COMPARE_WITH_TIMEOUT(offthread::running(), 0, 60000);
        QCoreApplication::processEvents();
        clock->advance(TRoadTestForm::kLoadSettleMs);
        QCOMPARE(form->session()->step(), TRoadTestForm::Step::LoadWait);
        covered = true;
        QTRY_VERIFY(!loadBox || !loadBox->isVisible());
        // The load fails; its box is answered once the form is in front.
        KvomTestRig(*t).iErrorCode() = -14;
        KvomTestRig(*t).iRunState() = TKvomTypes::RUN_IDLE;
        QTimer::singleShot(0, this, [&covered] { covered = false; });
        clock->advance(TRoadTestForm::kLoadPollMs);
        QCOMPARE(form->session()->step(), TRoadTestForm::Step::Idle);
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.last().text, kLoadFailed);
        // Time for a held box to be looked at again.
        QTest::qWait(300);
        QVERIFY(!loadBox || !loadBox->isVisible());
    }

    // A module failure in the tick: the acquisition stops, then the box of
    // the tick's table; an upload failure there has neither caption nor text.
    void tickResults_data()
    {
        QTest::addColumn<int>("word");
        QTest::addColumn<QString>("text");
        QTest::newRow("upload failed") << -14 << QString();
        QTest::newRow("vehicle silent") << -11 << kTimeout;
    }

    void tickResults()
    {
        QFETCH(int, word);
        QFETCH(QString, text);
        startRecording();
        showReplayPlaying();
        KvomTestRig(*t).iErrorCode() = word;
        clock->advance(TRoadTestForm::kAcquisitionPeriodMs);
        // The stop comes first: the ignition box, then the close, confirmed
        // by nobody here, bounded.
        QCOMPARE(boxes.value(0).text, kSwitchOff);
        clock->advance(TRoadTestForm::kCloseLimitMs + TRoadTestForm::kStopPollMs);
        QCOMPARE(form->session()->step(), TRoadTestForm::Step::Idle);
        QCOMPARE(boxes.last().text, text);
        if (text.isEmpty())
            QVERIFY(boxes.last().caption.isEmpty());
        QVERIFY(form->raisedEvents().endsWith(QStringLiteral("onAdModuleComunicationError")));
        QVERIFY(!form->timerUpdateDati->isActive());
        QVERIFY(!form->widgets.btnTR_PC->isEnabled());
        QVERIFY(!form->widgets.btnPL_PC->isEnabled());
        QVERIFY(form->widgets.btnRC_PC->isEnabled());
        QVERIFY(replayPictureReset());
        KvomTestRig(*t).iErrorCode() = 0;
    }

    // The form destroyed (Inizio, the switch-off) while the stop's ignition
    // box waits: its link, gone with it, neither idles the module thread
    // nor asks it to close.
    void formDestroyedWhileTheStopBoxWaits()
    {
        startRecording();
        destroyAtSwitchOff = true;
        const QPointer<TRoadTestForm> alive = form;
        QCOMPARE(alive->startStopAcquireData(false, false), 1);
        QVERIFY(!alive);
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(int(t->getThreadRunningState()), int(TKvomTypes::RUN_COMMUNICATE));
        QVERIFY(!t->closeRequestPending());
    }

    // The module never confirms the end of the link: the time-out box, and
    // replay is not offered.
    void stopNeverConfirmed()
    {
        startRecording();
        form->widgets.btnPL_PC->EnableButton(true);
        form->startStopAcquireData(false, false);
        QCOMPARE(form->session()->step(), TRoadTestForm::Step::StopWait);
        QVERIFY(t->closeRequestPending());
        clock->advance(TRoadTestForm::kCloseLimitMs - TRoadTestForm::kStopPollMs);
        QCOMPARE(boxes.size(), 1);
        clock->advance(2 * TRoadTestForm::kStopPollMs);
        QCOMPARE(form->session()->step(), TRoadTestForm::Step::Idle);
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes.last().text, kTimeout);
        QVERIFY(!form->widgets.btnPL_PC->isEnabled());
        QVERIFY(form->raisedEvents().contains(QStringLiteral("onPlayUnAvailable")));
        QVERIFY(form->raisedEvents().endsWith(QStringLiteral("onEcuComunicationDown")));
    }

    // The emulator's module that never confirms the end of a link: the
    // module thread's wait for it runs out.
    void emulatorNeverConfirmsTheClose()
    {
        link->sim.setScenario(parsedScenario(fixture::scenario() + "[link]\nclose_unconfirmed=true\n"));
        t->start();
        int closed = -99;
        testsupport::runOffGuiThread([this, &closed] { closed = t->stopComunicazioneCentralina(); });
        QCOMPARE(closed, -1);
        // The worker gives up its tries in the end.
        QTRY_VERIFY_WITH_TIMEOUT(t->stopComunicazioneServed(), 30000);
    }

    // The control unit drops its link and answers again within the minute:
    // the recording goes on.
    void droppedLinkComesBack()
    {
        startRecording();
        KvomTestRig(*t).iStatus() = TKvomStatus::POLLING;
        clock->advance(TRoadTestForm::kAcquisitionPeriodMs);
        QVERIFY(!form->timerUpdateDati->isActive());
        QCOMPARE(form->session()->step(), TRoadTestForm::Step::LinkWait);
        QVERIFY(form->session()->waitBox()->getTextLabel()->text().contains(QStringLiteral("Nuovo tentativo")));
        QCOMPARE(form->widgets.btnStart->status(), QStringLiteral("UP"));
        clock->advance(3000);
        KvomTestRig(*t).iStatus() = TKvomStatus::LINKED;
        clock->advance(TRoadTestForm::kRelinkPollMs);
        QCOMPARE(form->session()->step(), TRoadTestForm::Step::Idle);
        QVERIFY(form->timerUpdateDati->isActive());
        QCOMPARE(form->widgets.btnStart->status(), QStringLiteral("DOWN"));
        QVERIFY(boxes.isEmpty());
    }

    void vehicleLinkLost()
    {
        startRecording();
        showReplayPlaying();
        KvomTestRig(*t).iStatus() = TKvomStatus::LINK_ENDED;
        clock->advance(TRoadTestForm::kAcquisitionPeriodMs);
        clock->advance(TRoadTestForm::kCloseLimitMs + TRoadTestForm::kStopPollMs);
        QCOMPARE(boxes.size(), 3);
        QCOMPARE(boxes.value(0).text, kSwitchOff);
        QCOMPARE(boxes.value(1).text, kTimeout);
        QCOMPARE(boxes.value(2).text, kLinkLost);
        QVERIFY(!form->timerUpdateDati->isActive());
        QVERIFY(!form->widgets.btnPL_PC->isEnabled());
        QVERIFY(t->closeRequestPending());
        QVERIFY(replayPictureReset());
    }

    // Return after the lost link, the system to load again: the load's box
    // is up before the key's handling ends; the load starts on a later turn.
    void returnAfterLostLinkShowsTheBoxFirst()
    {
        startRecording();
        KvomTestRig(*t).iStatus() = TKvomStatus::LINK_ENDED;
        clock->advance(TRoadTestForm::kAcquisitionPeriodMs);
        clock->advance(TRoadTestForm::kCloseLimitMs + TRoadTestForm::kStopPollMs);
        QCOMPARE(boxes.value(2).text, kLinkLost);
        KvomTestRig(*t).iRunState() = TKvomTypes::RUN_IDLE;
        KvomTestRig(*t).blSystemLoaded() = false;
        QVERIFY(!t->isRunning());
        const int loadsBefore = form->raisedEvents().count(QStringLiteral("onEcuComunicationDown"));

        form->show();
        form->setFocus();
        QWidget* target = form->focusWidget() ? form->focusWidget() : form;
        keypad::keyPress(target, Qt::Key_Return);
        keypad::keyRelease(target, Qt::Key_Return);
        QVERIFY(form->session()->waitBox());
        QVERIFY(form->session()->waitBox()->isVisible());
        QCOMPARE(form->session()->step(), TRoadTestForm::Step::Idle);
        QCOMPARE(form->raisedEvents().count(QStringLiteral("onEcuComunicationDown")), loadsBefore);

        // The load follows under the same box.
        QTRY_VERIFY(form->session()->step() != TRoadTestForm::Step::Idle);
        QVERIFY(form->session()->waitBox() && form->session()->waitBox()->isVisible());
    }

    // The form closed while the start note is read (the reader held at the
    // line for seconds): the running reader is neither destroyed with the
    // form nor waited for to its end; it ends by itself and is joined
    // before the module goes.
    void closedWhileTheStartNoteIsRead()
    {
        useVirtualClock();
        form = newForm();
        form->codiceSistema = 287;   // a system that announces a start note
        t->holdOffExchanges(3000);
        form->link().loaded(0);
        QCOMPARE(form->session()->step(), TRoadTestForm::Step::NoteWait);
        delete form;
        form = nullptr;
        QCOMPARE(t->callerOperationsRunning(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(t->callerOperationsRunning(), 0, 60000);
    }

    // By keys with the worker running: one Return stroke starts once, the
    // trigger is set for a touch start, Escape while recording stops only,
    // Escape when idle asks for the form to be closed.
    void recordingByKeys()
    {
        QVERIFY(runShownOnTheModule());
        QTRY_VERIFY_WITH_TIMEOUT(form->widgets.btnStart->status() == QStringLiteral("DOWN"), 30000);
        // A stop and a start by one Return stroke each.
        form->activateWindow();
        keypad::keyClick(form, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(form->session()->step() == TRoadTestForm::Step::Idle && !t->isRunning(), 30000);
        QCOMPARE(form->widgets.btnStart->status(), QStringLiteral("UP"));
        keypad::keyClick(form, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(form->widgets.btnStart->status() == QStringLiteral("DOWN"), 30000);

        // The trigger for a touch start: the touch dialog, then recording
        // at once.
        form->widgets.btnTR_PC->Click();
        QCOMPARE(touches, 1);
        QCOMPARE(int(form->trigger.condition), 0);
        QCOMPARE(int(form->trigger.phase), 10);
        QCOMPARE(form->widgets.btnTR_PC->status(), QStringLiteral("UP"));
        QVERIFY(form->timerUpdateDati->isActive());

        QSignalSpy closes(form, &TBaseWidget::requestActionEventToMainForm);
        keypad::keyClick(form, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(form->session()->step() == TRoadTestForm::Step::Idle && !t->isRunning(), 30000);
        QVERIFY(closes.isEmpty());
        keypad::keyClick(form, Qt::Key_Escape);
        QCOMPARE(closes.size(), 1);
        QCOMPARE(closes.first().first().toString(), QStringLiteral("onRoadTestForm_requestToClose,false"));
    }

    // The module stops for a while in the middle of a recording, as a
    // process stopped and continued: the ticks while it is silent take no
    // sample, the screen says it is not answering and no value of the lists
    // reads as current, and the recording goes on once it answers. The time
    // axis keeps the silence: the live chart moves on through it, and the
    // samples after it stand as far from the ones before as the time was,
    // the ticks between empty. The file F5 saves holds the answered samples
    // only, the gap marked where the silence was; its replay shows the same
    // empty time there and nowhere else.
    void moduleSilenceIsAGapInTheRecording()
    {
        QVERIFY(runShownOnTheModule());
        QTRY_VERIFY_WITH_TIMEOUT(
            form->widgets.btnStart->status() == QStringLiteral("DOWN") && form->chain.count() >= 8, 30000);
        const auto notice = [this] {
            auto* label = form->findChild<QLabel*>(QStringLiteral("lblModuleSilent"));
            return label && label->isVisible() ? label->text() : QString();
        };
        QCOMPARE(notice(), QString());
        TParameterList* const values = form->widgets.prlistGS_AreaStati;
        const auto shownValues = [values] {
            QStringList texts;
            for (int row = 0; row < values->Count(); ++row)
                texts << values->GetValue(row).trimmed();
            return texts;
        };
        QVERIFY(values->Count() > 0);
        QVERIFY2(!shownValues().join(QString()).isEmpty(), qPrintable(shownValues().join(QLatin1Char('|'))));
        TOscilloscope* const liveChart = form->widgets.frmGS_GraficiSingoli;

        // The samples taken while the module is stopped, and what the
        // screen says meanwhile.
        int atPause = -1;
        int takenWhileStopped = 0;
        QString said;
        QStringList valuesWhileSilent;
        int silentTicksShown = 0;
        bool emptyTimeShown = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (!link->sim.pausing())
                return;
            if (atPause < 0)
                atPause = form->chain.count();
            takenWhileStopped = form->chain.count() - atPause;
            if (notice().isEmpty())
                return;
            if (said.isEmpty())
                said = notice();
            valuesWhileSilent << shownValues();
            // The axis runs on past the last sample.
            const int silentTicks = form->timelineTicks() - form->chain.span();
            silentTicksShown = std::max(silentTicksShown, silentTicks);
            const int window = int(form->channels.timeBaseSamples());
            const int lastColumn = std::min(form->timelineTicks() - 1 - form->chain.viewOffset(), window - 1);
            if (silentTicks > 0 && liveChart->emptyColumn(lastColumn))
                emptyTimeShown = true;
        });
        watch.start(5);
        link->sim.pauseNow(2500);
        QTRY_VERIFY_WITH_TIMEOUT(link->sim.pausedOnce(), 30000);
        const int atAnswer = form->chain.count();
        QTRY_VERIFY_WITH_TIMEOUT(form->chain.count() >= atAnswer + 6, 30000);
        watch.stop();
        QVERIFY(atPause >= 0);
        // A tick just after the module stopped may still take what it
        // answered before; none after that.
        QVERIFY2(takenWhileStopped <= 1, qPrintable(QString::number(takenWhileStopped)));
        QCOMPARE(said, QStringLiteral("Il modulo non risponde"));
        QCOMPARE(notice(), QString());
        QVERIFY(t->isRunning());
        QVERIFY(!valuesWhileSilent.isEmpty());
        QVERIFY2(valuesWhileSilent.join(QString()).isEmpty(), qPrintable(valuesWhileSilent.join(QLatin1Char('|'))));
        QVERIFY(silentTicksShown >= 2);
        QVERIFY(emptyTimeShown);

        // The pause's gap: the longest (a loaded machine may miss a tick of
        // its own here and there, each kept as the gap it is).
        const RoadTestSampleChain::SampleNode* longest = nullptr;
        for (const auto* s = form->chain.first(); s; s = s->next) {
            if (s != form->chain.first() && (!longest || s->missedBefore > longest->missedBefore))
                longest = s;
        }
        QVERIFY(longest && longest->missedBefore > 0);
        // On the live chart the sample after the silence stands its ticks
        // after the one before it; the ticks between are empty.
        {
            const int column = form->chain.timeOf(longest) - form->chain.viewOffset();
            const int missed = int(longest->missedBefore);
            QCOMPARE(form->chain.timeOf(longest), form->chain.timeOf(longest->prev) + 1 + missed);
            const int window = int(form->channels.timeBaseSamples());
            QVERIFY2(column >= 0 && column < window, qPrintable(QString::number(column)));
            QVERIFY(!liveChart->emptyColumn(column));
            for (int c = std::max(column - missed, 0); c < column; ++c)
                QVERIFY2(liveChart->emptyColumn(c), qPrintable(QString::number(c)));
            if (column - missed - 1 >= 0)
                QVERIFY(!liveChart->emptyColumn(column - missed - 1));
        }

        // Where the line stands on a sample again (the right end: the
        // newest), the lists have their values back.
        liveChart->setVerticalMeasureLine1(float(form->channels.timeBaseSeconds()), 0, Qt::white);
        QTRY_VERIFY_WITH_TIMEOUT(!shownValues().join(QString()).isEmpty(), 30000);

        // Saved by F5: what the form held, one gap of the ticks missed.
        QList<quint32> marks;
        for (const auto* s = form->chain.first(); s; s = s->next)
            marks.append(s->missedBefore);
        // The comment asked for is left empty.
        QTimer comment;
        connect(&comment, &QTimer::timeout, this, [] {
            if (auto* input = qobject_cast<TInputData*>(QApplication::activeModalWidget()); input && input->isVisible())
                keypad::keyClick(input, Qt::Key_Return);
        });
        comment.start(20);
        form->activateWindow();
        keypad::keyClick(form, Qt::Key_F5);
        comment.stop();
        const TLast50Index index(TLast50Index::RoadTest);
        const QString name = index.entry(1).strFile;
        QVERIFY(!name.isEmpty());
        QByteArray data;
        QVERIFY(RoadTestRecordings::read(name, &data));
        TRoadRecording saved;
        QVERIFY(TRoadRecording::decode(data, &saved));
        QVERIFY(saved.samples >= marks.size());
        QVERIFY(!saved.gaps.empty());
        const TRoadRecording::Gap gap = *std::max_element(
            saved.gaps.begin(), saved.gaps.end(),
            [](const TRoadRecording::Gap& a, const TRoadRecording::Gap& b) { return a.missed < b.missed; });
        QVERIFY2(gap.sample >= atPause && gap.sample <= atAnswer, qPrintable(QString::number(gap.sample)));
        // The ticks of the pause, less what the late ones may have caught.
        const double tickMs = TRoadTestForm::kAcquisitionPeriodMs * TClock::scale();
        QVERIFY2(gap.missed >= 2500 / tickMs / 2, qPrintable(QString::number(gap.missed)));
        for (const TRoadRecording::Gap& g : saved.gaps)
            QCOMPARE(marks.value(g.sample), g.missed);

        // Replayed: each sample at its time, so the columns of the missed
        // ticks are empty and only they; the curves break after them.
        auto replay = std::unique_ptr<TRoadTestForm>(newForm());
        replay->setNomeFile(name);
        replay->runPlugin(1);
        QCOMPARE(replay->chain.count(), saved.samples);
        std::vector<int> times;
        for (const auto* s = replay->chain.first(); s; s = s->next)
            times.push_back(replay->chain.timeOf(s));
        QCOMPARE(times.back() + 1, saved.samples + int(std::accumulate(saved.gaps.begin(), saved.gaps.end(), 0u,
                                                                        [](quint32 sum, const TRoadRecording::Gap& g) {
                                                                            return sum + g.missed;
                                                                        })));
        TOscilloscope* chart = replay->widgets.frmVS_GraficoMultiplo->isHidden()
                                   ? replay->widgets.frmGS_GraficiSingoli
                                   : replay->widgets.frmGM_GraficoMultiplo;
        const int window = replay->channels.timeBaseSamples();
        const int gapTime = times[size_t(gap.sample)];
        // The window ends a little after the silence, from a little before
        // it when the window is wider than the silence.
        const int before = std::min(int(gap.missed) + 5, window - 5);
        const int start = std::max(0, std::min(gapTime - before, times.back() + 1 - window));
        replay->visualizzaGrafico(start);
        const int shown = std::min(times.back() + 1 - start, window);
        QVERIFY(gapTime - start < shown);
        QVERIFY(chart->breakBefore(gapTime - start));
        for (int column = 0; column < shown; ++column) {
            const bool sampled = std::binary_search(times.begin(), times.end(), start + column);
            QCOMPARE(chart->emptyColumn(column), !sampled);
        }
        for (int column = gapTime - start - int(gap.missed); column < gapTime - start; ++column)
            QVERIFY(column < 0 || chart->emptyColumn(column));
    }

private:
    // The replay picture shown and playing, as while a replay plays.
    void showReplayPlaying()
    {
        form->showPlay(true);
        form->startStopPlay(true);
    }

    // A stop hides it, whichever way the stop comes.
    bool replayPictureReset() const { return form->widgets.lblPlay->isHidden(); }

    TRoadTestForm* newForm()
    {
        auto* f = testsupport::withCatalogues(new TRoadTestForm(nullptr, QByteArray("plugins/roadtest")));
        f->resize(320, 240);
        return f;
    }

    // A form on the screen, run with the worker while the emulator plays
    // the fixture system; false when its window never showed.
    bool runShownOnTheModule()
    {
        link->sim.setScenario(parsedScenario(fixture::scenario()));
        t->start();
        form = newForm();
        form->show();
        if (!QTest::qWaitForWindowExposed(form))
            return false;
        form->runPlugin(0);
        return true;
    }

    void useVirtualClock()
    {
        clock = std::make_shared<TVirtualClock>();
        TClock::setCurrent(clock);
    }

    // A recording in progress, no worker: the thread reads as linked.
    void startRecording()
    {
        useVirtualClock();
        KvomTestRig(*t).blSystemLoaded() = true;
        KvomTestRig(*t).iRunState() = TKvomTypes::RUN_COMMUNICATE;
        KvomTestRig(*t).iStatus() = TKvomStatus::LINKED;
        form = newForm();
        form->runMode = 0;
        form->startStopAcquireData(true, false);
        QVERIFY(form->timerUpdateDati->isActive());
        QCOMPARE(form->widgets.btnStart->status(), QStringLiteral("DOWN"));
        boxes.clear();
    }

    dialogtest::Environment env;
    QList<SeenBox> boxes;
    int touches = 0;
    bool destroyAtSwitchOff = false;   // the form goes while "Spegnere il quadro" waits
    int triggerCondition = 1;
    std::shared_ptr<TVirtualClock> clock;
    TRoadTestForm* form = nullptr;
};

QTEST_MAIN(TestRoadTestSession)
#include "tst_roadtestsession.moc"
