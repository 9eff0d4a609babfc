// Oscilloscope chart: the band and shared layouts as pixels (framed bands, a
// hidden set moving the later ones up, label columns side by side, a curve
// from the Y axis to the plot's right edge, a segment past the range in the
// grid colour), storing samples with clamping and autoscale, label counts
// and texts, no change on screen before a rebuild, a hidden chart, the
// retry of a rebuild asked for during one, and damaged settings.

#include "roadtest/toscilloscope.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/pixelcheck.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {
// makeChart() gives set s the colour with index s, and the tests tell one set's ink from another's
// by colour alone. Two of these colours differ by at least 160 in some channel, far more than the
// tolerances of 30 and 40 used below.
const QColor kSetColours[4] = {QColor(230, 40, 40), QColor(40, 200, 60), QColor(60, 90, 240), QColor(220, 60, 220)};

QImage screenOf(const TOscilloscope& chart)
{
    // Reads the chart's own pixmap rather than grabbing the widget, so it works for a chart that
    // was never shown.
    return chart.screenPixmap().toImage();
}

// Mean column of the pixels of `colour` in `area`; -1 when there are none.
double meanColumnOf(const QImage& image, const QRect& area, QColor colour)
{
    double sum = 0.0;
    int n = 0;
    // Clipping to the image keeps pixelColor() inside it. An area wholly outside leaves an empty
    // rectangle, the loops do not run and the result is -1.
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (pixelcheck::near(image.pixelColor(x, y), colour, 30)) {
                sum += x;
                ++n;
            }
        }
    }
    // Columns start at 0, so -1 cannot be a real mean, and a caller's "> 0" test also catches
    // missing ink.
    return n ? sum / n : -1.0;
}

// A pixel of text drawn in `colour` on the black chart: small type is
// blended into the ground, so its pixels are the colour at any strength.
bool tintOf(QColor pixel, QColor colour)
{
    // k is the strength at which the colour, scaled down towards black, comes closest to the
    // pixel. For the first set's (230, 40, 40) a half-blended pixel (115, 20, 20) gives 28050 /
    // 56100 = 0.5.
    const double dot = pixel.red() * colour.red() + pixel.green() * colour.green() + pixel.blue() * colour.blue();
    const double norm = colour.red() * colour.red() + colour.green() * colour.green() + colour.blue() * colour.blue();
    const double k = dot / norm;
    // Near black every scaled colour is within 30 of the pixel, so without this floor the ground
    // would count as text of any colour.
    if (k < 0.3)
        return false;
    // Every channel must fit the scaled colour. White against (230, 40, 40) gives k of about 1.41,
    // hence a red of about 324 against 255, and is refused.
    return std::abs(pixel.red() - k * colour.red()) <= 30 && std::abs(pixel.green() - k * colour.green()) <= 30
           && std::abs(pixel.blue() - k * colour.blue()) <= 30;
}

// The smallest rectangle holding the text of `colour` in `area`, and how
// many pixels it has.
QRect inkBoundsOf(const QImage& image, const QRect& area, QColor colour, int* count = nullptr)
{
    // A null rectangle united with another gives the other, so the first hit sets the bounds. With
    // no hit it stays null and isEmpty() is true for the caller.
    QRect bounds;
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (tintOf(image.pixelColor(x, y), colour)) {
                bounds |= QRect(x, y, 1, 1);
                ++n;
            }
        }
    }
    if (count)
        *count = n;
    return bounds;
}

int tintedPixels(const QImage& image, const QRect& area, QColor colour)
{
    int n = 0;
    inkBoundsOf(image, area, colour, &n);
    return n;
}

// Pixels of the curves: where the screen image differs from the layer image.
int curvePixelsOf(const TOscilloscope& chart, const QRect& area, QColor colour)
{
    // Needs a paint() beforehand, so that both images exist and have the same size; the layer
    // image is read at the screen image's coordinates.
    const QImage screen = screenOf(chart);
    const QImage layers = chart.axesPixmap().toImage();
    const QRect r = area.intersected(screen.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            // Titles and labels share the set's colour, so colour alone would count them too. They
            // are in the layer image as well, and the comparison drops them. A curve pixel that
            // equals the layer below it is not counted either.
            if (screen.pixel(x, y) != layers.pixel(x, y) && pixelcheck::near(screen.pixelColor(x, y), colour, 40))
                ++n;
        }
    }
    return n;
}

// A chart that asks for a text redraw from inside its first rebuild.
class RetryProbeChart : public TOscilloscope
{
public:
    using TOscilloscope::TOscilloscope;
    // Goes up once per call of paintAxes(), which stands for one rebuild; the test sets it back to
    // 0 after the chart is shown.
    int rebuilds = 0;
    // Works once: paintTitles() clears it when it makes its request.
    bool askDuringRebuild = false;

protected:
    void paintAxes() override
    {
        ++rebuilds;
        TOscilloscope::paintAxes();
    }
    // Makes the nested request in the middle of a rebuild, after the flag is cleared. The later
    // rebuild passes through here again and would ask for yet another one if the flag were still
    // set.
    void paintTitles() override
    {
        if (askDuringRebuild) {
            askDuringRebuild = false;
            drawText();
        }
        TOscilloscope::paintTitles();
    }
};
}

// Qt Test runs the private slots one after another, and a slot ending in _data supplies the rows
// for the slot of the same name. Each test builds its chart with makeChart() or puts its own into
// `chart`, changes settings, calls paint() by hand and then reads pixels or stored values. Setters
// alone do not redraw, so a check made before paint() sees the old picture.
class TestOscilloscope : public QObject
{
    Q_OBJECT
private:
    dialogtest::Environment env;
    // Sole owner of the current test's chart. Declared after env, so it is destroyed before it if
    // a chart is still there at the end.
    std::unique_ptr<TOscilloscope> chart;

