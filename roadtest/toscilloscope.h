#pragma once
// The chart widget of the road test: up to nine data sets drawn as curves,
// either all in one shared plot area or each in a horizontal band of its
// own, with frame, axes, grid, axis labels and titles (the measure layer
// joins through paintMeasures).
//
// Setters never repaint. The owner changes settings and samples, then calls
// paint(0, 0), which rebuilds both images (the layer image of background,
// axes, texts and measure lines, and the screen image with the curves on
// top) and asks for the whole widget to be copied; a paint event copies
// only its damaged part of the screen image and never redraws.
//
// Each pass opens its own painter on its image. Rebuilding and copying are
// guarded against re-entry: a request that arrives while one runs is
// dropped, not queued.

#include "roadtest/tchartdata.h"
#include "roadtest/tchartparams.h"
#include "widgets/paintedtexts.h"

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QRegion>

#include <vector>
#include <QString>

class QMouseEvent;
class QPainter;
class TIniFiles;

class TOscilloscope : public QFrame, public TPaintedTexts
{
    Q_OBJECT
public:
    TOscilloscope(QWidget* parent = nullptr, const char* name = nullptr, uint flags = 0,
                  unsigned dataCapacity = TChartData::kDefaultCapacity);
    ~TOscilloscope() override;

    // Sizes the images and rebuilds; a zero width or height leaves the chart
    // uninitialised (nothing painted or copied until the next positive size).
    void init(int width, int height);

    // Without an event: rebuild both images and show them. With one: copy the
    // part of the screen image it asks for. `area` replaces the widget
    // rectangle in the geometry and nothing else.
    void paint(const QRect* area, QPaintEvent* event);
    // Rebuild and show; while a rebuild runs they try again 200 ms later.
    void drawAxes();
    void drawText();
    void drawMeasures();

    const QPixmap& axesPixmap() const { return m_axesImage; }
    const QPixmap& screenPixmap() const { return m_screenImage; }
    bool isInitialised() const { return m_initialised; }
    QRect plotArea() const { return m_plotRect; }
    QRect bandArea() const { return m_bandRect; }
    QRect frameArea() const { return m_frameRect; }

    // The marks a source gives for a value it has not: no reading (the
    // value was not available) and a missing value (nothing read yet, or an
    // item the sample does not hold). A mark is no reading: it is stored as
    // it is and never scaled, drawn or read under a measure line.
    static constexpr float kNoReading = -1000.0f;
    static constexpr float kMissing = -1000000.0f;
    static bool isMark(float value) { return value == kNoReading || value <= kMissing; }

    // Samples. A value outside the set's Y range is clamped to it unless
    // autoscale on that side widens the range; a mark is kept as it is.
    void setData(uint dataSet, int column, float value);
    void setData(int column, float value) { setData(0, column, value); }
    void appendData(uint dataSet, float value);
    void appendData(float value) { appendData(0, value); }
    // Values, breaks and empty columns gone.
    void clearAllValues();
    // A break before a column: the source gave no samples for a while
    // there, so no segment joins the column before it to it, in any set. A
    // sample alone between two breaks is drawn as a dot.
    void setBreakBefore(int column, bool on);
    bool breakBefore(int column) const;
    // A column without a sample (time in which the source said nothing):
    // no set draws there or joins it to a neighbour, whatever its cell
    // holds, and a measure line on it reads no value.
    void setEmptyColumn(int column, bool on);
    bool emptyColumn(int column) const;
    // Breaks and empty columns gone.
    void clearBreaks()
    {
        m_breaks.clear();
        m_empty.clear();
    }
    // Settings to their defaults, then clearAllValues().
    void clear();
    const float* data(uint dataSet, int column) const { return m_data.cell(dataSet, column); }
    float minValue(int dataSet) const;
    float maxValue(int dataSet) const;
    void intrpf(int dataSet);

