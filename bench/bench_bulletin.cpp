// Opening a large repair bulletin in its viewer: a generated 4 MB bulletin
// (just under the size a bulletin may have)
// of paragraphs with written texts and text numbers, tables and pictures,
// read, turned into HTML and handed to the viewer, as one setSource.
// The viewer shows a long bulletin progressively: its first screen at once,
// the rest appended on later turns of the event loop. Goal: setSource with
// its first screen painted, on a viewer on screen, under 200 ms of CPU time;
// the whole page (everything appended, then painted) is printed beside it.
// The HTML of the paragraphs is written as the pieces need it, so what
// remains of the first screen is mostly the reading (BM_BulletinRead,
// which is whole: a malformed bulletin must fail before anything is shown;
// most of it is libxml2's parse and the tokens it hands on, the rest the
// making of the elements); the
// HTML of the whole bulletin (BM_BulletinReadAndHtml) and the library's
// import of it (BM_BulletinShowHtml) are spread over the later turns. All
// appended, the page costs no more than its one import laid out to the end
// (BM_BulletinOneShotWholePage, the viewer before the progressive display).
// The same goal holds for the bulletins the reader takes at its bounds:
// tables nested as deep as it allows, and bulletins at the size bound of
// short paragraphs or of the longest paragraphs and words; and no turn of
// the event loop while the rest comes in holds the viewer over 100 ms.
// Bulletins over the size bound are refused at once (the 50 MB ones).

#include "ratio_reporter.h"

#include "core/globals.h"
#include "core/tparsestrings.h"
#include "services/tmendara_xmlparser.h"
#include "services/tmendara_xmlparser_types.h"
#include "services/tmendaratextbrowser.h"
#include "shell/genericpluginform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>

