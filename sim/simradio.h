#pragma once
// What the emulator's Bluetooth radio and the module's boot loader do.

#include <QMap>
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

// The module's boot loader, reached by the programming frames.
struct TSimBootloader
{
    bool announce = true;    // sends '[' after a boot-loader reset until '}' comes
    int eraseBusyPolls = 2;  // status polls answered "busy" after each erase
    int busyWriteAt = -1;    // this programming write answers "busy" once
    int silentWriteAt = -1;  // this programming write is not answered
};
