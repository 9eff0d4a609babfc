/*
 * Shows a scrolling table of text rows, some with a bar under the text, painted through an
 * off-screen pixmap. Changes to a row mark it dirty; updateBufferData has paintRows redraw the
 * dirty rows into the buffer and then asks for a screen update, and paintEvent copies the buffer
 * out. The scroll bar's value is the index of the top row, so scrolling goes through the bar and
 * comes back by its signal into m_top. Painting, mouse hits and paintedTexts each walk the rows
 * from m_top and have to agree on row heights. Hiding the table drops the buffer, and showing it
 * paints everything again.
 */
#include "widgets/tparameterlist.h"

#include "core/util.h"
#include "core/globals.h"
#include "widgets/widgetlook.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

namespace {
constexpr int kScrollBarWidth = 15;
const QColor kHighlightText(255, 0, 0);
// Bars before the owner chose their colours.
const QColor kDefaultBarBackground(255, 255, 255);
const QColor kDefaultBarFill(0, 0, 255);

// The right and bottom edges belong to the rectangle, as QRect's two-point constructor counts
// them: span(1, 0, 5, 3) is 5 wide and 4 high.
QRect span(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QPoint(right, bottom));
}
}

TParameterList::TParameterList(QWidget* parent, const char* name, int x, int y, int w, int h, int spacing)
    : QFrame(parent)
    , m_spacing(spacing)
    , m_scrollBar(nullptr)
{
    // m_scrollBar stays null until it is made below, and the event handlers test for that because
    // setting geometry or font can reach them first.
    if (name)
        setObjectName(QString::fromLatin1(name));
    setGeometry(x, y, w, h);
    m_font = widgetlook::font(nullptr, QStringLiteral("Arial"), 10, 50, false);
    QFrame::setFont(m_font);

    const int fw = frameWidth();
    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->setObjectName(QStringLiteral("ScrollBar"));
    m_scrollBar->setGeometry(w - fw - kScrollBarWidth, fw, kScrollBarWidth, h - 2 * fw);
    m_scrollBar->setMinimum(0);
    m_scrollBar->setMaximum(0);
    m_scrollBar->hide();
    connect(m_scrollBar, &QScrollBar::valueChanged, this, &TParameterList::ScrollBar_valueChanged);
}

TParameterList::~TParameterList() = default;

void TParameterList::markAllDirty()
{
    // Marks without painting; the caller follows with updateBufferData, or leaves the rows for the
    // next paint.
    for (TParameterItemA& item : m_items)
        item.dirty = true;
}

bool TParameterList::ensureBuffer()
{
    // At least one pixel each way, since a pixmap without area is null and no painter could draw
    // on it.
    const QSize size = this->size().expandedTo(QSize(1, 1));
    if (!m_buffer.isNull() && m_buffer.size() == size)
        return true;
    m_buffer = QPixmap(size);
    m_buffer.fill(palette().color(backgroundRole()));
    return false;
}

// ---------------------------------------------------------------------------
// Settings

void TParameterList::setItemsDimension(double description, double value)
{
    // Fractions of the row width. The unit column gets the remainder, so the defaults 0.62 and
    // 0.22 leave it 0.16.
    m_descriptionProportion = description;
    m_valueProportion = value;
}

void TParameterList::setScarto(int spacing)
{
    m_spacing = spacing;
}

void TParameterList::setSelectable(int mode)
{
    // 0 makes setSelected ignore every row, 1 keeps a single row selected, and 2 lets each row be
    // switched on and off by itself.
    m_mode = mode;
}

void TParameterList::setManualUpdate(bool manual)
{
    // When set, the Update methods just mark their row, and the owner calls updateBufferData once
    // after a batch. Inserting, highlighting, selecting and setting a pixmap still paint at once.
    m_manualUpdate = manual;
}

void TParameterList::setFont(const QFont& font)
{
    m_font = font;
    // Also the widget's own font, so a re-fonting by the font collector at a
    // language change reaches the rows (see changeEvent).
    QFrame::setFont(font);
    // QFrame::setFont sends no FontChange when the font stays the same, so changeEvent cannot be
    // relied on to mark the rows.
    markAllDirty();
}

