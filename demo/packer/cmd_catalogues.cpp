// Text catalogues of the demo installation.
//
// demo/text/catalogues.list names every catalogue: its layout, how it is
// packed, its readable source under demo/text/ and where it goes in the
// installation. Sources are UTF-8 lines "code;short;long" (or plain lines
// for catalogues counted by line number); the packer encodes them in the
// language's codec, lays fixed-width catalogues out in records and writes
// them plain, compressed or scrambled. See demo/README.md.
//
//   demopack catalogues <demo-source-dir> <install-dir>

#include "demo/packer/packer.h"

#include "core/util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTextStream>

#include <map>
#include <optional>

namespace {

// Turns readable UTF-8 text sources into the catalogue files of an installation, as a manifest
// directs. packCatalogues reads the manifest whole, then takes each entry, once per language where
// its paths contain <lang>, through readSource, layOut and writeTarget. Layout and packing are
// independent choices: layOut only shapes the bytes, writeTarget only stores them. The first
// failure is reported through packer::fail and ends the run, with the targets already written left
// in place. The struct gives the byte widths from which layOut builds and pads one fixed-width
// record.
struct FixedLayout
{
    // Bytes of a whole record, newline included. It must hold 8 code digits, a separator,
    // shortWidth, longWidth and the newline, since layOut pads up to it but does not cut:
    // parstates needs 8 + 1 + 26 + 71 + 1 = 107.
    int recordWidth;
    int shortWidth;   // field width; the text holds one byte less
    int longWidth;    // 0: no long text
    // Number base of the code; it decides which digits parseCode accepts and by which values the
    // order is checked.
    int base;
};

// Record layouts of the fixed-width readers. The field separator is ";",
// so a record also reads as a "code;short;..." line.
const std::map<QString, FixedLayout>& fixedLayouts()
{
    static const std::map<QString, FixedLayout> table = {
        {QStringLiteral("errors"), {82, 71, 0, 16}},
        {QStringLiteral("makers"), {81, 70, 0, 16}},  // width told by the first line
        {QStringLiteral("parstates"), {107, 26, 71, 10}},
        {QStringLiteral("tipoatt"), {13, 2, 0, 10}},
        {QStringLiteral("isto"), {33, 21, 2, 10}},
    };
    return table;
}

struct Entry
{
    QString layout;
    QString pack;
    // Relative to the text folder, while target is relative to the installation; either may
    // contain <lang>.
    QString source;
    QString target;
    // Kept so that an unknown codec, found only while packing, can still be reported at the
    // entry's place in the manifest.
    int line;
};

struct Manifest
{
    QStringList languages;
    // Keyed by language; one without a codec here is encoded in ISO-8859-1.
    std::map<QString, QString> codecs;
    QList<Entry> entries;
};

bool failAt(const QString& where, int line, const QString& message)
{
    return packer::fail(QStringLiteral("%1:%2: %3").arg(where).arg(line).arg(message));
}

std::optional<Manifest> readManifest(const QString& path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        packer::fail(QStringLiteral("cannot read %1").arg(path));
        return std::nullopt;
    }
    Manifest manifest;
    int lineNumber = 0;
    const QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        ++lineNumber;
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Only blanks part the words, so a path in the manifest cannot contain one.
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // A later languages line replaces the earlier list. Entries may stand above the languages
        // and codec lines, as packing starts only when the whole manifest has been read.
        if (words[0] == QLatin1String("languages")) {
            manifest.languages = words.mid(1);
        } else if (words[0] == QLatin1String("codec") && words.size() == 3) {
            manifest.codecs[words[1]] = words[2];
        } else if (words.size() == 4) {
            manifest.entries.append({words[0], words[1], words[2], words[3], lineNumber});
        } else {
            failAt(path, lineNumber, QStringLiteral("expected <layout> <pack> <source> <target>"));
            return std::nullopt;
        }
    }
    return manifest;
}

