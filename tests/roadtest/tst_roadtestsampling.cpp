// The road test's sampling step on a form whose module lists the test fills:
// the free run that keeps the latest 4499 samples, the pre-trigger window
// and the start conditions, a triggered recording that ends with its box,
// the module's marks, the items of a sample and the error slots, the save
// button from the fifth sample, and the scroll bar. Then the trigger dialog
// by keys (condition, parameter, line steps, lengths), the touch dialog
// closed by a press on its label, and the parameter and error triggers on
// live values and a timed error of the in-process emulator.

#include "core/globals.h"
#include "core/tclock.h"
#include "core/ttavixlogger.h"
#include "link/kvomenable.h"
#include "link/kvomtiming.h"
#include "link/leggikvom1.h"
#include "roadtest/toscilloscope.h"
#include "roadtest/ttouchtrigger.h"
#include "roadtest/troadtestform.h"
#include "shell/commonarea.h"
#include "shell/genericpluginform.h"
#include "tests/link/kvominstallation.h"
#include "tests/support/catalogues.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/roadform.h"
#include "tests/support/modulerig.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tlabel.h"
#include "widgets/tmessagebox.h"
#include "widgets/tmovie.h"

#include <QComboBox>
#include <QScrollBar>
#include <QSpinBox>
#include <QtTest>

#include <memory>

using namespace linktest;

namespace {
using Form = TRoadTestForm;

// Two to the 32nd, which a float holds exactly, so the value survives unchanged on its way into a
// list item. It lies far above every upper limit used here, yet the tests expect it to start no
// recording and to be stored as -1000.
constexpr float kNotAvailable = 4294967296.0f;
}

// Drives the form by calling samplingStep directly, one call per sample, instead of waiting for
// its timer. The tests of the upper part fill the form's lists by hand; the two emulator tests
// link a real module thread through linkedModule. init and cleanup surround each test and data
// row, so a test may leave its form, link and time scale as they are.
class TestRoadTestSampling : public QObject
{
    Q_OBJECT
    roadtest::FormEnvironment env;
    std::unique_ptr<TRoadTestForm> form;
    std::shared_ptr<TVirtualClock> clock;
    // Caption and text of every message box answered since init, joined by a bar. Empty means that
    // no box came up.
    QStringList boxTexts;
    // Raw owning pointers, set by linkedModule and deleted in cleanup; both stay null in the tests
    // that use no emulator.
    ModuleData* data = nullptr;
    ModuleLink* link = nullptr;

    // A live form recording `parameters` parameters and `states` states of
    // module lists of that many items, the time base 75 samples.
    TRoadTestForm& makeForm(int parameters, int states)
    {
        // Replaces the form of an earlier call, so a reference returned before is dead by then.
        // The returned one holds until cleanup.
        form = std::make_unique<TRoadTestForm>(nullptr, QByteArray("plugins/roadtest"));
        testsupport::withCatalogues(form.get());
        form->resize(320, 240);
        form->runMode = 0;
        form->lists.numParametri = parameters;
        form->lists.numStati = states;
        // The codes count up from 100 for parameters and from 200 for states, so an expected code
        // tells its place in the list: 203 is the fourth state. Codes 100 and 101 are those named
        // in the isto.txt of initTestCase.
        for (int i = 0; i < parameters; ++i) {
            form->lists.parametri[size_t(i)].code = 100 + i;
            form->lists.parametri[size_t(i)].unit = 3;
            form->lists.parametri[size_t(i)].decimals = 1;
        }
        for (int j = 0; j < states; ++j)
            form->lists.stati[size_t(j)].code = 200 + j;
        // The lists and the shown counts must be in place before the last call, which lays out the
        // channels from them. With 0 and 0 the form starts with empty lists, as the emulator tests
        // need.
        form->channels.setShownCounts(parameters, states);
        form->dettaglioParametriStatiGrafico(false);
        return *form;
    }

    // The value of parameter 0 of every sample, oldest first.
    static QList<float> firstValues(const TRoadTestForm& f)
    {
        // A sample without items gives -1, which keeps the positions in the result aligned with
        // the samples in the chain.
        QList<float> out;
        for (const Form::SampleNode* s = f.chain.first(); s; s = s->next)
            out.append(s->values ? s->values->value : -1.0f);
        return out;
    }

