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
#include "diagnosis/tdiagnosiform.h"
#include "diagnosis/tmodulesession.h"
#include "dialogs/tscanecu.h"
#include "link/kvomcodes.h"
#include "link/kvomerrortext.h"
#include "link/leggikvom1.h"
#include "roadtest/toscilloscope.h"
#include "shell/commonarea.h"
#include "shell/mainform.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tlabel.h"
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

QString sessionTr(const QString& text)
{
    return TTranslator::getInstance()->getTranslation(text);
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

QString TRoadTestForm::resultText(int code, bool duringLoad)
{
    return TKvomErrorText::text(code, duringLoad ? TKvomErrorText::Reader::RoadTestLoad
                                                 : TKvomErrorText::Reader::RoadTestLink);
}

TMessageBox* TRoadTestForm::makeBox(int buttons, const QString& caption, const QString& text, int width, int height)
{
    auto* box = new TMessageBox(this, strImagesPath, width, height, scalefactory, buttons, 0, true);
    box->init(true, true, true, true);
    if (!caption.isEmpty())
        box->setCaption(sessionTr(caption));
    if (!text.isEmpty())
        box->setText(sessionTr(text), false);
    box->moveCenterParentWidget(false);
    return box;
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

QString TRoadTestForm::vehicleText() const
{
    if (!CommonArea)
        return QString();
    const TCarDatabase& car = CommonArea->carDatabase;
    return car.strEcuTitle2 + QLatin1Char(' ') + car.strEcuTitle1 + QLatin1Char(' ') + car.strEcuText147;
}

void TRoadTestForm::takeVehicleHeader()
{
    const TCarDatabase car = CommonArea ? CommonArea->carDatabase : TCarDatabase();
    strVehicle = vehicleText();
    loadedSystemCode = car.iPlantCode;
    lblDescrizioneCentralina->setText(descrizioneImpianto(car.iPlantCode) + QStringLiteral(" - ") + strVehicle);
}

void TRoadTestForm::replayHandOver(bool announce)
{
    if (ScrollBar->isHidden())
        return;
    if (scrollBarConnected)
        disconnect(ScrollBar, &QScrollBar::valueChanged, this, &TRoadTestForm::ScrollBar_valueChanged);
    connect(ScrollBar, &QScrollBar::valueChanged, this, &TRoadTestForm::ScrollBar_valueChanged);
    scrollBarConnected = true;
    ScrollBar->setEnabled(true);
    btnPL_PC->EnableButton(true);
    if (announce)
        raiseEvent(QStringLiteral("onPlayAvailable"));
}

// ---- The step timer ----------------------------------------------------------------

void TRoadTestForm::sessionTick()
{
    switch (m_step) {
    case Step::Idle:
    case Step::ApplyWait:
        return;
    case Step::LoadSettle:
        m_step = Step::LoadWait;
        m_load.start = TClock::current()->now();
        loadTick();
        return;
    case Step::LoadWait:
        loadTick();
        return;
    case Step::LinkWait:
        linkTick();
        return;
    case Step::UnitChoice:
        unitChoiceTick();
        return;
    case Step::StopWait: {
        kvomThread* module = moduleThread();
        const bool served = !module || module->stopComunicazioneServed();
        const bool idle = !module || module->getThreadRunningState() == TKvomTypes::RUN_IDLE;
        if ((!served || !idle) && TClock::current()->now() - m_stepStart <= kCloseLimitMs) {
            m_sessionTimer->start(kStopPollMs);
            return;
        }
        m_step = Step::Idle;
        stopAfterClose(served ? 0 : -1);
        return;
    }
    }
}

// ---- The start note's reader --------------------------------------------------------

namespace {
// Readers that outlived their form, each deleted once it ends.
QList<QPointer<QThread>>& lingeringNoteReaders()
{
    static QList<QPointer<QThread>> readers;
    return readers;
}
}

void TRoadTestForm::releaseNoteReader()
{
    QThread* reader = m_noteReader.data();
    m_noteReader = nullptr;
    if (!reader || reader->isFinished())
        return;
    // Still talking to the module (its exchanges end within their own time
    // limits): it leaves the form, which must not destroy a running thread,
    // and goes once it ends; the screen does not wait for it. The
    // application joins it before it quits.
    reader->setParent(nullptr);
    QObject::connect(reader, &QThread::finished, reader, &QObject::deleteLater);
    if (reader->isFinished())
        reader->deleteLater();
    auto& readers = lingeringNoteReaders();
    readers.removeAll(nullptr);
    readers.append(reader);
    static bool joinAtQuit = false;
    if (!joinAtQuit && QCoreApplication::instance()) {
        joinAtQuit = true;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { joinNoteReaders(); });
    }
}

void TRoadTestForm::joinNoteReaders()
{
    for (const QPointer<QThread>& reader : lingeringNoteReaders()) {
        if (reader)
            reader->wait();
    }
    lingeringNoteReaders().removeAll(nullptr);
}

int TRoadTestForm::lingeringNoteReaderCount()
{
    int n = 0;
    for (const QPointer<QThread>& reader : lingeringNoteReaders())
        n += reader && !reader->isFinished() ? 1 : 0;
    return n;
}

// ---- initCom -------------------------------------------------------------------------

int TRoadTestForm::initCom(std::function<void(int)> done)
{
    m_initDone = std::move(done);
    const TCarDatabase car = CommonArea ? CommonArea->carDatabase : TCarDatabase();
    takeVehicleHeader();
    codiceSistema = car.strNumeroSistema.trimmed().toInt();
    const QByteArray variant = car.strVariante.toLatin1();
    systemVariant = variant.isEmpty() || variant.at(0) == '\0' ? '-' : variant.at(0);
    systemFile = car.strSettaggioMultiplexer;

    kvomThread* module = moduleThread();
    if (!module) {
        finishInitCom(kRoadModuleSilent);
        return 0;
    }
    const int delay = m_load.begin(module, codiceSistema, systemVariant, systemFile, TClock::current()->now());
    m_step = m_load.queued ? Step::LoadSettle : Step::LoadWait;
    m_sessionTimer->start(delay);
    return -1;
}

void TRoadTestForm::loadTick()
{
    const auto look = m_load.look(moduleThread(), TClock::current()->now());
    switch (look.kind) {
    case modulesession::LoadWait::Look::Again:
        m_sessionTimer->start(kLoadPollMs);
        return;
    case modulesession::LoadWait::Look::Busy:
        if (look.firstBusy) {
            delete m_waitBox.data();
            m_waitBox = makeBox(-1, QStringLiteral("Startup"), modulesession::loadText());
            m_waitBox->show();
        }
        if (m_waitBox && look.busyMs >= kFinalizingFromMs)
            m_waitBox->setText(sessionTr(modulesession::loadWaitText(look.busyMs)), false);
        m_sessionTimer->start(kLoadPollMs);
        return;
    case modulesession::LoadWait::Look::Done:
        finishInitCom(look.word);
        return;
    }
}

void TRoadTestForm::finishInitCom(int word)
{
    m_step = Step::Idle;
    if (m_waitBox)
        m_waitBox->hide();
    if (word != 0) {
        if (word != kRoadUpdatePending)
            runResultBox(word, true);
        raiseEvent(QStringLiteral("onAdModuleComunicationError"));
        btnStart->SetStatus(QStringLiteral("UP"));
        btnRC_PC->EnableButton(true);
        std::function<void(int)> done = std::move(m_initDone);
        if (done)
            done(0);
        return;
    }
    startNote = TMessage();
    blStartNoteSystem = TDiagnosiForm::isStartNoteSystem(codiceSistema);
    kvomThread* module = moduleThread();
    if (blStartNoteSystem && module) {
        m_step = Step::LoadWait;
        m_noteReader = modulesession::readStartNote(this, module, [this](int found, const TMessage& note) {
            startNote = note;
            afterStartNote(found);
        });
        return;
    }
    afterStartNote(0);
}

void TRoadTestForm::afterStartNote(int found)
{
    m_step = Step::Idle;
    if (found != 0) {
        strKeyOnHint = modulesession::startNoteText(startNote, textDir(), fileErroriSae, fileErroriMake);
    } else {
        strKeyOnHint = sessionTr(QStringLiteral("Assicurarsi di avere il quadro acceso"));
        blStartNoteSystem = false;
    }
    int result = 1;
    if (setupOutputParameters() < 1) {
        std::unique_ptr<TMessageBox> box(makeBox(0, QStringLiteral("Attenzione"), kRoadTimeoutText));
        box->exec();
        btnStart->SetStatus(QStringLiteral("UP"));
        raiseEvent(QStringLiteral("onAdModuleComunicationError"));
        result = 0;
    } else {
        frmVS_GraficiSingoli->show();
    }
    std::function<void(int)> done = std::move(m_initDone);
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
    delete m_waitBox.data();
    m_waitBox = makeBox(1, QStringLiteral("Attendere prego"),
                        QStringLiteral("Inizializzazione della comunicazione in corso"));
    modulesession::prepareLinkWaitBox(m_waitBox, strImagesPath);
    m_waitBox->show();

    module->startStopThread(TKvomTypes::RUN_COMMUNICATE);
    m_linkDone = std::move(done);
    m_relink = false;
    m_step = Step::LinkWait;
    m_stepStart = TClock::current()->now();
    m_sessionTimer->start(kFirstLinkPollMs);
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
    delete m_waitBox.data();
    m_waitBox = makeBox(1, QStringLiteral("Attendere prego"), QString());
    m_waitBox->setText(waitText.isEmpty() ? sessionTr(kRoadRelinkText) : waitText, false);
    modulesession::prepareLinkWaitBox(m_waitBox, strImagesPath);
    m_waitBox->show();
    m_linkDone = std::move(done);
    m_relink = true;
    m_step = Step::LinkWait;
    m_stepStart = TClock::current()->now();
    m_sessionTimer->start(kRelinkPollMs);
    return -1;
}

void TRoadTestForm::linkTick()
{
    kvomThread* module = moduleThread();
    const qint64 elapsed = TClock::current()->now() - m_stepStart;
    if (!module || !m_waitBox) {
        linkEnded(0);
        return;
    }
    const modulesession::LinkLook look = modulesession::lookAtLink(module, m_waitBox, elapsed, info.data(), numInfo);
    if (look.gaveUp) {
        module->startStopThread(TKvomTypes::RUN_IDLE);
        module->requestStopComunicazione();
        delete m_waitBox.data();
        if (m_relink) {
            btnTR_PC->EnableButton(false);
            triggerDisable();
            btnRC_PC->EnableButton(true);
            replayHandOver(true);
        }
        linkEnded(0);
        return;
    }
    m_lastInfoResult = look.infoResult;
    const int status = look.status;
    if (look.pending) {
        m_sessionTimer->start(m_relink ? kRelinkPollMs : kFirstLinkPollMs);
        return;
    }
    m_waitBox->hide();

    if (m_lastInfoResult < 0) {
        runResultBox(m_lastInfoResult, false);
        raiseEvent(QStringLiteral("onAdModuleComunicationError"));
        if (m_relink)
            module->startStopThread(TKvomTypes::RUN_IDLE);
        btnStart->SetStatus(QStringLiteral("UP"));
        if (m_relink) {
            btnTR_PC->EnableButton(false);
            triggerDisable();
        }
        btnRC_PC->EnableButton(true);
        if (m_relink && !ScrollBar->isHidden()) {
            btnPL_PC->EnableButton(true);
            raiseEvent(QStringLiteral("onPlayAvailable"));
        }
        delete m_waitBox.data();
        linkEnded(0);
        return;
    }
    if (status == TKvomStatus::LINKED) {
        if (!m_relink)
            firstLinkUp();
        delete m_waitBox.data();
        linkEnded(1);
        return;
    }
    if (status == TKvomStatus::CHOOSE_UNIT && !m_relink) {
        delete m_unitBox.data();
        m_unitBox = modulesession::openUnitChoice(this, strImagesPath, scalefactory,
                                                  sessionTr(QStringLiteral("Selezione centralina")));
        m_step = Step::UnitChoice;
        m_sessionTimer->start(kUnitChoicePollMs);
        return;
    }
    // The vehicle link is not there, the 60 s limit included.
    {
        std::unique_ptr<TMessageBox> box(makeBox(0, QStringLiteral("Attenzione"), kRoadLinkLostText));
        box->exec();
    }
    module->startStopThread(TKvomTypes::RUN_IDLE);
    module->requestStopComunicazione();
    if (m_relink) {
        btnTR_PC->EnableButton(false);
        triggerDisable();
        btnRC_PC->EnableButton(true);
        replayHandOver(true);
    }
    showAnimEcu(true);
    delete m_waitBox.data();
    linkEnded(0);
}

void TRoadTestForm::firstLinkUp()
{
    clearRecording();
    frmGS_GraficiSingoli->clear();
    frmGM_GraficoMultiplo->clear();
    ScrollBar->hide();
    takeVehicleHeader();
    loadedMakerCode = CommonArea ? CommonArea->carDatabase.strErrlist.trimmed().toInt() : 0;
    readFileErrori();
    dettaglioParametriStatiGrafico(false);
    clearListeStatiErrori();
    posizionaGraficiSingoli();
    aggiornaTitoloScalaGrafico(false);
    btnST_PC->EnableButton(false);
}

void TRoadTestForm::unitChoiceTick()
{
    kvomThread* module = moduleThread();
    if (!m_unitBox || !module) {
        linkEnded(0);
        return;
    }
    const int answer = m_unitBox->result();
    if (answer == TSelectBox::kResultOpen) {
        modulesession::fillUnitRows(m_unitBox, module, fileEcu);
        m_sessionTimer->start(kUnitChoicePollMs);
        return;
    }
    m_unitBox->hide();
    if (answer < 0) {
        module->startStopThread(TKvomTypes::RUN_IDLE);
        module->requestStopComunicazione();
        delete m_unitBox.data();
        delete m_waitBox.data();
        linkEnded(0);
        return;
    }
    module->setEcuSelected(m_unitBox->lstbxItems->Selected() >= 0 ? m_unitBox->lstbxItems->Selected() : answer);
    delete m_unitBox.data();
    delete m_waitBox.data();
    std::function<void(int)> done = std::move(m_linkDone);
    restartEcu(sessionTr(QStringLiteral("Inizializzazione della comunicazione in corso")), QStringLiteral("#*/?01"),
               std::move(done));
}

void TRoadTestForm::linkEnded(int result)
{
    m_step = Step::Idle;
    m_relink = false;
    std::function<void(int)> done = std::move(m_linkDone);
    m_linkDone = nullptr;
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
    btnPL_PC->SetBgImage(formPicture(QStringLiteral("play_q.png")));
    if (!start) {
        stopAcquisition(std::move(afterStop));
        return 1;
    }
    sessionMovie(movieBlinkStart, false);
    if (!frmMainForm::checkForScanEcu(this, CommonArea, scanOption))
        return 0;
    kvomThread* module = moduleThread();
    if (!module || !module->blSystemLoaded.load()) {
        const int mode = runMode;
        runMode = -1;
        languageChange();
        runPlugin(mode);
        return 0;
    }
    // The display choice is what the module polls.
    applyDisplayChoiceFlags();
    module->ParVis(parametri.data(), takeFlags, true);
    module->StatiVis(stati.data(), takeFlags, true);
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
        sessionMovie(movieBlinkStart, true);
        btnRC_PC->EnableButton(true);
        btnTR_PC->EnableButton(false);
        triggerDisable();
        if (!ScrollBar->isHidden())
            btnPL_PC->EnableButton(true);
        return;
    }
    raiseEvent(QStringLiteral("onPlayUnAvailable"));
    btnPL_PC->EnableButton(false);
    btnRC_PC->EnableButton(false);
    btnST_PC->EnableButton(false);
    btnTR_PC->EnableButton(true);
    sessionMovie(movieBlinkStart, false);
    timerUpdateDati->setSingleShot(false);
    timerUpdateDati->start(acquisitionPeriod);
    raiseEvent(QStringLiteral("onEcuComunicationUp"));
    if (blErrorPresent) {
        showAnimError(true);
        startStopAnimError(true);
    }
    showAnimEcu(true);
    startStopAnimEcu(true);
    btnStart->SetStatus(QStringLiteral("DOWN"));
    if (scrollBarConnected)
        disconnect(ScrollBar, &QScrollBar::valueChanged, this, &TRoadTestForm::ScrollBar_valueChanged);
    scrollBarConnected = false;
    ScrollBar->setEnabled(false);
}

