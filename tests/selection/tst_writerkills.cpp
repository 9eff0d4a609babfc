// Every writer replaces its file in one step and leaves nothing behind: a
// child process writes a report, the plan dump, a compressed file, a start-up
// copy, a TPMS import copy and an ini file over and over and is killed
// (SIGKILL) thirty times at arbitrary points. No file is ever torn, and the
// next clean write of each leaves no "<name>.XXXXXX" copy. The writer always
// goes through named copies, so this is what a vfat card sees as well.

#include "core/atomicfile.h"
#include "core/tinifiles.h"
#include "core/util.h"
#include "selection/tpmsimport.h"
#include "services/functionreport.h"
#include "services/pokayoke_types.h"
#include "shell/startup.h"
#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sys/file.h>
#include <sys/stat.h>

namespace {

const char kLoopFlag[] = "--write-loop";
constexpr int kKills = 30;

QByteArray sourceBytes()
{
    QByteArray b;
    for (int i = 0; i < 40000; ++i)
        b += "line " + QByteArray::number(i) + " of the source\n";
    return b;
}

// A report of generation n: whole when it ends with its own end mark.
QString reportText(int n)
{
    QString t = QStringLiteral("<html>%1\n").arg(n);
    t += QString(300000, QLatin1Char('r'));
    return t + QStringLiteral("\n</html>%1").arg(n);
}

void fillPlan(TScanPlantList& plan)
{
    for (int p = 1; p <= 40; ++p) {
        auto* plant = new TScanPlantType(p, p - 1, false);
        for (int u = 0; u < 50; ++u) {
            auto* unit = new TScanEcuItem;
            unit->pPlant = plant;
            unit->strEcuDescription = QStringLiteral("Centralina %1.%2").arg(p).arg(u);
            plant->pEcuList->append(unit);
        }
        plan.append(plant);
    }
}

// The writers, each replacing its file in the folder; round n writes
// generation n.
using Writer = bool (*)(const QString& dir, int n, const TScanPlantList& plan);
const Writer kWriters[] = {
    [](const QString& dir, int n, const TScanPlantList&) {
        return TFunctionReport::writeDocument(dir + QStringLiteral("/report.htm"), reportText(n));
    },
    [](const QString& dir, int, const TScanPlantList&) {
        return compressFile(dir + QStringLiteral("/source.txt"), dir + QStringLiteral("/packed.zip"));
    },
    [](const QString& dir, int, const TScanPlantList&) {
        return startup::copyFile(dir + QStringLiteral("/source.txt"), dir + QStringLiteral("/copied.txt"));
    },
    [](const QString& dir, int, const TScanPlantList&) {
        return tpmsreport::copyReport(dir + QStringLiteral("/source.txt"), dir + QStringLiteral("/tpms.txt"));
    },
    [](const QString&, int, const TScanPlantList& plan) {
        plan.writeToFile();
        return true;
    },
    [](const QString& dir, int n, const TScanPlantList&) {
        TIniFiles ini(false);
        for (int i = 0; i < 2000; ++i)
            ini.WriteIntegerValue(QStringLiteral("s"), QStringLiteral("k%1").arg(i), n);
        return ini.WriteToFile(dir + QStringLiteral("/settings.ini"));
    },
};
constexpr int kWriterCount = int(std::size(kWriters));

// One round of every writer, in the folder; false at the first failure.
bool writeAll(const QString& dir, int n, const TScanPlantList& plan)
{
    for (Writer write : kWriters) {
        if (!write(dir, n, plan))
            return false;
    }
    return true;
}

// Rounds without end from generation `first` on, a line after each writer
// is done.
int writeLoop(const QString& dir, int first)
{
    if (!QDir::setCurrent(dir))
        return 2;
    TScanPlantList plan;
    fillPlan(plan);
    for (int n = first;; ++n) {
        for (int k = 0; k < kWriterCount; ++k) {
            if (!kWriters[k](dir, n, plan))
                return 1;
            std::printf("%d %d\n", n, k);
            std::fflush(stdout);
        }
    }
}

QStringList strayCopies(const QString& dir)
{
    QStringList out;
    const QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        for (const QString& target : names) {
            if (TAtomicFile::isCopyName(name, target))
                out << name;
        }
    }
    return out;
}

} // namespace

