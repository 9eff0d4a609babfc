// The plan of a service function on a large generated vehicle: 40 systems of
// 25 control units each, every unit with a part number, a note and a
// function archive of its system. Times fillFunctionPlantList (the vehicle's
// systems, the function file, the completion from the database, notes and
// pages, the sort) and reports the total and the time per control unit.
// Goal: under 500 ms in all.

#include "core/globals.h"
#include "core/runstate.h"
#include "core/util.h"
#include "demo/packer/vehicledb_writer.h"
#include "selection/tfunctionthread.h"
#include "services/pokayoke_types.h"
#include "shell/commonarea.h"

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

// 40 systems of 25 units give the 1,000 units that the benchmark checks for at its end.
constexpr int kSystems = 40;
constexpr int kUnits = 25;
constexpr int kFunction = 5;
const char kCar[] = "PLAN000000000001";

// Both are filled by setUp and used by every repetition; main releases them.
QTemporaryDir* tempDir = nullptr;
std::unique_ptr<TDbAdEngine> engine;

// Creates the parent folder first, so callers can name files in folders that don't exist yet. The
// file is closed on return, which lets cryptFile read the page straight afterwards.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool setUp()
{
    tempDir = new QTemporaryDir;
    const QString root = tempDir->path() + QLatin1Char('/');
    // The paths built below spell out the same folders (plugins/veicoli, auto, ita), so a change
    // here has to be made there too.
    strSubDirFiles = root;
    strDbDir = QStringLiteral("plugins/veicoli/");
    strSubDirFilesProduct = QStringLiteral("auto");
    strDirDbProduct.clear();
    subDirLanguage = QStringLiteral("ita");

    // The id written here is the one selectCarById looks for at the end of setUp.
    QByteArray db = "maker PLAN\nfuel 1\nmodel BIG\nversion B 1 | id=" + QByteArray(kCar) + "\n";
    QByteArray function = "[plant]\ncount=" + QByteArray::number(kSystems) + "\n";
    const QString archives = root + QStringLiteral("plugins/diagnosi/auto/tiposp/");
    const QString notes = root + QStringLiteral("plugins/text/ita/note/");
    const QString page = root + QStringLiteral("page.ini");
    if (!QDir().mkpath(archives)
        || !writeFile(page, "[configuration]\ntipo_function=0\n[attivazioni]\n3=true\n7=true\n"))
        return false;
    for (int s = 0; s < kSystems; ++s) {
        const int system = 10 + s;
        db += "system " + QByteArray::number(system) + " | text=Sistema " + QByteArray::number(system) + "\n";
        for (int u = 0; u < kUnits; ++u) {
            // For s = 2 and u = 3 this gives UNIT3 in system 12 with part number PN2X3, text 103
            // and NOTE3. Part numbers are unique, while names and notes repeat in every system, so
            // 25 note files serve all 1,000 units.
            db += "ecu maker=MK | name=UNIT" + QByteArray::number(u) + " | version=1 | pn=PN" + QByteArray::number(s)
                  + "X" + QByteArray::number(u) + " | systext=" + QByteArray::number(100 + u)
                  + " | cable=641 | note=NOTE" + QByteArray::number(u) + "\n";
        }
        // Keys count from 1 and system numbers from 10: the lines run from 1=10 to 40=49. Each
        // system gets its own archive, function5_10.zip to function5_49.zip, all made from the
        // same page.
        function += QByteArray::number(s + 1) + "=" + QByteArray::number(system) + "\n";
        if (!cryptFile(page, archives + QStringLiteral("function%1_%2.zip").arg(kFunction).arg(system)))
            return false;
    }
    for (int u = 0; u < kUnits; ++u) {
        if (!writeFile(notes + QStringLiteral("NOTE%1.txt").arg(u), "Chiave su ON\nmotore spento"))
            return false;
    }
    if (!writeFile(root + QStringLiteral("plugins/veicoli/auto/function/f%1.ini").arg(kFunction), function))
        return false;
    const QString dbDir = root + QStringLiteral("plugins/veicoli/auto/db_autod");
    QString error;
    if (!vehicledb::writeDatabase(db, dbDir, &error)) {
        std::fprintf(stderr, "database: %s\n", qPrintable(error));
        return false;
    }
    engine = std::make_unique<TDbAdEngine>(dbDir);
    // The car is selected once here; the benchmark itself selects none and relies on it.
    if (!engine->selectCarById(QString::fromLatin1(kCar)))
        return false;
    CommonArea = new TCommonAreaA;
    return true;
}

// Each pass uses a new TFunctionThread but the same engine. The fill is called directly, so it
// runs in the calling thread, and the lambda sets its answer before the emitting code goes on.
void BM_FillFunctionPlan(benchmark::State& state)
{
    int units = 0;
    for (auto _ : state) {
        TFunctionThread thread;
        thread.setDbadEngine(engine.get());
        // Notes and questions are answered at once.
        QObject::connect(thread.notificationInterface(), &TNotificationInterface::onMessageRequested,
                         [](const QString&, const QString&, int) { setMessageResult(1); });
        // The clock starts after the object is built and connected and is read before the units
        // are counted, so only the fill is reported. SetIterationTime takes seconds, hence the
        // division by 1e9.
        QElapsedTimer timer;
        timer.start();
        thread.fillFunctionPlantList(kFunction);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        units = 0;
        for (const TScanPlantType* plant : *thread.getScanPlantList())
            units += plant->pEcuList->count();
    }
    // Keeps a plan that is quick because it is incomplete from passing as a good time.
    if (units != kSystems * kUnits)
        state.SkipWithError("the plan does not hold every control unit");
    state.counters["units"] = units;
    // The rate is units per second, and inverting it gives time per unit: 1,000 units in 0.3 s
    // come out as 0.3 ms each.
    state.counters["per_unit"] =
        benchmark::Counter(double(units), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// One fill per repetition, ten times over, so the spread between single fills shows.
BENCHMARK(BM_FillFunctionPlan)->UseManualTime()->Iterations(1)->Repetitions(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!setUp()) {
        std::fprintf(stderr, "the generated installation could not be written\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchratio::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The engine was opened on files inside the temporary folder, so it goes before the folder
    // does.
    engine.reset();
    delete CommonArea;
    CommonArea = nullptr;
    delete tempDir;
    return reporter.exitCode();
}
