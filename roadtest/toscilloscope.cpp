/*
 * Draws a chart of one or more data sets, either in one shared plot or in stacked bands, from
 * settings in m_params and samples in m_data. A rebuild works out the geometry first, paints grid,
 * labels, titles and measures into m_axesImage, copies that to m_screenImage and draws the curves
 * on top. Paint events only copy finished pixels out of m_screenImage. Nothing is drawn until
 * init, which resizeEvent calls, has been given a size above zero. The m_composing and m_copying
 * flags keep rebuilds and copies from running into each other.
 */
#include "roadtest/toscilloscope.h"

#include "core/globals.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "widgets/tfontcollector.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygon>
#include <QRegion>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {
// The wait before drawAxes, drawText or drawMeasures is tried again after meeting a rebuild that
// is still running.
constexpr int kOscRetryMs = 200;
// A fixed label count past this is damaged input, not a wish for a solid grid.
constexpr uint kOscMostLabels = 100;
// Upper limit for the counts autoLabelCount works out; a count fixed in the settings has the
// higher limit above.
constexpr uint kOscMostAutoLabels = 30;
// Ground left between a text drawn on a plot and the curves, in pixels.
constexpr int kOscTextGround = 1;

// Rounded half up: plus one half, truncated toward zero.
// Values past the screen's reach (or not numbers at all) land on 0 or the
// bounds instead of overflowing the conversion.
int oscRound(double v)
{
    // The bounds of a thousand million fit an int, so the cast is defined for every finite input.
    // 2.5 becomes 3.0 and gives 3; 2.4 becomes 2.9 and gives 2.
    return std::isfinite(v) ? int(std::trunc(std::clamp(v + 0.5, -1.0e9, 1.0e9))) : 0;
}

// Drops the fraction without the added half, so 2.9 gives 2 and -2.9 gives -2; bounds and
// non-finite input are handled as in oscRound.
int oscTrunc(double v)
{
    return std::isfinite(v) ? int(std::trunc(std::clamp(v, -1.0e9, 1.0e9))) : 0;
}

// Onto [lo, hi]; a value that is not a number goes to lo.
float oscClamp(float v, float lo, float hi)
{
    // Written as a negated comparison because each comparison with a NaN is false: v < lo would
    // let it through.
    if (!(v >= lo))
        return lo;
    return v > hi ? hi : v;
}

int oscScale(float v)
{
    return CalculateScale(v, scalefactory);
}

// Asks the font collector first and builds a plain QFont when there is no collector or it has no
// such font. The result is a copy, so labelValue can change its size without touching the
// collector's font.
QFont oscFont(const QString& family, int size, QWidget* client = nullptr)
{
    // QFont does not accept a point size of zero or less.
    size = std::max(size, 1);
    if (fc) {
        QFont* f = client ? fc->getFont(client, family, size, 50, false) : fc->getFont(family, size, 50, false);
        if (f)
            return *f;
    }
    QFont f(family);
    f.setPointSize(size);
    return f;
}

// Decimal digits of the whole part of m (m >= 0): 0 for 0, 1 below 1.
int oscWholeDigits(double m)
{
    if (m == 0.0)
        return 0;
    // For 250 the loop sees 250 and 25 and stops at 2.5, giving 3. The limit of 40 ends it for an
    // infinite m, which no division brings below 10.
    int d = 1;
    for (double v = m; v >= 10.0 && d < 40; v /= 10.0)
        ++d;
    return d;
}
}

TOscilloscope::TOscilloscope(QWidget* parent, const char* name, uint flags, unsigned dataCapacity)
    : QFrame(parent, Qt::WindowFlags(int(flags)))
    , m_params(name)
    , m_data(name, dataCapacity)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setFont(oscFont(QStringLiteral("Arial"), oscScale(18.0f), this));
}

TOscilloscope::~TOscilloscope()
{
    setPointerCursor(false);
}

// Looks at the widget and its direct parent alone, and at an explicit hide; a hidden grandparent
// does not count.
bool TOscilloscope::chartHidden() const
{
    return isHidden() || (parentWidget() && parentWidget()->isHidden());
}

void TOscilloscope::resizeEvent(QResizeEvent* event)
{
    // Drops a resize that arrives while init is still at work on an earlier one. The flag is
    // static, so it is shared by all charts.
    static bool resizing = false;
    if (resizing)
        return;
    resizing = true;
    QFrame::resizeEvent(event);
    init(width(), height());
    resizing = false;
}

// Replaces both pixmaps and rebuilds the picture. With a width or height of zero the chart stays
// uninitialised, and the painting passes return at once until a usable size comes.
void TOscilloscope::init(int width, int height)
{
    static bool initialising = false;
    if (initialising)
        return;
    initialising = true;
    m_initialised = false;
    if (width > 0 && height > 0) {
        // Without this, paint would return early for a chart that is hidden while it is resized,
        // leaving the new pixmaps unfilled.
        m_rebuildPending = true;
        m_appendMode = false;
        m_screenImage = QPixmap(width, height);
        m_axesImage = QPixmap(width, height);
        m_params.init();
        // Has to be set before the call below, since paint does nothing on an uninitialised chart.
        m_initialised = true;
        paint(nullptr, nullptr);
    }
    initialising = false;
}

// --- geometry ---

int TOscilloscope::visibleIndex(uint dataSet) const
{
    // Callers take -1 as "has no band" and skip the set.
    if (dataSet >= m_params.dataSets() || m_params.isDataSetHidden(dataSet))
        return -1;
    // Counts the shown sets before this one, so bands close up over hidden sets: with set 1 of
    // three hidden, set 2 gets position 1.
    int k = 0;
    for (uint s = 0; s < dataSet; ++s)
        k += m_params.isDataSetHidden(s) ? 0 : 1;
    return k;
}

// The set whose scale and band serve as the pattern for the grid; -1 when all are hidden, and then
// axes, labels and titles are left out.
int TOscilloscope::firstVisible() const
{
    for (uint s = 0; s < m_params.dataSets(); ++s) {
        if (!m_params.isDataSetHidden(s))
            return int(s);
    }
    return -1;
}

// True when each band keeps the height it would have with all sets shown, so hiding a set leaves
// free ground at the bottom.
bool TOscilloscope::bandsUnfilled() const
{
    return m_params.showSeparateDataSets() && !m_params.fillChartArea();
}

QRect TOscilloscope::visibleArea() const
{
    QRect r(0, 0, m_screenImage.width(), m_screenImage.height());
    const uint count = m_params.dataSets();
    // Leaves out the ground below the last shown band: 240 rows, four sets and three shown give
    // 240 / 4 * 3 = 180 rows.
    if (bandsUnfilled() && count > 0)
        r.setHeight(int(uint(r.height()) / count * m_params.dataSetsToShow()));
    return r;
}

