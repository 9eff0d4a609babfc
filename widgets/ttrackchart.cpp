/*
 * Draws point tracks over a common plot area and saves and loads them as compressed files. Each
 * value is mapped to a pixel at the scale of the whole widget and kept; drawing then stretches a
 * track's window, a rectangle in those pixels, onto m_plot. Axes and labels go into one pixmap,
 * which is copied into a second before the tracks are drawn over it, and a paint copies the second
 * to the screen. Validity flags tell the paint how much to rebuild first. Loading reads files on a
 * worker and changes the chart only on the GUI thread.
 */
#include "widgets/ttrackchart.h"

#include "core/offthread.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "widgets/widgetslog.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygon>
#include <QSaveFile>
#include <QTemporaryFile>

#include <algorithm>
#include <memory>
#include <cmath>

namespace {
const QString kConfigName = QStringLiteral("tracks_config");
const QString kTrackPattern = QStringLiteral("/track%1");
// One saved point: two single-precision floats (4 + 4 bytes) and a flag byte, in the order
// trackBytes writes them.
constexpr int kPointBytes = 9;
// Far more sections than a chart has pixels to draw them in.
constexpr quint32 kMaxSections = 1000;
// Ticks of one axis (main sections times sub-sections plus one) that a paint
// draws at most: more than one per pixel column shows nothing more and made
// a damaged settings file stall every paint for seconds.
constexpr quint64 kMaxTicks = 1000;
// A hash sign and six hex digits, stored without a terminating null.
constexpr int kColourBytes = 7;
constexpr int kTickLength = 8;
constexpr int kSubTickLength = 4;

// A pixel from a float product; values far outside any screen are held at a
// bound instead of overflowing the conversion.
// Pixels are kept within a quarter of the int range, so that window widths
// and the differences of pixels taken from them (scrolling) still fit.
constexpr double kPixelLimit = double(1 << 28);

int toPixel(double v)
{
    // NaN would pass through clamp unchanged, and converting it to int is undefined, so anything
    // not finite becomes pixel 0. The conversion below truncates toward zero: 12.9 gives 12.
    if (!std::isfinite(v))
        return 0;
    return int(std::clamp(v, -kPixelLimit, kPixelLimit));
}

// The ticks of one axis a paint draws: every tick, only the main ones when
// the sub-sections would make too many, none when even those are too many.
unsigned drawnTicks(unsigned main, unsigned sub, bool* withSub)
{
    // Counted in 64 bits, since sub + 1 would wrap to 0 in 32 bits for the largest count. 10 main
    // sections with 4 sub-sections give 50 ticks and all are drawn; 300 with 4 give 1500, over the
    // limit, so just the 300 main ones are.
    const quint64 all = quint64(main) * (quint64(sub) + 1);
    *withSub = all <= kMaxTicks;
    if (*withSub)
        return unsigned(all);
    return quint64(main) <= kMaxTicks ? main : 0;
}

// A range is usable when both ends and the span between them are finite.
bool usableRange(float a, float b)
{
    // 3e38 and -3e38 are both finite, yet their difference overflows a float to infinity, so that
    // pair is refused.
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(a - b);
}

QString format(float value, unsigned decimals)
{
    // Decimal counts come from the files without a range check; capping them while still unsigned
    // keeps a huge one from turning into a negative or very long precision.
    return QString::number(double(value), 'f', int(std::min(decimals, 10u)));
}

// Fixes the byte order and float width of the file format; by default QDataStream writes
// big-endian and widens floats to 64 bits. Writer and reader must both call it before the first
// value.
QDataStream& littleEndian(QDataStream& s)
{
    s.setByteOrder(QDataStream::LittleEndian);
    s.setFloatingPointPrecision(QDataStream::SinglePrecision);
    return s;
}

void writeColour(QDataStream& s, const QColor& c)
{
    const QByteArray name = c.name(QColor::HexRgb).toLatin1().leftJustified(kColourBytes, '\0', true);
    s.writeRawData(name.constData(), kColourBytes);
}

// False means only that the stream ran short. Seven bytes that spell no colour are still consumed
// and leave *c as it was, so the fields after them are read from the right position.
bool readColour(QDataStream& s, QColor* c)
{
    char raw[kColourBytes];
    if (s.readRawData(raw, kColourBytes) != kColourBytes)
        return false;
    const QColor read(QString::fromLatin1(raw, kColourBytes));
    if (read.isValid())
        *c = read;
    return true;
}

// A 32-bit length comes first, then the Latin-1 bytes without a terminator; readText depends on
// this layout.
void writeText(QDataStream& s, const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    s << quint32(bytes.size());
    s.writeRawData(bytes.constData(), int(bytes.size()));
}

bool readText(QDataStream& s, qint64 remaining, QString* text)
{
    quint32 n = 0;
    s >> n;
    // remaining is measured before the length is read, so the 4 bytes of the length itself come
    // off: with 10 bytes left a text may have at most 6. The test stands before the allocation, so
    // a damaged length cannot ask for gigabytes.
    if (s.status() != QDataStream::Ok || qint64(n) > remaining - 4)
        return false;
    QByteArray bytes(int(n), '\0');
    if (n > 0 && s.readRawData(bytes.data(), int(n)) != int(n))
        return false;
    *text = QString::fromLatin1(bytes);
    return true;
}

// Writes plain bytes to a private temporary file and packs them into
// target; the target is replaced whole or not at all.
bool writeCompressed(const QString& plainName, const QString& target, const QByteArray& plain)
{
    const QString temp = getTemporanyPath() + plainName;
    QSaveFile out(temp);
    // commit() has to come before compressFile, because a QSaveFile puts its bytes under the final
    // name only then.
    if (!out.open(QIODevice::WriteOnly) || out.write(plain) != plain.size() || !out.commit())
        return false;
    // The plain copy is removed whether or not the packing worked.
    const bool ok = compressFile(temp, target);
    QFile::remove(temp);
    return ok;
}

// Unpacked into a temporary file of its own: a load runs off the GUI thread
// and may meet a save, or another chart's load, using the plain name.
bool readCompressed(const QString& temporaryFolder, const QString& plainName, const QString& source,
                    QByteArray* plain)
{
    QTemporaryFile temp(temporaryFolder + plainName + QStringLiteral(".XXXXXX"));
    if (!temp.open())
        return false;
    const QString name = temp.fileName();
    // Closed so that uncompressFile can write the file by its name. The QTemporaryFile object
    // still owns it and deletes it when the function returns, on the failure paths too.
    temp.close();
    if (!uncompressFile(source, name))
        return false;
    QFile in(name);
    const bool ok = in.open(QIODevice::ReadOnly);
    if (ok)
        *plain = in.readAll();
    in.close();
    return ok;
}
} // namespace

