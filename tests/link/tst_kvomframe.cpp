// Module frame: building, checksum and the receive state machine.

#include "link/kvomcodes.h"
#include "link/kvomframe.h"
#include "tests/link/linktestutil.h"

#include <QtTest>

using namespace TKvomFrame;
using linktest::hex;
using linktest::withSum;

// The builders are checked against frames written out in hex, then the reader is fed good, damaged
// and partial input, both in one piece and byte by byte.
class TestKvomFrame : public QObject
{
    Q_OBJECT

private slots:
    void buildsFramesWithTheirSum_data();
    void buildsFramesWithTheirSum();
    void refusesFramesLongerThanTheLimit();
    void readerAcceptsAndRejects_data();
    void readerAcceptsAndRejects();
    void readerTakesAFrameByteByByte();
    void refusalHeadIsRecognised();
};

// The length counts the whole frame: nine bytes up to the data, the data, and two for the sum. The
// sum adds all bytes before it, high byte first: 5B+20+01+00+00+0B+54+52+00 = 012D.
void TestKvomFrame::buildsFramesWithTheirSum_data()
{
    QTest::addColumn<QByteArray>("built");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("identification") << buildRequest(0x54, 0x52, 0x00) << hex("5B2001 00000B 545200 012D");
    QTest::newRow("release") << buildRequest(0x22, 0x3F, 0x20) << hex("5B2001 00000B 223F20 0108");
    QTest::newRow("start kind 2 reply") << buildReply(0x62, 0x3F, 0xFF) << hex("5B0120 00000B 623FFF 0227");
    QTest::newRow("start kind 3 reply") << buildReply(0x74, 0x3F, 0xFF) << hex("5B0120 00000B 743FFF 0239");
    // Four data bytes raise the length from 0B to 0F, 11 to 15.
    QTest::newRow("value request") << buildRequest(0x22, 0x50, 0x58, hex("00000005"))
                                   << hex("5B2001 00000F 225058 00000005 015A");
    // The sequence byte is the fourth of the frame, ahead of the two length bytes; the other rows
    // leave it at 0.
    QTest::newRow("sequence byte") << build(ADDR_MODULE, ADDR_TESTER, 7, 0xAA, 0x4B, 0x00)
                                   << withSum("5B2001 07000B AA4B00");
}

void TestKvomFrame::buildsFramesWithTheirSum()
{
    QFETCH(QByteArray, built);
    QFETCH(QByteArray, expected);
    // Compared as spaced hex, so that a failure prints readable bytes.
    QCOMPARE(built.toHex(' '), expected.toHex(' '));
}

void TestKvomFrame::refusesFramesLongerThanTheLimit()
{
    // Eleven bytes go to head and sum, so this data fills the frame to the limit. One byte more
    // gives an empty array, not a shortened frame.
    QCOMPARE(buildRequest(0x22, 1, 2, QByteArray(MAX_LENGTH - 11, 'x')).size(), MAX_LENGTH);
    QVERIFY(buildRequest(0x22, 1, 2, QByteArray(MAX_LENGTH - 10, 'x')).isEmpty());
    // The sum wraps at 16 bits.
    const QByteArray ff(300, static_cast<char>(0xFF));
    // 300 * 255 is 76500, which leaves 10964 after the wrap.
    QCOMPARE(int(checksum(ff)), (300 * 255) & 0xFFFF);
}

