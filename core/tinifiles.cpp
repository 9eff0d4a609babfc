/*
 * Loads ini text into memory, answers typed lookups and writes changes back as one text. Loading
 * looks for section lines and gives each section a byte range of the shared text; the entries are
 * made from that range at first use and then indexed by name. Getters go through getKey, which
 * finds the section and then the entry, and convert the stored bytes; setters turn their value
 * into bytes for writeKey, which checks them and sets the flag the destructor acts on. The indexes
 * and the last-section shortcut hold plain pointers to objects owned by the lists, so code that
 * removes, renames or reorders those objects must invalidate them.
 */
#include "core/tinifiles.h"

#include "core/atomicfile.h"
#include "core/installedfile.h"
#include "core/logging.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVarLengthArray>
#include <QtDebug>

#include <algorithm>
#include <cctype>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

// A file is read in pieces of at most this many bytes; a longer line is
// handled as several lines.
constexpr qsizetype linePiece = 2047;
constexpr qsizetype maxSectionName = 1024;

// Blanks as the section pattern sees them (non-blank is "\S" over the
// Latin-1 text): the C white space plus NEL and the no-break space.
inline bool isIniBlank(unsigned char c)
{
    // The parameter is unsigned because plain char may be signed: byte 0x85 would then be negative
    // and match neither of the last two tests.
    return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x85 || c == 0xA0;
}

inline bool isLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

inline void foldInPlace(QByteArray& bytes)
{
    // data() detaches a shared array first, so other copies of the same bytes keep their case.
    // Accented Latin-1 letters are left as they are, so names differing only in the case of such a
    // letter stay different.
    char* p = bytes.data();
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] >= 'A' && p[i] <= 'Z')
            p[i] = char(p[i] + ('a' - 'A'));
    }
}

QByteArray foldKey(const QString& text)
{
    QByteArray bytes = text.toLatin1();
    foldInPlace(bytes);
    return bytes;
}

// Appends the Latin-1 bytes of text folded to lower case, as foldKey would
// give them, without building a temporary byte array.
template <qsizetype N>
void appendFolded(QVarLengthArray<char, N>& out, const QString& text)
{
    const qsizetype start = out.size();
    // One output byte per UTF-16 unit, so the final size is known before the loop writes through
    // the raw pointer.
    out.resize(start + text.size());
    char* p = out.data() + start;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        char b = u < 256 ? char(u) : '?';
        if (b >= 'A' && b <= 'Z')
            b = char(b + ('a' - 'A'));
        *p++ = b;
    }
}

QByteArray foldSection(const QString& text)
{
    QByteArray bytes = text.toLatin1();
    // loadText cuts stored names at the same length; without the cut here a longer name could not
    // be found again under its full spelling.
    if (bytes.size() > maxSectionName)
        bytes.truncate(maxSectionName);
    foldInPlace(bytes);
    return bytes;
}

// First match of "\[(\S*)\]" (greedy) in the line: an opening bracket, a run
// of non-blank bytes, and the last closing bracket of that run.
bool findSectionPattern(const char* line, qsizetype length, qsizetype* nameStart, qsizetype* nameLength)
{
    // In "a[b]c]d" the bracket at 1 opens a run whose last "]" is at 5, so the name is "b]c". In
    // "[two words] [x]" the first run meets a blank at 4 without a "]", the search resumes at 5,
    // and the name found is "x".
    qsizetype i = 0;
    while (i < length) {
        const void* open = std::memchr(line + i, '[', size_t(length - i));
        if (!open)
            return false;
        const qsizetype start = static_cast<const char*>(open) - line;
        qsizetype lastClose = -1;
        qsizetype j = start + 1;
        for (; j < length && !isIniBlank(static_cast<unsigned char>(line[j])); ++j) {
            if (line[j] == ']')
                lastClose = j;
        }
        // The name may be empty: "[]" matches with length 0. The two outputs are written only on a
        // match.
        if (lastClose >= 0) {
            *nameStart = start + 1;
            *nameLength = lastClose - start - 1;
            return true;
        }
        // Any later "[" of the same run reaches the same blank without a "]".
        i = j + 1;
    }
    return false;
}

bool holdsSectionPattern(const QByteArray& line)
{
    qsizetype start = 0;
    qsizetype length = 0;
    return findSectionPattern(line.constData(), line.size(), &start, &length);
}

