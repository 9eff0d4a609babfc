// The diagnosis session: loading the system into the module, linking the
// module to the control unit, starting and stopping the acquisition, and the
// boxes of the module's result codes.
//
// The waits are steps of one single-shot timer on the one clock: the GUI
// thread never sleeps while the module thread works, and a test on a virtual
// clock crosses a 60 s link wait in a moment.

#include "diagnosis/tdiagnosiform.h"

#include "core/globals.h"
#include "core/runstate.h"
#include "core/tclock.h"
#include "core/tparsestrings.h"
#include "core/ttavixlogger.h"
#include "core/ttranslator.h"
#include "dialogs/tactivationform.h"
#include "dialogs/tscanecu.h"
#include "dialogs/tsnapform.h"
#include "diagnosis/tmodulesession.h"
#include "link/kvomcodes.h"
#include "link/kvomerrortext.h"
#include "link/leggikvom1.h"
#include "selection/functionreport.h"
#include "shell/commonarea.h"
#include "shell/mainform.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tfontcollector.h"
#include "widgets/tlabel.h"
#include "widgets/tmessagebox.h"
#include "widgets/tselectbox.h"

#include <QDate>
#include <QFile>
#include <QThread>
#include <QTime>

#include <memory>

namespace {

QString diagSessionTr(const QString& text)
{
    return TTranslator::getInstance()->getTranslation(text);
}

const QString kLinkText = QStringLiteral("Inizializzazione della comunicazione\n in corso...");

} // namespace

bool TDiagnosiForm::isEOBDSystem(int system)
{
    return system == 100 || system == 204 || system == 599 || system == 600;
}

bool TDiagnosiForm::isStartNoteSystem(int system)
{
    static const int listed[] = {146, 147, 150, 151, 152, 159, 160, 171, 194, 197, 199,
                                 212, 220, 221, 223, 240, 260, 261, 264, 287, 288};
    if (system > 333)
        return true;
    return std::find(std::begin(listed), std::end(listed), system) != std::end(listed);
}

QString TDiagnosiForm::kvomReturnText(int code)
{
    return TKvomErrorText::text(code, TKvomErrorText::Reader::Diagnosis);
}

bool TDiagnosiForm::checkKvomReturnValue(int code)
{
    const bool withoutText = !TKvomErrorText::known(code);
    TMessageBox box(this, strImagesPath, 750, 450, scalefactory, 0, 0, true);
    box.setCaption(diagSessionTr(QStringLiteral("Attenzione")));
    const QString text = kvomReturnText(code);
    box.setText(text.isEmpty() ? QString() : diagSessionTr(text), false);
    box.init(true, true, true, true);
    box.moveCenterParentWidget(false);
    box.exec();
    return withoutText;
}

TMessageBox* TDiagnosiForm::makeBox(int buttons, const QString& caption, const QString& text, int width, int height)
{
    auto* box = new TMessageBox(this, strImagesPath, width, height, scalefactory, buttons, 0, true);
    box->setCaption(diagSessionTr(caption));
    if (!text.isNull())
        box->setText(diagSessionTr(text), false);
    box->moveCenterParentWidget(false);
    return box;
}

// ---- runPlugin / stopPlugin ------------------------------------------------------

void TDiagnosiForm::runPlugin(int mode)
{
    // A form shown again after it left answers Escape again.
    blClosing = false;
    m_poll->start(kPollMs);
    poll();
    kvomThread* module = thread();
    if (module && module->blSystemLoaded.load() && runMode != -1)
        return;
    if (m_step != Step::Idle)
        return;
    runMode = mode;
    blFirstReadingDone = false;
    raise(QStringLiteral("onEcuComunicationDown"));
    m_afterLoadStart = true;
    initCom();
}

void TDiagnosiForm::stopPlugin(int)
{
    startStopAcquireData(false, false);
}

void TDiagnosiForm::settle(int result)
{
    m_step = Step::Idle;
    emit sessionSettled(result);
}

// ---- initCom ------------------------------------------------------------------------

