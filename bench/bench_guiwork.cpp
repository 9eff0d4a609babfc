// Work that once ran on the GUI thread and may take long on the board: the
// largest archive unpacked (the demo's largest, and the largest the size
// bound lets through), the swap file restored (32 MiB copied and flushed),
// and the unpacks still made on the GUI thread read as their readers read
// them (a recording's error lists, a name catalogue such as attiva).
// Each is measured as the GUI thread would have waited for it; the goal of a
// step on the GUI thread is 100 ms.
//
// The screens' unpacks that now run off the GUI thread (a technical page, a
// fault analysis, a chart's tracks, the selection's catalogues of a language
// change, the diagnosis form's documentation page, client-firm files and
// configuration) are measured twice: Before, all of it on
// the GUI thread as it once was; After, only what stays there (the call that
// hands the work off and the answer that shows its result). The iteration
// time is the GUI thread's wall time, gui_cpu_ms its CPU time.
//
// At the size bound, what stays on the GUI thread is held to the goal of a
// turn, 100 ms, printed as a ratio of it after the run: the answer of the
// client-firm files and of the configuration, whose lookup index is built
// off the GUI thread (IndexAtAnswer: as before, built by the first lookup
// at the answer), and the longest turn of the documentation and technical
// pages, shown a piece per turn up to the limit of a long page.

#include "core/offthread.h"
#include "core/tparsestrings.h"
#include "core/util.h"
#include "demo/packer/packer.h"
#include "core/tinifiles.h"
#include "diagnosis/tdiagnosistipo.h"
#include "dialogs/tactivationform.h"
#include "services/errorcatalogues.h"
#include "session/tmodulesession.h"
#include "selection/tselfendra.h"
#include "services/tcreatehtml.h"
#include "services/tprogressivepage.h"
#include "services/ttextbrowsermap.h"
#include "shell/maintenance.h"
#include "widgets/tlabel.h"
#include "widgets/ttextedit.h"
#include "widgets/ttrackchart.h"

#include "ratio_reporter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextDocument>

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

QTemporaryDir& work()
{
    static QTemporaryDir dir;
    return dir;
}

// The largest compressed data file of the demo's installation.
QString demoLargestArchive()
{
    static QString largest;
    if (!largest.isEmpty())
        return largest;
    const QString install = work().filePath(QStringLiteral("install"));
    if (!packer::buildInstallation(QStringLiteral(TESTERUI_SOURCE_DIR "/demo"), install))
        return QString();
    qint64 size = -1;
    QDirIterator it(install, {QStringLiteral("*.zip")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.size() > size) {
            size = info.size();
            largest = info.filePath();
        }
    }
    return largest;
}

// How an archive is packed. A compressed one is its plain length in four
// bytes, then a zlib stream; a scrambled one is its key byte, then the same
// block with each byte xor-ed with the key and rotated left by one. Known by
// where a zlib header stands (two bytes, the deflate method, a multiple of
// 31); an archive that reads as both or neither is not guessed at.
enum class Packing { Compressed, Scrambled, Unknown };

bool zlibHeader(unsigned cmf, unsigned flg)
{
    return (cmf & 0x0f) == 8 && (cmf >> 4) <= 7 && (cmf * 256 + flg) % 31 == 0;
}

Packing packingOf(const QString& archive)
{
    QFile file(archive);
    if (!file.open(QIODevice::ReadOnly))
        return Packing::Unknown;
    const QByteArray head = file.read(7);
    if (head.size() < 7)
        return Packing::Unknown;
    const auto byte = [&head](int i) { return unsigned(static_cast<unsigned char>(head[i])); };
    const auto unscrambled = [&byte](int i) { return (((byte(i) >> 1) | (byte(i) << 7)) & 0xff) ^ byte(0); };
    const bool compressed = zlibHeader(byte(4), byte(5));
    const bool scrambled = zlibHeader(unscrambled(5), unscrambled(6));
    if (compressed == scrambled)
        return Packing::Unknown;
    return compressed ? Packing::Compressed : Packing::Scrambled;
}

// Each archive with the unpack its reader uses: the plain one for a
// compressed archive, the installation's mask for a scrambled one.
void unpack(benchmark::State& state, const QString& archive)
{
    if (archive.isEmpty()) {
        state.SkipWithError("no archive");
        return;
    }
    const Packing packing = packingOf(archive);
    if (packing == Packing::Unknown) {
        state.SkipWithError("the archive is neither compressed nor scrambled");
        return;
    }
    const QString target = work().filePath(QStringLiteral("unpacked"));
    for (auto _ : state) {
        if (packing == Packing::Compressed ? !uncompressFile(archive, target)
                                           : !uncompressCryptedFile(archive, target, crypt_constants::contentMaskA)) {
            state.SkipWithError("not unpacked");
            return;
        }
    }
    state.counters["packed_bytes"] = double(QFileInfo(archive).size());
    state.counters["plain_bytes"] = double(QFileInfo(target).size());
    state.counters["scrambled"] = packing == Packing::Scrambled ? 1 : 0;
}

void BM_UnpackDemoLargest(benchmark::State& state)
{
    unpack(state, demoLargestArchive());
}

// Catalogue-like text (lines of codes and words) of the largest size allowed.
void BM_UnpackLargestAllowed(benchmark::State& state)
{
    const QString archive = work().filePath(QStringLiteral("largest.zip"));
    if (!QFile::exists(archive)) {
        QByteArray text;
        text.reserve(int(kMaxPlainBytes));
        QRandomGenerator random(7);
        while (text.size() + 64 < kMaxPlainBytes)
            text += "P" + QByteArray::number(random.bounded(100000)) + ";errore " + QByteArray::number(random.bounded(1000000), 16)
                    + " del circuito;" + QByteArray::number(random.bounded(10)) + "\n";
        const QString plain = work().filePath(QStringLiteral("largest.txt"));
        QFile file(plain);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return state.SkipWithError("no plain file");
        file.close();
        if (!compressFile(plain, archive))
            return state.SkipWithError("not packed");
    }
    unpack(state, archive);
}

