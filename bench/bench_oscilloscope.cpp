// Rebuilding the road test's chart (paint(0, 0)) at 320x240, in the shared
// area and in bands: four data sets of 2,000 points that change before every
// rebuild, and the road test's own four sets of 75; the same with the measure
// layer on (both measure lines with their labels, line 1 joined across the
// bands) and one pointer move dragging the joined line, which rebuilds too.
// Each rebuild is timed on its own; after the run the median and the worst
// rebuild of each case are printed with their ratio to a 40 ms frame (goal:
// at most 1).

#include "core/globals.h"
#include "roadtest/toscilloscope.h"
#include "widgets/tfontcollector.h"

#include "ratio_reporter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {
// Each benchmark does its preparation outside the timed span, times one repaint or one mouse move,
// and hands the duration on twice: in seconds to the library as manual time, and in milliseconds
// to a map shared by the three benchmarks. After the run, main sorts each list in that map and
// judges its slowest entry, so the verdict rests on single repaints and not on the library's
// averages.
constexpr double kFrameMs = 40.0;
constexpr int kSets = 4;

// Adding a key to a std::map leaves references to its other values valid, so a benchmark can hold
// its list for the whole loop. The library may call a benchmark several times while it looks for
// an iteration count, and the times of those trial calls gather under the same name.
std::map<std::string, std::vector<double>>& rebuildTimes()
{
    static std::map<std::string, std::vector<double>> times;
    return times;
}

void fillChart(TOscilloscope& chart, int points, int phase)
{
    for (int s = 0; s < kSets; ++s) {
        for (int c = 0; c < points; ++c) {
            // The values stay between 5 and 95, inside the 0 to 100 axis. Raising phase by one
            // shifts each curve by one sample, and the sets lie 13 samples apart, so they don't
            // cover one another.
            const double v = 50.0 + 45.0 * std::sin((c + phase + 13 * s) * 0.07);
            chart.setData(uint(s), c, float(v));
        }
    }
}

