// The Bluetooth serial radio half of the serial link: finding the radio on
// the USB serial devices, its line-based command dialogue (command mode,
// list, close and select connections, call the module's radio, names,
// inquiry) and its three byte commands (speed, LED blinking, reset).

#include "core/sleeper.h"
#include "link/kvomtiming.h"
#include "link/seriale1.h"
#include "link/serialportmanager.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>
#include <functional>

using TKvomTiming::scaled;

namespace {

// The radio's waits. Like every wait of the link they are real time,
// shortened only by the test time scale.
constexpr int RADIO_OPEN_SPEED = 115200;
constexpr int RADIO_POLL_MS = 10;              // text answers are looked at every 10 ms
constexpr int RADIO_BYTE_POLL_MS = 100;        // byte-command answers every 100 ms
constexpr int CHECK_WAIT_MS = 1000;            // "CIAO"
constexpr int COMMAND_MODE_GUARD_MS = 1000;    // silence before and after "+++"
constexpr int COMMAND_MODE_WAIT_MS = 3000;
constexpr int CLOSE_PAUSE_MS = 1000;
constexpr int CLOSE_WAIT_MS = 10000;
constexpr int SELECT_PAUSE_MS = 300;
constexpr int LIST_PAUSE_MS = 1000;
constexpr int LONG_WAIT_MS = 16000;            // list, name and inquiry
constexpr int CALL_PAIR_PAUSE_MS = 500;
constexpr int CALL_WAIT_MS = 10000;
constexpr int CALL_CONNECTED_PAUSE_MS = 1000;
constexpr int NAME_PAUSE_MS = 1000;
constexpr int INQUIRY_PAUSE_MS = 1000;
constexpr int BYTE_COMMAND_WAIT_MS = 5000;
constexpr int BYTE_COMMAND_DONE_PAUSE_MS = 1000;
constexpr int SPEED_CHANGE_PAUSE_MS = 1000;
constexpr int RADIO_SETTLE_MS = 3000;          // after a radio link is up
constexpr int RESET_REOPEN_PAUSE_MS = 1000;
constexpr int NAME_COLUMN = 23;                // "NAME " + 17-character address + blank

// The mutex and the prefix it guards are function-local statics, created on first use, so they are
// ready even when another static object asks for them during start-up. Both accessors hold the
// lock while they touch the prefix, and radioDevicePrefix returns a copy, so callers need no lock.
QMutex& prefixMutex()
{
    static QMutex m;
    return m;
}

QString& prefixValue()
{
    static QString prefix = QStringLiteral("/dev/ttyUSB");
    return prefix;
}

void radioTrace(const char* text)
{
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    // Flushed at once so that the line shows up even when stdout is a pipe or a file, which is
    // normally buffered in blocks.
    std::fflush(stdout);
}

// Appends the low byte of the sum of all bytes so far, so it must come last when a command is
// built. For D5 E1 10 24 01 01 the sum is 0x1EC and the byte appended is EC.
void appendSum(QByteArray& command)
{
    unsigned int sum = 0;
    for (char c : command)
        sum += static_cast<unsigned char>(c);
    command.append(static_cast<char>(sum & 0xFF));
}

// What examining one answer line decides.
enum LineVerdict { Continue, Success, Failure };

} // namespace

// --- settings ----------------------------------------------------------------

void TSeriale::setBluetoothDevice(bool on)
{
    // Without this check a second call with true would save the radio prefix as if it were the
    // earlier value, and switching off could no longer restore the real one.
    if (on == blBluetooth)
        return;
    blBluetooth = on;
    if (on) {
        const char* current = std::getenv("SERIAL_PORT_NAME");
        // An unset variable and an empty one are told apart, so that switching off removes the
        // first and restores the second. The value is copied before qputenv, which may invalidate
        // the pointer from getenv.
        blPortNameSaved = current != nullptr;
        savedPortNameVariable = current ? QByteArray(current) : QByteArray();
        qputenv("SERIAL_PORT_NAME", radioDevicePrefix().toLocal8Bit());
    } else if (blPortNameSaved) {
        qputenv("SERIAL_PORT_NAME", savedPortNameVariable);
        blPortNameSaved = false;
    } else {
        qunsetenv("SERIAL_PORT_NAME");
    }
}

