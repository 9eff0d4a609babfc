#pragma once
// Pictures of the installation decoded once and shared: every message box,
// bar and screen of a kind shows the same few files, and a QPixmap copy
// shares its pixels. The cache is QPixmapCache (bounded, GUI thread only),
// keyed by the file as it is on disk, so a changed file is decoded again.

#include <QPixmap>
#include <QString>

// The picture of the file; a null pixmap when it is missing or unreadable.
QPixmap sharedPixmap(const QString& path);