    // The list's links agree with its ends and count.
    static bool listIsSound(const TRoadTestForm& f)
    {
        // Walks forward only, but compares each back link with the node just left, so both
        // directions are covered. At the end the node last visited must be the chain's last and
        // the steps taken its count; an empty chain passes with null and 0.
        int n = 0;
        const Form::SampleNode* previous = nullptr;
        for (const Form::SampleNode* s = f.chain.first(); s; s = s->next, ++n) {
            if (s->prev != previous)
                return false;
            previous = s;
        }
        return n == f.chain.count() && previous == f.chain.last();
    }

    void step(TRoadTestForm& f, float value)
    {
        // Changes only parameter 0; the others keep the value they had, so a test can hold a
        // watched parameter steady while the samples stay distinguishable.
        f.lists.parametri[0].value = value;
        f.samplingStep();
    }

    // A trigger from the dialog's own OK with these controls.
    static TTriggerRecord dialogTrigger(int condition, int minutes, int preMinutes, int parameter = 0, int upper = 0,
                                        int lower = 0)
    {
        // The dialog is never shown: its controls are set in code and the OK handler is called
        // directly, so the record comes from the same conversion a user's OK would run. The record
        // is returned by value, since the dialog dies here.
        TTriggerForm d(nullptr, strImagesPath, scalefactory, QStringLiteral("Impostazione Trigger"));
        d.spboxDurata->setValue(minutes);
        d.spboxPretr->setValue(preMinutes);
        d.cmbxCondizione1->setCurrentIndex(condition);
        d.parameterNames = QStringList{QStringLiteral("a"), QStringLiteral("b")};
        d.cmbxSelectPar->addItems(d.parameterNames);
        d.cmbxSelectPar->setCurrentIndex(parameter);
        // The ranges come before the values because a QSpinBox clamps setValue to its current
        // range; a lower limit of -5 would become 0 in a box starting at 0.
        d.spboxLimiteMax1->setRange(-100, 100);
        d.spboxLimiteMin1->setRange(-100, 100);
        d.spboxLimiteMax1->setValue(upper);
        d.spboxLimiteMin1->setValue(lower);
        d.Button1_clicked(QString());
        return d.trigger;
    }

private slots:
    void initTestCase()
    {
        // Answers modal dialogs for the whole run. A message box has its texts recorded and gets
        // an accepting answer, so a sampling step that raises one returns without a user. A
        // trigger dialog, and any dialog that is no message box, gets the default answer and is
        // not recorded.
        const bool ready = env.setUp([this](QGenericFormModal* d) -> TModalAnswer {
            if (auto* box = qobject_cast<TMessageBox*>(d)) {
                if (qobject_cast<TTriggerForm*>(d))
                    return {};
                boxTexts.append(box->getCaptionLabel()->text() + QLatin1Char('|') + box->getTextLabel()->text().simplified());
                if (box->objectName() == QLatin1String("triggerDoneBox"))
                    dialogtest::saveScreen(box, QStringLiteral("roadtest-trigger-done"));
                return {true, 1, 0};
            }
            return {};
        });
        // When a check in initTestCase fails, QtTest runs none of the test functions, so they can
        // rely on the environment.
        QVERIFY(ready);
        QVERIFY(testsupport::writeFile(QStringLiteral("plugins/diagnosi/text/isto.txt"), "100;Giri;1\n101;Temp;1\n"));
    }

    void init()
    {
        // Installed before any form exists, so that timer deadlines are reckoned from this clock.
        // It moves only when told to, which lets a test compare a deadline exactly.
        clock = std::make_shared<TVirtualClock>();
        TClock::setCurrent(clock);
        boxTexts.clear();
    }

