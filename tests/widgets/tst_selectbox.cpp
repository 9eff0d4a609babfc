// Select boxes: single choice by keys, the refused confirmations, the
// weighted selection budget with its warning, the plain maximum, the
// toggle of exec() in multiple mode, and the function-menu twin.

#include "core/util.h"
#include "tests/support/dialogfixture.h"
#include "widgets/tlabel.h"
#include "widgets/tselectbox.h"

#include <QSignalSpy>

using dialogtest::keyToModal;
using dialogtest::whenModal;

namespace {
// Drives the select boxes with simulated keys and direct calls, then checks the result, the
// selected or ticked rows and whether the box is still open. Since exec() blocks, tests that use
// it queue their keys and probes first with keyToModal and whenModal, and the rising numbers
// passed along keep those steps in sequence. The other tests call show() and send keys straight to
// the box. In multiple mode a refused tick opens a warning from inside setSelected, so
// WarningWatcher has to be armed before that call.
std::unique_ptr<TSelectBox> makeBox(const QString& imageDir, int buttons = 1)
{
    return std::make_unique<TSelectBox>(nullptr, imageDir, scalefactory, QStringLiteral("Selezione impianto"),
                                        buttons);
}

// Numbers the rows from 0, so on an empty box the number in a row's text is also its index. The
// texts are not empty, which matters because a row without description cannot be confirmed.
void fill(TSelectBox* box, int n)
{
    for (int i = 0; i < n; ++i)
        box->InserItem(QStringLiteral("Centralina %1").arg(i));
}

// Answers the budget warning and notes what it said.
struct WarningWatcher {
    // Keeps counting over several expect() calls, so tests compare a running total: 1 after the
    // first warning, 2 after the second.
    int shown = 0;
    QString caption;
    bool textMatches = false;
    // Call this before the action that opens the warning, once for each warning expected. The
    // queued function writes back through this watcher, so the watcher has to live until the
    // warning has been answered.
    void expect(const QString& warning, const QString& screenName = QString())
    {
        whenModal([this, warning, screenName](QWidget* w) {
            auto* box = qobject_cast<TMessageBox*>(w);
            // A TSelectBox is a TMessageBox as well, so the first cast alone would accept it.
            // Without the second test the select box could be counted as a warning and receive the
            // Return meant for one.
            if (!box || qobject_cast<TSelectBox*>(w))
                return;
            // The count, caption and text are taken before the key goes out, because the key ends
            // the warning.
            ++shown;
            caption = box->getCaptionLabel()->text();
            textMatches = box->containText(warning);
            if (!screenName.isEmpty())
                dialogtest::saveScreen(box, screenName);
            // The warning acts on key press.
            QTest::keyPress(w, Qt::Key_Return);
        });
    }
};
} // namespace

class TestSelectBox : public dialogtest::DialogTest
{
    Q_OBJECT
private slots:
    void singleChoiceByKeys()
    {
        dialogtest::ModalWatchdog watchdog;
        auto box = makeBox(env.imageDir);
        fill(box.get(), 4);
        box->setSelected(1);
        QSignalSpy first(box.get(), &TMessageBox::btnPressed0);
        // From row 1 the keys lead to 2, then 3, then back to 2, and Return confirms there. In
        // single choice exec() answers with the row index, hence 2.
        keyToModal(Qt::Key_Down);
        keyToModal(Qt::Key_Down, 5);
        keyToModal(Qt::Key_Up, 10);
        whenModal([](QWidget* w) { dialogtest::saveScreen(w, QStringLiteral("selectbox_single")); }, 15);
        keyToModal(Qt::Key_Return, 20);
        QCOMPARE(box->exec(), 2);
        QCOMPARE(first.count(), 1);
        QVERIFY(!watchdog.fired);
    }

