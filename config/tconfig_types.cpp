/*
 * Carries the last shown group between memory and an ini file, and cuts brace lists into entries,
 * which both lookups, by value and by position, go through.
 */
#include "config/tconfig_types.h"

#include "core/tinifiles.h"

namespace {
const QString kSettingsSection = QStringLiteral("Visualization");
const QString kLastGroupKey = QStringLiteral("lastActiveGroup");
}

tConfigSettings::tConfigSettings() = default;

void tConfigSettings::load(TIniFiles* file)
{
    if (!file)
        return;
    if (file->existsKey(kSettingsSection, kLastGroupKey))
        lastActiveGroup = file->GetStringValue(kSettingsSection, kLastGroupKey, lastActiveGroup);
}

void tConfigSettings::save(TIniFiles* file) const
{
    if (file)
        file->WriteStringValue(kSettingsSection, kLastGroupKey, lastActiveGroup);
}

void tConfigSettings::copyFrom(const tConfigSettings* other)
{
    if (other && other != this)
        lastActiveGroup = other->lastActiveGroup;
}

namespace configlist {

QStringList entries(const QString& list, bool* ok)
{
    const QString text = list.trimmed();
    const qsizetype open = text.indexOf(QLatin1Char('{'));
    // Searching after the opening brace skips an earlier "}": "}{a:b}" gives open 1, close 5 and
    // the text "a:b".
    const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char('}'), open + 1);
    if (ok)
        *ok = close >= 0;
    if (close < 0)
        return {};
    // "{}" gives one empty entry, not an empty list, so ok tells a missing brace apart.
    return text.mid(open + 1, close - open - 1).split(QLatin1Char(':'));
}

int indexOf(const QString& list, const QString& value)
{
    return int(entries(list).indexOf(value));
}

QString at(const QString& list, unsigned index)
{
    const QStringList all = entries(list);
    // A negative int passed as index wraps to a huge unsigned value and ends here too.
    if (index >= unsigned(all.size()))
        return QString();
    return all.at(qsizetype(index));
}

} // namespace configlist
