// The keys a mechanic presses on the demo installation's main window, given
// as the window system gives them (to the window in front, where Qt finds
// the widget that has the keyboard). The main screen takes the arrows and
// Return on its marked button however it came to the front: Left on the
// start form, the end of a diagnosis, a form closed over it, a language
// change; the start form's list hidden behind it stays as it was. A key
// held to wake the dark screen does nothing else, however the window system
// sends its repeats: on the start form, the category menu, the makers list
// and a box; the key trace writes those keys too, and names the form under
// the cover while the screen is dark. The "Aiuto" box and the help pages
// say, in both languages, which key closes them, and that key does.

#include "core/globals.h"
#include "core/ttranslator.h"
#include "selection/tselfendra.h"
#include "shell/formregistry.h"
#include "shell/keytrace.h"
#include "shell/mainform.h"
#include "shell/startup.h"
#include "shell/tourplayer.h"
#include "tests/support/demoinstall.h"
#include "tests/support/demostart.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/platformkeypad.h"
#include "tests/support/testsupport.h"
#include "widgets/qgenericformmodal.h"
#include "widgets/tbuttongroup.h"
#include "widgets/tbuttonimage.h"
#include "widgets/thelpbox.h"
#include "widgets/tkeyselectlistbox.h"
#include "widgets/tlabel.h"
#include "widgets/tmessagebox.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTextEdit>
#include <QtTest>

#include <cstdio>
#include <functional>
#include <memory>
#include <tuple>
#include <utility>

namespace {

QString mainScreenBoxCaption(QWidget* w)
{
    auto* box = qobject_cast<TMessageBox*>(w);
    return box ? box->getCaptionLabel()->text() : QString::fromLatin1(w->metaObject()->className());
}

QString trMainScreen(const char* text)
{
    return TTranslator::getInstance()->getTranslation(QString::fromUtf8(text));
}

} // namespace

class TestMainScreenKeys : public QObject
{
    Q_OBJECT

    testsupport::DemoInstallation m_install;
    frmMainForm* m_main = nullptr;
    startup::TIdleBlanker* m_blanker = nullptr;
    bool m_started = false;
    // Every box opened, by caption; one without a driver closes at once, as
    // with Escape.
    QStringList m_boxes;
    QList<std::function<void(QWidget*)>> m_drivers;

    QGenericForm* startForm() const { return m_main->initStartForm; }

    int startRow() const
    {
        auto* list = startForm()->findChild<TKeySelectListBox*>(QStringLiteral("lstbxSelectBox"));
        return list ? list->currentRow() : -2;
    }

    QString marked() const
    {
        TButtonImage* button = m_main->keyCursorButton();
        return button ? button->objectName() : QString();
    }

    bool barShown(const char* name) const
    {
        auto* bar = m_main->findChild<TButtonGroup*>(QString::fromLatin1(name));
        return bar && bar->isVisible();
    }

    TSelFendraForm* selection() const { return qobject_cast<TSelFendraForm*>(m_main->selFendraForm); }

    // What is in front: the box on screen, else the form that has the keys,
    // else the main screen with its marked button.
    QString front() const
    {
        if (QWidget* box = QApplication::activeModalWidget())
            return QStringLiteral("box ") + mainScreenBoxCaption(box);
        if (QGenericForm* form = m_main->keyForm()) {
            QString text = QStringLiteral("form ") + form->objectName();
            if (form == m_main->selFendraForm && selection())
                text += QStringLiteral(" step %1").arg(selection()->iStep);
            return text;
        }
        return QStringLiteral("main screen ") + marked();
    }

    // The next box is driven by keys once its loop runs.
    void expectBox(std::function<void(QWidget*)> drive) { m_drivers << std::move(drive); }

    static void keysToBox(const QList<int>& keys)
    {
        for (int key : keys) {
            if (QApplication::activeModalWidget())
                platformkeypad::strike(key);
        }
    }

