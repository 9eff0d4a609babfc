// The page model of the diagnosis form: which widgets make up each of the
// nine pages, the switch between them with the events the UI description
// receives, the nearest enabled page, leaving the form, the help labels and
// the descriptions that follow the selected row.
//
// A switch does not turn the event loop: keys, timer steps and the module's
// answers wait until it has ended, and the page's widgets are painted by the
// loop once it has. A switch asked for from within one (by a page event's
// script) finds the guard held and is dropped.

#include "diagnosis/tdiagnosiform.h"

#include "core/globals.h"
#include "core/tclock.h"
#include "core/ttranslator.h"
#include "diagnosis/timagelabels.h"
#include "link/leggikvom1.h"
#include "shell/commonarea.h"
#include "widgets/messageboxes.h"
#include "widgets/tmessagebox.h"
#include "widgets/tparameterlist.h"
#include "widgets/ttextedit.h"

#include <QLabel>
#include <QListWidget>
#include <QPointer>

#include <iterator>

namespace {

QString diagPageTr(const QString& text)
{
    return TTranslator::getInstance()->getTranslation(text);
}

// The event each page raises when the switch is asked to raise one.
const char* const kPageEvents[TDiagnosiForm::kPages] = {
    nullptr,
    "onSwitchingParStatesPage",
    "onSwitchingErrorPage",
    "onSwitchingActivationsPage",
    "onSwitchingSetupsPage",
    "onSwitchingInfosPage",
    "onSwitchingReportPage",
    "onSwitchingDocumentationPage",
    "onSwitchingInfoServicePage",
};

// The steps of one page (not 8); false when the events run in the middle
// ended the form.
bool diagPageStep(TDiagnosiForm& f, int page, bool raiseEvent)
{
    const QPointer<TDiagnosiForm> self(&f);
    const auto event = [&](int which) {
        if (raiseEvent)
            f.raise(QString::fromLatin1(kPageEvents[which]));
        return !self.isNull();
    };
    switch (page) {
    case 0:
        f.pages.frmSimplePageFrame->show();
        if (!f.tpms.coding())
            f.pages.prlistATS_AreaAttSimple->show();
        if (f.pages.prlistATS_AreaAttSimple->Count() > 0)
            f.pages.prlistATS_AreaAttSimple->setSelected(0);
        f.pages.hideOthers({f.pages.frmSimplePageFrame, f.pages.prlistATS_AreaAttSimple});
        if (f.tpms.coding())
            f.pages.prlistATS_AreaAttSimple->show();
        f.pages.prlistATS_AreaAttSimple->setFocus();
        return true;
    case 1:
        f.pages.prlistPS_AreaText->show();
        f.pages.lblPS_DescrizioneEstesa->show();
        if (f.reference.refMode() == 0 || f.blParStatiChosen)
            f.showLabelPSSave();
        else
            f.pages.lstbxTextSelection->show();
        f.pages.hideOthers(
            {f.pages.prlistPS_AreaText, f.pages.lblPS_DescrizioneEstesa, f.pages.lblPS_Save, f.pages.lstbxTextSelection});
        if (!event(1))
            return false;
        f.pages.prlistPS_AreaText->setFocus();
        return true;
    case 2:
        f.pages.lblER_DescrizioneEstesa->show();
        f.showLabelErrHelp();
        if (!self)
            return false;
        f.pages.prlistER_AreaErrori->show();
        f.showErrorCount();
        f.pages.hideOthers({f.pages.lblER_DescrizioneEstesa, f.pages.lblER_Help, f.pages.prlistER_AreaErrori,
                            f.pages.lstbxTextErrSelection, f.pages.lblER_Count});
        if (!event(2))
            return false;
        f.pages.prlistER_AreaErrori->setFocus();
        return true;
    case 3:
    case 4:
        f.setAttivazioniImpostazioni(page - 3);
        f.pages.lblAT_DescrizioneEstesa->show();
        f.pages.prlistAT_AreaAttivazioni->show();
        f.pages.hideOthers({f.pages.lblAT_DescrizioneEstesa, f.pages.prlistAT_AreaAttivazioni});
        if (f.pages.prlistAT_AreaAttivazioni->Count() > 0 && f.pages.prlistAT_AreaAttivazioni->Selected() != 0)
            f.pages.prlistAT_AreaAttivazioni->setSelected(0);
        if (!event(page))
            return false;
        f.pages.prlistAT_AreaAttivazioni->setFocus();
        return true;
    case 5:
        if (kvomThread* module = f.thread())
            module->setInfoRepeat(true);
        f.pages.prlistIN_AreaInfo->show();
        f.pages.lblIN_DescrizioneEstesa->show();
        f.pages.hideOthers({f.pages.prlistIN_AreaInfo, f.pages.lblIN_DescrizioneEstesa});
        if (f.pages.prlistIN_AreaInfo->Count() > 0 && f.pages.prlistIN_AreaInfo->Selected() != 0)
            f.pages.prlistIN_AreaInfo->setSelected(0);
        if (!event(5))
            return false;
        f.pages.prlistIN_AreaInfo->setFocus();
        return true;
    case 6:
        f.pages.hideOthers({f.pages.txtBswReportDocum});
        f.pages.txtBswReportDocum->show();
        if (!event(6))
            return false;
        f.pages.txtBswReportDocum->setFocus();
        return true;
    case 7:
        f.pages.hideOthers({f.pages.txtBswReportDocum, f.pages.lblER_Help});
        // The page its event loads is this one: the text that comes at the
        // load's answer is shown only while this page is.
        f.pages.currentPage = 7;
        if (!event(7))
            return false;
        f.pages.txtBswReportDocum->scrollBy(TDiagnosiForm::kDocFirstShiftPx, 0);
        f.pages.txtBswReportDocum->show();
        f.raise(QStringLiteral("onSwitchingErrPageToNormal"));
        if (!self)
            return false;
        f.setScrollHint();
        f.pages.lblER_Help->show();
        f.pages.txtBswReportDocum->setFocus();
        return true;
    default:
        return true;
    }
}

} // namespace

