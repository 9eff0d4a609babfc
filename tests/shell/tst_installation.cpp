// A folder that is no installation, or one whose main screen cannot be read,
// gets a page that names what is missing or damaged instead of a bare grey
// screen, nothing written into it, and a key that ends the program. Checked
// on the page itself (grabbed to build/screens/installation-*.png) and on
// the real program started in such folders.

#include "core/util.h"
#include "shell/startup.h"
#include "tests/support/testsupport.h"
#include "tests/support/keypad.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// What a folder holds, every file with its size, links and hidden ones too.
QStringList listing(const QString& dir)
{
    QStringList entries;
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString name = QDir(dir).relativeFilePath(it.filePath());
        entries.append(it.fileInfo().isDir() ? name + QLatin1Char('/') : name + QLatin1Char(' ') + QString::number(it.fileInfo().size()));
    }
    entries.sort();
    return entries;
}

QByteArray demoDescription()
{
    return testsupport::readFile(testsupport::sourcePath(QStringLiteral("demo/ui/mainform_configuration.xml")));
}

// The kinds of folder the program may be started in. An empty description
// name leaves the description out.
enum Kind { Empty, DescriptionMissing, ScrambledCut, TextCut, Garbage, NoBar, Usable };

void makeFolder(const QString& dir, Kind kind)
{
    if (kind == Empty)
        return;
    QVERIFY(testsupport::writeFile(dir + QStringLiteral("/main.ini"), "[public]\npublic_language=1\n"));
    const QString description = dir + QStringLiteral("/default_configuration/mainform_configuration.xml");
    const QByteArray good = demoDescription();
    QVERIFY(!good.isEmpty());
    QByteArray stored;
    switch (kind) {
    case Empty:
    case DescriptionMissing:
        QVERIFY(QDir().mkpath(dir + QStringLiteral("/default_configuration")));
        return;
    case ScrambledCut: {
        const QByteArray whole = cryptData(good);
        stored = whole.left(whole.size() / 2);
        break;
    }
    case TextCut:
        stored = cryptData(good.left(good.size() / 2));
        break;
    case Garbage:
        for (int i = 0; i < 2000; ++i)
            stored.append(char((i * 7919 + 13) % 251));
        break;
    case NoBar:
        stored = cryptData("<doc><characteristics>applicationtitle=Tester</characteristics></doc>");
        break;
    case Usable:
        stored = cryptData(good);
        break;
    }
    QVERIFY(testsupport::writeFile(description, stored));
}

QString testerProgram()
{
    return testsupport::buildPath(QStringLiteral("testerui"));
}

} // namespace

class TestInstallation : public QObject
{
    Q_OBJECT

    QProcess* m_tester = nullptr;

private slots:
    void cleanup()
    {
        if (m_tester) {
            m_tester->kill();
            m_tester->waitForFinished(-1);
            delete m_tester;
            m_tester = nullptr;
        }
        qDeleteAll(QApplication::topLevelWidgets());
    }

