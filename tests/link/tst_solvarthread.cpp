// The PC relay thread between a PC peer and the module emulator, both on
// pseudo-terminals: frames relayed both ways, the relay's own answers, a
// load on the PC's behalf, unsafe names refused, idle close, break, reports.

#include "core/util.h"
#include "demo/packer/packer.h"
#include "link/kvomtiming.h"
#include "link/leggikvom1.h"
#include "link/tsolvarthread.h"
#include "core/globals.h"
#include "sim/modulesim.h"
#include "sim/pcpeer.h"
#include "tests/link/kvomdatafixture.h"
#include "tests/link/linktestutil.h"
#include "tests/support/testsupport.h"

#include <QtTest>

using linktest::hex;
using TKvomFrame::buildRequest;

namespace {

// 20 s of idle time become 1 s; the 500 ms listening pause 25 ms.
constexpr double SCALE = 0.05;

const QByteArray KEEP_ALIVE = QByteArray::fromHex("5B2001000009 3F00C3");

bool isRefusal(const QByteArray& f)
{
    return f.size() >= 8 && f.mid(4, 4) == hex("000F627F");
}

} // namespace

class TestSolvarThread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void serviceFrameIsRelayedUnchangedAndTheReplyReturned();
    void twentySecondsIdleEndTheSession();
    void folderTextIsMapped_data();
    void folderTextIsMapped();
    void folderAndNameRequestsThroughTheRelay();
    void fixedRepliesOfTheRelay();
    void moduleResetOnlyOnItsKernel_data();
    void moduleResetOnlyOnItsKernel();
    void loadOnThePcsBehalfReachesTheModule_data();
    void loadOnThePcsBehalfReachesTheModule();
    void loadIsAnsweredWhenTheModuleRefusesTheSpeed();
    void loadDoesNotFollowLinksOutOfTheInstallation_data();
    void loadDoesNotFollowLinksOutOfTheInstallation();
    void unsafeNamesAreRefused_data();
    void unsafeNamesAreRefused();
    void damagedFrames();
    void breakServesNothingUntilInit();
    void reportPushAndTransfer();

private:
    QByteArray ask(const QByteArray& frame, int ms = 30000)
    {
        pc->send(frame);
        return pc->receiveFrame(ms);
    }
    void writeStub(const QString& path, const QByteArray& body)
    {
        QVERIFY(testsupport::writeFile(path, "#!/bin/sh\n" + body));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QTemporaryDir* dir = nullptr;
    TModuleSimulator* sim = nullptr;
    TPcPeer* pc = nullptr;
    TSolvarThread* relay = nullptr;
    QString savedCwd;
    QByteArray savedPath;
};

void TestSolvarThread::initTestCase()
{
    TKvomTiming::setScale(SCALE);
    savedPath = qgetenv("PATH");
}

void TestSolvarThread::init()
{
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    // The relay's folders are relative to the working directory, and the
    // reset runs ./pinctl from it.
    savedCwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir->path()));
    // Board commands are stubs: uname, killall and the power-off daemon.
    const QString bin = dir->filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    writeStub(bin + QStringLiteral("/uname"), "cat \"$(dirname \"$0\")/release\"\n");
    testsupport::writeFile(bin + QStringLiteral("/release"), "5.10.0-test\n");
    writeStub(bin + QStringLiteral("/killall"), "echo \"killall $*\" >> \"$(dirname \"$0\")/../board.log\"\n");
    writeStub(bin + QStringLiteral("/poweroff_gpio"), "echo poweroff_gpio >> \"$(dirname \"$0\")/../board.log\"\n");
    writeStub(dir->filePath(QStringLiteral("pinctl")), "echo \"pinctl $*\" >> \"$(dirname \"$0\")/board.log\"\n");
    qputenv("PATH", bin.toLocal8Bit() + ":" + savedPath);
    kvomThread::setPowerOffDaemonProgram(QStringLiteral("poweroff_gpio"));

    sim = new TModuleSimulator;
    QString error;
    QVERIFY2(sim->start(dir->filePath(QStringLiteral("ttyKVOM")), &error), qPrintable(error));
    pc = new TPcPeer;
    QVERIFY2(pc->start(dir->filePath(QStringLiteral("ttyPC")), &error), qPrintable(error));
    relay = new TSolvarThread(pc->portName(), sim->linkPath());
    QVERIFY(relay->pcLinkOpen());
    QVERIFY(!relay->moduleLinkOpen());
    relay->start();
    QTRY_COMPARE_WITH_TIMEOUT(relay->getStatus(), TSolvarThread::STATUS_LISTEN, 30000);
}

