#include "services/savefailure.h"

#include "core/ttranslator.h"
#include "widgets/messageboxes.h"
#include "widgets/tmessagebox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace savefailure {

namespace {

// Less free room than this is a full disk for the tester: a report, an
// index or a packed recording needs about as much.
constexpr qint64 kRoomNeeded = 64 * 1024;

bool isNoRoom(int error)
{
    return error == ENOSPC || error == EFBIG || error == EDQUOT;
}

// The folder as the user knows it: as the path names it, or the whole path
// when it is the working folder itself.
QString folderName(const QString& path)
{
    const QString folder = QFileInfo(path).path();
    return folder == QLatin1String(".") ? QDir::current().absolutePath() : QDir::toNativeSeparators(folder);
}

// Writes kRoomNeeded bytes to a new file in folder and removes it: whether
// the disk still takes them.
Cause probeRoom(const QString& folder)
{
    QByteArray name = QFile::encodeName(folder + QStringLiteral("/.roomcheck-XXXXXX"));
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return isNoRoom(errno) ? Cause::DiskFull : Cause::FolderNotWritable;
    static const char block[4096] = {};
    Cause cause = Cause::Unknown;
    for (qint64 done = 0; done < kRoomNeeded;) {
        const ssize_t n = ::write(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing has no room either.
            if (n == 0 || isNoRoom(errno))
                cause = Cause::DiskFull;
            break;
        }
        done += n;
    }
    if (cause == Cause::Unknown && ::fsync(fd) != 0 && isNoRoom(errno))
        cause = Cause::DiskFull;
    ::close(fd);
    ::unlink(name.constData());
    return cause;
}

} // namespace

Cause causeOf(const QString& path)
{
    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    const QByteArray dir = QFile::encodeName(folder);
    struct stat st;
    // A missing folder here is one that could not be made.
    if (::stat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || ::access(dir.constData(), W_OK | X_OK) != 0)
        return Cause::FolderNotWritable;
    if (file.exists() || file.isSymLink()) {
        if (!file.isFile() || ::access(QFile::encodeName(file.absoluteFilePath()).constData(), W_OK) != 0)
            return Cause::FileNotWritable;
    }
    struct statvfs fs;
    if (::statvfs(dir.constData(), &fs) == 0 && qint64(fs.f_bavail) * qint64(fs.f_frsize) < kRoomNeeded)
        return Cause::DiskFull;
    return probeRoom(folder);
}

QString causeText(Cause cause, const QString& path)
{
    switch (cause) {
    case Cause::FolderNotWritable:
        return translated("La cartella %1 non è scrivibile.").arg(folderName(path));
    case Cause::FileNotWritable:
        return translated("Il file %1 non è scrivibile.").arg(QDir::toNativeSeparators(path));
    case Cause::DiskFull:
        return translated("Il disco è pieno.");
    case Cause::Unknown:
        break;
    }
    return translated("Errore di scrittura del file %1.").arg(QDir::toNativeSeparators(path));
}

void tell(QWidget* parent, const QString& what, const QString& path, const QString& objectName, int height)
{
    const QString text = what + QLatin1Char(' ') + causeText(causeOf(path), path);
    // A box taken with its parent during the run is not deleted again.
    QPointer<TMessageBox> box = messagebox::make(parent, height, 0, translated("Attenzione"), text).release();
    box->setObjectName(objectName);
    box->exec();
    delete box.data();
}

QString notListedText(TLast50Index::Kind kind)
{
    const char* history = "Ultime 50 diagnosi";
    switch (kind) {
    case TLast50Index::Diagnosis:
        break;
    case TLast50Index::Service:
        history = "Ultimi 50 tagliandi";
        break;
    case TLast50Index::Check:
        history = "Ultimi 50 check";
        break;
    case TLast50Index::RoadTest:
        return translated("La prova è salvata, ma non compare in \"%1\".").arg(translated("Ultimi 50 road"));
    }
    return translated("Il report è salvato, ma non compare in \"%1\".").arg(translated(history));
}

} // namespace savefailure
