// The vehicle history (last50cr.dat), read and written as the report
// indexes are: an older line with a bracketed word in its name stays the
// name of its entry through a rewrite, names padded by the database read
// without the padding, a vehicle chosen again moves to the top, and a file
// a power cut damaged is read as far as it can be and kept aside.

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

    void damagedFileIsReadAndKeptAside()
    {
        const QByteArray damaged = kOlder + QByteArray(4, '\0');
        QVERIFY(testsupport::writeFile(vehiclehistory::fileName(), damaged));
        QCOMPARE(rowsOf(vehiclehistory::read()).size(), 3);
        QVERIFY(vehiclehistory::update(QStringLiteral("D"), QStringLiteral("M"), QStringLiteral("N"),
                                       QStringLiteral("auto")));
        QCOMPARE(rowsOf(vehiclehistory::read()).size(), 4);
        const QStringList aside = QDir().entryList({vehiclehistory::fileName() + QStringLiteral(".damaged-*")});
        QCOMPARE(aside.size(), 1);
        QCOMPARE(testsupport::readFile(aside.first()), damaged);
    }
};

QTEST_GUILESS_MAIN(TestVehicleHistory)
#include "tst_vehiclehistory.moc"
