// The road test's recording in the form: the save with its comment, the
// question on closing the form and the list of the last recordings. The
// file's layout is RoadTestChannels'; where and how a recording is stored
// is RoadTestRecordings'.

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
#include "widgets/messageboxes.h"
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
#include <optional>
#include <vector>

namespace {
Q_LOGGING_CATEGORY(lcRoadRecording, "tester.roadtest.recording")

}

QDateTime TRoadTestForm::savingTime() const
{
    return QDateTime::currentDateTime();
}

int TRoadTestForm::writeDatiRoad()
{
    if (chain.count() <= kTooFewToSave)
        return 0;
    channels.setRecordedSamples(std::uint16_t(std::min(chain.count(), int(kMaxRecordedSamples))));
    const QByteArray recording = channels.encode(chain, {loadedSystemCode, loadedMakerCode, strVehicle});

    QString comment;
    {
        // The prompt is the form's child: a form destroyed while it waits
        // takes it along, and nothing is saved.
        auto input = std::make_unique<TInputData>(this, "inputData", Qt::WindowFlags{},
                                                  translated(QStringLiteral("Inserisci un commento.")), false);
        input->field()->setMaxLength(RoadTestRecordings::kCommentLength);
        input->moveCenterParentWidget(false);
        const std::optional<QString> given = messagebox::ask(
            std::move(input), [](TInputData& box, int) { return box.getString(); });
        if (!given)
            return -1;
        comment = given->left(RoadTestRecordings::kCommentLength);
    }
    const int taken = m_samplesTaken;
    const int saved = m_recordings.save(recording, comment);
    if (saved == 1)
        m_samplesFiled = taken;
    return saved;
}

bool TRoadTestForm::readDatiRoad(QString name)
{
    // The samples shown from now on are a saved recording's: nothing of
    // the form's own is in hand.
    chain.clear();
    m_samplesFiled = m_samplesTaken;
    QByteArray data;
    if (!RoadTestRecordings::read(name, &data))
        return false;
    RoadTestChannels::RecordingHeader header;
    if (!channels.decode(data, chain, header, RoadTestChannels::curvesOf(fileIsto))) {
        chain.clear();
        qCWarning(lcRoadRecording) << "the recording" << name << "is damaged; nothing loaded";
        return false;
    }
    loadedSystemCode = header.plant;
    loadedMakerCode = header.errorListType;
    strVehicle = header.vehicle;
    return true;
}

// ---- Closing ----------------------------------------------------------------

// The questions are the form's children: a form destroyed while one waits
// (the switch-off, the end of the program) takes it along; nothing of it is
// touched or saved after, and nothing is kept back from the end.
// The end has two states. Ending: a second way out while a question of the
// first waits, or its recording files, asks nothing and takes the screen
// from nobody; the first goes on. Ended: nothing is left to ask or file
// (until a recording starts again on a screen a way out has kept).
bool TRoadTestForm::endScreen(TEndReason)
{
    if (m_endState != EndState::Open)
        return m_endState == EndState::Ended;
    const QPointer<TRoadTestForm> self(this);
    m_endState = EndState::Ending;
    // A start still waiting for its catalogues is not this screen's any
    // more: it does not run, and its load box goes.
    m_session->dropWaitingRun();
    if (m_session->step() == Step::Idle && m_session->waitBoxShown())
        delete m_session->waitBox().data();
    const bool ended = [this]() -> bool {
        const auto ask = [this](const QString& text, const std::function<bool()>& stillHolds) {
            auto box = std::make_unique<TMessageBox>(this, strImagesPath, 750, 550, scalefactory, 1, 0, true);
            box->setObjectName(QStringLiteral("closeQuestion"));
            box->setCaption(translated(QStringLiteral("Attenzione")));
            box->setText(translated(text), false);
            box->moveCenterParentWidget(false);
            return messagebox::ask(std::move(box), this, stillHolds);
        };
        kvomThread* module = CommonArea ? CommonArea->pKvomThread : nullptr;
        const auto linked = [] {
            const kvomThread* now = CommonArea ? CommonArea->pKvomThread : nullptr;
            return now && now->blSystemLoaded.load() && now->isRunning();
        };
        // The question holds while the link does: a link lost meanwhile (the
        // module silent) withdraws it, and there is nothing left to interrupt.
        std::optional<int> stop;
        if (linked()) {
            stop = ask(QStringLiteral("Il sistema è in comunicazione \ncon la centralina.\nInterrompere la comunicazione?"),
                       linked);
            if (!stop)
                return true;
            if (*stop != 1 && *stop != messagebox::kWithdrawn)
                return false;
        }
        module = CommonArea ? CommonArea->pKvomThread : nullptr;
        if (stop && *stop == 1 && module) {
            TMessageBox wait(this, strImagesPath, 750, 550, scalefactory, -1, 0, false);
            wait.setObjectName(QStringLiteral("closeWait"));
            wait.setCaption(translated(QStringLiteral("Attendere prego")));
            wait.setText(translated(QStringLiteral("Chiusura comunicazione\ncon impianto centralina\nin corso...")), false);
            wait.moveCenterParentWidget(false);
            module->startStopThread(TKvomTypes::RUN_IDLE);
            // Held unseen while another form is in front (the end asked by
            // Inizio or the switch-off over it).
            messagebox::showFor(&wait, this);
            if (wait.isVisible())
                wait.repaint();
            // The worker ends the link at its next turn; the form does not wait
            // for it, as after a confirmation that never came.
            module->requestStopComunicazione();
            messagebox::hideShown(&wait);
            timerUpdateDati->stop();
            if (module->iErrorCode.load() >= 0)
                module->resetKVOMAsync(nullptr, {});
        }
        if (module && module->blSystemLoaded.load() && module->iErrorCode.load() >= 0)
            module->resetKVOMAsync(nullptr, {});
        // A save a moment ago (F5, then out) is not asked about again for the
        // few samples the timer took meanwhile.
        if (!recordedSinceSave() || chain.count() <= kTooFewToSave)
            return true;
        const std::optional<int> save = ask(QStringLiteral("Vuoi salvare la prova?"), {});
        if (!save)
            return true;
        // Saved, it is filed; given up, it is not asked about again. One that
        // could not be saved (its box has said so) stays in hand.
        if (*save == 1)
            writeDatiRoad();
        else
            m_samplesFiled = m_samplesTaken;
        return true;
    }();
    if (self)
        m_endState = ended ? EndState::Ended : EndState::Open;
    return ended;
}

