#pragma once
// Where the diagnosis form finds the per-system configuration (tipo.ini):
// a scrambled archive of the plant, or of the plant and system, unpacked
// into the private temporary folder.

#include <QString>
#include <QStringList>

#include <memory>

class TIniFiles;

namespace diagnosistipo {

// The folder of the tipo.ini archives and the archive of a plant and
// system ("" when there is none). The system number counts only as
// digits; anything else makes it no system.
QString tipoArchiveFolder(const QString& dataDir);
QString tipoArchive(const QString& dataDir, int plantCode, const QString& systemNumber);
// Unpacks a scrambled archive to target, removing target first; false
// (and no target) when the archive does not unpack.
bool unpackArchive(const QString& archive, const QString& target);
// An ini archive read off the GUI thread: unpacked to target (left there),
// read, and its lookup index built, with the entries of the sections named
// (those read at the answer). Null when the archive does not unpack.
std::unique_ptr<TIniFiles> readPackedIni(const QString& archive, const QString& target,
                                         const QStringList& sections);
// The sections of the configuration the form reads as it starts.
QStringList tipoStartSections();
// A documentation page: the archive unpacked to page, its lines joined
// without their ends (Latin-1), and page removed. Touches no widget.
QString readPackedPage(const QString& archive, const QString& page);

} // namespace diagnosistipo