void TParameterList::setColorItems(const QColor& selected, const QColor& selectedFill, const QColor& text,
                                   const QColor& background)
{
    m_selectedColor = selected;
    m_selectedFill = selectedFill;
    m_textColor = text;
    m_backgroundColor = background;
    // From now on selected rows are filled instead of just outlined, and a row both selected and
    // highlighted keeps its text colour and gets a red frame.
    m_colorsSet = true;
}

void TParameterList::setProgressColors(const QColor& background, const QColor& fill)
{
    m_barBackground = background;
    m_barFill = fill;
}

// ---------------------------------------------------------------------------
// Geometry helpers

int TParameterList::fontHeight() const
{
    return QFontMetrics(m_font).height();
}

int TParameterList::barHeight() const
{
    return CalculateScale(19.0f, scalefactory);
}

int TParameterList::visibleRows() const
{
    const int step = fontHeight() + m_spacing;
    // Counts by the plain row height over the full widget height: 200 pixels with a 16 pixel font
    // and a spacing of 4 give 10 rows. A negative spacing could bring the step to zero or below,
    // hence the test.
    return step > 0 ? height() / step : 0;
}

int TParameterList::getItemHeight() const
{
    return fontHeight() + m_spacing;
}

int TParameterList::getIstogramItemHeight() const
{
    // Has to match what paintRows and mouseReleaseEvent advance by for a bar row: a font of 16, a
    // spacing of 4 and a bar of 19 make 40.
    return fontHeight() + m_spacing + barHeight() + 1;
}

int TParameterList::getLabelDescriptionWidth(int row) const
{
    if (!inRange(row))
        return 0;
    // The row is used just for the range check, as all rows share the same columns. The scroll
    // bar's width is not taken off here, while paintRows does so when the bar shows.
    return static_cast<int>((width() - 2 * frameWidth()) * m_descriptionProportion);
}

int TParameterList::getLabelValueWidth(int row) const
{
    if (!inRange(row))
        return 0;
    return static_cast<int>((width() - 2 * frameWidth()) * m_valueProportion);
}

int TParameterList::getLabelUnitWidth(int row) const
{
    if (!inRange(row))
        return 0;
    return static_cast<int>((width() - 2 * frameWidth()) * (1.0 - m_descriptionProportion - m_valueProportion));
}

void TParameterList::updateScrollRange()
{
    const int step = fontHeight() + m_spacing;
    // 30 rows of 20 pixels in a height of 400 need 600, so the bar appears with a maximum of 30 -
    // 20 = 10; at 10 the table shows rows 10 to 29.
    if (m_count * step > height()) {
        m_scrollBar->setMaximum(m_count - visibleRows());
        if (m_scrollBar->isHidden())
            m_scrollBar->show();
    } else if (!m_scrollBar->isHidden()) {
        // Hidden before the maximum drops, because a falling value repaints through
        // ScrollBar_valueChanged, and paintRows takes the row width from whether the bar is
        // hidden.
        m_scrollBar->hide();
        // A table that fits again starts from its first row.
        m_scrollBar->setMaximum(0);
    }
}

void TParameterList::scrollIntoView(int row)
{
    const int vis = visibleRows();
    // Moves by the least that shows the row: with top row 0 and 10 visible rows, row 12 sets the
    // bar to 3 and becomes the last one shown. m_top follows through the bar's signal.
    if (row > m_top + vis - 1)
        m_scrollBar->setValue(row - vis + 1);
    else if (row < m_top)
        m_scrollBar->setValue(row);
}

// ---------------------------------------------------------------------------
// Inserting

