// Activation channel and control-unit scan of kvomThread against the
// emulator: the message steps one by one, an answer of characters padded as
// the module expects it, values, the end of an activation, the hidden
// activation of one system, and a scan that delivers two control units.

#include "link/kvomcodes.h"
#include "link/kvomtestrig.h"
#include "link/kvomtiming.h"
#include "link/leggikvom1.h"
#include "link/seriale1.h"
#include "sim/modulesim.h"
#include "tests/link/kvominstallation.h"

#include <QtTest>

using namespace linktest;

namespace {

TSimScenario parsed(const QByteArray& text)
{
    TSimScenario s;
    QString error;
    if (!TSimScenario::parse(text, s, &error))
        qFatal("bad scenario: %s", qPrintable(error));
    return s;
}

} // namespace

class TestKvomActivation : public QObject, protected ModuleBench
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void messageSteps_data();
    void messageSteps();
    void noMessageChangesNothing();
    void hiddenActivationIsSkipped();
    void initialMessageAtLinkStart();
    void secondStartIsRefusedWhilePending();
    void lateStopEndsNotTheNextActivation();
    void characterAnswerIsPadded();
    void moduleEndsTheActivationWithValues();
    void eraseStoppedBeforeItsEndErasesNothing();
    void scanDeliversTwoControlUnits();

private:
    bool loadAndCommunicate(const QByteArray& scenario, bool scan = false);
    kvomThread& thread() { return *link->thread; }
};

void TestKvomActivation::initTestCase()
{
    TKvomTiming::setScale(0.05);
    // The emulator of a loaded machine may answer later than a scaled
    // time-out: a late answer is not taken for silence.
    TKvomTiming::setReplyFloor(1000);
}

void TestKvomActivation::init()
{
    QString error;
    QVERIFY2(openModule(error), qPrintable(error));
    QVERIFY(fixture::write(*data));
}

void TestKvomActivation::cleanup()
{
    if (t)
        t->stopWorker(2000);
    closeModule();
}

bool TestKvomActivation::loadAndCommunicate(const QByteArray& scenario, bool scan)
{
    link->sim.setScenario(parsed(fixture::scenario() + scenario));
    kvomThread& t = thread();
    t.caricaSistema(fixture::SYSTEM, fixture::VARIANT, fixture::muxSetting(), kvomThread::Settings::fromGlobals());
    t.setDebugMode(true);
    t.start();
    t.startStopThread(TKvomTypes::RUN_INIT_AND_LOAD);
    if (!QTest::qWaitFor([&] { return t.blSystemLoaded.load() && !t.isRunning(); }, 5000))
        return false;
    // As the scan dialog asks for it: after the load, before the link.
    if (scan) {
        t.setInfoRepeat(true);
        t.requestScan();
    }
    t.startStopThread(TKvomTypes::RUN_COMMUNICATE);
    return true;
}

void TestKvomActivation::messageSteps_data()
{
    QTest::addColumn<QByteArray>("message");  // number,valueType,kind,format,entryLength
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("entryLength");
    QTest::addColumn<int>("next");

    QTest::newRow("characters, base 55") << QByteArray("7,0,0x22,0x21,9") << 2 << 9 << 55;
    QTest::newRow("digits, base 10, too long") << QByteArray("7,0,0x12,0x21,9") << 2 << 1 << 55;
    QTest::newRow("keys") << QByteArray("7,0,0,0,0") << 1 << 1 << 55;
    QTest::newRow("values") << QByteArray("7,0,0,3,0") << 0 << 1 << 54;
    QTest::newRow("text only") << QByteArray("7,0,0,2,0") << 0 << 1 << 52;
    QTest::newRow("values polled meanwhile") << QByteArray("3,0,0,0,0") << 1 << 1 << 56;
    QTest::newRow("new lists") << QByteArray("4,0,0,2,0") << 0 << 1 << 53;
    QTest::newRow("control-unit data read") << QByteArray("7,0,80,0x21,0") << 80 << 1 << 55;
}

