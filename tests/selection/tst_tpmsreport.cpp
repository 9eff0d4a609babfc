// The report of a TPMS tool: its blocks written last first with numbered
// sections, read back as vehicles, with bounded lines and values and the
// check of the system id.

#include "core/tinifiles.h"
#include "selection/tpmsimport.h"
#include "tests/support/testsupport.h"

#include <QTemporaryDir>
#include <QtTest>

// Follows a report from raw lines to vehicles: lines are read with a length bound, the blocks are
// turned round and numbered, the numbered text is loaded by TIniFiles, and vehicle(ini, n) picks
// the sections that end in n. Copying a report and checking a system id are tried apart from that
// path. Slots that need files make their own QTemporaryDir, so they share no state.
class TestTpmsReport : public QObject
{
    Q_OBJECT

private slots:
    void blocksAreNumberedLastFirst()
    {
        // A line that begins with ***** opens a block, with or without words after it. There are
        // two here, so the last, B, becomes number 1 and is written first, and A becomes number 2.
        const QStringList lines = {
            QStringLiteral("[INFO_CAR]"), QStringLiteral("MARCA=fuori"),   // before the first block: not used
            QStringLiteral("*****"), QStringLiteral("[INFO_CAR]"), QStringLiteral("MARCA=A"),
            QStringLiteral("[TPM_ID]"), QStringLiteral("AD=a1"),
            QStringLiteral("***** secondo"), QStringLiteral("[TPM_ID]"), QStringLiteral("AD=b1"),
            QStringLiteral("[INFO_CAR]"), QStringLiteral("MARCA=B"), QStringLiteral("[ALTRO]")};
        int n = 0;
        const QByteArray text = tpmsreport::numberedText(lines, &n);
        QCOMPARE(n, 2);
        // The second block's sensors come before its INFO_CAR: they take
        // the number 0 of no vehicle, and vehicle 1 has no sensors.
        QCOMPARE(text, QByteArray("[TPM_ID_0]\nAD=b1\n[INFO_CAR_1]\nMARCA=B\n[ALTRO_1]\n"
                                  "[INFO_CAR_2]\nMARCA=A\n[TPM_ID_2]\nAD=a1\n"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("n.inf"));
        QVERIFY(testsupport::writeFile(path, text));
        const TIniFiles ini(path, true);
        QCOMPARE(tpmsreport::vehicle(ini, 1).strMarca, QStringLiteral("B"));
        QCOMPARE(tpmsreport::vehicle(ini, 1).strIdAD, QString());
        QCOMPARE(tpmsreport::vehicle(ini, 2).strIdAD, QStringLiteral("a1"));
        // No section ends in 3: the vehicle comes back empty and its row holds only the
        // separators.
        QCOMPARE(tpmsreport::vehicle(ini, 3).row(), QStringLiteral("   > "));

        // Without a ***** line there is no block. n still holds 2 from the first call, so the 0
        // shows that the count is set on this path too.
        QCOMPARE(tpmsreport::numberedText({QStringLiteral("[INFO_CAR]"), QStringLiteral("MARCA=X")}, &n), QByteArray());
        QCOMPARE(n, 0);
    }

    void linesAndValuesAreBounded()
    {
        QTemporaryDir dir;
        const QString report = dir.filePath(QStringLiteral("REPORT.INF"));
        const QByteArray longValue(5000, 'M');
        QVERIFY(testsupport::writeFile(report, "*****\r\n[INFO_CAR]\r\nMARCA=" + longValue + "\r\nMODELLO=Z\r\n"));
        const QStringList lines = tpmsreport::readLines(report);
        // The MARCA line has 5006 characters. What lies past the bound must be dropped and not
        // come back as a fifth line, or MODELLO would move down.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.at(1), QStringLiteral("[INFO_CAR]"));
        QCOMPARE(lines.at(2).size(), tpmsreport::kMaxLineLength);
        QCOMPARE(lines.at(3), QStringLiteral("MODELLO=Z"));

        // A left-over numbered file is replaced, not appended to.
        const QString numbered = dir.filePath(QStringLiteral("REPORT_TPMS.INF"));
        QVERIFY(testsupport::writeFile(numbered, "[INFO_CAR_1]\nMARCA=VECCHIO\n"));
        QCOMPARE(tpmsreport::writeNumbered(report, numbered), 1);
        const TIniFiles ini(numbered, true);
        const TTpmsVehicle v = tpmsreport::vehicle(ini, 1);
        QCOMPARE(v.strMarca, QString(tpmsreport::kMaxValueLength, QLatin1Char('M')));
        QCOMPARE(v.strModello, QStringLiteral("Z"));
        QCOMPARE(tpmsreport::writeNumbered(dir.filePath(QStringLiteral("none")), numbered), -1);
    }

    void reportCopyFromTheKey()
    {
        QTemporaryDir dir;
        const QString key = dir.filePath(QStringLiteral("REPORT.INF"));
        const QString copy = dir.filePath(QStringLiteral("copy.inf"));
        QByteArray text;
        for (int i = 0; i < 10; ++i)
            text += "*****\n[INFO_CAR]\nMARCA=" + QByteArray::number(i) + "\n";
        QVERIFY(testsupport::writeFile(key, text));
        QVERIFY(tpmsreport::copyReport(key, copy));
        QCOMPARE(testsupport::readFile(copy), text);
        // Past the bound the rest stays on the key.
        QVERIFY(tpmsreport::copyReport(key, copy, 40));
        // A block is 25 bytes, so 40 ends inside the second one, after [INFO_CAR without its
        // closing bracket. The copy held 250 bytes before; equality shows that none of them remain
        // behind the new end.
        QCOMPARE(testsupport::readFile(copy), text.left(40));
        // No plain file on the key: nothing is copied.
        QVERIFY(QFile::remove(copy));
        QVERIFY(!tpmsreport::copyReport(dir.filePath(QStringLiteral("none")), copy));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.inf")));
        QVERIFY(!tpmsreport::copyReport(dir.filePath(QStringLiteral("folder.inf")), copy));
        // The copy was removed before the two refused calls, so this shows that neither leaves an
        // empty file.
        QVERIFY(!QFile::exists(copy));
    }

    void systemIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("valid");
        QTest::newRow("one digit") << QStringLiteral("7") << true;
        QTest::newRow("five digits") << QStringLiteral("87021") << true;
        QTest::newRow("six digits") << QStringLiteral("870210") << false;
        QTest::newRow("empty") << QString() << false;
        // The last three are short enough for the limit of five, so it is a character other than a
        // digit that rejects them.
        QTest::newRow("blank") << QStringLiteral(" 87") << false;
        QTest::newRow("path") << QStringLiteral("../8") << false;
        QTest::newRow("section") << QStringLiteral("8]x") << false;
    }

    void systemIds()
    {
        QFETCH(QString, id);
        QFETCH(bool, valid);
        QCOMPARE(tpmsreport::isValidSystemId(id), valid);
    }
};

QTEST_MAIN(TestTpmsReport)
#include "tst_tpmsreport.moc"
