// The refresh tick of a running diagnosis: the module's own requests (an
// activation it asks for, lists it renewed), the link status and what it
// decides (go on, re-link, end), then the pages' refresh, the error beep and
// the report rows after an erase.
//
// The tick never waits: a renewal of the lists hands the new enable lists to
// the module and lets a timer on the one clock look for their being applied,
// bounded, before the tick goes on.

#include "diagnosis/tdiagnosiform.h"
#include "diagnosis/tdiagnosislink.h"
#include "diagnosis/tdiagnosisui.h"

#include "core/buzzer.h"
#include "core/globals.h"
#include "core/tclock.h"
#include "core/tparsestrings.h"
#include "core/ttranslator.h"
#include "diagnosis/timagelabels.h"
#include "dialogs/modulesilence.h"
#include "session/tmodulesession.h"
#include "link/kvomcodes.h"
#include "link/leggikvom1.h"
#include "services/functionreport.h"
#include "shell/commonarea.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tfontcollector.h"
#include "widgets/tlabel.h"
#include "widgets/messageboxes.h"
#include "widgets/tmessagebox.h"

#include <QDate>
#include <QLabel>
#include <QPointer>
#include <QTime>

namespace {

QString diagTickTr(const QString& text)
{
    return TTranslator::getInstance()->getTranslation(text);
}

const QString kTickLinkLost = QStringLiteral("La comunicazione con\nl'impianto veicolo è\ninterrotta.\nVerificare le "
                                             "connessioni.\nVerificare la presenza dell'alimentazione\nsulla presa "
                                             "autodiagnosi");
// The module stopped answering while the values were read: the load was
// long over, its link is what went.
const QString kLiveLinkLost = QStringLiteral("La comunicazione con il\nmodulo autodiagnosi si è\ninterrotta durante la\n"
                                             "lettura dei dati.\nVerificare il collegamento\ndel modulo.");
const QString kApplyTimeout =
    QStringLiteral("Comunicazione in timeout!\nImpossibile comunicare \ncon il modulo autodiagnosi.");

} // namespace

QString diagnosisFontFamily()
{
    return fc ? fc->translateFontFamily(QStringLiteral("Arial")) : QStringLiteral("Arial");
}

void TDiagnosiForm::timerUpdateDati_timeout()
{
    kvomThread* module = thread();
    // An ended screen reads nothing and re-links nothing, whoever started
    // its tick.
    if (m_end != EndState::Live) {
        timerUpdateDati->stop();
        return;
    }
    if (!module || m_session->waitingForLists())
        return;

    // 0. A start loads the system again (the module lost it) while this
    // tick still runs: there is no link left to read. The load's own path
    // reports its failure, once, and removes its box, or starts the tick
    // again on the link that follows; the tick only ends the acquisition it
    // was reading, and keeps off the module thread and the session's step.
    const TModuleSession::Step step = m_session->step();
    if (step == TModuleSession::Step::LoadSettle || step == TModuleSession::Step::LoadWait) {
        silence.firstReadingAtEnd(DiagnosisSilence::SessionEnd::ModuleLost);
        timerUpdateDati->stop();
        timerGrabValues->stop();
        tpms.stopEraseTimer();
        linkEnded();
        if (blErrorsPresent) {
            removeEventFromOneShotList(QStringLiteral("onEcuErrorActive"));
            raise(QStringLiteral("onEcuErrorInactive"), true);
        }
        silence.linkLost(modulesilence::linkEndNote(modulesilence::LinkEnd::Module));
        report.addEventRows(QStringLiteral("#*/?12"));
        raise(QStringLiteral("onEcuComunicationDown"));
        return;
    }

    // 1. The module asks for an activation dialogue (request mark 6).
    switch (m_session->runRequestedActivation(timerUpdateDati, refreshPeriod, textDir())) {
    case modulesession::ActivationRequest::ListsChanged:
        link.renewLists(true);
        return;
    case modulesession::ActivationRequest::Resumed:
        link.refreshTail();
        return;
    case modulesession::ActivationRequest::Gone:
        return;
    case modulesession::ActivationRequest::None:
        break;
    }
    // 2. The module renewed its lists.
    if (module->blListsChanged.load()) {
        timerUpdateDati->stop();
        link.renewLists(false);
        return;
    }
    link.refreshTail();
}

