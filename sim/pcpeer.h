#pragma once
// Stand-in for a PC on the tester's relay port: a pseudo-terminal whose
// slave the relay opens; the peer sends module frames on the master and
// collects the frames that come back.

#include <QByteArray>
#include <QString>

class TPcPeer
{
public:
    TPcPeer();
    ~TPcPeer();

    // Opens the pseudo-terminal; with a link name a symlink of that name is
    // made to its slave.
    bool start(const QString& linkName = QString(), QString* error = nullptr);
    void stop();
    QString slavePath() const { return slave; }
    QString portName() const { return link.isEmpty() ? slave : link; }

    bool send(const QByteArray& bytes);
    // A request from the PC: 5B 20 01 00, length, service, identifiers,
    // data, checksum.
    bool sendRequest(unsigned char service, unsigned char id1, unsigned char id2,
                     const QByteArray& data = QByteArray());
    // The next whole frame (5B ... with its announced length), or an empty
    // array when none came within `ms` of silence.
    QByteArray receiveFrame(int ms);
    // Everything that arrives within `ms`.
    QByteArray receiveAll(int ms);

private:
    int masterFd = -1;
    int slaveFd = -1;
    QString slave;
    QString link;
    QByteArray pending;
};
