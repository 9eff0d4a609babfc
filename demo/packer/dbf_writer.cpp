/*
 * Turns readable table layouts into dBASE III files that hold a header and no records. Text goes
 * through parseDbfLayout into a DbfLayout, emptyDbfBytes turns its fields into bytes, and
 * createEmptyDbf puts those on disk; buildDbfTables runs that chain for a whole folder of layouts.
 * The field limits are checked only while parsing, so fields put together by hand must already
 * keep them. Failures come back as false plus a message, and the error pointer may be null.
 */
#include "demo/packer/dbf_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStringList>

namespace packer {

namespace {

constexpr int kHeaderSize = 32;
constexpr int kDescriptorSize = 32;
constexpr int kMaxRecordLength = 65535;

// Stores v low byte first, as the header's length fields need. A header of 353 bytes (0x0161, ten
// fields) becomes 0x61, 0x01. The two bytes must already exist in b.
void putLe16At(QByteArray& b, int at, int v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

// Returns false in every case, so a parser check can report and leave in one statement.
bool lineError(QString* error, int line, const QString& what)
{
    if (error)
        *error = QStringLiteral("line %1: %2").arg(line).arg(what);
    return false;
}

} // namespace

bool parseDbfLayout(const QString& text, DbfLayout* layout, QString* error)
{
    static const QRegularExpression nameRe(QStringLiteral("^[A-Z][A-Z0-9_]{0,9}$"));
    // Filled locally and handed over only after the last check, so a failed parse leaves the
    // caller's layout untouched.
    DbfLayout result;
    QSet<QByteArray> names;
    // Starts at 1 for the deletion flag that precedes the fields of every dBASE record.
    int recordLength = 1;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNo = i + 1;
        QString line = lines[i];
        // A "#" starts a comment anywhere in the line, so a table path cannot contain one.
        const int hash = line.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            line.truncate(hash);
        // simplified() also turns tabs and a trailing carriage return into plain separators, so
        // aligned columns and CRLF files parse alike.
        const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        // Field names must be upper case, so this lower-case keyword cannot clash with one. A
        // later "table" line replaces an earlier one.
        if (words[0] == QLatin1String("table")) {
            if (words.size() != 2)
                return lineError(error, lineNo, QStringLiteral("\"table\" takes one path"));
            // Cleaning comes first so that inner steps upwards surface at the front: "a/../../b"
            // becomes "../b" and is refused below.
            const QString table = QDir::cleanPath(words[1]);
            if (QDir::isAbsolutePath(table) || table.startsWith(QLatin1String("..")))
                return lineError(error, lineNo, QStringLiteral("the table path must stay inside the installation"));
            result.table = table;
            continue;
        }
        if (words.size() < 3 || words.size() > 4)
            return lineError(error, lineNo, QStringLiteral("expected: NAME TYPE WIDTH [DECIMALS]"));
        DbfField f;
        if (!nameRe.match(words[0]).hasMatch())
            return lineError(error, lineNo, QStringLiteral("bad field name \"%1\"").arg(words[0]));
        f.name = words[0].toLatin1();
        if (names.contains(f.name))
            return lineError(error, lineNo, QStringLiteral("field \"%1\" given twice").arg(words[0]));
        // The length test is needed because contains() looks for substrings and would accept "CN".
        if (words[1].size() != 1 || !QStringLiteral("CNFDL").contains(words[1]))
            return lineError(error, lineNo, QStringLiteral("type must be one of C, N, F, D, L"));
        f.type = words[1].at(0).toLatin1();
        bool ok = false;
        f.width = words[2].toInt(&ok);
        if (!ok || f.width < 1 || f.width > 255)
            return lineError(error, lineNo, QStringLiteral("width must be 1 to 255"));
        if (words.size() == 4) {
            f.decimals = words[3].toInt(&ok);
            if (!ok || f.decimals < 0 || f.decimals >= f.width)
                return lineError(error, lineNo, QStringLiteral("decimals must be below the width"));
        }
        if (f.type == 'D' && f.width != 8)
            return lineError(error, lineNo, QStringLiteral("a date field is 8 wide"));
        if (f.type == 'L' && f.width != 1)
            return lineError(error, lineNo, QStringLiteral("a logical field is 1 wide"));
        if (f.type != 'N' && f.type != 'F' && f.decimals != 0)
            return lineError(error, lineNo, QStringLiteral("only numbers have decimals"));
        // For the fields "C 10" and "N 10 0" this gives 1 + 10 + 10 = 21. The sum must fit the
        // header's 16-bit record length.
        recordLength += f.width;
        if (recordLength > kMaxRecordLength)
            return lineError(error, lineNo, QStringLiteral("record longer than %1 bytes").arg(kMaxRecordLength));
        names.insert(f.name);
        result.fields.append(f);
    }
    if (result.fields.isEmpty()) {
        if (error)
            *error = QStringLiteral("no fields");
        return false;
    }
    // 32 + 32 * n + 1 must fit the 16-bit header length.
    if (kHeaderSize + kDescriptorSize * result.fields.size() + 1 > 65535) {
        if (error)
            *error = QStringLiteral("too many fields");
        return false;
    }
    *layout = result;
    return true;
}

bool readDbfLayout(const QString& file, DbfLayout* layout, QString* error)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1").arg(file);
        return false;
    }
    QString why;
    if (!parseDbfLayout(QString::fromUtf8(in.readAll()), layout, &why)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(file, why);
        return false;
    }
    return true;
}

