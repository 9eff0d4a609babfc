#include "core/tdbadengine.h"

#include "core/installedfile.h"
#include "core/tdbadengine_unitindex.h"

#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <unordered_map>

#include <unistd.h>

char typeEcuList = 0;
char pnBreak = 0;

namespace {

// A level was selected but the offset of its children is unusable (past the
// end, negative, off a record boundary): its child list is empty.
constexpr qint64 kBadStart = -2;

const char* const kFileNames[] = {"tabMarca.dat", "tabCarb.dat", "tabModel.dat", "tabVer.dat",
                                  "TabIDVet.dat", "tabCentr.dat", "tabVett.dat", "schemi.dat"};
const int kRecordSizes[] = {dbad::kMarcaSize, dbad::kCarbSize, dbad::kModelSize,
                            dbad::kVerSize,   dbad::kIdVetSize, dbad::kCentrSize,
                            dbad::kVettSize,  dbad::kSchemiSize};
const int kCountDivisors[] = {dbad::kMarcaSize, dbad::kCarbSize,          dbad::kModelSize,
                              dbad::kVerSize,   dbad::kIdVetCountDivisor, dbad::kCentrSize,
                              dbad::kVettSize,  dbad::kSchemiSize};

// The scan row identifier (16 characters, decimal). A field without digits
// names no row, so it never matches, not even identifier 0.
bool scanIdMatches(const char* field, int width, unsigned int id)
{
    int i = 0;
    while (i < width && (field[i] == ' ' || field[i] == '\t'))
        ++i;
    if (i < width && field[i] == '+')
        ++i;
    unsigned long long value = 0;
    bool digits = false;
    for (; i < width && field[i] >= '0' && field[i] <= '9'; ++i) {
        digits = true;
        value = value * 10 + unsigned(field[i] - '0');
        if (value > UINT_MAX)
            return false;
    }
    return digits && value == id;
}

} // namespace

namespace dbad {

QString fieldText(const char* record, int offset, int width)
{
    const char* start = record + offset;
    const void* nul = std::memchr(start, '\0', size_t(width));
    const int length = nul ? int(static_cast<const char*>(nul) - start) : width;
    return QString::fromLatin1(start, length);
}

long fieldNumber(const char* record, int offset, int width)
{
    if (record[offset] == '\0')
        return -1;
    char buffer[32];
    const int n = std::min(width, int(sizeof buffer) - 1);
    std::memcpy(buffer, record + offset, size_t(n));
    buffer[n] = '\0';
    return std::strtol(buffer, nullptr, 10);
}

} // namespace dbad

// ---------------------------------------------------------------- TEcuTypeA

TEcuTypeA::TEcuTypeA() = default;

TEcuTypeA::TEcuTypeA(const QString& maker, const QString& name, const QString& version,
                     const QString& motorCode, const QString& partNumber,
                     const QString& motorType, int record, int scheme, bool hasRecord,
                     bool hasScheme, bool byPartNumber, bool byMotorCode, int parent, bool byEcu)
{
    fillData(maker, name, version, motorCode, partNumber, motorType, record, scheme, hasRecord,
             hasScheme, byPartNumber, byMotorCode, parent, byEcu);
}

TEcuTypeA::TEcuTypeA(const TEcuTypeA* other)
{
    if (other)
        *this = *other;
}

void TEcuTypeA::fillData(const QString& maker, const QString& name, const QString& version,
                         const QString& motorCode, const QString& partNumber,
                         const QString& motorType, int record, int scheme, bool hasRecord,
                         bool hasScheme, bool byPartNumber, bool byMotorCode, int parent,
                         bool byEcu)
{
    strMaker = maker;
    strName = name;
    strVersion = version;
    strMotorCode = motorCode;
    strPartNumber = partNumber;
    strMotorType = motorType;
    lRecord = record;
    lScheme = scheme;
    blHasRecord = hasRecord;
    blHasScheme = hasScheme;
    blHasPartNumbers = byPartNumber;
    blHasMotorCodes = byMotorCode;
    lParent = parent;
    blHasEcus = byEcu;
}

namespace {
bool identityEqual(const TEcuTypeA& a, const TEcuTypeA& b)
{
    return a.strMaker == b.strMaker && a.strName == b.strName && a.strVersion == b.strVersion
           && a.strMotorCode == b.strMotorCode;
}
bool identityLess(const TEcuTypeA& a, const TEcuTypeA& b)
{
    return a.strMaker < b.strMaker || a.strName < b.strName || a.strVersion < b.strVersion
           || a.strMotorCode < b.strMotorCode;
}
bool identityGreater(const TEcuTypeA& a, const TEcuTypeA& b)
{
    return a.strMaker > b.strMaker || a.strName > b.strName || a.strVersion > b.strVersion
           || a.strMotorCode > b.strMotorCode;
}
} // namespace

bool TEcuTypeA::operator==(const TEcuTypeA& b) const
{
    if (typeEcuList == 1) {
        if (strMotorType != b.strMotorType)
            return false;
        if (b.blHasEcus && !identityEqual(*this, b))
            return false;
        if (b.blHasPartNumbers && pnBreak == 0 && strPartNumber != b.strPartNumber)
            return false;
        return true;
    }
    if (!identityEqual(*this, b))
        return false;
    if (b.blHasPartNumbers && strPartNumber != b.strPartNumber)
        return false;
    if (b.blHasMotorCodes && strMotorType != b.strMotorType)
        return false;
    return true;
}

bool TEcuTypeA::operator<(const TEcuTypeA& b) const
{
    if (typeEcuList == 1)
        return strMotorType < b.strMotorType || (b.blHasEcus && identityLess(*this, b))
               || (b.blHasPartNumbers && strPartNumber < b.strPartNumber);
    return identityLess(*this, b) || (b.blHasPartNumbers && strPartNumber < b.strPartNumber)
           || (b.blHasMotorCodes && strMotorType < b.strMotorType);
}

bool TEcuTypeA::operator>(const TEcuTypeA& b) const
{
    if (typeEcuList == 1)
        return strMotorType > b.strMotorType || (b.blHasEcus && identityGreater(*this, b))
               || (b.blHasPartNumbers && strPartNumber > b.strPartNumber);
    return identityGreater(*this, b) || (b.blHasPartNumbers && strPartNumber > b.strPartNumber)
           || (b.blHasMotorCodes && strMotorType > b.strMotorType);
}

// ---------------------------------------------------------------- lists

int TPlantList::compareItems(const TPlantTyteA* a, const TPlantTyteA* b)
{
    if (*a == *b)
        return 0;
    return *a > *b ? 1 : -1;
}

void TPlantList::sort()
{
    std::stable_sort(items.begin(), items.end(),
                     [](const TPlantTyteA* a, const TPlantTyteA* b) { return *a < *b; });
}

int TEcuList::compareItems(const TEcuTypeA* a, const TEcuTypeA* b)
{
    if (*a == *b)
        return 0;
    return *a > *b ? 1 : -1;
}

