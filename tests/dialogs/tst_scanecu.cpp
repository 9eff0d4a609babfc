// The control-unit scan dialog against the in-process module emulator: the
// whole scan by keys (progress texts, infos being read, the list and the
// confirmed row), an empty scan, no control unit, a module error at the
// start, the link lost while scanning, the row texts and the result-code
// messages. Every box the dialog opens is answered (and its text kept) by
// the process-wide modal answerer; the scan dialog itself is driven by keys.

#include "core/globals.h"
#include "core/tclock.h"
#include "core/tparsestrings.h"
#include "dialogs/tactivationform.h"
#include "dialogs/tmoduleresult.h"
#include "dialogs/tscanecu.h"
#include "link/kvomtestrig.h"
#include "link/kvomtiming.h"
#include "shell/commonarea.h"
#include "tests/dialogs/textfixture.h"
#include "tests/link/kvominstallation.h"
#include "tests/support/boxkeys.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/guigap.h"
#include "tests/support/modulerig.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tlabel.h"
#include "widgets/tparameterlist.h"

#include <QtTest>

using namespace linktest;

namespace {

// Control units of the emulator: the first with code 0x1A and no second
// code, the second with only a second code (0x0010, looked up as 0x0110).
const QByteArray UNIT_A = "80010203A1A2A3A4A5A6A7A81A00FFFF";
const QByteArray UNIT_B = "00040506B1B2B3B4B5B6B7B8FFFF1000";

QByteArray scanScenario(const QByteArray& records, const QByteArray& link)
{
    return fixture::scenario() + "[scan]\nrecords=" + records
           + "\nmessage=12,0,0,2,0\ntexts=0:30\nprogress=0:30;0:30;0:30;0:30;0:30;0:30;0:30;0:30;0:31\n[link]\n" + link;
}

QStringList rows(TParameterList* list)
{
    QStringList out;
    for (int i = 0; i < list->Count(); ++i)
        out.append(list->GetDescription(i));
    return out;
}

const char* const SEARCH_DONE = "Scansione terminata con successo";
const char* const NO_UNIT_TEXT = "Non è stata trovata nessuna centralina. Verificare la connessione del cavo.";

} // namespace

class TestScanEcu : public QObject, protected ModuleBench
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void resultCodeTexts_data();
    void resultCodeTexts();
    void rowTexts_data();
    void rowTexts();
    void noScanAskedAnswersMinusOne();
    void scanListsUnitsAndAnswersTheConfirmedRow();
    void emptyScanKeepsOkDisabled();
    void noControlUnitOffersRetry();
    void moduleErrorAtStartAnswersMinusOne();
    void busyModuleEndsWithTheTimeoutBox();
    void idleWaitIsAStepOnTheClock();
    void vehicleLostWhileScanning();
    void designatedInfoWarnsOnce();
    void keysMoveInTheResultList();
    void unconfirmedCloseLeavesTheScreenLive();
    void dialogDestroyedWhileABoxWaits_data();
    void dialogDestroyedWhileABoxWaits();

private:
    // Prepares the emulator and the selected system; the worker runs.
    void prepare(const QByteArray& scenario, const QString& system = QStringLiteral("1"));
    // Runs exec; once `ready` holds while the dialog waits for the user,
    // `act` runs on it. Answers exec's result.
    int runScan(TScanEcu& dialog, std::function<bool(TScanEcu&)> ready, std::function<void(TScanEcu&)> act);
    bool boxShown(const QString& text) const;
    TScanEcu* makeDialog();

    dialogtest::Environment env;
    QStringList boxTexts;
    // A box with this text waits for keys.
    QString keptBox;
    QStringList progressSeen;
    bool readingSeen = false;
    QString shotPrefix;
    int shots = 0;
};

