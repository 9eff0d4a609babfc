/*
 * Checks how TArgs turns command-line words into a dictionary and reads typed values back, and the
 * containers beneath it: TDictionary, THeader and TByteArray. An argument of the form key=value is
 * stored under a lower-case key, with quotes and a trailing comment removed; one that fits no such
 * form becomes a key as it stands, with an empty value. Lookups through TArgs fold the asked key,
 * while TDictionary compares exactly, which is why a bare word with capitals cannot be found. For
 * texts and integers the default answers a missing key, not an empty value.
 */
#include "core/targs.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <cstring>

namespace {

// Hands writer a fresh temporary file and answers what it wrote. The file is closed before it is
// read back, since buffered output may not have reached it until then. When the file cannot be
// opened the answer is a marker text that equals none of the expected outputs.
QByteArray writeToBytes(const std::function<void(FILE*)>& writer)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("out.txt")));
    FILE* f = std::fopen(path.constData(), "w");
    if (!f)
        return QByteArray("<cannot open>");
    writer(f);
    std::fclose(f);
    QFile in(QString::fromLocal8Bit(path));
    in.open(QIODevice::ReadOnly);
    return in.readAll();
}

} // namespace

class TestTArgs : public QObject
{
    Q_OBJECT
private slots:
    void mixedCommandLine()
    {
        TArgs args(QStringList{"testerui", "language=eng", "-v"});
        const TDictionary* d = args.dictionary();
        QCOMPARE(d->size(), 3);
        QCOMPARE(QByteArray(d->key_at(0)), QByteArray("testerui"));
        QCOMPARE(QByteArray(d->val_at(0)), QByteArray(""));
        QCOMPARE(QByteArray(d->key_at(1)), QByteArray("language"));
        QCOMPARE(QByteArray(d->val_at(1)), QByteArray("eng"));
        QCOMPARE(QByteArray(d->key_at(2)), QByteArray("-v"));
        QVERIFY(args.FindEntry("-v"));
        QVERIFY(args.FindEntry("testerui"));
        QCOMPARE(args.GetStringValue("language", "ita"), QString("eng"));
        QCOMPARE(args.GetStringValue("LANGUAGE", "ita"), QString("eng"));
        QCOMPARE(args.GetStringValue("missing", "Def Ault"), QString("Def Ault"));
        QCOMPARE(args.GetStringValue("-v", "x"), QString(""));
    }

