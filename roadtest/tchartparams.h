#pragma once
// The display settings of one chart: colours, border and margins, fonts,
// grid, and per data set (nine slots) its axes with their ranges and pixel
// scales, label visibility, titles, thresholds, a fixed vertical line, two
// movable measure lines and the autoscale state. A setter for a set past
// the count does nothing and a getter answers the set's fallback, unless
// said otherwise below. The block can be copied, compared and stored in an
// ini section named after it, in a short or a full key set. GUI thread only.

#include <QColor>
#include <QString>

#include <type_traits>
#include <utility>

class TIniFiles;

enum tAxisLabelsMode { eAxisLabelsFixed = 0, eAxisLabelsAuto = 1 };
enum tMeasureLineStyle { eMeasureLineFull = 0, eMeasureLineMarker = 1 };

class TChartParams
{
public:
    static constexpr unsigned kMaxDataSets = 9;

    explicit TChartParams(const char* name);
    ~TChartParams();

    void init() {}
    QString name() const { return m_name; }

    // Every general setting back to its default and every set from first to
    // end - 1 (end 0: the count) to its defaults.
    void clear(unsigned first, unsigned end);
    // A count above nine keeps nine.
    void setDataSets(unsigned n, bool reset);
    unsigned dataSets() const { return m_dataSets; }
    unsigned dataSetsToShow() const;
    void setChartDataSetRange(unsigned first, unsigned end);
    void chartDataSetRange(unsigned& first, unsigned& end) const;

    // General settings.
    void setColors(const QColor& axis, const QColor& background);
    void setAxisColor(const QColor& c);
    QColor axesColor() const { return m_axesColor; }
    QColor backgroundColor() const { return m_backgroundColor; }
    QColor gridColor() const { return m_gridColor; }
    QColor subGridColor() const { return m_subGridColor; }
    void setBorder(unsigned border) { m_border = border; }
    unsigned border() const { return m_border; }
    void getBorder(unsigned& border) const { border = m_border; }
    void setMargins(unsigned top, unsigned left, unsigned bottom, unsigned right);
    void getMargins(unsigned& top, unsigned& left, unsigned& bottom, unsigned& right) const;
    unsigned topInternalMargin() const { return m_margin[0]; }
    unsigned leftInternalMargin() const { return m_margin[1]; }
    unsigned bottomInternalMargin() const { return m_margin[2]; }
    unsigned rightInternalMargin() const { return m_margin[3]; }
    unsigned globalLeadingTop() const { return m_border + m_margin[0]; }
    unsigned globalLeadingLeft() const { return m_border + m_margin[1]; }
    unsigned globalLeadingBottom() const { return m_border + m_margin[2]; }
    unsigned globalLeadingRight() const { return m_border + m_margin[3]; }
    void setAxisFontSize(int size) { m_axisFontSize = size; }
    int axisFontSize() const { return m_axisFontSize; }
    void setTitlesFontSize(int size) { m_titlesFontSize = size; }
    int titlesFontSize() const { return m_titlesFontSize; }
    void setShowGrid(bool show) { m_showGrid = show; }
    bool getShowGrid() const { return m_showGrid; }
    void setShowSubDelimiters(bool show) { m_showSubDelimiters = show; }
    bool getShowSubDelimiters() const { return m_showSubDelimiters; }
    void setSubDelimiterFactor(unsigned f) { m_subDelimiterFactor = f; }
    unsigned getSubDelimitersFactor() const { return m_subDelimiterFactor; }
    void setLineWidth(unsigned w) { m_lineWidth = w; }
    unsigned lineWidth() const { return m_lineWidth; }
    void setShowSeparateDataSets(bool b) { m_separateDataSets = b; }
    bool showSeparateDataSets() const { return m_separateDataSets; }
    void setFillChartArea(bool b) { m_fillChartArea = b; }
    bool fillChartArea() const { return m_fillChartArea; }
    void setJoinVerticalMeasureLine1(bool b) { m_join[0] = b; }
    bool joinedVerticalMeasureLine1() const { return m_join[0]; }
    void setJoinVerticalMeasureLine2(bool b) { m_join[1] = b; }
    bool joinedVerticalMeasureLine2() const { return m_join[1]; }
    void setAxisLabelsMode(unsigned axis, tAxisLabelsMode mode);
    // Any stored value other than 0 counts as automatic; 1 for an axis above 1.
    int axisLabelsMode(unsigned axis) const;
    void setAxisLabelsCount(unsigned axis, unsigned count);
    // The stored count while the axis's mode is fixed, else 10.
    unsigned axisLabelsCount(unsigned axis) const;
    void setSaveMode(unsigned mode) { m_saveMode = mode; }
    unsigned saveMode() const { return m_saveMode; }

