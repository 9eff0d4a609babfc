/*
 * Turns the line-based description into nine buffers of fixed-length records and saves them as
 * files. The parser builds a tree of makers, fuels, models, versions and systems, hanging each new
 * entry on the last one of the level above, with texts already padded to their field widths. The
 * writer then walks the tree once and appends to the buffers side by side, so the size of a child
 * buffer at the moment its parent is written is the byte offset of the first child. No file is
 * touched until the whole description has parsed and the offsets are known to fit.
 */
#include "demo/packer/vehicledb_writer.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSaveFile>
#include <QSet>

#include <memory>
#include <vector>

namespace vehicledb {
namespace {

// The largest offset that offsetField can write in its eight characters; a longer one would shift
// everything behind it in the record.
constexpr qint64 kMaxOffset = 99999999; // 8 decimal digits

// Text and Number are filled up on the right with the pad byte, ZeroNumber on the left with zeros:
// 42 in a field of five is "42" and three NULs as a Number, "00042" as a ZeroNumber.
enum class Kind { Text, Number, ZeroNumber };
struct FieldSpec {
    int offset;
    int width;
    Kind kind;
};

// Control-unit records (tabCentr.dat, idRiga_Scan.dat), 277 bytes.
const QMap<QString, FieldSpec>& ecuFields()
{
    // Bytes 163 to 180 and 229 to 244 have no key and stay NUL. sys and systext name the same five
    // bytes; fillRecord goes through the keys in sorted order, so when a line gives both, systext
    // is written last and stays.
    static const QMap<QString, FieldSpec> fields = {
        {"maker", {0, 14, Kind::Text}},       {"name", {14, 16, Kind::Text}},
        {"version", {30, 16, Kind::Text}},    {"pn", {46, 15, Kind::Text}},
        {"text61", {61, 15, Kind::Text}},     {"sys", {76, 5, Kind::ZeroNumber}},
        {"variant", {81, 2, Kind::Text}},     {"mux", {83, 16, Kind::Text}},
        {"motor", {99, 7, Kind::Text}},       {"errlist", {106, 3, Kind::Text}},
        {"connpos", {109, 3, Kind::Text}},    {"connpos2", {112, 3, Kind::Text}},
        {"posimage", {115, 16, Kind::Text}},  {"connimage", {131, 16, Kind::Text}},
        {"text147", {147, 16, Kind::Text}},   {"release", {181, 16, Kind::Text}},
        {"cable", {197, 16, Kind::Text}},     {"type", {213, 16, Kind::Text}},
        {"scan", {245, 16, Kind::Number}},    {"note", {261, 16, Kind::Text}},
        // The system number as a text written as given (no zero padding),
        // for units whose rules compare the exact text.
        {"systext", {76, 5, Kind::Text}},
    };
    return fields;
}

// Wiring-scheme records (schemi.dat), 178 bytes. The fourth identity text
// shares its last byte with the first identity text, so it keeps at most five
// characters and its NUL.
const QMap<QString, FieldSpec>& schemeFields()
{
    // Bytes 145 to 160 have no key here because writeDatabase puts the car identifier there. Byte
    // 51 has none either and stays NUL.
    static const QMap<QString, FieldSpec> fields = {
        {"data", {0, 46, Kind::Text}},      {"motor", {46, 5, Kind::Text}},
        {"maker", {52, 14, Kind::Text}},    {"name", {66, 16, Kind::Text}},
        {"version", {82, 16, Kind::Text}},  {"pn", {98, 15, Kind::Text}},
        {"data2", {113, 32, Kind::Text}},   {"data3", {161, 8, Kind::Text}},
        {"code", {169, 6, Kind::Text}},     {"system", {175, 3, Kind::ZeroNumber}},
    };
    return fields;
}

// text and cable are kept at their full widths of 80 and 16 bytes, padded with NUL, and each entry
// of ecus is a finished 277-byte record, so the writer only has to join them.
struct System {
    int number = 0;
    QByteArray text;
    QByteArray cable;
    std::vector<QByteArray> ecus;
};
struct Version {
    QByteArray name;
    QByteArray id;
    QByteArray numbers[3]; // second to fourth, already formatted or empty
    // With idvet=no the version is left out of TabIDVet.dat but still gets its row in tabVer.dat.
    bool inIdVet = true;
    std::vector<System> systems;
    std::vector<QByteArray> schemes; // car identifier filled in when written
};
struct Model {
    QByteArray name;
    std::vector<Version> versions;
};
struct Fuel {
    int code = 0;
    std::vector<Model> models;
};
struct Maker {
    QByteArray name;
    QByteArray code;
    std::vector<Fuel> fuels;
};

// Good for one description: the line counter, the identifiers seen and the results are not reset
// when parse starts. The first error ends the parse, and makers and scanRows then hold only what
// came before it.
class Parser
{
public:
    bool parse(const QByteArray& description);
    QString error;
    std::vector<Maker> makers;
    std::vector<QByteArray> scanRows;

private:
    bool fail(const QString& message)
    {
        error = QStringLiteral("line %1: %2").arg(lineNo).arg(message);
        return false;
    }
    bool toLatin1(const QString& text, QByteArray& out);
    bool put(QByteArray& record, const FieldSpec& field, const QString& key, const QString& value,
             char pad = '\0');
    bool splitPairs(const QStringList& parts, int from, QMap<QString, QString>& pairs);
    bool fillRecord(QByteArray& record, const QMap<QString, FieldSpec>& specs,
                    const QMap<QString, QString>& pairs);
    bool number(const QString& key, const QString& value, int width, QByteArray& out,
                bool zeroPad = true);
    Version* currentVersion();

