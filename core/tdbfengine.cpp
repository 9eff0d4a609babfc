#include "core/tdbfengine.h"

#include "core/atomicfile.h"
#include "core/installedfile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

// Durability of a change. Every change is written in place, in an order that
// leaves a table that opens with its old or its new rows whenever a crash or
// a power cut stops it half-way:
//  - a new record at the end is written first, with the end mark after it,
//    and flushed to the disk; only then the header with the new count, in one
//    32-byte write at offset 0. Until the header is written the table opens
//    with its old count and the bytes after the last record are ignored;
//  - a field value is one write inside its record; the header is not touched;
//  - index files are written to a temporary file and renamed into place,
//    then their stamp files in the same way; a stamp file names the index
//    it belongs to, so one left from an older index is not believed.
// Reads go through a read-only shared mapping, which sees every write made
// through any descriptor of the file at once.
// A temporary copy of the whole table would not do: other engines keep the
// same table open and must see the rows written through this one.

namespace {

constexpr int kHeaderSize = 32;
constexpr int kDescriptorSize = 32;
constexpr int kIndexHeaderSize = 20;
constexpr int kIndexNameSize = 13;
constexpr char kDeleted = '*';
constexpr char kLive = ' ';
constexpr char kEndMark = 0x1A;
constexpr char kHeaderTerminator = 0x0D;
// Records read at once while scanning a table that cannot be mapped.
constexpr int kScanChunkBytes = 64 * 1024;
// The table's stamp: in the index's stamp file, and after the entries of
// indexes written by earlier versions of this program.
constexpr char kStampMagic[4] = {'T', 'I', 'X', '1'};
constexpr int kStampSize = 36;
// The stamp file: the stamp, then the size and the 20-byte header of the
// index it was taken for.
constexpr int kStampFileSize = kStampSize + 8 + kIndexHeaderSize;
constexpr uchar kStampSettled = 0x01;
constexpr uchar kStampCanonical = 0x02;
constexpr uchar kStampFoldSafe = 0x04;
// How long after a write another write may still carry the same
// modification time: a clock tick where the file system keeps nanoseconds,
// two seconds where it keeps whole (or even) seconds.
constexpr qint64 kFineTimeWindowNs = 100 * 1000 * 1000;
constexpr qint64 kCoarseTimeWindowNs = 2500LL * 1000 * 1000;

quint16 le16(const QByteArray& b, int at)
{
    return quint16(uchar(b[at])) | quint16(uchar(b[at + 1])) << 8;
}

quint32 le32(const QByteArray& b, int at)
{
    return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8 | quint32(uchar(b[at + 2])) << 16
           | quint32(uchar(b[at + 3])) << 24;
}

quint32 le32(const char* p)
{
    const uchar* u = reinterpret_cast<const uchar*>(p);
    return quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
}

qint64 le64(const char* p)
{
    quint64 v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | uchar(p[i]);
    return qint64(v);
}

void putLe32(QByteArray& b, int at, quint32 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
    b[at + 2] = char((v >> 16) & 0xFF);
    b[at + 3] = char((v >> 24) & 0xFF);
}

void putLe64(QByteArray& b, int at, qint64 v)
{
    for (int i = 0; i < 8; ++i)
        b[at + i] = char((quint64(v) >> (8 * i)) & 0xFF);
}

// The index order: bytes compared unsigned after folding A-Z to a-z, up to
// the key length or a NUL byte.
int compareFolded(const char* a, int alen, const char* b, int blen)
{
    auto fold = [](uchar c) { return (c >= 'A' && c <= 'Z') ? uchar(c - 'A' + 'a') : c; };
    int i = 0;
    for (;; ++i) {
        const bool aEnd = i >= alen || a[i] == '\0';
        const bool bEnd = i >= blen || b[i] == '\0';
        if (aEnd || bEnd)
            return aEnd == bEnd ? 0 : (aEnd ? -1 : 1);
        const uchar ca = fold(uchar(a[i]));
        const uchar cb = fold(uchar(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
}

// Blanks (and the NUL padding some writers use) at both ends are not part
// of a value.
QString stripBlanks(const QString& text)
{
    int begin = 0;
    int end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c.unicode() == 0; };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString stripSpaces(const QString& text)
{
    int begin = 0;
    int end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

bool isAscii(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() > 0x7F)
            return false;
    return true;
}

// y*10000 + m*100 + d of the characters 0-3, 4-5 and 6-7; 0 when they are
// not digits.
int dateNumber(const QString& text)
{
    bool okY = false, okM = false, okD = false;
    const int y = text.mid(0, 4).toInt(&okY);
    const int m = text.mid(4, 2).toInt(&okM);
    const int d = text.mid(6, 2).toInt(&okD);
    if (!okY || !okM || !okD)
        return 0;
    return y * 10000 + m * 100 + d;
}

// Length of the well-formed UTF-8 sequence starting at s[i], 0 when there is
// none; *cp receives the code point.
int utf8Sequence(const uchar* s, int n, int i, uint* cp)
{
    const uchar b0 = s[i];
    auto cont = [&](int k, uchar lo = 0x80, uchar hi = 0xBF) {
        return i + k < n && s[i + k] >= lo && s[i + k] <= hi;
    };
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (!cont(1))
            return 0;
        *cp = (uint(b0 & 0x1F) << 6) | (s[i + 1] & 0x3F);
        return 2;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        const uchar lo = b0 == 0xE0 ? 0xA0 : 0x80;
        const uchar hi = b0 == 0xED ? 0x9F : 0xBF;
        if (!cont(1, lo, hi) || !cont(2))
            return 0;
        *cp = (uint(b0 & 0x0F) << 12) | (uint(s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        const uchar lo = b0 == 0xF0 ? 0x90 : 0x80;
        const uchar hi = b0 == 0xF4 ? 0x8F : 0xBF;
        if (!cont(1, lo, hi) || !cont(2) || !cont(3))
            return 0;
        *cp = (uint(b0 & 0x07) << 18) | (uint(s[i + 1] & 0x3F) << 12) | (uint(s[i + 2] & 0x3F) << 6)
              | (s[i + 3] & 0x3F);
        return 4;
    }
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Index builder

TIndexDbfItem::TIndexDbfItem(quint32 rec, const QByteArray& k)
    : record(rec), key(k), keyLength(int(k.size()))
{
}

TIndexesList::TIndexesList(bool duplicatesAllowed)
    : m_duplicates(duplicatesAllowed), m_finger(m_groups.end())
{
}

std::string TIndexesList::foldedKey(const QByteArray& key)
{
    std::string folded;
    folded.reserve(size_t(key.size()));
    for (char c : key) {
        if (c == '\0')
            break;
        folded.push_back((c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c);
    }
    return folded;
}

int TIndexesList::compareItems(const TIndexDbfItem* a, const TIndexDbfItem* b)
{
    if (!b || b->key.isNull())
        return -1;
    const int c = foldedKey(a->key.left(a->keyLength)).compare(foldedKey(b->key.left(a->keyLength)));
    return c == 0 ? 0 : (c > 0 ? 1 : -1);
}

// The finger rule: a key greater than the finger item goes before the first
// item not less than it; a smaller key goes after the last item not greater
// than it (or first of all); an equal key goes in the finger's place. The
// finger then stays on the same position. Groups of equal folded keys keep
// the order this rule gives them.
bool TIndexesList::place(quint32 record, const QByteArray& key)
{
    const std::string folded = foldedKey(key);
    TIndexDbfItem item(record, key);

    if (m_groups.empty()) {
        m_finger = m_groups.emplace(folded, Group{item}).first;
        m_fingerOffset = 0;
        ++m_count;
        return true;
    }

    const int c = folded.compare(m_finger->first);
    if (c > 0) {
        auto it = m_groups.lower_bound(folded);
        if (it != m_groups.end() && it->first == folded) {
            m_finger = it;
            m_fingerOffset = 0;
            if (!m_duplicates)
                return false;
            it->second.insert(it->second.begin(), item);
        } else {
            m_finger = m_groups.emplace_hint(it, folded, Group{item});
            m_fingerOffset = 0;
        }
    } else if (c < 0) {
        auto upper = m_groups.upper_bound(folded);
        if (upper == m_groups.begin()) {
            m_finger = m_groups.emplace_hint(upper, folded, Group{item});
            m_fingerOffset = 0;
        } else {
            auto previous = std::prev(upper);
            m_finger = previous;
            m_fingerOffset = previous->second.size() - 1;
            if (previous->first == folded) {
                if (!m_duplicates)
                    return false;
                previous->second.push_back(item);
            } else {
                m_groups.emplace_hint(upper, folded, Group{item});
            }
        }
    } else {
        if (!m_duplicates)
            return false;
        m_finger->second.insert(m_finger->second.begin() + long(m_fingerOffset), item);
    }
    ++m_count;
    return true;
}

// ---------------------------------------------------------------------------
// Opening

TDbfEngine::TDbfEngine(const QString& path)
{
    if (!path.isEmpty())
        loadFile(path);
}

TDbfEngine::~TDbfEngine()
{
    closeTable();
}

void TDbfEngine::closeTable()
{
    closeIndex();
    unmapTable();
    delete m_table;
    m_table = nullptr;
    m_fields.clear();
    m_header.clear();
    m_numFields = 0;
}

bool TDbfEngine::fail(const QString& why)
{
    m_error = why;
    return false;
}

bool TDbfEngine::loadFile(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return fail(QStringLiteral("no such table: %1").arg(path));

    // A pipe or a device under a table's name is never opened: reading it
    // could wait for good.
    QString what;
    if (!installedfile::isRegular(path, &what))
        return fail(QStringLiteral("%1 is %2, not a table").arg(path, what));
    closeTable();
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered))
        return fail(QStringLiteral("cannot open %1 for reading and writing").arg(path));

    const qint64 size = file->size();
    QByteArray head(kHeaderSize, '\0');
    if (size < kHeaderSize || !readAt(file.get(), 0, head.data(), kHeaderSize))
        return fail(QStringLiteral("%1: header cut short").arg(path));

    // The header is checked before anything is trusted: a count, header or
    // record length that does not fit the file makes the table unusable.
    const int hdrLen = le16(head, 8);
    const int recLen = le16(head, 10);
    const quint32 count = le32(head, 4);
    if (hdrLen < kHeaderSize + 1 || hdrLen > size)
        return fail(QStringLiteral("%1: header length %2 does not fit the file").arg(path).arg(hdrLen));
    int numFields = (hdrLen - 5) / kDescriptorSize;
    if (kHeaderSize + numFields * kDescriptorSize > hdrLen)
        return fail(QStringLiteral("%1: field descriptors overrun the header").arg(path));

    QByteArray descriptors(numFields * kDescriptorSize, '\0');
    if (!readAt(file.get(), kHeaderSize, descriptors.data(), descriptors.size()))
        return fail(QStringLiteral("%1: field descriptors cut short").arg(path));

    std::vector<Field> fields;
    int offset = 0;
    for (int i = 0; i < numFields; ++i) {
        const char* d = descriptors.constData() + i * kDescriptorSize;
        // Some writers leave room after the descriptors; nothing after the
        // terminator is a field.
        if (d[0] == kHeaderTerminator)
            break;
        Field f;
        f.name = QByteArray(d, int(qstrnlen(d, 11)));
        f.type = d[11];
        f.width = uchar(d[16]);
        f.decimals = uchar(d[17]);
        f.offset = offset;
        if (f.width == 0 || f.name.isEmpty())
            return fail(QStringLiteral("%1: field %2 has no name or no width").arg(path).arg(i));
        offset += f.width;
        fields.push_back(f);
    }
    if (fields.empty())
        return fail(QStringLiteral("%1: no fields").arg(path));
    if (recLen < 1 + offset)
        return fail(QStringLiteral("%1: record length %2 is shorter than its fields").arg(path).arg(recLen));
    if (qint64(hdrLen) + qint64(count) * recLen > size)
        return fail(QStringLiteral("%1: %2 records do not fit the file").arg(path).arg(count));

    const int slash = path.lastIndexOf(QLatin1Char('/'));
    m_directory = slash >= 0 ? path.left(slash + 1) : QString();
    m_tableName = slash >= 0 ? path.mid(slash + 1) : path;
    m_table = file.release();
    m_header = head;
    m_fields = std::move(fields);
    m_numFields = quint32(m_fields.size());
    m_error.clear();
    return true;
}

quint32 TDbfEngine::headerCount() const
{
    return m_table ? le32(m_header, 4) : 0;
}

int TDbfEngine::headerLength() const
{
    return le16(m_header, 8);
}

int TDbfEngine::recordLength() const
{
    return le16(m_header, 10);
}

qint64 TDbfEngine::recordPos(int record) const
{
    return qint64(headerLength()) + qint64(record) * recordLength();
}

const TDbfEngine::Field* TDbfEngine::field(const char* name) const
{
    if (!m_table || !name)
        return nullptr;
    for (const Field& f : m_fields)
        if (f.name == name)
            return &f;
    return nullptr;
}

bool TDbfEngine::validRecord(int record) const
{
    return m_table && record >= 0 && quint32(record) < headerCount();
}

bool TDbfEngine::readAt(QFile* file, qint64 pos, char* buffer, qint64 length) const
{
    if (!file || !file->seek(pos))
        return false;
    return file->read(buffer, length) == length;
}

// The table's bytes from pos on, length of them, from the mapping; the
// mapping grows to the file's size when they lie beyond it. nullptr when
// they are not in the file or the file cannot be mapped (the callers then
// read it).
const char* TDbfEngine::mapped(qint64 pos, qint64 length) const
{
    if (!m_table || pos < 0 || length < 0)
        return nullptr;
    if (pos + length <= m_mapSize)
        return m_map + pos;
    struct stat st;
    if (::fstat(m_table->handle(), &st) != 0 || pos + length > qint64(st.st_size))
        return nullptr;
    if (qint64(st.st_size) > qint64(SIZE_MAX / 2))
        return nullptr;
    unmapTable();
    void* p = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, m_table->handle(), 0);
    if (p == MAP_FAILED)
        return nullptr;
    m_map = static_cast<const char*>(p);
    m_mapSize = qint64(st.st_size);
    return m_map + pos;
}

void TDbfEngine::unmapTable() const
{
    if (m_map)
        ::munmap(const_cast<char*>(m_map), size_t(m_mapSize));
    m_map = nullptr;
    m_mapSize = 0;
}

bool TDbfEngine::writeTableAt(qint64 pos, const QByteArray& bytes)
{
    if (!m_table || !m_table->seek(pos))
        return false;
    return m_table->write(bytes) == bytes.size();
}

void TDbfEngine::syncTable()
{
    if (m_table)
        ::fdatasync(m_table->handle());
}

// Another engine may have added rows since this one read the header; the
// count is taken from the file again before a record is placed, so the two
// never hand out the same new record.
bool TDbfEngine::refreshHeader()
{
    QByteArray head(kHeaderSize, '\0');
    if (!readAt(m_table, 0, head.data(), kHeaderSize))
        return false;
    if (le16(head, 8) != headerLength() || le16(head, 10) != recordLength())
        return false;
    if (qint64(headerLength()) + qint64(le32(head, 4)) * recordLength() > m_table->size())
        return false;
    m_header = head;
    return true;
}

// Hands every record (flag byte first) to visit in file order, reading a
// block of records at a time, until visit answers true. False when a block
// cannot be read.
template <typename Visit>
bool TDbfEngine::scanRecords(Visit visit) const
{
    const quint32 count = headerCount();
    const int recLen = recordLength();
    if (const char* all = count ? mapped(recordPos(0), qint64(count) * recLen) : nullptr) {
        for (quint32 r = 0; r < count; ++r)
            if (visit(r, all + qint64(r) * recLen))
                return true;
        return true;
    }
    const quint32 perChunk = quint32(std::max(1, kScanChunkBytes / recLen));
    QByteArray chunk;
    for (quint32 start = 0; start < count; start += perChunk) {
        const quint32 n = std::min(perChunk, count - start);
        chunk.resize(qsizetype(n) * recLen);
        if (!readAt(m_table, recordPos(int(start)), chunk.data(), chunk.size()))
            return false;
        for (quint32 i = 0; i < n; ++i) {
            if (visit(start + i, chunk.constData() + qsizetype(i) * recLen))
                return true;
        }
    }
    return true;
}

int TDbfEngine::getNumRecordset() const
{
    return int(headerCount());
}

int TDbfEngine::getCurrentRecordset() const
{
    return m_table ? int(m_cursor) : 0;
}

bool TDbfEngine::gotoRecordset(int record)
{
    if (!validRecord(record))
        return false;
    m_cursor = quint32(record);
    return true;
}

bool TDbfEngine::gotoNextRecord()
{
    if (!m_table || m_cursor + 1 >= headerCount())
        return false;
    ++m_cursor;
    return true;
}

// ---------------------------------------------------------------------------
// Reading

QString TDbfEngine::decodeCharField(const QByteArray& bytes)
{
    const uchar* s = reinterpret_cast<const uchar*>(bytes.constData());
    const int n = int(bytes.size());
    QString out;
    out.reserve(n);
    for (int i = 0; i < n;) {
        if (s[i] < 0x80) {
            out.append(QChar(s[i]));
            ++i;
            continue;
        }
        uint cp = 0;
        const int len = utf8Sequence(s, n, i, &cp);
        if (len > 0) {
            const char32_t c = char32_t(cp);
            out.append(QString::fromUcs4(&c, 1));
            i += len;
        } else {
            out.append(QChar(s[i]));   // Latin-1
            ++i;
        }
    }
    return out;
}

bool TDbfEngine::fieldExists(const char* name, int* index) const
{
    const Field* f = field(name);
    if (!f)
        return false;
    if (index)
        *index = int(f - m_fields.data());
    return true;
}

QByteArray TDbfEngine::rawField(const Field& f, int record) const
{
    if (const char* p = mapped(recordPos(record) + 1 + f.offset, f.width))
        return QByteArray(p, f.width);
    QByteArray raw(f.width, '\0');
    if (!readAt(m_table, recordPos(record) + 1 + f.offset, raw.data(), f.width))
        return QByteArray();
    return raw;
}

QString TDbfEngine::fieldText(const Field& f, const QByteArray& raw) const
{
    return stripBlanks(f.type == 'C' ? decodeCharField(raw) : QString::fromLatin1(raw));
}

QByteArray TDbfEngine::getInternalRecord(const char* name, int record) const
{
    const Field* f = field(name);
    if (!f || !validRecord(record))
        return QByteArray();
    return rawField(*f, record);
}

QString TDbfEngine::getRecord(const char* name, int record) const
{
    const Field* f = field(name);
    if (!f || !validRecord(record))
        return QString();
    const QByteArray raw = rawField(*f, record);
    if (raw.isNull())
        return QString();
    return fieldText(*f, raw);
}

// The field's text when the field is of the type; a null text otherwise,
// which reads as no number, no date and no time.
QString TDbfEngine::typedText(const char* name, char type, int record) const
{
    const Field* f = field(name);
    if (!f || f->type != type)
        return QString();
    return getRecord(name, record);
}

long TDbfEngine::getRecordToLong(const char* name, int record) const
{
    bool ok = false;
    const long v = typedText(name, 'N', record).toLong(&ok);
    return ok ? v : 0;
}

double TDbfEngine::getRecordToDouble(const char* name, int record) const
{
    bool ok = false;
    const double v = typedText(name, 'N', record).toDouble(&ok);
    return ok ? v : 0;
}

bool TDbfEngine::getRecordToBool(const char* name, int record) const
{
    return getRecord(name, record).toLower() == QLatin1String("true");
}

QDate TDbfEngine::getRecordToDate(const char* name, int record) const
{
    const QString text = typedText(name, 'D', record);
    if (text.size() != 8)
        return QDate();
    return getDateFromString(text);
}

// Reads the time as the time writer stores it ("hh:mm:ss"); a value of
// hours and minutes alone ("hh:mm") reads with 0 seconds.
QTime TDbfEngine::getRecordToTime(const char* name, int record) const
{
    const QString text = typedText(name, 'C', record);
    QTime t;
    if (text.size() == 8)
        t = QTime::fromString(text, QStringLiteral("hh:mm:ss"));
    else if (text.size() == 5)
        t = QTime::fromString(text, QStringLiteral("hh:mm"));
    return t.isValid() ? t : QTime();
}

bool TDbfEngine::recordsetErased(int record) const
{
    if (!validRecord(record))
        return false;
    char flag = 0;
    if (const char* p = mapped(recordPos(record), 1))
        flag = *p;
    else if (!readAt(m_table, recordPos(record), &flag, 1))
        return false;
    return flag == kDeleted;
}

QDate TDbfEngine::getDateFromString(const QString& text)
{
    bool okY = false, okM = false, okD = false;
    const int y = text.mid(0, 4).toInt(&okY);
    const int m = text.mid(4, 2).toInt(&okM);
    const int d = text.mid(6, 2).toInt(&okD);
    if (!okY || !okM || !okD)
        return QDate();
    const QDate date(y, m, d);
    return date.isValid() ? date : QDate();
}

QString TDbfEngine::getCurrentRecord(const char* name) const { return getRecord(name, getCurrentRecordset()); }
long TDbfEngine::getCurrentRecordToLong(const char* name) const { return getRecordToLong(name, getCurrentRecordset()); }
double TDbfEngine::getCurrentRecordToDouble(const char* name) const { return getRecordToDouble(name, getCurrentRecordset()); }
bool TDbfEngine::getCurrentRecordToBool(const char* name) const { return getRecordToBool(name, getCurrentRecordset()); }
QDate TDbfEngine::getCurrentRecordToDate(const char* name) const { return getRecordToDate(name, getCurrentRecordset()); }
QTime TDbfEngine::getCurrentRecordToTime(const char* name) const { return getRecordToTime(name, getCurrentRecordset()); }

// ---------------------------------------------------------------------------
// Writing

// The field's bytes for a value: "C" as UTF-8, left-aligned; every other type
// as single-byte characters, right-aligned; both padded with blanks. A text
// longer than the field keeps its first bytes; a "C" text is cut before a
// character that would not fit whole, so no torn UTF-8 sequence is stored.
QByteArray TDbfEngine::encodeValue(const Field& f, const QString& value) const
{
    const QString text = stripSpaces(value);
    QByteArray bytes;
    if (f.type == 'C') {
        bytes = text.toUtf8();
        if (bytes.size() > f.width) {
            int cut = f.width;
            while (cut > 0 && (uchar(bytes[cut]) & 0xC0) == 0x80)
                --cut;
            bytes.truncate(cut);
        }
    } else {
        bytes = text.toLatin1();
        if (bytes.size() > f.width)
            bytes.truncate(f.width);
    }
    QByteArray buffer(f.width, ' ');
    if (f.type == 'C')
        std::memcpy(buffer.data(), bytes.constData(), size_t(bytes.size()));
    else
        std::memcpy(buffer.data() + f.width - bytes.size(), bytes.constData(), size_t(bytes.size()));
    return buffer;
}

bool TDbfEngine::writeText(const char* name, const QString& value, int record)
{
    const Field* f = field(name);
    if (!f || !validRecord(record))
        return false;
    return writeTableAt(recordPos(record) + 1 + f->offset, encodeValue(*f, value));
}

bool TDbfEngine::updateRecordValue(const char* name, const QString& value, int record)
{
    return writeText(name, value, record);
}

bool TDbfEngine::updateRecordValue(const char* name, const char* value, int record)
{
    return writeText(name, QString::fromUtf8(value), record);
}

bool TDbfEngine::updateRecordValue(const char* name, bool value, int record)
{
    return writeText(name, value ? QStringLiteral("True") : QStringLiteral("False"), record);
}

bool TDbfEngine::updateRecordValue(const char* name, const QDate& value, int record)
{
    return writeText(name, value.isValid() ? value.toString(QStringLiteral("yyyyMMdd")) : QString(), record);
}

bool TDbfEngine::updateRecordValue(const char* name, const QTime& value, int record)
{
    return writeText(name, value.isValid() ? value.toString(QStringLiteral("hh:mm:ss")) : QString(), record);
}

// A number that does not fit its field is refused: cut to its first digits
// it would read back as another number.
bool TDbfEngine::writeNumber(const char* name, const QString& text, int record)
{
    const Field* f = field(name);
    if (!f || f->type != 'N' || text.size() > f->width)
        return false;
    return writeText(name, text, record);
}

bool TDbfEngine::updateRecordValue(const char* name, double value, int record)
{
    const Field* f = field(name);
    return f && writeNumber(name, QString::number(value, 'f', f->decimals), record);
}

bool TDbfEngine::updateRecordValue(const char* name, long long value, int record)
{
    return writeNumber(name, QString::number(value), record);
}

bool TDbfEngine::updateRecordValue(const char* name, int value, int record)
{
    return updateRecordValue(name, static_cast<long long>(value), record);
}

bool TDbfEngine::updateRecordValue(const char* name, long value, int record)
{
    return updateRecordValue(name, static_cast<long long>(value), record);
}

bool TDbfEngine::updateCurrentRecordValue(const char* name, const QString& value) { return updateRecordValue(name, value, getCurrentRecordset()); }
bool TDbfEngine::updateCurrentRecordValue(const char* name, const char* value) { return updateRecordValue(name, value, getCurrentRecordset()); }
bool TDbfEngine::updateCurrentRecordValue(const char* name, bool value) { return updateRecordValue(name, value, getCurrentRecordset()); }
bool TDbfEngine::updateCurrentRecordValue(const char* name, const QDate& value) { return updateRecordValue(name, value, getCurrentRecordset()); }
bool TDbfEngine::updateCurrentRecordValue(const char* name, const QTime& value) { return updateRecordValue(name, value, getCurrentRecordset()); }
bool TDbfEngine::updateCurrentRecordValue(const char* name, double value) { return updateRecordValue(name, value, getCurrentRecordset()); }
bool TDbfEngine::updateCurrentRecordValue(const char* name, int value) { return updateRecordValue(name, value, getCurrentRecordset()); }
bool TDbfEngine::updateCurrentRecordValue(const char* name, long value) { return updateRecordValue(name, value, getCurrentRecordset()); }
bool TDbfEngine::updateCurrentRecordValue(const char* name, long long value) { return updateRecordValue(name, value, getCurrentRecordset()); }

int TDbfEngine::insertNewRecordset()
{
    if (!m_table)
        return -1;
    return placeRecord(QByteArray(recordLength(), ' '));
}

int TDbfEngine::insertNewRecordset(const FieldValues& values)
{
    if (!m_table)
        return -1;
    QByteArray record(recordLength(), ' ');
    for (const auto& v : values) {
        const Field* f = field(v.first.constData());
        if (!f)
            return -1;
        // As the number writers: a number cut to its first digits would read
        // back as another number.
        if (f->type == 'N' && stripSpaces(v.second).size() > f->width)
            return -1;
        const QByteArray bytes = encodeValue(*f, v.second);
        std::memcpy(record.data() + 1 + f->offset, bytes.constData(), size_t(f->width));
    }
    return placeRecord(record);
}

// Writes a record (its flag byte first) in place of the first deleted one or
// after the last. A reused record gets its contents while still marked
// deleted and is made live by its flag byte last; a new one is written with
// the end mark and only then counted by the header.
int TDbfEngine::placeRecord(const QByteArray& contents)
{
    if (!m_table || !refreshHeader())
        return -1;

    const quint32 count = headerCount();

    // The first deleted record is reused.
    quint32 record = count;
    const bool scanned = scanRecords([&](quint32 r, const char* rec) {
        if (rec[0] != kDeleted)
            return false;
        record = r;
        return true;
    });
    if (!scanned)
        return -1;

    const bool append = record == count;
    QByteArray bytes = contents;
    bytes[0] = kLive;
    if (append || record + 1 == count)
        bytes.append(kEndMark);
    if (append) {
        if (!writeTableAt(recordPos(int(record)), bytes))
            return -1;
    } else {
        if (!writeTableAt(recordPos(int(record)) + 1, bytes.mid(1)))
            return -1;
        syncTable();
        if (!writeTableAt(recordPos(int(record)), QByteArray(1, kLive)))
            return -1;
    }
    syncTable();

    QByteArray head = m_header;
    const QDate today = QDate::currentDate();
    head[1] = char(today.year() - 1900);
    head[2] = char(today.month());
    head[3] = char(today.day());
    if (append)
        putLe32(head, 4, count + 1);
    if (!writeTableAt(0, head))
        return -1;
    syncTable();
    m_header = head;
    return int(record);
}

bool TDbfEngine::deleteRecordset(int record)
{
    if (!validRecord(record))
        return false;
    return writeTableAt(recordPos(record), QByteArray(1, kDeleted));
}

// ---------------------------------------------------------------------------
// Searching

int TDbfEngine::selectRecordsetByValue(const char* names, bool exact, const QString& value1,
                                       const QString& value2, const QString& value3,
                                       const QString& value4, const QString& value5,
                                       const QString& value6, const QString& value7,
                                       const QString& value8)
{
    if (!m_table || !names || !*names)
        return -1;
    const QString values[8] = {value1, value2, value3, value4, value5, value6, value7, value8};
    const QStringList parts = QString::fromLatin1(names).split(QLatin1Char(';'));

    struct Term
    {
        const Field* field;
        QByteArray name;
        QString value;
    };
    std::vector<Term> terms;
    for (int i = 0; i < parts.size() && i < 8; ++i) {
        if (parts[i].isEmpty())
            continue;   // an empty name (a trailing ";") pairs with nothing
        const QByteArray name = parts[i].toLatin1();
        const Field* f = field(name.constData());
        if (!f)
            return -1;   // no record holds a field the table lacks
        // Record texts are read stripped, so a value is looked for stripped
        // too: one taken blank-padded from a fixed-width field still finds
        // its row.
        const QString value = stripBlanks(values[i]);
        terms.push_back({f, name, exact ? value : value.toLower()});
    }
    if (terms.empty())
        return -1;

    auto matches = [&](const Term& t, const QString& text) {
        return (exact ? text : text.toLower()) == t.value;
    };

    const Term& first = terms.front();
    const quint32 count = headerCount();
    // The index answers only when it can answer as the scan does: it must
    // hold every live record (duplicates allowed; a unique index keeps one
    // record per key) and be stamped with the table as it is now. Its
    // entries then give the records holding the first value, in any
    // encoding the table holds it, and the lowest of them that is live and
    // holds every value is the answer.
    IndexHeader h;
    IndexStamp stamp;
    if (indexCurrent(first.name.constData(), &h, &stamp) && h.duplicates) {
        const Field& f = *first.field;
        const int entrySize = h.keyLength + 4;
        const char* entries = indexEntries(h);
        if (h.entries == 0)
            return -1;
        if (entries) {
            quint32 best = count;
            auto consider = [&](const char* entry) {
                const quint32 r = le32(entry);
                if (r >= best)
                    return;   // beyond the table, or not the lowest
                if (!matches(first, fieldText(f, QByteArray(entry + 4, h.keyLength))))
                    return;
                if (recordsetErased(int(r)))
                    return;
                for (size_t k = 1; k < terms.size(); ++k)
                    if (!matches(terms[k], getRecord(terms[k].name.constData(), int(r))))
                        return;
                best = r;
            };
            // Every key holding its text as the writers store it, the text's
            // bytes (as UTF-8 or as single-byte characters) lead to it in the
            // index order; a case-blind search needs the case of every
            // matching key folded by that order, which holds for ASCII.
            const bool ordered = stamp.canonical && (exact || (isAscii(first.value) && stamp.foldSafe));
            if (ordered) {
                for (const QByteArray& probe : {encodeValue(f, first.value), latin1Key(f, first.value)}) {
                    if (probe.isEmpty())
                        continue;
                    quint32 lo = 0;
                    quint32 hi = h.entries;
                    while (lo < hi) {
                        const quint32 mid = lo + (hi - lo) / 2;
                        const char* key = entries + qint64(mid) * entrySize + 4;
                        if (compareFolded(key, h.keyLength, probe.constData(), int(probe.size())) < 0)
                            lo = mid + 1;
                        else
                            hi = mid;
                    }
                    for (quint32 i = lo; i < h.entries; ++i) {
                        const char* entry = entries + qint64(i) * entrySize;
                        if (compareFolded(entry + 4, h.keyLength, probe.constData(), int(probe.size())) != 0)
                            break;
                        consider(entry);
                    }
                }
            } else {
                for (quint32 i = 0; i < h.entries; ++i)
                    consider(entries + qint64(i) * entrySize);
            }
            return best < count ? int(best) : -1;
        }
    }

    // Deleted records are no longer part of the table: the index leaves
    // them out, and so does the scan.
    int found = -1;
    scanRecords([&](quint32 r, const char* rec) {
        if (rec[0] == kDeleted)
            return false;
        for (const Term& t : terms) {
            const Field& f = *t.field;
            if (!matches(t, fieldText(f, QByteArray(rec + 1 + f.offset, f.width))))
                return false;
        }
        found = int(r);
        return true;
    });
    return found;
}

QString TDbfEngine::getMax(const char* name, bool useIndex)
{
    return extreme(name, useIndex, true);
}

QString TDbfEngine::getMin(const char* name, bool useIndex)
{
    return extreme(name, useIndex, false);
}

QString TDbfEngine::extreme(const char* name, bool useIndex, bool largest)
{
    if (!m_table)
        return QString();
    if (useIndex && openIndex(name)) {
        const Field* f = field(name);
        IndexHeader h;
        if (!readIndexHeader(m_index, *f, &h))
            return QString();
        if (h.entries == 0)
            return QLatin1String("");
        quint32 record = 0;
        QByteArray key;
        if (!readIndexEntry(largest ? int(h.entries - 1) : 0, h, &record, &key))
            return QString();
        return fieldText(*f, key);
    }

    const Field* f = field(name);
    if (!f)
        return QString();
    if (headerCount() == 0)
        return QLatin1String("");

    QString kept;
    const bool scanned = scanRecords([&](quint32 r, const char* rec) {
        const QString text = fieldText(*f, QByteArray(rec + 1 + f->offset, f->width));
        if (r == 0) {
            kept = text;
            return false;
        }
        if (text.isEmpty())
            return false;
        bool take = false;
        if (f->type == 'N') {
            const double a = text.toDouble();
            const double b = kept.toDouble();
            take = largest ? a >= b : a <= b;
        } else if (f->type == 'D') {
            const int a = dateNumber(text);
            const int b = dateNumber(kept);
            take = largest ? a >= b : a <= b;
        } else {
            const int c = QString::compare(text, kept);
            take = largest ? c >= 0 : c <= 0;
        }
        if (take)
            kept = text;
        return false;
    });
    if (!scanned)
        return QString();
    return kept.isNull() ? QLatin1String("") : kept;
}

// ---------------------------------------------------------------------------
// Index files

// Beside the table: a table opened without a directory keeps its indexes in
// the working directory, like the table itself.
QString TDbfEngine::getIndexFileName(const char* name) const
{
    if (!m_table || !name)
        return QString();
    QString base = m_tableName;
    base.chop(4);
    return m_directory + base + QLatin1Char('_') + QString::fromLatin1(name).toLower()
           + QStringLiteral(".ind");
}

// An index file is used only when its header agrees with the table and the
// field and its entries fit the file; anything else is treated as no index
// (and rebuilt by updateIndex), never read blindly.
bool TDbfEngine::readIndexHeader(QFile* file, const Field& f, IndexHeader* header) const
{
    if (!file)
        return false;
    const qint64 size = file->size();
    QByteArray head(kIndexHeaderSize, '\0');
    if (size < kIndexHeaderSize || !readAt(file, 0, head.data(), kIndexHeaderSize))
        return false;
    const QByteArray storedName(head.constData(), int(qstrnlen(head.constData(), kIndexNameSize)));
    if (storedName.size() >= kIndexNameSize || storedName != m_tableName.toUtf8().left(kIndexNameSize - 1))
        return false;
    const uchar dup = uchar(head[13]);
    if (dup > 1 || head[14] != f.type || uchar(head[15]) != f.width)
        return false;
    const quint32 entries = le32(head, 16);
    // The entries fill the file, followed by nothing or, in an index of an
    // earlier version of this program, by the table's stamp; a file of any
    // other length is cut or damaged.
    const qint64 body = kIndexHeaderSize + qint64(entries) * (f.width + 4);
    bool trailer = false;
    if (size == body + kStampSize) {
        char magic[sizeof kStampMagic];
        if (!readAt(file, body, magic, sizeof magic) || std::memcmp(magic, kStampMagic, sizeof magic) != 0)
            return false;
        trailer = true;
    } else if (size != body) {
        return false;
    }
    header->duplicates = dup == 1;
    header->type = head[14];
    header->keyLength = f.width;
    header->entries = entries;
    header->trailer = trailer;
    return true;
}

// The table as an index would find it now: its size and modification time
// from the open file, its count and date from the header it was read with.
TDbfEngine::TableStamp TDbfEngine::tableStamp() const
{
    TableStamp stamp;
    struct stat st;
    if (!m_table || ::fstat(m_table->handle(), &st) != 0)
        return stamp;
    stamp.size = qint64(st.st_size);
    stamp.seconds = qint64(st.st_mtim.tv_sec);
    stamp.nanoseconds = qint64(st.st_mtim.tv_nsec);
    stamp.count = headerCount();
    stamp.date = m_header.mid(1, 3);
    return stamp;
}

// True when a write made from now on would carry a later modification time
// than the stamp's: the clock has moved past the stamp by more than the
// file system's time resolution. A file system that keeps whole seconds
// leaves the nanoseconds 0.
bool TDbfEngine::stampSettled(const TableStamp& stamp)
{
    struct timespec now;
    if (stamp.size < 0 || ::clock_gettime(CLOCK_REALTIME, &now) != 0)
        return false;
    const qint64 window = stamp.nanoseconds == 0 ? kCoarseTimeWindowNs : kFineTimeWindowNs;
    const qint64 elapsed = (qint64(now.tv_sec) - stamp.seconds) * 1000000000LL
                           + (qint64(now.tv_nsec) - stamp.nanoseconds);
    return elapsed > window;
}

QByteArray TDbfEngine::stampBytes(const TableStamp& table, bool settled, bool canonical, bool foldSafe)
{
    QByteArray b(kStampSize, '\0');
    std::memcpy(b.data(), kStampMagic, sizeof kStampMagic);
    b[4] = char((settled ? kStampSettled : 0) | (canonical ? kStampCanonical : 0) | (foldSafe ? kStampFoldSafe : 0));
    putLe64(b, 8, table.size);
    putLe64(b, 16, table.seconds);
    putLe32(b, 24, quint32(table.nanoseconds));
    putLe32(b, 28, table.count);
    std::memcpy(b.data() + 32, table.date.constData(), size_t(std::min<qsizetype>(3, table.date.size())));
    return b;
}

bool TDbfEngine::parseStamp(const QByteArray& b, IndexStamp* stamp)
{
    if (b.size() < kStampSize || std::memcmp(b.constData(), kStampMagic, sizeof kStampMagic) != 0)
        return false;
    const uchar flags = uchar(b[4]);
    stamp->settled = flags & kStampSettled;
    stamp->canonical = flags & kStampCanonical;
    stamp->foldSafe = flags & kStampFoldSafe;
    stamp->table.size = le64(b.constData() + 8);
    stamp->table.seconds = le64(b.constData() + 16);
    stamp->table.nanoseconds = le32(b.constData() + 24);
    stamp->table.count = le32(b.constData() + 28);
    stamp->table.date = b.mid(32, 3);
    return true;
}

QString TDbfEngine::indexStampFileName(const char* name) const
{
    const QString index = getIndexFileName(name);
    return index.isEmpty() ? index : index + QStringLiteral(".stamp");
}

// The stamp file of the index just opened, when it was written for this
// very index: same size, same header. Anything else (missing, cut, left
// from another index) gives no stamp, and the index is not trusted.
void TDbfEngine::loadIndexStamp(const char* name)
{
    m_indexStamped = false;
    if (!m_index)
        return;
    QFile file(indexStampFileName(name));
    if (!installedfile::open(file) || file.size() != kStampFileSize)
        return;
    const QByteArray b = file.read(kStampFileSize);
    QByteArray head(kIndexHeaderSize, '\0');
    if (b.size() != kStampFileSize || !readAt(m_index, 0, head.data(), kIndexHeaderSize)
        || le64(b.constData() + kStampSize) != m_index->size()
        || b.mid(kStampSize + 8, kIndexHeaderSize) != head)
        return;
    m_indexStamped = parseStamp(b, &m_indexStamp);
}

// The stamp of the open index: from its stamp file, else from after its
// entries (an index of an earlier version).
bool TDbfEngine::readIndexStamp(const IndexHeader& header, IndexStamp* stamp) const
{
    if (!m_index)
        return false;
    if (m_indexStamped) {
        *stamp = m_indexStamp;
        return true;
    }
    if (!header.trailer)
        return false;
    const qint64 at = kIndexHeaderSize + qint64(header.entries) * (header.keyLength + 4);
    QByteArray b(kStampSize, '\0');
    return readAt(m_index, at, b.data(), kStampSize) && parseStamp(b, stamp);
}

// The entries of the open index, mapped; nullptr when there are none or the
// file cannot be mapped.
const char* TDbfEngine::indexEntries(const IndexHeader& header) const
{
    if (!m_index || header.entries == 0)
        return nullptr;
    // Index files are replaced, never rewritten in place; a file cut by
    // hand while open is mapped again rather than read past its end.
    const qint64 size = m_index->size();
    if (m_indexMap && size != m_indexMapSize) {
        m_index->unmap(const_cast<uchar*>(m_indexMap));
        m_indexMap = nullptr;
    }
    if (!m_indexMap) {
        m_indexMap = m_index->map(0, size);
        m_indexMapSize = size;
    }
    if (!m_indexMap || kIndexHeaderSize + qint64(header.entries) * (header.keyLength + 4) > size)
        return nullptr;
    return reinterpret_cast<const char*>(m_indexMap) + kIndexHeaderSize;
}

// The field's index, opened, when it holds exactly the table as it is now:
// its stamp matches the table and was taken when no later write could share
// its modification time.
bool TDbfEngine::indexCurrent(const char* name, IndexHeader* header, IndexStamp* stamp)
{
    if (!openIndexHeader(name, header) || !readIndexStamp(*header, stamp))
        return false;
    return stamp->settled && stamp->table == tableStamp();
}

bool TDbfEngine::indexFileUsable(const char* name) const
{
    const Field* f = field(name);
    if (!f)
        return false;
    if (isIndexOpened(name) && m_index) {
        IndexHeader h;
        return readIndexHeader(m_index, *f, &h);
    }
    QFile file(getIndexFileName(name));
    if (!installedfile::open(file))
        return false;
    IndexHeader h;
    return readIndexHeader(&file, *f, &h);
}

bool TDbfEngine::hasIndex(const char* name) const
{
    return indexFileUsable(name);
}

bool TDbfEngine::openIndex(const char* name)
{
    const Field* f = field(name);
    if (!f)
        return false;
    if (m_index && isIndexOpened(name))
        return true;
    closeIndex();
    auto file = std::make_unique<QFile>(getIndexFileName(name));
    if (!installedfile::open(*file))
        return false;
    IndexHeader h;
    if (!readIndexHeader(file.get(), *f, &h))
        return false;
    m_index = file.release();
    m_indexName = QByteArray(name);
    loadIndexStamp(name);
    return true;
}

void TDbfEngine::closeIndex()
{
    m_indexMap = nullptr;   // unmapped with the file
    delete m_index;
    m_index = nullptr;
    m_indexName.clear();
    m_indexStamped = false;
}

bool TDbfEngine::isIndexOpened(const char* name) const
{
    return name && !m_indexName.isEmpty() && m_indexName == name;
}

void TDbfEngine::makeIndex(const char* name, bool duplicatesAllowed)
{
    const Field* f = field(name);
    if (!f)
        return;
    closeIndex();

    TAtomicFile out(getIndexFileName(name));
    if (!out.open())
        return;

    // Stamped before reading: a write made while the records are read
    // leaves the table with another stamp than the index's.
    const TableStamp stamp = tableStamp();
    const bool settled = stampSettled(stamp);
    bool canonical = true;
    bool foldSafe = true;
    const quint32 savedCursor = m_cursor;
    TIndexesList list(duplicatesAllowed);
    const bool scanned = scanRecords([&](quint32 r, const char* rec) {
        if (rec[0] != kDeleted) {
            m_cursor = r;
            const QByteArray key(rec + 1 + f->offset, f->width);
            noteKey(*f, key, &canonical, &foldSafe);
            list.place(r, key);
        }
        return false;
    });
    m_cursor = savedCursor;
    if (!scanned) {
        out.cancel();
        return;
    }

    QByteArray bytes;
    bytes.reserve(kIndexHeaderSize + qsizetype(list.count()) * (f->width + 4));
    QByteArray head(kIndexHeaderSize, '\0');
    const QByteArray tableName = m_tableName.toUtf8().left(kIndexNameSize - 1);
    std::memcpy(head.data(), tableName.constData(), size_t(tableName.size()));
    head[13] = duplicatesAllowed ? 1 : 0;
    head[14] = f->type;
    head[15] = char(f->width);
    putLe32(head, 16, quint32(list.count()));
    bytes.append(head);
    list.forEach([&](const TIndexDbfItem& item) {
        QByteArray number(4, '\0');
        putLe32(number, 0, item.record);
        bytes.append(number);
        bytes.append(item.key);
    });
    out.write(bytes);
    if (!out.commit())
        return;

    // The stamp goes beside the index, not into it: the index file keeps
    // its layout (header and entries, nothing after) for whatever else
    // reads it. Until the new stamp is in place the old one names another
    // index, or the same entries of an unchanged table.
    const QString stampName = indexStampFileName(name);
    QByteArray stampFile = stampBytes(stamp, settled, canonical, foldSafe);
    QByteArray size(8, '\0');
    putLe64(size, 0, bytes.size());
    stampFile.append(size);
    stampFile.append(head);
    if (!TAtomicFile::writeFile(stampName, stampFile))
        QFile::remove(stampName);
}

// Rebuilt when the table changed since the index was built, when the index
// carries no stamp, and once more when it was built so soon after a write
// that a later one could share its time and that time has now passed; an
// index of the table as it is stays, so each change costs one build.
void TDbfEngine::updateIndex(const char* name, bool duplicatesAllowed)
{
    if (!field(name))
        return;
    IndexHeader h;
    IndexStamp stamp;
    if (openIndexHeader(name, &h) && readIndexStamp(h, &stamp) && stamp.table == tableStamp()
        && (stamp.settled || !stampSettled(stamp.table)))
        return;
    makeIndex(name, duplicatesAllowed);
}

bool TDbfEngine::readIndexEntry(int position, const IndexHeader& header, quint32* record, QByteArray* key) const
{
    if (!m_index || position < 0 || quint32(position) >= header.entries)
        return false;
    const int entrySize = header.keyLength + 4;
    if (const char* entries = indexEntries(header)) {
        const char* e = entries + qint64(position) * entrySize;
        *record = le32(e);
        *key = QByteArray(e + 4, header.keyLength);
        return true;
    }
    QByteArray entry(entrySize, '\0');
    if (!readAt(m_index, kIndexHeaderSize + qint64(position) * entrySize, entry.data(), entrySize))
        return false;
    *record = le32(entry, 0);
    *key = entry.mid(4);
    return true;
}

QString TDbfEngine::indexKeyText(const Field& f, const QByteArray& key) const
{
    return fieldText(f, key);
}

// The field of the index on name, opened, with its header; nullptr when the
// field, its index file or the file's header is unusable.
const TDbfEngine::Field* TDbfEngine::openIndexHeader(const char* name, IndexHeader* header)
{
    const Field* f = field(name);
    if (!f || !openIndex(name) || !readIndexHeader(m_index, *f, header))
        return nullptr;
    return f;
}

// Position of the first entry whose key matches, reading the entries in
// turn; -1 when none does or an entry cannot be read.
template <typename Match>
int TDbfEngine::findIndexEntry(const IndexHeader& header, Match match) const
{
    quint32 record = 0;
    QByteArray key;
    for (int i = 0; i < int(header.entries); ++i) {
        if (!readIndexEntry(i, header, &record, &key))
            return -1;
        if (match(key))
            return i;
    }
    return -1;
}

// Position of the first entry whose key matches among those whose folded
// key equals the probe, found by a binary search over the folded keys; -1
// when none does or an entry cannot be read.
template <typename Fold, typename Match>
int TDbfEngine::searchIndexEntry(const IndexHeader& header, const std::string& probe, Fold fold,
                                 Match match) const
{
    const int n = int(header.entries);
    quint32 record = 0;
    QByteArray key;
    int lo = 0;
    int hi = n;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (!readIndexEntry(mid, header, &record, &key))
            return -1;
        if (fold(key) < probe)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (int i = lo; i < n; ++i) {
        if (!readIndexEntry(i, header, &record, &key))
            return -1;
        if (fold(key) != probe)
            break;
        if (match(key))
            return i;
    }
    return -1;
}

// Entries are ordered by their bytes with A-Z folded to a-z. The value is
// turned into the bytes the field would store and the first entry not below
// them is looked up; the entries of equal folded bytes that follow are then
// compared by text, so mixed-case keys are found in any case. A case-blind
// search for a value with letters beyond ASCII, whose case the order does
// not fold, reads the entries in turn.
int TDbfEngine::selectIndexByValue(const char* name, const QString& value, bool exact)
{
    if (headerCount() == 0)
        return -1;
    IndexHeader h;
    const Field* f = openIndexHeader(name, &h);
    if (!f)
        return -1;
    const QString stripped = stripBlanks(value);
    const QString wanted = exact ? stripped : stripped.toLower();
    auto keyMatches = [&](const QByteArray& key) {
        const QString text = indexKeyText(*f, key);
        return ((!exact && f->type == 'C') ? text.toLower() : text) == wanted;
    };

    if (!exact && !isAscii(wanted))
        return findIndexEntry(h, keyMatches);
    const int found = searchIndexEntry(h, TIndexesList::foldedKey(encodeValue(*f, wanted)),
                                       &TIndexesList::foldedKey, keyMatches);
    // Older rows may hold the text in single-byte characters, which read as
    // the same text: the key is then looked for as those bytes too.
    const QByteArray single = latin1Key(*f, wanted);
    if (found >= 0 || single.isEmpty())
        return found;
    return searchIndexEntry(h, TIndexesList::foldedKey(single), &TIndexesList::foldedKey, keyMatches);
}

// Whether a key read back as text and written again gives the same bytes
// (as UTF-8 or as single-byte characters), and whether its text keeps to
// ASCII in lower case only when it is ASCII: what a search through the
// index order relies on. Plain ASCII keys aligned as the writers align them
// are decided without decoding.
void TDbfEngine::noteKey(const Field& f, const QByteArray& key, bool* canonical, bool* foldSafe) const
{
    if (!*canonical && !*foldSafe)
        return;
    bool plain = true;
    for (char c : key)
        if (uchar(c) < 0x20 || uchar(c) > 0x7E) {
            plain = false;
            break;
        }
    if (plain) {
        const bool blank = key.trimmed().isEmpty();
        const bool aligned = blank || (f.type == 'C' ? key.front() != ' ' : key.back() != ' ');
        if (aligned)
            return;
    }
    const QString text = fieldText(f, key);
    if (key != encodeValue(f, text) && key != latin1Key(f, text))
        *canonical = false;
    if (!isAscii(text) && isAscii(text.toLower()))
        *foldSafe = false;
}

// The bytes of a "C" field holding the value in single-byte characters;
// empty when the value is plain ASCII (its bytes are the same either way) or
// has characters beyond Latin-1.
QByteArray TDbfEngine::latin1Key(const Field& f, const QString& value) const
{
    if (f.type != 'C' || isAscii(value))
        return QByteArray();
    for (QChar c : value)
        if (c.unicode() > 0xFF)
            return QByteArray();
    const QByteArray bytes = stripSpaces(value).toLatin1().left(f.width);
    QByteArray buffer(f.width, ' ');
    std::memcpy(buffer.data(), bytes.constData(), size_t(bytes.size()));
    return buffer;
}

int TDbfEngine::selectIndexStartWidthValue(const char* name, const QString& value, bool exact)
{
    if (headerCount() == 0)
        return -1;
    IndexHeader h;
    const Field* f = openIndexHeader(name, &h);
    if (!f)
        return -1;
    QString wanted = exact ? value : value.toLower();
    if (wanted.size() > h.keyLength)
        wanted.truncate(h.keyLength);
    auto keyStarts = [&](const QByteArray& key) {
        QString text = indexKeyText(*f, key);
        if (!exact)
            text = text.toLower();
        return text.left(wanted.size()) == wanted;
    };

    // Only "C" keys start with their text; numbers and dates are aligned
    // differently, so their entries are read in turn.
    if (f->type != 'C' || (!exact && !isAscii(wanted)))
        return findIndexEntry(h, keyStarts);

    const std::string probe = TIndexesList::foldedKey(wanted.toUtf8());
    auto prefix = [&](const QByteArray& k) { return TIndexesList::foldedKey(k).substr(0, probe.size()); };
    return searchIndexEntry(h, probe, prefix, keyStarts);
}

int TDbfEngine::selectRecordsetByIndex(const char* name, int position)
{
    if (position < 0 || quint32(position) >= headerCount())
        return -1;
    IndexHeader h;
    if (!openIndexHeader(name, &h))
        return -1;
    quint32 record = 0;
    QByteArray key;
    // An entry naming a record the table does not have answers no record.
    if (!readIndexEntry(position, h, &record, &key) || record >= headerCount() || record > quint32(INT_MAX))
        return -1;
    return int(record);
}

QString TDbfEngine::getIndexValue(const char* name, int position)
{
    if (position < 0 || quint32(position) >= headerCount())
        return QString();
    IndexHeader h;
    const Field* f = openIndexHeader(name, &h);
    if (!f)
        return QString();
    quint32 record = 0;
    QByteArray key;
    if (!readIndexEntry(position, h, &record, &key))
        return QString();
    return indexKeyText(*f, key);
}

int TDbfEngine::getNumIndexedRecordset(const char* name)
{
    IndexHeader h;
    if (!openIndexHeader(name, &h))
        return 0;
    return int(h.entries);
}