TGraphic::TGraphic(QWidget* parent, const char* name)
    : QWidget(parent)
    , m_labelFont(QStringLiteral("Arial"), 10)
    , m_namesFont(QStringLiteral("Arial"), 12)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    // eraseAxisDrawBuffer fills with this Window colour, so the palette decides the chart's
    // background.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    // The buffers cover every pixel; nothing is erased before a paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TGraphic::~TGraphic()
{
    // The chart owns its tracks and both pixmaps through raw pointers.
    qDeleteAll(m_tracks);
    delete m_axisBuffer;
    delete m_pointsBuffer;
}

// ---------------------------------------------------------------------------
// Settings

void TGraphic::setFontLabels(const QFont& font)
{
    // No paint is asked for here: the next one finds the flag cleared and redraws the axis buffer.
    // The other font and name setters work the same way with their flag.
    m_labelFont = font;
    m_labelsValid = false;
}

void TGraphic::setFontAxisNames(const QFont& font)
{
    m_namesFont = font;
    m_namesValid = false;
}

void TGraphic::setAbscissaAxisName(const QString& name)
{
    m_abscissaName = name;
    m_namesValid = false;
}

void TGraphic::setOrdinateAxisName(const QString& name)
{
    m_ordinateName = name;
    m_namesValid = false;
}

void TGraphic::setAxisNames(const QString& abscissa, const QString& ordinate)
{
    m_abscissaName = abscissa;
    m_ordinateName = ordinate;
    m_namesValid = false;
}

void TGraphic::setAbscissaMinMaxValues(float min, float max)
{
    // Written as a negation so that a NaN at either end is refused along with an empty or reversed
    // range.
    if (!(min < max))
        return;
    // The initial pair is kept apart from the current range, which setAbscissaMaxValue and
    // setAbscissaMinValue move; configBytes saves both.
    m_abscissaMin = m_initialAbscissaMin = min;
    m_abscissaMax = m_initialAbscissaMax = max;
    m_labelsValid = false;
}

void TGraphic::setAbscissaMaxValue(float value)
{
    m_abscissaMax = value;
    // On a common axis all tracks follow the new end. The shown value feeds the scale and the
    // window feeds the drawing, so both move together. With a widget 800 wide and a track range of
    // 0 to 100, a value of 50 puts the window's right edge at 400, and the first half of the track
    // fills the plot.
    if (m_commonAbscissa) {
        for (int i = 0; i < m_tracks.size(); ++i) {
            TTrackItemA* t = m_tracks.at(i);
            t->shownAbscissaMax = value;
            t->window.setRight(translateAbscissaValueToAxisValue(i, value, false));
        }
        // The windows have just changed width, so the scroll limit is worked out anew before
        // listeners are told.
        m_maxScroll = computeMaxScroll();
        emit visiblePointsForSingleTrack(m_maxScroll);
    }
    initGraphic();
}

void TGraphic::setAbscissaMinValue(float value)
{
    m_abscissaMin = value;
    if (m_commonAbscissa) {
        for (int i = 0; i < m_tracks.size(); ++i) {
            TTrackItemA* t = m_tracks.at(i);
            t->shownAbscissaMin = value;
            t->window.setLeft(translateAbscissaValueToAxisValue(i, value, false));
        }
        // Zero marks the limit as not known; getMaxPointsVisible works it out when asked.
        m_maxScroll = 0;
    }
    initGraphic();
}

// ---------------------------------------------------------------------------
// Queries

const TGraphic::TTrackItemA* TGraphic::track(int i) const
{
    // Null for an index out of range; the getters and mapping methods that call this turn it into
    // 0.
    return i >= 0 && i < m_tracks.size() ? m_tracks.at(i) : nullptr;
}

float TGraphic::getAbscissaMaxValueForTrack(int i) const
{
    const TTrackItemA* t = track(i);
    return t ? t->abscissaMax : 0.0f;
}

float TGraphic::getAbscissaMinValueForTrack(int i) const
{
    const TTrackItemA* t = track(i);
    return t ? t->abscissaMin : 0.0f;
}

unsigned TGraphic::getPoinstCountForTrack(int i) const
{
    const TTrackItemA* t = track(i);
    return t ? unsigned(t->points.size()) : 0;
}

unsigned TGraphic::getMaxTotalPoints() const
{
    // The result is the width in pixels of the widest track window, not a number of stored points.
    int widest = 0;
    for (const TTrackItemA* t : m_tracks)
        widest = std::max(widest, t->window.width());
    return unsigned(widest);
}

unsigned TGraphic::computeMaxScroll() const
{
    int largest = 0;
    for (const TTrackItemA* t : m_tracks) {
        if (t->pixelPoints.isEmpty())
            continue;
        // The shift that brings the last point to the window's right edge. With a window 800 wide,
        // the first point at x 10 and the last at 1000, it is 1000 - (800 - 10) = 210. Starting
        // largest at 0 keeps the result from going negative before it becomes unsigned.
        const int offset = t->pixelPoints.last().x() - (t->window.width() - t->pixelPoints.first().x());
        largest = std::max(largest, offset);
    }
    return unsigned(largest);
}

unsigned TGraphic::getMaxPointsVisible()
{
    // Zero doubles as not known, so a chart with nothing to scroll computes this again at each
    // call.
    if (m_maxScroll == 0)
        m_maxScroll = computeMaxScroll();
    return m_maxScroll;
}