    void cleanup()
    {
        // Runs after a failed test too, so each step must cope with what was never built. The form
        // goes first, while the module it may use still exists; then the shared thread pointer is
        // cleared, the thread stopped, and only then the link that owns it deleted.
        form.reset();
        dialogtest::dropPendingModalActions();
        if (CommonArea)
            CommonArea->pKvomThread = nullptr;
        if (link && link->thread)
            testsupport::stopModuleOffGui(link->thread.get());
        delete link;
        link = nullptr;
        delete data;
        data = nullptr;
        // Undoes the shortened timing that linkedModule sets, which is global and would otherwise
        // reach the next test.
        TKvomTiming::setScale(1.0);
        TClock::setCurrent(nullptr);
        clock.reset();
    }

    void cleanupTestCase() { env.tearDown(); }

    void layoutFollowsTheChoice()
    {
        TRoadTestForm& f = makeForm(6, 6);
        // Only the first four of each are recorded; isto.txt makes 100 and
        // 101 curves, the others listed values.
        QCOMPARE(int(f.channels.layout().parameterCount), 4);
        QCOMPARE(int(f.channels.layout().stateCount), 4);
        QCOMPARE(int(f.channels.layout().errorSlots), 5);
        // Four parameters are recorded and two of them, 100 and 101, are curves, which leaves two
        // listed.
        QCOMPARE(int(f.channels.layout().listedParameters), 2);
        QCOMPARE(int(f.channels.layout().parameters[1].code), 101);
        QCOMPARE(int(f.channels.layout().parameters[1].curve), 1);
        QCOMPARE(int(f.channels.layout().parameters[2].curve), 0);
        QCOMPARE(int(f.channels.layout().states[3]), 203);
        // The other choice records no parameters, yet the first entry still carries its curve
        // mark.
        f.dettaglioParametriStatiGrafico(true);
        QCOMPARE(int(f.channels.layout().parameterCount), 0);
        QCOMPARE(int(f.channels.layout().parameters[0].curve), 1);
    }

    void freeRunKeepsTheLatest4499()
    {
        TRoadTestForm& f = makeForm(1, 0);
        // Fills the chain exactly to its limit with values equal to the sample numbers, so that
        // the loop below can tell which sample was dropped. At i = 4499 the count stays 4499 and
        // the first value becomes 1.
        for (int i = 0; i < 4499; ++i)
            step(f, float(i));
        QCOMPARE(f.chain.count(), 4499);
        for (int i = 4499; i < 4510; ++i) {
            step(f, float(i));
            QCOMPARE(f.chain.count(), 4499);
            QCOMPARE(f.chain.first()->values->value, float(i - 4498)); // the oldest went first
        }
        QVERIFY(listIsSound(f));
        QCOMPARE(f.chain.last()->values->value, 4509.0f);
        // The cursor starts the window of the latest 75 samples.
        QCOMPARE(f.widgets.ScrollBar->maximum(), 4499 - 75);
        QCOMPARE(f.chain.viewOffset(), 4499 - 75);
        // While the recording runs the bar is visible but cannot be moved.
        QVERIFY(!f.widgets.ScrollBar->isHidden() && !f.widgets.ScrollBar->isEnabled());
        // The window includes the newest sample, so it starts 74 before it: 4509 - 74 = 4435.
        QCOMPARE(f.chain.cursor()->values->value, 4509.0f - 74.0f);
        QVERIFY(f.timerUpdateDati->isActive());
        // The clock has not moved during the steps, so the next tick is due exactly 400 ms from
        // now.
        QCOMPARE(f.timerUpdateDati->deadline(), clock->now() + 400);
        QVERIFY(boxTexts.isEmpty());
    }

    void triggerLengthsFromTheDialog_data()
    {
        QTest::addColumn<int>("condition");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("preMinutes");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("pre");
        QTest::addColumn<int>("phase");
        // A minute is 150 samples, one every 400 ms, so 30 minutes give 4500 and 2 minutes before
        // give 300. No pre-trigger still gives 25. Condition 0 ignores the pre-trigger setting and
        // begins in phase 10, recording; the others begin in phase 11, waiting.
        QTest::newRow("parameter, 30 min, no pre-trigger") << 2 << 30 << 0 << 4500 << 25 << 11;
        QTest::newRow("error, 1 min, 2 min before") << 3 << 1 << 2 << 150 << 300 << 11;
        QTest::newRow("at once") << 0 << 10 << 5 << 1500 << 0 << 10;
        QTest::newRow("touch") << 1 << 3 << 0 << 450 << 25 << 11;
    }

