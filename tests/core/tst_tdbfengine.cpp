/*
 * Checks TDbfEngine, its .ind index files and the packer's table writer against real files in
 * temporary directories. A typical test makes an empty table with makeTable, fills it through an
 * engine, then changes bytes or file times behind the engine's back and compares its answers with
 * the raw bytes on disk. Index tests depend on the order of steps: the table's modification time
 * is set back before an index is built, since a search by values goes through an index only when
 * its stamp matches the table. referenceOrder recomputes the index order independently, and the
 * last two tests compare with the shapelib command-line tools where they are installed.
 */
#include "core/tdbfengine.h"
#include "demo/packer/dbf_writer.h"
#include "demo/packer/packer.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Any fixed day other than today would do: it makes a header date rewritten by the engine visible.
// In the header it is stored as 0x65 0x02 0x03, the year counted from 1900 (2001 - 1900 = 101 =
// 0x65).
const QDate kOldDate(2001, 2, 3);
// The table's stamp: in an index's stamp file, followed there by the
// index's size and header; after the entries in an index of an earlier
// version.
constexpr int kStampSize = 36;
// 36 bytes of stamp, 8 of size and the 20-byte index header make 64. A stamp file one byte shorter
// has to count as no stamp.
constexpr int kStampFileSize = kStampSize + 8 + 20;

QString stampFileOf(const QString& indPath)
{
    return indPath + QStringLiteral(".stamp");
}

// Reads four bytes, low byte first: E8 03 00 00 gives 1000. The uchar casts matter because a plain
// char may be signed, and a byte such as E8 would then fill the higher bits with ones. The caller
// makes sure that at + 3 is inside the array.
quint32 le32(const QByteArray& b, int at)
{
    return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8 | quint32(uchar(b[at + 2])) << 16
           | quint32(uchar(b[at + 3])) << 24;
}

// Two bytes, low byte first, as an int from 0 to 65535; used for the header length at offset 8 and
// the record length at offset 10 of a table.
int le16(const QByteArray& b, int at)
{
    return int(uchar(b[at])) | int(uchar(b[at + 1])) << 8;
}

// The inverse of le32: 1000 is 0x3E8 and becomes E8 03 00 00.
QByteArray le32Bytes(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

// The inverse of le16: 60000 is 0xEA60 and becomes 60 EA. Bits above the sixteenth are dropped.
QByteArray le16Bytes(int v)
{
    QByteArray b(2, '\0');
    b[0] = char(v & 0xFF);
    b[1] = char((v >> 8) & 0xFF);
    return b;
}

// An empty table of the given layout, its header dated kOldDate.
QString makeTable(const QTemporaryDir& dir, const QString& name, const QString& layoutText)
{
    // Failures are reported with qWarning and a null path, because QVERIFY returns without a value
    // and so cannot stand in a function that returns a QString.
    packer::DbfLayout layout;
    QString error;
    if (!packer::parseDbfLayout(layoutText, &layout, &error)) {
        qWarning() << error;
        return QString();
    }
    const QString path = dir.filePath(name);
    if (!packer::createEmptyDbf(path, layout.fields, &error, kOldDate)) {
        qWarning() << error;
        return QString();
    }
    return path;
}

// Overwrites bytes in place, in a table or an index; ReadWrite does not empty the file as
// WriteOnly would. A QVERIFY that fails here marks the test as failed but returns only from this
// helper, so the caller goes on. Writing also renews the file's modification time, so a table has
// to be dated back after its patches, not before.
void patchTable(const QString& path, qint64 offset, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.seek(offset));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

// Resizes by name, without opening the file. Callers pass a length below the present one, to cut a
// file in the middle of a structure.
void truncateTo(const QString& path, qint64 size)
{
    QFile f(path);
    QVERIFY(f.resize(size));
}

// The index as earlier versions wrote it: the stamp after the entries, no
// stamp file.
void toEarlierForm(const QString& indPath)
{
    // Only the first 36 bytes of the stamp file move behind the entries; the index size and header
    // that follow them are dropped. With four entries of 8 bytes, an index of 52 bytes grows to
    // 88. The stamp must be read before its file is removed.
    const QByteArray stamp = readFile(stampFileOf(indPath));
    QCOMPARE(stamp.size(), kStampFileSize);
    QVERIFY(writeFile(indPath, readFile(indPath) + stamp.left(kStampSize)));
    QVERIFY(QFile::remove(stampFileOf(indPath)));
}

// The file has to be open for setFileTime to work, but nothing is written, so only the time
// changes. Used for index files as well as tables.
void setTableModified(const QString& path, const QDateTime& when)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
}

// A table last written a while ago: an index built now is trusted at once,
// with no later write able to share the table's modification time.
void dateBack(const QString& path, int seconds = 120)
{
    // Counted from the moment of the call. Tests that date a table back twice pass 120 and then
    // 60, which puts the two times about a minute apart, so the second cannot repeat the first.
    setTableModified(path, QDateTime::currentDateTime().addSecs(-seconds));
}

// The date as a table header stores it, one byte each for year less 1900, month and day:
// 2024-02-29 is 124, 2, 29.
QByteArray todayBytes()
{
    const QDate d = QDate::currentDate();
    QByteArray b(3, '\0');
    b[0] = char(d.year() - 1900);
    b[1] = char(d.month());
    b[2] = char(d.day());
    return b;
}

// The record numbers of an index file's entries, in file order.
QList<quint32> indexRecords(const QString& indPath)
{
    // The header takes 20 bytes, with the key length at 15 and the entry count at 16. Each entry
    // is a 4-byte record number followed by its key, so 4-byte keys put the entries at 20, 28, 36
    // and so on. A file shorter than the header gives an empty list; beyond that the count is
    // taken as it stands, so the file must hold all its entries.
    const QByteArray b = readFile(indPath);
    QList<quint32> out;
    if (b.size() < 20)
        return out;
    const int keyLen = uchar(b[15]);
    const quint32 n = le32(b, 16);
    for (quint32 i = 0; i < n; ++i)
        out.append(le32(b, 20 + int(i) * (keyLen + 4)));
    return out;
}

// The placement rule of the index builder done literally, one step of the
// finger at a time, to check the builder's grouped list against.
QList<quint32> referenceOrder(const QList<QByteArray>& keys, const QSet<int>& deleted, bool unique)
{
    // Keys are compared in folded form, so "ab" and "AB" are equal here. std::string compares
    // bytes as unsigned values, which puts non-ASCII bytes after the ASCII letters.
    struct Item { quint32 rec; std::string folded; };
    std::vector<Item> list;
    // The finger stays between keys and each search starts from it, so where equal keys end up
    // depends on the side they are reached from. It is on an existing entry whenever the next key
    // is compared with it.
    size_t f = 0;
    for (int r = 0; r < keys.size(); ++r) {
        if (deleted.contains(r))
            continue;
        const std::string k = TIndexesList::foldedKey(keys[r]);
        // Negative when the new key belongs before entry i, zero when both fold alike, positive
        // when it belongs after.
        auto cmp = [&](size_t i) { return k.compare(list[i].folded); };
        if (list.empty()) {
            list.push_back({quint32(r), k});
            continue;
        }
        const int c = cmp(f);
        // Moving up stops at the first entry that is not smaller, so a new key goes in front of a
        // run of equal ones, and the finger ends on the new entry. Records 0 "ab", 1 "AB", 2 "b":
        // "AB" goes in front of "ab", then "b" runs to the end, giving 1, 0, 2.
        if (c > 0) {
            while (f < list.size() && cmp(f) > 0)
                ++f;
            if (unique && f < list.size() && cmp(f) == 0)
                continue;
            list.insert(list.begin() + long(f), {quint32(r), k});
        } else if (c < 0) {
            // Moving down stops at the last entry that is not greater, so a new key goes behind a
            // run of equal ones.
            while (f > 0 && cmp(f) < 0)
                --f;
            // Smaller than every entry: the new key becomes the first one and the finger, still 0,
            // points at it.
            if (f == 0 && cmp(0) < 0) {
                list.insert(list.begin(), {quint32(r), k});
            } else {
                if (unique && cmp(f) == 0)
                    continue;
                // The finger is left on the entry before the new one. Keys "a", "x", "c" give 0,
                // then 0, 1, then "c" steps down from "x" to "a" and goes between them: 0, 2, 1.
                list.insert(list.begin() + long(f) + 1, {quint32(r), k});
            }
        } else {
            // The finger already rests on an equal key: a unique index keeps the earlier record,
            // otherwise the new one goes in front of it.
            if (unique)
                continue;
            list.insert(list.begin() + long(f), {quint32(r), k});
        }
    }
    QList<quint32> out;
    for (const Item& i : list)
        out.append(i.rec);
    return out;
}

} // namespace

// QtTest runs the private slots by name, and a slot ending in _data supplies the rows for the slot
// it is named after, so the two must be renamed together. The class has no data members: what a
// test needs it makes itself.
class TestDbfEngine : public QObject
{
    Q_OBJECT
private slots:
    void insertIntoEmptyTable();
    void reuseOfDeletedRecord();
    void fieldEncodings();
    void utf8AndLatin1();
    void cursor();
    void searchByValues();
    void indexOfMixedCaseKeys();
    void indexAndScanAnswerAlike();
    void indexEntriesBeyondTheTable();
    void indexOfAChangedTableIsNotTrusted();
    void indexFileFormsAndTheirStamp_data();
    void indexFileFormsAndTheirStamp();
    void indexAndScanAgreeOnAnyKeyBytes_data();
    void indexAndScanAgreeOnAnyKeyBytes();
    void insertWithValuesWritesTheRowWhole();
    void indexBuildFollowsFingerRule();
    void indexSearches();
    void corruptHeaderOpensAsError_data();
    void corruptHeaderOpensAsError();
    void bytesAfterLastRecordAreIgnored();
    void writesStopAtTheEnd();
    void corruptIndexIsNotUsed_data();
    void corruptIndexIsNotUsed();
    void unopenedEngineAnswersFailureValues();
    void twoEnginesAppendToOneTable();
    void indexBesideTableWithoutDirectory();
    void layoutParser_data();
    void layoutParser();
    void packerCommandAndBuildStep();
    void independentReaderReadsOurTables();
    void independentTablesReadHere();
};

