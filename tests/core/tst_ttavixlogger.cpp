/*
 * Tests the usage logger, which counts tests, errors, information views and EOBD launches in five
 * DBF tables. A test builds an empty installation in its own temporary folder, drives a
 * TTavixLogger through its calls and reads the tables back with TDbfEngine. setActualTest selects
 * the row that later start, info and error calls refer to, so it has to come before them. Several
 * tests create a second logger on the same folder to play the next run of the program, which must
 * find the earlier rows and count on.
 */
#include "core/ttavixlogger.h"
#include "demo/packer/dbf_writer.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <limits>

using testsupport::readFile;

namespace {

// All five must be present and readable for logging to be on. The missing-table test takes its
// rows from this list, so a table added here is tested as well.
const QStringList kTables = {"test", "info", "error", "eobd", "infotecn"};

QString tablePath(const QTemporaryDir& dir, const QString& name)
{
    return dir.filePath(QStringLiteral("plugins/log/%1.dbf").arg(name));
}

// The demo installation's empty usage tables.
bool makeInstallation(const QTemporaryDir& dir)
{
    QString error;
    if (!packer::buildDbfTables(testsupport::sourcePath("demo"), dir.path(), &error)) {
        qWarning() << error;
        return false;
    }
    return true;
}

// Keeps the raw bytes of the tables, so a comparison also notices a changed header or a rewritten
// record, not just a different number of rows.
QMap<QString, QByteArray> snapshot(const QTemporaryDir& dir)
{
    QMap<QString, QByteArray> files;
    for (const QString& t : kTables)
        files[t] = readFile(tablePath(dir, t));
    return files;
}

// Goes through the logging methods exercised in this file, including a start reported before any
// test is set. A logger that is off must take them all without touching a table.
void useEverything(TTavixLogger& logger)
{
    logger.setActualTestStart(true);
    logger.setActualTest("120", "24-05-01 10-00-00", "report.html", "auto");
    logger.setActualTestStart(false);
    logger.addInfo("7", "12.5 V");
    logger.addUnknownErrorCode("P0123");
    logger.addZorViews("V1", ZOR_START);
    logger.addZorViews("V1", ZOR_SCHEMI);
    logger.addEOBDSysLaunch("900", EOBD_START);
}

} // namespace

// The tests share no state: each makes its own installation, so row numbers and identifiers start
// afresh and the tests can run alone or in any order.
class TestTavixLogger : public QObject
{
    Q_OBJECT
private slots:
    void offWhenOneTableMissing_data();
    void offWhenOneTableMissing();
    void offWhenOneTableIsCorrupt();
    void tablesOfTheWorkingDirectory();
    void testRowsAndStarts();
    void infoAndErrorRows();
    void technicalInformationViews();
    void eobdLaunches();
    void identifiersOfTheVehicleDatabase();
    void identifierAtItsLargestAddsNoTest_data();
    void identifierAtItsLargestAddsNoTest();
};

void TestTavixLogger::offWhenOneTableMissing_data()
{
    QTest::addColumn<QString>("missing");
    for (const QString& t : kTables)
        QTest::newRow(qPrintable(t)) << t;
}

void TestTavixLogger::offWhenOneTableMissing()
{
    QFETCH(QString, missing);
    QTemporaryDir dir;
    QVERIFY(makeInstallation(dir));
    QVERIFY(QFile::remove(tablePath(dir, missing)));
    // Taken after the table is removed, so that the comparison is about what the logger does and
    // not about the removal.
    const auto before = snapshot(dir);

    TTavixLogger logger(dir.path());
    QVERIFY(!logger.isLoggingOn());
    useEverything(logger);
    QCOMPARE(snapshot(dir), before);
    // The logger must not create the missing table again. One missing table turns off logging to
    // the other four too, as the equal snapshots show.
    QVERIFY(!QFileInfo::exists(tablePath(dir, missing)));
}

void TestTavixLogger::offWhenOneTableIsCorrupt()
{
    QTemporaryDir dir;
    QVERIFY(makeInstallation(dir));
    QFile info(tablePath(dir, "info"));
    // Twenty bytes are fewer than the 32 of a DBF file's fixed header, so the file exists but
    // cannot be read as a table. This must count the same as a missing one.
    QVERIFY(info.resize(20));
    const auto before = snapshot(dir);

    TTavixLogger logger(dir.path());
    QVERIFY(!logger.isLoggingOn());
    useEverything(logger);
    QCOMPARE(snapshot(dir), before);
}