// The titles' size in the settings block is a size of the 800x600 design
// space, as are the chart's own font and its readouts: taken as a point size
// as it stands, a 16 drew titles two and a half times too tall on a 320x240
// screen, over the labels and out of their bands.
QFont TOscilloscope::titleFont() const
{
    // The minimum of 10 applies to the design size, before scaling, so the point size on a small
    // screen can still be lower.
    return oscFont(QStringLiteral("Scientific"), oscScale(float(std::max(m_params.titlesFontSize(), 10))));
}

QFont TOscilloscope::axisFont() const
{
    return oscFont(QStringLiteral("Arial"), m_params.axisFontSize());
}

// Works out what the passes read: the first band, the label widths, the plot and frame inside that
// band, and the pixels per unit of each set. Rectangles describe the first band only; the passes
// reach the others by adding multiples of its height.
void TOscilloscope::setupGeometry(const QRect* area)
{
    const uint count = m_params.dataSets();
    const QRect whole = area ? QRect(QPoint(0, 0), area->size())
                             : QRect(0, 0, m_screenImage.width(), m_screenImage.height());
    uint bands = 1;
    // With 240 rows, four sets and three shown, filling gives bands of 80 rows, not filling gives
    // 60.
    if (m_params.showSeparateDataSets())
        bands = m_params.fillChartArea() ? m_params.dataSetsToShow() : count;
    // Zero bands, when every set is hidden in filled mode, also goes to the other branch, which
    // keeps the division below away from zero.
    if (m_params.showSeparateDataSets() && bands > 1) {
        m_bandRect = whole;
        m_bandRect.setHeight(int(uint(whole.height()) / bands));
    } else {
        m_bandRect = area ? *area : whole;
    }

    const QFontMetrics fm(axisFont());
    const int digitWidth = fm.horizontalAdvance(QLatin1Char('0'));
    const int lineHeight = fm.height();

    int widest = 0;
    int sum = 0;
    bool xLabels = false;
    for (uint s = 0; s < count; ++s) {
        // Stays 0 for a hidden set or one without Y labels, so that it takes no room at the left.
        unsigned width = 0;
        if (!m_params.isDataSetHidden(s)) {
            xLabels = xLabels || !m_params.axisLabelsHidden(0, s);
            if (!m_params.axisLabelsHidden(1, s)) {
                float lo, hi;
                m_params.axisValues(1, lo, hi, s);
                // The end of the range with the larger size decides, since it has the most digits
                // whichever sign it has.
                const double m = std::max(std::fabs(double(lo)), std::fabs(double(hi)));
                // Below 100 labelValue may add a decimal, so there is room for the point and one
                // digit: a range to 50 gets 2 + 2 characters, for "50.5". A range to 250 gets 3 +
                // 1.
                const int digits = oscWholeDigits(m) + (m < 100.0 ? 2 : 1);
                width = unsigned(std::min(digits, 16) * digitWidth);
            }
        }
        m_params.setLblAxisLeftWidth(width, s);
        widest = std::max(widest, int(width));
        sum += int(width);
    }
    // Bands have their labels below one another, so the widest serves all. In a shared plot each
    // set has its own column of labels: widths of 20 and 30 need 50 pixels there, but 30 in bands.
    const int leftMargin = m_params.showSeparateDataSets() ? widest : sum;
    const int bottomMargin = xLabels ? lineHeight : 0;

    const int leadLeft = int(m_params.globalLeadingLeft());
    const int leadTop = int(m_params.globalLeadingTop());
    const int w = m_bandRect.width() - leftMargin - leadLeft - int(m_params.globalLeadingRight());
    const int h = m_bandRect.height() - bottomMargin - leadTop - int(m_params.globalLeadingBottom());
    // Margins larger than the band give an empty rectangle rather than a negative size; the passes
    // test for that before drawing.
    m_plotRect = QRect(leadLeft + leftMargin, leadTop, std::max(w, 0), std::max(h, 0));

    const int border = int(m_params.border());
    // The border insets the frame alone; the plot's place does not depend on it.
    m_frameRect = QRect(m_bandRect.left() + border, m_bandRect.top() + border, m_bandRect.width() - 2 * border,
                        m_bandRect.height() - 2 * border);

    const float fw = float(m_plotRect.width());
    const float fh = float(m_plotRect.height());
    for (uint s = 0; s < count; ++s) {
        float x0, x1, lo, hi;
        m_params.axisValues(0, x0, x1, s);
        m_params.axisValues(1, lo, hi, s);
        // An empty range has no scale; nothing is drawn against it.
        m_params.setPixelsPerUnit(0, x1 != x0 ? fw / (x1 - x0) : 0.0f, s);
        // Pixels for one unit of the value: 200 rows over a range from -50 to 50 give 2. setData
        // repeats this sum when autoscaling moves a bound.
        m_params.setPixelsPerUnit(1, hi != lo ? fh / (hi - lo) : 0.0f, s);
    }
}

// --- rebuild and copies ---

void TOscilloscope::paint(const QRect* area, QPaintEvent* event)
{
    // The second test stops a rebuild from being entered again through one of its own passes.
    if (!m_initialised || m_composing)
        return;
    m_composing = true;
    // A hidden chart is left alone unless a rebuild was asked for, which has to happen even out of
    // sight.
    if (chartHidden() && !m_rebuildPending) {
        m_composing = false;
        return;
    }
    // With an event the finished image is copied and nothing is rebuilt, so a repaint costs no
    // more than its rectangle.
    if (event) {
        const QRect r = visibleArea() & event->rect();
        if (!r.isEmpty() && !m_copying) {
            QPainter p(this);
            p.drawPixmap(r.topLeft(), m_screenImage, r);
        }
        m_composing = false;
        return;
    }
    // The order matters from here on: the passes read the geometry, and texts clear the ground
    // under themselves, so they must come after the grid.
    setupGeometry(area);
    // Emptied before the passes fill them again; old entries would keep cutting holes in curveRoom
    // where no text stands any more.
    m_paintedTexts.clear();
    m_clearTexts.clear();
    m_screenImage.fill(Qt::black);
    m_axesImage.fill(m_params.backgroundColor());
    paintAxes();
    paintText();
    paintMeasures();
    {
        // The braces end this painter before paintData opens its own on the same pixmap; Qt allows
        // one active painter per device.
        QPainter p(&m_screenImage);
        p.drawPixmap(0, 0, m_axesImage);
    }
    m_rebuildPending = false;
    paintData();
    m_composing = false;
}

void TOscilloscope::paintEvent(QPaintEvent* event)
{
    if (m_initialised && !m_composing && !m_copying)
        paint(nullptr, event);
}

// Copies nothing itself: it marks the target rectangle for repainting, and the pixels come from
// the same place of m_screenImage in the paint event that follows. Of area only the size is used.
void TOscilloscope::blt(const QPoint& to, const QRect& area)
{
    if (m_copying)
        return;
    m_copying = true;
    if (!chartHidden() && m_initialised)
        update(QRect(to, area.size()));
    m_copying = false;
}

