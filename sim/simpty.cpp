#include "sim/simpty.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace TSimPty {

bool open(int& masterFd, int& slaveFd, QString& slaveName, bool pollingSlave, QString& why)
{
    auto fail = [&](const QString& what) {
        why = what;
        if (slaveFd >= 0)
            ::close(slaveFd);
        if (masterFd >= 0)
            ::close(masterFd);
        slaveFd = masterFd = -1;
        return false;
    };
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

}
