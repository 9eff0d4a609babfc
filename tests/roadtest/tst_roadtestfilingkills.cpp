// A road test's recording and its index entry survive a kill at any moment
// of the save. A child process saves recording after recording into an
// index full at fifty (each new one drops the oldest recording) and is
// killed (SIGKILL) at random moments; the next start then finds every
// recording of the folder named by an entry, fifty entries, and no note
// left. The second test stops a save at each of its steps, by taking a copy
// of the folder there.

#include "roadtest/troadtestrecordings.h"
#include "services/last50index.h"
#include "shell/commonarea.h"
#include "tests/support/filingsteps.h"
#include "tests/support/testsupport.h"
#include "widgets/qgenericformmodal.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <cstdlib>

namespace {

const char kLoopFlag[] = "--recording-loop";
constexpr int kKills = 40;
const QDateTime kWhen(QDate(2026, 3, 9), QTime(10, 0, 0));

// The vehicle the entries record: with a version, so the history lists them.
void chooseVehicle()
{
    if (!CommonArea)
        CommonArea = new TCommonAreaA();
    CommonArea->carDatabase.strMarca = QStringLiteral("ZENIT");
    CommonArea->carDatabase.strModello = QStringLiteral("Corsa");
    CommonArea->carDatabase.strVersione = QStringLiteral("1.4 16V");
}

// Saves recording after recording, the n-th n seconds after kWhen, a line
// after each; a box (a save that failed) ends the loop.
int savingLoop(int n)
{
    chooseVehicle();
    QGenericFormModal::setModalAnswerer([](QGenericFormModal*) -> TModalAnswer {
        std::_Exit(2);
    });
    for (;; ++n) {
        RoadTestRecordings store(nullptr, [n] { return kWhen.addSecs(n); });
        if (store.save(QByteArray(4000, char('a' + n % 26)), QStringLiteral("giro %1").arg(n)) != 1)
            return 1;
        std::printf("%d\n", n);
        std::fflush(stdout);
    }
}

QString recordingsOf(const QString& dir)
{
    return dir + QLatin1Char('/') + TLast50Index::recordingFolder();
}

// The recordings in dir's folder by the names the index gives them, sorted;
// the hidden copies of writes cut short are no recordings.
QStringList recordingsIn(const QString& dir)
{
    QStringList out;
    for (QString name : QDir(recordingsOf(dir)).entryList(QDir::Files)) {
        if (name.endsWith(QLatin1String(".zip")))
            name.chop(4);
        if (!out.contains(name))
            out << name;
    }
    out.sort();
    return out;
}

QStringList namedFiles(const TLast50Index& index)
{
    QStringList out;
    for (const TLast50Entry& e : index.entries()) {
        if (!e.strFile.isEmpty())
            out << e.strFile;
    }
    out.sort();
    return out;
}

} // namespace

class TestRoadTestFilingKills : public QObject
{
    Q_OBJECT

    QStringList boxes;

    // Fifty recordings, each named by its entry.
    static void fillIndex(const QString& dir)
    {
        QVERIFY(QDir().mkpath(recordingsOf(dir)));
        TLast50Index index(TLast50Index::RoadTest, dir);
        for (int n = TLast50Index::kEntries; n >= 1; --n) {
            TLast50Entry old;
            old.strMarca = QStringLiteral("OLD");
            old.strVersione = QStringLiteral("V");
            old.strFile = QStringLiteral("rt2025010100%1.dat").arg(n, 4, 10, QLatin1Char('0'));
            QVERIFY(testsupport::writeFile(recordingsOf(dir) + QLatin1Char('/') + old.strFile + QStringLiteral(".zip"),
                                           qCompress(QByteArray("old"))));
            QVERIFY(index.addRoadTest(old));
        }
        QVERIFY(index.save());
    }

    // What the next start finds in dir: every recording named, fifty
    // entries listed, no note left.
    static void checkStarted(const QString& dir)
    {
        TLast50Index::completeFilings(dir);
        const TLast50Index index(TLast50Index::RoadTest, dir);
        QCOMPARE(recordingsIn(dir), namedFiles(index));
        QCOMPARE(index.listedEntries().size(), TLast50Index::kEntries);
        QVERIFY(!QFile::exists(TLast50Index::pendingPath(TLast50Index::RoadTest, dir)));
    }

private slots:
    void initTestCase()
    {
        chooseVehicle();
        QGenericFormModal::setModalAnswerer([this](QGenericFormModal* box) -> TModalAnswer {
            boxes << box->objectName();
            return {true, 0, 0};
        });
    }

