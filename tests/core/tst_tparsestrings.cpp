/*
 * Tests the TParse catalogue readers, which look up a short and a long description by numeric code
 * in line-based or fixed-width text files. A typical test builds the catalogue bytes with the
 * record helpers, writes them to a shared temporary folder through file(), opens the result with a
 * reader class and compares the lookups with what was written. Lookups depend on ascending codes,
 * TParseBollettini excepted, and on global codec settings that init() clears before a test. The
 * later tests add the archive functions to this path: pack, unpack, read, then check whether the
 * unpacked copy is gone.
 */
#include "core/tparsestrings.h"
#include "core/util.h"
#include "demo/packer/packer.h"
#include "core/globals.h"
#include "tests/support/testsupport.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <type_traits>

using testsupport::readFile;
using testsupport::writeFile;

namespace {

// One fixed-width record: code in 8 characters, then each field's text
// padded to the field width less one and closed by ";", blanks up to the
// record width less one, a line feed.
QByteArray record(const QByteArray& code, const QByteArray& shortText, int shortWidth,
                  const QByteArray& longText = QByteArray(), int longWidth = 0, int width = 0)
{
    // A code shorter than 8 characters gets blanks in front. One that already fills the 8, such as
    // "  01A2  ", passes unchanged, so a test can place the blanks itself.
    QByteArray r = code.rightJustified(8, ' ') + ';';
    // The last argument makes leftJustified cut as well as pad, so a text that is too long cannot
    // push the following fields out of place. A width of 26 gives 25 characters of text and the
    // ";".
    r += shortText.leftJustified(shortWidth - 1, ' ', true) + ';';
    if (longWidth > 0)
        r += longText.leftJustified(longWidth - 1, ' ', true) + ';';
    // The default is the tightest record: 9 bytes for code and ";", the two field widths and the
    // line feed. Widths 21 and 2 give 9 + 21 + 2 + 1 = 33.
    if (width == 0)
        width = 9 + shortWidth + longWidth + 1;
    // Fills up to the byte before the line feed. An error record holds 9 + 71 = 80 bytes here and
    // is 82 wide, so one blank is added; a parameter record already has its 106 and gets none.
    r += QByteArray(width - 1 - r.size(), ' ');
    return r + '\n';
}

// Record of the parameter and state catalogues: 9 bytes of code, 26 of short text, 71 of long text
// and the line feed make 107, so no filler blanks are needed.
QByteArray parStates(int code, const QByteArray& shortText, const QByteArray& longText)
{
    return record(QByteArray::number(code), shortText, 26, longText, 71, 107);
}

// Record of the error catalogues. It has one text field, 70 characters and its ";", and the code
// is passed as hexadecimal text because the reader takes it in base 16.
QByteArray errorRecord(const QByteArray& hexCode, const QByteArray& text)
{
    return record(hexCode, text, 71, QByteArray(), 0, 82);
}

// Codes keep 64 bits whatever the width of long: where long has 32 bits, as on
// the board, a long code turns 80000000-FFFFFFFF into 0 and the search, which
// relies on ascending codes, loses its way. These hold on any host.
static_assert(std::is_same_v<decltype(TParseStrings::codeFromText(nullptr, 0, 16)), qint64>,
              "codes are read into 64 bits");
// The whole member pointer type is compared, so a changed return type, an added const or a
// narrower parameter stops the build, even on hosts where long has 64 bits and a run would show no
// difference.
static_assert(std::is_same_v<decltype(&TParseStrings::getShortDescription), QString (TParseStrings::*)(qint64)>,
              "codes are asked for in 64 bits");
static_assert(std::is_same_v<decltype(&TParseStrings::getCodePos), int (TParseStrings::*)(qint64)>,
              "codes are searched in 64 bits");

} // namespace

// The temporary folder belongs to the test object and outlives the single test functions, so files
// written by one test stay until the end and a reused name is overwritten. Tests therefore pick
// their own file names unless they mean to replace a file.
class TestParseStrings : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    // Writes the content and hands back the full path, so that the call can stand directly in a
    // reader's constructor and the file is complete before the reader opens it.
    QString file(const QString& name, const QByteArray& content)
    {
        const QString p = path(name);
        writeFile(p, content);
        return p;
    }