TEcuTypeA* TEcuList::at(int i) const
{
    if (i < 0 || i >= items.size())
        return nullptr;
    TEcuTypeA* entry = items.at(i);
    if (!entry && maker) {
        // Making an entry does not change what the list holds.
        entry = maker(i);
        const_cast<TEcuList*>(this)->items[i] = entry;
    }
    return entry;
}

void TEcuList::makeAll() const
{
    if (!maker)
        return;
    for (int i = 0; i < items.size(); ++i)
        at(i);
}

int TEcuList::find(const TEcuTypeA& x) const
{
    makeAll();
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i) && *items.at(i) == x)
            return i;
    }
    return -1;
}

// ---------------------------------------------------------------- engine

TDbAdEngine::TDbAdEngine(const QString& directory)
{
    typeEcuList = 0;
    init();
    setDbDir(directory);
}

TDbAdEngine::~TDbAdEngine()
{
    closeDb();
}

void TDbAdEngine::init()
{
    plantList.clear();
    clearEcuLists();
    pnBreak = 0;
    blVersionValid = false;
    blSchemesValid = false;
    blDbOpen = false;
    carSchemes.clear();
    for (int i = 0; i < fCount; ++i) {
        files[i].close();
        counts[i] = 0;
        sizes[i] = 0;
    }
    iPlantSel = 0;
    lMarcaOffset = -1;
    lVersionOffset = -1;
    lFuelStart = lFuelEnd = -1;
    lModelStart = lModelEnd = -1;
    lVersionStart = lVersionEnd = -1;
    lEcuStart = lEcuEnd = -1;
}

void TDbAdEngine::closeDb()
{
    clearEcuLists(); // unmaps the system's records before their file closes
    for (auto& f : files)
        f.close();
    init();
}

bool TDbAdEngine::setDbDir(const QString& directory)
{
    if (directory.isEmpty() || blDbOpen || !QFileInfo(directory).isDir())
        return blDbOpen;

    // A retry after a failed open starts from closed files, so nothing is
    // ever answered from a half-opened database.
    closeDb();
    strDbDirectory = directory;
    for (int i = 0; i < fCount; ++i) {
        QFile& f = files[i];
        f.setFileName(directory + QLatin1Char('/') + QLatin1String(kFileNames[i]));
        if (!installedfile::open(f)) {
            closeDb();
            return false;
        }
        sizes[i] = f.size();
        counts[i] = sizes[i] / kCountDivisors[i];
    }
    blDbOpen = true;
    return true;
}

bool TDbAdEngine::readRecord(FileIndex f, qint64 offset, int size, char* buffer) const
{
    QFile& file = files[f];
    if (!file.isOpen() || offset < 0 || offset > sizes[f] - size)
        return false;
    if (!file.seek(offset))
        return false;
    return file.read(buffer, size) == size;
}

// The start of a child range as read from the parent record; kBadStart when
// it cannot name a record of the child file.
qint64 TDbAdEngine::childStart(FileIndex child, long offset) const
{
    if (offset < 0 || offset > sizes[child] || offset % kRecordSizes[child] != 0)
        return kBadStart;
    return offset;
}

unsigned long TDbAdEngine::rangeCount(FileIndex child, qint64 start, qint64 end) const
{
    if (!fileOpen(child))
        return 0;
    if (start == -1)
        return (unsigned long)counts[child];
    if (start < 0 || start > sizes[child])
        return 0;
    if (end < 0 || end > sizes[child])
        end = sizes[child];
    if (end < start)
        return 0;
    return (unsigned long)((end - start) / kRecordSizes[child]);
}

// Offset of record n of a level for the getters: from the range start, or
// from the start of the file when the level above is not selected. The index
// is checked against the whole file only; -1 when it cannot be read.
qint64 TDbAdEngine::levelRecordOffset(FileIndex f, qint64 start, unsigned long n) const
{
    if (!fileOpen(f) || n >= (unsigned long)counts[f])
        return -1;
    if (start == -1)
        start = 0;
    if (start < 0)
        return -1;
    return start + qint64(n) * kRecordSizes[f];
}

// n + start / size below the record count, without wrapping for huge n.
bool TDbAdEngine::levelIndexFits(FileIndex f, qint64 start, unsigned long n) const
{
    if (!fileOpen(f) || start < 0)
        return false;
    const qint64 first = start / kRecordSizes[f];
    if (first >= counts[f])
        return false;
    return n < (unsigned long)(counts[f] - first);
}

// Reads the record at offset of a level and the range of its children: from
// the child offset in its own pointer field to the one in the next record's,
// or -1 (to the end of the child file) after the last record. Nothing is
// answered when the record cannot be read.
bool TDbAdEngine::readChildRange(FileIndex f, qint64 offset, int pointerField, FileIndex child,
                                 qint64* start, qint64* end) const
{
    constexpr int kLargest = std::max({dbad::kMarcaSize, dbad::kCarbSize, dbad::kModelSize});
    const int size = kRecordSizes[f];
    char rec[kLargest];
    if (size > kLargest || !readRecord(f, offset, size, rec))
        return false;
    char next[kLargest];
    *end = readRecord(f, offset + size, size, next) ? dbad::fieldNumber(next, pointerField, 8) : -1;
    *start = childStart(child, dbad::fieldNumber(rec, pointerField, 8));
    return true;
}

void TDbAdEngine::clearEcuLists()
{
    releaseEcuRecords();
    for (auto& index : childIndex)
        index = ChildIndex();
    ecuMakerList.clear();
    ecuPartNumberList.clear();
    ecuMotorCodeList.clear();
    ecuListsMemo = EcuListsMemo();
    iEcuSel = iPartNumberSel = iMotorCodeSel = 0;
    blEcuChosen = false;
}

void TDbAdEngine::clearBelow()
{
    plantList.clear();
    clearEcuLists();
    iPlantSel = 0;
}

// Record n of a level, for the getters (levelRecordOffset).
bool TDbAdEngine::readLevelRecord(FileIndex f, qint64 start, unsigned long n, char* rec) const
{
    const qint64 offset = levelRecordOffset(f, start, n);
    return offset >= 0 && readRecord(f, offset, kRecordSizes[f], rec);
}

// Chooses record n of a level's range: the range of its children is read
// from it, and every choice under them is forgotten.
bool TDbAdEngine::selectLevel(FileIndex f, qint64 start, unsigned long n, int pointerField, FileIndex child,
                              qint64* childStart, qint64* childEnd)
{
    if (!levelIndexFits(f, start, n)
        || !readChildRange(f, start + qint64(n) * kRecordSizes[f], pointerField, child, childStart, childEnd))
        return false;
    forgetChoicesBelow(f);
    return true;
}

// The level `chosen` has just been chosen and its children's range read:
// the ranges under them, and the control-unit lists, no longer hold.
void TDbAdEngine::forgetChoicesBelow(FileIndex chosen)
{
    if (chosen < fCarb)
        lModelStart = lModelEnd = -1;
    if (chosen < fModel)
        lVersionStart = lVersionEnd = -1;
    lEcuStart = lEcuEnd = -1;
    clearBelow();
}

