// The settings editor opened by F11 over work that runs on by itself (a road
// test recording, the EOBD diagnosis of the test bench reading its values), on the real main
// window of the demo installation over the module emulator, keys given as
// the window system gives them: the editor in front has the keys while the
// work behind it ticks on, also with the module paused; its list moves, and
// Escape closes the editor, not the work. Inizio and the switch-off chosen
// from the editor end both: the road test comes to the front to ask about
// its link and its recording, asks once and files once, and a second Inizio
// given while its question waits asks nothing more and takes nothing away.

#include "config/tconfigform.h"
#include "core/globals.h"
#include "core/tclock.h"
#include "link/leggikvom1.h"
#include "roadtest/troadtestform.h"
#include "selection/tselfendra.h"
#include "services/last50index.h"
#include "shell/commonarea.h"
#include "shell/mainform.h"
#include "tests/support/platformkeypad.h"
#include "tests/support/tpmsroad.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tmessagebox.h"

#include "diagnosis/tdiagnosiform.h"

#include <QApplication>
#include <QListWidget>
#include <QPointer>
#include <QtTest>

namespace editorover {

// The function menu's rows (shell/mainform_menu.cpp).
constexpr int kMenuHome = 0;
constexpr int kMenuSettings = 7;
constexpr int kMenuSwitchOff = 8;

const QString kStopQuestion = QStringLiteral("Interrompere la comunicazione?");
const QString kSaveQuestion = QStringLiteral("Vuoi salvare la prova?");
const QString kComment = QStringLiteral("Inserisci un commento.");

using demoroad::newestRecording;

using demoroad::recordingsListed;

} // namespace editorover

using namespace editorover;

class TestEditorOverTest : public QObject
{
    Q_OBJECT

    tpmsroad::Road m_road;

    frmMainForm* main() const { return m_road.main(); }
    TConfigForm* editor() const { return main() ? qobject_cast<TConfigForm*>(main()->configForm) : nullptr; }

    // The selection in front, from the start form.
    void toTheSelection()
    {
        m_road.chooseFromStart({});
    }

    // AURELIA CIVETTA 1.2, its road test of the injection recording.
    void roadTestRecording(QPointer<TRoadTestForm>* out)
    {
        *out = nullptr;
        toTheSelection();
        if (QTest::currentTestFailed())
            return;
        TRoadTestForm* road = nullptr;
            demoroad::enterRoadTest(main(), &road);
        QVERIFY(road);
        QTRY_VERIFY_WITH_TIMEOUT(main()->keyForm() == road && !QApplication::activeModalWidget(), 30000);
        *out = road;
    }

    QListWidget* listInFront(const QString& text) const { return m_road.listInFront(text); }
    void choose(const QString& text) { m_road.choose(text); }

