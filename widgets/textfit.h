#pragma once
// A text cut to fit a width in pixels.

#include <QString>

class QFontMetrics;

// text cut to width pixels of metrics, ending in "..." when it was cut.
QString fitToWidth(const QString& text, const QFontMetrics& metrics, int width);