int TParameterList::InsertSmartItem(const QString& description, const QString& longDescription, int n)
{
    // Returns the index of the last row added, which the other insert methods use to fill in their
    // own fields, or -1 when the table is full. At 495 rows a batch of 10 adds 5.
    if (m_count >= kMaxRows)
        return -1;
    // Never more than the table holds, also when a batch would pass the end.
    const int add = qBound(0, n, kMaxRows - m_count);
    if (int(m_items.size()) < m_count + add)
        m_items.resize(size_t(m_count + add));
    for (int i = 0; i < add; ++i) {
        TParameterItemA& item = m_items[m_count + i];
        // A fresh record puts range, bar, pixmap and flags back to their defaults whatever the
        // slot held.
        item = TParameterItemA();
        item.description = description;
        item.longDescription = longDescription;
        item.dirty = true;
        item.active = true;
    }
    m_count += add;

    const int step = fontHeight() + m_spacing;
    // Inserting cannot make the table fit again, so unlike updateScrollRange this has no branch
    // that hides the bar.
    if (m_count * step > height()) {
        m_scrollBar->setMaximum(m_count - visibleRows());
        if (m_scrollBar->isHidden())
            m_scrollBar->show();
    }
    if (isVisible())
        updateBufferData(false);
    return m_count - 1;
}

int TParameterList::InsertSimpleItem(const QString& description, const QString& value,
                                     const QString& longDescription, int n)
{
    const int row = InsertSmartItem(description, longDescription, n);
    if (row >= 0) {
        // The row index is that of the last row in the batch, and this is the row that receives
        // the value.
        m_items[row].value = value;
        m_items[row].unit = QString();
    }
    return row;
}

int TParameterList::InsertItem(const QString& description, const QString& unit, const QString& longDescription,
                               int n)
{
    const int row = InsertSimpleItem(description, QString(), longDescription, n);
    if (row >= 0)
        m_items[row].unit = unit;
    return row;
}

int TParameterList::InsertIstogramItem(const QString& description, const QString& longDescription,
                                       const QString& unit, double minimum, double maximum)
{
    const int row = InsertItem(description, unit, longDescription, 1);
    if (row >= 0) {
        m_items[row].minimum = minimum;
        m_items[row].maximum = maximum;
        // The flag makes the row taller by the bar and one pixel. The value is still empty here,
        // so the bar stays unfilled until UpdateValue brings a number.
        m_items[row].bar = true;
    }
    return row;
}

int TParameterList::InsertIstogramSimpleItem(const QString& description, const QString& longDescription,
                                             const QString& value, double minimum, double maximum)
{
    const int row = InsertSimpleItem(description, value, longDescription, 1);
    if (row >= 0) {
        m_items[row].minimum = minimum;
        m_items[row].maximum = maximum;
        m_items[row].bar = true;
    }
    return row;
}

int TParameterList::InsertIstogramSmartItem(const QString& description, const QString& longDescription,
                                            double minimum, double maximum)
{
    // Neither value nor unit is set, so the description gets the whole width of the row above the
    // bar.
    const int row = InsertSmartItem(description, longDescription, 1);
    if (row >= 0) {
        m_items[row].minimum = minimum;
        m_items[row].maximum = maximum;
        m_items[row].bar = true;
    }
    return row;
}

// ---------------------------------------------------------------------------
// Changing rows

void TParameterList::UpdateValue(int row, const QString& value)
{
    // An unchanged value leaves the row clean, so live data sent over and over costs no painting.
    if (!inRange(row) || m_items[row].value == value)
        return;
    m_items[row].value = value;
    m_items[row].dirty = true;
    if (!m_manualUpdate)
        updateBufferData(false);
}

void TParameterList::UpdateUnit(int row, const QString& unit)
{
    if (!inRange(row) || m_items[row].unit == unit)
        return;
    m_items[row].unit = unit;
    m_items[row].dirty = true;
    if (!m_manualUpdate)
        updateBufferData(false);
}

void TParameterList::UpdateDescription(int row, const QString& description, const QString& longDescription)
{
    if (!inRange(row))
        return;
    TParameterItemA& item = m_items[row];
    // The long description is not drawn in the row; it is kept for GetLongDescription, yet a
    // change to it marks the row as well.
    if (item.description == description && item.longDescription == longDescription)
        return;
    item.description = description;
    item.longDescription = longDescription;
    item.dirty = true;
    if (!m_manualUpdate)
        updateBufferData(false);
}

void TParameterList::UpdateMaxValue(int row, double value)
{
    if (!inRange(row) || m_items[row].maximum == value)
        return;
    // The range affects the filled part of the bar alone, but the whole row is repainted because
    // dirtiness is kept per row.
    m_items[row].maximum = value;
    m_items[row].dirty = true;
    if (!m_manualUpdate)
        updateBufferData(false);
}

