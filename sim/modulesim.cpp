/*
 * Answers a tester's request frames over a pseudo-terminal from a scripted scenario, with faults,
 * pauses and line speed imitated on the way out. One worker thread runs loop(): bytes read go
 * through takeBytes() and parseFrames() to handleFrame(), which has answer() pick a handler from
 * the table and sendReply() write the result. Scenario state is shared with the caller's threads
 * under the mutex, flags such as stopFlag are atomic, and the input buffer and pending speed
 * belong to the worker while it runs. start() resets the per-run state before it launches the
 * worker; stop() joins the worker before the line is closed.
 */
#include "sim/modulesim.h"

#include "link/kvomframe.h"
#include "link/kvomtiming.h"
#include "sim/simpty.h"

#include <QByteArray>
#include <QFile>
#include <QMutexLocker>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <poll.h>
#include <unistd.h>
#include <utility>

using namespace TKvomFrame;

namespace {

// The steady clock never jumps when the system time is set, so the differences taken for gaps,
// pauses and error windows hold. Its values mean nothing outside this run.
qint64 nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void sleepMs(int ms)
{
    if (ms > 0)
        usleep(static_cast<useconds_t>(ms) * 1000);
}

unsigned char rotl(unsigned char b)
{
    return static_cast<unsigned char>((b << 1) | (b >> 7));
}

// Writes v least significant byte first into d, which must already reach to at + 4. With rotate,
// each byte is turned left by one bit after the split, not the whole number: a byte 0x81 goes out
// as 0x03, its top bit coming back in at the bottom.
void putLe32(QByteArray& d, int at, unsigned int v, bool rotate)
{
    for (int i = 0; i < 4; ++i) {
        unsigned char b = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
        d[at + i] = static_cast<char>(rotate ? rotl(b) : b);
    }
}

// A refusal goes out under service 0x62 with 0x7F as its first identifier byte. The refused
// service takes the place of the second, and the two identifier bytes of the request move into the
// data.
QByteArray refusal(unsigned char service, unsigned char a, unsigned char b)
{
    QByteArray data;
    data.append(static_cast<char>(a));
    data.append(static_cast<char>(b));
    data.append('\x22');
    data.append('\x00');
    return build(ADDR_TESTER, ADDR_MODULE, 0, 0x62, 0x7F, service, data);
}

QByteArray be32Bytes(unsigned int v)
{
    QByteArray out;
    putBe32(out, v);
    return out;
}

QString hex(const QByteArray& b)
{
    return QString::fromLatin1(b.toHex(' ').toUpper());
}

} // namespace

QByteArray simwire::messageBytes(const TSimMessage& m)
{
    // Eight head bytes and four groups of four make the 24. The groups start at 8, 12, 16 and 20,
    // each a kind byte and a 24-bit code, high byte first.
    QByteArray d(24, '\0');
    if (!m.present) {
        // An absent message is marked by 0xFF in the number, kind and format bytes; the other
        // bytes stay zero.
        d[2] = d[3] = d[6] = d[7] = static_cast<char>(0xFF);
        return d;
    }
    d[2] = static_cast<char>((m.number >> 8) & 0xFF);
    d[3] = static_cast<char>(m.number & 0xFF);
    d[4] = static_cast<char>(m.entryLength);
    d[5] = static_cast<char>(m.valueType);
    d[6] = static_cast<char>(m.kind);
    d[7] = static_cast<char>(m.format);
    for (int i = 0; i < 4; ++i) {
        d[8 + 4 * i] = static_cast<char>(m.textKind[i]);
        d[9 + 4 * i] = static_cast<char>((m.textCode[i] >> 16) & 0xFF);
        d[10 + 4 * i] = static_cast<char>((m.textCode[i] >> 8) & 0xFF);
        d[11 + 4 * i] = static_cast<char>(m.textCode[i] & 0xFF);
    }
    return d;
}

// The demo scenario lets the emulator answer before a scenario is loaded. base must start as the
// same scenario, since sc may later be one of its systems.
TModuleSimulator::TModuleSimulator()
{
    sc = TSimScenario::demo();
    base = sc;
}

TModuleSimulator::~TModuleSimulator()
{
    // A std::thread destroyed while still joinable ends the process, so the worker has to be
    // joined here at the latest.
    stop();
}

bool TModuleSimulator::loadScenario(const QString& path, QString* error)
{
    // Loading goes into a local scenario first, so a file that fails to load leaves the current
    // one in force.
    TSimScenario s;
    if (!TSimScenario::load(path, s, error))
        return false;
    setScenario(s);
    return true;
}

TSimScenario TModuleSimulator::scenario() const
{
    QMutexLocker lock(&mutex);
    return sc;
}

