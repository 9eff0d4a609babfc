// Message box: results from keys and buttons, auto-close, a box without
// buttons, the button order, Escape with a hidden second button, texts,
// dragging by the title strip, the background cache and its release at quit.

#include "widgets/appmainwidget.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/pixelcheck.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tlabel.h"
#include "widgets/tmessagebox.h"
#include "widgets/style_types.h"
#include "widgets/widgetlook.h"

#include <QPainter>

#include <QMouseEvent>
#include <QSignalSpy>

using dialogtest::keyToModal;
using dialogtest::whenModal;

namespace {
// Holds the four switches of TMessageBox::init, in the order makeBox passes them. All four are
// bool and go by position, so a swapped pair would still compile. The defaults are the usual box;
// a test changes just the field it is about.
struct InitFlags {
    bool withButtons = true;
    bool onRelease = true;
    bool rightIsReturn = true;
    bool escNeedsShown = true;
};

// 750 x 450 design units, as the script verbs build it.
std::unique_ptr<TMessageBox> makeBox(const QString& imageDir, int code, int autoCloseMs = 0,
                                     InitFlags f = InitFlags())
{
    // The code is one less than the number of buttons: -1 gives none, 0 one, 3 four. With the
    // scale used here 750 x 450 units become 300 x 180 pixels, which the position checks below
    // count on. There is no parent, so the returned pointer is the box's only owner.
    auto box = std::make_unique<TMessageBox>(nullptr, imageDir, 750, 450, scalefactory, code, autoCloseMs, true);
    box->setCaption(QStringLiteral("Attenzione"));
    box->setText(QStringLiteral("Controllare il collegamento del modulo"), false);
    box->init(f.withButtons, f.onRelease, f.rightIsReturn, f.escNeedsShown);
    return box;
}

// A form box (as the freeze and snap forms are) with its backgrounds
// painted by the widget look.
class PaintedFormBox : public TMessageBox
{
public:
    using TMessageBox::TMessageBox;
    // Gives the test a public way to have the form backgrounds painted, at a moment it picks after
    // init().
    void paintBackgrounds() { applyFormBackgrounds(true, QString()); }
};

// The picture a label paints its background with.
QPixmap backgroundOf(QWidget* label)
{
    // The label carries its picture as the texture of its Window brush, not as its own pixmap. A
    // brush without a texture yields a null pixmap.
    return label->palette().brush(QPalette::Window).texture();
}

// Delivers the event straight to the given widget before returning, so the test decides who gets
// the press and who gets the move. The screen position is worked out from where the widget stands
// at that moment.
void sendMouse(QWidget* target, QEvent::Type type, const QPoint& local, Qt::MouseButtons buttons)
{
    // Qt expects a move to name no button of its own; the ones held down travel in buttons
    // instead. For a release, callers pass NoButton there, the state after the event.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}
} // namespace

// Each slot without parameters is one test, run in the order written. The tests share one process
// and so the static background cache and the application's main widget: a test that counts cache
// entries empties the cache first, and one that sets the main widget takes it back. Boxes that run
// in exec() get their keys and clicks queued beforehand, since exec() blocks until the box ends.
class TestMessageBox : public dialogtest::DialogTest
{
    Q_OBJECT
private slots:
    // The first button answers 1, the second -1 and the third -2. Only the first two have a
    // signal, so the F11 rows expect a result but no signal at all. Both ways of reacting, on
    // release and on press, must give the same answers.
    void resultsFromKeys_data()
    {
        QTest::addColumn<bool>("onRelease");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("firstSignal");
        QTest::addColumn<int>("secondSignal");
        QTest::newRow("release Return") << true << int(Qt::Key_Return) << 1 << 1 << 0;
        QTest::newRow("release Enter") << true << int(Qt::Key_Enter) << 1 << 1 << 0;
        QTest::newRow("release Right") << true << int(Qt::Key_Right) << 1 << 1 << 0;
        QTest::newRow("release Escape") << true << int(Qt::Key_Escape) << -1 << 0 << 1;
        QTest::newRow("release F11") << true << int(Qt::Key_F11) << -2 << 0 << 0;
        QTest::newRow("press Return") << false << int(Qt::Key_Return) << 1 << 1 << 0;
        QTest::newRow("press Escape") << false << int(Qt::Key_Escape) << -1 << 0 << 1;
        QTest::newRow("press F11") << false << int(Qt::Key_F11) << -2 << 0 << 0;
    }

