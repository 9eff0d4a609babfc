/*
 * Holds the colours and flags of a visual style, filled from defaults, an ini file or another
 * instance, and paints title bars, borders and frames with them. A caller names a decoration by
 * number, which getElementFromString can supply from text, and paint draws it into a rectangle as
 * runs of thin boxes whose colours come from mergeColors. Sizes are design units turned into
 * pixels by bandSize with the global scalefactory. Border band widths come from tables built on
 * first use and then fixed, so scalefactory must have its final value before the first call of
 * paint or bandTable.
 */
#include "widgets/style_types.h"

#include "core/tinifiles.h"
#include "core/util.h"
#include "core/globals.h"
#include "widgets/sharedpixmap.h"

#include <QPainter>
#include <QPixmap>
#include <QRect>

#include <algorithm>

// These values are also the fallbacks of load on a fresh object, since load passes the current
// members as defaults.
tStyleSettings::tStyleSettings()
    : type(0)
    , showStripesInLists(false)
    , colorGradient1(255, 73, 30)
    , colorGradient2(255, 255, 255)
    , colorGradient3(0, 255, 0)
    , colorGradient4(0, 0, 239)
    , colorGradient5(250, 250, 10)
    , colorBackground(212, 212, 212)
    , colorBackground1(255, 255, 255)
    , colorText(0, 0, 0)
    , colorText1(255, 255, 255)
{
}

// Each read is given the member's present value as its default, so loading over already filled
// settings layers the file on top of them. Without a file nothing changes.
void tStyleSettings::load(TIniFiles* file)
{
    if (!file)
        return;
    const QString s = QStringLiteral("Style");
    type = file->GetIntegerValue(s, QStringLiteral("type"), 10, type);
    colorGradient1 = file->GetColorValue(s, QStringLiteral("colorGradient1"), colorGradient1);
    colorGradient2 = file->GetColorValue(s, QStringLiteral("colorGradient2"), colorGradient2);
    colorGradient3 = file->GetColorValue(s, QStringLiteral("colorGradient3"), colorGradient3);
    colorGradient4 = file->GetColorValue(s, QStringLiteral("colorGradient4"), colorGradient4);
    // The fifth gradient has no key of its own: it follows the fourth.
    colorGradient5 = file->GetColorValue(s, QStringLiteral("colorGradient4"), colorGradient5);
    colorBackground = file->GetColorValue(s, QStringLiteral("colorBackground"), colorBackground);
    colorBackground1 = file->GetColorValue(s, QStringLiteral("colorBackground1"), colorBackground1);
    colorText = file->GetColorValue(s, QStringLiteral("colorText"), colorText);
    colorText1 = file->GetColorValue(s, QStringLiteral("colorText1"), colorText1);
    showStripesInLists = file->GetBooleanValue(s, QStringLiteral("showStripesInLists"), showStripesInLists);
}

// Copies by value, so `other` need not outlive the call; a null one leaves this object as it was.
void tStyleSettings::copyFrom(const tStyleSettings* other)
{
    if (!other)
        return;
    type = other->type;
    colorGradient1 = other->colorGradient1;
    colorGradient2 = other->colorGradient2;
    colorGradient3 = other->colorGradient3;
    colorGradient4 = other->colorGradient4;
    colorBackground = other->colorBackground;
    colorBackground1 = other->colorBackground1;
    showStripesInLists = other->showStripesInLists;
}

// Weighs each channel separately, drops the fraction and clamps to 0..255, so the weights need
// neither add up to 1 nor stay within 0..1. For 255 and 73 with weights 0.967 and 0.033 the sum is
// 248.99, giving 248. The alpha of both colours is ignored and the result is opaque.
QColor tStyleSettings::mergeColors(QColor a, QColor b, double weightA, double weightB)
{
    auto channel = [&](int ca, int cb) {
        const int v = static_cast<int>(ca * weightA + cb * weightB);
        return std::clamp(v, 0, 255);
    };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()),
                  channel(a.blue(), b.blue()));
}

