/*
 * Finds a vehicle's records in binary files of fixed-size records, one file per kind of data, and
 * builds such records. filePath turns a kind into a path. findRecord then tells whether the file
 * can be read and holds the id, while readRecords decodes the matching records into text fields.
 * Both match ids through storedKey and keyMatches, so they agree on which ids can exist.
 */
#include "services/techdata.h"

#include "core/globals.h"
#include "core/installedfile.h"

#include <QFile>

#include <algorithm>

namespace techdata {

QString fileName(int kind)
{
    switch (kind) {
    case GeneralData:
        return QStringLiteral("generali.dat");
    case OrdinaryMaintenance:
        return QStringLiteral("ord.dat");
    case TpmsData:
        return QStringLiteral("tpms.dat");
    default:
        return QString();
    }
}

// An unknown kind gives an empty path, which readRecords answers with false. Only the two slashes
// written here are added, so the global parts must bring any other separator themselves.
QString filePath(int kind)
{
    const QString name = fileName(kind);
    if (name.isEmpty())
        return QString();
    return strSubDirFiles + strDbDir + strSubDirFilesProduct + QStringLiteral("/db_autod") + strDirDbProduct
        + QLatin1Char('/') + name;
}

namespace {

// The key a record must hold to be idVettura's: its Latin-1 bytes. An id
// that no record can hold (empty, longer than a key, with a NUL or a
// character outside Latin-1) has no key: it matches no record, and the
// blank keys of the padding records above all.
bool storedKey(const QString& idVettura, QByteArray* key)
{
    *key = idVettura.toLatin1();
    // toLatin1 puts a substitute for characters it cannot hold, so only converting back shows that
    // the id survived unchanged.
    return !key->isEmpty() && key->size() <= kKeySize && !key->contains('\0')
           && QString::fromLatin1(*key) == idVettura;
}

// The record's key, up to its first NUL byte, equals the wanted key.
bool keyMatches(const char* record, const QByteArray& wanted)
{
    int length = 0;
    while (length < kKeySize && record[length] != '\0')
        ++length;
    // Comparing lengths first keeps a key from matching an id it merely begins, such as "12"
    // against "123".
    return length == wanted.size() && std::equal(record, record + length, wanted.constData());
}

// A field that fills its whole width has no NUL, so the width must bound the scan.
QString techText(const char* field, int width)
{
    int length = 0;
    while (length < width && field[length] != '\0')
        ++length;
    return QString::fromLatin1(field, length);
}

} // namespace

Lookup findRecord(const QString& path, const QString& idVettura)
{
    QFile file(path);
    if (!installedfile::open(file))
        return Unreadable;
    QByteArray wanted;
    if (!storedKey(idVettura, &wanted))
        return NotFound;

    // Read in blocks of whole records.
    constexpr qint64 kBlockRecords = 1024;
    QByteArray block;
    for (;;) {
        block = file.read(kBlockRecords * kRecordSize);
        const int records = int(block.size() / kRecordSize);
        const char* data = block.constData();
        for (int r = 0; r < records; ++r) {
            if (keyMatches(data + qsizetype(r) * kRecordSize, wanted))
                return Found;
        }
        // A short block is the last one: 2500 records come as 1024, 1024 and 452. A trailing
        // partial record is ignored by the division above.
        if (block.size() < kBlockRecords * kRecordSize)
            return NotFound;
    }
}

bool readRecords(const QString& path, const QString& idVettura, int limit, QList<Record>* records)
{
    records->clear();
    QFile file(path);
    if (path.isEmpty() || !installedfile::open(file))
        return false;
    QByteArray wanted;
    // True with an empty list means the file opened but holds nothing for this id.
    if (!storedKey(idVettura, &wanted))
        return true;
    const QByteArray data = file.readAll();
    const int whole = int(data.size() / kRecordSize);
    for (int r = 0; r < whole; ++r) {
        const char* rec = data.constData() + qsizetype(r) * kRecordSize;
        if (!keyMatches(rec, wanted)) {
            // Only the first unbroken run of matches is taken: for keys A, A, B, A, asking for A
            // gives two records.
            if (!records->isEmpty())
                break;
            continue;
        }
        if (records->size() >= limit)
            continue;
        Record out;
        out.carId = idVettura;
        const QString number = techText(rec + 16, 8);
        // A blank number becomes -1, while text that does not parse becomes 0.
        out.number = rec[16] == '\0' ? -1 : int(number.toUInt());
        out.folder = techText(rec + 24, 16);
        out.engine = techText(rec + 40, 14);
        out.year = techText(rec + 54, 6);
        out.text1 = techText(rec + 60, 16);
        out.text2 = techText(rec + 76, 16);
        out.version = techText(rec + 92, 6);
        records->append(out);
    }
    return true;
}

// Short parts stay NUL-padded and long ones are cut. A key cut here can no longer be found by its
// full id, which storedKey refuses.
QByteArray makeRecord(const QString& key, const QByteArray& body)
{
    QByteArray record(kRecordSize, '\0');
    const QByteArray k = key.toLatin1().left(kKeySize);
    std::copy(k.begin(), k.end(), record.begin());
    const QByteArray b = body.left(kRecordSize - kKeySize);
    std::copy(b.begin(), b.end(), record.begin() + kKeySize);
    return record;
}

} // namespace techdata