void TestScanEcu::initTestCase()
{
    QVERIFY(env.setUp(1));
    TKvomTiming::setScale(0.05);
    subDirLanguage = QStringLiteral("ita");
    QGenericFormModal::setModalAnswerer([this](QGenericFormModal* d) -> TModalAnswer {
        if (qobject_cast<TScanEcu*>(d))
            return {};
        if (auto* box = qobject_cast<TMessageBox*>(d)) {
            if (!keptBox.isEmpty() && box->getTextLabel()->text().simplified() == keptBox)
                return {};
            boxTexts.append(box->getTextLabel()->text().simplified());
            if (!shotPrefix.isEmpty()) {
                box->show();
                dialogtest::saveScreen(box, shotPrefix + QStringLiteral("-box%1").arg(++shots));
            }
        }
        return {true, 1, 0};
    });
}

void TestScanEcu::cleanupTestCase()
{
    QGenericFormModal::setModalAnswerer({});
}

void TestScanEcu::init()
{
    QString error;
    QVERIFY2(openModule(error), qPrintable(error));
    QVERIFY(fixture::write(*data));
    QVERIFY(dialogtest::writeModuleTexts(strSubDirFiles));
    boxTexts.clear();
    keptBox.clear();
    progressSeen.clear();
    readingSeen = false;
    shotPrefix.clear();
    shots = 0;
    blKeyONDone = false;
    CommonArea->ecuScanList.clear();
    CommonArea->scanCarDatabase = TCarDatabase::null;
    CommonArea->pKvomThread = t;
}

void TestScanEcu::cleanup()
{
    dialogtest::dropPendingModalActions();
    TClock::setCurrent(nullptr);
    if (CommonArea)
        CommonArea->pKvomThread = nullptr;
    closeModule();
    // A test that shortens the link's waits further gets them back even when
    // it fails half-way.
    TKvomTiming::setScale(0.05);
}

void TestScanEcu::prepare(const QByteArray& scenario, const QString& system)
{
    link->sim.setScenario(parsedScenario(scenario));
    TCarDatabase car;
    car.strMarca = QStringLiteral("AURELIA");
    car.strNumeroSistema = system;
    car.strVariante = QStringLiteral("@A");
    car.strSettaggioMultiplexer = fixture::muxSetting();
    CommonArea->carDatabase = car;
    CommonArea->applyScanRequestRule();
    // A module already running its system: only the port is opened.
    t->setDebugMode(true);
    t->start();
}

TScanEcu* TestScanEcu::makeDialog()
{
    auto* d = new TScanEcu(nullptr, env.imageDir, scalefactory,
                           QStringLiteral("*** Ricerca centraline compatibili ***"));
    d->moveCenterParentWidget(false);
    return d;
}

int TestScanEcu::runScan(TScanEcu& dialog, std::function<bool(TScanEcu&)> ready,
                         std::function<void(TScanEcu&)> act)
{
    dialogtest::ModalWatchdog watchdog;
    auto* driver = new QTimer(&dialog);
    driver->setInterval(20);
    bool polled = false;
    bool infosEnabled = false;
    bool waitShot = false;
    const int dialogLoop = QThread::currentThread()->loopLevel() + 1;
    connect(driver, &QTimer::timeout, &dialog, [&, driver]() {
        // The infos are polled once a screen asks for them, as the
        // diagnosis does; the scan only reads what is enabled.
        if (!infosEnabled && dialog.pollTimer()->isActive())
            infosEnabled = enableAllLists(*t);
        const QString progress = dialog.messagesLabel()->text().simplified();
        if (!progress.isEmpty() && (progressSeen.isEmpty() || progressSeen.last() != progress))
            progressSeen.append(progress);
        for (int i = 0; i < dialog.infoList()->Count(); ++i) {
            if (dialog.infoList()->GetValue(i) == QLatin1String("In lettura"))
                readingSeen = true;
        }
        if (!waitShot && !shotPrefix.isEmpty()) {
            // The wait box of the connection step, shown without a loop of its own.
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<TMessageBox*>(w);
                if (box && box != &dialog && box->isVisible()
                    && box->getTextLabel()->text().contains(QLatin1String("Tentativo"))) {
                    waitShot = dialogtest::saveScreen(box, shotPrefix + QStringLiteral("-waitbox"));
                }
            }
        }
        if (!polled && dialog.pollTimer()->isActive() && !shotPrefix.isEmpty()) {
            polled = true;
            dialogtest::saveScreen(&dialog, shotPrefix + QStringLiteral("-scanning"));
        }
        // Keys go to the dialog's own loop only: not from inside the loop of
        // one of its boxes (answered, but its loop not yet left), where a
        // loaded machine can turn this timer while the dialog looks ready.
        if (QThread::currentThread()->loopLevel() == dialogLoop && QApplication::activeModalWidget() == &dialog
            && ready(dialog)) {
            driver->stop();
            act(dialog);
        }
    });
    driver->start();
    const int result = dialog.exec();
    driver->stop();
    return result;
}

