// Start of the whole program: testerui run offscreen in a copy of the demo
// installation whose main description quits as soon as the program is ready
// (onProgramReady), so the time measured is construction, the start-up
// checks, the event loop's end and the ordered shut-down. Reported: ms from
// the start of the process to its exit, and the peak resident memory.
// Goals: under 300 ms and under 40 MB.
//
// Also the first main screen: this program started again as a child that
// builds the main window as the program does (in the demo installation)
// and reports when the first paint of the main screen as the user first
// sees it ends, its bars and start form included, beside a child that
// shows a bare window of the same size on the same platform. Each child is
// timed twice: from the launch (the parent reads the monotonic clock just
// before starting it, the child reads the same clock at the end of the
// paint: exec, loading and linking the libraries included) and from the
// child's own main(). The user waits from the launch, so the goal is judged
// on that time: within 1.3x of the bare window (offscreen, and under Xvfb
// where it is installed); the ratio from main() is printed beside it (no
// goal). Under Xvfb one server is started for all the children, so neither
// figure counts the server's own start. The window's own background paints
// before the bars are built; the time of that paint is printed beside it
// (no goal).
//
// And the peak memory of `make tour`, split into the tester's own pages and
// the shared ones (goal: under 32 MB).

#include "app/screens.h"
#include "core/globals.h"
#include "demo/packer/packer.h"
#include "ratio_reporter.h"
#include "shell/mainform.h"
#include "shell/startup.h"
#include "widgets/tfontcollector.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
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
#include <map>
#include <string>
#include <vector>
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

