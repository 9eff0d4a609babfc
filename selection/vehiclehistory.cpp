#include "selection/vehiclehistory.h"

#include "core/runstate.h"
#include "core/tinifiles.h"
#include "services/entryfile.h"
#include "services/last50index.h"

#include <QLoggingCategory>

#include <algorithm>


namespace {

Q_LOGGING_CATEGORY(lcVehicleHistory, "tester.selection.history")

const QLatin1String kStem("auto");
const char kIdVettura[] = "idvettura";
const char kName[] = "name";
const char kDb[] = "db";

TEntryFile::Content readHistory()
{
    TEntryFile::Content content = TEntryFile::read(vehiclehistory::fileName(), kStem);
    if (content.damaged)
        qCWarning(lcVehicleHistory) << "the vehicle history" << vehiclehistory::fileName() << "is damaged ("
                                    << content.faults.join(QStringLiteral("; ")) << "); what could be read of it is listed";
    return content;
}

} // namespace

QString vehiclehistory::fileName()
{
    return QStringLiteral("last50cr.dat");
}

QVector<TVehicleHistoryEntry> vehiclehistory::read()
{
    QVector<TVehicleHistoryEntry> out;
    const TEntryFile::Content content = readHistory();
    for (int i = 1; i <= kVehicleHistorySize && i <= TEntryFile::kEntries; ++i) {
        const TEntryFile::Keys& keys = content.entries.at(i - 1);
        TVehicleHistoryEntry entry;
        entry.idVettura = QString::fromLatin1(TEntryFile::value(keys, kIdVettura));
        if (entry.idVettura.isEmpty())
            continue;
        // A name written with the database's padding ("VALTORO      MISTRAL")
        // reads as the name.
        entry.name = TLast50Index::readText(TEntryFile::value(keys, kName)).simplified();
        entry.db = QString::fromLatin1(TEntryFile::value(keys, kDb));
        out.append(entry);
    }
    return out;
}

bool vehiclehistory::update(const QString& idVettura, const QString& maker, const QString& model, const QString& db)
{
    TEntryFile::Content content = readHistory();
    // What could not be read whole, or holds what this write would not
    // give back, is kept before it is written over; a file that could not
    // be read at all is moved aside.
    if (content.damaged
        && TEntryFile::keepAside(fileName(), content.unreadable ? nullptr : &content.text, content.copyMode).isEmpty())
        return false;

    QVector<TEntryFile::Keys>& entries = content.entries;
    int from = kVehicleHistorySize;
    for (int i = 1; i <= kVehicleHistorySize; ++i) {
        if (QString::fromLatin1(TEntryFile::value(entries.at(i - 1), kIdVettura)) == idVettura) {
            from = i;
            break;
        }
    }
    // Each entry moves whole, its keys as stored; the name is stored as the
    // report indexes store their texts, so a model such as "X [W204]" is kept.
    for (int j = from; j >= 2; --j)
        entries[j - 1] = entries.at(j - 2);
    entries[0] = {{kIdVettura, idVettura.toLatin1()},
                  {kName, TLast50Index::storedText(maker.trimmed() + QLatin1Char(' ') + model.trimmed())},
                  {kDb, db.toLatin1()}};

    // Written afresh, the sections in the order a load gives them.
    TIniFiles history(false);
    QList<int> order;
    for (int i = 1; i <= TEntryFile::kEntries; ++i)
        order.append(i);
    std::sort(order.begin(), order.end(),
              [](int a, int b) { return QByteArray::number(a) < QByteArray::number(b); });
    for (int i : order) {
        const QString section = kStem + QString::number(i);
        for (const auto& pair : std::as_const(entries.at(i - 1))) {
            if (pair.second.isEmpty())
                continue;
            if (!history.writeKey(section, QString::fromLatin1(pair.first), pair.second))
                return false;
        }
    }
    return history.WriteToFile(fileName());
}
