// Every way out of a screen leaves the keys with the screen in front, and no
// screen behind it alive to come back. On the real main window of the demo
// installation, over the module emulator, by keys given through the window
// system: a vehicle's function menus left alive behind the start form ("Inizio"
// of the function menu), or covered by the editor opened over them, never
// take the keys, a box or the focus when the language changes, from the
// start form, the report history or the editor;
// "Inizio" takes the technical-information page and an editor opened over the
// selection away with the selection; the airbag's connector screen is left
// by Escape and Left back to its menu; a selection resumed on a sub-menu
// goes back one level a Left; a key pressed while a page opens never acts on
// the menu under it, nor one pressed as the connector screen gives way to the
// diagnosis it launches; a TPMS import that finds no report on the key leaves
// the makers alone in front, with nothing of the vehicle chosen before.

#include "config/tconfigform.h"
#include "config/treportviewform.h"
#include "core/globals.h"
#include "infotecn/tinfotecnform.h"
#include "selection/tinitstart.h"
#include "selection/tselfendra.h"
#include "tests/support/tpmsroad.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tconnector.h"
#include "widgets/tkeyselectlistbox.h"
#include "widgets/ttextedit.h"

#include <QApplication>
#include <QListWidget>
#include <QPointer>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

namespace screenways {

using tpmsroad::postKey;
using tpmsroad::pressKey;
using tpmsroad::Road;

// The function menu's entries (shell/mainform_menu.cpp), by their rows.
constexpr int kMenuHome = 0;
constexpr int kMenuLanguage = 3;
constexpr int kMenuSettings = 7;

bool insideShown(const QWidget* w)
{
    return w && w->isVisible();
}

} // namespace screenways

using namespace screenways;

class TestScreenWays : public QObject
{
    Q_OBJECT

    Road m_road;

    frmMainForm* main() const { return m_road.main(); }
    TSelFendraForm* selection() const { return m_road.selection(); }
    TInitStartForm* start() const { return m_road.start(); }

    // Down until the current row of the list shown in front reads `text`.
    void downTo(QListWidget* list, const QString& text) { m_road.downTo(list, text, 11); }
    void startFormInFront() { m_road.startFormInFront(); }

    // The start form's own list, by Left from a sub-list it still shows.
    void startMainList()
    {
        startFormInFront();
        for (int i = 0; i < 3 && !start()->lstbxSelectBox->isVisible(); ++i) {
            pressKey(Qt::Key_Left);
            (void)QTest::qWaitFor([this] { return start()->lstbxSelectBox->isVisible(); }, 2000);
        }
        QVERIFY(start()->lstbxSelectBox->isVisible());
    }

