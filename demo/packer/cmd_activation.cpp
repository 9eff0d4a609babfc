// Build step "activation dialog": the button strips of the activation
// dialog (confirm, cancel, save, increment, decrement) and the buttons of the
// diagnosis form that open its activations.

#include "demo/packer/images.h"
#include "demo/packer/packer.h"

#include <QDir>

namespace packer {
namespace {

struct Strip
{
    const char* name;
    StripSymbol symbol;
    QColor face;
};

// The dialog's button area is 80 design units high, 32 pixels on the
// 320 x 240 screen; the strips leave room around them and for the key label.
const Strip kStrips[] = {
    {"f_at-ok", StripSymbol::Check, QColor(40, 140, 60)},
    {"f_at-pa", StripSymbol::Cross, QColor(190, 50, 40)},
    {"f_at-sav", StripSymbol::None, QColor(40, 90, 180)},
    {"f_at-inc", StripSymbol::ArrowUp, QColor(70, 70, 90)},
    {"f_at-dec", StripSymbol::ArrowDown, QColor(70, 70, 90)},
    {"dgnatt1", StripSymbol::Check, QColor(0, 110, 140)},
    {"dgnatt2", StripSymbol::ArrowUp, QColor(0, 110, 140)},
    {"dgnatt3", StripSymbol::Retry, QColor(0, 110, 140)},
};

bool buildActivationImages(const QString&, const QString& installDir)
{
    const QString images = installDir + QStringLiteral("/img320");
    if (!QDir().mkpath(images))
        return fail(QStringLiteral("cannot create %1").arg(images));
    for (const Strip& s : kStrips) {
        if (!writePng(images + QLatin1Char('/') + QLatin1String(s.name) + QStringLiteral(".png"),
                      makeButtonStrip(40, 26, s.symbol, s.face)))
            return false;
    }
    return true;
}

const BuildStepRegistrar activationStep("activation dialog", 17, buildActivationImages);

} // namespace
} // namespace packer
