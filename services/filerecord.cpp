#include "services/filerecord.h"

#include "core/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace {

// A record as stored: each name with the identities the tester's file
// under it may have (the one it wrote last and, while a write of it is on
// its way, the one before).
struct Entries
{
    QStringList names;                    // in record order
    QHash<QString, QByteArrayList> ids;   // by name
    bool exact = true;                    // nothing else was in the record
};

bool isPlainName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String("..")
           && name != QLatin1String(".");
}

Entries load(const QString& folder, const QString& record)
{
    Entries out;
    QFile file(QDir(folder).filePath(record));
    if (!file.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        QByteArrayList fields = line.split('\t');
        const QString name = QString::fromUtf8(fields.takeFirst());
        fields.removeAll(QByteArray());
        // A name without an identity (an older record) shows nothing of
        // the file: it is not taken for the tester's.
        if (!isPlainName(name) || fields.isEmpty() || out.ids.contains(name)) {
            out.exact = false;
            continue;
        }
        out.names << name;
        out.ids.insert(name, fields);
    }
    return out;
}

// Whether the file under name is the one the tester wrote.
bool isOurs(const QString& folder, const Entries& entries, const QString& name)
{
    // Not followed: a link is never a file the tester wrote.
    const QByteArray now = TAtomicFile::identityOf(QDir(folder).filePath(name));
    return !now.isEmpty() && entries.ids.value(name).contains(now);
}

bool store(const QString& folder, const QString& record, const QStringList& names, const Entries& entries,
           bool quick)
{
    const QString path = QDir(folder).filePath(record);
    if (names.isEmpty())
        return !QFileInfo::exists(path) || QFile::remove(path);
    QByteArray text;
    for (const QString& name : names) {
        text += name.toUtf8();
        for (const QByteArray& id : entries.ids.value(name))
            text += '\t' + id;
        text += '\n';
    }
    return TAtomicFile::writeFile(path, text, nullptr,
                                  quick ? TAtomicFile::Durability::Quick : TAtomicFile::Durability::Synced);
}

} // namespace

namespace filerecord {

QStringList read(const QString& folder, const QString& record, bool* exact)
{
    const Entries entries = load(folder, record);
    QStringList names;
    for (const QString& name : entries.names) {
        if (isOurs(folder, entries, name))
            names << name;
    }
    if (exact)
        *exact = entries.exact && names.size() == entries.names.size();
    return names;
}

bool write(const QString& folder, const QString& record, const QStringList& names)
{
    const Entries entries = load(folder, record);
    QStringList kept;
    for (const QString& name : names) {
        if (!kept.contains(name) && entries.names.contains(name) && isOurs(folder, entries, name))
            kept << name;
    }
    return store(folder, record, kept, entries, false);
}

Write writeFile(const QString& folder, const QString& record, const QString& name, const QByteArray& data, bool quick)
{
    const QString path = QDir(folder).filePath(name);
    Entries entries = load(folder, record);
    const QFileInfo info(path);
    const bool ours = isOurs(folder, entries, name);
    if (!isPlainName(name) || ((info.exists() || info.isSymLink()) && !ours))
        return Write::NotOurs;
    TAtomicFile file(path, quick ? TAtomicFile::Durability::Quick : TAtomicFile::Durability::Synced);
    // A folder that takes no copy takes no record either: nothing there.
    if (!file.open())
        return Write::NotWritten;
    const QByteArray id = file.write(data) ? file.copyIdentity() : QByteArray();
    if (id.isEmpty())
        return Write::Failed;
    // The record keeps what it proves of the folder's files, and this one
    // as it is now (a kill before the rename leaves it) and as it will be.
    QStringList names;
    for (const QString& n : std::as_const(entries.names)) {
        if (n != name && isOurs(folder, entries, n))
            names << n;
    }
    const bool known = entries.names.contains(name);
    QByteArrayList ids;
    if (ours)
        ids << TAtomicFile::identityOf(path);
    ids << id;
    entries.ids.insert(name, ids);
    names << name;
    // A name new to the record is on the disk before its file: a power cut
    // then cannot leave the file and lose its name.
    if (!store(folder, record, names, entries, quick && known)) {
        file.cancel();
        return Write::NotWritten;
    }
    if (!file.commit())
        return Write::Failed;
    return Write::Written;
}

bool removeFile(const QString& folder, const QString& record, const QString& name)
{
    if (!isPlainName(name) || !isOurs(folder, load(folder, record), name))
        return true;
    return QFile::remove(QDir(folder).filePath(name));
}

} // namespace filerecord