void TOscilloscope::drawData(int index, const QPoint* point, const QRect* area)
{
    // Texts or measures may lie outside the curves' rectangle, so after a change to them the whole
    // image goes out once, and the smaller copy is not needed.
    if (m_layersChanged && !m_copying) {
        blt(QPoint(0, 0), m_screenImage.rect());
        m_layersChanged = false;
        return;
    }
    QRect r;
    QPoint to;
    // A caller's own rectangle is taken only with a column index that is not negative and lies at
    // least three below the column count; -1 from paintData asks for the whole plot.
    if (area && point && index >= 0 && index <= m_data.data() - 3) {
        r = *area;
        to = *point;
    } else if (m_params.showSeparateDataSets()) {
        r = visibleArea();
        to = r.topLeft();
    } else {
        const int lw = int(m_params.lineWidth());
        // Grown by the line width on each side, because a thick pen reaches past the plot's edge.
        r = m_plotRect.adjusted(-lw, -lw, lw, lw + oscScale(12.0f));
        to = r.topLeft();
    }
    if (!m_copying)
        blt(to, r);
}

void TOscilloscope::retryLater(void (TOscilloscope::*step)())
{
    // With the chart as the timer's context, Qt drops the call if the chart is destroyed within
    // the wait.
    QTimer::singleShot(kOscRetryMs, this, [this, step]() { (this->*step)(); });
}

// Rebuilds everything, as drawText and drawMeasures do: grid, texts and measures share
// m_axesImage, so none of them can be taken off it alone.
void TOscilloscope::drawAxes()
{
    if (m_composing && !m_rebuildPending) {
        retryLater(&TOscilloscope::drawAxes);
        return;
    }
    paint(nullptr, nullptr);
    m_rebuildPending = false;
    blt(QPoint(0, 0), visibleArea());
}

void TOscilloscope::drawText()
{
    if (m_composing) {
        retryLater(&TOscilloscope::drawText);
        return;
    }
    paint(nullptr, nullptr);
    blt(QPoint(0, 0), visibleArea());
}

void TOscilloscope::drawMeasures()
{
    if (m_composing) {
        retryLater(&TOscilloscope::drawMeasures);
        return;
    }
    paint(nullptr, nullptr);
    blt(QPoint(0, 0), visibleArea());
}

// --- passes ---

void TOscilloscope::paintData()
{
    if (!m_initialised)
        return;
    unsigned first = 0, last = 0;
    // The settings choose the range of sets; specificPaintData then cuts it to the sets that exist
    // in m_data.
    m_params.chartDataSetRange(first, last);
    specificPaintData(first, last);
    paintMeasureTextsOverData();
    drawData(-1, nullptr, nullptr);
}

void TOscilloscope::paintText()
{
    if (!m_initialised)
        return;
    paintTitles();
    paintLabels();
    // Makes the next drawData send the whole image instead of the plot's rectangle.
    m_layersChanged = true;
}

void TOscilloscope::paintMeasures()
{
    if (!m_initialised)
        return;
    paintMeasureLabels();
    paintMeasureLines();
    m_layersChanged = true;
}

// Draws frame, axes and grid once, for the first visible set, and copies that band to the other
// visible ones. Each set's zero line comes afterwards, since its row depends on that set's own
// range.
void TOscilloscope::paintAxes()
{
    const int first = firstVisible();
    if (!m_initialised || first < 0 || m_plotRect.isEmpty())
        return;
    QPainter p(&m_axesImage);
    const QPen axesPen(m_params.axesColor(), 1, Qt::SolidLine);
    const QPen gridPen(m_params.gridColor(), 1, Qt::SolidLine);
    const int pl = m_plotRect.left();
    const int pt = m_plotRect.top();
    const int pr = m_plotRect.right();
    const int pb = m_plotRect.bottom();
    const double w = m_plotRect.width();
    const double h = m_plotRect.height();
    const int tick = oscScale(3.0f);

    p.setPen(axesPen);
    p.setBrush(Qt::NoBrush);
    if (m_frameRect.width() > 0 && m_frameRect.height() > 0)
        p.drawRect(m_frameRect.adjusted(0, 0, -1, -1));
    // QRect::bottom() is the last row inside, so the axis runs one row below the plot. A value at
    // the range's low end falls on exactly this row, and one at the high end on pt.
    p.drawLine(pl, pb + 1, pl, pt);
    p.drawLine(pl, pb + 1, pr + 1, pb + 1);

    float lo0, hi0;
    m_params.axisValues(1, lo0, hi0, uint(first));
    // The row of value zero, on which the X axis's small ticks sit. With a range from -50 to 50
    // over 100 rows it lies 50 rows above the axis.
    const double y0 = pb + 1 - (0.0 - lo0) * m_params.pixelsPerUnit(1, uint(first));
    const uint factor = m_params.getSubDelimitersFactor();
    const bool sub = m_params.getShowSubDelimiters() && factor != 0;
    for (uint axis = 0; axis < 2; ++axis) {
        const uint n = calculateLabels(axis);
        if (n < 2)   // one position has no step: no grid on that axis
            continue;
        // n positions bound n - 1 steps: 11 positions over 200 pixels stand 20 apart. paintLabels
        // divides the same way, which keeps labels on their lines.
        const double step = (axis == 0 ? w : h) / double(n - 1);
        const double subStep = sub ? step / double(factor) : 0.0;
        // Starts at 1 because position 0 is the axis line, drawn already.
        for (uint t = 1; t < n; ++t) {
            if (sub) {
                p.setPen(axesPen);
                // A factor of 5 gives four ticks between two grid lines; the fifth would fall on
                // the grid line itself.
                for (uint j = 1; j < factor; ++j) {
                    if (axis == 0) {
                        const int x = oscTrunc(pl + (t - 1) * step + j * subStep);
                        p.drawLine(x, oscTrunc(y0 + tick), x, oscTrunc(y0 - tick));
                    } else {
                        const int y = oscTrunc(pb + 1 - (t - 1) * step - j * subStep);
                        const int xc = pl + m_plotRect.width() / 2;
                        p.drawLine(xc + tick, y, xc - tick, y);
                    }
                }
            }
            p.setPen(gridPen);
            if (axis == 0) {
                const int x = oscRound(pl + t * step);
                p.drawLine(x, pb + 1, x, pt);
            } else {
                const int y = oscRound(pb + 1 - t * step);
                p.drawLine(pl, y, pr + 1, y);
            }
        }
    }

    const bool separate = m_params.showSeparateDataSets();
    const int bandHeight = m_bandRect.height();
    if (separate) {
        // Taken before the zero lines are drawn, or the first set's line would appear in every
        // band.
        const QPixmap band = m_axesImage.copy(m_bandRect);
        for (uint s = uint(first) + 1; s < m_params.dataSets(); ++s) {
            const int k = visibleIndex(s);
            if (k > 0)
                p.drawPixmap(m_bandRect.left(), m_bandRect.top() + k * bandHeight, band);
        }
    }

    // Zero lines and their markers, in the axes colour.
    p.setPen(axesPen);
    p.setBrush(QBrush(m_params.axesColor(), Qt::SolidPattern));
    for (uint s = 0; s < m_params.dataSets(); ++s) {
        const int visible = visibleIndex(s);
        if (visible < 0)
            continue;
        float lo, hi;
        m_params.axisValues(1, lo, hi, s);
        // Zero then lies on the X axis, which is already there.
        if (lo == 0.0f)
            continue;
        // In a shared plot all zero lines go into the one band; in separate mode each goes to its
        // set's position among the visible ones.
        const int k = separate ? visible : 0;
        if (m_params.getShowSubDelimiters()) {
            const int xc = pl + m_plotRect.width() / 2;
            p.drawLine(xc, pt + k * bandHeight, xc, pb + 1 + k * bandHeight);
        }
        const int y = oscRound(pb + 1 - (0.0 - lo) * m_params.pixelsPerUnit(1, s) + k * bandHeight);
        p.drawLine(pl, y, pr + 1, y);
        // A small triangle left of the Y axis, its tip touching the axis at the zero row.
        const QPolygon marker({QPoint(pl, y), QPoint(pl - tick, y - tick), QPoint(pl - tick, y + tick)});
        p.drawPolygon(marker);
    }
}

