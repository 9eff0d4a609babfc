/*
 * Supplies waits and timers in nominal milliseconds, read either from wall time divided by a
 * process-wide scale or from a counter that moves only when told. Blocking sleeps end in
 * realSleep, which polls the caller's stop flag. A TClockTimer takes the current clock at each
 * start, then runs on a QTimer or, on a virtual clock, as an entry in that clock's list. There,
 * advance fires the calling thread's entries directly, while both advance and sleep queue a
 * catch-up to timers of other threads. timersMutex guards the list and is released before a
 * timeout goes out.
 */
#include "core/tclock.h"

#include "core/guithread.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Real slice of an interruptible sleep: a stop is seen this soon.
constexpr int kSliceMs = 10;

std::atomic<double> g_scale{1.0};

// Guards g_current, in which null stands for system().
QMutex g_currentMutex;
std::shared_ptr<TClock> g_current;

// Sleeps realMs of wall time in slices; false when stop cut it short. Only
// ever called on worker threads: the GUI waits through TClockTimer.
bool realSleep(qint64 realMs, const std::atomic<bool>& stop)
{
    guithread::TWaitScope wait("TClock::sleep");
    QElapsedTimer t;
    t.start();
    while (!stop.load()) {
        const qint64 left = realMs - t.elapsed();
        if (left <= 0)
            return true;
        // The remainder is measured afresh each turn, so late wake-ups do not add up: 25 ms is
        // slept as 10, 10 and 5 when the slices are exact.
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, kSliceMs)));
    }
    return false;
}

}

// ---------------------------------------------------------------------------
// TClock

TClock::~TClock() = default;

// Rereads now() after steps of at most 1000 ms, so time moved by others or a changed scale is
// noticed; 2500 ms ahead takes steps of 1000, 1000 and 500. A stop already set gives false even
// when the deadline has passed.
bool TClock::sleepUntil(qint64 deadline, const std::atomic<bool>& stop)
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

std::shared_ptr<TClock> TClock::system()
{
    static const std::shared_ptr<TClock> clock = std::make_shared<TScaledClock>();
    return clock;
}

std::shared_ptr<TClock> TClock::current()
{
    QMutexLocker lock(&g_currentMutex);
    return g_current ? g_current : system();
}

void TClock::setCurrent(std::shared_ptr<TClock> clock)
{
    QMutexLocker lock(&g_currentMutex);
    // The previous clock may be destroyed here with the mutex held, so a clock's destructor must
    // not call current() or setCurrent().
    g_current = std::move(clock);
}

void TClock::setScale(double factor)
{
    // The negated comparison also catches NaN, which compares false with everything.
    if (!(factor > 0.0) || !std::isfinite(factor))
        factor = 1.0;
    g_scale.store(factor);
}

double TClock::scale()
{
    return g_scale.load();
}

int TClock::scaled(int ms)
{
    if (ms <= 0)
        return ms;
    const double s = g_scale.load();
    if (s == 1.0)
        return ms;
    // Rounds up, so 15 ms at scale 0.1 becomes 2 ms. The upper bound is checked before the cast
    // because converting an out-of-range double to int is undefined.
    const double v = std::ceil(ms * s);
    if (v < 1.0)
        return 1;
    if (v > 2147483647.0)
        return 2147483647;
    return static_cast<int>(v);
}

// ---------------------------------------------------------------------------
// TScaledClock

TScaledClock::TScaledClock()
{
    started.start();
}

qint64 TScaledClock::now() const
{
    // The wall time is read under the lock too; read earlier, it could lie behind a lastWall
    // stored by another thread and make passed negative.
    QMutexLocker lock(&mutex);
    const double s = scale();
    const qint64 wall = started.elapsed();
    const qint64 passed = wall - lastWall;
    lastWall = wall;
    // At scale 0.5, 100 ms of wall time add 200 nominal ms. The sum stays a double so that
    // fractions carry over between readings.
    nominal += s > 0.0 ? double(passed) / s : double(passed);
    return static_cast<qint64>(std::floor(nominal));
}

bool TScaledClock::sleep(int ms, const std::atomic<bool>& stop)
{
    if (stop.load())
        return false;
    if (ms <= 0)
        return true;
    return realSleep(scaled(ms), stop);
}

// ---------------------------------------------------------------------------
// TVirtualClock

TVirtualClock::TVirtualClock(double realFactor)
    : factor(realFactor)
{
}

TVirtualClock::~TVirtualClock() = default;

qint64 TVirtualClock::now() const
{
    return current.load();
}

void TVirtualClock::raiseTo(qint64 t)
{
    qint64 c = current.load();
    // A failed exchange reloads c, so the loop also ends when another thread has already moved the
    // time to t or beyond.
    while (c < t && !current.compare_exchange_weak(c, t)) {
    }
}

bool TVirtualClock::sleep(int ms, const std::atomic<bool>& stop)
{
    if (stop.load())
        return false;
    if (ms <= 0)
        return true;
    const qint64 real = std::max<qint64>(1, static_cast<qint64>(std::llround(ms * factor)));
    // A sleep cut short adds nothing to the virtual time.
    if (!realSleep(real, stop))
        return false;
    // Sleepers add up: two threads sleeping 100 ms each move the time by 200. It must move before
    // postCatchUps, which compares deadlines with it.
    current.fetch_add(ms);
    sleptMs.fetch_add(ms);
    postCatchUps();
    return true;
}

void TVirtualClock::advance(qint64 ms)
{
    if (ms <= 0)
        return;
    const qint64 target = current.load() + ms;
    // From 0, advance(100) fires a 30 ms periodic timer at 30, 60 and 90; raiseTo then covers the
    // rest up to 100.
    fireDue(target);
    raiseTo(target);
    postCatchUps();
}

