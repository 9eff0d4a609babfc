// End to end on the demo installation: what the report of a TPMS diagnosis
// says of the codes, the writes and the erase when the module goes (killed,
// stopped for good, or paused) or the mechanic leaves early, keys given as
// the window system gives them. Codes the module never read are not asked
// about, a question open when the link goes does not stay, a write the
// module confirmed stays written, the table after writing shows the codes
// read back (never the cell from before a write), and the errors after an
// erase are in the report, or it says they were not read.

#include "tests/support/tpmsroad.h"

#include <QRegularExpression>

using namespace tpmsroad;

namespace {

enum class Going { Killed, Stopped, Paused };

void makeGo(TModuleSimulator& sim, Going going)
{
    switch (going) {
    case Going::Killed: sim.hangUpAt(QString::fromLatin1(TModuleSimulator::kAnyRequest)); break;
    case Going::Stopped: sim.pauseNow(600000); break;
    case Going::Paused: sim.pauseNow(20000); break;
    }
}

// The result cell of the write of `wheel` ("AD", "PD", "PS", "AS").
QString writeResult(const QString& report, const char* wheel)
{
    const QString name = QRegularExpression::escape(reportText(QByteArray("Codifica sensore ").append(wheel)));
    const QRegularExpression cell(name + QStringLiteral(R"(</b></font></td><td width="20%"><font [^>]*><b>([^<]*)</b>)"));
    const QRegularExpressionMatch match = cell.match(report);
    return match.hasMatch() ? match.captured(1) : QStringLiteral("no row");
}

const QString kNotRead = QStringLiteral("Codici identificativi non letti");

} // namespace

class TestTpmsOutcome : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_road.open(); }
    void cleanup() { m_road.close(); }
    void codesNotReadAreNotAskedAbout_data();
    void codesNotReadAreNotAskedAbout();
    void questionGoesWithTheLink_data();
    void questionGoesWithTheLink();
    void confirmedWritesStayWritten_data();
    void confirmedWritesStayWritten();
    void quickEscapeOnTheEraseQuestion();
    void leavingRightAfterTheErase_data();
    void leavingRightAfterTheErase();

private:
    Road m_road;
};

Q_DECLARE_METATYPE(Going)

namespace {

// The ways the module goes, as rows of a test: killed, stopped for good, and
// where the test takes it, paused past the loss of the link.
void goingRows(bool paused)
{
    QTest::addColumn<Going>("going");
    QTest::newRow("killed") << Going::Killed;
    QTest::newRow("stopped") << Going::Stopped;
    if (paused)
        QTest::newRow("paused 20 s") << Going::Paused;
}

} // namespace

// The module goes while the control unit's codes are still being read: no
// question about them, and the report says they were not read.
void TestTpmsOutcome::codesNotReadAreNotAskedAbout_data()
{
    goingRows(true);
}

void TestTpmsOutcome::codesNotReadAreNotAskedAbout()
{
    QFETCH(Going, going);
    if (QTest::currentTestFailed())
        return;
    m_road.answers->set(kQuestion, {Qt::Key_Return});
    m_road.answers->set(kCodesEqual, {Qt::Key_Return});
    QPointer<TDiagnosiForm> diagnosis;
    m_road.importAndDiagnose(&diagnosis);
    if (QTest::currentTestFailed())
        return;
    // The control unit answers the codes first as still being read ("#"):
    // the module goes then, before it has read any.
    const auto frontRightCell = [&diagnosis] {
        const int index = diagnosis ? diagnosis->lists.rowsInfoSp[0].index : -1;
        return index >= 0 ? QString::fromLatin1(diagnosis->lists.info[size_t(index)].text).trimmed() : QString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(frontRightCell(), QStringLiteral("#"), 60000);
    makeGo(m_road.sim(), going);
    QTRY_VERIFY_WITH_TIMEOUT(m_road.answers->seen().contains(kLiveLinkLost), 120000);
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 30000);
    QVERIFY2(!m_road.answers->seen().contains(kQuestion) && !m_road.answers->seen().contains(kCodesEqual),
             qPrintable(m_road.answers->seen().join(QLatin1Char('|'))));
    m_road.leaveForTheStartForm();
    if (QTest::currentTestFailed())
        return;
    const QString report = Road::filedReport();
    QVERIFY(report.contains(reportText("CODICI IDENTIFICATIVI SENSORI PRIMA DELLA SCRITTURA")));
    QVERIFY(report.contains(reportText(kNotRead.toUtf8().constData())));
    QVERIFY(!report.contains(QLatin1String("NON SCRITTO")));
}

// The module goes while the question about the codes is open: after the
// lost-link box the question is gone, nothing was written.
void TestTpmsOutcome::questionGoesWithTheLink_data()
{
    goingRows(false);
}

