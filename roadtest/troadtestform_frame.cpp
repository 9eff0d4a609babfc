// The road-test form's frame: starting live or in replay, the page, the
// texts and catalogues of a language, the error catalogue of a recording,
// the keys with their help and the action verbs, and the small buttons.

#include "roadtest/troadtestform.h"


#include "core/globals.h"
#include "core/runstate.h"
#include "core/tclock.h"
#include "core/tparsestrings.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "session/tmodulesession.h"
#include "dialogs/tactivationform.h"
#include "link/leggikvom1.h"
#include "roadtest/toscilloscope.h"
#include "services/errorcatalogues.h"
#include "shell/commonarea.h"
#include "shell/verbtable.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tlabel.h"
#include "widgets/messageboxes.h"
#include "widgets/tmessagebox.h"
#include "widgets/tmovie.h"

#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QScrollBar>

#include <memory>

namespace {


// Raised at once: the start form the history's close brings back is in
// front when the next key comes (F11 given right after Escape opens the
// function menu over it, as it does given later).
const QString kHistoryCloseRequest =
    QStringLiteral("requestActionEventToMainForm(onReportViewForm_requestToClose,false);");
const QString kFormCloseRequest = QStringLiteral("requestActionEventToMainForm(onRoadTestForm_requestToClose,false);");

using ButtonSlot = void (TRoadTestForm::*)(QString);

// The form's own verbs: each runs its button's slot.
const TNameTable<ButtonSlot>& roadVerbs()
{
    static const TNameTable<ButtonSlot> table = {
        {"playstop", &TRoadTestForm::btnPL_PC_clicked},
        {"showmultiple", &TRoadTestForm::btnVS_PF_single_multi_clicked},
        {"selectpar", &TRoadTestForm::btnVS_PF_select_param_clicked},
        {"showerror", &TRoadTestForm::btnVS_PF_show_errors_clicked},
        {"changetimebase", &TRoadTestForm::btnVS_PF_base_tempi_clicked},
        {"print", &TRoadTestForm::btnPrint_clicked},
        {"save", &TRoadTestForm::btnST_PC_clicked},
        {"startstopacquiredata", &TRoadTestForm::btnStart_clicked},
    };
    return table;
}

// Keys acted on when released: their slot, and whether a replay opened from
// the report history blocks them (F7 runs only there).
struct ReleaseKey
{
    ButtonSlot slot;
    enum { Always, LiveOnly, HistoryOnly, Consumed } when;
};

const QHash<int, ReleaseKey>& releaseKeys()
{
    static const QHash<int, ReleaseKey> table = {
        {Qt::Key_F2, {&TRoadTestForm::btnVS_PF_select_param_clicked, ReleaseKey::LiveOnly}},
        {Qt::Key_F3, {&TRoadTestForm::btnVS_PF_show_errors_clicked, ReleaseKey::Always}},
        {Qt::Key_F4, {&TRoadTestForm::btnVS_PF_base_tempi_clicked, ReleaseKey::LiveOnly}},
        {Qt::Key_F5, {&TRoadTestForm::btnST_PC_clicked, ReleaseKey::LiveOnly}},
        {Qt::Key_F7, {&TRoadTestForm::btnPL_PC_clicked, ReleaseKey::HistoryOnly}},
        {Qt::Key_F6, {nullptr, ReleaseKey::Consumed}},
        {Qt::Key_F8, {nullptr, ReleaseKey::Consumed}},
        {Qt::Key_Up, {nullptr, ReleaseKey::Consumed}},
        {Qt::Key_Down, {nullptr, ReleaseKey::Consumed}},
    };
    return table;
}

bool isReturn(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

void frameMovie(TMovie* movie, bool start)
{
    if (!movie)
        return;
    if (start)
        movie->start();
    else
        movie->stop();
}

} // namespace

// ---- Starting ---------------------------------------------------------------------

void TRoadTestForm::runPlugin(int mode)
{
    // The keyboard is the shell's to give, as it shows the form: the run
    // may come later (the catalogues in, the load's next turn), with another
    // screen in front by then.
    // The run needs the catalogues being read: it starts when they are in.
    if (m_session->cataloguesLoading()) {
        m_session->runAfterCatalogues([this, mode] { runPlugin(mode); });
        return;
    }
    if (m_session->step() != Step::Idle)
        return;
    if (mode == 0) {
        kvomThread* module = m_link->module();
        const bool load = !module || !module->blSystemLoaded.load() || runMode == -1;
        runMode = 0;
        if (load) {
            raiseEvent(QStringLiteral("onEcuComunicationDown"));
            widgets.btnStart->SetStatus(QStringLiteral("UP"));
            frameMovie(widgets.movieBlinkStart, false);
            initCom([this](int loaded) {
                kvomThread* current = m_link->module();
                if (loaded)
                    startStopAcquireData(!(current && current->isRunning()), true);
                else
                    frameMovie(widgets.movieBlinkStart, true);
            });
        }
        switchToPage(0);
        widgets.btnVS_PF_select_param->EnableButton(true);
        widgets.btnVS_PF_base_tempi->EnableButton(true);
        return;
    }

    raiseEvent(QStringLiteral("onLaunchOffLine"));
    bool unreadable = false;
    if (!m_nomeFile.isEmpty()) {
        switchToPage(0);
        unreadable = !readDatiRoad(m_nomeFile);
    }
    if (unreadable) {
        // Nothing to replay: the user is told which recording it was, the
        // charts show nothing of an earlier one, and the description takes
        // him back to the list he chose it from.
        if (!m_recordings.tellUnreadable(m_nomeFile))
            return;
        widgets.frmGS_GraficiSingoli->clear();
        widgets.frmGM_GraficoMultiplo->clear();
        clearListeStatiErrori();
        widgets.ScrollBar->hide();
        widgets.btnPL_PC->EnableButton(false);
        triggerDisable();
    } else if (!m_nomeFile.isEmpty()) {
        readFileErrori();
        errorsShown = false;
        widgets.frmGS_GraficiSingoli->clear();
        widgets.frmGM_GraficoMultiplo->clear();
        clearListeStatiErrori();
        posizionaGraficiSingoli();
        aggiornaTitoloScalaGrafico(false);
        visualizzaGrafico(0);
        const int window = channels.timeBaseSamples();
        const int ticks = timelineTicks();
        if (widgets.ScrollBar->isHidden() && ticks >= window) {
            widgets.ScrollBar->show();
            widgets.btnPL_PC->EnableButton(true);
            raiseEvent(QStringLiteral("onPlayAvailable"));
        }
        if (scrollBarConnected)
            disconnect(widgets.ScrollBar, &QScrollBar::valueChanged, this, &TRoadTestForm::ScrollBar_valueChanged);
        connect(widgets.ScrollBar, &QScrollBar::valueChanged, this, &TRoadTestForm::ScrollBar_valueChanged);
        scrollBarConnected = true;
        if (ticks >= window) {
            widgets.ScrollBar->setEnabled(true);
            widgets.ScrollBar->setMaximum(ticks - window);
            widgets.ScrollBar->setValue(0);
        }
        widgets.btnTR_PC->EnableButton(false);
        triggerDisable();
        frameMovie(widgets.movieBlinkPlay, true);
    }
    widgets.btnST_PC->hide();
    widgets.btnTR_PC->hide();
    widgets.btnStart->hide();
    switchToPage(0);
    widgets.btnRC_PC->EnableButton(true);
    // A recording keeps its channels and its time base: their buttons show
    // as the keys F2 and F4 act, not at all.
    widgets.btnVS_PF_select_param->EnableButton(false);
    widgets.btnVS_PF_base_tempi->EnableButton(false);
    runMode = mode;
    if (unreadable)
        raiseEvent(QStringLiteral("onRecordingUnreadable"));
}

void TRoadTestForm::stopPlugin(int)
{
    m_session->dropWaitingRun();
    startStopAcquireData(false, false);
}

void TRoadTestForm::setNomeFile(QString file)
{
    m_nomeFile = file;
}

void TRoadTestForm::misureSetup(std::uint16_t seconds, std::uint16_t sampleCount)
{
    channels.setTimeBase(seconds, sampleCount);
}

void TRoadTestForm::switchToPage(int page)
{
    if (page != 0)
        return;
    for (TButtonImage* button : {widgets.btnTR_PC, widgets.btnRC_PC, widgets.btnST_PC, widgets.btnPL_PC})
        button->SetStatus(QStringLiteral("UP"));
    widgets.frmVS_GraficoMultiplo->setVisible(multiChart);
    widgets.frmVS_GraficiSingoli->setVisible(!multiChart);
}

// ---- Texts and catalogues ---------------------------------------------------------

void TRoadTestForm::readFileErrori()
{
    // A recording's lists are unpacked off the screen's thread: until they
    // are in, its errors show their codes; then the rows are drawn again.
    const QString folder = textDir();
    const int type = loadedMakerCode;
    m_session->loadErrorCataloguesAsync(
        [folder, type] {
            const TErrorCatalogues errors = readErrorCatalogues(folder, type);
            return std::make_pair(errors.sae, errors.maker);
        },
        [this] {
            if (!timerUpdateDati->isActive() && !timerPlayGrafic->isActive())
                visualizzaGrafico(widgets.ScrollBar->value());
        });
    widgets.lblDescrizioneCentralina->setText(descrizioneImpianto(loadedSystemCode) + QStringLiteral(" - ")
                                              + strVehicle);
}

void TRoadTestForm::languageChange()
{
    QGenericForm::languageChange();
    QPointer<TMessageBox> wait;
    if (runMode != -1) {
        wait = messagebox::make(this, 550, -1, translated(QStringLiteral("Attendere prego")),
                                translated(QStringLiteral("Caricamento dati\nin corso...")))
                   .release();
        // Held unseen while a question or another form is in front.
        messagebox::showFor(wait, this);
    }
    const std::pair<TButtonImage*, const char*> tips[] = {
        {widgets.btnStart, "Avvia/Interrompi comunicazione"},
        {widgets.btnTR_PC, "Trigger"},
        {widgets.btnRC_PC, "Apri"},
        {widgets.btnST_PC, "Salva"},
        {widgets.btnPL_PC, "Play/Stop"},
        {widgets.btnPrint, "Stampa"},
        {widgets.btnVS_PF_single_multi, "Singolo-Multiplo"},
        {widgets.btnVS_PF_select_param, "Selezione Parametri"},
        {widgets.btnVS_PF_show_errors, "Errori"},
        {widgets.btnVS_PF_base_tempi, "Regolazione Base Tempi"},
    };
    for (const auto& [button, tip] : tips)
        button->setToolTip(translated(QLatin1String(tip)));

    // The tables are read where they are unpacked: the language's folder.
    const QString folder = textDir();
    const int vehicleType = CommonArea ? CommonArea->carDatabase.strErrlist.trimmed().toInt() : 0;
    int errorListType = runMode == 1 ? loadedMakerCode : 0;
    if (vehicleType > 0) {
        loadedMakerCode = vehicleType;
        errorListType = vehicleType;
        const QString layoutFile = strSubDirFiles + QStringLiteral("plugins/text/sys_sae.ini");
        if (CommonArea && QFile::exists(layoutFile))
            CommonArea->errorSettingCode.getSettingCodeError(
                vehicleType, CommonArea->carDatabase.strNumeroSistema.trimmed().toInt(), layoutFile);
    }
    // Unpacked and read off the screen's thread, also while the form is
    // being built; the texts that name them follow when they are in place,
    // the wait box standing meanwhile.
    m_session->loadCataloguesAsync(
        folder,
        [folder, errorListType] {
            const TErrorCatalogues errors = readErrorCatalogues(folder, errorListType);
            return std::make_pair(errors.sae, errors.maker);
        },
        [this, folder, wait] { textsAfterLoad(folder, wait); });
}

void TRoadTestForm::textsAfterLoad(const QString& folder, TMessageBox* wait)
{
    if (runMode != -1) {
        if (m_session->startNoteSystem()) {
            m_link->setKeyOnHint(m_session->startNoteText(folder));
        } else {
            m_link->setKeyOnHint(translated(QStringLiteral("Assicurarsi di avere il quadro acceso")));
        }
        if (runMode == 0)
            takeVehicleHeader();
        else
            widgets.lblDescrizioneCentralina->setText(descrizioneImpianto(loadedSystemCode) + QStringLiteral(" - ")
                                                      + strVehicle);
    }
    aggiornaTitoloScalaGrafico(false);
    delete wait;
}

// ---- Keys -------------------------------------------------------------------------

void TRoadTestForm::escapeKey()
{
    if (moduleThreadRunning()) {
        startStopAcquireData(false, false);
        return;
    }
    // The screen ends (a recording not saved is asked about) before the
    // screen behind is asked for.
    const QPointer<TRoadTestForm> self(this);
    if (endScreen(TEndReason::Back) && self)
        executeAction(kFormCloseRequest);
}

void TRoadTestForm::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (m_leftWithHistory) {
        // Nothing of the form answers a key until the history's close takes it.
        event->accept();
        return;
    }
    if (key == Qt::Key_Escape) {
        event->accept();
        if (event->isAutoRepeat())
            return;
        if (roadOn) {
            // A replay opened from the report history ends with the
            // history, whose close takes this form along and brings back the
            // start form the history was opened from. The form's own close
            // would bring the selection first, in front for a moment to take
            // a key, and leave it shown behind the start form.
            roadOn = false;
            const QPointer<TRoadTestForm> self(this);
            if (!endScreen(TEndReason::Back)) {
                if (self)
                    roadOn = true;
                return;
            }
            if (!self)
                return;
            m_leftWithHistory = true;
            executeAction(kHistoryCloseRequest);
            return;
        }
        escapeKey();
        return;
    }
    if (isReturn(key)) {
        event->accept();
        if (!event->isAutoRepeat() && !roadOn)
            btnStart_clicked(QString());
        return;
    }
    QWidget::keyPressEvent(event);
}

