/*
 * Holds how a chart is drawn: general settings, plus one slot per data set with its colours,
 * thresholds, measure lines, axis ranges and autoscale state. Access to a slot first passes used()
 * or slotExists(); setters ignore a refused set and getters answer with a fixed default.
 * axisValues combines the stored axis range with the autoscale values, and axisDelta builds on its
 * result. Settings persist in the ini section named by m_name, in a short form that save and load
 * use in save mode 0 and a long form in saveFull and loadFull.
 */
#include "roadtest/tchartparams.h"

#include "core/globals.h"
#include "core/tinifiles.h"
#include "core/util.h"

#include <algorithm>
#include <cmath>

namespace {
// "bShowDataSet." with set 3 gives "bShowDataSet.3"; saving and loading must build their keys
// alike.
QString paramsSetKey(const char* stem, unsigned set)
{
    return QString::fromLatin1(stem) + QString::number(set);
}

QString paramsKey(const char* key)
{
    return QString::fromLatin1(key);
}

// Floats go through the string writer with six decimals and come back as
// doubles narrowed to float.
void writeParamsFloat(TIniFiles* ini, const QString& section, const QString& key, float value)
{
    // Very small values are lost in this form: 0.0000004 is written as 0.000000.
    ini->WriteStringValue(section, key, QString::asprintf("%f", double(value)));
}

float readParamsFloat(TIniFiles* ini, const QString& section, const QString& key, float current)
{
    return float(ini->GetDoubleValue(section, key, double(current)));
}

// A negative entry becomes 0; a plain cast would turn -1 into 4294967295.
unsigned readParamsUnsigned(TIniFiles* ini, const QString& section, const QString& key, unsigned current)
{
    const int v = ini->GetIntegerValue(section, key, 10, int(current));
    return v < 0 ? 0u : unsigned(v);
}
}

// The name doubles as the ini section, and a null name gives an empty one. Border and margins are
// scaled once, with the scalefactory in force at construction, so a later change of it doesn't
// reach them.
TChartParams::TChartParams(const char* name)
    : m_name(name ? QString::fromLatin1(name).left(255) : QString())
    , m_border(unsigned(CalculateScale(1.0f, scalefactory)))
{
    // Index order is top, left, bottom, right, as in setMargins.
    m_margin[0] = unsigned(CalculateScale(2.5f, scalefactory));
    m_margin[1] = unsigned(CalculateScale(2.0f, scalefactory));
    m_margin[2] = unsigned(CalculateScale(2.0f, scalefactory));
    m_margin[3] = unsigned(CalculateScale(2.5f, scalefactory));
    // The end is spelled out because an end of 0 would stand for the current number of sets, not
    // for all slots.
    clear(0, kMaxDataSets);
}

TChartParams::~TChartParams() = default;

// Colours, border, margins, save mode and the separate-sets and fill flags are left alone, so
// clear() doesn't reset them either.
void TChartParams::resetGeneral()
{
    m_showSubDelimiters = false;
    m_join[0] = m_join[1] = false;
    m_lineWidth = 3;
    m_showGrid = true;
    m_subDelimiterFactor = 5;
    m_axisFontSize = 12;
    m_titlesFontSize = 16;
    m_labelsMode[0] = m_labelsMode[1] = eAxisLabelsAuto;
    // This count takes effect in fixed mode; in other modes axisLabelsCount answers 10 by itself.
    m_labelsCount[0] = m_labelsCount[1] = 10;
}

// Resets slots first..end-1, and the general settings even when that range is empty. With 5 sets,
// clear(2, 0) resets slots 2, 3 and 4. The number of sets doesn't change.
void TChartParams::clear(unsigned first, unsigned end)
{
    if (end == 0)
        end = m_dataSets;
    resetGeneral();
    for (unsigned s = first; s < std::min(end, kMaxDataSets); ++s)
        m_slot[s] = Slot();
}

// Without reset, the slots keep what they held before, also those that come back into use when the
// number grows.
void TChartParams::setDataSets(unsigned n, bool reset)
{
    m_dataSets = std::min(n, kMaxDataSets);
    // The count must be stored before this call, which clips the range end to it.
    setChartDataSetRange(0, m_dataSets);
    if (reset)
        clear(0, m_dataSets);
}

// Hidden sets are left out, so the result can be 0 while sets exist.
unsigned TChartParams::dataSetsToShow() const
{
    unsigned n = 0;
    for (unsigned s = 0; s < m_dataSets; ++s)
        n += m_slot[s].shown ? 1 : 0;
    return n;
}

