// The random key walker's walks: the keys of a seed are the seed's alone,
// the emulator's steps come in an order a workshop sees, and a walk written
// as a tour script is one the tour plays and the walker reads back the same.

#include "explore/explorer.h"
#include "explore/explorerreach.h"
#include "services/ttextbrowsermap.h"
#include "shell/tourplayer.h"
#include "tests/support/testsupport.h"

#include <QLabel>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using explore::Action;

class TestExplore : public QObject
{
    Q_OBJECT

private slots:
    void seedAlone()
    {
        QCOMPARE(explore::generate(7, 300), explore::generate(7, 300));
        QVERIFY(explore::generate(8, 300) != explore::generate(7, 300));
        int emulator = 0;
        for (std::uint64_t seed = 7; seed < 11; ++seed) {
            const QList<Action> walk = explore::generate(seed, 300);
            int keys = 0;
            // Paused goes on, stopped or killed starts again, before the next
            // emulator step.
            Action::Kind open = Action::Resume;
            bool down = false;
            for (const Action& a : walk) {
                if (a.kind == Action::Key) {
                    ++keys;
                    QVERIFY2(!explore::keyName(a.key).isEmpty(), qPrintable(QString::number(a.key)));
                    continue;
                }
                // The steps that press keys the screen asks for count as keys.
                if (a.kind == Action::Home || a.kind == Action::Answer || a.kind == Action::Procedure) {
                    ++keys;
                    continue;
                }
                if (a.kind == Action::Wait || a.kind == Action::Look)
                    continue;
                ++emulator;
                switch (a.kind) {
                case Action::Pause:
                case Action::Stop:
                case Action::Kill:
                    QVERIFY(!down);
                    down = true;
                    open = a.kind;
                    break;
                case Action::Resume:
                    QVERIFY(down && open == Action::Pause);
                    down = false;
                    break;
                case Action::Start:
                    QVERIFY(down && open != Action::Pause);
                    down = false;
                    break;
                default:
                    break;
                }
            }
            QCOMPARE(keys, 300);
        }
        QVERIFY(emulator > 0);
    }

    // Each language of a seed plays keys of its own: the walks of a run of
    // seeds in both languages are as many key sequences as walks.
    void languagesPlayOwnKeys()
    {
        QSet<QString> sequences;
        int walks = 0;
        for (std::uint64_t seed = 130001; seed < 130010; ++seed) {
            for (const QString& language : {QStringLiteral("ita"), QStringLiteral("eng")}) {
                const QList<Action> walk = explore::generate(explore::walkSeed(seed, language), 250);
                QStringList keys;
                for (const Action& a : walk) {
                    if (a.kind == Action::Key)
                        keys << explore::keyName(a.key);
                }
                sequences.insert(keys.join(QLatin1Char(' ')));
                ++walks;
            }
        }
        QCOMPARE(sequences.size(), walks);
    }

    // The ways in an hour of walks (about forty of 250 steps) must take
    // several times each: the technical pages and their step pages, the
    // pages copied to the key, the editor, a run switched off, the runs
    // answered to their end; and the screen-reading steps are there.
    void waysInShare()
    {
        const QStringList wanted = {QStringLiteral("technical pages"),        QStringLiteral("technical step page"),
                                    QStringLiteral("USB copy from a page"),   QStringLiteral("USB copy from a procedure"),
                                    QStringLiteral("configuration editor"),   QStringLiteral("switch-off during a run"),
                                    QStringLiteral("check-up on the bench"),  QStringLiteral("service run to its end"),
                                    QStringLiteral("settings over road test recording"), QStringLiteral("settings over service run")};
        QHash<QString, int> taken;
        int homes = 0;
        int answers = 0;
        for (std::uint64_t seed = 1; seed <= 20; ++seed) {
            for (const QString& language : {QStringLiteral("ita"), QStringLiteral("eng")}) {
                const QList<Action> walk = explore::generate(explore::walkSeed(seed, language), 250);
                for (const Action& a : walk) {
                    if (a.kind == Action::Look)
                        ++taken[explore::targetName(a.key)];
                    homes += a.kind == Action::Home ? 1 : 0;
                    answers += a.kind == Action::Answer ? 1 : 0;
                }
            }
        }
        for (const QString& target : wanted)
            QVERIFY2(taken.value(target) >= 3, qPrintable(QStringLiteral("%1 taken %2 times").arg(target).arg(taken.value(target))));
        QVERIFY(homes > 0);
        QVERIFY(answers > 0);
    }

