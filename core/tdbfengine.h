#pragma once
// Access to one dBASE III table file and to the program's own index files.
//
// The engine opens tables that already exist (the installation ships them
// empty) and never creates one. Reads come from a shared read-only mapping
// of the file and writes go straight to it: only the 32-byte header and the
// field descriptors are kept apart, so two engines may hold the same table
// and see each other's rows, and a large table costs address space, not
// memory.
//
// Index files (".ind") sit beside their table, one per field, named after
// the table without its extension, an underscore and the field name in lower
// case: prove.dbf indexed on ID_CAR gives prove_id_car.ind. An index file
// holds a 20-byte header and its entries, nothing after them. Beside it a
// stamp file (prove_id_car.ind.stamp) keeps what the index was built from
// (the table's size, modification time to the nanosecond, record count and
// header date) and which index it was written for (its size and header); a
// search by values trusts only an index whose stamp matches the table as it
// is now. Indexes of earlier versions of this program carry that stamp after
// their entries instead, and are read and trusted alike. An index without a
// stamp (another program's, or one whose stamp file is missing or belongs to
// another index) is read as before but never trusted by that search, and
// updateIndex rebuilds it.
//
// Failures are answered with a failure value (false, -1, 0, a null text, a
// null date or time) and leave the files untouched; no message is shown.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QDate>
#include <QString>
#include <QTime>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QFile;

// One entry of an index being built: the record and the field's raw bytes.
class TIndexDbfItem
{
public:
    TIndexDbfItem(quint32 record, const QByteArray& key);

    quint32 record;
    QByteArray key;   // the field's bytes exactly as stored
    int keyLength;
};

// The ordered list of entries of an index being built. Keys are ordered byte
// by byte after folding A-Z to a-z, ending at the key length or a NUL byte.
// Each key is placed starting from the previous insertion point (the finger),
// which decides where equal keys land; the list keeps its entries grouped by
// folded key so that placing one costs a logarithmic search, not a walk.
class TIndexesList
{
public:
    explicit TIndexesList(bool duplicatesAllowed);

    // 0 when the two keys are equal after folding, 1 when a's folded key is
    // greater, -1 otherwise (and -1 when b has no key).
    static int compareItems(const TIndexDbfItem* a, const TIndexDbfItem* b);

    // Places one record; false when a unique list already holds its key.
    bool place(quint32 record, const QByteArray& key);

    int count() const { return m_count; }

    // Visits the entries in index order.
    template <class Visit>
    void forEach(Visit visit) const
    {
        for (const auto& group : m_groups)
            for (const TIndexDbfItem& item : group.second)
                visit(item);
    }

    static std::string foldedKey(const QByteArray& key);

private:
    using Group = std::vector<TIndexDbfItem>;
    using Groups = std::map<std::string, Group>;

    bool m_duplicates;
    Groups m_groups;
    Groups::iterator m_finger;   // group of the finger item
    size_t m_fingerOffset = 0;   // its place inside the group
    int m_count = 0;
};

class TDbfEngine
{
public:
    explicit TDbfEngine(const QString& path = QString());
    ~TDbfEngine();
    TDbfEngine(const TDbfEngine&) = delete;
    TDbfEngine& operator=(const TDbfEngine&) = delete;

    // Opening and the cursor
    bool loadFile(const QString& path);
    bool isOpen() const { return m_table != nullptr; }
    // Why the last loadFile failed (empty after a success).
    QString errorString() const { return m_error; }

    int getNumRecordset() const;
    int getCurrentRecordset() const;
    bool gotoRecordset(int record);
    bool gotoNextRecord();

    // Reading
    bool fieldExists(const char* name, int* index = nullptr) const;
    QByteArray getInternalRecord(const char* name, int record) const;
    QString getRecord(const char* name, int record) const;
    long getRecordToLong(const char* name, int record) const;
    double getRecordToDouble(const char* name, int record) const;
    bool getRecordToBool(const char* name, int record) const;
    QDate getRecordToDate(const char* name, int record) const;
    QTime getRecordToTime(const char* name, int record) const;
    bool recordsetErased(int record) const;
    static QDate getDateFromString(const QString& text);

