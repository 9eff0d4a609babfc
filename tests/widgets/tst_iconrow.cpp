// Icon row and list-view item: icons growing from either end in both
// directions, a picture replaced under the same name, empty pictures,
// closing the gap on removal, which icon a click reports, and the read and
// unread looks of a list row.

#include "tests/support/dialogfixture.h"
#include "widgets/ticonrow.h"
#include "widgets/tlabel.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTreeWidget>

namespace {
QPixmap picture(int w, int h, const QColor& colour)
{
    QPixmap p(w, h);
    p.fill(colour);
    return p;
}

// Lists positions by index. The newest icon has index 0 in either growth, so the list reads from
// left to right or from top to bottom.
QList<QPoint> positions(const TIconGroup& row)
{
    QList<QPoint> list;
    for (int i = 0; i < row.count(); ++i)
        list << row.getIcon(i)->pos();
    return list;
}
}

// The expected positions follow one rule: icons are centred across the row, with one pixel before
// the first and one between neighbours. Growing from the start, a new icon pushes the older ones
// along; growing from the end, the older ones stay and it goes in front of them.
class TestIconRow : public dialogtest::DialogTest
{
    Q_OBJECT
private slots:
    void horizontalFromTheStart()
    {
        TIconGroup row(nullptr, "icons", TIconGroup::kHorizontal, TIconGroup::kGrowFromStart);
        row.setPaletteBackgroundPixmap(picture(200, 40, QColor(230, 230, 230)));
        // The row takes the size of its background, and the height of 40 is what the icons are
        // centred in.
        QCOMPARE(row.size(), QSize(200, 40));
        TLabel* first = row.addIcon(QStringLiteral("bt"), picture(16, 16, Qt::blue));
        // One pixel in from the left, and (40 - 16) / 2 = 12 down.
        QCOMPARE(first->pos(), QPoint(1, 12));
        TLabel* second = row.addIcon(QStringLiteral("usb"), picture(20, 20, Qt::darkGreen));
        // The new icon takes the first place, and the older one moves to 1 + 20 + 1 = 22.
        QCOMPARE(second->geometry(), QRect(1, 10, 20, 20));
        QCOMPARE(first->pos(), QPoint(22, 12));
        QCOMPARE(row.getIcon(0), second);
        QCOMPARE(row.getIcon(QStringLiteral("bt")), first);

        // The same name takes the new picture and nothing moves.
        QCOMPARE(row.addIcon(QStringLiteral("bt"), picture(16, 16, Qt::red)), first);
        QCOMPARE(row.count(), 2);
        QCOMPARE(positions(row), QList<QPoint>({QPoint(1, 10), QPoint(22, 12)}));
        QCOMPARE(first->pixmap().toImage().pixelColor(3, 3), QColor(Qt::red));

        // An empty picture adds nothing and gives null, so the result of addIcon must be checked
        // where a picture may be missing.
        QCOMPARE(row.addIcon(QStringLiteral("none"), QPixmap()), nullptr);
        QCOMPARE(row.count(), 2);

        TLabel* third = row.addIcon(QStringLiteral("mail"), picture(12, 12, Qt::magenta));
        // The 12-pixel icon pushes the others to 1 + 12 + 1 = 14 and 14 + 20 + 1 = 35.
        QCOMPARE(positions(row), QList<QPoint>({QPoint(1, 14), QPoint(14, 10), QPoint(35, 12)}));
        row.show();
        QVERIFY(dialogtest::saveScreen(&row, QStringLiteral("iconrow")));

        // Removing the middle icon closes the gap behind it.
        row.deleteIcon(QStringLiteral("usb"));
        QCOMPARE(row.count(), 2);
        QCOMPARE(positions(row), QList<QPoint>({QPoint(1, 14), QPoint(14, 12)}));
        QCOMPARE(row.getIcon(0), third);
        // An index past the end is ignored.
        row.deleteIcon(5);
        QCOMPARE(row.count(), 2);
    }

