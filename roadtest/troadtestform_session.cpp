// The road test's module session: the system load, the control-unit link
// with its choice of unit, the start and stop of the acquisition and the
// 400 ms acquisition tick with its link handling.
//
// Every wait is a step of one single-shot timer on the one clock, as in the
// diagnosis session: the GUI thread never sleeps while the module thread
// works, each wait has a bound, and a test on a virtual clock crosses a 60 s
// link wait in a moment.

#include "roadtest/troadtestform.h"

#include "core/globals.h"
#include "core/tclock.h"
#include "core/tparsestrings.h"
#include "core/ttranslator.h"
#include "dialogs/tscanecu.h"
#include "link/kvomcodes.h"
#include "link/kvomerrortext.h"
#include "link/leggikvom1.h"
#include "roadtest/toscilloscope.h"
#include "shell/commonarea.h"
#include "shell/mainform.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tlabel.h"
#include "widgets/messageboxes.h"
#include "widgets/tmessagebox.h"
#include "widgets/tmovie.h"
#include "widgets/tselectbox.h"

#include <QFrame>
#include <QScrollBar>
#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <memory>

namespace {
// The text of a module result in the road test's boxes: in the load's table
// (duringLoad) or in the link's and the tick's. Empty: the box has neither
// caption nor text.
QString resultText(int code, bool duringLoad)
{
    return TKvomErrorText::text(code, duringLoad ? TKvomErrorText::Reader::RoadTestLoad
                                                 : TKvomErrorText::Reader::RoadTestLink);
}

QString vehicleText()
{
    if (!CommonArea)
        return QString();
    const TCarDatabase& car = CommonArea->carDatabase;
    return car.strEcuTitle2 + QLatin1Char(' ') + car.strEcuTitle1 + QLatin1Char(' ') + car.strEcuText147;
}



constexpr int kRoadModuleSilent = modulesession::kModuleSilent;
constexpr int kRoadUpdatePending = modulesession::kUpdatePending;
const QString kRoadTimeoutText =
    QStringLiteral("Comunicazione in timeout!\nImpossibile comunicare \ncon il modulo autodiagnosi.");
const QString kRoadLinkLostText =
    QStringLiteral("La comunicazione con\nl'impianto veicolo è\ninterrotta.\nVerificare le connessioni.");
const QString kRoadRelinkText = QStringLiteral(
    "Comunicazione con centralina\ninterrotta.\nNuovo tentativo \ndi comunicazione\ncon la centralina in corso...");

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

// ---- Result texts and boxes ------------------------------------------------------

TMessageBox* TRoadTestForm::makeBox(int buttons, const QString& caption, const QString& text, int width, int height)
{
    return messagebox::make(this, height, buttons, caption.isEmpty() ? QString() : translated(caption),
                            text.isEmpty() ? QString() : translated(text), width)
        .release();
}

void TRoadTestForm::runResultBox(int code, bool duringLoad)
{
    const QString text = resultText(code, duringLoad);
    std::unique_ptr<TMessageBox> box(makeBox(0, text.isEmpty() ? QString() : QStringLiteral("Attenzione"), text));
    box->exec();
}

kvomThread* TRoadTestForm::moduleThread() const
{
    return CommonArea ? CommonArea->pKvomThread : nullptr;
}

QString TRoadTestForm::textDir() const
{
    return strSubDirFiles + QStringLiteral("plugins/diagnosi/text/") + getLanguageIdAd();
}

void TRoadTestForm::takeVehicleHeader()
{
    const TCarDatabase car = CommonArea ? CommonArea->carDatabase : TCarDatabase();
    strVehicle = vehicleText();
    loadedSystemCode = car.iPlantCode;
    widgets.lblDescrizioneCentralina->setText(descrizioneImpianto(car.iPlantCode) + QStringLiteral(" - ") + strVehicle);
}

void TRoadTestForm::replayHandOver(bool announce)
{
    if (widgets.ScrollBar->isHidden())
        return;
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
    const TModuleSession::Timing timing{kFirstLinkPollMs, kRelinkPollMs, kUnitChoicePollMs, kStopPollMs,
                                        kCloseLimitMs,    kApplyPollMs,  kApplyLimitMs};
    m_session = std::make_unique<TModuleSession>(this, [this] { return moduleThread(); }, timing);
    m_session->setLinkInfos(lists.info.data(), &lists.numInfo);
    using F = TRoadTestForm;
    TModuleSession::Hooks hooks = TModuleSession::formHooks<F>(
        this, {&F::finishInitCom, &F::afterStartNote, &F::linkSettled, &F::linkEnded, &F::unitChoiceEnded,
               &F::showListsLateBox, &F::timerUpdateDati_timeout, &F::timerUpdateDati});
    hooks.makeBox = [this](int buttons, const QString& caption, const QString& text) {
        return makeBox(buttons, caption, text);
    };
    hooks.loadBusy = [this](const modulesession::LoadWait::Look& look) {
        QPointer<TMessageBox>& wait = m_session->waitBox();
        // A restart showed the load's box already: it stays.
        if (look.firstBusy && !(wait && wait->isVisible())) {
            delete wait.data();
            wait = makeBox(-1, QStringLiteral("Startup"), modulesession::loadText());
            wait->show();
        }
        if (wait && look.busyMs >= kFinalizingFromMs)
            wait->setText(translated(modulesession::loadWaitText(look.busyMs)), false);
    };
    hooks.linkGaveUp = [this] { linkGaveUp(); };
    m_session->setHooks(std::move(hooks));
}

// ---- initCom -------------------------------------------------------------------------

int TRoadTestForm::initCom(std::function<void(int)> done)
{
    m_session->setAfterLoad(std::move(done));
    const TCarDatabase car = CommonArea ? CommonArea->carDatabase : TCarDatabase();
    takeVehicleHeader();
    codiceSistema = car.strNumeroSistema.trimmed().toInt();
    const QByteArray variant = car.strVariante.toLatin1();
    m_session->systemVariant = variant.isEmpty() || variant.at(0) == '\0' ? '-' : variant.at(0);
    m_session->systemFile = car.strSettaggioMultiplexer;

    kvomThread* module = moduleThread();
    if (!module) {
        finishInitCom(kRoadModuleSilent);
        return 0;
    }
    m_session->beginLoad(codiceSistema);
    return -1;
}

void TRoadTestForm::finishInitCom(int word)
{
    m_session->setStep(Step::Idle);
    if (TMessageBox* wait = m_session->waitBox())
        wait->hide();
    if (word != 0) {
        if (word != kRoadUpdatePending)
            runResultBox(word, true);
        raiseEvent(QStringLiteral("onAdModuleComunicationError"));
        widgets.btnStart->SetStatus(QStringLiteral("UP"));
        widgets.btnRC_PC->EnableButton(true);
        std::function<void(int)> done = m_session->takeAfterLoad();
        if (done)
            done(0);
        return;
    }
    if (!m_session->readStartNote(codiceSistema))
        afterStartNote(0);
}

void TRoadTestForm::afterStartNote(int found)
{
    m_session->setStep(Step::Idle);
    if (found != 0) {
        strKeyOnHint = m_session->startNoteText(textDir());
    } else {
        strKeyOnHint = translated(QStringLiteral("Assicurarsi di avere il quadro acceso"));
        m_session->dropStartNoteSystem();
    }
    int result = 1;
    if (setupOutputParameters() < 1) {
        std::unique_ptr<TMessageBox> box(makeBox(0, QStringLiteral("Attenzione"), kRoadTimeoutText));
        box->exec();
        widgets.btnStart->SetStatus(QStringLiteral("UP"));
        raiseEvent(QStringLiteral("onAdModuleComunicationError"));
        result = 0;
    } else {
        widgets.frmVS_GraficiSingoli->show();
    }
    std::function<void(int)> done = m_session->takeAfterLoad();
    if (done)
        done(result);
}

// ---- startEcu / restartEcu ---------------------------------------------------------

int TRoadTestForm::startEcu(std::function<void(int)> done)
{
    kvomThread* module = moduleThread();
    if (!module)
        return 0;
    if (module->isRunning())
        return 1;
    {
        std::unique_ptr<TMessageBox> prompt(makeBox(0, QStringLiteral("Attenzione"), QString(), 750, 320));
        prompt->setText(strKeyOnHint, false);
        prompt->exec();
    }
    QPointer<TMessageBox>& wait = m_session->waitBox();
    delete wait.data();
    wait = makeBox(1, QStringLiteral("Attendere prego"),
                   QStringLiteral("Inizializzazione della comunicazione in corso"));
    modulesession::prepareLinkWaitBox(wait, strImagesPath);
    wait->show();

    m_session->setLinkDone(std::move(done));
    m_session->startLink(kFirstLinkPollMs);
    return -1;
}

int TRoadTestForm::restartEcu(const QString& waitText, const QString&, std::function<void(int)> done)
{
    kvomThread* module = moduleThread();
    if (!module) {
        if (done)
            done(0);
        return 0;
    }
    QPointer<TMessageBox>& wait = m_session->waitBox();
    delete wait.data();
    wait = makeBox(1, QStringLiteral("Attendere prego"), QString());
    wait->setText(waitText.isEmpty() ? translated(kRoadRelinkText) : waitText, false);
    modulesession::prepareLinkWaitBox(wait, strImagesPath);
    wait->show();
    m_session->startRelink(QString(), std::move(done));
    return -1;
}

void TRoadTestForm::linkGaveUp()
{
    if (kvomThread* module = moduleThread()) {
        module->startStopThread(TKvomTypes::RUN_IDLE);
        module->requestStopComunicazione();
    }
    delete m_session->waitBox().data();
    if (m_session->relinking()) {
        widgets.btnTR_PC->EnableButton(false);
        triggerDisable();
        widgets.btnRC_PC->EnableButton(true);
        replayHandOver(true);
    }
    linkEnded(0);
}

void TRoadTestForm::linkSettled(int status, int infoResult)
{
    kvomThread* module = moduleThread();
    const bool relink = m_session->relinking();
    QPointer<TMessageBox>& wait = m_session->waitBox();
    if (infoResult < 0) {
        runResultBox(infoResult, false);
        raiseEvent(QStringLiteral("onAdModuleComunicationError"));
        if (relink)
            module->startStopThread(TKvomTypes::RUN_IDLE);
        widgets.btnStart->SetStatus(QStringLiteral("UP"));
        if (relink) {
            widgets.btnTR_PC->EnableButton(false);
            triggerDisable();
        }
        widgets.btnRC_PC->EnableButton(true);
        if (relink && !widgets.ScrollBar->isHidden()) {
            widgets.btnPL_PC->EnableButton(true);
            raiseEvent(QStringLiteral("onPlayAvailable"));
        }
        delete wait.data();
        linkEnded(0);
        return;
    }
    if (status == TKvomStatus::LINKED) {
        if (!relink)
            firstLinkUp();
        delete wait.data();
        linkEnded(1);
        return;
    }
    if (status == TKvomStatus::CHOOSE_UNIT && !relink) {
        m_session->openUnitChoice(translated(QStringLiteral("Selezione centralina")));
        return;
    }
    // The vehicle link is not there, the 60 s limit included.
    {
        std::unique_ptr<TMessageBox> box(makeBox(0, QStringLiteral("Attenzione"), kRoadLinkLostText));
        box->exec();
    }
    module->startStopThread(TKvomTypes::RUN_IDLE);
    module->requestStopComunicazione();
    if (relink) {
        widgets.btnTR_PC->EnableButton(false);
        triggerDisable();
        widgets.btnRC_PC->EnableButton(true);
        replayHandOver(true);
    }
    showAnimEcu(true);
    delete wait.data();
    linkEnded(0);
}

void TRoadTestForm::firstLinkUp()
{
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
}

void TRoadTestForm::unitChoiceEnded(TModuleSession::UnitOutcome outcome)
{
    switch (outcome) {
    case TModuleSession::UnitOutcome::Gone:
        linkEnded(0);
        return;
    case TModuleSession::UnitOutcome::Left:
        if (kvomThread* module = moduleThread())
            module->requestStopComunicazione();
        delete m_session->waitBox().data();
        linkEnded(0);
        return;
    case TModuleSession::UnitOutcome::Chosen: {
        delete m_session->waitBox().data();
        std::function<void(int)> done = m_session->takeLinkDone();
        restartEcu(translated(QStringLiteral("Inizializzazione della comunicazione in corso")),
                   QStringLiteral("#*/?01"), std::move(done));
        return;
    }
    }
}

void TRoadTestForm::linkEnded(int result)
{
    m_session->setStep(Step::Idle);
    m_session->endRelink();
    std::function<void(int)> done = m_session->takeLinkDone();
    if (done)
        done(result);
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
        stopAcquisition(std::move(afterStop));
        return 1;
    }
    sessionMovie(widgets.movieBlinkStart, false);
    if (!frmMainForm::checkForScanEcu(this, CommonArea, scanOption))
        return 0;
    kvomThread* module = moduleThread();
    if (!module || !module->blSystemLoaded.load()) {
        // The load's box answers the key at once; the form's texts and the
        // load's start, which take a while, follow on the next turn.
        const int mode = runMode;
        runMode = -1;
        m_session->showLoadBox(false);
        TModuleSession::runOnNextTurn(this, mode);
        return 0;
    }
    // The display choice is what the module polls.
    applyDisplayChoiceFlags();
    module->ParVis(lists.parametri.data(), takeFlags, true);
    module->StatiVis(lists.stati.data(), takeFlags, true);
    if (!module->blSystemLoaded.load())
        return 0;
    const int linked = startEcu([this](int result) { startAfterLink(result); });
    if (linked >= 0)
        startAfterLink(linked);
    return 1;
}

