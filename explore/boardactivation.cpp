#include "explore/boardactivation.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace {

// The kinds of window the board's platform hands the keyboard to.
bool takesKeyboard(const QWidget* w)
{
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

} // namespace

TBoardActivation::TBoardActivation(QObject* parent) : QObject(parent)
{
    if (qApp)
        qApp->installEventFilter(this);
    // The windows already on show lie under any shown later.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && takesKeyboard(w))
            m_stack.append(w);
    }
}

QWidget* TBoardActivation::topWindow() const
{
    for (auto it = m_stack.crbegin(); it != m_stack.crend(); ++it) {
        QWidget* w = it->data();
        if (w && w->isVisible())
            return w;
    }
    return nullptr;
}

bool TBoardActivation::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide || type == QEvent::ZOrderChange) && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w->isWindow() && takesKeyboard(w) && (type != QEvent::ZOrderChange || w->isVisible())) {
            m_stack.removeIf([w](const QPointer<QWidget>& p) { return !p || p == w; });
            if (type != QEvent::Hide)
                m_stack.append(w);
            // As the board's platform does it: through the window system's
            // queue, once the show or hide has been done.
            if (!m_queued) {
                m_queued = true;
                QMetaObject::invokeMethod(this, &TBoardActivation::activateTop, Qt::QueuedConnection);
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void TBoardActivation::activateTop()
{
    m_queued = false;
    QWidget* top = topWindow();
    QWindow* handle = top ? top->windowHandle() : nullptr;
    if (handle && QGuiApplication::focusWindow() != handle)
        handle->requestActivate();
}
