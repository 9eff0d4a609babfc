// The one writer that replaces files: its copies are hidden and carry the
// program's mark, a save never takes a file a user keeps beside the target
// (whatever it is named), the copies that killed saves left of any file in
// the folder go at the next save there, a copy of a save in progress stays,
// and the folder is synced after the rename.

#include "core/atomicfile.h"
#include "core/tinifiles.h"
#include "tests/support/foldersyncfailure.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Every fsync of this program passes here first: the tests see which
// folders were synced, and what the folder held at that moment.
#if !defined(__SANITIZE_THREAD__)
namespace {
QStringList g_syncedFolders;
QString g_probe;             // a file whose content each folder sync notes
QByteArrayList g_probeAtSync;
} // namespace

extern "C" int fsync(int fd)
{
    using Fsync = int (*)(int);
    static const auto real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        char target[4096];
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
        const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
        g_syncedFolders << (n > 0 ? QFile::decodeName(QByteArray(target, int(n))) : QString());
        if (!g_probe.isEmpty())
            g_probeAtSync << testsupport::readFile(g_probe);
    }
    return real ? real(fd) : (errno = ENOSYS, -1);
}
#endif

namespace {

QStringList namesIn(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    return names;
}

// Files a user or a technician keeps beside the program's own.
const QStringList kUserFiles = {
    QStringLiteral("config.ini.backup"),  QStringLiteral("config.ini.before"),
    QStringLiteral("config.ini.2026ok"),  QStringLiteral("config.ini.Ab12Cd"),
    QStringLiteral("last50diagnosi.dat.backup"), QStringLiteral(".config.ini.backup"),
    QStringLiteral(".config.ini.Ab12Cd"), QStringLiteral("config.ini.testerui-Ab12Cd"),
};

// A save that dies with its copy half written: a child process opens the
// writer, writes, and ends without a word (no destructor runs).
void killedSave(const QString& target)
{
    const pid_t child = ::fork();
    if (child == 0) {
        auto* file = new TAtomicFile(target);
        if (file->open())
            file->write(QByteArray("half"));
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
}

} // namespace

class TestAtomicFile : public QObject
{
    Q_OBJECT

private slots:
    void userFilesBesideASaveStay()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const QString& name : kUserFiles)
            QVERIFY(testsupport::writeFile(dir.filePath(name), name.toUtf8()));
        const QString config = dir.filePath(QStringLiteral("config.ini"));
        QVERIFY(TAtomicFile::writeFile(config, "[a]\nb=1\n"));
        TIniFiles ini(config, true);
        QVERIFY(ini.WriteStringValue(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("2")));
        QVERIFY(ini.WriteToFile());
        QVERIFY(TAtomicFile::writeFile(dir.filePath(QStringLiteral("last50diagnosi.dat")), "x"));
        for (const QString& name : kUserFiles)
            QCOMPARE(testsupport::readFile(dir.filePath(name)), name.toUtf8());
        QCOMPARE(namesIn(dir.path()).size(), kUserFiles.size() + 2);
    }

    void copyNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("ofTarget");
        QTest::addColumn<bool>("ofAny");
        QTest::newRow("a copy") << ".report.htm.testerui-a1B2c3" << "report.htm" << true << true;
        QTest::newRow("of another file") << ".x.htm.testerui-a1B2c3" << "report.htm" << false << true;
        QTest::newRow("of a hidden file") << "..profile.testerui-a1B2c3" << ".profile" << true << true;
        QTest::newRow("not hidden") << "report.htm.testerui-a1B2c3" << "report.htm" << false << false;
        QTest::newRow("six letters") << "report.htm.backup" << "report.htm" << false << false;
        QTest::newRow("hidden, six letters") << ".report.htm.backup" << "report.htm" << false << false;
        QTest::newRow("short tail") << ".report.htm.testerui-a1B2c" << "report.htm" << false << false;
        QTest::newRow("long tail") << ".report.htm.testerui-a1B2c34" << "report.htm" << false << false;
        QTest::newRow("not a letter") << ".report.htm.testerui-a1B2c-" << "report.htm" << false << false;
        QTest::newRow("no file name") << ".testerui-a1B2c3" << "" << false << false;
    }
    void copyNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, target);
        QFETCH(bool, ofTarget);
        QFETCH(bool, ofAny);
        QCOMPARE(TAtomicFile::isCopyName(name, target), ofTarget);
        QCOMPARE(TAtomicFile::isCopyName(name), ofAny);
    }

    // A save killed halfway leaves its copy of a recording or a report,
    // whose name no later save may write again: the next save of any file
    // in that folder takes it. A copy still being written stays.
    void killedSavesAreSweptWhateverTheirFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const QString& name : kUserFiles)
            QVERIFY(testsupport::writeFile(dir.filePath(name), name.toUtf8()));
        // Each save sweeps what came before it, so a killed one leaves one
        // copy of its own; more (a power cut, an older run) are planted.
        killedSave(dir.filePath(QStringLiteral("rt20261216001206.dat.zip")));
        QStringList copies = namesIn(dir.path());
        for (const QString& name : kUserFiles)
            copies.removeOne(name);
        QCOMPARE(copies.size(), 1);
        QVERIFY2(copies.first().startsWith(QStringLiteral(".rt20261216001206.dat.zip.")), qPrintable(copies.first()));
        QVERIFY2(TAtomicFile::isCopyName(copies.first(), QStringLiteral("rt20261216001206.dat.zip")),
                 qPrintable(copies.first()));
        for (const char* planted : {".VALTORO MISTRAL 2026-12-16 00-12-06.htm.testerui-Zz9Yy8",
                                    ".rt20261216001207.dat.zip.testerui-000000", ".index3.htm.testerui-aaaaaa"})
            QVERIFY(testsupport::writeFile(dir.filePath(QString::fromLatin1(planted)), "half"));

        TAtomicFile inProgress(dir.filePath(QStringLiteral("main.ini")));
        QVERIFY(inProgress.open());
        QVERIFY(inProgress.write(QByteArray("in progress")));

        QVERIFY(TAtomicFile::writeFile(dir.filePath(QStringLiteral("config.ini")), "[a]\n"));
        QStringList left = namesIn(dir.path());
        for (const QString& name : kUserFiles + QStringList{QStringLiteral("config.ini")})
            QVERIFY2(left.removeOne(name), qPrintable(name));
        QCOMPARE(left.size(), 1);
        QVERIFY(TAtomicFile::isCopyName(left.first(), QStringLiteral("main.ini")));
        QVERIFY(inProgress.commit());
        QCOMPARE(testsupport::readFile(dir.filePath(QStringLiteral("main.ini"))), QByteArray("in progress"));
    }

    // The rename reaches the disk with its folder: the folder is synced
    // after the file holds its new content, each time a save commits.
    void folderIsSyncedAfterTheRename()
    {
#if defined(__SANITIZE_THREAD__)
        QSKIP("the thread sanitizer keeps fsync for itself");
#else
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString target = dir.filePath(QStringLiteral("last50road.dat"));
        QVERIFY(TAtomicFile::writeFile(target, "old"));
        g_syncedFolders.clear();
        g_probeAtSync.clear();
        g_probe = target;
        const bool written = TAtomicFile::writeFile(target, "new");
        g_probe.clear();
        QVERIFY(written);
        QCOMPARE(g_syncedFolders, QStringList{QDir(dir.path()).canonicalPath()});
        QCOMPARE(g_probeAtSync, QByteArrayList{"new"});

        // A page made again at every view is not waited for.
        g_syncedFolders.clear();
        QVERIFY(TAtomicFile::writeFile(dir.filePath(QStringLiteral("index0.htm")), "page", nullptr,
                                       TAtomicFile::Durability::Quick));
        QVERIFY(g_syncedFolders.isEmpty());
#endif
    }

    // A folder that cannot be synced after the rename leaves the file
    // written: the new content is in place and the writer says so, only
    // telling apart that the rename may not be on the disk yet.
    void unsyncedFolderStillWritesTheFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString target = dir.filePath(QStringLiteral("last50diagnosi.dat"));
        QVERIFY(TAtomicFile::writeFile(target, "old"));
        bool pending = false;
        QString error;
        {
            testsupport::FolderSyncFailure failure;
            QVERIFY(TAtomicFile::writeFile(target, "new", &error, TAtomicFile::Durability::Synced, &pending));
        }
        QVERIFY(pending);
        QVERIFY2(error.contains(QStringLiteral("sync")), qPrintable(error));
        QCOMPARE(testsupport::readFile(target), QByteArray("new"));
        QCOMPARE(namesIn(dir.path()), QStringList{"last50diagnosi.dat"});

        // The same writer, synced again, has nothing pending.
        TAtomicFile file(target);
        QVERIFY(file.open());
        QVERIFY(file.write(QByteArray("newer")));
        QVERIFY(file.commit());
        QVERIFY(!file.syncPending());
        QVERIFY(TAtomicFile::writeFile(target, "newest", nullptr, TAtomicFile::Durability::Synced, &pending));
        QVERIFY(!pending);
    }
};

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_atomicfile.moc"
