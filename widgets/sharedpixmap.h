#pragma once
// Pictures of the installation decoded once and shared: every message box,
// bar and screen of a kind shows the same few files, and a QPixmap copy
// shares its pixels. The cache is QPixmapCache (bounded, GUI thread only),
// keyed by the file as it is on disk, so a changed file is decoded again.

#include <QImage>
#include <QPixmap>
#include <QString>

// The picture of the file; a null pixmap when it is missing or unreadable.
// A picture prefetched and still being decoded is waited for, not decoded
// a second time.
QPixmap sharedPixmap(const QString& path);

// Starts decoding the pictures, in their order, on one helper thread, so
// that the decoding overlaps the work that comes before the screen that
// shows them: sharedPixmap() and takePicture() then find them decoded, or
// wait for the one they need. Left out: a picture already shared or under
// way, a missing file, everything without an application. GUI thread only.
// A picture never taken is dropped with the application, its helper joined.
void prefetchPictures(const QStringList& paths);

// The prefetched picture of the file when there is one (waited for when
// still being decoded) and the file has not changed since, else the file
// read now as readPicture() does. GUI thread only.
QImage takePicture(const QString& path);

// The file's picture decoded by the reader its name gives (.png, .bmp,
// .xpm, ...) without first offering it to every image-format plug-in: only
// a file whose contents are not what its name says is read by its contents.
// A null image when it is missing or unreadable.
QImage readPicture(const QString& path);

// "path:modification-ns:size" of the file as it is on disk, the part of a
// cache key that makes a changed file read again; empty when it is no
// regular file.
QString pictureFileKey(const QString& path);
