// End to end on the demo installation: what the report of a TPMS diagnosis
// says of the codes, the writes and the erase when the module goes (killed,
// stopped for good, or paused) or the mechanic leaves early, keys given as
// the window system gives them. Codes the module never read are not asked
// about, a question open when the link goes does not stay, a write the
// module confirmed stays written, the table after writing shows the codes
// read back (never the cell from before a write), and the errors after an
// erase are in the report, or it says they were not read. Cut at each step
// of the writes and of the erase (killed, paused past the link's end, or
// paused a while the link outlives), the report files each wheel and the
// erase as the module answered them. Cut at each step of the erase, held
// there by the emulator, after the module read every code back, the report
// says the erase was done only where the module ended it, not confirmed where
// it answered it and went, and the table after writing holds the codes read
// back, also when the module read them back only as the erase began, the
// refresh stopped by the erase form.

#include "dialogs/tactivationform.h"
#include "link/kvomdelays.h"
#include "link/kvomtypes.h"
#include "tests/support/listrows.h"
#include "tests/support/tpmsroad.h"

#include <QEvent>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace tpmsroad;

namespace {

// Held: a pause the link outlives (8 s on the real module; here, at the
// link's time scale, as long as the silence tests pause it without a loss).
enum class Going { Killed, Stopped, Paused, Held };

void makeGo(TModuleSimulator& sim, Going going)
{
    switch (going) {
    case Going::Killed: sim.hangUpAt(QString::fromLatin1(TModuleSimulator::kAnyRequest)); break;
    case Going::Stopped: sim.pauseNow(600000); break;
    case Going::Paused: sim.pauseNow(20000); break;
    case Going::Held: sim.pauseNow(3500); break;
    }
}

// The steps of the writes the module is cut at.
enum class Cut {
    SecondCodeStored,   // the second wheel's dialog says the code is stored
    YesToWriting,       // as the question about writing is answered
};

// The steps of the erase the module is cut at: those the emulator holds the
// erase at, and the erase form closed with the four codes on the page.
enum class EraseCut { Started, FirstMessage, CarriedOut, FormClosed };

// The imported codes of the demo's TPMS vehicle, by wheel.
const QStringList kWritten = {QStringLiteral("1A2B3C01"), QStringLiteral("1A2B3C02"), QStringLiteral("1A2B3C03"),
                              QStringLiteral("1A2B3C04")};

// The result cell of the write of `wheel` ("AD", "PD", "PS", "AS").
QString writeResult(const QString& report, const char* wheel)
{
    const QString name = QRegularExpression::escape(reportText(QByteArray("Codifica sensore ").append(wheel)));
    const QRegularExpression cell(name + QStringLiteral(R"(</b></font></td><td width="20%"><font [^>]*><b>([^<]*)</b>)"));
    const QRegularExpressionMatch match = cell.match(report);
    return match.hasMatch() ? match.captured(1) : QStringLiteral("no row");
}

const QString kNotRead = QStringLiteral("Codici identificativi non letti");

// The first line that stands under `heading` (its text, tags left out).
QString lineUnder(const QString& report, const QString& heading)
{
    const qsizetype at = report.indexOf(heading);
    if (at < 0)
        return QString();
    static const QRegularExpression line(QStringLiteral(R"(<font[^>]*>([^<]*)</font>)"));
    const QRegularExpressionMatch match = line.match(report, at + heading.size());
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}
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
    void cutAtEachStep_data();
    void cutAtEachStep();
    void cutAtEachEraseStep_data();
    void cutAtEachEraseStep();
    void cutAtEachEraseStepFor20s_data();
    void cutAtEachEraseStepFor20s();

private:
    // One row of the two above: they split the rows so that each stays
    // within the test framework's time for one test function, sanitized.
    void playEraseCut();

    Road m_road;
};

Q_DECLARE_METATYPE(Going)
Q_DECLARE_METATYPE(Cut)
Q_DECLARE_METATYPE(EraseCut)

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
    // The control unit answers the codes as still being read ("#") for as
    // long as the module lives: however late the test sees it, the module
    // goes before it has read any.
    m_road.sim().holdAllInfos();
    QPointer<TDiagnosiForm> diagnosis;
    m_road.importAndDiagnose(&diagnosis);
    if (QTest::currentTestFailed())
        return;
    // The module goes once the page shows a code still being read.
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
        const QString under = lineUnder(report, reportText("ERRORI PRESENTI DOPO LA CANCELLAZIONE"));
        static const QRegularExpression errorCode(QStringLiteral(R"(^[PCBU][0-9A-F]{4}\b)"));
        QVERIFY2(under == reportText("Errori non letti dopo la cancellazione")
                     || under == reportText("Nessun errore presente") || errorCode.match(under).hasMatch(),
                 qPrintable(under));
    }
}