void TestKvomFrame::readerAcceptsAndRejects_data()
{
    // The bytes go in with a single feed() call; status is what that call returns, and stored is
    // how many bytes the reader kept.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");  // TKvomFrameReader::Status
    QTest::addColumn<int>("result");  // check() on a complete frame, 0 otherwise
    QTest::addColumn<int>("stored");
    constexpr int kDone = TKvomResult::DONE;
    constexpr int kError = TKvomResult::ERROR;

    const QByteArray good = withSum("5B0120 00000F 625058 41480000");
    QTest::newRow("good reply") << good << int(TKvomFrameReader::Complete) << kDone << 15;
    // The four bytes before 5B are dropped and not counted: 15 stored, not 19.
    QTest::newRow("garbage before the start byte")
        << hex("0011E5FF") + good << int(TKvomFrameReader::Complete) << kDone << 15;
    // Once a frame has begun, 5B is plain data and must not restart it.
    QTest::newRow("start byte inside the data")
        << withSum("5B0120 00000F 625058 5B5B5B5B") << int(TKvomFrameReader::Complete) << kDone << 15;
    QTest::newRow("bytes after the frame are not kept")
        << good + hex("5B0120") << int(TKvomFrameReader::Complete) << kDone << 15;
    // Ten bytes, the shortest frame accepted here. It ends in the single byte 06 where the others
    // carry a two-byte sum, and check() still gives DONE.
    QTest::newRow("keep-alive answer") << hex("5B0120 00000A 7F0101 06") << int(TKvomFrameReader::Complete) << kDone
                                       << 10;
    // Complete depends on the length alone; a wrong sum shows only in check().
    QTest::newRow("wrong checksum") << hex("5B0120 00000F 625058 41480000 0000") << int(TKvomFrameReader::Complete)
                                    << kError << 15;
    // The sum is right here, so it is the swapped addresses that make check() fail.
    QTest::newRow("sent by the tester side") << withSum("5B2001 00000F 625058 41480000")
                                             << int(TKvomFrameReader::Complete) << kError << 15;
    // 0401 is 1025. The length is judged as soon as its last byte, the sixth, is in, so nothing
    // after it is stored.
    QTest::newRow("length above 1024") << hex("5B0120 000401 625058") << int(TKvomFrameReader::BadLength) << 0
                                       << 6;
    QTest::newRow("length 0") << hex("5B0120 000000 625058") << int(TKvomFrameReader::BadLength) << 0 << 6;
    QTest::newRow("length 3") << hex("5B0120 000003") << int(TKvomFrameReader::BadLength) << 0 << 6;
    QTest::newRow("length 9") << hex("5B0120 000009 7F0101") << int(TKvomFrameReader::BadLength) << 0 << 6;
    QTest::newRow("only garbage") << hex("00112233") << int(TKvomFrameReader::Waiting) << 0 << 0;
    QTest::newRow("unfinished") << good.left(12) << int(TKvomFrameReader::Started) << 0 << 12;
}

void TestKvomFrame::readerAcceptsAndRejects()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    QFETCH(int, result);
    QFETCH(int, stored);

    // Guard bytes around the buffer show any write past its end.
    QByteArray area(MAX_LENGTH + 32, '\xAB');
    // The reader gets the middle MAX_LENGTH bytes, with 16 guard bytes left on each side.
    unsigned char* buf = reinterpret_cast<unsigned char*>(area.data()) + 16;
    TKvomFrameReader reader(buf);
    const int st = reader.feed(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
    QCOMPARE(st, status);
    QCOMPARE(reader.stored(), stored);
    // check() is called only on a complete frame; for the other rows the result column is just a
    // filler.
    if (status == TKvomFrameReader::Complete)
        QCOMPARE(reader.check(), result);
    QCOMPARE(area.left(16), QByteArray(16, '\xAB'));
    QCOMPARE(area.right(16), QByteArray(16, '\xAB'));
}

void TestKvomFrame::readerTakesAFrameByteByByte()
{
    // 0013 is 19: nine head bytes, eight of data and two of sum. The first 18 calls must return
    // Started and the last one Complete.
    const QByteArray frame = withSum("5B0120 000013 624556 0000 0301 0000 0008");
    unsigned char buf[MAX_LENGTH];
    TKvomFrameReader reader(buf);
    for (int i = 0; i < frame.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(frame.at(i));
        const int st = reader.feed(&b, 1);
        QCOMPARE(st, i + 1 < frame.size() ? int(TKvomFrameReader::Started) : int(TKvomFrameReader::Complete));
    }
    QCOMPARE(reader.check(), TKvomResult::DONE);
    // The buffer holds the frame as received, start byte and sum included.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(buf), frame.size()), frame);
}

// Both frames begin their content with 62. The refusal follows it with 7F and the refused
// request's bytes, 22 50 58, where the answer has 50 58 directly.
void TestKvomFrame::refusalHeadIsRecognised()
{
    const QByteArray refusal = withSum("5B0120 00000F 627F22 50580000");
    QVERIFY(isRefusal(reinterpret_cast<const unsigned char*>(refusal.constData()), refusal.size()));
    const QByteArray answer = withSum("5B0120 00000F 625058 00000000");
    QVERIFY(!isRefusal(reinterpret_cast<const unsigned char*>(answer.constData()), answer.size()));
}

QTEST_GUILESS_MAIN(TestKvomFrame)
#include "tst_kvomframe.moc"