    int lineNo = 0;
    // Identifiers padded to 16 bytes, collected over the whole description and not per maker,
    // since the written rows refer to a version by this identifier alone.
    QSet<QByteArray> carIds;
};

// The check comes first because QString::toLatin1 reports no error for a character it cannot
// represent. One character then gives exactly one byte, which lets put compare the byte count with
// the field width.
bool Parser::toLatin1(const QString& text, QByteArray& out)
{
    for (QChar c : text) {
        if (c.unicode() > 0xFF)
            return fail(QStringLiteral("\"%1\" is not a single-byte text").arg(text));
    }
    out = text.toLatin1();
    return true;
}

// Accepts zero and up; an empty value is no number and is refused. Padding never cuts, so a value
// that is too long shows up in the size check afterwards: with width 3, 7 becomes "007" and 1234
// is refused.
bool Parser::number(const QString& key, const QString& value, int width, QByteArray& out,
                    bool zeroPad)
{
    bool ok = false;
    const qlonglong n = value.toLongLong(&ok);
    if (!ok || n < 0)
        return fail(QStringLiteral("%1: \"%2\" is not a non-negative number").arg(key, value));
    out = QByteArray::number(n);
    if (zeroPad)
        out = out.rightJustified(width, '0');
    if (out.size() > width)
        return fail(QStringLiteral("%1: %2 needs more than %3 digits").arg(key).arg(n).arg(width));
    return true;
}

// Writes one value over the whole width of its field. A text may fill the field to the last byte,
// and then no pad byte or NUL follows it.
bool Parser::put(QByteArray& record, const FieldSpec& field, const QString& key,
                 const QString& value, char pad)
{
    QByteArray bytes;
    if (field.kind == Kind::Text) {
        if (!toLatin1(value, bytes))
            return false;
        if (bytes.size() > field.width)
            return fail(QStringLiteral("%1: \"%2\" is longer than %3 characters")
                            .arg(key, value).arg(field.width));
    } else {
        if (!number(key, value, field.width, bytes, field.kind == Kind::ZeroNumber))
            return false;
    }
    // The bytes are at most field.width long here, so after padding they replace exactly as many
    // as they take. The record keeps its length and the offsets of the other fields stay true.
    bytes = bytes.leftJustified(field.width, pad);
    record.replace(field.offset, field.width, bytes);
    return true;
}

// from is 1 where the first part is a name or number and 0 where the line has only pairs. Empty
// parts are skipped. Keys are compared in lower case, so PN=1 and pn=2 on one line count as given
// twice.
bool Parser::splitPairs(const QStringList& parts, int from, QMap<QString, QString>& pairs)
{
    for (int i = from; i < parts.size(); ++i) {
        const QString part = parts.at(i).trimmed();
        if (part.isEmpty())
            continue;
        const int eq = part.indexOf(QLatin1Char('='));
        // Refuses a part without an equals sign (-1) as well as one with nothing before it (0).
        // Only the first sign divides, so "note=a=b" gives note the value "a=b"; an empty value is
        // accepted.
        if (eq <= 0)
            return fail(QStringLiteral("\"%1\" is not key=value").arg(part));
        const QString key = part.left(eq).trimmed().toLower();
        if (pairs.contains(key))
            return fail(QStringLiteral("%1 given twice").arg(key));
        pairs.insert(key, part.mid(eq + 1).trimmed());
    }
    return true;
}

// Fields the line does not mention keep the bytes the caller filled the record with. One unknown
// key refuses the line, so a mistyped field name cannot go unnoticed.
bool Parser::fillRecord(QByteArray& record, const QMap<QString, FieldSpec>& specs,
                        const QMap<QString, QString>& pairs)
{
    for (auto it = pairs.cbegin(); it != pairs.cend(); ++it) {
        if (!specs.contains(it.key()))
            return fail(QStringLiteral("unknown field %1").arg(it.key()));
        if (!put(record, specs.value(it.key()), it.key(), it.value()))
            return false;
    }
    return true;
}

// Looks only at the last entry of each level. After a new maker, fuel or model line it is null
// until a version follows, even when earlier makers have versions. The pointer goes into a vector
// and holds only until the next version is added there.
Version* Parser::currentVersion()
{
    if (makers.empty() || makers.back().fuels.empty() || makers.back().fuels.back().models.empty()
        || makers.back().fuels.back().models.back().versions.empty())
        return nullptr;
    return &makers.back().fuels.back().models.back().versions.back();
}

// A line is a keyword, a blank, and parts divided by bars. "version ABC | id=X1 | n2=5" gives the
// keyword "version", the positional text "ABC" and the pairs id and n2. Only a blank ends the
// keyword, a tab does not, and a value cannot contain a bar.
bool Parser::parse(const QByteArray& description)
{
    const QStringList lines = QString::fromUtf8(description).split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        // Counted before blank lines and comments are skipped, so a message names the line as an
        // editor numbers it.
        ++lineNo;
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const int space = line.indexOf(QLatin1Char(' '));
        const QString keyword = (space < 0 ? line : line.left(space)).toLower();
        const QStringList parts = (space < 0 ? QString() : line.mid(space + 1)).split(QLatin1Char('|'));
        const QString positional = parts.value(0).trimmed();
        QMap<QString, QString> pairs;

        if (keyword == QLatin1String("maker")) {
            if (!splitPairs(parts, 1, pairs))
                return false;
            Maker maker;
            // A scratch record that serves to check and pad the two texts. Its 48 bytes are 22 for
            // the code, 18 for the name and 8 for the offset, which writeDatabase appends itself.
            // A maker without a code gets 22 blanks.
            QByteArray rec(48, ' ');
            if (positional.isEmpty())
                return fail(QStringLiteral("maker without a name"));
            if (!put(rec, {22, 18, Kind::Text}, "name", positional, ' ')
                || !put(rec, {0, 22, Kind::Text}, "code", pairs.value("code"), ' '))
                return false;
            pairs.remove("code");
            if (!pairs.isEmpty())
                return fail(QStringLiteral("unknown field %1").arg(pairs.firstKey()));
            maker.code = rec.left(22);
            maker.name = rec.mid(22, 18);
            makers.push_back(maker);
        } else if (keyword == QLatin1String("fuel")) {
            if (makers.empty())
                return fail(QStringLiteral("fuel before any maker"));
            // One digit only, since tabCarb.dat holds the code as a single character.
            if (positional.size() != 1 || !positional.at(0).isDigit())
                return fail(QStringLiteral("a fuel code is one digit"));
            if (parts.size() > 1)
                return fail(QStringLiteral("fuel takes no fields"));
            Fuel fuel;
            fuel.code = positional.at(0).digitValue();
            makers.back().fuels.push_back(fuel);
        } else if (keyword == QLatin1String("model")) {
            if (makers.empty() || makers.back().fuels.empty())
                return fail(QStringLiteral("model before any fuel"));
            if (positional.isEmpty() || parts.size() > 1)
                return fail(QStringLiteral("model takes one name and no fields"));
            QByteArray rec(31, ' ');
            if (!put(rec, {0, 31, Kind::Text}, "name", positional, ' '))
                return false;
            Model model;
            model.name = rec;
            makers.back().fuels.back().models.push_back(model);
        } else if (keyword == QLatin1String("version")) {
            if (makers.empty() || makers.back().fuels.empty()
                || makers.back().fuels.back().models.empty())
                return fail(QStringLiteral("version before any model"));
            if (positional.isEmpty())
                return fail(QStringLiteral("version without a name"));
            if (!splitPairs(parts, 1, pairs))
                return false;
            Version version;
            QByteArray rec(18, ' ');
            if (!put(rec, {0, 18, Kind::Text}, "name", positional, ' '))
                return false;
            version.name = rec;
            // take removes a key as it is used, so whatever is still in pairs at the end of the
            // branch is a field this keyword does not know.
            const QString id = pairs.take("id");
            if (id.isEmpty())
                return fail(QStringLiteral("version without id"));
            QByteArray idRec(16, '\0');
            if (!put(idRec, {0, 16, Kind::Text}, "id", id))
                return false;
            // Systems, schemes and the TabIDVet.dat row carry this identifier as their link to the
            // version, so two versions must not share one.
            if (carIds.contains(idRec))
                return fail(QStringLiteral("car id %1 used twice").arg(id));
            carIds.insert(idRec);
            version.id = idRec;
            const char* numberKeys[] = {"n2", "n3", "n4"};
            for (int i = 0; i < 3; ++i) {
                // A number that is not given leaves its entry empty, which is written as eight
                // NULs; n2=0 is written as "00000000" and so stays distinct from it.
                if (pairs.contains(numberKeys[i])
                    && !number(numberKeys[i], pairs.take(numberKeys[i]), 8, version.numbers[i]))
                    return false;
            }
            if (pairs.contains("idvet")) {
                const QString v = pairs.take("idvet").toLower();
                if (v != QLatin1String("yes") && v != QLatin1String("no"))
                    return fail(QStringLiteral("idvet is yes or no"));
                version.inIdVet = v == QLatin1String("yes");
            }
            if (!pairs.isEmpty())
                return fail(QStringLiteral("unknown field %1").arg(pairs.firstKey()));
            makers.back().fuels.back().models.back().versions.push_back(version);
        } else if (keyword == QLatin1String("system")) {
            Version* version = currentVersion();
            if (!version)
                return fail(QStringLiteral("system before any version"));
            if (!splitPairs(parts, 1, pairs))
                return false;
            System system;
            QByteArray num;
            // Only checks that the number lies between 0 and 999; the digits in num are not used,
            // and writeDatabase formats system.number again.
            if (!number("system", positional, 3, num))
                return false;
            system.number = positional.toInt();
            // Laid out like a whole tabVett.dat row: 16 bytes identifier, 3 number, 80 text, 16
            // cable and 8 offset make 123. Only text and cable are taken from it.
            QByteArray rec(123, '\0');
            if (!put(rec, {19, 80, Kind::Text}, "text", pairs.take("text"))
                || !put(rec, {99, 16, Kind::Text}, "cable", pairs.take("cable")))
                return false;
            if (!pairs.isEmpty())
                return fail(QStringLiteral("unknown field %1").arg(pairs.firstKey()));
            system.text = rec.mid(19, 80);
            system.cable = rec.mid(99, 16);
            version->systems.push_back(system);
        } else if (keyword == QLatin1String("ecu")) {
            Version* version = currentVersion();
            if (!version || version->systems.empty())
                return fail(QStringLiteral("ecu before any system"));
            if (!splitPairs(parts, 0, pairs))
                return false;
            // Only a missing type gets the dashes; "type=" with nothing behind it leaves the field
            // all NUL.
            if (!pairs.contains("type"))
                pairs.insert("type", QStringLiteral("- - -"));
            QByteArray rec(277, '\0');
            if (!fillRecord(rec, ecuFields(), pairs))
                return false;
            version->systems.back().ecus.push_back(rec);
        } else if (keyword == QLatin1String("scheme")) {
            Version* version = currentVersion();
            if (!version)
                return fail(QStringLiteral("scheme before any version"));
            if (!splitPairs(parts, 0, pairs))
                return false;
            if (!pairs.contains("system"))
                return fail(QStringLiteral("scheme without system"));
            QByteArray rec(178, '\0');
            if (!fillRecord(rec, schemeFields(), pairs))
                return false;
            version->schemes.push_back(rec);
        } else if (keyword == QLatin1String("scan")) {
            if (positional.isEmpty())
                return fail(QStringLiteral("scan row without identifier"));
            if (!splitPairs(parts, 1, pairs))
                return false;
            if (pairs.contains("scan"))
                return fail(QStringLiteral("the scan row identifier follows the keyword"));
            // The identifier goes through the same field table as the pairs, where scan is a
            // Number of 16 bytes, so it must be digits and not a name. Scan rows belong to no
            // maker or version and may stand anywhere in the description.
            pairs.insert("scan", positional);
            if (!pairs.contains("type"))
                pairs.insert("type", QStringLiteral("- - -"));
            QByteArray rec(277, '\0');
            if (!fillRecord(rec, ecuFields(), pairs))
                return false;
            scanRows.push_back(rec);
        } else {
            return fail(QStringLiteral("unknown keyword %1").arg(keyword));
        }
    }
    return true;
}

// 277 becomes "00000277". A larger number than fits is not cut but makes the field longer, which
// is why writeDatabase checks the buffer sizes before it saves.
QByteArray offsetField(qint64 offset)
{
    return QByteArray::number(offset).rightJustified(8, '0');
}

} // namespace

