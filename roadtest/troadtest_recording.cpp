// The road test's recordings: the file a recording is saved in, its entry
// in last50road.dat, reading it back for replay, the question on closing
// the form and the list of the last recordings.
//
// A recording is stored only packed ("rt<date><time>.dat.zip" in
// plugins/last10road/, the compressed-file layout). It is packed in memory
// and written to a named copy renamed into place, so the folder holds the
// old recording or the new one, never a part, and no plain copy. Reading
// unpacks in memory too; a plain file left there by an older save is
// packed first.
//
// The file, little-endian: plant code (i32), error-list type (i32), the
// vehicle text's length L (i32) and L Latin-1 bytes; the counts N, P, S, E
// (u16); P parameter blocks (code, unit, decimals as u16, N floats); S state
// blocks (code, N values as u16, then 2N bytes of 0); E error-slot blocks
// (N first words, N second words, u32).

#include "roadtest/troadtestform.h"

#include "core/atomicfile.h"
#include "core/globals.h"
#include "core/tclock.h"
#include "core/tparsestrings.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "link/leggikvom1.h"
#include "roadtest/toscilloscope.h"
#include "selection/last50index.h"
#include "shell/commonarea.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tfontcollector.h"
#include "widgets/tinputdata.h"
#include "widgets/tlineedit.h"
#include "widgets/tmessagebox.h"
#include "widgets/tmovie.h"
#include "widgets/tselectbox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QLoggingCategory>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {
Q_LOGGING_CATEGORY(lcRoadRecording, "tester.roadtest.recording")

QString recordingTr(const QString& text)
{
    return TTranslator::getInstance()->getTranslation(text);
}

// The comment of a recording's index entry.
constexpr int kCommentLength = 255;
// An unpacked recording is never larger than its longest vehicle text allows;
// a header announcing more belongs to something else.
constexpr qint64 kLargestRecording = 4 * 1024 * 1024;

QString recordingFolder()
{
    return strSubDirFiles + QStringLiteral("plugins/last10road");
}

void putU16(QByteArray& out, std::uint16_t v)
{
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

void putU32(QByteArray& out, std::uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char((v >> shift) & 0xFF));
}

std::uint32_t floatBits(float f)
{
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

float bitsFloat(std::uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// A state value as the file keeps it: its whole part cut to 16 bits. A value
// that is negative, missing or not a number has no such form: 65535.
std::uint16_t storedState(float v)
{
    if (!std::isfinite(v) || v < 0.0f || v >= 18446744073709551616.0f)
        return 0xFFFF;
    return std::uint16_t(std::uint64_t(v) & 0xFFFF);
}

// Reads little-endian numbers from a block, refusing to run past its end.
class RecordingReader
{
public:
    explicit RecordingReader(const QByteArray& data) : m_data(data) {}
    bool has(qint64 bytes) const { return bytes >= 0 && m_at + bytes <= m_data.size(); }
    std::uint16_t u16()
    {
        const auto* p = reinterpret_cast<const unsigned char*>(m_data.constData()) + m_at;
        m_at += 2;
        return std::uint16_t(p[0] | (p[1] << 8));
    }
    std::uint32_t u32()
    {
        const auto* p = reinterpret_cast<const unsigned char*>(m_data.constData()) + m_at;
        m_at += 4;
        return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16)
               | (std::uint32_t(p[3]) << 24);
    }
    QByteArray bytes(qint64 n)
    {
        const QByteArray out = m_data.mid(m_at, n);
        m_at += n;
        return out;
    }
    void skip(qint64 n) { m_at += n; }

private:
    const QByteArray& m_data;
    qint64 m_at = 0;
};

// The compressed-file layout in memory: a big-endian length, then zlib.
bool unpackRecording(const QByteArray& packed, QByteArray* plain)
{
    if (packed.size() < 4)
        return false;
    const auto* h = reinterpret_cast<const unsigned char*>(packed.constData());
    const qint64 expected =
        (qint64(h[0]) << 24) | (qint64(h[1]) << 16) | (qint64(h[2]) << 8) | qint64(h[3]);
    if (expected <= 0 || expected > kLargestRecording || expected > (packed.size() - 4) * 1040 + 64)
        return false;
    *plain = qUncompress(packed);
    return plain->size() == expected;
}

// A recording's name as the index gives it: a plain file name.
bool isRecordingName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".")
           && name != QLatin1String("..");
}
}

// ---- The file -------------------------------------------------------------

