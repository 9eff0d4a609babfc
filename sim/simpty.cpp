/*
 * Creates and removes the pseudo-terminal an emulator talks through, and gives it a fixed name by
 * a symlink. An emulator calls open, then publish if it wants the name, and close at the end; open
 * itself uses close to clean up after a failure. No state is kept here: descriptors and names
 * belong to the caller and are passed in each time.
 */
#include "sim/simpty.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace TSimPty {

bool open(int& masterFd, int& slaveFd, QString& slaveName, bool pollingSlave, QString& why)
{
    auto fail = [&](const QString& what) {
        why = what;
        // An empty link name makes close skip the symlink part, so a failed open removes no
        // published name.
        QString noLink;
        close(masterFd, slaveFd, slaveName, noLink);
        return false;
    };
    // Set before the first step that can fail, as the cleanup closes whatever number is not
    // negative.
    slaveFd = -1;
    masterFd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (masterFd < 0)
        return fail(QStringLiteral("posix_openpt: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    if (grantpt(masterFd) != 0 || unlockpt(masterFd) != 0)
        return fail(QStringLiteral("cannot unlock the pseudo-terminal"));
    char name[256];
    if (ptsname_r(masterFd, name, sizeof name) != 0)
        return fail(QStringLiteral("ptsname failed"));
    slaveName = QString::fromLocal8Bit(name);

    slaveFd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slaveFd < 0)
        return fail(QStringLiteral("cannot open %1").arg(slaveName));
    struct termios t;
    if (tcgetattr(slaveFd, &t) == 0) {
        cfmakeraw(&t);
        if (pollingSlave) {
            // Must follow cfmakeraw, which sets VMIN to 1 and so would let a read wait for a byte.
            t.c_cc[VMIN] = 0;
            t.c_cc[VTIME] = 0;
        }
        tcsetattr(slaveFd, TCSANOW, &t);
    }
    if (tcgetattr(masterFd, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(masterFd, TCSANOW, &t);
    }
    fcntl(masterFd, F_SETFL, fcntl(masterFd, F_GETFL) | O_NONBLOCK);
    return true;
}

bool publish(const QString& slaveName, const QString& linkName, QString& why)
{
    const QByteArray name = slaveName.toLocal8Bit();
    const QByteArray target = linkName.toLocal8Bit();
    struct stat st;
    // lstat looks at the link itself, so a symlink whose terminal is gone can still be replaced.
    if (lstat(target.constData(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        why = QStringLiteral("%1 exists and is not a symlink; left alone").arg(linkName);
        return false;
    }
    // Made aside and renamed over the old one: the name never points nowhere.
    const QByteArray temp = target + ".modulesim." + QByteArray::number(getpid());
    ::unlink(temp.constData());
    if (::symlink(name.constData(), temp.constData()) != 0 || ::rename(temp.constData(), target.constData()) != 0) {
        ::unlink(temp.constData());
        why = QStringLiteral("cannot make the link %1").arg(linkName);
        return false;
    }
    return true;
}

void close(int& masterFd, int& slaveFd, const QString& slaveName, QString& linkName)
{
    if (!linkName.isEmpty()) {
        const QByteArray target = linkName.toLocal8Bit();
        char buf[256];
        const ssize_t n = ::readlink(target.constData(), buf, sizeof buf - 1);
        if (n > 0) {
            // readlink writes no closing zero; the buffer keeps one byte free for it.
            buf[n] = 0;
            if (slaveName == QString::fromLocal8Bit(buf))
                ::unlink(target.constData());
        }
        linkName.clear();
    }
    if (slaveFd >= 0)
        ::close(slaveFd);
    if (masterFd >= 0)
        ::close(masterFd);
    slaveFd = masterFd = -1;
}

}
