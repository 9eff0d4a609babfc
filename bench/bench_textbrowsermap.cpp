// Showing one information page in the page browser: a 1 MB page with an
// image map of 200 areas and 200 measurement elements, converted in its two
// passes through the side files, mapped and laid out as the browser shows
// it. Every page view converts anew.
// Goals: the whole setSource on a browser on screen under 100 ms, and the
// two conversion passes alone under 100 ms, of CPU time. On screen the page
// is also laid out: its one long table as a whole (the library lays out the
// top level lazily, a table never), once since the browser holds its scroll
// bar on while the page is set. What remains is the library's HTML import,
// whose floor BM_LibraryParse shows, and that one layout: some hundreds of
// milliseconds for a page of this size.

#include "ratio_reporter.h"
#include "infotecn/ttextbrowsermap.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kBenchAreas = 200;
constexpr int kBenchMeasures = 200;
constexpr int kBenchPageBytes = 1 << 20;

QTemporaryDir* benchDir = nullptr;

QByteArray benchPage()
{
    QByteArray page = "<html><body>\n<map name=\"scheme\">\n";
    for (int i = 0; i < kBenchAreas; ++i) {
        const QByteArray x = QByteArray::number(i % 20 * 10);
        const QByteArray y = QByteArray::number(i / 20 * 10);
        page += "<area shape=\"rect\" coords=\"" + x + "," + y + "," + x + "," + y + "\" href=\"index"
            + QByteArray::number(i) + ".htm?x=1\">\n";
    }
    page += "</map>\n<img src=\"scheme.png\" usemap=\"#scheme\">\n<table>\n";
    int measures = 0;
    int row = 0;
    while (page.size() < kBenchPageBytes) {
        page += "<tr><td>Parametro " + QByteArray::number(row) + "</td><td>valore misurato fra 11 e 14 V</td><td>";
        if (measures < kBenchMeasures && row % 20 == 0) {
            page += "<k1>MIS " + QByteArray::number(measures) + "</k1>";
            ++measures;
        }
        page += "</td></tr>\n";
        ++row;
    }
    return page + "</table>\n</body></html>\n";
}

void BM_ShowPage(benchmark::State& state)
{
    const QString page = benchDir->filePath(QStringLiteral("index.htm"));
    TTextBrowserMap browser(nullptr, "bench");
    browser.resize(800, 600);
    for (auto _ : state)
        benchmark::DoNotOptimize(browser.setSource(page, 3));
    if (browser.lastAreaSlot() != kBenchAreas - 1 || browser.measureCount() != kBenchMeasures)
        state.SkipWithError("the page was not converted as expected");
}
BENCHMARK(BM_ShowPage)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The same on a browser on screen, as the pages' form shows it: the page is
// laid out and its first screen painted before setSource is over.
void BM_ShowPageOnScreen(benchmark::State& state)
{
    const QString page = benchDir->filePath(QStringLiteral("index.htm"));
    TTextBrowserMap browser(nullptr, "bench");
    browser.resize(800, 600);
    browser.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        benchmark::DoNotOptimize(browser.setSource(page, 3));
        browser.viewport()->repaint();
    }
    if (browser.lastAreaSlot() != kBenchAreas - 1 || browser.measureCount() != kBenchMeasures)
        state.SkipWithError("the page was not converted as expected");
}
BENCHMARK(BM_ShowPageOnScreen)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The two conversion passes alone, without the display.
void BM_ConvertPage(benchmark::State& state)
{
    const QString page = benchDir->filePath(QStringLiteral("index.htm"));
    TTextBrowserMap browser(nullptr, "bench");
    for (auto _ : state)
        benchmark::DoNotOptimize(browser.parserInit(page));
}
BENCHMARK(BM_ConvertPage)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The library's own share: the page's HTML parsed into a document, no
// conversion, no layout.
void BM_LibraryParse(benchmark::State& state)
{
    QFile file(benchDir->filePath(QStringLiteral("index.htm")));
    file.open(QIODevice::ReadOnly);
    const QString html = QString::fromLatin1(file.readAll());
    for (auto _ : state) {
        QTextDocument document;
        document.setHtml(html);
        benchmark::DoNotOptimize(document.blockCount());
    }
}
BENCHMARK(BM_LibraryParse)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchDir = new QTemporaryDir;
    const QByteArray page = benchPage();
    QFile file(benchDir->filePath(QStringLiteral("index.htm")));
    if (!benchDir->isValid() || !file.open(QIODevice::WriteOnly) || file.write(page) != page.size()) {
        std::fprintf(stderr, "cannot write the fixture\n");
        return 1;
    }
    file.close();
    benchmark::Initialize(&argc, argv);
    benchratio::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.limit("both conversion passes of a 1 MB page with 200 areas and 200 measurement elements",
                   "BM_ConvertPage", 0.100);
    reporter.limit("setSource of that page on a browser on screen", "BM_ShowPageOnScreen", 0.100);
    benchmark::Shutdown();
    delete benchDir;
    return 0;
}
