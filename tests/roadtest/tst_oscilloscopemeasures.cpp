// Oscilloscope measure layer: the value labels with their texts, sides and
// fonts and the difference readout; thresholds, measure-line markers and
// value lines as pixels; the setters' change tests and signals; dragging
// the measure lines with the pointer across bands; damaged input.

#include "core/util.h"
#include "roadtest/toscilloscope.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/pixelcheck.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {
// The set, line and threshold colours all differ from one another, so a pixel count in one colour
// speaks for a single element. A new colour must stay distinct from the others too.
const QColor kMeasureColours[4] = {QColor(230, 40, 40), QColor(40, 200, 60), QColor(60, 90, 240), QColor(220, 60, 220)};
const QColor kLine1(250, 160, 0);
const QColor kLine2(0, 220, 220);
const QColor kLow(120, 255, 120);
const QColor kHigh(255, 120, 200);
constexpr int kColumns = 21;   // X axis 0..20: a position is a column

// Null events reach the handlers only from inside the class.
class ProbeChart : public TOscilloscope
{
public:
    using TOscilloscope::TOscilloscope;
    using TOscilloscope::mouseMoveEvent;
    using TOscilloscope::mousePressEvent;
    using TOscilloscope::mouseReleaseEvent;
};

QStringList textsOf(const TOscilloscope& chart)
{
    QStringList texts;
    for (const TOscilloscope::MeasureText& t : chart.measureTexts())
        texts << t.text;
    return texts;
}

}

// Each test builds its own chart with makeChart(), sets up lines or thresholds, and then reads
// back the label list, the parameter block, the signals or the painted pixmaps. Labels and pixels
// are read after paint(nullptr, nullptr), since a setter alone does not bring an image taken
// earlier up to date.
class TestOscilloscopeMeasures : public QObject
{
    Q_OBJECT
private:
    dialogtest::Environment env;
    // Owned here and replaced by makeChart(). As a member declared after env it is destroyed
    // before it, and cleanup() has already emptied it by then.
    std::unique_ptr<ProbeChart> chart;

    // Builds a fresh chart in place of the last one; the reference returned holds until cleanup()
    // or the next call. Every set gets X from 0 to 20, Y from lo to hi and two decimals, which is
    // why the expected labels read like "40.00".
    ProbeChart& makeChart(uint sets, bool separate, float lo = 0.0f, float hi = 100.0f)
    {
        chart = std::make_unique<ProbeChart>(nullptr, "frmMeasures");
        // The count comes before the loop below, because a setter called for a set past the count
        // stores nothing.
        chart->setDataSets(sets);
        chart->setSize(100, kColumns);
        chart->setShowSeparateDataSets(separate);
        for (uint s = 0; s < sets; ++s) {
            chart->setDataSetColor(s, kMeasureColours[s % 4]);
            chart->setAxisValues(0, 0.0f, float(kColumns - 1), s);
            chart->setAxisValues(1, lo, hi, s);
            chart->setDataSetDigits(2, s);
        }
        chart->resize(320, 240);
        chart->show();
        // QVERIFY ends in a plain return, which a function returning a reference cannot have, so a
        // chart that is not exposed only gives a warning and the test goes on.
        if (!QTest::qWaitForWindowExposed(chart.get()))
            qWarning("chart not exposed");
        return *chart;
    }

    // Fills the columns 0 to last, last included. With last = 10 the columns 11 to 20 stay without
    // data, which the row "outside the filled columns" needs.
    static void fill(TOscilloscope& c, uint set, int last, float value)
    {
        for (int col = 0; col <= last; ++col)
            c.setData(set, col, value);
    }

    // The column of a position on the chart, as the lines are drawn.
    static int columnOf(const TOscilloscope& c, float position, uint set = 0)
    {
        // Adding 0.5 before the cut rounds to the nearest pixel. With the plot's left edge at 30
        // and 12.4 pixels per unit, position 5 gives 30 + 62 + 0.5, so column 92.
        return int(std::trunc(c.plotArea().left() + double(position) * c.params().pixelsPerUnit(0, set) + 0.5));
    }