// Decimal integer the way strtol reads it in base 10 on the board, where
// long has the width of int: white space, a sign, digits up to the first
// other byte; no digit gives 0; out of range saturates.
int readDecimal(const QByteArray& text)
{
    // The loops have no length test and stop at the array's terminating zero, so the text must own
    // its bytes; a raw view into a longer buffer would be read past its end.
    const char* p = text.constData();
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    qint64 magnitude = 0;
    const qint64 limit = qint64(INT_MAX) + 1;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // Once the magnitude reaches the limit, further digits are skipped without being added, so
        // even a very long number cannot overflow the 64-bit value.
        if (magnitude < limit)
            magnitude = magnitude * 10 + (*p - '0');
    }
    if (magnitude > limit)
        magnitude = limit;
    // The limit is one above INT_MAX so that INT_MIN can be reached: "-2147483649" is cut to
    // 2147483648 and gives -2147483648, while "2147483648" is clamped to 2147483647.
    const qint64 value = negative ? -magnitude : magnitude;
    return int(std::clamp<qint64>(value, INT_MIN, INT_MAX));
}

// The C library's number forms with "." as the decimal point, whatever
// locale the process runs in.
locale_t cLocale()
{
    // Created once and kept for the life of the process. It is null if newlocale fails, so both
    // users test it before use.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

double readDouble(const QByteArray& text)
{
    // If the C locale could not be made, the process locale decides what the decimal point is.
    if (cLocale())
        return strtod_l(text.constData(), nullptr, cLocale());
    return std::strtod(text.constData(), nullptr);
}

QByteArray formatDouble(double value)
{
    char text[64];
    // snprintf takes no locale argument, so the calling thread's locale is switched for this one
    // call and put back afterwards; uselocale leaves other threads alone.
    const locale_t previous = cLocale() ? uselocale(cLocale()) : locale_t(nullptr);
    // "%g" keeps six significant digits: 1234567.0 is stored as "1.23457e+06" and reads back as
    // 1234570.
    std::snprintf(text, sizeof text, "%g", value);
    if (previous)
        uselocale(previous);
    return QByteArray(text);
}

// ISO 8601 calendar date, exactly "yyyy-MM-dd".
QDate readIsoDate(const QByteArray& text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return QDate();
    // Yields -1 if one of the characters is not a digit, which also refuses signs and blanks that
    // a general number parser might accept.
    auto digits = [&text](int from, int count) {
        int value = 0;
        for (int i = from; i < from + count; ++i) {
            const char c = text[i];
            if (c < '0' || c > '9')
                return -1;
            value = value * 10 + (c - '0');
        }
        return value;
    };
    const int year = digits(0, 4);
    const int month = digits(5, 2);
    const int day = digits(8, 2);
    if (year < 0 || month < 0 || day < 0)
        return QDate();
    // Well-formed digits can still name no real day: "2023-02-30" gives an invalid QDate.
    return QDate(year, month, day);
}

} // namespace

// ---------------------------------------------------------------------------
// TIniKey

TIniKey::TIniKey(TIniHeader* header, const char* line, qsizetype length)
    : m_header(header)
{
    // Strips every trailing CR and LF, so files with either kind of line end give the same values.
    // Other trailing blanks stay part of the value.
    while (length > 0 && isLineBreak(line[length - 1]))
        --length;
    // The first "=" splits the line: "A=b=c" gives name "a" and value "b=c". Without one the entry
    // stays nameless and its text is dropped.
    const void* eq = length > 0 ? std::memchr(line, '=', size_t(length)) : nullptr;
    if (!eq)
        return;
    const qsizetype at = static_cast<const char*>(eq) - line;
    if (at == length - 1)
        return; // empty value: nameless
    m_name = QByteArray(line, at);
    // Only the name is folded; the value keeps its case. Blanks around the "=" are not trimmed, so
    // "a =1" has the name "a " with its blank.
    foldInPlace(m_name);
    m_value = QByteArray(line + at + 1, length - at - 1);
    m_hasName = true;
}

TIniKey::TIniKey(TIniHeader* header, const QByteArray& line)
    : TIniKey(header, line.constData(), line.size())
{
}

void TIniKey::modifyKeyName(const QByteArray& name)
{
    m_name = name;
    m_hasName = true;
    // The section's index is keyed by name and would still answer to the old one.
    if (m_header)
        m_header->invalidateIndex();
}

void TIniKey::modifyKeyValue(const QByteArray& value)
{
    // The index needs no update here, because it maps names to entries and not to values.
    m_value = value;
}

// ---------------------------------------------------------------------------
// TIniHeader

TIniHeader::TIniHeader(const QByteArray& name)
    : m_name(name)
{
}