void TestDbfEngine::insertIntoEmptyTable()
{
    QTemporaryDir dir;
    const QString path = makeTable(dir, "t.dbf", "NAME C 5\nNUM N 4\n");
    QVERIFY(!path.isEmpty());

    TDbfEngine e(path);
    QVERIFY(e.isOpen());
    QCOMPARE(e.getNumRecordset(), 0);
    // An empty table answers with an empty string that is not null. Null is kept for an engine
    // without a table, as unopenedEngineAnswersFailureValues checks.
    const QString max = e.getMax("NAME", false);
    QVERIFY(!max.isNull());
    QVERIFY(max.isEmpty());

    // With no records the index is its 20-byte header alone: table name from byte 0, the flag for
    // repeated keys at 13, field type at 14, key width at 15 and the entry count at 16.
    e.makeIndex("NAME", true);
    const QByteArray ind = readFile(dir.filePath("t_name.ind"));
    QCOMPARE(ind.size(), 20);
    QCOMPARE(ind.left(6), QByteArray("t.dbf\0", 6));
    QCOMPARE(ind[13], char(1));
    QCOMPARE(ind[14], 'C');
    QCOMPARE(int(uchar(ind[15])), 5);
    QCOMPARE(le32(ind, 16), 0u);

    const QByteArray before = readFile(path);
    QCOMPARE(before.mid(1, 3), QByteArray("\x65\x02\x03", 3));   // 2001-02-03
    const int hdr = le16(before, 8);
    const int rec = le16(before, 10);
    // 32 bytes of file header, 32 for each of the two fields and one terminator give 97. A record
    // is one deletion flag and the field widths, 1 + 5 + 4 = 10.
    QCOMPARE(hdr, 32 + 2 * 32 + 1);
    QCOMPARE(rec, 1 + 5 + 4);

    QCOMPARE(e.insertNewRecordset(), 0);
    QCOMPARE(e.getNumRecordset(), 1);
    QCOMPARE(e.getCurrentRecordset(), 0);

    const QByteArray after = readFile(path);
    // 97 + 10 + 1 = 108 bytes: header, one record and the end byte 0x1A.
    QCOMPARE(after.size(), hdr + rec + 1);
    QCOMPARE(after.mid(1, 3), todayBytes());
    QCOMPARE(le32(after, 4), 1u);
    // The deletion flag is a blank too, which marks the record as live.
    QCOMPARE(after.mid(hdr, rec), QByteArray(rec, ' '));
    QCOMPARE(after.at(hdr + rec), char(0x1A));
    // Descriptors and reserved bytes are written back as they were.
    QCOMPARE(after.mid(8, hdr - 8), before.mid(8, hdr - 8));
    QCOMPARE(after.at(0), before.at(0));

    // A second engine sees the row.
    TDbfEngine other(path);
    QCOMPARE(other.getNumRecordset(), 1);
    QCOMPARE(other.getRecord("NAME", 0), QString(""));
}

void TestDbfEngine::reuseOfDeletedRecord()
{
    QTemporaryDir dir;
    const QString path = makeTable(dir, "t.dbf", "NAME C 5\n");
    TDbfEngine e(path);
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(e.insertNewRecordset(), i);
        QVERIFY(e.updateRecordValue("NAME", QString("r%1").arg(i), i));
    }
    QVERIFY(e.deleteRecordset(2));
    QVERIFY(e.recordsetErased(2));
    QVERIFY(!e.recordsetErased(1));
    // The inserts above have already set today's date. Putting the old one back lets the check
    // below show that reusing a record renews it as well.
    patchTable(path, 1, QByteArray("\x65\x02\x03", 3));
    const QByteArray before = readFile(path);

    // The deleted slot is handed out before the table grows, so the count stays at 5. The row
    // comes back blank, without its old "r2".
    QCOMPARE(e.insertNewRecordset(), 2);
    QCOMPARE(e.getNumRecordset(), 5);
    const QByteArray after = readFile(path);
    QCOMPARE(after.size(), before.size());   // no end byte added
    QCOMPARE(after.mid(1, 3), todayBytes());
    QCOMPARE(le32(after, 4), 5u);
    QVERIFY(!e.recordsetErased(2));
    QCOMPARE(e.getRecord("NAME", 2), QString(""));
    QCOMPARE(e.getRecord("NAME", 3), QString("r3"));
    QCOMPARE(after.right(1), QByteArray("\x1A"));

    // With no deleted record left, the next one goes at the end.
    QCOMPARE(e.insertNewRecordset(), 5);
    QCOMPARE(e.getNumRecordset(), 6);
}

void TestDbfEngine::fieldEncodings()
{
    QTemporaryDir dir;
    const QString path = makeTable(dir, "t.dbf",
                                   "C5 C 5\nN4 N 4\nF N 8 2\nDAY D 8\nTXT C 12\n");
    TDbfEngine e(path);
    QCOMPARE(e.insertNewRecordset(), 0);
    // The stored bytes with their padding; getRecord returns the text with the padding removed.
    auto raw = [&](const char* f) { return e.getInternalRecord(f, 0); };

    QVERIFY(e.updateRecordValue("C5", "abcdefg", 0));
    QCOMPARE(raw("C5"), QByteArray("abcde"));
    // Blanks on both sides are dropped before the text is stored on the left and padded, so "  ab
    // " becomes "ab" and three blanks.
    QVERIFY(e.updateRecordValue("C5", QString("  ab "), 0));
    QCOMPARE(raw("C5"), QByteArray("ab   "));
    QCOMPARE(e.getRecord("C5", 0), QString("ab"));

    // Numbers are stored on the right of their field, with blanks in front.
    QVERIFY(e.updateRecordValue("N4", 7, 0));
    QCOMPARE(raw("N4"), QByteArray("   7"));
    QCOMPARE(e.getRecordToLong("N4", 0), 7L);
    // A number too wide for its field is refused rather than cut into
    // another number; the stored one stays.
    QVERIFY(!e.updateRecordValue("N4", 123456, 0));
    QCOMPARE(raw("N4"), QByteArray("   7"));
    QVERIFY(!e.updateRecordValue("N4", 12345.0, 0));
    // A text is cut to the width.
    QVERIFY(e.updateRecordValue("N4", QString("123456"), 0));
    QCOMPARE(raw("N4"), QByteArray("1234"));
    QVERIFY(e.updateRecordValue("N4", -12L, 0));
    QCOMPARE(e.getRecordToLong("N4", 0), -12L);

    // The field's decimals decide the text: 3.14159 with two decimals is "3.14", put on the right
    // of eight bytes. Reading it back gives the rounded number.
    QVERIFY(e.updateRecordValue("F", 3.14159, 0));
    QCOMPARE(raw("F"), QByteArray("    3.14"));
    QCOMPARE(e.getRecordToDouble("F", 0), 3.14);
    QCOMPARE(e.getRecordToLong("F", 0), 0L);   // not an integer

    // Integer and floating writers want "N".
    QVERIFY(!e.updateRecordValue("C5", 5, 0));
    QVERIFY(!e.updateRecordValue("C5", 1.5, 0));
    QCOMPARE(e.getRecordToLong("C5", 0), 0L);

    QVERIFY(e.updateRecordValue("DAY", QDate(2024, 2, 29), 0));
    QCOMPARE(raw("DAY"), QByteArray("20240229"));
    QCOMPARE(e.getRecordToDate("DAY", 0), QDate(2024, 2, 29));
    // An invalid date is stored as blanks, and blanks read back as a null date, so an empty day
    // survives the round trip.
    QVERIFY(e.updateRecordValue("DAY", QDate(), 0));
    QCOMPARE(raw("DAY"), QByteArray(8, ' '));
    QVERIFY(e.getRecordToDate("DAY", 0).isNull());
    QVERIFY(e.getRecordToDate("TXT", 0).isNull());   // only "D"
    // Eight digits are not enough: 31 February does not exist, so the result is null.
    QVERIFY(TDbfEngine::getDateFromString("20230231").isNull());
    QCOMPARE(TDbfEngine::getDateFromString("19991231"), QDate(1999, 12, 31));

    QVERIFY(e.updateRecordValue("TXT", true, 0));
    QCOMPARE(raw("TXT"), QByteArray("True        "));
    QVERIFY(e.getRecordToBool("TXT", 0));
    QVERIFY(e.updateRecordValue("TXT", false, 0));
    QVERIFY(!e.getRecordToBool("TXT", 0));
    // The whole trimmed text must be "true" in whatever case; "truest" only begins with it and
    // reads as false.
    const QList<QPair<QByteArray, bool>> truths = {
        {" true       ", true}, {"TRUE        ", true}, {"yes         ", false}, {"truest      ", false}};
    // Where TXT starts in record 0: 32 + 5 x 32 + 1 = 193 bytes of header, one deletion flag, then
    // the 25 bytes of the four fields before it, which gives 219.
    const qint64 txtAt = 32 + 5 * 32 + 1 + 1 + 5 + 4 + 8 + 8;
    for (const auto& t : truths) {
        patchTable(path, txtAt, t.first);
        QCOMPARE(e.getRecordToBool("TXT", 0), t.second);
    }

    // The time reader reads what the time writer stores.
    QVERIFY(e.updateRecordValue("TXT", QTime(12, 34, 56), 0));
    QCOMPARE(raw("TXT"), QByteArray("12:34:56    "));
    QCOMPARE(e.getRecordToTime("TXT", 0), QTime(12, 34, 56));
    // A time without seconds is read with zero seconds, while an hour of 25 gives a null time.
    patchTable(path, txtAt, "09:05       ");
    QCOMPARE(e.getRecordToTime("TXT", 0), QTime(9, 5, 0));
    patchTable(path, txtAt, "25:00       ");
    QVERIFY(e.getRecordToTime("TXT", 0).isNull());
    QVERIFY(e.getRecordToTime("N4", 0).isNull());

    // The current-record forms act on the cursor's record.
    QCOMPARE(e.insertNewRecordset(), 1);
    QVERIFY(e.gotoRecordset(1));
    QVERIFY(e.updateCurrentRecordValue("N4", 42));
    QCOMPARE(e.getCurrentRecordToLong("N4"), 42L);
    // Record 0 keeps its number, so the write through the cursor touched record 1 alone.
    QCOMPARE(e.getRecordToLong("N4", 0), -12L);
}

