#pragma once
// Replaces a file in one step: the new content goes into a named copy
// beside it, is synced, and is renamed over the file, and then the folder
// is synced, so a reader sees the old file or the new one and never a
// part, and a power cut after commit() cannot bring the old one back.
// Named copies are used everywhere, also where the filesystem could make
// unnamed ones, so a vfat card behaves as the tests do.
//
// A copy is hidden and carries the program's mark: "." + the file's name +
// ".testerui-" + six letters or digits ("report.htm" is written as
// ".report.htm.testerui-a1B2c3"). Nobody names a file of their own so, and
// only such names are ever swept: a technician's "config.ini.backup" or
// "main.ini.before" beside a file is never touched.
//
// A copy is locked (flock) by its writer for as long as it is written; the
// lock goes with the writer, also when it is killed. Opening a file to
// replace sweeps the copies in its folder that no writer holds any more,
// whatever file they were copies of (a save killed halfway leaves its copy
// of a recording or a report, which no later save of that very name may
// come to remove), so stopped saves do not pile up on the card, while a
// save in progress in another thread or process keeps its copy.

#include <QByteArray>
#include <QString>

class QFile;

class TAtomicFile
{
public:
    // Synced: the copy and then the folder go to the disk at commit().
    // Quick: neither; for files made again from their sources at every
    // use (generated pages), where waiting for the card would only slow
    // the view. Either way the file is replaced whole or not at all.
    enum class Durability { Synced, Quick };

    explicit TAtomicFile(const QString& path, Durability durability = Durability::Synced);
    // A copy not committed is removed: the file stays as it was.
    ~TAtomicFile();
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    // The rights the file is written with, whatever the file it replaces
    // had (one that must not be readable by all, a copy of another's file);
    // by default it keeps the replaced file's, and a new one is readable by
    // all. Set before open().
    void setPermissions(int mode) { m_permissions = mode; }
    // Sweeps stale copies, then makes and locks this writer's copy.
    bool open();
    bool write(const char* data, qint64 size);
    bool write(const QByteArray& data) { return write(data.constData(), data.size()); }
    // Syncs the copy, renames it over the file and syncs the folder. True
    // once the new content is in place: the file is written. False (the
    // file as it was, the copy gone) when any step up to the rename, an
    // earlier write included, failed.
    bool commit();
    // After a commit that answered true: the folder could not be synced
    // after the rename. Everyone reads the new content, but a power cut may
    // still undo the rename, so nothing that relies on it being on the disk
    // (removing what the new file no longer names) may follow. Never set
    // for a Quick file, whose folder is not synced by design.
    bool syncPending() const { return m_syncPending; }
    // Drops the copy; the file stays as it was.
    void cancel();

    // What tells the copy, once written, from any other file: its device,
    // inode, size and time of change, as text. The rename keeps them, so a
    // file that shows them later is this copy put in place; a file another
    // wrote under the name never does. Empty when not open or on failure.
    // Call after the last write.
    QByteArray copyIdentity();
    // The same of the file at path itself (a link is not followed); empty
    // when nothing is there.
    static QByteArray identityOf(const QString& path);

    QString path() const { return m_path; }
    QString errorString() const { return m_error; }

    // The whole content at once; true when written. *syncPending tells a
    // file written whose folder could not be synced (see syncPending()).
    static bool writeFile(const QString& path, const QByteArray& data, QString* error = nullptr,
                          Durability durability = Durability::Synced, bool* syncPending = nullptr);
    // Removes the copies in path's folder that no live writer holds, of
    // any file.
    static void removeStaleCopies(const QString& path);
    // Whether name (a file name, no folder) is what a copy of target (a
    // file name as well) is named.
    static bool isCopyName(const QString& name, const QString& target);
    // Whether name is what a copy of any file is named.
    static bool isCopyName(const QString& name);

    // Stands in for fsync() on the folders of Synced files (a card that
    // refuses to sync a folder cannot be had at will); null puts the
    // system's call back.
    using FolderSync = int (*)(int fd);
    static void setFolderSync(FolderSync sync);
    // Called with the file's path just before a copy is renamed over it:
    // where the tests stop a writer (kill it) between its copy and its
    // file. Null for none.
    using RenameHook = void (*)(const QString& path);
    static void setRenameHook(RenameHook hook);

private:
    void fail(const QString& why);

    QString m_path;
    Durability m_durability;
    QFile* m_copy = nullptr; // this writer's copy, locked while open
    QString m_copyName;
    QString m_error;
    bool m_failed = false;
    bool m_syncPending = false;
    int m_permissions = -1; // -1: the replaced file's, or 0644
};
