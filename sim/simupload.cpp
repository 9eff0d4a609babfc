// The emulator's side of the system upload: it keeps what the tester writes
// from 0xC80000 on, and can ask for a block again, refuse one or fall silent
// in the middle of an upload.

#include "link/kvomframe.h"
#include "sim/modulesim.h"

#include <QMutexLocker>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <unistd.h>

using namespace TKvomFrame;

namespace {

qint64 nowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

QByteArray TModuleSimulator::answerWrite(const TSimRequest& r, QString& name)
{
    const QByteArray& d = r.data;
    name = QStringLiteral("WRITE");
    const int index = writes++;
    if (d.size() >= 4) {
        const unsigned int address = be32(reinterpret_cast<const unsigned char*>(d.constData()));
        const QByteArray block = d.mid(4);
        if (address >= UPLOAD_BASE
            && address - UPLOAD_BASE + static_cast<unsigned int>(block.size()) <= static_cast<unsigned int>(UPLOAD_MAX)) {
            const int at = static_cast<int>(address - UPLOAD_BASE);
            if (upload.size() < at + block.size())
                upload.resize(at + block.size(), '\xFF');
            std::memcpy(upload.data() + at, block.constData(), static_cast<size_t>(block.size()));
        }
    }
    // The first block names the system; its own upload faults count from
    // that very write.
    noteUploadedSystem();
    if (sc.uploadSilentFrom >= 0 && index >= sc.uploadSilentFrom)
        return QByteArray();
    // The worker holds this answer for the pause (holdForPause).
    if (index == sc.uploadPauseAt && sc.uploadPauseMs > 0 && !pauseServed.exchange(true))
        pauseDueMs = sc.uploadPauseMs;
    if (index == sc.uploadRefuseAt) {
        QByteArray data;
        data.append('\x57');
        data.append('\x01');
        data.append('\x22');
        data.append('\x00');
        return build(ADDR_TESTER, ADDR_MODULE, 0, 0x62, 0x7F, 0xAA, data);
    }
    const char status = sc.uploadZeroStatus.contains(index) ? '\x00' : '\x01';
    return buildReply(0xEA, 0x57, 0x01, QByteArray(1, status));
}

void TModuleSimulator::clearUploadedImage()
{
    QMutexLocker lock(&mutex);
    forgetSystem();
}

int TModuleSimulator::uploadWrites() const
{
    QMutexLocker lock(&mutex);
    return writes;
}

void TModuleSimulator::noteIncoming(int bytes)
{
    bool slow;
    {
        QMutexLocker lock(&mutex);
        slow = sc.faults.slowLine;
    }
    const long s = speed.load();
    if (!slow || s <= 0)
        return;
    const qint64 now = nowUs();
    if (incomingUntilUs < now)
        incomingUntilUs = now;
    incomingUntilUs += static_cast<qint64>(bytes) * 10 * 1000000LL / s;
}

void TModuleSimulator::waitIncoming(int bytes)
{
    const long s = speed.load();
    const qint64 now = nowUs();
    qint64 until = std::max(incomingUntilUs, now);
    if (s > 0)
        until += static_cast<qint64>(bytes) * 10 * 1000000LL / s;
    if (until > now)
        usleep(static_cast<useconds_t>(until - now));
}