void TestDbfEngine::utf8AndLatin1()
{
    QTemporaryDir dir;
    const QString path = makeTable(dir, "t.dbf", "TXT C 12\nC5 C 5\n");
    TDbfEngine e(path);
    QCOMPARE(e.insertNewRecordset(), 0);
    // 32 + 2 x 32 + 1 bytes of header and the deletion flag put TXT at 98.
    const qint64 txtAt = 32 + 2 * 32 + 1 + 1;

    // Nine characters but eleven bytes in UTF-8, as two of them take two bytes each. Widths count
    // bytes, so one blank is left in a field of 12.
    const QString city = QString::fromUtf8("Città 25°");
    QVERIFY(e.updateRecordValue("TXT", city, 0));
    QCOMPARE(e.getInternalRecord("TXT", 0), QByteArray("Citt\xC3\xA0 25\xC2\xB0 "));
    QCOMPARE(e.getRecord("TXT", 0), city);

    // Bytes that are not UTF-8 read as Latin-1.
    patchTable(path, txtAt, QByteArray("30\xB0" "C        "));
    // The literal is written in two pieces because C is a hex digit: in one piece the escape would
    // take it in and no longer mean the single byte B0.
    QCOMPARE(e.getRecord("TXT", 0), QString::fromUtf8("30°C"));
    // A lone C3 followed by a blank is no complete UTF-8 character, so the whole field is read as
    // Latin-1, one character per byte.
    patchTable(path, txtAt, QByteArray("caff\xE8 \xC3     "));
    QCOMPARE(e.getRecord("TXT", 0), QString::fromUtf8("caffè Ã"));

    // A cut never splits a character.
    QVERIFY(e.updateRecordValue("C5", QString::fromUtf8("abcdè"), 0));
    // "abcdè" takes six bytes. Cutting at five would leave half of the last character, so that
    // character is dropped whole and a blank takes its place.
    QCOMPARE(e.getInternalRecord("C5", 0), QByteArray("abcd "));
    QCOMPARE(e.getRecord("C5", 0), QString("abcd"));
    QVERIFY(e.updateRecordValue("C5", QString::fromUtf8("abè"), 0));
    QCOMPARE(e.getRecord("C5", 0), QString::fromUtf8("abè"));

    // A valid four-byte sequence is decoded as one character. ED A0 80 has the shape of UTF-8 but
    // would stand for a surrogate, which UTF-8 does not allow, so it is read as Latin-1.
    QCOMPARE(TDbfEngine::decodeCharField(QByteArray("\xF0\x9F\x98\x80x")), QString::fromUtf8("😀x"));
    QCOMPARE(TDbfEngine::decodeCharField(QByteArray("\xED\xA0\x80")), QString::fromLatin1("\xED\xA0\x80"));
}

void TestDbfEngine::cursor()
{
    QTemporaryDir dir;
    const QString path = makeTable(dir, "t.dbf", "NAME C 5\n");
    TDbfEngine e(path);
    e.insertNewRecordset();
    e.insertNewRecordset();
    QVERIFY(e.gotoRecordset(1));
    QVERIFY(!e.gotoRecordset(-1));
    QVERIFY(!e.gotoRecordset(2));
    // The refused moves to -1 and 2 have left the cursor where it was.
    QCOMPARE(e.getCurrentRecordset(), 1);
    QVERIFY(!e.gotoNextRecord());
    QVERIFY(e.gotoRecordset(0));
    QVERIFY(e.gotoNextRecord());
    QCOMPARE(e.getCurrentRecordset(), 1);
}

void TestDbfEngine::searchByValues()
{
    QTemporaryDir dir;
    const QString path = makeTable(dir, "t.dbf", "ID_SYS C 6\nTIME C 8\n");
    TDbfEngine e(path);
    const QList<QPair<QString, QString>> rows = {{"10", "a"}, {"10", "b"}, {"aBC", "x"}, {"zz", "q"}};
    for (const auto& row : rows) {
        const int r = e.insertNewRecordset();
        e.updateRecordValue("ID_SYS", row.first, r);
        e.updateRecordValue("TIME", row.second, r);
    }
    // Field names are joined by semicolons and the values follow in the same order. Records 0 and
    // 1 both hold "10", so the second value decides.
    QCOMPARE(e.selectRecordsetByValue("ID_SYS;TIME", true, "10", "b"), 1);
    QCOMPARE(e.selectRecordsetByValue("ID_SYS;TIME", true, "10", "c"), -1);
    QCOMPARE(e.selectRecordsetByValue("", true, "10"), -1);
    // An unknown field finds nothing, as does an empty list of fields, while a semicolon at the
    // end adds no further field.
    QCOMPARE(e.selectRecordsetByValue("NOPE", false, "10"), -1);
    QCOMPARE(e.selectRecordsetByValue("ID_SYS;", false, "10"), 0);

    QVERIFY(e.deleteRecordset(3));
    // The same searches must give the same answers without an index file and with one beside the
    // table. The index covers ID_SYS alone, so TIME still has to be compared in the record itself.
    for (bool indexed : {false, true}) {
        if (indexed) {
            e.makeIndex("ID_SYS", true);
            QVERIFY(e.hasIndex("ID_SYS"));
        }
        QCOMPARE(e.selectRecordsetByValue("ID_SYS", false, "Abc"), 2);
        QCOMPARE(e.selectRecordsetByValue("ID_SYS", true, "Abc"), -1);
        QCOMPARE(e.selectRecordsetByValue("ID_SYS", true, "aBC"), 2);
        QCOMPARE(e.selectRecordsetByValue("ID_SYS;TIME", false, "10", "B"), 1);
        // A value taken blank-padded from a fixed-width field finds its row.
        QCOMPARE(e.selectRecordsetByValue("ID_SYS;TIME", true, "aBC   ", " x"), 2);
        // A deleted record is no longer part of the table, whichever way
        // it is searched.
        QCOMPARE(e.selectRecordsetByValue("ID_SYS", true, "zz"), -1);
    }
}

void TestDbfEngine::indexOfMixedCaseKeys()
{
    QTemporaryDir dir;
    const QString path = makeTable(dir, "prove.dbf", "ID_CAR C 4\nID_PROVA N 5\n");
    {
        TDbfEngine e(path);
        for (const char* key : {"ab", "AB", "b"}) {
            const int r = e.insertNewRecordset();
            e.updateRecordValue("ID_CAR", key, r);
            e.updateRecordValue("ID_PROVA", r + 1, r);
        }
        // The index lies beside its table, named after the table and the field in lower case.
        QCOMPARE(e.getIndexFileName("ID_CAR"), dir.filePath("prove_id_car.ind"));
        e.makeIndex("ID_CAR", false);
        // With false, keys that differ only in case count as one and the earliest record stays:
        // "AB" is left out in favour of "ab".
        QCOMPARE(indexRecords(dir.filePath("prove_id_car.ind")), (QList<quint32>{0, 2}));
        const QByteArray unique = readFile(dir.filePath("prove_id_car.ind"));
        // Each entry takes 4 bytes of record number and 4 of key, so two of them make a file of 36
        // bytes.
        QCOMPARE(unique.size(), 20 + 2 * 8);
        QCOMPARE(unique.mid(20, 16), QByteArray("\0\0\0\0ab  \2\0\0\0b   ", 16));
        QCOMPARE(unique[13], char(0));

        // Searched after a reopen.
        TDbfEngine again(path);
        QCOMPARE(again.selectIndexByValue("ID_CAR", "AB", true), -1);
        QCOMPARE(again.selectIndexByValue("ID_CAR", "Ab", false), 0);
        // Index searches return a position in the index, not a record; selectRecordsetByIndex
        // translates it. Position 1 here is record 2.
        QCOMPARE(again.selectRecordsetByIndex("ID_CAR", 0), 0);
        QCOMPARE(again.selectIndexByValue("ID_CAR", "b", true), 1);
        QCOMPARE(again.selectRecordsetByIndex("ID_CAR", 1), 2);
        QCOMPARE(again.getNumIndexedRecordset("ID_CAR"), 2);

        e.makeIndex("ID_CAR", true);
        // Repeated keys are kept now. "AB" arrives while the finger is on "ab" and goes in front
        // of it, so record 1 comes before record 0.
        QCOMPARE(indexRecords(dir.filePath("prove_id_car.ind")), (QList<quint32>{1, 0, 2}));
        e.makeIndex("ID_PROVA", false);
        QVERIFY(QFileInfo::exists(dir.filePath("prove_id_prova.ind")));
    }
    TDbfEngine e(path);
    QVERIFY(e.hasIndex("ID_CAR"));
    QCOMPARE(e.getNumIndexedRecordset("ID_CAR"), 3);
    // An exact search passes over "AB" at position 0 to reach "ab". Without regard to case the
    // first entry of the run answers.
    QCOMPARE(e.selectIndexByValue("ID_CAR", "ab", true), 1);
    QCOMPARE(e.selectIndexByValue("ID_CAR", "AB", true), 0);
    QCOMPARE(e.selectIndexByValue("ID_CAR", "aB", false), 0);
    QCOMPARE(e.selectIndexByValue("ID_CAR", "c", false), -1);
    QCOMPARE(e.getIndexValue("ID_CAR", 0), QString("AB"));
    QCOMPARE(e.getMax("ID_CAR", true), QString("b"));
    QCOMPARE(e.getMin("ID_CAR", true), QString("AB"));
    QCOMPARE(e.getMax("ID_CAR", false), QString("b"));
    QCOMPARE(e.getMin("ID_CAR", false), QString("AB"));
    // The lowest record holding the value, as a scan answers, whatever the
    // order of equal keys in the index.
    QCOMPARE(e.selectRecordsetByValue("ID_CAR", false, "aB"), 0);
    // Here too the index lists record 1 first, but the answer is the lowest record that matches
    // both fields.
    QCOMPARE(e.selectRecordsetByValue("ID_CAR;ID_PROVA", false, "AB", "1"), 0);
    QVERIFY(e.openIndex("ID_CAR"));
    QVERIFY(e.isIndexOpened("ID_CAR"));
    QVERIFY(e.openIndex("ID_PROVA"));
    // An engine has one index open at a time; opening another closes the one before.
    QVERIFY(!e.isIndexOpened("ID_CAR"));
    e.closeIndex();
    QVERIFY(!e.isIndexOpened("ID_PROVA"));
}

