/*
 * Holds the scan plan as an owning tree, a list of plants that each own a list of units, together
 * with the settings that locate its function files. A plan is filled from the "plant" section of
 * an ini file or from a plant list, can then be cut down to the plants another plan shares,
 * sorted, and dumped as text. Units report their identity and result as strings, and whether they
 * are manual procedures, which decides the plant order. The cursor, pCurrentPlant and pCurrentEcu,
 * points into this tree, so code that removes plants has to reset it first.
 */
#include "services/pokayoke_types.h"

#include "core/atomicfile.h"
#include "core/globals.h"
#include "core/tinifiles.h"
#include "services/selectionlog.h"
#include "services/tfunctionfolder.h"
#include "shell/genericpluginform.h"
#include "shell/mainform.h"

#include <QFile>
#include <QHash>

#include <algorithm>

// While true, checkEcuMessagges asks the first note of a unit as a question and shows the later
// ones as notices; while false, all are notices. The flag is global, not kept per unit, so it has
// to fit the notes of the unit about to be visited.
bool nota1_loaded = false;

namespace {

// Each thread has its own pointer, null at the start, so settings installed on one thread are not
// seen by another. It does not own what it points to.
thread_local const TFunctionSettings* installedSettings = nullptr;

void appendDumpLine(QString* dump, const QString& line)
{
    *dump += line;
    *dump += QLatin1Char('\n');
}

} // namespace

// ---------------------------------------------------------------- settings

TFunctionSettings TFunctionSettings::fromGlobals()
{
    // Takes a snapshot: a later change to the globals does not reach a copy already handed out.
    TFunctionSettings s;
    s.subDirFiles = strSubDirFiles;
    s.dbDir = strDbDir;
    s.subDirFilesProduct = strSubDirFilesProduct;
    s.dirDbProduct = strDirDbProduct;
    s.macroFunctionSel = strMacroFunctionSel;
    s.languageIdAd = QGenericForm::getLanguageIdAd();
    s.codecName = strCodecName;
    s.hideReportError = blHideReportError;
    return s;
}

TFunctionSettings TFunctionSettings::current()
{
    // Returned by value, so the caller's copy stays valid after the Scope has ended. With nothing
    // installed, the globals are read afresh at each call.
    return installedSettings ? *installedSettings : fromGlobals();
}

QString TFunctionSettings::functionFile(const QString& name) const
{
    // The three leading parts are joined with no separator between them, so each must bring its
    // own. For "plntruck.ini" the path ends in "/function/plntruck.ini".
    return subDirFiles + dbDir + subDirFilesProduct + QStringLiteral("/function/") + name;
}

TFunctionSettings::Scope::Scope(const TFunctionSettings* settings)
    : previous(installedSettings)
{
    // Only the pointer is kept, so the settings must outlive the Scope. Installing null brings
    // back the globals for the Scope's lifetime.
    installedSettings = settings;
}

TFunctionSettings::Scope::~Scope()
{
    // Putting back the previous pointer, not null, lets scopes nest. They must end in reverse
    // order and on the thread that opened them.
    installedSettings = previous;
}

// ---------------------------------------------------------------- units

TScanEcuItem::TScanEcuItem() = default;

TScanEcuItem::~TScanEcuItem()
{
    delete pSimplePage;
}

bool TScanEcuItem::operator==(const TScanEcuItem& other) const
{
    // Only identity counts: phase, skip mark, notes and results are left out, so a unit still
    // equals its counterpart after it has been read.
    return iEcuIndex == other.iEcuIndex && iMotorCodeIndex == other.iMotorCodeIndex
           && iPartNumberIndex == other.iPartNumberIndex
           && strEcuDescription == other.strEcuDescription
           && strEcuPartNumber == other.strEcuPartNumber && strEcuMotorCode == other.strEcuMotorCode;
}

bool TScanEcuItem::operator>(const TScanEcuItem& other) const
{
    if (isManualProcedure())
        return false;
    if (other.isManualProcedure())
        return true;
    return unsigned(iEcuIndex) > unsigned(other.iEcuIndex)
           && unsigned(iMotorCodeIndex) > unsigned(other.iMotorCodeIndex)
           && unsigned(iPartNumberIndex) > unsigned(other.iPartNumberIndex);
}

bool TScanEcuItem::isManualProcedure() const
{
    return frmMainForm::isManualProcedureSystem(systemNumberText());
}

QString TScanEcuItem::ecuDataAsString() const
{
    // A forced text replaces all three fields, it is not added to them.
    if (!strForcedEcuData.isEmpty())
        return strForcedEcuData;
    return strEcuDescription + QLatin1Char(' ') + strEcuPartNumber + QLatin1Char(' ')
           + strEcuMotorCode;
}