void TSeriale::setCommercialBluetoothDevice(bool on)
{
    blCommercialBluetooth = on;
}

void TSeriale::setBluetoothAddress(const QString& address)
{
    strBluetoothAddress = address;
}

void TSeriale::setRadioDevicePrefix(const QString& prefix)
{
    QMutexLocker lock(&prefixMutex());
    prefixValue() = prefix;
}

QString TSeriale::radioDevicePrefix()
{
    QMutexLocker lock(&prefixMutex());
    return prefixValue();
}

// --- opening -------------------------------------------------------------------

void TSeriale::dropRadioPort()
{
    CloseRS232();
}

// Finds a radio, connects it to the module and sets the line speed; an open port skips the search.
// Answers 0 on success, -4 when a device could not be opened, -2 when it opened but the dialogue
// failed, and -3 when the call or the speed change failed. After a search without success the code
// is that of the last device tried: if the first gives no answer and the second does not open, the
// result is -4. A device already registered is skipped and leaves the code as it was.
int TSeriale::openRadio(int index, long speed, char parity, unsigned char dataBits, unsigned char stopBits)
{
    if (!port.isOpened()) {
        int result = -4;
        bool found = false;
        const QString prefix = radioDevicePrefix();
        for (int i = 0; i <= 2 && !found; ++i) {
            const QString device = prefix + QString::number(i);
            // Reserved before opening, so no other link takes it meanwhile.
            if (!TSerialPortManager::registerIfFree(device))
                continue;
            const QByteArray raw = device.toLocal8Bit();
            iIndex = index;
            // The search talks to the radio at this speed; the requested speed is set at the end,
            // once the connection is up.
            lSpeed = RADIO_OPEN_SPEED;
            chParity = parity;
            uDataBits = dataBits;
            uStopBits = stopBits;
            if (port.PortOpen(index, RADIO_OPEN_SPEED, parity, dataBits, stopBits, raw.constData()) != 0) {
                TSerialPortManager::unregisterSerialPort(device);
                result = -4;
                continue;
            }
            // Name and flag are set before the dialogue starts, because dropRadioPort relies on
            // both to release the reservation when the dialogue fails.
            strPortName = device;
            blRegistered = true;
            // This also tests whether a radio is there at all, since closeBluetooth succeeds only
            // if the device answers its commands. With false it spares a connection to
            // strBluetoothAddress, which callBluetooth can then simply select.
            if (!blCommercialBluetooth && !closeBluetooth(false)) {
                dropRadioPort();
                result = -2;
                continue;
            }
            found = true;
        }
        if (!found)
            return result;
    }

    if (!blCommercialBluetooth) {
        // A failed call is tried once more before the port is given up.
        if (!callBluetooth(strBluetoothAddress) && !callBluetooth(strBluetoothAddress)) {
            dropRadioPort();
            return -3;
        }
    }
    // With the radio switch on this ends in changeRadioBaudRate, which sends a command and does
    // not reopen the port. A speed without a radio code, such as 1200, fails here with -3, even
    // with the ready-made radio.
    if (changeBaudRate(speed) != 1) {
        dropRadioPort();
        return -3;
    }
    sleeper::sleep(scaled(RADIO_SETTLE_MS));
    return 0;
}

int TSeriale::changeRadioBaudRate(long speed)
{
    const unsigned char code = radioSpeedCode(speed);
    // Refused before anything is sent, because radioSpeedCommand would raise a 0 to 1 and so set
    // the radio to 2400.
    if (code == 0)
        return 0;
    sleeper::sleep(scaled(SPEED_CHANGE_PAUSE_MS));
    if (!setBluetoothSpeed(code, 0x11))
        return 0;
    lSpeed = speed;
    return 1;
}

// --- text dialogue ---------------------------------------------------------------

