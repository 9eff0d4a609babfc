#pragma once
// Keys made as the window system makes them, for the programs that walk the
// screens without a keypad (the tour, the tests): each half of a stroke goes
// to the window in front by the platform's own path from the window down,
// and Qt hands it to that window's keyboard widget, shown or not, as it does
// with a real key.
// What a key reaches is then what a real key reaches: a walk that leaves
// the keyboard on a hidden widget sees its keys lost there, as on the tester.

#include <QEvent>
#include <QString>
#include <Qt>

class QObject;
class QWidget;

namespace windowkeys {

// The window a key goes to now: the box on screen (it blocks every other
// window, also before the window system has made it the active one), else
// the active window while it is shown, else the window the last key went to
// or the one it was opened over while shown (the window system hands the
// keyboard back to it), else fallback, else the application's main widget.
// Null when none is shown.
QWidget* frontWindow(QWidget* fallback = nullptr);

// What a key sent to the window now reaches, as Qt chooses it: the widget
// that grabs the keyboard, a popup's keyboard widget, else the window's
// keyboard widget (hidden or not), else the window.
QObject* receiver(QWidget* window);

// One half of a stroke (KeyPress or KeyRelease) to the window in front, as
// the window system's interface hands it on once it has found the window:
// through the window system interface: Qt drops it when a box blocks the window and
// else gives it to the receiver above. Delivered before this returns (a
// press that opens a box returns when the box goes). The timestamp is on
// the window system's clock (0: none). False when no shown window takes
// it, or nobody accepted it.
bool send(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = QString(),
          bool autoRepeat = false, quint64 timestamp = 0, QWidget* fallback = nullptr);

// The text a key types, for keys sent by code (letters, digits, space).
QString keyText(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

} // namespace windowkeys