void TestSolvarThread::cleanup()
{
    delete relay;
    relay = nullptr;
    delete pc;
    pc = nullptr;
    delete sim;
    sim = nullptr;
    QDir::setCurrent(savedCwd);
    qputenv("PATH", savedPath);
    delete dir;
    dir = nullptr;
}

void TestSolvarThread::serviceFrameIsRelayedUnchangedAndTheReplyReturned()
{
    const QByteArray px = buildRequest(0x22, 'P', 'X', hex("00000005"));
    const QByteArray reply = ask(px);
    QCOMPARE(sim->receivedFrames(), QList<QByteArray>{px});
    QCOMPARE(reply.size(), 15);
    QCOMPARE(reply.left(9), hex("5B0120 00000F 625058"));
    QCOMPARE(relay->getStatus(), TSolvarThread::STATUS_RELAY);
    QCOMPARE(relay->runStep(), int(TSolvarThread::STEP_RELAY));
    QVERIFY(relay->moduleLinkOpen());

    // The keep-alive's stored sum is one below the true one: the module
    // judges it, so it passes as it is, and so does the module's answer.
    sim->clearReceived();
    QCOMPARE(ask(KEEP_ALIVE).left(9), hex("5B0120 00000A 7F0101"));
    QCOMPARE(sim->receivedFrames(), QList<QByteArray>{KEEP_ALIVE});
}

void TestSolvarThread::twentySecondsIdleEndTheSession()
{
    // Started before the frame goes out, so the relay's own idle time, which
    // starts when the frame is in, is never longer than this one.
    QElapsedTimer sinceLast;
    sinceLast.start();
    QVERIFY(!ask(buildRequest(0x22, 'S', 'X', hex("00000001"))).isEmpty());
    const int idle = TKvomTiming::scaled(TSolvarThread::IDLE_CLOSE_MS);
    // Looked at half-way; judged only when the look was surely inside the
    // idle time, which a loaded machine may oversleep.
    QTest::qWait(idle / 2);
    const TSolvarThread::emSolvarThreadStatus status = relay->getStatus();
    const bool open = relay->moduleLinkOpen();
    if (sinceLast.elapsed() < idle) {
        QCOMPARE(status, TSolvarThread::STATUS_RELAY);
        QVERIFY(open);
    }

    QTRY_COMPARE_WITH_TIMEOUT(relay->getStatus(), TSolvarThread::STATUS_LISTEN, 30000);
    QVERIFY(sinceLast.elapsed() >= idle);
    QVERIFY(!relay->moduleLinkOpen());
    QCOMPARE(relay->runStep(), int(TSolvarThread::STEP_LISTEN));

    // The port is free again: the module thread could open it now.
    TSeriale other;
    QCOMPARE(other.OpenRS232(38400, 'N', 8, 1, sim->linkPath()), 0);
}

void TestSolvarThread::folderTextIsMapped_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("folder");  // empty: refused
    QTest::newRow("moto") << QByteArray("MOTO_FILES/dgn01") << "./dgn01";
    QTest::newRow("truck") << QByteArray("TRUCK_FILES/kvom/kvom/dgn02") << "./kvom/kvom/dgn02";
    QTest::newRow("car") << QByteArray("kvom/kvom/dgn03") << "./kvom/kvom/dgn03";
    QTest::newRow("every moto prefix") << QByteArray("MOTO_FILES/a/MOTO_FILES/b") << "./a/b";
    QTest::newRow("moto before truck") << QByteArray("MOTO_FILES/TRUCK_FILES/x") << "./TRUCK_FILES/x";
    QTest::newRow("trailing slash") << QByteArray("dgn04/") << "./dgn04/";
    QTest::newRow("parent") << QByteArray("../etc") << "";
    QTest::newRow("parent inside") << QByteArray("kvom/../../etc") << "";
    QTest::newRow("parent after prefix") << QByteArray("MOTO_FILES/../x") << "";
    QTest::newRow("absolute") << QByteArray("/etc") << "";
    QTest::newRow("empty") << QByteArray("") << "";
    QTest::newRow("only the prefix") << QByteArray("MOTO_FILES/") << "";
    QTest::newRow("empty part") << QByteArray("a//b") << "";
    QTest::newRow("backslash") << QByteArray("a\\b") << "";
    QTest::newRow("control byte") << QByteArray("a\nb") << "";
    QTest::newRow("final line feed") << QByteArray("dgn01\n") << "";
    QTest::newRow("final line feed after slash") << QByteArray("dgn01/\n") << "";
    QTest::newRow("zero byte") << QByteArray("a\0b", 3) << "";
}