namespace {

constexpr qsizetype kBulletinBytes = 4 * 1024 * 1024 - 8 * 1024;
constexpr int kBulletinTexts = 200;
constexpr int kBulletinPictures = 4;

QTemporaryDir* bulletinDir = nullptr;
QString bulletinFile;

bool bulletinWrite(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QByteArray bulletinXml()
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<doc>\n<titolo tipo=\"testo\" indice=\"1\"/>\n";
    const QByteArray words = "Controllare il serraggio dei raccordi e la tenuta del circuito prima di avviare il "
                             "motore; ripetere la prova a caldo. ";
    for (int p = 0; xml.size() < kBulletinBytes; ++p) {
        const QByteArray n = QByteArray::number(p % kBulletinTexts);
        xml += "<paragrafo tipo=\"testo\" indice=\"1-" + n + "\">\n";
        xml += "  <valore tipo=\"valore\" costante=\"" + words + words + "\"/>\n";
        xml += "  <valore tipo=\"testo\" indice=\"1-" + QByteArray::number((p * 7) % kBulletinTexts) + "\"/>\n";
        xml += "  <immagine path=\"img/p" + QByteArray::number(p % kBulletinPictures) + ".png\"/>\n";
        xml += "  <tabella border=\"1\">\n";
        for (int r = 0; r < 3; ++r) {
            for (int c = 2; c >= 0; --c) {
                xml += "    <cella riga=\"" + QByteArray::number(r) + "\" colonna=\"" + QByteArray::number(c)
                    + "\" bgcolor=\"#e0e8f0\" alignment=\"alignleft|aligntop\">";
                xml += c == 0 ? "<valore tipo=\"testo\" indice=\"1-" + QByteArray::number((p + r) % kBulletinTexts)
                                    + "\"/>"
                              : "<valore tipo=\"valore\" costante=\"" + QByteArray::number(p * 10 + r) + " Nm\"/>";
                xml += "</cella>\n";
            }
        }
        xml += "  </tabella>\n  <separatore/>\n</paragrafo>\n";
    }
    return xml + "</doc>\n";
}

bool bulletinSetUp()
{
    bulletinDir = new QTemporaryDir;
    if (!bulletinDir->isValid() || !QDir::setCurrent(bulletinDir->path()))
        return false;
    const QString folder = QStringLiteral("plugins/diagnosi/infoservice/");
    if (!QDir().mkpath(folder + QStringLiteral("images")))
        return false;
    for (int i = 0; i < kBulletinPictures; ++i) {
        QImage picture(60 + 40 * i, 30, QImage::Format_RGB32);
        picture.fill(QColor(40 * i, 100, 200));
        if (!picture.save(folder + QStringLiteral("images/p%1.png").arg(i)))
            return false;
    }
    QByteArray catalogue;
    for (int i = 0; i <= kBulletinTexts; ++i)
        catalogue += QByteArray::number(1000 + i) + ";Testo del bollettino numero " + QByteArray::number(i) + ";\n";
    if (!bulletinWrite(folder + QStringLiteral("ita.txt"), catalogue))
        return false;
    QGenericForm::parseBollettini = new TParseBollettini(folder + QStringLiteral("ita.txt"), false, 10, false);
    subDirLanguage = QStringLiteral("ita");
    scalefactory = 320.0f / 800.0f;
    bulletinFile = folder + QStringLiteral("bench.xml");
    return bulletinWrite(bulletinFile, bulletinXml());
}

// setSource on a viewer on screen, as the diagnosis form shows it, with its
// first screen painted: what the user waits for.
void BM_BulletinFirstScreen(benchmark::State& state)
{
    TMendaraTextBrowser viewer;
    viewer.resize(320, 240);
    viewer.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        if (!viewer.setSource(bulletinFile)) {
            state.SkipWithError("the bulletin was not read");
            return;
        }
        viewer.viewport()->repaint();
    }
    state.counters["bytes"] = double(QFile(bulletinFile).size());
}
BENCHMARK(BM_BulletinFirstScreen)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The same until the whole bulletin is in and painted.
void BM_BulletinWholePage(benchmark::State& state)
{
    TMendaraTextBrowser viewer;
    viewer.resize(320, 240);
    viewer.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        if (!viewer.setSource(bulletinFile)) {
            state.SkipWithError("the bulletin was not read");
            return;
        }
        viewer.completePage();
        benchmark::DoNotOptimize(viewer.document()->pageCount());   // laid out to its end
        viewer.viewport()->repaint();
    }
}
BENCHMARK(BM_BulletinWholePage)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// For comparison, the whole page handed to the viewer in one import, as
// before the progressive display, and laid out to its end.
void BM_BulletinOneShotWholePage(benchmark::State& state)
{
    TMendaraTextBrowser viewer;
    viewer.resize(320, 240);
    viewer.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        TDocument doc;
        if (!readBulletin(bulletinFile, &doc)) {
            state.SkipWithError("the bulletin was not read");
            return;
        }
        viewer.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        viewer.setHtml(doc.toHtml());
        viewer.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        benchmark::DoNotOptimize(viewer.document()->pageCount());
        viewer.viewport()->repaint();
    }
}
BENCHMARK(BM_BulletinOneShotWholePage)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A bulletin of tables nested `depth` deep, one cell each, the innermost
// holding a value.
QByteArray nestedTablesXml(int depth)
{
    QByteArray xml = "<doc><paragrafo tipo=\"testo\" indice=\"6-10\">";
    for (int i = 0; i < depth; ++i)
        xml += "<tabella><cella riga=\"0\" colonna=\"0\">";
    xml += "<valore tipo=\"valore\" costante=\"fondo\"/>";
    for (int i = 0; i < depth; ++i)
        xml += "</cella></tabella>";
    return xml + "</paragrafo></doc>";
}

// Nested tables cost the layout about twice as much per level: the first
// screen of the deepest nesting the reader takes, and of some below it.
void BM_BulletinNestedTables(benchmark::State& state)
{
    const QString file = QStringLiteral("plugins/diagnosi/infoservice/nested%1.xml").arg(state.range(0));
    if (!bulletinWrite(file, nestedTablesXml(int(state.range(0))))) {
        state.SkipWithError("cannot write the bulletin");
        return;
    }
    TMendaraTextBrowser viewer;
    viewer.resize(320, 240);
    viewer.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        if (!viewer.setSource(file)) {
            state.SkipWithError("the bulletin was not read");
            return;
        }
        viewer.viewport()->repaint();
    }
}
BENCHMARK(BM_BulletinNestedTables)
    ->DenseRange(2, TXmlBollettiniHandler::kMaxTableDepth, 2)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Bulletins just under the size a bulletin may have: short paragraphs of a
