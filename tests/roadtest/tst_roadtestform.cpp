// The road-test form as it is built (idle, free run, its events in order,
// the scroll bar, no copy of the description left, a disabled trigger
// button that does nothing, a missing description or picture or catalogue)
// and the trigger set-up: the dialog's controls and ranges, the parameter
// variant listing the charted parameters in chart order, OK for each start
// condition with the touch dialog pressed, cancel, and the acquisition timer
// stopped and restarted only while the module thread runs.

#include "core/globals.h"
#include "core/runstate.h"
#include "core/tclock.h"
#include "core/tparsestrings.h"
#include "core/ttavixlogger.h"
#include "core/util.h"
#include "roadtest/toscilloscope.h"
#include "roadtest/troadtestform.h"
#include "shell/genericpluginform.h"
#include "tests/support/catalogues.h"
#include "tests/support/keypad.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/roadform.h"
#include "tests/support/testscreen.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tlabel.h"
#include "widgets/tmessagebox.h"
#include "widgets/tmovie.h"
#include "widgets/tparameterlist.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QSpinBox>
#include <QtTest>

#include <functional>
#include <memory>

namespace {
// The first event moves a frame by design coordinates, so a test can tell that the script really
// ran: at the tester's scale of 0.4, 470 by 349 becomes 188 by 140 (139.6 rounded), which
// constructionLeavesTheFormIdle checks. The second event does nothing on purpose.
const QByteArray kDescription = "<doc>\n<events>\n"
                                "event onPostInstance{\n\trepositionobject(frmVS_GraficiSingoli,0,0,470,349)\n}\n"
                                "event onErrorUnAvailable{\n\texecute_null\n}\n"
                                "</events>\n</doc>\n";

// A form that answers whether the module thread runs as the test says.
class ProbeRoadTestForm : public TRoadTestForm
{
public:
    using TRoadTestForm::TRoadTestForm;
    // Read anew whenever the form asks, so a test sets it before the action that depends on it. It
    // stays false unless the test says otherwise.
    bool threadRunning = false;

protected:
    bool moduleThreadRunning() const override { return threadRunning; }
};

// What a test does with each modal dialog the form opens, by class.
struct DialogScript
{
    // Left empty, the dialog is still counted but nobody works it, and it ends through the delayed
    // answer given in initTestCase. The scripts capture locals of the test by reference, so they
    // must not run after the test function has returned.
    std::function<void(TTriggerForm*)> trigger;
    std::function<void(TTouchTrigger*)> touch;
    // Counted even when no script is set, so that a test can also prove that no dialog was opened.
    int triggerSeen = 0;
    int touchSeen = 0;
    QStringList boxes;   // caption|text of every other box
};
}

// The environment lasts for the whole run, while form, script and files are made afresh for each
// test: init writes the files, the test builds its form from them, and cleanup takes all of it
// down. The modal answerer is installed once and looks into script each time a dialog opens, so a
// test steers the dialogs just by filling script before it presses a button.
class TestRoadTestForm : public QObject
{
    Q_OBJECT
    roadtest::FormEnvironment env;
    std::unique_ptr<ProbeRoadTestForm> form;
    DialogScript script;

    // Builds the form without showing it; tests that need visible widgets or key strokes call show
    // themselves. The test object owns the form, and the reference holds until cleanup or the next
    // call.
    ProbeRoadTestForm& makeForm()
    {
        form = std::make_unique<ProbeRoadTestForm>(nullptr, QByteArray("plugins/roadtest"));
        testsupport::withCatalogues(form.get());
        form->resize(320, 240);
        return *form;
    }

