#pragma once
// How the shell's functions start board programs: a program and its
// argument list, optionally collecting its standard output. The tester uses
// the board-command runner; tests put a recording one in its place.
//
// A screen never waits for a program: it starts it and goes on at the
// answer (TCommandStarter). The runner that waits (TCommandRunner) is left
// for callers off the screen's thread.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;

// Answers the exit code, or one of TBoardCommand's negative results. With
// output non-null the program's standard output is collected into it.
using TCommandRunner = std::function<int(const QString& program, const QStringList& args, QByteArray* output)>;

// TBoardCommand::run / runCapture with their default bound.
TCommandRunner boardCommandRunner();

// The answer of a started program: its status as TCommandRunner's, and its
// standard output.
using TCommandDone = std::function<void(int status, const QByteArray& output)>;
// Stops a started program that still runs; its answer then still comes
// (as TBoardCommand::crashed or timedOut). Harmless once it has ended.
using TCommandStop = std::function<void()>;
// Starts the program and returns at once; done is called once, later, in
// context's thread, and not at all when context goes first.
using TCommandStarter = std::function<TCommandStop(const QString& program, const QStringList& args,
                                                   QObject* context, TCommandDone done)>;

// TBoardCommand::startCapture with the default bound of a board command.
TCommandStarter boardCommandStarter();

// A starter over a runner: the runner is called at once (so a recording
// runner sees the call when it is started) and its answer is delivered
// from the event loop, as a real program's would be.
TCommandStarter starterFromRunner(TCommandRunner runner);
