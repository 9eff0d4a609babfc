// The random key walker's rules of the work behind the screens, each shown
// to fire: a walk on the real main window of the demo installation in which
// F5 plants the row's fault, and the rule that names it. Inizio and the
// switch-off with a report history they do not know of left alive; a copy
// of the reports that leaves a report folder out and says it copied; a
// service run's stop confirmed after which the run goes on, or waits for
// good; a run's end that still counts a unit. Rows with no rule show the
// same screens without the fault passing.

#include "core/globals.h"
#include "explore/explorer.h"
#include "explore/explorerwalk.h"
#include "link/leggikvom1.h"
#include "selection/tselfendra.h"
#include "shell/mainform.h"
#include "tests/support/demoroad.h"
#include "tests/support/demosession.h"
#include "tests/support/explorewalks.h"
#include "tests/support/testsupport.h"
#include "tests/support/tpmsroad.h"
#include "widgets/messageboxes.h"
#include "widgets/tkeyrouter.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using explore::Action;
using explore::Violation;

namespace explorework {

Action walkKey(int k)
{
    return {Action::Key, k};
}

// Keys to a row of the function menu (F11) and Return on it.
QList<Action> menuRow(int row)
{
    QList<Action> keys{walkKey(Qt::Key_F11)};
    for (int i = 0; i < row; ++i)
        keys << walkKey(Qt::Key_Down);
    return keys << walkKey(Qt::Key_Return);
}

QList<Action> walkWaits(int count, int ms)
{
    return QList<Action>(count, Action{Action::Wait, ms});
}

QLabel* selectionLabel(frmMainForm* main, const char* name)
{
    return main->selFendraForm ? main->selFendraForm->findChild<QLabel*>(QLatin1String(name)) : nullptr;
}

void setHeader(frmMainForm* main, const QString& text)
{
    if (QLabel* header = selectionLabel(main, "lblSelectionInfo1"))
        header->setText(text);
}

// The run the rows of the stop and the end plant.
const QString kRunName = QStringLiteral("Cancellazione errori");

// The function menu's rows (shell/mainform_menu.cpp).
constexpr int kHomeRow = 0;
constexpr int kUsbCopyRow = 1;
constexpr int kSettingsRow = 7;
constexpr int kSwitchOffRow = 8;

const QString kCopiedWords = QStringLiteral("completata con successo");

// A fault that loses a key where `lose` says so.
class KeyLoser : public QObject
{
public:
    TKeyRouter::Handler lose;
    bool armed = true;   // loses nothing until armed
};

} // namespace explorework

