#include "core/tdbadengine_unitindex.h"

#include "core/atomicfile.h"
#include "core/installedfile.h"
#include "core/logging.h"

#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <sys/stat.h>
#include <ctime>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace dbadunits {

namespace {

// File layout, little-endian:
//   header (64 bytes): magic "TUX2", section count (u32), the table's size,
//     seconds, nanoseconds, inode, device (8 bytes each), the directory's
//     checksum (u64), 0 (u64);
//   directory: one 48-byte entry per section: first record offset (i64),
//     records (u32), units (u32), body offset (u64), body length (u64),
//     head checksum (u64), record size (u32), 0 (u32);
//   bodies: a head of each unit's first record and the range's last
//     record, firsts[units] and start[units + 1] (u32 each) and the
//     checksum of each unit's later records (u64 each); then
//     later[records - units] (u32 each), unit by unit. The records lead,
//     so a reader keeps the head it read as the units' first records.
// The first layout ("TUX1") checked a whole body at once; its files are
// not read, and are written anew in this one.
constexpr char kMagic[4] = {'T', 'U', 'X', '2'};
constexpr int kHeaderSize = 64;
constexpr int kEntrySize = 48;

// A change within this time of the stamp may keep the stamp's time (the
// resolution of the file system's times, whole seconds on some).
constexpr qint64 kFineWindowNs = 100LL * 1000 * 1000;
constexpr qint64 kCoarseWindowNs = 2500LL * 1000 * 1000;

void putU32(QByteArray& out, quint32 v)
{
    char b[4];
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xff);
    out.append(b, 4);
}

void putU64(QByteArray& out, quint64 v)
{
    char b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = char((v >> (8 * i)) & 0xff);
    out.append(b, 8);
}

quint32 getU32(const char* p)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | uchar(p[i]);
    return v;
}

quint64 getU64(const char* p)
{
    quint64 v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | uchar(p[i]);
    return v;
}

struct Entry
{
    qint64 first = 0;
    quint32 records = 0;
    quint32 units = 0;
    quint64 offset = 0;
    quint64 length = 0;
    quint64 checksum = 0;
    quint32 recordSize = 0;
};

QByteArray headerBytes(const TableStamp& stamp, quint32 count, quint64 directorySum)
{
    QByteArray out(kMagic, 4);
    putU32(out, count);
    putU64(out, quint64(stamp.size));
    putU64(out, quint64(stamp.seconds));
    putU64(out, quint64(stamp.nanoseconds));
    putU64(out, stamp.inode);
    putU64(out, stamp.device);
    putU64(out, directorySum);
    putU64(out, 0);
    return out;
}

QByteArray entryBytes(const Entry& e)
{
    QByteArray out;
    putU64(out, quint64(e.first));
    putU32(out, e.records);
    putU32(out, e.units);
    putU64(out, e.offset);
    putU64(out, e.length);
    putU64(out, e.checksum);
    putU32(out, e.recordSize);
    putU32(out, 0);
    return out;
}

Entry entryAt(const char* p)
{
    Entry e;
    e.first = qint64(getU64(p));
    e.records = getU32(p + 8);
    e.units = getU32(p + 12);
    e.offset = getU64(p + 16);
    e.length = getU64(p + 24);
    e.checksum = getU64(p + 32);
    e.recordSize = getU32(p + 40);
    return e;
}

constexpr quint32 kLargestRecord = 4096;

// Bytes a section's head of these numbers takes; 0 when they cannot make one.
quint64 headLength(quint32 records, quint32 units, quint32 recordSize)
{
    if (records == 0 || units == 0 || units > records || recordSize == 0 || recordSize > kLargestRecord)
        return 0;
    return 4 * (quint64(units) + quint64(units) + 1) + 8 * quint64(units) + quint64(recordSize) * (quint64(units) + 1);
}

// Bytes a whole section takes; 0 when the numbers cannot make one.
quint64 bodyLength(quint32 records, quint32 units, quint32 recordSize)
{
    const quint64 head = headLength(records, units, recordSize);
    return head == 0 ? 0 : head + 4 * quint64(records - units);
}

uint64_t laterHash(const char* data, qint64 size)
{
    return recordsHash(kHashSeed, data, size);
}

QByteArray bodyBytes(const Units& u)
{
    QByteArray later;
    later.reserve(qsizetype(4 * u.later.size()));
    for (const int v : u.later)
        putU32(later, quint32(v));
    QByteArray out;
    out.reserve(qsizetype(4 * (u.firsts.size() + u.start.size()) + 8 * u.firsts.size()) + u.firstRecords.size()
                + u.lastRecord.size() + later.size());
    out += u.firstRecords;
    out += u.lastRecord;
    for (const int v : u.firsts)
        putU32(out, quint32(v));
    for (const int v : u.start)
        putU32(out, quint32(v));
    for (int i = 0; i < u.unitCount(); ++i)
        putU64(out, laterHash(later.constData() + 4 * qint64(u.start[size_t(i)]), 4 * qint64(u.laterCount(i))));
    out += later;
    return out;
}