class TestWriterKills : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_previous;

    void checkWhole(const QString& dir, const QByteArray& dump)
    {
        const QByteArray source = testsupport::readFile(dir + QStringLiteral("/source.txt"));
        const QByteArray report = testsupport::readFile(dir + QStringLiteral("/report.htm"));
        QVERIFY(report.startsWith("<html>"));
        const QByteArray n = report.mid(6, report.indexOf('\n') - 6);
        QVERIFY2(report.endsWith("</html>" + n), "torn report");
        QCOMPARE(report.size(), reportText(n.toInt()).toUtf8().size());
        QVERIFY2(uncompressFile(dir + QStringLiteral("/packed.zip"), dir + QStringLiteral("/unpacked.txt")),
                 "torn compressed file");
        QVERIFY(testsupport::readFile(dir + QStringLiteral("/unpacked.txt")) == source);
        QVERIFY2(testsupport::readFile(dir + QStringLiteral("/copied.txt")) == source, "torn copy");
        QVERIFY2(testsupport::readFile(dir + QStringLiteral("/tpms.txt")) == source, "torn import copy");
        QVERIFY2(testsupport::readFile(dir + QLatin1Char('/') + TScanPlantList::kDumpFileName) == dump, "torn dump");
        const TIniFiles ini(dir + QStringLiteral("/settings.ini"), false);
        const int first = ini.GetIntegerValue(QStringLiteral("s"), QStringLiteral("k0"), 10, -1);
        QVERIFY(first >= 0);
        QCOMPARE(ini.GetIntegerValue(QStringLiteral("s"), QStringLiteral("k1999"), 10, -1), first);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_previous = QDir::currentPath();
        QVERIFY(testsupport::writeFile(m_dir.filePath(QStringLiteral("source.txt")), sourceBytes()));
    }

    void cleanupTestCase() { QDir::setCurrent(m_previous); }

    void killedWritersLeaveWholeFilesAndNoCopies()
    {
        const QString dir = m_dir.path();
        QVERIFY(QDir::setCurrent(dir));
        TScanPlantList plan;
        fillPlan(plan);
        QVERIFY(writeAll(dir, 0, plan));
        const QByteArray dump = testsupport::readFile(dir + QLatin1Char('/') + TScanPlantList::kDumpFileName);
        QVERIFY(dump.size() > 10000);

        int strays = 0;
        for (int kill = 0; kill < kKills; ++kill) {
            QProcess child;
            child.setProgram(QCoreApplication::applicationFilePath());
            // Each child writes generations of its own, so a file of
            // another round never passes for a whole one.
            child.setArguments({QString::fromLatin1(kLoopFlag), dir, QString::number(1000 * (kill + 1))});
            child.start();
            QVERIFY(child.waitForStarted(-1));
            // The files are there already: the kill comes as the child
            // reaches a writer drawn at random, so that every writer is cut
            // off in the middle of its file now and then.
            const int writes = 1 + int(QRandomGenerator::global()->bounded(kWriterCount));
            int seen = 0;
            while (seen < writes && child.state() == QProcess::Running) {
                if (!child.canReadLine() && !child.waitForReadyRead(-1))
                    break;
                while (child.canReadLine()) {
                    child.readLine();
                    ++seen;
                }
            }
            QCOMPARE(child.state(), QProcess::Running);
            child.kill();
            QVERIFY(child.waitForFinished(-1));
            checkWhole(dir, dump);
            if (QTest::currentTestFailed())
                return;
            strays += strayCopies(dir).size();
        }
        qInfo("copies left by %d kills: %d", kKills, strays);

        // One clean write of each sweeps every copy the kills left.
        QVERIFY(writeAll(dir, 1, plan));
        QCOMPARE(strayCopies(dir), QStringList());
        checkWhole(dir, dump);
    }

    void copyOfALiveWriterStays()
    {
        // A copy another writer still holds is a save in progress: a
        // writer of the same file must not take it away.
        const QString target = m_dir.filePath(QStringLiteral("shared.txt"));
        QVERIFY(TAtomicFile::writeFile(target, "zero"));
        TAtomicFile first(target);
        QVERIFY(first.open());
        QVERIFY(first.write(QByteArray("first")));
        QCOMPARE(strayCopies(m_dir.path()).size(), 1);
        QVERIFY(TAtomicFile::writeFile(target, "second"));
        QCOMPARE(strayCopies(m_dir.path()).size(), 1);
        QVERIFY(first.commit());
        QCOMPARE(testsupport::readFile(target), QByteArray("first"));
        QVERIFY(strayCopies(m_dir.path()).isEmpty());

        // Cancelled or dropped: the file as it was, no copy.
        {
            TAtomicFile dropped(target);
            QVERIFY(dropped.open());
            QVERIFY(dropped.write(QByteArray("dropped")));
        }
        QCOMPARE(testsupport::readFile(target), QByteArray("first"));
        QVERIFY(strayCopies(m_dir.path()).isEmpty());
    }

    void replacedFileIsTheNamedCopy()
    {
        // The file that replaces the old one is the very copy that stood
        // beside it under its own name while it was written (same inode),
        // never an unnamed file linked in at the end: a card that cannot
        // make unnamed files (vfat) goes the same way as this filesystem.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString target = dir.filePath(QStringLiteral("report.htm"));
        QVERIFY(TAtomicFile::writeFile(target, "old"));
        TAtomicFile file(target);
        QVERIFY(file.open());
        QVERIFY(file.write(QByteArray("new")));
        const QStringList copies = strayCopies(dir.path());
        QCOMPARE(copies.size(), 1);
        struct stat copy;
        QCOMPARE(::stat(QFile::encodeName(dir.filePath(copies.first())).constData(), &copy), 0);
        QCOMPARE(copy.st_nlink, nlink_t(1));
        QVERIFY(file.commit());
        struct stat replaced;
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &replaced), 0);
        QCOMPARE(replaced.st_ino, copy.st_ino);
        QCOMPARE(testsupport::readFile(target), QByteArray("new"));
        QVERIFY(strayCopies(dir.path()).isEmpty());
    }

    void unwritablePlaces_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("a folder") << m_dir.path();
        QTest::newRow("missing folder") << m_dir.filePath(QStringLiteral("no/such/file"));
        QTest::newRow("no name") << QString();
    }
    void unwritablePlaces()
    {
        QFETCH(QString, path);
        QString error;
        QVERIFY(!TAtomicFile::writeFile(path, "x", &error));
        QVERIFY(!error.isEmpty());
    }
};

int main(int argc, char** argv)
{
    if (argc == 4 && qstrcmp(argv[1], kLoopFlag) == 0) {
        QCoreApplication app(argc, argv);
        return writeLoop(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    }
    QCoreApplication app(argc, argv);
    TestWriterKills test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_writerkills.moc"
