// Stacked message box: the history example (A, B, C, D with the history
// mode 2 and three messages shown), repeated texts, the plain mode,
// taking a message back, the caption signs and clear(), and messages fed
// by a worker thread.

#include "tests/support/dialogfixture.h"
#include "widgets/tlabel.h"
#include "widgets/tmovie.h"
#include "widgets/tstackedmessagebox.h"

#include <QFrame>
#include <QMovie>
#include <QPainter>
#include <QThread>

using dialogtest::whenModal;

// Feeds messages and captions to a TMultiMessageBox and checks which labels and signs show them,
// what the history holds and what exec() returns. With history on, the first message goes to the
// plain text label; from the second on, a frame with one label for the newest message and one for
// the older ones takes over. The history lists the newest first and keeps messages that are no
// longer shown. initTestCase has to run first, since it writes the pictures into the folder each
// box is given. The worker test checks that calls from another thread are held until the box's own
// thread handles events.
class TestStackedMessageBox : public dialogtest::DialogTest
{
    Q_OBJECT
private:
    // Each test takes a new box, since messages and caption signs stay in a box from one call to
    // the next. init() is called before any message or caption is set.
    std::unique_ptr<TMultiMessageBox> makeBox()
    {
        auto box = std::make_unique<TMultiMessageBox>(nullptr, env.imageDir, 750, 450, scalefactory, 0, 0, true);
        box->init();
        return box;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(env.setUp(1));
        QImage sign(42, 42, QImage::Format_ARGB32);
        sign.fill(Qt::transparent);
        {
            // The block ends the painter before the image is saved, so the drawing is complete and
            // nothing is still painting on it.
            QPainter p(&sign);
            p.setBrush(Qt::red);
            p.drawEllipse(2, 2, 38, 38);
        }
        // Both signs get the same red disc. The tests ask only which sign is hidden, so the
        // pictures need not differ.
        QVERIFY(sign.save(env.imageDir + QStringLiteral("/stop.png")));
        QVERIFY(sign.save(env.imageDir + QStringLiteral("/warning.png")));
        // A real animated GIF is needed here, because captionSigns asks the QMovie whether it is
        // running.
        QList<QImage> frames = packer::makeSpinnerFrames(22, 4, QColor(0, 0, 200));
        QVERIFY(packer::writeAnimatedGif(env.imageDir + QStringLiteral("/wait.gif"), frames, 10));
    }

    void historyExample()
    {
        auto box = makeBox();
        box->setMaxMessages(2);
        box->setMaxMessagesToShow(3);
        box->setText(QStringLiteral("A"), false);
        // The first message goes to the text area.
        QCOMPARE(box->getTextLabel()->text(), QStringLiteral("A"));
        QVERIFY(!box->getTextLabel()->isHidden());
        box->setText(QStringLiteral("B"), false);
        QCOMPARE(box->newestMessageLabel()->text(), QStringLiteral("B"));
        // The older messages start with a line break, which puts an empty line above the first of
        // them.
        QCOMPARE(box->olderMessagesLabel()->text(), QStringLiteral("\nA"));
        box->setText(QStringLiteral("C"), false);
        box->setText(QStringLiteral("D"), false);
        QCOMPARE(box->newestMessageLabel()->text(), QStringLiteral("D"));
        // Three messages may be shown: D in its own label, then C and B. A no longer fits and is
        // replaced by the dots, but it stays in the history, so containText still finds it.
        QCOMPARE(box->olderMessagesLabel()->text(), QStringLiteral("\nC\nB\n..."));
        QVERIFY(box->getTextLabel()->isHidden());
        QVERIFY(box->getTextLabel()->text().isEmpty());
        QVERIFY(!box->messageFrame()->isHidden());
        QCOMPARE(box->history(), QStringList({"D", "C", "B", "A"}));
        QVERIFY(box->containText(QStringLiteral("A")));
        QVERIFY(!box->containText(QStringLiteral("E")));
        QString last;
        box->getLastMessage(last);
        QCOMPARE(last, QStringLiteral("D"));

        box->setCaption(QStringLiteral("Attendere prego"), true);
        dialogtest::ModalWatchdog watchdog;
        whenModal([](QWidget* w) {
            dialogtest::saveScreen(w, QStringLiteral("stackedmessagebox"));
            dialogtest::keyTo(w, Qt::Key_Return);
        });
        QCOMPARE(box->exec(), 1);
    }

