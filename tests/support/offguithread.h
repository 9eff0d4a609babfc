#pragma once
// A test's own blocking step (stopping a module thread it made, say) run on a
// thread of its own while the GUI thread's event loop keeps turning: the GUI
// thread never waits, in the tests as in the program.

#include "link/leggikvom1.h"

#include <QEventLoop>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

namespace testsupport {

// Runs `fn` on a thread of its own while the GUI thread's event loop turns
// (QtTest's wait), for steps that block until the GUI thread answers them.
inline void runBeside(const std::function<void()>& fn)
{
    std::atomic<bool> done{false};
    std::unique_ptr<QThread> worker(QThread::create([&] {
        fn();
        done.store(true);
    }));
    worker->start();
    QVERIFY(QTest::qWaitFor([&] { return done.load(); }, 60000));
    worker->wait();
}

template <class F>
void runOffGuiThread(F&& step)
{
    QThread* helper = QThread::create(std::forward<F>(step));
    QEventLoop loop;
    QObject::connect(helper, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    helper->start();
    if (!helper->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    helper->wait();  // already ended: only reaps the thread
    delete helper;
}

// Stops the worker of `thread` (with time to end its exchange) and lets the
// port openings and resets it ran for screens end, so that its deletion on
// the GUI thread waits for nothing.
inline void stopModuleOffGui(kvomThread* thread, int ms = 2000)
{
    if (!thread)
        return;
    runOffGuiThread([thread, ms] {
        thread->stopWorker(ms);
        // On a loaded machine the worker can outlive the stop's grace time;
        // the caller deletes what it reads right after, so wait for its end.
        thread->wait();
        while (thread->callerOperationsRunning() > 0)
            QThread::msleep(5);
    });
}

}  // namespace testsupport