void DiagnosisLink::renewLists(bool afterActivation)
{
    kvomThread* module = f.thread();
    if (!module)
        return;
    f.lists.numAttivazioni = 0;
    module->elencoAttivazioni(f.lists.attivazioni.data(), f.lists.numAttivazioni);
    module->elencoParametri(f.lists.parametri.data(), f.lists.numParametri);
    module->elencoParametri(f.lists.parametriSp.data(), f.lists.numParametriSp);
    module->elencoStati(f.lists.stati.data(), f.lists.numStati);
    module->elencoStati(f.lists.statiSp.data(), f.lists.numStatiSp);
    f.lists.numRowsStati = 2;
    f.lists.numRowsParametriSp = 9;
    f.lists.numRowsStatiSp = 0;
    f.lists.numRowsParametri = 4;
    const bool simpleTables = f.lists.useSpLists != 0;
    if (afterActivation) {
        f.pages.frmSimplePageFrame->removeLabelItems();
        f.setupOutputParameters(true, true);
    } else {
        f.setupOutputParameters(false, false);
    }
    if (afterActivation && simpleTables) {
        module->ParVis(f.lists.parametriSp.data(), true, true);
        module->StatiVis(f.lists.statiSp.data(), true, true);
    } else {
        module->ParVis(f.lists.parametri.data(), true, true);
        module->StatiVis(f.lists.stati.data(), true, true);
    }
    module->InfVis(f.lists.info.data());
    f.session()->waitForListsApplied([this](bool) { renewListsApplied(); });
}

void DiagnosisLink::renewListsApplied()
{
    if (kvomThread* module = f.thread())
        module->takeListsChanged();
    f.timerUpdateDati->setSingleShot(false);
    f.timerUpdateDati->start(f.refreshPeriod);
    refreshTail();
}

void DiagnosisLink::showListsLateBox()
{
    // Nothing follows the box.
    static_cast<void>(messagebox::warn(&f, 450, diagTickTr(kApplyTimeout)));
}

