// The language switch of the main window, by keys in the language box:
// Esc changes nothing; a choice moves the language state, stores the
// number in main.ini and language.ini and re-translates the screen; a
// switch the selected vehicle cannot follow puts everything back.

#include "core/globals.h"
#include "core/tinifiles.h"
#include "core/ttranslator.h"
#include "shell/commonarea.h"
#include "tests/support/menufixture.h"
#include "tests/support/keypad.h"
#include "widgets/tbuttongroup.h"
#include "widgets/tlabel.h"
#include "widgets/tlinguabox.h"

#include <QtTest>
#include <QListWidget>

using namespace menutest;

namespace {

// Each test gets a fresh installation folder and main window, queues keystrokes with chain(), then
// calls changeSoftwareLanguage(), which blocks in the language box until those keys answer it. The
// results are read from the language globals, the two ini files and the tooltip of one button,
// which stands for the translated screen. The files must be written before the window is built,
// and cleanup() resets the process-wide state that would otherwise reach the next test.
const QByteArray kBar =
    "<enviroment name=\"bar\" visible=\"true\" geometry=\"0,0,800,200\" imagefile=\":transparent\">\n"
    "<button name=\"btnDiagnosi\" imagefile=\"none.png\" tooltip=\"Diagnosi\">seen(diagnosi);</button>\n"
    "</enviroment>\n";

// Section order gives the box its rows: lingua1 is row 0. The jap section has no date format, so
// choosing it shows the default.
const QByteArray kLanguages =
    "[lingua1]\nlingua1_idlingua=ita\nlingua1_description=Italiano\nlingua1_image=ita.png\nlingua1_reserve=1\n"
    "lingua1_date_format=dd/MM/yyyy\n"
    "[lingua2]\nlingua2_idlingua=eng\nlingua2_description=English\nlingua2_image=eng.png\n"
    "lingua2_date_format=MM/dd/yyyy\nlingua2_file=english.qm\nlingua2_unicodeCodecName=ISO8859-15\n"
    "[lingua3]\nlingua3_idlingua=jap\nlingua3_description=Nihongo\nlingua3_image=jap.png\n"
    "[selected]\nselected_currentlanguage=1\n";

// The gaps are deliberate inputs: no motorcycle section and no zor_jap, both of which must read as
// 0 after a switch. The car releases fall from 3.5 to 1.0, so each language is told apart by its
// number.
const QByteArray kReleases = "[ad]\nad_ita=3.5\nad_eng=2.0\nad_jap=1.0\n[zor]\nzor_ita=2.0\nzor_eng=1.5\n";

// A missing button gives a text no test expects, so the comparison fails with a readable reason
// instead of a null pointer.
QString tooltipOf(frmMainForm& form)
{
    auto* button = form.findChild<TLabel*>(QStringLiteral("btnDiagnosi"));
    return button ? button->toolTip() : QStringLiteral("no button");
}

// The language box answers the row reached with Down, n times.
Stroke chooseRow(int downs)
{
    // Captures the count by value, because the stroke runs only when the box opens, after
    // chooseRow() has returned.
    return [downs](QWidget* w) {
        if (auto* box = qobject_cast<TLinguaBox*>(w)) {
            if (downs == 1)
                dialogtest::saveScreen(box, QStringLiteral("language-box"));
        }
        // Steps count from the row the box preselects, not from the top: one Down means English
        // from Italian, but jap from English.
        for (int i = 0; i < downs; ++i)
            keypad::keyClick(w, Qt::Key_Down);
        keypad::keyClick(w, Qt::Key_Return);
    };
}

} // namespace

class TestLanguageSwitch : public QObject
{
    Q_OBJECT

    std::unique_ptr<Installation> inst;
    // Declared after inst so that, even if cleanup() is not reached, the window is destroyed
    // before the installation it was built from.
    std::unique_ptr<MenuMainForm> form;

private slots:
    // Leaves each test at the same start: Italian in force, number 1 in both ini files, and an
    // English translation ready to load.
    void init()
    {
        inst = std::make_unique<Installation>(kBar);
        QVERIFY(inst->ok());
        const QString ts = inst->path(QStringLiteral("english.ts"));
        QVERIFY(testsupport::writeFile(ts, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
                                           "<TS version=\"2.1\" language=\"en\"><context><name>TTranslator</name>"
                                           "<message><source>Diagnosi</source><translation>Diagnosis</translation>"
                                           "</message></context></TS>\n"));
        QVERIFY(testsupport::compileTranslation(ts, inst->path(QStringLiteral("english.qm"))));
        QVERIFY(inst->file(QStringLiteral("language.ini"), kLanguages));
        QVERIFY(inst->file(QStringLiteral("syslang.ini"), kReleases + testsupport::currentDataPacksSection()));
        QVERIFY(inst->file(QStringLiteral("main.ini"), "[public]\npublic_language=1\n"));
        // Built last, since the language checked below comes from the files written above.
        form = std::make_unique<MenuMainForm>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QCOMPARE(subDirLanguage, QStringLiteral("ita"));
        QCOMPARE(tooltipOf(*form), QStringLiteral("Diagnosi"));
    }

