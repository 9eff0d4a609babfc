#pragma once
// Millisecond sleeping, a stopwatch and the processor probe.

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>

class QProcess;

class sleeper : public QThread
{
    Q_OBJECT
public:
    explicit sleeper(int ms);
    ~sleeper() override;
    static void sleep(int ms);
    int pause() const { return m_ms; }

protected:
    void run() override;

private:
    int m_ms;
};

// Stopwatch on a monotonic clock, so an interval never jumps at midnight or
// when the board's clock is set.
class TTimeCounter
{
public:
    explicit TTimeCounter(bool armed = false);
    void resetTimer(bool force);
    int getPassedTime();
    int getPreviousPassedTime() const { return previous; }
    static int getTickTimer();  // milliseconds since local midnight

private:
    static qint64 now();
    bool armed;
    qint64 start;     // -1 while an armed counter waits for its first reading
    qint64 last;
    int previous;
};

// Asks the system for the machine name ("uname -m") and maps it to a code:
// 0 no answer in time, 1 not recognised, 2 i386, 3 i586, 4 i686, 5 athlon,
// 6 arm or armv4l. get() always takes its whole waiting time.
class TArch : public QObject
{
    Q_OBJECT
public:
    TArch();
    ~TArch() override;
    virtual void run();
    int get();

public slots:
    void readyReadStdout();

private:
    QProcess* process = nullptr;
    int waitMs = 500;
    int code = 0;
    bool done = false;
    QByteArray output;  // everything the command printed so far
    QElapsedTimer started;
};