void TestTavixLogger::tablesOfTheWorkingDirectory()
{
    QTemporaryDir dir;
    QVERIFY(makeInstallation(dir));
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    {
        // Without an argument the logger looks for the tables under the current directory, which
        // therefore has to be changed before it is created.
        TTavixLogger logger;
        QVERIFY(logger.isLoggingOn());
        logger.setActualTest("120", "t", "r", "auto");
    }
    // The old directory is restored before the temporary folder is deleted at the end of the
    // function. The count below uses a full path and does not depend on it.
    QDir::setCurrent(previous);
    QCOMPARE(TDbfEngine(tablePath(dir, "test")).getNumRecordset(), 1);
}

void TestTavixLogger::testRowsAndStarts()
{
    QTemporaryDir dir;
    QVERIFY(makeInstallation(dir));
    const QString test = tablePath(dir, "test");
    const QString stamp = "24-05-01 10-00-00";
    const QString report = "plugins/diagnosi/report/diagnosi_fiat_punto_2024.html";
    {
        TTavixLogger logger(dir.path());
        QVERIFY(logger.isLoggingOn());
        const QByteArray empty = readFile(test);
        // A start result without a selected test has no row to count in. The call returns 0 and
        // the file stays the same byte for byte.
        QCOMPARE(logger.setActualTestStart(false), 0);   // no test yet
        QCOMPARE(readFile(test), empty);

        QCOMPARE(logger.setActualTest("120", stamp, report, "auto"), -1);
        // This engine stays open while the logger goes on writing, and the later checks read the
        // new counts through it.
        TDbfEngine t(test);
        QCOMPARE(t.getNumRecordset(), 1);
        QCOMPARE(t.getRecord("ID_SYS", 0), QString("120"));
        QCOMPARE(t.getRecord("TIME", 0), stamp);
        QCOMPARE(t.getRecordToLong("ID_TEST", 0), 1L);
        QCOMPARE(t.getRecordToLong("N_START", 0), 1L);
        QCOMPARE(t.getRecord("N_KO", 0), QString("0"));
        // The field keeps the last 23 characters of the report path, so a long path loses its
        // beginning: here "si_fiat_punto_2024.html" is left.
        QCOMPARE(t.getRecord("REPORT", 0), report.right(23));
        QCOMPARE(t.getRecord("SUBDIR", 0), QString("auto"));

        // The same system and time select the existing row. Its start count rises to 2 and the
        // identifier stays 1.
        logger.setActualTest("120", stamp, report, "auto");
        QCOMPARE(t.getNumRecordset(), 1);
        QCOMPARE(t.getRecordToLong("N_START", 0), 2L);
        QCOMPARE(t.getRecordToLong("ID_TEST", 0), 1L);

        logger.setActualTestStart(false);
        QCOMPARE(t.getRecordToLong("N_KO", 0), 1L);
        logger.setActualTestStart(false);
        QCOMPARE(t.getRecordToLong("N_KO", 0), 2L);
        logger.setActualTestStart(true);
        // Two failed starts raised N_KO to 2 and left N_START at 2, so this successful one brings
        // it to 3. The two counters move independently.
        QCOMPARE(t.getRecordToLong("N_START", 0), 3L);
    }
    {
        // The next run of the program finds the row again.
        TTavixLogger logger(dir.path());
        logger.setActualTest("120", stamp, report, "auto");
        logger.setActualTestStart(false);
        TDbfEngine t(test);
        QCOMPARE(t.getNumRecordset(), 1);
        // Three starts from the first run and one for selecting the test again make 4, and the
        // failure just reported makes N_KO 3.
        QCOMPARE(t.getRecordToLong("N_START", 0), 4L);
        QCOMPARE(t.getRecordToLong("N_KO", 0), 3L);

        // System and time together identify a test. A new time with the same system and a new
        // system with the same time each add a row, numbered 2 and 3.
        logger.setActualTest("120", "24-05-01 11-00-00", "other.html", "moto");
        logger.setActualTest("77", stamp, "third.html", "auto");
        TDbfEngine again(test);
        QCOMPARE(again.getNumRecordset(), 3);
        QCOMPARE(again.getRecordToLong("ID_TEST", 1), 2L);
        QCOMPARE(again.getRecordToLong("ID_TEST", 2), 3L);
        QCOMPARE(again.getRecordToLong("N_START", 2), 1L);
        QCOMPARE(again.getRecord("SUBDIR", 1), QString("moto"));
        QCOMPARE(again.getRecord("REPORT", 1), QString("other.html"));
    }
}