    // The returned reference is valid until the next makeChart() or cleanup(), as either one
    // deletes the chart. With `separate` each set has its own band, otherwise all share one plot.
    TOscilloscope& makeChart(uint sets, int columns, bool separate, bool show = true)
    {
        chart = std::make_unique<TOscilloscope>(nullptr, "frmChart");
        chart->setDataSets(sets);
        chart->setSize(100, columns);
        chart->setShowSeparateDataSets(separate);
        // The second bound keeps the index inside kSetColours; sets past the fourth would keep the
        // colour the chart gave them.
        for (uint s = 0; s < sets && s < 4; ++s)
            chart->setDataSetColor(s, kSetColours[s]);
        // Qt holds back the resize event of a hidden widget until it is shown. Tests that pass
        // show = false therefore call init() themselves when they need a sized chart.
        chart->resize(320, 240);
        if (show) {
            chart->show();
            // Only a warning: the test goes on, and its own checks decide.
            if (!QTest::qWaitForWindowExposed(chart.get()))
                qWarning("chart not exposed");
        }
        return *chart;
    }

    // Row of a value in the first band; callers add the band height for later ones. With a plot
    // 200 rows high, 50 on 0..100 gives trunc(200 - 100 + 0.5) = 100 rows below the top. The value
    // `hi` falls on the top row, and `lo` on top + height, one row below QRect's bottom(). `hi`
    // and `lo` must differ.
    int yOf(const TOscilloscope& c, float value, float lo, float hi)
    {
        const QRect p = c.plotArea();
        return p.top() + int(std::trunc(p.height() - (value - lo) * p.height() / (hi - lo) + 0.5));
    }

    // Pixel column of a sample, the samples being spread evenly over the plot's width. With a
    // width of 290 and 30 columns, column 15 is at 15 * 290 / 29 = 150 from the left. The last
    // column falls on left + width, one past QRect's right(). Needs at least two columns.
    int xOf(const TOscilloscope& c, int column, int columns)
    {
        const QRect p = c.plotArea();
        return p.left() + int(std::trunc(double(column) * p.width() / (columns - 1) + 0.5));
    }

private slots:
    // When this fails, Qt Test runs none of the tests.
    void initTestCase() { QVERIFY(env.setUp(1)); }
    // Runs after every test and every data row, also after a failed one, so no chart is carried
    // into the next.
    void cleanup() { chart.reset(); }

    void bandsFollowTheVisibleSets()
    {
        TOscilloscope& c = makeChart(4, 75, true);
        const char* names[4] = {"Giri", "Temp", "Pressione", "Lambda"};
        for (uint s = 0; s < 4; ++s)
            c.setTitle(s, QString::fromLatin1(names[s]));
        // Setting titles changes nothing on screen by itself; this call rebuilds the picture that
        // the checks read.
        c.paint(nullptr, nullptr);
        QVERIFY(dialogtest::saveScreen(&c, QStringLiteral("oscilloscope-bands")));
        const int band = c.bandArea().height();
        // Four bands on a chart 240 rows high: 240 / 4 = 60.
        QCOMPARE(band, 60);
        QImage img = screenOf(c);
        for (int k = 0; k < 4; ++k) {
            const QRect r(0, k * band, 320, band);
            // Asks for more than 300 of the 320 pixels, so a few may be covered or missing without
            // the frame line failing.
            QVERIFY2(pixelcheck::pixelsOf(img, QRect(0, k * band, 320, 1), Qt::white) > 300,
                     qPrintable(QStringLiteral("frame top of band %1").arg(k)));
            QVERIFY2(tintedPixels(img, r, kSetColours[k]) > 0,
                     qPrintable(QStringLiteral("title of set %1 in band %1").arg(k)));
        }

        c.hideDataSet(1);
        c.paint(nullptr, nullptr);
        QVERIFY(dialogtest::saveScreen(&c, QStringLiteral("oscilloscope-bands-hidden")));
        img = screenOf(c);
        QCOMPARE(tintedPixels(img, img.rect(), kSetColours[1]), 0);
        // `band` is still the 60 rows measured with four sets: the remaining bands are expected to
        // move up, not to grow. Set 2 now starts at row 60 and set 3 at row 120.
        QVERIFY(tintedPixels(img, QRect(0, band, 320, band), kSetColours[2]) > 0);
        QVERIFY(tintedPixels(img, QRect(0, 2 * band, 320, band), kSetColours[3]) > 0);
        QCOMPARE(pixelcheck::colourCount(img, QRect(0, 3 * band, 320, band)), 1);   // the fourth band is empty
    }

