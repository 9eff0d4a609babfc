// Parameter table: the 500-row limit, insert counts, bars, selection of
// inactive rows, pointer rows, manual update, scrolling and clearing, the
// picture dropped while hidden.

#include "tests/support/dialogfixture.h"
#include "widgets/tparameterlist.h"

#include <QScrollBar>
#include <QSignalSpy>

namespace {
// Matched exactly by countFillPixels(), so a test that counts bar pixels must pass this same
// colour to setProgressColors().
const QColor kFill(0, 0, 255);

// Counts along the single pixel line y, from fromX to the right edge. The line must lie inside the
// image, as y is not checked here.
int countFillPixels(const QImage& image, int y, int fromX)
{
    int n = 0;
    for (int x = fromX; x < image.width(); ++x)
        if (QColor(image.pixel(x, y)) == kFill)
            ++n;
    return n;
}

// Looks at the lines top to bottom, both included, and stops at the image's end. The thresholds
// accept shades of red, as smoothed glyph edges are not pure red. A red frame line counts as well
// as text.
bool hasRedText(const QImage& image, int top, int bottom)
{
    for (int y = top; y <= bottom && y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c(image.pixel(x, y));
            if (c.red() > 200 && c.green() < 80 && c.blue() < 80)
                return true;
        }
    return false;
}

// The thin panel frame takes one pixel a side, so the rows get w - 2 pixels: 238 of the default
// 240. The table is returned hidden; tests that read its picture call show() first.
std::unique_ptr<TParameterList> makeTable(int w = 240, int h = 120)
{
    auto t = std::make_unique<TParameterList>(nullptr, "prlistParametri", 0, 0, w, h, 2);
    t->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    QPalette pal = t->palette();
    pal.setColor(QPalette::Window, Qt::white);
    t->setPalette(pal);
    return t;
}
} // namespace

class TestParameterList : public dialogtest::DialogTest
{
    Q_OBJECT
private slots:
    // An insert returns the index of the table's last row, not the number of rows added: 7 rows
    // into an empty table give 6. A count of 0 adds nothing and still returns that index, which is
    // -1 while the table is empty.
    void insertCounts()
    {
        auto t = makeTable();
        QCOMPARE(t->InsertSmartItem(QStringLiteral("x"), QString(), 0), -1);
        QCOMPARE(t->Count(), 0);
        QCOMPARE(t->InsertSmartItem(QStringLiteral("Giri motore"), QStringLiteral("rpm"), 7), 6);
        QCOMPARE(t->Count(), 7);
        QCOMPARE(t->InsertSmartItem(QStringLiteral("x"), QString(), 0), 6);
        // Here the second argument is the unit, while InsertSmartItem() takes the long description
        // in that place. The new row follows the seven before it, so it gets index 7, and its
        // value stays empty until it is updated.
        QCOMPARE(t->InsertItem(QStringLiteral("Temperatura"), QStringLiteral("°C"), QStringLiteral("T"), 1), 7);
        QCOMPARE(t->GetUnit(7), QStringLiteral("°C"));
        QCOMPARE(t->GetValue(7), QString());
        QCOMPARE(t->GetLongDescription(6), QStringLiteral("rpm"));
        // Row 8 is one past the end: reading outside the table gives an empty string.
        QCOMPARE(t->GetDescription(8), QString());
        QCOMPARE(t->GetDescription(-1), QString());
    }

    // 498 rows fill indexes 0 to 497. Of the 5 rows asked for next, two fit, at 498 and 499, and
    // the call returns 499, so a caller learns of the shortened batch from the index and not from
    // an error.
    void refusesRow501()
    {
        auto t = makeTable();
        QCOMPARE(t->InsertSmartItem(QStringLiteral("riga"), QString(), 498), 497);
        // A batch that would pass the end stops at the last row.
        QCOMPARE(t->InsertSimpleItem(QStringLiteral("coda"), QStringLiteral("1"), QString(), 5), 499);
        QCOMPARE(t->Count(), 500);
        QCOMPARE(t->GetValue(499), QStringLiteral("1"));
        QCOMPARE(t->GetValue(497), QString());

        // In a full table each kind of insert answers -1, unlike a count of 0, which returns the
        // last index. The checks after them make sure that row 499 was not overwritten by a
        // refused insert.
        QCOMPARE(t->InsertSmartItem(QStringLiteral("501"), QString(), 1), -1);
        QCOMPARE(t->InsertSimpleItem(QStringLiteral("501"), QStringLiteral("v"), QString(), 1), -1);
        QCOMPARE(t->InsertItem(QStringLiteral("501"), QStringLiteral("u"), QString(), 1), -1);
        QCOMPARE(t->InsertIstogramItem(QStringLiteral("501"), QString(), QStringLiteral("u"), 0, 1), -1);
        QCOMPARE(t->InsertIstogramSimpleItem(QStringLiteral("501"), QString(), QStringLiteral("1"), 0, 1), -1);
        QCOMPARE(t->InsertIstogramSmartItem(QStringLiteral("501"), QString(), 0, 1), -1);
        QCOMPARE(t->Count(), 500);
        QCOMPARE(t->GetDescription(499), QStringLiteral("coda"));
        QCOMPARE(t->GetValue(499), QStringLiteral("1"));
        QVERIFY(!t->verticalScrollBar()->isHidden());
    }