// Swaps the scenario under the mutex, so a running worker sees it between two handlers and never
// half changed. The progress counters belong to the old scenario and start over with it; received
// frames and the uploaded bytes are kept.
void TModuleSimulator::setScenario(const TSimScenario& scenario)
{
    QMutexLocker lock(&mutex);
    sc = scenario;
    base = scenario;
    imageSystemNumber = 0;
    polledGroup = 0;
    groupPoolKept = false;
    erasing = false;
    errorsErased = false;
    muxPolls = 0;
    keysAsked = 0;
    awaitingKeyRow = false;
    keyRows.clear();
}

TSimFaults TModuleSimulator::faults() const
{
    QMutexLocker lock(&mutex);
    return sc.faults;
}

void TModuleSimulator::setFaults(const TSimFaults& faults)
{
    QMutexLocker lock(&mutex);
    sc.faults = faults;
    // Kept in base as well, because sc can be replaced by a system of the scenario and the faults
    // have to outlast that.
    base.faults = faults;
}

QList<QByteArray> TModuleSimulator::receivedFrames() const
{
    QMutexLocker lock(&mutex);
    return simcopy::unshared(received);
}

void TModuleSimulator::clearReceived()
{
    QMutexLocker lock(&mutex);
    received.clear();
}

QByteArray TModuleSimulator::uploadedImage() const
{
    QMutexLocker lock(&mutex);
    return simcopy::unshared(upload);
}

QByteArray TModuleSimulator::lastEcuDataWritten() const
{
    QMutexLocker lock(&mutex);
    return simcopy::unshared(ecuDataWritten);
}

bool TModuleSimulator::start(const QString& linkName, QString* error)
{
    // Refused before anything is touched: a failure below would close the
    // running emulator's pseudo-terminal under its worker.
    if (running.load()) {
        if (error)
            *error = QStringLiteral("already running");
        return false;
    }
    // A worker that ended as the module went away is done with the line.
    if (worker.joinable())
        worker.join();
    // Clears away what a vanished module or an earlier run left of the line before a new pair is
    // opened.
    TSimPty::close(masterFd, slaveFd, slave, link);
    QString why;
    link.clear();
    if (!TSimPty::open(masterFd, slaveFd, slave, true, why)
        || (!linkName.isEmpty() && !TSimPty::publish(slave, linkName, why))) {
        if (error)
            *error = why;
        TSimPty::close(masterFd, slaveFd, slave, link);
        return false;
    }
    // The name is stored only once it has been published, so the failure path above hands close()
    // an empty name and not one that this emulator does not own.
    link = linkName;

    // The per-run state is reset while no worker exists. That is why inbuf, partialSince and
    // incomingUntilUs need no lock, and why these lines must stay ahead of the thread's creation.
    stopFlag = false;
    vanishing = false;
    gone = false;
    pauseServed = false;
    pauseDueMs = 0;
    inbuf.clear();
    partialSince = -1;
    speed = 38400;
    linked = false;
    valuesSince = nowMs();
    incomingUntilUs = 0;
    running = true;
    worker = std::thread([this] { loop(); });
    return true;
}

// Can be called repeatedly and before any start. A module that vanished has running false but a
// thread still to join, hence the test of both. The descriptors are closed only after the join, so
// the worker never polls a number that has been closed under it.
void TModuleSimulator::stop()
{
    if (!running.load() && !worker.joinable())
        return;
    stopFlag = true;
    if (worker.joinable())
        worker.join();
    running = false;
    TSimPty::close(masterFd, slaveFd, slave, link);
}

bool TModuleSimulator::sendRaw(const QByteArray& bytes)
{
    if (masterFd < 0)
        return false;
    return writeAll(bytes.constData(), bytes.size());
}