int TDiagnosiForm::initCom()
{
    kvomThread* module = thread();
    delete m_waitBox.data();
    m_waitBox = makeBox(-1, QStringLiteral("Startup"), modulesession::loadText());
    m_waitBox->init(true, true, true, true);

    const TCarDatabase car = CommonArea ? CommonArea->carDatabase : TCarDatabase();
    QString description;
    QString systemFile;
    QString header1;
    QString header2;
    if (runMode != 0 || car.iPlantCode == 0) {
        systemNumber = 100;
        systemVariant = '-';
        systemFile = QStringLiteral("000F00100000");
        description = diagSessionTr(QStringLiteral("SISTEMA EOBD"));
    } else {
        description = descrizioneImpianto(car.iPlantCode);
        systemNumber = car.strNumeroSistema.trimmed().toInt();
        const QByteArray variant = car.strVariante.toLatin1();
        systemVariant = variant.isEmpty() || variant.at(0) == '\0' ? '-' : variant.at(0);
        systemFile = car.strSettaggioMultiplexer;
        header1 = car.strEcuTitle1;
        header2 = car.strEcuTitle2 + QLatin1Char(' ') + car.strEcuText147;
    }
    if (tpmsCoding && CommonArea)
        lblDescrizioneCentralina->setText(CommonArea->strReportMarca + QStringLiteral(" / ")
                                          + CommonArea->strReportModello + QStringLiteral(" / ")
                                          + CommonArea->strReportVersione);
    else
        lblDescrizioneCentralina->setText(description + QStringLiteral(" - ") + header1 + QLatin1Char(' ') + header2);

    QString documentation =
        dataDir() + QStringLiteral("/docum/") + getLanguageIdAd() + QLatin1Char('/') + QString::number(systemNumber);
    if (systemVariant != '-' && systemVariant != '\0') {
        const QString letter = QString(QLatin1Char(systemVariant)).toLower();
        if (QFile::exists(documentation + letter + QStringLiteral(".zip")))
            documentation += letter;
    }
    raise(QFile::exists(documentation + QStringLiteral(".zip")) ? QStringLiteral("onDocumentationAvailable")
                                                                : QStringLiteral("onDocumentationNotAvailable"));

    if (!module) {
        // No module thread: the load cannot even start.
        finishInitCom(kErrorModuleSilent);
        return 0;
    }
    const int delay = m_load.begin(module, systemNumber, systemVariant, systemFile, TClock::current()->now());
    if (m_load.queued)
        blEobd = isEOBDSystem(systemNumber);
    m_step = m_load.queued ? Step::LoadSettle : Step::LoadWait;
    m_tick->start(delay);
    return -1;
}

QString TDiagnosiForm::loadWaitText(qint64 busyMs)
{
    return modulesession::loadWaitText(busyMs);
}

void TDiagnosiForm::loadTick()
{
    const auto look = m_load.look(thread(), TClock::current()->now());
    switch (look.kind) {
    case modulesession::LoadWait::Look::Again:
        m_tick->start(kLoadPollMs);
        return;
    case modulesession::LoadWait::Look::Busy:
        if (m_waitBox && !m_waitBox->isVisible())
            m_waitBox->show();
        if (m_waitBox && look.busyMs >= kFinalizingFromMs)
            m_waitBox->setText(diagSessionTr(loadWaitText(look.busyMs)), false);
        m_tick->start(kLoadPollMs);
        return;
    case modulesession::LoadWait::Look::Done:
        finishInitCom(look.word);
        return;
    }
}

void TDiagnosiForm::finishInitCom(int word)
{
    m_step = Step::Idle;
    if (m_waitBox && m_waitBox->isVisible())
        m_waitBox->hide();
    if (word != 0) {
        if (word != kErrorUpdatePending)
            checkKvomReturnValue(word);
        raise(QStringLiteral("onAdModuleComunicationError"));
        clearPages();
        delete m_waitBox.data();
        afterInitCom(0);
        return;
    }
    startNote = TMessage();
    blStartNoteSystem = isStartNoteSystem(systemNumber);
    kvomThread* module = thread();
    if (blStartNoteSystem && module) {
        m_step = Step::NoteWait;
        m_noteReader = modulesession::readStartNote(this, module, [this](int found, const TMessage& note) {
            if (m_step != Step::NoteWait)
                return;
            startNote = note;
            afterStartNote(found);
        });
        return;
    }
    afterStartNote(0);
}

