// Module requests of kvomThread against the module emulator on a pty.

#include "link/kvomcodes.h"
#include "link/kvomtestrig.h"
#include "link/kvomtiming.h"
#include "link/leggikvom1.h"
#include "link/seriale1.h"
#include "sim/modulesim.h"
#include "tests/link/linktestutil.h"

#include <QtTest>

#include <functional>
#include <atomic>
#include <chrono>
#include <thread>

using linktest::hex;
using linktest::withSum;

// The tests call the requests of kvomThread directly from the test thread; its worker is not
// started, so the result codes can be compared call by call. init() and cleanup() give each test
// and each data row its own emulator, port and module object, so faults and scenarios do not carry
// over from one to the next.
class TestKvomRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void putsEachRequestOnTheWire();
    void resultCodesUnderFaults_data();
    void resultCodesUnderFaults();
    void receiveCountsSilenceNotTotalTime();
    void receiveRejectsBadFramesAtOnce();
    void replyForAnotherRequestIsAnError();
    void lateAnswersOfEarlierRequestsArePassedOver();
    void identificationIsDecoded_data();
    void identificationIsDecoded();
    void releaseAndCard();
    void multiplexerBecomesReady();
    void moduleStatusTable_data();
    void moduleStatusTable();
    void startRequestKinds();
    void controlUnitList();
    void errorList();
    void scanMessage();
    void messageNormalisation_data();
    void messageNormalisation();
    void itemEnableLookup();
    void controlUnitData();
    void resetProbesThenStarts();
    void speedChangeAndBack();

private:
    bool open();
    QList<QByteArray> frames() { return sim->receivedFrames(); }
    // Changes one kind of fault in a copy of the current set and hands the whole set back, so
    // faults set earlier stay in force. names holds the emulator's names of the requests
    // concerned, or "all"; an empty string lifts the fault again. A count of 1 makes it strike
    // once, as errorList() uses it.
    void setFault(TSimFault TSimFaults::*which, const QString& names, int count = -1)
    {
        TSimFaults f = sim->faults();
        (f.*which).set(names, count);
        sim->setFaults(f);
    }

    // Made in init() and deleted in cleanup(); the tests only borrow them.
    QTemporaryDir* dir = nullptr;
    TModuleSimulator* sim = nullptr;
    kvomThread* t = nullptr;
    QString port;
};

namespace {
// A time scale for one part of a test; the suite's own 0.1 comes back after.
struct TimeScale
{
    // Works for the rest of the enclosing block, also when a failed check returns early from the
    // test. The destructor sets the fixed value 0.1 and not the one found before, so an inner
    // TimeScale would end an outer one too.
    explicit TimeScale(double factor) { TKvomTiming::setScale(factor); }
    ~TimeScale() { TKvomTiming::setScale(0.1); }
};
} // namespace

void TestKvomRequests::initTestCase()
{
    // 3000 ms answers become 300 ms, the 1000 ms gap inside a frame 100 ms.
    TKvomTiming::setScale(0.1);
}

void TestKvomRequests::init()
{
    dir = new QTemporaryDir;
    sim = new TModuleSimulator;
    port = dir->filePath(QStringLiteral("ttyKVOM"));
    QString error;
    // The emulator provides the port under this path, so it has to run before the module object
    // opens it.
    QVERIFY2(sim->start(port, &error), qPrintable(error));
    t = new kvomThread(port, false);
    QVERIFY(open());
}

void TestKvomRequests::cleanup()
{
    // The user of the port goes first, then the emulator behind it, then the folder the port lies
    // in. The null pointers keep cleanup() harmless if the next init() stops halfway.
    delete t;
    t = nullptr;
    delete sim;
    sim = nullptr;
    delete dir;
    dir = nullptr;
}

bool TestKvomRequests::open()
{
    // OpenRS232 reports success as 0, unlike changeBaudRate, which returns 1.
    return t->getSeriale()->OpenRS232(38400, 'N', 8, 1, port) == 0;
}

