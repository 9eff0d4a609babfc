// The browser's side files of a page view killed (SIGKILL) before it could
// remove them: a child process shows two pages of a folder and is killed
// while they are on view; the next view of a page of that folder, or the
// start, removes what it left, and nothing else of the folder (a
// technician's file named as a side file stays).

#include "core/atomicfile.h"
#include "services/ttextbrowsermap.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <memory>

namespace {

const char kViewFlag[] = "--page-view";

// Shows the pages one after another, says so, and waits to be killed.
int pageView(const QStringList& pages)
{
    auto* browser = new TTextBrowserMap(nullptr, "killedView");
    for (const QString& page : pages) {
        if (!browser->setSource(page, 0))
            return 1;
    }
    std::printf("shown\n");
    std::fflush(stdout);
    return QApplication::exec();
}

const char kKillAtRenameFlag[] = "--killed-at-rename";

// Kills this process as the first side file's copy is about to take its
// name: its record is written, the file is not.
void killAtSideFileRename(const QString& path)
{
    if (path.endsWith(QLatin1String(".html1")))
        std::raise(SIGKILL);
}

} // namespace

class TestTextBrowserKills : public QObject
{
    Q_OBJECT

private slots:
    void sideFilesOfAKilledViewGo_data()
    {
        QTest::addColumn<bool>("atStart");
        QTest::newRow("next view of the folder") << false;
        QTest::newRow("start") << true;
    }

    void sideFilesOfAKilledViewGo()
    {
        QFETCH(bool, atStart);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString work = dir.filePath(QStringLiteral("work"));
        const QString pages = dir.filePath(QStringLiteral("pages"));
        QVERIFY(QDir().mkpath(work) && QDir().mkpath(pages));
        const QStringList own{QStringLiteral("index0.htm"), QStringLiteral("index1.htm")};
        for (const QString& page : own)
            QVERIFY(testsupport::writeFile(pages + QLatin1Char('/') + page, "<p>" + page.toLatin1() + "</p>\n"));
        // A technician's file under a side file's name, of a page never shown.
        QVERIFY(testsupport::writeFile(pages + QStringLiteral("/notes.htm.html1"), "a technician's notes"));
        const QStringList before = QDir(pages).entryList(QDir::Files | QDir::Hidden, QDir::Name);

        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({QString::fromLatin1(kViewFlag), pages + QStringLiteral("/index0.htm"),
                            pages + QStringLiteral("/index1.htm")});
        child.setWorkingDirectory(work);
        child.start();
        QVERIFY(child.waitForStarted(-1));
        while (!child.canReadLine() && child.state() == QProcess::Running)
            child.waitForReadyRead(-1);
        QCOMPARE(child.readLine().trimmed(), QByteArray("shown"));
        child.kill();
        QVERIFY(child.waitForFinished(-1));
        // What the kill left: the first pass of either page.
        for (const QString& page : own)
            QVERIFY(QFile::exists(pages + QLatin1Char('/') + page + QStringLiteral(".html1")));

        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work));
        if (atStart) {
            TTextBrowserMap::removeLeftSideFiles();
            QDir::setCurrent(previous);
        } else {
            // One page viewed again: the other's side file goes as well.
            auto browser = std::make_unique<TTextBrowserMap>(nullptr, "nextView");
            const bool shown = browser->setSource(pages + QStringLiteral("/index0.htm"), 0);
            const bool otherGone = !QFile::exists(pages + QStringLiteral("/index1.htm.html1"));
            browser.reset();
            QDir::setCurrent(previous);
            QVERIFY(shown);
            QVERIFY(otherGone);
        }
        QCOMPARE(QDir(pages).entryList(QDir::Files | QDir::Hidden, QDir::Name), before);
        QCOMPARE(testsupport::readFile(pages + QStringLiteral("/notes.htm.html1")), QByteArray("a technician's notes"));
        QCOMPARE(QDir(work).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // Killed between the record of a side file and its rename: the record
    // names a file the browser never wrote, and its copy is left hidden. A
    // technician's file put under that name since stays, at the start and
    // at the next view; the copy goes.
    void killBetweenRecordAndFileRemovesNoOthersFile_data()
    {
        sideFilesOfAKilledViewGo_data();
    }

    void killBetweenRecordAndFileRemovesNoOthersFile()
    {
        QFETCH(bool, atStart);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString work = dir.filePath(QStringLiteral("work"));
        const QString pages = dir.filePath(QStringLiteral("pages"));
        QVERIFY(QDir().mkpath(work) && QDir().mkpath(pages));
        const QString page = pages + QStringLiteral("/index0.htm");
        QVERIFY(testsupport::writeFile(page, "<p>index0</p>\n"));

        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({QString::fromLatin1(kKillAtRenameFlag), page});
        child.setWorkingDirectory(work);
        child.start();
        QVERIFY(child.waitForStarted(-1));
        QVERIFY(child.waitForFinished(-1));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QVERIFY(QFile::exists(pages + QLatin1Char('/') + TTextBrowserMap::kSideFilesRecord));
        QVERIFY(!QFile::exists(page + QStringLiteral(".html1")));

        // The technician's notes, under the side files' names.
        for (const char* side : {".html1", ".html"})
            QVERIFY(testsupport::writeFile(page + QLatin1String(side), "a technician's notes"));
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work));
        if (atStart) {
            TTextBrowserMap::removeLeftSideFiles();
            QDir::setCurrent(previous);
        } else {
            auto browser = std::make_unique<TTextBrowserMap>(nullptr, "nextView");
            const bool shown = browser->setSource(page, 0);
            browser.reset();
            QDir::setCurrent(previous);
            QVERIFY(shown);
        }
        QCOMPARE(QDir(pages).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 QStringList({QStringLiteral("index0.htm"), QStringLiteral("index0.htm.html"),
                              QStringLiteral("index0.htm.html1")}));
        for (const char* side : {".html1", ".html"})
            QCOMPARE(testsupport::readFile(page + QLatin1String(side)), QByteArray("a technician's notes"));
        QCOMPARE(QDir(work).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc >= 2 && qstrcmp(argv[1], kViewFlag) == 0) {
        QStringList pages;
        for (int i = 2; i < argc; ++i)
            pages << QString::fromLocal8Bit(argv[i]);
        return pageView(pages);
    }
    if (argc == 3 && qstrcmp(argv[1], kKillAtRenameFlag) == 0) {
        TAtomicFile::setRenameHook(&killAtSideFileRename);
        TTextBrowserMap browser(nullptr, "killedAtRename");
        browser.setSource(QString::fromLocal8Bit(argv[2]), 0);
        return 1;
    }
    TestTextBrowserKills test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_textbrowserkills.moc"