void BM_SwapRestore(benchmark::State& state)
{
    const QString dir = work().filePath(QStringLiteral("swap"));
    QDir().mkpath(dir);
    QFile copy(dir + QStringLiteral("/swap"));
    if (!copy.exists()) {
        if (!copy.open(QIODevice::WriteOnly) || copy.write(QByteArray(int(maintenance::kSwapFileSize), 's'))
                                                    != maintenance::kSwapFileSize)
            return state.SkipWithError("no reference copy");
        copy.close();
    }
    for (auto _ : state) {
        QFile::remove(dir + QStringLiteral("/swapfile"));
        if (maintenance::restoreSwapFile(dir) != maintenance::SwapRestore::Restored)
            return state.SkipWithError("not restored");
    }
}

// A fixed-width catalogue of the largest size an archive may unpack to.
QByteArray largestFixedWidth(int shortWidth, int width, bool hex)
{
    QByteArray text;
    text.reserve(int(kMaxPlainBytes));
    for (qint64 code = 1; text.size() + width <= kMaxPlainBytes; ++code) {
        QByteArray r = QByteArray::number(code, hex ? 16 : 10).toUpper().rightJustified(8, ' ') + ';'
                       + ("Voce " + QByteArray::number(code)).leftJustified(shortWidth - 1, ' ', true) + ';';
        r += QByteArray(width - 1 - r.size(), ' ');
        text += r + '\n';
    }
    return text;
}

bool packed(const QString& archive, const QByteArray& text, bool scrambled)
{
    const QString plain = archive + QStringLiteral(".src");
    QFile file(plain);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return false;
    file.close();
    const bool ok = scrambled ? cryptFile(plain, archive) : compressFile(plain, archive);
    QFile::remove(plain);
    return ok;
}

// The error lists of a recording's replay (the road test's readFileErrori):
// the standard list, the list of lists and the maker's list unpacked and read.
void readErrors(benchmark::State& state, const QString& folder, int type)
{
    for (auto _ : state) {
        const TErrorCatalogues errors = readErrorCatalogues(folder, type);
        if (!errors.sae)
            return state.SkipWithError("not read");
        if (errors.maker != errors.sae)
            delete errors.maker;
        delete errors.sae;
    }
}

void BM_ErrorListsDemo(benchmark::State& state)
{
    if (demoLargestArchive().isEmpty())
        return state.SkipWithError("no demo");
    readErrors(state, work().filePath(QStringLiteral("install/plugins/diagnosi/text/ita")), 1);
}

void BM_ErrorListsLargestAllowed(benchmark::State& state)
{
    const QString folder = work().filePath(QStringLiteral("errors"));
    if (!QFile::exists(folder + QStringLiteral("/marca.zip"))) {
        QDir().mkpath(folder);
        const QByteArray largest = largestFixedWidth(71, 82, true);
        if (!packed(folder + QStringLiteral("/errlist.zip"), "1;marca;\n", false)
            || !packed(folder + QStringLiteral("/errsae.zip"), largest, true)
            || !packed(folder + QStringLiteral("/marca.zip"), largest, true))
            return state.SkipWithError("not packed");
    }
    readErrors(state, folder, 1);
}

// A name catalogue (attiva of the selection, one of a session's seven)
// unpacked and read, at the largest size allowed.
void BM_NameCatalogueLargestAllowed(benchmark::State& state)
{
    const QString archive = work().filePath(QStringLiteral("attiva.zip"));
    if (!QFile::exists(archive) && !packed(archive, largestFixedWidth(26, 107, false), false))
        return state.SkipWithError("not packed");
    const QString plain = work().filePath(QStringLiteral("attiva.txt"));
    for (auto _ : state) {
        if (!uncompressFile(archive, plain))
            return state.SkipWithError("not unpacked");
        TParseParStates names(plain, false);
        benchmark::DoNotOptimize(names.getShortDescription(7));
    }
}

// The texts of an activation dialog's message (the module's message with
// its key map, a parameter name, a unit) with module messages and parameter
// names as large as an archive may unpack to. Own: the dialog reads the
// catalogues itself (the messages and key maps at its first text, as every
// dialog of the diagnosis form did, the parameter and unit catalogues as
// each text did). Given: the session's tables, read off the screen's thread.
QString activationTextFolder()
{
    const QString root = work().filePath(QStringLiteral("acttexts"));
    const QString dir = root + QStringLiteral("/ita");
    if (QFile::exists(dir + QStringLiteral("/messag.zip")))
        return dir;
    QDir().mkpath(dir);
    QByteArray messages;
    messages.reserve(int(kMaxPlainBytes));
    messages += "0;Messaggio generico;\n";
    for (int code = 1; messages.size() + 80 < kMaxPlainBytes; ++code)
        messages += QByteArray::number(code) + ";Premere F1 per il passo " + QByteArray::number(code)
                    + "@ della procedura;\n";
    QFile keyMaps(root + QStringLiteral("/tasti.txt"));
    QFile units(dir + QStringLiteral("/umis.txt"));
    if (!packed(dir + QStringLiteral("/messag.zip"), messages, false)
        || !packed(dir + QStringLiteral("/param.zip"), largestFixedWidth(26, 107, false), false)
        || !keyMaps.open(QIODevice::WriteOnly) || keyMaps.write("0;#ESC=5#;\n7;#F1=4#;\n") < 0
        || !units.open(QIODevice::WriteOnly) || units.write("giri/min\nV\n") < 0)
        return QString();
    return dir;
}