void TestDbfEngine::indexAndScanAnswerAlike()
{
    QTemporaryDir dir;
    const QString path = makeTable(dir, "prove.dbf", "ID_CAR C 6\nTIME C 4\n");
    TDbfEngine e(path);
    for (const char* car : {"AA111", "BB222", "aa111"})
        QVERIFY(e.insertNewRecordset({{"ID_CAR", car}, {"TIME", "t"}}) >= 0);
    // A name written by an older program in single-byte characters.
    const int latin = e.insertNewRecordset({{"TIME", "l"}});
    // A record is 1 + 6 + 4 = 11 bytes, and the extra 1 steps over the deletion flag. The byte C9
    // is written directly because the engine itself would store É as two bytes of UTF-8.
    patchTable(path, 1 + qint64(le16(readFile(path), 8)) + qint64(latin) * 11, QByteArray("CAF\xC9  ", 6));
    QCOMPARE(e.getRecord("ID_CAR", latin), QString::fromUtf8("CAFÉ"));
    QVERIFY(e.deleteRecordset(1));
    e.makeIndex("ID_CAR", true);
    // Rows added and removed after the index was built, within the same
    // second as the build.
    const int late = e.insertNewRecordset({{"ID_CAR", "CC333"}, {"TIME", "t"}});
    // The new row has filled the slot of deleted record 1. The index still lists record 0 and
    // knows nothing of "CC333", so a search relying on it would give wrong answers.
    QVERIFY(e.deleteRecordset(0));

    const QList<QPair<QString, bool>> searches = {
        {"CC333", true}, {"AA111", true}, {"aa111", false}, {"BB222", true},
        {QString::fromUtf8("CAFÉ"), true}, {QString::fromUtf8("café"), false}, {"ZZ", true}};
    auto answers = [&] {
        QList<int> out;
        for (const auto& s : searches)
            out << e.selectRecordsetByValue("ID_CAR", s.second, s.first);
        return out;
    };
    // In the order of the searches: "AA111" is gone with record 0, "aa111" is record 2, "BB222"
    // was overwritten by the new row, and both spellings of the accented name lead to its Latin-1
    // record.
    const QList<int> expected = {late, -1, 2, -1, latin, latin, -1};
    QCOMPARE(answers(), expected);   // the index is older than the last changes

    // Rebuilt for the table as it is now, whatever the files' times say.
    setTableModified(e.getIndexFileName("ID_CAR"), QDateTime::currentDateTime().addSecs(60));
    e.updateIndex("ID_CAR", true);
    QVERIFY(indexRecords(e.getIndexFileName("ID_CAR")).contains(quint32(late)));
    // Dating the table back changes its modification time, so the index needs building once more
    // before its stamp matches again.
    dateBack(path);
    e.updateIndex("ID_CAR", true);
    QVERIFY(e.hasIndex("ID_CAR"));
    QCOMPARE(answers(), expected);   // through a current index
    // The exact index search finds the single-byte name as well.
    const int at = e.selectIndexByValue("ID_CAR", QString::fromUtf8("CAFÉ"), true);
    QVERIFY(at >= 0);
    QCOMPARE(e.selectRecordsetByIndex("ID_CAR", at), latin);
    QFile::remove(e.getIndexFileName("ID_CAR"));
    QCOMPARE(answers(), expected);   // by scanning
}

void TestDbfEngine::indexEntriesBeyondTheTable()
{
    QTemporaryDir dir;
    const QString path = makeTable(dir, "t.dbf", "K C 4\n");
    TDbfEngine e(path);
    QVERIFY(e.insertNewRecordset({{"K", "a"}}) == 0);
    QVERIFY(e.insertNewRecordset({{"K", "b"}}) == 1);
    // Set back before the index is built so that the search goes through it at once. With a scan
    // instead, the entry planted below would have no effect.
    dateBack(path);
    e.makeIndex("K", true);
    // The entries name records 7 and 1: 7 is not in the table.
    const QString ind = e.getIndexFileName("K");
    // Offset 20 is the record number of the first entry, the one for "a"; its key stays as it was.
    patchTable(ind, 20, le32Bytes(7));
    QCOMPARE(e.selectRecordsetByIndex("K", 0), -1);
    QCOMPARE(e.selectRecordsetByIndex("K", 1), 1);
    // Record 0 does hold "a", so -1 shows that the search went through the index and refused
    // record 7. The search for an empty value shows that such a record is not taken for a blank
    // row either.
    QCOMPARE(e.selectRecordsetByValue("K", true, "a"), -1);
    QCOMPARE(e.selectRecordsetByValue("K", true, ""), -1);
    QCOMPARE(e.selectRecordsetByValue("K", true, "b"), 1);
}

// A value written in place keeps the record count and the header: the index
// built before it is not trusted any more, also within the same second and
// when another engine wrote it.
void TestDbfEngine::indexOfAChangedTableIsNotTrusted()
{
    QTemporaryDir dir;
    const QString path = makeTable(dir, "t.dbf", "K C 4\n");
    TDbfEngine e(path);
    for (const char* k : {"a", "b", "c"})
        QVERIFY(e.insertNewRecordset({{"K", k}}) >= 0);
    dateBack(path);
    e.makeIndex("K", true);
    QCOMPARE(e.selectRecordsetByValue("K", true, "b"), 1);
    TDbfEngine other(path);
    // The write comes from another engine, so e can learn of it only from the file.
    QVERIFY(other.updateRecordValue("K", "x", 1));
    QCOMPARE(e.selectRecordsetByValue("K", true, "b"), -1);
    QCOMPARE(e.selectRecordsetByValue("K", true, "x"), 1);

    // An index of another program has no stamp; dated after the table, as
    // the files' times once made it current, it still never answers a
    // search by values, and updateIndex rebuilds it with the stamp.
    const QString ind = e.getIndexFileName("K");
    e.closeIndex();
    QVERIFY(QFile::remove(stampFileOf(ind)));
    setTableModified(ind, QDateTime::currentDateTime().addSecs(60));
    // An index without a stamp still opens and can be searched by position; only the searches by
    // value pass it over.
    QVERIFY(e.hasIndex("K"));
    QCOMPARE(e.selectRecordsetByValue("K", true, "b"), -1);
    QCOMPARE(e.selectRecordsetByValue("K", true, "x"), 1);
    e.updateIndex("K", true);
    // The rebuilt file has its header and three entries of 8 bytes, 44 in all.
    QCOMPARE(readFile(ind).size(), 20 + 3 * 8);
    QCOMPARE(readFile(stampFileOf(ind)).size(), kStampFileSize);
    // The keys are now "a", "x", "c": "c" is placed between the other two, so record 2 comes
    // before record 1.
    QCOMPARE(indexRecords(ind), (QList<quint32>{0, 2, 1}));
}

void TestDbfEngine::indexFileFormsAndTheirStamp_data()
{
    // form names the change made to the index files, and trusted tells whether a search by values
    // may then go through the index. The test compares the names literally; "written" matches none
    // of its branches and so leaves the files alone.
    QTest::addColumn<QString>("form");
    QTest::addColumn<bool>("trusted");
    QTest::newRow("as written") << "written" << true;
    QTest::newRow("earlier form, stamp after the entries") << "earlier" << true;
    QTest::newRow("no stamp") << "nostamp" << false;
    QTest::newRow("stamp file cut") << "cutstamp" << false;
    QTest::newRow("stamp file of another index") << "otherindex" << false;
}