// The module cut at a step of the writes; the statements the
// report must and must not hold then. `wheels` are the result cells of the
// writes; with `readBack` the table after writing holds the four codes
// written, read back by the module before the cut.
void TestTpmsOutcome::cutAtEachStep_data()
{
    QTest::addColumn<Cut>("cut");
    QTest::addColumn<Going>("going");
    QTest::addColumn<QStringList>("wheels");
    QTest::addColumn<bool>("readBack");
    QTest::addColumn<QStringList>("must");
    QTest::addColumn<QStringList>("mustNot");
    const QString ok = QStringLiteral("OK");
    const QString notWritten = QStringLiteral("NON SCRITTO");
    const QStringList allOk = {ok, ok, ok, ok};
    const QStringList unconfirmed = {QStringLiteral("NON CONFERMAT"), QStringLiteral("NOK")};
    const QStringList erased = {QStringLiteral("ERRORI CANCELLATI"), QStringLiteral("ERRORI PRESENTI DOPO LA CANCELLAZIONE")};
    for (const auto& [going, name] : {std::pair{Going::Killed, "killed"}, std::pair{Going::Paused, "paused 20 s"}}) {
        QTest::addRow("second code stored, %s", name)
            << Cut::SecondCodeStored << going
            << QStringList{ok, QStringLiteral("MEMORIZZATO, NON CONFERMATO"), notWritten, notWritten} << false
            << QStringList() << QStringList{QStringLiteral("NOK")};
        QTest::addRow("yes to writing, %s", name)
            << Cut::YesToWriting << going << QStringList{notWritten, notWritten, notWritten, notWritten} << false
            << QStringList() << QStringList{QStringLiteral("NOK"), QStringLiteral("NON CONFERMAT")};
    }
    const char* held = "paused 8 s";
    QTest::addRow("second code stored, %s", held) << Cut::SecondCodeStored << Going::Held << allOk << true << erased
                                                  << unconfirmed;
    QTest::addRow("yes to writing, %s", held) << Cut::YesToWriting << Going::Held << allOk << true << erased
                                              << unconfirmed;
}

void TestTpmsOutcome::cutAtEachStep()
{
    QFETCH(Cut, cut);
    QFETCH(Going, going);
    QFETCH(QStringList, wheels);
    QFETCH(bool, readBack);
    QFETCH(QStringList, must);
    QFETCH(QStringList, mustNot);
    if (QTest::currentTestFailed())
        return;
    TModuleSimulator& sim = m_road.sim();
    const std::function<void()> goNow = [&sim, going] { makeGo(sim, going); };
    int stored = 0;
    m_road.answers->set(kQuestion, {Qt::Key_Return}, QString(), cut == Cut::YesToWriting ? goNow : std::function<void()>());
    m_road.answers->set(kEraseQuestion, {Qt::Key_Return});
    if (cut == Cut::SecondCodeStored)
        m_road.answers->set(QStringLiteral("memorizzato"), {}, QString(), [&stored, goNow] {
            if (++stored == 2)
                goNow();
        });
    QPointer<TDiagnosiForm> diagnosis;
    m_road.importAndDiagnose(&diagnosis);
    if (QTest::currentTestFailed())
        return;
    const auto seen = [this](const QString& words) { return m_road.answers->seen().contains(words); };
    const bool lost = going != Going::Held;
    QTRY_VERIFY_WITH_TIMEOUT(seen(kLiveLinkLost) || seen(kEraseQuestion), 180000);
    const auto walked = [this, &sim] {
        return m_road.answers->seen().join(QLatin1Char('|')) + QStringLiteral(" erased %1 times").arg(sim.erasures());
    };
    if (lost) {
        QTRY_VERIFY2_WITH_TIMEOUT(seen(kLiveLinkLost), qPrintable(walked()), 120000);
    } else {
        // The errors after the erase are in.
        QTRY_VERIFY2_WITH_TIMEOUT(
            diagnosis && testsupport::rowsText(diagnosis->report.rows()).contains(QLatin1String("#*/?22")),
            qPrintable(walked()), 120000);
        QVERIFY(!seen(kLiveLinkLost));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 30000);
    m_road.leaveForTheStartForm();
    if (QTest::currentTestFailed())
        return;
    const QString report = Road::filedReport();
    const char* const names[] = {"AD", "PD", "PS", "AS"};
    QStringList results;
    for (const char* name : names)
        results << writeResult(report, name);
    QCOMPARE(results, wheels);
    // Captions stand in the report as character references, cells as text.
    const auto holds = [&report](const QString& words) {
        return report.contains(words) || report.contains(reportText(words.toUtf8().constData()));
    };
    for (const QString& words : must)
        QVERIFY2(holds(words), qPrintable(words));
    for (const QString& words : mustNot)
        QVERIFY2(!holds(words), qPrintable(words));
    if (readBack) {
        const qsizetype after = report.indexOf(reportText("CODICI IDENTIFICATIVI SENSORI DOPO LA SCRITTURA"));
        QVERIFY(after > 0);
        for (const QString& code : kWritten)
            QVERIFY2(report.indexOf(code, after) > 0, qPrintable(code));
        QVERIFY(report.indexOf(reportText("Non riletto dopo la scrittura"), after) < 0);
    }
}