    // The road test's four bands on the small screen (its chart is 470x349
    // in the 800x600 design space): each title stays in the top of its own
    // band, no taller than the band's labels, inside the plot.
    void titlesFitTheirBandsOnTheSmallScreen()
    {
        TOscilloscope& c = makeChart(4, 75, true);
        // The design size scaled by 0.4, as from 800x600 to 320x240: 470 * 0.4 = 188 and 349 * 0.4
        // = 139.6, rounded to 140.
        c.resize(188, 140);
        const char* names[4] = {"giri/min", "Temperatura acqua", "Pressione", "Lambda"};
        for (uint s = 0; s < 4; ++s) {
            c.setTitle(s, QString::fromLatin1(names[s]));
            c.setAxisTitle(1, QStringLiteral("kPa"), s);
        }
        c.paint(nullptr, nullptr);
        QVERIFY(dialogtest::saveScreen(&c, QStringLiteral("oscilloscope-small-titles")));
        const QImage img = screenOf(c);
        const int band = c.bandArea().height();
        const QRect plot = c.plotArea();
        QVERIFY(band > 0);
        // Taken from the font metrics instead of a fixed number, so the limit follows the fonts of
        // the machine that runs the test.
        const int labelHeight = QFontMetrics(QFont(QStringLiteral("Arial"), 8)).height();
        for (int k = 0; k < 4; ++k) {
            // Searches the whole image, not just the band, so text in this colour that strayed
            // into another band stretches the bounds and fails the row check.
            const QRect ink = inkBoundsOf(img, img.rect(), kSetColours[k]);
            QVERIFY2(!ink.isEmpty(), qPrintable(QStringLiteral("title %1 drawn").arg(k)));
            // With bands of 35 rows, title 1 must lie within rows 35 to 51, as 35 + 35 / 2 = 52 is
            // excluded.
            QVERIFY2(ink.top() >= k * band && ink.bottom() < k * band + band / 2,
                     qPrintable(QStringLiteral("title %1 at rows %2-%3, band of %4 rows")
                                    .arg(k).arg(ink.top()).arg(ink.bottom()).arg(band)));
            QVERIFY2(ink.height() <= labelHeight,
                     qPrintable(QStringLiteral("title %1 is %2 rows tall").arg(k).arg(ink.height())));
            // plotArea() is the first band's, but bands differ only in their rows, so its left and
            // right edges hold for all of them.
            QVERIFY(ink.left() >= plot.left() && ink.right() <= plot.right());
        }
    }

    // As the road test shows its bands: the top grid line runs whole along
    // each band's plot, and the unit stands under it with a row of ground,
    // not touching it nor cutting it with its cleared box.
    void titlesStandUnderTheTopGridLine()
    {
        TOscilloscope& c = makeChart(3, 75, true);
        c.resize(188, 140);
        const char* titles[3] = {"Giri motore", "Temp. liquido", "Pressione collettore"};
        const char* units[3] = {"giri/min", "\u00b0C", "kPa"};
        for (uint s = 0; s < 3; ++s) {
            c.setTitle(s, QString::fromLatin1(titles[s]));
            c.setAxisTitle(1, QString::fromUtf8(units[s]), s);
            // The second set starts below zero, so a label with a sign is in the picture too.
            c.setAxisValues(1, s == 1 ? -40.0f : 0.0f, 132.0f, s);
        }
        c.paint(nullptr, nullptr);
        QVERIFY(dialogtest::saveScreen(&c, QStringLiteral("oscilloscope-band-titles")));
        const QImage img = screenOf(c);
        const QRect plot = c.plotArea();
        const int band = c.bandArea().height();
        const QList<TPaintedText> texts = c.paintedTexts();
        for (int k = 0; k < 3; ++k) {
            // plotArea() describes the first band; band k lies k band heights lower.
            const int line = plot.top() + k * band;
            int gaps = 0;
            // Starts one pixel in, leaving out the column of the Y axis, and counts each pixel
            // that is not near the grid colour.
            for (int x = plot.left() + 1; x <= plot.right(); ++x)
                gaps += pixelcheck::near(img.pixelColor(x, line), c.params().gridColor(), 40) ? 0 : 1;
            QVERIFY2(gaps == 0, qPrintable(QStringLiteral("band %1: %2 pixels of its top grid line missing").arg(k).arg(gaps)));
            const QString unit = QString::fromUtf8(units[k]);
            // The three units differ, so the first text equal to the unit is the one of this band.
            const auto painted =
                std::find_if(texts.cbegin(), texts.cend(), [&](const TPaintedText& t) { return t.text == unit; });
            QVERIFY2(painted != texts.cend(), qPrintable(unit));
            // With the line on row 10, row 11 must be ground and the text may start on row 12.
            QVERIFY2(painted->rect.top() >= line + 2,
                     qPrintable(QStringLiteral("\"%1\" from row %2, the grid line on row %3")
                                    .arg(unit)
                                    .arg(painted->rect.top())
                                    .arg(line)));
        }
    }

    // A whole negative end of a range is written and sized as a positive
    // one: "-40" beside "132", not a smaller "-40.0".
    void wholeNegativeLabelIsWhole()
    {
        TOscilloscope& c = makeChart(1, 75, true, false);
        c.setAxisValues(1, -40.0f, 132.0f, 0);
        QFont low;
        QFont high;
        QString lowText;
        QString highText;
        // The numbers are label index, label count, axis and set. With two labels, index 0 is the
        // start of the range and index 1 its end.
        c.labelValue(low, lowText, 0, 2, 1, 0);
        c.labelValue(high, highText, 1, 2, 1, 0);
        QCOMPARE(lowText, QStringLiteral("-40"));
        QCOMPARE(highText, QStringLiteral("132"));
        // Equal sizes show that the minus sign did not cost the label a smaller font.
        QCOMPARE(low.pointSize(), high.pointSize());
    }

    void sharedLabelColumnsStandSideBySide()
    {
        TOscilloscope& c = makeChart(3, 75, false);
        // Three different ranges, so each set needs its own column of labels on the shared Y axis.
        c.setAxisValues(1, 0.0f, 8000.0f, 0);
        c.setAxisValues(1, -40.0f, 120.0f, 1);
        c.setAxisValues(1, 0.0f, 5.0f, 2);
        c.paint(nullptr, nullptr);
        QVERIFY(dialogtest::saveScreen(&c, QStringLiteral("oscilloscope-shared-labels")));
        const QImage img = screenOf(c);
        // Everything left of the plot over the full height, where the Y labels stand.
        const QRect left(0, 0, c.plotArea().left(), 240);
        const double x0 = meanColumnOf(img, left, kSetColours[0]);
        const double x1 = meanColumnOf(img, left, kSetColours[1]);
        const double x2 = meanColumnOf(img, left, kSetColours[2]);
        // Set 0 stands nearest the plot and later sets further left. As meanColumnOf() gives -1
        // for missing ink, x2 > 0 together with the order also proves that all three columns were
        // drawn.
        QVERIFY2(x2 > 0 && x1 > x2 && x0 > x1,
                 qPrintable(QStringLiteral("label columns at %1, %2, %3").arg(x0).arg(x1).arg(x2)));
        QVERIFY(pixelcheck::inkPixels(img, left, Qt::black) > 100);
    }

