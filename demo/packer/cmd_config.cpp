// Build step "configuration editor": the readable configuration model and
// level passwords of demo/config/ scrambled into plugins/config/, the
// scrambled target file the model names, and the pictures of the form and
// of its value editor.

#include "core/util.h"
#include "demo/packer/images.h"
#include "demo/packer/packer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

namespace packer {
namespace {

// Installs the files of the configuration editor: buildConfig first passes each source in
// kScrambled through cryptFile into its installed name, then has drawConfigPictures draw the
// pictures, so no image files are needed as sources. Both halves create the folders they write to,
// and the first failure ends the step, leaving the files already written.
const char kConfigPluginDir[] = "plugins/config";

// Scrambled copies: source file under demo/config/ -> installed name.
struct ScrambledEntry
{
    const char* source;
    const char* target;
};
const ScrambledEntry kScrambled[] = {
    {"configs_embedded.ini", "plugins/config/configs_embedded.zip"},
    {"passwd.ini", "plugins/config/passwd.zip"},
    {"riservato.ini", "plugins/config/riservato.zip"},
};

// The source is checked first so that a missing one gets its own message, apart from a failed
// write.
bool scramble(const QString& source, const QString& target)
{
    if (!QFileInfo::exists(source))
        return fail(QStringLiteral("%1 does not exist").arg(source));
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return fail(QStringLiteral("cannot create the folder of %1").arg(target));
    return cryptFile(source, target) || fail(QStringLiteral("cannot write %1").arg(target));
}

// A plain picture with a short label, for the editor's password and
// serial-port marks.
QImage markPicture(int width, int height, const QColor& face, const QString& label)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; this fill also keeps the corners outside the rounded
    // box transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(face);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0, 0, width, height), 4, 4);
    // Text is drawn with the pen, which was switched off to give the box no outline.
    p.setPen(Qt::white);
    QFont font(QStringLiteral("Arial"));
    // The label takes a third of the height but at least 6 pixels: a height of 60 gives 20, while
    // 17 gives 5 and is raised to 6.
    font.setPixelSize(qMax(6, height / 3));
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(0, 0, width, height), Qt::AlignCenter | Qt::TextWordWrap, label);
    return image;
}

bool drawConfigPictures(const QString& installDir)
{
    const QString formFolder = installDir + QLatin1Char('/') + QLatin1String(kConfigPluginDir) + QStringLiteral("/img320");
    const QString dialogFolder = installDir + QStringLiteral("/img320");
    // mkpath also creates missing parents, so asking for serialports makes dialogFolder itself.
    if (!QDir().mkpath(formFolder) || !QDir().mkpath(dialogFolder + QStringLiteral("/serialports")))
        return fail(QStringLiteral("cannot create the picture folders"));
    // The chain stops at the first picture that cannot be written, and the later ones are then not
    // drawn.
    return writePng(formFolder + QStringLiteral("/a_cf-s.png"),
                    makeWindowBackground(320, 240, QColor(232, 240, 250), QColor(120, 140, 180)))
           && writePng(formFolder + QStringLiteral("/levpwd.png"),
                       makeWindowBackground(32, 24, QColor(250, 236, 200), QColor(200, 160, 90)))
           && writePng(dialogFolder + QStringLiteral("/logon.png"), markPicture(17, 17, QColor(160, 40, 40), "***"))
           && writePng(dialogFolder + QStringLiteral("/serialports/all.png"),
                       markPicture(100, 60, QColor(40, 80, 150), QStringLiteral("COM")));
}

bool buildConfig(const QString& srcDir, const QString& installDir)
{
    const QString source = srcDir + QStringLiteral("/config/");
    for (const ScrambledEntry& entry : kScrambled) {
        if (!scramble(source + QLatin1String(entry.source), installDir + QLatin1Char('/') + QLatin1String(entry.target)))
            return false;
    }
    return drawConfigPictures(installDir);
}

const BuildStepRegistrar configStep("configuration editor", 61, buildConfig);

} // namespace
} // namespace packer
