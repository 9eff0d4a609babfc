#pragma once
// The board's rule for which window has the keyboard, for the walks played
// on a desktop's platform. The board's framebuffer platform keeps its
// windows in a stack and, whenever a window is shown, raised or hidden,
// activates the topmost normal window or dialog left: a box that closes
// hands the keyboard back to the window under it at once. The offscreen
// platform activates a window only as it is shown (and nothing when it is
// hidden), and X without a window manager lets the keyboard fall to the
// root window when a box goes: on both the main window stays inactive
// after the first box, and the keyboard's moves inside it (a form's
// setFocus, a focused widget hidden) take other paths than on the board.
//
// Installed on the application, this asks the platform itself to activate
// the window the board would (QWindow::requestActivate: the offscreen
// platform activates it, X gives it the input focus), so that activation,
// focus events and focus moves on hiding follow the board's order.

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

class TBoardActivation : public QObject
{
public:
    explicit TBoardActivation(QObject* parent = nullptr);
    // The window the board would have active now: the topmost shown
    // normal window or dialog (popups and tooltips never take it).
    QWidget* topWindow() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void activateTop();
    QList<QPointer<QWidget>> m_stack;   // bottom up, as shown or raised
    bool m_queued = false;
};
