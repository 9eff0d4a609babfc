// The emulator's Bluetooth radio: in command mode it answers the text
// dialogue (list, close, select, call, name, inquiry, "+++") and the three
// byte commands (speed, LED, reset); once it has called the module's radio
// it passes module frames on to the module. Also the boot loader's side of
// the handshake ('[' announced, '}' answered).

#include "link/kvomtiming.h"
#include "sim/modulesim.h"

#include <QMutexLocker>

#include <chrono>

namespace {

qint64 nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

constexpr int ANNOUNCE_EVERY_MS = 20;

} // namespace

void TModuleSimulator::setRadioMode(bool on, const TSimRadio& r)
{
    QMutexLocker lock(&mutex);
    radioOn = on;
    radio = r;
    if (!radio.devices.contains(radio.moduleAddress))
        radio.devices.insert(radio.moduleAddress, QStringLiteral("KVOM MODULE"));
    radioCommandMode = r.startInCommandMode;
    radioText.clear();
    radioBinary.clear();
    radioLinks.clear();
    for (const QString& a : r.connected)
        radioLinks.append(qMakePair(static_cast<int>(radioLinks.size()), a));
    radioLog.clear();
    radioBytes.clear();
    radioSpeed = 7;
    radioResetCount = 0;
}

bool TModuleSimulator::radioMode() const
{
    QMutexLocker lock(&mutex);
    return radioOn;
}

bool TModuleSimulator::radioInCommandMode() const
{
    QMutexLocker lock(&mutex);
    return radioCommandMode;
}

QStringList TModuleSimulator::radioConnections() const
{
    QMutexLocker lock(&mutex);
    QStringList out;
    for (const auto& l : radioLinks)
        out.append(l.second);
    return out;
}

QStringList TModuleSimulator::radioCommands() const
{
    QMutexLocker lock(&mutex);
    return radioLog;
}

QList<QByteArray> TModuleSimulator::radioByteCommands() const
{
    QMutexLocker lock(&mutex);
    return radioBytes;
}

int TModuleSimulator::radioSpeedCode() const
{
    QMutexLocker lock(&mutex);
    return radioSpeed;
}

int TModuleSimulator::radioResets() const
{
    QMutexLocker lock(&mutex);
    return radioResetCount;
}

QByteArray TModuleSimulator::filterIncoming(const unsigned char* data, int n)
{
    QByteArray passed;
    QByteArray out;  // the radio's answers
    {
        QMutexLocker lock(&mutex);
        if (!radioOn) {
            // Only the boot loader looks at bytes outside frames.
            if (announceUntil > 0) {
                for (int i = 0; i < n; ++i) {
                    if (data[i] == '}' && announceUntil > 0) {
                        braces++;
                        announceUntil = 0;
                    }
                }
            }
            return QByteArray(reinterpret_cast<const char*>(data), n);
        }

        const QByteArray chunk(reinterpret_cast<const char*>(data), n);
        // The escape to command mode comes alone, after a silence.
        if (!radioCommandMode && chunk == "+++" && inbuf.isEmpty()) {
            radioLog.append(QStringLiteral("+++"));
            radioCommandMode = true;
            out = "\r\nREADY.\r\n";
        } else {
            for (int i = 0; i < n; ++i) {
                const char c = chunk.at(i);
                if (!radioBinary.isEmpty()) {
                    radioBinary.append(c);
                    if (radioBinary.size() >= 5
                        && radioBinary.size() >= static_cast<unsigned char>(radioBinary.at(4)) + 6) {
                        radioByteCommand(radioBinary, out);
                        radioBinary.clear();
                    }
                    continue;
                }
                // A byte command starts with D5 where no text or frame is
                // under way.
                const bool idle = radioCommandMode ? radioText.isEmpty() : (inbuf.isEmpty() && passed.isEmpty());
                if (static_cast<unsigned char>(c) == 0xD5 && idle) {
                    radioBinary.append(c);
                    continue;
                }
                if (!radioCommandMode) {
                    passed.append(c);
                    continue;
                }
                if (c == '\r' || c == '\n') {
                    const QByteArray line = radioText.trimmed();
                    radioText.clear();
                    if (!line.isEmpty())
                        radioLine(line, out);
                    continue;
                }
                radioText.append(c);
                if (radioText == "+++") {
                    radioLog.append(QStringLiteral("+++"));
                    radioText.clear();
                    out += "\r\nREADY.\r\n";
                }
            }
        }
    }
    if (!out.isEmpty())
        writeAll(out.constData(), out.size());
    return passed;
}

