#pragma once
// What the product choice, the category menu and the start form share: the
// reading of the characteristics of their UI descriptions (a key, "=" and a
// value; numbered item keys), the menu entries, the product lock on
// les.ini, the list background picture and the box of a missing database.

#include <QString>
#include <QStringList>
#include <QVector>

class QWidget;

// One entry of a start menu: the Italian source text shown and the one
// action-language instruction run when it is chosen.
struct TStartMenuItem
{
    QString caption;
    QString action;
};

namespace startmenu {

// A table larger than this is taken as this size: a damaged count must not
// make the form allocate without bound.
constexpr int kMaxItems = 1000;

// Key (the text before the first "=", lower case) and value (the text
// between the first and the second "=") of a characteristic.
QString characteristicKey(const QString& characteristic);
QString characteristicValue(const QString& characteristic);

// The number N of "item<N><word>" found anywhere in key, or 0 when the
// pattern is not there (or its number is no number).
int itemNumber(const QString& key, const QString& word);

// The decimal value of "items_count", within 0 and kMaxItems.
int itemsCount(const QString& value);

// The characteristics both start menus read: the product settings
// (strDirDbProduct, strSubDirFilesProduct, strGenericFile, blDgnSep), the
// background picture name and the entries. Item keys before "items_count",
// numbered 0 or above the table size, and unknown keys are ignored.
void applyCharacteristics(const QStringList& characteristics, QVector<TStartMenuItem>* table, int* count,
                          QString* pictureName);

// With the product lock set (main.ini SelectionProductLock), the recorded
// product is forgotten: ./les.ini goes; a missing file is no error.
void forgetProductUnderLock();

// Sets the picture as the list's background; false (list left plain) when
// the picture cannot be loaded.
bool setListPicture(QWidget* list, const QString& path);

// The modal notice of a missing or damaged database.
void showDatabaseMissing(QWidget* parent);

} // namespace startmenu