    void triggerLengthsFromTheDialog()
    {
        QFETCH(int, condition);
        QFETCH(int, minutes);
        QFETCH(int, preMinutes);
        const TTriggerRecord t = dialogTrigger(condition, minutes, preMinutes);
        QCOMPARE(int(t.condition), condition);
        QTEST(int(t.recordingSamples), "total");
        QTEST(int(t.preTriggerSamples), "pre");
        QTEST(int(t.phase), "phase");
        // Only condition 2 takes its limits from the boxes. The others get the fixed pair,
        // although dialogTrigger put 0 in both boxes.
        if (condition != 2) {
            QCOMPARE(t.maxStart, 1000.0f);
            QCOMPARE(t.minStart, -1000.0f);
        }
    }

    void parameterTrigger_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<bool>("starts");
        // Both limits are inclusive, and the recording starts at or outside them, not between. The
        // last row is numerically above 20 but must be treated as no value at all.
        QTest::newRow("equal to the upper limit") << 20.0f << true;
        QTest::newRow("above the upper limit") << 20.5f << true;
        QTest::newRow("equal to the lower limit") << -5.0f << true;
        QTest::newRow("strictly between") << 19.9f << false;
        QTest::newRow("not available") << kNotAvailable << false;
    }

    void parameterTrigger()
    {
        QFETCH(float, value);
        QFETCH(bool, starts);
        TRoadTestForm& f = makeForm(2, 0);
        // The second parameter is watched; the first is a bystander.
        f.trigger = dialogTrigger(2, 30, 0, 1, 20, -5);
        QCOMPARE(int(f.trigger.recordingSamples), 4500);
        QCOMPARE(int(f.trigger.preTriggerSamples), 25);
        // Zero lies strictly between -5 and 20, so the wait below cannot end early.
        f.lists.parametri[1].value = 0.0f;
        for (int i = 0; i < 40; ++i) {
            step(f, float(i));
            // While waiting, a pre-trigger of 25 leaves 24 samples after each step, one place
            // short of the full number.
            QCOMPARE(f.chain.count(), std::min(i + 1, 24));
        }
        QCOMPARE(firstValues(f).first(), 16.0f);   // the latest 24 of 40
        QCOMPARE(int(f.trigger.phase), 11);
        f.lists.parametri[1].value = value;
        step(f, 40.0f);
        QCOMPARE(f.chain.count(), 24); // the window still holds on the tick that starts
        // The step that meets the condition changes the phase, but its sample is still trimmed as
        // part of the waiting window.
        QCOMPARE(int(f.trigger.phase), starts ? 10 : 11);
        // Back between the limits: a recording once started must go on regardless of the watched
        // value, so the count now grows to 25.
        f.lists.parametri[1].value = 0.0f;
        step(f, 41.0f);
        QCOMPARE(f.chain.count(), starts ? 25 : 24);
        if (starts)
            QVERIFY(!f.widgets.lblAnimAcq->isHidden());
    }

    void errorTrigger()
    {
        TRoadTestForm& f = makeForm(1, 0);
        f.trigger = dialogTrigger(3, 1, 0);
        // Thirty steps go past the 24 kept while waiting, which shows that a full window alone
        // does not start the recording.
        for (int i = 0; i < 30; ++i)
            step(f, float(i));
        QCOMPARE(int(f.trigger.phase), 11);
        // One listed error is enough, and the step that finds it changes the phase at once.
        f.lists.numErrori = 1;
        f.lists.errori[0].code = 0x0420;
        step(f, 30.0f);
        QVERIFY(f.blErrorPresent);
        QCOMPARE(int(f.trigger.phase), 10);
    }

    void triggeredRecordingEndsWithItsBox()
    {
        TRoadTestForm& f = makeForm(1, 0);
        // One minute makes 150 samples, and condition 0 records from the first step, so the box
        // must come at the 150th and not at the 149th.
        f.trigger = dialogTrigger(0, 1, 0);
        for (int i = 0; i < 149; ++i)
            step(f, float(i));
        QVERIFY(boxTexts.isEmpty());
        QCOMPARE(int(f.trigger.phase), 10);
        QVERIFY(f.timerUpdateDati->isActive());
        // The box opens inside this step and is answered by the handler from initTestCase, so its
        // text is already recorded when the call returns.
        step(f, 149.0f);
        QCOMPARE(boxTexts, QStringList{QStringLiteral("Attenzione|Trigger terminato con Successo.")});
        QCOMPARE(f.chain.count(), 150);
        // Every sample from the first is kept; nothing was trimmed, as there is no waiting window.
        QCOMPARE(firstValues(f).first(), 0.0f);
        // The end leaves its own marks in the record, condition 100 and phase 12, so a finished
        // trigger differs from a waiting or a recording one. The timer is stopped as well.
        QCOMPARE(int(f.trigger.condition), 100);
        QCOMPARE(int(f.trigger.phase), 12);
        QVERIFY(!f.timerUpdateDati->isActive());
        QVERIFY(f.widgets.btnPL_PC->isEnabled());
        QVERIFY(f.widgets.btnVS_PF_select_param->isEnabled());
        QVERIFY(!f.widgets.movieBlinkStart->isHidden());
        f.show();
        dialogtest::saveScreen(&f, QStringLiteral("roadtest-recorded"));
    }

    void itemsOfASample()
    {
        TRoadTestForm& f = makeForm(3, 2);
        // Three special values: the first is stored as -1000, the other two as 0. The state of -1
        // below is stored unchanged.
        f.lists.parametri[0].value = kNotAvailable;
        f.lists.parametri[1].value = 4278124288.0f;
        f.lists.parametri[2].value = 4261281280.0f;
        f.lists.stati[0].value = 3;
        f.lists.stati[1].value = -1;
        // Seven errors for five slots: the last two, 0x105 and 0x106, must not appear in the
        // sample.
        f.lists.numErrori = 7;
        for (int k = 0; k < 7; ++k) {
            TerroriA& e = f.lists.errori[size_t(k)];
            e.code = 0x100 + k;
            e.codeLength = 1;
            e.letterClass = 8;
            e.status1 = 3;
            e.status2 = 0x55;   // the sub-code: not recorded
        }
        // A code of -1 empties its slot but does not close the gap: the slot stays in place as two
        // zero words, and the errors after it keep their positions.
        f.lists.errori[2].code = -1;
        f.samplingStep();
        const QVector<const Form::ValueNode*> items = RoadTestSampleChain::itemsOf(f.chain.first());
        // Three parameters, two states and two words for each of the five error slots make 15. The
        // items stand in that order, with kinds 0, 1 and 2.
        QCOMPARE(items.size(), 3 + 2 + 10);
        QCOMPARE(f.chain.first()->count, 15);
        const QList<float> values = {-1000.0f, 0.0f, 0.0f, 3.0f, -1.0f};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(int(items[i]->kind), i < 3 ? 0 : 1);
            QCOMPARE(items[i]->value, values[i]);
        }
        // The second word packs the other fields from the top byte down: status1 3, letterClass 8,
        // codeLength 1, and a zero byte where 0x55 would show if the sub-code were recorded.
        const std::uint32_t second = 0x03080100u;
        const std::uint32_t words[10] = {0x100, second, 0x101, second, 0, 0, 0x103, second, 0x104, second};
        for (int w = 0; w < 10; ++w) {
            QCOMPARE(int(items[5 + w]->kind), 2);
            QCOMPARE(items[5 + w]->word, words[w]);
        }
        // An ordinary value goes in as it is.
        f.lists.parametri[0].value = 12.5f;
        f.samplingStep();
        QCOMPARE(f.chain.last()->values->value, 12.5f);
    }

    void saveButtonFromTheFifthSample()
    {
        TRoadTestForm& f = makeForm(1, 0);
        for (int i = 0; i < 4; ++i)
            step(f, 1.0f);
        QVERIFY(!f.widgets.btnST_PC->isEnabled());
        QVERIFY(f.widgets.ScrollBar->isHidden());
        step(f, 1.0f);
        QVERIFY(f.widgets.btnST_PC->isEnabled());
        // The cursor follows the newest sample until the window is full.
        QCOMPARE(f.chain.cursor(), f.chain.last());
        // Seventy more samples make 75, the width of the window. The cursor then jumps from the
        // newest sample to the first, and the bar appears with a maximum of 75 - 75 = 0.
        for (int i = 5; i < 75; ++i)
            step(f, float(i));
        QCOMPARE(f.chain.cursor(), f.chain.first());
        QVERIFY(!f.widgets.ScrollBar->isHidden());
        QCOMPARE(f.widgets.ScrollBar->maximum(), 0);
    }

    void triggerDialogByKeys()
    {
        TRoadTestForm& f = makeForm(2, 0);
        f.channels.setRange(0, 0.0, 40.0);
        f.channels.setRange(1, -10.5, 15.7);
        TTriggerForm d(&f, strImagesPath, scalefactory, QStringLiteral("Impostazione Trigger"));
        d.init();
        d.parameterNames = QStringList{QStringLiteral("Giri"), QStringLiteral("Temp")};
        // The ranges belong to the form's channels, so they are set there before the dialog gets
        // them, and the form must outlive the dialog.
        d.lowerRange = f.channels.lowRanges();
        d.upperRange = f.channels.highRanges();
        QList<int> steps;
        // Set up before exec, because exec blocks until the dialog closes; the keys are pressed
        // from inside its event loop. The steps are gathered there and compared afterwards.
        dialogtest::whenModal(
            [&](QWidget*) {
                d.activateWindow();
                d.cmbxCondizione1->setFocus();
                for (int i = 0; i < 2; ++i)
                    QTest::keyClick(d.cmbxCondizione1, Qt::Key_Down);
                QCOMPARE(d.cmbxCondizione1->currentIndex(), 2);
                QVERIFY(d.cmbxSelectPar->isVisible() && d.spboxLimiteMax1->isVisible() && d.lblLimiteMin1->isVisible());
                // The first parameter's range, 40 wide: a step of 5.
                QCOMPARE(d.spboxLimiteMax1->minimum(), 0);
                QCOMPARE(d.spboxLimiteMax1->maximum(), 40);
                steps << d.spboxLimiteMax1->singleStep();
                // One key up leads to condition 1, which has no parameter, so the controls for it
                // must hide again and come back on the way down.
                QTest::keyClick(d.cmbxCondizione1, Qt::Key_Up);
                QVERIFY(d.cmbxSelectPar->isHidden() && d.spboxLimiteMax1->isHidden());
                QTest::keyClick(d.cmbxCondizione1, Qt::Key_Down);
                QVERIFY(d.cmbxSelectPar->isVisible());
                dialogtest::saveScreen(&d, QStringLiteral("roadtest-trigger-keys"));
                d.cmbxSelectPar->setFocus();
                // Choosing the second parameter replaces the range of both limits, so the values
                // are set only after it; -10.5 to 15.7 is cut towards zero to -10 and 15.
                QTest::keyClick(d.cmbxSelectPar, Qt::Key_Down);
                // 26 wide: the whole parts, a step of 1.
                QCOMPARE(d.spboxLimiteMin1->minimum(), -10);
                QCOMPARE(d.spboxLimiteMin1->maximum(), 15);
                steps << d.spboxLimiteMin1->singleStep();
                d.spboxLimiteMax1->setValue(12);
                d.spboxLimiteMin1->setValue(-3);
                QTest::keyClick(&d, Qt::Key_Return);
            },
            0, &d);
        QCOMPARE(d.exec(), 1);
        QCOMPARE(steps, (QList<int>{5, 1}));
        QCOMPARE(int(d.trigger.condition), 2);
        QCOMPARE(d.trigger.parameter, 1);
        QCOMPARE(d.trigger.maxStart, 12.0f);
        QCOMPARE(d.trigger.minStart, -3.0f);
        // The same dialog is opened again to show that Escape ends it with 0 where Return gave 1.
        dialogtest::whenModal([&](QWidget*) { QTest::keyClick(&d, Qt::Key_Escape); }, 0, &d);
        QCOMPARE(d.exec(), 0);
    }

    void lineSteps_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("onCondition");
        QTest::addColumn<int>("onParameter");
        // -1: the step the box had before.
        QTest::newRow("30") << 30.0 << -1 << 1;
        QTest::newRow("50") << 50.0 << 5 << 5;
        QTest::newRow("100") << 100.0 << 10 << 10;
        QTest::newRow("500") << 500.0 << 50 << 50;
        QTest::newRow("2000") << 2000.0 << 100 << 100;
        QTest::newRow("8000") << 8000.0 << 500 << 100;
    }

    void lineSteps()
    {
        QFETCH(double, width);
        // Only the first two entries have a width, for the parameter shown at first and the one
        // chosen later. The arrays are declared before the dialog so that they outlive it.
        double low[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
        double high[5] = {width, width, 0.0, 0.0, 0.0};
        TTriggerForm d(nullptr, strImagesPath, scalefactory, QStringLiteral("Impostazione Trigger"));
        d.lowerRange = low;
        d.upperRange = high;
        // Neither handler sets a step of 7 in these rows, so finding it again proves that the
        // condition handler did not touch the box.
        d.spboxLimiteMax1->setSingleStep(7);
        d.cmbxCondizione1_activated(2);
        QFETCH(int, onCondition);
        QCOMPARE(d.spboxLimiteMax1->singleStep(), onCondition < 0 ? 7 : onCondition);
        QCOMPARE(d.spboxLimiteMax1->maximum(), int(width));
        d.cmbxSelectPar_activated(1);
        QTEST(d.spboxLimiteMin1->singleStep(), "onParameter");
    }

    void touchDialogClosedByAPress()
    {
        TRoadTestForm& f = makeForm(1, 0);
        f.show();
        TTouchTrigger touch(&f, "touchTrigger");
        // The label fills the whole dialog, so a press near the corner, at 300, 20, reaches it
        // just as one on its text would.
        touch.setGeometry(0, 0, 320, 240);
        QCOMPARE(touch.lblCentrale->geometry(), QRect(0, 0, 320, 240));
        QCOMPARE(touch.lblCentrale->text(), QStringLiteral("Premere per inizio Acquisizione Dati"));
        dialogtest::whenModal(
            [&](QWidget*) {
                dialogtest::saveScreen(&touch, QStringLiteral("roadtest-touch-start"));
                QTest::mouseClick(touch.lblCentrale, Qt::LeftButton, {}, QPoint(300, 20));
            },
            0, &touch);
        QCOMPARE(touch.exec(), 1);
    }

    // Live values of the emulator: the watched parameter at the upper limit
    // starts the recording, one strictly between the limits does not.
    void parameterTriggerOnTheEmulator_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("starts");
        QTest::newRow("at the upper limit") << QByteArray("20") << true;
        QTest::newRow("between the limits") << QByteArray("19.5") << false;
    }

    void parameterTriggerOnTheEmulator()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, starts);
        QByteArray scenario = fixture::scenario();
        // Entry 102 is the second parameter in the module's list, the one the trigger watches; the
        // value check at the end would fail if the replacement found nothing.
        scenario.replace("102=14.2,5,1", "102=" + value + ",5,1");
        kvomThread* module = linkedModule(scenario);
        QVERIFY(module);

        TRoadTestForm& f = makeForm(0, 0);
        f.channels.setShownCounts(2, f.channels.numStatiGrafico());
        // This step fills the empty lists from the linked module. The layout can only be made
        // afterwards, and the chain is cleared because this sample was taken under the old layout.
        f.samplingStep();   // the lists as the module gives them
        QVERIFY(f.lists.numParametri >= 2);
        f.channels.m_sceltaParametri.clear();
        f.dettaglioParametriStatiGrafico(false);
        QCOMPARE(int(f.channels.layout().parameterCount), 2);
        f.chain.clear();
        // Limits of 20 and 0 on the second parameter. The three steps stay far below the 150
        // samples of one minute, so a started recording is still in phase 10 when checked.
        f.trigger = dialogTrigger(2, 1, 0, 1, 20, 0);
        for (int i = 0; i < 3; ++i)
            f.samplingStep();
        // The second item of a sample is the second parameter; both row values, 20 and 19.5, are
        // exact in a float and can be compared directly.
        QCOMPARE(f.chain.last()->values->next->value, value.toFloat());
        QCOMPARE(int(f.trigger.phase), starts ? 10 : 11);
    }

    // An error the control unit stores a while after the link starts: the
    // recording waits until the tick's error list holds it.
    void errorTriggerOnTheEmulator()
    {
        QByteArray scenario = fixture::scenario();
        scenario.replace("1=0x0301,0x08,0x00\n2=0x4123,0x28,0x01\n", "1=0x0301,0x08,0x00@1500..\n");
        // QByteArray's replace does nothing when the text is not found, so this makes sure that
        // the delayed error really is in the scenario.
        QVERIFY(scenario.contains("@1500.."));
        kvomThread* module = linkedModule(scenario);
        QVERIFY(module);
        TRoadTestForm& f = makeForm(0, 0);
        f.trigger = dialogTrigger(3, 1, 0);
        int steps = 0;
        bool errorSeen = false;
        // Bounded to 400 rounds of 25 ms, about ten seconds, so an error that does not arrive ends
        // in a failed check instead of a hang.
        while (f.trigger.phase == TTriggerRecord::PreTrigger && steps < 400) {
            // What the acquisition tick reads before the sampling step.
            const bool before = f.lists.numErrori > 0;
            int n = 0;
            // The count is taken over only when the call reports 1; otherwise the list keeps the
            // count of the round before.
            if (module->elencoErrori(f.lists.errori.data(), n) == 1)
                f.lists.numErrori = n;
            errorSeen = f.lists.numErrori > 0;
            // No earlier round may have held an error, since the first step that sees one must
            // leave the waiting phase and so end the loop.
            QVERIFY(!before);
            f.samplingStep();
            QCOMPARE(int(f.trigger.phase), errorSeen ? 10 : 11);
            ++steps;
            QTest::qWait(25);
        }
        QVERIFY(errorSeen);
        QCOMPARE(f.lists.errori[0].code, 0x0301);
        // With no parameters and no states shown, the first item of a sample is the code word of
        // the first error slot.
        QCOMPARE(RoadTestSampleChain::itemsOf(f.chain.last()).at(0)->word, 0x0301u);
    }

