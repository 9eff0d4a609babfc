#include "selection/functionclock.h"

#include "link/kvomtiming.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace {

// Real slice of an interruptible sleep: a stop is seen this soon.
constexpr int kSliceMs = 10;

// Sleeps realMs of wall time in slices; false when stop cut it short.
bool realSleep(qint64 realMs, const std::atomic<bool>& stop)
{
    QElapsedTimer t;
    t.start();
    while (!stop.load()) {
        const qint64 left = realMs - t.elapsed();
        if (left <= 0)
            return true;
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, kSliceMs)));
    }
    return false;
}

}

bool TFunctionClock::sleepUntil(qint64 deadline, const std::atomic<bool>& stop)
{
    while (!stop.load()) {
        const qint64 left = deadline - now();
        if (left <= 0)
            return true;
        if (!sleep(static_cast<int>(std::min<qint64>(left, 1000)), stop))
            return false;
    }
    return false;
}

std::shared_ptr<TFunctionClock> TFunctionClock::system()
{
    static const std::shared_ptr<TFunctionClock> clock = std::make_shared<TScaledFunctionClock>();
    return clock;
}

TScaledFunctionClock::TScaledFunctionClock()
{
    started.start();
}

qint64 TScaledFunctionClock::now() const
{
    QMutexLocker lock(&mutex);
    const double scale = TKvomTiming::scale();
    const qint64 wall = started.elapsed();
    const qint64 passed = wall - lastWall;
    lastWall = wall;
    nominal += scale > 0.0 ? double(passed) / scale : double(passed);
    return static_cast<qint64>(std::floor(nominal));
}

bool TScaledFunctionClock::sleep(int ms, const std::atomic<bool>& stop)
{
    if (stop.load())
        return false;
    if (ms <= 0)
        return true;
    return realSleep(TKvomTiming::scaled(ms), stop);
}

TVirtualFunctionClock::TVirtualFunctionClock(double realFactor)
    : factor(realFactor)
{
}

qint64 TVirtualFunctionClock::now() const
{
    return current.load();
}

bool TVirtualFunctionClock::sleep(int ms, const std::atomic<bool>& stop)
{
    if (stop.load())
        return false;
    if (ms <= 0)
        return true;
    const qint64 real = std::max<qint64>(1, static_cast<qint64>(std::llround(ms * factor)));
    if (!realSleep(real, stop))
        return false;
    current.fetch_add(ms);
    sleptMs.fetch_add(ms);
    return true;
}

void TVirtualFunctionClock::advance(qint64 ms)
{
    if (ms > 0)
        current.fetch_add(ms);
}

namespace {

// One queued call: who gets to it first, the GUI thread (starts it) or the
// waiter (cancels it), decides whether it runs. The standard mutex and
// condition are used rather than Qt's: their hand-over between the two
// threads is then visible to the thread sanitizer as well, which Qt's wait
// condition (unlocking and relocking inside the library) is not.
struct TGuiCall
{
    enum State { Queued, Running, Done, Cancelled };
    std::mutex mutex;
    std::condition_variable changed;
    State state = Queued;
};

}

bool runInGuiThread(const std::function<void()>& fn, const std::atomic<bool>& stop)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !fn)
        return false;
    if (QThread::currentThread() == app->thread()) {
        fn();
        return true;
    }
    if (stop.load())
        return false;

    auto call = std::make_shared<TGuiCall>();
    // The function is copied into the queued call: the caller's copy may be
    // gone by the time a cancelled call is finally dropped by the event loop.
    QMetaObject::invokeMethod(
        app,
        [call, fn]() {
            {
                std::lock_guard<std::mutex> lock(call->mutex);
                if (call->state != TGuiCall::Queued)
                    return;
                call->state = TGuiCall::Running;
            }
            fn();
            std::lock_guard<std::mutex> lock(call->mutex);
            call->state = TGuiCall::Done;
            call->changed.notify_all();
        },
        Qt::QueuedConnection);

    std::unique_lock<std::mutex> lock(call->mutex);
    for (;;) {
        if (call->state == TGuiCall::Done)
            return true;
        if (call->state == TGuiCall::Queued && stop.load()) {
            call->state = TGuiCall::Cancelled;
            return false;
        }
        // The stop flag has no notification of its own: looked at in slices.
        call->changed.wait_for(lock, std::chrono::milliseconds(kSliceMs));
    }
}
