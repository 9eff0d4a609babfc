// The selection form after the system list: the control units of the chosen
// system (normal or grouped by engine type), their part numbers and engine
// types, the completion that copies the unit's record into the selected
// vehicle and works out the cable, and the connector and cable screen.

#include "core/installedfile.h"
#include "selection/tselfendra.h"

#include "core/buzzer.h"
#include "core/globals.h"
#include "core/runstate.h"
#include "core/tparsestrings.h"
#include "core/ttavixlogger.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "selection/tarrow.h"
#include "services/cablesettings.h"
#include "services/selectionlog.h"
#include "shell/commonarea.h"
#include "widgets/messageboxes.h"
#include "widgets/tconnector.h"
#include "widgets/tkeyselectlistbox.h"
#include "widgets/tlabel.h"
#include "widgets/tmessagebox.h"
#include "widgets/tselectbox.h"
#include "widgets/widgetlook.h"

#include <QFile>
#include <QKeyEvent>
#include <QPixmap>
#include <QTextCodec>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// This row is added by showFirstSelection and recognised again by its text in step 5, because its
// position changes with the number of engine types.
const char kAllEcu[] = "ALL ECU";
// The placeholder for an absent value. As the sole engine type or sole part number it makes the
// step pass over itself; as the last of several engine types it is left out of the list.
const char kNoMotorType[] = "- - -";

// A unit's line in the list: maker, name, version and engine code.
QString unitRow(const QString& maker, const QString& name, const QString& version, const QString& motorCode)
{
    // Maker A, name B, version C and engine code D give "A B C (D)". Rows made from an entry and
    // rows made from a raw record both come through here, so they look the same.
    return maker + QLatin1Char(' ') + name + QLatin1Char(' ') + version + QStringLiteral(" (") + motorCode
           + QLatin1Char(')');
}

// The Italian text itself is the lookup key, so changing a literal at a call also changes which
// translation is found. It is read as UTF-8 because some of the texts carry accents.
QString trUnits(const char* italian)
{
    return TTranslator::getInstance()->getTranslation(QString::fromUtf8(italian));
}

// Returns a reference, so what the steps write lands in the shared vehicle and not in a copy.
// CommonArea must exist when this is called; buildNormalLists tests it first.
TCarDatabase& unitsCar()
{
    return CommonArea->carDatabase;
}

