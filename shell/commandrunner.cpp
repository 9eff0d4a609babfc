#include "shell/commandrunner.h"

#include "core/boardcommand.h"

TCommandRunner boardCommandRunner()
{
    return [](const QString& program, const QStringList& args, QByteArray* output) {
        if (output)
            return TBoardCommand::runCapture(program, args, output);
        return TBoardCommand::run(program, args);
    };
}
