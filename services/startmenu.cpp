/*
 * Helpers for the start menus, from reading a form's description to running the chosen entry.
 * readDescription returns the characteristics, and applyCharacteristics turns them into
 * program-wide product settings and a table of entries; each numbered key passes through itemField
 * and itemNumber to become a row and a field of that table. The widget helpers give frames,
 * layouts and lists the colours of the current style. What is read is kept in the core globals or
 * in the caller's variables, so a form applies its characteristics before it fills its list.
 */
#include "services/startmenu.h"

#include "core/globals.h"
#include "core/runstate.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "services/selectionlog.h"
#include "shell/genericpluginform.h"
#include "widgets/style_types.h"
#include "widgets/tkeyselectlistbox.h"
#include "widgets/tmessagebox.h"
#include "widgets/widgetlook.h"
#include "widgets/sharedpixmap.h"

#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QLayout>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

namespace startmenu {

// The lower case lets applyCharacteristics and itemNumber compare case-sensitively; the words
// searched for must be lower case too.
QString characteristicKey(const QString& characteristic)
{
    return characteristic.section(QLatin1Char('='), 0, 0).toLower();
}

// Text after a second "=" is dropped: "a=b=c" gives "b". Without any "=" the value is empty.
QString characteristicValue(const QString& characteristic)
{
    return characteristic.section(QLatin1Char('='), 1, 1);
}

// The number n of the first "item<n><word>" inside the key; 0 when there
// is none or n does not fit. Read by hand: the start form asks this for
// every key and word, and a pattern compiled each time cost more than the
// rest of the form's start.
int itemNumber(const QString& key, const QString& word)
{
    static const QString item = QStringLiteral("item");
    auto digit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    // An "item" that no number and word follow does not end the search; the next one in the key is
    // tried.
    for (qsizetype at = key.indexOf(item); at >= 0; at = key.indexOf(item, at + 1)) {
        const qsizetype first = at + item.size();
        qsizetype end = first;
        while (end < key.size() && digit(key.at(end)))
            ++end;
        // The word may itself begin with digits: the longest run of digits
        // that leaves the word after it counts.
        for (qsizetype last = end; last > first; --last) {
            // For "item123x" and the word "3x", the rest after 123 is "x", which does not fit; one
            // digit less leaves "3x", so the number is 12.
            if (QStringView(key).mid(last).startsWith(word)) {
                bool ok = false;
                const int n = QStringView(key).mid(first, last - first).toInt(&ok);
                return ok ? n : 0;
            }
        }
    }
    return 0;
}

// With words "caption" and "action" and a count of 3, "item2action" gives 1 and sets row to 1. A
// number above count ends the search at once, without trying the later words. The row is written
// only on success.
int itemField(const QString& key, const QStringList& words, int count, int* row)
{
    for (int w = 0; w < words.size(); ++w) {
        const int n = itemNumber(key, words.at(w));
        if (n == 0)
            continue;
        if (n > count)
            return -1;
        *row = n - 1;
        return w;
    }
    return -1;
}

// Text that is no number counts as 0, as does a negative one; "5000" gives 1000.
int itemsCount(const QString& value)
{
    return qBound(0, value.trimmed().toInt(), kMaxItems);
}

void applyCharacteristics(const QStringList& characteristics, QVector<TStartMenuItem>* table, int* count,
                          QString* pictureName)
{
    // Tells a table made by this call from one the caller passed in: item keys write rows only
    // once "items_count" has sized the table here. A second "items_count" starts again with empty
    // entries.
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
            static const QStringList words = {QStringLiteral("caption"), QStringLiteral("action")};
            int row = 0;
            const int w = itemField(key, words, *count, &row);
            if (w == 0)
                (*table)[row].caption = value;
            else if (w == 1)
                (*table)[row].action = value;
        }
    }
}

// The path is relative, so the file is looked for in the working directory. A failed removal is
// logged and the caller goes on.
void forgetProductUnderLock()
{
    const QString remembered = QStringLiteral("./les.ini");
    if (blSelProdLock && QFile::exists(remembered) && !QFile::remove(remembered))
        qCWarning(lcSelection, "the remembered product %s cannot be forgotten", qPrintable(remembered));
}