    void shownWithoutWaitingReadsOpenUntilAnswered()
    {
        auto box = makeBox(env.imageDir);
        fill(box.get(), 3);
        box->setSelected(2);
        box->show();
        // The result reads open as long as the box waits. The second show() below checks that the
        // old answer 2 is dropped, so a caller that polls result() does not take the previous
        // choice for a new one.
        QCOMPARE(box->result(), TSelectBox::kResultOpen);
        QTest::keyClick(box.get(), Qt::Key_Return);
        QCOMPARE(box->result(), 2);
        box->show();
        QCOMPARE(box->result(), TSelectBox::kResultOpen);
        QTest::keyClick(box.get(), Qt::Key_Escape);
        QVERIFY(box->result() < 0);
        QVERIFY(box->isHidden());
        box->show();
        // Closing with false hides the box without deleting it. The unique_ptr still owns it, and
        // the next line still uses it.
        QVERIFY(box->close(false));
        QVERIFY(box->isHidden());
    }

    void confirmationsThatDoNothing()
    {
        dialogtest::ModalWatchdog watchdog;
        auto box = makeBox(env.imageDir);
        fill(box.get(), 2);
        // This becomes row 2, the last one, which is why End reaches it further down.
        box->InserItem(QString());
        bool openWithoutSelection = false;
        bool openOnEmptyRow = false;
        // Nothing chosen yet: Return does nothing.
        keyToModal(Qt::Key_Return);
        // The probe runs between two keys: if the first Return had ended exec(), the box would no
        // longer be visible here. Both flags start as false, so a probe that did not run fails the
        // test as well.
        whenModal([&](QWidget* w) { openWithoutSelection = w->isVisible(); }, 5);
        // The row without description cannot be confirmed either.
        keyToModal(Qt::Key_End, 10);
        keyToModal(Qt::Key_Return, 15);
        whenModal([&](QWidget* w) { openOnEmptyRow = w->isVisible(); }, 20);
        keyToModal(Qt::Key_Escape, 25);
        QCOMPARE(box->exec(), -1);
        QVERIFY(openWithoutSelection);
        QVERIFY(openOnEmptyRow);
        // Cancelling answers -1 but leaves the list on row 2. The result and the list's own
        // selection are separate things.
        QCOMPARE(box->lstbxItems->Selected(), 2);
    }

    void upAtTheTopAndDownAtTheBottomStay()
    {
        dialogtest::ModalWatchdog watchdog;
        auto box = makeBox(env.imageDir);
        fill(box.get(), 3);
        box->setSelected(0);
        keyToModal(Qt::Key_Up);
        keyToModal(Qt::Key_End, 5);
        // End has put the choice on row 2, the last. Down must leave it there; a list that wrapped
        // round would confirm row 0 instead.
        keyToModal(Qt::Key_Down, 10);
        keyToModal(Qt::Key_Return, 15);
        QCOMPARE(box->exec(), 2);
    }

    void pagesMoveByTheRowsShown()
    {
        auto box = makeBox(env.imageDir);
        fill(box.get(), 40);
        box->show();
        // Whole rows that fit in the list, by integer division. The check below makes sure that a
        // page is more than a step or two and shorter than the 40 rows, so paging has room to
        // move.
        const int P = box->lstbxItems->height() / box->lstbxItems->getItemHeight();
        QVERIFY(P > 2 && P < 40);
        box->setSelected(0);
        QTest::keyClick(box.get(), Qt::Key_PageDown);
        // A page moves by one row less than fit: with 10 rows on view, PageDown from row 0 would
        // land on row 9. PageUp takes the same step back, and at row 39 PageDown stays put.
        QCOMPARE(box->lstbxItems->Selected(), P - 1);
        QTest::keyClick(box.get(), Qt::Key_PageUp);
        QCOMPARE(box->lstbxItems->Selected(), 0);
        QTest::keyClick(box.get(), Qt::Key_End);
        QCOMPARE(box->lstbxItems->Selected(), 39);
        QTest::keyClick(box.get(), Qt::Key_PageDown);
        QCOMPARE(box->lstbxItems->Selected(), 39);
        QTest::keyClick(box.get(), Qt::Key_Home);
        QCOMPARE(box->lstbxItems->Selected(), 0);
        box->hide();
    }