namespace {

// Whether the codes of the four wheels in `infos` are the codes written.
bool codesAreWritten(const TDiagnosiForm& diagnosis, const TinfoA* infos, int count, bool readOnly)
{
    for (int wheel = 0; wheel < kWritten.size(); ++wheel) {
        const int index = diagnosis.lists.rowsInfoSp[size_t(wheel)].index;
        if (index < 0 || index >= count || (readOnly && infos[index].enabled))
            return false;
        const TinfoA& item = infos[index];
        if (QString::fromLatin1(item.text, int(strnlen(item.text, sizeof(item.text)))).trimmed() != kWritten.at(wheel))
            return false;
    }
    return true;
}

// The module has read the four codes written back from the control unit.
bool moduleReadTheCodesBack(const TDiagnosiForm* diagnosis)
{
    kvomThread* module = CommonArea ? CommonArea->pKvomThread : nullptr;
    if (!diagnosis || !module)
        return false;
    std::vector<TinfoA> infos(size_t(TKvomCapacity::INFOS));
    int count = 0;
    if (module->elencoInfoPolled(infos.data(), count) != 1)
        return false;
    return codesAreWritten(*diagnosis, infos.data(), std::min(count, int(infos.size())), true);
}

// The page in front shows the four codes written.
bool pageShowsTheCodes(const TDiagnosiForm* diagnosis)
{
    return diagnosis && codesAreWritten(*diagnosis, diagnosis->lists.info.data(), DiagnosisLists::kMaxInfos, false);
}

// Calls `shown` as each widget is shown, at that moment: a timer's look
// would come too late for the short wait before an activation starts.
class ShowWatch : public QObject
{
public:
    explicit ShowWatch(std::function<void(QWidget*)> shown)
        : m_shown(std::move(shown))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType())
            m_shown(static_cast<QWidget*>(watched));
        return false;
    }

private:
    std::function<void(QWidget*)> m_shown;
};

} // namespace

