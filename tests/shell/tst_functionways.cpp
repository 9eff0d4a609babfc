// "Inizio" of the function menu (F11) from the screens of a function other
// than the diagnosis and the road test, on the real main window of the demo
// installation over the module emulator, by keys given through the window
// system. The heater TK 2 of the test bench ZENIT BANCO PROVA DEMO 1.6 is a
// manual procedure: left by Inizio it is gone with its module thread, and
// neither the USB copy from the start form (which copies the three report
// folders and says so), nor the next diagnosis (of system 101, not the
// procedure's page titled with it) meets it again; nor does the next
// diagnosis after a TPMS import whose system is a manual procedure. A
// technical page left by Escape and copied at once is no page shown: the
// reports are copied. Inizio before a service function runs leaves no thread
// of it behind the start form; on a run waiting on its manual procedure it
// asks the run's stop, and the switch-off there ends and files the run. A
// road test's terms refused after Inizio from the procedure lead to the main
// screen, not back to the procedure's page. The settings editor opened by F11
// in the second a diagnosis takes to give up on a failed load keeps the
// front: the selection the diagnosis's close shows comes under it, and
// nothing comes over it when the module is back.

#include "config/tconfigform.h"
#include "core/globals.h"
#include "core/tclock.h"
#include "infotecn/tinfotecnform.h"
#include "infotecn/tmanprocform.h"
#include "selection/tfunctionthread.h"
#include "selection/tinitstart.h"
#include "services/last50index.h"
#include "shell/termspage.h"
#include "selection/tselfendra.h"
#include "tests/support/tpmsroad.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tkeyselectlistbox.h"
#include "widgets/tselectbox.h"

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace functionways {

using tpmsroad::postKey;
using tpmsroad::pressKey;
using tpmsroad::Road;

// The function menu's entries (shell/mainform_menu.cpp), by their rows.
constexpr int kMenuHome = 0;
constexpr int kMenuUsbCopy = 1;
constexpr int kMenuSettings = 7;
constexpr int kMenuSwitchOff = 8;

const QString kCopied = QStringLiteral("Copia dei file completata con successo");

} // namespace functionways

using namespace functionways;

class TestFunctionWays : public QObject
{
    Q_OBJECT

    Road m_road;
    std::unique_ptr<QTemporaryDir> m_key;

    frmMainForm* main() const { return m_road.main(); }
    TSelFendraForm* selection() const { return m_road.selection(); }
    TInitStartForm* start() const { return m_road.start(); }

    QListWidget* listInFront(const QString& text) const { return m_road.listInFront(text); }
    void choose(const QString& text) { m_road.choose(text); }

    // The start form in front, its ready box gone.
    void startFormReady() { m_road.startFormReady(5000); }

    // From the start form, "Diagnosi" and "Auto": the selection in front.
    void toTheSelection()
    {
        startFormReady();
        if (QTest::currentTestFailed())
            return;
        m_road.diagnosisAuto();
    }

