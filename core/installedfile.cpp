#include "core/installedfile.h"

#include "core/logging.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString kindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    return QStringLiteral("not a regular file");
}

} // namespace

namespace installedfile {

bool isRegular(const QString& path, QString* what)
{
    struct stat st;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0) {
        if (what)
            *what = QStringLiteral("not there");
        return false;
    }
    if (S_ISREG(st.st_mode))
        return true;
    if (what)
        *what = kindOf(st.st_mode);
    return false;
}

bool open(QFile& file, QIODevice::OpenMode mode, QString* error)
{
    const QString path = file.fileName();
    auto refuse = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (file.isOpen())
        file.close();
    if (path.isEmpty())
        return refuse(QStringLiteral("no file name"));
    if (mode & (QIODevice::WriteOnly | QIODevice::Append | QIODevice::Truncate))
        return refuse(QStringLiteral("%1: installed data is only read").arg(path));
    // O_NONBLOCK: opening a pipe for reading returns at once instead of
    // waiting for a writer; a device is not read, only looked at.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        // A socket cannot be opened at all: said as what it is.
        QString what;
        if (QFile::exists(path) && !isRegular(path, &what)) {
            qCWarning(lcCore, "%s is %s, not a file: not read", qPrintable(path), qPrintable(what));
            return refuse(QStringLiteral("%1 is %2, not a file").arg(path, what));
        }
        return refuse(QStringLiteral("%1: %2").arg(path, why));
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const QString what = ::fstat(fd, &st) == 0 ? kindOf(st.st_mode) : QStringLiteral("not a regular file");
        ::close(fd);
        qCWarning(lcCore, "%s is %s, not a file: not read", qPrintable(path), qPrintable(what));
        return refuse(QStringLiteral("%1 is %2, not a file").arg(path, what));
    }
    // A regular file never blocks; the flag goes so the handle reads as any.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (!file.open(fd, mode | QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return refuse(QStringLiteral("%1: %2").arg(path, file.errorString()));
    }
    return true;
}

} // namespace installedfile