void TRoadTestForm::stopAcquisition(std::function<void()> then)
{
    timerUpdateDati->stop();
    startStopAnimEcu(false);
    if (blErrorPresent) {
        showAnimError(false);
        startStopAnimError(false);
    }
    btnStart->SetStatus(QStringLiteral("UP"));
    m_afterStop = std::move(then);
    kvomThread* module = moduleThread();
    if (module && module->isRunning()) {
        delete m_waitBox.data();
        m_waitBox = makeBox(-1, QStringLiteral("Attendere prego"),
                            QStringLiteral("Chiusura comunicazione\ncon impianto centralina\nin corso..."));
        delete m_messageBox.data();
        m_messageBox = makeBox(0, QStringLiteral("Attenzione"), QStringLiteral("Spegnere il quadro"));
        m_messageBox->exec();
        module->startStopThread(TKvomTypes::RUN_IDLE);
        if (m_waitBox)
            m_waitBox->show();
        // The module confirms the end of the link on its own turn; the
        // form looks for it on the clock, bounded.
        module->requestStopComunicazione();
        m_stopWithLink = true;
        m_step = Step::StopWait;
        m_stepStart = TClock::current()->now();
        m_sessionTimer->start(0);
        return;
    }
    m_stopWithLink = false;
    stopAfterClose(0);
}