void TIniHeader::setSource(const QByteArray& text, qsizetype from, qsizetype to, bool sort)
{
    // The array is implicitly shared, so each section holds a reference to the one file text and
    // not a copy of it.
    m_source = text;
    m_from = from;
    m_to = to;
    m_sortWhenParsed = sort;
    m_pending = from < to;
}

void TIniHeader::parsePending() const
{
    // The text is let go once parsed: the file's buffer is freed when the
    // last of its sections has been read.
    const QByteArray text = std::move(m_source);
    m_source = QByteArray();
    // Must be cleared before sortKeys is called below: sortKeys calls parse(), which would
    // otherwise come back into this method.
    m_pending = false;
    TIniHeader* self = const_cast<TIniHeader*>(this);
    const char* p = text.constData() + m_from;
    const char* const end = text.constData() + m_to;
    // The same pieces as the load cut: [from, to) starts and ends on a piece
    // boundary, and none of these pieces holds a section line.
    while (p < end) {
        const qsizetype available = std::min<qsizetype>(end - p, linePiece);
        const void* nl = std::memchr(p, '\n', size_t(available));
        const qsizetype length = nl ? static_cast<const char*>(nl) - p + 1 : available;
        const char* line = p;
        p += length;
        const void* zero = std::memchr(line, '\0', size_t(length));
        // What follows a zero byte is ignored up to the end of the piece, yet p has already moved
        // past the whole piece, so the next one starts where loadText would start it.
        const qsizetype used = zero ? static_cast<const char*>(zero) - line : length;
        m_keys.push_back(std::make_unique<TIniKey>(self, line, used));
    }
    if (m_sortWhenParsed)
        self->sortKeys();
    m_indexValid = false;
}

TIniKey* TIniHeader::key(int index) const
{
    // count() parses a pending section first, so the bound and the access below see the finished
    // list.
    if (index < 0 || index >= count())
        return nullptr;
    return m_keys[size_t(index)].get();
}

// Const, yet it fills mutable members, as do lookups in general; threads that share one object
// need their own locking.
void TIniHeader::buildIndex() const
{
    parse();
    if (m_indexValid)
        return;
    m_index.clear();
    m_index.reserve(qsizetype(m_keys.size()));
    // Walking backwards leaves the first entry of each name in the index.
    for (auto it = m_keys.rbegin(); it != m_keys.rend(); ++it) {
        if ((*it)->hasName())
            m_index.insert((*it)->name(), it->get());
    }
    m_indexValid = true;
}

TIniKey* TIniHeader::find(const QByteArray& foldedName) const
{
    buildIndex();
    return m_index.value(foldedName, nullptr);
}

TIniKey* TIniHeader::append(const char* line, qsizetype length)
{
    parse();
    // Must come after parse(), or the new entry would end up ahead of the ones still to be made
    // from the file. Entries are separate heap objects, so growth of the vector does not move them
    // and pointers handed out earlier stay valid.
    m_keys.push_back(std::make_unique<TIniKey>(this, line, length));
    TIniKey* key = m_keys.back().get();
    // An earlier entry of the same name keeps its place in the index, since lookups answer the
    // first in list order.
    if (m_indexValid && key->hasName() && !m_index.contains(key->name()))
        m_index.insert(key->name(), key);
    return key;
}

bool TIniHeader::remove(TIniKey* key)
{
    parse();
    auto it = std::find_if(m_keys.begin(), m_keys.end(),
                           [key](const std::unique_ptr<TIniKey>& k) { return k.get() == key; });
    if (it == m_keys.end())
        return false;
    // Destroys the entry, so the caller's pointer is dead afterwards. The index may still hold it,
    // and a later entry of the same name may now be the first, hence the rebuild.
    m_keys.erase(it);
    m_indexValid = false;
    return true;
}

void TIniHeader::sortKeys()
{
    parse();
    // Nameless entries go before named ones. The stable sort below matters for repeated names: the
    // one that came first in the file must stay the one that find() answers.
    const auto before = [](const std::unique_ptr<TIniKey>& a, const std::unique_ptr<TIniKey>& b) {
        if (a->hasName() != b->hasName())
            return !a->hasName();
        return a->name() < b->name();
    };
    // Files are mostly written sorted already; checking is cheaper than
    // sorting.
    if (!std::is_sorted(m_keys.begin(), m_keys.end(), before))
        std::stable_sort(m_keys.begin(), m_keys.end(), before);
    m_indexValid = false;
}

// ---------------------------------------------------------------------------
// TIniFiles: files