// A section's head (its records and numbers, and the checksums of its
// units' later records), when it holds together. The head's bytes become
// the units' first records, without a copy where they are not shared.
bool headUnits(QByteArray head, const Entry& e, Units* out, std::vector<quint64>* sums)
{
    Units u;
    u.records = int(e.records);
    u.recordSize = int(e.recordSize);
    const int units = int(e.units);
    const qsizetype records = qsizetype(units) * u.recordSize;
    if (quint64(head.size()) != headLength(e.records, e.units, e.recordSize))
        return false;
    u.firsts.resize(size_t(units));
    u.start.resize(size_t(units) + 1);
    sums->resize(size_t(units));
    u.lastRecord = QByteArray(head.constData() + records, u.recordSize);
    const char* p = head.constData() + records + u.recordSize;
    for (int i = 0; i < units; ++i, p += 4)
        u.firsts[size_t(i)] = int(getU32(p));
    for (int i = 0; i <= units; ++i, p += 4)
        u.start[size_t(i)] = int(getU32(p));
    for (int i = 0; i < units; ++i, p += 8)
        (*sums)[size_t(i)] = getU64(p);
    head.truncate(records);
    u.firstRecords = std::move(head);
    if (!u.consistentHead())
        return false;
    *out = std::move(u);
    return true;
}

// Whether a whole section read from an index is as it was written.
bool sectionIntact(const QByteArray& body, const Entry& e)
{
    const quint64 head = headLength(e.records, e.units, e.recordSize);
    if (head == 0 || quint64(body.size()) != bodyLength(e.records, e.units, e.recordSize)
        || recordsHash(kHashSeed, body.constData(), qint64(head)) != e.checksum)
        return false;
    Units u;
    std::vector<quint64> sums;
    if (!headUnits(body.first(qsizetype(head)), e, &u, &sums))
        return false;
    const char* later = body.constData() + head;
    for (int i = 0; i < u.unitCount(); ++i)
        if (laterHash(later + 4 * qint64(u.start[size_t(i)]), 4 * qint64(u.laterCount(i))) != sums[size_t(i)])
            return false;
    return true;
}

// The index as it is on disk: its sections for the given stamp, or none
// when the file is missing, of another stamp or damaged in its header or
// directory. A section's head is checked when it is read, a unit's later
// records when they are.
struct IndexFile
{
    QByteArray bytes;
    std::vector<Entry> entries;
};

bool readIndex(QFile& file, const TableStamp& stamp, IndexFile* index, bool wholeFile)
{
    if (!installedfile::open(file))
        return false;
    const qint64 size = file.size();
    if (size < kHeaderSize)
        return false;
    QByteArray head = file.read(kHeaderSize);
    if (head.size() != kHeaderSize || std::memcmp(head.constData(), kMagic, 4) != 0)
        return false;
    const quint32 count = getU32(head.constData() + 4);
    const TableStamp written{qint64(getU64(head.constData() + 8)), qint64(getU64(head.constData() + 16)),
                             qint64(getU64(head.constData() + 24)), getU64(head.constData() + 32),
                             getU64(head.constData() + 40)};
    if (!(written == stamp) || count > quint32(kMaxSections) || kHeaderSize + qint64(count) * kEntrySize > size)
        return false;
    const QByteArray directory = file.read(qint64(count) * kEntrySize);
    if (directory.size() != qint64(count) * kEntrySize
        || recordsHash(kHashSeed, directory.constData(), directory.size()) != getU64(head.constData() + 48))
        return false;
    index->entries.clear();
    for (quint32 i = 0; i < count; ++i) {
        const Entry e = entryAt(directory.constData() + i * kEntrySize);
        const quint64 length = bodyLength(e.records, e.units, e.recordSize);
        if (length == 0 || e.length != length || e.offset > quint64(size) || e.length > quint64(size) - e.offset)
            return false;
        index->entries.push_back(e);
    }
    if (wholeFile) {
        file.seek(0);
        index->bytes = file.readAll();
        if (index->bytes.size() != size)
            return false;
    }
    return true;
}

} // namespace

