// The random key walker's walks: the keys of a seed are the seed's alone,
// the emulator's steps come in an order a workshop sees, and a walk written
// as a tour script is one the tour plays and the walker reads back the same.

#include "explore/explorer.h"
#include "explore/explorerreach.h"
#include "services/ttextbrowsermap.h"
#include "shell/tourplayer.h"
#include "tests/support/testsupport.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

using explore::Action;

class TestExplore : public QObject
{
    Q_OBJECT

private slots:
    void seedAlone()
    {
        const QList<Action> walk = explore::generate(7, 300);
        QCOMPARE(explore::generate(7, 300), walk);
        QVERIFY(explore::generate(8, 300) != walk);
        int keys = 0;
        int emulator = 0;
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
        QVERIFY(emulator > 0);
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
