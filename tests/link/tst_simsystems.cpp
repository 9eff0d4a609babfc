// The emulator's systems: sections that answer for one loaded system only,
// the load faults of a system, a control unit that never links, a list of
// control units to choose from, and a reset that forgets the image.

#include "link/kvomcodes.h"
#include "link/kvomtiming.h"
#include "link/leggikvom1.h"
#include "link/seriale1.h"
#include "sim/modulesim.h"
#include "tests/link/kvominstallation.h"
#include "tests/support/modulerig.h"

#include <QtTest>

using namespace linktest;

namespace {

// System 1 has no section here, so it gets the plain ones. Systems 2 to 6 and 100 each change one
// thing, which lets a test pick its fault by the system number it loads.
const QByteArray kScenario = R"(
[module]
mux_ready_after=1
[infos]
301=BASE
[errors]
1=0x0301,0x08,0x00
[system 2 errors]
1=0x0102,0x08,0x00
2=0x0202,0x08,0x00
3=0x0302,0x08,0x00
[system 3 link]
no_link=true
[system 4 upload]
refuse_at=1
[system 5 faults]
refuse=SPEED
[system 6 upload]
silent_from=0
[system 100 ecus]
list=0x01001A00,0x02001B00
)";

} // namespace

// Each test gets a fresh rig: init() fills data, stubs and link, and cleanup() hands all three to
// closeRig(). No test can rely on a system loaded by another.
class TestSimSystems : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readsSystemSections();
    void rejectsBadSystemSections_data();
    void rejectsBadSystemSections();
    void imageNamesItsSystem_data();
    void imageNamesItsSystem();
    void systemAnswersWhileLoadedAndResetForgetsIt();
    void loadFaultsOfASystem_data();
    void loadFaultsOfASystem();
    void controlUnitThatNeverLinksStaysAt40();
    void controlUnitListKeeps45UntilOneIsChosen();

private:
    kvomThread& thread() { return *link->thread; }
    int load(int system);
    bool waitStatus(int wanted, int ms);

    ModuleData* data = nullptr;
    BoardStubs* stubs = nullptr;
    ModuleLink* link = nullptr;
};

void TestSimSystems::initTestCase()
{
    // At 0.05 a scaled wait of 1000 ms takes 50 ms. The limits written in this class, such as
    // 20000, are real milliseconds and are not scaled.
    TKvomTiming::setScale(0.05);
}

void TestSimSystems::init()
{
    data = new ModuleData;
    QVERIFY(data->valid());
    // Each image carries its own system number, which is how the emulator learns what was loaded.
    // A system added to the scenario and loaded by a test needs its number here too.
    for (int system : {1, 2, 3, 4, 5, 6, 100}) {
        QVERIFY(data->writeScrambled(system, "____.sys", namedImage("DEMO", system, 1200)));
        QVERIFY(data->writePlain(system, ".ini", "[A]\ninfo=301\n"));
    }
    QString error;
    TSimScenario s;
    QVERIFY2(TSimScenario::parse(kScenario, s, &error), qPrintable(error));
    QVERIFY2(openRig(*data, stubs, link, s, &error), qPrintable(error));
    thread().start();
}

void TestSimSystems::cleanup()
{
    closeRig(data, stubs, link);
}

// Returns the thread's error code, 0 for a good load, or 1 when no outcome came within 30 s. The
// thread must already be running.
int TestSimSystems::load(int system)
{
    kvomThread& t = thread();
    t.caricaSistema(system, 'A', QStringLiteral("000F00100000"), kvomThread::Settings::fromGlobals());
    t.startStopThread(TKvomTypes::RUN_INIT_AND_LOAD);
    QElapsedTimer waited;
    waited.start();
    // The run state turns 2 first, then back to 0 with the outcome.
    while (waited.elapsed() < 30000) {
        QTest::qWait(20);
        // Idle counts only together with an outcome, the loaded flag or a nonzero error. Idle with
        // neither keeps the loop waiting.
        if (t.getThreadRunningState() == TKvomTypes::RUN_IDLE && (t.blSystemLoaded.load() || t.iErrorCode.load() != 0))
            return t.iErrorCode.load();
    }
    return 1;
}

// Polls every 10 ms, so it suits a status that lasts; one that comes and goes between two polls
// can be missed.
bool TestSimSystems::waitStatus(int wanted, int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms) {
        if (thread().statoComunicationCentralina() == wanted)
            return true;
        // qWait keeps this thread's event loop turning, which a plain sleep would not.
        QTest::qWait(10);
    }
    return false;
}

