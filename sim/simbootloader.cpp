// The module's boot loader as the emulator plays it: the programming frames
// (reset, stay-alive, erase, erase status, write) are echoed with their
// sequence number, erased blocks stay busy for a few status polls, and what
// is written is kept for the tests.

#include "link/kvomframe.h"
#include "link/kvomtiming.h"
#include "sim/simbootloader.h"

#include <chrono>

using namespace TKvomFrame;

namespace {

// The steady clock never runs backwards, so a change of the system time cannot stretch or cut the
// announcement window.
qint64 bootNowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The boot loader starts a moment after its reset and announces itself for
// as long as the tester may wait for it.
constexpr int ANNOUNCE_DELAY_MS = 50;
constexpr int ANNOUNCE_SPAN_MS = 3000;
constexpr int ANNOUNCE_EVERY_MS = 20;

} // namespace

// The write count restarts at 0, so busyWriteAt and silentWriteAt number the writes from the
// latest configure.
void TSimBootloaderDevice::configure(const TSimBootloader& settings)
{
    boot = settings;
    programWriteCount = 0;
    programWrites.clear();
    erased.clear();
    braces = 0;
    eraseBusyLeft = 0;
}

void TSimBootloaderDevice::takeBytes(const unsigned char* data, int n)
{
    // The first '}' closes the window and so ends the loop: "}}" in one window adds one to braces,
    // and a '}' outside a window adds none.
    for (int i = 0; i < n && announceUntil > 0; ++i) {
        if (data[i] == '}') {
            braces++;
            announceUntil = 0;
        }
    }
}

bool TSimBootloaderDevice::announceDue(qint64 now)
{
    if (announceUntil <= 0)
        return false;
    if (now > announceUntil) {
        announceUntil = 0;
        return false;
    }
    if (now < nextAnnounce)
        return false;
    // A true result books the next slot, so the caller has to send the byte. After a true at 1000
    // the next comes at 1020 or later, and slots missed by a late call are not made up.
    nextAnnounce = now + ANNOUNCE_EVERY_MS;
    return true;
}

// The head is read by index without a length check, so the caller must pass a whole frame with its
// two closing bytes.
QByteArray TSimBootloaderDevice::answer(const QByteArray& frame, QString& name, bool& handled)
{
    handled = false;
    const unsigned char* f = reinterpret_cast<const unsigned char*>(frame.constData());
    const unsigned char seq = f[3], s = f[6], a = f[7], b = f[8];
    const QByteArray d = frame.mid(HEAD_LENGTH, frame.size() - HEAD_LENGTH - 2);
    auto echo = [&](const QByteArray& data = QByteArray()) {
        return build(ADDR_TESTER, ADDR_MODULE, seq, static_cast<unsigned char>(s + 0x40), a, b, data);
    };
    auto word = [](unsigned int v) {
        QByteArray out;
        putBe32(out, v);
        return out;
    };

    if (s == 0xAA && a == 0x4B && b == 0x00) {
        handled = true;
        name = QStringLiteral("BOOTRESET");
        if (boot.announce) {
            const qint64 now = bootNowMs();
            nextAnnounce = now + TKvomTiming::scaled(ANNOUNCE_DELAY_MS);
            announceUntil = nextAnnounce + TKvomTiming::scaled(ANNOUNCE_SPAN_MS);
        }
        return echo();
    }
    if (s == 0x3F && a == 0x30 && b == 0x30) {
        handled = true;
        name = QStringLiteral("STAYALIVE");
        return echo();
    }
    // This test must stay ahead of the general erase below, which matches the same frame and would
    // record a status poll as block 15 (0x3F - 0x30).
    if (s == 0xAA && a == 0x45 && b == 0x3F) {
        handled = true;
        name = QStringLiteral("ERASESTATUS");
        // Read before the countdown, so eraseBusyPolls = 2 gives 1, 1, then 0.
        const unsigned int busy = eraseBusyLeft > 0 ? 1 : 0;
        if (eraseBusyLeft > 0)
            eraseBusyLeft--;
        return echo(word(busy));
    }
    if (s == 0xAA && a == 0x45) {
        handled = true;
        name = QStringLiteral("ERASE");
        erased.append(static_cast<int>(b) - '0');
        eraseBusyLeft = boot.eraseBusyPolls;
        return echo();
    }
    if (s == 0xAA && a == 0x57 && b == 0x00) {
        handled = true;
        name = QStringLiteral("PWRITE");
        // Silent and short writes are counted too, so a write repeated after silence has the next
        // index and is answered.
        const int index = programWriteCount++;
        if (index == boot.silentWriteAt)
            return QByteArray();
        if (d.size() >= 4) {
            TSimProgramWrite w;
            w.address = be32(reinterpret_cast<const unsigned char*>(d.constData()));
            w.data = d.mid(4);
            programWrites.append(w);
        }
        unsigned int busy = 0;
        if (index == boot.busyWriteAt) {
            busy = 1;
            // The next status poll also reports busy, whatever was left of an erase; the data is
            // kept all the same.
            eraseBusyLeft = 1;
        }
        return echo(word(busy));
    }
    return QByteArray();
}