// The end is exclusive and clipped to the number of sets: with 4 sets, (1, 9) is kept as 1 and 4.
// The start is stored as given, so a reader has to accept an empty range.
void TChartParams::setChartDataSetRange(unsigned first, unsigned end)
{
    m_rangeFirst = first;
    m_rangeEnd = std::min(end, m_dataSets);
}

void TChartParams::chartDataSetRange(unsigned& first, unsigned& end) const
{
    first = m_rangeFirst;
    end = m_rangeEnd;
}

void TChartParams::setColors(const QColor& axis, const QColor& background)
{
    m_backgroundColor = background;
    setAxisColor(axis);
}

// Overwrites the grid and sub-grid colours as well; a grid colour that should differ has to be set
// after this call.
void TChartParams::setAxisColor(const QColor& c)
{
    m_axesColor = m_gridColor = m_subGridColor = c;
}

// The index order 0 top, 1 left, 2 bottom, 3 right is shared with getMargins, saveFull and
// loadFull; all must change together.
void TChartParams::setMargins(unsigned top, unsigned left, unsigned bottom, unsigned right)
{
    m_margin[0] = top;
    m_margin[1] = left;
    m_margin[2] = bottom;
    m_margin[3] = right;
}

void TChartParams::getMargins(unsigned& top, unsigned& left, unsigned& bottom, unsigned& right) const
{
    top = m_margin[0];
    left = m_margin[1];
    bottom = m_margin[2];
    right = m_margin[3];
}

// Axis 0 is the bottom (X) axis and 1 the left (Y) axis, here and in the other methods that take
// an axis. Any other number is ignored.
void TChartParams::setAxisLabelsMode(unsigned axis, tAxisLabelsMode mode)
{
    if (axis < 2)
        m_labelsMode[axis] = int(mode);
}

int TChartParams::axisLabelsMode(unsigned axis) const
{
    return axis < 2 ? m_labelsMode[axis] : int(eAxisLabelsAuto);
}

void TChartParams::setAxisLabelsCount(unsigned axis, unsigned count)
{
    if (axis < 2)
        m_labelsCount[axis] = count;
}

// The stored count shows through in fixed mode alone: after setting 6 in automatic mode this still
// returns 10, and 6 once the mode is eAxisLabelsFixed.
unsigned TChartParams::axisLabelsCount(unsigned axis) const
{
    return axis < 2 && m_labelsMode[axis] == eAxisLabelsFixed ? m_labelsCount[axis] : 10u;
}

// --- per data set ---

void TChartParams::setLblAxisLeftWidth(unsigned width, unsigned set)
{
    // A set refused by used() is dropped silently, so the sets must be declared before their
    // settings are made.
    if (used(set))
        m_slot[set].lblAxisLeftWidth = width;
}

unsigned TChartParams::lblAxisLeftWidth(unsigned set) const
{
    return used(set) ? m_slot[set].lblAxisLeftWidth : 0u;
}

// Switches visibility and nothing else; value, colour and style survive hiding and come back when
// the threshold is shown again.
void TChartParams::setShowLowThreshold(bool show, unsigned set)
{
    if (used(set))
        m_slot[set].showLow = show;
}

bool TChartParams::showLowThreshold(unsigned set) const
{
    return used(set) && m_slot[set].showLow;
}

void TChartParams::setShowHighThreshold(bool show, unsigned set)
{
    if (used(set))
        m_slot[set].showHigh = show;
}

bool TChartParams::showHighThreshold(unsigned set) const
{
    return used(set) && m_slot[set].showHigh;
}

float TChartParams::lowThresholdValue(unsigned set) const
{
    return used(set) ? m_slot[set].lowValue : 0.0f;
}

float TChartParams::highThresholdValue(unsigned set) const
{
    return used(set) ? m_slot[set].highValue : 0.0f;
}

// Green for a refused set; the high threshold answers red in the same case.
QColor TChartParams::lowThresholdColor(unsigned set) const
{
    return used(set) ? m_slot[set].lowColour : QColor(Qt::green);
}

QColor TChartParams::highThresholdColor(unsigned set) const
{
    return used(set) ? m_slot[set].highColour : QColor(Qt::red);
}

// The number is stored without interpretation; a refused set reads back as style 0.
void TChartParams::setLowThresholdStyle(int style, unsigned set)
{
    if (used(set))
        m_slot[set].lowStyle = style;
}

int TChartParams::lowThresholdStyle(unsigned set) const
{
    return used(set) ? m_slot[set].lowStyle : 0;
}

void TChartParams::setHighThresholdStyle(int style, unsigned set)
{
    if (used(set))
        m_slot[set].highStyle = style;
}