    // From the start form: "Ultimi 50", "Ultimi 50 veicoli", the first
    // vehicle of the history (VALTORO MISTRAL): its main function menu in
    // front.
    void vehicleMenus()
    {
        m_road.startFormReady(10000);
        if (QTest::currentTestFailed())
            return;
        downTo(start()->lstbxSelectBox, QStringLiteral("Ultimi 50"));
        if (QTest::currentTestFailed())
            return;
        pressKey(Qt::Key_Return);
        QTRY_VERIFY(start()->lstbxSelectBoxLast->isVisible());
        pressKey(Qt::Key_Return);
        QTRY_VERIFY(start()->lstbxSelectBoxHistory->isVisible());
        pressKey(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(selection() && selection()->lstbxSelectBoxFunction->isVisible()
                                     && !QApplication::activeModalWidget(),
                                 20000);
    }

    void functionMenu(int row) { m_road.functionMenu(row); }

    // What the keys reach now: a shown widget of the form in front.
    void keysGoToFront()
    {
        // The window's keyboard widget: where the window system's keys go.
        QWidget* focus = main()->focusWidget();
        QGenericForm* front = main()->keyForm();
        QVERIFY2(insideShown(focus), qPrintable(keypad::describe(focus)));
        if (front)
            QVERIFY2(focus == front || front->isAncestorOf(focus), qPrintable(keypad::describe(focus)));
    }

private slots:
    void init()
    {
        m_road.open();
        if (m_road.answers) {
            // The technical page of the vehicle exists in another language
            // only: its notice is closed as a mechanic closes it.
            m_road.answers->set(QStringLiteral("#mbInfotecnNotAvailable"), {Qt::Key_Return});
        }
    }
    void cleanup() { m_road.close(); }

    void languageChangeLeavesHiddenMenus_data();
    void languageChangeLeavesHiddenMenus();
    void homeTakesTheScreensBehind_data();
    void homeTakesTheScreensBehind();
    void connectorScreenOfAMenuEntryIsLeft_data();
    void connectorScreenOfAMenuEntryIsLeft();
    void resumedSubMenuGoesBackOneLevel();
    void keyDuringAPageOpeningLeavesTheMenu_data();
    void keyDuringAPageOpeningLeavesTheMenu();
    void languageChangeFromTheReportHistory();
    void tpmsImportWithoutReportShowsTheMakers();
    void keyAsTheConnectorScreenGoes_data();
    void keyAsTheConnectorScreenGoes();

private:
    // From the vehicle's main menu to its "Dati tecnici" sub-menu.
    void techDataMenu()
    {
        downTo(selection()->lstbxSelectBoxFunction, QStringLiteral("Dati tecnici"));
        pressKey(Qt::Key_Return);
        QTRY_VERIFY(selection()->lstbxSelectBoxFunction->currentItem()
                    && selection()->lstbxSelectBoxFunction->item(0)->text().contains(QStringLiteral("DATI GENERALI")));
    }
    // The airbag entry of the main menu, its usage note passed: its
    // connector screen in front.
    void airbagConnectorScreen()
    {
        TSelFendraForm* form = selection();
        downTo(form->lstbxSelectBoxFunction, QStringLiteral("Airbag"));
        if (QTest::currentTestFailed())
            return;
        pressKey(Qt::Key_Return);
        QTRY_VERIFY(form->txtedRE_AreaReport->isVisible());   // its usage note
        for (int i = 0; i < 6 && !form->connDC_ImageCar3d->isVisible(); ++i) {
            pressKey(Qt::Key_Return);
            (void)QTest::qWaitFor([form] { return form->connDC_ImageCar3d->isVisible(); }, 1000);
        }
        QVERIFY(form->connDC_ImageCar3d->isVisible());
    }
    QString menuRows() const
    {
        QStringList rows;
        for (int i = 0; i < selection()->lstbxSelectBoxFunction->count(); ++i)
            rows << selection()->lstbxSelectBoxFunction->item(i)->text();
        return rows.join(QLatin1Char('|'));
    }
};

void TestScreenWays::languageChangeLeavesHiddenMenus_data()
{
    QTest::addColumn<QString>("from");
    for (const char* from : {"start form", "editor", "editor over the menus"})
        QTest::newRow(from) << QString::fromLatin1(from);
}

void TestScreenWays::languageChangeLeavesHiddenMenus()
{
    QFETCH(QString, from);
    if (QTest::currentTestFailed())
        return;
    vehicleMenus();
    if (QTest::currentTestFailed())
        return;
    QPointer<TSelFendraForm> menus = selection();
    // The editor opened over the menus leaves them shown, covered; from
    // elsewhere they are left hidden behind the start form.
    const bool covered = from == QLatin1String("editor over the menus");
    if (!covered) {
        functionMenu(kMenuHome);
        startFormInFront();
        QVERIFY(menus && menus->isHidden());
        startMainList();
    }

    if (from != QLatin1String("start form")) {
        functionMenu(kMenuSettings);
        QTRY_VERIFY_WITH_TIMEOUT(main()->configForm && main()->keyForm() == main()->configForm, 20000);
        if (covered)
            QVERIFY(menus->lstbxSelectBoxFunction->isVisible());
    }
    QGenericForm* front = main()->keyForm();
    QVERIFY(front);

    m_road.answers->set(QStringLiteral("#lstbxLanguages"), {Qt::Key_Down, Qt::Key_Return});
    functionMenu(kMenuLanguage);
    QTRY_COMPARE_WITH_TIMEOUT(subDirLanguage, QStringLiteral("eng"), 20000);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    // The forms hear of the change a turn later.
    QTest::qWait(300);
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(main()->keyForm(), front);
    keysGoToFront();
    const int hiddenRow = menus->lstbxSelectBoxFunction->currentRow();
    pressKey(Qt::Key_Down, 2);
    QTest::qWait(200);
    QCOMPARE(menus->lstbxSelectBoxFunction->currentRow(), hiddenRow);
    keysGoToFront();
}

void TestScreenWays::homeTakesTheScreensBehind_data()
{
    QTest::addColumn<QString>("screen");
    for (const char* screen : {"technical information", "editor"})
        QTest::newRow(screen) << QString::fromLatin1(screen);
}

void TestScreenWays::homeTakesTheScreensBehind()
{
    QFETCH(QString, screen);
    if (QTest::currentTestFailed())
        return;
    vehicleMenus();
    if (QTest::currentTestFailed())
        return;
    if (screen == QLatin1String("technical information")) {
        techDataMenu();
        m_road.answers->set(QStringLiteral("Codice Motore"), {Qt::Key_Return});
        pressKey(Qt::Key_Return);   // "Dati generali"
        QTRY_VERIFY_WITH_TIMEOUT(main()->infotecnForm && main()->keyForm() == main()->infotecnForm
                                     && !QApplication::activeModalWidget(),
                                 20000);
    } else {
        functionMenu(kMenuSettings);
        QTRY_VERIFY_WITH_TIMEOUT(main()->configForm && main()->keyForm() == main()->configForm, 20000);
    }
    functionMenu(kMenuHome);
    startFormInFront();
    QVERIFY(!main()->infotecnForm);
    QVERIFY(!main()->configForm);
    QVERIFY(selection()->isHidden());

    keysGoToFront();

    // Left on the start form: the main screen, nothing over it.
    startMainList();
    pressKey(Qt::Key_Left);
    QTRY_VERIFY(!start()->isVisible());
    QTest::qWait(200);
    QVERIFY2(!main()->keyForm(), qPrintable(keypad::describe(main()->keyForm())));
}

void TestScreenWays::connectorScreenOfAMenuEntryIsLeft_data()
{
    QTest::addColumn<int>("way");
    QTest::newRow("Escape") << int(Qt::Key_Escape);
    QTest::newRow("Left") << int(Qt::Key_Left);
}

void TestScreenWays::connectorScreenOfAMenuEntryIsLeft()
{
    QFETCH(int, way);
    if (QTest::currentTestFailed())
        return;
    vehicleMenus();
    if (QTest::currentTestFailed())
        return;
    TSelFendraForm* form = selection();
    const QString mainMenu = menuRows();
    airbagConnectorScreen();
    if (QTest::currentTestFailed())
        return;

    pressKey(Qt::Key(way));
    QTRY_VERIFY(form->lstbxSelectBoxFunction->isVisible());
    QTest::qWait(200);
    QVERIFY(!form->connDC_ImageCar3d->isVisible());
    QVERIFY(!form->lblDC_PosConnettore->isVisible());
    QVERIFY(!form->lstbxSelectBox->isVisible());
    QCOMPARE(menuRows(), mainMenu);
    QCOMPARE(form->lstbxSelectBoxFunction->currentRow(), 0);
    keysGoToFront();
    pressKey(Qt::Key_Down);
    QTRY_COMPARE(form->lstbxSelectBoxFunction->currentRow(), 1);
}

void TestScreenWays::resumedSubMenuGoesBackOneLevel()
{
    if (QTest::currentTestFailed())
        return;
    vehicleMenus();
    if (QTest::currentTestFailed())
        return;
    const QString mainMenu = menuRows();
    techDataMenu();
    const QString techMenu = menuRows();
    functionMenu(kMenuHome);
    startMainList();
    // "Diagnosi", then "Auto": the selection comes back on the vehicle.
    m_road.diagnosisAuto([this] { return selection()->lstbxSelectBoxFunction->isVisible(); });
    if (QTest::currentTestFailed())
        return;
    const QString resumed = menuRows();
    QVERIFY(resumed == techMenu || resumed == mainMenu);
    pressKey(Qt::Key_Left);
    QTest::qWait(300);
    if (resumed == techMenu) {
        QVERIFY(selection()->lstbxSelectBoxFunction->isVisible());
        QCOMPARE(menuRows(), mainMenu);
    } else {
        QVERIFY(!selection()->lstbxSelectBoxFunction->isVisible());
    }
}

void TestScreenWays::keyDuringAPageOpeningLeavesTheMenu_data()
{
    QTest::addColumn<int>("way");
    QTest::newRow("Escape") << int(Qt::Key_Escape);
    QTest::newRow("Left") << int(Qt::Key_Left);
}

void TestScreenWays::keyDuringAPageOpeningLeavesTheMenu()
{
    QFETCH(int, way);
    if (QTest::currentTestFailed())
        return;
    vehicleMenus();
    if (QTest::currentTestFailed())
        return;
    techDataMenu();
    const QString techMenu = menuRows();
    m_road.answers->set(QStringLiteral("Codice Motore"), {Qt::Key_Return});
    // Return on "Dati generali" and at once the other key, as a hand
    // quicker than the page.
    postKey(Qt::Key_Return);
    postKey(Qt::Key(way));
    QTRY_VERIFY_WITH_TIMEOUT(main()->infotecnForm && main()->keyForm() == main()->infotecnForm
                                 && !QApplication::activeModalWidget(),
                             20000);
    QTest::qWait(300);
    QCOMPARE(menuRows(), techMenu);
    QVERIFY(main()->infotecnForm);
    // The page is left by Escape: the sub-menu as it was, one Left from
    // the main menu.
    pressKey(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!main()->infotecnForm && main()->keyForm() == selection(), 20000);
    QCOMPARE(menuRows(), techMenu);
    keysGoToFront();
}

// The report history opened over the start form, the vehicle's menus alive
// behind it: after a language change made from the history, its Down, Up
// and Return are the history's, and the hidden menu neither moves nor runs
// an entry.
void TestScreenWays::languageChangeFromTheReportHistory()
{
    if (QTest::currentTestFailed())
        return;
    vehicleMenus();
    if (QTest::currentTestFailed())
        return;
    QPointer<TSelFendraForm> menus = selection();
    functionMenu(kMenuHome);
    startFormInFront();
    QVERIFY(menus && menus->isHidden());
    startMainList();
    downTo(start()->lstbxSelectBox, QStringLiteral("Ultimi 50"));
    pressKey(Qt::Key_Return);
    QTRY_VERIFY(start()->lstbxSelectBoxLast->isVisible());
    downTo(start()->lstbxSelectBoxLast, QStringLiteral("Ultime 50 diagnosi"));
    pressKey(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(main()->reportViewForm && main()->reportViewForm->isVisible()
                                 && main()->keyForm() == main()->reportViewForm && !QApplication::activeModalWidget(),
                             20000);
    QPointer<TReportViewForm> history = qobject_cast<TReportViewForm*>(main()->reportViewForm);
    QVERIFY(history);
    QVERIFY(history->lstbxSelectBoxHistory->count() >= 2);
    history->lstbxSelectBoxHistory->setCurrentRow(0);
    const QString italianMenu = menuRows();

    m_road.answers->set(QStringLiteral("#lstbxLanguages"), {Qt::Key_Down, Qt::Key_Return});
    functionMenu(kMenuLanguage);
    QTRY_COMPARE_WITH_TIMEOUT(subDirLanguage, QStringLiteral("eng"), 20000);
    // The forms hear of the change a turn later: the hidden menu is
    // refilled in English.
    QTRY_VERIFY_WITH_TIMEOUT(menus && menuRows() != italianMenu, 20000);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QVERIFY(history && history->isVisible());
    QCOMPARE(main()->keyForm(), history.data());
    keysGoToFront();
    // The hidden menu as the change left it (its entries in English).
    const QString hiddenMenu = menuRows();
    const int hiddenRow = menus->lstbxSelectBoxFunction->currentRow();

    pressKey(Qt::Key_Down);
    QTRY_COMPARE(history->lstbxSelectBoxHistory->currentRow(), 1);
    pressKey(Qt::Key_Up);
    QTRY_COMPARE(history->lstbxSelectBoxHistory->currentRow(), 0);
    pressKey(Qt::Key_Return);
    QTRY_VERIFY(history->txtedReport->isVisible());
    QCOMPARE(history->viewState(), int(TReportViewForm::EntryOpened));
    // Left back to the list: once it is taken, whatever the keys before it
    // did is done.
    pressKey(Qt::Key_Left);
    QTRY_VERIFY(history->lstbxSelectBoxHistory->isVisible()
                && history->viewState() == int(TReportViewForm::ListShown));
    QVERIFY(menus && menus->isHidden());
    QCOMPARE(menus->lstbxSelectBoxFunction->currentRow(), hiddenRow);
    QCOMPARE(menuRows(), hiddenMenu);
    QVERIFY(menus->lwFunctionResults->isHidden());
    QCOMPARE(main()->keyForm(), history.data());
    keysGoToFront();
}

// A vehicle chosen before, then a TPMS import from the start form whose key
// holds no report: once "File not found" is closed the selection shows the
// makers alone under their header, and keys go to them; Escape leaves the
// selection for the start form, and the selection's "101" diagnoses that
// system, not the import.
void TestScreenWays::tpmsImportWithoutReportShowsTheMakers()
{
    if (QTest::currentTestFailed())
        return;
    vehicleMenus();
    if (QTest::currentTestFailed())
        return;
    functionMenu(kMenuHome);
    startMainList();
    if (QTest::currentTestFailed())
        return;

    // The key is there, its folder holds no report.
    QTemporaryDir emptyKey;
    QVERIFY(emptyKey.isValid());
    m_road.keyAt(emptyKey.path());
    if (QTest::currentTestFailed())
        return;
    m_road.answers->set(QStringLiteral("File non trovato"), {Qt::Key_Return});

    downTo(start()->lstbxSelectBox, QStringLiteral("Importa TPMS"));
    pressKey(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(m_road.answers->seen().contains(QStringLiteral("File non trovato")), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget() && selection() && selection()->isVisible()
                                 && main()->keyForm() == selection(),
                             20000);
    TSelFendraForm* form = selection();
    QCOMPARE(form->lblSelectionInfo1->text(), QStringLiteral("Selezione veicolo"));
    QCOMPARE(form->lblSelectionType->text(), QStringLiteral("Marca"));
    QVERIFY(form->lstbxSelectBox->isVisible());
    QVERIFY(form->lstbxSelectBox->count() > 1);
    QVERIFY(!form->lstbxSelectBoxFunction->isVisible());
    QVERIFY(!form->lstbxSelectBoxHistory->isVisible());
    QVERIFY(!form->connDC_ImageCar3d->isVisible());
    QVERIFY(!form->lwFunctionResults->isVisible());
    keysGoToFront();
    QCOMPARE(main()->focusWidget(), form->lstbxSelectBox);
    const int row = form->lstbxSelectBox->currentRow();
    pressKey(Qt::Key_Down);
    QTRY_COMPARE(form->lstbxSelectBox->currentRow(), row + 1);
    pressKey(Qt::Key_Up);
    QTRY_COMPARE(form->lstbxSelectBox->currentRow(), row);

    // Escape on the makers: the selection goes, nothing of the vehicle
    // before comes up.
    pressKey(Qt::Key_Escape);
    QTRY_VERIFY2_WITH_TIMEOUT(main()->keyForm() == start() && start()->isVisible()
                                  && (!main()->selFendraForm || !main()->selFendraForm->isVisible()),
                              qPrintable(keypad::describe(main()->keyForm())), 20000);
    keysGoToFront();

    // "Diagnosi", "Auto": the makers again, and the selection's "101".
    startMainList();
    m_road.diagnosisAuto([this] { return selection()->lstbxSelectBox->isVisible(); });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(selection()->lblSelectionType->text(), QStringLiteral("Marca"));
    QVERIFY(!selection()->lstbxSelectBoxFunction->isVisible());
    // Pressed as the touch screen presses it, through the window system.
    m_road.diagnoseByTheSelectionButton();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_road.answers->seen().count(QStringLiteral("File non trovato")), 1);
    QCOMPARE(int(CommonArea->blTpmsFlag), 0);
    QCOMPARE(CommonArea->carDatabase.strNumeroSistema, QStringLiteral("101"));
    // The module takes system 101 and links its control unit.
    auto* diagnosis = qobject_cast<TDiagnosiForm*>(main()->diagnosiForm);
    QVERIFY(diagnosis);
    QTRY_VERIFY_WITH_TIMEOUT(CommonArea->pKvomThread && CommonArea->pKvomThread->blSystemLoaded.load(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(diagnosis->session()->step() == TDiagnosiForm::Step::Idle
                                 && !QApplication::activeModalWidget(),
                             30000);
    QVERIFY(!TTourPlayer::screenShowsText(QStringLiteral("File non trovato")));
}

void TestScreenWays::keyAsTheConnectorScreenGoes_data()
{
    QTest::addColumn<int>("confirm");
    QTest::addColumn<int>("then");
    QTest::newRow("Return, Escape") << int(Qt::Key_Return) << int(Qt::Key_Escape);
    QTest::newRow("Right, Left") << int(Qt::Key_Right) << int(Qt::Key_Left);
    QTest::newRow("Return, Up") << int(Qt::Key_Return) << int(Qt::Key_Up);
}

void TestScreenWays::keyAsTheConnectorScreenGoes()
{
    QFETCH(int, confirm);
    QFETCH(int, then);
    if (QTest::currentTestFailed())
        return;
    vehicleMenus();
    if (QTest::currentTestFailed())
        return;
    airbagConnectorScreen();
    if (QTest::currentTestFailed())
        return;
    TSelFendraForm* form = selection();
    const QString mainMenu = menuRows();

    // The confirming key and the next one in the same turn, as a hand
    // quicker than the diagnosis: what the keyboard holds between them is
    // looked at where the second key goes.
    QString between;
    postKey(Qt::Key(confirm));
    QMetaObject::invokeMethod(
        qApp,
        [this, &between] {
            QWidget* focus = main()->focusWidget();
            QGenericForm* front = main()->keyForm();
            if (!insideShown(focus) || !front || (focus != front && !front->isAncestorOf(focus)))
                between = keypad::describe(focus) + QStringLiteral(" with ") + keypad::describe(front)
                    + QStringLiteral(" in front");
        },
        Qt::QueuedConnection);
    postKey(Qt::Key(then));
    QTRY_VERIFY_WITH_TIMEOUT(main()->diagnosiForm && main()->keyForm() == main()->diagnosiForm, 30000);
    // Settled: the diagnosis linked and idle, so nothing the two keys set
    // going is still on its way.
    auto* diagnosis = qobject_cast<TDiagnosiForm*>(main()->diagnosiForm);
    QVERIFY(diagnosis);
    QTRY_VERIFY_WITH_TIMEOUT(diagnosis->session()->step() == TDiagnosiForm::Step::Idle
                                 && !QApplication::activeModalWidget(),
                             30000);
    // The selection under the diagnosis as the connector screen left it:
    // its entry launched, no menu back over it.
    QVERIFY(main()->diagnosiForm && main()->keyForm() == main()->diagnosiForm);
    QVERIFY(form->isHidden());
    QCOMPARE(form->iStep, 10);
    QVERIFY(form->lstbxSelectBoxFunction->isHidden());
    QCOMPARE(menuRows(), mainMenu);
    QVERIFY2(between.isEmpty(), qPrintable(between));
}

QTEST_MAIN(TestScreenWays)
#include "tst_screenways.moc"
