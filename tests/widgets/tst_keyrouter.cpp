// The one way of the keys: the stages see a key in their written order
// whatever the order they came in, a taken key goes no further, a stage goes
// with its owner; and a held key's repeats and release stay with the window
// of its first press, with the repeats as the keypad sends them.

#include "widgets/tkeyrouter.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <QtTest>

#include <memory>

namespace {

// Writes what reaches it: P a press, p a repeated press, R a release, r a
// repeated release.
class KeyLog : public QWidget
{
public:
    QString seen;

protected:
    void keyPressEvent(QKeyEvent* event) override { seen += event->isAutoRepeat() ? 'p' : 'P'; }
    void keyReleaseEvent(QKeyEvent* event) override { seen += event->isAutoRepeat() ? 'r' : 'R'; }
};

// A widget that notes a key and leaves it to its parent.
class PassingLog : public KeyLog
{
protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        KeyLog::keyPressEvent(event);
        event->ignore();
    }
    void keyReleaseEvent(QKeyEvent* event) override
    {
        KeyLog::keyReleaseEvent(event);
        event->ignore();
    }
};

// A box that hands every key to its list, as the language box does.
class HandingLog : public QWidget
{
public:
    KeyLog* list = new KeyLog;
    HandingLog() { list->setParent(this); }

protected:
    void keyPressEvent(QKeyEvent* event) override { QCoreApplication::sendEvent(list, event); }
    void keyReleaseEvent(QKeyEvent* event) override { QCoreApplication::sendEvent(list, event); }
};

void send(QWidget* to, QEvent::Type type, bool repeat, int key = Qt::Key_Escape, quint64 stamp = 0)
{
    QKeyEvent event(type, key, Qt::NoModifier, QString(), repeat);
    event.setTimestamp(stamp);
    QCoreApplication::sendEvent(to, &event);
}

// How a held key's rest (after its first press) comes from the window
// system: X with its auto-repeat pairs (release first), the same when the
// X server is short of time (a pair now and then as a plain release and a
// plain press with one timestamp), X without the releases and the keypad
// through evdev (presses marked as repeats), and the pairs press first.
enum class Delivery { XPairs, XPairsLate, Presses, PairsPressFirst };

struct Half
{
    QEvent::Type type;
    bool repeat;
    quint64 stamp;
};

// The rest of a key held from stamp on: three repeats 40 ms apart after the
// first delay, then the release.
QList<Half> restOfHold(Delivery delivery, quint64 stamp)
{
    QList<Half> halves;
    for (int i = 0; i < 3; ++i) {
        const quint64 at = stamp + 500 + 40 * i;
        switch (delivery) {
        case Delivery::XPairs:
            halves << Half{QEvent::KeyRelease, true, at} << Half{QEvent::KeyPress, true, at};
            break;
        case Delivery::XPairsLate:
            // The middle pair unmarked.
            halves << Half{QEvent::KeyRelease, i != 1, at} << Half{QEvent::KeyPress, i != 1, at};
            break;
        case Delivery::Presses:
            halves << Half{QEvent::KeyPress, true, at};
            break;
        case Delivery::PairsPressFirst:
            halves << Half{QEvent::KeyPress, true, at} << Half{QEvent::KeyRelease, true, at};
            break;
        }
    }
    halves << Half{QEvent::KeyRelease, false, stamp + 700};
    return halves;
}

// Timestamps on a clock that never gives 0 (no timestamp) and moves on from
// one test to the next, as the window system's does.
quint64 nextStamp()
{
    static quint64 stamp = 1000000;
    stamp += 10000;
    return stamp;
}

} // namespace

