// Frame transport and the module requests of kvomThread.

#include "link/kvomtiming.h"
#include "link/kvomcodes.h"
#include "link/leggikvom1.h"
#include "link/seriale1.h"

#include <QElapsedTimer>
#include <QMutexLocker>

#include <atomic>
#include <cstring>

using namespace TKvomFrame;
using namespace TKvomTiming;

namespace {

// Builds the tester's requests, sends them over the serial link and turns the module's replies
// into state of kvomThread. Table requests go from Request through receiveAnswer to Confronta,
// while most fixed ones use exchange and compare the reply head themselves. Both ways share
// txBuffer, rxBuffer and rxLength, so linkMutex must be held from the send until the last reply
// byte is read. Decoded lists and settings belong to dataMutex, which is taken after linkMutex
// where both are needed. The last functions work on local data without using the link.
bool isPlainRow(int row)
{
    // These rows go out as the template head plus checksum. The range test relies on the numeric
    // order of the row constants, so a row inserted between ROW_P0 and ROW_SU becomes a plain one.
    return row == ROW_EV || row == ROW_MESSAGE || row == ROW_AV || (row >= ROW_P0 && row <= ROW_SU);
}

float requestFloatFromBits(unsigned int bits)
{
    // Copies the bit pattern instead of converting the number: 0x3F800000 becomes 1.0. A pointer
    // cast would break the aliasing rules of the language.
    float f;
    static_assert(sizeof f == sizeof bits, "32-bit float expected");
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

unsigned int le32(const unsigned char* p)
{
    // The bytes 01 02 03 04 give 0x04030201. Each byte is made unsigned before the shift, because
    // a high bit moved to bit 31 would overflow an int.
    return unsigned(p[0]) | (unsigned(p[1]) << 8) | (unsigned(p[2]) << 16) | (unsigned(p[3]) << 24);
}

} // namespace

// --- transport ------------------------------------------------------------

int kvomThread::sendFrame(const QByteArray& frame)
{
    // Guards the copy into txBuffer. An empty frame is an error as well, so a request that could
    // not be built is not sent.
    if (frame.isEmpty() || frame.size() > MAX_LENGTH)
        return TKvomResult::ERROR;
    std::memcpy(txBuffer, frame.constData(), static_cast<size_t>(frame.size()));
    return link->TrasmettiBufferCom(static_cast<unsigned int>(frame.size()), txBuffer, true) ? TKvomResult::DONE : TKvomResult::ERROR;
}

namespace {

// The answer of a request the load steps check: a module that left it
// unanswered stays told apart from one that answered otherwise, so that a
// failed load can name a silent module (TKvomCause).
int silenceOrError(int r)
{
    // A DONE passed in also becomes ERROR. Callers rely on this when a frame arrived intact but
    // its head did not match.
    return r == TKvomResult::TIMEOUT ? TKvomResult::TIMEOUT : TKvomResult::ERROR;
}

} // namespace

// Takes the next frame as the reply without comparing it with the request, so callers that need a
// particular reply check the head afterwards. The caller must hold linkMutex, as both buffers are
// shared.
int kvomThread::exchange(const QByteArray& frame, int timeoutMs)
{
    if (sendFrame(frame) != TKvomResult::DONE)
        return TKvomResult::ERROR;
    return RxControlla(static_cast<unsigned int>(timeoutMs));
}

bool kvomThread::headIs(const unsigned char* head, int n, int skip) const
{
    // A short or failed receive is refused here, so bytes left in rxBuffer by an earlier frame are
    // not compared.
    if (rxLength < n)
        return false;
    for (int i = 0; i < n; ++i) {
        // `skip` names one byte left out of the comparison. Callers pass 5, the low length byte,
        // for replies whose length varies.
        if (i != skip && rxBuffer[i] != head[i])
            return false;
    }
    return true;
}

int kvomThread::Request(char row, unsigned long parameter)
{
    QMutexLocker exchangeLock(&linkMutex);
    // The cast keeps a negative char from becoming a negative index; it turns into a value of 128
    // or more, which is then tested against the table size.
    const int r = static_cast<unsigned char>(row);
    if (r >= REQUEST_ROWS)
        return TKvomResult::ERROR;
    std::memcpy(txBuffer, requestTemplates[r], HEAD_LENGTH);
    int n = HEAD_LENGTH;
    if (r == ROW_KEEPALIVE) {
        // Sent as it stands: its last two bytes are not a computed sum.
    } else {
        if (r == ROW_PM) {
            QMutexLocker lock(&dataMutex);
            // At most 122 pairs keep the frame within 255 bytes.
            int pairs = 0;
            // `pairs` runs on through both loops, so parameters come first and states get what is
            // left: with 120 parameters, two states still fit. The leading byte, 0x01 or 0x00,
            // tells the two kinds apart.
            for (int i = 0; i < iPmParCount && pairs < 122; ++i, ++pairs) {
                txBuffer[n++] = 0x01;
                txBuffer[n++] = pmParIndex[i];
            }
            for (int i = 0; i < iPmStateCount && pairs < 122; ++i, ++pairs) {
                txBuffer[n++] = 0x00;
                txBuffer[n++] = pmStateIndex[i];
            }
            txBuffer[4] = 0x00;
            // The length depends on the number of pairs, so the template's value is replaced.
            // Three pairs give 9 + 6 + 2 = 17. The limit of 255 is what allows the high byte to
            // stay 0.
            txBuffer[5] = static_cast<unsigned char>(n + 2);
        } else if (!isPlainRow(r)) {
            // Only the low byte of the parameter is sent, behind three zero bytes: 0x1FF goes out
            // as 00 00 00 FF. The length bytes stay as the template has them, so it must already
            // count these four.
            txBuffer[n++] = 0x00;
            txBuffer[n++] = 0x00;
            txBuffer[n++] = 0x00;
            txBuffer[n++] = static_cast<unsigned char>(parameter & 0xFF);
        }
        // Computed last, over the finished length and data, and sent high byte first.
        const unsigned short sum = checksum(txBuffer, n);
        txBuffer[n++] = static_cast<unsigned char>(sum >> 8);
        txBuffer[n++] = static_cast<unsigned char>(sum & 0xFF);
    }
    return link->TrasmettiBufferCom(static_cast<unsigned int>(n), txBuffer, true) ? TKvomResult::DONE : TKvomResult::ERROR;
}

namespace {

// The bytes a receive read past the end of its frame, for a caller that
// reads on (the answers of earlier requests that came in one burst with
// the awaited one).
using RxCarry = QByteArray;

// Receives one frame into `buffer` (RxControlla). Bytes of the last chunk
// after the frame are dropped, or kept in `carry` when one is given, which
// is then read first.
int receiveFrame(TSeriale& link, const std::atomic<bool>& stop, unsigned char* buffer, int& length,
                 unsigned int timeoutMs, RxCarry* carry)
{
    // Cleared first, so that after a timeout or a bad length the caller sees no frame.
    length = 0;
    TKvomFrameReader reader(buffer);
    // The wait is capped at the largest int before the cast, since a greater value could turn
    // negative and expire at once.
    int limit = scaledReply(static_cast<int>(timeoutMs > 0x7FFFFFFFu ? 0x7FFFFFFFu : timeoutMs));
    QElapsedTimer since;
    since.start();
    unsigned char chunk[256];
    // Fed a byte at a time, so that what follows the frame is known: the
    // bytes of `data` taken.
    const auto take = [&reader](const unsigned char* data, int n) {
        // Stops right behind the byte that completes the frame or shows a bad length. The returned
        // count marks where the following bytes begin.
        int i = 0;
        for (TKvomFrameReader::Status st = reader.status();
             i < n && st != TKvomFrameReader::Complete && st != TKvomFrameReader::BadLength;)
            st = reader.feed(data + i++, 1);
        return i;
    };
    for (;;) {
        // A worker asked to stop gives up the wait as if the module were silent.
        if (stop.load())
            return TKvomResult::TIMEOUT;
        // The time is taken before the line is looked at: a thread that was
        // kept waiting past the limit still reads what came meanwhile, and
        // only a line found empty after the limit means silence.
        const bool expired = since.elapsed() > limit;
        int n = 0;
        if (carry && !carry->isEmpty()) {
            // What an earlier receive left comes before anything new.
            n = static_cast<int>(carry->size());
            // take reads the bytes before remove shifts them. What it did not use stays at the
            // front for the next receive.
            carry->remove(0, take(reinterpret_cast<const unsigned char*>(carry->constData()), n));
        } else {
            n = link.ReceiveBufferFromCom(chunk, sizeof chunk);
            if (n > 0) {
                const int used = take(chunk, n);
                if (carry)
                    carry->append(reinterpret_cast<const char*>(chunk + used), n - used);
            }
        }
        if (n <= 0) {
            if (expired)
                return TKvomResult::TIMEOUT;
            // Back as soon as the first byte is there, at the latest after 2 ms.
            link.WaitForInput(2);
        } else {
            // The limit measures silence since the last bytes, not the whole duration. Once a
            // frame has begun, the gap limit takes the place of the reply limit.
            since.restart();
            if (reader.started())
                limit = scaledReply(RX_FRAME_GAP_MS);
            if (reader.status() == TKvomFrameReader::BadLength)
                return TKvomResult::ERROR;
            if (reader.status() == TKvomFrameReader::Complete)
                break;
        }
    }
    length = reader.expectedLength();
    // A complete frame is not yet a valid one: the verdict of check becomes the result, while the
    // length is set in both cases.
    return reader.check();
}

// A module stopped for a while (a stopped process, a busy module) answers
// afterwards everything it was sent meanwhile, in order: the answers of the
// requests that timed out come before the answer of the one just sent.
// Such a late answer is a positive answer of the module to another request:
// of a request of service 0x22 whose first identifier differs (0x7F there is
// a refusal, which answers any), or of a keep-alive not sent now.
bool lateAnswer(const unsigned char* frame, int length, unsigned char service, unsigned char id1)
{
    if (length < HEAD_LENGTH)
        return false;
    // While 0x22 with 0x3F is awaited, a reply 62 41 is late and 62 3F is taken. After a request
    // of another service, a 62 reply is late unless it is a refusal. A late reply with the same
    // first identifier cannot be told apart and counts as the answer.
    if (frame[6] == 0x62)
        return frame[7] != 0x7F && (service != 0x22 || frame[7] != id1);
    return service != 0x3F && frame[6] == 0x7F && frame[7] == 0x01 && frame[8] == 0x01;
}

// At most this many late answers are passed over for one request (a pause
// leaves one for each request the tester sent meanwhile); a module that
// keeps answering something else is answering wrongly.
constexpr int kLateAnswersSkipped = 16;

// Receives the answer of the request just sent (its service and first
// identifier), passing over the late answers that come before it. The
// caller holds the link.
int receiveAnswer(TSeriale& link, const std::atomic<bool>& stop, unsigned char* buffer, int& length,
                  unsigned char service, unsigned char id1, unsigned int timeoutMs)
{
    // Keeps bytes between the receives of one request. What is left after the awaited answer is
    // dropped on return, so it cannot reach the next request.
    RxCarry carry;
    for (int skipped = 0;; ++skipped) {
        const int r = receiveFrame(link, stop, buffer, length, timeoutMs, &carry);
        // After 16 skipped frames the 17th is returned whatever it is, and the caller's own check
        // has to reject it. The timeout starts anew for each frame, so the whole wait can be
        // longer than timeoutMs.
        if (r != TKvomResult::DONE || skipped == kLateAnswersSkipped || !lateAnswer(buffer, length, service, id1))
            return r;
    }
}

} // namespace

// Gives no carry, so bytes behind the frame in the last chunk are dropped. The result tells
// whether a sound frame came, not whether it answers the request.
int kvomThread::RxControlla(unsigned int timeoutMs)
{
    QMutexLocker exchangeLock(&linkMutex);
    return receiveFrame(*link, stopRequested, rxBuffer, rxLength, timeoutMs, nullptr);
}

int kvomThread::Confronta(char row)
{
    const int r = static_cast<unsigned char>(row);
    // The minimum length makes sure that the head bytes compared below belong to this reply.
    if (r >= REQUEST_ROWS || rxLength < MIN_REPLY_LENGTH)
        return TKvomResult::ERROR;
    const unsigned char* head = replyHeads[r];
    if (r == ROW_KEEPALIVE)
        return headIs(head, HEAD_LENGTH) ? TKvomResult::DONE : TKvomResult::ERROR;
    // Bytes 4 and 5 are not compared for these rows, because the reply length varies with its
    // data.
    for (int i = 0; i < 4; ++i) {
        if (rxBuffer[i] != head[i])
            return TKvomResult::ERROR;
    }
    // The first identifier decides. If it matches, service and second identifier must match too;
    // if it differs, the frame can still be a refusal, which is reported as REFUSED rather than
    // ERROR.
    if (rxBuffer[7] == head[7])
        return (rxBuffer[6] == head[6] && rxBuffer[8] == head[8]) ? TKvomResult::DONE : TKvomResult::ERROR;
    return isRefusal(rxBuffer, rxLength) ? TKvomResult::REFUSED : TKvomResult::ERROR;
}

int kvomThread::RequestConfronta(unsigned char row, unsigned long parameter)
{
    // Spans send, receive and comparison, so the reply checked is the one to this request. A
    // caller that reads rxBuffer afterwards must hold the mutex itself, as FunzioneErrori does.
    QMutexLocker exchangeLock(&linkMutex);
    int r = Request(static_cast<char>(row), parameter);
    if (r != TKvomResult::DONE)
        return r;
    // Request sent it: the row is one of the table.
    r = receiveAnswer(*link, stopRequested, rxBuffer, rxLength, requestTemplates[row][6], requestTemplates[row][7],
                      RX_STANDARD_MS);
    if (r != TKvomResult::DONE)
        return r;
    return Confronta(static_cast<char>(row));
}

// --- fixed requests -------------------------------------------------------

int kvomThread::getInfoMad()
{
    // The pause comes before the exchange, without the link held.
    ritardo(scaled(INFO_REQUEST_PAUSE_MS));
    QMutexLocker exchangeLock(&linkMutex);
    static const unsigned char head[] = {0x5B, 0x01, 0x20, 0x00, 0x00, 0x4F, 0x94, 0x52, 0x00};
    if (const int r = exchange(buildRequest(0x54, 0x52, 0x00), RX_STANDARD_MS); r != TKvomResult::DONE || !headIs(head, 9))
        return silenceOrError(r);
    // The head fixes the length at 79 bytes, so every byte read below is
    // part of this frame.
    bool digits = true;
    // Nine ASCII digits at 49 to 57 mean the identity words are taken as received. A single other
    // character sends bytes 61 to 64 and 69 to 72 through DecriptaCharSNKV first; bytes 65 to 68
    // stay as they are in both cases.
    for (int i = 49; i <= 57; ++i)
        digits = digits && rxBuffer[i] >= '0' && rxBuffer[i] <= '9';
    if (!digits) {
        for (int i = 61; i <= 64; ++i)
            rxBuffer[i] = DecriptaCharSNKV(rxBuffer[i]);
        for (int i = 69; i <= 72; ++i)
            rxBuffer[i] = DecriptaCharSNKV(rxBuffer[i]);
    }
    QMutexLocker lock(&dataMutex);
    // The words are not stored in frame order: the one at 69 goes to index 1 and the one at 65 to
    // index 2.
    moduleIdentity[0] = le32(rxBuffer + 61);
    moduleIdentity[1] = le32(rxBuffer + 69);
    moduleIdentity[2] = le32(rxBuffer + 65);
    std::memcpy(serialText, rxBuffer + 49, 9);
    m_fInfoMad = 1.0f;
    return TKvomResult::DONE;
}

// Sends the same request as getInfoMad but refreshes only the nine bytes of text. There is no
// pause beforehand, and a silent module is reported as a plain ERROR.
int kvomThread::SerialNumber()
{
    QMutexLocker exchangeLock(&linkMutex);
    static const unsigned char head[] = {0x5B, 0x01, 0x20, 0x00, 0x00, 0x4F, 0x94, 0x52, 0x00};
    if (exchange(buildRequest(0x54, 0x52, 0x00), RX_STANDARD_MS) != TKvomResult::DONE || !headIs(head, 9))
        return TKvomResult::ERROR;
    QMutexLocker lock(&dataMutex);
    std::memcpy(serialText, rxBuffer + 49, 9);
    return TKvomResult::DONE;
}

int kvomThread::ReleaseSW()
{
    QMutexLocker exchangeLock(&linkMutex);
    // Reset before asking, so a failed request leaves 0 instead of the value of an earlier module.
    m_fRelease = 0.0f;
    static const unsigned char head[] = {0x5B, 0x01, 0x20, 0x00, 0x00, 0x0F, 0x62, 0x3F, 0x20};
    if (const int r = exchange(buildRequest(0x22, 0x3F, 0x20), RX_STANDARD_MS); r != TKvomResult::DONE || !headIs(head, 9))
        return silenceOrError(r);
    m_fRelease = requestFloatFromBits(be32(rxBuffer + 9));
    return TKvomResult::DONE;
}

int kvomThread::StatoMux()
{
    QMutexLocker exchangeLock(&linkMutex);
    static const unsigned char head[] = {0x5B, 0x01, 0x20, 0x00, 0x00, 0x0F, 0x74, 0x4D, 0x52};
    if (exchange(buildRequest(0x34, 0x4D, 0x52), RX_STANDARD_MS) != TKvomResult::DONE || !headIs(head, 9))
        return TKvomResult::ERROR;
    // Byte 12 is the last of the four data bytes; a value other than 6 counts as failure even
    // though the reply itself was correct.
    return rxBuffer[12] == 6 ? TKvomResult::DONE : TKvomResult::ERROR;
}

int kvomThread::FileAtaCard(unsigned char selector)
{
    QMutexLocker exchangeLock(&linkMutex);
    // Selector 11 picks its own request; other values share the one below. Both wait for the
    // longer-named card time RX_CARD_MS, and both keep a silent module apart from a wrong reply.
    if (selector == 11) {
        static const unsigned char head[] = {0x5B, 0x01, 0x20, 0x00, 0x00, 0x0B, 0x74, 0x47, 0x44};
        if (const int r = exchange(buildRequest(0x34, 0x47, 0x44), RX_CARD_MS); r != TKvomResult::DONE || !headIs(head, 9))
            return silenceOrError(r);
        return TKvomResult::DONE;
    }
    static const unsigned char head[] = {0x5B, 0x01, 0x20, 0x00, 0x00, 0x0B, 0x73, 0x52, 0x41};
    if (const int r = exchange(buildRequest(0x33, 0x52, 0x41), RX_CARD_MS); r != TKvomResult::DONE || !headIs(head, 9))
        return silenceOrError(r);
    return TKvomResult::DONE;
}

// A sound frame of whatever content proves that the module is there, so the head is not compared.
bool kvomThread::checkKvomConnection(int timeoutMs)
{
    QMutexLocker exchangeLock(&linkMutex);
    return exchange(buildRequest(0x33, 0x53, 0x00), timeoutMs) == TKvomResult::DONE;
}

int kvomThread::StatoAtaCard()
{
    QMutexLocker exchangeLock(&linkMutex);
    static const unsigned char head[] = {0x5B, 0x01, 0x20, 0x00, 0x00, 0x0F, 0x73, 0x53, 0x00};
    if (exchange(buildRequest(0x33, 0x53, 0x00), RX_CARD_MS) != TKvomResult::DONE || !headIs(head, 9))
        return TKvomResult::ERROR;
    // 43 here is the card's own "not ready", not a link status.
    return rxBuffer[12] == 16 ? TKvomResult::DONE : 43;
}

int kvomThread::StatoComunication(int timeoutMs)
{
    QMutexLocker exchangeLock(&linkMutex);
    static const unsigned char head[] = {0x5B, 0x01, 0x20, 0x00, 0x00, 0x0F, 0x62, 0x3F, 0x00};
    if (sendFrame(buildRequest(0x22, 0x3F, 0x00)) != TKvomResult::DONE
        || receiveAnswer(*link, stopRequested, rxBuffer, rxLength, 0x22, 0x3F, static_cast<unsigned int>(timeoutMs))
               != TKvomResult::DONE
        || !headIs(head, 9))
        return TKvomResult::ERROR;
    // Read after the head check, which fixes the length at 15 bytes. A failed exchange returns
    // earlier and leaves m_chInitialMessage as it was.
    const unsigned char b10 = rxBuffer[10];
    const unsigned char b11 = rxBuffer[11];
    const unsigned char b12 = rxBuffer[12];
    // Bit 0 of byte 10 must be set for a message to be noted. With it set, byte 12 at 0 gives 1,
    // and byte 12 at 6 gives 6 for systems above 189; other combinations clear the field.
    if ((b10 & 1) && b12 == 0)
        m_chInitialMessage = 1;
    else if ((b10 & 1) && b12 == 6 && m_iSystem.load() > 189)
        m_chInitialMessage = 6;
    else
        m_chInitialMessage = 0;
    switch (b12) {
    case 0x80:
    case 0x82:
        return TKvomStatus::LINK_ENDED;
    case 0x81:
    case 0x83:
        return TKvomStatus::LINK_ENDED_2;
    case 1:
        // For byte 12 at 1, one single bit from 2 to 32 in byte 11 means linked. A mix such as 3
        // falls through to POLLING.
        if (b11 == 2 || b11 == 4 || b11 == 8 || b11 == 16 || b11 == 32)
            return TKvomStatus::LINKED;
        if (b11 == 0xAA)
            return TKvomStatus::KEY_ROW;
        return TKvomStatus::POLLING;
    case 6:
        return TKvomStatus::LINKED;
    default:
        return TKvomStatus::STARTED;
    }
}

int kvomThread::ElencoCentraline()
{
    QMutexLocker exchangeLock(&linkMutex);
    const int system = m_iSystem.load();
    // Other systems have no list to ask for: it is emptied and the step reports LINKED without
    // using the link.
    if (system != 100 && system != 32) {
        QMutexLocker lock(&dataMutex);
        nEcu = 0;
        return TKvomStatus::LINKED;
    }
    if (sendFrame(buildRequest(0x22, 0x3F, 0x63)) != TKvomResult::DONE)
        return TKvomResult::ERROR;
    if (RxControlla(RX_STANDARD_MS) != TKvomResult::DONE) {
        // Three failed receives in a row return ERROR; the fourth gives up the list, empties it
        // and lets the caller go on as linked. A received frame starts the count again.
        if (++m_s_ecuListFailures < 4)
            return TKvomResult::ERROR;
        m_s_ecuListFailures = 0;
        QMutexLocker lock(&dataMutex);
        nEcu = 0;
        return TKvomStatus::LINKED;
    }
    m_s_ecuListFailures = 0;
    static const unsigned char head[] = {0x5B, 0x01, 0x20, 0x00, 0x00, 0x00, 0x62, 0x3F};
    QMutexLocker lock(&dataMutex);
    if (!headIs(head, 8, 5)) {
        nEcu = 0;
        return TKvomStatus::LINKED;
    }
    // Eleven bytes are head and checksum without an entry. The caller is told to ask again, and
    // the stored list stays untouched.
    if (rxLength == 11)
        return TKvomStatus::POLLING;
    if (rxLength >= 15 && rxBuffer[9] == 0xFF && rxBuffer[10] == 0xFF && rxBuffer[11] == 0xFF
        && rxBuffer[12] == 0xFF) {
        nEcu = 0;
        return TKvomStatus::LINKED;
    }
    // Each entry takes four bytes, so a frame of 19 bytes holds (19 - 11) / 4 = 2. Lengths from 8
    // to 10 give 0 by integer division.
    int count = (rxLength - 11) / 4;
    if (count > TKvomCapacity::ECU_LIST_MAX)
        count = TKvomCapacity::ECU_LIST_MAX;
    if (count != nEcu && count != 0) {
        for (int i = 0; i < count; ++i) {
            const unsigned char* w = rxBuffer + 9 + 4 * i;
            // The outer two bytes are swapped: A B C D is stored as D B C A. SetCentraline swaps
            // them back when it sends the entry, so the two orders must be changed together.
            centraline[i].bytes[0] = w[3];
            centraline[i].bytes[1] = w[1];
            centraline[i].bytes[2] = w[2];
            centraline[i].bytes[3] = w[0];
        }
    }
    nEcu = count;
    return TKvomStatus::LINKED;
}

int kvomThread::ecuScanMessages(TMessage& message)
{
    QMutexLocker exchangeLock(&linkMutex);
    static const unsigned char head[] = {0x5B, 0x01, 0x20, 0x00, 0x00, 0x00, 0x62, 0x00, 0x02};
    if (exchange(buildRequest(0x22, 0x00, 0x02), RX_STANDARD_MS) != TKvomResult::DONE || !headIs(head, 9, 5))
        return TKvomResult::ERROR;
    // Too short to hold the marker bytes: not a scan message.
    if (rxLength < 19)
        return TKvomResult::ERROR;
    // These four bytes at 0xFF mark a reply without a message. The result is DONE and `message` is
    // not changed, so the caller cannot tell the case from the result alone.
    if (rxBuffer[11] == 0xFF && rxBuffer[12] == 0xFF && rxBuffer[15] == 0xFF && rxBuffer[16] == 0xFF)
        return TKvomResult::DONE;
    // A message needs all its text fields; a shorter one would be filled
    // from the bytes of an earlier frame.
    if (rxLength < 35)
        return TKvomResult::ERROR;
    message.number = static_cast<int>(be16(rxBuffer + 11));
    message.valueType = rxBuffer[14];
    message.kind = rxBuffer[15];
    message.format = rxBuffer[16];
    for (int i = 0; i < 4; ++i) {
        // The four text fields start at byte 17 and end at byte 32. Two checksum bytes follow,
        // which makes the 35 demanded above.
        const unsigned char* p = rxBuffer + 17 + 4 * i;
        message.textKind[i] = p[0];
        message.textCode[i] = static_cast<int>((unsigned(p[1]) << 16) | (unsigned(p[2]) << 8) | p[3]);
    }
    // Must run before the tests below, because it rewrites kind and base.
    CorreggoTipoMessaggio(&message);
    const unsigned char requested = rxBuffer[13];
    if (message.kind == 2) {
        // The wanted entry length is accepted up to 31 for base 55 and up to 7 otherwise. A
        // request of 20 stays 20 with base 55 and becomes 1 with base 10. Kind 3 keeps the
        // entryLength the message already had.
        const int top = message.base == 55 ? 31 : 7;
        message.entryLength = (requested >= 1 && requested <= top) ? requested : 1;
    } else if (message.kind != 3) {
        message.entryLength = 1;
    }
    return TKvomResult::DONE;
}

// --- built requests -------------------------------------------------------

int kvomThread::SetMux()
{
    QMutexLocker exchangeLock(&linkMutex);
    unsigned char bytes[5];
    {
        // Held while the setting is parsed and copied, not during the exchange, so other users of
        // the data need not wait for the module.
        QMutexLocker lock(&dataMutex);
        const QString text = strMuxSetting;
        unsigned char line = 0;
        if (text.size() >= 4) {
            const QChar c = text.at(3);
            // The fourth character selects one bit: 'A' gives 0x01, 'C' gives 0x04 and 'H' gives
            // 0x80. Other characters or a shorter text leave 0.
            if (c >= QLatin1Char('A') && c <= QLatin1Char('H'))
                line = static_cast<unsigned char>(1u << (c.unicode() - 'A'));
        }
        unsigned int value = 0;
        if (text.size() > 4) {
            bool ok = false;
            // The remainder is read as a hexadecimal number of up to 32 bits; text that does not
            // fit becomes 0. 'C' followed by 1F is sent as 04 00 00 00 1F, behind three zero
            // bytes.
            value = text.mid(4).toUInt(&ok, 16);
            if (!ok)
                value = 0;
        }
        muxSettings[0] = line;
        muxSettings[1] = static_cast<unsigned char>(value >> 24);
        muxSettings[2] = static_cast<unsigned char>(value >> 16);
        muxSettings[3] = static_cast<unsigned char>(value >> 8);
        muxSettings[4] = static_cast<unsigned char>(value);
        std::memcpy(bytes, muxSettings, 5);
    }
    QByteArray data(3, '\0');
    data.append(reinterpret_cast<const char*>(bytes), 5);
    static const unsigned char head[] = {0x5B, 0x01, 0x20, 0x00, 0x00, 0x0B, 0x74, 0x4D, 0x57};
    if (exchange(buildRequest(0x34, 0x4D, 0x57, data), RX_STANDARD_MS) != TKvomResult::DONE || !headIs(head, 9))
        return TKvomResult::ERROR;
    return TKvomResult::DONE;
}

// Asks the module alone to change its speed; the caller switches the port after DONE. The speed
// travels high byte first, so 57600 is sent as 00 00 E1 00.
int kvomThread::ChangeBaudRate(unsigned int speed)
{
    QMutexLocker exchangeLock(&linkMutex);
    QByteArray data;
    putBe32(data, speed);
    static const unsigned char head[] = {0x5B, 0x01, 0x20, 0x00, 0x00, 0x0B, 0xEA, 0x42, 0x00};
    if (const int r = exchange(buildRequest(0xAA, 0x42, 0x00, data), RX_STANDARD_MS); r != TKvomResult::DONE || !headIs(head, 9))
        return silenceOrError(r);
    return TKvomResult::DONE;
}

int kvomThread::SetVariante()
{
    QMutexLocker exchangeLock(&linkMutex);
    // Loaded once, so the value tested is also the one sent. '-' stands for no variant and
    // succeeds without a request.
    const char variant = m_chVariant.load();
    if (variant == '-')
        return TKvomResult::DONE;
    QByteArray data(3, '\0');
    data.append(variant);
    static const unsigned char head[] = {0x5B, 0x01, 0x20, 0x00, 0x00, 0x0F, 0x62, 0x3F, 0x76};
    if (const int r = exchange(buildRequest(0x22, 0x3F, 0x76, data), RX_STANDARD_MS); r != TKvomResult::DONE || !headIs(head, 9))
        return silenceOrError(r);
    return TKvomResult::DONE;
}

int kvomThread::SetCentraline(unsigned char index)
{
    QMutexLocker exchangeLock(&linkMutex);
    QByteArray data;
    {
        QMutexLocker lock(&dataMutex);
        // An empty list leaves nothing to choose and counts as success, as ElencoCentraline
        // empties it for systems without one.
        if (nEcu == 0)
            return TKvomResult::DONE;
        // An index past the list would send bytes of no control unit.
        if (index >= nEcu)
            return TKvomResult::ERROR;
        const unsigned char* b = centraline[index].bytes;
        data.append(static_cast<char>(b[3]));
        data.append(static_cast<char>(b[1]));
        data.append(static_cast<char>(b[2]));
        data.append(static_cast<char>(b[0]));
    }
    static const unsigned char head[] = {0x5B, 0x01, 0x20, 0x00, 0x00, 0x0B, 0x62, 0x3F, 0x58};
    if (exchange(buildRequest(0x22, 0x3F, 0x58, data), RX_STANDARD_MS) != TKvomResult::DONE || !headIs(head, 9))
        return TKvomResult::ERROR;
    return TKvomResult::DONE;
}

int kvomThread::setEcuScan()
{
    QMutexLocker exchangeLock(&linkMutex);
    QByteArray data;
    {
        QMutexLocker lock(&dataMutex);
        // The block is 16 bytes: flags, three bytes of id with the lowest first, eleven data bytes
        // and the last byte. An id of 0x123456 goes out as 56 34 12.
        data.append(static_cast<char>(ecuLaunch.flags));
        data.append(static_cast<char>(ecuLaunch.id & 0xFF));
        data.append(static_cast<char>((ecuLaunch.id >> 8) & 0xFF));
        data.append(static_cast<char>((ecuLaunch.id >> 16) & 0xFF));
        data.append(reinterpret_cast<const char*>(ecuLaunch.data), 11);
        data.append(static_cast<char>(ecuLaunch.last));
    }
    static const unsigned char head[] = {0x5B, 0x01, 0x20, 0x00, 0x00, 0x0B, 0x62, 0x3F, 0x52};
    if (exchange(buildRequest(0x22, 0x3F, 0x52, data), RX_STANDARD_MS) != TKvomResult::DONE || !headIs(head, 9))
        return TKvomResult::ERROR;
    return TKvomResult::DONE;
}

// Kinds 2 and 3 demand one exact reply, compared over its whole length. The other kinds leave
// `expected` empty and accept whatever sound frame comes.
int kvomThread::StartComunication(unsigned char kind, int timeoutMs)
{
    QMutexLocker exchangeLock(&linkMutex);
    QByteArray frame;
    QByteArray expected;
    switch (kind) {
    case 1:
        frame = buildRequest(0x22, 0x3F, 0x80);
        break;
    case 2:
        frame = buildRequest(0x22, 0x3F, 0xFF);
        expected = buildReply(0x62, 0x3F, 0xFF);
        break;
    case 3:
        frame = buildRequest(0x34, 0x3F, 0xFF);
        expected = buildReply(0x74, 0x3F, 0xFF);
        break;
    default:
        frame = buildRequest(0x22, 0x3F, 0x10);
        break;
    }
    if (exchange(frame, timeoutMs) != TKvomResult::DONE)
        return TKvomResult::ERROR;
    if (expected.isEmpty())
        return TKvomResult::DONE;  // any well-formed frame opens or closes the control-unit link
    if (rxLength != expected.size() || std::memcmp(rxBuffer, expected.constData(), static_cast<size_t>(rxLength)) != 0)
        return TKvomResult::ERROR;
    return TKvomResult::DONE;
}

// `length` is the buffer's capacity on entry and the number of bytes copied on return. Arguments
// that are refused leave it unchanged; a failure after that point leaves it at 0.
int kvomThread::getEcuData(unsigned char* buffer, int& length)
{
    QMutexLocker exchangeLock(&linkMutex);
    if (length > TKvomCapacity::ECU_DATA || length < 0 || !buffer)
        return TKvomResult::ERROR;
    const int capacity = length;
    length = 0;
    if (exchange(buildRequest(0x22, 0x41, 0x55, QByteArray(1, '\x10')), RX_CARD_MS) != TKvomResult::DONE)
        return TKvomResult::ERROR;
    // Four bytes are compared, so service and identifiers of the reply are not checked here.
    static const unsigned char head[] = {0x5B, 0x01, 0x20, 0x00};
    if (!headIs(head, 4))
        return TKvomResult::ERROR;
    // Takes off 9 bytes of head and 2 of checksum. What exceeds the capacity is cut off without an
    // error, so a caller that needs the whole answer must offer enough room.
    int n = rxLength - 11;
    if (n < 0)
        n = 0;
    // Never more than the caller's buffer takes.
    if (n > capacity)
        n = capacity;
    std::memcpy(buffer, rxBuffer + 9, static_cast<size_t>(n));
    length = n;
    return TKvomResult::DONE;
}

int kvomThread::sendEcuData(const unsigned char* buffer, int n)
{
    QMutexLocker exchangeLock(&linkMutex);
    // A null buffer is accepted with n at 0; the request then carries just the leading 0x10.
    if (n < 0 || (n > 0 && !buffer))
        return TKvomResult::ERROR;
    QByteArray data(1, '\x10');
    data.append(reinterpret_cast<const char*>(buffer), n);
    const QByteArray frame = buildRequest(0x22, 0x41, 0x44, data);
    static const unsigned char head[] = {0x5B, 0x01, 0x20, 0x00, 0x00, 0x0C, 0x62, 0x41, 0x44};
    if (frame.isEmpty() || exchange(frame, RX_CARD_MS) != TKvomResult::DONE || !headIs(head, 9))
        return TKvomResult::ERROR;
    return TKvomResult::DONE;
}

int kvomThread::FunzioneErrori()
{
    QMutexLocker exchangeLock(&linkMutex);
    // ROW_EV is a plain row, so the 255 is not put into the frame. On failure the stored errors
    // remain as they were.
    const int r = RequestConfronta(ROW_EV, 255);
    if (r != TKvomResult::DONE)
        return r;
    QMutexLocker lock(&dataMutex);
    for (auto& e : errori)
        e = TerroriA();
    // Eight bytes make one record: a reply of 27 bytes holds (27 - 11) / 8 = 2. The entries beyond
    // the count keep the defaults set just before.
    int count = (rxLength - 11) / 8;
    if (count < 0)
        count = 0;
    if (count > TKvomCapacity::ERRORS)
        count = TKvomCapacity::ERRORS;
    for (int i = 0; i < count; ++i) {
        const unsigned char* rec = rxBuffer + 9 + 8 * i;
        TerroriA& e = errori[i];
        e.codeLength = rec[0];
        if (rec[0] == 0) {
            e.code = static_cast<int>(be16(rec + 2));
            // The top two bits of the 16-bit code choose the class in steps of four: 0xC123 gives
            // 3 * 4 = 12. Codes of the three-byte form get class 0.
            e.letterClass = static_cast<unsigned char>((e.code >> 14) * 4);
        } else {
            e.code = static_cast<int>((unsigned(rec[1]) << 16) | (unsigned(rec[2]) << 8) | rec[3]);
            e.letterClass = 0;
        }
        e.status2 = rec[6];
        e.status1 = rec[7];
    }
    nErrors = count;
    // Counts successful readings, including those that found no error.
    ++m_iErrorReadings;
    return TKvomResult::DONE;
}

int kvomThread::resetKVOM()
{
    QMutexLocker exchangeLock(&linkMutex);
    // Cleared before the module is contacted, so the system counts as not loaded even if the reset
    // fails.
    m_blSystemLoaded = false;
    // Up to three probes, ended by the first reply. The start request is sent even if none was
    // answered, and its result alone decides between 0 for success and 1 for failure.
    for (int i = 0; i < 3; ++i) {
        if (checkKvomConnection(CONNECTION_PROBE_MS))
            break;
    }
    return StartComunication(2, START_COMM_MS) == TKvomResult::DONE ? 0 : 1;
}

int kvomThread::LogFileAtaCard()
{
    QMutexLocker exchangeLock(&linkMutex);
    // System 57 gives 0057____.EXE. The padding does not shorten a number that has more than four
    // digits.
    QByteArray name = QByteArray::number(m_iSystem.load()).rightJustified(4, '0');
    name += "____.EXE";
    static const unsigned char head[] = {0x5B, 0x01, 0x20, 0x00, 0x00, 0x0B, 0x73, 0x4C, 0x4E};
    if (exchange(buildRequest(0x33, 0x4C, 0x4E, name), RX_CARD_MS) != TKvomResult::DONE || !headIs(head, 9))
        return TKvomResult::ERROR;
    return TKvomResult::DONE;
}

int kvomThread::LogPathAtaCard(const char* path, unsigned char withFolder)
{
    QMutexLocker exchangeLock(&linkMutex);
    // Two backslashes lead the path; a null path adds nothing to them.
    QByteArray data("\x5C\x5C");
    data += QByteArray(path ? path : "");
    if (withFolder == 1)
        data += QByteArray::number(m_iSystem.load() / 50 + 1).rightJustified(2, '0');
    const QByteArray frame = buildRequest(0x33, 0x43, 0x46, data);
    static const unsigned char head[] = {0x5B, 0x01, 0x20, 0x00, 0x00, 0x0B, 0x73, 0x43, 0x46};
    if (frame.isEmpty() || exchange(frame, RX_CARD_MS) != TKvomResult::DONE || !headIs(head, 9))
        return TKvomResult::ERROR;
    return TKvomResult::DONE;
}

// --- local operations -----------------------------------------------------

int kvomThread::CorreggoTipoMessaggio(TMessage* message)
{
    // Without an argument the shared activationMessage is corrected under dataMutex. With one, the
    // locker holds nothing, and protecting the message is up to the caller.
    QMutexLocker lock(message ? nullptr : &dataMutex);
    TMessage& m = message ? *message : activationMessage;
    unsigned char high[4];
    for (int i = 0; i < 4; ++i) {
        // The high half of each text kind carries the table number and is taken out before the
        // kind is reduced to its low half. A second call on the same message would therefore find
        // no tables.
        high[i] = static_cast<unsigned char>(m.textKind[i] >> 4);
        m.textKind[i] &= 0x0F;
    }
    if (m.format > 9) {
        // The first table may be 0 to 5, the other three 1 to 5 and are stored one lower: 2, 1, 3,
        // 5 become 2, 0, 2, 4. If one of them is out of range, the whole set falls back to 0, 1,
        // 2, 3.
        bool tables = high[0] <= 5;
        for (int i = 1; i < 4; ++i)
            tables = tables && high[i] >= 1 && high[i] <= 5;
        if (tables) {
            m.textTable[0] = high[0];
            for (int i = 1; i < 4; ++i)
                m.textTable[i] = static_cast<unsigned char>(high[i] - 1);
        } else {
            for (int i = 0; i < 4; ++i)
                m.textTable[i] = static_cast<unsigned char>(i);
        }
        switch (m.kind) {
        case 0x12: m.kind = 2; m.base = 10; break;
        case 0x22: m.kind = 2; m.base = 55; break;
        case 0x32: m.kind = 3; m.base = 10; break;
        default: m.base = 16; break;
        }
        if (m.valueType == 0) {
            m.decimals = 3;
        } else {
            // A value type of 0x24 becomes type 4 with 2 decimals, while 0x21 and 0x34 get the
            // default of 3. As the high half is removed, a repeated call would turn those 2
            // decimals into 0.
            const unsigned char hi = static_cast<unsigned char>(m.valueType >> 4);
            m.valueType &= 0x0F;
            m.decimals = (m.valueType > 1 && hi <= 2) ? hi : 3;
        }
        return 1;
    }
    static const unsigned char table[10][3] = {
        {0x21, 1, 0}, {0x21, 0, 2}, {0x20, 0, 0}, {0x21, 0, 3}, {0x21, 0, 2},
        {0x21, 2, 0}, {0x21, 0, 0}, {0x21, 0, 1}, {0x22, 1, 0}, {0x22, 0, 0},
    };
    // Formats 0 to 9 are translated as a whole: format 3 becomes format 0x21, kind 0, value type
    // 3. The new formats are above 9, so the translated message would take the other branch on a
    // second call.
    const unsigned char* row = table[m.format];
    m.base = 16;
    m.decimals = 3;
    for (int i = 0; i < 4; ++i)
        m.textTable[i] = static_cast<unsigned char>(i);
    m.format = row[0];
    m.kind = row[1];
    m.valueType = row[2];
    return 1;
}

bool kvomThread::IsEnable(unsigned long item)
{
    QMutexLocker lock(&dataMutex);
    const unsigned long par = static_cast<unsigned long>(nPar);
    const unsigned long sta = static_cast<unsigned long>(nStati);
    const unsigned long inf = static_cast<unsigned long>(nInfo);
    // The polling mode decides what an item number means. In mode 0 parameters, states and info
    // follow one another: with 10 parameters and 4 states, item 12 is state 2 and item 14 is info
    // 0.
    switch (m_iPollingMode.load()) {
    case 0:
        if (item < par)
            return parametri[item].enabled != 0;
        if (item < par + sta)
            return stati[item - par].enabled != 0;
        if (item < par + sta + inf)
            return info[item - par - sta].enabled != 0;
        return false;
    case 1:
        // In mode 1 the parameter list and the state list are one item each, so info starts at
        // item 2. Items 0 and 1 have returned by then, which keeps the unsigned subtraction from
        // wrapping.
        if (item == 0)
            return iPmParCount > 0;
        if (item == 1)
            return iPmStateCount > 0;
        return item - 2 < inf && info[item - 2].enabled != 0;
    case 2:
        // Mode 2 joins both lists in one item, enabled when neither is empty, and info starts at
        // item 1.
        if (item == 0)
            return iPmParCount > 0 && iPmStateCount > 0;
        return item - 1 < inf && info[item - 1].enabled != 0;
    default:
        return false;
    }
}

void kvomThread::SetDisable(char kind, unsigned long index)
{
    QMutexLocker lock(&dataMutex);
    // Kind 0 disables a parameter, kind 1 a state. Another kind or an index past the list is
    // ignored without a sign to the caller.
    if (kind == 0 && index < static_cast<unsigned long>(nPar))
        parametri[index].enabled = 0;
    else if (kind == 1 && index < static_cast<unsigned long>(nStati))
        stati[index].enabled = 0;
}
