// Build step "road-test pictures": the animations of the road-test form
// (the control unit talking, errors, trigger armed, acquisition, replay and
// the blinking start mark) and the picture strips of its ten buttons, by
// the names the form reads: shared ones in the images folder, the form's
// own in its plug-in folder.

#include "demo/packer/images.h"
#include "demo/packer/packer.h"

#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygonF>

namespace packer {
namespace {

// A control unit: a dark box with pins on both sides; one pin after the
// other lights up as the unit talks.
QList<QImage> makeEcuFrames(int side, int frames)
{
    QList<QImage> list;
    const int pins = 4;
    for (int f = 0; f < frames; ++f) {
        QImage image(side, side, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF body(side * 0.25, side * 0.15, side * 0.5, side * 0.7);
        p.setPen(QPen(QColor(30, 30, 30), 1));
        p.setBrush(QColor(60, 70, 80));
        p.drawRoundedRect(body, 2, 2);
        for (int i = 0; i < pins; ++i) {
            const double y = body.top() + (i + 0.5) * body.height() / pins - 1.5;
            const bool lit = i == f % pins;
            p.setBrush(lit ? QColor(60, 230, 90) : QColor(170, 170, 170));
            p.drawRect(QRectF(side * 0.1, y, side * 0.15, 3));
            p.drawRect(QRectF(side * 0.75, y, side * 0.15, 3));
        }
        list << image;
    }
    return list;
}

// Frames of one small animation, each drawn by draw(painter, frame, side).
template <typename Draw>
QList<QImage> drawFrames(int width, int height, int frames, Draw draw)
{
    QList<QImage> list;
    for (int f = 0; f < frames; ++f) {
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p, f);
        list << image;
    }
    return list;
}

struct ButtonPicture
{
    const char* file;
    StripSymbol symbol;
    QColor face;
    const char* key;  // the key that does the same, shown small on top
    const char* word; // what the button does
};

// Writes the key and the word on the three frames of a button strip (up,
// down, disabled: frames of `side` pixels with 2 pixels between them): the
// word as large as fits the frame, the key above it, or alone at the foot
// when the frame shows a symbol.
void labelStrip(QImage& strip, int side, const QString& key, const QString& word)
{
    if (key.isEmpty() && word.isEmpty())
        return;
    QPainter p(&strip);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QColor ink[3] = {Qt::white, QColor(230, 230, 230), QColor(120, 120, 120)};
    for (int frame = 0; frame < 3; ++frame) {
        const QRect r(frame * (side + 2) + 1, 1 + (frame == 1 ? 1 : 0), side - 2, side - 2);
        p.setPen(ink[frame]);
        QFont small(QStringLiteral("DejaVu Sans"));
        small.setPixelSize(8);
        small.setBold(true);
        if (word.isEmpty()) {
            p.setFont(small);
            p.drawText(r.adjusted(0, 0, -1, 0), Qt::AlignRight | Qt::AlignBottom, key);
            continue;
        }
        QFont big(QStringLiteral("DejaVu Sans"));
        big.setBold(true);
        int size = 11;
        for (; size > 6; --size) {
            big.setPixelSize(size);
            if (QFontMetrics(big).horizontalAdvance(word) <= r.width())
                break;
        }
        big.setPixelSize(size);
        QRect wordBox = r;
        if (!key.isEmpty()) {
            p.setFont(small);
            p.drawText(QRect(r.left(), r.top(), r.width(), 9), Qt::AlignHCenter | Qt::AlignTop, key);
            wordBox.setTop(r.top() + 9);
        }
        p.setFont(big);
        p.drawText(wordBox, Qt::AlignHCenter | Qt::AlignVCenter, word);
    }
}

bool buildRoadTestImages(const QString&, const QString& installDir)
{
    // Shared pictures lie in the images folder, the form's own in the
    // road test's plug-in folder; both for the 320-pixel screen.
    const QString images = installDir + QStringLiteral("/img320");
    const QString own = installDir + QStringLiteral("/plugins/roadtest/img320");
    for (const QString& folder : {images, own})
        if (!QDir().mkpath(folder))
            return fail(QStringLiteral("cannot create %1").arg(folder));
    if (!writeAnimatedGif(images + QStringLiteral("/mecu.gif"), makeEcuFrames(20, 4), 25))
        return false;

    const QColor red(210, 30, 30);
    // Errors present: a warning triangle that blinks.
    const auto warning = drawFrames(16, 16, 2, [&](QPainter& p, int f) {
        p.setPen(QPen(f ? red.darker(160) : red, 1));
        p.setBrush(f ? QColor(250, 200, 60) : QColor(255, 230, 0));
        p.drawPolygon(QPolygonF({QPointF(8, 1), QPointF(15, 14), QPointF(1, 14)}));
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(QPointF(8, 5), QPointF(8, 10));
        p.drawPoint(QPointF(8, 12.5));
    });
    // The word of the error indicator on a red strip, lit and dimmed.
    const auto errors = drawFrames(40, 8, 2, [&](QPainter& p, int f) {
        p.fillRect(QRect(0, 0, 40, 8), f ? red.darker(150) : red);
        QFont font;
        font.setPixelSize(7);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRect(0, 0, 40, 8), Qt::AlignCenter, QStringLiteral("ERRORI"));
    });
    // The start hint: a key that blinks on and off.
    const auto startHint = drawFrames(20, 20, 2, [&](QPainter& p, int f) {
        if (f)
            return;
        p.setPen(QPen(QColor(0, 110, 40), 1));
        p.setBrush(QColor(60, 200, 90));
        p.drawEllipse(QRectF(2, 6, 8, 8));
        p.drawRect(QRectF(9, 9, 9, 2));
        p.drawRect(QRectF(15, 11, 2, 3));
    });
    // Trigger armed: a "T" in a ring that pulses.
    const auto trigger = drawFrames(18, 18, 4, [&](QPainter& p, int f) {
        const QColor orange(230, 140, 0);
        p.setPen(QPen(orange, 1 + f % 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(1.5, 1.5, 15, 15));
        p.setPen(QPen(orange.darker(100 + 20 * f), 2));
        p.drawLine(QPointF(5, 5), QPointF(13, 5));
        p.drawLine(QPointF(9, 5), QPointF(9, 14));
    });
    // Recording: a red dot that grows and shrinks.
    const auto recording = drawFrames(18, 18, 4, [&](QPainter& p, int f) {
        const double r = 4.0 + (f < 2 ? f : 4 - f) * 1.5;
        p.setPen(Qt::NoPen);
        p.setBrush(red);
        p.drawEllipse(QPointF(9, 9), r, r);
    });
    // Replay running: a blue triangle that blinks.
    const auto replay = drawFrames(14, 14, 2, [&](QPainter& p, int f) {
        p.setPen(Qt::NoPen);
        p.setBrush(f ? QColor(0, 90, 200, 90) : QColor(0, 90, 200));
        p.drawPolygon(QPolygonF({QPointF(3, 2), QPointF(12, 7), QPointF(3, 12)}));
    });
    const std::pair<QString, QList<QImage>> movies[] = {
        {images + QStringLiteral("/ier.gif"), warning},
        {images + QStringLiteral("/err.gif"), errors},
        {images + QStringLiteral("/blkstart.gif"), startHint},
        {own + QStringLiteral("/itrig.gif"), trigger},
        {own + QStringLiteral("/iacq.gif"), recording},
        {own + QStringLiteral("/play.gif"), replay},
    };
    for (const auto& [file, frames] : movies) {
        if (!writeAnimatedGif(file, frames, 40))
            return false;
    }

    // Each button says what it does and, where a key does it too, which
    // key: a symbol alone left the view, channel, error and time-base
    // buttons looking alike, and the print button blank. Saving and
    // printing show their usual pictures, which read the same in every
    // language.
    const QColor face(40, 90, 150);
    const ButtonPicture buttons[] = {
        {"multi_q.png", StripSymbol::None, face, "", "1/4"},
        {"selezione_par_q.png", StripSymbol::None, face, "F2", "PAR"},
        {"errori_q.png", StripSymbol::None, QColor(170, 40, 40), "F3", "ERR"},
        {"base_tempi_q.png", StripSymbol::None, face, "F4", "s"},
        {"p_c-11.png", StripSymbol::None, QColor(200, 120, 0), "", "TRIG"},
        {"open_q.png", StripSymbol::None, QColor(90, 90, 90), "", "APRI"},
        {"save_q.png", StripSymbol::Save, QColor(90, 90, 90), "F5", ""},
        {"play_q.png", StripSymbol::ArrowRight, QColor(40, 140, 60), "F7", ""},
        {"key_q.png", StripSymbol::None, QColor(40, 140, 60), "OK", "REC"},
        {"print_q.png", StripSymbol::Print, face, "", ""},
    };
    for (const ButtonPicture& b : buttons) {
        QImage strip = makeButtonStrip(28, 28, b.symbol, b.face);
        labelStrip(strip, 28, QLatin1String(b.key), QLatin1String(b.word));
        if (!writePng(own + QLatin1Char('/') + QLatin1String(b.file), strip))
            return false;
    }
    return true;
}

const BuildStepRegistrar roadTestImagesStep("road-test pictures", 19, buildRoadTestImages);

} // namespace
} // namespace packer
