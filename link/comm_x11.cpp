/*
 * Opens serial devices as raw lines and reads, writes and polls them without blocking reads.
 * PortOpen finds or creates the device's entry in a process-wide list, so ports on the same device
 * share one descriptor, and PortClose gives up that share. SIGIO clears a flag common to the
 * process; the read methods take it as a hint and otherwise ask the descriptor how many bytes
 * wait. Transfers need a successful PortOpen first and report a closed port through their return
 * value.
 */
#include "link/comm_x11.h"
#include "link/linklog.h"

#include "core/sleeper.h"
#include "core/guithread.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

std::atomic<int> wait_flag{1};

extern "C" void signal_handler_IO(int)
{
    // Nothing but an atomic store, since a signal handler must not lock, allocate or log.
    wait_flag.store(0);
}

// The list owns its entries: PortOpen creates them and the PortClose of the last user deletes
// them, both under handleListMutex.
QList<TDeviceHandle*> TCommPort::m_listDeviceHandles;

namespace {

QMutex& handleListMutex()
{
    static QMutex m;
    return m;
}

// What the port layer does, on the serial category's debug output (off
// unless enabled).
void trace(const QByteArray& line)
{
    qCDebug(lcSerial, "%s", line.constData());
}

// On an unlisted speed code stays unset, so the caller must test the result before using it.
bool speedCode(long speed, speed_t& code)
{
    switch (speed) {
    case 0: code = B0; return true;
    case 50: code = B50; return true;
    case 75: code = B75; return true;
    case 110: code = B110; return true;
    case 134: code = B134; return true;
    case 150: code = B150; return true;
    case 200: code = B200; return true;
    case 300: code = B300; return true;
    case 600: code = B600; return true;
    case 1200: code = B1200; return true;
    case 1800: code = B1800; return true;
    case 2400: code = B2400; return true;
    case 4800: code = B4800; return true;
    case 9600: code = B9600; return true;
    case 19200: code = B19200; return true;
    case 38400: code = B38400; return true;
    case 57600: code = B57600; return true;
    case 115200: code = B115200; return true;
    case 230400: code = B230400; return true;
    default: return false;
    }
}

void installSigioHandler()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = signal_handler_IO;
    sigemptyset(&action.sa_mask);
    // Restart interrupted calls: the notification may land in any thread of
    // the process, and a file read or a process wait elsewhere must not fail
    // because a serial byte arrived.
    action.sa_flags = SA_RESTART;
    sigaction(SIGIO, &action, nullptr);
}

} // namespace

TCommPort::TCommPort()
{
    std::memset(&settings, 0, sizeof settings);
}

TCommPort::~TCommPort()
{
    PortClose();
}

QString TCommPort::deviceName(int index, const QString& name)
{
    if (!name.isEmpty())
        return name;
    const char* env = std::getenv("SERIAL_PORT_NAME");
    if (env)
        return QString::fromLocal8Bit(env) + QString::number(index - 1);
    return QStringLiteral("/dev/ttySA%1").arg(index);
}

int TCommPort::handleCount()
{
    QMutexLocker lock(&handleListMutex());
    return m_listDeviceHandles.size();
}