void TestSimSystems::readsSystemSections()
{
    TSimScenario s;
    QString error;
    QVERIFY2(TSimScenario::parse(kScenario, s, &error), qPrintable(error));
    QCOMPARE(s.errors.size(), 1);
    QCOMPARE(s.systems.keys(), (QList<int>{2, 3, 4, 5, 6, 100}));
    // A system scenario is the whole scenario with its own sections in place.
    const TSimScenario* two = s.systemScenario(2);
    QVERIFY(two);
    // Three, not four: the system's error section replaces the plain one and is not appended to
    // it. The infos and the mux setting are taken over from the plain sections.
    QCOMPARE(two->errors.size(), 3);
    QCOMPARE(two->infos.size(), 1);
    QCOMPARE(two->muxReadyAfter, 1);
    QVERIFY(!two->ownFaults);
    QVERIFY(s.systemScenario(3)->noLink);
    // A setting of system 3 must not leak into the plain scenario.
    QVERIFY(!s.noLink);
    QCOMPARE(s.systemScenario(4)->uploadRefuseAt, 1);
    QVERIFY(s.systemScenario(5)->ownFaults);
    QVERIFY(s.systemScenario(5)->faults.refuse.matches(QStringLiteral("SPEED")));
    QCOMPARE(s.systemScenario(100)->ecus.size(), 2);
    QVERIFY(s.systemScenario(100)->ecus.size() != s.ecus.size());
    // A system without sections of its own yields null, so callers have to check before using the
    // result.
    QVERIFY(!s.systemScenario(7));
}

void TestSimSystems::rejectsBadSystemSections_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("no section") << QByteArray("[system 101]\nlist=1\n");
    QTest::newRow("no number") << QByteArray("[system abc errors]\n1=0x0100\n");
    // An image names its system with four digits at most, so 10000 could never be matched.
    QTest::newRow("number too big") << QByteArray("[system 10000 errors]\n1=0x0100\n");
    QTest::newRow("nested") << QByteArray("[system 5 system 6 errors]\n1=0x0100\n");
    QTest::newRow("bad key inside") << QByteArray("[system 5 link]\nno_link=maybe\n");
    QTest::newRow("unknown inner section") << QByteArray("[system 5 nonsense]\na=1\n");
}

