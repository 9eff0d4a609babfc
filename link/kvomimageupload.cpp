/*
 * Sends an image block by block over a TUploadPort, which supplies transmission, replies, waiting
 * and the stop request. For each pass sendImage reads one block into the frame buffer, has
 * buildWriteFrame put the head and checksum around it, and lets the reply decide whether to go on,
 * resend or go back one block. A stop request is noticed only between passes.
 */
#include "link/kvomimageupload.h"

#include "link/kvomcodes.h"
#include "link/kvomframe.h"
#include "link/kvomdelays.h"
#include "link/linklog.h"

#include "core/util.h"

#include <QTemporaryFile>
#include <QtGlobal>

#include <cstring>

using namespace TKvomFrame;
using namespace TKvomTiming;

namespace TKvomUpload {

const unsigned char WRITE_REPLY_HEAD[HEAD_LENGTH] = {0x5B, 0x01, 0x20, 0x00, 0x00, 0x0C, 0xEA, 0x57, 0x01};

int buildWriteFrame(unsigned char* tx, unsigned int address, unsigned int blockSize)
{
    // 13 bytes of head and address before the data plus 2 of checksum after it: a 512-byte block
    // gives 527, sent as 02 0F.
    const unsigned int length = blockSize + 15;
    tx[0] = START;
    tx[1] = ADDR_MODULE;
    tx[2] = ADDR_TESTER;
    tx[3] = 0x00;
    tx[4] = static_cast<unsigned char>(length >> 8);
    tx[5] = static_cast<unsigned char>(length & 0xFF);
    tx[6] = 0xAA;
    tx[7] = 0x57;
    tx[8] = 0x01;
    tx[9] = static_cast<unsigned char>(address >> 24);
    tx[10] = static_cast<unsigned char>(address >> 16);
    tx[11] = static_cast<unsigned char>(address >> 8);
    tx[12] = static_cast<unsigned char>(address);
    // The sum covers head, address and data, so it must come after all of them are in place.
    const unsigned short sum = checksum(tx, static_cast<int>(length - 2));
    tx[length - 2] = static_cast<unsigned char>(sum >> 8);
    tx[length - 1] = static_cast<unsigned char>(sum & 0xFF);
    return static_cast<int>(length);
}

QString uniqueImagePath()
{
    QTemporaryFile reserved(getTemporanyPath() + QStringLiteral("/sys-XXXXXX.exe"));
    // The file must outlive this object to keep the name reserved; removing it is left to the
    // caller.
    reserved.setAutoRemove(false);
    if (!reserved.open())
        return QString();
    return reserved.fileName();
}

int sendImage(QFile& image, qint64 size, unsigned int blockSize, unsigned char* tx, TUploadPort& port,
              const char* who)
{
    // Rounded up: 1025 bytes in blocks of 512 make 3 passes. An empty image makes none and ends as
    // DONE.
    qint64 n = (size + blockSize - 1) / blockSize;
    // The progress counts against the blocks of the image: a repeated block
    // adds a pass but not a block, so the count never runs past the total.
    const int blocks = static_cast<int>(n);
    const auto tell = [&](qint64 pass) { port.progress(static_cast<int>(qMin<qint64>(pass, blocks)), blocks); };
    qint64 next = 0;
    qint64 previous = 0;
    bool repeat = false;
    int failures = 0;
    qint64 r = 0;
    while (r < n) {
        if (port.stopped())
            return TKvomResult::ERROR;
        const qint64 b = repeat ? previous : next;
        tell(r + 1);

        const qint64 offset = b * blockSize;
        const qint64 wanted = qMin<qint64>(blockSize, size - offset);
        unsigned char* block = tx + 13;
        if (wanted <= 0 || !image.seek(offset) || image.read(reinterpret_cast<char*>(block), wanted) != wanted) {
            qCWarning(lcModule, "%s: block %lld of %s cannot be read", who, b, qPrintable(image.fileName()));
            return TKvomResult::ERROR;
        }
        // The last block keeps the full length; the bytes past the image
        // are those of erased memory.
        if (wanted < blockSize)
            std::memset(block + wanted, 0xFF, static_cast<size_t>(blockSize - wanted));
        const int length = buildWriteFrame(tx, UPLOAD_BASE_ADDRESS + static_cast<unsigned int>(offset), blockSize);
        if (!port.transmit(tx, static_cast<unsigned int>(length)))
            return TKvomResult::ERROR;

        const unsigned char* reply = nullptr;
        int replyLength = 0;
        const int received = port.receive(reply, replyLength);
        // Neither r nor next has moved, so the same block is sent again. Only failures in a row
        // count; the sixth gives up.
        if (received != TKvomResult::DONE) {
            // Given up on a module that stopped answering: told apart from
            // one that answered wrong, which is no silence.
            if (++failures >= UPLOAD_MAX_FAILED_RECEIVES)
                return received == TKvomResult::TIMEOUT ? TKvomResult::TIMEOUT : TKvomResult::ERROR;
            continue;
        }
        failures = 0;
        // The length test also covers the status in byte 9, read below. A wrong head ends the
        // upload without a retry.
        if (replyLength < HEAD_LENGTH + 1 || std::memcmp(reply, WRITE_REPLY_HEAD, HEAD_LENGTH) != 0)
            return TKvomResult::ERROR;
        // The first pass has no earlier block to go back to, so its status is not examined.
        if (r > 0 && reply[9] == 0) {
            // The module asks for the block before this one again.
            ++n;
            repeat = true;
            port.wait(scaled(UPLOAD_STATUS0_WAIT_MS));
        } else if (!repeat) {
            previous = b;
            ++next;
        } else {
            // The block that drew the status 0 is not resent: if block 2 drew it, the order is 0,
            // 1, 2, 1, 3. Here previous becomes 2 and next 3.
            repeat = false;
            previous = next;
            ++next;
        }
        ++r;
    }
    port.progress(blocks, blocks);
    return TKvomResult::DONE;
}

}