TIniFiles::TIniFiles(bool plainKeys)
    : m_plainKeys(plainKeys)
{
}

TIniFiles::TIniFiles(const QString& fileName, bool plainKeys)
    : m_plainKeys(plainKeys)
{
    LoadFromFile(fileName);
}

TIniFiles::TIniFiles(const char* fileName, bool plainKeys)
    : m_plainKeys(plainKeys)
{
    LoadFromFile(fileName ? QFile::decodeName(fileName) : QString());
}

TIniFiles::~TIniFiles()
{
    // A destructor cannot report failure to a caller, so it is logged. An object without a file
    // name, such as one filled by LoadFromData, is not written.
    if (m_modified && !m_fileName.isEmpty() && !WriteToFile())
        qCWarning(lcCore, "TIniFiles: changes to %s could not be written", qPrintable(m_fileName));
}

void TIniFiles::clear()
{
    // The index and m_lastHeader point into the sections destroyed here, so they are dropped in
    // the same step.
    m_headers.clear();
    m_index.clear();
    invalidateIndex();
}

bool TIniFiles::LoadFromFile(const QString& fileName)
{
    clear();
    // Remembered before the file is looked for: after a load of a file that does not exist, values
    // can still be set and WriteToFile() creates it under this name.
    m_fileName = fileName;
    QFile file(fileName);
    if (fileName.isEmpty() || !file.exists())
        return false;
    if (!installedfile::open(file))
        return false;
    const QByteArray data = file.readAll();
    file.close();
    loadText(data);
    return true;
}

bool TIniFiles::LoadFromData(const QByteArray& data)
{
    clear();
    m_fileName.clear();
    loadText(data);
    return true;
}

void TIniFiles::loadText(const QByteArray& data)
{
    // Only the section lines are looked for here; the lines between two of
    // them become the entries of the first when it is used. The file is cut
    // into pieces as a line reader sees it: a piece ends after a line break
    // or after linePiece bytes, and a zero byte ends what a piece says.
    const char* const text = data.constData();
    const qsizetype size = data.size();
    // While this is null no section has been opened, so text ahead of the first section line
    // belongs to nothing and is dropped.
    TIniHeader* open = nullptr;
    qsizetype entriesFrom = 0;
    qsizetype p = 0; // always the start of a piece
    while (p < size) {
        // Only a piece holding "[" can be a section line.
        const void* bracket = std::memchr(text + p, '[', size_t(size - p));
        if (!bracket)
            break;
        const qsizetype at = static_cast<const char*>(bracket) - text;
        // Pieces follow each other every linePiece bytes from the last line
        // break before the bracket (or from p, itself a piece start).
        qsizetype lineStart = at;
        while (lineStart > p && text[lineStart - 1] != '\n')
            --lineStart;
        // Rounds down to the start of the piece holding the bracket. With no line break before it,
        // p at 0 and a bracket at 5000, 5000 / 2047 is 2 and the piece starts at 4094.
        // parsePending must cut in the same places, or an entry could begin in mid-piece.
        const qsizetype start = lineStart + (at - lineStart) / linePiece * linePiece;
        const qsizetype available = std::min<qsizetype>(size - start, linePiece);
        const void* nl = std::memchr(text + start, '\n', size_t(available));
        const qsizetype length = nl ? static_cast<const char*>(nl) - (text + start) + 1 : available;
        const void* zero = std::memchr(text + start, '\0', size_t(length));
        // A bracket behind a zero byte is thus not seen as a section line.
        const qsizetype used = zero ? static_cast<const char*>(zero) - (text + start) : length;

        qsizetype nameStart = 0;
        qsizetype nameLength = 0;
        if (findSectionPattern(text + start, used, &nameStart, &nameLength)) {
            // The previous section ends where this piece starts. It gets the sort flag because
            // another section follows it in the file.
            if (open)
                open->setSource(data, entriesFrom, start, true);
            QByteArray name(text + start + nameStart, std::min(nameLength, maxSectionName));
            foldInPlace(name);
            m_headers.push_back(std::make_unique<TIniHeader>(name));
            open = m_headers.back().get();
            entriesFrom = start + length;
        }
        // Moves on by a whole piece even if it was no section line; further brackets in it were
        // already covered by the pattern search.
        p = start + length;
    }
    // The last section of the file keeps its entries in file order.
    if (open)
        open->setSource(data, entriesFrom, size, false);
    const auto byName = [](const std::unique_ptr<TIniHeader>& a, const std::unique_ptr<TIniHeader>& b) {
        return a->name() < b->name();
    };
    // Stable, so that of several sections with one name the first in the file stays first and is
    // the one lookups find.
    if (!std::is_sorted(m_headers.begin(), m_headers.end(), byName))
        std::stable_sort(m_headers.begin(), m_headers.end(), byName);
    invalidateIndex();
}

