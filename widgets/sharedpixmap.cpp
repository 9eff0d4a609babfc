#include "widgets/sharedpixmap.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPixmapCache>

#include <future>
#include <map>
#include <memory>
#include <system_error>
#include <vector>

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

// A picture a helper decodes, and its file as it was when asked for: a
// file changed since is read afresh.
struct Prefetch
{
    QString fileKey;
    std::shared_future<QImage> image;
};

// The pictures under way or decoded and not yet taken, by path, and the
// helpers, whose futures (from std::async) join them when they go. GUI
// thread only, as QPixmapCache.
struct Prefetches
{
    std::map<QString, Prefetch> pictures;
    std::vector<std::future<void>> helpers;

    ~Prefetches()
    {
        // The helpers go first: a promise they still hold keeps its picture.
        helpers.clear();
    }
};
Prefetches* g_prefetches = nullptr;

void dropPrefetches()
{
    delete g_prefetches;
    g_prefetches = nullptr;
}

bool isShared(const QString& fileKey)
{
    QPixmap cached;
    return QPixmapCache::find(QStringLiteral("shared:") + fileKey, &cached);
}

// The prefetched picture of the file as it is now; null when there was
// none or the file changed since.
QImage takePrefetched(const QString& path, const QString& fileKey)
{
    if (!g_prefetches)
        return QImage();
    const auto it = g_prefetches->pictures.find(path);
    if (it == g_prefetches->pictures.end())
        return QImage();
    const Prefetch prefetch = it->second;
    g_prefetches->pictures.erase(it);
    QImage image;
    try {
        image = prefetch.image.get();
    } catch (const std::exception&) {
        return QImage();   // the helper failed: the caller reads the file itself
    }
    return prefetch.fileKey == fileKey ? image : QImage();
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
    QImage image = takePrefetched(path, file);
    if (image.isNull())
        image = readPicture(path);
    if (image.isNull())
        return QPixmap();
    // Converted in place where the screen's format allows: no second copy.
    picture = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(key, picture);
    return picture;
}

void prefetchPictures(const QStringList& paths)
{
    if (!QCoreApplication::instance())
        return;
    std::vector<std::pair<QString, std::promise<QImage>>> work;
    std::vector<std::pair<QString, Prefetch>> entries;
    for (const QString& path : paths) {
        if (g_prefetches && g_prefetches->pictures.count(path))
            continue;
        const QString file = pictureFileKey(path);
        if (file.isEmpty() || isShared(file))
            continue;
        bool twice = false;
        for (const auto& entry : entries)
            twice = twice || entry.first == path;
        if (twice)
            continue;
        std::promise<QImage> promise;
        entries.emplace_back(path, Prefetch{file, promise.get_future().share()});
        work.emplace_back(path, std::move(promise));
    }
    if (work.empty())
        return;
    std::future<void> helper;
    try {
        helper = std::async(std::launch::async, [work = std::move(work)]() mutable {
            for (auto& [path, promise] : work)
                promise.set_value(readPicture(path));
        });
    } catch (const std::system_error&) {
        return;   // no thread to be had: each picture is read when shown
    }
    if (!g_prefetches) {
        g_prefetches = new Prefetches;
        qAddPostRoutine(dropPrefetches);
    }
    g_prefetches->helpers.push_back(std::move(helper));
    for (auto& entry : entries)
        g_prefetches->pictures[entry.first] = std::move(entry.second);
}

QImage takePicture(const QString& path)
{
    const QImage image = takePrefetched(path, pictureFileKey(path));
    return image.isNull() ? readPicture(path) : image;
}