// Compares each request with its bytes on the wire. A frame is a three-byte head, a sequence
// number, a two-byte length that counts the whole frame, three identifiers, the data, and a 16-bit
// sum with its high byte first. The identification request has 11 bytes, so its length is 000B,
// and 5B + 20 + 01 + 0B + 54 + 52 gives the sum 012D.
void TestKvomRequests::putsEachRequestOnTheWire()
{
    // Every request here is answered, so the real answer times cost nothing
    // and a loaded machine still gets the emulator's answer in time.
    const TimeScale real(1.0);
    KvomTestRig(*t).iSystem() = 100;
    KvomTestRig(*t).chVariant() = 'A';
    // The fourth character picks the line as one bit, here F as 20, and the eight digits after it
    // become the four value bytes 00100000 of the multiplexer row below.
    t->caricaSistema(123, 'A', QStringLiteral("000F00100000"), kvomThread::Settings::fromGlobals());
    // Set again because the settings were loaded for system 123. The table relies on 100 and goes
    // to 123 only inside the two card rows, which put 100 back themselves.
    KvomTestRig(*t).iSystem() = 100;
    TEcuScanTypeA scan;
    scan.flags = 0x80;
    // On the wire this goes low byte first, as 563412; the data bytes keep their order.
    scan.id = 0x123456;
    for (int i = 0; i < 11; ++i)
        scan.data[i] = static_cast<unsigned char>(i + 1);
    scan.last = 0xEE;
    t->setEcu2Launch(scan);
    TSimScenario s = sim->scenario();
    // The list request fetches this entry and the row after it selects it, so its four bytes come
    // back in the frame with identifiers 223F58.
    s.ecus = {0x0A0B0C0D};
    sim->setScenario(s);
    {
        // Enabled items of the all-in-one request: parameters 0 and 2, states 0 and 1.
        QMutexLocker lock(&t->tableMutex());
        // The counts have to match the arrays passed below. The lock ends with this block, before
        // ParVis and StatiVis are called.
        t->nPar = 3;
        t->nStati = 2;
    }
    // In the all-in-one request each enabled item is a pair of kind and index, 01 for a parameter
    // and 00 for a state: parameters 0 and 2 give 0100 0102, states 0 and 1 give 0000 0001.
    // Parameter 1 stays disabled and is left out.
    TparametriA pars[3];
    pars[0].enabled = 1;
    pars[2].enabled = 1;
    TstatiA states[2];
    states[0].enabled = states[1].enabled = 1;
    QCOMPARE(t->ParVis(pars, true, false), 1);
    QCOMPARE(t->StatiVis(states, true, false), 1);

    struct Case
    {
        const char* name;
        std::function<int()> call;
        QByteArray wire;
        // Most rows expect DONE. The control-unit list answers with a status instead, 42, which is
        // TKvomStatus::LINKED.
        int result = TKvomResult::DONE;
    };
    // The lambdas hold these locals by reference, so they have to outlive the table. length is set
    // afresh inside its row because getEcuData() writes the received length back into it.
    TMessage message;
    unsigned char data[255];
    int length = 255;
    const unsigned char ecuBytes[3] = {1, 2, 3};
    // The rows run from top to bottom and some depend on that: the control-unit list has to be
    // read before an entry can be selected. Calls that return something other than a result code
    // are mapped to 11, the number of DONE, or to 12.
    const QList<Case> cases = {
        // Its answer is read here: left on the line, a late one would be taken
        // for the keep-alive's answer on a loaded machine.
        {"value of parameter 5", [&] {
             // Request() only sends; the answer is taken off the line by the separate
             // RxControlla(), and only if the sending worked.
             const int r = t->Request(0, 5);
             return r == TKvomResult::DONE ? t->RxControlla(3000) : r;
         }, hex("5B2001 00000F 225058 00000005 015A")},
        {"keep-alive", [&] { return t->RequestConfronta(3, 255); }, hex("5B2001 000009 3F00C3")},
        {"error list", [&] { return t->FunzioneErrori(); }, withSum("5B2001 00000B 224556")},
        {"enable all parameters", [&] { return t->Request(23, 255); }, withSum("5B2001 00000F 225054 000000FF")},
        {"all-in-one values", [&] { return t->Request(27, 255); }, withSum("5B2001 000013 22504D 0100 0102 0000 0001")},
        {"identification", [&] { return t->getInfoMad(); }, hex("5B2001 00000B 545200 012D")},
        {"release", [&] { return t->ReleaseSW(); }, hex("5B2001 00000B 223F20 0108")},
        {"multiplexer state", [&] { return t->StatoMux(); }, hex("5B2001 00000B 344D52 015A")},
        {"card file", [&] { return t->FileAtaCard(11); }, hex("5B2001 00000B 344744 0146")},
        {"card run file", [&] { return t->FileAtaCard(1); }, hex("5B2001 00000B 335241 014D")},
        {"connection probe", [&] { return t->checkKvomConnection(3000) ? 11 : 12; }, hex("5B2001 00000B 335300 010D")},
        {"card state", [&] { return t->StatoAtaCard(); }, hex("5B2001 00000B 335300 010D")},
        {"module status", [&] { return t->StatoComunication(3000) == 12 ? 12 : 11; }, hex("5B2001 00000B 223F00 00E8")},
        {"control-unit list", [&] { return t->ElencoCentraline(); }, hex("5B2001 00000B 223F63 014B"), 42},
        {"select control unit", [&] { return t->SetCentraline(0); }, withSum("5B2001 00000F 223F58 0A0B0C0D")},
        {"scan message", [&] { return t->ecuScanMessages(message); }, hex("5B2001 00000B 220002 00AB")},
        {"multiplexer", [&] { return t->SetMux(); }, withSum("5B2001 000013 344D57 000000 20 00100000")},
        {"speed 115200", [&] { return t->ChangeBaudRate(115200); }, withSum("5B2001 00000F AA4200 0001C200")},
        {"speed 38400", [&] { return t->ChangeBaudRate(38400); }, withSum("5B2001 00000F AA4200 00009600")},
        {"variant", [&] { return t->SetVariante(); }, withSum("5B2001 00000F 223F76 00000041")},
        {"scan choice", [&] { return t->setEcuScan(); },
         withSum("5B2001 00001B 223F52 80 563412 0102030405060708090A0B EE")},
        {"start kind 0", [&] { return t->StartComunication(0, 5000); }, hex("5B2001 00000B 223F10 00F8")},
        {"start kind 1", [&] { return t->StartComunication(1, 5000); }, hex("5B2001 00000B 223F80 0168")},
        {"start kind 2", [&] { return t->StartComunication(2, 5000); }, hex("5B2001 00000B 223FFF 01E7")},
        {"start kind 3", [&] { return t->StartComunication(3, 5000); }, hex("5B2001 00000B 343FFF 01F9")},
        {"start kind 9", [&] { return t->StartComunication(9, 5000); }, hex("5B2001 00000B 223F10 00F8")},
        {"control-unit data", [&] { length = 255; return t->getEcuData(data, length); },
         hex("5B2001 00000C 224155 10 0150")},
        {"write control-unit data", [&] { return t->sendEcuData(ecuBytes, 3); }, withSum("5B2001 00000F 224144 10 010203")},
        {"card file name", [&] { KvomTestRig(*t).iSystem() = 123; const int r = t->LogFileAtaCard(); KvomTestRig(*t).iSystem() = 100; return r; },
         withSum("5B2001 000017 334C4E 303132335F5F5F5F2E455845")},
        {"card path with folder", [&] { KvomTestRig(*t).iSystem() = 123; const int r = t->LogPathAtaCard("AB", 1); KvomTestRig(*t).iSystem() = 100; return r; },
         withSum("5B2001 000011 334346 5C5C 4142 3033")},
    };
    for (const Case& c : cases) {
        // Cleared before each call, so that the last frame can only come from this row.
        sim->clearReceived();
        const int result = c.call();
        QVERIFY2(result == c.result, qPrintable(QStringLiteral("%1: %2").arg(QString::fromLatin1(c.name)).arg(result)));
        // The emulator may still be reading a request that needs no answer.
        QTRY_VERIFY_WITH_TIMEOUT(!frames().isEmpty(), 30000);
        QVERIFY2(frames().last() == c.wire,
                 qPrintable(QStringLiteral("%1: %2").arg(QString::fromLatin1(c.name),
                                                          QString::fromLatin1(frames().last().toHex(' ')))));
    }

    // Requests that need nothing from the module send nothing.
    sim->clearReceived();
    // The variant '-' stands for none, and system 7 has no control-unit list to ask for. Both
    // calls report success without sending, and the second one also empties the list read earlier.
    KvomTestRig(*t).chVariant() = '-';
    QCOMPARE(t->SetVariante(), TKvomResult::DONE);
    KvomTestRig(*t).iSystem() = 7;
    QCOMPARE(t->ElencoCentraline(), TKvomStatus::LINKED);
    QCOMPARE(t->SetCentraline(0), TKvomResult::DONE);  // the list is now empty
    // One above the accepted 255. The call fails before a frame is built.
    length = 256;
    QCOMPARE(t->getEcuData(data, length), TKvomResult::ERROR);
    // Gives a frame sent by mistake the time to reach the emulator; an immediate check could miss
    // it.
    QThread::msleep(50);
    QVERIFY(frames().isEmpty());
}

