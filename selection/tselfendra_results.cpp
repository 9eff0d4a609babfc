// The results of a service-function run: a tree of the plan's systems, their
// control units and the errors found, with a picture per row telling how far
// the run has come, the whole text of a row that does not fit, and the choice
// of a row to diagnose its control unit.

#include "selection/tselfendra.h"

#include "core/globals.h"
#include "core/runstate.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "selection/tfunctionthread.h"
#include "selection/tscanlistviewitem.h"
#include "services/pokayoke_types.h"
#include "widgets/messageboxes.h"
#include "widgets/tmessagebox.h"
#include "widgets/widgetlook.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTreeWidget>
#include <QWhatsThis>

namespace {

const QString kWorking = QStringLiteral("lente.png");
const QString kDone = QStringLiteral("checkmark.png");
const QString kErrors = QStringLiteral("warning.png");
const QString kNoAnswer = QStringLiteral("questionmark.png");

// Result codes that pick a picture for a finished unit.
constexpr int kResultCleared = 9;

// What a finished unit tells of its system.
enum class UnitReading {
    Read,       // the run read it (errors or none)
    Cleared,    // a manual procedure done: a check mark, no reading
    NoAnswer,   // taken up, nothing read
    PassedOver  // left out by the plan, or a result that says nothing
};

UnitReading readingOf(const TScanEcuItem& unit)
{
    const int result = unit.iResult;
    // A unit whose system was not recognised was never read; only the rows
    // of a reading make it one.
    if (result == erChecked || (result == erNotRecognized && !unit.lstErrorResults.isEmpty()))
        return UnitReading::Read;
    if (result == kResultCleared)
        return UnitReading::Cleared;
    if (unit.blSkip)
        return UnitReading::PassedOver;
    return UnitReading::NoAnswer;
}

// Results whose unit row shows that nothing usable came back.
bool showsNoAnswer(const TScanEcuItem& unit)
{
    const int result = unit.iResult;
    // A unit the run passed over (erSkip) was not done: nothing came back.
    return result == erNotChecked || result == erSkip || result == erNotOk || result == erNoAnswer
           || result == erModuleFault || (result == erNotRecognized && unit.lstErrorResults.isEmpty());
}

// The row under a unit that tells why it got its result (a module fault, a
// reading the link interrupted); empty when the result tells it alone.
QString reasonText(const TScanEcuItem& unit)
{
    if (unit.strResultReason.isEmpty())
        return QString();
    TTranslator* translator = TTranslator::getInstance();
    const QString text = translator ? translator->getTranslation(unit.strResultReason) : unit.strResultReason;
    return text.simplified();
}

TScanListViewItem* scanRow(QTreeWidgetItem* item)
{
    return item && item->type() == TScanListViewItem::kType ? static_cast<TScanListViewItem*>(item) : nullptr;
}

} // namespace

QString TSelFendraForm::resultPictureFolder() const
{
    return strSubDirFiles + getDataDirectory() + QLatin1Char('/') + strImagesPath + QLatin1Char('/');
}

void TSelFendraForm::ShowScanResult()
{
    showScanResult(runPlan());
}

