// Labels and movies: clicks without a press, cursor names, kept backgrounds,
// word-wrapped texts, blinking, and the movie's stop, start and skipped frame.

#include "demo/packer/images.h"
#include "core/globals.h"
#include "tests/support/pixelcheck.h"
#include "tests/support/testsupport.h"
#include "widgets/tlabel.h"
#include "widgets/tmovie.h"

#include <QHBoxLayout>
#include <QMovie>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Drives the label, the blinking label and the movie widget by events and direct calls, and checks
// them by their signals, palette colours and grabbed pixels. The movie tests write a small GIF
// whose frames are each one plain colour, so a single pixel tells which frame was painted, apart
// from the frame number QMovie holds. Blinking is first ticked by hand and then by the real timer,
// where showing and hiding are tested. The last test puts all three widgets on one panel, saves
// its picture and looks for ink in the file.
const QColor kFrames[] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), QColor(255, 255, 0)};

// Turns each colour of kFrames into one 20 x 20 frame and returns the path of the GIF, or an empty
// string if writing fails, which a caller can test. The file is deleted with the caller's
// temporary folder, so dir has to live as long as the movie reads from it.
QString writeColourMovie(const QTemporaryDir& dir)
{
    QList<QImage> frames;
    for (const QColor& c : kFrames) {
        QImage image(20, 20, QImage::Format_ARGB32);
        image.fill(c);
        frames.append(image);
    }
    const QString path = dir.filePath(QStringLiteral("colours.gif"));
    return packer::writeAnimatedGif(path, frames, 1000) ? path : QString();
}

// Renders the widget with grab(), so it need not be on screen, and reads pixel (10, 10). That is
// the middle only at the 20 x 20 size the movie tests set; a widget under 11 pixels wide or high
// has no such pixel.
QColor centreOf(QWidget& w)
{
    return QColor(w.grab().toImage().pixel(10, 10));
}
}