void TRoadTestForm::stopAfterClose(int closeResult)
{
    if (m_stopWithLink) {
        m_stopWithLink = false;
        if (m_waitBox)
            m_waitBox->hide();
        if (closeResult == -1) {
            if (!m_messageBox)
                m_messageBox = makeBox(0, QStringLiteral("Attenzione"), QString());
            m_messageBox->setCaption(sessionTr(QStringLiteral("Attenzione")));
            m_messageBox->setText(sessionTr(kRoadTimeoutText), false);
            m_messageBox->exec();
            if (kvomThread* module = moduleThread())
                module->startStopThread(TKvomTypes::RUN_IDLE);
            btnPL_PC->EnableButton(false);
            raiseEvent(QStringLiteral("onPlayUnAvailable"));
        }
        delete m_waitBox.data();
        delete m_messageBox.data();
    }
    sessionMovie(movieBlinkStart, true);
    if (ScrollBar->isHidden()) {
        btnPL_PC->EnableButton(false);
        raiseEvent(QStringLiteral("onPlayUnAvailable"));
    } else {
        replayHandOver(true);
    }
    raiseEvent(QStringLiteral("onEcuComunicationDown"));
    btnTR_PC->EnableButton(false);
    triggerDisable();
    btnRC_PC->EnableButton(true);
    std::function<void()> then = std::move(m_afterStop);
    m_afterStop = nullptr;
    if (then)
        then();
}