    void curveRunsAcrossThePlot()
    {
        TOscilloscope& c = makeChart(1, 100, false);
        // One unit per column, 0 to 99 for 100 columns, so the last sample lies exactly on the end
        // of the axis.
        c.setAxisValues(0, 0.0f, 99.0f, 0);
        for (int col = 0; col < 100; ++col)
            c.setData(0, col, 50.0f);
        c.paint(nullptr, nullptr);
        QVERIFY(dialogtest::saveScreen(&c, QStringLiteral("oscilloscope-curve")));
        const QImage img = screenOf(c);
        const QRect p = c.plotArea();
        // The test leaves the Y range as the chart sets it and counts on 0 to 100.
        const int y = yOf(c, 50.0f, 0.0f, 100.0f);
        const QColor ink = kSetColours[0];
        QVERIFY2(pixelcheck::near(pixelcheck::at(img, {p.left() + 1, y}), ink),
                 qPrintable(pixelcheck::describe(img, {p.left() + 1, y}, ink)));
        // left + width is where xOf() puts the last sample, one pixel past QRect's right().
        QVERIFY2(pixelcheck::near(pixelcheck::at(img, {p.left() + p.width(), y}), ink),
                 qPrintable(pixelcheck::describe(img, {p.left() + p.width(), y}, ink)));
        // Three pixels beyond either end leaves room for the width of the pen, yet catches a curve
        // that runs on.
        QVERIFY(!pixelcheck::near(pixelcheck::at(img, {p.left() + p.width() + 3, y}), ink));
        QVERIFY(!pixelcheck::near(pixelcheck::at(img, {p.left() - 3, y}), ink));
    }

    // The road test's band chart on the tester's screen: curves that swing
    // from the range's top to its bottom with the form's 3-pixel pen, set
    // titles, units, the time axis's "s" and the values under the measure
    // line. No curve pixel lies outside its band's plot area (its axes' row
    // and the last sample's column included), and none on a text or the
    // pixel of ground around it.
    void curvesKeepToThePlotAndOffTheTexts()
    {
        TOscilloscope& c = makeChart(3, 75, true);
        c.resize(188, 140);
        const char* titles[3] = {"Giri motore", "Temp. liquido", "Pressione collettore"};
        const char* units[3] = {"giri/min", "\u00b0C", "kPa"};
        for (uint s = 0; s < 3; ++s) {
            c.setTitle(s, QString::fromLatin1(titles[s]));
            c.setAxisTitle(1, QString::fromUtf8(units[s]), s);
            c.setAxisTitle(0, QStringLiteral("s"), s);
            c.setAxisValues(0, 0.0f, 30.0f, s);
            c.setAxisValues(1, 0.0f, 100.0f, s);
            c.setVerticalMeasureLine1(1.0f, s, Qt::white);
            c.setShowVerticalMeasureLine1Label(true, s);
            // Three columns at the bottom, three at the top and so on: columns 0 to 2 hold 0, 3 to
            // 5 hold 100, 6 to 8 hold 0. The steep strokes cross the rows in which the texts
            // stand.
            for (int col = 0; col < 75; ++col)
                c.setData(s, col, (col / 3) % 2 ? 100.0f : 0.0f);
        }
        c.paint(nullptr, nullptr);
        QVERIFY(dialogtest::saveScreen(&c, QStringLiteral("oscilloscope-curves-kept")));

        const QImage screen = screenOf(c);
        const QImage layers = c.axesPixmap().toImage();
        QRegion room;
        // Each plot grows by one column and one row, because the last sample lies on left + width
        // and the range's low end on top + height. Without that, valid curve pixels would count as
        // strays.
        for (int k = 0; k < 3; ++k)
            room |= c.plotArea().adjusted(0, 0, 1, 1).translated(0, k * c.bandArea().height());
        const QList<TPaintedText> texts = c.paintedTexts();
        // Three sets with a title, a unit and an "s" each make nine. Fewer would mean the loop
        // below checks against an incomplete list.
        QVERIFY(texts.size() >= 9);
        int drawn = 0;
        for (int y = 0; y < screen.height(); ++y) {
            for (int x = 0; x < screen.width(); ++x) {
                const QColor pixel = screen.pixelColor(x, y);
                // Only pixels that differ from the layer image and are near a set's colour are
                // curve; texts, grid and measure lines are passed over.
                if (screen.pixel(x, y) == layers.pixel(x, y)
                    || !std::any_of(std::begin(kSetColours), std::begin(kSetColours) + 3,
                                    [&](QColor ink) { return pixelcheck::near(pixel, ink, 40); }))
                    continue;
                ++drawn;
                QVERIFY2(room.contains(QPoint(x, y)),
                         qPrintable(QStringLiteral("curve pixel at %1,%2 outside the plot areas").arg(x).arg(y)));
                for (const TPaintedText& t : texts)
                    QVERIFY2(!t.rect.adjusted(-1, -1, 1, 1).contains(x, y),
                             qPrintable(QStringLiteral("curve pixel at %1,%2 on \"%3\"").arg(x).arg(y).arg(t.text)));
            }
        }
        // Without this the test would also pass when no curve was drawn at all.
        QVERIFY2(drawn > 300, qPrintable(QString::number(drawn)));
    }

