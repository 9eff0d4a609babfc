#pragma once
// TIconGroup: a strip of small picture labels that grows at one end as
// icons are added and closes up when one is removed; a click reports the
// icon's label.
// TListViewItem: a row of a tree list shown read (small black text) or
// unread (larger red text).

#include <QColor>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QTreeWidgetItem>
#include <QWidget>

class TLabel;

class TIconGroup : public QWidget
{
    Q_OBJECT
public:
    static constexpr unsigned short kHorizontal = 0;
    static constexpr unsigned short kVertical = 1;
    static constexpr unsigned short kGrowFromStart = 0;
    static constexpr unsigned short kGrowFromEnd = 1;

    TIconGroup(QWidget* parent, const char* name, unsigned short direction, unsigned short alignment);
    ~TIconGroup() override;

    // An icon of that name takes the new picture; otherwise a new icon is
    // added at index 0, unless the picture is empty (null is returned).
    TLabel* addIcon(const QString& name, const QPixmap& picture);
    void deleteIcon(int index);
    void deleteIcon(const QString& name);
    TLabel* getIcon(int index) const;
    TLabel* getIcon(const QString& name) const;
    int count() const { return int(m_icons.size()); }

    // The picture becomes the background and gives the strip its size.
    void setPaletteBackgroundPixmap(const QPixmap& picture);

public slots:
    void label_clicked(int id);

signals:
    void icon_clicked(TLabel* icon);

private:
    QList<TLabel*> m_icons;   // owned: removing an icon deletes its label
    unsigned short m_direction;
    unsigned short m_alignment;
};

class TListViewItem : public QTreeWidgetItem
{
public:
    explicit TListViewItem(QTreeWidget* view);
    ~TListViewItem() override;

    void setReadFont(const QFont& font) { m_readFont = font; emitDataChanged(); }
    void setUnreadFont(const QFont& font) { m_unreadFont = font; emitDataChanged(); }
    void setReadColor(const QColor& colour) { m_readColour = colour; emitDataChanged(); }
    void setUnreadColor(const QColor& colour) { m_unreadColour = colour; emitDataChanged(); }
    void setState(bool read);
    bool state() const { return m_read; }

    // The font and text colour of the state in force; the rest as stored.
    QVariant data(int column, int role) const override;

private:
    QFont m_readFont;
    QFont m_unreadFont;
    QColor m_readColour;
    QColor m_unreadColour;
    bool m_read = false;
};
