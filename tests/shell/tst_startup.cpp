// Program start-up: the version switch of the real program, the
// configuration directory from the command line or a settings file that
// only its owner can write, the one-shot post-installation script, the file
// copy and the idle screen blanker.

#include "core/globals.h"
#include "shell/startup.h"
#include "tests/support/testsupport.h"
#include "tests/support/keypad.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <QThread>
#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Puts the interpreter line in front, so body holds only commands. The permissions come last
// because the file must exist first, and a mode without write access would hinder the writing.
// False if either step fails.
bool writeScript(const QString& path, const QByteArray& body, QFile::Permissions perms)
{
    if (!testsupport::writeFile(path, "#!/bin/sh\n" + body))
        return false;
    return QFile::setPermissions(path, perms);
}

// Mode 0755 on disk: executable for everybody, writable for the owner alone. The script is
// accepted with it, so the refusal tests start from this mode and change one thing.
const QFile::Permissions kOwnerRwx = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
                                     | QFile::WriteUser | QFile::ExeUser | QFile::ReadGroup | QFile::ExeGroup
                                     | QFile::ReadOther | QFile::ExeOther;

// Someone else's file: another owner where this user may give files away
// (root in the build containers), else a file others may write.
bool makeForeign(const QString& path)
{
    // Only root may give a file to another user; the result tells whether the change of owner
    // worked.
    if (::geteuid() == 0)
        return ::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
    // Mode 0666 also takes the execute bits away. The foreign script is still expected to be
    // Refused and not NotRun, so the check of the file has to come before the attempt to start it.
    return ::chmod(QFile::encodeName(path).constData(), 0666) == 0;
}

// Counts the key events that get through to a widget. Events swallowed by the blanker on their way
// leave both counters as they are.
class KeyCounter : public QWidget
{
public:
    int presses = 0;
    int releases = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++presses; }
    void keyReleaseEvent(QKeyEvent*) override { ++releases; }
};

} // namespace

// Each test works in its own temporary folder, so there is no common set-up. The one global they
// change, strConfigurationDirectory, is saved and put back by the test that sets it.
class TestStartup : public QObject
{
    Q_OBJECT