int tStyleSettings::getElementFromString(const QString& name)
{
    // The position in this list is the number returned, so the order must agree with the eStyle
    // constants paint switches on. The match is exact, case included.
    static const char* const names[] = {
        "eStyleTitle", "eStyleMiniTitle", "eStyleMiniTitle2", "eStyleLeftBorder",
        "eStyleRightBorder", "eStyleTopBorder", "eStyleBottomBorder", "eStyleSimmetricBorder",
        "eStyleMiniLeftBorder", "eStyleMiniRightBorder", "eStyleMiniTopBorder",
        "eStyleMiniBottomBorder", "eStyleButtonFrame", "eStyleTextFrame", "eStyleRadialGradient"};
    for (int i = 0; i < int(sizeof(names) / sizeof(names[0])); ++i)
        if (name == QLatin1String(names[i]))
            return i;
    // An unknown name gives the same number as the first entry, so a caller cannot tell the two
    // apart.
    return 0;
}

int tStyleSettings::bandSize(int k, float f)
{
    const float product = static_cast<float>(k) * f;
    return static_cast<int>(static_cast<double>(product) + 0.5);
}

namespace {

// Widths of the bands in one colour run, thin at the ends and thick in the middle. The 9, 11 and
// 14 entries each add up to 22 units before scaling, so a finer table gives smoother steps over
// about the same thickness.
struct BandTables {
    QVector<int> w640, w800, w1024;
};

// Built once, from the scale factor in force at the first use, and kept for
// the life of the process: the pictures painted from them are cached by the
// widgets, so they must not change under them.
const BandTables& bandTables()
{
    static const BandTables tables = [] {
        const float f = scalefactory;
        auto s = [f](int k) { return tStyleSettings::bandSize(k, f); };
        BandTables t;
        t.w640 = {s(1), s(2), s(3), s(3), s(4), s(3), s(3), s(2), s(1)};
        t.w800 = {s(1), s(1), s(2), s(2), s(3), s(4), s(3), s(2), s(2), s(1), s(1)};
        t.w1024 = {s(1), s(1), s(1), s(1), s(2), s(2), s(3), s(3), s(2), s(2), s(1), s(1), s(1), s(1)};
        return t;
    }();
    return tables;
}

// A rectangle as the old painter drew it: outline and fill cover exactly
// w x h pixels, and an empty rectangle draws nothing.
void drawBox(QPainter* p, int x, int y, int w, int h)
{
    if (w == 0 || h == 0)
        return;
    // A negative width or height, as when a frame is inset by more than its size, becomes a
    // positive one over the same area.
    QRect r = QRect(x, y, w, h).normalized();
    const QPen pen = p->pen();
    const QBrush brush = p->brush();
    // The fill goes first so that the outline ends up on top of it.
    if (brush.style() != Qt::NoBrush)
        p->fillRect(r, brush);
    if (pen.style() == Qt::NoPen)
        return;
    // Without this drawRect would fill a second time. The brush is put back at the end because
    // callers draw several boxes with one brush.
    p->setBrush(Qt::NoBrush);
    const int lw = pen.width();
    if (lw <= 1) {
        // A thin outline covers one pixel more than the size given to drawRect, hence the minus 1:
        // a box 10 wide covers x to x + 9.
        p->drawRect(r.x(), r.y(), r.width() - 1, r.height() - 1);
    } else {
        // A thick stroke is centred on its path, so the path moves in by half the pen: with a pen
        // of 3 and a box 20 wide it starts at 1.5 and is 17 wide, and the stroke spans 0 to 20.
        const double half = lw / 2.0;
        p->drawRect(QRectF(r.x() + half, r.y() + half, r.width() - lw, r.height() - lw));
    }
    p->setBrush(brush);
}

// Outline and fill share the colour, so drawBox gives a solid band. Pen width 0 is Qt's cosmetic
// pen, one pixel under any transform.
void setPenBrush(QPainter* p, const QColor& c)
{
    p->setPen(QPen(c, 0));
    p->setBrush(QBrush(c));
}

} // namespace

// Any count other than 11 or 14 gets the table of 9. The reference stays valid for the life of the
// process.
const QVector<int>& tStyleSettings::bandTable(int entries)
{
    const BandTables& t = bandTables();
    if (entries == 11)
        return t.w800;
    if (entries == 14)
        return t.w1024;
    return t.w640;
}