void TestSolvarThread::folderTextIsMapped()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, folder);
    QString mapped = QStringLiteral("unchanged");
    QCOMPARE(TSolvarThread::mapFolder(text, mapped), !folder.isEmpty());
    QCOMPARE(mapped, folder.isEmpty() ? QStringLiteral("unchanged") : folder);
}

void TestSolvarThread::folderAndNameRequestsThroughTheRelay()
{
    QCOMPARE(ask(buildRequest(0x33, 'C', 'F', "MOTO_FILES/dgn01")), hex("5B0120 00000B 734346 0183"));
    QCOMPARE(relay->folder(), QStringLiteral("./dgn01"));
    QCOMPARE(ask(buildRequest(0x33, 'L', 'N', "0012____.EXE")), hex("5B0120 00000B 734C4E 0194"));
    QCOMPARE(relay->fileName(), QStringLiteral("0012____.EXE"));
    // Answered by the relay: nothing reaches the module, the relay listens.
    QVERIFY(sim->receivedFrames().isEmpty());
    QCOMPARE(relay->runStep(), int(TSolvarThread::STEP_LISTEN));
    QCOMPARE(relay->getStatus(), TSolvarThread::STATUS_RELAY);
}

void TestSolvarThread::fixedRepliesOfTheRelay()
{
    QCOMPARE(ask(buildRequest(0x33, 'S', 0x00)), hex("5B0120 00000F 735300 00000010 0161"));
    QCOMPARE(ask(buildRequest(0x33, 'S', 'Q')), hex("5B0120 00000F 735300 00000010 0161"));
    // No report was named: P4 says there is nothing to send, and so does P6.
    QCOMPARE(ask(buildRequest(0x50, 'P', '4')), hex("5B0120 00000B 905000 0167"));
    QCOMPARE(ask(buildRequest(0x50, 'P', '6')), hex("5B0120 00000B 905000 0167"));
    // Requests of the relay's services it does not know get no answer and
    // do not reach the module.
    QVERIFY(ask(buildRequest(0x33, 'Q', 'Q'), 300).isEmpty());
    QVERIFY(ask(buildRequest(0x33, 'C', 'X', "dgn01"), 300).isEmpty());
    QVERIFY(ask(buildRequest(0x50, 'Z', 'Z'), 300).isEmpty());
    QVERIFY(ask(buildRequest(0x50, 'P', '5'), 300).isEmpty());
    QVERIFY(sim->receivedFrames().isEmpty());
}

void TestSolvarThread::moduleResetOnlyOnItsKernel_data()
{
    QTest::addColumn<QByteArray>("release");
    QTest::addColumn<bool>("resets");
    QTest::newRow("intc2") << QByteArray("2.6.9-intc2") << true;
    QTest::newRow("intc1") << QByteArray("2.6.9-intc1") << false;
    QTest::newRow("desktop") << QByteArray("6.1.0-13-amd64") << false;
}

void TestSolvarThread::moduleResetOnlyOnItsKernel()
{
    QFETCH(QByteArray, release);
    QFETCH(bool, resets);
    testsupport::writeFile(dir->filePath(QStringLiteral("bin/release")), release + "\n");
    // The answer follows the reset's board programs, four processes that a
    // loaded machine may take seconds to start: the wait is no time limit.
    QCOMPARE(ask(buildRequest(0x50, 'R', 'S'), 60000), hex("5B0120 00000B 902000 0137"));
    const QString log = dir->filePath(QStringLiteral("board.log"));
    // The power-off daemon is started detached: its line may come after the
    // answer on a loaded machine.
    if (resets)
        QTRY_COMPARE_WITH_TIMEOUT(testsupport::readFile(log),
                                  QByteArray("killall poweroff_gpio\npinctl -resetkvom on\npinctl -resetkvom off\n"
                                             "poweroff_gpio\n"),
                                  30000);
    else
        QVERIFY(testsupport::readFile(log).isEmpty());
}

