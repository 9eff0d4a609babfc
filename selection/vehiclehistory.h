#pragma once
// The vehicle history of last50cr.dat in the working folder: the vehicles
// chosen last, newest first, in the sections "Auto1" to "Auto50" with the
// keys idVettura, name and db. The selection form writes it; its history
// list and the start form's list it.

#include <QString>
#include <QVector>

struct TVehicleHistoryEntry
{
    QString idVettura;
    QString name;   // as written when the vehicle was chosen
    QString db;     // the product folder of the vehicle's database
};

namespace vehiclehistory {

// The sections that name a vehicle, in file order; none when the file is
// missing.
QVector<TVehicleHistoryEntry> read();

} // namespace vehiclehistory
