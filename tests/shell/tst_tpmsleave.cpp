// End to end on the demo installation: a diagnosis of the TPMS import left
// by keys after the codes were written and the errors erased, or after the
// writing was declined by Escape. Each way the start form comes back with
// nothing over it and takes keys, the report filed with the line that says
// the link was closed, the diagnosis and the import's vehicle gone.

#include "tests/support/listrows.h"
#include "tests/support/tpmsroad.h"

using namespace tpmsroad;

class TestTpmsLeave : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_road.open(); }
    void cleanup() { m_road.close(); }
    void leavingReachesTheStartForm_data();
    void leavingReachesTheStartForm();

private:
    Road m_road;
};

void TestTpmsLeave::leavingReachesTheStartForm_data()
{
    QTest::addColumn<bool>("write");
    QTest::newRow("written and erased") << true;
    QTest::newRow("declined") << false;
}

void TestTpmsLeave::leavingReachesTheStartForm()
{
    QFETCH(bool, write);
    if (QTest::currentTestFailed())
        return;
    m_road.answers->set(kQuestion, {write ? Qt::Key_Return : Qt::Key_Escape});
    m_road.answers->set(kEraseQuestion, {Qt::Key_Return});
    QPointer<TDiagnosiForm> diagnosis;
    m_road.importAndDiagnose(&diagnosis);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(m_road.answers->seen().contains(kQuestion), 60000);
    if (write) {
        // The erase has had its time: the errors after it are in.
        QTRY_VERIFY_WITH_TIMEOUT(diagnosis && testsupport::rowsHolding(diagnosis->report.rows(), QStringLiteral("#*/?22")) > 0,
                                 120000);
    }
    m_road.leaveForTheStartForm();
    if (QTest::currentTestFailed())
        return;
    const QString report = Road::filedReport();
    QVERIFY(report.contains(reportText("CODICI IDENTIFICATIVI SENSORI PRIMA DELLA SCRITTURA")));
    QCOMPARE(report.contains(reportText("CODICI IDENTIFICATIVI SENSORI DOPO LA SCRITTURA")), write);
    QVERIFY(report.contains(reportText("COMUNICAZIONE INTERROTTA DALL'UTENTE")));
}

QTEST_MAIN(TestTpmsLeave)
#include "tst_tpmsleave.moc"
