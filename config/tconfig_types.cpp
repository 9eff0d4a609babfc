#include "config/tconfig_types.h"

#include "core/tinifiles.h"

tConfigSettings::tConfigSettings() = default;

void tConfigSettings::load(TIniFiles* file)
{
    values.clear();
    if (!file)
        return;
    QStringList sections;
    file->getSections(&sections);
    for (const QString& section : std::as_const(sections)) {
        QStringList entries;
        file->readAllKey(section, &entries);
        values.insert(section, entries.join(QLatin1Char('\n')));
    }
}

void tConfigSettings::copyFrom(tConfigSettings* other)
{
    if (other && other != this)
        values = other->values;
}
