#pragma once
// The settings of the configuration editor, kept in config.ini.

#include <QMap>
#include <QString>

class TIniFiles;

class tConfigSettings
{
public:
    tConfigSettings();

    // Reads the settings from an open config.ini.
    void load(TIniFiles* file);
    void copyFrom(tConfigSettings* other);

    // The entries of each section as read, one per line; the editor's own
    // fields come with the editor.
    QMap<QString, QString> values;
};
