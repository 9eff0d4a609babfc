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
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

using namespace TKvomFrame;

namespace {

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

void putLe32(QByteArray& d, int at, unsigned int v, bool rotate)
{
    for (int i = 0; i < 4; ++i) {
        unsigned char b = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
        d[at + i] = static_cast<char>(rotate ? rotl(b) : b);
    }
}

QByteArray refusal(unsigned char service, unsigned char a, unsigned char b)
{
    QByteArray data;
    data.append(static_cast<char>(a));
    data.append(static_cast<char>(b));
    data.append('\x22');
    data.append('\x00');
    return build(ADDR_TESTER, ADDR_MODULE, 0, 0x62, 0x7F, service, data);
}

QByteArray messageBytes(const TSimMessage& m)
{
    QByteArray d(24, '\0');
    if (!m.present) {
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

QString hex(const QByteArray& b)
{
    return QString::fromLatin1(b.toHex(' ').toUpper());
}

} // namespace

TModuleSimulator::TModuleSimulator()
{
    sc = TSimScenario::demo();
}

TModuleSimulator::~TModuleSimulator()
{
    stop();
}

bool TModuleSimulator::loadScenario(const QString& path, QString* error)
{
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

void TModuleSimulator::setScenario(const TSimScenario& scenario)
{
    QMutexLocker lock(&mutex);
    sc = scenario;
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
}

QList<QByteArray> TModuleSimulator::receivedFrames() const
{
    QMutexLocker lock(&mutex);
    return received;
}

void TModuleSimulator::clearReceived()
{
    QMutexLocker lock(&mutex);
    received.clear();
}

QByteArray TModuleSimulator::uploadedImage() const
{
    QMutexLocker lock(&mutex);
    return upload;
}

QByteArray TModuleSimulator::lastEcuDataWritten() const
{
    QMutexLocker lock(&mutex);
    return ecuDataWritten;
}

bool TModuleSimulator::start(const QString& linkName, QString* error)
{
    auto fail = [&](const QString& what) {
        if (error)
            *error = what;
        if (slaveFd >= 0)
            ::close(slaveFd);
        if (masterFd >= 0)
            ::close(masterFd);
        slaveFd = masterFd = -1;
        return false;
    };
    // Refused before `fail` is in play: it would close the running
    // emulator's pseudo-terminal under its worker.
    if (running.load()) {
        if (error)
            *error = QStringLiteral("already running");
        return false;
    }

    QString why;
    if (!TSimPty::open(masterFd, slaveFd, slave, true, why))
        return fail(why);
    const QByteArray name = slave.toLocal8Bit();

    link.clear();
    if (!linkName.isEmpty()) {
        const QByteArray target = linkName.toLocal8Bit();
        struct stat st;
        if (lstat(target.constData(), &st) == 0 && !S_ISLNK(st.st_mode))
            return fail(QStringLiteral("%1 exists and is not a symlink; left alone").arg(linkName));
        const QByteArray temp = target + ".modulesim." + QByteArray::number(getpid());
        ::unlink(temp.constData());
        if (::symlink(name, temp.constData()) != 0 || ::rename(temp.constData(), target.constData()) != 0) {
            ::unlink(temp.constData());
            return fail(QStringLiteral("cannot make the link %1").arg(linkName));
        }
        link = linkName;
    }

    stopFlag = false;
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

void TModuleSimulator::stop()
{
    if (!running.load() && !worker.joinable())
        return;
    stopFlag = true;
    if (worker.joinable())
        worker.join();
    running = false;
    if (!link.isEmpty()) {
        const QByteArray target = link.toLocal8Bit();
        char buf[256];
        const ssize_t n = ::readlink(target.constData(), buf, sizeof buf - 1);
        if (n > 0) {
            buf[n] = 0;
            if (slave == QString::fromLocal8Bit(buf))
                ::unlink(target.constData());
        }
        link.clear();
    }
    if (slaveFd >= 0)
        ::close(slaveFd);
    if (masterFd >= 0)
        ::close(masterFd);
    slaveFd = masterFd = -1;
}

bool TModuleSimulator::sendRaw(const QByteArray& bytes)
{
    if (masterFd < 0)
        return false;
    return writeAll(bytes.constData(), bytes.size());
}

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
        struct pollfd p;
        p.fd = masterFd;
        p.events = POLLIN;
        p.revents = 0;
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
        // An unfinished frame is dropped after the tester's own gap limit.
        if (!inbuf.isEmpty() && partialSince >= 0
            && nowMs() - partialSince > TKvomTiming::scaled(TKvomTiming::RX_FRAME_GAP_MS)) {
            bad++;
            inbuf.remove(0, 1);
            parseFrames();
        }
        tick();
    }
}

void TModuleSimulator::takeBytes(const unsigned char* data, int n)
{
    const QByteArray passed = filterIncoming(data, n);
    if (passed.isEmpty())
        return;
    inbuf.append(passed);
    noteIncoming(n);
    partialSince = nowMs();
    parseFrames();
}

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
        if (inbuf.size() < 6)
            break;
        const unsigned char* b = reinterpret_cast<const unsigned char*>(inbuf.constData());
        const int length = static_cast<int>(be16(b + 4));
        if (length < HEAD_LENGTH || length > MAX_LENGTH || b[1] != ADDR_MODULE || b[2] != ADDR_TESTER) {
            bad++;
            inbuf.remove(0, 1);
            continue;
        }
        if (inbuf.size() < length)
            break;
        const QByteArray frame = inbuf.left(length);
        const bool ok = frame == keepAlive
                        || (length >= HEAD_LENGTH + 2 && checksum(b, length - 2) == be16(b + length - 2));
        if (!ok) {
            bad++;
            inbuf.remove(0, length);
            continue;
        }
        inbuf.remove(0, length);
        handleFrame(frame);
    }
    partialSince = inbuf.isEmpty() ? -1 : partialSince;
}

