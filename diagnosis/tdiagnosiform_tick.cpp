// The refresh tick of a running diagnosis: the module's own requests (an
// activation it asks for, lists it renewed), the link status and what it
// decides (go on, re-link, end), then the pages' refresh, the error beep and
// the report rows after an erase.
//
// The tick never waits: a renewal of the lists hands the new enable lists to
// the module and lets a timer on the one clock look for their being applied,
// bounded, before the tick goes on.

#include "diagnosis/tdiagnosiform.h"

#include "core/buzzer.h"
#include "core/globals.h"
#include "core/tclock.h"
#include "core/tparsestrings.h"
#include "core/ttranslator.h"
#include "diagnosis/timagelabels.h"
#include "diagnosis/tmodulesession.h"
#include "link/kvomcodes.h"
#include "link/leggikvom1.h"
#include "selection/functionreport.h"
#include "shell/commonarea.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tfontcollector.h"
#include "widgets/tlabel.h"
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

QString TDiagnosiForm::fontFamily() const
{
    return fc ? fc->translateFontFamily(QStringLiteral("Arial")) : QStringLiteral("Arial");
}

bool TDiagnosiForm::waitingForApply() const
{
    return m_applyTimer && m_applyTimer->isActive();
}

void TDiagnosiForm::timerUpdateDati_timeout()
{
    kvomThread* module = thread();
    if (!module || waitingForApply())
        return;

    // 1. The module asks for an activation dialogue (request mark 6).
    switch (modulesession::runRequestedActivation(this, module, timerUpdateDati, refreshPeriod, textDir(),
                                                  strImagesPath, scalefactory)) {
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
    numAttivazioni = 0;
    module->elencoAttivazioni(attivazioni.data(), numAttivazioni);
    module->elencoParametri(parametri.data(), numParametri);
    module->elencoParametri(parametriSp.data(), numParametriSp);
    module->elencoStati(stati.data(), numStati);
    module->elencoStati(statiSp.data(), numStatiSp);
    numRowsStati = 2;
    numRowsParametriSp = 9;
    numRowsStatiSp = 0;
    numRowsParametri = 4;
    const bool simpleTables = useSpLists != 0;
    if (afterActivation) {
        frmSimplePageFrame->removeLabelItems();
        setupOutputParameters(true, true);
    } else {
        setupOutputParameters(false, false);
    }
    if (afterActivation && simpleTables) {
        module->ParVis(parametriSp.data(), true, true);
        module->StatiVis(statiSp.data(), true, true);
    } else {
        module->ParVis(parametri.data(), true, true);
        module->StatiVis(stati.data(), true, true);
    }
    module->InfVis(info.data());
    waitForListsApplied([this](bool) { renewListsApplied(); });
}

void TDiagnosiForm::renewListsApplied()
{
    if (kvomThread* module = thread())
        module->takeListsChanged();
    timerUpdateDati->setSingleShot(false);
    timerUpdateDati->start(refreshPeriod);
    refreshTail();
}

void TDiagnosiForm::waitForListsApplied(std::function<void(bool)> then)
{
    delete m_applyBox.data();
    m_applyBox = makeBox(-1, QStringLiteral("Attendere prego"), QStringLiteral("Cambio parametri/stati\nin corso..."));
    m_applyBox->init(true, true, true, true);
    m_applyBox->show();
    m_applyDone = std::move(then);
    if (!m_applyTimer) {
        m_applyTimer = new TClockTimer(this);
        m_applyTimer->setSingleShot(true);
        connect(m_applyTimer, &TClockTimer::timeout, this, &TDiagnosiForm::applyTick);
    }
    m_applyStart = TClock::current()->now();
    m_applyTimer->start(kApplyPollMs);
}

void TDiagnosiForm::applyTick()
{
    kvomThread* module = thread();
    const bool applied = !module || (module->parametriCambiati() && module->statiCambiati());
    const bool late = TClock::current()->now() - m_applyStart >= kApplyLimitMs;
    if (!applied && !late) {
        m_applyTimer->start(kApplyPollMs);
        return;
    }
    delete m_applyBox.data();
    if (!applied) {
        // A module that never applies the lists: say so, and let the session
        // go on with what it polls.
        TMessageBox box(this, strImagesPath, 750, 450, scalefactory, 0, 0, true);
        box.setCaption(diagTickTr(QStringLiteral("Attenzione")));
        box.setText(diagTickTr(kApplyTimeout), false);
        box.moveCenterParentWidget(false);
        box.init(true, true, true, true);
        box.exec();
    }
    std::function<void(bool)> then = std::move(m_applyDone);
    m_applyDone = nullptr;
    if (then)
        then(applied);
}

void TDiagnosiForm::refreshTail()
{
    kvomThread* module = thread();
    if (!module)
        return;
    // 3. The link.
    const int status = module->statoComunicationCentralina();
    module->elencoErrori(errori.data(), numErrori);
    const int result = module->elencoInfo(info.data(), numInfo);

    if (result < 0) {
        // 5.1 The module link failed.
        timerUpdateDati->stop();
        timerGrabValues->stop();
        timerErrorTpms->stop();
        startStopAcquireData(false, false);
        checkKvomReturnValue(result);
        module->startStopThread(TKvomTypes::RUN_IDLE);
        addEventRows(QStringLiteral("#*/?12"));
        raise(QStringLiteral("onAdModuleComunicationError"));
        clearPages();
        return;
    }
    if (status == TKvomStatus::POLLING) {
        // 5.2 The control-unit link dropped: wait for it again.
        timerGrabValues->stop();
        addEventRows(QStringLiteral("#*/?13"));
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
        addEventRows(QStringLiteral("#*/?13"));
        timerUpdateDati->stop();
        startStopAcquireData(false, false);
        TMessageBox box(this, strImagesPath, 750, 450, scalefactory, 0, 0, true);
        box.setCaption(diagTickTr(QStringLiteral("Attenzione")));
        box.setText(diagTickTr(kTickLinkLost), false);
        box.moveCenterParentWidget(false);
        box.init(true, true, true, true);
        box.exec();
        module->startStopThread(TKvomTypes::RUN_IDLE);
        closeUnitLink([this] { clearPages(); });
        return;
    }
    if (status != TKvomStatus::LINKED)
        return;

    // 6. Values.
    if (useSpLists == 0)
        refreshTextView();
    else if (useSpLists == 1)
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
        if (eraseActivationIndex >= 0 && currentPage == 2 && lblER_Help && lblER_Help->isHidden())
            showLabelErrHelp();
        raise(QStringLiteral("onEcuErrorActive"), true);
        removeEventFromOneShotList(QStringLiteral("onEcuErrorInactive"));
    } else {
        // 10.
        refreshElapsed = 0;
        removeEventFromOneShotList(QStringLiteral("onEraseEcuErrorAvailable"));
        removeEventFromOneShotList(QStringLiteral("onEcuErrorActive"));
        raise(QStringLiteral("onEcuErrorInactive"), true);
        if (lblER_DescrizioneEstesa)
            lblER_DescrizioneEstesa->clear();
    }
    // 11. The table of TPMS codes after writing, when due.
    if (blSalvaReport) {
        blSalvaReport = false;
        saveTpmsReport();
    }
    // 12.
    if (flag_cancellazione_fatta) {
        flag_cancellazione_fatta = false;
        addAfterEraseRows();
    }
}

