// System upload of kvomThread: the image of the selected system goes to the
// module's memory in write frames at increasing addresses.

#include "core/util.h"
#include "link/kvomdelays.h"
#include "link/kvomimageupload.h"
#include "link/leggikvom1.h"
#include "link/seriale1.h"
#include "core/globals.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <cstring>

using namespace TKvomFrame;
using namespace TKvomTiming;
using namespace TKvomUpload;

QString kvomThread::moduleDataFile(int system, const char* suffix)
{
    return strSubDirFiles
           + QString::asprintf("kvom/kvom/dgn%02d/%04d", system / 50 + 1, system)
           + QLatin1String(suffix);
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
        unpacked.path = uniqueImagePath();
        if (unpacked.path.isEmpty() || !uncompressCryptedFile(scrambled, unpacked.path, crypt_constants::contentMaskA)) {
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

    struct Port : TUploadPort
    {
        kvomThread& thread;
        const int pause;
        Port(kvomThread& t, int p) : thread(t), pause(p) {}
        bool transmit(const unsigned char* frame, unsigned int length) override
        {
            const bool sent = thread.link->TrasmettiBufferCom(length, frame, true);
            if (sent)
                ritardo(pause);
            return sent;
        }
        int receive(const unsigned char*& reply, int& length) override
        {
            const int r = thread.RxControlla(RX_UPLOAD_BLOCK_MS);
            reply = thread.rxBuffer;
            length = thread.rxLength;
            return r;
        }
        void wait(int ms) override { ritardo(ms); }
        void progress(int block, int blocks) override
        {
            thread.iUploadBlocks = blocks;
            thread.iUploadBlock = block;
        }
    } port(*this, scaled(blBluetoothProbe ? UPLOAD_PROBE_PAUSE_MS : UPLOAD_BLOCK_PAUSE_MS));
    return sendImage(image, size, blockSize, txBuffer, port, "kvomThread::sendSystem");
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
