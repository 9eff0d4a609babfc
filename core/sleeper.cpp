/*
 * Provides a thread that only sleeps, a stopwatch and a probe that runs "uname -m" in a child
 * process. The stopwatch keeps its times as offsets on one process-wide clock. The probe's get()
 * starts the child and waits, while readyReadStdout() collects the output and sets the code that
 * get() answers.
 */
#include "core/sleeper.h"

#include "core/guithread.h"

#include <QDateTime>
#include <QProcess>
#include <QTime>

#include <climits>

sleeper::sleeper(int ms) : m_ms(ms < 0 ? 0 : ms) {}

sleeper::~sleeper()
{
    // A QThread must not be destroyed while it runs, so this blocks until the pause is over.
    wait();
}

void sleeper::sleep(int ms)
{
    // The link's workers sleep here; screens wait through timers.
    guithread::TWaitScope wait("sleeper::sleep");
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

void sleeper::run()
{
    sleep(m_ms);
}

TTimeCounter::TTimeCounter(bool armedAtFirstRead) : armed(armedAtFirstRead), start(-1), last(-1), previous(-1)
{
    resetTimer(false);
}

qint64 TTimeCounter::now()
{
    static QElapsedTimer clock;
    // Started once, on the first call; readings are therefore never negative, which leaves -1 free
    // to mean "not started".
    static bool started = [] { clock.start(); return true; }();
    (void)started;
    return clock.elapsed();
}

void TTimeCounter::resetTimer(bool force)
{
    if (!armed || force) {
        start = last = now();
        previous = 0;
    } else {
        start = last = -1;
        previous = -1;
    }
}

int TTimeCounter::getPassedTime()
{
    // The first reading of an armed counter starts it and answers 0; later readings count from
    // there.
    if (start == -1) {
        resetTimer(true);
        return 0;
    }
    last = now();
    previous = static_cast<int>(qMin<qint64>(last - start, INT_MAX));
    return previous;
}

int TTimeCounter::getTickTimer()
{
    return QTime::currentTime().msecsSinceStartOfDay();
}

TArch::TArch() = default;

TArch::~TArch()
{
    if (process) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(1000);
        }
        delete process;
    }
}

void TArch::run()
{
    if (!process) {
        process = new QProcess;
        connect(process, &QProcess::readyReadStandardOutput, this, &TArch::readyReadStdout);
    }
    // A QProcess cannot be started again while its former child runs.
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(1000);
    }
    output.clear();
    started.start();
    process->start(QStringLiteral("uname"), {QStringLiteral("-m")});
}

int TArch::get()
{
    if (!done)
        run();
    // Wait the whole probe time; the child's output is taken in meanwhile.
    for (qint64 left = waitMs - started.elapsed(); left > 0; left = waitMs - started.elapsed()) {
        const int slice = static_cast<int>(qMin<qint64>(left, 100));
        // waitForReadyRead() delivers the output to the slot without an event loop. Once the child
        // has ended it returns at once, so the short sleep keeps the loop from spinning.
        if (!process || process->state() == QProcess::NotRunning || !process->waitForReadyRead(slice))
            sleeper::sleep(static_cast<int>(qMin<qint64>(waitMs - started.elapsed(), 20)));
    }
    return done ? code : 0;
}

void TArch::readyReadStdout()
{
    if (!process)
        return;
    done = true;
    // Back to 1 for each piece: "i6" alone stays 1, and "i686" once complete gives 4.
    code = 1;
    // The answer may come in more than one piece: judge all of it.
    output += process->readAllStandardOutput();
    QString out = QString::fromLatin1(output);
    out.remove(QLatin1Char('\n'));
    out.remove(QLatin1Char('\r'));
    static const struct { const char* name; int code; } table[] = {
        {"i386", 2}, {"i586", 3}, {"i686", 4}, {"athlon", 5}, {"arm", 6}, {"armv4l", 6}};
    for (const auto& e : table)
        if (out == QLatin1String(e.name))
            code = e.code;
}
