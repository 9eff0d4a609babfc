// Build step "group choice and freeze frame": the error-code layout file of
// the product (demo/text/sys_sae.ini into plugins/text/) and the buttons of
// the diagnosis form that open the group choice and the freeze frame.

#include "demo/packer/images.h"
#include "demo/packer/packer.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace packer {
namespace {

bool buildSnapFreeze(const QString& srcDir, const QString& installDir)
{
    const QString textDir = installDir + QStringLiteral("/plugins/text");
    if (!QDir().mkpath(textDir))
        return fail(QStringLiteral("cannot create %1").arg(textDir));
    QFile layout(srcDir + QStringLiteral("/text/sys_sae.ini"));
    if (!layout.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1").arg(layout.fileName()));
    QSaveFile out(textDir + QStringLiteral("/sys_sae.ini"));
    if (!out.open(QIODevice::WriteOnly) || out.write(layout.readAll()) < 0 || !out.commit())
        return fail(QStringLiteral("cannot write %1").arg(out.fileName()));

    const QString images = installDir + QStringLiteral("/img320");
    if (!QDir().mkpath(images))
        return fail(QStringLiteral("cannot create %1").arg(images));
    return writePng(images + QStringLiteral("/dgnsnap.png"),
                    makeButtonStrip(40, 26, StripSymbol::Menu, QColor(120, 60, 140)))
           && writePng(images + QStringLiteral("/dgnfreeze.png"),
                       makeButtonStrip(40, 26, StripSymbol::ArrowDown, QColor(120, 60, 140)));
}

const BuildStepRegistrar snapFreezeStep("group choice and freeze frame", 18, buildSnapFreeze);

} // namespace
} // namespace packer
