// Key-driven list box: wrap-around, confirming on release, and the popup of
// long entries with its rest and display timers.

#include "tests/support/dialogfixture.h"
#include "widgets/tkeyselectlistbox.h"

#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>

#include <set>

namespace {
constexpr int kThreshold = 20;

std::unique_ptr<TKeySelectListBox> makeList(const QStringList& entries)
{
    auto list = std::make_unique<TKeySelectListBox>(nullptr, "lstbxSelectBox", 0, QString(), kThreshold);
    list->resize(320, 200);
    list->addItems(entries);
    return list;
}

QString ofLength(int n)
{
    return QString(n, QLatin1Char('a'));
}
} // namespace

class TestKeySelectListBox : public dialogtest::DialogTest
{
    Q_OBJECT
private slots:
    void wrapsAtBothEnds()
    {
        auto list = makeList({QStringLiteral("Alfa"), QStringLiteral("Beta"), QStringLiteral("Gamma")});
        list->show();
        list->setCurrentRow(0);
        QTest::keyClick(list.get(), Qt::Key_Up);
        QCOMPARE(list->currentRow(), 2);
        QTest::keyClick(list.get(), Qt::Key_Down);
        QCOMPARE(list->currentRow(), 0);
        QTest::keyClick(list.get(), Qt::Key_Down);
        QCOMPARE(list->currentRow(), 1);
        QTest::keyClick(list.get(), Qt::Key_Up);
        QCOMPARE(list->currentRow(), 0);

        auto single = makeList({QStringLiteral("Solo")});
        single->show();
        single->setCurrentRow(0);
        QTest::keyClick(single.get(), Qt::Key_Up);
        QCOMPARE(single->currentRow(), 0);
        QTest::keyClick(single.get(), Qt::Key_Down);
        QCOMPARE(single->currentRow(), 0);
    }

    void downWithoutCurrentEntryStartsAtTheTop()
    {
        auto list = makeList({QStringLiteral("Alfa"), QStringLiteral("Beta")});
        list->setCurrentRow(-1);
        QTest::keyClick(list.get(), Qt::Key_Down);
        QCOMPARE(list->currentRow(), 0);
    }

