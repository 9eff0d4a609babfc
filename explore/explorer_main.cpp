// testerui-explore: the random key walker (make explore, scripts/run-explore.sh).
//
//   testerui-explore --template DIR --install DIR --sim PROGRAM --scenario INI --src DIR --out DIR
//                    [--seed N] [--seeds N,M,...] [--seconds S] [--steps N] [--language ita|eng|both]
//                    [--gap-ms MS] [--no-behind] [--ignore RULE,...] [--no-shrink] [--shrink-runs N]
//                    [--shrink-minutes M] [--reliability-runs N] [--no-gdb] [--hang-ms MS] [--walk FILE]
//                    [--platform offscreen|xcb] [--display :N] [--desktop-activation]
//
// The walks play on --platform (offscreen; xcb on the X screen --display
// names), the windows activated as the board's platform activates them
// (explore/boardactivation.h) unless --desktop-activation.
//
// For each seed (the given ones, then the next ones while --seconds last)
// and language, the walk of the seed (explore::generate) is played on a
// fresh copy of the packed installation (--template, copied to --install)
// by a child of this program that starts the main window there with the
// emulator. The first violation a walk shows is replayed with steps left
// out, as long as it still shows: the same rule at the same place, a
// shorter walk taken only once a second replay shows it too, a replay that
// does not show it tried once more (up to --shrink-runs replays, 60, and
// --shrink-minutes, 20); of the walk cut after the finding and the shortest
// one, the one that shows it in more of --reliability-runs replays each (3;
// the shorter on a tie) is written to <out>/explore-<seed>-<language>.txt in
// the tour's format, with the seed and what it broke; --walk FILE replays a
// written walk instead of seeds. Every run that meets a finding (the walk,
// a replay, a shrinking step) keeps the walk it played and its log beside
// it (found-<seed>-<language>[-replay<N>]-step<S>-<rule>.txt, .log). The
// walks run under gdb when it is there (--no-gdb: not): a crash's log holds
// the stack of every thread, and a hung walk is stopped by SIGABRT for them. Exit status 0: no violation, 1: at least
// one, 2: the walks could not be played.
//
// The child: testerui-explore --play WALK --sim PROGRAM --scenario INI --src DIR
// [--gap-ms MS] [--no-behind] [--ignore RULE,...] [--answers FILE] [-- tester arguments], in the installation's
// folder; it prints "explore: step N ..." before each step and ends with
// "explore: clean N" (exit 0) or a violation line (exit 4).

#include "app/screens.h"
#include "core/globals.h"
#include "explore/boardactivation.h"
#include "explore/explorer.h"
#include "explore/explorerreach.h"
#include "explore/explorerwalk.h"
#include "shell/keytrace.h"
#include "shell/mainform.h"
#include "shell/startup.h"
#include "shell/tourplayer.h"
#include "shell/tourwords.h"
#include "widgets/tfontcollector.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimer>

#include <memory>

#include <csignal>
#include <sys/prctl.h>
#include <sys/types.h>

using explore::Action;
using explore::Violation;

namespace {

constexpr int kViolationExit = 4;

// --name value pairs and bare flags; what follows "--" goes on unread.
struct Arguments {
    QHash<QString, QString> values;
    QStringList flags;
    QStringList rest;
    QString value(const QString& name, const QString& fallback = QString()) const { return values.value(name, fallback); }
    bool has(const QString& flag) const { return flags.contains(flag); }
};

Arguments readArguments(int argc, char** argv)
{
    static const QStringList kFlags = {QStringLiteral("--no-behind"), QStringLiteral("--no-shrink"), QStringLiteral("--no-gdb"),
                                       QStringLiteral("--desktop-activation")};
    Arguments args;
    for (int i = 1; i < argc; ++i) {
        const QString word = QString::fromLocal8Bit(argv[i]);
        if (word == QLatin1String("--")) {
            for (++i; i < argc; ++i)
                args.rest << QString::fromLocal8Bit(argv[i]);
            break;
        }
        if (kFlags.contains(word))
            args.flags << word;
        else if (word.startsWith(QLatin1String("--")) && i + 1 < argc)
            args.values.insert(word, QString::fromLocal8Bit(argv[++i]));
        else
            args.rest << word;
    }
    return args;
}

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(file.readAll()) : QString();
}

bool writeText(const QString& path, const QString& text)
{
    QSaveFile out(path);
    return out.open(QIODevice::WriteOnly | QIODevice::Text) && out.write(text.toUtf8()) >= 0 && out.commit();
}