    void segmentBeyondTheRangeTakesTheGridColour()
    {
        TOscilloscope& c = makeChart(1, 100, false);
        // A white grid cannot be confused with the red of the set, so the colour tells which pen
        // drew a segment.
        c.setColors(Qt::black, Qt::white);
        c.setAxisValues(0, 0.0f, 99.0f, 0);
        // The range must be wide while the samples are stored: on 0..100 the value 500 would be
        // clamped to 100 by setData() and would not lie past the range.
        c.setAxisValues(1, 0.0f, 1000.0f, 0);
        for (int col = 0; col < 100; ++col)
            c.setData(0, col, col < 50 ? 20.0f : 500.0f);
        c.setAxisValues(1, 0.0f, 100.0f, 0);   // narrowed after storing
        c.paint(nullptr, nullptr);
        QVERIFY(dialogtest::saveScreen(&c, QStringLiteral("oscilloscope-abnormal")));

        const QRect p = c.plotArea();
        const int low = yOf(c, 20.0f, 0.0f, 100.0f);
        const QColor ink = kSetColours[0];
        QVERIFY(curvePixelsOf(c, QRect(p.left(), low - 1, xOf(c, 40, 100) - p.left(), 3), ink) > 50);
        // The rising segment from column 49 to column 50 ends past the range.
        const int mid = yOf(c, 60.0f, 0.0f, 100.0f);
        const int x49 = xOf(c, 49, 100);
        const int x50 = xOf(c, 50, 100);
        // A small box around level 60, well away from the flat run at 20 and from the top edge, so
        // the curve can only cross it with the rise.
        const QRect rise(x49 - 4, mid - 3, x50 - x49 + 8, 7);
        QCOMPARE(curvePixelsOf(c, rise, ink), 0);
        const QImage img = screenOf(c);
        QVERIFY(pixelcheck::pixelsOf(img, rise, Qt::white) > 0);
        // Past the range the curve is drawn on the top edge, in the grid colour.
        QCOMPARE(curvePixelsOf(c, QRect(xOf(c, 60, 100), p.top() - 3, 60, 8), ink), 0);
        // White grid lines are in the layer image as well, so what is counted here is white that
        // the curve added. The box runs from three rows above the top edge to four below, to take
        // in the pen's full width.
        QVERIFY(curvePixelsOf(c, QRect(xOf(c, 60, 100), p.top() - 3, 60, 8), Qt::white) > 0);
    }

    // A break where the source gave no samples: no segment joins the
    // columns on either side of it, in any set; a sample alone between two
    // breaks is a dot; the rest of the curve is drawn as before. The same
    // for empty columns, in which nothing is drawn. Clearing the values
    // clears both.
    void breaksLeaveNoSegmentAcrossThem()
    {
        TOscilloscope& c = makeChart(2, 30, true);
        for (uint s = 0; s < 2; ++s) {
            c.setAxisValues(0, 0.0f, 29.0f, s);
            c.setAxisValues(1, 0.0f, 100.0f, s);
            // One step from 20 to 80 between columns 14 and 15; each level is flat otherwise.
            for (int col = 0; col < 30; ++col)
                c.setData(s, col, col < 15 ? 20.0f : 80.0f);
        }
        const int band = c.bandArea().height();
        // Between columns 14 and 15, off the two levels: only the rise.
        const auto rise = [&](uint s) {
            const int x14 = xOf(c, 14, 30);
            const int x15 = xOf(c, 15, 30);
            // Two pixels are cut off on both sides and only levels 70 to 30 are taken, so the
            // pen's width on the flat runs does not reach in. With columns 10 pixels apart the box
            // is 6 wide.
            const QRect between(x14 + 2, yOf(c, 70.0f, 0.0f, 100.0f), x15 - x14 - 4,
                                yOf(c, 30.0f, 0.0f, 100.0f) - yOf(c, 70.0f, 0.0f, 100.0f));
            return curvePixelsOf(c, between.translated(0, int(s) * band), kSetColours[s]);
        };
        // Around column 25 on the upper level, the columns on each side apart.
        const auto around25 = [&](uint s, int from, int to) {
            const int y = yOf(c, 80.0f, 0.0f, 100.0f) + int(s) * band;
            // The + 1 makes the box one pixel wide when `from` equals `to`, which is how the dot
            // at column 25 is looked for.
            return curvePixelsOf(c, QRect(xOf(c, from, 30), y - 2, xOf(c, to, 30) - xOf(c, from, 30) + 1, 5),
                                 kSetColours[s]);
        };
        c.paint(nullptr, nullptr);
        // Shows first that the rise is found when there is no break; otherwise the zeros below
        // would prove nothing.
        QVERIFY(rise(0) > 0 && rise(1) > 0);

        c.setBreakBefore(15, true);
        c.setBreakBefore(25, true);
        // Breaks before 25 and before 26 cut column 25 off on both sides.
        c.setBreakBefore(26, true);
        // Columns outside the chart, below zero or far too large, read as having no break.
        QVERIFY(c.breakBefore(15) && !c.breakBefore(16) && !c.breakBefore(-1) && !c.breakBefore(5000));
        c.paint(nullptr, nullptr);
        QVERIFY(dialogtest::saveScreen(&c, QStringLiteral("oscilloscope-break")));
        for (uint s = 0; s < 2; ++s) {
            QCOMPARE(rise(s), 0);
            // Column 25 alone: a dot, no segment to 24 or to 26.
            QVERIFY(around25(s, 25, 25) > 0);
            // The gap between columns 24 and 25, less two pixels at each end, so neither the dot
            // nor the end of the run before it is counted.
            QCOMPARE(curvePixelsOf(c, QRect(xOf(c, 24, 30) + 2, yOf(c, 80.0f, 0.0f, 100.0f) + int(s) * band - 2,
                                            xOf(c, 25, 30) - xOf(c, 24, 30) - 4, 5),
                                   kSetColours[s]),
                     0);
            QCOMPARE(curvePixelsOf(c, QRect(xOf(c, 25, 30) + 2, yOf(c, 80.0f, 0.0f, 100.0f) + int(s) * band - 2,
                                            xOf(c, 26, 30) - xOf(c, 25, 30) - 4, 5),
                                   kSetColours[s]),
                     0);
            // Elsewhere the curve runs on.
            QVERIFY(around25(s, 16, 24) > 0);
            QVERIFY(around25(s, 26, 29) > 0);
        }

        // Columns 4 to 9 without samples but column 7, their cells still
        // filled: nothing is drawn there, nor from the columns on either
        // side into them; column 7 alone is a dot.
        for (const int col : {4, 5, 6, 8, 9})
            c.setEmptyColumn(col, true);
        QVERIFY(c.emptyColumn(4) && !c.emptyColumn(7) && !c.emptyColumn(-1) && !c.emptyColumn(5000));
        c.paint(nullptr, nullptr);
        // Unlike around25(), this takes pixel columns, so the callers can trim the ends of a gap
        // themselves.
        const auto low = [&](uint s, int from, int to) {
            const int y = yOf(c, 20.0f, 0.0f, 100.0f) + int(s) * band;
            return curvePixelsOf(c, QRect(from, y - 2, to - from + 1, 5), kSetColours[s]);
        };
        for (uint s = 0; s < 2; ++s) {
            // From just after column 3 to just before column 7: neither the empty columns nor a
            // segment leading into them may show.
            QCOMPARE(low(s, xOf(c, 3, 30) + 2, xOf(c, 7, 30) - 2), 0);
            QVERIFY(low(s, xOf(c, 7, 30), xOf(c, 7, 30)) > 0);
            QCOMPARE(low(s, xOf(c, 7, 30) + 2, xOf(c, 10, 30) - 2), 0);
            QVERIFY(low(s, xOf(c, 0, 30), xOf(c, 3, 30)) > 0);
            QVERIFY(low(s, xOf(c, 10, 30), xOf(c, 14, 30)) > 0);
        }

        c.clearAllValues();
        QVERIFY(!c.breakBefore(15) && !c.breakBefore(25) && !c.emptyColumn(4));
    }