private:
    // The fixture system loaded on the emulator playing `scenario`, its
    // control unit linked and polled; null when that does not happen.
    kvomThread* linkedModule(const QByteArray& scenario)
    {
        // Shortens the link's timing to a twentieth; cleanup sets it back. A null return at any
        // point below may leave data and link partly set up, and cleanup frees them too.
        TKvomTiming::setScale(0.05);
        data = new ModuleData;
        link = new ModuleLink;
        QString error;
        if (!data->valid() || !link->start(&error) || !fixture::write(*data))
            return nullptr;
        kvomThread& t = *link->thread;
        if (!loadFixtureSystem(*link, t, scenario, true) || !enableAllLists(t))
            return nullptr;
        t.startStopThread(TKvomTypes::RUN_COMMUNICATE);
        TparametriA pars[TKvomCapacity::PARAMETERS];
        // Waits up to 20 seconds until the link state is 42 and the first parameter reads 812.5,
        // so that the caller gets live values and not a list that is still unpolled.
        const bool polled = QTest::qWaitFor(
            [&] {
                int n = 0;
                return t.statoComunicationCentralina() == 42 && t.elencoParametri(pars, n) == 1 && n >= 2
                       && pars[0].value == 812.5f;
            },
            20000);
        if (!polled)
            return nullptr;
        // Set only once values arrive, so other code never finds a half-started thread here. The
        // link still owns the thread, which is why cleanup clears this pointer before deleting the
        // link.
        CommonArea->pKvomThread = &t;
        return &t;
    }
};

// Creates the application object the widgets need and runs the private slots as tests. The moc
// file is included below because the class with Q_OBJECT is declared in a source file, not a
// header.
QTEST_MAIN(TestRoadTestSampling)
#include "tst_roadtestsampling.moc"
