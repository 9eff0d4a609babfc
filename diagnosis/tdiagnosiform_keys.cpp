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

bool diagHideLongDescription(TDiagnosiForm& f)
{
    if (!f.pages.lblLongDescAttSimple || f.pages.lblLongDescAttSimple->isHidden())
        return false;
    f.pages.timerActListLongDesc->stop();
    f.pages.lblLongDescAttSimple->hide();
    f.pages.blLongDescPending = false;
    return true;
}

void diagArrivalStep(TDiagnosiForm& f, QKeyEvent* event, bool right);

void diagPageLeft(TDiagnosiForm& f, QKeyEvent* event)
{
    // Left from the simple page goes round to the documentation page or the
    // nearest below it; the bulletins are reached by Right only.
    if (f.pages.currentPage == 0) {
        f.switchToPage(f.PageEnable(7, false), true, false);
        return;
    }
    if (f.switchToPage(f.PageEnable(int(f.pages.currentPage) - 1, false), true, false) == 0)
        return;
    diagArrivalStep(f, event, false);
}

// What a page needs on arrival by an arrow; a page with nothing to offer
// is passed over by handling the key again.
void diagArrivalStep(TDiagnosiForm& f, QKeyEvent* event, bool right)
{
    const QPointer<TDiagnosiForm> self(&f);
    switch (f.pages.currentPage) {
    case 0:
        if (f.lists.useSpLists == 0)
            f.switchTextSpView(1);
        return;
    case 1:
        if (f.pages.prlistPS_AreaText->GetDescription(0) == diagNotAvailable()) {
            f.keyPressEvent(event);
            return;
        }
        if (f.lists.useSpLists != 0) {
            f.switchTextSpView(0);
            f.pages.prlistPS_AreaText->setSelected(0);
        }
        return;
    case 2:
        f.pages.prlistER_AreaErrori->setSelected(0);
        return;
    case 3:
    case 4:
        if (f.pages.prlistAT_AreaAttivazioni->GetDescription(0) == diagNotAvailable()) {
            f.keyPressEvent(event);
            if (!self)
                return;
        }
        f.pages.prlistAT_AreaAttivazioni->setSelected(0);
        return;
    case 5:
        if (right && f.pages.prlistIN_AreaInfo->GetDescription(0).isEmpty()) {
            f.keyPressEvent(event);
            if (!self)
                return;
        }
        f.reloadEcuInfos();
        f.pages.prlistIN_AreaInfo->setSelected(0);
        return;
    default:
        return;
    }
}

void diagPageRight(TDiagnosiForm& f, QKeyEvent* event)
{
    const int last = f.pages.pageEnabled[8] ? 8 : 7;
    if (f.pages.currentPage >= last) {
        const int page = f.PageEnable(0, true);
        const QPointer<TDiagnosiForm> self(&f);
        if (f.switchToPage(page, true, true) == 0 || !self)
            return;
        f.pages.prlistPS_AreaText->setSelected(0);
        if (page == 0 && f.lists.useSpLists == 0)
            f.switchTextSpView(1);
        return;
    }
    if (f.switchToPage(f.PageEnable(int(f.pages.currentPage) + 1, true), true, true) == 0)
        return;
    diagArrivalStep(f, event, true);
}

void diagUpDown(TDiagnosiForm& f, bool up)
{
    const auto stepList = [up](TParameterList* list) {
        list->setSelected(diagStepRow(list->Selected(), list->Count(), up));
    };
    const auto scrollText = [up](TTextEdit* text) {
        const int half = text->height() / 2;
        text->scrollBy(0, up ? -half : half);
    };
    switch (f.pages.currentPage) {
    case 0:
        f.pages.timerActListLongDesc->setSingleShot(true);
        f.pages.timerActListLongDesc->start(TDiagnosiForm::kLongDescDelayMs);
        f.pages.blLongDescPending = true;
        stepList(f.pages.prlistATS_AreaAttSimple);
        return;
    case 1:
        f.pages.prlistPS_AreaText->setSelected(
            diagStepRow(f.pages.prlistPS_AreaText->Selected(), f.lists.numRowsParametri + f.lists.numRowsStati, up));
        return;
    case 2: {
        const int row = f.pages.prlistER_AreaErrori->Selected();
        if (f.turnErrorPage(row, up))
            return;
        if (up) {
            if (row > 0) {
                f.pages.prlistER_AreaErrori->setSelected(row - 1);
                return;
            }
            // From the first row to the last one that holds an error.
            for (int last = 7; last >= 0; --last) {
                if (!f.pages.prlistER_AreaErrori->GetDescription(last).isEmpty()) {
                    f.pages.prlistER_AreaErrori->setSelected(last);
                    return;
                }
            }
            return;
        }
        const bool next = !f.pages.prlistER_AreaErrori->GetDescription(row + 1).isEmpty();
        f.pages.prlistER_AreaErrori->setSelected(next ? row + 1 : 0);
        return;
    }
    case 3:
    case 4:
        stepList(f.pages.prlistAT_AreaAttivazioni);
        return;
    case 5:
        stepList(f.pages.prlistIN_AreaInfo);
        return;
    case 6:
    case 7:
        scrollText(f.pages.txtBswReportDocum);
        return;
    case 8:
        scrollText(f.pages.txtbwsInfoservice);
        return;
    default:
        return;
    }
}