void TestKvomRequests::resultCodesUnderFaults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("gapMs");
    // Pause the emulator makes inside a frame, in real milliseconds; it also decides the time
    // scale of the row.
    QTest::addColumn<int>("checked");  // a request of the table, through RequestConfronta
    QTest::addColumn<int>("fixed");    // a request with its own reply head
    QTest::addColumn<int>("keepAlive");
    constexpr int kDone = TKvomResult::DONE;
    constexpr int kTimeout = TKvomResult::TIMEOUT;
    constexpr int kError = TKvomResult::ERROR;
    constexpr int kRefused = TKvomResult::REFUSED;
    QTest::newRow("answered") << QString() << 0 << kDone << kDone << kDone;
    QTest::newRow("silent") << QStringLiteral("silent") << 0 << kTimeout << kTimeout << kTimeout;
    QTest::newRow("corrupt checksum") << QStringLiteral("corrupt") << 0 << kError << kError << kError;
    // Only the checked requests tell a refusal apart. For the others it is just an answer with the
    // wrong head, hence ERROR.
    QTest::newRow("refusal") << QStringLiteral("refuse") << 0 << kRefused << kError << kError;
    QTest::newRow("wrong addresses") << QStringLiteral("wrong_address") << 0 << kError << kError << kError;
    QTest::newRow("length above 1024") << QStringLiteral("overlong") << 0 << kError << kError << kError;
    // Bytes ahead of the start byte are skipped, so this fault costs nothing.
    QTest::newRow("garbage before the start") << QStringLiteral("garbage") << 0 << kDone << kDone << kDone;
    // Pauses inside a frame: one well beyond the 300 ms allowed at 0.3 of
    // the real times, and a short one run at the real times, far below the
    // 1000 ms allowed there even on a loaded machine.
    QTest::newRow("gap inside the frame") << QStringLiteral("gap") << 750 << kTimeout << kTimeout << kTimeout;
    QTest::newRow("short pause inside the frame") << QStringLiteral("gap") << 15 << kDone << kDone << kDone;
}

void TestKvomRequests::resultCodesUnderFaults()
{
    QFETCH(QString, fault);
    QFETCH(int, gapMs);
    QFETCH(int, checked);
    QFETCH(int, fixed);
    QFETCH(int, keepAlive);
    TSimFaults f = sim->faults();
    // Points into the local copy f, so set() has to come before setFaults() passes that copy to
    // the emulator. The row without a fault leaves the pointer null and sends the set unchanged
    // apart from the pause.
    TSimFault* which = fault == QLatin1String("silent")          ? &f.silent
                       : fault == QLatin1String("corrupt")       ? &f.corrupt
                       : fault == QLatin1String("refuse")        ? &f.refuse
                       : fault == QLatin1String("wrong_address") ? &f.wrongAddress
                       : fault == QLatin1String("overlong")      ? &f.overlong
                       : fault == QLatin1String("garbage")       ? &f.garbage
                       : fault == QLatin1String("gap")           ? &f.gap
                                                                 : nullptr;
    if (which)
        which->set(QStringLiteral("all"));
    f.gapMs = gapMs;
    sim->setFaults(f);
    // A pause of 750 ms runs at 0.3, where the gap limit is 300 ms, and so breaks the frame. One
    // of 15 ms runs at the real 1000 ms limit and passes. Rows without a pause use the short times
    // of the suite.
    const TimeScale scale(gapMs >= 500 ? 0.3 : gapMs > 0 ? 1.0 : 0.1);

    QCOMPARE(t->RequestConfronta(0, 1), checked);    // value of parameter 1
    // The keep-alive answer is checked whole: a refusal is only an error there.
    QCOMPARE(t->RequestConfronta(3, 255), keepAlive);
    QCOMPARE(t->FunzioneErrori(), checked);
    QCOMPARE(t->ReleaseSW(), fixed);
    QCOMPARE(t->getInfoMad(), fixed);
    // A failed ReleaseSW() must not leave a version number behind that looks like a real one.
    if (fixed != TKvomResult::DONE)
        QCOMPARE(t->fRelease.load(), 0.0f);
}

void TestKvomRequests::receiveCountsSilenceNotTotalTime()
{
    // The emulator still records requests but stays silent, so the bytes sent below are the only
    // answer.
    sim->setAnswering(false);
    const QByteArray reply = withSum("5B0120 00000F 625058 41480000");
    // At the real times the answer limit is 3000 ms and the silence allowed
    // inside a frame 1000 ms. One byte every 300 ms on a fixed schedule (a
    // late byte does not delay the next ones): the frame takes 4200 ms,
    // longer than the answer limit, while each silence keeps a margin of
    // 700 ms for a loaded machine.
    const TimeScale real(1.0);
    constexpr int kPaceMs = 300;
    // Written by the sender thread and read here after it was joined; -1 means that nothing was
    // sent yet.
    std::atomic<qint64> firstSent{-1};
    std::atomic<qint64> lastSent{-1};
    QElapsedTimer clock;
    clock.start();
    // The 15 bytes of the frame go out at 300, 600 and so on up to 4500 ms after the start.
    // Sleeping until a fixed moment, and not for a fixed time, keeps one late byte from pushing
    // all the others back.
    std::thread sender([&] {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < reply.size(); ++i) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(kPaceMs * (i + 1)));
            sim->sendRaw(reply.mid(i, 1));
            if (i == 0)
                firstSent = clock.elapsed();
            lastSent = clock.elapsed();
        }
    });
    QCOMPARE(t->Request(0, 0), TKvomResult::DONE);
    const int r = t->RxControlla(3000);
    // Joined before the result is checked: a failed QCOMPARE returns from the function, and
    // destroying a thread that was not joined ends the whole program.
    sender.join();
    QCOMPARE(r, TKvomResult::DONE);
    // Proves that the test did its job: without a frame longer than the limit, a receiver that
    // counts total time would pass as well.
    QVERIFY(lastSent - firstSent > TKvomTiming::scaled(3000));
    // Confronta() compares the head of the frame that RxControlla() left in the receive buffer; it
    // reads nothing from the line itself.
    QCOMPARE(t->Confronta(0), TKvomResult::DONE);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(t->receiveBuffer()), t->receivedLength()), reply);
}

void TestKvomRequests::receiveRejectsBadFramesAtOnce()
{
    sim->setAnswering(false);
    QElapsedTimer timer;
    timer.start();
    // A length above the limit ends the wait as soon as the sixth byte came,
    // long before a wait of 10 s (scaled) runs out.
    QVERIFY(sim->sendRaw(hex("5B0120 000401")));
    QCOMPARE(t->RxControlla(100000), TKvomResult::ERROR);
    // The check uses the scaled limit, 10 s at 0.1, since that is the time RxControlla() would
    // really have waited.
    QVERIFY(timer.elapsed() < TKvomTiming::scaled(100000));
    // So does a length too short to hold a checksum.
    QVERIFY(sim->sendRaw(hex("5B0120 000003 7F")));
    QCOMPARE(t->RxControlla(3000), TKvomResult::ERROR);
    // Garbage only: the wait runs out.
    QVERIFY(sim->sendRaw(hex("00112233")));
    QCOMPARE(t->RxControlla(3000), TKvomResult::TIMEOUT);
    // A frame that stops in the middle: the gap limit ends it.
    QVERIFY(sim->sendRaw(hex("5B0120 00000F 6250")));
    QCOMPARE(t->RxControlla(3000), TKvomResult::TIMEOUT);
}

