#pragma once
// Keys as the window system hands them to the program: every event goes in
// through Qt's platform interface (QWindowSystemInterface), addressed to the
// window in front, and Qt itself finds the widget that has the keyboard in
// it (whatever the program left there, shown or not). A window the program
// shows without activating (the screen saver's cover) never takes the
// keyboard.
// Needs Qt's private Gui headers (Qt6::GuiPrivate).

#include "widgets/windowkeys.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <memory>

namespace platformkeypad {

// The window in front as the walks choose it (widgets/windowkeys), so a
// stroke sent here and one sent by the tour reach the same window.
inline QWindow* frontWindow()
{
    QWidget* window = windowkeys::frontWindow();
    return window ? window->windowHandle() : nullptr;
}

// The window system's clock, for timestamps: never 0 (no timestamp). Each
// call a later millisecond than the one before: two events of one moment are
// the halves of a pair of repeats to the program, and a hand never lets go
// of a key and presses one within a millisecond.
inline ulong stampNow()
{
    static QElapsedTimer clock;
    static ulong last = 0;
    if (!clock.isValid())
        clock.start();
    ulong now = ulong(clock.elapsed()) + 200000;
    while (now <= last) {
        QThread::usleep(100);
        now = ulong(clock.elapsed()) + 200000;
    }
    last = now;
    return now;
}

// One event to the window in front now, taken at once.
inline void deliver(QEvent::Type type, int key, bool repeat, ulong stamp)
{
    if (QWindow* window = frontWindow())
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
            window, stamp, type, key, Qt::NoModifier, QString(), repeat);
}

// Runs until the count reaches zero.
inline void waitFor(const std::shared_ptr<int>& left)
{
    while (*left > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// One stroke: the press when the event loop next runs, the release on the
// turn after, each made and addressed as it comes. A press that opens a box
// has its release come to the box, as a finger lifts while the box shows;
// returns once both are taken.
inline void strike(int key)
{
    auto left = std::make_shared<int>(2);
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QMetaObject::invokeMethod(
            qApp,
            [left, type, key] {
                deliver(type, key, false, stampNow());
                --*left;
            },
            Qt::QueuedConnection);
    }
    waitFor(left);
}

inline void strikes(const QList<int>& keys)
{
    for (int key : keys)
        strike(key);
}

// Strokes given while the program is busy: every half made (one
// millisecond after the one before) and queued in the window system's
// queue, all addressed to the window in front now; the program takes the
// first `busyMs` after the last was made, as one still at work on a key
// before them would. Returns once every one is taken.
inline void strikesQueued(const QList<int>& keys, int busyMs = 50)
{
    for (int key : keys) {
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            if (QWindow* window = frontWindow())
                QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                    window, stampNow(), type, key, Qt::NoModifier, QString(), false);
        }
    }
    QThread::msleep(ulong(busyMs));
    while (QWindowSystemInterface::windowSystemEventsQueued() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// How a held key's repeats come after its press: presses marked as repeats
// without releases (the keypad through evdev); pairs of a release and a
// press marked as repeats (X); X's pairs when the X server is short of
// time, every pair after the first as a plain release and a plain press
// with one timestamp.
enum class Held { MarkedPresses, MarkedPairs, PlainPairs };

// A key held down: its press, `repeats` repeats as `how` says, its release.
// On time, each event is made and taken as it comes (a pair's halves with
// one timestamp); late, the whole burst is made and queued in the window
// system's queue before the first is taken, as a program that is busy
// takes them. Returns once every event is taken.
inline void hold(int key, int repeats, Held how, bool late)
{
    struct Half
    {
        QEvent::Type type;
        bool repeat;
        int step;   // a pair's halves share theirs, and their timestamp
    };
    QList<Half> halves{{QEvent::KeyPress, false, 0}};
    for (int i = 1; i <= repeats; ++i) {
        const bool marked = how != Held::PlainPairs || i == 1;
        if (how == Held::MarkedPresses)
            halves << Half{QEvent::KeyPress, true, i};
        else
            halves << Half{QEvent::KeyRelease, marked, i} << Half{QEvent::KeyPress, marked, i};
    }
    halves << Half{QEvent::KeyRelease, false, repeats + 1};
    auto stamps = std::make_shared<QList<ulong>>(repeats + 2, 0);
    const auto stampOf = [stamps](int step) {
        if (!(*stamps)[step])
            (*stamps)[step] = stampNow();
        return (*stamps)[step];
    };
    if (late) {
        for (const Half& h : halves) {
            if (QWindow* window = frontWindow())
                QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                    window, stampOf(h.step), h.type, key, Qt::NoModifier, QString(), h.repeat);
        }
        while (QWindowSystemInterface::windowSystemEventsQueued() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    auto left = std::make_shared<int>(int(halves.size()));
    for (const Half& h : halves) {
        QMetaObject::invokeMethod(
            qApp,
            [left, h, key, stampOf] {
                deliver(h.type, key, h.repeat, stampOf(h.step));
                --*left;
            },
            Qt::QueuedConnection);
    }
    waitFor(left);
}

} // namespace platformkeypad