bool TestScanEcu::boxShown(const QString& text) const
{
    return boxTexts.contains(text.simplified());
}

// ---------------------------------------------------------------------------

void TestScanEcu::resultCodeTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    const QString timeout = QStringLiteral("Comunicazione in timeout!\nImpossibile comunicare \ncon il modulo autodiagnosi.");
    const QString bluetooth = QStringLiteral(
        "Impossibile comunicare con il modulo bluetooth collegato al visualizzatore: verificare che sia collegato "
        "allo strumento e che il led sia acceso.");
    QTest::newRow("-1") << -1 << QStringLiteral("Impossibile comunicare\ncon il modulo autodiagnosi.");
    QTest::newRow("-4") << -4 << QStringLiteral("File su card\nmodulo autodiagnosi\ncorrotta.\nContattare service.");
    QTest::newRow("-5") << -5 << timeout;
    QTest::newRow("-11") << -11 << timeout;
    QTest::newRow("unlisted") << -3 << timeout;
    QTest::newRow("-7") << -7
                        << QStringLiteral("Impossibile cambiare la velocità di comunicazione\ncon il modulo autodiagnosi.");
    QTest::newRow("-8") << -8 << bluetooth;
    QTest::newRow("-10") << -10 << bluetooth;
    QTest::newRow("-9") << -9
                        << QStringLiteral("Il modulo bluetooth collegato al modulo autodiagnosi non risponde: "
                                          "verificare che sia collegato e che il led sia acceso.");
    QTest::newRow("-14") << -14 << QStringLiteral("Errore durante il caricamento del sistema autodiagnosi");
}

void TestScanEcu::resultCodeTexts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(TModuleResult::text(code), text);
    QVERIFY(TModuleResult::showMessage(nullptr, env.imageDir, scalefactory, code));
    QCOMPARE(boxTexts, QStringList{text.simplified()});
}

void TestScanEcu::rowTexts_data()
{
    QTest::addColumn<QByteArray>("tail");  // data bytes 8..11
    QTest::addColumn<unsigned int>("id");
    QTest::addColumn<QString>("row");
    QTest::newRow("first only") << QByteArray("1A00FFFF") << 5u << QStringLiteral("1A Motore ABC");
    QTest::newRow("both, second shifted") << QByteArray("1A001000") << 5u << QStringLiteral("1A Motore Cambio ABC");
    QTest::newRow("second only") << QByteArray("FFFF1000") << 5u << QStringLiteral("Cambio ABC");
    QTest::newRow("neither") << QByteArray("FFFFFFFF") << 5u << QStringLiteral("ABC");
    QTest::newRow("@ removed, unknown scan code") << QByteArray("1B00FFFF") << 77u << QStringLiteral("1B Freni ");
    QTest::newRow("second 0xFEFF wraps to 0x00FF") << QByteArray("FFFFFFFE") << 5u << QStringLiteral(" ABC");
}

void TestScanEcu::rowTexts()
{
    QFETCH(QByteArray, tail);
    QFETCH(unsigned int, id);
    QFETCH(QString, row);
    TEcuScanTypeA e;
    e.id = id;
    const QByteArray b = QByteArray::fromHex(tail);
    e.data[8] = static_cast<unsigned char>(b[0]);
    e.data[9] = static_cast<unsigned char>(b[1]);
    e.data[10] = static_cast<unsigned char>(b[2]);
    e.last = static_cast<unsigned char>(b[3]);
    const QString dir = strSubDirFiles + QStringLiteral("plugins/diagnosi/text/ita");
    TActivationForm::unpackTwin(dir + QStringLiteral("/ecu.txt"), dir + QStringLiteral("/ecu.zip"));
    TParseParStates ecu(dir + QStringLiteral("/ecu.txt"), false);
    TParseStrings scan(strSubDirFiles + QStringLiteral("plugins/text/ita/scan.txt"), false, 10, false);
    QCOMPARE(TScanEcu::rowText(e, &ecu, &scan), row);
}

