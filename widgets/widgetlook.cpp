/*
 * Style lookups read one shared pointer set through setStyleSource and fall back to built-in
 * defaults while it is null. Fonts come from the collector when it can supply one, else are built
 * on the spot. Dialog centring uses neither.
 */
#include "widgets/widgetlook.h"

#include "widgets/appmainwidget.h"
#include "core/globals.h"
#include "widgets/style_types.h"
#include "widgets/tfontcollector.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace widgetlook {

namespace {
// Set by the shell to the shared record's style while that record exists.
const tStyleSettings* g_style = nullptr;
}

void setStyleSource(const tStyleSettings* settings)
{
    g_style = settings;
}

const tStyleSettings* styleSource()
{
    return g_style;
}

const tStyleSettings& style()
{
    // The reference points into the current source, so it must not be kept beyond that record's
    // life.
    if (g_style)
        return *g_style;
    static const tStyleSettings defaults;
    return defaults;
}

QFont font(QWidget* widget, const QString& family, int pointSize, int weight, bool italic)
{
    if (fc) {
        QFont* shared = widget ? fc->getFont(widget, family, pointSize, weight, italic)
                               : fc->getFont(family, pointSize, weight, italic);
        // Returned by value, so a caller changing its font leaves the collector's alone.
        if (shared)
            return *shared;
    }
    // QFont needs a positive point size, so 0 or less becomes 1.
    return QFont(family, pointSize > 0 ? pointSize : 1, TFontCollector::toQtWeight(weight), italic);
}

void applyFont(QWidget* widget, const QString& family, int pointSize, int weight, bool italic)
{
    if (widget)
        widget->setFont(font(widget, family, pointSize, weight, italic));
}

void moveToCentre(QWidget* dialog, bool byAncestors)
{
    QRect reference;
    if (QWidget* main = appMainWidget())
        reference = QRect(main->pos(), main->size());
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        reference = screen->geometry();
    else
        reference = QRect(QPoint(0, 0), dialog->size());
    int ox = reference.x();
    int oy = reference.y();
    // Only the origin is replaced; the size in reference still counts.
    if (byAncestors) {
        ox = 0;
        oy = 0;
        for (QWidget* w = dialog->parentWidget(); w; w = w->parentWidget()) {
            ox += w->x();
            oy += w->y();
        }
    }
    // Main widget at x 100, 800 wide, dialog 200 wide: 100 + 400 - 100 = 400.
    dialog->move(ox + reference.width() / 2 - dialog->width() / 2,
                 oy + reference.height() / 2 - dialog->height() / 2);
}

} // namespace widgetlook