void activationTexts(benchmark::State& state, bool given)
{
    const QString dir = activationTextFolder();
    if (dir.isEmpty())
        return state.SkipWithError("not packed");
    modulesession::Catalogues session;
    if (given)
        session = modulesession::loadCatalogues(dir);
    TActivationForm::TTextTables tables;
    tables.messages = session.messages;
    tables.keyMaps = session.keyMaps;
    tables.units = session.units;
    tables.parStates[0] = session.parameters;
    const auto texts = [&dir, &tables] {
        TActivationForm dialog(nullptr, dir, QString(), 0.4f, QStringLiteral("A"));
        dialog.setTextTables(tables);
        QString lines[4];
        QString keys;
        dialog.GetStringMessage(7, 0, 0, lines[0], lines[1], lines[2], lines[3], keys);
        dialog.GetStringMessage(7, 1, 1, lines[0], lines[1], lines[2], lines[3], keys);
        dialog.GetStringMessage(1, 10, 2, lines[0], lines[1], lines[2], lines[3], keys);
        return !lines[0].isEmpty() && !lines[1].isEmpty() && lines[2] == QLatin1String("V");
    };
    // The archives are unpacked beside themselves by the first reader: each
    // later dialog only reads.
    bool shown = texts();
    for (auto _ : state)
        shown = shown && texts();
    if (!shown)
        state.SkipWithError("texts missing");
    for (TParseStrings* table : {static_cast<TParseStrings*>(session.ecu), static_cast<TParseStrings*>(session.activations),
                                 static_cast<TParseStrings*>(session.infos), static_cast<TParseStrings*>(session.parameters),
                                 static_cast<TParseStrings*>(session.states), session.possibleStates, session.units,
                                 session.messages, session.keyMaps})
        delete table;
}

void BM_ActivationTextsOwnLargest(benchmark::State& state)
{
    activationTexts(state, false);
}

void BM_ActivationTextsGivenLargest(benchmark::State& state)
{
    activationTexts(state, true);
}

// ---- Screens' unpacks, GUI-thread time before and after -------------------

double guiCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Wall and CPU time of the GUI thread, summed over the parts measured.
struct GuiTime
{
    double wallMs = 0;
    double cpuMs = 0;
    template <typename F>
    void add(F&& part)
    {
        QElapsedTimer wall;
        const double cpu = guiCpuMs();
        wall.start();
        part();
        wallMs += double(wall.nsecsElapsed()) / 1e6;
        cpuMs += guiCpuMs() - cpu;
    }
};

