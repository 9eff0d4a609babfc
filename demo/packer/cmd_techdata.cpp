// Build step "technical data": the technical-data files of the car
// database (generali.dat, ord.dat, tpms.dat; 98-byte records keyed by the
// vehicle id) from the readable list demo/techdata/techdata.txt, and the
// built documents they name, from demo/infotecn/:
//
//   <kind>/<folder>/index.dat  page descriptions (kind: datigene, manutenz,
//                              datitpm), installed under
//                              plugins/info/infotecn/<kind>/<folder>/ with
//                              the pictures they name, drawn here
//   text/<lang>/*.txt          their text lists, to plugins/info/infotecn/text/<lang>/
//   pages/<lang>/...           ready-made pages of a language (language
//                              documents, the belts index page), to
//                              plugins/info/<lang>/infotecn/...
//   schemi/*.htm               the wiring-scheme pages (an image map over
//                              schema.png, drawn here, and the step pages
//                              index0.htm ... it leads to), installed for
//                              each language under plugins/info/<lang>/infotecn/schemi/
//   faultanalysis/             a step procedure for the fault-analysis pages:
//                              its texts go to plugins/diagnosi/vq/vqe/text/<lang>/;
//                              the description stays a source for the
//                              diagnosis data that pack it
//
// Sources are UTF-8 with "#" comment lines; the tester reads descriptions
// and text lists as Latin-1, so they are written so, without the comments.
//
//   demopack techdata <demo-source-dir> <install-dir>   runs this step alone

#include "core/globals.h"
#include "demo/packer/images.h"
#include "demo/packer/packer.h"
#include "services/techdata.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QMap>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QtMath>

#include <functional>