int TChartParams::highThresholdStyle(unsigned set) const
{
    return used(set) ? m_slot[set].highStyle : 0;
}

// Leaves both thresholds visible, since each of the two setters switches its own on.
void TChartParams::setLoHiThreshold(float low, float high, const QColor& lowColour, const QColor& highColour,
                                    unsigned set)
{
    setLowThreshold(low, lowColour, set);
    setHighThreshold(high, highColour, set);
}

// Giving a value also shows the threshold. To store one that stays hidden, call
// setShowLowThreshold(false) afterwards. The line style isn't touched.
void TChartParams::setLowThreshold(float value, const QColor& colour, unsigned set)
{
    if (!used(set))
        return;
    m_slot[set].showLow = true;
    m_slot[set].lowValue = value;
    m_slot[set].lowColour = colour;
}

// Works like setLowThreshold on the high fields: the show flag goes on with the value.
void TChartParams::setHighThreshold(float value, const QColor& colour, unsigned set)
{
    if (!used(set))
        return;
    m_slot[set].showHigh = true;
    m_slot[set].highValue = value;
    m_slot[set].highColour = colour;
}

// Also makes the line visible; setShowVerticalLine can hide it again without losing value or
// colour.
void TChartParams::setVerticalLine(float value, unsigned set, const QColor& colour)
{
    if (!used(set))
        return;
    m_slot[set].showVLine = true;
    m_slot[set].vLineValue = value;
    m_slot[set].vLineColour = colour;
}

void TChartParams::setShowVerticalLine(bool show, unsigned set)
{
    if (used(set))
        m_slot[set].showVLine = show;
}

bool TChartParams::showVerticalLine(unsigned set) const
{
    return used(set) && m_slot[set].showVLine;
}

float TChartParams::verticalLineValue(unsigned set) const
{
    return used(set) ? m_slot[set].vLineValue : 0.0f;
}

QColor TChartParams::verticalLineColor(unsigned set) const
{
    return used(set) ? m_slot[set].vLineColour : QColor(Qt::green);
}

// Writes to every set of the half-open range that lineSets gives, so one call may move the line in
// several slots. A null colour leaves each slot's colour as it is. The line number must be 0 or 1,
// the two measure lines of a slot.
void TChartParams::setLinePosition(int line, float position, unsigned set, const QColor* colour)
{
    if (!used(set))
        return;
    const auto [first, end] = lineSets(line, set, kJoined);
    for (unsigned s = first; s < end; ++s) {
        m_slot[s].line[line].position = position;
        if (colour)
            m_slot[s].line[line].colour = *colour;
    }
}

// The flag belongs to the slot, not to a measure line's own record, so saveFull, loadFull and
// operator== handle it apart from the line fields.
void TChartParams::setVerticalMeasureLine1FollowValue(bool follow, unsigned set)
{
    if (used(set))
        m_slot[set].followValue = follow;
}

bool TChartParams::verticalMeasureLine1FollowValue(unsigned set) const
{
    return used(set) && m_slot[set].followValue;
}

void TChartParams::setDataSetColor(unsigned set, const QColor& colour)
{
    if (used(set))
        m_slot[set].colour = colour;
}

// Yellow stands in for a refused set.
QColor TChartParams::dataSetColor(unsigned set) const
{
    return used(set) ? m_slot[set].colour : QColor(Qt::yellow);
}

void TChartParams::showDataSet(unsigned set)
{
    if (used(set))
        m_slot[set].shown = true;
}

// Hiding clears one flag; the set's other settings stay, and dataSetsToShow() stops counting it.
void TChartParams::hideDataSet(unsigned set)
{
    if (used(set))
        m_slot[set].shown = false;
}

// A refused set is reported as not hidden, so false doesn't prove that the set exists or is drawn.
bool TChartParams::isDataSetHidden(unsigned set) const
{
    return used(set) && !m_slot[set].shown;
}

void TChartParams::setDataSetDigits(unsigned digits, unsigned set)
{
    if (used(set))
        m_slot[set].digits = digits;
}

unsigned TChartParams::dataSetDigits(unsigned set) const
{
    return used(set) ? m_slot[set].digits : 0u;
}

void TChartParams::setTitle(unsigned set, const QString& text)
{
    if (used(set))
        m_slot[set].title = text;
}

QString TChartParams::title(unsigned set) const
{
    return used(set) ? m_slot[set].title : QString();
}

// Both numbers must be in range, otherwise the text is dropped; axisTitle then answers with an
// empty string.
void TChartParams::setAxisTitle(unsigned axis, const QString& text, unsigned set)
{
    if (axis < 2 && used(set))
        m_slot[set].axisTitle[axis] = text;
}

