// The chart's measure layer: thresholds, the fixed vertical line, the two
// measure lines with their value labels and difference readout, the value
// lines, and dragging the measure lines with the pointer. Everything is read
// from the settings block at every rebuild; nothing here is cached.

#include "roadtest/toscilloscope.h"

#include "core/globals.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "widgets/tfontcollector.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>

namespace {
// Cap on the decimals numberText writes, whatever digit count a data set is configured with.
constexpr uint kMostDigits = 9;

// Rounds by adding one half and cutting toward zero: 2.4 gives 2 and 2.5 gives 3, while -1.6 gives
// -1 because the cut moves negative values up. NaN and infinity give 0, and the clamp to a billion
// keeps the conversion defined, since turning a double outside the range of int into an int is
// undefined behaviour.
int measureRound(double v)
{
    return std::isfinite(v) ? int(std::trunc(std::clamp(v + 0.5, -1.0e9, 1.0e9))) : 0;
}

// Has the guards of measureRound but not its half, so 49.93 gives 49; the label formulas that want
// rounding add the half themselves.
int measureTrunc(double v)
{
    return std::isfinite(v) ? int(std::trunc(std::clamp(v, -1.0e9, 1.0e9))) : 0;
}

// Font sizes, arrow lengths, the wide pen and the pick tolerance pass through here, so they grow
// and shrink by the same factor.
int cs(float v)
{
    return CalculateScale(v, scalefactory);
}

// Prefers the shared font collector and builds a plain font when there is no collector or it has
// no match. The result is a copy, so callers may change it freely. Sizes below 1 are raised
// because QFont does not accept a point size of zero or less.
QFont measureFont(const QString& family, int size)
{
    size = std::max(size, 1);
    if (fc) {
        if (QFont* f = fc->getFont(family, size, 50, false))
            return *f;
    }
    QFont f(family);
    f.setPointSize(size);
    return f;
}

// A negative zero ("-0.00") reads as zero.
QString numberText(double v, uint digits)
{
    const int d = int(std::min(digits, kMostDigits));
    const QString text = QString::number(v, 'f', d);
    const QString zero = QString::number(0.0, 'f', d);
    // The comparison is made on the rounded text, so with two digits -0.004 is shown as 0.00 while
    // -0.006 keeps its sign as -0.01.
    return text == QLatin1Char('-') + zero ? zero : text;
}

// Width and height of the box a text takes in a font.
QSizeF textBox(const QFontMetrics& fm, const QString& text)
{
    const double h = fm.height();
    return QSizeF(std::max(fm.horizontalAdvance(text) + 2.0, 0.45 * h * text.size()), h + 2.0);
}
}

// --- settings ---

void TOscilloscope::setLoHiThreshold(float low, float high, const QColor& lowColour, const QColor& highColour,
                                     uint dataSet)
{
    // All four values must match for the early return; a change in one of them stores the whole
    // group again. The floats are compared exactly, so the smallest difference counts as a change.
    if (m_params.lowThresholdValue(dataSet) == low && m_params.highThresholdValue(dataSet) == high
        && m_params.lowThresholdColor(dataSet) == lowColour && m_params.highThresholdColor(dataSet) == highColour)
        return;
    m_params.setLoHiThreshold(low, high, lowColour, highColour, dataSet);
}

void TOscilloscope::setLowThreshold(float value, const QColor& colour, uint dataSet)
{
    if (m_params.lowThresholdValue(dataSet) == value && m_params.lowThresholdColor(dataSet) == colour)
        return;
    m_params.setLowThreshold(value, colour, dataSet);
}

void TOscilloscope::setHighThreshold(float value, const QColor& colour, uint dataSet)
{
    if (m_params.highThresholdValue(dataSet) == value && m_params.highThresholdColor(dataSet) == colour)
        return;
    m_params.setHighThreshold(value, colour, dataSet);
}

void TOscilloscope::setLowThresholdStyle(tMeasureLineStyle style, uint dataSet)
{
    if (m_params.lowThresholdStyle(dataSet) != int(style))
        m_params.setLowThresholdStyle(int(style), dataSet);
}

void TOscilloscope::setHighThresholdStyle(tMeasureLineStyle style, uint dataSet)
{
    if (m_params.highThresholdStyle(dataSet) != int(style))
        m_params.setHighThresholdStyle(int(style), dataSet);
}

// The settings block holds this flag as shown rather than hidden, so show and hide write true and
// false, and isLowThresholdHidden negates what it reads. The other show and hide pairs below
// follow the same pattern.
void TOscilloscope::showLowThreshold(uint dataSet)
{
    if (!m_params.showLowThreshold(dataSet))
        m_params.setShowLowThreshold(true, dataSet);
}

void TOscilloscope::hideLowThreshold(uint dataSet)
{
    if (m_params.showLowThreshold(dataSet))
        m_params.setShowLowThreshold(false, dataSet);
}

void TOscilloscope::showHighThreshold(uint dataSet)
{
    if (!m_params.showHighThreshold(dataSet))
        m_params.setShowHighThreshold(true, dataSet);
}

