// The Bluetooth radio half of the serial link against the emulator in radio
// mode: the text dialogue, the byte commands and their answers, and a whole
// radio link to the module.

#include "link/kvomframe.h"
#include "link/kvomtiming.h"
#include "link/seriale1.h"
#include "link/serialportmanager.h"
#include "sim/modulesim.h"
#include "tests/link/linktestutil.h"

#include <QtTest>

#include <thread>

using linktest::hex;

namespace {

const QString MODULE = QStringLiteral("00:07:80:80:bf:01");
const QString OTHER = QStringLiteral("00:11:22:33:44:55");
const QByteArray KEEP_ALIVE = QByteArray::fromHex("5B2001000009 3F00C3");
// Waits for something that must come end as soon as it came; this bound only
// keeps a lost byte from hanging the run, it is no time limit of the link.
constexpr int HANG_GUARD_MS = 60000;

} // namespace

class TestRadio : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void commandModeAndTheCheck();
    void listOfConnections();
    void silentListTimesOut();
    void connectionsAreClosedByTheirNumber();
    void callingTheModulesRadio();
    void namesAndInquiry();
    void byteCommandBytes_data();
    void byteCommandBytes();
    void byteCommandsAreAnswered();
    void byteCommandAnswerFormat_data();
    void byteCommandAnswerFormat();
    void closedOrReadyMadeLinks();
    void wholeRadioLink();
    void radioLinkFailures();

private:
    void startRadio(const TSimRadio& radio);
    bool openCable() { return link->OpenRS232(115200, 'N', 8, 1, sim->linkPath()) == 0; }

    QTemporaryDir* dir = nullptr;
    TModuleSimulator* sim = nullptr;
    TSeriale* link = nullptr;
};

void TestRadio::initTestCase()
{
#ifdef TESTERUI_SANITIZED
    // 16 s waits become 4 s: the sanitizer may hold the emulator's thread
    // or this one while it loads symbols for a report it then suppresses.
    TKvomTiming::setScale(0.25);
#else
    // 16 s waits become 800 ms, the 1000 ms pauses 50 ms.
    TKvomTiming::setScale(0.05);
#endif
    // The emulator's thread answers as soon as it runs, but on a loaded
    // machine that may be later than a scaled time-out (a 1 s wait is
    // 50 ms). Waits for an answer last at least this long; a test that
    // expects silence pays it once per silence.
    TKvomTiming::setReplyFloor(2000);
}

void TestRadio::cleanupTestCase()
{
    TKvomTiming::setReplyFloor(0);
    TKvomTiming::setScale(1.0);
}

void TestRadio::init()
{
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    TSeriale::setRadioDevicePrefix(dir->filePath(QStringLiteral("ttyUSB")));
    sim = new TModuleSimulator;
    link = new TSeriale;
}

void TestRadio::cleanup()
{
    delete link;
    link = nullptr;
    delete sim;
    sim = nullptr;
    delete dir;
    dir = nullptr;
    TSeriale::setRadioDevicePrefix(QStringLiteral("/dev/ttyUSB"));
}

void TestRadio::startRadio(const TSimRadio& radio)
{
    sim->setRadioMode(true, radio);
    QString error;
    // The second radio device: the search passes the first, which is missing.
    QVERIFY2(sim->start(dir->filePath(QStringLiteral("ttyUSB1")), &error), qPrintable(error));
}

void TestRadio::commandModeAndTheCheck()
{
    TSimRadio radio;
    radio.startInCommandMode = false;
    startRadio(radio);
    QVERIFY(openCable());

    // In data mode the word goes to the module, which keeps quiet.
    QCOMPARE(link->checkBluetoothComunication(), 0);
    QVERIFY(!sim->radioInCommandMode());
    QCOMPARE(link->switchToCommandMode(), 1);
    QVERIFY(sim->radioInCommandMode());
    QCOMPARE(sim->radioCommands(), QStringList{QStringLiteral("+++")});
    QCOMPARE(link->checkBluetoothComunication(), 1);
    QCOMPARE(sim->radioCommands().last(), QStringLiteral("CIAO"));
}

void TestRadio::listOfConnections()
{
    TSimRadio radio;
    radio.connected = QStringList{OTHER, MODULE};
    startRadio(radio);
    QVERIFY(openCable());
    QStringList list{QStringLiteral("stale")};
    QCOMPARE(link->getActiveConnections(list), 1);
    QCOMPARE(list, (QStringList{OTHER, MODULE}));
    QCOMPARE(sim->radioCommands(), QStringList{QStringLiteral("list")});

    QVERIFY(link->closeBluetooth(true));
    QCOMPARE(link->getActiveConnections(list), 1);
    QVERIFY(list.isEmpty());
}

