#pragma once
// One walk over the demo installation: the installation folder, the module
// emulator playing the demo scenario, the board stand-ins and the main window
// the walk opens. A test holds it in a member and drops it in cleanup(), so
// that a check failing half-way still closes the window, stops the emulator
// and restores the process-wide settings before the next row starts.

#include "core/globals.h"
#include "link/kvomtiming.h"
#include "shell/formregistry.h"
#include "shell/mainform.h"
#include "sim/modulesim.h"
#include "tests/link/kvominstallation.h"
#include "tests/support/demoroad.h"
#include "widgets/qgenericformmodal.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace demoroad {

class DemoSession
{
public:
    // Builds the installation and starts the emulator at the link's time
    // scale `scale`; check QTest::currentTestFailed() afterwards. Answers of
    // the emulator that come late on a busy machine are still taken.
    explicit DemoSession(double scale)
    {
        TKvomTiming::setScale(scale);
        TKvomTiming::setReplyFloor(1000);
        startDemoModule(install, sim);
        if (!QTest::currentTestFailed())
            stubs = std::make_unique<linktest::BoardStubs>(install.path());
    }
    DemoSession(const DemoSession&) = delete;
    DemoSession& operator=(const DemoSession&) = delete;

    ~DemoSession()
    {
        QGenericFormModal::setModalAnswerer({});
        delete main;
        main = nullptr;
        a = nullptr;
        sim.stop();
        TFormRegistry::clear();
        TKvomTiming::setReplyFloor(0);
        TKvomTiming::setScale(1.0);
    }

    QTemporaryDir install;
    TModuleSimulator sim;
    std::unique_ptr<linktest::BoardStubs> stubs;
    frmMainForm* main = nullptr;  // set by the walk; closed with the session
};

} // namespace demoroad