// The four codes written and read back by the module before the erase
// question is answered; the module is then cut at a step of the erase (the
// emulator holds the erase there), or once the erase form closed with the
// four codes on the page. The erase is filed as the module answered it: done
// only where the module ended it, not confirmed where it answered and went
// silent, not done where it answered nothing of it; and the table after
// writing holds the four codes read back. With `lateReadBack` the module
// answers the codes as still being read until the erase form is up (the
// question answered meanwhile), and reads them back in the form's wait
// before the erase starts, the refresh stopped.
namespace {

// The erase's steps × the ways the module goes; pausedFor20s picks the rows
// whose module stays silent past the loss of the link, the others the rest.
void eraseCutRows(bool pausedFor20s)
{
    QTest::addColumn<EraseCut>("cut");
    QTest::addColumn<Going>("going");
    QTest::addColumn<bool>("lateReadBack");
    QTest::addColumn<QStringList>("must");
    QTest::addColumn<QStringList>("mustNot");
    const QString erased = QStringLiteral("ERRORI CANCELLATI");
    const QString notErased = QStringLiteral("ERRORI NON CANCELLATI");
    const QString unconfirmed = QStringLiteral("CANCELLAZIONE ERRORI NON CONFERMATA");
    const QString after = QStringLiteral("ERRORI PRESENTI DOPO LA CANCELLAZIONE");
    const QString noAnswer = QStringLiteral("Il modulo non risponde");
    const std::pair<EraseCut, const char*> steps[] = {{EraseCut::Started, "erase started"},
                                                      {EraseCut::FirstMessage, "first erase message"},
                                                      {EraseCut::CarriedOut, "erase carried out, its end not told"}};
    const std::pair<Going, const char*> goings[] = {
        {Going::Killed, "killed"}, {Going::Paused, "paused 20 s"}, {Going::Held, "paused 8 s"}};
    for (const auto& [step, stepName] : steps) {
        for (const auto& [going, goingName] : goings) {
            if ((going == Going::Paused) != pausedFor20s)
                continue;
            QStringList must;
            QStringList mustNot;
            if (going == Going::Held) {
                must = QStringList{erased, after};
                mustNot = QStringList{unconfirmed, notErased};
            } else if (step == EraseCut::Started) {
                // The module answered none of the erase's messages.
                must = QStringList{notErased, noAnswer};
                mustNot = QStringList{erased, unconfirmed};
            } else {
                must = QStringList{unconfirmed};
                mustNot = QStringList{erased, notErased};
            }
            QTest::addRow("%s, %s", stepName, goingName) << step << going << false << must << mustNot;
        }
    }
    if (pausedFor20s) {
        QTest::addRow("codes read back as the erase began, erase carried out, paused 20 s")
            << EraseCut::CarriedOut << Going::Paused << true << QStringList{unconfirmed}
            << QStringList{erased, notErased};
        return;
    }
    QTest::addRow("erase form closed, killed") << EraseCut::FormClosed << Going::Killed << false
                                               << QStringList{erased, after} << QStringList{unconfirmed, notErased};
    QTest::addRow("codes read back as the erase began, first erase message, killed")
        << EraseCut::FirstMessage << Going::Killed << true << QStringList{unconfirmed} << QStringList{erased, notErased};
}

} // namespace

void TestTpmsOutcome::cutAtEachEraseStep_data()
{
    eraseCutRows(false);
}

void TestTpmsOutcome::cutAtEachEraseStep()
{
    playEraseCut();
}

void TestTpmsOutcome::cutAtEachEraseStepFor20s_data()
{
    eraseCutRows(true);
}

void TestTpmsOutcome::cutAtEachEraseStepFor20s()
{
    playEraseCut();
}

