// Image buttons: cutting the three frames from a strip, clicks by keys and
// by the pointer, radio and toggle states, disabled buttons and auto-repeat.

#include "core/util.h"
#include "demo/packer/images.h"
#include "core/globals.h"
#include "tests/support/pixelcheck.h"
#include "tests/support/testsupport.h"
#include "widgets/tbuttonimage.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Frames of w x h in red, green and blue, the gaps between them black.
QImage colourStrip(int w, int h)
{
    // The strip holds three frames and two gaps of two pixels each, 4 in all. With w = 20 it is 64
    // wide and the frames start at x = 0, 22 and 44.
    QImage strip(3 * w + 4, h, QImage::Format_RGB32);
    strip.fill(Qt::black);
    QPainter p(&strip);
    p.fillRect(0, 0, w, h, Qt::red);
    p.fillRect(w + 2, 0, w, h, Qt::green);
    p.fillRect(2 * w + 4, 0, w, h, Qt::blue);
    // The return value is made while p is still in scope, so painting has to be ended before the
    // image is handed back.
    p.end();
    return strip;
}

// Compares every pixel exactly, so a single column taken from a black gap is enough to fail. A
// null picture skips both loops and is refused by the last line, so an empty frame cannot pass as
// a solid colour.
bool allOf(const QPixmap& picture, const QColor& colour)
{
    const QImage image = picture.toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (QColor(image.pixel(x, y)) != colour)
                return false;
    return !image.isNull();
}

// Compares pixel contents, not pixmap identity. Two null pictures are equal too, so a match says
// nothing about whether a frame was cut at all; that is left to the size and colour checks.
bool same(const QPixmap& a, const QPixmap& b)
{
    return a.toImage() == b.toImage();
}
}

class TestButtonImage : public QObject
{
    Q_OBJECT

private slots:
    // A cut that starts one pixel early, at x = 21 instead of 22, would bring a black column into
    // the green frame and fail allOf.
    void stripIsCutIntoThreeFrames()
    {
        const int w = 20;
        TButtonImage button(nullptr, QString(), 4, "btnTest");
        button.SetBgImage(colourStrip(w, 10));
        // The button takes the size of one frame, 20 x 10, not that of the 64 pixel strip.
        QCOMPARE(button.size(), QSize(w, 10));
        QCOMPARE(button.upPicture().size(), QSize(w, 10));
        QVERIFY(allOf(button.upPicture(), Qt::red));       // x = 0
        QVERIFY(allOf(button.downPicture(), Qt::green));   // x = w + 2
        QVERIFY(allOf(button.disabledPicture(), Qt::blue)); // x = 2w + 4
        QVERIFY(same(button.shownPicture(), button.upPicture()));
    }