// value and a table each (0), and paragraphs each of as much text as one
// may hold, in words as long as they may be (1).
QString boundBulletin(int kind)
{
    const QString file = QStringLiteral("plugins/diagnosi/infoservice/bound%1.xml").arg(kind);
    if (QFile::exists(file))
        return file;
    const qint64 limit = TXmlBollettiniHandler::kMaxBytes - 64;
    QByteArray xml;
    if (kind == 0) {
        xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<doc>\n<titolo tipo=\"valore\" costante=\"Bollettino lungo\"/>\n";
        for (int i = 0;; ++i) {
            const QByteArray n = QByteArray::number(i);
            const QByteArray para = "<paragrafo tipo=\"testo\" indice=\"6-10\"><valore tipo=\"valore\" costante=\"Riga di "
                                    "testo del bollettino numero " + n + " con qualche parola in piu\"/><tabella "
                                    "border=\"0\"><cella riga=\"0\" colonna=\"0\"><valore tipo=\"valore\" costante=\"A"
                + n + "\"/></cella><cella riga=\"0\" colonna=\"1\"><valore tipo=\"valore\" costante=\"B" + n
                + "\"/></cella></tabella></paragrafo>\n";
            if (xml.size() + para.size() > limit)
                break;
            xml += para;
        }
        xml += "</doc>\n";
    } else {
        const QByteArray word = QByteArray(TXmlBollettiniHandler::kMaxWordChars - 1, 'x') + ' ';
        const QByteArray value = word.repeated(TXmlBollettiniHandler::kMaxBlockChars / word.size());
        const QByteArray para = "<paragrafo tipo=\"testo\" indice=\"6-10\"><valore tipo=\"valore\" costante=\"" + value
            + "\"/></paragrafo>\n";
        xml = "<doc>\n";
        while (xml.size() + para.size() + 7 <= limit)
            xml += para;
        xml += "</doc>\n";
    }
    return bulletinWrite(file, xml) ? file : QString();
}

// The first screen of those bulletins.
void BM_BulletinAtTheBound(benchmark::State& state)
{
    const QString file = boundBulletin(int(state.range(0)));
    TMendaraTextBrowser viewer;
    viewer.resize(320, 240);
    viewer.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        if (!viewer.setSource(file)) {
            state.SkipWithError("the bulletin was not read");
            return;
        }
        viewer.viewport()->repaint();
    }
}
BENCHMARK(BM_BulletinAtTheBound)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

