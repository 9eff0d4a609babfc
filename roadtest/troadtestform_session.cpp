// The road test's side of its module session: what the session asks of the
// form (its hooks), the vehicle header of a link, and the start and stop of
// the acquisition. The steps of the session are RoadTestLink's.

#include "roadtest/troadtestform.h"

#include "core/globals.h"
#include "core/tclock.h"
#include "dialogs/tscanecu.h"
#include "link/leggikvom1.h"
#include "roadtest/toscilloscope.h"
#include "shell/commonarea.h"
#include "shell/mainform.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tlabel.h"
#include "widgets/tmessagebox.h"
#include "widgets/tmovie.h"

#include <QFrame>
#include <QScrollBar>

#include <memory>

namespace {
QString vehicleText()
{
    if (!CommonArea)
        return QString();
    const TCarDatabase& car = CommonArea->carDatabase;
    return car.strEcuTitle2 + QLatin1Char(' ') + car.strEcuTitle1 + QLatin1Char(' ') + car.strEcuText147;
}

void sessionMovie(TMovie* movie, bool start)
{
    if (!movie)
        return;
    if (start)
        movie->start();
    else
        movie->stop();
}

} // namespace

QString TRoadTestForm::textDir() const
{
    // The pieces are joined as they stand, so strSubDirFiles has to bring its own closing slash
    // unless it is empty.
    return strSubDirFiles + QStringLiteral("plugins/diagnosi/text/") + getLanguageIdAd();
}

void TRoadTestForm::takeVehicleHeader()
{
    const TCarDatabase car = CommonArea ? CommonArea->carDatabase : TCarDatabase();
    strVehicle = vehicleText();
    loadedSystemCode = car.iPlantCode;
    widgets.lblDescrizioneCentralina->setText(descrizioneImpianto(car.iPlantCode) + QStringLiteral(" - ") + strVehicle);
}

// Makes the scroll bar and Play usable again after an acquisition. A hidden bar means there is
// nothing to replay, and then neither the controls nor the event are touched.
void TRoadTestForm::replayHandOver(bool announce)
{
    if (widgets.ScrollBar->isHidden())
        return;
    // Qt calls a slot once for each connection, so a second connect without this disconnect would
    // run ScrollBar_valueChanged() twice per move. The flag mirrors the connection; a start of the
    // acquisition breaks it and clears the flag.
    if (scrollBarConnected)
        disconnect(widgets.ScrollBar, &QScrollBar::valueChanged, this, &TRoadTestForm::ScrollBar_valueChanged);
    connect(widgets.ScrollBar, &QScrollBar::valueChanged, this, &TRoadTestForm::ScrollBar_valueChanged);
    scrollBarConnected = true;
    widgets.ScrollBar->setEnabled(true);
    widgets.btnPL_PC->EnableButton(true);
    if (announce)
        raiseEvent(QStringLiteral("onPlayAvailable"));
}

// ---- The session ------------------------------------------------------------------