    // Ready for a recording: the trigger button enabled, two parameters charted.
    ProbeRoadTestForm& makeReadyForm(bool threadRunning)
    {
        // Construction leaves runMode at -1 and the trigger button disabled, so both are set here
        // before a test can open the trigger dialog.
        ProbeRoadTestForm& f = makeForm();
        f.threadRunning = threadRunning;
        f.runMode = 0;
        f.widgets.btnTR_PC->EnableButton(true);
        // Only the number of parameters changes, from four to two; the number of states is handed
        // back as it was.
        f.channels.setShownCounts(2, f.channels.numStatiGrafico());
        // The codes fall on purpose: a list in chart order reads 12, 7, while one sorted by code
        // would read 7, 12, so the dialog test can tell the two apart.
        f.channels.m_parametriGrafico[0].code = 12;
        f.channels.m_parametriGrafico[1].code = 7;
        // This is the range of the second charted parameter, index 1 with code 7. The dialog test
        // picks that entry and expects 6000 as the new maximum of the limit.
        f.channels.setRange(1, 0.0, 6000.0);
        f.show();
        return f;
    }

    // One recorded sample, to see whether the recording is kept.
    static void addSample(TRoadTestForm& f)
    {
        RoadTestSampleChain::appendItem(f.chain.append(), 0, 42.0f);
    }

private slots:
    void initTestCase()
    {
        // Called for each modal dialog as it opens. Trigger and touch dialogs reach the last
        // return whether or not they have a script, so a script has to close its dialog itself;
        // message boxes are noted and answered without the wait.
        const bool ready = env.setUp([this](QGenericFormModal* dialog) {
            if (auto* t = qobject_cast<TTriggerForm*>(dialog)) {
                ++script.triggerSeen;
                // The action looks up script.trigger when it runs, not when it is queued. Were the
                // script cleared in between, an empty function would be called, which throws; this
                // is why cleanup also drops the actions still pending.
                if (script.trigger)
                    dialogtest::whenModal([this, t](QWidget*) { script.trigger(t); }, 0, t);
            } else if (auto* t = qobject_cast<TTouchTrigger*>(dialog)) {
                ++script.touchSeen;
                if (script.touch)
                    dialogtest::whenModal([this, t](QWidget*) { script.touch(t); }, 0, t);
            } else if (auto* box = qobject_cast<TMessageBox*>(dialog)) {
                script.boxes << box->getCaptionLabel()->text() + QLatin1Char('|') + box->getTextLabel()->text();
                return TModalAnswer{true, 0, 0};
            }
            // Anything the script leaves open ends as cancelled after a while.
            return TModalAnswer{true, 0, 20000};
        });
        QVERIFY(ready);
    }

    // Runs before each test because cleanup removes the folder and one test deletes the picture.
    // If a write fails, the check fails here and QtTest does not run the test function on half a
    // set of files.
    void init()
    {
        QVERIFY(roadtest::writeDescription(kDescription));
        // One entry a line, the key before the first semicolon: key 2 gives the long description
        // "1" here, and key 1 of the next file gives the short description "Presente". Both are
        // checked after construction.
        QVERIFY(testsupport::writeFile(QStringLiteral("plugins/diagnosi/text/tipoatt.txt"), "1;0\n2;1\n"));
        QVERIFY(testsupport::writeFile(QStringLiteral("plugins/diagnosi/text/isto.txt"), "1;Presente;\n"));
        QVERIFY(writeAnimatedGifFixture());
    }

    // The form goes first, while its files and the script still exist. Resetting roadOn matters as
    // much as removing the files: it is a global that keys and helpTexts set, and left true it
    // would make the next test's form act as a replay from the history.
    void cleanup()
    {
        form.reset();
        script = DialogScript();
        dialogtest::dropPendingModalActions();
        QFile::remove(roadtest::descriptionPath());
        QDir(QStringLiteral("plugins")).removeRecursively();
        roadOn = false;
    }

    void cleanupTestCase() { env.tearDown(); }

