// The erase and the group choice of a running diagnosis against the
// in-process module emulator, its worker started: the erase activation
// clears the control unit's errors (the report gets its rows, and an error
// the unit stores again is recorded anew), and a third group chosen in the
// group-choice dialog by its keys becomes the form's group, offered the
// next time. Dialogs run for real; other boxes are answered.

#include "core/globals.h"
#include "core/tclock.h"
#include "diagnosis/tdiagnosiform.h"
#include "dialogs/tactivationform.h"
#include "dialogs/tsnapform.h"
#include "link/kvomtiming.h"
#include "link/leggikvom1.h"
#include "shell/commonarea.h"
#include "shell/genericpluginform.h"
#include "sim/simscenario.h"
#include "tests/dialogs/textfixture.h"
#include "tests/link/kvominstallation.h"
#include "tests/support/diagnosismodule.h"
#include "tests/support/keypad.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/groupscenario.h"
#include "tests/support/listrows.h"
#include "tests/support/modulerig.h"
#include "tests/support/testsupport.h"
#include "widgets/tmessagebox.h"
#include "widgets/tparameterlist.h"

#include <QSignalSpy>
#include <QtTest>

using namespace linktest;
using testsupport::rowsHolding;

namespace {

// The group-choice control unit with an erase besides (entry 1, code 0);
// the erased error is stored again 1.5 s after the erase.
QByteArray activationScenario()
{
    return groupChoiceScenario(R"([errors]
1=0x0301,0x08,0x00
[link]
errors_back_after=1500
[activation 1]
step=message=0,0,0,0x20,0; texts=0:31; on=polls:3
)");
}

} // namespace

class TestDiagnosisSnap : public QObject, protected DiagnosisModuleBench
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The module dialogs run; other boxes are confirmed.
        QVERIFY(setUpFormCase(env, confirmAllBut<TActivationForm, TSnapForm>()));
    }

    void cleanupTestCase() { tearDownFormCase(); }

    void init()
    {
        QString error;
        QVERIFY2(openDiagnosisModule(error), qPrintable(error));
        QVERIFY2(startDiagnosis(activationScenario(), error), qPrintable(error));
        // The report takes rows from here on.
        form->report.setFirstReadingDone(true);
    }

    void cleanup() { closeDiagnosisModule(); }

    void eraseOnTheModule()
    {
        QCOMPARE(form->eraseActivationIndex, 1);
        QTRY_VERIFY_WITH_TIMEOUT(form->report.errorCodes().count == 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(rowsHolding(form->report.rows(), QStringLiteral("#*/?11")) == 1, 20000);

        dialogtest::ModalWatchdog watchdog;
        form->showEraseEcuErrors(false);
        QVERIFY(!watchdog.fired);
        QCOMPARE(link->sim.erasures(), 1);
        QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/?09")), 1);
        QCOMPARE(form->report.errorCodes().count, 0);

        // The errors are gone, then the unit stores the error again: it is
        // recorded and reported as a new one.
        QTRY_VERIFY_WITH_TIMEOUT(!form->blErrorsPresent, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(form->blErrorsPresent, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(form->report.errorCodes().count == 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(rowsHolding(form->report.rows(), QStringLiteral("#*/?11")) == 2, 20000);
    }

    void thirdGroupChosenByKeys()
    {
        QCOMPARE(form->lists.listSnapGroups.count, 1);
        QCOMPARE(form->lists.lastSnapGroup, 1);
        QCOMPARE(form->lists.stati[0].code, 201);
        QCOMPARE(chooseGroup(2), 3);
        QCOMPARE(form->lists.lastSnapGroup, 3);
        QCOMPARE(link->sim.activeGroup(), 3);
        // The module's lists of the group become the form's.
        QTRY_VERIFY_WITH_TIMEOUT(form->lists.numStati == 1 && form->lists.stati[0].code == 202, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!form->session()->waitingForLists() && form->timerUpdateDati->isActive(), 20000);
        QCOMPARE(form->lists.numRowsStati, 1);

        // The next choice starts on group 3; left with Esc, nothing changes.
        QCOMPARE(offeredNextTime(), 3);
        QCOMPARE(form->lists.lastSnapGroup, 3);
    }

private:
    // Runs the group choice and moves down `downs` rows once the dialog
    // offers its groups, then confirms; answers the group the form keeps.
    int chooseGroup(int downs)
    {
        int done = 0;
        TSnapForm* snap = nullptr;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            snap = qobject_cast<TSnapForm*>(QApplication::activeModalWidget());
            if (!snap || !snap->okEnabled())
                return;
            if (done < downs) {
                ++done;
                keypad::keyClick(snap, Qt::Key_Down);
            } else if (done == downs && snap->snapList()->Selected() == downs) {
                ++done;
                keypad::keyClick(snap, Qt::Key_Return);
            }
        });
        driver.start(50);
        dialogtest::ModalWatchdog watchdog;
        form->showSnapSelection();
        driver.stop();
        return watchdog.fired ? -1 : form->lists.lastSnapGroup;
    }

    int offeredNextTime()
    {
        int offered = -1;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* snap = qobject_cast<TSnapForm*>(QApplication::activeModalWidget());
            if (!snap || !snap->okEnabled() || offered != -1)
                return;
            offered = snap->snapList()->Selected() + 1;
            keypad::keyClick(snap, Qt::Key_Escape);
        });
        driver.start(50);
        dialogtest::ModalWatchdog watchdog;
        form->showSnapSelection();
        driver.stop();
        return offered;
    }
};

QTEST_MAIN(TestDiagnosisSnap)
#include "tst_diagnosissnap.moc"
