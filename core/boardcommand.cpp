#include "core/boardcommand.h"
#include "core/logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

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

int runProcess(const QString& program, const QStringList& args, QByteArray* output,
               int timeoutMs, const QString& workingDir)
{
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

    const bool finished = process.waitForFinished(timeoutMs < 0 ? -1 : timeoutMs);
    if (!finished && process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
        if (output)
            *output = process.readAllStandardOutput();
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
                       const QString& workingDir)
{
    return runProcess(program, args, nullptr, timeoutMs, workingDir);
}

int TBoardCommand::runCapture(const QString& program, const QStringList& args, QByteArray* output,
                              int timeoutMs, const QString& workingDir)
{
    QByteArray sink;
    QByteArray* target = output ? output : &sink;
    target->clear();
    return runProcess(program, args, target, timeoutMs, workingDir);
}

bool TBoardCommand::startDetached(const QString& program, const QStringList& args,
                                  const QString& workingDir)
{
    QProcess process;
    return prepareProcess(process, program, args, workingDir) && process.startDetached();
}

int TBoardCommand::runProcessingEvents(const QString& program, const QStringList& args,
                                       const QString& workingDir, int pollMs)
{
    QProcess process;
    if (!prepareProcess(process, program, args, workingDir))
        return notStarted;
    // Dropped, never left to fill a pipe the program would then block on.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(5000)) {
        qCWarning(lcCore, "board command %s: could not start", qPrintable(program));
        return notStarted;
    }
    // Without an interval of its own the wait still yields between polls,
    // rather than spinning on the processor.
    const int step = pollMs > 0 ? pollMs : 10;
    while (process.state() != QProcess::NotRunning) {
        QCoreApplication::processEvents();
        process.waitForFinished(step);
    }
    if (process.exitStatus() == QProcess::CrashExit)
        return crashed;
    return process.exitCode();
}