bool Units::consistentHead() const
{
    const size_t units = firsts.size();
    if (records <= 0 || units == 0 || units > size_t(records) || firsts.front() != 0 || start.size() != units + 1
        || start.front() != 0 || size_t(start.back()) != size_t(records) - units || recordSize <= 0
        || firstRecords.size() != qint64(units) * recordSize || lastRecord.size() != recordSize)
        return false;
    for (size_t u = 0; u < units; ++u) {
        const int f = firsts[u];
        // A unit's later records lie after its first and are not the
        // first of a unit after it.
        if (f < 0 || f >= records || (u > 0 && f <= firsts[u - 1]) || start[u + 1] < start[u]
            || qint64(start[u + 1] - start[u]) > qint64(records - 1 - f) - qint64(units - 1 - u))
            return false;
    }
    return true;
}

bool Units::consistent() const
{
    if (!consistentHead() || size_t(start.back()) != later.size())
        return false;
    const size_t units = firsts.size();
    std::vector<bool> seen(size_t(records), false);
    for (size_t u = 0; u < units; ++u) {
        const int f = firsts[u];
        if (seen[size_t(f)])
            return false;
        seen[size_t(f)] = true;
        int previous = f;
        for (int k = start[u]; k < start[u + 1]; ++k) {
            const int r = later[size_t(k)];
            if (r <= previous || r >= records || seen[size_t(r)])
                return false;
            seen[size_t(r)] = true;
            previous = r;
        }
    }
    return true;
}

TableStamp stampOf(const QFile& table)
{
    TableStamp stamp;
    struct stat st;
    if (!table.isOpen() || ::fstat(table.handle(), &st) != 0)
        return stamp;
    stamp.size = qint64(st.st_size);
    stamp.seconds = qint64(st.st_mtim.tv_sec);
    stamp.nanoseconds = qint64(st.st_mtim.tv_nsec);
    stamp.inode = quint64(st.st_ino);
    stamp.device = quint64(st.st_dev);
    return stamp;
}

bool settled(const TableStamp& stamp)
{
    struct timespec now;
    if (!stamp.valid() || ::clock_gettime(CLOCK_REALTIME, &now) != 0)
        return false;
    const qint64 window = stamp.nanoseconds == 0 ? kCoarseWindowNs : kFineWindowNs;
    const qint64 elapsed =
        (qint64(now.tv_sec) - stamp.seconds) * 1000000000LL + (qint64(now.tv_nsec) - stamp.nanoseconds);
    return elapsed > window;
}

uint64_t recordsHash(uint64_t h, const char* data, qint64 size)
{
    constexpr uint64_t kMul = 0x9E3779B97F4A7C15ULL;
    qint64 i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t v;
        std::memcpy(&v, data + i, 8);
        h = (h ^ v) * kMul;
        h ^= h >> 29;
    }
    uint64_t tail = 0;
    std::memcpy(&tail, data + i, size_t(size - i));
    h = (h ^ tail ^ (uint64_t(size - i) << 56)) * kMul;
    return h ^ (h >> 31);
}

QString indexPathFor(const QString& tablePath)
{
    QString path = tablePath;
    if (path.endsWith(QLatin1String(".dat"), Qt::CaseInsensitive))
        path.chop(4);
    return path + QStringLiteral(".units");
}

struct Section::Data
{
    QFile file;
    qint64 laterOffset = 0;
    int records = 0;
    std::vector<int> firsts;
    std::vector<int> start;
    std::vector<quint64> sums;
};

Section::Section() = default;
Section::~Section() = default;

bool Section::open(const QString& indexPath, const TableStamp& stamp, qint64 first, int records, Units* out)
{
    d.reset();
    if (!stamp.valid() || records <= 0)
        return false;
    auto data = std::make_unique<Data>();
    data->file.setFileName(indexPath);
    IndexFile index;
    if (!readIndex(data->file, stamp, &index, false))
        return false;
    for (const Entry& e : index.entries) {
        if (e.first != first || e.records != quint32(records))
            continue;
        const qint64 length = qint64(headLength(e.records, e.units, e.recordSize));
        if (!data->file.seek(qint64(e.offset)))
            return false;
        QByteArray head = data->file.read(length);
        Units units;
        if (head.size() != length || recordsHash(kHashSeed, head.constData(), head.size()) != e.checksum
            || !headUnits(std::move(head), e, &units, &data->sums))
            return false;
        data->laterOffset = qint64(e.offset) + length;
        data->records = units.records;
        data->firsts = units.firsts;
        data->start = units.start;
        *out = std::move(units);
        d = std::move(data);
        return true;
    }
    return false;
}