    // The selection's "101" (of the vehicle chosen again), the diagnosis in
    // front, no procedure of before behind it.
    void diagnosisOfTheSameVehicle()
    {
        toTheSelection();
        if (QTest::currentTestFailed())
            return;
        m_road.diagnoseByTheSelectionButton();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!main()->functionForm);
    }

    // ZENIT BANCO PROVA DEMO 1.6, its function menu in front.
    void testBenchMenus()
    {
        toTheSelection();
        if (QTest::currentTestFailed())
            return;
        for (const char* row : {"ZENIT", "BANCO PROVA", "DEMO 1.6"}) {
            choose(QString::fromLatin1(row));
            if (QTest::currentTestFailed())
                return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(selection()->lstbxSelectBoxFunction->isVisible() && !QApplication::activeModalWidget(),
                                 20000);
    }

    // DIAGNOSI, Riscaldatore, TK 2: the manual procedure in front, its page
    // shown.
    void heaterProcedure(QPointer<TManualProcForm>* out)
    {
        *out = nullptr;
        testBenchMenus();
        if (QTest::currentTestFailed())
            return;
        for (const char* row : {"DIAGNOSI", "Riscaldatore", "TK 2"}) {
            choose(QString::fromLatin1(row));
            if (QTest::currentTestFailed())
                return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(main()->functionForm && main()->keyForm() == main()->functionForm, 30000);
        *out = qobject_cast<TManualProcForm*>(main()->functionForm);
        QVERIFY(*out);
        TManualProcForm* form = *out;
        QTRY_VERIFY_WITH_TIMEOUT(!form->portReopening() && !form->pageLoading() && !QApplication::activeModalWidget(),
                                 60000);
        QVERIFY(!form->pageOnScreen().isEmpty());
    }

    // The board's commands the demo's stand-ins noted, from this line on.
    QStringList boardLog(int from = 0) const
    {
        const QString log = m_road.session->install.filePath(QStringLiteral("board.log"));
        const QStringList lines = QString::fromLocal8Bit(testsupport::readFile(log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return lines.mid(from);
    }

    // F11, the copy entry, which reads `entry`: *copies is what the
    // stand-in of cp was given, once the outcome was answered.
    void usbCopy(const QString& entry, QStringList* copies)
    {
        copies->clear();
        const int before = boardLog().size();
        const auto outcomes = [this] {
            return m_road.answers->seen().count(kCopied)
                + m_road.answers->seen().count(QStringLiteral("Copia non avvenuta"));
        };
        const qsizetype outcomesBefore = outcomes();
        QString entryText;
        m_road.answers->set(QStringLiteral("Funzionalità"), {Qt::Key_Down, Qt::Key_Return}, QString(), [&entryText] {
            if (auto* menu = qobject_cast<TSystemSelectBox*>(QApplication::activeModalWidget()))
                entryText = menu->lstbxItems->GetDescription(kMenuUsbCopy);
        });
        pressKey(Qt::Key_F11);
        QTRY_VERIFY_WITH_TIMEOUT(outcomes() > outcomesBefore, 30000);
        QCOMPARE(entryText, entry);
        for (const QString& line : boardLog(before)) {
            if (line.startsWith(QLatin1String("cp ")))
                *copies << line;
        }
    }

    // The copies name the three report folders, and only them.
    void reportFoldersCopied(const QStringList& copies)
    {
        QCOMPARE(copies.size(), 3);
        for (const char* folder : {"last50ad", "last50td", "last50ck"}) {
            bool found = false;
            for (const QString& line : copies)
                found = found || line.contains(QLatin1Char('/') + QLatin1String(folder) + QLatin1Char(' '));
            QVERIFY2(found, qPrintable(copies.join(QLatin1String(" | "))));
        }
        QVERIFY(m_road.answers->seen().endsWith(kCopied));
    }

private slots:
    void init()
    {
        m_road.open();
        if (QTest::currentTestFailed() || !m_road.answers)
            return;
        // A folder of the test stands for the key, with what the demo's key
        // holds (the TPMS report): the copies go there, not to the sources.
        m_key = std::make_unique<QTemporaryDir>();
        QVERIFY(m_key->isValid());
        const QDir demoKey(testsupport::sourcePath(QStringLiteral("demo/usbkey")));
        for (const QString& name : demoKey.entryList(QDir::Files))
            QVERIFY(QFile::copy(demoKey.filePath(name), QDir(m_key->path()).filePath(name)));
        m_road.keyAt(m_key->path());
        if (QTest::currentTestFailed())
            return;
        m_road.answers->set(kCopied, {Qt::Key_Return});
        m_road.answers->set(QStringLiteral("Copia non avvenuta"), {Qt::Key_Return});
        m_road.answers->set(QStringLiteral("#mbInfotecnNotAvailable"), {Qt::Key_Return});
        m_road.answers->set(QStringLiteral("Codice Motore"), {Qt::Key_Return});
    }
    void cleanup()
    {
        m_road.close();
        m_key.reset();
    }

    void homeEndsTheManualProcedure();
    void homeEndsTheProcedureOfATpmsImport();
    void pageLeftByEscapeIsNoPageShown();
    void homeEndsTheReportHistory_data();
    void homeEndsTheReportHistory();
    void homeBeforeAServiceFunctionRuns();
    void refusedTermsBringNoProcedureBack();
    void editorKeepsTheFrontAfterAFailedLoad();
    void replayLeftByEscapeGoesStraightToTheStartForm();
    void homeOnAServiceRunsManualStep_data();
    void homeOnAServiceRunsManualStep();
};

// Inizio from the heater's manual procedure: nothing of it stays behind the
// start form; the copy from there is of the reports; the next diagnosis of
// the same vehicle is system 101's, in front, with no "file not found".
void TestFunctionWays::homeEndsTheManualProcedure()
{
    if (QTest::currentTestFailed())
        return;
    QPointer<TManualProcForm> procedure;
    heaterProcedure(&procedure);
    if (QTest::currentTestFailed())
        return;

    m_road.functionMenu(kMenuHome);
    m_road.startFormInFront();
    QVERIFY(!procedure);
    QVERIFY(!main()->functionForm);
    QVERIFY(!CommonArea->pKvomThread);

    QStringList copies;
    usbCopy(QStringLiteral("Copia report su USB-KEY"), &copies);
    if (QTest::currentTestFailed())
        return;
    reportFoldersCopied(copies);
    if (QTest::currentTestFailed())
        return;

    // The same vehicle again, and the selection's "101" pressed as the
    // touch screen presses it.
    diagnosisOfTheSameVehicle();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!TTourPlayer::screenShowsText(QStringLiteral("File non trovato")));
    QCOMPARE(CommonArea->carDatabase.strNumeroSistema, QStringLiteral("101"));
}

// A TPMS import whose vehicle's system is a manual procedure (8702, whose
// page the demo lacks): the procedure comes up and says so; Inizio ends it
// with the import, and the next diagnosis is the selection's own, in front,
// with no "file not found" of a procedure left behind.
void TestFunctionWays::homeEndsTheProcedureOfATpmsImport()
{
    if (QTest::currentTestFailed())
        return;
    startFormReady();
    if (QTest::currentTestFailed())
        return;
    const QString notFound = QStringLiteral("File non trovato");
    m_road.answers->set(QStringLiteral("#sbTpmsVehicle"), {Qt::Key_Return});
    m_road.answers->set(notFound, {Qt::Key_Return});
    choose(QStringLiteral("Importa TPMS"));
    QTRY_VERIFY2_WITH_TIMEOUT(main()->functionForm && main()->keyForm() == main()->functionForm
                                  && !QApplication::activeModalWidget(),
                              qPrintable(m_road.answers->seen().join(QLatin1Char('|')) + QStringLiteral(" / ")
                                         + (main()->keyForm() ? main()->keyForm()->objectName() : QString())
                                         + QStringLiteral(" / ")
                                         + (QApplication::activeModalWidget()
                                                ? QApplication::activeModalWidget()->objectName()
                                                : QString())),
                              60000);
    QVERIFY(CommonArea->blTpmsFlag);
    const QPointer<QGenericForm> procedure = main()->functionForm;
    const qsizetype notFoundBefore = m_road.answers->seen().count(notFound);

    m_road.functionMenu(kMenuHome);
    m_road.startFormInFront();
    QVERIFY(!procedure);
    QVERIFY(!CommonArea->pKvomThread);
    QCOMPARE(int(CommonArea->blTpmsFlag), 0);

    diagnosisOfTheSameVehicle();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_road.answers->seen().count(notFound), notFoundBefore);
}

// A technical page in front is the page the copy copies; Escape on it and
// F11 at once, as a hand quicker than the screen: the page is on its way out
// and is not copied as the page shown, the reports are.
void TestFunctionWays::pageLeftByEscapeIsNoPageShown()
{
    if (QTest::currentTestFailed())
        return;
    // AURELIA CIVETTA 1.2 8V, whose general data is a built page.
    toTheSelection();
    if (QTest::currentTestFailed())
        return;
    for (const char* row : {"AURELIA", "CIVETTA", "1.2 8V"}) {
        choose(QString::fromLatin1(row));
        if (QTest::currentTestFailed())
            return;
    }
    choose(QStringLiteral("Dati tecnici"));
    if (QTest::currentTestFailed())
        return;
    choose(QStringLiteral("DATI GENERALI"));
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(main()->infotecnForm && main()->keyForm() == main()->infotecnForm
                                 && !QApplication::activeModalWidget(),
                             20000);
    QTRY_VERIFY_WITH_TIMEOUT(!main()->infotecnForm->pageOnScreen().isEmpty(), 20000);

    // With the page in front the copy is of that page.
    QStringList copies;
    usbCopy(QStringLiteral("Copia su USB-KEY"), &copies);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(copies.size() == 1 && copies.first().contains(QStringLiteral("/info_")),
             qPrintable(copies.join(QLatin1String(" | "))));
    QTRY_VERIFY(main()->keyForm() == main()->infotecnForm && !QApplication::activeModalWidget());

    postKey(Qt::Key_Escape);
    usbCopy(QStringLiteral("Copia report su USB-KEY"), &copies);
    if (QTest::currentTestFailed())
        return;
    reportFoldersCopied(copies);
}

// A road test replayed from the report history (the PC relay's row of the
// start form's last fifty), the category menu and the selection of an
// earlier diagnosis hidden behind: Escape ends the replay and the history
// with it, and the start form is the next screen in front. No screen left
// behind comes to the front on the way, nor is shown behind the start
// form: the selection stays hidden. A key given at once is the start form's.
void TestFunctionWays::replayLeftByEscapeGoesStraightToTheStartForm()
{
    if (QTest::currentTestFailed())
        return;
    toTheSelection();
    if (QTest::currentTestFailed())
        return;
    m_road.functionMenu(kMenuHome);
    m_road.startFormInFront();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(main()->initFendraForm && main()->initFendraForm->isHidden());
    QVERIFY(!CommonArea->pKvomThread);
    blSolvarOn = true;
    start()->languageChange();   // the last fifty's list with its road row
    choose(QStringLiteral("Ultimi 50"));
    if (QTest::currentTestFailed())
        return;
    choose(QStringLiteral("Ultimi 50 road"));
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(main()->reportViewForm && main()->keyForm() == main()->reportViewForm
                                 && !QApplication::activeModalWidget(),
                             20000);
    const QPointer<QGenericForm> history = main()->reportViewForm;
    auto* recordings = history->findChild<QListWidget*>(QStringLiteral("lstbxSelectBoxHistory"));
    QVERIFY(recordings && recordings->count() > 1);
    pressKey(Qt::Key_Down);
    QTRY_VERIFY(recordings->currentRow() >= 0);
    pressKey(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(main()->roadTestForm && main()->keyForm() == main()->roadTestForm
                                 && main()->roadTestForm->isVisible() && !QApplication::activeModalWidget(),
                             30000);
    const QPointer<QGenericForm> replay = main()->roadTestForm;
    QTest::qWait(1000);

    // Every form that has the keypad from here on, looked at each turn.
    QStringList fronts;
    QTimer look;
    connect(&look, &QTimer::timeout, this, [&fronts, this] {
        QGenericForm* front = main()->keyForm();
        const QString name = front ? front->objectName() : QString();
        if (fronts.isEmpty() || fronts.last() != name)
            fronts << name;
    });
    look.start(0);
    // The presses of Down the start form and the widgets in it take.
    struct Downs : QObject {
        int got = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down)
                ++got;
            return false;
        }
    } downsOfStart;
    start()->installEventFilter(&downsOfStart);
    for (QWidget* w : start()->findChildren<QWidget*>())
        w->installEventFilter(&downsOfStart);
    postKey(Qt::Key_Escape);
    postKey(Qt::Key_Down);
    QTRY_VERIFY_WITH_TIMEOUT(!replay && !history, 20000);

    QTRY_VERIFY_WITH_TIMEOUT(main()->keyForm() == start() && start()->isVisible() && !QApplication::activeModalWidget(),
                             20000);
    QTest::qWait(500);
    look.stop();
    blSolvarOn = false;
    // The replay, the history it was opened from, then the start form.
    fronts.removeAll(QStringLiteral("RoadTestForm"));
    fronts.removeAll(QStringLiteral("ReportViewForm"));
    QCOMPARE(fronts.join(QLatin1String(" > ")), QStringLiteral("InitiStartForm"));
    QVERIFY(main()->initFendraForm->isHidden());
    QVERIFY(!main()->selFendraForm || main()->selFendraForm->isHidden());
    QCOMPARE(main()->keyForm(), start());
    // The key given at once was the start form's, as one given later is.
    QCOMPARE(downsOfStart.got, 1);
    // Nothing of the replay is left: its module thread went with it.
    QVERIFY(!CommonArea->pKvomThread);
}

