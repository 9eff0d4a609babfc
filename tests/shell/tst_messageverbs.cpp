// The message verbs of the scripts: a modal box answers whether it was
// confirmed; non-blocking boxes are kept under their identifiers, reused,
// hidden, and dropped; captions and texts go through the translation.

#include "core/ttranslator.h"
#include "shell/tmessageboxlist.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/keypad.h"
#include "widgets/tlabel.h"
#include "widgets/tmessagebox.h"

using dialogtest::keyToModal;
using dialogtest::whenModal;

// Drives the message verbs as a script would and checks what the caller gets back. The blocking
// verb runs its box inside the call, so a key is arranged beforehand and the labels are copied out
// while the box lives. The non-blocking verbs share a TMessageBoxList held by the caller: showing
// adds a box under an identifier or reuses the one there, hiding keeps or drops it. Boxes are
// children of the screen widget, and a dropped one is expected gone only after deferred deletions
// are delivered.
class TestMessageVerbs : public dialogtest::DialogTest
{
    Q_OBJECT
private slots:
    void displayMessageAnswersByResult_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("answer");
        QTest::newRow("confirmed") << 1 << int(Qt::Key_Return) << true;
        QTest::newRow("cancelled") << 1 << int(Qt::Key_Escape) << false;
        QTest::newRow("third button") << 2 << int(Qt::Key_F11) << false;
    }

    void displayMessageAnswersByResult()
    {
        QFETCH(int, buttons);
        QFETCH(int, key);
        QFETCH(bool, answer);
        dialogtest::ModalWatchdog watchdog;
        QWidget screen;
        QString caption;
        QString text;
        // Must be set up before displayMessage, which does not return until the box is answered. A
        // failed check in here leaves only the lambda, before the key is sent.
        whenModal([&](QWidget* w) {
            auto* box = qobject_cast<TMessageBox*>(w);
            QVERIFY(box);
            QCOMPARE(box->size(), QSize(300, 180));
            caption = box->getCaptionLabel()->text();
            text = box->getTextLabel()->text();
            keypad::keyClick(w, static_cast<Qt::Key>(key));
        });
        // Marks each string it handles, so the comparisons below prove that caption and text both
        // went through the function passed in. The text also has its line break turned into a
        // space.
        auto expand = [](const QString& s) { return QStringLiteral("<%1>").arg(s); };
        QCOMPARE(TMessageVerbs::displayMessage(&screen, QStringLiteral("Attenzione"), QStringLiteral("Testo\nsu due righe"),
                                               buttons, 0, expand),
                 answer);
        QCOMPARE(caption, QStringLiteral("<Attenzione>"));
        QCOMPARE(text, QStringLiteral("<Testo su due righe>"));
        // The box is gone with the verb.
        QVERIFY(screen.findChildren<TMessageBox*>().isEmpty());
    }

    void autoClosedMessageCountsAsConfirmed()
    {
        dialogtest::ModalWatchdog watchdog;
        QWidget screen;
        // No key is sent: with -1 for the buttons and 100 as the closing time the box has to end
        // by itself, and that counts as true.
        QVERIFY(TMessageVerbs::displayMessage(&screen, QStringLiteral("Attendere"), QStringLiteral("Attendere prego"),
                                              -1, 100));
    }

    void nonBlockingBoxesUnderIdentifiers()
    {
        QWidget screen;
        TMessageBoxList list;
        QVERIFY(TMessageVerbs::displayNonBlockingMessage(&screen, &list, QStringLiteral("IDMSGSTOP"),
                                                         QStringLiteral("Attendere"), QStringLiteral("Primo"), 1, 0));
        TMessageBox* box = list.find(QStringLiteral("IDMSGSTOP"));
        QVERIFY(box);
        QVERIFY(box->isVisible());
        // Non-blocking concerns the caller only: the call has returned while the box stays up, yet
        // the box is still modal to the user.
        QVERIFY(box->isModal() || box->windowModality() == Qt::ApplicationModal);
        QCOMPARE(box->parent(), &screen);

        // The same identifier again reuses the box, keeping its buttons.
        QVERIFY(TMessageVerbs::displayNonBlockingMessage(&screen, &list, QStringLiteral("IDMSGSTOP"),
                                                         QStringLiteral("Secondo titolo"), QStringLiteral("Secondo"),
                                                         -1, 0));
        QCOMPARE(list.count(), 1);
        QCOMPARE(list.find(QStringLiteral("IDMSGSTOP")), box);
        QCOMPARE(box->getCaptionLabel()->text(), QStringLiteral("Secondo titolo"));
        QVERIFY(box->containText(QStringLiteral("Secondo")));
        // The second call passed -1 for the buttons, so button 1 can only come from the first
        // call.
        QVERIFY(box->getButton(1));
        QVERIFY(dialogtest::saveScreen(box, QStringLiteral("messageverbs_nonblocking")));

        // Kept in identifier order.
        TMessageVerbs::displayNonBlockingMessage(&screen, &list, QStringLiteral("AAA"), QString(), QString(), 0, 0);
        QCOMPARE(list.count(), 2);
        // AAA was added second but sorts before IDMSGSTOP, so it must be at index 0; the
        // identifier is also the box's object name.
        QCOMPARE(list.at(0)->objectName(), QStringLiteral("AAA"));

        // Hidden and kept, then shown again; hidden and dropped.
        QVERIFY(TMessageVerbs::hideNonBlockingMessage(&list, QStringLiteral("IDMSGSTOP"), false));
        QVERIFY(!box->isVisible());
        QCOMPARE(list.find(QStringLiteral("IDMSGSTOP")), box);
        TMessageVerbs::displayNonBlockingMessage(&screen, &list, QStringLiteral("IDMSGSTOP"), QString(), QString(), 1, 0);
        QVERIFY(box->isVisible());
        // The raw pointer must not be used once the box is dropped; QPointer turns null when the
        // object is destroyed, which makes the deletion observable.
        QPointer<TMessageBox> watched(box);
        QVERIFY(TMessageVerbs::hideNonBlockingMessage(&list, QStringLiteral("IDMSGSTOP")));
        QVERIFY(!list.find(QStringLiteral("IDMSGSTOP")));
        // No event loop is running here, so a deleteLater() would stay pending; delivering the
        // deferred deletions by hand lets the next check see the result.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(watched.isNull());
        // An unknown identifier is no failure.
        QVERIFY(TMessageVerbs::hideNonBlockingMessage(&list, QStringLiteral("NONE")));
        TMessageVerbs::hideNonBlockingMessage(&list, QStringLiteral("AAA"));
    }

    void nonBlockingBoxClosedByItsOwnButton()
    {
        QWidget screen;
        TMessageBoxList list;
        TMessageVerbs::displayNonBlockingMessage(&screen, &list, QStringLiteral("ID1"), QStringLiteral("Attenzione"),
                                                 QStringLiteral("Testo"), 1, 0);
        TMessageBox* box = list.find(QStringLiteral("ID1"));
        // An owner reacting to the button drops the box from within the click.
        QObject::connect(box, &TMessageBox::btnPressed0, [&list]() {
            // Runs while the box is still emitting btnPressed0, so dropping it must not destroy it
            // on the spot: the call stack returns into the box afterwards.
            TMessageVerbs::hideNonBlockingMessage(&list, QStringLiteral("ID1"));
        });
        QPointer<TMessageBox> watched(box);
        keypad::keyClick(box, Qt::Key_Return);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(watched.isNull());
        QCOMPARE(list.count(), 0);
    }

    void textsAreTranslatedByDefault()
    {
        const QString ts = env.path(QStringLiteral("english.ts"));
        const QString qm = env.path(QStringLiteral("english.qm"));
        QVERIFY(testsupport::writeFile(
            ts, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\" language=\"en_GB\">\n"
                "<context>\n<name>TTranslator</name>\n"
                "<message><source>Attenzione</source><translation>Warning</translation></message>\n"
                "<message><source>Modulo assente</source><translation>No module</translation></message>\n"
                "</context>\n</TS>\n"));
        if (!testsupport::compileTranslation(ts, qm))
            QSKIP("lrelease is not installed");
        TTranslator::getInstance()->installTranslator(qm);
        QWidget screen;
        TMessageBoxList list;
        // No text function is given, so both strings reach the labels through the installed
        // translator, found by their Italian source.
        TMessageVerbs::displayNonBlockingMessage(&screen, &list, QStringLiteral("ID"), QStringLiteral("Attenzione"),
                                                 QStringLiteral("Modulo assente"), 0, 0);
        TMessageBox* box = list.find(QStringLiteral("ID"));
        QCOMPARE(box->getCaptionLabel()->text(), QStringLiteral("Warning"));
        QCOMPARE(box->getTextLabel()->text(), QStringLiteral("No module"));
        // The translator is reached through a shared instance; left installed, it would also
        // affect texts shown after this test.
        TTranslator::getInstance()->closeTranslator();
        TMessageVerbs::hideNonBlockingMessage(&list, QStringLiteral("ID"));
    }
};

QTEST_MAIN(TestMessageVerbs)
#include "tst_messageverbs.moc"
