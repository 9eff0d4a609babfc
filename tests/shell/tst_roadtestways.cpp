// The ways out of a road test and of a diagnosis, on the real main window of
// the demo installation over the module emulator, by keys given through the
// window system. From the road test by "Inizio" of the function menu (F11),
// stopped or recording: a link going on is asked about (stop it?) and a
// recording not saved is offered for saving, once; kept, the road test stays
// in front recording; otherwise the road test and its module thread are
// gone, the start form is in front and takes the keys. A recording saved by
// F5 is not asked about again by Escape, Inizio or the switch-off, nor filed
// twice. From a diagnosis by Inizio: its report is filed on the way out with
// its closing line, the form and its thread gone, so that nothing of it opens
// a box later over the screens that follow (the road test, the settings
// editor opened from it by F11); nor does a road test left by "Inizio" come
// back in front as a later diagnosis files its report. A road test left
// by "Inizio" with the module silent: what it has to say of its link opens
// over neither the function menu nor a closing question. From a diagnosis by
// Escape: the report's prompts come over the diagnosis, and the selection
// only once the report is filed with their answers; the main screen never
// comes in front between them.

#include "core/globals.h"
#include "core/tclock.h"
#include "core/util.h"
#include "link/leggikvom1.h"
#include "selection/tinitstart.h"
#include "selection/tselfendra.h"
#include "services/last50index.h"
#include "shell/commonarea.h"
#include "shell/mainform.h"
#include "tests/support/demoroad.h"
#include "tests/support/demosession.h"
#include "tests/support/keypad.h"
#include "widgets/qgenericformmodal.h"
#include "widgets/tinputdata.h"
#include "widgets/tkeyselectlistbox.h"
#include "widgets/tlicenseagreement.h"
#include "widgets/tmessagebox.h"
#include "widgets/tselectbox.h"

#include "diagnosis/tdiagnosiform.h"
#include "roadtest/troadtestform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace roadtestways {

// The function menu's rows (shell/mainform_menu.cpp).
constexpr int kMenuHome = 0;
constexpr int kMenuSettings = 7;
constexpr int kMenuSwitchOff = 8;

using demoroad::newestRecording;

QString newestReport()
{
    return TLast50Index(TLast50Index::Diagnosis).entry(1).strFile;
}

using demoroad::recordingsListed;

// Whether the newest diagnosis report holds a text (given in Italian, as
// the report's rows are written).
bool newestReportHolds(const QString& install, const char* italian)
{
    QFile file(QDir(install).filePath(newestReport()));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return QString::fromLatin1(file.readAll())
        .contains(TInternationalizator::getAsciiUnicodedString(QString::fromUtf8(italian)));
}

} // namespace roadtestways

class TestRoadTestWays : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void homeFromTheRoadTest_data();
    void homeFromTheRoadTest();
    void homeFromADiagnosisLeavesNothingBehind();
    void diagnosisAfterHomeFromTheRoadTest();
    void savedRecordingIsNotAskedAgain_data();
    void savedRecordingIsNotAskedAgain();
    void escapeFromADiagnosisAsksBeforeTheSelection();
    void homeWithTheModuleSilent();

