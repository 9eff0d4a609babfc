#pragma once
// Installed data (bulletins, pages, catalogues, screen descriptions, ini
// and data files) is read from names a technician or an update can fill
// with anything: a named pipe there holds open() until something writes to
// it, a device such as /dev/zero never ends, a socket cannot be read at
// all. Every reader of installed data opens it here, so what is not a
// regular file is refused before anything waits on it and the reader takes
// the way it takes for a file it cannot read.

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QString>

class QFile;

namespace installedfile {

// Whether path names a regular file (a link is followed). *what, when
// given and it does not, says what it is ("a named pipe", "a device", ...).
bool isRegular(const QString& path, QString* what = nullptr);

// Opens file (its name set) for reading when it is a regular file: looked
// at (stat) before it is opened, so a pipe is never opened, and checked
// again on the open handle. False, with a warning that names the file and
// what it is, otherwise; *error, when given, says why.
bool open(QFile& file, QIODevice::OpenMode mode = QIODevice::ReadOnly, QString* error = nullptr);

// The picture of an installed file, opened as open() does, decoded by the
// reader its name gives (.png, .bmp, .xpm, ...) without first offering it
// to every image-format plug-in: only a file whose contents are not what
// its name says is read by its contents. A null image when it is missing,
// unreadable or no regular file. Every picture, icon and animation of the
// installation is read here or from read()'s bytes.
QImage picture(const QString& path);

// The whole of an installed file, opened as open() does; *ok, when given,
// says whether it was read.
QByteArray read(const QString& path, bool* ok = nullptr);

// Called with the path of a regular file just before open() opens it, on
// the reader's thread: where the tests hold a reader as a slow card would.
// Null for none.
using OpenHook = void (*)(const QString& path);
void setOpenHook(OpenHook hook);

} // namespace installedfile
