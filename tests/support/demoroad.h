#pragma once
// What the demo diagnosis tests share: the demo installation with the module
// emulator playing the demo scenario, the road of the demo main window from
// its start form to the diagnosis form of system 101, and a runner that
// opens a dialog of that form by one of its verbs and answers it step by
// step.
// The road's pieces are void functions, so that the QTRY_ checks in them end
// the test; a caller checks QTest::currentTestFailed() or the out pointer.

#include "app/screens.h"
#include "core/globals.h"
#include "demo/packer/packer.h"
#include "services/last50index.h"
#include "shell/commonarea.h"
#include "shell/mainform.h"
#include "shell/startup.h"
#include "sim/modulesim.h"
#include "tests/support/testsupport.h"
#include "tests/support/keypad.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tlicenseagreement.h"
#include "widgets/tmessagebox.h"

#include "diagnosis/tdiagnosiform.h"
#include "core/tclock.h"
#include "roadtest/troadtestform.h"
#include "selection/tselfendra.h"
#include "widgets/tkeyselectlistbox.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace demoroad {

// The newest recording the road-test index lists, and how many it lists.
inline QString newestRecording()
{
    return TLast50Index(TLast50Index::RoadTest).entry(1).strFile;
}

inline int recordingsListed()
{
    const TLast50Index index(TLast50Index::RoadTest);
    int listed = 0;
    for (int position = 1; position <= TLast50Index::kEntries; ++position)
        if (!index.entry(position).strFile.isEmpty())
            ++listed;
    return listed;
}

// Builds the demo installation into `install` and starts the emulator on
// the port its main.ini names, with the demo scenario.
inline void startDemoModule(const QTemporaryDir& install, TModuleSimulator& sim)
{
    QVERIFY(packer::buildInstallation(testsupport::sourcePath(QStringLiteral("demo")), install.path()));
    QString error;
    QVERIFY2(sim.loadScenario(testsupport::sourcePath(QStringLiteral("demo/kvom/module.ini")), &error),
             qPrintable(error));
    QVERIFY2(sim.start(install.filePath(QStringLiteral("ttyKVOM")), &error), qPrintable(error));
}

// The main window of the default configuration, shown, with no dialog but
// the start box open.
inline void openMainWindow(frmMainForm** out)
{
    *out = nullptr;
    installScreens();
    strConfigurationDirectory = QStringLiteral("default_configuration");
    frmMainForm* main = startup::createMainWindow(startup::highlightColour(strConfigurationDirectory));
    *out = main;
    QVERIFY(QTest::qWaitForWindowExposed(main));
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget()
                                 || qobject_cast<TMessageBox*>(QApplication::activeModalWidget()),
                             20000);
}

// The program's ready box comes a moment after the start form and takes the
// keys while it shows, as on the tester: a walk begins once it has gone.
// Waits up to `comingMs` for it to come, then for no box to show.
inline void readyBoxGone(int comingMs = 10000)
{
    (void)QTest::qWaitFor(
        [] {
            const QWidget* box = QApplication::activeModalWidget();
            return box && box->objectName() == QLatin1String("benvenuto");
        },
        comingMs);
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 20000);
}

// Start form → category menu → selection, by Return.
inline void walkToSelection(frmMainForm* main)
{
    QTRY_VERIFY(main->initStartForm && main->initStartForm->isVisible());
    readyBoxGone();
    if (QTest::currentTestFailed())
        return;
    keypad::keyClick(main, Qt::Key_Return);
    QTRY_VERIFY(main->initFendraForm && main->initFendraForm->isVisible());
    keypad::keyClick(main, Qt::Key_Return);
    QTRY_VERIFY(main->selFendraForm && main->selFendraForm->isVisible());
}