// A code as the readers take it; false when it is not a plain number.
bool parseCode(const QString& text, int base, qint64* code)
{
    const QString t = text.trimmed();
    // In base 16 toLongLong would take a 0x prefix, but layOut copies the code's text into the
    // record as it stands, so the prefix is refused.
    if (t.isEmpty() || t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        return false;
    bool ok = false;
    *code = t.toLongLong(&ok, base);
    return ok;
}

struct SourceLine
{
    // Counted from 1 over the whole source, skipped lines included, so that messages point to the
    // right place in it.
    int number;
    QString text;
};

std::optional<QList<SourceLine>> readSource(const QString& path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        packer::fail(QStringLiteral("cannot read %1").arg(path));
        return std::nullopt;
    }
    QList<SourceLine> out;
    const QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString text = lines[i];
        if (text.endsWith(QLatin1Char('\r')))
            text.chop(1);
        if (text.trimmed().isEmpty() || text.startsWith(QLatin1Char('#')))
            continue;
        out.append({i + 1, text});
    }
    return out;
}

// Refuses text the codec cannot represent, where fromUnicode alone would put in substitute
// characters; bytes is then left as it was.
bool encode(QTextCodec* codec, const QString& text, QByteArray* bytes)
{
    if (!codec->canEncode(text))
        return false;
    *bytes = codec->fromUnicode(text);
    return true;
}

// The width counts encoded bytes, not characters, so a two-byte character uses up two places. Text
// that is too long is refused rather than cut, and out is then unchanged.
bool padField(QByteArray* out, const QByteArray& text, int width)
{
    if (text.size() > width)
        return false;
    out->append(text);
    out->append(QByteArray(width - text.size(), ' '));
    return true;
}

// Lays the source out in the given layout, encoded with the codec.
std::optional<QByteArray> layOut(const QString& layout, const QString& sourcePath,
                                 const QList<SourceLine>& lines, QTextCodec* codec)
{
    QByteArray out;
    qint64 previous = 0;
    bool first = true;
    // Codes must rise strictly, so a duplicate is refused just like a step back. They are compared
    // as numbers in the layout's base: 9, 10, 1A is a valid hexadecimal order. The first code may
    // have any value.
    auto checkOrder = [&](qint64 code, int lineNumber) {
        if (!first && code <= previous)
            return failAt(sourcePath, lineNumber, QStringLiteral("codes must ascend (binary search)"));
        first = false;
        previous = code;
        return true;
    };

    for (const SourceLine& line : lines) {
        // Encoding the whole line first catches every unrepresentable character here, which is why
        // the later encode calls on parts of the same line ignore their result.
        QByteArray bytes;
        if (!encode(codec, line.text, &bytes)) {
            failAt(sourcePath, line.number, QStringLiteral("text not representable in %1")
                                                .arg(QString::fromLatin1(codec->name())));
            return std::nullopt;
        }
        // Must come before the search for a semicolon: these lines carry no code, and a semicolon
        // in them is ordinary text.
        if (layout == QLatin1String("numbered")) {
            out += bytes + '\n';
            continue;
        }
        const int semicolon = line.text.indexOf(QLatin1Char(';'));
        if (semicolon < 0) {
            failAt(sourcePath, line.number, QStringLiteral("missing \";\" after the code"));
            return std::nullopt;
        }
        const QString codeText = line.text.left(semicolon);

        // The code is checked, but the line goes out as written, without padding, so these records
        // vary in length.
        if (layout == QLatin1String("codes10") || layout == QLatin1String("codes16")) {
            qint64 code = 0;
            if (!parseCode(codeText, layout == QLatin1String("codes16") ? 16 : 10, &code)) {
                failAt(sourcePath, line.number, QStringLiteral("bad code \"%1\"").arg(codeText));
                return std::nullopt;
            }
            if (!checkOrder(code, line.number))
                return std::nullopt;
            out += bytes + '\n';
            continue;
        }

        if (layout == QLatin1String("ecu")) {
            qint64 code = 0;
            // rightJustified pads but does not shorten, so a code of more than 8 digits would push
            // the name out of its column.
            if (!parseCode(codeText, 16, &code) || codeText.trimmed().size() > 8) {
                failAt(sourcePath, line.number, QStringLiteral("bad code \"%1\"").arg(codeText));
                return std::nullopt;
            }
            if (!checkOrder(code, line.number))
                return std::nullopt;
            QByteArray name;
            encode(codec, line.text.mid(semicolon + 1), &name);
            QByteArray record = codeText.trimmed().rightJustified(8, QLatin1Char('0')).toLatin1() + ' ';
            if (!padField(&record, name, 25)) {
                failAt(sourcePath, line.number, QStringLiteral("name longer than 25 bytes"));
                return std::nullopt;
            }
            out += record + '\n';
            continue;
        }

        auto it = fixedLayouts().find(layout);
        if (it == fixedLayouts().end()) {
            failAt(sourcePath, line.number, QStringLiteral("unknown layout %1").arg(layout));
            return std::nullopt;
        }
        const FixedLayout& f = it->second;
        const QStringList parts = line.text.mid(semicolon + 1).split(QLatin1Char(';'));
        qint64 code = 0;
        if (!parseCode(codeText, f.base, &code) || codeText.trimmed().size() > 8) {
            failAt(sourcePath, line.number, QStringLiteral("bad code \"%1\"").arg(codeText));
            return std::nullopt;
        }
        if (!checkOrder(code, line.number))
            return std::nullopt;
        // A trailing semicolon already makes a second, empty field, so 1A;text; is refused where
        // the layout has no long text.
        if (parts.size() > 2 || (parts.size() == 2 && f.longWidth == 0)) {
            failAt(sourcePath, line.number, QStringLiteral("too many fields for %1").arg(layout));
            return std::nullopt;
        }
        QByteArray record = codeText.trimmed().rightJustified(8, QLatin1Char('0')).toLatin1() + ';';
        QByteArray shortText;
        encode(codec, parts.value(0), &shortText);
        if (!padField(&record, shortText, f.shortWidth - 1)) {
            failAt(sourcePath, line.number, QStringLiteral("short text longer than %1 bytes").arg(f.shortWidth - 1));
            return std::nullopt;
        }
        record += ';';
        if (f.longWidth > 0) {
            QByteArray longText;
            // Without a long text in the source, value(1) yields an empty string; the field is
            // filled with blanks and the record keeps its width.
            encode(codec, parts.value(1), &longText);
            if (!padField(&record, longText, f.longWidth - 1)) {
                failAt(sourcePath, line.number, QStringLiteral("long text longer than %1 bytes").arg(f.longWidth - 1));
                return std::nullopt;
            }
            record += ';';
        }
        // One byte is held back for the newline. An errors record has 80 bytes at this point and
        // gets 81 - 80 = 1 blank.
        record += QByteArray(f.recordWidth - 1 - record.size(), ' ');
        record += '\n';
        out += record;
    }
    return out;
}

