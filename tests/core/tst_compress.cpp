/*
 * Checks that packing and scrambling write fixed bytes, give the content back unchanged, and
 * refuse damaged input without touching the target. Each test writes its input into one shared
 * temporary folder, runs a file-to-file function there and compares the bytes read back. Tests
 * with rows get them from the `_data` slot of the same name, which Qt Test runs first. Files stay
 * in the folder from row to row and test to test, so a name whose absence is checked must not be
 * written by another test.
 */
#include "core/util.h"
#include "demo/packer/packer.h"
#include "tests/support/testsupport.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::readFile;
using testsupport::writeFile;

namespace {
// fromHex skips characters that are not hex digits, so the spaces in the expected values below do
// no harm.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// 768 bytes: the run 0 to 255 three times, so the compressor also meets long repeats.
QByteArray allByteValues()
{
    QByteArray bytes;
    for (int round = 0; round < 3; ++round)
        for (int b = 0; b < 256; ++b)
            bytes.append(char(b));
    return bytes;
}

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    QRandomGenerator generator(4711);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(generator.bounded(256));
    return bytes;
}

// cryptFile takes no mask, the reader does; this passes the one that undoes it.
bool unscramble(const QString& source, const QString& target)
{
    return uncompressCryptedFile(source, target, crypt_constants::contentMaskA);
}
} // namespace