QByteArray TIniFiles::text() const
{
    // Adds up the exact length first so the text is built in one allocation: 4 covers "[", "]",
    // and two line breaks of a section, 2 covers "=" and the line break of an entry. The count()
    // calls also parse the sections still pending.
    qsizetype size = 0;
    for (const auto& header : m_headers) {
        size += header->name().size() + 4;
        for (int i = 0; i < header->count(); ++i) {
            const TIniKey* key = header->key(i);
            if (key->hasName())
                size += key->name().size() + key->value().size() + 2;
        }
    }
    QByteArray text;
    text.reserve(size);
    for (const auto& header : m_headers) {
        text += '[';
        text += header->name();
        text += "]\n";
        for (int i = 0; i < header->count(); ++i) {
            const TIniKey* key = header->key(i);
            if (!key->hasName())
                continue;
            text += key->name();
            text += '=';
            text += key->value();
            text += '\n';
        }
        text += '\n';
    }
    return text;
}

bool TIniFiles::WriteToFile(const QString& fileName)
{
    if (fileName.isEmpty())
        return false;
    // Built completely before the file is touched, so the source of the entries may be the very
    // file being replaced.
    const QByteArray text = this->text();
    if (!TAtomicFile::writeFile(fileName, text))
        return false;
    // The remembered file now holds every change: nothing is left for the
    // destructor to write.
    if (fileName == m_fileName)
        m_modified = false;
    return true;
}

bool TIniFiles::WriteToFile()
{
    return WriteToFile(m_fileName);
}

bool TIniFiles::sectionOfLine(const QByteArray& line, QByteArray* name)
{
    qsizetype start = 0;
    qsizetype length = 0;
    if (!findSectionPattern(line.constData(), line.size(), &start, &length))
        return false;
    // Same cut and fold as in loadText, so the result can be compared directly with a stored
    // section name.
    if (name) {
        *name = line.mid(start, std::min(length, maxSectionName));
        foldInPlace(*name);
    }
    return true;
}

// ---------------------------------------------------------------------------
// TIniFiles: sections

void TIniFiles::buildHeaderIndex() const
{
    if (m_indexValid)
        return;
    m_index.clear();
    m_index.reserve(qsizetype(m_headers.size()));
    // Walking backwards leaves the first section of each name in the index.
    for (auto it = m_headers.rbegin(); it != m_headers.rend(); ++it)
        m_index.insert((*it)->name(), it->get());
    m_indexValid = true;
    m_lastHeader = nullptr;
}

// Unknown names are passed over without error.
void TIniFiles::buildIndex(const QStringList& sections) const
{
    buildHeaderIndex();
    for (const QString& section : sections) {
        // The section a lookup finds, so that its entries are the ones made.
        if (const TIniHeader* header = findHeader(foldSection(section)))
            header->buildIndex();
    }
}

TIniHeader* TIniFiles::findHeader(const QByteArray& foldedName) const
{
    buildHeaderIndex();
    // Callers mostly read several keys of one section in a row.
    if (m_lastHeader && m_lastHeader->name() == foldedName)
        return m_lastHeader;
    // A miss leaves m_lastHeader on the section found before, so asking for an absent section does
    // not lose the shortcut.
    TIniHeader* header = m_index.value(foldedName, nullptr);
    if (header)
        m_lastHeader = header;
    return header;
}

TIniHeader* TIniFiles::appendHeader(const QByteArray& foldedName)
{
    // Goes to the end of the list, not to its sorted place, so a new section is written last; the
    // order by name comes back at the next load.
    m_headers.push_back(std::make_unique<TIniHeader>(foldedName));
    TIniHeader* header = m_headers.back().get();
    // With a valid index, adding the one entry saves a full rebuild; a first section of the same
    // name is not replaced.
    if (m_indexValid && !m_index.contains(foldedName))
        m_index.insert(foldedName, header);
    return header;
}

TIniHeader* TIniFiles::getHeader(const QString& section) const
{
    return findHeader(foldSection(section));
}

QString TIniFiles::sectionName(unsigned index) const
{
    if (index >= m_headers.size())
        return QString("");
    return QString::fromLatin1(m_headers[index]->name());
}