// Starts from the number of labels there is room for and adapts it to the range. A flat or
// reversed range keeps the room's count, apart from the adjustments at the end.
uint TOscilloscope::autoLabelCount(int room, float start, float end)
{
    qint64 n = std::max(room, 0);
    const double span = double(end) - double(start);
    const qint64 r = oscRound(span);
    const qint64 q = r / 10;
    const qint64 rem = r % 10;
    // Spans of 20, 30 and so on: with room for more than nine labels a span of 50 gets 11, five
    // units apart; with room for 7 it gets 50 / 10 = 5.
    if (rem == 0 && q > 1) {
        if (q < n)
            n = n > 9 ? 11 : q;
    } else if (span > 1.0) {
        // Short ranges that end at 10 or below: from 0 to 5 with room for 8, q is 0 and rem is 5,
        // so the count is 5.
        if (end <= 10.0f) {
            if (n > 9)
                n = 11;
            else if (q < n && rem > 1)
                n = q > 1 ? q : rem;
        }
        // No more labels than units: from 0 to 15 with room for 20 gives 15.
        if (end > 10.0f && span < double(n))
            n = oscTrunc(span);
    }
    // One more label turns 10 into ten even steps. A room of 0 becomes 1, which callers treat as
    // nothing to draw, since a single position has no step.
    if (n % 10 == 0)
        ++n;
    return uint(std::min<qint64>(n, kOscMostAutoLabels));
}

// Gives the number of positions on an axis. Grid and labels both ask here, so they agree; the
// automatic count follows set 0's range for all sets.
uint TOscilloscope::calculateLabels(uint axis)
{
    if (m_params.axisLabelsMode(axis) == eAxisLabelsFixed)
        return std::min(m_params.axisLabelsCount(axis), kOscMostLabels);
    if (firstVisible() < 0)
        return 0;
    // Without X labels there is no text to make room for, so the grid gets ten positions, that is
    // nine columns.
    if (axis == 0 && m_params.axisLabelsHidden(0, 0))
        return 10;
    if (axis > 1)
        return autoLabelCount(0, 0.0f, 0.0f);
    const QFontMetrics fm(axisFont());
    float start, end;
    m_params.axisValues(axis, start, end, 0);
    int room = 0;
    if (axis == 0) {
        // Twice the end value's width plus 4 pixels: a text of 20 pixels takes 44, so a plot 320
        // wide has room for 7.
        const int labelRoom = 2 * fm.horizontalAdvance(QString::asprintf("%.0f", double(end))) + 4;
        room = m_plotRect.width() / std::max(labelRoom, 1);
    } else {
        // Every label gets two line heights; a plot of 100 rows with lines of 10 has room for 5 +
        // 2 = 7.
        room = m_plotRect.height() / std::max(2 * fm.height(), 1) + 2;
    }
    return autoLabelCount(room, start, end);
}

// Fills in the text of label index out of count and sets the font's size to match: full size for
// whole values and those from 100 up, smaller for the rest.
void TOscilloscope::labelValue(QFont& font, QString& text, uint index, uint count, uint axis, uint dataSet)
{
    const int base = m_params.showSeparateDataSets() ? 8 : m_params.axisFontSize();
    const int smallest = std::max(base - 2, 6);
    float start, end;
    m_params.axisValues(axis, start, end, dataSet);
    const double span = std::fabs(double(end) - double(start));
    // From 0 to 100 with 11 labels, index 3 gives 0 + 3 * 100 / 10 = 30. A single label shows the
    // start, which also avoids dividing by zero.
    const double v = count > 1 ? start + index * span / double(count - 1) : double(start);
    // The tenth of the value's size: a whole negative value (-40) is as
    // whole as a positive one, in the labels' full size.
    const int tenth = oscRound(std::fabs(v) * 10.0) % 10;
    if (tenth == 0 || v >= 100.0) {
        font.setPointSize(std::max(base, smallest));
        text = QString::asprintf("%.0f", v);
    } else {
        // With a base of 12 half plus 2 is 8, raised to the smallest size of 10; with the bands'
        // base of 8 both come to 6.
        font.setPointSize(std::max(base / 2 + 2, smallest));
        // 12.3 prints as "12" when the range spans at least as many units as there are labels, and
        // as "12.3" in a narrower one, where neighbours could otherwise read the same.
        text = QString::asprintf(v < 10.0 || span < double(count) ? "%.1f" : "%.0f", v);
    }
}

