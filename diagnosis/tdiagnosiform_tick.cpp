// The refresh tick of a running diagnosis: the module's own requests (an
// activation it asks for, lists it renewed), the link status and what it
// decides (go on, re-link, end), then the pages' refresh, the error beep and
// the report rows after an erase.
//
// The tick never waits: a renewal of the lists hands the new enable lists to
// the module and lets a timer on the one clock look for their being applied,
// bounded, before the tick goes on.

#include "diagnosis/tdiagnosiform.h"
#include "diagnosis/tdiagnosisui.h"

#include "core/buzzer.h"
#include "core/globals.h"
#include "core/tclock.h"
#include "core/tparsestrings.h"
#include "core/ttranslator.h"
#include "diagnosis/timagelabels.h"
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
#include <QTime>

namespace {

QString diagTickTr(const QString& text)
{
    return TTranslator::getInstance()->getTranslation(text);
}

const QString kTickLinkLost = QStringLiteral("La comunicazione con\nl'impianto veicolo è\ninterrotta.\nVerificare le "
                                             "connessioni.\nVerificare la presenza dell'alimentazione\nsulla presa "
                                             "autodiagnosi");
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
    if (!module || m_session->waitingForLists())
        return;

    // 1. The module asks for an activation dialogue (request mark 6).
    switch (m_session->runRequestedActivation(timerUpdateDati, refreshPeriod, textDir())) {
    case modulesession::ActivationRequest::ListsChanged:
        renewLists(true);
        return;
    case modulesession::ActivationRequest::Resumed:
        refreshTail();
        return;
    case modulesession::ActivationRequest::None:
        break;
    }
    // 2. The module renewed its lists.
    if (module->blListsChanged.load()) {
        timerUpdateDati->stop();
        renewLists(false);
        return;
    }
    refreshTail();
}

void TDiagnosiForm::renewLists(bool afterActivation)
{
    kvomThread* module = thread();
    if (!module)
        return;
    lists.numAttivazioni = 0;
    module->elencoAttivazioni(lists.attivazioni.data(), lists.numAttivazioni);
    module->elencoParametri(lists.parametri.data(), lists.numParametri);
    module->elencoParametri(lists.parametriSp.data(), lists.numParametriSp);
    module->elencoStati(lists.stati.data(), lists.numStati);
    module->elencoStati(lists.statiSp.data(), lists.numStatiSp);
    lists.numRowsStati = 2;
    lists.numRowsParametriSp = 9;
    lists.numRowsStatiSp = 0;
    lists.numRowsParametri = 4;
    const bool simpleTables = lists.useSpLists != 0;
    if (afterActivation) {
        pages.frmSimplePageFrame->removeLabelItems();
        setupOutputParameters(true, true);
    } else {
        setupOutputParameters(false, false);
    }
    if (afterActivation && simpleTables) {
        module->ParVis(lists.parametriSp.data(), true, true);
        module->StatiVis(lists.statiSp.data(), true, true);
    } else {
        module->ParVis(lists.parametri.data(), true, true);
        module->StatiVis(lists.stati.data(), true, true);
    }
    module->InfVis(lists.info.data());
    m_session->waitForListsApplied([this](bool) { renewListsApplied(); });
}

void TDiagnosiForm::renewListsApplied()
{
    if (kvomThread* module = thread())
        module->takeListsChanged();
    timerUpdateDati->setSingleShot(false);
    timerUpdateDati->start(refreshPeriod);
    refreshTail();
}

void TDiagnosiForm::showListsLateBox()
{
    messagebox::warn(this, 450, diagTickTr(kApplyTimeout));
}

void TDiagnosiForm::refreshTail()
{
    kvomThread* module = thread();
    if (!module)
        return;
    // 3. The link.
    const TModuleSession::TickLook look = m_session->lookAtTick(lists.errori.data(), lists.numErrori, lists.info.data(), lists.numInfo);
    const int status = look.status;
    const int result = look.infoResult;

    if (result < 0) {
        // 5.1 The module link failed.
        timerUpdateDati->stop();
        timerGrabValues->stop();
        tpms.stopEraseTimer();
        startStopAcquireData(false, false);
        checkKvomReturnValue(result);
        module->startStopThread(TKvomTypes::RUN_IDLE);
        report.addEventRows(QStringLiteral("#*/?12"));
        raise(QStringLiteral("onAdModuleComunicationError"));
        clearPages();
        return;
    }
    if (status == TKvomStatus::POLLING) {
        // 5.2 The control-unit link dropped: wait for it again.
        timerGrabValues->stop();
        report.addEventRows(QStringLiteral("#*/?13"));
        timerUpdateDati->stop();
        if (blErrorsPresent)
            raise(QStringLiteral("onEcuErrorInactive"));
        removeEventFromOneShotList(QStringLiteral("onEcuErrorActive"));
        raise(QStringLiteral("onEcuComunicationDown"));
        restartEcu(QString(), QString(), [this](int linked) {
            if (linked != 0)
                startStopAcquireData(true, false);
            // The values shown are from before the drop either way.
            clearPages();
        });
        return;
    }
    if (status == TKvomStatus::LINK_ENDED || status == TKvomStatus::LINK_ENDED_2) {
        // 5.3 The vehicle link is lost.
        report.addEventRows(QStringLiteral("#*/?13"));
        timerUpdateDati->stop();
        startStopAcquireData(false, false);
        messagebox::warn(this, 450, diagTickTr(kTickLinkLost));
        module->startStopThread(TKvomTypes::RUN_IDLE);
        m_session->closeUnitLink([this] { clearPages(); });
        return;
    }
    if (status != TKvomStatus::LINKED)
        return;

    // 6. Values.
    if (lists.useSpLists == 0)
        refreshTextView();
    else if (lists.useSpLists == 1)
        refreshSimplePage();
    // 7, 8.
    gestioneCodificaErrori();
    refreshInfos();

    if (blErrorsPresent) {
        // 9. The beep sounds for the first ten seconds of errors.
        if (refreshElapsed <= kBeepLimitMs) {
            refreshElapsed += refreshPeriod;
            buzzerBeep(100, 10);
        }
        if (eraseActivationIndex >= 0 && pages.currentPage == 2 && pages.lblER_Help && pages.lblER_Help->isHidden())
            showLabelErrHelp();
        raise(QStringLiteral("onEcuErrorActive"), true);
        removeEventFromOneShotList(QStringLiteral("onEcuErrorInactive"));
    } else {
        // 10.
        refreshElapsed = 0;
        removeEventFromOneShotList(QStringLiteral("onEraseEcuErrorAvailable"));
        removeEventFromOneShotList(QStringLiteral("onEcuErrorActive"));
        raise(QStringLiteral("onEcuErrorInactive"), true);
        if (pages.lblER_DescrizioneEstesa)
            pages.lblER_DescrizioneEstesa->clear();
    }
    // 11. The table of TPMS codes after writing, when due.
    tpms.saveReportWhenDue();
    // 12.
    if (tpms.takeEraseDone()) {
        report.addAfterEraseRows();
    }
}

void TDiagnosiForm::refreshSimplePage()
{
    kvomThread* module = thread();
    if (!module)
        return;
    module->elencoParametri(lists.parametriSp.data(), lists.numParametriSp);
    module->elencoStati(lists.statiSp.data(), lists.numStatiSp);
    updateSpLabels();
}

// ---- Report rows -------------------------------------------------------------
