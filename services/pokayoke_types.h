#pragma once
// The plan of a guided service-function run: the vehicle systems (plants)
// the run visits, in order, each with the control units to be checked, the
// notes and confirmation messages the user must see on the way, a function
// page per control unit and the results the run files per control unit.
//
// The service-function thread owns one plan: it fills it from the vehicle's
// systems, narrows it to the function's systems, completes it from the
// vehicle database (units, notes, pages, skip marks), sorts it and walks it
// with the plan's cursor. The result view and the report writers read it.
//
// Every list here owns its elements: an element removed from a list, or
// left in it when the list is cleared or destroyed, is freed.

#include "core/tdbadengine.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class TIniFiles;
class TScanPlantType;

// Set once a control-unit note named "NOTA1" was loaded; from then on the
// first note of every unit is asked as a question. Never cleared.
extern bool nota1_loaded;

// Result codes of a control unit (TScanEcuItem::iResult).
enum TScanEcuResult {
    erNotChecked = 0,
    erSystemNotEnabled = 1,
    erAlreadyChecked = 2,
    erSkipCable = 3,
    erSkipNote = 4,
    erSkipImpulsive = 5,
    erSkipUser = 6,
    erSkip = 7,
    erChecked = 8,
    erNotOk = 10,
    erNoAnswer = 11,  // the unit or the module stopped answering, or the unit's function did not complete
    erNotRecognized = 13,
    erSkipManualProcedure = 14,
    erModuleFault = 15,  // the module itself failed the unit (its card's file, a line speed it did not take)
};

// Phases of a control unit in a service-function run (TScanEcuItem::iPhase),
// which the form shows beside the unit.
enum TEcuPhase : int {
    kEcuPhaseWaiting = 0,        // not taken up yet
    kEcuPhasePreparing = 1,      // its texts and system are being prepared
    kEcuPhaseLoading = 2,        // its system loads into the module
    kEcuPhaseWaitingLink = 3,    // waiting for the control-unit link
    kEcuPhaseReadingErrors = 4,  // the form's own step of reading its errors
    kEcuPhaseReadingValues = 5,  // its values are read
    kEcuPhaseDone = 6,           // finished or passed over
};

// The process-wide settings that building and walking a plan read. The GUI
// thread reads the globals themselves; the service-function thread installs
// a copy taken in the GUI thread (Scope), so the screens may change the
// globals while it runs.
struct TFunctionSettings
{
    QString subDirFiles;         // strSubDirFiles
    QString dbDir;               // strDbDir
    QString subDirFilesProduct;  // strSubDirFilesProduct
    QString dirDbProduct;        // strDirDbProduct
    QString macroFunctionSel;    // strMacroFunctionSel
    QString languageIdAd;        // language folder of the diagnosis texts
    QString codecName;           // strCodecName
    bool hideReportError = false;  // blHideReportError

    // A copy of the globals, taken in the thread that writes them.
    static TFunctionSettings fromGlobals();
    // The copy installed in the calling thread, else the globals.
    static TFunctionSettings current();
    // subDirFiles + dbDir + subDirFilesProduct + "/function" + "/" + name.
    QString functionFile(const QString& name) const;

    // Makes the copy the calling thread's settings while it lives; the
    // copy must outlive it.
    class Scope
    {
    public:
        explicit Scope(const TFunctionSettings* settings);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        const TFunctionSettings* previous;
    };
};

// Kinds of a result row: information rows carry a text and a value, error
// rows a text alone (both values -1).
enum emPokayokeResultDataType {
    pokayokeInfo = 1,
    pokayokeError = 3,
};

// Kinds handed to the message callback.
constexpr int kMessageQuestion = 0; // answered 1 when the user confirms
constexpr int kMessageNotice = 1;

// Shows a message (text, caption, kind) and answers the user's answer.
using TShowMessageFn = std::function<int(const QString& text, const QString& caption, int kind)>;

// A word of the plan that the service-function thread changes during a run
// while the form reads it (a unit's phase and result, the plan's cursor):
// atomic, so the form sees whole values, and a unit's rows filed before its
// phase turns "done" are there once the form reads "done". Otherwise it is
// copied, compared and assigned like the plain value.
template <class T>
class TSharedValue
{
public:
    constexpr TSharedValue(T v = T()) noexcept : value(v) {}
    TSharedValue(const TSharedValue& other) noexcept : value(other.load()) {}
    TSharedValue& operator=(const TSharedValue& other) noexcept
    {
        value.store(other.load());
        return *this;
    }
    TSharedValue& operator=(T v) noexcept
    {
        value.store(v);
        return *this;
    }
    T load() const noexcept { return value.load(); }
    operator T() const noexcept { return value.load(); }
    // For a pointer: the element it points at now.
    T operator->() const noexcept { return value.load(); }
    T operator++() noexcept { return ++value; }

private:
    std::atomic<T> value;
};