private:
    // Answers the boxes as they come: the terms page accepted, the closing
    // questions by the keys given (Escape once they are used up), the
    // prompts (comment, km, plate) given a text; the other boxes confirmed.
    void answerBoxes();
    // F11 and the menu's row `row`.
    void functionMenu(int row);
    // From the start form to the vehicle's road test, recording.
    void enterRoadTest();
    // The start form in front, nothing over it, taking the keys; no road
    // test, no diagnosis, no module thread behind it.
    void startFormTakesKeys();
    // From the start form to the diagnosis of system 101, in front with
    // nothing over it; *out is the form.
    void diagnosisInFront(QPointer<TDiagnosiForm>* out);
    // F11 and "Spegnimento strumento", inside the program's loop, which the
    // end ends; the loop's exit code (99: the end never came).
    int switchOffByMenu();

    std::unique_ptr<demoroad::DemoSession> m_session;
    QTimer m_driver;
    QList<int> m_closeKeys;
    int m_asked = 0;
    int m_prompts = 0;
    // Whether a road test was on show under the last prompt.
    bool m_roadUnderPrompt = false;
    // Whether every prompt came over a diagnosis in front.
    bool m_diagnosisUnderPrompts = true;
    // Return on "Spegnere il quadro" (the diagnosis's stop) by key.
    bool m_ignitionByKey = false;
    // The boxes that opened over the function menu or a closing question.
    QStringList m_overQuestion;
    // How long (driver ticks) a closing question is left before its key.
    int m_questionWaitTicks = 0;
    QPointer<QWidget> m_questionShown;
    int m_questionTicks = 0;
    frmMainForm* main() const { return m_session ? m_session->main : nullptr; }
};

void TestRoadTestWays::init()
{
    m_closeKeys.clear();
    m_asked = 0;
    m_prompts = 0;
    m_roadUnderPrompt = false;
    m_diagnosisUnderPrompts = true;
    m_ignitionByKey = false;
    m_overQuestion.clear();
    m_questionWaitTicks = 0;
    m_questionShown = nullptr;
    m_questionTicks = 0;
    m_session = std::make_unique<demoroad::DemoSession>(0.2);
    if (QTest::currentTestFailed())
        return;
    answerBoxes();
    demoroad::openMainWindow(&m_session->main);
}

void TestRoadTestWays::cleanup()
{
    m_driver.stop();
    m_driver.disconnect();
    QGenericFormModal::setModalAnswerer({});
    for (int i = 0; i < 5; ++i) {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
        QCoreApplication::processEvents();
    }
    m_session.reset();
}

void TestRoadTestWays::answerBoxes()
{
    QGenericFormModal::setModalAnswerer([this](QGenericFormModal* d) -> TModalAnswer {
        auto* box = qobject_cast<TMessageBox*>(d);
        const QWidget* front = QApplication::activeModalWidget();
        if (front && front != d && front->isVisible()
            && (qobject_cast<const TSystemSelectBox*>(front) || front->objectName() == QLatin1String("closeQuestion")))
            m_overQuestion << QStringLiteral("%1 over %2 %3")
                                  .arg(QString::fromLatin1(d->metaObject()->className()),
                                       QString::fromLatin1(front->metaObject()->className()), front->objectName());
        if (qobject_cast<TSelectBox*>(d) || qobject_cast<TLicenseAgreement*>(d) || qobject_cast<TInputData*>(d)
            || d->objectName() == QLatin1String("closeQuestion")
            || (m_ignitionByKey && box && box->containText(QStringLiteral("Spegnere il quadro"))))
            return {};
        return {true, 1, 0};
    });
    connect(&m_driver, &QTimer::timeout, this, [this] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (auto* page = qobject_cast<TLicenseAgreement*>(modal)) {
            keypad::keyClick(page, Qt::Key_Right);
            keypad::keyClick(page, Qt::Key_Return);
        } else if (auto* input = qobject_cast<TInputData*>(modal)) {
            ++m_prompts;
            m_roadUnderPrompt = main()->roadTestForm && main()->roadTestForm->isVisible();
            if (auto* diagnosis = main()->diagnosiForm; !input->parentWidget() || input->parentWidget() == diagnosis)
                m_diagnosisUnderPrompts = m_diagnosisUnderPrompts && diagnosis && diagnosis->isVisible()
                                          && main()->keyForm() == diagnosis;
            input->field()->setText(QStringLiteral("12345"));
            keypad::keyClick(input->field(), Qt::Key_Return);
        } else if (modal->objectName() == QLatin1String("closeQuestion")) {
            if (modal != m_questionShown) {
                m_questionShown = modal;
                m_questionTicks = 0;
            }
            if (++m_questionTicks <= m_questionWaitTicks)
                return;
            m_questionShown = nullptr;
            ++m_asked;
            keypad::keyClick(modal, m_closeKeys.isEmpty() ? int(Qt::Key_Escape) : m_closeKeys.takeFirst());
        } else if (auto* box = qobject_cast<TMessageBox*>(modal);
                   m_ignitionByKey && box && box->containText(QStringLiteral("Spegnere il quadro"))) {
            keypad::strike(Qt::Key_Return, box);
        }
    });
    m_driver.start(50);
}