void TModuleSimulator::handleFrame(const QByteArray& frame)
{
    {
        QMutexLocker lock(&mutex);
        if (received.size() < 10000)
            received.append(frame);
    }
    if (verbose.load()) {
        std::printf("modulesim: <- %s\n", qPrintable(hex(frame)));
        std::fflush(stdout);
    }
    // A module held in reset hears nothing.
    if (!answering.load() || inReset.load())
        return;
    QString name;
    QByteArray reply = answer(frame, name);
    adjustAnswer(frame, name, reply);
    sendReply(reply, name);
}

void TModuleSimulator::sendReply(QByteArray reply, const QString& name)
{
    QByteArray garbage;
    int gapMs = -1;
    bool slow;
    {
        QMutexLocker lock(&mutex);
        TSimFaults& f = sc.faults;
        auto hit = [&](TSimFault& fault) {
            if (!fault.matches(name))
                return false;
            if (fault.remaining > 0)
                fault.remaining--;
            return true;
        };
        if (hit(f.silent)) {
            pendingSpeed = -1;
            return;
        }
        if (hit(f.refuse))
            reply = refusal(0, 0, 0);
        if (hit(f.wrongAddress) && reply.size() >= HEAD_LENGTH) {
            reply[1] = static_cast<char>(ADDR_MODULE);
            reply[2] = static_cast<char>(ADDR_TESTER);
            reply.chop(2);
            appendChecksum(reply);
        }
        if (hit(f.overlong) && reply.size() >= 6) {
            reply[4] = 0x05;
            reply[5] = 0x00;
        }
        if (hit(f.corrupt) && !reply.isEmpty())
            reply[reply.size() - 1] = static_cast<char>(reply.at(reply.size() - 1) + 1);
        if (hit(f.garbage))
            garbage = f.garbageBytes;
        if (hit(f.gap))
            gapMs = f.gapMs;
        slow = f.slowLine;
        if (!reply.isEmpty() && answered.size() < 100000)
            answered.append(name);
    }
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
    const bool switchSpeed = newSpeed > 0 && reply.size() > 6 && static_cast<unsigned char>(reply.at(6)) == 0xEA;
    if (gapMs >= 0 && out.size() > garbage.size() + 6) {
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

QByteArray TModuleSimulator::answer(const QByteArray& frame, QString& name)
{
    static const QByteArray keepAlive = QByteArray::fromHex("5B2001000009 3F00C3");
    if (frame == keepAlive) {
        name = QStringLiteral("KEEPALIVE");
        QByteArray r = QByteArray::fromHex("5B0120 00000A 7F01");
        appendChecksum(r);
        return r;
    }
    const unsigned char* f = reinterpret_cast<const unsigned char*>(frame.constData());
    const unsigned char s = f[6], a = f[7], b = f[8];
    const QByteArray d = frame.mid(HEAD_LENGTH, frame.size() - HEAD_LENGTH - 2);
    const unsigned char p = d.size() >= 4 ? static_cast<unsigned char>(d.at(3)) : 0;

    QMutexLocker lock(&mutex);
    bool programming = false;
    const QByteArray programmingReply = answerProgramming(frame, name, programming);
    if (programming)
        return programmingReply;
    auto reply = [&](unsigned char service, const QByteArray& data = QByteArray()) {
        return buildReply(service, a, b, data);
    };
    auto be = [](unsigned int v) {
        QByteArray out;
        putBe32(out, v);
        return out;
    };

    if (s == 0x54 && a == 0x52 && b == 0x00) {
        name = QStringLiteral("IDENT");
        QByteArray body(68, '\0');
        bool digits = true;
        for (int i = 0; i < 9; ++i) {
            const char c = i < sc.serial.size() ? sc.serial.at(i) : '0';
            body[40 + i] = c;
            digits = digits && c >= '0' && c <= '9';
        }
        putLe32(body, 52, sc.identity[0], !digits);
        putLe32(body, 56, sc.identity[2], false);
        putLe32(body, 60, sc.identity[1], !digits);
        return buildReply(0x94, 0x52, 0x00, body);
    }
    if (s == 0x22 && a == 0x3F) {
        switch (b) {
        case 0x20: {
            name = QStringLiteral("RELEASE");
            unsigned int bits;
            std::memcpy(&bits, &sc.release, sizeof bits);
            return reply(0x62, be(bits));
        }
        case 0x76:
            name = QStringLiteral("VARIANT");
            return reply(0x62, d.left(4).leftJustified(4, '\0'));
        case 0x63: {
            name = QStringLiteral("ECULIST");
            QByteArray out;
            if (sc.ecus.isEmpty())
                out = QByteArray(4, static_cast<char>(0xFF));
            for (unsigned int e : std::as_const(sc.ecus))
                putBe32(out, e);
            return reply(0x62, out.left(MAX_LENGTH - 11));
        }
        case 0x58:
            name = QStringLiteral("ECUSELECT");
            return reply(0x62);
        case 0x52:
            name = QStringLiteral("SCANCHOICE");
            return reply(0x62);
        case 0x00: {
            name = QStringLiteral("STATUS");
            QByteArray out(4, '\0');
            out[1] = sc.initialMessage ? 1 : 0;
            out[3] = static_cast<char>(linked.load() ? 6 : 0);
            if (keyRequestPending()) {
                out[2] = static_cast<char>(0xAA);
                out[3] = 1;
            }
            for (int i = 0; i < 3; ++i) {
                if (sc.statusOverride[i] >= 0)
                    out[1 + i] = static_cast<char>(sc.statusOverride[i]);
            }
            return reply(0x62, out);
        }
        case 0x10:
            name = QStringLiteral("START0");
            linked = true;
            return reply(0x62);
        case 0x80:
            name = QStringLiteral("START1");
            linked = false;
            return reply(0x62);
        case 0xFF:
            name = QStringLiteral("START2");
            linked = false;
            return reply(0x62);
        case 0x51: {
            name = QStringLiteral("SCANLIST");
            QByteArray out;
            for (const QByteArray& r : std::as_const(sc.scanRecords))
                out += r;
            return reply(0x62, out.left(MAX_LENGTH - 11));
        }
        default:
            break;
        }
    }
    if (s == 0x22 && a == 0x00 && b == 0x02) {
        name = QStringLiteral("SCANMSG");
        return reply(0x62, messageBytes(sc.scanMessage));
    }
    if (s == 0x22 && a == 0x00 && b == 0x01) {
        name = QStringLiteral("MSG");
        return reply(0x62, messageBytes((activationRunning || sc.initialMessage) ? sc.activationMessage : TSimMessage()));
    }
    if (s == 0x22 && a == 0x41 && b == 0x55) {
        name = QStringLiteral("ECUDATA");
        return reply(0x62, sc.ecuData);
    }
    if (s == 0x22 && a == 0x41 && b == 0x44) {
        name = QStringLiteral("ECUDATAW");
        ecuDataWritten = d.mid(1);
        return reply(0x62, QByteArray(1, '\x01'));
    }
    if (s == 0x22 && a == 0x41 && b == 0x4B)
        return answerKeyRow(d, name);
    if (s == 0x22) {
        const char ids[3] = {static_cast<char>(a), static_cast<char>(b), 0};
        const QString id = QString::fromLatin1(ids);
        name = id;
        auto valueOfParameter = [&](int i) { return parameterBits(i); };
        auto valueOfState = [&](int i) { return stateBits(i); };
        if (id == QLatin1String("PX"))
            return reply(0x62, be(valueOfParameter(p)));
        if (id == QLatin1String("SX"))
            return reply(0x62, be(valueOfState(p)));
        if (id == QLatin1String("IX")) {
            QByteArray t(20, static_cast<char>(0xFF));
            if (p < sc.infos.size() && !sc.infos.at(p).text.isEmpty()) {
                t = sc.infos.at(p).text.left(20);
                if (t.size() < 20)
                    t.append(QByteArray(20 - t.size(), ' '));
            }
            return reply(0x62, t);
        }
        if (id == QLatin1String("EV")) {
            QByteArray out;
            for (const TSimError& e : std::as_const(sc.errors)) {
                QByteArray rec(8, '\0');
                rec[0] = e.threeByte ? 1 : 0;
                rec[1] = static_cast<char>((e.code >> 16) & 0xFF);
                rec[2] = static_cast<char>((e.code >> 8) & 0xFF);
                rec[3] = static_cast<char>(e.code & 0xFF);
                rec[6] = static_cast<char>(e.status2);
                rec[7] = static_cast<char>(e.status1);
                out += rec;
            }
            return reply(0x62, out.left(MAX_LENGTH - 11));
        }
        if (id == QLatin1String("P0") || id == QLatin1String("S0") || id == QLatin1String("I0")
            || id == QLatin1String("A0") || id == QLatin1String("PU") || id == QLatin1String("PD")
            || id == QLatin1String("SU")) {
            QByteArray out;
            if (id == QLatin1String("P0"))
                for (const TSimParameter& x : std::as_const(sc.parameters))
                    putBe32(out, static_cast<unsigned int>(x.code));
            if (id == QLatin1String("S0"))
                for (const TSimState& x : std::as_const(sc.states))
                    putBe32(out, static_cast<unsigned int>(x.code));
            if (id == QLatin1String("I0"))
                for (const TSimInfo& x : std::as_const(sc.infos))
                    putBe32(out, static_cast<unsigned int>(x.code));
            if (id == QLatin1String("A0"))
                for (int x : std::as_const(sc.activations))
                    putBe32(out, static_cast<unsigned int>(x));
            if (id == QLatin1String("PU"))
                for (const TSimParameter& x : std::as_const(sc.parameters))
                    putBe32(out, static_cast<unsigned int>(x.unit));
            if (id == QLatin1String("PD"))
                for (const TSimParameter& x : std::as_const(sc.parameters))
                    putBe32(out, static_cast<unsigned int>(x.decimals));
            if (id == QLatin1String("SU"))
                for (unsigned int x : std::as_const(sc.stateValues))
                    putBe32(out, x);
            return reply(0x62, out.left(MAX_LENGTH - 11));
        }
        if (id == QLatin1String("PV") || id == QLatin1String("SV")) {
            QByteArray out;
            const int n = id == QLatin1String("PV") ? sc.parameters.size() : sc.states.size();
            for (int i = 0; i < n; ++i)
                putBe32(out, id == QLatin1String("PV") ? valueOfParameter(i) : valueOfState(i));
            return reply(0x62, out.left(MAX_LENGTH - 11));
        }
        if (id == QLatin1String("PM")) {
            QByteArray out(2, '\0');
            out[0] = sc.pmStatusWanted ? 1 : 0;
            out[1] = sc.errors.isEmpty() ? 0 : 1;
            for (int i = 0; i + 1 < d.size(); i += 2) {
                const int index = static_cast<unsigned char>(d.at(i + 1));
                putBe32(out, d.at(i) == 1 ? valueOfParameter(index) : valueOfState(index));
            }
            return reply(0x62, out.left(MAX_LENGTH - 11));
        }
        if (id == QLatin1String("AX")) {
            activationRunning = true;
            return reply(0x62, d);
        }
        if (id == QLatin1String("AS")) {
            if (p == 128)
                activationRunning = false;
            QByteArray out(4, '\0');
            out[3] = static_cast<char>(activationRunning ? 0 : 3);
            return reply(0x62, out);
        }
        if (id == QLatin1String("AV")) {
            QByteArray out(6, '\0');
            out.append('\0');
            out.append('\x03');
            const float v1 = 1.5f, v3 = 3.5f, v2 = 2.5f;
            unsigned int bits;
            std::memcpy(&bits, &v1, 4);
            putBe32(out, bits);
            std::memcpy(&bits, &v3, 4);
            putBe32(out, bits);
            std::memcpy(&bits, &v2, 4);
            putBe32(out, bits);
            return reply(0x62, out);
        }
        if (id == QLatin1String("AQ") || id == QLatin1String("PA") || id == QLatin1String("SA")
            || id == QLatin1String("PB") || id == QLatin1String("SB") || id == QLatin1String("PT")
            || id == QLatin1String("ST") || id == QLatin1String("PC") || id == QLatin1String("SC"))
            return reply(0x62, d);
    }
    if (s == 0x34 && a == 0x4D && b == 0x57) {
        name = QStringLiteral("MUX");
        return reply(0x74);
    }
    if (s == 0x34 && a == 0x4D && b == 0x52) {
        name = QStringLiteral("MUXSTATE");
        QByteArray out(4, '\0');
        out[3] = static_cast<char>(muxPolls >= sc.muxReadyAfter ? 6 : 0);
        muxPolls++;
        return reply(0x74, out);
    }
    if (s == 0x34 && a == 0x47 && b == 0x44) {
        name = QStringLiteral("CARD");
        return sc.cardFile ? reply(0x74) : refusal(s, a, b);
    }
    if (s == 0x34 && a == 0x3F && b == 0xFF) {
        name = QStringLiteral("START3");
        linked = false;
        return reply(0x74);
    }
    if (s == 0x33 && a == 0x53 && b == 0x00) {
        name = QStringLiteral("CONNECTION");
        QByteArray out(4, '\0');
        out[3] = 16;
        return reply(0x73, out);
    }
    if (s == 0x33 && ((a == 0x52 && b == 0x41) || (a == 0x4C && b == 0x4E) || (a == 0x43 && b == 0x46))) {
        name = a == 0x52 ? QStringLiteral("RUNFILE") : a == 0x4C ? QStringLiteral("LOGFILE") : QStringLiteral("LOGPATH");
        return reply(0x73);
    }
    if (s == 0xAA && a == 0x42 && b == 0x00) {
        name = QStringLiteral("SPEED");
        if (d.size() >= 4)
            pendingSpeed = static_cast<long>(be32(reinterpret_cast<const unsigned char*>(d.constData())));
        // Asked for the upload speed, the module makes ready for a new image.
        if (pendingSpeed == 115200) {
            upload.clear();
            writes = 0;
        }
        return reply(0xEA);
    }
    if (s == 0xAA && a == 0x57 && b == 0x01)
        return answerWrite(d, name);
    name = QStringLiteral("UNKNOWN");
    return refusal(s, a, b);
}
