// End to end on the demo installation: a diagnosis of the TPMS import whose
// writes the module's death cuts (the emulator hangs up at the second
// write), left by keys for the start form, which takes keys, the report
// filed with the line that says the module was lost. Then a new module and
// an ordinary diagnosis of system 101: no TPMS wait, no question, no TPMS
// header and no TPMS tables in its report.

#include "tests/support/listrows.h"
#include "tests/support/tpmsroad.h"

using namespace tpmsroad;

class TestTpmsAfter : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_road.open(); }
    void cleanup() { m_road.close(); }
    void diagnosisAfterACutImportHasNoTpmsStep();

private:
    Road m_road;
};

void TestTpmsAfter::diagnosisAfterACutImportHasNoTpmsStep()
{
    if (QTest::currentTestFailed())
        return;
    TModuleSimulator& sim = m_road.sim();
    m_road.answers->set(kQuestion, {Qt::Key_Return});
    sim.hangUpAt(QStringLiteral("AX"), 2);
    QPointer<TDiagnosiForm> imported;
    m_road.importAndDiagnose(&imported);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(sim.hungUp(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(m_road.answers->seen().contains(kLiveLinkLost), 60000);
    m_road.leaveForTheStartForm();
    if (QTest::currentTestFailed())
        return;
    const QString report = Road::filedReport();
    QVERIFY(report.contains(reportText("CODICI IDENTIFICATIVI SENSORI PRIMA DELLA SCRITTURA")));
    QVERIFY(report.contains(reportText("COMUNICAZIONE CON IL MODULO AUTODIAGNOSI INTERROTTA")));

    // A new module on the same port.
    sim.stop();
    QString error;
    QVERIFY2(sim.start(m_road.session->install.filePath(QStringLiteral("ttyKVOM")), &error), qPrintable(error));

    // The road to the ordinary diagnosis answers its own boxes; a TPMS
    // question would be seen here.
    m_road.answers = std::make_unique<BoxAnswers>();
    m_road.answers->set(kQuestion, {Qt::Key_Escape});
    frmMainForm* main = m_road.main();
    demoroad::walkToSelection(main);
    if (QTest::currentTestFailed())
        return;
    TDiagnosiForm* diagnosis = nullptr;
    demoroad::enterDiagnosis(main, &diagnosis);
    QVERIFY(diagnosis);
    QVERIFY(!imported);
    QVERIFY(!diagnosis->tpms.coding());
    QVERIFY(!diagnosis->pages.lblDescrizioneCentralina->text().contains(QStringLiteral("AURELIA")));
    // The first reading falls due (20 s, scaled): an ordinary one.
    QTRY_VERIFY_WITH_TIMEOUT(testsupport::rowsHolding(diagnosis->report.rows(), QStringLiteral("#*/?05")) > 0, 60000);
    QVERIFY(!TTourPlayer::screenShowsText(kAnalysis));
    QVERIFY(m_road.answers->seen().isEmpty());
    QCOMPARE(testsupport::rowsHolding(diagnosis->report.rows(), QStringLiteral("#*/?19")), 0);
    QCOMPARE(testsupport::rowsHolding(diagnosis->report.rows(), QStringLiteral("#*/?21")), 0);
}

QTEST_MAIN(TestTpmsAfter)
#include "tst_tpmsafter.moc"
