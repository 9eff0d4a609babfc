// End to end on the demo installation: the real main window starts on the
// start form and is walked by keys through the category menu, maker, fuel,
// model and version to the system list, each screen grabbed under
// build/screens/demo-start-*.png; the vehicle lands in last50cr.dat. Then
// the product choice, which records the edition for the start form, and a
// history car and a history truck opened in the selection.

#include "core/globals.h"
#include "core/tinifiles.h"
#include "demo/packer/packer.h"
#include "selection/tinitstart.h"
#include "selection/tselfendra.h"
#include "shell/commonarea.h"
#include "shell/formregistry.h"
#include "shell/mainform.h"
#include "shell/startup.h"
#include "shell/tourplayer.h"
#include "tests/support/demoinstall.h"
#include "tests/support/keypad.h"
#include "tests/support/demostart.h"
#include "tests/support/testsupport.h"
#include "widgets/qgenericformmodal.h"
#include "widgets/tkeyselectlistbox.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

namespace {

QStringList rows(const QListWidget* box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->item(i)->text().simplified();
    return list;
}

} // namespace

class TestDemoStart : public QObject
{
    Q_OBJECT

    testsupport::DemoInstallation m_install;
    frmMainForm* m_form = nullptr;
    int m_shot = 0;

    void shot(const char* name)
    {
        const QString file = QStringLiteral("demo-start-%1-%2").arg(++m_shot, 2, 10, QLatin1Char('0')).arg(QLatin1String(name));
        QVERIFY(TTourPlayer::grabScreen(m_form).save(testsupport::screenshotPath(file)));
    }

    // A key as the keypad gives it: to the main window, which hands it to
    // the form shown last.
    void key(Qt::Key k, int count = 1)
    {
        for (int i = 0; i < count; ++i)
            keypad::keyClick(m_form, k);
    }

    // The main window's keypad frame lies under every form on screen.
    bool cursorUnderForms() const
    {
        auto* frame = m_form->findChild<QFrame*>(QStringLiteral("keyCursor"), Qt::FindDirectChildrenOnly);
        if (!frame)
            return true;
        const QObjectList& order = m_form->children();
        for (QGenericForm* f : {m_form->initStartForm, m_form->initFendraForm, m_form->selFendraForm,
                                m_form->selProdForm}) {
            if (f && f->isVisible() && order.indexOf(frame) > order.indexOf(f))
                return false;
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_install.enter());
        // Boxes are answered as by their first key, soon: the history's
        // vehicles of the second product miss their technical-data files,
        // and each of their menus says so in a box. A box left open by a
        // failing step must not hold the test either.
        QGenericFormModal::setModalAnswerer([](QGenericFormModal*) { return TModalAnswer{true, 1, 100}; });
        demostart::openPastStartBox(&m_form);
    }

    void cleanupTestCase()
    {
        delete m_form;
        m_form = nullptr;
        a = nullptr;
        TFormRegistry::clear();
        QGenericFormModal::setModalAnswerer(TModalAnswerer());
        m_install.leave();
    }

    void startFormToSystemListByKeys()
    {
        auto* start = qobject_cast<TInitStartForm*>(m_form->initStartForm);
        QVERIFY(start && start->isVisible());
        QCOMPARE(rows(start->lstbxSelectBox).value(0), QStringLiteral("Diagnosi (Omnivo)"));
        QVERIFY(cursorUnderForms());
        shot("start");

        // The last-fifty list and the sample history, and back.
        key(Qt::Key_Down, 3);
        key(Qt::Key_Return);
        QVERIFY(start->lstbxSelectBoxLast->isVisible());
        shot("last50");
        key(Qt::Key_Return);
        QCOMPARE(rows(start->lstbxSelectBoxHistory),
                 QStringList({"VALTORO MISTRAL", "FALCHETTI RAPACE 650", "GRAVINA STRADALE 440"}));
        shot("history");
        key(Qt::Key_Left, 2);
        QVERIFY(start->lstbxSelectBox->isVisible());

        // The technical data, down to one group's text and back.
        key(Qt::Key_Down, 4);
        key(Qt::Key_Return);
        QVERIFY(start->lstbxSelectBoxIpData->isVisible());
        shot("ipdata-makers");
        key(Qt::Key_Return, 5);
        QCOMPARE(start->iIpDataLevel, 5);
        shot("ipdata-groups");
        key(Qt::Key_Return);
        QVERIFY(start->txtedIpData->isVisible());
        shot("ipdata-text");
        key(Qt::Key_Escape, 7);
        QVERIFY(start->lstbxSelectBox->isVisible());
        QCOMPARE(start->lstbxSelectBox->currentRow(), 4);
        key(Qt::Key_Up, 4);

        // "Diagnosi": the category menu, "Auto": the selection.
        key(Qt::Key_Return);
        QTRY_VERIFY(m_form->initFendraForm && m_form->initFendraForm->isVisible());
        QVERIFY(start->isHidden());
        QVERIFY(cursorUnderForms());
        shot("category");
        key(Qt::Key_Return);
        TSelFendraForm* selection = nullptr;
        QTRY_VERIFY((selection = qobject_cast<TSelFendraForm*>(m_form->selFendraForm)) && selection->isVisible()
                    && selection->iStep == 0);
        QVERIFY(m_form->initFendraForm->isHidden());
        QCOMPARE(strConfigurationDirectory, QStringLiteral("510_configuration"));
        shot("makers");
        key(Qt::Key_Down);
        key(Qt::Key_Return);   // VALTORO: petrol and diesel
        QCOMPARE(selection->iStep, 1);
        shot("fuels");
        key(Qt::Key_Down);
        key(Qt::Key_Return);
        QCOMPARE(selection->iStep, 2);
        shot("models");
        key(Qt::Key_Return);
        QCOMPARE(selection->iStep, 3);
        shot("versions");
        key(Qt::Key_Down);
        key(Qt::Key_Return);
        QCOMPARE(selection->iStep, 4);
        QVERIFY(selection->lstbxSelectBox->count() > 0);
        QVERIFY(cursorUnderForms());
        shot("systems");

        const TIniFiles history(QStringLiteral("last50cr.dat"), false);
        QCOMPARE(history.GetStringValue(QStringLiteral("auto1"), QStringLiteral("idvettura"), QString()),
                 QStringLiteral("VT00000000004002"));
        QCOMPARE(history.GetStringValue(QStringLiteral("auto1"), QStringLiteral("db"), QString()),
                 QStringLiteral("auto"));
        QCOMPARE(history.GetStringValue(QStringLiteral("auto2"), QStringLiteral("idvettura"), QString()),
                 QStringLiteral("VT00000000004001"));

        // Back to the makers, and Left there returns to the start form.
        key(Qt::Key_Left, 4);
        QCOMPARE(selection->iStep, 0);
        key(Qt::Key_Left);
        QTRY_VERIFY((!selection || selection->isHidden()) && start->isVisible());
    }

