// Damaged inputs that once broke a reader, kept as fixtures under
// tests/data/damaged and fed the way the fuzzers feed them: a chart's
// settings and tracks, a dBASE table with its index files, the five tables
// of the usage logger. Each input is split at a 4-byte mark into its files.
// Under the sanitizer build these also catch the overflow or leak they once
// caused; here they check the answers.

#include "core/tdbfengine.h"
#include "core/ttavixlogger.h"
#include "tests/support/damagedinput.h"
#include "tests/support/testsupport.h"
#include "widgets/ttrackchart.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::readFile;
using testsupport::writeFile;

namespace {

QStringList fixtures(const QString& folder)
{
    const QDir dir(testsupport::sourcePath(QStringLiteral("tests/data/damaged/") + folder));
    QStringList out;
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
        out << dir.filePath(name);
    return out;
}

void addRows(const QString& folder)
{
    QTest::addColumn<QString>("file");
    for (const QString& f : fixtures(folder))
        QTest::newRow(qPrintable(QFileInfo(f).fileName())) << f;
}

} // namespace

class TestFoundDamage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(!fixtures(QStringLiteral("track")).isEmpty()); }

    void trackChart_data() { addRows(QStringLiteral("track")); }
    void trackChart()
    {
        QFETCH(QString, file);
        const QList<QByteArray> parts = damagedinput::split(readFile(file));
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(QStringLiteral("tracks_config")), qCompress(parts.value(0))));
        for (int i = 1; i < parts.size() && i <= 4; ++i)
            QVERIFY(writeFile(dir.filePath(QStringLiteral("track%1").arg(i)), qCompress(parts.at(i))));

        TGraphic chart;
        chart.resize(320, 240);
        chart.setGridDrawing(true);
        chart.setAxisLabelsDrawing(true);
        if (!chart.loadTracksNow(dir.path())) {
            QCOMPARE(chart.getTracksCount(), 0);
            return;
        }
        // What is taken stays within what a paint can draw.
        QVERIFY(quint64(chart.abscissaMainSections()) * (chart.abscissaSubSections() + 1) <= 1000u);
        QVERIFY(quint64(chart.ordinateMainSections()) * (chart.ordinateSubSections() + 1) <= 1000u);
        (void)chart.getMaxPointsVisible();
        (void)chart.getMaxTotalPoints();
        for (int i = 0; i < chart.getTracksCount(); ++i) {
            (void)chart.getAbscissaLabelValueFactor(i, true);
            (void)chart.getOrdinateLabelValueFactor(i, true);
            chart.addPoint(unsigned(i), 1.0e30f, -1.0e30f, false);
        }
        (void)chart.getMaxPointsVisible();
        (void)chart.grab();
        chart.resize(100, 60);
        (void)chart.grab();
        QTemporaryDir out;
        QVERIFY(chart.saveTracksToFile(out.path()));
        TGraphic again;
        QVERIFY(again.loadTracksNow(out.path()));
        QCOMPARE(again.getTracksCount(), chart.getTracksCount());
    }

    // Index entries naming records the table does not have, searched with
    // values taken from the table.
    void dbfTableAndIndex_data() { addRows(QStringLiteral("dbf")); }
    void dbfTableAndIndex()
    {
        QFETCH(QString, file);
        const QList<QByteArray> parts = damagedinput::split(readFile(file));
        const QList<QByteArray> names = damagedinput::fieldNames(parts.value(0));
        QTemporaryDir dir;
        const QString table = dir.filePath(QStringLiteral("t.dbf"));
        QVERIFY(writeFile(table, parts.value(0)));
        for (int i = 0; i < 2 && i < names.size(); ++i)
            if (parts.size() > i + 1 && !names.at(i).isEmpty())
                writeFile(dir.filePath(QStringLiteral("t_%1.ind").arg(QString::fromLatin1(names.at(i)).toLower())),
                          parts.at(i + 1));

        TDbfEngine db(table);
        if (!db.isOpen())
            return;
        const int count = db.getNumRecordset();
        for (const QByteArray& n : names) {
            const char* name = n.constData();
            for (int p = 0; p < 8; ++p)
                QVERIFY(db.selectRecordsetByIndex(name, p) < count);
            // Index (when there is one) and scan answer alike, and only with
            // live records of the table.
            QList<QString> values{QString(), QStringLiteral("x")};
            for (int r = 0; r < count && r < 8; ++r)
                values << db.getRecord(name, r);
            for (const QString& v : values) {
                for (bool exact : {true, false}) {
                    const int indexed = db.selectRecordsetByValue(name, exact, v);
                    QVERIFY(indexed < count);
                    if (indexed >= 0)
                        QVERIFY(!db.recordsetErased(indexed));
                    const QString ind = db.getIndexFileName(name);
                    const QByteArray kept = readFile(ind);
                    QFile::remove(ind);
                    QCOMPARE(db.selectRecordsetByValue(name, exact, v), indexed);
                    if (!kept.isEmpty())
                        writeFile(ind, kept);
                }
            }
        }
    }

    // Values built through a fresh index must be found by it as the scan
    // finds them, in whatever encoding the table holds them.
    void dbfFreshIndex_data() { addRows(QStringLiteral("dbf")); }
    void dbfFreshIndex()
    {
        QFETCH(QString, file);
        const QList<QByteArray> parts = damagedinput::split(readFile(file));
        const QList<QByteArray> names = damagedinput::fieldNames(parts.value(0));
        QTemporaryDir dir;
        const QString table = dir.filePath(QStringLiteral("t.dbf"));
        QVERIFY(writeFile(table, parts.value(0)));
        TDbfEngine db(table);
        if (!db.isOpen() || names.isEmpty())
            return;
        const int count = db.getNumRecordset();
        const char* name = names.first().constData();
        QList<QString> values;
        QList<QList<int>> scanned;
        for (int r = 0; r < count && r < 8; ++r)
            values << db.getRecord(name, r);
        for (const QString& v : values)
            scanned << QList<int>{db.selectRecordsetByValue(name, true, v), db.selectRecordsetByValue(name, false, v)};
        db.makeIndex(name, true);
        QFile index(db.getIndexFileName(name));
        if (!index.exists())
            return;
        // Newer than the table, so the search goes through it.
        QVERIFY(index.open(QIODevice::ReadWrite));
        QVERIFY(index.setFileTime(QFileInfo(table).lastModified().addSecs(5), QFileDevice::FileModificationTime));
        index.close();
        for (int i = 0; i < values.size(); ++i) {
            QCOMPARE(db.selectRecordsetByValue(name, true, values[i]), scanned[i][0]);
            QCOMPARE(db.selectRecordsetByValue(name, false, values[i]), scanned[i][1]);
        }
    }

    void usageLogger_data() { addRows(QStringLiteral("logger")); }
    void usageLogger()
    {
        static const char* const tables[] = {"error", "info", "test", "eobd", "infotecn"};
        QFETCH(QString, file);
        const QList<QByteArray> parts = damagedinput::split(readFile(file));
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("plugins/log"))));
        for (int i = 0; i < 5; ++i)
            QVERIFY(writeFile(dir.filePath(QStringLiteral("plugins/log/%1.dbf").arg(tables[i])), parts.value(i)));
        const QString testTable = dir.filePath(QStringLiteral("plugins/log/test.dbf"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("usage log")));
        for (int round = 0; round < 2; ++round) {
            TTavixLogger log(dir.path());
            if (!log.isLoggingOn())
                return;
            const int before = TDbfEngine(testTable).getNumRecordset();
            log.setActualTest(QStringLiteral("SYS%1").arg(round), QStringLiteral("24-01-0%1 10-00-00").arg(round),
                              QStringLiteral("/data/reports/report_%1.html").arg(round), QStringLiteral("auto"));
            log.setActualTestStart(true);
            log.setActualTestStart(false);
            log.addInfo(QStringLiteral("12"), QStringLiteral("value"));
            log.addUnknownErrorCode(QStringLiteral("P%1").arg(round));
            log.addZorViews(QStringLiteral("ZSYS"), ZOR_GENERALI);
            log.addEOBDSysLaunch(QStringLiteral("E"), EOBD_START);
            // Every test row holds a system: none is added blank, and none
            // with an identifier that wrapped below the largest one.
            TDbfEngine t(testTable);
            QVERIFY(t.getNumRecordset() <= before + 1);
            for (int r = 0; r < t.getNumRecordset(); ++r) {
                QVERIFY(!t.getRecord("ID_SYS", r).isEmpty());
                QVERIFY(t.getRecord("ID_TEST", r).toLongLong() >= 0);
            }
        }
    }
};

QTEST_MAIN(TestFoundDamage)
#include "tst_founddamage.moc"
