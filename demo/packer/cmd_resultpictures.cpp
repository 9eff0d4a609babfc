// Build step "result pictures": the small pictures at the start of the rows
// of a service function's results tree (the system or unit being worked on,
// done, errors found, no usable answer), drawn into the selection form's
// image folder.

#include "core/globals.h"
#include "demo/packer/images.h"
#include "demo/packer/packer.h"

#include <QDir>
#include <QPainter>
#include <QPainterPath>

namespace packer {
namespace {

constexpr int kSide = 16;

QImage resultCanvas()
{
    QImage image(kSide, kSide, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// A magnifying glass: the row being worked on.
QImage lens()
{
    QImage image = resultCanvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 60, 140), 2));
    p.setBrush(QColor(200, 224, 250));
    p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
    p.setPen(QPen(QColor(90, 60, 30), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10, 10), QPointF(14.5, 14.5));
    return image;
}

QImage check()
{
    QImage image = resultCanvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 150, 60), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(2, 9), QPointF(6, 13), QPointF(14, 3)}));
    return image;
}

// A yellow triangle with an exclamation mark: errors were found.
QImage warning()
{
    QImage image = resultCanvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(120, 80, 0), 1));
    p.setBrush(QColor(250, 200, 30));
    p.drawPolygon(QPolygonF({QPointF(8, 1), QPointF(15, 15), QPointF(1, 15)}));
    p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 6), QPointF(8, 10));
    p.drawPoint(QPointF(8, 13));
    return image;
}

// A grey circle with a question mark: no usable answer.
QImage question()
{
    QImage image = resultCanvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 150, 160));
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, kSide, kSide), Qt::AlignCenter, QStringLiteral("?"));
    return image;
}

bool drawResultPictures(const QString& installDir)
{
    const QString folder = installDir + QStringLiteral("/plugins/selplant/") + strImagesPath;
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("cannot create %1").arg(folder));
    return writePng(folder + QStringLiteral("/lente.png"), lens())
        && writePng(folder + QStringLiteral("/checkmark.png"), check())
        && writePng(folder + QStringLiteral("/warning.png"), warning())
        && writePng(folder + QStringLiteral("/questionmark.png"), question());
}

const BuildStepRegistrar resultPicturesStep("result pictures", 36,
                                            [](const QString&, const QString& installDir) {
    return drawResultPictures(installDir);
});

} // namespace
} // namespace packer
