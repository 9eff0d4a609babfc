// Button bars: layouts in both directions and all alignments with spacers,
// ignored spacing and overlapped items; lookups; clicks that release the
// other radio buttons; deleting items.

#include "core/util.h"
#include "demo/packer/images.h"
#include "core/globals.h"
#include "tests/support/pixelcheck.h"
#include "tests/support/testsupport.h"
#include "widgets/tbuttongroup.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tmovie.h"

#include <QTemporaryDir>
#include <QtTest>

// A QTest data column can only hold a type the meta-type system knows, and the layout table has
// columns of these two lists. The macro specialises a template, so it stands at file scope,
// outside the namespace.
Q_DECLARE_METATYPE(QList<int>)
Q_DECLARE_METATYPE(QList<bool>)

namespace {
// Makes a one-colour strip three faces wide plus 4 pixels. For w = 50 it is 154 pixels wide, and
// the layout rows rely on the button then being 50 wide.
QImage plainStrip(int w, int h)
{
    QImage strip(3 * w + 4, h, QImage::Format_RGB32);
    strip.fill(QColor(80, 80, 200));
    return strip;
}

// Adds a button without a picture file and then gives it a strip. The size is known only after the
// add, so a layout done by the add itself has not seen it: a test that needs final positions calls
// repositionElements() or adds another item afterwards.
TButtonImage* addSized(TButtonGroup& bar, const QString& name, int w, int h, bool ignore)
{
    TButtonImage* b = bar.addButtonLast(name, QString(), QString(), ignore);
    b->SetBgImage(plainStrip(w, h));
    return b;
}
}

