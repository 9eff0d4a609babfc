#pragma once
// Pictures of the installation decoded once and shared: every message box,
// bar and screen of a kind shows the same few files, and a QPixmap copy
// shares its pixels. The cache is QPixmapCache (bounded, GUI thread only),
// keyed by the file as it is on disk, so a changed file is decoded again.

#include <QImage>
#include <QPixmap>
#include <QString>

// The picture of the file; a null pixmap when it is missing or unreadable.
QPixmap sharedPixmap(const QString& path);

// The file's picture decoded by the reader its name gives (.png, .bmp,
// .xpm, ...) without first offering it to every image-format plug-in: only
// a file whose contents are not what its name says is read by its contents.
// A null image when it is missing or unreadable.
QImage readPicture(const QString& path);

// "path:modification-ns:size" of the file as it is on disk, the part of a
// cache key that makes a changed file read again; empty when it is no
// regular file.
QString pictureFileKey(const QString& path);