class TestExploreWork : public QObject
{
    Q_OBJECT

private slots:
    void ruleFires_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("rule");    // the rule that ends the walk, or none
        QTest::addColumn<QString>("names");   // what its finding names of the fault
        QTest::newRow("home: a form Inizio does not know of")
            << QStringLiteral("home forgotten") << QStringLiteral("home") << QStringLiteral("after Inizio TReportViewForm");
        QTest::newRow("home: a form Inizio ends") << QStringLiteral("home") << QString() << QString();
        QTest::newRow("home: a form the switch-off does not know of")
            << QStringLiteral("switch-off forgotten") << QStringLiteral("home") << QStringLiteral("after the switch-off TReportViewForm");
        QTest::newRow("home: a form the switch-off ends") << QStringLiteral("switch-off") << QString() << QString();
        QTest::newRow("usbcopy: a report folder left out")
            << QStringLiteral("usbcopy left out") << QStringLiteral("usbcopy") << QStringLiteral("copied no last50td");
        QTest::newRow("usbcopy: the report folders copied") << QStringLiteral("usbcopy") << QString() << QString();
        QTest::newRow("stop: the run goes on to the next unit")
            << QStringLiteral("stop goes on") << QStringLiteral("stop") << QStringLiteral("then \"Cancellazione errori 2 di 3\"");
        QTest::newRow("stop: the wait box stays while the module answers")
            << QStringLiteral("stop waits") << QStringLiteral("stop") << QStringLiteral("says only to wait");
        QTest::newRow("stop: the run ends") << QStringLiteral("stop") << QString() << QString();
        QTest::newRow("runend: the ignition box under a unit's count")
            << QStringLiteral("runend header") << QStringLiteral("runend") << QStringLiteral("\"Cancellazione errori 3 di 3\"");
        QTest::newRow("runend: the report prompt counting past the last unit")
            << QStringLiteral("runend count") << QStringLiteral("runend") << QStringLiteral("(4/3)");
        QTest::newRow("runend: the ignition box under the function's name")
            << QStringLiteral("runend") << QString() << QString();
        QTest::newRow("wayout: Inizio lost, the screen stays and nothing is asked")
            << QStringLiteral("wayout lost") << QStringLiteral("wayout") << QStringLiteral("Inizio taken from frmMainForm/ReportViewForm");
        QTest::newRow("wayout: Inizio that ends the screen") << QStringLiteral("wayout") << QString() << QString();
        QTest::newRow("menu: F11 lost on the start form")
            << QStringLiteral("menu lost") << QStringLiteral("menu") << QStringLiteral("F11 on frmMainForm/InitiStartForm brought neither");
        QTest::newRow("menu: F11 opens the function menu") << QStringLiteral("menu") << QString() << QString();
        QTest::newRow("boxleft: a dialog offering ESC back the same after Escape and Return")
            << QStringLiteral("boxleft again") << QStringLiteral("boxleft") << QStringLiteral("came back the same after 2 Escapes");
        QTest::newRow("boxleft: a dialog offering ESC back the same after the walker's answers")
            << QStringLiteral("boxleft answered") << QStringLiteral("boxleft") << QStringLiteral("came back the same after 2 Escapes and 0 Returns");
        QTest::newRow("boxleft: a dialog back the same after Returns alone")
            << QStringLiteral("boxleft returns") << QStringLiteral("boxleft") << QStringLiteral("after 0 Escapes and 3 Returns");
        QTest::newRow("boxleft: a dialog Escape leaves") << QStringLiteral("boxleft") << QString() << QString();
        QTest::newRow("boxleft: a box that takes no Return stays where it is")
            << QStringLiteral("boxleft stays") << QString() << QString();
        QTest::newRow("prepare: failed with the module answering all along")
            << QStringLiteral("prepare steady") << QStringLiteral("prepare") << QStringLiteral("preparation failed");
        QTest::newRow("prepare: failed just after the module came back") << QStringLiteral("prepare") << QString() << QString();
        QTest::newRow("home: the way home answers the boxes in front and reaches the start form")
            << QStringLiteral("home read") << QString() << QString();
        QTest::newRow("stuckscreen: the settings editor's list does not move")
            << QStringLiteral("stuckscreen editor") << QStringLiteral("stuckscreen") << QStringLiteral("did not move");
        QTest::newRow("stuckscreen: the settings editor's list moves") << QStringLiteral("stuckscreen editor moves") << QString() << QString();
    }

    void ruleFires()
    {
        QFETCH(QString, fault);
        QFETCH(QString, rule);
        QFETCH(QString, names);
        using namespace explorework;

        const QByteArray path = qgetenv("PATH");
        auto session = std::make_unique<demoroad::DemoSession>(0.05);
        const auto restore = qScopeGuard([&] {
            for (int i = 0; i < 5; ++i) {
                if (QWidget* modal = QApplication::activeModalWidget())
                    modal->close();
                QCoreApplication::processEvents();
            }
            session.reset();
            qputenv("PATH", path);
        });
        if (QTest::currentTestFailed())
            return;
        const QString install = session->install.path();
        // The key in a folder of the installation, the board's stand-ins
        // (which note their calls in board.log) first on PATH.
        QProcess setup;
        setup.start(testsupport::sourcePath(QStringLiteral("scripts/demo-usbkey.sh")),
                    {install, QDir(testsupport::sourcePath()).absolutePath(), session->install.filePath(QStringLiteral("key"))});
        QVERIFY(setup.waitForFinished(60000));
        QCOMPARE(setup.exitCode(), 0);
        qputenv("PATH", QDir(install).filePath(QStringLiteral("board-stubs")).toLocal8Bit() + ':' + qgetenv("PATH"));

        demoroad::openMainWindow(&session->main);
        frmMainForm* main = session->main;
        QVERIFY(main);
        // The runs' rows walk from the selection, reached before the walk;
        // the others from the start form, its ready box gone.
        const bool onSelection = fault.startsWith(QLatin1String("stop")) || fault.startsWith(QLatin1String("runend"));
        if (onSelection) {
            demoroad::walkToSelection(main);
            if (QTest::currentTestFailed())
                return;
            QTRY_VERIFY_WITH_TIMEOUT(main->keyForm() == main->selFendraForm && !QApplication::activeModalWidget(), 20000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(main->initStartForm && main->initStartForm->isVisible(), 20000);
            demoroad::readyBoxGone();
            if (QTest::currentTestFailed())
                return;
        }

        // The walker's emulator is one that is ready at once; the demo's
        // answers on the installation's port.
        QTemporaryDir folder;
        TExplorerWalk::Options options;
        explorewalks::quietEmulator(folder, &options);
        if (QTest::currentTestFailed())
            return;

        // The forms Inizio and the switch-off end are the ones in their
        // slots: a report history built and taken out of its slot is one
        // they do not know of.
        const auto reportHistory = [main](bool forgotten) {
            QGenericForm* history = main->instanceFormByName(QStringLiteral("reportviewform"));
            if (!history)
                return;
            history->hide();
            if (forgotten)
                main->setNullForm(QStringLiteral("reportviewform"));
        };
        // A service run of three units on the selection, its stop asked and
        // confirmed; then what the run does.
        const auto stopAsked = [main](const std::function<void()>& then) {
            return [main, then] {
                setHeader(main, kRunName + QStringLiteral(" 1 di 3"));
                if (messagebox::warn(nullptr, 450, kRunName + QStringLiteral(" in corso:\nterminare?"), 1) == 1)
                    then();
            };
        };

        explorewalks::F5Plant planter;
        explorework::KeyLoser lostInizio;
        QList<Action> walk;
        QString doneWhen;   // a passing walk is over once this box has been looked at
        if (fault.startsWith(QLatin1String("home")) || fault.startsWith(QLatin1String("switch-off"))) {
            planter.plant = [reportHistory, fault] { reportHistory(fault.endsWith(QLatin1String("forgotten"))); };
            walk = QList<Action>{walkKey(Qt::Key_F5)}
                + menuRow(fault.startsWith(QLatin1String("home")) ? kHomeRow : kSwitchOffRow) + walkWaits(1, 200);
        } else if (fault.startsWith(QLatin1String("usbcopy"))) {
            if (fault.endsWith(QLatin1String("left out"))) {
                // The copy asks the board for the diagnosis and check
                // reports only, and says it copied.
                planter.plant = [main] {
                    const TCommandStarter board = main->commandStarter;
                    main->commandStarter = [board](const QString& program, const QStringList& args, QObject* context,
                                                   TCommandDone done) -> TCommandStop {
                        if (program == QLatin1String("cp") && args.join(QLatin1Char(' ')).contains(QLatin1String("last50td"))) {
                            QTimer::singleShot(0, context, [done] { done(0, QByteArray()); });
                            return [] {};
                        }
                        return board(program, args, context, done);
                    };
                };
            }
            // F5, the copy entry, Return on the key's prompt, then waits
            // for the outcome.
            walk = QList<Action>{walkKey(Qt::Key_F5)} + menuRow(kUsbCopyRow) + QList<Action>{walkKey(Qt::Key_Return)} + walkWaits(40, 500);
            doneWhen = kCopiedWords;
        } else if (fault.startsWith(QLatin1String("stop"))) {
            // What follows the stop: the run ends, goes on to its next
            // unit, or waits behind "Attendere prego" for good.
            std::function<void()> then = [main] { setHeader(main, kRunName); };
            const bool waiting = fault == QLatin1String("stop waits");
            if (fault == QLatin1String("stop goes on")) {
                then = [main] { setHeader(main, kRunName + QStringLiteral(" 2 di 3")); };
            } else if (waiting) {
                then = [main] {
                    main->executeAction(QStringLiteral("displayNonBlockingMessage(IDMSGSTOP,Attendere,Attendere prego...,-1)"));
                };
            }
            planter.plant = stopAsked(then);
            // Return confirms the stop; the wait box is looked at past the
            // 8 s of the module answering it has.
            walk = QList<Action>{walkKey(Qt::Key_F5), walkKey(Qt::Key_Return)} + walkWaits(waiting ? 6 : 2, waiting ? 2000 : 200);
        } else if (fault.startsWith(QLatin1String("runend"))) {
            const bool header = fault.endsWith(QLatin1String("header"));
            if (fault.endsWith(QLatin1String("count"))) {
                planter.plant = [main] {
                    setHeader(main, kRunName);
                    if (QLabel* result = selectionLabel(main, "lblFunctionResultDescription")) {
                        result->setText(QStringLiteral("Centraline eseguite (4/3)\nPremere F1 per visualizzare il report"));
                        result->show();
                    }
                };
            } else {
                planter.plant = [main, header] {
                    setHeader(main, header ? kRunName + QStringLiteral(" 3 di 3") : kRunName);
                    static_cast<void>(messagebox::warn(nullptr, 450, QStringLiteral("Spegnere il quadro"), 0));
                };
            }
            walk = QList<Action>{walkKey(Qt::Key_F5)} + walkWaits(2, 200);
        } else if (fault.startsWith(QLatin1String("wayout"))) {
            // The report history in front: Inizio ends it.
            planter.plant = [main] {
                if (QGenericForm* history = main->instanceFormByName(QStringLiteral("reportviewform"))) {
                    history->show();
                    history->setFocus();
                }
            };
            // The fault: the menu's Return lost on its way, the menu closed
            // as if it had been taken.
            if (fault == QLatin1String("wayout lost")) {
                lostInizio.lose = [](QObject* watched, QEvent* event) {
                    const QEvent::Type type = event->type();
                    auto* target = watched->isWidgetType() ? static_cast<QWidget*>(watched) : nullptr;
                    QWidget* menu = target ? target->window() : nullptr;
                    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Return
                        || !menu || !menu->inherits("TSystemSelectBox"))
                        return false;
                    // The menu goes as Escape takes it: nothing chosen.
                    if (type == QEvent::KeyRelease) {
                        QMetaObject::invokeMethod(
                            menu,
                            [menu] {
                                for (const QEvent::Type half : {QEvent::KeyPress, QEvent::KeyRelease}) {
                                    QKeyEvent escape(half, Qt::Key_Escape, Qt::NoModifier);
                                    QCoreApplication::sendEvent(menu, &escape);
                                }
                            },
                            Qt::QueuedConnection);
                    }
                    return true;
                };
            }
            walk = QList<Action>{walkKey(Qt::Key_F5), {Action::Wait, 500}} + menuRow(kHomeRow) + walkWaits(8, 2000);
        } else if (fault.startsWith(QLatin1String("menu"))) {
            if (fault == QLatin1String("menu lost")) {
                lostInizio.lose = [](QObject*, QEvent* event) {
                    const QEvent::Type type = event->type();
                    return (type == QEvent::KeyPress || type == QEvent::KeyRelease)
                        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F11;
                };
            }
            walk = QList<Action>{walkKey(Qt::Key_F5), {Action::Wait, 300}, walkKey(Qt::Key_F11)} + walkWaits(2, 500);
        } else if (fault == QLatin1String("boxleft stays")) {
            // A choice with nothing to choose: Return leaves it where it is.
            planter.plant = [main] {
                auto* box = new QDialog(main);
                box->setAttribute(Qt::WA_DeleteOnClose);
                auto* words = new QLabel(QStringLiteral("Selezione"), box);
                words->setGeometry(10, 10, 180, 20);
                box->setGeometry(40, 40, 200, 100);
                box->show();
            };
            walk = QList<Action>{walkKey(Qt::Key_F5), {Action::Wait, 500}};
            for (int n = 0; n < 4; ++n)
                walk << walkKey(Qt::Key_Return) << Action{Action::Wait, 300};
            walk << walkKey(Qt::Key_Escape) << Action{Action::Wait, 300};
        } else if (fault.startsWith(QLatin1String("boxleft"))) {
            // A dialog that Escape and Return bring back the same, or one
            // shown once.
            const int times = fault == QLatin1String("boxleft") ? 1 : 8;
            // Returns alone on a dialog that names no Escape.
            const QString words = fault == QLatin1String("boxleft returns") ? QStringLiteral("Premere Invio per confermare")
                                                                             : QStringLiteral("Premere Invio per confermare, ESC per annullare");
            planter.plant = [times, words] {
                for (int n = 0; n < times; ++n)
                    static_cast<void>(messagebox::warn(nullptr, 450, words, 1));
            };
            if (fault == QLatin1String("boxleft answered")) {
                // The walker's answers, Escape first: the dialog back after
                // it has Escape again.
                walk = QList<Action>{walkKey(Qt::Key_F5), {Action::Wait, 500}};
                for (int n = 0; n < 4; ++n)
                    walk << Action{Action::Answer, 0} << Action{Action::Wait, 300};
            } else if (fault == QLatin1String("boxleft returns")) {
                walk = QList<Action>{walkKey(Qt::Key_F5), {Action::Wait, 500}};
                for (int n = 0; n < 4; ++n)
                    walk << walkKey(Qt::Key_Return) << Action{Action::Wait, 300};
            } else {
                walk = QList<Action>{walkKey(Qt::Key_F5), {Action::Wait, 500}, walkKey(Qt::Key_Escape), {Action::Wait, 300},
                                     walkKey(Qt::Key_Return), {Action::Wait, 300}, walkKey(Qt::Key_Escape), {Action::Wait, 300},
                                     walkKey(Qt::Key_Return), {Action::Wait, 300}, walkKey(Qt::Key_Escape), {Action::Wait, 300}};
            }
        } else if (fault == QLatin1String("home read")) {
            // The report history in front, two boxes over it (one takes no
            // F11, as a run's end boxes): the way home answers each, then
            // takes Inizio from the function menu.
            planter.plant = [main] {
                if (QGenericForm* history = main->instanceFormByName(QStringLiteral("reportviewform"))) {
                    history->show();
                    history->setFocus();
                }
                static_cast<void>(messagebox::warn(nullptr, 450, QStringLiteral("Spegnere il quadro"), 0));
                static_cast<void>(messagebox::warn(nullptr, 450, QStringLiteral("Dati salvati"), 0));
            };
            walk = QList<Action>{walkKey(Qt::Key_F5), {Action::Wait, 500}, {Action::Home, 0}, {Action::Wait, 300}};
        } else if (fault.startsWith(QLatin1String("stuckscreen editor"))) {
            // The settings editor in front; the fault loses Down on its way
            // to it.
            if (fault == QLatin1String("stuckscreen editor")) {
                lostInizio.lose = [](QObject*, QEvent* event) {
                    const QEvent::Type type = event->type();
                    return (type == QEvent::KeyPress || type == QEvent::KeyRelease)
                        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down;
                };
                lostInizio.armed = false;
                planter.plant = [&lostInizio] { lostInizio.armed = true; };
            }
            walk = menuRow(kSettingsRow) + walkWaits(1, 2000)
                 + QList<Action>{walkKey(Qt::Key_F5), {Action::Wait, 300}, walkKey(Qt::Key_Down), {Action::Wait, 300}};
        } else if (fault.startsWith(QLatin1String("prepare"))) {
            // The preparation's failure, after 22 s of the module answering
            // or just after it was started again.
            planter.plant = [] {
                static_cast<void>(messagebox::warn(nullptr, 450, QStringLiteral("Preparazione della funzione non riuscita.\nRiprovare."), 0));
            };
            walk = walkWaits(11, 2000);
            if (fault == QLatin1String("prepare"))
                walk << Action{Action::Kill, 0} << Action{Action::Start, 0};
            walk << walkKey(Qt::Key_F5) << Action{Action::Wait, 500} << walkKey(Qt::Key_Return) << Action{Action::Wait, 300};
        }
        QVERIFY(!walk.isEmpty());
        qApp->installEventFilter(&planter);
        // The lost key is lost where the program's own holders of keys take
        // them, before any window sees it.
        if (lostInizio.lose && TKeyRouter::instance())
            TKeyRouter::instance()->add(TKeyRouter::Holders, &lostInizio, [&lostInizio](QObject* watched, QEvent* event) {
                return lostInizio.armed && lostInizio.lose(watched, event);
            });
        const auto unlose = qScopeGuard([&lostInizio] {
            if (TKeyRouter::instance())
                TKeyRouter::instance()->remove(&lostInizio);
        });
        const auto unplant = qScopeGuard([&planter] { qApp->removeEventFilter(&planter); });

        TExplorerWalk walker(options);
        explorewalks::startEmulator(&walker);
        if (QTest::currentTestFailed())
            return;

        // The walk runs in the program's own loop, as the walker's child
        // runs it: a way out of the program (the switch-off) ends the loop,
        // and a walk's end ends it with the boxes still open.
        Violation found;
        bool finished = false;
        connect(&walker, &TExplorerWalk::finished, this, [&](const Violation& v) {
            found = v;
            finished = true;
            QCoreApplication::exit(0);
        });
        int doneStep = -1;
        bool cut = false;
        QTimer done;
        connect(&done, &QTimer::timeout, this, [&] {
            if (doneWhen.isEmpty())
                return;
            if (doneStep < 0 && TTourPlayer::screenShowsText(doneWhen))
                doneStep = walker.stepsPlayed();
            if (doneStep >= 0 && walker.stepsPlayed() > doneStep) {
                cut = true;
                QCoreApplication::exit(0);
            }
        });
        done.start(20);
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, this, [] { QCoreApplication::exit(99); });
        guard.start(180000);
        QTimer::singleShot(0, this, [&walker, main, &walk] { walker.play(main, walk); });
        const int ended = QCoreApplication::exec();
        guard.stop();
        done.stop();
        QVERIFY2(ended == 0, "the walk did not end");
        if (!finished && !cut) {
            // The program ended by its own way out: what it left is looked at.
            found = walker.checkAtEnd();
        }
        const QString seen = explore::violationLine(found);
        QVERIFY2(found.rule == rule, qPrintable(seen));
        QVERIFY2(found.detail.contains(names), qPrintable(seen));
        if (!doneWhen.isEmpty() && rule.isEmpty())
            QVERIFY2(cut, "the walk ended before the outcome showed");
        if (fault.startsWith(QLatin1String("switch-off")))
            QVERIFY2(!finished, "the switch-off did not end the program");
        if (fault == QLatin1String("home read")) {
            QVERIFY2(main->initStartForm && main->initStartForm->isVisible(), "the way home did not reach the start form");
            QVERIFY(TTourPlayer::boxesBottomUp(main).isEmpty());
        }
    }

    // The ways in that open a screen over a service run, played as a walk
    // draws them from the start form of the demo: the run's own screen
    // gives F11 to its stop question, so they reach their screen over the
    // run's manual procedure (the bench's check-up, the heater's page),
    // every box of the run answered by the walker itself. The settings
    // come with the run still going behind them; the switch-off taken
    // there ends the program.
    void wayInOverARun_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("settings over a service run") << QStringLiteral("settings over service run");
        QTest::newRow("switch-off during a run") << QStringLiteral("switch-off during a run");
    }

    void wayInOverARun()
    {
        QFETCH(QString, target);
        using namespace explorework;
        tpmsroad::Road road;
        road.open();
        const auto closeRoad = qScopeGuard([&road] { road.close(); });
        if (QTest::currentTestFailed())
            return;
        road.startFormReady(10000);
        if (QTest::currentTestFailed())
            return;
        // The walker answers the run's boxes: none answered for it.
        road.answers.reset();
        frmMainForm* main = road.main();

        const int index = explore::targetOfName(target);
        QVERIFY(index >= 0);
        QList<Action> walk = explore::wayIn(index, 1);
        const bool switchOff = target.startsWith(QLatin1String("switch-off"));
        if (switchOff) {
            // The switch-off and the run's last boxes it brings ("Nessuna
            // operazione eseguita", the ignition), answered as the walker's
            // work after this way in answers them.
            walk += menuRow(kSwitchOffRow);
            for (int n = 0; n < 4; ++n)
                walk << Action{Action::Answer, 4} << Action{Action::Wait, 1500};
        }
        walk += walkWaits(1, 500);

        QTemporaryDir folder;
        TExplorerWalk::Options options;
        explorewalks::quietEmulator(folder, &options);
        if (QTest::currentTestFailed())
            return;
        TExplorerWalk walker(options);
        explorewalks::startEmulator(&walker);
        if (QTest::currentTestFailed())
            return;

        Violation found;
        bool finished = false;
        connect(&walker, &TExplorerWalk::finished, this, [&](const Violation& v) {
            found = v;
            finished = true;
            QCoreApplication::exit(0);
        });
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, this, [] { QCoreApplication::exit(99); });
        guard.start(240000);
        QTimer::singleShot(0, this, [&walker, main, &walk] { walker.play(main, walk); });
        const int ended = QCoreApplication::exec();
        guard.stop();
        QVERIFY2(ended == 0, "the walk did not end");
        QVERIFY2(found.isNone(), qPrintable(explore::violationLine(found)));

        QStringList looked;
        for (const auto& [name, reached] : walker.waysIn())
            looked << name + (reached ? QStringLiteral(" reached") : QStringLiteral(" missed"));
        QVERIFY2(!looked.isEmpty() && !looked.join(QLatin1Char('|')).contains(QLatin1String("missed")),
                 qPrintable(looked.join(QStringLiteral(", "))));
        QCOMPARE(walker.waysIn().last().first, target);
        if (switchOff) {
            QVERIFY2(!finished, "the switch-off did not end the program");
        } else {
            QVERIFY(finished);
            QCOMPARE(main->keyForm(), main->configForm);
            QVERIFY(road.selection()->pFunctionThread);
        }
    }
};

QTEST_MAIN(TestExploreWork)
#include "tst_explorework.moc"
