// System upload of kvomThread: the image of the selected system goes to the
// module's memory in write frames at increasing addresses.

#include "core/util.h"
#include "link/kvomcodes.h"
#include "link/kvomdelays.h"
#include "link/kvomimageupload.h"
#include "link/leggikvom1.h"
#include "link/seriale1.h"
#include "core/globals.h"
#include "link/linklog.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <cstring>
#include <vector>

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

    // The link is held for one probe frame and its reply at a time; the
    // module's call for a block again is waited out without it.
    unsigned int size = UPLOAD_BLOCK_SIZE;
    for (;;) {
        bool good = true;
        for (int k = 0; k < 6 && good; ++k) {
            int r = TKvomResult::ERROR;
            bool replied = false;
            unsigned char blockStatus = 0;
            {
                QMutexLocker exchangeLock(&linkMutex);
                for (unsigned int i = 0; i < size; ++i)
                    txBuffer[13 + i] = static_cast<unsigned char>(i & 0xFF);
                const int length = buildWriteFrame(txBuffer, UPLOAD_BASE_ADDRESS + k * size, size);
                if (!link->TrasmettiBufferCom(static_cast<unsigned int>(length), txBuffer, true))
                    return 0;
                // The pause belongs to the exchange: the reply follows it.
                ritardo(scaled(UPLOAD_PROBE_PAUSE_MS));
                r = RxControlla(k == 0 ? RX_UPLOAD_BLOCK_MS : UPLOAD_PROBE_RX_MS);
                replied = headIs(WRITE_REPLY_HEAD, HEAD_LENGTH);
                blockStatus = rxBuffer[9];
            }
            if (k == 0)
                continue;
            if (r != TKvomResult::DONE || !replied) {
                good = false;
                break;
            }
            if (blockStatus == 0) {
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

int kvomThread::sendSystem(unsigned int blockSize, int* silentReceives)
{
    if (silentReceives)
        *silentReceives = 0;
    // The frame must fit the transmit buffer.
    if (blockSize == 0 || blockSize + 15 > static_cast<unsigned int>(MAX_LENGTH))
        return TKvomResult::ERROR;

    const int system = m_iSystem.load();
    const QString scrambled = dataFile(system, "____.sys");
    TemporaryImage unpacked;
    QString imagePath;
    if (QFileInfo(scrambled).isFile()) {
        unpacked.path = uniqueImagePath();
        if (unpacked.path.isEmpty() || !uncompressCryptedFile(scrambled, unpacked.path, crypt_constants::contentMaskA)) {
            qCWarning(lcModule, "kvomThread::sendSystem: the image %s does not unpack", qPrintable(scrambled));
            return TKvomResult::ERROR;
        }
        imagePath = unpacked.path;
    } else {
        imagePath = dataFile(system, "____.exe");
    }

    QFile image(imagePath);
    if (!image.open(QIODevice::ReadOnly)) {
        qCWarning(lcModule, "kvomThread::sendSystem: no image %s", qPrintable(imagePath));
        return TKvomResult::ERROR;
    }
    const qint64 size = image.size();
    // An empty image would leave the module without a system.
    if (size <= 0) {
        qCWarning(lcModule, "kvomThread::sendSystem: the image %s is empty", qPrintable(imagePath));
        return TKvomResult::ERROR;
    }
    // Every address must fit the four address bytes.
    if (size > static_cast<qint64>(0xFFFFFFFFu - UPLOAD_BASE_ADDRESS))
        return TKvomResult::ERROR;

    // The link is held from a block's frame to its reply only, so a screen's
    // request gets its turn between two blocks; the frames are built in a
    // buffer of the upload's own and the reply is copied out under the lock.
    struct Port : TUploadPort
    {
        kvomThread& thread;
        const int pause;
        int* silences;
        QMutexLocker<TKvomLinkLock> exchangeLock;
        unsigned char replyCopy[MAX_LENGTH];
        Port(kvomThread& t, int p, int* s) : thread(t), pause(p), silences(s), exchangeLock(&t.linkMutex)
        {
            exchangeLock.unlock();
        }
        bool transmit(const unsigned char* frame, unsigned int length) override
        {
            exchangeLock.relock();
            const bool sent = thread.link->TrasmettiBufferCom(length, frame, true);
            if (sent)
                ritardo(pause);
            return sent;
        }
        int receive(const unsigned char*& reply, int& length) override
        {
            const int r = thread.RxControlla(RX_UPLOAD_BLOCK_MS);
            if (r == TKvomResult::TIMEOUT && silences)
                ++*silences;
            length = thread.rxLength;
            std::memcpy(replyCopy, thread.rxBuffer, static_cast<size_t>(length));
            reply = replyCopy;
            exchangeLock.unlock();
            return r;
        }
        void wait(int ms) override { ritardo(ms); }
        void progress(int block, int blocks) override
        {
            thread.m_iUploadBlocks = blocks;
            thread.m_iUploadBlock = block;
        }
    } port(*this, scaled(blBluetoothProbe ? UPLOAD_PROBE_PAUSE_MS : UPLOAD_BLOCK_PAUSE_MS), silentReceives);
    std::vector<unsigned char> frames(MAX_LENGTH);
    return sendImage(image, size, blockSize, frames.data(), port, "kvomThread::sendSystem");
}

int kvomThread::uploadSystem(int* cause)
{
    int why = TKvomCause::NONE;
    const auto fail = [&](int code) {
        if (cause)
            *cause = why;
        return code;
    };
    // The module's speed change and the port's are one exchange: no other
    // request may go out between them at the wrong speed. A change the
    // module left unanswered is its silence, one it answered otherwise its
    // refusal; a port that does not change is neither.
    auto changeSpeed = [this, &why](unsigned int speed) {
        QMutexLocker exchangeLock(&linkMutex);
        const int r = ChangeBaudRate(speed);
        if (r != TKvomResult::DONE) {
            why = r == TKvomResult::TIMEOUT ? TKvomCause::SILENT : TKvomCause::REFUSED;
            return false;
        }
        return link->changeBaudRate(speed) == 1;
    };
    ritardo(scaled(SPEED_SWITCH_PAUSE_MS));
    if (!changeSpeed(UPLOAD_SPEED))
        return fail(TKvomError::SPEED_CHANGE);
    ritardo(scaled(SPEED_SWITCH_PAUSE_MS));
    int silences = 0;
    const int sent = sendSystem(bluetoothHandshake(), &silences);
    if (sent != TKvomResult::DONE) {
        // A block refused and an image that could not be read are not told
        // apart here; a module that stopped answering is.
        why = sent == TKvomResult::TIMEOUT ? TKvomCause::SILENT : TKvomCause::NONE;
        return fail(TKvomError::UPLOAD_FAILED);
    }
    ritardo(scaled(SPEED_SWITCH_PAUSE_MS));
    if (!changeSpeed(LINK_SPEED)) {
        // Blocks the module left unanswered for a while and answered late
        // leave their replies in the line, where the speed change finds
        // them: the module was silent, its speed change is not at fault.
        if (silences > 0)
            why = TKvomCause::SILENT;
        return fail(TKvomError::SPEED_CHANGE);
    }
    return fail(0);
}
