// One hour of road test: 9,000 sampling steps at 400 ms of four parameters,
// four states and five error slots (the list keeps the latest 4,499), then
// the recording saved (file packed and written, index entry) and read back.
// Prints the plain and packed file sizes and the median and worst save and
// load times with their ratio to the goal of 200 ms each (at most 1).
// Then the saved recording replayed as charts on an offscreen form, every
// window from the first to the last as the 400 ms replay step draws it:
// the total draw time and the worst window against a goal of 20 ms each.

#include "core/globals.h"
#include "core/tclock.h"
#include "core/ttavixlogger.h"
#include "ratio_reporter.h"
#include "roadtest/troadtestform.h"
#include "session/tmodulesession.h"
#include "shell/commonarea.h"
#include "widgets/tfontcollector.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The form's private steps, for the bench alone.
class RoadTestRecordingBench
{
public:
    static void step(TRoadTestForm& f) { f.samplingStep(); }
    static int save(TRoadTestForm& f) { return f.m_recordings.save(f.channels.encode(f.chain, {f.loadedSystemCode, f.loadedMakerCode, f.strVehicle}),
                                                              QStringLiteral("banco")); }
};

namespace {
constexpr double kGoalMs = 200.0;
constexpr double kWindowGoalMs = 20.0;
constexpr int kHourTicks = 9000;
const QString kName = QStringLiteral("rt20260309103005.dat");

std::map<std::string, std::vector<double>>& times()
{
    static std::map<std::string, std::vector<double>> t;
    return t;
}

class BenchForm : public TRoadTestForm
{
public:
    using TRoadTestForm::TRoadTestForm;

protected:
    QDateTime savingTime() const override { return QDateTime(QDate(2026, 3, 9), QTime(10, 30, 5)); }
};

// The form once its session's catalogues are in: they load on a thread of
// their own from the form's construction, and the form's run waits for them
// (a replay started before would chart nothing). Null when they never come.
std::unique_ptr<BenchForm> makeForm()
{
    auto f = std::make_unique<BenchForm>(nullptr, QByteArray("plugins/roadtest"));
    if (!QTest::qWaitFor([&f] { return !f->session()->cataloguesLoading(); }, 120000))
        return nullptr;
    f->runMode = 0;
    f->strVehicle = QStringLiteral("Iniezione elettronica MPI 1.4 16V");
    f->lists.numParametri = 6;
    f->lists.numStati = 6;
    for (int i = 0; i < 6; ++i) {
        f->lists.parametri[size_t(i)].code = 100 + i;
        f->lists.parametri[size_t(i)].unit = 3;
        f->lists.parametri[size_t(i)].decimals = 1;
        f->lists.stati[size_t(i)].code = 200 + i;
    }
    f->channels.setShownCounts(4, 4);
    f->dettaglioParametriStatiGrafico(false);
    return f;
}

// Values that move as a running engine's do.
void runTicks(BenchForm& f, int ticks)
{
    for (int t = 0; t < ticks; ++t) {
        for (int i = 0; i < 4; ++i)
            f.lists.parametri[size_t(i)].value = float(800.0 + 700.0 * std::sin(t * 0.013 + i) + (t % 7) * 0.1 * i);
        for (int j = 0; j < 4; ++j)
            f.lists.stati[size_t(j)].value = (t / (50 + 13 * j)) % 3;
        f.lists.numErrori = (t / 900) % 3;
        for (int k = 0; k < f.lists.numErrori; ++k)
            f.lists.errori[size_t(k)].code = 0x300 + k;
        RoadTestRecordingBench::step(f);
    }
    f.timerUpdateDati->stop();
}

void BM_SamplingHour(benchmark::State& state)
{
    for (auto _ : state) {
        std::unique_ptr<BenchForm> f = makeForm();
        if (!f)
            return state.SkipWithError("the form's catalogues never came in");
        QElapsedTimer timer;
        timer.start();
        runTicks(*f, kHourTicks);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1e3);
        if (f->chain.count() != 4499)
            return state.SkipWithError("the list does not hold the latest 4499 samples");
        times()["sampling, 9000 ticks"].push_back(ms);
    }
}
BENCHMARK(BM_SamplingHour)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SaveHour(benchmark::State& state)
{
    std::unique_ptr<BenchForm> f = makeForm();
    if (!f)
        return state.SkipWithError("the form's catalogues never came in");
    runTicks(*f, kHourTicks);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const int saved = RoadTestRecordingBench::save(*f);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1e3);
        if (saved != 1)
            return state.SkipWithError("not saved");
        times()["save"].push_back(ms);
    }
}
BENCHMARK(BM_SaveHour)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_LoadHour(benchmark::State& state)
{
    std::unique_ptr<BenchForm> f = makeForm();
    if (!f)
        return state.SkipWithError("the form's catalogues never came in");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        f->readDatiRoad(kName);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1e3);
        if (f->chain.count() != 4499)
            return state.SkipWithError("the recording did not come back whole");
        times()["load"].push_back(ms);
    }
}
BENCHMARK(BM_LoadHour)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The worst window of the replays run, in ms.
std::vector<double>& windowTimes()
{
    static std::vector<double> t;
    return t;
}

