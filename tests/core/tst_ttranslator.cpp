/*
 * Exercises run-time translation by writing small TS sources, compiling them to QM files and
 * asking the single TTranslator for texts while those files are installed, replaced, missing or
 * closed. The compiled files are built once and shared by the tests. The installed translation
 * belongs to the whole process, so it is closed after each test. A text found in no installed
 * translation comes back as it was passed in, which is how the tests tell that nothing is active.
 */
#include "core/ttranslator.h"
#include "tests/support/testsupport.h"

#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

// Builds a TS document with the given pairs in the TTranslator context and one fixed entry,
// Chiudi, in a second context. That entry lets a test show that a text known only to another
// context stays untranslated.
QByteArray tsSource(const QList<QPair<QString, QString>>& entries)
{
    QByteArray ts = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
                    "<TS version=\"2.1\" language=\"en_GB\">\n<context>\n<name>TTranslator</name>\n";
    // Escaping keeps characters such as & and < from breaking the XML. Line breaks and trailing
    // blanks pass through unchanged, which the Riga entries depend on.
    for (const auto& e : entries) {
        ts += "<message><source>" + e.first.toHtmlEscaped().toUtf8() + "</source><translation>"
              + e.second.toHtmlEscaped().toUtf8() + "</translation></message>\n";
    }
    ts += "</context>\n<context>\n<name>Other</name>\n"
          "<message><source>Chiudi</source><translation>Close</translation></message>\n"
          "</context>\n</TS>\n";
    return ts;
}

