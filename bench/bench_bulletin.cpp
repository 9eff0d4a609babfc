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
// The diagnosis form's bulletin list reads each listed bulletin for its
// title, off the GUI thread: an index of 200 bulletins of up to 4 MB holds
// no turn of the GUI thread over 100 ms while the titles come in
// (BM_BulletinListFill).

#include "ratio_reporter.h"

#include "core/globals.h"
#include "core/offthread.h"
#include "core/tparsestrings.h"
#include "diagnosis/tdiagnosisreference.h"
#include "services/tmendara_xmlparser.h"
#include "services/tmendara_xmlparser_types.h"
#include "services/tmendaratextbrowser.h"
#include "shell/commonarea.h"
#include "shell/genericpluginform.h"
#include "widgets/qgenericformmodal.h"
#include "widgets/tfontcollector.h"
#include "widgets/tparameterlist.h"
#include "widgets/tselectbox.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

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

// The bulletin of about `bytes`, titled by the catalogue's text 1, or by
// `title` as written.
QByteArray bulletinXml(qsizetype bytes = kBulletinBytes, const QByteArray& title = QByteArray())
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<doc>\n"
                     + (title.isEmpty() ? QByteArray("<titolo tipo=\"testo\" indice=\"1\"/>\n")
                                        : "<titolo tipo=\"valore\" costante=\"" + title + "\"/>\n");
    const QByteArray words = "Controllare il serraggio dei raccordi e la tenuta del circuito prima di avviare il "
                             "motore; ripetere la prova a caldo. ";
    for (int p = 0; xml.size() < bytes; ++p) {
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

// The index of the bulletin list: 200 bulletins, eight sizes from 512 kB
// to 4 MB (links to eight files), each titled by its size.
constexpr int kListBulletins = 200;
constexpr int kListSizes = 8;
const QString kListSystem = QStringLiteral("4242");

bool bulletinListSetUp()
{
    const QString folder = DiagnosisReference::kInfoserviceDir;
    if (QFile::exists(folder + kListSystem + QStringLiteral(".ifs")))
        return true;
    for (int k = 0; k < kListSizes; ++k) {
        const qsizetype bytes = kBulletinBytes * (k + 1) / kListSizes;
        if (!bulletinWrite(folder + QStringLiteral("size%1.xml").arg(k),
                           bulletinXml(bytes, "Bollettino di " + QByteArray::number(bytes / 1024) + " kB")))
            return false;
    }
    QByteArray index = "[infoservice]\n";
    for (int i = 0; i < kListBulletins; ++i) {
        const QString name = QStringLiteral("list%1.xml").arg(i);
        if (!QFile::link(QStringLiteral("size%1.xml").arg(i % kListSizes), folder + name))
            return false;
        index += QByteArray::number(i + 1) + '=' + name.toLatin1() + '\n';
    }
    return bulletinWrite(folder + kListSystem + QStringLiteral(".ifs"), index);
}

// The bulletin list of a system whose index lists 200 bulletins of up to
// 4 MB, from the call that opens it until every row shows its title: the
// longest turn of the GUI thread meanwhile (its CPU time, from waking to
// waiting again; the first turn from the call on, the box shown). The
// titles are read on another thread, whose time does not count. Also
// printed: how long the list took to fill, and the longest gap between the
// ticks of a 10 ms timer (real time, the machine's load in it).
void BM_BulletinListFill(benchmark::State& state)
{
    if (!bulletinListSetUp()) {
        state.SkipWithError("cannot write the bulletins");
        return;
    }
    if (!CommonArea)
        CommonArea = new TCommonAreaA();
    if (!fc)
        fc = new TFontCollector(nullptr, "fontcollector");
    CommonArea->carDatabase.strNumeroSistema = kListSystem;
    QWidget owner;
    owner.resize(320, 240);
    owner.show();
    auto* viewer = new TMendaraTextBrowser(&owner);
    DiagnosisReference reference(&owner, DiagnosisReference::Hooks());
    DiagnosisReference::Widgets widgets;
    widgets.txtbwsInfoservice = viewer;
    reference.setWidgets(widgets);
    QCoreApplication::processEvents();

    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    double turnStart = -1;
    double longest = 0;
    const auto awake = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] {
        if (turnStart < 0)
            turnStart = threadSeconds();
    });
    const auto block = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] {
        if (turnStart >= 0)
            longest = qMax(longest, threadSeconds() - turnStart);
        turnStart = -1;
    });
    bool filled = false;
    qint64 fillMs = 0;
    qint64 longestGap = 0;
    QElapsedTimer clock;
    QGenericFormModal::setModalAnswerer([&](QGenericFormModal* dialog) -> TModalAnswer {
        auto* box = qobject_cast<TSelectBox*>(dialog);
        if (!box)
            return {true, -1, 0};
        auto* tick = new QTimer(box);
        tick->setInterval(10);
        auto since = std::make_shared<QElapsedTimer>();
        since->start();
        QObject::connect(tick, &QTimer::timeout, box, [&, box, since] {
            longestGap = qMax(longestGap, since->restart());
            for (int row = 0; row < box->count(); ++row) {
                if (box->lstbxItems->GetDescription(row).endsWith(QLatin1String(".xml")))
                    return;
            }
            filled = box->count() == kListBulletins;
            fillMs = clock.elapsed();
            box->done(-1);
        });
        tick->start();
        return {};
    });
    for (auto _ : state) {
        filled = false;
        longest = 0;
        longestGap = 0;
        clock.start();
        turnStart = threadSeconds();
        reference.chooseInfoservice();
        // The title read last ends its thread.
        while (offthread::running() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        if (!filled) {
            state.SkipWithError("the list did not fill");
            break;
        }
        state.SetIterationTime(longest);
    }
    QObject::disconnect(awake);
    QObject::disconnect(block);
    QGenericFormModal::setModalAnswerer({});
    state.counters["fill_s"] = double(fillMs) / 1000.0;
    state.counters["tick_gap_ms"] = double(longestGap);
}
BENCHMARK(BM_BulletinListFill)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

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
    reporter.limit("longest turn of the GUI thread while the titles of 200 bulletins of up to 4 MB come in",
                   "BM_BulletinListFill", 0.100);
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
    delete fc;
    fc = nullptr;
    delete CommonArea;
    CommonArea = nullptr;
    QDir::setCurrent(QDir::tempPath());
    delete bulletinDir;
    return reporter.exitCode();
}