void diagEscapeReleased(TDiagnosiForm& f)
{
    // The release of the Escape that closed a dialog of this form.
    if (f.tpms.takeEscapeSwallowed())
        return;
    if (f.reference.leaveVQRefMode() || f.reference.closeVQFaultAnalysis())
        return;
    // Leaving has begun: the stop was asked for already.
    if (f.blClosing)
        return;
    const QPointer<TDiagnosiForm> self(&f);
    kvomThread* module = f.thread();
    if (module && module->isRunning()) {
        f.startStopAcquireData(false, false);
        if (!self)
            return;
    }
    f.hideAllPages();
}

void diagReturnReleased(TDiagnosiForm& f)
{
    if (f.pages.currentPage == 7) {
        f.pages.txtBswReportDocum->scrollBy(f.pages.blDocShifted ? -TDiagnosiForm::kDocShiftPx : TDiagnosiForm::kDocShiftPx, 0);
        f.pages.blDocShifted = !f.pages.blDocShifted;
        return;
    }
    kvomThread* module = f.thread();
    if (!(module && module->isRunning())) {
        f.startStopAcquireData(true, false);
        return;
    }
    switch (f.pages.currentPage) {
    case 0: {
        const QPointer<TDiagnosiForm> self(&f);
        f.executeAction(QStringLiteral("executeselectedactivation(1)"));
        if (self && f.lists.numInfoSp != 0)
            f.reloadEcuInfos();
        return;
    }
    case 1:
        f.executeAction(QStringLiteral("showParametersStatesSelection"));
        return;
    case 2:
        f.executeAction(QStringLiteral("showEraseEcuErrors"));
        return;
    case 3:
        f.executeAction(QStringLiteral("executeselectedactivation"));
        return;
    case 4:
        f.executeAction(QStringLiteral("executeselectedsetup"));
        return;
    default:
        return;
    }
}

const QHash<int, KeyHandler>& diagPressKeys()
{
    static const QHash<int, KeyHandler> table = {
        // The fault analysis and the reference values check their page and
        // data themselves.
        {Qt::Key_0, [](TDiagnosiForm& f, QKeyEvent*) { f.reference.openVQFaultAnalysis(); }},
        {Qt::Key_1, [](TDiagnosiForm& f, QKeyEvent*) { f.saveDataToReport(); }},
        {Qt::Key_2, [](TDiagnosiForm& f, QKeyEvent*) { f.reference.selectVQRefMode(2); }},
        {Qt::Key_3, [](TDiagnosiForm& f, QKeyEvent*) { f.reference.selectVQRefMode(3); }},
        {Qt::Key_Left, [](TDiagnosiForm& f, QKeyEvent* event) { diagPageLeft(f, event); }},
        {Qt::Key_Right, [](TDiagnosiForm& f, QKeyEvent* event) { diagPageRight(f, event); }},
        {Qt::Key_Up, [](TDiagnosiForm& f, QKeyEvent*) { diagUpDown(f, true); }},
        {Qt::Key_Down, [](TDiagnosiForm& f, QKeyEvent*) { diagUpDown(f, false); }},
    };
    return table;
}

const QHash<int, KeyHandler>& diagReleaseKeys()
{
    static const QHash<int, KeyHandler> table = {
        {Qt::Key_Escape, [](TDiagnosiForm& f, QKeyEvent*) { diagEscapeReleased(f); }},
        {Qt::Key_Return, [](TDiagnosiForm& f, QKeyEvent*) { diagReturnReleased(f); }},
        {Qt::Key_Enter, [](TDiagnosiForm& f, QKeyEvent*) { diagReturnReleased(f); }},
    };
    return table;
}

} // namespace

void TDiagnosiForm::keyPressEvent(QKeyEvent* event)
{
    diagHideLongDescription(*this);
    if (const KeyHandler handler = diagPressKeys().value(event->key())) {
        event->accept();
        handler(*this, event);
        return;
    }
    // The press of a key whose release acts is the form's too.
    if (diagReleaseKeys().contains(event->key())) {
        event->accept();
        return;
    }
    QGenericForm::keyPressEvent(event);
}

void TDiagnosiForm::keyReleaseEvent(QKeyEvent* event)
{
    diagHideLongDescription(*this);
    if (const KeyHandler handler = diagReleaseKeys().value(event->key())) {
        event->accept();
        if (!event->isAutoRepeat())
            handler(*this, event);
        return;
    }
    if (diagPressKeys().contains(event->key())) {
        event->accept();
        return;
    }
    QGenericForm::keyReleaseEvent(event);
}

