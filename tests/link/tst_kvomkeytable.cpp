// Key tables: loading a system's table and answering the module's row
// requests, against the module emulator.

#include "core/util.h"
#include "link/kvomcodes.h"
#include "tests/link/kvomdatafixture.h"
#include "tests/link/linktestutil.h"

#include <QtTest>

using linktest::ModuleData;
using linktest::withSum;

namespace {

// A module emulator and a kvomThread are started for each test on a data set holding one scrambled
// key table, and the tests check which row goes back for a key. caricaSistema loads the table,
// askFor plants the key in the emulator's scenario, and getKeyTable or Sistema then makes the
// exchange, so the calls must come in that order. Results are read on the emulator's side, as
// frames and rows received, besides the thread's return codes.
constexpr int SYSTEM = 123;
// init writes no table for this system; a test that wants a file here writes it itself.
constexpr int OTHER_SYSTEM = 124;

// Codes in ascending order, as the catalogue reader expects.
const QByteArray TABLE = "05;01;first row\n"
                         "1A;0a0B;the row of key 1A\n"
                         "FF;abcdef0;odd length\n"
                         "80000000;0102;past the sign bit of 32 bits\n"
                         "FFFFFFFF;0304;the highest eight-digit key\n";

} // namespace

class TestKvomKeyTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void keyBecomesItsRow_data();
    void keyBecomesItsRow();
    void nothingAskedSetsTheRowToOne();
    void systemWithoutTableClearsTheEarlierTable();
    void damagedTableIsNoTable();
    void choiceReadsTheSettingsItIsGiven();
    void moduleAsksDuringTheLinkStart();

private:
    // Only the key list is replaced in a copy of the scenario, so the emulator keeps its other
    // data.
    void askFor(const QByteArray& key)
    {
        TSimScenario s = link->sim.scenario();
        s.keyRequests = {key};
        link->sim.setScenario(s);
    }

    ModuleData* data = nullptr;
    linktest::ModuleLink* link = nullptr;
    // Borrowed from link, which owns the thread; init sets it again for each test.
    kvomThread* t = nullptr;
};

void TestKvomKeyTable::initTestCase()
{
    TKvomTiming::setScale(0.1);
}

void TestKvomKeyTable::init()
{
    // The table is written before the link starts, so every test finds it in place.
    data = new ModuleData;
    QVERIFY(data->valid());
    QVERIFY(data->writeScrambled(SYSTEM, "____.zip", TABLE));
    link = new linktest::ModuleLink;
    QString error;
    QVERIFY2(link->start(&error), qPrintable(error));
    t = link->thread.get();
}

void TestKvomKeyTable::cleanup()
{
    // The link goes first, because its thread works on the files that data holds.
    delete link;
    link = nullptr;
    delete data;
    data = nullptr;
}

void TestKvomKeyTable::keyBecomesItsRow_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("row");  // the row frame on the wire, without its sum

    // In the frame, 00000E is the whole length, 14: ten bytes up to and including the 01, two of
    // the row and two for the sum.
    QTest::newRow("1A is code 26") << QByteArray("1A") << QByteArray("5B2001 00000E 22414B 01 0A0B");
    QTest::newRow("lower-case key") << QByteArray("1a") << QByteArray("5B2001 00000E 22414B 01 0A0B");
    // The table has the seven digits abcdef0; the pairs AB, CD and EF make three bytes, so the
    // length grows to 0F.
    QTest::newRow("odd last digit dropped") << QByteArray("FF") << QByteArray("5B2001 00000F 22414B 01 ABCDEF");
    // The explicit size 4 keeps the zero bytes, which the constructor would otherwise take as the
    // end of the text.
    QTest::newRow("key ended by a zero byte") << QByteArray("1A\0\0", 4) << QByteArray("5B2001 00000E 22414B 01 0A0B");
    QTest::newRow("key followed by blanks") << QByteArray("001A  ") << QByteArray("5B2001 00000E 22414B 01 0A0B");
    // Keys past 7FFFFFFF keep their value where long has 32 bits.
    QTest::newRow("key 80000000") << QByteArray("80000000") << QByteArray("5B2001 00000E 22414B 01 0102");
    QTest::newRow("key FFFFFFFF") << QByteArray("FFFFFFFF") << QByteArray("5B2001 00000E 22414B 01 0304");
    // A missing key still gets its 01 frame, with length 0C and nothing after the 01, so the
    // module is not left waiting.
    QTest::newRow("unknown key: a row of no bytes") << QByteArray("77") << QByteArray("5B2001 00000C 22414B 01");
}

