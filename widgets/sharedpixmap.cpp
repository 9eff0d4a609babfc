#include "widgets/sharedpixmap.h"

#include "core/installedfile.h"

#include <QDir>
#include <QFile>
#include <QPixmapCache>

#include <sys/stat.h>

QString pictureFileKey(const QString& path)
{
    if (path.isEmpty())
        return QString();
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return QString();
    const long long ns = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    // One arg() call: a path may itself hold "%1"-like text.
    return QStringLiteral("%1:%2:%3").arg(QDir::cleanPath(QDir::current().absoluteFilePath(path)),
                                          QString::number(ns), QString::number((long long)st.st_size));
}

QImage readPicture(const QString& path)
{
    // Opened as installed data: a pipe or a device under a picture's name
    // is refused before anything waits on it.
    return installedfile::picture(path);
}

QPixmap sharedPixmap(const QString& path)
{
    const QString file = pictureFileKey(path);
    if (file.isEmpty())
        return QPixmap();
    const QString key = QStringLiteral("shared:") + file;
    QPixmap picture;
    if (QPixmapCache::find(key, &picture))
        return picture;
    QImage image = readPicture(path);
    if (image.isNull())
        return QPixmap();
    // Converted in place where the screen's format allows: no second copy.
    picture = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(key, picture);
    return picture;
}
