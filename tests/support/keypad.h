#pragma once
// Keys as the keypad gives them. Each press and each release goes, when it
// comes, to the widget that has the keyboard in the window in front (a box on
// screen, else the active window), through the application as the window
// system hands them on. The two halves of a stroke are queued: a press that
// opens a box returns only when the box goes, and its release comes to the
// box meanwhile, as a finger lifts while the box shows; a press that closes a
// box hands its release to the screen under it.

#include "widgets/appmainwidget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <QtTest>

#include <memory>

namespace keypad {

// The window that had the last key: when it goes, the keyboard goes back to
// the window it was opened over, as the window system hands it back.
inline QPointer<QWidget>& lastWindow()
{
    static QPointer<QWidget> window;
    return window;
}

// The widget a key goes to now; fallback (else the main window) when no
// window is on screen to take it.
inline QWidget* target(QWidget* fallback = nullptr)
{
    // A box on screen blocks every other window, so it is the one in front
    // even before the window system has made it the active one; a window
    // gone from the screen has the keyboard no more, even while the window
    // system has not yet said so.
    QWidget* window = QApplication::activeModalWidget();
    if (!window) {
        QWidget* active = QApplication::activeWindow();
        if (active && active->isVisible())
            window = active;
    }
    for (QWidget* w = lastWindow().data(); !window && w;
         w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
        if (w->isVisible())
            window = w;
    }
    if (!window)
        window = fallback;
    if (!window)
        window = appMainWidget();
    if (!window)
        return nullptr;
    lastWindow() = window;
    // The window's keyboard widget, when it is still on screen: one hidden
    // since (a form closed while its window was not the active one) has
    // given the keyboard back to its window.
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !(focus == window || window->isAncestorOf(focus)))
        focus = window->focusWidget();
    return focus && window->isAncestorOf(focus) && focus->isVisible() ? focus : window;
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
                if (QWidget* w = target(spare.data())) {
                    if (ch)
                        QTest::keyEvent(action, w, ch);
                    else
                        QTest::keyEvent(action, w, static_cast<Qt::Key>(key));
                }
                --*left;
            },
            Qt::QueuedConnection);
    }
    while (*left > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// A key held down: its press, `repeats` auto-repeats as the keypad sends
// them (a press and a release each, marked as repeats; with releaseFirst
// the release of each pair comes first), and its release at the end. Each
// event goes, when it comes, to the widget that has the keyboard.
inline void hold(int key, int repeats, QWidget* fallback = nullptr, bool releaseFirst = false)
{
    struct Half
    {
        QEvent::Type type;
        bool repeat;
    };
    QList<Half> halves{{QEvent::KeyPress, false}};
    for (int i = 0; i < repeats; ++i) {
        const Half press{QEvent::KeyPress, true};
        const Half release{QEvent::KeyRelease, true};
        halves << (releaseFirst ? release : press) << (releaseFirst ? press : release);
    }
    halves << Half{QEvent::KeyRelease, false};
    auto left = std::make_shared<int>(int(halves.size()));
    const QPointer<QWidget> spare(fallback);
    for (const Half& half : halves) {
        QMetaObject::invokeMethod(
            qApp,
            [left, spare, half, key] {
                if (QWidget* w = target(spare.data())) {
                    QKeyEvent event(half.type, key, Qt::NoModifier, QString(), half.repeat);
                    QCoreApplication::sendEvent(w, &event);
                }
                --*left;
            },
            Qt::QueuedConnection);
    }
    while (*left > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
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
