// Reprogramming the autodiagnosis module's own software (its firmware or its
// boot loader) from the module data folder, with the progress told through
// TKvomEventManager, and the frames of the module's programming mode.

#include "link/kvomtiming.h"
#include "link/kvomcodes.h"
#include "link/leggikvom1.h"
#include "link/seriale1.h"
#include "link/tkvomcommandlist.h"
#include "link/tkvomeventmanager.h"
#include "core/globals.h"
#include "link/linklog.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutexLocker>

#include <cstring>

using namespace TKvomFrame;
using TKvomTiming::scaled;

namespace {

// Replaces a program in the module: programModule checks the image file, resets the module into
// its boot loader, raises the line speed, erases flash blocks and writes the image in pieces. Each
// framed programming command goes through programmingExchange, which leaves the reply in rxBuffer
// for its caller to read before the next exchange. One sequence number, started at 0 by
// programModule, is handed down by reference through the steps. Run states drive it: a granted
// query queues the programming run, and a finished run queues either another one or the normal
// load.
constexpr int RESET_BOOTLOADER_WAIT_MS = 2000;
constexpr int STAY_ALIVE_WAIT_MS = 3000;
constexpr int ERASE_WAIT_MS = 3000;
constexpr int WRITE_WAIT_MS = 5000;
// Counts the first send too, so a request that gets no valid frame goes out four times in all.
constexpr int SENDS_AT_MOST = 4;
constexpr int BUSY_POLL_MS = 50;
// A module that reports itself busy for this long is taken as failed, so a
// stuck flash cannot hold the worker for ever.
constexpr int BUSY_LIMIT_MS = 60000;
constexpr int BOOTLOADER_SILENCE_MS = 3000;
constexpr int BOOTLOADER_ANSWER_PAUSE_MS = 20;
constexpr int AFTER_ERASE_PAUSE_MS = 1000;
constexpr int QUERY_REPEAT_PAUSE_MS = 300;
// The port is reopened at this speed after the reset. PROGRAMMING_SPEED is then agreed with the
// module for erasing and writing, and PROGRAMMING_LINK_SPEED is set on the port once new firmware
// has been written.
constexpr long BOOTLOADER_SPEED = 9600;
constexpr unsigned int PROGRAMMING_SPEED = 57600;
constexpr long PROGRAMMING_LINK_SPEED = 38400;
// A full block makes a frame of 527 bytes: 9 of head, 4 of address, 512 of data and 2 of checksum.
// A larger value must still fit MAX_LENGTH, or writeMemoryToAddress refuses it.
constexpr unsigned int PROGRAM_BLOCK = 512;
constexpr unsigned int FIRMWARE_ADDRESS = 0xFE0010;
constexpr unsigned int BOOTLOADER_ADDRESS = 0xFF8000;
// Lies 14 bytes below FIRMWARE_ADDRESS, outside the range the firmware blocks cover, so the mark
// can be written separately after them.
constexpr unsigned int END_OF_WRITE_ADDRESS = 0xFE0002;
constexpr qint64 PROGRAM_MAX = 4 * 1024 * 1024;

// The length bytes 0x00 0x0B are right for a bare frame, 9 bytes plus 2 of checksum.
// programmingExchange overwrites them, and the sequence byte, once the data has been added.
QByteArray programmingHead(unsigned char seq, unsigned char service, unsigned char id1, unsigned char id2)
{
    QByteArray f;
    f.append(static_cast<char>(START));
    f.append(static_cast<char>(ADDR_MODULE));
    f.append(static_cast<char>(ADDR_TESTER));
    f.append(static_cast<char>(seq));
    f.append('\x00');
    f.append('\x0B');
    f.append(static_cast<char>(service));
    f.append(static_cast<char>(id1));
    f.append(static_cast<char>(id2));
    return f;
}

} // namespace

// --- requests -------------------------------------------------------------------

void kvomThread::setFirmwareUpdate(bool on, const QString& file)
{
    strFirmwareFile = file;
    m_blFirmwareUpdate = on;
}

