#pragma once
// Helpers of the module-link tests: a bare pseudo-terminal pair, a capture
// of standard output, and hex frames.

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QTemporaryFile>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

namespace linktest {

inline QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// A frame with its checksum appended, from hex text.
inline QByteArray withSum(const char* text)
{
    QByteArray f = hex(text);
    unsigned int sum = 0;
    for (char c : f)
        sum += static_cast<unsigned char>(c);
    f.append(static_cast<char>((sum >> 8) & 0xFF));
    f.append(static_cast<char>(sum & 0xFF));
    return f;
}

// A pseudo-terminal whose slave the code under test opens; the test reads
// and writes the master.
struct PtyPair
{
    int master = -1;
    QString slave;

    PtyPair()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return;
        char name[128];
        if (ptsname_r(master, name, sizeof name) == 0)
            slave = QString::fromLocal8Bit(name);
        struct termios t;
        if (tcgetattr(master, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(master, TCSANOW, &t);
        }
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~PtyPair()
    {
        if (master >= 0)
            ::close(master);
    }
    bool ok() const { return master >= 0 && !slave.isEmpty(); }
    bool write(const QByteArray& b) const
    {
        return ::write(master, b.constData(), static_cast<size_t>(b.size())) == b.size();
    }
    // Whatever arrives within `ms`.
    QByteArray read(int ms = 200, int want = -1) const
    {
        QByteArray out;
        QElapsedTimer t;
        t.start();
        char buf[512];
        while (t.elapsed() < ms && (want < 0 || out.size() < want)) {
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0)
                out.append(buf, static_cast<int>(n));
            else
                QThread::msleep(2);
        }
        return out;
    }
};

// Redirects the process's standard output into a file while alive.
class StdoutCapture
{
public:
    StdoutCapture()
    {
        file.open();
        std::fflush(stdout);
        saved = ::dup(1);
        ::dup2(file.handle(), 1);
    }
    ~StdoutCapture() { finish(); }
    QByteArray finish()
    {
        if (saved >= 0) {
            std::fflush(stdout);
            ::dup2(saved, 1);
            ::close(saved);
            saved = -1;
            file.seek(0);
            text = file.readAll();
        }
        return text;
    }

private:
    QTemporaryFile file;
    int saved = -1;
    QByteArray text;
};

// Processor time and voluntary sleeps of the calling thread: a wait that
// sleeps until it is woken shows few of both, one that looks again and again
// shows many sleeps.
struct ThreadUsage
{
    qint64 cpuUs = 0;
    long sleeps = 0;
    ThreadUsage operator-(const ThreadUsage& o) const { return {cpuUs - o.cpuUs, sleeps - o.sleeps}; }
};

inline ThreadUsage threadUsage()
{
    ThreadUsage u;
    struct timespec ts;
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) == 0)
        u.cpuUs = qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
    struct rusage ru;
    if (getrusage(RUSAGE_THREAD, &ru) == 0)
        u.sleeps = ru.ru_nvcsw;
    return u;
}

} // namespace linktest
