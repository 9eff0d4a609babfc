/*
 * Wraps the board-command functions in function objects, so that a caller can be handed either
 * real programs or another runner of the same signature. A runner returns the status directly; a
 * starter returns a stop function and hands the status to done.
 */
#include "shell/commandrunner.h"

#include "core/boardcommand.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QProcess>

TCommandRunner boardCommandRunner()
{
    return [](const QString& program, const QStringList& args, QByteArray* output) {
        if (output)
            return TBoardCommand::runCapture(program, args, output);
        return TBoardCommand::run(program, args);
    };
}

TCommandStarter boardCommandStarter()
{
    return [](const QString& program, const QStringList& args, QObject* context, TCommandDone done) {
        QPointer<QProcess> process = TBoardCommand::startCapture(
            program, args, QString(), context, TBoardCommand::defaultTimeoutMs,
            [done = std::move(done)](int status, const QByteArray& output) {
                if (done)
                    done(status, output);
            });
        return TCommandStop([process] {
            // The QPointer turns null once the process object is deleted, so a stop function kept
            // for longer does nothing.
            if (process && process->state() != QProcess::NotRunning)
                process->kill();
        });
    };
}

TCommandStarter starterFromRunner(TCommandRunner runner)
{
    return [runner = std::move(runner)](const QString& program, const QStringList& args, QObject* context,
                                        TCommandDone done) {
        QByteArray output;
        const int status = runner ? runner(program, args, &output) : -1;
        // Queued, so that in context's own thread done runs only after the caller holds the stop
        // function; Qt drops the call if context is destroyed first.
        QMetaObject::invokeMethod(
            context,
            [done = std::move(done), status, output] {
                if (done)
                    done(status, output);
            },
            Qt::QueuedConnection);
        return TCommandStop([] {});
    };
}