    // Settings.
    void setDataSets(uint count);
    uint dataSets() const { return m_params.dataSets(); }
    uint dataSetsToShow() const { return m_params.dataSetsToShow(); }
    void setSize(int rows, int columns);
    void setShowSeparateDataSets(bool separate);
    bool showSeparateDataSets() const { return m_params.showSeparateDataSets(); }
    void setFillChartArea(bool fill);
    bool fillChartArea() const { return m_params.fillChartArea(); }
    void showDataSet(uint dataSet);
    void hideDataSet(uint dataSet);
    bool isDataSetHidden(uint dataSet) const { return m_params.isDataSetHidden(dataSet); }
    void setAxisValues(uint axis, float start, float end, uint dataSet);
    void axisValues(uint axis, float& start, float& end, uint dataSet) const
    {
        m_params.axisValues(axis, start, end, dataSet);
    }
    void setAutoScaleMin(bool on, uint dataSet) { m_params.setAutoScaleMin(on, dataSet); }
    void setAutoScaleMax(bool on, uint dataSet) { m_params.setAutoScaleMax(on, dataSet); }
    bool autoScaleMin(uint dataSet) const { return m_params.autoScaleMin(dataSet); }
    bool autoScaleMax(uint dataSet) const { return m_params.autoScaleMax(dataSet); }
    void setAxisLabelsMode(uint axis, tAxisLabelsMode mode);
    int axisLabelsMode(uint axis) const { return m_params.axisLabelsMode(axis); }
    void setAxisLabelsCount(uint axis, uint count);
    uint axisLabelsCount(uint axis) const { return m_params.axisLabelsCount(axis); }
    void showAxisLabels(uint axis, uint dataSet);
    void hideAxisLabels(uint axis, uint dataSet);
    bool axisLabelsHidden(uint axis, uint dataSet) const { return m_params.axisLabelsHidden(axis, dataSet); }
    void setDataSetDigits(uint digits, uint dataSet);
    uint dataSetDigits(uint dataSet) const { return m_params.dataSetDigits(dataSet); }
    void setLineWidth(uint width);
    void setBorder(uint width);
    void setMargins(uint top, uint left, uint bottom, uint right);
    void setShowGrid(bool show);
    bool getShowGrid() const { return m_params.getShowGrid(); }
    void setShowSubDelimiters(bool show);
    bool getShowSubDelimiters() const { return m_params.getShowSubDelimiters(); }
    void setSubDelimiterFactor(uint factor);
    uint getSubDelimitersFactor() const { return m_params.getSubDelimitersFactor(); }
    void setAxisFontSize(int size);
    void setColors(const QColor& background, const QColor& axes);
    void setAxisColor(const QColor& colour);
    QColor axesColor() const { return m_params.axesColor(); }
    void setDataSetColor(uint dataSet, const QColor& colour);
    void getDataSetColor(QColor& out, uint dataSet) const { out = m_params.dataSetColor(dataSet); }
    void setTitle(uint dataSet, const QString& text);
    QString title(uint dataSet) const { return m_params.title(dataSet); }
    void setAxisTitle(uint axis, const QString& text, uint dataSet);
    QString axisTitle(uint axis, uint dataSet) const { return m_params.axisTitle(axis, dataSet); }
    void setAppendMode(bool on) { m_appendMode = on; }
    bool appendMode() const { return m_appendMode; }

    // The measure layer. Each setter returns at once when the settings block
    // already answers the given values; none repaints. Positions are X-axis
    // units counted from the plot's left edge (also when the X axis does not
    // start at 0), threshold values are Y values of the set.
    void setLoHiThreshold(float low, float high, const QColor& lowColour, const QColor& highColour, uint dataSet);
    void setLowThreshold(float value, const QColor& colour, uint dataSet);
    void setHighThreshold(float value, const QColor& colour, uint dataSet);
    void setLowThresholdStyle(tMeasureLineStyle style, uint dataSet);
    void setHighThresholdStyle(tMeasureLineStyle style, uint dataSet);
    int lowThresholdStyle(uint dataSet) const { return m_params.lowThresholdStyle(dataSet); }
    int highThresholdStyle(uint dataSet) const { return m_params.highThresholdStyle(dataSet); }
    void showLowThreshold(uint dataSet);
    void hideLowThreshold(uint dataSet);
    bool isLowThresholdHidden(uint dataSet) const { return !m_params.showLowThreshold(dataSet); }
    void showHighThreshold(uint dataSet);
    void hideHighThreshold(uint dataSet);
    bool isHighThresholdHidden(uint dataSet) const { return !m_params.showHighThreshold(dataSet); }

