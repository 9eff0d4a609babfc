#include "widgets/sharedpixmap.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPixmapCache>

QPixmap sharedPixmap(const QString& path)
{
    if (path.isEmpty())
        return QPixmap();
    const QFileInfo info(path);
    if (!info.isFile())
        return QPixmap();
    const QString key = QStringLiteral("shared:%1:%2:%3")
                            .arg(info.absoluteFilePath())
                            .arg(info.lastModified().toMSecsSinceEpoch())
                            .arg(info.size());
    QPixmap picture;
    if (QPixmapCache::find(key, &picture))
        return picture;
    if (picture.load(path))
        QPixmapCache::insert(key, picture);
    return picture;
}