bool TSeriale::sendText(const QByteArray& text)
{
    // Unread input is dropped before the write, so leftovers of an earlier answer are not taken
    // for the answer to this command.
    return TrasmettiBufferCom(text, true);
}

namespace {

// Gathers the radio's answer into lines and hands each complete line to
// `examine` until it decides, or until `waitMs` pass without a character.
// Answers 1 on Success, 0 on Failure or silence; *timedOut tells which.
int readLines(TSeriale& link, int waitMs, const std::function<LineVerdict(const QByteArray&, const QByteArray&)>& examine,
              bool* timedOut = nullptr)
{
    if (timedOut)
        *timedOut = false;
    QByteArray line;
    QByteArray all;  // everything received, for the answers judged on the whole text
    QElapsedTimer silence;
    silence.start();
    // The limit counts silence, not total time: each received chunk restarts the clock, so a long
    // answer may take longer than waitMs as long as characters keep coming.
    const int limit = TKvomTiming::scaledReply(waitMs);
    unsigned char chunk[256];
    for (;;) {
        const int n = link.ReceiveBufferFromCom(chunk, sizeof chunk);
        if (n > 0) {
            silence.restart();
            for (int i = 0; i < n; ++i) {
                const char c = static_cast<char>(chunk[i]);
                all.append(c);
                // CR and LF each end a line, so "READY.\r\n" reaches examine as "READY." and then
                // as an empty line. That is why the examiners have to pass over empty lines.
                if (c != '\r' && c != '\n') {
                    line.append(c);
                    continue;
                }
                // Once a line decides, the rest of the chunk is discarded with it. Text without a
                // line end is never examined and runs into the timeout.
                const LineVerdict v = examine(line, all);
                line.clear();
                if (v == Success)
                    return 1;
                if (v == Failure)
                    return 0;
            }
            // Reads again without sleeping, so a longer answer is drained at full speed and the
            // pause applies only when nothing is waiting.
            continue;
        }
        if (silence.elapsed() > limit) {
            if (timedOut)
                *timedOut = true;
            return 0;
        }
        sleeper::sleep(scaled(RADIO_POLL_MS));
    }
}

} // namespace

int TSeriale::checkBluetoothComunication()
{
    if (!port.isOpened())
        return 0;
    if (blCommercialBluetooth)
        return 1;
    if (!sendText(QByteArrayLiteral("CIAO\r\n")))
        return 0;
    // A radio in command mode does not know the word; one in data mode
    // passes it on and stays quiet.
    return readLines(*this, CHECK_WAIT_MS, [](const QByteArray& line, const QByteArray& all) {
        if (line.isEmpty())
            return Continue;
        // The first line that is not empty decides, so an echo of the word or data from a
        // connected peer counts as Failure. closeBluetooth then goes on to switchToCommandMode.
        return all.contains("SYNTAX ERROR") ? Success : Failure;
    });
}

int TSeriale::switchToCommandMode()
{
    if (!port.isOpened())
        return 0;
    if (blCommercialBluetooth)
        return 1;
    sleeper::sleep(scaled(COMMAND_MODE_GUARD_MS));
    // Sent without a line end and with a pause on both sides, since it is the silence around the
    // three characters that sets the escape apart from ordinary data.
    if (!sendText(QByteArrayLiteral("+++")))
        return 0;
    sleeper::sleep(scaled(COMMAND_MODE_GUARD_MS));
    return readLines(*this, COMMAND_MODE_WAIT_MS, [](const QByteArray& line, const QByteArray& all) {
        if (line.isEmpty())
            return Continue;
        return all.contains("READY.") ? Success : Failure;
    });
}