QString TDbAdEngine::getMarca(unsigned long n)
{
    char rec[dbad::kMarcaSize];
    return readLevelRecord(fMarca, 0, n, rec) ? dbad::fieldText(rec, 22, 18) : QString();
}

bool TDbAdEngine::selectMarca(unsigned long n)
{
    if (!selectLevel(fMarca, 0, n, 40, fCarb, &lFuelStart, &lFuelEnd))
        return false;
    lMarcaOffset = qint64(n) * dbad::kMarcaSize;
    return true;
}

int TDbAdEngine::getCarburante(unsigned long n)
{
    char rec[dbad::kCarbSize];
    if (!readLevelRecord(fCarb, lFuelStart, n, rec) || rec[0] < '0' || rec[0] > '9')
        return -1;
    return rec[0] - '0';
}

bool TDbAdEngine::selectCarburante(unsigned long n)
{
    return selectLevel(fCarb, lFuelStart, n, 2, fModel, &lModelStart, &lModelEnd);
}

QString TDbAdEngine::getModello(unsigned long n)
{
    char rec[dbad::kModelSize];
    return readLevelRecord(fModel, lModelStart, n, rec) ? dbad::fieldText(rec, 0, 31) : QString();
}

bool TDbAdEngine::selectModello(unsigned long n)
{
    return selectLevel(fModel, lModelStart, n, 31, fVer, &lVersionStart, &lVersionEnd);
}

QString TDbAdEngine::getVersione(unsigned long n)
{
    char rec[dbad::kVerSize];
    return readLevelRecord(fVer, lVersionStart, n, rec) ? dbad::fieldText(rec, 0, 18) : QString();
}

bool TDbAdEngine::readVersionRecord(qint64 offset)
{
    char rec[dbad::kVerSize];
    if (!readRecord(fVer, offset, dbad::kVerSize, rec))
        return false;
    versionRecord.strVersione = dbad::fieldText(rec, 0, 18);
    versionRecord.iPlantListRef = int(dbad::fieldNumber(rec, 18, 8));
    versionRecord.iTechDataRef = int(dbad::fieldNumber(rec, 26, 8));
    versionRecord.iTechDataRef2 = int(dbad::fieldNumber(rec, 34, 8));
    versionRecord.iGuidedMeasureRef = int(dbad::fieldNumber(rec, 42, 8));
    versionRecord.strIdVettura = dbad::fieldText(rec, 50, 16);
    blVersionValid = true;
    lVersionOffset = offset;
    return true;
}

void TDbAdEngine::readCarSchemes()
{
    carSchemes.clear();
    blSchemesValid = false;
    if (!fileOpen(fSchemi) || !blVersionValid)
        return;
    for (qint64 i = 0; i < counts[fSchemi]; ++i) {
        TSchemiVeicoliA scheme;
        if (!readRecord(fSchemi, i * dbad::kSchemiSize, dbad::kSchemiSize, scheme.data))
            break;
        if (scheme.data[175] != '\0' && scheme.text(145, 16) == versionRecord.strIdVettura)
            carSchemes.append(scheme);
    }
    blSchemesValid = !carSchemes.isEmpty();
}

bool TDbAdEngine::selectVersione(unsigned long n)
{
    if (!levelIndexFits(fVer, lVersionStart, n))
        return false;
    if (!readVersionRecord(lVersionStart + qint64(n) * dbad::kVerSize))
        return false;
    forgetChoicesBelow(fVer);
    readCarSchemes();
    return true;
}

unsigned long TDbAdEngine::getNumMarche() const
{
    return fileOpen(fMarca) ? (unsigned long)counts[fMarca] : 0;
}

unsigned long TDbAdEngine::getNumCarburanti() const
{
    return rangeCount(fCarb, lFuelStart, lFuelEnd);
}

unsigned long TDbAdEngine::getNumModelli() const
{
    return rangeCount(fModel, lModelStart, lModelEnd);
}

unsigned long TDbAdEngine::getNumVersioni() const
{
    return rangeCount(fVer, lVersionStart, lVersionEnd);
}

bool TDbAdEngine::selectCarById(const QString& id)
{
    QString marca, modello, versione;
    int carburante = -1;
    return selectCarById(id, marca, carburante, modello, versione);
}

bool TDbAdEngine::selectCarById(const QString& id, QString& marca, int& carburante,
                                QString& modello, QString& versione)
{
    if (!fileOpen(fVer) || counts[fVer] < 1 || id.isEmpty())
        return false;

    lMarcaOffset = -1;
    lVersionOffset = -1;
    lFuelStart = lFuelEnd = -1;
    lModelStart = lModelEnd = -1;
    lVersionStart = lVersionEnd = -1;
    lEcuStart = lEcuEnd = -1;
    clearBelow();
    blVersionValid = false;
    blSchemesValid = false;
    carSchemes.clear();

    char idRec[dbad::kIdVetSize];
    for (qint64 i = 0; i < counts[fIdVet]; ++i) {
        if (!readRecord(fIdVet, i * dbad::kIdVetSize, dbad::kIdVetSize, idRec))
            break;
        if (dbad::fieldText(idRec, 0, 16) == id) {
            marca = dbad::fieldText(idRec, 16, 18);
            carburante = int(dbad::fieldNumber(idRec, 34, 2));
            modello = dbad::fieldText(idRec, 36, 31);
            versione = dbad::fieldText(idRec, 67, 18);
            break;
        }
    }

    char rec[dbad::kVerSize];
    for (qint64 i = 0; i < counts[fVer]; ++i) {
        const qint64 offset = i * dbad::kVerSize;
        if (!readRecord(fVer, offset, dbad::kVerSize, rec))
            break;
        if (dbad::fieldText(rec, 50, 16) == id) {
            if (!readVersionRecord(offset))
                return false;
            readCarSchemes();
            return true;
        }
    }
    return false;
}

QString TDbAdEngine::getCarId() const
{
    return blVersionValid ? versionRecord.strIdVettura : QString();
}

bool TDbAdEngine::getVersionDataRecord(TVersioneA& record) const
{
    if (!blVersionValid)
        return false;
    record = versionRecord;
    return true;
}

bool TDbAdEngine::getDetailedCarData(QList<TSchemiVeicoliA>& schemes) const
{
    if (!blSchemesValid)
        return false;
    schemes = carSchemes;
    return true;
}

// ---------------------------------------------------------------- systems

