// Opening a large repair bulletin in its viewer: a generated 5 MB bulletin
// of paragraphs with written texts and text numbers, tables and pictures,
// read, turned into HTML and handed to the viewer, as one setSource.
// The viewer shows a long bulletin progressively: its first screen at once,
// the rest appended on later turns of the event loop. Goal: setSource with
// its first screen painted, on a viewer on screen, under 200 ms of CPU time;
// the whole page (everything appended, then painted) is printed beside it.
// The HTML of the paragraphs is written as the pieces need it, so what
// remains of the first screen is mostly the reading (BM_BulletinRead,
// which is whole: a malformed bulletin must fail before anything is shown,
// and most of it is the library's XML stream reader itself); the
// HTML of the whole bulletin (BM_BulletinReadAndHtml) and the library's
// import of it (BM_BulletinShowHtml) are spread over the later turns. All
// appended, the page costs no more than its one import laid out to the end
// (BM_BulletinOneShotWholePage, the viewer before the progressive display).

#include "ratio_reporter.h"

#include "core/globals.h"
#include "core/tparsestrings.h"
#include "infotecn/tmendara_xmlparser.h"
#include "infotecn/tmendara_xmlparser_types.h"
#include "infotecn/tmendaratextbrowser.h"
#include "shell/genericpluginform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr qsizetype kBulletinBytes = 5 * 1024 * 1024;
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
    QApplication app(argc, argv);
    if (!bulletinSetUp()) {
        std::fprintf(stderr, "cannot write the fixture\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchratio::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.limit("setSource of a 5 MB bulletin, first screen painted", "BM_BulletinFirstScreen", 0.200);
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
    return 0;
}