float TGraphic::getAbscissaLabelValueFactor(int i, bool sub) const
{
    const TTrackItemA* t = track(i);
    if (!t || m_abscissaMainSections == 0)
        return 0.0f;
    const float range = t->shownAbscissaMax - t->shownAbscissaMin;
    // The value step from one tick to the next. A shown range of 100 with 5 main sections and 1
    // sub-section steps by 20 between main ticks and by 10 between all ticks. No main sections
    // gives 0 above instead of a division by zero.
    const unsigned parts = sub ? m_abscissaMainSections * (m_abscissaSubSections + 1) : m_abscissaMainSections;
    return range / float(parts);
}

float TGraphic::getOrdinateLabelValueFactor(int i, bool sub) const
{
    const TTrackItemA* t = track(i);
    if (!t || m_ordinateMainSections == 0)
        return 0.0f;
    // drawAxisLabels takes multiples of this step off the maximum, because ordinate labels run
    // from the top down.
    const float range = t->shownOrdinateMax - t->shownOrdinateMin;
    const unsigned parts = sub ? m_ordinateMainSections * (m_ordinateSubSections + 1) : m_ordinateMainSections;
    return range / float(parts);
}

// ---------------------------------------------------------------------------
// Mapping

int TGraphic::translateAbscissaValueToAxisValue(int i, float value, bool) const
{
    const TTrackItemA* t = track(i);
    if (!t)
        return 0;
    // The scale uses the track's full range and the whole widget width, not the shown range or
    // m_plot, so scrolling and zooming leave stored pixels valid. Values past the maximum map
    // beyond the width: at 800 pixels for 0 to 100, a value of 125 gives 1000, which is what makes
    // a track scrollable.
    const double range = std::fabs(double(t->abscissaMax) - double(t->abscissaMin));
    if (range == 0.0)
        return 0;
    return toPixel((double(width()) / range) * (double(value) - double(t->abscissaMin)));
}

int TGraphic::translateOrdinateValueToAxisValue(int i, float value, bool fromTop) const
{
    const TTrackItemA* t = track(i);
    if (!t)
        return 0;
    const double range = std::fabs(double(t->ordinateMax) - double(t->ordinateMin));
    // With a height of 201 and a range of -1 to 1, the value 0.5 scales to 200 / 2 * 1.5 = 150.
    // Pixel rows grow downward, so without fromTop it is flipped to row 50. The bound in toPixel
    // keeps that subtraction within int, and an empty range lands on the bottom row.
    const int scaled =
        range == 0.0 ? 0 : toPixel((double(height() - 1) / range) * (double(value) - double(t->ordinateMin)));
    return fromTop ? scaled : (height() - 1) - scaled;
}

float TGraphic::getAbsolutePositiveValue(float x)
{
    return std::fabs(x);
}

float TGraphic::getAbsoluteNegativeValue(float x)
{
    return -std::fabs(x);
}

QPoint TGraphic::pixelOf(int i, float x, float y) const
{
    return QPoint(translateAbscissaValueToAxisValue(i, x, false), translateOrdinateValueToAxisValue(i, y, false));
}

