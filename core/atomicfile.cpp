#include "core/atomicfile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A copy whose lock was taken but which a sweeper removed a moment before
// is made again; a handful of tries is plenty.
constexpr int kCopyAttempts = 5;

// What follows the file's name in the name of its copy, before the six
// letters or digits that tell two copies apart.
const QLatin1String kCopyMark(".testerui-");
constexpr int kCopyTail = 6;

bool isCopyTail(QStringView tail)
{
    return tail.size() == kCopyTail && std::all_of(tail.cbegin(), tail.cend(), [](QChar c) {
               return c.unicode() < 0x80 && std::isalnum(c.unicode());
           });
}

std::atomic<TAtomicFile::FolderSync> g_folderSync{nullptr};
std::atomic<TAtomicFile::RenameHook> g_renameHook{nullptr};

// Syncs the folder that holds path, so that a rename into it is on the disk.
// A filesystem that cannot sync a folder (EINVAL) keeps its renames by its
// own means; that is no failure.
bool syncFolderOf(const QString& path, QString* error)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *error = QStringLiteral("cannot open the folder of %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const TAtomicFile::FolderSync sync = g_folderSync.load();
    const bool synced = (sync ? sync(fd) : ::fsync(fd)) == 0 || errno == EINVAL || errno == ENOTSUP;
    if (!synced)
        *error = QStringLiteral("cannot sync the folder of %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    ::close(fd);
    return synced;
}

QByteArray identityText(const struct stat& st)
{
    const qint64 nanos = qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino)) + ':'
           + QByteArray::number(qint64(st.st_size)) + ':' + QByteArray::number(nanos);
}

} // namespace

QByteArray TAtomicFile::copyIdentity()
{
    struct stat st;
    if (!m_copy || m_failed || !m_copy->flush() || ::fstat(m_copy->handle(), &st) != 0)
        return {};
    return identityText(st);
}

QByteArray TAtomicFile::identityOf(const QString& path)
{
    struct stat st;
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return identityText(st);
}

TAtomicFile::TAtomicFile(const QString& path, Durability durability)
    : m_path(path)
    , m_durability(durability)
{
}

TAtomicFile::~TAtomicFile()
{
    cancel();
}

bool TAtomicFile::isCopyName(const QString& name, const QString& target)
{
    return !target.isEmpty() && name.size() == 1 + target.size() + kCopyMark.size() + kCopyTail
           && name.startsWith(QLatin1Char('.')) && QStringView(name).mid(1, target.size()) == target
           && isCopyName(name);
}

bool TAtomicFile::isCopyName(const QString& name)
{
    // "." + at least one character of the file's name + the mark + the tail.
    const qsizetype mark = name.size() - kCopyTail - kCopyMark.size();
    return mark >= 2 && name.startsWith(QLatin1Char('.')) && QStringView(name).mid(mark, kCopyMark.size()) == kCopyMark
           && isCopyTail(QStringView(name).mid(mark + kCopyMark.size()));
}

void TAtomicFile::setFolderSync(FolderSync sync)
{
    g_folderSync.store(sync);
}

void TAtomicFile::setRenameHook(RenameHook hook)
{
    g_renameHook.store(hook);
}

