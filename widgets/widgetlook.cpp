#include "widgets/widgetlook.h"

#include "shell/commonarea.h"
#include "shell/globals.h"
#include "widgets/style_types.h"
#include "widgets/tfontcollector.h"

#include <QWidget>

namespace widgetlook {

const tStyleSettings& style()
{
    if (CommonArea)
        return CommonArea->styleSettings;
    static const tStyleSettings defaults;
    return defaults;
}

QFont font(QWidget* widget, const QString& family, int pointSize, int weight, bool italic)
{
    if (fc) {
        QFont* shared = widget ? fc->getFont(widget, family, pointSize, weight, italic)
                               : fc->getFont(family, pointSize, weight, italic);
        if (shared)
            return *shared;
    }
    return QFont(family, pointSize > 0 ? pointSize : 1, TFontCollector::toQtWeight(weight), italic);
}

void applyFont(QWidget* widget, const QString& family, int pointSize, int weight, bool italic)
{
    if (widget)
        widget->setFont(font(widget, family, pointSize, weight, italic));
}

} // namespace widgetlook
