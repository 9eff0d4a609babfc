// Image-button group and button selector: radio selection by clicks and by
// index, the earlier selection, removal, disabling all but one, and the
// selection frame around a button.

#include "tests/support/dialogfixture.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tbuttonselector.h"

#include <QSignalSpy>

namespace {
// Lists the statuses in group order, so that one comparison covers all members, including those
// that should have stayed up.
QStringList statuses(const TImageButtonGroup& group)
{
    QStringList s;
    for (int i = 0; i < group.count(); ++i)
        s << group.getAt(unsigned(i))->status();
    return s;
}
}

class TestButtonSelector : public dialogtest::DialogTest
{
    Q_OBJECT
private:
    QWidget* panel = nullptr;
    // Keeps all six buttons in creation order for the whole test. Removing a member shifts the
    // indices in the group but not here, so the two stop matching after the first removal.
    QList<TButtonImage*> buttons;
    TImageButtonGroup* group = nullptr;

private slots:
    // QtTest calls this before each test function, so every test starts with six fresh buttons and
    // no selection made by an earlier one.
    void init()
    {
        panel = new QWidget;
        panel->resize(320, 240);
        // The pointers from the previous test refer to buttons that were deleted with their panel.
        buttons.clear();
        group = new TImageButtonGroup;
        // Set on the group before any button joins; the members then report RADIO without a
        // SetType call of their own.
        group->SetType(QStringLiteral("RADIO"));
        for (int i = 0; i < 6; ++i) {
            const QByteArray name = "btnChoice" + QByteArray::number(i);
            auto* b = new TButtonImage(panel, env.imageDir + QStringLiteral("/pok.png"), 4, name.constData());
            b->move(5 + i * 50, 10);
            buttons << b;
            group->add(b);
        }
        panel->show();
    }

    void cleanup()
    {
        // The group goes first, while the buttons it refers to still exist. Deleting the panel
        // then deletes the buttons, which are its children.
        delete group;
        delete panel;
    }

    void clickSelectsAndRemembersTheEarlierOne()
    {
        QCOMPARE(group->count(), 6);
        QCOMPARE(buttons.at(0)->type(), QStringLiteral("RADIO"));
        group->setSelected(2);
        QCOMPARE(group->selected(), 2);
        // Selecting by index sets the earlier selection to the same button. Only the click on 4
        // pulls the two apart, and restoring then raises 4 and lowers 2.
        QCOMPARE(group->previous(), 2);
        buttons.at(4)->Click();
        QCOMPARE(group->selected(), 4);
        QCOMPARE(group->previous(), 2);
        QCOMPARE(statuses(*group), QStringList({"UP", "UP", "UP", "UP", "DOWN", "UP"}));
        group->restorePreviousSelected();
        QCOMPARE(group->selected(), 2);
        QCOMPARE(statuses(*group), QStringList({"UP", "UP", "DOWN", "UP", "UP", "UP"}));
        QVERIFY(dialogtest::saveScreen(panel, QStringLiteral("buttonselector_group")));
    }

    // A name that no member has still counts as a change: every button goes up, the index becomes
    // -1 and the old index 1 is kept as the earlier selection.
    void unknownNameClearsTheSelection()
    {
        group->setSelected(1);
        group->clicked(QStringLiteral("btnNobody"));
        QCOMPARE(group->selected(), -1);
        QCOMPARE(group->previous(), 1);
        QCOMPARE(statuses(*group), QStringList(6, QStringLiteral("UP")));
    }

    void nonRadioMemberIsIgnored()
    {
        group->setSelected(1);
        buttons.at(3)->SetType(QStringLiteral("BUTTON"));
        buttons.at(3)->Click();
        QCOMPARE(group->selected(), 1);
    }

    // Valid indices are 0 to 5, so 6 is the first one beyond. Index and pictures are separate
    // here: the index is cleared while button 3 stays down.
    void selectingBeyondTheCountClearsOnlyTheIndex()
    {
        group->setSelected(3);
        group->setSelected(group->count());
        QCOMPARE(group->selected(), -1);
        QCOMPARE(buttons.at(3)->status(), QStringLiteral("DOWN"));
        group->setSelected(-4);
        QCOMPARE(group->selected(), -1);
    }