void TOscilloscope::hideHighThreshold(uint dataSet)
{
    if (m_params.showHighThreshold(dataSet))
        m_params.setShowHighThreshold(false, dataSet);
}

// The value is in X-axis units from the plot's left edge, as paintMeasureLines places it. Unlike
// the two measure lines this one sends no signal and cannot be picked with the pointer.
void TOscilloscope::setVerticalLine(float value, uint dataSet, const QColor& colour)
{
    if (m_params.verticalLineValue(dataSet) == value && m_params.verticalLineColor(dataSet) == colour)
        return;
    m_params.setVerticalLine(value, dataSet, colour);
}

bool TOscilloscope::moveMeasureLine(int line, float position, uint dataSet, const QColor& colour)
{
    if (line == 0) {
        if (m_params.verticalMeasureLine1Position(dataSet) == position
            && m_params.verticalMeasureLine1Color(dataSet) == colour)
            return false;
        // The new position is stored before the signal goes out, because directly connected slots
        // run inside the emit and may read the position back.
        m_params.setVerticalMeasureLine1(position, dataSet, colour);
        emit movedVerticlaMeasureLine1(dataSet);
        return true;
    }
    if (m_params.verticalMeasureLine2Position(dataSet) == position
        && m_params.verticalMeasureLine2Color(dataSet) == colour)
        return false;
    m_params.setVerticalMeasureLine2(position, dataSet, colour);
    emit movedVerticlaMeasureLine2(dataSet);
    return true;
}

void TOscilloscope::setVerticalMeasureLine1(float position, uint dataSet, const QColor& colour)
{
    moveMeasureLine(0, position, dataSet, colour);
}

void TOscilloscope::setVerticalMeasureLine2(float position, uint dataSet, const QColor& colour)
{
    moveMeasureLine(1, position, dataSet, colour);
}

void TOscilloscope::showVerticalMeasureLine1(uint dataSet)
{
    if (!m_params.showVerticalMeasureLine1(dataSet))
        m_params.setShowVerticalMeasureLine1(true, dataSet);
}

void TOscilloscope::hideVerticalMeasureLine1(uint dataSet)
{
    if (m_params.showVerticalMeasureLine1(dataSet))
        m_params.setShowVerticalMeasureLine1(false, dataSet);
}

void TOscilloscope::showVerticalMeasureLine2(uint dataSet)
{
    if (!m_params.showVerticalMeasureLine2(dataSet))
        m_params.setShowVerticalMeasureLine2(true, dataSet);
}

void TOscilloscope::hideVerticalMeasureLine2(uint dataSet)
{
    if (m_params.showVerticalMeasureLine2(dataSet))
        m_params.setShowVerticalMeasureLine2(false, dataSet);
}

void TOscilloscope::setVerticalMeasureLine1Style(tMeasureLineStyle style, uint dataSet)
{
    if (m_params.verticalMeasureLine1Style(dataSet) != int(style))
        m_params.setVerticalMeasureLine1Style(int(style), dataSet);
}

void TOscilloscope::setVerticalMeasureLine2Style(tMeasureLineStyle style, uint dataSet)
{
    if (m_params.verticalMeasureLine2Style(dataSet) != int(style))
        m_params.setVerticalMeasureLine2Style(int(style), dataSet);
}

void TOscilloscope::setShowVerticalMeasureLine1Label(bool show, uint dataSet)
{
    if (m_params.showVerticalMeasureLine1Label(dataSet) != show)
        m_params.setShowVerticalMeasureLine1Label(show, dataSet);
}

void TOscilloscope::setShowVerticalMeasureLine2Label(bool show, uint dataSet)
{
    if (m_params.showVerticalMeasureLine2Label(dataSet) != show)
        m_params.setShowVerticalMeasureLine2Label(show, dataSet);
}

void TOscilloscope::setJoinVerticalMeasureLine1(bool join)
{
    if (m_params.joinedVerticalMeasureLine1() != join)
        m_params.setJoinVerticalMeasureLine1(join);
}

void TOscilloscope::setJoinVerticalMeasureLine2(bool join)
{
    if (m_params.joinedVerticalMeasureLine2() != join)
        m_params.setJoinVerticalMeasureLine2(join);
}

void TOscilloscope::setVerticalMeasureLine1FollowValue(bool follow, uint dataSet)
{
    // setData only ever reads set 0's flag, so that is the one compared.
    if (m_params.verticalMeasureLine1FollowValue(0) != follow)
        m_params.setVerticalMeasureLine1FollowValue(follow, dataSet);
}

