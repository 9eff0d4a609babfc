// The tester program: start-up of the board's only application.

#include "core/globals.h"
#include "shell/formregistry.h"
#include "shell/mainform.h"
#include "shell/startup.h"
#include "widgets/tfontcollector.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv)
{
    TFontCollector fontCollector(nullptr, "fontcollector");
    fontCollector.loadSettings();
    fc = &fontCollector;

    // A script left by an installation runs once, before anything else.
    startup::runPostInstallation(QDir::currentPath());

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    // No application object yet: -v prints and leaves without any window.
    const startup::FirstPass pass = startup::firstPass(arguments);
    if (pass.printVersion) {
        const QByteArray version = startup::applicationVersion().toLatin1();
        std::fwrite(version.constData(), 1, size_t(version.size()), stdout);
        std::fflush(stdout);
        fc = nullptr;
        return 0;
    }
    startup::settleConfigurationDirectory(pass, QStringLiteral("/tmp/gui_parameters.ini"));

    const QColor highlight = startup::highlightColour(strConfigurationDirectory);

    QApplication app(argc, argv);

    // On the board the one full-screen window covers the whole screen, so
    // the wallpaper of the window system behind it is never seen; the
    // pointer has no use on the keypad-driven board.
    if (QGuiApplication::platformName() == QLatin1String("linuxfb"))
        QGuiApplication::setOverrideCursor(Qt::BlankCursor);

    startup::TIdleBlanker blanker;
    for (int interval : startup::screenSaverIntervals(arguments)) {
        blanker.setInterval(interval);
        blanker.activate();
    }

    installScreens();
    frmMainForm* mainForm = startup::createMainWindow(highlight);

    const int result = app.exec();

    delete mainForm;
    a = nullptr;
    fc = nullptr;
    return result;
}
