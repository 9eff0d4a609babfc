// The diagnosis session: loading the system into the module, linking the
// module to the control unit, starting and stopping the acquisition, and the
// boxes of the module's result codes. The form starts each of these; the
// steps that follow them, which the module session calls, are the link
// part's (tdiagnosislink.h).
//
// The waits are steps of one single-shot timer on the one clock: the GUI
// thread never sleeps while the module thread works, and a test on a virtual
// clock crosses a 60 s link wait in a moment.

#include "diagnosis/tdiagnosiform.h"
#include "diagnosis/tdiagnosislink.h"
#include "diagnosis/tdiagnosisui.h"

#include "core/globals.h"
#include "core/runstate.h"
#include "core/tclock.h"
#include "core/tparsestrings.h"
#include "core/ttavixlogger.h"
#include "core/ttranslator.h"
#include "dialogs/tactivationform.h"
#include "dialogs/tscanecu.h"
#include "dialogs/tsnapform.h"
#include "link/kvomcodes.h"
#include "link/kvomerrortext.h"
#include "link/leggikvom1.h"
#include "services/functionreport.h"
#include "shell/commonarea.h"
#include "shell/mainform.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tfontcollector.h"
#include "widgets/tlabel.h"
#include "widgets/messageboxes.h"
#include "widgets/tmessagebox.h"
#include "widgets/tselectbox.h"

#include <QDate>
#include <QFile>
#include <QPointer>
#include <QThread>
#include <QTime>

#include <memory>
#include <optional>

namespace {

QString diagSessionTr(const QString& text)
{
    return TTranslator::getInstance()->getTranslation(text);
}

const QString kLinkBoxText = QString::fromUtf8(TDiagnosiForm::kLinkText);

} // namespace

bool TDiagnosiForm::isEOBDSystem(int system)
{
    return system == 100 || system == 204 || system == 599 || system == 600;
}


DiagnosisLink::DiagnosisLink(TDiagnosiForm& form)
    : f(form)
{
}

TModuleSession::Hooks DiagnosisLink::hooks()
{
    TModuleSession::Hooks hooks;
    hooks.loaded = [this](int word) { finishInitCom(word); };
    hooks.noteRead = [this](int found) { afterStartNote(found); };
    hooks.linkSettled = [this](int status, int info) { linkSettled(status, info); };
    hooks.linkGone = [this] { linkEnded(0); };
    hooks.unitChoiceEnded = [this](TModuleSession::UnitOutcome outcome) { unitChoiceEnded(outcome); };
    hooks.listsLate = [this] { showListsLateBox(); };
    // A lost link is taken up by the running tick at once, not one period
    // later; so are renewed lists.
    hooks.linkLost = [this] {
        if (f.timerUpdateDati && f.timerUpdateDati->isActive())
            f.timerUpdateDati_timeout();
    };
    hooks.listsChanged = hooks.linkLost;
    hooks.makeBox = [this](int buttons, const QString& caption, const QString& text) {
        return diagnosisBox(&f, buttons, caption, text);
    };
    hooks.loadBusy = [this](const modulesession::LoadWait::Look& look) {
        // Held unseen while a question or another form is in front.
        f.session()->showWaitBox();
        TMessageBox* wait = f.session()->waitBox();
        if (wait && look.busyMs >= TDiagnosiForm::kFinalizingFromMs)
            wait->setText(diagSessionTr(modulesession::loadWaitText(look.busyMs)), false);
    };
    hooks.linkGaveUp = [this] {
        if (kvomThread* module = f.thread())
            module->startStopThread(TKvomTypes::RUN_IDLE);
        f.session()->closeUnitLink([this] {
            f.clearPages();
            delete f.session()->waitBox().data();
            linkEnded(0);
        });
    };
    return hooks;
}

std::optional<bool> TDiagnosiForm::checkKvomReturnValue(int code, int cause)
{
    const bool withoutText = !TKvomErrorText::known(code);
    const QString text = TKvomErrorText::text(code, TKvomErrorText::Reader::Diagnosis, cause);
    QString shown = text.isEmpty() ? QString() : diagSessionTr(text);
    // A load that failed for a known cause says which: the module silent,
    // or what it refused.
    const QString why = cause == TKvomCause::NONE ? QString() : TKvomErrorText::reason(code, cause);
    if (!why.isEmpty() && why != text) {
        // Two sentences, also where the box runs its lines together.
        const QString trimmed = shown.trimmed();
        if (!trimmed.isEmpty() && !QStringLiteral(".!?:").contains(trimmed.back()))
            shown = trimmed + QLatin1Char('.');
        shown += QLatin1Char('\n') + diagSessionTr(why);
    }
    if (!messagebox::warn(this, 450, shown))
        return std::nullopt;
    return withoutText;
}

