// Module data of the demo installation: system images, list masks and key
// tables under kvom/kvom/dgnNN/, from the readable sources in demo/kvom/.
//
//   demopack kvom <demo-dir> <install-dir>   this build step alone
//   demopack sysimage <image-source> <out>   one image source to its bytes

#include "demo/packer/packer.h"

#include "core/util.h"
#include "link/leggikvom1.h"
#include "core/globals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>

#include <cctype>

namespace {

// Fails on an empty text, so a missing field never passes as a number. The length is left to the
// callers: parseImage wants exactly two digits, checkKeyTable an even count.
bool isHex(const QByteArray& text)
{
    for (char c : text) {
        // The cast is needed because isxdigit is undefined for negative values, which a plain char
        // above 0x7F can have.
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return !text.isEmpty();
}

// Image source: per line, tokens "text" (its characters), XX (a byte in
// hexadecimal) and fill N XX (N bytes of XX); '#' outside quotes starts a
// comment.
bool parseImage(const QByteArray& source, QByteArray& out, QString* error)
{
    out.clear();
    const QList<QByteArray> lines = source.split('\n');
    for (int n = 0; n < lines.size(); ++n) {
        const QByteArray& line = lines.at(n);
        // Puts the line number, counted from 1, in front of the message and returns false, so a
        // caller can hand the result straight back.
        auto bad = [&](const QString& what) {
            *error = QStringLiteral("line %1: %2").arg(n + 1).arg(what);
            return false;
        };
        // Tokens in order; a text keeps its quote in front.
        QList<QByteArray> tokens;
        int i = 0;
        while (i < line.size()) {
            const char c = line.at(i);
            if (c == ' ' || c == '\t' || c == '\r') {
                ++i;
            } else if (c == '#') {
                break;
            } else if (c == '"') {
                // A text must close on its own line, and there is no escape: a quote character
                // inside the data has to be written as the byte 22.
                const int end = line.indexOf('"', i + 1);
                if (end < 0)
                    return bad(QStringLiteral("unterminated text"));
                // The length stops short of the closing quote. The opening one stays so that the
                // texts "fill" and "41" are not taken for the keyword or a byte below.
                tokens.append(line.mid(i, end - i));
                i = end + 1;
            } else {
                int end = i;
                // A word also ends at a quote or '#', so 41"AB" gives two tokens without a blank
                // between them.
                while (end < line.size() && !QByteArray(" \t\r#\"").contains(line.at(end)))
                    ++end;
                tokens.append(line.mid(i, end - i));
                i = end;
            }
        }
        for (int t = 0; t < tokens.size(); ++t) {
            const QByteArray& token = tokens.at(t);
            if (token.startsWith('"')) {
                out += token.mid(1);
            } else if (token == "fill") {
                bool ok = false;
                // When fewer than two tokens follow on the line, ok stays false, and the check
                // below stops before it reaches for the missing byte. The operands must therefore
                // keep their order. A count of 0 is accepted and adds nothing; "fill 3 FF" appends
                // FF FF FF.
                const int count = t + 2 < tokens.size() ? tokens.at(t + 1).toInt(&ok, 10) : -1;
                if (!ok || count < 0 || count > (1 << 20) || tokens.at(t + 2).size() != 2 || !isHex(tokens.at(t + 2)))
                    return bad(QStringLiteral("fill takes a count and a byte"));
                out += QByteArray(count, static_cast<char>(tokens.at(t + 2).toUInt(nullptr, 16)));
                // Steps over the count and the byte, and the loop's own step passes the keyword.
                // Otherwise a two-digit count such as 16 would be read again as a byte.
                t += 2;
            } else if (token.size() == 2 && isHex(token)) {
                out += static_cast<char>(token.toUInt(nullptr, 16));
            } else {
                return bad(QStringLiteral("'%1' is not a byte").arg(QString::fromLatin1(token)));
            }
        }
    }
    // Reached with a source of blank lines and comments, but also when its texts are empty and its
    // fills have a count of 0.
    if (out.isEmpty()) {
        *error = QStringLiteral("the image is empty");
        return false;
    }
    return true;
}

// Key table: lines key;row;note with hexadecimal keys in ascending order and
// rows of pairs of hexadecimal digits.
bool checkKeyTable(const QByteArray& source, QString* error)
{
    // Starts below zero so that 0 is allowed as the first key.
    qint64 previous = -1;
    const QList<QByteArray> lines = source.split('\n');
    for (int n = 0; n < lines.size(); ++n) {
        const QByteArray line = lines.at(n).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split(';');
        bool ok = false;
        const qint64 key = fields.at(0).toLongLong(&ok, 16);
        // split gives at least one field, so the key can be read before the count is checked.
        // Fields after the row are not looked at. A row such as 0A1 is refused, as its last byte
        // would be half given.
        if (!ok || fields.size() < 2 || !isHex(fields.at(1)) || fields.at(1).size() % 2 != 0) {
            *error = QStringLiteral("line %1: expected key;row with a hexadecimal key and row").arg(n + 1);
            return false;
        }
        // Equal keys fail too, so a key can stand in the table only once.
        if (key <= previous) {
            *error = QStringLiteral("line %1: keys must ascend").arg(n + 1);
            return false;
        }
        previous = key;
    }
    return true;
}

// QSaveFile replaces the target only at commit, so a failed write leaves an earlier file as it
// was. The result of mkpath is not needed: without the folder, the open fails.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// cryptFile works from one path to another, so the bytes pass through a plain file in the
// temporary folder. That file is removed whether or not the step succeeded. The target's folder is
// made here because writeBytes only makes the one of the plain file.
bool writeScrambled(const QString& path, const QByteArray& bytes)
{
    const QString plain = getTemporanyPath() + QStringLiteral("/kvom-pack.tmp");
    QDir().mkpath(QFileInfo(path).path());
    const bool ok = writeBytes(plain, bytes) && cryptFile(plain, path);
    QFile::remove(plain);
    return ok;
}

// The flag tells a file that cannot be opened from an empty one, as both give an empty array.
QByteArray readAll(const QString& path, bool* ok)
{
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    return *ok ? file.readAll() : QByteArray();
}

// Stops at the first failure; what was written for earlier images stays in place.
bool packModuleData(const QString& srcDir, const QString& installDir)
{
    const QDir source(srcDir + QStringLiteral("/kvom"));
    if (!source.exists())
        return packer::fail(QStringLiteral("missing %1").arg(source.path()));
    // The filter below takes in any *.image, and a name that is not four digits then fails the
    // build instead of being passed over.
    static const QRegularExpression imageName(QStringLiteral("^([0-9]{4})\\.image$"));
    const QStringList images = source.entryList({QStringLiteral("*.image")}, QDir::Files, QDir::Name);
    for (const QString& name : images) {
        const QRegularExpressionMatch m = imageName.match(name);
        if (!m.hasMatch())
            return packer::fail(QStringLiteral("%1: an image source is named by its system, such as 0101.image")
                                    .arg(source.filePath(name)));
        // The number loses its leading zeros (0101 becomes 101), while the stem keeps the four
        // digits to find the sibling sources.
        const int system = m.captured(1).toInt();
        const QString stem = source.filePath(m.captured(1));
        auto target = [&](const char* suffix) {
            return installDir + QLatin1Char('/') + kvomThread::moduleDataFile(system, suffix);
        };

        bool ok = false;
        QString error;
        QByteArray image;
        // The read runs first, as an argument, and sets ok. An unreadable source also parses as an
        // empty image, so the message looks at ok before it uses the parser's error.
        if (!parseImage(readAll(stem + QStringLiteral(".image"), &ok), image, &error) || !ok)
            return packer::fail(QStringLiteral("%1: %2").arg(source.filePath(name), ok ? error : QStringLiteral("unreadable")));
        if (!writeScrambled(target("____.sys"), image))
            return packer::fail(QStringLiteral("cannot write %1").arg(target("____.sys")));

        // The masks are optional and are copied byte for byte, without the scrambling the image
        // and the keys get.
        if (QFileInfo::exists(stem + QStringLiteral(".ini"))) {
            const QByteArray masks = readAll(stem + QStringLiteral(".ini"), &ok);
            if (!ok || !writeBytes(target(".ini"), masks))
                return packer::fail(QStringLiteral("cannot copy %1.ini").arg(stem));
        }
        // Also optional. The table is only checked here: it is written as it was read, comments
        // and notes included.
        if (QFileInfo::exists(stem + QStringLiteral(".keys"))) {
            const QByteArray keys = readAll(stem + QStringLiteral(".keys"), &ok);
            if (!ok || !checkKeyTable(keys, &error))
                return packer::fail(QStringLiteral("%1.keys: %2").arg(stem, ok ? error : QStringLiteral("unreadable")));
            if (!writeScrambled(target("____.zip"), keys))
                return packer::fail(QStringLiteral("cannot write %1").arg(target("____.zip")));
        }
        // The size shown is that of the parsed image, before cryptFile.
        QTextStream(stdout) << "demopack:   " << QDir(installDir).relativeFilePath(target("____.sys")) << " ("
                            << image.size() << " bytes)" << Qt::endl;
    }
    return true;
}

int kvomCommand(const QStringList& args)
{
    // Exit codes: 2 for a wrong number of arguments, 1 for a failed step, 0 for success.
    if (args.size() != 2)
        return 2;
    return packModuleData(args.at(0), args.at(1)) ? 0 : 1;
}

// Writes the parsed bytes plain, without cryptFile, so the output can be compared with the source
// directly.
int sysimageCommand(const QStringList& args)
{
    if (args.size() != 2)
        return 2;
    bool ok = false;
    const QByteArray source = readAll(args.at(0), &ok);
    if (!ok) {
        packer::fail(QStringLiteral("sysimage: cannot read %1").arg(args.at(0)));
        return 1;
    }
    QByteArray image;
    QString error;
    if (!parseImage(source, image, &error)) {
        packer::fail(QStringLiteral("sysimage: %1: %2").arg(args.at(0), error));
        return 1;
    }
    if (!writeBytes(args.at(1), image)) {
        packer::fail(QStringLiteral("sysimage: cannot write %1").arg(args.at(1)));
        return 1;
    }
    return 0;
}

const packer::CommandRegistrar kvom("kvom", "<demo-dir> <install-dir>   pack the module data of demo/kvom", kvomCommand);
const packer::CommandRegistrar sysimage("sysimage", "<image-source> <out>   turn a readable system image into its bytes",
                                        sysimageCommand);
const packer::BuildStepRegistrar kvomStep("module data", 50, packModuleData);

} // namespace
