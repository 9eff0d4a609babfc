#include "core/tdbadengine.h"

#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <unordered_map>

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

int TEcuList::find(const TEcuTypeA& x) const
{
    for (int i = 0; i < items.size(); ++i) {
        if (*items.at(i) == x)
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
        if (!f.open(QIODevice::ReadOnly)) {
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

QString TDbAdEngine::getMarca(unsigned long n)
{
    char rec[dbad::kMarcaSize];
    if (!fileOpen(fMarca) || n >= (unsigned long)counts[fMarca]
        || !readRecord(fMarca, qint64(n) * dbad::kMarcaSize, dbad::kMarcaSize, rec))
        return QString();
    return dbad::fieldText(rec, 22, 18);
}

bool TDbAdEngine::selectMarca(unsigned long n)
{
    if (!fileOpen(fMarca) || n >= (unsigned long)counts[fMarca])
        return false;
    const qint64 offset = qint64(n) * dbad::kMarcaSize;
    if (!readChildRange(fMarca, offset, 40, fCarb, &lFuelStart, &lFuelEnd))
        return false;
    lMarcaOffset = offset;
    lModelStart = lModelEnd = -1;
    lVersionStart = lVersionEnd = -1;
    lEcuStart = lEcuEnd = -1;
    clearBelow();
    return true;
}

int TDbAdEngine::getCarburante(unsigned long n)
{
    char rec[dbad::kCarbSize];
    const qint64 offset = levelRecordOffset(fCarb, lFuelStart, n);
    if (offset < 0 || !readRecord(fCarb, offset, dbad::kCarbSize, rec))
        return -1;
    if (rec[0] < '0' || rec[0] > '9')
        return -1;
    return rec[0] - '0';
}

bool TDbAdEngine::selectCarburante(unsigned long n)
{
    if (!levelIndexFits(fCarb, lFuelStart, n)
        || !readChildRange(fCarb, lFuelStart + qint64(n) * dbad::kCarbSize, 2, fModel,
                           &lModelStart, &lModelEnd))
        return false;
    lVersionStart = lVersionEnd = -1;
    lEcuStart = lEcuEnd = -1;
    clearBelow();
    return true;
}

QString TDbAdEngine::getModello(unsigned long n)
{
    char rec[dbad::kModelSize];
    const qint64 offset = levelRecordOffset(fModel, lModelStart, n);
    if (offset < 0 || !readRecord(fModel, offset, dbad::kModelSize, rec))
        return QString();
    return dbad::fieldText(rec, 0, 31);
}

bool TDbAdEngine::selectModello(unsigned long n)
{
    if (!levelIndexFits(fModel, lModelStart, n)
        || !readChildRange(fModel, lModelStart + qint64(n) * dbad::kModelSize, 31, fVer,
                           &lVersionStart, &lVersionEnd))
        return false;
    lEcuStart = lEcuEnd = -1;
    clearBelow();
    return true;
}

QString TDbAdEngine::getVersione(unsigned long n)
{
    char rec[dbad::kVerSize];
    const qint64 offset = levelRecordOffset(fVer, lVersionStart, n);
    if (offset < 0 || !readRecord(fVer, offset, dbad::kVerSize, rec))
        return QString();
    return dbad::fieldText(rec, 0, 18);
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
    lEcuStart = lEcuEnd = -1;
    clearBelow();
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
    return TEcuTypeA(dbad::fieldText(record, 0, 14), dbad::fieldText(record, 14, 16),
                     dbad::fieldText(record, 30, 16), dbad::fieldText(record, 99, 7),
                     dbad::fieldText(record, 46, 15), dbad::fieldText(record, 213, 16), index,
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
// The three lookups are those of TEcuList::find with the flags the searched
// entry carries at that point (none for the unit; the part number for the
// part numbers; part number and engine type for the engine types). They are
// answered by hashes keyed on the record's own bytes (each field up to its
// NUL, which is what its text holds), so a system of thousands of records
// is neither searched entry by entry nor turned into texts record by
// record: texts are made only for the entries the lists keep.
namespace {
struct KeyField
{
    int offset;
    int width;
};
// Unit identity (maker, name, version, engine code), then the part number,
// then the engine type.
constexpr KeyField kKeyFields[] = {{0, 14}, {14, 16}, {30, 16}, {99, 7}, {46, 15}, {213, 16}};
constexpr int kUnitKeyFields = 4;
constexpr int kPartNumberKeyFields = 5;
constexpr int kMotorCodeKeyFields = 6;

std::string_view keyField(const char* record, const KeyField& f)
{
    const char* start = record + f.offset;
    const void* nul = std::memchr(start, '\0', size_t(f.width));
    return std::string_view(start, nul ? size_t(static_cast<const char*>(nul) - start) : size_t(f.width));
}

// The first fields of a record; the record stays in place while the lists
// are built.
struct RecordKey
{
    const char* record;
    int fields;
};

struct RecordKeyHash
{
    size_t operator()(const RecordKey& k) const
    {
        size_t h = 1469598103934665603ULL;
        for (int i = 0; i < k.fields; ++i) {
            for (char c : keyField(k.record, kKeyFields[i]))
                h = (h ^ uchar(c)) * 1099511628211ULL;
            h = (h ^ 0x1f) * 1099511628211ULL;
        }
        return h;
    }
};

struct RecordKeyEqual
{
    bool operator()(const RecordKey& a, const RecordKey& b) const
    {
        if (a.fields != b.fields)
            return false;
        for (int i = 0; i < a.fields; ++i)
            if (keyField(a.record, kKeyFields[i]) != keyField(b.record, kKeyFields[i]))
                return false;
        return true;
    }
};

using RecordKeyIndex = std::unordered_map<RecordKey, int, RecordKeyHash, RecordKeyEqual>;
} // namespace

// The state of one build of the mode-0 lists: the first position of each
// key in the three lists, and the record each unit entry was made from.
struct TDbAdEngine::EcuBuild
{
    RecordKeyIndex units;
    RecordKeyIndex partNumbers;
    RecordKeyIndex motorCodes;
    RecordKeyIndex rejected;   // units the name filter left out
    std::vector<const char*> unitRecords;
};

void TDbAdEngine::buildListsByEcu(EcuBuild& build, const char* record, int index, bool filtered,
                                  const QStringList* names)
{
    const RecordKey identity{record, kUnitKeyFields};
    const auto found = build.units.find(identity);
    if (found == build.units.end()) {
        if (build.rejected.count(identity))
            return;
        bool add = true;
        if (filtered && names && !names->isEmpty()) {
            // The first entry of the names list is a title, never a name.
            const QString name = dbad::fieldText(record, 14, 16);
            add = false;
            for (int j = 1; j < names->size() && !add; ++j)
                add = names->at(j) == name;
        }
        if (add) {
            ecuMakerList.append(new TEcuTypeA(entryFromRecord(record, index)));
            build.units.emplace(identity, ecuMakerList.count() - 1);
            build.unitRecords.push_back(record);
        } else {
            build.rejected.emplace(identity, 0);
        }
        return;
    }

    const int u = found->second;
    TEcuTypeA* unit = ecuMakerList.at(u);
    const char* unitRecord = build.unitRecords[size_t(u)];
    auto entry = [&](bool byMotorCode, int parent) {
        auto* x = new TEcuTypeA(entryFromRecord(record, index));
        x->blHasPartNumbers = true;
        x->blHasMotorCodes = byMotorCode;
        x->lParent = parent;
        return x;
    };
    // Position of the unit's own record in a list, appended (a copy of the
    // unit under parent) when absent.
    auto unitIn = [&](TEcuList& list, RecordKeyIndex& keys, int fields, int parent) {
        const auto it = keys.find(RecordKey{unitRecord, fields});
        if (it != keys.end())
            return it->second;
        auto* copy = new TEcuTypeA(unit);
        copy->lParent = parent;
        list.append(copy);
        keys.emplace(RecordKey{unitRecord, fields}, list.count() - 1);
        return list.count() - 1;
    };

    const RecordKey partNumberKey{record, kPartNumberKeyFields};
    int p = -1;
    const auto pn = build.partNumbers.find(partNumberKey);
    if (pn != build.partNumbers.end()) {
        p = pn->second;
    } else {
        unit->blHasPartNumbers = true;
        ecuPartNumberList.append(entry(false, u));
        p = ecuPartNumberList.count() - 1;
        build.partNumbers.emplace(partNumberKey, p);
    }
    // The unit's first record among the part numbers is found by unit and
    // part number only, whatever the unit's engine-code mark: comparing the
    // engine code too would list one part number twice.
    const int q = unitIn(ecuPartNumberList, build.partNumbers, kPartNumberKeyFields, u);

    const RecordKey motorKey{record, kMotorCodeKeyFields};
    if (!build.motorCodes.count(motorKey)) {
        unit->blHasMotorCodes = true;
        ecuMotorCodeList.append(entry(true, p));
        build.motorCodes.emplace(motorKey, ecuMotorCodeList.count() - 1);
        unitIn(ecuMotorCodeList, build.motorCodes, kMotorCodeKeyFields, q);
    }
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

    if (fileOpen(fCentr) && lEcuStart >= 0) {
        qint64 end = lEcuEnd;
        if (end < 0 || end > sizes[fCentr])
            end = sizes[fCentr];
        const qint64 count = end > lEcuStart ? (end - lEcuStart) / dbad::kCentrSize : 0;
        // The system's records in place: mapped (shared with the file
        // cache, not copied), or read whole where the file cannot be mapped.
        const qint64 bytes = count * dbad::kCentrSize;
        QByteArray copy;
        const char* records = nullptr;
        uchar* map = count > 0 ? files[fCentr].map(lEcuStart, bytes) : nullptr;
        if (map) {
            records = reinterpret_cast<const char*>(map);
        } else if (count > 0 && files[fCentr].seek(lEcuStart)) {
            copy = files[fCentr].read(bytes);
            records = copy.constData();
        }
        const qint64 available = map ? count : qint64(copy.size()) / dbad::kCentrSize;
        if (typeEcuList == 1) {
            for (qint64 i = 0; i < available; ++i) {
                TEcuTypeA x = entryFromRecord(records + i * dbad::kCentrSize, int(i));
                buildListsByMotorCode(x);
            }
        } else {
            EcuBuild build;
            for (qint64 i = 0; i < available; ++i)
                buildListsByEcu(build, records + i * dbad::kCentrSize, int(i), filtered, names);
        }
        if (map)
            files[fCentr].unmap(map);
    }

    if (typeEcuList != 1 && schemes)
        addSchemeEntries();
    ecuListsMemo = EcuListsMemo{true, typeEcuList, schemes, filtered, wanted, lEcuStart, lEcuEnd};
    return typeEcuList == 1 ? &ecuMotorCodeList : &ecuMakerList;
}

bool TDbAdEngine::selectEcu(unsigned long ecu, unsigned long partNumber, unsigned long motorCode,
                            int& row)
{
    auto entry = [](const TEcuList& list, unsigned long i) -> const TEcuTypeA* {
        return i < (unsigned long)list.count() ? list.at(int(i)) : nullptr;
    };
    const TEcuTypeA* chosen =
        typeEcuList == 1 ? entry(ecuMotorCodeList, motorCode) : entry(ecuMakerList, ecu);
    if (!chosen)
        return false;
    // Each finer list the chosen entry has must have the entry asked for,
    // and the finest one names the record.
    int e = chosen->lRecord;
    auto narrow = [&](bool has, const TEcuList& list, unsigned long i) {
        if (!has)
            return true;
        const TEcuTypeA* finer = entry(list, i);
        if (finer)
            e = finer->lRecord;
        return finer != nullptr;
    };
    const bool found =
        typeEcuList == 1
            ? narrow(chosen->blHasEcus, ecuMakerList, ecu)
                  && narrow(chosen->blHasPartNumbers, ecuPartNumberList, partNumber)
            : narrow(chosen->blHasPartNumbers, ecuPartNumberList, partNumber)
                  && narrow(chosen->blHasMotorCodes, ecuMotorCodeList, motorCode);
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
    if (!file.open(QIODevice::ReadOnly))
        return false;
    char rec[dbad::kCentrSize];
    while (file.read(rec, dbad::kCentrSize) == dbad::kCentrSize) {
        std::memcpy(record.data, rec, dbad::kCentrSize);
        if (scanIdMatches(rec + 245, 16, id))
            return true;
    }
    return false;
}
