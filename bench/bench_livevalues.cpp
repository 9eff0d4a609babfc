// Live values: the module thread polls the demo system (101, variant A) from
// the module emulator on a line paced at 38400 baud, every list enabled, for
// 10 s. The values that arrive each second are set beside what the line
// allows for that list size: one all-in-one request and its answer at 10 bits
// a byte, followed by the pause the worker keeps after every step. A second
// run does the same with the largest value request a frame can carry.

#include "demo/packer/packer.h"
#include "link/kvomtiming.h"
#include "link/kvomtypes.h"
#include "link/kvomenable.h"
#include "link/leggikvom1.h"
#include "link/seriale1.h"
#include "core/globals.h"
#include "sim/modulesim.h"

#include "ratio_reporter.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <memory>

namespace {

constexpr int SYSTEM = 101;
constexpr double BAUD = 38400.0;
constexpr double BITS_PER_BYTE = 10.0;
constexpr int MEASURE_MS = 10000;
// A value request carries one pair per item and stays within 255 bytes.
constexpr int LARGEST_REQUEST_ITEMS = 122;


// Failed steps of the worker, as its run loop reports them.
std::atomic<int> failedSteps{0};

void countFailures(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (text.contains(QLatin1String("run(): Timeout")) || text.contains(QLatin1String("run(): Receive ERROR")))
        failedSteps++;
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

int count(const QStringList& names, const char* name)
{
    return static_cast<int>(names.count(QLatin1String(name)));
}

// largest: the scenario's items are replaced by as many as one value request
// carries, and no list mask applies (variant '-').
void liveValues(benchmark::State& state, bool largest)
{
    QTemporaryDir install;
    const QString demo = QStringLiteral(TESTERUI_SOURCE_DIR "/demo");
    if (packer::runCommand(QStringLiteral("kvom"), {demo, install.path()}) != 0) {
        state.SkipWithError("cannot pack the demo module data");
        return;
    }
    strSubDirFiles = install.path() + QStringLiteral("/");

    TModuleSimulator sim;
    QString error;
    if (!sim.loadScenario(demo + QStringLiteral("/kvom/module.ini"), &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    TSimScenario scenario = sim.scenario();
    if (largest) {
        // One state stays: a module without states lists one of code 0,
        // which the tester would poll as well.
        const TSimParameter model = scenario.parameters.first();
        scenario.parameters.clear();
        scenario.states = {scenario.states.first()};
        for (int i = 0; i < LARGEST_REQUEST_ITEMS - 1; ++i) {
            TSimParameter p = model;
            p.code = 1000 + i;
            scenario.parameters.append(p);
        }
    }
    scenario.faults.slowLine = true;
    sim.setScenario(scenario);
    const QString port = install.filePath(QStringLiteral("ttyKVOM"));
    if (!sim.start(port, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }

    auto t = std::make_unique<kvomThread>(port);
    if (t->getSeriale()->OpenRS232(38400, 'N', 8, 1, port) != 0) {
        state.SkipWithError("cannot open the port");
        return;
    }
    t->caricaSistema(SYSTEM, largest ? '-' : 'A', QString(), kvomThread::Settings::fromGlobals());
    if (t->DomandeElenchi() != 11 || !enableAllLists(*t)) {
        state.SkipWithError("the lists were not read");
        return;
    }
    int items = 0;
    {
        TparametriA pars[TKvomCapacity::PARAMETERS];
        TstatiA states[TKvomCapacity::STATES];
        int n = 0;
        t->elencoParametri(pars, n);
        items += n;
        t->elencoStati(states, n);
        items += n;
    }
    if (largest && items != LARGEST_REQUEST_ITEMS) {
        state.SkipWithError("the lists do not hold the largest request");
        return;
    }

    qInstallMessageHandler(countFailures);
    t->start();
    t->startStopThread(TKvomTypes::RUN_COMMUNICATE);
    QElapsedTimer waited;
    waited.start();
    while (t->iSubState.load() != 4 && waited.elapsed() < 30000) {
        if (t->iSubState.load() == 2)
            t->setEcuSelected(0);
        QThread::msleep(5);
    }
    if (t->iSubState.load() != 4) {
        state.SkipWithError("the control-unit link did not reach the polling");
        return;
    }

    // One all-in-one request and its answer, then the pause after the step.
    const double requestBytes = 9 + 2 * items + 2;
    const double answerBytes = 9 + 2 + 4 * items + 2;
    const double stepSeconds = (requestBytes + answerBytes) * BITS_PER_BYTE / BAUD + t->iRequestDelay / 1000.0;
    const double cap = items / stepSeconds;

    double achieved = 0;
    for (auto _ : state) {
        sim.clearAnswered();
        failedSteps = 0;
        QElapsedTimer timer;
        timer.start();
        QThread::msleep(MEASURE_MS);
        const QStringList answered = sim.answeredRequests();
        const double seconds = timer.nsecsElapsed() / 1e9;
        const int polls = count(answered, "PM");
        achieved = polls * items / seconds;
        state.counters["values_per_s"] = achieved;
        state.counters["cap_values_per_s"] = cap;
        state.counters["percent_of_cap"] = 100.0 * achieved / cap;
        state.counters["items"] = items;
        const int failed = failedSteps.load();
        std::printf("%s: %d values in each answer, %d answers in %.1f s: %.0f values/s; the line with the "
                    "%d ms pause after each step allows %.0f values/s: %.1f %% (goal >= 95 %%); other requests in the "
                    "time: %d status, %d errors, %d infos; %d failed steps\n",
                    largest ? "largest value request" : "demo system", items, polls, seconds, achieved,
                    t->iRequestDelay, cap, 100.0 * achieved / cap, count(answered, "STATUS"),
                    count(answered, "EV"), count(answered, "IX"), failed);
        state.counters["failed_steps"] = failed;
        if (t->iErrorCode.load() != 0 || failed > 0)
            state.SkipWithError("polls failed during the measurement");
    }
    t.reset();
    qInstallMessageHandler(nullptr);
    strSubDirFiles.clear();
    if (!state.error_occurred())
        std::printf("%s, share of the line's cap: %s of the goal (>= 95 %%) %s\n",
                    largest ? "largest value request" : "demo system",
                    benchratio::decidingDigits(achieved / cap / 0.95, 1.0).c_str(),
                    achieved >= 0.95 * cap ? "met" : "NOT met");
}

void BM_LiveValuesDemo(benchmark::State& state)
{
    liveValues(state, false);
}

void BM_LiveValuesLargestRequest(benchmark::State& state)
{
    liveValues(state, true);
}

} // namespace

BENCHMARK(BM_LiveValuesDemo)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_LiveValuesLargestRequest)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHRATIO_MAIN_JUDGED("BM_LiveValuesDemo", "BM_LiveValuesLargestRequest")