void DiagnosisLink::refreshTail()
{
    kvomThread* module = f.thread();
    if (!module)
        return;
    // 3. The link.
    const TModuleSession::TickLook look = f.session()->lookAtTick(f.lists.errori.data(), f.lists.numErrori, f.lists.info.data(), f.lists.numInfo);
    const int status = look.status;
    const int result = look.infoResult;

    if (result < 0) {
        // 5.1 The module link failed.
        f.silence.firstReadingAtEnd(DiagnosisSilence::SessionEnd::ModuleLost);
        f.timerUpdateDati->stop();
        f.timerGrabValues->stop();
        f.tpms.stopEraseTimer();
        // Its "Spegnere il quadro" waits for the mechanic: the form may go
        // meanwhile (Inizio, the switch-off), and nothing of it is touched.
        const QPointer<TDiagnosiForm> self(&f);
        f.startStopAcquireData(false, false);
        if (!self)
            return;
        f.silence.linkLost(modulesilence::linkEndNote(modulesilence::LinkEnd::Module));
        const bool told = result == TKvomError::LINK_LOST
                              ? messagebox::warn(&f, 450, diagTickTr(kLiveLinkLost)).has_value()
                              : f.checkKvomReturnValue(result).has_value();
        if (!told)
            return;
        module->startStopThread(TKvomTypes::RUN_IDLE);
        f.report.addEventRows(QStringLiteral("#*/?12"));
        f.raise(QStringLiteral("onAdModuleComunicationError"));
        return;
    }
    if (status == TKvomStatus::POLLING) {
        // 5.2 The control-unit link dropped: wait for it again.
        f.timerGrabValues->stop();
        f.linkEnded();
        f.report.addEventRows(QStringLiteral("#*/?13"));
        f.timerUpdateDati->stop();
        if (f.blErrorsPresent)
            f.raise(QStringLiteral("onEcuErrorInactive"));
        f.removeEventFromOneShotList(QStringLiteral("onEcuErrorActive"));
        f.raise(QStringLiteral("onEcuComunicationDown"));
        f.restartEcu(QString(), QString(), [this](int linked) {
            const QPointer<TDiagnosiForm> self(&f);
            if (linked != 0)
                f.startStopAcquireData(true, false);
            // The values shown are from before the drop either way.
            if (self)
                f.clearPages();
        });
        return;
    }
    if (status == TKvomStatus::LINK_ENDED || status == TKvomStatus::LINK_ENDED_2) {
        // 5.3 The vehicle link is lost.
        f.silence.firstReadingAtEnd(DiagnosisSilence::SessionEnd::VehicleLost);
        f.timerGrabValues->stop();
        f.report.addEventRows(QStringLiteral("#*/?13"));
        f.timerUpdateDati->stop();
        const QPointer<TDiagnosiForm> self(&f);
        f.startStopAcquireData(false, false);
        if (!self)
            return;
        f.silence.linkLost(modulesilence::linkEndNote(modulesilence::LinkEnd::Vehicle));
        if (!messagebox::warn(&f, 450, diagTickTr(kTickLinkLost)))
            return;
        module->startStopThread(TKvomTypes::RUN_IDLE);
        f.session()->closeUnitLink([this] { f.clearPages(); });
        return;
    }
    if (status != TKvomStatus::LINKED)
        return;

    // 6. Values, unless the module has not refreshed them for a while.
    const bool silent = f.silence.look();
    if (!silent) {
        if (f.lists.useSpLists == 0)
            f.refreshTextView();
        else if (f.lists.useSpLists == 1)
            refreshSimplePage();
        f.silence.valuesShown();
        // 7, 8.
        f.gestioneCodificaErrori();
        f.refreshInfos();
    }

    // 9, 10. While it is silent the errors, their beep and their events
    // wait for the module: the last ones it listed are not known to be
    // there now.
    if (!silent && f.blErrorsPresent) {
        // 9. The beep sounds for the first ten seconds of errors.
        if (f.refreshElapsed <= TDiagnosiForm::kBeepLimitMs) {
            f.refreshElapsed += f.refreshPeriod;
            buzzerBeep(100, 10);
        }
        if (f.eraseActivationIndex >= 0 && f.pages.currentPage == 2 && f.pages.lblER_Help && f.pages.lblER_Help->isHidden())
            f.showLabelErrHelp();
        f.raise(QStringLiteral("onEcuErrorActive"), true);
        f.removeEventFromOneShotList(QStringLiteral("onEcuErrorInactive"));
    } else if (!silent) {
        // 10.
        f.refreshElapsed = 0;
        f.removeEventFromOneShotList(QStringLiteral("onEraseEcuErrorAvailable"));
        f.removeEventFromOneShotList(QStringLiteral("onEcuErrorActive"));
        f.raise(QStringLiteral("onEcuErrorInactive"), true);
        if (f.pages.lblER_DescrizioneEstesa)
            f.pages.lblER_DescrizioneEstesa->clear();
        // Nothing left to erase: the erase hint goes (the fault analysis
        // keeps its own hint in the label).
        if (f.pages.currentPage == 2 && f.pages.lblER_Help && f.reference.faultMode() != 2)
            f.pages.lblER_Help->hide();
    }
    // 11. The table of TPMS codes after writing, when due.
    f.tpms.saveReportWhenDue();
    // 12. The errors after the TPMS erase, once the module has read them
    // since the erase: while it is silent, or has not, they wait (a link
    // that ends first has the report say they were not read).
    if (!silent && f.silence.errorsCurrent() && f.tpms.takeEraseDone()) {
        f.report.addAfterEraseRows();
    }
}

void DiagnosisLink::refreshSimplePage()
{
    kvomThread* module = f.thread();
    if (!module)
        return;
    module->elencoParametri(f.lists.parametriSp.data(), f.lists.numParametriSp);
    module->elencoStati(f.lists.statiSp.data(), f.lists.numStatiSp);
    f.updateSpLabels();
}

// ---- Report rows -------------------------------------------------------------
