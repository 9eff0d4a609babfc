#include "link/kvomlinklock.h"

#include "core/guithread.h"
#include <QMutexLocker>

void TKvomLinkLock::callerArrives()
{
    QMutexLocker gate(&gateMutex);
    ++waiting;
}

void TKvomLinkLock::callerGotIt()
{
    QMutexLocker gate(&gateMutex);
    if (--waiting == 0)
        callersServed.wakeAll();
}

void TKvomLinkLock::holdOff(int ms)
{
    QMutexLocker gate(&gateMutex);
    quietUntil = QDeadlineTimer(ms > 0 ? ms : 0);
}

void TKvomLinkLock::waitQuiet()
{
    QMutexLocker gate(&gateMutex);
    while (!quietUntil.hasExpired())
        quietOver.wait(&gateMutex, quietUntil);
}

void TKvomLinkLock::lock()
{
    assertNotGuiThread("the link lock");
    if (ownedByMe()) {
        ++depth;
        return;
    }
    waitQuiet();
    const bool isWorker = QThread::currentThread() == worker.load();
    if (isWorker) {
        QMutexLocker gate(&gateMutex);
        while (waiting > 0)
            callersServed.wait(&gateMutex);
    } else {
        callerArrives();
    }
    line.lock();
    owner.store(QThread::currentThreadId());
    depth = 1;
    if (!isWorker)
        callerGotIt();
}

bool TKvomLinkLock::tryLock(int ms)
{
    if (ms > 0)
        assertNotGuiThread("the link lock");
    if (ownedByMe()) {
        ++depth;
        return true;
    }
    const bool isWorker = QThread::currentThread() == worker.load();
    if (!isWorker)
        callerArrives();
    const bool taken = line.tryLock(ms);
    if (taken) {
        owner.store(QThread::currentThreadId());
        depth = 1;
    }
    if (!isWorker)
        callerGotIt();
    return taken;
}

void TKvomLinkLock::unlock()
{
    if (--depth > 0)
        return;
    owner.store(nullptr);
    line.unlock();
}

int TKvomLinkLock::waitingCallers() const
{
    QMutexLocker gate(&gateMutex);
    return waiting;
}
