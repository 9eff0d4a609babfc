#include "services/filerecord.h"

#include "core/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace filerecord {

QStringList read(const QString& folder, const QString& record, bool* exact)
{
    if (exact)
        *exact = true;
    QFile file(QDir(folder).filePath(record));
    QStringList names;
    if (!file.open(QIODevice::ReadOnly))
        return names;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const QString name = QString::fromUtf8(line);
        // Plain names only: the record never reaches out of its folder.
        if (!name.contains(QLatin1Char('/')) && name != QLatin1String("..") && name != QLatin1String(".")
            && QFileInfo(QDir(folder).filePath(name)).isFile() && !names.contains(name))
            names << name;
        else if (exact)
            *exact = false;
    }
    return names;
}

bool write(const QString& folder, const QString& record, const QStringList& names)
{
    const QString path = QDir(folder).filePath(record);
    if (names.isEmpty())
        return !QFileInfo::exists(path) || QFile::remove(path);
    return TAtomicFile::writeFile(path, names.join(QLatin1Char('\n')).toUtf8() + '\n');
}

} // namespace filerecord
