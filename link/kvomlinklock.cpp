/*
 * Counts re-entry by the owning thread over a plain mutex and makes the worker queue behind other
 * threads. An outside caller raises a counter before it goes for the line and lowers it
 * afterwards; the worker sleeps until the counter is zero. Outermost lock() calls also sit out the
 * quiet time first, before they are counted.
 */
#include "link/kvomlinklock.h"

#include "core/guithread.h"

void TKvomLinkLock::callerArrives()
{
    std::lock_guard<std::mutex> gate(gateMutex);
    ++waiting;
}

void TKvomLinkLock::callerGotIt()
{
    std::lock_guard<std::mutex> gate(gateMutex);
    if (--waiting == 0)
        callersServed.notify_all();
}

void TKvomLinkLock::holdOff(int ms)
{
    std::lock_guard<std::mutex> gate(gateMutex);
    quietUntil = Clock::now() + std::chrono::milliseconds(ms > 0 ? ms : 0);
}

void TKvomLinkLock::waitQuiet()
{
    std::unique_lock<std::mutex> gate(gateMutex);
    // The deadline is read again after each wake: a hold-off given meanwhile
    // counts from its own call.
    while (Clock::now() < quietUntil)
        quietOver.wait_until(gate, quietUntil);
}

void TKvomLinkLock::lock()
{
    assertNotGuiThread("the link lock");
    // Re-entry skips both waits: a worker that waited here for the callers would block them with
    // the line it already holds.
    if (ownedByMe()) {
        ++depth;
        return;
    }
    waitQuiet();
    const bool isWorker = QThread::currentThread() == worker.load();
    if (isWorker) {
        std::unique_lock<std::mutex> gate(gateMutex);
        callersServed.wait(gate, [this] { return waiting == 0; });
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
    // Lowered after a timeout too, or the worker would wait for a caller that has left.
    if (!isWorker)
        callerGotIt();
    return taken;
}

void TKvomLinkLock::unlock()
{
    if (--depth > 0)
        return;
    // Cleared while the line is still held, since a later store could wipe the next owner's id.
    owner.store(nullptr);
    line.unlock();
}

int TKvomLinkLock::waitingCallers() const
{
    std::lock_guard<std::mutex> gate(gateMutex);
    return waiting;
}