    QString getCurrentRecord(const char* name) const;
    long getCurrentRecordToLong(const char* name) const;
    double getCurrentRecordToDouble(const char* name) const;
    bool getCurrentRecordToBool(const char* name) const;
    QDate getCurrentRecordToDate(const char* name) const;
    QTime getCurrentRecordToTime(const char* name) const;

    // Writing: true when the value was written. A record at or beyond the
    // count is refused, so nothing is ever written past the last record.
    bool updateRecordValue(const char* name, const QString& value, int record);
    bool updateRecordValue(const char* name, const char* value, int record);
    bool updateRecordValue(const char* name, bool value, int record);
    bool updateRecordValue(const char* name, const QDate& value, int record);
    bool updateRecordValue(const char* name, const QTime& value, int record);
    bool updateRecordValue(const char* name, double value, int record);
    bool updateRecordValue(const char* name, int value, int record);
    bool updateRecordValue(const char* name, long value, int record);
    bool updateRecordValue(const char* name, long long value, int record);

    bool updateCurrentRecordValue(const char* name, const QString& value);
    bool updateCurrentRecordValue(const char* name, const char* value);
    bool updateCurrentRecordValue(const char* name, bool value);
    bool updateCurrentRecordValue(const char* name, const QDate& value);
    bool updateCurrentRecordValue(const char* name, const QTime& value);
    bool updateCurrentRecordValue(const char* name, double value);
    bool updateCurrentRecordValue(const char* name, int value);
    bool updateCurrentRecordValue(const char* name, long value);
    bool updateCurrentRecordValue(const char* name, long long value);

    // A blank live record, reusing the first deleted one; -1 when unopened.
    int insertNewRecordset();
    // Field name and value, as the text writer takes them.
    using FieldValues = QList<QPair<QByteArray, QString>>;
    // A live record holding the values (blanks in the other fields), written
    // whole before it counts as a record of the table: a process stopped
    // half-way leaves the table without the row, never with a blank or
    // half-filled one. -1 when unopened, a field is unknown or a number does
    // not fit its field.
    int insertNewRecordset(const FieldValues& values);
    bool deleteRecordset(int record);

    // Searching and indexes
    int selectRecordsetByValue(const char* names, bool exact,
                               const QString& value1, const QString& value2 = QString(),
                               const QString& value3 = QString(), const QString& value4 = QString(),
                               const QString& value5 = QString(), const QString& value6 = QString(),
                               const QString& value7 = QString(), const QString& value8 = QString());
    QString getMax(const char* name, bool useIndex);
    QString getMin(const char* name, bool useIndex);

    QString getIndexFileName(const char* name) const;
    bool hasIndex(const char* name) const;
    bool openIndex(const char* name);
    void closeIndex();
    bool isIndexOpened(const char* name) const;
    void makeIndex(const char* name, bool duplicatesAllowed);
    void updateIndex(const char* name, bool duplicatesAllowed);
    int selectIndexByValue(const char* name, const QString& value, bool exact);
    int selectIndexStartWidthValue(const char* name, const QString& value, bool exact);
    int selectRecordsetByIndex(const char* name, int position);
    QString getIndexValue(const char* name, int position);
    int getNumIndexedRecordset(const char* name);