QString TScanEcuItem::resultAsString() const
{
    switch (iResult) {
    case erNotChecked:
        return QStringLiteral("Not checked");
    case erSystemNotEnabled:
        return QStringLiteral("System not enabled");
    case erAlreadyChecked:
        return QStringLiteral("already checked");
    case erSkipCable:
        return QStringLiteral("skip cable");
    case erSkipNote:
        return QStringLiteral("skip note");
    case erSkipImpulsive:
        return QStringLiteral("skip impulsive");
    case erSkipUser:
        return QStringLiteral("skip user");
    case erSkip:
        return QStringLiteral("skip");
    case erChecked:
        // A reading the link interrupted is never OK: what it found stands,
        // marked as not the whole; nothing found is no answer.
        if (blReadingIncomplete)
            return lstErrorResults.isEmpty() ? QStringLiteral("no answer") : QStringLiteral("NOT OK (incomplete)");
        return lstErrorResults.isEmpty() ? QStringLiteral("OK") : QStringLiteral("NOT OK");
    case erNotOk:
        return QStringLiteral("NOT OK");
    case erNoAnswer:
        return QStringLiteral("no answer");
    case erNotRecognized:
        return QStringLiteral("NOT recognized");
    case erSkipManualProcedure:
        return QStringLiteral("skip manual procedure");
    case erModuleFault:
        return QStringLiteral("module fault");
    default:
        // A result outside the cases above gives a null string, so the caller sees an empty text
        // and not an error.
        return QString();
    }
}

void TScanEcuItem::writeToFile(QString* dump) const
{
    // Writes the real fields even when strForcedEcuData is set, unlike ecuDataAsString, and adds
    // the system number after "SIS:".
    appendDumpLine(dump, strEcuDescription + QLatin1Char(' ') + strEcuPartNumber + QLatin1Char(' ')
                   + strEcuMotorCode + QStringLiteral(" SIS:") + systemNumberText());
}

int TScanEcuList::compareItems(const TScanEcuItem* a, const TScanEcuItem* b)
{
    if (*a == *b)
        return 0;
    return *a > *b ? 1 : -1;
}

int TScanEcuList::find(const TScanEcuItem* item) const
{
    // compareItems answers 0 exactly for equal units; equality alone is
    // cheaper than the order.
    for (int i = 0; i < items.size(); ++i) {
        if (*items.at(i) == *item)
            return i;
    }
    return -1;
}

void TScanEcuList::moveToEnd(const std::function<bool(const TScanEcuItem*)>& pred)
{
    // Both groups keep their inner order: with A, B, C, D and a predicate true for B only, the
    // result is A, C, D, B. The list's iEcuIndex is a position and is not adjusted, so a move in
    // mid-walk changes which unit seekEcuInPlant takes next.
    std::stable_partition(items.begin(), items.end(),
                          [&](const TScanEcuItem* item) { return !pred(item); });
}

// ---------------------------------------------------------------- plants

TScanPlantType::TScanPlantType(const TPlantTyteA* record)
    : TScanPlantType(record ? record->iPlant : 0, record ? record->iIndex : 0,
                     record ? record->blSchemeOnly : false)
{
}

// The unit list is created here and never left null, which lets the navigation and the sort use it
// unchecked. The description is fetched once, at construction.
TScanPlantType::TScanPlantType(int plant, int index, bool schemeOnly)
    : plantRec(plant, index, schemeOnly),
      pEcuList(new TScanEcuList),
      strDescription(QGenericForm::descrizioneImpianto(plant))
{
}

TScanPlantType::~TScanPlantType()
{
    delete pEcuList;
}

bool TScanPlantType::hasManualProcedureUnit() const
{
    // Stops at the first match; a plant without units gives false. The answer depends on the units
    // loaded so far, so the plan should be sorted after they are in place.
    for (const TScanEcuItem* unit : *pEcuList) {
        if (unit->isManualProcedure())
            return true;
    }
    return false;
}

bool TScanPlantType::operator==(const TScanPlantType& other) const
{
    // The number alone decides; index, scheme mark and units are ignored.
    return plantNumber() == other.plantNumber();
}

bool TScanPlantType::operator>(const TScanPlantType& other) const
{
    return TScanPlantList::compareItems(this, &other) > 0;
}

void TScanPlantType::writeToFile(QString* dump) const
{
    appendDumpLine(dump, QStringLiteral("******************"));
    appendDumpLine(dump, QGenericForm::descrizioneImpianto(plantNumber()));
    for (const TScanEcuItem* unit : *pEcuList)
        unit->writeToFile(dump);
}

// ---------------------------------------------------------------- plan

const QString TScanPlantList::kDumpFileName = QStringLiteral("c:\\eculist.txt");

