#pragma once
// What the tests that run a module thread against the emulator share: system
// images that name themselves, and the board stand-ins plus a started link on
// an installation of module data, torn down again in a safe order.

#include "sim/modulesim.h"
#include "tests/link/kvominstallation.h"

#include <QByteArray>
#include <QString>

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
        link->thread->stopWorker(2000);
    delete link;
    link = nullptr;
    delete stubs;
    stubs = nullptr;
    delete data;
    data = nullptr;
}

} // namespace linktest