TPlantList* TDbAdEngine::getPlantList(bool withSchemes)
{
    if (!fileOpen(fVett) || !blVersionValid)
        return nullptr;
    plantList.clear();
    clearEcuLists();

    const qint64 first = versionRecord.iPlantListRef;
    if (first >= 0 && first % dbad::kVettSize == 0) {
        char rec[dbad::kVettSize];
        for (qint64 offset = first;; offset += dbad::kVettSize) {
            if (!readRecord(fVett, offset, dbad::kVettSize, rec))
                break;
            if (dbad::fieldText(rec, 0, 16) != versionRecord.strIdVettura)
                break;
            plantList.append(
                new TPlantTyteA(int(dbad::fieldNumber(rec, 16, 3)), plantList.count(), false));
        }
    }

    if (withSchemes && blSchemesValid) {
        for (int k = 0; k < carSchemes.size(); ++k) {
            const int plant = carSchemes.at(k).systemNumber();
            const bool known = std::any_of(plantList.begin(), plantList.end(),
                                           [plant](const TPlantTyteA* p) { return p->iPlant == plant; });
            if (!known)
                plantList.append(new TPlantTyteA(plant, k, true));
        }
    }
    plantList.sort();
    return &plantList;
}

bool TDbAdEngine::readPlantRecord(const TPlantTyteA* plant, char* record) const
{
    const qint64 first = versionRecord.iPlantListRef;
    if (!plant || plant->blSchemeOnly || !blVersionValid || first < 0
        || first % dbad::kVettSize != 0 || plant->iIndex < 0)
        return false;
    return readRecord(fVett, first + qint64(plant->iIndex) * dbad::kVettSize, dbad::kVettSize,
                      record);
}

bool TDbAdEngine::selectPlant(unsigned long n)
{
    const TPlantTyteA* plant = n < (unsigned long)plantList.count() ? plantList.at(int(n)) : nullptr;
    if (!plant)
        return false;

    if (!plant->blSchemeOnly) {
        char rec[dbad::kVettSize];
        if (!fileOpen(fVett) || !readPlantRecord(plant, rec))
            return false;
        const qint64 start = childStart(fCentr, dbad::fieldNumber(rec, 115, 8));
        qint64 end = sizes[fCentr];
        char next[dbad::kVettSize];
        const qint64 nextOffset =
            versionRecord.iPlantListRef + qint64(plant->iIndex + 1) * dbad::kVettSize;
        if (readRecord(fVett, nextOffset, dbad::kVettSize, next))
            end = dbad::fieldNumber(next, 115, 8);
        lEcuStart = start < 0 ? -1 : start;
        lEcuEnd = end;
    } else {
        // A system known only from a wiring scheme has no control-unit
        // records: its lists must not show the previous system's units.
        lEcuStart = lEcuEnd = -1;
    }
    iPlantSel = int(n);
    clearEcuLists();
    return true;
}

QString TDbAdEngine::getCable(unsigned long n)
{
    const TPlantTyteA* plant = n < (unsigned long)plantList.count() ? plantList.at(int(n)) : nullptr;
    char rec[dbad::kVettSize];
    if (!plant || plant->blSchemeOnly || !readPlantRecord(plant, rec))
        return QString();
    // The cable field ends before the control-unit offset even when it holds
    // no NUL, so the offset digits never become part of the cable text.
    const QString field = dbad::fieldText(rec, 99, 16);
    const int hash = field.indexOf(QLatin1Char('#'));
    if (hash < 0)
        return QString();
    return field.mid(hash);
}

// ---------------------------------------------------------------- control units

void TDbAdEngine::setModeEcuList(char mode)
{
    typeEcuList = mode ? 1 : 0;
}

TEcuTypeA TDbAdEngine::entryFromRecord(const char* record, int index) const
{
    return TEcuTypeA(dbad::fieldText(record, dbad::kUnitMaker), dbad::fieldText(record, dbad::kUnitName),
                     dbad::fieldText(record, dbad::kUnitVersion), dbad::fieldText(record, dbad::kUnitMotorCode),
                     dbad::fieldText(record, dbad::kUnitPartNumber), dbad::fieldText(record, dbad::kUnitMotorType), index,
                     -1, true, false, false, false, -1, false);
}

namespace {
// Position of key in the list; when absent, a copy of from is appended
// under parent and its position answered.
int findOrAppendCopy(TEcuList& list, const TEcuTypeA& key, const TEcuTypeA* from, int parent)
{
    const int found = list.find(key);
    if (found >= 0)
        return found;
    TEcuTypeA* copy = new TEcuTypeA(from);
    copy->lParent = parent;
    list.append(copy);
    return list.count() - 1;
}
} // namespace

// List mode 0: control unit, then part number, then engine code.
//
// The lookups are those of TEcuList::find with the flags the searched entry
// carries at that point (none for the unit; the part number for the part
// numbers; part number and engine type for the engine types). They are
// answered by hashes of the record's own bytes (each field up to its NUL,
// which is what its text holds), so a system of thousands of records is
// neither searched entry by entry nor turned into texts record by record:
// texts are made only for the entries a step or a caller asks for.
namespace {
using KeyField = dbad::RecordField;
constexpr KeyField kIdentityFields[] = {dbad::kUnitMaker, dbad::kUnitName, dbad::kUnitVersion, dbad::kUnitMotorCode};
constexpr KeyField kPartNumberField = dbad::kUnitPartNumber;
constexpr KeyField kMotorTypeField = dbad::kUnitMotorType;

constexpr uint64_t kMul = 0x9E3779B97F4A7C15ULL;

// Adds a field's text (its bytes up to the first NUL) to a hash, eight
// bytes at a time.
uint64_t hashField(uint64_t h, const char* record, const KeyField& f)
{
    const char* p = record + f.offset;
    for (int i = 0; i < f.width; i += 8) {
        const int n = std::min(8, f.width - i);
        uint64_t v = 0;
        std::memcpy(&v, p + i, size_t(n));
        const uint64_t zero = (v - 0x0101010101010101ULL) & ~v & 0x8080808080808080ULL;
        if (zero) {
            // The lowest flagged byte is the first NUL (or the padding past n).
            const int at = __builtin_ctzll(zero) / 8;
            v &= at == 0 ? 0 : (~0ULL >> (64 - 8 * at));
            h = (h ^ v) * kMul;
            h ^= h >> 32;
            if (at < n)
                break;
            continue;
        }
        h = (h ^ v) * kMul;
        h ^= h >> 32;
    }
    return (h ^ 0x1f) * kMul;
}

int fieldLength(const char* record, const KeyField& f)
{
    const char* p = record + f.offset;
    int n = 0;
    while (n < f.width && p[n])
        ++n;
    return n;
}

bool sameField(const char* a, const char* b, const KeyField& f)
{
    if (std::memcmp(a + f.offset, b + f.offset, size_t(f.width)) == 0)
        return true;
    const int n = fieldLength(a, f);
    return n == fieldLength(b, f) && std::memcmp(a + f.offset, b + f.offset, size_t(n)) == 0;
}

uint64_t identityHash(const char* record)
{
    uint64_t h = 1469598103934665603ULL;
    for (const KeyField& f : kIdentityFields)
        h = hashField(h, record, f);
    return h;
}

bool sameIdentity(const char* a, const char* b)
{
    // Equal bytes over the whole widths are equal texts; otherwise field by field.
    if (std::memcmp(a, b, 46) == 0 && std::memcmp(a + 99, b + 99, 7) == 0)
        return true;
    for (const KeyField& f : kIdentityFields)
        if (!sameField(a, b, f))
            return false;
    return true;
}

// Numbers by 64-bit hash, open addressing; the caller decides equality.
class KeyTable
{
public:
    explicit KeyTable(size_t expected)
    {
        size_t n = 16;
        while (n < expected * 2)
            n <<= 1;
        hashes.assign(n, 0);
        values.assign(n, -1);
        mask = n - 1;
    }
    template <class Equal>
    int find(uint64_t h, Equal equal) const
    {
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            if (values[i] < 0)
                return -1;
            if (hashes[i] == h && equal(values[i]))
                return values[i];
        }
    }
    void insert(uint64_t h, int value)
    {
        size_t i = h & mask;
        while (values[i] >= 0)
            i = (i + 1) & mask;
        hashes[i] = h;
        values[i] = value;
    }

private:
    std::vector<uint64_t> hashes;
    std::vector<int> values;
    size_t mask = 0;
};
} // namespace

