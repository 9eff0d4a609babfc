// The one way of the keys: the stages see a key in their written order
// whatever the order they came in, a taken key goes no further, a stage goes
// with its owner; and a held key's repeats and release stay with the window
// of its first press, with the repeats as the keypad sends them.

#include "widgets/tkeyrouter.h"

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

void send(QWidget* to, QEvent::Type type, bool repeat, int key = Qt::Key_Escape)
{
    QKeyEvent event(type, key, Qt::NoModifier, QString(), repeat);
    QCoreApplication::sendEvent(to, &event);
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
    // coming to another: the other sees none of it. Held in one window, the
    // repeats reach it (a list scrolls while Down is held).
    void heldKeyStaysWithItsWindow_data()
    {
        QTest::addColumn<bool>("firstInBox");
        QTest::addColumn<bool>("restInBox");
        QTest::addColumn<bool>("boxGoes");
        QTest::addColumn<QString>("screenSees");
        QTest::addColumn<QString>("boxSees");
        for (const bool releaseFirst : {false, true}) {
            const QByteArray order = releaseFirst ? ", release first" : "";
            const QString repeats = releaseFirst ? QStringLiteral("rprp") : QStringLiteral("prpr");
            // A box that closes on the press.
            QTest::newRow("box closed by the press" + order) << true << false << true << QString() << "P";
            // A box that closes on a repeat's release (the rest comes after).
            QTest::newRow("box hidden, not gone" + order) << true << false << false << QString() << "P";
            // A press that opens a box.
            QTest::newRow("press opening a box" + order) << false << true << false << "P" << QString();
            QTest::newRow("held in one window" + order) << false << false << false << "P" + repeats + "R" << QString();
        }
    }
    void heldKeyStaysWithItsWindow()
    {
        QFETCH(bool, firstInBox);
        QFETCH(bool, restInBox);
        QFETCH(bool, boxGoes);
        QFETCH(QString, screenSees);
        QFETCH(QString, boxSees);
        const bool releaseFirst = QString::fromLatin1(QTest::currentDataTag()).endsWith(QLatin1String("release first"));
        TKeyRouter::instance();
        KeyLog screen;
        auto* box = new KeyLog;
        QPointer<KeyLog> boxAlive(box);
        QString boxSeen;
        send(firstInBox ? static_cast<QWidget*>(box) : &screen, QEvent::KeyPress, false);
        if (firstInBox) {
            boxSeen = box->seen;
            if (boxGoes)
                delete box;
        }
        QWidget* rest = restInBox ? static_cast<QWidget*>(box) : &screen;
        for (int i = 0; i < 2; ++i) {
            send(rest, releaseFirst ? QEvent::KeyRelease : QEvent::KeyPress, true);
            send(rest, releaseFirst ? QEvent::KeyPress : QEvent::KeyRelease, true);
        }
        send(rest, QEvent::KeyRelease, false);
        if (boxAlive)
            boxSeen = box->seen;
        QCOMPARE(screen.seen, screenSees);
        QCOMPARE(boxSeen, boxSees);
        delete boxAlive.data();

        // The next stroke is the screen's again.
        screen.seen.clear();
        send(&screen, QEvent::KeyPress, false);
        send(&screen, QEvent::KeyRelease, false);
        QCOMPARE(screen.seen, QStringLiteral("PR"));
    }
};

QTEST_MAIN(TestKeyRouter)
#include "tst_keyrouter.moc"