// The painter's pen and brush are left changed, so a caller that needs its own must save and
// restore them. Nothing is clipped to rect here.
void tStyleSettings::paint(QPainter* painter, const QRect* rect, int element) const
{
    if (!painter || !rect || element < 0 || element > 14)
        return;
    const float f = scalefactory;
    const BandTables& tables = bandTables();
    auto s = [f](int k) { return bandSize(k, f); };
    auto mix = [](const QColor& a, const QColor& b, double wa, double wb) {
        return mergeColors(a, b, wa, wb);
    };

    const int L = rect->left();
    const int T = rect->top();
    // QRect's right() is left + width - 1, so the 1 is added back: left 0 and right 799 give 800.
    const int W = rect->right() - rect->left() + 1;
    const int H = rect->bottom() - rect->top() + 1;
    const QColor& G1 = colorGradient1;
    const QColor& G2 = colorGradient2;
    const QColor& BG = colorBackground;

    // The limits sit just above 0.8 and 1.0, so float error at those factors cannot tip the
    // choice: 0.8 takes 9 entries, 1.0 takes 11 and 1.28 takes 14.
    const QVector<int>* table = &tables.w640;
    if (static_cast<double>(f) > 1.01)
        table = &tables.w1024;
    else if (static_cast<double>(f) > 0.81)
        table = &tables.w800;
    const int N = table->size();

    switch (element) {
    case eStyleTitle:
    case eStyleMiniTitle:
    case eStyleMiniTitle2: {
        const int yt = T + (element == eStyleTitle ? s(4) : s(2));
        const int h = H - (element == eStyleTitle ? s(5) : s(3));
        if (element != eStyleMiniTitle2) {
            // Fades outwards from both ends of the middle part in 28 bands that widen from 2 to 3
            // to 4 units. At scale 1 they reach 83 pixels to the left and 85 to the right, more
            // than the inset of 81, so no gap is left at the edges.
            int b = s(2);
            int left = L + s(81);
            int right = L + W - s(81);
            for (int i = 0; i < 28; ++i) {
                // The left edge moves by the old width before b changes, so the first wider band
                // overlaps its inner neighbour by the difference instead of leaving a hole.
                left -= b;
                if (i == 9)
                    b = s(3);
                else if (i == 18)
                    b = s(4);
                const QColor k = mix(G2, G1, 1 - 0.033 * i, 0.033 * i);
                setPenBrush(painter, k);
                drawBox(painter, left, yt, b, h);
                drawBox(painter, right, yt, b, h);
                right += b;
            }
            setPenBrush(painter, G2);
            drawBox(painter, L + s(81), yt, W - 2 * s(81), h);
        } else {
            for (int j = 0; j < W; ++j) {
                const double t = static_cast<double>(j) / W;
                setPenBrush(painter, mix(G2, G1, 1 - t, t));
                drawBox(painter, L + j, yt, s(1), h);
            }
        }
        const int lines = element == eStyleTitle ? 5 : 3;
        // Keeps the pen of the lowest top stripe, which the closing line at the bottom edge
        // reuses.
        QPen last;
        for (int j = 0; j < lines; ++j) {
            const QColor k = element == eStyleTitle ? mix(G2, G1, 1 - 0.25 * j, 0.25 * j)
                                                    : mix(G2, G1, 1 - 0.33 * j, 0.25 * j);
            last = QPen(k, s(1));
            painter->setPen(last);
            painter->drawLine(L, T + j * s(1), L + W, T + j * s(1));
        }
        painter->setPen(last);
        painter->drawLine(L, T + H - s(1), L + W, T + H - s(1));
        break;
    }
    case eStyleLeftBorder:
    case eStyleRightBorder:
    case eStyleTopBorder:
    case eStyleBottomBorder:
    case eStyleSimmetricBorder: {
        const QColor dk = BG.darker(200);
        // Start and end colour of three consecutive runs, listed left to right or top to bottom.
        // Each run starts with the colour the previous one heads for, so the fade has no jump;
        // right and bottom mirror left and top.
        QColor runs[3][2];
        switch (element) {
        case eStyleLeftBorder:
        case eStyleTopBorder:
            runs[0][0] = dk; runs[0][1] = BG;
            runs[1][0] = BG; runs[1][1] = G2;
            runs[2][0] = G2; runs[2][1] = G1;
            break;
        case eStyleRightBorder:
        case eStyleBottomBorder:
            runs[0][0] = G1; runs[0][1] = G2;
            runs[1][0] = G2; runs[1][1] = BG;
            runs[2][0] = BG; runs[2][1] = dk;
            break;
        default:
            runs[0][0] = G2; runs[0][1] = G1;
            runs[1][0] = G1; runs[1][1] = G1;
            runs[2][0] = G1; runs[2][1] = G2;
            break;
        }
        const bool vertical = element == eStyleLeftBorder || element == eStyleRightBorder;
        // The rectangle gives only the start and the length of the border; its thickness comes
        // from the bands alone.
        int cursor = vertical ? L : T;
        QColor lastColor;
        int lastThickness = 0;
        for (int run = 0; run < 3; ++run) {
            // With t = j / N a run of N bands stops short of its end colour, which the next run
            // then opens with. The last run has no successor, so its extra band reaches t = 1.
            const int count = run == 2 ? N + 1 : N;
            for (int j = 0; j < count; ++j) {
                // The last run has one band more than the table; it repeats the
                // table's last (thinnest) entry.
                const int thick = (*table)[std::min(j, N - 1)];
                double t;
                // The step here is fixed whatever the table, so t passes 1 from the tenth step on
                // and mergeColors' clamp keeps the channels in range.
                if (element == eStyleSimmetricBorder)
                    t = 0.11 * j;
                else
                    t = static_cast<double>(static_cast<float>(j) * (1.0f / static_cast<float>(N)));
                const QColor k = mix(runs[run][0], runs[run][1], 1 - t, t);
                setPenBrush(painter, k);
                if (vertical)
                    drawBox(painter, cursor, T, thick, H);
                else
                    drawBox(painter, L, cursor, W, thick);
                cursor += thick;
                lastColor = k;
                lastThickness = thick;
            }
        }
        setPenBrush(painter, lastColor);
        // Widens the end with the last colour. At scale 1 the border is 3 x 22 for the runs, 1 for
        // the extra band and 2 here, 69 pixels in all.
        const int closing = s(1) + lastThickness;
        if (vertical)
            drawBox(painter, cursor, T, closing, H);
        else
            drawBox(painter, L, cursor, W, closing);
        break;
    }
    case eStyleMiniLeftBorder:
    case eStyleMiniRightBorder: {
        // Both sides fade from G1 at the outer edge towards G2 inside, one pixel column per step.
        const int n = CalculateScale(10, f);
        for (int i = 0; i < n; ++i) {
            const double t = static_cast<double>(static_cast<float>(i) * (1.0f / static_cast<float>(n)));
            painter->setPen(QPen(mix(G1, G2, 1 - t, t), 1));
            const int x = element == eStyleMiniLeftBorder ? L + i : L + W - i;
            painter->drawLine(x, T, x, T + H);
        }
        break;
    }
    // Accepted as valid elements, but they draw nothing.
    case eStyleMiniTopBorder:
    case eStyleMiniBottomBorder:
        break;
    case eStyleButtonFrame:
        painter->setPen(QPen(BG.darker(300), 0));
        painter->setBrush(QBrush(BG));
        drawBox(painter, L, T, W, H);
        painter->setPen(QPen(BG.lighter(500), 0));
        // The brush is still BG, so the inner box is filled again and only its light outline shows
        // inside the dark one.
        drawBox(painter, L + s(4), T + s(4), W - s(7), H - s(7));
        break;
    case eStyleTextFrame: {
        // The boxes go from the outside in, because a later fill covers what lies beneath it.
        // Until BG is set below, they are filled with whatever brush the painter came with.
        painter->setPen(QPen(G1, s(3)));
        drawBox(painter, L, T, W, H);
        painter->setPen(QPen(mix(G1, G2, 0.7, 0.3), s(3)));
        drawBox(painter, L + s(3), T + s(3), W - s(6), H - s(5));
        painter->setPen(QPen(mix(G1, G2, 0.5, 0.5), s(1)));
        drawBox(painter, L + s(4), T + s(4), W - s(9), H - s(8));
        painter->setPen(QPen(mix(G1, G2, 0.3, 0.7), s(1)));
        drawBox(painter, L + s(5), T + s(5), W - s(11), H - s(10));
        painter->setPen(QPen(mix(G1, G2, 0.1, 0.9), s(1)));
        painter->setBrush(QBrush(BG));
        drawBox(painter, L + s(6), T + s(6), W - s(13), H - s(12));
        painter->setPen(QPen(BG.darker(200), s(1)));
        drawBox(painter, L + s(7), T + s(7), W - s(15), H - s(14));
        break;
    }
    case eStyleRadialGradient: {
        // Drawn at the painter's origin in its own size, so rect plays no part. The shared cache
        // spares decoding the file at each repaint while the picture stays cached, and without a
        // readable picture the background is left as it was.
        const QPixmap picture = sharedPixmap(strImagesPath + QStringLiteral("/sfondo_finestre.png"));
        if (!picture.isNull())
            painter->drawPixmap(0, 0, picture);
        break;
    }
    default:
        break;
    }
}
