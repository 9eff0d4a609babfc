// The emulator's systems: a scenario may answer differently for each system
// the tester loads ([system N <section>] sections). The module learns which
// system it runs from the image the tester uploads, and forgets it, with the
// image, when it is reset.

#include "sim/modulesim.h"

#include <QMutexLocker>

const TSimScenario* TSimScenario::systemScenario(int system) const
{
    const auto found = systems.constFind(system);
    return found == systems.constEnd() ? nullptr : found.value().get();
}

int TSimScenario::imageSystem(const QByteArray& image)
{
    static const QByteArray marker("SYSTEM ");
    const int at = image.indexOf(marker);
    if (at < 0)
        return 0;
    int system = 0;
    int digits = 0;
    for (int i = at + marker.size(); i < image.size() && digits < 4; ++i, ++digits) {
        const char c = image.at(i);
        if (c < '0' || c > '9')
            break;
        system = system * 10 + (c - '0');
    }
    return digits > 0 ? system : 0;
}

QString TSimScenario::systemsFormatHelp()
{
    return QStringLiteral(
        "  [system N <section>]  any section above for system N alone: while the image\n"
        "                of system N is loaded (the number after the first 'SYSTEM ' in the\n"
        "                uploaded image) it replaces the plain <section>; a reset of the\n"
        "                module (start request of kind 2 or 3, or the reset line) forgets the\n"
        "                image and the plain sections answer again. Examples:\n"
        "                [system 101 errors] 1=0x0100,0x08    [system 205 link] no_link=true\n"
        "                [system 100 ecus] list=0x01001A00    [system 312 upload] refuse_at=1\n"
        "                [system 313 faults] refuse=SPEED (the speed change back after the upload)\n");
}

int TModuleSimulator::loadedSystem() const
{
    QMutexLocker lock(&mutex);
    return imageSystemNumber;
}

void TModuleSimulator::noteUploadedSystem()
{
    if (imageSystemNumber != 0)
        return;
    const int system = TSimScenario::imageSystem(upload);
    if (system == 0)
        return;
    imageSystemNumber = system;
    if (const TSimScenario* own = base.systemScenario(system)) {
        // Faults set from outside stay unless the system has faults of its own.
        const TSimFaults current = sc.faults;
        sc = *own;
        if (!own->ownFaults)
            sc.faults = current;
    }
}

void TModuleSimulator::forgetSystem()
{
    upload.clear();
    writes = 0;
    const TSimScenario* own = imageSystemNumber != 0 ? base.systemScenario(imageSystemNumber) : nullptr;
    if (own) {
        const TSimFaults current = sc.faults;
        sc = base;
        if (!own->ownFaults)
            sc.faults = current;
    }
    imageSystemNumber = 0;
}