    // Each row stores one value in a set with the range 0..100 and gives the value and the range
    // expected afterwards.
    void storingClampsOrWidens_data()
    {
        QTest::addColumn<bool>("autoMin");
        QTest::addColumn<bool>("autoMax");
        QTest::addColumn<float>("value");
        QTest::addColumn<float>("stored");
        QTest::addColumn<float>("lo");
        QTest::addColumn<float>("hi");
        QTest::newRow("below, fixed") << false << false << -50.0f << 0.0f << 0.0f << 100.0f;
        // The marks of no reading stay what they are, the axis as it was.
        QTest::newRow("not available, fixed") << false << false << -1000.0f << -1000.0f << 0.0f << 100.0f;
        QTest::newRow("not read, fixed") << false << false << -1000000.0f << -1000000.0f << 0.0f << 100.0f;
        QTest::newRow("not available, autoscale min") << true << false << -1000.0f << -1000.0f << 0.0f << 100.0f;
        QTest::newRow("above, fixed") << false << false << 250.0f << 100.0f << 0.0f << 100.0f;
        // The new end lies half as far again as the value: -10 moves the start to -15, and in the
        // row for the maximum 200 moves the end to 300.
        QTest::newRow("below, autoscale min") << true << false << -10.0f << -10.0f << -15.0f << 100.0f;
        QTest::newRow("zero on a zero start") << true << false << 0.0f << 0.0f << 0.0f << 100.0f;
        QTest::newRow("above, autoscale max") << false << true << 200.0f << 200.0f << 0.0f << 300.0f;
        // Autoscale works for each end separately; with only the minimum free, a value above the
        // range is still clamped to 100.
        QTest::newRow("above, autoscale min only") << true << false << 200.0f << 100.0f << 0.0f << 100.0f;
    }

    void storingClampsOrWidens()
    {
        QFETCH(bool, autoMin);
        QFETCH(bool, autoMax);
        QFETCH(float, value);
        // The chart stays hidden, since storing and ranges need no picture.
        TOscilloscope& c = makeChart(2, 75, false, false);
        c.setAxisValues(1, 0.0f, 100.0f, 1);
        c.setAutoScaleMin(autoMin, 1);
        c.setAutoScaleMax(autoMax, 1);
        c.setData(1, 7, value);
        // data() returns a pointer that is null for a cell that does not exist. QVERIFY leaves the
        // test on failure, so the next line never dereferences null.
        QVERIFY(c.data(1, 7));
        QTEST(*c.data(1, 7), "stored");
        float lo, hi;
        c.axisValues(1, lo, hi, 1);
        QTEST(lo, "lo");
        QTEST(hi, "hi");
        // With two sets, index 5 must be ignored by setData() and give null from data().
        c.setData(5, 7, value);   // a set past the count
        QVERIFY(!c.data(5, 7));
    }

    void followingValueMovesMeasureLine1()
    {
        TOscilloscope& c = makeChart(1, 100, false);
        c.setAxisValues(0, 0.0f, 99.0f, 0);
        c.paint(nullptr, nullptr);
        c.params().setVerticalMeasureLine1FollowValue(true, 0);
        // Created after the setup, so it counts only the moves caused by the samples below.
        QSignalSpy moved(&c, &TOscilloscope::movedVerticlaMeasureLine1);
        c.setData(0, 40, 10.0f);
        QCOMPARE(moved.count(), 1);
        // On an axis of 0..99 with 100 columns, column 40 stands for the value 40.
        QVERIFY(std::fabs(c.params().verticalMeasureLine1Position(0) - 40.0f) < 0.5f);
        // The columns run from 0 to 99, so 100 is the first one outside.
        c.setData(0, 100, 10.0f);   // outside the row: nothing stored, nothing moved
        QCOMPARE(moved.count(), 1);
    }