// With both updates requested, programModule takes the firmware first and queues a second run for
// the boot loader.
void kvomThread::setBootloaderUpdate(bool on, const QString& file)
{
    strBootloaderFile = file;
    m_blBootloaderUpdate = on;
}

bool kvomThread::isModuleUpdatePending() const
{
    return m_blFirmwareUpdate.load() || m_blBootloaderUpdate.load();
}

bool kvomThread::moduleUpdatePending() const
{
    return isModuleUpdatePending();
}

void kvomThread::programmingState(int state)
{
    if (state == TKvomTypes::RUN_QUERY_PROGRAMMING)
        queryProgramming();
    else if (state == TKvomTypes::RUN_PROGRAMMING)
        programModule();
}

QString kvomThread::firmwareFile()
{
    return strSubDirFiles + QStringLiteral("kvom/kvom/firmware/firmware.exe");
}

QString kvomThread::bootloaderFile()
{
    return strSubDirFiles + QStringLiteral("kvom/kvom/firmware/bootload.exe");
}

// --- frames ---------------------------------------------------------------------

bool kvomThread::checkPackageCongruency(const unsigned char* sent) const
{
    // The reply has the two addresses swapped, the same sequence number and identifiers, and the
    // service raised by 0x40, so 0xAA is answered by 0xEA. The length bytes are not compared,
    // since a reply may carry data the request did not.
    const unsigned char* r = rxBuffer;
    return rxLength >= HEAD_LENGTH && r[0] == sent[0] && r[1] == sent[2] && r[2] == sent[1] && r[3] == sent[3]
           && r[6] == static_cast<unsigned char>(sent[6] + 0x40) && r[7] == sent[7] && r[8] == sent[8];
}

// The frame is taken by value because sequence, length and checksum are filled in here. Holding
// linkMutex keeps another thread's request from coming between send and reply. Callers already
// hold the same mutex, so it has to stay recursive.
int kvomThread::programmingExchange(unsigned char& seq, QByteArray frame, int waitMs, int sends)
{
    QMutexLocker exchangeLock(&linkMutex);
    frame[3] = static_cast<char>(seq);
    // The length field counts the two checksum bytes that are appended afterwards.
    const int length = frame.size() + 2;
    frame[4] = static_cast<char>((length >> 8) & 0xFF);
    frame[5] = static_cast<char>(length & 0xFF);
    appendChecksum(frame);
    if (frame.size() > MAX_LENGTH)
        return TKvomResult::ERROR;
    const unsigned char* sent = reinterpret_cast<const unsigned char*>(frame.constData());
    for (int i = 0; i < sends; ++i) {
        if (!link->TrasmettiBufferCom(frame, true))
            return TKvomResult::ERROR;
        // A failed receive leads to the same frame being sent again with its sequence number
        // unchanged.
        if (RxControlla(static_cast<unsigned int>(waitMs)) != TKvomResult::DONE)
            continue;
        // A well-formed frame that answers something else ends the exchange at once, with no
        // further attempt.
        if (!checkPackageCongruency(sent))
            return TKvomResult::ERROR;
        // Advanced only after a matching reply, and wraps from 255 to 0. A failed exchange leaves
        // the caller's number as it was.
        ++seq;
        return TKvomResult::DONE;
    }
    return TKvomResult::ERROR;
}

int kvomThread::resetBootloader(unsigned char& seq)
{
    return programmingExchange(seq, programmingHead(seq, 0xAA, 0x4B, 0x00), RESET_BOOTLOADER_WAIT_MS,
                               SENDS_AT_MOST);
}

int kvomThread::stayAlive(unsigned char& seq)
{
    return programmingExchange(seq, programmingHead(seq, 0x3F, 0x30, 0x30), STAY_ALIVE_WAIT_MS, SENDS_AT_MOST);
}

