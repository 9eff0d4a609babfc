// The diagnosis form's side of the report: the values saved on the user's
// request, the first reading when its timer runs out, the document written
// and shown on the report page, and leaving the form, which files the
// report. The report part (tdiagnosisreport.h) writes the rows and the file.

#include "diagnosis/tdiagnosiform.h"

#include "core/globals.h"
#include "core/tclock.h"
#include "core/runstate.h"
#include "core/tinifiles.h"
#include "core/util.h"
#include "core/tparsestrings.h"
#include "core/ttranslator.h"
#include "diagnosis/timagelabels.h"
#include "link/leggikvom1.h"
#include "services/functionreport.h"
#include "services/last50index.h"
#include "services/reportview.h"
#include "shell/commonarea.h"
#include "widgets/messageboxes.h"
#include "widgets/tinputdata.h"
#include "widgets/tmessagebox.h"
#include "widgets/tparameterlist.h"
#include "widgets/ttextedit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPointer>

#include <cstring>

namespace {

// elaborateReport's argument as the form is left: a report not written is
// then asked about, not told.
const QString kOnLeaving = QStringLiteral("on_leaving");

const QString kNothingSavedSilent = QStringLiteral("Il modulo autodiagnosi\nnon risponde: i valori\n"
                                                   "non sono aggiornati.\nNessun dato salvato.");
const QString kNothingSavedLinkLost =
    QStringLiteral("Comunicazione con il modulo\nautodiagnosi interrotta.\nNessun dato salvato.");
const QString kNothingToSave = QStringLiteral("Nessun parametro o stato\nda salvare.\nNessun dato salvato.");

// What the form's settings leave out of the document's vehicle lines.
DiagnosisReport::Hidden diagHidden(const TDiagnosiForm& form)
{
    return {form.hideMaker, form.hideFuel, form.hideModel, form.hideVersion};
}

} // namespace

void TDiagnosiForm::elaborateHtmlTranslations(QString& text)
{
    report.resolvePlaceholders(text);
}

void TDiagnosiForm::saveInfoToReport()
{
    report.addInfoRows();
}


// ---- Placeholders ------------------------------------------------------------------

// ---- Rows ------------------------------------------------------------------------------

void TDiagnosiForm::saveDataToReport()
{
    kvomThread* module = thread();
    // Nothing follows these boxes; like every box of the form they wait
    // while a question is in front.
    const auto tell = [this](const QString& caption, const QString& text) {
        std::unique_ptr<TMessageBox> box(makeBox(0, caption, text));
        box->init(true, true, true, true);
        static_cast<void>(messagebox::ask(std::move(box), this));
    };
    const QString warning = QStringLiteral("Attenzione");
    // A module whose link was lost has nothing current to save: the key
    // says so rather than nothing at all.
    if (module && !module->blSystemLoaded.load() && module->iErrorCode.load() < 0) {
        tell(warning, kNothingSavedLinkLost);
        return;
    }
    if (!module || !module->blSystemLoaded.load())
        return;
    if (!module->isRunning()) {
        tell(warning, QStringLiteral("Comunicazione con l'impianto\nnon disponibile.\n"
                                     "Premere il pulsante\nOn/Off per riattivare la\n"
                                     "comunicazione."));
        return;
    }
    if (silence.moduleSilent()) {
        // Values the module has not refreshed for a while are no reading.
        tell(warning, kNothingSavedSilent);
        return;
    }
    // A page without parameters or states (a TPMS page of sensor codes)
    // would file an empty section.
    if (!report.hasValueRows()) {
        tell(warning, kNothingToSave);
        return;
    }
    report.addSavedValueRows(QStringLiteral("#*/?06"));
    tell(QStringLiteral("Dati salvati"), QStringLiteral("Dati salvati nel report"));
}

// ---- First reading ----------------------------------------------------------------------

void TDiagnosiForm::grabValues()
{
    timerGrabValues->stop();
    // In TPMS mode the moment belongs to the check of the sensor codes. It
    // compares the codes the module reads: while the module does not answer,
    // or has not read them yet, the check waits for it (a lost link ends the
    // wait, linkEnded).
    if (tpms.coding()) {
        if (silence.moduleSilent() || tpms.codesToWaitFor()) {
            timerGrabValues->start(refreshPeriod);
            return;
        }
        tpms.checkTpmsCodes();
        return;
    }
    silence.firstReadingDue();
}

// ---- The document ------------------------------------------------------------------------

void TDiagnosiForm::elaborateReport(const QString& argument)
{
    if (argument == QLatin1String("first_start"))
        return;
    std::unique_ptr<TMessageBox> wait;
    if (runMode >= 0) {
        wait.reset(makeBox(-1, QStringLiteral("Attendere prego"), QStringLiteral("Caricamento dati\nin corso...")));
        wait->init(true, true, true, true);
        // Held unseen while a question (the document's prompts) or another
        // form is in front; painted now where it shows: the document is
        // built before the event loop runs again.
        messagebox::showFor(wait.get(), this);
        if (wait->isVisible())
            wait->repaint();
    }

    // The prompts of the document may outlive the form: once it is gone
    // (the wait box went with it) nothing of it is touched.
    const QPointer<TDiagnosiForm> self = this;
    const bool written = report.write(diagHidden(*this), runMode == 0);
    if (!self) {
        (void)wait.release();
        return;
    }

    if (pages.txtBswReportDocum) {
        pages.txtBswReportDocum->setSource(report.file(), QString());
        pages.txtBswReportDocum->zoomTo(8);
        fitReportToNarrowView(pages.txtBswReportDocum->document());
    }
    if (wait)
        messagebox::hideShown(wait.get());
    if (!written && argument != kOnLeaving && !report.tellNotWritten())
        return;
}