// An index file is its header and entries and nothing else; what tells a
// stale index lives beside it. Either form reads alike, and a search by
// values trusts it only while its stamp matches the table.
void TestDbfEngine::indexFileFormsAndTheirStamp()
{
    QFETCH(QString, form);
    QFETCH(bool, trusted);
    QTemporaryDir dir;
    const QString path = makeTable(dir, "t.dbf", "K C 4\n");
    TDbfEngine e(path);
    for (const char* k : {"d", "c", "b", "a"})
        QVERIFY(e.insertNewRecordset({{"K", k}}) >= 0);
    dateBack(path);
    const QString ind = e.getIndexFileName("K");
    // Built without repeated keys first, only to get a stamp for a different index. The four keys
    // are distinct, so both builds have the same size and entries and differ in the flag at byte
    // 13 of the header, which the stamp file repeats.
    e.makeIndex("K", false);
    const QByteArray otherStamp = readFile(stampFileOf(ind));
    e.makeIndex("K", true);

    // Entry i at 20 + i x (key length + 4), nothing after the last.
    const QByteArray written = readFile(ind);
    QCOMPARE(written.size(), 20 + 4 * 8);
    QCOMPARE(le32(written, 16), 4u);
    // Rows went in from "d" to "a", so the last entry is record 0 with the greatest key.
    QCOMPARE(written.mid(20 + 3 * 8), QByteArray("\0\0\0\0d   ", 8));
    QCOMPARE(readFile(stampFileOf(ind)).size(), kStampFileSize);

    if (form == "earlier") toEarlierForm(ind);
    if (form == "nostamp") QVERIFY(QFile::remove(stampFileOf(ind)));
    if (form == "cutstamp") truncateTo(stampFileOf(ind), kStampFileSize - 1);
    if (form == "otherindex") QVERIFY(writeFile(stampFileOf(ind), otherStamp));

    // A new engine, so that what it answers comes from the files as they now are.
    TDbfEngine reader(path);
    QVERIFY(reader.hasIndex("K"));
    QCOMPARE(reader.getNumIndexedRecordset("K"), 4);
    // The order is "a", "b", "c", "d", which puts "c" at position 2, and that entry belongs to
    // record 1.
    QCOMPARE(reader.selectIndexByValue("K", "c", true), 2);
    QCOMPARE(reader.selectRecordsetByIndex("K", 2), 1);
    QCOMPARE(reader.getIndexValue("K", 3), QString("d"));
    QCOMPARE(reader.getMax("K", true), QString("d"));
    // Closed before the patch, so that the next search has to open the file again and meets the
    // planted entry.
    reader.closeIndex();

    // A search that goes through the index shows in an entry planted by
    // hand: "a" sent to record 7, beyond the table.
    patchTable(ind, 20, le32Bytes(7));
    // Through the index "a" leads to record 7 and the answer is -1; by scanning it is found in
    // record 3. The two outcomes tell which way was taken.
    QCOMPARE(reader.selectRecordsetByValue("K", true, "a"), trusted ? -1 : 3);
    reader.closeIndex();

    // A changed table makes either form stale, within the same second too.
    TDbfEngine other(path);
    QVERIFY(other.updateRecordValue("K", "x", 2));
    // The planted entry is still in the file, so finding record 3 proves that the index was passed
    // over in both forms.
    QCOMPARE(reader.selectRecordsetByValue("K", true, "a"), 3);
    QCOMPARE(reader.selectRecordsetByValue("K", true, "x"), 2);

    // Built again in the stored layout, with its stamp beside it (dated
    // back by another length than before, or the table would carry the
    // stamp's time again).
    dateBack(path, 60);
    reader.updateIndex("K", true);
    QCOMPARE(readFile(ind).size(), 20 + 4 * 8);
    // The keys are now "d", "c", "x", "a" in records 0 to 3, which sort as records 3, 1, 0, 2.
    QCOMPARE(indexRecords(ind), (QList<quint32>{3, 1, 0, 2}));
    QCOMPARE(readFile(stampFileOf(ind)).size(), kStampFileSize);
    patchTable(ind, 20, le32Bytes(7));
    QCOMPARE(reader.selectRecordsetByValue("K", true, "a"), -1);   // trusted again
}

void TestDbfEngine::indexAndScanAgreeOnAnyKeyBytes_data()
{
    // Each key must be exactly five bytes, the width of K: a shorter one would leave old bytes in
    // the field and a longer one would run into N. Keys containing NUL are given with their
    // length, as a plain literal would end at the first NUL.
    QTest::addColumn<QList<QByteArray>>("keys");
    // Keys as the writers store them: the search goes through the index order.
    QTest::newRow("as written") << QList<QByteArray>{
        "ab   ", "AB   ", "aB   ", "b    ", "caf\xC3\xA9", "CAF\xC9 ", "CAF\xC3\x89", "     ", "ab   ", "zz   "};
    // Keys no writer of this program stores: blanks in front, NUL padding,
    // a letter whose lower case is ASCII, mixed encodings.
    QTest::newRow("odd bytes") << QList<QByteArray>{
        " ab  ", QByteArray("AB\0\0\0", 5), "\xE2\x84\xAA  ", "k    ", QByteArray("a\0b  ", 5), "caf\xC3\xA9",
        "\xC9\xC3\xA9  ", "ab   "};
}

// Through a current index and by scanning, every search answers the same.
void TestDbfEngine::indexAndScanAgreeOnAnyKeyBytes()
{
    QFETCH(QList<QByteArray>, keys);
    QTemporaryDir dir;
    const QString path = makeTable(dir, "t.dbf", "K C 5\nN N 4\n");
    {
        // N runs 0, 1, 2, 0 and so on, so a second value of "1" fits only records 1, 4 and 7. The
        // first record matching on K alone is then often not the answer.
        TDbfEngine e(path);
        for (int r = 0; r < keys.size(); ++r)
            QCOMPARE(e.insertNewRecordset({{"N", QString::number(r % 3)}}), r);
        QVERIFY(e.deleteRecordset(1));
    }
    // Keys are patched in because the engine would trim and encode them. A record is 1 + 5 + 4 =
    // 10 bytes and the key follows the deletion flag. Dating back comes after the patches, which
    // have renewed the table's time.
    const int hdr = le16(readFile(path), 8);
    for (int r = 0; r < keys.size(); ++r)
        patchTable(path, hdr + qint64(r) * 10 + 1, keys.at(r));
    dateBack(path);

    const QStringList values = {"ab", "AB", "aB", "b", "k", "K", QString(QChar(0x212A)), QString::fromUtf8("café"),
                                QString::fromUtf8("CAFÉ"), "", "zz", "a", QString::fromUtf8("Éé")};
    TDbfEngine e(path);
    // Thirteen values, exact or not, with one field or two: 52 answers in a fixed order, so the
    // two runs can be compared as lists.
    auto answers = [&] {
        QList<int> out;
        for (const QString& v : values)
            for (bool exact : {true, false}) {
                out << e.selectRecordsetByValue("K", exact, v);
                out << e.selectRecordsetByValue("K;N", exact, v, "1");
            }
        return out;
    };
    e.makeIndex("K", true);
    const QList<int> indexed = answers();
    // The file is removed and the engine closes the index, which leaves scanning as the only way
    // for the second run.
    QFile::remove(e.getIndexFileName("K"));
    e.closeIndex();
    const QList<int> scanned = answers();
    QCOMPARE(indexed, scanned);
    // Two runs that find nothing would agree as well; at least one search must have found a row.
    QVERIFY(scanned.count(-1) < scanned.size());
}

void TestDbfEngine::insertWithValuesWritesTheRowWhole()
{
    QTemporaryDir dir;
    const QString path = makeTable(dir, "t.dbf", "NAME C 5\nNUM N 3\n");
    TDbfEngine e(path);
    QCOMPARE(e.insertNewRecordset({{"NAME", "abc"}, {"NUM", "42"}}), 0);
    QCOMPARE(e.getRecord("NAME", 0), QString("abc"));
    QCOMPARE(e.getRecord("NUM", 0), QString("42"));
    const QByteArray file = readFile(path);
    const int hdr = le16(file, 8);
    // The flag, "abc" padded to five bytes and "42" on the right of three give nine bytes,
    // followed by the end byte.
    QCOMPARE(file.mid(hdr, 9), QByteArray(" abc   42"));
    QCOMPARE(file.at(hdr + 9), '\x1A');

    // An unknown field or a number too wide adds no row at all.
    QCOMPARE(e.insertNewRecordset({{"NAME", "x"}, {"NOPE", "1"}}), -1);
    QCOMPARE(e.insertNewRecordset({{"NUM", "1234"}}), -1);
    // The refusals come before the table changes: no blank or half-filled row has been added.
    QCOMPARE(e.getNumRecordset(), 1);

    // A deleted row is reused with its new values.
    QCOMPARE(e.insertNewRecordset({{"NAME", "def"}}), 1);
    QVERIFY(e.deleteRecordset(0));
    QCOMPARE(e.insertNewRecordset({{"NAME", "ghi"}, {"NUM", "7"}}), 0);
    QVERIFY(!e.recordsetErased(0));
    QCOMPARE(e.getRecord("NAME", 0), QString("ghi"));
    QCOMPARE(e.getRecord("NUM", 0), QString("7"));
    QCOMPARE(e.getNumRecordset(), 2);
}

void TestDbfEngine::indexBuildFollowsFingerRule()
{
    QTemporaryDir dir;
    const QString path = makeTable(dir, "t.dbf", "K C 2\n");
    TDbfEngine e(path);
    // A fixed seed repeats the same keys and deletions on each run, so a failure can be
    // reproduced.
    QRandomGenerator rng(4711);
    // Five letters in keys of one or two characters fold to only 12 different keys, so 400 rows
    // bring long runs of equal keys and many differences in case alone.
    const QByteArray alphabet("aAbBc");
    QList<QByteArray> keys;
    QSet<int> deleted;
    for (int i = 0; i < 400; ++i) {
        QByteArray k;
        const int len = 1 + int(rng.bounded(2));
        for (int j = 0; j < len; ++j)
            k.append(alphabet[int(rng.bounded(alphabet.size()))]);
        const int r = e.insertNewRecordset();
        e.updateRecordValue("K", QString::fromLatin1(k), r);
        // Read back as stored, padding included, so that referenceOrder folds the same bytes the
        // index builder finds in the table.
        keys.append(e.getInternalRecord("K", r));
    }
    // Deleting in a second pass keeps row numbers and list positions the same. During the filling,
    // an insert would take up a deleted slot again and the two would drift apart.
    for (int r = 0; r < keys.size(); ++r) {
        if (rng.bounded(10) == 0) {
            e.deleteRecordset(r);
            deleted.insert(r);
        }
    }
    for (bool unique : {false, true}) {
        // The second argument of makeIndex allows repeated keys, the opposite of unique in
        // referenceOrder.
        e.makeIndex("K", !unique);
        QCOMPARE(indexRecords(dir.filePath("t_k.ind")), referenceOrder(keys, deleted, unique));
    }
    // Every live key is found, through the first entry of its run.
    e.makeIndex("K", true);
    for (int r = 0; r < keys.size(); ++r) {
        if (deleted.contains(r))
            continue;
        const QString text = e.getRecord("K", r);
        const int p = e.selectIndexByValue("K", text, true);
        QVERIFY2(p >= 0, qPrintable(text));
        // The entry in front may fold to the same key in another case, but it must not hold the
        // same text.
        QCOMPARE(e.getIndexValue("K", p), text);
        QVERIFY(p == 0 || e.getIndexValue("K", p - 1) != text);
    }
}

