// The vehicle history (last50cr.dat), read and written as the report
// indexes are: an older line with a bracketed word in its name stays the
// name of its entry through a rewrite, names padded by the database read
// without the padding, a vehicle chosen again moves to the top, and a file
// damaged in any way is read as far as it can be and kept aside.

#include "selection/vehiclehistory.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QStringList rowsOf(const QVector<TVehicleHistoryEntry>& entries)
{
    QStringList rows;
    for (const TVehicleHistoryEntry& e : entries)
        rows << e.idVettura + QLatin1Char('|') + e.name + QLatin1Char('|') + e.db;
    return rows;
}

const QByteArray kOlder = "[auto1]\nauto1_idvettura=A\nauto1_name=X [W204]\nauto1_db=auto\n"
                          "[auto2]\nauto2_idvettura=B\nauto2_name=VALTORO            MISTRAL      \nauto2_db=moto\n"
                          "[auto3]\nauto3_idvettura=C\nauto3_name=Z\nauto3_db=camion\n";

} // namespace

class TestVehicleHistory : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_previous;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir.path()));
    }
    void cleanupTestCase() { QDir::setCurrent(m_previous); }
    void cleanup()
    {
        for (const QString& name : QDir().entryList(QDir::Files | QDir::Hidden))
            QFile::remove(name);
    }

    void olderLinesReadAndKeptThroughARewrite()
    {
        QVERIFY(testsupport::writeFile(vehiclehistory::fileName(), kOlder));
        const QStringList before{"A|X [W204]|auto", "B|VALTORO MISTRAL|moto", "C|Z|camion"};
        QCOMPARE(rowsOf(vehiclehistory::read()), before);

        // A new vehicle, padded as the database gives it, goes on top.
        QVERIFY(vehiclehistory::update(QStringLiteral("D"), QStringLiteral("AURELIA     "),
                                       QStringLiteral("SPRINT   "), QStringLiteral("auto")));
        QCOMPARE(rowsOf(vehiclehistory::read()), QStringList{"D|AURELIA SPRINT|auto"} + before);
        QVERIFY(testsupport::readFile(vehiclehistory::fileName()).contains("auto1_name=AURELIA SPRINT\n"));

        // One chosen again moves up; those older than its place stay.
        QVERIFY(vehiclehistory::update(QStringLiteral("B"), QStringLiteral("VALTORO"), QStringLiteral("MISTRAL"),
                                       QStringLiteral("moto")));
        QCOMPARE(rowsOf(vehiclehistory::read()),
                 QStringList({"B|VALTORO MISTRAL|moto", "D|AURELIA SPRINT|auto", "A|X [W204]|auto", "C|Z|camion"}));
    }

    // Damage of every kind, read as the report indexes read it: the
    // vehicles it did not touch are listed (keys whose section line it
    // took go to the entry their names give), and the file is kept aside as
    // it was before the next choice writes it again.
    void damagedFileIsReadAndKeptAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<bool>("damaged");
        const QStringList all{"A|X [W204]|auto", "B|VALTORO MISTRAL|moto", "C|Z|camion"};
        auto replaced = [](const QByteArray& line, const QByteArray& by) { return QByteArray(kOlder).replace(line, by); };
        QTest::newRow("whole") << kOlder << all << false;
        QTest::newRow("zeros appended") << kOlder + QByteArray(4, '\0') << all << true;
        QTest::newRow("zeros over a section line") << replaced("[auto2]", QByteArray(7, '\0')) << all << true;
        QTest::newRow("high-bit bytes over a section line")
            << replaced("[auto2]", "\x80\x9A\xB4\xCE\xE8\xF0\xFE") << all << true;
        QTest::newRow("a section line lost") << replaced("[auto3]\n", "") << all << true;
        QByteArray cut = kOlder;
        cut.chop(4);
        QTest::newRow("cut last line") << cut << QStringList{all.at(0), all.at(1), "C|Z|"} << true;
        QTest::newRow("a name of 64 KB")
            << replaced("auto3_name=Z", "auto3_name=Z" + QByteArray(65536, 'z'))
            << QStringList{all.at(0), all.at(1), "C|Z" + QString(2034, QLatin1Char('z')) + "|camion"} << true;
        QTest::newRow("a second copy of an entry")
            << kOlder + "[auto2]\nauto2_idvettura=E\nauto2_name=E\nauto2_db=auto\n" << all << true;
        QTest::newRow("a section beyond the fifty")
            << kOlder + "[auto51]\nauto51_idvettura=E\nauto51_name=E\nauto51_db=auto\n" << all << true;
    }
    void damagedFileIsReadAndKeptAside()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, rows);
        QFETCH(bool, damaged);
        QVERIFY(testsupport::writeFile(vehiclehistory::fileName(), content));
        QCOMPARE(rowsOf(vehiclehistory::read()), rows);
        QVERIFY(vehiclehistory::update(QStringLiteral("D"), QStringLiteral("M"), QStringLiteral("N"),
                                       QStringLiteral("auto")));
        QCOMPARE(rowsOf(vehiclehistory::read()), QStringList{"D|M N|auto"} + rows);
        const QStringList aside = QDir().entryList({vehiclehistory::fileName() + QStringLiteral(".damaged-*")});
        QCOMPARE(aside.size(), damaged ? 1 : 0);
        if (damaged)
            QCOMPARE(testsupport::readFile(aside.first()), content);
    }
};

QTEST_GUILESS_MAIN(TestVehicleHistory)
#include "tst_vehiclehistory.moc"