void TParameterList::UpdateMinValue(int row, double value)
{
    if (!inRange(row) || m_items[row].minimum == value)
        return;
    m_items[row].minimum = value;
    m_items[row].dirty = true;
    if (!m_manualUpdate)
        updateBufferData(false);
}

void TParameterList::setItemPixmap(int row, unsigned char position, const QPixmap& pixmap)
{
    if (!inRange(row))
        return;
    // Position 1 puts the pixmap at the start of the value column and 2 at the unit column; other
    // numbers put it at the left edge.
    m_items[row].pixmapPosition = position;
    m_items[row].pixmap = pixmap;
    m_items[row].dirty = true;
    updateBufferData(false);
}

void TParameterList::setActive(int row, bool active)
{
    if (!inRange(row))
        return;
    TParameterItemA& item = m_items[row];
    item.dirty = true;
    item.active = active;
    // An inactive row cannot stay selected, so m_selected is never left on one; selectIt refuses
    // such rows for the same reason. Nothing is painted here, and the row waits for the next
    // update.
    if (!active) {
        item.selected = false;
        if (m_selected == row)
            m_selected = -1;
    }
}

void TParameterList::selectIt(int row)
{
    if (!inRange(row) || !m_items[row].active)
        return;
    m_items[row].dirty = true;
    m_items[row].selected = true;
    // Holds the row selected last. In mode 2 others may be selected too, so isSelected has to be
    // asked for each row.
    m_selected = row;
}

void TParameterList::deselectIt(int row)
{
    if (!inRange(row))
        return;
    m_items[row].dirty = true;
    // Clears the row's flag alone; m_selected changes in selectIt, setActive and Clear.
    m_items[row].selected = false;
}

void TParameterList::highlightItem(int row, bool on)
{
    if (!inRange(row))
        return;
    // Done before the flag changes and for switching off as well. The highlight on other rows is
    // not touched, so the owner takes it off the old row itself.
    if (!m_scrollBar->isHidden())
        scrollIntoView(row);
    m_items[row].highlighted = on;
    // For a selected row this makes it m_selected again, which matters in mode 2 where several
    // rows can be selected.
    if (m_items[row].selected)
        selectIt(row);
    else
        deselectIt(row);
    m_items[row].dirty = true;
    updateBufferData(false);
}

void TParameterList::setSelected(int row)
{
    if (row >= m_count || row < 0 || m_mode == 0)
        return;
    if (m_mode == 1) {
        if (m_selected >= 0) {
            if (!m_scrollBar->isHidden())
                scrollIntoView(row);
            // Mode 1 allows one selected row, and selectIt does not clear the one before it.
            deselectIt(m_selected);
        }
        selectIt(row);
        m_items[row].dirty = true;
        updateBufferData(false);
        // Sent after painting, so a slot that reads buffer() finds the new selection in it.
        emit itemSelected(m_selected);
    } else if (m_mode == 2) {
        if (m_items[row].selected) {
            deselectIt(row);
            emit itemDeselected(row);
        } else {
            selectIt(row);
            emit itemSelected(row);
        }
        // The signal above was sent before this point, and a slot may have emptied the table, so
        // the row is checked again before it is used as an index.
        if (inRange(row)) {
            m_items[row].dirty = true;
            updateBufferData(false);
        }
    }
}

void TParameterList::Clear()
{
    m_scrollBar->hide();
    // Count and rows go before the scroll range is reset: lowering the maximum can move the bar
    // and run ScrollBar_valueChanged, which must then find an empty table.
    m_count = 0;
    m_items.clear();
    m_selected = -1;
    // An emptied table starts again from its first row.
    m_scrollBar->setMaximum(0);
    m_top = 0;
    updateBufferData(true);
    // Nothing was painted, so refresh the screen here.
    update();
}

// ---------------------------------------------------------------------------
// Reading

QString TParameterList::GetDescription(int row) const
{
    // A row outside the table reads as empty text, and the flag getters below answer false, so
    // callers need not check the index first.
    return inRange(row) ? m_items[row].description : QStringLiteral("");
}