void TRoadTestForm::startAfterLink(int linked)
{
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
    if (scrollBarConnected)
        disconnect(widgets.ScrollBar, &QScrollBar::valueChanged, this, &TRoadTestForm::ScrollBar_valueChanged);
    scrollBarConnected = false;
    widgets.ScrollBar->setEnabled(false);
}

void TRoadTestForm::stopAcquisition(std::function<void()> then)
{
    timerUpdateDati->stop();
    startStopAnimEcu(false);
    if (blErrorPresent) {
        showAnimError(false);
        startStopAnimError(false);
    }
    widgets.btnStart->SetStatus(QStringLiteral("UP"));
    kvomThread* module = moduleThread();
    if (module && module->isRunning()) {
        QPointer<TMessageBox>& wait = m_session->waitBox();
        delete wait.data();
        wait = makeBox(-1, QStringLiteral("Attendere prego"),
                       QStringLiteral("Chiusura comunicazione\ncon impianto centralina\nin corso..."));
        delete m_messageBox.data();
        m_messageBox = makeBox(0, QStringLiteral("Attenzione"), QStringLiteral("Spegnere il quadro"));
        m_messageBox->exec();
        module->startStopThread(TKvomTypes::RUN_IDLE);
        if (TMessageBox* shown = m_session->waitBox())
            shown->show();
        // The module confirms the end of the link on its own turn; the
        // form looks for it on the clock, bounded.
        module->requestStopComunicazione();
        m_session->waitForStop(true, [this, then = std::move(then)](int closeResult) {
            stopAfterClose(true, closeResult, then);
        });
        return;
    }
    stopAfterClose(false, 0, then);
}