void TSelFendraForm::showScanResult(TScanPlantList* plan)
{
    if (!plan)
        return;
    const QString folder = resultPictureFolder();
    // The magnifier marks what a run works on: the run's thread, once it
    // says the run ended, leaves none.
    const bool working = !pFunctionThread
                         || !threadStatusIn({TFunctionThread::stFinished, TFunctionThread::stStopped,
                                             TFunctionThread::stStoppedForDiagnosis});

    if (lwFunctionResults->topLevelItemCount() == 0) {
        TScanListViewItem* previousPlant = nullptr;
        for (TScanPlantType* plant : *plan) {
            auto* plantRow = new TScanListViewItem(lwFunctionResults, previousPlant, plant->strDescription);
            plantRow->pScanPlant = plant;
            if (!previousPlant && working)
                plantRow->setPicture(folder, kWorking);
            previousPlant = plantRow;
            lviPlant = plantRow;
            if (!plant->pEcuList)
                continue;
            TScanListViewItem* previousUnit = nullptr;
            for (TScanEcuItem* unit : *plant->pEcuList) {
                auto* unitRow = new TScanListViewItem(plantRow, previousUnit, unit->ecuDataAsString());
                unitRow->pScanEcu = unit;
                unitRow->pScanPlant = plant;
                previousUnit = unitRow;
                lviEcu = unitRow;
            }
        }
        return;
    }

    const int plants = qMin(plan->count(), lwFunctionResults->topLevelItemCount());
    for (int i = 0; i < plants; ++i) {
        TScanPlantType* plant = plan->at(i);
        TScanListViewItem* plantRow = scanRow(lwFunctionResults->topLevelItem(i));
        if (!plantRow)
            continue;
        lviPlant = plantRow;
        if (working && i == plan->iPlantIndex)
            plantRow->setPicture(folder, kWorking);
        else if (!working && plantRow->pictureName() == kWorking)
            plantRow->clearPicture();
        if (!plant->pEcuList)
            continue;
        const TScanEcuList& units = *plant->pEcuList;
        int finished = 0;
        int read = 0;
        int notRead = 0;
        int errorTotal = 0;
        for (int k = 0; k < units.count(); ++k) {
            TScanEcuItem* unit = units.at(k);
            TScanListViewItem* unitRow = k < plantRow->childCount() ? scanRow(plantRow->child(k)) : nullptr;
            if (unitRow)
                lviEcu = unitRow;
            if (unitRow && working && k == units.iEcuIndex)
                unitRow->setPicture(folder, kWorking);
            else if (unitRow && !working && unitRow->pictureName() == kWorking)
                unitRow->clearPicture();
            if (unit->iPhase != kEcuPhaseDone)
                continue;
            ++finished;
            const UnitReading reading = readingOf(*unit);
            if (reading == UnitReading::Read)
                ++read;
            else if (reading == UnitReading::NoAnswer)
                ++notRead;
            const int result = unit->iResult;
            int errorRows = 0;
            if (showsNoAnswer(*unit)) {
                if (unitRow)
                    unitRow->setPicture(folder, kNoAnswer);
            } else if (reading == UnitReading::Read) {
                errorRows = unit->lstErrorResults.count();
                errorTotal += errorRows;
                if (unitRow)
                    unitRow->setPicture(folder, errorRows == 0 ? kDone : kErrors);
            } else if (result == kResultCleared) {
                if (unitRow)
                    unitRow->setPicture(folder, kDone);
            }
            if (!unitRow)
                continue;
            // Under the unit: its errors when it was read, then why it got
            // its result when the result alone does not tell.
            const QString reason = reasonText(*unit);
            if (unitRow->childCount() == errorRows + (reason.isEmpty() ? 0 : 1))
                continue;
            // The rows are made once, when the unit is first seen finished;
            // should the count ever differ later the rows are made afresh
            // rather than added twice.
            if (lviResult && lviResult->parent() == unitRow)
                lviResult = nullptr;
            qDeleteAll(unitRow->takeChildren());
            TScanListViewItem* previousRow = nullptr;
            for (int e = 0; e < errorRows; ++e) {
                TScanResultItem* error = unit->lstErrorResults.at(e);
                auto* errorRow = new TScanListViewItem(unitRow, previousRow, error->strText);
                errorRow->pScanEcu = unit;
                errorRow->pScanPlant = plant;
                errorRow->pScanResult = error;
                previousRow = errorRow;
                lviResult = errorRow;
            }
            if (!reason.isEmpty()) {
                auto* reasonRow = new TScanListViewItem(unitRow, previousRow, reason);
                reasonRow->pScanEcu = unit;
                reasonRow->pScanPlant = plant;
                QFont italic = reasonRow->font(0);
                italic.setItalic(true);
                reasonRow->setFont(0, italic);
            }
        }
        if (finished == units.count()) {
            // Errors found are a verdict whatever else the system holds; a
            // clean verdict needs every unit taken up to have been read.
            if (errorTotal > 0)
                plantRow->setPicture(folder, kErrors);
            else if (read == 0 || notRead > 0)
                plantRow->setPicture(folder, kNoAnswer);
            else
                plantRow->setPicture(folder, kDone);
        }
    }
}

