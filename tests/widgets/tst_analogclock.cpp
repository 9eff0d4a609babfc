// Analogue clock: hand angles, the round face in a wide widget, what the
// face draws at 15:30:45 (painted and as a mask), set times that the timer
// no longer moves, and pointer presses on a child clock.

#include "tests/support/testsupport.h"
#include "widgets/tanalogclock.h"

#include <QMouseEvent>
#include <QTimer>
#include <QtTest>

#include <cmath>

namespace {
// A point at radius r (face units of 1000 across) in the direction of
// angle degrees clockwise from 3 o'clock, on a clock of side pixels.
QPoint along(int side, double angle, double r)
{
    const double scale = side / 1000.0;
    const double a = angle * M_PI / 180.0;
    return QPoint(int(std::lround(side / 2.0 + std::cos(a) * r * scale)),
                  int(std::lround(side / 2.0 + std::sin(a) * r * scale)));
}

// Drawn within a pixel of p (lines fall on either side of a rounding).
bool dark(const QImage& image, const QPoint& p)
{
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            if (qGray(image.pixel(p + QPoint(dx, dy))) < 128)
                return true;
    return false;
}
}

class TestAnalogClock : public QObject
{
    Q_OBJECT
private slots:
    void handAngles()
    {
        const QTime t(15, 30, 45);
        QCOMPARE(TAnalogClock::hourHandAngle(t), 15);
        QCOMPARE(TAnalogClock::minuteHandAngle(t), 90);
        QCOMPARE(TAnalogClock::secondHandAngle(t), 180);
        // Noon and midnight point the hour hand straight up.
        QCOMPARE(TAnalogClock::hourHandAngle(QTime(0, 0)), -90);
        QCOMPARE(TAnalogClock::hourHandAngle(QTime(12, 59)), -61);
    }

    void roundFaceInAWideClock()
    {
        QCOMPARE(TAnalogClock::faceRect(QRect(0, 0, 40, 30)), QRect(5, 0, 30, 30));
        QCOMPARE(TAnalogClock::faceRect(QRect(0, 0, 31, 40)), QRect(0, 4, 31, 31));
    }

    void drawsTheHandsAtQuarterPastThreeThirty()
    {
        const int side = 200;
        TAnalogClock clock(nullptr, "acClock");
        clock.resize(side, side);
        QPalette pal = clock.palette();
        pal.setColor(QPalette::Window, Qt::white);
        pal.setColor(QPalette::WindowText, Qt::black);
        clock.setPalette(pal);
        clock.setAutoFillBackground(true);
        clock.setTime(QTime(15, 30, 45));
        const QImage face = clock.grab().toImage();
        QVERIFY(face.save(testsupport::screenshotPath(QStringLiteral("analogclock"))));

        QVERIFY(dark(face, along(side, 90, 250)));    // minute hand, straight down
        QVERIFY(dark(face, along(side, 180, 380)));   // second hand, towards 9
        QVERIFY(dark(face, along(side, 15, 200)));    // hour hand, just past 3
        QVERIFY(dark(face, along(side, -90, 450)));   // tick at 12
        QVERIFY(!dark(face, along(side, -90, 250)));  // no hand towards 12
        QVERIFY(!dark(face, along(side, 0, 250)));    // nor exactly at 3

        clock.setAutoMask(true);
        const QRegion mask = clock.mask();
        QVERIFY(mask.contains(along(side, 90, 250)));
        QVERIFY(mask.contains(along(side, 180, 380)));
        QVERIFY(!mask.contains(along(side, -90, 250)));
    }

    void setTimeCutsTheClockFromTheTimer()
    {
        TAnalogClock clock(nullptr, "acClock");
        clock.setTime(QTime(15, 30, 45));
        QVERIFY(clock.followsSetTime());
        clock.setAutoUpdate(true);
        QVERIFY(clock.autoUpdate());
        // Let the clock's own timer fire a few times at once.
        QTimer* timer = clock.findChild<QTimer*>();
        QVERIFY(timer);
        timer->start(1);
        QTest::qWait(30);
        QCOMPARE(clock.time(), QTime(15, 30, 45));
        clock.setAutoUpdate(false);
        QVERIFY(!clock.autoUpdate());
    }

    void followsTheSystemTimeUntilSet()
    {
        TAnalogClock clock(nullptr, "acClock");
        QTimer* timer = clock.findChild<QTimer*>();
        QVERIFY(timer);
        clock.setAutoUpdate(true);
        timer->start(1);
        QTest::qWait(20);
        QVERIFY(std::abs(clock.time().secsTo(QTime::currentTime())) <= 1);
    }

    void childClockIgnoresThePointer()
    {
        QWidget parent;
        parent.resize(100, 100);
        TAnalogClock clock(&parent, "acClock");
        clock.setGeometry(10, 10, 30, 30);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), clock.mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&clock, &press);
        QMouseEvent move(QEvent::MouseMove, QPointF(25, 25), clock.mapToGlobal(QPointF(25, 25)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&clock, &move);
        QCOMPARE(clock.pos(), QPoint(10, 10));
    }
};

QTEST_MAIN(TestAnalogClock)
#include "tst_analogclock.moc"
