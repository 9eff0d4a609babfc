// The emulator's Bluetooth radio: in command mode it answers the text
// dialogue (list, close, select, call, name, inquiry, "+++") and the three
// byte commands (speed, LED, reset); once it has called the module's radio
// it passes module frames on to the module.

#include "sim/simradio.h"

// Starts the radio afresh: unfinished input, links, logs and counters of an earlier run are gone.
// The links given as open are numbered from 0 in their order.
void TSimRadioDevice::configure(bool on, const TSimRadio& r)
{
    radioOn = on;
    radio = r;
    if (!radio.devices.contains(radio.moduleAddress))
        radio.devices.insert(radio.moduleAddress, QStringLiteral("KVOM MODULE"));
    commandMode = r.startInCommandMode;
    text.clear();
    binary.clear();
    links.clear();
    for (const QString& a : r.connected)
        links.append(qMakePair(static_cast<int>(links.size()), a));
    log.clear();
    bytes.clear();
    speed = 7;
    resetCount = 0;
}

QStringList TSimRadioDevice::connections() const
{
    QStringList out;
    for (const auto& l : links)
        out.append(l.second);
    return out;
}

// Sorts the line's bytes one by one: an unfinished byte command takes them first, then module
// frames in data mode, then the text line. The mode can change within a chunk: what follows a
// successful call or select in the same chunk is already passed on to the module.
QByteArray TSimRadioDevice::takeBytes(const unsigned char* data, int n, bool moduleIdle, QByteArray& out)
{
    QByteArray passed;
    const QByteArray chunk(reinterpret_cast<const char*>(data), n);
    // The escape to command mode comes alone, after a silence.
    if (!commandMode && chunk == "+++" && moduleIdle) {
        log.append(QStringLiteral("+++"));
        commandMode = true;
        out += "\r\nREADY.\r\n";
        return passed;
    }
    for (int i = 0; i < n; ++i) {
        const char c = chunk.at(i);
        if (!binary.isEmpty()) {
            binary.append(c);
            // Byte 4 holds the length of the data; five bytes before it and one checksum byte make
            // up the rest. With a length of 1 the command is complete at 7 bytes.
            if (binary.size() >= 5 && binary.size() >= static_cast<unsigned char>(binary.at(4)) + 6) {
                byteCommand(binary, out);
                binary.clear();
            }
            continue;
        }
        // A byte command starts with D5 where no text or frame is under way.
        const bool idle = commandMode ? text.isEmpty() : (moduleIdle && passed.isEmpty());
        // In data mode D5 may also be a byte within a module frame, so it opens a command only
        // when the module is idle and this chunk has passed nothing on yet.
        if (static_cast<unsigned char>(c) == 0xD5 && idle) {
            binary.append(c);
            continue;
        }
        if (!commandMode) {
            passed.append(c);
            continue;
        }
        if (c == '\r' || c == '\n') {
            const QByteArray whole = text.trimmed();
            text.clear();
            // With CR LF the second character ends an empty line, which is skipped instead of
            // being answered with an error.
            if (!whole.isEmpty())
                line(whole, out);
            continue;
        }
        text.append(c);
        // In command mode the escape is recognised without a line end, as soon as the line so far
        // is exactly these three characters.
        if (text == "+++") {
            log.append(QStringLiteral("+++"));
            text.clear();
            out += "\r\nREADY.\r\n";
        }
    }
    return passed;
}