// The largest resident size of the program's runs, in kB.
long g_startPeakKb = -1;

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
    g_startPeakKb = peakKb;
}
BENCHMARK(BM_ProgramStartToExit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

std::chrono::steady_clock::time_point g_processStart;

// Ends the child at the end of the first paint of the watched window,
// printing the ms since the child's main() and the monotonic clock's value
// in ns (the same clock in every process: the parent subtracts the launch).
// What paints is whatever the window shows: the window itself or the
// children that cover it (the main screen's bars and forms are opaque and
// cover all of it, so the window's own paint never comes). Every widget's
// paints are watched; the first one of a widget in the watched window, once
// watching starts, is a paint of the whole window when the watching starts
// with an update of the window. With checkContent, the window grabbed from
// the screen after that paint must show something (more than one colour),
// or the child fails. A child that has not painted in kChildPaintLimitMs
// fails too, so a paint that never comes costs seconds, not the parent's
// whole wait.
constexpr int kChildPaintLimitMs = 20000;

class FirstPaint : public QObject
{
public:
    FirstPaint()
    {
        QTimer::singleShot(kChildPaintLimitMs, [] {
            std::fprintf(stderr, "no paint of the window within %d ms\n", kChildPaintLimitMs);
            std::_Exit(2);
        });
    }

    void watch(QWidget* window, bool checkContent)
    {
        m_window = window;
        m_checkContent = checkContent;
        qApp->installEventFilter(this);
        window->update();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_done && m_window && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->window() == m_window) {
            m_done = true;
            // The end of the paint: on the next turn, once the window's
            // backing store is flushed to the screen.
            QTimer::singleShot(0, [this] {
                const auto now = std::chrono::steady_clock::now();
                const double ms = std::chrono::duration<double, std::milli>(now - g_processStart).count();
                const long long ns =
                    std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
                if (m_checkContent && !showsContent()) {
                    std::fprintf(stderr, "the window shows one colour only after its paint\n");
                    std::_Exit(3);
                }
                std::printf("%.3f %lld\n", ms, ns);
                std::fflush(stdout);
                std::_Exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool showsContent() const
    {
        QScreen* screen = m_window->screen();
        if (!screen)
            return false;
        const QImage shown = screen->grabWindow(m_window->winId()).toImage();
        if (shown.isNull())
            return false;
        const QRgb first = shown.pixel(0, 0);
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixel(x, y) != first)
                    return true;
        return false;
    }

    QWidget* m_window = nullptr;
    bool m_checkContent = false;
    bool m_done = false;
};

// The child: "bare" shows a plain 320x240 window; "tester" and
// "tester-built" start as the program's main does, in the current
// directory: the font settings, the installation's one-shot script, the
// configuration directory, the application, the installation's check and
// the main window.
int childMain(int argc, char** argv, const QByteArray& mode)
{
    std::unique_ptr<TFontCollector> fonts;
    QColor highlight;
    if (mode.startsWith("tester")) {
        fonts = std::make_unique<TFontCollector>(nullptr, "fontcollector");
        fonts->loadSettings();
        fc = fonts.get();
        if (startup::isInstallation(QDir::currentPath()))
            startup::runPostInstallation(QDir::currentPath());
        QStringList arguments{QString::fromLocal8Bit(argv[0])};
        const startup::FirstPass pass = startup::firstPass(arguments);
        startup::settleConfigurationDirectory(pass, QStringLiteral("/tmp/gui_parameters.ini"));
        highlight = startup::highlightColour(strConfigurationDirectory);
    }
    QApplication app(argc, argv);
    if (mode.startsWith("tester"))
        startup::startFontDatabase();
    FirstPaint watch;
    QWidget* window = nullptr;
    if (mode.startsWith("tester")
        && !startup::checkInstallation(QDir::currentPath(), strConfigurationDirectory).usable()) {
        std::fprintf(stderr, "the installation is not usable\n");
        return 1;
    }
    if (mode == "tester") {
        installScreens();
        window = startup::createMainWindow(highlight);
    } else if (mode == "tester-built") {
        // The first paint after the main screen's bars and start form are
        // built, not the window's own first paint: what the screen shows
        // then must be more than the window's background.
        installScreens();
        frmMainForm* main = startup::createMainWindow(highlight);
        QObject::connect(main, &frmMainForm::mainScreenBuilt, main, [main, &watch] { watch.watch(main, true); });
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
    watch.watch(window, false);
    return app.exec();
}

struct PaintTime
{
    double fromLaunchMs = -1;
    double fromMainMs = -1;
    QString failure;
};

// Samples from main() by benchmark, for the ratios printed after the run
// (the benchmark's own time is the one from the launch).
std::map<std::string, std::vector<double>> g_fromMain;

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One X server for every child under Xvfb, started at the first use and
// ended with the bench: its own start belongs to no child's time.
class XServer
{
public:
    ~XServer()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(5000))
                m_server.kill();
            m_server.waitForFinished(5000);
        }
    }

    // ":N", or empty when Xvfb is missing or did not start.
    QString display()
    {
        if (m_tried)
            return m_display;
        m_tried = true;
        const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (program.isEmpty())
            return m_display;
        // -displayfd 1: the server picks a free display and writes its
        // number on its standard output once it accepts clients.
        m_server.start(program, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                 QStringLiteral("0"), QStringLiteral("640x480x24"), QStringLiteral("-nolisten"),
                                 QStringLiteral("tcp")});
        QByteArray number;
        while (!number.contains('\n') && m_server.waitForReadyRead(10000))
            number += m_server.readAllStandardOutput();
        bool ok = false;
        const int n = number.trimmed().toInt(&ok);
        if (ok)
            m_display = QStringLiteral(":%1").arg(n);
        return m_display;
    }

private:
    QProcess m_server;
    QString m_display;
    bool m_tried = false;
};
XServer* g_xserver = nullptr;