QRect TGraphic::windowFromShownRanges(int i) const
{
    // The index must be valid, as nothing checks it here. The largest ordinate has the smallest
    // row, so it gives the top edge.
    const TTrackItemA* t = m_tracks.at(i);
    const int left = translateAbscissaValueToAxisValue(i, t->shownAbscissaMin, false);
    const int right = translateAbscissaValueToAxisValue(i, t->shownAbscissaMax, false);
    const int top = translateOrdinateValueToAxisValue(i, t->shownOrdinateMax, false);
    const int bottom = translateOrdinateValueToAxisValue(i, t->shownOrdinateMin, false);
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// ---------------------------------------------------------------------------
// Tracks and points

void TGraphic::addTrack(unsigned abscissaDecimals, unsigned ordinateDecimals, float abscissaMax, float abscissaMin,
                        float ordinateMax, float ordinateMin, unsigned lineWidth, const QColor& lineColour,
                        const QColor& labelColour, const QBrush& labelBrush)
{
    auto* t = new TTrackItemA;
    t->abscissaDecimals = abscissaDecimals;
    t->ordinateDecimals = ordinateDecimals;
    // Mind the parameter order, maximum before minimum. The shown range starts out equal to the
    // full one, and the window below covers the widget at its present size.
    t->abscissaMax = t->shownAbscissaMax = abscissaMax;
    t->abscissaMin = t->shownAbscissaMin = abscissaMin;
    t->ordinateMax = t->shownOrdinateMax = ordinateMax;
    t->ordinateMin = t->shownOrdinateMin = ordinateMin;
    t->lineWidth = lineWidth;
    t->lineColour = lineColour;
    t->labelColour = labelColour;
    t->labelBrush = labelBrush;
    t->window = QRect(QPoint(0, 0), QPoint(width() - 1, height() - 1));
    t->pixelPoints.reserve(2000);
    m_tracks.append(t);
}

void TGraphic::setAxisNamesForTrack(int i, const QString& abscissa, const QString& ordinate)
{
    if (i < 0 || i >= m_tracks.size())
        return;
    m_tracks.at(i)->abscissaName = abscissa;
    m_tracks.at(i)->ordinateName = ordinate;
    m_namesValid = false;
}

void TGraphic::setAbscissaAxisNameForTrack(int i, const QString& name)
{
    if (i < 0 || i >= m_tracks.size())
        return;
    m_tracks.at(i)->abscissaName = name;
    m_namesValid = false;
}

void TGraphic::setOrdinateAxisNameForTrack(int i, const QString& name)
{
    if (i < 0 || i >= m_tracks.size())
        return;
    m_tracks.at(i)->ordinateName = name;
    m_namesValid = false;
}

void TGraphic::setAbscissaMinMaxValuesForTrack(int i, float first, float second)
{
    if (i < 0 || i >= m_tracks.size())
        return;
    // The first value becomes the maximum and the second the minimum, the reverse of what the
    // method name suggests.
    m_tracks.at(i)->abscissaMax = first;
    m_tracks.at(i)->abscissaMin = second;
    m_labelsValid = false;
}

void TGraphic::setAbscissaMaxValueForTrack(int i, float value)
{
    if (i < 0 || i >= m_tracks.size())
        return;
    m_tracks.at(i)->abscissaMax = value;
    m_labelsValid = false;
    // Discards the cached scroll limit; getMaxPointsVisible computes it again when next asked.
    m_maxScroll = 0;
}

void TGraphic::setAbscissaMinValueForTrack(int i, float value)
{
    if (i < 0 || i >= m_tracks.size())
        return;
    m_tracks.at(i)->abscissaMin = value;
    m_labelsValid = false;
    m_maxScroll = 0;
}

void TGraphic::addPoint(unsigned i, float x, float y, bool flag)
{
    if (i >= unsigned(m_tracks.size()))
        return;
    const int index = int(i);
    TTrackItemA* t = m_tracks.at(index);
    // Abscissas may repeat but never step back; a point left of the last one is dropped without
    // notice. computeMaxScroll and the offset below rely on this when they take the last point as
    // the rightmost.
    if (!t->points.isEmpty() && x < t->points.last().abscissa)
        return;

    const QPoint pixel = pixelOf(index, x, y);
    t->pixelPoints.append(pixel);
    TPointItemA point;
    point.abscissa = x;
    point.ordinate = flag ? (t->ordinateMax - t->ordinateMin) * 0.5f : y;
    point.flag = flag ? 1 : 0;
    t->points.append(point);

    // Keeps the newest point in view once it passes the right edge: in a window 800 wide with the
    // first point at 0, a pixel at 850 sets the offset to 50. The formula is the one
    // computeMaxScroll uses.
    if (pixel.x() > t->window.width() - 1) {
        const int offset = pixel.x() - (t->window.width() - t->pixelPoints.first().x());
        t->drawOffset = unsigned(std::max(0, offset));
    }
    m_pointsDirty = true;

    if (m_autoScale) {
        bool rescaled = false;
        // Rows grow downward, so a pixel below the window lies under the shown minimum. Window
        // edge and shown value change together, or the labels would no longer match the line. The
        // window only grows here.
        if (pixel.y() > t->window.bottom()) {
            t->window.setBottom(pixel.y());
            t->shownOrdinateMin = y;
            rescaled = true;
        } else if (pixel.y() < t->window.top()) {
            t->window.setTop(pixel.y());
            t->shownOrdinateMax = y;
            rescaled = true;
        }
        if (rescaled) {
            // With m_postDraw set, the next paint redraws the axes because of the cleared flag.
            // Otherwise all is rebuilt now, and the early return avoids drawing the tracks a
            // second time.
            if (m_postDraw) {
                m_labelsValid = false;
            } else {
                initGraphic();
                update();
                return;
            }
        }
    }

    if (isVisible()) {
        if (m_postDraw) {
            // Raised only from 0, so that a full rebuild requested with 2 by applySavedTracks is
            // not downgraded before the paint sees it.
            if (m_repaintMark == 0)
                m_repaintMark = 1;
        } else {
            drawPoints(true);
            update(m_plot);
        }
    }
}

void TGraphic::clearTrackPoints(int i)
{
    if (i < 0 || i >= m_tracks.size())
        return;
    // points and pixelPoints run in step, one pixel for each point, so they are emptied together.
    // The offset goes back to 0 so that new points are seen from the start.
    TTrackItemA* t = m_tracks.at(i);
    t->points.clear();
    t->pixelPoints.clear();
    t->drawOffset = 0;
    m_pointsDirty = true;
}

void TGraphic::setDrawOffsetForTrack(int i, unsigned offset)
{
    if (i < 0 || i >= m_tracks.size())
        return;
    TTrackItemA* t = m_tracks.at(i);
    // An offset past the last point would push the whole line out of view, so it is refused, not
    // clamped; an empty track accepts only 0. The negative test has to come first, since a
    // negative pixel cast to unsigned would allow nearly any offset.
    const int lastX = t->pixelPoints.isEmpty() ? 0 : t->pixelPoints.last().x();
    if (lastX < 0 || offset > unsigned(lastX))
        return;
    t->drawOffset = offset;
    m_pointsDirty = true;
}

// ---------------------------------------------------------------------------
// Drawing

void TGraphic::makeBuffers()
{
    // At least 1 by 1, because a pixmap without size cannot be painted on. paintEvent compares
    // with the same widened size; a plain size() there would rebuild the buffers at each paint of
    // an empty widget. New pixmaps hold undefined pixels until filled.
    const QSize size = this->size().expandedTo(QSize(1, 1));
    delete m_axisBuffer;
    delete m_pointsBuffer;
    m_axisBuffer = new QPixmap(size);
    m_pointsBuffer = new QPixmap(size);
}

void TGraphic::initGraphic()
{
    // The order matters: drawAxisLabels works out m_plot, which drawAxis and drawPoints use, and
    // the axes must be complete before they are copied. drawPoints gets false because that copy
    // has just been made.
    m_labelsValid = false;
    m_namesValid = false;
    makeBuffers();
    eraseAxisDrawBuffer();
    drawAxisLabels();
    drawAxis();
    *m_pointsBuffer = m_axisBuffer->copy();
    drawPoints(false);
}

void TGraphic::eraseAxisDrawBuffer()
{
    if (!m_axisBuffer)
        makeBuffers();
    m_axisBuffer->fill(palette().color(QPalette::Window));
}

void TGraphic::erasePointsDrawBuffer()
{
}

void TGraphic::drawAxisLabels()
{
    if (!m_axisBuffer)
        makeBuffers();
    const int W = m_axisBuffer->width();
    const int H = m_axisBuffer->height();
    if (!m_axisLabels || m_tracks.isEmpty()) {
        // Fixed margins of 10 pixels at the left and below leave room for ticks of kTickLength
        // (8).
        m_plot = QRect(QPoint(10, 2), QPoint(W - 3, H - 11));
        m_labelsValid = true;
        return;
    }

    const QFontMetrics fm(m_labelFont);
    const int fh = fm.height();
    const int boxHeight = fh + 2;

    // One ordinate strip per track on the left, as wide as its widest label.
    QList<int> stripWidths;
    int leftTotal = 0;
    for (const TTrackItemA* t : m_tracks) {
        // Only the labels at the two ends are measured; the 4 extra pixels are padding.
        const int w = std::max(fm.horizontalAdvance(format(t->shownOrdinateMax, t->ordinateDecimals)),
                               fm.horizontalAdvance(format(t->shownOrdinateMin, t->ordinateDecimals)))
                      + 4;
        stripWidths.append(w);
        leftTotal += w;
    }
    const int bottomStrips = m_commonAbscissa ? 1 : int(m_tracks.size());
    int halfLabel = 0;
    // The last abscissa label is centred on the right edge of the plot, so half its width must fit
    // to the right of it.
    if (m_commonAbscissa) {
        halfLabel = fm.horizontalAdvance(format(m_abscissaMax, m_abscissaLabelDecimals)) / 2;
    } else {
        for (const TTrackItemA* t : m_tracks)
            halfLabel = std::max(halfLabel, fm.horizontalAdvance(format(t->shownAbscissaMax, t->abscissaDecimals)) / 2);
    }
    // Each margin is taken off the widget size in turn. With H 300, a boxHeight of 18 and two
    // bottom strips, bottom is 300 - 1 - 36 - 8 = 255; the strips then start at rows 263 and 281
    // and end inside the widget. The max() calls keep the plot at least two pixels wide and high
    // in a tiny widget.
    const int left = leftTotal + kTickLength;
    const int right = std::max(left + 1, W - 3 - halfLabel);
    const int top = fh / 2 + 2;
    const int bottom = std::max(top + 1, H - 1 - bottomStrips * boxHeight - kTickLength);
    m_plot = QRect(QPoint(left, top), QPoint(right, bottom));

    QPainter p(m_axisBuffer);
    p.setFont(m_labelFont);

    // Ordinate labels: one box per main tick, the value right-aligned in it.
    if (m_ordinateMainSections > 0 && m_ordinateMainSections <= kMaxTicks) {
        int x = 0;
        for (int k = 0; k < m_tracks.size(); ++k) {
            const TTrackItemA* t = m_tracks.at(k);
            const float factor = getOrdinateLabelValueFactor(k, false);
            for (unsigned j = 0; j <= m_ordinateMainSections; ++j) {
                // Multiplying before dividing keeps rounding from adding up: over 200 pixels, 4
                // sections give 0, 50, 100, 150 and 200. drawAxis places its ticks by the same
                // proportion, so labels and main ticks meet; change them together.
                const int y = m_plot.top() + int(qint64(j) * (m_plot.height() - 1) / int(m_ordinateMainSections));
                const QRect box(x, y - boxHeight / 2, stripWidths.at(k), boxHeight);
                p.setPen(t->lineColour);
                p.setBrush(t->labelBrush);
                p.drawRect(box.adjusted(0, 0, -1, -1));
                p.setPen(t->labelColour);
                p.drawText(box.adjusted(0, 0, -3, 0), Qt::AlignRight | Qt::AlignVCenter,
                           format(t->shownOrdinateMax - float(j) * factor, t->ordinateDecimals));
            }
            x += stripWidths.at(k);
        }
    }

    // Abscissa labels: the values centred on their ticks, one strip per
    // track or one for the common axis.
    if (m_abscissaMainSections > 0 && m_abscissaMainSections <= kMaxTicks) {
        for (int k = 0; k < bottomStrips; ++k) {
            const int y = m_plot.bottom() + kTickLength + k * boxHeight;
            float minimum = m_abscissaMin;
            float factor = (m_abscissaMax - m_abscissaMin) / float(m_abscissaMainSections);
            unsigned decimals = m_abscissaLabelDecimals;
            QColor colour(Qt::white);
            // A common axis has one white strip with the chart's own range; otherwise each track
            // gets a strip with its shown range, decimals and label colour.
            if (!m_commonAbscissa) {
                const TTrackItemA* t = m_tracks.at(k);
                minimum = t->shownAbscissaMin;
                factor = getAbscissaLabelValueFactor(k, false);
                decimals = t->abscissaDecimals;
                colour = t->labelColour;
            }
            p.setPen(colour);
            for (unsigned j = 0; j <= m_abscissaMainSections; ++j) {
                const int x = m_plot.left() + int(qint64(j) * (m_plot.width() - 1) / int(m_abscissaMainSections));
                const QString text = format(minimum + float(j) * factor, decimals);
                const int w = fm.horizontalAdvance(text);
                p.drawText(QRect(x - w / 2 - 1, y, w + 2, boxHeight), Qt::AlignCenter, text);
            }
        }
    }
    m_labelsValid = true;
}

void TGraphic::drawAxis()
{
    if (!m_axisBuffer)
        makeBuffers();
    QPainter p(m_axisBuffer);
    const QRect r = m_plot;
    const int pw = r.width() - 1;
    const int ph = r.height() - 1;

    // Grid first, so the ticks and axes stay on top.
    bool abscissaSub = false;
    bool ordinateSub = false;
    const unsigned abscissaParts = drawnTicks(m_abscissaMainSections, m_abscissaSubSections, &abscissaSub);
    const unsigned ordinateParts = drawnTicks(m_ordinateMainSections, m_ordinateSubSections, &ordinateSub);
    // With sub-ticks the parts count both kinds, so the grid takes the main sections; without them
    // the parts are already the main ones, or 0 when even those are too many.
    const unsigned abscissaMain = abscissaSub ? m_abscissaMainSections : abscissaParts;
    const unsigned ordinateMain = ordinateSub ? m_ordinateMainSections : ordinateParts;
    if (m_grid) {
        p.setPen(QColor(Qt::darkGray));
        // Starts at 1 because the ordinate axis is drawn at the left edge; the loop for the rows
        // stops short of the bottom for the same reason.
        for (unsigned k = 1; k <= abscissaMain; ++k) {
            const int x = r.left() + int(qint64(k) * pw / int(abscissaMain));
            p.drawLine(x, r.top(), x, r.bottom());
        }
        for (unsigned k = 0; k < ordinateMain; ++k) {
            const int y = r.top() + int(qint64(k) * ph / int(ordinateMain));
            p.drawLine(r.left(), y, r.right(), y);
        }
    }

    p.setPen(QColor(Qt::white));
    if (abscissaParts > 0) {
        // With 4 sub-sections each fifth tick is a long one. The sum cannot wrap to 0 here:
        // sub-ticks are on only when main * (sub + 1) is within the limit, and no main sections
        // means no parts at all.
        const unsigned every = abscissaSub ? m_abscissaSubSections + 1 : 1;
        for (unsigned k = 0; k <= abscissaParts; ++k) {
            const int x = r.left() + int(qint64(k) * pw / int(abscissaParts));
            const bool main = k % every == 0;
            p.drawLine(x, r.bottom(), x, r.bottom() + (main ? kTickLength : kSubTickLength));
        }
    }
    if (ordinateParts > 0) {
        const unsigned every = ordinateSub ? m_ordinateSubSections + 1 : 1;
        for (unsigned k = 0; k <= ordinateParts; ++k) {
            const int y = r.top() + int(qint64(k) * ph / int(ordinateParts));
            const bool main = k % every == 0;
            p.drawLine(r.left() - (main ? kTickLength : kSubTickLength), y, r.left(), y);
        }
    }

    p.setPen(QColor(Qt::red));
    p.drawLine(r.left(), r.top(), r.left(), r.bottom());
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());

    // Names are stored untranslated and looked up at each drawing, which is why languageChange
    // needs only to clear the flags.
    TTranslator* tr = TTranslator::getInstance();
    p.setFont(m_namesFont);
    const int fh = QFontMetrics(m_namesFont).height();
    if (!m_commonAbscissa) {
        for (int k = 0; k < m_tracks.size(); ++k) {
            const TTrackItemA* t = m_tracks.at(k);
            p.setPen(t->lineColour);
            // The point given is the text's baseline, so one line height is added. With fh 20 the
            // names of the first two tracks sit 24 and 48 pixels below the top.
            p.drawText(QPoint(r.left() + 4, r.top() + fh + k * (fh + 4) + 4), tr->getTranslation(t->abscissaName));
        }
        if (!m_abscissaName.isEmpty()) {
            p.setPen(QColor(Qt::white));
            p.drawText(QRect(r.left(), r.bottom() - fh - 4 - fh, r.width() - 4, fh), Qt::AlignRight | Qt::AlignBottom,
                       tr->getTranslation(m_abscissaName));
        }
    } else {
        p.setPen(QColor(Qt::white));
        p.drawText(QPoint(r.left() + 4, r.top() + fh + 4), tr->getTranslation(m_ordinateName));
        p.drawText(QRect(r.left(), r.bottom() - fh - 4 - fh, r.width() - 4, fh), Qt::AlignRight | Qt::AlignBottom,
                   tr->getTranslation(m_abscissaName));
    }
    m_namesValid = true;
}

