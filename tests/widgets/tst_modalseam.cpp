// The one process-wide answerer that a dialog asks before its modal loop:
// none by default (the dialog waits for a key), an immediate or a delayed
// result when set; dialogs shown without waiting never ask.

#include "tests/support/dialogfixture.h"
#include "widgets/tmessagebox.h"

using dialogtest::keyToModal;

class TestModalSeam : public dialogtest::DialogTest
{
    Q_OBJECT

private:
    // Hands back a raw pointer that the caller owns; the tests put it straight into a unique_ptr.
    // Caption and text are set before init().
    static TMessageBox* makeBox(int buttons)
    {
        auto* box = new TMessageBox(nullptr, strImagesPath, 750, 450, 0.4f, buttons, 0, true);
        box->setCaption(QStringLiteral("Attenzione"));
        box->setText(QStringLiteral("Testo"), false);
        box->init(true, true, true, true);
        return box;
    }

private slots:
    // Qt Test runs this after every test function and data row, also after one that failed
    // halfway. The answerer is static and some of the lambdas below hold references to locals of
    // their test, so one left in place would be called with dangling references by the next
    // dialog.
    void cleanup() { QGenericFormModal::setModalAnswerer(TModalAnswerer()); }

    void withoutAnswererTheBoxWaitsForAKey()
    {
        dialogtest::ModalWatchdog watchdog;
        QVERIFY(!QGenericFormModal::hasModalAnswerer());
        std::unique_ptr<TMessageBox> box(makeBox(1));
        // The key has to be arranged before exec(), which blocks until the box ends.
        keyToModal(Qt::Key_Escape, 50);
        QCOMPARE(box->exec(), -1);
    }

    // Results 1 and -1 stand for the two ways a box ends, told apart below by the signal that
    // comes with them. The 80 ms row makes the answer arrive while the loop is already running.
    void answererEndsTheLoopWithItsResult_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("afterMs");
        QTest::newRow("confirm at once") << 1 << 0;
        QTest::newRow("cancel at once") << -1 << 0;
        QTest::newRow("confirm after a while") << 1 << 80;
    }

    void answererEndsTheLoopWithItsResult()
    {
        QFETCH(int, result);
        QFETCH(int, afterMs);
        dialogtest::ModalWatchdog watchdog;
        int asked = 0;
        QGenericFormModal::setModalAnswerer([&](QGenericFormModal* dialog) {
            ++asked;
            TModalAnswer answer;
            // inherits() compares class names through the meta-object, so a dialog of another
            // class would be passed over and left to wait.
            answer.answered = dialog->inherits("TMessageBox");
            answer.result = result;
            answer.afterMs = afterMs;
            return answer;
        });
        std::unique_ptr<TMessageBox> box(makeBox(1));
        bool shownDuringWait = false;
        // A zero timer fires once an event loop runs, here the one inside exec(), so it sees the
        // box during the wait. With the box as context object the call is dropped if the box is
        // gone.
        QTimer::singleShot(0, box.get(), [&] { shownDuringWait = box->isVisible(); });
        int confirmed = 0;
        int cancelled = 0;
        // The answer has to come with the matching button signal and not just with a return value:
        // result 1 needs one btnPressed0 and no btnPressed1, result -1 the reverse.
        connect(box.get(), &TMessageBox::btnPressed0, this, [&] { ++confirmed; });
        connect(box.get(), &TMessageBox::btnPressed1, this, [&] { ++cancelled; });
        QCOMPARE(box->exec(), result);
        QCOMPARE(asked, 1);
        QVERIFY(shownDuringWait);   // the box is on screen as for a person
        QCOMPARE(confirmed, result == 1 ? 1 : 0);
        QCOMPARE(cancelled, result == -1 ? 1 : 0);
        QVERIFY(!box->isVisible());
    }

    // A default TModalAnswer counts as no answer, so the loop goes on until F11 ends it with -2.
    void answererThatPassesLeavesTheKeys()
    {
        dialogtest::ModalWatchdog watchdog;
        QGenericFormModal::setModalAnswerer([](QGenericFormModal*) { return TModalAnswer(); });
        std::unique_ptr<TMessageBox> box(makeBox(2));
        keyToModal(Qt::Key_F11, 50);
        QCOMPARE(box->exec(), -2);
    }

    // The key comes at 0 ms and the answer is due at 300 ms. The 400 ms wait after exec() goes
    // past that moment, so an answer that still changed the result to 1 would show.
    void boxClosedByAKeyBeforeTheAnswerStaysClosed()
    {
        dialogtest::ModalWatchdog watchdog;
        QGenericFormModal::setModalAnswerer([](QGenericFormModal*) {
            TModalAnswer answer;
            answer.answered = true;
            answer.result = 1;
            answer.afterMs = 300;
            return answer;
        });
        std::unique_ptr<TMessageBox> box(makeBox(1));
        keyToModal(Qt::Key_Escape, 0);
        QCOMPARE(box->exec(), -1);
        QTest::qWait(400);   // the late answer finds the box hidden and leaves it
        QCOMPARE(box->result(), -1);
        QVERIFY(!box->isVisible());
    }

    void showWithoutWaitingDoesNotAsk()
    {
        int asked = 0;
        QGenericFormModal::setModalAnswerer([&](QGenericFormModal*) {
            ++asked;
            return TModalAnswer();
        });
        std::unique_ptr<TMessageBox> box(makeBox(0));
        box->show();
        // Lets queued events run first, so that a question asked from the event loop would be
        // counted too.
        QCoreApplication::processEvents();
        box->hide();
        QCOMPARE(asked, 0);
    }
};

QTEST_MAIN(TestModalSeam)
#include "tst_modalseam.moc"