void TAtomicFile::removeStaleCopies(const QString& path)
{
    const QFileInfo target(path);
    if (target.fileName().isEmpty())
        return;
    // Names are picked by isCopyName alone: a name filter would compile a
    // regular expression at every save.
    QDirIterator it(target.path(), QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        if (!isCopyName(it.fileName()))
            continue;
        const QFileInfo copy = it.fileInfo();
        if (copy.isSymLink())
            continue;
        const QByteArray local = QFile::encodeName(copy.filePath());
        const int fd = ::open(local.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        // A copy still locked belongs to a save in progress.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(local.constData());
        ::close(fd);
    }
}

void TAtomicFile::fail(const QString& why)
{
    if (!m_failed)
        m_error = why;
    m_failed = true;
}

bool TAtomicFile::open()
{
    cancel();
    m_failed = false;
    m_syncPending = false;
    m_error.clear();
    if (m_path.isEmpty()) {
        fail(QStringLiteral("no file name"));
        return false;
    }
    const QFileInfo target(m_path);
    if (target.isDir()) {
        fail(QStringLiteral("%1 is a folder").arg(m_path));
        return false;
    }
    if (target.fileName().isEmpty()) {
        fail(QStringLiteral("%1 names no file").arg(m_path));
        return false;
    }
    removeStaleCopies(m_path);
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const QString folder = target.path() + QLatin1Char('/');
    for (int attempt = 0; attempt < kCopyAttempts && !m_copy; ++attempt) {
        QString name = folder + QLatin1Char('.') + target.fileName() + kCopyMark;
        for (int i = 0; i < kCopyTail; ++i)
            name += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
        const QByteArray local = QFile::encodeName(name);
        const int fd = ::open(local.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            fail(QStringLiteral("cannot write beside %1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(errno))));
            return false;
        }
        struct stat st;
        // Locked, and still there: no sweeper took it between its making
        // and its locking.
        if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        auto* copy = new QFile(name);
        if (!copy->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            ::unlink(local.constData());
            delete copy;
            continue;
        }
        m_copy = copy;
        m_copyName = name;
    }
    if (!m_copy) {
        fail(QStringLiteral("cannot keep a copy beside %1").arg(m_path));
        return false;
    }
    // The file keeps its permissions; a new one is readable by all.
    struct stat old;
    const mode_t mode = m_permissions >= 0 ? mode_t(m_permissions & 07777)
                        : ::stat(QFile::encodeName(m_path).constData(), &old) == 0 ? (old.st_mode & 07777)
                                                                                   : 0644;
    ::fchmod(m_copy->handle(), mode);
    return true;
}

bool TAtomicFile::write(const char* data, qint64 size)
{
    if (!m_copy) {
        fail(QStringLiteral("%1 is not open").arg(m_path));
        return false;
    }
    if (m_failed)
        return false;
    if (size <= 0)
        return true;
    if (m_copy->write(data, size) != size) {
        fail(m_copy->errorString());
        return false;
    }
    return true;
}

bool TAtomicFile::commit()
{
    if (!m_copy) {
        fail(QStringLiteral("%1 is not open").arg(m_path));
        return false;
    }
    if (m_failed || !m_copy->flush()) {
        fail(m_copy->errorString());
        cancel();
        return false;
    }
    if (m_durability == Durability::Synced && ::fsync(m_copy->handle()) != 0) {
        fail(QString::fromLocal8Bit(std::strerror(errno)));
        cancel();
        return false;
    }
    const QByteArray from = QFile::encodeName(m_copyName);
    const QByteArray to = QFile::encodeName(m_path);
    if (const RenameHook hook = g_renameHook.load())
        hook(m_path);
    // rename() replaces the file in one step; the lock is held until then.
    if (std::rename(from.constData(), to.constData()) != 0) {
        fail(QStringLiteral("cannot replace %1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(errno))));
        cancel();
        return false;
    }
    m_copy->close();
    delete m_copy;
    m_copy = nullptr;
    // The rename is on the disk only with the folder: before that, a power
    // cut can bring the old file back, and what the caller removes next as
    // no longer named would be lost with it. The file is written all the
    // same: the caller is told it is not yet safe to rely on.
    QString error;
    if (m_durability == Durability::Synced && !syncFolderOf(m_path, &error)) {
        m_error = error;
        m_syncPending = true;
    }
    return true;
}

void TAtomicFile::cancel()
{
    if (!m_copy)
        return;
    // Removed while still locked, so no sweeper races for it.
    ::unlink(QFile::encodeName(m_copyName).constData());
    m_copy->close();
    delete m_copy;
    m_copy = nullptr;
}

bool TAtomicFile::writeFile(const QString& path, const QByteArray& data, QString* error, Durability durability,
                            bool* syncPending)
{
    TAtomicFile file(path, durability);
    const bool ok = file.open() && file.write(data) && file.commit();
    if (error)
        *error = file.errorString();
    if (syncPending)
        *syncPending = ok && file.syncPending();
    return ok;
}