// ---- The child: one walk on the main window ---------------------------------

int playWalk(int argc, char** argv, const Arguments& args)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QList<Action> walk;
    QString why;
    if (!explore::parseScript(readText(args.value(QStringLiteral("--play"))), &walk, &why)) {
        QTextStream(stderr) << "testerui-explore: " << why << "\n";
        return 2;
    }
    // A walk whose driver or debugger went (Ctrl-C, a test's timeout) goes too.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The driver asks a hung walk for its stacks by this number.
    QTextStream(stdout) << "explore: pid " << QCoreApplication::applicationPid() << Qt::endl;
    TFontCollector fontCollector(nullptr, "fontcollector");
    fontCollector.loadSettings();
    fc = &fontCollector;

    QStringList arguments{QString::fromLocal8Bit(argv[0])};
    arguments += args.rest;
    const startup::FirstPass pass = startup::firstPass(arguments);
    startup::settleConfigurationDirectory(pass, QStringLiteral("/tmp/gui_parameters.ini"));
    const QColor highlight = startup::highlightColour(strConfigurationDirectory);

    QApplication app(argc, argv);
    installScreens();
    // The keyboard goes to the window the board's platform would activate
    // (explore/boardactivation.h); --desktop-activation leaves it to the
    // platform the walk plays on.
    std::unique_ptr<TBoardActivation> activation;
    if (!args.has(QStringLiteral("--desktop-activation")))
        activation = std::make_unique<TBoardActivation>();

    const QString src = args.value(QStringLiteral("--src"));
    TExplorerWalk::Options options;
    options.simProgram = args.value(QStringLiteral("--sim"));
    options.scenario = args.value(QStringLiteral("--scenario"));
    options.link = QDir::current().absoluteFilePath(QStringLiteral("ttyKVOM"));
    options.gapMs = args.value(QStringLiteral("--gap-ms"), QStringLiteral("100")).toInt();
    options.behind = !args.has(QStringLiteral("--no-behind"));
    options.ignored = args.value(QStringLiteral("--ignore")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (!args.value(QStringLiteral("--answers")).isEmpty())
        options.answered = TExplorerWalk::readAnswers(readText(args.value(QStringLiteral("--answers"))));
    // A walk in Italian may switch to English at any step: the Italian
    // words are looked for whenever English is shown.
    if (!TExplorerWalk::loadLooks(src, &options, &why)) {
        QTextStream(stderr) << "testerui-explore: " << why << "\n";
        return 2;
    }

    TExplorerWalk walker(options);
    frmMainForm* mainForm = nullptr;
    Violation result;
    bool played = false;
    QObject::connect(&walker, &TExplorerWalk::emulatorReady, &app, [&] {
        if (mainForm)
            return;
        mainForm = startup::createMainWindow(highlight);
        keytrace::installFromEnvironment(mainForm);
        walker.play(mainForm, walk);
    });
    QObject::connect(&walker, &TExplorerWalk::finished, &app, [&](const Violation& v) {
        result = v;
        played = true;
        QCoreApplication::exit(0);   // quit() would first ask the main window to close, which it refuses
    });
    // An emulator that never says it is ready leaves nothing to walk.
    QTimer::singleShot(30000, &app, [&] {
        if (!mainForm) {
            QTextStream(stderr) << "testerui-explore: the emulator did not start\n";
            QCoreApplication::exit(0);
        }
    });
    walker.startEmulator();
    if (app.exec() == 2)
        return 2;
    if (!played && mainForm) {
        // The program ended by a way out of its own (the function menu's):
        // what it filed on its way out is looked at still.
        QTextStream(stdout) << "explore: ended " << walker.stepsPlayed() << Qt::endl;
        Violation atEnd = walker.checkAtEnd();
        if (atEnd.isNone())
            return 0;
        atEnd.step = walker.stepsPlayed();
        QTextStream(stdout) << explore::violationLine(atEnd) << Qt::endl;
        return kViolationExit;
    }
    if (!played)
        return 2;
    if (result.isNone())
        QTextStream(stdout) << "explore: clean " << walk.size() << Qt::endl;
    else
        QTextStream(stdout) << explore::violationLine(result) << Qt::endl;
    delete mainForm;
    fc = nullptr;
    a = nullptr;
    return result.isNone() ? 0 : kViolationExit;
}

// ---- The driver: seeds, replays, shrinking ----------------------------------

