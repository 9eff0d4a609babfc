// The one way a screen runs a box: a box of a screen waits unseen while a
// question is in front that is not the screen's own to cover (a box run
// here, or a dialog in its own exec), or while the screen's form is hidden
// or covered by another, and opens once the screen is in front; it is
// dropped when its screen ends first; a question that stops holding while
// it waits goes by itself.

#include "core/globals.h"
#include "core/tclock.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/keypad.h"
#include "widgets/messageboxes.h"
#include "widgets/tmessagebox.h"

#include <QApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace {

std::unique_ptr<TMessageBox> named(QWidget* screen, const QString& name, int buttons)
{
    auto box = messagebox::make(screen, 450, buttons, QStringLiteral("Attenzione"), name);
    box->setObjectName(name);
    return box;
}

// Looks at the box in front every 20 ms: notes each one shown and hands it
// to act (which may press its keys).
class Watch : public QObject
{
public:
    QStringList shown;
    std::function<void(QWidget* front)> act;

    Watch()
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget* front = QApplication::activeModalWidget();
            if (!front || !front->isVisible())
                return;
            if (shown.isEmpty() || shown.last() != front->objectName())
                shown << front->objectName();
            if (act)
                act(front);
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

} // namespace

class TestMessageBoxes : public dialogtest::DialogTest
{
    Q_OBJECT
private slots:
    void init() { strImagesPath = env.imageDir; }

    // A box of a screen asked while the screen's own question waits opens
    // after that question is answered, not over it.
    void aBoxWaitsForTheQuestionInFront()
    {
        QWidget screen;
        screen.resize(320, 240);
        screen.show();
        std::optional<int> later;
        bool laterAsked = false;
        QTimer::singleShot(50, &screen, [&] {
            laterAsked = true;
            later = messagebox::ask(named(&screen, QStringLiteral("later"), 0));
        });
        int ticks = 0;
        Watch watch;
        watch.act = [&](QWidget* front) {
            // The question is answered a while after the later box was asked.
            if (front->objectName() == QLatin1String("question") && laterAsked && ++ticks > 5)
                keypad::keyClick(front, Qt::Key_Return);
            else if (front->objectName() == QLatin1String("later"))
                keypad::keyClick(front, Qt::Key_Return);
        };
        const std::optional<int> question = messagebox::ask(named(&screen, QStringLiteral("question"), 1));
        QCOMPARE(question, std::optional<int>(1));
        QVERIFY(later.has_value());
        QCOMPARE(watch.shown, (QStringList{QStringLiteral("question"), QStringLiteral("later")}));
    }

    // The screen of a waiting box ends before the question in front is
    // answered: its box is never shown and answers nothing.
    void aWaitingBoxGoesWithItsScreen()
    {
        QWidget screen;
        screen.resize(320, 240);
        screen.show();
        auto* other = new QWidget;
        other->resize(320, 240);
        other->show();
        std::optional<int> later{-99};
        bool laterDone = false;
        QTimer::singleShot(50, &screen, [&] {
            later = messagebox::ask(named(other, QStringLiteral("later"), 0));
            laterDone = true;
        });
        QTimer::singleShot(150, &screen, [other] { delete other; });
        Watch watch;
        watch.act = [&](QWidget* front) {
            if (laterDone)
                keypad::keyClick(front, Qt::Key_Return);
        };
        const std::optional<int> question = messagebox::ask(named(&screen, QStringLiteral("question"), 1));
        QCOMPARE(question, std::optional<int>(1));
        QVERIFY(laterDone);
        QVERIFY(!later.has_value());
        QCOMPARE(watch.shown, QStringList{QStringLiteral("question")});
    }

