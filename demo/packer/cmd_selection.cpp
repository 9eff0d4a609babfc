// Build step "selection form": the pictures of the vehicle-selection form,
// the function folders of the vehicle databases and the car database under
// the database words the start forms choose.

#include "core/globals.h"
#include "demo/packer/images.h"
#include "demo/packer/packer.h"
#include "demo/packer/vehicledb_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>
#include <QTextStream>

namespace packer {
namespace {

// Words after "db_autod" under which the start forms open the car database.
const char* const kStartFormWords[] = {"1", "8", "9"};

// Fills the whole image with a vertical gradient, so no clearing is needed first. The gradient
// ends at the image height, which lets the two list sizes, 180 and 200 pixels, both run through
// the full range from top to bottom colour.
QImage selectionListBackground(int width, int height, const QColor& top, const QColor& bottom)
{
    QImage image(width, height, QImage::Format_ARGB32);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, 0, height);
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    p.fillRect(image.rect(), gradient);
    return image;
}

// The report logo: a round badge with a spanner-like bar.
QImage logo()
{
    QImage image(48, 48, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; without this fill the corners around the badge would
    // show garbage.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 60, 120), 3));
    p.setBrush(QColor(230, 236, 248));
    // The 3-pixel pen straddles the edge, so the ring reaches from 1.5 to 46.5 and stays inside
    // the 48 pixels.
    p.drawEllipse(3, 3, 42, 42);
    p.setPen(QPen(QColor(200, 60, 40), 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(14, 34, 34, 14);
    return image;
}

QImage checkMark()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 150, 60), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // With the 3-pixel round pen the stroke spans 0.5 to 15.5 across and 1.5 to 14.5 down, so
    // nothing is cut off at 16 pixels. Moving a point outwards would clip it.
    p.drawPolyline(QPolygonF({QPointF(2, 9), QPointF(6, 13), QPointF(14, 3)}));
    return image;
}

bool drawSelectionPictures(const QString& installDir)
{
    const QString images = installDir + QLatin1Char('/') + strImagesPath;
    const QString formImages = installDir + QStringLiteral("/plugins/selplant/") + strImagesPath;
    // mkpath also succeeds when the folder is already there, so the step can run again over an
    // existing installation.
    if (!QDir().mkpath(images) || !QDir().mkpath(formImages))
        return fail(QStringLiteral("cannot create %1").arg(formImages));
    // The chain stops at the first picture that cannot be written; those written before it stay in
    // place.
    return writePng(formImages + QStringLiteral("/backglist.png"),
                    selectionListBackground(232, 180, QColor(250, 250, 252), QColor(214, 222, 236)))
        && writePng(formImages + QStringLiteral("/backgnlist.png"),
                    selectionListBackground(232, 200, QColor(252, 252, 244), QColor(226, 230, 210)))
        && writePng(formImages + QStringLiteral("/markoklist.png"), checkMark())
        && writePng(images + QStringLiteral("/pnok.png"),
                    makeButtonStrip(30, 24, StripSymbol::Cross, QColor(190, 50, 40)))
        && writePng(images + QStringLiteral("/logopnt.png"), logo());
}

// demo/function/<product>/ to plugins/veicoli/<product>/function/.
bool copyFunctionFolders(const QString& srcDir, const QString& installDir)
{
    const QDir source(srcDir + QStringLiteral("/function"));
    // A missing or empty source folder gives an empty list, and the step then succeeds without
    // copying anything.
    for (const QString& product : source.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        // No separator is added between the directory constants and the product name, so the
        // constants have to bring their own slashes.
        const QString target = installDir + QLatin1Char('/') + strSubDirFiles + strDbDir + product
                               + QStringLiteral("/function");
        if (!QDir().mkpath(target))
            return fail(QStringLiteral("cannot create %1").arg(target));
        const QDir files(source.filePath(product));
        // Takes the ini files directly inside the product's folder; other file types and deeper
        // folders are left behind.
        for (const QString& name : files.entryList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name)) {
            QFile in(files.filePath(name));
            if (!in.open(QIODevice::ReadOnly))
                return fail(QStringLiteral("cannot read %1").arg(in.fileName()));
            QSaveFile out(target + QLatin1Char('/') + name);
            const QByteArray bytes = in.readAll();
            // QSaveFile writes to a temporary file and replaces the target at commit. A failed
            // open or a short write skips the commit, and an older target keeps its content.
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
                return fail(QStringLiteral("cannot write %1").arg(out.fileName()));
        }
    }
    return true;
}

// Builds the same car list once for each word, giving auto/db_autod1, auto/db_autod8 and
// auto/db_autod9. A new word in the table is enough to get another copy.
bool writeStartFormDatabases(const QString& srcDir, const QString& installDir)
{
    const QString source = srcDir + QStringLiteral("/vehicledb/auto.txt");
    for (const char* word : kStartFormWords) {
        const QString target = installDir + QLatin1Char('/') + strSubDirFiles + strDbDir + QStringLiteral("auto")
                               + QStringLiteral("/db_autod") + QLatin1String(word);
        QString error;
        if (!vehicledb::writeDatabaseFile(source, target, &error))
            return fail(error);
        QTextStream(stdout) << "demopack:   " << QDir(installDir).relativeFilePath(target) << Qt::endl;
    }
    return true;
}

// The number orders the steps: 35 puts this one just before the technical data at 36. The pictures
// come first, and a failing part keeps the later ones from running.
const BuildStepRegistrar selectionStep("selection form", 35, [](const QString& srcDir, const QString& installDir) {
    return drawSelectionPictures(installDir) && copyFunctionFolders(srcDir, installDir)
        && writeStartFormDatabases(srcDir, installDir);
});

} // namespace
} // namespace packer