void TestKvomRequests::replyForAnotherRequestIsAnError()
{
    sim->setAnswering(false);
    // Makes a parameter request the outstanding one, to which the answers below are compared.
    QCOMPARE(t->Request(0, 5), TKvomResult::DONE);
    QVERIFY(sim->sendRaw(withSum("5B0120 00000F 625358 00000001")));  // a state's answer
    // RxControlla() accepts any well-formed frame. Whether it belongs to the request is decided by
    // Confronta() alone, so the two results differ here.
    QCOMPARE(t->RxControlla(3000), TKvomResult::DONE);
    QCOMPARE(t->Confronta(0), TKvomResult::ERROR);
    // Same identifiers, different length: only the head bytes count.
    QVERIFY(sim->sendRaw(withSum("5B0120 000013 625058 0000000100000002")));
    QCOMPARE(t->RxControlla(3000), TKvomResult::DONE);
    QCOMPARE(t->Confronta(0), TKvomResult::DONE);
    // A keep-alive answer needs its full head.
    QVERIFY(sim->sendRaw(withSum("5B0120 00000B 7F0101")));
    QCOMPARE(t->RxControlla(3000), TKvomResult::DONE);
    // The frame is whole and its sum is right, but the keep-alive check looks at more of the head
    // than its first identifier, 7F.
    QCOMPARE(t->Confronta(3), TKvomResult::ERROR);
}

// A module stopped for a while answers afterwards all it was sent, in
// order: the answers of the requests that timed out meanwhile come first,
// in one burst with the answer of the request just sent.
void TestKvomRequests::lateAnswersOfEarlierRequestsArePassedOver()
{
    sim->setAnswering(false);
    // The three late frames belong to a state request, a status request and a keep-alive. value
    // and lateValue share their head and differ only in the data, so the buffer shows which of
    // them was taken.
    const QByteArray lateState = withSum("5B0120 00000F 625358 00000001");
    const QByteArray lateStatus = withSum("5B0120 00000F 623F00 00000201");
    const QByteArray lateKeepAlive = withSum("5B0120 00000B 7F0101");
    const QByteArray value = withSum("5B0120 00000F 625058 41480000");
    const QByteArray status = withSum("5B0120 00000F 623F00 00000201");
    const QByteArray lateValue = withSum("5B0120 00000F 625058 41200000");
    // The burst goes once the request came, as the module's would.
    const auto answerNextRequest = [this](const QByteArray& burst) {
        // Counted here, before the caller sends its request. Counted inside the thread, the
        // request might already be included, and the thread would wait for a second one.
        const qsizetype before = frames().size();
        return std::thread([this, before, burst] {
            for (int i = 0; i < 5000 && frames().size() == before; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            sim->sendRaw(burst);
        });
    };

    // The three wrong answers have to be passed over within the same call, without sending the
    // request again.
    std::thread sender = answerNextRequest(lateState + lateStatus + lateKeepAlive + value);
    // The result is kept until the thread is joined; a check at this point could return with the
    // thread still running.
    const int valueResult = t->RequestConfronta(0, 5);
    sender.join();
    QCOMPARE(valueResult, TKvomResult::DONE);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(t->receiveBuffer()), t->receivedLength()), value);

    // StatoComunication() skips foreign answers as well, including the value answer that the call
    // before was waiting for.
    sender = answerNextRequest(lateState + lateValue + status);
    const int statusResult = t->StatoComunication(3000);
    sender.join();
    QCOMPARE(statusResult, int(TKvomStatus::LINKED));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(t->receiveBuffer()), t->receivedLength()), status);

    // A late answer of the same request is the module's answer to it.
    sender = answerNextRequest(lateValue + value);
    const int sameResult = t->RequestConfronta(0, 5);
    sender.join();
    QCOMPARE(sameResult, TKvomResult::DONE);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(t->receiveBuffer()), t->receivedLength()), lateValue);

    // A module that answers only other requests is not waited for without
    // end: past a bound the wrong answer is the answer.
    QByteArray wrongOnly;
    for (int i = 0; i < 40; ++i)
        wrongOnly += lateState;
    sender = answerNextRequest(wrongOnly);
    const int wrongResult = t->RequestConfronta(0, 5);
    sender.join();
    QCOMPARE(wrongResult, TKvomResult::ERROR);
    // A refusal answers whatever was asked.
    sender = answerNextRequest(withSum("5B0120 00000F 627F00 00000000") + value);
    const int refusedResult = t->RequestConfronta(0, 5);
    sender.join();
    QCOMPARE(refusedResult, TKvomResult::REFUSED);
}

// Both serials have nine characters. Each has to come back from getSerialText() exactly as it was
// put into the scenario.
void TestKvomRequests::identificationIsDecoded_data()
{
    QTest::addColumn<QByteArray>("serial");
    QTest::newRow("digits") << QByteArray("000512345");
    QTest::newRow("scrambled serial") << QByteArray("K\x62\x64\x66\x68\x6A\x6C\x6E\x70");
}

void TestKvomRequests::identificationIsDecoded()
{
    QFETCH(QByteArray, serial);
    TSimScenario s = sim->scenario();
    s.serial = serial;
    // Three words with different bytes throughout, so that a swapped byte or word order would
    // show.
    s.identity[0] = 0x11223344;
    s.identity[1] = 0x00020001;
    s.identity[2] = 0xA1B2C3D4;
    sim->setScenario(s);
    // getInfoMad() stores what it decoded; the two getters below only read it and send nothing.
    QCOMPARE(t->getInfoMad(), TKvomResult::DONE);
    unsigned int words[3];
    t->getModuleIdentity(words);
    QCOMPARE(words[0], 0x11223344u);
    QCOMPARE(words[1], 0x00020001u);
    QCOMPARE(words[2], 0xA1B2C3D4u);
    QCOMPARE(t->getSerialText(), serial);
}

void TestKvomRequests::releaseAndCard()
{
    QCOMPARE(t->ReleaseSW(), TKvomResult::DONE);
    QCOMPARE(t->fRelease.load(), 1.25f);
    QCOMPARE(t->FileAtaCard(11), TKvomResult::DONE);
    QCOMPARE(t->StatoAtaCard(), TKvomResult::DONE);
    QVERIFY(t->checkKvomConnection(3000));
    TSimScenario s = sim->scenario();
    // The module still answers, but without the file the answer means ERROR, unlike a request that
    // gets no answer.
    s.cardFile = false;
    sim->setScenario(s);
    QCOMPARE(t->FileAtaCard(11), TKvomResult::ERROR);
    // Silence is reported by checkKvomConnection() as false, not as a result code.
    setFault(&TSimFaults::silent, QStringLiteral("CONNECTION"));
    QVERIFY(!t->checkKvomConnection(200));
}

