#include "selection/tscanlistviewitem.h"

#include "core/installedfile.h"

#include <QIcon>
#include <QPixmap>

TScanListViewItem::TScanListViewItem(QTreeWidget* view, QTreeWidgetItem* after, const QString& text)
    : QTreeWidgetItem(view, after, kType)
{
    setText(0, text);
}

TScanListViewItem::TScanListViewItem(QTreeWidgetItem* parent, QTreeWidgetItem* after, const QString& text)
    : QTreeWidgetItem(parent, after, kType)
{
    setText(0, text);
}

void TScanListViewItem::setPicture(const QString& folder, const QString& name)
{
    const QPixmap picture(QPixmap::fromImage(installedfile::picture(folder + name)));
    setIcon(0, picture.isNull() ? QIcon() : QIcon(picture));
    setData(0, kPictureRole, name);
}

void TScanListViewItem::clearPicture()
{
    setIcon(0, QIcon());
    setData(0, kPictureRole, QString());
}

QString TScanListViewItem::pictureName() const
{
    return data(0, kPictureRole).toString();
}