void TGraphic::drawPoints(bool fromAxisBuffer)
{
    if (!m_axisBuffer || !m_pointsBuffer)
        makeBuffers();
    // Starting again from the bare axes removes the line drawn before, which would otherwise stay
    // visible at its old offset.
    if (fromAxisBuffer)
        *m_pointsBuffer = m_axisBuffer->copy();
    QPainter p(m_pointsBuffer);
    for (const TTrackItemA* t : m_tracks) {
        // A line needs two points, and an empty window has no usable mapping onto the plot.
        if (t->pixelPoints.size() < 2 || t->window.width() <= 0 || t->window.height() <= 0)
            continue;
        p.save();
        // Set before the window mapping, while coordinates are still widget pixels; after it,
        // m_plot would be read in the track's units. The save and restore around this keep one
        // track's mapping from reaching the next.
        p.setClipRect(m_plot);
        p.setViewport(m_plot);
        p.setWindow(t->window);
        QPen pen(t->lineColour, int(t->lineWidth), Qt::SolidLine);
        // A cosmetic pen keeps its width in screen pixels however far the window is stretched onto
        // the plot.
        pen.setCosmetic(true);
        p.setPen(pen);
        // Applied inside the window mapping, so the offset counts in the same pixels as
        // pixelPoints, not in screen pixels.
        if (t->drawOffset > 0)
            p.translate(-double(t->drawOffset), 0.0);
        p.drawPolyline(QPolygon(t->pixelPoints));
        p.restore();
    }
    m_pointsDirty = false;
}