void TestKvomRequests::multiplexerBecomesReady()
{
    TSimScenario s = sim->scenario();
    // The first state request finds the multiplexer busy and the second finds it ready, so the
    // caller is expected to ask repeatedly.
    s.muxReadyAfter = 1;
    sim->setScenario(s);
    // Too short for a value, line B.
    t->caricaSistema(55, '-', QStringLiteral("00XB"), kvomThread::Settings::fromGlobals());
    QCOMPARE(t->SetMux(), TKvomResult::DONE);
    unsigned char mux[5];
    t->getMuxBytes(mux);
    // The first byte is the line bit, 02 for B, and the other four are the value. Text too short
    // for a value leaves them zero.
    QCOMPARE(QByteArray(reinterpret_cast<char*>(mux), 5), hex("0200000000"));
    QCOMPARE(t->StatoMux(), TKvomResult::ERROR);
    QCOMPARE(t->StatoMux(), TKvomResult::DONE);
    // No line letter, no hexadecimal value.
    t->caricaSistema(55, '-', QStringLiteral("000Zxyz"), kvomThread::Settings::fromGlobals());
    QCOMPARE(t->SetMux(), TKvomResult::DONE);
    t->getMuxBytes(mux);
    QCOMPARE(QByteArray(reinterpret_cast<char*>(mux), 5), hex("0000000000"));
    // Even with nothing selected the request is sent, with five zero bytes.
    QCOMPARE(frames().last(), withSum("5B2001 000013 344D57 000000 00 00000000"));
    setFault(&TSimFaults::refuse, QStringLiteral("MUX"));
    QCOMPARE(t->SetMux(), TKvomResult::ERROR);
}

// b10 to b12 are bytes forced into the emulator's status answer. result is the status derived from
// them, with 42 for a linked module, and initial is what chInitialMessage holds afterwards.
void TestKvomRequests::moduleStatusTable_data()
{
    QTest::addColumn<int>("b10");
    QTest::addColumn<int>("b11");
    QTest::addColumn<int>("b12");
    QTest::addColumn<int>("system");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("initial");
    QTest::newRow("idle") << 0 << 0 << 0 << 100 << 40 << 0;
    // The first byte shows up as the initial message only while the third is 0; in the last row of
    // the table it is 1 as well and initial stays 0.
    QTest::newRow("initial message waiting") << 1 << 0 << 0 << 100 << 40 << 1;
    // The limit lies between 189 and 190: the same answer reports 6 as the initial message for
    // system 190 and 0 for 189, while the result is 42 for both.
    QTest::newRow("linked, system above 189") << 1 << 0 << 6 << 190 << 42 << 6;
    QTest::newRow("linked, system 189") << 1 << 0 << 6 << 189 << 42 << 0;
    QTest::newRow("link ended 80") << 0 << 0 << 0x80 << 100 << 43 << 0;
    QTest::newRow("link ended 82") << 0 << 0 << 0x82 << 100 << 43 << 0;
    QTest::newRow("link ended 81") << 0 << 0 << 0x81 << 100 << 44 << 0;
    QTest::newRow("link ended 83") << 0 << 0 << 0x83 << 100 << 44 << 0;
    QTest::newRow("step done, link kind 16") << 0 << 16 << 1 << 100 << 42 << 0;
    // The same third byte 1 leads to three results, 42, 47 or 41, depending on the second byte.
    QTest::newRow("key-table row wanted") << 0 << 0xAA << 1 << 100 << 47 << 0;
    QTest::newRow("step done") << 0 << 3 << 1 << 100 << 41 << 0;
    QTest::newRow("other") << 1 << 0 << 9 << 250 << 40 << 0;
}

void TestKvomRequests::moduleStatusTable()
{
    QFETCH(int, b10);
    QFETCH(int, b11);
    QFETCH(int, b12);
    QFETCH(int, system);
    QFETCH(int, result);
    QFETCH(int, initial);
    TSimScenario s = sim->scenario();
    s.statusOverride[0] = b10;
    s.statusOverride[1] = b11;
    s.statusOverride[2] = b12;
    sim->setScenario(s);
    KvomTestRig(*t).iSystem() = system;
    // A value no row expects, so that a 0 in the table has to be written by the call and cannot be
    // left over.
    KvomTestRig(*t).chInitialMessage() = 99;
    QCOMPARE(t->StatoComunication(3000), result);
    QCOMPARE(int(t->chInitialMessage.load()), initial);
}

void TestKvomRequests::startRequestKinds()
{
    // Kind 0 opens the link and one of the later kinds closes it again, so the emulator is no
    // longer linked after the loop. The single kind 0 below then proves the opening by itself.
    for (int kind = 0; kind <= 3; ++kind)
        QCOMPARE(t->StartComunication(static_cast<unsigned char>(kind), 5000), TKvomResult::DONE);
    QVERIFY(!sim->ecuLinked());
    QCOMPARE(t->StartComunication(0, 5000), TKvomResult::DONE);
    QVERIFY(sim->ecuLinked());

    // Any well-formed answer opens or closes; the probes want their exact answer.
    setFault(&TSimFaults::refuse, QStringLiteral("all"));
    QCOMPARE(t->StartComunication(0, 5000), TKvomResult::DONE);
    QCOMPARE(t->StartComunication(1, 5000), TKvomResult::DONE);
    QCOMPARE(t->StartComunication(2, 5000), TKvomResult::ERROR);
    QCOMPARE(t->StartComunication(3, 5000), TKvomResult::ERROR);
    // An empty name list lifts the refusal; otherwise it would still apply beside the silence set
    // next.
    setFault(&TSimFaults::refuse, QString());
    setFault(&TSimFaults::silent, QStringLiteral("START1"));
    // Kind 1 accepts any well-formed answer but still needs one, and silence gives ERROR here, not
    // TIMEOUT.
    QCOMPARE(t->StartComunication(1, 5000), TKvomResult::ERROR);
    setFault(&TSimFaults::silent, QString());
    setFault(&TSimFaults::corrupt, QStringLiteral("START2"));
    QCOMPARE(t->StartComunication(2, 5000), TKvomResult::ERROR);
}

