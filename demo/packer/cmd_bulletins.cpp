// Build step "repair bulletins": the bulletins of demo/bulletins/ with
// their index per system and their text catalogues, into
// plugins/diagnosi/infoservice/ of the installation, and the pictures they
// show, drawn into its images/ folder. Bulletins and indexes are copied as
// they are (a damaged one on purpose among them); the catalogues' UTF-8
// sources are written in Latin-1, as the tester reads catalogues of a
// language that names no codec.
//
//   demopack bulletins <demo-source-dir> <install-dir>

#include "demo/packer/images.h"
#include "demo/packer/packer.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSaveFile>

namespace packer {
namespace {

bool bulletinWrite(const QString& path, const QByteArray& bytes)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return fail(QStringLiteral("cannot write %1").arg(path));
    return true;
}

// A fuel pump seen from the side: wide enough to be shrunk on the page.
QImage bulletinPump()
{
    QImage image(100, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 60), 2));
    p.setBrush(QColor(120, 150, 200));
    p.drawRoundedRect(QRectF(10, 8, 60, 24), 6, 6);
    p.setBrush(QColor(200, 200, 210));
    p.drawRect(QRectF(70, 14, 24, 12));
    p.drawLine(QPointF(2, 20), QPointF(10, 20));
    return image;
}

// The engine warning lamp, small enough to keep its size.
QImage bulletinLamp()
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 170, 0), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(10, 4, 20, 12));
    p.drawLine(QPointF(6, 10), QPointF(10, 10));
    p.drawLine(QPointF(30, 10), QPointF(34, 10));
    return image;
}

bool buildBulletins(const QString& srcDir, const QString& installDir)
{
    const QDir source(srcDir + QStringLiteral("/bulletins"));
    const QString target = installDir + QStringLiteral("/plugins/diagnosi/infoservice");
    if (!QDir().mkpath(target + QStringLiteral("/images")))
        return fail(QStringLiteral("cannot create %1").arg(target));
    const QStringList files = source.entryList({QStringLiteral("*.xml"), QStringLiteral("*.ifs"),
                                                QStringLiteral("*.txt")},
                                               QDir::Files, QDir::Name);
    if (files.isEmpty())
        return fail(QStringLiteral("no bulletins in %1").arg(source.path()));
    for (const QString& name : files) {
        QFile in(source.filePath(name));
        if (!in.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read %1").arg(in.fileName()));
        QByteArray bytes = in.readAll();
        if (name.endsWith(QLatin1String(".txt")))
            bytes = QString::fromUtf8(bytes).toLatin1();
        if (!bulletinWrite(target + QLatin1Char('/') + name, bytes))
            return false;
    }
    return writePng(target + QStringLiteral("/images/pompa.png"), bulletinPump())
        && writePng(target + QStringLiteral("/images/spia.png"), bulletinLamp());
}

const BuildStepRegistrar bulletinsStep("repair bulletins", 37, buildBulletins);
const CommandRegistrar bulletinsCommand("bulletins", "<demo-source-dir> <install-dir>", [](const QStringList& args) {
    if (args.size() != 2)
        return 2;
    return buildBulletins(args[0], args[1]) ? 0 : 1;
});

} // namespace
} // namespace packer