    // The filled share is (value - min) / (max - min), kept between 0 and 1. For 0 on -50..50 that
    // is 50 / 100, half the bar; 80 on 0..50 would be 1.6 and is drawn full; -60 on -50..50 would
    // be -0.1 and is drawn empty.
    void barOfValueZeroOnMinus50To50IsHalf()
    {
        auto t = makeTable();
        t->setProgressColors(Qt::white, kFill);
        t->InsertIstogramSimpleItem(QStringLiteral("Anticipo"), QString(), QStringLiteral("0"), -50, 50);
        t->InsertIstogramSimpleItem(QStringLiteral("Sonda"), QString(), QStringLiteral("n.d."), -50, 50);
        t->InsertIstogramSimpleItem(QStringLiteral("Carico"), QString(), QStringLiteral("80"), 0, 50);
        t->InsertIstogramSimpleItem(QStringLiteral("Sotto"), QString(), QStringLiteral("-60"), -50, 50);
        t->show();
        // Taken after show(), because a hidden table keeps no picture.
        const QImage image = t->buffer().toImage();
        const int L = t->frameWidth();
        const int W = t->width() - 2 * L;
        const int step = t->getIstogramItemHeight();
        const int fh = t->getItemHeight() - 2;
        // A bar row is step pixels high, with its text line on top and the bar below. The line
        // sampled lies fh + 2 pixels under the row's top, which is inside the bar.
        auto barLine = [&](int row) { return L + row * step + fh + 2; };
        // The bar's inside starts 2 pixels from the row's edge and ends 2 before the other, hence
        // W - 4. At the default width W is 238, the inside 234, and half of it 117 pixels.
        QCOMPARE(countFillPixels(image, barLine(0), L + 2), (W - 4) / 2);
        QCOMPARE(countFillPixels(image, barLine(1), L + 2), 0);   // no number: empty
        QCOMPARE(countFillPixels(image, barLine(2), L + 2), W - 4); // above the top: full
        QCOMPARE(countFillPixels(image, barLine(3), L + 2), 0);   // below the minimum: empty
        QVERIFY(dialogtest::saveScreen(t.get(), QStringLiteral("parameterlist_bars")));
    }

    // With minimum and maximum both 0 the range is 0 and the share of the bar has no divisor. Such
    // a bar must be drawn empty, even though the value 5 lies above the maximum.
    void barWithoutRangeStaysEmpty()
    {
        auto t = makeTable();
        t->setProgressColors(Qt::white, kFill);
        t->InsertIstogramSimpleItem(QStringLiteral("Vuoto"), QString(), QStringLiteral("5"), 0, 0);
        t->show();
        const int L = t->frameWidth();
        // The same line as barLine(0) in the test above, since fh + 2 is the item height.
        QCOMPARE(countFillPixels(t->buffer().toImage(), L + t->getItemHeight(), L + 2), 0);
    }

    // Without a call to setSelectable() a new selection replaces the old one. Choosing the
    // inactive row 5 takes the mark off row 2 but marks nothing: Selected() stays at 2, and the
    // signal carries 2, not 5. Code that listens to itemSelected must not take its argument for
    // the row that was asked for.
    void singleSelectionOfAnInactiveRow()
    {
        auto t = makeTable();
        t->InsertSmartItem(QStringLiteral("riga"), QString(), 8);
        t->setSelected(2);
        QVERIFY(t->isSelected(2));
        t->setActive(5, false);
        // Created after row 2 was selected, so the one signal counted belongs to the attempt on
        // row 5.
        QSignalSpy selected(t.get(), &TParameterList::itemSelected);
        t->setSelected(5);
        QVERIFY(!t->isSelected(2));
        QVERIFY(!t->isSelected(5));
        QCOMPARE(t->Selected(), 2);
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.at(0).at(0).toInt(), 2);