void TestDbfEngine::indexSearches()
{
    QTemporaryDir dir;
    const QString path = makeTable(dir, "t.dbf", "K C 6\nNUM N 5\nDAY D 8\n");
    TDbfEngine e(path);
    // Days run against the row order: record 0 gets 2020-01-11 and record 4 gets 2020-01-07, so
    // the DAY index has to reverse the rows.
    const QStringList keys = {"a", "B", "Bravo", "brick", "c"};
    for (int i = 0; i < keys.size(); ++i) {
        const int r = e.insertNewRecordset();
        e.updateRecordValue("K", keys[i], r);
        e.updateRecordValue("NUM", (i + 1) * 5, r);
        e.updateRecordValue("DAY", QDate(2020, 1, 1).addDays(10 - i), r);
    }
    e.makeIndex("K", true);
    // Upper-case keys sort among lower-case ones; an exact search finds them.
    QCOMPARE(e.selectIndexByValue("K", "B", true), 1);
    QCOMPARE(e.selectIndexByValue("K", "Bravo", true), 2);
    QCOMPARE(e.selectIndexByValue("K", "bravo", true), -1);
    QCOMPARE(e.selectIndexByValue("K", "BRAVO", false), 2);
    // "Bravo" and "brick" both begin with "br", and the first entry answers. Exact matching tells
    // "bri" from "Bri", and an empty beginning fits the first entry.
    QCOMPARE(e.selectIndexStartWidthValue("K", "br", false), 2);
    QCOMPARE(e.selectIndexStartWidthValue("K", "bri", true), 3);
    QCOMPARE(e.selectIndexStartWidthValue("K", "Bri", true), -1);
    QCOMPARE(e.selectIndexStartWidthValue("K", "x", false), -1);
    QCOMPARE(e.selectIndexStartWidthValue("K", "", false), 0);

    // The numbers 5 to 25 are stored behind blanks. A search ignores those, so a beginning of "2"
    // finds 20 at position 3, but it compares text: "5.0" is not "5".
    e.makeIndex("NUM", false);
    QCOMPARE(e.selectIndexByValue("NUM", "5", true), 0);
    QCOMPARE(e.selectIndexByValue("NUM", "5.0", true), -1);
    QCOMPARE(e.selectIndexByValue("NUM", "25", true), 4);
    QCOMPARE(e.selectIndexStartWidthValue("NUM", "2", true), 3);
    QCOMPARE(e.getMax("NUM", true), QString("25"));

    e.makeIndex("DAY", false);
    QCOMPARE(e.selectRecordsetByIndex("DAY", 0), 4);
    QCOMPARE(e.getMin("DAY", false), QString("20200107"));
    QCOMPARE(e.getMax("DAY", true), QString("20200111"));

    // Positions run from 0 to 4; those outside give -1 or a null string.
    QCOMPARE(e.selectRecordsetByIndex("K", -1), -1);
    QCOMPARE(e.selectRecordsetByIndex("K", 5), -1);
    QVERIFY(e.getIndexValue("K", 7).isNull());

    // updateIndex leaves an index of the table as it is alone, and rebuilds
    // one whose table has changed since, once.
    const QString ind = dir.filePath("t_k.ind");
    // A time an hour ago serves as a mark on the index file: a rebuild writes the file anew and
    // loses it, while an index left alone keeps it.
    const QDateTime marked = QDateTime::currentDateTime().addSecs(-3600);
    dateBack(path);
    e.updateIndex("K", true);   // the table's time changed: built again
    setTableModified(ind, marked);
    e.updateIndex("K", true);
    QCOMPARE(QFileInfo(ind).lastModified(), marked);
    QVERIFY(e.updateRecordValue("K", "zz", 0));
    // Dated back by another length: two datings within one millisecond
    // would give the changed table the very time the index was stamped with.
    dateBack(path, 60);
    e.updateIndex("K", true);
    QVERIFY(QFileInfo(ind).lastModified() != marked);
    // Marked again after the rebuild, to show that one rebuild is enough and the next call leaves
    // the file alone.
    setTableModified(ind, marked);
    e.updateIndex("K", true);
    QCOMPARE(QFileInfo(ind).lastModified(), marked);
}

void TestDbfEngine::corruptHeaderOpensAsError_data()
{
    // Each value names one kind of damage; the test matches the strings literally, so a new row
    // needs its own branch there.
    QTest::addColumn<QString>("what");
    QTest::newRow("shorter than a header") << "cut20";
    QTest::newRow("header length beyond the file") << "hdr60000";
    QTest::newRow("descriptors overrun the header length") << "hdr40";
    QTest::newRow("no field") << "hdr33";
    QTest::newRow("record length shorter than its fields") << "rec3";
    QTest::newRow("count beyond the file") << "count1000";
    QTest::newRow("cut in the middle of a record") << "cutmid";
    QTest::newRow("field of width 0") << "width0";
    QTest::newRow("empty file") << "cut0";
}

void TestDbfEngine::corruptHeaderOpensAsError()
{
    QFETCH(QString, what);
    QTemporaryDir dir;
    const QString path = makeTable(dir, "t.dbf", "NAME C 5\nNUM N 4\n");
    {
        TDbfEngine e(path);
        for (int i = 0; i < 2; ++i)
            e.updateRecordValue("NAME", "x", e.insertNewRecordset());
    }
    // Two records make a file of 97 + 20 + 1 = 118 bytes. A header of 60000 or 1000 records cannot
    // fit in it, a header of 33 has no room for a field, and a cut at 112 ends inside the second
    // record although the count still says 2. Byte 16 of a field's 32-byte descriptor is its
    // width.
    const int hdr = 32 + 64 + 1;
    const int rec = 10;
    if (what == "cut20") truncateTo(path, 20);
    if (what == "cut0") truncateTo(path, 0);
    if (what == "hdr60000") patchTable(path, 8, le16Bytes(60000));
    if (what == "hdr40") patchTable(path, 8, le16Bytes(40));
    if (what == "hdr33") patchTable(path, 8, le16Bytes(33));
    if (what == "rec3") patchTable(path, 10, le16Bytes(3));
    if (what == "count1000") patchTable(path, 4, le32Bytes(1000));
    if (what == "cutmid") truncateTo(path, hdr + rec + rec / 2);
    if (what == "width0") patchTable(path, 32 + 16, QByteArray(1, '\0'));
    // Taken after the damage: neither the failed open nor the refused calls below may change a
    // byte or leave an index behind.
    const QByteArray before = readFile(path);

    TDbfEngine e(path);
    QVERIFY(!e.isOpen());
    QVERIFY(!e.errorString().isEmpty());
    QCOMPARE(e.getNumRecordset(), 0);
    QVERIFY(e.getRecord("NAME", 0).isNull());
    QCOMPARE(e.insertNewRecordset(), -1);
    QVERIFY(!e.updateRecordValue("NAME", "y", 0));
    e.makeIndex("NAME", true);
    QCOMPARE(readFile(path), before);
    QVERIFY(!QFileInfo::exists(dir.filePath("t_name.ind")));

    // A good table opened before stays usable only when the new one opens.
    const QString good = makeTable(dir, "good.dbf", "NAME C 5\n");
    TDbfEngine g(good);
    QVERIFY(g.isOpen());
    // A damaged file closes the table opened before, unlike a missing one, which leaves it open,
    // as unopenedEngineAnswersFailureValues checks.
    QVERIFY(!g.loadFile(path));
    QVERIFY(!g.isOpen());
}

void TestDbfEngine::bytesAfterLastRecordAreIgnored()
{
    // A crash after a new record was written and before the header got its
    // count leaves the record's bytes after the last counted one.
    QTemporaryDir dir;
    const QString path = makeTable(dir, "t.dbf", "NAME C 5\n");
    {
        TDbfEngine e(path);
        e.updateRecordValue("NAME", "old", e.insertNewRecordset());
    }
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    // Starts on the end byte, so the six bytes of a record and a new end byte follow the first
    // record, while the header's count stays at 1.
    QVERIFY(f.seek(f.size() - 1));
    f.write(QByteArray(" new  \x1A"));
    f.close();

    TDbfEngine e(path);
    QVERIFY(e.isOpen());
    QCOMPARE(e.getNumRecordset(), 1);
    QCOMPARE(e.getRecord("NAME", 0), QString("old"));
    // The new row takes the place of the stray bytes and must come back blank, not as "new".
    QCOMPARE(e.insertNewRecordset(), 1);
    QCOMPARE(e.getRecord("NAME", 1), QString(""));
}