// Both roles get the picture, Base for the list's own area and Window for the general background.
// The palette is touched only after the picture has loaded.
bool setListPicture(QWidget* list, const QString& path)
{
    const QPixmap picture = sharedPixmap(path);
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
    // exec() runs an event loop in which the parent, and the box with it, may be destroyed. The
    // QPointer is then null and the delete below does nothing; a plain pointer would be deleted
    // twice.
    QPointer<TMessageBox> box = new TMessageBox(parent, strImagesPath, 770, 600, scalefactory, 0, 0, true);
    box->setCaption(tr->getTranslation(QStringLiteral("Attenzione")));
    box->setText(tr->getTranslation(QStringLiteral("Il database potrebbe essere corrotto o assente.")), false);
    box->init(true, true, true, false);
    box->moveCenterParentWidget(false);
    box->exec();
    delete box.data();
}

// The form paints the colour, which needs its auto fill switched on; the frame does not fill
// itself, so that the colour shows through. The form owns the frame.
QFrame* makeMainFrame(QWidget* form)
{
    QPalette pal = form->palette();
    pal.setColor(QPalette::Window, widgetlook::style().colorBackground1);
    form->setPalette(pal);
    form->setAutoFillBackground(true);

    auto* frame = new QFrame(form);
    frame->setObjectName(QStringLiteral("frmMainFrame"));
    frame->setGeometry(0, 0, 580, 580);
    frame->setAutoFillBackground(false);
    return frame;
}

void setMenuLayout(QLayout* layout, const QString& name)
{
    layout->setObjectName(name);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
}

// Starts from the widget's current palette, so the roles not set here keep their colours.
void setStyleColours(QWidget* widget)
{
    const tStyleSettings& style = widgetlook::style();
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Text, style.colorText);
    pal.setColor(QPalette::WindowText, style.colorText);
    pal.setColor(QPalette::Base, style.colorBackground1);
    pal.setColor(QPalette::Window, style.colorBackground1);
    widget->setPalette(pal);
}

// The font size is given unscaled and scaled here; a caller that scales it first would have it
// scaled twice.
TKeySelectListBox* makeList(QWidget* parent, const char* name, int fontSize, int popupLength)
{
    auto* box = new TKeySelectListBox(parent, name, 0, QString(), popupLength);
    widgetlook::applyFont(box, QStringLiteral("Arial"), CalculateScale(static_cast<float>(fontSize), scalefactory),
                          75, false);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setFocusPolicy(Qt::StrongFocus);
    setStyleColours(box);
    return box;
}

// The order matters: the description fills the environments that readEnvList then takes, and the
// event runs after both. The caller gets the characteristics only after "onPostInstance" has run,
// so that action cannot count on the settings applyCharacteristics makes from them.
QStringList readDescription(QGenericForm* form, const char* fileName)
{
    TEnviromentList environments;
    QStringList characteristics;
    form->readUiDescription(QString::fromLatin1(fileName), &environments, &characteristics);
    form->readEnvList(&environments, form);
    form->executeActionForEvent(QStringLiteral("onPostInstance"), false);
    return characteristics;
}

// No separator is put between strSubDirFiles and the data directory; it has to come with one of
// the two.
QString dataPicturePath(const QGenericForm* form, const QString& pictureName)
{
    return strSubDirFiles + form->getDataDirectory() + QLatin1Char('/') + strImagesPath + QLatin1Char('/')
           + pictureName;
}

void announceLanguageChange(QGenericForm* form)
{
    form->executeActionForEvent(QStringLiteral("onLanguageChange"), false);
}

// The qualified call goes straight to the base's function. A form whose own executeAction forwards
// here would otherwise be entered again without end.
bool executeMenuAction(QGenericForm* form, const QString& action)
{
    form->QGenericForm::executeAction(action);
    return true;
}

// Other keys leave the event untouched, so the caller can pass it on.
bool acceptListKey(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Right:
        event->accept();
        return true;
    default:
        return false;
    }
}

} // namespace startmenu