        t->setSelected(3);
        QCOMPARE(t->Selected(), 3);
        // Switching off the row that is selected drops the selection as well, both the mark and
        // the index.
        t->setActive(3, false);
        QCOMPARE(t->Selected(), -1);
        QVERIFY(!t->isSelected(3));
        // Out of range and mode 0 do nothing.
        t->setSelected(8);
        t->setSelected(-1);
        QCOMPARE(t->Selected(), -1);
        t->setSelectable(0);
        t->setSelected(1);
        QCOMPARE(t->Selected(), -1);
    }

    // In mode 2 rows are marked independently and a second call on a marked row takes the mark off
    // again. That second call emits itemDeselected, so the three itemSelected signals are those
    // for rows 1, 3 and 4.
    void multipleSelectionToggles()
    {
        auto t = makeTable();
        t->setSelectable(2);
        t->InsertSmartItem(QStringLiteral("riga"), QString(), 5);
        t->setActive(4, false);
        QSignalSpy selected(t.get(), &TParameterList::itemSelected);
        QSignalSpy deselected(t.get(), &TParameterList::itemDeselected);
        t->setSelected(1);
        t->setSelected(3);
        QVERIFY(t->isSelected(1) && t->isSelected(3));
        t->setSelected(1);
        QVERIFY(!t->isSelected(1));
        QCOMPARE(deselected.count(), 1);
        // An inactive row is reported although it stays unmarked.
        t->setSelected(4);
        QVERIFY(!t->isSelected(4));
        QCOMPARE(selected.count(), 3);
        // In this mode the signal carries the inactive row itself, whereas single selection
        // reports the row selected before.
        QCOMPARE(selected.last().at(0).toInt(), 4);
    }

    // Row n covers the lines from L + n * step to L + (n + 1) * step - 1. The active row 0 serves
    // as the control: it proves that highlighting does paint red, so the missing red in row 1
    // comes from its being inactive.
    void highlightedInactiveRowIsNotRed()
    {
        auto t = makeTable();
        t->InsertSmartItem(QStringLiteral("ATTIVO"), QString(), 1);
        t->InsertSmartItem(QStringLiteral("SPENTO"), QString(), 1);
        t->show();
        const int L = t->frameWidth();
        const int step = t->getItemHeight();
        t->highlightItem(0, true);
        t->setActive(1, false);
        t->highlightItem(1, true);
        const QImage image = t->buffer().toImage();
        QVERIFY(hasRedText(image, L, L + step - 1));
        QVERIFY(!hasRedText(image, L + step, L + 2 * step - 1));
    }

    // Red on the blue fill of a ticked row cannot be read: under the cursor
    // its text keeps the selected colour, and the red goes to its frame.
    void tickedRowUnderTheCursorIsReadable()
    {
        auto t = makeTable();
        t->setColorItems(QColor(255, 255, 255), QColor(0, 0, 235), QColor(0, 0, 0), QColor(255, 255, 255));
        t->InsertSmartItem(QStringLiteral("[S]  Spia avaria"), QString(), 2);
        t->show();
        const int L = t->frameWidth();
        const int step = t->getItemHeight();
        // The row is ticked first and highlighted second, so the highlight is painted over a row
        // that is already filled.
        t->selectIt(0);
        t->highlightItem(0, true);
        const QImage image = t->buffer().toImage();
        // Leaves out 2 pixels on every side of the row, so that the red frame is not counted with
        // the text.
        const QRect inside(L + 2, L + 2, image.width() - 2 * L - 4, step - 4);
        int red = 0;
        int white = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x) {
                const QColor c(image.pixel(x, y));
                red += c.red() > 200 && c.green() < 80 && c.blue() < 80 ? 1 : 0;
                white += c.red() > 200 && c.green() > 200 && c.blue() > 200 ? 1 : 0;
            }
        // No red inside, but some white: the text is still drawn and did not simply vanish along
        // with the red.
        QCOMPARE(red, 0);
        QVERIFY(white > 0);
        // The top line of the row alone, where the red frame runs.
        QVERIFY(hasRedText(image, L, L));
        QCOMPARE(t->paintedTexts().first().text, QStringLiteral("[S]  Spia avaria"));
    }

    // A row owns its lower boundary line, so the row under the pointer is (y - L - 1) / step in
    // whole numbers. At y = L + step that is (step - 1) / step = 0, and one pixel further down it
    // is step / step = 1.
    void pointerSelectsTheUpperRowOnTheBoundary()
    {
        auto t = makeTable();
        t->InsertSmartItem(QStringLiteral("riga"), QString(), 4);
        t->show();
        const int L = t->frameWidth();
        const int step = t->getItemHeight();
        QTest::mouseClick(t.get(), Qt::LeftButton, {}, QPoint(20, L + step));
        QCOMPARE(t->Selected(), 0);
        QTest::mouseClick(t.get(), Qt::LeftButton, {}, QPoint(20, L + step + 1));
        QCOMPARE(t->Selected(), 1);
        // Below the last row nothing changes.
        QTest::mouseClick(t.get(), Qt::LeftButton, {}, QPoint(20, L + 5 * step));
        QCOMPARE(t->Selected(), 1);
    }

    // A new value is stored at once in either mode; with manual update on, the picture waits for
    // updateBufferData(). GetValue() can therefore be ahead of what is on screen.
    void manualUpdatePaintsOnRequest()
    {
        auto t = makeTable();
        t->InsertSimpleItem(QStringLiteral("Giri"), QStringLiteral("800"), QString(), 1);
        t->show();
        const QImage before = t->buffer().toImage();
        // Writing the value that is already there must leave the picture as it was.
        t->UpdateValue(0, QStringLiteral("800"));
        QCOMPARE(t->buffer().toImage(), before);
        t->setManualUpdate(true);
        t->UpdateValue(0, QStringLiteral("3500"));
        QCOMPARE(t->GetValue(0), QStringLiteral("3500"));
        QCOMPARE(t->buffer().toImage(), before);
        t->updateBufferData(false);
        QVERIFY(t->buffer().toImage() != before);
    }

    // Highlighting scrolls just far enough to bring the row into view. Going down, row 12 becomes
    // the last visible one: with 4 rows visible, for example, the top row is 12 - 4 + 1 = 9. Going
    // up, row 2 becomes the top row itself.
    void scrollingAndClearing()
    {
        auto t = makeTable(240, 60);
        t->InsertSmartItem(QStringLiteral("riga"), QString(), 20);
        t->show();
        const int vis = t->visibleRows();
        QVERIFY(vis > 0 && vis < 20);
        QVERIFY(!t->verticalScrollBar()->isHidden());
        // The scroll bar counts rows, not pixels, and its maximum is the top row at which the last
        // row is just in view.
        QCOMPARE(t->verticalScrollBar()->maximum(), 20 - vis);
        t->highlightItem(12, true);
        QCOMPARE(t->topRow(), 12 - vis + 1);
        t->highlightItem(12, false);
        t->highlightItem(2, true);
        QCOMPARE(t->topRow(), 2);
        // Clearing must also reset the scroll position and the selection, which would otherwise
        // point at rows that are gone.
        t->Clear();
        QCOMPARE(t->Count(), 0);
        QCOMPARE(t->Selected(), -1);
        QCOMPARE(t->topRow(), 0);
        QVERIFY(t->verticalScrollBar()->isHidden());
    }

    // The first table never goes through hiding and gives the picture to expect. The second
    // reaches the same rows and values by changes made while hidden, so any difference is a change
    // that was lost.
    void hiddenTableHoldsNoPictureAndShowsItsChanges()
    {
        auto fresh = makeTable();
        fresh->InsertSimpleItem(QStringLiteral("Giri"), QStringLiteral("3500"), QString(), 1);
        fresh->InsertSimpleItem(QStringLiteral("Carico"), QStringLiteral("40"), QString(), 1);
        fresh->show();
        const QImage expected = fresh->buffer().toImage();

        auto t = makeTable();
        t->InsertSimpleItem(QStringLiteral("Giri"), QStringLiteral("800"), QString(), 1);
        t->show();
        t->hide();
        QVERIFY(t->buffer().isNull());
        // Changed, added and grabbed while hidden: the grab and the shown
        // table are the table as it is now.
        t->UpdateValue(0, QStringLiteral("3500"));
        t->InsertSimpleItem(QStringLiteral("Carico"), QStringLiteral("40"), QString(), 1);
        // QImage compares unequal when the pixel formats differ, and a grab need not have the
        // buffer's format, so it is converted first.
        QCOMPARE(t->grab().toImage().convertToFormat(expected.format()), expected);
        // Grabbed again after another change while still hidden.
        t->UpdateValue(1, QStringLiteral("41"));
        // Must differ, or the grab would be showing an earlier picture instead of the new value.
        QVERIFY(t->grab().toImage().convertToFormat(expected.format()) != expected);
        t->UpdateValue(1, QStringLiteral("40"));
        QCOMPARE(t->grab().toImage().convertToFormat(expected.format()), expected);
        // The grabs painted the table without leaving a picture behind in the hidden widget.
        QVERIFY(t->buffer().isNull());
        t->show();
        QCOMPARE(t->buffer().toImage(), expected);
        // A row painted on its own afterwards lands on the same picture.
        t->UpdateValue(1, QStringLiteral("41"));
        t->UpdateValue(1, QStringLiteral("40"));
        QCOMPARE(t->buffer().toImage(), expected);
    }

    // Rows are counted by the table's whole height: the last one counted
    // can reach behind the bottom frame, which hides its foot. The table
    // says so of that row alone, and of none when its rows have the room.
    void rowBehindTheBottomFrameIsReportedCut_data()
    {
        // The rows start below the top frame of 2 pixels and need 3 * step. With no extra height
        // the contents are 4 pixels shorter than that, so the third row loses its foot. An extra 2
        // * 2 pays for both frames and the three rows fit exactly.
        QTest::addColumn<int>("extra");   // pixels beyond three rows' height
        QTest::addColumn<bool>("cut");
        QTest::newRow("three rows' height") << 0 << true;
        QTest::newRow("room for the frame") << 2 * 2 << false;
    }

    void rowBehindTheBottomFrameIsReportedCut()
    {
        QFETCH(int, extra);
        QFETCH(bool, cut);
        // The height of the table under test depends on the row height, so a first table is made
        // just to measure it.
        auto probe = makeTable();
        probe->setLineWidth(2);
        const int L = probe->frameWidth();
        QCOMPARE(L, 2);
        const int step = probe->getItemHeight();
        auto t = makeTable(240, 3 * step + extra);
        t->setLineWidth(2);
        for (int row = 0; row < 3; ++row)
            t->InsertSimpleItem(QStringLiteral("Giri motore"), QStringLiteral("850"), QString(), 1);
        t->show();
        QCOMPARE(t->visibleRows(), 3);
        const QList<TPaintedText> texts = t->paintedTexts();
        // Three rows with two texts each, the description and the value.
        QCOMPARE(texts.size(), 6);
        QStringList cutRows;
        for (const TPaintedText& text : texts) {
            // The reported rectangle of a cut text is clipped to the contents and does not reach
            // into the frame.
            QVERIFY(t->contentsRect().contains(text.rect));
            if (text.cut)
                cutRows << QString::number(text.rect.top() / step);
        }
        QCOMPARE(cutRows, cut ? QStringList({QStringLiteral("2"), QStringLiteral("2")}) : QStringList());
    }

    // The three columns share out the inner width without a rest: 124 + 44 + 32 = 200. For a row
    // that does not exist the width is 0.
    void columnWidths()
    {
        auto t = makeTable(202, 60);   // inner width 200 with the panel frame
        t->InsertItem(QStringLiteral("Pressione"), QStringLiteral("bar"), QString(), 1);
        QCOMPARE(t->getLabelDescriptionWidth(0), 124);
        QCOMPARE(t->getLabelValueWidth(0), 44);
        QCOMPARE(t->getLabelUnitWidth(0), 32);
        QCOMPARE(t->getLabelUnitWidth(1), 0);
    }

    // Compares no pixels; it saves a picture of the row kinds together for a person to look at.
    void screen()
    {
        auto t = makeTable(300, 150);
        t->setFont(*fc->getFont(QStringLiteral("Arial"), 6, 75, false));
        t->setColorItems(QColor(255, 255, 255), QColor(0, 0, 235), QColor(0, 0, 0), QColor(255, 255, 255));
        t->setProgressColors(Qt::white, QColor(0, 160, 60));
        t->InsertItem(QStringLiteral("Giri motore"), QStringLiteral("rpm"), QString(), 1);
        // InsertItem() takes no value, so it is filled in afterwards by row index. The indexes
        // follow the order of the inserts: the bar inserted fourth is row 3.
        t->UpdateValue(0, QStringLiteral("850"));
        t->InsertItem(QStringLiteral("Temperatura liquido"), QStringLiteral("°C"), QString(), 1);
        t->UpdateValue(1, QStringLiteral("87"));
        t->InsertSimpleItem(QStringLiteral("Stato compressore"), QStringLiteral("SPENTO"), QString(), 1);
        t->InsertIstogramItem(QStringLiteral("Tensione batteria"), QString(), QStringLiteral("V"), 0, 16);
        t->UpdateValue(3, QStringLiteral("12.6"));
        t->InsertSmartItem(QStringLiteral("Codice motore"), QString(), 1);
        t->setSelected(1);
        t->show();
        t->updateBufferData(true);
        QVERIFY(dialogtest::saveScreen(t.get(), QStringLiteral("parameterlist_rows")));
    }
};

QTEST_MAIN(TestParameterList)
#include "tst_parameterlist.moc"
