#pragma once
// The vehicle database: read-only files of fixed-length ASCII records that
// lead from a brand to its fuels, models and versions (cars), from a car to
// its systems and wiring schemes, and from a system to its control units.
// Parents point at the first record of their children by an 8-digit byte
// offset; the children of one parent are contiguous, so a parent's range ends
// where the next parent's range begins.
//
// Every read goes through one bounded record reader: offsets that are
// negative, past the end of the file or not on a record boundary, and records
// cut short by a truncated file, give empty lists, null texts, -1 or false.

#include <QFile>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace dbadunits {
struct Units;
class Section;
}

// Process-wide list mode of the control-unit lists: 0 control unit first,
// 1 grouped by engine code. Shared by every engine, so two engines must not
// build control-unit lists at the same time.
extern char typeEcuList;
// Set to 1 only inside the one lookup of the grouped build that must not
// compare part numbers.
extern char pnBreak;

// Record sizes of the database files.
namespace dbad {
constexpr int kMarcaSize = 48;
constexpr int kCarbSize = 10;
constexpr int kModelSize = 39;
constexpr int kVerSize = 66;
constexpr int kIdVetSize = 85;
constexpr int kIdVetCountDivisor = 72; // a bound never below the real record count
constexpr int kVettSize = 123;
constexpr int kCentrSize = 277;
constexpr int kSchemiSize = 178;
constexpr int kEcuBufferSize = 280;
constexpr int kSchemeBufferSize = 180;

// Text of a fixed-width field: single-byte characters up to the first NUL
// inside the width, blanks kept.
QString fieldText(const char* record, int offset, int width);

// A fixed-width field of a record.
struct RecordField
{
    int offset;
    int width;
};
// The fields of a control-unit record a unit's entry, its list row and the
// engine's lookups are made of.
constexpr RecordField kUnitMaker{0, 14};
constexpr RecordField kUnitName{14, 16};
constexpr RecordField kUnitVersion{30, 16};
constexpr RecordField kUnitPartNumber{46, 15};
constexpr RecordField kUnitMotorCode{99, 7};
constexpr RecordField kUnitMotorType{213, 16};
inline QString fieldText(const char* record, RecordField f) { return fieldText(record, f.offset, f.width); }
// A unit named by two quotes and a number stands for a plant of the system.
inline bool namesPlant(const char* record)
{
    return record[kUnitName.offset] == '"' && record[kUnitName.offset + 1] == '"';
}
// An 8-digit decimal field: -1 when its first byte is NUL, otherwise the
// leading number as strtol reads it (0 without digits).
long fieldNumber(const char* record, int offset, int width);
} // namespace dbad

// One control-unit record of tabCentr.dat or idRiga_Scan.dat (277 bytes)
// in a 280-byte area.
struct TEcuItemA
{
    char data[dbad::kEcuBufferSize];
    TEcuItemA() { std::memset(data, 0, sizeof data); }
    QString text(int offset, int width) const { return dbad::fieldText(data, offset, width); }
};

// One wiring-scheme record of schemi.dat (178 bytes) in a 180-byte area.
struct TSchemiVeicoliA
{
    char data[dbad::kSchemeBufferSize];
    TSchemiVeicoliA() { std::memset(data, 0, sizeof data); }
    QString text(int offset, int width) const { return dbad::fieldText(data, offset, width); }
    int systemNumber() const { return int(dbad::fieldNumber(data, 175, 3)); }
};

// The selected version (car). The four numbers are -1 when their field is empty;
// the first is the offset of the car's first system record in tabVett.dat.
struct TVersioneA
{
    QString strVersione;
    int iPlantListRef = -1;
    int iTechDataRef = -1;
    int iTechDataRef2 = -1;
    QString strIdVettura;
    int iGuidedMeasureRef = -1;
};

// One entry of a control-unit list.
class TEcuTypeA
{
public:
    TEcuTypeA();
    TEcuTypeA(const QString& maker, const QString& name, const QString& version,
              const QString& motorCode, const QString& partNumber, const QString& motorType,
              int record, int scheme, bool hasRecord, bool hasScheme, bool byPartNumber,
              bool byMotorCode, int parent, bool byEcu);
    explicit TEcuTypeA(const TEcuTypeA* other);
    TEcuTypeA(const TEcuTypeA& other) = default;
    TEcuTypeA& operator=(const TEcuTypeA& other) = default;