void TestKvomActivation::messageSteps()
{
    QFETCH(QByteArray, message);
    QFETCH(int, kind);
    QFETCH(int, entryLength);
    QFETCH(int, next);
    link->sim.setScenario(parsed(fixture::scenario() + "[activation]\nmessage=" + message + "\ntexts=0x21:10,2:11\n"));
    kvomThread& t = thread();
    t.setEcuDataState(0);

    int sub = 50;
    QCOMPARE(t.FunzioneAttivazioni(sub, 1), TKvomResult::DONE);
    QCOMPARE(sub, 51);
    QCOMPARE(link->framesOf(0x22, 0x41, 0x58).last().mid(9, 4), QByteArray::fromHex("00000001"));
    QCOMPARE(t.FunzioneAttivazioni(sub, 1), TKvomResult::DONE);
    QCOMPARE(sub, next);
    QCOMPARE(int(t.activationMessage.kind), kind);
    QCOMPARE(int(t.activationMessage.entryLength), entryLength);
    QCOMPARE(t.activationMessage.textCode[0], 10);
    // The high nibble names the text table; data transfers are taken as sent.
    QCOMPARE(int(t.activationMessage.textKind[0]), kind == 80 ? 0x21 : 1);

    if (kind == 80) {
        QCOMPARE(t.iEcuDataState.load(), 2);
        QCOMPARE(t.iEcuDataLength.load(), 16);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(t.ecuDataBuffer), 16),
                 QByteArray::fromHex("00112233445566778899AABBCCDDEEFF"));
    }
    if (next == 53) {
        // The lists were read again before the activation stops.
        QCOMPARE(link->sim.answeredRequests().mid(link->sim.answeredRequests().indexOf(QStringLiteral("MSG")) + 1, 1),
                 QStringList{QStringLiteral("P0")});
        QVERIFY(t.blListsChanged.load());
    }
}

void TestKvomActivation::noMessageChangesNothing()
{
    kvomThread& t = thread();
    t.activationMessage.number = 77;
    // Without a running activation the module has no message (FF markers).
    int sub = 51;
    QCOMPARE(t.FunzioneAttivazioni(sub, 0), TKvomResult::DONE);
    QCOMPARE(sub, 51);
    QCOMPARE(t.activationMessage.number, 77);
    // Sub-states without traffic.
    sub = 57;
    QCOMPARE(t.FunzioneAttivazioni(sub, 0), TKvomResult::DONE);
    QCOMPARE(sub, 57);
}

void TestKvomActivation::hiddenActivationIsSkipped()
{
    // Activation 321 of system 234 is not offered; it stood at position 3 of
    // the module's list.
    link->sim.setScenario(parsed("[activations]\nlist=501,502,503,321,504,505\n"));
    kvomThread& t = thread();
    t.caricaSistema(234, '-', QString(), kvomThread::Settings::fromGlobals());
    QCOMPARE(t.DomandeElenchi(), TKvomResult::DONE);
    TattivaA acts[TKvomCapacity::ACTIVATIONS];
    int n = 0;
    QCOMPARE(t.elencoAttivazioni(acts, n), 1);
    QCOMPARE(n, 5);
    QCOMPARE(acts[3].code, 504);

    const QList<QPair<int, int>> cases = {{4, 5}, {3, 4}, {2, 2}};
    for (const auto& c : cases) {
        int sub = 50;
        QCOMPARE(t.FunzioneAttivazioni(sub, c.first), TKvomResult::DONE);
        QCOMPARE(int(static_cast<unsigned char>(link->framesOf(0x22, 0x41, 0x58).last().at(12))), c.second);
    }
}

void TestKvomActivation::initialMessageAtLinkStart()
{
    kvomThread& t = thread();
    // A message of texts only waits when the link starts: its texts are handed out.
    link->sim.setScenario(parsed("[module]\ninitial_message=true\n[activation]\nmessage=10,0,0,2,0\ntexts=0:10,0:3\n"));
    TMessage m;
    QCOMPARE(t.messaggioIniziale(m), 1);
    QCOMPARE(t.chInitialMessage.load(), 1);
    QCOMPARE(t.iSubState.load(), 52);
    QCOMPARE(m.textCode[0], 10);
    QCOMPARE(m.textCode[1], 3);
    QCOMPARE(link->sim.answeredRequests(), (QStringList{QStringLiteral("STATUS"), QStringLiteral("MSG")}));

    // One that asks for a key is left to the activation dialog.
    link->sim.setScenario(parsed("[module]\ninitial_message=true\n[activation]\nmessage=2,0,0,0,0\ntexts=0:2\n"));
    TMessage k;
    QCOMPARE(t.messaggioIniziale(k), 0);
    QCOMPARE(t.iSubState.load(), 55);

    // Nothing announced: nothing read.
    link->sim.setScenario(parsed("[module]\ninitial_message=false\n"));
    link->sim.clearAnswered();
    QCOMPARE(t.messaggioIniziale(k), 0);
    QCOMPARE(link->sim.answeredRequests(), QStringList{QStringLiteral("STATUS")});
}

