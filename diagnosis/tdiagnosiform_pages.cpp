// The page model of the diagnosis form: which widgets make up each of the
// nine pages, the switch between them with the events the UI description
// receives, the nearest enabled page, leaving the form, the help labels and
// the descriptions that follow the selected row.
//
// A switch runs pending events in its middle (the lists repaint, the page
// events' scripts run); a switch asked for meanwhile, by a key or a verb that
// those events deliver, finds the guard held and is dropped.

#include "diagnosis/tdiagnosiform.h"

#include "core/globals.h"
#include "core/tclock.h"
#include "core/ttranslator.h"
#include "diagnosis/timagelabels.h"
#include "link/leggikvom1.h"
#include "shell/commonarea.h"
#include "widgets/tmessagebox.h"
#include "widgets/tparameterlist.h"
#include "widgets/ttextedit.h"

#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPointer>

namespace {

QString diagPageTr(const QString& text)
{
    return TTranslator::getInstance()->getTranslation(text);
}

// Runs the events pending now; false when they ended the form.
bool diagPump(const QPointer<TDiagnosiForm>& self)
{
    QCoreApplication::processEvents();
    return !self.isNull();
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

} // namespace

QString TDiagnosiForm::enterGlyph()
{
    return QString(QChar(0x25C4)) + QChar(0x2518);
}

QList<QWidget*> TDiagnosiForm::pageWidgets() const
{
    return {frmSimplePageFrame,       prlistATS_AreaAttSimple, prlistPS_AreaText,       lblPS_DescrizioneEstesa,
            lblPS_Save,               lstbxTextSelection,      lstbxTextErrSelection,   lblER_DescrizioneEstesa,
            lblER_Help,               prlistER_AreaErrori,     lblAT_DescrizioneEstesa, prlistAT_AreaAttivazioni,
            prlistIN_AreaInfo,        lblIN_DescrizioneEstesa, txtBswReportDocum,       txtbwsInfoservice};
}

int TDiagnosiForm::PageEnable(int page, bool right_or_left) const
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

void TDiagnosiForm::hideOthers(std::initializer_list<QWidget*> own)
{
    for (QWidget* widget : pageWidgets()) {
        if (!widget || widget->isHidden())
            continue;
        if (std::find(own.begin(), own.end(), widget) == own.end())
            widget->hide();
    }
}

int TDiagnosiForm::switchToPage(int page, bool raiseEvent, bool right_or_left)
{
    if (blPageSwitching)
        return 0;
    blPageSwitching = true;
    const QPointer<TDiagnosiForm> self(this);
    if (page != 5)
        if (kvomThread* module = thread())
            module->setInfoRepeat(false);
    // Every switch empties the report and documentation text; the events
    // of pages 6 and 7 fill it again.
    txtBswReportDocum->clear();
    if (page >= 0 && page < kPages) {
        if (page == 8) {
            hideOthers({txtbwsInfoservice});
            raise(QString::fromLatin1(kPageEvents[8]));
            if (!self)
                return 1;
            const int chosen = chooseInfoservice();
            if (!self)
                return 1;
            if (chosen < 0) {
                // Back to the page the user came from, in the direction
                // that leads there.
                const int previous = currentPage == 8 ? 7 : currentPage;
                const bool towardsHigher = previous != 7;
                blPageSwitching = false;
                switchToPage(PageEnable(previous, towardsHigher), true, towardsHigher);
                return 1;
            }
            if (!txtbwsInfoservice->isHidden())
                txtbwsInfoservice->setFocus();
        } else if (!pageStep(page, raiseEvent)) {
            return 1;
        }
    }
    Q_UNUSED(right_or_left);
    currentPage = static_cast<unsigned char>(page);
    blPageSwitching = false;
    return 1;
}

// The steps of one page (not 8); false when the events run in the middle
// ended the form.
bool TDiagnosiForm::pageStep(int page, bool raiseEvent)
{
    const QPointer<TDiagnosiForm> self(this);
    const auto event = [&](int which) {
        if (raiseEvent)
            raise(QString::fromLatin1(kPageEvents[which]));
        return !self.isNull();
    };
    switch (page) {
    case 0:
        frmSimplePageFrame->show();
        if (!tpmsCoding)
            prlistATS_AreaAttSimple->show();
        if (prlistATS_AreaAttSimple->Count() > 0)
            prlistATS_AreaAttSimple->setSelected(0);
        hideOthers({frmSimplePageFrame, prlistATS_AreaAttSimple});
        if (tpmsCoding)
            prlistATS_AreaAttSimple->show();
        prlistATS_AreaAttSimple->setFocus();
        return true;
    case 1:
        if (!diagPump(self))
            return false;
        prlistPS_AreaText->show();
        lblPS_DescrizioneEstesa->show();
        if (vqRefLoaded == 0 || blParStatiChosen)
            showLabelPSSave();
        else
            lstbxTextSelection->show();
        hideOthers({prlistPS_AreaText, lblPS_DescrizioneEstesa, lblPS_Save, lstbxTextSelection});
        if (!event(1))
            return false;
        prlistPS_AreaText->setFocus();
        return true;
    case 2:
        if (!diagPump(self))
            return false;
        lblER_DescrizioneEstesa->show();
        showLabelErrHelp();
        if (!self)
            return false;
        prlistER_AreaErrori->show();
        hideOthers({lblER_DescrizioneEstesa, lblER_Help, prlistER_AreaErrori, lstbxTextErrSelection});
        if (!event(2))
            return false;
        prlistER_AreaErrori->setFocus();
        return true;
    case 3:
    case 4:
        if (!diagPump(self))
            return false;
        setAttivazioniImpostazioni(page - 3);
        lblAT_DescrizioneEstesa->show();
        prlistAT_AreaAttivazioni->show();
        hideOthers({lblAT_DescrizioneEstesa, prlistAT_AreaAttivazioni});
        if (prlistAT_AreaAttivazioni->Count() > 0 && prlistAT_AreaAttivazioni->Selected() != 0)
            prlistAT_AreaAttivazioni->setSelected(0);
        if (!event(page))
            return false;
        prlistAT_AreaAttivazioni->setFocus();
        return true;
    case 5:
        if (kvomThread* module = thread())
            module->setInfoRepeat(true);
        prlistIN_AreaInfo->show();
        lblIN_DescrizioneEstesa->show();
        if (!diagPump(self))
            return false;
        hideOthers({prlistIN_AreaInfo, lblIN_DescrizioneEstesa});
        if (prlistIN_AreaInfo->Count() > 0 && prlistIN_AreaInfo->Selected() != 0)
            prlistIN_AreaInfo->setSelected(0);
        if (!event(5))
            return false;
        prlistIN_AreaInfo->setFocus();
        return true;
    case 6:
        hideOthers({txtBswReportDocum});
        txtBswReportDocum->show();
        if (!event(6) || !diagPump(self))
            return false;
        txtBswReportDocum->setFocus();
        return true;
    case 7:
        hideOthers({txtBswReportDocum, lblER_Help});
        if (!event(7))
            return false;
        txtBswReportDocum->scrollBy(kDocFirstShiftPx, 0);
        txtBswReportDocum->show();
        raise(QStringLiteral("onSwitchingErrPageToNormal"));
        if (!self)
            return false;
        lblER_Help->setText(enterGlyph() + diagPageTr(QStringLiteral("per scorrimento laterale")));
        lblER_Help->show();
        if (!diagPump(self))
            return false;
        txtBswReportDocum->setFocus();
        return true;
    default:
        return true;
    }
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
    QPointer<TMessageBox> wait = makeBox(-1, QStringLiteral("Attendere prego"),
                                         QStringLiteral("Caricamento dati\nin corso..."));
    wait->init(true, true, true, true);
    wait->show();
    if (!diagPump(self))
        return;
    for (QWidget* widget : pageWidgets())
        if (widget && widget != lstbxTextSelection && widget != lstbxTextErrSelection && widget != txtbwsInfoservice)
            widget->hide();
    if (!diagPump(self))
        return;
    hide();
    executeAction(tpmsCoding ? QStringLiteral("requestActionEventToMainFormTimed(onSelFendraForm_requestToClose,false);")
                             : QStringLiteral("requestActionEventToMainFormTimed(onDiagnosiForm_requestToClose,false);"));
    delete wait.data();
}

void TDiagnosiForm::clearPages()
{
    const int rows = numRowsParametri + numRowsStati;
    for (int row = 0; row < rows; ++row)
        prlistPS_AreaText->UpdateValue(row, QString());
    prlistPS_AreaText->updateBufferData(false);
}

void TDiagnosiForm::showLabelPSSave()
{
    QString text = diagPageTr(QStringLiteral("Premere enter per selezione Parametri"));
    text.replace(QStringLiteral("enter"), enterGlyph());
    lblPS_Save->setText(text + QLatin1Char('\n') + diagPageTr(QStringLiteral("Premere 1 per salvare i dati")));
    lblPS_Save->show();
}

void TDiagnosiForm::showLabelErrHelp()
{
    // The description sets the text (it may leave it as it was).
    raise(QStringLiteral("onEraseEcuErrorAvailable"));
    QString text = lblER_Help->text().toLower();
    text.replace(QStringLiteral("enter"), enterGlyph());
    lblER_Help->setText(text);
    lblER_Help->show();
}

// ---- Descriptions of the selected row ------------------------------------------

void TDiagnosiForm::prlistPS_AreaText_itemSelected(int row)
{
    lblPS_DescrizioneEstesa->setText(prlistPS_AreaText->GetLongDescription(row));
}

void TDiagnosiForm::prlistIN_AreaInfo_itemSelected(int row)
{
    lblIN_DescrizioneEstesa->setText(prlistIN_AreaInfo->GetLongDescription(row));
}

void TDiagnosiForm::prlistAI_AreaAttivazioniImpostazioni_itemSelected(int row)
{
    lblAT_DescrizioneEstesa->setText(prlistAT_AreaAttivazioni->GetLongDescription(row));
}

// ---- Long description of the simple activation list -----------------------------

void TDiagnosiForm::actListLongDesc()
{
    timerActListLongDesc->stop();
    if (!blLongDescPending) {
        lblLongDescAttSimple->hide();
        return;
    }
    if (prlistATS_AreaAttSimple->isHidden())
        return;
    lblLongDescAttSimple->setText(prlistATS_AreaAttSimple->GetLongDescription(prlistATS_AreaAttSimple->Selected()));
    lblLongDescAttSimple->show();
    lblLongDescAttSimple->raise();
    timerActListLongDesc->start(kLongDescShowMs);
    blLongDescPending = false;
}
