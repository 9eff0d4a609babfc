// The tour player's script: the lines it refuses, and the steps that wait
// for the program (until a text or a widget shows) and type into it.

#include "shell/tourplayer.h"
#include "tests/support/testsupport.h"

#include <QDir>

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest>

class TestTourPlayer : public QObject
{
    Q_OBJECT

    // Plays a script on the screen; true when it ran to its end.
    static bool play(QWidget* screen, const QString& script, QString* error = nullptr, QStringList* shots = nullptr)
    {
        QTemporaryDir out;
        TTourPlayer player(screen, out.path());
        if (!player.parse(script)) {
            if (error)
                *error = player.errorString();
            return false;
        }
        QSignalSpy finished(&player, &TTourPlayer::finished);
        player.start();
        if (!finished.wait(30000) || finished.isEmpty())
            return false;
        if (error)
            *error = player.errorString();
        if (shots) {
            for (const TTourPlayer::Shot& shot : player.shots())
                *shots << shot.file;
        }
        return finished.first().first().toBool();
    }

private slots:
    void refusedLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("until without a number") << QStringLiteral("until soon text Fine");
        QTest::newRow("until without words") << QStringLiteral("until 100 text");
        QTest::newRow("until of an unknown kind") << QStringLiteral("until 100 colour red");
        QTest::newRow("until two widget names") << QStringLiteral("until 100 widget a b");
        QTest::newRow("until a negative time") << QStringLiteral("until -5 text Fine");
        QTest::newRow("type nothing") << QStringLiteral("type");
        QTest::newRow("link without a folder") << QStringLiteral("link");
        QTest::newRow("link out of the screens") << QStringLiteral("link ../elsewhere Other");
        QTest::newRow("unknown verb") << QStringLiteral("press Return");
    }

    void refusedLines()
    {
        QFETCH(QString, line);
        QWidget screen;
        TTourPlayer player(&screen, QString());
        QVERIFY(!player.parse(QStringLiteral("wait 10\n") + line + QLatin1Char('\n')));
        QVERIFY2(player.errorString().startsWith(QStringLiteral("line 2: ")), qPrintable(player.errorString()));
    }

    // Every tour of the demo reads as a script (a typo would only show at
    // the end of a long `make tour`).
    void demoToursRead()
    {
        const QDir demo(testsupport::sourcePath(QStringLiteral("demo")));
        const QStringList tours = demo.entryList({QStringLiteral("tour*.txt")}, QDir::Files);
        QVERIFY(tours.contains(QStringLiteral("tour-function.txt")));
        QWidget screen;
        for (const QString& name : tours) {
            TTourPlayer player(&screen, QString());
            QVERIFY2(player.load(demo.filePath(name)), qPrintable(name + QStringLiteral(": ") + player.errorString()));
        }
    }

    // The tour goes on as soon as the words show (a label broken over two
    // lines, a row deep in a tree) or the widget is shown, and types into
    // the field that has the focus.
    void waitsForTheProgram()
    {
        QWidget screen;
        auto* layout = new QVBoxLayout(&screen);
        auto* label = new QLabel(&screen);
        auto* tree = new QTreeWidget(&screen);
        auto* field = new QLineEdit(&screen);
        auto* late = new QLabel(QStringLiteral("dopo"), &screen);
        late->setObjectName(QStringLiteral("lblLate"));
        for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(tree), static_cast<QWidget*>(field),
                           static_cast<QWidget*>(late)})
            layout->addWidget(w);
        late->hide();
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        screen.activateWindow();
        field->setFocus();

        QTimer::singleShot(300, label, [label] { label->setText(QStringLiteral("VALTORO\nTagliando 1 di 3")); });
        QTimer::singleShot(600, tree, [tree] {
            auto* system = new QTreeWidgetItem(tree, {QStringLiteral("Iniezione")});
            new QTreeWidgetItem(system, {QStringLiteral("P0420 catalizzatore")});
        });
        QTimer::singleShot(900, late, &QWidget::show);
        QStringList shots;
        QString error;
        QVERIFY2(play(&screen,
                      QStringLiteral("until 20000 text Tagliando 1 di 3\nshot header\n"
                                     "until 20000 text catalizzatore\nuntil 20000 widget lblLate\n"
                                     "type AB123CD\nwait 100\nshot typed\n"),
                      &error, &shots),
                 qPrintable(error));
        QCOMPARE(shots, (QStringList{QStringLiteral("tour-01-header.png"), QStringLiteral("tour-02-typed.png")}));
        QCOMPARE(field->text(), QStringLiteral("AB123CD"));
    }

    // Words that never show end the tour as failed, naming the line, and
    // no later step runs; a hidden widget's text does not count.
    void givesUpAfterItsTime()
    {
        QWidget screen;
        auto* hidden = new QLabel(QStringLiteral("Spegnere il quadro"), &screen);
        hidden->hide();
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QStringList shots;
        QString error;
        QVERIFY(!play(&screen, QStringLiteral("wait 1\nuntil 300 text Spegnere il quadro\nshot never\n"), &error,
                      &shots));
        QVERIFY2(error.startsWith(QStringLiteral("line 2: \"Spegnere il quadro\" did not show")), qPrintable(error));
        QVERIFY(shots.isEmpty());
    }

    // The index of a tour leads to the tours played beside it.
    void indexLinksOtherTours()
    {
        QWidget screen;
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QTemporaryDir out;
        TTourPlayer player(&screen, out.path());
        QVERIFY(player.parse(QStringLiteral("link function Service <run>\nshot start\nlink english\n")));
        QSignalSpy finished(&player, &TTourPlayer::finished);
        player.start();
        QVERIFY(finished.wait(30000));
        QVERIFY(finished.first().first().toBool());
        const QByteArray index = testsupport::readFile(player.indexPath());
        QVERIFY(index.contains("<a href=\"function/index.html\">Service &lt;run&gt;</a>"));
        QVERIFY(index.contains("<a href=\"english/index.html\">english</a>"));
        QVERIFY(index.contains("tour-01-start.png"));
    }
};

QTEST_MAIN(TestTourPlayer)
#include "tst_tourplayer.moc"