void TGraphic::languageChange()
{
    m_labelsValid = false;
    m_namesValid = false;
    update();
}

void TGraphic::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        languageChange();
}

void TGraphic::paintEvent(QPaintEvent* event)
{
    // A full rebuild is due when loaded tracks asked for it, when there is no buffer yet or when
    // the size has changed. It leaves both flags valid and the points no longer dirty, so neither
    // branch below repeats the work.
    if ((m_postDraw && m_repaintMark == 2) || !m_axisBuffer || m_axisBuffer->size() != size().expandedTo(QSize(1, 1)))
        initGraphic();
    m_repaintMark = 0;
    if (!m_labelsValid || !m_namesValid) {
        eraseAxisDrawBuffer();
        drawAxisLabels();
        drawAxis();
        drawPoints(true);
    } else if (m_pointsDirty) {
        drawPoints(true);
    }
    QPainter p(this);
    // Copies only the exposed part; all drawing has already happened in the buffer.
    p.drawPixmap(event->rect(), *m_pointsBuffer, event->rect());
}

void TGraphic::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (int i = 0; i < m_tracks.size(); ++i)
        m_tracks.at(i)->window = windowFromShownRanges(i);
    initGraphic();
}

// ---------------------------------------------------------------------------
// Files

QByteArray TGraphic::configBytes() const
{
    // readConfig expects exactly this order: three flag bytes, seven 32-bit counts and eight
    // 32-bit fields, 3 + 28 + 32 = 63 bytes. The reserved words are carried along so that a save
    // writes back what a load found.
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    littleEndian(s);
    s << quint8(m_autoScroll ? 1 : 0) << quint8(m_autoScale ? 1 : 0) << quint8(m_commonAbscissa ? 1 : 0);
    s << quint32(m_maxPoints) << quint32(m_abscissaLabelDecimals) << quint32(m_ordinateLabelDecimals);
    s << quint32(m_abscissaMainSections) << quint32(m_abscissaSubSections);
    s << quint32(m_ordinateMainSections) << quint32(m_ordinateSubSections);
    s << m_initialAbscissaMax << m_initialAbscissaMin << m_reserved[0] << m_reserved[1];
    s << m_abscissaMax << m_abscissaMin << m_reserved[2] << m_reserved[3];
    return bytes;
}

