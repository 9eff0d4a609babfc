#pragma once
// What the configuration tests share: a model written as readable ini text
// (section-prefixed, as the tester reads it) and scrambled where the form
// looks for it, and the files of a test installation.

#include "core/tinifiles.h"
#include "core/util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>

namespace configtest {

constexpr const char* kPluginDir = "plugins/config";

// One section of a model or target file: key=value lines.
struct Section
{
    QString name;
    QList<std::pair<QString, QString>> keys;
};

// Writes the sections into path in section-prefixed form.
inline bool writeIni(const QString& path, const QList<Section>& sections)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    TIniFiles ini(false);
    for (const Section& s : sections)
        for (const auto& [key, value] : s.keys)
            if (!ini.WriteUtf8StringValue(s.name, key, value))
                return false;
    return ini.WriteToFile(path);
}

// The model's plain and scrambled names under the plug-in directory.
inline QString modelPlain()
{
    return QString::fromLatin1(kPluginDir) + QStringLiteral("/configs_embedded.ini");
}
inline QString modelTwin()
{
    return QString::fromLatin1(kPluginDir) + QStringLiteral("/configs_embedded.zip");
}

// Writes the model and scrambles it into its twin; no plain copy is left.
inline bool installModel(const QList<Section>& sections)
{
    if (!writeIni(modelPlain(), sections))
        return false;
    const bool ok = cryptFile(modelPlain(), modelTwin());
    QFile::remove(modelPlain());
    return ok;
}

// Scrambles a readable ini into path's twin ("x.ini" -> "x.zip").
inline bool installScrambled(const QString& path, const QList<Section>& sections)
{
    if (!writeIni(path, sections))
        return false;
    const QString twin = path.left(path.size() - 3) + QStringLiteral("zip");
    const bool ok = cryptFile(path, twin);
    QFile::remove(path);
    return ok;
}

// The plain text of a scrambled file, empty when it does not unpack.
inline QByteArray unscrambled(const QString& twin)
{
    QFile in(twin);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QByteArray plain;
    if (!uncompressCryptedData(in.readAll(), &plain, crypt_constants::contentMaskA))
        return {};
    return plain;
}

// One key of a plain ini file read back, or of a scrambled one's twin.
inline QString valueIn(const QString& path, const QString& section, const QString& key)
{
    TIniFiles ini(false);
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing file>");
    ini.LoadFromData(in.readAll());
    return ini.GetUtf8StringValue(section, key, QStringLiteral("<missing key>"));
}
inline QString scrambledValueIn(const QString& twin, const QString& section, const QString& key)
{
    TIniFiles ini(false);
    ini.LoadFromData(unscrambled(twin));
    return ini.GetUtf8StringValue(section, key, QStringLiteral("<missing key>"));
}

// The files below dir whose names end with the suffix, relative to dir.
inline QStringList filesEndingWith(const QString& dir, const QString& suffix)
{
    QStringList found;
    const QDir root(dir);
    const QStringList all = root.entryList(QDir::Files);
    for (const QString& name : all)
        if (name.endsWith(suffix))
            found << name;
    return found;
}

} // namespace configtest