    void weightedBudgetAtScale04()
    {
        // The sums of this test rest on these three values. At scale 0.4 the products are 162.4,
        // 40.4 and 10, which become a budget of 162, a parameter weight of 40 and a state weight
        // of 10.
        QCOMPARE(CalculateScale(406, scalefactory), 162);
        QCOMPARE(CalculateScale(101, scalefactory), 40);
        QCOMPARE(CalculateScale(25, scalefactory), 10);
        dialogtest::ModalWatchdog watchdog;
        auto box = makeBox(env.imageDir);
        box->setMultiSelectable(true);
        box->setItemsTyped(true);
        box->setMaxSelectable(CalculateScale(406, scalefactory));
        for (int i = 0; i < 5; ++i)
            box->InsertTypedItem(QStringLiteral("Parametro %1").arg(i), QStringLiteral("[P]-G"), 1,
                                 CalculateScale(101, scalefactory));
        for (int i = 0; i < 3; ++i)
            box->InsertTypedItem(QStringLiteral("Stato %1").arg(i), QStringLiteral("[P]-T"), 2,
                                 CalculateScale(25, scalefactory));
        QCOMPARE(box->getItemType(0), QStringLiteral("1"));
        QCOMPARE(box->getItemType(6), QStringLiteral("2"));
        QCOMPARE(box->itemWeight(0), 40);

        WarningWatcher warning;
        for (int i = 0; i < 4; ++i)
            box->setSelected(i);   // 160: within the budget
        QCOMPARE(warning.shown, 0);

        // Armed before the fifth parameter is ticked, because the warning runs its own modal loop
        // inside setSelected. With four parameters at 160, a fifth would make 200 against a budget
        // of 162.
        warning.expect(box->warningText(), QStringLiteral("selectbox_budget_warning"));
        box->setSelected(4);       // 200: refused
        QCOMPARE(warning.shown, 1);
        QCOMPARE(warning.caption, QStringLiteral("Attenzione"));
        QVERIFY(warning.textMatches);
        QVERIFY(!box->lstbxItems->isSelected(4));

        warning.expect(box->warningText());
        // The limit looks at the sum and not at the number of rows: 160 and 10 make 170, still
        // over 162, so even the light row is refused and stays unticked.
        box->setSelected(5);       // a state would make 170
        QCOMPARE(warning.shown, 2);
        QVERIFY(!box->lstbxItems->isSelected(5));

        // In multiple mode setSelected flips a row, so calling it on ticked row 3 gives its 40
        // back. Three states of 10 then bring 120 to 150, which fits, and the warning count stays
        // at 2.
        box->setSelected(3);       // untick a parameter: 120
        for (int i = 5; i < 8; ++i)
            box->setSelected(i);   // three states: 150
        QCOMPARE(warning.shown, 2);
        for (int i : {0, 1, 2, 5, 6, 7})
            QVERIFY(box->lstbxItems->isSelected(i));

        // Confirming a multiple choice answers 0 and leaves the ticks.
        whenModal([](QWidget* w) { dialogtest::saveScreen(w, QStringLiteral("selectbox_multiple")); });
        keyToModal(Qt::Key_Return, 5);
        QCOMPARE(box->exec(), 0);
        QVERIFY(box->lstbxItems->isSelected(0));
        QVERIFY(!watchdog.fired);
    }

