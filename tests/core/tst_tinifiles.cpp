/*
 * Checks TIniFiles from the outside: tests load ini text, read or change it, and compare the
 * getters' answers or the bytes written back. Most tests build their own object on a fresh file,
 * and many close a scope on purpose, because destroying a changed object is what writes its file.
 * Slots ending in _data supply the rows for the slot of the same name, which fetches them column
 * by column. The two key modes run through the tests: plain keys are stored as given, prefixed
 * ones as section_key. All slots share one temporary directory, so files left by one slot are
 * still there for the next.
 */
#include "core/tinifiles.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/testsupport.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/file.h>

#include <climits>
#include <cstdio>

using testsupport::FileSizeLimit;
using testsupport::readFile;
using testsupport::writeFile;

// QtTest runs the private slots in the order they are declared, on one object, so m_dir lives
// across all of them and is deleted with it.
class TestTIniFiles : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Raised before each use, so the first name is f1.ini and no two calls to file() return the
    // same path.
    int m_count = 0;

    // A fresh file name in the test directory, holding bytes when given.
    QString file(const QByteArray& bytes = QByteArray())
    {
        // Only the name is made here. Without bytes nothing is created, which lets a test start
        // from a missing file or hand the name to a save as its target.
        const QString path = m_dir.filePath(QStringLiteral("f%1.ini").arg(++m_count));
        if (!bytes.isNull())
            writeFile(path, bytes);
        // The check above is for null, not for empty: a non-null QByteArray of length zero would
        // create an empty file, while a default-constructed one creates none.
        return path;
    }

