// The page model of the diagnosis form: the nearest enabled page, walks by
// Right and Left over sets of pages (wrapping with and without the bulletins
// page, passing over pages with nothing to offer), a key that arrives while
// a switch runs, the verbs and how they read their argument, the long
// description of the simple list on the one clock, and leaving the form by
// Escape: without a link, and linked to the emulated module, where the stop
// comes first.

#include "core/globals.h"
#include "core/tclock.h"
#include "core/ttranslator.h"
#include "diagnosis/tdiagnosiform.h"
#include "link/kvomtiming.h"
#include "link/leggikvom1.h"
#include "shell/commonarea.h"
#include "shell/genericpluginform.h"
#include "tests/dialogs/textfixture.h"
#include "tests/link/kvominstallation.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/catalogues.h"
#include "tests/support/formmodule.h"
#include "tests/support/modulerig.h"
#include "widgets/tlabel.h"
#include "widgets/tmessagebox.h"
#include "widgets/tparameterlist.h"
#include "widgets/ttextedit.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace linktest;

namespace {

// "0110010" and the like: page i is enabled when character i is '1'.
void setPages(TDiagnosiForm& form, const QString& bits)
{
    for (int i = 0; i < TDiagnosiForm::kPages; ++i)
        form.pages.pageEnabled[size_t(i)] = i < bits.size() && bits.at(i) == QLatin1Char('1');
}

int switchEvents(const TDiagnosiForm& form)
{
    int n = 0;
    for (const QString& event : form.raisedEvents())
        n += event.startsWith(QLatin1String("onSwitching")) && event.endsWith(QLatin1String("Page")) ? 1 : 0;
    return n;
}

// Records, in order, the text of every message box that is shown.
class BoxWatcher : public QObject
{
public:
    QStringList texts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* box = qobject_cast<TMessageBox*>(watched))
                texts.append(box->getTextLabel()->text().simplified());
        return false;
    }
};

} // namespace

