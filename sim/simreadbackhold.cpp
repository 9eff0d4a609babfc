// The codes a write stores held from the tester's reading: the module says
// it is still reading them back from the control unit until the test
// releases them, so that the tester reads them back at a moment the test
// chooses (while a dialog of its own holds the tester's refresh). Every
// info can be held too, so that the module goes before it read any.

#include "sim/modulesim.h"

#include <QMutexLocker>

void TModuleSimulator::holdReadBack()
{
    QMutexLocker lock(&mutex);
    readBackHold = true;
}

void TModuleSimulator::holdAllInfos()
{
    QMutexLocker lock(&mutex);
    allInfosHeld = true;
}

void TModuleSimulator::releaseReadBack()
{
    QMutexLocker lock(&mutex);
    readBackHold = false;
    allInfosHeld = false;
    readBackHeldInfos.clear();
}

int TModuleSimulator::readBackWithheld() const
{
    QMutexLocker lock(&mutex);
    return readBackWithheldCount;
}

void TModuleSimulator::infoStored(int code)
{
    if (readBackHold)
        readBackHeldInfos.insert(code);
}

bool TModuleSimulator::infoHeld(int place)
{
    if (place < 0 || place >= sc.infos.size()
        || (!allInfosHeld && !readBackHeldInfos.contains(sc.infos.at(place).code)))
        return false;
    ++readBackWithheldCount;
    return true;
}
