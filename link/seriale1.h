#pragma once
// The serial link object: one port, its line settings for reopening or a
// speed change, and its entry in the port registry.

#include "link/comm_x11.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class TSeriale
{
public:
    TSeriale();
    ~TSeriale();

    static const char* const PSEUDO_PORT;  // "#PSEUDO_COM#"

    // 0 opened (or the pseudo port stored); -1 the port is registered as
    // open by any link, or could not be opened.
    int OpenRS232(int index, long speed, char parity, unsigned char dataBits, unsigned char stopBits,
                  const QString& name);
    int OpenRS232(long speed, char parity, unsigned char dataBits, unsigned char stopBits, const QString& name);
    int reopenCom();
    void CloseRS232();

    // Drops unread input first, then writes all bytes in one write.
    bool TrasmettiBufferCom(unsigned int n, const unsigned char* data, bool purge);
    bool TrasmettiBufferCom(const QByteArray& data, bool purge);
    int ReceiveBufferFromCom(unsigned char* buffer, unsigned int size);
    int ReceiveByteCom(unsigned char& byte);
    // Waits at most ms for input (TCommPort::WaitForInput); receive loops
    // call it where they would otherwise sleep between reads.
    int WaitForInput(int ms);
    void PurgeComm();

    int changeBaudRate(long speed);

    static int enumerateComs(QStringList& list);

    // --- Bluetooth serial radio (seriale1_radio.cpp) ---------------------
    // With the radio switch on, a link searches the radio on the radio
    // devices, drives its command dialogue and calls the module's radio.
    void setBluetoothDevice(bool on);
    void setCommercialBluetoothDevice(bool on);  // every dialogue step succeeds at once
    void setBluetoothAddress(const QString& address);
    bool isBluetoothDevice() const { return blBluetooth; }

    // Each answers 1 or 0: 0 at once when the port is not open, 1 at once
    // with the ready-made radio.
    int checkBluetoothComunication();
    int switchToCommandMode();
    int getActiveConnections(QStringList& list);
    int selectActiveConnections(unsigned char n);
    int closePeerComunication(unsigned char n);
    int callBluetooth(const QString& address);
    int closeBluetooth(bool all);
    int name(const QString& address, QString& name);
    int inquire(int& count, QStringList* addresses, QStringList* names);
    int setBluetoothSpeed(unsigned char code, unsigned char c);
    int switchLedBlinking(bool blink, unsigned char v);
    int resetBluetooth(unsigned char t);

    // Radio speed code of a line speed (2400 -> 1 ... 115200 -> 7), 0 for others.
    static unsigned char radioSpeedCode(long speed);
    // The byte commands as sent, sum included.
    static QByteArray radioSpeedCommand(unsigned char code, unsigned char c);
    static QByteArray radioLedCommand(bool blink, unsigned char v);
    static QByteArray radioResetCommand(unsigned char t);
    // Devices searched for the radio: the prefix followed by 0, 1 and 2
    // ("/dev/ttyUSB"). Tests point it at their own ptys.
    static void setRadioDevicePrefix(const QString& prefix);
    static QString radioDevicePrefix();

    bool isOpen() const { return port.isOpened(); }
    QString portName() const { return strPortName; }
    long speed() const { return lSpeed; }
    TCommPort& commPort() { return port; }

private:
    TCommPort port;
    int iIndex = -1;
    long lSpeed = 0;
    char chParity = 'N';
    unsigned char uDataBits = 8;
    unsigned char uStopBits = 1;
    QString strPortName;
    bool blRegistered = false;  // strPortName is registered by this link

    // Radio (seriale1_radio.cpp).
    int openRadio(int index, long speed, char parity, unsigned char dataBits, unsigned char stopBits);
    int changeRadioBaudRate(long speed);
    void dropRadioPort();
    bool sendText(const QByteArray& text);
    // Answer of a byte command: 1 when complete, its bytes 2 and 3 are E1
    // and `kind`, and its sum holds.
    int byteCommandAnswer(unsigned char kind, int silenceMs);
    bool blBluetooth = false;
    bool blCommercialBluetooth = false;
    QString strBluetoothAddress;
    QByteArray savedPortNameVariable;
    bool blPortNameSaved = false;
    QStringList activeConnections;
    QList<int> activeConnectionIds;  // the radio's link number of each
};