bool TGraphic::readConfig(const QByteArray& bytes)
{
    if (bytes.size() < kConfigSize)
        return false;
    QDataStream s(bytes);
    littleEndian(s);
    // All values go into locals first, and members change only after the last check, so a refused
    // file leaves the settings untouched.
    quint8 autoScroll = 0, autoScale = 0, common = 0;
    quint32 maxPoints = 0, absDec = 0, ordDec = 0, absMain = 0, absSub = 0, ordMain = 0, ordSub = 0;
    float initMax = 0, initMin = 0, max = 0, min = 0;
    quint32 reserved[4] = {0, 0, 0, 0};
    s >> autoScroll >> autoScale >> common >> maxPoints >> absDec >> ordDec >> absMain >> absSub >> ordMain >> ordSub;
    s >> initMax >> initMin >> reserved[0] >> reserved[1] >> max >> min >> reserved[2] >> reserved[3];
    if (s.status() != QDataStream::Ok)
        return false;
    // Every section is drawn as lines and labels at each paint: a damaged
    // count would stall the chart, and a sub-section count of 2^32 - 1
    // would divide by zero.
    for (quint32 n : {absMain, absSub, ordMain, ordSub})
        if (n > kMaxSections)
            return false;
    // Each count may pass the limit above while their product does not: 100 main sections with 9
    // sub-sections make 1000 and pass, with 10 they make 1100 and are refused.
    if (quint64(absMain) * (quint64(absSub) + 1) > kMaxTicks || quint64(ordMain) * (quint64(ordSub) + 1) > kMaxTicks)
        return false;
    // Ranges whose span is no number would give no pixel positions.
    if (!usableRange(initMax, initMin) || !usableRange(max, min))
        return false;
    m_autoScroll = autoScroll != 0;
    m_autoScale = autoScale != 0;
    m_commonAbscissa = common != 0;
    m_maxPoints = maxPoints;
    m_abscissaLabelDecimals = absDec;
    m_ordinateLabelDecimals = ordDec;
    m_abscissaMainSections = absMain;
    m_abscissaSubSections = absSub;
    m_ordinateMainSections = ordMain;
    m_ordinateSubSections = ordSub;
    m_initialAbscissaMax = initMax;
    m_initialAbscissaMin = initMin;
    m_abscissaMax = max;
    m_abscissaMin = min;
    std::copy(reserved, reserved + 4, m_reserved);
    return true;
}

QByteArray TGraphic::trackBytes(const TTrackItemA& t) const
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    littleEndian(s);
    // The field order is the file format and must match readTrack. Pixel positions and the scroll
    // offset are not saved, as they depend on the widget's size and view.
    s << quint32(t.abscissaDecimals) << quint32(t.ordinateDecimals);
    s << t.abscissaMax << t.abscissaMin << t.ordinateMax << t.ordinateMin;
    s << t.shownAbscissaMax << t.shownAbscissaMin << t.shownOrdinateMax << t.shownOrdinateMin;
    s << qint32(t.window.left()) << qint32(t.window.top()) << qint32(t.window.right()) << qint32(t.window.bottom());
    s << quint32(t.lineWidth);
    writeColour(s, t.lineColour);
    writeColour(s, t.labelColour);
    s << quint32(t.labelBrush.style());
    writeColour(s, t.labelBrush.color());
    writeText(s, t.abscissaName);
    writeText(s, t.ordinateName);
    // Every point is kept, also the single first one of a new track.
    for (const TPointItemA& p : t.points)
        s << p.abscissa << p.ordinate << quint8(p.flag);
    return bytes;
}

bool TGraphic::readTrack(const QByteArray& bytes, TTrackItemA* t)
{
    QDataStream s(bytes);
    littleEndian(s);
    quint32 absDec = 0, ordDec = 0, lineWidth = 0, brushStyle = 0;
    // Read only to move past the four fields: applySavedTracks works the window out again from the
    // shown ranges and the present widget size.
    qint32 window[4] = {0, 0, 0, 0};
    s >> absDec >> ordDec;
    s >> t->abscissaMax >> t->abscissaMin >> t->ordinateMax >> t->ordinateMin;
    s >> t->shownAbscissaMax >> t->shownAbscissaMin >> t->shownOrdinateMax >> t->shownOrdinateMin;
    s >> window[0] >> window[1] >> window[2] >> window[3];
    s >> lineWidth;
    // Must precede the range checks, since a stream that ran short hands out zeros, which would
    // look like usable ranges. On false the track may be half filled, and the caller has to
    // discard it.
    if (s.status() != QDataStream::Ok)
        return false;
    if (!usableRange(t->abscissaMax, t->abscissaMin) || !usableRange(t->ordinateMax, t->ordinateMin)
        || !usableRange(t->shownAbscissaMax, t->shownAbscissaMin)
        || !usableRange(t->shownOrdinateMax, t->shownOrdinateMin))
        return false;
    QColor brushColour;
    if (!readColour(s, &t->lineColour) || !readColour(s, &t->labelColour))
        return false;
    s >> brushStyle;
    if (s.status() != QDataStream::Ok || !readColour(s, &brushColour))
        return false;
    // Bytes left after the current position; it bounds the two texts here and the point loop
    // below.
    auto remaining = [&s, &bytes]() { return qint64(bytes.size()) - s.device()->pos(); };
    if (!readText(s, remaining(), &t->abscissaName) || !readText(s, remaining(), &t->ordinateName))
        return false;
    t->abscissaDecimals = absDec;
    t->ordinateDecimals = ordDec;
    t->lineWidth = lineWidth;
    // Only the plain brush kinds; anything else (gradients, textures) is none.
    const Qt::BrushStyle style = brushStyle <= quint32(Qt::DiagCrossPattern) ? Qt::BrushStyle(brushStyle) : Qt::NoBrush;
    t->labelBrush = style == Qt::NoBrush ? QBrush() : QBrush(brushColour.isValid() ? brushColour : Qt::black, style);
    // Takes whole points only: 20 bytes left give two points, and the last 2 bytes are ignored. A
    // value that is not finite is let through here and becomes pixel 0 in toPixel.
    while (remaining() >= kPointBytes) {
        TPointItemA p;
        quint8 flag = 0;
        s >> p.abscissa >> p.ordinate >> flag;
        p.flag = flag;
        t->points.append(p);
    }
    return true;
}