void TestTavixLogger::infoAndErrorRows()
{
    QTemporaryDir dir;
    QVERIFY(makeInstallation(dir));
    TTavixLogger logger(dir.path());
    // Opens the table anew on each call and lists the rows as test and code, in the order they
    // were written.
    auto errorRows = [&] {
        TDbfEngine e(tablePath(dir, "error"));
        QStringList rows;
        for (int r = 0; r < e.getNumRecordset(); ++r)
            rows << e.getRecord("ID_TEST", r) + ":" + e.getRecord("ERROR_CODE", r);
        return rows;
    };

    logger.setActualTest("120", "a", "r", "auto");   // test 1
    QCOMPARE(logger.addInfo("12", "3.5 V"), -1);
    logger.addInfo("13", QString::fromUtf8("20 °C"));
    TDbfEngine infoNow(tablePath(dir, "info"));
    QCOMPARE(infoNow.getNumRecordset(), 2);
    QCOMPARE(infoNow.getRecord("ID_TEST", 0), QString("1"));
    QCOMPARE(infoNow.getRecord("COD_INFO", 1), QString("13"));
    QCOMPARE(infoNow.getRecord("INFO_VAL", 1), QString::fromUtf8("20 °C"));

    QCOMPARE(logger.addUnknownErrorCode("P0123"), -1);
    // A code is logged once per test. The repeated call returns 0 and adds no row, where the first
    // one returned -1.
    QCOMPARE(logger.addUnknownErrorCode("P0123"), 0);
    QCOMPARE(errorRows(), QStringList({"1:P0123"}));

    logger.setActualTest("120", "b", "r", "auto");   // test 2, new
    QCOMPARE(logger.addUnknownErrorCode("P0123"), -1);
    QCOMPARE(errorRows(), QStringList({"1:P0123", "2:P0123"}));

    // Back to test 1: its codes are those logged for it.
    logger.setActualTest("120", "a", "r", "auto");
    // The known codes must change with the selected test. Keeping test 2's list would pass here by
    // luck for P0123, so P0456 is then tried in both tests.
    QCOMPARE(logger.addUnknownErrorCode("P0123"), 0);
    QCOMPARE(logger.addUnknownErrorCode("P0456"), -1);
    logger.setActualTest("120", "a", "r", "auto");   // the same test again keeps them
    QCOMPARE(logger.addUnknownErrorCode("P0456"), 0);
    logger.setActualTest("120", "b", "r", "auto");
    QCOMPARE(logger.addUnknownErrorCode("P0456"), -1);
    QCOMPARE(errorRows(), QStringList({"1:P0123", "2:P0123", "1:P0456", "2:P0456"}));
}

