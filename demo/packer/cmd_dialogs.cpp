// Build step "dialogs": the pictures of the small dialogs (the stop and
// warning signs and the wait animation of the stacked message box) and the
// terms-of-use page of each language.

#include "demo/packer/images.h"
#include "demo/packer/packer.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>

namespace packer {
namespace {

// Each language listed here must have its own license_agreement.htm under dialogs/ in the sources,
// or buildDialogs() fails.
const QStringList kLanguages = {QStringLiteral("ita"), QStringLiteral("eng")};

// Signs of 42 design units, 17 pixels on the 320 x 240 screen; what lies
// outside the sign is transparent.
QImage drawSign(bool stop)
{
    const int side = 17;
    QImage sign(side, side, QImage::Format_ARGB32);
    sign.fill(Qt::transparent);
    QPainter p(&sign);
    p.setRenderHint(QPainter::Antialiasing);
    if (stop) {
        p.setPen(QPen(QColor(120, 0, 0), 1));
        p.setBrush(QColor(210, 20, 20));
        // The half-pixel inset keeps the one-pixel outline inside the image: the circle spans 0.5
        // to 16.5 of 17 pixels.
        p.drawEllipse(QRectF(0.5, 0.5, side - 1, side - 1));
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(QPointF(4.5, side / 2.0), QPointF(side - 4.5, side / 2.0));
    } else {
        QPainterPath triangle;
        triangle.moveTo(side / 2.0, 0.5);
        triangle.lineTo(side - 0.5, side - 0.5);
        triangle.lineTo(0.5, side - 0.5);
        triangle.closeSubpath();
        p.setPen(QPen(QColor(90, 60, 0), 1));
        p.setBrush(QColor(250, 200, 0));
        p.drawPath(triangle);
        p.setPen(QPen(Qt::black, 2));
        // The stroke ends at y 11 and the point sits at y 14; with the two-pixel pen they read as
        // an exclamation mark.
        p.drawLine(QPointF(side / 2.0, 5.5), QPointF(side / 2.0, 11.0));
        p.drawPoint(QPointF(side / 2.0, 14.0));
    }
    return sign;
}

// Reads the source before touching the target, and creates the target's folder when needed.
// QSaveFile replaces an existing target only on commit, so a failed copy leaves the old page in
// place.
bool copyDialogFile(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1").arg(source));
    if (!QDir().mkpath(QFileInfo(target).path()))
        return fail(QStringLiteral("cannot create %1").arg(QFileInfo(target).path()));
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(in.readAll()) < 0 || !out.commit())
        return fail(QStringLiteral("cannot write %1").arg(target));
    return true;
}

// Pictures come first, then the terms pages, and the first failure ends the work. Both the build
// step and the command below run this function.
bool buildDialogs(const QString& srcDir, const QString& installDir)
{
    const QString images = installDir + QStringLiteral("/img320");
    if (!QDir().mkpath(images))
        return fail(QStringLiteral("cannot create %1").arg(images));
    // The spinner has eight dots, so eight frames make one full turn and the loop closes without a
    // jump. At 10 hundredths of a second per frame a turn takes 0.8 seconds.
    if (!writePng(images + QStringLiteral("/stop.png"), drawSign(true))
        || !writePng(images + QStringLiteral("/warning.png"), drawSign(false))
        || !writeAnimatedGif(images + QStringLiteral("/wait.gif"), makeSpinnerFrames(22, 8, QColor(0, 0, 160)), 10))
        return false;
    for (const QString& lang : kLanguages) {
        if (!copyDialogFile(srcDir + QStringLiteral("/dialogs/") + lang + QStringLiteral("/license_agreement.htm"),
                      installDir + QStringLiteral("/plugins/text/") + lang + QStringLiteral("/license_agreement.htm")))
            return false;
    }
    return true;
}

const BuildStepRegistrar dialogsStep("dialogs", 15, buildDialogs);

const CommandRegistrar dialogsCommand("dialogs", "<demo-dir> <install-dir>   dialog pictures and terms pages",
                                      [](const QStringList& args) {
    // Returns 2 for a wrong number of arguments, 1 when building failed and 0 on success.
    if (args.size() != 2)
        return 2;
    return buildDialogs(args.at(0), args.at(1)) ? 0 : 1;
});

} // namespace
} // namespace packer
