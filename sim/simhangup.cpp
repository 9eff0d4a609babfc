// A module that dies in the middle of a session, as when its process is
// killed: from the chosen request on the line is hung up.

#include "link/kvomframe.h"
#include "sim/modulesim.h"

#include <QMutexLocker>

#include <unistd.h>

void TModuleSimulator::hangUpAt(const QString& request, int item)
{
    QMutexLocker lock(&mutex);
    hangUpRequest = request;
    hangUpItem = item;
}

bool TModuleSimulator::hangUpDue(const QByteArray& frame, const QString& name)
{
    QMutexLocker lock(&mutex);
    if (hangUpRequest.isEmpty())
        return false;
    if (hangUpRequest == QLatin1String(kAnyRequest)) {
        hangUpRequest.clear();
        return true;
    }
    if (name != hangUpRequest)
        return false;
    // The item is the fourth byte behind the head, as the handlers read it.
    const int at = TKvomFrame::HEAD_LENGTH + 3;
    if (hangUpItem >= 0 && (frame.size() <= at + 2 || static_cast<unsigned char>(frame.at(at)) != hangUpItem))
        return false;
    hangUpRequest.clear();
    return true;
}

void TModuleSimulator::pauseAt(const QString& request, int item, int ms)
{
    QMutexLocker lock(&mutex);
    pauseAtRequest = request;
    pauseAtItem = item;
    pauseAtMs = ms;
}

void TModuleSimulator::notePauseAt(const QByteArray& frame, const QString& name)
{
    QMutexLocker lock(&mutex);
    if (pauseAtRequest.isEmpty() || name != pauseAtRequest || pauseAtMs <= 0)
        return;
    const int at = TKvomFrame::HEAD_LENGTH + 3;
    if (pauseAtItem >= 0 && (frame.size() <= at + 2 || static_cast<unsigned char>(frame.at(at)) != pauseAtItem))
        return;
    pauseAtRequest.clear();
    // The worker holds this answer for the pause (holdForPause).
    if (!pauseServed.exchange(true))
        pauseDueMs = pauseAtMs;
}

// Runs on the emulator's thread, the only one that reads or writes the
// line: its end goes, so the tester's side reads a hang-up and the line's
// device is gone. The name itself stays until stop(), as a killed module's
// would. The emulator's own hold on the slave stays too: while it is held
// the line's number is not handed to another pseudo-terminal, which the
// name would then lead to; a tester opening its port again by that name
// would talk to whatever module (of any program) got the number, and take
// its answers for its own.
void TModuleSimulator::hangUp()
{
    hungUpFlag = true;
    if (masterFd >= 0)
        ::close(masterFd);
    masterFd = -1;
}