// Writes the X and Y labels into m_axesImage. In bands the painter moves down one band after each
// visible set, so the sums stay those of the first band. In a shared plot one round does it all,
// and the Y part loops over the sets itself.
void TOscilloscope::paintLabels()
{
    const int first = firstVisible();
    if (!m_initialised || first < 0 || m_plotRect.isEmpty())
        return;
    QPainter p(&m_axesImage);
    p.setPen(QPen(m_params.axesColor(), 1, Qt::SolidLine));
    p.setBrush(Qt::NoBrush);
    const bool separate = m_params.showSeparateDataSets();
    const QFont baseFont = oscFont(QStringLiteral("Arial"), separate ? 8 : m_params.axisFontSize());
    const int h = QFontMetrics(baseFont).height();
    const int pl = m_plotRect.left();
    const int pb = m_plotRect.bottom();
    const double w = m_plotRect.width();
    const double ph = m_plotRect.height();
    const int bandHeight = m_bandRect.height();
    const uint visibleCount = m_params.dataSetsToShow();

    for (uint s = uint(first); s < m_params.dataSets(); ++s) {
        if (m_params.isDataSetHidden(s))
            continue;
        // X labels.
        const uint nx = calculateLabels(0);
        if (nx >= 2) {
            const double step = w / double(nx - 1);
            // X boxes take their width from the set's Y labels, which is 0 when those are hidden;
            // Qt::TextDontClip lets the text run past its box.
            const int bw = int(m_params.lblAxisLeftWidth(s));
            const int top = pb + 2;
            const int height = m_frameRect.bottom() - pb - 2;
            if (!m_params.axisLabelsHidden(0, s)) {
                for (uint i = 0; i < nx; ++i) {
                    QFont f = baseFont;
                    QString text;
                    labelValue(f, text, i, nx, 0, s);
                    p.setFont(f);
                    const double x = pl + i * step;
                    double centre = x;
                    int align = Qt::AlignHCenter;
                    // A box that would reach the frame's right edge is pulled inside, and one that
                    // would start left of the Y axis is pushed right. With pl = 40 and bw = 30 the
                    // first label's centre becomes 56 and its box starts at 41.
                    if (oscTrunc(x + bw / 2.0 - 0.5) >= m_frameRect.right()) {
                        centre = oscRound(m_frameRect.right() - bw / 2.0 - 2);
                    } else if (oscRound(x - bw / 2.0) <= pl) {
                        centre = oscTrunc(pl + bw / 2.0 + 1.5);
                        align = Qt::AlignLeft;
                    }
                    const QRect box(oscRound(centre - bw / 2.0), top, bw, height);
                    drawChartText(p, box, align | Qt::AlignVCenter | Qt::TextDontClip, text);
                }
            } else {
                const uint owner = separate ? s : 0;
                const QString xTitle = m_params.axisTitle(0, owner);
                if (!xTitle.isEmpty()) {
                    p.setFont(baseFont);
                    // In place of labels, the axis's extent divided by the number of positions: 50
                    // over 10 gives 5, followed by the unit's text.
                    const QString caption =
                        QString::number(double(m_params.axisDelta(0, owner)) / nx, 'f',
                                        int(std::min(m_params.dataSetDigits(owner), 9u)))
                        + QLatin1Char(' ')
                        + translated(QStringLiteral("%1 per colonna")).arg(xTitle);
                    drawChartText(p, QRect(pl, top, m_plotRect.width(), height),
                                  Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextDontClip, caption);
                }
            }
        }
        // Y labels.
        const uint ny = m_params.axisLabelsHidden(1, s) ? 0 : calculateLabels(1);
        if (ny >= 2) {
            const double step = ph / double(ny - 1);
            // A plot lower than its labels cannot show them all: from the
            // top, the range's end, down, a label that would lie over one
            // already drawn is left out.
            QList<int> tops;
            for (uint i = ny; i-- > 0;) {
                double y = pb + 1 - i * step;
                // The top label would cross the frame, so it moves just below it. The test for
                // overlaps then uses the moved place.
                if (oscTrunc(y - h / 2 - 0.5) <= m_frameRect.top())
                    y = m_frameRect.top() + h / 2 + oscScale(2.0f);
                const int top = oscRound(y - h / 2);
                // Two rows of overlap between boxes are accepted: with h = 12, tops 10 rows apart
                // both stay, while 9 apart drops the lower one.
                if (std::any_of(tops.cbegin(), tops.cend(), [&](int other) { return std::abs(top - other) < h - 2; }))
                    continue;
                tops << top;
                if (separate) {
                    QFont f = baseFont;
                    QString text;
                    labelValue(f, text, i, ny, 1, s);
                    p.setFont(f);
                    const QRect box(m_frameRect.left() + 2, top, pl - m_frameRect.left() - 4, h);
                    drawChartText(p, box, Qt::AlignRight | Qt::AlignVCenter, text);
                    continue;
                }
                // Columns are laid from the axis to the left, set 0 nearest: widths of 30 and 20
                // give boxes at pl - 32 and pl - 52. Sets without label width take no column.
                double used = 0.0;
                for (uint t = 0; t < m_params.dataSets(); ++t) {
                    if (m_params.isDataSetHidden(t))
                        continue;
                    const int bw = int(m_params.lblAxisLeftWidth(t));
                    if (bw <= 0)
                        continue;
                    used += bw;
                    QFont f = baseFont;
                    QString text;
                    labelValue(f, text, i, ny, 1, t);
                    p.setFont(f);
                    const QRect box(oscRound(pl - used - 2), top, bw, h);
                    // With several sets in one plot a box in the set's colour tells whose scale a
                    // column shows.
                    if (visibleCount > 1) {
                        p.setPen(QPen(m_params.dataSetColor(t), 1));
                        p.drawRect(box.adjusted(0, 0, -1, -1));
                        p.setPen(QPen(m_params.axesColor(), 1));
                        drawChartText(p, box, Qt::AlignHCenter | Qt::AlignVCenter, text);
                    } else {
                        drawChartText(p, box, Qt::AlignRight | Qt::AlignVCenter, text);
                    }
                }
            }
        }
        if (!separate)
            break;
        p.translate(0, bandHeight);
    }
}

// Writes the sets' titles and their axis titles over the grid. A set whose title is null is passed
// over entirely, its axis titles included; an empty title that is not null still takes its row.
void TOscilloscope::paintTitles()
{
    if (!m_initialised || firstVisible() < 0)
        return;
    QPainter p(&m_axesImage);
    const QFont font = titleFont();
    p.setFont(font);
    const QFontMetrics fm(font);
    const double lh = fm.height();
    auto boxOf = [&](const QString& text) {
        // The wider of the measured text plus 2 pixels and 0.45 of a line height per character:
        // ten characters at a line height of 20 get at least 90 pixels.
        const double bw = std::max(fm.horizontalAdvance(text) + 2.0, 0.45 * lh * text.size());
        return QSizeF(bw, lh + 2.0);
    };
    const QPen axesPen(m_params.axesColor(), 1);
    const double pl = m_plotRect.left();
    const double pt = m_plotRect.top();
    const double pr = m_plotRect.right();
    const double pb = m_plotRect.bottom();
    const bool separate = m_params.showSeparateDataSets();
    const int bandHeight = m_bandRect.height();

    // Titles stacked in a shared plot all use this width, so their left edges line up.
    double widest = 0.0;
    for (uint s = 0; s < m_params.dataSets(); ++s) {
        if (!m_params.isDataSetHidden(s) && !m_params.title(s).isNull())
            widest = std::max(widest, boxOf(m_params.title(s)).width());
    }
    int row = 0;
    for (uint s = 0; s < m_params.dataSets(); ++s) {
        const QString title = m_params.title(s);
        if (m_params.isDataSetHidden(s) || title.isNull())
            continue;
        const QSizeF box = boxOf(title);
        const double h = box.height();
        const QString yTitle = m_params.axisTitle(1, s);
        const QString xTitle = m_params.axisTitle(0, s);
        p.setPen(QPen(m_params.dataSetColor(s), 2));
        if (!separate) {
            // Titles stack downward at the right, starting half a box below the plot's top: with h
            // = 22 the second one, row 1, begins 33 rows down.
            drawChartText(p, QRectF(oscRound(pr - widest), oscRound(pt + h / 2 + row * h), widest, h),
                          Qt::AlignLeft | Qt::AlignVCenter, title, true);
            p.setPen(axesPen);
            if (!yTitle.isNull()) {
                const QSizeF yb = boxOf(yTitle);
                drawChartText(p, QRectF(pl + 2, oscRound(pt + row * h + h / 2), yb.width(), yb.height()),
                              Qt::AlignLeft | Qt::AlignTop, yTitle, true);
            }
            // The sets of a shared plot have one X axis, so only set 0's title is written for it.
            if (s == 0 && !xTitle.isNull()) {
                const QSizeF xb = boxOf(xTitle);
                drawChartText(p, QRectF(oscRound(pr - 1.5 * xb.width()), oscTrunc(pb - h - 2.5), xb.width(), xb.height()),
                              Qt::AlignRight | Qt::AlignBottom, xTitle, true);
            }
        } else {
            const int k = visibleIndex(s);
            drawChartText(p, QRectF(oscRound(pr - box.width()), pt + k * bandHeight, box.width(), h),
                          Qt::AlignRight | Qt::AlignVCenter, title, true);
            p.setPen(axesPen);
            if (!yTitle.isNull()) {
                // The band's top grid line runs along the plot's top row: the
                // unit stands under it with a row of ground, its box (whose
                // ground is cleared) leaving the line whole.
                const QSizeF yb = boxOf(yTitle);
                drawChartText(p, QRectF(pl + 2, pt + k * bandHeight + kOscTextGround + 1, yb.width(), yb.height()),
                              Qt::AlignLeft | Qt::AlignTop, yTitle, true);
            }
            if (!xTitle.isNull()) {
                const QSizeF xb = boxOf(xTitle);
                // The box starts one and a half widths before the plot's right edge and so ends
                // half a width short of it.
                drawChartText(p, QRectF(oscRound(pr - 1.5 * xb.width()), oscRound(pb - xb.height() + k * bandHeight),
                                  xb.width(), xb.height()),
                              Qt::AlignRight | Qt::AlignBottom, xTitle, true);
            }
        }
        ++row;
    }
}