    void removingMembers()
    {
        group->setSelected(2);
        buttons.at(4)->Click();            // selected 4, previous 2
        // Indices above the removed one drop by one: 4 becomes 3 and 2 becomes 1. Button 2, now at
        // index 1, goes next, which takes the selection to 2 and clears the earlier one. Button 4
        // is then the member at index 2.
        group->remove(buttons.at(0));      // both move down by one
        QCOMPARE(group->count(), 5);
        QCOMPARE(group->selected(), 3);
        QCOMPARE(group->previous(), 1);
        group->remove(buttons.at(2));      // the earlier selection goes
        QCOMPARE(group->selected(), 2);
        QCOMPARE(group->previous(), -1);
        group->remove(buttons.at(4));      // the selected one goes
        QCOMPARE(group->selected(), -1);
        QCOMPARE(group->previous(), -1);
        // A button that left no longer reaches the group.
        group->setSelected(0);
        buttons.at(0)->Click();
        QCOMPARE(group->selected(), 0);
        QCOMPARE(group->getAt(7), nullptr);
    }

    void disableAllButOneAndRestore()
    {
        // Button 5 is disabled beforehand, so the group must remember each member's own state;
        // enabling everything on restore would wake it.
        buttons.at(5)->EnableButton(false);
        group->disableExcept(buttons.at(1));
        for (int i = 0; i < 6; ++i)
            QCOMPARE(buttons.at(i)->isEnabled(), i == 1);
        group->restorePreviousEnabledExcept(buttons.at(1));
        for (int i = 0; i < 6; ++i)
            QCOMPARE(buttons.at(i)->isEnabled(), i != 5);
    }

    void unselectKeepsTheEnabledStates()
    {
        group->setSelected(5);
        buttons.at(5)->EnableButton(false);
        // A disabled button drops SetStatus, yet unselect has to raise it and still leave it
        // disabled. The up frame is the one left showing.
        group->unselect();
        QCOMPARE(group->selected(), -1);
        QCOMPARE(group->previous(), -1);
        QVERIFY(!buttons.at(5)->isEnabled());
        QCOMPARE(buttons.at(5)->status(), QStringLiteral("UP"));
        QCOMPARE(buttons.at(5)->shownPicture().toImage(), buttons.at(5)->upPicture().toImage());
    }

    void selectionFrame()
    {
        // Lives on the stack, so it is destroyed and leaves the panel's children before cleanup()
        // deletes the panel.
        TButtonSelect frame(panel, "frmSelect", {}, 2);
        auto* big = new TButtonImage(panel, QString(), 4, "btnBig");   // style-drawn: 26 x 26 here
        big->setFixedSize(60, 60);
        big->move(100, 10);
        frame.addButtonSelect(big);
        frame.addButtonSelect(buttons.at(0));
        frame.addButtonSelect(buttons.at(1));   // beyond the capacity
        QCOMPARE(frame.count(), 2);
        frame.setMargin(4);
        frame.setOffset(0);
        // The margin moves the corner and is added once to each side length: 100 - 4 = 96, 10 - 4
        // = 6 and 60 + 4 = 64.
        QCOMPARE(frame.geometry(), QRect(96, 6, 64, 64));
        QCOMPARE(frame.getOffset(), 0);
        // With two buttons the offsets are 0 and 1, so 2 is refused and the old one stays.
        frame.setOffset(2);
        QCOMPARE(frame.getOffset(), 0);
        QSignalSpy clicks(buttons.at(0), &TButtonImage::btnPressedX);
        // Index 1 is buttons.at(0), which was added second. Index 2 was never taken in, so
        // clicking it does nothing and the count stays at 1.
        frame.click(1);
        frame.click(2);
        QCOMPARE(clicks.count(), 1);
    }
};

QTEST_MAIN(TestButtonSelector)
#include "tst_buttonselector.moc"
