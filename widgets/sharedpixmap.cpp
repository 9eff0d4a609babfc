#include "widgets/sharedpixmap.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPixmapCache>

#include <sys/stat.h>

namespace {

// The formats the GUI library reads itself: for them the name is enough,
// and no plug-in needs loading to be asked whether it reads the file.
QByteArray builtInFormat(const QString& path)
{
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
    if (path.isEmpty())
        return QImage();
    const QByteArray format = builtInFormat(path);
    if (!format.isEmpty()) {
        QImageReader reader(path, format);
        reader.setAutoDetectImageFormat(false);
        QImage picture;
        if (reader.read(&picture))
            return picture;
    }
    QImageReader reader(path);
    return reader.read();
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
