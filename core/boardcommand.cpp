#include "core/boardcommand.h"
#include "core/guithread.h"
#include "core/logging.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <memory>
#include <utility>

QString TBoardCommand::resolveProgram(const QString& program, const QString& workingDir)
{
    if (program.isEmpty())
        return QString();
    QString path;
    if (program.contains(QLatin1Char('/'))) {
        // Resolved here rather than left to exec, so a relative script is
        // always found beside the working directory it is meant to run in.
        const QDir base(workingDir.isEmpty() ? QDir::currentPath() : workingDir);
        path = base.absoluteFilePath(program);
    } else {
        // PATH only: the current directory is never searched implicitly.
        path = QStandardPaths::findExecutable(program);
    }
    if (path.isEmpty())
        return QString();
    const QFileInfo info(path);
    if (!info.isFile() || !info.isExecutable())
        return QString();
    return path;
}

namespace {

// Sets the process up for the program; false when the program is not found.
bool prepareProcess(QProcess& process, const QString& program, const QStringList& args,
                    const QString& workingDir)
{
    const QString path = TBoardCommand::resolveProgram(program, workingDir);
    if (path.isEmpty()) {
        qCWarning(lcCore, "board command %s: not found", qPrintable(program));
        return false;
    }
    process.setProgram(path);
    process.setArguments(args);
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    // Nothing is ever typed into a board command: a program that asks gets end of input.
    process.setStandardInputFile(QProcess::nullDevice());
    return true;
}

// How often a running program's end, the caller's stop and the bound are
// looked at.
constexpr int kWaitStepMs = 25;

// Waits for the program's end in short steps, so that the caller's stop is
// heard while a program hangs. True when it ended; *stopped when the
// caller's stop came first.
bool waitForEnd(QProcess& process, int timeoutMs, const TBoardCommand::StopAsked& stop, bool* stopped)
{
    *stopped = false;
    const QDeadlineTimer bound(timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs));
    for (;;) {
        const qint64 left = bound.remainingTime();
        const int step = left < 0 ? kWaitStepMs : int(qMin<qint64>(left, kWaitStepMs));
        if (process.waitForFinished(step))
            return true;
        if (process.state() == QProcess::NotRunning)
            return true;  // ended with an error; the status says which
        if (stop && stop()) {
            *stopped = true;
            return false;
        }
        if (bound.hasExpired())
            return false;
    }
}

int runProcess(const char* call, const QString& program, const QStringList& args, QByteArray* output,
               int timeoutMs, const QString& workingDir, const TBoardCommand::StopAsked& stop)
{
    guithread::TWaitScope wait(call, program.toLocal8Bit());
    QProcess process;
    if (!prepareProcess(process, program, args, workingDir))
        return TBoardCommand::notStarted;
    process.setProcessChannelMode(output ? QProcess::ForwardedErrorChannel
                                         : QProcess::ForwardedChannels);
    process.start();
    if (!process.waitForStarted(timeoutMs < 0 ? -1 : qMax(timeoutMs, 5000))) {
        qCWarning(lcCore, "board command %s: could not start", qPrintable(program));
        return TBoardCommand::notStarted;
    }

    bool stopped = false;
    const bool finished = waitForEnd(process, timeoutMs, stop, &stopped);
    if (!finished && process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
        if (output)
            *output = process.readAllStandardOutput();
        if (stopped) {
            qCDebug(lcCore, "board command %s: its caller stopped, killed", qPrintable(program));
            return TBoardCommand::abandoned;
        }
        qCWarning(lcCore, "board command %s: no answer within %d ms, stopped", qPrintable(program), timeoutMs);
        return TBoardCommand::timedOut;
    }
    if (output)
        *output = process.readAllStandardOutput();
    if (process.exitStatus() == QProcess::CrashExit)
        return TBoardCommand::crashed;
    return process.exitCode();
}

} // namespace

int TBoardCommand::run(const QString& program, const QStringList& args, int timeoutMs,
                       const QString& workingDir, const StopAsked& stop)
{
    return runProcess("TBoardCommand::run", program, args, nullptr, timeoutMs, workingDir, stop);
}

