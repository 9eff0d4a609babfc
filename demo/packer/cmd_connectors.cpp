// Build step "connector pictures": the pictures of the selection form's
// connector and cable screen. Under plugins/selplant/<images>/imgpos/ the nine
// drawings where a diagnosis connector may sit (dashboard, bonnet, car,
// motorbike, scooter, second dashboard, truck, trailer, bus), drawings
// without words, since one picture serves every language; under
// imgconn/palm/ one cable picture "imgcon<name>.png" for every connector
// picture name the demo vehicle databases use (their "connimage" fields).

#include "core/globals.h"
#include "demo/packer/images.h"
#include "demo/packer/packer.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QSet>

namespace packer {
namespace {

// The drawings below use absolute coordinates for a 400 x 200 canvas. Changing either constant
// resizes the canvas but does not rescale the shapes, and only the caption box of cable() follows
// kWidth.
constexpr int kWidth = 400;
constexpr int kHeight = 200;

const QColor kBody(70, 90, 130);
const QColor kFill(226, 232, 244);
const QColor kInk(40, 40, 50);

// Gives place() and cable() the same opaque, nearly white sheet, so both kinds of picture share
// size and background.
QImage connectorCanvas()
{
    QImage image(kWidth, kHeight, QImage::Format_ARGB32);
    image.fill(QColor(248, 248, 250));
    return image;
}

// Draws the tyre and then a hub of r / 2.5 on top, so a tyre of radius 24 gets a hub of 9.6. The
// brush is left at kFill, not at what the caller had set, so body parts drawn after a wheel get
// the normal fill. The pen stays the caller's.
void wheel(QPainter& p, double x, double y, double r)
{
    p.setBrush(QColor(50, 50, 60));
    p.drawEllipse(QPointF(x, y), r, r);
    p.setBrush(QColor(180, 180, 190));
    p.drawEllipse(QPointF(x, y), r / 2.5, r / 2.5);
    p.setBrush(kFill);
}

// One drawing per picture number 1 to 9.
QImage place(int number)
{
    QImage image = connectorCanvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kBody, 3));
    p.setBrush(kFill);
    switch (number) {
    case 1:
    case 6: {   // dashboards
        QPainterPath dash(QPointF(20, 150));
        dash.cubicTo(QPointF(80, 30), QPointF(320, 30), QPointF(380, 150));
        dash.closeSubpath();
        p.drawPath(dash);
        // The two dashboards share one outline and swap their contents: number 1 has the dial on
        // the left at x 120 and the panel from 220, number 6 has the dial at 280 and the panel
        // from 90.
        p.drawEllipse(QPointF(number == 1 ? 120 : 280, 110), 42, 42);
        p.drawRoundedRect(QRectF(number == 1 ? 220 : 90, 80, 90, 40), 6, 6);
        break;
    }
    case 2: {   // bonnet open, from the front
        p.drawPolygon(QPolygonF({QPointF(60, 170), QPointF(340, 170), QPointF(300, 60), QPointF(100, 60)}));
        p.drawRect(QRectF(120, 90, 70, 50));
        p.drawRect(QRectF(220, 100, 60, 40));
        break;
    }
    case 3:
    case 9: {   // car, bus: side views
        if (number == 3) {
            QPainterPath body(QPointF(30, 140));
            body.lineTo(40, 105);
            body.lineTo(120, 95);
            body.lineTo(160, 55);
            body.lineTo(270, 55);
            body.lineTo(320, 95);
            body.lineTo(370, 105);
            body.lineTo(375, 140);
            body.closeSubpath();
            p.drawPath(body);
            // Wheels come after the body here, so they cover its lower edge. The motorbike and
            // scooter below do it the other way round, and their frames overlap the wheels.
            wheel(p, 100, 145, 24);
            wheel(p, 300, 145, 24);
        } else {
            p.drawRoundedRect(QRectF(20, 40, 360, 105), 12, 12);
            // Seven windows, at x 40, 90 and so on up to 340. The last one ends at 378, just
            // inside the body's right edge at 380.
            for (int x = 40; x < 360; x += 50)
                p.drawRect(QRectF(x, 55, 38, 35));
            wheel(p, 80, 148, 22);
            wheel(p, 320, 148, 22);
        }
        break;
    }
    case 4:
    case 5: {   // motorbike, scooter
        wheel(p, 100, 140, 32);
        wheel(p, 300, 140, 32);
        if (number == 4) {
            p.drawPolygon(QPolygonF({QPointF(110, 110), QPointF(170, 70), QPointF(260, 75), QPointF(290, 120)}));
        } else {
            p.drawPolygon(QPolygonF({QPointF(120, 125), QPointF(150, 95), QPointF(250, 95), QPointF(290, 125)}));
            // The steering column, a single line that sets the scooter apart from the motorbike.
            p.drawLine(QPointF(280, 120), QPointF(270, 40));
        }
        break;
    }
    case 7: {   // truck
        p.drawRect(QRectF(30, 50, 230, 90));
        p.drawPolygon(QPolygonF({QPointF(265, 140), QPointF(265, 60), QPointF(340, 60), QPointF(370, 100),
                                 QPointF(370, 140)}));
        wheel(p, 80, 148, 22);
        wheel(p, 200, 148, 22);
        wheel(p, 320, 148, 22);
        break;
    }
    // Number 8 arrives here, as 1 to 7 and 9 have their own cases. A number outside 1 to 9 would
    // also be drawn as a trailer.
    default: {   // trailer
        p.drawRect(QRectF(60, 45, 300, 95));
        p.drawLine(QPointF(20, 130), QPointF(60, 130));
        wheel(p, 250, 148, 22);
        wheel(p, 310, 148, 22);
        break;
    }
    }
    return image;
}