class TestDiagnosisPages : public QObject, protected FormModuleBench
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(env.setUp(1));
        subDirLanguage = QStringLiteral("ita");
        QGenericFormModal::setModalAnswerer([](QGenericFormModal*) -> TModalAnswer { return {true, 1, 0}; });
    }

    void cleanupTestCase()
    {
        QGenericFormModal::setModalAnswerer({});
        QGenericForm::destroyCommonParsers();
    }

    void init()
    {
        flag_disabilita_esc = false;
        blDiagnosiNormal = true;
    }

    void cleanup()
    {
        dialogtest::dropPendingModalActions();
        qApp->removeEventFilter(&watcher);
        watcher.texts.clear();
        delete form;
        form = nullptr;
        TClock::setCurrent(nullptr);
        if (CommonArea)
            CommonArea->pKvomThread = nullptr;
        if (link)
            closeModule();
        flag_disabilita_esc = false;
        blDiagnosiNormal = true;
        TKvomTiming::setScale(1.0);
    }

    void nearestPage_data()
    {
        QTest::addColumn<QString>("pages");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("right");
        QTest::addColumn<int>("nearest");
        QTest::newRow("enabled itself") << "011000100" << 2 << true << 2;
        QTest::newRow("next above") << "011000100" << 3 << true << 6;
        QTest::newRow("above, wrapping to the start") << "011000100" << 7 << true << 1;
        QTest::newRow("next below") << "011000100" << 5 << false << 2;
        QTest::newRow("below, wrapping from 8 down") << "000000101" << 5 << false << 8;
        QTest::newRow("below, wrapping to 6") << "000000100" << 0 << false << 6;
        QTest::newRow("page 0 upwards") << "100000100" << 0 << true << 0;
    }

    void nearestPage()
    {
        QFETCH(QString, pages);
        QFETCH(int, page);
        QFETCH(bool, right);
        QFETCH(int, nearest);
        form = new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi"));
        setPages(*form, pages);
        QCOMPARE(form->PageEnable(page, right), nearest);
    }

    // Each row: the enabled pages, the page shown first, the arrows ("R",
    // "L") and the page after each; "info" gives the infos page a first row,
    // "ps-na" makes the parameter page read "NON DISPONIBILE".
    void walks_data()
    {
        QTest::addColumn<QString>("pages");
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("visited");
        QTest::addColumn<QString>("fixture");
        QTest::newRow("right over 1-7, wrap to 1") << "011111110" << 1 << "RRRRRRR" << "2345671" << "info";
        QTest::newRow("left over 1-7, wrap to 7") << "011111110" << 2 << "LLLLLLL" << "1765432" << "info";
        QTest::newRow("right skips disabled") << "011001110" << 2 << "RRRR" << "5671" << "info";
        QTest::newRow("right skips an empty first info") << "011001110" << 2 << "RR" << "67" << "";
        QTest::newRow("left takes an empty first info") << "011001110" << 6 << "L" << "5" << "";
        QTest::newRow("left skips NON DISPONIBILE") << "011000110" << 2 << "L" << "7" << "ps-na";
        QTest::newRow("right wraps onto NON DISPONIBILE") << "011000110" << 7 << "R" << "1" << "ps-na";
        QTest::newRow("right into NON DISPONIBILE skips") << "111000110" << 0 << "R" << "2" << "ps-na";
        QTest::newRow("left from 0 lands on 7, page 8 on") << "111000111" << 0 << "L" << "7" << "";
        QTest::newRow("left from 0 lands below 7") << "111000101" << 0 << "L" << "6" << "";
        QTest::newRow("right from 8 wraps") << "011000111" << 8 << "R" << "1" << "";
        QTest::newRow("right from 7, no 8, wraps") << "011000110" << 7 << "R" << "1" << "";
    }

    void walks()
    {
        QFETCH(QString, pages);
        QFETCH(int, start);
        QFETCH(QString, keys);
        QFETCH(QString, visited);
        QFETCH(QString, fixture);
        form = new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi"));
        setPages(*form, pages);
        if (fixture == QLatin1String("info"))
            form->pages.prlistIN_AreaInfo->InsertSimpleItem(QStringLiteral("Codice ricambio"), QString(), QString(), 1);
        if (fixture == QLatin1String("ps-na"))
            form->pages.prlistPS_AreaText->UpdateDescription(0, QStringLiteral("NON DISPONIBILE"), QString());
        form->pages.currentPage = static_cast<unsigned char>(start);
        QString seen;
        for (const QChar key : keys) {
            QTest::keyClick(form, key == QLatin1Char('R') ? Qt::Key_Right : Qt::Key_Left);
            seen += QString::number(form->pages.currentPage);
        }
        QCOMPARE(seen, visited);
        QVERIFY(!form->pages.blPageSwitching);
    }

    // Page 8 asks for a bulletin; leaving the choice goes back to the page
    // the user came from.
    void bulletinsLeftGoesBack()
    {
        form = new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi"));
        setPages(*form, QStringLiteral("011000111"));
        // The bulletin box is left.
        QGenericFormModal::setModalAnswerer([](QGenericFormModal*) -> TModalAnswer { return {true, -1, 0}; });
        form->pages.currentPage = 7;
        QTest::keyClick(form, Qt::Key_Right);
        QVERIFY(form->raisedEvents().contains(QStringLiteral("onSwitchingInfoServicePage")));
        QCOMPARE(int(form->pages.currentPage), 7);
        QVERIFY(!form->pages.blPageSwitching);
        // The same asked by the verb while page 8 holds: back below it.
        form->pages.currentPage = 8;
        QVERIFY(form->executeAction(QStringLiteral("switchtopage(8)")));
        QCOMPARE(int(form->pages.currentPage), 7);
        QGenericFormModal::setModalAnswerer([](QGenericFormModal*) -> TModalAnswer { return {true, 1, 0}; });
    }

    void pagesShowTheirWidgets()
    {
        form = new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi"));
        setPages(*form, QStringLiteral("011111110"));
        form->pages.txtBswReportDocum->setPlainText(QStringLiteral("old report"));
        QCOMPARE(form->switchToPage(2, true, true), 1);
        QVERIFY(!form->pages.prlistER_AreaErrori->isHidden());
        // No errors, no erase entry: no invitation to erase.
        QVERIFY(form->pages.lblER_Help->isHidden());
        QVERIFY(form->pages.prlistPS_AreaText->isHidden());
        QVERIFY(form->pages.txtBswReportDocum->toPlainText().isEmpty());
        QVERIFY(form->raisedEvents().contains(QStringLiteral("onEraseEcuErrorAvailable")));
        // No script set it: the help label keeps its text; errors to erase
        // show it.
        form->pages.lblER_Help->setText(QStringLiteral("Premere ENTER per cancellare"));
        form->blErrorsPresent = true;
        form->eraseActivationIndex = 0;
        form->switchToPage(2, false, true);
        QVERIFY(!form->pages.lblER_Help->isHidden());
        // The key's name in any case becomes its glyph; the hint starts
        // with a capital as the others do.
        QCOMPARE(form->pages.lblER_Help->text(),
                 QStringLiteral("Premere ") + DiagnosisPages::enterGlyph() + QStringLiteral(" per cancellare"));

        form->switchToPage(1, true, true);
        QVERIFY(form->pages.prlistER_AreaErrori->isHidden());
        QVERIFY(form->pages.lblER_Help->isHidden());
        QVERIFY(!form->pages.lblPS_Save->isHidden());
        QVERIFY(form->pages.lblPS_Save->text().startsWith(QStringLiteral("Premere ") + DiagnosisPages::enterGlyph()));

        // The info page: its list ends above its description line.
        QCOMPARE(form->switchToPage(5, true, true), 1);
        QVERIFY(!form->pages.prlistIN_AreaInfo->isHidden() && !form->pages.lblIN_DescrizioneEstesa->isHidden());
        QVERIFY2(!form->pages.prlistIN_AreaInfo->geometry().intersects(form->pages.lblIN_DescrizioneEstesa->geometry()),
                 qPrintable(QStringLiteral("list bottom %1, description top %2")
                                .arg(form->pages.prlistIN_AreaInfo->geometry().bottom())
                                .arg(form->pages.lblIN_DescrizioneEstesa->geometry().top())));

        form->switchToPage(7, true, true);
        QVERIFY(!form->pages.txtBswReportDocum->isHidden());
        QCOMPARE(form->pages.lblER_Help->text(),
                 DiagnosisPages::enterGlyph() + QStringLiteral("per scorrimento laterale"));
        QVERIFY(form->raisedEvents().contains(QStringLiteral("onSwitchingErrPageToNormal")));
    }

    // A language change on a page turns its hints with the page's other
    // texts, not at the next page switch: the values page's hint, the rows
    // of the reference choice beside it, the documentation's hint.
    void hintsFollowTheLanguage_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("italian");
        QTest::addColumn<QString>("english");
        const QString enter = DiagnosisPages::enterGlyph();
        QTest::newRow("values")
            << 1 << QStringLiteral("Premere %1 per selezione Parametri\nPremere 1 per salvare i dati").arg(enter)
            << QStringLiteral("Press %1 to choose the parameters\nPress 1 to save the data").arg(enter);
        QTest::newRow("documentation") << 7 << enter + QStringLiteral("per scorrimento laterale")
                                       << enter + QStringLiteral("to move sideways");
    }

    void hintsFollowTheLanguage()
    {
        QFETCH(int, page);
        QFETCH(QString, italian);
        QFETCH(QString, english);
        form = new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi"));
        setPages(*form, QStringLiteral("011111110"));
        QCOMPARE(form->switchToPage(page, true, true), 1);
        QLabel* hint = page == 1 ? form->pages.lblPS_Save : form->pages.lblER_Help;
        QVERIFY(!hint->isHidden());
        QCOMPARE(hint->text(), italian);

        QTemporaryDir translations;
        if (!testsupport::installEnglish(translations.path()))
            QSKIP("lrelease is not installed");
        auto inEnglish = qScopeGuard([] { TTranslator::getInstance()->closeTranslator(); });
        QTRY_COMPARE(hint->text(), english);
        QCOMPARE(form->pages.lstbxTextSelection->item(3)->text(),
                 QStringLiteral("Press 3 for the reference values accelerating"));
        QCOMPARE(form->pages.lstbxTextErrSelection->item(0)->text(), QStringLiteral("Press 0 for the fault analysis"));
        // The page stays where it was.
        QCOMPARE(int(form->pages.currentPage), page);
        QVERIFY(!hint->isHidden());
        // Back in Italian, the hint follows again.
        inEnglish.dismiss();
        TTranslator::getInstance()->closeTranslator();
        QTRY_COMPARE(hint->text(), italian);
    }

    void verbs_data()
    {
        QTest::addColumn<QString>("pages");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("page");
        QTest::newRow("upper case") << "011100110" << "SWITCHTOPAGE(3)" << 3;
        QTest::newRow("next enabled after 3") << "011001110" << "switchtopage(3)" << 5;
        QTest::newRow("initial step") << "011001110" << "switchtopage(initial_step)" << 1;
        QTest::newRow("outside 0-8 changes nothing") << "011001110" << "switchtopage(12)" << 6;
        QTest::newRow("negative changes nothing") << "011001110" << "switchtopage(-1)" << 6;
        QTest::newRow("not a number is 0") << "011001110" << "switchtopage(x)" << 1;
        QTest::newRow("no closing bracket") << "011001110" << "switchtopage(5" << 5;
        QTest::newRow("second bracket cuts") << "011001110" << "switchtopage(7(2))" << 7;
        QTest::newRow("no brackets") << "011001110" << "switchtopage" << 1;
    }

    void verbs()
    {
        QFETCH(QString, pages);
        QFETCH(QString, line);
        QFETCH(int, page);
        form = new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi"));
        setPages(*form, pages);
        QCOMPARE(int(form->pages.currentPage), 6);
        QVERIFY(form->executeAction(line));
        QCOMPARE(int(form->pages.currentPage), page);
        // The verb never raises the page's event.
        QCOMPARE(switchEvents(*form), 0);
    }

    void initialStepFollowsTheMode()
    {
        form = new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi"));
        setPages(*form, QStringLiteral("111111110"));
        form->pages.firstPageDiagnosi = 2;
        form->pages.firstPageFunction = 5;
        QVERIFY(form->executeAction(QStringLiteral("switchtopage(initial_step);")));
        QCOMPARE(int(form->pages.currentPage), 2);
        blDiagnosiNormal = false;
        QVERIFY(form->executeAction(QStringLiteral("switchtopage(INITIAL_STEP)")));
        QCOMPARE(int(form->pages.currentPage), 5);
    }

    void splitVerb_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("verb");
        QTest::addColumn<QString>("argument");
        QTest::newRow("plain") << "ElaborateReport(first_start)" << "elaboratereport" << "first_start";
        QTest::newRow("no brackets") << "LoadDocumentation" << "loaddocumentation" << "";
        QTest::newRow("empty brackets") << "startstopacquiredata()" << "startstopacquiredata" << "";
        QTest::newRow("open to the end") << "startstopacquiredata(true" << "startstopacquiredata" << "true";
        QTest::newRow("cut at the first )") << "elaboratereport(a)b)" << "elaboratereport" << "a";
        QTest::newRow("never past a second (") << "elaboratereport(a(b)c)" << "elaboratereport" << "a";
        QTest::newRow("script semicolon") << "reloadecuinfos;" << "reloadecuinfos" << "";
    }

    void splitVerb()
    {
        QFETCH(QString, line);
        QFETCH(QString, verb);
        QFETCH(QString, argument);
        QString v;
        QString a;
        DiagnosisPages::splitVerb(line, &v, &a);
        QCOMPARE(v, verb);
        QCOMPARE(a, argument);
    }

    void verbTable()
    {
        const QStringList names = TDiagnosiForm::formVerbs().names();
        for (const char* verb :
             {"switchtopage", "saveinfotoreport", "elaboratereport", "loaddocumentation", "startstopacquiredata",
              "reloadecuinfos", "showsnapselection", "showparametersstatesselection", "savedatatoreport",
              "showfreezeframe", "showeraseecuerrors", "executeselectedactivation", "executemoreactivations",
              "executeselectedsetup"})
            QVERIFY2(names.contains(QLatin1String(verb)), verb);
        QVERIFY(TDiagnosiForm::formVerbs().duplicates().isEmpty());
    }

    // Up and Down on the simple page: the long description of the row after
    // 1.5 s, gone 10 s later or at the next key.
    void longDescriptionOnTheClock()
    {
        auto clock = std::make_shared<TVirtualClock>();
        TClock::setCurrent(clock);
        form = new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi"));
        setPages(*form, QStringLiteral("100000100"));
        TParameterList* list = form->pages.prlistATS_AreaAttSimple;
        list->InsertSimpleItem(QStringLiteral("Pompa"), QString(), QStringLiteral("Pompa carburante"), 1);
        list->InsertSimpleItem(QStringLiteral("Spia"), QString(), QStringLiteral("Spia avaria motore"), 1);
        QCOMPARE(form->switchToPage(0, true, true), 1);
        QCOMPARE(list->Selected(), 0);
        QTest::keyClick(form, Qt::Key_Up);   // wraps to the last row
        QCOMPARE(list->Selected(), 1);
        QLabel* label = form->pages.lblLongDescAttSimple;
        clock->advance(TDiagnosiForm::kLongDescDelayMs - 1);
        QVERIFY(label->isHidden());
        clock->advance(1);
        QVERIFY(!label->isHidden());
        QCOMPARE(label->text(), QStringLiteral("Spia avaria motore"));
        clock->advance(TDiagnosiForm::kLongDescShowMs - 1);
        QVERIFY(!label->isHidden());
        clock->advance(1);
        QVERIFY(label->isHidden());
        // Shown again, then any key hides it.
        QTest::keyClick(form, Qt::Key_Down);
        clock->advance(TDiagnosiForm::kLongDescDelayMs);
        QCOMPARE(label->text(), QStringLiteral("Pompa carburante"));
        QTest::keyClick(form, Qt::Key_1);
        QVERIFY(label->isHidden());
        clock->advance(TDiagnosiForm::kLongDescShowMs);
        QVERIFY(label->isHidden());
    }

    void upAndDownInTheLists()
    {
        form = new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi"));
        setPages(*form, QStringLiteral("011111110"));
        // Errors in rows 0-3 of the seven.
        for (int row = 0; row < 4; ++row)
            form->pages.prlistER_AreaErrori->UpdateDescription(row, QStringLiteral("P010%1").arg(row), QString());
        form->switchToPage(2, true, true);
        form->pages.prlistER_AreaErrori->setSelected(0);
        QTest::keyClick(form, Qt::Key_Up);
        QCOMPARE(form->pages.prlistER_AreaErrori->Selected(), 3);
        QTest::keyClick(form, Qt::Key_Down);
        QCOMPARE(form->pages.prlistER_AreaErrori->Selected(), 0);
        // The parameter page wraps over its parameter and state rows.
        form->lists.numRowsParametri = 4;
        form->lists.numRowsStati = 2;
        form->switchToPage(1, true, true);
        form->pages.prlistPS_AreaText->setSelected(0);
        QTest::keyClick(form, Qt::Key_Up);
        QCOMPARE(form->pages.prlistPS_AreaText->Selected(), 5);
        QTest::keyClick(form, Qt::Key_Down);
        QCOMPARE(form->pages.prlistPS_AreaText->Selected(), 0);
    }

    // Return on the documentation page moves the text by 200 pixels and back.
    void returnShiftsTheDocumentation()
    {
        form = new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi"));
        setPages(*form, QStringLiteral("011111110"));
        form->resize(734, 580);
        form->show();
        form->switchToPage(7, true, true);
        QString wide;
        for (int i = 0; i < 40; ++i)
            wide += QString(200, QLatin1Char('x')) + QLatin1Char('\n');
        form->pages.txtBswReportDocum->setLineWrapMode(QTextEdit::NoWrap);
        form->pages.txtBswReportDocum->setPlainText(wide);
        form->pages.txtBswReportDocum->resize(200, 100);
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QCoreApplication::processEvents();
        QScrollBar* bar = form->pages.txtBswReportDocum->horizontalScrollBar();
        QVERIFY(bar->maximum() > 400);
        bar->setValue(0);
        QTest::keyClick(form, Qt::Key_Return);
        QCOMPARE(bar->value(), TDiagnosiForm::kDocShiftPx);
        QVERIFY(form->pages.blDocShifted);
        QTest::keyClick(form, Qt::Key_Return);
        QCOMPARE(bar->value(), 0);
        QVERIFY(!form->pages.blDocShifted);
    }

    void referenceModesByDigits()
    {
        form = new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi"));
        setPages(*form, QStringLiteral("011111110"));
        form->reference.setRefMode(1);
        form->switchToPage(1, true, true);
        QVERIFY(!form->pages.lstbxTextSelection->isHidden());
        QTest::keyClick(form, Qt::Key_2);
        QCOMPARE(form->reference.refMode(), 2);
        QCOMPARE(form->pages.lstbxTextSelection->currentRow(), 2);
        QTest::keyClick(form, Qt::Key_3);
        QCOMPARE(form->reference.refMode(), 3);
        QTest::keyClick(form, Qt::Key_3);
        QCOMPARE(form->reference.refMode(), 1);
        QCOMPARE(form->pages.lstbxTextSelection->currentRow(), 0);
        QTest::keyClick(form, Qt::Key_2);
        QTest::keyClick(form, Qt::Key_2);
        QCOMPARE(form->reference.refMode(), 1);
        // Escape in mode 2 goes back to mode 1 and keeps the form.
        QSignalSpy close(form, &TBaseWidget::requestActionEventToMainForm);
        QTest::keyClick(form, Qt::Key_2);
        QTest::keyClick(form, Qt::Key_Escape);
        QCOMPARE(form->reference.refMode(), 1);
        QVERIFY(close.isEmpty());
        QVERIFY(!form->blClosing);
        // Without reference data the digits change nothing.
        form->reference.setRefMode(0);
        QTest::keyClick(form, Qt::Key_2);
        QCOMPARE(form->reference.refMode(), 0);
    }

    // A key that comes while a page is switched to waits until the switch
    // has ended: none is handled inside it (it would find the switch's
    // guard held and be lost), and it then acts on the page switched to.
    void keysWaitForTheSwitch_data()
    {
        QTest::addColumn<int>("page");
        for (int page : {1, 2, 3})
            QTest::addRow("page %d", page) << page;
    }
    void keysWaitForTheSwitch()
    {
        QFETCH(int, page);
        form = new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi"));
        setPages(*form, QStringLiteral("011111110"));
        form->show();
        QVERIFY(form->switchToPage(page == 1 ? 2 : 1, true, true));
        QCoreApplication::processEvents();
        // Keys handled while a switch runs.
        struct InsideSwitch : QObject
        {
            TDiagnosiForm* form = nullptr;
            int keys = 0;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
                    && form->pages.blPageSwitching)
                    ++keys;
                return false;
            }
        } inside;
        inside.form = form;
        qApp->installEventFilter(&inside);
        QCoreApplication::postEvent(form, new QKeyEvent(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier));
        QCoreApplication::postEvent(form, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier));
        QCOMPARE(form->switchToPage(page, true, true), 1);
        QCOMPARE(inside.keys, 0);
        QCOMPARE(int(form->pages.currentPage), page);
        QCoreApplication::processEvents();
        qApp->removeEventFilter(&inside);
        QCOMPARE(inside.keys, 0);
        QCOMPARE(int(form->pages.currentPage), page + 1);
    }

    // Escape without a link: the wait box, the pages go, the close request;
    // once only. The form itself stays in front (it keeps the keys from the
    // main screen) until the screen the close leads to comes over it. After
    // a dialog set the flag, its Escape is not taken.
    void escapeLeavesOnce_data()
    {
        QTest::addColumn<bool>("tpms");
        QTest::addColumn<bool>("dialogEscape");
        QTest::addColumn<QString>("request");
        QTest::newRow("diagnosis") << false << false << "onDiagnosiForm_requestToClose,false";
        QTest::newRow("after a dialog's Escape") << false << true << "onDiagnosiForm_requestToClose,false";
        QTest::newRow("TPMS coding") << true << false << "onSelFendraForm_requestToClose,false";
    }

    void escapeLeavesOnce()
    {
        QFETCH(bool, tpms);
        QFETCH(bool, dialogEscape);
        QFETCH(QString, request);
        form = new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi"));
        setPages(*form, QStringLiteral("011111110"));
        form->tpms.setCoding(tpms);
        form->show();
        form->switchToPage(2, true, true);
        qApp->installEventFilter(&watcher);
        QSignalSpy close(form, &TBaseWidget::requestActionEventToMainForm);
        if (dialogEscape) {
            flag_disabilita_esc = true;
            QTest::keyClick(form, Qt::Key_Escape);
            QVERIFY(!flag_disabilita_esc);
            QVERIFY(close.isEmpty());
            QVERIFY(!form->isHidden());
        }
        QTest::keyClick(form, Qt::Key_Escape);
        QCOMPARE(close.size(), 1);
        QCOMPARE(close.first().first().toString(), request);
        QCOMPARE(watcher.texts, QStringList{QStringLiteral("Caricamento dati in corso...")});
        QVERIFY(!form->isHidden());
        QVERIFY(form->pages.prlistER_AreaErrori->isHidden());
        QVERIFY(form->findChildren<TMessageBox*>().isEmpty());
        QTest::keyClick(form, Qt::Key_Escape);
        QVERIFY(QMetaObject::invokeMethod(form, "escFromDiag"));
        QCOMPARE(close.size(), 1);
        QCOMPARE(watcher.texts.size(), 1);
    }

    // Linked to the emulated module: the verb toggles the acquisition; Escape
    // asks for the ignition off, stops, files the report (its wait box)
    // while the form is in front, shows the leaving box, then asks to close;
    // a second Escape does nothing.
    void linkedEscapeStopsFirst()
    {
        TKvomTiming::setScale(0.05);
        QString error;
        QVERIFY2(openFormModule(error), qPrintable(error));
        QVERIFY(writeEobdSystem());
        link->sim.setScenario(parsedScenario(fixture::scenario()));
        t->start();

        form = new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi"));
        form->show();
        QSignalSpy settled(form, &TDiagnosiForm::sessionSettled);
        form->runPlugin(1);
        QTRY_VERIFY_WITH_TIMEOUT(!settled.isEmpty(), 30000);
        QCOMPARE(settled.last().first().toInt(), 1);
        QVERIFY(t->isRunning());

        // The verb without argument toggles: a stop, then a start.
        settled.clear();
        QVERIFY(form->executeAction(QStringLiteral("StartStopAcquireData")));
        QTRY_VERIFY_WITH_TIMEOUT(!settled.isEmpty() && !t->isRunning(), 30000);
        settled.clear();
        QVERIFY(form->executeAction(QStringLiteral("startstopacquiredata()")));
        QTRY_VERIFY_WITH_TIMEOUT(!settled.isEmpty() && t->isRunning(), 30000);
        QCOMPARE(settled.last().first().toInt(), 1);

        qApp->installEventFilter(&watcher);
        QSignalSpy close(form, &TBaseWidget::requestActionEventToMainForm);
        QTest::keyClick(form, Qt::Key_Escape);
        QCOMPARE(close.size(), 1);
        QCOMPARE(close.first().first().toString(), QStringLiteral("onDiagnosiForm_requestToClose,false"));
        const QStringList expected{QStringLiteral("Spegnere il quadro"),
                                   QStringLiteral("Chiusura comunicazione con impianto centralina in corso..."),
                                   QStringLiteral("Caricamento dati in corso..."),
                                   QStringLiteral("Caricamento dati in corso...")};
        QCOMPARE(watcher.texts, expected);
        QVERIFY(!form->report.pending());
        QTest::keyClick(form, Qt::Key_Escape);
        QCOMPARE(close.size(), 1);
        QCOMPARE(watcher.texts.size(), expected.size());
        // The stop the first Escape asked for ends.
        QTRY_VERIFY_WITH_TIMEOUT(!t->isRunning() && form->session()->step() == TDiagnosiForm::Step::Idle, 30000);
    }

    // A name catalogue that cannot be read (an archive of random bytes and
    // no unpacked copy) leaves the parameter rows without names: the page's
    // description line says which catalogue it is and where it was looked
    // for, in the language shown; with the catalogue in, the row's own
    // description stands there.
    void unreadableNameCatalogueIsNamed_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<bool>("english");
        QTest::newRow("catalogue in") << false << false;
        QTest::newRow("damaged archive") << true << false;
        QTest::newRow("damaged archive, English") << true << true;
    }

    void unreadableNameCatalogueIsNamed()
    {
        QFETCH(bool, damaged);
        QFETCH(bool, english);
        QString error;
        QVERIFY2(openFormModule(error), qPrintable(error));
        const QString folder = strSubDirFiles + QStringLiteral("plugins/diagnosi/text/ita");
        QFile::remove(folder + QStringLiteral("/param.txt"));
        if (damaged) {
            QByteArray noise(600, '\0');
            for (int i = 0; i < noise.size(); ++i)
                noise[i] = char((i * 73 + 41) & 0xFF);
            QVERIFY(testsupport::writeFile(folder + QStringLiteral("/param.zip"), noise));
        }
        QTemporaryDir translations;
        if (english && !testsupport::installEnglish(translations.path()))
            QSKIP("lrelease is not installed");
        form = testsupport::withCatalogues(new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi")));
        form->lists.numParametri = 1;
        form->lists.parametri[0].code = 101;
        form->lists.numRowsParametri = 1;
        form->lists.numStati = 1;
        form->lists.stati[0].code = 201;
        form->lists.numRowsStati = 1;
        form->setupTextArea();
        const QString shown = form->pages.lblPS_DescrizioneEstesa->text();
        const QString name = form->pages.prlistPS_AreaText->GetDescription(0);
        TTranslator::getInstance()->closeTranslator();

        QCOMPARE(name.trimmed(), damaged ? QString() : QStringLiteral("Giri F1 motore"));
        QString expected = QStringLiteral("Regime del motore");
        if (damaged)
            expected = (english ? QStringLiteral("The name list param.zip in %1 cannot be read.")
                                : QStringLiteral("Elenco dei nomi param.zip in %1 non leggibile."))
                           .arg(form->textDir());
        // The catalogue's fixed-width field keeps its padding.
        QCOMPARE(shown.trimmed(), expected);
    }

private:
    dialogtest::Environment env;
    BoxWatcher watcher;
    TDiagnosiForm* form = nullptr;
};

QTEST_MAIN(TestDiagnosisPages)
#include "tst_diagnosispages.moc"