    // Per data set.
    void setLblAxisLeftWidth(unsigned width, unsigned set);
    unsigned lblAxisLeftWidth(unsigned set) const;

    void setShowLowThreshold(bool show, unsigned set);
    bool showLowThreshold(unsigned set) const;
    void setShowHighThreshold(bool show, unsigned set);
    bool showHighThreshold(unsigned set) const;
    float lowThresholdValue(unsigned set) const;
    float highThresholdValue(unsigned set) const;
    QColor lowThresholdColor(unsigned set) const;
    QColor highThresholdColor(unsigned set) const;
    void setLowThresholdStyle(int style, unsigned set);
    int lowThresholdStyle(unsigned set) const;
    void setHighThresholdStyle(int style, unsigned set);
    int highThresholdStyle(unsigned set) const;
    void setLoHiThreshold(float low, float high, const QColor& lowColour, const QColor& highColour, unsigned set);
    void setLowThreshold(float value, const QColor& colour, unsigned set);
    void setHighThreshold(float value, const QColor& colour, unsigned set);

    void setVerticalLine(float value, unsigned set, const QColor& colour);
    void setShowVerticalLine(bool show, unsigned set);
    bool showVerticalLine(unsigned set) const;
    float verticalLineValue(unsigned set) const;
    QColor verticalLineColor(unsigned set) const;

    // The two measure lines, setting by setting. While a line's join is on,
    // the settings marked kJoined are written into every set and answered
    // from set 0; the others stay with their own set. Line 1 joins more of
    // them than line 2 does.
    void setVerticalMeasureLine1(float position, unsigned set, const QColor& colour)
    {
        setLinePosition(0, position, set, &colour);
    }
    void setVerticalMeasureLine2(float position, unsigned set, const QColor& colour)
    {
        setLinePosition(1, position, set, &colour);
    }
    float verticalMeasureLine1Position(unsigned set) const
    {
        return lineField(0, set, &Line::position, kJoined);
    }
    float verticalMeasureLine2Position(unsigned set) const
    {
        return lineField(1, set, &Line::position, kJoined);
    }
    QColor verticalMeasureLine1Color(unsigned set) const { return lineField(0, set, &Line::colour, kJoined); }
    QColor verticalMeasureLine2Color(unsigned set) const { return lineField(1, set, &Line::colour, kOwn); }
    void setVerticalMeasureLine1Style(int style, unsigned set) { setLineField(0, set, &Line::style, style, kOwn); }
    int verticalMeasureLine1Style(unsigned set) const { return lineField(0, set, &Line::style, kJoined); }
    void setVerticalMeasureLine2Style(int style, unsigned set) { setLineField(1, set, &Line::style, style, kOwn); }
    int verticalMeasureLine2Style(unsigned set) const { return lineField(1, set, &Line::style, kJoined); }
    void setShowVerticalMeasureLine1(bool show, unsigned set) { setLineField(0, set, &Line::shown, show, kOwn); }
    bool showVerticalMeasureLine1(unsigned set) const { return lineField(0, set, &Line::shown, kJoined); }
    void setShowVerticalMeasureLine2(bool show, unsigned set) { setLineField(1, set, &Line::shown, show, kOwn); }
    bool showVerticalMeasureLine2(unsigned set) const { return lineField(1, set, &Line::shown, kOwn); }
    void setShowVerticalMeasureLine1Label(bool show, unsigned set)
    {
        setLineField(0, set, &Line::labelShown, show, kOwn);
    }
    bool showVerticalMeasureLine1Label(unsigned set) const
    {
        return lineField(0, set, &Line::labelShown, kJoined);
    }
    void setShowVerticalMeasureLine2Label(bool show, unsigned set)
    {
        setLineField(1, set, &Line::labelShown, show, kOwn);
    }
    bool showVerticalMeasureLine2Label(unsigned set) const
    {
        return lineField(1, set, &Line::labelShown, kJoined);
    }
    void setVerticalMeasureLine1Value(float value, unsigned set) { setLineField(0, set, &Line::value, value, kOwn); }
    float verticalMeasureLine1Value(unsigned set) const { return lineField(0, set, &Line::value, kOwn); }
    void setVerticalMeasureLine2Value(float value, unsigned set) { setLineField(1, set, &Line::value, value, kOwn); }
    float verticalMeasureLine2Value(unsigned set) const { return lineField(1, set, &Line::value, kOwn); }
    void setSelectedVerticalMeasureLine1(bool selected, unsigned set)
    {
        setLineField(0, set, &Line::selected, selected, kJoined);
    }
    bool selectedVerticalMeasureLine1(unsigned set) const
    {
        return lineField(0, set, &Line::selected, kJoined);
    }
    void setSelectedVerticalMeasureLine2(bool selected, unsigned set)
    {
        setLineField(1, set, &Line::selected, selected, kOwn);
    }
    bool selectedVerticalMeasureLine2(unsigned set) const { return lineField(1, set, &Line::selected, kOwn); }
    // Line 1 only: its value follows the data under it.
    void setVerticalMeasureLine1FollowValue(bool follow, unsigned set);
    bool verticalMeasureLine1FollowValue(unsigned set) const;