TScanPlantList::TScanPlantList(TIniFiles* functionFile)
{
    copyFrom(functionFile);
}

void TScanPlantList::copyFrom(TIniFiles* functionFile)
{
    clear();
    if (!functionFile)
        return;
    const QString section = QStringLiteral("plant");
    // A damaged count must not make millions of plants: the plan is capped
    // like every other counted list of a function file.
    const int count = qBound(0, functionFile->GetIntegerValue(section, QStringLiteral("count"), 10, 0),
                             TFunctionFolder::kMaxListEntries);
    // Keys count from 1: a count of 3 reads "1", "2" and "3". Repeated plants are kept, and each
    // gets index -1, whereas the overload below numbers them from 0.
    for (int i = 1; i <= count; ++i) {
        const int plant = functionFile->GetIntegerValue(section, QString::number(i), 10, 0);
        append(new TScanPlantType(plant, -1, false));
    }
}

void TScanPlantList::copyFrom(const TPlantList* plants)
{
    clear();
    if (!plants)
        return;
    int ordinal = 0;
    for (const TPlantTyteA* record : *plants)
        append(new TScanPlantType(record->iPlant, ordinal++, record->blSchemeOnly));
}

TScanPlantList& TScanPlantList::operator&=(const TScanPlantList* other)
{
    // Keeps the plants whose number is also in the other plan, in their present order: 12, 30, 97
    // against 97, 30 leaves 30, 97. A null plan empties this one. The index advances only when
    // nothing is removed, since the next plant slides into the freed place.
    for (int i = 0; i < items.size();) {
        if (!other || !other->findPlant(items.at(i)->plantNumber())) {
            // Done before the removal, while the pointer can still be compared. From then on
            // nextEcu returns null until nextPlant sets a new cursor.
            if (items.at(i) == pCurrentPlant) {
                pCurrentPlant = nullptr;
                pCurrentEcu = nullptr;
            }
            removeAt(i);
        }
        else
            ++i;
    }
    return *this;
}

TScanPlantType* TScanPlantList::findPlant(int plant) const
{
    // With duplicate numbers the first one wins. The plant stays owned by the list.
    for (TScanPlantType* p : items) {
        if (p->plantNumber() == plant)
            return p;
    }
    return nullptr;
}

void TScanPlantList::clear()
{
    // The cursor points into the plants about to be freed.
    pCurrentEcu = nullptr;
    pCurrentPlant = nullptr;
    // The qualified name is needed: a plain clear() would call this method again without end.
    TScanOwningList<TScanPlantType>::clear();
}

int TScanPlantList::compareItems(const TScanPlantType* a, const TScanPlantType* b)
{
    // Plants that hold a manual-procedure unit form one group ahead of the
    // others and keep their mutual order; the others go by system number.
    const bool manualA = a->hasManualProcedureUnit();
    const bool manualB = b->hasManualProcedureUnit();
    if (manualA != manualB)
        return manualA ? -1 : 1;
    // So 0 does not always mean the same plant: two manual-procedure plants with different numbers
    // also compare as 0.
    if (manualA)
        return 0;
    if (a->plantNumber() == b->plantNumber())
        return 0;
    return a->plantNumber() > b->plantNumber() ? 1 : -1;
}

void TScanPlantList::sort()
{
    // The order of compareItems, with each plant's manual-procedure mark
    // worked out once instead of at every comparison (it walks the units).
    QHash<const TScanPlantType*, bool> manual;
    for (const TScanPlantType* plant : std::as_const(items))
        manual.insert(plant, plant->hasManualProcedureUnit());
    // The sort must be stable because manual-procedure plants count as equal among themselves. For
    // example 30, 12 (manual), 5, 7 (manual) becomes 12, 7, 5, 30. Only pointers move, so
    // pCurrentPlant stays valid, but iPlantIndex may then refer to another plant.
    std::stable_sort(items.begin(), items.end(), [&manual](const TScanPlantType* a, const TScanPlantType* b) {
        const bool manualA = manual.value(a);
        const bool manualB = manual.value(b);
        if (manualA != manualB)
            return manualA;
        return !manualA && a->plantNumber() < b->plantNumber();
    });
}

void TScanPlantList::writeToFile() const
{
    // A dump that cannot be written leaves the previous one; the run goes on.
    QString dump;
    // The whole text is gathered in memory first, so the file is written in a single step.
    for (const TScanPlantType* plant : items)
        plant->writeToFile(&dump);
    QString error;
    if (!TAtomicFile::writeFile(kDumpFileName, dump.toLocal8Bit(), &error))
        qCWarning(lcSelection, "the plan dump %s cannot be written: %s", qPrintable(kDumpFileName), qPrintable(error));
}
