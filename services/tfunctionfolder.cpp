/*
 * Builds the paths of the ini files that tune a product's functions and reads them into lists of
 * numbers, texts or pairs. Paths start from folder(), put together from the global strings at
 * every call, so a change of product shows in the next path asked for. The readers open their file
 * anew each time and keep nothing between calls. A missing file and an empty list look the same to
 * the caller.
 */
#include "services/tfunctionfolder.h"

#include "core/globals.h"
#include "core/tinifiles.h"

#include <QFile>

QString TFunctionFolder::folder()
{
    return strSubDirFiles + strDbDir + strSubDirFilesProduct + QStringLiteral("/function");
}

QString TFunctionFolder::filePath(const QString& name)
{
    return folder() + QLatin1Char('/') + name;
}

QString TFunctionFolder::functionFile(int function)
{
    return folder() + QStringLiteral("/f%1.ini").arg(function);
}

QString TFunctionFolder::plantOutFile()
{
    return filePath(QStringLiteral("plantout") + strDirDbProduct + QStringLiteral(".ini"));
}

namespace {

int boundedCount(const TIniFiles& ini, const QString& section)
{
    const int count = ini.GetIntegerValue(section, QStringLiteral("count"), 10, 0);
    // A negative count becomes 0, so the callers' loops do not run; a count of 5000 reads entries
    // 1 to 1000.
    return qBound(0, count, TFunctionFolder::kMaxListEntries);
}

} // namespace

QList<int> TFunctionFolder::readIntList(const QString& path, const QString& section)
{
    QList<int> list;
    if (!QFile::exists(path))
        return list;
    const TIniFiles ini(path, true);
    const int count = boundedCount(ini, section);
    for (int i = 1; i <= count; ++i)
        list.append(ini.GetIntegerValue(section, QString::number(i), 10, 0));
    return list;
}

QStringList TFunctionFolder::readTextList(const QString& path, const QString& section)
{
    QStringList list;
    if (!QFile::exists(path))
        return list;
    const TIniFiles ini(path, true);
    const int count = boundedCount(ini, section);
    for (int i = 1; i <= count; ++i)
        list.append(ini.GetStringValue(section, QString::number(i), QString()));
    return list;
}

QList<QPair<int, int>> TFunctionFolder::plantChoices(int plantCode, const QString& numSistema,
                                                      const QStringList& entries)
{
    QList<QPair<int, int>> choices;
    const QString path = filePath(QStringLiteral("plantfunction.ini"));
    if (!QFile::exists(path))
        return choices;
    const TIniFiles ini(path, true);
    // Text that is missing or not a number converts to 0, which stands for no renaming.
    const int renamed = ini.GetStringValue(QStringLiteral("rename"), QString::number(plantCode), QString())
                            .trimmed()
                            .toInt();
    const int ownNumber = numSistema.trimmed().toInt();
    if (renamed != 0 && ownNumber != 0)
        choices.append({renamed, ownNumber});

    // The description code carries over from entry to entry: an entry
    // without ";" keeps the code of the one before.
    int code = renamed;
    for (const QString& entry : entries) {
        const QString value = ini.GetStringValue(QStringLiteral("plant"), entry, QString());
        // Skipped before the code is touched, so the code carries over a missing entry too.
        if (value.isEmpty())
            continue;
        QString accumulator;
        // With "12;34" the semicolon sets code to 12 and the rest gives number 34; a following
        // "56" then gives (12, 56). "12;" adds no pair, yet its 12 still serves later entries.
        // With several semicolons the last code wins: "12;34;56" gives (34, 56).
        for (const QChar c : value) {
            if (c == QLatin1Char(';')) {
                code = accumulator.trimmed().toInt();
                accumulator.clear();
            } else {
                accumulator.append(c);
            }
        }
        const int number = accumulator.trimmed().toInt();
        if (code != 0 && number != 0)
            choices.append({code, number});
    }
    return choices;
}