void TSimRadioDevice::line(const QByteArray& command, QByteArray& out)
{
    log.append(QString::fromLatin1(command));
    const QList<QByteArray> words = command.split(' ');
    const QByteArray verb = words.value(0).toLower();
    // Link numbers are not list positions: after link 0 of 0 and 1 is closed, number 1 stands at
    // position 0.
    auto linkIndex = [&](int id) {
        for (int i = 0; i < links.size(); ++i)
            if (links.at(i).first == id)
                return i;
        return -1;
    };

    if (verb == "list") {
        out += "LIST " + QByteArray::number(links.size()) + "\r\n";
        for (const auto& l : links) {
            out += "LIST " + QByteArray::number(l.first) + " CONNECTED RFCOMM 668 0 0 3 8d 8d "
                   + l.second.toLatin1() + " 1 OUTGOING ACTIVE MASTER PLAIN 0\r\n";
        }
    } else if (verb == "close" && words.size() >= 2) {
        const int id = words.at(1).toInt();
        const int at = linkIndex(id);
        if (at >= 0) {
            links.removeAt(at);
            out += "NO CARRIER " + QByteArray::number(id) + " ERROR 0\r\n";
        } else {
            out += "SYNTAX ERROR\r\n";
        }
    } else if (verb == "select" && words.size() >= 2) {
        // Success gives no answer; the radio just leaves command mode. An unknown number changes
        // nothing and is not answered either.
        if (linkIndex(words.at(1).toInt()) >= 0)
            commandMode = false;
    } else if (verb == "set") {
        // Settings are taken without an answer.
    } else if (verb == "call" && words.size() >= 2) {
        const QString address = QString::fromLatin1(words.at(1));
        // The radio gives a new link the lowest free number.
        int id = 0;
        // With links 0 and 2 open the new one gets 1.
        while (linkIndex(id) >= 0)
            ++id;
        out += "CALL " + QByteArray::number(id) + "\r\n";
        // Only the module's radio accepts a call. Other addresses fail, even those of devices that
        // name and inquiry report.
        if (address.compare(radio.moduleAddress, Qt::CaseInsensitive) == 0) {
            links.append(qMakePair(id, address));
            out += "CONNECT " + QByteArray::number(id) + " RFCOMM 1\r\n";
            commandMode = false;
        } else {
            out += "NO CARRIER " + QByteArray::number(id) + " ERROR 406 RFC_CONNECTION_FAILED\r\n";
        }
    } else if (verb == "name" && words.size() >= 2) {
        const QString address = QString::fromLatin1(words.at(1));
        if (radio.devices.contains(address))
            out += "NAME " + address.toLatin1() + " " + radio.devices.value(address).toLatin1() + "\r\n";
        else
            out += "NAME ERROR 0x104 " + address.toLatin1() + " HCI_ERROR_PAGE_TIMEOUT\r\n";
    } else if (verb == "inquiry") {
        // Names follow the list only when the third word asks for them, as in 'inquiry 5 name'.
        const bool names = words.size() >= 3 && words.at(2).toLower() == "name";
        for (auto it = radio.devices.cbegin(); it != radio.devices.cend(); ++it)
            out += "INQUIRY_PARTIAL " + it.key().toLatin1() + " 200404\r\n";
        out += "INQUIRY " + QByteArray::number(radio.devices.size()) + "\r\n";
        for (auto it = radio.devices.cbegin(); it != radio.devices.cend(); ++it)
            out += "INQUIRY " + it.key().toLatin1() + " 200404\r\n";
        if (names) {
            for (auto it = radio.devices.cbegin(); it != radio.devices.cend(); ++it)
                out += "NAME " + it.key().toLatin1() + " " + it.value().toLatin1() + "\r\n";
        }
    } else {
        out += "SYNTAX ERROR\r\n";
    }
}

void TSimRadioDevice::byteCommand(const QByteArray& command, QByteArray& out)
{
    // Recorded before the checks, so byteCommands() shows damaged and unknown commands as well.
    bytes.append(command);
    const unsigned char* c = reinterpret_cast<const unsigned char*>(command.constData());
    const int n = command.size();
    unsigned int sum = 0;
    // The last byte must equal the low eight bits of the sum of all bytes before it.
    for (int i = 0; i < n - 1; ++i)
        sum += c[i];
    if (n < 6 || c[1] != 0xE1 || (sum & 0xFF) != c[n - 1])
        return;  // a damaged command is not answered
    const unsigned char kind = c[3];
    if (kind == 0x21 && n >= 6)
        speed = c[5];
    else if (kind == 0x24)
        resetCount++;
    else if (kind != 0x27)
        return;
    QByteArray answer;
    answer.append('\xE5');
    answer.append('\xD5');
    answer.append('\xE1');
    // The answer repeats the kind with bit 0x40 set: 0x21 comes back as 0x61, and E5 D5 E1 61 00
    // adds up to 0x2FC, so the last byte is FC.
    answer.append(static_cast<char>(kind | 0x40));
    answer.append('\x00');
    unsigned int s = 0;
    for (char b : answer)
        s += static_cast<unsigned char>(b);
    answer.append(static_cast<char>(s & 0xFF));
    // The padding goes in after the sum is made and is not part of it; the example then reads E5
    // D5 E5 E1 61 00 FC.
    if (radio.padAnswers)
        answer.insert(2, '\xE5');
    out += answer;
}