    void fillData(const QString& maker, const QString& name, const QString& version,
                  const QString& motorCode, const QString& partNumber, const QString& motorType,
                  int record, int scheme, bool hasRecord, bool hasScheme, bool byPartNumber,
                  bool byMotorCode, int parent, bool byEcu);

    // `this` is the list entry, `b` the entry looked for: b's flags decide
    // which texts count, and the process-wide list mode decides the key.
    bool operator==(const TEcuTypeA& b) const;
    bool operator<(const TEcuTypeA& b) const;
    bool operator>(const TEcuTypeA& b) const;

    QString strMaker;      // record bytes 0-13
    QString strName;       // 14-29
    QString strVersion;    // 30-45
    QString strMotorCode;  // 99-105
    QString strPartNumber; // 46-60
    QString strMotorType;  // 213-228, the engine code
    int lRecord = -1;      // position in the system's control-unit range, -1 for a scheme-only unit
    int lScheme = -1;      // position in the car's scheme list, -1 without scheme
    int lParent = -1;      // entry of the previous step this one was split from
    bool blHasScheme = false;
    bool blHasRecord = false;
    bool blHasPartNumbers = false; // split by part number
    bool blHasMotorCodes = false;  // split by engine code
    bool blHasEcus = false;        // split by control unit
};

// Pointer list that owns its items.
template <class T>
class TOwningList
{
public:
    TOwningList() = default;
    TOwningList(const TOwningList&) = delete;
    TOwningList& operator=(const TOwningList&) = delete;
    ~TOwningList() { clear(); }

    int count() const { return int(items.size()); }
    bool isEmpty() const { return items.isEmpty(); }
    T* at(int i) const { return (i >= 0 && i < items.size()) ? items.at(i) : nullptr; }
    T* operator[](int i) const { return at(i); }
    void append(T* item) { items.append(item); }
    void clear()
    {
        qDeleteAll(items);
        items.clear();
    }
    typename QList<T*>::const_iterator begin() const { return items.cbegin(); }
    typename QList<T*>::const_iterator end() const { return items.cend(); }

protected:
    QList<T*> items;
};

// One entry of a car's system list.
class TPlantTyteA
{
public:
    TPlantTyteA(int plant = 0, int index = 0, bool schemeOnly = false)
        : iPlant(plant), iIndex(index), blSchemeOnly(schemeOnly) {}
    bool operator==(const TPlantTyteA& b) const { return iPlant == b.iPlant; }
    bool operator<(const TPlantTyteA& b) const { return iPlant < b.iPlant; }
    bool operator>(const TPlantTyteA& b) const { return iPlant > b.iPlant; }

    int iPlant;        // system number
    int iIndex;        // position among the car's tabVett.dat records, or in the scheme list
    bool blSchemeOnly; // known only from a wiring scheme
};

class TPlantList : public TOwningList<TPlantTyteA>
{
public:
    static int compareItems(const TPlantTyteA* a, const TPlantTyteA* b);
    void sort(); // ascending system number, equal numbers keep their order
};

class TEcuList : public TOwningList<TEcuTypeA>
{
public:
    static int compareItems(const TEcuTypeA* a, const TEcuTypeA* b);
    // Position of the first entry equal to x (entries as a, x as b), -1 when none.
    int find(const TEcuTypeA& x) const;

    // An entry of the engine's unit list is made from its record the first
    // time it is asked for, by position or by going through the list.
    TEcuTypeA* at(int i) const;
    TEcuTypeA* operator[](int i) const { return at(i); }
    QList<TEcuTypeA*>::const_iterator begin() const
    {
        makeAll();
        return items.cbegin();
    }
    QList<TEcuTypeA*>::const_iterator end() const
    {
        makeAll();
        return items.cend();
    }
    void clear()
    {
        maker = nullptr;
        TOwningList<TEcuTypeA>::clear();
    }

private:
    friend class TDbAdEngine;
    // Room for entries up to n, made one by one later; at() answers
    // nullptr for an entry not made yet, unless a maker makes it.
    void grow(int n)
    {
        while (items.size() < n)
            items.append(nullptr);
    }
    void put(int i, TEcuTypeA* entry) { items[i] = entry; }
    void makeAll() const;
    // Makes the entry of a row not made yet (nullptr when it cannot).
    std::function<TEcuTypeA*(int)> maker;
};

class TDbAdEngine
{
public:
    explicit TDbAdEngine(const QString& directory = QString());
    ~TDbAdEngine();
    TDbAdEngine(const TDbAdEngine&) = delete;
    TDbAdEngine& operator=(const TDbAdEngine&) = delete;

