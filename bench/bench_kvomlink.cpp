// Request-and-reply round trips against the module emulator, on a free line
// and paced at the real line rate.

#include "link/leggikvom1.h"
#include "link/seriale1.h"
#include "sim/modulesim.h"

#include "ratio_reporter.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Times single ReleaseSW() calls against a simulated module behind a pseudo-terminal, made
// directly from the benchmark's thread. The three wrappers choose whether the line is paced and at
// which speed. A result other than 11 does not stop the run but is added to the "failures"
// counter, so timings should be read together with it.
void roundTrip(benchmark::State& state, bool slowLine, long speed)
{
    QTemporaryDir dir;
    TModuleSimulator sim;
    const QString port = dir.filePath(QStringLiteral("ttyKVOM"));
    if (!sim.start(port)) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    kvomThread t(port);
    if (t.getSeriale()->OpenRS232(38400, 'N', 8, 1, port) != 0) {
        state.SkipWithError("cannot open the port");
        return;
    }
    // The port is opened at 38400 in every case; another speed is set afterwards, through the
    // thread first and then on the port.
    if (speed != 38400) {
        t.ChangeBaudRate(static_cast<unsigned int>(speed));
        t.getSeriale()->changeBaudRate(speed);
    }
    // Changing one field of the current settings leaves the simulator's other faults as they were.
    TSimFaults f = sim.faults();
    f.slowLine = slowLine;
    sim.setFaults(f);
    int failures = 0;
    for (auto _ : state) {
        if (t.ReleaseSW() != 11)
            ++failures;
    }
    state.counters["failures"] = failures;
}

void BM_ReleaseFreeLine(benchmark::State& s) { roundTrip(s, false, 38400); }
void BM_Release38400(benchmark::State& s) { roundTrip(s, true, 38400); }
void BM_Release115200(benchmark::State& s) { roundTrip(s, true, 115200); }

} // namespace

BENCHMARK(BM_ReleaseFreeLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Release38400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Release115200)->Unit(benchmark::kMillisecond);
BENCHRATIO_MAIN()
