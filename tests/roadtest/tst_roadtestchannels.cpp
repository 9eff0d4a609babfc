// The road test's channel choice on a live session against the in-process
// module emulator, whose control unit offers a group choice (code 461) over
// three groups: the group dialog comes first, its third group chosen by
// keys becomes the module's lists and the offered items, and the recording
// goes on once the module has taken the lists. The choice left by each key
// while recording, the saved recording read back; the comment box of F5 held
// open; a value the module gives as not available, live and replayed.
// Dialogs run for real; other boxes are answered.

#include "core/globals.h"
#include "core/tclock.h"
#include "dialogs/tsnapform.h"
#include "link/kvomtiming.h"
#include "link/leggikvom1.h"
#include "roadtest/toscilloscope.h"
#include "roadtest/troadrecording.h"
#include "roadtest/troadtestform.h"
#include "roadtest/troadtestrecordings.h"
#include "services/last50index.h"
#include "shell/commonarea.h"
#include "shell/genericpluginform.h"
#include "sim/simscenario.h"
#include "tests/dialogs/textfixture.h"
#include "tests/link/kvominstallation.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/catalogues.h"
#include "tests/support/formmodule.h"
#include "tests/support/groupscenario.h"
#include "tests/support/keypad.h"
#include "tests/support/modulerig.h"
#include "tests/support/testsupport.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tinputdata.h"
#include "widgets/tmessagebox.h"
#include "widgets/tmovie.h"
#include "widgets/tparameterlist.h"
#include "widgets/tselectbox.h"

#include <QtTest>

#include <algorithm>
#include <memory>

using namespace linktest;

namespace {

// The emulator's constant values of the group-choice unit's parameters.
float emulatorValue(int code)
{
    // The thread names 102 and 103 as 112 and 113 (the system's mask).
    switch (code) {
    case 101:
        return 812.5f;
    case 102:
    case 112:
        return 14.2f;
    case 103:
    case 113:
        return 7.0f;
    default:
        return -1.0f;
    }
}

} // namespace

