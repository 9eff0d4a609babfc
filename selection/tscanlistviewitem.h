#pragma once
// A row of the results tree of a service-function run: a system row, a
// control-unit row under it or an error row under a unit. The row points at
// what it shows; the plan owns all of it, the row owns none of it.

#include <QTreeWidgetItem>

class TScanEcuItem;
class TScanPlantType;
class TScanResultItem;

class TScanListViewItem : public QTreeWidgetItem
{
public:
    static constexpr int kType = QTreeWidgetItem::UserType + 33;
    // The name of the picture the row shows, empty before it has one.
    static constexpr int kPictureRole = Qt::UserRole + 1;

    // A top-level row after `after` (null: the first row).
    TScanListViewItem(QTreeWidget* view, QTreeWidgetItem* after, const QString& text);
    // A child row of `parent` after `after` (null: its first child).
    TScanListViewItem(QTreeWidgetItem* parent, QTreeWidgetItem* after, const QString& text);

    // Shows the picture `name` of `folder` at the start of the row in place
    // of the one it had. A missing file leaves the row without a picture but
    // still names it, so the state of the row stays readable.
    void setPicture(const QString& folder, const QString& name);
    // No picture (a row no longer worked on).
    void clearPicture();
    QString pictureName() const;

    TScanEcuItem* pScanEcu = nullptr;
    TScanPlantType* pScanPlant = nullptr;
    TScanResultItem* pScanResult = nullptr;
};