// A unit's records after its first split it, each into the part number and
// the engine type it names: whatever the record holds, the unit's second
// record gives the unit a part-number list and an engine-type list (its
// own first record joins them then), so the unit list alone says which
// units lead to a part-number step.
void TDbAdEngine::buildUnits(bool filtered, const QStringList* names)
{
    const qint64 total = ecuRecordTotal();
    dbadunits::Units units;
    blUnitsFromIndex = indexedUnits(total, &units);
    if (!blUnitsFromIndex) {
        scanUnits(total, &units);
        keepUnits(units);
    }

    // The name filter leaves units out with all their records.
    const bool filter = filtered && names && !names->isEmpty();
    ecuRecordCount = units.records;
    unitSplits.clear();
    unitSplits.reserve(size_t(units.unitCount()));
    if (filter) {
        unitFirstRecord.clear();
        unitFirstBytes.clear();
    } else {
        unitFirstRecord = units.firsts;
        unitFirstBytes = units.firstRecords;
    }
    for (int u = 0; u < units.unitCount(); ++u) {
        const char* record = units.firstRecords.constData() + qint64(u) * dbad::kCentrSize;
        if (filter) {
            // The first entry of the names list is a title, never a name.
            const QString name = dbad::fieldText(record, dbad::kUnitName);
            bool add = false;
            for (int j = 1; j < names->size() && !add; ++j)
                add = names->at(j) == name;
            if (!add)
                continue;
            unitFirstRecord.push_back(units.firsts[size_t(u)]);
            unitFirstBytes.append(record, dbad::kCentrSize);
        }
        ecuMakerList.append(nullptr);
        UnitSplit unit;
        unit.source = u;
        unit.hasLater = units.laterCount(u) > 0;
        if (!blUnitsFromIndex) {
            unit.laterKnown = true;
            unit.later.assign(units.later.begin() + units.start[size_t(u)],
                              units.later.begin() + units.start[size_t(u) + 1]);
        }
        unitSplits.push_back(std::move(unit));
    }
    ecuMakerList.maker = [this](int row) { return makeUnitEntry(row); };
}

// A unit's entry, made from its first record when the list is first
// asked for it: a unit with later records leads to its part numbers.
TEcuTypeA* TDbAdEngine::makeUnitEntry(int unit) const
{
    if (unit < 0 || size_t(unit) >= unitSplits.size())
        return nullptr;
    auto* entry = new TEcuTypeA(entryFromRecord(unitFirstBytes.constData() + qint64(unit) * dbad::kCentrSize,
                                                unitFirstRecord[size_t(unit)]));
    entry->blHasPartNumbers = unitSplits[size_t(unit)].hasLater;
    entry->blHasMotorCodes = entry->blHasPartNumbers;
    return entry;
}

// The system's units from the table's unit index, their later records
// left in the index until a unit is split; false when the index does not
// hold them for the table as it is (they are scanned then).
bool TDbAdEngine::indexedUnits(qint64 total, dbadunits::Units* units)
{
    unitSection.reset();
    const QFile& table = files[fCentr];
    if (total <= 0 || total > INT_MAX || lEcuStart < 0)
        return false;
    const dbadunits::TableStamp stamp = dbadunits::stampOf(table);
    auto section = std::make_unique<dbadunits::Section>();
    if (!section->open(dbadunits::indexPathFor(table.fileName()), stamp, lEcuStart, int(total), units)
        || units->recordSize != dbad::kCentrSize)
        return false;
    // The stamp holds for a table rewritten in place that kept its time;
    // its content then shows at the system's ends.
    char record[dbad::kCentrSize];
    const qint64 last = lEcuStart + (total - 1) * dbad::kCentrSize;
    if (::pread(table.handle(), record, dbad::kCentrSize, off_t(lEcuStart)) != dbad::kCentrSize
        || std::memcmp(record, units->firstRecords.constData(), dbad::kCentrSize) != 0
        || ::pread(table.handle(), record, dbad::kCentrSize, off_t(last)) != dbad::kCentrSize
        || std::memcmp(record, units->lastRecord.constData(), dbad::kCentrSize) != 0)
        return false;
    unitSection = std::move(section);
    return true;
}

// Keeps a whole system's units in the index, for a table that cannot
// change unseen.
void TDbAdEngine::keepUnits(const dbadunits::Units& units) const
{
    const dbadunits::TableStamp stamp = dbadunits::stampOf(files[fCentr]);
    if (units.records == ecuRecordTotal() && dbadunits::settled(stamp))
        dbadunits::saveLater(dbadunits::indexPathFor(files[fCentr].fileName()), stamp, lEcuStart, units);
}

// A unit's later records, from the index section its head came from; when
// they do not hold there, the system is scanned (and its index written
// anew) and the scan's records serve every unit not split yet.
void TDbAdEngine::readLaterRecords(int unit)
{
    UnitSplit& split = unitSplits[size_t(unit)];
    if (split.laterKnown)
        return;
    if (unitSection && unitSection->laterOf(split.source, &split.later)) {
        split.laterKnown = true;
        return;
    }
    laterRecordsFromScan();
}

void TDbAdEngine::laterRecordsFromScan()
{
    unitSection.reset();
    blUnitsFromIndex = false;
    dbadunits::Units scanned;
    scanUnits(ecuRecordTotal(), &scanned);
    keepUnits(scanned);
    for (size_t u = 0; u < unitSplits.size(); ++u) {
        UnitSplit& split = unitSplits[u];
        if (split.laterKnown)
            continue;
        split.laterKnown = true;
        split.later.clear();
        // The scan's unit of the same first record; a unit the scan does
        // not find as it was listed keeps its first record alone.
        const int first = unitFirstRecord[u];
        const auto it = std::lower_bound(scanned.firsts.begin(), scanned.firsts.end(), first);
        if (it == scanned.firsts.end() || *it != first)
            continue;
        const int s = int(it - scanned.firsts.begin());
        if (std::memcmp(scanned.firstRecords.constData() + qint64(s) * dbad::kCentrSize,
                        unitFirstBytes.constData() + qint64(u) * dbad::kCentrSize, dbad::kCentrSize)
            != 0)
            continue;
        split.later.assign(scanned.later.begin() + scanned.start[size_t(s)],
                           scanned.later.begin() + scanned.start[size_t(s) + 1]);
    }
}