class TestKeyRouter : public QObject
{
    Q_OBJECT

private slots:
    void stagesSeeAKeyInTheirWrittenOrder()
    {
        TKeyRouter* router = TKeyRouter::instance();
        QVERIFY(router);
        KeyLog widget;
        QStringList order;
        bool idleTakes = false;
        // Registered against their order: holders first, the idle stage last.
        auto olderHolder = std::make_unique<QObject>();
        auto newerHolder = std::make_unique<QObject>();
        auto idle = std::make_unique<QObject>();
        const auto stage = [&order](const QString& name, bool* takes) {
            return [&order, name, takes](QObject*, QEvent* event) {
                if (event->type() == QEvent::KeyPress)
                    order << name;
                return takes && *takes;
            };
        };
        router->add(TKeyRouter::Holders, olderHolder.get(), stage(QStringLiteral("older holder"), nullptr));
        router->add(TKeyRouter::Holders, newerHolder.get(), stage(QStringLiteral("newer holder"), nullptr));
        router->add(TKeyRouter::Idle, idle.get(), stage(QStringLiteral("idle"), &idleTakes));
        QCOMPARE(router->stagesInOrder(), (QList<TKeyRouter::Stage>{TKeyRouter::Idle, TKeyRouter::HeldKey,
                                                                    TKeyRouter::Holders, TKeyRouter::Holders}));
        send(&widget, QEvent::KeyPress, false, Qt::Key_Down);
        send(&widget, QEvent::KeyRelease, false, Qt::Key_Down);
        QCOMPARE(order, (QStringList{"idle", "newer holder", "older holder"}));
        QCOMPARE(widget.seen, QStringLiteral("PR"));

        // Taken by the first stage: no later one nor the widget sees it.
        order.clear();
        idleTakes = true;
        send(&widget, QEvent::KeyPress, false, Qt::Key_Down);
        QCOMPARE(order, QStringList{"idle"});
        QCOMPARE(widget.seen, QStringLiteral("PR"));
        idleTakes = false;

        // A stage goes with its owner.
        order.clear();
        newerHolder.reset();
        router->remove(idle.get());
        send(&widget, QEvent::KeyPress, false, Qt::Key_Down);
        send(&widget, QEvent::KeyRelease, false, Qt::Key_Down);
        QCOMPARE(order, QStringList{"older holder"});
        olderHolder.reset();
        QCOMPARE(router->stagesInOrder(), QList<TKeyRouter::Stage>{TKeyRouter::HeldKey});
    }