void TestTavixLogger::technicalInformationViews()
{
    QTemporaryDir dir;
    QVERIFY(makeInstallation(dir));
    TTavixLogger logger(dir.path());
    // Reads a system's row afresh. The word "missing" for an absent row keeps it apart from a
    // counter that is still blank.
    auto row = [&](const QString& system) {
        TDbfEngine t(tablePath(dir, "infotecn"));
        const int r = t.selectRecordsetByValue("ID_SYS", true, system);
        QMap<QString, QString> values;
        for (const char* f : {"NSTART", "NGENERALI", "NORDINARIA", "NCINGHIE", "NSCHEMI", "NPELVARO", "NSCHELETTR"})
            values[f] = r < 0 ? QString("missing") : t.getRecord(f, r);
        return values;
    };

    logger.addZorViews("S", ZOR_START);
    QCOMPARE(row("S")["NSTART"], QString("1"));
    // A new row fills in the start count alone. The other counters stay blank, not "0", until
    // their first view.
    QCOMPARE(row("S")["NSCHEMI"], QString(""));
    logger.addZorViews("S", ZOR_SCHEMI);
    QCOMPARE(row("S")["NSCHEMI"], QString("1"));
    // A kind of view counts once per start, so looking at the diagrams again leaves the counter at
    // 1.
    logger.addZorViews("S", ZOR_SCHEMI);
    QCOMPARE(row("S")["NSCHEMI"], QString("1"));
    logger.addZorViews("S", ZOR_SCHELETTR);
    QCOMPARE(row("S")["NSCHELETTR"], QString("1"));

    // A view without a preceding start creates the row and counts a start as well.
    logger.addZorViews("T", ZOR_GENERALI);
    QCOMPARE(row("T")["NSTART"], QString("1"));
    QCOMPARE(row("T")["NGENERALI"], QString("1"));

    // The new start raises NSTART and lets the view kinds count again: NSCHEMI stays 1 here and
    // becomes 2 with the next view.
    logger.addZorViews("s", ZOR_START);   // the same system, found whatever its case
    QCOMPARE(row("S")["NSTART"], QString("2"));
    QCOMPARE(row("S")["NSCHEMI"], QString("1"));
    logger.addZorViews("s", ZOR_SCHEMI);
    QCOMPARE(row("S")["NSCHEMI"], QString("2"));
    logger.addZorViews("s", ZOR_PELVARO);
    logger.addZorViews("s", ZOR_ORDINARIA);
    logger.addZorViews("s", ZOR_CINGHIE);
    // A value outside the named views must change no counter and add no row.
    logger.addZorViews("s", static_cast<tZORViews>(9));
    const auto s = row("S");
    QCOMPARE(s["NPELVARO"], QString("1"));
    QCOMPARE(s["NORDINARIA"], QString("1"));
    QCOMPARE(s["NCINGHIE"], QString("1"));
    QCOMPARE(s["NGENERALI"], QString(""));
    QCOMPARE(TDbfEngine(tablePath(dir, "infotecn")).getNumRecordset(), 2);
}

void TestTavixLogger::eobdLaunches()
{
    QTemporaryDir dir;
    QVERIFY(makeInstallation(dir));
    TTavixLogger logger(dir.path());
    auto value = [&](const QString& system, const char* field) {
        TDbfEngine t(tablePath(dir, "eobd"));
        const int r = t.selectRecordsetByValue("ID_SYS", true, system);
        return r < 0 ? QString("missing") : t.getRecord(field, r);
    };

    QCOMPARE(logger.addEOBDSysLaunch("A", EOBD_START), -1);
    logger.addEOBDSysLaunch("B", EOBD_START);
    logger.addEOBDSysLaunch("A", EOBD_START);
    QCOMPARE(value("A", "N_START"), QString("2"));
    QCOMPARE(value("B", "N_START"), QString("1"));
    // Unlike the view counters, N_TOT begins as "0". ID_TEST is also "0" because no test has been
    // selected in this run.
    QCOMPARE(value("A", "N_TOT"), QString("0"));
    QCOMPARE(value("A", "ID_TEST"), QString("0"));

    logger.addEOBDSysLaunch("A", EOBD_TOT);
    // An unknown launch kind is ignored: below, N_TOT shows the one real call and N_START is
    // unchanged.
    logger.addEOBDSysLaunch("A", static_cast<tEOBDLaunch>(5));
    QCOMPARE(value("A", "N_TOT"), QString("1"));
    QCOMPARE(value("A", "N_START"), QString("2"));

    // The next run counts on.
    TTavixLogger next(dir.path());
    next.addEOBDSysLaunch("B", EOBD_START);
    QCOMPARE(value("B", "N_START"), QString("2"));
    QCOMPARE(TDbfEngine(tablePath(dir, "eobd")).getNumRecordset(), 2);
}