// Finds the extreme reading, turns its column into a pixel offset and that into X-axis units. It
// relies on the plot rectangle and the scale of the last layout; with fewer than two columns there
// is no distance between columns to divide by, and the line stays where it is.
void TOscilloscope::moveMeasureLineToExtreme(int line, uint dataSet, bool largest)
{
    const int n = m_data.data();
    const double px = m_params.pixelsPerUnit(0, dataSet);
    // The negated comparison also turns away a scale that is not a number, which a test for zero
    // or less would let through.
    if (dataSet >= m_data.dataSets() || n < 2 || !(px > 0.0))
        return;
    unsigned first = 0, last = 0;
    m_data.dataSetRange(first, last, dataSet);
    // The extreme reading: a mark is none.
    float value = 0.0f;
    int column = -1;
    // The loop has no column limit of its own: it ends at the first null cell the data store
    // returns.
    for (int k = 0; const float* cell = m_data.cell(dataSet, k); ++k) {
        if (isMark(*cell))
            continue;
        // The first reading is taken whatever its size, so sets with purely negative values work
        // too. After that the comparison is strict, so of several equal extremes the leftmost
        // column wins.
        if (column < 0 || (largest ? *cell > value : *cell < value)) {
            value = *cell;
            column = k;
        }
    }
    // A set holding nothing but marks has no extreme, so its line is not moved and no signal is
    // sent.
    if (column < 0)
        return;
    // The offset is rounded to a whole pixel before it becomes units. With 101 columns on a plot
    // 500 pixels wide and 5 pixels per unit, column 20 lies at pixel 100 and gives position 20;
    // sampleUnder maps pixel 100 back to column 20.
    const float position =
        float(measureRound(double(first + unsigned(column)) * m_plotRect.width() / double(n - 1)) / px);
    // The present colour is passed back in, so that only a different position counts as a change
    // in moveMeasureLine.
    const QColor colour =
        line == 0 ? m_params.verticalMeasureLine1Color(dataSet) : m_params.verticalMeasureLine2Color(dataSet);
    moveMeasureLine(line, position, dataSet, colour);
}

void TOscilloscope::moveVerticalMeasureLine1ToMax(uint dataSet)
{
    moveMeasureLineToExtreme(0, dataSet, true);
}

void TOscilloscope::moveVerticalMeasureLine1ToMin(uint dataSet)
{
    moveMeasureLineToExtreme(0, dataSet, false);
}

void TOscilloscope::moveVerticalMeasureLine2ToMax(uint dataSet)
{
    moveMeasureLineToExtreme(1, dataSet, true);
}

void TOscilloscope::moveVerticalMeasureLine2ToMin(uint dataSet)
{
    moveMeasureLineToExtreme(1, dataSet, false);
}

// A null pointer leaves the settings as they are. Neither load nor setParameters repaints, so new
// settings show after the next rebuild.
void TOscilloscope::load(TIniFiles* ini)
{
    if (ini)
        m_params.load(ini);
}

void TOscilloscope::save(TIniFiles* ini)
{
    if (ini)
        m_params.save(ini);
}

void TOscilloscope::setParameters(TChartParams* from)
{
    if (from)
        m_params.copyFrom(*from);
}

void TOscilloscope::getParameters(TChartParams* to)
{
    if (to)
        to->copyFrom(m_params);
}

// --- drawing ---

bool TOscilloscope::sampleUnder(uint dataSet, double x, float& sample) const
{
    const int n = m_data.data();
    const int w = m_plotRect.width();
    if (dataSet >= m_data.dataSets() || n < 1 || w <= 0)
        return false;
    // With 101 columns on 500 pixels, an offset of 103 gives 20.6 and so column 21: the nearest
    // column is read, without interpolation between neighbours.
    const qint64 column = measureRound(x * (n - 1) / w);
    unsigned first = 0, last = 0;
    m_data.dataSetRange(first, last, dataSet);
    // A filled range from 0 to 0 is taken as a set without samples; otherwise both ends of the
    // range are included.
    if ((first == 0 && last == 0) || column < qint64(first) || column > qint64(last) || emptyColumn(int(column)))
        return false;
    const float* cell = m_data.cell(dataSet, int(column));
    if (!cell)
        return false;
    sample = *cell;
    return true;
}