class TestRoadTestChannels : public QObject, protected FormModuleBench
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(setUpFormCase(env, [this](QGenericFormModal* d) -> TModalAnswer {
            if (qobject_cast<TSnapForm*>(d))
                return {};
            if (qobject_cast<TInputData*>(d) && driveComment)
                return {};
            if (auto* box = qobject_cast<TSelectBox*>(d)) {
                if (box->objectName() == QLatin1String("channelChoice") && driveChannelBox) {
                    channelBox = box;
                    ++channelBoxes;
                    return {};
                }
                if (box->objectName() == QLatin1String("channelChoice")) {
                    offered.clear();
                    for (int r = 0; r < box->count(); ++r)
                        offered << box->lstbxItems->GetDescription(r) + QLatin1Char('|')
                                       + box->lstbxItems->GetValue(r) + QLatin1Char('|')
                                       + QString::number(box->lstbxItems->isSelected(r));
                    // Confirmed as it opens.
                    return {true, 0, 0};
                }
            }
            if (driveChannelBox) {
                auto* message = qobject_cast<TMessageBox*>(d);
                otherBoxes << (message ? message->getCaptionLabel()->text() + QLatin1Char(' ')
                                             + message->getTextLabel()->text()
                                       : QString::fromLatin1(d->metaObject()->className()));
            }
            return {true, 1, 0};
        }));
    }

    void cleanupTestCase() { tearDownFormCase(); }

    void init()
    {
        QString error;
        QVERIFY2(openFormModule(error), qPrintable(error));
        QVERIFY(testsupport::writeFile(strSubDirFiles + QStringLiteral("plugins/diagnosi/text/isto.txt"),
                                       "101;0#2000;1\n102;0#20;1\n"));
        CommonArea->carDatabase.iPlantCode = 7;
        CommonArea->carDatabase.strNumeroSistema = QString::number(fixture::SYSTEM);
        CommonArea->carDatabase.strVariante = QString(QLatin1Char(fixture::VARIANT));
        CommonArea->carDatabase.strSettaggioMultiplexer = fixture::muxSetting();
        QByteArray scenario = groupChoiceScenario();
        // A curve on a scale from -40 and a listed parameter, both of which
        // the module gives as not available.
        if (QByteArray(QTest::currentTestFunction()) == "notAvailableValue") {
            QVERIFY(testsupport::writeFile(strSubDirFiles + QStringLiteral("plugins/diagnosi/text/isto.txt"),
                                           "101;0#2000;0\n112;-40#120;1\n"));
            scenario.replace("101=812.5,3,1", "101=<n/a>,3,1");
            scenario.replace("102=14.2,5,1", "102=<n/a>,5,1");
        }
        link->sim.setScenario(parsedScenario(scenario));
        t->start();
        form = new TRoadTestForm(nullptr, QByteArray("plugins/roadtest"));
        form->resize(320, 240);
        form->runPlugin(0);
        QTRY_VERIFY_WITH_TIMEOUT(form->widgets.btnStart->status() == QStringLiteral("DOWN"), 30000);
    }

    void cleanup()
    {
        dialogtest::dropPendingModalActions();
        driveChannelBox = false;
        driveComment = false;
        delete form;
        form = nullptr;
        closeFormModule();
    }

    void groupStepComesFirst()
    {
        // The system's group choice is entry 2 of its activations; by
        // default as many parameters as fit and no state.
        QCOMPARE(form->snapCode, 2);
        QCOMPARE(form->channels.numParametriGrafico(), std::min(form->lists.numParametri, 4));
        QVERIFY(form->channels.numParametriGrafico() > 0);
        QCOMPARE(form->channels.numStatiGrafico(), 0);
        QCOMPARE(form->lastGroup, 1);

        int downs = 0;
        bool confirmed = false;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* snap = qobject_cast<TSnapForm*>(QApplication::activeModalWidget());
            if (!snap || !snap->okEnabled() || confirmed)
                return;
            if (downs < 2) {
                ++downs;
                keypad::keyClick(snap, Qt::Key_Down);
            } else if (snap->snapList()->Selected() == 2) {
                confirmed = true;
                keypad::keyClick(snap, Qt::Key_Return);
            }
        });
        driver.start(50);
        dialogtest::ModalWatchdog watchdog;
        form->btnVS_PF_select_param_clicked(QString());
        driver.stop();
        QVERIFY(!watchdog.fired);
        QCOMPARE(form->lastGroup, 3);
        QCOMPARE(link->sim.activeGroup(), 3);
        // The group's lists: parameter 101 (a curve) shown, state 202 not.
        QCOMPARE(form->lists.numParametri, 1);
        QCOMPARE(form->lists.numStati, 1);
        QCOMPARE(offered.size(), 2);
        QVERIFY(offered.at(0).startsWith(QStringLiteral("[P]-G|")));
        QVERIFY(offered.at(0).endsWith(QStringLiteral("|1")));
        QVERIFY(offered.at(1).startsWith(QStringLiteral("[S]|")));
        QVERIFY(offered.at(1).endsWith(QStringLiteral("|0")));
        // Confirmed: the module takes the lists, then the recording goes on
        // with the channels of the group.
        QTRY_VERIFY_WITH_TIMEOUT(!form->link().waitingForLists() && form->timerUpdateDati->isActive(), 20000);
        QCOMPARE(int(form->channels.layout().parameterCount), 1);
        QCOMPARE(int(form->channels.layout().parameters[0].code), 101);
        QCOMPARE(int(form->channels.layout().parameters[0].curve), 1);
        QTRY_VERIFY_WITH_TIMEOUT(form->chain.count() > 2, 20000);
    }

    // Escape held on the group choice: the choice is left as it was, once;
    // the channel choice still comes after it, and the rest of the key,
    // coming while it shows, does not cancel it; the recording goes on with
    // the group it had.
    void heldEscapeOnGroupChoice_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("pairs press first") << int(keypad::Held::PairsPressFirst);
        QTest::newRow("X pairs") << int(keypad::Held::XPairs);
        QTest::newRow("X pairs, plain") << int(keypad::Held::XPairsPlain);
        QTest::newRow("presses (evdev)") << int(keypad::Held::Presses);
    }
    void heldEscapeOnGroupChoice()
    {
        QFETCH(int, how);
        driveChannelBox = true;
        channelBoxes = 0;
        const int parameters = form->lists.numParametri;
        const int groupBefore = link->sim.activeGroup();
        std::shared_ptr<int> left;
        bool channelBoxWhileHeld = false;
        bool channelBoxClosedByTheHold = false;
        bool confirmed = false;
        QPointer<TSelectBox> seen;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* snap = qobject_cast<TSnapForm*>(QApplication::activeModalWidget());
            if (snap && snap->okEnabled() && !left)
                // The form (never shown here) takes what comes between the boxes.
                left = keypad::queueHold(Qt::Key_Escape, 30, form, keypad::Held(how), 40);
            if (channelBox && channelBox != seen && channelBox->isVisible()) {
                seen = channelBox;
                channelBoxWhileHeld = left && *left > 0;
            }
            if (seen && !seen->isVisible() && !confirmed)
                channelBoxClosedByTheHold = true;
            if (seen && seen->isVisible() && left && *left == 0 && !confirmed) {
                confirmed = true;
                keypad::strike(Qt::Key_Return);
            }
        });
        driver.start(20);
        dialogtest::ModalWatchdog watchdog;
        form->btnVS_PF_select_param_clicked(QString());
        QTRY_VERIFY_WITH_TIMEOUT(left && *left == 0, 30000);
        driver.stop();
        QVERIFY(!watchdog.fired);
        QCOMPARE(channelBoxes, 1);
        QVERIFY2(!channelBoxClosedByTheHold && confirmed, "the rest of Escape cancelled the channel choice");
        // The group choice ends on the release of Escape: only a plain
        // release sent while the key is still down lets the channel choice
        // come while the rest of the key does.
        if (keypad::Held(how) == keypad::Held::XPairsPlain)
            QVERIFY(channelBoxWhileHeld);
        // Left, the choice asked the module nothing.
        QCOMPARE(form->lastGroup, 1);
        QCOMPARE(link->sim.activeGroup(), groupBefore);
        QCOMPARE(form->lists.numParametri, parameters);
        QTRY_VERIFY_WITH_TIMEOUT(!form->link().waitingForLists() && form->timerUpdateDati->isActive(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(form->chain.count() > 2, 20000);
    }

    // Return or Escape held on the channel choice, its repeats as X and the
    // keypad send them, all taken late or as they come: the choice is
    // confirmed (Return) or left (Escape) once, no second choice comes, and
    // the rest of the key reaches neither the form under it (Return there
    // starts or stops the recording, Escape stops it) nor a box after it.
    void heldKeyOnChannelChoice_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("how");
        QTest::addColumn<int>("gap");
        const QList<QPair<keypad::Held, QByteArray>> kinds = keypad::heldWays();
        for (const int key : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
            for (const auto& [how, name] : kinds) {
                for (const int gap : {0, 40}) {
                    QTest::addRow("%s, %s, %s", key == Qt::Key_Return ? "Return" : "Escape", name.constData(),
                                  gap ? "as it comes" : "taken late")
                        << key << int(how) << gap;
                }
            }
        }
    }
    void heldKeyOnChannelChoice()
    {
        QFETCH(int, key);
        QFETCH(int, how);
        QFETCH(int, gap);
        driveChannelBox = true;
        channelBoxes = 0;
        otherBoxes.clear();
        // Recording before and after.
        QVERIFY(form->timerUpdateDati->isActive());
        const QString recording = form->widgets.btnStart->status();
        std::shared_ptr<int> left;
        int answer = -2;
        bool groupConfirmed = false;
        QPointer<TSelectBox> held;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* snap = qobject_cast<TSnapForm*>(QApplication::activeModalWidget());
            if (snap && snap->okEnabled() && !groupConfirmed) {
                groupConfirmed = true;
                keypad::strike(Qt::Key_Return);
                return;
            }
            if (channelBox && channelBox->isVisible() && !held && channelBox == QApplication::activeModalWidget()) {
                held = channelBox;
                connect(held.data(), &QDialog::finished, held.data(), [&answer](int result) { answer = result; });
                // The form (never shown here) takes what comes after the box.
                left = keypad::queueHold(key, 30, form, keypad::Held(how), gap);
            }
        });
        driver.start(20);
        dialogtest::ModalWatchdog watchdog;
        form->btnVS_PF_select_param_clicked(QString());
        // The choice is gone when the call returns; the rest of the key may
        // still come.
        QTRY_VERIFY_WITH_TIMEOUT(left && *left == 0, 30000);
        driver.stop();
        QVERIFY(!watchdog.fired);
        QVERIFY(groupConfirmed);
        QCOMPARE(channelBoxes, 1);
        QCOMPARE(answer, key == Qt::Key_Return ? 0 : -1);
        // The wait while the module takes the lists goes by itself; no
        // other box came.
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 20000);
        QCOMPARE(otherBoxes, QStringList());
        QCOMPARE(form->lastGroup, 1);
        QTRY_VERIFY_WITH_TIMEOUT(!form->link().waitingForLists() && form->timerUpdateDati->isActive(), 20000);
        QCOMPARE(form->widgets.btnStart->status(), recording);
        const int links = form->chain.count();
        QTRY_VERIFY_WITH_TIMEOUT(form->chain.count() > links + 2, 20000);
    }

    // The channel choice left by each key while recording: the group box
    // by Escape, or by Return on the row it opened on, or another group
    // taken; then the channel box by Escape or Return, held open a while.
    // The module keeps its group and lists unless another was taken; the
    // channels and their samples stay as they were, the time in the boxes a
    // gap, or a new recording starts with what the module polls now. The
    // recording saved afterwards holds under each channel its own values
    // only.
    void channelChoiceLeftByEachKey_data()
    {
        QTest::addColumn<int>("downs");   // Down strokes on the group box; -1: Escape on it
        QTest::addColumn<int>("channelKey");
        QTest::addColumn<bool>("kept");   // the channels and their samples stay
        QTest::newRow("Escape, Escape") << -1 << int(Qt::Key_Escape) << true;
        QTest::newRow("Escape, Return") << -1 << int(Qt::Key_Return) << false;
        QTest::newRow("same group, Escape") << 0 << int(Qt::Key_Escape) << true;
        QTest::newRow("group 2, Escape") << 1 << int(Qt::Key_Escape) << false;
        QTest::newRow("group 2, Return") << 1 << int(Qt::Key_Return) << false;
    }
    void channelChoiceLeftByEachKey()
    {
        QFETCH(int, downs);
        QFETCH(int, channelKey);
        QFETCH(bool, kept);
        driveChannelBox = true;
        channelBoxes = 0;
        otherBoxes.clear();
        QVERIFY(showForm());
        QTRY_VERIFY_WITH_TIMEOUT(form->chain.count() >= 8, 30000);
        const int groupBefore = link->sim.activeGroup();
        const QList<int> codesBefore = chartedCodes();
        QVERIFY(codesBefore.size() >= 2);
        const RoadTestSampleChain::SampleNode* firstBefore = form->chain.first();
        const int countBefore = form->chain.count();

        // The channel box stays open this long on the form's clock (25
        // ticks).
        const qint64 heldMs = 10000;
        qint64 openedAt = -1;
        int downsDone = 0;
        bool groupLeft = false;
        bool channelLeft = false;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* snap = qobject_cast<TSnapForm*>(QApplication::activeModalWidget());
            if (snap && snap->okEnabled() && !groupLeft) {
                if (downs < 0) {
                    groupLeft = true;
                    keypad::strike(Qt::Key_Escape);
                } else if (downsDone < downs) {
                    ++downsDone;
                    keypad::strike(Qt::Key_Down);
                } else if (snap->snapList()->Selected() == downs) {
                    groupLeft = true;
                    keypad::strike(Qt::Key_Return);
                }
                return;
            }
            if (channelBox && channelBox->isVisible() && channelBox == QApplication::activeModalWidget()
                && !channelLeft) {
                const qint64 now = TClock::current()->now();
                if (openedAt < 0)
                    openedAt = now;
                if (now - openedAt >= heldMs) {
                    channelLeft = true;
                    keypad::strike(channelKey);
                }
            }
        });
        driver.start(20);
        dialogtest::ModalWatchdog watchdog;
        keypad::keyClick(form, Qt::Key_F2);
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 30000);
        driver.stop();
        QVERIFY(!watchdog.fired);
        QVERIFY(groupLeft && channelLeft);
        QCOMPARE(channelBoxes, 1);
        QCOMPARE(link->sim.activeGroup(), downs > 0 ? downs + 1 : groupBefore);
        QTRY_VERIFY_WITH_TIMEOUT(!form->link().waitingForLists() && form->timerUpdateDati->isActive(), 20000);
        QCOMPARE(otherBoxes, QStringList());
        QCOMPARE(form->widgets.btnStart->status(), QStringLiteral("DOWN"));
        if (kept) {
            QCOMPARE(chartedCodes(), codesBefore);
            QCOMPARE(form->chain.first(), firstBefore);
            QVERIFY(form->chain.count() >= countBefore);
        }
        const int afterBoxes = form->chain.count();
        QTRY_VERIFY_WITH_TIMEOUT(form->chain.count() >= afterBoxes + 6, 30000);
        if (kept) {
            // The seconds in the boxes stand on the axis as a gap.
            quint32 longest = 0;
            for (const auto* sample = form->chain.first(); sample; sample = sample->next)
                longest = std::max(longest, sample->missedBefore);
            QVERIFY2(longest >= heldMs / TRoadTestForm::kAcquisitionPeriodMs / 2, qPrintable(QString::number(longest)));
        }

        // Saved and read back: under each channel its own values, the last
        // samples all readings.
        driveChannelBox = false;
        const TRoadRecording saved = saveAndRead();
        QVERIFY(saved.samples >= 6);
        for (int p = 0; p < saved.parameters.size(); ++p) {
            const int code = saved.parameters.at(p).code;
            const float own = emulatorValue(code);
            for (int sample = 0; sample < saved.samples; ++sample) {
                const float v = saved.parameterValues[size_t(sample * saved.parameters.size() + p)];
                // A new channel may read as not yet read for a moment.
                const bool ownValue = v == own || (sample < saved.samples - 4 && TOscilloscope::isMark(v));
                QVERIFY2(ownValue,
                         qPrintable(QStringLiteral("parameter %1, sample %2 of %3: %4")
                                        .arg(code)
                                        .arg(sample)
                                        .arg(saved.samples)
                                        .arg(double(v))));
            }
        }
    }

    // The module lost while the channel box is open, the box left by Escape
    // or Return once the module thread gave up on the line: the sampling
    // goes on after the box, so the tick finds the module gone and says so
    // (before, nothing restarted it, and the form stayed "recording" with
    // no box for good). What may never come is waited for by qWaitFor: a
    // failing QTRY waits three times its bound before it fails, which ran
    // past the test's limit.
    void moduleLostWithTheChannelBoxOpen_data()
    {
        QTest::addColumn<int>("channelKey");
        QTest::newRow("Escape") << int(Qt::Key_Escape);
        QTest::newRow("Return") << int(Qt::Key_Return);
    }
    void moduleLostWithTheChannelBoxOpen()
    {
        QFETCH(int, channelKey);
        driveChannelBox = true;
        channelBoxes = 0;
        otherBoxes.clear();
        QVERIFY(showForm());
        QTRY_VERIFY_WITH_TIMEOUT(form->chain.count() >= 8, 30000);
        QVERIFY(!form->raisedEvents().contains(QStringLiteral("onAdModuleComunicationError")));

        bool groupLeft = false;
        bool channelLeft = false;
        qint64 lostAt = -1;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* snap = qobject_cast<TSnapForm*>(QApplication::activeModalWidget());
            if (snap && snap->okEnabled() && !groupLeft) {
                groupLeft = true;
                keypad::strike(Qt::Key_Escape);
                return;
            }
            if (!channelBox || !channelBox->isVisible() || channelBox != QApplication::activeModalWidget()
                || channelLeft)
                return;
            const qint64 now = TClock::current()->now();
            if (lostAt < 0) {
                // Pulled off the vehicle: its line closes.
                link->sim.stop();
                lostAt = now;
            } else if (!t->isRunning() || now - lostAt >= 60000) {
                channelLeft = true;
                keypad::strike(channelKey);
            }
        });
        driver.start(20);
        keypad::keyClick(form, Qt::Key_F2);
        QVERIFY(QTest::qWaitFor([&] { return channelLeft; }, 90000));
        driver.stop();
        QCOMPARE(channelBoxes, 1);
        QVERIFY(!t->isRunning());

        // Told at the next ticks: the module's time-out box, the failure
        // raised, the recording stopped and its key up.
        const bool told = QTest::qWaitFor(
            [&] {
                return form->raisedEvents().contains(QStringLiteral("onAdModuleComunicationError"))
                       && !form->timerUpdateDati->isActive() && !form->link().waitingForLists();
            },
            60000);
        QVERIFY2(told, qPrintable(QStringLiteral("boxes: ") + otherBoxes.join(QLatin1String(" / "))));
        QCOMPARE(otherBoxes.size(), 1);
        QVERIFY2(otherBoxes.first().contains(QStringLiteral("Comunicazione in timeout")), qPrintable(otherBoxes.first()));
        QVERIFY(form->widgets.btnStart->status() != QStringLiteral("DOWN"));
        const TMovie* ecu = form->widgets.lblAnimEcu;
        QVERIFY(ecu->isHidden() || !ecu->movie || ecu->stopped);
    }

    // The comment box of F5 held open while recording: the sampling stops
    // meanwhile, and the time it stayed open is a gap on the axis, in the
    // recording saved afterwards as a silent module's is.
    void commentBoxTimeIsAGap()
    {
        QVERIFY(showForm());
        QTRY_VERIFY_WITH_TIMEOUT(form->chain.count() >= 8 && form->widgets.btnST_PC->isEnabled(), 30000);
        const qint64 heldMs = 10000;
        qint64 openedAt = -1;
        bool typed = false;
        driveComment = true;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* input = qobject_cast<TInputData*>(QApplication::activeModalWidget());
            if (!input || !input->isVisible() || typed)
                return;
            const qint64 now = TClock::current()->now();
            if (openedAt < 0)
                openedAt = now;
            if (now - openedAt >= heldMs) {
                typed = true;
                keypad::keyClick(input, Qt::Key_Return);
            }
        });
        driver.start(20);
        const int entries = recordingsSaved();
        const int before = form->chain.count();
        keypad::keyClick(form, Qt::Key_F5);
        QTRY_VERIFY_WITH_TIMEOUT(typed && !QApplication::activeModalWidget(), 30000);
        driver.stop();
        driveComment = false;
        QCOMPARE(recordingsSaved(), entries + 1);
        QTRY_VERIFY_WITH_TIMEOUT(form->chain.count() >= before + 6, 30000);

        const TRoadRecording saved = saveAndRead();
        QVERIFY(!saved.gaps.empty());
        const TRoadRecording::Gap gap = *std::max_element(
            saved.gaps.begin(), saved.gaps.end(),
            [](const TRoadRecording::Gap& a, const TRoadRecording::Gap& b) { return a.missed < b.missed; });
        QVERIFY2(gap.missed >= heldMs / TRoadTestForm::kAcquisitionPeriodMs / 2, qPrintable(QString::number(gap.missed)));
        QVERIFY2(gap.sample >= before - 1 && gap.sample <= before + 1,
                 qPrintable(QStringLiteral("%1 at %2").arg(gap.sample).arg(before)));
    }

    // A value the module gives as not available: the curve on a scale from
    // -40 draws nothing there (its cell holds the mark, not the scale's
    // minimum), the listed parameter shows no value, the file holds the
    // mark, and the replay draws and lists nothing either.
    void notAvailableValue()
    {
        QTRY_VERIFY_WITH_TIMEOUT(form->chain.count() >= 6, 30000);
        // Parameter 101 listed, 102 (named 112 by the thread) a curve.
        const QList<int> codes = chartedCodes();
        QVERIFY(codes.size() >= 2 && codes.at(0) == 101 && codes.at(1) == 112);
        QCOMPARE(int(form->channels.layout().parameters[0].curve), 0);
        QCOMPARE(int(form->channels.layout().parameters[1].curve), 1);
        const int recorded = codes.size();
        const auto chartOf = [](TRoadTestForm* f) {
            return f->widgets.frmVS_GraficoMultiplo->isHidden() ? f->widgets.frmGS_GraficiSingoli
                                                               : f->widgets.frmGM_GraficoMultiplo;
        };
        // The live chart: set 0 is parameter 112, on a scale from -40.
        TOscilloscope* chart = chartOf(form);
        const int column = form->chain.timeOf(form->chain.last()) - form->chain.viewOffset();
        QVERIFY(column >= 0);
        QVERIFY2(TOscilloscope::isMark(*chart->data(0, column)), qPrintable(QString::number(*chart->data(0, column))));
        TParameterList* rows = form->widgets.prlistGS_AreaStati;
        QTRY_VERIFY_WITH_TIMEOUT(rows->Count() > 0 && !rows->GetValue(0).trimmed().isEmpty(), 30000);
        QCOMPARE(rows->GetValue(0).trimmed(), QStringLiteral("--------"));

        const TRoadRecording saved = saveAndRead();
        QCOMPARE(saved.parameters.size(), recorded);
        // The mark of a value not available (or, at the start, not read).
        for (int sample = 0; sample < saved.samples; ++sample) {
            QVERIFY(TOscilloscope::isMark(saved.parameterValues[size_t(sample * recorded)]));
            QVERIFY(TOscilloscope::isMark(saved.parameterValues[size_t(sample * recorded + 1)]));
        }
        QCOMPARE(saved.parameterValues[size_t((saved.samples - 1) * recorded + 1)], -1000.0f);

        auto replay = std::unique_ptr<TRoadTestForm>(
            testsupport::withCatalogues(new TRoadTestForm(nullptr, QByteArray("plugins/roadtest"))));
        replay->resize(320, 240);
        replay->setNomeFile(TLast50Index(TLast50Index::RoadTest).entry(1).strFile);
        replay->runPlugin(1);
        QCOMPARE(replay->chain.count(), saved.samples);
        replay->visualizzaGrafico(0);
        TOscilloscope* replayed = chartOf(replay.get());
        QVERIFY2(TOscilloscope::isMark(*replayed->data(0, 1)), qPrintable(QString::number(*replayed->data(0, 1))));
        QCOMPARE(replay->widgets.prlistGS_AreaStati->GetValue(0).trimmed(), QStringLiteral("--------"));
    }

