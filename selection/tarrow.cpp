/*
 * Draws an up or down arrow as a label's pixmap and cuts the label to the arrow's outline. Each
 * resize redraws the picture at the new size and takes the widget mask from it. The cable
 * picture's class only adds an object name to its base.
 */
#include "selection/tarrow.h"

#include "widgets/style_types.h"
#include "widgets/widgetlook.h"

#include <QBitmap>
#include <QPainter>
#include <QPolygon>

TArrow::TArrow(QWidget* parent, const char* name, unsigned char direction, const QColor& normal,
               const QColor& alternative, bool useAlternative)
    : QLabel(parent)
    , colorNormal(normal)
    , colorAlt(alternative)
    , blUseAlt(useAlternative)
    , cDirection(direction)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
}

QPixmap TArrow::drawArrow(unsigned char direction, const QColor& colour) const
{
    // A pixmap with a zero side is null and cannot be painted, hence at least 1.
    const int w = qMax(1, width());
    const int h = qMax(1, height());
    // Last pixel column and row. At 30 by 20 they are 29 and 19: the up arrow's tip is (14, 0),
    // its head spans x 0 to 29 at y 9, and its shaft x 9 to 20.
    const int g = w - 1;
    const int o = h - 1;
    const QColor background = widgetlook::style().colorBackground1;
    QPixmap picture(w, h);
    picture.fill(background);
    QPolygon points;
    if (direction == 0)
        points << QPoint(g / 2, 0) << QPoint(g, o / 2) << QPoint(g - g / 3, o / 2) << QPoint(g - g / 3, o)
               << QPoint(g / 3, o) << QPoint(g / 3, o / 2) << QPoint(0, o / 2) << QPoint(g / 2, 0);
    else if (direction == 1)
        points << QPoint(g / 2, o) << QPoint(g, o / 2) << QPoint(g - g / 3, o / 2) << QPoint(g - g / 3, 0)
               << QPoint(g / 3, 0) << QPoint(g / 3, o / 2) << QPoint(0, o / 2) << QPoint(g / 2, o);
    // Other directions have no arrow: the bare background, masked away.
    if (!points.isEmpty()) {
        // Antialiasing stays off: blended edge pixels would not equal the background and would
        // escape the mask. The painter must end before setMask changes the picture.
        QPainter painter(&picture);
        painter.setPen(colour);
        painter.setBrush(colour);
        painter.drawPolygon(points);
    }
    // An arrow in the background colour would vanish under its own mask.
    if (colour != background)
        picture.setMask(picture.createMaskFromColor(background, Qt::MaskInColor));
    return picture;
}

void TArrow::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    const QPixmap picture = drawArrow(cDirection, blUseAlt ? colorAlt : colorNormal);
    setPixmap(picture);
    if (!picture.mask().isNull())
        setMask(picture.mask());
}

TCableShow::TCableShow(QWidget* parent, const char* name) : TFittedPicture(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
}