void TestRoadTestWays::functionMenu(int row)
{
    QTimer menu;
    connect(&menu, &QTimer::timeout, this, [&menu, row] {
        auto* box = qobject_cast<TSystemSelectBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        menu.stop();
        for (int i = 0; i < row; ++i)
            keypad::strike(Qt::Key_Down, box);
        keypad::strike(Qt::Key_Return, box);
    });
    menu.start(50);
    keypad::strike(Qt::Key_F11, main());
    QTRY_VERIFY_WITH_TIMEOUT(!menu.isActive(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!qobject_cast<TSystemSelectBox*>(QApplication::activeModalWidget()), 20000);
}

void TestRoadTestWays::enterRoadTest()
{
    frmMainForm* window = main();
    QVERIFY(window);
    demoroad::walkToSelection(window);
    if (QTest::currentTestFailed())
        return;
    TRoadTestForm* road = nullptr;
    demoroad::enterRoadTest(window, &road);
    QVERIFY(road);
    QTRY_VERIFY_WITH_TIMEOUT(window->keyForm() == road && !QApplication::activeModalWidget(), 20000);
}

void TestRoadTestWays::diagnosisInFront(QPointer<TDiagnosiForm>* out)
{
    *out = nullptr;
    frmMainForm* window = main();
    demoroad::walkToSelection(window);
    if (QTest::currentTestFailed())
        return;
    TDiagnosiForm* entered = nullptr;
    demoroad::enterDiagnosis(window, &entered);
    *out = entered;
    QVERIFY(*out);
    QTRY_VERIFY_WITH_TIMEOUT(window->keyForm() == *out && !QApplication::activeModalWidget(), 30000);
}

void TestRoadTestWays::startFormTakesKeys()
{
    frmMainForm* window = main();
    QTRY_VERIFY_WITH_TIMEOUT(window->initStartForm && window->initStartForm->isVisible()
                                 && window->keyForm() == window->initStartForm && !QApplication::activeModalWidget(),
                             30000);
    QVERIFY(!window->roadTestForm);
    QVERIFY(!window->diagnosiForm);
    QVERIFY(!CommonArea->pKvomThread);
    auto* start = qobject_cast<TInitStartForm*>(window->initStartForm);
    QVERIFY(start && start->lstbxSelectBox->isVisible());
    const int row = start->lstbxSelectBox->currentRow();
    keypad::strike(Qt::Key_Down, window);
    QTRY_COMPARE(start->lstbxSelectBox->currentRow(), row + 1);
    keypad::strike(Qt::Key_Up, window);
    QTRY_COMPARE(start->lstbxSelectBox->currentRow(), row);
}

int TestRoadTestWays::switchOffByMenu()
{
    QTimer menu;
    connect(&menu, &QTimer::timeout, this, [&menu] {
        auto* box = qobject_cast<TSystemSelectBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        menu.stop();
        for (int i = 0; i < roadtestways::kMenuSwitchOff; ++i)
            keypad::keyClick(box, Qt::Key_Down);
        keypad::keyClick(box, Qt::Key_Return);
    });
    menu.start(50);
    QTimer::singleShot(0, main(), [this] { keypad::strike(Qt::Key_F11, main()); });
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(120000);
    return QCoreApplication::exec();
}

void TestRoadTestWays::homeFromTheRoadTest_data()
{
    // Escape first: the recording stopped by its own key (not saved: it is
    // asked about). The keys on "stop the link?" and "save the test?".
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<bool>("filed");
    QTest::addColumn<bool>("left");
    QTest::newRow("stopped, not saved") << true << QList<int>{Qt::Key_Escape} << false << true;
    QTest::newRow("stopped, saved") << true << QList<int>{Qt::Key_Return} << true << true;
    QTest::newRow("recording, saved") << false << QList<int>{Qt::Key_Return, Qt::Key_Return} << true << true;
    QTest::newRow("recording, not saved") << false << QList<int>{Qt::Key_Return, Qt::Key_Escape} << false << true;
    QTest::newRow("recording, kept") << false << QList<int>{Qt::Key_Escape} << false << false;
}

void TestRoadTestWays::homeFromTheRoadTest()
{
    QFETCH(bool, stopped);
    QFETCH(QList<int>, keys);
    QFETCH(bool, filed);
    QFETCH(bool, left);
    enterRoadTest();
    if (QTest::currentTestFailed())
        return;
    QPointer<TRoadTestForm> road = qobject_cast<TRoadTestForm*>(main()->roadTestForm);
    if (stopped) {
        keypad::strike(Qt::Key_Escape, main());
        QTRY_VERIFY_WITH_TIMEOUT(!road->timerUpdateDati->isActive() && !CommonArea->pKvomThread->isRunning()
                                     && !QApplication::activeModalWidget(),
                                 30000);
        QCOMPARE(main()->keyForm(), road.data());
    }
    const QString before = roadtestways::newestRecording();
    m_closeKeys = keys;
    functionMenu(roadtestways::kMenuHome);
    if (QTest::currentTestFailed())
        return;
    if (left) {
        startFormTakesKeys();
        QVERIFY(!road);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 20000);
        QVERIFY(road && road->isVisible());
        QCOMPARE(main()->keyForm(), road.data());
        const int count = road->chain.count();
        QVERIFY(QTest::qWaitFor([&] { return road->chain.count() > count; }, 30000));
    }
    QCOMPARE(m_asked, int(keys.size()));
    if (filed)
        QVERIFY2(roadtestways::newestRecording() != before && !roadtestways::newestRecording().isEmpty(),
                 qPrintable(roadtestways::newestRecording()));
    else
        QCOMPARE(roadtestways::newestRecording(), before);
}