void TestScanEcu::noScanAskedAnswersMinusOne()
{
    std::unique_ptr<TScanEcu> d(makeDialog());
    QCOMPARE(d->exec(), -1);
    QVERIFY(!d->isVisible());
    QCOMPARE(TScanEcu::runScan(nullptr, QStringLiteral("scan")), -1);
    // Without a module thread there is nothing to scan with either.
    prepare(scanScenario(UNIT_A, "scan_busy=1\n"));
    CommonArea->pKvomThread = nullptr;
    QCOMPARE(d->exec(), -1);
    QVERIFY(boxTexts.isEmpty());
    QVERIFY(link->sim.answeredRequests().isEmpty());
}

void TestScanEcu::scanListsUnitsAndAnswersTheConfirmedRow()
{
    prepare(scanScenario(UNIT_A + ";" + UNIT_B, "scan_busy=3\ninfo_reading=6\n"));
    shotPrefix = QStringLiteral("scanecu");
    std::unique_ptr<TScanEcu> d(makeDialog());
    QStringList listed;
    const int result = runScan(
        *d, [](TScanEcu& s) { return s.getButton(0)->isEnabled(); },
        [&](TScanEcu& s) {
            listed = rows(s.resultList());
            dialogtest::saveScreen(&s, QStringLiteral("scanecu-result"));
            dialogtest::keyTo(&s, Qt::Key_Down);
            dialogtest::keyTo(&s, Qt::Key_Return);
        });

    QCOMPARE(listed, QStringList({"1A Motore Iniezione", "Cambio Cambio automatico"}));
    QCOMPARE(result, 1);
    QCOMPARE(CommonArea->ecuScanList.size(), 2);
    QCOMPARE(CommonArea->ecuScanList[1].id, 0x060504u);
    QVERIFY(blKeyONDone);
    QVERIFY(boxShown(QStringLiteral("Ruotare la chiave \nin posizione ON")));
    QVERIFY(boxShown(QString::fromUtf8(SEARCH_DONE)));
    QVERIFY(!boxShown(QStringLiteral("Ruotare la chiave \nin posizione OFF")));
    // The progress text followed the module's messages; infos were read.
    QVERIFY2(progressSeen.contains(QStringLiteral("Ricerca centraline")), qPrintable(progressSeen.join('|')));
    QCOMPARE(progressSeen.last(), QStringLiteral("Lettura dati"));
    QVERIFY(readingSeen);
    QVERIFY(link->sim.answeredRequests().contains(QStringLiteral("SCANLIST")));
}

void TestScanEcu::emptyScanKeepsOkDisabled()
{
    prepare(scanScenario("", "scan_busy=2\n"));
    std::unique_ptr<TScanEcu> d(makeDialog());
    QStringList listed;
    bool stillOpen = false;
    const int result = runScan(
        *d, [](TScanEcu& s) { return s.resultList()->Count() > 0 && !s.pollTimer()->isActive()
                                     && s.getButton(2)->isEnabled(); },
        [&](TScanEcu& s) {
            listed = rows(s.resultList());
            dialogtest::saveScreen(&s, QStringLiteral("scanecu-empty"));
            dialogtest::keyTo(&s, Qt::Key_Return);  // OK is disabled
            stillOpen = s.isVisible();
            dialogtest::keyTo(&s, Qt::Key_Escape);
        });
    QCOMPARE(listed, QStringList{"Nessuna centralina compatibile trovata"});
    QVERIFY(stillOpen);
    QCOMPARE(result, -1);
    QVERIFY(CommonArea->ecuScanList.isEmpty());
    QVERIFY(boxShown(QString::fromUtf8(NO_UNIT_TEXT)));
    QVERIFY(boxShown(QStringLiteral("Ruotare la chiave \nin posizione OFF")));
    QVERIFY(!boxShown(QString::fromUtf8(SEARCH_DONE)));
}

