#pragma once
// What the tests that run a module thread against the emulator share: system
// images that name themselves, the board stand-ins plus a started link on an
// installation of module data, torn down again in a safe order, and the
// fixture system loaded under a scenario the test wrote.

#include "sim/modulesim.h"
#include "tests/support/offguithread.h"
#include "tests/link/kvominstallation.h"

#include <QByteArray>
#include <QString>
#include <QTest>

namespace linktest {

// An image of `size` bytes whose first block names its system
// ("<label> SYSTEM 0002"), as the emulator reads it.
inline QByteArray namedImage(const QByteArray& label, int system, int size)
{
    QByteArray out = label + QByteArray(" SYSTEM ") + QByteArray::number(system).rightJustified(4, '0') + '\0';
    out += ModuleData::image(size, unsigned(system));
    return out;
}

// Board stand-ins in `data`'s installation and a link whose emulator plays
// `scenario` and watches the reset line. False, with the reason in `error`,
// when any of them cannot start; what was made is left for closeRig.
inline bool openRig(const ModuleData& data, BoardStubs*& stubs, ModuleLink*& link, const TSimScenario& scenario,
                    QString* error)
{
    stubs = new BoardStubs(data.path() + QStringLiteral("/installation"));
    if (!stubs->valid()) {
        *error = QStringLiteral("board stand-ins not written");
        return false;
    }
    link = new ModuleLink;
    if (!link->start(error))
        return false;
    link->sim.setScenario(scenario);
    link->sim.watchResetFile(stubs->callLog());
    return true;
}

// Stops the link's worker first, so nothing runs on what is freed next.
inline void closeRig(ModuleData*& data, BoardStubs*& stubs, ModuleLink*& link)
{
    if (link && link->thread)
        testsupport::stopModuleOffGui(link->thread.get());
    delete link;
    link = nullptr;
    delete stubs;
    stubs = nullptr;
    delete data;
    data = nullptr;
}

// A scenario the test wrote; one that does not parse is the test's fault.
inline TSimScenario parsedScenario(const QByteArray& text)
{
    TSimScenario s;
    QString error;
    if (!TSimScenario::parse(text, s, &error))
        qFatal("bad scenario: %s", qPrintable(error));
    return s;
}

// Starts `t` loading the fixture system while the emulator plays `scenario`
// and waits until the system is loaded and the worker idle; false when that
// takes over ten seconds. In debug mode the worker logs its steps.
inline bool loadFixtureSystem(ModuleLink& link, kvomThread& t, const QByteArray& scenario, bool debugMode = false)
{
    link.sim.setScenario(parsedScenario(scenario));
    t.caricaSistema(fixture::SYSTEM, fixture::VARIANT, fixture::muxSetting(), kvomThread::Settings::fromGlobals());
    if (debugMode)
        t.setDebugMode(true);
    t.start();
    t.startStopThread(TKvomTypes::RUN_INIT_AND_LOAD);
    // Only a hang ends the wait: a loaded machine sets the pace.
    return QTest::qWaitFor([&] { return t.blSystemLoaded.load() && !t.isRunning(); }, 120000);
}

} // namespace linktest
