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

#include <QColor>
#include <QFrame>
#include <QPixmap>
#include <QRect>
#include <QString>

class QFont;
class QPainter;

class TOscilloscope : public QFrame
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

    // Samples. A value outside the set's Y range is clamped to it unless
    // autoscale on that side widens the range.
    void setData(uint dataSet, int column, float value);
    void setData(int column, float value) { setData(0, column, value); }
    void appendData(uint dataSet, float value);
    void appendData(float value) { appendData(0, value); }
    void clearAllValues();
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

    // Measure line 1 as setData's follow-value step moves it: stores position
    // and colour and tells of the move.
    void setVerticalMeasureLine1(float position, uint dataSet, const QColor& colour);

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

    virtual void paintData();
    virtual void paintAxes();
    virtual void paintText();
    virtual void paintMeasures();
    virtual void paintTitles();
    virtual void paintLabels();
    // The measure layer's passes; empty here.
    virtual void paintMeasureLines();
    virtual void paintMeasureLabels();
    virtual void specificPaintData(uint first, uint last);
    // Asks for `area` of the screen image to be copied to the widget at the
    // same place (`to` is its top-left corner); the paint event copies it.
    virtual void blt(const QPoint& to, const QRect& area);

    // Copies the curves' area (or, after a layer change, the whole image).
    void drawData(int index, const QPoint* point, const QRect* area);

    bool chartHidden() const;
    bool bandsUnfilled() const;
    // The widget rectangle cut to the visible bands when they leave room below.
    QRect visibleArea() const;
    // Index of a visible set among the visible ones; -1 when hidden.
    int visibleIndex(uint dataSet) const;
    int firstVisible() const;
    QFont axisFont() const;

private:
    void setupGeometry(const QRect* area);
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
};