QByteArray TRoadTestForm::encodeRecording() const
{
    const int n = std::clamp(numSamples, 0, int(kMaxRecordedSamples));
    const int p = std::min<int>(layout.parameterCount, kMaxCharted);
    const int s = std::min<int>(layout.stateCount, kMaxCharted);
    const int e = std::min<int>(layout.errorSlots, kErrorSlots);

    // The items of every sample, oldest first, each sample's as long as the
    // layout asks; what a sample does not hold is missing.
    const int perSample = p + s + 2 * e;
    std::vector<const ValueNode*> items(size_t(n) * size_t(perSample), nullptr);
    int i = 0;
    for (const SampleNode* sample = samples; sample && i < n; sample = sample->next, ++i) {
        int k = 0;
        for (const ValueNode* v = sample->values; v && k < perSample; v = v->next, ++k)
            items[size_t(i) * size_t(perSample) + size_t(k)] = v;
    }
    const auto item = [&](int sample, int k) { return items[size_t(sample) * size_t(perSample) + size_t(k)]; };

    QByteArray out;
    const QByteArray vehicle = strVehicle.toLatin1();
    out.reserve(20 + vehicle.size() + p * (6 + 4 * n) + s * (2 + 4 * n) + e * 8 * n);
    putU32(out, std::uint32_t(loadedSystemCode));
    putU32(out, std::uint32_t(loadedMakerCode));
    putU32(out, std::uint32_t(vehicle.size()));
    out.append(vehicle);
    putU16(out, std::uint16_t(n));
    putU16(out, std::uint16_t(p));
    putU16(out, std::uint16_t(s));
    putU16(out, std::uint16_t(e));
    for (int c = 0; c < p; ++c) {
        const DisplayRecord& record = layout.parameters[size_t(c)];
        putU16(out, record.code);
        putU16(out, record.unit);
        putU16(out, record.decimals);
        for (int j = 0; j < n; ++j) {
            const ValueNode* v = item(j, c);
            putU32(out, floatBits(v ? v->value : kMissingValue));
        }
    }
    for (int c = 0; c < s; ++c) {
        putU16(out, layout.states[size_t(c)]);
        for (int j = 0; j < n; ++j) {
            const ValueNode* v = item(j, p + c);
            putU16(out, storedState(v ? v->value : kMissingValue));
        }
        out.append(QByteArray(2 * n, '\0'));
    }
    for (int c = 0; c < e; ++c) {
        for (int word = 0; word < 2; ++word) {
            for (int j = 0; j < n; ++j) {
                const ValueNode* v = item(j, p + s + 2 * c + word);
                putU32(out, v ? v->word : kMissingWord);
            }
        }
    }
    return out;
}

bool TRoadTestForm::decodeRecording(const QByteArray& data)
{
    clearRecording();
    RecordingReader in(data);
    if (!in.has(12))
        return false;
    const int plant = int(in.u32());
    const int errorList = int(in.u32());
    const qint64 length = qint32(in.u32());
    if (length < 0 || !in.has(length + 8))
        return false;
    const QString vehicle = QString::fromLatin1(in.bytes(length));
    const int n = in.u16();
    const int p = in.u16();
    const int s = in.u16();
    const int e = in.u16();
    if (n > kMaxRecordedSamples || p > kMaxCharted || s > kMaxCharted || e > kErrorSlots)
        return false;
    if (!in.has(qint64(p) * (6 + 4 * n) + qint64(s) * (2 + 4 * n) + qint64(e) * 8 * n))
        return false;

    ChannelLayout read;
    read.samples = std::uint16_t(n);
    read.parameterCount = std::uint16_t(p);
    read.stateCount = std::uint16_t(s);
    read.errorSlots = std::uint16_t(e);
    const int perSample = p + s + 2 * e;
    std::vector<std::uint32_t> words(size_t(n) * size_t(perSample), 0);
    const auto at = [&](int sample, int k) -> std::uint32_t& {
        return words[size_t(sample) * size_t(perSample) + size_t(k)];
    };
    for (int c = 0; c < p; ++c) {
        DisplayRecord& record = read.parameters[size_t(c)];
        record.code = in.u16();
        record.unit = in.u16();
        record.decimals = in.u16();
        record.curve = fileIsto && fileIsto->getLongDescription(record.code) == QLatin1String("1") ? 1 : 0;
        if (record.curve == 0)
            ++read.listedParameters;
        for (int j = 0; j < n; ++j)
            at(j, c) = in.u32();
    }
    for (int c = 0; c < s; ++c) {
        read.states[size_t(c)] = in.u16();
        for (int j = 0; j < n; ++j)
            at(j, p + c) = in.u16();
        in.skip(2 * n);
    }
    for (int c = 0; c < e; ++c) {
        for (int word = 0; word < 2; ++word) {
            for (int j = 0; j < n; ++j)
                at(j, p + s + 2 * c + word) = in.u32();
        }
    }

    loadedSystemCode = plant;
    loadedMakerCode = errorList;
    strVehicle = vehicle;
    layout = read;
    for (int c = 0; c < kMaxCharted; ++c) {
        parametriGrafico[size_t(c)].code = c < p ? read.parameters[size_t(c)].code : 0;
        parametriGrafico[size_t(c)].digits = c < p ? read.parameters[size_t(c)].decimals : 0;
    }
    for (int j = 0; j < n; ++j) {
        SampleNode* sample = appendSample();
        for (int k = 0; k < perSample; ++k) {
            const std::uint32_t w = at(j, k);
            if (k < p)
                appendItem(sample, 0, bitsFloat(w));
            else if (k < p + s)
                appendItem(sample, 1, float(w));
            else
                appendItem(sample, 2, 0.0f, w);
        }
    }
    currentSample = samples;
    viewOffset = 0;
    return true;
}

