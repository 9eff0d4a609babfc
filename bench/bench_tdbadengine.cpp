// Listing speed of the vehicle database: the selection form lists a level by
// asking for its count and then every name of it. And entering a system of
// 5, 50 or 500 control units with 50 records each (250, 2,500 and 25,000
// records) through the table's unit index, then one of its units: the
// engine's part of the control-unit steps, without the screen. Goal: a
// unit entered at 25,000 records within 2x of one at 250; entering the
// system reads its units' first records, so it follows the number of
// units (100x here), not of records (both printed after the run).

#include "core/tdbadengine.h"
#include "core/tdbadengine_unitindex.h"
#include "demo/packer/vehicledb_writer.h"
#include "ratio_reporter.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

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

// One car whose systems 5, 6 and 7 hold 5, 50 and 500 units of 10 part
// numbers with 5 engine types each; the table dated in the past, so its
// unit index is kept, and every system entered once so the index holds it.
constexpr int kUnitRecords = 50;
const QString& unitDatabaseDir()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        QByteArray text = "maker UNITS\nfuel 1\nmodel BENCH\nversion UNITS | id=UNITS00000000001\n";
        for (const int units : {5, 50, 500}) {
            text += "system " + QByteArray::number(units == 5 ? 5 : units == 50 ? 6 : 7) + "\n";
            for (int u = 0; u < units; ++u)
                for (int r = 0; r < kUnitRecords; ++r)
                    text += "ecu maker=BENCH | name=UNIT " + QByteArray::number(u) + " | version=V1 | pn=PN"
                            + QByteArray::number(u * 100 + r / 5) + " | motor=E1 | type=TYPE "
                            + QByteArray::number(r % 5) + "\n";
        }
        const QString out = dir.path() + QStringLiteral("/db");
        QString error;
        if (!vehicledb::writeDatabase(text, out, &error))
            qFatal("%s", qPrintable(error));
        QFile table(out + QStringLiteral("/tabCentr.dat"));
        if (!table.open(QIODevice::ReadWrite)
            || !table.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime))
            qFatal("the table's time cannot be set");
        table.close();
        TDbAdEngine db(out);
        db.selectCarById(QStringLiteral("UNITS00000000001"));
        db.setModeEcuList(0);
        for (int p = 0; p < 3; ++p) {
            db.getPlantList(false);
            db.selectPlant(static_cast<unsigned long>(p));
            db.getEcuList(false, false, nullptr);
        }
        dbadunits::waitForSaves();
        return out;
    }();
    return path;
}

int systemOf(int records)
{
    return records / kUnitRecords == 5 ? 0 : records / kUnitRecords == 50 ? 1 : 2;
}

// A system chosen: its unit list built, through the index.
void BM_EnterSystem(benchmark::State& state)
{
    TDbAdEngine db(unitDatabaseDir());
    db.selectCarById(QStringLiteral("UNITS00000000001"));
    db.getPlantList(false);
    db.setModeEcuList(0);
    const unsigned long plant = static_cast<unsigned long>(systemOf(int(state.range(0))));
    for (auto _ : state) {
        db.selectPlant(plant);
        const TEcuList* units = db.getEcuList(false, false, nullptr);
        if (!units || units->count() != int(state.range(0)) / kUnitRecords || !units->at(0) || !db.unitsFromIndex())
            state.SkipWithError("the units did not come from the index");
    }
}
BENCHMARK(BM_EnterSystem)->ArgName("records")->Arg(250)->Arg(2500)->Arg(25000)->Unit(benchmark::kMicrosecond);

// A unit of the chosen system entered: its part numbers listed.
void BM_EnterUnit(benchmark::State& state)
{
    TDbAdEngine db(unitDatabaseDir());
    db.selectCarById(QStringLiteral("UNITS00000000001"));
    db.getPlantList(false);
    db.setModeEcuList(0);
    const unsigned long plant = static_cast<unsigned long>(systemOf(int(state.range(0))));
    const int unit = int(state.range(0)) / kUnitRecords / 2;
    for (auto _ : state) {
        state.PauseTiming();
        db.selectPlant(plant);
        db.getEcuList(false, false, nullptr);
        state.ResumeTiming();
        if (db.childRows(TDbAdEngine::ecuPartNumbers, unit).size() != kUnitRecords / 5)
            state.SkipWithError("the unit's part numbers are missing");
    }
}
BENCHMARK(BM_EnterUnit)->ArgName("records")->Arg(250)->Arg(2500)->Arg(25000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchratio::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.ratio("unit entered, 25,000 records against 250", "BM_EnterUnit/records:25000", "BM_EnterUnit/records:250",
                   true, 2);
    const double large = reporter.seconds("BM_EnterSystem/records:25000");
    const double small = reporter.seconds("BM_EnterSystem/records:250");
    if (large > 0 && small > 0)
        std::printf("system entered, 25,000 records (500 units) against 250 (5 units): %s / %s = %.3g (CPU time; "
                    "follows the units)\n",
                    benchratio::Reporter::human(large).c_str(), benchratio::Reporter::human(small).c_str(),
                    large / small);
    benchmark::Shutdown();
    return reporter.exitCode();
}
