// One build of information pages as a page view runs it: a description of
// 50 paragraphs of 40 rows each against text lists of 20,000 lines each,
// written into its folder as 50 pages. Every view of a built document
// rebuilds it, so the whole build counts, reading and writing included.
// Goal: under 100 ms of the build's CPU time (the wall-clock time, printed
// beside it, also waits for the disk to take each page).

#include "ratio_reporter.h"
#include "services/tcreatehtml.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kBenchParagraphs = 50;
constexpr int kBenchRows = 40;
constexpr int kBenchLines = 20000;

QTemporaryDir* benchDir = nullptr;

bool benchWrite(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Codes are spread over the lists so that lookups reach all of them; the
// codes used sit anywhere in their list.
QByteArray benchList(int base, bool units)
{
    QByteArray text;
    text.reserve(kBenchLines * 40);
    for (int i = 0; i < kBenchLines; ++i) {
        const int code = base + (i * 7919) % kBenchLines;
        text += QByteArray::number(code) + (units ? "$unita " : "$testo numero ") + QByteArray::number(code)
            + (units ? "\n" : "$\n");
    }
    return text;
}

QByteArray benchDescription()
{
    QByteArray text = "[INTESTAZIONE]\nNUMERO PARAGRAFI=" + QByteArray::number(kBenchParagraphs)
        + "\nTITOLO PRINCIPALE=100001+200002;\nIMMAGINE=motore.png;\n";
    for (int p = 1; p <= kBenchParagraphs; ++p)
        text += "TITOLO PARAGRAFO" + QByteArray::number(p) + "=" + QByteArray::number(200000 + p * 13) + ";\n";
    for (int p = 1; p <= kBenchParagraphs; ++p) {
        const QByteArray n = QByteArray::number(p);
        text += "[PARAGRAFO" + n + "]\nNUMERO PARAMETRIPAR" + n + "=" + QByteArray::number(kBenchRows) + "\n";
        for (int j = 1; j <= kBenchRows; ++j) {
            const QByteArray row = "PAR" + n + "PARAMETRO" + QByteArray::number(j);
            const int code = 300000 + (p * kBenchRows + j) % kBenchLines;
            const int layout = 1 + j % 3;
            text += row + "=" + QByteArray::number(code) + "+(x);\n";
            text += "LAYOUT " + row + "=" + QByteArray::number(layout) + "\n";
            const QByteArray key = "R" + n + "_" + QByteArray::number(j);
            text += "VALORE " + row + "=" + key + "A1+STR" + key + "B2+UM" + key + "C3;\n";
            text += key + "A1=" + QByteArray::number(j * 3) + "\n";
            text += "STR" + key + "B2=" + QByteArray::number(100000 + (j * 31) % kBenchLines) + ";\n";
            text += "UM" + key + "C3=" + QByteArray::number(400000 + (j * 17) % kBenchLines) + ";\n";
        }
    }
    return text;
}

bool benchSetUp()
{
    benchDir = new QTemporaryDir;
    if (!benchDir->isValid())
        return false;
    const QString doc = benchDir->filePath(QStringLiteral("doc"));
    const QString text = benchDir->filePath(QStringLiteral("text"));
    return QDir().mkpath(doc) && QDir().mkpath(text)
        && benchWrite(doc + QStringLiteral("/index.dat"), benchDescription())
        && benchWrite(text + QStringLiteral("/generici.txt"), benchList(100000, false))
        && benchWrite(text + QStringLiteral("/paragrafi.txt"), benchList(200000, false))
        && benchWrite(text + QStringLiteral("/parametri.txt"), benchList(300000, false))
        && benchWrite(text + QStringLiteral("/unita_misura.txt"), benchList(400000, true));
}

void BM_CreateHtml(benchmark::State& state)
{
    const QString doc = benchDir->filePath(QStringLiteral("doc"));
    const QString text = benchDir->filePath(QStringLiteral("text"));
    for (auto _ : state) {
        TCreateHtml builder;
        benchmark::DoNotOptimize(builder.create(doc, text));
    }
    if (QFile(doc + QStringLiteral("/index") + QString::number(kBenchParagraphs - 1) + QStringLiteral(".htm")).size() < 1000
        || QFile::exists(doc + QStringLiteral("/index") + QString::number(kBenchParagraphs) + QStringLiteral(".htm")))
        state.SkipWithError("the pages were not written as expected");
}
BENCHMARK(BM_CreateHtml)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!benchSetUp()) {
        std::fprintf(stderr, "cannot write the fixture\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchratio::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.limit("one build of 50 pages of 40 rows, text lists of 20,000 lines", "BM_CreateHtml", 0.100);
    benchmark::Shutdown();
    delete benchDir;
    return reporter.exitCode();
}
