/*
 * Opens, reopens and closes one serial port and passes bytes through it. OpenRS232 takes one of
 * three paths: the pseudo name merely stores the settings, the radio switch hands over to
 * openRadio, and otherwise a device is reserved in TSerialPortManager and then opened through
 * TCommPort. The stored settings and port name outlive CloseRS232, and reopenCom and
 * changeBaudRate build on that.
 */
#include "link/seriale1.h"

#include "link/serialportmanager.h"

const char* const TSeriale::PSEUDO_PORT = "#PSEUDO_COM#";

TSeriale::TSeriale() = default;

TSeriale::~TSeriale()
{
    // Radio connections are closed while the port is still open, because closeBluetooth talks to
    // the radio through it.
    if (blBluetooth && port.isOpened())
        closeBluetooth(true);
    CloseRS232();
}

int TSeriale::OpenRS232(long speed, char parity, unsigned char dataBits, unsigned char stopBits, const QString& name)
{
    return OpenRS232(-1, speed, parity, dataBits, stopBits, name);
}

int TSeriale::OpenRS232(int index, long speed, char parity, unsigned char dataBits, unsigned char stopBits,
                        const QString& name)
{
    if (name == QLatin1String(PSEUDO_PORT)) {
        // A real port held before must not stay open and registered behind
        // the pseudo name.
        CloseRS232();
        strPortName = name;
        iIndex = index;
        lSpeed = speed;
        chParity = parity;
        uDataBits = dataBits;
        uStopBits = stopBits;
        return 0;
    }
    // The given name plays no part from here on: openRadio searches its own devices.
    if (blBluetooth)
        return openRadio(index, speed, parity, dataBits, stopBits);

    const QString device = TCommPort::deviceName(index, name);
    // Reserved before opening, so two links that open the same device at
    // the same moment cannot both pass the check.
    if (!TSerialPortManager::registerIfFree(device))
        return -1;

    // The old device is let go only once the new one is reserved, so a refusal leaves the old port
    // open. strPortName still holds the old name here, which is the one CloseRS232 must
    // unregister.
    if (port.isOpened() || blRegistered)
        CloseRS232();

    const QByteArray raw = device.toLocal8Bit();
    const int result = port.PortOpen(index, speed, parity, dataBits, stopBits, raw.constData());
    iIndex = index;
    lSpeed = speed;
    chParity = parity;
    uDataBits = dataBits;
    uStopBits = stopBits;
    if (result != 0) {
        TSerialPortManager::unregisterSerialPort(device);
        return -1;
    }
    strPortName = device;
    blRegistered = true;
    return 0;
}

int TSeriale::reopenCom()
{
    // The link has to be closed first, since a device it still has registered is refused with -1.
    return OpenRS232(iIndex, lSpeed, chParity, uDataBits, uStopBits, strPortName);
}

void TSeriale::CloseRS232()
{
    // The port is closed before its registry entry goes, so no other link can reserve a device
    // that is still open here.
    port.PortClose();
    if (blRegistered && strPortName != QLatin1String(PSEUDO_PORT))
        TSerialPortManager::unregisterSerialPort(strPortName);
    blRegistered = false;
}

bool TSeriale::TrasmettiBufferCom(unsigned int n, const unsigned char* data, bool purge)
{
    (void)purge;  // unread input is always dropped: a reply must belong to this request
    if (!port.isOpened())
        return false;
    port.PurgeCommPort();
    return port.WriteBuffer(data, n) == 1;
}

bool TSeriale::TrasmettiBufferCom(const QByteArray& data, bool purge)
{
    return TrasmettiBufferCom(static_cast<unsigned int>(data.size()),
                              reinterpret_cast<const unsigned char*>(data.constData()), purge);
}

int TSeriale::ReceiveBufferFromCom(unsigned char* buffer, unsigned int size)
{
    return port.ReadBuffer(buffer, size);
}

int TSeriale::ReceiveByteCom(unsigned char& byte)
{
    return port.ReadChar(byte);
}

int TSeriale::WaitForInput(int ms)
{
    return port.WaitForInput(ms);
}

void TSeriale::PurgeComm()
{
    port.PurgeCommPort();
}

int TSeriale::changeBaudRate(long speed)
{
    if (!port.isOpened())
        return 0;
    if (blBluetooth)
        return changeRadioBaudRate(speed);
    // Closing comes first because OpenRS232 refuses a registered device. If the reopening fails,
    // the link stays closed.
    CloseRS232();
    if (OpenRS232(iIndex, speed, chParity, uDataBits, uStopBits, strPortName) != 0)
        return 0;
    lSpeed = speed;
    return 1;
}

int TSeriale::enumerateComs(QStringList& list)
{
    for (int i = 0; i <= 2; ++i)
        list.append(QStringLiteral("/dev/ttyUSB%1").arg(i));
    for (int i = 1; i <= 2; ++i)
        list.append(QStringLiteral("/dev/ttySA%1").arg(i));
    return 1;
}