    void setVerticalLine(float value, uint dataSet, const QColor& colour);

    // Both emit their moved signal synchronously after a change, also for a
    // set past the count whose answered position or colour differs.
    void setVerticalMeasureLine1(float position, uint dataSet, const QColor& colour);
    void setVerticalMeasureLine2(float position, uint dataSet, const QColor& colour);
    float verticalMeasureLine1Position(uint dataSet) const { return m_params.verticalMeasureLine1Position(dataSet); }
    float verticalMeasureLine2Position(uint dataSet) const { return m_params.verticalMeasureLine2Position(dataSet); }
    // The sample under the line as the last rebuild found it.
    float verticalMeasureLine1Value(uint dataSet) const { return m_params.verticalMeasureLine1Value(dataSet); }
    float verticalMeasureLine2Value(uint dataSet) const { return m_params.verticalMeasureLine2Value(dataSet); }
    void showVerticalMeasureLine1(uint dataSet);
    void hideVerticalMeasureLine1(uint dataSet);
    bool isVerticalMeasureLine1Hidden(uint dataSet) const { return !m_params.showVerticalMeasureLine1(dataSet); }
    void showVerticalMeasureLine2(uint dataSet);
    void hideVerticalMeasureLine2(uint dataSet);
    bool isVerticalMeasureLine2Hidden(uint dataSet) const { return !m_params.showVerticalMeasureLine2(dataSet); }
    void setVerticalMeasureLine1Style(tMeasureLineStyle style, uint dataSet);
    int verticalMeasureLine1Style(uint dataSet) const { return m_params.verticalMeasureLine1Style(dataSet); }
    void setVerticalMeasureLine2Style(tMeasureLineStyle style, uint dataSet);
    int verticalMeasureLine2Style(uint dataSet) const { return m_params.verticalMeasureLine2Style(dataSet); }
    void setShowVerticalMeasureLine1Label(bool show, uint dataSet);
    bool showVerticalMeasureLine1Label(uint dataSet) const { return m_params.showVerticalMeasureLine1Label(dataSet); }
    void setShowVerticalMeasureLine2Label(bool show, uint dataSet);
    bool showVerticalMeasureLine2Label(uint dataSet) const { return m_params.showVerticalMeasureLine2Label(dataSet); }
    void setJoinVerticalMeasureLine1(bool join);
    bool joinedVerticalMeasureLine1() const { return m_params.joinedVerticalMeasureLine1(); }
    void setJoinVerticalMeasureLine2(bool join);
    bool joinedVerticalMeasureLine2() const { return m_params.joinedVerticalMeasureLine2(); }
    // setData reads set 0's flag only; the change test compares with it too.
    void setVerticalMeasureLine1FollowValue(bool follow, uint dataSet);
    bool verticalMeasureLine1FollowValue(uint dataSet) const { return m_params.verticalMeasureLine1FollowValue(dataSet); }
    // Onto the column of the set's largest (smallest) sample, counted from
    // its first filled column.
    void moveVerticalMeasureLine1ToMax(uint dataSet);
    void moveVerticalMeasureLine1ToMin(uint dataSet);
    void moveVerticalMeasureLine2ToMax(uint dataSet);
    void moveVerticalMeasureLine2ToMin(uint dataSet);

    // True when the pointer of `event` would pick a measure line; false for
    // no event.
    bool mouseOverVerticalMeasureLine(QMouseEvent* event);

    // The settings block to and from an ini file or another block.
    void load(TIniFiles* ini);
    void save(TIniFiles* ini);
    void setParameters(TChartParams* from);
    void getParameters(TChartParams* to);

    // What the last rebuild wrote on the measure layer, in order: value
    // labels and difference readouts with their boxes (chart coordinates)
    // and fonts.
    struct MeasureText
    {
        QString text;
        QRect box;
        QFont font;
        QColor colour;
        int align = Qt::AlignLeft;
    };
    const QList<MeasureText>& measureTexts() const { return m_measureTexts; }
    // Every text of the last rebuild: titles, axis labels and measure labels.
    QList<TPaintedText> paintedTexts() const override { return m_paintedTexts; }

