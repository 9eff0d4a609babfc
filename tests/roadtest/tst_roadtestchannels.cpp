// The road test's channel choice on a live session against the in-process
// module emulator, whose control unit offers a group choice (code 461) over
// three groups: the group dialog comes first, its third group chosen by
// keys becomes the module's lists and the offered items, and the recording
// goes on once the module has taken the lists. Dialogs run for real; other
// boxes are answered.

#include "core/globals.h"
#include "core/tclock.h"
#include "dialogs/tsnapform.h"
#include "link/kvomtiming.h"
#include "link/leggikvom1.h"
#include "roadtest/troadtestform.h"
#include "shell/commonarea.h"
#include "shell/genericpluginform.h"
#include "sim/simscenario.h"
#include "tests/dialogs/textfixture.h"
#include "tests/link/kvominstallation.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/formmodule.h"
#include "tests/support/groupscenario.h"
#include "tests/support/keypad.h"
#include "tests/support/modulerig.h"
#include "tests/support/testsupport.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tmessagebox.h"
#include "widgets/tparameterlist.h"
#include "widgets/tselectbox.h"

#include <QtTest>

using namespace linktest;

class TestRoadTestChannels : public QObject, protected FormModuleBench
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(setUpFormCase(env, [this](QGenericFormModal* d) -> TModalAnswer {
            if (qobject_cast<TSnapForm*>(d))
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
        link->sim.setScenario(parsedScenario(groupChoiceScenario()));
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
        QCOMPARE(form->lastGroup, 1);
        QCOMPARE(link->sim.activeGroup(), 1);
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

private:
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