// A number field of a record or a setting: blanks around it allowed,
// anything else reads 0.
int readNumber(const QString& text)
{
    // " 32 " reads 32, while an empty text, "12a" or a number too large for an int reads 0. A
    // caller therefore cannot tell a written 0 from an unreadable field.
    bool ok = false;
    const int n = text.trimmed().toInt(&ok, 10);
    return ok ? n : 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Lists

bool TSelFendraForm::groupedChoice() const
{
    // This reflects the mode flag alone. unitStepReturn and unitStepLeft add the conditions of
    // system 1 and an automotive product before they take a grouped branch.
    return !blNormalEcuList;
}

TEcuList* TSelFendraForm::buildNormalLists()
{
    // The mode is set before the list is asked for, here and in buildGroupedLists, because both
    // kinds of list come from the same getEcuList call.
    dbAdEngine.setModeEcuList(0);
    // The generic list flag and the list of generic systems are passed on for system 99; other
    // systems get false and a null pointer, whatever the form still holds.
    const bool generic = CommonArea && unitsCar().iPlantCode == 99;
    return dbAdEngine.getEcuList(true, generic ? blGenericList : false, generic ? &lstGenericSystems : nullptr);
}

TEcuList* TSelFendraForm::buildGroupedLists()
{
    // Callers that need the units under the engine types ask getMakerList after this call, since
    // what is returned here is the list of engine types.
    dbAdEngine.setModeEcuList(1);
    return dbAdEngine.getEcuList(true, false, nullptr);
}

QString TSelFendraForm::ecuLine(const TEcuTypeA& e) const
{
    // A name that begins with two double quotes carries a system number instead of a name: two
    // quotes followed by 12 show the name of system 12. Such a row also shows the part number and
    // engine type, which a plain row leaves out.
    if (e.strName.startsWith(QLatin1String("\"\""))) {
        const QString plant = nomePlant(readNumber(e.strName.mid(2)));
        return QStringList({e.strMaker, plant, e.strVersion, e.strMotorCode, e.strPartNumber, e.strMotorType})
            .join(QLatin1Char(' '));
    }
    return unitRow(e.strMaker, e.strName, e.strVersion, e.strMotorCode);
}

void TSelFendraForm::addUnitRows(TKeySelectListBox* box, const TEcuList& units, const QByteArray& records)
{
    // Every row is one line in the list's font: the list lays out one row
    // instead of measuring each of a system's hundreds of units.
    box->setUniformItemSizes(true);
    // The rows' texts are made as they come into view: a system of hundreds
    // of units shows about eight. The rows keep their own copies of what
    // they are made from, since the engine's lists may be rebuilt while the
    // rows are still shown: the units' records where the engine has them
    // (shared, not copied), so no unit's entry is made for its row. The few
    // other rows (a plant's line, made from the form's catalogue, and units
    // known without a record of the list) are made at once.
    const int fromRecords = std::min(units.count(), int(records.size() / dbad::kCentrSize));
    // Held by a shared pointer so that the row function and its copies use one vector, which
    // outlives this call as long as the box keeps the function.
    auto lines = std::make_shared<std::vector<QString>>();
    for (int i = 0; i < units.count(); ++i) {
        // Units beyond the records get a null record and so have their line made here. With no
        // records given, as for a group of units, that is the case for the whole list.
        const char* record = i < fromRecords ? records.constData() + qint64(i) * dbad::kCentrSize : nullptr;
        if (record && !dbad::namesPlant(record))
            continue;
        // The vector gets its full size at the first row that needs a ready text. If no row does,
        // it stays empty, and the size test in the row function sends the rows to their records.
        if (lines->empty())
            lines->resize(size_t(units.count()));
        // A missing entry leaves its text null. For a row without a record the row function
        // returns that null text as it is.
        if (const TEcuTypeA* e = units.at(i))
            (*lines)[size_t(i)] = ecuLine(*e);
    }
    // Capturing the byte array by value keeps the record data alive for as long as rows may still
    // be made from it.
    box->addLazyRows(units.count(), [lines, records, fromRecords](int i) {
        // A null text at a row that has a record means "make it from the record". For example,
        // with 300 units and 300 records where row 5 names a system, the vector has 300 places,
        // place 5 is filled and the others are null. A row past the records must return here,
        // since there is nothing to read for it below.
        if (size_t(i) < lines->size() && (!lines->at(size_t(i)).isNull() || i >= fromRecords))
            return lines->at(size_t(i));
        // The offset is worked out in 64 bits, so a high row number cannot overflow the
        // multiplication.
        const char* r = records.constData() + qint64(i) * dbad::kCentrSize;
        return unitRow(dbad::fieldText(r, dbad::kUnitMaker), dbad::fieldText(r, dbad::kUnitName),
                       dbad::fieldText(r, dbad::kUnitVersion), dbad::fieldText(r, dbad::kUnitMotorCode));
    });
}

// Returns -1 when there is nothing to choose, 1 when a list is shown and 2 when the one entry is
// the placeholder. unitStepReturn answers -1 with the completion and 2 by taking row 0 itself.
int TSelFendraForm::showFirstSelection(bool allUnits, int plant, TEcuList*, TEcuList*, TEcuList*,
                                       TKeySelectListBox* box)
{
    lblSelectionInfo1->setText(vehicleLine());
    box->clear();
    // Engine types are offered for system 1 alone. With allUnits set, system 1 gets the plain unit
    // list too, which is how the "ALL ECU" row is served.
    if (plant == 1 && !allUnits) {
        lblSelectionType->setText(trUnits("Selezione Tipo Motore"));
        const TEcuList* types = buildGroupedLists();
        if (!types || types->count() == 0)
            return -1;
        if (types->count() == 1 && types->at(0)->strMotorType == QLatin1String(kNoMotorType)) {
            // The placeholder is put in the box although the step is passed over, because
            // unitStepReturn checks row 0 against the box's count and reads its text.
            box->addItem(QString::fromLatin1(kNoMotorType));
            box->setCurrentRow(0);
            return 2;
        }
        for (int i = 0; i < types->count(); ++i) {
            const QString text = types->at(i)->strMotorType;
            // Leaving out the last entry alone keeps box rows equal to engine type indexes: the
            // row the user picks is used directly as the index in showSecondSelection.
            if (i == types->count() - 1 && text == QLatin1String(kNoMotorType))
                continue;
            box->addItem(text);
        }
        // The count includes a placeholder left out above, so one real type followed by "- - -"
        // still gives two rows: the type and "ALL ECU".
        if (types->count() >= 2)
            box->addItem(QString::fromLatin1(kAllEcu));
        box->setCurrentRow(0);
        return 1;
    }
    lblSelectionType->setText(trUnits("Ecu"));
    const TEcuList* units = buildNormalLists();
    if (!units || units->count() == 0)
        return -1;
    // The records are fetched after buildNormalLists so that row i of the list and record i
    // describe the same unit.
    addUnitRows(box, *units, dbAdEngine.unitListRecords());
    box->setCurrentRow(0);
    return 1;
}

// Shows the units of one engine type. It returns 1 with a list on screen, or -1 when the type has
// no units, in which case the box has already been emptied.
int TSelFendraForm::showSecondSelection(int motorTypeRow, TEcuList*, TEcuList*, TEcuList*, TKeySelectListBox* box)
{
    lblSelectionType->setText(trUnits("Ecu"));
    const TEcuList* types = buildGroupedLists();
    // Read after buildGroupedLists, whose call brings the engine into the grouped mode that these
    // units belong to.
    const TEcuList* units = dbAdEngine.getMakerList();
    box->clear();
    // Stored before the checks below, because on -1 the completion still needs the engine type the
    // user picked.
    iMotorCodeIdx = motorTypeRow;
    ecuListGroup.clear();
    const TEcuTypeA* type = types ? types->at(motorTypeRow) : nullptr;
    if (!type || !type->blHasEcus)
        return -1;
    // The box shows a subset of the engine's units, so a row here is not an engine row. The copies
    // in ecuListGroup keep the way back from one to the other.
    copyChildren(TDbAdEngine::ecuUnits, motorTypeRow, ecuListGroup);
    addUnitRows(box, ecuListGroup);
    // A unit marked as split whose units the engine does not hold: nothing
    // to choose, the completion takes the engine type itself.
    if (ecuListGroup.isEmpty())
        return -1;
    // The test looks at the engine's whole unit list, not at the chosen group: the EOBD start is
    // logged when that list holds a single unit whose version is "EOBD".
    if (units->count() == 1 && units->at(0)->strVersion == QLatin1String("EOBD") && CommonArea
        && CommonArea->pLogger)
        CommonArea->pLogger->addEOBDSysLaunch(unitsCar().strIdVettura, EOBD_START);
    box->setCurrentRow(0);
    return 1;
}

// Here ecuIndex is a row of the engine's unit list, taken from the copy's lParent, not the row of
// the box. It is kept in iEcuIdx for the completion and for the way back.
int TSelFendraForm::showThirdSelection(int ecuIndex, TEcuList*, TEcuList*, TEcuList*, TKeySelectListBox* box)
{
    lblSelectionType->setText(trUnits("Selezione part number impianto"));
    const TEcuList* types = buildGroupedLists();
    box->clear();
    iEcuIdx = ecuIndex;
    ecuListPartNumber.clear();
    // Whether part numbers exist is read from the engine type chosen earlier, not from the unit.
    const TEcuTypeA* type = types ? types->at(iMotorCodeIdx) : nullptr;
    if (!type || !type->blHasPartNumbers)
        return -1;
    copyChildren(TDbAdEngine::ecuPartNumbers, ecuIndex, ecuListPartNumber);
    for (const TEcuTypeA* copy : ecuListPartNumber)
        box->addItem(copy->strPartNumber);
    if (ecuListPartNumber.isEmpty())
        return -1;
    box->setCurrentRow(0);
    const QListWidgetItem* current = box->currentItem();
    // 2 means that the one part number is the placeholder, so the caller takes it without asking.
    // A single real part number is still shown and gives 1.
    return ecuListPartNumber.count() == 1 && current && current->text() == QLatin1String(kNoMotorType) ? 2 : 1;
}

// ---------------------------------------------------------------------------
// Forward

void TSelFendraForm::copyChildren(TDbAdEngine::EcuLevel level, int parent, TEcuList& into)
{
    // Each copy keeps its row in the engine's list as its parent, which is
    // how the next step finds its own children. A parent of -1 has none.
    into.clear();
    // If the children of parent 3 are engine rows 10 and 11, they appear at rows 0 and 1 of the
    // new list and carry 10 and 11 in lParent.
    for (const int j : dbAdEngine.childRows(level, parent)) {
        // The entry is copied because the later steps call the build functions again while the
        // form still reads this list.
        auto* copy = new TEcuTypeA(*dbAdEngine.ecuEntry(level, j));
        copy->lParent = j;
        into.append(copy);
    }
}

// Shared by the part number and engine type steps of the normal path. The member pointer picks the
// field shown as row text, and step is the value iStep takes while that list is on screen.
bool TSelFendraForm::showChildList(const TEcuList& list, QString TEcuTypeA::*text, int step)
{
    // Nothing to choose at this level ends the selection, and iStep is then set by the completion
    // instead of by step.
    if (list.isEmpty())
        return completeSelection();
    lstbxSelectBox->clear();
    for (const TEcuTypeA* e : list)
        lstbxSelectBox->addItem(e->*text);
    lstbxSelectBox->setCurrentRow(0);
    // Set before the single entry is taken, since unitStepReturn decides by iStep which level the
    // row belongs to.
    iStep = step;
    // A list of one entry offers no choice: it is taken at once.
    if (list.count() == 1)
        return unitStepReturn(0, false);
    blMultiSelInFunction = true;
    return true;
}

// Handles a confirmed row. Step 4 is the system list; step 5 holds engine types or units, step 6
// units or part numbers, step 7 part numbers or engine types, depending on whether the choice is
// grouped. Lists with one entry may make it call itself, so one key press can pass several levels.
// False means the system row could not be resolved or the completion was broken off.
bool TSelFendraForm::unitStepReturn(int row, bool functionPlant)
{
    TCarDatabase& c = unitsCar();
    if (iStep == 4) {
        // The row on screen is kept for the way back, where the cursor returns to it; p below is
        // the place in plantList, which may differ.
        iImpiantoRow = row;
        int p = -1;
        if (functionPlant)
            p = row >= 0 && row < iFunctionPlantCount ? viFunctionPlantRow[row] : -1;
        else
            p = row >= 0 && row < iPlantRowCount ? viPlantRow[row] : -1;
        // A row with no mapping has p at -1 and is refused here, before the vehicle's system code
        // is changed.
        if (!plantList || p < 0 || p >= plantList->count())
            return false;
        c.iPlantCode = plantList->at(p)->iPlant;
        lblSelectionInfo1->setText(vehicleLine());
        strImpiantoSel = descrizioneImpianto(c.iPlantCode);
        lblSelectionInfo2->setText(strImpiantoSel);
        // The engine is given the position in the system list, not the system code stored in the
        // vehicle above.
        dbAdEngine.selectPlant(static_cast<unsigned long>(p));

        // A system opened from the function list goes to the plain unit list even when it is
        // system 1.
        if (!functionPlant && c.iPlantCode == 1 && blProductAuto) {
            // Set before the list is made, because the completion reached on -1 reads the mode
            // through groupedChoice.
            blNormalEcuList = false;
            const int answer = showFirstSelection(false, 1, nullptr, nullptr, nullptr, lstbxSelectBox);
            if (answer == -1)
                return completeSelection();
            // The step moves on before row 0 is taken; otherwise the call below would treat that
            // row as a system again.
            iStep = 5;
            if (answer == 2)
                return unitStepReturn(0, false);
            return true;
        }
        blNormalEcuList = true;
        lblSelectionType->setText(trUnits("Ecu"));
        lstbxSelectBox->clear();
        const TEcuList* units = buildNormalLists();
        // A system without units goes to the completion, which asks the engine for a record with
        // the indexes held so far.
        if (!units || units->count() == 0)
            return completeSelection();
        addUnitRows(lstbxSelectBox, *units, dbAdEngine.unitListRecords());
        lstbxSelectBox->setCurrentRow(0);
        iStep = 5;
        if (units->count() == 1)
            return unitStepReturn(0, false);
        blMultiSelInFunction = true;
        return true;
    }

    // Tested before the row check, so the completion is reached here whatever row the box reports.
    if (iStep == 8)
        return completeSelection();
    // A row outside the list shown (an empty list reports -1) chooses nothing.
    if (row < 0 || row >= lstbxSelectBox->count())
        return true;

    // Taken once, before the branches change blNormalEcuList, so the whole step runs in the mode
    // of the list that was on screen.
    const bool grouped = c.iPlantCode == 1 && blProductAuto && groupedChoice();
    switch (iStep) {
    case 5:
        if (grouped) {
            if (lstbxSelectBox->item(row)->text() == QLatin1String(kAllEcu)) {
                const int answer = showFirstSelection(true, c.iPlantCode, nullptr, nullptr, nullptr, lstbxSelectBox);
                if (answer == -1)
                    return completeSelection();
                // iStep stays 5 and the mode becomes normal, so the next confirmed row is read as
                // a unit and no longer as an engine type.
                blNormalEcuList = true;
                return true;
            }
            blNormalEcuList = false;
            const int answer = showSecondSelection(row, nullptr, nullptr, nullptr, lstbxSelectBox);
            if (answer == -1)
                return completeSelection();
            iStep = 6;
            return true;
        } else {
            blNormalEcuList = true;
            strEcuSel = lstbxSelectBox->item(row)->text();
            lblSelectionInfo1->setText(vehicleLine());
            lblSelectionInfo2->setText(strImpiantoSel + QLatin1Char(' ') + strEcuSel);
            // In the normal list the box row and the engine row are the same, so the row is stored
            // without a translation.
            iEcuIdx = row;
            lblSelectionType->setText(trUnits("Selezione part number impianto"));
            const TEcuList* units = buildNormalLists();
            const TEcuTypeA* unit = units ? units->at(row) : nullptr;
            // A parent of -1 gives an empty list, which showChildList turns into the completion.
            copyChildren(TDbAdEngine::ecuPartNumbers, unit && unit->blHasPartNumbers ? row : -1, ecuListPartNumber);
            // A unit marked as split without part numbers in the engine's
            // list goes to the completion as a unit without part numbers.
            return showChildList(ecuListPartNumber, &TEcuTypeA::strPartNumber, 6);
        }
    case 6:
        if (grouped) {
            blNormalEcuList = false;
            const TEcuTypeA* unit = ecuListGroup.at(row);
            if (!unit)
                return true;
            // The unit's engine row is passed on, not the row of the box, since the group shows a
            // part of the engine's units.
            const int answer = showThirdSelection(unit->lParent, nullptr, nullptr, nullptr, lstbxSelectBox);
            if (answer == -1)
                return completeSelection();
            iStep = 7;
            if (answer == 2)
                return unitStepReturn(0, false);
            return true;
        } else {
            const TEcuTypeA* number = ecuListPartNumber.at(row);
            if (!number)
                return true;
            blNormalEcuList = true;
            strPartNumberSel = lstbxSelectBox->item(row)->text();
            // Two positions are kept: the box row puts the cursor back on the way back, and the
            // engine row below finds the engine types that belong to this part number.
            iPartNumberRow = row;
            iPartNumberIdx = number->lParent;
            lblSelectionInfo1->setText(vehicleLine());
            lblSelectionInfo2->setText(strEcuSel + strPartNumberSel);
            lblSelectionType->setText(trUnits("Selezione Tipo Motore"));
            // The list is built again before the flag is read, so the unit at iEcuIdx comes from
            // the normal mode.
            const TEcuList* units = buildNormalLists();
            const TEcuTypeA* unit = units ? units->at(iEcuIdx) : nullptr;
            copyChildren(TDbAdEngine::ecuMotorCodes, unit && unit->blHasMotorCodes ? iPartNumberIdx : -1,
                         ecuListMotorCode);
            return showChildList(ecuListMotorCode, &TEcuTypeA::strMotorType, 7);
        }
    case 7:
        if (grouped) {
            const TEcuTypeA* number = ecuListPartNumber.at(row);
            if (!number)
                return true;
            blNormalEcuList = false;
            iStep = 8;
            // The copy's lParent is the engine's row for the part number, which is what selectEcu
            // expects in the completion.
            iPartNumberIdx = number->lParent;
            return completeSelection();
        } else {
            const TEcuTypeA* type = ecuListMotorCode.at(row);
            if (!type)
                return true;
            blNormalEcuList = true;
            iStep = 8;
            // In the normal path this index points into the engine's third level; in the grouped
            // path the same field holds a row of the engine type list. The mode flag tells the two
            // apart.
            iMotorCodeIdx = type->lParent;
            return completeSelection();
        }
    default:
        return true;
    }
}

// ---------------------------------------------------------------------------
// Completion

bool TSelFendraForm::showUnitBox(const QString& text, int width, int height)
{
    // False means the box ended without an answer. The callers then return at once and leave the
    // remaining steps undone.
    return messagebox::warn(this, height, text, 1, width).has_value();
}

// The text of one code of a scrambled cable catalogue, unpacked into a copy
// of this use alone and removed at once. read tells whether the catalogue
// could be read at all.
QString TSelFendraForm::readCatalogueText(const QString& file, qint64 code, bool* read)
{
    *read = false;
    // A missing catalogue leaves read false, which the caller can tell apart from a catalogue that
    // was read but has no text for the code.
    if (!QFile::exists(file))
        return QString();
    const QString copy = uniqueTempCopyPath(QStringLiteral("cable.ini"));
    QString text;
    if (uncompressCryptedFile(file, copy, crypt_constants::contentMaskA)) {
        // The parser lives in this inner block so that it is gone before the copy is removed
        // below.
        TParseStrings catalogue(copy, false, 16, false);
        *read = true;
        text = catalogue.getShortDescription(code);
    }
    // Runs after a failed unpacking too, since that may have left a partial copy behind.
    if (QFile::exists(copy) && !QFile::remove(copy))
        qCWarning(lcSelection, "the catalogue copy %s cannot be removed", qPrintable(copy));
    return text;
}

QString TSelFendraForm::cableLine(const QString& cable, const QString& cableType, bool exception, const QString& id)
{
    const QString caption = trUnits("Cavo da utilizzare:");
    // With type "standard" and cable 12 the line shows 12 alone; with type abc it shows "ABC +
    // 12". Cable 641 and the system 32 exception also go without the type.
    if (cableType == QLatin1String("standard") || cable == QLatin1String("641") || exception)
        return caption + QLatin1Char(' ') + cable + QStringLiteral("     \nID:") + id;
    return caption + QLatin1Char(' ') + cableType.toUpper() + QStringLiteral(" + ") + cable
           + QStringLiteral("     \nID:") + id;
}

bool TSelFendraForm::hasConnectorScreen(const QString& systemNumber)
{
    // This number is compared as text, while the ones below are compared after conversion.
    if (systemNumber == QLatin1String("27"))
        return false;
    const int n = readNumber(systemNumber);
    if (n == 1 || n == 3 || n == 9 || n == 10 || n == 26)
        return false;
    // Both ends of each range count: 501 and 550 have no connector screen, 500 and 551 do. An
    // unreadable number reads 0 and gets the screen, as does the "0" given to a unit that has a
    // wiring scheme alone.
    if ((n >= 501 && n <= 550) || (n >= 900 && n <= 1200) || (n >= 6500 && n <= 9000))
        return false;
    return true;
}

// Asks the engine for the unit at the stored indexes, fills the shared vehicle from the records
// found, then either starts the diagnosis at once or leaves the connector screen up. True does not
// mean that a unit was found: blUnitChosen tells that. False means a box ended unanswered or a
// function could not be selected.
bool TSelFendraForm::completeSelection()
{
    TCarDatabase& c = unitsCar();
    // Step 9 is set before anything can fail, so the way back starts from the same place after
    // each outcome.
    iStep = 9;
    // Stays false if selectEcu finds nothing, which tells unitStepLeft to return to the system
    // list instead of looking for a unit.
    blUnitChosen = false;
    // In the grouped mode the first call is made for its effect on the engine, and its list of
    // engine types is dropped; the units are read from the maker list afterwards.
    const TEcuList* units = groupedChoice() ? (buildGroupedLists(), dbAdEngine.getMakerList()) : buildNormalLists();
    lblSelectionType->setText(QString());

    int row = -1;
    // Turns a level that was not chosen (-1) into the largest unsigned value, which cannot be
    // mistaken for a real row.
    const auto index = [](int i) { return i < 0 ? ~0UL : static_cast<unsigned long>(i); };
    if (!dbAdEngine.selectEcu(index(iEcuIdx), index(iPartNumberIdx), index(iMotorCodeIdx), row))
        return true;
    blUnitChosen = true;

    // The flags for scheme and diagnosis are cleared first and set again below by the record that
    // proves each, so nothing of the previous unit stays on.
    c.iSystemSelected = 1;
    c.blRoadTest = 0;
    c.blElectricalSchemes = 0;
    c.blDiagnosis = 0;

    TEcuItemA record;
    const bool hasRecord = dbAdEngine.getAdDataRecord(record);
    if (hasRecord) {
        // The record has fixed columns, given as start and length. The key takes 0 to 13, the
        // first title 14 to 29, the second 30 to 45 and the part number 46 to 60.
        c.strEcuKey = record.text(0, 14);
        c.strEcuTitle2 = record.text(30, 16);
        c.strPartNumber = record.text(46, 15);
        c.strEcuText99 = record.text(99, 7);
        c.strDbRelease = record.text(181, 16);
        c.strEcuTitle1 = record.text(14, 16);
    }

    TSchemiVeicoliA scheme;
    // Must stay ahead of the diagnosis block: it empties the cable and connector fields for a unit
    // with a scheme alone, and a diagnosis record then fills them again.
    if (dbAdEngine.getSchemeDataRecord(scheme)) {
        c.blElectricalSchemes = 1;
        if (const TEcuTypeA* entry = units ? units->at(iEcuIdx) : nullptr) {
            c.strEcuKey = entry->strMaker;
            c.strEcuTitle1 = entry->strName;
            c.strEcuTitle2 = entry->strVersion;
            c.strEcuText99 = entry->strMotorCode;
        }
        c.strEcuCableType.clear();
        c.strConnectorPosA.clear();
        c.strConnectorPosB.clear();
        c.strConnectorPlace.clear();
        c.strConnectorImage.clear();
        c.strEcuText147.clear();
        c.strCavo.clear();
        c.strSchemeCode = scheme.text(169, 6);
        // Called after the connector place and image were cleared, because setImage reads both
        // from the vehicle and so removes the pictures of the previous unit.
        setImage(c.strConnectorPosA, c.strConnectorPosB);
        loDot1->hide();
        c.strEcuText61.clear();
        c.strNumeroSistema = QStringLiteral("0");
        c.strVariante.clear();
        c.strSettaggioMultiplexer.clear();
    }

    if (hasRecord) {
        const char* data = record.data;
        c.blDiagnosis = 1;
        // Column 83 is also the first character of the multiplexer setting read on the next line;
        // a '0' there marks a road test.
        c.blRoadTest = data[83] == '0' ? 1 : 0;
        c.strSettaggioMultiplexer = record.text(83, 16);

        strCableType = readCableType(QStringLiteral("./adcable.ini"), cableSettingsSection(strSubDirFilesProduct));

        // Reset here because the flag is a member and would otherwise carry over from a unit of
        // system 32 chosen before.
        bleccezione = false;
        if (readNumber(record.text(76, 5)) == 32
            && (strCableType == QLatin1String("666") || strCableType == QLatin1String(kSystem32Cable))) {
            bleccezione = true;
            if (!showUnitBox(trUnits("Questo impianto funziona correttamente solo con il cavo K32-DIAG del "
                                     "costruttore, collegato senza adattatore"),
                             750, 550))
                return false;
        }

        // A cable type that could not name a file counts as a missing catalogue.
        const bool custom = strCableType != QLatin1String("standard") && isSafeDataName(strCableType);
        const QString textFolder = strSubDirFiles + QStringLiteral("plugins/text/");
        if (custom) {
            // This is the second character of the multiplexer setting, which starts at column 83.
            // A digit from 1 to 9 is the code looked up in the catalogue; other characters keep
            // the record's own setting.
            const char digit = data[84];
            if (digit >= '1' && digit <= '9') {
                bool read = false;
                const QString text = readCatalogueText(textFolder + strCableType + QStringLiteral(".zip"),
                                                       digit - '0', &read);
                // A catalogue that is missing or has no text for the code leaves the setting from
                // the record in place.
                if (!text.isEmpty())
                    c.strSettaggioMultiplexer = text;
            }
        }

        c.strEcuText61 = record.text(61, 15);
        // The neighbouring columns fit end to end: system number 76 to 80, variant 81 and 82,
        // multiplexer setting from 83. A changed length here would run into the next field.
        c.strNumeroSistema = record.text(76, 5);
        c.strVariante = record.text(81, 2);
        c.strErrlist = record.text(106, 3);
        c.strConnectorPosA = record.text(109, 3);
        c.strConnectorPosB = record.text(112, 3);
        c.strConnectorPlace = record.text(115, 16);
        c.strConnectorImage = record.text(131, 16);
        c.strEcuText147 = record.text(147, 16);
        c.strCavo = record.text(197, 16);
        c.strEcuCableType = record.text(213, 16);
        c.strCableNote = record.text(245, 16);

        // A leading '#' names a function to select. A negative result stops the completion before
        // the cable and connector are shown.
        if (c.strEcuText61.startsWith(QLatin1Char('#')) && selectFunction(c.strEcuText61) < 0)
            return false;

        strEcuSel = QStringList({c.strEcuKey, c.strEcuTitle2, c.strEcuTitle1, c.strEcuText99}).join(QLatin1Char(' '));
        if (c.strEcuCableType != QLatin1String(kNoMotorType))
            lblSelectionInfo2->setText(QLatin1Char('(') + c.strEcuCableType + QStringLiteral(")  ") + strEcuSel);

        if (custom) {
            bool read = false;
            // The code is the number in the first three characters of the cable field, so "012"
            // looks up 12. Text that is not a number looks up 0.
            const QString text = readCatalogueText(textFolder + strCableType + QStringLiteral("_images.zip"),
                                                   readNumber(c.strCavo.left(3)), &read);
            // Without a readable catalogue the cable stays as the record gave it; a catalogue
            // without a text for the code leads to the same value.
            if (read)
                c.strCavo = text.isEmpty() ? record.text(197, 16) : text;
        }

        if (c.strCavo.trimmed().isEmpty())
            lblSelectionType->setText(QStringLiteral("ID:") + c.strCableNote, 1);
        else
            lblSelectionType->setText(cableLine(c.strCavo, strCableType, bleccezione, c.strCableNote));

        // Comes after the connector fields are filled: the positions are passed as arguments, but
        // place and image are read from the vehicle.
        setImage(c.strConnectorPosA, c.strConnectorPosB);
        CommonArea->applyScanRequestRule();
        if (!showNoteAndEobd(record))
            return false;
    }

    // A variant that begins with '@' drops the scan list and its index, so no position from an
    // earlier scan is left.
    if (c.strVariante.startsWith(QLatin1Char('@'))) {
        CommonArea->iEcuScanIndex = -1;
        CommonArea->ecuScanList.clear();
    }

    // Systems without a connector screen go straight to the diagnosis. For the others this method
    // ends with the screen shown and the launch is left to a later action.
    if (!hasConnectorScreen(c.strNumeroSistema)) {
        hideComponents(2);
        emit launchDiagnosis();
        return true;
    }
    lstbxSelectBox->hide();
    for (TArrow* arrow : {lblArrowUp1, lblArrowDown1, lblArrowUp2, lblArrowDown2})
        arrow->show();
    connDC_ImageCar3d->show();
    connDC_ImageCar3d->setFocus();
    return true;
}

// Shows the unit's note, then the EOBD message. False means one of the boxes ended without an
// answer and the completion must stop.
bool TSelFendraForm::showNoteAndEobd(const TEcuItemA& record)
{
    const QString note = record.text(261, 16);
    if (!note.isEmpty()) {
        // Kept as the record gives it, while the trimmed form below is used for the file name.
        stringa_nota = note;
        const QString name = note.trimmed();
        QFile file(strSubDirFiles + QStringLiteral("plugins/text/") + getLanguageIdAd() + QStringLiteral("/note/")
                   + name + QStringLiteral(".txt"));
        // The name comes from a database record and becomes part of a path, so it is checked
        // before the file is opened. A missing file passes without a message.
        if (isSafeDataName(name) && installedfile::open(file)) {
            QByteArray bytes = file.readAll();
            file.close();
            // The pair is replaced before the single characters; otherwise a Windows line end
            // would become two blanks.
            bytes.replace("\r\n", " ");
            bytes.replace('\n', ' ');
            bytes.replace('\r', ' ');
            // An empty or unknown codec name gives a null codec, and the text is then read as
            // Latin-1.
            QTextCodec* codec = strCodecName.isEmpty() ? nullptr : QTextCodec::codecForName(strCodecName.toLatin1());
            const QString text = codec ? codec->toUnicode(bytes) : QString::fromLatin1(bytes);
            buzzerBeep(100, 10);
            buzzerBeep(100, 10);
            if (!showUnitBox(text, 770, 500))
                return false;
        }
    } else {
        // A unit without a note must not leave the previous unit's note to
        // the diagnosis.
        stringa_nota.clear();
    }
    if (readNumber(record.text(76, 5)) == 100)
        return showUnitBox(trUnits("Diagnosi disponibile in\n modalità EOBD"), 770, 500);
    return true;
}

// ---------------------------------------------------------------------------
// Back

void TSelFendraForm::unitStepLeft()
{
    // Each case shows the list before the one on screen and lowers iStep to match. Where that list
    // offered no real choice, the method calls itself again. For a normal unit with one part
    // number and one engine type, step 9 runs through 8, 7 and 6 and stops at the unit list with
    // iStep 5.
    TCarDatabase& c = unitsCar();
    const bool grouped = c.iPlantCode == 1 && blProductAuto && groupedChoice();
    switch (iStep) {
    case 9: {
        connDC_ImageCar3d->hide();
        lblDC_Connessioni->hide();
        loDot1->hide();
        lstbxSelectBox->show();
        lstbxSelectBox->setFocus();
        if (!blUnitChosen) {
            // No unit was found: the system list is still on screen and
            // goes back to being the system step.
            iStep = 5;
            resetFunction();
            unitStepLeft();
            return;
        }
        // iStep is set to the case that rebuilds the last list passed on the way forward: 8 for
        // part numbers, 7 for units, 6 for engine types. With a single engine type it is 5, which
        // brings back the system list.
        if (groupedChoice()) {
            const TEcuList* types = buildGroupedLists();
            const int count = types ? types->count() : 0;
            const TEcuTypeA* type = types ? types->at(iMotorCodeIdx) : nullptr;
            if (count == 1)
                iStep = 5;
            else if (!type || !type->blHasEcus)
                iStep = 6;
            else
                iStep = type->blHasPartNumbers ? 8 : 7;
        } else {
            const TEcuList* units = buildNormalLists();
            const int count = units ? units->count() : 0;
            const TEcuTypeA* unit = units ? units->at(iEcuIdx) : nullptr;
            if (count == 1)
                iStep = 5;
            else
                iStep = unit && !unit->blHasPartNumbers ? 6 : 8;
        }
        resetFunction();
        unitStepLeft();
        return;
    }
    case 5:
        setListFont(lstbxSelectBox, 16);
        lblSelectionInfo1->setText(vehicleLine());
        lblSelectionInfo2->setText(QString());
        lblSelectionType->setText(trUnits("Impianto"));
        setPlantLst(false, lstbxSelectBox);
        lstbxSelectBox->setCurrentRow(iImpiantoRow);
        iStep = 4;
        return;
    case 6: {
        // The stored box row is translated through the table again, because the system's place in
        // plantList is not kept. A row out of range gives -1, and the null test then leaves the
        // system code unchanged.
        const int p = iImpiantoRow >= 0 && iImpiantoRow < iPlantRowCount ? viPlantRow[iImpiantoRow] : -1;
        if (plantList && plantList->at(p))
            c.iPlantCode = plantList->at(p)->iPlant;
        lblSelectionInfo1->setText(vehicleLine());
        lblSelectionInfo2->setText(strImpiantoSel);
        if (grouped) {
            showFirstSelection(false, 1, nullptr, nullptr, nullptr, lstbxSelectBox);
            lstbxSelectBox->setCurrentRow(iMotorCodeIdx);
            // Two or more engine types bring the "ALL ECU" row with them, so fewer than two rows
            // means a single type and the way back goes on to the systems.
            if (lstbxSelectBox->count() < 2) {
                iStep = 5;
                unitStepLeft();
                return;
            }
            iStep = 5;
            return;
        }
        // Passing true asks for the plain unit list even for system 1, which is needed after "ALL
        // ECU" was chosen.
        showFirstSelection(true, c.iPlantCode, nullptr, nullptr, nullptr, lstbxSelectBox);
        lstbxSelectBox->setCurrentRow(iEcuIdx);
        iStep = 5;
        // A single unit was passed over on the way forward.
        if (lstbxSelectBox->count() == 1)
            unitStepLeft();
        return;
    }
    case 7:
        lstbxSelectBox->clear();
        lblSelectionInfo1->setText(vehicleLine());
        if (grouped) {
            blNormalEcuList = false;
            showSecondSelection(iMotorCodeIdx, nullptr, nullptr, nullptr, lstbxSelectBox);
            iStep = 6;
            return;
        } else {
            blNormalEcuList = true;
            lblSelectionInfo2->setText(strEcuSel);
            lblSelectionType->setText(trUnits("Selezione part number impianto"));
            buildNormalLists();
            // Filled from iEcuIdx again, so the list matches the unit even if this step was
            // skipped on the way forward.
            copyChildren(TDbAdEngine::ecuPartNumbers, iEcuIdx, ecuListPartNumber);
            for (const TEcuTypeA* copy : ecuListPartNumber)
                lstbxSelectBox->addItem(copy->strPartNumber);
            lstbxSelectBox->setCurrentRow(iPartNumberRow);
            iStep = 6;
            // The unit's single part number was passed over on the way
            // forward: one more step back.
            if (ecuListPartNumber.count() == 1)
                unitStepLeft();
            return;
        }
    case 8:
        lstbxSelectBox->clear();
        lblSelectionInfo1->setText(vehicleLine());
        if (grouped) {
            blNormalEcuList = false;
            showThirdSelection(iEcuIdx, nullptr, nullptr, nullptr, lstbxSelectBox);
            iStep = 7;
            return;
        } else {
            blNormalEcuList = true;
            buildNormalLists();
            lblSelectionInfo2->setText(strEcuSel + strPartNumberSel);
            lblSelectionType->setText(trUnits("Selezione Tipo Motore"));
            copyChildren(TDbAdEngine::ecuMotorCodes, iPartNumberIdx, ecuListMotorCode);
            for (const TEcuTypeA* copy : ecuListMotorCode)
                lstbxSelectBox->addItem(copy->strMotorType);
            lstbxSelectBox->setCurrentRow(0);
            iStep = 7;
            // Zero counts as well as one: a part number without engine types went straight to the
            // completion, so there is no list to stop at.
            if (ecuListMotorCode.count() <= 1)
                unitStepLeft();
            return;
        }
    default:
        return;
    }
}

// ---------------------------------------------------------------------------
// Connector and cable screen

QString TSelFendraForm::connectorPicture(const QString& positionImage, QString* digit)
{
    static const char* const pictures[] = {"/imgpos/cruscott.png", "/imgpos/cofano.png", "/imgpos/auto3d.png",
                                           "/imgpos/moto3d.png",   "/imgpos/scot3d.png", "/imgpos/cruscot1.png",
                                           "/imgpos/carro3d.png",  "/imgpos/trailer.png", "/imgpos/bus.png"};
    // The pictures are numbered from 1: "3" gives the third one, auto3d.png. 0, 10 or unreadable
    // text gives no picture and an empty digit.
    const int n = readNumber(positionImage);
    if (n < 1 || n > 9) {
        digit->clear();
        return QString();
    }
    *digit = QString::number(n);
    return QString::fromLatin1(pictures[n - 1]);
}

void TSelFendraForm::setImage(QString position, QString)
{
    const TCarDatabase& c = unitsCar();
    // The first character is the row and the next two are the column: "215" means row 2, column
    // 15.
    const int row = readNumber(position.left(1));
    const int column = readNumber(position.mid(1, 2));
    QString digit;
    const QString picture = connectorPicture(c.strConnectorPlace, &digit);

    connDC_ImageCar3d->hide();
    connDC_ImageCar3d->clearPoints();
    connDC_ImageCar3d->repaint();

    const QString folder = strSubDirFiles + getDataDirectory() + QLatin1Char('/') + strImagesPath;
    // Both pictures are kept at their labels' size only (the files' whole
    // pictures are some 0.6 MB more, held as long as the form lives).
    if (!picture.isEmpty() && connDC_ImageCar3d->setPictureFile(folder + picture)) {
        // An empty position or "0" means that no place is known: the picture is shown without a
        // point.
        if (position != QLatin1String("0") && !position.isEmpty()) {
            // The column is counted from 1 in the record and from 0 here, while the row is passed
            // on as it is.
            connDC_ImageCar3d->addPoint(column - 1, row, widgetlook::style().colorGradient3);
            if (column > 20) {
                loDot1->hide();
            } else {
                // The picture's digit is put in front of the position to form one number: picture
                // 3 and position 215 give 3215.
                showConnectorPosition(trUnits("Posizione connettore"), (digit + position).toLongLong());
                loDot1->show();
            }
        }
    } else {
        connDC_ImageCar3d->setPictureFile(QString());
    }

    const QString cableName = c.strConnectorImage;
    // The name is checked before it goes into the path. A refused name and a picture that cannot
    // be loaded both end in the "disabled" event.
    if (isSafeDataName(cableName)
        && lblDC_Connessioni->setPictureFile(folder + QStringLiteral("/imgconn/palm/imgcon") + cableName + imageType)) {
        executeActionForEvent(QStringLiteral("onConnectionImageEnabled"), false);
    } else {
        executeActionForEvent(QStringLiteral("onConnectionImageDisabled"), false);
    }
}

// Shows the screen from what the vehicle already holds, without asking the engine for a record.
void TSelFendraForm::showCableScreen()
{
    const TCarDatabase& c = unitsCar();
    if (!c.strCavo.trimmed().isEmpty())
        lblSelectionType->setText(trUnits("Cavo da utilizzare:") + QLatin1Char(' ') + c.strCavo + QStringLiteral("     ID:")
                                  + c.strCableNote);
    else
        lblSelectionType->setText(QStringLiteral("ID:") + c.strCableNote);
    setImage(c.strConnectorPosA, c.strConnectorPosB);
    for (TArrow* arrow : {lblArrowUp1, lblArrowDown1, lblArrowUp2, lblArrowDown2})
        arrow->show();
    connDC_ImageCar3d->show();
    lstbxSelectBox->hide();
    lstbxSelectBoxFunction->hide();
    lstbxSelectBoxHistory->hide();
    connDC_ImageCar3d->setFocus();
    // Step 9 with blUnitChosen set makes the way back look for the unit's lists instead of
    // treating the screen as a search that found nothing.
    iStep = 9;
    blUnitChosen = true;
}

void TSelFendraForm::checkSelectBox()
{
    // The box is made once and kept, so the signals are connected a single time and one choice
    // does not arrive twice.
    if (!pSelectBoxActivation) {
        pSelectBoxActivation = new TSelectBox(this, strImagesPath, scalefactory, trUnits("Selezione ATTIVAZIONI"), 1);
        connect(pSelectBoxActivation, &TMessageBox::btnPressed0, this, &TSelFendraForm::activationSelected);
        connect(pSelectBoxActivation, &TSelectBox::ButtonClicked, this, &TSelFendraForm::activationSelected);
        connect(pSelectBoxActivation, &TMessageBox::btnPressed1, this, &TSelFendraForm::activationTerminated);
        pSelectBoxActivation->moveCenterParentWidget(false);
        pSelectBoxActivation->setMultiSelectable(false);
        // The filter goes on the box and on its inner list, because the key event arrives at
        // whichever of the two has the focus.
        pSelectBoxActivation->installEventFilter(this);
        pSelectBoxActivation->lstbxItems->installEventFilter(this);
    }
}

// F11 on the list of advanced activations, a box of its own that keeps the
// keypad, asks the run's stop as it does on the run's screen and on the
// activation dialog. Sent on to the form, the key would be one the window
// system gave the list, and the key router would not let it act twice.
bool TSelFendraForm::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (pSelectBoxActivation && (watched == pSelectBoxActivation || watched == pSelectBoxActivation->lstbxItems)
        && (type == QEvent::KeyPress || type == QEvent::KeyRelease)
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F11) {
        // A held key sends repeats, and these must not ask for the stop again. The call is queued
        // so that it runs after the list has finished with this event.
        if (type == QEvent::KeyPress && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
            QMetaObject::invokeMethod(this, &TSelFendraForm::activationStopAsked, Qt::QueuedConnection);
        // Releases and repeats are swallowed too, so the box and its list see nothing of F11.
        return true;
    }
    return QGenericForm::eventFilter(watched, event);
}