// A diagnosis left by "Inizio" files its report then (km, plate asked
// while the mechanic is there), not later from behind the screens that
// follow: the road test, and F11 "Impostazioni" over it.
void TestRoadTestWays::homeFromADiagnosisLeavesNothingBehind()
{
    frmMainForm* window = main();
    QVERIFY(window);
    QPointer<TDiagnosiForm> diagnosis;
    diagnosisInFront(&diagnosis);
    if (QTest::currentTestFailed())
        return;
    const QString before = roadtestways::newestReport();
    // An imported wheel code ends with the diagnosis that was to write it.
    CommonArea->strTpmsIdFrontLeft = QStringLiteral("1A2B3C01");

    functionMenu(roadtestways::kMenuHome);
    if (QTest::currentTestFailed())
        return;
    startFormTakesKeys();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!diagnosis);
    QVERIFY(CommonArea->strTpmsIdFrontLeft.isEmpty());
    QVERIFY2(roadtestways::newestReport() != before && !roadtestways::newestReport().isEmpty(),
             qPrintable(roadtestways::newestReport()));
    // Ended by the mechanic, as Escape and the switch-off end it.
    QVERIFY(roadtestways::newestReportHolds(m_session->install.path(), "COMUNICAZIONE INTERROTTA DALL'UTENTE"));

    // The start form's first row again, to the vehicle's road test.
    const int prompts = m_prompts;
    keypad::strike(Qt::Key_Return, window);
    QTRY_VERIFY(window->initFendraForm && window->initFendraForm->isVisible());
    keypad::strike(Qt::Key_Return, window);
    QTRY_VERIFY(window->selFendraForm && window->selFendraForm->isVisible());
    TRoadTestForm* road = nullptr;
    demoroad::enterRoadTest(window, &road);
    QVERIFY(road);
    QTRY_VERIFY_WITH_TIMEOUT(window->keyForm() == road && !QApplication::activeModalWidget(), 30000);
    QVERIFY(!window->diagnosiForm);

    functionMenu(roadtestways::kMenuSettings);
    QTRY_VERIFY_WITH_TIMEOUT(window->configForm && window->keyForm() == window->configForm, 20000);
    QVERIFY(!window->diagnosiForm);
    QCOMPARE(m_prompts, prompts);
}

