// The language state: the current and reserve languages read at start-up
// from language.ini and syslang.ini, and the check of a vehicle system
// against the releases installed in each language, with its two boxes.

#include "core/globals.h"
#include "core/ttranslator.h"
#include "shell/commonarea.h"
#include "shell/languagestate.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/keypad.h"
#include "tests/support/testsupport.h"
#include "widgets/tlabel.h"
#include "widgets/tmessagebox.h"

#include <QFile>
#include <QTextCodec>
#include <QtTest>

namespace {

// Tests drive TLanguageState through process-wide globals: they set the release strings directly
// or write ini files into the fixture's folder, make the call, then read the globals back. The
// compatibility check shows its box modally and returns only once the box closes, so the answer
// must be queued before the call. The tests do not put the release globals back, so a new test
// should set each one its result depends on.
const QString notAvailable = QStringLiteral("Il sistema selezionato non è\ndisponibile nella lingua selezionata");

// What answerBox saw. The -1 defaults differ from the 0 and 5000 that compatibility() expects, so
// a record that was never filled in cannot pass for a real box.
struct Shown
{
    bool shown = false;
    QString text;
    int autoClose = -1;
    int buttons = -1;
    QString caption;
};

} // namespace

class TestLanguageState : public dialogtest::DialogTest
{
    Q_OBJECT