// Goes through the sets in order, reads the sample under each line, stores it and places its
// label. Labels are placed one after another against m_paintedTexts, which drawChartText extends,
// so titles and axis labels must already be drawn and earlier sets have first choice of the free
// places.
void TOscilloscope::paintMeasureLabels()
{
    // Emptied before the check, so an uninitialised chart does not go on reporting the texts of an
    // earlier rebuild.
    m_measureTexts.clear();
    if (!m_initialised)
        return;
    QPainter p(&m_axesImage);
    const int x1 = m_plotRect.left();
    const int y1 = m_plotRect.top();
    const int w = m_plotRect.width();
    const int h = m_plotRect.height();
    // From here on the painter works relative to the plot's corner, and moves down by one band
    // after each visible set in the band layout. Boxes kept for others must therefore have the
    // origin added.
    p.translate(x1, y1);
    const bool bands = m_params.showSeparateDataSets();
    const int bandHeight = m_bandRect.height();
    const int visibleCount = int(m_params.dataSetsToShow());
    const QString noValue = translated(QStringLiteral("---"));
    const QFont readoutFont = measureFont(QStringLiteral("Scientific"), cs(24.0f));
    const QFontMetrics readoutMetrics(readoutFont);

    struct Placed
    {
        QRect box;
        int align = Qt::AlignLeft;
        QFont font;
    };
    int rows = 0;   // sets that reached their labels
    int band = 0;   // visible sets passed in the band layout
    for (uint s = 0; s < m_params.dataSets(); ++s) {
        const bool hidden = m_params.isDataSetHidden(s);
        const bool label1 = m_params.showVerticalMeasureLine1Label(s);
        const bool label2 = m_params.showVerticalMeasureLine2Label(s);
        // In the shared area every label stands beside set 0's lines.
        const uint owner = bands ? s : 0u;
        const double px = m_params.pixelsPerUnit(0, owner);
        const double position1 = m_params.verticalMeasureLine1Position(owner);
        // Units times pixels per unit: position 30 at 4 pixels per unit lies 120 pixels from the
        // plot's left edge.
        const double offset1 = position1 * px;
        if (hidden || (!label1 && !label2)) {
            float sample = 0.0f;
            if (sampleUnder(s, offset1, sample))
                m_params.setVerticalMeasureLine1Value(sample, s);
            // A visible set occupies a band even when it has no labels. Without this step the
            // labels of the following sets would land one band too high; a hidden set has no band
            // and must not shift anything.
            if (!hidden && bands) {
                p.translate(0, bandHeight);
                ++band;
            }
            continue;
        }

        const bool shown1 = m_params.showVerticalMeasureLine1(s);
        const bool shown2 = m_params.showVerticalMeasureLine2(s);
        // Two labels have to share the band when both lines are shown and the second has its
        // label, so they start at the small size; otherwise the fonts to try are 24, 18 and 12.
        const float labelSize = shown1 && shown2 && label2 ? 12.0f : 24.0f;
        const QFont labelFont = measureFont(QStringLiteral("Arial"), cs(labelSize));
        // A band too low for the value in its font takes it a step smaller,
        // down to the font of two labels on one line.
        QList<QFont> labelFonts{labelFont};
        for (const float size : {18.0f, 12.0f}) {
            if (size < labelSize)
                labelFonts << measureFont(QStringLiteral("Arial"), cs(size));
        }
        const double py = m_params.pixelsPerUnit(1, s);
        const uint digits = m_params.dataSetDigits(s);
        const QColor colour = m_params.dataSetColor(s);
        // Follows the painter's translation in chart coordinates. The two must stay in step, or
        // the test against painted texts would compare different places.
        const QPoint origin(x1, y1 + (bands ? band * bandHeight : 0));

        // The label starts about 2 pixels right of the line, or ends just left of it once the line
        // is past the middle, so that it stays inside the plot. On a 400 pixel plot with the line
        // at 300, a label 50 wide gets its left edge at 302 - 54 = 248.
        auto place = [&](double offset, double raise, const QSizeF& size) {
            Placed placed;
            int left = measureTrunc(offset + 2.5);
            if (offset > w / 2) {
                placed.align = Qt::AlignRight;
                left -= measureTrunc(size.width()) + 4;
            }
            // In a band the label rises with its reading, by the pixel height of the value divided
            // by 1.75, and its top stops 2 pixels above the bottom. With h 100, label height 22
            // and a raise of 28.57 the top is 49. In the shared area the labels of successive sets
            // are stacked one label height apart.
            const int top = bands ? std::min(measureTrunc(h - size.height() - raise + 0.5), h - 2)
                                  : measureTrunc(x1 + (h - visibleCount * size.height()) * 0.5
                                                 + (rows - 1.5) * size.height() + 0.5);
            placed.box = QRect(left, top, measureTrunc(size.width()), measureTrunc(size.height()));
            return placed;
        };
        // A value label stands where nothing drawn before it (titles, units,
        // axis labels, the labels of other sets) lies: where the rule above
        // puts it when that place is free, else on the nearest free row of
        // the plot, on the line's side or the other. A band too low for any
        // such row (four curves on the small screen) keeps the label on a
        // row and moves it along, away from the line, just past what lies
        // there; where even that leaves no room, the smaller fonts are tried
        // the same way. Only a plot with room for none of these has the
        // label over another text.
        auto freePlace = [&](double offset, double raise, const QString& text) {
            Placed kept;
            bool first = true;
            for (const QFont& font : std::as_const(labelFonts)) {
                const QFontMetrics metrics(font);
                Placed wanted = place(offset, raise, textBox(metrics, text));
                wanted.font = font;
                const int bw = wanted.box.width();
                const int bh = wanted.box.height();
                // Number of rows the top edge can move down while the label still fits the plot
                // height; 0 when the label is as high as the plot or higher.
                const int room = std::max(h - bh, 0);
                const int top0 = std::clamp(wanted.box.top(), 0, room);
                if (first) {
                    // The fallback is the wanted place in the first, largest font, pushed inside
                    // the rows of the plot. It is used if every font and place tried below is
                    // taken.
                    kept = wanted;
                    kept.box.moveTop(top0);
                    first = false;
                }
                // The same label mirrored to the opposite side of the line, with its alignment
                // turned so that the text still sits next to the line.
                Placed other = wanted;
                if (wanted.align == Qt::AlignRight) {
                    other.align = Qt::AlignLeft;
                    other.box.moveLeft(measureTrunc(offset + 2.5));
                } else {
                    other.align = Qt::AlignRight;
                    other.box.moveLeft(measureTrunc(offset + 2.5) - bw - 4);
                }
                auto textAt = [&](const QRect& box, int align) {
                    // Measures the text itself rather than its box, which may be much wider, and
                    // moves it to chart coordinates, in which m_paintedTexts is kept.
                    return metrics.boundingRect(box, align | Qt::AlignVCenter, text).translated(origin);
                };
                auto free = [&](const QRect& box, int align) {
                    // Only the horizontal ends need a test here, because the row search keeps the
                    // top between 0 and room.
                    if (box.left() < 0 || box.right() >= w)
                        return false;
                    const QRect placed = textAt(box, align);
                    for (const TPaintedText& t : std::as_const(m_paintedTexts)) {
                        if (placed.intersects(t.rect))
                            return false;
                    }
                    return true;
                };
                // The places along a row, nearest the line first: the
                // label's own, then just past each text that lies on that
                // row, on the side away from the line.
                auto along = [&](const Placed& at) {
                    QList<int> lefts{at.box.left()};
                    const QRect row = textAt(at.box, at.align);
                    for (const TPaintedText& t : std::as_const(m_paintedTexts)) {
                        if (t.rect.bottom() < row.top() || t.rect.top() > row.bottom())
                            continue;
                        // The box is set just beyond the text in the way. With the label
                        // left-aligned at 302 and a text ending at 340 in plot coordinates, the
                        // new left edge is 342; for a right-aligned label the box goes to the
                        // other side of that text.
                        const int left = at.align == Qt::AlignRight ? t.rect.left() - origin.x() - 2 - bw
                                                                    : t.rect.right() - origin.x() + 2;
                        // Places nearer to the line than the label's own are dropped, as they
                        // would put the label across the line.
                        if (at.align == Qt::AlignRight ? left < at.box.left() : left > at.box.left())
                            lefts << left;
                    }
                    std::sort(lefts.begin(), lefts.end(), [&](int a, int b) {
                        return std::abs(a - at.box.left()) < std::abs(b - at.box.left());
                    });
                    return lefts;
                };
                // All rows are tried next to the line before any sideways move, and both passes
                // finish for one font before a smaller one is tried. So a label changes its row
                // first, then its distance from the line, and its size last.
                for (const bool slide : {false, true}) {
                    for (int d = 0; d <= room; ++d) {
                        // Rows are taken by growing distance from the wanted one, the lower before
                        // the upper: from row 40 the order is 41, 39, 42, 38.
                        for (const int top : {top0 + d, top0 - d}) {
                            if (top < 0 || top > room || (d == 0 && top != top0))
                                continue;
                            // The copy matters: the rows and left edges tried here must not alter
                            // the two starting places used for the next row.
                            for (Placed candidate : {wanted, other}) {
                                candidate.box.moveTop(top);
                                const QList<int> lefts = slide ? along(candidate) : QList<int>{candidate.box.left()};
                                for (const int left : lefts) {
                                    candidate.box.moveLeft(left);
                                    if (free(candidate.box, candidate.align))
                                        return candidate;
                                }
                            }
                        }
                    }
                }
            }
            return kept;
        };
        // Draws in the painter's moved coordinates but records the box in chart coordinates. Label
        // 1, the readout and label 2 go through here in that order, which is also their order in
        // measureTexts().
        auto draw = [&](const QString& text, const QRect& box, int align, const QFont& font, bool outline) {
            p.setFont(font);
            p.setPen(QPen(colour, 1, Qt::SolidLine));
            p.setBrush(Qt::NoBrush);
            // With a pen one pixel wide drawRect covers one pixel more than the rectangle's width
            // and height, so the frame is shrunk to stay within the box.
            if (outline)
                p.drawRect(box.adjusted(0, 0, -1, -1));
            drawChartText(p, box, align | Qt::AlignVCenter, text, true);
            m_measureTexts.append({text, box.translated(origin), font, colour, align});
        };

        int top1 = 0;
        if (shown1 && label1) {
            float sample = 0.0f;
            QString text;
            float value = 0.0f;
            double raise = 0.0;
            // No reading under the line shows no number: the line's position
            // beside the dashes read as a value of the curve.
            if (!sampleUnder(s, offset1, sample) || isMark(sample)) {
                text = noValue;
            } else {
                text = numberText(sample, digits);
                value = sample;
                raise = sample * py / 1.75;
            }
            // Stored on both paths, as 0 when there is no reading, so that no value from an
            // earlier rebuild is left for the value line to use.
            m_params.setVerticalMeasureLine1Value(value, s);
            const Placed label = freePlace(offset1, raise, text);
            draw(text, label.box, label.align, label.font, false);
            top1 = label.box.top();
        }
        if (shown2 && label2) {
            const double position2 = m_params.verticalMeasureLine2Position(owner);
            const double offset2 = position2 * px;
            float sample = 0.0f;
            QString text = noValue;
            float value = 0.0f;
            double raise = 0.0;
            bool valued = false;
            if (sampleUnder(s, offset2, sample) && !isMark(sample)) {
                text = numberText(sample, digits);
                value = sample;
                raise = sample * py / 1.75;
                valued = true;
            }
            m_params.setVerticalMeasureLine2Value(value, s);
            // The place is found before the readout is drawn because in the band layout the
            // readout takes its height from the tops of both labels.
            const Placed label = freePlace(offset2, raise, text);
            if (valued && shown1 && label1) {
                const QString diff = QStringLiteral("diff=")
                    + numberText(std::fabs(double(value) - double(m_params.verticalMeasureLine1Value(s))), digits);
                const QSizeF size = textBox(readoutMetrics, diff);
                // Starts midway between the two lines and is then held inside the plot. On a 400
                // pixel plot a readout 100 wide can have its centre from 52 to 350; lines at
                // offsets 100 and 200 give 151, which stays as it is.
                int centre = measureTrunc(((position1 + position2) * px + 2.0) * 0.5 + 0.5);
                centre = std::max(centre, measureTrunc(size.width() * 0.5 + 2.5));
                centre = std::min(centre, measureTrunc(w - size.width() * 0.5 + 0.5));
                int top = bands ? (top1 + label.box.top()) / 2
                                : measureTrunc(x1 + (h - visibleCount * size.height()) * 0.5
                                               + (rows - 1.5) * size.height() + 0.5);
                // Keeps the lower edge of the readout off the axis: with h 100 and a height of 22
                // the top is at most 76.
                top = std::min(top, measureTrunc(h - size.height() - 2.0 + 0.5));
                const QRect box(measureTrunc(centre - size.width() * 0.5), top, measureTrunc(size.width()),
                                measureTrunc(size.height()));
                draw(diff, box, Qt::AlignHCenter, readoutFont, bands);
            }
            draw(text, label.box, label.align, label.font, false);
        }
        ++rows;
        if (bands) {
            p.translate(0, bandHeight);
            ++band;
        }
    }
}

