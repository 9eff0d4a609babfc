#pragma once
// The technical-data files of the vehicle database (general data, ordinary
// maintenance, TPMS data): sequences of 98-byte records, each opening with
// the 16-byte key of the vehicle it belongs to (text, zero-padded). The
// selection only asks whether a vehicle has a record; the rest of a record
// belongs to the technical-information pages.

#include <QByteArray>
#include <QList>
#include <QString>

namespace techdata {

constexpr int kRecordSize = 98;
constexpr int kKeySize = 16;

enum Kind { GeneralData = 1, OrdinaryMaintenance = 2, TpmsData = 3 };

enum Lookup { Found, NotFound, Unreadable };

// "generali.dat", "ord.dat", "tpms.dat"; empty for any other kind.
QString fileName(int kind);

// The file of a kind in the vehicle database of the current product
// (strSubDirFiles + strDbDir + strSubDirFilesProduct + "/db_autod" +
// strDirDbProduct); empty for any other kind.
QString filePath(int kind);

// Whether the file holds a whole record whose key equals idVettura. Bytes
// after the last whole record are not a record. An id that no key can hold
// (empty, longer than 16 bytes, a NUL or a character outside Latin-1)
// matches no record: the blank keys of padding records belong to no vehicle.
Lookup findRecord(const QString& path, const QString& idVettura);

// One record as the technical-information pages read it. Text fields end at
// their first NUL byte or at the field's width.
struct Record
{
    QString carId;
    int number = -1;      // decimal digits; a NUL first byte gives -1
    QString folder;       // the document folder
    QString engine;
    QString year;
    QString text1;
    QString text2;
    QString version;
};

// The records of one vehicle: those whose key equals idVettura, which
// stand together in the file (the scan ends at the first other key after a
// match); at most `limit`, later ones ignored. A fragment shorter than a
// record at the end is not a record. An id that findRecord finds nowhere
// gets no record here either. False when the file cannot be read.
bool readRecords(const QString& path, const QString& idVettura, int limit, QList<Record>* records);

// One record: the key (cut to 16 bytes, zero-padded) and the body (cut or
// zero-padded to the rest of the record).
QByteArray makeRecord(const QString& key, const QByteArray& body);

} // namespace techdata