void TDiagnosiForm::refreshSimplePage()
{
    kvomThread* module = thread();
    if (!module)
        return;
    module->elencoParametri(parametriSp.data(), numParametriSp);
    module->elencoStati(statiSp.data(), numStatiSp);
    updateSpLabels();
}

// ---- Report rows -------------------------------------------------------------

void TDiagnosiForm::addRelinkRows(const QString& caption)
{
    const QString family = fontFamily();
    const QDateTime now = TReportClock::now();
    const QString date = now.date().toString(strDateFormat);
    const QString time = now.time().toString(QStringLiteral("hh:mm"));
    reportRows.addItem(QStringLiteral("<table width=\"100%\" border=\"0\" cellspacing=\"1\" cellpadding=\"1\">"),
                       false);
    reportRows.addItem(QStringLiteral("<tbody>"), false);
    reportRows.addItem(QStringLiteral("<tr><td width=\"60%\"><font size=\"5\" face=\"") + family
                           + QStringLiteral("\"><b>") + caption + QStringLiteral("</b></font></td>"),
                       false);
    reportRows.addItem(QStringLiteral("<td width=\"20%\"><font size=\"5\" face=\"") + family + QStringLiteral("\"><b>")
                           + date + QStringLiteral("</b></font></td>"),
                       false);
    reportRows.addItem(QStringLiteral("<td width=\"20%\"><font size=\"5\" face=\"") + family + QStringLiteral("\"><b>")
                           + time + QStringLiteral("</b></font></td></tr>"),
                       false);
    reportRows.addItem(QStringLiteral("</tbody></table>"), false);
}

void TDiagnosiForm::addAfterEraseRows()
{
    const QString family = fontFamily();
    const QString open = QStringLiteral("<br><font size=\"5\" face=\"") + family + QStringLiteral("\">");
    reportRows.addItem(QStringLiteral("<br>"), false);
    reportRows.addItem(open + QStringLiteral("<b>#*/?22</b></font>"), false);
    bool any = false;
    for (int i = 0; i < numErrori && i < kMaxErrors; ++i) {
        if (errori[i].code < 0)
            continue;
        reportRows.addItem(errorReportRow(errori[i]), false);
        any = true;
    }
    if (!any)
        reportRows.addItem(open + QStringLiteral("#*/?04</font>"), false);
}
