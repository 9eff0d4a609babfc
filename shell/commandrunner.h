#pragma once
// How the shell's maintenance functions start board programs: a program
// and its argument list, optionally collecting its standard output. The
// tester uses the board-command runner; tests put a recording one in its
// place.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// Answers the exit code, or one of TBoardCommand's negative results. With
// output non-null the program's standard output is collected into it.
using TCommandRunner = std::function<int(const QString& program, const QStringList& args, QByteArray* output)>;

// TBoardCommand::run / runCapture with their default bound.
TCommandRunner boardCommandRunner();
