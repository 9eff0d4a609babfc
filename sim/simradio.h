#pragma once
// The emulator's Bluetooth radio in front of the module: a text command
// dialogue and three byte commands; once it has called the module's radio
// it passes module frames on. Not locked itself: the emulator calls it under
// its own mutex.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

// The radio in front of the module: a text command dialogue and three byte
// commands; once it has called the module's radio it passes module frames on.
struct TSimRadio
{
    QString moduleAddress = QStringLiteral("00:07:80:80:bf:01");
    // Connections already open when the radio starts (addresses).
    QStringList connected;
    // Devices in range, address -> name; the module's radio is added by the
    // emulator when it is missing.
    QMap<QString, QString> devices;
    bool startInCommandMode = true;
    // Answers of the byte commands carry a padding byte 0xE5 after their
    // first byte, as the real radio's do.
    bool padAnswers = true;
};

class TSimRadioDevice
{
public:
    // Switches the radio on (with these settings) or off.
    void configure(bool on, const TSimRadio& settings);
    bool isOn() const { return radioOn; }
    bool inCommandMode() const { return commandMode; }
    QStringList connections() const;
    QStringList commands() const { return log; }        // text lines received, in order
    QList<QByteArray> byteCommands() const { return bytes; }
    int speedCode() const { return speed; }
    int resets() const { return resetCount; }

    // Takes bytes from the line: the radio's answers are appended to `out`,
    // the bytes it passes on to the module are returned. `moduleIdle`: the
    // module has no frame half received.
    QByteArray takeBytes(const unsigned char* data, int n, bool moduleIdle, QByteArray& out);

private:
    void line(const QByteArray& text, QByteArray& out);
    void byteCommand(const QByteArray& command, QByteArray& out);

    bool radioOn = false;
    TSimRadio radio;
    bool commandMode = true;
    QByteArray text;     // the command line being received
    QByteArray binary;   // a byte command being received
    QList<QPair<int, QString>> links;  // link id, address
    QStringList log;
    QList<QByteArray> bytes;
    int speed = 7;
    int resetCount = 0;
};