QTEST_MAIN(TestFunctionWays)
#include "tst_functionways.moc"

// Inizio from the report history, on its list or on a report opened from
// it: the history does not stay alive beside the start form.
void TestFunctionWays::homeEndsTheReportHistory_data()
{
    QTest::addColumn<bool>("reportOpened");
    QTest::newRow("the list") << false;
    QTest::newRow("a report opened") << true;
}

void TestFunctionWays::homeEndsTheReportHistory()
{
    QFETCH(bool, reportOpened);
    if (QTest::currentTestFailed())
        return;
    startFormReady();
    if (QTest::currentTestFailed())
        return;
    choose(QStringLiteral("Ultimi 50"));
    if (QTest::currentTestFailed())
        return;
    choose(QStringLiteral("Ultime 50 diagnosi"));
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(main()->reportViewForm && main()->keyForm() == main()->reportViewForm
                                 && !QApplication::activeModalWidget(),
                             20000);
    const QPointer<QGenericForm> history = main()->reportViewForm;
    if (reportOpened) {
        auto* viewer = history->findChild<QWidget*>(QStringLiteral("txtedReport"));
        QVERIFY(viewer);
        pressKey(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(viewer->isVisible(), 20000);
    }

    m_road.functionMenu(kMenuHome);
    m_road.startFormInFront();
    QTRY_VERIFY(!history);
    QVERIFY(!main()->reportViewForm);
}

// The service reports filed, by name.
static QStringList serviceReports()
{
    return QDir(TLast50Index::reportFolder(TLast50Index::Service)).entryList(QDir::Files, QDir::Name);
}

// "Tagliando" of the test bench ready on its connector screen, its thread
// made and not started: F11 -> Inizio shows the start form with no thread
// of the run left alive, nothing asked and nothing filed.
void TestFunctionWays::homeBeforeAServiceFunctionRuns()
{
    if (QTest::currentTestFailed())
        return;
    testBenchMenus();
    if (QTest::currentTestFailed())
        return;
    choose(QStringLiteral("Funzioni di servizio"));
    if (QTest::currentTestFailed())
        return;
    choose(QStringLiteral("Tagliando"));
    if (QTest::currentTestFailed())
        return;
    TSelFendraForm* form = selection();
    QTRY_VERIFY_WITH_TIMEOUT(form->iStep == 9 && form->connDC_ImageCar3d->isVisible()
                                 && !QApplication::activeModalWidget() && form->pFunctionThread,
                             60000);
    const QPointer<TFunctionThread> thread = form->pFunctionThread;
    const QStringList reportsBefore = serviceReports();
    const qsizetype boxesBefore = m_road.answers->seen().size();

    m_road.functionMenu(kMenuHome);
    m_road.startFormInFront();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!form->isVisible());
    QCOMPARE(m_road.answers->seen().mid(boxesBefore), QStringList({QStringLiteral("Funzionalità")}));
    QVERIFY(!form->pFunctionThread);
    QVERIFY(!CommonArea->pFunctionThread);
    QTRY_VERIFY_WITH_TIMEOUT(!thread, 30000);
    QCOMPARE(serviceReports(), reportsBefore);
}