private slots:
    // When this check fails QtTest runs no further test, so the others need not look at the
    // directory themselves.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // -- dialect: what a loaded file becomes when written back ---------------

    void writeBack_data()
    {
        // The columns are fetched by name in writeBack(), so names and types must agree in both
        // places. Each row is used twice, once through a file and once from memory.
        QTest::addColumn<bool>("plainKeys");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("section"); // empty: no write
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("expected");

        // x=1 stands before the first section line and so belongs to none: it is missing from the
        // output. The last section of the input, [a], keeps z before y although it is written
        // first.
        const QByteArray ordered("x=1\n[b]\nk=2\n[a]\nz=1\ny=2\n");
        const QByteArray orderedOut("[a]\nz=1\ny=2\n\n[b]\nk=2\n\n");
        for (bool plain : {true, false}) {
            const char* mode = plain ? "plain" : "prefixed";
            // The loaded names already hold whatever prefix they have, so loading and saving give
            // the same bytes in both modes. That is why these rows run for both values of plain.
            QTest::addRow("%s: sections sorted, last keeps key order", mode)
                << plain << ordered << QString() << QString() << QString() << orderedOut;
            // Both sections hold z then a. [b] is not the last in the input and comes out as a, z;
            // [a] is the last and stays z, a.
            QTest::addRow("%s: other sections get keys sorted", mode)
                << plain << QByteArray("[b]\nz=1\na=2\n[a]\nz=1\na=2\n") << QString() << QString() << QString()
                << QByteArray("[a]\nz=1\na=2\n\n[b]\na=2\nz=1\n\n");
            // Lower-casing applies to section and key names alone: KEY becomes key, while "Value
            // X" keeps its capitals and its blank.
            QTest::addRow("%s: names lower-cased, values kept", mode)
                << plain << QByteArray("[Main]\nKEY=Value X\n") << QString() << QString() << QString()
                << QByteArray("[main]\nkey=Value X\n\n");
            // "a=" goes because its value is empty, and "no equal", the blank line and "; note" go
            // because they have no "=". "=empty name" stays under an empty name, and b keeps
            // everything after its first "=". The trailing [t] makes [s] a section that is not the
            // last.
            QTest::addRow("%s: nameless lines dropped", mode)
                << plain << QByteArray("[s]\na=\nno equal\n\n; note\n=empty name\nb=1=2\n[t]\n")
                << QString() << QString() << QString() << QByteArray("[s]\n=empty name\nb=1=2\n\n[t]\n\n");
            // Every carriage return at the end of a line goes, not just one: "b=2\r\r\n" still
            // gives b=2.
            QTest::addRow("%s: CRLF lines", mode)
                << plain << QByteArray("[s]\r\na=1\r\nb=2\r\r\n") << QString() << QString() << QString()
                << QByteArray("[s]\na=1\nb=2\n\n");
            // The length 17 has to be given, as a QByteArray built from the literal alone would
            // stop at the zero byte. "junk" is lost, but reading goes on after the line feed, so
            // b=2 is kept.
            QTest::addRow("%s: zero byte ends a line", mode)
                << plain << QByteArray("[s]\na=1\0junk\nb=2\n", 17) << QString() << QString() << QString()
                << QByteArray("[s]\na=1\nb=2\n\n");
            // [a] and [A] become two sections named a that are not merged, and both k lines of [b]
            // survive. The sorting must be stable, or "second" could come before "first" and 1
            // before 2.
            QTest::addRow("%s: duplicates kept in order", mode)
                << plain << QByteArray("[b]\nk=2\nk=1\n[a]\nk=first\n[A]\nk=second\n[z]\n") << QString()
                << QString() << QString() << QByteArray("[a]\nk=first\n\n[a]\nk=second\n\n[b]\nk=2\nk=1\n\n[z]\n\n");
            // "x=[y]" opens section y instead of giving a key x, and text around the brackets is
            // ignored. "[two words]" has a blank inside, so it is only a nameless line within y.
            // "[]" opens a section with an empty name, which sorts first.
            QTest::addRow("%s: section lines anywhere on a line", mode)
                << plain << QByteArray("  [main] trailing text\nk=1\nx=[y]\nq=2\n[two words]\n[]\ne=3\n")
                << QString() << QString() << QString() << QByteArray("[]\ne=3\n\n[main]\nk=1\n\n[y]\nq=2\n\n");
        }
        // Section lines are found by their "[": where a piece of a long line
        // or a zero byte cuts one, it is no section line.
        const QByteArray x2045(2045, 'x');
        // "a=" and 2045 bytes fill one piece of 2047, so "[t]" begins the next piece and is
        // recognised there.
        QTest::newRow("plain: section in the second piece of a long line")
            << true << QByteArray("[s]\na=" + x2045 + "[t]\nk=1\n") << QString() << QString() << QString()
            << QByteArray("[s]\na=" + x2045 + "\n\n[t]\nk=1\n\n");
        // One byte less of text puts the "[" at place 2047, the last of the first piece. The value
        // then ends in "[", and the rest, "t]", is a line without "=" that is not written.
        QTest::newRow("plain: bracket at the end of a piece")
            << true << QByteArray("[s]\na=" + QByteArray(2044, 'x') + "[t]\nb=2\n") << QString() << QString()
            << QString() << QByteArray("[s]\na=" + QByteArray(2044, 'x') + "[\nb=2\n\n");
        // z staying ahead of a shows that no second section was seen: had [t] been opened, [s]
        // would no longer be the last and its keys would be sorted.
        QTest::newRow("plain: bracket after a zero byte")
            << true << QByteArray("[s]\nz=1\na=1\0[t]\nb=2\n", 20) << QString() << QString() << QString()
            << QByteArray("[s]\nz=1\na=1\nb=2\n\n");
        // The line break after the 2047 bytes is read as a line of its own. It must not add an
        // entry or hide the [t] that follows.
        QTest::newRow("plain: section after a line of exactly one piece")
            << true << QByteArray("[s]\nk=" + x2045 + "\n[t]\nm=1\n[u]\n") << QString() << QString() << QString()
            << QByteArray("[s]\nk=" + x2045 + "\n\n[t]\nm=1\n\n[u]\n\n");
        // Sorting belongs to loading. A section added later goes to the end, so [a] follows [c].
        // The names given to the setter are lower-cased like loaded ones.
        QTest::newRow("plain: added section appended")
            << true << QByteArray("[b]\nk=2\n[c]\nm=1\n") << "A" << "R" << "5"
            << QByteArray("[b]\nk=2\n\n[c]\nm=1\n\n[a]\nr=5\n\n");
        // The setter puts the prefix on the name it stores, giving a_r, while the loaded k and m
        // are written without one.
        QTest::newRow("prefixed: added section appended")
            << false << QByteArray("[b]\nk=2\n[c]\nm=1\n") << "A" << "R" << "5"
            << QByteArray("[b]\nk=2\n\n[c]\nm=1\n\n[a]\na_r=5\n\n");
        // The new key goes after the keys sorted at loading: a, z, then m, not a, m, z.
        QTest::newRow("plain: added key at the end of its section")
            << true << QByteArray("[b]\nz=1\na=2\n[c]\n") << "b" << "m" << "3"
            << QByteArray("[b]\na=2\nz=1\nm=3\n\n[c]\n\n");
        // An empty input leads to no file at all, so this row and the next also cover creating a
        // file from a missing one.
        QTest::newRow("plain: empty object") << true << QByteArray() << "main" << "r" << "5"
                                             << QByteArray("[main]\nr=5\n\n");
        QTest::newRow("prefixed: empty object") << false << QByteArray() << "main" << "r" << "5"
                                                << QByteArray("[main]\nmain_r=5\n\n");
        // The replacement matches without regard to case and keeps one entry: K loaded, k written,
        // one line k=new.
        QTest::newRow("plain: replaced value") << true << QByteArray("[s]\nK=old\n") << "S" << "k" << "new"
                                               << QByteArray("[s]\nk=new\n\n");
        // The setter still answers true and sets the modified flag, as writeBack() checks for each
        // row that writes, but no line "b=" reaches the file.
        QTest::newRow("plain: empty text on a missing key") << true << QByteArray("[s]\na=1\n") << "s" << "b" << ""
                                                            << QByteArray("[s]\na=1\n\n");
        // A key that exists can be emptied: the line stays as "a=". Loading such a line in a
        // section that is not the last drops it, as the row on nameless lines shows.
        QTest::newRow("plain: empty text on a present key") << true << QByteArray("[s]\na=1\n") << "s" << "a" << ""
                                                            << QByteArray("[s]\na=\n\n");
    }
    void writeBack()
    {
        QFETCH(bool, plainKeys);
        QFETCH(QByteArray, input);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, expected);

        // Empty input is turned into a null array so that file() creates nothing and the
        // constructor meets a missing file.
        const QString path = file(input.isEmpty() ? QByteArray() : input);
        {
            // The inner scope matters: for rows that write a value, the file is saved only when
            // ini is destroyed at the closing brace, before the bytes are compared.
            TIniFiles ini(path, plainKeys);
            QCOMPARE(ini.modified(), false);
            if (!section.isEmpty()) {
                QVERIFY(ini.WriteStringValue(section, key, value));
                QVERIFY(ini.modified());
            } else {
                // With nothing changed, destruction would leave the file alone, so these rows ask
                // for the save. An explicit save writes even when modified() is false.
                QVERIFY(ini.WriteToFile());
            }
        }
        QCOMPARE(readFile(path), expected);

        // The same text read from memory reads alike and has no file of its own.
        TIniFiles fromData(plainKeys);
        // Loading from memory succeeds for empty input as well, whereas the file version of those
        // rows starts from a missing file.
        QVERIFY(fromData.LoadFromData(input));
        QVERIFY(fromData.fileName().isEmpty());
        if (!section.isEmpty())
            QVERIFY(fromData.WriteStringValue(section, key, value));
        // Only a name; the object has no file of its own, so it must be given a target to write
        // to.
        const QString copy = file();
        QVERIFY(fromData.WriteToFile(copy));
        QCOMPARE(readFile(copy), expected);
    }

    void duplicatesFindTheFirst()
    {
        // Lookups, removeHeader() and removeKey() all act on the first of several equal names and
        // ignore case. Removing one must therefore uncover the next: "first" gives way to
        // "second", then 2 to 1.
        TIniFiles ini(file("[b]\nk=2\nk=1\n[a]\nk=first\n[A]\nk=second\n[z]\n"), true);
        QCOMPARE(ini.GetStringValue("a", "k", ""), QString("first"));
        QCOMPARE(ini.GetStringValue("b", "k", ""), QString("2"));
        QVERIFY(ini.removeHeader("A"));
        QCOMPARE(ini.GetStringValue("a", "k", ""), QString("second"));
        QVERIFY(ini.removeKey("b", "K"));
        QCOMPARE(ini.GetStringValue("b", "k", ""), QString("1"));
    }

    // The index built ahead (as a file read off the GUI thread is) answers
    // every lookup as the one built at the first lookup, duplicates, sorted
    // sections, later writes and removals included.
    void builtIndexAnswersAsLookupsDo()
    {
        // Built to hold the awkward cases together: duplicate keys in [b], a duplicate section
        // [a]/[A], unsorted keys that loading sorts, and a last section whose keys stay unsorted.
        const QByteArray text = "[b]\nk=2\nk=1\n[a]\nk=first\nz=9\ny=8\n[A]\nk=second\n[z]\nlast=1\nx=2\n";
        // Collects the answers as one list and changes the object on the way, so each object can
        // be used for one call only. Reads come first, then writes, then removals, so an index
        // that is not kept up to date shows as a difference.
        const auto answers = [](TIniFiles& ini) {
            QStringList out;
            for (const char* section : {"a", "A", "b", "z", "missing"})
                for (const char* key : {"k", "y", "z", "last", "x", "none"})
                    out << ini.GetStringValue(section, key, "-");
            out << QString::number(ini.existsSection("Z")) << QString::number(ini.existsKey("a", "Y"));
            ini.WriteStringValue("a", "new", "n");
            ini.WriteStringValue("c", "k", "c");
            out << ini.GetStringValue("a", "new", "-") << ini.GetStringValue("c", "k", "-");
            // Removing the first [a] also takes the "new" key just written to it. The lookups
            // below then find the duplicates, "second" and 1.
            ini.removeHeader("a");
            ini.removeKey("b", "k");
            out << ini.GetStringValue("a", "k", "-") << ini.GetStringValue("b", "k", "-");
            return out;
        };
        // No buildIndex() call here: this object sets the reference that the eager ones are
        // compared with.
        TIniFiles lazy(file(text), true);
        const QStringList expected = answers(lazy);
        // Pins the reference itself to known values, a/k, a/y and a/z, so that two equally wrong
        // lists cannot pass.
        QCOMPARE(expected.mid(0, 3), QStringList({"first", "8", "9"}));
        // Runs once with an empty list and once with chosen names, among them one that does not
        // exist and one in the other case. Neither may alter an answer.
        for (const QStringList& sections : {QStringList(), QStringList({"a", "b", "missing", "Z"})}) {
            TIniFiles eager(file(text), true);
            eager.buildIndex(sections);
            QCOMPARE(answers(eager), expected);
        }
    }

    // Sections and keys of the same name keep their file order however many
    // there are (small lists are sorted stably by any sort).
    void stableSortOfDuplicates()
    {
        // Sixty sections share five names, twelve for each; i = 7, for example, gives [s2] with
        // v=7. Sixty keys in [t] repeat the pattern.
        QByteArray text;
        for (int i = 0; i < 60; ++i)
            text += "[s" + QByteArray::number(i % 5) + "]\nv=" + QByteArray::number(i) + "\n";
        text += "[t]\n";
        for (int i = 0; i < 60; ++i)
            text += "k" + QByteArray::number(i % 5) + "=" + QByteArray::number(i) + "\n";
        // Without a section after it, [t] would be the last and its keys would stay unsorted,
        // leaving the key sort untested.
        text += "[z]\n";
        TIniFiles ini(file(text), true);

        // Steps of five list one name's entries in file order: for name 3 the values are 3, 8, 13
        // and so on up to 58.
        QStringList expected;
        for (int name = 0; name < 5; ++name) {
            for (int i = name; i < 60; i += 5)
                expected << QString("[s%1]").arg(name) << QString("v=%1").arg(i);
        }
        expected << "[t]";
        for (int name = 0; name < 5; ++name) {
            for (int i = name; i < 60; i += 5)
                expected << QString("k%1=%2").arg(name).arg(i);
        }
        expected << "[z]";
        QStringList all;
        ini.readAllSections(&all);
        QCOMPARE(all, expected);
        // The first duplicate in file order answers the lookup: s3 first occurs at i = 3 and k4 at
        // i = 4.
        QCOMPARE(ini.GetIntegerValue("s3", "v", 10, -1), 3);
        QCOMPARE(ini.GetIntegerValue("t", "k4", 10, -1), 4);
    }

    // -- lookups --------------------------------------------------------------

    void lookup_data()
    {
        QTest::addColumn<bool>("plainKeys");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("value");

        // Nothing is trimmed around "=": the line "key = value" holds the name "key " and the
        // value " value", so searching "key" misses it.
        QTest::newRow("blanks around = stay in name") << true << "s" << "key" << false << "";
        QTest::newRow("name with its blank") << true << "s" << "key " << true << " value";
        QTest::newRow("lower") << true << "s" << "upper" << true << "Value";
        QTest::newRow("mixed") << true << "S" << "Upper" << true << "Value";
        QTest::newRow("caps") << true << "S" << "UPPER" << true << "Value";
        QTest::newRow("empty value dropped") << true << "s" << "a" << false << "";
        // "#" has no special meaning, so "# a=b" is an ordinary entry. "; note" is lost only
        // because it has no "=".
        QTest::newRow("no comments") << true << "s" << "# a" << true << "b";
        QTest::newRow("further = in value") << true << "s" << "eq" << true << "x=y";
        QTest::newRow("empty name") << true << "s" << "" << true << "nameless key";
        // The line reads eq=x=y, so a search that compared the raw text with "eq=x" plus "=" would
        // wrongly hit. The name ends at the first "=".
        QTest::newRow("= in a searched key") << true << "s" << "eq=x" << false << "";
        QTest::newRow("line break in a searched key") << true << "s" << "eq\n" << false << "";
        QTest::newRow("missing section") << true << "t" << "upper" << false << "";
        // Section and key are joined and lower-cased, MAIN and R giving main_r. In the next row
        // the same joining looks for main_plain, which the text does not hold.
        QTest::newRow("prefixed key") << false << "MAIN" << "R" << true << "5";
        QTest::newRow("prefixed misses plain") << false << "main" << "plain" << false << "";
        QTest::newRow("plain sees prefixed name") << true << "main" << "main_r" << true << "5";
        QTest::newRow("plain key") << true << "main" << "plain" << true << "7";
    }
    void lookup()
    {
        QFETCH(bool, plainKeys);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(bool, exists);
        QFETCH(QString, value);

        // [s] is followed by [main] on purpose: as a section that is not the last it loses "a=",
        // which the row on the empty value relies on.
        static const QByteArray text("[s]\nkey = value\nUPPER=Value\na=\n# a=b\neq=x=y\n=nameless key\n; note\n"
                                     "[main]\nmain_r=5\nplain=7\n");
        TIniFiles ini(file(text), plainKeys);
        QCOMPARE(ini.existsKey(section, key), exists);
        // A value no row expects as stored text serves as the default, so a miss cannot be
        // mistaken for a hit with an empty value.
        QCOMPARE(ini.GetStringValue(section, key, "default"), exists ? value : QString("default"));
    }

    // -- getters ----------------------------------------------------------------

    void getInteger_data()
    {
        // Reading skips leading blanks, takes a sign and decimal digits, and stops at the first
        // other character. "0x10" thus stops after 0 and "- 5" finds no digit. A number outside
        // the range of int is held at its nearest limit.
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("expected");
        QTest::newRow("trailing text") << QByteArray("12abc") << 12;
        QTest::newRow("no digit") << QByteArray("abc") << 0;
        QTest::newRow("blank and sign") << QByteArray(" -7") << -7;
        QTest::newRow("tab and plus") << QByteArray("\t+42") << 42;
        QTest::newRow("blank after sign") << QByteArray("- 5") << 0;
        QTest::newRow("hex is not read") << QByteArray("0x10") << 0;
        QTest::newRow("decimal point") << QByteArray("3.9") << 3;
        QTest::newRow("too large") << QByteArray("99999999999") << INT_MAX;
        QTest::newRow("too small") << QByteArray("-99999999999") << INT_MIN;
        QTest::newRow("int min") << QByteArray("-2147483648") << INT_MIN;
    }
    void getInteger()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, expected);
        TIniFiles ini(file("[s]\nk=" + value + "\n"), true);
        // The default is -1, so the rows expecting 0 show that a present value without digits
        // gives 0 and not the default. Only a missing key gives the default.
        QCOMPARE(ini.GetIntegerValue("s", "k", 10, -1), expected);
        QCOMPARE(ini.GetIntegerValue("s", "missing", 10, -1), -1);
    }

    void getBoolean_data()
    {
        // Just the exact text "true" counts; capitals, 1 and a trailing blank all read as false.
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("TRUE") << QByteArray("TRUE") << false;
        QTest::newRow("1") << QByteArray("1") << false;
        QTest::newRow("yes") << QByteArray("yes") << false;
        QTest::newRow("true with blank") << QByteArray("true ") << false;
        QTest::newRow("false") << QByteArray("false") << false;
    }
    void getBoolean()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, expected);
        TIniFiles ini(file("[s]\nk=" + value + "\n"), true);
        // Asking with both defaults proves that a present key never falls back, even when its text
        // is unknown: "yes" is false although the default is true.
        QCOMPARE(ini.GetBooleanValue("s", "k", true), expected);
        QCOMPARE(ini.GetBooleanValue("s", "k", false), expected);
        QCOMPARE(ini.GetBooleanValue("s", "missing", true), true);
        QCOMPARE(ini.GetBooleanValue("s", "missing", false), false);
    }

    void getDouble_data()
    {
        // Like the integer getter this stops at the first character that does not fit, so "1,5" is
        // 1.0. Unlike it, this one does read hexadecimal: "0x10" is 16 here and 0 there.
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<double>("expected");
        QTest::newRow("plain") << QByteArray("1.5") << 1.5;
        QTest::newRow("exponent and text") << QByteArray("  -2.5e3x") << -2500.0;
        QTest::newRow("no number") << QByteArray("abc") << 0.0;
        QTest::newRow("comma is no decimal point") << QByteArray("1,5") << 1.0;
        QTest::newRow("hexadecimal") << QByteArray("0x10") << 16.0;
    }
    void getDouble()
    {
        QFETCH(QByteArray, value);
        QFETCH(double, expected);
        TIniFiles ini(file("[s]\nk=" + value + "\n"), true);
        // Text without a number gives 0.0 rather than the default of -1.0, which is kept for
        // missing keys.
        QCOMPARE(ini.GetDoubleValue("s", "k", -1.0), expected);
        QCOMPARE(ini.GetDoubleValue("s", "missing", -1.0), -1.0);
    }

    void getDate_data()
    {
        // The form is strict: four-digit year, two-digit month and day, dashes, nothing after. The
        // day must also exist, so 2023-02-29 is refused.
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("leap day") << QByteArray("2024-02-29") << QDate(2024, 2, 29);
        QTest::newRow("no leap day") << QByteArray("2023-02-29") << QDate();
        QTest::newRow("one-digit month") << QByteArray("2024-2-29") << QDate();
        QTest::newRow("two-digit year") << QByteArray("24-02-29") << QDate();
        QTest::newRow("slashes") << QByteArray("2024/02/29") << QDate();
        QTest::newRow("trailing text") << QByteArray("2024-02-29x") << QDate();
        QTest::newRow("text") << QByteArray("yesterday") << QDate();
    }
    void getDate()
    {
        QFETCH(QByteArray, value);
        QFETCH(QDate, expected);
        TIniFiles ini(file("[s]\nk=" + value + "\n"), true);
        // A valid date, so it can be told from the invalid QDate that a present but unreadable
        // value gives. A caller must check the result and cannot count on the default there.
        const QDate fallback(2000, 1, 1);
        QCOMPARE(ini.GetDateValue("s", "k", fallback), expected);
        QCOMPARE(ini.GetDateValue("s", "missing", fallback), fallback);
    }

    void getColor_data()
    {
        // Missing parts are 0 and numbers are brought into 0 to 255, 300 becoming 255 and -1
        // becoming 0. A part has to be a number as a whole: "3x" counts as 0, where the integer
        // getter would read 3.
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("three parts") << QByteArray("10:20:30") << QColor(10, 20, 30);
        QTest::newRow("missing part") << QByteArray("10:20") << QColor(10, 20, 0);
        QTest::newRow("non-numeric part") << QByteArray("a:20:3x") << QColor(0, 20, 0);
        QTest::newRow("out of range") << QByteArray("300:-1:5") << QColor(255, 0, 5);
        QTest::newRow("no separator") << QByteArray("255") << QColor(255, 0, 0);
    }
    void getColor()
    {
        QFETCH(QByteArray, value);
        QFETCH(QColor, expected);
        TIniFiles ini(file("[s]\nk=" + value + "\n"), true);
        // Blue as the default differs from the expected colours, so a fallback for malformed text
        // would be noticed.
        QCOMPARE(ini.GetColorValue("s", "k", Qt::blue), expected);
        QCOMPARE(ini.GetColorValue("s", "missing", Qt::blue), QColor(Qt::blue));
    }

    void getFont()
    {
        QFont font("Liberation Sans", 13, QFont::Bold);
        font.setItalic(true);
        // The entry "bad" has an empty family name, which QFont cannot read back.
        TIniFiles ini(file("[s]\nbad=,12\n"), true);
        QVERIFY(ini.WriteFontValue("s", "f", font));
        QCOMPARE(ini.GetStringValue("s", "f", ""), font.toString());
        QCOMPARE(ini.GetFontValue("s", "f", QFont()), font);
        const QFont fallback("Liberation Mono", 7);
        // Must be set before the call that warns, and QtTest fails the test if the warning does
        // not come. For text that is no font the getter returns the default, unlike the date
        // getter, which gives an invalid date.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^QFont::fromString"));
        QCOMPARE(ini.GetFontValue("s", "bad", fallback), fallback);
        QCOMPARE(ini.GetFontValue("s", "missing", fallback), fallback);
    }

    void charBufferGetter()
    {
        TIniFiles ini(file("[s]\nk=abcdef\n"), true);
        // Room for four characters and the closing zero, so "abcdef" is cut to "abcd". The initial
        // text makes an untouched buffer visible.
        char out[5] = "zzzz";
        ini.GetStringValue("s", "k", "dflt", out, sizeof out);
        QCOMPARE(QByteArray(out), QByteArray("abcd"));
        ini.GetStringValue("s", "missing", "dd", out, sizeof out);
        QCOMPARE(QByteArray(out), QByteArray("dd"));
        // The default and the output are the same buffer here, so the text must survive being
        // written over itself.
        ini.GetStringValue("s", "missing", out, out, sizeof out);
        QCOMPARE(QByteArray(out), QByteArray("dd"));
        ini.GetStringValue("s", "k", "dflt", nullptr, 0); // nothing to fill
    }

    // -- setters ----------------------------------------------------------------

    void setterText()
    {
        const QString path = file();
        {
            // The scope ends before the bytes are read, as destruction is what creates the file.
            // The keys are written in the order they were set.
            TIniFiles ini(path, true);
            QVERIFY(ini.WriteIntegerValue("s", "int", -42));
            QVERIFY(ini.WriteBooleanValue("s", "yes", true));
            QVERIFY(ini.WriteBooleanValue("s", "no", false));
            QVERIFY(ini.WriteDateValue("s", "date", QDate(2024, 1, 5)));
            QVERIFY(ini.WriteColorValue("s", "color", QColor(1, 2, 3)));
            QVERIFY(ini.WriteStringValue("s", "latin", QString::fromUtf8("Città")));
            QVERIFY(ini.WriteUtf8StringValue("s", "utf8", QString::fromUtf8("Città")));
        }
        // The same word is stored in two ways: à is the single byte e0 through the ordinary setter
        // and the pair c3 a0 through the UTF-8 one.
        QCOMPARE(readFile(path), QByteArray("[s]\nint=-42\nyes=true\nno=false\ndate=2024-01-05\ncolor=1:2:3\n"
                                            "latin=Citt\xe0\nutf8=Citt\xc3\xa0\n\n"));
        TIniFiles ini(path, true);
        QCOMPARE(ini.GetIntegerValue("s", "int", 0, 0), -42);
        QCOMPARE(ini.GetBooleanValue("s", "yes", false), true);
        QCOMPARE(ini.GetDateValue("s", "date", QDate()), QDate(2024, 1, 5));
        QCOMPARE(ini.GetColorValue("s", "color", QColor()), QColor(1, 2, 3));
        QCOMPARE(ini.GetStringValue("s", "latin", ""), QString::fromUtf8("Città"));
        QCOMPARE(ini.GetUtf8StringValue("s", "utf8", ""), QString::fromUtf8("Città"));
        // The ordinary getter turns each byte into one character, so the UTF-8 pair comes back as
        // two. Text must be read with the getter that matches its setter.
        QCOMPARE(ini.GetStringValue("s", "utf8", ""), QString::fromLatin1("Citt\xc3\xa0"));
        // The default is returned as it is and not decoded, or its à would be damaged.
        QCOMPARE(ini.GetUtf8StringValue("s", "missing", QString::fromUtf8("Città")), QString::fromUtf8("Città"));
    }

    void setterDouble_data()
    {
        QTest::addColumn<double>("value");
        // With %g six significant digits are kept, so storing can lose precision: 123456789
        // becomes 1.23457e+08 and 3.14159265 becomes 3.14159. Negative zero keeps its sign as -0.
        for (double v : {0.1, 1e-5, 123456789.0, 1.5, -0.0, 100000.0, 1e6, 3.14159265, -2.5e-300})
            QTest::addRow("%g", v) << v;
    }
    void setterDouble()
    {
        QFETCH(double, value);
        // An object without a file name, so nothing is written when it is destroyed.
        TIniFiles ini(true);
        QVERIFY(ini.WriteDoubleValue("s", "d", value));
        char expected[64];
        std::snprintf(expected, sizeof expected, "%g", value);
        QCOMPARE(ini.GetStringValue("s", "d", ""), QString::fromLatin1(expected));
    }

    // Text that would come back as another key or section is refused: the
    // setter answers false, stores nothing and leaves the modified flag alone.
    void setterRefusal_data()
    {
        QTest::addColumn<bool>("plainKeys");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("accepted");

        // Some rows use the existing key k and others the key "new", so both replacing and adding
        // are seen to leave no trace when refused.
        QTest::newRow("LF in value") << true << "s" << "k" << "a\nb=c" << false;
        QTest::newRow("CR in value") << true << "s" << "new" << "a\rb" << false;
        QTest::newRow("section in value") << true << "s" << "k" << "[x]" << false;
        QTest::newRow("section inside value") << true << "s" << "new" << "a[b]c" << false;
        QTest::newRow("= in key") << true << "s" << "a=b" << "1" << false;
        QTest::newRow("LF in key") << true << "s" << "a\nb" << "1" << false;
        QTest::newRow("section in key") << true << "s" << "[k]" << "1" << false;
        // Neither part is a problem alone, but the line would read a[=b], which loads as a section
        // named "=b". The check has to look at the joined line.
        QTest::newRow("pattern across = ") << true << "s" << "a[" << "b]" << false;
        QTest::newRow("LF in section") << true << "s\nt" << "k" << "1" << false;
        QTest::newRow("blank in section") << true << "two words" << "k" << "1" << false;
        // The prefixed name would be a=b_k, which loading would cut at its first "=". With plain
        // keys the section name is not part of the key, so the same section is accepted further
        // down.
        QTest::newRow("= in prefixed section") << false << "a=b" << "k" << "1" << false;
        QTest::newRow("zero byte") << true << "s" << "k" << QString(QChar(0)) << false;
        // "k=" and 2046 characters make 2048 bytes, one more than a piece, so the last would come
        // back as a separate line. With 2045 the line has exactly 2047 and is accepted.
        QTest::newRow("longer than a read piece") << true << "s" << "k" << QString(2046, 'v') << false;
        QTest::newRow("longest line") << true << "s" << "k" << QString(2045, 'v') << true;
        QTest::newRow("= in plain section") << true << "a=b" << "k" << "1" << true;
        // Loading takes the longest run between brackets, so "[a]b[]" gives the name a]b[ back.
        // Blanks or a missing "]" keep the next two values from being read as sections.
        QTest::newRow("brackets in section") << true << "a]b[" << "k" << "1" << true;
        QTest::newRow("brackets with blanks") << true << "s" << "k" << "[two words]" << true;
        QTest::newRow("half bracket") << true << "s" << "k" << "a[b" << true;
    }
    void setterRefusal()
    {
        QFETCH(bool, plainKeys);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, accepted);

        // Holds both k and s_k, so that writing key k of section s meets an existing entry in
        // either mode.
        const QByteArray original("[s]\nk=old\ns_k=old\n");
        const QString path = file(original);
        {
            TIniFiles ini(path, plainKeys);
            QCOMPARE(ini.WriteStringValue(section, key, value), accepted);
            QCOMPARE(ini.modified(), accepted);
            if (!accepted) {
                QStringList entries;
                ini.readAllKey("s", &entries);
                // In prefixed mode the listing puts the section before each stored name, so k
                // shows as s_k and s_k as s_s_k.
                QCOMPARE(entries, plainKeys ? QStringList({"k=old", "s_k=old"})
                                            : QStringList({"s_k=old", "s_s_k=old"}));
                // A refused section name must not leave an empty section behind.
                QCOMPARE(ini.sections(), 1u);
            }
        }
        if (!accepted) {
            QCOMPARE(readFile(path), original);
            return;
        }
        // Read by a new object, so the value is compared after a full trip through the file that
        // the destructor wrote.
        TIniFiles again(path, plainKeys);
        QCOMPARE(again.GetStringValue(section, key, "missing"), value);
    }

    // -- lines longer than a read piece --------------------------------------

    void longLineInPieces()
    {
        // 3000 bytes: 2047 are read as one line, the other 953 as the next.
        const QByteArray line = "a=" + QByteArray(2045, 'x') + "b=" + QByteArray(951, 'y');
        // The parts are 2 + 2045 and 2 + 951 bytes, placed so that "b=" starts exactly where the
        // second piece does and is read as a key.
        QCOMPARE(line.size(), 3000);
        TIniFiles ini(file("[s]\n" + line + "\nc=1\n"), true);
        QCOMPARE(ini.GetStringValue("s", "a", "").size(), 2045);
        QCOMPARE(ini.GetStringValue("s", "b", ""), QString(951, 'y'));
        QStringList all;
        ini.readAllKey("s", &all);
        // Two entries from the long line and c=1 from the next; the cut neither loses nor adds
        // one.
        QCOMPARE(all.size(), 3);
        QCOMPARE(all.at(0).size(), 2047);
        QCOMPARE(all.at(1).size(), 953);

        // A line of exactly 2047 bytes leaves its line break as an empty line.
        const QByteArray exact = "k=" + QByteArray(2045, 'z');
        TIniFiles ini2(file("[s]\n" + exact + "\nn=2\n"), true);
        QCOMPARE(ini2.GetStringValue("s", "k", "").size(), 2045);
        QCOMPARE(ini2.GetStringValue("s", "n", ""), QString("2"));
    }

    // -- files -----------------------------------------------------------------

    void loadResults()
    {
        // A missing file is no obstacle to building an object: it keeps the name, holds no
        // sections and answers with defaults.
        const QString missing = m_dir.filePath("missing.ini");
        TIniFiles ini(missing, true);
        QCOMPARE(ini.fileName(), missing);
        QCOMPARE(ini.sections(), 0u);
        QCOMPARE(ini.GetStringValue("s", "k", "dflt"), QString("dflt"));
        QVERIFY(!ini.LoadFromFile(m_dir.path())); // a directory
        // The name changes even though the load failed, so a later save without a name would aim
        // at the path just tried.
        QCOMPARE(ini.fileName(), m_dir.path());
        const QString present = file("[s]\nk=1\n");
        QVERIFY(ini.LoadFromFile(present));
        QCOMPARE(ini.GetIntegerValue("s", "k", 10, 0), 1);
        // A failed load also empties the object; the section read from the earlier file must not
        // linger under the new name.
        QVERIFY(!ini.LoadFromFile(missing));
        QCOMPARE(ini.sections(), 0u);

        // The constructor taking bytes expects the name in the file system's encoding. The array
        // from encodeName() is a temporary that lives until the end of this statement, so the
        // object may not keep the pointer.
        TIniFiles bytes(QFile::encodeName(present).constData(), true);
        QCOMPARE(bytes.fileName(), present);
        QCOMPARE(bytes.GetIntegerValue("s", "k", 10, 0), 1);

        TIniFiles nameless(false);
        QVERIFY(nameless.fileName().isEmpty());
        // Without a name of its own the object cannot be saved unless a target is given, but
        // setting values still works.
        QVERIFY(!nameless.WriteToFile());
        QVERIFY(nameless.WriteIntegerValue("s", "k", 1)); // nowhere to go when destroyed
    }

    void writeAtDestruction()
    {
        const QString missing = m_dir.filePath("created.ini");
        {
            TIniFiles ini(missing, false);
            QVERIFY(ini.WriteIntegerValue("main", "r", 5));
        }
        QCOMPARE(readFile(missing), QByteArray("[main]\nmain_r=5\n\n"));

        // Written on request, then again when destroyed: the flag stays set.
        const QString path = file("[s]\nk=1\n");
        const QString copy = file();
        {
            TIniFiles ini(path, true);
            QVERIFY(ini.WriteIntegerValue("s", "k", 2));
            // A save to another file leaves the flag set, since the object's own file still lacks
            // the change. The copy therefore keeps 2, while the value 3 set afterwards goes to the
            // own file at destruction.
            QVERIFY(ini.WriteToFile(copy));
            QVERIFY(ini.modified());
            QVERIFY(ini.WriteIntegerValue("s", "k", 3));
        }
        QCOMPARE(readFile(copy), QByteArray("[s]\nk=2\n\n"));
        QCOMPARE(readFile(path), QByteArray("[s]\nk=3\n\n"));

        // Saved to its own file: nothing is left to write at destruction,
        // so a file replaced since (by the user or another program) stays.
        {
            TIniFiles ini(path, true);
            QVERIFY(ini.WriteIntegerValue("s", "k", 4));
            QVERIFY(ini.WriteToFile());
            QVERIFY(!ini.modified());
            QCOMPARE(readFile(path), QByteArray("[s]\nk=4\n\n"));
            QVERIFY(testsupport::writeFile(path, "[s]\nk=other\n"));
        }
        QCOMPARE(readFile(path), QByteArray("[s]\nk=other\n"));

        // Unchanged: the file is not rewritten.
        const QByteArray odd("junk\n[S]\nK=1\n");
        const QString untouched = file(odd);
        { TIniFiles ini(untouched, true); }
        QCOMPARE(readFile(untouched), odd);
    }

    void staleTemporaryCopiesAreRemoved()
    {
        const QString path = file("[s]\nk=1\n");
        const QFileInfo info(path);
        // Builds the name of a temporary copy: a leading dot, the file's name, ".testerui-" and
        // six characters. For f9.ini that is .f9.ini.testerui-Ab12Cd in the same folder.
        const auto copyOf = [&info](const QString& name, const char* tail) {
            return info.path() + QStringLiteral("/.") + name + QStringLiteral(".testerui-") + QLatin1String(tail);
        };
        const QString old = copyOf(info.fileName(), "Ab12Cd");
        const QString recent = copyOf(info.fileName(), "Xy34Zw");
        const QString inProgress = copyOf(info.fileName(), "Qr56St");
        // Named after a different file, with an x added, yet left by a stopped save all the same,
        // so saving this file clears it too.
        const QString otherCopy = copyOf(info.fileName() + QStringLiteral("x"), "Ab12Cd");
        // A user's files beside it, whatever their names.
        const QString other = path + ".bak";
        const QString backup = path + ".backup";
        // Ends in six characters like a temporary copy but has neither the leading dot nor
        // ".testerui-", so it must not be matched.
        const QString sixLetters = path + ".Ab12Cd";
        for (const QString& p : {old, recent, inProgress, otherCopy, other, backup, sixLetters})
            QVERIFY(testsupport::writeFile(p, QByteArray(100000, 'x')));
        {
            QFile f(old);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // Set back by one hour, while "recent" keeps the current time. Both must go, so age
            // cannot be what decides.
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        }
        // A save in progress holds a lock on its copy.
        QFile held(inProgress);
        QVERIFY(held.open(QIODevice::ReadWrite));
        // A flock lock belongs to the opened file, not to the process, so a second open of the
        // same copy finds it locked even from within this test.
        QCOMPARE(::flock(held.handle(), LOCK_EX), 0);
        TIniFiles ini(path, true);
        QVERIFY(ini.WriteIntegerValue("s", "k", 2));
        QVERIFY(ini.WriteToFile());
        // Copies left by stopped saves go whatever their age and whatever
        // file they were copies of; the one of a save in progress, and the
        // user's files, stay.
        QVERIFY(!QFileInfo::exists(old));
        QVERIFY(!QFileInfo::exists(recent));
        QVERIFY(!QFileInfo::exists(otherCopy));
        QVERIFY(QFileInfo::exists(inProgress));
        for (const QString& p : {other, backup, sixLetters})
            QVERIFY2(QFileInfo::exists(p), qPrintable(p));
        QCOMPARE(readFile(path), QByteArray("[s]\nk=2\n\n"));
        held.close();
        // Names such as f9.ini.bak contain ".ini." and would fail the check at the end of
        // failedWriteKeepsOldFile(), which lists this same directory later.
        for (const QString& p : {inProgress, other, backup, sixLetters})
            QFile::remove(p);
    }

    void removalsAloneWriteNothing()
    {
        const QByteArray original("junk\n[B]\nK=2\nL=3\n[A]\nZ=1\n");
        const QString path = file(original);
        {
            TIniFiles ini(path, true);
            // Removals take effect in memory and answer whether something was found, so the second
            // call is false. They do not set the modified flag, and destruction then leaves the
            // file as it was.
            QVERIFY(ini.removeKey("b", "k"));
            QVERIFY(!ini.removeKey("b", "k"));
            QVERIFY(ini.removeHeader("a"));
            QVERIFY(!ini.removeHeader("a"));
            QVERIFY(!ini.modified());
            QVERIFY(!ini.existsKey("b", "k"));
            QVERIFY(ini.existsKey("b", "l"));
        }
        QCOMPARE(readFile(path), original);

        {
            TIniFiles ini(path, true);
            QVERIFY(ini.removeKey("b", "k"));
            // One written value sets the flag, and the save puts out the whole state in memory, so
            // the removal of k reaches the file along with l=4.
            QVERIFY(ini.WriteIntegerValue("b", "l", 4));
        }
        QCOMPARE(readFile(path), QByteArray("[a]\nz=1\n\n[b]\nl=4\n\n"));
    }

    void failedWriteKeepsOldFile()
    {
        // The target's folder is a regular file.
        const QString plainFile = file("x");
        TIniFiles ini(true);
        QVERIFY(ini.WriteIntegerValue("s", "k", 1));
        // A regular file stands where a folder is needed, so the target cannot be created; the
        // save has to answer false.
        QVERIFY(!ini.WriteToFile(plainFile + "/sub.ini"));
        // The target is a folder.
        const QString folder = m_dir.filePath("folder.ini");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(!ini.WriteToFile(folder));
        QVERIFY(QFileInfo(folder).isDir());
        QVERIFY(!ini.WriteToFile(QString()));

        // The disk fills up while writing: the good file stays as it was, on
        // request and at destruction.
        const QByteArray good("[s]\nk=good\n\n");
        const QString path = file(good);
        {
            // Declared before big, so it is destroyed after it: the save made by big's destructor
            // also runs under the limit.
            FileSizeLimit limit(4096);
            QVERIFY(limit.ok());
            TIniFiles big(path, true);
            // Each line takes at least 46 bytes, such as key0= with 40 characters and a line feed,
            // so 2000 of them come to more than 92000, far above the 4096 set.
            for (int i = 0; i < 2000; ++i)
                QVERIFY(big.WriteStringValue("s", QString("key%1").arg(i), QString(40, 'v')));
            QVERIFY(!big.WriteToFile());
            QCOMPARE(readFile(path), good);
            // A destructor cannot return a failure, so it is reported as a warning. The
            // expectation has to be set before the closing brace destroys big.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not be written"));
        } // destroyed while the limit still holds
        QCOMPARE(readFile(path), good);
        // No temporary copy is left behind.
        for (const QString& name : QDir(m_dir.path()).entryList(QDir::Files))
            QVERIFY2(!name.contains(".ini."), qPrintable(name));
    }

    // -- sections and listings -------------------------------------------------

    void sectionList()
    {
        TIniFiles ini(file("[B]\nk=1\n[a]\n[c]\n"), true);
        QCOMPARE(ini.sections(), 3u);
        QCOMPARE(ini.sectionName(0), QString("a"));
        QCOMPARE(ini.sectionName(1), QString("b"));
        // One past the last index is allowed and gives an empty name.
        QCOMPARE(ini.sectionName(ini.sections()), QString(""));
        QVERIFY(ini.existsSection("b"));
        QVERIFY(ini.existsSection("C"));
        QVERIFY(!ini.existsSection("d"));
        QVERIFY(ini.WriteIntegerValue("0first", "k", 1));
        QStringList names("keep");
        // The names are added to what the list already holds, and the result counts only those
        // added: 4, though the list then has 5 entries. The new "0first" stands last, as only
        // loading sorts.
        QCOMPARE(ini.getSections(&names), 4);
        QCOMPARE(names, QStringList({"keep", "a", "b", "c", "0first"}));
        QVERIFY(ini.getHeader("B"));
        // getHeader() accepts either case, but name() gives the stored, lower-cased bytes.
        QCOMPARE(ini.getHeader("B")->name(), QByteArray("b"));
        QVERIFY(!ini.getHeader("x"));
    }

    // The section a single line opens answers as the load reads that line,
    // so a reader that looks at lines itself agrees with the dialect.
    void sectionOfLine_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("section line") << QByteArray("[Diagnosi1]") << true << QByteArray("diagnosi1");
        QTest::newRow("bracketed value") << QByteArray("k=[word]") << true << QByteArray("word");
        QTest::newRow("bracketed word in a value") << QByteArray("d2_versione=1.9 JTD [85KW]") << true
                                                   << QByteArray("85kw");
        // The run goes up to the last "]" that can be reached without a blank: "a]b" is taken, and
        // the "]" after the blank does not count.
        QTest::newRow("longest run") << QByteArray("k=[a]b] c]") << true << QByteArray("a]b");
        QTest::newRow("empty name") << QByteArray("k=[]") << true << QByteArray("");
        QTest::newRow("blank inside") << QByteArray("k=[two words]") << false << QByteArray();
        QTest::newRow("half bracket") << QByteArray("k=a[b") << false << QByteArray();
        QTest::newRow("plain key") << QByteArray("k=v") << false << QByteArray();
    }
    void sectionOfLine()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, opens);
        QFETCH(QByteArray, name);
        // Filled beforehand, as the call may write the name only when the line opens a section.
        QByteArray found("untouched");
        QCOMPARE(TIniFiles::sectionOfLine(line, &found), opens);
        QCOMPARE(found, opens ? name : QByteArray("untouched"));
        TIniFiles ini(false);
        // The same line is loaded below a section of its own, so there are two sections when it
        // opens one and only [s] when it does not. Both readings must agree for each row.
        ini.LoadFromData("[s]\n" + line + "\n");
        QStringList sections;
        ini.getSections(&sections);
        QCOMPARE(sections.contains(QString::fromLatin1(name)) && ini.sections() == 2u, opens);
    }

    void readAll_data()
    {
        QTest::addColumn<bool>("plainKeys");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QStringList>("expected");
        // The prefix is put before each stored name, even one that has it already, so main_r
        // becomes main_main_r. The line "noise" shows as an entry with neither name nor value.
        QTest::newRow("prefixed") << false << "main" << QStringList({"main_main_r=5", "main_=", "main_b=2"});
        QTest::newRow("plain") << true << "main" << QStringList({"main_r=5", "=", "b=2"});
        // Unlike the lookups, this listing compares the section name as given and finds nothing
        // for "Main", because names are stored in lower case.
        QTest::newRow("case-sensitive") << true << "Main" << QStringList();
        QTest::newRow("missing") << false << "other" << QStringList();
    }
    void readAll()
    {
        QFETCH(bool, plainKeys);
        QFETCH(QString, section);
        QFETCH(QStringList, expected);
        // The last section of the file keeps its order, nameless line included.
        TIniFiles ini(file("[Main]\nmain_r=5\nnoise\nB=2\n"), plainKeys);
        QStringList list;
        ini.readAllKey(section, &list);
        QCOMPARE(list, expected);
    }

    void readAllSectionsListsEach()
    {
        TIniFiles ini(file("[b]\nk=2\n[a]\nk=1\n"), true);
        QStringList list;
        ini.readAllSections(&list);
        QCOMPARE(list, QStringList({"[a]", "k=1", "[b]", "k=2"}));
    }

    void matchKey_data()
    {
        QTest::addColumn<bool>("plainKeys");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("expected");
        // Numbering may start at 0, 1, 2 or 3 and the list ends at the first gap: here 1 and 2 are
        // found, 3 is missing, so font4 is not reached. A start at 4 is not looked for.
        QTest::newRow("from 1") << false << QByteArray("l_font1=a\nl_font2=b\nl_font4=d\n") << QStringList({"a", "b"});
        QTest::newRow("gap after 0") << false << QByteArray("l_font0=a\nl_font2=c\n") << QStringList({"a"});
        QTest::newRow("from 3") << false << QByteArray("l_font3=c\nl_font4=d\n") << QStringList({"c", "d"});
        QTest::newRow("from 4 only") << false << QByteArray("l_font4=d\nl_font5=e\n") << QStringList();
        QTest::newRow("none") << false << QByteArray("l_other=x\n") << QStringList();
        QTest::newRow("plain") << true << QByteArray("FONT0=a\nfont1=b\n") << QStringList({"a", "b"});
    }
    void matchKey()
    {
        QFETCH(bool, plainKeys);
        QFETCH(QByteArray, text);
        QFETCH(QStringList, expected);
        TIniFiles ini(file("[l]\n" + text), plainKeys);
        QStringList list;
        // Section and key are given in another case than the stored names, so matching must ignore
        // case, as FONT0 in the plain row also requires.
        ini.matchKey("L", "font", &list);
        QCOMPARE(list, expected);
    }

    void sortSectionIni()
    {
        // By text lingua10 sorts before lingua7, so they take the first and second place and
        // become lingua1 and lingua2. The prefix in each key has to change with the section, or
        // prefixed lookups would miss.
        const QByteArray text("[lingua7]\nlingua7_idlingua=eng\n[lingua10]\nlingua10_idlingua=deu\n"
                              "lingua10_reserve=1\n[selected]\nselected_currentlanguage=1\n");
        const QString path = file(text);
        {
            TIniFiles ini(path, false);
            // Looking up first builds the index under the old names, so the lookups after the
            // renaming show that it is not used any longer.
            QCOMPARE(ini.GetStringValue("lingua10", "idlingua", ""), QString("deu"));
            ini.SortSectionIni();
            QVERIFY(!ini.modified());
            QStringList names;
            ini.getSections(&names);
            QCOMPARE(names, QStringList({"lingua1", "lingua2", "selected"}));
            QCOMPARE(ini.GetStringValue("lingua1", "idlingua", ""), QString("deu"));
            QCOMPARE(ini.GetIntegerValue("lingua1", "reserve", 10, 0), 1);
            QCOMPARE(ini.GetStringValue("lingua2", "idlingua", ""), QString("eng"));
            QVERIFY(!ini.existsSection("lingua10"));
            // The renaming alone does not set the flag and would not be saved. This write does,
            // and the new names then go into the file with it.
            QVERIFY(ini.WriteIntegerValue("selected", "currentlanguage", 2));
        }
        QCOMPARE(readFile(path), QByteArray("[lingua1]\nlingua1_idlingua=deu\nlingua1_reserve=1\n\n"
                                            "[lingua2]\nlingua2_idlingua=eng\n\n"
                                            "[selected]\nselected_currentlanguage=2\n\n"));

        // Without named entries a section keeps its name; only the first two
        // places are looked at.
        TIniFiles other(file("[lingua3]\nnoise\n[lingua4]\nlingua4_a=1\n[lingua5]\nlingua5_a=2\n"), false);
        // The number comes from the place, not from a count of renamed sections: lingua4 in second
        // place becomes lingua2 even though lingua3 before it kept its name. lingua5, in third
        // place, is untouched.
        other.SortSectionIni();
        QStringList names;
        other.getSections(&names);
        QCOMPARE(names, QStringList({"lingua3", "lingua2", "lingua5"}));
        QCOMPARE(other.GetIntegerValue("lingua2", "a", 10, 0), 1);
    }

    void keyBuildingBlocks()
    {
        TIniFiles ini(file("[s]\nold=1\n"), true);
        // The object keeps ownership of the key; the test only borrows the pointer and must not
        // delete it.
        TIniKey* key = ini.getKey("S", "OLD");
        QVERIFY(key);
        QCOMPARE(key->header(), ini.getHeader("s"));
        // Changes the entry directly, past the setters, so the lookups below also check that the
        // index follows the new name.
        key->modifyKeyName("new");
        key->modifyKeyValue("2");
        QVERIFY(!ini.existsKey("s", "old"));
        QCOMPARE(ini.GetIntegerValue("s", "new", 10, 0), 2);
        // writeKey() takes bytes as they are; ff comes back unchanged because no text conversion
        // lies between.
        QVERIFY(ini.writeKey("s", "raw", "bytes\xff"));
        QCOMPARE(ini.getKey("s", "raw")->value(), QByteArray("bytes\xff"));
        // A null pointer answers both a missing key and a missing section, so callers test the
        // result before using it.
        QVERIFY(!ini.getKey("s", "missing"));
        QVERIFY(!ini.getKey("t", "new"));
    }
};

// Supplies main() with the application object that the font test needs. The include below it is
// required because a class with Q_OBJECT is defined in a source file, where moc's output has to be
// compiled along with it.
QTEST_MAIN(TestTIniFiles)
#include "tst_tinifiles.moc"
