// Why a save failed, found by looking at where the file was to go: a
// folder that cannot take it, a file in the way, a full disk, or nothing
// that explains it; the look leaves the folder as it found it. The tests
// may run as root, which permissions do not stop: a file in a folder's
// place, a folder in a file's place and a limit on the size of what this
// process writes stand in.

#include "services/savefailure.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <dlfcn.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

// A tester switched off in the middle of the look: while set, the first
// write or sync of a file ends the process on the spot.
namespace {
bool g_dieOnWrite = false;
} // namespace

extern "C" int fsync(int fd)
{
    using Fsync = int (*)(int);
    static const auto real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    if (g_dieOnWrite)
        ::_exit(3);
    return real ? real(fd) : (errno = ENOSYS, -1);
}

extern "C" ssize_t write(int fd, const void* data, size_t size)
{
    using Write = ssize_t (*)(int, const void*, size_t);
    static const auto real = reinterpret_cast<Write>(::dlsym(RTLD_NEXT, "write"));
    if (g_dieOnWrite && fd > 2)
        ::_exit(3);
    return real ? real(fd, data, size) : (errno = ENOSYS, -1);
}

Q_DECLARE_METATYPE(savefailure::Cause)

class TestSaveFailure : public QObject
{
    Q_OBJECT

private slots:
    void causes_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("file");
        QTest::addColumn<savefailure::Cause>("cause");
        QTest::addColumn<QString>("text");
        QTest::newRow("folder is a file") << "plain" << "plain/r.htm" << savefailure::Cause::FolderNotWritable
                                          << "La cartella plain non è scrivibile.";
        QTest::newRow("folder missing") << "" << "none/r.htm" << savefailure::Cause::FolderNotWritable
                                        << "La cartella none non è scrivibile.";
        QTest::newRow("a folder in the file's place")
            << "dir" << "dir" << savefailure::Cause::FileNotWritable << "Il file dir non è scrivibile.";
        QTest::newRow("no room") << "full" << "r.htm" << savefailure::Cause::DiskFull << "Il disco è pieno.";
        QTest::newRow("nothing in the way")
            << "" << "r.htm" << savefailure::Cause::Unknown << "Errore di scrittura del file r.htm.";
    }

    void causes()
    {
        QFETCH(QString, setup);
        QFETCH(QString, file);
        QFETCH(savefailure::Cause, cause);
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString saved = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        if (setup == QLatin1String("plain"))
            QVERIFY(testsupport::writeFile(QStringLiteral("plain"), "not a folder"));
        if (setup == QLatin1String("dir"))
            QVERIFY(QDir().mkdir(QStringLiteral("dir")));
        const QStringList before = QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        savefailure::Cause found;
        {
            std::unique_ptr<testsupport::FileSizeLimit> limit(
                setup == QLatin1String("full") ? new testsupport::FileSizeLimit(1024) : nullptr);
            found = savefailure::causeOf(file);
        }
        const QStringList after = QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QVERIFY(QDir::setCurrent(saved));
        QCOMPARE(found, cause);
        QCOMPARE(savefailure::causeText(found, file), text);
        QCOMPARE(after, before);
    }

    // The look writes nothing: a tester switched off while it runs leaves
    // nothing on a card already short of room, in any of the cases.
    void aLookCutOffLeavesNothing_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::newRow("nothing in the way") << "";
        QTest::newRow("no room") << "full";
    }
    void aLookCutOffLeavesNothing()
    {
        QFETCH(QString, setup);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("r.htm"));
        const pid_t child = ::fork();
        if (child == 0) {
            std::unique_ptr<testsupport::FileSizeLimit> limit(
                setup == QLatin1String("full") ? new testsupport::FileSizeLimit(1024) : nullptr);
            g_dieOnWrite = true;
            const savefailure::Cause cause = savefailure::causeOf(file);
            g_dieOnWrite = false;
            ::_exit(cause == savefailure::Cause::Unknown ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), setup == QLatin1String("full") ? 1 : 0);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList());
    }
};

QTEST_GUILESS_MAIN(TestSaveFailure)
#include "tst_savefailure.moc"
