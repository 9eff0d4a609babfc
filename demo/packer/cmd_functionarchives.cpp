// Build step of the service-function archives and the per-system diagnosis
// configurations.
//
// demo/tiposp/<product>/function<F>[_<P>[_<S>]].ini, readable page
// descriptions, are scrambled into
// plugins/diagnosi/<product>/tiposp<word>/function<F>[_<P>[_<S>]].zip for
// every database word of the product; sp0_<P>[_<S>].ini, the diagnosis
// configuration of a plant (and system), into sp<word>0_<P>[_<S>].zip
// beside them.

#include "demo/packer/packer.h"
#include "demo/packer/images.h"
#include "core/globals.h"
#include "core/util.h"

#include <QFont>
#include <QImage>
#include <QPainter>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>

namespace packer {
namespace {

// The car database is installed under the default word and the words the
// start forms choose; the other products only under their default word.
QStringList databaseWords(const QString& product)
{
    if (product == QLatin1String("auto"))
        return {QString(), QStringLiteral("1"), QStringLiteral("8"), QStringLiteral("9")};
    return {QString()};
}

bool packArchives(const QString& srcDir, const QString& installDir)
{
    static const QRegularExpression name(QStringLiteral("^function\\d+(_\\d+(_\\d+)?)?\\.ini$"));
    static const QRegularExpression configuration(QStringLiteral("^sp0_\\d+(_\\d+)?\\.ini$"));
    const QDir source(srcDir + QStringLiteral("/tiposp"));
    for (const QString& product : source.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir pages(source.filePath(product));
        for (const QString& file : pages.entryList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name)) {
            const bool isConfiguration = configuration.match(file).hasMatch();
            if (!isConfiguration && !name.match(file).hasMatch())
                return fail(QStringLiteral("%1: not a function page or configuration name").arg(pages.filePath(file)));
            const QString stem = file.left(file.size() - 4);
            for (const QString& word : databaseWords(product)) {
                // The configuration's name carries the database word too.
                const QString archive = (isConfiguration ? QStringLiteral("sp") + word + stem.mid(2) : stem)
                                        + QStringLiteral(".zip");
                const QString target = installDir + QLatin1Char('/') + strSubDirFiles
                                       + QStringLiteral("plugins/diagnosi/") + product
                                       + QStringLiteral("/tiposp") + word;
                if (!QDir().mkpath(target))
                    return fail(QStringLiteral("cannot create %1").arg(target));
                if (!cryptFile(pages.filePath(file), target + QLatin1Char('/') + archive))
                    return fail(QStringLiteral("cannot pack %1").arg(pages.filePath(file)));
            }
        }
    }
    return true;
}

// The simple-page picture of system 101: an engine bay seen from above,
// drawn on the 20 x 10 grid the label cells of sp0_1_101.ini refer to, so
// the labels sit over empty areas. One picture per screen width folder.
QImage drawEnginePicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(236, 240, 244));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double cw = width / 20.0;
    const double ch = height / 10.0;
    const auto cell = [&](double c, double r, double w, double h) { return QRectF(c * cw, r * ch, w * cw, h * ch); };
    p.setPen(QPen(QColor(150, 160, 175), 1));
    for (int c = 1; c < 20; ++c)
        p.drawLine(QPointF(c * cw, 0), QPointF(c * cw, height));
    for (int r = 1; r < 10; ++r)
        p.drawLine(QPointF(0, r * ch), QPointF(width, r * ch));
    // Engine block, radiator, battery and pump.
    p.setPen(QPen(QColor(60, 70, 90), 2));
    p.setBrush(QColor(190, 198, 210));
    p.drawRoundedRect(cell(6, 2, 8, 4), 8, 8);
    p.setBrush(QColor(120, 170, 220));
    p.drawRect(cell(1, 0.2, 18, 0.6));
    p.setBrush(QColor(80, 80, 90));
    p.drawRect(cell(16, 7, 3, 2));
    p.setBrush(QColor(220, 170, 60));
    p.drawEllipse(cell(4, 7, 2, 2));
    p.setPen(QPen(QColor(60, 70, 90), 3));
    for (int i = 0; i < 4; ++i)
        p.drawEllipse(cell(7 + 1.7 * i, 3, 1.2, 1.2));
    p.setFont(QFont(QStringLiteral("Arial"), int(ch * 0.4)));
    p.drawText(cell(6, 5, 8, 1), Qt::AlignCenter, QStringLiteral("NT 3.1"));
    return image;
}

bool packDiagnosisPictures(const QString& installDir)
{
    for (const auto& size : {std::pair<int, int>{320, 240}, std::pair<int, int>{800, 600}}) {
        const QString folder = installDir + QLatin1Char('/') + strSubDirFiles + QStringLiteral("plugins/diagnosi/img")
                               + QString::number(size.first);
        if (!QDir().mkpath(folder))
            return fail(QStringLiteral("cannot create %1").arg(folder));
        // The picture fills the simple page's area below the header.
        if (!writePng(folder + QStringLiteral("/sp101.png"),
                      drawEnginePicture(size.first, size.second * 3 / 4)))
            return fail(QStringLiteral("cannot write %1/sp101.png").arg(folder));
    }
    return true;
}

const BuildStepRegistrar diagnosisPicturesStep(
    "diagnosis pictures", 37, [](const QString&, const QString& installDir) {
        return packDiagnosisPictures(installDir);
    });

const BuildStepRegistrar functionArchivesStep(
    "function archives", 36, [](const QString& srcDir, const QString& installDir) {
        return packArchives(srcDir, installDir);
    });

} // namespace
} // namespace packer
