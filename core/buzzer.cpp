#include "core/buzzer.h"

#include <QFile>
#include <QMutex>

#include <cstdint>
#include <cstring>

namespace {
QMutex& deviceLock()
{
    static QMutex lock;
    return lock;
}
QString& devicePath()
{
    static QString path = QStringLiteral("/dev/buzzer");
    return path;
}
} // namespace

QString buzzerDevice()
{
    QMutexLocker guard(&deviceLock());
    return devicePath();
}

void setBuzzerDevice(const QString& path)
{
    QMutexLocker guard(&deviceLock());
    devicePath() = path;
}

bool buzzerBeep(int frequency, int duration)
{
    // Opened without creating or truncating: a missing device stays missing.
    // Appending changes nothing on the device and lets a plain file stand in
    // for it, one record per sound.
    QFile device(buzzerDevice());
    if (!device.exists() || !device.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered
                                                  | QIODevice::ExistingOnly))
        return false;
    const std::int32_t values[2] = {std::int32_t(frequency), std::int32_t(duration)};
    char record[sizeof values];
    std::memcpy(record, values, sizeof values);
    const bool written = device.write(record, sizeof record) == qint64(sizeof record);
    device.close();
    return written;
}