    // Answers the next modal box with Return, recording what it showed.
    void answerBox(Shown* shown)
    {
        // The action runs later, inside the modal call, so the record passed in must live until
        // that call returns. A modal widget of another class is neither recorded nor answered,
        // which leaves shown false.
        dialogtest::whenModal([shown](QWidget* w) {
            auto* box = qobject_cast<TMessageBox*>(w);
            if (!box)
                return;
            shown->shown = true;
            shown->autoClose = box->autoCloseTime();
            shown->buttons = box->buttonCode();
            shown->caption = box->getCaptionLabel()->text();
            // The label's own text is kept only when containText does not find the refusal. The
            // exact comparison in compatibility() therefore rests on containText, not on how the
            // label holds the line break.
            shown->text = box->containText(notAvailable) ? notAvailable : box->getTextLabel()->text();
            // Sent last, because Return ends the box and its properties must be read before that.
            keypad::keyClick(w, Qt::Key_Return);
        });
    }

private slots:
    // Besides the columns, each row relies on two releases that compatibility() fixes for all
    // rows: 1 for motorcycles and 5 for trucks.
    void compatibility_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("system");
        QTest::addColumn<int>("systemSelected");
        QTest::addColumn<QString>("needed");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("reserve");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("flag");   // -1: unchanged
        QTest::addColumn<int>("box");    // 0 none, 1 reserve notice, 2 not available
        // Releases compare as numbers, not as text: 3.50 equals 3.5, and an equal release is
        // enough.
        QTest::newRow("equal release") << "auto" << "12" << 1 << "3.50" << "3.5" << "0" << true << 0 << 0;
        // The current 3 is below the needed 4 but the reserve 4 meets it, so the answer is true,
        // the reserve flag goes on and the notice appears.
        QTest::newRow("reserve has it") << "auto" << "12" << 1 << "4" << "3" << "4" << true << 1 << 1;
        // Both 3 and 3.9 fall short of 4: the answer is false and the reserve flag ends up off.
        QTest::newRow("neither has it") << "auto" << "12" << 1 << "4" << "3" << "3.9" << false << 0 << 2;
        // System 0 skips the comparison. Release 9 against 1 would otherwise be refused, and the
        // flag keeps its earlier value.
        QTest::newRow("no system") << "auto" << "0" << 1 << "9" << "1" << "1" << true << -1 << 0;
        QTest::newRow("not selected") << "auto" << "12" << 0 << "9" << "1" << "1" << true << -1 << 0;
        // System 100 is compared even with nothing selected, unlike system 12 in the row above, so
        // 9 against 1 is refused.
        QTest::newRow("eobd checked unselected") << "auto" << "100" << 0 << "9" << "1" << "1" << false << 0 << 2;
        // Both x and y read as 0, and 0 against 0 counts as an equal release.
        QTest::newRow("not a number reads 0") << "auto" << "12" << 1 << "x" << "y" << "0" << true << 0 << 0;
        // The kind with the USA suffix compares its base kind's release.
        QTest::newRow("auto_usa uses cars") << "auto_usa" << "12" << 1 << "3.5" << "3.5" << "0" << true << 0 << 0;
        // Needs 2 and is held against the motorcycle release 1. The current column's 9 belongs to
        // cars and does not help.
        QTest::newRow("moto") << "moto" << "12" << 1 << "2" << "9" << "0" << false << 0 << 2;
        // The needed 5 equals the truck release 5, although the car release is 0.
        QTest::newRow("camion uses trucks") << "camion" << "12" << 1 << "5" << "0" << "0" << true << 0 << 0;
    }

    void compatibility()
    {
        QFETCH(QString, category);
        QFETCH(QString, system);
        QFETCH(int, systemSelected);
        QFETCH(QString, needed);
        QFETCH(QString, current);
        QFETCH(QString, reserve);
        QFETCH(bool, answer);
        QFETCH(int, flag);
        QFETCH(int, box);

        dialogtest::ModalWatchdog watchdog;
        // The category comes from the shared CommonArea, while the system, its selection and the
        // needed release come from the car passed in. Both have to be set for a row to mean
        // anything.
        CommonArea->carDatabase.strCategoria = category;
        strReleaseDbAd = current;
        strReleaseDbAdMoto = QStringLiteral("1");
        strReleaseDbAdTruck = QStringLiteral("5");
        strReleaseDbAdReserve = reserve;
        TCarDatabase car;
        car.strNumeroSistema = system;
        car.iSystemSelected = systemSelected;
        car.strDbRelease = needed;

        // Each row runs with the flag off and then on. One start value could not tell a check that
        // clears or sets the flag from one that leaves it alone.
        for (const bool before : { false, true }) {
            blUseReserveLanguage = before;
            Shown shown;
            // Queued for rows without a box too, so that an unexpected box is recorded and fails
            // the comparison of shown.
            answerBox(&shown);
            QWidget parent;
            QCOMPARE(TLanguageState::checkLanguageSysCompatibility(&parent, car), answer);
            // With -1 the expected value is the one set before the call: "no system" expects 0 in
            // the first round and 1 in the second.
            QCOMPARE(int(blUseReserveLanguage), flag < 0 ? int(before) : flag);
            QCOMPARE(shown.shown, box != 0);
            if (box == 1) {
                // In milliseconds, matching the 5 seconds promised in the text.
                QCOMPARE(shown.autoClose, 5000);
                QVERIFY(shown.text.contains(QStringLiteral("attendere 5 secondi")));
            } else if (box == 2) {
                QCOMPARE(shown.autoClose, 0);
                QCOMPARE(shown.text, notAvailable);
            }
            if (box) {
                QCOMPARE(shown.caption, QStringLiteral("Attenzione"));
                QCOMPARE(shown.buttons, 0);
            }
            // Nothing queued for the next round.
            QCoreApplication::processEvents();
        }
        QVERIFY(!watchdog.fired);
    }

    // No answer is queued, so the call can return only when the notice closes on its own; the test
    // therefore takes about five seconds. It also covers a null parent.
    void reserveNoticeClosesByItself()
    {
        CommonArea->carDatabase.strCategoria = QStringLiteral("auto");
        strReleaseDbAd = QStringLiteral("3");
        strReleaseDbAdReserve = QStringLiteral("4");
        blUseReserveLanguage = false;
        TCarDatabase car;
        car.strNumeroSistema = QStringLiteral("12");
        car.iSystemSelected = 1;
        car.strDbRelease = QStringLiteral("4");
        dialogtest::ModalWatchdog watchdog;
        QVERIFY(TLanguageState::checkLanguageSysCompatibility(nullptr, car));
        QVERIFY(blUseReserveLanguage);
        QVERIFY(!watchdog.fired);
    }

    // Three loads share the same globals, and their order matters: the second one checks that the
    // reserve language found by the first is still there.
    void startUpLanguage()
    {
        QVERIFY(testsupport::writeFile(env.path("language.ini"),
                                       "[selected]\nselected_currentlanguage=2\n"
                                       "[lingua1]\nlingua1_idlingua=ita\nlingua1_date_format=dd/MM/yyyy\n"
                                       "[lingua2]\nlingua2_idlingua=cin\nlingua2_date_format=yyyy-MM-dd\n"
                                       "lingua2_unicodeCodecName=GB18030\nlingua2_file=cinese.qm\n"
                                       "lingua2_reserve=1\n"
                                       "[lingua10]\nlingua10_idlingua=eng\nlingua10_reserve=1\n"
                                       "lingua10_unicodeCodecName=ISO8859-1\n"));
        // There is no truck entry and no section for strReleaseTpmAd, so the checks below also
        // show what absent data gives.
        QVERIFY(testsupport::writeFile(env.path("syslang.ini"),
                                       "[ad]\nad_cin=3.1\nad_eng=4.0\n[admoto_files]\nadmoto_files_cin=1.5\n"
                                       "[zor]\nzor_cin=2.2\nzor_eng=2.4\n"));
        // Tells the loader where the two ini files are, so it must be set before the call.
        strSubDirFiles = env.path(QString()) + QLatin1Char('/');
        TLanguageState::loadLanguageAtStartup(2);
        QCOMPARE(subDirLanguage, QStringLiteral("cin"));
        QVERIFY(bUnconditionalWrapString);
        QCOMPARE(strDateFormat, QStringLiteral("yyyy-MM-dd"));
        QCOMPARE(strCodecName, QStringLiteral("GB18030"));
        // lingua10 sorts before lingua2.
        QCOMPARE(strReserveLanguage, QStringLiteral("eng"));
        QCOMPARE(strCodecNameReserve, QStringLiteral("ISO8859-1"));
        // The lingua10 section has no date format, so the default stands in.
        QCOMPARE(strDateFormatReserve, TLanguageState::defaultDateFormat());
        QCOMPARE(strReleaseDbAd, QStringLiteral("3.1"));
        QCOMPARE(strReleaseDbAdMoto, QStringLiteral("1.5"));
        QCOMPARE(strReleaseDbAdTruck, QStringLiteral("0"));
        QCOMPARE(strReleaseDbAdReserve, QStringLiteral("4.0"));
        QCOMPARE(strReleaseZorAd, QStringLiteral("2.2"));
        // Filled from the zor entry, the same 2.2 as strReleaseZorAd.
        QCOMPARE(strReleaseTpmAd, QStringLiteral("2.2"));
        QCOMPARE(strReleaseZorAdReserve, QStringLiteral("2.4"));

        // Upper-case CIN is another language: no unconditional wrapping.
        QVERIFY(testsupport::writeFile(env.path("language.ini"), "[lingua1]\nlingua1_idlingua=CIN\n"));
        // This file has no selected section: the argument alone picks lingua1.
        TLanguageState::loadLanguageAtStartup(1);
        QVERIFY(!bUnconditionalWrapString);
        // No reserve section: the reserve values stay.
        QCOMPARE(strReserveLanguage, QStringLiteral("eng"));

        // Missing files: the defaults.
        QFile::remove(env.path("language.ini"));
        QFile::remove(env.path("syslang.ini"));
        TLanguageState::loadLanguageAtStartup(3);
        QCOMPARE(subDirLanguage, QStringLiteral("ita"));
        QCOMPARE(strDateFormat, TLanguageState::defaultDateFormat());
        QCOMPARE(strCodecName, QString());
        QCOMPARE(strReleaseDbAd, QStringLiteral("0"));
        // The reserve releases fall back to 0 with syslang.ini gone, even though the load above
        // kept the reserve language.
        QCOMPARE(strReleaseZorAdReserve, QStringLiteral("0"));
        // Keeps the path set above from carrying over into the tests that follow.
        strSubDirFiles.clear();
    }

    void translationInstalledFromTheLanguage()
    {
        const QString ts = env.path("english.ts");
        QVERIFY(testsupport::writeFile(ts, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
                                           "<TS version=\"2.1\" language=\"en\"><context><name>TTranslator</name>"
                                           "<message><source>Attenzione</source><translation>Warning</translation>"
                                           "</message></context></TS>\n"));
        // The compiled file must exist before the load, which finds it through the lingua2_file
        // key.
        QVERIFY(testsupport::compileTranslation(ts, env.path("english.qm")));
        QVERIFY(testsupport::writeFile(env.path("language.ini"),
                                       "[lingua1]\nlingua1_idlingua=ita\nlingua1_reserve=1\n"
                                       "[lingua2]\nlingua2_idlingua=eng\nlingua2_file=english.qm\n"));
        TLanguageState::loadLanguageAtStartup(2);
        QCOMPARE(TTranslator::getInstance()->getTranslation(QStringLiteral("Attenzione")), QStringLiteral("Warning"));
        // Loading English first gives this step its worth: a translation left installed would
        // still answer Warning. Without one, the lookup returns the source text, which is Italian.
        TLanguageState::loadLanguageAtStartup(1);   // italiano.qm is missing: Italian texts
        QCOMPARE(TTranslator::getInstance()->getTranslation(QStringLiteral("Attenzione")), QStringLiteral("Attenzione"));
        QFile::remove(env.path("language.ini"));
    }

    void codecsByName()
    {
        QVERIFY(!TLanguageState::codecForName(QString()));
        QVERIFY(TLanguageState::codecForName(QStringLiteral("ISO8859-15")));
        // Must come before the call that warns. QtTest also fails the test if the expected message
        // never arrives, so this checks the warning as well as silencing it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no text codec named NO-SUCH")));
        QVERIFY(!TLanguageState::codecForName(QStringLiteral("NO-SUCH-CODEC")));
    }

    void mainFormCaptionIsNull()
    {
        QWidget mainForm;
        // Gives the form a title first; a new widget's title is already empty and would prove
        // nothing.
        mainForm.setWindowTitle(QStringLiteral("tester"));
        TLanguageState::mainFormLanguageChange(&mainForm);
        QVERIFY(mainForm.windowTitle().isEmpty());
    }
};

QTEST_MAIN(TestLanguageState)
#include "tst_languagestate.moc"
