// End to end on the demo installation: the wait of a TPMS diagnosis while
// the control unit's codes are read ("Analisi in corso...") ends however
// the module goes. Killed, or stopped until the link is given up: once the
// lost link is acknowledged no wait stands, and the form is left by keys
// for the start form.

#include "tests/support/tpmsroad.h"

using namespace tpmsroad;

class TestTpmsWaits : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_road.open(); }
    void cleanup() { m_road.close(); }
    void lostModuleEndsTheAnalysis_data();
    void lostModuleEndsTheAnalysis();

private:
    Road m_road;
};

void TestTpmsWaits::lostModuleEndsTheAnalysis_data()
{
    QTest::addColumn<bool>("killed");
    QTest::newRow("killed") << true;
    QTest::newRow("stopped") << false;
}

void TestTpmsWaits::lostModuleEndsTheAnalysis()
{
    QFETCH(bool, killed);
    if (QTest::currentTestFailed())
        return;
    TModuleSimulator& sim = m_road.sim();
    m_road.answers->set(kQuestion, {Qt::Key_Return});
    // The check may come before the loss is declared (a killed module's
    // reads still wait out their time): its box is acknowledged.
    m_road.answers->set(kCodesEqual, {Qt::Key_Return});
    QPointer<TDiagnosiForm> diagnosis;
    m_road.importAndDiagnose(&diagnosis);
    if (QTest::currentTestFailed())
        return;
    if (killed)
        sim.hangUpAt(QString::fromLatin1(TModuleSimulator::kAnyRequest));
    else
        sim.pauseNow(600000);
    QTRY_VERIFY_WITH_TIMEOUT(m_road.answers->seen().contains(kLiveLinkLost), 120000);
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!TTourPlayer::screenShowsText(kAnalysis), 10000);
    QVERIFY(!m_road.answers->seen().contains(kQuestion));
    m_road.leaveForTheStartForm();
}

QTEST_MAIN(TestTpmsWaits)
#include "tst_tpmswaits.moc"
