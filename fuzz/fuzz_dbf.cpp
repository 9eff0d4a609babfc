// dBASE table with the index files of its first two fields (the input's
// parts, split at the mark): read, searched through the index and by
// scanning, written, indexed again. Index and scan must answer alike, and
// only with records of the table.
#include "core/tdbfengine.h"
#include "fuzz/fuzzsupport.h"

#include <QDateTime>
#include <QFileInfo>

// Drives one table through reading, searching, indexing and writing, in that order. Values
// gathered while reading become the search keys, and the answers they give before the index is
// rebuilt are the measure for those given after it. Rows are inserted and deleted only at the end,
// so the record count taken at the start stays a valid bound for every search.
TESTERUI_FUZZ_APP(QCoreApplication)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzzsupport;
    const QList<QByteArray> parts = split(bytesOf(data, size));
    const QList<QByteArray> names = damagedinput::fieldNames(parts.value(0));
    const QString dir = freshFolder(QStringLiteral("dbf"));
    const QString table = dir + QStringLiteral("/t.dbf");
    writeFile(table, parts.value(0));
    for (int i = 0; i < 2 && i < names.size(); ++i) {
        // Part i + 1 belongs to field i: a first field CODE puts part 1 into t_code.ind. A name
        // with a slash would point outside the folder, so it gets no file.
        if (parts.size() > i + 1 && !names.at(i).isEmpty() && !names.at(i).contains('/'))
            writeFile(dir + QStringLiteral("/t_%1.ind").arg(QString::fromLatin1(names.at(i)).toLower()), parts.at(i + 1));
    }

    TDbfEngine db(table);
    if (!db.isOpen())
        return 0;
    const int count = db.getNumRecordset();
    // Starts with a null string, so an empty key is searched too; up to five values read from the
    // table join it.
    QList<QString> values{QString()};
    for (int r = 0; r < count && r < 32; ++r) {
        db.recordsetErased(r);
        for (const QByteArray& n : names) {
            const QString v = db.getRecord(n.constData(), r);
            if (values.size() < 6)
                values << v;
            db.getRecordToLong(n.constData(), r);
            db.getRecordToDouble(n.constData(), r);
            db.getRecordToDate(n.constData(), r);
            db.getRecordToTime(n.constData(), r);
        }
    }
    for (int i = 0; i < names.size() && i < 2; ++i) {
        const char* n = names[i].constData();
        db.getMax(n, true);
        db.getMin(n, false);
        // Positions run to 7 whatever the table holds. A negative answer passes, and with an empty
        // table it is the only one that does.
        for (int p = 0; p < 8; ++p)
            require(db.selectRecordsetByIndex(n, p) < count, "index names a record beyond the table");
        for (const QString& v : values) {
            for (bool exact : {true, false}) {
                db.selectIndexStartWidthValue(n, v.left(2), exact);
                const int found = db.selectRecordsetByValue(n, exact, v);
                require(found < count, "value search answers a record beyond the table");
                // The sign is tested first, so recordsetErased is asked only about a record that
                // was found.
                require(found < 0 || !db.recordsetErased(found), "value search answers a deleted record");
            }
        }
    }
    // A fresh index must answer as the scan does.
    if (!names.isEmpty() && !names[0].isEmpty() && !names[0].contains('/')) {
        const char* n = names[0].constData();
        QList<int> scanned;
        // Two answers per value, exact then not exact: value i fills places 2i and 2i + 1, the
        // order in which k walks them below.
        for (const QString& v : values)
            scanned << db.selectRecordsetByValue(n, true, v) << db.selectRecordsetByValue(n, false, v);
        db.makeIndex(n, true);
        QFile index(db.getIndexFileName(n));
        if (index.exists() && index.open(QIODevice::ReadWrite)) {
            // Dated five seconds after the table, so that a comparison of file times finds the
            // index the newer one. Qt sets the time through an open file, hence the open above.
            index.setFileTime(QFileInfo(table).lastModified().addSecs(5), QFileDevice::FileModificationTime);
            index.close();
            int k = 0;
            for (const QString& v : values) {
                require(db.selectRecordsetByValue(n, true, v) == scanned.at(k++), "index and scan disagree");
                require(db.selectRecordsetByValue(n, false, v) == scanned.at(k++), "index and scan disagree");
            }
        }
    }
    // Writes: a row with values, a delete, a reuse.
    TDbfEngine::FieldValues row;
    for (const QByteArray& n : names.mid(0, 4))
        row << qMakePair(n, QStringLiteral("AbC9"));
    const int rec = db.insertNewRecordset(row);
    // A negative number means no row was inserted, and the delete and reuse are skipped.
    if (rec >= 0) {
        require(db.getNumRecordset() > rec, "inserted record beyond the count");
        db.deleteRecordset(rec);
        db.insertNewRecordset();
    }
    // Opened while db still holds the same table, so rows just inserted must already be visible to
    // a second reader.
    TDbfEngine other(table);
    require(!other.isOpen() || other.getNumRecordset() == db.getNumRecordset(), "two engines see different counts");
    return 0;
}
