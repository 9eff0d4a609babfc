/*
 * Paints its own frame round a one-line field. Focus events set the frame's thickness and, with
 * highlighting on, the background; the repaint then draws the frame over the base field.
 */
#include "widgets/tlineedit.h"

#include <QMouseEvent>
#include <QPainter>

TLineEdit::TLineEdit(QWidget* parent, const char* name)
    : QLineEdit(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    // Restored when focus leaves; later palette changes do not alter it.
    m_normalColor = palette().color(QPalette::Base);
    // The frame is drawn here, so its thickness can follow the focus.
    setFrame(false);
    // Keeps the text clear of the frame at its thickest, two pixels.
    setTextMargins(2, 2, 2, 2);
    setLineWidth(1);
}

TLineEdit::~TLineEdit() = default;

void TLineEdit::click()
{
    emit mousePressed(objectName());
}

void TLineEdit::setLineWidth(int width)
{
    m_lineWidth = width;
    update();
}

void TLineEdit::setBackground(const QColor& colour)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Base, colour);
    pal.setColor(QPalette::Window, colour);
    setPalette(pal);
}

void TLineEdit::mouseReleaseEvent(QMouseEvent* event)
{
    const double x = event->position().x();
    const double y = event->position().y();
    // The press grabs the mouse, so a release can arrive from outside the field; it is dropped
    // here.
    if (x < 0 || x > width() || y < 0 || y > height())
        return;
    QLineEdit::mouseReleaseEvent(event);
    emit mousePressed(objectName());
}

void TLineEdit::keyPressEvent(QKeyEvent* event)
{
    QLineEdit::keyPressEvent(event);
}

void TLineEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    setLineWidth(2);
    // Emitted before the highlight is applied, so a directly connected slot can still change it.
    emit focused(objectName());
    if (m_highlightOnFocus)
        setBackground(m_highlightColor);
}

void TLineEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    setLineWidth(1);
    if (m_highlightOnFocus)
        setBackground(m_normalColor);
}

void TLineEdit::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    QPainter painter(this);
    // A pen would outline and thicken each strip. At 100 by 30 with t = 2, the right strip starts
    // at 98 and the bottom one at 28.
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Text));
    const int w = width();
    const int h = height();
    const int t = m_lineWidth;
    painter.drawRect(0, 0, w, t);
    painter.drawRect(0, h - t, w, t);
    painter.drawRect(0, 0, t, h);
    painter.drawRect(w - t, 0, t, h);
}
