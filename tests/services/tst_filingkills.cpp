// A report and its index entry survive a kill at any moment of the filing.
// A child process files service reports one after another into an index
// full at fifty (each new one drops the oldest) and is killed (SIGKILL) at
// random moments; the next start (an index opened) then lists every report
// in the folder, and the folder holds no report the index does not list.
// The second test stops a filing at each of its steps, by taking a copy of
// the folder there.

#include "services/functionreport.h"
#include "services/last50index.h"
#include "tests/support/filingsteps.h"
#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <cstdlib>

namespace {

const char kLoopFlag[] = "--filing-loop";
constexpr int kKills = 40;
const QDateTime kWhen(QDate(2024, 5, 1), QTime(10, 0, 0));

TReportData reportData(int n)
{
    TReportData d;
    d.iFunction = 10;
    d.strMarca = QStringLiteral("MARCA");
    d.strModello = QStringLiteral("M%1").arg(n);
    d.strVersione = QStringLiteral("V");
    d.iCarburante = 1;
    d.when = kWhen.addSecs(n);
    d.strDateFormat = QStringLiteral("dd/MM/yyyy");
    return d;
}

// Files report after report from n on, a line after each.
int filingLoop(const QString& dir, int n)
{
    for (;; ++n) {
        bool written = false;
        bool listed = false;
        TFunctionReport::file(TLast50Index::Service, reportData(n), QStringLiteral("<html>%1</html>").arg(n),
                              &written, dir, &listed);
        if (!written || !listed)
            return 1;
        std::printf("%d\n", n);
        std::fflush(stdout);
    }
}

} // namespace

class TestFilingKills : public QObject
{
    Q_OBJECT

    static void fillIndex(const QString& dir, TLast50Index::Kind kind)
    {
        const QString folder = TLast50Index::reportFolder(kind);
        QVERIFY(QDir(dir).mkpath(folder));
        TLast50Index index(kind, dir);
        for (int n = 1; n <= TLast50Index::kEntries; ++n) {
            TLast50Entry old;
            old.strMarca = QStringLiteral("OLD");
            old.strVersione = QStringLiteral("V");
            old.strFile = folder + QStringLiteral("old %1.htm").arg(n);
            QVERIFY(testsupport::writeFile(dir + QLatin1Char('/') + old.strFile, "<html></html>"));
            index.addEntry(old);
        }
        QVERIFY(index.save());
    }

    // What the next start finds in dir: every report listed, none unlisted,
    // no note left.
    static void checkStarted(const QString& dir, TLast50Index::Kind kind)
    {
        TLast50Index::completeFilings(dir);
        const TLast50Index index(kind, dir);
        QCOMPARE(testsupport::reportsIn(dir, kind), testsupport::listedFiles(index));
        QCOMPARE(index.listedEntries().size(), TLast50Index::kEntries);
        QVERIFY(!QFile::exists(TLast50Index::pendingPath(kind, dir)));
    }

private slots:
    void killedFilingsLeaveEveryReportListed()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        fillIndex(dir.path(), TLast50Index::Service);
        int next = 1;
        for (int kill = 0; kill < kKills; ++kill) {
            QProcess child;
            child.setProgram(QCoreApplication::applicationFilePath());
            child.setArguments({QString::fromLatin1(kLoopFlag), dir.path(), QString::number(next)});
            child.start();
            QVERIFY(child.waitForStarted(-1));
            QVERIFY(testsupport::killWithinAFiling(child, next));
            // Each child files names of its own.
            next += 100;
            checkStarted(dir.path(), TLast50Index::Service);
            if (QTest::currentTestFailed()) {
                qInfo("after kill %d", kill + 1);
                return;
            }
        }
    }

    // A working folder that takes neither the note nor the index (a
    // read-only one; names taken by folders stand for it, as the tests may
    // run as root): the report is not written, so none is left that no
    // entry will ever name. Once the folder takes files again, the filing
    // tried again is listed.
    void unnotedFilingLeavesNoReportUnnamed()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const auto kind = TLast50Index::Service;
        const QString note = TLast50Index::pendingPath(kind, dir.path());
        const QString index = dir.filePath(TLast50Index::fileName(kind));
        QVERIFY(QDir().mkpath(note) && QDir().mkpath(index));
        QVERIFY(QDir(dir.path()).mkpath(TLast50Index::reportFolder(kind)));
        bool written = true;
        bool listed = true;
        TFunctionReport::file(kind, reportData(1), QStringLiteral("<html>1</html>"), &written, dir.path(), &listed);
        QVERIFY(!listed);
        QVERIFY(QDir().rmdir(note) && QDir().rmdir(index));
        TLast50Index::completeFilings(dir.path());
        QCOMPARE(testsupport::reportsIn(dir.path(), kind), QStringList());
        QVERIFY(!written);
        TFunctionReport::file(kind, reportData(1), QStringLiteral("<html>1</html>"), &written, dir.path(), &listed);
        QVERIFY(written && listed);
        TLast50Index::completeFilings(dir.path());
        const TLast50Index last50(kind, dir.path());
        QCOMPARE(testsupport::reportsIn(dir.path(), kind), testsupport::listedFiles(last50));
        QCOMPARE(last50.listedEntries().size(), 1);
    }

    // A copy of the folder at each step of a filing is what a kill there
    // leaves: started from each, every report is listed and none is left
    // unlisted; the new report is listed once it was written.
    void filingStoppedAtEachStep_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("service index") << int(TLast50Index::Service);
        QTest::newRow("diagnosis index") << int(TLast50Index::Diagnosis);
    }
    void filingStoppedAtEachStep()
    {
        QFETCH(int, kind);
        const auto k = TLast50Index::Kind(kind);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        fillIndex(dir.path(), k);
        bool written = false;
        bool listed = false;
        testsupport::FilingSteps steps(k, dir.path());
        const QString path = TFunctionReport::file(k, reportData(1), QStringLiteral("<html>new</html>"), &written,
                                                   dir.path(), &listed);
        steps.stop();
        QVERIFY(!steps.failed());
        const QStringList copies = steps.copies();
        QVERIFY(written && listed);
        // Noted, index due, index written, reports removed.
        QCOMPARE(copies.size(), 4);
        for (int step = 0; step < copies.size(); ++step) {
            const QString taken = copies.at(step);
            const bool reportThere = QFile::exists(taken + QLatin1Char('/') + path);
            QCOMPARE(reportThere, step > 0);
            checkStarted(taken, k);
            if (QTest::currentTestFailed()) {
                qInfo("stopped after step %d", step);
                return;
            }
            QCOMPARE(TLast50Index(k, taken).names(path), reportThere);
        }
        checkStarted(dir.path(), k);
    }
};

int main(int argc, char** argv)
{
    if (argc == 4 && qstrcmp(argv[1], kLoopFlag) == 0) {
        QCoreApplication app(argc, argv);
        return filingLoop(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    }
    QCoreApplication app(argc, argv);
    TestFilingKills test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_filingkills.moc"