    void horizontalFromTheEnd()
    {
        TIconGroup row(nullptr, "icons", TIconGroup::kHorizontal, TIconGroup::kGrowFromEnd);
        row.resize(200, 40);
        TLabel* a = row.addIcon(QStringLiteral("a"), picture(16, 16, Qt::blue));
        // Counted from the far edge: 200 - 16 - 1 = 183.
        QCOMPARE(a->pos(), QPoint(183, 12));
        TLabel* b = row.addIcon(QStringLiteral("b"), picture(20, 20, Qt::blue));
        // 183 - 1 - 20 = 162; the older icon does not move.
        QCOMPARE(b->pos(), QPoint(162, 10));
        TLabel* c = row.addIcon(QStringLiteral("c"), picture(10, 10, Qt::blue));
        QCOMPARE(c->pos(), QPoint(151, 15));
        // Removing b moves the newer icon c towards the end.
        row.deleteIcon(1);
        // Index 1 was b, between c at 0 and a at 2. The icon c closes up to 183 - 1 - 10 = 172,
        // while a stays by the edge.
        QCOMPARE(positions(row), QList<QPoint>({QPoint(172, 15), QPoint(183, 12)}));
    }

    void vertical()
    {
        TIconGroup down(nullptr, "icons", TIconGroup::kVertical, TIconGroup::kGrowFromStart);
        down.resize(30, 200);
        down.addIcon(QStringLiteral("a"), picture(16, 16, Qt::blue));
        down.addIcon(QStringLiteral("b"), picture(20, 20, Qt::blue));
        // The same rule turned round: centred in the width of 30, at 5 and 7, and running down
        // from 1 to 1 + 20 + 1 = 22.
        QCOMPARE(positions(down), QList<QPoint>({QPoint(5, 1), QPoint(7, 22)}));

        TIconGroup up(nullptr, "icons", TIconGroup::kVertical, TIconGroup::kGrowFromEnd);
        up.resize(30, 200);
        up.addIcon(QStringLiteral("a"), picture(16, 16, Qt::blue));
        up.addIcon(QStringLiteral("b"), picture(20, 20, Qt::blue));
        // From the bottom, a sits at 200 - 16 - 1 = 183 and b above it at 183 - 1 - 20 = 162, so b
        // still comes first.
        QCOMPARE(positions(up), QList<QPoint>({QPoint(5, 162), QPoint(7, 183)}));
    }

    void clickReportsTheIconClicked()
    {
        TIconGroup row(nullptr, "icons", TIconGroup::kHorizontal, TIconGroup::kGrowFromStart);
        row.resize(200, 40);
        TLabel* older = row.addIcon(QStringLiteral("older"), picture(16, 16, Qt::blue));
        TLabel* newer = row.addIcon(QStringLiteral("newer"), picture(16, 16, Qt::blue));
        QSignalSpy clicks(&row, &TIconGroup::icon_clicked);
        QTest::mouseClick(older, Qt::LeftButton);
        QTest::mouseClick(newer, Qt::LeftButton);
        QCOMPARE(clicks.count(), 2);
        // The signal carries the label itself. The older icon is at index 1 by now, so mixing up
        // order of adding and index would show here.
        QCOMPARE(clicks.at(0).at(0).value<TLabel*>(), older);
        QCOMPARE(clicks.at(1).at(0).value<TLabel*>(), newer);
    }

    void listRowLooks()
    {
        QTreeWidget view;
        view.setColumnCount(1);
        // The view owns the item and deletes it.
        auto* item = new TListViewItem(&view);
        item->setText(0, QStringLiteral("Rapporto 12/03"));
        // A new row starts as unread. The look is read through the item's data roles, which is
        // where the view gets it for painting.
        const QFont unread = item->data(0, Qt::FontRole).value<QFont>();
        QCOMPARE(unread.family(), QStringLiteral("Arial"));
        QCOMPARE(unread.pointSize(), 10);
        QCOMPARE(unread.weight(), QFont::DemiBold);
        QCOMPARE(item->data(0, Qt::ForegroundRole).value<QBrush>().color(), QColor(255, 0, 0));
        item->setState(true);
        const QFont read = item->data(0, Qt::FontRole).value<QFont>();
        QCOMPARE(read.pointSize(), 8);
        QCOMPARE(read.weight(), QFont::Normal);
        QCOMPARE(item->data(0, Qt::ForegroundRole).value<QBrush>().color(), QColor(0, 0, 0));
        // The row is already read at this point, so the new colour must take effect at once and
        // not only at the next change of state.
        item->setReadColor(Qt::darkBlue);
        QCOMPARE(item->data(0, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::darkBlue));
        QCOMPARE(item->text(0), QStringLiteral("Rapporto 12/03"));
    }
};

QTEST_MAIN(TestIconRow)
#include "tst_iconrow.moc"