// A pointer list that owns its elements and keeps insertion order.
template <class T>
class TScanOwningList
{
public:
    TScanOwningList() = default;
    TScanOwningList(const TScanOwningList&) = delete;
    TScanOwningList& operator=(const TScanOwningList&) = delete;
    virtual ~TScanOwningList() { qDeleteAll(items); }

    int count() const { return int(items.size()); }
    bool isEmpty() const { return items.isEmpty(); }
    T* at(int i) const { return (i >= 0 && i < items.size()) ? items.at(i) : nullptr; }
    T* first() const { return at(0); }
    int indexOf(const T* item) const { return items.indexOf(const_cast<T*>(item)); }
    void append(T* item) { items.append(item); }
    // Frees the element at i.
    void removeAt(int i)
    {
        if (i >= 0 && i < items.size())
            delete items.takeAt(i);
    }
    // Hands the element at i to the caller, who then owns it.
    T* takeAt(int i) { return (i >= 0 && i < items.size()) ? items.takeAt(i) : nullptr; }
    virtual void clear()
    {
        qDeleteAll(items);
        items.clear();
    }
    typename QList<T*>::const_iterator begin() const { return items.cbegin(); }
    typename QList<T*>::const_iterator end() const { return items.cend(); }

protected:
    QList<T*> items;
};

// A confirmation message tied to systems and functions.
struct TPlantMessage
{
    QList<int> lstPlants;    // system numbers it applies to
    QList<int> lstFunctions; // function numbers it applies to
    QString strMessage;      // "%i" stands for the description of the current system
    int iKind = kMessageQuestion;
    bool blDisabled = false;
};

// An activation entry of a function page.
struct TspAttivaA
{
    bool blEnabled = false;  // from the page; the run stores the module's answer here
    int iActivationCode = 0;
    int iAnswer = 0;         // the user's answer, filled by the run
    int iIndex = 0;          // number the run gives an available entry
};

// The function page of a control unit, read from the "tipo.ini" inside a
// function archive.
struct TScanSimplePageA
{
    QString strArchive;
    int iTipoFunction = 0;
    bool blFastTimePreAtt = false;
    TScanOwningList<TspAttivaA> lstAttivazioni;
    TScanOwningList<TspAttivaA> lstAttivazioniAdv;
    QString strImmagine;
};

// One result row filed by the run.
class TScanResultItem
{
public:
    TScanResultItem(emPokayokeResultDataType type, const QString& text, int value, int value2)
        : dataType(type), iValue(value), iValue2(value2), strText(text) {}

    emPokayokeResultDataType dataType;
    int iValue;
    int iValue2;
    QString strText;
};

// One control unit of a system, for one combination of part number and
// engine code.
class TScanEcuItem
{
public:
    TScanEcuItem();
    ~TScanEcuItem();
    TScanEcuItem(const TScanEcuItem&) = delete;
    TScanEcuItem& operator=(const TScanEcuItem&) = delete;

    bool operator==(const TScanEcuItem& other) const;
    // Only used to find an equal unit: unit lists are never sorted.
    bool operator>(const TScanEcuItem& other) const;

    // The record's system number names a manual procedure.
    bool isManualProcedure() const;
    // strForcedEcuData, or description, part number and engine code joined by blanks.
    QString ecuDataAsString() const;
    void forceEcuData(const QString& text) { strForcedEcuData = text; }
    QString resultAsString() const;
    // The system-number text of the record, up to its first NUL byte.
    QString systemNumberText() const { return ecuRecord.text(76, 5); }
    // Appends the unit's line to the text of the plan dump.
    void writeToFile(QString* dump) const;
    // Replaces the function page by the one of the archive; nothing happens
    // when the archive does not exist or does not unpack.
    void loadSimplePage(const QString& archive);

    TScanOwningList<TScanResultItem> lstErrorResults;
    TScanOwningList<TScanResultItem> lstInfoResults;
    TScanSimplePageA* pSimplePage = nullptr; // owned
    TScanPlantType* pPlant = nullptr;        // not owned
    TEcuItemA ecuRecord;
    QStringList lstNotes;
    TSharedValue<int> iResult{erNotChecked};
    TSharedValue<int> iPhase{kEcuPhaseWaiting};
    bool blSkip = false;
    int iEcuIndex = 0;
    int iPartNumberIndex = 0;
    int iMotorCodeIndex = 0;
    QString strEcuDescription;
    QString strEcuPartNumber;
    QString strEcuMotorCode;
    QString strForcedEcuData;
    // The run met failed polls of the link while it read the unit (the
    // module paused and came back): the error rows filed may not be all the
    // unit holds, and its result says so.
    bool blReadingIncomplete = false;
    // Why the unit got its result, when the result alone does not tell (a
    // module fault, a reading the link interrupted): an untranslated text
    // the results and the report show under the unit; empty otherwise.
    QString strResultReason;
};