void TestKvomRequests::controlUnitList()
{
    // The failure count is cleared first, because the fourth silent answer below is only the
    // fourth if counting starts at zero.
    KvomTestRig(*t).s_ecuListFailures() = 0;
    TecuA list[TKvomCapacity::ECUS];
    int n = -1;

    // A system whose list is asked from the module, unlike system 7 in the wire test.
    KvomTestRig(*t).iSystem() = 32;
    TSimScenario s = sim->scenario();
    s.ecus = {0x01020304, 0x0A0B0C0D};
    sim->setScenario(s);
    QCOMPARE(t->ElencoCentraline(), TKvomStatus::LINKED);
    QCOMPARE(t->elencoCentraline(list, n), 1);
    QCOMPARE(n, 2);
    // The table keeps the outer two bytes swapped and the inner two in place: 01 02 03 04 becomes
    // 04 02 03 01. SetCentraline() undoes this, so the frame below carries 0A0B0C0D again.
    QCOMPARE(QByteArray(reinterpret_cast<char*>(list[0].bytes), 4), hex("04020301"));
    QCOMPARE(QByteArray(reinterpret_cast<char*>(list[1].bytes), 4), hex("0D0B0C0A"));
    QCOMPARE(t->SetCentraline(1), TKvomResult::DONE);
    QCOMPARE(frames().last(), withSum("5B2001 00000F 223F58 0A0B0C0D"));
    sim->clearReceived();
    QCOMPARE(t->SetCentraline(2), TKvomResult::ERROR);  // no such control unit: nothing sent
    QVERIFY(frames().isEmpty());

    // The same number of entries again does not copy the table.
    s.ecus = {0x11111111, 0x22222222};
    sim->setScenario(s);
    QCOMPARE(t->ElencoCentraline(), TKvomStatus::LINKED);
    t->elencoCentraline(list, n);
    QCOMPARE(QByteArray(reinterpret_cast<char*>(list[0].bytes), 4), hex("04020301"));

    // At most 20 entries are kept.
    s.ecus.clear();
    // The low byte of each entry is its index and lands in bytes[0] after the swap, so entry 19
    // has to show 19.
    for (unsigned int i = 0; i < 25; ++i)
        s.ecus.append(0x01000000u + i);
    sim->setScenario(s);
    QCOMPARE(t->ElencoCentraline(), TKvomStatus::LINKED);
    t->elencoCentraline(list, n);
    QCOMPARE(n, 20);
    QCOMPARE(int(list[19].bytes[0]), 19);

    // Three silent answers give 12, the fourth gives up with an empty list.
    setFault(&TSimFaults::silent, QStringLiteral("ECULIST"));
    QCOMPARE(t->ElencoCentraline(), TKvomResult::ERROR);
    QCOMPARE(t->ElencoCentraline(), TKvomResult::ERROR);
    QCOMPARE(t->ElencoCentraline(), TKvomResult::ERROR);
    t->elencoCentraline(list, n);
    QCOMPARE(n, 20);
    QCOMPARE(t->ElencoCentraline(), TKvomStatus::LINKED);
    t->elencoCentraline(list, n);
    QCOMPARE(n, 0);
    QCOMPARE(t->s_ecuListFailures.load(), 0);

    // No list on the module, and a refused request, both empty the list.
    setFault(&TSimFaults::silent, QString());
    // One entry is loaded before each way of emptying the list, otherwise the 0 afterwards could
    // be left over.
    s.ecus = {0x01020304};
    sim->setScenario(s);
    QCOMPARE(t->ElencoCentraline(), TKvomStatus::LINKED);
    t->elencoCentraline(list, n);
    QCOMPARE(n, 1);
    s.ecus.clear();
    sim->setScenario(s);
    QCOMPARE(t->ElencoCentraline(), TKvomStatus::LINKED);
    t->elencoCentraline(list, n);
    QCOMPARE(n, 0);
    s.ecus = {0x01020304};
    sim->setScenario(s);
    QCOMPARE(t->ElencoCentraline(), TKvomStatus::LINKED);
    setFault(&TSimFaults::refuse, QStringLiteral("ECULIST"));
    // Unlike silence, a refusal is not counted: the first one already empties the list.
    QCOMPARE(t->ElencoCentraline(), TKvomStatus::LINKED);
    t->elencoCentraline(list, n);
    QCOMPARE(n, 0);
}

void TestKvomRequests::errorList()
{
    TSimScenario s = sim->scenario();
    s.errors.clear();
    TSimError e;
    // The records are built by reusing e, so fields not set again carry over: the third error
    // keeps the status bytes of the second.
    e.code = 0x0301;
    e.status1 = 0x08;
    s.errors.append(e);
    e.code = 0x4123;
    e.status1 = 0x28;
    e.status2 = 0x01;
    s.errors.append(e);
    e.code = 0xC001;
    s.errors.append(e);
    e.code = 0x123456;
    e.threeByte = true;
    e.status1 = 0x02;
    e.status2 = 0x03;
    s.errors.append(e);
    sim->setScenario(s);

    QCOMPARE(t->FunzioneErrori(), TKvomResult::DONE);
    TerroriA list[TKvomCapacity::ERRORS];
    int n = 0;
    QCOMPARE(t->elencoErrori(list, n), 1);
    QCOMPARE(n, 4);
    QCOMPARE(list[0].code, 0x0301);
    QCOMPARE(int(list[0].letterClass), 0);
    QCOMPARE(int(list[0].codeLength), 0);
    QCOMPARE(int(list[0].status1), 0x08);
    QCOMPARE(list[1].code, 0x4123);
    // The class comes from the top of a two-byte code: 0x0301 gives 0 and 0x4123 gives 4. The code
    // itself keeps those bits.
    QCOMPARE(int(list[1].letterClass), 4);
    QCOMPARE(int(list[1].status1), 0x28);
    QCOMPARE(int(list[1].status2), 0x01);
    // 0xC001 gives class 12. The constant is used here only for its number, not as the sign of a
    // failure.
    QCOMPARE(int(list[2].letterClass), TKvomResult::ERROR);
    QCOMPARE(list[3].code, 0x123456);
    // codeLength is 1 for a three-byte code and 0 for a two-byte one. The longer codes have no
    // letter, so their class stays 0.
    QCOMPARE(int(list[3].codeLength), 1);
    QCOMPARE(int(list[3].letterClass), 0);
    QCOMPARE(int(list[3].status2), 0x03);

    // More errors than the table holds are cut at its capacity.
    s.errors.clear();
    // A fresh record, because e still has threeByte set from the last error above.
    e = TSimError();
    for (int i = 0; i < 110; ++i) {
        e.code = static_cast<unsigned int>(i + 1);
        s.errors.append(e);
    }
    sim->setScenario(s);
    QCOMPARE(t->FunzioneErrori(), TKvomResult::DONE);
    t->elencoErrori(list, n);
    QCOMPARE(n, TKvomCapacity::ERRORS);
    // The codes count up from 1, so the last place of the table holds code 100 and the ten errors
    // after it are dropped.
    QCOMPARE(list[99].code, 100);

    // An answer without records empties the table; a failed one keeps it.
    setFault(&TSimFaults::refuse, QStringLiteral("EV"), 1);
    QCOMPARE(t->FunzioneErrori(), TKvomResult::REFUSED);
    t->elencoErrori(list, n);
    QCOMPARE(n, TKvomCapacity::ERRORS);
    s.errors.clear();
    sim->setScenario(s);
    QCOMPARE(t->FunzioneErrori(), TKvomResult::DONE);
    // Shows that the 0 is written by elencoErrori() and is not left from before.
    n = -1;
    t->elencoErrori(list, n);
    QCOMPARE(n, 0);
}

