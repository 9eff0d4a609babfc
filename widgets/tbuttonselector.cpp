/*
 * Runs a radio group and a selection cursor over image buttons owned elsewhere. In the group, the
 * button list and the list of saved enabled states match index for index, and the selected and
 * previous values are indexes into both, so an insertion or removal must treat them together. A
 * press arrives as the button's object name in clicked(), which finds the index and sets the
 * pictures through SetStatus(). The cursor frame keeps its own fixed array, and takes its place
 * from a button's geometry.
 */
#include "widgets/tbuttonselector.h"

#include "widgets/tbuttonimage.h"

namespace {
const QString kSelectorRadio = QStringLiteral("RADIO");
const QString kSelectorUp = QStringLiteral("UP");
const QString kSelectorDown = QStringLiteral("DOWN");
}

TImageButtonGroup::TImageButtonGroup()
    : QObject(nullptr)
{
}

TImageButtonGroup::~TImageButtonGroup() = default;

void TImageButtonGroup::SetType(const QString& type)
{
    m_type = type;
}

void TImageButtonGroup::add(TButtonImage* button)
{
    if (!button)
        return;
    // Nothing stops a button from being listed twice; the unique connection below still gives one
    // clicked() call per press.
    m_buttons.append(button);
    m_savedEnabled.append(button->isEnabled());
    // A null type, as before SetType() is called, leaves the button the type it came with.
    if (!m_type.isNull())
        button->SetType(m_type);
    connect(button, &TButtonImage::btnPressedX, this, &TImageButtonGroup::clicked, Qt::UniqueConnection);
}

void TImageButtonGroup::remove(TButtonImage* button)
{
    bool first = true;
    for (int i = m_buttons.indexOf(button); i >= 0; i = m_buttons.indexOf(button)) {
        // Removing the selected button also drops the one to return to. Removing another one
        // closes the gap: with selected 3 and previous 1, removing index 1 gives selected 2 and
        // previous -1.
        if (i == m_selected) {
            m_selected = -1;
            m_previous = -1;
        } else if (first) {
            if (i < m_selected)
                --m_selected;
            // The selection to return to is gone with its button.
            if (i == m_previous)
                m_previous = -1;
            else if (i < m_previous)
                --m_previous;
        }
        first = false;
        m_buttons.removeAt(i);
        m_savedEnabled.removeAt(i);
    }
    // A button that left the group no longer reports to it.
    if (button)
        disconnect(button, &TButtonImage::btnPressedX, this, &TImageButtonGroup::clicked);
}

void TImageButtonGroup::clicked(QString name)
{
    // One button of that name with a type other than RADIO is enough to leave the whole group as
    // it was.
    for (TButtonImage* b : std::as_const(m_buttons)) {
        if (b->objectName() == name && b->type() != kSelectorRadio)
            return;
    }
    // With 0 selected, a press on 2 gives selected 2 and previous 0. Only the first button with
    // the name goes down, and a name nobody has leaves no selection and sends the buttons up.
    // SetStatus() is ignored by disabled buttons, so those keep their picture.
    const int old = m_selected;
    m_selected = -1;
    for (int i = 0; i < m_buttons.size(); ++i) {
        TButtonImage* b = m_buttons.at(i);
        if (m_selected < 0 && b->objectName() == name) {
            m_selected = i;
            m_previous = old;
            b->SetStatus(kSelectorDown);
        } else {
            b->SetStatus(kSelectorUp);
        }
    }
}

void TImageButtonGroup::setSelected(int index)
{
    // An index out of range clears the selection but leaves the pictures and m_previous alone;
    // unselect() resets those too.
    m_selected = (index >= 0 && index < m_buttons.size()) ? index : -1;
    if (m_selected == -1)
        return;
    for (int i = 0; i < m_buttons.size(); ++i) {
        if (i == m_selected) {
            m_buttons.at(i)->SetStatus(kSelectorDown);
            // The chosen index also becomes the one to return to: after setSelected(2) and a press
            // on radio button 0, restorePreviousSelected() goes back to 2.
            if (i != m_previous)
                m_previous = i;
        } else {
            m_buttons.at(i)->SetStatus(kSelectorUp);
        }
    }
}

void TImageButtonGroup::restorePreviousSelected()
{
    if (m_previous >= 0)
        setSelected(m_previous);
}

void TImageButtonGroup::unselect()
{
    m_selected = -1;
    m_previous = -1;
    for (TButtonImage* b : std::as_const(m_buttons)) {
        const bool wasEnabled = b->isEnabled();
        // SetStatus() does nothing on a disabled button, so each one is enabled for the moment of
        // the change.
        b->setEnabled(true);
        b->SetStatus(kSelectorUp);
        // The widget's own switch: a disabled member keeps the up picture.
        b->setEnabled(wasEnabled);
    }
}

void TImageButtonGroup::disableExcept(TButtonImage* keep)
{
    // All states are recorded before the first button is disabled. There is one level of saving,
    // so restore before calling this again.
    for (int i = 0; i < m_buttons.size(); ++i)
        m_savedEnabled[i] = m_buttons.at(i)->isEnabled();
    for (TButtonImage* b : std::as_const(m_buttons))
        if (b != keep)
            b->EnableButton(false);
}

void TImageButtonGroup::restorePreviousEnabledExcept(TButtonImage* keep)
{
    // Without an earlier disableExcept(), the states recorded by add() are used.
    for (int i = 0; i < m_buttons.size(); ++i)
        if (m_buttons.at(i) != keep)
            m_buttons.at(i)->EnableButton(m_savedEnabled.at(i));
}

TButtonImage* TImageButtonGroup::getAt(unsigned index) const
{
    // A negative int passed here turns into a large unsigned value and gives null.
    return index < unsigned(m_buttons.size()) ? m_buttons.at(int(index)) : nullptr;
}

// ---------------------------------------------------------------------------

TButtonSelect::TButtonSelect(QWidget* parent, const char* name, Qt::WindowFlags f, int capacity)
    : QFrame(parent, f)
    , m_buttons(new TButtonImage*[capacity > 0 ? capacity : 1])
    , m_capacity(capacity > 0 ? capacity : 0)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
}

TButtonSelect::~TButtonSelect()
{
    delete[] m_buttons;
}

void TButtonSelect::addButtonSelect(TButtonImage* button)
{
    // A capacity of zero or less was stored as 0, so such a frame keeps no button. A null button
    // does take a place, which is why setOffset() and click() test the entry.
    if (m_count >= m_capacity)
        return;
    m_buttons[m_count++] = button;
}

void TButtonSelect::setMargin(int margin)
{
    // Takes effect at the next setOffset(); the frame does not move now.
    m_margin = margin;
}

void TButtonSelect::setOffset(int index)
{
    if (index < 0 || index >= m_count || !m_buttons[index])
        return;
    // geometry() is relative to the button's parent, so the frame must have the same parent to
    // land around the button.
    const QRect b = m_buttons[index]->geometry();
    setGeometry(b.x() - m_margin, b.y() - m_margin, b.width() + m_margin, b.height() + m_margin);
    m_offset = index;
}

void TButtonSelect::click(int index)
{
    if (index >= 0 && index < m_count && m_buttons[index])
        m_buttons[index]->Click();
}
