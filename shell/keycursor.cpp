/*
 * Moves a marked frame over the buttons that can be reached just now. An arrow key collects those
 * buttons afresh, move() picks one, place() fits the frame round it and stackOverBar() sets its
 * depth. Button and frame are held by QPointer, so one deleted elsewhere reads as null instead of
 * dangling.
 */
#include "shell/keycursor.h"

#include "widgets/tbuttongroup.h"

#include <QFrame>
#include <QKeyEvent>

QList<TButtonImage*> TKeyCursor::navigableButtons(const QWidget* owner, const TButtonGroupList& bars)
{
    QList<TButtonImage*> buttons;
    for (TButtonGroup* bar : bars) {
        if (!bar || !bar->isVisibleTo(owner))
            continue;
        for (int i = 0; TButtonGroupItem* item = bar->getGroupItem(i); ++i) {
            auto* button = qobject_cast<TButtonImage*>(item->widget);
            if (button && button->isEnabled() && button->isVisibleTo(owner)
                && !button->objectName().startsWith(QLatin1String("spacer"), Qt::CaseInsensitive))
                buttons.append(button);
        }
    }
    return buttons;
}

void TKeyCursor::move(const QList<TButtonImage*>& buttons, int step)
{
    if (buttons.isEmpty()) {
        m_button = nullptr;
        place();
        return;
    }
    int index = buttons.indexOf(m_button.data());
    // With no button marked, or one out of reach, the first is taken whatever the step. Otherwise
    // adding the size keeps the index from going negative: from the first of four, step -1 gives
    // (0 - 1 + 4) % 4 = 3, the last.
    if (index < 0)
        index = 0;
    else
        index = (index + step + int(buttons.size())) % int(buttons.size());
    m_button = buttons.at(index);
    place();
}

void TKeyCursor::place()
{
    if (!m_button) {
        if (m_frame)
            m_frame->hide();
        return;
    }
    if (!m_frame) {
        m_frame = new QFrame(m_owner);
        m_frame->setObjectName(QStringLiteral("keyCursor"));
        m_frame->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_frame->setFocusPolicy(Qt::NoFocus);
        m_frame->setStyleSheet(QStringLiteral("QFrame#keyCursor { border: 2px solid rgb(255, 200, 0); "
                                              "border-radius: 4px; background: transparent; }"));
    }
    const QRect r(m_button->mapTo(m_owner, QPoint(0, 0)), m_button->size());
    // Two pixels out on each side, the width of the border, so a button of 80 by 30 gets a frame
    // of 84 by 34 and stays uncovered.
    m_frame->setGeometry(r.adjusted(-2, -2, 2, 2));
    m_frame->show();
    stackOverBar();
}

// The frame lies just above the bar of its button and under everything
// made after the bars: a form opened over the screen covers the frame as it
// covers the bar.
void TKeyCursor::stackOverBar()
{
    QWidget* bar = m_button.data();
    // Stacking works only among siblings, so climb to the ancestor that is the owner's direct
    // child.
    while (bar && bar->parentWidget() != m_owner)
        bar = bar->parentWidget();
    // On top first: if the loop finds no sibling above the bar, this is where the frame stays.
    m_frame->raise();
    if (!bar)
        return;
    bool above = false;
    for (QObject* child : m_owner->children()) {
        if (child == bar) {
            above = true;
            continue;
        }
        auto* widget = qobject_cast<QWidget*>(child);
        if (above && widget && widget != m_frame && !widget->isWindow()) {
            m_frame->stackUnder(widget);
            return;
        }
    }
}

void TKeyCursor::refresh(const TButtonGroupList& bars)
{
    const QList<TButtonImage*> buttons = navigableButtons(m_owner, bars);
    if (!buttons.contains(m_button.data()))
        m_button = nullptr;
    move(buttons, 0);
}

bool TKeyCursor::handleKey(QKeyEvent* event, const TButtonGroupList& bars)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        move(navigableButtons(m_owner, bars), -1);
        return true;
    case Qt::Key_Right:
    case Qt::Key_Down:
        move(navigableButtons(m_owner, bars), 1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A held key is consumed but presses nothing again.
        if (!event->isAutoRepeat()) {
            // The marked button may have been hidden or disabled since the last key; step 0 then
            // marks the first reachable one, and that one is pressed.
            if (!m_button || !navigableButtons(m_owner, bars).contains(m_button.data()))
                move(navigableButtons(m_owner, bars), 0);
            // The click may delete the owner, and this cursor with it.
            QPointer<QWidget> owner(m_owner);
            if (TButtonImage* button = m_button.data())
                button->Click();
            // The click may have switched bars: the cursor stays only on a
            // button that can still be reached.
            if (owner)
                refresh(bars);
        }
        return true;
    default:
        return false;
    }
}
