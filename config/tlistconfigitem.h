#pragma once
// A row of the configuration form's item list, with the delegate that
// paints it: alternating backgrounds, a black heading for separators, grey
// text for read-only rows, green and red for the two boolean words.

#include "config/tconfig_types.h"

#include <QStyledItemDelegate>
#include <QTreeWidgetItem>

class QTreeWidget;

class TListConfigItem : public QTreeWidgetItem
{
public:
    // Columns: description, value, item number, model section, sort key.
    enum Column { ColDescription = 0, ColValue = 1, ColItem = 2, ColSection = 3, ColSortKey = 4 };
    static constexpr int kType = QTreeWidgetItem::UserType + 10;

    explicit TListConfigItem(QTreeWidget* list);
    ~TListConfigItem() override;

    void setReadOnly(bool on) { m_readOnly = on; }
    bool readOnly() const { return m_readOnly; }
    void setParameterType(tModifyParameterType type) { m_type = type; }
    tModifyParameterType parameterType() const { return m_type; }

    // Positions compare as numbers: as text "1000" would come before "100".
    bool operator<(const QTreeWidgetItem& other) const override;

private:
    bool m_readOnly = false;
    tModifyParameterType m_type = eParamText;
};

class TConfigRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    TConfigRowDelegate(QTreeWidget* list, float scale);

    // The colours a row is painted with: row is its position among the
    // shown rows, from 0 at the top.
    static QColor background(const TListConfigItem* item, int row);
    static QColor foreground(const TListConfigItem* item, const QString& cellText);
    // What a cell shows of its text: a boolean value in the words of the
    // language ("vero", "falso" translated); the cell keeps "true" and
    // "false", which the editor and the settings files read.
    static QString shownText(const TListConfigItem* item, int column, const QString& cellText);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QTreeWidget* m_list;
    float m_scale;
};