    void plainMaximumOfTwo()
    {
        dialogtest::ModalWatchdog watchdog;
        auto box = makeBox(env.imageDir);
        box->setMultiSelectable(true);
        // These rows are not typed, so each tick counts as one against the maximum. Rows 0 and 1
        // fill it and row 2 is turned away with the warning.
        box->setMaxSelectable(2);
        fill(box.get(), 4);
        WarningWatcher warning;
        box->setSelected(0);
        box->setSelected(1);
        warning.expect(box->warningText());
        box->setSelected(2);
        QCOMPARE(warning.shown, 1);
        int ticked = 0;
        for (int i = 0; i < 4; ++i)
            ticked += box->lstbxItems->isSelected(i) ? 1 : 0;
        QCOMPARE(ticked, 2);
    }

    void negativeMaximumNeverWarns()
    {
        dialogtest::ModalWatchdog watchdog;
        auto box = makeBox(env.imageDir);
        box->setMultiSelectable(true);
        box->setItemsTyped(true);
        // setMaxSelectable is not called here, so the default holds. Six rows of weight 1000 can
        // then all be ticked without a warning.
        for (int i = 0; i < 6; ++i)
            box->InsertTypedItem(QStringLiteral("v"), QStringLiteral("[P]-G"), 1, 1000);
        // A warning would be answered at once and counted.
        WarningWatcher warning;
        warning.expect(box->warningText());
        for (int i = 0; i < 6; ++i)
            box->setSelected(i);
        QCOMPARE(warning.shown, 0);
        QVERIFY(!watchdog.fired);
        for (int i = 0; i < 6; ++i)
            QVERIFY(box->lstbxItems->isSelected(i));
    }

    void execTogglesTheLastSelectedRowInMultipleMode()
    {
        dialogtest::ModalWatchdog watchdog;
        auto box = makeBox(env.imageDir);
        box->setMultiSelectable(true);
        fill(box.get(), 4);
        box->setSelected(0);
        box->setSelected(2);
        // Two calls on row 2 cancel out and leave it unticked, but it is still the last row given
        // to setSelected. That is the row exec() flips, so it ends up ticked while row 0 keeps its
        // tick.
        box->setSelected(2);   // untick again
        QVERIFY(!box->lstbxItems->isSelected(2));
        keyToModal(Qt::Key_Return);
        QCOMPARE(box->exec(), 0);
        QVERIFY(box->lstbxItems->isSelected(0));
        QVERIFY(box->lstbxItems->isSelected(2));
    }

    void multipleModeCursorAndSpace()
    {
        auto box = makeBox(env.imageDir);
        box->setMultiSelectable(true);
        fill(box.get(), 5);
        box->show();
        // The cursor shows on the first row as the box opens.
        QCOMPARE(box->highlightRow(), 0);
        QVERIFY(box->lstbxItems->isHighlighted(0));
        // Moving the cursor does not tick anything; Space and Right do, on the row under the
        // cursor. The cursor goes 0, 1, then 4 by End, where Right ticks and Space unticks, and a
        // further Down stays on 4.
        QTest::keyClick(box.get(), Qt::Key_Down);   // row 1
        QCOMPARE(box->highlightRow(), 1);
        QVERIFY(box->lstbxItems->isHighlighted(1));
        QVERIFY(!box->lstbxItems->isHighlighted(0));
        QTest::keyClick(box.get(), Qt::Key_Space);
        QVERIFY(box->lstbxItems->isSelected(1));
        QTest::keyClick(box.get(), Qt::Key_End);
        QCOMPARE(box->highlightRow(), 4);
        QTest::keyClick(box.get(), Qt::Key_Right);
        QVERIFY(box->lstbxItems->isSelected(4));
        QTest::keyClick(box.get(), Qt::Key_Space);
        QVERIFY(!box->lstbxItems->isSelected(4));
        QTest::keyClick(box.get(), Qt::Key_Down);
        QCOMPARE(box->highlightRow(), 4);
        box->hide();
    }