// The curves are drawn over the layer image, and the value lines after the
// titles: a text they crossed could not be read.
void TOscilloscope::paintMeasureTextsOverData()
{
    if (!m_initialised || m_clearTexts.isEmpty())
        return;
    QPainter p(&m_screenImage);
    for (const ClearText& t : std::as_const(m_clearTexts)) {
        // The font has to be set before boundingRect, which measures with the painter's current
        // font. Filling the measured text instead of the whole box hides as little of the curves
        // as possible.
        p.setFont(t.font);
        p.fillRect(p.boundingRect(t.box, t.flags, t.text), m_params.backgroundColor());
        p.setPen(QPen(t.colour, 1, Qt::SolidLine));
        p.drawText(t.box, t.flags, t.text);
    }
}

// Works in chart coordinates throughout: instead of moving the painter from band to band, it adds
// each set's band offset to the rows it computes.
void TOscilloscope::paintMeasureLines()
{
    if (!m_initialised || firstVisible() < 0)
        return;
    QPainter p(&m_axesImage);
    const int x1 = m_plotRect.left();
    const int y1 = m_plotRect.top();
    const int x2 = m_plotRect.right();
    const int y2 = m_plotRect.bottom();
    const double h = m_plotRect.height();
    const bool bands = m_params.showSeparateDataSets();
    const int bandHeight = m_bandRect.height();
    const int c3 = cs(3.0f);
    const int c10 = cs(10.0f);
    const int c11 = cs(11.0f);
    const int c18 = cs(18.0f);
    // In the shared area one of each vertical line is enough: the first set's.
    bool fixedDrawn = false;
    bool lineDrawn[2] = {false, false};

    for (uint s = 0; s < m_params.dataSets(); ++s) {
        // Bands are counted over visible sets, so with set 1 hidden, set 2 is drawn in the second
        // band, one band height down.
        const int k = visibleIndex(s);
        if (k < 0)
            continue;
        const double down = bands ? double(k) * bandHeight : 0.0;
        float lo, hi;
        m_params.axisValues(1, lo, hi, s);
        const double py = m_params.pixelsPerUnit(1, s);
        const double px = m_params.pixelsPerUnit(0, s);
        // Turns a Y value into a row and holds it within the plot. With rows 10 to 209, a lower
        // end of 0 and 2 pixels per unit, 30 gives 210 - 60 = 150, and 150 is held at row 10. A
        // result that is not finite falls on the axis.
        auto rowOf = [&](float v) {
            double off = (double(v) - lo) * py;
            off = std::isfinite(off) ? std::clamp(off, 0.0, h) : 0.0;
            return measureRound(y2 + 1 - off + down);
        };
        const int top = measureRound(y1 + down);
        // QRect::bottom() is the last row inside the plot, so the axis lies one row below it;
        // yBase keeps that last row as the base for the arrows.
        const int axis = measureRound(y2 + 1 + down);
        const int yBase = measureRound(y2 + down);

        struct Threshold
        {
            bool shown;
            float value;
            QColor colour;
            int style;
        };
        const Threshold thresholds[2] = {
            {m_params.showLowThreshold(s), m_params.lowThresholdValue(s), m_params.lowThresholdColor(s),
             m_params.lowThresholdStyle(s)},
            {m_params.showHighThreshold(s), m_params.highThresholdValue(s), m_params.highThresholdColor(s),
             m_params.highThresholdStyle(s)},
        };
        for (const Threshold& t : thresholds) {
            // Without a positive scale a threshold has no row to stand on; the test also catches a
            // scale that is not a number.
            if (!t.shown || !(py > 0.0))
                continue;
            const int y = rowOf(t.value);
            p.setPen(QPen(t.colour, 1, Qt::SolidLine));
            p.setBrush(QBrush(t.colour, Qt::SolidPattern));
            if (t.style == eMeasureLineFull) {
                p.drawLine(x1, y, x2 + 1, y);
            } else if (t.style == eMeasureLineMarker) {
                // A five-cornered arrow at the left edge with its tip pointing into the plot at
                // the threshold's row. Styles other than full and marker draw nothing.
                p.drawPolygon(QPolygon({QPoint(x1 + c18, y), QPoint(x1 + c11, y - c3), QPoint(x1 + c3, y - c3),
                                        QPoint(x1 + c3, y + c3), QPoint(x1 + c11, y + c3)}));
            }
        }

        // In the band layout every visible set can have its own line; in the shared area the first
        // set that shows one draws it and the rest are skipped.
        if (m_params.showVerticalLine(s) && px > 0.0 && (bands || !fixedDrawn)) {
            const int x = measureRound(x1 + m_params.verticalLineValue(s) * px);
            p.setPen(QPen(m_params.verticalLineColor(s), 1, Qt::SolidLine));
            p.drawLine(x, axis, x, top);
            fixedDrawn = true;
        }

        for (int line = 0; line < 2; ++line) {
            const bool shown = line == 0 ? m_params.showVerticalMeasureLine1(s) : m_params.showVerticalMeasureLine2(s);
            if (!shown || !(px > 0.0) || (!bands && lineDrawn[line]))
                continue;
            const double position =
                line == 0 ? m_params.verticalMeasureLine1Position(s) : m_params.verticalMeasureLine2Position(s);
            const QColor colour =
                line == 0 ? m_params.verticalMeasureLine1Color(s) : m_params.verticalMeasureLine2Color(s);
            const int style = line == 0 ? m_params.verticalMeasureLine1Style(s) : m_params.verticalMeasureLine2Style(s);
            const int x = measureRound(x1 + position * px);
            if (style == eMeasureLineFull) {
                p.setPen(QPen(colour, c3, Qt::SolidLine));
                p.drawLine(x, axis, x, top);
                p.setPen(QPen(colour, 1, Qt::SolidLine));
                p.setBrush(QBrush(colour, Qt::SolidPattern));
                // The handle hangs below the axis with its tip up, outside the curves; the marker
                // style further down puts a similar arrow inside the plot, just above the axis.
                p.drawPolygon(QPolygon({QPoint(x, yBase + c3), QPoint(x - c3, yBase + c10), QPoint(x - c3, yBase + c18),
                                        QPoint(x + c3, yBase + c18), QPoint(x + c3, yBase + c10)}));
            } else if (style == eMeasureLineMarker) {
                p.setPen(QPen(colour, 1, Qt::SolidLine));
                p.setBrush(QBrush(colour, Qt::SolidPattern));
                p.drawPolygon(QPolygon({QPoint(x, yBase - c18), QPoint(x - c3, yBase - c11), QPoint(x - c3, yBase - c3),
                                        QPoint(x + c3, yBase - c3), QPoint(x + c3, yBase - c11)}));
            } else {
                // Leaving before lineDrawn is set means that a line in a style that draws nothing
                // does not use up the single place in the shared area, and a later set can still
                // draw its own.
                continue;
            }
            lineDrawn[line] = true;
        }

        // The value lines keep whatever pen was set last, as the rows of the
        // readings they mark.
        if (m_params.showVerticalMeasureLine1(s) && m_params.showVerticalMeasureLine1Label(s)
            && m_params.showVerticalMeasureLine2Label(s)) {
            for (float v : {m_params.verticalMeasureLine1Value(s), m_params.verticalMeasureLine2Value(s)}) {
                const int y = rowOf(v);
                p.drawLine(x1, y, x2 + 1, y);
            }
        }
    }
}