void TestTpmsOutcome::playEraseCut()
{
    QFETCH(EraseCut, cut);
    QFETCH(Going, going);
    QFETCH(bool, lateReadBack);
    QFETCH(QStringList, must);
    QFETCH(QStringList, mustNot);
    if (QTest::currentTestFailed())
        return;
    TModuleSimulator& sim = m_road.sim();
    if (lateReadBack)
        sim.holdReadBack();
    static const QMap<EraseCut, TModuleSimulator::EraseStep> held = {
        {EraseCut::Started, TModuleSimulator::EraseStep::Started},
        {EraseCut::FirstMessage, TModuleSimulator::EraseStep::FirstMessage},
        {EraseCut::CarriedOut, TModuleSimulator::EraseStep::CarriedOut},
    };
    if (held.contains(cut))
        sim.holdEraseAt(held.value(cut));
    QPointer<TDiagnosiForm> diagnosis;
    // The boxes and the erase form run their own loops under the walk: the
    // answer to the erase question and the cut are given from a timer, as
    // the box answers are. The erase question is answered once the module
    // has read the four codes back (held: just after it asked for them and
    // was told they are still being read); the module is cut once the erase
    // stands at the step, or once its form closed with the four codes on
    // the page.
    enum class Stage { Walking, Asked, Erasing, Cut };
    Stage stage = Stage::Walking;
    int withheld = 0;
    bool askedForTheCodes = false;
    bool readBeforeTheQuestion = false;
    bool readBeforeTheErase = false;
    // Held, the question is answered at the look after the one that saw
    // the module ask for the codes: it has done asking, and asks again
    // only after its interval between readings of the infos.
    const auto heldCodesAsked = [&] {
        const int now = sim.readBackWithheld();
        const bool done = askedForTheCodes && now == withheld;
        askedForTheCodes = now > withheld;
        withheld = now;
        return done;
    };
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        if (stage == Stage::Asked && (lateReadBack ? heldCodesAsked() : moduleReadTheCodesBack(diagnosis))) {
            stage = Stage::Erasing;
            readBeforeTheQuestion = moduleReadTheCodesBack(diagnosis);
            postKey(Qt::Key_Return);
        } else if (stage == Stage::Erasing
                   && (held.contains(cut) ? sim.eraseHeldAt() == held.value(cut)
                                          : sim.erasures() == 1
                                                && !qobject_cast<TActivationForm*>(QApplication::activeModalWidget())
                                                && pageShowsTheCodes(diagnosis))) {
            stage = Stage::Cut;
            readBeforeTheErase = moduleReadTheCodesBack(diagnosis);
            makeGo(sim, going);
            sim.releaseErase();
        }
    });
    // Held, the codes are let go as the erase form comes up, the refresh
    // stopped. The module reads its infos at an interval longer than the
    // form's wait before the erase starts: it is stopped a little longer
    // than that interval, so that it reads the codes back as it goes on,
    // before it takes the erase's start.
    ShowWatch erasing([&](QWidget* shown) {
        if (lateReadBack && stage == Stage::Erasing && qobject_cast<TActivationForm*>(shown)) {
            sim.releaseReadBack();
            sim.pauseNow(TKvomTiming::scaled(TKvomTiming::POLL_INFO_INTERVAL_MS) * 6 / 5);
        }
    });
    watch.start(20);
    m_road.answers->set(kQuestion, {Qt::Key_Return});
    m_road.answers->set(kEraseQuestion, {}, QString(), [&] {
        withheld = sim.readBackWithheld();
        stage = Stage::Asked;
    });
    m_road.importAndDiagnose(&diagnosis);
    if (QTest::currentTestFailed())
        return;
    const auto walked = [this, &sim, &stage] {
        return m_road.answers->seen().join(QLatin1Char('|'))
               + QStringLiteral(" stage %1, erased %2 times").arg(int(stage)).arg(sim.erasures());
    };
    QTRY_VERIFY2_WITH_TIMEOUT(stage == Stage::Cut || m_road.answers->seen().contains(kLiveLinkLost),
                              qPrintable(walked()), 240000);
    QVERIFY2(stage == Stage::Cut, qPrintable(walked()));
    watch.stop();
    // The module read the codes back before the erase it is cut in, and
    // held, only once the question was answered.
    QVERIFY2(!held.contains(cut) || readBeforeTheErase, "the module had not read the codes back");
    QVERIFY(!(lateReadBack && readBeforeTheQuestion));
    if (going != Going::Held) {
        QTRY_VERIFY2_WITH_TIMEOUT(m_road.answers->seen().contains(kLiveLinkLost), qPrintable(walked()), 120000);
    } else {
        // The errors after the erase are in.
        QTRY_VERIFY2_WITH_TIMEOUT(
            diagnosis && testsupport::rowsText(diagnosis->report.rows()).contains(QLatin1String("#*/?22")),
            qPrintable(walked()), 120000);
        QVERIFY(!m_road.answers->seen().contains(kLiveLinkLost));
    }
    // Killed before its end, the module erased nothing; killed once it
    // carried the erase out, the errors are gone all the same.
    if (going == Going::Killed)
        QCOMPARE(sim.erasures(), cut == EraseCut::Started || cut == EraseCut::FirstMessage ? 0 : 1);
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 30000);
    m_road.leaveForTheStartForm();
    if (QTest::currentTestFailed())
        return;
    const QString report = Road::filedReport();
    // The table after writing holds the four codes the module read back.
    const qsizetype after = report.indexOf(reportText("CODICI IDENTIFICATIVI SENSORI DOPO LA SCRITTURA"));
    QVERIFY(after > 0);
    QVERIFY(report.indexOf(reportText("Non riletto dopo la scrittura"), after) < 0);
    for (const QString& code : kWritten)
        QVERIFY2(report.indexOf(code, after) > 0, qPrintable(code));
    for (const char* wheel : {"AD", "PD", "PS", "AS"})
        QCOMPARE(writeResult(report, wheel), QStringLiteral("OK"));
    const auto holds = [&report](const QString& words) {
        return report.contains(words) || report.contains(reportText(words.toUtf8().constData()));
    };
    for (const QString& words : must)
        QVERIFY2(holds(words), qPrintable(words));
    for (const QString& words : mustNot)
        QVERIFY2(!holds(words), qPrintable(words));
}

QTEST_MAIN(TestTpmsOutcome)
#include "tst_tpmsoutcome.moc"