    void automaticLabelCounts_data()
    {
        QTest::addColumn<int>("room");
        QTest::addColumn<float>("end");
        QTest::addColumn<uint>("count");
        // The count is not simply the room: on 0..75 a room of 10 gives 11 labels and a room of 40
        // gives 30.
        QTest::newRow("0..75, room 8") << 8 << 75.0f << 8u;
        QTest::newRow("0..100, room 12") << 12 << 100.0f << 11u;
        QTest::newRow("0..5, room 7") << 7 << 5.0f << 5u;
        QTest::newRow("0..7.5, room 12") << 12 << 7.5f << 11u;
        QTest::newRow("room 10 on 0..75") << 10 << 75.0f << 11u;
        QTest::newRow("room 40 on 0..75") << 40 << 75.0f << 30u;
        // No room still gives one label position, for which the chart draws neither grid nor
        // labels.
        QTest::newRow("no room") << 0 << 75.0f << 1u;
    }

    void automaticLabelCounts()
    {
        QFETCH(int, room);
        QFETCH(float, end);
        QTEST(TOscilloscope::autoLabelCount(room, 0.0f, end), "count");
    }

    void labelCountsOfTheChart()
    {
        TOscilloscope& c = makeChart(2, 75, false, false);
        // The chart is hidden and got no resize event, so it is given its size here.
        c.init(320, 240);
        c.setAxisLabelsMode(0, eAxisLabelsFixed);
        c.setAxisLabelsCount(0, 6);
        QCOMPARE(c.calculateLabels(0), 6u);
        c.setAxisLabelsMode(0, eAxisLabelsAuto);
        c.hideAxisLabels(0, 0);
        // The fixed count of 6 set above no longer matters in automatic mode.
        QCOMPARE(c.calculateLabels(0), 10u);
        c.hideDataSet(0);
        c.hideDataSet(1);
        // With every set hidden there is nothing to label.
        QCOMPARE(c.calculateLabels(1), 0u);
    }

    void labelTexts_data()
    {
        QTest::addColumn<float>("end");
        QTest::addColumn<QStringList>("texts");
        // Four labels cut the range into three equal steps: 7.5 / 3 = 2.5 and 75 / 3 = 25. Whole
        // values are written without a decimal.
        QTest::newRow("0..7.5") << 7.5f << QStringList{"0", "2.5", "5", "7.5"};
        QTest::newRow("0..75") << 75.0f << QStringList{"0", "25", "50", "75"};
        QTest::newRow("0..150") << 150.0f << QStringList{"0", "50", "100", "150"};
    }

    void labelTexts()
    {
        QFETCH(float, end);
        QFETCH(QStringList, texts);
        TOscilloscope& c = makeChart(1, 75, false, false);
        c.setAxisValues(0, 0.0f, end, 0);
        QStringList got;
        for (uint i = 0; i < 4; ++i) {
            QFont f;
            QString text;
            c.labelValue(f, text, i, 4, 0, 0);
            got << text;
        }
        QCOMPARE(got, texts);
    }

    void oneLabelPositionDrawsNoGridOrLabels()
    {
        TOscilloscope& c = makeChart(1, 75, false);
        c.setAxisLabelsMode(0, eAxisLabelsFixed);
        c.setAxisLabelsMode(1, eAxisLabelsFixed);
        c.setAxisLabelsCount(0, 1);
        c.setAxisLabelsCount(1, 1);
        c.paint(nullptr, nullptr);
        QImage img = screenOf(c);
        // Leaves out the plot's border, which is drawn even when there is no grid.
        const QRect inside = c.plotArea().adjusted(1, 1, -2, -2);
        // A strip under the plot where the X labels stand, kept clear of the axis line above and
        // the frame below.
        const QRect below(c.plotArea().left() + 4, c.plotArea().bottom() + 3, c.plotArea().width() - 8,
                          c.frameArea().bottom() - c.plotArea().bottom() - 4);
        QCOMPARE(pixelcheck::inkPixels(img, inside, Qt::black), 0);
        QCOMPARE(pixelcheck::inkPixels(img, below, Qt::black), 0);

        // The counter-check: with three positions the same two areas do hold ink, so the zeros
        // above were not due to looking in the wrong place.
        c.setAxisLabelsCount(0, 3);
        c.setAxisLabelsCount(1, 3);
        c.paint(nullptr, nullptr);
        img = screenOf(c);
        QVERIFY(pixelcheck::inkPixels(img, inside, Qt::black) > 0);
        QVERIFY(pixelcheck::inkPixels(img, below, Qt::black) > 0);
    }

    void nothingChangesOnScreenBeforeARebuild()
    {
        TOscilloscope& c = makeChart(2, 75, false);
        c.paint(nullptr, nullptr);
        // grab() shows what the widget paints, unlike screenOf(), because this test is about the
        // visible widget.
        const QImage before = c.grab().toImage();
        c.setTitle(0, QStringLiteral("Giri"));
        c.setColors(Qt::darkBlue, Qt::gray);
        c.setDataSetColor(1, Qt::cyan);
        for (int col = 0; col < 75; ++col)
            c.setData(1, col, float(col));
        c.setShowSeparateDataSets(true);
        // A plain repaint must not rebuild either: update() queues a paint event and
        // processEvents() delivers it, and the widget must still show the old picture.
        c.update();
        QCoreApplication::processEvents();
        QCOMPARE(pixelcheck::changedPixels(before, c.grab().toImage(), before.rect()), 0);
        c.paint(nullptr, nullptr);
        QCoreApplication::processEvents();
        QVERIFY(pixelcheck::changedPixels(before, c.grab().toImage(), before.rect()) > 1000);
    }