class TDriver
{
public:
    explicit TDriver(const Arguments& args) : m_args(args) {}

    struct Run {
        bool played = false;   // false: the child could not be started or set up
        int ended = -1;        // the step the program ended at by a way out of its own
        Violation violation;
        QStringList passing;   // what showed for a moment only
        QString log;
        QString kept;          // the walk file kept for its finding
    };

    // Plays a walk in a child on a fresh installation. `tag` names the run
    // (seed, language, replay): a run that meets a finding keeps its walk
    // and its log in the output folder by it (keepFinding).
    Run run(const QList<Action>& walk, const QString& language, const QString& tag)
    {
        Run result;
        const QString install = m_args.value(QStringLiteral("--install"));
        QDir(install).removeRecursively();
        QProcess copy;
        copy.start(QStringLiteral("cp"), {QStringLiteral("-a"), m_args.value(QStringLiteral("--template")), install});
        if (!copy.waitForFinished(120000) || copy.exitCode() != 0) {
            result.log = QStringLiteral("the installation was not copied: ") + QString::fromLocal8Bit(copy.readAllStandardError());
            return result;
        }
        const QString out = m_args.value(QStringLiteral("--out"));
        const QString walkFile = out + QStringLiteral("/current-walk.txt");
        writeText(walkFile, explore::toScript(walk, {}, {}));
        const QString waits = out + QStringLiteral("/gui-waits.log");
        QFile::remove(waits);

        QStringList childArgs = {QStringLiteral("--play"),     walkFile,
                                 QStringLiteral("--sim"),      m_args.value(QStringLiteral("--sim")),
                                 QStringLiteral("--scenario"), m_args.value(QStringLiteral("--scenario")),
                                 QStringLiteral("--src"),      m_args.value(QStringLiteral("--src")),
                                 QStringLiteral("--gap-ms"),   m_args.value(QStringLiteral("--gap-ms"), QStringLiteral("100"))};
        if (m_args.has(QStringLiteral("--no-behind")))
            childArgs << QStringLiteral("--no-behind");
        if (m_args.has(QStringLiteral("--desktop-activation")))
            childArgs << QStringLiteral("--desktop-activation");
        if (!m_args.value(QStringLiteral("--ignore")).isEmpty())
            childArgs << QStringLiteral("--ignore") << m_args.value(QStringLiteral("--ignore"));
        // The runs' dialogs answered by the walks before: a dialog gets the
        // keys it has not had first.
        const QString answers = out + QStringLiteral("/answers.txt");
        writeText(answers, m_answers);
        childArgs << QStringLiteral("--answers") << answers;
        if (language == QLatin1String("eng"))
            childArgs << QStringLiteral("--") << QStringLiteral("language=eng");

        // Under the debugger when there is one: a crash leaves the stack of
        // every thread in the log, and a hang is asked for them (SIGABRT).
        const QString gdb = debugger();
        QString program = QCoreApplication::applicationFilePath();
        if (!gdb.isEmpty()) {
            childArgs = QStringList{QStringLiteral("-q"), QStringLiteral("-nx"), QStringLiteral("-batch"), QStringLiteral("-return-child-result"),
                                    QStringLiteral("-iex"), QStringLiteral("set debuginfod enabled off"),
                                    QStringLiteral("-ex"), QStringLiteral("handle SIGPIPE nostop noprint pass"),
                                    QStringLiteral("-ex"), QStringLiteral("handle SIGIO nostop noprint pass"),
                                    QStringLiteral("-ex"), QStringLiteral("run"),
                                    QStringLiteral("-ex"), QStringLiteral("thread apply all bt"),
                                    QStringLiteral("--args"), program}
                        + childArgs;
            program = gdb;
        }
        QProcess child;
        child.setWorkingDirectory(install);
        child.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The window system the walks play on (run-explore.sh: xcb on a
        // private Xvfb screen when there is one, else offscreen, which the
        // child makes activate windows as the board's platform does).
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), m_args.value(QStringLiteral("--platform"), QStringLiteral("offscreen")));
        if (!m_args.value(QStringLiteral("--display")).isEmpty())
            env.insert(QStringLiteral("DISPLAY"), m_args.value(QStringLiteral("--display")));
        // Board commands (mount, date, ...) answered by the demo's stand-ins.
        env.insert(QStringLiteral("PATH"), install + QStringLiteral("/board-stubs:") + env.value(QStringLiteral("PATH")));
        env.insert(QStringLiteral("TESTERUI_GUI_WAIT_CHECK"), QStringLiteral("2"));
        env.insert(QStringLiteral("TESTERUI_GUI_WAIT_LOG"), waits);
        env.insert(QStringLiteral("TESTERUI_KEY_TRACE"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        // A driver stopped (Ctrl-C, a test's timeout) stops its walk too.
        child.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        child.start(program, childArgs);
        if (!child.waitForStarted(30000)) {
            result.log = QStringLiteral("the walk did not start");
            return result;
        }
        // A child that says nothing for this long hangs.
        const int quietBoundMs = m_args.value(QStringLiteral("--hang-ms"), QStringLiteral("60000")).toInt();
        int lastStep = -1;
        qint64 walkPid = 0;
        QString crashSignal;
        QString pending;
        QElapsedTimer quiet;
        quiet.start();
        bool hung = false;
        while (child.state() != QProcess::NotRunning) {
            if (child.waitForReadyRead(500)) {
                quiet.restart();
            } else if (quiet.elapsed() > quietBoundMs) {
                hung = true;
                // Under the debugger the walk stops on the signal and its
                // stacks are printed before the debugger ends it.
                if (!gdb.isEmpty() && walkPid > 0) {
                    ::kill(pid_t(walkPid), SIGABRT);
                    if (child.waitForFinished(60000)) {
                        result.log += QString::fromLocal8Bit(child.readAll());
                        break;
                    }
                }
                child.kill();
                child.waitForFinished(10000);
                break;
            }
            pending += QString::fromLocal8Bit(child.readAll());
            int nl;
            while ((nl = pending.indexOf(QLatin1Char('\n'))) >= 0) {
                const QString line = pending.left(nl);
                pending.remove(0, nl + 1);
                result.log += line + QLatin1Char('\n');
                if (crashSignal.isEmpty() && !gdb.isEmpty())
                    crashSignal = debuggerSignal(line);
                if (line.startsWith(QLatin1String("explore: step ")))
                    lastStep = line.section(QLatin1Char(' '), 2, 2).toInt();
                else if (line.startsWith(QLatin1String("explore: pid ")))
                    walkPid = line.section(QLatin1Char(' '), 2, 2).toLongLong();
                else if (line.startsWith(QLatin1String("explore: passing ")))
                    result.passing << line.mid(17);
                else if (line.startsWith(QLatin1String("explore: violation ")))
                    explore::parseViolationLine(line, &result.violation);
                else if (line.startsWith(QLatin1String("explore: clean")) || line.startsWith(QLatin1String("explore: start")))
                    result.played = true;
                else if (line.startsWith(QLatin1String("explore: ended"))) {
                    result.played = true;
                    result.ended = line.section(QLatin1Char(' '), 2, 2).toInt();
                }
            }
        }
        result.log += pending + QString::fromLocal8Bit(child.readAll());
        if (hung) {
            result.played = true;
            result.violation = {lastStep, QStringLiteral("hang"), QString(),
                                QStringLiteral("the program said nothing for %1 s").arg(quietBoundMs / 1000)};
        } else if (result.violation.isNone() && !crashSignal.isEmpty()) {
            result.played = true;
            result.violation = {lastStep, QStringLiteral("crash"), QString(),
                                QStringLiteral("the program ended by %1 (the stack of every thread is in its log)").arg(crashSignal)};
        } else if (result.violation.isNone()
                   && (child.exitStatus() == QProcess::CrashExit || (child.exitCode() != 0 && result.played))) {
            result.played = true;
            result.violation = {lastStep, QStringLiteral("crash"), QString(),
                                QStringLiteral("the program ended with status %1%2")
                                    .arg(child.exitCode())
                                    .arg(child.exitStatus() == QProcess::CrashExit ? QStringLiteral(" (crashed)") : QString())};
        }
        if (!result.violation.isNone())
            result.kept = keepFinding(walk, language, tag, result);
        return result;
    }

    // The signal a line of the debugger says the walk stopped by ("Program
    // received signal SIGSEGV, ...", "Thread 1 "name" received signal
    // SIGSEGV, ..."); empty for any other line.
    static QString debuggerSignal(const QString& line)
    {
        static const QRegularExpression re(QStringLiteral("^(?:Program|Thread \\d+ .*) received signal (SIG[A-Z0-9]+)"));
        return re.match(line).captured(1);
    }

    // The debugger the walks run under (--no-gdb: none): gdb, once it has
    // run this program on this machine (a build for another processor, run
    // by an emulator, it cannot), else none, said once.
    QString debugger() const
    {
        if (m_args.has(QStringLiteral("--no-gdb")))
            return QString();
        static const QString gdb = [] {
            const QString found = QStandardPaths::findExecutable(QStringLiteral("gdb"));
            if (found.isEmpty())
                return found;
            QProcess probe;
            probe.setProcessChannelMode(QProcess::MergedChannels);
            probe.start(found, {QStringLiteral("-q"), QStringLiteral("-nx"), QStringLiteral("-batch"), QStringLiteral("-return-child-result"),
                                QStringLiteral("-iex"), QStringLiteral("set debuginfod enabled off"), QStringLiteral("-ex"),
                                QStringLiteral("run"), QStringLiteral("--args"), QCoreApplication::applicationFilePath(),
                                QStringLiteral("--probe")});
            const bool ran = probe.waitForFinished(60000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0
                             && probe.readAll().contains("explore: probe");
            if (!ran) {
                probe.kill();
                probe.waitForFinished(5000);
                QTextStream(stdout) << "== gdb cannot run the walks here: a crash keeps no stacks" << Qt::endl;
                return QString();
            }
            return found;
        }();
        return gdb;
    }

    // Every finding met, in a walk, a replay or while shrinking, keeps the
    // walk that was played and the run's log (with the key trace, and the
    // stacks of a crash) in the output folder:
    // found-<seed>-<language>[-replay<N>]-step<step>-<rule>.txt and .log.
    QString keepFinding(const QList<Action>& walk, const QString& language, const QString& tag, const Run& r)
    {
        const Violation& v = r.violation;
        QString rule = v.rule;
        rule.replace(QLatin1Char(':'), QLatin1Char('-'));
        const QString stem = QStringLiteral("%1/found-%2-step%3-%4").arg(m_args.value(QStringLiteral("--out")), tag).arg(v.step).arg(rule);
        const QStringList header = {
            QStringLiteral("# testerui-explore, %1: %2 at %3 after step %4").arg(tag, v.rule, v.where).arg(v.step),
            QStringLiteral("# %1").arg(v.detail),
            QStringLiteral("# The walk as it was played; its log: %1.log").arg(QFileInfo(stem).fileName()),
            QStringLiteral("# Replay: make explore WALK=<this file>%1 EXPLORE_ARGS=\"--no-shrink\"")
                .arg(language == QLatin1String("eng") ? QStringLiteral(" LANGUAGE=eng") : QString()),
            QStringLiteral("autoclose 600000"),
            QStringLiteral("wait 3000"),
        };
        writeText(stem + QStringLiteral(".txt"), explore::toScript(walk, header, {}));
        writeText(stem + QStringLiteral(".log"), r.log);
        return stem + QStringLiteral(".txt");
    }

    // Whether the walk shows the target again: the same rule at the same
    // place (widget or screen). What a walk shows can hang on timing (the
    // emulator's answers, a wait box), so a replay that does not show it is
    // tried once more before the walk counts as one that does not; *step
    // is the step it showed after.
    bool shows(const QList<Action>& walk, const QString& language, const Violation& target, int* replays, int* step)
    {
        for (int attempt = 0; attempt < 2 && *replays < budget() && !outOfTime(); ++attempt) {
            ++*replays;
            const Run r = run(walk, language, QStringLiteral("%1-replay%2").arg(m_tag).arg(*replays));
            const bool same = r.violation.signature() == target.signature() && r.violation.step >= 0;
            QTextStream(stdout) << "   replay " << *replays << ": " << walk.size() << " steps: "
                                << (r.violation.isNone() ? QStringLiteral("clean") : r.violation.signature())
                                << (same ? QString() : attempt == 0 ? QStringLiteral(" (once more)") : QString()) << Qt::endl;
            if (same) {
                *step = r.violation.step;
                return true;
            }
        }
        return false;
    }

    // Leaves steps out as long as the violation still shows: halves, then
    // quarters, ... of the walk. A candidate that shows it is cut after the
    // step it showed at and taken only once a replay of the cut walk shows
    // it again, so the walk written is one that showed it on its last two
    // replays, not one that showed it once by chance.
    QList<Action> shrink(QList<Action> walk, const QString& language, const Violation& target, int* replays)
    {
        int parts = 2;
        while (walk.size() >= 2 && *replays < budget() && !outOfTime()) {
            const int chunk = (int(walk.size()) + parts - 1) / parts;
            bool shorter = false;
            for (int i = 0; i < parts && *replays < budget() && !outOfTime(); ++i) {
                QList<Action> candidate = walk;
                candidate.remove(i * chunk, std::min(chunk, int(walk.size()) - i * chunk));
                if (candidate.isEmpty() || candidate.size() == walk.size())
                    continue;
                int step = -1;
                if (!shows(candidate, language, target, replays, &step))
                    continue;
                const QList<Action> cut = candidate.mid(0, step + 1);
                int again = -1;
                if (!shows(cut, language, target, replays, &again)) {
                    QTextStream(stdout) << "   not confirmed: kept the walk of " << walk.size() << " steps" << Qt::endl;
                    continue;
                }
                // What showed after a step came of the steps before it alone.
                walk = cut.mid(0, again + 1);
                parts = std::max(parts - 1, 2);
                shorter = true;
                break;
            }
            if (!shorter) {
                if (parts >= walk.size())
                    break;
                parts = std::min(parts * 2, int(walk.size()));
            }
        }
        return walk;
    }

    int budget() const { return m_args.value(QStringLiteral("--shrink-runs"), QStringLiteral("60")).toInt(); }

    // Shrinking a finding has a time of its own (--shrink-minutes, 20): a
    // walk of hundreds of steps takes an hour of replays otherwise.
    bool outOfTime() const
    {
        const qint64 minutes = m_args.value(QStringLiteral("--shrink-minutes"), QStringLiteral("20")).toLongLong();
        return m_shrinkClock.isValid() && m_shrinkClock.elapsed() > minutes * 60000;
    }

    // How often a walk shows the finding in `runs` replays: what a shorter
    // walk is weighed by against a longer one (after shrinking, whose time
    // bound it does not count against).
    int showings(const QList<Action>& walk, const QString& language, const Violation& target, int runs, int* replays, int* played)
    {
        int shown = 0;
        *played = 0;
        for (int n = 0; n < runs; ++n) {
            ++*replays;
            ++*played;
            const Run r = run(walk, language, QStringLiteral("%1-replay%2").arg(m_tag).arg(*replays));
            const bool same = r.violation.signature() == target.signature();
            shown += same ? 1 : 0;
            QTextStream(stdout) << "   replay " << *replays << ": " << walk.size() << " steps: "
                                << (r.violation.isNone() ? QStringLiteral("clean") : r.violation.signature()) << Qt::endl;
        }
        return shown;
    }

    // Of the walks that showed the finding (the walk cut after it, the
    // shortest), the one that shows it most often in as many replays each;
    // the shorter one on a tie. *note says how often.
    QList<Action> mostReliable(const QList<QList<Action>>& walks, const QString& language, const Violation& target,
                               int* replays, QString* note)
    {
        const int runs = m_args.value(QStringLiteral("--reliability-runs"), QStringLiteral("3")).toInt();
        QList<Action> best = walks.last();
        int bestShown = -1;
        for (const QList<Action>& walk : walks) {
            int played = 0;
            const int shown = showings(walk, language, target, runs, replays, &played);
            if (played == 0)
                break;
            const QString line = QStringLiteral("%1 steps: shown in %2 of %3 replays").arg(walk.size()).arg(shown).arg(played);
            QTextStream(stdout) << "   " << line << Qt::endl;
            note->append(QStringLiteral("# ") + line + QLatin1Char('\n'));
            if (shown > bestShown || (shown == bestShown && walk.size() < best.size())) {
                best = walk;
                bestShown = shown;
            }
        }
        return best;
    }

    // Plays a walk and reports what it shows; true when it shows nothing.
    // A walk the program died in (a crash, a hang) goes on with its steps
    // after the one it died at: *ended is that step, else -1.
    bool explore(const QList<Action>& walk, const QString& name, const QString& language, bool* failed, int* ended = nullptr)
    {
        QTextStream out(stdout);
        m_tag = name + QLatin1Char('-') + language;
        m_shrinkClock.invalidate();
        // The walk and its replays answer as the walks before it left the
        // dialogs: a replay answers as the walk did.
        m_answers = m_reach.answers();
        const Run first = run(walk, language, m_tag);
        m_reach.addWalk(first.log);
        if (first.played)
            out << "   screens: " << m_reach.walkLine() << Qt::endl;
        const bool died = first.violation.rule == QLatin1String("crash") || first.violation.rule == QLatin1String("hang");
        if (ended)
            *ended = died ? std::max(0, first.violation.step) : first.violation.isNone() ? first.ended : -1;
        const QString dir = m_args.value(QStringLiteral("--out"));
        writeText(QStringLiteral("%1/explore-%2-%3.log").arg(dir, name, language), first.log);
        if (!first.played) {
            out << "== " << name << " (" << language << "): the walk could not be played" << Qt::endl;
            out << first.log.right(2000) << Qt::endl;
            *failed = true;
            return false;
        }
        for (const QString& p : first.passing)
            out << "   for a moment only: " << p << Qt::endl;
        if (first.violation.isNone() && first.ended >= 0) {
            out << "== " << name << " (" << language << "): the program ended by its own way out after step "
                << first.ended << ": the rest of the walk goes on" << Qt::endl;
            return true;
        }
        if (first.violation.isNone()) {
            out << "== " << name << " (" << language << "): " << walk.size() << " steps, clean" << Qt::endl;
            return true;
        }
        const Violation& v = first.violation;
        // A death known and named by --ignore (crash, hang) is walked past
        // unreported: the rest of the walk still finds what lies beyond.
        const QStringList ignoredRules = m_args.value(QStringLiteral("--ignore")).split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (died && explore::ruleIgnored(ignoredRules, v.rule, v.where)) {
            out << "== " << name << " (" << language << "): " << v.rule << " after step " << v.step
                << " (ignored): the rest of the walk goes on" << Qt::endl;
            return true;
        }
        out << "== " << name << " (" << language << "): violation after step " << v.step << ": " << v.rule << " at "
            << v.where << ": " << v.detail << Qt::endl;
        out << "   kept: " << first.kept << " (and its .log)" << Qt::endl;
        QList<Action> shortest = walk.mid(0, std::max(0, v.step + 1));
        int replays = 0;
        bool reproduced = false;
        QString reliability;
        if (!m_args.has(QStringLiteral("--no-shrink"))) {
            m_shrinkClock.start();
            // As it was, to see that it shows again.
            int step = -1;
            reproduced = shows(shortest, language, v, &replays, &step);
            if (reproduced) {
                const QList<Action> cut = shortest.mid(0, step + 1);
                const QList<Action> shrunk = shrink(cut, language, v, &replays);
                shortest = shrunk.size() < cut.size() ? mostReliable({cut, shrunk}, language, v, &replays, &reliability) : cut;
            }
            if (outOfTime())
                out << "   shrinking stopped at its time (--shrink-minutes)" << Qt::endl;
        }
        QStringList header = {
            QStringLiteral("# testerui-explore, %1, language %2: %3 at %4").arg(name, language, v.rule, v.where),
            QStringLiteral("# %1").arg(v.detail),
            QStringLiteral("# %1 of the walk's steps, after %2 replays%3")
                .arg(shortest.size())
                .arg(replays)
                .arg(m_args.has(QStringLiteral("--no-shrink")) ? QStringLiteral(" (not shrunk)")
                     : reproduced                              ? QString()
                                                               : QStringLiteral(" (it did not show again: timing)")),
            reliability.trimmed(),
            QStringLiteral("# Replay: make explore WALK=<this file>%1, or testerui-tour on a fresh demo installation")
                .arg(language == QLatin1String("eng") ? QStringLiteral(" LANGUAGE=eng") : QString()),
            QStringLiteral("# (`# emulator` lines are the walker's: the tour skips them)."),
            QStringLiteral("autoclose 600000"),
            QStringLiteral("wait 3000"),
        };
        header.removeAll(QString());
        const QStringList tail = {QStringLiteral("wait 500"), QStringLiteral("shot explore-found %1 at %2").arg(v.rule, v.where)};
        const QString script = explore::toScript(shortest, header, tail);
        const QString file = QStringLiteral("%1/explore-%2-%3.txt").arg(dir, name, language);
        writeText(file, script);
        out << "   walk (" << shortest.size() << " steps) in " << file << ":\n" << script << Qt::endl;
        *failed = true;
        return false;
    }

    const TExplorerReach& reach() const { return m_reach; }

private:
    const Arguments& m_args;
    TExplorerReach m_reach;
    QString m_tag;                 // the walk's seed and language, naming its kept findings
    QString m_answers;             // the runs' dialogs answered before the walk (--answers)
    QElapsedTimer m_shrinkClock;   // since shrinking its finding began
};

int drive(int argc, char** argv, const Arguments& args)
{
    QCoreApplication app(argc, argv);
    static const QStringList kNeeded = {QStringLiteral("--template"), QStringLiteral("--install"), QStringLiteral("--sim"),
                                        QStringLiteral("--scenario"), QStringLiteral("--src"),     QStringLiteral("--out")};
    for (const QString& name : kNeeded) {
        if (args.value(name).isEmpty()) {
            QTextStream(stderr) << "testerui-explore: " << name << " is needed (scripts/run-explore.sh gives it)\n";
            return 2;
        }
    }
    QDir().mkpath(args.value(QStringLiteral("--out")));
    TDriver driver(args);
    const QString language = args.value(QStringLiteral("--language"), QStringLiteral("both"));
    const QStringList languages = language == QLatin1String("both") ? QStringList{QStringLiteral("ita"), QStringLiteral("eng")}
                                                                    : QStringList{language};
    bool failed = false;
    bool found = false;
    if (!args.value(QStringLiteral("--walk")).isEmpty()) {
        QList<Action> walk;
        QString why;
        if (!explore::parseScript(readText(args.value(QStringLiteral("--walk"))), &walk, &why)) {
            QTextStream(stderr) << "testerui-explore: " << why << "\n";
            return 2;
        }
        const QString name = QFileInfo(args.value(QStringLiteral("--walk"))).completeBaseName();
        for (const QString& l : languages)
            found |= !driver.explore(walk, QStringLiteral("replay-") + name, l, &failed);
        QTextStream reachOut(stdout);
        driver.reach().print(reachOut);
        return failed || found ? 1 : 0;
    }
    const int steps = args.value(QStringLiteral("--steps"), QStringLiteral("150")).toInt();
    const qint64 seconds = args.value(QStringLiteral("--seconds"), QStringLiteral("0")).toLongLong();
    QList<quint64> seeds;
    for (const QString& s : args.value(QStringLiteral("--seeds")).split(QLatin1Char(','), Qt::SkipEmptyParts))
        seeds << s.toULongLong();
    quint64 next = args.value(QStringLiteral("--seed"), QStringLiteral("1")).toULongLong();
    QElapsedTimer clock;
    clock.start();
    int walked = 0;
    // The walks' key sequences told apart: each language of a seed its own.
    QSet<size_t> sequences;
    for (int n = 0;; ++n) {
        quint64 seed;
        if (n < seeds.size())
            seed = seeds.at(n);
        else if (n == 0 || (seconds > 0 && clock.elapsed() < seconds * 1000))
            seed = next++;
        else
            break;
        for (const QString& l : languages) {
            // Each language of a seed plays keys of its own: the English
            // walk's are drawn from the seed turned by a constant.
            const QList<Action> walk = explore::generate(explore::walkSeed(seed, l), steps);
            sequences.insert(qHash(explore::toScript(walk, {}, {})));
            // The program dying or switched off ends a walk's run, not the
            // walk: its steps after that are played on a fresh installation,
            // as a part of its own (seed-N-2, ...), found by the same seed.
            QList<Action> rest = walk;
            for (int part = 1; !rest.isEmpty(); ++part) {
                int ended = -1;
                const QString name = part == 1 ? QStringLiteral("seed-%1").arg(seed) : QStringLiteral("seed-%1-%2").arg(seed).arg(part);
                found |= !driver.explore(rest, name, l, &failed, &ended);
                if (ended < 0)
                    break;
                rest = rest.mid(ended + 1);
            }
            ++walked;
        }
        if (seeds.isEmpty() && seconds <= 0)
            break;
    }
    QTextStream reachOut(stdout);
    driver.reach().print(reachOut);
    QTextStream(stdout) << "== explore: " << sequences.size() << " key sequences in " << walked << " walks" << Qt::endl;
    QTextStream(stdout) << "== explore: " << walked << " walks of " << steps << " steps, "
                        << (found ? QStringLiteral("violations found (above; walks in %1)").arg(args.value(QStringLiteral("--out")))
                                  : QStringLiteral("no violation"))
                        << Qt::endl;
    return failed || found ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    const Arguments args = readArguments(argc, argv);
    if (args.rest.contains(QStringLiteral("--probe"))) {
        // The driver's look whether its debugger runs this program.
        QTextStream(stdout) << "explore: probe" << Qt::endl;
        return 0;
    }
    if (!args.value(QStringLiteral("--play")).isEmpty())
        return playWalk(argc, argv, args);
    return drive(argc, argv, args);
}