    void resultsFromKeys()
    {
        QFETCH(bool, onRelease);
        QFETCH(int, key);
        QFETCH(int, result);
        QFETCH(int, firstSignal);
        QFETCH(int, secondSignal);
        // Stands ahead of exec() so that a key that fails to close the box ends in a failed check
        // and not in a hang.
        dialogtest::ModalWatchdog watchdog;
        InitFlags flags;
        flags.onRelease = onRelease;
        // Code 3 builds all four buttons, so the third one that F11 stands for exists.
        auto box = makeBox(env.imageDir, 3, 0, flags);
        QSignalSpy first(box.get(), &TMessageBox::btnPressed0);
        QSignalSpy second(box.get(), &TMessageBox::btnPressed1);
        // Queued with no delay and tied to this box; it is delivered from inside the event loop
        // that exec() starts.
        keyToModal(key, 0, box.get());
        QCOMPARE(box->exec(), result);
        QCOMPARE(box->result(), result);
        QCOMPARE(first.count(), firstSignal);
        QCOMPARE(second.count(), secondSignal);
        // Shows that the key ended the box and not the guard.
        QVERIFY(!watchdog.fired);
    }

    // The hang guard of the dialog tests: a box nobody answers is closed
    // once the test function has nearly used up the time the harness gives
    // it (shortened here to a moment), not at a fixed time of its own.
    void watchdogEndsAnUnansweredBoxWithinTheHarnessTime()
    {
        const QByteArray before = qgetenv("QTEST_FUNCTION_TIMEOUT");
        // 1000 ms replaces the harness limit just while the guard is constructed. The old value is
        // put back straight after, so the guard has to take its limit in its constructor.
        qputenv("QTEST_FUNCTION_TIMEOUT", "1000");
        dialogtest::ModalWatchdog watchdog;
        // A null value means the variable was not set, so it is removed again and not left behind
        // as an empty one.
        if (before.isNull())
            qunsetenv("QTEST_FUNCTION_TIMEOUT");
        else
            qputenv("QTEST_FUNCTION_TIMEOUT", before);
        auto box = makeBox(env.imageDir, 3);
        // No key is queued and the auto-close time is 0, so the guard is the one thing that can
        // end this call.
        box->exec();
        QVERIFY(watchdog.fired);
        QVERIFY(!box->isVisible());
        QVERIFY(!QApplication::activeModalWidget());
    }

    // Three steps in the box's own loop: Right at 0 ms, a look at 20 ms, Escape at 40 ms. Had
    // Right acted as Return, the box would be gone at the look and the result would be 1 instead
    // of -1.
    void rightDoesNothingUnlessAsked()
    {
        dialogtest::ModalWatchdog watchdog;
        InitFlags flags;
        flags.rightIsReturn = false;
        auto box = makeBox(env.imageDir, 1, 0, flags);
        // Starts false so that a look that never ran fails the test too.
        bool stillOpen = false;
        keyToModal(Qt::Key_Right, 0, box.get());
        whenModal([&](QWidget* w) { stillOpen = w->isVisible(); }, 20, box.get());
        keyToModal(Qt::Key_Escape, 40, box.get());
        QCOMPARE(box->exec(), -1);
        QVERIFY(stillOpen);
    }