QByteArray emptyDbfBytes(const QList<DbfField>& fields, const QDate& date)
{
    // Two fields give 32 + 2 * 32 + 1 = 97; the last byte is the terminator.
    const int headerLength = kHeaderSize + kDescriptorSize * int(fields.size()) + 1;
    int recordLength = 1;
    for (const DbfField& f : fields)
        recordLength += f.width;

    // Zero filling supplies the record count of 0, the padding after short names and every header
    // byte not set below.
    QByteArray bytes(headerLength, '\0');
    bytes[0] = 0x03;   // dBASE III without memo
    // The year is stored as an offset from 1900, so 2024 is written as 124.
    bytes[1] = char(date.year() - 1900);
    bytes[2] = char(date.month());
    bytes[3] = char(date.day());
    // bytes 4-7: no records yet
    putLe16At(bytes, 8, headerLength);
    putLe16At(bytes, 10, recordLength);
    for (int i = 0; i < fields.size(); ++i) {
        const DbfField& f = fields[i];
        char* d = bytes.data() + kHeaderSize + i * kDescriptorSize;
        // At most 10 of the 11 name bytes are copied, which keeps a closing zero.
        memcpy(d, f.name.constData(), size_t(qMin<qsizetype>(f.name.size(), 10)));
        d[11] = f.type;
        d[16] = char(f.width);
        d[17] = char(f.decimals);
    }
    bytes[headerLength - 1] = 0x0D;
    // Appended after the header length was stored, so it is not counted there: a header of 97
    // bytes makes a file of 98.
    bytes.append(char(0x1A));
    return bytes;
}

// An existing table at path is replaced, rows included, but only when commit() succeeds; until
// then the old file stays.
bool createEmptyDbf(const QString& path, const QList<DbfField>& fields, QString* error, const QDate& date)
{
    auto failWith = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (fields.isEmpty())
        return failWith(QStringLiteral("no fields"));
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return failWith(QStringLiteral("cannot create %1").arg(info.absolutePath()));
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return failWith(QStringLiteral("cannot write %1").arg(path));
    // The result needs no check here, since QSaveFile remembers a write error and commit() then
    // fails.
    out.write(emptyDbfBytes(fields, date));
    if (!out.commit())
        return failWith(QStringLiteral("cannot write %1").arg(path));
    return true;
}

// Works in file name order and stops at the first failure, leaving the tables already written in
// place. If two layouts name the same table, the later one wins.
bool buildDbfTables(const QString& demoSourceDir, const QString& installDir, QString* error)
{
    const QDir layouts(QDir(demoSourceDir).filePath(QStringLiteral("dbf")));
    const QStringList files = layouts.entryList({QStringLiteral("*.layout")}, QDir::Files, QDir::Name);
    if (files.isEmpty()) {
        if (error)
            *error = QStringLiteral("no table layouts in %1").arg(layouts.path());
        return false;
    }
    for (const QString& name : files) {
        DbfLayout layout;
        if (!readDbfLayout(layouts.filePath(name), &layout, error))
            return false;
        // The parser accepts a layout without a "table" line, but here there would be no target
        // path.
        if (layout.table.isEmpty()) {
            if (error)
                *error = QStringLiteral("%1 names no table").arg(name);
            return false;
        }
        if (!createEmptyDbf(QDir(installDir).filePath(layout.table), layout.fields, error))
            return false;
    }
    return true;
}

QString findDbfLayout(const QString& nameOrFile, const QString& demoSourceDir)
{
    // An existing file wins over a layout of the same name, relative to the current directory.
    if (QFileInfo(nameOrFile).isFile())
        return nameOrFile;
    // Without dots or slashes a name cannot lead out of the folders searched below.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_-]+$"));
    if (!plainName.match(nameOrFile).hasMatch())
        return QString();
    const QString file = nameOrFile + QStringLiteral(".layout");
    // Searched in order, first match wins: the caller's source folder, then demo/dbf under the
    // current directory, then the path compiled in.
    QStringList dirs;
    if (!demoSourceDir.isEmpty())
        dirs << QDir(demoSourceDir).filePath(QStringLiteral("dbf"));
    dirs << QStringLiteral("demo/dbf");
    // The source tree this packer was built from, for a packer run from
    // the build folder.
    dirs << QStringLiteral(TESTERUI_DEMO_SOURCE_DIR "/dbf");
    for (const QString& dir : dirs) {
        const QString candidate = QDir(dir).filePath(file);
        if (QFileInfo(candidate).isFile())
            return QDir::cleanPath(candidate);
    }
    return QString();
}

} // namespace packer