QString TDiagnosiForm::startNoteText() const
{
    return modulesession::startNoteText(startNote, textDir(), fileErroriSae, fileErroriMake);
}

void TDiagnosiForm::afterStartNote(int found)
{
    m_step = Step::Idle;
    if (found != 0) {
        strKeyOnHint = startNoteText();
    } else {
        strKeyOnHint = diagSessionTr(stringa_nota == QLatin1String("NOTA2")
                                         ? QStringLiteral("Premere OK e poi accendere il quadro")
                                         : QStringLiteral("Assicurarsi di avere il quadro acceso"));
        blStartNoteSystem = false;
    }
    const bool listsRead = setupOutputParameters(true, forceSimplePage || listSnapGroups.count > 0);
    if (!listsRead) {
        TMessageBox box(this, strImagesPath, 750, 450, scalefactory, 0, 0, true);
        box.setCaption(diagSessionTr(QStringLiteral("Attenzione")));
        box.setText(diagSessionTr(QStringLiteral(
                        "Comunicazione in timeout!\nImpossibile comunicare \ncon il modulo autodiagnosi.")),
                    false);
        box.moveCenterParentWidget(false);
        box.init(true, true, true, true);
        box.exec();
        raise(QStringLiteral("onAdModuleComunicationError"));
        clearPages();
    }
    delete m_waitBox.data();
    afterInitCom(listsRead ? 1 : 0);
}

void TDiagnosiForm::afterInitCom(int result)
{
    if (!m_afterLoadStart) {
        settle(result);
        return;
    }
    m_afterLoadStart = false;
    if (result == 0) {
        TClockTimer::singleShot(kCloseAfterFailureMs, this, [this] { escFromDiag(); });
        settle(0);
        return;
    }
    raise(QStringLiteral("onAdModuleComunicationEnstablished"));
    kvomThread* module = thread();
    const bool started = startStopAcquireData(!(module && module->isRunning()), true);
    if (m_step == Step::Idle)
        settle(started ? 1 : 0);
}

// ---- startStopAcquireData ---------------------------------------------------------

void TDiagnosiForm::applyDisplayChoice(bool simpleTables)
{
    kvomThread* module = thread();
    if (!module)
        return;
    TparametriA* parameters = simpleTables ? parametriSp.data() : parametri.data();
    TstatiA* states = simpleTables ? statiSp.data() : stati.data();
    const RowPair* parameterRows = simpleTables ? rowsParametriSp.data() : rowsParametri.data();
    const RowPair* stateRows = simpleTables ? rowsStatiSp.data() : rowsStati.data();
    const int parameterCount = simpleTables ? numRowsParametriSp : numRowsParametri;
    const int stateCount = simpleTables ? numRowsStatiSp : numRowsStati;
    for (int i = 0; i < kMaxParameters; ++i)
        parameters[i].enabled = 0;
    for (int i = 0; i < kMaxStates; ++i)
        states[i].enabled = 0;
    for (int i = 0; i < parameterCount && i < kMaxParameters; ++i) {
        const int index = parameterRows[i].index;
        if (index >= 0 && index < kMaxParameters)
            parameters[index].enabled = 1;
    }
    for (int i = 0; i < stateCount && i < kMaxStates; ++i) {
        const int index = stateRows[i].index;
        if (index >= 0 && index < kMaxStates)
            states[index].enabled = 1;
    }
    module->ParVis(parameters, true, true);
    module->StatiVis(states, true, true);
}