TMessageBox* diagnosisBox(QWidget* parent, int buttons, const QString& caption, const QString& text, int width,
                          int height)
{
    return messagebox::make(parent, height, buttons, diagSessionTr(caption), text.isNull() ? QString() : diagSessionTr(text),
                            width)
        .release();
}

// ---- runPlugin / stopPlugin ------------------------------------------------------

void TDiagnosiForm::runPlugin(int mode)
{
    // Nor can it start before the configuration is read: it decides the
    // pages, the lists and the TPMS road.
    if (m_tipoReading) {
        m_runAfterTipo = [this, mode] { runPlugin(mode); };
        return;
    }
    // The run needs the catalogues being read: it starts when they are in.
    if (m_session->cataloguesLoading()) {
        m_session->runAfterCatalogues([this, mode] { runPlugin(mode); });
        return;
    }
    // A form shown again after it left answers Escape again, and ends again;
    // a leave still pending from a failed load is not this run's.
    // A run asked while the screen ends is not this screen's.
    if (m_end == EndState::Ending)
        return;
    blClosing = false;
    timerLeaveAfterFailure->stop();
    m_end = EndState::Live;
    m_poll->start(kPollMs);
    poll();
    kvomThread* module = thread();
    if (module && module->blSystemLoaded.load() && runMode != -1)
        return;
    if (m_session->step() != Step::Idle)
        return;
    runMode = mode;
    report.setFirstReadingDone(false);
    // A form used again after its report was filed (the TPMS road keeps
    // it) starts a report of its own: another file, the vehicle data
    // asked afresh.
    report.beginAnotherIfFiled();
    raise(QStringLiteral("onEcuComunicationDown"));
    m_session->setAfterLoad([this](int result) { link.startAfterLoad(result); });
    initCom();
}

void TDiagnosiForm::stopPlugin(int)
{
    m_session->dropWaitingRun();
    m_runAfterTipo = nullptr;
    startStopAcquireData(false, false);
}

void DiagnosisLink::settle(int result)
{
    f.session()->setStep(TModuleSession::Step::Idle);
    emit f.sessionSettled(result);
}

// ---- initCom ------------------------------------------------------------------------

int TDiagnosiForm::initCom()
{
    kvomThread* module = thread();
    QPointer<TMessageBox>& wait = m_session->waitBox();
    // A restart showed the box already: it stays.
    const bool shown = wait && wait->isVisible();
    delete wait.data();
    wait = makeBox(-1, QStringLiteral("Startup"), modulesession::loadText());
    wait->init(true, true, true, true);
    if (shown)
        m_session->showWaitBox();

    const TCarDatabase car = CommonArea ? CommonArea->carDatabase : TCarDatabase();
    QString description;
    QString header1;
    QString header2;
    if (runMode != 0 || car.iPlantCode == 0) {
        systemNumber = 100;
        m_session->systemVariant = '-';
        m_session->systemFile = QStringLiteral("000F00100000");
        description = diagSessionTr(QStringLiteral("SISTEMA EOBD"));
    } else {
        description = descrizioneImpianto(car.iPlantCode);
        systemNumber = car.strNumeroSistema.trimmed().toInt();
        const QByteArray variant = car.strVariante.toLatin1();
        m_session->systemVariant = variant.isEmpty() || variant.at(0) == '\0' ? '-' : variant.at(0);
        m_session->systemFile = car.strSettaggioMultiplexer;
        header1 = car.strEcuTitle1;
        header2 = car.strEcuTitle2 + QLatin1Char(' ') + car.strEcuText147;
    }
    if (tpms.coding() && CommonArea)
        pages.lblDescrizioneCentralina->setText(CommonArea->strReportMarca + QStringLiteral(" / ")
                                                + CommonArea->strReportModello + QStringLiteral(" / ")
                                                + CommonArea->strReportVersione);
    else
        pages.lblDescrizioneCentralina->setText(description + QStringLiteral(" - ") + header1 + QLatin1Char(' ')
                                                + header2);

    QString documentation =
        dataDir() + QStringLiteral("/docum/") + getLanguageIdAd() + QLatin1Char('/') + QString::number(systemNumber);
    const char variant = m_session->systemVariant;
    if (variant != '-' && variant != '\0') {
        const QString letter = QString(QLatin1Char(variant)).toLower();
        if (QFile::exists(documentation + letter + QStringLiteral(".zip")))
            documentation += letter;
    }
    raise(QFile::exists(documentation + QStringLiteral(".zip")) ? QStringLiteral("onDocumentationAvailable")
                                                                : QStringLiteral("onDocumentationNotAvailable"));

    if (!module) {
        // No module thread: the load cannot even start.
        link.finishInitCom(kErrorModuleSilent);
        return 0;
    }
    if (m_session->beginLoad(systemNumber))
        blEobd = isEOBDSystem(systemNumber);
    return -1;
}