    void constructionLeavesTheFormIdle()
    {
        ProbeRoadTestForm& f = makeForm();
        // The list is compared whole, so an event too many, one missing or a changed order fails.
        QCOMPARE(f.raisedEvents(), (QStringList{"onPostInstance", "onErrorUnAvailable"}));
        // The description's script ran on the form's own widgets.
        QCOMPARE(f.widgets.frmVS_GraficiSingoli->geometry(), QRect(0, 0, 188, 140));
        QVERIFY(!QFile::exists(getTemporanyPath() + QStringLiteral("/roadtest_configuration.xml")));
        for (TClockTimer* t : f.findChildren<TClockTimer*>())
            QVERIFY(!t->isActive());
        QCOMPARE(f.widgets.ScrollBar->maximum(), 75);
        QVERIFY(f.widgets.ScrollBar->isHidden());
        QCOMPARE(f.runMode, -1);
        QCOMPARE(f.channels.numParametriGrafico(), 4);
        QCOMPARE(f.acquisitionPeriod, 400);
        QCOMPARE(f.codiceSistema, 100);
        QCOMPARE(f.snapCode, -1);
        // 100 is none of the dialog's four entries, which run from 0 to 3, so a later test can
        // tell an untouched trigger from one set by OK. The cancel row of outcomes_data relies on
        // this value and on the phase 11 below.
        QCOMPARE(int(f.trigger.condition), 100);
        QCOMPARE(int(f.trigger.phase), 11);
        QCOMPARE(int(f.trigger.recordingSamples), 4500);
        QCOMPARE(f.widgets.btnTR_PC->type(), QStringLiteral("RADIO"));
        QVERIFY(!f.widgets.lblAnimEcu->isEmpty());
        QCOMPARE(f.fileTipoAtt->getLongDescription(2), QStringLiteral("1"));
        QCOMPARE(f.fileIsto->getShortDescription(1), QStringLiteral("Presente"));
        QCOMPARE(f.widgets.frmGS_GraficiSingoli->dataSets(), 4u);
        QVERIFY(f.widgets.frmGS_GraficiSingoli->showSeparateDataSets());
        QVERIFY(f.widgets.frmGS_GraficiSingoli->joinedVerticalMeasureLine1());
        QVERIFY(!f.widgets.frmGM_GraficoMultiplo->showSeparateDataSets());
        for (TButtonImage* b : {f.widgets.btnTR_PC, f.widgets.btnRC_PC, f.widgets.btnST_PC, f.widgets.btnPL_PC,
                                f.widgets.btnVS_PF_select_param})
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));

        // The trigger button is disabled: a press opens nothing.
        f.widgets.btnTR_PC->setGeometry(100, 100, 30, 30);
        f.show();
        // The point is in the button's own coordinates and lies inside the 30 by 30 area just
        // given to it, so only the disabled state can keep the dialog from opening.
        QTest::mouseClick(f.widgets.btnTR_PC, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
        QCOMPARE(script.triggerSeen, 0);
    }

    void missingFilesStillBuildTheForm()
    {
        // init has just written these files, so they must be taken away before makeForm, or the
        // form would be built with them.
        QFile::remove(roadtest::descriptionPath());
        QDir(QStringLiteral("plugins")).removeRecursively();
        QFile::remove(strImagesPath + QStringLiteral("/mecu.gif"));
        ProbeRoadTestForm& f = makeForm();
        // Same list as with a full description: the form raises its events whether or not a script
        // for them was found.
        QCOMPARE(f.raisedEvents(), (QStringList{"onPostInstance", "onErrorUnAvailable"}));
        QVERIFY(f.widgets.lblAnimEcu->isEmpty());
        QVERIFY(f.fileTipoAtt->getLongDescription(2).isEmpty());
        QCOMPARE(f.widgets.ScrollBar->maximum(), 75);
    }

    void dialogControlsAndParameterVariant()
    {
        ProbeRoadTestForm& f = makeReadyForm(false);
        QStringList offered;
        // A check that fails in here returns from this lambda only. The Return key at its end is
        // then not sent, the dialog waits for its delayed cancel, and the test goes on after Click
        // with the failure already recorded.
        script.trigger = [&](TTriggerForm* d) {
            QCOMPARE(d->size(), QSize(200, 192));
            QCOMPARE(d->getCaptionLabel()->text(), QStringLiteral("Impostazione Trigger"));
            QCOMPARE(d->spboxDurata->minimum(), 1);
            QCOMPARE(d->spboxDurata->maximum(), 30);
            QCOMPARE(d->spboxPretr->maximum(), 25);
            QCOMPARE(d->spboxLimiteMax1->maximum(), 20);
            QCOMPARE(d->cmbxCondizione1->count(), 4);
            QCOMPARE(d->cmbxCondizione1->itemText(2), QStringLiteral("Parametro"));
            // The height is compared with itself, so only position and width are really checked;
            // the height may follow the font.
            QCOMPARE(d->lblCondizione1->geometry(), QRect(8, 49, 124, d->lblCondizione1->height()));
            QVERIFY(d->cmbxSelectPar->isHidden() && d->spboxLimiteMin1->isHidden());
            dialogtest::saveScreen(d, QStringLiteral("roadtest-trigger"));

            d->cmbxCondizione1->setCurrentIndex(2);
            // Setting the index from code does not emit activated, which a combo box sends only
            // for a user's choice. Without this line the dialog would not learn of the change and
            // the parameter controls would stay hidden.
            emit d->cmbxCondizione1->activated(2);
            QVERIFY(d->cmbxSelectPar->isVisible() && d->spboxLimiteMax1->isVisible());
            for (int i = 0; i < d->cmbxSelectPar->count(); ++i)
                offered << d->cmbxSelectPar->itemText(i);
            d->cmbxSelectPar->setCurrentIndex(1);
            emit d->cmbxSelectPar->activated(1);
            QCOMPARE(d->spboxLimiteMax1->maximum(), 6000);   // the chosen parameter's range
            // The limits can be set only after the parameter is chosen: a spin box cuts a value to
            // its range, and with the first maximum of 20 this 3000 would end as 20.
            d->spboxLimiteMax1->setValue(3000);
            d->spboxLimiteMin1->setValue(800);
            dialogtest::saveScreen(d, QStringLiteral("roadtest-trigger-parameter"));
            keypad::keyClick(d, Qt::Key_Return);
        };
        // Click comes back only when the dialog has closed, so the script has run in full and the
        // trigger can be checked right below.
        f.widgets.btnTR_PC->Click();
        QCOMPARE(script.triggerSeen, 1);
        QCOMPARE(offered, (QStringList{"12", "7"}));   // chart order; no catalogue: the codes
        QCOMPARE(int(f.trigger.condition), 2);
        QCOMPARE(int(f.trigger.phase), 11);
        // This is the place in the chart, not the parameter's code, which is 7.
        QCOMPARE(f.trigger.parameter, 1);
        QCOMPARE(f.trigger.maxStart, 3000.0f);
        QCOMPARE(f.trigger.minStart, 800.0f);
        // The script leaves duration and pre-trigger alone, so these two come from the values the
        // dialog opened with; the 4500 samples set at construction are replaced.
        QCOMPARE(int(f.trigger.recordingSamples), 150);
        QCOMPARE(int(f.trigger.preTriggerSamples), 25);
        QCOMPARE(f.widgets.btnTR_PC->status(), QStringLiteral("UP"));
    }

    // The parameter condition, index 2, is missing here because dialogControlsAndParameterVariant
    // covers it.
    void outcomes_data()
    {
        QTest::addColumn<int>("condition");   // -1: cancel
        QTest::addColumn<int>("expectedCondition");
        QTest::addColumn<int>("expectedPhase");
        QTest::addColumn<bool>("recordingKept");
        QTest::addColumn<int>("touches");

        QTest::newRow("at once") << 0 << 0 << 10 << false << 0;
        // Once the touch dialog is pressed, the trigger ends just as in the row above: condition 1
        // was chosen, but 0 with phase 10 is what remains.
        QTest::newRow("touch, then pressed") << 1 << 0 << 10 << false << 1;
        QTest::newRow("error") << 3 << 3 << 11 << false << 0;
        QTest::newRow("cancel") << -1 << 100 << 11 << true << 0;
    }

    void outcomes()
    {
        QFETCH(int, condition);
        ProbeRoadTestForm& f = makeReadyForm(false);
        addSample(f);
        // The axis holds the value: the chart keeps a value within its axis.
        f.widgets.frmGS_GraficiSingoli->setAxisValues(1, 0.0f, 100.0f, 0);
        // Together with the sample added above, this lets the test see that OK empties both the
        // chain and the chart, and that cancel empties neither.
        f.widgets.frmGS_GraficiSingoli->setData(0, 3, 50.0f);
        script.trigger = [condition](TTriggerForm* d) {
            if (condition < 0) {
                keypad::keyClick(d, Qt::Key_Escape);
                return;
            }
            d->cmbxCondizione1->setCurrentIndex(condition);
            emit d->cmbxCondizione1->activated(condition);
            keypad::keyClick(d, Qt::Key_Return);
        };
        QRect touchGeometry;
        script.touch = [&](TTouchTrigger* t) {
            // Copied while the dialog is open and compared after Click, when the dialog may be
            // gone.
            touchGeometry = t->geometry();
            dialogtest::saveScreen(t, QStringLiteral("roadtest-touch"));
            QTest::mouseClick(t->lblCentrale, Qt::LeftButton);
        };
        f.widgets.btnTR_PC->Click();
        QCOMPARE(script.triggerSeen, 1);
        QTEST(script.touchSeen, "touches");
        // In the rows without a touch dialog the rectangle was never filled, so there is nothing
        // to compare.
        if (script.touchSeen)
            QCOMPARE(touchGeometry, QRect(0, 0, 320, 240));
        QTEST(int(f.trigger.condition), "expectedCondition");
        QTEST(int(f.trigger.phase), "expectedPhase");
        QFETCH(bool, recordingKept);
        QCOMPARE(f.chain.count(), recordingKept ? 1 : 0);
        QCOMPARE(f.chain.first() != nullptr, recordingKept);
        // data gives a pointer that may be null once the chart is emptied, so it is tested before
        // the value is read.
        QCOMPARE(f.widgets.frmGS_GraficiSingoli->data(0, 3) && *f.widgets.frmGS_GraficiSingoli->data(0, 3) == 50.0f,
                 recordingKept);
        QCOMPARE(f.widgets.btnTR_PC->status(), QStringLiteral("UP"));
        QCOMPARE(f.widgets.btnVS_PF_select_param->isEnabled(), recordingKept); // free run again lets the choice in
    }

    void acquisitionTimerFollowsTheModuleThread_data()
    {
        QTest::addColumn<bool>("running");
        QTest::newRow("module thread running") << true;
        QTest::newRow("module thread idle") << false;
    }

    void acquisitionTimerFollowsTheModuleThread()
    {
        QFETCH(bool, running);
        ProbeRoadTestForm& f = makeReadyForm(running);
        // The interval differs from the form's own period of 400 so that it tells what happened:
        // 400 afterwards means the form stopped and restarted the timer, 1000 means it left it
        // alone.
        f.timerUpdateDati->start(1000);
        // Starts as true so that the row with the thread running, which expects false, fails if
        // the dialog never opened.
        bool activeInside = true;
        script.trigger = [&](TTriggerForm* d) {
            activeInside = f.timerUpdateDati->isActive();
            keypad::keyClick(d, Qt::Key_Return);
        };
        f.widgets.btnTR_PC->Click();
        QCOMPARE(activeInside, !running);
        QVERIFY(f.timerUpdateDati->isActive());
        QCOMPARE(f.timerUpdateDati->interval(), running ? 400 : 1000);
        QCOMPARE(f.widgets.btnST_PC->isEnabled(), false);
        f.timerUpdateDati->stop();
    }


    // One key stroke is one action; a replay opened from the report history
    // asks for the history's close alone, which takes the form along: its
    // own close would bring the selection first.
    void keys_data()
    {
        QTest::addColumn<bool>("fromHistory");
        QTest::addColumn<bool>("running");
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<int>("stops");
        // The prefix tells which signal carried the request: keys writes "form:" for the plain one
        // and "timed:" for the timed one, so a close sent through the wrong signal fails too.
        const QString history = QStringLiteral("form:onReportViewForm_requestToClose,false");
        const QString own = QStringLiteral("form:onRoadTestForm_requestToClose,false");
        QTest::newRow("escape, idle") << false << false << int(Qt::Key_Escape) << QStringList{own} << 0;
        QTest::newRow("escape, recording") << false << true << int(Qt::Key_Escape) << QStringList{} << 1;
        QTest::newRow("escape, history replay") << true << false << int(Qt::Key_Escape) << QStringList{history} << 0;
        QTest::newRow("return, recording") << false << true << int(Qt::Key_Return) << QStringList{} << 1;
        QTest::newRow("enter, recording") << false << true << int(Qt::Key_Enter) << QStringList{} << 1;
        // The thread runs here as in the rows above, yet no stop is expected: in a replay from the
        // history, Return must not end an acquisition.
        QTest::newRow("return, history replay") << true << true << int(Qt::Key_Return) << QStringList{} << 0;
    }

    void keys()
    {
        QFETCH(bool, fromHistory);
        QFETCH(bool, running);
        QFETCH(int, key);
        QFETCH(QStringList, requests);
        QFETCH(int, stops);
        ProbeRoadTestForm& f = makeForm();
        f.threadRunning = running;
        f.show();
        QStringList sent;
        connect(&f, &TBaseWidget::requestActionEventToMainForm, this,
                [&sent](const QString& text) { sent << QStringLiteral("form:") + text; });
        connect(&f, &TBaseWidget::requestActionEventToMainFormTimed, this,
                [&sent](const QString& text) { sent << QStringLiteral("timed:") + text; });
        // Set only after the form is built and shown, so construction is the same in all rows and
        // only the key stroke sees the flag.
        roadOn = fromHistory;
        keypad::keyClick(&f, Qt::Key(key));
        QCOMPARE(sent, requests);
        QCOMPARE(int(f.raisedEvents().count(QStringLiteral("onEcuComunicationDown"))), stops);
        // After Escape the flag must be down, also in the history row that raised it; after Return
        // it may stay up.
        QVERIFY(!roadOn || key != Qt::Key_Escape);
    }

    void helpTexts_data()
    {
        QTest::addColumn<bool>("fromHistory");
        QTest::addColumn<QString>("text");
        QTest::newRow("live") << false << "F2: Selezione parametri\nF3: Errori\nF4: Base Tempi\nF5: Salva";
        QTest::newRow("history replay") << true << "F3: Errori\nF7: play/stop";
    }

    void helpTexts()
    {
        QFETCH(bool, fromHistory);
        QFETCH(QString, text);
        ProbeRoadTestForm& f = makeForm();
        f.show();
        roadOn = fromHistory;
        keypad::keyClick(&f, Qt::Key_F1);
        // The whole list is compared, so F1 must open exactly one box. The answerer closes it,
        // which lets keyClick return.
        QCOMPARE(script.boxes, QStringList{QStringLiteral("Help|") + text});
    }

    void verbs_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("handled");
        QTest::addColumn<int>("stops");
        QTest::newRow("mixed case, argument ignored") << "SelectPar(x)" << true << 0;
        // The thread is set as running in verbs, so this verb takes its stopping side, seen as one
        // onEcuComunicationDown.
        QTest::newRow("start and stop") << "startStopAcquireData()" << true << 1;
        QTest::newRow("print") << "print" << true << 0;
        QTest::newRow("unknown") << "nosuchverb(1)" << false << 0;
    }

    void verbs()
    {
        QFETCH(QString, line);
        QFETCH(bool, handled);
        QFETCH(int, stops);
        ProbeRoadTestForm& f = makeForm();
        f.threadRunning = true;
        QCOMPARE(f.executeAction(line), handled);
        QCOMPARE(int(f.raisedEvents().count(QStringLiteral("onEcuComunicationDown"))), stops);
    }

    // A replay without a recording opens nothing but still leaves the form
    // in replay.
    void replayWithoutName()
    {
        ProbeRoadTestForm& f = makeForm();
        // Needed for the check near the end that the chart frame is visible: a widget does not
        // count as visible while its window is hidden.
        f.show();
        f.runPlugin(2);
        QCOMPARE(f.runMode, 2);
        QVERIFY(f.raisedEvents().contains(QStringLiteral("onLaunchOffLine")));
        QVERIFY(!f.raisedEvents().contains(QStringLiteral("onPlayAvailable")));
        for (TButtonImage* b : {f.widgets.btnST_PC, f.widgets.btnTR_PC, f.widgets.btnStart})
            QVERIFY2(b->isHidden(), qPrintable(b->objectName()));
        QVERIFY(f.widgets.btnRC_PC->isEnabled());
        // F2 and F4 do nothing in a replay: their buttons show it.
        QVERIFY(!f.widgets.btnVS_PF_select_param->isEnabled());
        QVERIFY(!f.widgets.btnVS_PF_base_tempi->isEnabled());
        QVERIFY(f.widgets.frmVS_GraficiSingoli->isVisible());
        QVERIFY(f.widgets.ScrollBar->isHidden());
    }

    // The widgets of the frame with their pictures (a missing picture leaves
    // an empty movie) and the unit's caption.
    void framePictures()
    {
        ProbeRoadTestForm& f = makeForm();
        QVERIFY(f.widgets.btnRC_PC->isHidden());
        QVERIFY(f.widgets.btnTR_PC->isHidden()); // the screen is not turned
        QCOMPARE(f.widgets.btnStart->type(), QStringLiteral("TOGGLE"));
        QCOMPARE(f.widgets.btnVS_PF_single_multi->status(), QStringLiteral("DOWN"));
        // Only the path is checked: the folder given to the constructor, then the images path,
        // then the name. No such picture has to exist.
        QCOMPARE(f.formPicture(QStringLiteral("key_q.png")),
                 QStringLiteral("plugins/roadtest/") + strImagesPath + QStringLiteral("/key_q.png"));
        QVERIFY(f.widgets.lblPlay->isEmpty());
        QCOMPARE(f.widgets.prlistGS_AreaStati->lineWidth(), 2);
        // The unit's caption is read on the tester's screen (0.4 of the
        // design), its long names wrapped to its room.
        QVERIFY2(QFontInfo(f.widgets.lblDescrizioneCentralina->font()).pixelSize() >= 8,
                 qPrintable(QString::number(QFontInfo(f.widgets.lblDescrizioneCentralina->font()).pixelSize())));
        QVERIFY(f.widgets.lblDescrizioneCentralina->font().bold());
        QVERIFY(f.widgets.lblDescrizioneCentralina->wordWrap());
    }

private:
    // Two tests depend on this picture: with it the unit's animation has a movie after
    // construction, and missingFilesStillBuildTheForm deletes it to see the label left empty.
    bool writeAnimatedGifFixture()
    {
        return packer::writeAnimatedGif(strImagesPath + QStringLiteral("/mecu.gif"),
                                        packer::makeSpinnerFrames(20, 4, QColor(0, 120, 0)), 20);
    }
};

// Creates the QApplication that widgets need before the test object, then runs each test slot
// between init and cleanup.
QTEST_MAIN(TestRoadTestForm)
#include "tst_roadtestform.moc"
