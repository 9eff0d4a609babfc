// The program's clock: a virtual clock fires the timers that fall due as a
// test moves it on, earliest first; a periodic timer fires once per period
// crossed; a stopped or deleted timer never fires; a worker sleeping on the
// virtual clock brings the GUI thread's timers due; on the real clock the
// timers run through Qt's timers at the test time scale.

#include "core/tclock.h"

#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <memory>

class TestClock : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void advanceFiresTimersInDeadlineOrder();
    void periodicTimerFiresOncePerPeriod();
    void stoppedAndDeletedTimersStayQuiet();
    void restartInTheSlotRearmsFromThatMoment();
    void workerSleepBringsGuiTimersDue();
    void realClockTimerFiresAtTheScale();
    void timerStoppedThroughItsQTimerIsStopped();
    void singleShotNeedsItsContext();
    void scaledClockNeverGoesBack();

private:
    std::shared_ptr<TVirtualClock> installVirtual()
    {
        auto clock = std::make_shared<TVirtualClock>();
        TClock::setCurrent(clock);
        return clock;
    }
};

void TestClock::cleanup()
{
    TClock::setCurrent(nullptr);
    TClock::setScale(1.0);
}

void TestClock::advanceFiresTimersInDeadlineOrder()
{
    auto clock = installVirtual();
    QStringList fired;
    QList<qint64> at;
    TClockTimer late, early, tie;
    const struct
    {
        TClockTimer* timer;
        const char* name;
        int ms;
    } timers[] = {{&late, "late", 3000}, {&early, "early", 1000}, {&tie, "tie", 3000}};
    for (const auto& t : timers) {
        t.timer->setSingleShot(true);
        connect(t.timer, &TClockTimer::timeout, this, [&, n = QString::fromLatin1(t.name)] {
            fired << n;
            at << clock->now();
        });
        t.timer->start(t.ms);
    }
    QCOMPARE(clock->runningTimers(), 3);

    clock->advance(999);
    QVERIFY(fired.isEmpty());
    clock->advance(1);
    QCOMPARE(fired, QStringList{QStringLiteral("early")});
    QVERIFY(!early.isActive());
    // Both of one deadline fire in the order they were started, each at the
    // time it was due, not at the end of the step.
    clock->advance(60000);
    QCOMPARE(fired, (QStringList{QStringLiteral("early"), QStringLiteral("late"), QStringLiteral("tie")}));
    QCOMPARE(at, (QList<qint64>{1000, 3000, 3000}));
    QCOMPARE(clock->now(), qint64(61000));
    QCOMPARE(clock->runningTimers(), 0);
}

void TestClock::periodicTimerFiresOncePerPeriod()
{
    auto clock = installVirtual();
    TClockTimer poll;
    QList<qint64> at;
    connect(&poll, &TClockTimer::timeout, this, [&] { at << clock->now(); });
    poll.start(40);
    clock->advance(130);
    QCOMPARE(at, (QList<qint64>{40, 80, 120}));
    QVERIFY(poll.isActive());
    QCOMPARE(poll.deadline(), qint64(160));
    poll.stop();
    clock->advance(1000);
    QCOMPARE(at.size(), 3);
}

void TestClock::stoppedAndDeletedTimersStayQuiet()
{
    auto clock = installVirtual();
    int fired = 0;
    TClockTimer stopped;
    stopped.setSingleShot(true);
    connect(&stopped, &TClockTimer::timeout, this, [&] { ++fired; });
    stopped.start(100);
    stopped.stop();
    {
        TClockTimer gone;
        connect(&gone, &TClockTimer::timeout, this, [&] { ++fired; });
        gone.start(100);
    }
    // A timer that stops another one due at the same step keeps it quiet.
    TClockTimer first, second;
    first.setSingleShot(true);
    second.setSingleShot(true);
    connect(&first, &TClockTimer::timeout, this, [&] { second.stop(); });
    connect(&second, &TClockTimer::timeout, this, [&] { ++fired; });
    first.start(200);
    second.start(300);
    clock->advance(1000);
    QCOMPARE(fired, 0);
    QVERIFY(!stopped.isActive());
    QCOMPARE(clock->runningTimers(), 0);
}

