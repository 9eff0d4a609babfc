#include "core/sleeper.h"

#include <QDateTime>
#include <QProcess>
#include <QTime>

sleeper::sleeper(int ms) : m_ms(ms < 0 ? 0 : ms) {}

sleeper::~sleeper()
{
    wait();
}

void sleeper::sleep(int ms)
{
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
    if (start == -1) {
        resetTimer(true);
        return 0;
    }
    last = now();
    previous = static_cast<int>(last - start);
    return previous;
}

int TTimeCounter::getTickTimer()
{
    return QTime::currentTime().msecsSinceStartOfDay();
}

TArch::TArch() : pauser(new sleeper(100)) {}

TArch::~TArch()
{
    if (process) {
        process->kill();
        process->waitForFinished(1000);
        delete process;
    }
    delete pauser;
}

void TArch::run()
{
    if (!process) {
        process = new QProcess;
        connect(process, &QProcess::readyReadStandardOutput, this, &TArch::readyReadStdout);
    }
    started.start();
    process->start(QStringLiteral("uname"), {QStringLiteral("-m")});
}

int TArch::get()
{
    if (!done)
        run();
    // Wait the whole probe time, letting the child's output arrive meanwhile.
    while (started.elapsed() < waitMs) {
        if (!process || !process->waitForReadyRead(100))
            sleeper::sleep(20);
    }
    return done ? code : 0;
}

void TArch::readyReadStdout()
{
    done = true;
    code = 1;
    QString out = QString::fromLatin1(process->readAllStandardOutput());
    out.remove(QLatin1Char('\n'));
    out.remove(QLatin1Char('\r'));
    static const struct { const char* name; int code; } table[] = {
        {"i386", 2}, {"i586", 3}, {"i686", 4}, {"athlon", 5}, {"arm", 6}, {"armv4l", 6}};
    for (const auto& e : table)
        if (out == QLatin1String(e.name))
            code = e.code;
}