void TestKvomActivation::secondStartIsRefusedWhilePending()
{
    // Checked with the worker not running: a running one takes a start up
    // on its next pass, which on a loaded machine can fall between two calls.
    kvomThread& t = thread();
    QVERIFY(!t.isRunning());
    QCOMPARE(t.startAttivazione(), 0);
    QCOMPARE(t.startAttivazione(), -1);
}

void TestKvomActivation::lateStopEndsNotTheNextActivation()
{
    // The worker, late on a loaded machine, stops the last activation only
    // after the screen asked for the next one: that end is not the new one's.
    kvomThread& t = thread();
    QVERIFY(!t.isRunning());
    QCOMPARE(t.startAttivazione(), 0);
    int step = 53;
    QCOMPARE(t.FunzioneAttivazioni(step, 0), int(TKvomResult::DONE));
    TMessage m;
    QCOMPARE(t.valoreNewMessage(m), 1);
    // With no start asked, the same stop is reported as the end.
    KvomTestRig(t).blStartActivation() = false;
    step = 53;
    QCOMPARE(t.FunzioneAttivazioni(step, 0), int(TKvomResult::DONE));
    QCOMPARE(t.valoreNewMessage(m), 0);
}

void TestKvomActivation::characterAnswerIsPadded()
{
    // The module asks for two characters.
    QVERIFY(loadAndCommunicate("[activation]\nmessage=7,0,0x22,0x21,2\ntexts=1:20\n"));
    kvomThread& t = thread();
    t.setActivationCode(1);
    QCOMPARE(t.startAttivazione(), 0);

    TMessage m;
    QTRY_VERIFY_WITH_TIMEOUT(t.valoreNewMessage(m) == 1 && m.kind == 2 && m.entryLength == 2, 5000);
    QCOMPARE(int(m.base), 55);
    QCOMPARE(m.number, 7);
    // Two characters and one padding character of code 254, then 254 again
    // and '0' close the answer.
    QCOMPARE(t.inviaBufferAttivazione(QStringLiteral("AB")), 1);
    QCOMPARE(t.inviaBufferAttivazione(QStringLiteral("CD")), 0);  // not while it is being sent
    QTRY_COMPARE_WITH_TIMEOUT(link->sim.activationAnswers(), (QList<int>{65, 66, 254, 254, 48}), 5000);
    QTRY_VERIFY(t.blAnswerAllowed.load());
    QVERIFY(!t.blAnswerBuffered.load());
    QTest::qWait(100);
    QCOMPARE(link->sim.activationAnswers().size(), 5);

    // A key answers with its code, once.
    QCOMPARE(t.pulsanteAttivazione(4), 1);
    QTRY_COMPARE_WITH_TIMEOUT(link->sim.activationAnswers().size(), 6, 5000);
    QCOMPARE(link->sim.activationAnswers().last(), 4);

    t.stopAttivazione();
    QVERIFY(QTest::qWaitFor([&] { return t.valoreNewMessage(m) == 0; }, 5000));
    QCOMPARE(t.valoreNewMessage(m), 1);
    // The worker marks the end before it publishes its sub-state.
    QTRY_COMPARE_WITH_TIMEOUT(t.iSubState.load(), 4, 5000);
    QCOMPARE(link->framesOf(0x22, 0x41, 0x53).last().mid(9, 4), QByteArray::fromHex("00000080"));
}