    void cleanup()
    {
        // Comes first, so that a stroke left by a failed test cannot answer a box in the next one
        // or touch locals that no longer exist.
        dialogtest::dropPendingModalActions();
        form.reset();
        CommonArea = nullptr;   // freed by the main window
        // The translator is a singleton and outlives the window; an English text loaded by one
        // test would otherwise still be in force in the next.
        TTranslator::getInstance()->closeTranslator();
        inst.reset();
        // Choosing jap turns this global on, and nothing else here would turn it off after a test
        // that stops early.
        bUnconditionalWrapString = false;
        blUseReserveLanguage = false;
    }

    // Down moves to English before Esc, so the test shows that a highlighted row is dropped, not
    // merely that an untouched box changes nothing.
    void escChangesNothing()
    {
        // Raw bytes are compared, so even rewriting a file with the same values would be noticed.
        const QByteArray mainIni = inst->read(QStringLiteral("main.ini"));
        const QByteArray languageIni = inst->read(QStringLiteral("language.ini"));
        chain({[](QWidget* w) {
            keypad::keyClick(w, Qt::Key_Down);
            keypad::keyClick(w, Qt::Key_Escape);
        }});
        dialogtest::ModalWatchdog watchdog;
        form->changeSoftwareLanguage();
        QVERIFY(!watchdog.fired);
        // Lets any queued re-translation run before the state is checked.
        QCoreApplication::processEvents();
        QCOMPARE(subDirLanguage, QStringLiteral("ita"));
        QCOMPARE(form->iLanguageIndex, 1);
        QCOMPARE(strReleaseDbAd, QStringLiteral("3.5"));
        QCOMPARE(inst->read(QStringLiteral("main.ini")), mainIni);
        QCOMPARE(inst->read(QStringLiteral("language.ini")), languageIni);
    }

    void choiceAppliesStoresAndRetranslates()
    {
        chain({chooseRow(1)});
        dialogtest::ModalWatchdog watchdog;
        form->changeSoftwareLanguage();
        QVERIFY(!watchdog.fired);

        QCOMPARE(form->iLanguageIndex, 2);
        QCOMPARE(subDirLanguage, QStringLiteral("eng"));
        QCOMPARE(strReleaseDbAd, QStringLiteral("2.0"));
        // No motorcycle section exists, so the release reads 0.
        QCOMPARE(strReleaseDbAdMoto, QStringLiteral("0"));
        QCOMPARE(strReleaseZorAd, QStringLiteral("1.5"));
        QCOMPARE(strReleaseTpmAd, QStringLiteral("1.5"));
        QCOMPARE(strDateFormat, QStringLiteral("MM/dd/yyyy"));
        QCOMPARE(strCodecName, QStringLiteral("ISO8859-15"));
        QVERIFY(!bUnconditionalWrapString);
        {
            // The file holds public_language under [public], yet it is asked for as Public and
            // language: the section name prefixes the key and case does not matter. The block
            // closes both readers before the next switch writes the files.
            const TIniFiles mainIni(inst->path(QStringLiteral("main.ini")), false);
            QCOMPARE(mainIni.GetIntegerValue(QStringLiteral("Public"), QStringLiteral("language"), 10, 0), 2);
            const TIniFiles languageIni(inst->path(QStringLiteral("language.ini")), false);
            QCOMPARE(languageIni.GetIntegerValue(QStringLiteral("selected"), QStringLiteral("currentLanguage"), 10, 0), 2);
        }
        // The screen on show translates its texts when the loop runs again.
        QTRY_COMPARE(tooltipOf(*form), QStringLiteral("Diagnosis"));

        // "jap" wraps every text; back to "ita" it does not.
        chain({chooseRow(1)});   // the box preselects the language in force (eng)
        form->changeSoftwareLanguage();
        QCOMPARE(subDirLanguage, QStringLiteral("jap"));
        QVERIFY(bUnconditionalWrapString);
        QCOMPARE(strDateFormat, QStringLiteral("gg/MM/yyyy"));
        // Must drop to 0 for want of a zor_jap entry; a leftover 1.5 from English would mean the
        // release was not read again.
        QCOMPARE(strReleaseZorAd, QStringLiteral("0"));
        chain({[](QWidget* w) {
            // Home reaches Italian from whichever row is preselected; Down could not go back up to
            // it.
            keypad::keyClick(w, Qt::Key_Home);
            keypad::keyClick(w, Qt::Key_Return);
        }});
        form->changeSoftwareLanguage();
        QCOMPARE(subDirLanguage, QStringLiteral("ita"));
        QVERIFY(!bUnconditionalWrapString);
        QTRY_COMPARE(tooltipOf(*form), QStringLiteral("Diagnosi"));
    }