// The system's units found by reading its records once, in blocks.
void TDbAdEngine::scanUnits(qint64 total, dbadunits::Units* out) const
{
    dbadunits::Units result;
    result.recordSize = dbad::kCentrSize;
    KeyTable units{size_t(std::max<qint64>(total, 0))};
    std::vector<int> unitOf;
    unitOf.reserve(size_t(std::max<qint64>(total, 0)));
    QByteArray& firstBytes = result.firstRecords;
    auto firstOf = [&](int u) { return firstBytes.constData() + qint64(u) * dbad::kCentrSize; };
    // Read in blocks that stay in the cache while they are hashed.
    constexpr int kBlock = 236;
    std::vector<char> block(size_t(kBlock) * dbad::kCentrSize);
    QFile& table = files[fCentr];
    qint64 i = 0;
    while (i < total) {
        const qint64 want = std::min<qint64>(kBlock, total - i);
        if (!table.seek(lEcuStart + i * dbad::kCentrSize))
            break;
        const qint64 got = table.read(block.data(), want * dbad::kCentrSize) / dbad::kCentrSize;
        for (qint64 k = 0; k < got; ++k, ++i) {
            const char* record = block.data() + k * dbad::kCentrSize;
            const uint64_t h = identityHash(record);
            const int found = units.find(h, [&](int u) { return sameIdentity(record, firstOf(u)); });
            if (found >= 0) {
                unitOf.push_back(found);
                continue;
            }
            const int u = result.unitCount();
            result.firsts.push_back(int(i));
            firstBytes.append(record, dbad::kCentrSize);
            units.insert(h, u);
            unitOf.push_back(-1);
        }
        if (got > 0)
            result.lastRecord = QByteArray(block.data() + (got - 1) * dbad::kCentrSize, dbad::kCentrSize);
        if (got < want)
            break; // a file cut short: the records read so far
    }
    result.records = int(i);
    // Each unit's later records, in file order.
    const int count = result.unitCount();
    result.start.assign(size_t(count) + 1, 0);
    for (const int u : unitOf)
        if (u >= 0)
            ++result.start[size_t(u) + 1];
    for (size_t u = 1; u < result.start.size(); ++u)
        result.start[u] += result.start[u - 1];
    result.later.assign(size_t(result.start.back()), 0);
    std::vector<int> next(result.start.begin(), result.start.end() - 1);
    for (size_t r = 0; r < unitOf.size(); ++r)
        if (unitOf[r] >= 0)
            result.later[size_t(next[size_t(unitOf[r])]++)] = int(r);
    *out = std::move(result);
}

// A record of a unit that has been split; nullptr otherwise.
const char* TDbAdEngine::unitRecord(int unit, int record) const
{
    if (unit < 0 || size_t(unit) >= unitSplits.size())
        return nullptr;
    const UnitSplit& split = unitSplits[size_t(unit)];
    if (split.records.isEmpty())
        return nullptr;
    qint64 position = 0;
    if (record != unitFirstRecord[size_t(unit)]) {
        const auto it = std::lower_bound(split.later.begin(), split.later.end(), record);
        if (it == split.later.end() || *it != record)
            return nullptr;
        position = 1 + (it - split.later.begin());
    }
    if ((position + 1) * dbad::kCentrSize > split.records.size())
        return nullptr;
    return split.records.constData() + position * dbad::kCentrSize;
}

// The part numbers and engine types of one unit, appended to the lists: a
// record adds its part number when the unit has not listed it yet, followed
// by the unit's own first record when that is not listed yet; the same for
// the engine type under that part number.
void TDbAdEngine::expandUnit(int unit)
{
    if (unit < 0 || size_t(unit) >= unitSplits.size() || unitSplits[size_t(unit)].numbersBegin >= 0)
        return;
    std::vector<FinerEntry>& numbers = finerEntries[0];
    std::vector<FinerEntry>& types = finerEntries[1];
    readLaterRecords(unit);
    UnitSplit& split = unitSplits[size_t(unit)];
    split.numbersBegin = int(numbers.size());
    split.typesBegin = int(types.size());
    const std::vector<int>& later = split.later;
    const int count = int(later.size());
    const int first = unitFirstRecord[size_t(unit)];

    // The unit's records: its first, kept since the units were found, and
    // the later ones read at once where they lie close together, one by
    // one otherwise. A record that cannot be read any more stays blank.
    split.records = unitFirstBytes.mid(qint64(unit) * dbad::kCentrSize, dbad::kCentrSize);
    split.records.resize(qint64(1 + count) * dbad::kCentrSize, '\0');
    char* into = split.records.data() + dbad::kCentrSize;
    if (count > 0) {
        const qint64 span = qint64(later.back()) - later.front() + 1;
        QByteArray together;
        if (span <= 4 * qint64(count) + 64 && files[fCentr].seek(lEcuStart + qint64(later.front()) * dbad::kCentrSize))
            together = files[fCentr].read(span * dbad::kCentrSize);
        for (int k = 0; k < count; ++k, into += dbad::kCentrSize) {
            const qint64 at = qint64(later[size_t(k)] - later.front()) * dbad::kCentrSize;
            if (at + dbad::kCentrSize <= together.size())
                std::memcpy(into, together.constData() + at, dbad::kCentrSize);
            else
                readRecord(fCentr, lEcuStart + qint64(later[size_t(k)]) * dbad::kCentrSize, dbad::kCentrSize, into);
        }
    }
    auto recordAt = [&](int i) { return unitRecord(unit, i); };
    // Within one unit the identity is the same: a part number is keyed on
    // its own field, an engine type on part number and engine type.
    KeyTable numberKeys{size_t(count) + 1};
    KeyTable typeKeys{size_t(count) + 1};
    auto numberOf = [&](int record) {
        const char* r = recordAt(record);
        const uint64_t h = hashField(0, r, kPartNumberField);
        return std::make_pair(h, numberKeys.find(h, [&](int v) {
            return sameField(r, recordAt(numbers[size_t(v)].record), kPartNumberField);
        }));
    };
    auto typeOf = [&](int record) {
        const char* r = recordAt(record);
        const uint64_t h = hashField(hashField(0, r, kPartNumberField), r, kMotorTypeField);
        return std::make_pair(h, typeKeys.find(h, [&](int v) {
            const char* other = recordAt(types[size_t(v)].record);
            return sameField(r, other, kPartNumberField) && sameField(r, other, kMotorTypeField);
        }));
    };
    for (int k = 0; k < count; ++k) {
        const int record = later[size_t(k)];
        auto [h, p] = numberOf(record);
        if (p < 0) {
            numbers.push_back({record, unit});
            p = int(numbers.size()) - 1;
            numberKeys.insert(h, p);
        }
        // The unit's first record among the part numbers is found by unit
        // and part number only: comparing the engine type too would list
        // one part number twice.
        auto [fh, q] = numberOf(first);
        if (q < 0) {
            numbers.push_back({first, unit});
            q = int(numbers.size()) - 1;
            numberKeys.insert(fh, q);
        }
        const auto [th, t] = typeOf(record);
        if (t < 0) {
            types.push_back({record, p});
            typeKeys.insert(th, int(types.size()) - 1);
            const auto [ufh, ut] = typeOf(first);
            if (ut < 0) {
                types.push_back({first, q});
                typeKeys.insert(ufh, int(types.size()) - 1);
            }
        }
    }
    split.numbersEnd = int(numbers.size());
    split.typesEnd = int(types.size());
    ++unitsSplit;
    ecuPartNumberList.grow(int(numbers.size()));
    ecuMotorCodeList.grow(int(types.size()));
}