int kvomThread::eraseBlocksStatus(unsigned char& seq, unsigned int& busy)
{
    // Held until the status word has been read, because another exchange would overwrite rxBuffer.
    QMutexLocker exchangeLock(&linkMutex);
    const int r = programmingExchange(seq, programmingHead(seq, 0xAA, 0x45, 0x3F), ERASE_WAIT_MS, SENDS_AT_MOST);
    if (r != TKvomResult::DONE)
        return r;
    // The reply must hold the head, the four-byte status word and the checksum; otherwise be32
    // would read bytes outside this frame.
    if (rxLength < HEAD_LENGTH + 4 + 2)
        return TKvomResult::ERROR;
    busy = be32(rxBuffer + HEAD_LENGTH);
    return TKvomResult::DONE;
}

// Pauses before the first query and between queries. The time limit is looked at after a busy
// answer, so the last query with its repeats can run past it. A failed query ends the wait as an
// error.
int kvomThread::waitWhileBusy(unsigned char& seq)
{
    QElapsedTimer busyFor;
    busyFor.start();
    for (;;) {
        ritardo(scaled(BUSY_POLL_MS));
        unsigned int busy = 0;
        if (eraseBlocksStatus(seq, busy) != TKvomResult::DONE)
            return TKvomResult::ERROR;
        if (busy == 0)
            return TKvomResult::DONE;
        if (busyFor.elapsed() > scaled(BUSY_LIMIT_MS)) {
            qCWarning(lcModule, "kvomThread: the module stays busy, programming given up");
            return TKvomResult::ERROR;
        }
    }
}

// Only the first `count` block numbers are used; the rest fill the parameter list. Each block must
// report idle before the next is erased, and a failure stops the sequence with the earlier blocks
// already erased.
int kvomThread::eraseBlocks(unsigned char& seq, unsigned char count, unsigned char b1, unsigned char b2,
                            unsigned char b3, unsigned char b4, unsigned char b5)
{
    QMutexLocker exchangeLock(&linkMutex);
    const unsigned char blocks[5] = {b1, b2, b3, b4, b5};
    if (count > 5)
        count = 5;
    TKvomEventManager* events = TKvomEventManager::getInstance();
    for (int i = 0; i < count; ++i) {
        const unsigned char block = blocks[i];
        events->sendErasingFlashEvent(block);
        // The block number travels as an ASCII digit: block 2 is sent as 0x32. The same command
        // with 0x3F in that place is the status query.
        const QByteArray frame = programmingHead(seq, 0xAA, 0x45, static_cast<unsigned char>('0' + block));
        if (programmingExchange(seq, frame, ERASE_WAIT_MS, SENDS_AT_MOST) != TKvomResult::DONE)
            return TKvomResult::ERROR;
        if (waitWhileBusy(seq) != TKvomResult::DONE)
            return TKvomResult::ERROR;
        events->sendErasingFlashDoneEvent(block);
    }
    return TKvomResult::DONE;
}

int kvomThread::writeMemoryToAddress(unsigned char& seq, const unsigned char* data, unsigned int n,
                                     unsigned int address)
{
    QMutexLocker exchangeLock(&linkMutex);
    // 15 is 9 of head, 4 of address and 2 of checksum. Checked first, so an oversized block is
    // refused before a frame is built.
    if (n + 15 > static_cast<unsigned int>(MAX_LENGTH))
        return TKvomResult::ERROR;
    QByteArray frame = programmingHead(seq, 0xAA, 0x57, 0x00);
    putBe32(frame, address);
    frame.append(reinterpret_cast<const char*>(data), static_cast<int>(n));
    // Sent once, without repeats: a missing answer does not tell whether the module has already
    // begun to write the data.
    if (programmingExchange(seq, frame, WRITE_WAIT_MS, 1) != TKvomResult::DONE)
        return TKvomResult::ERROR;
    if (rxLength < HEAD_LENGTH + 4 + 2)
        return TKvomResult::ERROR;
    // A word other than zero means the write is still going on, so the next block has to wait for
    // it.
    if (be32(rxBuffer + HEAD_LENGTH) != 0)
        return waitWhileBusy(seq);
    return TKvomResult::DONE;
}

