// testerui-tour: builds the tester's main window as the program does, in the
// current directory (an installation), offscreen unless a platform is
// chosen, and plays a tour script on it.
//
//   testerui-tour <script> <output-dir> [tester arguments...]
//
// Exit status: 0 the walk ran and its screens passed the layout check, 1 the
// walk failed, 3 the walk ran but the layout check found something no
// `allow` line of the script covers (listed on the error output and in the index).

#include "app/screens.h"
#include "core/globals.h"
#include "shell/mainform.h"
#include "shell/startup.h"
#include "shell/tourplayer.h"
#include "widgets/tfontcollector.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    if (argc < 3) {
        QTextStream(stderr) << "usage: testerui-tour <script> <output-dir> [tester arguments...]\n";
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    TFontCollector fontCollector(nullptr, "fontcollector");
    fontCollector.loadSettings();
    fc = &fontCollector;

    QStringList arguments;
    arguments.append(QString::fromLocal8Bit(argv[0]));
    for (int i = 3; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const startup::FirstPass pass = startup::firstPass(arguments);
    startup::settleConfigurationDirectory(pass, QStringLiteral("/tmp/gui_parameters.ini"));
    const QColor highlight = startup::highlightColour(strConfigurationDirectory);

    QApplication app(argc, argv);
    installScreens();
    frmMainForm* mainForm = startup::createMainWindow(highlight);

    TTourPlayer player(mainForm, QString::fromLocal8Bit(argv[2]));
    if (!player.load(QString::fromLocal8Bit(argv[1]))) {
        QTextStream(stderr) << "testerui-tour: " << player.errorString() << "\n";
        delete mainForm;
        return 1;
    }
    bool result = false;
    QObject::connect(&player, &TTourPlayer::finished, &app, [&](bool ok) {
        result = ok;
        QCoreApplication::exit(0);   // quit() would first ask the main window to close, which it refuses
    });
    player.start();
    app.exec();
    const int findings = player.findingCount();
    if (!result) {
        QTextStream(stderr) << "testerui-tour: " << player.errorString() << "\n";
    } else {
        QTextStream(stdout) << "testerui-tour: " << player.shots().size() << " shots, " << player.indexPath() << "\n";
        for (const TTourPlayer::Allowance& a : player.allowances()) {
            if (a.used == 0)
                QTextStream(stdout) << "testerui-tour: allowance of line " << a.line << " not needed in this walk: " << a.shot
                                    << " " << a.widget << " " << a.rule << "\n";
        }
        if (findings > 0)
            QTextStream(stderr) << "testerui-tour: " << findings << " layout findings in " << argv[1] << "\n";
    }
    delete mainForm;
    fc = nullptr;
    a = nullptr;
    return !result ? 1 : (findings > 0 ? 3 : 0);
}