void TestKvomRequests::scanMessage()
{
    TMessage m;
    // An answer without a message is still DONE, so the caller has to see from the unchanged
    // number that nothing came.
    m.number = 77;
    QCOMPARE(t->ecuScanMessages(m), TKvomResult::DONE);  // nothing waiting
    QCOMPARE(m.number, 77);

    TSimScenario s = sim->scenario();
    s.scanMessage.present = true;
    s.scanMessage.number = 0x0102;
    // Format 3 is one of the plain formats: it is turned into format 0x21 with value type 3, base
    // 16 and three decimals, whatever the other fields say.
    s.scanMessage.format = 3;
    s.scanMessage.kind = 0;
    s.scanMessage.valueType = 0;
    s.scanMessage.entryLength = 9;
    // The low half of each byte is the kind of text, so 0x21 gives 1 and 0x44 gives 4. A plain
    // format ignores the high half and numbers the tables 0 to 3, which is why textTable[2] is 2.
    const unsigned char kinds[4] = {0x21, 0x12, 0x33, 0x44};
    for (int i = 0; i < 4; ++i) {
        s.scanMessage.textKind[i] = kinds[i];
        s.scanMessage.textCode[i] = 0x010203u * static_cast<unsigned>(i + 1);
    }
    sim->setScenario(s);
    QCOMPARE(t->ecuScanMessages(m), TKvomResult::DONE);
    QCOMPARE(m.number, 0x0102);
    QCOMPARE(int(m.format), 0x21);
    QCOMPARE(int(m.kind), 0);
    QCOMPARE(int(m.valueType), 3);
    QCOMPARE(int(m.base), 16);
    QCOMPARE(int(m.decimals), 3);
    QCOMPARE(int(m.entryLength), 1);
    QCOMPARE(int(m.textKind[0]), 1);
    QCOMPARE(int(m.textKind[3]), 4);
    QCOMPARE(int(m.textTable[2]), 2);
    QCOMPARE(m.textCode[1], 0x020406);

    // A character entry in base 55 keeps up to 31 characters, another base up to 7.
    s.scanMessage.format = 0x30;
    s.scanMessage.kind = 0x22;
    sim->setScenario(s);
    QCOMPARE(t->ecuScanMessages(m), TKvomResult::DONE);
    QCOMPARE(int(m.kind), 2);
    QCOMPARE(int(m.base), 55);
    QCOMPARE(int(m.entryLength), 9);
    QCOMPARE(int(m.textTable[0]), 2);
    QCOMPARE(int(m.textTable[1]), 0);
    QCOMPARE(int(m.textTable[2]), 2);
    QCOMPARE(int(m.textTable[3]), 3);
    s.scanMessage.kind = 0x12;
    sim->setScenario(s);
    QCOMPARE(t->ecuScanMessages(m), TKvomResult::DONE);
    // The high half 1 selects base 10; the constant is used for its number only. The length 9 is
    // above the 7 allowed in this base and falls back to 1.
    QCOMPARE(int(m.base), TKvomResult::TIMEOUT);
    QCOMPARE(int(m.entryLength), 1);
    // Kind 3 keeps the length it had.
    s.scanMessage.kind = 0x32;
    sim->setScenario(s);
    // Differs from the 9 in the scenario, so the 5 afterwards can only be the caller's own value.
    m.entryLength = 5;
    QCOMPARE(t->ecuScanMessages(m), TKvomResult::DONE);
    QCOMPARE(int(m.kind), 3);
    QCOMPARE(int(m.entryLength), 5);

    // A reply too short to carry the message is not one.
    sim->setAnswering(false);
    QCOMPARE(t->Request(6, 255), TKvomResult::DONE);  // anything, to have a request outstanding
    QVERIFY(sim->sendRaw(withSum("5B0120 000013 620002 0000 0102 0000 0030")));
    m.number = 55;
    QCOMPARE(t->RxControlla(3000), TKvomResult::DONE);
    QVERIFY(sim->sendRaw(withSum("5B0120 000013 620002 0000 0102 0000 0030")));
    QCOMPARE(t->ecuScanMessages(m), TKvomResult::ERROR);
    // A rejected reply must leave the caller's message as it was.
    QCOMPARE(m.number, 55);
}

void TestKvomRequests::messageNormalisation_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("valueType");
    QTest::addColumn<int>("outFormat");
    QTest::addColumn<int>("outKind");
    QTest::addColumn<int>("outValueType");
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("decimals");
    // One row for each format 0 to 9, holding the format, kind and value type expected. The input
    // kind 7 and value type 9 are thrown away, since a plain format alone decides all three.
    const int plain[10][3] = {{0x21, 1, 0}, {0x21, 0, 2}, {0x20, 0, 0}, {0x21, 0, 3}, {0x21, 0, 2},
                              {0x21, 2, 0}, {0x21, 0, 0}, {0x21, 0, 1}, {0x22, 1, 0}, {0x22, 0, 0}};
    for (int f = 0; f < 10; ++f)
        QTest::addRow("format %d", f) << f << 7 << 9 << plain[f][0] << plain[f][1] << plain[f][2] << 16 << 3;
    // In the packed rows the high half of the kind gives the base (0 for 16, 1 for 10, 2 for 55,
    // above 2 for 10 again) and its low half the kind. The high half of the value type gives the
    // decimals, so 0x23 is value type 3 with two decimals.
    QTest::newRow("packed, no values") << 0x40 << 5 << 0 << 0x40 << 5 << 0 << 16 << 3;
    QTest::newRow("packed, two decimals") << 0x40 << 0x12 << 0x23 << 0x40 << 2 << 3 << 10 << 2;
    QTest::newRow("packed, one decimal") << 0x40 << 0x22 << 0x13 << 0x40 << 2 << 3 << 55 << 1;
    QTest::newRow("packed, high nibble above 2") << 0x40 << 0x32 << 0x33 << 0x40 << 3 << 3 << 10 << 3;
    // With value type 1 the 2 in the high half is not taken as decimals and the usual 3 stays.
    QTest::newRow("packed, value type 1") << 0x40 << 1 << 0x21 << 0x40 << 1 << 1 << 16 << 3;
}

void TestKvomRequests::messageNormalisation()
{
    QFETCH(int, format);
    QFETCH(int, kind);
    QFETCH(int, valueType);
    QFETCH(int, outFormat);
    QFETCH(int, outKind);
    QFETCH(int, outValueType);
    QFETCH(int, base);
    QFETCH(int, decimals);
    TMessage m;
    m.format = static_cast<unsigned char>(format);
    m.kind = static_cast<unsigned char>(kind);
    m.valueType = static_cast<unsigned char>(valueType);
    m.textKind[0] = 0x61;  // table 6 is out of range: plain tables 0..3
    m.textKind[1] = 0x22;
    // The conversion works on the message alone; the last check confirms that nothing was sent for
    // it.
    sim->clearReceived();
    t->CorreggoTipoMessaggio(&m);
    QCOMPARE(int(m.format), outFormat);
    QCOMPARE(int(m.kind), outKind);
    QCOMPARE(int(m.valueType), outValueType);
    QCOMPARE(int(m.base), base);
    QCOMPARE(int(m.decimals), decimals);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(int(m.textTable[i]), i);
    QCOMPARE(int(m.textKind[0]), 1);
    QCOMPARE(int(m.textKind[1]), 2);
    QVERIFY(frames().isEmpty());
}