// ---- The acquisition tick ---------------------------------------------------------

void TRoadTestForm::timerUpdateDati_timeout()
{
    kvomThread* module = moduleThread();
    if (!module || m_step == Step::ApplyWait)
        return;
    setFocus();
    // The module may ask for an activation dialogue first.
    if (modulesession::runRequestedActivation(this, module, timerUpdateDati, acquisitionPeriod, textDir(),
                                              strImagesPath, scalefactory)
        == modulesession::ActivationRequest::ListsChanged) {
        renewListsAfterActivation();
        return;
    }
    tickLinkStatus();
}

void TRoadTestForm::renewListsAfterActivation()
{
    kvomThread* module = moduleThread();
    module->elencoAttivazioni(attivazioni.data(), numAttivazioni);
    module->elencoParametri(parametri.data(), numParametri);
    module->elencoStati(stati.data(), numStati);
    numParametriGrafico = kMaxCharted;
    numStatiGrafico = 0;
    setupOutputParameters();
    module->ParVis(parametri.data(), true, true);
    module->StatiVis(stati.data(), true, true);
    module->InfVis(info.data());
    m_step = Step::ApplyWait;
    waitForListsApplied([this](bool) {
        m_step = Step::Idle;
        if (kvomThread* current = moduleThread())
            current->takeListsChanged();
        timerUpdateDati->setSingleShot(false);
        timerUpdateDati->start(acquisitionPeriod);
        tickLinkStatus();
    });
}