    void checkNamesWhatIsWrong_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("problem");
        QTest::addColumn<QString>("named");   // the file the page names
        const QString description = QStringLiteral("default_configuration/mainform_configuration.xml");
        QTest::newRow("empty folder") << int(Empty) << int(startup::InstallationState::NotInstallation)
                                      << QStringLiteral("main.ini");
        QTest::newRow("description missing")
            << int(DescriptionMissing) << int(startup::InstallationState::DescriptionMissing) << description;
        QTest::newRow("description truncated")
            << int(ScrambledCut) << int(startup::InstallationState::DescriptionDamaged) << description;
        QTest::newRow("description text cut")
            << int(TextCut) << int(startup::InstallationState::DescriptionDamaged) << description;
        QTest::newRow("description garbage")
            << int(Garbage) << int(startup::InstallationState::DescriptionDamaged) << description;
        // Its scripts may drive the start without bars: it starts, with a
        // warning in the log.
        QTest::newRow("description without a bar") << int(NoBar) << int(startup::InstallationState::Usable) << QString();
        QTest::newRow("usable") << int(Usable) << int(startup::InstallationState::Usable) << QString();
    }

    void checkNamesWhatIsWrong()
    {
        QFETCH(int, kind);
        QFETCH(int, problem);
        QFETCH(QString, named);
        QTemporaryDir dir;
        makeFolder(dir.path(), Kind(kind));
        const QStringList before = listing(dir.path());

        if (Kind(kind) == NoBar)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("names no button bar; starting without one")));
        const startup::InstallationState state =
            startup::checkInstallation(dir.path(), QStringLiteral("default_configuration"));
        QCOMPARE(int(state.problem), problem);
        QCOMPARE(listing(dir.path()), before);
        if (state.usable()) {
            QVERIFY(startup::installationMessage(state, false).isEmpty());
            return;
        }
        QVERIFY(startup::installationLogLine(state).contains(state.directory));
        QVERIFY(startup::installationLogLine(state).contains(QFileInfo(named).fileName()));

        // The page, in the language the command line asks for.
        for (const bool english : {false, true}) {
            startup::TInstallationProblemPage page(state, english);
            page.show();
            QVERIFY(QTest::qWaitForWindowExposed(&page));
            auto* text = page.findChild<QLabel*>(QStringLiteral("installationProblemText"));
            QVERIFY(text && text->isVisible());
            // Breaks allowed after the separators do not show.
            const QString shown = text->text().remove(QChar(0x200B));
            QVERIFY2(shown.contains(named), qPrintable(shown));
            auto* title = page.findChild<QLabel*>(QStringLiteral("installationProblemTitle"));
            QVERIFY(title && title->isVisible());
            QVERIFY(title->text().contains(english ? QStringLiteral("installation") : QStringLiteral("Installazione")));
            auto* keys = page.findChild<QLabel*>(QStringLiteral("installationProblemKeys"));
            QVERIFY(keys && keys->text().startsWith(QLatin1String("Esc")));
            // Everything fits the board's screen: the last line is not cut.
            QVERIFY(text->heightForWidth(text->width()) <= text->height());
            const QString name = QStringLiteral("installation-%1%2")
                                     .arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')),
                                          english ? QStringLiteral("-eng") : QString());
            QVERIFY(page.grab().save(testsupport::screenshotPath(name)));

            QSignalSpy leave(&page, &startup::TInstallationProblemPage::leave);
            keypad::keyClick(&page, Qt::Key_Escape);
            QCOMPARE(leave.count(), 1);
        }
        QCOMPARE(listing(dir.path()), before);
    }

    void englishFromTheCommandLine()
    {
        QVERIFY(startup::englishRequested({QStringLiteral("testerui"), QStringLiteral("language=eng")}));
        QVERIFY(!startup::englishRequested({QStringLiteral("testerui")}));
        QVERIFY(!startup::englishRequested({QStringLiteral("testerui"), QStringLiteral("language=ita")}));
    }

    void productDescriptionIsTheOneChecked()
    {
        // les.ini names a product: its configuration holds the description.
        QTemporaryDir dir;
        makeFolder(dir.path(), Usable);
        QVERIFY(testsupport::writeFile(dir.filePath(QStringLiteral("les.ini")),
                                       "[1]\n1_1=" + rot13(QStringLiteral("cfgB")).toLatin1() + "\n1_2="
                                           + rot13(QStringLiteral("7")).toLatin1() + "\n"));
        startup::InstallationState state = startup::checkInstallation(dir.path(), QStringLiteral("default_configuration"));
        QCOMPARE(int(state.problem), int(startup::InstallationState::DescriptionMissing));
        QVERIFY2(state.file.endsWith(QLatin1String("/cfgB/mainform_configuration.xml")), qPrintable(state.file));
    }

    // The real program, offscreen, in such folders: it says so on its error
    // output and writes nothing but, in a damaged installation, the archive
    // folder of its post-installation scripts; -v only prints.
    void programWritesNothingOutsideAnInstallation_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("said");
        QTest::newRow("empty folder") << int(Empty) << QStringLiteral("no installation in");
        QTest::newRow("description missing") << int(DescriptionMissing) << QStringLiteral("is missing");
        QTest::newRow("description truncated") << int(ScrambledCut) << QStringLiteral("is damaged");
        QTest::newRow("description garbage") << int(Garbage) << QStringLiteral("is damaged");
    }

    void programWritesNothingOutsideAnInstallation()
    {
        QFETCH(int, kind);
        QFETCH(QString, said);
        QVERIFY(QFileInfo(testerProgram()).isExecutable());
        QTemporaryDir dir;
        makeFolder(dir.path(), Kind(kind));
        const QStringList before = listing(dir.path());

        m_tester = new QProcess;
        m_tester->setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_tester->setProcessEnvironment(env);
        m_tester->start(testerProgram(), {QStringLiteral("language=eng")});
        QVERIFY(m_tester->waitForStarted(-1));
        QByteArray err;
        QTRY_VERIFY_WITH_TIMEOUT((err += m_tester->readAllStandardError()).contains(said.toLatin1()), 60000);
        QVERIFY2(err.contains(dir.path().toLocal8Bit()), err.constData());
        // Still running: the page waits for its key.
        QTest::qWait(300);
        QCOMPARE(m_tester->state(), QProcess::Running);
        m_tester->kill();
        m_tester->waitForFinished(-1);
        QStringList expected = before;
        if (Kind(kind) != Empty) {
            expected.append(QStringLiteral("post_installation_scripts/"));
            expected.sort();
        }
        QCOMPARE(listing(dir.path()), expected);
    }

    // A description without bars is no damage: the program goes past the
    // check to its main window, saying in the log what it found.
    void descriptionWithoutBarsStarts()
    {
        QTemporaryDir dir;
        makeFolder(dir.path(), NoBar);
        m_tester = new QProcess;
        m_tester->setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_tester->setProcessEnvironment(env);
        m_tester->start(testerProgram(), {QStringLiteral("language=eng")});
        QVERIFY(m_tester->waitForStarted(-1));
        QByteArray err;
        QTRY_VERIFY_WITH_TIMEOUT((err += m_tester->readAllStandardError()).contains("starting without one"), 60000);
        QTest::qWait(300);
        err += m_tester->readAllStandardError();
        QVERIFY2(!err.contains("damaged installation"), err.constData());
        QCOMPARE(m_tester->state(), QProcess::Running);
        // Stopped before its folder goes.
        m_tester->kill();
        m_tester->waitForFinished(-1);
    }

    void versionOnlyPrints()
    {
        QTemporaryDir dir;
        QProcess tester;
        tester.setWorkingDirectory(dir.path());
        tester.start(testerProgram(), {QStringLiteral("-v")});
        QVERIFY(tester.waitForFinished(-1));
        QCOMPARE(tester.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tester.exitCode(), 0);
        QCOMPARE(tester.readAllStandardOutput(), QByteArray("7.43"));
        QCOMPARE(listing(dir.path()), QStringList());
    }

    // The usage and the version come before the screen is opened: on a
    // machine without a display (Qt's xcb platform, no DISPLAY) they are
    // printed all the same, and nothing is written.
    void usageAndVersionNeedNoScreen_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("printed");
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << QByteArray("Usage: testerui");
        QTest::newRow("-h after an argument") << QStringList{QStringLiteral("language=eng"), QStringLiteral("-h")}
                                              << QByteArray("Usage: testerui");
        QTest::newRow("-v") << QStringList{QStringLiteral("-v")} << QByteArray("7.43");
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << QByteArray("7.43");
        QTest::newRow("-v before --help") << QStringList{QStringLiteral("-v"), QStringLiteral("--help")}
                                          << QByteArray("7.43");
    }

    void usageAndVersionNeedNoScreen()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, printed);
        QTemporaryDir dir;
        QProcess tester;
        tester.setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        tester.setProcessEnvironment(env);
        tester.start(testerProgram(), arguments);
        QVERIFY(tester.waitForFinished(-1));
        const QByteArray out = tester.readAllStandardOutput();
        QVERIFY2(tester.exitStatus() == QProcess::NormalExit && tester.exitCode() == 0,
                 tester.readAllStandardError().constData());
        QVERIFY2(out.startsWith(printed), out.constData());
        if (printed.startsWith("Usage")) {
            QVERIFY2(out.contains("  --version, -v "), out.constData());
            QVERIFY2(out.contains("language=<id>"), out.constData());
        }
        QCOMPARE(listing(dir.path()), QStringList());
    }

    // On a terminal the version line is ended, so the shell's prompt does
    // not follow it on the same line; a pipe still gets the bare version.
    void versionOnATerminalEndsItsLine()
    {
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0);
        QVERIFY(grantpt(master) == 0 && unlockpt(master) == 0);
        const QString terminal = QString::fromLocal8Bit(ptsname(master));
        QTemporaryDir dir;
        QProcess tester;
        tester.setWorkingDirectory(dir.path());
        tester.setStandardOutputFile(terminal);
        tester.start(testerProgram(), {QStringLiteral("-v")});
        QVERIFY(tester.waitForFinished(-1));
        QCOMPARE(tester.exitCode(), 0);
        QByteArray shown;
        char buffer[64];
        // The terminal turns the line end into CR LF.
        while (!shown.contains('\n')) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            shown.append(buffer, int(n));
        }
        ::close(master);
        QCOMPARE(shown, QByteArray("7.43\r\n"));
    }
};

QTEST_MAIN(TestInstallation)
#include "tst_installation.moc"
