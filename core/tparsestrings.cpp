/*
 * Loads catalogue files that pair numeric codes with texts and answers requests for the short or
 * long text of a code. A load fills either a list of records in memory or, for fixed-width files,
 * a column of codes beside the open file. A text request first refreshes the shared codec, then
 * finds the record through the virtual getCodePos, and decodes the stored bytes only at that
 * point. initVariables has to run before a load, because it sets the number base and field widths
 * the readers depend on. The codec is shared under a lock, while the records, the last-lookup memo
 * and the file belong to one object and have no lock.
 */
#include "core/tparsestrings.h"

#include "core/globals.h"
#include "core/installedfile.h"
#include "core/logging.h"

#include <QFile>
#include <QMutex>
#include <QTextCodec>

#include <algorithm>
#include <limits>

QTextCodec* TParseStrings::scdTextCodec = nullptr;
// Name the current codec was looked up under; checkForCodec compares it with the wanted name to
// notice a language change. Guarded by codecLock like the pointer.
QString TParseStrings::strOldCodecName;

namespace {
// The codec is shared by every catalogue of the process, and catalogues live
// in the GUI thread, the service-function thread and the module thread.
QMutex& codecLock()
{
    static QMutex lock;
    return lock;
}

inline bool isParseBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

inline int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return -1;
}

// A line catalogue is read whole; an empty file is no catalogue.
bool readWholeFile(const QString& fileName, QByteArray* data)
{
    QFile in(fileName);
    if (!installedfile::open(in))
        return false;
    *data = in.readAll();
    return !data->isEmpty();
}

// Takes the pointer by reference and nulls it, so a second call does nothing.
void closeFile(QFile*& file)
{
    if (file) {
        // The mapping goes with the file.
        file->close();
        delete file;
        file = nullptr;
    }
}
} // namespace

// ------------------------------------------------------------- TParseStrings

TParseStrings::TParseStrings(const QString& fileName, bool lineNumberMode, int base, bool removeFile)
{
    // Resets base and mode to their defaults, so it has to come before the two assignments below.
    initVariables(removeFile);
    blLineNumberMode = lineNumberMode;
    iBase = base;
    loadFromFile(fileName);
}

TParseStrings::TParseStrings(bool removeFile)
{
    initVariables(removeFile);
}

TParseStrings::~TParseStrings()
{
    // The mapping ends when the file closes, so the pointer into it is dropped first. The file is
    // closed before removal because some platforms refuse to delete an open file.
    mappedData = nullptr;
    closeFile(file);
    if (blRemoveFile && !strFileName.isEmpty())
        QFile::remove(strFileName);
    freeMemory();
}

void TParseStrings::initVariables(bool removeFile)
{
    iBase = 10;
    blLineNumberMode = false;
    blRemoveFile = removeFile;
    iNumRecords = 0;
    blNotInMemory = true;
    records.clear();
    iLastPos = -1;
    lLastCode = -1;
}

void TParseStrings::freeMemory()
{
    records.clear();
    // clear() alone keeps the vector's capacity; this asks for the memory back.
    records.shrink_to_fit();
    iNumRecords = 0;
    blNotInMemory = true;
}

// Trims blanks, takes one optional sign, then accumulates digits: "1F" in base 16 gives 1 * 16 +
// 15 = 31. Text that is empty or holds a character outside the base, such as "12A" in base 10,
// gives 0, which a caller cannot tell from a real code 0.
qint64 TParseStrings::codeFromText(const char* text, int length, int base)
{
    if (base < 2 || base > 36)
        base = 10;
    int begin = 0;
    int end = length;
    while (begin < end && isParseBlank(text[begin]))
        ++begin;
    while (end > begin && isParseBlank(text[end - 1]))
        --end;
    bool negative = false;
    if (begin < end && (text[begin] == '+' || text[begin] == '-')) {
        negative = text[begin] == '-';
        ++begin;
    }
    if (begin >= end)
        return 0;
    constexpr unsigned long long limit = std::numeric_limits<qint64>::max();
    unsigned long long value = 0;
    for (int i = begin; i < end; ++i) {
        const int d = digitValue(text[i]);
        if (d < 0 || d >= base)
            return 0;
        value = value * unsigned(base) + unsigned(d);
        if (value > limit)
            return 0;
    }
    // The value is at most the largest qint64 here, so the negation cannot overflow.
    return negative ? -static_cast<qint64>(value) : static_cast<qint64>(value);
}