QString TParameterList::GetValue(int row) const
{
    return inRange(row) ? m_items[row].value : QStringLiteral("");
}

QString TParameterList::GetUnit(int row) const
{
    return inRange(row) ? m_items[row].unit : QStringLiteral("");
}

QString TParameterList::GetLongDescription(int row) const
{
    return inRange(row) ? m_items[row].longDescription : QStringLiteral("");
}

bool TParameterList::isSelected(int row) const
{
    return inRange(row) && m_items[row].selected;
}

bool TParameterList::isHighlighted(int row) const
{
    return inRange(row) && m_items[row].highlighted;
}

bool TParameterList::isActive(int row) const
{
    return inRange(row) && m_items[row].active;
}

// ---------------------------------------------------------------------------
// Painting

void TParameterList::updateBufferData(bool all)
{
    // A hidden table keeps no picture: its rows stay dirty and are painted
    // when it is shown.
    if (!m_scrollBar || !isVisible())
        return;
    // Only a repainted row calls for a screen update; paintEvent then copies the buffer.
    if (paintRows(all))
        update();
}

bool TParameterList::paintRows(bool all)
{
    // A buffer made anew holds nothing but background, so the clean rows have to be drawn into it
    // too.
    if (!ensureBuffer())
        all = true;
    const int fh = fontHeight();
    const int step = fh + m_spacing;
    const int shown = qMin(step > 0 ? height() / step : 0, m_count);
    const int bar = barHeight();

    const QColor background = palette().color(backgroundRole());
    QPainter painter(&m_buffer);
    if (all)
        painter.fillRect(m_buffer.rect(), background);
    painter.setFont(m_font);
    const int L = frameWidth();
    int W = width() - 2 * L;
    // The rows end where the scroll bar begins, so showing or hiding it changes all column widths.
    if (!m_scrollBar->isHidden())
        W -= m_scrollBar->width();
    int y = L;
    bool painted = false;
    // What the frame leaves of the rows.
    const QRect inner = contentsRect();

    for (int i = m_top; i < m_top + shown && i < m_count; ++i) {
        TParameterItemA& item = m_items[i];
        if (all)
            item.dirty = true;
        if (item.dirty) {
            // Red on the fill of a selected row cannot be read: a ticked row
            // under the cursor keeps the selected row's text, framed in red.
            const bool filled = item.selected && m_colorsSet;
            QColor colour;
            // The order matters: an inactive row stays grey even when highlighted, and red comes
            // before the selected colour unless the row is filled.
            if (!item.active)
                colour = m_inactiveColor;
            else if (item.highlighted && !filled)
                colour = kHighlightText;
            else if (item.selected)
                colour = m_selectedColor;
            else
                colour = m_textColor;

            // One pixel more than the text, leaving room for the lower edge of the selection
            // frame: a font of 16 gives 17, and 36 with a bar of 19.
            int rh = fh + 1;
            if (item.bar)
                rh += bar;
            // A full repaint has already cleared the buffer; otherwise the old text must be wiped
            // or the new would be drawn over it.
            if (!all)
                painter.fillRect(L, y, W, rh, background);
            if (item.selected) {
                painter.setPen(m_selectedColor);
                if (m_colorsSet)
                    painter.setBrush(m_selectedFill);
                else
                    painter.setBrush(Qt::NoBrush);
                // With a one pixel pen drawRect covers a pixel more than the size given, hence the
                // minus one in both directions.
                painter.drawRect(L, y, W - 1, rh - 1);
                painter.setBrush(Qt::NoBrush);
                if (item.highlighted && item.active && filled) {
                    painter.setPen(kHighlightText);
                    painter.drawRect(L, y, W - 1, rh - 1);
                }
            }

            painter.setPen(colour);
            // Emptied first, so the list holds the texts of this painting alone when paintedTexts
            // reads it.
            item.painted.clear();
            const auto text = [&](const QRect& box, int flags, const QString& words) {
                TPaintedTexts::drawText(painter, box, flags, words, &item.painted);
            };
            const int flags = Qt::AlignLeft | Qt::AlignTop;
            int dw = CalculateScale(static_cast<float>(W), static_cast<float>(m_descriptionProportion));
            const int vw = CalculateScale(static_cast<float>(W), static_cast<float>(m_valueProportion));
            // Empty columns give up their room: without value and unit the description takes the
            // full width, and without a unit the value runs to the right edge. A unit with an
            // empty value still gets three columns.
            if (item.value.isEmpty() && item.unit.isEmpty()) {
                text(span(L + 1, y + 1, L + W - 1, y + fh), flags, item.description);
            } else if (item.unit.isEmpty()) {
                // Keeps the description inside the row when its proportion is close to or above 1.
                if (dw > W - 1)
                    dw = W - 1;
                text(span(L + 1, y, L + dw, y + fh - 1), flags, item.description);
                text(span(L + dw + 1, y, L + W - 1, y + fh - 1), flags, item.value);
            } else {
                text(span(L + 1, y, L + dw, y + fh - 1), flags, item.description);
                text(span(L + dw + 1, y, L + dw + vw, y + fh - 1), flags, item.value);
                text(span(L + dw + vw + 1, y, L + W - 1, y + fh - 1), flags, item.unit);
            }

            // Drawn after the texts, so the pixmap covers whatever words lie under it.
            if (!item.pixmap.isNull()) {
                int px = L + 1;
                if (item.pixmapPosition == 1)
                    px = L + dw + 1;
                else if (item.pixmapPosition == 2)
                    px = L + dw + vw + 1;
                painter.drawPixmap(px, y, item.pixmap);
            }

            if (item.bar)
                paintBar(painter, item, L, y, W, fh);
            // Rows are counted by the table's whole height, so the last one
            // may reach behind the bottom frame, drawn over it below: what
            // the frame hides is cut, with no mark to say so.
            for (TPaintedText& t : item.painted) {
                // One pixel past the inside is tolerated: with an inner bottom of 197, a text
                // ending at 198 is trimmed but not marked as cut, and one ending at 199 is marked.
                if (t.rect.bottom() > inner.bottom() + 1)
                    t.cut = true;
                t.rect &= inner;
            }
            painted = true;
        }
        item.dirty = false;
        // Clean rows move y on as well, or a dirty row below them would land in the wrong place.
        y += step;
        if (item.bar)
            y += bar + 1;
    }

    drawFrame(&painter);
    return painted;
}