void TRoadTestForm::setUpSession()
{
    using Control = RoadTestLink::Control;
    RoadTestLink::Hooks hooks;
    hooks.raise = [this](const QString& event) { raiseEvent(event); };
    hooks.startButton = [this](bool down) {
        widgets.btnStart->SetStatus(down ? QStringLiteral("DOWN") : QStringLiteral("UP"));
    };
    hooks.enable = [this](Control control, bool enabled) {
        // Indexed by the enum's value: the order here has to follow the declaration of
        // RoadTestLink::Control, and a control added there needs its button here, or the lookup
        // takes the wrong one or runs past the end.
        TButtonImage* const buttons[] = {widgets.btnTR_PC, widgets.btnRC_PC, widgets.btnST_PC, widgets.btnPL_PC};
        buttons[int(control)]->EnableButton(enabled);
    };
    hooks.triggerOff = [this] { triggerDisable(); };
    // isHidden() asks about the bar itself, unlike isVisible(), which is also false while a parent
    // is out of sight; a recording therefore still counts when the form is not on screen.
    hooks.replayShown = [this] { return !widgets.ScrollBar->isHidden(); };
    hooks.handOverReplay = [this](bool announce) { replayHandOver(announce); };
    hooks.blinkStart = [this](bool blink) { sessionMovie(widgets.movieBlinkStart, blink); };
    hooks.showEcu = [this](bool show) { showAnimEcu(show); };
    hooks.runEcu = [this](bool run) { startStopAnimEcu(run); };
    hooks.errorMarker = [this](bool on) {
        if (blErrorPresent) {
            showAnimError(on);
            startStopAnimError(on);
        }
    };
    hooks.readLists = [this] { return setupOutputParameters(); };
    hooks.showCharts = [this] { widgets.frmVS_GraficiSingoli->show(); };
    // Runs when a first link comes up, not after a re-link, so a dropped and regained link goes on
    // with the charts it had. Hiding the scroll bar also makes replayShown answer no until the bar
    // is shown again.
    hooks.firstLinkUp = [this] {
        chain.clear();
        widgets.frmGS_GraficiSingoli->clear();
        widgets.frmGM_GraficoMultiplo->clear();
        widgets.ScrollBar->hide();
        takeVehicleHeader();
        loadedMakerCode = CommonArea ? CommonArea->carDatabase.strErrlist.trimmed().toInt() : 0;
        readFileErrori();
        dettaglioParametriStatiGrafico(false);
        clearListeStatiErrori();
        posizionaGraficiSingoli();
        aggiornaTitoloScalaGrafico(false);
        widgets.btnST_PC->EnableButton(false);
    };
    // tick() has looked for the module before the request that leads here. The order counts: the
    // lists first, then the shown counts, then setupOutputParameters(), and the arrays go to the
    // module last; sent earlier they would leave before setupOutputParameters() had run.
    hooks.renewLists = [this] {
        kvomThread* module = m_link->module();
        module->elencoAttivazioni(lists.attivazioni.data(), lists.numAttivazioni);
        module->elencoParametri(lists.parametri.data(), lists.numParametri);
        module->elencoStati(lists.stati.data(), lists.numStati);
        channels.setShownCounts(kMaxCharted, 0);
        setupOutputParameters();
        module->ParVis(lists.parametri.data(), true, true);
        module->StatiVis(lists.stati.data(), true, true);
        module->InfVis(lists.info.data());
    };
    hooks.lookAtTick = [this] {
        return m_session->lookAtTick(lists.errori.data(), lists.numErrori, lists.info.data(), lists.numInfo);
    };
    hooks.sample = [this] { samplingStep(); };
    // A full circle: the link asks the form, startStopAcquireData() leaves the replay and calls
    // m_link->stop(), and the link's closed() runs the continuation at its end.
    hooks.stopAcquiring = [this](std::function<void()> then) {
        startStopAcquireData(false, false, std::move(then));
    };
    hooks.startAcquiring = [this] { startStopAcquireData(true, false); };
    hooks.systemCode = [this] { return codiceSistema; };
    hooks.period = [this] { return acquisitionPeriod; };
    hooks.textDir = [this] { return textDir(); };
    m_link = std::make_unique<RoadTestLink>(this, std::move(hooks));
    // m_link owns the session. This pointer is borrowed and goes stale if m_link is replaced, so
    // both have to be renewed together.
    m_session = m_link->session();
    m_session->setLinkInfos(lists.info.data(), &lists.numInfo);
}

int TRoadTestForm::initCom(std::function<void(int)> done)
{
    const TCarDatabase car = CommonArea ? CommonArea->carDatabase : TCarDatabase();
    takeVehicleHeader();
    // Has to be set before load(), which reads it back through the systemCode hook. Text that is
    // no number gives 0.
    codiceSistema = car.strNumeroSistema.trimmed().toInt();
    // 0 means there is no module, and done has then been called with 0 already, unless the form
    // went while the box was open; -1 means the result comes later.
    return m_link->load(car, std::move(done));
}

int TRoadTestForm::startEcu(std::function<void(int)> done)
{
    return m_link->link(std::move(done));
}

int TRoadTestForm::restartEcu(const QString& waitText, const QString&, std::function<void(int)> done)
{
    return m_link->relink(waitText, std::move(done));
}

// ---- startStopAcquireData --------------------------------------------------------

int TRoadTestForm::startStopAcquireData(bool start, bool scanOption)
{
    return startStopAcquireData(start, scanOption, {});
}

