#pragma once
// The module frame: 5B, destination, source, 00, 16-bit length of the whole
// frame, service, two identifier bytes, data, 16-bit byte sum of everything
// before it. Multi-byte numbers are sent most significant byte first.

#include <QByteArray>

namespace TKvomFrame {

constexpr unsigned char START = 0x5B;
constexpr unsigned char ADDR_MODULE = 0x20;
constexpr unsigned char ADDR_TESTER = 0x01;
constexpr int MAX_LENGTH = 1024;
// The shortest frame the module sends: the keep-alive answer, 9 head bytes
// and a checksum whose low byte ends the frame.
constexpr int MIN_REPLY_LENGTH = 10;
constexpr int HEAD_LENGTH = 9;
constexpr int REQUEST_ROWS = 28;

enum RequestRow {
    ROW_PX = 0, ROW_SX, ROW_IX, ROW_KEEPALIVE, ROW_EV, ROW_AX, ROW_MESSAGE, ROW_AS, ROW_AV, ROW_AQ,
    ROW_PA, ROW_SA, ROW_PB, ROW_SB, ROW_P0, ROW_S0, ROW_I0, ROW_A0, ROW_PU, ROW_PD, ROW_SU,
    ROW_PV, ROW_SV, ROW_PT, ROW_ST, ROW_PC, ROW_SC, ROW_PM
};

extern const unsigned char REQUEST_TEMPLATES[REQUEST_ROWS][HEAD_LENGTH];
extern const unsigned char REPLY_HEADS[REQUEST_ROWS][HEAD_LENGTH];
extern const unsigned char REFUSAL_HEAD[HEAD_LENGTH];

// Sum of the bytes modulo 65536.
unsigned short checksum(const unsigned char* data, int n);
unsigned short checksum(const QByteArray& data);

// Appends the checksum of all bytes so far.
void appendChecksum(QByteArray& frame);

// A whole frame: head, data and checksum; byte 3 is `seq`. Empty when the
// frame would exceed MAX_LENGTH.
QByteArray build(unsigned char destination, unsigned char source, unsigned char seq, unsigned char service,
                 unsigned char id1, unsigned char id2, const QByteArray& data = QByteArray());
inline QByteArray buildRequest(unsigned char service, unsigned char id1, unsigned char id2,
                               const QByteArray& data = QByteArray())
{
    return build(ADDR_MODULE, ADDR_TESTER, 0, service, id1, id2, data);
}
inline QByteArray buildReply(unsigned char service, unsigned char id1, unsigned char id2,
                             const QByteArray& data = QByteArray())
{
    return build(ADDR_TESTER, ADDR_MODULE, 0, service, id1, id2, data);
}

// Whether bytes 4 to 7 of a frame mark the module's refusal (00 0F 62 7F).
bool isRefusal(const unsigned char* frame, int length);

// Big-endian helpers.
inline unsigned int be16(const unsigned char* p) { return (unsigned(p[0]) << 8) | p[1]; }
inline unsigned int be32(const unsigned char* p)
{
    return (unsigned(p[0]) << 24) | (unsigned(p[1]) << 16) | (unsigned(p[2]) << 8) | p[3];
}
void putBe32(QByteArray& out, unsigned int v);

// Collects the bytes of one reply frame into a caller's buffer of
// MAX_LENGTH bytes. Bytes before the start byte are dropped; bytes after the
// end of the frame are not kept. Knows nothing about time.
class TKvomFrameReader
{
public:
    enum Status { Waiting, Started, Complete, BadLength };

    explicit TKvomFrameReader(unsigned char* buffer);
    void reset();
    // Takes a chunk; answers the state after it.
    Status feed(const unsigned char* data, int n);
    Status status() const { return state; }
    bool started() const { return state != Waiting; }
    int stored() const { return count; }
    int expectedLength() const { return expected; }
    // On a complete frame: DONE when it comes from the module to the tester
    // and its checksum holds, else ERROR (TKvomResult).
    int check() const;

private:
    unsigned char* buf;
    Status state = Waiting;
    int count = 0;
    int expected = 6;
};

}
