#include "selection/vehiclehistory.h"

#include "core/runstate.h"
#include "core/tinifiles.h"
#include "services/last50index.h"

#include <QFile>

QVector<TVehicleHistoryEntry> vehiclehistory::read()
{
    static const QString fileName = QStringLiteral("last50cr.dat");
    QVector<TVehicleHistoryEntry> out;
    if (!QFile::exists(fileName))
        return out;
    const TIniFiles history(fileName, false);
    for (int i = 1; i <= kVehicleHistorySize; ++i) {
        const QString section = QStringLiteral("Auto%1").arg(i);
        TVehicleHistoryEntry entry;
        entry.idVettura = history.GetStringValue(section, QStringLiteral("idVettura"), QString());
        if (entry.idVettura.isEmpty())
            continue;
        const TIniKey* name = history.getKey(section, QStringLiteral("name"));
        entry.name = TLast50Index::readText(name ? name->value() : QByteArray());
        entry.db = history.GetStringValue(section, QStringLiteral("db"), QString());
        out.append(entry);
    }
    return out;
}