// The road test left by "Inizio", a diagnosis of the vehicle entered and
// left by Escape: as the diagnosis hides to file its report, nothing of the
// road test comes in front, and the report's prompts come over no road test.
void TestRoadTestWays::diagnosisAfterHomeFromTheRoadTest()
{
    enterRoadTest();
    if (QTest::currentTestFailed())
        return;
    m_closeKeys = {Qt::Key_Return, Qt::Key_Escape};
    functionMenu(roadtestways::kMenuHome);
    if (QTest::currentTestFailed())
        return;
    startFormTakesKeys();
    if (QTest::currentTestFailed())
        return;
    frmMainForm* window = main();
    QPointer<TDiagnosiForm> diagnosis;
    diagnosisInFront(&diagnosis);
    if (QTest::currentTestFailed())
        return;
    const int prompts = m_prompts;
    for (int i = 0; i < 3 && diagnosis && m_prompts == prompts; ++i) {
        if (window->keyForm() == diagnosis && !QApplication::activeModalWidget())
            keypad::strike(Qt::Key_Escape, window);
        (void)QTest::qWaitFor([&] { return !diagnosis || m_prompts != prompts; }, 20000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!window->diagnosiForm && !QApplication::activeModalWidget(), 30000);
    QVERIFY(m_prompts > prompts);
    QVERIFY(!m_roadUnderPrompt);
    QVERIFY(!window->roadTestForm);
    QTRY_VERIFY_WITH_TIMEOUT(window->keyForm() == window->selFendraForm, 20000);
}

void TestRoadTestWays::savedRecordingIsNotAskedAgain_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("Escape") << "escape";
    QTest::newRow("Inizio") << "home";
    QTest::newRow("switch-off") << "switch-off";
}