// Plain content goes straight to the target; the other packings pass through the scratch file,
// because compressFile and cryptFile work from one path to another.
bool writeTarget(const QString& pack, const QByteArray& content, const QString& target, const QString& scratch)
{
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return packer::fail(QStringLiteral("cannot create the folder of %1").arg(target));
    if (pack == QLatin1String("plain")) {
        // QSaveFile puts the new file in place only at commit, so a failed write leaves the former
        // target intact.
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size() || !out.commit())
            return packer::fail(QStringLiteral("cannot write %1").arg(target));
        return true;
    }
    QFile plain(scratch);
    if (!plain.open(QIODevice::WriteOnly | QIODevice::Truncate) || plain.write(content) != content.size())
        return packer::fail(QStringLiteral("cannot write %1").arg(scratch));
    // Closing flushes buffered bytes to disk; packing earlier could read an incomplete file.
    plain.close();
    bool ok = false;
    if (pack == QLatin1String("zip"))
        ok = compressFile(scratch, target);
    else if (pack == QLatin1String("crypt"))
        ok = cryptFile(scratch, target);
    else
        return packer::fail(QStringLiteral("unknown packing %1 for %2").arg(pack, target));
    QFile::remove(scratch);
    return ok || packer::fail(QStringLiteral("cannot pack %1").arg(target));
}

