#pragma once
// Fixtures of the module thread's whole road: recording stand-ins for the
// board commands of the module reset, a small installation holding system 1
// (scrambled image, key table and list masks), and the emulator scenario
// that answers for that system.

#include "link/kvomenable.h"
#include "link/leggikvom1.h"
#include "sim/modulesim.h"
#include "tests/link/kvomdatafixture.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace linktest {

// Stand-ins for `uname`, `killall` and `/usr/sbin/poweroff_gpio` (first on
// PATH, and the daemon's path given to the thread) and `./pinctl` in the
// working directory, which becomes `workDir` while the object lives. Every
// stand-in appends "<nanoseconds> <name> <arguments>" to calls.log in the
// working directory; the emulator can follow that file for the reset line.
class BoardStubs
{
public:
    struct Call
    {
        qint64 ms = 0;
        QString name;
        QStringList args;
    };

    explicit BoardStubs(const QString& workDir)
        : work(workDir)
    {
        savedPath = qgetenv("PATH");
        savedCwd = QDir::currentPath();
        bin = dir.path() + QStringLiteral("/bin");
        QDir().mkpath(bin);
        QDir().mkpath(work);
        log = work + QStringLiteral("/calls.log");
        writeStub(bin + QStringLiteral("/uname"), "uname", QStringLiteral("cat \"%1/uname.release\"\n").arg(bin));
        writeStub(bin + QStringLiteral("/killall"), "killall");
        writeStub(bin + QStringLiteral("/poweroff_gpio"), "poweroff_gpio");
        writeStub(work + QStringLiteral("/pinctl"), "pinctl");
        setKernelRelease("5.10.0-board");
        qputenv("PATH", bin.toLocal8Bit() + ':' + savedPath);
        QDir::setCurrent(work);
        kvomThread::setPowerOffDaemonProgram(bin + QStringLiteral("/poweroff_gpio"));
    }

    ~BoardStubs()
    {
        kvomThread::setPowerOffDaemonProgram(QStringLiteral("/usr/sbin/poweroff_gpio"));
        QDir::setCurrent(savedCwd);
        qputenv("PATH", savedPath);
    }

    bool valid() const { return dir.isValid(); }
    QString callLog() const { return log; }

    void setKernelRelease(const QByteArray& release)
    {
        testsupport::writeFile(bin + QStringLiteral("/uname.release"), release + '\n');
    }

    QList<Call> calls() const
    {
        QList<Call> out;
        for (const QByteArray& line : testsupport::readFile(log).split('\n')) {
            const QList<QByteArray> words = line.simplified().split(' ');
            if (words.size() < 2)
                continue;
            Call c;
            c.ms = words.at(0).toLongLong() / 1000000;
            c.name = QString::fromLatin1(words.at(1));
            for (int i = 2; i < words.size(); ++i)
                c.args.append(QString::fromLatin1(words.at(i)));
            out.append(c);
        }
        return out;
    }

    // "name args" of every call, in order.
    QStringList callTexts() const
    {
        QStringList out;
        for (const Call& c : calls())
            out.append((c.name + QLatin1Char(' ') + c.args.join(QLatin1Char(' '))).trimmed());
        return out;
    }

private:
    void writeStub(const QString& path, const char* name, const QString& extra = QString())
    {
        const QString text = QStringLiteral("#!/bin/sh\necho \"$(date +%s%N) %1 $*\" >> \"%2\"\n%3")
                                 .arg(QLatin1String(name), log, extra);
        testsupport::writeFile(path, text.toLocal8Bit());
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QTemporaryDir dir;
    QString work;
    QString bin;
    QString log;
    QByteArray savedPath;
    QString savedCwd;
};

// System 1 of the fixture installation: variant A, its image, key table and
// list masks (parameter 103 left out, parameter 102 shown as 112).
namespace fixture {

constexpr int SYSTEM = 1;
constexpr char VARIANT = 'A';
inline QString muxSetting() { return QStringLiteral("000F00100000"); }
inline QByteArray image() { return ModuleData::image(1300, 11); }
inline QByteArray keyTable() { return QByteArray("1A;0a0B;\nFF;abcdef0;\n"); }
inline QByteArray listMasks()
{
    return QByteArray("[A]\nparametri=101;102->112\nstati=201;202\ninfo=301;302\n"
                      "[-]\nparametri=101\n");
}

// kvom/kvom/dgn01/0001____.sys and 0001____.zip scrambled, 0001.ini plain.
inline bool write(const ModuleData& data)
{
    return data.writeScrambled(SYSTEM, "____.sys", image()) && data.writeScrambled(SYSTEM, "____.zip", keyTable())
           && data.writePlain(SYSTEM, ".ini", listMasks());
}

// What the emulated module and its control unit answer for system 1.
inline QByteArray scenario()
{
    return QByteArray(R"(
[module]
mux_ready_after=1
[parameters]
101=812.5,3,1
102=14.2,5,1
103=7,2,0
[states]
201=1
202=#258
[state_values]
list=10,11,12
[infos]
301=WDB2030461A123456
302=SW 1037.3
[activations]
list=501,502
[errors]
1=0x0301,0x08,0x00
2=0x4123,0x28,0x01
[keys]
requests=1A
)");
}

} // namespace fixture


} // namespace linktest
