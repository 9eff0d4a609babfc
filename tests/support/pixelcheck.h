#pragma once
// Checks of what a screenshot shows, so that a test saving one also fails
// when the picture came out blank, in the wrong colour or without its text.
// Colours are compared with a tolerance: the offscreen painter blends edges
// and gradients, and fonts may differ a little from machine to machine.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QString>

#include <cstdlib>

namespace pixelcheck {

// True when every channel of a is within `tolerance` of b.
inline bool near(QColor a, QColor b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

inline QColor at(const QImage& image, QPoint p)
{
    return image.valid(p) ? image.pixelColor(p) : QColor();
}

// How many pixels of `area` (clipped to the image) differ from `ground` by
// more than the tolerance: the ink of text or a drawing on that ground.
inline int inkPixels(const QImage& image, const QRect& area, QColor ground, int tolerance = 48)
{
    const QRect r = area.intersected(image.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (!near(image.pixelColor(x, y), ground, tolerance))
                ++n;
        }
    }
    return n;
}

// How many pixels of `area` are near `colour`.
inline int pixelsOf(const QImage& image, const QRect& area, QColor colour, int tolerance = 24)
{
    const QRect r = area.intersected(image.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (near(image.pixelColor(x, y), colour, tolerance))
                ++n;
        }
    }
    return n;
}

// How many different colours `area` holds: one for a flat fill, many for a
// picture or text.
inline int colourCount(const QImage& image, const QRect& area)
{
    const QRect r = area.intersected(image.rect());
    QSet<QRgb> seen;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x)
            seen.insert(image.pixel(x, y));
    }
    return int(seen.size());
}

// How many pixels of `area` differ between two pictures of one size.
inline int changedPixels(const QImage& a, const QImage& b, const QRect& area)
{
    const QRect r = area.intersected(a.rect()).intersected(b.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                ++n;
        }
    }
    return n;
}

// The pixel, its colour and the one expected, for a failure message.
inline QString describe(const QImage& image, QPoint p, QColor expected)
{
    return QStringLiteral("(%1,%2) is %3, expected %4")
        .arg(p.x())
        .arg(p.y())
        .arg(at(image, p).name(), expected.name());
}

} // namespace pixelcheck
