#pragma once
// Writer of the vehicle database: turns a readable line-based description of
// makers, fuels, models, versions, systems, control units, wiring schemes and
// scan rows into the nine fixed-length files the tester reads, with every
// byte offset and link filled in. The format is documented in demo/README.md.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vehicledb {

// The nine files, in the order they are written.
QStringList databaseFileNames();

// Parses description (UTF-8 text whose characters must all be Latin-1) and
// writes the files into outDir (created when missing). On failure nothing is
// replaced and error names the line and the reason.
bool writeDatabase(const QByteArray& description, const QString& outDir, QString* error = nullptr);
bool writeDatabaseFile(const QString& descriptionPath, const QString& outDir,
                       QString* error = nullptr);

} // namespace vehicledb