private slots:
    // Runs once before the other tests. Without a valid folder each later failure would look like
    // a reader fault, and a failure here makes Qt Test skip them.
    void initTestCase() { QVERIFY(dir.isValid()); }

    // Qt Test calls this before each test function and data row. The codec settings are globals
    // read at lookup time, and a failed comparison leaves its test early, so a test cannot be
    // relied on to restore them. codecFollowsTheLanguage also ends with the reserve name still
    // set.
    void init()
    {
        strCodecName.clear();
        strCodecNameReserve.clear();
        blUseReserveLanguage = false;
    }

    // The rule behind the rows: blanks around the number and one sign are accepted, but anything
    // else that is not a digit of the base makes the whole text 0 and not the value of its leading
    // digits. "12abc" gives 0, not 12.
    void codesFromText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("base");
        QTest::addColumn<qint64>("code");
        QTest::newRow("decimal") << QByteArray("42") << 10 << qint64(42);
        QTest::newRow("blanks around") << QByteArray("  12 ") << 10 << qint64(12);
        QTest::newRow("signs") << QByteArray("-5") << 10 << qint64(-5);
        QTest::newRow("plus") << QByteArray("+7") << 10 << qint64(7);
        QTest::newRow("hex") << QByteArray("1A") << 16 << qint64(26);
        QTest::newRow("hex lower case") << QByteArray("00ff") << 16 << qint64(255);
        QTest::newRow("0x prefix is no number") << QByteArray("0x1A") << 16 << qint64(0);
        QTest::newRow("trailing letters") << QByteArray("12abc") << 10 << qint64(0);
        QTest::newRow("hex digit in decimal") << QByteArray("1A") << 10 << qint64(0);
        QTest::newRow("empty") << QByteArray() << 10 << qint64(0);
        QTest::newRow("sign only") << QByteArray("-") << 10 << qint64(0);
        // 80000000 is 2147483648, one more than a signed 32-bit integer holds. The value must stay
        // positive, or it would sort before the smaller codes and break the ascending order.
        QTest::newRow("high hex keeps its value") << QByteArray("80000000") << 16 << qint64(0x80000000LL);
        QTest::newRow("top hex") << QByteArray("FFFFFFFF") << 16 << qint64(0xFFFFFFFFLL);
        // Seventeen hexadecimal digits need more than 64 bits. Overflow yields 0, like other
        // unreadable text, and is neither wrapped nor clamped to the largest value.
        QTest::newRow("beyond 64 bits") << QByteArray("1FFFFFFFFFFFFFFFF") << 16 << qint64(0);
    }
    void codesFromText()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, base);
        QFETCH(qint64, code);
        // The length is passed along with the pointer, as a code inside a record is followed by
        // ";" and not by a terminating zero. The cast gives both sides of QCOMPARE the same type.
        QCOMPARE(qint64(TParseStrings::codeFromText(text.constData(), int(text.size()), base)), code);
    }

    // Line catalogues: field splitting, line ends and the order the search needs.
    void lineCatalogue()
    {
        // Five of these lines become records: 5, 7, 8, 9 and 12. The two without a separator are
        // passed over, and the last one is not read because it has no line end.
        TParseStrings c(file("lines.txt", "5;Cinque\n"
                                         "7;a;b;c\n"
                                         "8;Otto;Eight\r\n"
                                         "9;Nove;\n"
                                         "no separator on this line\n"
                                         "\n"
                                         "12;Dodici;Twelve\n"
                                         "13;never read, no line end"),
                        false, 10, false);
        // With a single separator, the text after it is the long description and the short one
        // stays empty. A catalogue that wants a short text alone must close it with a second ";",
        // as the line of code 9 does.
        QCOMPARE(c.getShortDescription(5), QString());
        QCOMPARE(c.getLongDescription(5), QString("Cinque"));
        QCOMPARE(c.getShortDescription(7), QString("a"));
        // The short text is the first field after the code and the long text is the last one, so
        // "b" in between is reachable through neither.
        QCOMPARE(c.getLongDescription(7), QString("c"));
        QCOMPARE(c.getShortDescription(8), QString("Otto"));
        QCOMPARE(c.getLongDescription(8), QString("Eight"));  // no CR left behind
        QCOMPARE(c.getShortDescription(9), QString("Nove"));
        QCOMPARE(c.getLongDescription(9), QString());
        QCOMPARE(c.getShortDescription(12), QString("Dodici"));
        // A line without ";" is no record: it never turns into code 0.
        QCOMPARE(c.numRecords(), 5);
        QVERIFY(!c.codeExists(0));
        QVERIFY(!c.codeExists(13));
        // Code 6 falls between the existing 5 and 7, so the search has to end inside the table. A
        // miss gives position -1 and an empty text.
        QCOMPARE(c.getCodePos(6), -1);
        QCOMPARE(c.getShortDescription(6), QString());
        QCOMPARE(c.fileName(), path("lines.txt"));
    }

    void lineCatalogueNeedsSortedCodes()
    {
        // The records stay in file order, as nothing sorts them on loading. With 3 before 1 the
        // search still meets code 1 but goes past code 3, so a catalogue written out of order
        // loses entries without any error.
        TParseStrings unsorted(file("unsorted.txt", "3;Tre;Three\n1;Uno;One\n"), false, 10, false);
        QCOMPARE(unsorted.getShortDescription(1), QString("Uno"));
        QCOMPARE(unsorted.getShortDescription(3), QString());

        // A later out-of-order duplicate is not the one found.
        TParseStrings duplicate(file("dup.txt", "1;A;\n2;B;\n3;C;\n2;D;\n"), false, 10, false);
        QCOMPARE(duplicate.getShortDescription(2), QString("B"));
        QCOMPARE(duplicate.getShortDescription(3), QString("C"));
    }

    // The sizes cover one record, small odd and even counts, a power of two and one more than a
    // power of two, where a search that halves its range tends to miss an end. Codes run 1, 4, 7
    // and so on, leaving two absent codes between neighbours.
    void binarySearchFindsEveryCode()
    {
        for (int n : {1, 2, 3, 7, 64, 257}) {
            QByteArray content;
            for (int i = 0; i < n; ++i)
                content += QByteArray::number(i * 3 + 1) + ";t" + QByteArray::number(i) + ";\n";
            TParseStrings c(file("many.txt", content), false, 10, false);
            // The range starts below the first code and ends above the last. For n = 3 the codes
            // are 1, 4 and 7, and -2 to 11 are asked for.
            for (int code = -2; code <= n * 3 + 2; ++code) {
                // Both bounds are needed next to the remainder. For n = 3, code 10 also leaves no
                // remainder but lies past the last code 7, and so does -2 at the lower end.
                const bool present = code >= 1 && code <= 3 * (n - 1) + 1 && (code - 1) % 3 == 0;
                QCOMPARE(c.codeExists(code), present);
                if (present)
                    QCOMPARE(c.getShortDescription(code), "t" + QString::number((code - 1) / 3));
            }
            // Memoized answers stay right.
            QCOMPARE(c.getCodePos(1), 0);
            QCOMPARE(c.getCodePos(3 * (n - 1) + 1), n - 1);
        }
    }

    // "0x1A" is no number in base 16 and becomes code 0. It stands first so that the codes still
    // ascend: 0, 26, then the values around and above the 32-bit sign bit.
    void baseSixteenAndHugeCodes()
    {
        TParseStrings c(file("hex.txt", "0x1A;zero;\n"
                                       "1A;twenty-six;\n"
                                       "7FFFFFFF;highest int;\n"
                                       "80000000;above int;\n"
                                       "FFFFFFFF;top;\n"),
                        false, 16, false);
        QCOMPARE(c.getShortDescription(0), QString("zero"));
        QCOMPARE(c.getShortDescription(26), QString("twenty-six"));
        QCOMPARE(c.getShortDescription(0x7FFFFFFFL), QString("highest int"));
        // A hexadecimal literal that does not fit a 32-bit long takes an unsigned type, so the
        // argument arrives as positive 2147483648 on such hosts too.
        QCOMPARE(c.getShortDescription(0x80000000L), QString("above int"));
        QCOMPARE(c.getShortDescription(0xFFFFFFFFL), QString("top"));
        // -1 has the same low 32 bits as FFFFFFFF, and the argument on the next line the same as
        // 80000000. Neither may match, so codes must be compared at full width.
        QCOMPARE(c.getShortDescription(-1), QString());
        QCOMPARE(c.getShortDescription(long(int(0x80000000u))), QString());
    }

    // In this mode the line's position, counted from 0, is its code. The line is not split at ";",
    // and the short and the long description both return all of it.
    void lineNumberMode()
    {
        TParseStrings c(file("numbered.txt", "alfa\nbeta;x\n"), true, 10, false);
        QCOMPARE(c.getShortDescription(1), QString("beta;x"));
        QCOMPARE(c.getLongDescription(1), QString("beta;x"));
        QCOMPARE(c.getShortDescription(0), QString("alfa"));
        // The line feed after the second line closes it and does not open a third, so position 2
        // is already out of range.
        QCOMPARE(c.getShortDescription(2), QString());
        QCOMPARE(c.getShortDescription(-1), QString());

        // LF LF, CR CR and LF CR are one line end each; CR LF CR LF leaves an empty line.
        TParseStrings ends(file("ends.txt", "a\n\nb\r\rc\n\rd\r\n\r\ne\n"), true, 10, false);
        // The lines are a, b, c, d, an empty one and e, at positions 0 to 5. Two equal line end
        // characters in a row count as one end, so a blank line in a file with bare line feeds
        // does not take up a number.
        QCOMPARE(ends.numRecords(), 6);
        QCOMPARE(ends.getShortDescription(1), QString("b"));
        QCOMPARE(ends.getShortDescription(3), QString("d"));
        QCOMPARE(ends.getShortDescription(4), QString());
        QCOMPARE(ends.getShortDescription(5), QString("e"));
    }

    // Texts of 400 and 401 characters show that fields are not cut to some buffer length. The
    // extra "y" tells the long text from the short one, so returning the wrong field would fail.
    void longFieldsAreKeptWhole()
    {
        const QByteArray text(400, 'x');
        TParseStrings c(file("long.txt", "1;" + text + ";" + text + "y\n"), false, 10, false);
        QCOMPARE(c.getShortDescription(1), QString::fromLatin1(text));
        QCOMPARE(c.getLongDescription(1), QString::fromLatin1(text + "y"));
    }

    void emptyCatalogueLoadedLater()
    {
        TParseStrings c(false);
        // Until a load is attempted the file name is null, not just empty, and lookups simply
        // miss.
        QVERIFY(c.fileName().isNull());
        QCOMPARE(c.getShortDescription(1), QString());
        QCOMPARE(c.getCodePos(1), -1);

        // The base is set before loading, so the file's codes 0A and 10 mean 10 and 16. Read as
        // decimal, the second would be 10 and the first no number at all.
        c.iBase = 16;
        QVERIFY(c.loadFromFile(file("later.txt", "0A;ten;\n10;sixteen;\n")));
        QCOMPARE(c.getShortDescription(16), QString("sixteen"));

        // A missing file is recorded as the catalogue's path; what was loaded stays.
        QVERIFY(!c.loadFromFile(path("missing.txt")));
        QCOMPARE(c.fileName(), path("missing.txt"));
        QCOMPARE(c.getShortDescription(10), QString("ten"));

        // Opening a missing file through the constructor gives an empty catalogue. Code 0 is asked
        // for because it is also the result for unreadable text and must not appear to exist.
        TParseStrings missing(path("missing.txt"), false, 10, false);
        QCOMPARE(missing.getShortDescription(0), QString());
        QVERIFY(!missing.codeExists(0));
    }

    // Bulletins may stand in any order and may repeat. Code 3 resolves to position 0 although it
    // comes again at position 2, and code 1 is found after it, which the ordered lookup of
    // TParseStrings does not promise.
    void bulletinsTakeTheFirstInFileOrder()
    {
        TParseBollettini c(false);
        QVERIFY(c.loadFromFile(file("bulletins.txt", "3;Tre;\n1;Uno;\n3;Altro tre;\n")));
        QCOMPARE(c.getShortDescription(3), QString("Tre"));
        QCOMPARE(c.getShortDescription(1), QString("Uno"));
        QCOMPARE(c.getCodePos(3), 0);
        QCOMPARE(c.getCodePos(2), -1);
    }

    void parametersAndStatesWithPaddedTexts()
    {
        QByteArray content;
        for (int code : {1, 2, 4, 6, 9, 12, 30, 31, 500})
            content += parStates(code, "Par " + QByteArray::number(code),
                                 "Long text of parameter " + QByteArray::number(code));
        // The lengths of the sample bytes are checked first, so that a mistake in the helper shows
        // up here and not as a puzzling lookup failure.
        QCOMPARE(content.size(), 9 * 107);
        TParseParStates c(file("param.txt", content), false);
        QCOMPARE(c.numRecords(), 9);
        // The reader returns the field with its padding, 25 characters without the closing ";".
        // Callers that want the bare text have to trim it, as the following checks do.
        QCOMPARE(c.getShortDescription(30), QString("Par 30").leftJustified(25, ' '));
        QCOMPARE(c.getLongDescription(30), QString("Long text of parameter 30").leftJustified(70, ' '));
        QCOMPARE(c.getShortDescription(30).trimmed(), QString("Par 30"));
        // Asks for all codes from below the first to above the last, so each gap in the uneven
        // code list is tried. An absent code must give an empty text, not that of a neighbour.
        for (int code = 0; code <= 501; ++code) {
            const bool present = QList<int>{1, 2, 4, 6, 9, 12, 30, 31, 500}.contains(code);
            QCOMPARE(c.codeExists(code), present);
            QCOMPARE(c.getShortDescription(code).trimmed(),
                     present ? "Par " + QString::number(code) : QString());
        }
    }

    void errorCatalogues()
    {
        const QByteArray content = errorRecord("0100", "Circuito misuratore massa aria")
                                   + errorRecord("  01A2  ", "Sonda lambda")
                                   + errorRecord("80000000", "Codice oltre l'intero")
                                   + errorRecord("FFFFFFFF", "Ultimo");
        QCOMPARE(content.size(), 4 * 82);
        // The codes are found as 0x100, 0x1A2, 0x80000000 and 0xFFFFFFFF. The second record has
        // blanks on both sides of its code, which must not disturb reading or order.
        TParseErrors c(file("errsae.txt", content), false);
        QCOMPARE(c.getShortDescription(0x100).trimmed(), QString("Circuito misuratore massa aria"));
        QCOMPARE(c.getShortDescription(0x100).size(), 70);
        QCOMPARE(c.getShortDescription(0x1A2).trimmed(), QString("Sonda lambda"));
        QCOMPARE(c.getLongDescription(0x100), QString());
        QCOMPARE(c.getShortDescription(0x80000000L).trimmed(), QString("Codice oltre l'intero"));
        QCOMPARE(c.getShortDescription(0xFFFFFFFFL).trimmed(), QString("Ultimo"));
        QCOMPARE(c.getShortDescription(0), QString());
        QCOMPARE(c.getShortDescription(0x101), QString());

        // Another reload starts the memo afresh.
        QVERIFY(c.loadFromFile(file("errsae2.txt", errorRecord("0100", "Altro testo"))));
        QCOMPARE(c.getShortDescription(0x100).trimmed(), QString("Altro testo"));
        // This code was found before the reload. A remembered position from the first file would
        // answer here, although the new file has a single record.
        QCOMPARE(c.getShortDescription(0x1A2), QString());

        TParseErrors missing(path("no-errors.txt"), false);
        QCOMPARE(missing.getShortDescription(0x100), QString());
        QCOMPARE(missing.getCodePos(0x100), -1);
    }

    void makersListTakesTheWidthOfItsFirstLine()
    {
        QByteArray content;
        // These records are one byte shorter than the usual error records: 9 + 70 bytes, one blank
        // and the line feed make 81. Stepping by 82 would slip one byte further with each record.
        for (const char* code : {"1001", "1002", "2010"})
            content += record(code, QByteArray("Maker error ") + code, 70, QByteArray(), 0, 81);
        QCOMPARE(content.indexOf('\n') + 1, 81);
        QDir().mkpath(path("maker"));
        TParseErrors c(file("maker/errmake.txt", content), false);
        QCOMPARE(c.recordSize(), 81);
        // The field size includes the closing ";", so the text returned below has 69 characters.
        QCOMPARE(c.sizeShortDescription(), 70);
        QCOMPARE(c.numRecords(), 3);
        QCOMPARE(c.getShortDescription(0x1002).size(), 69);
        QCOMPARE(c.getShortDescription(0x2010).trimmed(), QString("Maker error 2010"));
        QCOMPARE(c.getShortDescription(0x1001).trimmed(), QString("Maker error 1001"));

        // The same records under another name keep the error kind's 82 bytes.
        TParseErrors other(file("maker/othermake.txt", content), false);
        // The bytes and the folder are the same and just the file name differs, so the name
        // errmake.txt is what makes the reader measure the first line. An unpacked maker list has
        // to keep that name.
        QCOMPARE(other.recordSize(), 82);
    }

    void activationTypesAndHistory()
    {
        const QByteArray types = "00000001;S; \n00000002;C; \n00000003;T; \n";
        // Each record has 13 bytes: eight of code, ";", one letter, ";", a blank and the line
        // feed. The trailing blank is not reported as a long description.
        TParseTipoatt fixed(file("tipoatt.txt", types), false);
        QCOMPARE(fixed.getShortDescription(2), QString("C"));
        QCOMPARE(fixed.getLongDescription(2), QString());
        // The same file also reads as a line catalogue.
        TParseStrings lines(path("tipoatt.txt"), false, 10, false);
        QCOMPARE(lines.getShortDescription(3), QString("T"));

        // With widths 21 and 2 the long text is a single character, and the record comes to
        // exactly 33 bytes without filler.
        const QByteArray isto = record("5", "Storico cinque", 21, "X", 2, 33)
                                + record("8", "Storico otto", 21, "Y", 2, 33);
        QCOMPARE(isto.size(), 66);
        TParseIsto history(file("isto.txt", isto), false);
        QCOMPARE(history.getShortDescription(8).trimmed(), QString("Storico otto"));
        QCOMPARE(history.getLongDescription(8), QString("Y"));
    }

    // A short record: the text read ends after the line feed, never in the
    // next record's bytes beyond the field.
    void fixedTextEndsAtLineFeed()
    {
        QByteArray first = parStates(1, "Uno", "Primo");
        // The short field starts at byte 9, so this overwrites its eleventh character. One byte
        // replaces another, the record keeps its 107 bytes and the second record stays where the
        // reader expects it.
        first.replace(9 + 10, 1, "\n");  // a line feed inside the short field
        TParseParStates c(file("broken.txt", first + parStates(2, "Due", "Secondo")), false);
        // Three letters and seven blanks come before the line feed, which is itself part of the
        // text returned.
        QCOMPARE(c.getShortDescription(1), QString("Uno       \n"));
        QCOMPARE(c.getShortDescription(2).trimmed(), QString("Due"));
    }

    // Codes around the sign bit of 32 bits and past 32 bits are found in
    // their order by every kind of catalogue, and codes between them are not.
    void codesAboveThirtyOneBits()
    {
        // The list must stay in ascending order, as its index is also the position expected from
        // each of the three catalogues.
        const QList<QByteArray> hex = {"7FFFFFFE", "7FFFFFFF", "80000000", "80000001",
                                       "C0000000", "FFFFFFFE", "FFFFFFFF"};
        QByteArray lines, errors, ecus;
        for (const QByteArray& h : hex) {
            lines += h + ";t" + h + ";\n";
            errors += errorRecord(h, "t" + h);
            ecus += h + ' ' + QByteArray("t" + h).leftJustified(25, ' ') + '\n';
        }
        // This code has nine digits and fits the line catalogue alone, since the fixed layouts
        // reserve eight characters for the code. It comes last and so sits at position 7.
        lines += "100000000;t100000000;\n";
        TParseStrings line(file("high.txt", lines), false, 16, false);
        TParseErrors fixed(file("errhigh.txt", errors), false);
        TParseEcu ecu(file("ecuhigh.txt", ecus), false);
        QCOMPARE(line.getCodePos(0x100000000LL), int(hex.size()));
        // The base class pointers let the same checks run over a line catalogue, a fixed-width one
        // and a control unit list.
        for (TParseStrings* c : {static_cast<TParseStrings*>(&line), static_cast<TParseStrings*>(&fixed),
                                 static_cast<TParseStrings*>(&ecu)}) {
            for (int i = 0; i < hex.size(); ++i) {
                const qint64 code = hex.at(i).toLongLong(nullptr, 16);
                // Guards the test's own conversion: a code that had turned negative would make the
                // comparisons below meaningless.
                QVERIFY2(code > 0, hex.at(i).constData());
                QCOMPARE(c->getCodePos(code), i);
                QCOMPARE(c->getShortDescription(code).trimmed(), QString::fromLatin1("t" + hex.at(i)));
            }
            // The absent codes lie below the first, right after 80000001 and right before
            // C0000000. The last expression is 4294967295 - 4294967296 = -1, the value FFFFFFFF
            // takes when squeezed into 32 signed bits.
            for (qint64 absent : {qint64(0), qint64(0x80000002LL), qint64(0xBFFFFFFFLL), qint64(-1),
                                  qint64(0xFFFFFFFFLL) - qint64(1LL << 32)})
                QCOMPARE(c->getCodePos(absent), -1);
        }
    }

    void controlUnitNames()
    {
        // One line of a control unit list: 8 characters of code, a blank, 25 of name and the line
        // feed, 35 bytes in all. There is no ";" here.
        auto line = [](const char* code, const char* name) {
            return QByteArray(code) + ' ' + QByteArray(name).leftJustified(25, ' ') + '\n';
        };
        const QByteArray lf = line("0000001A", "Centralina motore") + line("000000FF", "Cambio automatico")
                              + line("00001000", "Airbag");
        QCOMPARE(lf.size(), 3 * 35);
        TParseEcu c(file("ecu_names.txt", lf), false);
        QCOMPARE(c.numRecords(), 3);
        QCOMPARE(c.getShortDescription(0x1A), QString("Centralina motore").leftJustified(25, ' '));
        QCOMPARE(c.getShortDescription(0xFF).trimmed(), QString("Cambio automatico"));
        QCOMPARE(c.getLongDescription(0xFF), QString());
        QCOMPARE(c.getShortDescription(0x1000).trimmed(), QString("Airbag"));

        QByteArray crlf = lf;
        crlf.replace("\n", "\r\n");
        TParseEcu d(file("ecu_crlf.txt", crlf), false);
        QCOMPARE(d.numRecords(), 3);
        QCOMPARE(d.getShortDescription(0x1000).trimmed(), QString("Airbag"));

        // Lines shorter than the first do not lend their names bytes of the next line.
        TParseEcu e(file("ecu_short.txt", line("00000001", "Uno") + "00000002 Due\n"), false);
        QCOMPARE(e.getShortDescription(1).trimmed(), QString("Uno"));
        // The second line ends right after its name, so the text comes back as "Due" without
        // padding and the comparison needs no trimming.
        QCOMPARE(e.getShortDescription(2), QString("Due"));
    }

    // Without a codec, every catalogue reads Latin-1 (fixed-width ones included);
    // the codec follows the language and the reserve language at each lookup.
    void codecFollowsTheLanguage()
    {
        // The blank after \xE0 ends the escape. A following letter from a to f would be taken as
        // one more hexadecimal digit.
        const QByteArray latin1 = "Velocit\xE0 veicolo";
        const QByteArray greek = "\xD4\xE1\xF7\xFD\xF4\xE7\xF4\xE1";      // Ταχύτητα in ISO-8859-7
        const QByteArray cyrillic = "\xC1\xDA\xDE\xE0\xDE\xE1\xE2\xEC";      // Скорость in ISO-8859-5
        TParseStrings lines(file("codec.txt", "1;" + latin1 + ";\n2;" + greek + ";\n3;" + cyrillic + ";\n"),
                            false, 10, false);
        // The texts are single-byte encoded, so the helper's padding counts characters correctly.
        // UTF-8 text would take two bytes for an accented letter and leave less room in the field.
        TParseParStates fixed(file("codec_fixed.txt", parStates(1, latin1, latin1)
                                                          + parStates(2, greek, greek)
                                                          + parStates(3, cyrillic, cyrillic)),
                              false);

        QCOMPARE(lines.getShortDescription(1), QString::fromUtf8("Velocità veicolo"));
        QCOMPARE(fixed.getShortDescription(1).trimmed(), QString::fromUtf8("Velocità veicolo"));
        QCOMPARE(fixed.getLongDescription(1).trimmed(), QString::fromUtf8("Velocità veicolo"));

        // Both catalogues are already loaded, and the new name must take effect without loading
        // them again.
        strCodecName = "ISO-8859-7";
        QCOMPARE(lines.getShortDescription(2), QString::fromUtf8("Ταχύτητα"));
        QCOMPARE(fixed.getShortDescription(2).trimmed(), QString::fromUtf8("Ταχύτητα"));

        // The reserve language's codec takes over for every catalogue together.
        strCodecNameReserve = "ISO-8859-5";
        blUseReserveLanguage = true;
        QCOMPARE(lines.getShortDescription(3), QString::fromUtf8("Скорость"));
        QCOMPARE(fixed.getShortDescription(3).trimmed(), QString::fromUtf8("Скорость"));

        blUseReserveLanguage = false;
        QCOMPARE(fixed.getShortDescription(2).trimmed(), QString::fromUtf8("Ταχύτητα"));

        // A name no codec answers to reads as Latin-1, and is tried again later.
        strCodecName = "no-such-codec";
        QCOMPARE(lines.getShortDescription(1), QString::fromUtf8("Velocità veicolo"));
        strCodecName = "KOI8-R";
        // Record 1 has been read as Latin-1 before. The same byte now has to give another letter,
        // so a text decoded earlier must not be handed out again after the codec has changed.
        QCOMPARE(lines.getShortDescription(1), QString::fromUtf8("VelocitЮ veicolo"));
        strCodecName.clear();
        QCOMPARE(fixed.getShortDescription(1).trimmed(), QString::fromUtf8("Velocità veicolo"));
    }

    // Zipped and scrambled twins are unpacked into the private temporary
    // folder and go with the catalogue that was opened with the remove flag.
    void unpackedCopiesAreRemoved()
    {
        const QByteArray errors = errorRecord("0100", "Circuito misuratore massa aria");
        QVERIFY(writeFile(path("src_errsae.txt"), errors));
        QVERIFY(cryptFile(path("src_errsae.txt"), path("errsae.zip")));
        const QString copy = getTemporanyPath() + "/errsae.txt";
        QVERIFY(uncompressCryptedFile(path("errsae.zip"), copy, crypt_constants::contentMaskA));
        {
            // The second argument is the remove flag. The inner block ends the catalogue's life,
            // so the copy can be checked while it is open and again after its destructor has run.
            TParseErrors c(copy, true);
            QCOMPARE(c.getShortDescription(0x100).trimmed(), QString("Circuito misuratore massa aria"));
            QVERIFY(QFileInfo::exists(copy));
        }
        QVERIFY(!QFileInfo::exists(copy));

        QVERIFY(writeFile(path("src_messag.txt"), "1;Attendere prego;\n"));
        QVERIFY(compressFile(path("src_messag.txt"), path("messag.zip")));
        const QString lineCopy = getTemporanyPath() + "/messag.txt";
        QVERIFY(uncompressFile(path("messag.zip"), lineCopy));
        {
            // For the line kind the remove flag is the fourth argument, after the line number mode
            // and the base.
            TParseStrings c(lineCopy, false, 10, true);
            QCOMPARE(c.getShortDescription(1), QString("Attendere prego"));
        }
        QVERIFY(!QFileInfo::exists(lineCopy));

        // Without the flag the file stays.
        { TParseStrings kept(path("src_messag.txt"), false, 10, false); }
        { TParseParStates kept(path("src_errsae.txt"), false); }
        // Both catalogues above are already destroyed. Their contents were not looked at, so
        // reading an error file as parameters does not matter here.
        QVERIFY(QFileInfo::exists(path("src_messag.txt")));
        QVERIFY(QFileInfo::exists(path("src_errsae.txt")));
    }

    // A damaged archive gives no copy, so the catalogue is empty, not stale.
    void damagedArchive()
    {
        QVERIFY(writeFile(path("src.txt"), errorRecord("0100", "Circuito")));
        QVERIFY(cryptFile(path("src.txt"), path("damaged.zip")));
        QByteArray bytes = readFile(path("damaged.zip"));
        // Cutting off the last four bytes leaves an incomplete archive. Unpacking must report
        // failure and also leave no partly written copy, which a reader would otherwise take for a
        // catalogue.
        bytes.truncate(bytes.size() - 4);
        QVERIFY(writeFile(path("damaged.zip"), bytes));

        const QString copy = getTemporanyPath() + "/errsae_damaged.txt";
        QVERIFY(!uncompressCryptedFile(path("damaged.zip"), copy, crypt_constants::contentMaskA));
        QVERIFY(!QFileInfo::exists(copy));
        // The remove flag is set although there is no file, so the destructor also has to cope
        // with nothing to delete.
        TParseErrors c(copy, true);
        QCOMPARE(c.getShortDescription(0x100), QString());
        QCOMPARE(c.numRecords(), 0);
    }

    // The demo installation's catalogues read back through the same readers
    // the diagnosis uses.
    void demoCatalogues()
    {
        QTemporaryDir install;
        QVERIFY(install.isValid());
        // Builds a new installation from the demo sources. The packer's result 0 means success,
        // and the reads below depend on it.
        QCOMPARE(packer::runCommand("catalogues", {testsupport::sourcePath("demo"), install.path()}), 0);
        const QString t = install.path() + "/plugins/diagnosi/text/ita";
        const QString temp = getTemporanyPath();

        QVERIFY(uncompressCryptedFile(t + "/errsae.zip", temp + "/errsae.txt", crypt_constants::contentMaskA));
        TParseErrors sae(temp + "/errsae.txt", true);
        QCOMPARE(sae.getShortDescription(0x0420).trimmed(),
                 QString("Efficienza catalizzatore sotto soglia (banco 1)"));
        // No codec name is set, so the text is read as Latin-1 and the accent comes out right only
        // if the packer wrote it in that encoding.
        QCOMPARE(sae.getShortDescription(0x0500).trimmed(), QString::fromUtf8("Sensore velocità veicolo"));

        QVERIFY(uncompressFile(t + "/errlist.zip", temp + "/errlist.txt"));
        QString maker;
        {
            TParseStrings list(temp + "/errlist.txt", false, 10, true);
            // The maker's entry in this list names its archive, so the text is stripped of padding
            // and put in lower case before it becomes the file name mkr001.zip.
            maker = list.getShortDescription(1).trimmed().toLower();
        }
        QCOMPARE(maker, QString("mkr001"));
        QVERIFY(uncompressCryptedFile(t + "/" + maker + ".zip", temp + "/errmake.txt",
                                      crypt_constants::contentMaskA));
        {
            TParseErrors make(temp + "/errmake.txt", true);
            // The archive was unpacked as errmake.txt, the name that makes the reader take its
            // width from the first line. With 82 bytes a record the lookup below would drift.
            QCOMPARE(make.recordSize(), 81);
            QCOMPARE(make.getShortDescription(0x2010).trimmed(), QString::fromUtf8("Relè pompa carburante: circuito aperto"));
        }
        QVERIFY(!QFileInfo::exists(temp + "/errmake.txt"));

        // Unpacked inside the installation, which is itself temporary, so the following catalogues
        // leave the remove flag off.
        QVERIFY(uncompressFile(t + "/param.zip", t + "/param.txt"));
        TParseParStates param(t + "/param.txt", false);
        QCOMPARE(param.getShortDescription(4).trimmed(), QString("Pressione collettore"));
        TParseParStates attiva(t + "/attiva.txt", false);
        QCOMPARE(attiva.getLongDescription(1).trimmed(), QString::fromUtf8("Attivazione del relè della pompa carburante"));

        QVERIFY(uncompressFile(t + "/umis.zip", t + "/umis.txt"));
        // Units and, below, switch states have no codes of their own: the second argument makes
        // the line position the code, so 1 is the second line.
        TParseStrings umis(t + "/umis.txt", true, 10, false);
        QCOMPARE(umis.getShortDescription(1), QString::fromUtf8("°C"));
        TParseStrings posst(t + "/posst.txt", true, 10, false);
        QCOMPARE(posst.getShortDescription(2), QString("Acceso"));

        QVERIFY(uncompressFile(t + "/messag.zip", t + "/messag.txt"));
        TParseStrings messag(t + "/messag.txt", false, 10, false);
        QCOMPARE(messag.getShortDescription(10), QString("Girare la chiave in posizione ON"));
        TParseStrings keys(install.path() + "/plugins/diagnosi/text/tasti.txt", false, 10, false);
        QCOMPARE(keys.getShortDescription(2), QString("#F3=4#ESC=5#"));

        TParseTipoatt types(t + "/tipoatt.txt", false);
        QCOMPARE(types.getShortDescription(2), QString("C"));

        TParseStrings fuels(install.path() + "/plugins/text/eng/carb.txt", false, 10, false);
        QCOMPARE(fuels.getShortDescription(3), QString("LPG"));
    }
};

// Runs the tests with a core application, which needs no display. The moc file included next is
// required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestParseStrings)
#include "tst_tparsestrings.moc"