void TestScanEcu::noControlUnitOffersRetry()
{
    prepare(scanScenario(UNIT_A, "no_unit_after=2\n"));
    std::unique_ptr<TScanEcu> d(makeDialog());
    bool retried = false;
    bool stepDueAfterEscape = true;
    int noUnitBoxes = 0;
    const int result = runScan(
        // Keys wait until the dialog has closed the failed link (a loaded
        // machine may still be at it when the buttons come back).
        *d, [](TScanEcu& s) { return !s.pollTimer()->isActive() && s.getButton(2)->isEnabled() && !s.closing(); },
        [&](TScanEcu& s) {
            QVERIFY(!s.getButton(0)->isEnabled());
            QCOMPARE(s.resultList()->Count(), 0);
            noUnitBoxes = boxTexts.count(QString::fromUtf8(NO_UNIT_TEXT).simplified());
            dialogtest::saveScreen(&s, QStringLiteral("scanecu-nounit"));
            // Retry runs the connection again in the open dialog.
            s.getButton(2)->Click();
            retried = true;
            // Escape while the retry links: its steps end with the key, so
            // none of them closes the link again in place of the close
            // Escape asked for (whose answer, -1, was then lost and the
            // dialog stayed open).
            QVERIFY(s.stepTimer()->isActive());
            dialogtest::keyTo(&s, Qt::Key_Escape);
            stepDueAfterEscape = s.stepTimer()->isActive();
        });
    QVERIFY(retried);
    QVERIFY(!stepDueAfterEscape);
    QCOMPARE(noUnitBoxes, 1);
    QCOMPARE(result, -1);
    QCOMPARE(boxTexts.count(QStringLiteral("Ruotare la chiave \nin posizione ON").simplified()), 2);
}

void TestScanEcu::moduleErrorAtStartAnswersMinusOne()
{
    prepare(scanScenario(UNIT_A, "scan_busy=1\n"));
    t->strPortName = env.path(QStringLiteral("no-such-port"));
    std::unique_ptr<TScanEcu> d(makeDialog());
    dialogtest::ModalWatchdog watchdog;
    QCOMPARE(d->exec(), -1);
    QCOMPARE(boxTexts, QStringList{QStringLiteral("Impossibile comunicare con il modulo autodiagnosi.")});
    QVERIFY(!d->isVisible());
}

void TestScanEcu::busyModuleEndsWithTheTimeoutBox()
{
    // A module thread that never goes idle; no worker runs. The time of a
    // module update (run state 4) does not count towards the limit.
    TKvomTiming::setScale(0.01);
    link->sim.setScenario(parsedScenario(fixture::scenario()));
    TCarDatabase car;
    car.strNumeroSistema = QStringLiteral("1");
    car.strVariante = QStringLiteral("@A");
    CommonArea->carDatabase = car;
    CommonArea->applyScanRequestRule();
    KvomTestRig(*t).iRunState() = TKvomTypes::RUN_PROGRAMMING;
    const int updateMs = TKvomTiming::scaled(TScanEcu::MODULE_IDLE_LIMIT_MS) + 500;

    std::unique_ptr<TScanEcu> d(makeDialog());
    dialogtest::ModalWatchdog watchdog;
    QTimer::singleShot(updateMs, d.get(), [this]() { KvomTestRig(*t).iRunState() = TKvomTypes::RUN_COMMUNICATE; });
    bool finalising = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&]() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<TMessageBox*>(w);
            if (box && box != d.get() && box->isVisible()
                && box->getTextLabel()->text().contains(QLatin1String("Finalizzazione in corso..."))) {
                if (!finalising)
                    dialogtest::saveScreen(box, QStringLiteral("scanecu-startbox"));
                finalising = true;
            }
        }
    });
    watch.start(10);
    QElapsedTimer took;
    took.start();
    const int result = d->exec();
    watch.stop();
    QCOMPARE(result, -1);
    QVERIFY(took.elapsed() >= updateMs);
    QVERIFY(finalising);
    QCOMPARE(boxTexts,
             QStringList{QStringLiteral("Comunicazione in timeout!\nImpossibile comunicare \ncon il modulo autodiagnosi.")
                             .simplified()});
    KvomTestRig(*t).iRunState() = TKvomTypes::RUN_IDLE;
}

