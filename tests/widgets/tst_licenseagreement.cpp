// Terms page: denied at the start, Left and Right switch the choice and its
// colours, Return confirms it, and Esc confirms it too instead of refusing;
// Up and Down scroll the page to its end and back.

#include "demo/packer/packer.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/keypad.h"
#include "widgets/tkeyrouter.h"
#include "widgets/tlabel.h"
#include "widgets/tlicenseagreement.h"

#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextEdit>

using dialogtest::keysToModal;
using dialogtest::whenModal;

namespace {
QColor textColour(QRadioButton* b)
{
    return b->palette().color(QPalette::WindowText);
}
}

class TestLicenseAgreement : public dialogtest::DialogTest
{
    Q_OBJECT
private slots:
    void choices_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("result");
        QTest::newRow("confirm at once") << QList<int>{Qt::Key_Return} << 0;
        QTest::newRow("Right accepts") << QList<int>{Qt::Key_Right, Qt::Key_Return} << 1;
        QTest::newRow("Left accepts") << QList<int>{Qt::Key_Left, Qt::Key_Enter} << 1;
        QTest::newRow("two switches deny again") << QList<int>{Qt::Key_Left, Qt::Key_Right, Qt::Key_Return} << 0;
        QTest::newRow("Esc keeps the acceptance") << QList<int>{Qt::Key_Right, Qt::Key_Escape} << 1;
        QTest::newRow("Esc keeps the refusal") << QList<int>{Qt::Key_Escape} << 0;
        QTest::newRow("other keys do nothing") << QList<int>{Qt::Key_Up, Qt::Key_F11, Qt::Key_Right, Qt::Key_Return}
                                               << 1;
    }

    void choices()
    {
        QFETCH(QList<int>, keys);
        QFETCH(int, result);
        dialogtest::ModalWatchdog watchdog;
        TLicenseAgreement page(nullptr, env.imageDir, scalefactory, QString());
        page.setLicenseText(QStringLiteral("<h3>Condizioni d'uso</h3><p>Le funzioni di diagnosi ...</p>"));
        keysToModal(keys);
        QCOMPARE(page.exec(), result);
        QVERIFY(!watchdog.fired);
    }

    // An arrow held down switches the choice once, however its repeats come:
    // switched at each repeat, or at each pair a busy X server sends as a
    // plain release and press, a held arrow would leave the choice to the
    // count of repeats.
    void heldArrowSwitchesOnce_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("how");
        const QList<QPair<keypad::Held, QByteArray>> kinds = keypad::heldWays();
        for (const auto& [how, name] : kinds) {
            QTest::addRow("Left, %s", name.constData()) << int(Qt::Key_Left) << int(how);
            QTest::addRow("Right, %s", name.constData()) << int(Qt::Key_Right) << int(how);
        }
    }
    void heldArrowSwitchesOnce()
    {
        QFETCH(int, key);
        QFETCH(int, how);
        QVERIFY(TKeyRouter::instance());
        dialogtest::ModalWatchdog watchdog;
        TLicenseAgreement page(nullptr, env.imageDir, scalefactory, QString());
        QSignalSpy switched(page.acceptButton(), &QRadioButton::toggled);
        whenModal([key, how](QWidget* w) {
            w->activateWindow();
            if (!QTest::qWaitForWindowActive(w, 30000))
                qWarning("dialog not active");
            // Five repeats: a switch a pair leaves the choice as it was.
            keypad::hold(key, 5, w, keypad::Held(how));
            dialogtest::keyTo(w, Qt::Key_Return);
        });
        QCOMPARE(page.exec(), 1);
        QVERIFY(!watchdog.fired);
        QCOMPARE(switched.count(), 1);
    }

    void switchingColoursTheChoice()
    {
        TLicenseAgreement page(nullptr, env.imageDir, scalefactory, QString());
        QRadioButton* accept = page.acceptButton();
        QRadioButton* deny = page.denyButton();
        QVERIFY(deny->isChecked());
        QVERIFY(!accept->isChecked());
        QCOMPARE(textColour(deny), QColor(255, 0, 0));
        QCOMPARE(accept->text(), QStringLiteral("Accetto"));
        QCOMPARE(deny->text(), QStringLiteral("Non accetto"));

        QTest::keyClick(&page, Qt::Key_Right);
        QVERIFY(accept->isChecked());
        QVERIFY(!deny->isChecked());
        QVERIFY(page.accepted());
        QCOMPARE(textColour(accept), QColor(0, 200, 0));
        QCOMPARE(textColour(deny), QColor(0, 0, 0));

        QTest::keyClick(&page, Qt::Key_Left);
        QVERIFY(deny->isChecked());
        QVERIFY(!page.accepted());
        QCOMPARE(textColour(deny), QColor(255, 0, 0));
        // Back to the start, but the accept text is now black.
        QCOMPARE(textColour(accept), QColor(0, 0, 0));
    }

    void unreadableFileStillLetsTheUserAccept()
    {
        dialogtest::ModalWatchdog watchdog;
        TLicenseAgreement page(nullptr, env.imageDir, scalefactory, QString());
        page.setLicenseFile(env.path(QStringLiteral("plugins/text/ita/license_agreement.htm")));
        QVERIFY(page.viewer()->toPlainText().isEmpty());
        keysToModal({Qt::Key_Right, Qt::Key_Return});
        QCOMPARE(page.exec(), 1);
    }

    // Callers give no caption: the bar names the page all the same; a
    // caller's own caption stays.
    void captionNamesThePage()
    {
        TLicenseAgreement page(nullptr, env.imageDir, scalefactory, QString());
        QCOMPARE(page.getCaptionLabel()->text(), QStringLiteral("Condizioni d'uso"));
        TLicenseAgreement named(nullptr, env.imageDir, scalefactory, QStringLiteral("Termini"));
        QCOMPARE(named.getCaptionLabel()->text(), QStringLiteral("Termini"));
    }

    void readsTheLanguagesPage()
    {
        const QString file = env.path(QStringLiteral("plugins/text/ita/license_agreement.htm"));
        QDir().mkpath(QFileInfo(file).path());
        // An 8-bit page of the installation.
        QVERIFY(testsupport::writeFile(file, "<html><body><p>Responsabilit\xe0 dell'utente</p></body></html>"));
        dialogtest::ModalWatchdog watchdog;
        TLicenseAgreement page(nullptr, env.imageDir, scalefactory, QString());
        page.setLicenseFile(file);
        QCOMPARE(page.viewer()->toPlainText(), QStringLiteral("Responsabilit\u00e0 dell'utente"));
        keysToModal({Qt::Key_Right, Qt::Key_Escape});
        QCOMPARE(page.exec(), 1);
    }

    void demoPagesOfEachLanguage_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("heading");
        // The page names the choice as its own language's button does.
        QTest::addColumn<QString>("accept");
        QTest::newRow("ita") << QStringLiteral("ita") << QStringLiteral("Condizioni d'uso delle funzioni di diagnosi")
                             << QStringLiteral("Accetto");
        QTest::newRow("eng") << QStringLiteral("eng") << QStringLiteral("Terms of use of the diagnosis functions")
                             << QStringLiteral("I accept");
    }

    void demoPagesOfEachLanguage()
    {
        QFETCH(QString, lang);
        QFETCH(QString, heading);
        QFETCH(QString, accept);
        const QString install = env.path(QStringLiteral("install"));
        QCOMPARE(packer::runCommand(QStringLiteral("dialogs"), {testsupport::sourcePath(QStringLiteral("demo")), install}),
                 0);
        dialogtest::ModalWatchdog watchdog;
        TLicenseAgreement page(nullptr, env.imageDir, scalefactory, QString());
        page.setLicenseFile(install + QStringLiteral("/plugins/text/") + lang + QStringLiteral("/license_agreement.htm"));
        QVERIFY(page.viewer()->toPlainText().startsWith(heading));
        QVERIFY(page.viewer()->toPlainText().contains(accept));
        if (lang == QStringLiteral("ita"))
            whenModal([](QWidget* w) { dialogtest::saveScreen(w, QStringLiteral("licenseagreement")); });
        // Down scrolls the page to its last paragraph, Up back to the top;
        // the keys come as the keypad's, to the window in front.
        QScrollBar* bar = page.viewer()->verticalScrollBar();
        int atEnd = -1;
        int atTop = -1;
        whenModal([bar, lang, &atEnd, &atTop](QWidget* w) {
            w->activateWindow();
            if (!QTest::qWaitForWindowActive(w, 30000))
                qWarning("dialog not active");
            for (int i = 0; i < 40 && bar->value() < bar->maximum(); ++i)
                keypad::strike(Qt::Key_Down, w);
            atEnd = bar->value();
            if (lang == QStringLiteral("ita"))
                dialogtest::saveScreen(w, QStringLiteral("licenseagreement-end"));
            for (int i = 0; i < 40 && bar->value() > 0; ++i)
                keypad::strike(Qt::Key_Up, w);
            atTop = bar->value();
            keypad::strike(Qt::Key_Return, w);
        });
        QCOMPARE(page.exec(), 0);
        QVERIFY(!watchdog.fired);
        QVERIFY2(bar->maximum() > 0, "the page fits the box: nothing to scroll");
        QCOMPARE(atEnd, bar->maximum());
        QCOMPARE(atTop, 0);
    }
};

QTEST_MAIN(TestLicenseAgreement)
#include "tst_licenseagreement.moc"