namespace packer {
namespace {

// Record fields after the vehicle id: offset in the record, width.
struct TechField
{
    const char* name;
    // Counted from the start of the whole record, key included; techRecordBody subtracts the key
    // size.
    int offset;
    // The most Latin-1 bytes a value may take. A value of exactly this width fills the field and
    // leaves no zero byte behind it.
    int width;
};
// The fields follow each other without gaps, from 16, just behind the key, to 92 + 6 = 98, the
// record size. Changing one width means moving every later offset.
constexpr TechField kTechFields[] = {
    {"number", 16, 8}, {"folder", 24, 16}, {"engine", 40, 14}, {"year", 54, 6},
    {"text1", 60, 16}, {"text2", 76, 16}, {"version", 92, 6},
};

// "folder=gc0001 | engine=..." into the record body after the key; a field
// left out stays zero (a number whose first byte is zero reads as -1).
bool techRecordBody(const QStringList& fields, QByteArray* body, QString* error)
{
    *body = QByteArray(techdata::kRecordSize - techdata::kKeySize, '\0');
    // An empty piece, as after a trailing "|", has no known name and is refused. A line without
    // any "|" gives no fields and so an all-zero body.
    for (const QString& field : fields) {
        const QString name = field.section(QLatin1Char('='), 0, 0).trimmed();
        // Takes everything behind the first "=", so "text1=a=b" stores "a=b".
        const QString value = field.section(QLatin1Char('='), 1).trimmed();
        const TechField* match = nullptr;
        for (const TechField& f : kTechFields) {
            if (name == QLatin1String(f.name))
                match = &f;
        }
        // The second test catches a bare "engine": without an "=" the whole text counts as the
        // name and would match the table with an empty value.
        if (!match || !field.contains(QLatin1Char('='))) {
            *error = QStringLiteral("unknown field \"%1\"").arg(field.trimmed());
            return false;
        }
        const QByteArray bytes = value.toLatin1();
        // toLatin1 puts a substitute for characters it cannot hold, so converting back and
        // comparing finds them. The width test keeps a long value from running into the next
        // field.
        if (bytes.size() > match->width || QString::fromLatin1(bytes) != value) {
            *error = QStringLiteral("%1 \"%2\" does not fit %3 Latin-1 characters").arg(name, value).arg(match->width);
            return false;
        }
        // Replaces as many bytes as it inserts, so the body keeps its size. With the 16-byte key,
        // "folder" at offset 24 starts at byte 8 of the body.
        body->replace(match->offset - techdata::kKeySize, bytes.size(), bytes);
    }
    return true;
}

// Reads the whole list into memory before writing, so a bad line stops the step while the
// installed files are still untouched.
bool buildTechRecords(const QString& srcDir, const QString& installDir)
{
    QFile source(srcDir + QStringLiteral("/techdata/techdata.txt"));
    if (!source.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1").arg(source.fileName()));
    const QMap<QString, int> kinds = {{QStringLiteral("generali"), techdata::GeneralData},
                                      {QStringLiteral("ord"), techdata::OrdinaryMaintenance},
                                      {QStringLiteral("tpms"), techdata::TpmsData}};
    // Each kind gets an entry up front, so one without a line in the source is still written, as
    // an empty file.
    QMap<int, QByteArray> files;
    for (const int kind : kinds)
        files.insert(kind, QByteArray());
    int number = 0;
    while (!source.atEnd()) {
        // Counted before blank and comment lines are skipped, so the number in a message matches
        // the line in the source.
        ++number;
        const QString line = QString::fromUtf8(source.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        QStringList parts = line.split(QLatin1Char('|'));
        // simplified() reduces runs of blanks to one, so "ord   A1 " becomes "ord A1" and splits
        // into file and id at the single space.
        const QString head = parts.takeFirst().simplified();
        const QString file = head.section(QLatin1Char(' '), 0, 0);
        const QString id = head.section(QLatin1Char(' '), 1, 1);
        // More than one blank left in the head means a third word, which usually is a forgotten
        // "|"; it is refused and not silently dropped.
        if (!kinds.contains(file) || id.isEmpty() || id.size() > techdata::kKeySize || head.count(QLatin1Char(' ')) > 1)
            return fail(QStringLiteral("%1:%2: expected \"<generali|ord|tpms> <id of up to 16> | <field>=<value> | ...\"")
                            .arg(source.fileName())
                            .arg(number));
        QByteArray body;
        QString error;
        if (!techRecordBody(parts, &body, &error))
            return fail(QStringLiteral("%1:%2: %3").arg(source.fileName()).arg(number).arg(error));
        // Records are appended in source order, without sorting and without a check for an id that
        // appears twice.
        files[kinds.value(file)] += techdata::makeRecord(id, body);
    }
    // Beside each copy of the car database: the plain one and those under
    // the words the start forms choose.
    for (const char* word : {"", "1", "8", "9"}) {
        // The empty word gives the plain db_autod folder; the others give db_autod1, db_autod8 and
        // db_autod9. All four receive the same files.
        const QString folder = installDir + QLatin1Char('/') + strSubDirFiles + strDbDir
            + QStringLiteral("auto/db_autod") + QLatin1String(word);
        if (!QDir().mkpath(folder))
            return fail(QStringLiteral("cannot create %1").arg(folder));
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            QSaveFile out(folder + QLatin1Char('/') + techdata::fileName(it.key()));
            if (!out.open(QIODevice::WriteOnly) || out.write(it.value()) != it.value().size() || !out.commit())
                return fail(QStringLiteral("cannot write %1").arg(out.fileName()));
        }
    }
    return true;
}

// A readable source in UTF-8 as the tester reads it: Latin-1, without the
// comment lines.
bool techLatin1Copy(const QString& from, const QString& to, QByteArray* written = nullptr)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1").arg(from));
    // The result is collected here first, so a character outside Latin-1 on a late line leaves the
    // target file as it was.
    QByteArray out;
    int number = 0;
    while (!in.atEnd()) {
        ++number;
        // readLine keeps the line end, so the source's line ends reach the target unchanged.
        QString line = QString::fromUtf8(in.readLine());
        // Only a "#" in the first column makes a comment; an indented one is copied as text. This
        // holds for the htm pages too.
        if (line.startsWith(QLatin1Char('#')))
            continue;
        const QByteArray bytes = line.toLatin1();
        if (QString::fromLatin1(bytes) != line)
            return fail(QStringLiteral("%1:%2: a character outside Latin-1").arg(from).arg(number));
        out += bytes;
    }
    QSaveFile file(to);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit())
        return fail(QStringLiteral("cannot write %1").arg(to));
    // Set only after the file is committed. buildTechDocuments uses these bytes to find the
    // pictures without reading the file again.
    if (written)
        *written = out;
    return true;
}

// The folders found under the source decide the languages, and each must hold all four lists: one
// missing file fails the step.
bool techCopyTextLists(const QString& from, const QString& to)
{
    const QStringList langs = QDir(from).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    if (langs.isEmpty())
        return fail(QStringLiteral("no language folder in %1").arg(from));
    for (const QString& lang : langs) {
        if (!QDir().mkpath(to + QLatin1Char('/') + lang))
            return fail(QStringLiteral("cannot create %1/%2").arg(to, lang));
        for (const char* name : {"generici.txt", "paragrafi.txt", "parametri.txt", "unita_misura.txt"}) {
            const QString file = QLatin1Char('/') + lang + QLatin1Char('/') + QLatin1String(name);
            if (!techLatin1Copy(from + file, to + file))
                return false;
        }
    }
    return true;
}

// Pictures of the documents, drawn in a few strokes.
using TechPicture = std::function<void(QPainter&, const QRectF&)>;

void techDrawEngine(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(QColor(60, 60, 70), 2));
    p.setBrush(QColor(170, 175, 185));
    const QRectF block(r.left() + r.width() * 0.2, r.top() + r.height() * 0.35, r.width() * 0.6, r.height() * 0.5);
    p.drawRoundedRect(block, 6, 6);
    p.setBrush(QColor(120, 125, 140));
    p.drawRect(QRectF(block.left() + 10, r.top() + r.height() * 0.15, block.width() - 20, r.height() * 0.2));
    p.setBrush(QColor(230, 230, 235));
    for (int i = 0; i < 4; ++i) {
        // The centres lie at 0.15, 0.38, 0.61 and 0.84 of the block's width, which keeps all four
        // circles inside it.
        const double x = block.left() + block.width() * (0.15 + 0.23 * i);
        p.drawEllipse(QPointF(x, block.top() + block.height() * 0.45), block.height() * 0.16, block.height() * 0.16);
    }
    p.setBrush(QColor(50, 50, 55));
    // The radius equals the centre's height above the block's lower edge, so the disc ends level
    // with the block: on the 280 by 120 picture both end at 102.
    p.drawEllipse(QPointF(block.left() - 4, block.bottom() - block.height() * 0.3), block.height() * 0.3,
                  block.height() * 0.3);
}

