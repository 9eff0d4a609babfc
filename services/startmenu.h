#pragma once
// What the product choice, the category menu and the start form share: the
// reading of the characteristics of their UI descriptions (a key, "=" and a
// value; numbered item keys), the menu entries, the product lock on
// les.ini, the list background picture and the box of a missing database.

#include "core/ttranslator.h"

#include <QListWidget>
#include <QString>
#include <QStringList>
#include <QVector>

class QFrame;
class QGenericForm;
class QKeyEvent;
class QLayout;
class QWidget;
class TKeySelectListBox;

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

// Which of words the item key carries ("item<N><word>"; the first word
// found wins) and the row it names: the index of the word, or -1 when the
// key is no item key or N lies outside 1..count.
int itemField(const QString& key, const QStringList& words, int count, int* row);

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

// The form covers what lies under it with the style's background; the
// returned frame of 580 by 580 holds its widgets.
QFrame* makeMainFrame(QWidget* form);

// Names the layout and gives it the narrow margins and spacing of a menu.
void setMenuLayout(QLayout* layout, const QString& name);

// Text and background colours of the style.
void setStyleColours(QWidget* widget);

// A keypad list of bold Arial at the scaled size, in the style's colours,
// without horizontal scroll bar and taking the focus.
TKeySelectListBox* makeList(QWidget* parent, const char* name, int fontSize, int popupLength);

// Reads the form's UI description and its environments, runs
// "onPostInstance" and returns the characteristics. A missing or damaged
// description gives what was read of it (possibly nothing).
QStringList readDescription(QGenericForm* form, const char* fileName);

// The picture of the form's data directory.
QString dataPicturePath(const QGenericForm* form, const QString& pictureName);

// Sets the rows of the list again to the translations of the entries'
// captions, as far as both go.
template <class Item>
void retranslateRows(QListWidget* list, const QVector<Item>& entries)
{
    TTranslator* tr = TTranslator::getInstance();
    for (int r = 0; r < list->count() && r < entries.size(); ++r)
        list->item(r)->setText(tr->getTranslation(entries.at(r).caption));
}

// The entry of a chosen row: nullptr when the row lies outside the first
// count entries of the table.
template <class Item>
const Item* chosenEntry(const QVector<Item>& table, int count, int row)
{
    return row < 0 || row >= count || row >= table.size() ? nullptr : &table.at(row);
}

// Raises the description's "onLanguageChange" on the form.
void announceLanguageChange(QGenericForm* form);

// A start menu's language change, after the form base's: the list's rows
// in the new language (once the list exists), then "onLanguageChange".
template <class Item>
void languageChanged(QGenericForm* form, QListWidget* list, const QVector<Item>& entries)
{
    if (list)
        retranslateRows(list, entries);
    announceLanguageChange(form);
}

// A start menu has no verbs of its own: the action goes to the form base's
// interpreter, and what it does not know is accepted without effect.
bool executeMenuAction(QGenericForm* form, const QString& action);

// Return, Enter and Right: the list acts on the release, so the press is
// taken here and never reaches the main window's keypad cursor under the
// form. True when the key was one of them.
bool acceptListKey(QKeyEvent* event);

} // namespace startmenu