void TestSolvarThread::loadOnThePcsBehalfReachesTheModule_data()
{
    QTest::addColumn<bool>("scrambled");
    QTest::newRow("scrambled .sys beside the named .EXE") << true;
    QTest::newRow("plain image as named") << false;
}

void TestSolvarThread::loadOnThePcsBehalfReachesTheModule()
{
    QFETCH(bool, scrambled);
    const QByteArray image = linktest::ModuleData::image(1300);
    QDir().mkpath(QStringLiteral("kvom/kvom/dgn01"));
    if (scrambled) {
        QVERIFY(testsupport::writeFile(QStringLiteral("plain.bin"), image));
        QCOMPARE(packer::runCommand(QStringLiteral("crypt"),
                                    {QStringLiteral("plain.bin"), QStringLiteral("kvom/kvom/dgn01/0012____.sys")}),
                 0);
        // The name the PC gives is not what is uploaded.
        QVERIFY(testsupport::writeFile(QStringLiteral("kvom/kvom/dgn01/0012____.EXE"), "not this one"));
    } else {
        QVERIFY(testsupport::writeFile(QStringLiteral("kvom/kvom/dgn01/0012____.EXE"), image));
    }

    QCOMPARE(ask(buildRequest(0x33, 'C', 'F', "TRUCK_FILES/kvom/kvom/dgn01")), hex("5B0120 00000B 734346 0183"));
    QCOMPARE(ask(buildRequest(0x33, 'L', 'N', "0012____.EXE")), hex("5B0120 00000B 734C4E 0194"));
    QCOMPARE(ask(buildRequest(0x33, 'R', 'A'), 5000), hex("5B0120 00000B 735241 018D"));

    const QByteArray uploaded = sim->uploadedImage();
    QCOMPARE(uploaded.size(), 3 * 512);
    QCOMPARE(uploaded.left(image.size()), image);
    QCOMPARE(uploaded.mid(image.size()), QByteArray(3 * 512 - image.size(), '\xFF'));
    QCOMPARE(sim->currentSpeed(), 38400L);
    QStringList speeds;
    for (const QByteArray& f : sim->receivedFrames()) {
        if (f.mid(6, 3) == hex("AA4200"))
            speeds.append(QString::number(TKvomFrame::be32(reinterpret_cast<const unsigned char*>(f.constData()) + 9)));
    }
    QCOMPARE(speeds, (QStringList{QStringLiteral("115200"), QStringLiteral("38400")}));
    // The unscrambled copy does not stay behind.
    QVERIFY(QDir(getTemporanyPath()).entryList({QStringLiteral("sys*.exe")}, QDir::Files).isEmpty());

    // The relay goes on relaying at the link speed.
    QCOMPARE(ask(KEEP_ALIVE).left(9), hex("5B0120 00000A 7F0101"));
}

void TestSolvarThread::loadIsAnsweredWhenTheModuleRefusesTheSpeed()
{
    QDir().mkpath(QStringLiteral("dgn01"));
    QVERIFY(testsupport::writeFile(QStringLiteral("dgn01/0012____.EXE"), linktest::ModuleData::image(600)));
    TSimFaults f = sim->faults();
    f.refuse.set(QStringLiteral("SPEED"));
    sim->setFaults(f);
    ask(buildRequest(0x33, 'C', 'F', "MOTO_FILES/dgn01"));
    ask(buildRequest(0x33, 'L', 'N', "0012____.EXE"));
    QCOMPARE(ask(buildRequest(0x33, 'R', 'X'), 5000), hex("5B0120 00000B 735241 018D"));
    QCOMPARE(sim->uploadWrites(), 0);
}

void TestSolvarThread::loadDoesNotFollowLinksOutOfTheInstallation_data()
{
    QTest::addColumn<QString>("link");    // what is made a symbolic link
    QTest::addColumn<QString>("target");  // relative to the outside folder
    QTest::newRow("folder") << QStringLiteral("dgn01") << QString();
    QTest::newRow("named image") << QStringLiteral("dgn01/0012____.EXE") << QStringLiteral("0012____.EXE");
    QTest::newRow("preferred image") << QStringLiteral("dgn01/0012____.sys") << QStringLiteral("0012____.sys");
}

