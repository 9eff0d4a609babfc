// Damaged files: every reader of the program is fed mutated copies of a
// small good file (cut at many lengths, flipped bytes, inserted garbage,
// huge length and offset fields, an empty file) and must answer without a
// crash, a hang or a read outside its data, with results inside the limits
// of what it read. Mutations come from a fixed seed, so a failure repeats.

#include "core/tdbadengine.h"
#include "core/tdbfengine.h"
#include "core/tinifiles.h"
#include "core/tparsestrings.h"
#include "core/util.h"
#include "demo/packer/dbf_writer.h"
#include "demo/packer/packer.h"
#include "demo/packer/vehicledb_writer.h"
#include "link/kvomframe.h"
#include "tests/support/testsupport.h"
#include "tests/support/vehiclewalk.h"
#include "widgets/ttrackchart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <cctype>
#include <memory>
#include <vector>

using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Mutated copies of a good file, the same ones on every run: the empty
// file, cuts, header fields at extremes, then `count` random damages.
QList<QByteArray> mutations(const QByteArray& good, int count, quint32 seed)
{
    // The sequence hangs on the seed and on the order of the draws below. A new case in the
    // switch, or one more bounded() call, changes all later random mutations of that seed, so a
    // failure known by its position moves.
    QRandomGenerator rng(seed);
    QList<QByteArray> out;
    out << QByteArray();
    const int n = int(good.size());
    // Cut at every length up to 64 bytes, then at spread lengths.
    for (int len = 1; len < n && len <= 64; ++len)
        out << good.left(len);
    // Past 64 bytes the step grows with the file, which keeps the number of cuts near 40. A file
    // of 4000 bytes has a step of 100 and is cut at 65, 165 and so on up to 3965.
    for (int len = 65; len < n; len += qMax(1, n / 40))
        out << good.left(len);
    // Header fields at their extremes: every even offset of the first 64
    // bytes holding a huge, a negative or a zero 32-bit number.
    for (int at = 0; at + 4 <= qMin(n, 64); at += 2)
        for (const char* field : {"\xff\xff\xff\xff", "\xff\xff\xff\x7f", "\x00\x00\x00\x00"})
            out << QByteArray(good).replace(at, 4, field, 4);
    // The caller's count is for the random damages alone, so the fixed cases are added to it. For
    // a file of 4000 bytes these are 1 empty, 64 + 40 cuts and 31 offsets times 3 fields, 198 in
    // all; a count of 300 then gives 498 cases.
    count += int(out.size());
    // Each pass appends one copy, changed or not, so the loop ends even for an empty good file,
    // where most of the damages have nothing to work on.
    while (out.size() < count) {
        QByteArray m = good;
        switch (rng.bounded(5)) {
        case 0: { // flipped bytes
            const int flips = 1 + int(rng.bounded(4));
            // A drawn byte may equal the one it replaces, so a mutated copy can still be a good
            // file. Tests must accept success as well as refusal.
            for (int i = 0; i < flips && !m.isEmpty(); ++i)
                m[int(rng.bounded(quint32(m.size())))] = char(rng.bounded(256));
            break;
        }
        case 1: { // garbage inserted
            QByteArray junk(1 + int(rng.bounded(40)), '\0');
            for (char& c : junk)
                c = char(rng.bounded(256));
            // The bound is size + 1 so that junk can also land after the last byte, and so that an
            // empty file does not ask for a number below zero.
            m.insert(int(rng.bounded(quint32(m.size() + 1))), junk);
            break;
        }
        case 2: { // a huge or negative 32-bit field
            // Both byte orders are served: 7f ff ff ff is the largest signed number read
            // big-endian, ff ff ff 7f the same read little-endian. The length 4 is given at the
            // replace because the fields hold zero bytes, where a plain C string would end.
            static const char* const fields[] = {"\xff\xff\xff\xff", "\x7f\xff\xff\xff", "\x80\x00\x00\x00",
                                                 "\x00\x00\x00\x00", "\xff\xff\xff\x7f"};
            if (m.size() >= 4)
                m.replace(int(rng.bounded(quint32(m.size() - 3))), 4, fields[rng.bounded(5)], 4);
            break;
        }
        case 3: { // a huge 16-bit field or a run of one byte
            if (m.size() >= 2) {
                const int at = int(rng.bounded(quint32(m.size() - 1)));
                // Seven fill bytes, index 0 to 6: ff, zero, space, the digit 9, semicolon, CR and
                // LF. The text ones aim at separators, line ends and number columns. The space
                // after \x00 also ends the hex escape; a 9 directly behind it would be read as
                // part of it.
                const char fill = "\xff\x00 9;\r\n"[rng.bounded(7)];
                // The run is 2 to 31 bytes, cut at the end of the file, so the replacement keeps
                // the file's length and the offsets behind it stay true.
                const int len = qMin(int(m.size()) - at, 2 + int(rng.bounded(30)));
                m.replace(at, len, QByteArray(len, fill));
            }
            break;
        }
        default: { // a piece removed
            if (m.size() > 1) {
                const int at = int(rng.bounded(quint32(m.size())));
                // Between 1 and 32 bytes go, never more than remain after the start. With 5 bytes
                // left the draw is 1 to 5.
                m.remove(at, 1 + int(rng.bounded(quint32(qMin<qsizetype>(32, m.size() - at)))));
            }
            break;
        }
        }
        out << m;
    }
    return out;
}