    void cleanupTestCase()
    {
        QGenericFormModal::setModalAnswerer({});
        delete CommonArea;
        CommonArea = nullptr;
    }

    void killedSavesLeaveEveryRecordingNamed()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        fillIndex(dir.path());
        int next = 1;
        for (int kill = 0; kill < kKills; ++kill) {
            QProcess child;
            child.setProgram(QCoreApplication::applicationFilePath());
            child.setArguments({QString::fromLatin1(kLoopFlag), QString::number(next)});
            child.setWorkingDirectory(dir.path());
            child.start();
            QVERIFY(child.waitForStarted(-1));
            QVERIFY(testsupport::killWithinAFiling(child, next));
            // Each child saves at times of its own.
            next += 100;
            checkStarted(dir.path());
            if (QTest::currentTestFailed()) {
                qInfo("after kill %d", kill + 1);
                return;
            }
        }
    }

    // A working folder that takes neither the note nor the index (a
    // read-only one; names taken by folders stand for it, as the tests may
    // run as root): the recording is not written, so none is left that no
    // entry will ever name. Once the folder takes files again, the save
    // is listed.
    void unnotedSaveLeavesNoRecordingUnnamed()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString note = TLast50Index::pendingPath(TLast50Index::RoadTest, dir.path());
        const QString index = dir.filePath(TLast50Index::fileName(TLast50Index::RoadTest));
        QVERIFY(QDir().mkpath(note) && QDir().mkpath(index) && QDir().mkpath(recordingsOf(dir.path())));
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        boxes.clear();
        int refused = -1;
        int saved = -1;
        {
            RoadTestRecordings store(nullptr, [] { return kWhen; });
            refused = store.save(QByteArray(4000, 'r'), QStringLiteral("giro"));
            QDir().rmdir(note);
            QDir().rmdir(index);
            TLast50Index::completeFilings(dir.path());
            const QStringList unnamed = recordingsIn(dir.path());
            saved = store.save(QByteArray(4000, 's'), QStringLiteral("giro"));
            QDir::setCurrent(previous);
            QCOMPARE(unnamed, QStringList());
        }
        QCOMPARE(refused, 0);
        QCOMPARE(saved, 1);
        TLast50Index::completeFilings(dir.path());
        const TLast50Index last50(TLast50Index::RoadTest, dir.path());
        QCOMPARE(recordingsIn(dir.path()), namedFiles(last50));
        QCOMPARE(namedFiles(last50).size(), 1);
    }

    // A copy of the folder at each step of a save is what a kill there
    // leaves: started from each, every recording is named and the one the
    // index dropped is gone; the new recording is listed once it was
    // written.
    void saveStoppedAtEachStep()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        fillIndex(dir.path());
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        boxes.clear();
        int saved = 0;
        QStringList copies;
        bool failed = false;
        {
            testsupport::FilingSteps steps(TLast50Index::RoadTest, dir.path());
            RoadTestRecordings store(nullptr, [] { return kWhen; });
            saved = store.save(QByteArray(4000, 'r'), QStringLiteral("giro"));
            steps.stop();
            copies = steps.copies();
            failed = steps.failed();
            QDir::setCurrent(previous);
            const QString name = QStringLiteral("rt20260309100000.dat");
            QCOMPARE(saved, 1);
            QVERIFY(!failed);
            QCOMPARE(boxes, QStringList());
            // Noted, index due, index written, recordings removed.
            QCOMPARE(copies.size(), 4);
            for (int step = 0; step < copies.size(); ++step) {
                const QString taken = copies.at(step);
                const bool there = QFile::exists(recordingsOf(taken) + QLatin1Char('/') + name + QStringLiteral(".zip"));
                QCOMPARE(there, step > 0);
                checkStarted(taken);
                if (QTest::currentTestFailed()) {
                    qInfo("stopped after step %d", step);
                    return;
                }
                const TLast50Index index(TLast50Index::RoadTest, taken);
                QCOMPARE(index.names(name), there);
                QCOMPARE(index.names(QStringLiteral("rt20250101000050.dat")), !there);
            }
        }
        checkStarted(dir.path());
        QCOMPARE(TLast50Index(TLast50Index::RoadTest, dir.path()).entry(1).strFile,
                 QStringLiteral("rt20260309100000.dat"));
    }
};

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], kLoopFlag) == 0) {
        QApplication app(argc, argv);
        return savingLoop(std::atoi(argv[2]));
    }
    QApplication app(argc, argv);
    TestRoadTestFilingKills test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_roadtestfilingkills.moc"
