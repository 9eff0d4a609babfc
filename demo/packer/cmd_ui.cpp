// Build step "ui descriptions and settings": the readable UI descriptions of
// demo/ui/ checked and scrambled into the configuration directory, the
// settings files of demo/settings/ copied into the installation's root (the
// text @BUILD_DATE@ replaced by the day of the build), the configuration
// directory's own ini files, and the button strips of the main screen.

#include "core/util.h"
#include "demo/packer/images.h"
#include "demo/packer/packer.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>
#include <QXmlStreamReader>

namespace packer {
namespace {

const char kConfigurationDirectory[] = "default_configuration";

bool saveFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return fail(QStringLiteral("cannot write %1").arg(path));
    return true;
}

// The tester stops reading a description at its first error and keeps only
// what came before, so a broken source would ship a half screen unnoticed.
bool checkWellFormed(const QString& path, const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd())
        reader.readNext();
    if (reader.hasError())
        return fail(QStringLiteral("%1:%2:%3: malformed UI description: %4")
                        .arg(path)
                        .arg(reader.lineNumber())
                        .arg(reader.columnNumber())
                        .arg(reader.errorString()));
    return true;
}

} // namespace

// Scrambles one readable description into target; refuses a malformed one.
bool packUiDescription(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1").arg(source));
    const QByteArray xml = in.readAll();
    if (!checkWellFormed(source, xml))
        return false;
    return cryptFile(source, target) || fail(QStringLiteral("cannot write %1").arg(target));
}

namespace {

bool packUiDescriptions(const QString& srcDir, const QString& installDir)
{
    const QString folder = installDir + QLatin1Char('/') + QLatin1String(kConfigurationDirectory);
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("cannot create %1").arg(folder));
    const QDir ui(srcDir + QStringLiteral("/ui"));
    const QStringList names = ui.entryList({QStringLiteral("*_configuration.xml")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        if (!packUiDescription(ui.filePath(name), folder + QLatin1Char('/') + name))
            return false;
    }
    return true;
}

bool copySettings(const QString& srcDir, const QString& installDir)
{
    const QByteArray today = QDate::currentDate().toString(Qt::ISODate).toLatin1();
    const QDir settings(srcDir + QStringLiteral("/settings"));
    for (const QString& name : settings.entryList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name)) {
        QFile in(settings.filePath(name));
        if (!in.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read %1").arg(in.fileName()));
        QByteArray bytes = in.readAll();
        bytes.replace("@BUILD_DATE@", today);
        if (!saveFile(installDir + QLatin1Char('/') + name, bytes))
            return false;
    }
    const QDir config(srcDir + QLatin1Char('/') + QLatin1String(kConfigurationDirectory));
    for (const QString& name : config.entryList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name)) {
        QFile in(config.filePath(name));
        if (!in.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read %1").arg(in.fileName()));
        if (!saveFile(installDir + QLatin1Char('/') + QLatin1String(kConfigurationDirectory) + QLatin1Char('/') + name,
                      in.readAll()))
            return false;
    }
    return true;
}

struct CaptionStrip {
    const char* name;
    int frameWidth;
    int height;
    const char* caption;
    QColor face;
};

// Buttons of the main screen, the selection form and the technical
// information: a strip with its
// caption drawn on each frame.
bool drawMainStrips(const QString& installDir)
{
    static const CaptionStrip strips[] = {
        {"mdiagnosi", 70, 48, "Diagnosi", QColor(40, 110, 180)},
        {"mprova", 70, 48, "Prova", QColor(40, 140, 90)},
        {"minfo", 70, 48, "Info", QColor(170, 120, 30)},
        {"mconfig", 70, 48, "Config", QColor(120, 70, 150)},
        {"mhelp", 40, 20, "?", QColor(70, 70, 90)},
        {"mlingua", 40, 20, "ita", QColor(70, 70, 90)},
        // the selection form's short route under its lists
        {"sel101", 70, 48, "101", QColor(40, 110, 180)},
        {"seleobd", 70, 48, "EOBD", QColor(40, 140, 90)},
        {"seltpms", 70, 48, "TPMS", QColor(170, 120, 30)},
        // the page buttons of the technical information, in a row under the
        // page: the buttons write their words over them (labeltext), in the
        // session's language
        {"itgen", 40, 28, "", QColor(40, 110, 180)},
        {"itman", 40, 28, "", QColor(40, 110, 180)},
        {"itcin", 40, 28, "", QColor(40, 110, 180)},
        {"itsch", 40, 28, "", QColor(40, 110, 180)},
        {"itrip", 40, 28, "", QColor(40, 110, 180)},
        {"ittpm", 40, 28, "", QColor(40, 110, 180)},
    };
    const QString folder = installDir + QStringLiteral("/img320");
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("cannot create %1").arg(folder));
    for (const CaptionStrip& s : strips) {
        QImage strip = makeButtonStrip(s.frameWidth, s.height, StripSymbol::None, s.face);
        QPainter p(&strip);
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(s.height >= 40 ? 12 : 10);
        font.setBold(true);
        p.setFont(font);
        for (int frame = 0; frame < 3; ++frame) {
            const int x = frame * (s.frameWidth + 2);
            const int shift = frame == 1 ? 1 : 0;
            // The disabled face is a light grey: its caption is a darker
            // grey, out of use but still readable.
            p.setPen(frame == 2 ? QColor(96, 96, 96) : QColor(Qt::white));
            p.drawText(QRect(x + shift, shift, s.frameWidth, s.height), Qt::AlignCenter,
                       QString::fromLatin1(s.caption));
        }
        p.end();
        if (!writePng(folder + QLatin1Char('/') + QLatin1String(s.name) + QStringLiteral(".png"), strip))
            return false;
    }
    return true;
}

const BuildStepRegistrar uiStep("ui descriptions and settings", 60,
                                [](const QString& srcDir, const QString& installDir) {
    return packUiDescriptions(srcDir, installDir) && copySettings(srcDir, installDir)
        && drawMainStrips(installDir);
});

const CommandRegistrar uiCommand("ui", "<readable.xml> <scrambled-out>   checks and scrambles one UI description",
                                 [](const QStringList& args) {
    if (args.size() != 2)
        return 2;
    return packUiDescription(args.at(0), args.at(1)) ? 0 : 1;
});

} // namespace
} // namespace packer