// A recording stopped and saved by F5 (its comment given): whichever way
// the road test is left, nothing is asked and nothing is filed again.
void TestRoadTestWays::savedRecordingIsNotAskedAgain()
{
    QFETCH(QString, way);
    enterRoadTest();
    if (QTest::currentTestFailed())
        return;
    QPointer<TRoadTestForm> road = qobject_cast<TRoadTestForm*>(main()->roadTestForm);
    keypad::strike(Qt::Key_Escape, main());
    QTRY_VERIFY_WITH_TIMEOUT(!road->timerUpdateDati->isActive() && !CommonArea->pKvomThread->isRunning()
                                 && !QApplication::activeModalWidget(),
                             30000);
    const QString before = roadtestways::newestRecording();
    const int listed = roadtestways::recordingsListed();
    const int prompts = m_prompts;
    keypad::strike(Qt::Key_F5, main());
    QTRY_VERIFY_WITH_TIMEOUT(roadtestways::newestRecording() != before && !QApplication::activeModalWidget(), 30000);
    QCOMPARE(m_prompts, prompts + 1);
    const QString saved = roadtestways::newestRecording();
    QCOMPARE(roadtestways::recordingsListed(), std::min(listed + 1, int(TLast50Index::kEntries)));

    if (way == QLatin1String("escape")) {
        keypad::strike(Qt::Key_Escape, main());
        QTRY_VERIFY_WITH_TIMEOUT(!main()->roadTestForm && !QApplication::activeModalWidget(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(main()->keyForm() == main()->selFendraForm, 20000);
    } else if (way == QLatin1String("home")) {
        functionMenu(roadtestways::kMenuHome);
        if (QTest::currentTestFailed())
            return;
        startFormTakesKeys();
    } else {
        QCOMPARE(switchOffByMenu(), 0);
    }
    QCOMPARE(m_asked, 0);
    QCOMPARE(m_prompts, prompts + 1);
    QCOMPARE(roadtestways::newestRecording(), saved);
    QCOMPARE(roadtestways::recordingsListed(), std::min(listed + 1, int(TLast50Index::kEntries)));
}

// A diagnosis left by Escape, Return given on "Spegnere il quadro": the
// report's prompts come while the diagnosis is in front, the report is
// filed with their answers, and only then does the selection come; the
// main screen is never in front meanwhile (a key there would open one of
// its screens under the prompts).
void TestRoadTestWays::escapeFromADiagnosisAsksBeforeTheSelection()
{
    frmMainForm* window = main();
    QVERIFY(window);
    QPointer<TDiagnosiForm> diagnosis;
    diagnosisInFront(&diagnosis);
    if (QTest::currentTestFailed())
        return;
    const QString before = roadtestways::newestReport();
    const int prompts = m_prompts;
    // The main screen in front, or the selection before the prompts.
    bool otherScreenEarly = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        const QGenericForm* front = window->keyForm();
        if (!front || (front == window->selFendraForm && m_prompts == prompts))
            otherScreenEarly = true;
    });
    watch.start(5);
    m_ignitionByKey = true;
    keypad::strike(Qt::Key_Escape, window);
    QTRY_VERIFY_WITH_TIMEOUT(!window->diagnosiForm && window->keyForm() == window->selFendraForm
                                 && !QApplication::activeModalWidget(),
                             60000);
    watch.stop();
    QVERIFY(m_prompts > prompts);
    QVERIFY(m_diagnosisUnderPrompts);
    QVERIFY(!otherScreenEarly);
    QVERIFY2(roadtestways::newestReport() != before && !roadtestways::newestReport().isEmpty(),
             qPrintable(roadtestways::newestReport()));
    QVERIFY(roadtestways::newestReportHolds(m_session->install.path(), "12345"));
    QVERIFY(roadtestways::newestReportHolds(m_session->install.path(), "COMUNICAZIONE INTERROTTA DALL'UTENTE"));
}

// A road test entered with the module silent, F11 at once and "Inizio"
// chosen a while later: what the road test has to say of its link (the
// load's "Comunicazione in timeout!") opens over neither the function menu
// nor a closing question; the road test ends and the start form comes with
// the keys, no question asked twice.
void TestRoadTestWays::homeWithTheModuleSilent()
{
    frmMainForm* window = main();
    QVERIFY(window);
    demoroad::walkToSelection(window);
    if (QTest::currentTestFailed())
        return;
    m_session->sim.setAnswering(false);
    TRoadTestForm* opened = nullptr;
    demoroad::openRoadTest(window, &opened);
    QVERIFY(opened);
    const QPointer<TRoadTestForm> road(opened);
    m_closeKeys = {Qt::Key_Return, Qt::Key_Escape};
    m_questionWaitTicks = 20;
    // The menu is left open long enough for the load to give up under it.
    QTimer menu;
    int menuTicks = 0;
    connect(&menu, &QTimer::timeout, this, [&menu, &menuTicks] {
        auto* box = qobject_cast<TSystemSelectBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || ++menuTicks < 100)
            return;
        menu.stop();
        keypad::strike(Qt::Key_Return, box);
    });
    menu.start(50);
    keypad::strike(Qt::Key_F11, window);
    QTRY_VERIFY_WITH_TIMEOUT(!menu.isActive(), 30000);
    startFormTakesKeys();
    QVERIFY(!road);
    QVERIFY2(m_overQuestion.isEmpty(), qPrintable(m_overQuestion.join(QStringLiteral("; "))));
    QVERIFY2(m_asked <= 2, qPrintable(QString::number(m_asked)));
}

QTEST_MAIN(TestRoadTestWays)
#include "tst_roadtestways.moc"
