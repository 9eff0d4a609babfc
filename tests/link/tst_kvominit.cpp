// Initialisation of the module by kvomThread against the emulator: the whole
// load of a system from a fixture installation and the polling of its
// control unit, the failures of each step, the port check with its start
// requests and the hardware reset through the board's pinctl.

#include "link/kvomcodes.h"
#include "link/kvomtiming.h"
#include "link/leggikvom1.h"
#include "link/seriale1.h"
#include "sim/modulesim.h"
#include "tests/link/kvominstallation.h"
#include "tests/support/guigap.h"
#include "tests/support/modulerig.h"

#include <QtTest>

using namespace linktest;

namespace {

// Requests answered, with a run of upload writes shown once.
QStringList collapsed(const QStringList& names)
{
    QStringList out;
    for (const QString& n : names) {
        if (n == QLatin1String("WRITE") && !out.isEmpty() && out.last() == n)
            continue;
        out.append(n);
    }
    return out;
}

TSimScenario scenarioWith(const QByteArray& extra)
{
    return parsedScenario(fixture::scenario() + extra);
}

} // namespace

class TestKvomInit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadsTheSystemAndPollsTheControlUnit();
    void initialisationFailures_data();
    void initialisationFailures();
    void portCheck_data();
    void portCheck();
    void debugModeOnlyOpensThePort();
    void hardwareResetPulsesTheLine();
    void callerIsAnsweredWhileTheModuleLoads();
    void screenOperationsLeaveTheEventLoopLive();

private:
    kvomThread& thread() { return *link->thread; }

    ModuleData* data = nullptr;
    BoardStubs* stubs = nullptr;
    ModuleLink* link = nullptr;
};

void TestKvomInit::initTestCase()
{
    // 5000 ms start requests become 250 ms, the 2.3 s after a reset 115 ms.
    TKvomTiming::setScale(0.05);
}

void TestKvomInit::init()
{
    data = new ModuleData;
    QVERIFY(data->valid());
    QVERIFY(fixture::write(*data));
    QString error;
    QVERIFY2(openRig(*data, stubs, link, scenarioWith(QByteArray()), &error), qPrintable(error));
    QCOMPARE(thread().caricaSistema(fixture::SYSTEM, fixture::VARIANT, fixture::muxSetting(),
                                    kvomThread::Settings::fromGlobals()),
             0);
}

void TestKvomInit::cleanup()
{
    TKvomTiming::setScale(0.05);
    closeRig(data, stubs, link);
}

