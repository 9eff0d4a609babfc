// Build step "road-test pictures": the animations of the road-test form
// (the control unit talking, errors, trigger armed, acquisition, replay and
// the blinking start mark) and the picture strips of its ten buttons, by
// the names the form reads: shared ones in the images folder, the form's
// own in its plug-in folder.

#include "demo/packer/images.h"
#include "demo/packer/packer.h"

#include <QDir>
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
};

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

    const QColor face(40, 90, 150);
    const ButtonPicture buttons[] = {
        {"multi_q.png", StripSymbol::Menu, face},
        {"selezione_par_q.png", StripSymbol::Check, face},
        {"errori_q.png", StripSymbol::Cross, QColor(170, 40, 40)},
        {"base_tempi_q.png", StripSymbol::Retry, face},
        {"p_c-11.png", StripSymbol::ArrowDown, QColor(200, 120, 0)},
        {"open_q.png", StripSymbol::ArrowUp, QColor(90, 90, 90)},
        {"save_q.png", StripSymbol::ArrowDown, QColor(90, 90, 90)},
        {"play_q.png", StripSymbol::ArrowRight, QColor(40, 140, 60)},
        {"key_q.png", StripSymbol::Check, QColor(40, 140, 60)},
        {"print_q.png", StripSymbol::None, face},
    };
    for (const ButtonPicture& b : buttons) {
        if (!writePng(own + QLatin1Char('/') + QLatin1String(b.file), makeButtonStrip(28, 28, b.symbol, b.face)))
            return false;
    }
    return true;
}

const BuildStepRegistrar roadTestImagesStep("road-test pictures", 19, buildRoadTestImages);

} // namespace
} // namespace packer
