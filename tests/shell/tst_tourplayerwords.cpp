// The word check of a walk in another language: the Italian words it looks
// for (those of the translated texts, less the words the translations use),
// where it looks (every text a mechanic can read on the screen), and how an
// `allow` line lets a word that stays Italian by design pass.

#include "shell/tourplayer.h"
#include "shell/tourwords.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

namespace {

const char* const kSource =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\" language=\"en_GB\">\n"
    "<context><name>TTranslator</name>\n"
    "<message><source>Premere enter per cancellare gli errori</source>"
    "<translation>Press enter to erase the errors</translation></message>\n"
    "<message><source>Iniezione</source><translation>Injection</translation></message>\n"
    "<message><source>Airbag</source><translation>Airbag</translation></message>\n"
    "<message><source>ERRORI PRESENTI ALL&apos;INIZIO</source><translation>ERRORS AT THE START</translation></message>\n"
    "<message><source>Vano motore</source><translation type=\"unfinished\"></translation></message>\n"
    "</context>\n</TS>\n";

} // namespace

class TestTourPlayerWords : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_source;

private slots:
    void initTestCase()
    {
        m_source = m_dir.filePath(QStringLiteral("english.ts"));
        QVERIFY(testsupport::writeFile(m_source, kSource));
    }

    // The words of the translated Italian texts, less those the
    // translations use, short words and texts not translated yet.
    void wordsOfTheTranslatedTexts()
    {
        TTourWords list;
        QString error;
        QVERIFY2(list.load(m_source, &error), qPrintable(error));
        for (const char* italian : {"premere", "cancellare", "errori", "Iniezione", "PRESENTI", "inizio"})
            QVERIFY2(list.contains(QString::fromLatin1(italian)), italian);
        // "enter" and "Airbag" are the English texts' words too; "per" and
        // "gli" are too short to tell; "Vano motore" has no translation yet.
        for (const char* other : {"enter", "airbag", "per", "gli", "vano", "motore", "injection"})
            QVERIFY2(!list.contains(QString::fromLatin1(other)), other);
        QCOMPARE(list.italianWordsIn(QStringLiteral("premere ◄┘ per cancellare gli errori, ERRORI")),
                 QStringList({QStringLiteral("premere"), QStringLiteral("cancellare"), QStringLiteral("errori")}));

        QVERIFY(!list.load(m_dir.filePath(QStringLiteral("missing.ts")), &error));
        QVERIFY(error.contains(QStringLiteral("missing.ts")));
    }

    // Every text in sight is looked at: a label, a group's title, the rows
    // of a list the list shows (not the rows below its end), a whole page;
    // an English text is no finding.
    void findingsNameWidgetAndWord()
    {
        TTourWords list;
        QVERIFY(list.load(m_source, nullptr));
        QWidget screen;
        screen.setObjectName(QStringLiteral("frmMainForm"));
        screen.setGeometry(0, 0, 320, 240);
        auto* hint = new QLabel(QStringLiteral("premere ◄┘ per cancellare"), &screen);
        hint->setObjectName(QStringLiteral("lblER_Help"));
        hint->setGeometry(0, 0, 200, 20);
        auto* button = new QPushButton(QStringLiteral("Injection"), &screen);
        button->setGeometry(0, 20, 100, 20);
        auto* group = new QGroupBox(QStringLiteral("Iniezione"), &screen);
        group->setObjectName(QStringLiteral("grpSystem"));
        group->setGeometry(0, 40, 100, 40);
        auto* rows = new QListWidget(&screen);
        rows->setObjectName(QStringLiteral("lstSystems"));
        rows->setGeometry(100, 20, 100, 60);
        rows->addItem(QStringLiteral("AIRBAG"));
        for (int i = 0; i < 40; ++i)
            rows->addItem(QStringLiteral("ABS %1").arg(i));
        rows->addItem(QStringLiteral("INIEZIONE"));
        auto* page = new QTextBrowser(&screen);
        page->setObjectName(QStringLiteral("txtReport"));
        page->setGeometry(0, 100, 320, 60);
        page->setHtml(QStringLiteral("<p>Officina</p><p>.</p><p>.</p><p>.</p><p>.</p><h3>ERRORI PRESENTI</h3>"));
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));

        QStringList found;
        for (const TTourPlayer::Finding& f : list.findings(&screen))
            found << f.widget + QLatin1Char(' ') + f.rule;
        found.sort();
        QCOMPARE(found, QStringList({QStringLiteral("frmMainForm/grpSystem italian:iniezione"),
                                     QStringLiteral("frmMainForm/lblER_Help italian:cancellare"),
                                     QStringLiteral("frmMainForm/lblER_Help italian:premere"),
                                     QStringLiteral("frmMainForm/txtReport italian:errori"),
                                     QStringLiteral("frmMainForm/txtReport italian:presenti")}));

        // Scrolled into sight, the last row counts.
        rows->scrollToBottom();
        QCoreApplication::processEvents();
        bool row = false;
        for (const TTourPlayer::Finding& f : list.findings(&screen))
            row = row || (f.widget == QStringLiteral("frmMainForm/lstSystems") && f.detail.contains(QStringLiteral("INIEZIONE")));
        QVERIFY(row);
    }

    // A walk with `words` fails on an Italian word of its shots unless an
    // `allow` line names that word; a source that cannot be read is refused
    // when the script is read.
    void theWalkFailsOnAWordNotAllowed()
    {
        QWidget screen;
        screen.setObjectName(QStringLiteral("frmMainForm"));
        screen.setGeometry(0, 0, 320, 240);
        auto* label = new QLabel(QStringLiteral("INIEZIONE - premere"), &screen);
        label->setObjectName(QStringLiteral("lblDescrizioneCentralina"));
        label->setGeometry(0, 0, 300, 20);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));

        const QString script = m_dir.filePath(QStringLiteral("walk.txt"));
        QVERIFY(testsupport::writeFile(script, "words english.ts\n"
                                               "allow * */lblDescrizioneCentralina italian:iniezione vehicle database name\n"
                                               "shot header\n"));
        QTemporaryDir out;
        TTourPlayer player(&screen, out.path());
        QVERIFY2(player.load(script), qPrintable(player.errorString()));
        QSignalSpy finished(&player, &TTourPlayer::finished);
        player.start();
        QVERIFY(finished.wait(30000));
        QVERIFY(finished.first().first().toBool());
        QCOMPARE(player.findingCount(), 1);
        QVERIFY2(player.shots().first().findings.first().startsWith(
                     QStringLiteral("frmMainForm/lblDescrizioneCentralina: italian:premere: ")),
                 qPrintable(player.shots().first().findings.first()));
        QCOMPARE(player.allowances().first().used, 1);

        QVERIFY(testsupport::writeFile(script, "words absent.ts\nshot header\n"));
        TTourPlayer refused(&screen, out.path());
        QVERIFY(!refused.load(script));
        QVERIFY2(refused.errorString().contains(QStringLiteral("absent.ts")), qPrintable(refused.errorString()));
    }

    // The demo's English translation gives the list of the English walk.
    void demoTranslationGivesTheList()
    {
        TTourWords list;
        QString error;
        QVERIFY2(list.load(testsupport::sourcePath(QStringLiteral("demo/translations/english.ts")), &error),
                 qPrintable(error));
        QVERIFY(list.contains(QStringLiteral("cancellare")));
        QVERIFY(!list.contains(QStringLiteral("diagnosis")));
    }
};

QTEST_MAIN(TestTourPlayerWords)
#include "tst_tourplayerwords.moc"