void TRoadTestForm::tickLinkStatus()
{
    kvomThread* module = moduleThread();
    if (!module)
        return;
    const int status = module->statoComunicationCentralina();
    module->elencoErrori(errori.data(), numErrori);
    const int result = module->elencoInfo(info.data(), numInfo);

    if (status == TKvomStatus::LINKED && result >= 0) {
        samplingStep();
        return;
    }
    if (result < 0) {
        // The module link failed.
        sessionMovie(movieBlinkStart, true);
        timerUpdateDati->stop();
        startStopAcquireData(false, false, [this, result] {
            runResultBox(result, false);
            if (kvomThread* current = moduleThread())
                current->startStopThread(TKvomTypes::RUN_IDLE);
            raiseEvent(QStringLiteral("onAdModuleComunicationError"));
            btnStart->SetStatus(QStringLiteral("UP"));
            btnTR_PC->EnableButton(false);
            triggerDisable();
            btnRC_PC->EnableButton(true);
            btnST_PC->EnableButton(false);
            btnPL_PC->EnableButton(false);
        });
        return;
    }
    if (status == TKvomStatus::POLLING) {
        // The control unit dropped its link: wait for it again.
        timerUpdateDati->stop();
        showAnimEcu(false);
        startStopAnimEcu(false);
        if (blErrorPresent) {
            showAnimError(false);
            startStopAnimError(false);
        }
        btnStart->SetStatus(QStringLiteral("UP"));
        raiseEvent(QStringLiteral("onEcuComunicationDown"));
        restartEcu(QString(), QString(), [this](int linked) {
            if (linked != 0)
                startStopAcquireData(true, false);
            else
                sessionMovie(movieBlinkStart, true);
        });
        return;
    }
    if (status == TKvomStatus::LINK_ENDED || status == TKvomStatus::LINK_ENDED_2) {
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
            btnTR_PC->EnableButton(false);
            triggerDisable();
            btnRC_PC->EnableButton(true);
            btnPL_PC->EnableButton(false);
            replayHandOver(false);
        });
    }
}