void TestSolvarThread::loadDoesNotFollowLinksOutOfTheInstallation()
{
    QFETCH(QString, link);
    QFETCH(QString, target);
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    QVERIFY(testsupport::writeFile(outside.filePath(QStringLiteral("0012____.EXE")), linktest::ModuleData::image(600)));
    QVERIFY(testsupport::writeFile(QStringLiteral("plain.bin"), linktest::ModuleData::image(600)));
    QCOMPARE(packer::runCommand(QStringLiteral("crypt"),
                                {QStringLiteral("plain.bin"), outside.filePath(QStringLiteral("0012____.sys"))}),
             0);
    if (link != QLatin1String("dgn01"))
        QDir().mkpath(QStringLiteral("dgn01"));
    QVERIFY(QFile::link(target.isEmpty() ? outside.path() : outside.filePath(target), link));

    ask(buildRequest(0x33, 'C', 'F', "MOTO_FILES/dgn01"));
    QCOMPARE(relay->folder(), QStringLiteral("./dgn01"));
    ask(buildRequest(0x33, 'L', 'N', "0012____.EXE"));
    QCOMPARE(ask(buildRequest(0x33, 'R', 'A'), 5000), hex("5B0120 00000B 735241 018D"));
    QCOMPARE(sim->uploadWrites(), 0);
    QVERIFY(sim->receivedFrames().isEmpty());
}

void TestSolvarThread::unsafeNamesAreRefused_data()
{
    QTest::addColumn<char>("id1");
    QTest::addColumn<char>("id2");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("name with ..") << 'L' << 'N' << QByteArray("../../etc/pa");
    QTest::newRow("name with a slash") << 'L' << 'N' << QByteArray("0012/___.EXE");
    QTest::newRow("name of another kind") << 'L' << 'N' << QByteArray("passwd______");
    QTest::newRow("short name") << 'L' << 'N' << QByteArray("0012.EXE");
    QTest::newRow("folder with ..") << 'C' << 'F' << QByteArray("MOTO_FILES/../../etc");
    QTest::newRow("absolute folder") << 'C' << 'F' << QByteArray("/etc");
}

void TestSolvarThread::unsafeNamesAreRefused()
{
    QFETCH(char, id1);
    QFETCH(char, id2);
    QFETCH(QByteArray, text);
    // An accepted folder and name first: a refused one must not leave the
    // earlier one in use.
    ask(buildRequest(0x33, 'C', 'F', "dgn01"));
    ask(buildRequest(0x33, 'L', 'N', "0012____.EXE"));
    QDir().mkpath(QStringLiteral("dgn01"));
    QVERIFY(testsupport::writeFile(QStringLiteral("dgn01/0012____.EXE"), "image"));

    const QByteArray answer = ask(buildRequest(0x33, static_cast<unsigned char>(id1), static_cast<unsigned char>(id2), text));
    QVERIFY2(isRefusal(answer), answer.toHex(' ').constData());
    QVERIFY(id1 == 'L' ? relay->fileName().isEmpty() : relay->folder().isEmpty());

    // The load is still answered, but nothing goes to the module.
    QCOMPARE(ask(buildRequest(0x33, 'R', 'A'), 3000), hex("5B0120 00000B 735241 018D"));
    QVERIFY(sim->receivedFrames().isEmpty());
}

void TestSolvarThread::damagedFrames()
{
    // A request of the relay's own with a wrong checksum is not acted on.
    QByteArray status = buildRequest(0x33, 'S', 0x00);
    status[status.size() - 1] = static_cast<char>(status.at(status.size() - 1) + 1);
    QVERIFY(ask(status, 300).isEmpty());
    QByteArray reset = buildRequest(0x50, 'R', 0x00);
    reset[reset.size() - 1] = static_cast<char>(reset.at(reset.size() - 1) + 1);
    testsupport::writeFile(dir->filePath(QStringLiteral("bin/release")), "2.6.9-intc2\n");
    QVERIFY(ask(reset, 300).isEmpty());
    QVERIFY(!QFile::exists(dir->filePath(QStringLiteral("board.log"))));

    // A frame for the module goes on as it came; the module drops it.
    QByteArray px = buildRequest(0x22, 'P', 'X', hex("00000001"));
    px[px.size() - 1] = static_cast<char>(px.at(px.size() - 1) + 1);
    const int badBefore = sim->badFrames();
    QVERIFY(ask(px, 300).isEmpty());
    QTRY_COMPARE(sim->badFrames(), badBefore + 1);

    // A frame announcing more than 1024 bytes is dropped at its sixth byte.
    pc->send(hex("5B2001000500 22505800000001"));
    QVERIFY(pc->receiveFrame(300).isEmpty());
    QCOMPARE(sim->badFrames(), badBefore + 1);
    QVERIFY(sim->receivedFrames().isEmpty());

    // And the relay still serves the next good frame.
    QCOMPARE(ask(buildRequest(0x33, 'S', 0x00)).size(), 15);
}