QStringList databaseFileNames()
{
    return {QStringLiteral("tabMarca.dat"), QStringLiteral("tabCarb.dat"),
            QStringLiteral("tabModel.dat"), QStringLiteral("tabVer.dat"),
            QStringLiteral("TabIDVet.dat"), QStringLiteral("tabVett.dat"),
            QStringLiteral("tabCentr.dat"), QStringLiteral("schemi.dat"),
            QStringLiteral("idRiga_Scan.dat")};
}

bool writeDatabase(const QByteArray& description, const QString& outDir, QString* error)
{
    auto setError = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    Parser parser;
    if (!parser.parse(description))
        return setError(parser.error);

    QByteArray marca, carb, model, ver, idvet, vett, centr, schemi, scan;
    // Each parent row takes the child buffer's size before its own children are appended. If the
    // first system has two control units, its offset is 00000000 and that of the second system is
    // 00000554, two records of 277 bytes on. A parent without children gets the offset at which
    // the next parent's children begin, and no count of children is written.
    for (const Maker& mk : parser.makers) {
        marca += mk.code + mk.name + offsetField(carb.size());
        for (const Fuel& fu : mk.fuels) {
            carb += char('0' + fu.code);
            carb += ' ';
            carb += offsetField(model.size());
            for (const Model& mo : fu.models) {
                model += mo.name + offsetField(ver.size());
                for (const Version& ve : mo.versions) {
                    // The row has 66 bytes: 18 for the name, 8 for the offset into tabVett.dat,
                    // three numbers of 8 and 16 for the identifier.
                    QByteArray rec = ve.name + offsetField(vett.size());
                    for (const QByteArray& n : ve.numbers)
                        rec += n.isEmpty() ? QByteArray(8, '\0') : n;
                    rec += ve.id;
                    ver += rec;
                    if (ve.inIdVet) {
                        // This row repeats the names of maker, model and version and the fuel in
                        // two digits, 85 bytes in all, and holds no offset.
                        idvet += ve.id + mk.name + QByteArray::number(fu.code).rightJustified(2, '0')
                                 + mo.name + ve.name;
                    }
                    for (const System& sy : ve.systems) {
                        vett += ve.id + QByteArray::number(sy.number).rightJustified(3, '0')
                                + sy.text + sy.cable + offsetField(centr.size());
                        for (const QByteArray& ecu : sy.ecus)
                            centr += ecu;
                    }
                    // A copy, because the identifier is written into the record and the version is
                    // const. The replacement is 16 bytes for 16, so the record stays at 178.
                    for (QByteArray sc : ve.schemes) {
                        sc.replace(145, 16, ve.id);
                        schemi += sc;
                    }
                }
            }
        }
    }
    for (const QByteArray& row : parser.scanRows)
        scan += row;

    // A buffer only grows, so its final size is at least as large as every offset taken from it.
    // The other four buffers are not listed because no record holds an offset into them.
    for (qint64 size : {carb.size(), model.size(), ver.size(), vett.size(), centr.size()}) {
        if (size > kMaxOffset)
            return setError(QStringLiteral("the database is too large for 8-digit offsets"));
    }

    if (!QDir().mkpath(outDir))
        return setError(QStringLiteral("cannot create %1").arg(outDir));
    // Paired by index with databaseFileNames(), so both lists must keep the same order and length.
    const QByteArray* contents[] = {&marca, &carb, &model, &ver, &idvet, &vett, &centr, &schemi, &scan};
    const QStringList names = databaseFileNames();
    for (int i = 0; i < names.size(); ++i) {
        // QSaveFile writes to a temporary file and replaces the target only at commit, so a file
        // whose writing fails keeps its former content.
        QSaveFile file(QDir(outDir).filePath(names.at(i)));
        if (!file.open(QIODevice::WriteOnly) || file.write(*contents[i]) != contents[i]->size()
            || !file.commit())
            return setError(QStringLiteral("cannot write %1").arg(file.fileName()));
    }
    return true;
}

bool writeDatabaseFile(const QString& descriptionPath, const QString& outDir, QString* error)
{
    QFile file(descriptionPath);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1").arg(descriptionPath);
        return false;
    }
    const bool ok = writeDatabase(file.readAll(), outDir, error);
    if (!ok && error)
        *error = descriptionPath + QStringLiteral(": ") + *error;
    return ok;
}

} // namespace vehicledb