void BM_OscilloscopeRebuild(benchmark::State& state)
{
    const bool bands = state.range(0) != 0;
    const int points = int(state.range(1));
    TOscilloscope chart(nullptr, "frmBenchChart", 0, unsigned(kSets * points));
    chart.setDataSets(kSets);
    chart.setSize(100, points);
    chart.setShowSeparateDataSets(bands);
    const QColor colours[kSets] = {Qt::yellow, Qt::cyan, Qt::green, Qt::magenta};
    const char* titles[kSets] = {"Giri motore", "Temperatura", "Pressione", "Lambda"};
    for (int s = 0; s < kSets; ++s) {
        chart.setAxisValues(1, 0.0f, 100.0f, uint(s));
        chart.setDataSetColor(uint(s), colours[s]);
        chart.setTitle(uint(s), QString::fromLatin1(titles[s]));
        chart.setAxisTitle(0, QStringLiteral("s"), uint(s));
        chart.setAxisTitle(1, QStringLiteral("%"), uint(s));
    }
    // Each unit holds 2.5 points: 2,000 points span 800 units and 75 points span 30.
    chart.setAxisValues(0, 0.0f, float(points) / 2.5f, 0);
    chart.setColors(Qt::black, Qt::white);
    chart.resize(320, 240);
    chart.show();
    // Events pending from show() are handled here, so they don't fall into the first timed
    // rebuild.
    QCoreApplication::processEvents();

    const std::string name = std::string(bands ? "bands" : "shared") + "/" + std::to_string(kSets) + "x"
        + std::to_string(points);
    std::vector<double>& times = rebuildTimes()[name];
    int phase = 0;
    for (auto _ : state) {
        // The data is refilled before the timer starts, so its cost stays out of the measurement.
        fillChart(chart, points, ++phase);
        QElapsedTimer timer;
        timer.start();
        chart.paint(nullptr, nullptr);
        const qint64 ns = timer.nsecsElapsed();
        state.SetIterationTime(double(ns) / 1e9);
        times.push_back(double(ns) / 1e6);
    }
    QCoreApplication::processEvents();
}
// The product gives four cases: shared area and bands, each with 2,000 and 75 points. With manual
// time, the minimum of one second counts only the reported rebuild times, not the refills.
BENCHMARK(BM_OscilloscopeRebuild)
    ->ArgsProduct({{0, 1}, {2000, 75}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// For 2,000 points the lines stand at 240 and 560 of 800. The thresholds 20 and 80 lie inside the
// 5 to 95 range of the curves, so the data crosses both.
void setUpMeasures(TOscilloscope& chart, int points)
{
    chart.setJoinVerticalMeasureLine1(true);
    const float end = float(points) / 2.5f;
    for (int s = 0; s < kSets; ++s) {
        chart.setDataSetDigits(2, uint(s));
        chart.setVerticalMeasureLine1(end * 0.3f, uint(s), Qt::white);
        chart.setVerticalMeasureLine2(end * 0.7f, uint(s), Qt::red);
        chart.showVerticalMeasureLine1(uint(s));
        chart.showVerticalMeasureLine2(uint(s));
        chart.setLoHiThreshold(20.0f, 80.0f, Qt::green, Qt::red, uint(s));
    }
}

// A chart like the rebuild case's, with the measure layer on.
struct MeasureChart
{
    TOscilloscope chart;
    explicit MeasureChart(int points)
        : chart(nullptr, "frmBenchMeasures", 0, unsigned(kSets * points))
    {
        chart.setDataSets(kSets);
        chart.setSize(100, points);
        chart.setShowSeparateDataSets(true);
        const QColor colours[kSets] = {Qt::yellow, Qt::cyan, Qt::green, Qt::magenta};
        for (int s = 0; s < kSets; ++s) {
            chart.setAxisValues(1, 0.0f, 100.0f, uint(s));
            chart.setAxisValues(0, 0.0f, float(points) / 2.5f, uint(s));
            chart.setDataSetColor(uint(s), colours[s]);
        }
        chart.setColors(Qt::black, Qt::white);
        chart.resize(320, 240);
        chart.show();
        QCoreApplication::processEvents();
        setUpMeasures(chart, points);
        // The drag benchmark never refills the data, so its curves come from here.
        fillChart(chart, points, 0);
    }
};

void BM_OscilloscopeMeasureRebuild(benchmark::State& state)
{
    const int points = int(state.range(0));
    MeasureChart m(points);
    // The 4 in the key is kSets written out; the two change together.
    std::vector<double>& times = rebuildTimes()["measures/4x" + std::to_string(points)];
    int phase = 0;
    for (auto _ : state) {
        fillChart(m.chart, points, ++phase);
        QElapsedTimer timer;
        timer.start();
        m.chart.paint(nullptr, nullptr);
        const qint64 ns = timer.nsecsElapsed();
        state.SetIterationTime(double(ns) / 1e9);
        times.push_back(double(ns) / 1e6);
    }
    QCoreApplication::processEvents();
}
BENCHMARK(BM_OscilloscopeMeasureRebuild)->Arg(2000)->Arg(75)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// sendEvent runs the handler before it returns, so a timer around this call covers the widget's
// whole direct response. The event stays owned by this function and can live on the stack.
void sendMouse(QWidget* w, QEvent::Type type, const QPoint& at)
{
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void BM_OscilloscopeDragMove(benchmark::State& state)
{
    const int points = int(state.range(0));
    MeasureChart m(points);
    TOscilloscope& chart = m.chart;
    chart.paint(nullptr, nullptr);
    const QRect plot = chart.plotArea();
    // The line's value is turned into a pixel column, so that the press lands on the line and the
    // later moves drag it.
    const int x = plot.left() + int(std::lround(chart.verticalMeasureLine1Position(0) * chart.params().pixelsPerUnit(0, 0)));
    sendMouse(&chart, QEvent::MouseButtonPress, QPoint(x, chart.bandArea().height() / 2));
    std::vector<double>& times = rebuildTimes()["drag move/4x" + std::to_string(points)];
    // Counts the moves. With a plot 240 pixels wide, the target runs from left + 10 to left + 88
    // in 60 moves, then starts again at left + 10.
    int step = 0;
    for (auto _ : state) {
        // Back and forth over a third of the plot: every move moves the line.
        const int to = plot.left() + 10 + (step++ % 60) * plot.width() / 180;
        QElapsedTimer timer;
        timer.start();
        sendMouse(&chart, QEvent::MouseMove, QPoint(to, 5));
        const qint64 ns = timer.nsecsElapsed();
        state.SetIterationTime(double(ns) / 1e9);
        times.push_back(double(ns) / 1e6);
    }
    sendMouse(&chart, QEvent::MouseButtonRelease, QPoint(plot.left(), 5));
    QCoreApplication::processEvents();
}
BENCHMARK(BM_OscilloscopeDragMove)->Arg(2000)->Arg(75)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform plugin while it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    scalefactory = 320.0f / 800.0f;
    fc = new TFontCollector(nullptr, "fontcollector");
    benchmark::Initialize(&argc, argv);
    benchratio::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bool met = true;
    bool timed = false;
    for (auto& [name, times] : rebuildTimes()) {
        // A benchmark creates its list before its loop, so a list can exist without entries, and
        // back() needs at least one.
        if (times.empty())
            continue;
        std::sort(times.begin(), times.end());
        // For an even count this is the upper of the two middle values: of 4 runs, the third
        // smallest.
        const double median = times[times.size() / 2];
        const double worst = times.back();
        // One rebuild over 40 ms fails the case, however good the median; exactly 40 ms passes.
        const bool ok = worst <= kFrameMs;
        met = met && ok;
        timed = true;
        std::printf("rebuild %-14s %zu runs: median %.2f ms (%.3f of a 40 ms frame), worst %.2f ms (%s) %s\n",
                    name.c_str(), times.size(), median, median / kFrameMs, worst,
                    benchratio::decidingDigits(worst / kFrameMs, 1.0).c_str(), ok ? "met" : "NOT met");
    }
    // met starts as true, so without this check a run that timed nothing would report the goal as
    // met.
    if (timed)
        std::printf("goal, worst rebuild within one 40 ms frame: %s\n", met ? "met" : "NOT met");
    else
        reporter.notMeasured("goal, worst rebuild within one 40 ms frame", "no rebuild timed");
    // The charts were locals of the benchmarks and are gone by now, so none outlives the font
    // collector.
    delete fc;
    fc = nullptr;
    return reporter.exitCode();
}