    void sameTextTwiceChangesNothing()
    {
        auto box = makeBox();
        box->setMaxMessages(2);
        box->setMaxMessagesToShow(3);
        box->setText(QStringLiteral("A"), false);
        box->setText(QStringLiteral("B"), false);
        // The text equals the newest entry, so it is not recorded again and A stays the only older
        // message.
        box->setText(QStringLiteral("B"), false);
        QCOMPARE(box->history(), QStringList({"B", "A"}));
        QCOMPARE(box->olderMessagesLabel()->text(), QStringLiteral("\nA"));
    }

    void withoutHistoryEachMessageReplacesTheLast()
    {
        auto box = makeBox();
        // -1 is the default and means no history. Each text then overwrites the one before, and
        // containText knows only the text on view.
        QCOMPARE(box->maxMessages(), -1);
        box->setText(QStringLiteral("Collegamento in corso"), false);
        box->setText(QStringLiteral("Lettura errori"), false);
        QCOMPARE(box->getTextLabel()->text(), QStringLiteral("Lettura errori"));
        QVERIFY(box->history().isEmpty());
        QVERIFY(box->containText(QStringLiteral("Lettura errori")));
        QVERIFY(!box->containText(QStringLiteral("Collegamento in corso")));
    }

    void takingMessagesBack()
    {
        auto box = makeBox();
        box->setMaxMessages(2);
        box->setMaxMessagesToShow(3);
        for (const char* m : {"A", "B", "C", "D"})
            box->setText(QString::fromLatin1(m), false);
        box->show();
        // Taking back the newest message moves C up. The three that are left all fit, so the dots
        // give way to A. After a removal the newest label starts with a line break too, unlike the
        // bare D that setText leaves.
        box->removeText(QStringLiteral("D"));
        QCOMPARE(box->history(), QStringList({"C", "B", "A"}));
        QCOMPARE(box->newestMessageLabel()->text(), QStringLiteral("\nC"));
        QCOMPARE(box->olderMessagesLabel()->text(), QStringLiteral("\nB\nA"));
        for (const char* m : {"C", "B"})
            box->removeText(QString::fromLatin1(m));
        // The box stays open while one message is left. Taking back the last one, A, empties the
        // history and hides it.
        QVERIFY(box->isVisible());
        box->removeText(QStringLiteral("A"));
        QVERIFY(box->history().isEmpty());
        QVERIFY(!box->isVisible());
    }

    void takingBackAWrappedPlainMessage()
    {
        auto box = makeBox();
        const QString text = QStringLiteral(
            "Inizializzazione della comunicazione con il modulo autodiagnosi in corso, attendere prego");
        box->setText(text, false);
        // Wrapping changes the text in the label, so a plain comparison with the label would miss.
        // containText and removeText must still recognise the message as it was passed in.
        QVERIFY(box->getTextLabel()->text() != text);   // it was wrapped
        QVERIFY(box->containText(text));
        box->show();
        // A text the box does not show must leave it open.
        box->removeText(QStringLiteral("altro"));
        QVERIFY(box->isVisible());
        box->removeText(text);
        QVERIFY(!box->isVisible());
    }