void DiagnosisLink::finishInitCom(int word)
{
    f.session()->setStep(TModuleSession::Step::Idle);
    QPointer<TMessageBox>& wait = f.session()->waitBox();
    // Also when held unseen: it does not come back once the load is over.
    messagebox::hideShown(wait);
    if (word != 0) {
        if (word != TDiagnosiForm::kErrorUpdatePending) {
            const kvomThread* module = f.thread();
            if (!f.checkKvomReturnValue(word, module && module->iErrorCode.load() == word
                                                  ? module->iErrorCause.load()
                                                  : int(TKvomCause::NONE)))
                return;
        }
        f.raise(QStringLiteral("onAdModuleComunicationError"));
        f.clearPages();
        delete wait.data();
        afterInitCom(0);
        return;
    }
    if (!f.session()->readStartNote(f.systemNumber))
        afterStartNote(0);
}

void DiagnosisLink::afterStartNote(int found)
{
    f.session()->setStep(TModuleSession::Step::Idle);
    if (found != 0) {
        f.strKeyOnHint = f.session()->startNoteText(f.textDir());
    } else {
        f.strKeyOnHint = diagSessionTr(stringa_nota == QLatin1String("NOTA2")
                                         ? QStringLiteral("Premere OK e poi accendere il quadro")
                                         : QStringLiteral("Assicurarsi di avere il quadro acceso"));
        f.session()->dropStartNoteSystem();
    }
    const bool listsRead = f.setupOutputParameters(true, f.forceSimplePage || f.lists.listSnapGroups.count > 0);
    if (!listsRead) {
        if (!messagebox::warn(&f, 450,
                              diagSessionTr(QStringLiteral(
                                  "Comunicazione in timeout!\nImpossibile comunicare \ncon il modulo autodiagnosi."))))
            return;
        f.raise(QStringLiteral("onAdModuleComunicationError"));
        f.clearPages();
    }
    delete f.session()->waitBox().data();
    afterInitCom(listsRead ? 1 : 0);
}

void DiagnosisLink::afterInitCom(int result)
{
    std::function<void(int)> then = f.session()->takeAfterLoad();
    if (!then) {
        settle(result);
        return;
    }
    then(result);
}

void DiagnosisLink::startAfterLoad(int result)
{
    if (result == 0) {
        f.timerLeaveAfterFailure->start(TDiagnosiForm::kCloseAfterFailureMs);
        settle(0);
        return;
    }
    f.raise(QStringLiteral("onAdModuleComunicationEnstablished"));
    kvomThread* module = f.thread();
    const QPointer<TDiagnosiForm> self(&f);
    const bool started = f.startStopAcquireData(!(module && module->isRunning()), true);
    if (!self)
        return;
    if (f.session()->step() == TModuleSession::Step::Idle)
        settle(started ? 1 : 0);
}

// ---- startStopAcquireData ---------------------------------------------------------

void DiagnosisLink::applyDisplayChoice(bool simpleTables)
{
    kvomThread* module = f.thread();
    if (!module)
        return;
    const auto [parameters, states] = f.lists.enableRowItems(simpleTables, false);
    module->ParVis(parameters, true, true);
    module->StatiVis(states, true, true);
}

void TDiagnosiForm::linkEnded()
{
    // What the TPMS check still owed the report goes in first; then the
    // errors after its erase, when the end cut their wait short: those the
    // module read since the erase, or a line that says they were not read.
    tpms.linkEnded();
    if (tpms.takeEraseRowsOwed()) {
        kvomThread* module = thread();
        const bool read = module && module->blSystemLoaded.load() && module->iErrorCode.load() >= 0
                          && !silence.moduleSilent() && silence.errorsCurrent()
                          && module->elencoErrori(lists.errori.data(), lists.numErrori) == 1;
        if (read)
            report.addAfterEraseRows();
        else
            tpms.addEraseRowsNotRead();
    }
    silence.linkEnded();
    tpms.endWait();
}

