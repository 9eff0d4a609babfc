// Listing speed of the vehicle database: the selection form lists a level by
// asking for its count and then every name of it.

#include "core/tdbadengine.h"
#include "demo/packer/vehicledb_writer.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kMakers = 10;
constexpr int kModels = 10;   // per maker
constexpr int kVersions = 100; // per model: 10,000 versions in all

const QString& databaseDir()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        QByteArray text;
        int car = 0;
        for (int mk = 0; mk < kMakers; ++mk) {
            text += "maker MAKER " + QByteArray::number(mk) + "\nfuel 1\n";
            for (int mo = 0; mo < kModels; ++mo) {
                text += "model MODEL " + QByteArray::number(mk) + "." + QByteArray::number(mo) + "\n";
                for (int v = 0; v < kVersions; ++v, ++car) {
                    const QByteArray id = "BENCH" + QByteArray::number(car).rightJustified(11, '0');
                    text += "version VERSION " + QByteArray::number(v) + " | id=" + id + "\n"
                            "system 1\n"
                            "ecu maker=NORDTEC | name=INIEZIONE | version=NT 4 | pn=P"
                            + QByteArray::number(car) + "\n";
                }
            }
        }
        const QString out = dir.path() + QStringLiteral("/db");
        QString error;
        if (!vehicledb::writeDatabase(text, out, &error))
            qFatal("%s", qPrintable(error));
        return out;
    }();
    return path;
}

// Every version of the database, level by level as the selection form goes.
void BM_ListEveryVersion(benchmark::State& state)
{
    TDbAdEngine db(databaseDir());
    for (auto _ : state) {
        long names = 0;
        for (unsigned long mk = 0; mk < db.getNumMarche(); ++mk) {
            db.selectMarca(mk);
            for (unsigned long f = 0; f < db.getNumCarburanti(); ++f) {
                db.selectCarburante(f);
                for (unsigned long mo = 0; mo < db.getNumModelli(); ++mo) {
                    db.selectModello(mo);
                    const unsigned long n = db.getNumVersioni();
                    for (unsigned long v = 0; v < n; ++v)
                        names += db.getVersione(v).size() > 0;
                }
            }
        }
        if (names != kMakers * kModels * kVersions)
            state.SkipWithError("not every version was listed");
        benchmark::DoNotOptimize(names);
    }
    state.counters["versions"] = kMakers * kModels * kVersions;
}
BENCHMARK(BM_ListEveryVersion)->Unit(benchmark::kMillisecond);

// The whole version file as one list (no model selected).
void BM_ListVersionFile(benchmark::State& state)
{
    TDbAdEngine db(databaseDir());
    for (auto _ : state) {
        const unsigned long n = db.getNumVersioni();
        for (unsigned long v = 0; v < n; ++v)
            benchmark::DoNotOptimize(db.getVersione(v));
    }
}
BENCHMARK(BM_ListVersionFile)->Unit(benchmark::kMillisecond);

// A car picked from the history: the last identifier is the slowest to find.
void BM_SelectLastCarById(benchmark::State& state)
{
    TDbAdEngine db(databaseDir());
    const QString id = QStringLiteral("BENCH") + QString::number(kMakers * kModels * kVersions - 1).rightJustified(11, '0');
    for (auto _ : state) {
        if (!db.selectCarById(id))
            state.SkipWithError("car not found");
    }
}
BENCHMARK(BM_SelectLastCarById)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