    // A choice that opens with rows already ticked, as the road test's
    // channels do: the cursor is on view from the start, and Down eight
    // times then Space ticks the ninth row, the one the cursor shows.
    void arrowsCountFromTheRowTheCursorShows()
    {
        auto box = makeBox(env.imageDir);
        box->setMultiSelectable(true);
        fill(box.get(), 12);
        // Ticking rows from code must not carry the cursor along. It still opens on row 0, so
        // eight Downs reach row 8; a cursor left on row 1 would end on row 9.
        box->setSelected(0);
        box->setSelected(1);
        box->show();
        QCOMPARE(box->highlightRow(), 0);
        QVERIFY(box->lstbxItems->isHighlighted(0));
        for (int i = 0; i < 8; ++i)
            QTest::keyClick(box.get(), Qt::Key_Down);
        QTest::keyClick(box.get(), Qt::Key_Space);
        QCOMPARE(box->highlightRow(), 8);
        QVERIFY(box->lstbxItems->isHighlighted(8));
        for (int row = 0; row < 12; ++row)
            QCOMPARE(box->lstbxItems->isSelected(row), row == 0 || row == 1 || row == 8);
        box->hide();
    }

    void fullListRecordsNoWeight()
    {
        auto box = makeBox(env.imageDir);
        // The list takes 500 rows, so the typed row that follows is dropped and the count stays at
        // 500. Its weight of 40 must not be written to row 499 either, which keeps 0.
        fill(box.get(), 500);
        box->InsertTypedItem(QStringLiteral("1"), QStringLiteral("[P]-G"), 1, 40);
        QCOMPARE(box->count(), 500);
        QCOMPARE(box->itemWeight(499), 0);
    }

    void escapeWithoutSecondButtonDoesNothing()
    {
        dialogtest::ModalWatchdog watchdog;
        // With 0 here there is no second button for Escape to stand for. The box must stay open,
        // unlike the default box, where Escape answers -1.
        auto box = makeBox(env.imageDir, 0);
        fill(box.get(), 2);
        box->setSelected(1);
        bool open = false;
        keyToModal(Qt::Key_Escape);
        whenModal([&](QWidget* w) { open = w->isVisible(); }, 5);
        keyToModal(Qt::Key_Return, 10);
        QCOMPARE(box->exec(), 1);
        QVERIFY(open);
    }

    void systemBoxWrapsAndCloses()
    {
        dialogtest::ModalWatchdog watchdog;
        TSystemSelectBox box(nullptr, env.imageDir, scalefactory, QStringLiteral("Funzionalità"));
        box.resize(190, 205);
        box.setFixedSize(190, 205);
        box.InserItem(QStringLiteral("Aiuto"));
        box.InserItem(QStringLiteral("Data e ora"));
        box.InserItem(QStringLiteral("Informazioni"));
        box.setSelected(0);

        // Unlike the plain select box, this one wraps: Up from row 0 goes to 2, Down from 2
        // returns to 0, and Right confirms row 0.
        keyToModal(Qt::Key_Up);   // from the first row to the last
        whenModal([](QWidget* w) {
            auto* b = static_cast<TSystemSelectBox*>(w);
            // A failing QCOMPARE returns from this lambda only, not from the test. The screenshot
            // is then skipped, while the queued keys still follow.
            QCOMPARE(b->lstbxItems->Selected(), 2);
            dialogtest::saveScreen(w, QStringLiteral("systemselectbox"));
        }, 5);
        keyToModal(Qt::Key_Down, 10);   // and round again
        keyToModal(Qt::Key_Right, 15);  // confirms on release
        QCOMPARE(box.exec(), 0);

        // The same box is run again after an answer. F11 and Escape both cancel with -1, and the
        // earlier result 0 must not come back.
        keyToModal(Qt::Key_F11);
        QCOMPARE(box.exec(), -1);
        keyToModal(Qt::Key_Escape);
        QCOMPARE(box.exec(), -1);
        QVERIFY(!watchdog.fired);
    }
};

QTEST_MAIN(TestSelectBox)
#include "tst_selectbox.moc"
