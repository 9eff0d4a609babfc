/*
 * Places picture labels by hand in a row or column, without a Qt layout, and styles tree rows by
 * their read state. The icon list runs newest first and matches the order on screen, index 0
 * nearest the left or top, so adding or removing an icon shifts labels on one side at most.
 * Positions are worked out from the strip's size at the moment of adding, so the background
 * picture, which sets that size, belongs before the first icon.
 */
#include "widgets/ticonrow.h"

#include "widgets/tlabel.h"


TIconGroup::TIconGroup(QWidget* parent, const char* name, unsigned short direction, unsigned short alignment)
    : QWidget(parent)
    , m_direction(direction)
    , m_alignment(alignment)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
}

TIconGroup::~TIconGroup()
{
    // The labels are children of the strip and go with it.
    m_icons.clear();
}

TLabel* TIconGroup::addIcon(const QString& name, const QPixmap& picture)
{
    // A known name keeps its label and index. This comes before the size test, so an empty picture
    // still reaches an existing icon.
    if (TLabel* existing = getIcon(name)) {
        existing->setPixmap(picture);
        return existing;
    }
    if (picture.width() == 0)
        return nullptr;

    const int w = picture.width();
    const int h = picture.height();
    const int W = width();
    const int H = height();

    auto* icon = new TLabel(this, name.toLatin1().constData(), {}, 0);
    icon->setPixmap(picture);
    icon->show();
    connect(icon, qOverload<int>(&TLabel::clicked), this, &TIconGroup::label_clicked);

    // An icon takes its own length plus one pixel and is centred across the strip: 16 x 16 in a
    // strip 20 high gives a step of 17 and y = (20 - 16) / 2 = 2. With a direction that is neither
    // constant the step stays zero and icons lie on top of each other at (1, 1).
    QPoint step;
    QPoint position;
    if (m_direction == kHorizontal) {
        step = QPoint(w + 1, 0);
        position = QPoint(1, (H - h) / 2);
    } else if (m_direction == kVertical) {
        step = QPoint(0, h + 1);
        position = QPoint((W - w) / 2, 1);
    } else {
        position = QPoint(1, 1);
    }

    if (m_alignment == kGrowFromStart) {
        for (TLabel* other : std::as_const(m_icons))
            other->move(other->pos() + step);
    } else if (!m_icons.isEmpty()) {
        // Icons already placed stay put here and the new one goes before them: in a strip 100
        // wide, icons 16 wide land at 100 - 17 = 83, then at 83 - 17 = 66.
        const QPoint first = m_icons.first()->pos();
        if (m_direction == kHorizontal)
            position.setX(first.x() - (w + 1));
        else if (m_direction == kVertical)
            position.setY(first.y() - (h + 1));
    } else {
        if (m_direction == kHorizontal)
            position.setX(W - (w + 1));
        else if (m_direction == kVertical)
            position.setY(H - (h + 1));
    }

    // Only now, since first() above must still be the previous newest icon and the shifting loop
    // must not move the new one.
    m_icons.prepend(icon);
    icon->setGeometry(position.x(), position.y(), w, h);
    return icon;
}

void TIconGroup::deleteIcon(int index)
{
    if (index < 0 || index >= m_icons.size())
        return;
    TLabel* icon = m_icons.at(index);
    QPoint gap;
    if (m_direction == kHorizontal)
        gap = QPoint(icon->width() + 1, 0);
    else if (m_direction == kVertical)
        gap = QPoint(0, icon->height() + 1);

    // The gap closes towards the fixed end: icons after the removed one move back when the strip
    // grows from the start, icons before it move forward when it grows from the end.
    if (m_alignment == kGrowFromStart) {
        for (int i = index + 1; i < m_icons.size(); ++i)
            m_icons.at(i)->move(m_icons.at(i)->pos() - gap);
    } else {
        for (int i = 0; i < index; ++i)
            m_icons.at(i)->move(m_icons.at(i)->pos() + gap);
    }
    m_icons.removeAt(index);
    delete icon;
}

void TIconGroup::deleteIcon(const QString& name)
{
    for (int i = 0; i < m_icons.size(); ++i) {
        if (m_icons.at(i)->objectName() == name) {
            deleteIcon(i);
            return;
        }
    }
}

TLabel* TIconGroup::getIcon(int index) const
{
    return index >= 0 && index < m_icons.size() ? m_icons.at(index) : nullptr;
}

TLabel* TIconGroup::getIcon(const QString& name) const
{
    for (TLabel* icon : m_icons)
        if (icon->objectName() == name)
            return icon;
    return nullptr;
}

void TIconGroup::label_clicked(int id)
{
    // Every icon carries the id 0, so the icon is known by who reported.
    auto* icon = qobject_cast<TLabel*>(sender());
    if (icon && m_icons.contains(icon)) {
        emit icon_clicked(icon);
        return;
    }
    // A direct call has no sender, so id serves as an index; out of range, the signal carries
    // null.
    emit icon_clicked(getIcon(id));
}

void TIconGroup::setPaletteBackgroundPixmap(const QPixmap& picture)
{
    QPalette pal = palette();
    pal.setBrush(QPalette::Window, QBrush(picture));
    setPalette(pal);
    // A child widget does not paint its own Window brush unless this is set.
    setAutoFillBackground(true);
    resize(picture.size());
}

// ---------------------------------------------------------------------------

TListViewItem::TListViewItem(QTreeWidget* view)
    : QTreeWidgetItem(view)
    , m_readFont(QStringLiteral("Arial"), 8)
    , m_unreadFont(QStringLiteral("Arial"), 10, QFont::DemiBold)
    , m_readColour(0, 0, 0)
    , m_unreadColour(255, 0, 0)
{
}

TListViewItem::~TListViewItem() = default;

void TListViewItem::setState(bool read)
{
    m_read = read;
    // Tell the view that the looks changed.
    emitDataChanged();
}

QVariant TListViewItem::data(int column, int role) const
{
    // Answered for every column before the stored values are asked, so a font or foreground set on
    // the item itself does not show.
    if (role == Qt::FontRole)
        return m_read ? m_readFont : m_unreadFont;
    if (role == Qt::ForegroundRole)
        return QBrush(m_read ? m_readColour : m_unreadColour);
    return QTreeWidgetItem::data(column, role);
}