// "Diagnosi sistema 101", the demo entry of the selection (pressed as the
// keypad presses it); the terms page that comes first is accepted by keys
// (Right chooses "Accetto", Return confirms), and `onTerms` sees it once
// before; the ignition hint that follows the load is confirmed by Return.
// Ends with the diagnosis form shown, the module thread holding the system
// and talking to the control unit; *out is the form.
inline void enterDiagnosis(frmMainForm* main, TDiagnosiForm** out,
                           const std::function<void(TLicenseAgreement*)>& onTerms = {})
{
    *out = nullptr;
    bool seen = false;
    QTimer terms;
    QObject::connect(&terms, &QTimer::timeout, [&] {
        // The ignition hint before the control-unit link: confirmed.
        if (auto* box = qobject_cast<TMessageBox*>(QApplication::activeModalWidget());
            box && box->isVisible() && box->containText(QStringLiteral("Assicurarsi di avere il quadro acceso"))) {
            keypad::keyClick(box, Qt::Key_Return);
            return;
        }
        auto* page = qobject_cast<TLicenseAgreement*>(QApplication::activeModalWidget());
        if (!page || !page->isVisible())
            return;
        if (!seen && onTerms)
            onTerms(page);
        seen = true;
        keypad::keyClick(page, Qt::Key_Right);
        keypad::keyClick(page, Qt::Key_Return);
    });
    terms.start(100);
    auto* entry = main->selFendraForm->findChild<TButtonImage*>(QStringLiteral("btnSelDiagnosi"));
    QVERIFY(entry);
    entry->Click();
    QTRY_VERIFY_WITH_TIMEOUT(main->diagnosiForm && main->diagnosiForm->isVisible(), 20000);
    auto* diagnosis = qobject_cast<TDiagnosiForm*>(main->diagnosiForm);
    QVERIFY(diagnosis);
    QTRY_VERIFY_WITH_TIMEOUT(CommonArea->pKvomThread && CommonArea->pKvomThread->blSystemLoaded.load(), 30000);
    // The session has loaded the system and linked the control unit.
    QTRY_VERIFY_WITH_TIMEOUT(diagnosis->session()->step() == TDiagnosiForm::Step::Idle
                                 && CommonArea->pKvomThread->isRunning() && !QApplication::activeModalWidget(),
                             30000);
    terms.stop();
    *out = diagnosis;
}

// The whole road: the main window opened (*main), the selection reached and
// the diagnosis of system 101 entered (*out, null when a step failed).
inline void openDiagnosis(frmMainForm** main, TDiagnosiForm** out)
{
    *out = nullptr;
    openMainWindow(main);
    if (QTest::currentTestFailed())
        return;
    walkToSelection(*main);
    if (QTest::currentTestFailed())
        return;
    enterDiagnosis(*main, out);
}

// From the selection reached by walkToSelection, by keys: the vehicle's
// function menu, "Prova su strada", its system, engine, note and connector
// screen, to the road test form, just made (its link still to come); *out
// is null when a step failed.
inline void openRoadTest(frmMainForm* main, TRoadTestForm** out)
{
    *out = nullptr;
    auto* selection = qobject_cast<TSelFendraForm*>(main->selFendraForm);
    QVERIFY(selection);
    for (int i = 0; i < 6 && selection->lstbxSelectBoxFunction->isHidden(); ++i) {
        const int before = selection->iStep;
        keypad::strike(Qt::Key_Return, main);
        QVERIFY(QTest::qWaitFor(
            [&] { return !selection->lstbxSelectBoxFunction->isHidden() || selection->iStep != before; }, 30000));
    }
    for (int i = 0; i < 4; ++i)
        keypad::strike(Qt::Key_Down, main);
    for (int i = 0; i < 5 && !main->roadTestForm; ++i) {
        keypad::strike(Qt::Key_Return, main);
        (void)QTest::qWaitFor([&] { return main->roadTestForm != nullptr; }, 1500);
    }
    QVERIFY(QTest::qWaitFor([&] { return main->roadTestForm != nullptr; }, 30000));
    *out = qobject_cast<TRoadTestForm*>(main->roadTestForm);
    QVERIFY(*out);
}

// As openRoadTest, on to a road test recording long enough to be saved (a
// recording of five samples or fewer is not).
inline void enterRoadTest(frmMainForm* main, TRoadTestForm** out)
{
    TRoadTestForm* road = nullptr;
    openRoadTest(main, &road);
    *out = nullptr;
    if (!road)
        return;
    QVERIFY(QTest::qWaitFor([&] { return road->timerUpdateDati->isActive() && road->chain.count() >= 8; }, 120000));
    *out = road;
}

struct Step
{
    std::function<bool()> ready;
    std::function<void()> act;
};

// Runs `opening` (an action of the form, such as a verb that opens a
// dialog) and, while the dialog it opens runs, acts each step once its
// condition holds; steps are tried only while `open` holds (always, without
// it). True when the dialog was open, every step ran and it closed before the
// watchdog had to close it.
inline bool playDialog(const std::function<void()>& opening, const QList<Step>& steps,
                       const std::function<bool()>& open = {})
{
    int next = 0;
    bool opened = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (open && !open())
            return;
        opened = true;
        if (next < steps.size() && steps.at(next).ready()) {
            const Step step = steps.at(next++);
            step.act();
        }
    });
    driver.start(20);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        for (int i = 0; i < 3; ++i) {
            if (QWidget* w = QApplication::activeModalWidget())
                w->close();
        }
    });
    watchdog.start(60000);
    opening();   // returns once the dialog has closed
    driver.stop();
    const bool timedOut = !watchdog.isActive();
    watchdog.stop();
    if (next != steps.size())
        qWarning("%d of %d steps ran", next, int(steps.size()));
    return (opened || !open) && !timedOut && next == steps.size();
}

} // namespace demoroad
