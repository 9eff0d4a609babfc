#pragma once
// The control units of the systems of tabCentr.dat, kept in a file beside
// it (tabCentr.units) so that entering a system reads the index and the
// units' first records instead of every record of the system.
//
// A system's records are split into units by their identity (maker, name,
// version, engine code): a unit is its first record and its later ones.
// That split depends only on the bytes of the system's records, so it is
// worked out once by a scan and kept for each system entered, with a copy
// of each unit's first record (what the unit list shows) and of the
// system's last record, against a stamp of the table (size, modification
// time to the nanosecond, inode and device). A reader also compares the
// system's first and last records in the table with the copies, which
// catches a table rewritten in place under the same stamp. An index whose
// stamp, checksums, numbers or records do not hold is never served: the
// system is scanned again and its index written anew. An index is written
// only for a table whose modification time lies further back than the
// file system's time resolution, so a later change of the table always
// changes the stamp.
//
// Entering a system reads and checks only its section's head (the units'
// first records and how many later records each has); a unit's later
// records are read and checked, against a checksum of their own, when the
// unit is entered, so the cost of entering a system follows its number of
// units and not its number of records.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QFile;

namespace dbadunits {

// The units of one system, by record position in the system's range.
struct Units
{
    int records = 0;             // records of the range
    std::vector<int> firsts;     // each unit's first record, ascending
    std::vector<int> start;      // unit u's later records: later[start[u] .. start[u + 1]]
    std::vector<int> later;      // ascending within a unit; empty in a head read from the index
    int recordSize = 0;
    QByteArray firstRecords;     // each unit's first record, in unit order
    QByteArray lastRecord;       // the range's last record

    int unitCount() const { return int(firsts.size()); }
    int laterCount(int unit) const { return start[size_t(unit) + 1] - start[size_t(unit)]; }
    // The head holds together: the units' first records ascending from the
    // range's first, their counts of later records adding up to the rest
    // of the range, the records' copies of their size.
    bool consistentHead() const;
    // Besides: every record in exactly one unit, each unit's later records
    // after its first and ascending.
    bool consistent() const;
};

// What identifies the table as it is now.
struct TableStamp
{
    qint64 size = -1;
    qint64 seconds = 0;
    qint64 nanoseconds = 0;
    quint64 inode = 0;
    quint64 device = 0;

    bool valid() const { return size >= 0; }
    bool operator==(const TableStamp& o) const
    {
        return size == o.size && seconds == o.seconds && nanoseconds == o.nanoseconds && inode == o.inode
               && device == o.device;
    }
};

// The stamp of an open file; invalid when it cannot be read.
TableStamp stampOf(const QFile& table);
// Whether a change of the table from now on would change its stamp.
bool settled(const TableStamp& stamp);

// A hash of records, chained: recordsHash(recordsHash(h, a), b) hashes a then b.
uint64_t recordsHash(uint64_t h, const char* data, qint64 size);
constexpr uint64_t kHashSeed = 0xcbf29ce484222325ULL;

// The index file of a table file.
QString indexPathFor(const QString& tablePath);

// One system's section of an index, kept open from its head to its units'
// later records: an index rewritten meanwhile (renamed into place) leaves
// the open copy as it was.
class Section
{
public:
    Section();
    ~Section();
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

    // The head of the range whose first record is at byte offset first and
    // which holds the given number of records (out->later stays empty), when
    // the index holds it for a table of this stamp and it holds together.
    // Comparing the copies of the range's first and last records with the
    // table is the caller's part.
    bool open(const QString& indexPath, const TableStamp& stamp, qint64 first, int records, Units* out);
    // The later records of one unit of the head, when they match their
    // checksum and hold together with the head: ascending, after the unit's
    // first record, inside the range and none of them a unit's first.
    bool laterOf(int unit, std::vector<int>* out);

private:
    struct Data;
    std::unique_ptr<Data> d;
};
// Adds or replaces the range's units in the index (written to a copy and
// renamed into place); the oldest ranges go when the index grows past its
// bound, and an index of another stamp or a damaged one is started afresh.
bool save(const QString& indexPath, const TableStamp& stamp, qint64 first, const Units& units);
// As save, on the index's own thread: returns at once (the whole index, up
// to its bound, is written and flushed there, never on the screen's
// thread). Saves run one at a time in the order asked; a reader meanwhile
// finds the index as it was, whole, and at worst scans the system again.
void saveLater(const QString& indexPath, const TableStamp& stamp, qint64 first, Units units);
// Returns once the saves asked so far are done (the tests; the program's
// end waits for them by itself).
void waitForSaves();
// Runs task on the saves' thread, in turn with the saves (tests hold the
// thread so, to see that entering a system does not wait for its save).
void onSaveThread(std::function<void()> task);

// Bounds of one index file.
constexpr int kMaxSections = 64;
constexpr qint64 kMaxBodyBytes = 16 * 1024 * 1024;

} // namespace dbadunits
