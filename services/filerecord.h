#pragma once
// The records a folder keeps of the files the tester made in it and may
// write over or remove again: a hidden file of the folder ("." + a name
// with the program's mark, ".testerui-pages"), one plain file name a line.
// A name is recorded before its file is written, so a kill between the two
// still leaves the file known; a file no record names is somebody else's
// and is never written over nor removed. The information pages' builder
// records the pages it builds, the page browser its side files.

#include <QString>
#include <QStringList>

namespace filerecord {

// The names record (a file name in folder) holds of files that are still
// in folder, each once; plain names only, so a record never reaches out of
// its folder. *exact, when given: the record held nothing else (a record
// that is not there is exact).
QStringList read(const QString& folder, const QString& record, bool* exact = nullptr);
// Writes record, synced (it decides what may be written over or removed);
// with no names the record is removed. False when it could not be.
bool write(const QString& folder, const QString& record, const QStringList& names);

} // namespace filerecord