void TestKvomInit::loadsTheSystemAndPollsTheControlUnit()
{
    kvomThread& t = thread();
    TModuleSimulator& sim = link->sim;
    // As the shell creates it for a diagnosis: marked for a reset of the
    // module before its first connection, then told to load.
    t.setResetSystemStatus(true);
    t.start();
    t.startStopThread(TKvomTypes::RUN_INIT_AND_LOAD);
    QTRY_VERIFY_WITH_TIMEOUT(t.blSystemLoaded.load() || t.iErrorCode.load() != 0, 10000);
    QCOMPARE(t.iErrorCode.load(), 0);
    QTRY_COMPARE(int(t.getThreadRunningState()), 0);

    // Reset, identification, multiplexer, speed, upload, speed back, card
    // check, variant, lists and release, in this order.
    const QStringList expected = {
        QStringLiteral("IDENT"), QStringLiteral("MUX"), QStringLiteral("MUXSTATE"), QStringLiteral("MUXSTATE"),
        QStringLiteral("SPEED"), QStringLiteral("WRITE"), QStringLiteral("SPEED"), QStringLiteral("CARD"),
        QStringLiteral("VARIANT"), QStringLiteral("P0"), QStringLiteral("S0"), QStringLiteral("I0"),
        QStringLiteral("A0"), QStringLiteral("PU"), QStringLiteral("PD"), QStringLiteral("SU"),
        QStringLiteral("RELEASE"),
    };
    QCOMPARE(collapsed(sim.answeredRequests()), expected);
    QTRY_COMPARE(stubs->callTexts(), (QStringList{QStringLiteral("uname -r"), QStringLiteral("killall poweroff_gpio"),
                                                  QStringLiteral("pinctl -resetkvom on"),
                                                  QStringLiteral("pinctl -resetkvom off"),
                                                  QStringLiteral("poweroff_gpio")}));
    QCOMPARE(sim.resetCount(), 1);
    QCOMPARE(sim.uploadWrites(), 3);
    QCOMPARE(sim.uploadedImage().left(fixture::image().size()), fixture::image());
    QCOMPARE(t.iUploadBlocks.load(), 3);
    QCOMPARE(t.iUploadBlock.load(), 3);
    QCOMPARE(t.fRelease.load(), 1.25f);
    QVERIFY(!t.blListsChanged.load());
    QVERIFY(t.getSeriale()->isOpen());

    // The lists as the list masks of variant A leave them.
    TparametriA pars[TKvomCapacity::PARAMETERS];
    TstatiA states[TKvomCapacity::STATES];
    TinfoA infos[TKvomCapacity::INFOS];
    TattivaA acts[TKvomCapacity::ACTIVATIONS];
    TerroriA errors[TKvomCapacity::ERRORS];
    int n = 0;
    QCOMPARE(t.elencoParametri(pars, n), 1);
    QCOMPARE(n, 2);
    QCOMPARE(pars[0].code, 101);
    QCOMPARE(pars[1].code, 112);
    QCOMPARE(pars[0].unit, 3);
    QCOMPARE(t.elencoAttivazioni(acts, n), 1);
    QCOMPARE(n, 2);
    QCOMPARE(acts[1].code, 502);

    // The diagnosis form enables what it shows and starts the communication.
    QVERIFY(enableAllLists(t));
    sim.clearAnswered();
    t.startStopThread(TKvomTypes::RUN_COMMUNICATE);
    auto polled = [&] {
        int np = 0, ns = 0, ni = 0, ne = 0;
        if (t.elencoParametri(pars, np) != 1 || t.elencoStati(states, ns) != 1 || t.elencoInfo(infos, ni) != 1
            || t.elencoErrori(errors, ne) != 1)
            return false;
        return np == 2 && pars[0].value == 812.5f && pars[1].value == 14.2f && ns == 2 && states[0].value == 11
               && states[1].value == 258 && ni == 2 && QByteArray(infos[0].text).trimmed() == "WDB2030461A123456"
               && QByteArray(infos[1].text).trimmed() == "SW 1037.3" && ne == 2;
    };
    QTRY_VERIFY_WITH_TIMEOUT(polled(), 10000);
    QCOMPARE(errors[0].code, 0x0301);
    QCOMPARE(errors[1].code, 0x4123);
    QCOMPARE(int(errors[1].letterClass), 4);
    QCOMPARE(int(errors[1].status1), 0x28);
    QCOMPARE(t.iErrorCode.load(), 0);
    QCOMPARE(t.iSubState.load(), 4);
    // The module asked a row of the key table while the link started.
    QCOMPARE(sim.keyRowsReceived(), QList<QByteArray>{QByteArray::fromHex("0A0B")});
    const QStringList polling = sim.answeredRequests();
    QVERIFY(polling.contains(QStringLiteral("START0")));
    QVERIFY(polling.contains(QStringLiteral("PA")));
    QVERIFY(polling.contains(QStringLiteral("SA")));
    QVERIFY(polling.contains(QStringLiteral("PM")));
    QVERIFY(polling.contains(QStringLiteral("EV")));
    QVERIFY(polling.contains(QStringLiteral("IX")));

    // Leaving the diagnosis: idle, then the control-unit link is closed.
    t.startStopThread(TKvomTypes::RUN_IDLE);
    QCOMPARE(t.stopComunicazioneCentralina(), 0);
    QCOMPARE(sim.answeredRequests().last(), QStringLiteral("START1"));
    QVERIFY(t.blSystemLoaded.load());
    QCOMPARE(int(t.getThreadRunningState()), 0);
}

