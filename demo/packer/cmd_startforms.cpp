// Build step "start forms": what the product choice, the category menu and
// the start form need beyond their descriptions: every UI description and
// ini file of the default configuration directory also in the configuration
// directory of each product the start form can switch to (a file under
// ui/<directory>/ replaces the common one there), the list backgrounds, the
// vehicle databases under the words of those products, and a sample vehicle
// history.

#include "core/globals.h"
#include "demo/packer/images.h"
#include "demo/packer/packer.h"
#include "demo/packer/vehicledb_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QSaveFile>
#include <QTextStream>

namespace packer {
namespace {

// The configuration directories the start forms name.
const char* const kProductDirectories[] = {"510_configuration", "520_configuration", "540_configuration",
                                           "550_configuration", "580_configuration", "590_configuration"};

bool copyStartFile(const QString& from, const QString& to)
{
    QFile in(from);
    QSaveFile out(to);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1").arg(from));
    const QByteArray bytes = in.readAll();
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return fail(QStringLiteral("cannot write %1").arg(to));
    return true;
}

bool fillProductDirectories(const QString& srcDir, const QString& installDir)
{
    const QDir common(installDir + QStringLiteral("/default_configuration"));
    const QStringList files = common.entryList(QDir::Files, QDir::Name);
    if (files.isEmpty())
        return fail(QStringLiteral("%1 is empty").arg(common.path()));
    for (const char* name : kProductDirectories) {
        const QString target = installDir + QLatin1Char('/') + QLatin1String(name);
        if (!QDir().mkpath(target))
            return fail(QStringLiteral("cannot create %1").arg(target));
        for (const QString& file : files) {
            const QString own = srcDir + QStringLiteral("/ui/") + QLatin1String(name) + QLatin1Char('/') + file;
            const bool ok = QFileInfo::exists(own) ? packUiDescription(own, target + QLatin1Char('/') + file)
                                                   : copyStartFile(common.filePath(file), target + QLatin1Char('/') + file);
            if (!ok)
                return false;
        }
    }
    return true;
}

QImage startListBackground(const QColor& top, const QColor& bottom, const QColor& mark)
{
    QImage image(320, 240, QImage::Format_ARGB32);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, 0, image.height());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    p.fillRect(image.rect(), gradient);
    // A light band on the right, so a list over it stays readable.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(mark);
    p.drawEllipse(QPoint(300, 210), 70, 70);
    return image;
}

bool drawStartFormPictures(const QString& installDir)
{
    const QString start = installDir + QStringLiteral("/plugins/initfendra/img320");
    const QString product = installDir + QStringLiteral("/plugins/selprod/img320");
    if (!QDir().mkpath(start) || !QDir().mkpath(product))
        return fail(QStringLiteral("cannot create the picture folders"));
    return writePng(start + QStringLiteral("/a_pvd-s.png"),
                    startListBackground(QColor(246, 248, 252), QColor(214, 224, 240), QColor(190, 206, 232)))
        && writePng(start + QStringLiteral("/a_pv-s.png"),
                    startListBackground(QColor(250, 250, 246), QColor(232, 228, 206), QColor(220, 210, 170)))
        && writePng(product + QStringLiteral("/a_sv-s.png"),
                    startListBackground(QColor(246, 252, 246), QColor(212, 236, 214), QColor(180, 220, 186)));
}

// The products' databases under the words of the changes of product: cars
// under every edition's word, trucks and motorbikes under theirs.
bool writeDatabases(const QString& srcDir, const QString& installDir)
{
    static const struct {
        const char* source;
        const char* folder;
        const char* word;
    } databases[] = {
        {"auto.txt", "auto", "1"},   {"auto.txt", "auto", "2"},     {"auto.txt", "auto", "4"},
        {"auto.txt", "auto", "5"},   {"camion.txt", "camion", "8"}, {"moto.txt", "moto", "9"},
    };
    for (const auto& db : databases) {
        const QString target = installDir + QLatin1Char('/') + strDbDir + QLatin1String(db.folder)
                               + QStringLiteral("/db_autod") + QLatin1String(db.word);
        QString error;
        if (!vehicledb::writeDatabaseFile(srcDir + QStringLiteral("/vehicledb/") + QLatin1String(db.source), target,
                                          &error))
            return fail(error);
    }
    return true;
}

bool buildStartForms(const QString& srcDir, const QString& installDir)
{
    return fillProductDirectories(srcDir, installDir) && drawStartFormPictures(installDir)
        && writeDatabases(srcDir, installDir)
        && copyStartFile(srcDir + QStringLiteral("/history/last50cr.dat"), installDir + QStringLiteral("/last50cr.dat"));
}

// After the UI step (60), so every description is there to be copied.
const BuildStepRegistrar startFormsStep("start forms", 62, buildStartForms);

} // namespace
} // namespace packer