// Draws a text and has its place noted in m_paintedTexts, which curveRoom uses to keep curves off
// it. The painter's font must be set before, since the cleared area is measured with it.
void TOscilloscope::drawChartText(QPainter& painter, const QRectF& box, int flags, const QString& text, bool clear)
{
    if (clear && !text.trimmed().isEmpty()) {
        painter.fillRect(painter.boundingRect(box, flags, text), m_params.backgroundColor());
        // The box is stored in image coordinates, because the painter may have been moved to
        // another band; font and colour go along, so the entry is enough to draw the text again.
        m_clearTexts.append({painter.transform().mapRect(box), flags, text, painter.font(), painter.pen().color()});
    }
    TPaintedTexts::drawText(painter, box, flags, text, &m_paintedTexts);
}

// Where the curves of sets first..end-1 may draw: their plot areas, the
// axes' row and the column of the last sample included (a value at the
// range's low end lies on the X axis), and none of the texts standing on
// them (titles, units, the values under the measure lines, the time axis's
// "s") with a pixel of ground around each. A pen wider than a pixel, a
// marker or the last column would otherwise reach over the frame and the
// labels, and a line run through a text of a few pixels leaves neither
// readable.
QRegion TOscilloscope::curveRoom(uint first, uint end) const
{
    const QRect plot = m_plotRect.adjusted(0, 0, 1, 1);
    QRegion room;
    if (m_params.showSeparateDataSets()) {
        for (uint s = first; s < end; ++s) {
            const int k = visibleIndex(s);
            if (k >= 0)
                room |= plot.translated(0, k * m_bandRect.height());
        }
    } else {
        room = plot;
    }
    for (const TPaintedText& t : m_paintedTexts)
        room -= t.rect.adjusted(-kOscTextGround, -kOscTextGround, kOscTextGround, kOscTextGround);
    return room;
}

// Draws the samples of sets first to last - 1 onto m_screenImage, column by column, as joined
// segments. A value out of range is held at the plot's edge and marked with a small circle, and a
// sample joined to neither neighbour becomes a point.
void TOscilloscope::specificPaintData(uint first, uint last)
{
    if (!m_initialised || m_plotRect.isEmpty())
        return;
    QPainter p(&m_screenImage);
    const int n = m_data.data();
    const double w = m_plotRect.width();
    const double h = m_plotRect.height();
    const int radius = oscScale(2.0f);
    const bool separate = m_params.showSeparateDataSets();
    const int bandHeight = m_bandRect.height();
    const QPen abnormalPen(m_params.gridColor(), int(m_params.lineWidth()), Qt::SolidLine);
    const uint end = std::min(last, m_data.dataSets());

    // Set before the painter is moved: the region is in image coordinates, while everything below
    // counts from the plot's corner.
    p.setClipRegion(curveRoom(first, end));
    p.translate(m_plotRect.topLeft());

    for (uint s = first; s < end; ++s) {
        if (m_params.isDataSetHidden(s))
            continue;
        unsigned from = 0, to = 0;
        m_data.dataSetRange(from, to, s);
        float lo, hi;
        m_params.axisValues(1, lo, hi, s);
        // A reversed range is drawn upright, with the smaller value at the bottom.
        if (hi < lo)
            std::swap(lo, hi);
        // Never past the row or the matrix, and nothing against an empty
        // range or a single column.
        to = std::min<unsigned>(to, n > 0 ? unsigned(n - 1) : 0u);
        // The cells left from the start of this set's row, taken as cell s * n: with a capacity of
        // 1000, 400 columns and s = 2, column 199 is the last.
        const qint64 inMatrix = qint64(m_data.capacity()) - 1 - qint64(s) * std::max(n, 0);
        // A row that begins past the matrix gives a negative count, which becomes 0 and makes the
        // set not drawable.
        to = unsigned(std::clamp<qint64>(std::min<qint64>(to, inMatrix), 0, to));
        const bool drawable = m_data.hasValidDataRange(s) && !(from == 0 && to == 0) && from < to && n > 1
            && hi != lo && m_data.cell(s, 0);
        if (drawable) {
            const QPen dataPen(m_params.dataSetColor(s), int(m_params.lineWidth()), Qt::SolidLine);
            // The first column lies on the left edge and column n - 1 on the right: five columns
            // over 200 pixels stand 50 apart.
            const double xScale = w / double(n - 1);
            const double yScale = h / (double(hi) - double(lo));
            auto xOf = [&](unsigned c) { return oscRound(c * xScale); };
            // Rows count downward, so the value's height is taken from h: 25 in a range from 0 to
            // 100 over 200 rows gives row 150.
            auto yOf = [&](float v) { return oscRound(h - (double(v) - lo) * yScale); };
            const QPen* current = nullptr;
            const float* cells = m_data.cell(s, 0);
            // A column of this set without a reading (empty, or a mark) is
            // drawn as time without a value: no point, no segment to it.
            const auto noReading = [&](unsigned c) { return emptyColumn(int(c)) || isMark(cells[c]); };
            const auto joinedHere = [&](unsigned c) {
                return joined(c) && !noReading(c) && !noReading(c + 1);
            };
            // Stops before the last column because each round also reads column c + 1; the last
            // sample is dealt with after the loop.
            for (unsigned c = from; c < to; ++c) {
                if (noReading(c))
                    continue;
                float a = cells[c];
                float b = cells[c + 1];
                // Negated so that a NaN counts as out of range; oscClamp then puts it at lo.
                const bool aOut = !(a >= lo && a <= hi);
                const bool bOut = !(b >= lo && b <= hi);
                a = oscClamp(a, lo, hi);
                b = oscClamp(b, lo, hi);
                const bool broken = !joinedHere(c);
                // A segment leading to a value out of range is drawn in the grid's colour, which
                // sets it apart from the real curve.
                const QPen* pen = bOut && !broken ? &abnormalPen : &dataPen;
                if (pen != current) {
                    p.setPen(*pen);
                    current = pen;
                }
                const QPoint pa(xOf(c), yOf(a));
                // The circle takes the place of the segment. A point is needed only if nothing
                // joins this sample to the one before, since otherwise the previous segment
                // already ends here.
                if (aOut)
                    p.drawEllipse(pa, radius, radius);
                else if (!broken)
                    p.drawLine(pa, QPoint(xOf(c + 1), yOf(b)));
                else if (c == from || !joinedHere(c - 1))
                    p.drawPoint(pa);
            }
            // The last sample, alone after a break.
            const float z = cells[to];
            // The loop draws column to only as the end of a segment, so without this a last sample
            // after a break would be missing.
            if (!noReading(to) && !joinedHere(to - 1) && z >= lo && z <= hi) {
                p.setPen(dataPen);
                p.drawPoint(QPoint(xOf(to), yOf(z)));
            }
        }
        // Also reached for a set with nothing to draw, whose band stays empty; a hidden set has no
        // band and left the loop earlier.
        if (separate)
            p.translate(0, bandHeight);
    }
}

