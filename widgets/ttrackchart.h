#pragma once
// TGraphic: a line chart of tracks. Each track is a curve in its own value
// ranges drawn over axes with ticks, an optional grid, numeric labels and
// axis names; points arrive in increasing abscissa order and the curve
// scrolls once it reaches the right edge. A chart saves its settings and
// tracks into a folder ("tracks_config", "track1", "track2", ...; each file
// compressed, little-endian inside) and loads them again.

#include <QBrush>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVector>
#include <QWidget>

class QPainter;

class TGraphic : public QWidget
{
    Q_OBJECT
public:
    // One received point; a flagged point stores half the ordinate range.
    struct TPointItemA
    {
        float ordinate = 0.0f;
        float abscissa = 0.0f;
        unsigned char reserved = 0;
        unsigned char flag = 0;
    };

    struct TTrackItemA
    {
        QString abscissaName;
        QString ordinateName;
        QColor lineColour = QColor(Qt::green);
        QColor labelColour = QColor(Qt::white);
        QBrush labelBrush;
        QRect window;   // logical coordinates mapped onto the plot rectangle
        unsigned abscissaDecimals = 0;
        unsigned ordinateDecimals = 0;
        unsigned lineWidth = 1;
        float abscissaMax = 0.0f;
        float abscissaMin = 0.0f;
        float ordinateMax = 0.0f;
        float ordinateMin = 0.0f;
        float shownOrdinateMax = 0.0f;
        float shownOrdinateMin = 0.0f;
        float shownAbscissaMax = 0.0f;
        float shownAbscissaMin = 0.0f;
        QVector<QPoint> pixelPoints;
        QList<TPointItemA> points;
        unsigned drawOffset = 0;
    };

    static constexpr int kConfigSize = 63;

    TGraphic(QWidget* parent = nullptr, const char* name = nullptr);
    ~TGraphic() override;

    // --- settings -------------------------------------------------------
    void setMaxPoints(unsigned count) { m_maxPoints = count; }
    void setFontLabels(const QFont& font);
    void setFontAxisNames(const QFont& font);
    void setAbscissaAxisName(const QString& name);
    void setOrdinateAxisName(const QString& name);
    void setAxisNames(const QString& abscissa, const QString& ordinate);
    // Only a range with min < max is taken; it is also the initial range.
    void setAbscissaMinMaxValues(float min, float max);
    void setAbscissaMainSectionsValue(unsigned n) { m_abscissaMainSections = n; }
    void setAbscissaSubSectionsValue(unsigned n) { m_abscissaSubSections = n; }
    void setOrdinateMainSectionsValue(unsigned n) { m_ordinateMainSections = n; }
    void setOrdinateSubSectionsValue(unsigned n) { m_ordinateSubSections = n; }
    void setAbscissaLabelDecimals(unsigned n) { m_abscissaLabelDecimals = n; }
    void setOrdinateLabelDecimals(unsigned n) { m_ordinateLabelDecimals = n; }
    void setAxisLabelsDrawing(bool on) { m_axisLabels = on; }
    void setGridDrawing(bool on) { m_grid = on; }
    void setAutoScrollPoints(bool on) { m_autoScroll = on; }
    void setAutoScaleOrdinateAxis(bool on) { m_autoScale = on; }
    void setPostDraw(bool on) { m_postDraw = on; }
    void setCommonAbscissaAxis(bool on) { m_commonAbscissa = on; }
    void setAbscissaMaxValue(float value);
    void setAbscissaMinValue(float value);

    // --- queries --------------------------------------------------------
    int getTracksCount() const { return int(m_tracks.size()); }
    bool isPostDrawing() const { return m_postDraw; }
    float getAbscissaMaxValue() const { return m_abscissaMax; }
    float getAbscissaMinValue() const { return m_abscissaMin; }
    float getAbscissaMaxValueForTrack(int i) const;
    float getAbscissaMinValueForTrack(int i) const;
    unsigned getPoinstCountForTrack(int i) const;
    unsigned getMaxTotalPoints() const;
    unsigned getMaxPointsVisible();
    float getAbscissaLabelValueFactor(int track, bool sub) const;
    float getOrdinateLabelValueFactor(int track, bool sub) const;
    const TTrackItemA* track(int i) const;
    QRect plotRect() const { return m_plot; }
    unsigned maxPoints() const { return m_maxPoints; }
    bool autoScrollPoints() const { return m_autoScroll; }
    bool autoScaleOrdinateAxis() const { return m_autoScale; }
    bool commonAbscissaAxis() const { return m_commonAbscissa; }
    unsigned abscissaLabelDecimals() const { return m_abscissaLabelDecimals; }
    unsigned ordinateLabelDecimals() const { return m_ordinateLabelDecimals; }
    unsigned abscissaMainSections() const { return m_abscissaMainSections; }
    unsigned abscissaSubSections() const { return m_abscissaSubSections; }
    unsigned ordinateMainSections() const { return m_ordinateMainSections; }
    unsigned ordinateSubSections() const { return m_ordinateSubSections; }
    float initialAbscissaMax() const { return m_initialAbscissaMax; }
    float initialAbscissaMin() const { return m_initialAbscissaMin; }