    // The start form in front with its first row, the main screen's own bar
    // shown: where every walk begins.
    void backToStart()
    {
        QTRY_VERIFY(!QApplication::activeModalWidget());
        if (barShown("configbar"))
            m_main->executeAction(QStringLiteral("switchenviroment(configbar,mainbar);"));
        m_main->executeAction(QStringLiteral("hideallbut(initstartform);"));
        m_main->executeAction(QStringLiteral("destroyforms(selfendraform,diagnosiform);"));
        m_main->executeAction(QStringLiteral("showform(initstartform);"));
        m_main->executeAction(QStringLiteral("runform(initstartform,0);"));
        QTRY_COMPARE(m_main->keyForm(), startForm());
        auto* list = startForm()->findChild<TKeySelectListBox*>(QStringLiteral("lstbxSelectBox"));
        QVERIFY(list);
        list->setCurrentRow(0);
        m_boxes.clear();
    }

    // The function menu by keys: F11, then the entry `row` rows down.
    void functionMenu(int row, std::function<void(QWidget*)> next = {})
    {
        expectBox([row](QWidget*) {
            QList<int> keys(row, Qt::Key_Down);
            keys << Qt::Key_Return;
            keysToBox(keys);
        });
        if (next)
            expectBox(std::move(next));
        platformkeypad::strike(Qt::Key_F11);
    }

    // The main screen in front, reached as `way` says.
    void reachMainScreen(const QString& way)
    {
        if (way == QLatin1String("end of a diagnosis")) {
            // Asked for with no module on the port, the diagnosis ends at
            // its start, as the main description has it: its close, with no
            // selection to go back to.
            m_main->executeAction(QStringLiteral("hideforms(initstartform);"));
            QVERIFY(!m_main->executeAction(QStringLiteral("instanceform(diagnosiform);")));
            QTRY_VERIFY(!QApplication::activeModalWidget());
            QVERIFY(!m_main->diagnosiForm);
            return;
        }
        platformkeypad::strike(Qt::Key_Left);
        QTRY_VERIFY(startForm()->isHidden());
        if (way == QLatin1String("a closed form")) {
            // "Impostazioni" of the function menu, then Escape on the editor.
            functionMenu(7);
            QTRY_VERIFY(m_main->configForm && m_main->configForm->isVisible());
            platformkeypad::strike(Qt::Key_Escape);
            QTRY_VERIFY(!m_main->configForm);
        } else if (way == QLatin1String("a language change")) {
            // "Selezione lingua", then the second language.
            functionMenu(3, [](QWidget*) { keysToBox({Qt::Key_Down, Qt::Key_Return}); });
            QCOMPARE(subDirLanguage, QStringLiteral("eng"));
        }
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }

    // The language the screens speak, by the language box of the function
    // menu when it is another (the box lists Italian, then English).
    void speak(const QString& language)
    {
        if (subDirLanguage == language)
            return;
        const int key = language == QLatin1String("eng") ? Qt::Key_Down : Qt::Key_Up;
        functionMenu(3, [key](QWidget*) { keysToBox({key, Qt::Key_Return}); });
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(subDirLanguage, language);
    }

    static QString boxText(QWidget* box)
    {
        if (auto* help = qobject_cast<THelpBox*>(box))
            return help->viewer()->toPlainText();
        auto* message = qobject_cast<TMessageBox*>(box);
        return message ? message->getTextLabel()->text() : QString();
    }

    static void closeBox(QWidget* box)
    {
        if (auto* message = qobject_cast<TMessageBox*>(box))
            message->done(1);
    }