private:
    // The form on the screen, in front, taking the keys.
    bool showForm()
    {
        form->show();
        if (!QTest::qWaitForWindowExposed(form))
            return false;
        form->activateWindow();
        return QTest::qWaitForWindowActive(form);
    }

    // The codes of the charted parameters, in order.
    QList<int> chartedCodes() const
    {
        QList<int> codes;
        for (int k = 0; k < int(form->channels.layout().parameterCount); ++k)
            codes << int(form->channels.layout().parameters[size_t(k)].code);
        return codes;
    }

    // The recordings the index names.
    static int recordingsSaved()
    {
        const TLast50Index index(TLast50Index::RoadTest);
        int n = 0;
        for (int position = 1; position <= TLast50Index::kEntries; ++position)
            n += index.entry(position).strFile.isEmpty() ? 0 : 1;
        return n;
    }

    // The recording saved now (its comment box confirmed by Return), read
    // back from its file.
    TRoadRecording saveAndRead()
    {
        TRoadRecording saved;
        // The comment is left empty: Return on its box.
        driveComment = true;
        QTimer comment;
        QObject::connect(&comment, &QTimer::timeout, [] {
            if (auto* input = qobject_cast<TInputData*>(QApplication::activeModalWidget()); input && input->isVisible())
                keypad::keyClick(input, Qt::Key_Return);
        });
        comment.start(20);
        const int written = form->writeDatiRoad();
        comment.stop();
        driveComment = false;
        if (written != 1) {
            qWarning("the recording was not saved");
            return saved;
        }
        QByteArray data;
        if (!RoadTestRecordings::read(TLast50Index(TLast50Index::RoadTest).entry(1).strFile, &data)
            || !TRoadRecording::decode(data, &saved))
            qWarning("the recording saved does not read back");
        return saved;
    }

    bool driveComment = false;
    bool driveChannelBox = false;
    QPointer<TSelectBox> channelBox;
    int channelBoxes = 0;
    QStringList otherBoxes;   // boxes answered while the choice is driven
    dialogtest::Environment env;
    TRoadTestForm* form = nullptr;
    QStringList offered;
};

QTEST_MAIN(TestRoadTestChannels)
#include "tst_roadtestchannels.moc"