bool TDiagnosiForm::startStopAcquireData(bool start, bool reuseScan)
{
    kvomThread* module = thread();
    if (!start) {
        // A session ended before its first reading still has it.
        silence.firstReadingAtEnd(DiagnosisSilence::SessionEnd::Leaving);
        timerUpdateDati->stop();
        // Nothing gives the tick back to a link that stops: the lists of a
        // freeze frame are not restored (a new start hands them over).
        activations.dropFreezeRestore();
        linkEnded();
        if (blErrorsPresent) {
            removeEventFromOneShotList(QStringLiteral("onEcuErrorActive"));
            raise(QStringLiteral("onEcuErrorInactive"), true);
        }
        if (module && module->isRunning()) {
            if (!messagebox::warn(this, 450, diagSessionTr(QStringLiteral("Spegnere il quadro"))))
                return false;
            QPointer<TMessageBox>& wait = m_session->waitBox();
            delete wait.data();
            wait = makeBox(-1, QStringLiteral("Attendere prego"),
                           QStringLiteral("Chiusura comunicazione\ncon impianto centralina\nin corso..."));
            wait->init(true, true, true, true);
            module->startStopThread(TKvomTypes::RUN_IDLE);
            messagebox::showFor(wait, this);
            m_session->waitForStop(false, [this](int) { link.finishStop(true); });
            return true;
        }
        link.finishStop(false);
        return true;
    }

    // Leaving after a failed load: a start begun now would have the form
    // closed under its boxes and waits.
    if (timerLeaveAfterFailure->isActive())
        return false;
    if (!frmMainForm::checkForScanEcu(this, CommonArea, reuseScan))
        return false;
    if (!module || !module->blSystemLoaded.load()) {
        // The load's box answers the key at once; the form's texts and the
        // load's start, which take a while, follow on the next turn.
        const int mode = runMode;
        runMode = -1;
        m_session->showLoadBox(true);
        TModuleSession::runOnNextTurn(this, mode, [this] { return m_end == EndState::Live; });
        return false;
    }
    link.applyDisplayChoice(lists.useSpLists != 0 && (lists.numRowsParametriSp != 0 || lists.numRowsStatiSp != 0));
    if (!module->blSystemLoaded.load())
        return false;
    const QPointer<TDiagnosiForm> self(this);
    const int linked = startEcu();
    if (!self)
        return false;
    if (linked < 0) {
        m_session->setLinkDone([this](int result) { link.finishStart(result); });
        return true;
    }
    return link.finishStart(linked);
}

bool DiagnosisLink::finishStart(int linked)
{
    if (linked == 0) {
        f.raise(QStringLiteral("onEcuComunicationDown"));
        return false;
    }
    f.timerUpdateDati->setSingleShot(false);
    f.timerUpdateDati->start(f.refreshPeriod);
    if (f.blErrorsPresent)
        f.raise(QStringLiteral("onEcuErrorActive"), true);
    f.raise(QStringLiteral("onEcuComunicationUp"));
    if (f.tpms.coding()) {
        f.tpms.showWaitBox();
    }
    return true;
}

void DiagnosisLink::finishStop(bool wasRunning)
{
    f.session()->setStep(TModuleSession::Step::Idle);
    if (wasRunning) {
        QPointer<TMessageBox>& wait = f.session()->waitBox();
        if (wait)
            wait->hide();
        f.report.addEventRows(QStringLiteral("#*/?10"));
        delete wait.data();
    }
    f.raise(QStringLiteral("onEcuComunicationDown"));
    f.removeEventFromOneShotList(QStringLiteral("onEraseEcuErrorAvailable"));
    f.removeEventFromOneShotList(QStringLiteral("onEraseEcuErrorUnavailable"));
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
    delete m_session->waitBox().data();
    const auto makeWait = [this] {
        std::unique_ptr<TMessageBox> box(makeBox(1, QStringLiteral("Attenzione"), QString()));
        box->init(true, true, true, false);
        if (TButtonImage* second = box->getButton(1))
            second->hide();
        return box;
    };
    if (!blEobd) {
        // Asked while this screen is in front (a start after a load that
        // ended behind a prompt or another form waits for it); the screen
        // closed under it (its leave, Inizio, the switch-off) takes its
        // session along, and nothing of it is touched.
        std::unique_ptr<TMessageBox> hint = makeWait();
        hint->setText(strKeyOnHint, false);
        if (!messagebox::ask(std::move(hint), this) || m_end != EndState::Live)
            return 0;
    }
    QPointer<TMessageBox>& wait = m_session->waitBox();
    wait = makeWait().release();
    modulesession::prepareLinkWaitBox(wait, strImagesPath);
    wait->setCaption(diagSessionTr(QStringLiteral("Attendere prego")));
    wait->setText(diagSessionTr(kLinkBoxText), false);
    // Its give-up button is read by the link's tick; held unseen while a
    // question or another form is in front, the link is looked at all the
    // same.
    messagebox::showFor(wait, this);

    if (CommonArea && CommonArea->pLogger)
        CommonArea->pLogger->setActualTest(CommonArea->carDatabase.strIdVettura, report.startTime(),
                                           report.file(),
                                           strSubDirFiles.isEmpty() ? QStringLiteral("auto") : strSubDirFiles);
    blInfoChecked = false;
    m_session->startLink(kLinkPollMs);
    return -1;
}