void TestKvomInit::initialisationFailures_data()
{
    QTest::addColumn<QByteArray>("scenario");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("last");  // last request answered

    QTest::newRow("silent module") << QByteArray("[faults]\nsilent=all\n") << -5 << QString();
    QTest::newRow("speed change refused") << QByteArray("[faults]\nfail_speed_change=true\n") << -7
                                          << QStringLiteral("SPEED");
    QTest::newRow("upload block refused") << QByteArray("[upload]\nrefuse_at=1\n") << -14
                                          << QStringLiteral("WRITE");
    QTest::newRow("system file not on the card") << QByteArray("[module]\ncard_file=false\n") << -4
                                                 << QStringLiteral("CARD");
    QTest::newRow("multiplexer refused") << QByteArray("[faults]\nrefuse=MUX\n") << -5 << QStringLiteral("MUX");
    QTest::newRow("release refused") << QByteArray("[faults]\nrefuse=RELEASE\n") << -5
                                     << QStringLiteral("RELEASE");
}

void TestKvomInit::initialisationFailures()
{
    QFETCH(QByteArray, scenario);
    QFETCH(int, code);
    QFETCH(QString, last);
    kvomThread& t = thread();
    TModuleSimulator& sim = link->sim;
    sim.setScenario(scenarioWith(scenario));

    t.start();
    t.startStopThread(TKvomTypes::RUN_INIT_AND_LOAD);
    QTRY_VERIFY_WITH_TIMEOUT(t.iErrorCode.load() != 0, 10000);
    QTRY_COMPARE(int(t.getThreadRunningState()), 0);
    QCOMPARE(t.iErrorCode.load(), code);
    QVERIFY(!t.blSystemLoaded.load());
    QVERIFY(!t.getSeriale()->isOpen());

    const QStringList answered = sim.answeredRequests();
    if (last.isEmpty()) {
        QVERIFY(answered.isEmpty());
        // The module did not answer the start requests: it was reset once,
        // then asked four times who it is.
        QCOMPARE(stubs->callTexts().count(QStringLiteral("pinctl -resetkvom on")), 1);
        QCOMPARE(link->framesOf(0x54, 0x52, 0x00).size(), 4);
    } else {
        QCOMPARE(answered.last(), last);
    }
    // The lists keep their defaults: nothing half-read is offered as loaded.
    TparametriA pars[TKvomCapacity::PARAMETERS];
    int n = 0;
    QCOMPARE(t.elencoParametri(pars, n), code);
}

void TestKvomInit::portCheck_data()
{
    QTest::addColumn<bool>("resetAsked");
    QTest::addColumn<QByteArray>("release");
    QTest::addColumn<QString>("silent");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("startRequests");  // kinds 3 and 2 sent
    QTest::addColumn<int>("resets");

    QTest::newRow("module answers") << false << QByteArray("5.10.0-board") << QString() << 0 << 1 << 0;
    QTest::newRow("start requests unanswered") << false << QByteArray("5.10.0-board")
                                               << QStringLiteral("START3,START2") << 0 << 2 << 1;
    // A reset asked for before the pass is carried out once, and the pass
    // needs no start request.
    QTest::newRow("reset asked for") << true << QByteArray("5.10.0-board") << QString() << 0 << 0 << 1;
    // No reset line on this kernel: the request is dropped and three passes
    // of two start requests find the module silent.
    QTest::newRow("kernel without reset line")
        << true << QByteArray("2.6.9-intc1") << QStringLiteral("all") << 1 << 6 << 0;
    QTest::newRow("silent, no identification") << false << QByteArray("5.10.0-board") << QStringLiteral("all")
                                               << 4 << 2 << 1;
}

void TestKvomInit::portCheck()
{
    QFETCH(bool, resetAsked);
    QFETCH(QByteArray, release);
    QFETCH(QString, silent);
    QFETCH(int, result);
    QFETCH(int, startRequests);
    QFETCH(int, resets);
    kvomThread& t = thread();
    stubs->setKernelRelease(release);
    if (!silent.isEmpty())
        link->setFault(&TSimFaults::silent, silent);
    t.setResetSystemStatus(resetAsked);

    QCOMPARE(t.openKvomComport(), result);
    QVERIFY(!t.blResetRequest.load());
    QCOMPARE(link->framesOf(0x34, 0x3F, 0xFF).size() + link->framesOf(0x22, 0x3F, 0xFF).size(), startRequests);
    QCOMPARE(stubs->callTexts().count(QStringLiteral("pinctl -resetkvom on")), resets);
    QCOMPARE(stubs->callTexts().count(QStringLiteral("pinctl -resetkvom off")), resets);
    if (result == 0)
        QCOMPARE(link->sim.answeredRequests().last(), QStringLiteral("IDENT"));
    QVERIFY(t.getSeriale()->isOpen());
}

