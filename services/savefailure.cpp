#include "services/savefailure.h"

#include "core/ttranslator.h"
#include "widgets/messageboxes.h"
#include "widgets/tmessagebox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>
#include <utility>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace savefailure {

namespace {

// Less free room than this is a full disk for the tester: a report, an
// index or a packed recording needs about as much.
constexpr qint64 kRoomNeeded = 64 * 1024;

// The folder's disk has less room than a report needs, in bytes or in
// files, or this process may not write a file that large (a limit set on
// it, which the writers meet as a full disk).
bool isShortOfRoom(const QByteArray& folder)
{
    struct statvfs fs;
    if (::statvfs(folder.constData(), &fs) == 0) {
        if (qint64(fs.f_bavail) * qint64(fs.f_frsize) < kRoomNeeded)
            return true;
        // A filesystem without a count of files (vfat) gives zero for both.
        if (fs.f_files > 0 && fs.f_favail == 0)
            return true;
    }
    struct rlimit limit;
    return ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
           && limit.rlim_cur < rlim_t(kRoomNeeded);
}

// The folder as the user knows it: as the path names it, or the whole path
// when it is the working folder itself.
QString folderName(const QString& path)
{
    const QString folder = QFileInfo(path).path();
    return folder == QLatin1String(".") ? QDir::current().absolutePath() : QDir::toNativeSeparators(folder);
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
    return isShortOfRoom(dir) ? Cause::DiskFull : Cause::Unknown;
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

namespace {

std::optional<int> run(QWidget* parent, int buttons, const QString& text, const QString& objectName, int height)
{
    std::unique_ptr<TMessageBox> box = messagebox::make(parent, height, buttons, translated("Attenzione"), text);
    box->setObjectName(objectName);
    return messagebox::ask(std::move(box));
}

} // namespace

bool tell(QWidget* parent, const QString& what, const QString& path, const QString& objectName, int height)
{
    return run(parent, 0, what + QLatin1Char(' ') + causeText(causeOf(path), path), objectName, height).has_value();
}

std::optional<int> ask(QWidget* parent, const QString& what, const QString& path, const QString& then, const QString& objectName,
        int height)
{
    return run(parent, 1, what + QLatin1Char(' ') + causeText(causeOf(path), path) + QLatin1Char('\n') + then,
               objectName, height);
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

QString vehicleNotListedText()
{
    return translated("Il veicolo scelto non compare in \"%1\".").arg(translated("Ultimi 50 veicoli"));
}

} // namespace savefailure