int TIniFiles::getSections(QStringList* list) const
{
    // A null list just asks for the count. Names are appended to what the list already holds.
    if (list) {
        for (const auto& header : m_headers)
            list->append(QString::fromLatin1(header->name()));
    }
    return int(m_headers.size());
}

bool TIniFiles::existsSection(const QString& section) const
{
    return getHeader(section) != nullptr;
}

bool TIniFiles::removeHeader(const QString& section)
{
    TIniHeader* header = getHeader(section);
    if (!header)
        return false;
    auto it = std::find_if(m_headers.begin(), m_headers.end(),
                           [header](const std::unique_ptr<TIniHeader>& h) { return h.get() == header; });
    // Removes one section, the first of that name. If the file repeats the name, the next one
    // becomes visible to lookups once the index is rebuilt.
    m_headers.erase(it);
    invalidateIndex();
    return true;
}

void TIniFiles::readAllSections(QStringList* list) const
{
    if (!list)
        return;
    // Walks the list and not the index, which is how later sections of a repeated name show up
    // here although getKey does not reach them.
    for (const auto& header : m_headers) {
        list->append(QString::fromLatin1("[" + header->name() + "]"));
        const QByteArray prefix = m_plainKeys ? QByteArray() : header->name() + '_';
        for (int i = 0; i < header->count(); ++i) {
            const TIniKey* key = header->key(i);
            list->append(QString::fromLatin1(prefix + key->name() + '=' + key->value()));
        }
    }
}

// "Main" finds nothing here even when "main" exists, because stored names are lower case; the
// other section lookups fold the name first.
void TIniFiles::readAllKey(const QString& section, QStringList* list) const
{
    if (!list)
        return;
    // The stored name must be given exactly: no folding here.
    const TIniHeader* header = findHeader(section.toLatin1());
    if (!header)
        return;
    const QByteArray prefix = m_plainKeys ? QByteArray() : header->name() + '_';
    for (int i = 0; i < header->count(); ++i) {
        const TIniKey* key = header->key(i);
        list->append(QString::fromLatin1(prefix + key->name() + '=' + key->value()));
    }
}

// ---------------------------------------------------------------------------
// TIniFiles: keys

QByteArray TIniFiles::storedKeyName(const QString& section, const QString& key) const
{
    // Must build the same bytes as getKey does in its buffer, or writeKey would store entries that
    // getters cannot find. Section "Main" with key "R" gives "r" in plain mode and "main_r"
    // otherwise.
    if (m_plainKeys)
        return foldKey(key);
    return foldKey(section + QLatin1Char('_') + key);
}

TIniKey* TIniFiles::getKey(const QString& section, const QString& key) const
{
    // Every getter comes here: the names are folded into one stack buffer
    // and looked up through views of it.
    QVarLengthArray<char, 256> buffer;
    appendFolded(buffer, section);
    const qsizetype sectionLength = std::min<qsizetype>(buffer.size(), maxSectionName);
    // The view must not outlive this call: appending the key below may move the buffer. Just the
    // lookup name is cut; the buffer keeps the whole section name for the key prefix, as
    // storedKeyName does.
    TIniHeader* header = findHeader(QByteArray::fromRawData(buffer.constData(), sectionLength));
    if (!header)
        return nullptr;
    if (m_plainKeys)
        buffer.clear();
    else
        buffer.append('_');
    appendFolded(buffer, key);
    // No stored name holds these: a line is split at its first "=" and ends
    // at its line break.
    for (char c : buffer) {
        if (c == '=' || isLineBreak(c))
            return nullptr;
    }
    return header->find(QByteArray::fromRawData(buffer.constData(), buffer.size()));
}

bool TIniFiles::existsKey(const QString& section, const QString& key) const
{
    return getKey(section, key) != nullptr;
}

bool TIniFiles::removeKey(const QString& section, const QString& key)
{
    TIniKey* entry = getKey(section, key);
    if (!entry)
        return false;
    // Goes through the entry's own section, which destroys it; pointers from earlier getKey calls
    // for this key are dead after this.
    return entry->header()->remove(entry);
}

void TIniFiles::matchKey(const QString& section, const QString& prefix, QStringList* list) const
{
    if (!list)
        return;
    int first = -1;
    // The numbering may start at 0, 1, 2 or 3; a series starting at 4 or above is not found.
    for (int n = 0; n < 4 && first < 0; ++n) {
        if (existsKey(section, prefix + QString::number(n)))
            first = n;
    }
    if (first < 0)
        return;
    // Collects up to the first gap: with keys ending in 2, 3 and 5 the search starts at 2, takes 2
    // and 3, and stops at the missing 4.
    for (int n = first;; ++n) {
        const TIniKey* entry = getKey(section, prefix + QString::number(n));
        if (!entry)
            break;
        list->append(QString::fromLatin1(entry->value()));
    }
}

