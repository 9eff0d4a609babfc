#pragma once
// The one way the tester starts an outside program: a program and its
// argument list, never a shell and never a command line built from data.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;
class QProcess;

class TBoardCommand
{
public:
    static constexpr int defaultTimeoutMs = 30000;

    // Results that are not an exit code of the program.
    static constexpr int notStarted = -1; // not found, not executable, or exec failed
    static constexpr int timedOut = -2;   // still running at the bound; it was killed
    static constexpr int crashed = -3;    // ended by a signal
    static constexpr int abandoned = -4;  // the caller's stop() said so while it ran; it was killed

    // Asked now and then while a program runs: true when its caller has been
    // told to stop and no longer wants the answer.
    using StopAsked = std::function<bool()>;

    // A program without a slash is looked up on PATH; one with a slash
    // ("./post_installation.sh") is taken as a path, a relative one relative
    // to workingDir (or to the current directory when workingDir is empty).
    // Waits at most timeoutMs (a negative bound waits for as long as it
    // takes) and answers the exit code. The program's output goes to ours.
    // A worker thread passes stop, so that a stop asked of it is not held up
    // by a program that hangs: the program is then killed (abandoned).
    static int run(const QString& program, const QStringList& args,
                   int timeoutMs = defaultTimeoutMs, const QString& workingDir = QString(),
                   const StopAsked& stop = {});

    // As run(), collecting the program's standard output into *output
    // (whatever came before a time-out too). Its errors go to ours.
    static int runCapture(const QString& program, const QStringList& args, QByteArray* output,
                          int timeoutMs = defaultTimeoutMs, const QString& workingDir = QString(),
                          const StopAsked& stop = {});

    // Starts the program and returns at once, for a program the user waits
    // for on a screen that stays live. finished(status) is called once, in
    // context's thread, when the program has ended: its exit code, crashed,
    // or notStarted (also delivered later, never from inside this call). No
    // bound: the program runs as long as it takes. Its output and errors are
    // dropped. Nothing is called when context goes first; the program is
    // then stopped.
    static void start(const QString& program, const QStringList& args, const QString& workingDir,
                      QObject* context, std::function<void(int)> finished);

    // As start(), collecting the program's standard output (its errors are
    // dropped) and answering it with the status. With timeoutMs >= 0 a
    // program still running at the bound is killed and answers timedOut,
    // with the output it gave until then. Answers the program's process,
    // owned by context and deleted after the answer: kill() stops the
    // program, whose answer then still comes.
    static QProcess* startCapture(const QString& program, const QStringList& args, const QString& workingDir,
                             QObject* context, int timeoutMs,
                             std::function<void(int status, const QByteArray& output)> finished);

    // Starts the program and returns at once, for programs that may outlive
    // or end the caller (power-off, reboot). True when it was started.
    static bool startDetached(const QString& program, const QStringList& args,
                              const QString& workingDir = QString());

    // The file that would be started for program, or an empty string.
    static QString resolveProgram(const QString& program, const QString& workingDir = QString());

private:
    static QProcess* startCommand(const QString& program, const QStringList& args, const QString& workingDir,
                             QObject* context, int timeoutMs, bool capture,
                             std::function<void(int, const QByteArray&)> finished);
};