// The callers pass identifiers as the vehicle database holds them: 16
// characters, blank-padded. Every run must find its rows again.
void TestTavixLogger::identifiersOfTheVehicleDatabase()
{
    QTemporaryDir dir;
    QVERIFY(makeInstallation(dir));
    const QString system = QStringLiteral("1234").leftJustified(16, ' ');
    const QString car = QStringLiteral("CAR0000000000001");
    const QString paddedCar = QStringLiteral("AB12").leftJustified(16, ' ');
    // The second pass stands for another run. If the padded text were compared with the stored one
    // without allowing for blanks, it would add new rows instead of counting.
    for (int run = 0; run < 2; ++run) {
        TTavixLogger logger(dir.path());
        logger.setActualTest(system, "24-05-01 10-00-00", "r.html", "auto");
        logger.addEOBDSysLaunch(car, EOBD_START);
        logger.addEOBDSysLaunch(paddedCar, EOBD_START);
        logger.addZorViews(paddedCar, ZOR_SCHEMI);
    }
    TDbfEngine test(tablePath(dir, "test"));
    QCOMPARE(test.getNumRecordset(), 1);
    QCOMPARE(test.getRecord("ID_SYS", 0), QStringLiteral("1234"));
    QCOMPARE(test.getRecordToLong("N_START", 0), 2L);

    TDbfEngine eobd(tablePath(dir, "eobd"));
    // Two rows for two vehicles: the first identifier fills all 16 characters and the second is
    // mostly blanks. Both reach a count of 2.
    QCOMPARE(eobd.getNumRecordset(), 2);
    QCOMPARE(eobd.getRecord("ID_SYS", 0), car);
    QCOMPARE(eobd.getRecord("N_START", 0), QStringLiteral("2"));
    QCOMPARE(eobd.getRecord("N_START", 1), QStringLiteral("2"));

    TDbfEngine infotecn(tablePath(dir, "infotecn"));
    QCOMPARE(infotecn.getNumRecordset(), 1);
    // Neither run sent ZOR_START, yet each first view counted a start, and the diagram view
    // counted once per run.
    QCOMPARE(infotecn.getRecord("NSTART", 0), QStringLiteral("2"));
    QCOMPARE(infotecn.getRecord("NSCHEMI", 0), QStringLiteral("2"));
}

// Two limits for the next identifier, which is the largest one plus 1. The 19-digit value is the
// top of a signed 64-bit integer, and 9999999999 + 1 needs eleven digits in a field of ten.
void TestTavixLogger::identifierAtItsLargestAddsNoTest_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("largest");
    // 64 bits on every build (a 32-bit long would stop far earlier).
    QTest::newRow("largest number") << 19 << QString::number(std::numeric_limits<qint64>::max());
    QTest::newRow("widest number of the field") << 10 << QStringLiteral("9999999999");
}

void TestTavixLogger::identifierAtItsLargestAddsNoTest()
{
    QFETCH(int, width);
    QFETCH(QString, largest);
    QTemporaryDir dir;
    QVERIFY(makeInstallation(dir));
    // The test table with an identifier field of the given width.
    QString layoutText = QString::fromUtf8(readFile(testsupport::sourcePath("demo/dbf/test.layout")));
    // Changes just the width of ID_TEST in the layout text and keeps its spacing through the
    // captured group. With a width of 10 the layout stays as it was.
    layoutText.replace(QRegularExpression(QStringLiteral("ID_TEST(\\s+)N 10")), QStringLiteral("ID_TEST\\1N %1").arg(width));
    packer::DbfLayout layout;
    QString error;
    QVERIFY2(packer::parseDbfLayout(layoutText, &layout, &error), qPrintable(error));
    QFile::remove(tablePath(dir, "test"));
    QVERIFY2(packer::createEmptyDbf(tablePath(dir, "test"), layout.fields, &error), qPrintable(error));
    {
        // The block closes this engine before the logger opens the same table. The row gets no
        // start count, which the last check relies on.
        TDbfEngine t(tablePath(dir, "test"));
        QCOMPARE(t.insertNewRecordset({{"ID_SYS", "120"}, {"TIME", "old"}, {"ID_TEST", largest}}), 0);
    }

    TTavixLogger logger(dir.path());
    QVERIFY(logger.isLoggingOn());
    // Expects a warning in either wording. Qt Test fails the test if none comes, so the logger may
    // not drop the new test silently.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("test identifier|could not be added")));
    logger.setActualTest("121", "24-05-01 10-00-00", "report.html", "auto");
    // No test is selected after the failed addition, so this start must not be counted in the old
    // row, whose N_START has to stay blank.
    logger.setActualTestStart(true);
    TDbfEngine t(tablePath(dir, "test"));
    QCOMPARE(t.getNumRecordset(), 1);
    QCOMPARE(t.getRecord("ID_TEST", 0), largest);
    QCOMPARE(t.getRecord("N_START", 0), QString());
}

QTEST_GUILESS_MAIN(TestTavixLogger)
#include "tst_ttavixlogger.moc"