void TIniFiles::SortSectionIni()
{
    static const QByteArray language("lingua");
    // Looks at the first two places of the list, and the number comes from the place: a matching
    // section in the second place becomes "lingua2" even if the first one does not match.
    for (size_t position = 0; position < 2 && position < m_headers.size(); ++position) {
        TIniHeader* header = m_headers[position].get();
        if (!header->name().startsWith(language))
            continue;
        const QByteArray newName = language + QByteArray::number(qulonglong(position + 1));
        // Taken before the renaming, since it says how much of each key name is the old section
        // prefix. In "linguaen" it is 8, so "linguaen_x" becomes "lingua1" plus "_x".
        const qsizetype oldLength = header->name().size();
        bool renamed = false;
        for (int i = 0; i < header->count(); ++i) {
            TIniKey* key = header->key(i);
            if (!key->hasName())
                continue;
            key->modifyKeyName(newName + key->name().mid(oldLength));
            renamed = true;
        }
        // A section without named entries keeps its old name.
        if (renamed)
            header->setName(newName);
    }
    // The section index is keyed by the names just changed.
    invalidateIndex();
}

bool TIniFiles::writeKey(const QString& section, const QString& key, const QByteArray& text)
{
    // The checks run before anything is looked up or created, so a refused call leaves no empty
    // section behind.
    const QByteArray sectionName = foldSection(section);
    for (char c : sectionName) {
        // "[two words]" is no section line when read back.
        if (c == '\0' || isIniBlank(static_cast<unsigned char>(c)))
            return false;
    }
    const QByteArray name = storedKeyName(section, key);
    // An "=" here would move the split on reading. In prefixed mode this also catches one in the
    // section name.
    if (name.contains('='))
        return false;
    const QByteArray line = name + '=' + text;
    // The line break is not counted: a line of exactly 2047 bytes is read back whole, and its
    // break becomes a nameless piece of its own.
    if (line.size() > linePiece)
        return false;
    for (char c : line) {
        if (c == '\0' || isLineBreak(c))
            return false;
    }
    // A value such as "[x]" would turn the whole line into a section line at the next load. "[a
    // b]" passes, because the blank breaks the pattern.
    if (holdsSectionPattern(line))
        return false;

    TIniHeader* header = findHeader(sectionName);
    // With repeated names this is the first entry, the same one the getters read, so a written
    // value is the one returned.
    TIniKey* entry = header ? header->find(name) : nullptr;
    if (entry) {
        entry->modifyKeyValue(text);
    } else {
        if (!header)
            header = appendHeader(sectionName);
        // The new entry goes last in its section, whatever the order of the others.
        header->append(line.constData(), line.size());
    }
    // Set without comparing old and new text, so storing an equal value also makes the destructor
    // write the file.
    m_modified = true;
    return true;
}

// ---------------------------------------------------------------------------
// TIniFiles: getters

QString TIniFiles::GetStringValue(const QString& section, const QString& key, const QString& defaultValue) const
{
    const TIniKey* entry = getKey(section, key);
    return entry ? QString::fromLatin1(entry->value()) : defaultValue;
}

QString TIniFiles::GetUtf8StringValue(const QString& section, const QString& key, const QString& defaultValue) const
{
    const TIniKey* entry = getKey(section, key);
    return entry ? QString::fromUtf8(entry->value()) : defaultValue;
}

int TIniFiles::GetIntegerValue(const QString& section, const QString& key, int, int defaultValue) const
{
    const TIniKey* entry = getKey(section, key);
    // The default stands for a missing key, not for bad text: "abc" gives 0 and "12abc" gives 12.
    return entry ? readDecimal(entry->value()) : defaultValue;
}

bool TIniFiles::GetBooleanValue(const QString& section, const QString& key, bool defaultValue) const
{
    const TIniKey* entry = getKey(section, key);
    // An exact, case-sensitive match: "True", "1" or "true " with a trailing blank give false, not
    // the default.
    return entry ? entry->value() == "true" : defaultValue;
}

double TIniFiles::GetDoubleValue(const QString& section, const QString& key, double defaultValue) const
{
    const TIniKey* entry = getKey(section, key);
    // Text that does not start with a number gives 0.0, not the default.
    return entry ? readDouble(entry->value()) : defaultValue;
}