void TestSolvarThread::breakServesNothingUntilInit()
{
    QVERIFY(!ask(KEEP_ALIVE).isEmpty());
    QVERIFY(relay->moduleLinkOpen());
    relay->setStatusBreak();
    // The module port is given up for the module thread.
    QTRY_VERIFY_WITH_TIMEOUT(!relay->moduleLinkOpen(), 30000);
    QCOMPARE(relay->getStatus(), TSolvarThread::STATUS_RELAY);
    QVERIFY(ask(buildRequest(0x33, 'S', 0x00), 400).isEmpty());
    QCOMPARE(relay->runStep(), int(TSolvarThread::STEP_BREAK));

    relay->setStatusInit();
    // The request left waiting is served once the relay listens again.
    QCOMPARE(pc->receiveFrame(30000), hex("5B0120 00000F 735300 00000010 0161"));
    QTRY_COMPARE_WITH_TIMEOUT(relay->getStatus(), TSolvarThread::STATUS_RELAY, 30000);

    // Init outside the break changes nothing.
    relay->setStatusInit();
    QCOMPARE(relay->getStatus(), TSolvarThread::STATUS_RELAY);
}

void TestSolvarThread::reportPushAndTransfer()
{
    const QByteArray content = linktest::ModuleData::image(700);
    const QString report = dir->filePath(QStringLiteral("report_0001.htm"));
    QVERIFY(testsupport::writeFile(report, content));

    // The push: frames of its own (5B, count, step, data, sum), each
    // confirmed by the PC with any frame.
    QCOMPARE(relay->requestSendReport(report), 1);
    QList<QByteArray> pushed;
    QByteArray raw;
    QElapsedTimer t;
    t.start();
    while (pushed.size() < 4 && t.elapsed() < 60000) {
        raw += pc->receiveAll(20);
        while (raw.size() >= 3) {
            const int count = (static_cast<unsigned char>(raw.at(1)) << 8) | static_cast<unsigned char>(raw.at(2));
            if (raw.size() < count + 2)
                break;
            pushed.append(raw.left(count + 2));
            raw.remove(0, count + 2);
            pc->send(buildRequest(0x50, 'O', 'K'));
        }
    }
    QCOMPARE(pushed.size(), 4);
    QCOMPARE(pushed.at(0).mid(3, 1), QByteArray("4"));
    QCOMPARE(pushed.at(0).mid(4, pushed.at(0).size() - 6), QByteArray("report_0001.htm"));
    QCOMPARE(pushed.at(1).mid(3, 1) + pushed.at(2).mid(3, 1), QByteArray("66"));
    QCOMPARE(pushed.at(1).mid(4, 500) + pushed.at(2).mid(4, 200), content);
    QCOMPARE(pushed.at(3).left(4), hex("5B000437"));
    QTRY_COMPARE_WITH_TIMEOUT(relay->runStep(), int(TSolvarThread::STEP_LISTEN), 30000);
    QCOMPARE(relay->getStatus(), TSolvarThread::STATUS_LISTEN);

    // The transfer the PC asks for, step by step, with the name still set.
    const QByteArray name = ask(buildRequest(0x50, 'P', '4'));
    QCOMPARE(name.mid(6, 3), hex("905034"));
    QCOMPARE(name.mid(9, name.size() - 11), QByteArray("report_0001.htm"));
    const QByteArray first = ask(buildRequest(0x50, 'P', '6'));
    QCOMPARE(first.mid(6, 3), hex("905036"));
    const QByteArray second = ask(buildRequest(0x50, 'P', '7'));
    QCOMPARE(first.mid(9, first.size() - 11) + second.mid(9, second.size() - 11), content);
    QCOMPARE(ask(buildRequest(0x50, 'P', '6')), TKvomFrame::buildReply(0x90, 'P', '6'));
    // The name is used up.
    QCOMPARE(ask(buildRequest(0x50, 'P', '4')), hex("5B0120 00000B 905000 0167"));
    QCOMPARE(relay->requestSendReport(report), -1);  // not while a PC is served
}

QTEST_GUILESS_MAIN(TestSolvarThread)
#include "tst_solvarthread.moc"
