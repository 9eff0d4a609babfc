// Start of the whole program: testerui run offscreen in a copy of the demo
// installation whose main description quits as soon as the program is ready
// (onProgramReady), so the time measured is construction, the start-up
// checks, the event loop's end and the ordered shut-down. Reported: ms from
// the start of the process to its exit, and the peak resident memory.
// Goals: under 300 ms and under 40 MB.
//
// Also the first main screen: this program started again as a child that
// builds the main window as the program does (in the demo installation)
// and reports the time from its start to the end of the first paint of the
// main screen as the user first sees it, its bars and start form included,
// beside a child that shows a bare window of the same size on the same
// platform. Goal, printed after the run: within 1.3x of the bare window
// (offscreen, and under Xvfb where it is installed). The window's own
// background paints before the bars are built; the time of that paint is
// printed beside it (no goal).
//
// And the peak memory of `make tour`, split into the tester's own pages and
// the shared ones (goal: under 32 MB).

#include "core/globals.h"
#include "demo/packer/packer.h"
#include "ratio_reporter.h"
#include "shell/formregistry.h"
#include "shell/mainform.h"
#include "shell/startup.h"
#include "widgets/tfontcollector.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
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

std::chrono::steady_clock::time_point g_processStart;

// Ends the child at the end of the first paint of the watched window,
// printing the ms since the child started.
class FirstPaint : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            QTimer::singleShot(0, [] {
                const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now()
                                                                            - g_processStart)
                                      .count();
                std::printf("%.3f\n", ms);
                std::fflush(stdout);
                std::_Exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_done = false;
};

// The child: "bare" shows a plain 320x240 window; "tester" builds the main
// window as the program's main does, in the current directory.
int childMain(int argc, char** argv, const QByteArray& mode)
{
    std::unique_ptr<TFontCollector> fonts;
    QColor highlight;
    if (mode == "tester") {
        fonts = std::make_unique<TFontCollector>(nullptr, "fontcollector");
        fonts->loadSettings();
        fc = fonts.get();
        QStringList arguments{QString::fromLocal8Bit(argv[0])};
        const startup::FirstPass pass = startup::firstPass(arguments);
        startup::settleConfigurationDirectory(pass, QStringLiteral("/tmp/gui_parameters.ini"));
        highlight = startup::highlightColour(strConfigurationDirectory);
    }
    QApplication app(argc, argv);
    FirstPaint watch;
    QWidget* window = nullptr;
    if (mode == "tester") {
        installScreens();
        window = startup::createMainWindow(highlight);
    } else if (mode == "tester-built") {
        // The first paint after the main screen's bars and start form are
        // built, not the window's own first paint.
        installScreens();
        frmMainForm* main = startup::createMainWindow(highlight);
        QObject::connect(main, &frmMainForm::mainScreenBuilt, main, [main, &watch] {
            main->installEventFilter(&watch);
            main->update();
        });
        // The installation's description ends the program as soon as it is
        // ready, which on a busy machine may come before that paint: the
        // loop goes on until the paint ends the child.
        for (;;)
            app.exec();
    } else {
        window = new QWidget;
        window->setWindowFlags(Qt::CustomizeWindowHint | Qt::FramelessWindowHint);
        window->resize(320, 240);
        window->show();
    }
    window->installEventFilter(&watch);
    window->update();
    return app.exec();
}