int TVirtualClock::runningTimers() const
{
    QMutexLocker lock(&timersMutex);
    return int(entries.size());
}

void TVirtualClock::attach(TClockTimer* timer, qint64 due)
{
    QMutexLocker lock(&timersMutex);
    entries.erase(std::remove_if(entries.begin(), entries.end(), [timer](const Entry& e) { return e.timer == timer; }),
                  entries.end());
    // A periodic interval is at least 1, since 0 marks a single shot and would never move the
    // deadline on.
    entries.push_back({timer, timer->thread(), due, timer->isSingleShot() ? 0 : std::max(1, timer->interval()),
                       nextOrder++, false});
}

void TVirtualClock::detach(TClockTimer* timer)
{
    QMutexLocker lock(&timersMutex);
    entries.erase(std::remove_if(entries.begin(), entries.end(), [timer](const Entry& e) { return e.timer == timer; }),
                  entries.end());
}

void TVirtualClock::catchUp()
{
    fireDue(current.load());
}

void TVirtualClock::fireDue(qint64 limit)
{
    const QThread* here = QThread::currentThread();
    for (;;) {
        TClockTimer* timer = nullptr;
        qint64 at = 0;
        {
            QMutexLocker lock(&timersMutex);
            auto next = entries.end();
            for (auto it = entries.begin(); it != entries.end(); ++it) {
                if (it->thread != here || it->due > limit)
                    continue;
                if (next == entries.end() || it->due < next->due || (it->due == next->due && it->order < next->order))
                    next = it;
            }
            if (next == entries.end())
                return;
            timer = next->timer;
            at = next->due;
            // The entry is moved on or removed before the timer fires, so its slot can stop or
            // restart it. Counting from the old deadline avoids drift, and the new order number
            // puts it behind others due at the same time.
            if (next->interval > 0) {
                next->due += next->interval;
                next->order = nextOrder++;
                next->posted = false;
            } else {
                entries.erase(next);
            }
        }
        // The timer lives in this thread, so it cannot go away meanwhile;
        // its slot may stop, restart or delete timers, which the next turn
        // sees.
        raiseTo(at);
        // Called without the lock, because a slot that starts or stops a timer locks timersMutex
        // again.
        timer->fireFromClock();
    }
}

void TVirtualClock::postCatchUps()
{
    const qint64 t = current.load();
    const QThread* here = QThread::currentThread();
    std::vector<TClockTimer*> toPost;
    {
        QMutexLocker lock(&timersMutex);
        for (Entry& e : entries) {
            if (e.thread == here || e.due > t || e.posted)
                continue;
            // Keeps repeated short sleeps from queueing another call for this entry before it has
            // fired.
            e.posted = true;
            toPost.push_back(e.timer);
        }
    }
    // Queued to the timer itself: a timer deleted meanwhile drops the call.
    for (TClockTimer* timer : toPost)
        QMetaObject::invokeMethod(timer, &TClockTimer::catchUp, Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------
// TClockTimer

TClockTimer::TClockTimer(QObject* parent)
    : QObject(parent)
{
}

TClockTimer::~TClockTimer()
{
    // The clock's list holds a bare pointer to this timer, so the entry must go before the object
    // does.
    if (clock)
        clock->detach(this);
}

void TClockTimer::start(int ms)
{
    setInterval(ms);
    start();
}

void TClockTimer::start()
{
    // Detaches from the old clock before the current one, possibly different, replaces it.
    stop();
    clock = TClock::current();
    active = true;
    due = clock->now() + intervalMs;
    if (clock->isVirtual()) {
        clock->attach(this, due);
        // Already due: fired by the event loop, as a zero Qt timer would be.
        if (intervalMs == 0)
            QMetaObject::invokeMethod(this, &TClockTimer::catchUp, Qt::QueuedConnection);
        return;
    }
    if (!real) {
        real = new QTimer(this);
        connect(real, &QTimer::timeout, this, &TClockTimer::fireReal);
    }
    real->setSingleShot(once);
    // The scale is applied once per start: 200 ms at 0.25 runs the QTimer at 50 ms.
    real->start(TClock::scaled(intervalMs));
}

void TClockTimer::stop()
{
    if (!active)
        return;
    active = false;
    if (real)
        real->stop();
    if (clock)
        clock->detach(this);
}

bool TClockTimer::isActive() const
{
    if (!active)
        return false;
    // On the real clock the QTimer is the timer: once it stands, nothing
    // fires this one again.
    if (clock && !clock->isVirtual())
        return real && real->isActive();
    return true;
}

void TClockTimer::catchUp()
{
    if (clock)
        clock->catchUp();
}

void TClockTimer::fireReal()
{
    if (!active)
        return;
    // State is settled before the signal, so a slot may restart the timer and nothing overwrites
    // that afterwards.
    if (once)
        active = false;
    else
        due += intervalMs;
    emit timeout();
}

void TClockTimer::fireFromClock()
{
    if (!active)
        return;
    if (once)
        active = false;
    else
        due += std::max(1, intervalMs);
    emit timeout();
}

void TClockTimer::singleShot(int ms, QObject* context, std::function<void()> fn)
{
    // As a child of context the timer is destroyed with it, and fn then never runs.
    auto* timer = new TClockTimer(context);
    timer->setSingleShot(true);
    QObject::connect(timer, &TClockTimer::timeout, timer, [timer, fn = std::move(fn)] {
        // Scheduled before fn runs, since fn may destroy context and the timer with it.
        timer->deleteLater();
        fn();
    });
    timer->start(ms);
}