bool Section::laterOf(int unit, std::vector<int>* out)
{
    if (!d || unit < 0 || size_t(unit) >= d->firsts.size())
        return false;
    const int begin = d->start[size_t(unit)];
    const int count = d->start[size_t(unit) + 1] - begin;
    QByteArray bytes;
    if (count > 0) {
        if (!d->file.seek(d->laterOffset + 4 * qint64(begin)))
            return false;
        bytes = d->file.read(4 * qint64(count));
    }
    if (bytes.size() != 4 * qint64(count) || laterHash(bytes.constData(), bytes.size()) != d->sums[size_t(unit)])
        return false;
    std::vector<int> later(static_cast<size_t>(count));
    int previous = d->firsts[size_t(unit)];
    for (int i = 0; i < count; ++i) {
        const int r = int(getU32(bytes.constData() + 4 * i));
        if (r <= previous || r >= d->records || std::binary_search(d->firsts.begin(), d->firsts.end(), r))
            return false;
        later[size_t(i)] = previous = r;
    }
    *out = std::move(later);
    return true;
}

bool save(const QString& indexPath, const TableStamp& stamp, qint64 first, const Units& units)
{
    if (!stamp.valid() || units.records <= 0 || !units.consistent())
        return false;
    // The sections kept from the index as it is, oldest first; the new
    // one goes last.
    IndexFile old;
    struct Kept
    {
        Entry entry;
        QByteArray body;
    };
    std::vector<Kept> kept;
    QFile file(indexPath);
    if (readIndex(file, stamp, &old, true)) {
        for (const Entry& e : old.entries) {
            if (e.first == first)
                continue;
            const QByteArray body = old.bytes.mid(qsizetype(e.offset), qsizetype(e.length));
            if (sectionIntact(body, e))
                kept.push_back({e, body});
        }
    }
    file.close();
    Kept fresh;
    fresh.body = bodyBytes(units);
    fresh.entry.first = first;
    fresh.entry.records = quint32(units.records);
    fresh.entry.units = quint32(units.firsts.size());
    fresh.entry.length = quint64(fresh.body.size());
    fresh.entry.checksum = recordsHash(
        kHashSeed, fresh.body.constData(),
        qint64(headLength(fresh.entry.records, fresh.entry.units, quint32(units.recordSize))));
    fresh.entry.recordSize = quint32(units.recordSize);
    kept.push_back(fresh);
    qint64 bytes = 0;
    for (const Kept& k : kept)
        bytes += k.body.size();
    size_t from = 0;
    while (kept.size() - from > 1
           && (kept.size() - from > size_t(kMaxSections) || bytes > kMaxBodyBytes)) {
        bytes -= kept[from].body.size();
        ++from;
    }

    const quint32 count = quint32(kept.size() - from);
    quint64 offset = quint64(kHeaderSize) + quint64(count) * kEntrySize;
    QByteArray directory;
    for (size_t i = from; i < kept.size(); ++i) {
        kept[i].entry.offset = offset;
        offset += kept[i].entry.length;
        directory += entryBytes(kept[i].entry);
    }
    QByteArray all = headerBytes(stamp, count, recordsHash(kHashSeed, directory.constData(), directory.size()));
    all += directory;
    for (size_t i = from; i < kept.size(); ++i)
        all += kept[i].body;
    QString error;
    if (!TAtomicFile::writeFile(indexPath, all, &error)) {
        qCDebug(lcCore, "unit index %s not written: %s", qPrintable(indexPath), qPrintable(error));
        return false;
    }
    return true;
}

namespace {

// One thread, so the saves of one index never race; ended (after the saves
// asked) when the program's statics go.
QThreadPool& savers()
{
    static QThreadPool pool;
    static const bool once = [] {
        pool.setMaxThreadCount(1);
        return true;
    }();
    (void)once;
    return pool;
}

// The pool hands a task to its thread, and tells a waiter that it is done,
// under QtCore's own lock, which a thread sanitizer does not see in a Qt
// not built for it: what a task captured here would look unordered with
// its use and release there. This mark is released before each hand-over
// and acquired after it, both ways.
std::atomic<quint64> handOvers{0};

void handOver(std::function<void()> task)
{
    std::function<void()> run = [task = std::move(task)]() mutable {
        handOvers.load(std::memory_order_acquire);
        task();
        // Its captures go before the mark, so a waiter is ordered after them.
        task = nullptr;
        handOvers.fetch_add(1, std::memory_order_release);
    };
    handOvers.fetch_add(1, std::memory_order_release);
    savers().start(std::move(run));
}

} // namespace

void saveLater(const QString& indexPath, const TableStamp& stamp, qint64 first, Units units)
{
    handOver([indexPath, stamp, first, units = std::move(units)] { save(indexPath, stamp, first, units); });
}

void waitForSaves()
{
    savers().waitForDone();
    handOvers.load(std::memory_order_acquire);
}

void onSaveThread(std::function<void()> task)
{
    handOver(std::move(task));
}

} // namespace dbadunits
