// The tester program: start-up of the board's only application.

#include "app/screens.h"
#include "core/globals.h"
#include "shell/keytrace.h"
#include "shell/mainform.h"
#include "shell/shelllog.h"
#include "shell/startup.h"
#include "widgets/tfontcollector.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <unistd.h>

namespace {

const char kUsage[] =
    "Usage: testerui [argument...]\n"
    "Runs the tester in the installation of the working folder (main.ini,\n"
    "language.ini, the screen descriptions and the data).\n"
    "\n"
    "  language=<id>          the screens' language: an identifier of language.ini (ita, eng)\n"
    "  env=<n>                the environment the main screen starts on (main.ini's\n"
    "                         [selected] initialEnvironment otherwise)\n"
    "  -guiconfig=<folder>    the folder of the screen descriptions (default_configuration,\n"
    "                         or the one the settings file names)\n"
    "  -scrensavertime=<ms>   blanks the screen after that long without a key\n"
    "  debug                  the module link in its debug mode\n"
    "  --version, -v          prints the version and ends\n"
    "  --help, -h             prints this text and ends\n"
    "\n"
    "Qt's own arguments (-platform <name>, ...) are taken as well.\n";

// The index of the first argument asking for the usage, or -1.
int helpAt(const QStringList& arguments)
{
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (arg == QLatin1String("--help") || arg == QLatin1String("-help") || arg == QLatin1String("-h"))
            return i;
    }
    return -1;
}

// The index of the first argument asking for the version, or -1.
int versionAt(const QStringList& arguments)
{
    for (int i = 1; i < arguments.size(); ++i) {
        if (startup::isVersionArgument(arguments.at(i)))
            return i;
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    // The usage, like the version, is printed before the screen is opened: a
    // machine without a display (or a board whose screen is taken) still
    // gets it. Whichever of the two comes first is answered.
    const int help = helpAt(arguments);
    const int version = versionAt(arguments);
    if (help > 0 && (version < 0 || help < version)) {
        std::fputs(kUsage, stdout);
        std::fflush(stdout);
        return 0;
    }

    // -v (--version) prints and leaves before anything is read, run or written.
    const startup::FirstPass pass = startup::firstPass(arguments);
    if (pass.printVersion) {
        const QByteArray version = startup::applicationVersion().toLatin1();
        std::fwrite(version.constData(), 1, size_t(version.size()), stdout);
        // Scripts on the board read the bare version from a pipe; a person at
        // a terminal gets the line ended so the prompt does not stick to it.
        if (isatty(STDOUT_FILENO))
            std::fputc('\n', stdout);
        std::fflush(stdout);
        return 0;
    }

    TFontCollector fontCollector(nullptr, "fontcollector");
    fontCollector.loadSettings();
    fc = &fontCollector;

    // A script left by an installation runs once, before anything else; a
    // folder that is not an installation gets nothing written into it.
    const QString workingDir = QDir::currentPath();
    if (startup::isInstallation(workingDir))
        startup::runPostInstallation(workingDir);

    startup::settleConfigurationDirectory(pass, QStringLiteral("/tmp/gui_parameters.ini"));

    const QColor highlight = startup::highlightColour(strConfigurationDirectory);

    QApplication app(argc, argv);
    startup::startFontDatabase();

    // On the board the one full-screen window covers the whole screen, so
    // the wallpaper of the window system behind it is never seen; the
    // pointer has no use on the keypad-driven board.
    if (QGuiApplication::platformName() == QLatin1String("linuxfb"))
        QGuiApplication::setOverrideCursor(Qt::BlankCursor);

    // Without an installation, or without a readable main screen, the main
    // window would be a bare grey screen with no way on: the page that says
    // why stands in its place, and its key ends the program.
    const startup::InstallationState installation = startup::checkInstallation(workingDir, strConfigurationDirectory);
    if (!installation.usable()) {
        qCCritical(lcShell, "%s", qPrintable(startup::installationLogLine(installation)));
        startup::TInstallationProblemPage page(installation, startup::englishRequested(arguments));
        QObject::connect(&page, &startup::TInstallationProblemPage::leave, &app, [] { QCoreApplication::exit(1); });
        page.show();
        page.setFocus();
        const int result = app.exec();
        fc = nullptr;
        return result;
    }

    startup::TIdleBlanker blanker;
    for (int interval : startup::screenSaverIntervals(arguments)) {
        blanker.setInterval(interval);
        blanker.activate();
    }

    installScreens();
    frmMainForm* mainForm = startup::createMainWindow(highlight);
    // Trying keys by hand (TESTERUI_KEY_TRACE=1): off otherwise.
    keytrace::installFromEnvironment(mainForm);

    const int result = app.exec();

    delete mainForm;
    a = nullptr;
    fc = nullptr;
    return result;
}
