/*
 * Paints an analogue clock either on the widget's own background or into a mask that leaves only
 * hands and ticks. A timer tick stores the current time and asks redraw() for a new face when the
 * second has changed; setTime() stores a given time and cuts that link for good. redraw() then
 * repaints or rebuilds the mask, and both ways end in drawClock(), which takes its time from
 * time().
 */
#include "widgets/tanalogclock.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QTimer>

#include <algorithm>

TAnalogClock::TAnalogClock(QWidget* parent, const char* name)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    m_timer->setObjectName(QStringLiteral("timerClock"));
    connect(m_timer, &QTimer::timeout, this, &TAnalogClock::timeout);
}

TAnalogClock::~TAnalogClock() = default;

void TAnalogClock::setAutoUpdate(bool on)
{
    if (on) {
        m_timer->setSingleShot(false);
        m_timer->start(1000);
    } else {
        m_timer->stop();
    }
}

QTime TAnalogClock::time() const
{
    // An invalid time handed to setTime() is kept, because a fixed clock must not fall back to the
    // system time.
    if (!m_time.isValid() && !m_fixed)
        m_time = QTime::currentTime();
    return m_time;
}

bool TAnalogClock::autoUpdate() const
{
    return m_timer->isActive();
}

void TAnalogClock::timeout()
{
    const QTime now = QTime::currentTime();
    const QTime before = m_time;
    m_time = now;
    // Milliseconds are left out, so a tick within the same second draws nothing. A time not yet
    // read has hour -1 and so differs.
    if (now.hour() != before.hour() || now.minute() != before.minute() || now.second() != before.second())
        redraw();
}

void TAnalogClock::setTime(const QTime& t)
{
    m_time = t;
    if (!m_fixed) {
        // Only the link is cut: a running timer goes on ticking and autoUpdate() still answers
        // true.
        disconnect(m_timer, &QTimer::timeout, this, &TAnalogClock::timeout);
        m_fixed = true;
    }
    redraw();
}

void TAnalogClock::redraw()
{
    if (m_autoMask)
        updateMask();
    else
        update();
}

void TAnalogClock::setAutoMask(bool on)
{
    m_autoMask = on;
    // With the mask the foreground shows through where the face is drawn;
    // without it the widget's background is filled and the face painted on it.
    setBackgroundRole(on ? QPalette::WindowText : QPalette::Window);
    setAutoFillBackground(on);
    if (on)
        updateMask();
    else
        clearMask();
    update();
}

void TAnalogClock::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_autoMask)
        updateMask();
}

void TAnalogClock::paintEvent(QPaintEvent*)
{
    if (m_autoMask)
        return;
    QPainter painter(this);
    painter.setBrush(palette().color(QPalette::WindowText));
    drawClock(&painter);
}

void TAnalogClock::updateMask()
{
    // An empty widget still gets one pixel, because a painter cannot open on an empty bitmap.
    QBitmap bitmap(size().expandedTo(QSize(1, 1)));
    bitmap.fill(Qt::color0);
    {
        QPainter painter(&bitmap);
        painter.setBrush(Qt::color1);
        painter.setPen(Qt::color1);
        drawClock(&painter);
    }
    setMask(bitmap);
}

int TAnalogClock::hourHandAngle(const QTime& t)
{
    // At 15:30 this gives 30 * 3 + 15 - 90 = 15 degrees, halfway between the 3 and the 4.
    return 30 * (t.hour() % 12) + t.minute() / 2 - 90;
}

int TAnalogClock::minuteHandAngle(const QTime& t)
{
    return 6 * t.minute() - 90;
}

int TAnalogClock::secondHandAngle(const QTime& t)
{
    return 6 * t.second() - 90;
}

QRect TAnalogClock::faceRect(const QRect& viewport)
{
    const int d = std::min(viewport.width(), viewport.height());
    return QRect(viewport.x() + (viewport.width() - d) / 2, viewport.y() + (viewport.height() - d) / 2, d, d);
}

void TAnalogClock::drawClock(QPainter* painter) const
{
    const QTime shown = time();
    painter->save();
    // Logical units put the centre at 0,0 and make the side 1000, so the 400-unit minute hand
    // covers 80 pixels of a 200-pixel face.
    painter->setWindow(-500, -500, 1000, 1000);
    painter->setViewport(faceRect(painter->viewport()));
    // Hands and ticks keep a one-pixel outline however small the face.
    QPen pen = painter->pen();
    pen.setCosmetic(true);
    painter->setPen(pen);

    painter->save();
    painter->rotate(hourHandAngle(shown));
    painter->drawConvexPolygon(QPolygon({QPoint(-20, 0), QPoint(0, -20), QPoint(300, 0), QPoint(0, 20)}));
    painter->restore();

    painter->save();
    painter->rotate(minuteHandAngle(shown));
    painter->drawConvexPolygon(QPolygon({QPoint(-10, 0), QPoint(0, -10), QPoint(400, 0), QPoint(0, 10)}));
    painter->restore();

    painter->save();
    painter->rotate(secondHandAngle(shown));
    painter->drawLine(0, 0, 430, 0);
    painter->restore();

    for (int i = 0; i < 12; ++i) {
        painter->drawLine(440, 0, 460, 0);
        painter->rotate(30);
    }
    painter->restore();
}

void TAnalogClock::mousePressEvent(QMouseEvent* event)
{
    if (!isWindow()) {
        event->ignore();
        return;
    }
    // move() places the window frame, while the event counts from the inner area, so the frame's
    // thickness is added: a press at 10,5 inside a frame 4 wide and 30 high on top gives 14,35.
    m_dragOffset = event->position().toPoint() + (geometry().topLeft() - frameGeometry().topLeft());
}

void TAnalogClock::mouseMoveEvent(QMouseEvent* event)
{
    if (!isWindow()) {
        event->ignore();
        return;
    }
    move(event->globalPosition().toPoint() - m_dragOffset);
}