void TestKvomInit::debugModeOnlyOpensThePort()
{
    kvomThread& t = thread();
    TModuleSimulator& sim = link->sim;
    t.setDebugMode(true);
    // A control unit chosen in a scan is handed to the module first.
    TEcuScanTypeA chosen;
    chosen.flags = 0x81;
    chosen.id = 0x030201;
    t.setEcu2Launch(chosen);

    QCOMPARE(t.InitKVOM(), 0);
    QVERIFY(t.blSystemLoaded.load());
    QVERIFY(!t.getEcuLaunched(nullptr));
    QCOMPARE(sim.answeredRequests(),
             (QStringList{QStringLiteral("SCANCHOICE"), QStringLiteral("VARIANT"), QStringLiteral("P0"),
                          QStringLiteral("S0"), QStringLiteral("I0"), QStringLiteral("A0"), QStringLiteral("PU"),
                          QStringLiteral("PD"), QStringLiteral("SU"), QStringLiteral("RELEASE")}));
    QCOMPARE(link->framesOf(0x22, 0x3F, 0x52).first().mid(9, 4), QByteArray::fromHex("81010203"));
    QVERIFY(stubs->calls().isEmpty());

    // A refused choice stays pending and fails the load.
    link->setFault(&TSimFaults::refuse, QStringLiteral("SCANCHOICE"));
    t.setEcu2Launch(chosen);
    QCOMPARE(t.InitKVOM(), -5);
    QVERIFY(t.getEcuLaunched(nullptr));
    QVERIFY(!t.blSystemLoaded.load());
}

void TestKvomInit::hardwareResetPulsesTheLine()
{
    // The real pauses: the line is held 500 ms, and the module is given
    // 500 ms and 2.3 s more before it is spoken to.
    TKvomTiming::setScale(1.0);
    kvomThread& t = thread();
    QElapsedTimer timer;
    timer.start();
    const bool reset = t.resetHwKVOM();
    const qint64 took = timer.elapsed();
    TKvomTiming::setScale(0.05);
    QVERIFY(reset);
    QVERIFY2(took >= 3300, qPrintable(QString::number(took)));

    QTRY_COMPARE(stubs->calls().size(), 5);
    const QList<BoardStubs::Call> calls = stubs->calls();
    QCOMPARE(stubs->callTexts(), (QStringList{QStringLiteral("uname -r"), QStringLiteral("killall poweroff_gpio"),
                                              QStringLiteral("pinctl -resetkvom on"),
                                              QStringLiteral("pinctl -resetkvom off"),
                                              QStringLiteral("poweroff_gpio")}));
    const qint64 held = calls.at(3).ms - calls.at(2).ms;
    const qint64 restart = calls.at(4).ms - calls.at(3).ms;
    QVERIFY2(held >= 490 && held < 1500, qPrintable(QString::number(held)));
    QVERIFY2(restart >= 490 && restart < 1500, qPrintable(QString::number(restart)));
    // The emulated module went through its reset.
    QTRY_COMPARE(link->sim.resetCount(), 1);
    QVERIFY(!link->sim.resetHeld());
}