int TSeriale::closePeerComunication(unsigned char n)
{
    if (!port.isOpened())
        return 0;
    if (blCommercialBluetooth)
        return 1;
    const QByteArray id = QByteArray::number(n);
    if (!sendText("\n\rclose " + id + "\n\r"))
        return 0;
    sleeper::sleep(scaled(CLOSE_PAUSE_MS));
    // The radio confirms with the number of the connection it closed.
    const QRegularExpression confirmation(QStringLiteral("NO CARRIER %1(\\D|$)").arg(n));
    // The (\D|$) at the end of the pattern keeps numbers apart: when connection 1 is being closed,
    // "NO CARRIER 10" does not confirm it. Any other line that is not empty ends the wait as
    // Failure.
    const int result = readLines(*this, CLOSE_WAIT_MS, [&](const QByteArray& line, const QByteArray&) {
        if (line.isEmpty())
            return Continue;
        return confirmation.match(QString::fromLatin1(line)).hasMatch() ? Success : Failure;
    });
    if (result) {
        // A closed connection is no longer one to select.
        const int at = activeConnectionIds.indexOf(n);
        // Both lists are cut at the same position, because callBluetooth finds an address in one
        // and reads its link number from the other.
        if (at >= 0) {
            activeConnectionIds.removeAt(at);
            activeConnections.removeAt(at);
        }
    }
    return result;
}

int TSeriale::selectActiveConnections(unsigned char n)
{
    if (!port.isOpened())
        return 0;
    if (blCommercialBluetooth)
        return 1;
    // No answer is read, so 1 means that the command was written, not that the radio confirmed it.
    if (!sendText("\n\rselect " + QByteArray::number(n) + "\n\r"))
        return 0;
    sleeper::sleep(scaled(SELECT_PAUSE_MS));
    return 1;
}

int TSeriale::getActiveConnections(QStringList& list)
{
    if (!port.isOpened())
        return 0;
    if (blCommercialBluetooth)
        return 1;
    // Emptied before the request, so after a failure the caller may hold a part of the new list,
    // but no old entries.
    list.clear();
    if (!sendText(QByteArrayLiteral("\n\rlist\n\r")))
        return 0;
    sleeper::sleep(scaled(LIST_PAUSE_MS));

    static const QRegularExpression entry(QStringLiteral(
        "LIST (\\d+) CONNECTED RFCOMM (\\d+) 0 0 \\S* \\S* \\S* (\\S*) (\\S*) (\\S*) (\\S*) (\\S*) (\\S*)"));
    int announced = -1;
    QList<int> ids;
    bool timedOut = false;
    const int result = readLines(
        *this, LONG_WAIT_MS,
        [&](const QByteArray& line, const QByteArray&) {
            if (!line.contains("LIST "))
                return Continue;
            const QString text = QString::fromLatin1(line);
            // The first LIST line carries the number of connections, and the following ones
            // describe one connection each. After "LIST 2" two entries are awaited; "LIST 0" ends
            // at once as Success with an empty list.
            if (announced < 0) {
                const QStringList words = text.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
                announced = words.size() > 1 ? words.at(1).toInt() : 0;
                return announced <= 0 ? Success : Continue;
            }
            const QRegularExpressionMatch m = entry.match(text);
            // A LIST line that does not have the form of an entry ends the listing with what was
            // gathered so far.
            if (!m.hasMatch())
                return Success;
            // Capture 3 is the address that is later compared with strBluetoothAddress, and
            // capture 1 the link number that close and select need. Both are appended together so
            // that their positions agree.
            list.append(m.captured(3));
            ids.append(m.captured(1).toInt());
            return list.size() >= announced ? Success : Continue;
        },
        &timedOut);
    if (timedOut)
        radioTrace("main: seriale1: inquire(): inquire failure,timeout!");
    // The stored lists are replaced only by a completed listing; after a timeout the previous ones
    // remain.
    if (result) {
        activeConnections = list;
        activeConnectionIds = ids;
    }
    return result;
}

