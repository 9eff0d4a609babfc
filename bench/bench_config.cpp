// Running the configuration form on a large model: 30 groups of 40 items,
// each group with its own target file, every third one scrambled. A run
// loads the model, seeds every group's target and shows the first group.
// Measured with the targets missing (seeding creates them all) and present
// (seeding reads and rewrites them). Goal: under 300 ms a run.
// Also the damaged models kept with the tests (sections naming each other, a
// count of two thousand million), each opened from its scrambled twin in a
// folder of its own. Goal: under 1 s a run.

#include "config/tconfigform.h"
#include "core/globals.h"
#include "core/tinifiles.h"
#include "core/util.h"

#include "ratio_reporter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// 30 groups of 40 items make 1,200 items. Both numbers are also written into the model as its
// counts, so the loops and the declared counts stay equal.
constexpr int kGroups = 30;
constexpr int kItems = 40;
const char* const kTypes[] = {"text", "bool", "int", "float", "utf8", "list", "listconfig", "password"};

// Works on relative paths, so the current folder has to be the temporary one before the call.
// Returns false when the plain file can't be written or scrambled.
bool writeModel()
{
    QDir().mkpath(QStringLiteral("plugins/config"));
    TIniFiles model(false);
    const QString groups = QStringLiteral("configurazioni");
    model.WriteIntegerValue(groups, QStringLiteral("count"), kGroups);
    for (int g = 0; g < kGroups; ++g) {
        const QString section = QStringLiteral("gruppo%1").arg(g);
        // The tag holds the name of the group's own section, which links the list of groups to the
        // items: entry 4 names gruppo4.
        model.WriteStringValue(groups, QStringLiteral("tag_configurazione_%1").arg(g), section);
        model.WriteStringValue(groups, QStringLiteral("testo_descrizione_configurazione_ing_%1").arg(g),
                               QStringLiteral("Group %1").arg(g));
        model.WriteIntegerValue(section, QStringLiteral("count_configs"), kItems);
        model.WriteStringValue(section, QStringLiteral("file_destinazione_config"),
                               QStringLiteral("targets/gruppo%1.ini").arg(g));
        // Matches groups 2, 5 and so on up to 29, ten of the thirty. The others get no such key at
        // all.
        if (g % 3 == 2)
            model.WriteStringValue(section, QStringLiteral("file_crypted"), QStringLiteral("true"));
        for (int n = 0; n < kItems; ++n) {
            // Types repeat every eight items and target sections change every ten. Item 13 has
            // type 13 % 8 = 5, "list", goes to sezione1 (13 / 10) and is stored under chiave13.
            const QString i = QString::number(n);
            model.WriteStringValue(section, QStringLiteral("tipo_config_") + i,
                                   QString::fromLatin1(kTypes[n % std::size(kTypes)]));
            model.WriteStringValue(section, QStringLiteral("sezione_config_") + i,
                                   QStringLiteral("sezione%1").arg(n / 10));
            model.WriteStringValue(section, QStringLiteral("tag_config_") + i, QStringLiteral("chiave%1").arg(n));
            model.WriteStringValue(section, QStringLiteral("valore_default_config_") + i,
                                   QStringLiteral("valore %1 del gruppo %2").arg(n).arg(g));
            model.WriteStringValue(section, QStringLiteral("testo_descrizione_config_ing_") + i,
                                   QStringLiteral("Item %1").arg(n));
        }
    }
    const QString plain = QStringLiteral("plugins/config/configs_embedded.ini");
    if (!model.WriteToFile(plain))
        return false;
    // The result is kept, not returned at once, so that the plain copy is removed even when
    // scrambling fails.
    const bool ok = cryptFile(plain, QStringLiteral("plugins/config/configs_embedded.zip"));
    QFile::remove(plain);
    QDir().mkpath(QStringLiteral("targets"));
    return ok;
}

// The form is built and destroyed inside the measured call, so no state carries over from one run
// to the next except the target files on disk. The check on the group applies to the damaged
// models too.
void runOnce(benchmark::State& state)
{
    TConfigForm form(nullptr, QByteArray("plugins/config"));
    form.runPlugin(0);
    benchmark::DoNotOptimize(form.itemList());
    if (form.currentGroup() != 0)
        state.SkipWithError("the first group is not shown");
}

void BM_RunSeedingMissingTargets(benchmark::State& state)
{
    for (auto _ : state) {
        // Emptying the folder is kept out of the measured time, and is repeated because each run
        // leaves its targets behind. The relative path is under the temporary folder only because
        // main changed the current one.
        state.PauseTiming();
        QDir("targets").removeRecursively();
        QDir().mkpath(QStringLiteral("targets"));
        state.ResumeTiming();
        runOnce(state);
    }
}
BENCHMARK(BM_RunSeedingMissingTargets)->Unit(benchmark::kMillisecond);

// Needs the targets left by the benchmark registered before it, so the order of the two
// registrations matters.
void BM_RunSeedingExistingTargets(benchmark::State& state)
{
    for (auto _ : state)
        runOnce(state);
}
BENCHMARK(BM_RunSeedingExistingTargets)->Unit(benchmark::kMillisecond);

const char* const kAuditModels[] = {"config-cycle-single.ini", "config-cycle-fanout.ini", "config-cycle-pair.ini",
                                     "config-count-huge.ini"};

void BM_RunDamagedModel(benchmark::State& state)
{
    // Kept so that the end of the function can go back. The library may call this function several
    // times for one model, and each call gets a fresh folder.
    const QString home = QDir::currentPath();
    QTemporaryDir folder;
    QDir::setCurrent(folder.path());
    QDir().mkpath(QStringLiteral("plugins/config"));
    const QString source =
        QStringLiteral(TESTERUI_SOURCE_DIR "/tests/data/damaged/config/") + QLatin1String(kAuditModels[state.range(0)]);
    const QString plain = QStringLiteral("plugins/config/configs_embedded.ini");
    // The copy has to come first, as it provides the file to scramble; if it fails, scrambling is
    // not tried.
    if (!QFile::copy(source, plain) || !cryptFile(plain, QStringLiteral("plugins/config/configs_embedded.zip")))
        state.SkipWithError("cannot write the model");
    QFile::remove(plain);
    state.SetLabel(kAuditModels[state.range(0)]);
    for (auto _ : state)
        runOnce(state);
    // Going back comes before the temporary folder is deleted on return. Otherwise the next call
    // would start in a folder that no longer exists.
    QDir::setCurrent(home);
}
// The arguments 0 to 3 index kAuditModels, so the range has to follow the length of that array.
BENCHMARK(BM_RunDamagedModel)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform when the application object is built, so this has to be set before it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    QDir::setCurrent(dir.path());
    scalefactory = 0.4f;
    strImagesPath = QStringLiteral("img320");
    imageType = QStringLiteral(".png");
    if (!writeModel()) {
        std::fprintf(stderr, "cannot write the model\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchratio::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return reporter.exitCode();
}