// Writes the two-byte end mark. programModule calls it after the last firmware block, so an update
// broken off earlier leaves without writing the mark. A `skip` other than 0 succeeds without
// sending.
int kvomThread::terminateWrite(unsigned char& seq, unsigned char skip)
{
    if (skip != 0)
        return TKvomResult::DONE;
    static const unsigned char endMark[2] = {0xAA, 0x55};
    return writeMemoryToAddress(seq, endMark, 2, END_OF_WRITE_ADDRESS);
}

// --- run states 3 and 4 ---------------------------------------------------------

void kvomThread::queryProgramming()
{
    // The screens answer from their own thread; the worker waits for them
    // with a bound, so it never runs their code and never waits for ever.
    if (TKvomEventManager::getInstance()->askProgramming(scaled(QUERY_ANSWER_WAIT_MS))) {
        commands.addCommand(TKvomTypes::RUN_PROGRAMMING);
        return;
    }
    // Asked again at the next turn, but not in a busy loop while nobody answers.
    idleWait(scaled(QUERY_REPEAT_PAUSE_MS));
    commands.addCommand(TKvomTypes::RUN_QUERY_PROGRAMMING);
}

// Looks for the single byte '[' in the raw input, not for a frame. It may stand anywhere in a
// chunk, and the rest of that chunk is dropped.
bool kvomThread::waitForBootloader()
{
    QElapsedTimer silence;
    silence.start();
    QElapsedTimer total;
    total.start();
    unsigned char chunk[64];
    for (;;) {
        // A stop request gives the same result as silence, so programModule reports it as
        // BOOTLOADER_SILENT.
        if (stopRequested.load())
            return false;
        const int n = link->ReceiveBufferFromCom(chunk, sizeof chunk);
        if (n > 0) {
            if (std::memchr(chunk, '[', static_cast<size_t>(n)))
                return true;
            silence.restart();
        } else {
            link->WaitForInput(2);
        }
        // Counted from the last byte; a line that only chatters is given
        // up after a few such spans.
        if (silence.elapsed() > scaled(BOOTLOADER_SILENCE_MS)
            || total.elapsed() > 4 * scaled(BOOTLOADER_SILENCE_MS))
            return false;
    }
}