bool TGraphic::saveTracksToFile(const QString& folder)
{
    if (m_tracks.isEmpty())
        return false;
    const QDir dir(folder);
    if (!writeCompressed(QStringLiteral("/tracks_config"), dir.filePath(kConfigName), configBytes()))
        return false;
    for (int i = 0; i < m_tracks.size(); ++i) {
        // Numbers start at 1 and have no gaps, because reading stops at the first number missing.
        const QString target = folder + kTrackPattern.arg(i + 1);
        if (!writeCompressed(QStringLiteral("/track"), target, trackBytes(*m_tracks.at(i))))
            return false;
    }
    // Tracks of an earlier, longer save would be read back as this chart's.
    bool cleared = true;
    // After a save of 5 tracks, one of 3 removes track4 and track5. When a removal fails the
    // result is false, although the new tracks have been written.
    for (int n = int(m_tracks.size()) + 1; QFile::exists(folder + kTrackPattern.arg(n)); ++n) {
        if (!QFile::remove(folder + kTrackPattern.arg(n))) {
            qCWarning(lcWidgets, "stale track %s cannot be removed", qPrintable(folder + kTrackPattern.arg(n)));
            cleared = false;
        }
    }
    return cleared;
}

TGraphic::SavedTracks TGraphic::readSavedTracks(const QString& folder, const QString& temporaryFolder)
{
    // Runs on a worker under loadTracksToFile, so it uses only its arguments and returns all it
    // read by value. The settings stay as raw bytes, because parsing them sets members and belongs
    // to the GUI thread.
    SavedTracks saved;
    const QString configFile = QDir(folder).filePath(kConfigName);
    if (!QFile::exists(configFile)
        || !readCompressed(temporaryFolder, QStringLiteral("/tracks_config"), configFile, &saved.config))
        return saved;
    saved.configRead = true;
    for (int n = 1; QFile::exists(folder + kTrackPattern.arg(n)); ++n) {
        QByteArray plain;
        if (!readCompressed(temporaryFolder, QStringLiteral("/track"), folder + kTrackPattern.arg(n), &plain))
            break;
        // A refused track ends the loading there.
        TTrackItemA track;
        if (!readTrack(plain, &track))
            break;
        saved.tracks.append(std::move(track));
    }
    return saved;
}

bool TGraphic::applySavedTracks(SavedTracks saved)
{
    // Settings are taken only whole, so a refused file leaves the chart as it was.
    if (!saved.configRead || saved.config.size() < kConfigSize || !readConfig(saved.config))
        return false;
    // Reached only once the settings are accepted; until then the old tracks are still in place.
    qDeleteAll(m_tracks);
    m_tracks.clear();

    for (TTrackItemA& read : saved.tracks) {
        auto* t = new TTrackItemA(std::move(read));
        // Appended before the mapping, since windowFromShownRanges and pixelOf look the track up
        // by its index. The pixels are computed anew for the present widget size.
        m_tracks.append(t);
        const int index = int(m_tracks.size()) - 1;
        t->window = windowFromShownRanges(index);
        t->pixelPoints.reserve(std::max<qsizetype>(2000, t->points.size()));
        for (const TPointItemA& p : std::as_const(t->points))
            t->pixelPoints.append(pixelOf(index, p.abscissa, p.ordinate));
    }

    // Asks paintEvent for a full rebuild when m_postDraw is set; the flags below have the axes and
    // tracks redrawn in either case.
    m_repaintMark = 2;
    m_maxScroll = 0;
    m_labelsValid = false;
    m_namesValid = false;
    m_pointsDirty = true;
    repaint();
    // False when the folder held settings but no readable track; the settings are taken and the
    // chart is empty by then.
    return !m_tracks.isEmpty();
}

bool TGraphic::loadTracksToFile(const QString& folder)
{
    // False means that no load was started: no signal follows, and a load already under way goes
    // on. True means only that reading began; the outcome comes with tracksLoaded.
    if (!QFile::exists(QDir(folder).filePath(kConfigName)))
        return false;
    // A recording's tracks may unpack to megabytes: read off the GUI thread,
    // put in place at the answer. A load asked later is the one that counts.
    const quint64 serial = ++m_loadSerial;
    m_loading = true;
    // Fetched here and captured by value, so the worker does not touch the chart.
    const QString temporaryFolder = getTemporanyPath();
    offthread::run(
        this, [folder, temporaryFolder] { return readSavedTracks(folder, temporaryFolder); },
        [this, serial](SavedTracks saved) {
            // If loads 1 and 2 are asked in turn, the answer to 1 finds the serial at 2 and is
            // dropped without a signal.
            if (serial != m_loadSerial)
                return;
            // Cleared before the signal, so that a slot already finds the load finished.
            m_loading = false;
            emit tracksLoaded(applySavedTracks(std::move(saved)));
        });
    return true;
}

bool TGraphic::loadTracksNow(const QString& folder)
{
    // A load still under way would undo this one at its answer.
    ++m_loadSerial;
    // The answer being overtaken returns at its serial check without clearing this flag, so it has
    // to be cleared here.
    m_loading = false;
    return applySavedTracks(readSavedTracks(folder, getTemporanyPath()));
}