    void confirmAndBackOnRelease()
    {
        auto list = makeList({QStringLiteral("Alfa"), QStringLiteral("Beta")});
        list->show();
        list->setCurrentRow(1);
        QSignalSpy enter(list.get(), &TKeySelectListBox::enterKeyPressed);
        QSignalSpy left(list.get(), &TKeySelectListBox::leftKeyPressed);
        QTest::keyPress(list.get(), Qt::Key_Return);
        QCOMPARE(enter.count(), 0);
        QTest::keyRelease(list.get(), Qt::Key_Return);
        QCOMPARE(enter.count(), 1);
        QCOMPARE(enter.at(0).at(0).toInt(), 1);
        // Right never moves the list; its release confirms.
        QTest::keyClick(list.get(), Qt::Key_Right);
        QCOMPARE(list->currentRow(), 1);
        QCOMPARE(enter.count(), 2);
        QTest::keyClick(list.get(), Qt::Key_Enter);
        QCOMPARE(enter.count(), 3);
        QKeyEvent leftPress(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
        leftPress.ignore();
        QCoreApplication::sendEvent(list.get(), &leftPress);
        QVERIFY(leftPress.isAccepted());   // the press is not passed on to the parent
        QCOMPARE(list->currentRow(), 1);
        QTest::keyRelease(list.get(), Qt::Key_Left);
        QCOMPARE(left.count(), 1);
        QCOMPARE(left.at(0).at(0).toInt(), 1);
    }

    void popupOnlyForTextsLongerThanTheThreshold()
    {
        auto list = makeList({QStringLiteral("breve"), ofLength(kThreshold), ofLength(kThreshold + 1)});
        list->show();
        QTimer* timer = list->popupTimer();
        list->setCurrentRow(0);
        QTest::keyClick(list.get(), Qt::Key_Down);   // exactly the threshold
        QVERIFY(!timer->isActive());
        QTest::keyClick(list.get(), Qt::Key_Down);   // one character more
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), TKeySelectListBox::kPopupDelayMs);
        QVERIFY(!timer->isSingleShot());
    }

    void popupRestsAppearsAndGoes()
    {
        const QString longText = QStringLiteral(
            "Centralina iniezione benzina multipoint con sonda lambda riscaldata e controllo detonazione");
        auto list = makeList({QStringLiteral("Motore"), longText, QStringLiteral("ABS")});
        list->show();
        QLabel* popup = list->popupLabel();
        QTimer* timer = list->popupTimer();
        list->setCurrentRow(0);
        QTest::keyClick(list.get(), Qt::Key_Down);
        QVERIFY(timer->isActive());
        QVERIFY(popup->isHidden());

        // The real second of rest.
        QTRY_VERIFY_WITH_TIMEOUT(!popup->isHidden(), 30000);
        QCOMPARE(popup->text(), longText);
        QVERIFY(timer->isActive());
        QVERIFY(timer->isSingleShot());
        QCOMPARE(timer->interval(), TKeySelectListBox::kPopupShowMs);
        QVERIFY(dialogtest::saveScreen(list.get(), QStringLiteral("keyselectlistbox_popup")));

        // The ten seconds end by the same slot.
        list->timer_timeout();
        QVERIFY(popup->isHidden());
        QVERIFY(!timer->isActive());

        // Any key hides a shown popup at once.
        list->timer_timeout();
        QVERIFY(!popup->isHidden());
        QTest::keyPress(list.get(), Qt::Key_A);
        QVERIFY(popup->isHidden());
        QVERIFY(!timer->isActive());
    }

    void popupStandsAtMostAtTheSeventhRow()
    {
        QStringList entries;
        for (int i = 0; i < 12; ++i)
            entries << ofLength(kThreshold + 5) + QString::number(i);
        auto list = makeList(entries);
        list->show();
        QLabel* popup = list->popupLabel();
        list->setCurrentRow(6);
        list->timer_timeout();
        const int y6 = popup->y();
        QCOMPARE(y6, 133);   // (6 x 52 + 20) design units at 0.4
        list->timer_timeout();   // hides
        list->setCurrentRow(9);
        list->timer_timeout();
        QCOMPARE(popup->y(), y6);
        list->setCurrentRow(1);
        list->timer_timeout();   // hides the shown one first
        list->timer_timeout();
        QCOMPARE(popup->y(), 29);
    }

    // A list of the screen's width: the pop-up ends inside it, not past its edge.
    void popupStaysInsideTheList()
    {
        auto list = makeList({ofLength(kThreshold + 40)});
        list->resize(290, 228);
        list->show();
        list->setCurrentRow(0);
        list->timer_timeout();
        QLabel* popup = list->popupLabel();
        QVERIFY(!popup->isHidden());
        QVERIFY2(list->rect().contains(popup->geometry()),
                 qPrintable(QStringLiteral("%1 + %2").arg(popup->x()).arg(popup->width())));
        QCOMPARE(popup->x(), 8);
    }

    void noPopupWithoutCurrentEntry()
    {
        auto list = makeList({ofLength(kThreshold + 10)});
        list->setCurrentRow(-1);
        list->show();
        // Showing a list whose first entry is long starts the rest timer.
        QVERIFY(list->popupTimer()->isActive());
        list->setCurrentRow(-1);
        list->timer_timeout();
        QVERIFY(list->popupLabel()->isHidden());
        QVERIFY(!list->popupTimer()->isActive());
    }

    // Lazy rows: a long list makes only the texts it shows; a row read,
    // searched by typing or measured for the popup is made then, once; a
    // text set on a row later wins. Rows added to an empty list are shown,
    // scrolled to and chosen as rows added one by one.
    void lazyRowsAreMadeWhenNeeded_data()
    {
        QTest::addColumn<bool>("emptyBefore");
        QTest::newRow("after a row") << false;
        QTest::newRow("into an empty list") << true;
    }
    void lazyRowsAreMadeWhenNeeded()
    {
        QFETCH(bool, emptyBefore);
        auto list = makeList(emptyBefore ? QStringList() : QStringList({QStringLiteral("Prima")}));
        const int first = emptyBefore ? 0 : 1;
        list->setUniformItemSizes(true);
        // Shown before, as a list filled anew on a screen is.
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
        std::multiset<int> made;
        list->addLazyRows(500, [&made](int i) {
            made.insert(i);
            return i == 420 ? QStringLiteral("Zeta lunga oltre la soglia del popup") : QStringLiteral("Riga %1").arg(i);
        });
        QCOMPARE(list->count(), first + 500);
        list->setCurrentRow(0);
        QCOMPARE(list->currentRow(), 0);
        list->repaint();
        QVERIFY(!made.empty());
        QVERIFY(made.size() < 50);
        QVERIFY(made.count(420) == 0);
        QVERIFY(list->verticalScrollBar()->maximum() > 0);

        QCOMPARE(list->item(first + 7)->text(), QStringLiteral("Riga 7"));
        QCOMPARE(list->item(first + 7)->text(), QStringLiteral("Riga 7"));
        QCOMPARE(made.count(7), size_t(1));

        // Search by typing reaches a row never shown.
        list->keyboardSearch(QStringLiteral("Zeta"));
        QCOMPARE(list->currentRow(), first + 420);
        QCOMPARE(made.count(420), size_t(1));
        QVERIFY(list->viewport()->rect().intersects(list->visualItemRect(list->item(first + 420))));
        list->setCurrentRow(first + 420);
        list->timer_timeout();
        QVERIFY(!list->popupLabel()->isHidden());

        list->item(3)->setText(QStringLiteral("Nuova"));
        QCOMPARE(list->item(3)->text(), QStringLiteral("Nuova"));
        for (const int i : made)
            QCOMPARE(made.count(i), size_t(1));
    }
};

QTEST_MAIN(TestKeySelectListBox)
#include "tst_keyselectlistbox.moc"