void reportGuiTime(benchmark::State& state, double cpuMs)
{
    state.counters["gui_cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
}

// Before: prepare and show on the GUI thread. After: prepare handed off,
// show at the answer; the wait between is the work's thread's, not counted.
template <typename Prepare, typename Show>
void guiBeforeAfter(benchmark::State& state, bool after, Prepare prepare, Show show)
{
    double cpuTotal = 0;
    QObject context;
    for (auto _ : state) {
        GuiTime gui;
        if (!after) {
            gui.add([&] { show(prepare()); });
        } else {
            bool answered = false;
            gui.add([&] {
                offthread::run(&context, prepare, [&](auto result) {
                    gui.add([&] { show(std::move(result)); });
                    answered = true;
                });
            });
            while (!answered)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        state.SetIterationTime(gui.wallMs / 1e3);
        cpuTotal += gui.cpuMs;
    }
    reportGuiTime(state, cpuTotal);
}

QString demoFile(const QString& pattern, const QString& pathPart)
{
    if (demoLargestArchive().isEmpty())
        return QString();
    QString largest;
    qint64 size = -1;
    QDirIterator it(work().filePath(QStringLiteral("install")), {pattern}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.filePath().contains(pathPart) && info.size() > size) {
            size = info.size();
            largest = info.filePath();
        }
    }
    return largest;
}

bool packText(const QString& archive, const QByteArray& text, bool scrambled = false)
{
    return QFile::exists(archive) || packed(archive, text, scrambled);
}

// A technical page: unpacked, then shown in the page browser.
void manualPage(benchmark::State& state, const QString& archive, bool after)
{
    if (archive.isEmpty())
        return state.SkipWithError("no page");
    const QString page = work().filePath(QStringLiteral("page.htm"));
    TTextEdit browser(nullptr, "textBrowser", work().path());
    browser.resize(320, 180);
    guiBeforeAfter(
        state, after, [archive, page] { return uncompressFile(archive, page); },
        [&](bool unpacked) {
            if (!unpacked || !browser.setSource(page, QFileInfo(archive).absolutePath()))
                return;
            browser.zoomTo(13);
        });
    state.counters["plain_bytes"] = double(QFileInfo(page).size());
}

QString largestManualPage()
{
    const QString archive = work().filePath(QStringLiteral("manpage.zip"));
    QByteArray html = "<html><body>";
    html.reserve(int(kMaxPlainBytes));
    for (int i = 0; html.size() + 200 < kMaxPlainBytes - 32; ++i)
        html += "<p>Passo " + QByteArray::number(i) + ": scollegare il connettore, misurare la resistenza "
                "tra i piedini e annotare il valore.</p>\n";
    html += "</body></html>";
    return packText(archive, html) ? archive : QString();
}

void BM_ManualPageBeforeDemo(benchmark::State& s) { manualPage(s, demoFile(QStringLiteral("*.zip"), "man_proc/ita"), false); }
void BM_ManualPageAfterDemo(benchmark::State& s) { manualPage(s, demoFile(QStringLiteral("*.zip"), "man_proc/ita"), true); }
void BM_ManualPageBeforeLargestAllowed(benchmark::State& s) { manualPage(s, largestManualPage(), false); }
void BM_ManualPageAfterLargestAllowed(benchmark::State& s) { manualPage(s, largestManualPage(), true); }

// A fault analysis: the description unpacked, its step pages built, the
// first one shown.
void faultAnalysis(benchmark::State& state, const QString& archive, const QString& textDir, bool after)
{
    if (archive.isEmpty() || textDir.isEmpty())
        return state.SkipWithError("no fault analysis");
    const QString folder = work().filePath(QStringLiteral("fault"));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    TTextBrowserMap browser(nullptr, "textBrowserDatiVQ");
    browser.resize(320, 180);
    guiBeforeAfter(
        state, after,
        [archive, folder, textDir] {
            const QString description = folder + QStringLiteral("/index.dat");
            QFile::remove(description);
            uncompressFile(archive, description);
            TCreateHtml builder;
            return builder.create_VQ_INSIDE(folder, textDir);
        },
        [&](const QString& first) { browser.setSource(first, 3); });
    state.counters["plain_bytes"] = double(QFileInfo(folder + QStringLiteral("/index.dat")).size());
    QDir(folder).removeRecursively();
}

QString demoFaultText()
{
    const QString list = demoFile(QStringLiteral("paragrafi.txt"), "vq/vqe/text/ita");
    return list.isEmpty() ? QString() : QFileInfo(list).absolutePath();
}

QString largestFaultAnalysis()
{
    const QString archive = work().filePath(QStringLiteral("fault.zip"));
    QByteArray text;
    text.reserve(int(kMaxPlainBytes));
    constexpr int kParagraphs = 400;
    text += "[INTESTAZIONE]\nNUMERO PARAGRAFI=" + QByteArray::number(kParagraphs) + "\nTITOLO PRINCIPALE=100;\n";
    for (int p = 1; p <= kParagraphs; ++p)
        text += "TITOLO PARAGRAFO" + QByteArray::number(p) + "=101;\n";
    const int rows = int((kMaxPlainBytes - text.size() - 64 * kParagraphs) / kParagraphs / 26);
    for (int p = 1; p <= kParagraphs; ++p) {
        const QByteArray n = QByteArray::number(p);
        text += "[PARAGRAFO" + n + "]\nNUMERO PARAMETRIPAR" + n + "=" + QByteArray::number(rows) + "\n";
        for (int j = 1; j <= rows; ++j)
            text += "PAR" + n + "PARAMETRO" + QByteArray::number(j) + "=20" + QByteArray::number(1 + j % 3) + ";\n";
    }
    return packText(archive, text) ? archive : QString();
}

void BM_FaultAnalysisBeforeDemo(benchmark::State& s)
{
    faultAnalysis(s, demoFile(QStringLiteral("*.zip"), "vq/vqe/data/vqe101/P"), demoFaultText(), false);
}
void BM_FaultAnalysisAfterDemo(benchmark::State& s)
{
    faultAnalysis(s, demoFile(QStringLiteral("*.zip"), "vq/vqe/data/vqe101/P"), demoFaultText(), true);
}
void BM_FaultAnalysisBeforeLargestAllowed(benchmark::State& s)
{
    faultAnalysis(s, largestFaultAnalysis(), demoFaultText(), false);
}
void BM_FaultAnalysisAfterLargestAllowed(benchmark::State& s)
{
    faultAnalysis(s, largestFaultAnalysis(), demoFaultText(), true);
}

// A chart's saved tracks: read, then put in place. The demo has no saved
// chart: a recording's size stands for it (four tracks of 1,200 points, a
// twenty-minute ride at a point a second); at the bound one track file
// unpacks to the largest size allowed.
QString savedChart(const QString& name, int tracks, int points)
{
    const QString folder = work().filePath(name);
    if (QFile::exists(folder + QStringLiteral("/tracks_config")))
        return folder;
    QDir().mkpath(folder);
    TGraphic chart;
    chart.resize(320, 180);
    chart.setAbscissaMinMaxValues(0.0f, float(points));
    for (int t = 0; t < tracks; ++t) {
        chart.addTrack(0, 0, float(points), 0.0f, 6000.0f, 0.0f, 1, Qt::green, Qt::white, QBrush());
        for (int i = 0; i < points; ++i)
            chart.addPoint(unsigned(t), float(i), float((i * 37 + t * 101) % 6000), false);
    }
    return chart.saveTracksToFile(folder) ? folder : QString();
}

void trackChart(benchmark::State& state, const QString& folder, bool after)
{
    if (folder.isEmpty())
        return state.SkipWithError("no chart");
    TGraphic chart;
    chart.resize(320, 180);
    const QString temporary = getTemporanyPath();
    guiBeforeAfter(
        state, after, [folder, temporary] { return TGraphic::readSavedTracks(folder, temporary); },
        [&](TGraphic::SavedTracks saved) {
            if (!chart.applySavedTracks(std::move(saved)))
                state.SkipWithError("not loaded");
        });
}

// A track file holds 9 bytes a point after its head.
constexpr int kLargestTrackPoints = int((kMaxPlainBytes - 256) / 9);

void BM_TrackChartBeforeDemo(benchmark::State& s) { trackChart(s, savedChart(QStringLiteral("chart"), 4, 1200), false); }
void BM_TrackChartAfterDemo(benchmark::State& s) { trackChart(s, savedChart(QStringLiteral("chart"), 4, 1200), true); }
void BM_TrackChartBeforeLargestAllowed(benchmark::State& s)
{
    trackChart(s, savedChart(QStringLiteral("chartmax"), 1, kLargestTrackPoints), false);
}
void BM_TrackChartAfterLargestAllowed(benchmark::State& s)
{
    trackChart(s, savedChart(QStringLiteral("chartmax"), 1, kLargestTrackPoints), true);
}


// The selection's catalogues of a language change (the connector positions'
// names, the activations' names unpacked when packed, and read), then a
// position named. A packed file's plain file is removed before each read, as
// a language switch finds it; the demo ships it plain.
void selectionLanguage(benchmark::State& state, const QString& automap, const QString& attiva, bool after)
{
    if (automap.isEmpty() || attiva.isEmpty())
        return state.SkipWithError("no catalogues");
    const QString folder = work().filePath(QStringLiteral("selang"));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const bool packedFile = attiva.endsWith(QLatin1String(".zip"));
    if (!QFile::copy(attiva, folder + (packedFile ? QStringLiteral("/attiva.zip") : QStringLiteral("/attiva.txt"))))
        return state.SkipWithError("not copied");
    TLabel label(nullptr, "lblDC_PosConnettore");
    guiBeforeAfter(
        state, after,
        [automap, folder, packedFile] {
            if (packedFile)
                QFile::remove(folder + QStringLiteral("/attiva.txt"));
            return TSelFendraForm::readLanguageTables(automap, folder);
        },
        [&](TSelFendraForm::LanguageTables tables) {
            label.setText(QStringLiteral("Posizione connettore: \n") + tables.automap->getShortDescription(3105)
                          + tables.attiva->getShortDescription(7));
        });
    state.counters["plain_bytes"] = double(QFileInfo(folder + QStringLiteral("/attiva.txt")).size());
}

QString demoAutomap()
{
    return demoFile(QStringLiteral("automap.txt"), "selplant/text/ita");
}

QString largestAttiva()
{
    const QString archive = work().filePath(QStringLiteral("attivamax.zip"));
    return packText(archive, largestFixedWidth(26, 107, false)) ? archive : QString();
}

void BM_SelectionLanguageBeforeDemo(benchmark::State& s)
{
    selectionLanguage(s, demoAutomap(), demoFile(QStringLiteral("attiva.txt"), "diagnosi/text/ita"),
                      false);
}
void BM_SelectionLanguageAfterDemo(benchmark::State& s)
{
    selectionLanguage(s, demoAutomap(), demoFile(QStringLiteral("attiva.txt"), "diagnosi/text/ita"),
                      true);
}
void BM_SelectionLanguageBeforeLargestAllowed(benchmark::State& s)
{
    selectionLanguage(s, demoAutomap(), largestAttiva(), false);
}
void BM_SelectionLanguageAfterLargestAllowed(benchmark::State& s)
{
    selectionLanguage(s, demoAutomap(), largestAttiva(), true);
}

// The control-unit choice list before a check: ecu.zip unpacked (its plain
// file is gone each time, as after a language switch), ecu.txt and scan.txt
// read, a row named. Still on the GUI thread: its callers take the choice as
// they return.
void unitChoiceList(benchmark::State& state, const QString& ecuArchive, const QString& scan)
{
    if (ecuArchive.isEmpty() || scan.isEmpty())
        return state.SkipWithError("no catalogues");
    const QString plain = work().filePath(QStringLiteral("ecuchoice.txt"));
    double cpuTotal = 0;
    for (auto _ : state) {
        QFile::remove(plain);
        GuiTime gui;
        gui.add([&] {
            uncompressFile(ecuArchive, plain);
            TParseParStates ecuTexts(plain, false);
            TParseStrings scanTexts(scan, false, 10, false);
            benchmark::DoNotOptimize(ecuTexts.getShortDescription(7) + scanTexts.getShortDescription(7));
        });
        state.SetIterationTime(gui.wallMs / 1e3);
        cpuTotal += gui.cpuMs;
    }
    reportGuiTime(state, cpuTotal);
    state.counters["plain_bytes"] = double(QFileInfo(plain).size());
}

void BM_UnitChoiceListStaysDemo(benchmark::State& s)
{
    unitChoiceList(s, demoFile(QStringLiteral("ecu.zip"), "diagnosi/text/ita"), demoFile(QStringLiteral("scan.txt"), "plugins/text/ita"));
}
QString largestEcuNames()
{
    const QString archive = work().filePath(QStringLiteral("ecumax.zip"));
    return packText(archive, largestFixedWidth(26, 107, false)) ? archive : QString();
}

// The units' names at the archives' bound, the scan names as the demo's.
void BM_UnitChoiceListStaysLargestAllowed(benchmark::State& s)
{
    unitChoiceList(s, largestEcuNames(), demoFile(QStringLiteral("scan.txt"), "plugins/text/ita"));
}

// The scan names too at 16 MiB: a plain file no archive bound holds, the
// worst case an installation could bring.
void BM_UnitChoiceListStaysLargestScanNames(benchmark::State& s)
{
    const QString scan = work().filePath(QStringLiteral("scanmax.txt"));
    if (!QFile::exists(scan)) {
        QByteArray text;
        text.reserve(int(kMaxPlainBytes));
        for (int code = 1; text.size() + 40 <= kMaxPlainBytes; ++code)
            text += QByteArray::number(code) + ";Centralina " + QByteArray::number(code) + ";\n";
        QFile file(scan);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return s.SkipWithError("no scan names");
    }
    unitChoiceList(s, largestEcuNames(), scan);
}

// The diagnosis form's documentation page: unpacked into the private
// folder, read line by line and shown in the page's text box.
void documentationPage(benchmark::State& state, const QString& archive, bool after)
{
    if (archive.isEmpty())
        return state.SkipWithError("no documentation page");
    const QString page = work().filePath(QStringLiteral("docum.htm"));
    TTextEdit box(nullptr, "txtBswReportDocum", QString());
    box.resize(540, 440);
    guiBeforeAfter(
        state, after,
        [archive, page] { return diagnosistipo::readPackedPage(archive, page); },
        [&](const QString& text) {
            box.setText(text);
            box.scrollBy(25, 0);
        });
    state.counters["plain_bytes"] = double(QFileInfo(page).size());
    QFile::remove(page);
}

QString largestDocumentationPage()
{
    const QString archive = work().filePath(QStringLiteral("docum.zip"));
    QByteArray html = "<html><body>\n";
    html.reserve(int(kMaxPlainBytes));
    for (int i = 0; html.size() + 200 < kMaxPlainBytes - 32; ++i)
        html += "<p>Sistema " + QByteArray::number(i) + ": centralina di iniezione, connettore a 48 vie, "
                "alimentazione dal rel\xe8 principale.</p>\n";
    html += "</body></html>\n";
    return packText(archive, html, true) ? archive : QString();
}

void BM_DocumentationBeforeDemo(benchmark::State& s) { documentationPage(s, demoFile(QStringLiteral("*.zip"), "docum/"), false); }
void BM_DocumentationAfterDemo(benchmark::State& s) { documentationPage(s, demoFile(QStringLiteral("*.zip"), "docum/"), true); }
void BM_DocumentationBeforeLargestAllowed(benchmark::State& s) { documentationPage(s, largestDocumentationPage(), false); }
void BM_DocumentationAfterLargestAllowed(benchmark::State& s) { documentationPage(s, largestDocumentationPage(), true); }

// The diagnosis form's client-firm files: the reference values and the
// error list unpacked and read; the table of at most 159 values taken from
// them at the answer.
struct FirmFiles
{
    std::shared_ptr<TIniFiles> vqp;
    QStringList errorCodes;
};

// The form builds the lookup index of its files off the GUI thread;
// indexAtAnswer measures the files as read before, the index built by the
// first lookup at the answer.
void firmFiles(benchmark::State& state, const QString& vqp, const QString& vqe, bool after, bool indexAtAnswer = false)
{
    if (vqp.isEmpty() || vqe.isEmpty())
        return state.SkipWithError("no client-firm files");
    const QString target = work().filePath(QStringLiteral("firm.ini"));
    guiBeforeAfter(
        state, after,
        [vqp, vqe, target, indexAtAnswer] {
            FirmFiles files;
            QStringList sections{QStringLiteral("numpar")};
            for (int i = 1; i <= 159; ++i)
                sections.append(QStringLiteral("par%1").arg(i));
            if (indexAtAnswer && diagnosistipo::unpackArchive(vqp, target))
                files.vqp = std::make_shared<TIniFiles>(target, true);
            else if (!indexAtAnswer)
                files.vqp = diagnosistipo::readPackedIni(vqp, target, sections);
            if (diagnosistipo::unpackArchive(vqe, target)) {
                const TIniFiles errors(target, true);
                const int count = errors.GetIntegerValue(QStringLiteral("error"), QStringLiteral("count"), 10, 0);
                for (int i = 1; i <= count; ++i)
                    files.errorCodes.append(errors.GetStringValue(QStringLiteral("error"),
                                                                  QStringLiteral("error%1").arg(i),
                                                                  QStringLiteral("null"))
                                                .toLower());
            }
            QFile::remove(target);
            return files;
        },
        [&](const FirmFiles& files) {
            if (!files.vqp || files.errorCodes.isEmpty())
                return state.SkipWithError("not read");
            const int count = qMin(159, files.vqp->GetIntegerValue(QStringLiteral("numpar"), QStringLiteral("count"), 10, -1));
            for (int i = 0; i < count; ++i) {
                const QString section = QStringLiteral("par%1").arg(i + 1);
                benchmark::DoNotOptimize(files.vqp->GetIntegerValue(section, QStringLiteral("id"), 10, -1));
                benchmark::DoNotOptimize(files.vqp->GetStringValue(section, QStringLiteral("min"), QString()));
                benchmark::DoNotOptimize(files.vqp->GetStringValue(section, QStringLiteral("minacc"), QString()));
            }
        });
}

// Reference values and an error list, each as large as an archive may
// unpack to.
std::pair<QString, QString> largestFirmFiles()
{
    const QString vqp = work().filePath(QStringLiteral("vqp.zip"));
    const QString vqe = work().filePath(QStringLiteral("vqe.zip"));
    QByteArray ref = "[numpar]\ncount=159\n";
    ref.reserve(int(kMaxPlainBytes));
    for (int i = 1; ref.size() + 100 < kMaxPlainBytes - 32; ++i)
        ref += "[par" + QByteArray::number(i) + "]\nid=" + QByteArray::number(i) + "\nmin=750\nminacc=900\n";
    QByteArray errors;
    errors.reserve(int(kMaxPlainBytes));
    const int count = int((kMaxPlainBytes - 64) / 20);
    errors += "[error]\ncount=" + QByteArray::number(count) + "\n";
    for (int i = 1; i <= count; ++i)
        errors += "error" + QByteArray::number(i) + "=P" + QByteArray::number(i % 10000).rightJustified(4, '0') + "\n";
    if (!packText(vqp, ref, true) || !packText(vqe, errors, true))
        return {};
    return {vqp, vqe};
}

void BM_ClientFirmFilesBeforeDemo(benchmark::State& s)
{
    firmFiles(s, demoFile(QStringLiteral("vqp_101.zip"), "vq/vqp"), demoFile(QStringLiteral("vqe101.zip"), "vq/vqe"), false);
}
void BM_ClientFirmFilesAfterDemo(benchmark::State& s)
{
    firmFiles(s, demoFile(QStringLiteral("vqp_101.zip"), "vq/vqp"), demoFile(QStringLiteral("vqe101.zip"), "vq/vqe"), true);
}
void BM_ClientFirmFilesBeforeLargestAllowed(benchmark::State& s)
{
    const auto files = largestFirmFiles();
    firmFiles(s, files.first, files.second, false);
}
void BM_ClientFirmFilesAfterLargestAllowed(benchmark::State& s)
{
    const auto files = largestFirmFiles();
    firmFiles(s, files.first, files.second, true);
}

// The diagnosis form's configuration ("tipo"): unpacked and read as the
// form starts, its pages and lists taken from it at the answer.
void tipoConfiguration(benchmark::State& state, const QString& archive, bool after, bool indexAtAnswer = false)
{
    if (archive.isEmpty())
        return state.SkipWithError("no configuration");
    const QString unpacked = work().filePath(QStringLiteral("tipo.ini.1"));
    const QString target = work().filePath(QStringLiteral("tipo.ini"));
    guiBeforeAfter(
        state, after,
        [archive, unpacked, indexAtAnswer]() -> std::shared_ptr<TIniFiles> {
            if (!indexAtAnswer)
                return diagnosistipo::readPackedIni(archive, unpacked, diagnosistipo::tipoStartSections());
            if (!diagnosistipo::unpackArchive(archive, unpacked))
                return nullptr;
            return std::make_shared<TIniFiles>(unpacked, true);
        },
        [&](const std::shared_ptr<TIniFiles>& tipo) {
            if (!tipo)
                return state.SkipWithError("not unpacked");
            QFile::remove(target);
            QFile::rename(unpacked, target);
            const QString configuration = QStringLiteral("configuration");
            for (const char* key : {"simplep_page", "p_s_page", "dtc_page", "att_page", "imp_page", "info_page",
                                    "st_page", "function"})
                benchmark::DoNotOptimize(tipo->GetBooleanValue(configuration, QLatin1String(key), false));
            benchmark::DoNotOptimize(tipo->GetStringValue(QStringLiteral("immagine"), QStringLiteral("nome"), QString()));
            benchmark::DoNotOptimize(tipo->GetIntegerValue(QStringLiteral("snap"), QStringLiteral("number"), 10, -1));
        });
    QFile::remove(target);
}

QString largestTipoConfiguration()
{
    const QString archive = work().filePath(QStringLiteral("tipo.zip"));
    QByteArray ini = "[configuration]\np_s_page=true\ndtc_page=true\n[snap]\nnumber=1\n";
    ini.reserve(int(kMaxPlainBytes));
    for (int i = 0; ini.size() + 100 < kMaxPlainBytes - 32; ++i)
        ini += "[cella" + QByteArray::number(i) + "]\nx=10\ny=20\nparametro=" + QByteArray::number(i) + "\n";
    return packText(archive, ini, true) ? archive : QString();
}

void BM_TipoConfigurationBeforeDemo(benchmark::State& s) { tipoConfiguration(s, demoFile(QStringLiteral("sp*0_*.zip"), "tiposp"), false); }
void BM_TipoConfigurationAfterDemo(benchmark::State& s) { tipoConfiguration(s, demoFile(QStringLiteral("sp*0_*.zip"), "tiposp"), true); }
void BM_TipoConfigurationBeforeLargestAllowed(benchmark::State& s) { tipoConfiguration(s, largestTipoConfiguration(), false); }
void BM_TipoConfigurationAfterLargestAllowed(benchmark::State& s) { tipoConfiguration(s, largestTipoConfiguration(), true); }

// As the files were read before their index was built off the GUI thread.
void BM_ClientFirmFilesIndexAtAnswerLargestAllowed(benchmark::State& s)
{
    const auto files = largestFirmFiles();
    firmFiles(s, files.first, files.second, true, true);
}
void BM_TipoConfigurationIndexAtAnswerLargestAllowed(benchmark::State& s)
{
    tipoConfiguration(s, largestTipoConfiguration(), true, true);
}

// ---- Longest GUI-thread turn at the size bound ------------------------------

// The documentation page and the technical page as their forms show them:
// unpacked and read off the GUI thread (not timed), then the first screen
// at the answer and the rest a piece per turn of the event loop. The
// iteration time is the longest of those turns, the answer's included
// (thread CPU time, painted), against the goal of 100 ms.
template <typename Answer>
void longestTurn(benchmark::State& state, TTextEdit* view, TProgressivePage* display, Answer answer)
{
    int turns = 0;
    for (auto _ : state) {
        double start = guiCpuMs();
        answer();
        view->viewport()->repaint();
        double longest = guiCpuMs() - start;
        turns = 0;
        while (!display->isComplete()) {
            start = guiCpuMs();
            QCoreApplication::processEvents();
            longest = qMax(longest, guiCpuMs() - start);
            ++turns;
        }
        state.SetIterationTime(longest / 1e3);
    }
    state.counters["turns"] = turns;
}

void BM_DocumentationLongestTurnLargestAllowed(benchmark::State& state)
{
    const QString archive = largestDocumentationPage();
    if (archive.isEmpty())
        return state.SkipWithError("no documentation page");
    const QString text = diagnosistipo::readPackedPage(archive, work().filePath(QStringLiteral("docum-turns.htm")));
    if (!Qt::mightBeRichText(text))
        return state.SkipWithError("not read");
    TTextEdit view(nullptr, "txtBswReportDocum", QString());
    view.resize(540, 440);
    view.show();
    QCoreApplication::processEvents();
    auto* display = new TProgressivePage(&view);
    display->setLongPageLimit();
    longestTurn(state, &view, display, [&] {
        display->show(text);
        view.scrollBy(25, 0);
    });
    if (!display->wasCut())
        state.SkipWithError("the page was not shown to its limit");
}

void BM_ManualPageLongestTurnLargestAllowed(benchmark::State& state)
{
    const QString archive = largestManualPage();
    const QString page = work().filePath(QStringLiteral("manpage-turns.htm"));
    QString text;
    if (archive.isEmpty() || !uncompressFile(archive, page) || !TTextEdit::readPage(page, &text))
        return state.SkipWithError("no page");
    TTextEdit view(nullptr, "textBrowser", QString());
    view.resize(320, 180);
    view.show();
    QCoreApplication::processEvents();
    auto* display = new TProgressivePage(&view);
    display->setLongPageLimit();
    longestTurn(state, &view, display, [&] {
        view.setSearchPaths({QFileInfo(archive).absolutePath()});
        view.zoomTo(13);
        display->show(text);
    });
    if (!display->wasCut())
        state.SkipWithError("the page was not shown to its limit");
}

// The goals of the GUI thread's turns at the size bounds, as ratios of the
// 100 ms goal; a figure missing fails the program (the reporter's exit code).
void reportGuiTurnGoals(const benchratio::Reporter& reporter)
{
    constexpr double goal = 0.100;
    const struct
    {
        const char* label;
        const char* name;
    } goals[] = {
        {"client-firm files at the size bound, the answer", "BM_ClientFirmFilesAfterLargestAllowed"},
        {"  as before, the index built at the answer", "BM_ClientFirmFilesIndexAtAnswerLargestAllowed"},
        {"configuration (tipo) at the size bound, the answer", "BM_TipoConfigurationAfterLargestAllowed"},
        {"  as before, the index built at the answer", "BM_TipoConfigurationIndexAtAnswerLargestAllowed"},
        {"documentation page at the size bound, longest turn", "BM_DocumentationLongestTurnLargestAllowed"},
        {"  as before, the whole page set at the answer", "BM_DocumentationAfterLargestAllowed"},
        {"technical page at the size bound, longest turn", "BM_ManualPageLongestTurnLargestAllowed"},
        {"  as before, the whole page set at the answer", "BM_ManualPageAfterLargestAllowed"},
    };
    std::printf("\nGUI-thread turns at the size bounds (goal: under 100 ms per turn)\n");
    for (const auto& g : goals) {
        const bool before = g.label[0] == ' ';
        if (!reporter.has(g.name)) {
            reporter.notMeasured(g.label, g.name);
            continue;
        }
        const double ratio = reporter.seconds(g.name) / goal;
        std::printf("%s: %s = %s, %s of the goal%s\n", g.label, g.name,
                    benchratio::Reporter::human(reporter.seconds(g.name)).c_str(),
                    benchratio::decidingDigits(ratio, 1.0).c_str(),
                    before ? "" : ratio <= 1 ? " (met)" : " (NOT met)");
    }
}

} // namespace