    void setDataSetColor(unsigned set, const QColor& colour);
    QColor dataSetColor(unsigned set) const;
    void showDataSet(unsigned set);
    void hideDataSet(unsigned set);
    bool isDataSetHidden(unsigned set) const;
    void setDataSetDigits(unsigned digits, unsigned set);
    unsigned dataSetDigits(unsigned set) const;
    void setTitle(unsigned set, const QString& text);
    QString title(unsigned set) const;
    void setAxisTitle(unsigned axis, const QString& text, unsigned set);
    QString axisTitle(unsigned axis, unsigned set) const;
    void showAxisLabels(unsigned axis, unsigned set);
    void hideAxisLabels(unsigned axis, unsigned set);
    bool axisLabelsHidden(unsigned axis, unsigned set) const;

    // Any set below nine.
    void setPixelsPerUnit(unsigned axis, float value, unsigned set);
    float pixelsPerUnit(unsigned axis, unsigned set) const;
    // Y: also sets the autoscale min value to `end`.
    void setAxisValues(unsigned axis, float start, float end, unsigned set);
    // Y: widened by the autoscale values whose flags are on. 0 and 100 for a
    // bad axis or set.
    void axisValues(unsigned axis, float& start, float& end, unsigned set) const;
    float axisDelta(unsigned axis, unsigned set) const;

    // A set past the count stores 0.0.
    void setAutoScaleMinValue(float value, unsigned set);
    void setAutoScaleMaxValue(float value, unsigned set);
    float autoScaleMinValue(unsigned set) const;
    float autoScaleMaxValue(unsigned set) const;
    void setAutoScaleMin(bool on, unsigned set);
    bool autoScaleMin(unsigned set) const;
    // Any set below nine.
    void setAutoScaleMax(bool on, unsigned set);
    bool autoScaleMax(unsigned set) const;
    void setAutoScale(bool min, bool max, unsigned set);
    void autoScale(bool* min, bool* max, unsigned set) const;

    static QColor mergeColors(const QColor& a, const QColor& b, double wa, double wb);

    void copyFrom(const TChartParams& other);
    bool operator==(const TChartParams& other) const;