void TestClock::restartInTheSlotRearmsFromThatMoment()
{
    auto clock = installVirtual();
    TClockTimer step;
    step.setSingleShot(true);
    QList<qint64> at;
    connect(&step, &TClockTimer::timeout, this, [&] {
        at << clock->now();
        if (at.size() < 3)
            step.start(at.size() * 100);
    });
    step.start(50);
    clock->advance(10000);
    QCOMPARE(at, (QList<qint64>{50, 150, 350}));
}

void TestClock::workerSleepBringsGuiTimersDue()
{
    auto clock = installVirtual();
    TClockTimer step;
    step.setSingleShot(true);
    QSignalSpy spy(&step, &TClockTimer::timeout);
    step.start(5000);
    std::atomic<bool> stop{false};
    std::unique_ptr<QThread> worker(QThread::create([&] { clock->sleep(6000, stop); }));
    worker->start();
    QVERIFY(worker->wait(30000));
    // Queued to the GUI thread: fired by its event loop, not by the worker.
    QCOMPARE(spy.count(), 0);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(clock->slept(), qint64(6000));
}

void TestClock::realClockTimerFiresAtTheScale()
{
    // A nominal minute at a thousandth runs in about 60 ms of real time.
    TClock::setScale(0.001);
    TClockTimer minute;
    minute.setSingleShot(true);
    QSignalSpy spy(&minute, &TClockTimer::timeout);
    const qint64 before = TClock::current()->now();
    minute.start(60000);
    QVERIFY(minute.isActive());
    QVERIFY(spy.wait(30000));
    QVERIFY(!minute.isActive());
    // Qt's timers may end a little early; a minute it stays, not 60 ms.
    QVERIFY(TClock::current()->now() - before >= 50000);

    TClockTimer periodic;
    QSignalSpy ticks(&periodic, &TClockTimer::timeout);
    periodic.start(10000);
    QTRY_VERIFY(ticks.count() >= 3);
    QVERIFY(periodic.isActive());
    periodic.stop();
}

// A form's timers stopped as the form is retired (each QTimer under it
// stopped): the clock timers they run say they stand, periodic or single,
// and a start runs them again.
void TestClock::timerStoppedThroughItsQTimerIsStopped()
{
    QObject form;
    auto* periodic = new TClockTimer(&form);
    auto* single = new TClockTimer(&form);
    single->setSingleShot(true);
    periodic->start(1000);
    single->start(1000);
    QVERIFY(periodic->isActive() && single->isActive());
    for (QTimer* timer : form.findChildren<QTimer*>())
        timer->stop();
    QVERIFY(!periodic->isActive());
    QVERIFY(!single->isActive());
    QSignalSpy spy(single, &TClockTimer::timeout);
    TClock::setScale(0.001);
    single->start(1000);
    QVERIFY(single->isActive());
    QVERIFY(spy.wait(30000));
}

void TestClock::singleShotNeedsItsContext()
{
    auto clock = installVirtual();
    int ran = 0;
    auto* context = new QObject;
    TClockTimer::singleShot(100, context, [&] { ++ran; });
    TClockTimer::singleShot(100, this, [&] { ran += 10; });
    delete context;
    clock->advance(100);
    QCOMPARE(ran, 10);
}

void TestClock::scaledClockNeverGoesBack()
{
    TScaledClock clock;
    TClock::setScale(0.01);
    const qint64 a = clock.now();
    QTest::qWait(20);
    const qint64 b = clock.now();
    QVERIFY(b >= a + 1000);  // 20 ms at a hundredth is at least a nominal second
    TClock::setScale(1.0);
    QVERIFY(clock.now() >= b);
    QCOMPARE(TClock::scaled(0), 0);
    TClock::setScale(0.001);
    QCOMPARE(TClock::scaled(5), 1);
    TClock::setScale(-3.0);  // nonsense falls back to real time
    QCOMPARE(TClock::scale(), 1.0);
}

QTEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"
