// The keypad on the diagnosis form: the arrows walk the pages (skipping the
// pages that have nothing to offer) and the rows of the page shown, the
// digits save the data or change the reference-value view, Return acts on
// the selected row, Escape leaves. Presses and releases each have a table of
// key -> handler; a key that neither names goes to the main window.

#include "diagnosis/tdiagnosiform.h"

#include "core/globals.h"
#include "core/ttranslator.h"
#include "link/leggikvom1.h"
#include "widgets/tparameterlist.h"
#include "widgets/ttextedit.h"

#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>

namespace {

using KeyHandler = void (*)(TDiagnosiForm&, QKeyEvent*);

QString diagNotAvailable()
{
    return TTranslator::getInstance()->getTranslation(QStringLiteral("NON DISPONIBILE"));
}

// The row before or after `row` in a list of `count` rows, wrapping round.
int diagStepRow(int row, int count, bool up)
{
    if (up)
        return row <= 0 ? count - 1 : row - 1;
    return row + 1 >= count ? 0 : row + 1;
}

} // namespace

const QHash<int, void (*)(TDiagnosiForm&, QKeyEvent*)>& TDiagnosiForm::pressKeys()
{
    static const QHash<int, KeyHandler> table = {
        // The fault analysis and the reference values check their page and
        // data themselves.
        {Qt::Key_0, [](TDiagnosiForm& f, QKeyEvent*) { f.reference.openVQFaultAnalysis(); }},
        {Qt::Key_1, [](TDiagnosiForm& f, QKeyEvent*) { f.saveDataToReport(); }},
        {Qt::Key_2, [](TDiagnosiForm& f, QKeyEvent*) { f.reference.selectVQRefMode(2); }},
        {Qt::Key_3, [](TDiagnosiForm& f, QKeyEvent*) { f.reference.selectVQRefMode(3); }},
        {Qt::Key_Left, [](TDiagnosiForm& f, QKeyEvent* event) { f.pageLeft(event); }},
        {Qt::Key_Right, [](TDiagnosiForm& f, QKeyEvent* event) { f.pageRight(event); }},
        {Qt::Key_Up, [](TDiagnosiForm& f, QKeyEvent*) { f.upDown(true); }},
        {Qt::Key_Down, [](TDiagnosiForm& f, QKeyEvent*) { f.upDown(false); }},
    };
    return table;
}

const QHash<int, void (*)(TDiagnosiForm&, QKeyEvent*)>& TDiagnosiForm::releaseKeys()
{
    static const QHash<int, KeyHandler> table = {
        {Qt::Key_Escape, [](TDiagnosiForm& f, QKeyEvent*) { f.escapeReleased(); }},
        {Qt::Key_Return, [](TDiagnosiForm& f, QKeyEvent*) { f.returnReleased(); }},
        {Qt::Key_Enter, [](TDiagnosiForm& f, QKeyEvent*) { f.returnReleased(); }},
    };
    return table;
}

bool TDiagnosiForm::hideLongDescription()
{
    if (!pages.lblLongDescAttSimple || pages.lblLongDescAttSimple->isHidden())
        return false;
    pages.timerActListLongDesc->stop();
    pages.lblLongDescAttSimple->hide();
    pages.blLongDescPending = false;
    return true;
}

void TDiagnosiForm::keyPressEvent(QKeyEvent* event)
{
    hideLongDescription();
    if (const KeyHandler handler = pressKeys().value(event->key())) {
        event->accept();
        handler(*this, event);
        return;
    }
    // The press of a key whose release acts is the form's too.
    if (releaseKeys().contains(event->key())) {
        event->accept();
        return;
    }
    QGenericForm::keyPressEvent(event);
}

void TDiagnosiForm::keyReleaseEvent(QKeyEvent* event)
{
    hideLongDescription();
    if (const KeyHandler handler = releaseKeys().value(event->key())) {
        event->accept();
        if (!event->isAutoRepeat())
            handler(*this, event);
        return;
    }
    if (pressKeys().contains(event->key())) {
        event->accept();
        return;
    }
    QGenericForm::keyReleaseEvent(event);
}

// ---- Arrows ------------------------------------------------------------------------

void TDiagnosiForm::pageLeft(QKeyEvent* event)
{
    // Left from the simple page goes round to the documentation page or the
    // nearest below it; the bulletins are reached by Right only.
    if (pages.currentPage == 0) {
        switchToPage(PageEnable(7, false), true, false);
        return;
    }
    if (switchToPage(PageEnable(int(pages.currentPage) - 1, false), true, false) == 0)
        return;
    arrivalStep(event, false);
}

void TDiagnosiForm::pageRight(QKeyEvent* event)
{
    const int last = pages.pageEnabled[8] ? 8 : 7;
    if (pages.currentPage >= last) {
        const int page = PageEnable(0, true);
        const QPointer<TDiagnosiForm> self(this);
        if (switchToPage(page, true, true) == 0 || !self)
            return;
        pages.prlistPS_AreaText->setSelected(0);
        if (page == 0 && lists.useSpLists == 0)
            switchTextSpView(1);
        return;
    }
    if (switchToPage(PageEnable(int(pages.currentPage) + 1, true), true, true) == 0)
        return;
    arrivalStep(event, true);
}