    void save(TIniFiles* ini) const;
    void saveSmart(TIniFiles* ini) const;
    void load(TIniFiles* ini);
    void loadSmart(TIniFiles* ini);
    void saveFull(TIniFiles* ini) const;
    void loadFull(TIniFiles* ini);

private:
    struct MeasureLine
    {
        int style = 0;
        bool labelShown = true;
        bool shown = false;
        float value = 0.0f;
        float position = 0.0f;
        QColor colour = Qt::white;
        bool selected = false;
    };

    using Line = MeasureLine;

    struct Slot
    {
        unsigned lblAxisLeftWidth = 0;
        bool showLow = false;
        bool showHigh = false;
        float lowValue = 0.0f;
        float highValue = 0.0f;
        QColor lowColour = Qt::green;
        QColor highColour = Qt::red;
        int highStyle = 0;
        int lowStyle = 0;
        bool showVLine = false;
        float vLineValue = 0.0f;
        QColor vLineColour = Qt::white;
        MeasureLine line[2];
        bool followValue = false;
        QColor colour = Qt::yellow;
        bool shown = true;
        unsigned digits = 0;
        QString title;
        QString axisTitle[2];
        bool axisLabelsShown[2] = {true, true};
        float pixelsPerUnit[2] = {1.0f, 1.0f};
        float axisStart[2] = {0.0f, 0.0f};
        float axisEnd[2] = {100.0f, 100.0f};
        float autoMinValue = 0.0f;
        float autoMaxValue = 0.0f;
        bool autoMin = false;
        bool autoMax = false;
    };

    bool used(unsigned set) const { return set < m_dataSets && set < kMaxDataSets; }
    static bool slotExists(unsigned set) { return set < kMaxDataSets; }
    // Whether a measure-line setting follows the line's join (written into
    // every set, answered from set 0) or stays with its own set.
    static constexpr bool kJoined = true;
    static constexpr bool kOwn = false;
    // The sets a write of measure line `line` reaches from `set`.
    std::pair<unsigned, unsigned> lineSets(int line, unsigned set, bool followsJoin) const
    {
        return followsJoin && m_join[line] ? std::make_pair(0u, m_dataSets) : std::make_pair(set, set + 1);
    }
    // One setting of measure line `line`: a set past the count answers
    // false, 0 or white and takes no write.
    template <typename T>
    T lineField(int line, unsigned set, T Line::*field, bool followsJoin) const
    {
        if (!used(set)) {
            if constexpr (std::is_same_v<T, QColor>)
                return QColor(Qt::white);
            else
                return T{};
        }
        return m_slot[followsJoin && m_join[line] ? 0u : set].line[line].*field;
    }
    template <typename T>
    void setLineField(int line, unsigned set, T Line::*field, T value, bool followsJoin)
    {
        if (!used(set))
            return;
        const auto [first, end] = lineSets(line, set, followsJoin);
        for (unsigned s = first; s < end; ++s)
            m_slot[s].line[line].*field = value;
    }
    void setLinePosition(int line, float position, unsigned set, const QColor* colour);
    // General settings the per-set defaults do not cover.
    void resetGeneral();

    QString m_name;
    QColor m_axesColor = Qt::white;
    QColor m_backgroundColor = Qt::black;
    QColor m_gridColor = Qt::white;
    QColor m_subGridColor = Qt::white;
    unsigned m_border = 0;
    unsigned m_margin[4] = {0, 0, 0, 0};
    int m_axisFontSize = 12;
    int m_titlesFontSize = 16;
    bool m_showGrid = true;
    bool m_showSubDelimiters = false;
    unsigned m_subDelimiterFactor = 5;
    unsigned m_lineWidth = 3;
    unsigned m_dataSets = 1;
    unsigned m_rangeFirst = 0;
    unsigned m_rangeEnd = 0;
    bool m_separateDataSets = false;
    bool m_fillChartArea = false;
    bool m_join[2] = {false, false};
    Slot m_slot[kMaxDataSets];
    int m_labelsMode[2] = {1, 1};
    unsigned m_labelsCount[2] = {10, 10};
    unsigned m_saveMode = 0;
};
