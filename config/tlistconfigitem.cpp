/*
 * Orders and paints the rows of a flat tree list. A row carries its parameter type and read-only
 * flag; the delegate finds the row from the model index and derives background, text colour and
 * shown words through static functions that also take a null item. Colours follow the stored cell
 * text and only the drawn text is translated, so the look does not depend on the language.
 */
#include "config/tlistconfigitem.h"

#include "core/ttranslator.h"
#include "core/util.h"
#include "widgets/widgetlook.h"

#include <QPainter>
#include <QTreeWidget>

TListConfigItem::TListConfigItem(QTreeWidget* list)
    : QTreeWidgetItem(list, kType)
{
}

TListConfigItem::~TListConfigItem() = default;

bool TListConfigItem::operator<(const QTreeWidgetItem& other) const
{
    // An item outside a tree has no sort column and is compared by its sort key.
    const int column = treeWidget() ? treeWidget()->sortColumn() : ColSortKey;
    if (column != ColSortKey)
        return QTreeWidgetItem::operator<(other);
    bool okA = false;
    bool okB = false;
    const int a = text(ColSortKey).toInt(&okA);
    const int b = other.text(ColSortKey).toInt(&okB);
    // The numeric order needs both keys to parse; if one is "12a", both are compared as text.
    if (okA && okB)
        return a < b;
    return text(ColSortKey) < other.text(ColSortKey);
}

TConfigRowDelegate::TConfigRowDelegate(QTreeWidget* list, float scale)
    : QStyledItemDelegate(list)
    , m_list(list)
    , m_scale(scale)
{
}

QColor TConfigRowDelegate::background(const TListConfigItem* item, int row)
{
    if (item && item->parameterType() == eParamSeparator)
        return Qt::black;
    return row % 2 == 1 ? QColor(Qt::white) : QColor(236, 252, 255);
}

QColor TConfigRowDelegate::foreground(const TListConfigItem* item, const QString& cellText)
{
    if (item && item->parameterType() == eParamSeparator)
        return QColor(246, 246, 255);
    // Tested before the words, so a read-only "true" is grey and not green.
    if (item && item->readOnly())
        return QColor(127, 127, 127);
    if (cellText == QLatin1String("true") || cellText == QLatin1String("vero"))
        return QColor(0, 92, 0);
    if (cellText == QLatin1String("false") || cellText == QLatin1String("falso"))
        return QColor(92, 0, 0);
    return Qt::black;
}

QString TConfigRowDelegate::shownText(const TListConfigItem* item, int column, const QString& cellText)
{
    // A text row that happens to read "true" is shown as stored, as are the other columns of a
    // boolean row.
    if (!item || item->parameterType() != eParamBool || column != TListConfigItem::ColValue)
        return cellText;
    if (cellText == QLatin1String("true"))
        return TTranslator::getInstance()->getTranslation(QStringLiteral("vero"));
    if (cellText == QLatin1String("false"))
        return TTranslator::getInstance()->getTranslation(QStringLiteral("falso"));
    return cellText;
}

void TConfigRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    auto* item = m_list->topLevelItemCount() > index.row()
                     ? dynamic_cast<TListConfigItem*>(m_list->topLevelItem(index.row()))
                     : nullptr;
    // Rows are a flat list, so the model row is the position on screen;
    // hidden rows (none today) would be skipped here.
    int shown = index.row();
    // Hidden rows above are taken off so the stripes keep alternating: model row 5 with two of
    // them hidden is painted as position 3, white.
    for (int i = 0; i < index.row(); ++i)
        if (m_list->topLevelItem(i)->isHidden())
            --shown;
    const QString stored = index.data(Qt::DisplayRole).toString();
    const QString text = shownText(item, index.column(), stored);
    const bool separator = item && item->parameterType() == eParamSeparator;
    const bool selected = option.state & QStyle::State_Selected;

    painter->save();
    QColor back = background(item, shown);
    QColor fore = foreground(item, stored);
    // The highlight replaces the colours worked out above, except on a separator, which stays a
    // black heading when selected.
    if (selected && !separator) {
        back = option.palette.color(QPalette::Highlight);
        fore = option.palette.color(QPalette::HighlightedText);
    }
    painter->fillRect(option.rect, back);
    const QFont font = widgetlook::font(nullptr, QStringLiteral("Arial"),
                                        CalculateScale(separator ? 14.0f : 12.0f, m_scale), separator ? 75 : 50,
                                        false);
    painter->setFont(font);
    painter->setPen(fore);
    const QRect area = option.rect.adjusted(3, 0, -3, 0);
    painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(font).elidedText(text, Qt::ElideRight, area.width()));
    painter->restore();
}
