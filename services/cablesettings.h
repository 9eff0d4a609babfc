#pragma once
// The cable settings file adcable.ini and the names that reach data paths
// from records and settings. One reader for every caller, so the control-unit
// step and the scan model's database choice agree on section and key.

#include <QString>

// Section of adcable.ini for a product folder: "custom_camble" for "auto" (and
// for no product at all), else "custom_camble_" + product.
QString cableSettingsSection(const QString& product);

// The cable type of the section: key "cable_type", lower case, every blank
// removed; "standard" when the file, the section or the key is missing, or the
// value is empty.
QString readCableType(const QString& iniPath, const QString& section);

// A name taken from a record or a settings file may become part of a file
// name only when it is made of letters, digits, '_', '-' and inner '.', and is
// not empty. Anything else (separators, "..", blanks, a leading or trailing
// dot) counts as a file that does not exist.
bool isSafeDataName(const QString& name);

// A path under getTemporanyPath() that no other use in this process gets,
// ending with baseName (a plain file name such as "cable.ini"). The form and
// the service-function thread unpack catalogues at the same time; each use
// takes its own copy and deletes it when done.
QString uniqueTempCopyPath(const QString& baseName);