class TestLabel : public QObject
{
    Q_OBJECT

private slots:
    // A lone release must emit each clicked overload once: one with the id 7, the other with the
    // object name, both as given to the constructor.
    void releaseWithoutPressClicks()
    {
        TLabel label(nullptr, "lblInfo", {}, 7);
        label.resize(40, 20);
        QSignalSpy byId(&label, qOverload<int>(&TLabel::clicked));
        QSignalSpy byName(&label, qOverload<QString>(&TLabel::clicked));
        QTest::mouseRelease(&label, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QCOMPARE(byId.count(), 1);
        QCOMPARE(byId.at(0).at(0).toInt(), 7);
        QCOMPARE(byName.count(), 1);
        QCOMPARE(byName.at(0).at(0).toString(), QStringLiteral("lblInfo"));
    }

    void fieldsAndCursor()
    {
        TLabel label;
        QCOMPARE(label.type(), QStringLiteral("BUTTON"));
        QVERIFY(!label.getOverlapped());
        QVERIFY(label.getActionList().isEmpty());
        // Cursor names are matched with their case. The capitalised name is tried first, while the
        // cursor is still the arrow, so accepting it would show as a hand.
        label.setCursor(QStringLiteral("PointingHandCursor"));
        QCOMPARE(label.cursor().shape(), Qt::ArrowCursor);
        label.setCursor(QStringLiteral("pointinghandcursor"));
        QCOMPARE(label.cursor().shape(), Qt::PointingHandCursor);
        // One call has to fill both the label's own tooltip() and Qt's toolTip().
        label.SetTooltip(QStringLiteral("Conferma"));
        QCOMPARE(label.tooltip(), QStringLiteral("Conferma"));
        QCOMPARE(label.toolTip(), QStringLiteral("Conferma"));
    }

    void emptyPictureKeepsBackground()
    {
        TLabel label;
        QPixmap red(4, 4);
        red.fill(Qt::red);
        label.setPaletteBackgroundPixmap(red);
        const QBrush before = label.palette().brush(QPalette::Window);
        // A path without a file gives a null pixmap; setting it must leave the red brush and the
        // filled background in place.
        label.setPaletteBackgroundPixmap(QPixmap(QStringLiteral("/no/such/picture.png")));
        QCOMPARE(label.palette().brush(QPalette::Window), before);
        QVERIFY(label.autoFillBackground());
    }

    void textIsWrappedToTheWidth()
    {
        TLabel label;
        label.resize(120, 60);
        label.setText(QStringLiteral("Chiusura comunicazione con impianto centralina in corso"), 5);
        QVERIFY(label.text().contains(QLatin1Char('\n')));
        const QFontMetrics fm(label.font());
        // The limit is the width less 5 on each side: 120 - 2 x 5 = 110 pixels. Only the first
        // line is measured.
        QVERIFY(fm.horizontalAdvance(label.text().section(QLatin1Char('\n'), 0, 0)) <= 110);
        // A line break in the caller's text becomes a space; the two short words then fit on one
        // line, so no new break is put in.
        label.setText(QStringLiteral("OK\nva"), 5);
        QCOMPARE(label.text(), QStringLiteral("OK va"));
    }

    void blinking()
    {
        TBlinkingLabel label(nullptr, "lblResult");
        label.firstColor = QColor(200, 0, 0);
        label.secondColor = QColor(255, 255, 255);
        label.startBlinking(500);
        QVERIFY(label.isBlinking());
        // No event loop runs between these steps, so the timer cannot tick by itself and the calls
        // alone set the colours: second, first, second.
        label.timerTimeout();
        QCOMPARE(label.palette().color(QPalette::WindowText), label.secondColor);
        label.timerTimeout();
        QCOMPARE(label.palette().color(QPalette::WindowText), label.firstColor);
        // An odd number of ticks ends on the second colour, so a stop that went back to the first
        // would be noticed.
        label.timerTimeout();
        label.stopBlinking();
        QVERIFY(!label.isBlinking());
        // The colour of the last tick stays ...
        QCOMPARE(label.palette().color(QPalette::WindowText), label.secondColor);
        // ... until the label is shown again, steady in the first colour.
        label.show();
        QCOMPARE(label.palette().color(QPalette::WindowText), label.firstColor);
        QVERIFY(!label.isBlinking());
        label.startBlinking(20);
        // Here the real timer has to tick: QTRY_COMPARE runs the event loop until the second
        // colour appears.
        QTRY_COMPARE(label.palette().color(QPalette::WindowText), label.secondColor);
        label.hide();
        QVERIFY(!label.isBlinking());
        QVERIFY(label.isHidden());

        // Reached through a plain widget pointer, as a script verb finds it
        // by name: hiding still stops the blinking, showing is steady again.
        label.startBlinking(20);
        QTRY_COMPARE(label.palette().color(QPalette::WindowText), label.secondColor);
        // QWidget::hide() and show() are not virtual, so versions declared in the label would not
        // be called through this pointer. The label has to react further down, where Qt's own
        // calls reach it.
        QWidget* plain = &label;
        plain->hide();
        QVERIFY(!label.isBlinking());
        plain->show();
        QCOMPARE(label.palette().color(QPalette::WindowText), label.firstColor);
        QVERIFY(!label.isBlinking());
    }

    // Checks the frame number and the painted picture separately, because a stopped movie paints
    // its still picture whatever the number is. The number goes 0, 1 by step, 0 by stop, 1 by
    // step, and 0 again by start.
    void movieStopAndStart()
    {
        QTemporaryDir dir;
        const QString path = writeColourMovie(dir);
        QVERIFY(!path.isEmpty());
        TMovie movie(path, nullptr, "mvWait");
        QVERIFY(!movie.isEmpty());
        QVERIFY(movie.movie->isValid());
        QCOMPARE(movie.movie->frameCount(), 4);
        movie.resize(20, 20);
        QCOMPARE(centreOf(movie), kFrames[0]);

        movie.step();
        QCOMPARE(movie.movie->currentFrameNumber(), 1);
        QCOMPARE(centreOf(movie), kFrames[1]);

        // start() on a movie that was never stopped does nothing.
        movie.start();
        // The step left the movie paused at frame 1. A start that acted would rewind to 0 and run,
        // as the one after the stop does.
        QCOMPARE(movie.movie->currentFrameNumber(), 1);
        QCOMPARE(movie.movie->state(), QMovie::Paused);

        movie.stop();
        QVERIFY(movie.stopped);
        QCOMPARE(movie.movie->currentFrameNumber(), 0);
        // Leaves frame 0, so that a rewind by the second stop would show in the frame number.
        movie.step();
        // A second stop acts no more: no rewind.
        movie.stop();
        QCOMPARE(movie.movie->currentFrameNumber(), 1);
        // Stopped shows the still picture, the file's first frame.
        QCOMPARE(centreOf(movie), kFrames[0]);

        movie.start();
        QVERIFY(!movie.stopped);
        QCOMPARE(movie.movie->state(), QMovie::Running);
        QCOMPARE(movie.movie->currentFrameNumber(), 0);
    }

    // With frameSkip at 0, frame 0 is not painted and the last painted picture is repeated
    // instead. Traced: frame 0 with nothing painted before gives the background, step paints frame
    // 1 in green, and restart returns to frame 0 while the green stays.
    void skippedFrameShowsThePreviousPicture()
    {
        QTemporaryDir dir;
        const QString path = writeColourMovie(dir);
        TMovie movie(path);
        movie.resize(20, 20);
        // Paused, so that only step() and restart() change the frame between the grabs.
        movie.togglePause(true);
        movie.frameSkip = 0;
        const QColor background = centreOf(movie);
        QVERIFY(background != kFrames[0]);   // first paint: nothing yet to repeat
        movie.step();
        QCOMPARE(centreOf(movie), kFrames[1]);
        movie.restart();
        QCOMPARE(movie.movie->currentFrameNumber(), 0);
        QCOMPARE(movie.movie->state(), QMovie::Paused);
        QCOMPARE(centreOf(movie), kFrames[1]);
    }

    // A movie without a file has to accept the control calls, stay not stopped, offer a fixed size
    // hint and still let itself be painted.
    void missingMovieIsEmpty()
    {
        TMovie movie(QStringLiteral("/no/such/movie.gif"));
        QVERIFY(movie.isEmpty());
        QCOMPARE(movie.sizeHint(), QSize(100, 100));
        movie.stop();
        movie.start();
        movie.step();
        movie.step10();
        movie.restart();
        movie.togglePause(true);
        QVERIFY(!movie.stopped);
        movie.resize(30, 30);
        QVERIFY(!movie.grab().isNull());
        // The braces matter: with round brackets this line would declare a function instead of
        // creating a movie.
        TMovie unnamed{QString()};
        QVERIFY(unnamed.isEmpty());
    }

    void screenshot()
    {
        QWidget panel;
        panel.setFixedSize(320, 60);
        auto* row = new QHBoxLayout(&panel);
        auto* text = new TLabel(&panel, "lblText");
        text->setFixedWidth(150);
        text->setText(QStringLiteral("Etichetta con un testo lungo che va a capo"), 2);
        auto* blink = new TBlinkingLabel(&panel, "lblBlink");
        blink->setText(QStringLiteral("Lampeggio"));
        // Both colours are set before show(), which puts the text in the first one. The second
        // equals the background, so text left in it would give no ink.
        blink->firstColor = QColor(0, 0, 160);
        blink->secondColor = panel.palette().color(QPalette::Window);
        blink->show();
        auto* movie = new TMovie(testsupport::buildPath(QStringLiteral("demo-install/img320/attesa.gif")), &panel, "mvWait");
        QTemporaryDir dir;
        // If the demo's GIF cannot be loaded, a spinner is written instead, so the test does not
        // depend on the demo having been built.
        if (movie->isEmpty()) {
            QVERIFY(packer::writeAnimatedGif(dir.filePath(QStringLiteral("a.gif")),
                                             packer::makeSpinnerFrames(32, 8, QColor(0, 0, 160)), 10));
            movie->loadMovie(dir.filePath(QStringLiteral("a.gif")));
        }
        QVERIFY(!movie->isEmpty());
        movie->setFixedSize(32, 32);
        row->addWidget(text);
        row->addWidget(blink);
        row->addWidget(movie);
        panel.show();
        const QString path = testsupport::screenshotPath(QStringLiteral("widgets_labels"));
        QVERIFY(panel.grab().save(path));

        // What the file shows: the wrapped text on two lines, the blinking
        // text and a frame of the animation, each in its own place.
        const QImage saved(path);
        // The checks read the file back from disk, so they cover the saving as well as the
        // painting.
        QCOMPARE(saved.size(), QSize(320, 60));
        const QColor ground = panel.palette().color(QPalette::Window);
        const QRect textArea = text->geometry();
        const QRect upper(textArea.left(), textArea.top(), textArea.width(), textArea.height() / 2);
        // Starts just below the upper half: with top 0 and height 40 the centre is at y 19, so the
        // upper half covers 0 to 19 and the lower one 20 to 39.
        const QRect lower(textArea.left(), textArea.center().y() + 1, textArea.width(), textArea.height() / 2);
        // Ink is asked of each half separately, since a text that stayed on one line at the top
        // would leave the lower half empty.
        QVERIFY(pixelcheck::inkPixels(saved, upper, ground) > 50);
        QVERIFY(pixelcheck::inkPixels(saved, lower, ground) > 50);
        QVERIFY(pixelcheck::inkPixels(saved, blink->geometry(), ground) > 30);
        QVERIFY(pixelcheck::inkPixels(saved, movie->geometry(), ground) > 10);
    }
};

QTEST_MAIN(TestLabel)
#include "tst_label.moc"
