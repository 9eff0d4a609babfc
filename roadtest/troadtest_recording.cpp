// The road test's recordings: the file a recording is saved in, its entry
// in last50road.dat, reading it back for replay, the question on closing
// the form and the list of the last recordings.
//
// A recording is stored only packed ("rt<date><time>.dat.zip" in
// plugins/last10road/, the compressed-file layout). It is packed in memory
// and written to a named copy renamed into place, so the folder holds the
// old recording or the new one, never a part, and no plain copy. Reading
// unpacks in memory too; a plain file left there by an older save is
// packed first. The file's layout is TRoadRecording's.

#include "roadtest/troadtestform.h"

#include "core/atomicfile.h"
#include "core/globals.h"
#include "core/tclock.h"
#include "core/tparsestrings.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "link/leggikvom1.h"
#include "roadtest/toscilloscope.h"
#include "roadtest/troadrecording.h"
#include "services/last50index.h"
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
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QLoggingCategory>
#include <QScrollBar>
#include <QSet>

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
    TRoadRecording r;
    r.plant = loadedSystemCode;
    r.errorListType = loadedMakerCode;
    r.vehicle = strVehicle;
    r.samples = std::clamp(chain.numSamples, 0, int(kMaxRecordedSamples));
    for (int c = 0; c < std::min<int>(channels.layout.parameterCount, kMaxCharted); ++c) {
        const DisplayRecord& d = channels.layout.parameters[size_t(c)];
        r.parameters.append({d.code, d.unit, d.decimals});
    }
    for (int c = 0; c < std::min<int>(channels.layout.stateCount, kMaxCharted); ++c)
        r.states.append(channels.layout.states[size_t(c)]);
    r.errorSlots = std::min<int>(channels.layout.errorSlots, kErrorSlots);
    r.resizeValues();

    // Each sample's items in order; what a sample does not hold is missing.
    const int p = int(r.parameters.size());
    const int s = int(r.states.size());
    const int e = r.errorSlots;
    int j = 0;
    for (const SampleNode* sample = chain.samples; sample && j < r.samples; sample = sample->next, ++j) {
        const ValueNode* v = sample->values;
        for (int c = 0; c < p; ++c, v = v ? v->next : nullptr)
            r.parameterValues[size_t(j) * size_t(p) + size_t(c)] = v ? v->value : kMissingValue;
        for (int c = 0; c < s; ++c, v = v ? v->next : nullptr)
            r.stateValues[size_t(j) * size_t(s) + size_t(c)] = TRoadRecording::stateWord(v ? v->value : kMissingValue);
        for (size_t w = 0; w < size_t(2 * e); ++w, v = v ? v->next : nullptr)
            r.errorWords[size_t(j) * size_t(2 * e) + w] = v ? v->word : kMissingWord;
    }
    return r.encode();
}

bool TRoadTestForm::decodeRecording(const QByteArray& data)
{
    clearRecording();
    TRoadRecording r;
    if (!TRoadRecording::decode(data, &r))
        return false;
    loadedSystemCode = r.plant;
    loadedMakerCode = r.errorListType;
    strVehicle = r.vehicle;

    const int p = int(r.parameters.size());
    const int s = int(r.states.size());
    const int e = r.errorSlots;
    channels.layout = ChannelLayout();
    channels.layout.samples = std::uint16_t(r.samples);
    channels.layout.parameterCount = std::uint16_t(p);
    channels.layout.stateCount = std::uint16_t(s);
    channels.layout.errorSlots = std::uint16_t(e);
    for (int c = 0; c < kMaxCharted; ++c) {
        DisplayRecord& d = channels.layout.parameters[size_t(c)];
        if (c < p) {
            d.code = r.parameters[c].code;
            d.unit = r.parameters[c].unit;
            d.decimals = r.parameters[c].decimals;
            d.curve = fileIsto && fileIsto->getLongDescription(d.code) == QLatin1String("1") ? 1 : 0;
            if (d.curve == 0)
                ++channels.layout.listedParameters;
        }
        channels.layout.states[size_t(c)] = c < s ? r.states[c] : 0;
        channels.parametriGrafico[size_t(c)].code = d.code;
        channels.parametriGrafico[size_t(c)].digits = d.decimals;
    }
    for (int j = 0; j < r.samples; ++j) {
        SampleNode* sample = appendSample();
        for (int c = 0; c < p; ++c)
            appendItem(sample, 0, r.parameterValues[size_t(j) * size_t(p) + size_t(c)]);
        for (int c = 0; c < s; ++c)
            appendItem(sample, 1, float(r.stateValues[size_t(j) * size_t(s) + size_t(c)]));
        for (size_t w = 0; w < size_t(2 * e); ++w)
            appendItem(sample, 2, 0.0f, r.errorWords[size_t(j) * size_t(2 * e) + w]);
    }
    chain.currentSample = chain.samples;
    chain.viewOffset = 0;
    return true;
}

QDateTime TRoadTestForm::savingTime() const
{
    return QDateTime::currentDateTime();
}