    void scriptRoundTrip()
    {
        const QList<Action> walk = explore::generate(11, 200);
        const QString script =
            explore::toScript(walk, {QStringLiteral("# header"), QStringLiteral("autoclose 600000"), QStringLiteral("wait 3000")},
                              {QStringLiteral("wait 500"), QStringLiteral("shot explore-found key at here")});
        QList<Action> back;
        QString why;
        QVERIFY2(explore::parseScript(script, &back, &why), qPrintable(why));
        QCOMPARE(back, walk);
        // The tour plays it: every line a step it knows.
        TTourPlayer tour(nullptr, QString());
        QVERIFY2(tour.parse(script), qPrintable(tour.errorString()));
        // A walk waits now and then, between keys only: the script's own
        // waits before the first key and after the last are not the walk's.
        QVERIFY(std::any_of(walk.begin(), walk.end(), [](const Action& a) { return a.kind == Action::Wait && a.key > 0; }));
        QVERIFY(explore::parseScript(QStringLiteral("wait 3000\nkey Down\nwait 4000\n# emulator pause\nkey Up\nwait 500\n"), &back, &why));
        const QList<Action> waits{{Action::Key, Qt::Key_Down}, {Action::Wait, 4000}, {Action::Pause, 0}, {Action::Key, Qt::Key_Up}};
        QCOMPARE(back, waits);
        // A walk written cut after a wait (the wait let a value show) and
        // one beginning with a wait are read back with their waits.
        const QList<Action> cut{{Action::Wait, 2000}, {Action::Key, Qt::Key_F2}, {Action::Key, Qt::Key_Escape}, {Action::Wait, 5000}};
        QVERIFY(explore::parseScript(explore::toScript(cut, {QStringLiteral("wait 3000")},
                                                       {QStringLiteral("wait 500"), QStringLiteral("shot explore-found marker at here")}),
                                     &back, &why));
        QCOMPARE(back, cut);
        // A look at a way in's end is the walker's comment: read back by
        // its target's name, refused for a name no target has.
        QVERIFY(std::any_of(walk.begin(), walk.end(), [](const Action& a) { return a.kind == Action::Look; }));
        QVERIFY(explore::parseScript(QStringLiteral("key F11\n# look freeze frame\n"), &back, &why));
        QCOMPARE(back, (QList<Action>{{Action::Key, Qt::Key_F11}, {Action::Look, explore::targetOfName(QStringLiteral("freeze frame"))}}));
        QVERIFY(explore::targetReached(back.last().key, QStringLiteral("diagnosis: activations > freeze frame")));
        QVERIFY(!explore::targetReached(back.last().key, QStringLiteral("diagnosis: activations")));
        QVERIFY(!explore::parseScript(QStringLiteral("key F11\n# look the moon\n"), &back, &why));
        // The steps that read the screen: the way home, an answer by its
        // order, the way to a run's manual procedure.
        QVERIFY(explore::parseScript(QStringLiteral("# home\nkey Down\n# answer 4\n# procedure\n"), &back, &why));
        QCOMPARE(back, (QList<Action>{{Action::Home, 0}, {Action::Key, Qt::Key_Down}, {Action::Answer, 4}, {Action::Procedure, 0}}));
        QCOMPARE(explore::parseScript(explore::toScript(back, {}, {}), &back, &why), true);
        QCOMPARE(back.last(), (Action{Action::Procedure, 0}));
        QVERIFY(std::any_of(walk.begin(), walk.end(), [](const Action& a) { return a.kind == Action::Home; }));
        // A line that is no key is refused with its number.
        QVERIFY(!explore::parseScript(QStringLiteral("key Down\nkey NoSuchKey\n"), &back, &why));
        QVERIFY2(why.startsWith(QStringLiteral("line 2")), qPrintable(why));
    }

