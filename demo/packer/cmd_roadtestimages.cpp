// Build step "road-test pictures": the animations of the road-test form
// (the control unit talking, errors, trigger armed, acquisition, replay and
// the two blinking start marks) and the picture strips of its ten buttons,
// each named after its button.

#include "demo/packer/images.h"
#include "demo/packer/packer.h"

#include <QDir>
#include <QPainter>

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

struct ButtonPicture
{
    const char* name;
    StripSymbol symbol;
    QColor face;
};

bool buildRoadTestImages(const QString&, const QString& installDir)
{
    const QString images = installDir + QStringLiteral("/img320");
    if (!QDir().mkpath(images))
        return fail(QStringLiteral("cannot create %1").arg(images));
    if (!writeAnimatedGif(images + QStringLiteral("/mecu.gif"), makeEcuFrames(20, 4), 25))
        return false;
    const std::pair<const char*, QColor> movies[] = {
        {"merrori.gif", QColor(200, 30, 30)},  {"mtrigger.gif", QColor(230, 150, 0)},
        {"macq.gif", QColor(0, 150, 60)},      {"mplay.gif", QColor(0, 90, 200)},
        {"mblinkstart.gif", QColor(0, 150, 60)}, {"mblinkplay.gif", QColor(0, 90, 200)},
    };
    for (const auto& [file, colour] : movies) {
        if (!writeAnimatedGif(images + QLatin1Char('/') + QLatin1String(file), makeSpinnerFrames(20, 6, colour), 15))
            return false;
    }
    const QColor face(40, 90, 150);
    const ButtonPicture buttons[] = {
        {"btnVS_PF_single_multi", StripSymbol::Menu, face},
        {"btnVS_PF_select_param", StripSymbol::Check, face},
        {"btnVS_PF_show_errors", StripSymbol::Cross, face},
        {"btnVS_PF_base_tempi", StripSymbol::Retry, face},
        {"btnTR_PC", StripSymbol::ArrowDown, QColor(200, 120, 0)},
        {"btnRC_PC", StripSymbol::None, QColor(190, 40, 40)},
        {"btnST_PC", StripSymbol::None, QColor(80, 80, 80)},
        {"btnPL_PC", StripSymbol::ArrowRight, QColor(40, 140, 60)},
        {"btnStart", StripSymbol::ArrowUp, QColor(40, 140, 60)},
        {"btnPrint", StripSymbol::ArrowLeft, face},
    };
    for (const ButtonPicture& b : buttons) {
        if (!writePng(images + QLatin1Char('/') + QLatin1String(b.name) + QStringLiteral(".png"),
                      makeButtonStrip(28, 28, b.symbol, b.face)))
            return false;
    }
    return true;
}

const BuildStepRegistrar roadTestImagesStep("road-test pictures", 19, buildRoadTestImages);

} // namespace
} // namespace packer
