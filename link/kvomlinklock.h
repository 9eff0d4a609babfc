#pragma once
// The link lock of kvomThread: one exchange with the module (a request and
// its reply, read out of the receive buffer) at a time. It is recursive, so
// a request built from smaller ones keeps the line for its whole exchange;
// the recursion is counted here over a plain QMutex, whose lock and unlock
// ThreadSanitizer sees (QRecursiveMutex's are out of its sight in QtCore).
//
// Callers of other threads (the screens, the service-function thread) come
// before the worker: while one of them waits, the worker starts no further
// exchange, so a caller waits at most for the exchange under way, never for
// a whole initialisation or upload made of many.

#include <QMutex>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

class TKvomLinkLock
{
public:
    // The thread whose exchanges give way to the callers'.
    void setWorker(const QThread* thread) { worker.store(thread); }

    void lock();
    // Gives up after `ms`; true when the lock was taken.
    bool tryLock(int ms);
    void unlock();

    // Callers waiting for the line now.
    int waitingCallers() const;

    // Keeps the line quiet for ms from now: a lock() that would start an
    // exchange meanwhile first waits for the end of the quiet time, without
    // the line (tryLock does not wait). The module settles so after a reset.
    void holdOff(int ms);

private:
    using Clock = std::chrono::steady_clock;

    bool ownedByMe() const { return owner.load() == QThread::currentThreadId(); }
    void callerArrives();
    void callerGotIt();
    void waitQuiet();

    QMutex line;  // taken once by the owner, however deep its recursion
    std::atomic<Qt::HANDLE> owner{nullptr};
    int depth = 0;  // touched only by the owner
    std::atomic<const QThread*> worker{nullptr};

    // The gate is the C++ library's mutex and condition variable, not
    // QMutex and QWaitCondition: QWaitCondition lets go of its mutex and
    // takes it back inside QtCore, where ThreadSanitizer does not see it, so
    // the sanitizer took the worker waiting for the callers to hold the gate
    // from then on, and the line it takes next as taken under the gate (a
    // lock-order inversion with a caller that takes the gate under the line,
    // which the code never does). The waits of std::condition_variable it sees.
    // Order: the line before the gate; nobody takes the line holding the gate.
    mutable std::mutex gateMutex;  // guards waiting and quietUntil
    std::condition_variable callersServed;
    int waiting = 0;
    Clock::time_point quietUntil{};  // in the past when no hold-off
    std::condition_variable quietOver;  // never woken: waited on with the deadline
};
