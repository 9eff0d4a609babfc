#pragma once
// What every harness shares: a scratch folder of its own in memory, files
// written into it, and an input split into several files at a 4-byte mark
// (a folder emoji, which none of the formats uses), so one input can hold a
// table with its index, or a chart's settings with its tracks.

#include "tests/support/damagedinput.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace fuzzsupport {

using damagedinput::mark;
using damagedinput::split;

inline void removeScratch();

inline QString scratch()
{
    static const QString dir = [] {
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        const QString d = QStringLiteral("%1/testerui_fuzz_%2").arg(base).arg(getpid());
        QDir().mkpath(d);
        return d;
    }();
    // Registered once the name is made, so the clean-up runs before the
    // name is destroyed at exit (exit handlers run in reverse order).
    static const bool cleanupRegistered = (std::atexit(removeScratch), true);
    (void)cleanupRegistered;
    return dir;
}

inline void removeScratch()
{
    QDir(scratch()).removeRecursively();
}

// A fresh, empty folder under the scratch folder.
inline QString freshFolder(const QString& name)
{
    const QString d = scratch() + QLatin1Char('/') + name;
    QDir(d).removeRecursively();
    QDir().mkpath(d);
    return d;
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();   // the scratch folder must be writable
    f.write(bytes);
}

inline QByteArray bytesOf(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// A check that must hold for every input: a broken one is a finding.
inline void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

} // namespace fuzzsupport

// The application object the readers expect, made once; silent, since
// damaged input makes readers warn on every run.
#define TESTERUI_FUZZ_APP(AppClass)                                                   \
    extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)                     \
    {                                                                                \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                     \
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {}); \
        static AppClass* app = new AppClass(*argc, *argv);                           \
        (void)app;                                                                   \
        (void)fuzzsupport::scratch();                                                \
        return 0;                                                                    \
    }