// --- samples ---

void TOscilloscope::setData(uint dataSet, int column, float value)
{
    // Stores one sample. A value beyond a fixed bound is stored as that bound; beyond an automatic
    // one the bound moves and the value is kept as it is.
    if (dataSet >= m_data.dataSets())
        return;
    // A mark stays what it is: lifted to the axis it would read as a value.
    if (isMark(value)) {
        m_data.setValue(dataSet, column, value);
        return;
    }
    const bool autoMin = m_params.autoScaleMin(dataSet);
    const bool autoMax = m_params.autoScaleMax(dataSet);
    float lo, hi;
    m_params.axisValues(1, lo, hi, dataSet);
    if (!autoMin && value < lo) {
        m_data.setValue(dataSet, column, lo);
        return;
    }
    if (!autoMax && value > hi) {
        m_data.setValue(dataSet, column, hi);
        return;
    }
    const double v = value;
    // The new bound leaves half the value's size as room: -40 moves the minimum to -60, and 40
    // moves it to 20. A 0 on a bound of 0 is left out because the sum would give 0 again.
    if (autoMin && value <= lo && !(value == lo && lo == 0.0f)) {
        m_params.setAutoScaleMinValue(float(v - std::fabs(v) / 2.0), dataSet);
        m_params.axisValues(1, lo, hi, dataSet);
        // Keeps the scale in step with the new bound; the axes and labels in the image still show
        // the old range until the next rebuild.
        m_params.setPixelsPerUnit(1, hi != lo ? float(m_plotRect.height()) / (hi - lo) : 0.0f, dataSet);
    }
    // The same at the top: 100 moves the maximum to 150.
    if (autoMax && value >= hi && !(value == hi && hi == 0.0f)) {
        m_params.setAutoScaleMaxValue(float(v + std::fabs(v) / 2.0), dataSet);
        m_params.axisValues(1, lo, hi, dataSet);
        m_params.setPixelsPerUnit(1, hi != lo ? float(m_plotRect.height()) / (hi - lo) : 0.0f, dataSet);
    }
    m_data.setValue(dataSet, column, value);
    // A column that has no cell must not move the measure line; whether the line follows is
    // decided by set 0's setting for all sets.
    if (!m_data.cell(dataSet, column) || !m_params.verticalMeasureLine1FollowValue(0))
        return;
    const int n = m_data.data();
    const float xppu = m_params.pixelsPerUnit(0, dataSet);
    if (n > 1 && xppu != 0.0f) {
        // Rounds to a whole pixel as the curve does, then goes back to axis units: column 50 of
        // 101 on a plot of 200 pixels is pixel 100, which at 2 pixels per unit gives 50.
        const float position = float(oscRound(double(column) * m_plotRect.width() / double(n - 1))) / xppu;
        setVerticalMeasureLine1(position, dataSet, m_params.verticalMeasureLine1Color(dataSet));
    }
}

void TOscilloscope::appendData(uint dataSet, float value)
{
    // One column counter for every chart, moved on by set 0.
    static int index = 0;
    // Set 0 moves the counter on after its own value is stored, so the other sets' values for a
    // column have to be appended before set 0's.
    setData(dataSet, index, value);
    if (dataSet == 0)
        ++index;
}

namespace {
// A flag of one column in a row that grows as flags are set.
void setColumnFlag(std::vector<bool>& flags, int column, bool on, unsigned capacity)
{
    if (column < 0 || column >= int(capacity))
        return;
    // A column past the end already reads as not set, so clearing it needs no growth; setting
    // column 9 in an empty row makes it 10 long.
    if (size_t(column) >= flags.size()) {
        if (!on)
            return;
        flags.resize(size_t(column) + 1, false);
    }
    flags[size_t(column)] = on;
}

bool columnFlag(const std::vector<bool>& flags, int column)
{
    return column >= 0 && size_t(column) < flags.size() && flags[size_t(column)];
}
}

void TOscilloscope::setBreakBefore(int column, bool on)
{
    // The break lies between column - 1 and column and holds for all data sets, as does an empty
    // column.
    setColumnFlag(m_breaks, column, on, m_data.capacity());
}

bool TOscilloscope::breakBefore(int column) const
{
    return columnFlag(m_breaks, column);
}

void TOscilloscope::setEmptyColumn(int column, bool on)
{
    setColumnFlag(m_empty, column, on, m_data.capacity());
}

bool TOscilloscope::emptyColumn(int column) const
{
    return columnFlag(m_empty, column);
}

// Tells whether columns c and c + 1 may be connected: neither is empty and no break stands before
// the second. Marks in a single set are checked separately in specificPaintData.
bool TOscilloscope::joined(unsigned c) const
{
    return !emptyColumn(int(c)) && !emptyColumn(int(c + 1)) && !breakBefore(int(c + 1));
}

void TOscilloscope::clearAllValues()
{
    clearBreaks();
    // Lets the next paint call without an event rebuild the picture even if the chart is hidden.
    m_rebuildPending = true;
    m_appendMode = false;
    m_data.clearAllValues();
    // Covers every possible set, not just those in use. specificPaintData takes a range of 0 to 0
    // as having no samples.
    for (unsigned s = 0; s < TChartData::kMaxDataSets; ++s)
        m_data.setDataSetRange(0, 0, s);
}