QDate TIniFiles::GetDateValue(const QString& section, const QString& key, const QDate& defaultValue) const
{
    const TIniKey* entry = getKey(section, key);
    // A present but malformed date gives an invalid QDate, so callers that need a usable date must
    // check isValid().
    return entry ? readIsoDate(entry->value()) : defaultValue;
}

QColor TIniFiles::GetColorValue(const QString& section, const QString& key, const QColor& defaultValue) const
{
    const TIniKey* entry = getKey(section, key);
    if (!entry)
        return defaultValue;
    const QList<QByteArray> parts = entry->value().split(':');
    int rgb[3] = {0, 0, 0};
    // Missing or unreadable parts count as 0, parts beyond the third are ignored, and the rest are
    // clamped: "255:300:x" gives 255, 255, 0 and "10:20" gives 10, 20, 0.
    for (int i = 0; i < 3 && i < parts.size(); ++i) {
        bool ok = false;
        const int v = parts[i].toInt(&ok, 10);
        rgb[i] = ok ? std::clamp(v, 0, 255) : 0;
    }
    return QColor(rgb[0], rgb[1], rgb[2]);
}

QFont TIniFiles::GetFontValue(const QString& section, const QString& key, const QFont& defaultValue) const
{
    const TIniKey* entry = getKey(section, key);
    if (!entry)
        return defaultValue;
    QFont font;
    // Here unreadable text does fall back to the default, unlike in the number and date getters.
    if (!font.fromString(QString::fromLatin1(entry->value())))
        return defaultValue;
    return font;
}

void TIniFiles::GetStringValue(const char* section, const char* key, const char* defaultValue,
                               char* out, std::size_t outSize) const
{
    // Also keeps outSize - 1 below from wrapping round to a huge size.
    if (!out || outSize == 0)
        return;
    const TIniKey* entry = getKey(QString::fromLatin1(section), QString::fromLatin1(key));
    const char* source = nullptr;
    std::size_t length = 0;
    if (entry) {
        source = entry->value().constData();
        length = std::size_t(entry->value().size());
    } else {
        // A caller may pass its buffer as its own default; the content is then left untouched.
        if (defaultValue == out)
            return;
        source = defaultValue ? defaultValue : "";
        length = std::strlen(source);
    }
    // Keeps one byte for the terminating zero: "abcdef" into a buffer of 4 gives "abc".
    length = std::min(length, outSize - 1);
    // memmove and not memcpy, because the default may overlap out without starting at the same
    // address.
    std::memmove(out, source, length);
    out[length] = '\0';
}

// ---------------------------------------------------------------------------
// TIniFiles: setters

bool TIniFiles::WriteStringValue(const QString& section, const QString& key, const QString& value)
{
    // Characters outside Latin-1 cannot be kept this way. Text that may hold them belongs in
    // WriteUtf8StringValue and must be read with GetUtf8StringValue, since the file does not
    // record the encoding.
    return writeKey(section, key, value.toLatin1());
}

bool TIniFiles::WriteUtf8StringValue(const QString& section, const QString& key, const QString& value)
{
    return writeKey(section, key, value.toUtf8());
}

bool TIniFiles::WriteIntegerValue(const QString& section, const QString& key, int value)
{
    return writeKey(section, key, QByteArray::number(value));
}

bool TIniFiles::WriteBooleanValue(const QString& section, const QString& key, bool value)
{
    // The spelling "true" must stay as GetBooleanValue compares it.
    return writeKey(section, key, value ? QByteArray("true") : QByteArray("false"));
}

bool TIniFiles::WriteDoubleValue(const QString& section, const QString& key, double value)
{
    return writeKey(section, key, formatDouble(value));
}

bool TIniFiles::WriteDateValue(const QString& section, const QString& key, const QDate& value)
{
    // For a QDate this format is "yyyy-MM-dd", the one form readIsoDate accepts.
    return writeKey(section, key, value.toString(Qt::ISODate).toLatin1());
}

bool TIniFiles::WriteColorValue(const QString& section, const QString& key, const QColor& value)
{
    // The parts are joined by ":" as GetColorValue splits them. Alpha is not stored, so a
    // translucent colour reads back opaque.
    return writeKey(section, key,
                    QByteArray::number(value.red()) + ':' + QByteArray::number(value.green()) + ':'
                        + QByteArray::number(value.blue()));
}

bool TIniFiles::WriteFontValue(const QString& section, const QString& key, const QFont& value)
{
    // Pairs with QFont::fromString in GetFontValue, which parses what toString produces.
    return writeKey(section, key, value.toString().toLatin1());
}