void TestSimSystems::rejectsBadSystemSections()
{
    QFETCH(QByteArray, text);
    TSimScenario s;
    // A marker value set beforehand: a failed parse must leave the caller's scenario as it was.
    s.release = 9.5f;
    QString error;
    QVERIFY(!TSimScenario::parse(text, s, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(s.release, 9.5f);
}

void TestSimSystems::imageNamesItsSystem_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<int>("system");
    // The explicit length keeps the final zero byte in the array. The leading zero does not make
    // the number octal: 0101 gives 101, not 65.
    QTest::newRow("demo header") << QByteArray("DEMO SYSTEM 0101 NORDTEC\0", 25) << 101;
    QTest::newRow("short number") << QByteArray("xx SYSTEM 32;") << 32;
    QTest::newRow("four digits at most") << QByteArray("SYSTEM 123456") << 1234;
    QTest::newRow("no digits") << QByteArray("SYSTEM X") << 0;
    QTest::newRow("no marker") << ModuleData::image(600, 3) << 0;
    // The text ends right after the marker, so the search for digits must stop at the end and give
    // 0.
    QTest::newRow("marker at the end") << QByteArray("abc SYSTEM ") << 0;
}

void TestSimSystems::imageNamesItsSystem()
{
    QFETCH(QByteArray, image);
    QFETCH(int, system);
    QCOMPARE(TSimScenario::imageSystem(image), system);
}

void TestSimSystems::systemAnswersWhileLoadedAndResetForgetsIt()
{
    kvomThread& t = thread();
    QCOMPARE(load(2), 0);
    QCOMPARE(link->sim.loadedSystem(), 2);
    // Only the start is compared, so bytes following the image in the upload do not matter.
    QVERIFY(link->sim.uploadedImage().startsWith(namedImage("DEMO", 2, 1200)));
    QCOMPARE(link->sim.scenario().errors.size(), 3);

    // The system's own errors reach the tester.
    t.startStopThread(TKvomTypes::RUN_COMMUNICATE);
    QVERIFY(waitStatus(42, 20000));
    QTRY_VERIFY_WITH_TIMEOUT(link->sim.answeredRequests().contains(QStringLiteral("EV")), 20000);
    TerroriA errors[100];
    int count = 0;
    // The comma expression fetches the list anew on each retry before count is compared. The extra
    // parentheses make it a single macro argument.
    QTRY_VERIFY_WITH_TIMEOUT((t.elencoErrori(errors, count), count == 3), 20000);

    // A reset forgets the image: the plain sections answer again.
    t.startStopThread(TKvomTypes::RUN_IDLE);
    // Starting at -99 means a call that never ran cannot pass for the expected 0.
    int closed = -99;
    int reset = -99;
    testsupport::runOffGuiThread([&t, &closed, &reset] {
        closed = t.stopComunicazioneCentralina();
        reset = t.resetKVOM();
    });
    QCOMPARE(closed, 0);
    QCOMPARE(reset, 0);
    QCOMPARE(link->sim.loadedSystem(), 0);
    QVERIFY(link->sim.uploadedImage().isEmpty());
    QCOMPARE(link->sim.scenario().errors.size(), 1);

    // The next load names the next system.
    QCOMPARE(load(1), 0);
    QCOMPARE(link->sim.loadedSystem(), 1);
    QCOMPARE(link->sim.scenario().errors.size(), 1);
}

void TestSimSystems::loadFaultsOfASystem_data()
{
    QTest::addColumn<int>("system");
    QTest::addColumn<int>("error");
    QTest::newRow("upload refused") << 4 << -14;
    QTest::newRow("speed change refused") << 5 << -7;
    // Silence ends in the same code as a refused upload, -14; only the refused speed change has
    // its own, -7.
    QTest::newRow("silent upload") << 6 << -14;
}

void TestSimSystems::loadFaultsOfASystem()
{
    QFETCH(int, system);
    QFETCH(int, error);
    QCOMPARE(load(system), error);
    QVERIFY(!thread().blSystemLoaded.load());
    // The emulator has already named the system although the tester's load failed, so the two
    // sides are checked separately.
    QCOMPARE(link->sim.loadedSystem(), system);

    // The fault belongs to that system: the next one loads.
    QCOMPARE(load(2), 0);
    QCOMPARE(link->sim.loadedSystem(), 2);
}

void TestSimSystems::controlUnitThatNeverLinksStaysAt40()
{
    kvomThread& t = thread();
    QCOMPARE(load(3), 0);
    // Emptied first, so that the START0 answers counted below all come from this session.
    link->sim.clearAnswered();
    t.startStopThread(TKvomTypes::RUN_COMMUNICATE);
    // Three answered starts show that the thread keeps trying; a single look at the status could
    // simply have come too early.
    QTRY_VERIFY_WITH_TIMEOUT(link->sim.answeredRequests().count(QStringLiteral("START0")) >= 3, 20000);
    QCOMPARE(t.statoComunicationCentralina(), TKvomStatus::STARTED);
    QVERIFY(!link->sim.ecuLinked());
    t.startStopThread(TKvomTypes::RUN_IDLE);
    testsupport::runOffGuiThread([&t] { t.stopComunicazioneCentralina(); });
}

void TestSimSystems::controlUnitListKeeps45UntilOneIsChosen()
{
    kvomThread& t = thread();
    QCOMPARE(load(100), 0);
    t.startStopThread(TKvomTypes::RUN_COMMUNICATE);
    QVERIFY(waitStatus(45, 20000));
    TecuA units[TKvomCapacity::ECU_LIST_MAX];
    int count = 0;
    QCOMPARE(t.elencoCentraline(units, count), 1);
    // The two entries of system 100's list.
    QCOMPARE(count, 2);

    // Many status answers later the choice is still asked for.
    link->sim.clearAnswered();
    QTRY_VERIFY_WITH_TIMEOUT(link->sim.answeredRequests().count(QStringLiteral("STATUS")) >= 5, 20000);
    QCOMPARE(t.statoComunicationCentralina(), TKvomStatus::CHOOSE_UNIT);

    t.setEcuSelected(1);
    QVERIFY(waitStatus(42, 20000));
    // The answers were cleared before the choice, so an ECUSELECT found here belongs to this
    // session's selection.
    QTRY_VERIFY_WITH_TIMEOUT(link->sim.answeredRequests().contains(QStringLiteral("ECUSELECT")), 20000);
    t.startStopThread(TKvomTypes::RUN_IDLE);
    testsupport::runOffGuiThread([&t] { t.stopComunicazioneCentralina(); });
}

QTEST_MAIN(TestSimSystems)
#include "tst_simsystems.moc"