bool TDiagnosiForm::startStopAcquireData(bool start, bool reuseScan)
{
    kvomThread* module = thread();
    if (!start) {
        timerUpdateDati->stop();
        if (blErrorsPresent) {
            removeEventFromOneShotList(QStringLiteral("onEcuErrorActive"));
            raise(QStringLiteral("onEcuErrorInactive"), true);
        }
        if (module && module->isRunning()) {
            TMessageBox off(this, strImagesPath, 750, 450, scalefactory, 0, 0, true);
            off.setCaption(diagSessionTr(QStringLiteral("Attenzione")));
            off.setText(diagSessionTr(QStringLiteral("Spegnere il quadro")), false);
            off.moveCenterParentWidget(false);
            off.init(true, true, true, true);
            off.exec();
            delete m_waitBox.data();
            m_waitBox = makeBox(-1, QStringLiteral("Attendere prego"),
                                QStringLiteral("Chiusura comunicazione\ncon impianto centralina\nin corso..."));
            m_waitBox->init(true, true, true, true);
            module->startStopThread(TKvomTypes::RUN_IDLE);
            m_waitBox->show();
            m_step = Step::StopWait;
            m_tick->start(0);
            return true;
        }
        finishStop(false);
        return true;
    }

    if (!frmMainForm::checkForScanEcu(this, CommonArea, reuseScan))
        return false;
    if (!module || !module->blSystemLoaded.load()) {
        const int mode = runMode;
        runMode = -1;
        languageChange();
        runPlugin(mode);
        return false;
    }
    applyDisplayChoice(useSpLists != 0 && (numRowsParametriSp != 0 || numRowsStatiSp != 0));
    if (!module->blSystemLoaded.load())
        return false;
    const int linked = startEcu();
    if (linked < 0) {
        m_chainStart = true;
        return true;
    }
    return finishStart(linked);
}

bool TDiagnosiForm::finishStart(int linked)
{
    m_chainStart = false;
    if (linked == 0) {
        raise(QStringLiteral("onEcuComunicationDown"));
        return false;
    }
    timerUpdateDati->setSingleShot(false);
    timerUpdateDati->start(refreshPeriod);
    if (blErrorsPresent)
        raise(QStringLiteral("onEcuErrorActive"), true);
    raise(QStringLiteral("onEcuComunicationUp"));
    if (tpmsCoding) {
        delete MbWaitTpms;
        MbWaitTpms = makeBox(-1, QStringLiteral("Attendere prego"), QStringLiteral("Analisi in corso..."), 750, 550);
        MbWaitTpms->init(true, true, true, true);
        // The box goes with the form; the global must not outlive it.
        connect(MbWaitTpms, &QObject::destroyed, [box = MbWaitTpms] {
            if (MbWaitTpms == box)
                MbWaitTpms = nullptr;
        });
        MbWaitTpms->show();
    }
    return true;
}

void TDiagnosiForm::finishStop(bool wasRunning)
{
    m_step = Step::Idle;
    if (wasRunning) {
        if (m_waitBox)
            m_waitBox->hide();
        addEventRows(QStringLiteral("#*/?10"));
        delete m_waitBox.data();
    }
    raise(QStringLiteral("onEcuComunicationDown"));
    removeEventFromOneShotList(QStringLiteral("onEraseEcuErrorAvailable"));
    removeEventFromOneShotList(QStringLiteral("onEraseEcuErrorUnavailable"));
    if (wasRunning)
        settle(1);
}

// ---- startEcu ------------------------------------------------------------------------

int TDiagnosiForm::startEcu()
{
    kvomThread* module = thread();
    if (!module)
        return 0;
    if (module->isRunning())
        return 1;
    delete m_waitBox.data();
    m_waitBox = makeBox(1, QStringLiteral("Attenzione"), QString());
    if (blEobd) {
        m_waitBox->init(true, true, true, false);
        if (TButtonImage* second = m_waitBox->getButton(1))
            second->hide();
    } else {
        m_waitBox->setText(strKeyOnHint, false);
        m_waitBox->init(true, true, true, false);
        if (TButtonImage* second = m_waitBox->getButton(1))
            second->hide();
        m_waitBox->exec();
        if (!m_waitBox)
            return 0;
    }
    modulesession::prepareLinkWaitBox(m_waitBox, strImagesPath);
    m_waitBox->setCaption(diagSessionTr(QStringLiteral("Attendere prego")));
    m_waitBox->setText(diagSessionTr(kLinkText), false);
    m_waitBox->show();

    if (CommonArea && CommonArea->pLogger)
        CommonArea->pLogger->setActualTest(CommonArea->carDatabase.strIdVettura, strStartTime, strReportFile,
                                           strSubDirFiles.isEmpty() ? QStringLiteral("auto") : strSubDirFiles);
    blInfoChecked = false;
    module->startStopThread(TKvomTypes::RUN_COMMUNICATE);
    m_step = Step::LinkWait;
    m_stepStart = TClock::current()->now();
    m_tick->start(kLinkPollMs);
    return -1;
}