void TestKvomRequests::itemEnableLookup()
{
    {
        QMutexLocker lock(&t->tableMutex());
        t->nPar = 2;
        t->nStati = 2;
        t->nInfo = 2;
        t->parametri[1].enabled = 1;
        t->stati[0].enabled = 1;
        t->info[1].enabled = 1;
        // Used only in polling mode 2, where these counts take the place of the parameter and
        // state counts.
        t->iPmParCount = 1;
        t->iPmStateCount = 0;
    }
    KvomTestRig(*t).iPollingMode() = 0;
    // Mode 0 numbers all items in one row: parameters at 0 and 1, states at 2 and 3, info items at
    // 4 and 5. The enabled ones are therefore 1, 2 and 5, and 6 lies past the end.
    const bool kind0[] = {false, true, true, false, false, true, false};
    for (int i = 0; i < 7; ++i)
        QCOMPARE(t->IsEnable(static_cast<unsigned long>(i)), kind0[i]);
    KvomTestRig(*t).iPollingMode() = 1;
    // Mode 1 leaves the parameters out: states at 0 and 1, info items at 2 and 3.
    const bool kind1[] = {true, false, false, true, false};
    for (int i = 0; i < 5; ++i)
        QCOMPARE(t->IsEnable(static_cast<unsigned long>(i)), kind1[i]);
    KvomTestRig(*t).iPollingMode() = 2;
    // One place for iPmParCount and none for iPmStateCount put the info items at 1 and 2, so
    // info[1] is found at 2. Index 0 belongs to the counted part and reads as not enabled.
    const bool kind2[] = {false, false, true, false};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(t->IsEnable(static_cast<unsigned long>(i)), kind2[i]);
    // An unknown mode enables nothing, even for an item that is enabled.
    KvomTestRig(*t).iPollingMode() = 5;
    QVERIFY(!t->IsEnable(1));

    // The first argument is the kind (0 parameter, 1 state, 2 info) and the second the index
    // within that kind, not the running index of IsEnable(). Index 99 is out of range and has to
    // be ignored.
    t->SetDisable(0, 1);
    t->SetDisable(1, 0);
    t->SetDisable(2, 0);
    t->SetDisable(0, 99);
    KvomTestRig(*t).iPollingMode() = 0;
    QVERIFY(!t->IsEnable(1));
    QVERIFY(!t->IsEnable(2));
    QVERIFY(t->IsEnable(5));
}

void TestKvomRequests::controlUnitData()
{
    unsigned char buffer[300];
    // The filler shows any byte written past the length that was asked for.
    std::memset(buffer, 0xCC, sizeof buffer);
    int length = 255;
    QCOMPARE(t->getEcuData(buffer, length), TKvomResult::DONE);
    QCOMPARE(length, 16);
    QCOMPARE(QByteArray(reinterpret_cast<char*>(buffer), 16), sim->scenario().ecuData);

    // Never more than the caller's length.
    std::memset(buffer, 0xCC, sizeof buffer);
    // length is the room on entry and the number of bytes delivered on return: 4 of the 16 bytes
    // arrive and buffer[4] keeps its filler.
    length = 4;
    QCOMPARE(t->getEcuData(buffer, length), TKvomResult::DONE);
    QCOMPARE(length, 4);
    QCOMPARE(int(buffer[4]), 0xCC);

    TSimScenario s = sim->scenario();
    s.ecuData = QByteArray(255, '\x5A');
    sim->setScenario(s);
    length = 255;
    QCOMPARE(t->getEcuData(buffer, length), TKvomResult::DONE);
    QCOMPARE(length, 255);
    QCOMPARE(int(buffer[255]), 0xCC);

    setFault(&TSimFaults::silent, QStringLiteral("ECUDATA"));
    length = 255;
    QCOMPARE(t->getEcuData(buffer, length), TKvomResult::ERROR);
    // After a failure the length is 0, so a caller that goes by it does not use the old contents
    // of the buffer.
    QCOMPARE(length, 0);

    const unsigned char out[] = {9, 8, 7, 6};
    QCOMPARE(t->sendEcuData(out, 4), TKvomResult::DONE);
    QCOMPARE(sim->lastEcuDataWritten(), hex("09080706"));
}

void TestKvomRequests::resetProbesThenStarts()
{
    // resetKVOM() has to clear this flag, so it is set beforehand.
    KvomTestRig(*t).blSystemLoaded() = true;
    {
        // The answered probe at the real 600 ms: a tenth of it is too short
        // for the emulator's answer on a loaded machine, and a late answer
        // would count as a silent probe.
        const TimeScale real(1.0);
        // 0 means that the module answered a probe. One probe was enough, hence just two frames.
        QCOMPARE(t->resetKVOM(), 0);
    }
    QVERIFY(!t->blSystemLoaded.load());
    QCOMPARE(frames().size(), 2);
    QCOMPARE(frames().at(0), hex("5B2001 00000B 335300 010D"));
    QCOMPARE(frames().at(1), hex("5B2001 00000B 223FFF 01E7"));

    // Three silent probes, then the start request all the same.
    sim->clearReceived();
    setFault(&TSimFaults::silent, QStringLiteral("all"));
    // 1 reports the silence, but the start request of kind 2 still goes out as the fourth frame.
    QCOMPARE(t->resetKVOM(), 1);
    QTRY_COMPARE(frames().size(), 4);
    QCOMPARE(frames().at(3), hex("5B2001 00000B 223FFF 01E7"));
}

void TestKvomRequests::speedChangeAndBack()
{
    TSeriale* link = t->getSeriale();
    // The order matters: the module is asked at the old speed, and only after its answer is the
    // own port switched with changeBaudRate(). The other way round, the request would leave at a
    // speed the module does not expect yet.
    QCOMPARE(t->ChangeBaudRate(115200), TKvomResult::DONE);
    // The module answers before it switches, so its new speed may show a little later.
    QTRY_COMPARE(sim->currentSpeed(), 115200L);
    QCOMPARE(link->changeBaudRate(115200), 1);
    QCOMPARE(t->getInfoMad(), TKvomResult::DONE);
    QCOMPARE(t->ChangeBaudRate(38400), TKvomResult::DONE);
    QTRY_COMPARE(sim->currentSpeed(), 38400L);
    QCOMPARE(link->changeBaudRate(38400), 1);
    QCOMPARE(t->ReleaseSW(), TKvomResult::DONE);

    // A refused change leaves the module where it was.
    setFault(&TSimFaults::refuse, QStringLiteral("SPEED"));
    QCOMPARE(t->ChangeBaudRate(115200), TKvomResult::ERROR);
    // Leaves time for a switch that must not happen.
    QThread::msleep(20);
    QCOMPARE(sim->currentSpeed(), 38400L);

    // The pacing of a slow line still answers well within the limits.
    TSimFaults f = sim->faults();
    // The refusal of the speed request is still in the copied set and is taken out here, so that
    // the slow line is tested alone.
    f.refuse.clear();
    f.slowLine = true;
    sim->setFaults(f);
    QCOMPARE(t->getInfoMad(), TKvomResult::DONE);
}

QTEST_GUILESS_MAIN(TestKvomRequests)
#include "tst_kvomrequests.moc"