    void forms_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("comment after blanks") << "LANGUAGE = eng ;comment" << QByteArray("language") << QByteArray("eng");
        QTest::newRow("hash comment") << "  path = /mnt/x # note" << QByteArray("path") << QByteArray("/mnt/x");
        QTest::newRow("double quotes") << "name=\"Mario Rossi\"" << QByteArray("name") << QByteArray("Mario Rossi");
        QTest::newRow("quotes keep comment signs") << "name='a;b#c'" << QByteArray("name") << QByteArray("a;b#c");
        QTest::newRow("quoted value loses trailing blanks") << "k=\"v  \"" << QByteArray("k") << QByteArray("v");
        QTest::newRow("unterminated quote") << "k=\"open" << QByteArray("k") << QByteArray("open");
        QTest::newRow("empty quotes read unquoted") << "k=\"\"" << QByteArray("k") << QByteArray("\"\"");
        QTest::newRow("equals in value") << "k=a=b" << QByteArray("k") << QByteArray("a=b");
        QTest::newRow("blanks around") << "  Key  =  v w  " << QByteArray("key") << QByteArray("v w");
        // No form matches: the whole argument, as given, is the key.
        QTest::newRow("empty value") << "env=" << QByteArray("env=") << QByteArray("");
        // Once the comment is taken off, no value is left, so the key=value form fails and the
        // argument is kept whole, comment included.
        QTest::newRow("comment only") << "k= ;c" << QByteArray("k= ;c") << QByteArray("");
        QTest::newRow("leading equals") << "=x" << QByteArray("=x") << QByteArray("");
        QTest::newRow("bare keeps case and blanks") << "  DEBUG" << QByteArray("  DEBUG") << QByteArray("");
    }
    void forms()
    {
        QFETCH(QString, argument);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, value);
        TArgs args(QStringList{argument});
        const TDictionary* d = args.dictionary();
        QCOMPARE(d->size(), 1);
        QCOMPARE(QByteArray(d->key_at(0)), key);
        QCOMPARE(QByteArray(d->val_at(0)), value);
    }

    void askedKeysFoldButStoredBareWordsDoNot()
    {
        TArgs args(QStringList{"testerui", "DEBUG", "env=", "Lang=IT"});
        QVERIFY(!args.FindEntry("debug"));
        QVERIFY(!args.FindEntry("DEBUG"));  // the asked key is folded, the stored one is not
        QVERIFY(!args.FindEntry("env"));
        QVERIFY(args.FindEntry("env="));
        QCOMPARE(args.GetStringValue("LANG", ""), QString("IT"));
    }

    void integers()
    {
        // Reading stops at the first character that is no digit, so 42x gives 42 and abc gives 0,
        // and a number too large for int becomes INT_MAX. The last argument of GetIntegerValue
        // answers only for a missing key: env is present but empty and gives 0, not 3.
        TArgs args(QStringList{"env", "n=-7", "m= 42x", "w=abc", "big=99999999999"});
        QVERIFY(args.FindEntry("env"));
        QCOMPARE(args.GetIntegerValue("env", 10, 3), 0);
        QCOMPARE(args.GetIntegerValue("n", 10, 3), -7);
        QCOMPARE(args.GetIntegerValue("m", 10, 3), 42);
        QCOMPARE(args.GetIntegerValue("w", 10, 3), 0);
        QCOMPARE(args.GetIntegerValue("big", 10, 3), INT_MAX);
        QCOMPARE(args.GetIntegerValue("missing", 10, 3), 3);
    }

    void booleans()
    {
        // Words that read as neither true nor false, such as maybe, give the default, so g is
        // asked with both defaults to show that it follows them.
        TArgs args(QStringList{"a=yes", "b=True", "c=1", "d=no", "e=False", "f=0", "g=maybe", "h"});
        QVERIFY(args.GetBooleanValue("a", false));
        QVERIFY(args.GetBooleanValue("b", false));
        QVERIFY(args.GetBooleanValue("c", false));
        QVERIFY(!args.GetBooleanValue("d", true));
        QVERIFY(!args.GetBooleanValue("e", true));
        QVERIFY(!args.GetBooleanValue("f", true));
        QVERIFY(args.GetBooleanValue("g", true));
        QVERIFY(!args.GetBooleanValue("g", false));
        QVERIFY(args.GetBooleanValue("h", true));
        QVERIFY(args.GetBooleanValue("missing", true));
    }

    void lastValueWins()
    {
        TArgs args(QStringList{"language=ita", "LANGUAGE=eng"});
        // Both keys fold to language, so the second argument replaces the first one's value
        // instead of adding an entry.
        QCOMPARE(args.dictionary()->size(), 1);
        QCOMPARE(args.GetStringValue("language", ""), QString("eng"));
    }

    void overlongArgumentsAreCut()
    {
        const QString longKey = QString(300, 'k');
        const QString longValue = QString(1000, 'v');
        // Values hold at most 255 bytes; 200 of these letters take 400, so 127 letters (254 bytes)
        // fit and the half of the next one is dropped.
        const QString accented = QString(200, QChar(0xE8));  // two UTF-8 bytes each
        TArgs args(QStringList{QString(3000, 'B'), longKey + "=" + longValue, "acc=" + accented});
        const TDictionary* d = args.dictionary();
        QCOMPARE(std::strlen(d->key_at(0)), size_t(127));
        // A long key is known by its first 127 bytes, however it is asked.
        QCOMPARE(args.GetStringValue(longKey, ""), QString(255, 'v'));
        QCOMPARE(args.GetStringValue(QString(127, 'k'), ""), QString(255, 'v'));
        // Cut at a character boundary: 127 whole letters, no broken byte.
        QCOMPARE(args.GetStringValue("acc", ""), QString(127, QChar(0xE8)));
        QVERIFY(!args.FindEntry(QString(5000, 'x')));
    }

    void readsTheApplicationArguments()
    {
        TArgs args(QCoreApplication::instance());
        const QStringList given = QCoreApplication::arguments();
        // The first argument is the program's path, a bare word, so it is stored with its case
        // kept and cut like any long key.
        QCOMPARE(args.dictionary()->size(), given.size());
        QCOMPARE(QString::fromUtf8(args.dictionary()->key_at(0)), given.first().left(127));
    }

    void dictionaryDoublesWhenFull()
    {
        TDictionary d(10);
        // The asked size of 10 is raised to 128, and the 129th entry doubles it to 256. Values of
        // three times the index show that each value stayed with its key through the growth.
        QCOMPARE(d.capacity(), 128);
        for (int i = 0; i < 129; ++i)
            d.set(QByteArray("key" + QByteArray::number(i)).constData(), QByteArray::number(i * 3).constData());
        QCOMPARE(d.capacity(), 256);
        QCOMPARE(d.size(), 129);
        for (int i = 0; i < 129; ++i)
            QCOMPARE(d.getint(QByteArray("key" + QByteArray::number(i)).constData(), -1), i * 3);
        QCOMPARE(QByteArray(d.key_at(128)), QByteArray("key128"));
    }

    void dictionaryEntries()
    {
        TDictionary d(128);
        d.set("a", "1");
        d.set("b", "2");
        // A null value is stored as empty text: the key stays, and get answers the empty text and
        // not the default.
        d.set("a", nullptr);
        QVERIFY(d.exists("a"));
        QCOMPARE(QByteArray(d.get("a", "x")), QByteArray(""));
        QCOMPARE(QByteArray(d.get(nullptr, "x")), QByteArray("x"));
        d.set(nullptr, "z");
        d.set("", "z");
        QCOMPARE(d.size(), 2);

        d.unset("a");
        QVERIFY(!d.exists("a"));
        // Removing an entry empties its slot but keeps it counted, so the positions of the others
        // do not shift and the next new key fills the gap.
        QCOMPARE(d.size(), 2);
        d.set("c", "3");  // takes the emptied first slot
        QCOMPARE(QByteArray(d.key_at(0)), QByteArray("c"));
        QVERIFY(!d.exists("C"));  // dictionary keys are exact

        d.setint("i", -12);
        d.setdouble("x", 0.5);
        QCOMPARE(QByteArray(d.get("i", "")), QByteArray("-12"));
        QCOMPARE(d.getdouble("x", 0), 0.5);
        QCOMPARE(d.getint("missing", 9), 9);
        QCOMPARE(d.key_at(d.size() + 1), static_cast<const char*>(nullptr));
        QCOMPARE(d.key_at(-1), static_cast<const char*>(nullptr));

        d.set("long", QByteArray(400, 'w').constData());
        QCOMPARE(std::strlen(d.get("long", "")), size_t(255));

        TDictionary copy(128);
        copy.copyFrom(&d);
        d.set("c", "changed");
        QCOMPARE(QByteArray(copy.get("c", "")), QByteArray("3"));
        QCOMPARE(copy.size(), d.size());
    }

    void prefixWalk()
    {
        TDictionary d(128);
        char out[TDictionary::keySize];
        QVERIFY(!d.match(nullptr, out));  // no walk begun
        for (const char* k : {"font1", "other", "font2", "fontx"})
            d.set(k, "v");
        QStringList found;
        // A prefix starts a walk and a null prefix goes on with it; once the walk has ended, a
        // null prefix answers false again.
        for (bool more = d.match("font", out); more; more = d.match(nullptr, out))
            found << QString::fromLatin1(out);
        QCOMPARE(found, (QStringList{"font1", "font2", "fontx"}));
        QVERIFY(!d.match(nullptr, out));
        char tiny[4];
        QVERIFY(d.match("oth", tiny, sizeof tiny));
        QCOMPARE(QByteArray(tiny), QByteArray("oth"));  // cut to the caller's buffer
    }

    void writeSectionAndKeyLines()
    {
        TDictionary d(128);
        d.set("general", "");
        d.set("general_a", "1");
        d.set("b", "2");
        // An entry with an empty value is written as a section line, the others as key=value, in
        // slot order.
        QCOMPARE(writeToBytes([&](FILE* f) { d.write(f); }), QByteArray("[general]\ngeneral_a=1\nb=2\n"));
        d.write(nullptr);
    }

    void headerOfDictionaries()
    {
        THeader h(2);
        QCOMPARE(h.capacity(), 16);
        TDictionary first(128);
        first.set("main_r", "5");
        h.set("main", &first);
        first.set("main_r", "6");  // the header keeps its own copy
        QCOMPARE(QByteArray(h.get("main")->get("main_r", "")), QByteArray("5"));
        h.set("empty", nullptr);
        QVERIFY(h.get("empty"));
        QCOMPARE(h.get("empty")->size(), 0);
        QCOMPARE(h.get("none"), static_cast<TDictionary*>(nullptr));
        QCOMPARE(writeToBytes([&](FILE* f) { h.write(f); }), QByteArray("[main]\nmain_r=5\n[empty]\n"));

        // Twenty more sections join main and empty, 22 in all, so the 16 slots double to 32. They
        // copy first after main_r became 6, which the copied header shows below.
        for (int i = 0; i < 20; ++i)
            h.set(QByteArray("s" + QByteArray::number(i)).constData(), &first);
        QCOMPARE(h.capacity(), 32);
        QCOMPARE(h.size(), 22);
        h.unset("main");
        // Unlike TDictionary, a header no longer counts a removed section, though its slot stays
        // empty and the others keep their places.
        QCOMPARE(h.size(), 21);
        QCOMPARE(h.get("main"), static_cast<TDictionary*>(nullptr));
        QCOMPARE(h.key_at(0), static_cast<const char*>(nullptr));

        THeader copy;
        copy.copyFrom(&h);
        h.unset("s3");
        QVERIFY(copy.get("s3"));
        QCOMPARE(QByteArray(copy.get("s3")->get("main_r", "")), QByteArray("6"));
    }

    void byteArray()
    {
        const unsigned char raw[] = {0x00, 0xFF, 0x41};
        TByteArray a(raw, 3);
        QCOMPARE(a.size(), 3);
        // The cast is needed because char may be signed, in which case the byte 0xFF would compare
        // as -1.
        QCOMPARE(static_cast<unsigned char>(a.at(1)), 0xFF);
        TByteArray b(a);
        QCOMPARE(b, a);
        QCOMPARE(TByteArray(5).size(), 5);
        QVERIFY(TByteArray().isEmpty());
        // A null pointer gives an empty array whatever length is passed.
        QVERIFY(TByteArray(nullptr, 10).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTArgs)
#include "tst_targs.moc"
