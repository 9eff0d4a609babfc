// System upload of kvomThread: the image of the selected system goes to the
// module's memory in write frames at increasing addresses.

#include "core/util.h"
#include "link/kvomdelays.h"
#include "link/leggikvom1.h"
#include "link/seriale1.h"
#include "shell/globals.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <cstring>

using namespace TKvomFrame;
using namespace TKvomTiming;

namespace {

const unsigned char WRITE_REPLY_HEAD[HEAD_LENGTH] = {0x5B, 0x01, 0x20, 0x00, 0x00, 0x0C, 0xEA, 0x57, 0x01};

// The unscrambled copy of a .sys image lives only while it is uploaded.
struct TemporaryImage
{
    QString path;
    ~TemporaryImage()
    {
        if (!path.isEmpty())
            QFile::remove(path);
    }
};

} // namespace

QString kvomThread::moduleDataFile(int system, const char* suffix)
{
    return strSubDirFiles
           + QString::asprintf("kvom/kvom/dgn%02d/%04d", system / 50 + 1, system)
           + QLatin1String(suffix);
}

// Write frame of one block: 5B 20 01 00, length, AA 57 01, address, data,
// checksum. The block is copied into the transmit buffer by the caller.
static int buildWriteFrame(unsigned char* tx, unsigned int address, unsigned int blockSize)
{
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
    const unsigned short sum = checksum(tx, static_cast<int>(length - 2));
    tx[length - 2] = static_cast<unsigned char>(sum >> 8);
    tx[length - 1] = static_cast<unsigned char>(sum & 0xFF);
    return static_cast<int>(length);
}

unsigned int kvomThread::bluetoothHandshake()
{
    if (!blBluetoothProbe)
        return UPLOAD_BLOCK_SIZE;

    QMutexLocker exchangeLock(&linkMutex);
    unsigned int size = UPLOAD_BLOCK_SIZE;
    for (;;) {
        bool good = true;
        for (int k = 0; k < 6 && good; ++k) {
            for (unsigned int i = 0; i < size; ++i)
                txBuffer[13 + i] = static_cast<unsigned char>(i & 0xFF);
            const int length = buildWriteFrame(txBuffer, UPLOAD_BASE_ADDRESS + k * size, size);
            if (!link->TrasmettiBufferCom(static_cast<unsigned int>(length), txBuffer, true))
                return 0;
            ritardo(scaled(UPLOAD_PROBE_PAUSE_MS));
            if (k == 0) {
                RxControlla(RX_UPLOAD_BLOCK_MS);
                continue;
            }
            if (RxControlla(UPLOAD_PROBE_RX_MS) != 11 || !headIs(WRITE_REPLY_HEAD, HEAD_LENGTH)) {
                good = false;
                break;
            }
            if (rxBuffer[9] == 0) {
                ritardo(scaled(UPLOAD_STATUS0_WAIT_MS));
                good = false;
            }
        }
        if (good)
            return size > 16 ? size : 0;
        if (size <= 16)
            return 0;
        size -= size / 2;
    }
}

int kvomThread::sendSystem(unsigned int blockSize)
{
    QMutexLocker exchangeLock(&linkMutex);
    // The frame must fit the transmit buffer.
    if (blockSize == 0 || blockSize + 15 > static_cast<unsigned int>(MAX_LENGTH))
        return 12;

    const int system = iSystem.load();
    const QString scrambled = moduleDataFile(system, "____.sys");
    TemporaryImage unpacked;
    QString imagePath;
    if (QFileInfo(scrambled).isFile()) {
        unpacked.path = getTemporanyPath() + QStringLiteral("/sys.exe");
        // Never upload what an earlier upload left behind.
        QFile::remove(unpacked.path);
        if (!uncompressCryptedFile(scrambled, unpacked.path, crypt_constants::contentMaskA)) {
            qWarning("kvomThread::sendSystem: the image %s does not unpack", qPrintable(scrambled));
            return 12;
        }
        imagePath = unpacked.path;
    } else {
        imagePath = moduleDataFile(system, "____.exe");
    }

    QFile image(imagePath);
    if (!image.open(QIODevice::ReadOnly)) {
        qWarning("kvomThread::sendSystem: no image %s", qPrintable(imagePath));
        return 12;
    }
    const qint64 size = image.size();
    // An empty image would leave the module without a system.
    if (size <= 0) {
        qWarning("kvomThread::sendSystem: the image %s is empty", qPrintable(imagePath));
        return 12;
    }
    // Every address must fit the four address bytes.
    if (size > static_cast<qint64>(0xFFFFFFFFu - UPLOAD_BASE_ADDRESS))
        return 12;

    qint64 n = (size + blockSize - 1) / blockSize;
    iUploadBlocks = static_cast<int>(n);
    qint64 next = 0;
    qint64 previous = 0;
    bool repeat = false;
    int failures = 0;
    qint64 r = 0;
    const int pause = scaled(blBluetoothProbe ? UPLOAD_PROBE_PAUSE_MS : UPLOAD_BLOCK_PAUSE_MS);
    while (r < n) {
        const qint64 b = repeat ? previous : next;
        iUploadBlock = static_cast<int>(r + 1);

        const qint64 offset = b * blockSize;
        const qint64 wanted = qMin<qint64>(blockSize, size - offset);
        if (wanted <= 0 || !image.seek(offset)
            || image.read(reinterpret_cast<char*>(txBuffer + 13), wanted) != wanted) {
            qWarning("kvomThread::sendSystem: block %lld of %s cannot be read", b, qPrintable(imagePath));
            return 12;
        }
        // The last block keeps the full length; the bytes past the image
        // are those of erased memory.
        if (wanted < blockSize)
            std::memset(txBuffer + 13 + wanted, 0xFF, static_cast<size_t>(blockSize - wanted));
        const int length = buildWriteFrame(txBuffer, UPLOAD_BASE_ADDRESS + static_cast<unsigned int>(offset),
                                           blockSize);
        if (!link->TrasmettiBufferCom(static_cast<unsigned int>(length), txBuffer, true))
            return 12;

        ritardo(pause);

        if (RxControlla(RX_UPLOAD_BLOCK_MS) != 11) {
            if (++failures >= UPLOAD_MAX_FAILED_RECEIVES)
                return 12;
            continue;
        }
        failures = 0;
        if (!headIs(WRITE_REPLY_HEAD, HEAD_LENGTH))
            return 12;
        if (r > 0 && rxBuffer[9] == 0) {
            // The module asks for the block before this one again.
            ++n;
            iUploadBlocks = static_cast<int>(n);
            repeat = true;
            ritardo(scaled(UPLOAD_STATUS0_WAIT_MS));
        } else if (!repeat) {
            previous = b;
            ++next;
        } else {
            repeat = false;
            previous = next;
            ++next;
        }
        ++r;
    }
    iUploadBlock = iUploadBlocks.load();
    return 11;
}

int kvomThread::uploadSystem()
{
    QMutexLocker exchangeLock(&linkMutex);
    ritardo(scaled(SPEED_SWITCH_PAUSE_MS));
    if (ChangeBaudRate(UPLOAD_SPEED) != 11 || link->changeBaudRate(UPLOAD_SPEED) != 1)
        return -7;
    ritardo(scaled(SPEED_SWITCH_PAUSE_MS));
    if (sendSystem(bluetoothHandshake()) != 11)
        return -14;
    ritardo(scaled(SPEED_SWITCH_PAUSE_MS));
    if (ChangeBaudRate(LINK_SPEED) != 11 || link->changeBaudRate(LINK_SPEED) != 1)
        return -7;
    return 0;
}
