#include "selection/functionclock.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// The stop flag of a queued call is looked at this often.
constexpr int kSliceMs = 10;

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
