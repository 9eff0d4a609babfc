/*
 * Lays named text labels over a picture and keeps each one on its grid cell. The object name is
 * the key that setLabelText and the parameter calls search for, so addLabelItem has to come first.
 * The items list holds plain pointers to child widgets in creation order, and resizeEvent walks it
 * to place the labels again from their stored column and row.
 */
#include "diagnosis/timagelabels.h"

#include <QFontMetrics>

TImageLabels::TLabelItem::TLabelItem(QWidget* parent, const QString& name, int column_, int row_)
    : QLabel(parent)
    , column(column_)
    , row(row_)
{
    setObjectName(name);
}

TImageLabels::TLabelItem::~TLabelItem() = default;

TImageLabels::TImageLabels(QWidget* parent, const char* name)
    : QLabel(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
}

// The labels are child widgets and go with the picture.
TImageLabels::~TImageLabels() = default;

void TImageLabels::setLabelFont(const QFont& font)
{
    labelFont = font;
    for (TLabelItem* item : std::as_const(items))
        item->setFont(font);
}

TImageLabels::TLabelItem* TImageLabels::labelItem(const QString& name) const
{
    for (TLabelItem* item : items)
        if (item->objectName() == name)
            return item;
    return nullptr;
}

int TImageLabels::addLabelItem(const QString& name, int column, int row)
{
    for (int i = 0; i < items.size(); ++i) {
        const TLabelItem* item = items.at(i);
        // The first label in creation order that matches by name or by cell is answered. When just
        // the cell matches, the label keeps its own name, so calls that take a name do not find it
        // under the new one.
        if (item->objectName() == name || (item->column == column && item->row == row))
            return i;
    }
    auto* item = new TLabelItem(this, name, column, row);
    // Fixed device pixels: the label fits its text once the first one comes.
    item->setFixedWidth(50);
    item->setFixedHeight(cellHeight());
    item->setFont(labelFont);
    item->setFrameStyle(QFrame::Box | QFrame::Plain);
    item->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // Cell sizes are whole pixels: on a picture of 810 by 405 they are 40 by 40, so column 3, row
    // 2 lands at 120, 80.
    item->move(column * cellWidth(), row * cellHeight());
    item->show();
    items.append(item);
    return int(items.size()) - 1;
}

bool TImageLabels::updateLabelParameter(const QString& name, const QString& key, const QString& value)
{
    TLabelItem* item = labelItem(name);
    if (!item)
        return false;
    for (TLabelItem::TLabelParamItem& param : item->params) {
        if (param.key == key) {
            param.value = value;
            return true;
        }
    }
    item->params.append({key, value});
    return true;
}

QString TImageLabels::labelParameter(const QString& name, const QString& key) const
{
    const TLabelItem* item = labelItem(name);
    if (!item)
        return QString();
    for (const TLabelItem::TLabelParamItem& param : item->params)
        if (param.key == key)
            return param.value;
    return QString();
}

bool TImageLabels::setLabelText(const QString& name, const QString& text)
{
    TLabelItem* item = labelItem(name);
    if (!item)
        return false;
    const QString shown = text.trimmed();
    item->setText(shown);
    // Ten pixels more than the text itself; an empty text leaves a label 10 pixels wide.
    item->setFixedWidth(QFontMetrics(item->font()).horizontalAdvance(shown) + 10);
    return true;
}

void TImageLabels::removeLabelItems()
{
    const QList<TLabelItem*> gone = items;
    // The list is emptied first, so it holds no pointer to a label that is being deleted.
    items.clear();
    qDeleteAll(gone);
}

void TImageLabels::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    const int w = cellWidth();
    const int h = cellHeight();
    for (TLabelItem* item : std::as_const(items)) {
        item->move(item->column * w, item->row * h);
        item->setFixedHeight(h);
    }
}