QString DiagnosisPages::enterGlyph()
{
    return QString(QChar(0x25C4)) + QChar(0x2518);
}

QList<QWidget*> DiagnosisPages::widgets() const
{
    return {frmSimplePageFrame,      prlistATS_AreaAttSimple, prlistPS_AreaText,       lblPS_DescrizioneEstesa,
            lblPS_Save,              lstbxTextSelection,      lstbxTextErrSelection,   lblER_DescrizioneEstesa,
            lblER_Help,              prlistER_AreaErrori,     lblAT_DescrizioneEstesa, prlistAT_AreaAttivazioni,
            prlistIN_AreaInfo,       lblIN_DescrizioneEstesa, txtBswReportDocum,       txtbwsInfoservice,
            lblER_Count};
}

int TDiagnosiForm::PageEnable(int page, bool right_or_left) const
{
    return pages.nearestEnabled(page, right_or_left);
}

int DiagnosisPages::nearestEnabled(int page, bool right_or_left) const
{
    if (page < 0 || page >= kPages)
        return page;
    if (pageEnabled[size_t(page)])
        return page;
    if (right_or_left) {
        for (int p = page + 1; p < kPages; ++p)
            if (pageEnabled[size_t(p)])
                return p;
        for (int p = 0; p < page; ++p)
            if (pageEnabled[size_t(p)])
                return p;
        return page - 1;
    }
    for (int p = page - 1; p >= 0; --p)
        if (pageEnabled[size_t(p)])
            return p;
    for (int p = kPages - 1; p > page; --p)
        if (pageEnabled[size_t(p)])
            return p;
    return page + 1;
}

void DiagnosisPages::hideOthers(std::initializer_list<QWidget*> own) const
{
    for (QWidget* widget : widgets()) {
        if (!widget || widget->isHidden())
            continue;
        if (std::find(own.begin(), own.end(), widget) == own.end())
            widget->hide();
    }
}