// A failure leaves the port closed with fd at -1. When the device is already open, the line
// settings are still applied again, so the latest opener's speed and format hold for every port
// sharing the descriptor.
int TCommPort::PortOpen(int index, long speed, char parity, int dataBits, int stopBits, const char* name)
{
    openResult = -1;
    if (opened || fd >= 0)
        PortClose();

    const QByteArray device = deviceName(index, name ? QString::fromLocal8Bit(name) : QString()).toLocal8Bit();
    // A longer name cannot be kept whole; opening a cut name could reach
    // another device.
    if (device.isEmpty() || device.size() > MAX_NAME)
        return -1;

    {
        // Held over both the search and the open; otherwise two ports opening the same device at
        // once could each add an entry.
        QMutexLocker lock(&handleListMutex());
        TDeviceHandle* entry = nullptr;
        for (TDeviceHandle* h : m_listDeviceHandles) {
            if (device == h->deviceName) {
                entry = h;
                break;
            }
        }
        if (entry) {
            trace("TCommPort::PortOpen > serial port: " + device + " already has the assigned handle: "
                  + QByteArray::number(entry->fileDescriptor));
            entry->users++;
            fd = entry->fileDescriptor;
        } else {
            trace("TCommPort::PortOpen > opening a new handle for serial port: " + device);
            // O_NOCTTY keeps the line from becoming the controlling terminal, O_NONBLOCK keeps the
            // open from waiting for a carrier, and O_CLOEXEC keeps child processes from inheriting
            // the descriptor.
            const int d = ::open(device.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (d < 0) {
                trace("TCommPort::PortOpen > failed opening new handle");
                return -1;
            }
            entry = new TDeviceHandle;
            std::memcpy(entry->deviceName, device.constData(), static_cast<size_t>(device.size()));
            entry->deviceName[device.size()] = 0;
            entry->fileDescriptor = d;
            entry->users = 1;
            m_listDeviceHandles.append(entry);
            trace("TCommPort::PortOpen > handle: " + QByteArray::number(d) + " successfully assigned");
            fd = d;
        }
    }
    std::memcpy(portName, device.constData(), static_cast<size_t>(device.size()));
    portName[device.size()] = 0;

    if (fd < 0)
        return -1;

    // Must come before FASYNC is set: the default action of SIGIO ends the process.
    installSigioHandler();
    fcntl(fd, F_SETOWN, getpid());
    // F_SETFL replaces the status flags, so O_NONBLOCK from the open ends here. From then on the
    // zero VMIN and VTIME of lineSettings make reads return at once.
    fcntl(fd, F_SETFL, FASYNC);

    trace("TCommPort::PortOpen > opening serial port: " + device + " <-");

    if (tcgetattr(fd, &settings) != 0)
        std::memset(&settings, 0, sizeof settings);
    lineSettings(settings, speed, parity, dataBits, stopBits);
    tcsetattr(fd, TCSANOW, &settings);

    opened = true;
    openResult = 0;
    return 0;
}

void TCommPort::lineSettings(struct termios& t, long speed, char parity, int dataBits, int stopBits)
{
    speed_t code;
    // An unknown speed leaves the one already in t.
    if (speedCode(speed, code)) {
        cfsetispeed(&t, code);
        cfsetospeed(&t, code);
    }
    t.c_cflag &= ~(PARENB | PARODD | CSTOPB | CSIZE | CRTSCTS);
    // 'O' gives odd parity, 'N' none, and any other character even. Likewise any stopBits but 2
    // means one, and any dataBits but 7 means eight.
    if (parity == 'O')
        t.c_cflag |= PARENB | PARODD;
    else if (parity != 'N')
        t.c_cflag |= PARENB;
    if (stopBits == 2)
        t.c_cflag |= CSTOPB;
    t.c_cflag |= (dataBits == 7) ? CS7 : CS8;
    // CLOCAL ignores the modem lines, so a missing carrier does not hold up the port; CREAD
    // enables the receiver.
    t.c_cflag |= CLOCAL | CREAD;
    // With these flags zero there is no echo, line editing, newline translation or software flow
    // control, so binary bytes pass unchanged.
    t.c_iflag = 0;
    t.c_oflag = 0;
    t.c_lflag = 0;
    for (cc_t& c : t.c_cc)
        c = 0;
    t.c_cc[VEOF] = 4;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
}

// May be called repeatedly, as the destructor does after an explicit close. With two ports on a
// device, the first close takes users from 2 to 1 and the second closes the descriptor.
void TCommPort::PortClose()
{
    opened = false;
    if (fd < 0)
        return;
    qCDebug(lcSerial, "TCommPort::PortClose > closing %s handle: %d  ->", portName, fd);
    QMutexLocker lock(&handleListMutex());
    for (int i = 0; i < m_listDeviceHandles.size(); ++i) {
        TDeviceHandle* h = m_listDeviceHandles.at(i);
        if (h->fileDescriptor != fd)
            continue;
        // A descriptor shared by several ports stays open for the others.
        if (--h->users <= 0) {
            m_listDeviceHandles.removeAt(i);
            ::close(h->fileDescriptor);
            delete h;
        }
        break;
    }
    fd = -1;
}

bool TCommPort::pendingInput() const
{
    // Zero is only a hint: the signal may have been for another port, in which case the read that
    // follows finds nothing.
    if (wait_flag.load() == 0)
        return true;
    // The flag is shared by every port and may have been consumed by a read
    // on another one; bytes already waiting on this descriptor still count.
    int waiting = 0;
    return fd >= 0 && ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0;
}

// Returns 1 when all n bytes were taken, 0 on a partial or failed write, -1 when closed. If 6 of
// 10 bytes are taken, the result is 0 and count is 6.
int TCommPort::WriteBuffer(const unsigned char* data, unsigned int n)
{
    if (!opened || fd < 0)
        return -1;
    ssize_t written;
    do {
        written = ::write(fd, data, n);
    } while (written < 0 && errno == EINTR);
    count = written < 0 ? 0 : static_cast<int>(written);
    return (written >= 0 && static_cast<unsigned int>(written) == n) ? 1 : 0;
}

int TCommPort::WriteChar(char c)
{
    if (!opened || fd < 0)
        return 0;
    return WriteBuffer(reinterpret_cast<const unsigned char*>(&c), 1);
}

// Leaves wait_flag as it is; only ReadBuffer rearms it. A result of 0 covers a closed port, no
// input and a failed read alike.
int TCommPort::ReadChar(unsigned char& byte)
{
    byte = 0;
    if (!opened || fd < 0)
        return 0;
    if (!pendingInput())
        return 0;
    const ssize_t n = ::read(fd, &byte, 1);
    count = n > 0 ? 1 : 0;
    return n == 1 ? 1 : 0;
}

// Returns the number of bytes read, 0 when there is nothing yet, -1 when closed or on a real read
// error. The early returns leave count at its previous value.
int TCommPort::ReadBuffer(unsigned char* buffer, unsigned int size)
{
    if (!opened || fd < 0)
        return -1;
    if (!pendingInput()) {
        wait_flag.store(1);
        return 0;
    }
    // Cleared before the read, so a notification for bytes that arrive while
    // reading is not lost.
    wait_flag.store(1);
    if (size == 0 || !buffer)
        return 0;
    const ssize_t n = ::read(fd, buffer, size);
    if (n < 0) {
        count = 0;
        return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
    }
    count = static_cast<int>(n);
    return count;
}

int TCommPort::WaitForInput(int ms)
{
    assertNotGuiThread("TCommPort::WaitForInput");
    if (ms < 0)
        ms = 0;
    if (!opened || fd < 0) {
        sleeper::sleep(ms);
        return -1;
    }
    // Fixed once, so interruptions do not lengthen the wait: with ms at 100 and a signal after 30,
    // the next poll gets about 70.
    QDeadlineTimer deadline(ms);
    struct pollfd p;
    p.fd = fd;
    p.events = POLLIN;
    int r;
    do {
        // The input notification itself interrupts the wait; the next turn
        // sees the bytes at once.
        p.revents = 0;
        r = ::poll(&p, 1, static_cast<int>(deadline.remainingTime()));
    } while (r < 0 && errno == EINTR && !deadline.hasExpired());
    if (r <= 0)
        return 0;
    if ((p.revents & POLLIN) && !(p.revents & (POLLHUP | POLLERR | POLLNVAL)))
        return 1;
    // A line that hung up (the other end of a pseudo-terminal closed) is
    // reported readable for ever; only bytes still waiting count, else poll
    // would answer at once on every turn of the caller's loop.
    int waiting = 0;
    if ((p.revents & POLLIN) && ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0)
        return 1;
    sleeper::sleep(static_cast<int>(deadline.remainingTime()));
    return 0;
}

int TCommPort::PurgeCommPort()
{
    if (!opened || fd < 0)
        return 0;
    unsigned char byte;
    int guard = 0;
    // Bounded, so a device that keeps sending cannot hold the caller forever.
    while (ReadChar(byte) == 1 && ++guard < 65536) {
    }
    // Discards what the driver still holds after the bounded loop.
    tcflush(fd, TCIFLUSH);
    return 1;
}

// A closed port or failed query gives 0, the same as all lines inactive.
int TCommPort::modemLines() const
{
    int status = 0;
    if (!opened || fd < 0 || ioctl(fd, TIOCMGET, &status) != 0)
        return 0;
    return status;
}

void TCommPort::SetDtr(bool on)
{
    if (!opened || fd < 0)
        return;
    int bit = TIOCM_DTR;
    // TIOCMBIS and TIOCMBIC change only the bits in the mask, so the other modem lines keep their
    // state.
    ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bit);
}

void TCommPort::SetRts(bool on)
{
    if (!opened || fd < 0)
        return;
    int bit = TIOCM_RTS;
    ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bit);
}

int TCommPort::GetDsr()
{
    // The result is the masked bit, not 1, so callers should test for nonzero.
    return modemLines() & TIOCM_DSR;
}

int TCommPort::GetRi()
{
    return modemLines() & TIOCM_RI;
}

int TCommPort::GetCts()
{
    return modemLines() & TIOCM_CTS;
}

void TCommPort::getSerialPortName(char* target) const
{
    // Copies the whole 256-byte field. PortClose does not clear the name, so the last opened
    // device is still reported afterwards.
    if (target)
        std::memcpy(target, portName, sizeof portName);
}
