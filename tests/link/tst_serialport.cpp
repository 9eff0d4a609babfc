// Serial device layer, port registry and serial link over a pseudo-terminal.

#include "link/comm_x11.h"
#include "link/seriale1.h"
#include "link/serialportmanager.h"
#include "tests/link/linktestutil.h"

#include <QtTest>

#include <cstring>
#include <memory>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>

using linktest::PtyPair;

namespace {

// A message handler is a plain function pointer and can carry no state of its own, so the captured
// text is kept here at file scope. Each capture starts by emptying it.
QByteArray serialLog;
// The handler that was installed before the capture. Lines of other categories go on to it, so the
// test framework still sees warnings raised meanwhile.
QtMessageHandler previousHandler = nullptr;

// Stands in for the message handler during a capture: serial lines are collected, one per line,
// and the rest is passed on.
void keepSerialLine(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Wrapping the category in a QByteArray compares its text; comparing the bare pointers would
    // compare addresses. The null check comes first because a message may carry no category.
    if (context.category && QByteArray(context.category) == "tester.link.serial")
        serialLog += text.toLocal8Bit() + '\n';
    else if (previousHandler)
        previousHandler(type, context, text);
}

// What the serial category logged while `work` ran.
template <typename Work>
QByteArray captureSerialLog(Work work)
{
    serialLog.clear();
    previousHandler = qInstallMessageHandler(keepSerialLine);
    work();
    // This is reached even when a QCOMPARE inside `work` fails, since that returns from the lambda
    // and not from here. Otherwise the capturing handler would stay installed for later tests.
    qInstallMessageHandler(previousHandler);
    return serialLog;
}

} // namespace

