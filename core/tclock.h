#pragma once
// The one clock of the program. Waits, timers and elapsed times read it, so
// that a wait never depends on the time of day (it is monotonic) and a test
// can run a long wait in a moment.
//
// Code reasons in nominal milliseconds, the device's own. The real clock is
// monotonic wall time divided by the test time scale (1.0 outside tests), so
// a test that shortens the module link's waits shortens these as well. A test
// may install a virtual clock instead, on which time passes only when a
// worker sleeps on it or the test advances it; timers of the GUI then fire as
// the test moves the time on, in the order of their deadlines.

#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QThread;
class QTimer;
class TClockTimer;

class TClock
{
public:
    virtual ~TClock();

    // Nominal milliseconds since some fixed start; never goes back.
    virtual qint64 now() const = 0;
    // Sleeps ms nominal milliseconds, or less when stop is (or becomes) set.
    // True when the whole time passed, false when stop ended it.
    virtual bool sleep(int ms, const std::atomic<bool>& stop) = 0;
    // Sleeps until now() reaches deadline, or stop; as sleep.
    bool sleepUntil(qint64 deadline, const std::atomic<bool>& stop);
    // True for a clock whose time only moves when told to: its timers are
    // fired by the clock itself rather than by a QTimer.
    virtual bool isVirtual() const { return false; }

    // The scaled monotonic clock, shared by everyone given no other.
    static std::shared_ptr<TClock> system();
    // The clock that new timers and waits of the GUI read: system() unless a
    // test installed another. Installing null brings system() back.
    static std::shared_ptr<TClock> current();
    static void setCurrent(std::shared_ptr<TClock> clock);

    // Test-only factor of every nominal wait (1.0 outside tests); the module
    // link's time scale is this one.
    static void setScale(double factor);
    static double scale();
    // ms multiplied by the scale, at least 1 ms for a positive wait.
    static int scaled(int ms);

protected:
    friend class TClockTimer;
    // The timers a virtual clock fires; called in the timer's thread.
    virtual void attach(TClockTimer*, qint64 /*due*/) {}
    virtual void detach(TClockTimer*) {}
public:
    // Fires what fell due among the timers of the calling thread.
    virtual void catchUp() {}
};

// Monotonic wall time divided by TClock::scale(). Each reading adds the wall
// time since the last one at the scale of the moment, so a scale changed by
// a test never makes the clock go back.
class TScaledClock : public TClock
{
public:
    TScaledClock();
    qint64 now() const override;
    bool sleep(int ms, const std::atomic<bool>& stop) override;

private:
    QElapsedTimer started;
    mutable QMutex mutex;
    mutable qint64 lastWall = 0;
    mutable double nominal = 0.0;
};

// Time that moves only when a sleeper sleeps or a test calls advance. Each
// sleep also gives up the processor for a real moment, realFactor times the
// nominal length (at least 1 ms), so the other threads get on meanwhile.
// Timers that fall due fire in their own thread: at once when the time is
// moved there, queued to it otherwise.
class TVirtualClock : public TClock
{
public:
    explicit TVirtualClock(double realFactor = 0.0);
    ~TVirtualClock() override;
    qint64 now() const override;
    bool sleep(int ms, const std::atomic<bool>& stop) override;
    bool isVirtual() const override { return true; }
    // Moves the time on by ms, firing each timer that falls due on the way at
    // its own deadline, earliest first (a periodic one as often as it falls
    // due).
    void advance(qint64 ms);
    // Nominal milliseconds slept so far by every sleeper.
    qint64 slept() const { return sleptMs.load(); }
    // Timers running on this clock now.
    int runningTimers() const;

    void catchUp() override;

protected:
    void attach(TClockTimer* timer, qint64 due) override;
    void detach(TClockTimer* timer) override;

private:
    struct Entry
    {
        TClockTimer* timer;
        const QThread* thread;
        qint64 due;
        int interval;  // 0 for a single shot
        quint64 order; // ties at one deadline go in the order of starting
        bool posted;   // a catch-up is queued to the timer's thread
    };
    // Fires the calling thread's timers due up to limit, earliest first.
    void fireDue(qint64 limit);
    // Asks the other threads with timers due by now to fire them.
    void postCatchUps();
    void raiseTo(qint64 t);

    double factor;
    std::atomic<qint64> current{0};
    std::atomic<qint64> sleptMs{0};
    mutable QMutex timersMutex;
    std::vector<Entry> entries;
    quint64 nextOrder = 0;
};

// A timer on the clock: single-shot or periodic, its interval in nominal
// milliseconds. On the real clock a QTimer runs it, at the scaled interval;
// on a virtual clock the clock fires it when its time comes. It reads the
// clock that is current when it starts.
class TClockTimer : public QObject
{
    Q_OBJECT
public:
    explicit TClockTimer(QObject* parent = nullptr);
    ~TClockTimer() override;

    void setInterval(int ms) { intervalMs = ms < 0 ? 0 : ms; }
    int interval() const { return intervalMs; }
    void setSingleShot(bool single) { once = single; }
    bool isSingleShot() const { return once; }
    // (Re)starts the timer with its interval, or with ms as the new one.
    void start();
    void start(int ms);
    void stop();
    // Running: started and neither fired (single-shot) nor stopped. A timer
    // whose QTimer was stopped from outside (a form's timers stopped as the
    // form is retired) has stopped too.
    bool isActive() const;
    // The clock time of the next timeout; meaningful while active.
    qint64 deadline() const { return due; }

    // Runs fn once after ms on the current clock, unless context is gone
    // by then.
    static void singleShot(int ms, QObject* context, std::function<void()> fn);

    // Lets the timer's clock fire what fell due in this thread; the clock
    // queues it here from other threads.
    void catchUp();

signals:
    void timeout();

private:
    friend class TVirtualClock;
    // Called by a virtual clock in the timer's thread when its time came.
    void fireFromClock();
    void fireReal();

    int intervalMs = 0;
    bool once = false;
    bool active = false;
    qint64 due = 0;
    std::shared_ptr<TClock> clock;
    QTimer* real = nullptr;
};