    void stripFromFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pok.png"));
        // The strip must be on disk before the button is made, because the constructor is what
        // loads it: the size is checked straight afterwards with no further call.
        QVERIFY(packer::writePng(path, packer::makeButtonStrip(60, 26, packer::StripSymbol::Check, QColor(40, 140, 60))));
        TButtonImage button(nullptr, path, 4, "Button1");
        QCOMPARE(button.size(), QSize(60, 26));
        // Rounded corners are transparent, so the button takes their shape.
        QVERIFY(!button.mask().isEmpty());
        // An empty mask contains no point, so this check means something only after the one above.
        // (30, 13) is the middle of the 60 x 26 frame and has to stay inside the shape.
        QVERIFY(!button.mask().contains(QPoint(0, 0)));
        QVERIFY(button.mask().contains(QPoint(30, 13)));
    }

    void missingStripDrawsPlainButtons()
    {
        TButtonImage button(nullptr, QStringLiteral("/no/such/strip.png"), 4, "btnMissing");
        // The expected side goes through the same scaling as the rest of the program, so the test
        // does not depend on one value of scalefactory.
        const int side = CalculateScale(64, scalefactory);
        QCOMPARE(button.size(), QSize(side, side));
        QCOMPARE(button.upPicture().size(), QSize(side, side));
        QCOMPARE(button.downPicture().size(), QSize(side, side));
        QCOMPARE(button.disabledPicture().size(), QSize(side, side));
        QSignalSpy clicks(&button, &TButtonImage::btnPressedX);
        button.Click();
        QCOMPARE(clicks.count(), 1);
        // A strip narrower than its gaps counts as missing.
        button.SetBgImage(QImage(3, 5, QImage::Format_RGB32));
        // Taking the 4 gap pixels from a width of 3 leaves nothing for the frames, so the button
        // stays the plain square.
        QCOMPARE(button.size(), QSize(side, side));
    }

    void clickEmitsOnce_data()
    {
        QTest::addColumn<bool>("multiClick");
        QTest::newRow("plain") << false;
        QTest::newRow("auto-repeat") << true;
    }
    // A plain button reports on the release, an auto-repeat one on the press. Click() goes through
    // both steps, so either kind must end with one signal, the up frame and a stopped timer.
    void clickEmitsOnce()
    {
        QFETCH(bool, multiClick);
        TButtonImage button(nullptr, QString(), 4, "btnOk");
        button.SetBgImage(colourStrip(20, 10));
        button.setMultiClick(multiClick);
        QSignalSpy clicks(&button, &TButtonImage::btnPressedX);
        QSignalSpy pointer(&button, &TButtonImage::btnMouseOnX);
        button.Click();
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(clicks.at(0).at(0).toString(), QStringLiteral("btnOk"));
        QCOMPARE(pointer.count(), 1);
        QVERIFY(same(button.shownPicture(), button.upPicture()));
        // The timer is found by type and object name, so it has to keep the name timerMultiClick
        // for these tests.
        QVERIFY(!button.findChild<QTimer*>(QStringLiteral("timerMultiClick"))->isActive());
        // Waiting runs the event loop, which gives a second click that was queued by mistake the
        // chance to arrive before the count is read again.
        QTest::qWait(10);
        QCOMPARE(clicks.count(), 1);
    }

    void disabledButtonIgnoresStatus()
    {
        TButtonImage button(nullptr, QString(), 4, "btn");
        button.SetBgImage(colourStrip(20, 10));
        button.EnableButton(false);
        QVERIFY(same(button.shownPicture(), button.disabledPicture()));
        button.SetStatus(QStringLiteral("DOWN"));
        // A status set while the button is disabled is dropped, not saved for later: after
        // enabling it below, the up frame shows.
        QCOMPARE(button.status(), QStringLiteral("UP"));
        QVERIFY(!button.Toggled());
        QVERIFY(same(button.shownPicture(), button.disabledPicture()));
        button.EnableButton(true);
        QVERIFY(same(button.shownPicture(), button.upPicture()));

        // The stored status comes back when the button is enabled again.
        button.SetStatus(QStringLiteral("DOWN"));
        // DOWN was stored while the button was enabled. The UP that follows is dropped, so
        // enabling brings DOWN back together with its frame.
        button.EnableButton(false);
        button.SetStatus(QStringLiteral("UP"));
        button.EnableButton(true);
        QCOMPARE(button.status(), QStringLiteral("DOWN"));
        QVERIFY(button.Toggled());
        QVERIFY(same(button.shownPicture(), button.downPicture()));

        // Keys may still click it: callers check the state themselves.
        button.EnableButton(false);
        QSignalSpy clicks(&button, &TButtonImage::btnPressedX);
        button.Click();
        QCOMPARE(clicks.count(), 1);
    }

    // The status text is compared with case. "down" is stored as given, but it is not "DOWN", so
    // the button neither counts as toggled nor changes its frame.
    void otherStatusIsOnlyKept()
    {
        TButtonImage button(nullptr, QString(), 4, "btn");
        button.SetBgImage(colourStrip(20, 10));
        button.SetStatus(QStringLiteral("down"));
        QCOMPARE(button.status(), QStringLiteral("down"));
        QVERIFY(!button.Toggled());
        QVERIFY(same(button.shownPicture(), button.upPicture()));
    }

    void radio()
    {
        TButtonImage button(nullptr, QString(), 4, "btnRadio");
        button.SetBgImage(colourStrip(20, 10));
        button.SetType(QStringLiteral("RADIO"));
        QSignalSpy clicks(&button, &TButtonImage::btnPressedX);
        button.Click();
        QCOMPARE(clicks.count(), 1);
        QVERIFY(button.Toggled());
        QVERIFY(same(button.shownPicture(), button.downPicture()));
        // Already down: nothing more.
        button.Click();
        QCOMPARE(clicks.count(), 1);
        // With auto-repeat the press still reports once, the release stops it.
        button.setMultiClick(true);
        // The signal count is a running total, so one more report takes it from 1 to 2 even though
        // the button was down all along.
        button.Click();
        QCOMPARE(clicks.count(), 2);
        QVERIFY(!button.findChild<QTimer*>(QStringLiteral("timerMultiClick"))->isActive());
        // Re-cutting a down radio shows its down frame.
        button.SetBgImage(colourStrip(20, 10));
        QVERIFY(same(button.shownPicture(), button.downPicture()));
        // A click does not raise a radio that is down, so going back up is left to SetStatus.
        button.SetStatus(QStringLiteral("UP"));
        QVERIFY(!button.Toggled());
        QVERIFY(same(button.shownPicture(), button.upPicture()));
    }

    // Each click flips the state and reports it: up to down, then down to up, two signals in all.
    void toggle()
    {
        TButtonImage button(nullptr, QString(), 4, "btnToggle");
        button.SetBgImage(colourStrip(20, 10));
        button.SetType(QStringLiteral("TOGGLE"));
        QSignalSpy clicks(&button, &TButtonImage::btnPressedX);
        button.Click();
        QVERIFY(button.Toggled());
        QVERIFY(same(button.shownPicture(), button.downPicture()));
        // Re-cutting shows the up frame: only a radio keeps its down look.
        button.SetBgImage(colourStrip(20, 10));
        QVERIFY(same(button.shownPicture(), button.upPicture()));
        // The re-cut changed only the picture. This click turns the button off, which shows that
        // it was still on.
        button.Click();
        QVERIFY(!button.Toggled());
        QCOMPARE(clicks.count(), 2);
    }

    // The button's pixels run from 0 to 19 and 0 to 9, yet a release at (20, 10) still counts
    // because width and height themselves belong to the bounds. At x = 21 the press is given up:
    // no signal, and the up frame returns.
    void releaseOnTheEdgeCountsInside()
    {
        TButtonImage button(nullptr, QString(), 4, "btnEdge");
        button.SetBgImage(colourStrip(20, 10));
        QSignalSpy clicks(&button, &TButtonImage::btnPressedX);
        QTest::mousePress(&button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QVERIFY(same(button.shownPicture(), button.downPicture()));
        QTest::mouseRelease(&button, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
        QCOMPARE(clicks.count(), 1);
        QTest::mousePress(&button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QTest::mouseRelease(&button, Qt::LeftButton, Qt::NoModifier, QPoint(21, 5));
        QCOMPARE(clicks.count(), 1);   // abandoned press
        QVERIFY(same(button.shownPicture(), button.upPicture()));
    }

    // The press reports at once and starts the timer with the longer-named first interval,
    // kFirstRepeatMs; once repeats are running the interval is kRepeatMs.
    void autoRepeatWhileHeld()
    {
        TButtonImage button(nullptr, QString(), 4, "btnRepeat");
        button.SetBgImage(colourStrip(20, 10));
        button.setMultiClick(true);
        QSignalSpy clicks(&button, &TButtonImage::btnPressedX);
        QTest::mousePress(&button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QCOMPARE(clicks.count(), 1);
        auto* timer = button.findChild<QTimer*>(QStringLiteral("timerMultiClick"));
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), TButtonImage::kFirstRepeatMs);
        // Three clicks are the press and two repeats. The macro returns as soon as they are there,
        // so the long limit costs time only on a failure.
        QTRY_VERIFY_WITH_TIMEOUT(clicks.count() >= 3, 30000);
        QCOMPARE(timer->interval(), TButtonImage::kRepeatMs);
        QTest::mouseRelease(&button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        // Read after the release, so only a click that arrives during the wait below can change
        // the total.
        const int held = clicks.count();
        QVERIFY(!timer->isActive());
        QTest::qWait(150);
        QCOMPARE(clicks.count(), held);
    }

    void screenshot()
    {
        QWidget panel;
        panel.setFixedSize(320, 60);
        panel.setStyleSheet(QString());
        QTemporaryDir dir;
        const QString ok = dir.filePath(QStringLiteral("pok.png"));
        const QString back = dir.filePath(QStringLiteral("pa.png"));
        QVERIFY(packer::writePng(ok, packer::makeButtonStrip(60, 26, packer::StripSymbol::Check, QColor(40, 140, 60))));
        QVERIFY(packer::writePng(back, packer::makeButtonStrip(60, 26, packer::StripSymbol::Cross, QColor(190, 50, 40))));
        // The panel is the parent and deletes the buttons when it goes out of scope, so none is
        // deleted here.
        auto* up = new TButtonImage(&panel, ok, 4, "Button1");
        up->move(6, 17);
        auto* down = new TButtonImage(&panel, ok, 4, "Button1down");
        down->SetStatus(QStringLiteral("DOWN"));
        down->move(72, 17);
        auto* off = new TButtonImage(&panel, back, 4, "Button2");
        off->EnableButton(false);
        off->move(138, 17);
        auto* normal = new TButtonImage(&panel, back, 4, "Button3");
        normal->move(204, 17);
        auto* plain = new TButtonImage(&panel, QString(), 4, "Button4");
        plain->move(280, 17);
        panel.show();
        const QString path = testsupport::screenshotPath(QStringLiteral("widgets_image_buttons"));
        QVERIFY(panel.grab().save(path));

        // What the file shows: each button draws the frame of its state.
        const QImage saved(path);
        // grab() renders at the device pixel ratio, so this size and the rectangles used below
        // hold for a ratio of 1.
        QCOMPARE(saved.size(), QSize(320, 60));
        const QColor green(40, 140, 60);
        const QColor red(190, 50, 40);
        const QColor grey(170, 170, 170);
        QVERIFY(pixelcheck::pixelsOf(saved, up->geometry(), green, 12) > 50);
        // darker(110) divides the brightness by 1.1, which turns the green channel from 140 into
        // 127. The tolerance is narrower here so that the up frame's green does not pass for the
        // down one.
        QVERIFY(pixelcheck::pixelsOf(saved, down->geometry(), green.darker(110), 6) > 50);
        QVERIFY(pixelcheck::pixelsOf(saved, off->geometry(), grey, 6) > 50);
        // This button and the one after it are cut from the same red strip, so finding no red here
        // shows that the disabled frame has replaced the up frame.
        QCOMPARE(pixelcheck::pixelsOf(saved, off->geometry(), red, 12), 0);
        QVERIFY(pixelcheck::pixelsOf(saved, normal->geometry(), red, 12) > 50);
        // Between the buttons the panel's own background shows.
        const QColor ground = panel.palette().color(QPalette::Window);
        // The buttons start at y = 17, so rows 0 to 14 must be bare panel.
        QCOMPARE(pixelcheck::inkPixels(saved, QRect(0, 0, 320, 15), ground, 8), 0);
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it.
QTEST_MAIN(TestButtonImage)
#include "tst_buttonimage.moc"