// The reader unpacks a compressed catalogue beside itself, as ".txt", only
// when that file is missing, and reads the unpacked copy from then on. A copy
// left by a run on an earlier packing would hide every text changed since,
// so packing afresh takes it away (unless the manifest writes it plainly).
bool dropUnpackedTwin(const QString& pack, const QString& target, const QSet<QString>& plainTargets)
{
    if (pack != QLatin1String("zip") || !target.endsWith(QLatin1String(".zip")))
        return true;
    const QString twin = target.chopped(4) + QStringLiteral(".txt");
    // The order of the tests matters: a copy the manifest writes plainly is kept, a missing one
    // needs nothing, and only what remains is deleted.
    if (plainTargets.contains(twin) || !QFile::exists(twin) || QFile::remove(twin))
        return true;
    return packer::fail(QStringLiteral("cannot remove the unpacked copy %1").arg(twin));
}

bool packCatalogues(const QString& srcDir, const QString& installDir)
{
    const QString textDir = srcDir + QStringLiteral("/text");
    const QString manifestPath = textDir + QStringLiteral("/catalogues.list");
    const auto manifest = readManifest(manifestPath);
    if (!manifest)
        return false;
    // Deleted with its contents on every return, so a scratch file left by a failed packing goes
    // too.
    QTemporaryDir scratchDir;
    if (!scratchDir.isValid())
        return packer::fail(QStringLiteral("no scratch folder"));
    const QString scratch = scratchDir.filePath(QStringLiteral("catalogue"));

    const QString lang = QStringLiteral("<lang>");
    // Gathered before anything is packed, because a plain entry may stand above the compressed one
    // of the same base name, and dropUnpackedTwin would then delete the text just written. The
    // paths are joined as in the packing loop, so that equal targets compare equal.
    QSet<QString> plainTargets;
    for (const Entry& entry : manifest->entries) {
        if (entry.pack != QLatin1String("plain"))
            continue;
        const bool perLanguage = entry.target.contains(lang);
        for (const QString& language : perLanguage ? manifest->languages : QStringList{QString()})
            plainTargets.insert(installDir + QLatin1Char('/') + QString(entry.target).replace(lang, language));
    }
    for (const Entry& entry : manifest->entries) {
        const bool perLanguage = entry.source.contains(lang) || entry.target.contains(lang);
        // An entry without <lang> runs once with a null language, which no codec line can name, so
        // it is encoded in ISO-8859-1.
        const QStringList languages = perLanguage ? manifest->languages : QStringList{QString()};
        for (const QString& language : languages) {
            // replace changes the string it is called on, so it works on a copy and the entry
            // keeps its <lang> for the next language.
            const QString source = textDir + QLatin1Char('/') + QString(entry.source).replace(lang, language);
            const QString target = installDir + QLatin1Char('/') + QString(entry.target).replace(lang, language);
            auto codecIt = manifest->codecs.find(language);
            const QByteArray codecName = codecIt != manifest->codecs.end()
                                             ? codecIt->second.toLatin1() : QByteArray("ISO-8859-1");
            QTextCodec* codec = QTextCodec::codecForName(codecName);
            if (!codec)
                return failAt(manifestPath, entry.line, QStringLiteral("unknown codec %1").arg(QString::fromLatin1(codecName)));
            const auto lines = readSource(source);
            if (!lines)
                return false;
            const auto content = layOut(entry.layout, source, *lines, codec);
            if (!content)
                return false;
            if (!writeTarget(entry.pack, *content, target, scratch))
                return false;
            // Done only after the new target is stored, so a failed packing leaves the old
            // unpacked copy readable.
            if (!dropUnpackedTwin(entry.pack, target, plainTargets))
                return false;
        }
    }
    return true;
}

// Returns 2 for a wrong number of arguments, 1 for a failed run and 0 for success. Relative
// folders are resolved against the working directory.
const packer::CommandRegistrar cataloguesCommand(
    "catalogues", "<demo-source-dir> <install-dir>   pack the text catalogues",
    [](const QStringList& args) {
        if (args.size() != 2)
            return 2;
        return packCatalogues(QDir(args[0]).absolutePath(), QDir(args[1]).absolutePath()) ? 0 : 1;
    });

const packer::BuildStepRegistrar cataloguesStep("text catalogues", 20, packCatalogues);

} // namespace
