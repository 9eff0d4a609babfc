#pragma once
// The look of the whole user interface: the background kind, the colours and
// gradients read from style.ini, and the painter of the decorative style
// elements (title bars, borders, frames, window background) drawn from them.

#include <QColor>
#include <QString>
#include <QVector>

class QPainter;
class QRect;
class TIniFiles;

enum tStyleElement {
    eStyleTitle = 0,
    eStyleMiniTitle = 1,
    eStyleMiniTitle2 = 2,
    eStyleLeftBorder = 3,
    eStyleRightBorder = 4,
    eStyleTopBorder = 5,
    eStyleBottomBorder = 6,
    eStyleSimmetricBorder = 7,
    eStyleMiniLeftBorder = 8,
    eStyleMiniRightBorder = 9,
    eStyleMiniTopBorder = 10,
    eStyleMiniBottomBorder = 11,
    eStyleButtonFrame = 12,
    eStyleTextFrame = 13,
    eStyleRadialGradient = 14
};

class tStyleSettings
{
public:
    tStyleSettings();

    // Reads section "Style" of a settings file opened with section-prefixed
    // keys. Missing keys keep the current values, so a second load overrides
    // only what its file names. A null file does nothing.
    void load(TIniFiles* file);
    void copyFrom(const tStyleSettings* other);

    QColor getColorGradient1() const { return colorGradient1; }
    QColor getColorGradient2() const { return colorGradient2; }
    QColor getColorGradient3() const { return colorGradient3; }
    QColor getColorGradient4() const { return colorGradient4; }
    QColor getColorGradient5() const { return colorGradient5; }
    QColor getColorBackground() const { return colorBackground; }
    QColor getColorBackground1() const { return colorBackground1; }

    // a * weightA + b * weightB per channel, truncated toward zero and kept
    // within 0..255.
    static QColor mergeColors(QColor a, QColor b, double weightA, double weightB);
    // Element number of an exact, case-sensitive name; 0 for anything else.
    static int getElementFromString(const QString& name);

    // Draws one style element within the rectangle; pen and brush of the
    // painter are left as the element set them. Unknown elements draw nothing.
    void paint(QPainter* painter, const QRect* rect, int element) const;

    // Band thickness of k design steps at the scale factor f:
    // int(k * f + 0.5), which, unlike CalculateScale, rounds halves up.
    static int bandSize(int k, float f);
    // The band tables of the banded borders (9, 11 or 14 entries), built on
    // the first paint of the process from the scale factor of that moment.
    static const QVector<int>& bandTable(int entries);

    int type;
    bool showStripesInLists;
    QColor colorGradient1;
    QColor colorGradient2;
    QColor colorGradient3;
    QColor colorGradient4;
    QColor colorGradient5;
    QColor colorBackground;
    QColor colorBackground1;
    QColor colorText;
    QColor colorText1;
};