// Writes n bytes, waiting 1 ms at a time while the tester does not read and the pty is full. It
// gives up after 2 seconds counted over the whole call, on a stop, or on a hard error; part of the
// bytes may have gone out by then.
bool TModuleSimulator::writeAll(const char* data, int n)
{
    const qint64 started = nowMs();
    int done = 0;
    while (done < n) {
        const ssize_t w = ::write(masterFd, data + done, static_cast<size_t>(n - done));
        if (w > 0) {
            done += static_cast<int>(w);
            continue;
        }
        if (w < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (stopFlag.load() || nowMs() - started > 2000)
            return false;
        sleepMs(1);
    }
    return true;
}

void TModuleSimulator::pace(int bytes)
{
    // The answer goes out once the request has crossed the line: one sleep
    // to the end of both, so that this thread's own late wake-up is not
    // added to the line's time twice.
    waitIncoming(bytes);
}

void TModuleSimulator::loop()
{
    unsigned char chunk[4096];
    while (!stopFlag.load()) {
        pollResetFile();
        // Taken before the line is looked at: the time this thread spent
        // answering, or waiting for a loaded machine to run it, is no
        // silence of the line when the rest of a frame came meanwhile.
        const qint64 looked = nowMs();
        struct pollfd p;
        p.fd = masterFd;
        p.events = POLLIN;
        p.revents = 0;
        // The 20 ms limit also sets how soon an idle line notices stopFlag, the reset file and the
        // work of tick().
        const int r = ::poll(&p, 1, 20);
        if (r > 0 && (p.revents & POLLIN)) {
            const ssize_t n = ::read(masterFd, chunk, sizeof chunk);
            if (n > 0)
                takeBytes(chunk, static_cast<int>(n));
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                sleepMs(20);
        } else if (r > 0) {
            sleepMs(20);  // hang-up or error without data: no busy loop
        }
        // An unfinished frame is dropped after the tester's own gap limit,
        // once the line was found silent that long.
        if (r == 0 && !inbuf.isEmpty() && partialSince >= 0
            && looked - partialSince > TKvomTiming::scaled(TKvomTiming::RX_FRAME_GAP_MS)) {
            bad++;
            // Only the first byte is dropped, not the whole remainder: a complete frame may stand
            // behind a stray start byte, and parsing again finds it.
            inbuf.remove(0, 1);
            parseFrames();
        }
        tick();
        if (vanishing.load()) {
            // Gone as a killed process is: the line closes and its name
            // leads nowhere; stop() only joins this thread.
            QString name = link;
            // A copy of the name is passed, so link itself stays as start() set it.
            TSimPty::close(masterFd, slaveFd, slave, name);
            // Set before running turns false, so whoever sees the emulator no longer running
            // because it vanished also finds vanished() true.
            gone = true;
            running = false;
            return;
        }
    }
}

// Bytes meant for the radio or the boot loader are taken out before the frame buffer sees them. If
// nothing is left, the gap timer is not restarted, so such bytes do not prolong an unfinished
// frame.
void TModuleSimulator::takeBytes(const unsigned char* data, int n)
{
    const QByteArray passed = filterIncoming(data, n);
    if (passed.isEmpty())
        return;
    inbuf.append(passed);
    // Counts the n bytes read, not just those the filter let through.
    noteIncoming(n);
    partialSince = nowMs();
    parseFrames();
}

// Takes as many complete frames out of inbuf as it holds and leaves an unfinished one for the next
// read. Handling happens inside the loop, so two requests that came in one read are answered in
// order.
void TModuleSimulator::parseFrames()
{
    static const QByteArray keepAlive = QByteArray::fromHex("5B2001000009 3F00C3");
    for (;;) {
        const int start = inbuf.indexOf(static_cast<char>(START));
        if (start < 0) {
            inbuf.clear();
            break;
        }
        if (start > 0)
            inbuf.remove(0, start);
        // Six bytes are needed before the length at bytes 4 and 5 can be read.
        if (inbuf.size() < 6)
            break;
        const unsigned char* b = reinterpret_cast<const unsigned char*>(inbuf.constData());
        const int length = static_cast<int>(be16(b + 4));
        // An impossible length or the wrong addresses mean the start byte was probably data. One
        // byte is dropped and the search goes on, so a real frame further on is not lost.
        if (length < HEAD_LENGTH || length > MAX_LENGTH || b[1] != ADDR_MODULE || b[2] != ADDR_TESTER) {
            bad++;
            inbuf.remove(0, 1);
            continue;
        }
        if (inbuf.size() < length)
            break;
        const QByteArray frame = inbuf.left(length);
        // The keep-alive is only 9 bytes long and is matched as a whole, without the checksum
        // test. Other frames need room for a head and two checksum bytes, and the sum runs over
        // everything before those two.
        const bool ok = frame == keepAlive
                        || (length >= HEAD_LENGTH + 2 && checksum(b, length - 2) == be16(b + length - 2));
        if (!ok) {
            bad++;
            // Here the head was plausible and the full length has arrived, so the whole frame
            // goes, unlike the single byte dropped for a bad head.
            inbuf.remove(0, length);
            continue;
        }
        inbuf.remove(0, length);
        handleFrame(frame);
    }
    // -1 means nothing is waiting; otherwise the time of the last arrival stays, and loop()
    // measures the gap from it.
    partialSince = inbuf.isEmpty() ? -1 : partialSince;
}

void TModuleSimulator::handleFrame(const QByteArray& frame)
{
    {
        // Recorded before it is decided whether to answer, so receivedFrames() also shows frames
        // that a held or silenced module ignored. The lock ends with this block because answer()
        // takes the same mutex, which is not recursive. Beyond 10000 frames nothing more is
        // recorded.
        QMutexLocker lock(&mutex);
        if (received.size() < 10000)
            received.append(frame);
    }
    if (verbose.load()) {
        std::printf("modulesim: <- %s\n", qPrintable(hex(frame)));
        std::fflush(stdout);
    }
    // A module held in reset hears nothing, a module gone neither.
    if (!answering.load() || inReset.load() || vanishing.load())
        return;
    QString name;
    QByteArray reply = answer(frame, name);
    // Asked after answer(), since that is what finds the request's name; the handler's changes to
    // the state have therefore already happened when the module dies here.
    if (hangUpDue(frame, name)) {
        hangUp();
        return;
    }
    adjustAnswer(frame, name, reply);
    notePauseAt(frame, name);
    // The pause falls between making the answer and sending it, so the state the request changed
    // is already visible to other threads while the tester still waits.
    holdForPause();
    sendReply(reply, name);
}

void TModuleSimulator::holdForPause()
{
    const int ms = pauseDueMs.load();
    if (ms <= 0)
        return;
    // Stopped as a process is: this thread alone reads the line, so what
    // the tester sends meanwhile waits in the pty for the answers after.
    const qint64 until = nowMs() + ms;
    // Slept in 10 ms steps so that stop() and endPause() can cut it short. The end is fixed on
    // entry: a new value set meanwhile does not lengthen this pause.
    while (!stopFlag.load() && nowMs() < until && pauseDueMs.load() > 0)
        sleepMs(10);
    pauseDueMs = 0;
}

// Applies the scripted faults to a finished reply, then writes it. The faults are worked out under
// the mutex, but sleeping and writing happen after it is released, so the getters are not blocked
// by a slow line.
void TModuleSimulator::sendReply(QByteArray reply, const QString& name)
{
    QByteArray garbage;
    int gapMs = -1;
    int latencyMs = 0;
    bool slow;
    {
        QMutexLocker lock(&mutex);
        TSimFaults& f = sc.faults;
        auto hit = [&](TSimFault& fault) {
            if (!fault.matches(name))
                return false;
            // Only a positive count is used up, one per matching answer; other values are left as
            // they are.
            if (fault.remaining > 0)
                fault.remaining--;
            return true;
        };
        // The answer is withheld before any fault is tried, so this case uses up no fault count.
        if (name == QLatin1String("START1") && sc.closeUnconfirmed) {
            pendingSpeed = -1;
            return;
        }
        if (hit(f.silent)) {
            // A withheld answer also cancels the speed change it would have confirmed; otherwise
            // the next answer would inherit it.
            pendingSpeed = -1;
            return;
        }
        if (hit(f.refuse))
            reply = refusal(0, 0, 0);
        if (hit(f.wrongAddress) && reply.size() >= HEAD_LENGTH) {
            // Puts the addresses in the order of a request, as if the answer were meant for the
            // module. The checksum is made anew, so the address is the only thing wrong with the
            // frame.
            reply[1] = static_cast<char>(ADDR_MODULE);
            reply[2] = static_cast<char>(ADDR_TESTER);
            reply.chop(2);
            appendChecksum(reply);
        }
        if (hit(f.overlong) && reply.size() >= 6) {
            // The length field now claims 0x0500, that is 1280 bytes, while the frame keeps its
            // real size and its old checksum.
            reply[4] = 0x05;
            reply[5] = 0x00;
        }
        // Must come after the address fault, whose new checksum would undo the damage. Raising the
        // last byte by one breaks the low half of the checksum.
        if (hit(f.corrupt) && !reply.isEmpty())
            reply[reply.size() - 1] = static_cast<char>(reply.at(reply.size() - 1) + 1);
        if (hit(f.garbage))
            garbage = f.garbageBytes;
        if (hit(f.gap))
            gapMs = f.gapMs;
        static const QStringList enableRequests = {QStringLiteral("PT"), QStringLiteral("PC"), QStringLiteral("ST"),
                                                   QStringLiteral("SC")};
        if (sc.applyLatencyMs > 0 && enableRequests.contains(name))
            latencyMs = sc.applyLatencyMs;
        slow = f.slowLine;
        // Silent answers are left out of the log. The name is noted here, before the delays and
        // the write below.
        if (!reply.isEmpty() && answered.size() < 100000)
            answered.append(name);
    }
    // The module takes its time to apply an enable list.
    sleepMs(latencyMs);
    const QByteArray out = garbage + reply;
    if (verbose.load()) {
        std::printf("modulesim: -> %s\n", qPrintable(hex(out)));
        std::fflush(stdout);
    }
    // The module changes its line after its positive answer has gone out:
    // the answer is paced at the old speed, and the new one holds before its
    // last bytes are handed over, so that a tester that has read the answer
    // and sends at once is heard at the new speed.
    const long newSpeed = pendingSpeed;
    pendingSpeed = -1;
    // Byte 6 is the service of the reply, and 0xEA is what answerSpeed() uses. An answer replaced
    // by a refusal therefore leaves the speed alone.
    const bool switchSpeed = newSpeed > 0 && reply.size() > 6 && static_cast<unsigned char>(reply.at(6)) == 0xEA;
    if (gapMs >= 0 && out.size() > garbage.size() + 6) {
        // The gap falls after the sixth byte of the reply, when the tester knows the length but
        // has no contents. Garbage counts extra: with 3 bytes of it, the first part is 9 bytes
        // long.
        const int first = garbage.size() + 6;
        if (slow)
            pace(first);
        writeAll(out.constData(), first);
        sleepMs(gapMs);
        if (slow)
            pace(out.size() - first);
        if (switchSpeed)
            speed = newSpeed;
        writeAll(out.constData() + first, out.size() - first);
    } else {
        if (slow)
            pace(out.size());
        if (switchSpeed)
            speed = newSpeed;
        writeAll(out.constData(), out.size());
    }
}

// --- requests ----------------------------------------------------------------
//
// One handler per request kind, chosen by the frame's service and
// identifier bytes (-1 takes any byte). The row's name is what
// answeredRequests() records; a handler may give a more precise one. Every
// handler runs with the mutex held.

const QList<TModuleSimulator::HandlerRow>& TModuleSimulator::requestHandlers()
{
    using S = TModuleSimulator;
    // The first matching row wins, so a row with -1 has to stand below the exact rows it would
    // cover. START2 and START3 share their identifier bytes and differ only in the service.
    static const QList<HandlerRow> rows = {
        {0x54, 0x52, 0x00, "IDENT", &S::answerIdent},
        {0x22, 0x3F, 0x20, "RELEASE", &S::answerRelease},
        {0x22, 0x3F, 0x76, "VARIANT", &S::answerVariant},
        {0x22, 0x3F, 0x63, "ECULIST", &S::answerEcuList},
        {0x22, 0x3F, 0x58, "ECUSELECT", &S::answerPlain},
        {0x22, 0x3F, 0x52, "SCANCHOICE", &S::answerPlain},
        {0x22, 0x3F, 0x00, "STATUS", &S::answerStatus},
        {0x22, 0x3F, 0x10, "START0", &S::answerStart},
        {0x22, 0x3F, 0x80, "START1", &S::answerStart},
        {0x22, 0x3F, 0xFF, "START2", &S::answerStart},
        {0x34, 0x3F, 0xFF, "START3", &S::answerStart},
        {0x22, 0x3F, 0x51, "SCANLIST", &S::answerScanList},
        {0x22, 0x00, 0x02, "SCANMSG", &S::answerScanMessage},
        {0x22, 0x00, 0x01, "MSG", &S::answerActivationMessage},
        {0x22, 0x41, 0x55, "ECUDATA", &S::answerEcuDataRead},
        {0x22, 0x41, 0x44, "ECUDATAW", &S::answerEcuDataWrite},
        {0x22, 0x41, 0x4B, "KEYROW", &S::answerKeyRow},
        {0x22, 'P', 'X', "PX", &S::answerItemValue},
        {0x22, 'S', 'X', "SX", &S::answerItemValue},
        {0x22, 'I', 'X', "IX", &S::answerInfo},
        {0x22, 'E', 'V', "EV", &S::answerErrors},
        {0x22, 'P', '0', "P0", &S::answerList},
        {0x22, 'S', '0', "S0", &S::answerList},
        {0x22, 'I', '0', "I0", &S::answerList},
        {0x22, 'A', '0', "A0", &S::answerList},
        {0x22, 'P', 'U', "PU", &S::answerList},
        {0x22, 'P', 'D', "PD", &S::answerList},
        {0x22, 'S', 'U', "SU", &S::answerList},
        {0x22, 'P', 'V', "PV", &S::answerTableValues},
        {0x22, 'S', 'V', "SV", &S::answerTableValues},
        {0x22, 'P', 'M', "PM", &S::answerAllInOne},
        {0x22, 'A', 'X', "AX", &S::answerActivationStart},
        {0x22, 'A', 'S', "AS", &S::answerActivationStatus},
        {0x22, 'A', 'V', "AV", &S::answerActivationValues},
        {0x22, 'A', 'Q', "AQ", &S::answerActivationAnswer},
        {0x22, 'P', 'A', "PA", &S::answerEcho},
        {0x22, 'S', 'A', "SA", &S::answerEcho},
        {0x22, 'P', 'B', "PB", &S::answerEcho},
        {0x22, 'S', 'B', "SB", &S::answerEcho},
        {0x22, 'P', 'T', "PT", &S::answerEcho},
        {0x22, 'S', 'T', "ST", &S::answerEcho},
        {0x22, 'P', 'C', "PC", &S::answerEcho},
        {0x22, 'S', 'C', "SC", &S::answerEcho},
        {0x34, 0x4D, 0x57, "MUX", &S::answerMux},
        {0x34, 0x4D, 0x52, "MUXSTATE", &S::answerMuxState},
        {0x34, 0x47, 0x44, "CARD", &S::answerCard},
        {0x33, 0x53, 0x00, "CONNECTION", &S::answerConnection},
        {0x33, 0x52, 0x41, "RUNFILE", &S::answerCardFile},
        {0x33, 0x4C, 0x4E, "LOGFILE", &S::answerCardFile},
        {0x33, 0x43, 0x46, "LOGPATH", &S::answerCardFile},
        {0xAA, 0x42, 0x00, "SPEED", &S::answerSpeed},
        {0xAA, 0x57, 0x01, "WRITE", &S::answerWrite},
    };
    return rows;
}

// Turns one checked frame into its reply and sets the name that faults, pauses and the log go by.
// An empty result means silence. The mutex is held from the boot loader's turn through the
// handler, so handlers must not call the public getters that lock it.
QByteArray TModuleSimulator::answer(const QByteArray& frame, QString& name)
{
    static const QByteArray keepAlive = QByteArray::fromHex("5B2001000009 3F00C3");
    if (frame == keepAlive) {
        name = QStringLiteral("KEEPALIVE");
        // Eight bytes here and two of checksum give the 10 bytes that the length field 0x000A
        // states.
        QByteArray r = QByteArray::fromHex("5B0120 00000A 7F01");
        appendChecksum(r);
        return r;
    }
    const unsigned char* f = reinterpret_cast<const unsigned char*>(frame.constData());
    TSimRequest r;
    r.frame = frame;
    r.service = f[6];
    r.id1 = f[7];
    r.id2 = f[8];
    r.data = frame.mid(HEAD_LENGTH, frame.size() - HEAD_LENGTH - 2);
    // Shorter data gives item 0.
    r.parameter = r.data.size() >= 4 ? static_cast<unsigned char>(r.data.at(3)) : 0;

    QMutexLocker lock(&mutex);
    // The boot loader's frames come first: it is the one listening while
    // the module is being reprogrammed.
    bool programming = false;
    const QByteArray programmingReply = bootloader.answer(frame, name, programming);
    // While programming, the boot loader's reply is final even when empty, and the handler table
    // is not consulted.
    if (programming)
        return programmingReply;
    auto matches = [](int want, unsigned char got) { return want < 0 || want == got; };
    for (const HandlerRow& row : requestHandlers()) {
        if (matches(row.service, r.service) && matches(row.id1, r.id1) && matches(row.id2, r.id2)) {
            name = QString::fromLatin1(row.name);
            return (this->*row.handler)(r, name);
        }
    }
    name = QStringLiteral("UNKNOWN");
    return refusal(r.service, r.id1, r.id2);
}

QByteArray TModuleSimulator::reply(const TSimRequest& r, unsigned char service, const QByteArray& data)
{
    // Carrying the request's identifier bytes back shows the tester which request is answered.
    return buildReply(service, r.id1, r.id2, data);
}

QByteArray TModuleSimulator::answerPlain(const TSimRequest& r, QString&)
{
    // A positive answer is the request's service plus 0x40, so 0x22 becomes 0x62.
    return reply(r, static_cast<unsigned char>(r.service + 0x40));
}

QByteArray TModuleSimulator::answerEcho(const TSimRequest& r, QString&)
{
    return reply(r, 0x62, r.data);
}

// Builds a 68-byte block with nine serial characters from byte 40 and three identity numbers from
// byte 52. A short serial is filled up with '0', a longer one cut.
QByteArray TModuleSimulator::answerIdent(const TSimRequest&, QString&)
{
    QByteArray body(68, '\0');
    bool digits = true;
    for (int i = 0; i < 9; ++i) {
        const char c = i < sc.serial.size() ? sc.serial.at(i) : '0';
        body[40 + i] = c;
        digits = digits && c >= '0' && c <= '9';
    }
    // One non-digit in the serial switches two of the numbers to rotated bytes; the one at 56 is
    // never rotated. Note the order too: identity[2] goes before identity[1].
    putLe32(body, 52, sc.identity[0], !digits);
    putLe32(body, 56, sc.identity[2], false);
    putLe32(body, 60, sc.identity[1], !digits);
    return buildReply(0x94, 0x52, 0x00, body);
}

QByteArray TModuleSimulator::answerRelease(const TSimRequest& r, QString&)
{
    unsigned int bits;
    // Copies the stored bits unchanged instead of converting the value to an integer.
    std::memcpy(&bits, &sc.release, sizeof bits);
    return reply(r, 0x62, be32Bytes(bits));
}

QByteArray TModuleSimulator::answerVariant(const TSimRequest& r, QString&)
{
    return reply(r, 0x62, r.data.left(4).leftJustified(4, '\0'));
}

QByteArray TModuleSimulator::answerEcuList(const TSimRequest& r, QString&)
{
    QByteArray out;
    if (sc.ecus.isEmpty())
        out = QByteArray(4, static_cast<char>(0xFF));
    for (unsigned int e : std::as_const(sc.ecus))
        putBe32(out, e);
    // Long lists are cut so that the data and the 11 bytes around it fit the largest frame.
    return reply(r, 0x62, out.left(MAX_LENGTH - 11));
}

QByteArray TModuleSimulator::answerStatus(const TSimRequest& r, QString&)
{
    QByteArray out(4, '\0');
    out[1] = sc.initialMessage ? 1 : 0;
    out[3] = static_cast<char>(linked.load() ? 6 : 0);
    // A waiting key request takes over the byte that otherwise tells the link state, so its 1
    // replaces the 6 of a linked unit.
    if (keyRequestPending()) {
        out[2] = static_cast<char>(0xAA);
        out[3] = 1;
    }
    // Overrides come last and win over the computed bytes. Entries 0 to 2 belong to bytes 1 to 3,
    // and a negative entry leaves its byte alone.
    for (int i = 0; i < 3; ++i) {
        if (sc.statusOverride[i] >= 0)
            out[1 + i] = static_cast<char>(sc.statusOverride[i]);
    }
    return reply(r, 0x62, out);
}

QByteArray TModuleSimulator::answerStart(const TSimRequest& r, QString&)
{
    // Kind 0 links the control unit (unless it never answers); kinds 1, 2
    // and 3 leave it, and 2 and 3 reset the module, which forgets its image.
    linked = r.service == 0x22 && r.id2 == 0x10 && !sc.noLink;
    if (r.id2 == 0xFF)
        forgetSystem();
    return reply(r, r.service == 0x34 ? 0x74 : 0x62);
}

QByteArray TModuleSimulator::answerScanList(const TSimRequest& r, QString&)
{
    QByteArray out;
    for (const QByteArray& record : std::as_const(sc.scanRecords))
        out += record;
    return reply(r, 0x62, out.left(MAX_LENGTH - 11));
}

QByteArray TModuleSimulator::answerScanMessage(const TSimRequest& r, QString&)
{
    if (!sc.scanProgress.isEmpty()) {
        // Each request moves one step on and the last step then repeats: three steps are answered
        // as 0, 1, 2, 2 and so on.
        const int step = qMin(scanMessagesSinceLink, static_cast<int>(sc.scanProgress.size()) - 1);
        ++scanMessagesSinceLink;
        return reply(r, 0x62, simwire::messageBytes(sc.scanProgress.at(step)));
    }
    return reply(r, 0x62, simwire::messageBytes(sc.scanMessage));
}

QByteArray TModuleSimulator::answerEcuDataWrite(const TSimRequest& r, QString&)
{
    // The first data byte is not part of what lastEcuDataWritten() gives back.
    ecuDataWritten = r.data.mid(1);
    return reply(r, 0x62, QByteArray(1, '\x01'));
}

QByteArray TModuleSimulator::answerItemValue(const TSimRequest& r, QString&)
{
    const unsigned int bits = r.id1 == 'P' ? parameterBits(r.parameter) : stateBits(r.parameter);
    return reply(r, 0x62, be32Bytes(bits));
}

// Answers 20 bytes in each case: 0xFE while the value is held back, 0xFF for an unknown place or
// an empty text, else the text cut or filled with spaces.
QByteArray TModuleSimulator::answerInfo(const TSimRequest& r, QString&)
{
    const int p = r.parameter;
    // A value the module is still reading: every data byte 0xFE.
    if (infoHeld(p))
        return reply(r, 0x62, QByteArray(20, static_cast<char>(0xFE)));
    QByteArray t(20, static_cast<char>(0xFF));
    if (p < sc.infos.size() && !sc.infos.at(p).text.isEmpty()) {
        t = sc.infos.at(p).text.left(20);
        if (t.size() < 20)
            t.append(QByteArray(20 - t.size(), ' '));
    }
    return reply(r, 0x62, t);
}

// Decides whether an error is in the memory at this moment; both the error list and the flag in
// answerAllInOne() go by it. A timed error needs a link and lives from fromMs up to, not
// including, untilMs: with 1000 and 5000 it is there at 4999 ms and gone at 5000. A negative
// untilMs means no end.
bool TModuleSimulator::errorStored(const TSimError& e) const
{
    const qint64 now = nowMs();
    if (e.timed()) {
        if (!linked.load())
            return false;
        const qint64 since = now - linkStartedMs;
        if (since < e.fromMs || (e.untilMs >= 0 && since >= e.untilMs))
            return false;
    }
    if (!errorsErased)
        return true;
    // An error the control unit stored after the erase is a new one.
    const bool storedBefore = !e.timed() || linkStartedMs + e.fromMs <= erasedAtMs;
    // A negative delay means erased errors stay away; 0 brings them back at once.
    const bool back = sc.errorsBackAfterMs >= 0 && now - erasedAtMs >= sc.errorsBackAfterMs;
    return !storedBefore || back;
}

// The scenario's error list is not touched: only the moment is noted, and errorStored() compares
// against it. It takes no lock itself, so the caller must hold the mutex.
void TModuleSimulator::eraseStoredErrors()
{
    errorsErased = true;
    erasedAtMs = nowMs();
    ++erasedCount;
}

int TModuleSimulator::erasures() const
{
    QMutexLocker lock(&mutex);
    return erasedCount;
}

QByteArray TModuleSimulator::answerErrors(const TSimRequest& r, QString&)
{
    QByteArray out;
    for (const TSimError& e : std::as_const(sc.errors)) {
        if (!errorStored(e))
            continue;
        // Eight bytes per error, with the code as three bytes, high first: 0x012345 becomes 01 23
        // 45. Bytes 4 and 5 stay zero, and status2 stands before status1.
        QByteArray rec(8, '\0');
        rec[0] = e.threeByte ? 1 : 0;
        rec[1] = static_cast<char>((e.code >> 16) & 0xFF);
        rec[2] = static_cast<char>((e.code >> 8) & 0xFF);
        rec[3] = static_cast<char>(e.code & 0xFF);
        rec[6] = static_cast<char>(e.status2);
        rec[7] = static_cast<char>(e.status1);
        out += rec;
    }
    return reply(r, 0x62, out.left(MAX_LENGTH - 11));
}

// Serves seven lists, each entry as four bytes. Codes, units and decimals of the parameters come
// in the same order, so the tester can pair them by place; a request for an empty list gets a
// reply without data.
QByteArray TModuleSimulator::answerList(const TSimRequest& r, QString&)
{
    QByteArray out;
    const char a = static_cast<char>(r.id1), b = static_cast<char>(r.id2);
    if (a == 'P' && b == '0')
        for (const TSimParameter& x : std::as_const(sc.parameters))
            putBe32(out, static_cast<unsigned int>(x.code));
    if (a == 'S' && b == '0')
        for (const TSimState& x : std::as_const(sc.states))
            putBe32(out, static_cast<unsigned int>(x.code));
    if (a == 'I' && b == '0')
        for (const TSimInfo& x : std::as_const(sc.infos))
            putBe32(out, static_cast<unsigned int>(x.code));
    if (a == 'A' && b == '0')
        for (int x : std::as_const(sc.activations))
            putBe32(out, static_cast<unsigned int>(x));
    if (a == 'P' && b == 'U')
        for (const TSimParameter& x : std::as_const(sc.parameters))
            putBe32(out, static_cast<unsigned int>(x.unit));
    if (a == 'P' && b == 'D')
        for (const TSimParameter& x : std::as_const(sc.parameters))
            putBe32(out, static_cast<unsigned int>(x.decimals));
    if (a == 'S' && b == 'U')
        for (unsigned int x : std::as_const(sc.stateValues))
            putBe32(out, x);
    return reply(r, 0x62, out.left(MAX_LENGTH - 11));
}

QByteArray TModuleSimulator::answerTableValues(const TSimRequest& r, QString&)
{
    QByteArray out;
    const bool parameters = r.id1 == 'P';
    const int n = parameters ? sc.parameters.size() : sc.states.size();
    // Values follow the order of the code lists, so the place in the answer is the index.
    for (int i = 0; i < n; ++i)
        putBe32(out, parameters ? parameterBits(i) : stateBits(i));
    return reply(r, 0x62, out.left(MAX_LENGTH - 11));
}

QByteArray TModuleSimulator::answerAllInOne(const TSimRequest& r, QString&)
{
    QByteArray out(2, '\0');
    out[0] = sc.pmStatusWanted ? 1 : 0;
    out[1] = std::any_of(sc.errors.cbegin(), sc.errors.cend(), [this](const TSimError& e) { return errorStored(e); })
                 ? 1
                 : 0;
    const QByteArray& d = r.data;
    // The request holds pairs of kind and index, kind 1 for a parameter and anything else for a
    // state. 01 03 02 00 asks for parameter 3 and state 0 and gives 2 + 8 = 10 bytes. A last byte
    // without a partner is ignored.
    for (int i = 0; i + 1 < d.size(); i += 2) {
        const int index = static_cast<unsigned char>(d.at(i + 1));
        putBe32(out, d.at(i) == 1 ? parameterBits(index) : stateBits(index));
    }
    return reply(r, 0x62, out.left(MAX_LENGTH - 11));
}

QByteArray TModuleSimulator::answerMux(const TSimRequest& r, QString&)
{
    return reply(r, 0x74);
}

QByteArray TModuleSimulator::answerMuxState(const TSimRequest& r, QString&)
{
    QByteArray out(4, '\0');
    // Compared before counting: with muxReadyAfter at 2, the first two polls answer 0 and the
    // third answers 6.
    out[3] = static_cast<char>(muxPolls >= sc.muxReadyAfter ? 6 : 0);
    muxPolls++;
    return reply(r, 0x74, out);
}

QByteArray TModuleSimulator::answerCard(const TSimRequest& r, QString&)
{
    return sc.cardFile ? reply(r, 0x74) : refusal(r.service, r.id1, r.id2);
}

QByteArray TModuleSimulator::answerConnection(const TSimRequest& r, QString&)
{
    QByteArray out(4, '\0');
    out[3] = 16;
    return reply(r, 0x73, out);
}

QByteArray TModuleSimulator::answerCardFile(const TSimRequest& r, QString&)
{
    return reply(r, 0x73);
}

// Only notes the wanted speed; sendReply() makes the change once this answer is on its way. A
// request with fewer than four data bytes is confirmed without asking for a change.
QByteArray TModuleSimulator::answerSpeed(const TSimRequest& r, QString&)
{
    if (r.data.size() >= 4)
        pendingSpeed = static_cast<long>(be32(reinterpret_cast<const unsigned char*>(r.data.constData())));
    // Asked for the upload speed, the module makes ready for a new image.
    if (pendingSpeed == 115200)
        forgetSystem();
    return reply(r, 0xEA);
}