QDateTime TRoadTestForm::savingTime() const
{
    return QDateTime::currentDateTime();
}

int TRoadTestForm::writeDatiRoad()
{
    if (numSamples <= 5)
        return 0;
    layout.samples = std::uint16_t(std::min(numSamples, int(kMaxRecordedSamples)));
    const QByteArray recording = encodeRecording();

    QString comment;
    {
        TInputData input(this, "inputData", {}, recordingTr(QStringLiteral("Inserisci un commento.")), false);
        input.field()->setMaxLength(kCommentLength);
        input.moveCenterParentWidget(false);
        input.exec();
        comment = input.getString().left(kCommentLength);
    }
    return saveRecording(recording, comment);
}

int TRoadTestForm::saveRecording(const QByteArray& recording, const QString& comment)
{
    const QDateTime when = savingTime();
    const QString name = QStringLiteral("rt") + when.toString(QStringLiteral("yyyyMMdd"))
                         + when.toString(QStringLiteral("hhmmss")) + QStringLiteral(".dat");
    const QString folder = recordingFolder();
    const QString plain = folder + QLatin1Char('/') + name;
    const bool written = QDir().mkpath(folder) && TAtomicFile::writeFile(plain + QStringLiteral(".zip"), qCompress(recording));
    if (!written) {
        qCWarning(lcRoadRecording) << "the recording" << plain << "cannot be written; nothing saved";
        TMessageBox box(this, strImagesPath, 750, 550, scalefactory, 0, 0, true);
        box.setObjectName(QStringLiteral("notSavedBox"));
        box.init(true, true, true, true);
        box.setCaption(recordingTr(QStringLiteral("Attenzione")));
        box.setText(recordingTr(QStringLiteral("Impossibile salvare la prova.")), false);
        box.moveCenterParentWidget(false);
        box.exec();
        return 0;
    }
    // A plain copy of that name (an older save stopped half-way) would be
    // taken for the newer one when the recording is read.
    if (QFile::exists(plain))
        QFile::remove(plain);

    const TCarDatabase car = CommonArea ? CommonArea->carDatabase : TCarDatabase();
    TLast50Entry entry;
    entry.strMarca = car.strMarca;
    entry.iCarburante = int(std::uint16_t(car.iCarburante));
    entry.strModello = car.strModello;
    entry.strVersione = car.strVersione;
    entry.strData = QLocale::system().toString(when.date(), QLocale::ShortFormat);
    entry.strOra = when.toString(QStringLiteral("hh:mm:ss"));
    entry.iPlant = int(std::uint16_t(car.iPlantCode));
    entry.strFile = name;
    entry.strCommento = comment;
    TLast50Index index(TLast50Index::RoadTest);
    if (index.addRoadTest(entry) && !index.save())
        qCWarning(lcRoadRecording) << "the road-test index" << index.path() << "cannot be written";
    return 1;
}

void TRoadTestForm::readDatiRoad(QString name)
{
    clearRecording();
    if (!isRecordingName(name)) {
        qCWarning(lcRoadRecording) << "no recording is named" << name;
        return;
    }
    const QString plain = recordingFolder() + QLatin1Char('/') + name;
    const QString packed = plain + QStringLiteral(".zip");
    if (QFile::exists(plain)) {
        if (compressFile(plain, packed))
            QFile::remove(plain);
        else
            qCWarning(lcRoadRecording) << "the plain recording" << plain << "cannot be packed";
    }
    QFile file(packed);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcRoadRecording) << "the recording" << packed << "cannot be opened";
        return;
    }
    const QByteArray content = file.readAll();
    file.close();
    QByteArray data;
    if (!unpackRecording(content, &data) || !decodeRecording(data)) {
        clearRecording();
        qCWarning(lcRoadRecording) << "the recording" << packed << "is damaged; nothing loaded";
    }
}

// ---- Closing ----------------------------------------------------------------