QString TChartParams::axisTitle(unsigned axis, unsigned set) const
{
    return axis < 2 && used(set) ? m_slot[set].axisTitle[axis] : QString();
}

void TChartParams::showAxisLabels(unsigned axis, unsigned set)
{
    if (axis < 2 && used(set))
        m_slot[set].axisLabelsShown[axis] = true;
}

void TChartParams::hideAxisLabels(unsigned axis, unsigned set)
{
    if (axis < 2 && used(set))
        m_slot[set].axisLabelsShown[axis] = false;
}

// As with isDataSetHidden, a bad axis or set gives false, the same answer as for visible labels.
bool TChartParams::axisLabelsHidden(unsigned axis, unsigned set) const
{
    return axis < 2 && used(set) && !m_slot[set].axisLabelsShown[axis];
}

void TChartParams::setPixelsPerUnit(unsigned axis, float value, unsigned set)
{
    if (axis < 2 && slotExists(set))
        m_slot[set].pixelsPerUnit[axis] = value;
}

// The fallback of 1.0 is neutral, so a caller may multiply or divide by it.
float TChartParams::pixelsPerUnit(unsigned axis, unsigned set) const
{
    return axis < 2 && slotExists(set) ? m_slot[set].pixelsPerUnit[axis] : 1.0f;
}

// For example, a Y range of 0..100 puts the autoscaled minimum at 100, which can't lower the start
// of 0. A later setAutoScaleMinValue(-20) makes axisValues start at -20 if the minimum autoscale
// is on. The autoscaled maximum is not reset here.
void TChartParams::setAxisValues(unsigned axis, float start, float end, unsigned set)
{
    if (axis >= 2 || !slotExists(set))
        return;
    m_slot[set].axisStart[axis] = start;
    m_slot[set].axisEnd[axis] = end;
    // Deliberately kept: a new Y range also moves the autoscaled minimum to
    // its end, so the widened start only comes from values stored later.
    if (axis == 1)
        m_slot[set].autoMinValue = end;
}

// Both outputs are set to 0..100 first, so a refused axis or set still yields a usable range.
void TChartParams::axisValues(unsigned axis, float& start, float& end, unsigned set) const
{
    start = 0.0f;
    end = 100.0f;
    if (axis >= 2 || !slotExists(set))
        return;
    const Slot& s = m_slot[set];
    start = s.axisStart[axis];
    end = s.axisEnd[axis];
    // Autoscaling can widen the Y range but not narrow it: a stored 10..50 with autoscaled values
    // 5 and 40, both flags on, gives 5..50. The X axis is returned as stored.
    if (axis == 1) {
        if (s.autoMin && s.autoMinValue < start)
            start = s.autoMinValue;
        if (s.autoMax && s.autoMaxValue > end)
            end = s.autoMaxValue;
    }
}

// Measures the range after autoscale widening, so it can change without setAxisValues. A refused
// set gives 100, and equal ends give 0, which a caller must check before dividing.
float TChartParams::axisDelta(unsigned axis, unsigned set) const
{
    float start, end;
    axisValues(axis, start, end, set);
    return end - start;
}

// A slot that exists but isn't in use gets 0.0 in place of the value. The stored number affects
// axisValues only while the minimum autoscale flag is on.
void TChartParams::setAutoScaleMinValue(float value, unsigned set)
{
    if (slotExists(set))
        m_slot[set].autoMinValue = used(set) ? value : 0.0f;
}

void TChartParams::setAutoScaleMaxValue(float value, unsigned set)
{
    if (slotExists(set))
        m_slot[set].autoMaxValue = used(set) ? value : 0.0f;
}

// Returns the stored number whether or not autoscaling is switched on.
float TChartParams::autoScaleMinValue(unsigned set) const
{
    return slotExists(set) ? m_slot[set].autoMinValue : 0.0f;
}

float TChartParams::autoScaleMaxValue(unsigned set) const
{
    return slotExists(set) ? m_slot[set].autoMaxValue : 0.0f;
}

void TChartParams::setAutoScaleMin(bool on, unsigned set)
{
    if (used(set))
        m_slot[set].autoMin = on;
}

bool TChartParams::autoScaleMin(unsigned set) const
{
    return used(set) && m_slot[set].autoMin;
}

void TChartParams::setAutoScaleMax(bool on, unsigned set)
{
    if (slotExists(set))
        m_slot[set].autoMax = on;
}

bool TChartParams::autoScaleMax(unsigned set) const
{
    return used(set) && m_slot[set].autoMax;
}