    // A question whose premise goes while it waits closes by itself; one
    // that no longer holds when it would open is not shown at all.
    // A box of a form that is not in front (hidden, covered by another
    // form, under a dialog waiting in its own exec) stays unseen until the
    // form is in front again; one of the form in front opens at once.
    void aBoxWaitsUntilItsFormIsInFront_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("in front") << QStringLiteral("front");
        QTest::newRow("hidden form") << QStringLiteral("hidden");
        QTest::newRow("covered form") << QStringLiteral("covered");
        QTest::newRow("a bare-exec dialog in front") << QStringLiteral("dialog");
    }

    void aBoxWaitsUntilItsFormIsInFront()
    {
        QFETCH(QString, way);
        QWidget window;
        window.resize(320, 240);
        window.show();
        // The forms as a shell shows them, the last one visible in front.
        auto* form = new QWidget(&window);
        auto* cover = new QWidget(&window);
        const QList<const QObject*> forms{form, cover};
        form->setVisible(way != QLatin1String("hidden"));
        cover->setVisible(way == QLatin1String("covered"));
        QObject shell;
        messagebox::setScreensInFront(&shell, [forms](const QObject* screen) {
            const QObject* front = nullptr;
            for (const QObject* f : forms)
                if (static_cast<const QWidget*>(f)->isVisible())
                    front = f;
            for (const QObject* o = screen; o; o = o->parent()) {
                if (o == front)
                    return true;
                if (forms.contains(o))
                    return false;
            }
            return true;
        });
        auto* inner = new QWidget(form);   // the screen: a part of the form

        bool released = way == QLatin1String("front");
        bool openedEarly = false;
        int ticks = 0;
        Watch watch;
        watch.act = [&](QWidget* front) {
            if (front->objectName() == QLatin1String("later")) {
                openedEarly = openedEarly || !released;
                keypad::keyClick(front, Qt::Key_Return);
            } else if (front->objectName() == QLatin1String("dialog") && ++ticks > 10) {
                released = true;
                keypad::keyClick(front, Qt::Key_Return);
            }
        };
        std::optional<int> later;
        bool done = false;
        QTimer::singleShot(50, &window, [&] {
            later = messagebox::ask(named(&window, QStringLiteral("later"), 0), inner);
            done = true;
        });
        if (way == QLatin1String("hidden") || way == QLatin1String("covered")) {
            QTimer::singleShot(400, &window, [&] {
                released = true;
                form->show();
                cover->hide();
            });
        }
        if (way == QLatin1String("dialog")) {
            // Run as the editor runs its dialogs: exec, not ask.
            const std::unique_ptr<TMessageBox> dialog = named(&window, QStringLiteral("dialog"), 1);
            QCOMPARE(dialog->exec(), 1);
        }
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        QVERIFY(!openedEarly);
        QVERIFY(later.has_value());
        QCOMPARE(watch.shown.last(), QStringLiteral("later"));
        QCOMPARE(watch.shown.count(QStringLiteral("later")), 1);
    }

    // A box shown without waiting in it (a wait its screen's timer reads):
    // unseen while its form is covered or a question is in front, shown
    // once its screen is in front again; taken down by its screen, it
    // stays down.
    void aShownBoxWaitsForItsScreen()
    {
        QWidget window;
        window.resize(320, 240);
        window.show();
        auto* form = new QWidget(&window);
        auto* cover = new QWidget(&window);
        form->show();
        cover->show();
        QObject shell;
        messagebox::setScreensInFront(&shell, [form, cover](const QObject* screen) {
            for (const QObject* o = screen; o; o = o->parent())
                if (o == form)
                    return !cover->isVisible();
            return true;
        });
        auto* inner = new QWidget(form);
        const std::unique_ptr<TMessageBox> wait = named(&window, QStringLiteral("wait"), -1);
        messagebox::showFor(wait.get(), inner);
        bool everShown = false;
        QTimer look;
        connect(&look, &QTimer::timeout, [&] { everShown = everShown || wait->isVisible(); });
        look.start(10);
        QTest::qWait(300);
        QVERIFY(!everShown);
        cover->hide();
        QTRY_VERIFY_WITH_TIMEOUT(wait->isVisible(), 20000);

        // A question of the window comes over it: the box is down while it
        // is open and back once it is answered.
        bool downUnderQuestion = true;
        Watch watch;
        watch.act = [&](QWidget* front) {
            if (front->objectName() == QLatin1String("question")) {
                downUnderQuestion = downUnderQuestion && !wait->isVisible();
                keypad::keyClick(front, Qt::Key_Return);
            }
        };
        QVERIFY(messagebox::ask(named(&window, QStringLiteral("question"), 0), &window).has_value());
        QVERIFY(downUnderQuestion);
        QTRY_VERIFY_WITH_TIMEOUT(wait->isVisible(), 20000);

        messagebox::hideShown(wait.get());
        QVERIFY(!wait->isVisible());
        cover->show();
        cover->hide();
        everShown = false;
        QTest::qWait(300);
        QVERIFY(!everShown);
    }

    // The wait box of a screen at work: unseen while its form is covered,
    // shown once the form is in front.
    void aScreensWaitBoxWaitsForItsScreen()
    {
        QWidget window;
        window.resize(320, 240);
        window.show();
        auto* form = new QWidget(&window);
        auto* cover = new QWidget(&window);
        form->show();
        cover->show();
        QObject shell;
        messagebox::setScreensInFront(&shell, [form, cover](const QObject* screen) {
            for (const QObject* o = screen; o; o = o->parent())
                if (o == form)
                    return !cover->isVisible();
            return true;
        });
        const std::unique_ptr<TMessageBox> wait = messagebox::showWaitFor(form, 550);
        QVERIFY(!wait->isVisible());
        cover->hide();
        QTRY_VERIFY_WITH_TIMEOUT(wait->isVisible(), 20000);
        QVERIFY(wait->getTextLabel()->text().simplified().startsWith(QStringLiteral("Caricamento dati")));
    }

    // A limit on the program's own work leaves out the time a question, or
    // a dialog in its own exec, waits for the mechanic: only the time around
    // them counts.
    void aWorkLimitLeavesOutTheMechanicsTime()
    {
        auto clock = std::make_shared<TVirtualClock>();
        TClock::setCurrent(clock);
        const auto restore = qScopeGuard([] { TClock::setCurrent(nullptr); });
        QWidget screen;
        screen.resize(320, 240);
        screen.show();
        // The mechanic takes 5 s over whatever is in front, then answers.
        Watch watch;
        watch.act = [&clock](QWidget* front) {
            clock->advance(5000);
            keypad::keyClick(front, Qt::Key_Return);
        };
        messagebox::WorkLimit limit;
        QVERIFY(!limit.within() && !limit.reached());
        limit.start(1000);
        clock->advance(600);
        QVERIFY(messagebox::ask(named(&screen, QStringLiteral("question"), 0), &screen).has_value());
        QVERIFY(limit.within());
        {
            auto dialog = named(&screen, QStringLiteral("dialog"), 0);
            const messagebox::DialogWaiting waiting(dialog.get());
            dialog->exec();
        }
        QVERIFY(limit.within());
        {
            // A question waiting unseen for its screen, covered meanwhile by
            // another form: the mechanic is elsewhere, the work waits for him.
            bool covered = true;
            QObject shell;
            messagebox::setScreensInFront(&shell, [&covered](const QObject*) { return !covered; });
            QTimer::singleShot(0, &screen, [&clock, &covered] {
                clock->advance(5000);
                covered = false;
            });
            QVERIFY(messagebox::ask(named(&screen, QStringLiteral("unseen"), 0), &screen).has_value());
        }
        QVERIFY(limit.within());
        clock->advance(399);
        QVERIFY(limit.within());
        clock->advance(1);
        QVERIFY(limit.reached());
        limit.stop();
        QVERIFY(!limit.within() && !limit.reached());
    }

    void aQuestionThatNoLongerHoldsIsWithdrawn()
    {
        QWidget screen;
        screen.resize(320, 240);
        screen.show();
        bool holds = true;
        QTimer::singleShot(100, &screen, [&holds] { holds = false; });
        Watch watch;
        QCOMPARE(messagebox::ask(named(&screen, QStringLiteral("question"), 1), &screen, [&holds] { return holds; }),
                 std::optional<int>(messagebox::kWithdrawn));
        QCOMPARE(watch.shown, QStringList{QStringLiteral("question")});
        QCOMPARE(messagebox::ask(named(&screen, QStringLiteral("again"), 1), &screen, [] { return false; }),
                 std::optional<int>(messagebox::kWithdrawn));
        QCOMPARE(watch.shown, QStringList{QStringLiteral("question")});
    }
};

QTEST_MAIN(TestMessageBoxes)
#include "tst_messageboxes.moc"