void TParameterList::paintBar(QPainter& painter, const TParameterItemA& item, int L, int y, int W, int fh)
{
    const int bar = barHeight();
    bool ok = false;
    double v = item.value.trimmed().toDouble(&ok);
    // Text that is not a number, or a number below the minimum, leaves the bar empty.
    const bool present = ok && v >= item.minimum;
    if (!present)
        v = 0.0;
    double top = qAbs(item.maximum);
    double shift = item.minimum;
    // A negative minimum shifts the scale to start at zero: for -40 to 120 the full length stands
    // for 160, and a value of 20 counts as 60, filling 0.375 of the bar.
    if (item.minimum < 0) {
        shift = -item.minimum;
        top += shift;
    }
    if (present)
        v += shift;
    // A value above the maximum fills the bar and goes no further.
    if (v > top)
        v = top;

    painter.setPen(QColor(0, 0, 0));
    painter.setBrush(m_barBackground.isValid() ? m_barBackground : kDefaultBarBackground);
    painter.drawRect(L + 1, y + fh, W - 2 - 1, bar - 1);
    painter.setBrush(Qt::NoBrush);

    // A range of no width has nothing to fill.
    if (top > 0 && v > 0) {
        // The outline takes a pixel on each side, leaving W - 4 inside it: a W of 204 and a share
        // of 0.375 fill 75 pixels.
        const int fill = static_cast<int>((v / top) * (W - 4));
        if (fill > 0)
            painter.fillRect(L + 2, y + fh + 1, fill, bar - 2, m_barFill.isValid() ? m_barFill : kDefaultBarFill);
    }
}