void TOscilloscope::clear()
{
    m_layersChanged = false;
    m_params.clear(0, 0);
    clearAllValues();
}

float TOscilloscope::minValue(int dataSet) const
{
    if (dataSet < 0 || uint(dataSet) >= m_data.dataSets())
        return 0.0f;
    float v;
    int c;
    m_data.minValue(v, c, uint(dataSet));
    return v;
}

float TOscilloscope::maxValue(int dataSet) const
{
    if (dataSet < 0 || uint(dataSet) >= m_data.dataSets())
        return 0.0f;
    unsigned from = 0, to = 0;
    m_data.dataSetRange(from, to, uint(dataSet));
    // A range that begins and ends on the same column counts as holding no samples, so the result
    // is 0 as for an unknown set.
    if (from == to)
        return 0.0f;
    float v;
    int c;
    m_data.maxValue(v, c, uint(dataSet));
    return v;
}

void TOscilloscope::intrpf(int dataSet)
{
    m_data.intrpf(dataSet);
}

// --- settings ---

void TOscilloscope::setDataSets(uint count)
{
    // Settings and samples get the same limited count, because the passes use one set number for
    // both.
    count = std::min<uint>(count, TChartData::kMaxDataSets);
    m_params.setDataSets(count, true);
    m_data.setDataSets(count);
}

void TOscilloscope::setSize(int rows, int columns)
{
    m_data.setSize(rows, columns);
}

void TOscilloscope::setShowSeparateDataSets(bool separate)
{
    if (m_params.showSeparateDataSets() == separate)
        return;
    m_params.setShowSeparateDataSets(separate);
    // drawData copies little more than the plot in shared mode, so the first copy after leaving
    // the bands has to cover the whole image or parts of them would stay on screen.
    if (!separate)
        m_layersChanged = true;
}

void TOscilloscope::setFillChartArea(bool fill)
{
    // Like the setters below, it only stores the value; the image follows at the next rebuild,
    // through drawAxes or a resize, for instance.
    if (m_params.fillChartArea() != fill)
        m_params.setFillChartArea(fill);
}

void TOscilloscope::showDataSet(uint dataSet)
{
    if (dataSet >= m_params.dataSets() || !m_params.isDataSetHidden(dataSet))
        return;
    m_params.showDataSet(dataSet);
    // In a shared plot the set's label column comes or goes, which shifts things outside the
    // rectangle drawData would copy.
    if (!m_params.showSeparateDataSets())
        m_layersChanged = true;
}

void TOscilloscope::hideDataSet(uint dataSet)
{
    if (dataSet >= m_params.dataSets() || m_params.isDataSetHidden(dataSet))
        return;
    m_params.hideDataSet(dataSet);
    if (!m_params.showSeparateDataSets())
        m_layersChanged = true;
}

void TOscilloscope::setAxisValues(uint axis, float start, float end, uint dataSet)
{
    float s, e;
    m_params.axisValues(axis, s, e, dataSet);
    if (s == start && e == end)
        return;
    // The pixels per unit still belong to the old range until setupGeometry runs again.
    m_params.setAxisValues(axis, start, end, dataSet);
}

void TOscilloscope::setAxisLabelsMode(uint axis, tAxisLabelsMode mode)
{
    if (m_params.axisLabelsMode(axis) != int(mode))
        m_params.setAxisLabelsMode(axis, mode);
}

void TOscilloscope::setAxisLabelsCount(uint axis, uint count)
{
    // The count is used in fixed mode, where calculateLabels limits it to 100; below 2 neither
    // grid lines nor labels are drawn on that axis.
    if (m_params.axisLabelsCount(axis) != count)
        m_params.setAxisLabelsCount(axis, count);
}

void TOscilloscope::showAxisLabels(uint axis, uint dataSet)
{
    if (m_params.axisLabelsHidden(axis, dataSet))
        m_params.showAxisLabels(axis, dataSet);
}

void TOscilloscope::hideAxisLabels(uint axis, uint dataSet)
{
    // Hiding the X labels of set 0 also changes the grid, since calculateLabels then falls back to
    // ten positions unless the count is fixed.
    if (!m_params.axisLabelsHidden(axis, dataSet))
        m_params.hideAxisLabels(axis, dataSet);
}

void TOscilloscope::setDataSetDigits(uint digits, uint dataSet)
{
    if (m_params.dataSetDigits(dataSet) != digits)
        m_params.setDataSetDigits(digits, dataSet);
}

void TOscilloscope::setLineWidth(uint width)
{
    if (m_params.lineWidth() != width)
        m_params.setLineWidth(width);
}

void TOscilloscope::setBorder(uint width)
{
    if (m_params.border() != width)
        m_params.setBorder(width);
}

void TOscilloscope::setMargins(uint top, uint left, uint bottom, uint right)
{
    unsigned t, l, b, r;
    m_params.getMargins(t, l, b, r);
    if (t == top && l == left && b == bottom && r == right)
        return;
    m_params.setMargins(top, left, bottom, right);
}

void TOscilloscope::setShowGrid(bool show)
{
    if (m_params.getShowGrid() != show)
        m_params.setShowGrid(show);
}

void TOscilloscope::setShowSubDelimiters(bool show)
{
    if (m_params.getShowSubDelimiters() != show)
        m_params.setShowSubDelimiters(show);
}

void TOscilloscope::setSubDelimiterFactor(uint factor)
{
    // A factor of 0 is allowed: paintAxes then leaves out the ticks rather than divide by it.
    if (m_params.getSubDelimitersFactor() != factor)
        m_params.setSubDelimiterFactor(factor);
}

void TOscilloscope::setAxisFontSize(int size)
{
    // The size also decides the label widths and so the plot's place. In separate bands the labels
    // themselves are written with a base of 8 instead.
    if (m_params.axisFontSize() != size)
        m_params.setAxisFontSize(size);
}

void TOscilloscope::setColors(const QColor& background, const QColor& axes)
{
    // The settings take the two colours in the opposite order.
    m_params.setColors(axes, background);
}

void TOscilloscope::setAxisColor(const QColor& colour)
{
    if (m_params.axesColor() != colour)
        m_params.setAxisColor(colour);
}

void TOscilloscope::setDataSetColor(uint dataSet, const QColor& colour)
{
    if (m_params.dataSetColor(dataSet) != colour)
        m_params.setDataSetColor(dataSet, colour);
}

void TOscilloscope::setTitle(uint dataSet, const QString& text)
{
    // QString compares a null and an empty text as equal, but paintTitles treats them differently,
    // so a change between the two is tested separately.
    if (m_params.title(dataSet) != text || m_params.title(dataSet).isNull() != text.isNull())
        m_params.setTitle(dataSet, text);
}

void TOscilloscope::setAxisTitle(uint axis, const QString& text, uint dataSet)
{
    // The same distinction for axis titles: paintTitles leaves out one that is null.
    if (m_params.axisTitle(axis, dataSet) != text || m_params.axisTitle(axis, dataSet).isNull() != text.isNull())
        m_params.setAxisTitle(axis, text, dataSet);
}