void TestKvomActivation::eraseStoppedBeforeItsEndErasesNothing()
{
    // The erase (entry 2, code 0) waits for key 3. Stopped by the tester
    // before, it erases nothing; run to its end by the key, it erases.
    QVERIFY(loadAndCommunicate("[activations]\nlist=0\n[activation 2]\nstep=message=1,0,1,0x21,0; texts=0:1; on=key:3\n"));
    kvomThread& t = thread();
    t.setActivationCode(2);
    QCOMPARE(t.startAttivazione(), 0);
    TMessage m;
    QTRY_VERIFY_WITH_TIMEOUT(t.valoreNewMessage(m) == 1 && m.kind == 1, 5000);
    t.stopAttivazione();
    QVERIFY(QTest::qWaitFor([&] { return t.valoreNewMessage(m) == 0; }, 5000));
    QTRY_COMPARE_WITH_TIMEOUT(t.iSubState.load(), 4, 5000);
    QCOMPARE(link->sim.erasures(), 0);

    QCOMPARE(t.startAttivazione(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(t.valoreNewMessage(m) == 1 && m.kind == 1, 5000);
    QCOMPARE(t.pulsanteAttivazione(3), 1);
    QVERIFY(QTest::qWaitFor([&] { return t.valoreNewMessage(m) == 0; }, 5000));
    QCOMPARE(link->sim.erasures(), 1);
}

void TestKvomActivation::moduleEndsTheActivationWithValues()
{
    // A plain message with three values; the module ends the activation at
    // its third status request.
    QVERIFY(loadAndCommunicate("[activation]\nmessage=9,0,0,3,0\n[link]\nactivation_ends_after=3\n"));
    kvomThread& t = thread();
    t.setActivationCode(0);
    QCOMPARE(t.startAttivazione(), 0);
    // Polled as the dialog does, until the end is reported (once).
    TMessage m;
    QVERIFY(QTest::qWaitFor([&] { return t.valoreNewMessage(m) == 0; }, 5000));
    QCOMPARE(t.valoreNewMessage(m), 1);
    QCOMPARE(m.number, 9);
    QCOMPARE(m.value1, 1.5f);
    QCOMPARE(m.value2, 2.5f);
    QCOMPARE(m.value3, 3.5f);
    QCOMPARE(m.unitCode, 3);
    QCOMPARE(int(m.valueType), 3);
    QCOMPARE(t.valoreNewMessage(m), 1);
    QTRY_COMPARE_WITH_TIMEOUT(t.iSubState.load(), 4, 5000);
    QCOMPARE(link->framesOf(0x22, 0x41, 0x53).size(), 3);  // no stop request was needed
}

void TestKvomActivation::scanDeliversTwoControlUnits()
{
    const QByteArray first = QByteArray::fromHex("80010203A1A2A3A4A5A6A7A8A9AAAB00");
    const QByteArray second = QByteArray::fromHex("00040506B1B2B3B4B5B6B7B8B9BABB01");
    QVERIFY(loadAndCommunicate("[scan]\nrecords=" + first.toHex() + ";" + second.toHex()
                               + "\nmessage=12,0,0,2,0\ntexts=1:30\n[link]\nscan_busy=3\n",
                               true));
    kvomThread& t = thread();
    QTRY_COMPARE_WITH_TIMEOUT(t.statoComunicationCentralina(), 46, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(t.iSubState.load(), 6, 5000);

    QList<TEcuScanTypeA> list;
    QCOMPARE(t.getEcuScanList(list), 1);
    QCOMPARE(list.size(), 2);
    QCOMPARE(int(list[0].flags), 0x80);
    QCOMPARE(list[0].id, 0x030201u);
    QCOMPARE(int(list[0].data[0]), 0xA1);
    QCOMPARE(int(list[0].data[10]), 0xAB);
    QCOMPARE(int(list[1].last), 1);
    QCOMPARE(list[1].id, 0x060504u);
    const QList<QByteArray> requests = link->framesOf(0x22, 0x3F, 0x51);
    QVERIFY(!requests.isEmpty());
    QCOMPARE(requests.first(), QByteArray::fromHex("5B200100000B223F510139"));

    // Progress and infos came along.
    TMessage progress;
    QCOMPARE(t.getEcuScanMessages(progress), 1);
    QCOMPARE(progress.number, 12);
    QCOMPARE(progress.textCode[0], 30);
    TinfoA infos[TKvomCapacity::INFOS];
    int n = 0;
    QCOMPARE(t.elencoInfo(infos, n), 1);
    QCOMPARE(QByteArray(infos[0].text).trimmed(), QByteArray("WDB2030461A123456"));

    // The chosen unit goes to the module at the next load, as it was found.
    QCOMPARE(t.setEcu2Launch(list[0]), 1);
    t.startStopThread(TKvomTypes::RUN_INIT_AND_LOAD);
    QTRY_VERIFY_WITH_TIMEOUT(t.blSystemLoaded.load() && !t.isRunning(), 5000);
    QVERIFY(!t.getEcuLaunched(nullptr));
    QVERIFY(!t.blScanRequest.load());
    QCOMPARE(link->framesOf(0x22, 0x3F, 0x52).last().mid(9, 16), first);
}

QTEST_GUILESS_MAIN(TestKvomActivation)
#include "tst_kvomactivation.moc"