BENCHMARK(BM_ActivationTextsOwnLargest)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ActivationTextsGivenLargest)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_ManualPageBeforeDemo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ManualPageAfterDemo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ManualPageBeforeLargestAllowed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ManualPageAfterLargestAllowed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FaultAnalysisBeforeDemo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FaultAnalysisAfterDemo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FaultAnalysisBeforeLargestAllowed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FaultAnalysisAfterLargestAllowed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_TrackChartBeforeDemo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_TrackChartAfterDemo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_TrackChartBeforeLargestAllowed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TrackChartAfterLargestAllowed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SelectionLanguageBeforeDemo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SelectionLanguageAfterDemo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SelectionLanguageBeforeLargestAllowed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SelectionLanguageAfterLargestAllowed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UnitChoiceListStaysDemo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_UnitChoiceListStaysLargestAllowed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UnitChoiceListStaysLargestScanNames)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DocumentationBeforeDemo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_DocumentationAfterDemo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_DocumentationBeforeLargestAllowed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DocumentationAfterLargestAllowed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ClientFirmFilesBeforeDemo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ClientFirmFilesAfterDemo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ClientFirmFilesBeforeLargestAllowed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ClientFirmFilesAfterLargestAllowed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_TipoConfigurationBeforeDemo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_TipoConfigurationAfterDemo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_TipoConfigurationBeforeLargestAllowed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_TipoConfigurationAfterLargestAllowed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ClientFirmFilesIndexAtAnswerLargestAllowed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_TipoConfigurationIndexAtAnswerLargestAllowed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DocumentationLongestTurnLargestAllowed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ManualPageLongestTurnLargestAllowed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ErrorListsDemo)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_ErrorListsLargestAllowed)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_NameCatalogueLargestAllowed)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_UnpackDemoLargest)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_UnpackLargestAllowed)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SwapRestore)->Unit(benchmark::kMillisecond)->Iterations(5);

// Each kind of the demo's archives (by file name), its largest: what each
// reader unpacks on the screen's thread.
void registerDemoArchives()
{
    if (demoLargestArchive().isEmpty())
        return;
    QMap<QString, QFileInfo> largest;
    QDirIterator it(work().filePath(QStringLiteral("install")), {QStringLiteral("*.zip")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QFileInfo& before = largest[info.fileName()];
        if (!before.exists() || info.size() > before.size())
            largest[info.fileName()] = info;
    }
    for (auto i = largest.cbegin(); i != largest.cend(); ++i) {
        const QString archive = i.value().filePath();
        benchmark::RegisterBenchmark(("BM_UnpackDemo/" + i.key()).toStdString().c_str(),
                                     [archive](benchmark::State& state) { unpack(state, archive); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(20);
    }
}

int main(int argc, char** argv)
{
    // The demo packer draws the installation's pictures; the activation
    // dialog and the screens' pages are widgets: the widgets' application.
    benchratio::headless();
    QApplication app(argc, argv);
    registerDemoArchives();
    benchmark::Initialize(&argc, argv);
    benchratio::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reportGuiTurnGoals(reporter);
    benchmark::Shutdown();
    return reporter.exitCode();
}