    void productChoiceAndHistoryVehicles()
    {
        auto* start = qobject_cast<TInitStartForm*>(m_form->initStartForm);
        QVERIFY(start && start->isVisible());
        key(Qt::Key_Down, 5);
        key(Qt::Key_Return);   // "Scelta prodotto"
        QTRY_VERIFY(m_form->selProdForm && m_form->selProdForm->isVisible());
        QVERIFY(cursorUnderForms());
        shot("product");
        key(Qt::Key_Down);
        const QPointer<TInitStartForm> first(start);
        key(Qt::Key_Return);   // "Rotenza"
        QTRY_VERIFY(!first && m_form->initStartForm && m_form->initStartForm->isVisible());
        QVERIFY(m_form->selProdForm->isHidden());
        QVERIFY(testsupport::readFile(QStringLiteral("les.ini")).contains("1_2=8"));
        start = qobject_cast<TInitStartForm*>(m_form->initStartForm);
        QCOMPARE(rows(start->lstbxSelectBox).value(0), QStringLiteral("Diagnosi (Rotenza)"));
        QCOMPARE(strConfigurationDirectory, QStringLiteral("540_configuration"));
        shot("start-rotenza");

        // The car chosen above heads the history: Rotenza's cars, then the
        // selection on it, at its systems.
        key(Qt::Key_Down, 3);
        key(Qt::Key_Return);
        key(Qt::Key_Return);
        QCOMPARE(rows(start->lstbxSelectBoxHistory).value(0), QStringLiteral("VALTORO MISTRAL"));
        key(Qt::Key_Return);
        // The script builds the selection afresh for each vehicle and may
        // dispose of it on the way back, so it is only held weakly.
        QPointer<TSelFendraForm> selection;
        QTRY_VERIFY((selection = qobject_cast<TSelFendraForm*>(m_form->selFendraForm)) && selection->isVisible()
                    && start->isHidden());
        QCOMPARE(strDirDbProduct, QStringLiteral("4"));
        QCOMPARE(strConfigurationDirectory, QStringLiteral("540_configuration"));
        QCOMPARE(selection->iStep, 4);
        QCOMPARE(CommonArea->carDatabase.strIdVettura, QStringLiteral("VT00000000004002"));
        shot("history-car");

        // Back to the start form, on the view it showed: the history. The
        // truck there switches product and opens the selection on the truck
        // database.
        key(Qt::Key_Left, 4);
        key(Qt::Key_Left);
        QTRY_VERIFY((!selection || selection->isHidden()) && start->isVisible());
        QVERIFY(start->lstbxSelectBoxHistory->isVisible());
        QCOMPARE(rows(start->lstbxSelectBoxHistory).value(3), QStringLiteral("GRAVINA STRADALE 440"));
        key(Qt::Key_Down, 3);
        key(Qt::Key_Return);
        QTRY_VERIFY((selection = qobject_cast<TSelFendraForm*>(m_form->selFendraForm)) && selection->isVisible()
                    && start->isHidden());
        QCOMPARE(strSubDirFilesProduct, QStringLiteral("camion"));
        QCOMPARE(strConfigurationDirectory, QStringLiteral("580_configuration"));
        QCOMPARE(selection->iStep, 4);
        QCOMPARE(CommonArea->carDatabase.strIdVettura, QStringLiteral("TR00000000000101"));
        shot("history-truck");
    }
};

QTEST_MAIN(TestDemoStart)
#include "tst_demostart.moc"