// The first paint of a child of the given mode on the platform; negative
// figures when it did not report.
PaintTime firstPaintTime(const QString& mode, const QString& platform, const QString& display)
{
    QProcess child;
    child.setWorkingDirectory(install->path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    if (!display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display);
    child.setProcessEnvironment(env);
    const auto launch = std::chrono::steady_clock::now();
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--first-paint-child=") + mode});
    PaintTime time;
    // The child gives up on its own well before this.
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        time.failure = QStringLiteral("the child did not end");
        return time;
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        const QByteArray said = child.readAllStandardError().trimmed();
        const QList<QByteArray> lines = said.split('\n');
        time.failure = QStringLiteral("the child failed (%1): %2")
                           .arg(child.exitCode())
                           .arg(QString::fromLocal8Bit(lines.isEmpty() ? QByteArray() : lines.last()));
        return time;
    }
    const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
    const QList<QByteArray> fields = lines.isEmpty() ? QList<QByteArray>() : lines.last().trimmed().split(' ');
    bool mainOk = false;
    bool clockOk = false;
    const double fromMain = fields.value(0).toDouble(&mainOk);
    const long long paintedNs = fields.value(1).toLongLong(&clockOk);
    if (!mainOk || !clockOk) {
        time.failure = QStringLiteral("the child did not report its paint");
        return time;
    }
    const long long launchNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(launch.time_since_epoch()).count();
    time.fromMainMs = fromMain;
    time.fromLaunchMs = double(paintedNs - launchNs) / 1e6;
    return time;
}

