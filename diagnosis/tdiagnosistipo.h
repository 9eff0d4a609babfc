#pragma once
// Where the diagnosis form finds the per-system configuration (tipo.ini):
// a scrambled archive of the plant, or of the plant and system, unpacked
// into the private temporary folder.

#include <QString>

namespace diagnosistipo {

// The folder of the tipo.ini archives and the archive of a plant and
// system ("" when there is none). The system number counts only as
// digits; anything else makes it no system.
QString tipoArchiveFolder(const QString& dataDir);
QString tipoArchive(const QString& dataDir, int plantCode, const QString& systemNumber);
// Unpacks a scrambled archive to target, removing target first; false
// (and no target) when the archive does not unpack.
bool unpackArchive(const QString& archive, const QString& target);
// A documentation page: the archive unpacked to page, its lines joined
// without their ends (Latin-1), and page removed. Touches no widget.
QString readPackedPage(const QString& archive, const QString& page);

} // namespace diagnosistipo