void DiagnosisLink::linkSettled(int status, int infoResult)
{
    kvomThread* module = f.thread();
    QPointer<TMessageBox>& wait = f.session()->waitBox();
    const bool relink = f.session()->relinking();
    if (infoResult < 0) {
        if (!f.checkKvomReturnValue(infoResult))
            return;
        if (relink)
            module->startStopThread(TKvomTypes::RUN_IDLE);
        f.raise(QStringLiteral("onAdModuleComunicationError"));
        f.clearPages();
        delete wait.data();
        linkEnded(0);
        return;
    }
    if (status == TKvomStatus::CHOOSE_UNIT && !relink) {
        f.session()->openUnitChoice(diagSessionTr(QStringLiteral("Selezione centralina")));
        return;
    }
    if (status == TKvomStatus::LINKED) {
        if (relink) {
            f.report.setPending(true);
            const QString caption = f.session()->relinkCaption();
            f.report.addRelinkRows(caption.isEmpty() ? QStringLiteral("#*/?02") : caption);
            f.timerGrabValues->start(TDiagnosiForm::kFirstReadingMs);
            delete wait.data();
            linkEnded(1);
            return;
        }
        runSnapshotStep([this] {
            // A stop while the module took the group's lists has ended
            // the start already.
            if (f.session()->step() != TModuleSession::Step::LinkWait)
                return;
            f.report.setPending(true);
            f.report.addStartRows();
            f.timerGrabValues->start(TDiagnosiForm::kFirstReadingMs);
            delete f.session()->waitBox().data();
            linkEnded(1);
        });
        return;
    }
    showLinkLost();
}

void DiagnosisLink::linkEnded(int result)
{
    if (!f.session()->relinking()) {
        endLinkWait(result);
        return;
    }
    f.session()->endRelink();
    f.session()->setStep(TModuleSession::Step::Idle);
    std::function<void(int)> done = f.session()->takeLinkDone();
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
    TMessageBox* wait = makeBox(1, QStringLiteral("Attendere prego"), QString());
    wait->init(true, true, true, true);
    m_session->startRelink(wait,
                           waitText.isEmpty()
                               ? diagSessionTr(QStringLiteral("Comunicazione con centralina\ninterrotta.\nNuovo "
                                                              "tentativo \ndi comunicazione\ncon la centralina in "
                                                              "corso..."))
                               : waitText,
                           caption, std::move(done));
    return -1;
}

void DiagnosisLink::showLinkLost()
{
    const QPointer<TDiagnosiForm> form(&f);
    if (TMessageBox* wait = f.session()->waitBox()) {
        // The wait box becomes the lost box. It waits, unseen, while a
        // question is in front (the report's km prompt, asked meanwhile) and
        // comes once that is answered, as a box of a screen behind does.
        wait->hide();
        wait->setResult(-2);
        wait->setButtonImage(0, strImagesPath + QStringLiteral("/pok.png"));
        if (TButtonImage* first = wait->getButton(0))
            first->show();
        if (TButtonImage* second = wait->getButton(1))
            second->hide();
        wait->setCaption(diagSessionTr(QStringLiteral("Attenzione")));
        wait->setText(diagSessionTr(QStringLiteral(
                               "La comunicazione con\nl'impianto veicolo è\ninterrotta.\nVerificare le connessioni.\n"
                               "Verificare la presenza dell'alimentazione\nsulla presa autodiagnosi")),
                           false);
        // The box goes once answered (the session's pointer with it); a form
        // that went while it waited leaves nothing here to end.
        const std::optional<int> answered = messagebox::ask(std::unique_ptr<TMessageBox>(wait), &f);
        if (!answered && !form)
            return;
    }
    if (CommonArea && CommonArea->pLogger)
        CommonArea->pLogger->setActualTestStart(false);
    if (kvomThread* module = f.thread())
        module->startStopThread(TKvomTypes::RUN_IDLE);
    f.session()->closeUnitLink([this] {
        f.clearPages();
        delete f.session()->waitBox().data();
        linkEnded(0);
    });
}

