#pragma once
// The "function" folder of a product's vehicle database: small ini files,
// shipped with the database and only read, that tune the function menus and
// the service functions to the vehicle. Most hold a counted list in one
// section ("count" and the keys "1" to count); "plantfunction.ini" maps
// control units to the systems they may stand for.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class TFunctionFolder
{
public:
    // A counted list is never read past this many entries, whatever its count.
    static constexpr int kMaxListEntries = 1000;

    // strSubDirFiles + strDbDir + strSubDirFilesProduct + "/function".
    static QString folder();
    // A file of the folder: folder() + "/" + name.
    static QString filePath(const QString& name);
    // The file of service function n: "f<n>.ini".
    static QString functionFile(int function);
    // The file of the systems alone shown: "plantout" + strDirDbProduct + ".ini".
    static QString plantOutFile();

    // The entries 1..count of the section, in key order; a missing key
    // inside the range gives 0 or the empty text. A missing file gives an
    // empty list.
    static QList<int> readIntList(const QString& path, const QString& section);
    static QStringList readTextList(const QString& path, const QString& section);

    // The choices (description code, system number) that a control unit
    // of the vehicle's system `plantCode` may stand for: first the renamed
    // system when [rename] gives a code and `numSistema` reads as a non-zero
    // number, then one per entry of [plant] named in `entries` whose code
    // and number are both non-zero. Empty without the file.
    static QList<QPair<int, int>> plantChoices(int plantCode, const QString& numSistema,
                                                const QStringList& entries);
};
