#pragma once
// A small clock face with hour, minute and second hands and twelve ticks.
// It follows the system time every second once automatic updating is on;
// after the first setTime() it shows only the times it is given, so a dialog
// can show the time being edited.

#include <QPoint>
#include <QRect>
#include <QTime>
#include <QWidget>

class QPainter;
class QTimer;

class TAnalogClock : public QWidget
{
    Q_OBJECT
public:
    explicit TAnalogClock(QWidget* parent = nullptr, const char* name = nullptr);
    ~TAnalogClock() override;

    // Starts (true) or stops the one-second timer.
    void setAutoUpdate(bool on);
    bool autoUpdate() const;

    // Draws the face without hiding what lies behind it: only the hands and
    // ticks are kept, through a mask. Off paints on the widget's background.
    virtual void setAutoMask(bool on);
    bool autoMask() const { return m_autoMask; }

    QTime time() const;
    // True once setTime() has cut the clock from the timer.
    bool followsSetTime() const { return m_fixed; }

    // Rotations of the hands in degrees, clockwise from the 3 o'clock
    // direction, as the face draws them.
    static int hourHandAngle(const QTime& t);
    static int minuteHandAngle(const QTime& t);
    static int secondHandAngle(const QTime& t);
    // The square the face takes inside a viewport: the smaller side, centred.
    static QRect faceRect(const QRect& viewport);

    // Draws the face with the painter's pen and brush.
    void drawClock(QPainter* painter) const;

public slots:
    void timeout();
    void setTime(const QTime& t);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    virtual void updateMask();

private:
    void redraw();

    QPoint m_dragOffset;
    // Read at the first use: the first reading of the time of day loads the
    // time zone, which a clock built hidden need not pay for at start-up.
    mutable QTime m_time;
    QTimer* m_timer;
    bool m_autoMask = false;
    bool m_fixed = false;
};
