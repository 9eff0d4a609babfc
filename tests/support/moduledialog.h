#pragma once
// What the tests of the module dialogs share: a scenario for the emulated
// module, the fixture system loaded and polled as when the diagnosis opens a
// dialog, and a runner that answers a modal dialog step by step.

#include "link/leggikvom1.h"
#include "tests/link/kvominstallation.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/modulerig.h"

#include <QTimer>
#include <QtTest>

#include <functional>

namespace dialogtest {

using linktest::parsedScenario;

// Loads the fixture system with the scenario and waits until the thread
// polls the control unit, as when the diagnosis opens a dialog.
inline bool linkFixtureModule(linktest::ModuleLink& link, kvomThread* t, const QByteArray& scenario)
{
    if (!linktest::loadFixtureSystem(link, *t, scenario))
        return false;
    t->startStopThread(TKvomTypes::RUN_COMMUNICATE);
    // Only a hang ends the wait: a loaded machine sets the pace.
    return QTest::qWaitFor([&] { return t->iSubState.load() == 4; }, 60000);
}

struct Step
{
    std::function<bool()> ready;
    std::function<void()> act;
};

// What runSteps answers when the watchdog had to close the dialog: a dialog
// closed that way answers like one the user closed, which must not pass for
// the dialog having ended by itself.
constexpr int HUNG = -99;

// Runs exec (the dialog's modal loop); each step acts once its condition
// holds. Answers what exec answers, or HUNG; `done` tells how many steps ran.
inline int runSteps(QWidget& dialog, const QList<Step>& steps, int& done, const std::function<int()>& exec)
{
    done = 0;
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, &dialog, [&]() {
        if (done < steps.size() && steps.at(done).ready()) {
            const Step s = steps.at(done++);
            s.act();
        }
    });
    driver.start();
    ModalWatchdog watchdog;
    const int result = exec();
    return watchdog.fired ? HUNG : result;
}

} // namespace dialogtest