// What a page needs on arrival by an arrow; a page with nothing to offer
// is passed over by handling the key again.
void TDiagnosiForm::arrivalStep(QKeyEvent* event, bool right)
{
    const QPointer<TDiagnosiForm> self(this);
    switch (pages.currentPage) {
    case 0:
        if (lists.useSpLists == 0)
            switchTextSpView(1);
        return;
    case 1:
        if (pages.prlistPS_AreaText->GetDescription(0) == diagNotAvailable()) {
            keyPressEvent(event);
            return;
        }
        if (lists.useSpLists != 0) {
            switchTextSpView(0);
            pages.prlistPS_AreaText->setSelected(0);
        }
        return;
    case 2:
        pages.prlistER_AreaErrori->setSelected(0);
        return;
    case 3:
    case 4:
        if (pages.prlistAT_AreaAttivazioni->GetDescription(0) == diagNotAvailable()) {
            keyPressEvent(event);
            if (!self)
                return;
        }
        pages.prlistAT_AreaAttivazioni->setSelected(0);
        return;
    case 5:
        if (right && pages.prlistIN_AreaInfo->GetDescription(0).isEmpty()) {
            keyPressEvent(event);
            if (!self)
                return;
        }
        reloadEcuInfos();
        pages.prlistIN_AreaInfo->setSelected(0);
        return;
    default:
        return;
    }
}

void TDiagnosiForm::upDown(bool up)
{
    const auto stepList = [up](TParameterList* list) {
        list->setSelected(diagStepRow(list->Selected(), list->Count(), up));
    };
    const auto scrollText = [up](TTextEdit* text) {
        const int half = text->height() / 2;
        text->scrollBy(0, up ? -half : half);
    };
    switch (pages.currentPage) {
    case 0:
        pages.timerActListLongDesc->setSingleShot(true);
        pages.timerActListLongDesc->start(kLongDescDelayMs);
        pages.blLongDescPending = true;
        stepList(pages.prlistATS_AreaAttSimple);
        return;
    case 1:
        pages.prlistPS_AreaText->setSelected(
            diagStepRow(pages.prlistPS_AreaText->Selected(), lists.numRowsParametri + lists.numRowsStati, up));
        return;
    case 2: {
        const int row = pages.prlistER_AreaErrori->Selected();
        if (up) {
            if (row > 0) {
                pages.prlistER_AreaErrori->setSelected(row - 1);
                return;
            }
            // From the first row to the last one that holds an error.
            for (int last = 7; last >= 0; --last) {
                if (!pages.prlistER_AreaErrori->GetDescription(last).isEmpty()) {
                    pages.prlistER_AreaErrori->setSelected(last);
                    return;
                }
            }
            return;
        }
        const bool next = !pages.prlistER_AreaErrori->GetDescription(row + 1).isEmpty();
        pages.prlistER_AreaErrori->setSelected(next ? row + 1 : 0);
        return;
    }
    case 3:
    case 4:
        stepList(pages.prlistAT_AreaAttivazioni);
        return;
    case 5:
        stepList(pages.prlistIN_AreaInfo);
        return;
    case 6:
    case 7:
        scrollText(pages.txtBswReportDocum);
        return;
    case 8:
        scrollText(pages.txtbwsInfoservice);
        return;
    default:
        return;
    }
}

// ---- Escape and Return --------------------------------------------------------------

void TDiagnosiForm::escapeReleased()
{
    // The release of the Escape that closed a dialog of this form.
    if (tpms.takeEscapeSwallowed())
        return;
    if (reference.leaveVQRefMode() || reference.closeVQFaultAnalysis())
        return;
    // Leaving has begun: the stop was asked for already.
    if (blClosing)
        return;
    const QPointer<TDiagnosiForm> self(this);
    kvomThread* module = thread();
    if (module && module->isRunning()) {
        startStopAcquireData(false, false);
        if (!self)
            return;
    }
    hideAllPages();
}

void TDiagnosiForm::returnReleased()
{
    if (pages.currentPage == 7) {
        pages.txtBswReportDocum->scrollBy(pages.blDocShifted ? -kDocShiftPx : kDocShiftPx, 0);
        pages.blDocShifted = !pages.blDocShifted;
        return;
    }
    kvomThread* module = thread();
    if (!(module && module->isRunning())) {
        startStopAcquireData(true, false);
        return;
    }
    switch (pages.currentPage) {
    case 0: {
        const QPointer<TDiagnosiForm> self(this);
        executeAction(QStringLiteral("executeselectedactivation(1)"));
        if (self && lists.numInfoSp != 0)
            reloadEcuInfos();
        return;
    }
    case 1:
        executeAction(QStringLiteral("showParametersStatesSelection"));
        return;
    case 2:
        executeAction(QStringLiteral("showEraseEcuErrors"));
        return;
    case 3:
        executeAction(QStringLiteral("executeselectedactivation"));
        return;
    case 4:
        executeAction(QStringLiteral("executeselectedsetup"));
        return;
    default:
        return;
    }
}
