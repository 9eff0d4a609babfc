/*
 * Finds the ini section and cable type for a product, checks names meant for file paths and builds
 * temporary paths that differ within the process. The only state kept between calls is the counter
 * behind those paths.
 */
#include "services/cablesettings.h"

#include "core/tinifiles.h"
#include "core/util.h"

#include <QFileInfo>

#include <atomic>

QString cableSettingsSection(const QString& product)
{
    if (product.isEmpty() || product == QLatin1String("auto"))
        return QStringLiteral("custom_camble");
    return QStringLiteral("custom_camble_") + product;
}

QString readCableType(const QString& iniPath, const QString& section)
{
    const QString standard = QStringLiteral("standard");
    if (iniPath.isEmpty() || !QFileInfo(iniPath).isFile())
        return standard;
    TIniFiles ini(iniPath, true);
    QString value = ini.GetStringValue(section, QStringLiteral("cable_type"), QString());
    // With the two removals below, "Long Cable" becomes "longcable", so case and spacing in the
    // file do not matter to callers comparing the result.
    value = value.toLower();
    value.remove(QLatin1Char(' '));
    value.remove(QLatin1Char('\t'));
    return value.isEmpty() ? standard : value;
}

bool isSafeDataName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : name) {
        // Compared by code, not with isLetter, so an accented letter is refused.
        const ushort u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
            || u == '_' || u == '-' || u == '.';
        if (!ok)
            return false;
    }
    // Catches inner pairs such as "a..b", which pass the loop; "a.b" is accepted.
    return !name.contains(QLatin1String(".."));
}

QString uniqueTempCopyPath(const QString& baseName)
{
    static std::atomic<unsigned> counter{0};
    // The atomic increment gives threads calling together different numbers; the first call for
    // "cable.ini" yields "u1-cable.ini".
    const unsigned n = ++counter;
    const QString base = isSafeDataName(baseName) ? baseName : QStringLiteral("copy");
    return getTemporanyPath() + QStringLiteral("/u%1-").arg(n) + base;
}