void BM_ReplayHour(benchmark::State& state)
{
    std::unique_ptr<BenchForm> f = makeForm();
    if (!f)
        return state.SkipWithError("the form's catalogues never came in");
    f->resize(320, 240);
    f->setNomeFile(kName);
    f->runPlugin(1);
    f->show();
    const int windows = f->chain.count() - int(f->channels.timeBaseSamples()) + 1;
    if (f->chain.count() != 4499 || windows <= 0)
        return state.SkipWithError("the recording was not loaded for the replay");
    for (auto _ : state) {
        double total = 0.0;
        double worst = 0.0;
        int drawn = 0;
        f->btnPL_PC_clicked(QString());
        do {
            QElapsedTimer timer;
            timer.start();
            f->timerPlayGrafic_timeout();
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            total += ms;
            worst = std::max(worst, ms);
            ++drawn;
        } while (f->chain.replayCounter() != 0);
        state.SetIterationTime(total / 1e3);
        // The last call finds the end and draws nothing.
        if (drawn != windows + 1)
            return state.SkipWithError("the replay did not step through every window");
        times()["replay, all windows"].push_back(total);
        windowTimes().push_back(worst);
    }
}
BENCHMARK(BM_ReplayHour)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("tester.*.warning=false"));
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    QDir::setCurrent(dir.path());
    scalefactory = 320.0f / 800.0f;
    strImagesPath = dir.filePath(QStringLiteral("img320"));
    strConfigurationDirectory = dir.filePath(QStringLiteral("default_configuration"));
    CommonArea = new TCommonAreaA();
    CommonArea->pLogger = new TTavixLogger();
    fc = new TFontCollector(nullptr, "fontcollector");
    TClock::setCurrent(std::make_shared<TVirtualClock>());

    benchmark::Initialize(&argc, argv);
    benchratio::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n");

    const QString packed = QStringLiteral("plugins/last10road/") + kName + QStringLiteral(".zip");
    QFile file(packed);
    const qint64 packedSize = file.size();
    qint64 plainSize = -1;
    if (file.open(QIODevice::ReadOnly))
        plainSize = qUncompress(file.readAll()).size();
    std::printf("recording of 4499 samples: plain %lld bytes, packed %lld bytes\n", static_cast<long long>(plainSize),
                static_cast<long long>(packedSize));
    // A goal is judged only on what was measured: a benchmark that failed
    // or was left out left no times, and its goal reads "not measured"
    // (which fails the program).
    for (const char* name : {"save", "load"})
        if (times()[name].empty())
            reporter.notMeasured(name, "no run timed");
    for (auto& [name, list] : times()) {
        if (list.empty())
            continue;
        std::sort(list.begin(), list.end());
        const double median = list[list.size() / 2];
        const double worst = list.back();
        const bool goal = name == "save" || name == "load";
        std::printf("%-22s %3zu runs: median %8.2f ms, worst %8.2f ms", name.c_str(), list.size(), median, worst);
        if (goal)
            std::printf(" (%s of the %.0f ms goal) %s", benchratio::decidingDigits(worst / kGoalMs, 1.0).c_str(),
                        kGoalMs, worst <= kGoalMs ? "met" : "NOT met");
        std::printf("\n");
    }
    if (!windowTimes().empty()) {
        const double worst = *std::max_element(windowTimes().begin(), windowTimes().end());
        std::printf("replay, worst window    %3zu runs: worst %8.2f ms (%s of the %.0f ms goal) %s\n",
                    windowTimes().size(), worst, benchratio::decidingDigits(worst / kWindowGoalMs, 1.0).c_str(),
                    kWindowGoalMs, worst <= kWindowGoalMs ? "met" : "NOT met");
    } else {
        reporter.notMeasured("replay, worst window", "no window timed");
    }
    TClock::setCurrent(nullptr);
    delete CommonArea->pLogger;
    delete CommonArea;
    CommonArea = nullptr;
    delete fc;
    fc = nullptr;
    return reporter.exitCode();
}