// Builds one record of exactly `width` bytes, line end included: the code in 8 columns, then texts
// padded or cut to their width less one, each closed by a semicolon. For the errors catalogue 9 +
// 71 gives 80, one blank fills up to 81, and the newline makes 82. The caller must pass a width
// that holds all columns, and a code of at most 8 characters, since the code is padded but not
// cut.
QByteArray fixedRecord(const QByteArray& code, const QByteArray& shortText, int shortWidth,
                       const QByteArray& longText, int longWidth, int width)
{
    QByteArray r = code.rightJustified(8, ' ') + ';';
    r += shortText.leftJustified(shortWidth - 1, ' ', true) + ';';
    if (longWidth > 0)
        r += longText.leftJustified(longWidth - 1, ' ', true) + ';';
    r += QByteArray(width - 1 - r.size(), ' ');
    return r + '\n';
}

// Source text for the vehicle writer, small but with varied lists: a version with two systems, a
// system with two ecus that differ in part number, motor and type, a scheme that matches an ecu
// above it and one for a system listed nowhere. Scan 501 is the number walkVehicles asks for, so
// the two must change together.
const char* const kVehicles = R"(
maker ALFA | code=A1
fuel 1
model M1
version V1 | id=CAR0000000000001 | n2=11 | n3=12
system 12 | text=Airbag | cable=#2
ecu maker=SEL | name=AIRBAG | version=S2 | pn=PA | motor=E1 | type=T1
system 3 | text=ABS | cable=K12
ecu maker=BRD | name=ABS | version=B8 | pn=PB1 | motor=E1 | type=T1
ecu maker=BRD | name=ABS | version=B8 | pn=PB2 | motor=E2 | type=T2
scheme system=3 | code=SC0003 | maker=BRD | name=ABS | version=B8 | motor=E1 | pn=PB1
scheme system=40 | code=SC0040 | maker=KVX | name=LOCK | version=K1 | motor=E1 | pn=PL
version V2 | id=CAR0000000000002
system 1
ecu maker=NTC | name=INJ | version=N4 | pn=PN | motor=E2
maker BETA
fuel 3
model M4
version V5 | id=CAR0000000000005
scan 501 | maker=SEL | name=AIRBAG | pn=PA
)";

// Visits every list of an open vehicle database, bounded by the sizes of
// its files; answers false when a list is longer than its file allows.
bool walkVehicles(TDbAdEngine& db, const QString& dir)
{
    // The sizes are read anew at each call because the caller damages the files in between. `dir`
    // has to be the folder the engine has open, or the limit belongs to other data.
    qint64 total = 0;
    for (const QString& name : vehicledb::databaseFileNames())
        total += QFileInfo(dir + QLatin1Char('/') + name).size();
    // One list entry per ten bytes of all files together is the most that is accepted; 5000 bytes
    // allow 501 entries. A link that points back makes a list without end, and this limit is what
    // turns it into a failure instead of a hang.
    const unsigned long bound = (unsigned long)(total / 10 + 1);
    if (!vehiclewalk::walk(db, 12, bound).bounded)
        return false;
    TEcuItemA scan;
    // Looked up straight from the folder, without the open engine: one number that the good
    // database holds and one that it does not. Only the return of the calls counts, as damage may
    // have removed either answer.
    TDbAdEngine::getAdDataRecordFromScanEcu(501, dir, scan);
    TDbAdEngine::getAdDataRecordFromScanEcu(0, dir, scan);
    return true;
}

} // namespace