    // Opening and closing.
    bool setDbDir(const QString& directory);
    void closeDb();
    void init();

    // Browsing.
    QString getMarca(unsigned long n);
    bool selectMarca(unsigned long n);
    int getCarburante(unsigned long n);
    bool selectCarburante(unsigned long n);
    QString getModello(unsigned long n);
    bool selectModello(unsigned long n);
    QString getVersione(unsigned long n);
    bool selectVersione(unsigned long n);
    unsigned long getNumMarche() const;
    unsigned long getNumCarburanti() const;
    unsigned long getNumModelli() const;
    unsigned long getNumVersioni() const;
    bool marcaSelezionato() const { return lMarcaOffset != -1; }
    bool carburanteSelezionato() const { return lModelStart != -1; }
    bool modelloSelezionato() const { return lVersionStart != -1; }
    bool versioneSelezionato() const { return lVersionOffset != -1; }
    bool selectCarById(const QString& id, QString& marca, int& carburante, QString& modello,
                       QString& versione);
    bool selectCarById(const QString& id);
    QString getCarId() const;
    bool getVersionDataRecord(TVersioneA& record) const;
    bool getDetailedCarData(QList<TSchemiVeicoliA>& schemes) const;

    // Systems.
    TPlantList* getPlantList(bool withSchemes);
    bool selectPlant(unsigned long n);
    QString getCable(unsigned long n);
    void deleteDbAdPlantList() {}
    void deleteDbAdEcuList() {}

    // Control units.
    void setModeEcuList(char mode);
    TEcuList* getEcuList(bool withSchemes, bool filtered, const QStringList* names);
    // The three lists whole, every entry made.
    TEcuList* getMakerList() { return completeList(ecuUnits); }
    TEcuList* getPartNumberList() { return completeList(ecuPartNumbers); }
    TEcuList* getMotorCodeList() { return completeList(ecuMotorCodes); }
    // What a step shows, without making the whole lists: the rows of a
    // list whose parent is the given row of the list before it (ascending),
    // and one entry (nullptr outside the list).
    enum EcuLevel { ecuUnits, ecuPartNumbers, ecuMotorCodes };
    QList<int> childRows(EcuLevel level, int parent);
    const TEcuTypeA* ecuEntry(EcuLevel level, int row);
    bool selectEcu(unsigned long ecu, unsigned long partNumber, unsigned long motorCode, int& row);
    bool getAdDataRecord(TEcuItemA& record) const;
    bool getSchemeDataRecord(TSchemiVeicoliA& scheme) const;
    // The records the rows of the list mode 0 unit list are made from, one
    // after the other (row i's at i * 277); rows past them (units known
    // only from a scheme) and the lists of mode 1 have none.
    QByteArray unitListRecords() const { return unitFirstBytes; }

    // Scan rows: looks a control-unit record up by its scan row identifier in
    // directory + "/idRiga_Scan.dat"; independent of any engine state.
    static bool getAdDataRecordFromScanEcu(unsigned int id, const QString& directory,
                                           TEcuItemA& record);

    bool isOpen() const { return blDbOpen; }
    // Whether the units of the last list built in list mode 0, and the
    // later records of the units entered since, came from the table's unit
    // index rather than a scan of the system's records.
    bool unitsFromIndex() const { return blUnitsFromIndex; }
    QString dbDir() const { return strDbDirectory; }

private:
    enum FileIndex { fMarca, fCarb, fModel, fVer, fIdVet, fCentr, fVett, fSchemi, fCount };