    void captionSigns_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<bool>("warning");
        QTest::addColumn<bool>("wait");
        QTest::newRow("Attenzione") << QStringLiteral("Attenzione") << false << true << false;
        QTest::newRow("Errore") << QStringLiteral("Errore") << true << false << false;
        QTest::newRow("Attendere prego") << QStringLiteral("Attendere prego") << false << false << true;
        QTest::newRow("other") << QStringLiteral("Diagnosi") << false << false << false;
    }

    void captionSigns()
    {
        QFETCH(QString, caption);
        QFETCH(bool, stop);
        QFETCH(bool, warning);
        QFETCH(bool, wait);
        auto box = makeBox();
        // Each row starts from the waiting caption, so the running animation has to be stopped and
        // hidden again whenever the next caption calls for another sign or none.
        box->setCaption(QStringLiteral("Attendere prego"), true);
        box->setCaption(caption, true);
        QCOMPARE(box->getCaptionLabel()->text(), caption);
        QCOMPARE(!box->stopSign()->isHidden(), stop);
        QCOMPARE(!box->warningSign()->isHidden(), warning);
        QCOMPARE(!box->waitAnimation()->isHidden(), wait);
        QVERIFY(box->waitAnimation()->movie);
        // Hiding the label is not enough: the movie itself must stop when the caption no longer
        // asks for waiting.
        QCOMPARE(box->waitAnimation()->movie->state() == QMovie::Running, wait);
        // Without the flag the signs stay as they are.
        box->setCaption(QStringLiteral("Errore"), false);
        QCOMPARE(!box->stopSign()->isHidden(), stop);
    }

    void workerMessagesReachTheBoxInItsOwnThread()
    {
        auto box = makeBox();
        box->setMaxMessages(2);
        box->setMaxMessagesToShow(3);
        TMultiMessageBox* target = box.get();
        // The worker sets a caption, adds four messages and takes one back. The order has to
        // survive the change of thread, since C can only be removed once it has been added.
        QThread* worker = QThread::create([target]() {
            target->setCaption(QStringLiteral("Errore"), true);
            for (const char* m : {"A", "B", "C", "D"})
                target->setText(QString::fromLatin1(m), false);
            target->removeText(QStringLiteral("C"));
        });
        worker->start();
        // This thread is blocked while it waits, so setters that needed an answer from it would
        // run into the 5 second limit. The thread object is deleted only after the worker has
        // ended.
        QVERIFY(worker->wait(5000));
        delete worker;
        // Nothing was touched from the worker: the calls wait for this thread.
        QVERIFY(box->history().isEmpty());
        QVERIFY(box->stopSign()->isHidden());
        QCoreApplication::processEvents();
        QCOMPARE(box->getCaptionLabel()->text(), QStringLiteral("Errore"));
        QVERIFY(!box->stopSign()->isHidden());
        // The waiting calls are now carried out in order: D, C, B, A, then without C. The labels
        // start with a line break because a removal came last.
        QCOMPARE(box->history(), QStringList({"D", "B", "A"}));
        QCOMPARE(box->newestMessageLabel()->text(), QStringLiteral("\nD"));
        QCOMPARE(box->olderMessagesLabel()->text(), QStringLiteral("\nB\nA"));

        // Without history a worker asks about the message the box shows.
        auto plain = makeBox();
        plain->setText(QStringLiteral("Lettura errori"), false);
        bool shown = false;
        bool other = true;
        TMultiMessageBox* asked = plain.get();
        // Here the worker needs an answer at once while this thread is blocked in wait(), so
        // containText cannot rely on events being handled here. The two flags start with the
        // opposite of the expected values, so a reader that did not run would fail.
        QThread* reader = QThread::create([&]() {
            shown = asked->containText(QStringLiteral("Lettura errori"));
            other = asked->containText(QStringLiteral("Collegamento in corso"));
        });
        reader->start();
        QVERIFY(reader->wait(5000));
        delete reader;
        QVERIFY(shown);
        QVERIFY(!other);
    }

    void clearEmptiesEverything()
    {
        auto box = makeBox();
        box->setMaxMessages(2);
        box->setMaxMessagesToShow(3);
        box->setCaption(QStringLiteral("Errore"), true);
        box->setText(QStringLiteral("A"), false);
        box->setText(QStringLiteral("B"), false);
        box->clear();
        QVERIFY(box->history().isEmpty());
        QVERIFY(box->stopSign()->isHidden());
        // Filled beforehand, so the null string below can only come from getLastMessage, which
        // overwrites it when there is no message.
        QString last = QStringLiteral("x");
        box->getLastMessage(last);
        QVERIFY(last.isNull());
        // After clear() the next message starts afresh in the text area.
        box->setText(QStringLiteral("C"), false);
        QCOMPARE(box->getTextLabel()->text(), QStringLiteral("C"));
        // The new message is recorded, so clear() drops the messages but keeps the history mode
        // set above.
        QCOMPARE(box->history(), QStringList({"C"}));
    }
};

QTEST_MAIN(TestStackedMessageBox)
#include "tst_stackedmessagebox.moc"