QList<TPaintedText> TParameterList::paintedTexts() const
{
    QList<TPaintedText> texts;
    // Rows keep their recorded texts after the buffer is dropped, so without this test a hidden
    // table would report words that are not on the screen.
    if (m_buffer.isNull())
        return texts;
    const int step = fontHeight() + m_spacing;
    const int shown = qMin(step > 0 ? height() / step : 0, m_count);
    // The same rows as paintRows draws. Rows scrolled out of view still hold texts from an earlier
    // painting and must stay out of the list.
    for (int i = m_top; i < m_top + shown && i < m_count; ++i)
        texts += m_items[size_t(i)].painted;
    return texts;
}

void TParameterList::ScrollBar_valueChanged(int value)
{
    // The value is a row index, not a pixel offset. A new top row moves every visible row, so all
    // are painted again.
    m_top = value;
    markAllDirty();
    updateBufferData(true);
}

void TParameterList::paintEvent(QPaintEvent* event)
{
    // A table grabbed while hidden is painted afresh for the grab and keeps
    // no picture after it: its rows may change again before the next grab
    // or its showing, neither of which would repaint a kept picture.
    const bool hidden = !isVisible();
    // Calls paintRows directly because updateBufferData turns a hidden table away.
    if (hidden || m_buffer.isNull() || m_buffer.size() != size().expandedTo(QSize(1, 1)))
        paintRows(true);
    {
        QPainter painter(this);
        // Buffer and widget share one coordinate system, so the exposed rectangle serves as both
        // source and target.
        painter.drawPixmap(event->rect(), m_buffer, event->rect());
    }
    if (hidden)
        m_buffer = QPixmap();
}

void TParameterList::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    if (!m_scrollBar)
        return;
    const int sbw = m_scrollBar->width();
    m_scrollBar->setGeometry(width() - sbw, 0, sbw, height());
    // Settled before the repaint, since whether the bar shows decides the width of the rows.
    updateScrollRange();
    m_buffer = QPixmap();
    markAllDirty();
    updateBufferData(true);
}

void TParameterList::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    // Qt already counts the widget as visible when this event arrives, so updateBufferData does
    // paint. hideEvent dropped the buffer, so a table shown again normally needs a full painting.
    bool dirty = m_buffer.isNull();
    for (int i = 0; i < m_count && !dirty; ++i)
        dirty = m_items[size_t(i)].dirty;
    if (dirty)
        updateBufferData(true);
}

void TParameterList::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    // The pages of a form hide their tables; a table holds its picture only
    // while it is on the screen.
    m_buffer = QPixmap();
}

void TParameterList::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // Takes over the font the widget ended up with, whether set directly or inherited, so that
        // row heights are measured with it.
        m_font = QFrame::font();
        markAllDirty();
    }
    // An owner that sets the background after building the table gets it
    // behind the rows too.
    if (event->type() == QEvent::PaletteChange && m_scrollBar && !m_buffer.isNull()) {
        // Without a buffer there is nothing to renew, as the next full painting reads the palette
        // itself.
        markAllDirty();
        updateBufferData(true);
    }
}

// ---------------------------------------------------------------------------
// Pointer

void TParameterList::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const int L = frameWidth();
    int right = width() - 2 * L;
    if (!m_scrollBar->isHidden())
        right -= m_scrollBar->width();
    // Releases on the side borders or over the scroll bar's strip select nothing.
    if (at.x() < L || at.x() > right)
        return;
    const int step = fontHeight() + m_spacing;
    const int bar = barHeight();
    int y = L;
    for (int i = m_top; i < m_count && y <= height(); ++i) {
        const int h = m_items[i].bar ? step + bar + 1 : step;
        // Both ends count, and the first match wins: with rows of 20 pixels starting at 0, a
        // release at 20 selects the upper row.
        if (at.y() >= y && at.y() <= y + h) {
            setSelected(i);
            return;
        }
        y += h;
    }
}

void TParameterList::wheelEvent(QWheelEvent* event)
{
    // The bar turns the wheel into a new value, which comes back through ScrollBar_valueChanged.
    if (!m_scrollBar->isHidden())
        QCoreApplication::sendEvent(m_scrollBar, event);
    // Accepted even when the table cannot scroll, so the wheel does not pass on to the parent
    // widget.
    event->accept();
}