void TRoadTestForm::stopAfterClose(bool withLink, int closeResult, const std::function<void()>& then)
{
    if (withLink) {
        if (TMessageBox* wait = m_session->waitBox())
            wait->hide();
        if (closeResult == -1) {
            if (!m_messageBox)
                m_messageBox = makeBox(0, QStringLiteral("Attenzione"), QString());
            m_messageBox->setCaption(translated(QStringLiteral("Attenzione")));
            m_messageBox->setText(translated(kRoadTimeoutText), false);
            m_messageBox->exec();
            if (kvomThread* module = moduleThread())
                module->startStopThread(TKvomTypes::RUN_IDLE);
            widgets.btnPL_PC->EnableButton(false);
            raiseEvent(QStringLiteral("onPlayUnAvailable"));
        }
        delete m_session->waitBox().data();
        delete m_messageBox.data();
    }
    sessionMovie(widgets.movieBlinkStart, true);
    if (widgets.ScrollBar->isHidden()) {
        widgets.btnPL_PC->EnableButton(false);
        raiseEvent(QStringLiteral("onPlayUnAvailable"));
    } else {
        replayHandOver(true);
    }
    raiseEvent(QStringLiteral("onEcuComunicationDown"));
    widgets.btnTR_PC->EnableButton(false);
    triggerDisable();
    widgets.btnRC_PC->EnableButton(true);
    if (then)
        then();
}