bool TRoadTestForm::queryClose()
{
    const auto makeQuestion = [this](const QString& text) {
        auto* box = new TMessageBox(this, strImagesPath, 750, 550, scalefactory, 1, 0, true);
        box->setObjectName(QStringLiteral("closeQuestion"));
        box->setCaption(recordingTr(QStringLiteral("Attenzione")));
        box->setText(recordingTr(text), false);
        box->moveCenterParentWidget(false);
        return std::unique_ptr<TMessageBox>(box);
    };
    kvomThread* module = CommonArea ? CommonArea->pKvomThread : nullptr;
    if (module && module->blSystemLoaded.load() && module->isRunning()) {
        if (makeQuestion(QStringLiteral("Il sistema è in comunicazione \ncon la centralina.\nInterrompere la comunicazione?"))
                ->exec()
            != 1)
            return false;
        TMessageBox wait(this, strImagesPath, 750, 550, scalefactory, -1, 0, false);
        wait.setObjectName(QStringLiteral("closeWait"));
        wait.setCaption(recordingTr(QStringLiteral("Attendere prego")));
        wait.setText(recordingTr(QStringLiteral("Chiusura comunicazione\ncon impianto centralina\nin corso...")), false);
        wait.moveCenterParentWidget(false);
        module->startStopThread(TKvomTypes::RUN_IDLE);
        wait.show();
        QApplication::processEvents();
        // The worker ends the link at its next turn; the form does not wait
        // for it, as after a confirmation that never came.
        module->requestStopComunicazione();
        wait.close();
        timerUpdateDati->stop();
        if (module->iErrorCode.load() >= 0)
            module->resetKVOM();
    }
    if (module && module->blSystemLoaded.load() && module->iErrorCode.load() >= 0)
        module->resetKVOM();
    if (makeQuestion(QStringLiteral("Vuoi salvare la prova?"))->exec() == 1)
        writeDatiRoad();
    return true;
}

// ---- The last recordings ------------------------------------------------------

void TRoadTestForm::Last10Road()
{
    const TLast50Index index(TLast50Index::RoadTest);
    QStringList files;
    TSelectBox box(this, strImagesPath, scalefactory, recordingTr(QStringLiteral("Ultimi 10 Road Test")), 1);
    box.setObjectName(QStringLiteral("last10Road"));
    box.setMultiSelectable(false);
    const int size = std::max(CalculateScale(8.0f, scalefactory), 1);
    if (fc) {
        if (QFont* font = fc->getFont(box.lstbxItems, QStringLiteral("Arial"), size, 50, false))
            box.lstbxItems->setFont(*font);
    }
    box.setMinimumWidth(CalculateScale(700.0f, scalefactory));
    const QString blank = QStringLiteral(" ");
    for (int position = 1; position <= TLast50Index::kEntries; ++position) {
        const TLast50Entry e = index.entry(position);
        box.InserItem(e.strData + blank + e.strOra + blank + e.strMarca + blank + e.strModello + blank + e.strVersione
                      + blank + descrizioneCarburante(int(std::uint16_t(e.iCarburante))));
        files.append(e.strFile);
    }
    box.setSelected(0);
    box.moveCenterParentWidget(false);
    const int row = box.exec();
    if (row < 0 || row >= files.size() || files.at(row).isEmpty())
        return;

    readDatiRoad(files.at(row));
    readFileErrori();
    errorsShown = false;
    frmGS_GraficiSingoli->clear();
    frmGM_GraficoMultiplo->clear();
    clearListeStatiErrori();
    posizionaGraficiSingoli();
    aggiornaTitoloScalaGrafico(false);
    visualizzaGrafico(0);
    if (scrollBarConnected)
        disconnect(ScrollBar, &QScrollBar::valueChanged, this, &TRoadTestForm::ScrollBar_valueChanged);
    connect(ScrollBar, &QScrollBar::valueChanged, this, &TRoadTestForm::ScrollBar_valueChanged);
    scrollBarConnected = true;

    const int window = timeBaseSamples;
    if (numSamples < window) {
        ScrollBar->hide();
        btnPL_PC->EnableButton(false);
    } else {
        ScrollBar->show();
        ScrollBar->setEnabled(true);
        ScrollBar->setMaximum(numSamples - window);
        ScrollBar->setValue(0);
        btnPL_PC->EnableButton(true);
    }
    btnTR_PC->EnableButton(false);
    triggerDisable();
    btnST_PC->EnableButton(false);
    if (runMode == 1 && movieBlinkPlay) {
        movieBlinkPlay->show();
        movieBlinkPlay->start();
    }
}

// ---- Until the module session joins ---------------------------------------

void TRoadTestForm::readFileErrori() {}