// Inizio from the heater's manual procedure, then the road test of the
// vehicle chosen again, its terms refused: the refusal opens no road test
// and leads to the main screen, and the procedure left by Inizio does not
// come back in front in its place, nor is any of it alive.
void TestFunctionWays::refusedTermsBringNoProcedureBack()
{
    if (QTest::currentTestFailed())
        return;
    QPointer<TManualProcForm> procedure;
    heaterProcedure(&procedure);
    if (QTest::currentTestFailed())
        return;
    m_road.functionMenu(kMenuHome);
    m_road.startFormInFront();
    if (QTest::currentTestFailed())
        return;

    // The terms not accepted yet, and refused as they come: Return on the
    // choice they open with, "Non accetto".
    const QString terms = QStringLiteral("#rdbtnAcceptButton");
    QFile::remove(termspage::agreementFile());
    QVERIFY(!QFile::exists(termspage::agreementFile()));
    m_road.answers->set(terms, {Qt::Key_Return});
    const qsizetype termsBefore = m_road.answers->seen().count(terms);
    const auto refused = [&] { return m_road.answers->seen().count(terms) > termsBefore; };

    // The selection comes back on the test bench's function menu.
    toTheSelection();
    if (QTest::currentTestFailed())
        return;
    for (const char* row : {"Prova su strada", "Iniezione"}) {
        choose(QString::fromLatin1(row));
        if (QTest::currentTestFailed())
            return;
    }
    // Its engine, note and connector screen, each by Return once the
    // selection has settled in front, until the road test asks for the terms.
    for (int i = 0; i < 8 && !refused(); ++i) {
        QTRY_VERIFY_WITH_TIMEOUT(refused()
                                     || (main()->keyForm() == selection() && !QApplication::activeModalWidget()),
                                 30000);
        if (refused())
            break;
        const int step = selection()->iStep;
        pressKey(Qt::Key_Return);
        QVERIFY(QTest::qWaitFor(
            [&] { return refused() || selection()->iStep != step || QApplication::activeModalWidget(); }, 30000));
    }
    QTRY_VERIFY_WITH_TIMEOUT(refused(), 30000);

    // No road test; the main screen is in front, no form over it, the
    // procedure's page least of all.
    QTRY_VERIFY2_WITH_TIMEOUT(!main()->keyForm() && !QApplication::activeModalWidget(),
                              qPrintable(keypad::describe(main()->keyForm())), 30000);
    QVERIFY(!main()->roadTestForm);
    QVERIFY(!procedure);
    QVERIFY(!main()->functionForm);
    QVERIFY(main()->findChildren<TManualProcForm*>().isEmpty());
    QVERIFY(!CommonArea->pKvomThread);
    for (const QGenericForm* form : main()->findChildren<QGenericForm*>())
        QVERIFY2(!form->isVisible(), qPrintable(form->objectName()));
    // And it takes the keys: Return on its first button opens the start
    // form.
    pressKey(Qt::Key_Return);
    m_road.startFormInFront();
}

