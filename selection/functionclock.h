#pragma once
// The time source of the service-function thread. Every wait of the thread
// (the hand-over polls, the link wait, the value-reading window, the
// completion wait, the short sleeps between module polls) reads this clock,
// so that a wait never depends on the time of day and always ends at once
// when the thread is asked to stop.
//
// The real clock is monotonic and follows the module link's test time scale
// (TKvomTiming::scale()): code reasons in the nominal milliseconds of the
// device while a scaled test crosses them quickly. A test may give a thread a
// virtual clock instead, on which time passes only when the thread sleeps.

#include <QElapsedTimer>
#include <QMutex>

#include <atomic>
#include <functional>
#include <memory>

class TFunctionClock
{
public:
    virtual ~TFunctionClock() = default;

    // Nominal milliseconds since some fixed start; never goes back.
    virtual qint64 now() const = 0;
    // Sleeps ms nominal milliseconds, or less when stop is (or becomes) set.
    // True when the whole time passed, false when stop ended it.
    virtual bool sleep(int ms, const std::atomic<bool>& stop) = 0;
    // Sleeps until now() reaches deadline, or stop; as sleep.
    bool sleepUntil(qint64 deadline, const std::atomic<bool>& stop);

    // The monotonic clock scaled by the module link's test time scale; shared
    // by every thread that was given no clock of its own.
    static std::shared_ptr<TFunctionClock> system();
};

// Monotonic wall time divided by TKvomTiming::scale(). Each reading adds the
// wall time since the last one at the scale of the moment, so a scale changed
// by a test never makes the clock go back.
class TScaledFunctionClock : public TFunctionClock
{
public:
    TScaledFunctionClock();
    qint64 now() const override;
    bool sleep(int ms, const std::atomic<bool>& stop) override;

private:
    QElapsedTimer started;
    mutable QMutex mutex;
    mutable qint64 lastWall = 0;
    mutable double nominal = 0.0;
};

// Time that moves only when a sleeper sleeps (or a test calls advance). Each
// sleep also gives up the processor for a real moment, realFactor times the
// nominal length (at least 1 ms), so the module thread and the GUI thread
// get on meanwhile.
class TVirtualFunctionClock : public TFunctionClock
{
public:
    explicit TVirtualFunctionClock(double realFactor = 0.0);
    qint64 now() const override;
    bool sleep(int ms, const std::atomic<bool>& stop) override;
    void advance(qint64 ms);
    // Nominal milliseconds slept so far by every sleeper.
    qint64 slept() const { return sleptMs.load(); }

private:
    double factor;
    std::atomic<qint64> current{0};
    std::atomic<qint64> sleptMs{0};
};

// Runs fn in the GUI thread (the application object's thread) and waits for
// it to have run: called from the GUI thread it runs at once; from another
// thread it is queued to the GUI thread's event loop. The wait is given up
// when stop is set before fn began: fn then never runs. Once fn has begun the
// caller waits for its end, so fn may use the caller's data safely. True when
// fn ran. Without an application object nothing runs and false is answered.
bool runInGuiThread(const std::function<void()>& fn, const std::atomic<bool>& stop);
