// Lookups in a fixed-width catalogue: the code column is read when the
// catalogue is opened, every lookup is a binary search of it in memory, and
// a text is taken from the file's mapping.
//
// Prints the time per text lookup of 100,000 random codes in a catalogue of
// 20,000 parameter records, first on a fresh catalogue, then on one that
// has already been asked for every code. The position-only passes time the
// search alone, without reading a text: the cold one asks each code once on
// a fresh catalogue, the memoised one asks them all again; the open pass is
// what a catalogue costs before its first lookup.
//
// Goal, printed after the run: a text by code under 1 us, cold and memoised.

#include "core/tparsestrings.h"
#include "ratio_reporter.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kRecords = 20000;
constexpr int kLookups = 100000;

struct Fixture
{
    QTemporaryDir dir;
    QString path;
    std::vector<qint64> codes;
    std::vector<qint64> everyCodeShuffled;

    Fixture()
    {
        path = dir.filePath(QStringLiteral("param.txt"));
        QByteArray content;
        content.reserve(kRecords * 107);
        for (int i = 0; i < kRecords; ++i) {
            const QByteArray code = QByteArray::number(i * 2 + 1).rightJustified(8, '0');
            QByteArray record = code + ';' + QByteArray("Parameter ").append(QByteArray::number(i)).leftJustified(25, ' ')
                                + ';' + QByteArray("Long text ").append(QByteArray::number(i)).leftJustified(70, ' ') + ';';
            record += '\n';
            content += record;
        }
        QFile out(path);
        if (out.open(QIODevice::WriteOnly))
            out.write(content);
        QRandomGenerator generator(20000);
        codes.reserve(kLookups);
        for (int i = 0; i < kLookups; ++i)
            codes.push_back(qint64(generator.bounded(kRecords)) * 2 + 1);
        for (int i = 0; i < kRecords; ++i)
            everyCodeShuffled.push_back(qint64(i) * 2 + 1);
        std::shuffle(everyCodeShuffled.begin(), everyCodeShuffled.end(), generator);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void runLookups(benchmark::State& state, bool warm)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        auto catalogue = std::make_unique<TParseParStates>(f.path, false);
        if (warm)
            for (int i = 0; i < kRecords; ++i)
                catalogue->getCodePos(i * 2 + 1);
        state.ResumeTiming();
        for (qint64 code : f.codes)
            benchmark::DoNotOptimize(catalogue->getShortDescription(code));
        state.PauseTiming();
        catalogue.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLookups);
    state.counters["per_lookup"] = benchmark::Counter(double(state.iterations()) * kLookups,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FixedWidthLookupFresh(benchmark::State& state) { runLookups(state, false); }
void BM_FixedWidthLookupMemoized(benchmark::State& state) { runLookups(state, true); }

void runPositions(benchmark::State& state, bool warm)
{
    Fixture& f = fixture();
    int found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto catalogue = std::make_unique<TParseParStates>(f.path, false);
        if (warm)
            for (qint64 code : f.everyCodeShuffled)
                catalogue->getCodePos(code);
        state.ResumeTiming();
        for (qint64 code : f.everyCodeShuffled)
            found += catalogue->getCodePos(code) >= 0;
        state.PauseTiming();
        catalogue.reset();
        state.ResumeTiming();
    }
    if (found != int(state.iterations()) * kRecords)
        state.SkipWithError("a code of the catalogue was not found");
    state.counters["per_lookup"] = benchmark::Counter(double(state.iterations()) * kRecords,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FixedWidthFirstLookupCold(benchmark::State& state) { runPositions(state, false); }
void BM_FixedWidthLookupPositionMemoized(benchmark::State& state) { runPositions(state, true); }

void BM_FixedWidthOpen(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        TParseParStates catalogue(f.path, false);
        benchmark::DoNotOptimize(catalogue.numRecords());
    }
}

} // namespace

BENCHMARK(BM_FixedWidthLookupFresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FixedWidthLookupMemoized)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FixedWidthFirstLookupCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FixedWidthLookupPositionMemoized)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FixedWidthOpen)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchratio::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    const std::pair<const char*, const char*> goals[] = {{"text by code, cold", "BM_FixedWidthLookupFresh"},
                                                         {"text by code, memoised", "BM_FixedWidthLookupMemoized"}};
    for (const auto& [label, name] : goals) {
        if (!reporter.has(name)) {
            reporter.notMeasured(label, name);
            continue;
        }
        const double each = reporter.seconds(name) / kLookups;
        std::printf("%s: %s per text, CPU time = %s of the goal (< 1 us) %s\n", label,
                    benchratio::Reporter::human(each).c_str(), benchratio::decidingDigits(each / 1e-6, 1.0).c_str(),
                    each < 1e-6 ? "met" : "NOT met");
    }
    benchmark::Shutdown();
    return reporter.exitCode();
}