    // The keys a help text says close it: of each sentence "<keys>: <what
    // they do>" whose doing is closing, the keys named; a name not known
    // here goes to unknown.
    static QList<int> closingKeys(const QString& text, QStringList* unknown)
    {
        static const QHash<QString, int> names{
            {QStringLiteral("invio"), Qt::Key_Return},  {QStringLiteral("return"), Qt::Key_Return},
            {QStringLiteral("enter"), Qt::Key_Return},  {QStringLiteral("esc"), Qt::Key_Escape},
            {QStringLiteral("destra"), Qt::Key_Right},  {QStringLiteral("right"), Qt::Key_Right},
            {QStringLiteral("su"), Qt::Key_Up},         {QStringLiteral("up"), Qt::Key_Up},
            {QStringLiteral("giù"), Qt::Key_Down},      {QStringLiteral("down"), Qt::Key_Down},
            {QStringLiteral("f11"), Qt::Key_F11},
        };
        QList<int> keys;
        const QStringList sentences = text.simplified().split(QRegularExpression(QStringLiteral("[.;]")), Qt::SkipEmptyParts);
        for (const QString& sentence : sentences) {
            const qsizetype colon = sentence.indexOf(QLatin1Char(':'));
            const QString doing = sentence.mid(colon + 1);
            if (colon < 0 || !doing.contains(QRegularExpression(QStringLiteral("chiud|close"),
                                                                 QRegularExpression::CaseInsensitiveOption)))
                continue;
            const QStringList named = sentence.left(colon).split(QRegularExpression(QStringLiteral(",| e | and ")),
                                                                 Qt::SkipEmptyParts);
            for (QString name : named) {
                name = name.trimmed().toLower().remove(QRegularExpression(QStringLiteral("^(tasto|key) | (tasto|key)$")));
                if (names.contains(name))
                    keys << names.value(name);
                else
                    *unknown << name;
            }
        }
        return keys;
    }

    // The lines a key trace wrote to its file so far, without their times.
    static QStringList traceLines(std::FILE* file)
    {
        QStringList lines;
        for (const QString& line : testsupport::readStream(file).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            lines << line.section(QLatin1Char(' '), 2);
        return lines;
    }

    static QString lastFront(std::FILE* file)
    {
        const QStringList lines = traceLines(file);
        for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
            if (it->startsWith(QLatin1String("front ")))
                return it->mid(6);
        }
        return QString();
    }

