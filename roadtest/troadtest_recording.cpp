// The road test's recording in the form: the file's layout filled from the
// sample list and read back into it, the save with its comment, the
// question on closing the form and the list of the last recordings. Where
// and how a recording is stored is RoadTestRecordings'.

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
#include "roadtest/troadtestrecordings.h"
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

}

// ---- The file -------------------------------------------------------------

QByteArray TRoadTestForm::encodeRecording() const
{
    TRoadRecording r;
    r.plant = loadedSystemCode;
    r.errorListType = loadedMakerCode;
    r.vehicle = strVehicle;
    r.samples = std::clamp(chain.count(), 0, int(kMaxRecordedSamples));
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
    for (const SampleNode* sample = chain.first(); sample && j < r.samples; sample = sample->next, ++j) {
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
    chain.clear();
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
        SampleNode* sample = chain.append();
        for (int c = 0; c < p; ++c)
            RoadTestSampleChain::appendItem(sample, 0, r.parameterValues[size_t(j) * size_t(p) + size_t(c)]);
        for (int c = 0; c < s; ++c)
            RoadTestSampleChain::appendItem(sample, 1, float(r.stateValues[size_t(j) * size_t(s) + size_t(c)]));
        for (size_t w = 0; w < size_t(2 * e); ++w)
            RoadTestSampleChain::appendItem(sample, 2, 0.0f, r.errorWords[size_t(j) * size_t(2 * e) + w]);
    }
    chain.rewind();
    return true;
}

QDateTime TRoadTestForm::savingTime() const
{
    return QDateTime::currentDateTime();
}

int TRoadTestForm::writeDatiRoad()
{
    if (chain.count() <= 5)
        return 0;
    channels.layout.samples = std::uint16_t(std::min(chain.count(), int(kMaxRecordedSamples)));
    const QByteArray recording = encodeRecording();

    QString comment;
    {
        TInputData input(this, "inputData", {}, translated(QStringLiteral("Inserisci un commento.")), false);
        input.field()->setMaxLength(RoadTestRecordings::kCommentLength);
        input.moveCenterParentWidget(false);
        input.exec();
        comment = input.getString().left(RoadTestRecordings::kCommentLength);
    }
    return m_recordings.save(recording, comment);
}

bool TRoadTestForm::readDatiRoad(QString name)
{
    chain.clear();
    QByteArray data;
    if (!RoadTestRecordings::read(name, &data))
        return false;
    if (!decodeRecording(data)) {
        chain.clear();
        qCWarning(lcRoadRecording) << "the recording" << name << "is damaged; nothing loaded";
        return false;
    }
    return true;
}

// ---- Closing ----------------------------------------------------------------

bool TRoadTestForm::queryClose()
{
    const auto makeQuestion = [this](const QString& text) {
        auto* box = new TMessageBox(this, strImagesPath, 750, 550, scalefactory, 1, 0, true);
        box->setObjectName(QStringLiteral("closeQuestion"));
        box->setCaption(translated(QStringLiteral("Attenzione")));
        box->setText(translated(text), false);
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
        wait.setCaption(translated(QStringLiteral("Attendere prego")));
        wait.setText(translated(QStringLiteral("Chiusura comunicazione\ncon impianto centralina\nin corso...")), false);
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
    TSelectBox box(this, strImagesPath, scalefactory, translated(QStringLiteral("Ultimi 10 Road Test")), 1);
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
        m_recordings.tellUnreadable(files.at(row));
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
    if (chain.count() < window) {
        widgets.ScrollBar->hide();
        widgets.btnPL_PC->EnableButton(false);
    } else {
        widgets.ScrollBar->show();
        widgets.ScrollBar->setEnabled(true);
        widgets.ScrollBar->setMaximum(chain.count() - window);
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