int TSeriale::callBluetooth(const QString& address)
{
    if (!port.isOpened())
        return 0;
    if (blCommercialBluetooth)
        return 1;
    // The module's radio is already connected: make it the current one.
    const int position = strBluetoothAddress.isEmpty() ? -1 : activeConnections.indexOf(strBluetoothAddress);
    // The link number is looked up at the same position as the address. Position and link number
    // can differ, for example when a listing shows connection 3 as its first entry.
    if (position >= 0)
        return selectActiveConnections(static_cast<unsigned char>(activeConnectionIds.value(position, position)));

    // The answer to this command is not examined: whatever arrives during the pause is dropped
    // when the call command is sent.
    if (!sendText(QByteArrayLiteral("set bt pair *\r\n")))
        return 0;
    sleeper::sleep(scaled(CALL_PAIR_PAUSE_MS));
    if (!sendText("call " + address.toLatin1() + " 1 rfcomm\r\n"))
        return 0;
    // Empty lines and "CALL 0" are only progress, so the wait goes on. "CONNECT 0" is success, and
    // any other line ends the call as failed.
    const int result = readLines(*this, CALL_WAIT_MS, [](const QByteArray& line, const QByteArray&) {
        if (line.isEmpty() || line.contains("CALL 0"))
            return Continue;
        return line.contains("CONNECT 0") ? Success : Failure;
    });
    if (result)
        sleeper::sleep(scaled(CALL_CONNECTED_PAUSE_MS));
    return result;
}

int TSeriale::closeBluetooth(bool all)
{
    if (!port.isOpened())
        return 0;
    if (blCommercialBluetooth)
        return 1;
    // The quick question comes first, so a radio already in command mode is spared the escape and
    // its two guard pauses.
    if (!checkBluetoothComunication() && !switchToCommandMode())
        return 0;
    QStringList list;
    if (!getActiveConnections(list))
        return 0;
    // Closed by the link number the radio listed: after an earlier close
    // the numbers need not follow the positions in the list.
    const QList<int> ids = activeConnectionIds;
    // ids is a copy because closePeerComunication removes entries from activeConnectionIds during
    // the loop. With links 1 and 3, the live list would hold only 3 after the first close, and
    // position 1 would fall back to the number 1 instead of giving 3.
    for (int i = 0; i < list.size(); ++i) {
        if (!all && list.at(i) == strBluetoothAddress)
            continue;
        // The first connection that cannot be closed ends the loop; those closed before it stay
        // closed.
        if (!closePeerComunication(static_cast<unsigned char>(ids.value(i, i))))
            return 0;
    }
    return 1;
}

int TSeriale::name(const QString& address, QString& name)
{
    if (!port.isOpened())
        return 0;
    if (blCommercialBluetooth)
        return 1;
    if (!sendText("name " + address.toLatin1() + "\r\n"))
        return 0;
    sleeper::sleep(scaled(NAME_PAUSE_MS));
    bool timedOut = false;
    const int result = readLines(
        *this, LONG_WAIT_MS,
        [&](const QByteArray& line, const QByteArray&) {
            // Tested first because this text also contains "NAME ". A radio that cannot tell the
            // name still counts as answered: the result is 1 with an empty name.
            if (line.contains("NAME ERROR")) {
                name.clear();
                return Success;
            }
            if (line.contains("NAME ")) {
                // The name is cut out by position, so the line has to begin with "NAME ": 5
                // characters, 17 of address and one blank make 23. A shorter line gives an empty
                // name.
                name = QString::fromLatin1(line.mid(NAME_COLUMN));
                return Success;
            }
            return Continue;
        },
        &timedOut);
    if (timedOut)
        radioTrace("main: seriale1: name(): inquire failure,timeout!");
    return result;
}

