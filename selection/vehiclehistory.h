#pragma once
// The vehicle history of last50cr.dat in the working folder: the vehicles
// chosen last, newest first, in the sections "Auto1" to "Auto50" with the
// keys idVettura, name and db. The selection form writes it; its history
// list and the start form's list it.
//
// The file is read by the report indexes' reader (TEntryFile): a line
// that an older writer left with a bracketed word in its name
// ("auto2_name=X [W204]") stays the key of its entry instead of opening a
// section, damage (zero bytes, bytes over a line, a cut file) costs only
// the lines it touched, and the keys of an entry whose section line was
// lost still go to that entry. A damaged file, or one that holds what the
// next write would not give back, is kept aside before it is written again.

#include <QString>
#include <QVector>

struct TVehicleHistoryEntry
{
    QString idVettura;
    QString name;   // as written when the vehicle was chosen, runs of blanks as one
    QString db;     // the product folder of the vehicle's database
};

namespace vehiclehistory {

// The file's name in the working folder.
QString fileName();

// The sections that name a vehicle, in file order; none when the file is
// missing.
QVector<TVehicleHistoryEntry> read();

// Puts the vehicle on top of the history: the entries newer than its
// former place (all of them when it had none; the fiftieth is dropped)
// move down one place, each with its keys as stored, and entry 1 becomes
// the vehicle with the name maker + " " + model (the database's padding
// left out) and the product folder db. False when the file cannot be
// written, or a damaged file cannot be kept aside first.
bool update(const QString& idVettura, const QString& maker, const QString& model, const QString& db);

} // namespace vehiclehistory