int TDiagnosiForm::switchToPage(int page, bool raiseEvent, bool right_or_left)
{
    if (pages.blPageSwitching)
        return 0;
    pages.blPageSwitching = true;
    const QPointer<TDiagnosiForm> self(this);
    if (page != 5)
        if (kvomThread* module = thread())
            module->setInfoRepeat(false);
    // Every switch empties the report and documentation text; the events
    // of pages 6 and 7 fill it again.
    pages.txtBswReportDocum->clear();
    if (page >= 0 && page < kPages) {
        if (page == 8) {
            pages.hideOthers({pages.txtbwsInfoservice});
            raise(QString::fromLatin1(kPageEvents[8]));
            if (!self)
                return 1;
            const int chosen = reference.chooseInfoservice();
            if (!self)
                return 1;
            if (chosen < 0) {
                // Back to the page the user came from, in the direction
                // that leads there.
                const int previous = pages.currentPage == 8 ? 7 : pages.currentPage;
                const bool towardsHigher = previous != 7;
                pages.blPageSwitching = false;
                switchToPage(PageEnable(previous, towardsHigher), true, towardsHigher);
                return 1;
            }
            if (!pages.txtbwsInfoservice->isHidden())
                pages.txtbwsInfoservice->setFocus();
        } else if (!diagPageStep(*this, page, raiseEvent)) {
            return 1;
        }
    }
    Q_UNUSED(right_or_left);
    pages.currentPage = static_cast<unsigned char>(page);
    pages.blPageSwitching = false;
    return 1;
}


void TDiagnosiForm::escFromDiag()
{
    hideAllPages();
}

void TDiagnosiForm::hideAllPages()
{
    if (blClosing)
        return;
    blClosing = true;
    const QPointer<TDiagnosiForm> self(this);
    const bool tpmsRoad = tpms.coding();
    // The screen ends while it is still in front: the report's prompts come
    // over it and the report is filed with their answers before the screen
    // the way out leads to is asked for, so nothing of this one comes later
    // over that one. An end already under way (Inizio, the switch-off) has
    // its own way out: this one does not happen.
    const bool ended = endScreen(TEndReason::Back);
    if (!self)
        return;
    if (!ended) {
        blClosing = false;
        return;
    }
    QPointer<TMessageBox> wait = makeBox(-1, QStringLiteral("Attendere prego"),
                                         QStringLiteral("Caricamento dati\nin corso..."));
    wait->init(true, true, true, true);
    // Held unseen while a question or another form is in front.
    messagebox::showFor(wait, this);
    // Painted now, without turning the event loop: a key or a module answer
    // must not run in the middle of leaving.
    wait->repaint();
    // Nothing of the pages stays to take a key should no close come (the
    // shell takes the form away at once with the close asked below).
    for (QWidget* widget : pages.widgets())
        if (widget && widget != pages.lstbxTextSelection && widget != pages.lstbxTextErrSelection
            && widget != pages.txtbwsInfoservice)
            widget->hide();
    // No page hidden keeps the keyboard: the form itself holds it until it
    // goes.
    setFocus();
    // The TPMS road leads back to the start form, whose close event neither
    // closes nor destroys this form: the import's vehicle and codes end
    // with this diagnosis, and the shell lets the form and its module
    // thread go (tpmsDiagnosisLeft).
    if (tpmsRoad && CommonArea)
        CommonArea->clearTpmsImport();
    // The screen the close leads to comes now, not a moment later: the
    // emptied form is never shown, and no key given once the last question
    // is answered reaches a screen that has ended.
    executeAction(tpmsRoad ? QStringLiteral("requestActionEventToMainForm(onSelFendraForm_requestToClose,false);")
                           : QStringLiteral("requestActionEventToMainForm(onDiagnosiForm_requestToClose,false);"));
    delete wait.data();
    if (self && tpmsRoad)
        emit tpmsDiagnosisLeft();
}

void TDiagnosiForm::clearPages()
{
    const int rows = lists.numRowsParametri + lists.numRowsStati;
    for (int row = 0; row < rows; ++row)
        pages.prlistPS_AreaText->UpdateValue(row, QString());
    pages.prlistPS_AreaText->updateBufferData(false);
}

void TDiagnosiForm::showLabelPSSave()
{
    setHintTexts();
    pages.lblPS_Save->show();
}

