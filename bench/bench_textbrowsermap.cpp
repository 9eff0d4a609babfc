// Showing one information page in the page browser: a 1 MB page with an
// image map of 200 areas and 200 measurement elements, converted in its two
// passes through the side files, mapped and shown as the browser shows it.
// Every page view converts anew.
//
// The browser shows a long page progressively: its first screen at once,
// the rest appended on later turns of the event loop. Goal: setSource with
// its first screen painted, on a browser on screen, under 100 ms of CPU
// time; the whole page (everything appended, then painted) is printed
// beside it, and the two conversion passes alone under 100 ms.
//
// Two pages of that size: one of many sections (a heading and a table of
// twenty rows each), and one of a single table of 13,000 rows. The page is
// cut between top-level blocks and between the rows of a plain top-level
// table, so the first screen of both is a few kilobytes of the page; the
// library's HTML import of the whole page (BM_LibraryParse) and its layout
// are spread over the later turns. The library lays a table out whole at
// every change, so a long table comes in as tables of a piece each: no
// turn of the event loop lays out more than a piece. Goal: the longest turn
// while the rest comes in (appended, laid out, painted) under 100 ms.
//
// The library lays out again, at each piece, the document before it, so
// the turns grow with the page: pages are bounded (a longer one is not
// shown, a page says why). The same two pages just under the bound: no
// turn, the first one (conversion and first screen) included, over 100 ms.

#include "ratio_reporter.h"
#include "services/ttextbrowsermap.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>

