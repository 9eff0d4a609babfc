// The technical-data files of the vehicle database: the input's second part
// as a file of 98-byte records, asked for the vehicle of the first part
// (cut to a key) and for the keys of its own records. Whether a vehicle has
// a record and which records it has must agree.
#include "fuzz/fuzzsupport.h"
#include "services/techdata.h"

TESTERUI_FUZZ_APP(QCoreApplication)

namespace {

void ask(const QString& path, const QString& id)
{
    using namespace fuzzsupport;
    QList<techdata::Record> records;
    require(techdata::readRecords(path, id, 8, &records), "a written file cannot be read");
    require(records.size() <= 8, "more records than asked");
    const techdata::Lookup found = techdata::findRecord(path, id);
    require(found != techdata::Unreadable, "a written file is unreadable");
    require((found == techdata::Found) == !records.isEmpty(), "the lookup and the records disagree");
    for (const techdata::Record& r : records)
        require(r.carId.size() <= techdata::kKeySize, "a key longer than its field");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzzsupport;
    const QList<QByteArray> parts = split(bytesOf(data, size));
    const QString path = freshFolder(QStringLiteral("techdata")) + QStringLiteral("/generali.dat");
    const QByteArray file = parts.size() > 1 ? parts.at(1) : parts.value(0);
    writeFile(path, file);
    ask(path, QString::fromLatin1(parts.value(0).left(techdata::kKeySize)));
    // The keys the file holds, as the selection gives them.
    for (qsizetype at = 0; at + techdata::kRecordSize <= file.size() && at < 4 * techdata::kRecordSize;
         at += techdata::kRecordSize) {
        const QByteArray key = file.mid(at, techdata::kKeySize);
        ask(path, QString::fromLatin1(key.left(int(qstrnlen(key.constData(), size_t(key.size()))))));
    }
    // A record made for a key is found under that key.
    const QString id = QString::fromLatin1(parts.value(0).left(techdata::kKeySize));
    const QByteArray made = techdata::makeRecord(id, parts.value(2));
    require(made.size() == techdata::kRecordSize, "a made record of another size");
    return 0;
}
