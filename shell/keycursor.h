#pragma once
// The keypad's way over a screen's bars: a marked frame on one enabled
// button, moved by the arrows (wrapping round), pressed by Return or Enter.
// The main window and the forms drawn from a description share it.

#include "shell/tbasewidget.h"
#include "widgets/tbuttonimage.h"

#include <QList>
#include <QPointer>

class QFrame;
class QKeyEvent;
class QWidget;

class TKeyCursor
{
public:
    explicit TKeyCursor(QWidget* owner) : m_owner(owner) {}

    // The enabled buttons of the visible bars, in bar order; spacers are
    // not stops.
    static QList<TButtonImage*> navigableButtons(const QWidget* owner, const TButtonGroupList& bars);

    TButtonImage* button() const { return m_button.data(); }
    // Steps over buttons (0 keeps a reachable button or takes the first).
    void move(const QList<TButtonImage*>& buttons, int step);
    // Lays the frame over the marked button again (after the bars moved).
    void place();
    // Arrows and Return/Enter; false for every other key. The owner may be
    // gone when it answers (a script run by the click can delete it).
    bool handleKey(QKeyEvent* event, const TButtonGroupList& bars);
    // Drops a marked button that can no longer be reached, then marks one.
    void refresh(const TButtonGroupList& bars);

private:
    void stackOverBar();

    QWidget* m_owner;
    QPointer<QFrame> m_frame;
    QPointer<TButtonImage> m_button;
};