void TestTpmsOutcome::questionGoesWithTheLink()
{
    QFETCH(Going, going);
    if (QTest::currentTestFailed())
        return;
    TModuleSimulator& sim = m_road.sim();
    // The question is left open: the module goes under it.
    m_road.answers->set(kQuestion, {}, QString(), [&sim, going] { makeGo(sim, going); });
    QPointer<TDiagnosiForm> diagnosis;
    m_road.importAndDiagnose(&diagnosis);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(m_road.answers->seen().contains(kLiveLinkLost), 120000);
    QTRY_VERIFY2_WITH_TIMEOUT(!QApplication::activeModalWidget(),
                              TTourPlayer::screenShowsText(kQuestion) ? "the question is back" : "a box stays", 30000);
    m_road.leaveForTheStartForm();
    if (QTest::currentTestFailed())
        return;
    const QString report = Road::filedReport();
    QVERIFY(report.contains(reportText("Scrittura codici non avviata")));
    QVERIFY(!report.contains(QLatin1String("NON SCRITTO")));
}

// All four codes written, each confirmed by the module, the erase accepted;
// then the module goes: each write stays written.
void TestTpmsOutcome::confirmedWritesStayWritten_data()
{
    goingRows(false);
}

void TestTpmsOutcome::confirmedWritesStayWritten()
{
    QFETCH(Going, going);
    if (QTest::currentTestFailed())
        return;
    TModuleSimulator& sim = m_road.sim();
    m_road.answers->set(kQuestion, {Qt::Key_Return});
    m_road.answers->set(kEraseQuestion, {Qt::Key_Return}, QString(), [&sim, going] { makeGo(sim, going); });
    QPointer<TDiagnosiForm> diagnosis;
    m_road.importAndDiagnose(&diagnosis);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(m_road.answers->seen().contains(kLiveLinkLost), 120000);
    QCOMPARE(sim.stringAnswersTaken().size(), 4);
    m_road.leaveForTheStartForm();
    if (QTest::currentTestFailed())
        return;
    const QString report = Road::filedReport();
    for (const char* wheel : {"AD", "PD", "PS", "AS"})
        QCOMPARE(writeResult(report, wheel), QStringLiteral("OK"));
}

// Escape on the erase question at once after the last write, the module
// pausing a moment (too short to be taken for silent): every wheel is
// settled by what the module confirmed, and the table after writing never
// shows a cell from before a write.
void TestTpmsOutcome::quickEscapeOnTheEraseQuestion()
{
    if (QTest::currentTestFailed())
        return;
    TModuleSimulator& sim = m_road.sim();
    m_road.answers->set(kQuestion, {Qt::Key_Return});
    m_road.answers->set(kEraseQuestion, {Qt::Key_Escape}, QString(), [&sim] { sim.pauseNow(600); });
    QPointer<TDiagnosiForm> diagnosis;
    m_road.importAndDiagnose(&diagnosis);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(m_road.answers->seen().contains(kEraseQuestion), 120000);
    // The table after writing is in before the form is left.
    QTRY_VERIFY_WITH_TIMEOUT(diagnosis && !blSalvaReport, 60000);
    m_road.leaveForTheStartForm();
    if (QTest::currentTestFailed())
        return;
    const QString report = Road::filedReport();
    for (const char* wheel : {"AD", "PD", "PS", "AS"})
        QCOMPARE(writeResult(report, wheel), QStringLiteral("OK"));
    const int after = report.indexOf(reportText("CODICI IDENTIFICATIVI SENSORI DOPO LA SCRITTURA"));
    QVERIFY(after > 0);
    // The old codes of the control unit are in the table before writing only.
    for (const QString& old : {QStringLiteral("0F3C5A01"), QStringLiteral("0F3C5A04")})
        QVERIFY2(report.indexOf(old, after) < 0, qPrintable(old));
}

// Left at once after the erase, or after the module was killed right after
// it: the errors after the erase are in the report, or the report says they
// were not read.
void TestTpmsOutcome::leavingRightAfterTheErase_data()
{
    QTest::addColumn<bool>("killed");
    QTest::newRow("answering") << false;
    QTest::newRow("killed") << true;
}

void TestTpmsOutcome::leavingRightAfterTheErase()
{
    QFETCH(bool, killed);
    if (QTest::currentTestFailed())
        return;
    m_road.answers->set(kQuestion, {Qt::Key_Return});
    m_road.answers->set(kEraseQuestion, {Qt::Key_Return});
    QPointer<TDiagnosiForm> diagnosis;
    m_road.importAndDiagnose(&diagnosis);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(m_road.sim().erasures() == 1, 120000);
    if (killed) {
        makeGo(m_road.sim(), Going::Killed);
        QTRY_VERIFY_WITH_TIMEOUT(m_road.answers->seen().contains(kLiveLinkLost), 120000);
    }
    m_road.leaveForTheStartForm();
    if (QTest::currentTestFailed())
        return;
    const QString report = Road::filedReport();
    QVERIFY(report.contains(reportText("ERRORI PRESENTI DOPO LA CANCELLAZIONE")));
    // Killed, the module may or may not have read the errors once more
    // between the erase and the kill (a busy machine decides): under the
    // heading stand the errors read since the erase, or the line that says
    // they were not read.
    if (killed) {
        const qsizetype heading = report.indexOf(reportText("ERRORI PRESENTI DOPO LA CANCELLAZIONE"));
        const qsizetype notRead = report.indexOf(reportText("Errori non letti dopo la cancellazione"));
        QVERIFY(notRead < 0 || notRead > heading);
    }
}

QTEST_MAIN(TestTpmsOutcome)
#include "tst_tpmsoutcome.moc"
