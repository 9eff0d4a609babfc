#include "selection/vehiclehistory.h"

#include "core/runstate.h"
#include "core/tinifiles.h"
#include "services/last50index.h"

#include <QFile>


namespace {

const QLatin1String kStem("auto");

QString section(int i)
{
    return kStem + QString::number(i);
}

} // namespace

QString vehiclehistory::fileName()
{
    return QStringLiteral("last50cr.dat");
}

QVector<TVehicleHistoryEntry> vehiclehistory::read()
{
    QVector<TVehicleHistoryEntry> out;
    if (!QFile::exists(fileName()))
        return out;
    TIniFiles history(false);
    // An unreadable file lists nothing.
    if (!TLast50Index::readEntryFile(fileName(), kStem, &history))
        return out;
    for (int i = 1; i <= kVehicleHistorySize; ++i) {
        TVehicleHistoryEntry entry;
        entry.idVettura = history.GetStringValue(section(i), QStringLiteral("idVettura"), QString());
        if (entry.idVettura.isEmpty())
            continue;
        const TIniKey* name = history.getKey(section(i), QStringLiteral("name"));
        // A name written with the database's padding ("VALTORO      MISTRAL")
        // reads as the name.
        entry.name = TLast50Index::readText(name ? name->value() : QByteArray()).simplified();
        entry.db = history.GetStringValue(section(i), QStringLiteral("db"), QString());
        out.append(entry);
    }
    return out;
}

bool vehiclehistory::update(const QString& idVettura, const QString& maker, const QString& model, const QString& db)
{
    TIniFiles history(false);
    if (QFile::exists(fileName())) {
        bool whole = true;
        const bool read = TLast50Index::readEntryFile(fileName(), kStem, &history, &whole);
        // What could not be read whole is kept before it is written over;
        // a file that could not be read at all is moved aside.
        if (!read || !whole) {
            QByteArray content;
            if (read) {
                QFile file(fileName());
                if (!file.open(QIODevice::ReadOnly))
                    return false;
                content = file.readAll();
            }
            if (TLast50Index::keepAside(fileName(), read ? &content : nullptr).isEmpty())
                return false;
        }
    }
    static const char* const keys[] = {"idVettura", "name", "db"};

    int from = kVehicleHistorySize;
    for (int i = 1; i <= kVehicleHistorySize; ++i) {
        if (history.GetStringValue(section(i), QStringLiteral("idVettura"), QString()) == idVettura) {
            from = i;
            break;
        }
    }
    // Values move as stored; the name is stored as the report indexes store
    // their texts, so a model such as "X [W204]" is kept.
    for (int j = from; j >= 2; --j) {
        for (const char* key : keys) {
            const QString k = QString::fromLatin1(key);
            const TIniKey* older = history.getKey(section(j - 1), k);
            history.writeKey(section(j), k, older ? older->value() : QByteArray());
        }
    }
    history.WriteStringValue(section(1), QStringLiteral("idVettura"), idVettura);
    history.writeKey(section(1), QStringLiteral("name"),
                     TLast50Index::storedText(maker.trimmed() + QLatin1Char(' ') + model.trimmed()));
    history.WriteStringValue(section(1), QStringLiteral("db"), db);
    return history.WriteToFile(fileName());
}