void TestDbfEngine::writesStopAtTheEnd()
{
    QTemporaryDir dir;
    const QString path = makeTable(dir, "t.dbf", "NAME C 5\nNUM N 4\n");
    TDbfEngine e(path);
    QVERIFY(!e.updateCurrentRecordValue("NAME", "x"));   // empty table, cursor 0
    QCOMPARE(e.insertNewRecordset(), 0);
    const QByteArray before = readFile(path);
    // With one record, 1 is the first number past the end. Each kind of write has to refuse it, as
    // well as -1 and 7.
    QVERIFY(!e.updateRecordValue("NAME", "x", 1));
    QVERIFY(!e.updateRecordValue("NUM", 3, 1));
    QVERIFY(!e.updateRecordValue("NAME", "x", -1));
    QVERIFY(!e.updateRecordValue("NAME", QDate(2020, 1, 1), 7));
    QVERIFY(!e.deleteRecordset(1));
    QVERIFY(!e.deleteRecordset(-1));
    QVERIFY(!e.updateRecordValue("NOPE", "x", 0));
    // The whole file is compared, so the refused calls have not renewed the header's date either.
    QCOMPARE(readFile(path), before);
    QVERIFY(e.updateRecordValue("NAME", "x", 0));
}

void TestDbfEngine::corruptIndexIsNotUsed_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("cut header") << "cut10";
    QTest::newRow("entry count beyond the file") << "entries";
    QTest::newRow("key length of another field") << "keylen";
    QTest::newRow("other table") << "name";
    QTest::newRow("cut entries") << "cutentry";
    QTest::newRow("earlier form, stamp cut") << "cutstamp";
    QTest::newRow("earlier form, stamp of another kind") << "magic";
}

void TestDbfEngine::corruptIndexIsNotUsed()
{
    QFETCH(QString, what);
    QTemporaryDir dir;
    const QString path = makeTable(dir, "t.dbf", "K C 4\n");
    TDbfEngine e(path);
    for (const char* k : {"d", "c", "b", "a"})
        e.updateRecordValue("K", k, e.insertNewRecordset());
    dateBack(path);
    e.makeIndex("K", true);
    const QString ind = dir.filePath("t_k.ind");
    // Keeps the sound 52-byte index, both for the offsets of the damage and as what the rebuild
    // has to produce.
    const QByteArray good = readFile(ind);
    if (what == "cut10") truncateTo(ind, 10);
    // With 8 bytes an entry, a count of 0x7FFFFFFF gives a size that does not fit in 32 bits, so
    // this also covers the arithmetic of the size check.
    if (what == "entries") patchTable(ind, 16, le32Bytes(0x7FFFFFFF));
    if (what == "keylen") patchTable(ind, 15, QByteArray(1, char(200)));
    if (what == "name") patchTable(ind, 0, QByteArray("x.dbf\0", 6));
    if (what == "cutentry") truncateTo(ind, good.size() - 3);
    // Both cases need the stamp inside the index file: it starts at 52, right after the entries,
    // and ends at 88. One cuts its last three bytes, the other overwrites its first four.
    if (what == "cutstamp" || what == "magic") toEarlierForm(ind);
    if (what == "cutstamp") truncateTo(ind, good.size() + kStampSize - 3);
    if (what == "magic") patchTable(ind, good.size(), QByteArray("XXXX"));

    TDbfEngine reader(path);
    QVERIFY(!reader.hasIndex("K"));
    QVERIFY(!reader.openIndex("K"));
    QCOMPARE(reader.selectIndexByValue("K", "a", true), -1);
    QCOMPARE(reader.selectRecordsetByIndex("K", 0), -1);
    QCOMPARE(reader.getNumIndexedRecordset("K"), 0);
    QCOMPARE(reader.selectRecordsetByValue("K", true, "a"), 3);   // scans instead

    reader.updateIndex("K", true);
    QVERIFY(reader.hasIndex("K"));
    // Byte for byte the first index again, for the earlier form too: its stamp is no longer behind
    // the entries.
    QCOMPARE(readFile(ind), good);
    QCOMPARE(reader.selectRecordsetByValue("K", true, "a"), 3);
}

void TestDbfEngine::unopenedEngineAnswersFailureValues()
{
    QTemporaryDir dir;
    // An empty path and a path to no file must behave alike: every question gets its failure
    // value.
    for (const QString& path : {QString(), dir.filePath("missing.dbf")}) {
        TDbfEngine e(path);
        QVERIFY(!e.isOpen());
        QCOMPARE(e.selectRecordsetByValue("CODE", true, "x"), -1);
        QCOMPARE(e.getRecordToLong("TIPO_ATT", -1), 0L);
        QCOMPARE(e.getCurrentRecordToLong("TIPO_ATT"), 0L);
        QVERIFY(e.getRecord("CODE", 0).isNull());
        QVERIFY(e.getInternalRecord("CODE", 0).isNull());
        QCOMPARE(e.insertNewRecordset(), -1);
        QVERIFY(e.getMax("CODE", false).isNull());
        QVERIFY(e.getIndexFileName("CODE").isNull());
        QVERIFY(!e.hasIndex("CODE"));
        QVERIFY(!e.gotoRecordset(0));
        QCOMPARE(e.getNumRecordset(), 0);
        QCOMPARE(e.getCurrentRecordset(), 0);
        QVERIFY(!e.fieldExists("CODE"));
        QVERIFY(e.getRecordToTime("CODE", 0).isNull());
    }
    // A missing file leaves an open engine as it was.
    const QString path = makeTable(dir, "t.dbf", "CODE C 4\n");
    TDbfEngine e(path);
    QVERIFY(!e.loadFile(dir.filePath("missing.dbf")));
    QVERIFY(e.isOpen());
    int index = -1;
    // The optional second argument receives the field's position, counted from 0. Field names are
    // matched with their case, so "code" is unknown.
    QVERIFY(e.fieldExists("CODE", &index));
    QCOMPARE(index, 0);
    QVERIFY(!e.fieldExists("code"));
}

void TestDbfEngine::twoEnginesAppendToOneTable()
{
    QTemporaryDir dir;
    const QString path = makeTable(dir, "t.dbf", "NAME C 5\n");
    TDbfEngine a(path);
    TDbfEngine b(path);
    const int ra = a.insertNewRecordset();
    a.updateRecordValue("NAME", "from a", ra);
    // Both engines opened the table when it was empty. b has to take the count from the file, or
    // it would also return 0 and write over the row of a.
    const int rb = b.insertNewRecordset();
    b.updateRecordValue("NAME", "b", rb);
    QCOMPARE(ra, 0);
    QCOMPARE(rb, 1);
    TDbfEngine c(path);
    QCOMPARE(c.getNumRecordset(), 2);
    // "from a" is cut to five bytes, "from" and a blank, and the blank goes when it is read.
    QCOMPARE(c.getRecord("NAME", 0), QString("from"));
    QCOMPARE(c.getRecord("NAME", 1), QString("b"));
}

void TestDbfEngine::indexBesideTableWithoutDirectory()
{
    QTemporaryDir dir;
    makeTable(dir, "t.dbf", "NAME C 5\n");
    const QString previous = QDir::currentPath();
    // The table must be opened by its bare name, which works only from its own directory. The
    // current directory belongs to the whole process, so the earlier one is put back for the tests
    // that follow.
    QVERIFY(QDir::setCurrent(dir.path()));
    {
        TDbfEngine e("t.dbf");
        QVERIFY(e.isOpen());
        // No directory in the table's path, so none in the index name either.
        QCOMPARE(e.getIndexFileName("NAME"), QString("t_name.ind"));
        e.updateRecordValue("NAME", "x", e.insertNewRecordset());
        e.makeIndex("NAME", false);
    }
    QDir::setCurrent(previous);
    QVERIFY(QFileInfo::exists(dir.filePath("t_name.ind")));
}

void TestDbfEngine::layoutParser_data()
{
    // A layout has an optional table path and one field per entry: name, type, width and, if
    // wanted, decimals, with # starting a note. A name takes ten characters at most, a width has
    // to fit in one byte, and the table path must stay inside the installation.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::newRow("good") << "table plugins/x.dbf\n# note\nA C 5 # trailing\nB N 6 2\nD D 8\n" << true;
    QTest::newRow("lower-case name") << "abc C 5\n" << false;
    QTest::newRow("name too long") << "ABCDEFGHIJK C 5\n" << false;
    QTest::newRow("twice") << "A C 5\nA N 3\n" << false;
    QTest::newRow("date of 9") << "D D 9\n" << false;
    QTest::newRow("width 256") << "A C 256\n" << false;
    QTest::newRow("unknown type") << "A M 10\n" << false;
    QTest::newRow("table outside") << "table ../x.dbf\nA C 5\n" << false;
    QTest::newRow("absolute table") << "table /etc/x.dbf\nA C 5\n" << false;
    QTest::newRow("no fields") << "table x.dbf\n" << false;
}

void TestDbfEngine::layoutParser()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    packer::DbfLayout layout;
    QString error;
    QCOMPARE(packer::parseDbfLayout(text, &layout, &error), ok);
    // The error text is set exactly when parsing fails, so callers can rely on either.
    QCOMPARE(error.isEmpty(), ok);
    if (ok) {
        // These values belong to the single good row; another accepted layout would need
        // expectations of its own.
        QCOMPARE(layout.table, QString("plugins/x.dbf"));
        QCOMPARE(layout.fields.size(), 3);
        QCOMPARE(layout.fields[1].decimals, 2);
    }
}