void TDiagnosiForm::linkTick()
{
    kvomThread* module = thread();
    const qint64 elapsed = TClock::current()->now() - m_stepStart;
    if (!module || !m_waitBox) {
        linkEnded(0);
        return;
    }
    static TinfoA infos[TKvomCapacity::INFOS];
    int count = 0;
    const modulesession::LinkLook look = modulesession::lookAtLink(module, m_waitBox, elapsed, infos, count);
    if (look.gaveUp) {
        module->startStopThread(TKvomTypes::RUN_IDLE);
        closeUnitLink([this] {
            clearPages();
            delete m_waitBox.data();
            linkEnded(0);
        });
        return;
    }
    m_lastInfoResult = look.infoResult;
    const int status = look.status;
    if (look.pending) {
        m_tick->start(kLinkPollMs);
        return;
    }

    m_waitBox->hide();
    if (m_lastInfoResult < 0) {
        checkKvomReturnValue(m_lastInfoResult);
        if (m_relink)
            module->startStopThread(TKvomTypes::RUN_IDLE);
        raise(QStringLiteral("onAdModuleComunicationError"));
        clearPages();
        delete m_waitBox.data();
        linkEnded(0);
        return;
    }
    if (status == TKvomStatus::CHOOSE_UNIT && !m_relink) {
        openUnitChoice();
        return;
    }
    if (status == TKvomStatus::LINKED) {
        if (m_relink) {
            blReportPending = true;
            addRelinkRows(m_relinkCaption.isEmpty() ? QStringLiteral("#*/?02") : m_relinkCaption);
            timerGrabValues->start(kFirstReadingMs);
            delete m_waitBox.data();
            linkEnded(1);
            return;
        }
        runSnapshotStep([this] {
            // A stop while the module took the group's lists has ended
            // the start already.
            if (m_step != Step::LinkWait)
                return;
            blReportPending = true;
            addStartRows();
            timerGrabValues->start(kFirstReadingMs);
            delete m_waitBox.data();
            linkEnded(1);
        });
        return;
    }
    showLinkLost();
}

void TDiagnosiForm::linkEnded(int result)
{
    if (!m_relink) {
        endLinkWait(result);
        return;
    }
    m_relink = false;
    m_step = Step::Idle;
    std::function<void(int)> done = std::move(m_relinkDone);
    m_relinkDone = nullptr;
    if (done)
        done(result);
}

int TDiagnosiForm::restartEcu(const QString& waitText, const QString& caption, std::function<void(int)> done)
{
    kvomThread* module = thread();
    if (!module) {
        if (done)
            done(0);
        return 0;
    }
    delete m_waitBox.data();
    m_waitBox = makeBox(1, QStringLiteral("Attendere prego"), QString());
    m_waitBox->init(true, true, true, true);
    m_waitBox->setText(waitText.isEmpty()
                           ? diagSessionTr(QStringLiteral("Comunicazione con centralina\ninterrotta.\nNuovo tentativo "
                                                          "\ndi comunicazione\ncon la centralina in corso..."))
                           : waitText,
                       false);
    modulesession::prepareLinkWaitBox(m_waitBox, strImagesPath);
    m_waitBox->show();
    m_relink = true;
    m_relinkCaption = caption;
    m_relinkDone = std::move(done);
    m_step = Step::LinkWait;
    m_stepStart = TClock::current()->now();
    m_tick->start(kLinkPollMs);
    return -1;
}