    // --- tracks and points ----------------------------------------------
    void addTrack(unsigned abscissaDecimals, unsigned ordinateDecimals, float abscissaMax, float abscissaMin,
                  float ordinateMax, float ordinateMin, unsigned lineWidth, const QColor& lineColour,
                  const QColor& labelColour, const QBrush& labelBrush);
    void setAxisNamesForTrack(int i, const QString& abscissa, const QString& ordinate);
    void setAbscissaAxisNameForTrack(int i, const QString& name);
    void setOrdinateAxisNameForTrack(int i, const QString& name);
    // The first value becomes the maximum, the second the minimum.
    void setAbscissaMinMaxValuesForTrack(int i, float first, float second);
    void setAbscissaMaxValueForTrack(int i, float value);
    void setAbscissaMinValueForTrack(int i, float value);
    // A point left of the track's last one is refused.
    void addPoint(unsigned i, float x, float y, bool flag);
    void clearTrackPoints(int i);
    void setDrawOffsetForTrack(int i, unsigned offset);

    // Pixel of a value in track i; the ordinate counts from the bottom row
    // unless fromTop.
    int translateAbscissaValueToAxisValue(int i, float value, bool flag) const;
    int translateOrdinateValueToAxisValue(int i, float value, bool fromTop) const;
    static float getAbsolutePositiveValue(float x);
    static float getAbsoluteNegativeValue(float x);

    // --- drawing --------------------------------------------------------
    void initGraphic();
    void drawAxisLabels();
    void drawAxis();
    // With fromAxisBuffer the curves are drawn over a fresh copy of the axes.
    void drawPoints(bool fromAxisBuffer);
    void eraseAxisDrawBuffer();
    void erasePointsDrawBuffer();

    // --- files ----------------------------------------------------------
    // The files of a saved chart, unpacked and read: the settings as they
    // are, the tracks up to the first one refused. No widget is touched, so
    // it runs on any thread.
    struct SavedTracks
    {
        bool configRead = false;
        QByteArray config;
        QList<TTrackItemA> tracks;
    };
    static SavedTracks readSavedTracks(const QString& folder, const QString& temporaryFolder);
    // Puts files read so in place (the GUI thread's part of a load): false,
    // the chart left as it was, when the settings are missing or refused;
    // true when at least one track was loaded.
    bool applySavedTracks(SavedTracks saved);

    // False, and nothing written, without tracks.
    bool saveTracksToFile(const QString& folder);
    // False at once when the folder holds no "tracks_config". Otherwise the
    // files are unpacked off the GUI thread and true is returned; the chart
    // stays as it is until tracksLoaded tells the outcome. A load asked
    // while another runs is the one put in place.
    bool loadTracksToFile(const QString& folder);
    bool tracksLoading() const { return m_loading; }
    // The same load, done before it returns, for tools without an event
    // loop: false when the folder holds no readable "tracks_config" (the
    // chart left as it was), true when at least one track was loaded.
    bool loadTracksNow(const QString& folder);

public slots:
    virtual void languageChange();

signals:
    void visiblePointsForSingleTrack(unsigned int offset);
    // The answer of loadTracksToFile: true when at least one track was
    // loaded; false when the settings could not be read or were refused, the
    // chart then left as it was.
    void tracksLoaded(bool loaded);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // A new language redraws the translated axis names.
    void changeEvent(QEvent* event) override;

private:
    QRect windowFromShownRanges(int i) const;
    QPoint pixelOf(int i, float x, float y) const;
    unsigned computeMaxScroll() const;
    void makeBuffers();
    QByteArray configBytes() const;
    bool readConfig(const QByteArray& bytes);
    QByteArray trackBytes(const TTrackItemA& t) const;
    static bool readTrack(const QByteArray& bytes, TTrackItemA* t);

    QList<TTrackItemA*> m_tracks;   // owned
    QPixmap* m_axisBuffer = nullptr;
    QPixmap* m_pointsBuffer = nullptr;
    QRect m_plot;

    bool m_grid = false;
    bool m_axisLabels = false;
    bool m_autoScroll = false;
    bool m_autoScale = false;
    bool m_postDraw = false;
    bool m_commonAbscissa = false;
    bool m_labelsValid = false;
    bool m_namesValid = false;
    bool m_pointsDirty = false;
    int m_repaintMark = 0;   // 0 none, 1 a repaint was held back, 2 full rebuild

    unsigned m_abscissaLabelDecimals = 0;
    unsigned m_ordinateLabelDecimals = 0;
    unsigned m_abscissaMainSections = 0;
    unsigned m_abscissaSubSections = 0;
    unsigned m_ordinateMainSections = 0;
    unsigned m_ordinateSubSections = 0;
    unsigned m_maxPoints = 100;

    float m_abscissaMax = 0.0f;
    float m_initialAbscissaMax = 0.0f;
    float m_abscissaMin = 0.0f;
    float m_initialAbscissaMin = 0.0f;
    quint32 m_reserved[4] = {0, 0, 0, 0};   // carried through save and load

    unsigned m_maxScroll = 0;   // 0: not computed
    quint64 m_loadSerial = 0;   // the last load asked: an older answer is dropped
    bool m_loading = false;
    QFont m_labelFont;
    QFont m_namesFont;
    QString m_abscissaName;
    QString m_ordinateName;
};
