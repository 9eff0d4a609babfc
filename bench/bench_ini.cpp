// Loading (with one key or every key read) and saving a settings file of about 1 MB, with TIniFiles and, for
// comparison, with QSettings in its ini format, in the same run.

#include "core/tinifiles.h"

#include "ratio_reporter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <utility>
#include <vector>

namespace {

// Generates one settings file in a temporary directory, then times two libraries reading and
// saving it. The file must exist before the benchmarks run, since they share its path and the key
// list filled while it is built. The load benchmarks construct a new object in each iteration,
// while the save benchmarks keep one object on a copy of their own and change a single value per
// round. Throughput comes from the file's size on disk.
constexpr int sectionCount = 800;
constexpr int keysPerSection = 30;

QTemporaryDir* tempDir = nullptr;
QString sourceFile;
// Keys are kept without their prefix: the pair ("section0400", "key15") stands for the file's
// entry section0400_key15. The list is only appended to, so a second call of makeSourceFile()
// would double it.
std::vector<std::pair<QString, QString>> allKeys; // section, key as a caller gives them

// Section-prefixed keys, the form of the settings and history files.
void makeSourceFile()
{
    sourceFile = tempDir->filePath("big.ini");
    QByteArray text;
    // Room for the whole text up front: 24000 entries of at most 42 bytes, plus 15 bytes per
    // section for its header and blank line, stay below this size.
    text.reserve(1200 * 1024);
    for (int s = 0; s < sectionCount; ++s) {
        const QByteArray section = "section" + QByteArray::number(s).rightJustified(4, '0');
        text += "[" + section + "]\n";
        for (int k = 0; k < keysPerSection; ++k) {
            const QByteArray key = "key" + QByteArray::number(k).rightJustified(2, '0');
            // The number differs for each entry: section 400, key 15 gives 400 * 30 + 15, so the
            // line reads "section0400_key15=value 12015 of the file".
            text += section + "_" + key + "=value " + QByteArray::number(s * keysPerSection + k) + " of the file\n";
            allKeys.emplace_back(QString::fromLatin1(section), QString::fromLatin1(key));
        }
        text += "\n";
    }
    QFile file(sourceFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(sourceFile));
}

QString copyOfSource(const char* name)
{
    const QString path = tempDir->filePath(QString::fromLatin1(name));
    // QFile::copy() does not overwrite an existing file, and the benchmark library may call a
    // benchmark function several times while it settles the iteration count, so the earlier copy
    // has to go first.
    QFile::remove(path);
    QFile::copy(sourceFile, path);
    return path;
}

void BM_TIniFiles_Load(benchmark::State& state)
{
    qint64 total = 0;
    for (auto _ : state) {
        TIniFiles ini(sourceFile, false);
        total += ini.GetStringValue("section0400", "key15", QString()).size();
    }
    // The summed lengths are handed over here so that the compiler cannot drop the reads as
    // unused.
    benchmark::DoNotOptimize(total);
    state.SetBytesProcessed(state.iterations() * QFile(sourceFile).size());
}

void BM_TIniFiles_LoadReadAll(benchmark::State& state)
{
    qint64 total = 0;
    for (auto _ : state) {
        TIniFiles ini(sourceFile, false);
        for (const auto& [section, key] : allKeys)
            total += ini.GetStringValue(section, key, QString()).size();
    }
    benchmark::DoNotOptimize(total);
    state.SetBytesProcessed(state.iterations() * QFile(sourceFile).size());
}

// QSettings parses a section only when a key of it is first read, so with one
// key read its load is mostly the reading of the file.
template <bool readAll>
void qsettingsLoad(benchmark::State& state)
{
    // The two variants use different file names, so neither finds the other's file in the
    // QSettings cache.
    const QString path = copyOfSource(readAll ? "qsettings_readall.ini" : "qsettings_load.ini");
    QFile touch(path);
    const QDateTime start = QDateTime::currentDateTimeUtc();
    int round = 0;
    qint64 total = 0;
    for (auto _ : state) {
        // A new time stamp, so that QSettings parses the file again instead
        // of answering from its cache of files read before.
        state.PauseTiming();
        if (touch.open(QIODevice::ReadWrite)) {
            // The stamp moves on by a whole second per iteration (start + 1 s, start + 2 s), so it
            // changes even where file times are coarse. The size stays the same, which leaves the
            // time as the only sign of a change.
            touch.setFileTime(start.addSecs(++round), QFileDevice::FileModificationTime);
            touch.close();
        }
        state.ResumeTiming();
        QSettings settings(path, QSettings::IniFormat);
        if (readAll) {
            // QSettings takes the section as a group and needs the full key, so the prefix is put
            // back: section0400/section0400_key15.
            for (const auto& [section, key] : allKeys)
                total += settings.value(section + '/' + section + '_' + key).toString().size();
        } else {
            total += settings.value("section0400/section0400_key15").toString().size();
        }
    }
    benchmark::DoNotOptimize(total);
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
}

void BM_QSettings_Load(benchmark::State& state)
{
    qsettingsLoad<false>(state);
}

void BM_QSettings_LoadReadAll(benchmark::State& state)
{
    qsettingsLoad<true>(state);
}

void BM_TIniFiles_Save(benchmark::State& state)
{
    TIniFiles ini(copyOfSource("tinifiles_save.ini"), false);
    int round = 0;
    for (auto _ : state) {
        // The counter gives a different value each round, so every save has a real change to
        // write.
        ini.WriteIntegerValue("section0400", "key15", ++round);
        if (!ini.WriteToFile())
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(state.iterations() * QFile(ini.fileName()).size());
}

void BM_QSettings_Save(benchmark::State& state)
{
    QSettings settings(copyOfSource("qsettings_save.ini"), QSettings::IniFormat);
    settings.value("section0000/section0000_key00"); // parse before timing
    int round = 0;
    for (auto _ : state) {
        settings.setValue("section0400/section0400_key15", ++round);
        // setValue() alone changes only memory; sync() brings the write into the timed part and
        // lets status() report its result.
        settings.sync();
        if (settings.status() != QSettings::NoError)
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(state.iterations() * QFile(settings.fileName()).size());
}

BENCHMARK(BM_TIniFiles_Load)->Unit(benchmark::kMillisecond)->MinTime(0.2);
BENCHMARK(BM_QSettings_Load)->Unit(benchmark::kMillisecond)->MinTime(0.2);
BENCHMARK(BM_TIniFiles_LoadReadAll)->Unit(benchmark::kMillisecond)->MinTime(0.2);
BENCHMARK(BM_QSettings_LoadReadAll)->Unit(benchmark::kMillisecond)->MinTime(0.2);
BENCHMARK(BM_TIniFiles_Save)->Unit(benchmark::kMillisecond)->MinTime(0.2);
BENCHMARK(BM_QSettings_Save)->Unit(benchmark::kMillisecond)->MinTime(0.2);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    // The directory lives on main's stack and is removed with its files when main returns, so the
    // pointer is valid for the whole benchmark run.
    tempDir = &dir;
    makeSourceFile();
    std::fprintf(stderr, "ini file: %lld bytes, %d sections, %d keys\n",
                 static_cast<long long>(QFile(sourceFile).size()), sectionCount,
                 sectionCount * keysPerSection);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchratio::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.exitCode();
}