class TestCompress : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    // The compressed format is exactly what qCompress writes.
    void compressedFormatIsPinned()
    {
        QVERIFY(writeFile(path("empty"), QByteArray()));
        QVERIFY(compressFile(path("empty"), path("empty.z")));
        QCOMPARE(readFile(path("empty.z")), QByteArray(4, '\0'));
        QVERIFY(uncompressFile(path("empty.z"), path("empty.out")));
        // QFileInfo::size() is 0 for a missing file too, so existence is checked first.
        QVERIFY(QFileInfo::exists(path("empty.out")));
        QCOMPARE(QFileInfo(path("empty.out")).size(), 0);

        QVERIFY(writeFile(path("hello"), "hello"));
        QVERIFY(compressFile(path("hello"), path("hello.z")));
        // Length 5 in four bytes, high byte first, then a zlib stream: header 78 9C, data, and the
        // Adler-32 checksum 062C0215.
        QCOMPARE(readFile(path("hello.z")), hex("00000005789CCB48CDC9C90700062C0215"));
    }

    // Hand-computed with A = 0xA5, S = 0x3C, B = 0x5A:
    //   empty: T empty, k = 0x3C ^ 0x5A = 0x66, Z = 00 00 00 00,
    //          every Z byte stored as rotl(0x00 ^ 0x66) = 0xCC.
    //   "A":   T = rotl(0x41) ^ 0xA5 = 0x27, k = (0x3C + 0x27) ^ 0x5A = 0x39,
    //          Z = qCompress("\x27") = 00 00 00 01 78 9C 53 07 00 00 28 00 28,
    //          each stored as rotl(z ^ 0x39).
    void scrambledFormat_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("scrambled");
        QTest::newRow("empty") << QByteArray() << hex("66CCCCCCCC");
        QTest::newRow("one byte") << QByteArray("A") << hex("3972727270824BD47C72722272 22");
        // Two bytes also pin the order. "H" gives rotl(0x48) ^ 0xA5 = 0x35 and "i" gives 0x77, and
        // T holds 77 35, the second byte first. k = (0x3C + 0x35 + 0x77) ^ 0x5A = 0xB2, so the
        // length byte 02 is stored as rotl(0x02 ^ 0xB2) = 0x61.
        QTest::newRow("two bytes") << QByteArray("Hi")
                                   << hex("B2656565 61955C330B6F65672F653E");
    }
    void scrambledFormat()
    {
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, scrambled);
        QVERIFY(writeFile(path("plain"), plain));
        QVERIFY(cryptFile(path("plain"), path("scrambled")));
        QCOMPARE(readFile(path("scrambled")), scrambled);

        QVERIFY(writeFile(path("given"), scrambled));
        QVERIFY(unscramble(path("given"), path("back")));
        QCOMPARE(readFile(path("back")), plain);
    }

    void roundTrips_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        // The top bit must wrap round: rotl(0x80) = 0x01.
        QTest::newRow("one byte") << QByteArray("\x80", 1);
        QTest::newRow("NUL byte") << QByteArray(1, '\0');
        QTest::newRow("every byte value") << allByteValues();
        QTest::newRow("text with CR LF") << QByteArray("0100;Circuito;\r\n0200;Sonda;\r\n");
        QTest::newRow("200 KB random") << randomBytes(200 * 1024);
    }
    void roundTrips()
    {
        QFETCH(QByteArray, content);
        QVERIFY(writeFile(path("source"), content));
        // A longer target from before must be replaced whole, not overwritten in part.
        const QByteArray stale(content.size() + 100, 'x');

        // In the empty row 100 stale bytes give way to 4; a target opened without truncation would
        // keep the other 96.
        QVERIFY(writeFile(path("packed"), stale));
        QVERIFY(compressFile(path("source"), path("packed")));
        QVERIFY(writeFile(path("unpacked"), stale));
        QVERIFY(uncompressFile(path("packed"), path("unpacked")));
        QCOMPARE(readFile(path("unpacked")), content);

        QVERIFY(writeFile(path("scrambled"), stale));
        QVERIFY(cryptFile(path("source"), path("scrambled")));
        QVERIFY(writeFile(path("unscrambled"), stale));
        QVERIFY(unscramble(path("scrambled"), path("unscrambled")));
        QCOMPARE(readFile(path("unscrambled")), content);

        // Only the low byte of the mask counts.
        QVERIFY(uncompressCryptedFile(path("scrambled"), path("masked"), 0x7700 | crypt_constants::contentMaskA));
        QCOMPARE(readFile(path("masked")), content);
        QCOMPARE(readFile(path("source")), content);
    }

    void wrongMaskGivesOtherBytes()
    {
        QVERIFY(writeFile(path("source"), "0100;Circuito misuratore massa aria;"));
        QVERIFY(cryptFile(path("source"), path("scrambled")));
        // The call still succeeds: k comes from the file's first byte and is summed over T, so a
        // wrong mask does not disturb the decompression. Only the bytes differ: "0" is 0xC5 in T,
        // and rotr(0xC5 ^ 0x11) = 0x6A, a "j".
        QVERIFY(uncompressCryptedFile(path("scrambled"), path("out"), 0x11));
        QVERIFY(readFile(path("out")) != readFile(path("source")));
    }

    // A file that does not decompress is a failure and leaves a good target alone.
    void damagedInput_data()
    {
        QTest::addColumn<bool>("scrambled");
        QTest::addColumn<QByteArray>("input");

        // 37 bytes, so the length header is 00 00 00 25 and adding or taking 1 in its last byte
        // below needs no carry.
        QVERIFY(writeFile(path("good"), "0100;Circuito misuratore massa aria;\n"));
        QVERIFY(compressFile(path("good"), path("good.z")));
        QVERIFY(cryptFile(path("good"), path("good.s")));
        const QByteArray z = readFile(path("good.z"));
        const QByteArray s = readFile(path("good.s"));

        QByteArray longer = z;
        longer[3] = char(z[3] + 1);
        QByteArray shorter = z;
        shorter[3] = char(z[3] - 1);
        // Claims 0x7F000025 bytes, about 2 GB, from a file of a few dozen.
        QByteArray huge = z;
        huge[0] = char(0x7F);
        QByteArray flipped = z;
        // Bytes 0 to 3 are the length and 4 to 5 the zlib header, so byte 8 lies in the deflate
        // data.
        flipped[8] = char(flipped[8] ^ 0x40);
        QByteArray sFlipped = s;
        // The same byte as above, one further on because the key byte comes first.
        sFlipped[9] = char(sFlipped[9] ^ 0x40);

        // Sound, but more than any data file of the installation holds: not
        // unpacked into the memory of the screen that asked.
        QTest::newRow("compressed: past the plain bound") << false << qCompress(QByteArray(int(kMaxPlainBytes) + 1, '0'));
        QTest::newRow("compressed: empty file") << false << QByteArray();
        // The explicit size keeps the NULs; without it the array would be empty and repeat the row
        // above.
        QTest::newRow("compressed: three bytes") << false << QByteArray("\0\0\0", 3);
        QTest::newRow("compressed: plain text") << false << QByteArray("0100;Circuito;\n0200;Sonda;\n");
        // Cuts only into the four checksum bytes; the deflate data is whole.
        QTest::newRow("compressed: truncated") << false << z.left(z.size() - 3);
        QTest::newRow("compressed: header too long") << false << longer;
        QTest::newRow("compressed: header too short") << false << shorter;
        QTest::newRow("compressed: header beyond any ratio") << false << huge;
        // Four zero bytes alone are a valid empty file; with data after them they are not.
        QTest::newRow("compressed: zero header with data") << false << (QByteArray(4, '\0') + z.mid(4));
        QTest::newRow("compressed: flipped bit") << false << flipped;
        QTest::newRow("scrambled: empty file") << true << QByteArray();
        QTest::newRow("scrambled: key byte only") << true << s.left(1);
        QTest::newRow("scrambled: not scrambled") << true << QByteArray("0100;Circuito;\n0200;Sonda;\n");
        // The leading 00 is taken as the key, and 78 9C no longer lines up as a zlib header once
        // the bytes are rotated back.
        QTest::newRow("scrambled: compressed only") << true << z;
        QTest::newRow("scrambled: truncated") << true << s.left(s.size() - 2);
        QTest::newRow("scrambled: flipped bit") << true << sFlipped;
    }
    void damagedInput()
    {
        QFETCH(bool, scrambled);
        QFETCH(QByteArray, input);
        QVERIFY(writeFile(path("damaged"), input));
        const QByteArray before("a good catalogue from the last run\n");
        QVERIFY(writeFile(path("target"), before));
        const bool ok = scrambled ? unscramble(path("damaged"), path("target"))
                                  : uncompressFile(path("damaged"), path("target"));
        QVERIFY(!ok);
        QCOMPARE(readFile(path("target")), before);
        // Nor is a new target left behind, empty or half-written.
        const QString fresh = path("fresh");
        // One name serves all rows, so a file left by one row would fail the later ones too.
        QVERIFY(!(scrambled ? unscramble(path("damaged"), fresh) : uncompressFile(path("damaged"), fresh)));
        QVERIFY(!QFileInfo::exists(fresh));
    }

    void missingSourceCreatesNoTarget()
    {
        const QString missing = path("no-such-file");
        const QString target = path("never-written");
        QVERIFY(!compressFile(missing, target));
        QVERIFY(!uncompressFile(missing, target));
        QVERIFY(!cryptFile(missing, target));
        QVERIFY(!unscramble(missing, target));
        QVERIFY(!QFileInfo::exists(target));
    }

    void unwritableTarget()
    {
        QVERIFY(writeFile(path("source"), "data"));
        QVERIFY(compressFile(path("source"), path("source.z")));
        // The folder is never created, so opening fails whatever rights the test runs with.
        const QString target = path("no-folder/out");
        QVERIFY(!compressFile(path("source"), target));
        // source.z is sound, so only the target can make this fail.
        QVERIFY(!uncompressFile(path("source.z"), target));
        QVERIFY(!cryptFile(path("source"), target));
        QVERIFY(!QFileInfo::exists(target));
    }

    // The packer's commands write and read the installation's files with the
    // same functions.
    void packerCommands()
    {
        const QByteArray content = allByteValues();
        QVERIFY(writeFile(path("p.in"), content));
        QCOMPARE(packer::runCommand("crypt", {path("p.in"), path("p.s")}), 0);
        QCOMPARE(packer::runCommand("uncrypt", {path("p.s"), path("p.out")}), 0);
        QCOMPARE(readFile(path("p.out")), content);
        QCOMPARE(packer::runCommand("compress", {path("p.in"), path("p.z")}), 0);
        QCOMPARE(readFile(path("p.z")), qCompress(content));
        QCOMPARE(packer::runCommand("uncompress", {path("p.z"), path("p.out2")}), 0);
        QCOMPARE(readFile(path("p.out2")), content);

        // p.in starts 00 01 02 03 04: key 0, then a length of 0x80018102 after rotating back, so
        // it is refused with 1, the code for failed file work.
        QCOMPARE(packer::runCommand("uncrypt", {path("p.in"), path("p.bad")}), 1);
        QVERIFY(!QFileInfo::exists(path("p.bad")));
        QCOMPARE(packer::runCommand("crypt", {path("missing"), path("p.bad")}), 1);
        // One file name instead of two is a usage error, told apart by code 2.
        QCOMPARE(packer::runCommand("crypt", {path("p.in")}), 2);
    }
};

QTEST_GUILESS_MAIN(TestCompress)
#include "tst_compress.moc"