// The module dies in the middle of the system's upload (the load fails,
// -14) and the mechanic opens the settings editor by F11 at once, in the
// second the diagnosis takes to give up: the diagnosis goes behind the
// editor, and the selection its close shows comes under the editor, which
// keeps the front (no strip of it beside another screen) and the keys, also
// once the module is back.
void TestFunctionWays::editorKeepsTheFrontAfterAFailedLoad()
{
    if (QTest::currentTestFailed())
        return;
    toTheSelection();
    if (QTest::currentTestFailed())
        return;
    const QString link = m_road.sim().linkPath();
    m_road.sim().hangUpAt(QStringLiteral("WRITE"));

    // The second before the diagnosis gives up runs at the tester's own
    // pace, three times over, so that the editor comes within it however
    // busy the machine; the rest of the walk at the test's pace.
    const double pace = TClock::scale();
    int loadError = 0;
    m_road.menuChoice(kMenuSettings);
    m_road.answers->set(QStringLiteral("Errore durante il caricamento"), {Qt::Key_Return, Qt::Key_F11}, QString(),
                        [&loadError] {
                            if (CommonArea && CommonArea->pKvomThread)
                                loadError = CommonArea->pKvomThread->iErrorCode.load();
                            TClock::setScale(3.0);
                        });
    m_road.diagnoseByTheSelectionButton();
    if (QTest::currentTestFailed())
        return;
    const QPointer<QGenericForm> diagnosis = main()->diagnosiForm;
    QTRY_VERIFY_WITH_TIMEOUT(main()->configForm && main()->keyForm() == main()->configForm
                                 && !QApplication::activeModalWidget(),
                             60000);
    const bool diagnosisBehind = diagnosis;
    TClock::setScale(pace);
    QCOMPARE(loadError, -14);
    auto* editor = qobject_cast<TConfigForm*>(main()->configForm);
    QVERIFY(editor);
    if (!diagnosisBehind)
        QSKIP("the diagnosis gave up before the editor came: the machine was too slow to show the way");

    // The editor in front, over the whole of its place, and taking the keys.
    const auto editorInFront = [&] {
        if (main()->keyForm() != editor || QApplication::activeModalWidget())
            return false;
        const QRect place = QRect(editor->mapTo(main(), QPoint(0, 0)), editor->size()) & main()->rect();
        for (const QPoint& at : {place.center(), place.topLeft() + QPoint(2, 2), place.topRight() + QPoint(-2, 2),
                                 place.bottomLeft() + QPoint(2, -2), place.bottomRight() + QPoint(-2, -2)}) {
            const QWidget* shown = main()->childAt(at);
            if (shown != editor && !editor->isAncestorOf(shown))
                return false;
        }
        return true;
    };
    const auto takesKeys = [&] {
        QListWidget* groups = editor->groupList();
        QVERIFY(groups && groups->isVisible() && groups->count() > 1);
        const int row = groups->currentRow();
        pressKey(Qt::Key_Down);
        QTRY_VERIFY2(groups->currentRow() != row, qPrintable(keypad::describe(main()->keyForm())));
        pressKey(Qt::Key_Up);
        QTRY_COMPARE(groups->currentRow(), row);
    };

    // The diagnosis gives up and goes, the selection under the editor.
    QTRY_VERIFY_WITH_TIMEOUT(!diagnosis && !main()->diagnosiForm, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(selection()->isVisible(), 30000);
    QVERIFY2(editorInFront(), qPrintable(keypad::describe(main()->keyForm())));
    takesKeys();
    if (QTest::currentTestFailed())
        return;

    // The module back: nothing comes over the editor.
    m_road.sim().stop();
    QString error;
    QVERIFY2(m_road.sim().start(link, &error), qPrintable(error));
    QTest::qWait(2000);
    QVERIFY2(editorInFront(), qPrintable(keypad::describe(main()->keyForm())));
    takesKeys();
}

// "Check-up veicolo" of the test bench started from its connector screen:
// the heater's units come first, both serviced by hand. The first procedure
// whose page is shown is the one the run waits on: *out (one without its
// page would be left by Escape and the next awaited).
static void runToTheHeatersPage(Road& road, TSelFendraForm* form, QPointer<TManualProcForm>* out)
{
    *out = nullptr;
    frmMainForm* main = road.main();
    QTRY_VERIFY_WITH_TIMEOUT(form->iStep == 9 && form->connDC_ImageCar3d->isVisible()
                                 && !QApplication::activeModalWidget() && form->pFunctionThread,
                             60000);
    pressKey(Qt::Key_Return);
    for (int procedures = 0; procedures < 2; ++procedures) {
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<TManualProcForm*>(main->functionForm) && main->keyForm() == main->functionForm
                                     && !QApplication::activeModalWidget(),
                                 60000);
        auto* procedure = qobject_cast<TManualProcForm*>(main->functionForm);
        QTRY_VERIFY_WITH_TIMEOUT(!procedure->portReopening() && !procedure->pageLoading()
                                     && !QApplication::activeModalWidget(),
                                 60000);
        if (!procedure->pageOnScreen().isEmpty()) {
            *out = procedure;
            QVERIFY(form->pFunctionThread && form->pFunctionThread->onManualProcedure());
            return;
        }
        const QPointer<TManualProcForm> left = procedure;
        pressKey(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!left, 30000);
    }
    QFAIL("no procedure page shown by the run");
}