void TestRadio::silentListTimesOut()
{
    TSimRadio radio;
    radio.startInCommandMode = false;  // "list" passes to the module
    startRadio(radio);
    QVERIFY(openCable());
    QStringList list;
    linktest::StdoutCapture out;
    QCOMPARE(link->getActiveConnections(list), 0);
    QVERIFY(out.finish().contains("main: seriale1: inquire(): inquire failure,timeout!"));
}

void TestRadio::connectionsAreClosedByTheirNumber()
{
    TSimRadio radio;
    radio.connected = QStringList{OTHER, MODULE, QStringLiteral("00:aa:bb:cc:dd:ee")};
    startRadio(radio);
    QVERIFY(openCable());
    link->setBluetoothAddress(MODULE);

    // Every connection but the module's.
    QCOMPARE(link->closeBluetooth(false), 1);
    QCOMPARE(sim->radioConnections(), QStringList{MODULE});
    QVERIFY(sim->radioCommands().contains(QStringLiteral("close 0")));
    QVERIFY(sim->radioCommands().contains(QStringLiteral("close 2")));

    // The module's is now first in the list, still link number 1.
    QCOMPARE(link->closeBluetooth(true), 1);
    QVERIFY(sim->radioConnections().isEmpty());
    QCOMPARE(sim->radioCommands().last(), QStringLiteral("close 1"));

    // A connection the radio does not have is not reported closed.
    QCOMPARE(link->closePeerComunication(7), 0);
}

void TestRadio::callingTheModulesRadio()
{
    startRadio(TSimRadio());
    QVERIFY(openCable());
    link->setBluetoothAddress(MODULE);

    QCOMPARE(link->callBluetooth(OTHER), 0);
    QVERIFY(sim->radioInCommandMode());
    QCOMPARE(link->callBluetooth(MODULE), 1);
    QCOMPARE(sim->radioCommands().mid(2),
             (QStringList{QStringLiteral("set bt pair *"), QStringLiteral("call ") + MODULE + QStringLiteral(" 1 rfcomm")}));
    QVERIFY(!sim->radioInCommandMode());
    QCOMPARE(sim->radioConnections(), QStringList{MODULE});

    // Frames now reach the module through the radio.
    QVERIFY(link->TrasmettiBufferCom(KEEP_ALIVE, true));
    QTRY_COMPARE(sim->receivedFrames(), QList<QByteArray>{KEEP_ALIVE});

    // Back in command mode, a module already connected is only selected.
    QVERIFY(link->switchToCommandMode());
    QStringList list;
    QVERIFY(link->getActiveConnections(list));
    QCOMPARE(link->callBluetooth(MODULE), 1);
    // "select" has no answer to wait for: the emulator's thread may take
    // the line after the call returned.
    QTRY_COMPARE_WITH_TIMEOUT(sim->radioCommands().last(), QStringLiteral("select 0"), HANG_GUARD_MS);
    QTRY_VERIFY_WITH_TIMEOUT(!sim->radioInCommandMode(), HANG_GUARD_MS);
}

void TestRadio::namesAndInquiry()
{
    TSimRadio radio;
    radio.devices.insert(OTHER, QStringLiteral("PHONE"));
    startRadio(radio);
    QVERIFY(openCable());

    QString name = QStringLiteral("old");
    QCOMPARE(link->name(MODULE, name), 1);
    QCOMPARE(name, QStringLiteral("KVOM MODULE"));
    QCOMPARE(link->name(QStringLiteral("00:00:00:00:00:01"), name), 1);
    QVERIFY(name.isEmpty());

    int count = -1;
    QStringList addresses;
    QStringList names;
    QCOMPARE(link->inquire(count, &addresses, &names), 1);
    QCOMPARE(count, 2);
    QCOMPARE(addresses, (QStringList{MODULE, OTHER}));
    QCOMPARE(names, (QStringList{QStringLiteral("KVOM MODULE"), QStringLiteral("PHONE")}));
    QCOMPARE(sim->radioCommands().last(), QStringLiteral("inquiry 9 name"));

    addresses.clear();
    QCOMPARE(link->inquire(count, &addresses, nullptr), 1);
    QCOMPARE(addresses.size(), 2);
    QCOMPARE(sim->radioCommands().last(), QStringLiteral("inquiry 9"));

    // Refused, without ending the program.
    linktest::StdoutCapture out;
    QCOMPARE(link->inquire(count, nullptr, &names), 0);
    QVERIFY(out.finish().contains("seriale1: TSeriale::inquire: strlstDevicesList is NULL"));
}