void firstPaint(benchmark::State& state, const char* name, const char* mode, const char* platform)
{
    if (!prepareInstallation()) {
        state.SkipWithError("demo installation not built");
        return;
    }
    QString display;
    if (QLatin1String(platform) == QLatin1String("xcb")) {
        display = g_xserver->display();
        if (display.isEmpty()) {
            state.SkipWithError("Xvfb is not installed or did not start");
            return;
        }
    }
    // A child that failed once fails the benchmark's other repetitions at
    // once: they would wait out the same fault.
    static std::map<std::string, std::string> failed;
    if (failed.count(name)) {
        state.SkipWithError(failed[name].c_str());
        return;
    }
    for (auto _ : state) {
        const PaintTime time = firstPaintTime(QString::fromLatin1(mode), QString::fromLatin1(platform), display);
        if (time.fromLaunchMs < 0) {
            failed[name] = time.failure.toStdString();
            state.SkipWithError(failed[name].c_str());
            return;
        }
        state.SetIterationTime(time.fromLaunchMs / 1000.0);
        g_fromMain[name].push_back(time.fromMainMs);
    }
    state.counters["from_main_ms"] = median(g_fromMain[name]);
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

#define FIRST_PAINT(name, mode, platform) \
    void name(benchmark::State& state) { firstPaint(state, #name, mode, platform); }
FIRST_PAINT(BM_FirstPaintBareOffscreen, "bare", "offscreen")
FIRST_PAINT(BM_FirstPaintTesterOffscreen, "tester", "offscreen")
FIRST_PAINT(BM_BuiltPaintTesterOffscreen, "tester-built", "offscreen")
FIRST_PAINT(BM_FirstPaintBareXvfb, "bare", "xcb")
FIRST_PAINT(BM_FirstPaintTesterXvfb, "tester", "xcb")
FIRST_PAINT(BM_BuiltPaintTesterXvfb, "tester-built", "xcb")
#undef FIRST_PAINT
BENCHMARK(BM_FirstPaintBareOffscreen)->UseManualTime()->Iterations(1)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPaintTesterOffscreen)->UseManualTime()->Iterations(1)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuiltPaintTesterOffscreen)->UseManualTime()->Iterations(1)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// Under Xvfb where it is installed: a machine without it has no such
// figures to measure, which is no failure.
void registerXvfbBenchmarks()
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        return;
    const std::pair<const char*, void (*)(benchmark::State&)> xvfb[] = {
        {"BM_FirstPaintBareXvfb", BM_FirstPaintBareXvfb},
        {"BM_FirstPaintTesterXvfb", BM_FirstPaintTesterXvfb},
        {"BM_BuiltPaintTesterXvfb", BM_BuiltPaintTesterXvfb}};
    for (const auto& [name, function] : xvfb)
        benchmark::RegisterBenchmark(name, function)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
}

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
    g_xserver = new XServer;
    registerXvfbBenchmarks();
    benchmark::Initialize(&argc, argv);
    benchratio::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.limit("program start to exit", "BM_ProgramStartToExit", 0.300);
    if (g_startPeakKb > 0)
        std::printf("program start to exit, peak memory: %.1f MB = %s of the goal (<= 40 MB) %s\n",
                    g_startPeakKb / 1024.0, benchratio::decidingDigits(g_startPeakKb / 1024.0 / 40, 1.0).c_str(),
                    g_startPeakKb / 1024.0 <= 40 ? "met" : "NOT met");
    else
        reporter.notMeasured("program start to exit, peak memory", "BM_ProgramStartToExit");
    // The main screen as the user first sees it: bars and start form
    // painted. Judged from the launch, as the user waits; from main() beside.
    const auto fromMain = [](const char* label, const char* tester, const char* bare) {
        const double t = median(g_fromMain[tester]);
        const double b = median(g_fromMain[bare]);
        if (t > 0 && b > 0)
            std::printf("%s, from main(): %.3g ms / %.3g ms = %.3g (no goal)\n", label, t, b, t / b);
    };
    const auto screen = [&](const char* label, const char* tester, const char* bare) {
        reporter.ratio((std::string(label) + ", from launch").c_str(), tester, bare, true, 1.3);
        fromMain(label, tester, bare);
    };
    screen("first main screen (bars and start form) against a bare window, offscreen", "BM_BuiltPaintTesterOffscreen",
           "BM_FirstPaintBareOffscreen");
    if (reporter.has("BM_FirstPaintBareXvfb"))
        screen("first main screen (bars and start form) against a bare window, Xvfb", "BM_BuiltPaintTesterXvfb",
               "BM_FirstPaintBareXvfb");
    else
        reporter.notMeasured("first main screen under Xvfb",
                             "Xvfb missing (make run-deps installs it), or left out by the filter");
    // The window's own background, painted before the bars are built.
    const auto windowOnly = [&reporter, &fromMain](const char* label, const char* tester, const char* bare) {
        if (reporter.has(tester) && reporter.seconds(bare) > 0)
            std::printf("%s, from launch: %s = %.3g x the bare window (no goal)\n", label,
                        benchratio::Reporter::human(reporter.seconds(tester)).c_str(),
                        reporter.seconds(tester) / reporter.seconds(bare));
        fromMain(label, tester, bare);
    };
    windowOnly("window background alone, offscreen", "BM_FirstPaintTesterOffscreen", "BM_FirstPaintBareOffscreen");
    windowOnly("window background alone, Xvfb", "BM_FirstPaintTesterXvfb", "BM_FirstPaintBareXvfb");
    if (g_tour.rssKb > 0) {
        // The kernel's maximum counts pages the sampling may fall between.
        const double peakMb = std::max(g_tour.rssKb, g_tour.maxRssKb) / 1024.0;
        std::printf("peak memory of make tour: %.1f MB = %s of the goal (<= 32 MB) %s; at the sampled peak of %.1f MB: "
                    "%.1f MB the process's own (%.1f MB anonymous: heap, stacks), %.1f MB shared libraries and files\n",
                    peakMb, benchratio::decidingDigits(peakMb / 32, 1.0).c_str(), peakMb <= 32 ? "met" : "NOT met",
                    g_tour.rssKb / 1024.0,
                    g_tour.privateKb / 1024.0, g_tour.anonKb / 1024.0, g_tour.sharedKb / 1024.0);
    } else {
        reporter.notMeasured("peak memory of make tour", "BM_TourPeakMemory");
    }
    benchmark::Shutdown();
    delete g_xserver;
    delete install;
    return reporter.exitCode();
}