void TestDbfEngine::packerCommandAndBuildStep()
{
    QTemporaryDir dir;
    // The directory "sub" does not exist yet, so the command has to create it.
    const QString out = dir.filePath("sub/test.dbf");
    QCOMPARE(packer::runCommand("dbfcreate", {"test", out}), 0);
    TDbfEngine e(out);
    QVERIFY(e.isOpen());
    for (const char* f : {"ID_SYS", "TIME", "ID_TEST", "N_START", "N_KO", "REPORT", "SUBDIR"})
        QVERIFY2(e.fieldExists(f), f);
    // The exit codes differ: 0 for success, 1 for a layout that cannot be found, 2 for a wrong
    // number of arguments. A failed call leaves no file behind.
    QCOMPARE(packer::runCommand("dbfcreate", {"no-such-layout", dir.filePath("x.dbf")}), 1);
    QCOMPARE(packer::runCommand("dbfcreate", {"test"}), 2);
    QVERIFY(!QFileInfo::exists(dir.filePath("x.dbf")));

    // The first argument may be the path of a layout file instead of the name of a known layout.
    const QString layoutFile = dir.filePath("mine.layout");
    writeFile(layoutFile, "CODE C 4\nTIPO_ATT N 3\n");
    QCOMPARE(packer::runCommand("dbfcreate", {layoutFile, dir.filePath("mine.dbf")}), 0);
    QVERIFY(TDbfEngine(dir.filePath("mine.dbf")).fieldExists("TIPO_ATT"));

    const QString install = dir.filePath("install");
    QString error;
    QVERIFY2(packer::buildDbfTables(testsupport::sourcePath("demo"), install, &error), qPrintable(error));
    const QList<QPair<QString, QStringList>> tables = {
        {"plugins/clienti/dbclien/prove.dbf", {"ID_PROVA", "ID_CAR"}},
        {"plugins/log/test.dbf", {"ID_SYS", "TIME", "ID_TEST", "N_START", "N_KO", "REPORT", "SUBDIR"}},
        {"plugins/log/info.dbf", {"ID_TEST", "COD_INFO", "INFO_VAL"}},
        {"plugins/log/error.dbf", {"ERROR_CODE", "ID_TEST"}},
        {"plugins/log/eobd.dbf", {"ID_SYS", "N_START", "N_TOT", "ID_TEST"}},
        {"plugins/log/infotecn.dbf",
         {"ID_SYS", "NSTART", "NGENERALI", "NORDINARIA", "NCINGHIE", "NSCHEMI", "NPELVARO", "NSCHELETTR"}},
    };
    for (const auto& t : tables) {
        TDbfEngine table(QDir(install).filePath(t.first));
        QVERIFY2(table.isOpen(), qPrintable(t.first));
        QCOMPARE(table.getNumRecordset(), 0);
        for (const QString& f : t.second)
            QVERIFY2(table.fieldExists(f.toLatin1().constData()), qPrintable(t.first + " " + f));
        // Counters and test numbers take integers.
        QCOMPARE(table.insertNewRecordset(), 0);
        for (const QString& f : t.second) {
            // The integer writer accepts only fields of type "N", so a successful write proves the
            // type of the column as well.
            if (f.startsWith('N') || f == "ID_TEST" || f == "ID_PROVA")
                QVERIFY2(table.updateRecordValue(f.toLatin1().constData(), 1, 0), qPrintable(f));
        }
    }
}

namespace {

// Gives an empty string when the program is not on the search path; the tests then skip instead of
// failing.
QString tool(const char* name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// True only if the program ends by itself within 30 seconds with exit code 0; otherwise out is
// left as it was. Arguments go as a list without a shell, so blanks and accents in them need no
// quoting.
bool run(const QString& program, const QStringList& args, QByteArray* out = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}

// dbfdump -m: "Record: n" followed by "FIELD: value" lines.
QList<QMap<QString, QString>> dumpRows(const QByteArray& text)
{
    QList<QMap<QString, QString>> rows;
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith("Record: ")) {
            rows.append(QMap<QString, QString>());
            continue;
        }
        const int colon = line.indexOf(": ");
        // Skips whatever comes before the first record and lines without a field name. The split
        // is at the first ": ", so a value may contain one itself.
        if (colon <= 0 || rows.isEmpty())
            continue;
        rows.last()[QString::fromLatin1(line.left(colon))] = QString::fromUtf8(line.mid(colon + 2)).trimmed();
    }
    return rows;
}

} // namespace

void TestDbfEngine::independentReaderReadsOurTables()
{
    const QString dbfdump = tool("dbfdump");
    if (dbfdump.isEmpty())
        QSKIP("dbfdump (Debian package shapelib) is not installed");
    QTemporaryDir dir;
    const QString path = makeTable(dir, "ours.dbf", "NAME C 12\nNUM N 6\nPRICE N 8 2\nDAY D 8\n");
    // The third row is blank throughout, to check that empty fields stay empty in another reader.
    const QList<QStringList> rows = {
        {"alpha", "1", "1.50", "20240102"},
        {QString::fromUtf8("Città °"), "-42", "1234.25", "19991231"},
        {"", "", "", ""},
        {"zeta zeta", "999999", "0.00", "20000229"},
    };
    {
        TDbfEngine e(path);
        for (const QStringList& row : rows) {
            const int r = e.insertNewRecordset();
            QVERIFY(e.updateRecordValue("NAME", row[0], r));
            // An empty text would convert to 0 and be stored as a number, while the other reader
            // is expected to show a blank field.
            if (!row[1].isEmpty())
                QVERIFY(e.updateRecordValue("NUM", row[1].toLong(), r));
            if (!row[2].isEmpty())
                QVERIFY(e.updateRecordValue("PRICE", row[2].toDouble(), r));
            QVERIFY(e.updateRecordValue("DAY", TDbfEngine::getDateFromString(row[3]), r));
        }
    }
    QByteArray out;
    // -m prints one field per line, and -r the values as stored, so that the numbers are compared
    // without reformatting.
    QVERIFY(run(dbfdump, {"-m", "-r", path}, &out));
    const auto dumped = dumpRows(out);
    QCOMPARE(dumped.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(dumped[i].value("NAME"), rows[i][0]);
        QCOMPARE(dumped[i].value("NUM"), rows[i][1]);
        QCOMPARE(dumped[i].value("PRICE"), rows[i][2]);
        QCOMPARE(dumped[i].value("DAY"), rows[i][3]);
    }
    QByteArray header;
    QVERIFY(run(dbfdump, {"-h", path}, &header));
    QVERIFY(header.contains("Title=`PRICE', Width=8, Decimals=2"));

    // The demo installation's empty tables open there too.
    QTemporaryDir install;
    QString error;
    QVERIFY2(packer::buildDbfTables(testsupport::sourcePath("demo"), install.path(), &error), qPrintable(error));
    QVERIFY(run(dbfdump, {"-h", install.filePath("plugins/log/infotecn.dbf")}, &header));
    // NSCHELETTR has ten characters, the longest name a descriptor can hold, so it must come
    // through uncut.
    QVERIFY(header.contains("Title=`NSCHELETTR'"));
}

void TestDbfEngine::independentTablesReadHere()
{
    const QString dbfcreate = tool("dbfcreate");
    const QString dbfadd = tool("dbfadd");
    const QString dbfdump = tool("dbfdump");
    if (dbfcreate.isEmpty() || dbfadd.isEmpty() || dbfdump.isEmpty())
        QSKIP("dbfcreate/dbfadd/dbfdump (Debian package shapelib) are not installed");
    QTemporaryDir dir;
    const QString path = dir.filePath("theirs.dbf");
    // -s takes a name and a width for a text field, -n a name, a width and decimals for a number.
    QVERIFY(run(dbfcreate, {path, "-s", "ID_CAR", "10", "-n", "ID_PROVA", "6", "0", "-n", "KM", "9", "1"}));
    QVERIFY(run(dbfadd, {path, "AB123CD", "7", "1500.5"}));
    QVERIFY(run(dbfadd, {path, QString::fromUtf8("ZZ°9"), "12", "0"}));
    QVERIFY(run(dbfadd, {path, "ab123cd", "3", "20"}));

    TDbfEngine e(path);
    QVERIFY2(e.isOpen(), qPrintable(e.errorString()));
    QCOMPARE(e.getNumRecordset(), 3);
    QCOMPARE(e.getRecord("ID_CAR", 0), QString("AB123CD"));
    QCOMPARE(e.getRecordToLong("ID_PROVA", 0), 7L);
    QCOMPARE(e.getRecordToDouble("KM", 0), 1500.5);
    QCOMPARE(e.getRecord("ID_CAR", 1), QString::fromUtf8("ZZ°9"));
    // The largest number among 7, 12 and 3; compared as bare text, "7" would win.
    QCOMPARE(e.getMax("ID_PROVA", false), QString("12"));
    QCOMPARE(e.selectRecordsetByValue("ID_CAR", false, "AB123CD"), 0);

    e.makeIndex("ID_CAR", true);
    e.makeIndex("ID_PROVA", false);
    QCOMPARE(e.selectRecordsetByValue("ID_PROVA", true, "3"), 2);
    // "AB123CD" is followed by "ZZ°9", so the finger comes down to the equal key and "ab123cd"
    // goes behind it, at position 1. In indexOfMixedCaseKeys the finger is already on the equal
    // key, and the new one goes in front.
    QCOMPARE(e.selectIndexByValue("ID_CAR", "ab123cd", true), 1);

    // A row added here reads back there.
    const int r = e.insertNewRecordset();
    QCOMPARE(r, 3);
    e.updateRecordValue("ID_CAR", "NEW", r);
    e.updateRecordValue("ID_PROVA", 99, r);
    e.updateRecordValue("KM", 0.5, r);
    QByteArray out;
    QVERIFY(run(dbfdump, {"-m", "-r", path}, &out));
    const auto dumped = dumpRows(out);
    // The other program must count the new row too, so the header's record count was updated along
    // with the data.
    QCOMPARE(dumped.size(), 4);
    QCOMPARE(dumped[3].value("ID_CAR"), QString("NEW"));
    QCOMPARE(dumped[3].value("ID_PROVA"), QString("99"));
    QCOMPARE(dumped[3].value("KM"), QString("0.5"));
    QCOMPARE(dumped[1].value("ID_CAR"), QString::fromUtf8("ZZ°9"));
}

// A main with QCoreApplication only, so the tests need no display. The .moc is included below
// because the Q_OBJECT class is defined in a source file and its generated code needs that
// definition.
QTEST_GUILESS_MAIN(TestDbfEngine)
#include "tst_tdbfengine.moc"