void techDrawSparkPlug(QPainter& p, const QRectF& r)
{
    const double cx = r.center().x();
    p.setPen(QPen(QColor(60, 60, 70), 2));
    p.setBrush(QColor(240, 240, 235));
    // The pixel offsets and the fractions fit together at height 100: this part ends at 6 + 42 =
    // 48, where the next one starts. Another height would open a gap or an overlap.
    p.drawRoundedRect(QRectF(cx - 8, r.top() + 6, 16, r.height() * 0.42), 5, 5);
    p.setBrush(QColor(150, 150, 160));
    p.drawRect(QRectF(cx - 13, r.top() + r.height() * 0.48, 26, r.height() * 0.16));
    p.setBrush(QColor(190, 190, 195));
    p.drawRect(QRectF(cx - 8, r.top() + r.height() * 0.64, 16, r.height() * 0.2));
    p.drawLine(QPointF(cx, r.top() + r.height() * 0.84), QPointF(cx, r.bottom() - 8));
    p.drawLine(QPointF(cx + 6, r.bottom() - 4), QPointF(cx + 6, r.top() + r.height() * 0.86));
}

void techDrawFilter(QPainter& p, const QRectF& r)
{
    const QRectF can(r.left() + r.width() * 0.3, r.top() + 10, r.width() * 0.4, r.height() - 20);
    p.setPen(QPen(QColor(60, 60, 70), 2));
    p.setBrush(QColor(40, 90, 170));
    p.drawRoundedRect(can, 8, 8);
    p.setPen(QPen(QColor(230, 230, 240), 1));
    // Starts at 1 and stops at 5 to leave the can's own edges free. The width is multiplied before
    // dividing, so the sum stays in floating point; i / 6 alone would be 0.
    for (int i = 1; i < 6; ++i)
        p.drawLine(QPointF(can.left() + can.width() * i / 6, can.top() + 8),
                   QPointF(can.left() + can.width() * i / 6, can.bottom() - 8));
}

