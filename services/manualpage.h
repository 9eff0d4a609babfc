#pragma once
// Where the page of a manual procedure lies: one packed page per system
// number, a variant's own page beside it, in a folder per language. The
// procedure's form shows it; a service run passes over a step whose page is
// not there.

#include <QString>

namespace manualpage {

// The folder of the procedure pages below the installation.
constexpr const char* kFolder = "plugins/man_proc";

// The page's path without its ending in a language folder: the system's
// number, with the variant's letter when that page exists; empty for a
// system number that is none.
QString path(const QString& languageFolder, const QString& systemNumber, const QString& variant);

// Whether the packed page of the system (and variant) is installed in the
// language folder.
bool installed(const QString& languageFolder, const QString& systemNumber, const QString& variant);

} // namespace manualpage