// ms to the first paint of a child of the given mode on the platform; -1
// when it did not report.
double firstPaintMs(const QString& mode, const QString& platform, const QString& xvfb)
{
    QProcess child;
    child.setWorkingDirectory(install->path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString program = QCoreApplication::applicationFilePath();
    QStringList arguments{QStringLiteral("--first-paint-child=") + mode};
    if (platform == QLatin1String("xcb")) {
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        arguments.prepend(program);
        arguments.prepend(QStringLiteral("-a"));
        program = xvfb;
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    }
    child.setProcessEnvironment(env);
    child.start(program, arguments);
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        return -1;
    bool ok = false;
    const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
    const double ms = lines.isEmpty() ? -1 : lines.last().trimmed().toDouble(&ok);
    return ok ? ms : -1;
}

void firstPaint(benchmark::State& state, const char* mode, const char* platform)
{
    if (!prepareInstallation()) {
        state.SkipWithError("demo installation not built");
        return;
    }
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (QLatin1String(platform) == QLatin1String("xcb") && xvfb.isEmpty()) {
        state.SkipWithError("Xvfb (xvfb-run) is not installed");
        return;
    }
    for (auto _ : state) {
        const double ms = firstPaintMs(QString::fromLatin1(mode), QString::fromLatin1(platform), xvfb);
        if (ms < 0) {
            state.SkipWithError("the child did not paint");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}

// The whole `make tour` on a scratch copy of the demo installation, each
// tester run watched (bench/tour_memory.sh): the peak resident size of the
// largest run, split at that peak into the process's own pages and the
// shared libraries' and files' pages. Goal, printed after the run: under
// 32 MB.
struct TourMemory
{
    double rssKb = -1;
    double privateKb = -1;
    double sharedKb = -1;
    double anonKb = -1;
    double maxRssKb = -1;
};
TourMemory g_tour;

void BM_TourPeakMemory(benchmark::State& state)
{
    const QString build = QFileInfo(QStringLiteral(TESTERUI_PROGRAM)).absolutePath();
    for (auto _ : state) {
        QProcess tour;
        tour.start(QStringLiteral(TESTERUI_SOURCE_DIR "/bench/tour_memory.sh"), {build});
        if (!tour.waitForFinished(30 * 60 * 1000) || tour.exitCode() != 0) {
            state.SkipWithError("the tour did not run (make demo builds what it needs)");
            return;
        }
        const QList<QByteArray> lines = tour.readAllStandardOutput().trimmed().split('\n');
        for (const QByteArray& line : lines) {
            if (line.startsWith("run "))
                std::printf("  %s\n", line.constData());
            if (!line.startsWith("tour peak:"))
                continue;
            for (const QByteArray& field : line.mid(10).trimmed().split(' ')) {
                const QList<QByteArray> kv = field.split('=');
                const double kb = kv.value(1).toDouble();
                if (kv.value(0) == "rss")
                    g_tour.rssKb = kb;
                else if (kv.value(0) == "private")
                    g_tour.privateKb = kb;
                else if (kv.value(0) == "shared")
                    g_tour.sharedKb = kb;
                else if (kv.value(0) == "anon")
                    g_tour.anonKb = kb;
                else if (kv.value(0) == "maxrss")
                    g_tour.maxRssKb = kb;
            }
        }
    }
    state.counters["peak_MB"] = g_tour.rssKb / 1024.0;
    state.counters["private_MB"] = g_tour.privateKb / 1024.0;
    state.counters["shared_MB"] = g_tour.sharedKb / 1024.0;
}
BENCHMARK(BM_TourPeakMemory)->Iterations(1)->Unit(benchmark::kSecond);

void BM_FirstPaintBareOffscreen(benchmark::State& state) { firstPaint(state, "bare", "offscreen"); }
void BM_FirstPaintTesterOffscreen(benchmark::State& state) { firstPaint(state, "tester", "offscreen"); }
void BM_BuiltPaintTesterOffscreen(benchmark::State& state) { firstPaint(state, "tester-built", "offscreen"); }
void BM_FirstPaintBareXvfb(benchmark::State& state) { firstPaint(state, "bare", "xcb"); }
void BM_FirstPaintTesterXvfb(benchmark::State& state) { firstPaint(state, "tester", "xcb"); }
void BM_BuiltPaintTesterXvfb(benchmark::State& state) { firstPaint(state, "tester-built", "xcb"); }
BENCHMARK(BM_FirstPaintBareOffscreen)->UseManualTime()->Iterations(1)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPaintTesterOffscreen)->UseManualTime()->Iterations(1)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuiltPaintTesterOffscreen)->UseManualTime()->Iterations(1)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPaintBareXvfb)->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPaintTesterXvfb)->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuiltPaintTesterXvfb)->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    g_processStart = std::chrono::steady_clock::now();
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg.startsWith("--first-paint-child="))
            return childMain(argc, argv, arg.mid(int(sizeof "--first-paint-child=") - 1));
    }
    // The packer paints the demo's pictures.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchratio::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    // The main screen as the user first sees it: bars and start form painted.
    reporter.ratio("first main screen (bars and start form) against a bare window, offscreen",
                   "BM_BuiltPaintTesterOffscreen", "BM_FirstPaintBareOffscreen", true, 1.3);
    if (reporter.has("BM_FirstPaintBareXvfb"))
        reporter.ratio("first main screen (bars and start form) against a bare window, Xvfb",
                       "BM_BuiltPaintTesterXvfb", "BM_FirstPaintBareXvfb", true, 1.3);
    else
        std::printf("first main screen under Xvfb: not measured, Xvfb is not installed\n");
    // The window's own background, painted before the bars are built.
    const auto windowOnly = [&reporter](const char* label, const char* tester, const char* bare) {
        if (reporter.has(tester) && reporter.seconds(bare) > 0)
            std::printf("%s: %s = %.3g x the bare window (no goal)\n", label,
                        benchratio::Reporter::human(reporter.seconds(tester)).c_str(),
                        reporter.seconds(tester) / reporter.seconds(bare));
    };
    windowOnly("window background alone, offscreen", "BM_FirstPaintTesterOffscreen", "BM_FirstPaintBareOffscreen");
    windowOnly("window background alone, Xvfb", "BM_FirstPaintTesterXvfb", "BM_FirstPaintBareXvfb");
    if (g_tour.rssKb > 0) {
        // The kernel's maximum counts pages the sampling may fall between.
        const double peakMb = std::max(g_tour.rssKb, g_tour.maxRssKb) / 1024.0;
        std::printf("peak memory of make tour: %.1f MB (goal <= 32 MB) %s; at the sampled peak of %.1f MB: "
                    "%.1f MB the process's own (%.1f MB anonymous: heap, stacks), %.1f MB shared libraries and files\n",
                    peakMb, peakMb <= 32 ? "met" : "NOT met", g_tour.rssKb / 1024.0, g_tour.privateKb / 1024.0,
                    g_tour.anonKb / 1024.0, g_tour.sharedKb / 1024.0);
    } else {
        std::printf("peak memory of make tour: not measured\n");
    }
    benchmark::Shutdown();
    delete install;
    return 0;
}
