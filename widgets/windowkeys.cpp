#include "widgets/windowkeys.h"

#include "widgets/appmainwidget.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <QKeyEvent>
#include <qpa/qwindowsysteminterface.h>

namespace windowkeys {

namespace {

// The window that had the last key: when it goes, the keyboard goes back to
// the window it was opened over, as the window system hands it back.
QPointer<QWidget>& lastWindow()
{
    static QPointer<QWidget> window;
    return window;
}

} // namespace

QWidget* frontWindow(QWidget* fallback)
{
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
    if (!window && fallback && fallback->window()->isVisible())
        window = fallback->window();
    if (!window) {
        QWidget* main = appMainWidget();
        if (main && main->isVisible())
            window = main;
    }
    if (window)
        lastWindow() = window;
    return window;
}

QObject* receiver(QWidget* window)
{
    if (QWidget* grabber = QWidget::keyboardGrabber())
        return grabber;
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup->focusWidget() ? popup->focusWidget() : popup;
    if (!window)
        return nullptr;
    if (QWindow* handle = window->windowHandle()) {
        if (QObject* focus = handle->focusObject())
            return focus;
    }
    return window->focusWidget() ? window->focusWidget() : window;
}

bool send(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, const QString& text, bool autoRepeat,
          quint64 timestamp, QWidget* fallback)
{
    QWidget* window = frontWindow(fallback);
    QWindow* handle = window ? window->windowHandle() : nullptr;
    if (!handle)
        return false;
    // Through the window system's interface, as a real key comes in: Qt
    // drops it when a box blocks the window, else gives it to the window's
    // keyboard widget. Delivered before this returns.
    return QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
        handle, ulong(timestamp), type, key, modifiers, text, autoRepeat);
}

QString keyText(int key, Qt::KeyboardModifiers modifiers)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        const QChar c(key);
        return QString(modifiers & Qt::ShiftModifier ? c : c.toLower());
    }
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Space || key == Qt::Key_Period
        || key == Qt::Key_Comma || key == Qt::Key_Minus || key == Qt::Key_Plus || key == Qt::Key_Slash
        || key == Qt::Key_Asterisk)
        return QString(QChar(key));
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QStringLiteral("\r");
    case Qt::Key_Escape:
        return QString(QChar(0x1b));
    case Qt::Key_Backspace:
        return QStringLiteral("\b");
    case Qt::Key_Tab:
        return QStringLiteral("\t");
    default:
        return QString();
    }
}

} // namespace windowkeys
