#pragma once
// Millisecond sleeping, a stopwatch and the processor probe.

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
    qint64 start;
    qint64 last;
    int previous;
};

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
    sleeper* pauser = nullptr;
    QElapsedTimer started;
};