    // Right (or Down) until the marked button is `name`.
    void markByKeys(const QString& name)
    {
        for (int i = 0; i < 6 && marked() != name; ++i)
            platformkeypad::strike(Qt::Key_Right);
        QCOMPARE(marked(), name);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_install.enter());
        QGenericFormModal::setModalAnswerer([this](QGenericFormModal* box) {
            if (!m_started)
                return TModalAnswer{true, 1, 100};
            m_boxes << mainScreenBoxCaption(box);
            if (!m_drivers.isEmpty()) {
                const std::function<void(QWidget*)> drive = m_drivers.takeFirst();
                QPointer<QWidget> shown(box);
                QTimer::singleShot(0, box, [drive, shown] {
                    if (shown)
                        drive(shown);
                });
                return TModalAnswer{};
            }
            return TModalAnswer{true, -1, 0};
        });
        demostart::openPastStartBox(&m_main);
        QVERIFY(m_main);
        m_blanker = new startup::TIdleBlanker(this);
        m_blanker->setBacklightSwitch([](bool) {});
        // Dark only when a test says so.
        m_blanker->setInterval(24 * 3600 * 1000);
        m_blanker->activate();
        m_started = true;
    }

    void cleanup()
    {
        dialogtest::dropPendingModalActions();
        m_drivers.clear();
        if (m_blanker->isBlanked())
            m_blanker->wake();
    }

    void cleanupTestCase()
    {
        delete m_blanker;
        m_blanker = nullptr;
        delete m_main;
        m_main = nullptr;
        a = nullptr;
        TFormRegistry::clear();
        QGenericFormModal::setModalAnswerer(TModalAnswerer());
        m_install.leave();
    }

    // The language change last: the rows after it would be in English.
    void mainScreenTakesItsKeys_data()
    {
        QTest::addColumn<QString>("way");
        for (const char* way : {"Left on the start form", "end of a diagnosis", "a closed form", "a language change"})
            QTest::newRow(way) << QString::fromLatin1(way);
    }

    void mainScreenTakesItsKeys()
    {
        QFETCH(QString, way);
        backToStart();
        const int row = startRow();
        reachMainScreen(way);
        if (QTest::currentTestFailed())
            return;
        m_boxes.clear();
        QCOMPARE(m_main->keyForm(), nullptr);
        QVERIFY(startForm()->isHidden());

        // The arrows move the marked button over the six, round.
        const QStringList six{"btnDiagnosi", "btnProva", "btnInfo", "btnConfig", "btnAiuto", "btnLingua"};
        QVERIFY2(six.contains(marked()), qPrintable(front()));
        QStringList seen;
        for (int i = 0; i < 6; ++i) {
            platformkeypad::strike(i % 2 ? Qt::Key_Down : Qt::Key_Right);
            seen << marked();
        }
        QStringList round = six;
        while (round.last() != seen.last())
            round.append(round.takeFirst());
        QCOMPARE(seen, round);
        const QString last = marked();
        platformkeypad::strike(Qt::Key_Left);
        platformkeypad::strike(Qt::Key_Up);
        platformkeypad::strike(Qt::Key_Right);
        platformkeypad::strike(Qt::Key_Down);
        QCOMPARE(marked(), last);
        QCOMPARE(m_boxes, QStringList());

        // Return presses the marked button.
        const QList<QPair<QString, QStringList>> boxes{
            {"btnProva", {trMainScreen("Prova su strada")}},
            {"btnInfo", {trMainScreen("Informazioni"), trMainScreen("Informazioni")}},
            {"btnAiuto", {trMainScreen("Aiuto")}},
            {"btnLingua", {trMainScreen("Lingua")}},
        };
        for (const auto& [button, captions] : boxes) {
            markByKeys(button);
            m_boxes.clear();
            platformkeypad::strike(Qt::Key_Return);
            QTRY_VERIFY(!QApplication::activeModalWidget());
            QVERIFY2(m_boxes == captions, qPrintable(button + QLatin1Char(' ') + m_boxes.join(QLatin1Char(','))));
            QCOMPARE(front(), QStringLiteral("main screen ") + button);
        }
        m_boxes.clear();
        // "Config": the settings bar in the main bar's place, its "Indietro"
        // the main bar again.
        markByKeys(QStringLiteral("btnConfig"));
        platformkeypad::strike(Qt::Key_Return);
        QVERIFY(barShown("configbar"));
        QVERIFY(!barShown("mainbar"));
        markByKeys(QStringLiteral("btnIndietro"));
        platformkeypad::strike(Qt::Key_Return);
        QVERIFY(barShown("mainbar"));
        QCOMPARE(m_boxes, QStringList());
        // The hidden start form's list never moved.
        QCOMPARE(startRow(), row);
        // "Diagnosi": the start form again, with the keys.
        markByKeys(QStringLiteral("btnDiagnosi"));
        platformkeypad::strike(Qt::Key_Return);
        QTRY_COMPARE(m_main->keyForm(), startForm());
        QCOMPARE(startRow(), row);
        QCOMPARE(m_boxes, QStringList());
        platformkeypad::strike(Qt::Key_Down);
        QCOMPARE(startRow(), row + 1);
    }

    void wakingKeyDoesNothingElse_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("how");
        QTest::addColumn<bool>("late");
        const QList<std::tuple<const char*, platformkeypad::Held, bool>> ways{
            {"marked repeats", platformkeypad::Held::MarkedPresses, false},
            {"marked pairs taken late", platformkeypad::Held::MarkedPairs, true},
            {"plain pairs", platformkeypad::Held::PlainPairs, false},
            {"plain pairs taken late", platformkeypad::Held::PlainPairs, true},
        };
        const QList<QPair<const char*, int>> screens{
            {"start form", Qt::Key_Return},
            {"category menu", Qt::Key_F11},
            {"makers list", Qt::Key_Escape},
            {"info box", Qt::Key_Return},
        };
        for (const auto& [screen, key] : screens) {
            for (const auto& [name, how, late] : ways)
                QTest::addRow("%s, %s", screen, name) << QString::fromLatin1(screen) << key << int(how) << late;
        }
    }

    void wakingKeyDoesNothingElse()
    {
        QFETCH(QString, screen);
        QFETCH(int, key);
        QFETCH(int, how);
        QFETCH(bool, late);
        backToStart();
        if (QTest::currentTestFailed())
            return;
        const auto holdInTheDark = [this, key, how, late] {
            m_blanker->blank();
            QVERIFY(m_blanker->isBlanked());
            platformkeypad::hold(key, 4, platformkeypad::Held(how), late);
            QVERIFY(!m_blanker->isBlanked());
        };
        if (screen == QLatin1String("info box")) {
            platformkeypad::strike(Qt::Key_Left);
            QTRY_VERIFY(startForm()->isHidden());
            markByKeys(QStringLiteral("btnInfo"));
            QString before;
            QString after;
            expectBox([&](QWidget*) {
                before = front();
                m_boxes.clear();
                holdInTheDark();
                after = front();
                keysToBox({Qt::Key_Escape});
            });
            platformkeypad::strike(Qt::Key_Return);
            QTRY_VERIFY(!QApplication::activeModalWidget());
            QCOMPARE(before, QStringLiteral("box ") + trMainScreen("Informazioni"));
            QCOMPARE(after, before);
            return;
        }
        if (screen != QLatin1String("start form")) {
            platformkeypad::strike(Qt::Key_Return);
            QTRY_VERIFY(m_main->initFendraForm && m_main->keyForm() == m_main->initFendraForm);
        }
        if (screen == QLatin1String("makers list")) {
            platformkeypad::strike(Qt::Key_Return);
            QTRY_VERIFY_WITH_TIMEOUT(selection() && m_main->keyForm() == selection() && selection()->iStep == 0
                                         && !QApplication::activeModalWidget(),
                                     10000);
        }
        const QString before = front();
        const int row = startRow();
        m_boxes.clear();
        holdInTheDark();
        // Long enough for what the screens do a moment after a key.
        QTest::qWait(300);
        QCOMPARE(front(), before);
        QCOMPARE(m_boxes, QStringList());
        QCOMPARE(startRow(), row);
    }

    void helpTextsSayWhatClosesThem_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("page");   // the help index of the function menu's page; -1 the "Aiuto" box
        const QList<QPair<int, const char*>> pages{{0, "index"},    {1, "diagn"},      {3, "veicoli"},
                                                   {5, "man_proc"}, {6, "initfendra"}, {7, "selprod"}};
        for (const char* language : {"ita", "eng"}) {
            QTest::addRow("%s, Aiuto", language) << QString::fromLatin1(language) << -1;
            for (const auto& [index, page] : pages)
                QTest::addRow("%s, %s.htm", language, page) << QString::fromLatin1(language) << index;
        }
    }

    // The main screen's "Aiuto" box and the help pages of the function
    // menu, in both languages, say which key closes them, and it does.
    void helpTextsSayWhatClosesThem()
    {
        QFETCH(QString, language);
        QFETCH(int, page);
        backToStart();
        if (QTest::currentTestFailed())
            return;
        speak(language);
        if (QTest::currentTestFailed())
            return;
        if (page < 0) {
            platformkeypad::strike(Qt::Key_Left);
            QTRY_VERIFY(startForm()->isHidden());
            markByKeys(QStringLiteral("btnAiuto"));
        }
        // Opens the box as a user does; inBox runs while it is on screen.
        const auto open = [this, page](std::function<void(QWidget*)> inBox) {
            if (page < 0) {
                expectBox(std::move(inBox));
                platformkeypad::strike(Qt::Key_Return);
            } else {
                m_main->iHelpIndex = page;
                functionMenu(2, std::move(inBox));
            }
            QTRY_VERIFY(!QApplication::activeModalWidget());
        };

        QString text;
        open([&text](QWidget* box) {
            text = boxText(box);
            closeBox(box);
        });
        QVERIFY(!text.isEmpty());
        QStringList unknown;
        const QList<int> keys = closingKeys(text, &unknown);
        QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(QLatin1Char(',')) + QStringLiteral(" in: ") + text));
        QVERIFY2(!keys.isEmpty(), qPrintable(QStringLiteral("no key named to close it: ") + text));
        for (int key : keys) {
            bool closed = false;
            open([key, &closed](QWidget* box) {
                const QPointer<QWidget> shown(box);
                platformkeypad::strike(key);
                closed = !shown || !shown->isVisible();
                if (!closed)
                    closeBox(shown);
            });
            QVERIFY2(closed, qPrintable(QKeySequence(key).toString() + QStringLiteral(" leaves it open: ") + text));
        }
    }

    void traceWhileDark_data()
    {
        QTest::addColumn<bool>("late");
        QTest::newRow("on time") << false;
        QTest::newRow("taken late") << true;
    }

    // The key trace while the screen is dark: the key that wakes it, its
    // repeats and its release have their lines, kept at the window; the
    // front is the form under the cover, marked dark until it wakes.
    void traceWhileDark()
    {
        QFETCH(bool, late);
        backToStart();
        if (QTest::currentTestFailed())
            return;
        const int row = startRow();
        std::FILE* out = std::tmpfile();
        QVERIFY(out);
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> closing(out, std::fclose);
        qputenv("TESTERUI_KEY_TRACE", "1");
        std::unique_ptr<QObject> trace(keytrace::installFromEnvironment(m_main, out));
        qunsetenv("TESTERUI_KEY_TRACE");
        QVERIFY(trace);
        const QString form = TTourPlayer::widgetPath(startForm());
        QTRY_VERIFY2(lastFront(out).startsWith(form + QStringLiteral(" | ")), qPrintable(lastFront(out)));

        m_blanker->blank();
        QTRY_VERIFY2(lastFront(out).startsWith(form + QStringLiteral(" (dark) | ")), qPrintable(lastFront(out)));
        const qsizetype before = traceLines(out).size();
        platformkeypad::hold(Qt::Key_Down, 2, platformkeypad::Held::MarkedPresses, late);
        QVERIFY(!m_blanker->isBlanked());
        QCOMPARE(startRow(), row);
        // Then a key of its own, which moves the list.
        platformkeypad::strike(Qt::Key_Down);
        QCOMPARE(startRow(), row + 1);
        QTRY_VERIFY2(lastFront(out).startsWith(form + QStringLiteral(" | ")), qPrintable(lastFront(out)));

        // Each key line as "<half> <key> repeat=<mark> <where>": a window
        // (the one the window system sent it to: the cover or the main
        // window) or the path of a widget.
        QStringList keys;
        for (const QString& line : traceLines(out).mid(before)) {
            if (line.startsWith(QLatin1String("key "))) {
                const QString to = line.section(QStringLiteral(" to "), 1);
                keys << line.section(QStringLiteral(" stamp="), 0, 0) + QLatin1Char(' ')
                            + (to.contains(QLatin1Char('/')) ? to : QStringLiteral("window"));
            } else if (!line.startsWith(QLatin1String("front "))) {
                keys << line;
            }
        }
        const QString list = form + QStringLiteral("/frmMainFrame/lstbxSelectBox");
        QCOMPARE(keys, QStringList({QStringLiteral("key press Down repeat=0 window"), QStringLiteral("taken"),
                                    QStringLiteral("key press Down repeat=1 window"), QStringLiteral("taken"),
                                    QStringLiteral("key press Down repeat=1 window"), QStringLiteral("taken"),
                                    QStringLiteral("key release Down repeat=0 window"), QStringLiteral("taken"),
                                    QStringLiteral("key press Down repeat=0 ") + list,
                                    QStringLiteral("key release Down repeat=0 ") + list}));
        trace.reset();
    }
};

QTEST_MAIN(TestMainScreenKeys)
#include "tst_mainscreenkeys.moc"