// ---- The last recordings ------------------------------------------------------

void TRoadTestForm::Last10Road()
{
    const TLast50Index index(TLast50Index::RoadTest);
    QStringList files;
    const QString blank = QStringLiteral(" ");
    for (int position = 1; position <= TLast50Index::kEntries; ++position) {
        const TLast50Entry e = index.entry(position);
        files.append(e.strFile);
    }
    // The list is the form's child: a form destroyed while it waits takes
    // it along, and nothing is loaded.
    const auto makeList = [this, &index, &blank](int selected) {
        auto box = std::make_unique<TSelectBox>(this, strImagesPath, scalefactory,
                                                translated(QStringLiteral("Ultimi 10 Road Test")), 1);
        box->setObjectName(QStringLiteral("last10Road"));
        box->setMultiSelectable(false);
        const int size = std::max(CalculateScale(8.0f, scalefactory), 1);
        if (fc) {
            if (QFont* font = fc->getFont(box->lstbxItems, QStringLiteral("Arial"), size, 50, false))
                box->lstbxItems->setFont(*font);
        }
        box->setMinimumWidth(CalculateScale(700.0f, scalefactory));
        for (int position = 1; position <= TLast50Index::kEntries; ++position) {
            const TLast50Entry e = index.entry(position);
            box->InserItem(e.strData + blank + e.strOra + blank + e.strMarca + blank + e.strModello + blank
                           + e.strVersione + blank + descrizioneCarburante(int(std::uint16_t(e.iCarburante))));
        }
        box->setSelected(selected);
        box->moveCenterParentWidget(false);
        return box;
    };
    // A recording that cannot be read is named in a box, then the list is
    // offered again. Left after such a one, the charts show nothing of the
    // recording shown before (its samples are gone).
    bool unreadable = false;
    int selected = 0;
    for (;;) {
        const std::optional<int> answer = messagebox::ask(makeList(selected));
        if (!answer)
            return;
        const int row = *answer;
        if (row < 0 || row >= files.size() || files.at(row).isEmpty()) {
            if (!unreadable)
                return;
            break;
        }
        selected = row;
        if (readDatiRoad(files.at(row)))
            break;
        if (!m_recordings.tellUnreadable(files.at(row)))
            return;
        unreadable = true;
    }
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

    const int window = channels.timeBaseSamples();
    const int ticks = timelineTicks();
    if (ticks < window) {
        widgets.ScrollBar->hide();
        widgets.btnPL_PC->EnableButton(false);
    } else {
        widgets.ScrollBar->show();
        widgets.ScrollBar->setEnabled(true);
        widgets.ScrollBar->setMaximum(ticks - window);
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