// ---- The acquisition tick ---------------------------------------------------------

void TRoadTestForm::timerUpdateDati_timeout()
{
    kvomThread* module = moduleThread();
    if (!module || m_session->step() == Step::ApplyWait)
        return;
    setFocus();
    // The module may ask for an activation dialogue first.
    if (m_session->runRequestedActivation(timerUpdateDati, acquisitionPeriod, textDir())
        == modulesession::ActivationRequest::ListsChanged) {
        renewListsAfterActivation();
        return;
    }
    tickLinkStatus();
}

void TRoadTestForm::renewListsAfterActivation()
{
    kvomThread* module = moduleThread();
    module->elencoAttivazioni(lists.attivazioni.data(), lists.numAttivazioni);
    module->elencoParametri(lists.parametri.data(), lists.numParametri);
    module->elencoStati(lists.stati.data(), lists.numStati);
    channels.numParametriGrafico = kMaxCharted;
    channels.numStatiGrafico = 0;
    setupOutputParameters();
    module->ParVis(lists.parametri.data(), true, true);
    module->StatiVis(lists.stati.data(), true, true);
    module->InfVis(lists.info.data());
    m_session->setStep(Step::ApplyWait);
    waitForListsApplied([this](bool) {
        m_session->setStep(Step::Idle);
        if (kvomThread* current = moduleThread())
            current->takeListsChanged();
        timerUpdateDati->setSingleShot(false);
        timerUpdateDati->start(acquisitionPeriod);
        tickLinkStatus();
    });
}