// Counts the language-change notices and translates while handling them, as
// a form re-labelling itself does.
class LanguageWatcher : public QObject
{
public:
    int notices = 0;
    // Overwritten at each notice, so it holds the answer given during the latest one.
    QString seen;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::LanguageChange) {
            ++notices;
            seen = TTranslator::getInstance()->getTranslation(QStringLiteral("Attenzione"));
        }
        // The base filter returns false, so the event still reaches its receiver.
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class TestTTranslator : public QObject
{
    Q_OBJECT
private:
    // Deleted together with the test object, so the QM files inside it last for all the tests.
    QTemporaryDir dir;
    QString english;
    QString german;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        const QString ts = dir.filePath("english.ts");
        QVERIFY(testsupport::writeFile(ts, tsSource({{"Attenzione", "Warning"},
                                                    {QString::fromUtf8("Funzionalità"), "Functions"},
                                                    {"Riga", "Line"},
                                                    {"Riga ", "Line with blank"},
                                                    {"Riga\nsotto", "Line\nbelow"}})));
        english = dir.filePath("english.qm");
        QVERIFY(testsupport::compileTranslation(ts, english));

        const QString ts2 = dir.filePath("deutsch.ts");
        // The German file holds only Attenzione from the shared texts. Looking up Riga while it is
        // installed therefore shows whether English is still being consulted.
        QVERIFY(testsupport::writeFile(ts2, tsSource({{"Attenzione", "Achtung"}})));
        german = dir.filePath("deutsch.qm");
        QVERIFY(testsupport::compileTranslation(ts2, german));
    }

    // Qt Test calls this after each test, even one that returned early on a failed check, so no
    // translation leaks into the next.
    void cleanup()
    {
        TTranslator::getInstance()->closeTranslator();
    }

    void untranslatedBeforeInstall()
    {
        TTranslator* t = TTranslator::getInstance();
        QCOMPARE(TTranslator::getInstance(), t);
        QCOMPARE(t->initializeTranslationsForQtProgram(), t);
        QCOMPARE(t->getTranslation("Attenzione"), QString("Attenzione"));
        QCOMPARE(t->getTranslation(QString::fromUtf8("Città")), QString::fromUtf8("Città"));
    }

    void installTranslateRemove()
    {
        TTranslator* t = TTranslator::getInstance();
        t->installTranslator(english);
        QVERIFY(t->findChild<QTranslator*>("translator"));
        QCOMPARE(t->getTranslation("Attenzione"), QString("Warning"));
        QCOMPARE(t->getTranslation(QString::fromUtf8("Funzionalità")), QString("Functions"));
        QCOMPARE(t->getTranslation("Non tradotto"), QString("Non tradotto"));
        // Only the context of the translator counts.
        QCOMPARE(t->getTranslation("Chiudi"), QString("Chiudi"));
        // A trailing blank or a line break makes another entry.
        QCOMPARE(t->getTranslation("Riga"), QString("Line"));
        QCOMPARE(t->getTranslation("Riga "), QString("Line with blank"));
        QCOMPARE(t->getTranslation("Riga\nsotto"), QString("Line\nbelow"));
        QCOMPARE(t->getTranslation("Riga\n"), QString("Riga\n"));

        t->installTranslator(german);  // one language at a time
        QCOMPARE(t->getTranslation("Attenzione"), QString("Achtung"));
        QCOMPARE(t->getTranslation("Riga"), QString("Riga"));
        // No event loop runs between these calls, so the previous QTranslator must have stopped
        // being a child by the time installTranslator returns.
        QCOMPARE(t->findChildren<QTranslator*>().size(), 1);

        t->closeTranslator();
        QCOMPARE(t->getTranslation("Attenzione"), QString("Attenzione"));
        QVERIFY(!t->findChild<QTranslator*>());
    }

    void missingFileBringsItalianBack()
    {
        TTranslator* t = TTranslator::getInstance();
        t->installTranslator(english);
        // English goes in first so that the failed load has something to drop: the answer
        // afterwards must be the source text and not Warning.
        t->installTranslator(dir.filePath("nessuno.qm"));
        QCOMPARE(t->getTranslation("Attenzione"), QString("Attenzione"));
        QVERIFY(!t->findChild<QTranslator*>());
    }

    void fileThatIsNoTranslation()
    {
        TTranslator* t = TTranslator::getInstance();
        const QString bad = dir.filePath("rotto.qm");
        QVERIFY(testsupport::writeFile(bad, QByteArray("not a translation file\n")));
        t->installTranslator(bad);
        QCOMPARE(t->getTranslation("Attenzione"), QString("Attenzione"));
    }

    void relativeNameFromWorkingDirectory()
    {
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        TTranslator::getInstance()->installTranslator("english.qm");
        // The directory is restored before the lookup, so the relative name has to be resolved
        // during installTranslator itself.
        QDir::setCurrent(before);
        QCOMPARE(TTranslator::getInstance()->getTranslation("Attenzione"), QString("Warning"));
    }

    void languageChangeHandlersMayTranslate()
    {
        LanguageWatcher watcher;
        qApp->installEventFilter(&watcher);
        // The notice has to arrive while this call runs, because the filter is taken off right
        // after it. The new language must already answer at that moment.
        TTranslator::getInstance()->installTranslator(english);
        qApp->removeEventFilter(&watcher);
        QVERIFY(watcher.notices > 0);
        QCOMPARE(watcher.seen, QString("Warning"));
    }

    void looksThroughEveryInstalledTranslation()
    {
        TTranslator* t = TTranslator::getInstance();
        t->installTranslator(english);
        // A translation the application installed by itself also counts, and
        // the most recently installed one that holds a text gives it.
        QTranslator other;
        QVERIFY(other.load(german));
        QVERIFY(QCoreApplication::installTranslator(&other));
        QCOMPARE(t->getTranslation("Attenzione"), QString("Achtung"));
        // The German file has no entry for Riga, so the search goes on to the English one
        // installed earlier.
        QCOMPARE(t->getTranslation("Riga"), QString("Line"));
        QVERIFY(QCoreApplication::removeTranslator(&other));
        QCOMPARE(t->getTranslation("Attenzione"), QString("Warning"));

        t->closeTranslator();
        QVERIFY(QCoreApplication::installTranslator(&other));
        QCOMPARE(t->getTranslation("Attenzione"), QString("Achtung"));
        QCOMPARE(t->getTranslation("Riga"), QString("Riga"));
        QVERIFY(QCoreApplication::removeTranslator(&other));
    }

    void replacementWhileAnotherThreadTranslates()
    {
        TTranslator* t = TTranslator::getInstance();
        std::atomic<bool> stop{false};
        std::atomic<int> odd{0};
        std::atomic<int> lookups{0};
        // The reader only counts, and the main thread judges the totals later. The source text is
        // a valid answer too, since a lookup can fall where no translation is installed.
        std::thread reader([&] {
            while (!stop.load()) {
                const QString r = t->getTranslation(QStringLiteral("Attenzione"));
                if (r != QLatin1String("Warning") && r != QLatin1String("Achtung") && r != QLatin1String("Attenzione"))
                    ++odd;
                ++lookups;
            }
        });
        // Keep replacing until the reader has overlapped with many replacements.
        QElapsedTimer clock;
        clock.start();
        // Runs at least 150 rounds and until 2000 lookups are done, but gives up after five
        // seconds. Round 0 installs German and closes it, round 1 installs English, and round 2
        // replaces that with German.
        for (int i = 0; (i < 150 || lookups.load() < 2000) && clock.elapsed() < 5000; ++i) {
            t->installTranslator(i % 2 ? english : german);
            if (i % 5 == 0)
                t->closeTranslator();
        }
        stop = true;
        // Join before any check: a failed check returns from the function, and destroying a
        // std::thread that is still joinable terminates the program.
        reader.join();
        QCOMPARE(odd.load(), 0);
        QVERIFY(lookups.load() >= 2000);
    }
};

QTEST_MAIN(TestTTranslator)
#include "tst_ttranslator.moc"