// The cable picture: the vehicle's plug, the cable and the module's end.
QImage cable(const QString& name)
{
    QImage image = connectorCanvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kBody, 3));
    p.setBrush(kFill);
    p.drawPolygon(QPolygonF({QPointF(30, 70), QPointF(130, 70), QPointF(120, 130), QPointF(40, 130)}));
    p.setBrush(kInk);
    // Two rows of eight contacts. The plug narrows downwards, so the lower row is set closer: the
    // upper one runs from x 48 to 114.5, the lower one from 52 to 111.5.
    for (int i = 0; i < 8; ++i) {
        p.drawEllipse(QPointF(48 + i * 9.5, 88), 2.5, 2.5);
        p.drawEllipse(QPointF(52 + i * 8.5, 112), 2.5, 2.5);
    }
    // Without this the path would be filled with the ink brush, because QPainter closes an open
    // curve when it fills it.
    p.setBrush(Qt::NoBrush);
    QPainterPath wire(QPointF(130, 100));
    // One control point lies above the line y = 100 and the other below it, which bends the cable
    // into an S that ends at the left edge of the module's box at x 290.
    wire.cubicTo(QPointF(200, 30), QPointF(230, 170), QPointF(290, 100));
    p.setPen(QPen(QColor(30, 30, 30), 6, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(wire);
    p.setPen(QPen(kBody, 3));
    p.setBrush(QColor(200, 60, 40));
    p.drawRoundedRect(QRectF(290, 75, 80, 50), 8, 8);
    p.setPen(kInk);
    QFont font = p.font();
    font.setPixelSize(16);
    font.setBold(true);
    p.setFont(font);
    // Only the caption is in capitals; the file name made in drawConnectorPictures() keeps the
    // spelling of the database.
    p.drawText(QRectF(0, 150, kWidth, 30), Qt::AlignCenter, name.toUpper());
    return image;
}

// Every "connimage=" value of the demo vehicle databases.
QStringList cableNames(const QString& srcDir)
{
    // The value ends at the first character that is not a letter, digit, underscore or hyphen, so
    // "connimage = abc-1;" gives "abc-1". What is captured can therefore go into a file name
    // without escaping.
    static const QRegularExpression field(QStringLiteral("connimage\\s*=\\s*([A-Za-z0-9_-]+)"));
    // A name used by several vehicles is kept once, so its picture is drawn once.
    QSet<QString> names;
    const QDir dir(srcDir + QStringLiteral("/vehicledb"));
    for (const QString& file : dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
        QFile in(dir.filePath(file));
        if (!in.open(QIODevice::ReadOnly))
            continue;
        // Latin-1 maps each byte to one character, so decoding cannot fail on odd bytes, and the
        // pattern looks for ASCII only.
        const QString text = QString::fromLatin1(in.readAll());
        for (auto it = field.globalMatch(text); it.hasNext();)
            names.insert(it.next().captured(1));
    }
    QStringList list(names.begin(), names.end());
    // A QSet has no fixed order; sorting makes the pictures come out in the same order on each
    // run.
    list.sort();
    return list;
}

// Writes the nine position pictures first, then the cables. The first failure ends the step, and
// pictures already written stay where they are.
bool drawConnectorPictures(const QString& srcDir, const QString& installDir)
{
    const QString images = installDir + QStringLiteral("/plugins/selplant/") + strImagesPath;
    if (!QDir().mkpath(images + QStringLiteral("/imgpos")) || !QDir().mkpath(images + QStringLiteral("/imgconn/palm")))
        return fail(QStringLiteral("cannot create %1").arg(images));
    // Entry n - 1 names the drawing place(n), so the order must match the cases there: "cruscot1"
    // is entry 5 and gets number 6, the second dashboard. A new picture needs an entry here, a
    // case in place() and a higher loop limit.
    static const char* const files[] = {"cruscott", "cofano", "auto3d", "moto3d", "scot3d",
                                        "cruscot1", "carro3d", "trailer", "bus"};
    for (int n = 1; n <= 9; ++n) {
        if (!writePng(images + QStringLiteral("/imgpos/") + QLatin1String(files[n - 1]) + QStringLiteral(".png"),
                      place(n)))
            return false;
    }
    for (const QString& name : cableNames(srcDir)) {
        if (!writePng(images + QStringLiteral("/imgconn/palm/imgcon") + name + QStringLiteral(".png"), cable(name)))
            return false;
    }
    return true;
}

const BuildStepRegistrar connectorStep("connector pictures", 36, drawConnectorPictures);

} // namespace
} // namespace packer