    // "C" fields hold UTF-8; a byte that is not part of a valid UTF-8
    // sequence reads as its Latin-1 character (0xB0 gives a degree sign).
    static QString decodeCharField(const QByteArray& bytes);

private:
    struct Field
    {
        QByteArray name;
        char type = 'C';
        int width = 0;
        int decimals = 0;
        int offset = 0;   // from the start of the record, after the flag byte
    };
    struct IndexHeader
    {
        bool duplicates = false;
        char type = 0;
        int keyLength = 0;
        quint32 entries = 0;
        bool trailer = false;   // the table's stamp follows the entries (earlier versions)
    };
    // What an index knows of the table it was built from.
    struct TableStamp
    {
        qint64 size = -1;
        qint64 seconds = 0;
        qint64 nanoseconds = 0;
        quint32 count = 0;
        QByteArray date;   // header bytes 1-3
        bool operator==(const TableStamp& o) const
        {
            return size == o.size && seconds == o.seconds && nanoseconds == o.nanoseconds
                   && count == o.count && date == o.date;
        }
    };
    struct IndexStamp
    {
        TableStamp table;
        bool settled = false;     // no later write can carry the same time
        bool canonical = false;   // every key holds its text as the writers store it
        bool foldSafe = false;    // no key beyond ASCII reads as ASCII in lower case
    };
    void closeTable();
    bool fail(const QString& why);
    bool parseHeader(const QByteArray& head, qint64 fileSize);

    quint32 headerCount() const;
    int headerLength() const;
    int recordLength() const;
    qint64 recordPos(int record) const;
    const Field* field(const char* name) const;
    bool validRecord(int record) const;

    bool readAt(QFile* file, qint64 pos, char* buffer, qint64 length) const;
    const char* mapped(qint64 pos, qint64 length) const;
    void unmapTable() const;
    TableStamp tableStamp() const;
    static bool stampSettled(const TableStamp& stamp);
    static QByteArray stampBytes(const TableStamp& table, bool settled, bool canonical, bool foldSafe);
    static bool parseStamp(const QByteArray& bytes, IndexStamp* stamp);
    QString indexStampFileName(const char* name) const;
    void loadIndexStamp(const char* name);
    bool readIndexStamp(const IndexHeader& header, IndexStamp* stamp) const;
    const char* indexEntries(const IndexHeader& header) const;
    bool indexCurrent(const char* name, IndexHeader* header, IndexStamp* stamp);
    bool writeTableAt(qint64 pos, const QByteArray& bytes);
    void syncTable();
    bool refreshHeader();

    QByteArray rawField(const Field& f, int record) const;
    QString fieldText(const Field& f, const QByteArray& raw) const;
    QByteArray encodeValue(const Field& f, const QString& value) const;
    bool writeText(const char* name, const QString& value, int record);

    QString extreme(const char* name, bool useIndex, bool largest);
    template <typename Visit>
    bool scanRecords(Visit visit) const;
    QString typedText(const char* name, char type, int record) const;
    bool writeNumber(const char* name, const QString& text, int record);

    int placeRecord(const QByteArray& record);
    QByteArray latin1Key(const Field& f, const QString& value) const;
    void noteKey(const Field& f, const QByteArray& key, bool* canonical, bool* foldSafe) const;

    bool readIndexHeader(QFile* file, const Field& f, IndexHeader* header) const;
    bool indexFileUsable(const char* name) const;
    bool readIndexEntry(int position, const IndexHeader& header, quint32* record, QByteArray* key) const;
    QString indexKeyText(const Field& f, const QByteArray& key) const;
    const Field* openIndexHeader(const char* name, IndexHeader* header);
    template <typename Match>
    int findIndexEntry(const IndexHeader& header, Match match) const;
    template <typename Fold, typename Match>
    int searchIndexEntry(const IndexHeader& header, const std::string& probe, Fold fold,
                         Match match) const;

    QString m_tableName;
    QByteArray m_indexName;
    QString m_directory;
    QFile* m_table = nullptr;
    QFile* m_index = nullptr;
    // The table's bytes as far as they were mapped; grown when a read
    // reaches past them (another engine appended rows).
    mutable const char* m_map = nullptr;
    mutable qint64 m_mapSize = 0;
    // The open index file mapped whole (nullptr until first needed).
    mutable const uchar* m_indexMap = nullptr;
    mutable qint64 m_indexMapSize = 0;
    // The open index's stamp, from its stamp file.
    IndexStamp m_indexStamp;
    bool m_indexStamped = false;
    std::vector<Field> m_fields;
    QByteArray m_header;   // the first 32 bytes of the table
    quint32 m_cursor = 0;
    quint32 m_numFields = 0;
    QString m_error;
};