void TDiagnosiForm::showLinkLost()
{
    kvomThread* module = thread();
    if (m_waitBox) {
        m_waitBox->setResult(-2);
        m_waitBox->setButtonImage(0, strImagesPath + QStringLiteral("/pok.png"));
        if (TButtonImage* first = m_waitBox->getButton(0))
            first->show();
        if (TButtonImage* second = m_waitBox->getButton(1))
            second->hide();
        m_waitBox->setCaption(diagSessionTr(QStringLiteral("Attenzione")));
        m_waitBox->setText(diagSessionTr(QStringLiteral(
                               "La comunicazione con\nl'impianto veicolo è\ninterrotta.\nVerificare le connessioni.\n"
                               "Verificare la presenza dell'alimentazione\nsulla presa autodiagnosi")),
                           false);
        m_waitBox->exec();
    }
    if (CommonArea && CommonArea->pLogger)
        CommonArea->pLogger->setActualTestStart(false);
    if (module)
        module->startStopThread(TKvomTypes::RUN_IDLE);
    closeUnitLink([this] {
        clearPages();
        delete m_waitBox.data();
        linkEnded(0);
    });
}

void TDiagnosiForm::closeUnitLink(std::function<void()> then)
{
    kvomThread* module = thread();
    if (!module) {
        then();
        return;
    }
    module->requestStopComunicazione();
    m_afterClose = std::move(then);
    if (!m_closeTimer) {
        m_closeTimer = new TClockTimer(this);
        m_closeTimer->setSingleShot(true);
        connect(m_closeTimer, &TClockTimer::timeout, this, [this] {
            kvomThread* current = thread();
            const bool served = !current || current->stopComunicazioneServed();
            if (!served && TClock::current()->now() - m_closeStart <= kCloseLimitMs) {
                m_closeTimer->start(kStopPollMs);
                return;
            }
            // Past the limit the module thread closes at its next look; the
            // session goes on as after a close.
            std::function<void()> next = std::move(m_afterClose);
            m_afterClose = nullptr;
            if (next)
                next();
        });
    }
    m_closeStart = TClock::current()->now();
    m_closeTimer->start(0);
}

void TDiagnosiForm::endLinkWait(int result)
{
    m_step = Step::Idle;
    if (m_chainStart)
        finishStart(result);
    settle(result);
}

// ---- Control-unit choice -------------------------------------------------------------

void TDiagnosiForm::openUnitChoice()
{
    delete m_unitBox.data();
    m_unitBox = modulesession::openUnitChoice(this, strImagesPath, scalefactory,
                                              diagSessionTr(QStringLiteral("Selezione centralina")));
    m_step = Step::UnitChoice;
    m_tick->start(kLinkPollMs);
}

QString TDiagnosiForm::unitRowText(const TecuA& unit, TParseParStates* names)
{
    return modulesession::unitRowText(unit, names);
}

void TDiagnosiForm::unitChoiceTick()
{
    kvomThread* module = thread();
    if (!m_unitBox || !module) {
        endLinkWait(0);
        return;
    }
    const int answer = m_unitBox->result();
    if (answer == TSelectBox::kResultOpen) {
        modulesession::fillUnitRows(m_unitBox, module, fileEcu);
        m_tick->start(kLinkPollMs);
        return;
    }
    m_unitBox->hide();
    if (answer < 0) {
        module->startStopThread(TKvomTypes::RUN_IDLE);
        delete m_unitBox.data();
        closeUnitLink([this] {
            clearPages();
            delete m_waitBox.data();
            endLinkWait(0);
        });
        return;
    }
    module->setEcuSelected(m_unitBox->lstbxItems->Selected() >= 0 ? m_unitBox->lstbxItems->Selected() : answer);
    delete m_unitBox.data();
    delete m_waitBox.data();
    restartEcu(diagSessionTr(kLinkText), QStringLiteral("#*/?01"), [this](int linked) { endLinkWait(linked); });
}

// ---- Snapshot step -------------------------------------------------------------------