// The whole text of a row wider than the column, over the list.
void TSelFendraForm::lwFunctionResults_selectionChanged(QTreeWidgetItem* item)
{
    if (!item || lwFunctionResults->isHidden())
        return;
    const QFontMetrics metrics(lwFunctionResults->font());
    int depth = 0;
    for (QTreeWidgetItem* up = item->parent(); up; up = up->parent())
        ++depth;
    int width = metrics.horizontalAdvance(item->text(0)) + 2 * metrics.averageCharWidth()
                + (depth + 1) * lwFunctionResults->indentation();
    if (!item->icon(0).isNull())
        width += lwFunctionResults->iconSize().width() > 0 ? lwFunctionResults->iconSize().width()
                                                           : metrics.height();
    QWidget* viewport = lwFunctionResults->viewport();
    // What does not fit is what the column does not show on screen.
    if (width <= qMin(lwFunctionResults->columnWidth(0), viewport->width()))
        return;

    const QRect rect = lwFunctionResults->visualItemRect(item);
    const int height = viewport->height();
    QPoint at = rect.center();
    if (rect.top() > 0.6 * height)
        at = QPoint(viewport->width() / 2, int(0.6 * height));
    QApplication::setFont(widgetlook::font(nullptr, QStringLiteral("Arial"),
                                           CalculateScale(12.0f, scalefactory), 75, false),
                          "QWhatsThat");
    QWhatsThis::showText(viewport->mapToGlobal(at),
                         QStringLiteral("<p align=\"center\">") + item->text(0).toHtmlEscaped()
                             + QStringLiteral("</p>"),
                         this);
}

void TSelFendraForm::lwFunctionResults_returnPressed(QTreeWidgetItem* item)
{
    TScanListViewItem* row = scanRow(item);
    if (!row || !row->pScanPlant)
        return;
    if (!row->pScanEcu) {
        row->setExpanded(true);
        return;
    }
    if (!row->pScanResult && row->childCount() > 0 && !row->isExpanded()) {
        row->setExpanded(true);
        return;
    }
    if (!pFunctionThread)
        return;
    if (threadStatusIn({TFunctionThread::stFinished, TFunctionThread::stStopped,
                        TFunctionThread::stStoppedForDiagnosis})) {
        diagnoseCurrentRow();
        return;
    }
    const QString text = TTranslator::getInstance()
                             ->getTranslation(QStringLiteral(
                                 "Si desidera terminare la funzione %1 ed avviare la diagnosi dell'impianto %2?"))
                             .arg(strMacroFunctionSel, row->pScanPlant->strDescription);
    askToStopRun(text, TFunctionThread::actStopForDiagnosis);
}

// The control unit of the current row becomes the selected vehicle's system
// and its diagnosis is asked for.
void TSelFendraForm::diagnoseCurrentRow()
{
    TScanPlantList* plan = runPlan();
    TScanListViewItem* row = scanRow(lwFunctionResults->currentItem());
    if (plan) {
        plan->selectDatabase(row ? row->pScanEcu : nullptr);
        // The run started with no system selected; the unit copied in is
        // the system now, for the diagnosis that loads it and for the texts
        // that name it.
        if (plan->pCurrentEcu && CommonArea)
            CommonArea->carDatabase.iSystemSelected = 1;
    }
    emit launchDiagnosis();
}