    void fourthButtonByPointer()
    {
        dialogtest::ModalWatchdog watchdog;
        auto box = makeBox(env.imageDir, 3);
        whenModal([](QWidget* w) {
            // The callback gets a plain QWidget; the cast holds because the call is tied to this
            // very box. Index 3 is the fourth button, which answers -3.
            auto* b = static_cast<TMessageBox*>(w)->getButton(3);
            QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5));
        }, 0, box.get());
        QCOMPARE(box->exec(), -3);
    }

    // Closing the window gives 0, a result no button uses, so a caller can tell it from the second
    // button's -1.
    void closingRejectsWithoutSignal()
    {
        dialogtest::ModalWatchdog watchdog;
        auto box = makeBox(env.imageDir, 1);
        QSignalSpy first(box.get(), &TMessageBox::btnPressed0);
        QSignalSpy second(box.get(), &TMessageBox::btnPressed1);
        whenModal([](QWidget* w) { w->close(); }, 0, box.get());
        QCOMPARE(box->exec(), 0);
        // Counts cannot be negative, so a sum of 0 means that neither signal came.
        QCOMPARE(first.count() + second.count(), 0);
    }

    void setResultKeepsTheBoxOpen()
    {
        auto box = makeBox(env.imageDir, 1);
        box->show();
        // Unlike QDialog::done(), this only stores the number. The 7 also makes the change to 1
        // further down visible.
        box->setResult(7);
        QCOMPARE(box->result(), 7);
        QVERIFY(box->isVisible());
        // The argument does not become the result: 42 goes in, yet the box closes with 1, the
        // first button's answer.
        box->parentForcedClose(42);
        QCOMPARE(box->result(), 1);
        QVERIFY(!box->isVisible());
    }

    void autoCloseCountsAsFirstButton()
    {
        dialogtest::ModalWatchdog watchdog;
        auto box = makeBox(env.imageDir, 1, 150);
        QSignalSpy first(box.get(), &TMessageBox::btnPressed0);
        // Found by its object name, so renaming the timer breaks this test.
        QTimer* timer = box->findChild<QTimer*>(QStringLiteral("timerAutoClose"));
        QVERIFY(timer);
        // Building and initialising the box must not start the count; showing it does. Otherwise a
        // box prepared early would lose part of its time.
        QVERIFY(!timer->isActive());
        QCOMPARE(box->exec(), 1);
        QCOMPARE(first.count(), 1);
        QVERIFY(!timer->isActive());
        QVERIFY(!watchdog.fired);

        // Each showing counts the time afresh; hiding stops it.
        box->show();
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 150);
        box->hide();
        QVERIFY(!timer->isActive());
    }

    void boxWithoutButtonsIgnoresKeys()
    {
        dialogtest::ModalWatchdog watchdog;
        // The 300 ms leave room for the keys, sent as soon as the box runs, to be handled well
        // before the auto-close.
        auto box = makeBox(env.imageDir, -1, 300);
        for (int i = 0; i < 4; ++i)
            QVERIFY(!box->getButton(i));
        bool openAfterKeys = false;
        // All keys go out in one callback and the look follows at once, so the auto-close cannot
        // slip in between and be taken for the work of a key.
        whenModal([&](QWidget* w) {
            for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_F11, Qt::Key_Right})
                QTest::keyClick(w, static_cast<Qt::Key>(key));
            openAfterKeys = w->isVisible();
        }, 0, box.get());
        // Only the auto-close ends it, as the first button.
        QCOMPARE(box->exec(), 1);
        QVERIFY(openAfterKeys);
        QVERIFY(!watchdog.fired);
    }

    // The box as its saved screenshot shows it: each button drew its picture.
    static void checkSavedButtons(TMessageBox* box, const QString& name, int buttons)
    {
        // Reads the picture back from disk, so saveScreen must have run with the same name. Having
        // parameters, this function is not taken for a test by Qt Test. The sizes must match, or
        // the button areas would point at the wrong pixels.
        const QImage saved(testsupport::screenshotPath(name));
        QCOMPARE(saved.size(), box->size());
        for (int i = 0; i < buttons; ++i) {
            QWidget* button = box->getButton(i);
            QVERIFY(button);
            // mapTo gives the place within the box even for a button nested in another widget.
            const QRect area(button->mapTo(box, QPoint(0, 0)), button->size());
            // An area with more than 3 colours holds more than a flat fill with a plain edge. The
            // message adds the index to the name, so a 2 at its end means the third button.
            QVERIFY2(pixelcheck::colourCount(saved, area) > 3, qPrintable(name + QString::number(i)));
        }
    }

    void buttonOrder()
    {
        // 750 design units are 300 pixels; buttons stand at y = S(7).
        auto three = makeBox(env.imageDir, 2);
        three->show();
        // With three buttons the index does not follow the place: left to right they are 2, 0, 1.
        // The middle one at 134 is halfway between 4 and 264.
        QCOMPARE(three->getButton(2)->pos(), QPoint(4, 3));      // Button3 left
        QCOMPARE(three->getButton(0)->pos(), QPoint(134, 3));    // Button1 middle
        QCOMPARE(three->getButton(1)->pos(), QPoint(264, 3));    // Button2 right
        QVERIFY(dialogtest::saveScreen(three.get(), QStringLiteral("messagebox_three_buttons")));
        checkSavedButtons(three.get(), QStringLiteral("messagebox_three_buttons"), 3);

        auto four = makeBox(env.imageDir, 3);
        four->show();
        // With four buttons the index does run from left to right, unlike with three.
        QCOMPARE(four->getButton(0)->x(), 4);
        QCOMPARE(four->getButton(1)->x(), 91);    // 300 x 0.33 - 8, truncated
        QCOMPARE(four->getButton(2)->x(), 190);   // 300 x 0.66 - 8
        QCOMPARE(four->getButton(3)->x(), 264);
        QVERIFY(dialogtest::saveScreen(four.get(), QStringLiteral("messagebox_four_buttons")));
        checkSavedButtons(four.get(), QStringLiteral("messagebox_four_buttons"), 4);

        auto one = makeBox(env.imageDir, 0);
        one->show();
        // A single button takes the middle place, the same x as the first of three.
        QCOMPARE(one->getButton(0)->x(), 134);
        QVERIFY(!one->getButton(1));
        QVERIFY(dialogtest::saveScreen(one.get(), QStringLiteral("messagebox_one_button")));
        checkSavedButtons(one.get(), QStringLiteral("messagebox_one_button"), 1);

        auto two = makeBox(env.imageDir, 1);
        two->setCaption(QStringLiteral("Attendere prego"));
        two->setText(QStringLiteral("Chiusura comunicazione\ncon impianto centralina\nin corso..."), false);
        two->show();
        QVERIFY(dialogtest::saveScreen(two.get(), QStringLiteral("messagebox_two_buttons")));
        checkSavedButtons(two.get(), QStringLiteral("messagebox_two_buttons"), 2);
        // The caption and the text are in the picture: without them the same
        // box draws other pixels there.
        const QImage saved(testsupport::screenshotPath(QStringLiteral("messagebox_two_buttons")));
        // Emptied only after the screenshot was saved, so the same box serves as its own
        // comparison.
        two->setCaption(QString());
        two->setText(QString(), false);
        // Brought to the format of the saved picture so that both are compared on equal terms.
        const QImage blank = two->grab().toImage().convertToFormat(saved.format());
        QLabel* caption = two->getCaptionLabel();
        QLabel* text = two->getTextLabel();
        const QRect captionArea(caption->mapTo(two.get(), QPoint(0, 0)), caption->size());
        const QRect textArea(text->mapTo(two.get(), QPoint(0, 0)), text->size());
        QVERIFY(pixelcheck::changedPixels(saved, blank, captionArea) > 50);
        QVERIFY(pixelcheck::changedPixels(saved, blank, textArea) > 300);
    }

    // A result of -1 means Escape cancelled although the button was hidden; 1 means it was ignored
    // and the later Return answered. The last row shows that a box reacting on press ignores it
    // even with escNeedsShown off.
    void escapeWithHiddenSecondButton_data()
    {
        QTest::addColumn<bool>("onRelease");
        QTest::addColumn<bool>("escNeedsShown");
        QTest::addColumn<int>("result");
        // A wait box whose cancel button shows up later still cancels on Esc.
        QTest::newRow("release, hidden allowed") << true << false << -1;
        QTest::newRow("release, shown needed") << true << true << 1;
        QTest::newRow("press") << false << false << 1;
    }

    void escapeWithHiddenSecondButton()
    {
        QFETCH(bool, onRelease);
        QFETCH(bool, escNeedsShown);
        QFETCH(int, result);
        dialogtest::ModalWatchdog watchdog;
        InitFlags flags;
        flags.onRelease = onRelease;
        flags.escNeedsShown = escNeedsShown;
        auto box = makeBox(env.imageDir, 1, 0, flags);
        // Hidden after init() and before exec(), so the button exists but is not on screen when
        // Escape arrives.
        box->getButton(1)->hide();
        // The Return is for this box only: when the Escape already closed
        // it, the Return goes with it instead of reaching a later box.
        keyToModal(Qt::Key_Escape, 0, box.get());
        keyToModal(Qt::Key_Return, 30, box.get());
        QCOMPARE(box->exec(), result);
    }

    void disabledAndIgnoredButtons()
    {
        auto box = makeBox(env.imageDir, 1);
        // -1 stands for all buttons; other numbers are a single index.
        box->DisableButton(-1);
        QVERIFY(!box->getButton(0)->isEnabled());
        QVERIFY(!box->getButton(1)->isEnabled());
        box->EnableButton(1);
        QVERIFY(box->getButton(1)->isEnabled());
        // This box has only indexes 0 and 1. Calls with an index beyond them must simply return,
        // so there is nothing to compare here.
        box->EnableButton(7);
        box->DisableButton(3);
        box->setButtonImage(5, QStringLiteral("/no/such.png"));
        QVERIFY(!box->getButton(4));
        QVERIFY(!box->getButton(-1));
    }

    // With false, runs of blanks and line breaks become one space and the text is then wrapped to
    // the label; with true it is kept as given. containText follows the same mode: it overlooks
    // spacing in the first and wants an exact match in the second. Case counts, as the lower-case
    // "uno" shows.
    void textsWrappedOrRaw()
    {
        auto box = makeBox(env.imageDir, 0);
        const QString text = QStringLiteral("Uno\ndue   tre");
        box->setText(text, false);
        QCOMPARE(box->getTextLabel()->text(), QStringLiteral("Uno due tre"));
        QVERIFY(box->containText(text));
        QVERIFY(box->containText(QStringLiteral("  Uno due\ttre ")));
        QVERIFY(!box->containText(QStringLiteral("uno due tre")));

        const QString longText = QStringLiteral(
            "Il sistema selezionato non risponde: controllare il cavo, il connettore e la chiave di "
            "accensione del veicolo, poi riprovare");
        box->setText(longText, false);
        // The given text has no line break, so one found here comes from the wrapping. containText
        // must still match the unwrapped original.
        QVERIFY(box->getTextLabel()->text().contains(QLatin1Char('\n')));
        QVERIFY(box->containText(longText));

        box->setText(text, true);
        QCOMPARE(box->getTextLabel()->text(), text);
        QVERIFY(box->containText(text));
        QVERIFY(!box->containText(QStringLiteral("Uno due tre")));
    }

    void draggedByTheTitleStrip()
    {
        auto box = makeBox(env.imageDir, 1);
        box->move(10, 20);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        // Read back and not assumed to be 10, 20, as the window system may place the window
        // elsewhere.
        const QPoint start = box->pos();

        // A press on the text area starts no drag.
        sendMouse(box->getTextLabel(), QEvent::MouseButtonPress, QPoint(20, 20), Qt::LeftButton);
        // The press went to a label but the move goes to the box itself, so the box has to know
        // from the press whether a drag is on.
        sendMouse(box.get(), QEvent::MouseMove, QPoint(60, 60), Qt::LeftButton);
        QCOMPARE(box->pos(), start);
        sendMouse(box->getTextLabel(), QEvent::MouseButtonRelease, QPoint(20, 20), Qt::NoButton);

        // A press on the title does; the box follows until the release.
        sendMouse(box->getCaptionLabel(), QEvent::MouseButtonPress, QPoint(30, 5), Qt::LeftButton);
        // Taken in screen coordinates: the grabbed point plus 7 to the right and 11 down, which is
        // just how far the box must travel.
        const QPoint target = box->mapToGlobal(QPoint(30, 5)) + QPoint(7, 11);
        QMouseEvent move(QEvent::MouseMove, QPointF(box->mapFromGlobal(target)), QPointF(target), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box.get(), &move);
        QCOMPARE(box->pos(), start + QPoint(7, 11));
        sendMouse(box->getCaptionLabel(), QEvent::MouseButtonRelease, QPoint(30, 5), Qt::NoButton);
        const QPoint dropped = box->pos();
        // A move after the release must leave the box where it was dropped.
        sendMouse(box.get(), QEvent::MouseMove, QPoint(100, 100), Qt::NoButton);
        QCOMPARE(box->pos(), dropped);
    }

    void centredOnTheScreen()
    {
        auto box = makeBox(env.imageDir, 1);
        QWidget main;
        main.setGeometry(0, 0, 320, 240);
        // The box has no parent, so it is centred on the application's main widget: (320 - 300) /
        // 2 = 10 and (240 - 180) / 2 = 30. Only the geometry matters; the widget is never shown.
        setAppMainWidget(&main);
        box->moveCenterParentWidget(false);
        // 300 x 180 pixels on 320 x 240.
        QCOMPARE(box->pos(), QPoint(10, 30));
        // The main widget is a local of this test, so the global pointer must not outlive it.
        setAppMainWidget(nullptr);
    }

    void backgroundCacheFillsThenBoxesKeepTheirOwn()
    {
        // Earlier tests leave their backgrounds behind; the counting below needs an empty cache.
        TMessageBox::freePixmapCache();
        QVERIFY(!TMessageBox::pixmapCacheInitialized());
        auto first = makeBox(env.imageDir, 1);
        QVERIFY(TMessageBox::pixmapCacheInitialized());
        // Kept as the reference for the two checks at the end. Entries are looked up by name
        // together with the label, whose size tells the boxes apart.
        const QPixmap title = TMessageBox::getPixmap(QStringLiteral("title"), first->getCaptionLabel());
        QVERIFY(!title.isNull());
        QVERIFY(!TMessageBox::getPixmap(QStringLiteral("text"), first->getTextLabel()).isNull());
        QVERIFY(!TMessageBox::getPixmap(QStringLiteral("buttons"), first->getButtonAreaLabel()).isNull());
        const qint64 held = TMessageBox::pixmapCacheBytes();

        // A second box of the same size takes the painted ones: nothing is added.
        auto same = makeBox(env.imageDir, 1);
        QCOMPARE(TMessageBox::pixmapCacheBytes(), held);
        // Compares the pictures' pixels, not whether both labels share one pixmap.
        QCOMPARE(backgroundOf(same->getTextLabel()), backgroundOf(first->getTextLabel()));

        // Three more sizes fill the twelve entries; the fifth size finds no room.
        std::vector<std::unique_ptr<TMessageBox>> boxes;
        // Each size takes three entries: title, text and buttons. The first box's 750 with 700,
        // 650 and 600 makes 4 x 3 = 12, so 550 is the one left out. makeBox has a fixed width,
        // hence the direct construction.
        for (int w : {700, 650, 600, 550}) {
            boxes.push_back(std::make_unique<TMessageBox>(nullptr, env.imageDir, w, 450, scalefactory, 1, 0, true));
            boxes.back()->init(true, true, true, true);
        }
        QVERIFY(!TMessageBox::getPixmap(QStringLiteral("text"), boxes[2]->getTextLabel()).isNull());
        QVERIFY(TMessageBox::getPixmap(QStringLiteral("text"), boxes[3]->getTextLabel()).isNull());
        // A full cache turns down even a tiny picture under a new name and reports it by returning
        // false.
        QVERIFY(!TMessageBox::addPixmap(QStringLiteral("other"), QPixmap(1, 1)));
        // Yet it has its backgrounds, and the cached ones are untouched.
        QVERIFY(boxes[3]->getTextLabel()->autoFillBackground());
        QCOMPARE(TMessageBox::getPixmap(QStringLiteral("title"), first->getCaptionLabel()).toImage(), title.toImage());
        // Destroying boxes must not take their pictures out of the cache; other boxes of that size
        // still use them.
        boxes.clear();
        QCOMPARE(TMessageBox::getPixmap(QStringLiteral("title"), first->getCaptionLabel()).toImage(), title.toImage());
    }

    // A painted background is kept in a quarter of its screen picture, and a
    // picture of more colours than that holds is kept whole: either way a
    // box gets back every pixel.
    void cachedBackgroundsComeBackPixelForPixel_data()
    {
        QTest::addColumn<bool>("manyColours");
        QTest::addColumn<bool>("compact");
        QTest::newRow("painted frame") << false << true;
        QTest::newRow("gradient of 400 colours") << true << false;
    }
    void cachedBackgroundsComeBackPixelForPixel()
    {
        QFETCH(bool, manyColours);
        QFETCH(bool, compact);
        TMessageBox::freePixmapCache();
        auto box = makeBox(env.imageDir, 1);
        TLabel* area = box->getTextLabel();
        QPixmap picture(area->size());
        if (manyColours) {
            QImage gradient(area->size(), QImage::Format_RGB32);
            for (int y = 0; y < gradient.height(); ++y)
                for (int x = 0; x < gradient.width(); ++x)
                    gradient.setPixel(x, y, qRgb(x % 20 * 12, (x / 20 + y) % 20 * 12, 77));
            picture = QPixmap::fromImage(gradient);
        } else {
            // A deep copy, so the picture does not hang on the cache entry freed below.
            picture = backgroundOf(area).copy();
        }
        const QImage expected = picture.toImage();
        // Drops what making the box stored. No box is made after this, so the cache is started by
        // hand and the picture added next is its only content when the bytes are counted.
        TMessageBox::freePixmapCache();
        TMessageBox::initPixmapCache();
        QVERIFY(TMessageBox::addPixmap(QStringLiteral("text"), picture));
        // Lets go of the test's own pixmap, so that what comes back has to come from the cache.
        picture = QPixmap();
        const QPixmap back = TMessageBox::getPixmap(QStringLiteral("text"), area);
        QCOMPARE(back.toImage().convertToFormat(expected.format()), expected);
        // Widened to 64 bits before multiplying, so the product cannot overflow an int. Half of
        // this size separates the cases: a quarter lies below it, a picture kept whole does not.
        const qint64 screenBytes = qint64(expected.width()) * expected.height() * expected.depth() / 8;
        QCOMPARE(TMessageBox::pixmapCacheBytes() < screenBytes / 2, compact);
    }

    // Whatever the look leaves unpainted in a painted title shows the
    // background colour, not what the new picture's memory held.
    void paintedFormTitleShowsTheBackgroundWhereTheLookLeavesIt()
    {
        PaintedFormBox box(nullptr, env.imageDir, 750, 450, scalefactory, 1, 0, true);
        box.init(true, true, true, true);
        box.paintBackgrounds();
        TLabel* title = box.getCaptionLabel();
        const tStyleSettings& look = widgetlook::style();
        // Where the look paints, found on a picture of a colour it never uses.
        const QColor marker(1, 254, 3);
        QPixmap probe(title->size());
        probe.fill(marker);
        {
            // The painter lives in its own block so that it has finished before the probe is read.
            QPainter painter(&probe);
            const QRect r(QPoint(0, 0), title->size());
            look.paint(&painter, &r, eStyleTitle);
        }
        const QImage probed = probe.toImage();
        const QImage shown = backgroundOf(title).toImage();
        QCOMPARE(shown.size(), probed.size());
        const QRgb background = look.colorBackground.rgb();
        // Pixels still in the marker colour are those the look did not touch; only there must the
        // title show the background colour. The others are not judged.
        for (int y = 0; y < probed.height(); ++y)
            for (int x = 0; x < probed.width(); ++x)
                if (probed.pixel(x, y) == marker.rgb())
                    QVERIFY2(shown.pixel(x, y) == background, qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
    }

    void quitFreesTheCache()
    {
        auto box = makeBox(env.imageDir, 0);
        QVERIFY(TPixmapCacheHandler::getInstance());
        QVERIFY(TMessageBox::pixmapCacheInitialized());
        // Queued, because a quit() called before exec() has no loop to end.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        qApp->exec();
        QVERIFY(!TPixmapCacheHandler::getInstance());
        QVERIFY(!TMessageBox::pixmapCacheInitialized());
        // The box that outlived the cache still shows its pictures.
        QVERIFY(!box->grab().isNull());
        // A box made afterwards starts a new cache.
        auto later = makeBox(env.imageDir, 0);
        QVERIFY(TMessageBox::pixmapCacheInitialized());
        QVERIFY(TPixmapCacheHandler::getInstance());
        // Called twice on purpose: the second call finds no instance and must do nothing.
        TPixmapCacheHandler::destroyInstance();
        TPixmapCacheHandler::destroyInstance();
        QVERIFY(!TPixmapCacheHandler::getInstance());
    }
};

// Supplies main() with the application object. The moc file is included below because the Q_OBJECT
// class is declared in this source file and not in a header.
QTEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