void DiagnosisLink::endLinkWait(int result)
{
    f.session()->setStep(TModuleSession::Step::Idle);
    if (std::function<void(int)> chain = f.session()->takeLinkDone())
        chain(result);
    settle(result);
}

// ---- Control-unit choice -------------------------------------------------------------

void DiagnosisLink::unitChoiceEnded(TModuleSession::UnitOutcome outcome)
{
    switch (outcome) {
    case TModuleSession::UnitOutcome::Gone:
        endLinkWait(0);
        return;
    case TModuleSession::UnitOutcome::Left:
        f.session()->closeUnitLink([this] {
            f.clearPages();
            delete f.session()->waitBox().data();
            endLinkWait(0);
        });
        return;
    case TModuleSession::UnitOutcome::Chosen: {
        delete f.session()->waitBox().data();
        // The link start that waits on this link waits on the re-link now.
        std::function<void(int)> chain = f.session()->takeLinkDone();
        f.restartEcu(diagSessionTr(kLinkBoxText), QStringLiteral("#*/?01"), [this, chain](int linked) {
            f.session()->setLinkDone(chain);
            endLinkWait(linked);
        });
        return;
    }
    }
}

// ---- Snapshot step -------------------------------------------------------------------

void DiagnosisLink::runSnapshotStep(std::function<void()> then)
{
    kvomThread* module = f.thread();
    if (f.lists.listSnapGroups.count == 0 || f.lists.useSpLists != 1 || f.lists.snapGroup == f.lists.lastSnapGroup || !module) {
        then();
        return;
    }
    // The dialog is the form's child: a form destroyed while it waits
    // (Inizio, the switch-off) takes it along, and the start goes no further.
    auto dialog = std::make_unique<TSnapForm>(&f, nullptr, f.textDir(), strImagesPath, scalefactory,
                                              diagSessionTr(QStringLiteral("Selezione snap")));
    dialog->setParsers(f.session()->catalogues().fileParametri, f.session()->catalogues().fileStati,
                       f.session()->catalogues().fileAttivazioni);
    dialog->setKvomComm(module);
    dialog->setSnapCode(f.lists.listSnapGroups.head ? f.lists.listSnapGroups.head->text2.toInt() : 0);
    dialog->setLastSnapSelected(f.lists.snapGroup);
    dialog->moveCenterParentWidget(false);
    const QPointer<TDiagnosiForm> self(&f);
    dialog->exec(1);
    if (!self) {
        static_cast<void>(dialog.release());
        return;
    }
    module->elencoParametri(f.lists.parametriSp.data(), f.lists.numParametriSp);
    module->elencoStati(f.lists.statiSp.data(), f.lists.numStatiSp);
    module->elencoInfo(f.lists.infoSp.data(), f.lists.numInfoSp);
    if (f.setupSpArea()) {
        applyDisplayChoice(f.lists.numRowsParametriSp != 0 || f.lists.numRowsStatiSp != 0);
        // The group's lists are polled only once the module applied them:
        // the link start goes on from there, as after any list change.
        if (module->isRunning()) {
            f.session()->waitForListsApplied([this, then = std::move(then)](bool) {
                if (kvomThread* current = f.thread())
                    current->takeListsChanged();
                then();
            });
            return;
        }
    } else if (!f.forceSimplePage || !f.pages.pageEnabled[0]) {
        f.pages.pageEnabled[0] = false;
        dialog->setLastSnapSelected(f.lists.lastSnapGroup);
        dialog->moveCenterParentWidget(false);
        dialog->exec(1);
        if (!self) {
            static_cast<void>(dialog.release());
            return;
        }
        f.lists.useSpLists = f.simpleFunctionMode;
        f.switchToPage(f.PageEnable(1, true), true, true);
    }
    module->takeListsChanged();
    then();
}

// ---- Report rows -----------------------------------------------------------------------