int TRoadTestForm::writeDatiRoad()
{
    if (chain.numSamples <= 5)
        return 0;
    channels.layout.samples = std::uint16_t(std::min(chain.numSamples, int(kMaxRecordedSamples)));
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
    // The language's own date format, as the other histories write theirs.
    entry.strData = when.date().toString(strDateFormat);
    entry.strOra = when.toString(QStringLiteral("hh:mm:ss"));
    entry.iPlant = int(std::uint16_t(car.iPlantCode));
    entry.strFile = name;
    entry.strCommento = comment;
    TLast50Index index(TLast50Index::RoadTest);
    if (index.addRoadTest(entry)) {
        if (!index.save())
            qCWarning(lcRoadRecording) << "the road-test index" << index.path() << "cannot be written";
        else
            removeDroppedRecordings(index);
    }
    return 1;
}

void TRoadTestForm::removeDroppedRecordings(const TLast50Index& index)
{
    // The index owns the recordings it names: one goes when its entry leaves
    // the fifty, by the name the entry gave. A file that no entry names
    // stays: a missing or damaged index names none, and a recording is not
    // deleted on a guess.
    QSet<QString> named;
    for (const TLast50Entry& e : index.entries())
        named.insert(e.strFile);
    for (const QString& name : index.droppedFiles()) {
        if (!isRecordingName(name) || named.contains(name))
            continue;
        const QString plain = recordingFolder() + QLatin1Char('/') + name;
        for (const QString& file : {plain + QStringLiteral(".zip"), plain}) {
            if (QFileInfo(file).isFile() && QFile::remove(file))
                qCInfo(lcRoadRecording) << "the recording" << file << "left the index; removed";
        }
    }
}

bool TRoadTestForm::readDatiRoad(QString name)
{
    clearRecording();
    if (!isRecordingName(name)) {
        qCWarning(lcRoadRecording) << "no recording is named" << name;
        return false;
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
        return false;
    }
    // Sized before it is read: packed, a recording cannot outgrow its
    // content by more than zlib's few bytes a block.
    constexpr qint64 kLargestPacked = 4 + kLargestRecording + kLargestRecording / 64 + 1024;
    if (file.size() > kLargestPacked) {
        qCWarning(lcRoadRecording) << "the recording" << packed << "has" << file.size()
                                   << "bytes, more than a recording may hold";
        clearRecording();
        return false;
    }
    const QByteArray content = file.readAll();
    file.close();
    QByteArray data;
    if (!unpackRecording(content, &data) || !decodeRecording(data)) {
        clearRecording();
        qCWarning(lcRoadRecording) << "the recording" << packed << "is damaged; nothing loaded";
        return false;
    }
    return true;
}

void TRoadTestForm::tellRecordingUnreadable(const QString& name)
{
    // The file is left as it is: it may be looked at, or copied off.
    const QString packed = isRecordingName(name) ? name + QStringLiteral(".zip") : name;
    const bool there = isRecordingName(name) && QFile::exists(recordingFolder() + QLatin1Char('/') + packed);
    const QString text = there ? recordingTr(QStringLiteral("La registrazione\n%1\nè danneggiata."))
                               : recordingTr(QStringLiteral("La registrazione\n%1\nnon è stata trovata."));
    TMessageBox box(this, strImagesPath, 750, 550, scalefactory, 0, 0, true);
    box.setObjectName(QStringLiteral("recordingUnreadable"));
    box.init(true, true, true, true);
    box.setCaption(recordingTr(QStringLiteral("Attenzione")));
    box.setText(text.arg(packed), false);
    box.moveCenterParentWidget(false);
    box.exec();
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
        wait.repaint();
        // The worker ends the link at its next turn; the form does not wait
        // for it, as after a confirmation that never came.
        module->requestStopComunicazione();
        wait.close();
        timerUpdateDati->stop();
        if (module->iErrorCode.load() >= 0)
            module->resetKVOMAsync(nullptr, {});
    }
    if (module && module->blSystemLoaded.load() && module->iErrorCode.load() >= 0)
        module->resetKVOMAsync(nullptr, {});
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

    if (!readDatiRoad(files.at(row)))
        tellRecordingUnreadable(files.at(row));
    readFileErrori();
    errorsShown = false;
    widgets.frmGS_GraficiSingoli->clear();
    widgets.frmGM_GraficoMultiplo->clear();
    clearListeStatiErrori();
    posizionaGraficiSingoli();
    aggiornaTitoloScalaGrafico(false);
    visualizzaGrafico(0);
    if (scrollBarConnected)
        disconnect(widgets.ScrollBar, &QScrollBar::valueChanged, this, &TRoadTestForm::ScrollBar_valueChanged);
    connect(widgets.ScrollBar, &QScrollBar::valueChanged, this, &TRoadTestForm::ScrollBar_valueChanged);
    scrollBarConnected = true;

    const int window = channels.timeBaseSamples;
    if (chain.numSamples < window) {
        widgets.ScrollBar->hide();
        widgets.btnPL_PC->EnableButton(false);
    } else {
        widgets.ScrollBar->show();
        widgets.ScrollBar->setEnabled(true);
        widgets.ScrollBar->setMaximum(chain.numSamples - window);
        widgets.ScrollBar->setValue(0);
        widgets.btnPL_PC->EnableButton(true);
    }
    widgets.btnTR_PC->EnableButton(false);
    triggerDisable();
    widgets.btnST_PC->EnableButton(false);
    if (runMode == 1 && widgets.movieBlinkPlay) {
        widgets.movieBlinkPlay->show();
        widgets.movieBlinkPlay->start();
    }
}
