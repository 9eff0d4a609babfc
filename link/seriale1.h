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
    void PurgeComm();

    int changeBaudRate(long speed);

    static int enumerateComs(QStringList& list);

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
};
