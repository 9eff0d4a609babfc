/*
 * Turns "key=value" strings into product settings and menu entries, and supplies the file, picture
 * and message box steps around them. applyCharacteristics drives the parsing: it splits each
 * string, then stores the value in a global or in the caller's output. The order of the strings
 * matters, because entries are stored only once a count has sized the table.
 */
#include "selection/startmenu.h"

#include "core/globals.h"
#include "core/runstate.h"
#include "core/ttranslator.h"
#include "widgets/tmessagebox.h"

#include <QFile>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpression>
#include <QWidget>

namespace startmenu {

QString characteristicKey(const QString& characteristic)
{
    return characteristic.section(QLatin1Char('='), 0, 0).toLower();
}

QString characteristicValue(const QString& characteristic)
{
    return characteristic.section(QLatin1Char('='), 1, 1);
}

int itemNumber(const QString& key, const QString& word)
{
    // Matching is case-sensitive and relies on characteristicKey having lowered the key:
    // "Item12Caption=x" gives 12 for the word "caption".
    const QRegularExpression pattern(QStringLiteral("item(\\d+)") + QRegularExpression::escape(word));
    const QRegularExpressionMatch m = pattern.match(key);
    if (!m.hasMatch())
        return 0;
    bool ok = false;
    const int n = m.captured(1).toInt(&ok);
    // Digits too large for an int leave ok false and give 0, which callers treat as no match.
    return ok ? n : 0;
}

int itemsCount(const QString& value)
{
    // Text that is no number converts to 0; "5000" becomes 1000 and "-3" becomes 0.
    return qBound(0, value.trimmed().toInt(), kMaxItems);
}

void applyCharacteristics(const QStringList& characteristics, QVector<TStartMenuItem>* table, int* count,
                          QString* pictureName)
{
    // Until a count arrives, the table and count are still the caller's, so item keys must not
    // write to them.
    bool tableMade = false;
    for (const QString& c : characteristics) {
        const QString key = characteristicKey(c);
        const QString value = characteristicValue(c);
        if (key == QLatin1String("db_directory")) {
            strDirDbProduct = value;
        } else if (key == QLatin1String("img_bckg")) {
            *pictureName = value;
        } else if (key == QLatin1String("dgn_sep")) {
            blDgnSep = value.toInt() != 0;
        } else if (key == QLatin1String("generic_file")) {
            strGenericFile = value;
        } else if (key == QLatin1String("directory")) {
            strSubDirFilesProduct = value;
        } else if (key == QLatin1String("items_count")) {
            *count = itemsCount(value);
            *table = QVector<TStartMenuItem>(*count);
            tableMade = true;
        } else if (tableMade) {
            if (const int n = itemNumber(key, QStringLiteral("caption"))) {
                // Item numbers start at 1: "item3caption" fills index 2, and needs a count of at
                // least 3.
                if (n <= *count)
                    (*table)[n - 1].caption = value;
            } else if (const int m = itemNumber(key, QStringLiteral("action"))) {
                if (m <= *count)
                    (*table)[m - 1].action = value;
            }
        }
    }
}

void forgetProductUnderLock()
{
    if (blSelProdLock)
        QFile::remove(QStringLiteral("./les.ini"));
}

bool setListPicture(QWidget* list, const QString& path)
{
    const QPixmap picture(path);
    if (picture.isNull())
        return false;
    QPalette pal = list->palette();
    pal.setBrush(QPalette::Base, QBrush(picture));
    pal.setBrush(QPalette::Window, QBrush(picture));
    list->setPalette(pal);
    return true;
}

void showDatabaseMissing(QWidget* parent)
{
    TTranslator* tr = TTranslator::getInstance();
    // exec() runs a nested event loop in which the parent may destroy the box; the QPointer then
    // turns null and the final delete does nothing.
    QPointer<TMessageBox> box = new TMessageBox(parent, strImagesPath, 770, 600, scalefactory, 0, 0, true);
    box->setCaption(tr->getTranslation(QStringLiteral("Attenzione")));
    box->setText(tr->getTranslation(QStringLiteral("Il database potrebbe essere corrotto o assente.")), false);
    box->init(true, true, true, false);
    box->moveCenterParentWidget(false);
    box->exec();
    delete box.data();
}

} // namespace startmenu