std::vector<std::pair<int, int>> TParseStrings::splitLines(const QByteArray& data, int* firstLineWithEnd)
{
    std::vector<std::pair<int, int>> lines;
    // Stays 0 when the buffer holds no line end; TParseEcu then loads no records.
    if (firstLineWithEnd)
        *firstLineWithEnd = 0;
    const char* p = data.constData();
    const int n = data.size();
    int start = 0;
    int i = 0;
    while (i < n) {
        const char c = p[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        int endLength = 1;
        // Two adjacent end characters of either kind count as one line end, so "a\n\nb\n" gives
        // two lines. For "10;A\r\n20;B\r\n" the first line is (0, 4), its length with the end is
        // 6, and the second line starts at 6.
        if (i + 1 < n && (p[i + 1] == '\r' || p[i + 1] == '\n'))
            endLength = 2;
        lines.emplace_back(start, i - start);
        if (firstLineWithEnd && lines.size() == 1)
            *firstLineWithEnd = i - start + endLength;
        i += endLength;
        start = i;
    }
    return lines;
}

QByteArray TParseStrings::cutAtNul(const QByteArray& bytes)
{
    const int nul = bytes.indexOf('\0');
    return nul < 0 ? bytes : bytes.left(nul);
}

bool TParseStrings::loadFromFile(const QString& fileName)
{
    strFileName = fileName;
    QByteArray data;
    // A missing or empty file returns before freeMemory, so the records of an earlier load stay
    // usable although strFileName already names the new file.
    if (!readWholeFile(fileName, &data))
        return false;

    freeMemory();
    const auto lines = splitLines(data);
    records.reserve(lines.size());
    const char* base = data.constData();
    for (size_t index = 0; index < lines.size(); ++index) {
        const int start = lines[index].first;
        const int length = lines[index].second;
        // A view into data without a copy, used only for finding semicolons. The record texts are
        // built as copies, since data is gone when the load returns.
        const QByteArray line = QByteArray::fromRawData(base + start, length);
        TStringRecord record;
        if (blLineNumberMode) {
            // Every line becomes a record in this mode, even an empty one, so code and position
            // stay equal; findPosition relies on that.
            record.code = qint64(index);
            record.shortText = cutAtNul(QByteArray(base + start, length));
            record.longText = record.shortText;
            records.push_back(std::move(record));
            continue;
        }
        const int first = line.indexOf(';');
        if (first < 0)
            continue; // no code on this line: it is not a record
        record.code = codeFromText(base + start, first, iBase);
        const int second = line.indexOf(';', first + 1);
        if (second < 0) {
            // With a single semicolon the text goes to the long description and the short one
            // stays empty.
            record.longText = cutAtNul(QByteArray(base + start + first + 1, length - first - 1));
        } else {
            // The long text starts after the last semicolon, so middle fields are dropped:
            // "12;AB;x;CD" gives short "AB" and long "CD".
            const int last = line.lastIndexOf(';');
            record.shortText = cutAtNul(QByteArray(base + start + first + 1, second - first - 1));
            record.longText = cutAtNul(QByteArray(base + start + last + 1, length - last - 1));
        }
        records.push_back(std::move(record));
    }
    iNumRecords = int(records.size());
    blNotInMemory = false;
    // The remembered position refers to the old records and would give a wrong text after a
    // reload.
    lLastCode = -1;
    iLastPos = -1;
    return true;
}

bool TParseStrings::readCodeAt(int position, qint64* code)
{
    if (position < 0 || position >= int(records.size()))
        return false;
    *code = records[size_t(position)].code;
    return true;
}

int TParseStrings::findPosition(qint64 code)
{
    if (iNumRecords <= 0)
        return -1;
    int found = -1;
    if (blLineNumberMode) {
        if (code >= 0 && code < iNumRecords)
            found = int(code);
    } else if (iNumRecords == 1) {
        // The search below rounds its first probe up to 1 when there is one record, which is out
        // of range, so a single record has to be compared directly.
        qint64 c = 0;
        if (readCodeAt(0, &c) && c == code)
            found = 0;
    } else {
        // Binary search; the probe rounds up while moving up and down after
        // moving down, so the records must be in ascending order of code.
        int low = 0;
        int high = iNumRecords;
        int span = iNumRecords;
        bool movedDown = false;
        int probe = 0;
        qint64 c = 0;
        do {
            // With codes 10, 20, 30, 40, a search for 10 probes position 2, moves down to 1, then
            // to 0. Rounding down after a downward move is what lets the search reach position 0.
            // Among equal codes the first one probed wins, which need not be the first in the
            // file.
            probe = movedDown ? low + span / 2 : low + int(span / 2.0 + 0.5);
            // A code above the last one ends here: for 50 in the same list, low is 3, span is 1
            // and the probe becomes 4.
            if (probe >= iNumRecords)
                return -1;
            if (!readCodeAt(probe, &c))
                return -1;
            if (c > code) {
                high = probe;
                span = probe - low;
                movedDown = true;
            } else {
                if (probe != low) {
                    low = probe;
                    span = high - probe;
                } else if (high - probe == 1) {
                    // The probe is back at low and the next record is already known to be too
                    // high, so nothing is left between them; a zero span ends the loop.
                    low = high;
                    span = 0;
                }
                movedDown = false;
            }
        } while (span > 0 && c != code);
        if (c == code)
            found = probe;
    }
    return found;
}

int TParseStrings::getCodePos(qint64 code)
{
    return findPosition(code);
}

bool TParseStrings::codeExists(qint64 code)
{
    // Goes through the virtual getCodePos, so each kind's own search applies, and leaves the
    // last-lookup memo alone.
    return getCodePos(code) != -1;
}

int TParseStrings::lookupPosition(qint64 code)
{
    // The position test is needed because lLastCode starts at -1, which can also be asked for as a
    // code. A miss leaves the memo as it was, so it holds the last code that was found.
    if (code == lLastCode && iLastPos >= 0)
        return iLastPos;
    const int position = getCodePos(code);
    if (position < 0)
        return -1;
    lLastCode = code;
    iLastPos = position;
    return position;
}

QString TParseStrings::recordText(qint64 code, QByteArray TStringRecord::*text)
{
    // Done on each request, so a language change takes effect without reloading: the records hold
    // undecoded bytes.
    checkForCodec();
    const int position = lookupPosition(code);
    if (position < 0 || position >= int(records.size()))
        return QString();
    return convertText(records[size_t(position)].*text);
}

QString TParseStrings::getShortDescription(qint64 code)
{
    return recordText(code, &TStringRecord::shortText);
}

QString TParseStrings::getLongDescription(qint64 code)
{
    return recordText(code, &TStringRecord::longText);
}

void TParseStrings::checkForCodec()
{
    const QString wanted = blUseReserveLanguage ? strCodecNameReserve : strCodecName;
    QMutexLocker guard(&codecLock());
    if (scdTextCodec && (wanted.isEmpty() || wanted != strOldCodecName)) {
        // Qt owns its codecs, so the pointer is dropped and not deleted.
        scdTextCodec = nullptr;
        strOldCodecName.clear();
    }
    if (!wanted.isEmpty() && !scdTextCodec) {
        // An unknown name gives null; texts then fall back to Latin-1, and the lookup is tried
        // again on the next call because the pointer is still null.
        scdTextCodec = QTextCodec::codecForName(wanted.toLatin1());
        strOldCodecName = wanted;
    }
}

QString TParseStrings::convertText(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return QString();
    QTextCodec* codec = nullptr;
    {
        // The lock covers only the copying of the pointer; decoding runs outside it, so threads do
        // not wait for each other's conversions.
        QMutexLocker guard(&codecLock());
        codec = scdTextCodec;
    }
    return codec ? codec->toUnicode(bytes) : QString::fromLatin1(bytes);
}

// -------------------------------------------------------------- TParseErrors

// The fixed-width kinds differ only in their record layout.
const TRecordLayout TParseErrors::kLayout{82, 9, 71, 0, 16};
// Values are record size, code width, short width, long width and base. The short text therefore
// starts at offset 9 and the long text at 9 + 26 = 35.
const TRecordLayout TParseParStates::kLayout{107, 9, 26, 71, 10};
// The long width is 0, so getLongDescription gives an empty string; the short width of 2 yields
// one character.
const TRecordLayout TParseTipoatt::kLayout{13, 9, 2, 0, 10};
const TRecordLayout TParseIsto::kLayout{33, 9, 21, 2, 10};

TParseErrors::TParseErrors(const QString& fileName, bool removeFile)
    : TParseErrors(kLayout, &fileName, removeFile)
{
}

TParseErrors::TParseErrors(bool removeFile)
    : TParseErrors(kLayout, nullptr, removeFile)
{
}

TParseErrors::TParseErrors(const TRecordLayout& layout, const QString* fileName, bool removeFile)
    : TParseStrings(removeFile)
    , layout(layout)
{
    // The base constructor could only run its own initVariables, since virtual calls do not reach
    // a derived class during base construction. It is repeated here, once layout is bound, and
    // before the load that needs the widths.
    initVariables(removeFile);
    if (fileName)
        loadFromFile(*fileName);
}

void TParseErrors::initVariables(bool removeFile)
{
    TParseStrings::initVariables(removeFile);
    iRecordSize = layout.recordSize;
    iSizeCode = layout.sizeCode;
    iSizeShortDescription = layout.sizeShortDescription;
    iSizeLongDescription = layout.sizeLongDescription;
    // Has to follow the base call, which sets iBase to 10.
    iBase = layout.base;
}

bool TParseErrors::loadFromFile(const QString& fileName)
{
    strFileName = fileName;
    // Unlike the line catalogue, the old content is dropped before the new file is opened, so a
    // failed open leaves an empty catalogue whose lookups find nothing.
    mappedData = nullptr;
    mappedSize = 0;
    closeFile(file);
    iNumRecords = 0;
    codeColumn.clear();
    lLastCode = -1;
    iLastPos = -1;

    // The codes are read once below and the texts one field at a time: a
    // read-ahead buffer would only multiply the bytes read per text.
    auto* in = new QFile(fileName);
    if (!installedfile::open(*in, QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        delete in;
        return false;
    }
    file = in;

    if (fileName.contains(QLatin1String("errmake.txt"))) {
        // Makers' lists come in several record widths: the first line
        // tells which one this file has.
        const int lineLength = int(file->readLine(65536).size());
        if (iSizeLongDescription == 0 && lineLength > 0) {
            iRecordSize = lineLength;
            // The code field and two more bytes are taken off the line: 82 gives 82 - 9 - 2 = 71,
            // the same as the fixed layout, and 62 gives 51. Very short lines give 0, which
            // readField answers with an empty text.
            iSizeShortDescription = std::max(0, lineLength - iSizeCode - 2);
        }
        qCDebug(lcCore, "line + 1: %d --- dimLine: %d --- iSizeShortDescription: %d",
               lineLength, iRecordSize, iSizeShortDescription);
    }

    // Integer division leaves out an incomplete last record: 8210 bytes at 82 per record make 100
    // records.
    iNumRecords = iRecordSize > 0 ? int(file->size() / iRecordSize) : 0;
    if (file->size() > 0) {
        // Mapping may fail; mappedData then stays null and codes and texts are read by seeking in
        // the file.
        if (uchar* bytes = file->map(0, file->size())) {
            mappedData = reinterpret_cast<const char*>(bytes);
            mappedSize = file->size();
        }
    }
    readCodeColumn();
    return true;
}

void TParseErrors::readCodeColumn()
{
    codeColumn.clear();
    codeColumn.shrink_to_fit();
    if (!file || iSizeCode <= 1 || iRecordSize <= 0 || iNumRecords <= 0)
        return;
    const int codeWidth = iSizeCode - 1;
    // Chunks of whole records plus the code width, so that a code reaching
    // past its record reads the same bytes as a seek to the record would.
    const int perChunk = std::max(1, 65536 / iRecordSize);
    codeColumn.reserve(size_t(iNumRecords));
    if (mappedData) {
        for (int i = 0; i < iNumRecords; ++i) {
            const qint64 start = qint64(i) * iRecordSize;
            const int length = int(std::min<qint64>(codeWidth, mappedSize - start));
            codeColumn.push_back(codeFromText(mappedData + start, length, iBase));
        }
        return;
    }
    for (int first = 0; first < iNumRecords; first += perChunk) {
        const int count = std::min(perChunk, iNumRecords - first);
        // A failure stops the column instead of skipping a record, because an index in codeColumn
        // must equal the record's position in the file.
        if (!file->seek(qint64(first) * iRecordSize))
            return;
        const QByteArray chunk = file->read(qint64(count) * iRecordSize + codeWidth);
        for (int i = 0; i < count; ++i) {
            const qint64 start = qint64(i) * iRecordSize;
            if (start >= chunk.size())
                return;
            const int length = int(std::min<qint64>(codeWidth, chunk.size() - start));
            codeColumn.push_back(codeFromText(chunk.constData() + start, length, iBase));
        }
    }
}

bool TParseErrors::readCodeAt(int position, qint64* code)
{
    // Checked against the column and not iNumRecords, since a failed read can leave the column
    // shorter.
    if (position < 0 || size_t(position) >= codeColumn.size())
        return false;
    *code = codeColumn[size_t(position)];
    return true;
}

int TParseErrors::getCodePos(qint64 code)
{
    if (!file)
        return -1;
    return findPosition(code);
}

QString TParseErrors::readField(qint64 code, qint64 fieldOffset, int fieldWidth)
{
    if (fieldWidth <= 0)
        return QString();
    checkForCodec();
    const int position = lookupPosition(code);
    if (position < 0 || !file || fieldWidth <= 1)
        return QString();
    // At most the field less its separator, ending after a line feed.
    const qint64 at = iSizeCode + qint64(position) * iRecordSize + fieldOffset;
    QByteArray text;
    if (mappedData) {
        if (at >= mappedSize)
            return QString();
        text = QByteArray(mappedData + at, qsizetype(std::min<qint64>(fieldWidth - 1, mappedSize - at)));
    } else {
        if (!file->seek(at))
            return QString();
        text = file->read(fieldWidth - 1);
    }
    if (text.isEmpty())
        return QString();
    const int lineFeed = text.indexOf('\n');
    if (lineFeed >= 0)
        text.truncate(lineFeed + 1);
    return convertText(cutAtNul(text));
}

QString TParseErrors::getShortDescription(qint64 code)
{
    return readField(code, 0, iSizeShortDescription);
}

QString TParseErrors::getLongDescription(qint64 code)
{
    // The long field follows the short one, so the short width, measured or fixed, is its offset.
    return readField(code, iSizeShortDescription, iSizeLongDescription);
}

// ------------------------------------------------------- fixed-width kinds

TParseParStates::TParseParStates(const QString& fileName, bool removeFile)
    : TParseErrors(kLayout, &fileName, removeFile)
{
}

// kLayout here is this class's own static, which hides the one in TParseErrors. The null file name
// sets up the widths without opening anything.
TParseParStates::TParseParStates(bool removeFile)
    : TParseErrors(kLayout, nullptr, removeFile)
{
}

TParseTipoatt::TParseTipoatt(const QString& fileName, bool removeFile)
    : TParseErrors(kLayout, &fileName, removeFile)
{
}

TParseTipoatt::TParseTipoatt(bool removeFile)
    : TParseErrors(kLayout, nullptr, removeFile)
{
}

TParseIsto::TParseIsto(const QString& fileName, bool removeFile)
    : TParseErrors(kLayout, &fileName, removeFile)
{
}

TParseIsto::TParseIsto(bool removeFile)
    : TParseErrors(kLayout, nullptr, removeFile)
{
}

// ----------------------------------------------------------------- TParseEcu

TParseEcu::TParseEcu(const QString& fileName, bool removeFile)
    : TParseEcu(removeFile)
{
    // Called from this body and not left to a base constructor, where the call would run the line
    // reader of TParseStrings.
    loadFromFile(fileName);
}

TParseEcu::TParseEcu(bool removeFile)
    : TParseStrings(removeFile)
{
    initVariables(removeFile);
}

void TParseEcu::initVariables(bool removeFile)
{
    TParseStrings::initVariables(removeFile);
    iBase = 16;
    iRecordSize = 0;
}

bool TParseEcu::loadFromFile(const QString& fileName)
{
    strFileName = fileName;
    QByteArray data;
    if (!readWholeFile(fileName, &data))
        return false;

    freeMemory();
    lLastCode = -1;
    iLastPos = -1;

    int stride = 0;
    const auto lines = splitLines(data, &stride);
    iRecordSize = stride;
    const int size = data.size();
    const char* p = data.constData();
    records.reserve(lines.size());
    for (size_t j = 0; j < lines.size() && stride > 0; ++j) {
        const qint64 start = qint64(j) * stride;
        if (start + 8 > size)
            break; // a line shorter than the first one: the rest is not aligned
        TStringRecord record;
        // The base is fixed at 16 here, whatever iBase holds. FFFFFFFF reads as 4294967295 and not
        // as -1, so high codes sort after low ones, as the binary search needs.
        record.code = codeFromText(p + start, 8, 16);
        const int nameStart = int(start) + 9;
        // The lower bound matters when the data ends right after the code: nameStart is then one
        // past the size and the difference is -1.
        int nameLength = std::clamp(size - nameStart, 0, 25);
        // A short line must not lend its name the next line's bytes.
        for (int k = 0; k < nameLength; ++k) {
            if (p[nameStart + k] == '\r' || p[nameStart + k] == '\n') {
                nameLength = k;
                break;
            }
        }
        if (nameLength > 0)
            record.shortText = cutAtNul(QByteArray(p + nameStart, nameLength));
        // A record without a name is still added. The long text is never filled, so
        // getLongDescription gives an empty string for this kind.
        records.push_back(std::move(record));
    }
    iNumRecords = int(records.size());
    blNotInMemory = false;
    return true;
}

// ---------------------------------------------------------- TParseBollettini

TParseBollettini::TParseBollettini(const QString& fileName, bool lineNumberMode, int base, bool removeFile)
    : TParseStrings(fileName, lineNumberMode, base, removeFile)
{
}

TParseBollettini::TParseBollettini(bool removeFile)
    : TParseStrings(removeFile)
{
}

// Text requests and codeExists both reach this scan through the virtual call. Its cost grows with
// the number of records, but for codes 7, 7, 7 it answers position 0, where the binary search
// would answer 2.
int TParseBollettini::getCodePos(qint64 code)
{
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].code == code)
            return int(i);
    }
    return -1;
}