// Each slot builds its own bar on the stack, so no test depends on items left by another.
// Positions are read from the widgets themselves, relative to the bar.
class TestButtonGroup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // QSignalSpy keeps signal arguments as QVariants. The radio test reads the clicked label
        // back from them with qvariant_cast, so the pointer type is registered before any test
        // runs.
        qRegisterMetaType<TLabel*>();
    }

    // Every row is laid out in a bar 300 pixels long with a gap of 10. Direction 0 is horizontal
    // and 1 vertical; alignment 0 packs from the start, 1 against the end and 2 in the centre. The
    // expected values are the items' positions along the bar.
    void layout_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<QList<int>>("sizes");      // 0 stands for a spacer
        QTest::addColumn<QList<bool>>("ignore");
        QTest::addColumn<QList<bool>>("overlapped");
        QTest::addColumn<QList<int>>("expected");

        const QList<bool> none3{false, false, false};
        // The gap also stands before the first item: 10, then 10 + 50 + 10 = 70, then 70 + 50 + 10
        // = 130.
        QTest::newRow("from the left") << 0 << 0 << QList<int>{50, 50, 50} << none3 << none3 << QList<int>{10, 70, 130};
        // Only the ignoring item moves, from 70 back to 60, where it touches the first. The third
        // stays at 130, as if the middle one had kept its gap.
        QTest::newRow("from the left, middle ignores spacing") << 0 << 0 << QList<int>{50, 50, 50}
            << QList<bool>{false, true, false} << none3 << QList<int>{10, 60, 130};
        // The centred length counts one gap for each item, not only those between items: 3 * (50 +
        // 10) = 180, so the first starts at (300 - 180) / 2 = 60. Counting two gaps would give 65.
        QTest::newRow("centred horizontally") << 0 << 2 << QList<int>{50, 50, 50} << none3 << none3 << QList<int>{60, 120, 180};
        // The last item ends one gap before the edge: 300 - 10 - 80 = 210. The step back to the
        // first is 80 + 10 = 90, taken from the wider item, so the first is at 120 and ends at
        // 170.
        QTest::newRow("from the right, unequal") << 0 << 1 << QList<int>{50, 80} << QList<bool>{false, false}
            << QList<bool>{false, false} << QList<int>{120, 210};
        // Packed from the end, it is the item after the ignoring one that shifts: the last goes
        // from 240 to 230, against the end of the middle one at 180 + 50. The first two keep the
        // places they have without the flag.
        QTest::newRow("from the right, middle ignores spacing") << 0 << 1 << QList<int>{50, 50, 50}
            << QList<bool>{false, true, false} << none3 << QList<int>{120, 180, 230};
        // An overlapped item takes no room along the bar, so the next one starts at the same 10.
        QTest::newRow("overlapped") << 0 << 0 << QList<int>{50, 50} << QList<bool>{false, false}
            << QList<bool>{true, false} << QList<int>{10, 10};
        // The third position depends on the spacer's scaled side: 70 + 24 + 10 = 104 holds only
        // while a spacer is 24 pixels wide. A different scalefactory changes this row and the
        // next.
        QTest::newRow("with a spacer") << 0 << 0 << QList<int>{50, 0, 50} << none3 << none3 << QList<int>{10, 70, 104};
        QTest::newRow("spacer ignoring spacing") << 0 << 0 << QList<int>{50, 0, 50}
            << QList<bool>{false, true, false} << none3 << QList<int>{10, 60, 104};
        QTest::newRow("from the top") << 1 << 0 << QList<int>{50, 50, 50} << none3 << none3 << QList<int>{10, 70, 130};
        QTest::newRow("from the bottom") << 1 << 1 << QList<int>{50, 50, 50} << none3 << none3 << QList<int>{120, 180, 240};
        // Here the ignored gap does shorten the centred length: 180 - 10 = 170, so the start is
        // (300 - 170) / 2 = 65. The last item then sits at 125 + 50 = 175 with no gap before it.
        QTest::newRow("centred vertically, last ignores spacing") << 1 << 2 << QList<int>{50, 50, 50}
            << QList<bool>{false, false, true} << none3 << QList<int>{65, 125, 175};
        // The start of 70 corresponds to a centred length of 160. The middle item touches the
        // first at 70 + 50 = 120, and since it is overlapped the third follows the first instead,
        // at 70 + 50 + 10 = 130.
        QTest::newRow("centred, overlapped ignoring item") << 0 << 2 << QList<int>{50, 50, 50}
            << QList<bool>{false, true, false} << QList<bool>{false, true, false} << QList<int>{70, 120, 130};
    }
    void layout()
    {
        QFETCH(int, direction);
        QFETCH(int, alignment);
        QFETCH(QList<int>, sizes);
        QFETCH(QList<bool>, ignore);
        QFETCH(QList<bool>, overlapped);
        QFETCH(QList<int>, expected);

        const bool horizontal = direction == 0;
        TButtonGroup bar(nullptr, "grpTest", ButtonDirection(direction), ButtonAlignment(alignment), 10);
        bar.resize(horizontal ? QSize(300, 60) : QSize(60, 300));
        // Pictures and the overlapped flag are set after each add, so layout is held back until
        // every item has its final size and flags.
        bar.setPostReposition(true);
        QList<TButtonImage*> items;
        for (int i = 0; i < sizes.size(); ++i) {
            TButtonImage* b;
            // A size of 0 never reaches addSized(): the spacer chooses its own size.
            if (sizes[i] == 0)
                b = bar.addSpacerLast(ignore[i]);
            else if (horizontal)
                b = addSized(bar, QStringLiteral("btn%1").arg(i), sizes[i], 30, ignore[i]);
            else
                b = addSized(bar, QStringLiteral("btn%1").arg(i), 30, sizes[i], ignore[i]);
            b->setOverlapped(overlapped[i]);
            items.append(b);
        }
        // The one layout of this test; without it the postponed items would not have been placed.
        bar.repositionElements();
        for (int i = 0; i < items.size(); ++i) {
            const QPoint at = items[i]->pos();
            const int main = horizontal ? at.x() : at.y();
            const int cross = horizontal ? at.y() : at.x();
            QCOMPARE(main, expected[i]);
            const int crossSize = horizontal ? items[i]->height() : items[i]->width();
            // Across the bar, 60 pixels in both directions, each item is centred by its own size:
            // a button of 30 sits at 15, a spacer of 24 at 18.
            QCOMPARE(cross, (60 - crossSize) / 2);
        }
    }

    void layoutModes()
    {
        // Indexed by direction, then alignment. The start and end modes are 2 * direction +
        // alignment, while the centred ones follow at 4 + direction: vertical with alignment 1
        // gives 3, vertical and centred gives 5.
        const int expected[2][3] = {{0, 1, 4}, {2, 3, 5}};
        for (int d = 0; d < 2; ++d)
            for (int a = 0; a < 3; ++a)
                QCOMPARE(TButtonGroup(nullptr, "g", ButtonDirection(d), ButtonAlignment(a), 0).layoutMode(),
                         expected[d][a]);
    }

    // Shows both ways of adding: at once, where the add places the items, and postponed, where
    // nothing is placed until repositionElements().
    void eachAddLaysOutUnlessPostponed()
    {
        TButtonGroup bar(nullptr, "grp", HorizontalDirection, LeftAlignment, 10);
        bar.resize(300, 60);
        addSized(bar, QStringLiteral("a"), 50, 30, false);
        TButtonImage* b = bar.addButtonLast(QStringLiteral("b"), QString(), QString());
        // By the time b is added, a has its 50 pixel picture, so the layout done by this add gives
        // 10 + 50 + 10 = 70.
        QCOMPARE(b->x(), 70);
        bar.setPostReposition(true);
        TButtonImage* c = bar.addButtonFirst(QStringLiteral("c"), QString(), QString());
        // Still at the origin, though the item is already first in the list.
        QCOMPARE(c->pos(), QPoint(0, 0));
        bar.repositionElements();
        QCOMPARE(c->x(), 10);
        // Adding at the front moved a from index 0 to index 1.
        QCOMPARE(bar.getItem(1)->objectName(), QStringLiteral("a"));
    }

    void spacers()
    {
        // The name "Spacer" makes addButtonLast() create a spacer: the picture path is ignored,
        // and the object name becomes "spacer" with a number counted from 1, so equal names do not
        // collide.
        TButtonGroup bar(nullptr, "grp", HorizontalDirection, LeftAlignment, 0);
        for (int i = 0; i < 3; ++i)
            bar.addButtonLast(QStringLiteral("Spacer"), QStringLiteral("ignored.png"), QString());
        QCOMPARE(bar.count(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(bar.getItem(i)->objectName(), QStringLiteral("spacer%1").arg(i + 1));
        auto* spacer = qobject_cast<TButtonImage*>(bar.getItem(0));
        // The expected side is computed with the same scaling call, so this check holds at any
        // scale, unlike the fixed numbers of the layout table.
        const int side = CalculateScale(60, scalefactory);
        QCOMPARE(spacer->size(), QSize(side, side));
        const QImage picture = spacer->upPicture().toImage();
        // Zero alpha at the centre shows that the spacer has a real picture which is fully
        // transparent.
        QCOMPARE(qAlpha(picture.pixel(side / 2, side / 2)), 0);
        // A freed number is taken again.
        bar.deleteItem(1u);
        // Index 1 held spacer2, so the new spacer, though added last, takes 2 and not 4.
        QCOMPARE(bar.addSpacerLast()->objectName(), QStringLiteral("spacer2"));
    }

    void lookups()
    {
        TButtonGroup bar(nullptr, "grp", HorizontalDirection, LeftAlignment, 5);
        TButtonImage* a = addSized(bar, QStringLiteral("btnA"), 20, 20, false);
        TButtonImage* b = addSized(bar, QStringLiteral("btnB"), 20, 20, false);
        // Positions just outside the list, -1 and count(), give null, so a caller must test the
        // pointer before using it.
        QVERIFY(!bar.getGroupItem(-1));
        QVERIFY(!bar.getGroupItem(bar.count()));
        QCOMPARE(bar.getItem(QStringLiteral("btnB")), b);
        // Names are compared with case.
        QVERIFY(!bar.getItem(QStringLiteral("btnb")));
        // The inverse index counts from the end, so 0 is the last item.
        QCOMPARE(bar.getItemInverse(0), b);
        QCOMPARE(bar.getItemPosition(QStringLiteral("btnA")), 0);
        QCOMPARE(bar.getItemPosition(QStringLiteral("none")), -1);
        // The same name again adds a second record of the same widget.
        QCOMPARE(bar.addButtonLast(QStringLiteral("btnA"), QString(), QStringLiteral("tip")), a);
        QCOMPARE(bar.count(), 3);
        // The record has its own text and spacing flag even though the widget is shared. The flag
        // is false when the add does not pass it.
        QCOMPARE(bar.getGroupItem(2)->widget, a);
        QCOMPARE(bar.getGroupItem(2)->text, QStringLiteral("tip"));
        QVERIFY(!bar.getGroupItem(2)->ignoreSpaceBetween);
    }

    // Releasing needs three things together: the bar's set-up option, a handler that answers true,
    // and an item allowed to be brought up. The steps build on each other, so the buttons' states
    // carry over from one to the next.
    void radioClickReleasesTheOthers()
    {
        TButtonGroup bar(nullptr, "grp", HorizontalDirection, LeftAlignment, 5);
        bar.setSetUpButtonsOnClick(true);
        QList<TButtonImage*> radios;
        for (int i = 0; i < 3; ++i) {
            TButtonImage* r = addSized(bar, QStringLiteral("rad%1").arg(i), 20, 20, false);
            r->SetType(QStringLiteral("RADIO"));
            r->setCanBringedUp(true);
            radios.append(r);
        }
        // Starts down like radios[1] but without setCanBringedUp(true), so the two differ in
        // whether a click elsewhere may release them.
        TButtonImage* fixed = addSized(bar, QStringLiteral("fixed"), 20, 20, false);
        fixed->SetStatus(QStringLiteral("DOWN"));
        radios[1]->SetStatus(QStringLiteral("DOWN"));

        bool answer = true;
        // The handler answers through the pointer while the signal is being emitted, and the bar
        // reads the answer afterwards. It captures answer by reference, so later steps change the
        // reply by assigning the variable.
        connect(&bar, &TButtonGroup::button_clicked, this, [&](TLabel*, bool* handled) { *handled = answer; });
        QSignalSpy clicked(&bar, &TButtonGroup::button_clicked);

        radios[0]->Click();
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(qvariant_cast<TLabel*>(clicked.at(0).at(0)), radios[0]);
        QVERIFY(radios[0]->Toggled());
        QVERIFY(!radios[1]->Toggled());
        QCOMPARE(radios[1]->status(), QStringLiteral("UP"));
        QVERIFY(fixed->Toggled());   // may not be brought up

        // An unhandled click releases nothing.
        answer = false;
        // This leaves radios[0] and radios[2] both down, which the image step below needs to show
        // that neither is released.
        radios[2]->Click();
        QVERIFY(radios[0]->Toggled());

        // An IMAGE item reports its click but never releases the others.
        answer = true;
        QTemporaryDir dir;
        const QString picture = dir.filePath(QStringLiteral("logo.png"));
        QImage logo(30, 12, QImage::Format_RGB32);
        logo.fill(Qt::darkGreen);
        QVERIFY(logo.save(picture));
        TLabel* image = bar.addImageLast(QStringLiteral("imgLogo"), picture, QString());
        image->SetType(QStringLiteral("IMAGE"));
        QCOMPARE(image->size(), QSize(30, 12));
        // A release without a press is enough for the label to report a click; the point (2, 2)
        // lies inside its 30 x 12 picture.
        QTest::mouseRelease(image, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
        QCOMPARE(qvariant_cast<TLabel*>(clicked.last().at(0)), image);
        QVERIFY(radios[0]->Toggled());
        QVERIFY(radios[2]->Toggled());
    }

    // The handler answers true and b may be brought up, but the bar's set-up option was not
    // switched on, so b stays down after the click. A direct setStatusToAllButtons() call does
    // bring it up.
    void clickWithoutSetUpKeepsTheOthers()
    {
        TButtonGroup bar(nullptr, "grp", HorizontalDirection, LeftAlignment, 5);
        TButtonImage* a = addSized(bar, QStringLiteral("a"), 20, 20, false);
        TButtonImage* b = addSized(bar, QStringLiteral("b"), 20, 20, false);
        a->SetType(QStringLiteral("RADIO"));
        b->setCanBringedUp(true);
        b->SetStatus(QStringLiteral("DOWN"));
        connect(&bar, &TButtonGroup::button_clicked, this, [](TLabel*, bool* handled) { *handled = true; });
        a->Click();
        QVERIFY(b->Toggled());
        bar.setStatusToAllButtons(QStringLiteral("UP"), QStringLiteral("a"));
        QVERIFY(!b->Toggled());
    }

    // deleteItem() takes the item out of the layout only. The widget remains a visible child where
    // it was, so after the deletion a and b share the position 10.
    void deletingAnItemKeepsItsWidget()
    {
        TButtonGroup bar(nullptr, "grp", HorizontalDirection, LeftAlignment, 10);
        bar.resize(300, 60);
        addSized(bar, QStringLiteral("a"), 50, 30, false);
        TButtonImage* b = addSized(bar, QStringLiteral("b"), 50, 30, false);
        TButtonImage* c = addSized(bar, QStringLiteral("c"), 50, 30, false);
        // The last add ran its layout before c had its picture, so the positions are settled here
        // first.
        bar.repositionElements();
        // isVisible() is true only when the parent is shown too.
        bar.show();
        // The unsigned literal selects the overload that takes a position; the other takes a name.
        // The remaining items close up at once, with no call to repositionElements().
        bar.deleteItem(0u);
        QCOMPARE(bar.count(), 2);
        QCOMPARE(bar.findChild<TButtonImage*>(QStringLiteral("a"))->pos(), QPoint(10, 15));
        QVERIFY(bar.findChild<TButtonImage*>(QStringLiteral("a"))->isVisible());
        QCOMPARE(b->x(), 10);
        QCOMPARE(c->x(), 70);
        // A position past the end and an unknown name are both ignored.
        bar.deleteItem(5u);
        bar.deleteItem(QStringLiteral("none"));
        QCOMPARE(bar.count(), 2);
        bar.deleteItem(QStringLiteral("c"));
        QCOMPARE(bar.count(), 1);
    }

    void movieItemTakesThePictureSize()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("wait.gif"));
        QVERIFY(packer::writeAnimatedGif(path, packer::makeSpinnerFrames(24, 4, Qt::blue), 10));
        TButtonGroup bar(nullptr, "grp", HorizontalDirection, LeftAlignment, 10);
        TMovie* movie = bar.addMovieLast(QStringLiteral("mvWait"), path, QString());
        QVERIFY(movie);
        QCOMPARE(movie->size(), QSize(24, 24));
        // As with buttons, adding a known name again returns the existing widget.
        QCOMPARE(bar.addMovieLast(QStringLiteral("mvWait"), path, QString()), movie);
        // A missing movie still gives an item, which draws nothing.
        TMovie* missing = bar.addMovieLast(QStringLiteral("mvMissing"), dir.filePath(QStringLiteral("none.gif")), QString());
        QVERIFY(missing && missing->isEmpty());
    }

    // With true the picture is scaled to the bar, so the bar needs its size beforehand; with false
    // the brush keeps the 4 x 4 original.
    void backgroundPicture()
    {
        TButtonGroup bar(nullptr, "grp", HorizontalDirection, LeftAlignment, 10);
        bar.resize(40, 20);
        QPixmap small(4, 4);
        small.fill(Qt::red);
        bar.setPaletteBackgroundPixmap(small, true);
        QCOMPARE(bar.palette().brush(QPalette::Window).texture().size(), QSize(40, 20));
        bar.setPaletteBackgroundPixmap(small, false);
        QCOMPARE(bar.palette().brush(QPalette::Window).texture().size(), QSize(4, 4));
    }

    void screenshot()
    {
        QTemporaryDir dir;
        // Writes a strip into the temporary folder and returns its path. The name is only read
        // during the call, so a temporary string will do.
        auto strip = [&](const char* name, packer::StripSymbol symbol, const QColor& face, int w) {
            const QString path = dir.filePath(QLatin1String(name));
            packer::writePng(path, packer::makeButtonStrip(w, 26, symbol, face));
            return path;
        };
        const QString wait = dir.filePath(QStringLiteral("attesa.gif"));
        QVERIFY(packer::writeAnimatedGif(wait, packer::makeSpinnerFrames(26, 8, QColor(0, 0, 160)), 10));
        const QPixmap background = QPixmap::fromImage(
            packer::makeWindowBackground(320, 240, QColor(236, 240, 248), QColor(150, 164, 196)));

        QWidget screen;
        screen.setFixedSize(320, 240);
        QPalette pal = screen.palette();
        pal.setBrush(QPalette::Window, QBrush(background));
        screen.setPalette(pal);
        screen.setAutoFillBackground(true);

        // Both bars are children of screen, which deletes them; the face check below also relies
        // on that direct parentage.
        auto* bottom = new TButtonGroup(&screen, "grpButtons", HorizontalDirection, CenterAlignment,
                                        CalculateScale(10, scalefactory));
        bottom->setGeometry(0, 200, 320, 40);
        bottom->setPostReposition(true);
        bottom->addButtonLast(QStringLiteral("btnOk"), strip("pok.png", packer::StripSymbol::Check, QColor(40, 140, 60), 60), QString());
        bottom->addButtonLast(QStringLiteral("btnBack"), strip("pa.png", packer::StripSymbol::Cross, QColor(190, 50, 40), 60), QString());
        bottom->addSpacerLast(false);
        bottom->addMovieLast(QStringLiteral("mvWait"), wait, QString());
        // Disabled so that the saved picture also shows a greyed face, which is checked by colour
        // below.
        bottom->addButtonLast(QStringLiteral("btnRetry"), strip("prip.png", packer::StripSymbol::Retry, QColor(40, 90, 180), 60), QString())
            ->EnableButton(false);
        bottom->repositionElements();

        auto* side = new TButtonGroup(&screen, "grpMenu", VerticalDirection, TopAlignment, CalculateScale(10, scalefactory));
        side->setGeometry(0, 0, 50, 200);
        side->setPostReposition(true);
        const packer::StripSymbol arrows[] = {packer::StripSymbol::ArrowUp, packer::StripSymbol::ArrowDown,
                                              packer::StripSymbol::Menu};
        for (int i = 0; i < 3; ++i) {
            TButtonImage* b = side->addButtonLast(QStringLiteral("btnSide%1").arg(i),
                strip(QStringLiteral("p%1.png").arg(i).toLatin1().constData(), arrows[i], QColor(70, 70, 90), 40), QString());
            b->SetType(QStringLiteral("RADIO"));
            // The first side button is shown pressed, so the colour check further down uses
            // btnSide1, which stays up.
            if (i == 0)
                b->SetStatus(QStringLiteral("DOWN"));
        }
        side->repositionElements();
        screen.show();
        const QString path = testsupport::screenshotPath(QStringLiteral("widgets_button_bars"));
        QVERIFY(screen.grab().save(path));

        // What the file shows: the window's picture between the bars, the
        // faces of the bottom buttons in their colours, the disabled one
        // greyed, and the side buttons.
        const QImage saved(path);
        QCOMPARE(saved.size(), QSize(320, 240));
        const QImage ground = background.toImage();
        // To the right of the 50 pixel side bar and above the bottom bar at y = 200, so only the
        // background is drawn here.
        const QPoint middle(180, 100);
        QVERIFY2(pixelcheck::near(saved.pixelColor(middle), ground.pixelColor(middle), 8),
                 qPrintable(pixelcheck::describe(saved, middle, ground.pixelColor(middle))));
        // A button's geometry is relative to its bar, so adding the bar's position gives window
        // coordinates. A name that is not found gives -1, which fails both the "> 50" checks and
        // the comparison with 0.
        const auto faceOf = [&](const char* name, QColor face) {
            auto* button = screen.findChild<TButtonImage*>(QLatin1String(name));
            return button ? pixelcheck::pixelsOf(saved, button->geometry().translated(button->parentWidget()->pos()),
                                                 face, 12)
                          : -1;
        };
        QVERIFY(faceOf("btnOk", QColor(40, 140, 60)) > 50);
        QVERIFY(faceOf("btnBack", QColor(190, 50, 40)) > 50);
        // The two checks belong together: no pixel near the button's own blue is left, and the
        // grey has taken its place.
        QCOMPARE(faceOf("btnRetry", QColor(40, 90, 180)), 0);
        QVERIFY(faceOf("btnRetry", QColor(170, 170, 170)) > 50);
        QVERIFY(faceOf("btnSide1", QColor(70, 70, 90)) > 50);
    }
};

QTEST_MAIN(TestButtonGroup)
#include "tst_buttongroup.moc"