// --- pointer ---

TOscilloscope::LineHit TOscilloscope::hitTest(const QPoint& at) const
{
    LineHit hit;
    int set = 0;
    if (m_params.showSeparateDataSets() && m_params.dataSets() > 1) {
        // Only strictly inside a band: its boundary rows belong to no set.
        set = -1;
        const int bandHeight = m_bandRect.height();
        for (uint s = 0; s < m_params.dataSets() && bandHeight > 0; ++s) {
            const int k = visibleIndex(s);
            // With bands 100 high, y 150 belongs to the second visible set, while y 100 belongs to
            // none.
            if (k >= 0 && k * bandHeight < at.y() && at.y() < (k + 1) * bandHeight) {
                set = int(s);
                break;
            }
        }
        if (set < 0)
            return hit;
    }
    hit.dataSet = set;
    const uint s = uint(set);
    const int tolerance = cs(30.0f);
    const double x1 = m_plotRect.left();
    const double px = m_params.pixelsPerUnit(0, s);
    int nearest = width();
    if (m_params.showVerticalMeasureLine1(s)) {
        nearest = std::abs(at.x() - measureRound(x1 + m_params.verticalMeasureLine1Position(s) * px));
        hit.line1 = nearest < tolerance;
    }
    if (m_params.showVerticalMeasureLine2(s)) {
        const int d = std::abs(at.x() - measureRound(x1 + m_params.verticalMeasureLine2Position(s) * px));
        hit.line2 = d < tolerance && d < nearest;
    }
    return hit;
}

