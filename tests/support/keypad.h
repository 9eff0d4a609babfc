#pragma once
// Keys as the keypad gives them. Each press and each release goes, when it
// comes, to the window in front (a box on screen, else the active window)
// through the window system's interface, and Qt hands it to that window's
// keyboard widget, shown or not, as it hands a real key on. The two halves of
// a stroke are queued: a press that opens a box returns only when the box
// goes, and its release comes to the box meanwhile, as a finger lifts while
// the box shows; a press that closes a box hands its release to the screen
// under it.

#include "widgets/windowkeys.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <QtTest>

#include <memory>
#include <utility>

namespace keypad {

// A widget by its class, name and parents, for the message of a check on
// where the keys go.
inline QString describe(const QWidget* w)
{
    if (!w)
        return QStringLiteral("(none)");
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        name += QLatin1Char(' ') + w->objectName();
    if (w->parentWidget())
        name += QStringLiteral(" < ") + describe(w->parentWidget());
    return name;
}

// The widget a key reaches now: the keyboard widget of the window in front
// (fallback's window when no window is in front), hidden or not.
inline QWidget* target(QWidget* fallback = nullptr)
{
    QObject* receiver = windowkeys::receiver(windowkeys::frontWindow(fallback));
    return receiver && receiver->isWidgetType() ? static_cast<QWidget*>(receiver) : nullptr;
}

// The window system's clock, for timestamps: never 0 (no timestamp).
inline quint64 stampNow()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return quint64(clock.elapsed()) + 100000;
}

// One half of a stroke, made now, to the window in front. Without a
// timestamp: strokes made by code come faster than a finger gives them, and
// two in one millisecond would read as the repeats of a held key.
inline void sendHalf(QEvent::Type type, int key, QWidget* fallback = nullptr, char ch = 0,
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    if (ch)
        windowkeys::send(type, int(QTest::asciiToKey(ch)), modifiers, QString(QLatin1Char(ch)), false, 0, fallback);
    else
        windowkeys::send(type, key, modifiers, windowkeys::keyText(key, modifiers), false, 0, fallback);
}

