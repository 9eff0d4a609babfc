#pragma once
// Replaces a file in one step: the new content goes into a named copy
// beside it ("<name>.XXXXXX", six letters or digits), is synced, and is
// renamed over the file, so a reader sees the old file or the new one and
// never a part. Named copies are used everywhere, also where the
// filesystem could make unnamed ones, so a vfat card behaves as the
// tests do.
//
// A copy is locked (flock) by its writer for as long as it is written; the
// lock goes with the writer, also when it is killed. Opening a file to
// replace sweeps the copies of earlier writers that hold no lock any more,
// so stopped saves do not pile up on the card, while a save in progress in
// another thread or process keeps its copy.

#include <QByteArray>
#include <QString>

class QFile;

class TAtomicFile
{
public:
    explicit TAtomicFile(const QString& path);
    // A copy not committed is removed: the file stays as it was.
    ~TAtomicFile();
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    // Sweeps stale copies, then makes and locks this writer's copy.
    bool open();
    bool write(const char* data, qint64 size);
    bool write(const QByteArray& data) { return write(data.constData(), data.size()); }
    // Syncs the copy and renames it over the file. False (the file as it
    // was, the copy gone) when any step, an earlier write included, failed.
    bool commit();
    // Drops the copy; the file stays as it was.
    void cancel();

    QString path() const { return m_path; }
    QString errorString() const { return m_error; }

    // The whole content at once.
    static bool writeFile(const QString& path, const QByteArray& data, QString* error = nullptr);
    // Removes the copies beside path that no live writer holds.
    static void removeStaleCopies(const QString& path);
    // Whether name is what a copy of target is named ("<target>.XXXXXX").
    static bool isCopyName(const QString& name, const QString& target);

private:
    void fail(const QString& why);

    QString m_path;
    QFile* m_copy = nullptr; // this writer's copy, locked while open
    QString m_copyName;
    QString m_error;
    bool m_failed = false;
};