bool TOscilloscope::mouseOverVerticalMeasureLine(QMouseEvent* event)
{
    if (!event)
        return false;
    const LineHit hit = hitTest(event->position().toPoint());
    return hit.line1 || hit.line2;
}

void TOscilloscope::setPointerCursor(bool pointing)
{
    // The arrow is every widget's own cursor: leaving the pointing hand means
    // giving back the override this chart set.
    if (pointing) {
        // Qt keeps override cursors on a stack. The chart pushes one and afterwards changes it in
        // place, so that the single restore below removes exactly what was added; pushing on every
        // mouse move would leave the hand behind.
        if (m_cursorOverridden) {
            QGuiApplication::changeOverrideCursor(QCursor(Qt::PointingHandCursor));
        } else {
            QGuiApplication::setOverrideCursor(QCursor(Qt::PointingHandCursor));
            m_cursorOverridden = true;
        }
    } else if (m_cursorOverridden) {
        QGuiApplication::restoreOverrideCursor();
        m_cursorOverridden = false;
    }
}

void TOscilloscope::mousePressEvent(QMouseEvent* event)
{
    if (!event)
        return;
    const LineHit hit = hitTest(event->position().toPoint());
    if (hit.dataSet < 0)
        return;
    const uint s = uint(hit.dataSet);
    if (hit.line1) {
        // With joined lines the selection is kept at set 0, whichever band was pressed, so the
        // drag moves set 0's line.
        m_params.setSelectedVerticalMeasureLine1(true, m_params.joinedVerticalMeasureLine1() ? 0u : s);
        setPointerCursor(true);
    }
    if (hit.line2) {
        m_params.setSelectedVerticalMeasureLine1(false, m_params.joinedVerticalMeasureLine1() ? 0u : s);
        m_params.setSelectedVerticalMeasureLine2(true, m_params.joinedVerticalMeasureLine2() ? 0u : s);
        setPointerCursor(true);
    }
}