void TDiagnosiForm::runSnapshotStep(std::function<void()> then)
{
    kvomThread* module = thread();
    if (listSnapGroups.count == 0 || useSpLists != 1 || snapGroup == lastSnapGroup || !module) {
        then();
        return;
    }
    TSnapForm dialog(this, nullptr, textDir(), strImagesPath, scalefactory,
                     diagSessionTr(QStringLiteral("Selezione snap")));
    dialog.setParsers(fileParametri, fileStati, fileAttivazioni);
    dialog.setKvomComm(module);
    dialog.setSnapCode(listSnapGroups.head ? listSnapGroups.head->text2.toInt() : 0);
    dialog.setLastSnapSelected(snapGroup);
    dialog.moveCenterParentWidget(false);
    dialog.exec(1);
    module->elencoParametri(parametriSp.data(), numParametriSp);
    module->elencoStati(statiSp.data(), numStatiSp);
    module->elencoInfo(infoSp.data(), numInfoSp);
    const QPointer<TDiagnosiForm> self(this);
    if (setupSpArea()) {
        applyDisplayChoice(numRowsParametriSp != 0 || numRowsStatiSp != 0);
        // The group's lists are polled only once the module applied them:
        // the link start goes on from there, as after any list change.
        if (module->isRunning()) {
            waitForListsApplied([this, then = std::move(then)](bool) {
                if (kvomThread* current = thread())
                    current->takeListsChanged();
                then();
            });
            return;
        }
    } else if (!forceSimplePage || !pageEnabled[0]) {
        pageEnabled[0] = false;
        dialog.setLastSnapSelected(lastSnapGroup);
        dialog.moveCenterParentWidget(false);
        dialog.exec(1);
        if (!self)
            return;
        useSpLists = simpleFunctionMode;
        switchToPage(PageEnable(1, true), true, true);
    }
    module->takeListsChanged();
    then();
}

// ---- Report rows -----------------------------------------------------------------------

void TDiagnosiForm::addStartRows()
{
    const QDateTime now = TReportClock::now();
    const QString date = now.date().toString(strDateFormat);
    const QString time = now.time().toString(QStringLiteral("hh:mm"));
    reportRows.addItem(
        QStringLiteral("<table width=\"100%\" border=\"0\" cellspacing=\"1\" cellpadding=\"1\"><tbody>"), false);
    reportRows.addItem(
        QStringLiteral("<tr><td width=\"60%\"><font size=\"5\" face=\"Arial\"><b>#*/?01</b></font></td>"), false);
    reportRows.addItem(QStringLiteral("<td width=\"20%\"><font size=\"5\" face=\"Arial\"><b>") + date
                           + QStringLiteral("</b></font></td>"),
                       false);
    reportRows.addItem(QStringLiteral("<td width=\"20%\"><font size=\"5\" face=\"Arial\"><b>") + time
                           + QStringLiteral("</b></font></td></tr>"),
                       false);
    reportRows.addItem(QStringLiteral("</tbody></table>"), false);
}

void TDiagnosiForm::addEventRows(const QString& caption)
{
    const QString family = fc ? fc->translateFontFamily(QStringLiteral("Arial")) : QStringLiteral("Arial");
    const QString time = TReportClock::now().time().toString(QStringLiteral("hh:mm"));
    reportRows.addItem(QStringLiteral("<table style=\"text-align: left; width: 50%;\" border=\"0\" "
                                      "cellspacing=\"1\" cellpadding=\"1\">"),
                       false);
    reportRows.addItem(QStringLiteral("<tbody>"), false);
    reportRows.addItem(QStringLiteral("<tr><td style=\"width: 60%;\"><font size=\"5\" face=\"") + family
                           + QStringLiteral("\"><b>") + caption + QStringLiteral("</b></font></td>"),
                       false);
    reportRows.addItem(QStringLiteral("<td style=\"vertical-align: top; width: 20%;\"><font size=\"5\" face=\"")
                           + family + QStringLiteral("\"><b>") + time + QStringLiteral("</b></font></td>"),
                       false);
    reportRows.addItem(QStringLiteral("<td style=\"vertical-align: top; width: 20%;\"><font size=\"5\" face=\"")
                           + family + QStringLiteral("\"></font></td></tr>"),
                       false);
    reportRows.addItem(QStringLiteral("</table></tbody>"), false);
    reportRows.addItem(QStringLiteral("<br>"), false);
}

// ---- The step timer ---------------------------------------------------------------------

void TDiagnosiForm::sessionTick()
{
    switch (m_step) {
    case Step::Idle:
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
        kvomThread* module = thread();
        if (module && module->getThreadRunningState() != TKvomTypes::RUN_IDLE) {
            m_tick->start(kStopPollMs);
            return;
        }
        finishStop(true);
        return;
    }
    case Step::NoteWait:
        return;
    }
}