void TestKvomKeyTable::keyBecomesItsRow()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, row);

    QCOMPARE(t->caricaSistema(SYSTEM, '-', QString(), kvomThread::Settings::fromGlobals()), 0);
    QVERIFY(t->hasKeyTable());
    // The unscrambled copy is gone once the table is read.
    QVERIFY(!QFileInfo::exists(getTemporanyPath() + QStringLiteral("/123.bin")));
    askFor(key);

    int asked = 0;
    QCOMPARE(t->getKeyTable(asked), TKvomResult::DONE);
    QCOMPARE(asked, 0);

    const QList<QByteArray> frames = link->framesOf(0x22, 0x41, 0x4B);
    // One exchange takes two frames: 00 asks whether the module wants a row, 01 delivers it.
    QCOMPARE(frames.size(), 2);
    QCOMPARE(frames.at(0).toHex(' '), withSum("5B2001 00000C 22414B 00").toHex(' '));
    QCOMPARE(frames.at(1).toHex(' '), withSum(row.constData()).toHex(' '));
    // mid(10) cuts off the ten bytes before the row, leaving for example 0A0B.
    QCOMPARE(link->sim.keyRowsReceived(), QList<QByteArray>{QByteArray::fromHex(row).mid(10)});
}

void TestKvomKeyTable::nothingAskedSetsTheRowToOne()
{
    t->caricaSistema(SYSTEM, '-', QString(), kvomThread::Settings::fromGlobals());
    int row = 0;
    QCOMPARE(t->getKeyTable(row), TKvomResult::DONE);
    // The argument reports the outcome: 1 when the module wanted no key, while a delivered row
    // leaves it at 0. No second frame follows.
    QCOMPARE(row, 1);
    QCOMPARE(link->framesOf(0x22, 0x41, 0x4B).size(), 1);

    // A module that does not answer the row request.
    link->setFault(&TSimFaults::silent, QStringLiteral("KEYROW"), 1);
    row = 0;
    QCOMPARE(t->getKeyTable(row), TKvomResult::ERROR);
}

void TestKvomKeyTable::systemWithoutTableClearsTheEarlierTable()
{
    t->caricaSistema(SYSTEM, '-', QString(), kvomThread::Settings::fromGlobals());
    QVERIFY(t->hasKeyTable());
    // Without this check a stray file for the second system could make the test pass or fail for
    // the wrong reason.
    QVERIFY(!QFileInfo::exists(data->file(OTHER_SYSTEM, "____.zip")));
    t->caricaSistema(OTHER_SYSTEM, '-', QString(), kvomThread::Settings::fromGlobals());
    QVERIFY(!t->hasKeyTable());

    // Asked for a key of the earlier system, the thread sends no row of it.
    askFor("1A");
    int row = 0;
    QCOMPARE(t->getKeyTable(row), TKvomResult::DONE);
    QCOMPARE(link->sim.keyRowsReceived(), QList<QByteArray>{QByteArray()});
}

void TestKvomKeyTable::damagedTableIsNoTable()
{
    // With a good table loaded first, the last check shows both that the unscrambled file is
    // refused and that the old table does not survive it.
    t->caricaSistema(SYSTEM, '-', QString(), kvomThread::Settings::fromGlobals());
    QVERIFY(data->writePlain(OTHER_SYSTEM, "____.zip", "1A;0a0B;not scrambled\n"));
    t->caricaSistema(OTHER_SYSTEM, '-', QString(), kvomThread::Settings::fromGlobals());
    QVERIFY(!t->hasKeyTable());
}

// The caller hands over the settings; the globals may meanwhile be another
// thread's to change.
void TestKvomKeyTable::choiceReadsTheSettingsItIsGiven()
{
    const QString installation = strSubDirFiles;
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    kvomThread::Settings elsewhere;
    elsewhere.subDirFiles = empty.path() + QLatin1Char('/');

    // The globals still point at the installation with the table, so finding none proves that the
    // argument was used.
    t->caricaSistema(SYSTEM, '-', QString(), elsewhere);
    QVERIFY(!t->hasKeyTable());
    QCOMPARE(t->settings().subDirFiles, elsewhere.subDirFiles);

    kvomThread::Settings here;
    here.subDirFiles = installation;
    // Now the other way round: the globals point at the empty directory and the argument at the
    // installation.
    strSubDirFiles = elsewhere.subDirFiles;
    t->caricaSistema(SYSTEM, '-', QString(), here);
    // The global is put back before the check, because a failing QVERIFY leaves the function at
    // once and later tests need the old path.
    strSubDirFiles = installation;
    QVERIFY(t->hasKeyTable());
}

void TestKvomKeyTable::moduleAsksDuringTheLinkStart()
{
    t->caricaSistema(SYSTEM, '-', QString(), kvomThread::Settings::fromGlobals());
    askFor("1A");
    int sub = 1;
    QCOMPARE(t->Sistema(sub, 0), TKvomResult::DONE);
    QCOMPARE(t->statoComunicationCentralina(), TKvomStatus::KEY_ROW);
    QCOMPARE(link->sim.keyRowsReceived(), QList<QByteArray>{QByteArray::fromHex("0A0B")});
    // Serving the key does not advance the link start: sub is still 1 after the step.
    QCOMPARE(sub, 1);
}

QTEST_GUILESS_MAIN(TestKvomKeyTable)
#include "tst_kvomkeytable.moc"