int TSeriale::inquire(int& count, QStringList* addresses, QStringList* names)
{
    if (!addresses) {
        // Refused, not fatal: a caller's slip must not end the program.
        radioTrace("seriale1: TSeriale::inquire: strlstDevicesList is NULL");
        return 0;
    }
    if (!port.isOpened())
        return 0;
    if (blCommercialBluetooth)
        return 1;
    const bool wantNames = names != nullptr;
    if (!sendText(wantNames ? QByteArrayLiteral("inquiry 9 name\r\n") : QByteArrayLiteral("inquiry 9\r\n")))
        return 0;
    sleeper::sleep(scaled(INQUIRY_PAUSE_MS));

    // -1 means that the line with the number of devices has not come yet; it tells that line apart
    // from the device lines, which start with the same word.
    count = -1;
    bool timedOut = false;
    auto complete = [&]() {
        // Completion goes by the size of the caller's lists, which are not emptied here, so they
        // should be passed in empty. With 2 old entries and 3 devices announced, the first new
        // address would already complete the search.
        return addresses->size() >= count && (!wantNames || names->size() >= count);
    };
    const int result = readLines(
        *this, LONG_WAIT_MS,
        [&](const QByteArray& line, const QByteArray&) {
            const int at = line.indexOf("INQUIRY ");
            if (at >= 0) {
                const QByteArray rest = line.mid(at + 8);
                if (count < 0) {
                    // "INQUIRY 2" sets count to 2. A 0, or text that is not a number, ends the
                    // inquiry as Success with no devices.
                    count = rest.trimmed().split(' ').value(0).toInt();
                    if (count <= 0) {
                        count = 0;
                        return Success;
                    }
                    return Continue;
                }
                addresses->append(QString::fromLatin1(rest.left(17)));
            } else if (wantNames && line.contains("NAME ERROR")) {
                // A failed name lookup still adds an empty entry; without it names would never
                // reach count and the inquiry would run into the timeout.
                names->append(QString());
            } else if (wantNames && line.contains("NAME ")) {
                names->append(QString::fromLatin1(line.mid(NAME_COLUMN)));
            } else {
                return Continue;
            }
            return complete() ? Success : Continue;
        },
        &timedOut);
    // Silence before the first line leaves no -1 for the caller. If the timeout comes later, count
    // keeps the announced number although the lists may be shorter.
    if (count < 0)
        count = 0;
    if (timedOut)
        radioTrace("main: seriale1: inquire(): inquire failure,timeout!");
    return result;
}

// --- byte commands ---------------------------------------------------------------

unsigned char TSeriale::radioSpeedCode(long speed)
{
    switch (speed) {
    case 2400: return 1;
    case 4800: return 2;
    case 9600: return 3;
    case 19200: return 4;
    case 38400: return 5;
    case 57600: return 6;
    case 115200: return 7;
    default: return 0;
    }
}

QByteArray TSeriale::radioSpeedCommand(unsigned char code, unsigned char c)
{
    // Values out of range are replaced, not refused: the code is held within 1 to 7, and any c
    // outside 0x10 to 0x12 becomes 0x10. Code 7 with c 0x11 gives D5 E1 11 21 06 07 01 08 01 01
    // 00; these bytes add up to 0x200, so the sum byte is 00.
    if (code < 1)
        code = 1;
    if (code > 7)
        code = 7;
    if (c < 0x10 || c > 0x12)
        c = 0x10;
    QByteArray cmd = QByteArray::fromHex("D5E1");
    cmd.append(static_cast<char>(c));
    cmd.append(QByteArray::fromHex("2106"));
    cmd.append(static_cast<char>(code));
    cmd.append(QByteArray::fromHex("0108010100"));
    appendSum(cmd);
    return cmd;
}

QByteArray TSeriale::radioLedCommand(bool blink, unsigned char v)
{
    QByteArray cmd = QByteArray::fromHex("D5E1");
    cmd.append(static_cast<char>(v));
    cmd.append(QByteArray::fromHex("2701"));
    cmd.append(static_cast<char>(blink ? 1 : 2));
    appendSum(cmd);
    return cmd;
}

QByteArray TSeriale::radioResetCommand(unsigned char t)
{
    // Any value other than the two accepted ones is sent as 0x10.
    if (t != 0x10 && t != 0x11)
        t = 0x10;
    QByteArray cmd = QByteArray::fromHex("D5E1");
    cmd.append(static_cast<char>(t));
    cmd.append(QByteArray::fromHex("240101"));
    appendSum(cmd);
    return cmd;
}