void TestScanEcu::idleWaitIsAStepOnTheClock()
{
    // The two minutes of the idle limit crossed on a virtual clock, the
    // dialog running modally meanwhile.
    link->sim.setScenario(parsedScenario(fixture::scenario()));
    TCarDatabase car;
    car.strNumeroSistema = QStringLiteral("1");
    car.strVariante = QStringLiteral("@A");
    CommonArea->carDatabase = car;
    CommonArea->applyScanRequestRule();
    KvomTestRig(*t).iRunState() = TKvomTypes::RUN_COMMUNICATE;  // never idle: no worker runs
    auto clock = std::make_shared<TVirtualClock>();
    TClock::setCurrent(clock);

    std::unique_ptr<TScanEcu> d(makeDialog());
    dialogtest::ModalWatchdog watchdog;
    bool waiting = false;
    QTimer::singleShot(0, d.get(), [&]() {
        waiting = d->isVisible() && d->stepTimer()->isActive();
        clock->advance(TScanEcu::MODULE_IDLE_LIMIT_MS - TScanEcu::STEP_MS);
        waiting = waiting && d->isVisible() && boxTexts.isEmpty();
        clock->advance(2 * TScanEcu::STEP_MS);
    });
    const int result = d->exec();
    KvomTestRig(*t).iRunState() = TKvomTypes::RUN_IDLE;
    QVERIFY(waiting);
    QCOMPARE(result, -1);
    QVERIFY(!d->stepTimer()->isActive());
    QCOMPARE(boxTexts,
             QStringList{QStringLiteral("Comunicazione in timeout!\nImpossibile comunicare \ncon il modulo autodiagnosi.")
                             .simplified()});
}

void TestScanEcu::vehicleLostWhileScanning()
{
    prepare(scanScenario(UNIT_A, "scan_busy=1000\n"));
    std::unique_ptr<TScanEcu> d(makeDialog());
    // The module falls silent while the scan runs: the thread gives the
    // link up (-11) and the poll closes the dialog.
    const int result = runScan(
        *d, [](TScanEcu& s) { return s.pollTimer()->isActive(); },
        [this](TScanEcu&) { link->setFault(&TSimFaults::silent, QStringLiteral("all")); });
    QCOMPARE(result, -1);
    QVERIFY(boxShown(QStringLiteral("Comunicazione in timeout!\nImpossibile comunicare \ncon il modulo autodiagnosi.")));
    QVERIFY(!d->pollTimer()->isActive());
    QCOMPARE(t->getThreadRunningState(), TKvomTypes::RUN_IDLE);
}

void TestScanEcu::designatedInfoWarnsOnce()
{
    // System 146 checks info 36 and those after it.
    QByteArray scenario = scanScenario(UNIT_A, "scan_busy=30\n");
    scenario.replace("301=WDB2030461A123456", "36=Ok\n301=Esito NOT OK");
    QVERIFY(data->writeScrambled(146, "____.zip", fixture::keyTable()));
    prepare(scenario, QStringLiteral("146"));
    std::unique_ptr<TScanEcu> d(makeDialog());
    const QString warning = QStringLiteral(
        "Lo strumento ha riconosciuto una info diversa da quella aspettata.Questo indica che potrebbe esserci un "
        "malfunzionamento nella diagnosi della veicolo e potrebbero verificarsi delle anomalie");
    const int result = runScan(
        *d, [](TScanEcu& s) { return s.getButton(0)->isEnabled(); },
        [](TScanEcu& s) { dialogtest::keyTo(&s, Qt::Key_Return); });
    QCOMPARE(result, 0);
    QCOMPARE(boxTexts.count(warning), 1);
    QVERIFY(d->infoWarningShown());
    QCOMPARE(TScanEcu::designatedInfo(146), 36);
    QCOMPARE(TScanEcu::designatedInfo(1), -1);
}