// ---- Leaving the form -----------------------------------------------------------------------

// Every way out ends the session alike: a link still open is ended by the
// user, with the first reading if still owed and the closing line; the
// report is filed once, its prompts asked while this screen is in front;
// timers, boxes and the link end with it. A second end while this one
// files (its prompts wait) changes nothing and answers that the screen is
// still there; once it has ended, a second end finds nothing left.
bool TDiagnosiForm::endScreen(TEndReason)
{
    if (m_end == EndState::Ended)
        return true;
    if (m_end == EndState::Ending)
        return false;
    m_end = EndState::Ending;
    m_poll->stop();
    // A run that waited for the configuration is not this screen's any more.
    m_runAfterTipo = nullptr;
    // Nothing started before the end runs in it or after it: the lists a
    // freeze frame took are not given back, the long description and a
    // leave after a failed load do not come.
    activations.dropFreezeRestore();
    pages.timerActListLongDesc->stop();
    timerLeaveAfterFailure->stop();
    reference.screenEnded();
    // A link still open is ended by the user, as Escape ends it: the first
    // reading if still owed, then the closing line. A stop asked just before
    // (Escape) ends here instead, with its box and its closing line: the
    // session's timer that would have ended it stops now.
    const bool stopAsked = m_session->step() == Step::StopWait;
    if (kvomThread* module = thread();
        !stopAsked && module && module->blSystemLoaded.load() && module->isRunning()) {
        silence.firstReadingAtEnd(DiagnosisSilence::SessionEnd::Leaving);
        if (report.pending())
            report.addEventRows(QStringLiteral("#*/?10"));
    }
    m_session->endStopWait();
    // Every other wait of the session ends without what was to follow it:
    // the step's (a re-link held unseen while the screen was not in front
    // does not come back when the form does), the lists' and the close's.
    m_session->ownerEnded();
    timerUpdateDati->stop();
    // Left before the first reading: it is taken now, or the report says
    // why it was not.
    silence.firstReadingAtEnd(DiagnosisSilence::SessionEnd::Leaving);
    timerGrabValues->stop();
    m_session->setStep(Step::Idle);
    report.forgetFiled();
    linkEnded();

    if (kvomThread* module = thread()) {
        // A stop asked already is on its way: its box has shown.
        if (!stopAsked && module->blSystemLoaded.load() && module->isRunning()) {
            std::unique_ptr<TMessageBox> box(makeBox(
                -1, QStringLiteral("Attendere prego"),
                QStringLiteral("Chiusura comunicazione\ncon impianto centralina\nin corso...")));
            box->init(true, true, true, true);
            module->startStopThread(TKvomTypes::RUN_IDLE);
            messagebox::showFor(box.get(), this);
            if (box->isVisible())
                box->repaint();
            // The worker ends the link at its next turn; the GUI thread does
            // not wait for its confirmation (the close script ends the thread).
            module->requestStopComunicazione();
            messagebox::hideShown(box.get());
        }
        // The report is all that is left of the session: kept until it is
        // written, or until the mechanic says to leave it.
        const QPointer<TDiagnosiForm> self = this;
        while (report.pending()) {
            elaborateReport(kOnLeaving);
            if (!self)
                return true;
            if (report.fileOnClose(runMode == 0))
                break;
            if (report.written()) {
                if (!report.tellNotFiled())
                    return true;
                break;
            }
            const std::optional<bool> again = report.askToTryAgain();
            if (!again)
                return true;
            if (!*again)
                report.leaveUnwritten();
        }
        if (module->blSystemLoaded.load() && module->iErrorCode.load() >= 0)
            module->resetKVOMAsync(nullptr, {});
    }
    // What the filing's prompts let run meanwhile stands now too: no timer
    // of the form (the TPMS check's included) fires after its end.
    m_session->ownerEnded();
    for (TClockTimer* timer : findChildren<TClockTimer*>())
        timer->stop();

    for (TParameterList* list : {pages.prlistATS_AreaAttSimple, pages.prlistPS_AreaText, pages.prlistER_AreaErrori,
                                 pages.prlistAT_AreaAttivazioni, pages.prlistIN_AreaInfo})
        if (list)
            list->Clear();
    for (QListWidget* list : {pages.lstbxTextSelection, pages.lstbxTextErrSelection})
        if (list)
            list->clear();
    if (pages.frmSimplePageFrame)
        for (TImageLabels::TLabelItem* label : pages.frmSimplePageFrame->labelItems())
            label->clear();
    if (pages.txtBswReportDocum)
        pages.txtBswReportDocum->clear();
    for (TList* list :
         {&lists.listSnapGroups, &lists.listAttivazioni, &lists.listAttivazioniDesc, &lists.listImpostazioniDesc,
          &lists.listAttSimple, &lists.listImpostazioni})
        list->clear();
    report.clear();
    m_end = EndState::Ended;
    return true;
}