// The two 50 MB bulletins of the long-bulletin check (155,000 short
// paragraphs; one paragraph of one 50 MB value): refused before they are
// read, so at once and without their size in memory.
void BM_BulletinFiftyMegabytes(benchmark::State& state)
{
    const int kind = int(state.range(0));
    const QString file = QStringLiteral("plugins/diagnosi/infoservice/fifty%1.xml").arg(kind);
    if (!QFile::exists(file)) {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the bulletin");
            return;
        }
        constexpr qint64 size = 50 * 1024 * 1024;
        if (kind == 0) {
            out.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<doc>\n<titolo tipo=\"valore\" costante=\"Bollettino lungo\"/>\n");
            for (int i = 0; out.size() < size; ++i) {
                const QByteArray n = QByteArray::number(i);
                out.write("<paragrafo tipo=\"testo\" indice=\"6-10\"><valore tipo=\"valore\" costante=\"Riga di testo del "
                          "bollettino numero " + n + " con qualche parola in piu\"/><tabella border=\"0\"><cella riga=\"0\" "
                          "colonna=\"0\"><valore tipo=\"valore\" costante=\"A" + n + "\"/></cella><cella riga=\"0\" "
                          "colonna=\"1\"><valore tipo=\"valore\" costante=\"B" + n + "\"/></cella></tabella></paragrafo>\n");
            }
            out.write("</doc>\n");
        } else {
            out.write("<doc><paragrafo tipo=\"testo\" indice=\"6-10\"><valore tipo=\"valore\" costante=\"");
            out.write(QByteArray(size, 'x'));
            out.write("\"/></paragrafo></doc>");
        }
    }
    TMendaraTextBrowser viewer;
    viewer.resize(320, 240);
    viewer.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        if (viewer.setSource(file)) {
            state.SkipWithError("the bulletin was read");
            return;
        }
        viewer.viewport()->repaint();
    }
}
BENCHMARK(BM_BulletinFiftyMegabytes)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The longest turn of the event loop while the rest of a bulletin comes in
// (appended, laid out, painted): the 4 MB bulletin (0) and those at the
// bound (1, 2). Thread CPU time.
void BM_BulletinLongestStep(benchmark::State& state)
{
    const int kind = int(state.range(0));
    const QString file = kind == 0 ? bulletinFile : boundBulletin(kind - 1);
    TMendaraTextBrowser viewer;
    viewer.resize(320, 240);
    viewer.show();
    QCoreApplication::processEvents();
    int steps = 0;
    for (auto _ : state) {
        if (!viewer.setSource(file)) {
            state.SkipWithError("the bulletin was not read");
            return;
        }
        viewer.viewport()->repaint();
        double longest = 0;
        steps = 0;
        while (!viewer.isPageComplete()) {
            const double start = threadSeconds();
            QCoreApplication::processEvents();
            longest = qMax(longest, threadSeconds() - start);
            ++steps;
        }
        state.SetIterationTime(longest);
    }
    state.counters["steps"] = steps;
}
BENCHMARK(BM_BulletinLongestStep)->DenseRange(0, 2)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The reading alone.
void BM_BulletinRead(benchmark::State& state)
{
    for (auto _ : state) {
        TDocument doc;
        if (!readBulletin(bulletinFile, &doc)) {
            state.SkipWithError("the bulletin was not read");
            return;
        }
    }
}
BENCHMARK(BM_BulletinRead)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The reading and the HTML alone, without the viewer's layout.
void BM_BulletinReadAndHtml(benchmark::State& state)
{
    for (auto _ : state) {
        TDocument doc;
        if (!readBulletin(bulletinFile, &doc)) {
            state.SkipWithError("the bulletin was not read");
            return;
        }
        benchmark::DoNotOptimize(doc.toHtml());
    }
}
BENCHMARK(BM_BulletinReadAndHtml)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The viewer's share: the finished page handed to the text engine.
void BM_BulletinShowHtml(benchmark::State& state)
{
    TDocument doc;
    if (!readBulletin(bulletinFile, &doc)) {
        state.SkipWithError("the bulletin was not read");
        return;
    }
    const QString html = doc.toHtml();
    TMendaraTextBrowser viewer;
    viewer.resize(320, 240);
    for (auto _ : state)
        viewer.setHtml(html);
    state.counters["html"] = double(html.size());
}
BENCHMARK(BM_BulletinShowHtml)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    benchratio::headless();
    QApplication app(argc, argv);
    if (!bulletinSetUp()) {
        std::fprintf(stderr, "cannot write the fixture\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchratio::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.limit("setSource of a 4 MB bulletin, first screen painted", "BM_BulletinFirstScreen", 0.200);
    reporter.limit("tables nested as deep as a bulletin may nest them, first screen painted",
                   "BM_BulletinNestedTables/" + std::to_string(TXmlBollettiniHandler::kMaxTableDepth), 0.200);
    reporter.limit("a bulletin of short paragraphs at the size bound, first screen painted", "BM_BulletinAtTheBound/0",
                   0.200);
    reporter.limit("a bulletin of the longest paragraphs and words at the size bound, first screen painted",
                   "BM_BulletinAtTheBound/1", 0.200);
    for (int kind = 0; kind < 2; ++kind)
        reporter.limit("a 50 MB bulletin refused", "BM_BulletinFiftyMegabytes/" + std::to_string(kind), 0.200);
    for (int kind = 0; kind < 3; ++kind)
        reporter.limit("longest turn of the event loop while the rest comes in",
                       "BM_BulletinLongestStep/" + std::to_string(kind), 0.100);
    if (reporter.has("BM_BulletinFirstScreen"))
        std::printf("first screen / goal = %.3g\n", reporter.seconds("BM_BulletinFirstScreen") / 0.200);
    if (reporter.has("BM_BulletinWholePage"))
        std::printf("the whole bulletin in and painted: %s\n",
                    benchratio::Reporter::human(reporter.seconds("BM_BulletinWholePage")).c_str());
    reporter.ratio("first screen / whole bulletin", "BM_BulletinFirstScreen", "BM_BulletinWholePage", true, 1.0);
    reporter.ratio("whole bulletin in pieces / in one import", "BM_BulletinWholePage", "BM_BulletinOneShotWholePage",
                   true, 1.0);
    benchmark::Shutdown();
    QGenericForm::destroyCommonParsers();
    QDir::setCurrent(QDir::tempPath());
    delete bulletinDir;
    return reporter.exitCode();
}
