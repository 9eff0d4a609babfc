#include "widgets/textfit.h"

#include <QFontMetrics>

#include <algorithm>

QString fitToWidth(const QString& text, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    int n = int(text.size());
    while (n > 0 && metrics.horizontalAdvance(text.left(n)) > width)
        --n;
    // Three characters more go for the dots; never below nothing.
    return text.left(std::max(0, n - 3)) + QStringLiteral("...");
}