void TDiagnosiForm::setHintTexts()
{
    const QString enter = diagPageTr(QStringLiteral("Premere enter per selezione Parametri"))
                              .replace(QStringLiteral("enter"), DiagnosisPages::enterGlyph());
    const QString save = diagPageTr(QStringLiteral("Premere 1 per salvare i dati"));
    pages.lblPS_Save->setText(enter + QLatin1Char('\n') + save);
    // The rows of the reference choice, in the order the form made them.
    const QString selection[] = {enter, save, diagPageTr(QStringLiteral("Premere 2 per valori riferimento minimo")),
                                 diagPageTr(QStringLiteral("Premere 3 per valori riferimento minimo accel."))};
    for (int row = 0; row < int(std::size(selection)) && row < pages.lstbxTextSelection->count(); ++row)
        pages.lstbxTextSelection->item(row)->setText(selection[row]);
    if (pages.lstbxTextErrSelection->count() > 0)
        pages.lstbxTextErrSelection->item(0)->setText(diagPageTr(QStringLiteral("Premere 0 per Analisi Guasto")));
}

void TDiagnosiForm::setScrollHint()
{
    pages.lblER_Help->setText(DiagnosisPages::enterGlyph() + diagPageTr(QStringLiteral("per scorrimento laterale")));
}

void TDiagnosiForm::translateShownHints()
{
    setHintTexts();
    // The help label's text is the page's: the documentation's own, or the
    // erase hint the description gives again in the language now in force.
    if (pages.currentPage == 7 && !pages.lblER_Help->isHidden())
        setScrollHint();
    else if (pages.currentPage == 2 && !pages.lblER_Help->isHidden())
        showLabelErrHelp();
}

void TDiagnosiForm::showLabelErrHelp()
{
    // The description sets the text (it may leave it as it was). The enter
    // key's name, in whatever case it is written, becomes its glyph; the
    // hint starts with a capital as the form's other hints do.
    raise(QStringLiteral("onEraseEcuErrorAvailable"));
    QString text = pages.lblER_Help->text().toLower();
    text.replace(QStringLiteral("enter"), DiagnosisPages::enterGlyph());
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    pages.lblER_Help->setText(text);
    // The hint asks for an erase: under "no errors", or on a unit that
    // offers none, it would ask for one that erases nothing; nor for errors
    // a silent module no longer confirms.
    pages.lblER_Help->setVisible(blErrorsPresent && eraseActivationIndex >= 0 && !silence.pagesBlank());
}

// ---- Descriptions of the selected row ------------------------------------------

void TDiagnosiForm::prlistPS_AreaText_itemSelected(int row)
{
    // While the module is silent the label says so.
    if (silence.pagesBlank())
        return;
    // Rows without names say why in place of their description.
    const QString note = unreadableNamesNote();
    pages.lblPS_DescrizioneEstesa->setText(note.isEmpty() ? pages.prlistPS_AreaText->GetLongDescription(row) : note);
}

void TDiagnosiForm::prlistIN_AreaInfo_itemSelected(int row)
{
    if (silence.pagesBlank())
        return;
    pages.lblIN_DescrizioneEstesa->setText(pages.prlistIN_AreaInfo->GetLongDescription(row));
}

void TDiagnosiForm::prlistAI_AreaAttivazioniImpostazioni_itemSelected(int row)
{
    pages.lblAT_DescrizioneEstesa->setText(pages.prlistAT_AreaAttivazioni->GetLongDescription(row));
}

// ---- Long description of the simple activation list -----------------------------

void TDiagnosiForm::actListLongDesc()
{
    pages.timerActListLongDesc->stop();
    if (!pages.blLongDescPending) {
        pages.lblLongDescAttSimple->hide();
        return;
    }
    if (pages.prlistATS_AreaAttSimple->isHidden())
        return;
    pages.lblLongDescAttSimple->setText(
        pages.prlistATS_AreaAttSimple->GetLongDescription(pages.prlistATS_AreaAttSimple->Selected()));
    pages.lblLongDescAttSimple->show();
    pages.lblLongDescAttSimple->raise();
    pages.timerActListLongDesc->start(kLongDescShowMs);
    pages.blLongDescPending = false;
}