    // Number of label (and grid) positions on an axis for the current room
    // and range; also answers for a chart never laid out.
    virtual uint calculateLabels(uint axis);
    // The automatic count for `room` positions on an axis from start to end.
    static uint autoLabelCount(int room, float start, float end);
    // Text of label i of n on an axis of a data set; sets the font's size.
    virtual void labelValue(QFont& font, QString& text, uint index, uint count, uint axis, uint dataSet);

    TChartParams& params() { return m_params; }
    const TChartParams& params() const { return m_params; }
    TChartData& chartData() { return m_data; }

signals:
    void movedVerticlaMeasureLine1(uint dataSet);
    void movedVerticlaMeasureLine2(uint dataSet);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    virtual void paintData();
    virtual void paintAxes();
    virtual void paintText();
    virtual void paintMeasures();
    virtual void paintTitles();
    virtual void paintLabels();
    // The measure layer's passes: value labels first (they refresh the line
    // values that the value lines then draw), then the lines.
    virtual void paintMeasureLines();
    virtual void paintMeasureLabels();
    virtual void specificPaintData(uint first, uint last);
    // Asks for `area` of the screen image to be copied to the widget at the
    // same place (`to` is its top-left corner); the paint event copies it.
    virtual void blt(const QPoint& to, const QRect& area);

    // Draws a text on the layer image and keeps its box for paintedTexts();
    // with `clear`, the text stands on the background: its box is filled
    // first, and once the curves are drawn it is drawn again so, over
    // whatever grid, value line or curve crossed it.
    void drawChartText(QPainter& painter, const QRectF& box, int flags, const QString& text, bool clear = false);
    void paintMeasureTextsOverData();

    // Copies the curves' area (or, after a layer change, the whole image).
    void drawData(int index, const QPoint* point, const QRect* area);

    bool chartHidden() const;
    bool bandsUnfilled() const;
    // The widget rectangle cut to the visible bands when they leave room below.
    QRect visibleArea() const;
    // Index of a visible set among the visible ones; -1 when hidden.
    int visibleIndex(uint dataSet) const;
    int firstVisible() const;
    // Where the curves of sets first..end-1 may draw, in widget coordinates.
    QRegion curveRoom(uint first, uint end) const;
    QFont axisFont() const;
    QFont titleFont() const;

private:
    struct LineHit
    {
        int dataSet = -1;
        bool line1 = false;
        bool line2 = false;
    };

    void setupGeometry(const QRect* area);
    // Which set's measure lines a pointer at `at` picks.
    LineHit hitTest(const QPoint& at) const;
    // The store behind the public setters; true when something changed.
    bool moveMeasureLine(int line, float position, uint dataSet, const QColor& colour);
    void moveMeasureLineToExtreme(int line, uint dataSet, bool largest);
    // The sample in the column under an offset of x pixels from the plot's
    // left edge; false when that column is not filled.
    bool sampleUnder(uint dataSet, double x, float& sample) const;
    void setPointerCursor(bool pointing);
    void retryLater(void (TOscilloscope::*step)());

    TChartParams m_params;
    TChartData m_data;
    QPixmap m_screenImage;
    QPixmap m_axesImage;
    bool m_appendMode = false;
    bool m_rebuildPending = true;
    bool m_initialised = false;
    bool m_layersChanged = false;
    bool m_copying = false;
    bool m_composing = false;
    QRect m_bandRect;
    QRect m_plotRect;
    QRect m_frameRect;
    QList<MeasureText> m_measureTexts;
    QList<TPaintedText> m_paintedTexts;
    struct ClearText
    {
        QRectF box;   // chart coordinates
        int flags = 0;
        QString text;
        QFont font;
        QColor colour;
    };
    QList<ClearText> m_clearTexts;
    bool m_cursorOverridden = false;
    // One flag per column, grown as breaks are set; the same for the empty
    // columns.
    std::vector<bool> m_breaks;
    std::vector<bool> m_empty;
    // Whether a segment joins column c to column c + 1.
    bool joined(unsigned c) const;
};