    // First press in one window, the rest of the key (repeats and release)
    // coming to another: the other sees none of it, however the window
    // system sends the rest. Held in one window, a key that moves repeats
    // there (a list scrolls while Down is held), a key that acts does not.
    void heldKeyStaysWithItsWindow_data()
    {
        QTest::addColumn<int>("delivery");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("firstInBox");
        QTest::addColumn<bool>("restInBox");
        QTest::addColumn<bool>("boxGoes");
        QTest::addColumn<QString>("screenSees");
        QTest::addColumn<QString>("boxSees");
        const QList<QPair<Delivery, QByteArray>> deliveries{
            {Delivery::XPairs, "X pairs"},
            {Delivery::XPairsLate, "X pairs, one plain"},
            {Delivery::Presses, "presses (evdev, X without releases)"},
            {Delivery::PairsPressFirst, "pairs press first"},
        };
        for (const auto& [delivery, name] : deliveries) {
            const int d = int(delivery);
            for (const int key : {int(Qt::Key_Return), int(Qt::Key_Escape), int(Qt::Key_Down)}) {
                const QByteArray tag = name + ", "
                                       + (key == Qt::Key_Return ? "Return" : key == Qt::Key_Escape ? "Escape" : "Down");
                // A box that closes on the press.
                QTest::newRow(tag + ", box closed by the press") << d << key << true << false << true << QString() << "P";
                // A box that closes on a repeat's release (the rest comes after).
                QTest::newRow(tag + ", box hidden, not gone") << d << key << true << false << false << QString() << "P";
                // A press that opens a box.
                QTest::newRow(tag + ", press opening a box") << d << key << false << true << false << "P" << QString();
            }
            // Held in one window: the keys that act, once; Down repeats.
            QString moves = QStringLiteral("P");
            for (const Half& half : restOfHold(delivery, 1))
                moves += half.type == QEvent::KeyPress ? (half.repeat ? 'p' : 'P') : (half.repeat ? 'r' : 'R');
            // The plain press of a pair is handed on as the repeat it is.
            moves.replace(QLatin1String("RP"), QLatin1String("Rp"));
            const QString once = QStringLiteral("PR");
            QTest::newRow(name + ", Return held in one window") << d << int(Qt::Key_Return) << false << false << false << once << QString();
            QTest::newRow(name + ", Escape held in one window") << d << int(Qt::Key_Escape) << false << false << false << once << QString();
            QTest::newRow(name + ", Down held in one window") << d << int(Qt::Key_Down) << false << false << false << moves << QString();
        }
    }
    void heldKeyStaysWithItsWindow()
    {
        QFETCH(int, delivery);
        QFETCH(int, key);
        QFETCH(bool, firstInBox);
        QFETCH(bool, restInBox);
        QFETCH(bool, boxGoes);
        QFETCH(QString, screenSees);
        QFETCH(QString, boxSees);
        TKeyRouter::instance();
        KeyLog screen;
        auto* box = new KeyLog;
        QPointer<KeyLog> boxAlive(box);
        QString boxSeen;
        const quint64 stamp = nextStamp();
        send(firstInBox ? static_cast<QWidget*>(box) : &screen, QEvent::KeyPress, false, key, stamp);
        if (firstInBox) {
            boxSeen = box->seen;
            if (boxGoes)
                delete box;
        }
        QWidget* rest = restInBox ? static_cast<QWidget*>(box) : &screen;
        for (const Half& half : restOfHold(Delivery(delivery), stamp))
            send(rest, half.type, half.repeat, key, half.stamp);
        if (boxAlive)
            boxSeen = box->seen;
        QCOMPARE(screen.seen, screenSees);
        QCOMPARE(boxSeen, boxSees);
        delete boxAlive.data();

        // The next stroke is the screen's again.
        screen.seen.clear();
        send(&screen, QEvent::KeyPress, false, key, stamp + 2000);
        send(&screen, QEvent::KeyRelease, false, key, stamp + 2100);
        QCOMPARE(screen.seen, QStringLiteral("PR"));
    }