void TDbAdEngine::expandAllUnits()
{
    for (int u = 0; size_t(unitsSplit) < unitSplits.size() && size_t(u) < unitSplits.size(); ++u)
        expandUnit(u);
}

// List mode 1: engine code, then control unit, then part number.
void TDbAdEngine::buildListsByMotorCode(TEcuTypeA& x)
{
    const int m = ecuMotorCodeList.find(x);
    if (m < 0) {
        ecuMotorCodeList.append(new TEcuTypeA(x));
        return;
    }

    TEcuTypeA* group = ecuMotorCodeList.at(m);
    x.blHasEcus = true;
    x.lParent = m;
    int p = ecuMakerList.find(x);
    if (p < 0) {
        group->blHasEcus = true;
        ecuMakerList.append(new TEcuTypeA(x));
        p = ecuMakerList.count() - 1;
    }
    pnBreak = 1;
    const int q = findOrAppendCopy(ecuMakerList, *group, group, m);
    pnBreak = 0;

    x.blHasPartNumbers = true;
    x.lParent = p;
    if (ecuPartNumberList.find(x) < 0) {
        group->blHasPartNumbers = true;
        ecuPartNumberList.append(new TEcuTypeA(x));
        findOrAppendCopy(ecuPartNumberList, *group, group, q);
    }
}

void TDbAdEngine::addSchemeEntries()
{
    const TPlantTyteA* plant = plantList.at(iPlantSel);
    if (!plant)
        return;
    for (int k = 0; k < carSchemes.size(); ++k) {
        const TSchemiVeicoliA& scheme = carSchemes.at(k);
        if (scheme.systemNumber() != plant->iPlant)
            continue;
        const QString first = scheme.text(52, 14);
        const QString second = scheme.text(66, 16);
        const QString third = scheme.text(82, 16);
        bool matched = false;
        for (TEcuTypeA* entry : ecuMakerList) {
            if (entry->strMaker == first && entry->strName == second
                && entry->strVersion == third) {
                entry->blHasScheme = true;
                entry->lScheme = k;
                matched = true;
                break;
            }
        }
        if (!matched)
            ecuMakerList.append(new TEcuTypeA(first, second, third, scheme.text(46, 7),
                                              scheme.text(98, 15), scheme.text(169, 9), -1, k,
                                              false, true, false, false, -1, false));
    }
}

// The lists stay built for the chosen system: asked again with the same
// mode and arguments they are answered as they are (with no unit chosen
// yet), so the steps of one system and its completion read its records
// once. Choosing another system, car or database builds them anew.
TEcuList* TDbAdEngine::getEcuList(bool withSchemes, bool filtered, const QStringList* names)
{
    if (!blDbOpen)
        return nullptr;
    const bool schemes = withSchemes && blSchemesValid;
    const QStringList wanted = filtered && names ? *names : QStringList();
    const EcuListsMemo& m = ecuListsMemo;
    if (m.valid && m.mode == typeEcuList && m.withSchemes == schemes && m.filtered == filtered
        && m.names == wanted && m.start == lEcuStart && m.end == lEcuEnd) {
        iEcuSel = iPartNumberSel = iMotorCodeSel = 0;
        blEcuChosen = false;
        return typeEcuList == 1 ? &ecuMotorCodeList : &ecuMakerList;
    }
    clearEcuLists();
    pnBreak = 0;

    const qint64 count = ecuRecordTotal();
    if (count > 0 && typeEcuList == 1) {
        // Every entry of mode 1 is made while its lists are built.
        QByteArray records;
        if (files[fCentr].seek(lEcuStart))
            records = files[fCentr].read(count * dbad::kCentrSize);
        const qint64 available = records.size() / dbad::kCentrSize;
        for (qint64 i = 0; i < available; ++i) {
            TEcuTypeA x = entryFromRecord(records.constData() + i * dbad::kCentrSize, int(i));
            buildListsByMotorCode(x);
        }
    } else if (count > 0) {
        buildUnits(filtered, names);
    }

    if (typeEcuList != 1 && schemes)
        addSchemeEntries();
    ecuListsMemo = EcuListsMemo{true, typeEcuList, schemes, filtered, wanted, lEcuStart, lEcuEnd};
    return typeEcuList == 1 ? &ecuMotorCodeList : &ecuMakerList;
}

// Records of the chosen system, as far as the file holds them.
qint64 TDbAdEngine::ecuRecordTotal() const
{
    if (!fileOpen(fCentr) || lEcuStart < 0)
        return 0;
    qint64 end = lEcuEnd;
    if (end < 0 || end > sizes[fCentr])
        end = sizes[fCentr];
    return end > lEcuStart ? (end - lEcuStart) / dbad::kCentrSize : 0;
}

void TDbAdEngine::releaseEcuRecords()
{
    ecuRecordCount = 0;
    unitFirstRecord.clear();
    unitFirstBytes.clear();
    unitSection.reset();
    for (auto& entries : finerEntries)
        entries.clear();
    unitSplits.clear();
    unitsSplit = 0;
}

TEcuList& TDbAdEngine::listOf(EcuLevel level)
{
    switch (level) {
    case ecuPartNumbers:
        return ecuPartNumberList;
    case ecuMotorCodes:
        return ecuMotorCodeList;
    default:
        return ecuMakerList;
    }
}

