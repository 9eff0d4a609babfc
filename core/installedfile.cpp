/*
 * Loads files of the installation after making sure each one is a regular file. Both picture() and
 * read() go through open(), which looks at the path, calls the hook if one is set, opens the file
 * and then checks the handle it got. A refusal comes back as a null image, empty bytes or false,
 * with the reason in the optional error text. The only state the calls share is the hook pointer,
 * which is atomic because readers may run on several threads.
 */
#include "core/installedfile.h"

#include "core/logging.h"

#include <QFile>
#include <QImageReader>

#include <atomic>

#include <sys/stat.h>

namespace {

std::atomic<installedfile::OpenHook> g_openHook{nullptr};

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

// The formats the GUI library reads itself: for them the name is enough,
// and no plug-in needs loading to be asked whether it reads the file.
QByteArray builtInFormat(const QString& path)
{
    // "/data/Logo.PNG" gives "png". In "/data/v1.2/logo" a slash follows the last dot, so the dot
    // belongs to a folder and the answer is empty.
    static const char* const formats[] = {"png", "bmp", "xpm", "xbm", "ppm", "pgm", "pbm"};
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || path.indexOf(QLatin1Char('/'), dot) >= 0)
        return QByteArray();
    const QByteArray suffix = path.mid(dot + 1).toLower().toLatin1();
    for (const char* format : formats) {
        if (suffix == format)
            return suffix;
    }
    return QByteArray();
}

} // namespace

namespace installedfile {

void setOpenHook(OpenHook hook)
{
    g_openHook.store(hook);
}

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
    // An open QFile refuses a second open().
    if (file.isOpen())
        file.close();
    if (path.isEmpty())
        return refuse(QStringLiteral("no file name"));
    // The mode is tested before the disk is touched, so a request to write or truncate leaves the
    // file as it was.
    if (mode & (QIODevice::WriteOnly | QIODevice::Append | QIODevice::Truncate))
        return refuse(QStringLiteral("%1: installed data is only read").arg(path));
    auto notAFile = [&](const QString& what) {
        qCWarning(lcCore, "%s is %s, not a file: not read", qPrintable(path), qPrintable(what));
        return refuse(QStringLiteral("%1 is %2, not a file").arg(path, what));
    };
    // Looked at before it is opened: opening a pipe for reading waits for
    // a writer, and a device is not to be read at all.
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return notAFile(kindOf(st.st_mode));
    // Loaded once, so the pointer tested is the pointer called even if setOpenHook() runs
    // meanwhile.
    if (const OpenHook hook = g_openHook.load())
        hook(path);
    if (!file.open(mode | QIODevice::ReadOnly))
        return refuse(QStringLiteral("%1: %2").arg(path, file.errorString()));
    // What was opened is checked as well: the name may have changed hands
    // in between.
    if (::fstat(file.handle(), &st) != 0 || !S_ISREG(st.st_mode)) {
        file.close();
        return notAFile(kindOf(st.st_mode));
    }
    return true;
}

QImage picture(const QString& path)
{
    if (path.isEmpty())
        return QImage();
    QFile file(path);
    if (!open(file))
        return QImage();
    const QByteArray format = builtInFormat(path);
    if (!format.isEmpty()) {
        QImageReader reader(&file, format);
        // Holds Qt to the given format instead of letting it probe others.
        reader.setAutoDetectImageFormat(false);
        QImage image;
        if (reader.read(&image))
            return image;
        // The failed attempt may have consumed bytes; the second reader judges the contents and
        // must start at the first one.
        if (!file.seek(0))
            return QImage();
    }
    QImageReader reader(&file);
    return reader.read();
}

QByteArray read(const QString& path, bool* ok)
{
    QFile file(path);
    const bool opened = open(file);
    QByteArray bytes = opened ? file.readAll() : QByteArray();
    // An empty file gives empty bytes with *ok true; a read error part way gives *ok false, though
    // bytes may hold what came before it.
    if (ok)
        *ok = opened && file.error() == QFileDevice::NoError;
    return bytes;
}

} // namespace installedfile
