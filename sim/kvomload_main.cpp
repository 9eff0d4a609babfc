// kvomload: loads a diagnosis system into the module (or its emulator) with
// the module thread, as the diagnosis does, then polls the control unit and
// prints what arrives. A tool for trying a load by hand.

#include "link/kvomtiming.h"
#include "link/leggikvom1.h"
#include "core/globals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>

namespace {

// Asks the thread for its four lists in turn and prints one line for each that answers 1; a list
// with another answer is left out and the rest still follow. n is shared, each call setting it
// anew for the loop after it.
void printLists(kvomThread& t)
{
    TparametriA pars[TKvomCapacity::PARAMETERS];
    TstatiA states[TKvomCapacity::STATES];
    TinfoA infos[TKvomCapacity::INFOS];
    TerroriA errors[TKvomCapacity::ERRORS];
    int n = 0;
    if (t.elencoParametri(pars, n) == 1) {
        std::printf("parameters:");
        for (int i = 0; i < n; ++i)
            std::printf(" %d=%g", pars[i].code, double(pars[i].value));
        std::printf("\n");
    }
    if (t.elencoStati(states, n) == 1) {
        std::printf("states:");
        for (int i = 0; i < n; ++i)
            std::printf(" %d=%d", states[i].code, states[i].value);
        std::printf("\n");
    }
    if (t.elencoInfo(infos, n) == 1) {
        std::printf("infos:");
        // The temporary QByteArray lives until printf returns, so the pointer from constData()
        // stays valid for the call.
        for (int i = 0; i < n; ++i)
            std::printf(" %d='%s'", infos[i].code, QByteArray(infos[i].text).trimmed().constData());
        std::printf("\n");
    }
    if (t.elencoErrori(errors, n) == 1) {
        std::printf("errors:");
        for (int i = 0; i < n; ++i)
            std::printf(" %c%04X", "PCBU"[errors[i].letterClass / 4], unsigned(errors[i].code & 0x3FFF));
        std::printf("\n");
    }
    // Output to a pipe or file is buffered in blocks, so without the flush the lines would show up
    // late.
    std::fflush(stdout);
}

// Reads the three lists, marks their entries enabled and hands them back. If one list cannot be
// read, nothing is enabled; if one of the closing calls fails, those after it are skipped, so part
// of the lists may already be enabled when the answer is false.
bool enableAll(kvomThread& t)
{
    TparametriA pars[TKvomCapacity::PARAMETERS];
    TstatiA states[TKvomCapacity::STATES];
    TinfoA infos[TKvomCapacity::INFOS];
    int np = 0, ns = 0, ni = 0;
    if (t.elencoParametri(pars, np) != 1 || t.elencoStati(states, ns) != 1 || t.elencoInfo(infos, ni) != 1)
        return false;
    for (int i = 0; i < np; ++i)
        pars[i].enabled = 1;
    for (int i = 0; i < ns; ++i)
        states[i].enabled = 1;
    for (int i = 0; i < ni; ++i)
        infos[i].enabled = 1;
    t.setInfoRepeat(true);
    return t.ParVis(pars, true, false) == 1 && t.StatiVis(states, true, false) == 1 && t.InfVis(infos) == 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kvomload"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Loads a system into the module with the module thread and polls its control unit.\n"
        "Run it in the installation folder (the module data are read from kvom/kvom/ there,\n"
        "and a module reset starts ./pinctl from there)."));
    parser.addHelpOption();
    const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("Module port (default /dev/ttySA2)."),
                                     QStringLiteral("device"));
    const QCommandLineOption systemOpt(QStringLiteral("system"), QStringLiteral("System number (default 101)."),
                                       QStringLiteral("number"), QStringLiteral("101"));
    const QCommandLineOption variantOpt(QStringLiteral("variant"), QStringLiteral("Variant character (default A)."),
                                        QStringLiteral("c"), QStringLiteral("A"));
    const QCommandLineOption muxOpt(QStringLiteral("mux"), QStringLiteral("Multiplexer setting."),
                                    QStringLiteral("text"), QStringLiteral("000F00100000"));
    const QCommandLineOption secondsOpt(QStringLiteral("seconds"),
                                        QStringLiteral("How long to poll the control unit (default 10)."),
                                        QStringLiteral("n"), QStringLiteral("10"));
    const QCommandLineOption resetOpt(QStringLiteral("reset"),
                                      QStringLiteral("Reset the module by hardware before the first connection "
                                                     "(runs uname, killall, ./pinctl and the power-off daemon)."));
    const QCommandLineOption debugOpt(QStringLiteral("debug"),
                                      QStringLiteral("Only open the port: no identification, upload or card check."));
    const QCommandLineOption scaleOpt(QStringLiteral("time-scale"),
                                      QStringLiteral("Factor applied to the link's waits (tests)."),
                                      QStringLiteral("factor"));
    for (const auto* o : {&portOpt, &systemOpt, &variantOpt, &muxOpt, &secondsOpt, &resetOpt, &debugOpt, &scaleOpt})
        parser.addOption(*o);
    // The options must be added before this. It ends the program itself for --help or an unknown
    // option, so what follows sees only arguments that parsed.
    parser.process(app);

    if (parser.isSet(scaleOpt))
        TKvomTiming::setScale(parser.value(scaleOpt).toDouble());
    const QString variant = parser.value(variantOpt);
    // Exactly one character is required because at(0) below needs one to exist. Exit code 2 marks
    // a wrong argument, 1 a failed load or a lost link.
    if (variant.size() != 1) {
        std::fprintf(stderr, "kvomload: the variant is one character\n");
        return 2;
    }

    kvomThread t(parser.value(portOpt));
    t.setDebugMode(parser.isSet(debugOpt));
    t.setResetSystemStatus(parser.isSet(resetOpt));
    // Text that is not a number gives system 0, as toInt() reports no error here. The debug and
    // reset choices are already set at this point, and all of it comes before the thread starts.
    t.caricaSistema(parser.value(systemOpt).toInt(), variant.at(0).toLatin1(), parser.value(muxOpt),
                    kvomThread::Settings::fromGlobals());
    std::printf("kvomload: system %d, variant %c, key table %s\n", t.iSystem.load(), t.chVariant.load(),
                t.hasKeyTable() ? "loaded" : "none");
    std::fflush(stdout);

    t.start();
    t.startStopThread(TKvomTypes::RUN_INIT_AND_LOAD);
    QElapsedTimer timer;
    timer.start();
    // No block has number -1, so the first one seen is printed even when it is 0.
    int lastBlock = -1;
    // The main thread only watches the worker's atomic values. There is no time limit: the wait
    // ends when the system is loaded or an error code appears. Blocks that pass within one 50 ms
    // pause are not printed singly.
    while (!t.blSystemLoaded.load() && t.iErrorCode.load() == 0) {
        if (t.iUploadBlock.load() != lastBlock && t.iUploadBlocks.load() > 0) {
            lastBlock = t.iUploadBlock.load();
            std::printf("kvomload: upload %d/%d\n", lastBlock, t.iUploadBlocks.load());
            std::fflush(stdout);
        }
        QThread::msleep(50);
    }
    // The flags above can change while the worker is still busy, so the result is printed, and the
    // next job given, only once isRunning() has turned false.
    while (t.isRunning())
        QThread::msleep(20);
    std::printf("kvomload: load ended with %d after %lld ms, module release %g\n", t.iErrorCode.load(),
                timer.elapsed(), double(t.fRelease.load()));
    if (!t.blSystemLoaded.load()) {
        // Once started, the worker is stopped on both ways out, before t goes out of scope.
        t.stopWorker(5000);
        return 1;
    }

    // The answer is not used: polling starts even when some list could not be enabled.
    enableAll(t);
    t.startStopThread(TKvomTypes::RUN_COMMUNICATE);
    // Widened before the multiplication: 3000000 seconds make 3000000000 ms, more than an int
    // holds. Text that is not a number gives 0, and the loop is then never entered.
    const qint64 until = qint64(parser.value(secondsOpt).toInt()) * 1000;
    timer.restart();
    // Each pass sleeps first, so the first lists come after a second and the default of 10 seconds
    // gives at most about ten prints. An error code ends the loop after the lists of that pass.
    while (timer.elapsed() < until && t.iErrorCode.load() == 0) {
        QThread::msleep(1000);
        std::printf("kvomload: status %d, sub-state %d\n", t.statoComunicationCentralina(), t.iSubState.load());
        printLists(t);
    }
    // Taken before the link is closed, so the exit code tells how the polling ended, whatever
    // closing does to iErrorCode. The result of closing is printed but does not count.
    const int lost = t.iErrorCode.load();
    t.startStopThread(TKvomTypes::RUN_IDLE);
    std::printf("kvomload: link closed with %d\n", t.stopComunicazioneCentralina());
    t.stopWorker(5000);
    return lost == 0 ? 0 : 1;
}
