// Check-list dialog: numbering, case-sensitive find, a single checked
// button, the large size, and choosing with the arrows, Return and Esc.

#include "tests/support/dialogfixture.h"
#include "widgets/tchecklistdialog.h"

#include <QRadioButton>

using dialogtest::keysToModal;
using dialogtest::whenModal;

class TestCheckListDialog : public dialogtest::DialogTest
{
    Q_OBJECT
private:
    // The box has no parent, so the returned pointer is its only owner. Nothing is checked yet:
    // selected() is -1 until a test chooses.
    std::unique_ptr<TCheckBox> makeBox()
    {
        auto box = std::make_unique<TCheckBox>(nullptr, env.imageDir, scalefactory, QStringLiteral("Selezione"));
        for (const char* t : {"one", "two", "three"})
            box->addItem(QString::fromLatin1(t));
        return box;
    }

private slots:
    void findIsExactAndCaseSensitive()
    {
        auto box = makeBox();
        QCOMPARE(box->count(), 3);
        QCOMPARE(box->find(QStringLiteral("two")), 1);
        QCOMPARE(box->find(QStringLiteral("Two")), -1);
        QCOMPARE(box->find(QStringLiteral("tw")), -1);
        QCOMPARE(box->find(QStringLiteral("three")), 2);
        // The second "two" lands at index 3, but find returns the first match, 1.
        box->addItem(QStringLiteral("two"));
        QCOMPARE(box->find(QStringLiteral("two")), 1);
    }

    void oneButtonChecked()
    {
        auto box = makeBox();
        QCOMPARE(box->selected(), -1);
        box->setSelected(2);
        QCOMPARE(box->selected(), 2);
        box->button(0)->click();
        QCOMPARE(box->selected(), 0);
        QVERIFY(!box->button(2)->isChecked());
        // Valid indices are 0 to 2. An index beyond them is ignored and the selection stays at 0.
        box->setSelected(7);
        QCOMPARE(box->selected(), 0);
    }

    void largeSize()
    {
        auto box = makeBox();
        QCOMPARE(box->size(), QSize(120, 128));
        box->setSizeLarge(true);
        QVERIFY(box->sizeLarge());
        QCOMPARE(box->size(), QSize(208, 160));
        // Minimum and maximum equal the size, so the user cannot resize the dialog; going back to
        // the small size has to move both limits again.
        QCOMPARE(box->minimumSize(), QSize(208, 160));
        QCOMPARE(box->maximumSize(), QSize(208, 160));
        box->setSizeLarge(false);
        QCOMPARE(box->size(), QSize(120, 128));
    }

    // Every row starts with item 1 checked, so Down leads to 2 and Up to 0. Esc returns -1 but
    // does not undo the move, so a caller must look at the result before using selected().
    void keys_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("chosen");
        QTest::newRow("Return") << QList<int>{Qt::Key_Return} << 1 << 1;
        QTest::newRow("Down then Enter") << QList<int>{Qt::Key_Down, Qt::Key_Enter} << 1 << 2;
        QTest::newRow("Up then Return") << QList<int>{Qt::Key_Up, Qt::Key_Return} << 1 << 0;
        QTest::newRow("Esc") << QList<int>{Qt::Key_Down, Qt::Key_Escape} << -1 << 2;
    }

    void keys()
    {
        QFETCH(QList<int>, keys);
        QFETCH(int, result);
        QFETCH(int, chosen);
        dialogtest::ModalWatchdog watchdog;
        auto box = makeBox();
        box->setSizeLarge(true);
        box->setSelected(1);
        if (QTest::currentDataTag() == QByteArray("Return"))
            whenModal([](QWidget* w) { dialogtest::saveScreen(w, QStringLiteral("checklistdialog")); });
        // exec() blocks until the dialog closes, so the keys are arranged before it. The picture
        // is arranged earlier still, since Return ends the dialog.
        keysToModal(keys);
        QCOMPARE(box->exec(), result);
        QCOMPARE(box->selected(), chosen);
    }
};

QTEST_MAIN(TestCheckListDialog)
#include "tst_checklistdialog.moc"