class TScanEcuList : public TScanOwningList<TScanEcuItem>
{
public:
    // 0 for equal units, 1 when a is greater than b, else -1.
    static int compareItems(const TScanEcuItem* a, const TScanEcuItem* b);
    // Position of the first unit equal to item, -1 when none.
    int find(const TScanEcuItem* item) const;
    // Moves every unit for which pred holds to the end; both groups keep their order.
    void moveToEnd(const std::function<bool(const TScanEcuItem*)>& pred);

    TSharedValue<int> iEcuIndex{0}; // navigation cursor
};

// One vehicle system of the plan.
class TScanPlantType
{
public:
    explicit TScanPlantType(const TPlantTyteA* record);
    TScanPlantType(int plant, int index, bool schemeOnly);
    ~TScanPlantType();
    TScanPlantType(const TScanPlantType&) = delete;
    TScanPlantType& operator=(const TScanPlantType&) = delete;

    int plantNumber() const { return plantRec.iPlant; }
    bool hasManualProcedureUnit() const;

    // Equal system numbers.
    bool operator==(const TScanPlantType& other) const;
    // The plan order: plants holding a manual-procedure unit come first,
    // then ascending system number.
    bool operator>(const TScanPlantType& other) const;

    // Builds the units of the plant from the database engine.
    void completeSelection(TDbAdEngine* engine);
    // Appends the plant's block to the text of the plan dump.
    void writeToFile(QString* dump) const;

    TPlantTyteA plantRec;
    TScanEcuList* pEcuList; // owned
    QString strDescription;
    QString strPlantCable;
    bool blSkip = false;
};

// A question the run asked the mechanic, with the answer, filed with the
// run's results: the Italian source text of the question, and yes or no.
struct TMechanicAnswer
{
    QString strQuestion;
    bool blYes = false;
};

class TScanPlantList : public TScanOwningList<TScanPlantType>
{
public:
    // Name of the plan dump in the working directory, backslash included.
    static const QString kDumpFileName;

    TScanPlantList() = default;
    explicit TScanPlantList(TIniFiles* functionFile);

    // The systems of a function file ([plant] count and 1..count).
    void copyFrom(TIniFiles* functionFile);
    // The vehicle's systems, each at its ordinal in that list.
    void copyFrom(const TPlantList* plants);
    // Keeps only the plants whose system number the other plan holds.
    TScanPlantList& operator&=(const TScanPlantList* other);
    TScanPlantType* findPlant(int plant) const;
    void clear() override;
    void setDbadEngine(TDbAdEngine* engine) { pDbAdEngine = engine; }

    // The plan order as a three-way comparison (0, 1 or -1); a strict weak
    // order, so sorting by it is well defined.
    static int compareItems(const TScanPlantType* a, const TScanPlantType* b);
    // Stable sort by compareItems.
    void sort();
    // Writes the plan dump, built whole and replacing the previous one in
    // one step.
    void writeToFile() const;

    // Completion (units, notes, pages, skip marks and closing messages).
    void completeSelection();
    // Completion of a control-unit search run: function pages only.
    void completeSelectionRicercaEcu();
    // Makes the item (or the current unit when null) the tester's current
    // control unit in the shared record.
    void selectDatabase(TScanEcuItem* item = nullptr);
    // The function archive of function f, system p and unit system text s;
    // empty when none exists.
    static QString findFunctionArchive(int function, int plant, const QString& systemNumber);

    // Navigation.
    TScanPlantType* nextPlant(bool first);
    TScanEcuItem* nextEcu(bool first);
    int checkPlantMessagges();
    int checkEcuMessagges();
    void loadPlantMessagges();

    int iFunction = 0;
    QList<TPlantMessage> lstPlantMessages;
    TSharedValue<int> iPlantIndex{0};
    QStringList lstShownMessages;
    // The mechanic's answers to the run's questions that leave the plan as
    // it is; the report files them.
    QList<TMechanicAnswer> lstAnswers;
    TSharedValue<TScanEcuItem*> pCurrentEcu{nullptr};
    TSharedValue<TScanPlantType*> pCurrentPlant{nullptr};
    TDbAdEngine* pDbAdEngine = nullptr; // not owned
    TShowMessageFn fnShowMessage;

private:
    int showMessage(const QString& text, int kind) const;
    void seekPlant(bool first);
    bool seekEcuInPlant(bool first);
};