    // The row of a value in the layer image. The last argument is a shift in pixels, not a band
    // number: the second band is reached by passing the height of one band. lo and hi must differ,
    // as their difference is the divisor.
    static int rowOf(const TOscilloscope& c, float value, float lo, float hi, int band = 0)
    {
        const QRect p = c.plotArea();
        // Values outside the axis end on its edge. With a height of 200 and an axis from 0 to 100,
        // the value 30 lies 60 pixels up, and 130 is held at 200.
        const double off = std::clamp((value - lo) * p.height() / double(hi - lo), 0.0, double(p.height()));
        // QRect::bottom() is the last row inside the rectangle, so the 1 leads to the edge under
        // it, from which the offset counts up. A value at hi therefore lands on the plot's top
        // row.
        return int(std::trunc(p.bottom() + 1 - off + band + 0.5));
    }

    // A copy of the layer that carries the thresholds, markers and value lines. It does not follow
    // later paints, so tests take it again after each one they want to check.
    QImage layer() const { return chart->axesPixmap().toImage(); }

    // The pointer's three steps, sent as the window system would.
    void press(const QPoint& at) { QTest::mousePress(chart.get(), Qt::LeftButton, Qt::NoModifier, at); }
    // Sent directly, so the handler has run when the call returns and the signal count can be read
    // on the next line.
    void moveTo(const QPoint& at)
    {
        // A move has no button of its own, but reports the left one as held. That stays so even in
        // a move sent after release(), so there only the chart's own selection can tell that the
        // drag is over.
        QMouseEvent e(QEvent::MouseMove, QPointF(at), chart->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(chart.get(), &e);
    }
    void release(const QPoint& at) { QTest::mouseRelease(chart.get(), Qt::LeftButton, Qt::NoModifier, at); }

private slots:
    void initTestCase() { QVERIFY(env.setUp(1)); }
    // Runs after every test and every data row, failed ones too. A failure between press and
    // release leaves the pointing hand on the application's cursor stack, where it would mislead
    // the next cursor check, so the stack is emptied.
    void cleanup()
    {
        chart.reset();
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }

    void labelTexts_data()
    {
        QTest::addColumn<float>("position1");
        QTest::addColumn<float>("sample1");
        QTest::addColumn<float>("position2");   // below 0: line 2 hidden
        QTest::addColumn<float>("sample2");
        QTest::addColumn<int>("lastFilled");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<float>("value1");
        QTest::addColumn<int>("emptyColumn");   // below 0: none

        QTest::newRow("values and their difference")
            << 2.0f << 40.0f << 4.0f << 25.0f << 20 << QStringList{"40.00", "diff=15.00", "25.00"} << 40.0f << -1;
        // The dashes alone: no number a mechanic could take for a reading.
        QTest::newRow("no reading under line 1")
            << 12.4f << -1000.0f << -1.0f << 0.0f << 20 << QStringList{"---"} << 0.0f << -1;
        QTest::newRow("no reading under line 2: no difference")
            << 2.0f << 40.0f << 4.0f << -1000.0f << 20 << QStringList{"40.00", "---"} << 40.0f << -1;
        // Negative zero must print without its sign, since "-0.00" would look like a reading below
        // zero.
        QTest::newRow("negative zero") << 3.0f << -0.0f << -1.0f << 0.0f << 20 << QStringList{"0.00"} << 0.0f << -1;
        // Column 15 lies past the last filled one, 10, so the 40 in this row is not stored and the
        // line finds no sample.
        QTest::newRow("outside the filled columns")
            << 15.0f << 40.0f << -1.0f << 0.0f << 10 << QStringList{"---"} << 0.0f << -1;
        // The sample 40 is in the cell, but column 5 is marked empty; the mark wins, and both the
        // label and the value read as no reading.
        QTest::newRow("on an empty column, its cell filled")
            << 5.0f << 40.0f << -1.0f << 0.0f << 20 << QStringList{"---"} << 0.0f << 5;
    }

    void labelTexts()
    {
        QFETCH(float, position1);
        QFETCH(float, sample1);
        QFETCH(float, position2);
        QFETCH(float, sample2);
        QFETCH(int, lastFilled);
        // Wide enough for the no-reading mark to be stored as it is.
        TOscilloscope& c = makeChart(1, false, -2000.0f, 100.0f);
        c.paint(nullptr, nullptr);
        fill(c, 0, lastFilled, 10.0f);
        if (std::lround(position1) <= lastFilled)
            c.setData(0, int(std::lround(position1)), sample1);
        c.setVerticalMeasureLine1(position1, 0, kLine1);
        c.showVerticalMeasureLine1(0);
        if (position2 >= 0.0f) {
            c.setData(0, int(std::lround(position2)), sample2);
            c.setVerticalMeasureLine2(position2, 0, kLine2);
            c.showVerticalMeasureLine2(0);
        }
        QFETCH(int, emptyColumn);
        // Rows without an empty column pass -1 here as well; their texts hold only if that marks
        // none of the columns they read.
        c.setEmptyColumn(emptyColumn, true);
        c.params().setVerticalMeasureLine1Value(77.0f, 0);   // replaced by the rebuild
        c.paint(nullptr, nullptr);
        QTEST(textsOf(c), "texts");
        // The rows expect 40 or 0, so a 77 left over from before the paint fails.
        QTEST(c.verticalMeasureLine1Value(0), "value1");
    }

    void labelSidesAndFonts()
    {
        TOscilloscope& c = makeChart(1, false);
        c.paint(nullptr, nullptr);
        fill(c, 0, 20, 50.0f);
        c.setVerticalMeasureLine1(2.0f, 0, kLine1);
        c.setVerticalMeasureLine2(18.0f, 0, kLine2);
        c.showVerticalMeasureLine1(0);
        c.showVerticalMeasureLine2(0);
        c.paint(nullptr, nullptr);
        QVERIFY(dialogtest::saveScreen(&c, QStringLiteral("oscilloscope-measure-labels")));
        QCOMPARE(textsOf(c), (QStringList{"50.00", "diff=0.00", "50.00"}));
        const TOscilloscope::MeasureText& left = c.measureTexts().first();
        const TOscilloscope::MeasureText& right = c.measureTexts().last();
        // The usual 0.5 for rounding plus a gap of two pixels. At 12.4 pixels per unit the line is
        // in column 25 from the plot's left edge and its label starts at 27.
        QCOMPARE(left.box.left(), c.plotArea().left() + int(std::trunc(2.0 * c.params().pixelsPerUnit(0, 0) + 2.5)));
        QVERIFY(right.box.right() < columnOf(c, 18.0f));
        // Measured before the next paint, which builds the texts anew; left and right are not used
        // after it.
        const int small = QFontMetrics(left.font).height();

        c.hideVerticalMeasureLine2(0);
        c.paint(nullptr, nullptr);
        QCOMPARE(textsOf(c), QStringList{"50.00"});
        QVERIFY2(QFontMetrics(c.measureTexts().first().font).height() > small,
                 "one line alone has the large label font");
    }

    // As the road test shows them: three bands with titles, units and a
    // curve near the top. Each value label stands clear of every other text
    // and no curve runs through it.
    void valueLabelsStandFree_data()
    {
        QTest::addColumn<float>("position");
        QTest::addColumn<float>("sample");
        QTest::newRow("at the start, high") << 0.0f << 3900.0f;
        QTest::newRow("past the middle, high") << 15.0f << 4100.0f;
        QTest::newRow("low") << 3.0f << 200.0f;
    }

    void valueLabelsStandFree()
    {
        QFETCH(float, position);
        QFETCH(float, sample);
        TOscilloscope& c = makeChart(3, true, 0.0f, 4239.0f);
        // The small size crowds titles, units and labels together, so a label put down without
        // regard to the rest would overlap something.
        c.resize(188, 138);
        const char* titles[3] = {"Giri motore", "Temp. liquido", "Pressione collettore"};
        const char* units[3] = {"giri/min", "\u00b0C", "kPa"};
        for (uint s = 0; s < 3; ++s) {
            c.setTitle(s, QString::fromUtf8(titles[s]));
            c.setAxisTitle(0, QStringLiteral("s"), s);
            c.setAxisTitle(1, QString::fromUtf8(units[s]), s);
            // The curve zigzags between the sample and 0.8 of it, for example 3900 and 3120, so it
            // crosses a range of rows beside the line. Column 0 is even and reads 3120 in the
            // first row; columns 15 and 3 are odd and read the full sample.
            for (int col = 0; col < kColumns; ++col)
                c.setData(s, col, col % 2 ? sample : sample * 0.8f);
        }
        // Joined, the line set and shown on set 0 appears in the other bands too, hence the three
        // labels expected below.
        c.setJoinVerticalMeasureLine1(true);
        c.setVerticalMeasureLine1(position, 0, kLine1);
        c.showVerticalMeasureLine1(0);
        c.paint(nullptr, nullptr);
        QVERIFY(dialogtest::saveScreen(&c, QStringLiteral("oscilloscope-free-labels")));

        QCOMPARE(c.measureTexts().size(), 3);
        const QList<TPaintedText> texts = c.paintedTexts();
        // Every pair is tested once. Only the first box is shrunk, by one pixel on each side:
        // boxes covering columns 10 to 20 and 20 to 30 pass, while an overlap of two columns
        // fails.
        for (int i = 0; i < texts.size(); ++i)
            for (int j = i + 1; j < texts.size(); ++j)
                // Boxes rounded outwards may share a pixel's edge.
                QVERIFY2(!texts.at(i).rect.adjusted(1, 1, -1, -1).intersects(texts.at(j).rect),
                         qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 over %6 at %7,%8 %9x%10").arg(texts.at(i).text).arg(texts.at(i).rect.x()).arg(texts.at(i).rect.y()).arg(texts.at(i).rect.width()).arg(texts.at(i).rect.height()).arg(texts.at(j).text).arg(texts.at(j).rect.x()).arg(texts.at(j).rect.y()).arg(texts.at(j).rect.width()).arg(texts.at(j).rect.height())));
        // The whole screen rather than layer(), because the curves must be in the picture for a
        // clash with a label to show.
        const QImage screen = c.screenPixmap().toImage();
        for (const TOscilloscope::MeasureText& t : c.measureTexts()) {
            QVERIFY2(c.rect().contains(t.box), qPrintable(t.text));
            // The label's box on the screen shows the label on the
            // background, as drawn alone.
            QImage alone(screen.size(), screen.format());
            // Same size, format, font, pen and alignment as on the screen, so the two images can
            // be compared pixel for pixel, smoothed glyph edges included.
            alone.fill(c.params().backgroundColor());
            {
                QPainter p(&alone);
                p.setFont(t.font);
                p.setPen(t.colour);
                p.drawText(t.box, t.align | Qt::AlignVCenter, t.text);
            }
            // Only the rectangle around the glyphs is compared, not the whole label box, and it is
            // clipped to the chart so that no pixel outside the images is read.
            const QRect ink = QFontMetrics(t.font).boundingRect(t.box, t.align | Qt::AlignVCenter, t.text) & c.rect();
            for (int y = ink.top(); y <= ink.bottom(); ++y)
                for (int x = ink.left(); x <= ink.right(); ++x)
                    QVERIFY2(screen.pixel(x, y) == alone.pixel(x, y),
                             qPrintable(QStringLiteral("%1 spoilt at %2,%3").arg(t.text).arg(x).arg(y)));
        }
    }

    void settersTellOfChangesOnly()
    {
        TOscilloscope& c = makeChart(2, false);
        QSignalSpy moved1(&c, &TOscilloscope::movedVerticlaMeasureLine1);
        QSignalSpy moved2(&c, &TOscilloscope::movedVerticlaMeasureLine2);
        float seen = -1.0f;
        // Reads the position back from inside the signal, which shows that the setter stores
        // before it emits. The lambda refers to locals of this test; the connection ends when
        // cleanup() destroys the chart.
        connect(&c, &TOscilloscope::movedVerticlaMeasureLine1, this,
                [&](uint s) { seen = c.verticalMeasureLine1Position(s); });
        c.setVerticalMeasureLine1(3.0f, 1, kLine1);
        QCOMPARE(moved1.count(), 1);
        QCOMPARE(moved1.last().at(0).toUInt(), 1u);
        QCOMPARE(seen, 3.0f);   // the slot ran inside the setter
        c.setVerticalMeasureLine1(3.0f, 1, kLine1);
        QCOMPARE(moved1.count(), 1);
        // The colour alone counts as a change: position and set are the same as in the call
        // before.
        c.setVerticalMeasureLine1(3.0f, 1, kLine2);
        QCOMPARE(moved1.count(), 2);
        // A set past the count stores nothing but still tells when its answer differs.
        c.setVerticalMeasureLine1(0.0f, 7, Qt::white);
        QCOMPARE(moved1.count(), 2);
        // For set 7 of two the chart answers position 0 and colour white. So 0 in white above was
        // no change, while 4 differs from 0 and is told, yet the position still reads 0
        // afterwards.
        c.setVerticalMeasureLine2(4.0f, 7, Qt::white);
        QCOMPARE(moved2.count(), 1);
        QCOMPARE(c.verticalMeasureLine2Position(7), 0.0f);

        // The follow flag's change test reads set 0.
        c.setVerticalMeasureLine1FollowValue(true, 1);
        QVERIFY(c.verticalMeasureLine1FollowValue(1));
        c.setVerticalMeasureLine1FollowValue(false, 1);
        QVERIFY(c.verticalMeasureLine1FollowValue(1));

        c.setLowThreshold(10.0f, kLow, 0);
        c.setHighThreshold(90.0f, kHigh, 0);
        // Both flags are checked after each step, so a hide or show that touched the other
        // threshold would be caught.
        c.hideHighThreshold(0);
        QVERIFY(c.isHighThresholdHidden(0));
        QVERIFY(!c.isLowThresholdHidden(0));
        c.showHighThreshold(0);
        c.hideLowThreshold(0);
        QVERIFY(!c.isHighThresholdHidden(0));
        QVERIFY(c.isLowThresholdHidden(0));
    }

    // Column 7 holds the only maximum, 90, and column 13 the only minimum, 5, over a level of 50,
    // so each search has one right answer. The lines are not shown, and each move is still told
    // once.
    void moveToTheExtremes()
    {
        TOscilloscope& c = makeChart(1, false);
        c.paint(nullptr, nullptr);
        fill(c, 0, 20, 50.0f);
        c.setData(0, 7, 90.0f);
        c.setData(0, 13, 5.0f);
        QSignalSpy moved1(&c, &TOscilloscope::movedVerticlaMeasureLine1);
        QSignalSpy moved2(&c, &TOscilloscope::movedVerticlaMeasureLine2);
        // The width of one pixel in X units, 0.08 at 12.5 pixels per unit. The position found may
        // be off by that much.
        const float unit = 1.0f / c.params().pixelsPerUnit(0, 0);
        c.moveVerticalMeasureLine1ToMax(0);
        QVERIFY(std::fabs(c.verticalMeasureLine1Position(0) - 7.0f) <= unit);
        c.moveVerticalMeasureLine2ToMin(0);
        QVERIFY(std::fabs(c.verticalMeasureLine2Position(0) - 13.0f) <= unit);
        QCOMPARE(moved1.count(), 1);
        QCOMPARE(moved2.count(), 1);
    }

    void thresholdsInTheirOwnBands()
    {
        TOscilloscope& c = makeChart(2, true);
        c.setLowThreshold(30.0f, kLow, 0);
        c.setHighThreshold(70.0f, kHigh, 1);
        c.setHighThresholdStyle(eMeasureLineMarker, 1);
        c.paint(nullptr, nullptr);
        QVERIFY(dialogtest::saveScreen(&c, QStringLiteral("oscilloscope-thresholds")));
        const QImage img = layer();
        const QRect p = c.plotArea();
        const int band = c.bandArea().height();
        const int y0 = rowOf(c, 30.0f, 0.0f, 100.0f);
        // Nine tenths rather than the full width leaves room for other things drawn across the
        // row.
        QVERIFY(pixelcheck::pixelsOf(img, QRect(p.left(), y0, p.width(), 1), kLow) > p.width() * 9 / 10);
        QCOMPARE(pixelcheck::pixelsOf(img, QRect(0, band, 320, band), kLow), 0);
        // The second band repeats the first one's layout a band height lower, so the same
        // calculation is shifted by band.
        const int y1 = rowOf(c, 70.0f, 0.0f, 100.0f, band);
        const int tip = CalculateScale(18.0f, scalefactory);
        QVERIFY(pixelcheck::pixelsOf(img, QRect(p.left(), y1 - 2, tip + 1, 5), kHigh) > 0);
        // Past the marker's tip the row must be free of the colour: this style draws the short
        // marker at the left edge and no line across the band.
        QCOMPARE(pixelcheck::pixelsOf(img, QRect(p.left() + tip + 2, y1 - 2, p.width(), 5), kHigh), 0);
        QCOMPARE(pixelcheck::pixelsOf(img, QRect(0, 0, 320, band), kHigh), 0);
    }

    void measureLineMarkersAndValueLines()
    {
        TOscilloscope& c = makeChart(1, false);
        c.paint(nullptr, nullptr);
        fill(c, 0, 20, 50.0f);
        c.setData(0, 5, 40.0f);
        c.setData(0, 15, 25.0f);
        c.setVerticalMeasureLine1(5.0f, 0, kLine1);
        c.showVerticalMeasureLine1(0);
        c.setVerticalMeasureLine2(15.0f, 0, kLine2);
        c.showVerticalMeasureLine2(0);
        c.paint(nullptr, nullptr);
        QImage img = layer();
        const QRect p = c.plotArea();
        const int x = columnOf(c, 5.0f);
        const int cs18 = CalculateScale(18.0f, scalefactory);
        QVERIFY2(pixelcheck::pixelsOf(img, QRect(x - 3, p.bottom() + 2, 7, cs18), kLine1) > 0, "marker below the axis");
        QVERIFY2(pixelcheck::pixelsOf(img, QRect(x - 1, p.top(), 3, 10), kLine1) > 0, "the line up to the top");
        // The value lines take the last pen: the marker outline of the line
        // drawn last. A hidden line 2 keeps the value it last had.
        for (const QColor& pen : {kLine2, kLine1}) {
            for (float v : {40.0f, 25.0f}) {
                const int y = rowOf(c, v, 0.0f, 100.0f);
                QVERIFY2(pixelcheck::pixelsOf(img, QRect(p.left(), y, p.width(), 1), pen) > p.width() * 8 / 10,
                         qPrintable(QStringLiteral("value line at %1").arg(v)));
            }
            c.hideVerticalMeasureLine2(0);
            c.paint(nullptr, nullptr);
            img = layer();
        }

        // In this style the marker moves from below the axis to above it and the line up to the
        // top goes, which the last three checks test in turn.
        c.setVerticalMeasureLine1Style(eMeasureLineMarker, 0);
        c.setShowVerticalMeasureLine2Label(false, 0);   // no value lines
        c.paint(nullptr, nullptr);
        QVERIFY(dialogtest::saveScreen(&c, QStringLiteral("oscilloscope-measure-marker")));
        img = layer();
        QVERIFY2(pixelcheck::pixelsOf(img, QRect(x - 3, p.bottom() - cs18, 7, cs18), kLine1) > 0, "marker above the axis");
        QCOMPARE(pixelcheck::pixelsOf(img, QRect(x - 3, p.bottom() + 2, 7, cs18), kLine1), 0);
        QCOMPARE(pixelcheck::pixelsOf(img, QRect(x - 3, p.top(), 7, 10), kLine1), 0);
    }

    void dragMovesTheJoinedLineInEveryBand()
    {
        ProbeChart& c = makeChart(4, true);
        // With set 0 hidden, sets 1, 2 and 3 take the bands 0, 1 and 2. A press in the second band
        // therefore selects set 2.
        c.hideDataSet(0);
        c.setJoinVerticalMeasureLine1(true);
        c.setVerticalMeasureLine1(5.0f, 0, kLine1);
        c.showVerticalMeasureLine1(0);
        c.paint(nullptr, nullptr);
        QSignalSpy moved(&c, &TOscilloscope::movedVerticlaMeasureLine1);
        const int band = c.bandArea().height();
        const QRect p = c.plotArea();
        const double px = c.params().pixelsPerUnit(0, 1);

        // Three pixels beside the line, so the press has to be taken within a reach and not only
        // on the line itself.
        press(QPoint(columnOf(c, 5.0f) + 3, band + band / 2));   // second visible band
        QVERIFY(c.params().selectedVerticalMeasureLine1(2));
        QCOMPARE(QGuiApplication::overrideCursor() ? QGuiApplication::overrideCursor()->shape() : Qt::ArrowCursor,
                 Qt::PointingHandCursor);
        const int to = p.left() + int(std::lround(9.0 * px));
        moveTo(QPoint(to, 5));   // the pointer's height does not matter while dragging
        // One signal for the whole joined line, not one per set.
        QCOMPARE(moved.count(), 1);
        QCOMPARE(moved.last().at(0).toUInt(), 1u);   // the first visible set
        for (uint s = 0; s < 4; ++s)
            QCOMPARE(c.verticalMeasureLine1Position(s), float((to - p.left()) / px));
        const QImage img = layer();
        for (int k = 0; k < 3; ++k) {
            QVERIFY2(pixelcheck::pixelsOf(img, QRect(to - 1, p.top() + k * band + 2, 3, 5), kLine1) > 0,
                     qPrintable(QStringLiteral("line in band %1").arg(k)));
        }
        QVERIFY(dialogtest::saveScreen(&c, QStringLiteral("oscilloscope-drag")));

        moveTo(QPoint(to + 10, 5));
        QCOMPARE(moved.count(), 2);
        // The last column of the 320 pixel wide chart, right of the plot, so the position would
        // pass the axis end.
        moveTo(QPoint(319, 5));
        QCOMPARE(c.verticalMeasureLine1Position(0), 20.0f);   // stopped at the X end
        const int before = moved.count();
        // A move onto the plot's left edge is not taken: no signal comes.
        moveTo(QPoint(p.left(), 5));
        QCOMPARE(moved.count(), before);

        release(QPoint(p.left(), 5));
        for (uint s = 0; s < 4; ++s)
            QVERIFY(!c.params().selectedVerticalMeasureLine1(s));
        QVERIFY(!QGuiApplication::overrideCursor());
        moveTo(QPoint(to, 5));
        QCOMPARE(moved.count(), before);
    }

    void pressPicksTheNearerLine_data()
    {
        QTest::addColumn<bool>("separate");
        QTest::addColumn<int>("dx");   // from the middle between the two lines
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("line1");
        QTest::addColumn<bool>("line2");

        QTest::newRow("equal distance keeps line 1") << false << 0 << "first" << true << false;
        QTest::newRow("strictly nearer line 2") << false << 1 << "first" << false << true;
        QTest::newRow("nearer line 1") << false << -1 << "first" << true << false;
        QTest::newRow("band boundary row hits nothing") << true << 1 << "boundary" << false << false;
        QTest::newRow("inside the second band") << true << 1 << "second" << false << true;
    }

    void pressPicksTheNearerLine()
    {
        QFETCH(bool, separate);
        QFETCH(int, dx);
        QFETCH(QString, row);
        ProbeChart& c = makeChart(2, separate);
        c.paint(nullptr, nullptr);
        // Line 2 fourteen pixels right of line 1: both within reach of the
        // middle. A quarter pixel past each column keeps the rounding clear.
        const float px = c.params().pixelsPerUnit(0, 0);
        // 60.25 and 74.25 pixels round to 60 and 74 from the plot's left edge, the distance of 14
        // checked below.
        const float position1 = 60.25f / px;
        const float position2 = 74.25f / px;
        // Both sets get both lines, so the row pressed alone decides which set is hit.
        for (uint s = 0; s < 2; ++s) {
            c.setVerticalMeasureLine1(position1, s, kLine1);
            c.setVerticalMeasureLine2(position2, s, kLine2);
            c.showVerticalMeasureLine1(s);
            c.showVerticalMeasureLine2(s);
        }
        const int a = columnOf(c, position1);
        const int b = columnOf(c, position2);
        QCOMPARE(b - a, 14);
        const int band = c.bandArea().height();
        const int y = row == QLatin1String("boundary") ? band : row == QLatin1String("second") ? band + band / 2 : band / 2;
        // The distance of 14 is even, so the halving is exact and dx counts from the true middle.
        const QPoint at((a + b) / 2 + dx, y);
        press(at);
        // With the bands together a hit is stored under set 0; in separate bands the second one
        // belongs to set 1.
        const uint s = row == QLatin1String("second") ? 1u : 0u;
        QTEST(c.params().selectedVerticalMeasureLine1(s), "line1");
        QTEST(c.params().selectedVerticalMeasureLine2(s), "line2");
        release(at);
    }

    void damagedInputDrawsNothingForIt()
    {
        ProbeChart& c = makeChart(1, false);
        // Equal ends leave a range of 0 to divide by, so no position or value can be turned into a
        // pixel.
        c.setAxisValues(0, 5.0f, 5.0f, 0);    // no X scale
        c.setAxisValues(1, 50.0f, 50.0f, 0);  // no Y scale
        c.setVerticalMeasureLine1(1.0f, 0, kLine1);
        c.showVerticalMeasureLine1(0);
        c.setVerticalLine(1.0f, 0, kLine2);
        c.setLoHiThreshold(40.0f, 60.0f, kLow, kHigh, 0);
        // Set 12 does not exist in a chart of one set; this call and the next must pass without
        // effect.
        c.setLoHiThreshold(40.0f, 60.0f, kLow, kHigh, 12);
        c.showVerticalMeasureLine2(12);
        c.paint(nullptr, nullptr);
        const QImage img = layer();
        for (const QColor& colour : {kLine1, kLine2, kLow, kHigh})
            QCOMPARE(pixelcheck::pixelsOf(img, c.plotArea(), colour), 0);

        QVERIFY(!c.mouseOverVerticalMeasureLine(nullptr));
        c.mousePressEvent(nullptr);
        c.mouseMoveEvent(nullptr);
        c.mouseReleaseEvent(nullptr);
        QSignalSpy moved(&c, &TOscilloscope::movedVerticlaMeasureLine1);
        // The line is set and shown but has no place on the chart, so the press picks nothing and
        // the move after it drags nothing.
        press(QPoint(c.plotArea().left(), 100));
        moveTo(QPoint(200, 100));
        QCOMPARE(moved.count(), 0);
        release(QPoint(200, 100));
    }

    void settingsWrappersCopyTheBlock()
    {
        TOscilloscope& c = makeChart(2, false);
        c.setLowThreshold(12.5f, kLow, 1);
        c.setJoinVerticalMeasureLine1(true);
        TChartParams copy("copy");
        c.getParameters(&copy);
        QVERIFY(copy == c.params());
        TOscilloscope other(nullptr, "other");
        // The other chart was given no data sets of its own, yet set 1's threshold reads back
        // after the copy.
        other.setParameters(&copy);
        QCOMPARE(other.params().lowThresholdValue(1), 12.5f);
        QVERIFY(other.joinedVerticalMeasureLine1());
        // Null is accepted by all four calls; coming through them without a crash is the whole
        // check.
        c.getParameters(nullptr);
        c.setParameters(nullptr);
        c.load(nullptr);
        c.save(nullptr);
    }
};

QTEST_MAIN(TestOscilloscopeMeasures)
#include "tst_oscilloscopemeasures.moc"