// Collects bytes until the length given in the answer itself is reached, then checks it. The kind
// expected is the command's own fourth byte plus 0x40: 21 is answered by 61, 27 by 67 and 24 by
// 64.
int TSeriale::byteCommandAnswer(unsigned char kind, int silenceMs)
{
    QByteArray answer;
    int expected = -1;
    QElapsedTimer silence;
    silence.start();
    const int limit = TKvomTiming::scaledReply(silenceMs);
    unsigned char chunk[64];
    for (;;) {
        const int n = ReceiveBufferFromCom(chunk, sizeof chunk);
        if (n > 0) {
            silence.restart();
            for (int i = 0; i < n && (expected < 0 || answer.size() < expected); ++i) {
                // The radio pads its answers with 0xE5; only a leading one counts.
                if (chunk[i] == 0xE5 && !answer.isEmpty())
                    continue;
                answer.append(static_cast<char>(chunk[i]));
                // The fifth byte is the length of the data; the 5 bytes up to it and the sum at
                // the end make the 6. A length of 1 gives 7 bytes in all, and anything received
                // beyond that is ignored. The cast keeps lengths from 0x80 up positive.
                if (answer.size() == 5)
                    expected = static_cast<unsigned char>(answer.at(4)) + 6;
            }
            if (expected >= 0 && answer.size() >= expected)
                break;
            continue;
        }
        if (silence.elapsed() > limit)
            return 0;
        sleeper::sleep(scaled(RADIO_BYTE_POLL_MS));
    }
    // The loop is left this way only with a complete answer of at least 6 bytes, so the positions
    // read below exist even when the length is 0.
    const unsigned char* a = reinterpret_cast<const unsigned char*>(answer.constData());
    unsigned int sum = 0;
    for (int i = 0; i < expected - 1; ++i)
        sum += a[i];
    return a[2] == 0xE1 && a[3] == kind && (sum & 0xFF) == a[expected - 1] ? 1 : 0;
}

int TSeriale::setBluetoothSpeed(unsigned char code, unsigned char c)
{
    if (!port.isOpened())
        return 0;
    if (blCommercialBluetooth)
        return 1;
    if (!TrasmettiBufferCom(radioSpeedCommand(code, c), true))
        return 0;
    return byteCommandAnswer(0x61, BYTE_COMMAND_WAIT_MS);
}

int TSeriale::switchLedBlinking(bool blink, unsigned char v)
{
    if (!port.isOpened())
        return 0;
    if (blCommercialBluetooth)
        return 1;
    if (!TrasmettiBufferCom(radioLedCommand(blink, v), true))
        return 0;
    if (!byteCommandAnswer(0x67, BYTE_COMMAND_WAIT_MS))
        return 0;
    // The pause follows a confirmed command only; a failure returns without it.
    sleeper::sleep(scaled(BYTE_COMMAND_DONE_PAUSE_MS));
    return 1;
}

int TSeriale::resetBluetooth(unsigned char t)
{
    if (!port.isOpened())
        return 0;
    if (blCommercialBluetooth)
        return 1;
    // The result is ignored on purpose: the port is closed and opened again next in either case.
    TrasmettiBufferCom(QByteArrayLiteral("\n"), true);
    const QString device = strPortName;
    CloseRS232();
    sleeper::sleep(scaled(RESET_REOPEN_PAUSE_MS));
    // Reopened as the radio's own device, whatever the radio switch says.
    if (!TSerialPortManager::registerIfFree(device))
        return 0;
    const QByteArray raw = device.toLocal8Bit();
    if (port.PortOpen(iIndex, RADIO_OPEN_SPEED, chParity, uDataBits, uStopBits, raw.constData()) != 0) {
        TSerialPortManager::unregisterSerialPort(device);
        return 0;
    }
    strPortName = device;
    blRegistered = true;
    // Kept in step with the reopened port, which no longer runs at the speed set before the reset.
    lSpeed = RADIO_OPEN_SPEED;
    // A failure from here on returns 0 but leaves the port open and registered, so the caller can
    // try again or close it.
    if (!TrasmettiBufferCom(radioResetCommand(t), true))
        return 0;
    if (!byteCommandAnswer(0x64, BYTE_COMMAND_WAIT_MS))
        return 0;
    sleeper::sleep(scaled(BYTE_COMMAND_DONE_PAUSE_MS));
    return 1;
}