namespace {

constexpr int kBenchAreas = 200;
constexpr int kBenchMeasures = 200;
constexpr int kBenchPageBytes = 1 << 20;

QTemporaryDir* benchDir = nullptr;

// The bench's two pages, the same two just under the size bound of a page,
// and one just over it.
const char* const kPages[] = {"sections.htm", "table.htm", "sections-bound.htm", "table-bound.htm", "over.htm"};
constexpr qint64 kBoundPageBytes = TTextBrowserMap::kMaxPageBytes - 64;

QString pagePath(int page)
{
    return benchDir->filePath(QString::fromLatin1(kPages[page]));
}

QByteArray mapBlock()
{
    QByteArray page = "<html><body>\n<map name=\"scheme\">\n";
    for (int i = 0; i < kBenchAreas; ++i) {
        const QByteArray x = QByteArray::number(i % 20 * 10);
        const QByteArray y = QByteArray::number(i / 20 * 10);
        page += "<area shape=\"rect\" coords=\"" + x + "," + y + "," + x + "," + y + "\" href=\"index"
            + QByteArray::number(i) + ".htm?x=1\">\n";
    }
    return page + "</map>\n<img src=\"scheme.png\" usemap=\"#scheme\">\n";
}

QByteArray tableRow(int row, int* measures)
{
    QByteArray text = "<tr><td>Parametro " + QByteArray::number(row) + "</td><td>valore misurato fra 11 e 14 V</td><td>";
    if (*measures < kBenchMeasures && row % 20 == 0) {
        text += "<k1>MIS " + QByteArray::number(*measures) + "</k1>";
        ++*measures;
    }
    return text + "</td></tr>\n";
}

// Sections of a numbered anchor, a heading and a table of twenty rows.
QByteArray sectionsPage(qint64 bytes = kBenchPageBytes)
{
    QByteArray page = mapBlock();
    int measures = 0;
    int row = 0;
    // A section is under 2 KB.
    for (int section = 0; page.size() + 2048 < bytes; ++section) {
        page += "<p><a name=\"" + QByteArray::number(section) + "\"></a><b>Sezione " + QByteArray::number(section)
            + "</b></p>\n<table>\n";
        for (int i = 0; i < 20; ++i)
            page += tableRow(row++, &measures);
        page += "</table>\n";
    }
    return page + "</body></html>\n";
}

QByteArray tablePage(qint64 bytes = kBenchPageBytes)
{
    QByteArray page = mapBlock() + "<table>\n";
    int measures = 0;
    for (int row = 0; page.size() + 128 < bytes; ++row)
        page += tableRow(row, &measures);
    return page + "</table>\n</body></html>\n";
}

bool converted(const TTextBrowserMap& browser)
{
    return browser.lastAreaSlot() == kBenchAreas - 1 && browser.measureCount() == kBenchMeasures;
}

// setSource on a browser on screen, as the pages' form shows it, with its
// first screen painted: what the user waits for.
void BM_FirstScreen(benchmark::State& state)
{
    const QString page = pagePath(int(state.range(0)));
    TTextBrowserMap browser(nullptr, "bench");
    browser.resize(800, 600);
    browser.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        benchmark::DoNotOptimize(browser.setSource(page, 3));
        browser.viewport()->repaint();
    }
    if (!converted(browser))
        state.SkipWithError("the page was not converted as expected");
}
BENCHMARK(BM_FirstScreen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The same until the whole page is in and painted.
void BM_WholePage(benchmark::State& state)
{
    const QString page = pagePath(int(state.range(0)));
    TTextBrowserMap browser(nullptr, "bench");
    browser.resize(800, 600);
    browser.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        benchmark::DoNotOptimize(browser.setSource(page, 3));
        browser.completePage();
        benchmark::DoNotOptimize(browser.document()->pageCount());   // laid out to its end
        browser.viewport()->repaint();
    }
    if (!converted(browser) || !browser.isPageComplete())
        state.SkipWithError("the page was not shown as expected");
}
BENCHMARK(BM_WholePage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Turns the event loop until the page is in whole: the longest turn (at
// least longest, the turn that began it), and how many there were.
double longestTurnToTheEnd(TTextBrowserMap& browser, double longest, int& steps)
{
    steps = 0;
    while (!browser.isPageComplete()) {
        const double start = threadSeconds();
        QCoreApplication::processEvents();
        longest = qMax(longest, threadSeconds() - start);
        ++steps;
    }
    return longest;
}

// The longest turn of the event loop while the rest of the page comes in
// (appended, laid out and painted): how long a key may wait. Thread CPU
// time, so that other work on the machine does not count.
void BM_LongestStep(benchmark::State& state)
{
    const QString page = pagePath(int(state.range(0)));
    TTextBrowserMap browser(nullptr, "bench");
    browser.resize(800, 600);
    browser.show();
    QCoreApplication::processEvents();
    int steps = 0;
    for (auto _ : state) {
        browser.setSource(page, 3);
        browser.viewport()->repaint();
        state.SetIterationTime(longestTurnToTheEnd(browser, 0, steps));
    }
    state.counters["steps"] = steps;
    if (!converted(browser))
        state.SkipWithError("the page was not converted as expected");
}
BENCHMARK(BM_LongestStep)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The same for the two pages just under the size bound of a page (2, 3):
// every turn of the event loop while the page comes in, the first one (its
// conversion and first screen, painted) included.
void BM_LongestTurnAtTheBound(benchmark::State& state)
{
    const QString page = pagePath(int(state.range(0)));
    TTextBrowserMap browser(nullptr, "bench");
    browser.resize(800, 600);
    browser.show();
    QCoreApplication::processEvents();
    int steps = 0;
    for (auto _ : state) {
        const double start = threadSeconds();
        browser.setSource(page, 3);
        browser.viewport()->repaint();
        state.SetIterationTime(longestTurnToTheEnd(browser, threadSeconds() - start, steps));
    }
    state.counters["steps"] = steps;
    if (!converted(browser))
        state.SkipWithError("the page was not converted as expected");
}
BENCHMARK(BM_LongestTurnAtTheBound)->Arg(2)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

// A page just over the bound: its page saying so, at once.
void BM_OverTheBound(benchmark::State& state)
{
    const QString page = pagePath(4);
    TTextBrowserMap browser(nullptr, "bench");
    browser.resize(800, 600);
    browser.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        if (browser.setSource(page, 3)) {
            state.SkipWithError("a page over the bound was shown");
            return;
        }
        browser.viewport()->repaint();
    }
}
BENCHMARK(BM_OverTheBound)->Unit(benchmark::kMillisecond);

// The two conversion passes alone, without the display.
void BM_ConvertPage(benchmark::State& state)
{
    const QString page = pagePath(int(state.range(0)));
    TTextBrowserMap browser(nullptr, "bench");
    for (auto _ : state)
        benchmark::DoNotOptimize(browser.parserInit(page));
}
BENCHMARK(BM_ConvertPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The library's own share: the page's HTML parsed into a document, no
// conversion, no layout.
void BM_LibraryParse(benchmark::State& state)
{
    QFile file(pagePath(int(state.range(0))));
    file.open(QIODevice::ReadOnly);
    const QString html = QString::fromLatin1(file.readAll());
    for (auto _ : state) {
        QTextDocument document;
        document.setHtml(html);
        benchmark::DoNotOptimize(document.blockCount());
    }
}
BENCHMARK(BM_LibraryParse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

bool writePage(int page, const QByteArray& text)
{
    QFile file(pagePath(page));
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

} // namespace

int main(int argc, char** argv)
{
    benchratio::headless();
    QApplication app(argc, argv);
    benchDir = new QTemporaryDir;
    if (!benchDir->isValid() || !writePage(0, sectionsPage()) || !writePage(1, tablePage())
        || !writePage(2, sectionsPage(kBoundPageBytes)) || !writePage(3, tablePage(kBoundPageBytes))
        || !writePage(4, sectionsPage(TTextBrowserMap::kMaxPageBytes + 4096))) {
        std::fprintf(stderr, "cannot write the fixtures\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchratio::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    for (int page = 0; page < 2; ++page) {
        const std::string arg = "/" + std::to_string(page);
        const std::string label = page == 0 ? "a 1 MB page of sections" : "a 1 MB page of one table";
        std::printf("%s, 200 areas and 200 measurement elements:\n", label.c_str());
        reporter.limit("  both conversion passes", "BM_ConvertPage" + arg, 0.100);
        reporter.limit("  setSource, first screen painted", "BM_FirstScreen" + arg, 0.100);
        if (reporter.has("BM_FirstScreen" + arg))
            std::printf("  first screen / goal = %.3g\n", reporter.seconds("BM_FirstScreen" + arg) / 0.100);
        if (reporter.has("BM_WholePage" + arg))
            std::printf("  the whole page in and painted: %s\n",
                        benchratio::Reporter::human(reporter.seconds("BM_WholePage" + arg)).c_str());
        reporter.ratio("  first screen / whole page", "BM_FirstScreen" + arg, "BM_WholePage" + arg, true, 1.0);
        reporter.limit("  longest turn of the event loop while the rest comes in", "BM_LongestStep" + arg, 0.100);
    }
    for (int page = 2; page < 4; ++page) {
        const std::string name = "BM_LongestTurnAtTheBound/" + std::to_string(page);
        std::printf("%s at the size bound of a page:\n", page == 2 ? "a page of sections" : "a page of one table");
        reporter.limit("  longest turn of the event loop, the first included", name, 0.100);
        if (reporter.has(name))
            std::printf("  longest turn / goal = %.3g\n", reporter.seconds(name) / 0.100);
    }
    reporter.limit("a page over the size bound, its page saying so", "BM_OverTheBound", 0.100);
    benchmark::Shutdown();
    delete benchDir;
    return reporter.exitCode();
}