const TEcuTypeA* TDbAdEngine::ecuEntry(EcuLevel level, int row)
{
    TEcuList& list = listOf(level);
    if (row < 0)
        return nullptr;
    const bool lazy = finerLazy(level);
    // A row past the units split so far is a row of the whole list.
    if (lazy && row >= list.count())
        expandAllUnits();
    if (row >= list.count())
        return nullptr;
    if (TEcuTypeA* made = list.at(row))
        return made;
    if (!lazy)
        return nullptr;
    const FinerEntry& f = finerEntries[level == ecuPartNumbers ? 0 : 1][size_t(row)];
    const int unit = level == ecuPartNumbers ? f.parent : finerEntries[0][size_t(f.parent)].parent;
    const char* record = unitRecord(unit, f.record);
    if (!record)
        return nullptr;
    auto* entry = new TEcuTypeA(entryFromRecord(record, f.record));
    entry->blHasPartNumbers = true;
    entry->blHasMotorCodes = level == ecuMotorCodes;
    entry->lParent = f.parent;
    list.put(row, entry);
    return entry;
}

TEcuList* TDbAdEngine::completeList(EcuLevel level)
{
    TEcuList& list = listOf(level);
    if (finerLazy(level)) {
        expandAllUnits();
        for (int i = 0; i < list.count(); ++i)
            ecuEntry(level, i);
    }
    return &list;
}

QList<int> TDbAdEngine::childRows(EcuLevel level, int parent)
{
    if (parent < 0)
        return {};
    if (finerLazy(level)) {
        // A unit's part numbers are the rows it added when split; a part
        // number's engine types are among the rows its unit added.
        int unit = parent;
        if (level == ecuMotorCodes) {
            std::vector<FinerEntry>& numbers = finerEntries[0];
            if (size_t(parent) >= numbers.size())
                expandAllUnits();
            unit = size_t(parent) < numbers.size() ? numbers[size_t(parent)].parent : -1;
        }
        expandUnit(unit);
        if (unit < 0 || size_t(unit) >= unitSplits.size())
            return {};
        const UnitSplit& split = unitSplits[size_t(unit)];
        QList<int> rows;
        if (level == ecuPartNumbers) {
            for (int r = split.numbersBegin; r < split.numbersEnd; ++r)
                rows.append(r);
        } else {
            for (int r = split.typesBegin; r < split.typesEnd; ++r)
                if (finerEntries[1][size_t(r)].parent == parent)
                    rows.append(r);
        }
        return rows;
    }

    ChildIndex& index = childIndex[level];
    if (!index.built) {
        // Rows grouped by parent, each group ascending.
        const TEcuList& list = listOf(level);
        const int n = list.count();
        auto parentOf = [&](int row) { return list.at(row) ? list.at(row)->lParent : -1; };
        int top = -1;
        for (int r = 0; r < n; ++r)
            top = std::max(top, parentOf(r));
        index.start.assign(size_t(top + 2), 0);
        for (int r = 0; r < n; ++r)
            if (parentOf(r) >= 0)
                ++index.start[size_t(parentOf(r)) + 1];
        for (size_t p = 1; p < index.start.size(); ++p)
            index.start[p] += index.start[p - 1];
        index.rows.assign(size_t(index.start.back()), 0);
        std::vector<int> next(index.start.begin(), index.start.end() - 1);
        for (int r = 0; r < n; ++r)
            if (parentOf(r) >= 0)
                index.rows[size_t(next[size_t(parentOf(r))]++)] = r;
        index.built = true;
    }
    if (size_t(parent) + 1 >= index.start.size())
        return {};
    return QList<int>(index.rows.begin() + index.start[size_t(parent)],
                      index.rows.begin() + index.start[size_t(parent) + 1]);
}

bool TDbAdEngine::selectEcu(unsigned long ecu, unsigned long partNumber, unsigned long motorCode,
                            int& row)
{
    auto entry = [this](EcuLevel level, unsigned long i) -> const TEcuTypeA* {
        return i < (unsigned long)INT_MAX ? ecuEntry(level, int(i)) : nullptr;
    };
    const TEcuTypeA* chosen = typeEcuList == 1 ? entry(ecuMotorCodes, motorCode) : entry(ecuUnits, ecu);
    if (!chosen)
        return false;
    // Each finer list the chosen entry has must have the entry asked for,
    // and the finest one names the record.
    int e = chosen->lRecord;
    auto narrow = [&](bool has, EcuLevel level, unsigned long i) {
        if (!has)
            return true;
        const TEcuTypeA* finer = entry(level, i);
        if (finer)
            e = finer->lRecord;
        return finer != nullptr;
    };
    const bool found =
        typeEcuList == 1
            ? narrow(chosen->blHasEcus, ecuUnits, ecu)
                  && narrow(chosen->blHasPartNumbers, ecuPartNumbers, partNumber)
            : narrow(chosen->blHasPartNumbers, ecuPartNumbers, partNumber)
                  && narrow(chosen->blHasMotorCodes, ecuMotorCodes, motorCode);
    if (!found)
        return false;

    if (chosen->blHasRecord && fileOpen(fCentr)) {
        TEcuItemA record;
        if (e < 0 || lEcuStart < 0
            || !readRecord(fCentr, lEcuStart + qint64(e) * dbad::kCentrSize, dbad::kCentrSize,
                           record.data))
            return false;
        currentEcu = record;
    }
    if (chosen->blHasScheme && fileOpen(fSchemi) && blSchemesValid && chosen->lScheme >= 0
        && chosen->lScheme < carSchemes.size())
        currentScheme = carSchemes.at(chosen->lScheme);

    iEcuSel = int(std::min<unsigned long>(ecu, INT_MAX));
    iPartNumberSel = int(std::min<unsigned long>(partNumber, INT_MAX));
    iMotorCodeSel = int(std::min<unsigned long>(motorCode, INT_MAX));
    blEcuChosen = true;
    // An entry known only from a scheme has no record number in the file.
    row = e < 0 ? -1 : int(e + lEcuStart / dbad::kCentrSize);
    return true;
}

// The entry of the list mode's first list chosen by selectEcu, nullptr
// before a choice.
const TEcuTypeA* TDbAdEngine::chosenEntry() const
{
    if (!blEcuChosen)
        return nullptr;
    return typeEcuList == 1 ? ecuMotorCodeList.at(iMotorCodeSel) : ecuMakerList.at(iEcuSel);
}

bool TDbAdEngine::getAdDataRecord(TEcuItemA& record) const
{
    const TEcuTypeA* chosen = chosenEntry();
    if (!chosen || !chosen->blHasRecord)
        return false;
    record = currentEcu;
    return true;
}

bool TDbAdEngine::getSchemeDataRecord(TSchemiVeicoliA& scheme) const
{
    const TEcuTypeA* chosen = chosenEntry();
    if (!chosen || !chosen->blHasScheme)
        return false;
    scheme = currentScheme;
    return true;
}

bool TDbAdEngine::getAdDataRecordFromScanEcu(unsigned int id, const QString& directory,
                                             TEcuItemA& record)
{
    QFile file(directory + QStringLiteral("/idRiga_Scan.dat"));
    if (!installedfile::open(file))
        return false;
    char rec[dbad::kCentrSize];
    while (file.read(rec, dbad::kCentrSize) == dbad::kCentrSize) {
        std::memcpy(record.data, rec, dbad::kCentrSize);
        if (scanIdMatches(rec + 245, 16, id))
            return true;
    }
    return false;
}
