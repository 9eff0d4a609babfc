// Data-input dialog: digits give their number, letters give 0 with the text
// kept, at most ten characters, Cancel and Esc give -1 and are told apart
// from a typed -1, the message label, and the background without style.ini.

#include "core/globals.h"
#include "tests/support/dialogfixture.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tinputdata.h"
#include "widgets/tlabel.h"

#include <QLineEdit>

using dialogtest::whenModal;

namespace {
// Types into the field as the keypad does, then ends with one key.
void typeThen(const QString& text, int key, const QString& screen = QString())
{
    // The steps are only queued here, since exec() blocks its caller. They run after typeThen()
    // has returned, so text, key and screen are captured by value.
    whenModal([text, key, screen](QWidget* w) {
        w->activateWindow();
        // A window that never becomes active costs up to 30 seconds and gives only a warning; the
        // keys are still sent.
        if (!QTest::qWaitForWindowActive(w, 30000))
            qWarning("dialog not active");
        QTest::keyClicks(w->focusWidget(), text);
        // The picture is taken before the ending key, because that key can close the dialog.
        if (!screen.isEmpty())
            dialogtest::saveScreen(w, screen);
        dialogtest::keyTo(w, key);
    });
}
}

class TestInputData : public dialogtest::DialogTest
{
    Q_OBJECT
private slots:
    void answers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<bool>("number");
        QTest::addColumn<QString>("text");
        QTest::newRow("digits") << "123" << int(Qt::Key_Return) << 123 << false << true << "123";
        QTest::newRow("Enter") << "45000" << int(Qt::Key_Enter) << 45000 << false << true << "45000";
        // Same result as the typed zero below; only isNumber() tells the two apart.
        QTest::newRow("letters") << "AB123CD" << int(Qt::Key_Return) << 0 << false << false << "AB123CD";
        QTest::newRow("typed zero") << "0" << int(Qt::Key_Return) << 0 << false << true << "0";
        // Same result as Esc; here wasCancelled() stays false and isNumber() is true.
        QTest::newRow("typed minus one") << "-1" << int(Qt::Key_Return) << -1 << false << true << "-1";
        QTest::newRow("empty") << "" << int(Qt::Key_Return) << 0 << false << false << "";
        // Ten characters fit the field, but 9999999999 is above the int limit of 2147483647, so
        // the row expects 0, not a number, with the text kept.
        QTest::newRow("too big a number") << "9999999999" << int(Qt::Key_Return) << 0 << false << false
                                          << "9999999999";
        // The last two of the twelve digits are dropped, and 1234567890 still fits an int.
        QTest::newRow("ten characters at most") << "123456789012" << int(Qt::Key_Return) << 1234567890 << false
                                                << true << "1234567890";
        // The typed 77 stays readable after Esc, though the result is -1 and it does not count as
        // a number.
        QTest::newRow("Esc") << "77" << int(Qt::Key_Escape) << -1 << true << false << "77";
    }

    void answers()
    {
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(int, result);
        QFETCH(bool, cancelled);
        QFETCH(bool, number);
        QFETCH(QString, text);
        dialogtest::ModalWatchdog watchdog;
        TInputData dialog(nullptr, "inputData", {}, QStringLiteral("Inserire la targa del veicolo"), true);
        // Has to come before exec(), which returns only once the dialog has ended. Only the
        // letters row names a picture; the others pass an empty name, which typeThen() skips.
        typeThen(typed, key,
                 QTest::currentDataTag() == QByteArray("letters") ? QStringLiteral("inputdata") : QString());
        QCOMPARE(dialog.exec(), result);
        QVERIFY(!watchdog.fired);
        QCOMPARE(dialog.wasCancelled(), cancelled);
        QCOMPARE(dialog.isNumber(), number);
        QCOMPARE(dialog.text(), text);
        QCOMPARE(dialog.getString(), text);
    }

    void cancelButton()
    {
        dialogtest::ModalWatchdog watchdog;
        TInputData dialog(nullptr, "inputData", {}, QString(), false);
        whenModal([&](QWidget* w) {
            // A valid number equal to the cancel result, so the checks below show that Cancel
            // overrides what was typed.
            QTest::keyClicks(w->focusWidget(), QStringLiteral("-1"));
            dialogtest::saveScreen(w, QStringLiteral("inputdata_large"));
            dialog.cancelButton()->Click();
        });
        QCOMPARE(dialog.exec(), -1);
        QVERIFY(dialog.wasCancelled());
        QVERIFY(!dialog.isNumber());
    }

    void hiddenCancelIgnoresEsc()
    {
        dialogtest::ModalWatchdog watchdog;
        TInputData dialog(nullptr, "inputData", {}, QString(), true);
        dialog.cancelButton()->hide();
        bool stillOpen = false;
        whenModal([&](QWidget* w) {
            dialogtest::keyTo(w, Qt::Key_Escape);
            // Noted while the dialog runs: after exec() it is closed in either case.
            stillOpen = w->isVisible();
            QTest::keyClicks(w->focusWidget(), QStringLiteral("8"));
            dialogtest::keyTo(w, Qt::Key_Return);
        });
        // 8 rather than -1 shows that Esc neither ended the dialog nor stopped the field from
        // taking keys.
        QCOMPARE(dialog.exec(), 8);
        QVERIFY(stillOpen);
    }

    void closingTheWindowConfirmsNothing()
    {
        dialogtest::ModalWatchdog watchdog;
        TInputData dialog(nullptr, "inputData", {}, QString(), true);
        whenModal([](QWidget* w) {
            QTest::keyClicks(w->focusWidget(), QStringLiteral("15"));
            w->close();
        });
        // Neither the typed 15 nor the -1 of Cancel: a caller must ask wasCancelled() to tell this
        // 0 from a typed zero.
        QCOMPARE(dialog.exec(), 0);
        QVERIFY(dialog.wasCancelled());
    }

    void messageLabel()
    {
        TInputData withMessage(nullptr, "inputData", {}, QStringLiteral("Inserire i km"), true);
        QVERIFY(withMessage.messageLabel());
        QCOMPARE(withMessage.messageLabel()->text(), QStringLiteral("Inserire i km"));
        withMessage.setStringValue(QStringLiteral("1200"));
        // The text has four characters, so position 3 is just before the last one.
        QCOMPARE(withMessage.field()->cursorPosition(), 3);
        // A new message also empties the field, as the getString() check shows.
        withMessage.setString(QStringLiteral("Inserire la targa"));
        QCOMPARE(withMessage.messageLabel()->text(), QStringLiteral("Inserire la targa"));
        QVERIFY(withMessage.getString().isEmpty());

        TInputData without(nullptr, "inputData", {}, QString(), true);
        QCOMPARE(without.messageLabel(), nullptr);
        QVERIFY(!without.findChild<TLabel*>(QStringLiteral("lblMessage")));
        // With no label the message has nowhere to go, but setString() must still clear the AB.
        without.setStringValue(QStringLiteral("AB"));
        without.setString(QStringLiteral("ignored"));
        QVERIFY(without.getString().isEmpty());
    }

    void sizesAndBackground()
    {
        // The colour check below is about the defaults, so a style file in the configuration
        // directory would make it meaningless.
        QVERIFY(!QFile::exists(strConfigurationDirectory + QStringLiteral("/style.ini")));
        TInputData small(nullptr, "inputData", {}, QString(), true);
        QVERIFY(small.width() >= 140 && small.height() >= 80);
        TInputData large(nullptr, "inputData", {}, QString(), false);
        QVERIFY(large.width() >= 300 && large.height() >= 203);
        QCOMPARE(small.field()->maxLength(), 10);
        // Default colours: the title band is painted, not left black.
        const QImage background = small.palette().brush(QPalette::Window).texture().toImage();
        // Background and dialog have the same size, so dialog coordinates can be used to pick
        // pixels from the image.
        QCOMPARE(background.size(), small.size());
        QVERIFY(background.pixelColor(small.width() / 2, 2) != QColor(Qt::black));
    }

    // The title band stays above the message panel: the panel's top row
    // lies on the dialog's ground, not on the band.
    void bandAboveTheMessage_data()
    {
        QTest::addColumn<bool>("small");
        QTest::newRow("small") << true;
        QTest::newRow("large") << false;
    }

    void bandAboveTheMessage()
    {
        QFETCH(bool, small);
        TInputData dialog(nullptr, "inputData", {}, QStringLiteral("Targa Veicolo"), small);
        const QImage background = dialog.palette().brush(QPalette::Window).texture().toImage();
        const QRect panel = dialog.messageLabel()->geometry();
        // One pixel left of the panel, a column where the band and the ground can be compared at
        // different heights.
        const int x = panel.left() - 1;
        QCOMPARE(background.pixelColor(x, panel.top()), background.pixelColor(x, panel.center().y()));
        // Without this the comparison above would also pass on a background of one colour, with no
        // band painted.
        QVERIFY(background.pixelColor(x, 1) != background.pixelColor(x, panel.center().y()));
    }
};

QTEST_MAIN(TestInputData)
#include "tst_inputdata.moc"