void TRoadTestForm::tickLinkStatus()
{
    if (!moduleThread())
        return;
    const TModuleSession::TickLook look = m_session->lookAtTick(lists.errori.data(), lists.numErrori, lists.info.data(), lists.numInfo);
    const int result = look.infoResult;
    switch (look.link) {
    case TModuleSession::TickLink::Linked:
        samplingStep();
        return;
    case TModuleSession::TickLink::Failed:
        // The module link failed.
        sessionMovie(widgets.movieBlinkStart, true);
        timerUpdateDati->stop();
        startStopAcquireData(false, false, [this, result] {
            runResultBox(result, false);
            if (kvomThread* current = moduleThread())
                current->startStopThread(TKvomTypes::RUN_IDLE);
            raiseEvent(QStringLiteral("onAdModuleComunicationError"));
            widgets.btnStart->SetStatus(QStringLiteral("UP"));
            widgets.btnTR_PC->EnableButton(false);
            triggerDisable();
            widgets.btnRC_PC->EnableButton(true);
            widgets.btnST_PC->EnableButton(false);
            widgets.btnPL_PC->EnableButton(false);
        });
        return;
    case TModuleSession::TickLink::Dropped:
        // The control unit dropped its link: wait for it again.
        timerUpdateDati->stop();
        showAnimEcu(false);
        startStopAnimEcu(false);
        if (blErrorPresent) {
            showAnimError(false);
            startStopAnimError(false);
        }
        widgets.btnStart->SetStatus(QStringLiteral("UP"));
        raiseEvent(QStringLiteral("onEcuComunicationDown"));
        restartEcu(QString(), QString(), [this](int linked) {
            if (linked != 0)
                startStopAcquireData(true, false);
            else
                sessionMovie(widgets.movieBlinkStart, true);
        });
        return;
    case TModuleSession::TickLink::Lost:
        // The vehicle link is interrupted.
        timerUpdateDati->stop();
        startStopAcquireData(false, false, [this] {
            showAnimEcu(true);
            {
                std::unique_ptr<TMessageBox> box(makeBox(0, QStringLiteral("Attenzione"), kRoadLinkLostText));
                box->exec();
            }
            if (kvomThread* current = moduleThread()) {
                current->startStopThread(TKvomTypes::RUN_IDLE);
                current->requestStopComunicazione();
            }
            widgets.btnTR_PC->EnableButton(false);
            triggerDisable();
            widgets.btnRC_PC->EnableButton(true);
            widgets.btnPL_PC->EnableButton(false);
            replayHandOver(false);
        });
        return;
    case TModuleSession::TickLink::Waiting:
        return;
    }
}