int TBoardCommand::runCapture(const QString& program, const QStringList& args, QByteArray* output,
                              int timeoutMs, const QString& workingDir, const StopAsked& stop)
{
    QByteArray sink;
    QByteArray* target = output ? output : &sink;
    target->clear();
    return runProcess("TBoardCommand::runCapture", program, args, target, timeoutMs, workingDir, stop);
}

bool TBoardCommand::startDetached(const QString& program, const QStringList& args,
                                  const QString& workingDir)
{
    QProcess process;
    return prepareProcess(process, program, args, workingDir) && process.startDetached();
}

namespace {

// A program started by start(): when it goes with its context while the
// program still runs, QProcess stops the program and reports its end from
// its own destructor. By then the context is half destroyed, so nobody may
// hear of it.
class TStartedCommand : public QProcess
{
public:
    using QProcess::QProcess;
    ~TStartedCommand() override { disconnect(); }
};

} // namespace

void TBoardCommand::start(const QString& program, const QStringList& args, const QString& workingDir,
                          QObject* context, std::function<void(int)> finished)
{
    startCommand(program, args, workingDir, context, -1, false,
                 [finished = std::move(finished)](int status, const QByteArray&) {
                     if (finished)
                         finished(status);
                 });
}

QProcess* TBoardCommand::startCapture(const QString& program, const QStringList& args, const QString& workingDir,
                                 QObject* context, int timeoutMs,
                                 std::function<void(int, const QByteArray&)> finished)
{
    return startCommand(program, args, workingDir, context, timeoutMs, true, std::move(finished));
}

QProcess* TBoardCommand::startCommand(const QString& program, const QStringList& args, const QString& workingDir,
                                 QObject* context, int timeoutMs, bool capture,
                                 std::function<void(int, const QByteArray&)> finished)
{
    auto* process = new TStartedCommand(context);
    // Shared by the signals that may report the end: the first one wins.
    auto pending = std::make_shared<std::function<void(int, const QByteArray&)>>(std::move(finished));
    auto output = std::make_shared<QByteArray>();
    auto timedOutFlag = std::make_shared<bool>(false);
    const auto report = [process, pending, output](int status) {
        if (!*pending)
            return;
        const auto done = std::exchange(*pending, nullptr);
        process->deleteLater();
        if (done)
            done(status, *output);
    };
    if (!prepareProcess(*process, program, args, workingDir)) {
        QMetaObject::invokeMethod(process, [report] { report(notStarted); }, Qt::QueuedConnection);
        return process;
    }
    if (capture) {
        // Taken as it comes, so the program never blocks on a full pipe.
        process->setStandardErrorFile(QProcess::nullDevice());
        QObject::connect(process, &QProcess::readyReadStandardOutput, process,
                         [process, output] { *output += process->readAllStandardOutput(); });
    } else {
        // Dropped, never left to fill a pipe the program would then block on.
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
    }
    QObject::connect(process, &QProcess::errorOccurred, process, [report, program](QProcess::ProcessError error) {
        // Other errors (a crash, a kill) are followed by finished().
        if (error != QProcess::FailedToStart)
            return;
        qCWarning(lcCore, "board command %s: could not start", qPrintable(program));
        report(notStarted);
    });
    QObject::connect(process, &QProcess::finished, process,
                     [process, report, output, timedOutFlag, capture](int code, QProcess::ExitStatus status) {
                         if (capture)
                             *output += process->readAllStandardOutput();
                         if (*timedOutFlag)
                             report(timedOut);
                         else
                             report(status == QProcess::CrashExit ? crashed : code);
                     });
    if (timeoutMs >= 0) {
        // The bound is a timer on the context's thread: killed at the bound,
        // its end (reported as timedOut) follows by the finished signal.
        auto* bound = new QTimer(process);
        bound->setSingleShot(true);
        QObject::connect(bound, &QTimer::timeout, process, [process, timedOutFlag, program, timeoutMs] {
            if (process->state() == QProcess::NotRunning)
                return;
            *timedOutFlag = true;
            qCWarning(lcCore, "board command %s: no answer within %d ms, stopped", qPrintable(program), timeoutMs);
            process->kill();
        });
        bound->start(timeoutMs);
    }
    process->start();
    return process;
}