int TRoadTestForm::startStopAcquireData(bool start, bool scanOption, std::function<void()> afterStop)
{
    showPlay(false);
    startStopPlay(false);
    widgets.btnPL_PC->SetBgImage(formPicture(QStringLiteral("play_q.png")));
    if (!start) {
        showModuleSilent(false);
        // Ticks missed until the stop are no gap before any sample.
        m_answers.restart();
        // The caller gets its 1 although the close may still be waiting for the module; only
        // afterStop tells that it is over.
        m_link->stop(std::move(afterStop));
        return 1;
    }
    sessionMovie(widgets.movieBlinkStart, false);
    // A recording started on a screen whose end a way out kept is new work
    // in hand: the next way out asks about it.
    m_endState = EndState::Open;
    if (!frmMainForm::checkForScanEcu(this, CommonArea, scanOption))
        return 0;
    kvomThread* module = m_link->module();
    if (!module || !module->blSystemLoaded.load()) {
        // The load's box answers the key at once; the form's texts and the
        // load's start, which take a while, follow on the next turn.
        const int mode = runMode;
        // The old mode has to be copied before this line; afterwards only the copy given to
        // runOnNextTurn() still holds it. The 0 returned below says that no acquisition runs yet,
        // the same answer as for a refused scan check.
        runMode = -1;
        m_session->showLoadBox(false);
        // A way out taken before that turn (Inizio, the switch-off, a key
        // queued before it) ends the start with the screen: no load (its
        // box went with the end).
        TModuleSession::runOnNextTurn(this, mode, [this] { return m_endState == EndState::Open; });
        return 0;
    }
    // The display choice is what the module polls.
    channels.enableShown(lists);
    module->ParVis(lists.parametri.data(), takeFlags, true);
    module->StatiVis(lists.stati.data(), takeFlags, true);
    if (!module->blSystemLoaded.load())
        return 0;
    // Serves both ways a link can end: it is called below when startEcu() answers 0 or 1 at once,
    // or by the link later when the answer was -1. link() does not call it in the first case, so
    // one start runs it once at most.
    const auto afterLink = [this](int linked) {
        if (linked == 0) {
            raiseEvent(QStringLiteral("onEcuComunicationDown"));
            sessionMovie(widgets.movieBlinkStart, true);
            widgets.btnRC_PC->EnableButton(true);
            widgets.btnTR_PC->EnableButton(false);
            triggerDisable();
            if (!widgets.ScrollBar->isHidden())
                widgets.btnPL_PC->EnableButton(true);
            return;
        }
        raiseEvent(QStringLiteral("onPlayUnAvailable"));
        widgets.btnPL_PC->EnableButton(false);
        widgets.btnRC_PC->EnableButton(false);
        widgets.btnST_PC->EnableButton(false);
        widgets.btnTR_PC->EnableButton(true);
        sessionMovie(widgets.movieBlinkStart, false);
        // Restarted before the first tick, so that the time spent linking does not count as a gap
        // between answers.
        m_answers.restart();
        timerUpdateDati->setSingleShot(false);
        timerUpdateDati->start(acquisitionPeriod);
        raiseEvent(QStringLiteral("onEcuComunicationUp"));
        if (blErrorPresent) {
            showAnimError(true);
            startStopAnimError(true);
        }
        showAnimEcu(true);
        startStopAnimEcu(true);
        widgets.btnStart->SetStatus(QStringLiteral("DOWN"));
        // The bar is out of use while data comes in. With the flag cleared, replayHandOver() makes
        // a single new connection at the end.
        if (scrollBarConnected)
            disconnect(widgets.ScrollBar, &QScrollBar::valueChanged, this, &TRoadTestForm::ScrollBar_valueChanged);
        scrollBarConnected = false;
        widgets.ScrollBar->setEnabled(false);
    };
    const int linked = startEcu(afterLink);
    if (linked >= 0)
        afterLink(linked);
    // Tells that the start was taken up, not that the link is there: a failed link (0) and a
    // pending one (-1) also end in 1.
    return 1;
}

// ---- The acquisition tick ---------------------------------------------------------

void TRoadTestForm::timerUpdateDati_timeout()
{
    m_link->tick();
}