// Sets both flags in any existing slot; autoScaleMin and autoScaleMax still answer false until
// used() accepts the set.
void TChartParams::setAutoScale(bool min, bool max, unsigned set)
{
    if (!slotExists(set))
        return;
    m_slot[set].autoMin = min;
    m_slot[set].autoMax = max;
}

// Either pointer may be null when the caller wants just one flag.
void TChartParams::autoScale(bool* min, bool* max, unsigned set) const
{
    if (min)
        *min = autoScaleMin(set);
    if (max)
        *max = autoScaleMax(set);
}

// Weighted mean per channel, cut to a whole number: red 200 with weight 3 and red 100 with weight
// 1 give (600 + 100) / 4 = 175. Alpha isn't mixed, so a mixed colour is opaque.
QColor TChartParams::mergeColors(const QColor& a, const QColor& b, double wa, double wb)
{
    const double sum = wa + wb;
    // Weights that cancel out would divide by zero, so the first colour is returned unchanged.
    if (sum == 0.0)
        return a;
    auto mix = [&](int x, int y) {
        const double v = (x * wa + y * wb) / sum;
        // Negative weights can push a channel outside 0..255, hence the clamp. NaN or infinity
        // can't be converted to int, so such a channel becomes 0.
        return std::isfinite(v) ? int(std::clamp(v, 0.0, 255.0)) : 0;
    };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

// The name comes over too, so a later save goes to the other block's ini section. Slots past the
// copied number of sets keep their old content.
void TChartParams::copyFrom(const TChartParams& other)
{
    const unsigned saveMode = m_saveMode;
    // Holds this block's own slots, from which the loop below takes back the values that must
    // survive the copy.
    Slot kept[kMaxDataSets];
    std::copy(std::begin(m_slot), std::end(m_slot), std::begin(kept));
    // Every general setting but the save mode; per used set everything but
    // the measure-line positions and the autoscale state.
    m_name = other.m_name;
    m_axesColor = other.m_axesColor;
    m_backgroundColor = other.m_backgroundColor;
    m_gridColor = other.m_gridColor;
    m_subGridColor = other.m_subGridColor;
    m_border = other.m_border;
    std::copy(std::begin(other.m_margin), std::end(other.m_margin), std::begin(m_margin));
    m_axisFontSize = other.m_axisFontSize;
    m_titlesFontSize = other.m_titlesFontSize;
    m_showGrid = other.m_showGrid;
    m_showSubDelimiters = other.m_showSubDelimiters;
    m_subDelimiterFactor = other.m_subDelimiterFactor;
    m_lineWidth = other.m_lineWidth;
    // Has to be in place before the slot loop, which runs up to it.
    m_dataSets = other.m_dataSets;
    m_rangeFirst = other.m_rangeFirst;
    m_rangeEnd = other.m_rangeEnd;
    m_separateDataSets = other.m_separateDataSets;
    m_fillChartArea = other.m_fillChartArea;
    m_join[0] = other.m_join[0];
    m_join[1] = other.m_join[1];
    m_labelsMode[0] = other.m_labelsMode[0];
    m_labelsMode[1] = other.m_labelsMode[1];
    m_labelsCount[0] = other.m_labelsCount[0];
    m_labelsCount[1] = other.m_labelsCount[1];
    m_saveMode = saveMode;
    for (unsigned s = 0; s < m_dataSets; ++s) {
        // The whole slot is taken and then six fields are put back. If a measure line stands at 12
        // here and at 40 in the other block, it stays at 12, while its value, colour and flags
        // come from the other.
        Slot copy = other.m_slot[s];
        copy.line[0].position = kept[s].line[0].position;
        copy.line[1].position = kept[s].line[1].position;
        copy.autoMin = kept[s].autoMin;
        copy.autoMax = kept[s].autoMax;
        copy.autoMinValue = kept[s].autoMinValue;
        copy.autoMaxValue = kept[s].autoMaxValue;
        m_slot[s] = copy;
    }
}

// Covers a selection of the settings. Name, save mode, line width, grid colours, joins, and per
// set the curve colour, axis titles, axis ranges and autoscale state don't count. Measure-line
// positions do, so two blocks can still differ right after copyFrom, which keeps them. Floats are
// compared exactly.
bool TChartParams::operator==(const TChartParams& o) const
{
    if (m_showGrid != o.m_showGrid || m_showSubDelimiters != o.m_showSubDelimiters
        || m_subDelimiterFactor != o.m_subDelimiterFactor || m_axesColor != o.m_axesColor
        || m_backgroundColor != o.m_backgroundColor || m_border != o.m_border
        || !std::equal(std::begin(m_margin), std::end(m_margin), std::begin(o.m_margin))
        || m_axisFontSize != o.m_axisFontSize || m_titlesFontSize != o.m_titlesFontSize
        || m_dataSets != o.m_dataSets || m_rangeFirst != o.m_rangeFirst || m_rangeEnd != o.m_rangeEnd
        || m_separateDataSets != o.m_separateDataSets || m_fillChartArea != o.m_fillChartArea
        || m_labelsMode[0] != o.m_labelsMode[0] || m_labelsMode[1] != o.m_labelsMode[1]
        || m_labelsCount[0] != o.m_labelsCount[0] || m_labelsCount[1] != o.m_labelsCount[1])
        return false;
    for (unsigned s = 0; s < m_dataSets; ++s) {
        const Slot& a = m_slot[s];
        const Slot& b = o.m_slot[s];
        if (a.title != b.title || a.shown != b.shown || a.showLow != b.showLow || a.showHigh != b.showHigh
            || a.lowValue != b.lowValue || a.highValue != b.highValue || a.lowColour != b.lowColour
            || a.highColour != b.highColour || a.lowStyle != b.lowStyle || a.highStyle != b.highStyle
            || a.showVLine != b.showVLine || a.vLineValue != b.vLineValue || a.vLineColour != b.vLineColour
            || a.followValue != b.followValue || a.digits != b.digits || a.lblAxisLeftWidth != b.lblAxisLeftWidth)
            return false;
        // Both measure lines are compared field by field, including selection and label state.
        for (int l = 0; l < 2; ++l) {
            const MeasureLine& x = a.line[l];
            const MeasureLine& y = b.line[l];
            if (x.position != y.position || x.value != y.value || x.colour != y.colour || x.style != y.style
                || x.shown != y.shown || x.labelShown != y.labelShown || x.selected != y.selected)
                return false;
        }
    }
    return true;
}

// Save mode 0 writes the short form; in any other mode nothing is written here.
void TChartParams::save(TIniFiles* ini) const
{
    if (m_saveMode == 0)
        saveSmart(ini);
}

// Stores the mode, the separate-sets flag and the visibility of each set. The number of sets isn't
// part of the short form.
void TChartParams::saveSmart(TIniFiles* ini) const
{
    if (!ini)
        return;
    ini->WriteIntegerValue(m_name, paramsKey("nSaveMode"), int(m_saveMode));
    ini->WriteBooleanValue(m_name, paramsKey("bShowSeparateDataSets"), m_separateDataSets);
    for (unsigned s = 0; s < m_dataSets; ++s)
        ini->WriteBooleanValue(m_name, paramsSetKey("bShowDataSet.", s), m_slot[s].shown);
}

void TChartParams::load(TIniFiles* ini)
{
    if (!ini)
        return;
    // The stored mode replaces the member before the test, so the file decides whether the rest is
    // read. A negative entry counts as 0 and therefore loads the short form.
    m_saveMode = readParamsUnsigned(ini, m_name, paramsKey("nSaveMode"), m_saveMode);
    if (m_saveMode == 0)
        loadSmart(ini);
}

// Reads as many visibility flags as there are sets now, so setDataSets has to be called before
// loading.
void TChartParams::loadSmart(TIniFiles* ini)
{
    if (!ini)
        return;
    m_separateDataSets = ini->GetBooleanValue(m_name, paramsKey("bShowSeparateDataSets"), m_separateDataSets);
    for (unsigned s = 0; s < m_dataSets; ++s)
        m_slot[s].shown = ini->GetBooleanValue(m_name, paramsSetKey("bShowDataSet.", s), m_slot[s].shown);
}

// Writes whatever the save mode is. Colours, titles, threshold styles and the autoscale state are
// not included, so they have to be set again after a loadFull into a new block.
void TChartParams::saveFull(TIniFiles* ini) const
{
    if (!ini)
        return;
    const QString& sec = m_name;
    auto wInt = [&](const char* k, int v) { ini->WriteIntegerValue(sec, paramsKey(k), v); };
    auto wBool = [&](const char* k, bool v) { ini->WriteBooleanValue(sec, paramsKey(k), v); };
    wInt("nSaveMode", int(m_saveMode));
    wInt("nLineWidth", int(m_lineWidth));
    wInt("nAxisFontSize", m_axisFontSize);
    wInt("nTitlesFontSize", m_titlesFontSize);
    wBool("bShowGrid", m_showGrid);
    wBool("bShowSubDelimiters", m_showSubDelimiters);
    wInt("nSubDelimiterFactor", int(m_subDelimiterFactor));
    wInt("nBorder", int(m_border));
    wInt("nTopInternalMargin", int(m_margin[0]));
    wInt("nLeftInternalMargin", int(m_margin[1]));
    wInt("nBottomInternalMargin", int(m_margin[2]));
    wInt("nRightInternalMargin", int(m_margin[3]));
    // Index 0 goes to the Bottom key and 1 to the Left key; loadFull relies on the same pairing.
    wInt("nAxisLabelsModeBottom", m_labelsMode[0]);
    wInt("nAxisLabelsModeLeft", m_labelsMode[1]);
    wInt("nAxisLabelsCountBottom", int(m_labelsCount[0]));
    wInt("nAxisLabelsCountLeft", int(m_labelsCount[1]));
    wInt("nDataSets", int(m_dataSets));
    wInt("nChartDataSetStart", int(m_rangeFirst));
    wInt("nChartDataSetEnd", int(m_rangeEnd));
    wBool("bFillChartArea", m_fillChartArea);
    wBool("bShowSeparateDataSets", m_separateDataSets);
    wBool("bJoinVerticalMeasureLine1", m_join[0]);
    wBool("bJoinVerticalMeasureLine2", m_join[1]);
    for (unsigned s = 0; s < m_dataSets; ++s) {
        const Slot& d = m_slot[s];
        // Built anew for each set, because these helpers append the set number to the key.
        auto sBool = [&](const char* k, bool v) { ini->WriteBooleanValue(sec, paramsSetKey(k, s), v); };
        auto sInt = [&](const char* k, int v) { ini->WriteIntegerValue(sec, paramsSetKey(k, s), v); };
        auto sFloat = [&](const char* k, float v) { writeParamsFloat(ini, sec, paramsSetKey(k, s), v); };
        sBool("bShowDataSet.", d.shown);
        sBool("bShowLowThreshold.", d.showLow);
        sBool("bShowHighThreshold.", d.showHigh);
        sFloat("fValueLowThreshold.", d.lowValue);
        sFloat("fValueHighThreshold.", d.highValue);
        sBool("bShowVerticalLine.", d.showVLine);
        sFloat("fValueVerticalLine.", d.vLineValue);
        sBool("bShowVerticalMeasureLine1.", d.line[0].shown);
        sFloat("fValueVerticalMeasureLine1.", d.line[0].value);
        sFloat("fPositionVerticalMeasureLine1.", d.line[0].position);
        sBool("bSelectedVerticalMeasureLine1.", d.line[0].selected);
        sBool("bVerticalMeasureLine1FollowValue.", d.followValue);
        sBool("bShowVerticalMeasureLine2.", d.line[1].shown);
        sBool("bShowVerticalMeasureLine1Label.", d.line[0].labelShown);
        sBool("bShowVerticalMeasureLine2Label.", d.line[1].labelShown);
        sFloat("fValueVerticalMeasureLine2.", d.line[1].value);
        sFloat("fPositionVerticalMeasureLine2.", d.line[1].position);
        sBool("bSelectedVerticalMeasureLine2.", d.line[1].selected);
        sFloat("fXPixelsPerUnit.", d.pixelsPerUnit[0]);
        sFloat("fXStartValue.", d.axisStart[0]);
        sFloat("fXEndValue.", d.axisEnd[0]);
        sFloat("fYPixelsPerUnit.", d.pixelsPerUnit[1]);
        sFloat("fYStartValue.", d.axisStart[1]);
        sFloat("fYEndValue.", d.axisEnd[1]);
        sInt("nDataSetDigits.", int(d.digits));
        sInt("nLblAxisLeftWidth.", int(d.lblAxisLeftWidth));
        // These two keys carry the axis-label flags, left and then bottom. loadFull reads them
        // under the same names, so a key changed on one side alone would lose the setting.
        sBool("bSelectedVerticalMeasureLineLeft.", d.axisLabelsShown[1]);
        sBool("bSelectedVerticalMeasureLineBottom.", d.axisLabelsShown[0]);
    }
}

// Each member is passed as its own fallback. The save mode is not read here and keeps its value.
void TChartParams::loadFull(TIniFiles* ini)
{
    if (!ini)
        return;
    const QString& sec = m_name;
    // Unsigned members go through readParamsUnsigned, which turns a negative entry into 0; the int
    // helper below takes negatives as they are.
    auto rUns = [&](const char* k, unsigned& v) { v = readParamsUnsigned(ini, sec, paramsKey(k), v); };
    auto rInt = [&](const char* k, int& v) { v = ini->GetIntegerValue(sec, paramsKey(k), 10, v); };
    auto rBool = [&](const char* k, bool& v) { v = ini->GetBooleanValue(sec, paramsKey(k), v); };
    rUns("nLineWidth", m_lineWidth);
    rInt("nAxisFontSize", m_axisFontSize);
    rInt("nTitlesFontSize", m_titlesFontSize);
    rBool("bShowGrid", m_showGrid);
    rBool("bShowSubDelimiters", m_showSubDelimiters);
    rUns("nSubDelimiterFactor", m_subDelimiterFactor);
    rUns("nBorder", m_border);
    rUns("nTopInternalMargin", m_margin[0]);
    rUns("nLeftInternalMargin", m_margin[1]);
    rUns("nBottomInternalMargin", m_margin[2]);
    rUns("nRightInternalMargin", m_margin[3]);
    rInt("nAxisLabelsModeBottom", m_labelsMode[0]);
    rInt("nAxisLabelsModeLeft", m_labelsMode[1]);
    rUns("nAxisLabelsCountBottom", m_labelsCount[0]);
    rUns("nAxisLabelsCountLeft", m_labelsCount[1]);
    rUns("nDataSets", m_dataSets);
    // The limit must come before the range end and the slot loop use the count; a larger number
    // from the file would run past m_slot.
    m_dataSets = std::min(m_dataSets, kMaxDataSets);
    rUns("nChartDataSetStart", m_rangeFirst);
    rUns("nChartDataSetEnd", m_rangeEnd);
    // Keeps the rule of setChartDataSetRange that the end doesn't exceed the number of sets.
    m_rangeEnd = std::min(m_rangeEnd, m_dataSets);
    rBool("bFillChartArea", m_fillChartArea);
    rBool("bShowSeparateDataSets", m_separateDataSets);
    rBool("bJoinVerticalMeasureLine1", m_join[0]);
    rBool("bJoinVerticalMeasureLine2", m_join[1]);
    // The count just loaded decides how many slots are read; slots beyond it keep their content.
    for (unsigned s = 0; s < m_dataSets; ++s) {
        Slot& d = m_slot[s];
        auto sBool = [&](const char* k, bool& v) { v = ini->GetBooleanValue(sec, paramsSetKey(k, s), v); };
        auto sUns = [&](const char* k, unsigned& v) { v = readParamsUnsigned(ini, sec, paramsSetKey(k, s), v); };
        auto sFloat = [&](const char* k, float& v) { v = readParamsFloat(ini, sec, paramsSetKey(k, s), v); };
        sBool("bShowDataSet.", d.shown);
        sBool("bShowLowThreshold.", d.showLow);
        sBool("bShowHighThreshold.", d.showHigh);
        sFloat("fValueLowThreshold.", d.lowValue);
        sFloat("fValueHighThreshold.", d.highValue);
        sBool("bShowVerticalLine.", d.showVLine);
        sFloat("fValueVerticalLine.", d.vLineValue);
        sBool("bShowVerticalMeasureLine1.", d.line[0].shown);
        sFloat("fValueVerticalMeasureLine1.", d.line[0].value);
        sFloat("fPositionVerticalMeasureLine1.", d.line[0].position);
        sBool("bSelectedVerticalMeasureLine1.", d.line[0].selected);
        sBool("bShowVerticalMeasureLine2.", d.line[1].shown);
        sBool("bShowVerticalMeasureLine1Label.", d.line[0].labelShown);
        sBool("bShowVerticalMeasureLine2Label.", d.line[1].labelShown);
        sBool("bVerticalMeasureLine1FollowValue.", d.followValue);
        sFloat("fValueVerticalMeasureLine2.", d.line[1].value);
        sFloat("fPositionVerticalMeasureLine2.", d.line[1].position);
        sBool("bSelectedVerticalMeasureLine2.", d.line[1].selected);
        // Index 0 holds the X values and 1 the Y values. They go straight into the slot, not
        // through setAxisValues, so the autoscaled minimum isn't moved.
        sFloat("fXPixelsPerUnit.", d.pixelsPerUnit[0]);
        sFloat("fXStartValue.", d.axisStart[0]);
        sFloat("fXEndValue.", d.axisEnd[0]);
        sFloat("fYPixelsPerUnit.", d.pixelsPerUnit[1]);
        sFloat("fYStartValue.", d.axisStart[1]);
        sFloat("fYEndValue.", d.axisEnd[1]);
        sUns("nDataSetDigits.", d.digits);
        sUns("nLblAxisLeftWidth.", d.lblAxisLeftWidth);
        // Same key pairing as in saveFull: index 1 for left, 0 for bottom.
        sBool("bSelectedVerticalMeasureLineLeft.", d.axisLabelsShown[1]);
        sBool("bSelectedVerticalMeasureLineBottom.", d.axisLabelsShown[0]);
    }
}