void TRoadTestForm::keyReleaseEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (event->isAutoRepeat() && (key == Qt::Key_Escape || isReturn(key) || releaseKeys().contains(key)
                                  || key == Qt::Key_F1)) {
        event->accept();
        return;
    }
    if (key == Qt::Key_Escape || m_leftWithHistory) {
        event->accept();
        return;
    }
    if (isReturn(key)) {
        event->accept();
        return;
    }
    if (key == Qt::Key_F1) {
        event->accept();
        helpBox();
        return;
    }
    const auto it = releaseKeys().constFind(key);
    if (it == releaseKeys().cend()) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    event->accept();
    const ReleaseKey& row = *it;
    const bool runs = row.when == ReleaseKey::Always || (row.when == ReleaseKey::LiveOnly && !roadOn)
                      || (row.when == ReleaseKey::HistoryOnly && roadOn);
    if (runs && row.slot)
        (this->*row.slot)(QString());
}

void TRoadTestForm::helpBox()
{
    const QString text = roadOn ? QStringLiteral("F3: ") + translated(QStringLiteral("Errori")) + QStringLiteral("\nF7: ")
                                      + translated(QStringLiteral("play/stop"))
                                : QStringLiteral("F2: ") + translated(QStringLiteral("Selezione parametri"))
                                      + QStringLiteral("\nF3: ") + translated(QStringLiteral("Errori"))
                                      + QStringLiteral("\nF4: ") + translated(QStringLiteral("Base Tempi"))
                                      + QStringLiteral("\nF5: ") + translated(QStringLiteral("Salva"));
    auto box = messagebox::make(this, 550, 0, translated(QStringLiteral("Help")), QString());
    box->setText(text, true);
    static_cast<void>(messagebox::ask(std::move(box)));
}