void TModuleSimulator::radioLine(const QByteArray& line, QByteArray& out)
{
    radioLog.append(QString::fromLatin1(line));
    const QList<QByteArray> words = line.split(' ');
    const QByteArray verb = words.value(0).toLower();
    auto linkIndex = [&](int id) {
        for (int i = 0; i < radioLinks.size(); ++i)
            if (radioLinks.at(i).first == id)
                return i;
        return -1;
    };

    if (verb == "list") {
        out += "LIST " + QByteArray::number(radioLinks.size()) + "\r\n";
        for (const auto& l : radioLinks) {
            out += "LIST " + QByteArray::number(l.first) + " CONNECTED RFCOMM 668 0 0 3 8d 8d "
                   + l.second.toLatin1() + " 1 OUTGOING ACTIVE MASTER PLAIN 0\r\n";
        }
    } else if (verb == "close" && words.size() >= 2) {
        const int id = words.at(1).toInt();
        const int at = linkIndex(id);
        if (at >= 0) {
            radioLinks.removeAt(at);
            out += "NO CARRIER " + QByteArray::number(id) + " ERROR 0\r\n";
        } else {
            out += "SYNTAX ERROR\r\n";
        }
    } else if (verb == "select" && words.size() >= 2) {
        if (linkIndex(words.at(1).toInt()) >= 0)
            radioCommandMode = false;
    } else if (verb == "set") {
        // Settings are taken without an answer.
    } else if (verb == "call" && words.size() >= 2) {
        const QString address = QString::fromLatin1(words.at(1));
        // The radio gives a new link the lowest free number.
        int id = 0;
        while (linkIndex(id) >= 0)
            ++id;
        out += "CALL " + QByteArray::number(id) + "\r\n";
        if (address.compare(radio.moduleAddress, Qt::CaseInsensitive) == 0) {
            radioLinks.append(qMakePair(id, address));
            out += "CONNECT " + QByteArray::number(id) + " RFCOMM 1\r\n";
            radioCommandMode = false;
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

void TModuleSimulator::radioByteCommand(const QByteArray& command, QByteArray& out)
{
    radioBytes.append(command);
    const unsigned char* c = reinterpret_cast<const unsigned char*>(command.constData());
    const int n = command.size();
    unsigned int sum = 0;
    for (int i = 0; i < n - 1; ++i)
        sum += c[i];
    if (n < 6 || c[1] != 0xE1 || (sum & 0xFF) != c[n - 1])
        return;  // a damaged command is not answered
    const unsigned char kind = c[3];
    if (kind == 0x21 && n >= 6)
        radioSpeed = c[5];
    else if (kind == 0x24)
        radioResetCount++;
    else if (kind != 0x27)
        return;
    QByteArray answer;
    answer.append('\xE5');
    answer.append('\xD5');
    answer.append('\xE1');
    answer.append(static_cast<char>(kind | 0x40));
    answer.append('\x00');
    unsigned int s = 0;
    for (char b : answer)
        s += static_cast<unsigned char>(b);
    answer.append(static_cast<char>(s & 0xFF));
    if (radio.padAnswers)
        answer.insert(2, '\xE5');
    out += answer;
}

void TModuleSimulator::tick()
{
    bool send = false;
    {
        QMutexLocker lock(&mutex);
        if (announceUntil > 0) {
            const qint64 now = nowMs();
            if (now > announceUntil) {
                announceUntil = 0;
            } else if (now >= nextAnnounce) {
                nextAnnounce = now + ANNOUNCE_EVERY_MS;
                send = true;
            }
        }
    }
    if (send)
        writeAll("[", 1);
}