    // Started with language=eng, the stored choice still names Italian:
    // the box starts on the language the screens are in.
    void boxStartsOnTheLanguageInForce()
    {
        // Only the index in memory changes; both ini files still say 1, so the box must follow the
        // index to pass.
        form->iLanguageIndex = 2;
        // A list without a current row reports -1, so -2 left at the end means the stroke never
        // saw the box.
        int shownRow = -2;
        bool highlighted = false;
        chain({[&](QWidget* w) {
            if (auto* box = qobject_cast<TLinguaBox*>(w)) {
                shownRow = box->languageList()->currentRow();
                // A list widget keeps its current row and its selection apart, so both are
                // checked. The row test comes first because item() returns null for -1.
                highlighted = shownRow >= 0 && box->languageList()->item(shownRow)->isSelected();
            }
            keypad::keyClick(w, Qt::Key_Escape);
        }});
        dialogtest::ModalWatchdog watchdog;
        form->changeSoftwareLanguage();
        QVERIFY(!watchdog.fired);
        // Rows count from 0 and languages from 1: language 2 is row 1.
        QCOMPARE(shownRow, 1);
        QVERIFY(highlighted);
    }

    void refusedSwitchKeepsEverything()
    {
        // A selected system newer than the English and the reserve data.
        QVERIFY(CommonArea);
        // Set after init() has built the window. The needed 9.0 exceeds both the English 2.0 and
        // the reserve 3.5, and a selected system makes the check run.
        CommonArea->carDatabase.strNumeroSistema = QStringLiteral("5");
        CommonArea->carDatabase.iSystemSelected = 1;
        CommonArea->carDatabase.strDbRelease = QStringLiteral("9.0");
        strReleaseDbAdReserve = QStringLiteral("3.5");
        const QByteArray mainIni = inst->read(QStringLiteral("main.ini"));
        const QByteArray languageIni = inst->read(QStringLiteral("language.ini"));

        QString notice;
        // One call opens two boxes in turn: the first stroke picks English, the second answers the
        // refusal.
        chain({chooseRow(1), [&notice](QWidget* w) {
                   if (auto* box = qobject_cast<TMessageBox*>(w))
                       notice = box->getTextLabel()->text();
                   // Sent to any widget, so an unexpected box also closes; notice then stays empty
                   // and the check below fails.
                   keypad::keyClick(w, Qt::Key_Return);
               }});
        dialogtest::ModalWatchdog watchdog;
        form->changeSoftwareLanguage();
        QVERIFY(!watchdog.fired);

        QVERIFY2(notice.contains(QStringLiteral("non è")), qPrintable(notice));
        QCOMPARE(form->iLanguageIndex, 1);
        QCOMPARE(subDirLanguage, QStringLiteral("ita"));
        // The Italian 3.5 again, not the English 2.0 the vehicle was held against.
        QCOMPARE(strReleaseDbAd, QStringLiteral("3.5"));
        QCOMPARE(strReleaseZorAd, QStringLiteral("2.0"));
        QVERIFY(!blUseReserveLanguage);
        QCOMPARE(inst->read(QStringLiteral("main.ini")), mainIni);
        QCOMPARE(inst->read(QStringLiteral("language.ini")), languageIni);
        // Screen texts change only when the loop runs, so checking the tooltip without this could
        // pass while a wrong re-translation was still queued.
        QCoreApplication::processEvents();
        // Shows that the translator itself went back: the English file would answer Diagnosis.
        QCOMPARE(TTranslator::getInstance()->getTranslation(QStringLiteral("Diagnosi")), QStringLiteral("Diagnosi"));
        QCOMPARE(tooltipOf(*form), QStringLiteral("Diagnosi"));
    }
};

QTEST_MAIN(TestLanguageSwitch)
#include "tst_languageswitch.moc"