// The text of the service report filed since `before`.
static QString filedText(const QStringList& before, const QStringList& now)
{
    for (const QString& name : now) {
        if (!before.contains(name))
            return QString::fromLatin1(
                testsupport::readFile(QDir(TLast50Index::reportFolder(TLast50Index::Service)).filePath(name)));
    }
    return QString();
}

void TestFunctionWays::homeOnAServiceRunsManualStep_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("Inizio, the run kept") << QStringLiteral("no");
    QTest::newRow("Inizio, the run stopped") << QStringLiteral("yes");
    QTest::newRow("switched off") << QStringLiteral("switch-off");
}

// A service run waiting on its manual procedure, F11 -> Inizio: the run's
// own stop question, once. No: Inizio is off, the procedure stays in front
// and takes the keys. Yes: the run ends as its own stop ends it ("Spegnere
// il quadro", the report filed once with the stop's line), the procedure
// goes, the start form is in front, and nothing of the run is left alive.
void TestFunctionWays::homeOnAServiceRunsManualStep()
{
    QFETCH(QString, way);
    if (QTest::currentTestFailed())
        return;
    testBenchMenus();
    if (QTest::currentTestFailed())
        return;
    choose(QStringLiteral("Funzioni di servizio"));
    if (QTest::currentTestFailed())
        return;
    choose(QStringLiteral("Check-up"));
    if (QTest::currentTestFailed())
        return;
    const QString stop = QStringLiteral("terminare?");
    const QString outcome = QStringLiteral("andata a buon");
    m_road.answers->set(QStringLiteral("Verificare"), {Qt::Key_Return});
    m_road.answers->set(QStringLiteral("File non trovato"), {Qt::Key_Return});
    m_road.answers->set(outcome, {Qt::Key_Return});
    m_road.answers->set(stop, {way == QLatin1String("yes") ? Qt::Key_Return : Qt::Key_Escape});
    // The heater's page is the run's first manual step: a stop there leaves
    // nothing done, and the run says so before "Spegnere il quadro".
    const QString nothingDone = QStringLiteral("Nessuna operazione eseguita");
    m_road.answers->set(nothingDone, {Qt::Key_Return});
    TSelFendraForm* form = selection();
    QPointer<TManualProcForm> procedure;
    runToTheHeatersPage(m_road, form, &procedure);
    if (QTest::currentTestFailed())
        return;
    const QPointer<TFunctionThread> thread = form->pFunctionThread;
    const QStringList reportsBefore = serviceReports();
    const qsizetype boxesBefore = m_road.answers->seen().size();

    if (way == QLatin1String("switch-off")) {
        // The program's loop ends: run inside it, and look at what is left
        // as it ends.
        m_road.menuChoice(kMenuSwitchOff);
        QStringList filedAtTheEnd;
        bool procedureAlive = true;
        bool runAlive = true;
        connect(qApp, &QCoreApplication::aboutToQuit, this, [&] {
            filedAtTheEnd = serviceReports();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            procedureAlive = procedure || main()->functionForm;
            runAlive = thread && !thread->isFinished() && !thread->killRequested();
        });
        QTimer::singleShot(0, this, [] { pressKey(Qt::Key_F11); });
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        guard.start(120000);
        const int ended = QCoreApplication::exec();
        disconnect(qApp, &QCoreApplication::aboutToQuit, this, nullptr);
        QCOMPARE(ended, 0);
        const QStringList seen = m_road.answers->seen().mid(boxesBefore);
        QCOMPARE(seen.count(stop), 0);
        QCOMPARE(seen.count(outcome), 0);
        QCOMPARE(seen.count(QStringLiteral("Spegnere il quadro")), 1);
        QCOMPARE(filedAtTheEnd.size(), reportsBefore.size() + 1);
        QVERIFY2(filedText(reportsBefore, filedAtTheEnd).contains(tpmsroad::reportText("FUNZIONE INTERROTTA DALL'UTENTE ")),
                 qPrintable(filedText(reportsBefore, filedAtTheEnd)));
        QVERIFY(!procedureAlive);
        QVERIFY(!runAlive);
        return;
    }
    m_road.functionMenu(kMenuHome);
    QTRY_VERIFY_WITH_TIMEOUT(m_road.answers->seen().mid(boxesBefore).contains(stop), 30000);
    if (way == QLatin1String("no")) {
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 30000);
        QTest::qWait(500);
        QVERIFY(procedure);
        QCOMPARE(main()->keyForm(), procedure.data());
        QVERIFY(procedure->isVisible() && !procedure->pageOnScreen().isEmpty());
        QVERIFY(!main()->initStartForm || !main()->initStartForm->isVisible());
        QVERIFY(form->pFunctionThread == thread && thread->onManualProcedure());
        QCOMPARE(m_road.answers->seen().mid(boxesBefore),
                 QStringList({QStringLiteral("Funzionalità"), stop}));
        // The keys go to the procedure: Return leaves it, and the run asks
        // the step's outcome.
        const qsizetype outcomes = m_road.answers->seen().count(outcome);
        pressKey(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(m_road.answers->seen().count(outcome) == outcomes + 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!procedure, 30000);
        QCOMPARE(serviceReports(), reportsBefore);
        // The run's screen comes back as the procedure found it: no menu of
        // the vehicle under the results, where it would hide the run's line.
        QTRY_VERIFY_WITH_TIMEOUT(main()->keyForm() == form && form->isVisible(), 30000);
        QVERIFY(!form->lwFunctionResults->isHidden());
        QVERIFY(form->lstbxSelectBoxFunction->isHidden());
        QVERIFY(form->lstbxSelectBox->isHidden());
        return;
    }
    m_road.startFormInFront();
    if (QTest::currentTestFailed())
        return;
    const QStringList seen = m_road.answers->seen().mid(boxesBefore);
    QCOMPARE(seen.count(stop), 1);
    QCOMPARE(seen.count(nothingDone), 1);
    QCOMPARE(seen.count(QStringLiteral("Spegnere il quadro")), 1);
    QVERIFY(seen.indexOf(nothingDone) < seen.indexOf(QStringLiteral("Spegnere il quadro")));
    QCOMPARE(seen.count(outcome), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!procedure, 30000);
    QVERIFY(!main()->functionForm);
    QVERIFY(!form->isVisible());
    QVERIFY(!form->pFunctionThread);
    QVERIFY(!CommonArea->pFunctionThread);
    QTRY_VERIFY_WITH_TIMEOUT(!thread, 30000);
    const QStringList reports = serviceReports();
    QCOMPARE(reports.size(), reportsBefore.size() + 1);
    const QString text = filedText(reportsBefore, reports);
    QVERIFY2(text.contains(tpmsroad::reportText("FUNZIONE INTERROTTA DALL'UTENTE ")), qPrintable(text));
    // Nothing of the run waits to show up later.
    QTest::qWait(1000);
    QCOMPARE(main()->keyForm(), static_cast<QGenericForm*>(m_road.start()));
    QVERIFY(!QApplication::activeModalWidget());
}