    // The window system sends an auto-repeat pair of a held key as a plain
    // release and press; the release closes the box it was pressed on, and
    // the press, aimed at the box's window now gone, is lost. What comes
    // after (the next pair, plain or marked, or the key let go at once)
    // reaches the screen under the box with no press of its own: it is
    // still the held stroke, and the screen sees none of it. A real new
    // press of the key, with its own press event, acts on the screen.
    void pressLostWithTheBoxLeavesTheStrokeThere_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("after");   // 0 next pair plain, 1 next pair marked, 2 let go
        for (const int key : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
            const QByteArray name = key == Qt::Key_Return ? "Return" : "Escape";
            QTest::newRow(name + ", next pair plain") << key << 0;
            QTest::newRow(name + ", next pair marked") << key << 1;
            QTest::newRow(name + ", let go at once") << key << 2;
        }
    }
    void pressLostWithTheBoxLeavesTheStrokeThere()
    {
        QFETCH(int, key);
        QFETCH(int, after);
        TKeyRouter::instance();
        KeyLog screen;
        auto* box = new KeyLog;
        const quint64 stamp = nextStamp();
        send(box, QEvent::KeyPress, false, key, stamp);
        send(box, QEvent::KeyRelease, true, key, stamp + 500);
        send(box, QEvent::KeyPress, true, key, stamp + 500);
        // The plain pair: the box acts on its release and goes; its press is lost.
        send(box, QEvent::KeyRelease, false, key, stamp + 540);
        QCOMPARE(box->seen, QStringLiteral("PR"));
        delete box;
        if (after == 2) {
            send(&screen, QEvent::KeyRelease, false, key, stamp + 560);
        } else {
            const bool marked = after == 1;
            send(&screen, QEvent::KeyRelease, marked, key, stamp + 580);
            send(&screen, QEvent::KeyPress, marked, key, stamp + 580);
            send(&screen, QEvent::KeyRelease, true, key, stamp + 620);
            send(&screen, QEvent::KeyPress, true, key, stamp + 620);
            send(&screen, QEvent::KeyRelease, false, key, stamp + 700);
        }
        QCOMPARE(screen.seen, QString());

        // Struck again 150 ms after it was let go: the screen's.
        send(&screen, QEvent::KeyPress, false, key, stamp + 850);
        send(&screen, QEvent::KeyRelease, false, key, stamp + 950);
        QCOMPARE(screen.seen, QStringLiteral("PR"));
    }

    // A key seen on a widget and then on each parent that left it is one
    // key: the release of a held key given once, the parent seeing it too.
    void aKeyHandedOnToParentsIsOneKey()
    {
        TKeyRouter::instance();
        KeyLog screen;
        auto* child = new PassingLog;
        child->setParent(&screen);
        const quint64 stamp = nextStamp();
        for (const Half& half : QList<Half>{{QEvent::KeyPress, false, stamp}} + restOfHold(Delivery::XPairsLate, stamp)) {
            QKeyEvent event(half.type, Qt::Key_Return, Qt::NoModifier, QString(), half.repeat);
            event.setTimestamp(half.stamp);
            event.ignore();
            QCoreApplication::sendEvent(child, &event);
        }
        QCOMPARE(child->seen, QStringLiteral("PR"));
        QCOMPARE(screen.seen, QStringLiteral("PR"));

        // Handed on by a widget to one of its own: the list has the stroke.
        for (const quint64 at : {quint64(0), nextStamp()}) {
            HandingLog box;
            send(&box, QEvent::KeyPress, false, Qt::Key_Return, at);
            send(&box, QEvent::KeyRelease, false, Qt::Key_Return, at ? at + 100 : 0);
            QCOMPARE(box.list->seen, QStringLiteral("PR"));
        }
    }

    // The window system hands a late program keys made before the window
    // in front was shown: a press that was aimed at the screen under a box
    // does not act on the box. A press made after the box showed does.
    void pressMadeBeforeABoxShowedIsNotTheBoxs()
    {
        TKeyRouter::instance();
        KeyLog screen;
        screen.show();
        QElapsedTimer sinceFirst;
        const quint64 stamp = nextStamp();
        sinceFirst.start();
        // Return struck on the screen, taken at once: it opens a box.
        send(&screen, QEvent::KeyPress, false, Qt::Key_Return, stamp);
        send(&screen, QEvent::KeyRelease, false, Qt::Key_Return, stamp + 1);
        QTest::qWait(50);
        KeyLog box;
        box.show();
        // Struck twice: the second stroke made before the box came.
        send(&box, QEvent::KeyPress, false, Qt::Key_Return, stamp + 5);
        send(&box, QEvent::KeyRelease, false, Qt::Key_Return, stamp + 6);
        QCOMPARE(box.seen, QString());
        const quint64 later = stamp + quint64(sinceFirst.elapsed()) + 10;
        send(&box, QEvent::KeyPress, false, Qt::Key_Return, later);
        send(&box, QEvent::KeyRelease, false, Qt::Key_Return, later + 1);
        QCOMPARE(box.seen, QStringLiteral("PR"));
        QCOMPARE(screen.seen, QStringLiteral("PR"));
    }

    // Two keyboards stamping their keys on clocks of their own, one lagging
    // the other by seconds: a key of the lagging one pressed after a box
    // showed is the box's, not a key made seconds before it.
    void aKeyboardOnItsOwnClock()
    {
        TKeyRouter::instance();
        QInputDevice keypad(QStringLiteral("keypad"), 42, QInputDevice::DeviceType::Keyboard);
        QElapsedTimer elapsed;
        elapsed.start();
        const quint64 base = nextStamp() + 100000;
        const auto now = [&elapsed, base](qint64 lag) { return base + quint64(elapsed.elapsed()) - quint64(lag); };
        const auto stroke = [](QWidget* to, quint64 stamp, const QInputDevice* device) {
            for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                QKeyEvent event(type, Qt::Key_Return, Qt::NoModifier, 0, 0, 0, QString(), false, 1, device);
                event.setTimestamp(type == QEvent::KeyPress ? stamp : stamp + 1);
                QCoreApplication::sendEvent(to, &event);
            }
        };
        KeyLog screen;
        screen.show();
        QTest::qWait(20);
        stroke(&screen, now(0), QInputDevice::primaryKeyboard());
        stroke(&screen, now(5000), &keypad);
        QCOMPARE(screen.seen, QStringLiteral("PRPR"));
        QTest::qWait(20);
        KeyLog box;
        box.show();
        QTest::qWait(20);
        stroke(&box, now(5000), &keypad);
        stroke(&box, now(0), QInputDevice::primaryKeyboard());
        QCOMPARE(box.seen, QStringLiteral("PRPR"));
    }

    // Halves of a stroke the guard does not see in turn: Qt drops the keys
    // the window system sends to a window a box blocks (a press made while
    // the box came up), and keys taken late may come out of order. A
    // release whose press was not seen is the stroke's, late: Return acts
    // on its release on some screens (the errors page erases, a question
    // takes its answer), so it must not act a second time, nor on a box.
    void aReleaseWithoutItsPressIsLate_data()
    {
        QTest::addColumn<bool>("overABox");
        // A stroke on the screen; Return again while a box was up, its
        // press dropped; its release comes to the screen once the box went.
        QTest::newRow("press dropped under a box") << false;
        // Held over a box that closed on the press; the next box (a
        // question) comes while plain pairs still come; the key's release
        // comes before the last pair.
        QTest::newRow("release before the last pair") << true;
    }
    void aReleaseWithoutItsPressIsLate()
    {
        QFETCH(bool, overABox);
        TKeyRouter::instance();
        KeyLog screen;
        screen.show();
        const quint64 stamp = nextStamp();
        if (!overABox) {
            send(&screen, QEvent::KeyPress, false, Qt::Key_Return, stamp);
            send(&screen, QEvent::KeyRelease, false, Qt::Key_Return, stamp + 80);
            {
                KeyLog box;
                box.show();
                // The press went to the screen the box blocked: dropped.
            }
            send(&screen, QEvent::KeyRelease, false, Qt::Key_Return, stamp + 600);
            QCOMPARE(screen.seen, QStringLiteral("PR"));
            // A release the program sends itself after the key's (no
            // timestamp: it hands the key on once more) is the window's.
            send(&screen, QEvent::KeyRelease, false, Qt::Key_Return, 0);
            QCOMPARE(screen.seen, QStringLiteral("PRR"));
        } else {
            auto* first = new KeyLog;
            first->show();
            send(first, QEvent::KeyPress, false, Qt::Key_Return, stamp);
            delete first;
            KeyLog question;
            question.show();
            for (int i = 1; i <= 3; ++i) {
                send(&question, QEvent::KeyRelease, false, Qt::Key_Return, stamp + 500 + 40 * i);
                send(&question, QEvent::KeyPress, false, Qt::Key_Return, stamp + 500 + 40 * i);
            }
            send(&question, QEvent::KeyRelease, false, Qt::Key_Return, stamp + 700);
            send(&question, QEvent::KeyRelease, false, Qt::Key_Return, stamp + 660);
            send(&question, QEvent::KeyPress, false, Qt::Key_Return, stamp + 660);
            QCOMPARE(question.seen, QString());
            QCOMPARE(screen.seen, QString());
        }
    }

    // A mechanic presses a key, lets it go and presses it again a moment
    // later, where the screen asks twice (a box, then the next box): two
    // presses, each acting once. Qt drops the first release when the
    // window system sent it to the window the next box blocks; the key is
    // not held for that, whatever the events' timestamps (the window
    // system's clock, none, another clock).
    void aSecondPressIsNeverARepeat_data()
    {
        QTest::addColumn<bool>("firstInBox");
        QTest::addColumn<bool>("releaseDropped");
        QTest::addColumn<int>("clock");   // 0 the window system's, 1 none, 2 another for the second stroke
        QTest::addColumn<int>("gap");     // ms from the first press to the second
        const QList<QPair<int, QByteArray>> clocks{{0, "timestamps"}, {1, "no timestamps"}, {2, "another clock"}};
        for (const auto& [clock, name] : clocks) {
            for (const int gap : {150, 300}) {
                const QByteArray tag = name + ", " + QByteArray::number(gap) + " ms";
                QTest::newRow("screen, then a box, release dropped, " + tag) << false << true << clock << gap;
                QTest::newRow("screen, then a box, " + tag) << false << false << clock << gap;
                QTest::newRow("box, then a box, release dropped, " + tag) << true << true << clock << gap;
                QTest::newRow("box, then a box, " + tag) << true << false << clock << gap;
            }
        }
    }
    void aSecondPressIsNeverARepeat()
    {
        QFETCH(bool, firstInBox);
        QFETCH(bool, releaseDropped);
        QFETCH(int, clock);
        QFETCH(int, gap);
        TKeyRouter::instance();
        KeyLog screen;
        screen.show();
        auto* first = new KeyLog;
        if (firstInBox)
            first->show();
        QWidget* pressedOn = firstInBox ? static_cast<QWidget*>(first) : &screen;
        const quint64 stamp = clock == 1 ? 0 : nextStamp();
        const quint64 other = clock == 2 ? stamp / 3 : stamp;
        const auto at = [](quint64 base, int ms) { return base ? base + quint64(ms) : 0; };
        send(pressedOn, QEvent::KeyPress, false, Qt::Key_Return, stamp);
        // The press opens the next box (a box closes on it first).
        delete first;
        KeyLog box;
        box.show();
        if (!releaseDropped)
            send(&box, QEvent::KeyRelease, false, Qt::Key_Return, at(stamp, 80));
        send(&box, QEvent::KeyPress, false, Qt::Key_Return, at(other, gap));
        send(&box, QEvent::KeyRelease, false, Qt::Key_Return, at(other, gap + 80));
        QCOMPARE(box.seen, QStringLiteral("PR"));
        QCOMPARE(screen.seen, firstInBox ? QString() : QStringLiteral("P"));
    }

    // The same through Qt as the window system hands keys to it (stamped
    // on Qt's clock): Qt itself drops the release sent to the screen while
    // the box blocks it, and the second press still acts on the box. X
    // sends a key to the window that had the keyboard when it was made;
    // the keypad through evdev goes to the window that has it when the
    // key is taken (a box's turn comes after the keys queued before it).
    void aSecondPressAfterQtDroppedTheRelease_data()
    {
        QTest::addColumn<bool>("evdev");
        QTest::newRow("xcb") << false;
        QTest::newRow("evdev") << true;
    }
    void aSecondPressAfterQtDroppedTheRelease()
    {
        QFETCH(bool, evdev);
        TKeyRouter::instance();
        KeyLog screen;
        screen.show();
        screen.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        // A keypad's key goes to the window with the focus: the screen's,
        // once the windows of the row before have gone.
        QTRY_VERIFY(!evdev || QGuiApplication::focusWindow() == screen.windowHandle());
        QWindow* madeOn = evdev ? nullptr : screen.windowHandle();
        // Qt stamps these keys to the millisecond: a press in the same one
        // as the row before's release would be, rightly, the second half of
        // an auto-repeat pair of that stroke.
        QTest::qWait(3);
        qt_handleKeyEvent(madeOn, QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        KeyLog box;
        box.setWindowModality(Qt::ApplicationModal);
        box.show();
        qt_handleKeyEvent(madeOn, QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QCOMPARE(screen.seen, QStringLiteral("P"));
        QTest::qWait(200);
        QWindow* now = evdev ? nullptr : box.windowHandle();
        QVERIFY(!evdev || QGuiApplication::focusWindow() == box.windowHandle());
        qt_handleKeyEvent(now, QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        qt_handleKeyEvent(now, QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QCOMPARE(box.seen, QStringLiteral("PR"));
    }
};

QTEST_MAIN(TestKeyRouter)
#include "tst_keyrouter.moc"