    // The tally of where walks went: a screen counts each time it comes to
    // the front (not again for a box over it), each kind of technical page
    // and its step pages on a row of their own, and the walks that reached
    // each.
    void reachTally()
    {
        TExplorerReach reach;
        reach.addWalk(QStringLiteral("explore: screen start form\n"
                                     "explore: step 0 key Return\n"
                                     "explore: screen technical pages: general data > Scegliere il codice motore\n"
                                     "explore: screen technical pages: general data\n"
                                     "explore: screen technical pages: general data: step page\n"
                                     "explore: screen technical pages: maintenance\n"
                                     "explore: screen start form\n"));
        QCOMPARE(reach.walkLine(), QStringLiteral("start form 2, technical pages: general data 1, technical pages: general data: step page 1, "
                                                  "technical pages: maintenance 1"));
        reach.addWalk(QStringLiteral("explore: screen EOBD: charts > freeze frame\nexplore: screen technical pages: maintenance\n"
                                     "explore: way in freeze frame missed | selection: connector\n"
                                     "explore: way in freeze frame reached | diagnosis: activations > freeze frame\n"
                                     "explore: way in EOBD reached | EOBD: charts\n"));
        QString printed;
        QTextStream out(&printed);
        reach.print(out);
        const QStringList lines = printed.split(QLatin1Char('\n'));
        const auto row = [&lines](const QString& name) {
            for (const QString& line : lines) {
                if (line.endsWith(QStringLiteral("  ") + name))
                    return line.simplified();
            }
            return QString();
        };
        QCOMPARE(row(QStringLiteral("technical pages: maintenance")), QStringLiteral("2 2 technical pages: maintenance"));
        QCOMPARE(row(QStringLiteral("technical pages: general data")), QStringLiteral("1 1 technical pages: general data"));
        QCOMPARE(row(QStringLiteral("EOBD: charts")), QStringLiteral("1 1 EOBD: charts"));
        QCOMPARE(row(QStringLiteral("freeze frame")), QStringLiteral("1 1 freeze frame"));
        // The ways in: reached of taken, by target.
        const QString waysIn = printed.section(QStringLiteral("ways in"), 1);
        QVERIFY2(waysIn.contains(QStringLiteral("    1     2  freeze frame\n")), qPrintable(printed));
        QVERIFY2(waysIn.contains(QStringLiteral("    1     1  EOBD\n")), qPrintable(printed));
    }

    // One form, several screens: the technical information's kinds of page
    // and their step pages each a name of its own, the box over them kept;
    // the road test's form running the EOBD system is EOBD.
    void tallyNames()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const char* page : {"index0.htm", "index1.htm"})
            QVERIFY(testsupport::writeFile(dir.filePath(QLatin1String(page)), "<html><body><p>Pagina</p></body></html>"));
        QWidget form;
        form.resize(320, 240);
        auto* general = new TTextBrowserMap(&form, "textBrowserDatiGen");
        auto* maintenance = new TTextBrowserMap(&form, "textBrowserManut");
        general->hide();
        form.show();
        const QString name = QStringLiteral("technical pages > Scegliere il codice motore");
        QVERIFY(maintenance->setSource(dir.filePath(QStringLiteral("index0.htm")), 3));
        QCOMPARE(TExplorerReach::tallyName(name, &form), QStringLiteral("technical pages: maintenance > Scegliere il codice motore"));
        QVERIFY(maintenance->setSource(dir.filePath(QStringLiteral("index1.htm")), 3));
        QCOMPARE(TExplorerReach::tallyName(QStringLiteral("technical pages"), &form), QStringLiteral("technical pages: maintenance: step page"));
        maintenance->hide();
        general->show();
        QCOMPARE(TExplorerReach::tallyName(QStringLiteral("technical pages"), &form), QStringLiteral("technical pages: general data"));

        QWidget road;
        auto* heading = new QLabel(QStringLiteral("Prova su strada"), &road);
        road.show();
        QCOMPARE(TExplorerReach::tallyName(QStringLiteral("road test: charts"), &road), QStringLiteral("road test: charts"));
        heading->setText(QStringLiteral("EOBD - ISO 15031 EOBD"));
        QCOMPARE(TExplorerReach::tallyName(QStringLiteral("road test: charts > freeze frame"), &road), QStringLiteral("EOBD: charts > freeze frame"));
    }

    void violationLine()
    {
        const explore::Violation v{12, QStringLiteral("key"), QStringLiteral("frmMainForm/SelFendraForm/lst"),
                                   QStringLiteral("hidden | (the start form in front)")};
        explore::Violation back;
        QVERIFY(explore::parseViolationLine(explore::violationLine(v), &back));
        QCOMPARE(back.step, 12);
        QCOMPARE(back.signature(), v.signature());
        QCOMPARE(back.detail, QStringLiteral("hidden / (the start form in front)"));
    }
};

QTEST_MAIN(TestExplore)
#include "tst_explore.moc"
