/*
 * Plays the PC's end of a serial line over a pseudo-terminal: requests are written to the master,
 * and what comes back is read there as raw bytes or cut into frames. Both ways of receiving share
 * one buffer, so bytes read past the end of a frame wait for the next call. start() has to succeed
 * before anything can be sent, and stop() drops what is still buffered.
 */
#include "sim/pcpeer.h"

#include "link/kvomframe.h"
#include "sim/simpty.h"

#include <QElapsedTimer>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

TPcPeer::TPcPeer() = default;

TPcPeer::~TPcPeer()
{
    stop();
}

bool TPcPeer::start(const QString& linkName, QString* error)
{
    if (masterFd >= 0) {
        // The running peer is left as it is.
        if (error)
            *error = QStringLiteral("already started");
        return false;
    }
    QString why;
    if (!TSimPty::open(masterFd, slaveFd, slave, false, why)
        || (!linkName.isEmpty() && !TSimPty::publish(slave, linkName, why))) {
        if (error)
            *error = why;
        stop();
        return false;
    }
    // Kept only after publish() succeeded, so the stop() on the failure path above does not hand
    // over a link name this call failed to make.
    link = linkName;
    return true;
}

void TPcPeer::stop()
{
    TSimPty::close(masterFd, slaveFd, slave, link);
    pending.clear();
}

bool TPcPeer::send(const QByteArray& bytes)
{
    if (masterFd < 0)
        return false;
    int done = 0;
    QElapsedTimer t;
    t.start();
    while (done < bytes.size()) {
        const ssize_t w = ::write(masterFd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (w > 0) {
            done += static_cast<int>(w);
            continue;
        }
        // The 2000 ms count from the start of the call and are checked only when a write made no
        // progress. On false, part of the bytes may already be sent.
        if ((w < 0 && errno != EAGAIN && errno != EINTR) || t.elapsed() > 2000)
            return false;
        usleep(1000);
    }
    return true;
}

bool TPcPeer::sendRequest(unsigned char service, unsigned char id1, unsigned char id2, const QByteArray& data)
{
    const QByteArray frame = TKvomFrame::buildRequest(service, id1, id2, data);
    return !frame.isEmpty() && send(frame);
}

QByteArray TPcPeer::receiveAll(int ms)
{
    QByteArray out = pending;
    pending.clear();
    QElapsedTimer t;
    t.start();
    char buf[1024];
    while (t.elapsed() < ms) {
        struct pollfd p = {masterFd, POLLIN, 0};
        if (::poll(&p, 1, 10) > 0 && (p.revents & POLLIN)) {
            const ssize_t n = ::read(masterFd, buf, sizeof buf);
            if (n > 0)
                out.append(buf, static_cast<int>(n));
        }
    }
    return out;
}

QByteArray TPcPeer::receiveFrame(int ms)
{
    QElapsedTimer silence;
    silence.start();
    char buf[1024];
    for (;;) {
        const int start = pending.indexOf(static_cast<char>(TKvomFrame::START));
        if (start < 0)
            pending.clear();
        else if (start > 0)
            pending.remove(0, start);
        if (pending.size() >= 6) {
            const int length = static_cast<int>(
                TKvomFrame::be16(reinterpret_cast<const unsigned char*>(pending.constData()) + 4));
            // An impossible length means this START was no frame start. Only that one byte is
            // dropped, so a real START right behind it is still found.
            if (length < 6 || length > TKvomFrame::MAX_LENGTH) {
                pending.remove(0, 1);
                continue;
            }
            if (pending.size() >= length) {
                const QByteArray frame = pending.left(length);
                pending.remove(0, length);
                return frame;
            }
        }
        // The clock restarts with each read that brings bytes, so a slow frame may take longer
        // than ms in total. An incomplete frame stays buffered.
        if (silence.elapsed() > ms || masterFd < 0)
            return QByteArray();
        struct pollfd p = {masterFd, POLLIN, 0};
        if (::poll(&p, 1, 10) > 0 && (p.revents & POLLIN)) {
            const ssize_t n = ::read(masterFd, buf, sizeof buf);
            if (n > 0) {
                pending.append(buf, static_cast<int>(n));
                silence.restart();
            }
        }
    }
}
