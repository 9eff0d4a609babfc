// The cable settings reader: section per product, the cable type folded to
// lower case without blanks, "standard" for whatever is missing; names that may
// reach a data path; temporary copies that never collide.

#include "core/util.h"
#include "services/cablesettings.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

// Pins down helpers that turn a product into a settings section, read a cable type from that
// section, vet names and make temporary paths. Qt Test runs a slot ending in _data first, then
// calls its namesake once per row. The slots share no state, so each can run alone.
class TestCableSettings : public QObject
{
    Q_OBJECT

private slots:
    void section_data()
    {
        // Column names and types must match the QFETCH calls in section(), or the fetch fails at
        // run time.
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("section");
        QTest::newRow("auto") << "auto" << "custom_camble";
        // An empty product shares the section of "auto".
        QTest::newRow("none") << "" << "custom_camble";
        QTest::newRow("moto") << "moto" << "custom_camble_moto";
        QTest::newRow("truck") << "truck" << "custom_camble_truck";
    }
    void section()
    {
        QFETCH(QString, product);
        QFETCH(QString, section);
        QCOMPARE(cableSettingsSection(product), section);
    }

    void cableType()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("adcable.ini");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Inner blanks go as well as outer ones: "M 7 X" must read as "m7x". The truck section
        // lacks the key, the last one has the key without a value, and no bus section exists, so
        // each takes a different way to "standard".
        f.write("[custom_camble]\ncable_type= AbC \n"
                "[custom_camble_moto]\ncable_type=M 7 X\n"
                "[custom_camble_truck]\nother=1\n"
                "[custom_camble_empty]\ncable_type=\n");
        // Closing flushes the buffered text before the reader opens the path, and lets f be opened
        // again below.
        f.close();
        QCOMPARE(readCableType(path, "custom_camble"), QString("abc"));
        QCOMPARE(readCableType(path, "custom_camble_moto"), QString("m7x"));
        QCOMPARE(readCableType(path, "custom_camble_truck"), QString("standard"));
        QCOMPARE(readCableType(path, "custom_camble_bus"), QString("standard"));
        QCOMPARE(readCableType(path, "custom_camble_empty"), QString("standard"));
        QCOMPARE(readCableType(dir.filePath("missing.ini"), "custom_camble"), QString("standard"));
        QCOMPARE(readCableType(QString(), "custom_camble"), QString("standard"));
        // Reading leaves the file as it was.
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The original blanks and capitals must still be there, so folding may touch only the
        // returned value.
        QVERIFY(f.readAll().startsWith("[custom_camble]\ncable_type= AbC \n"));
    }

    void safeNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("safe");
        QTest::newRow("plain") << "abc" << true;
        QTest::newRow("mixed") << "Cab_3-x.v2" << true;
        QTest::newRow("digits") << "666" << true;
        QTest::newRow("empty") << "" << false;
        // A single inner dot passes, as in "Cab_3-x.v2"; at either end or doubled it is refused.
        QTest::newRow("leading dot") << ".hidden" << false;
        QTest::newRow("trailing dot") << "abc." << false;
        QTest::newRow("dot dot") << "a..b" << false;
        QTest::newRow("parent") << ".." << false;
        QTest::newRow("slash") << "../etc/passwd" << false;
        QTest::newRow("inner slash") << "a/b" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("blank") << "a b" << false;
        // Built by joining, since a plain literal would be cut at the nul and test only "a".
        QTest::newRow("nul") << QString("a") + QChar(0) + "b" << false;
        QTest::newRow("accent") << QString::fromUtf8("caf\u00e9") << false;
    }
    void safeNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, safe);
        QCOMPARE(isSafeDataName(name), safe);
    }

    void uniqueCopies()
    {
        QSet<QString> seen;
        for (int i = 0; i < 50; ++i) {
            const QString p = uniqueTempCopyPath("cable.ini");
            QVERIFY(p.startsWith(getTemporanyPath() + "/"));
            QVERIFY(p.endsWith("cable.ini"));
            QVERIFY(!seen.contains(p));
            seen.insert(p);
        }
        // A base name that would leave the folder does not.
        const QString bad = uniqueTempCopyPath("../x");
        QVERIFY(bad.startsWith(getTemporanyPath() + "/"));
        // The prefix check alone would accept "/tmp/../x" in a folder "/tmp"; the rest after the
        // folder, "../x", holds a slash and fails here.
        QVERIFY(!bad.mid(getTemporanyPath().size() + 1).contains('/'));
    }
};

QTEST_GUILESS_MAIN(TestCableSettings)
#include "tst_cablesettings.moc"
