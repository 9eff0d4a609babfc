#pragma once
// The one way the tester starts an outside program: a program and its
// argument list, never a shell and never a command line built from data.

#include <QByteArray>
#include <QString>
#include <QStringList>

class TBoardCommand
{
public:
    static constexpr int defaultTimeoutMs = 30000;

    // Results that are not an exit code of the program.
    static constexpr int notStarted = -1; // not found, not executable, or exec failed
    static constexpr int timedOut = -2;   // still running at the bound; it was killed
    static constexpr int crashed = -3;    // ended by a signal

    // A program without a slash is looked up on PATH; one with a slash
    // ("./post_installation.sh") is taken as a path, a relative one relative
    // to workingDir (or to the current directory when workingDir is empty).
    // Waits at most timeoutMs (a negative bound waits for as long as it
    // takes) and answers the exit code. The program's output goes to ours.
    static int run(const QString& program, const QStringList& args,
                   int timeoutMs = defaultTimeoutMs, const QString& workingDir = QString());

    // As run(), collecting the program's standard output into *output
    // (whatever came before a time-out too). Its errors go to ours.
    static int runCapture(const QString& program, const QStringList& args, QByteArray* output,
                          int timeoutMs = defaultTimeoutMs, const QString& workingDir = QString());

    // As run(), for a program the user waits for on a screen: the calling
    // thread's events are processed while the program runs, every pollMs
    // milliseconds at most (pollMs <= 0: a short step), so the screen stays
    // responsive. No bound: it waits for as long as the program runs. The
    // program's output and errors are dropped.
    static int runProcessingEvents(const QString& program, const QStringList& args,
                                   const QString& workingDir = QString(), int pollMs = 0);

    // Starts the program and returns at once, for programs that may outlive
    // or end the caller (power-off, reboot). True when it was started.
    static bool startDetached(const QString& program, const QStringList& args,
                              const QString& workingDir = QString());

    // The file that would be started for program, or an empty string.
    static QString resolveProgram(const QString& program, const QString& workingDir = QString());
};