// ---- Verbs ------------------------------------------------------------------------

bool TRoadTestForm::executeAction(QString action)
{
    if (QGenericForm::executeAction(action))
        return true;
    const QString verb = action.section(QLatin1Char('('), 0, 0).trimmed().toLower();
    const auto* row = roadVerbs().find(verb);
    if (!row)
        return false;
    (this->*(row->handler))(QString());
    return true;
}

// ---- Buttons ----------------------------------------------------------------------

void TRoadTestForm::btnStart_clicked(QString)
{
    triggerDisable();
    startStopAcquireData(!moduleThreadRunning(), false);
}

void TRoadTestForm::btnST_PC_clicked(QString)
{
    // The key and the verb do what the button shows: nothing to save while
    // it is drawn disabled.
    if (!widgets.btnST_PC->isEnabled())
        return;
    const bool running = moduleThreadRunning();
    if (running)
        holdSampling();
    // A form destroyed while the comment was asked is not touched.
    if (writeDatiRoad() < 0)
        return;
    if (running) {
        resumeSampling();
    } else {
        widgets.btnST_PC->EnableButton(false);
    }
}

void TRoadTestForm::btnRC_PC_clicked(QString)
{
    Last10Road();
}

void TRoadTestForm::btnPrint_clicked(QString) {}