// Each slot writes a small good file with the program's own writers, mutates it, and puts every
// mutated copy through the matching reader. Many results are dropped on purpose: damaged data has
// no right answer, so the calls only have to return, and the checks cover sizes, refusals and
// files that must stay as they were. The slots share one temporary folder but make their own good
// files, so each can run alone.
class TestBadInput : public QObject
{
    Q_OBJECT

private:
    // Static because the handler is a lambda turned into a plain function pointer; it can capture
    // nothing and has no other way to reach the saved handler.
    static inline QtMessageHandler previousHandler = nullptr;
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // Damaged packs make zlib and QFont complain once per case; only
        // the failures of this test are of interest here.
        previousHandler = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            // Critical and fatal messages still pass to the earlier handler. A qDebug or qWarning
            // put in to trace a failure is dropped here too, while QtTest reports failed checks by
            // its own log.
            if (type != QtWarningMsg && type != QtDebugMsg && type != QtInfoMsg)
                previousHandler(type, context, text);
        });
    }
    // Runs even when initTestCase stopped early; the saved pointer is then null, which gives back
    // Qt's default handler.
    void cleanupTestCase() { qInstallMessageHandler(previousHandler); }

    void iniFiles()
    {
        const QString good = path("good.ini");
        {
            // One value of each type the reader can return, so that each typed getter below meets
            // a damaged entry of its own. The block ends the writer before the file is read back.
            TIniFiles ini(false);
            QVERIFY(ini.WriteStringValue("main", "name", "Officina \u00e8"));
            QVERIFY(ini.WriteIntegerValue("main", "port", 3));
            QVERIFY(ini.WriteColorValue("colours", "back", QColor(10, 20, 30)));
            QVERIFY(ini.WriteFontValue("colours", "font", QFont("Sans", 9)));
            QVERIFY(ini.WriteDateValue("dates", "last", QDate(2020, 2, 29)));
            QVERIFY(ini.WriteDoubleValue("dates", "scale", 1.5));
            QVERIFY(ini.WriteBooleanValue("flags", "on", true));
            QVERIFY(ini.WriteToFile(good));
        }
        QList<QByteArray> cases = mutations(readFile(good), 300, 101);
        // Shapes that random damage rarely makes: a line of 5000 bytes without an end, a section
        // name of 3000, a line of separators only, a zero byte inside a key, bare CRs and empty
        // names. The length 15 keeps what follows the zero byte, which would otherwise end the
        // string.
        cases << QByteArray(5000, 'x') << "[" + QByteArray(3000, 'a') + "]\n" + QByteArray(2047, '=') + "\n"
              << QByteArray("[main]\nname\0=x\n", 15) << QByteArray("\r\r\r\n\n=\n[]\n[ ]\n");
        const QString file = path("bad.ini");
        for (const QByteArray& bytes : cases) {
            QVERIFY(writeFile(file, bytes));
            for (bool plain : {false, true}) {
                {
                    // The inner block destroys the reader before the file is compared, so a write
                    // from its destructor would show as well.
                    TIniFiles ini(file, plain);
                    // A section takes at least one byte of text, so the byte count is a limit that
                    // holds for any damage; an empty file must give no section at all.
                    QVERIFY(ini.sections() <= unsigned(bytes.size()));
                    QStringList list;
                    ini.readAllSections(&list);
                    for (const QString& section : list) {
                        QStringList keys;
                        ini.readAllKey(section, &keys);
                        QVERIFY(keys.size() <= bytes.size());
                    }
                    ini.GetStringValue("main", "name", "d");
                    ini.GetUtf8StringValue("main", "name", "d");
                    ini.GetIntegerValue("main", "port", 0, 1);
                    ini.GetColorValue("colours", "back", Qt::red);
                    ini.GetFontValue("colours", "font", QFont());
                    ini.GetDateValue("dates", "last", QDate());
                    ini.GetDoubleValue("dates", "scale", 0.0);
                    ini.GetBooleanValue("flags", "on", false);
                    // Smaller than the default it is given: \"default\" has 7 characters, so the
                    // getter has to cut to 3 and still end the string, whether it answers with the
                    // file's value or with the default.
                    char out[4];
                    ini.GetStringValue("main", "name", "default", out, sizeof out);
                    QVERIFY(qstrlen(out) < sizeof out);
                }
                // Reading never rewrites the file.
                QCOMPARE(readFile(file), bytes);
            }
        }
    }

    void compressedFiles()
    {
        QByteArray plain;
        for (int i = 0; i < 60; ++i)
            plain += "riga " + QByteArray::number(i * 7919) + ";testo\n";
        QVERIFY(writeFile(path("plain"), plain));
        QVERIFY(compressFile(path("plain"), path("good.z")));
        QVERIFY(cryptFile(path("plain"), path("good.s")));
        const QByteArray kept("a good target");
        const QString target = path("target");
        struct Packed { QString file; bool scrambled; } packs[] = {{path("good.z"), false}, {path("good.s"), true}};
        for (const Packed& pack : packs) {
            QList<QByteArray> cases = mutations(readFile(pack.file), 300, pack.scrambled ? 202 : 203);
            // A length field far beyond the data.
            QByteArray huge = readFile(pack.file);
            // The length field starts at byte 0 of the compressed pack and at byte 1 of the
            // scrambled one. Read big-endian, the bytes written are 2147483647.
            huge.replace(pack.scrambled ? 1 : 0, 4, "\x7f\xff\xff\xff", 4);
            // Has to stay the last case: the check after the loop finds the kept content only if
            // this one was refused.
            cases << huge;
            for (const QByteArray& bytes : cases) {
                QVERIFY(writeFile(path("bad"), bytes));
                // Written again for each case, since a damaged pack that still unpacks replaces
                // the target and would spoil the next comparison.
                QVERIFY(writeFile(target, kept));
                const bool ok = pack.scrambled
                                    ? uncompressCryptedFile(path("bad"), target, crypt_constants::contentMaskA)
                                    : uncompressFile(path("bad"), target);
                // Success is not an error here, because some damage leaves a pack readable. Only a
                // refusal has something to keep: it must not have touched the target.
                if (!ok)
                    QCOMPARE(readFile(target), kept);
            }
            // No file named \"missing\" is made in this folder by any slot, so both readers have
            // to refuse.
            QVERIFY(!(pack.scrambled ? uncompressCryptedFile(path("missing"), target, crypt_constants::contentMaskA)
                                     : uncompressFile(path("missing"), target)));
            QCOMPARE(readFile(target), kept);
        }
    }

    // Eight kinds times three packs make 24 rows. A new kind needs its record format in the
    // builder and its class in open() as well; without them the text stays empty and TParseEcu
    // reads it.
    void catalogues_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("pack");
        for (const char* kind : {"lines", "numbered", "bulletins", "errors", "parstates", "tipoatt", "isto", "ecu"})
            for (const char* pack : {"plain", "zip", "crypt"})
                QTest::addRow("%s %s", kind, pack) << QString(kind) << QString(pack);
    }

    void catalogues()
    {
        QFETCH(QString, kind);
        QFETCH(QString, pack);
        QByteArray good;
        QList<long> codes;
        // Twelve records with the codes 13, 26 up to 156. The errors and ecu kinds write them in
        // hexadecimal, so 156 stands in the file as 9C, and lookUp still asks for the number
        // itself. The numbered kind writes no code at all, only the text.
        for (int i = 1; i <= 12; ++i) {
            const long code = i * 13;
            codes << code;
            const QByteArray c = QByteArray::number(qlonglong(code));
            const QByteArray s = "breve " + c;
            const QByteArray l = "descrizione lunga " + c;
            if (kind == "lines" || kind == "bulletins")
                good += c + ';' + s + ';' + l + "\r\n";
            else if (kind == "numbered")
                good += s + '\n';
            else if (kind == "errors")
                good += fixedRecord(QByteArray::number(qlonglong(code), 16).toUpper(), s, 71, QByteArray(), 0, 82);
            else if (kind == "parstates")
                good += fixedRecord(c, s, 26, l, 71, 107);
            else if (kind == "tipoatt")
                good += fixedRecord(c, "x", 2, QByteArray(), 0, 13);
            else if (kind == "isto")
                good += fixedRecord(c, s, 21, "y", 2, 33);
            else if (kind == "ecu")
                good += QByteArray::number(qlonglong(code), 16).toUpper().rightJustified(8, '0') + ' '
                        + s.leftJustified(25, ' ', true) + '\n';
        }
        // Codes that the good text does not hold: zero, a negative one, one past the last and the
        // largest signed 32-bit number.
        codes << 0 << -1 << 999999 << 0x7fffffffL;

        // Returns the reader class for the kind of this row. `remove` asks the reader to delete
        // its file, which the packed branch uses for its unpacked copy.
        auto open = [&](const QString& file, bool remove) -> std::unique_ptr<TParseStrings> {
            if (kind == "lines")
                return std::make_unique<TParseStrings>(file, false, 10, remove);
            if (kind == "numbered")
                return std::make_unique<TParseStrings>(file, true, 10, remove);
            if (kind == "bulletins")
                return std::make_unique<TParseBollettini>(file, false, 10, remove);
            if (kind == "errors")
                return std::make_unique<TParseErrors>(file, remove);
            if (kind == "parstates")
                return std::make_unique<TParseParStates>(file, remove);
            if (kind == "tipoatt")
                return std::make_unique<TParseTipoatt>(file, remove);
            if (kind == "isto")
                return std::make_unique<TParseIsto>(file, remove);
            return std::make_unique<TParseEcu>(file, remove);
        };
        // `size` is the length of the text the catalogue was read from. A record count may exceed
        // it by one, as n line ends can part n + 1 lines; a description may not be longer than the
        // whole text. A failed check leaves only this lambda, but QtTest still counts the test as
        // failed.
        auto lookUp = [&](TParseStrings& cat, qint64 size) {
            QVERIFY(cat.numRecords() >= 0);
            QVERIFY(cat.numRecords() <= size + 1);
            for (long code : codes) {
                cat.codeExists(code);
                QVERIFY(cat.getShortDescription(code).size() <= size);
                QVERIFY(cat.getLongDescription(code).size() <= size);
            }
            // Small numbers on top of the codes, for the catalogue that goes by line number
            // instead of by a code in the text.
            for (int line = 0; line < 3; ++line)
                cat.getShortDescription(line);
        };

        // Damaged text; packed catalogues take a share of it packed soundly
        // (unpacking is fuzzed on its own above), then damaged packs.
        QList<QByteArray> cases = mutations(good, 150, 300 + quint32(kind.size()));
        if (pack != "plain") {
            const QString plainFile = path("cat.plain");
            const QString packed = path("cat.packed");
            QList<QByteArray> packedCases;
            // Every fourth case, which still samples cuts, header fields and random damage because
            // they follow each other in the list. The numbered text has 113 bytes and gives 182 +
            // 150 = 332 cases, of which 83 are packed.
            for (int i = 0; i < cases.size(); i += 4) {
                QVERIFY(writeFile(plainFile, cases.at(i)));
                QVERIFY(pack == "zip" ? compressFile(plainFile, packed) : cryptFile(plainFile, packed));
                packedCases << readFile(packed);
            }
            QVERIFY(writeFile(plainFile, good));
            QVERIFY(pack == "zip" ? compressFile(plainFile, packed) : cryptFile(plainFile, packed));
            const QList<QByteArray> damagedPacks = mutations(readFile(packed), 60, 400 + quint32(kind.size()));
            for (int i = 0; i < damagedPacks.size(); i += 2)
                packedCases << damagedPacks.at(i);
            // The packed cases replace the text cases altogether; from here on `bytes` is a pack,
            // not catalogue text.
            cases = packedCases;
        }
        const QString file = path("cat.bad");
        for (const QByteArray& bytes : cases) {
            QVERIFY(writeFile(file, bytes));
            if (pack == "plain") {
                auto cat = open(file, false);
                lookUp(*cat, bytes.size());
                continue;
            }
            const QString unpacked = getTemporanyPath() + QStringLiteral("/badinput.cat");
            const bool ok = pack == "zip" ? uncompressFile(file, unpacked)
                                          : uncompressCryptedFile(file, unpacked, crypt_constants::contentMaskA);
            if (!ok)
                continue;
            // Taken before the catalogue is opened, because the reader was told to remove the file
            // and it may be gone afterwards.
            const qint64 size = QFileInfo(unpacked).size();
            {
                // The block ends the reader first; only then does the check below ask whether its
                // file is gone.
                auto cat = open(unpacked, true);
                lookUp(*cat, size);
            }
            QVERIFY(!QFile::exists(unpacked));
        }
        // An empty catalogue filled from a damaged file.
        auto cat = open(QString(), false);
        // With no file to read the size is 0, so lookUp now demands that each description be
        // empty.
        cat->loadFromFile(path("missing"));
        lookUp(*cat, 0);
    }

    void dbfTable()
    {
        packer::DbfLayout layout;
        QString error;
        QVERIFY2(packer::parseDbfLayout("ID_CAR C 12\nNAME C 20\nN N 8 2\nDAY D 8\nON L 1\n", &layout, &error),
                 qPrintable(error));
        const QString good = path("good.dbf");
        QVERIFY2(packer::createEmptyDbf(good, layout.fields, &error, QDate(2020, 1, 1)), qPrintable(error));
        {
            TDbfEngine e(good);
            QVERIFY(e.isOpen());
            // The identifiers run down from CAR5 to CAR0, so index order and table order differ
            // and a mix-up of the two has data to show on.
            for (int i = 0; i < 6; ++i) {
                const int r = e.insertNewRecordset();
                QVERIFY(r >= 0);
                e.updateRecordValue("ID_CAR", QString("CAR%1").arg(5 - i), r);
                e.updateRecordValue("NAME", QString::fromUtf8("Nome \u00b0%1").arg(i), r);
                e.updateRecordValue("N", 1.25 * i, r);
                e.updateRecordValue("DAY", QDate(2021, 3, 1 + i), r);
                e.updateRecordValue("ON", i % 2 == 0, r);
            }
            // Record 2 is CAR3 (5 - 2), the value the searches below ask for, so they meet an
            // erased record even in the undamaged table.
            e.deleteRecordset(2);
            e.makeIndex("ID_CAR", false);
            e.makeIndex("NAME", true);
        }
        // Read only after the block has ended the engine, so the table and its index are complete
        // on disk.
        const QByteArray goodTable = readFile(good);
        // The index lies beside the table, named after the table and the field in lower case. The
        // damaged copies follow the same rule: t.dbf goes with t_id_car.ind.
        const QString goodIndex = QFileInfo(good).dir().filePath("good_id_car.ind");
        QVERIFY(QFile::exists(goodIndex));
        const QByteArray goodInd = readFile(goodIndex);

        const char* const names[] = {"ID_CAR", "NAME", "N", "DAY", "ON", "NONE"};
        // Reads a loaded table in each way the engine offers. The count may be -1 but not more
        // than the file's bytes; a damaged header can still claim many records, so at most 21
        // positions are tried.
        auto walk = [&](TDbfEngine& e, qint64 size) {
            const int n = e.getNumRecordset();
            QVERIFY(n >= -1);
            QVERIFY(n <= size);
            // Starts one before the first record and, in a short table, ends on n itself, one past
            // the last, so both edges are asked for in every field type.
            for (int r = -1; r <= qMin(n, 20); ++r) {
                e.recordsetErased(r);
                // Each field is read as each type, also where they do not match, such as a name as
                // a date. NONE is a field the table does not have.
                for (const char* name : names) {
                    e.getRecord(name, r);
                    e.getRecordToLong(name, r);
                    e.getRecordToDouble(name, r);
                    e.getRecordToBool(name, r);
                    e.getRecordToDate(name, r);
                    e.getRecordToTime(name, r);
                }
            }
            e.gotoRecordset(0);
            // The step limit keeps the test going if damage makes gotoNextRecord answer true again
            // and again.
            for (int steps = 0; steps < 25 && e.gotoNextRecord(); ++steps)
                e.getCurrentRecord("ID_CAR");
            e.selectRecordsetByValue("ID_CAR", true, "CAR3");
            e.selectRecordsetByValue("ID_CAR;NAME", false, "CAR", "Nome");
            e.getMax("ID_CAR", false);
            e.getMin("N", false);
        };

        // Damaged tables.
        const QString table = path("t.dbf");
        const QString index = path("t_id_car.ind");
        for (const QByteArray& bytes : mutations(goodTable, 350, 501)) {
            // An index left by the case before would describe another table; each table is met
            // without one and makes its own below.
            QFile::remove(index);
            QVERIFY(writeFile(table, bytes));
            TDbfEngine e;
            if (!e.loadFile(table)) {
                // A refused table must come with a reason and stay byte for byte as it was.
                QVERIFY(!e.errorString().isEmpty());
                QCOMPARE(readFile(table), bytes);
                continue;
            }
            walk(e, bytes.size());
            // Builds the index from damaged records, then reads it from -1 to one past its end, as
            // in the table walk.
            e.makeIndex("ID_CAR", true);
            if (e.openIndex("ID_CAR")) {
                const int n = e.getNumIndexedRecordset("ID_CAR");
                QVERIFY(n <= bytes.size());
                for (int i = -1; i <= qMin(n, 10); ++i) {
                    e.getIndexValue("ID_CAR", i);
                    e.selectRecordsetByIndex("ID_CAR", i);
                }
                e.closeIndex();
            }
            // Writing is tried last because it changes the table. The next case writes the file
            // anew, so nothing carries over.
            const int r = e.insertNewRecordset();
            if (r >= 0)
                e.updateRecordValue("NAME", QString("nuovo"), r);
        }

        // Damaged index files beside a good table.
        for (const QByteArray& bytes : mutations(goodInd, 350, 502)) {
            // The table is sound in each round, so trouble comes from the index alone; the first
            // loop left its last damaged table here.
            QVERIFY(writeFile(table, goodTable));
            QVERIFY(writeFile(index, bytes));
            TDbfEngine e(table);
            // A bad index must not keep a good table from opening.
            QVERIFY(e.isOpen());
            e.hasIndex("ID_CAR");
            if (e.openIndex("ID_CAR")) {
                const int n = e.getNumIndexedRecordset("ID_CAR");
                QVERIFY(n <= bytes.size());
                for (int i = -1; i <= qMin(n, 10); ++i) {
                    e.getIndexValue("ID_CAR", i);
                    e.selectRecordsetByIndex("ID_CAR", i);
                }
                // Searches for a whole value and for beginnings of one, which have to end on an
                // index whose order or counts are broken.
                e.selectIndexByValue("ID_CAR", "CAR3", true);
                e.selectIndexByValue("ID_CAR", "CAR", false);
                e.selectIndexStartWidthValue("ID_CAR", "CA", false);
                e.getMax("ID_CAR", true);
                e.getMin("ID_CAR", true);
                e.closeIndex();
            }
            // Asked once more after closeIndex, or with no index opened at all when it was
            // refused: both calls must return without one.
            e.getNumIndexedRecordset("ID_CAR");
            e.getIndexValue("ID_CAR", 0);
        }
    }

    void vehicleDatabase()
    {
        const QString goodDir = path("vehicles");
        QString error;
        QVERIFY2(vehicledb::writeDatabase(kVehicles, goodDir, &error), qPrintable(error));
        const QStringList files = vehicledb::databaseFileNames();
        QCOMPARE(files.size(), 9);
        {
            // The sound database has to pass the same walk first; otherwise a failure below would
            // say nothing about the damage.
            TDbAdEngine db(goodDir);
            QVERIFY(db.isOpen());
            QVERIFY(walkVehicles(db, goodDir));
        }
        const QString badDir = path("badvehicles");
        QVERIFY(QDir().mkpath(badDir));
        for (const QString& name : files)
            QVERIFY(writeFile(badDir + QLatin1Char('/') + name, readFile(goodDir + QLatin1Char('/') + name)));
        // One file is damaged at a time among eight good ones, so the failure message can name it.
        for (int f = 0; f < files.size(); ++f) {
            const QByteArray good = readFile(goodDir + QLatin1Char('/') + files[f]);
            const QString target = badDir + QLatin1Char('/') + files[f];
            // Links between the files are 8-digit numbers: each one far out,
            // negative or pointing back to the start.
            QList<QByteArray> cases = mutations(good, 100, 600 + quint32(f));
            // `run` counts the digits met in a row, and at the eighth the field begins seven bytes
            // back: digits at 20 to 27 are replaced at 20 when `at` is 27. A longer run, like the
            // 13 digits of an identifier, is hit once, on its first eight. The replacements have
            // eight characters too, so nothing behind them shifts. The uchar cast is needed
            // because isdigit takes no negative values.
            for (int at = 0, run = 0; at < good.size(); ++at) {
                run = std::isdigit(uchar(good.at(at))) ? run + 1 : 0;
                if (run == 8)
                    for (const char* link : {"99999999", "-9999999", "00000000", "00000001"})
                        cases << QByteArray(good).replace(at - 7, 8, link, 8);
            }
            for (const QByteArray& bytes : cases) {
                QVERIFY(writeFile(target, bytes));
                TDbAdEngine db;
                // Refusing the folder is a fair answer to damage. Once it is accepted, the lists
                // must stay within the limit.
                if (!db.setDbDir(badDir))
                    continue;
                QVERIFY2(walkVehicles(db, badDir), qPrintable(files[f]));
            }
            // Put back before the next file takes its turn.
            QVERIFY(writeFile(target, good));
        }
    }

    void moduleFrames()
    {
        const QByteArray good = TKvomFrame::buildReply(0x62, 0x12, 0x34, QByteArray("\x01\x02\x03\x04\x05", 5));
        QVERIFY(!good.isEmpty());
        // A generator of its own for the chunk sizes, running on through all cases: a case added
        // in the middle also changes how the later ones are split.
        QRandomGenerator rng(700);
        QList<QByteArray> cases = mutations(good, 300, 701);
        // Three frame starts that differ in their last two bytes: ff ff, 00 00, and 04 00 followed
        // by 2000 bytes equal to the first byte of a frame.
        cases << QByteArray("\x5b\x01\x20\x00\xff\xff", 6) << QByteArray("\x5b\x01\x20\x00\x00\x00", 6)
              << QByteArray("\x5b\x01\x20\x00\x04\x00", 6) + QByteArray(2000, '\x5b');
        for (const QByteArray& bytes : cases) {
            // A buffer of exactly the frame size, so a write past it shows.
            std::vector<unsigned char> buffer(TKvomFrame::MAX_LENGTH);
            TKvomFrame::TKvomFrameReader reader(buffer.data());
            int at = 0;
            while (at < bytes.size()) {
                // Fed in pieces of 1 to 8 bytes, the last one cut to what is left, so a field can
                // be split over two calls at any point.
                const int n = qMin(int(bytes.size()) - at, 1 + int(rng.bounded(8)));
                reader.feed(reinterpret_cast<const unsigned char*>(bytes.constData()) + at, n);
                at += n;
            }
            QVERIFY(reader.stored() <= TKvomFrame::MAX_LENGTH);
            const int check = reader.check();
            // Either code is accepted, also for the empty case, where nothing was fed. Any other
            // answer is a failure.
            QVERIFY(check == 11 || check == 12);
        }
    }

    void trackChart()
    {
        const QString goodDir = path("chart");
        QVERIFY(QDir().mkpath(goodDir));
        {
            // Two unlike tracks, one with 20 points and axis names and one with a single point and
            // a range below zero.
            TGraphic chart;
            chart.resize(200, 120);
            chart.setMaxPoints(50);
            chart.addTrack(0, 0, 60.0f, 0.0f, 100.0f, 0.0f, 1, Qt::yellow, Qt::white, QBrush());
            chart.setAxisNamesForTrack(0, QStringLiteral("Giri"), QStringLiteral("g/min"));
            for (int i = 0; i < 20; ++i)
                chart.addPoint(0, float(i), float(i * 3), i == 4);
            chart.addTrack(1, 1, 60.0f, 0.0f, 10.0f, -10.0f, 2, Qt::cyan, Qt::gray, QBrush());
            chart.addPoint(1, 1.0f, 2.0f, false);
            QVERIFY(chart.saveTracksToFile(goodDir));
        }
        // Damage the plain contents and pack them soundly, or damage the packs.
        const QString plainFile = path("chart.plain");
        const QString badDir = path("badchart");
        QVERIFY(QDir().mkpath(badDir));
        const QStringList names = {"tracks_config", "track1", "track2"};
        for (int f = 0; f < names.size(); ++f) {
            const QString packed = goodDir + QLatin1Char('/') + names[f];
            QVERIFY(uncompressFile(packed, plainFile));
            QList<QByteArray> cases;
            // The good content is read once, before the loop below starts to overwrite the same
            // file.
            const QList<QByteArray> plainCases = mutations(readFile(plainFile), 100, 800 + quint32(f));
            for (int i = 0; i < plainCases.size(); i += 2) {
                QVERIFY(writeFile(plainFile, plainCases.at(i)));
                QVERIFY(compressFile(plainFile, path("chart.packed")));
                cases << readFile(path("chart.packed"));
            }
            cases += mutations(readFile(packed), 40, 810 + quint32(f));
            for (const QByteArray& bytes : cases) {
                // All three files are written for each case, so only file f is damaged and no
                // earlier damage stays in the other two.
                for (int g = 0; g < names.size(); ++g)
                    QVERIFY(writeFile(badDir + QLatin1Char('/') + names[g],
                                      g == f ? bytes : readFile(goodDir + QLatin1Char('/') + names[g])));
                TGraphic chart;
                chart.resize(200, 120);
                if (!chart.loadTracksNow(badDir)) {
                    // A refused load must leave a new chart empty, not half filled.
                    QCOMPARE(chart.getTracksCount(), 0);
                    continue;
                }
                QVERIFY(chart.getTracksCount() <= 2);
                qint64 packedSize = 0;   // zlib grows data at most about 1032 times
                for (const QString& name : names)
                    packedSize += QFileInfo(badDir + QLatin1Char('/') + name).size();
                // Nine bytes a point, as two floats and a flag take 4 + 4 + 1. Packs of 300 bytes
                // together can unpack to about 309600, which allows 34401 points. The sum of all
                // packs is used for each track, so the limit is wide but still stops a count taken
                // from a damaged field.
                for (int t = 0; t < chart.getTracksCount(); ++t)
                    QVERIFY(chart.getPoinstCountForTrack(t) <= unsigned(packedSize) * 1032u / 9u + 1u);
                // Damaged scales and points matter most when they are painted. grab() renders the
                // widget without showing it, so the paint code runs here too.
                chart.initGraphic();
                chart.drawAxis();
                chart.drawAxisLabels();
                chart.drawPoints(true);
                chart.grab();
            }
        }

        // Section counts of 2^32 - 1 stalled every paint (and a sub-section
        // count that wraps to zero divided by it): refused, chart kept.
        QVERIFY(uncompressFile(goodDir + QStringLiteral("/tracks_config"), plainFile));
        // Four neighbouring 32-bit fields, bytes 15 to 30 of the unpacked settings, each set alone
        // in a fresh copy. The offsets follow the saved layout and must move with it.
        for (int at : {15, 19, 23, 27}) {
            QByteArray config = readFile(plainFile);
            config.replace(at, 4, "\xff\xff\xff\xff", 4);
            QVERIFY(writeFile(path("config.bad"), config));
            QVERIFY(compressFile(path("config.bad"), badDir + QStringLiteral("/tracks_config")));
            TGraphic chart;
            chart.resize(200, 120);
            // The good chart is loaded first, so that the refusal after it has two tracks to keep.
            QVERIFY(chart.loadTracksNow(goodDir));
            QVERIFY(!chart.loadTracksNow(badDir));
            QCOMPARE(chart.getTracksCount(), 2);
            QVERIFY(chart.abscissaSubSections() < 1000u);
            chart.drawAxis();
        }
    }
};

// The chart is a widget and the ini slot uses fonts, so this test needs the full application
// object, not the guiless main.
QTEST_MAIN(TestBadInput)
#include "tst_badinput.moc"