    bool readRecord(FileIndex f, qint64 offset, int size, char* buffer) const;
    bool fileOpen(FileIndex f) const { return files[f].isOpen(); }
    qint64 childStart(FileIndex child, long offset) const;
    unsigned long rangeCount(FileIndex child, qint64 start, qint64 end) const;
    qint64 levelRecordOffset(FileIndex f, qint64 start, unsigned long n) const;
    bool levelIndexFits(FileIndex f, qint64 start, unsigned long n) const;
    bool readChildRange(FileIndex f, qint64 offset, int pointerField, FileIndex child,
                        qint64* start, qint64* end) const;
    bool readLevelRecord(FileIndex f, qint64 start, unsigned long n, char* rec) const;
    bool selectLevel(FileIndex f, qint64 start, unsigned long n, int pointerField, FileIndex child,
                     qint64* childStart, qint64* childEnd);
    void forgetChoicesBelow(FileIndex chosen);
    const TEcuTypeA* chosenEntry() const;
    void clearBelow();
    void clearEcuLists();
    bool readVersionRecord(qint64 offset);
    void readCarSchemes();
    bool readPlantRecord(const TPlantTyteA* plant, char* record) const;
    TEcuTypeA entryFromRecord(const char* record, int index) const;
    TEcuList& listOf(EcuLevel level);
    TEcuList* completeList(EcuLevel level);
    void releaseEcuRecords();
    qint64 ecuRecordTotal() const;
    void buildUnits(bool filtered, const QStringList* names);
    bool indexedUnits(qint64 total, dbadunits::Units* units);
    void scanUnits(qint64 total, dbadunits::Units* units) const;
    void keepUnits(const dbadunits::Units& units) const;
    void readLaterRecords(int unit);
    void laterRecordsFromScan();
    const char* unitRecord(int unit, int record) const;
    bool finerLazy(EcuLevel level) const { return level != ecuUnits && typeEcuList != 1; }
    void expandUnit(int unit);
    TEcuTypeA* makeUnitEntry(int unit) const;
    void expandAllUnits();
    void buildListsByMotorCode(TEcuTypeA& x);
    void addSchemeEntries();
    // What the lists were built from; the next getEcuList asking the same
    // answers them again instead of reading the system's records anew.
    struct EcuListsMemo
    {
        bool valid = false;
        char mode = 0;
        bool withSchemes = false;
        bool filtered = false;
        QStringList names;
        qint64 start = -1;
        qint64 end = -1;
    };

    TVersioneA versionRecord;
    TEcuItemA currentEcu;
    TSchemiVeicoliA currentScheme;
    QList<TSchemiVeicoliA> carSchemes;
    TPlantList plantList;
    TEcuList ecuMakerList;
    TEcuList ecuPartNumberList;
    TEcuList ecuMotorCodeList;
    EcuListsMemo ecuListsMemo;
    // List mode 0 finds the chosen system's units in the table's unit
    // index (a unit's later records there only when the unit is split), or
    // reads the system's records once, in blocks, and keeps what it found
    // in that index for the next time; it splits a unit into its part numbers and engine
    // types only when a step or a caller asks for them, reading that unit's
    // records alone: a system of thousands of records shows its units at
    // once and keeps in memory only the units entered. A unit's entries are
    // appended to the part-number and engine-type lists when it is split
    // (all units in order when a whole list is asked for), so their rows
    // keep the order of the unit's records.
    qint64 ecuRecordCount = 0;
    std::vector<int> unitFirstRecord; // the record each unit entry was made from
    QByteArray unitFirstBytes;        // those records, one after the other
    std::unique_ptr<dbadunits::Section> unitSection; // the index section the units came from
    struct FinerEntry
    {
        int record; // the record the entry is made from
        int parent;
    };
    std::vector<FinerEntry> finerEntries[2]; // part numbers, engine types
    struct UnitSplit
    {
        int numbersBegin = -1; // -1 until the unit is split
        int numbersEnd = -1;
        int typesBegin = -1;
        int typesEnd = -1;
        int source = -1;            // the unit's number among the system's units
        bool hasLater = false;      // the unit has records after its first
        bool laterKnown = false;    // later holds the unit's later records
        std::vector<int> later;     // ascending
        QByteArray records; // the unit's records, its first then the later ones
    };
    std::vector<UnitSplit> unitSplits;
    int unitsSplit = 0;
    struct ChildIndex
    {
        bool built = false;
        std::vector<int> start; // by parent row, rows[start[p]] .. rows[start[p + 1]]
        std::vector<int> rows;
    };
    ChildIndex childIndex[3];
    mutable QFile files[fCount];
    QString strDbDirectory;
    bool blVersionValid = false;
    bool blSchemesValid = false;
    bool blDbOpen = false;
    bool blUnitsFromIndex = false;
    qint64 counts[fCount] = {};
    qint64 sizes[fCount] = {};
    int iPlantSel = 0;
    int iEcuSel = 0;
    int iPartNumberSel = 0;
    int iMotorCodeSel = 0;
    bool blEcuChosen = false; // a successful selectEcu since the lists were last built
    qint64 lMarcaOffset = -1;
    qint64 lVersionOffset = -1;
    qint64 lFuelStart = -1, lFuelEnd = -1;
    qint64 lModelStart = -1, lModelEnd = -1;
    qint64 lVersionStart = -1, lVersionEnd = -1;
    qint64 lEcuStart = -1, lEcuEnd = -1;
};
