// Lookups in a fixed-width catalogue: every lookup is a binary search of
// file reads, shortened by the memo of codes found before.
//
// Prints the time per lookup of 100,000 random codes in a catalogue of
// 20,000 parameter records, first on a fresh catalogue (memo empty), then
// with the memo already holding every code.

#include "core/tparsestrings.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kRecords = 20000;
constexpr int kLookups = 100000;

struct Fixture
{
    QTemporaryDir dir;
    QString path;
    std::vector<long> codes;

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
            codes.push_back(long(generator.bounded(kRecords)) * 2 + 1);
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
        for (long code : f.codes)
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

} // namespace

BENCHMARK(BM_FixedWidthLookupFresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FixedWidthLookupMemoized)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