// One stroke: the key, or the character when ch is set (typed text).
inline void strike(int key, QWidget* fallback = nullptr, char ch = 0)
{
    auto left = std::make_shared<int>(2);
    const QPointer<QWidget> spare(fallback);
    for (const QTest::KeyAction action : {QTest::Press, QTest::Release}) {
        QMetaObject::invokeMethod(
            qApp,
            [left, spare, action, key, ch] {
                sendHalf(action == QTest::Press ? QEvent::KeyPress : QEvent::KeyRelease, key, spare.data(), ch);
                --*left;
            },
            Qt::QueuedConnection);
    }
    while (*left > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// QTest's calls, the key going the real way: to the window in front,
// whose keyboard widget takes it (shown or not); the widget named is only
// the fallback when no window is in front. Each half is delivered at once,
// as QTest delivers it: a press that opens a box returns when the box goes,
// and its release then goes to the window in front.
inline void keyClick(QWidget* fallback, int key)
{
    sendHalf(QEvent::KeyPress, key, fallback);
    sendHalf(QEvent::KeyRelease, key, fallback);
}

inline void keyClicks(QWidget* fallback, const QString& text)
{
    for (const QChar c : text) {
        sendHalf(QEvent::KeyPress, 0, fallback, c.toLatin1());
        sendHalf(QEvent::KeyRelease, 0, fallback, c.toLatin1());
    }
}

inline void keyPress(QWidget* fallback, int key)
{
    sendHalf(QEvent::KeyPress, key, fallback);
}

inline void keyRelease(QWidget* fallback, int key)
{
    sendHalf(QEvent::KeyRelease, key, fallback);
}

// How a held key comes after its first press: pairs of repeats press
// first; X's pairs (release first); X's pairs when the X server is short of
// time, every pair after the first as a plain release and a plain press
// with one timestamp; presses marked as repeats without releases (X without
// the releases, the keypad through evdev). XPairsPlainLost: as XPairsPlain,
// and a plain pair's press is lost when the window its release went to
// closed on that release (the window system addressed the press to a
// window that is gone).
enum class Held { PairsPressFirst, XPairs, XPairsPlain, Presses, XPairsPlainLost };

// The ways a held key's repeats come, named as test rows name them; with
// the lost press, also the pairs whose press Qt dropped with the box.
inline QList<QPair<Held, QByteArray>> heldWays(bool withLostPress = false)
{
    QList<QPair<Held, QByteArray>> ways{
        {Held::PairsPressFirst, "pairs press first"},
        {Held::XPairs, "X pairs"},
        {Held::XPairsPlain, "X pairs, plain"},
    };
    if (withLostPress)
        ways.append({Held::XPairsPlainLost, "X pairs, plain, press lost"});
    ways.append({Held::Presses, "presses (evdev)"});
    return ways;
}

// A key held down: its press, `repeats` auto-repeats sent as `how` says,
// and its release at the end, with timestamps on the window system's clock
// (a pair's two halves share theirs). The whole burst is made and queued
// before the first is taken, as a program that is late takes them; each
// event goes, when it comes, to the widget that has the keyboard. Returns
// at once: what is left of the burst goes on to whatever event loop runs
// next (a box that its press closed has then given way, and the next box
// may be on screen when the rest comes). The count of events not yet taken.
// With a gap (ms), the repeats come that far apart, as a key held that long
// gives them, each made as it comes.
inline std::shared_ptr<int> queueHold(int key, int repeats, QWidget* fallback, Held how, int gap = 0)
{
    struct Half
    {
        QEvent::Type type;
        bool repeat;
        quint64 stamp;
        int step;   // the halves of one pair share theirs
    };
    // Each made when it is queued (a pair at once): never later than it is
    // taken, as the window system's are.
    QList<Half> halves{{QEvent::KeyPress, false, stampNow(), 0}};
    for (int i = 0; i < repeats; ++i) {
        const quint64 at = stampNow();
        const bool marked = (how != Held::XPairsPlain && how != Held::XPairsPlainLost) || i == 0;
        const Half press{QEvent::KeyPress, marked, at, i + 1};
        const Half release{QEvent::KeyRelease, marked, at, i + 1};
        if (how == Held::Presses)
            halves << press;
        else if (how == Held::PairsPressFirst)
            halves << press << release;
        else
            halves << release << press;
    }
    halves << Half{QEvent::KeyRelease, false, stampNow(), repeats + 1};
    auto left = std::make_shared<int>(int(halves.size()));
    const QPointer<QWidget> spare(fallback);
    QList<std::shared_ptr<quint64>> stamps;
    // The window each plain pair's release went to.
    QList<std::shared_ptr<std::pair<bool, QPointer<QWidget>>>> releasedOn;
    for (int i = 0; i <= repeats + 1; ++i) {
        stamps << std::make_shared<quint64>(0);
        releasedOn << std::make_shared<std::pair<bool, QPointer<QWidget>>>(false, nullptr);
    }
    for (const Half& made : halves) {
        const std::shared_ptr<quint64> stepStamp = stamps.at(made.step);
        const std::shared_ptr<std::pair<bool, QPointer<QWidget>>> pairWindow = releasedOn.at(made.step);
        const bool losable = how == Held::XPairsPlainLost && !made.repeat && made.step > 0 && made.step <= repeats;
        const auto send = [left, spare, made, key, gap, stepStamp, pairWindow, losable] {
            Half half = made;
            if (gap > 0) {
                // Stamped as it comes, a pair's halves alike.
                if (!*stepStamp)
                    *stepStamp = stampNow();
                half.stamp = *stepStamp;
            }
            if (losable && half.type == QEvent::KeyPress && pairWindow->first
                && (!pairWindow->second || !pairWindow->second->isVisible())) {
                // Aimed at the window its release closed: lost.
                --*left;
                return;
            }
            if (QWidget* window = windowkeys::frontWindow(spare.data())) {
                if (losable && half.type == QEvent::KeyRelease)
                    *pairWindow = {true, window};
                windowkeys::send(half.type, key, Qt::NoModifier, QString(), half.repeat, half.stamp, spare.data());
            }
            --*left;
        };
        if (gap > 0)
            QTimer::singleShot(made.step * gap, qApp, send);
        else
            QMetaObject::invokeMethod(qApp, send, Qt::QueuedConnection);
    }
    return left;
}

// The same, returning once the whole burst is taken.
inline void hold(int key, int repeats, QWidget* fallback, Held how)
{
    const std::shared_ptr<int> left = queueHold(key, repeats, fallback, how);
    while (*left > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

inline void hold(int key, int repeats, QWidget* fallback = nullptr, bool releaseFirst = false)
{
    hold(key, repeats, fallback, releaseFirst ? Held::XPairs : Held::PairsPressFirst);
}

inline void strikes(const QList<int>& keys, QWidget* fallback = nullptr)
{
    for (int key : keys)
        strike(key, fallback);
}

inline void type(const QString& text, QWidget* fallback = nullptr)
{
    for (const QChar c : text)
        strike(0, fallback, c.toLatin1());
}

} // namespace keypad
