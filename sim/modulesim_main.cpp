// modulesim: the module emulator as a program. It opens a pseudo-terminal,
// optionally publishes it under the port name the tester expects, and
// answers module frames until it is interrupted.

#include "link/kvomtiming.h"
#include "sim/modulesim.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <pthread.h>

// Settles the settings first and starts the simulator last: time scale, scenario, slow line,
// verbosity, radio and reset file are applied in that order before start(). The exit code is 2 for
// a bad --time-scale or a scenario that does not load, 1 when start() fails, and 0 after a stop
// signal or once the module has vanished.
int main(int argc, char** argv)
{
    // Blocked before any thread starts, so only the wait below takes them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    // Blocking also keeps the default action of these signals from ending the process, so
    // sim.stop() below is reached. A signal that arrives during the set-up stays pending and ends
    // the wait loop on its first pass.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("modulesim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Emulates the autodiagnosis module on a pseudo-terminal.\n"
                       "The pty's slave path is printed on standard output; with --link a symlink of\n"
                       "that name points to it (an existing symlink is replaced, any other file is\n"
                       "left alone). Stop it with Ctrl-C or SIGTERM.\n\n")
        + TSimScenario::formatHelp());
    parser.addHelpOption();
    QCommandLineOption scenarioOpt(QStringList{QStringLiteral("s"), QStringLiteral("scenario")},
                                   QStringLiteral("Scenario ini file (default: a small built-in module)."),
                                   QStringLiteral("file"));
    QCommandLineOption linkOpt(QStringList{QStringLiteral("l"), QStringLiteral("link")},
                               QStringLiteral("Make a symlink of this name to the pty (e.g. /tmp/ttySA2)."),
                               QStringLiteral("name"));
    QCommandLineOption slowOpt(QStringLiteral("slow"),
                               QStringLiteral("Pace the answers at the real line rate (10 bits a byte)."));
    QCommandLineOption verboseOpt(QStringList{QStringLiteral("v"), QStringLiteral("verbose")},
                                  QStringLiteral("Print every frame received and sent."));
    QCommandLineOption scaleOpt(QStringLiteral("time-scale"),
                                QStringLiteral("Factor applied to the link's time limits (tests)."),
                                QStringLiteral("factor"));
    QCommandLineOption radioOpt(QStringLiteral("radio"),
                                QStringLiteral("Start as the Bluetooth radio in front of the module: the text\n"
                                               "dialogue (list, close, select, call, name, inquiry, +++) and the\n"
                                               "speed, LED and reset byte commands; after a call of the module's\n"
                                               "radio, module frames pass on to the module."));
    QCommandLineOption radioAddressOpt(QStringLiteral("radio-address"),
                                       QStringLiteral("Radio address of the module (default 00:07:80:80:bf:01)."),
                                       QStringLiteral("address"));
    parser.addOption(radioOpt);
    parser.addOption(radioAddressOpt);
    QCommandLineOption resetOpt(QStringLiteral("reset-file"),
                                QStringLiteral("Follow the command lines a stand-in pinctl appends to this file: "
                                               "'-resetkvom on' holds the module in reset, 'off' starts it afresh."),
                                QStringLiteral("file"));
    parser.addOption(resetOpt);
    parser.addOption(scenarioOpt);
    parser.addOption(linkOpt);
    parser.addOption(slowOpt);
    parser.addOption(verboseOpt);
    parser.addOption(scaleOpt);
    // process() answers --help and unknown options itself and exits the program, so the options
    // have to be added before this call.
    parser.process(app);

    if (parser.isSet(scaleOpt)) {
        bool ok = false;
        const double f = parser.value(scaleOpt).toDouble(&ok);
        // Text that is no number leaves ok false; 0 and -1 parse but are refused by the second
        // test, while 0.5 passes.
        if (!ok || f <= 0) {
            std::fprintf(stderr, "modulesim: --time-scale needs a positive number\n");
            return 2;
        }
        // The scale is set on the class, not on an object, and before the simulator is
        // constructed, so none of its code runs with unscaled limits.
        TKvomTiming::setScale(f);
    }

    TModuleSimulator sim;
    if (parser.isSet(scenarioOpt)) {
        QString error;
        if (!sim.loadScenario(parser.value(scenarioOpt), &error)) {
            std::fprintf(stderr, "modulesim: %s\n", qPrintable(error));
            return 2;
        }
    }
    if (parser.isSet(slowOpt)) {
        // The faults are read, changed in one field and written back, so the other fault settings
        // stay as they are at this point. This has to follow loadScenario() for the switch to win
        // over the scenario.
        TSimFaults f = sim.faults();
        f.slowLine = true;
        sim.setFaults(f);
    }
    sim.setVerbose(parser.isSet(verboseOpt));
    if (parser.isSet(radioOpt)) {
        TSimRadio radio;
        // The address counts only together with --radio; given alone it has no effect.
        if (parser.isSet(radioAddressOpt))
            radio.moduleAddress = parser.value(radioAddressOpt);
        sim.setRadioMode(true, radio);
    }
    if (parser.isSet(resetOpt))
        sim.watchResetFile(parser.value(resetOpt));

    QString error;
    if (!sim.start(parser.value(linkOpt), &error)) {
        std::fprintf(stderr, "modulesim: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("modulesim: pty %s\n", qPrintable(sim.slavePath()));
    if (!sim.linkPath().isEmpty())
        std::printf("modulesim: link %s\n", qPrintable(sim.linkPath()));
    std::printf("modulesim: ready\n");
    // Standard output is fully buffered when it goes to a pipe or file. Without the flush, a
    // program waiting for the ready line would not see it while the loop below runs.
    std::fflush(stdout);

    // Until a stop signal, or until the scenario made the module go away.
    const struct timespec step = {0, 100 * 1000 * 1000};
    // sigtimedwait() returns the signal's number, or -1 when the 100 ms are over, so a negative
    // result means another look at vanished(). The Qt event loop is not run here; this loop is all
    // the main thread does.
    while (!sim.vanished() && sigtimedwait(&stopSignals, nullptr, &step) < 0) {
    }
    sim.stop();
    std::printf("modulesim: stopped\n");
    std::fflush(stdout);
    return 0;
}
