// The erase held at one of its steps, so that a test can kill or pause the
// module exactly there: the module stays at the step, answering each request
// as it does at that step, until the test releases it.

#include "sim/modulesim.h"

#include <QMutexLocker>

void TModuleSimulator::holdEraseAt(EraseStep step)
{
    QMutexLocker lock(&mutex);
    eraseHoldStep = step;
}

TModuleSimulator::EraseStep TModuleSimulator::eraseHeldAt() const
{
    QMutexLocker lock(&mutex);
    return eraseHeld;
}

void TModuleSimulator::releaseErase()
{
    QMutexLocker lock(&mutex);
    // Held before its end, the erase has nothing left but to report it.
    if (eraseHeld == EraseStep::CarriedOut && activationRunning && scriptNumber >= 0) {
        const TSimActivationScript* script = sc.activationScript(scriptNumber);
        scriptStep = script ? script->steps.size() : 0;
        scriptEnded = true;
    }
    // A hold not reached yet goes too.
    eraseHeld = EraseStep::None;
    eraseHoldStep = EraseStep::None;
}

bool TModuleSimulator::holdErase(EraseStep step)
{
    if (step == EraseStep::None || eraseHoldStep != step)
        return false;
    eraseHoldStep = EraseStep::None;
    eraseHeld = step;
    return true;
}