void TestScanEcu::keysMoveInTheResultList()
{
    std::unique_ptr<TScanEcu> d(makeDialog());
    d->show();
    TParameterList* list = d->resultList();
    for (int i = 0; i < 40; ++i)
        list->InsertSimpleItem(QStringLiteral("row %1").arg(i), QString(), QString(), 1);
    list->setSelected(0);
    const int line = QFontMetrics(list->listFont()).height();
    const int page = qMax(1, list->height() / (line + 2));

    struct Step
    {
        int key;
        int row;
    };
    const Step steps[] = {
        {Qt::Key_Up, 0},           {Qt::Key_Down, 1},     {Qt::Key_End, 39},
        {Qt::Key_Down, 39},        {Qt::Key_Home, 0},     {Qt::Key_PageDown, page - 1},
        {Qt::Key_PageUp, 0},       {Qt::Key_End, 39},     {Qt::Key_PageDown, 39},
    };
    for (const Step& s : steps) {
        QTest::keyRelease(d.get(), static_cast<Qt::Key>(s.key));
        QCOMPARE(list->Selected(), s.row);
    }
    // Return with OK disabled does nothing.
    d->DisableButton(0);
    QTest::keyClick(d.get(), Qt::Key_Return);
    QVERIFY(d->isVisible());
}

// A worker that never confirms the close: the dialog goes on once the
// close's bound passed, and the screen stays live meanwhile.
void TestScanEcu::unconfirmedCloseLeavesTheScreenLive()
{
    // The bound at half its real length (cleanup shortens it again).
    TKvomTiming::setScale(0.5);
    link->sim.setScenario(parsedScenario(fixture::scenario()));
    KvomTestRig(*t).iRunState() = TKvomTypes::RUN_COMMUNICATE;  // never idle: no worker runs
    std::unique_ptr<TScanEcu> d(makeDialog());
    TGuiGapProbe gaps;
    bool followed = false;
    d->stopEcu(false, [&followed] { followed = true; });
    QVERIFY(d->closing());
    QVERIFY(!followed);
    QTRY_VERIFY_WITH_TIMEOUT(followed, 30000);
    KvomTestRig(*t).iRunState() = TKvomTypes::RUN_IDLE;
    const qint64 longest = gaps.longestMs();
    qInfo("longest gap of the event loop through the unconfirmed close: %lld ms", longest);
    QVERIFY(!d->closing());
}

QTEST_MAIN(TestScanEcu)
// The dialog destroyed while the box that ends the scan waits (its screen
// gone: Inizio, the switch-off, the end of the program) takes the box along:
// the box is not deleted twice and nothing of the dialog is touched after.
void TestScanEcu::dialogDestroyedWhileABoxWaits_data()
{
    QTest::addColumn<QByteArray>("units");
    QTest::addColumn<QString>("text");
    QTest::newRow("no unit found") << QByteArray() << QString::fromUtf8(NO_UNIT_TEXT);
    QTest::newRow("units found") << UNIT_A << QString::fromUtf8(SEARCH_DONE);
}

void TestScanEcu::dialogDestroyedWhileABoxWaits()
{
    QFETCH(QByteArray, units);
    QFETCH(QString, text);
    prepare(scanScenario(units, "scan_busy=2\n"));
    keptBox = text;
    const QPointer<TScanEcu> d = makeDialog();
    boxkeys::BoxKeys boxes;
    boxes.only = [text](QWidget* w) {
        auto* box = qobject_cast<TMessageBox*>(w);
        return box && box->getTextLabel()->text().simplified() == text;
    };
    boxes.destroyAt = 0;
    boxes.destroy = [d] { delete d.data(); };
    dialogtest::ModalWatchdog watchdog;
    d->exec();
    QVERIFY(!d);
    QVERIFY(!boxes.waiting);
    QCOMPARE(boxes.asked.size(), 1);
    QVERIFY(!watchdog.fired);
}

#include "tst_scanecu.moc"
