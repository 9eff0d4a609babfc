/*
 * Draws a picture with coloured dots over it and reports a mouse release as a click. The dots lie
 * in three parallel arrays of which the first m_count entries count; each change asks for a
 * repaint, and paintEvent() draws everything anew from them.
 */
#include "widgets/tconnector.h"

#include <QPainter>
#include <QPixmap>

TConnectorIndicator::TConnectorIndicator(QWidget* parent, const char* name, Qt::WindowFlags f)
    : TFittedPicture(parent, f)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
}

TConnectorIndicator::~TConnectorIndicator() = default;

void TConnectorIndicator::addPoint(int column, int row, const QColor& colour)
{
    if (m_count < kMaxDots) {
        m_columns[m_count] = column;
        m_rows[m_count] = row;
        m_colours[m_count] = colour;
        ++m_count;
    }
    update();
}

void TConnectorIndicator::clearPoints()
{
    // The old entries stay in the arrays and are overwritten by later addPoint() calls.
    m_count = 0;
    update();
}

void TConnectorIndicator::changeScales(int size)
{
    m_size = size;
    update();
}

void TConnectorIndicator::mouseReleaseEvent(QMouseEvent*)
{
    emit clicked();
}

void TConnectorIndicator::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    QPainter painter(this);
    drawContents(&painter);
}

void TConnectorIndicator::drawContents(QPainter* p)
{
    const QPixmap picture = pixmap();
    if (!picture.isNull() && picture.width() != 0) {
        const QSize area = contentsRect().size();
        // Scaling is done at each paint, and skipped when the picture already has the size of the
        // area.
        if (hasScaledContents() && picture.size() != area)
            p->drawPixmap(0, 0, picture.scaled(area, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        else
            p->drawPixmap(0, 0, picture);
    }
    // Whole-number division drops the rest: at width 410 a cell is 20 wide and column 19 starts at
    // 380. A dot's box starts at the cell's top left corner, and its diameter does not follow the
    // cell size.
    const int cellW = width() / kColumns;
    const int cellH = height() / kRows;
    for (int i = 0; i < m_count; ++i) {
        p->setPen(m_colours[i]);
        p->setBrush(m_colours[i]);
        p->drawEllipse(m_columns[i] * cellW, m_rows[i] * cellH, m_size, m_size);
    }
}