void TestKvomInit::callerIsAnsweredWhileTheModuleLoads()
{
    // Waits closer to the real ones: this test is about order, not speed,
    // and must not trip over a reply that comes late on a loaded machine.
    TKvomTiming::setScale(0.5);
    kvomThread& t = thread();
    TModuleSimulator& sim = link->sim;
    // A long image on a line paced at its real rate: the upload lasts a
    // good while, block after block.
    const int blocks = 40;
    QVERIFY(data->writeScrambled(fixture::SYSTEM, "____.sys", ModuleData::image(blocks * 512, 5)));
    TSimFaults f = sim.faults();
    f.slowLine = true;
    sim.setFaults(f);
    t.setResetSystemStatus(true);
    t.start();
    t.startStopThread(TKvomTypes::RUN_INIT_AND_LOAD);

    // Reset done and upload under way: the test's thread asks the module's
    // status, as a screen does, with a generous time-out of its own.
    QTRY_VERIFY_WITH_TIMEOUT(sim.uploadWrites() >= 2, 30000);
    QCOMPARE(sim.resetCount(), 1);
    const int answeredBefore = sim.answeredRequests().size();
    const int status = t.StatoComunication(40000);
    const int writesThen = sim.uploadWrites();

    // Answered while the load still runs: the upload has blocks to go.
    QVERIFY2(status != TKvomResult::ERROR, "the status request was not answered");
    QVERIFY2(writesThen < blocks, qPrintable(QStringLiteral("answered after %1 blocks").arg(writesThen)));
    QCOMPARE(int(t.getThreadRunningState()), int(TKvomTypes::RUN_INIT_AND_LOAD));
    QVERIFY(!t.blSystemLoaded.load());
    // The load ends well, with the whole image.
    QTRY_VERIFY_WITH_TIMEOUT(t.blSystemLoaded.load() || t.iErrorCode.load() != 0, 60000);

    // The status went out between two blocks, after one exchange at most:
    // the block under way when it asked, and one the worker may have begun
    // before the request reached the lock.
    const QStringList after = sim.answeredRequests().mid(answeredBefore);
    const int at = after.indexOf(QStringLiteral("STATUS"));
    QVERIFY2(at >= 0 && at <= 2, qPrintable(after.mid(0, 6).join(QLatin1Char(' '))));
    QVERIFY(after.mid(at + 1).contains(QStringLiteral("WRITE")));
    QCOMPARE(t.iErrorCode.load(), 0);
    // (A block whose reply came late on a loaded machine is sent again.)
    QVERIFY(sim.uploadWrites() >= blocks);
    QCOMPARE(sim.uploadedImage().left(blocks * 512), ModuleData::image(blocks * 512, 5));
}


void TestKvomInit::screenOperationsLeaveTheEventLoopLive()
{
    // Closer to the real waits, so that a wait on this thread would show:
    // the silent port check takes seconds, the silent reset over one.
    TKvomTiming::setScale(0.2);
    kvomThread& t = thread();
    stubs->setKernelRelease(QByteArray("2.6.9-intc1"));
    link->setFault(&TSimFaults::silent, QStringLiteral("all"));

    struct Case
    {
        const char* name;
        std::function<void(QObject*, std::function<void(int)>)> start;
    };
    const Case cases[] = {
        {"port check", [&t](QObject* r, std::function<void(int)> done) { t.openKvomComportAsync(r, done); }},
        {"reset", [&t](QObject* r, std::function<void(int)> done) { t.resetKVOMAsync(r, done); }},
    };
    for (const Case& c : cases) {
        QObject receiver;
        int result = -100;
        TGuiGapProbe gaps;
        c.start(&receiver, [&result](int r) { result = r; });
        // The call came back at once: the answer is a queued call, heard
        // only once the event loop runs again.
        QVERIFY2(result == -100, c.name);
        QTRY_VERIFY_WITH_TIMEOUT(result != -100, 60000);
        // A silent module: neither answered.
        QVERIFY2(result == 1, c.name);
        QTRY_COMPARE(t.callerOperationsRunning(), 0);
        const qint64 longest = gaps.longestMs();
        qInfo("%s: longest gap of the event loop %lld ms", c.name, longest);
    }

    // A receiver gone before the answer hears nothing; the handle still
    // waits for the operation before it goes (in cleanup).
    bool heard = false;
    {
        QObject receiver;
        t.resetKVOMAsync(&receiver, [&heard](int) { heard = true; });
    }
    QTRY_COMPARE_WITH_TIMEOUT(t.callerOperationsRunning(), 0, 60000);
    QCoreApplication::processEvents();
    QVERIFY(!heard);
}

QTEST_GUILESS_MAIN(TestKvomInit)
#include "tst_kvominit.moc"
