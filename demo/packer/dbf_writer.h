#pragma once
// Writer of empty dBASE III tables for the demo installation and for test
// fixtures. The tester itself never creates a table: the installation ships
// them empty and the program only adds rows.
//
// A layout is readable text, one line per field:
//
//   # comment
//   table plugins/log/test.dbf      where the build step puts the table
//   ID_SYS   C 10                   name, type letter, width [, decimals]
//   ID_TEST  N 10 0

#include <QDate>
#include <QList>
#include <QString>

namespace packer {

struct DbfField
{
    QByteArray name;   // 1 to 10 characters: A-Z, 0-9, "_"
    char type = 'C';   // C, N, F, D or L
    int width = 0;     // 1 to 255 (D is 8, L is 1)
    int decimals = 0;
};

struct DbfLayout
{
    QString table;     // path inside the installation, empty when not given
    QList<DbfField> fields;
};

// Parses a layout text; false with a message naming the line on an error.
bool parseDbfLayout(const QString& text, DbfLayout* layout, QString* error);
bool readDbfLayout(const QString& file, DbfLayout* layout, QString* error);

// The bytes of an empty table: header with the date, descriptors, the 0x0D
// terminator and the 0x1A end mark.
QByteArray emptyDbfBytes(const QList<DbfField>& fields, const QDate& date = QDate::currentDate());

// Writes an empty table (through a temporary file renamed into place),
// creating the folders on the way.
bool createEmptyDbf(const QString& path, const QList<DbfField>& fields, QString* error,
                    const QDate& date = QDate::currentDate());

// Writes every table that a layout of <demoSourceDir>/dbf names with its
// "table" line into installDir.
bool buildDbfTables(const QString& demoSourceDir, const QString& installDir, QString* error);

// The layout file of a name from demo/dbf ("test" gives demo/dbf/test.layout),
// or the argument itself when it names an existing file; empty when neither.
QString findDbfLayout(const QString& nameOrFile, const QString& demoSourceDir = QString());

} // namespace packer