void TestRadio::byteCommandBytes_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("bytes");  // without the sum
    QTest::newRow("speed 38400") << TSeriale::radioSpeedCommand(5, 0x11) << hex("D5E111 2106 05 0108010100");
    QTest::newRow("speed code 0, c out of range") << TSeriale::radioSpeedCommand(0, 0x13) << hex("D5E110 2106 01 0108010100");
    QTest::newRow("speed code 9") << TSeriale::radioSpeedCommand(9, 0x12) << hex("D5E112 2106 07 0108010100");
    QTest::newRow("blink") << TSeriale::radioLedCommand(true, 0x33) << hex("D5E133 2701 01");
    QTest::newRow("steady") << TSeriale::radioLedCommand(false, 0x10) << hex("D5E110 2701 02");
    QTest::newRow("reset 11") << TSeriale::radioResetCommand(0x11) << hex("D5E111 240101");
    QTest::newRow("reset other") << TSeriale::radioResetCommand(0x42) << hex("D5E110 240101");
}

void TestRadio::byteCommandBytes()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, bytes);
    unsigned int sum = 0;
    for (char c : bytes)
        sum += static_cast<unsigned char>(c);
    QCOMPARE(command, bytes + QByteArray(1, static_cast<char>(sum & 0xFF)));
}

void TestRadio::byteCommandsAreAnswered()
{
    startRadio(TSimRadio());
    QVERIFY(openCable());
    QCOMPARE(TSeriale::radioSpeedCode(38400), static_cast<unsigned char>(5));
    QCOMPARE(TSeriale::radioSpeedCode(14400), static_cast<unsigned char>(0));

    QCOMPARE(link->setBluetoothSpeed(5, 0x11), 1);
    QCOMPARE(sim->radioSpeedCode(), 5);
    QCOMPARE(link->switchLedBlinking(true, 0x10), 1);
    QCOMPARE(link->resetBluetooth(0x10), 1);
    QCOMPARE(sim->radioResets(), 1);
    QCOMPARE(sim->radioByteCommands(),
             (QList<QByteArray>{TSeriale::radioSpeedCommand(5, 0x11), TSeriale::radioLedCommand(true, 0x10),
                                TSeriale::radioResetCommand(0x10)}));
    // The reset reopened the same device at 115200.
    QVERIFY(link->isOpen());
    QCOMPARE(link->portName(), sim->linkPath());
    QCOMPARE(link->speed(), 115200L);
}

void TestRadio::byteCommandAnswerFormat_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("result");
    QTest::newRow("plain") << hex("E5D5E16100FC") << 1;
    QTest::newRow("padding dropped") << hex("E5D5E5E1E56100E5FC") << 1;
    QTest::newRow("one data byte") << hex("E5D5E1610107 04") << 1;
    QTest::newRow("wrong sum") << hex("E5D5E16100FD") << 0;
    QTest::newRow("other command's answer") << hex("E5D5E16700 02") << 0;
    QTest::newRow("short") << hex("E5D5E161") << 0;
}

void TestRadio::byteCommandAnswerFormat()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, result);
    linktest::PtyPair pty;
    QVERIFY(pty.ok());
    QVERIFY(link->OpenRS232(115200, 'N', 8, 1, pty.slave) == 0);
    int got = -1;
    std::thread worker([&] { got = link->setBluetoothSpeed(5, 0x11); });
    // The command goes out first; its answer follows.
    const QByteArray sent = pty.read(HANG_GUARD_MS, 12);
    pty.write(answer);
    worker.join();
    QCOMPARE(sent, TSeriale::radioSpeedCommand(5, 0x11));
    QCOMPARE(got, result);
}

void TestRadio::closedOrReadyMadeLinks()
{
    QStringList list;
    QString name;
    int count = 0;
    QCOMPARE(link->checkBluetoothComunication(), 0);
    QCOMPARE(link->switchToCommandMode(), 0);
    QCOMPARE(link->getActiveConnections(list), 0);
    QCOMPARE(link->callBluetooth(MODULE), 0);
    QCOMPARE(link->setBluetoothSpeed(5, 0x11), 0);
    QCOMPARE(link->changeBaudRate(38400), 0);

    // The ready-made radio: every step succeeds without a word on the line.
    linktest::PtyPair pty;
    QVERIFY(pty.ok());
    QVERIFY(link->OpenRS232(115200, 'N', 8, 1, pty.slave) == 0);
    link->setCommercialBluetoothDevice(true);
    QCOMPARE(link->checkBluetoothComunication(), 1);
    QCOMPARE(link->closeBluetooth(true), 1);
    QCOMPARE(link->callBluetooth(MODULE), 1);
    QCOMPARE(link->name(MODULE, name), 1);
    QCOMPARE(link->inquire(count, &list, nullptr), 1);
    QCOMPARE(link->setBluetoothSpeed(5, 0x11), 1);
    QCOMPARE(link->resetBluetooth(0x10), 1);
    QVERIFY(pty.read(100).isEmpty());
}