    void hiddenChartRebuildsOnlyWhenCleared()
    {
        TOscilloscope& c = makeChart(1, 75, false, false);
        QVERIFY(c.isHidden());
        // init() is the way to a first picture while hidden; a plain paint() below leaves the
        // image as it is.
        c.init(320, 240);   // a new size always rebuilds
        QVERIFY(c.isInitialised());
        const QImage blank = screenOf(c);
        QVERIFY(pixelcheck::inkPixels(blank, blank.rect(), Qt::black) > 0);

        c.setTitle(0, QStringLiteral("Giri"));
        c.paint(nullptr, nullptr);
        QCOMPARE(pixelcheck::changedPixels(blank, screenOf(c), blank.rect()), 0);

        // Clearing the values lets the next paint() rebuild although the chart is hidden, and the
        // title set earlier then appears.
        c.clearAllValues();
        c.paint(nullptr, nullptr);
        QVERIFY(pixelcheck::changedPixels(blank, screenOf(c), blank.rect()) > 0);

        // The permission lasts for one rebuild only: the next title is set and painted, but the
        // image must stay equal to this one.
        const QImage titled = screenOf(c);
        c.setTitle(0, QStringLiteral("Temperatura acqua"));
        c.paint(nullptr, nullptr);
        QCOMPARE(pixelcheck::changedPixels(titled, screenOf(c), titled.rect()), 0);
        c.init(0, 240);   // no size: uninitialised, nothing painted
        QVERIFY(!c.isInitialised());
        c.paint(nullptr, nullptr);
        // Getting a size again rebuilds at once and brings in the title that was held back.
        c.init(320, 240);
        QVERIFY(pixelcheck::changedPixels(titled, screenOf(c), titled.rect()) > 0);
    }

    void redrawAskedDuringARebuildComesLater()
    {
        auto probe = std::make_unique<RetryProbeChart>(nullptr, "frmProbe");
        // Taken before the pointer is moved. The move only changes the owner, so the reference
        // stays valid, and cleanup() deletes the probe like any other chart.
        RetryProbeChart& c = *probe;
        chart = std::move(probe);
        c.setDataSets(1);
        c.setSize(100, 75);
        c.setTitle(0, QStringLiteral("Giri"));
        c.resize(320, 240);
        c.show();
        QVERIFY(QTest::qWaitForWindowExposed(&c));
        // Showing the chart has already rebuilt it, so counting starts afresh here.
        c.rebuilds = 0;
        c.askDuringRebuild = true;
        c.paint(nullptr, nullptr);
        QCOMPARE(c.rebuilds, 1);   // the nested request was not run inside
        // The postponed rebuild comes from the event loop, which this macro keeps running while it
        // waits. The limit is long so that a slow machine does not fail the test.
        QTRY_COMPARE_WITH_TIMEOUT(c.rebuilds, 2, 60000);
    }

    void damagedSettingsStayInside_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<float>("yEnd");
        QTest::addColumn<float>("xEnd");
        // A label count of 0 means that the row leaves the label mode alone.
        QTest::addColumn<uint>("labels");
        QTest::newRow("shape past the matrix") << 100000 << 100.0f << 100.0f << 0u;
        QTest::newRow("empty Y range") << 75 << 0.0f << 100.0f << 0u;
        QTest::newRow("empty X range") << 75 << 100.0f << 0.0f << 0u;
        QTest::newRow("one column") << 1 << 100.0f << 100.0f << 0u;
        // Fits an unsigned int but is larger than a signed one can hold, so a conversion on the
        // way would turn it negative.
        QTest::newRow("huge fixed label count") << 75 << 100.0f << 100.0f << 4000000000u;
        // Close to the largest float, about 3.4e38, so sums or products of the range's ends can
        // overflow to infinity.
        QTest::newRow("huge range") << 75 << 3.0e38f << 3.0e38f << 0u;
        QTest::newRow("reversed Y range") << 75 << -100.0f << 100.0f << 0u;
    }

    void damagedSettingsStayInside()
    {
        QFETCH(int, columns);
        QFETCH(float, yEnd);
        QFETCH(float, xEnd);
        QFETCH(uint, labels);
        for (bool separate : {false, true}) {
            TOscilloscope& c = makeChart(4, 75, separate);
            c.setSize(100, columns);
            for (uint s = 0; s < 4; ++s) {
                // The samples are stored under a sound range and the damaged ends are set
                // afterwards. Otherwise setData() would clamp against the damaged range and the
                // drawing code would not meet ordinary values.
                c.setAxisValues(1, 0.0f, 100.0f, s);
                for (int col = 0; col < 75; ++col)
                    c.setData(s, col, float((col * 7) % 100));
                // A NaN compares false with everything, so comparisons against the range's ends do
                // not catch it.
                c.setData(s, 5, qQNaN());
                // Goes to the data object itself, with a column range far past the 75 columns that
                // were filled.
                c.chartData().setDataSetRange(0, 1000000, s);
                c.setAxisValues(1, 0.0f, yEnd, s);
                c.setAxisValues(0, 0.0f, xEnd, s);
            }
            if (labels) {
                c.setAxisLabelsMode(0, eAxisLabelsFixed);
                c.setAxisLabelsCount(0, labels);
            }
            c.intrpf(3);
            c.paint(nullptr, nullptr);
            // No pixels are compared: the test asks that paint() returns for each damaged setting,
            // in both layouts, and leaves the chart initialised.
            QVERIFY(c.isInitialised());
        }
    }
};

// Supplies main() with an application object. The moc file is included below because the Q_OBJECT
// class is declared in this source file and not in a header.
QTEST_MAIN(TestOscilloscope)
#include "tst_oscilloscope.moc"