void kvomThread::programModule()
{
    // The one run that keeps the link throughout: the module is in its boot
    // loader, which takes no other request, and a frame between two writes
    // would spoil the flash. Nothing in the system starts it.
    QMutexLocker exchangeLock(&linkMutex);
    TKvomEventManager* events = TKvomEventManager::getInstance();
    TKvomCommandList* queue = &commands;
    // Clears the queue so that no queued command follows a failed update. The pending flag stays
    // set, because only the end of a successful run clears it.
    auto fail = [&](TKvomEventManager::KvomProgrammingError error) {
        m_iRunState = TKvomTypes::RUN_IDLE;
        queue->clearCommandList();
        events->sendProgrammingErrorEvent(error);
    };

    const bool firmware = m_blFirmwareUpdate.load();
    if (!firmware && !m_blBootloaderUpdate.load()) {
        queue->addCommand(TKvomTypes::RUN_INIT_AND_LOAD);
        events->sendProgrammingDoneEvent();
        return;
    }
    events->sendStartProgramming();

    const QString folder = settings().subDirFiles + QStringLiteral("kvom/kvom/firmware/");
    QFile file(folder + (firmware ? QStringLiteral("firmware.exe") : QStringLiteral("bootload.exe")));
    // The size is checked before reading, which bounds the memory taken and keeps the later int
    // lengths in range.
    if (!file.open(QIODevice::ReadOnly) || file.size() > PROGRAM_MAX) {
        qCWarning(lcModule, "kvomThread: the program %s cannot be read", qPrintable(file.fileName()));
        fail(TKvomEventManager::FILE_OPEN_ERROR);
        return;
    }
    const QByteArray whole = file.readAll();
    file.close();
    // The last two bytes, low byte first, are the sum of all bytes before
    // them. A file without program bytes is never right.
    if (whole.size() < 3) {
        fail(TKvomEventManager::CHECKSUM_ERROR);
        return;
    }
    const int programLength = whole.size() - 2;
    // Points into `whole`, which must stay alive and unchanged until the last block has been
    // written.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(whole.constData());
    // Trailing bytes 0x34 0x12 give 0x1234. The checksum of a frame is sent the other way round,
    // high byte first.
    const unsigned int stored = bytes[programLength] | (static_cast<unsigned int>(bytes[programLength + 1]) << 8);
    if (checksum(bytes, programLength) != stored) {
        fail(TKvomEventManager::CHECKSUM_ERROR);
        return;
    }

    unsigned char seq = 0;
    // The first step that touches the module. The file has been fully checked by now, so a missing
    // or damaged one leaves the module as it was.
    if (resetBootloader(seq) != TKvomResult::DONE) {
        fail(TKvomEventManager::BOOTLOADER_RESET_ERROR);
        return;
    }
    link->CloseRS232();
    link->OpenRS232(-1, BOOTLOADER_SPEED, 'N', 8, 1, strPortName);
    // Drops what the port still holds, so that an old '[' is not taken for the boot loader's sign.
    link->PurgeComm();
    if (!waitForBootloader()) {
        fail(TKvomEventManager::BOOTLOADER_SILENT);
        return;
    }
    const unsigned char answer = '}';
    link->TrasmettiBufferCom(1, &answer, true);
    ritardo(scaled(BOOTLOADER_ANSWER_PAUSE_MS));

    if (stayAlive(seq) != TKvomResult::DONE || ChangeBaudRate(PROGRAMMING_SPEED) != TKvomResult::DONE) {
        fail(TKvomEventManager::REQUEST_ERROR);
        return;
    }
    // The port follows only after the module has accepted the new speed; changed earlier, the
    // request itself would go out at a speed the module does not yet use.
    link->changeBaudRate(PROGRAMMING_SPEED);

    // Firmware erases block 0 alone, the boot loader blocks 2, 3 and 4. The remaining arguments
    // are ignored because of the count.
    const int erased = firmware ? eraseBlocks(seq, 1, 0, 1, 2, 3, 4) : eraseBlocks(seq, 3, 2, 3, 4, 3, 4);
    if (erased != TKvomResult::DONE) {
        fail(TKvomEventManager::REQUEST_ERROR);
        return;
    }
    ritardo(scaled(AFTER_ERASE_PAUSE_MS));

    const unsigned int base = firmware ? FIRMWARE_ADDRESS : BOOTLOADER_ADDRESS;
    const unsigned int total = static_cast<unsigned int>(programLength);
    for (unsigned int done = 0; done < total;) {
        // The last piece may be shorter: 1300 bytes go out as 512, 512 and 276, at offsets 0, 512
        // and 1024 from the base.
        const unsigned int n = qMin(PROGRAM_BLOCK, total - done);
        if (writeMemoryToAddress(seq, bytes + done, n, base + done) != TKvomResult::DONE) {
            // Told like every other failure, so a listener is never left
            // waiting for an end that does not come.
            fail(TKvomEventManager::REQUEST_ERROR);
            return;
        }
        done += n;
        events->sendWritingBlockEvent(done, total);
    }
    events->sendWritingBlockEvent(0, total);

    if (firmware) {
        if (terminateWrite(seq, 0) != TKvomResult::DONE) {
            fail(TKvomEventManager::REQUEST_ERROR);
            return;
        }
        if (resetBootloader(seq) != TKvomResult::DONE) {
            fail(TKvomEventManager::BOOTLOADER_RESET_ERROR);
            return;
        }
        // Comes after the reset has been answered, since that exchange still runs at the
        // programming speed.
        link->changeBaudRate(PROGRAMMING_LINK_SPEED);
    }

    // One flag is cleared for each successful run. If the other is still set, another run is
    // queued and the done event waits for its end.
    if (firmware)
        m_blFirmwareUpdate = false;
    else
        m_blBootloaderUpdate = false;
    if (isModuleUpdatePending()) {
        queue->addCommand(TKvomTypes::RUN_PROGRAMMING);
    } else {
        queue->addCommand(TKvomTypes::RUN_INIT_AND_LOAD);
        events->sendProgrammingDoneEvent();
    }
}
