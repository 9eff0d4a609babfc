// Work that once ran on the GUI thread and may take long on the board: the
// largest archive unpacked (the demo's largest, and the largest the size
// bound lets through), the swap file restored (32 MiB copied and flushed),
// and the unpacks still made on the GUI thread read as their readers read
// them (a recording's error lists, a name catalogue such as attiva).
// Each is measured as the GUI thread would have waited for it; the goal of a
// step on the GUI thread is 100 ms.

#include "core/tparsestrings.h"
#include "core/util.h"
#include "demo/packer/packer.h"
#include "dialogs/tactivationform.h"
#include "services/errorcatalogues.h"
#include "session/tmodulesession.h"
#include "shell/maintenance.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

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

void unpack(benchmark::State& state, const QString& archive)
{
    if (archive.isEmpty()) {
        state.SkipWithError("no archive");
        return;
    }
    const QString target = work().filePath(QStringLiteral("unpacked"));
    for (auto _ : state) {
        if (!uncompressFile(archive, target)) {
            state.SkipWithError("not unpacked");
            return;
        }
    }
    state.counters["packed_bytes"] = double(QFileInfo(archive).size());
    state.counters["plain_bytes"] = double(QFileInfo(target).size());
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

} // namespace

BENCHMARK(BM_ActivationTextsOwnLargest)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ActivationTextsGivenLargest)->Unit(benchmark::kMillisecond)->MinTime(0.5);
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
    // The demo packer draws the installation's pictures, and the activation
    // dialog is a widget: it needs the widget application.
    QApplication app(argc, argv);
    registerDemoArchives();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