void techDrawTyre(QPainter& p, const QRectF& r)
{
    const QPointF c = r.center();
    // The shorter side sets the size, so the wheel stays round and inside a wide picture: 120 *
    // 0.45 = 54 on the 280 by 120 one.
    const double outer = qMin(r.width(), r.height()) * 0.45;
    p.setPen(QPen(QColor(30, 30, 30), 2));
    p.setBrush(QColor(45, 45, 50));
    p.drawEllipse(c, outer, outer);
    p.setBrush(QColor(200, 200, 210));
    p.drawEllipse(c, outer * 0.62, outer * 0.62);
    p.setBrush(QColor(120, 120, 130));
    p.drawEllipse(c, outer * 0.15, outer * 0.15);
    for (int i = 0; i < 5; ++i) {
        QPainterPath spoke;
        const double a = i * 72.0;
        spoke.moveTo(c);
        // Five spokes stand 72 degrees apart and end at 0.58 of the radius, short of the rim
        // disc's edge at 0.62.
        spoke.lineTo(c + QPointF(outer * 0.58 * qCos(qDegreesToRadians(a)), outer * 0.58 * qSin(qDegreesToRadians(a))));
        p.strokePath(spoke, QPen(QColor(120, 120, 130), 4));
    }
    // The valve with its sensor.
    p.setBrush(QColor(220, 60, 40));
    // Spans 0.75 to 0.60 of the radius above the centre, so it crosses the rim's edge at 0.62. It
    // is drawn last to lie on top of both discs.
    p.drawRect(QRectF(c.x() - 3, c.y() - outer * 0.75, 6, outer * 0.15));
}

void techDrawValve(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(QColor(60, 60, 70), 2));
    p.setBrush(QColor(160, 165, 175));
    p.drawRect(QRectF(r.center().x() - 6, r.top() + 8, 12, r.height() * 0.45));
    p.setBrush(QColor(220, 60, 40));
    // At height 100 the stem ends at 53 and this body starts at 50; drawn second, it hides the
    // joint.
    p.drawRoundedRect(QRectF(r.left() + r.width() * 0.25, r.top() + r.height() * 0.5, r.width() * 0.5, r.height() * 0.35),
                      6, 6);
}

// Ties a file name used in the descriptions to its size in pixels and the function that draws it;
// the function gets the full image area as its rectangle.
struct TechPictureEntry
{
    const char* name;
    int width;
    int height;
    TechPicture draw;
};

// To let a description name a new picture, add it here; techWritePicture fails for a name outside
// this table.
const TechPictureEntry kTechPictures[] = {
    {"motore.png", 280, 120, techDrawEngine},
    {"candela.png", 80, 100, techDrawSparkPlug},
    {"filtro.png", 80, 100, techDrawFilter},
    {"pneumatico.png", 280, 120, techDrawTyre},
    {"valvola.png", 80, 100, techDrawValve},
};