    // As the program runs it: before there is a screen, so off the GUI
    // thread of the test.
    static startup::PostInstall postInstallation(const QString& dir)
    {
        // The worker writes this variable by reference. It may be read without a lock because
        // wait() returns only after the thread has ended.
        startup::PostInstall result = startup::PostInstall::None;
        std::unique_ptr<QThread> worker(QThread::create([&] { result = startup::runPostInstallation(dir); }));
        worker->start();
        // Also needed for the clean-up: destroying a QThread that is still running aborts the
        // program.
        worker->wait();
        return result;
    }

private slots:
    void versionSwitchPrintsWithoutWindow_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::newRow("-v") << QStringLiteral("-v");
        QTest::newRow("-V") << QStringLiteral("-V");
        QTest::newRow("--version") << QStringLiteral("--version");
        // Only the first argument of the row; the test adds -v and one more switch behind it, so
        // the version switch stands in the middle of the line.
        QTest::newRow("after others") << QStringLiteral("-guiconfig=x");
    }

    void versionSwitchPrintsWithoutWindow()
    {
        QFETCH(QString, argument);
        QTemporaryDir work;
        QVERIFY(work.isValid());
        QStringList args{argument};
        // Turns the last row into "-guiconfig=x -v -scrensavertime=5"; the other rows pass their
        // single argument as it is.
        if (argument.startsWith(QLatin1String("-guiconfig")))
            args << QStringLiteral("-v") << QStringLiteral("-scrensavertime=5");
        QProcess tester;
        // A platform plugin that does not exist: making an application
        // object, let alone a window, would abort the program.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
        tester.setProcessEnvironment(env);
        // An empty folder, so nothing lying in the test's own working directory can play a part.
        tester.setWorkingDirectory(work.path());
        tester.start(testsupport::buildPath(QStringLiteral("testerui")), args);
        QVERIFY(tester.waitForFinished(60000));
        // Checked before the exit code, which means something only after a normal exit.
        QCOMPARE(tester.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tester.exitCode(), 0);
        // The exact bytes: a line end after the version, or any other output before it, fails.
        QCOMPARE(tester.readAllStandardOutput(), QByteArray("7.43"));
        QCOMPARE(startup::applicationVersion(), QStringLiteral("7.43"));
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("given");
        QTest::addColumn<QString>("directory");
        QTest::addColumn<bool>("version");
        QTest::newRow("none") << QStringList{"testerui"} << false << QString() << false;
        // The switch is found in any case, but its value keeps its own: -GUICONFIG=cfgA gives
        // "cfgA".
        QTest::newRow("upper case") << QStringList{"testerui", "-GUICONFIG=cfgA"} << true << "cfgA" << false;
        // The value ends at the next equals sign, so "cfgA=x" is read as "cfgA".
        QTest::newRow("second equals") << QStringList{"testerui", "-guiconfig=cfgA=x"} << true << "cfgA" << false;
        // An empty value still counts as given, which sets it apart from a missing switch.
        QTest::newRow("empty") << QStringList{"testerui", "-guiconfig="} << true << "" << false;
        QTest::newRow("last counts") << QStringList{"t", "-guiconfig=cfgA", "-guiconfig=cfgB"} << true << "cfgB" << false;
        // Reading ends at the version switch, so the directory named behind it is not taken and
        // given stays false.
        QTest::newRow("version stops") << QStringList{"t", "-V", "-guiconfig=cfgB"} << false << QString() << true;
        QTest::newRow("long form stops") << QStringList{"t", "--version", "-guiconfig=cfgB"} << false << QString() << true;
        QTest::newRow("not the switch") << QStringList{"t", "-vv", "language=eng"} << false << QString() << false;
        // The long form is matched exactly, unlike -v, which also works as -V.
        QTest::newRow("not the long form") << QStringList{"t", "--VERSION", "--versions"} << false << QString() << false;
    }

    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, given);
        QFETCH(QString, directory);
        QFETCH(bool, version);
        const startup::FirstPass pass = startup::firstPass(args);
        QCOMPARE(pass.configGiven, given);
        QCOMPARE(pass.printVersion, version);
        // The directory is compared only when one was given; the empty strings in the other rows
        // are fillers.
        if (given)
            QCOMPARE(pass.configDirectory, directory);
    }

    void screenSaverArguments()
    {
        // Each switch adds one entry in the order of the line. "abc" is no number and gives 0, the
        // interval at which TIdleBlanker stays off.
        const QList<int> intervals = startup::screenSaverIntervals(
            {"t", "-scrensavertime=1500", "-SCRENSAVERTIME=abc", "-scrensavertime=20"});
        QCOMPARE(intervals, (QList<int>{1500, 0, 20}));
    }

    // One file goes through several states, each differing from an accepted one in a single point,
    // so the fallback can be traced to that point.
    void settingsFileCountsOnlyWhenOwnedAndClosed()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("gui_parameters.ini"));
        const QString fallback = QStringLiteral("default_configuration");
        QCOMPARE(startup::configurationFromSettingsFile(path, fallback), fallback);   // missing

        QVERIFY(testsupport::writeFile(path, "[configuration]\nconfiguration_interface_config=cfgT\n"));
        // Others may read the file; reading does not count against it, only writing does.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        QCOMPARE(startup::configurationFromSettingsFile(path, fallback), QStringLiteral("cfgT"));

        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0620) == 0);   // group may write
        QCOMPARE(startup::configurationFromSettingsFile(path, fallback), fallback);
        // Takes the group's write bit back first, so that the next refusal comes from what
        // makeForeign() does and not from the step before.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0600) == 0);
        QVERIFY(makeForeign(path));
        QCOMPARE(startup::configurationFromSettingsFile(path, fallback), fallback);

        // A link to a good file is not the file.
        const QString good = dir.filePath(QStringLiteral("good.ini"));
        QVERIFY(testsupport::writeFile(good, "[configuration]\nconfiguration_interface_config=cfgL\n"));
        const QString link = dir.filePath(QStringLiteral("link.ini"));
        // The file behind the link holds cfgL, so following the link would return that instead of
        // the fallback.
        QVERIFY(QFile::link(good, link));
        QCOMPARE(startup::configurationFromSettingsFile(link, fallback), fallback);

        // Without the key the current directory stays.
        QVERIFY(testsupport::writeFile(good, "[configuration]\n"));
        QCOMPARE(startup::configurationFromSettingsFile(good, fallback), fallback);
    }

    void settleConfiguration()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("gui_parameters.ini"));
        QVERIFY(testsupport::writeFile(path, "[configuration]\nconfiguration_interface_config=fromFile\n"));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        const QString saved = strConfigurationDirectory;
        // A value that neither source contains, set anew before each call because the first call
        // overwrites the global.
        strConfigurationDirectory = QStringLiteral("default_configuration");
        startup::settleConfigurationDirectory(startup::firstPass({"t"}), path);
        QCOMPARE(strConfigurationDirectory, QStringLiteral("fromFile"));
        strConfigurationDirectory = QStringLiteral("default_configuration");
        // The file is still readable and names fromFile, so "arg" shows that the command line wins
        // over it.
        startup::settleConfigurationDirectory(startup::firstPass({"t", "-guiconfig=arg"}), path);
        QCOMPARE(strConfigurationDirectory, QStringLiteral("arg"));
        strConfigurationDirectory = saved;
    }

    void paletteColour()
    {
        QTemporaryDir dir;
        // With no groupc.ini in the folder the built-in colour is returned.
        QCOMPARE(startup::highlightColour(dir.path()), QColor(0, 0, 239));
        QVERIFY(testsupport::writeFile(dir.filePath(QStringLiteral("groupc.ini")),
                                       "[configuration]\nconfiguration_r=200\nconfiguration_g=10\n"));
        // Each part falls back by itself: red 200 and green 10 come from the file, while blue has
        // no key and keeps its default of 239.
        QCOMPARE(startup::highlightColour(dir.path()), QColor(200, 10, 239));
    }

    void postInstallationArchivedWhenItEnds()
    {
        QTemporaryDir dir;
        const QString script = dir.filePath(QStringLiteral("post_installation.sh"));
        // Runs in the working directory; a failing status still counts as run.
        QVERIFY(writeScript(script, "pwd > ran.txt\nexit 3\n", kOwnerRwx));
        QCOMPARE(postInstallation(dir.path()), startup::PostInstall::Archived);
        QVERIFY(!QFile::exists(script));
        QCOMPARE(testsupport::readFile(dir.filePath(QStringLiteral("post_installation_scripts/post_installation.sh"))),
                 QByteArray("#!/bin/sh\npwd > ran.txt\nexit 3\n"));
        // The script's pwd shows where it ran. The temporary path may lead through a link, hence
        // the canonical form, and trimmed() removes the line end that pwd writes.
        QCOMPARE(testsupport::readFile(dir.filePath(QStringLiteral("ran.txt"))).trimmed(),
                 QDir(dir.path()).canonicalPath().toLocal8Bit());
        // The script has moved into the archive folder, so a second start finds nothing to run.
        QCOMPARE(postInstallation(dir.path()), startup::PostInstall::None);
    }

    void postInstallationStaysWhenNotRunToItsEnd_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");   // 0 plain, 1 not executable, 2 foreign, 3 group-writable
        QTest::addColumn<int>("expected");
        // The shell kills itself, so the process ends by a signal and has no exit status of its
        // own; that counts as Crashed and not as run.
        QTest::newRow("ended by a signal") << QByteArray("kill -9 $$\n") << 0 << int(startup::PostInstall::Crashed);
        QTest::newRow("cannot start") << QByteArray("exit 0\n") << 1 << int(startup::PostInstall::NotRun);
        // The body would leave ran.txt behind, so the missing file proves the script was refused
        // before it ran.
        QTest::newRow("foreign owner") << QByteArray("touch ran.txt\n") << 2 << int(startup::PostInstall::Refused);
        QTest::newRow("others may write") << QByteArray("touch ran.txt\n") << 3 << int(startup::PostInstall::Refused);
    }

    void postInstallationStaysWhenNotRunToItsEnd()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(int, expected);
        QTemporaryDir dir;
        const QString script = dir.filePath(QStringLiteral("post_installation.sh"));
        // Kind 1 gets mode 0600 and cannot be executed; the other kinds start from the accepted
        // 0755.
        QVERIFY(writeScript(script, body, kind == 1 ? QFile::ReadOwner | QFile::WriteOwner : kOwnerRwx));
        if (kind == 2)
            QVERIFY(makeForeign(script));
        // 0775 adds just the group's write bit and keeps the script executable, so that bit alone
        // must cause the refusal.
        if (kind == 3)
            QVERIFY(::chmod(QFile::encodeName(script).constData(), 0775) == 0);
        QCOMPARE(int(postInstallation(dir.path())), expected);
        QVERIFY(QFile::exists(script));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("ran.txt"))));
        // The archive folder is there even when the script was not archived; it must only not
        // contain the script.
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("post_installation_scripts"))).isDir());
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("post_installation_scripts/post_installation.sh"))));
    }

    void copyFileInBlocks()
    {
        QTemporaryDir dir;
        QByteArray data;
        // Steps of 7 run through all 256 byte values, zero included, before they repeat, so a copy
        // that treats the data as text would show. 300000 is no multiple of 256, so blocks of 256
        // bytes or a multiple of it end with a partly filled one.
        for (int i = 0; i < 300000; ++i)
            data.append(char(i * 7));
        const QString source = dir.filePath(QStringLiteral("source"));
        const QString target = dir.filePath(QStringLiteral("target"));
        QVERIFY(testsupport::writeFile(source, data));
        // An existing, shorter target has to be replaced completely.
        QVERIFY(testsupport::writeFile(target, "old"));
        QVERIFY(startup::copyFile(source, target));
        QCOMPARE(testsupport::readFile(target), data);
        // A missing source copies nothing and keeps the target.
        QVERIFY(testsupport::writeFile(target, "old"));
        QVERIFY(!startup::copyFile(dir.filePath(QStringLiteral("missing")), target));
        QCOMPARE(testsupport::readFile(target), QByteArray("old"));
        // The folder of the target does not exist and is not created: the copy just fails.
        QVERIFY(!startup::copyFile(source, dir.filePath(QStringLiteral("no/such/dir/target"))));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);   // no temporary left
    }

    void idleBlankerBlanksAndWakesOnKey()
    {
        KeyCounter widget;
        widget.resize(50, 50);
        widget.show();
        // Declared before the blanker, whose switch function holds a reference to it, so it is
        // destroyed after the blanker.
        QList<bool> switched;
        startup::TIdleBlanker blanker;
        blanker.setBacklightSwitch([&](bool on) { switched.append(on); });
        // Short, so that the waiting QTRY_VERIFY below sees the blanking well before its own time
        // limit.
        blanker.setInterval(30);
        blanker.activate();
        QTRY_VERIFY(blanker.isBlanked());
        // One entry, false: the backlight is switched off once and not again while the screen
        // stays blank.
        QCOMPARE(switched, (QList<bool>{false}));

        // The waking key does nothing else, its release included.
        keypad::keyClick(&widget, Qt::Key_Return);
        QVERIFY(!blanker.isBlanked());
        // The key switches the backlight on once; the counters below show that neither its press
        // nor its release reached the widget.
        QCOMPARE(switched, (QList<bool>{false, true}));
        QCOMPARE(widget.presses, 0);
        QCOMPARE(widget.releases, 0);
        // Now that the screen is on, the next key passes through as usual.
        keypad::keyClick(&widget, Qt::Key_Left);
        QCOMPARE(widget.presses, 1);

        // Interval 0 switches it off.
        blanker.setInterval(0);
        blanker.activate();
        // Long enough for a timer still running with the earlier interval of 30 to fire and be
        // noticed.
        QTest::qWait(100);
        QVERIFY(!blanker.isBlanked());
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