void TOscilloscope::mouseMoveEvent(QMouseEvent* event)
{
    // Comes before the null check on purpose of order: without an event no line counts as hit, and
    // the chart gives its cursor back.
    setPointerCursor(mouseOverVerticalMeasureLine(event));
    if (!event)
        return;
    const int dx = event->position().toPoint().x() - m_plotRect.left();
    if (dx == 0)
        return;
    const bool everyBand = m_params.showSeparateDataSets() && m_params.dataSets() > 1;
    // In the shared area set 0 alone can be dragged; the minimum keeps the loop empty when there
    // are no sets.
    const uint end = everyBand ? m_params.dataSets() : std::min(1u, m_params.dataSets());
    bool moved = false;
    for (uint s = 0; s < end; ++s) {
        if (everyBand && m_params.isDataSetHidden(s))
            continue;
        const float px = m_params.pixelsPerUnit(0, s);
        if (!(px > 0.0f))
            continue;
        float start, stop;
        m_params.axisValues(0, start, stop, s);
        // An axis may run from high to low, and std::clamp needs its lower bound first. On an axis
        // from 0 to 100 with 4 pixels per unit, a pointer 120 pixels into the plot gives position
        // 30.
        const float position = std::clamp(float(dx) / px, std::min(start, stop), std::max(start, stop));
        // The move stands before the or: with moved first, short-circuit evaluation would skip the
        // remaining lines as soon as one had moved.
        if (m_params.selectedVerticalMeasureLine1(s))
            moved = moveMeasureLine(0, position, s, m_params.verticalMeasureLine1Color(s)) || moved;
        if (m_params.selectedVerticalMeasureLine2(s))
            moved = moveMeasureLine(1, position, s, m_params.verticalMeasureLine2Color(s)) || moved;
    }
    // One rebuild serves all lines moved by this event, after their signals have been handled; a
    // pointer move that changes nothing costs no repaint.
    if (moved)
        paint(nullptr, nullptr);
}

void TOscilloscope::mouseReleaseEvent(QMouseEvent* event)
{
    if (!event)
        return;
    const uint end = m_params.showSeparateDataSets() ? m_params.dataSets() : std::min(1u, m_params.dataSets());
    // Hidden sets are cleared as well, unlike in the move handler, so a set hidden during a drag
    // does not come back with its line still selected.
    for (uint s = 0; s < end; ++s) {
        m_params.setSelectedVerticalMeasureLine1(false, s);
        m_params.setSelectedVerticalMeasureLine2(false, s);
    }
    setPointerCursor(false);
}
