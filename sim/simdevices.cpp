// TModuleSimulator's side of the radio and the boot loader: their settings,
// what they recorded, and the bytes on the line outside module frames.

#include "sim/modulesim.h"

#include <QMutexLocker>

#include <chrono>

namespace {

qint64 devicesNowMs()
{
    using namespace std::chrono;
    // Must stay the same clock and unit as the boot loader's own, since tick compares this time
    // with the window that answer set.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

void TModuleSimulator::setRadioMode(bool on, const TSimRadio& settings)
{
    QMutexLocker lock(&mutex);
    radio.configure(on, settings);
}

bool TModuleSimulator::radioMode() const
{
    QMutexLocker lock(&mutex);
    return radio.isOn();
}

bool TModuleSimulator::radioInCommandMode() const
{
    QMutexLocker lock(&mutex);
    return radio.inCommandMode();
}

QStringList TModuleSimulator::radioConnections() const
{
    QMutexLocker lock(&mutex);
    return simcopy::unshared(radio.connections());
}

QStringList TModuleSimulator::radioCommands() const
{
    QMutexLocker lock(&mutex);
    return simcopy::unshared(radio.commands());
}

QList<QByteArray> TModuleSimulator::radioByteCommands() const
{
    QMutexLocker lock(&mutex);
    return simcopy::unshared(radio.byteCommands());
}

int TModuleSimulator::radioSpeedCode() const
{
    QMutexLocker lock(&mutex);
    return radio.speedCode();
}

int TModuleSimulator::radioResets() const
{
    QMutexLocker lock(&mutex);
    return radio.resets();
}

void TModuleSimulator::setBootloader(const TSimBootloader& settings)
{
    QMutexLocker lock(&mutex);
    bootloader.configure(settings);
}

QList<TModuleSimulator::ProgramWrite> TModuleSimulator::programmingWrites() const
{
    QMutexLocker lock(&mutex);
    // The list returned is a snapshot: Qt shares its data until one side changes it, so later
    // writes do not appear in it.
    return bootloader.writes();
}

QList<int> TModuleSimulator::erasedBlocks() const
{
    QMutexLocker lock(&mutex);
    return bootloader.erasedBlocks();
}

int TModuleSimulator::bootloaderAnswers() const
{
    QMutexLocker lock(&mutex);
    return bootloader.answers();
}

// With the radio off the bytes come back unchanged, and a '}' is noted by the boot loader but not
// removed. With the radio on, the radio decides what passes and the boot loader sees nothing here.
QByteArray TModuleSimulator::filterIncoming(const unsigned char* data, int n)
{
    QByteArray passed;
    QByteArray out;  // the radio's answers
    {
        QMutexLocker lock(&mutex);
        if (!radio.isOn()) {
            // Only the boot loader looks at bytes outside frames.
            bootloader.takeBytes(data, n);
            return QByteArray(reinterpret_cast<const char*>(data), n);
        }
        // The state of inbuf is read under the same lock as the radio's work, so the two belong to
        // one moment.
        passed = radio.takeBytes(data, n, inbuf.isEmpty(), out);
    }
    // Sent after the lock is released, so a slow write does not hold up the threads that read the
    // simulator's state.
    if (!out.isEmpty())
        writeAll(out.constData(), out.size());
    return passed;
}

void TModuleSimulator::tick()
{
    bool send;
    {
        QMutexLocker lock(&mutex);
        // Asking uses up the slot, so ask once per tick and send on true. At most one '[' goes out
        // per call, so ticks further apart than the announcement interval thin out the
        // announcements.
        send = bootloader.announceDue(devicesNowMs());
    }
    if (send)
        writeAll("[", 1);
}