namespace {

// Bytes a pseudo-terminal has handed on to the reading side: what the other
// end writes reaches it a little later, later still on a busy machine.
int pendingInput(int fd)
{
    // FIONREAD counts the waiting bytes without taking them. A failed call gives -1, which can
    // equal no expected count, so a closed handle cannot pass for an empty one.
    int n = 0;
    return ::ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

// Reads from a port until `want` bytes came or `ms` passed; the bound is
// only reached when the test fails.
QByteArray readPort(TCommPort& port, int want, int ms = 10000)
{
    // The result may be longer than `want`, because a read takes up to 256 bytes at once, or
    // shorter after the time ran out; the caller's comparison then shows what did arrive. An error
    // (-1) counts as nothing yet and is retried.
    QByteArray out;
    QElapsedTimer t;
    t.start();
    unsigned char buf[256];
    while (out.size() < want && t.elapsed() < ms) {
        const int n = port.ReadBuffer(buf, sizeof buf);
        if (n > 0)
            out.append(reinterpret_cast<const char*>(buf), n);
        else
            QThread::msleep(2);
    }
    return out;
}

// Puts an environment variable back at the end of the scope. A failing QCOMPARE returns from the
// test early, and the destructor still runs then, so no test leaves its device prefix to the next
// one.
struct EnvGuard
{
    QByteArray name;
    QByteArray old;
    // Tells an unset variable from one set to an empty text, so that the destructor removes the
    // first and restores the second.
    bool had;
    explicit EnvGuard(const char* n) : name(n), old(qgetenv(n)), had(qEnvironmentVariableIsSet(n)) {}
    ~EnvGuard()
    {
        if (had)
            qputenv(name.constData(), old);
        else
            qunsetenv(name.constData());
    }
};

} // namespace

// Each test builds its own ports, and usually its own pseudo-terminal, but the port registry, the
// handle table, the environment and the log filter belong to the whole process. Tests therefore
// compare handle counts with a count taken at their start, and leave cleaning up to destructors
// and EnvGuard.
class TestSerialPort : public QObject
{
    Q_OBJECT

private slots:
    void namesTheDevice();
    void opensByIndexThroughTheEnvironment();
    void appliesLineSettings_data();
    void appliesLineSettings();
    void unknownSpeedKeepsTheDeviceSpeed();
    void failedOpenLeavesNoHandle();
    void readsAndWritesRawBytes();
    void sharesOneHandlePerDevice();
    void purgeDropsUnreadInput();
    void waitsForInputWithoutSpinning();
    void registryKeepsOneEntryPerName();
    void linkOpensThePseudoPort();
    void linkRefusesAPortHeldByAnotherLink();
    void linkMovesToASecondName();
    void linkChangesSpeedAndBack();
    void linkSendsOnlyWhenOpenAndDropsStaleInput();
    void enumeratesFivePortNames();
};

// Without the variable, index 2 gives the suffix 2 on the built-in prefix. With it, the suffix is
// one lower: "/dev/ttyS" and 2 give "/dev/ttyS1". An explicit name wins over both, even while the
// variable is set.
void TestSerialPort::namesTheDevice()
{
    EnvGuard env("SERIAL_PORT_NAME");
    qunsetenv("SERIAL_PORT_NAME");
    QCOMPARE(TCommPort::deviceName(2, QString()), QStringLiteral("/dev/ttySA2"));
    qputenv("SERIAL_PORT_NAME", "/dev/ttyS");
    QCOMPARE(TCommPort::deviceName(2, QString()), QStringLiteral("/dev/ttyS1"));
    QCOMPARE(TCommPort::deviceName(2, QStringLiteral("/dev/ttyUSB0")), QStringLiteral("/dev/ttyUSB0"));
}

// A symbolic link named ttyKV1 leads to the pseudo-terminal, so index 2 with the prefix ttyKV (2 -
// 1 = 1) reaches it.
void TestSerialPort::opensByIndexThroughTheEnvironment()
{
    PtyPair pty;
    QVERIFY(pty.ok());
    QTemporaryDir dir;
    QVERIFY(QFile::link(pty.slave, dir.filePath(QStringLiteral("ttyKV1"))));
    EnvGuard env("SERIAL_PORT_NAME");
    qputenv("SERIAL_PORT_NAME", dir.filePath(QStringLiteral("ttyKV")).toLocal8Bit());

    TCommPort port;
    // The empty name is what makes the port build one from the index and the variable.
    QCOMPARE(port.PortOpen(2, 38400, 'N', 8, 1, ""), 0);
    char name[256];
    port.getSerialPortName(name);
    QCOMPARE(QString::fromLocal8Bit(name), dir.filePath(QStringLiteral("ttyKV1")));
    QVERIFY(pty.write("hello"));
    QCOMPARE(readPort(port, 5), QByteArray("hello"));

    TSeriale link;
    // The port closes while the variable is unset; the prefix must be back before the link works
    // out its name from index 2.
    qunsetenv("SERIAL_PORT_NAME");
    port.PortClose();
    qputenv("SERIAL_PORT_NAME", dir.filePath(QStringLiteral("ttyKV")).toLocal8Bit());
    QCOMPARE(link.OpenRS232(2, 38400, 'N', 8, 1, QString()), 0);
    // The registry holds the device actually opened, not an empty name.
    QVERIFY(TSerialPortManager::isOpened(dir.filePath(QStringLiteral("ttyKV1"))));
    link.CloseRS232();
    QVERIFY(!TSerialPortManager::isOpened(dir.filePath(QStringLiteral("ttyKV1"))));
}

// `cflagSet` holds bits that must be on and `cflagClear` bits that must be off. The 7O2 row has
// nothing to clear because its format turns on both parity bits and the stop bit flag.
void TestSerialPort::appliesLineSettings_data()
{
    QTest::addColumn<int>("speed");
    QTest::addColumn<char>("parity");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<int>("speedCode");
    QTest::addColumn<int>("cflagSet");
    QTest::addColumn<int>("cflagClear");
    QTest::newRow("38400 8N1") << 38400 << 'N' << 8 << 1 << int(B38400) << int(CS8) << int(PARENB | CSTOPB | CRTSCTS);
    QTest::newRow("115200 8N1") << 115200 << 'N' << 8 << 1 << int(B115200) << int(CS8) << int(PARENB | CSTOPB);
    QTest::newRow("9600 7O2") << 9600 << 'O' << 7 << 2 << int(B9600) << int(CS7 | PARENB | PARODD | CSTOPB) << 0;
    QTest::newRow("230400 8E1") << 230400 << 'E' << 8 << 1 << int(B230400) << int(CS8 | PARENB) << int(PARODD);
    // Parity 'x' must give PARENB without PARODD, which is even parity, and a stop bit count of 3
    // must leave CSTOPB off, which means one stop bit.
    QTest::newRow("other parity is even") << 57600 << 'x' << 8 << 3 << int(B57600) << int(CS8 | PARENB)
                                          << int(PARODD | CSTOPB);
}

void TestSerialPort::appliesLineSettings()
{
    QFETCH(int, speed);
    QFETCH(char, parity);
    QFETCH(int, dataBits);
    QFETCH(int, stopBits);
    QFETCH(int, speedCode);
    QFETCH(int, cflagSet);
    QFETCH(int, cflagClear);
    // A pseudo-terminal keeps only the speed and the raw modes (it forces
    // eight bits without parity), so the frame format is checked on the
    // settings the port builds, the rest on the device.
    struct termios t;
    // Starting with every bit set shows any flag that lineSettings forgets to clear; from a zeroed
    // structure the checks for 0 below would pass by themselves.
    std::memset(&t, 0xFF, sizeof t);
    TCommPort::lineSettings(t, speed, parity, dataBits, stopBits);
    QCOMPARE(int(cfgetospeed(&t)), speedCode);
    QCOMPARE(int(cfgetispeed(&t)), speedCode);
    // CSIZE is a field of several bits, so it is compared as a whole. On Linux the bits of CS7 are
    // contained in CS8, and the next check alone would accept eight data bits where seven were
    // asked for.
    QCOMPARE(int(t.c_cflag & CSIZE), cflagSet & int(CSIZE));
    QCOMPARE(int(t.c_cflag & cflagSet), cflagSet);
    QCOMPARE(int(t.c_cflag & cflagClear), 0);
    QCOMPARE(int(t.c_cflag & CRTSCTS), 0);
    QCOMPARE(int(t.c_lflag), 0);
    QCOMPARE(int(t.c_iflag), 0);
    QCOMPARE(int(t.c_oflag), 0);
    QCOMPARE(int(t.c_cc[VEOF]), 4);
    QCOMPARE(int(t.c_cc[VINTR]), 0);

    PtyPair pty;
    QVERIFY(pty.ok());
    TCommPort port;
    QCOMPARE(port.PortOpen(1, speed, parity, dataBits, stopBits, pty.slave.toLocal8Bit().constData()), 0);
    QCOMPARE(tcgetattr(port.handle(), &t), 0);
    QCOMPARE(int(cfgetospeed(&t)), speedCode);
    QCOMPARE(int(cfgetispeed(&t)), speedCode);
    QCOMPARE(int(t.c_lflag & (ICANON | ECHO | ISIG)), 0);
    QCOMPARE(int(t.c_iflag & (ICRNL | IXON | INLCR)), 0);
    QCOMPARE(int(t.c_oflag & OPOST), 0);
    // With both VMIN and VTIME at 0, a read returns at once with whatever is there, even nothing.
    QCOMPARE(int(t.c_cc[VMIN]), 0);
    QCOMPARE(int(t.c_cc[VTIME]), 0);
}

// The first port leaves 19200 on the device. 12345 has no speed code, yet the second open succeeds
// and the device still reports B19200.
void TestSerialPort::unknownSpeedKeepsTheDeviceSpeed()
{
    PtyPair pty;
    QVERIFY(pty.ok());
    TCommPort first;
    QCOMPARE(first.PortOpen(1, 19200, 'N', 8, 1, pty.slave.toLocal8Bit().constData()), 0);
    first.PortClose();
    TCommPort port;
    QCOMPARE(port.PortOpen(1, 12345, 'N', 8, 1, pty.slave.toLocal8Bit().constData()), 0);
    struct termios t;
    QCOMPARE(tcgetattr(port.handle(), &t), 0);
    QCOMPARE(int(cfgetospeed(&t)), int(B19200));
}

void TestSerialPort::failedOpenLeavesNoHandle()
{
    QTemporaryDir dir;
    const int before = TCommPort::handleCount();
    TCommPort port;
    QCOMPARE(port.PortOpen(1, 38400, 'N', 8, 1, dir.filePath(QStringLiteral("missing")).toLocal8Bit().constData()),
             -1);
    QCOMPARE(TCommPort::handleCount(), before);
    QVERIFY(!port.isOpened());
    // A name longer than the handle record holds is refused, not cut.
    const QByteArray longName = "/dev/" + QByteArray(300, 'x');
    QCOMPARE(port.PortOpen(1, 38400, 'N', 8, 1, longName.constData()), -1);
    QCOMPARE(TCommPort::handleCount(), before);

    unsigned char buf[8];
    // Preset to a value other than 0, so that the check below proves ReadChar cleared it on
    // failure.
    unsigned char byte = 7;
    // On a closed port the buffer calls report -1, while the single-byte calls and the purge
    // report 0. Callers cannot test both kinds the same way.
    QCOMPARE(port.ReadBuffer(buf, sizeof buf), -1);
    QCOMPARE(port.ReadChar(byte), 0);
    QCOMPARE(int(byte), 0);
    QCOMPARE(port.WriteBuffer(buf, 1), -1);
    QCOMPARE(port.WriteChar('a'), 0);
    QCOMPARE(port.PurgeCommPort(), 0);
}

void TestSerialPort::readsAndWritesRawBytes()
{
    PtyPair pty;
    QVERIFY(pty.ok());
    TCommPort port;
    QCOMPARE(port.PortOpen(1, 38400, 'N', 8, 1, pty.slave.toLocal8Bit().constData()), 0);
    unsigned char buf[64];
    QCOMPARE(port.ReadBuffer(buf, sizeof buf), 0);  // nothing pending: no read, no wait

    // Line endings and control bytes pass untouched both ways.
    const QByteArray bytes = QByteArray::fromHex("5B0D0A0003111304FF7F");
    // The 1 means success; it is not the number of bytes, which is 10 here.
    QCOMPARE(port.WriteBuffer(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size()), 1);
    QCOMPARE(pty.read(10000, bytes.size()), bytes);
    QVERIFY(pty.write(bytes));
    QCOMPARE(readPort(port, bytes.size()), bytes);
    QCOMPARE(wait_flag.load(), 1);
}

void TestSerialPort::sharesOneHandlePerDevice()
{
    PtyPair pty;
    QVERIFY(pty.ok());
    const QByteArray name = pty.slave.toLocal8Bit();
    const int before = TCommPort::handleCount();
    TCommPort a;
    TCommPort b;
    QCOMPARE(a.PortOpen(1, 38400, 'N', 8, 1, name.constData()), 0);
    // The port traces are debug lines of their category: off by default,
    // shown once enabled.
    QByteArray traces = captureSerialLog([&] {
        // This third user lives only inside the lambda, so it is gone before `b` opens and the
        // handle count below covers `a` and `b` alone.
        TCommPort c;
        QCOMPARE(c.PortOpen(1, 38400, 'N', 8, 1, name.constData()), 0);
    });
    QVERIFY2(traces.isEmpty(), traces.constData());
    QLoggingCategory::setFilterRules(QStringLiteral("tester.link.serial.debug=true"));
    traces = captureSerialLog([&] { QCOMPARE(b.PortOpen(1, 38400, 'N', 8, 1, name.constData()), 0); });
    // An empty rule set takes the debug rule back at once, so that later tests run with the
    // default filter.
    QLoggingCategory::setFilterRules(QString());
    QVERIFY2(traces.contains("TCommPort::PortOpen > serial port: " + name + " already has the assigned handle: "
                             + QByteArray::number(a.handle())),
             traces.constData());
    QVERIFY(traces.contains("TCommPort::PortOpen > opening serial port: " + name + " <-"));
    QCOMPARE(b.handle(), a.handle());
    // Two open ports add one entry, not two. The entry stays while either of them is open and goes
    // with the last close.
    QCOMPARE(TCommPort::handleCount(), before + 1);

    // Closing one user leaves the shared descriptor working for the other.
    a.PortClose();
    QCOMPARE(TCommPort::handleCount(), before + 1);
    const unsigned char ping[] = {'p', 'i', 'n', 'g'};
    QCOMPARE(b.WriteBuffer(ping, 4), 1);
    QCOMPARE(pty.read(10000, 4), QByteArray("ping"));
    b.PortClose();
    QCOMPARE(TCommPort::handleCount(), before);
}

void TestSerialPort::purgeDropsUnreadInput()
{
    PtyPair pty;
    QVERIFY(pty.ok());
    TCommPort port;
    QCOMPARE(port.PortOpen(1, 38400, 'N', 8, 1, pty.slave.toLocal8Bit().constData()), 0);
    QVERIFY(pty.write(QByteArray(600, 'z')));
    // All 600 bytes must have arrived before the purge. Any that came later would survive it and
    // make the read below return data.
    QTRY_COMPARE_WITH_TIMEOUT(pendingInput(port.handle()), 600, 10000);
    QCOMPARE(port.PurgeCommPort(), 1);
    unsigned char buf[64];
    QCOMPARE(port.ReadBuffer(buf, sizeof buf), 0);
    QVERIFY(pty.write("after"));
    QCOMPARE(readPort(port, 5), QByteArray("after"));
}

// A receive loop waits on the port instead of sleeping: a wait ends with the
// first byte of each piece of a reply, keeps its full length when nothing
// comes, and sleeps where the port cannot signal input, so that the loop
// around it does not spin. Only lower time bounds are checked.
void TestSerialPort::waitsForInputWithoutSpinning()
{
    QElapsedTimer timer;
    TCommPort closed;
    timer.start();
    QCOMPARE(closed.WaitForInput(30), -1);
    // The bound is 5 ms under the requested wait to allow for timer rounding.
    QVERIFY(timer.elapsed() >= 25);

    // Held by pointer so that the other end can be closed in the middle of the test.
    auto pty = std::make_unique<PtyPair>();
    QVERIFY(pty->ok());
    TCommPort port;
    QCOMPARE(port.PortOpen(1, 38400, 'N', 8, 1, pty->slave.toLocal8Bit().constData()), 0);
    timer.restart();
    QCOMPARE(port.WaitForInput(30), 0);
    QVERIFY(timer.elapsed() >= 25);

    const QByteArray reply = QByteArray::fromHex("5B0120000009 3F0000");
    for (const QByteArray& piece : {reply.left(4), reply.mid(4)}) {
        // The delay lets the wait normally begin on an empty line, so that it is the arriving byte
        // that ends it.
        std::thread writer([&] {
            QThread::msleep(20);
            pty->write(piece);
        });
        // Far longer than the writer takes: 0 would mean the input was missed.
        const int waited = port.WaitForInput(10000);
        // The join comes before the checks: a failing check returns from the test, and destroying
        // a thread not yet joined ends the program.
        writer.join();
        QCOMPARE(waited, 1);
        // Taking the whole piece, 4 bytes and then 5, leaves the line empty, so the next wait
        // cannot end on leftovers.
        QCOMPARE(readPort(port, piece.size()), piece);
    }

    // The other end closes: the line is reported hung up at once on every
    // poll, and a wait must still take its time.
    pty.reset();
    timer.restart();
    QCOMPARE(port.WaitForInput(40), 0);
    QVERIFY(timer.elapsed() >= 35);
}

// The registry only keeps names, compared by exact case, so the device need not exist.
void TestSerialPort::registryKeepsOneEntryPerName()
{
    const QString name = QStringLiteral("/dev/test-registry-port");
    QVERIFY(!TSerialPortManager::isOpened(name));
    QCOMPARE(TSerialPortManager::registerSerialPort(name), 1);
    QCOMPARE(TSerialPortManager::registerSerialPort(name), 1);
    QVERIFY(TSerialPortManager::isOpened(name));
    QVERIFY(!TSerialPortManager::isOpened(name.toUpper()));
    QVERIFY(!TSerialPortManager::registerIfFree(name));
    // Removing gives 0 whether or not the name was there, as the second call below shows; isOpened
    // is what tells the difference.
    QCOMPARE(TSerialPortManager::unregisterSerialPort(name), 0);
    QVERIFY(!TSerialPortManager::isOpened(name));  // one entry only: gone after one removal
    QCOMPARE(TSerialPortManager::unregisterSerialPort(name), 0);

    TSerialPortManager::registerSerialPort(name);
    TSerialPortManager::destroyInstance();
    QVERIFY(!TSerialPortManager::isOpened(name));  // a fresh registry is empty
}

// The pseudo port reports a successful open (0) but takes no handle and no registry entry, and
// isOpen stays false. A 0 from OpenRS232 is thus no proof that a device is open.
void TestSerialPort::linkOpensThePseudoPort()
{
    const int before = TCommPort::handleCount();
    TSeriale link;
    QCOMPARE(link.OpenRS232(38400, 'N', 8, 1, QString::fromLatin1(TSeriale::PSEUDO_PORT)), 0);
    QCOMPARE(TCommPort::handleCount(), before);
    QVERIFY(!link.isOpen());
    QVERIFY(!TSerialPortManager::isOpened(QString::fromLatin1(TSeriale::PSEUDO_PORT)));
    link.CloseRS232();
    QCOMPARE(link.changeBaudRate(115200), 0);
}

void TestSerialPort::linkRefusesAPortHeldByAnotherLink()
{
    PtyPair pty;
    QVERIFY(pty.ok());
    TSeriale first;
    TSeriale second;
    QCOMPARE(first.OpenRS232(38400, 'N', 8, 1, pty.slave), 0);
    QVERIFY(TSerialPortManager::isOpened(pty.slave));
    // TCommPort itself would share the descriptor between two users; it is the link that refuses a
    // device another link holds.
    QCOMPARE(second.OpenRS232(38400, 'N', 8, 1, pty.slave), -1);
    QVERIFY(!second.isOpen());
    // The refusal left the first link as it was.
    QVERIFY(first.isOpen());
    const unsigned char b[] = {0x42};
    QVERIFY(first.TrasmettiBufferCom(1, b, false));
    QCOMPARE(pty.read(10000, 1), QByteArray("B"));
    // Reopening a link's own open port is refused too.
    QCOMPARE(first.OpenRS232(38400, 'N', 8, 1, pty.slave), -1);
    first.CloseRS232();
    QVERIFY(!TSerialPortManager::isOpened(pty.slave));
    QCOMPARE(second.OpenRS232(38400, 'N', 8, 1, pty.slave), 0);
}

void TestSerialPort::linkMovesToASecondName()
{
    PtyPair one;
    PtyPair two;
    QVERIFY(one.ok() && two.ok());
    {
        TSeriale link;
        QCOMPARE(link.OpenRS232(38400, 'N', 8, 1, one.slave), 0);
        // No close is called in between: opening another name gives up the first one and its
        // registry entry.
        QCOMPARE(link.OpenRS232(38400, 'N', 8, 1, two.slave), 0);
        QVERIFY(!TSerialPortManager::isOpened(one.slave));
        QVERIFY(TSerialPortManager::isOpened(two.slave));
        QCOMPARE(link.portName(), two.slave);
    }
    // The destructor gave the name back.
    QVERIFY(!TSerialPortManager::isOpened(two.slave));
}

void TestSerialPort::linkChangesSpeedAndBack()
{
    PtyPair pty;
    QVERIFY(pty.ok());
    TSeriale link;
    QCOMPARE(link.changeBaudRate(115200), 0);  // not open
    QCOMPARE(link.OpenRS232(38400, 'N', 8, 1, pty.slave), 0);
    QCOMPARE(link.changeBaudRate(115200), 1);
    QCOMPARE(link.speed(), 115200L);
    struct termios t;
    // Reads the speed back from the device, since speed() could report a stored number the line
    // never got.
    QCOMPARE(tcgetattr(link.commPort().handle(), &t), 0);
    QCOMPARE(int(cfgetospeed(&t)), int(B115200));
    QVERIFY(TSerialPortManager::isOpened(pty.slave));
    QCOMPARE(link.changeBaudRate(38400), 1);
    QCOMPARE(tcgetattr(link.commPort().handle(), &t), 0);
    QCOMPARE(int(cfgetospeed(&t)), int(B38400));
    QCOMPARE(link.reopenCom(), -1);  // still open and registered by itself
    link.CloseRS232();
    // reopenCom takes no arguments: the link still knows its port and last speed after CloseRS232,
    // here 38400 from the change back.
    QCOMPARE(link.reopenCom(), 0);
    QCOMPARE(link.speed(), 38400L);
}

void TestSerialPort::linkSendsOnlyWhenOpenAndDropsStaleInput()
{
    PtyPair pty;
    QVERIFY(pty.ok());
    TSeriale link;
    const unsigned char frame[] = {0x5B, 0x20, 0x01};
    QVERIFY(!link.TrasmettiBufferCom(3, frame, true));
    QCOMPARE(link.OpenRS232(38400, 'N', 8, 1, pty.slave), 0);
    QVERIFY(pty.write("stale reply"));
    // The 11 bytes of "stale reply" must be pending before the frame goes out; arriving after the
    // send, they would be read below as a fresh answer.
    QTRY_COMPARE_WITH_TIMEOUT(pendingInput(link.commPort().handle()), 11, 10000);
    QVERIFY(link.TrasmettiBufferCom(3, frame, false));
    QCOMPARE(pty.read(10000, 3), QByteArray(reinterpret_cast<const char*>(frame), 3));
    unsigned char buf[32];
    QCOMPARE(link.ReceiveBufferFromCom(buf, sizeof buf), 0);
}

// The names are appended to what the list already holds, in a fixed order. The test plugs in no
// devices, so the result must not depend on which ones exist.
void TestSerialPort::enumeratesFivePortNames()
{
    QStringList list{QStringLiteral("kept")};
    QCOMPARE(TSeriale::enumerateComs(list), 1);
    QCOMPARE(list, (QStringList{QStringLiteral("kept"), QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyUSB1"),
                                QStringLiteral("/dev/ttyUSB2"), QStringLiteral("/dev/ttySA1"),
                                QStringLiteral("/dev/ttySA2")}));
}

// Runs the tests with a core application, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSerialPort)
#include "tst_serialport.moc"