    // ZENIT BANCO PROVA DEMO 1.6, its EOBD system: the diagnosis linked,
    // its values page reading the values.
    void eobdReading(QPointer<TDiagnosiForm>* out)
    {
        *out = nullptr;
        toTheSelection();
        if (QTest::currentTestFailed())
            return;
        for (const char* row : {"ZENIT", "BANCO PROVA", "DEMO 1.6", "DIAGNOSI", "EOBD"}) {
            choose(QString::fromLatin1(row));
            if (QTest::currentTestFailed())
                return;
        }
        // The unit's steps (its note, the connector screen) by Return.
        for (int i = 0; i < 6 && !main()->diagnosiForm; ++i) {
            if (!QApplication::activeModalWidget() && main()->keyForm() == m_road.selection())
                tpmsroad::pressKey(Qt::Key_Return);
            (void)QTest::qWaitFor([this] { return main()->diagnosiForm != nullptr; }, 3000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(main()->diagnosiForm && main()->keyForm() == main()->diagnosiForm, 60000);
        auto* eobd = qobject_cast<TDiagnosiForm*>(main()->diagnosiForm);
        QVERIFY(eobd);
        QTRY_VERIFY_WITH_TIMEOUT(CommonArea->pKvomThread && CommonArea->pKvomThread->isRunning()
                                     && eobd->session()->step() == TDiagnosiForm::Step::Idle
                                     && !QApplication::activeModalWidget(),
                                 60000);
        // The values page, its values read on the form's tick; the unit
        // the module offers is chosen by Return, given again if it came
        // before the list could take it.
        platformkeypad::strike(Qt::Key_Right);
        for (int i = 0; i < 20 && !(eobd->timerUpdateDati->isActive() && !QApplication::activeModalWidget()); ++i) {
            QWidget* box = QApplication::activeModalWidget();
            if (box && box->isVisible() && TTourPlayer::formShowsText(box, QStringLiteral("Selezione centralina")))
                platformkeypad::strike(Qt::Key_Return);
            (void)QTest::qWaitFor([&] { return QApplication::activeModalWidget() != box; }, 3000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(eobd->timerUpdateDati->isActive() && !QApplication::activeModalWidget(), 30000);
        *out = eobd;
    }

    // F11, "Impostazioni": the editor in front, nothing over it.
    void openEditor()
    {
        m_road.functionMenu(kMenuSettings);
        QTRY_VERIFY_WITH_TIMEOUT(editor() && main()->keyForm() == editor() && !QApplication::activeModalWidget(),
                                 30000);
    }

    // Down and Up on the editor's list of groups move its cursor.
    void editorListMoves()
    {
        QListWidget* groups = editor()->groupList();
        QVERIFY(groups && groups->isVisible() && groups->count() > 1);
        const int row = groups->currentRow();
        platformkeypad::strike(Qt::Key_Down);
        QTRY_VERIFY2(groups->currentRow() == row + 1,
                     qPrintable(keypad::describe(QApplication::focusWidget())));
        platformkeypad::strike(Qt::Key_Up);
        QTRY_COMPARE(groups->currentRow(), row);
    }

    // A way out that waits for ever (a question held for a screen that
    // never comes to the front) is cut after a long while: the editor is
    // hidden, the question comes and is answered, and the test fails
    // instead of hanging.
    void cutIfStuck(QTimer* guard, bool* stuck)
    {
        guard->setSingleShot(true);
        connect(guard, &QTimer::timeout, this, [this, stuck] {
            *stuck = true;
            if (QWidget* settings = main()->configForm)
                settings->hide();
        });
        guard->start(90000);
    }

    // The questions the boxes asked, by their words.
    qsizetype asked(const QString& words) const { return m_road.answers->seen().count(words); }

private slots:
    void init()
    {
        m_road.open();
        if (QTest::currentTestFailed() || !m_road.answers)
            return;
        // The system's note before the road test.
        m_road.answers->set(QStringLiteral("Prima della diagnosi"), {Qt::Key_Return});
        // The EOBD system's note and hint.
        m_road.answers->set(QStringLiteral("Diagnosi generica"), {Qt::Key_Return});
        m_road.answers->set(QStringLiteral("modalità EOBD"), {Qt::Key_Return});
    }
    void cleanup() { m_road.close(); }

    void editorKeepsTheKeys_data();
    void editorKeepsTheKeys();
    void homeFromTheEditorEndsBoth_data();
    void homeFromTheEditorEndsBoth();
    void secondHomeWhileTheFirstAsks();
};

void TestEditorOverTest::editorKeepsTheKeys_data()
{
    QTest::addColumn<bool>("eobd");
    QTest::addColumn<bool>("paused");
    QTest::newRow("road test") << false << false;
    QTest::newRow("road test, module paused") << false << true;
    QTest::newRow("EOBD") << true << false;
    QTest::newRow("EOBD, module paused") << true << true;
}

// The work behind goes on ticking while the editor is in front; the keys
// stay with the editor, and Escape closes it alone.
void TestEditorOverTest::editorKeepsTheKeys()
{
    QFETCH(bool, eobd);
    QFETCH(bool, paused);
    QPointer<TRoadTestForm> road;
    QPointer<TDiagnosiForm> diagnosis;
    if (eobd)
        eobdReading(&diagnosis);
    else
        roadTestRecording(&road);
    if (QTest::currentTestFailed())
        return;
    QGenericForm* work = eobd ? static_cast<QGenericForm*>(diagnosis.data()) : road.data();
    TClockTimer* tick = eobd ? diagnosis->timerUpdateDati : road->timerUpdateDati;

    openEditor();
    if (QTest::currentTestFailed())
        return;
    if (paused)
        m_road.sim().pauseNow(4000);
    // A few of the work's ticks behind the editor.
    int ticks = 0;
    const QMetaObject::Connection counting = connect(tick, &TClockTimer::timeout, this, [&ticks] { ++ticks; });
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 3, 30000);
    disconnect(counting);
    QCOMPARE(main()->keyForm(), editor());

    editorListMoves();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(asked(kStopQuestion), 0);

    // Escape closes the editor; the work is in front again, still going.
    const QPointer<TConfigForm> opened = editor();
    platformkeypad::strike(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!opened && main()->keyForm() == work, 30000);
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(asked(kStopQuestion), 0);
    QVERIFY(tick->isActive());
    QVERIFY(CommonArea->pKvomThread && CommonArea->pKvomThread->isRunning());
}

void TestEditorOverTest::homeFromTheEditorEndsBoth_data()
{
    QTest::addColumn<int>("entry");
    QTest::newRow("Inizio") << kMenuHome;
    QTest::newRow("switch-off") << kMenuSwitchOff;
}

// Inizio or the switch-off from the editor over a recording road test: the
// road test asks in front whether to stop its link and whether to save,
// each once, and the recording is filed once; Inizio then leaves the start
// form in front, the switch-off ends the program.
void TestEditorOverTest::homeFromTheEditorEndsBoth()
{
    QFETCH(int, entry);
    QPointer<TRoadTestForm> road;
    roadTestRecording(&road);
    if (QTest::currentTestFailed())
        return;
    openEditor();
    if (QTest::currentTestFailed())
        return;
    const QString before = newestRecording();
    const int listed = recordingsListed();
    // Each question answered only while its road test is in front.
    bool askedBehind = false;
    const auto inFront = [this, &road, &askedBehind] {
        if (!road || main()->keyForm() != road)
            askedBehind = true;
    };
    m_road.answers->set(kStopQuestion, {Qt::Key_Return}, QString(), inFront);
    m_road.answers->set(kSaveQuestion, {Qt::Key_Return}, QString(), inFront);
    m_road.answers->set(kComment, {Qt::Key_Return}, QStringLiteral("AB"));

    bool stuck = false;
    QTimer cut;
    cutIfStuck(&cut, &stuck);
    if (entry == kMenuHome) {
        m_road.functionMenu(entry);
        QVERIFY2(!stuck, "the road test's question waited behind the editor");
        m_road.startFormInFront();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!road);
        QVERIFY(!main()->configForm);
        QVERIFY(!CommonArea->pKvomThread);
    } else {
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        guard.start(120000);
        QTimer::singleShot(0, main(), [this, entry] { m_road.functionMenu(entry); });
        QCOMPARE(QCoreApplication::exec(), 0);
    }
    QVERIFY2(!stuck, "the road test's question waited behind the editor");
    QVERIFY(!askedBehind);
    QCOMPARE(asked(kStopQuestion), 1);
    QCOMPARE(asked(kSaveQuestion), 1);
    QCOMPARE(asked(kComment), 1);
    QVERIFY(newestRecording() != before && !newestRecording().isEmpty());
    QCOMPARE(recordingsListed(), std::min(listed + 1, int(TLast50Index::kEntries)));
}

// Inizio from the editor, and while the road test's stop question waits,
// Inizio again (the function menu opened by the shell under the question):
// the second asks nothing and deletes nothing; the first goes on, asks
// about the recording once and files it once.
void TestEditorOverTest::secondHomeWhileTheFirstAsks()
{
    QPointer<TRoadTestForm> road;
    roadTestRecording(&road);
    if (QTest::currentTestFailed())
        return;
    openEditor();
    if (QTest::currentTestFailed())
        return;
    const QString before = newestRecording();
    const int listed = recordingsListed();
    bool secondGiven = false;
    bool roadAfterSecond = false;
    // The question waits unanswered while the second Inizio is given over
    // it; then Return answers it.
    m_road.answers->set(kStopQuestion, {}, QString(), [this, &secondGiven, &roadAfterSecond, &road] {
        if (secondGiven)
            return;
        QTimer::singleShot(0, main(), [this, &secondGiven, &roadAfterSecond, &road] {
            secondGiven = true;
            // A question asked again is answered at once.
            m_road.answers->set(kStopQuestion, {Qt::Key_Return});
            m_road.menuChoice(kMenuHome);
            main()->showFunctionMenu();
            roadAfterSecond = road;
            tpmsroad::postKey(Qt::Key_Return);
        });
    });
    m_road.answers->set(kSaveQuestion, {Qt::Key_Return});
    m_road.answers->set(kComment, {Qt::Key_Return}, QStringLiteral("AB"));

    bool stuck = false;
    QTimer cut;
    cutIfStuck(&cut, &stuck);
    m_road.functionMenu(kMenuHome);
    QVERIFY2(!stuck, "the road test's question waited behind the editor");
    m_road.startFormInFront();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(secondGiven);
    QVERIFY(roadAfterSecond);
    QVERIFY(!road);
    QCOMPARE(asked(kStopQuestion), 1);
    QCOMPARE(asked(kSaveQuestion), 1);
    QCOMPARE(asked(kComment), 1);
    QVERIFY(newestRecording() != before && !newestRecording().isEmpty());
    QCOMPARE(recordingsListed(), std::min(listed + 1, int(TLast50Index::kEntries)));
}

QTEST_MAIN(TestEditorOverTest)
#include "tst_editorovertest.moc"