void TestRadio::wholeRadioLink()
{
    TSimRadio radio;
    radio.startInCommandMode = false;
    radio.connected = QStringList{OTHER};
    startRadio(radio);
    const QByteArray before = qgetenv("SERIAL_PORT_NAME");
    qputenv("SERIAL_PORT_NAME", "/dev/ttySA");

    link->setBluetoothDevice(true);
    QCOMPARE(qgetenv("SERIAL_PORT_NAME"), dir->filePath(QStringLiteral("ttyUSB")).toLocal8Bit());
    link->setBluetoothAddress(MODULE);
    QCOMPARE(link->OpenRS232(38400, 'N', 8, 1, QString()), 0);
    QCOMPARE(link->portName(), sim->linkPath());
    QVERIFY(TSerialPortManager::isOpened(sim->linkPath()));
    // The stranger's connection was closed, the module called, the speed set.
    QCOMPARE(sim->radioConnections(), QStringList{MODULE});
    QCOMPARE(sim->radioSpeedCode(), 5);
    QVERIFY(!sim->radioInCommandMode());
    QCOMPARE(link->speed(), 38400L);

    QVERIFY(link->TrasmettiBufferCom(KEEP_ALIVE, true));
    // The reply is awaited as long as it takes (a slow build, a loaded
    // machine); the guard only keeps a lost reply from hanging the test.
    unsigned char buffer[64];
    QByteArray reply;
    QDeadlineTimer guard(HANG_GUARD_MS);
    while (reply.size() < 10 && !guard.hasExpired()) {
        const int n = link->ReceiveBufferFromCom(buffer, sizeof buffer);
        if (n > 0)
            reply.append(reinterpret_cast<const char*>(buffer), n);
        else
            link->WaitForInput(50);
    }
    QCOMPARE(reply.left(9), hex("5B0120 00000A 7F0101"));

    // Speed changes on a radio link are the radio's byte command.
    QCOMPARE(link->changeBaudRate(115200), 1);
    QCOMPARE(sim->radioSpeedCode(), 7);
    QCOMPARE(link->changeBaudRate(14400), 0);

    link->setBluetoothDevice(false);
    QCOMPARE(qgetenv("SERIAL_PORT_NAME"), QByteArray("/dev/ttySA"));
    link->setBluetoothDevice(true);
    // The end of a radio link closes every connection of the radio.
    delete link;
    link = nullptr;
    QVERIFY(sim->radioConnections().isEmpty());
    QVERIFY(!TSerialPortManager::isOpened(sim->linkPath()));
    link = new TSeriale;
    if (before.isNull())
        qunsetenv("SERIAL_PORT_NAME");
    else
        qputenv("SERIAL_PORT_NAME", before);
}

void TestRadio::radioLinkFailures()
{
    // No radio device at all.
    link->setBluetoothDevice(true);
    QCOMPARE(link->OpenRS232(38400, 'N', 8, 1, QString()), -4);

    // A device that is not a radio, the last one searched: the module alone
    // never answers the dialogue.
    QString error;
    QVERIFY2(sim->start(dir->filePath(QStringLiteral("ttyUSB2")), &error), qPrintable(error));
    QCOMPARE(link->OpenRS232(38400, 'N', 8, 1, QString()), -2);
    QVERIFY(!link->isOpen());
    QVERIFY(!TSerialPortManager::isOpened(sim->linkPath()));

    // A radio whose module's radio cannot be called.
    sim->stop();
    TSimRadio radio;
    radio.moduleAddress = OTHER;
    sim->setRadioMode(true, radio);
    QVERIFY2(sim->start(dir->filePath(QStringLiteral("ttyUSB2")), &error), qPrintable(error));
    link->setBluetoothAddress(MODULE);
    QCOMPARE(link->OpenRS232(38400, 'N', 8, 1, QString()), -3);
    QVERIFY(!link->isOpen());

    // A radio device held by another link is passed over.
    TSeriale holder;
    QCOMPARE(holder.OpenRS232(115200, 'N', 8, 1, sim->linkPath()), 0);
    QCOMPARE(link->OpenRS232(38400, 'N', 8, 1, QString()), -4);
    link->setBluetoothDevice(false);
}

QTEST_GUILESS_MAIN(TestRadio)
#include "tst_radio.moc"
