// Work handed off the GUI thread: the call returns at once and the event
// loop turns while the work runs; the result comes on the GUI thread, and
// not at all once the context object is gone; works still running are
// let finish when asked to (as at the application's end), their answers
// dropped.

#include "core/offthread.h"

#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <memory>

class TestOffThread : public QObject
{
    Q_OBJECT

private slots:
    void answersOnTheGuiThreadAfterTheWork()
    {
        QObject context;
        auto gate = std::make_shared<QSemaphore>();
        QThread* workThread = nullptr;
        QThread* answerThread = nullptr;
        int answer = 0;
        offthread::run(
            &context,
            [gate, &workThread] {
                workThread = QThread::currentThread();
                gate->acquire();
                return 42;
            },
            [&answer, &answerThread](int result) {
                answerThread = QThread::currentThread();
                answer = result;
            });
        QCOMPARE(offthread::running(), 1);
        // The loop turns while the work is held.
        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&ticks] { ++ticks; });
        tick.start(1);
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 3, 60000);
        QCOMPARE(answer, 0);
        gate->release();
        QTRY_COMPARE_WITH_TIMEOUT(answer, 42, 60000);
        QCOMPARE(answerThread, QThread::currentThread());
        QVERIFY(workThread && workThread != QThread::currentThread());
        QCOMPARE(offthread::running(), 0);
    }

    void droppedWithoutContextOrAtTheEnd()
    {
        auto gate = std::make_shared<QSemaphore>();
        auto ended = std::make_shared<std::atomic<int>>(0);
        int answers = 0;
        const auto work = [gate, ended] {
            gate->acquire();
            ++*ended;
        };
        auto context = std::make_unique<QObject>();
        offthread::run(context.get(), work, [&answers] { ++answers; });
        context.reset();
        gate->release();
        QTRY_COMPARE_WITH_TIMEOUT(offthread::running(), 0, 60000);
        QCoreApplication::processEvents();
        QCOMPARE(ended->load(), 1);
        QCOMPARE(answers, 0);

        // Finished on request: waited for, never answered.
        QObject kept;
        offthread::run(&kept, work, [&answers] { ++answers; });
        offthread::run(&kept, work, [&answers] { ++answers; });
        gate->release(2);
        offthread::finishAll();
        QCOMPARE(ended->load(), 3);
        QCOMPARE(offthread::running(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(answers, 0);
    }

    // A work held for good (a read that never returns) does not keep the
    // end from coming: it is given up after the bound, never answered, and
    // left to end by itself.
    void theEndWaitsWithinABound()
    {
        auto gate = std::make_shared<QSemaphore>();
        auto ended = std::make_shared<std::atomic<bool>>(false);
        int answers = 0;
        QObject kept;
        offthread::run(
            &kept,
            [gate, ended] {
                gate->acquire();
                *ended = true;
            },
            [&answers] { ++answers; });
        QVERIFY(!offthread::finishAll(20));
        QCOMPARE(offthread::running(), 0);
        QVERIFY(!ended->load());
        gate->release();
        QTRY_VERIFY_WITH_TIMEOUT(ended->load(), 60000);
        QVERIFY(offthread::finishAll());
        QCoreApplication::processEvents();
        QCOMPARE(answers, 0);
    }
};

QTEST_MAIN(TestOffThread)
#include "tst_offthread.moc"