bool techWritePicture(const QString& name, const QString& folder)
{
    for (const TechPictureEntry& entry : kTechPictures) {
        // The comparison is exact, case included, unlike the key in front of the name, which
        // techPicturesOf accepts in either case.
        if (name != QLatin1String(entry.name))
            continue;
        QImage image(entry.width, entry.height, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        entry.draw(painter, QRectF(0, 0, entry.width, entry.height));
        // Ends painting before the image is handed on for writing, so no painter is still active
        // on it.
        painter.end();
        return writePng(folder + QLatin1Char('/') + name, image);
    }
    return fail(QStringLiteral("no drawing for the picture %1 of %2").arg(name, folder));
}

// Every picture a description names: the head's and those of picture rows.
QStringList techPicturesOf(const QByteArray& description)
{
    QStringList names;
    for (const QByteArray& raw : description.split('\n')) {
        const QByteArray line = raw.trimmed();
        const int eq = line.indexOf('=');
        // Any key that begins with this word counts, in upper or lower case:
        // "Immagine2=motore.png;" yields "motore.png".
        if (eq < 0 || !line.left(eq).toUpper().startsWith("IMMAGINE"))
            continue;
        QString name = QString::fromLatin1(line.mid(eq + 1));
        // Removes one closing semicolon. Blanks right after the "=" stay in the name, which then
        // would not match the picture table.
        if (name.endsWith(QLatin1Char(';')))
            name.chop(1);
        // A picture named several times in one description is listed, and so drawn, once.
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    return names;
}

bool buildTechDocuments(const QString& srcDir, const QString& installDir)
{
    const QString source = srcDir + QStringLiteral("/infotecn");
    const QString info = installDir + QLatin1Char('/') + strSubDirFiles + QStringLiteral("plugins/info/infotecn");
    for (const char* kind : {"datigene", "manutenz", "datitpm"}) {
        const QDir kindDir(source + QLatin1Char('/') + QLatin1String(kind));
        for (const QString& folder : kindDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            const QString target = info + QLatin1Char('/') + QLatin1String(kind) + QLatin1Char('/') + folder;
            QByteArray description;
            // The order matters: the folder must exist before the copy, and the copy fills the
            // description that the picture loop below reads.
            if (!QDir().mkpath(target)
                || !techLatin1Copy(kindDir.filePath(folder) + QStringLiteral("/index.dat"),
                                   target + QStringLiteral("/index.dat"), &description))
                return fail(QStringLiteral("cannot install the document %1").arg(kindDir.filePath(folder)));
            // The pictures go into the same folder as index.dat, so two documents naming the same
            // one each get their own copy.
            for (const QString& picture : techPicturesOf(description)) {
                if (!techWritePicture(picture, target))
                    return false;
            }
        }
    }
    return techCopyTextLists(source + QStringLiteral("/text"), info + QStringLiteral("/text"))
        && techCopyTextLists(source + QStringLiteral("/faultanalysis/text"),
                             installDir + QLatin1Char('/') + strSubDirFiles + QStringLiteral("plugins/diagnosi/vq/vqe/text"));
}

// The scheme: three boxes (battery, engine control unit, lamp) joined by
// wires, each box where the page's map puts its area.
QImage techSchemePicture()
{
    QImage image(320, 160, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Fixed pixel positions, since the page's image map refers to the same places. Moving a box
    // here means changing its area in the page as well.
    const struct
    {
        QRect box;
        QColor colour;
    } parts[] = {{QRect(10, 20, 100, 60), QColor(200, 60, 50)},
                 {QRect(130, 20, 100, 60), QColor(60, 110, 190)},
                 {QRect(250, 20, 60, 60), QColor(230, 190, 40)}};
    p.setPen(QPen(QColor(40, 40, 40), 3));
    p.drawLine(110, 50, 130, 50);
    p.drawLine(230, 50, 250, 50);
    // The return wire leaves the first box at the bottom, runs along y = 130 below the middle box
    // and rises into the third.
    p.drawLine(60, 80, 60, 130);
    p.drawLine(60, 130, 280, 130);
    p.drawLine(280, 130, 280, 80);
    // Drawn after the wires, so the boxes cover the wire ends at their edges.
    for (const auto& part : parts) {
        p.setPen(QPen(QColor(40, 40, 40), 2));
        p.setBrush(part.colour);
        p.drawRect(part.box);
    }
    // Without text (the packer may run without fonts): the battery's poles,
    // the unit's pins and the lamp's filament.
    p.setPen(QPen(Qt::white, 3));
    p.drawLine(35, 50, 55, 50);
    p.drawLine(45, 40, 45, 60);
    p.drawLine(70, 50, 90, 50);
    // Eight pins 11 pixels apart run from x = 142 to 142 + 77 = 219, inside the middle box, which
    // spans 130 to 230.
    for (int pin = 0; pin < 8; ++pin)
        p.drawLine(142 + pin * 11, 70, 142 + pin * 11, 78);
    p.setBrush(Qt::NoBrush);
    // Centred in the third box: 250 + 30 and 20 + 30. The two diagonals reach 10 pixels each way,
    // about 14 from the centre, and so end on the circle.
    p.drawEllipse(QPoint(280, 50), 14, 14);
    p.drawLine(270, 40, 290, 60);
    p.drawLine(270, 60, 290, 40);
    return image;
}

// Both languages get the same pages and the same picture. A further language needs an entry in the
// list below; a folder in the source does not add one.
bool buildTechSchemes(const QString& srcDir, const QString& installDir)
{
    const QDir source(srcDir + QStringLiteral("/infotecn/schemi"));
    const QStringList pages = source.entryList({QStringLiteral("*.htm")}, QDir::Files, QDir::Name);
    if (pages.isEmpty())
        return fail(QStringLiteral("no scheme page in %1").arg(source.path()));
    for (const char* lang : {"ita", "eng"}) {
        const QString target = installDir + QLatin1Char('/') + strSubDirFiles + QStringLiteral("plugins/info/")
            + QLatin1String(lang) + QStringLiteral("/infotecn/schemi");
        if (!QDir().mkpath(target))
            return fail(QStringLiteral("cannot create %1").arg(target));
        for (const QString& page : pages) {
            if (!techLatin1Copy(source.filePath(page), target + QLatin1Char('/') + page))
                return false;
        }
        // The picture is put beside the pages in each language folder.
        if (!writePng(target + QStringLiteral("/schema.png"), techSchemePicture()))
            return false;
    }
    return true;
}

bool buildTechLanguagePages(const QString& srcDir, const QString& installDir)
{
    const QString source = srcDir + QStringLiteral("/infotecn/pages");
    QDirIterator it(source, {QStringLiteral("*.htm")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString relative = QDir(source).relativeFilePath(from);
        const QString lang = relative.section(QLatin1Char('/'), 0, 0);
        // The first folder is the language and the rest is kept below infotecn: "ita/belts/a.htm"
        // goes to plugins/info/ita/infotecn/belts/a.htm.
        const QString to = installDir + QLatin1Char('/') + strSubDirFiles + QStringLiteral("plugins/info/") + lang
            + QStringLiteral("/infotecn/") + relative.section(QLatin1Char('/'), 1);
        // Pages may lie at any depth, so the parent folder is made for each file before copying.
        if (!QDir().mkpath(QFileInfo(to).absolutePath()) || !techLatin1Copy(from, to))
            return fail(QStringLiteral("cannot install %1").arg(from));
    }
    return true;
}

// Stops at the first part that fails; what earlier parts installed stays. The language pages come
// last, so one with the same target path as a scheme page replaces it.
bool buildTechData(const QString& srcDir, const QString& installDir)
{
    return buildTechRecords(srcDir, installDir) && buildTechDocuments(srcDir, installDir)
        && buildTechSchemes(srcDir, installDir) && buildTechLanguagePages(srcDir, installDir);
}

const BuildStepRegistrar techDataStep("technical data", 36, buildTechData);

// Runs the same function as the build step, so both give the same files. The exit code is 2 for a
// wrong number of arguments, 1 for a failed build and 0 for success.
const CommandRegistrar techDataCommand("techdata", "<demo-source-dir> <install-dir>", [](const QStringList& args) {
    if (args.size() != 2) {
        fail(QStringLiteral("usage: techdata <demo-source-dir> <install-dir>"));
        return 2;
    }
    // Relative arguments are resolved against the current directory here, before any path is built
    // from them.
    return buildTechData(QDir(args.at(0)).absolutePath(), QDir(args.at(1)).absolutePath()) ? 0 : 1;
});

} // namespace
} // namespace packer
