/*
 * Keeps two tables, commands by name and build steps with an order number, which registrar objects
 * fill as they are constructed. Running a command looks it up and hands back its exit code. A
 * build makes the target directory, sorts a copy of the steps and runs them one after another,
 * stopping at the first that fails.
 */
#include "demo/packer/packer.h"

#include <QDir>
#include <QTextStream>
#include <algorithm>
#include <map>
#include <vector>

namespace packer {
namespace {
struct CommandEntry { QString usage; Command run; };
std::map<QString, CommandEntry>& commands()
{
    // A function-local static is created at its first use, so a registrar that is a global in
    // another source file can add to it whatever order the files are initialised in. The step list
    // below relies on the same.
    static std::map<QString, CommandEntry> table;
    return table;
}
struct StepEntry { QString name; int order; BuildStep run; };
std::vector<StepEntry>& steps()
{
    static std::vector<StepEntry> list;
    return list;
}
} // namespace

CommandRegistrar::CommandRegistrar(const char* name, const char* usage, Command command)
{
    // A second registration under the same name replaces the first.
    commands()[QString::fromLatin1(name)] = {QString::fromLatin1(usage), std::move(command)};
}

BuildStepRegistrar::BuildStepRegistrar(const char* name, int order, BuildStep step)
{
    steps().push_back({QString::fromLatin1(name), order, std::move(step)});
}

bool fail(const QString& message)
{
    QTextStream(stderr) << "demopack: " << message << Qt::endl;
    return false;
}


int runCommand(const QString& name, const QStringList& args)
{
    auto it = commands().find(name);
    if (it == commands().end())
        return 2;
    return it->second.run(args);
}

QString usageText()
{
    QString text;
    QTextStream err(&text);
    err << "usage: demopack <command> [args...]\n"
        << "  build <demo-source-dir> <install-dir>\n";
    for (const auto& [name, entry] : commands())
        err << "  " << name << " " << entry.usage << "\n";
    return text;
}

bool buildInstallation(const QString& srcDir, const QString& installDir)
{
    const QString src = QDir(srcDir).absolutePath();
    const QString out = QDir(installDir).absolutePath();
    if (!QDir().mkpath(out))
        return fail(QStringLiteral("cannot create %1").arg(out));
    auto list = steps();
    // Stable, so steps of equal order run in the order they registered.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a.order < b.order; });
    for (const auto& step : list) {
        QTextStream(stdout) << "demopack: " << step.name << Qt::endl;
        if (!step.run(src, out))
            return fail(QStringLiteral("step %1 failed").arg(step.name));
    }
    return true;
}

} // namespace packer
