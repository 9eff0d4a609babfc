#pragma once
// What the configuration editor shares between its form, its rows and its
// value editor: the type of a setting, the editor's own small settings kept
// in config.ini, and the brace-list notation of the configuration model.

#include <QString>
#include <QStringList>

class TIniFiles;

// The type of a configuration value as the model names it.
enum tModifyParameterType {
    eParamUnknown = -1,
    eParamText = 0,
    eParamBool = 1,
    eParamInt = 2,
    eParamFloat = 3,
    eParamDate = 4,
    eParamTime = 5,
    eParamPassword = 6,
    eParamList = 7,
    eParamListConfig = 8,
    eParamSeparator = 9,
    eParamSectionList = 10,
    eParamSection = 11,
    eParamSerialPort = 12,
    eParamIp = 13,
    eParamUtf8 = 14,
    eParamColor = 15
};

// The settings of the configuration editor: the model section of the group
// shown last, null while never set.
class tConfigSettings
{
public:
    tConfigSettings();

    // Reads "Visualization"/"lastActiveGroup", keeping the current value when
    // the key is missing; nothing without a file.
    void load(TIniFiles* file);
    // Writes the same key; nothing without a file.
    void save(TIniFiles* file) const;
    void copyFrom(const tConfigSettings* other);

    QString lastActiveGroup;
};

namespace configlist {

// The entries of a "{a:b:c}" list: the text between the first "{" and the
// first "}" after it, cut at every ":" (empty pieces kept). Blanks around the
// whole text are ignored. ok is false (and the answer empty) when a brace is
// missing.
QStringList entries(const QString& list, bool* ok = nullptr);
// Position of the first entry equal to value (case-sensitive), -1 if none.
int indexOf(const QString& list, const QString& value);
// The entry at index; a null string past the end or without braces.
QString at(const QString& list, unsigned index);

} // namespace configlist
