// Start of the whole program: testerui run offscreen in a copy of the demo
// installation whose main description quits as soon as the program is ready
// (onProgramReady), so the time measured is construction, the start-up
// checks, the event loop's end and the ordered shut-down. Reported: ms from
// the start of the process to its exit, and the peak resident memory.
// Goals: under 300 ms and under 40 MB.

#include "demo/packer/packer.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <algorithm>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

QTemporaryDir* install = nullptr;

bool prepareInstallation()
{
    if (install)
        return true;
    install = new QTemporaryDir;
    const QString source = QStringLiteral(TESTERUI_SOURCE_DIR "/demo");
    if (!packer::buildInstallation(source, install->path()))
        return false;
    QFile plain(source + QStringLiteral("/ui/mainform_configuration.xml"));
    if (!plain.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = plain.readAll();
    const int at = text.indexOf("event onProgramReady{");
    if (at < 0)
        return false;
    const int end = text.indexOf("\n}", at);
    text.replace(at, end + 2 - at, "event onProgramReady{\n\tquitapplication();\n}");
    const QString edited = install->filePath(QStringLiteral("quitting.xml"));
    QFile out(edited);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size())
        return false;
    out.close();
    return packer::packUiDescription(edited,
                                     install->filePath(QStringLiteral("default_configuration/mainform_configuration.xml")));
}

void BM_ProgramStartToExit(benchmark::State& state)
{
    if (!prepareInstallation()) {
        state.SkipWithError("demo installation not built");
        return;
    }
    const QByteArray program = TESTERUI_PROGRAM;
    const QByteArray dir = QFile::encodeName(install->path());
    long peakKb = 0;
    double totalMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.constData()) != 0)
                _exit(127);
            char* argv[] = {const_cast<char*>(program.constData()), nullptr};
            execve(argv[0], argv, environ);
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("testerui did not end normally");
            return;
        }
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(ms / 1000.0);
        totalMs += ms;
        peakKb = std::max<long>(peakKb, usage.ru_maxrss);
    }
    state.counters["ms_to_exit"] = totalMs / double(state.iterations());
    state.counters["peak_rss_MB"] = double(peakKb) / 1024.0;
}
BENCHMARK(BM_ProgramStartToExit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    // The packer paints the demo's pictures.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete install;
    return 0;
}
