#pragma once
// The demo packer: a small command-line tool whose commands are registered
// from their own source files, so each data kind brings its own writer.
//
//   demopack <command> [args...]
//   demopack build <demo-source-dir> <install-dir>   runs every build step in order

#include <QString>
#include <QStringList>
#include <functional>

namespace packer {

using Command = std::function<int(const QStringList& args)>;
// A build step reads its sources under srcDir and writes into installDir.
using BuildStep = std::function<bool(const QString& srcDir, const QString& installDir)>;

struct CommandRegistrar {
    CommandRegistrar(const char* name, const char* usage, Command command);
};

// Lower order runs first.
struct BuildStepRegistrar {
    BuildStepRegistrar(const char* name, int order, BuildStep step);
};

// Prints to standard error; answers false so callers can `return fail(...)`.
bool fail(const QString& message);

// For the program and for tests that build fixtures in-process.
// runCommand answers the command's exit code, 2 for an unknown command.
int runCommand(const QString& name, const QStringList& args);
bool buildInstallation(const QString& srcDir, const QString& installDir);
QString usageText();

// Checks that a readable UI description is well-formed XML and scrambles it
// into target; a malformed one is refused with its line and column.
bool packUiDescription(const QString& source, const QString& target);

} // namespace packer
