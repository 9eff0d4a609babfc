// The erase of the stored errors on a running diagnosis against the
// in-process module emulator, its worker started and the erase dialog run
// for real: Return on the errors page starts it. The report says the errors
// were erased only when the module ended the erase itself; an erase cut by
// the module's death, or left with Escape while the module stood still,
// says it was not done and why, and the errors stay recorded. An erase
// before the first reading comes after the errors the unit had at the
// start. The erase hint of the errors page is there only while there are
// errors to erase.

#include "core/globals.h"
#include "core/tclock.h"
#include "diagnosis/tdiagnosiform.h"
#include "dialogs/tactivationform.h"
#include "link/kvomtiming.h"
#include "link/leggikvom1.h"
#include "shell/commonarea.h"
#include "shell/genericpluginform.h"
#include "sim/simscenario.h"
#include "tests/dialogs/textfixture.h"
#include "tests/link/kvominstallation.h"
#include "tests/support/diagnosismodule.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/listrows.h"
#include "tests/support/modulerig.h"
#include "tests/support/testsupport.h"
#include "widgets/tparameterlist.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

using namespace linktest;
using testsupport::rowOf;
using testsupport::rowsHolding;

namespace {

// A control unit with three stored errors and the erase at the head of its
// activation list; the erase runs 30 message polls, then the module ends it.
QByteArray eraseScenario(const QByteArray& more)
{
    return QByteArray(R"(
[module]
mux_ready_after=1
[parameters]
101=812.5,3,1
102=14.2,5,1
[states]
201=1
[state_values]
list=10,11,12
[infos]
301=WDB2030461A123456
302=SW 1037.3
[activations]
list=0,501
[errors]
1=0x0100,0x08,0x00
2=0x0300,0x28,0x01
3=0x0420,0x08,0x00
[keys]
requests=1A
[activation 0]
step=message=1,0,0,0x21,0; texts=0:1; on=polls:15
step=message=1,0,0,0x21,0; texts=0:3; on=polls:15
)") + more;
}

TActivationForm* eraseDialog()
{
    auto* dialog = qobject_cast<TActivationForm*>(QApplication::activeModalWidget());
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

} // namespace

class TestDiagnosisErase : public QObject, protected DiagnosisModuleBench
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The erase dialog runs; other boxes (a lost link's) are confirmed.
        QVERIFY(setUpFormCase(env, confirmAllBut<TActivationForm>()));
    }

    void cleanupTestCase() { tearDownFormCase(); }

    void init()
    {
        QString error;
        QVERIFY2(openDiagnosisModule(error), qPrintable(error));
    }

    void cleanup() { closeDiagnosisModule(); }

    void eraseOutcome_data()
    {
        QTest::addColumn<QByteArray>("events");
        QTest::addColumn<bool>("escapeInThePause");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("caption");
        QTest::newRow("confirmed by the module") << QByteArray() << false << QString() << QString();
        // The module ran the erase and went before its end: it may have
        // carried it out, so the erase is not confirmed rather than not done.
        QTest::newRow("module killed at the fifth poll")
            << QByteArray("[link]\nvanish_after_polls=5\n") << false << QStringLiteral("#*/?25")
            << QStringLiteral("#*/?27");
        QTest::newRow("module paused at the fifth poll, left with Escape")
            << QByteArray("[link]\npause_after_polls=5\npause_ms=6000\n") << true << QStringLiteral("#*/?24")
            << QStringLiteral("#*/?23");
    }

    // After the first reading, on the errors page, Return starts the erase.
    void eraseOutcome()
    {
        QFETCH(QByteArray, events);
        QFETCH(bool, escapeInThePause);
        QFETCH(QString, reason);
        QFETCH(QString, caption);
        const bool confirmed = reason.isEmpty();
        start(events);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(form->report.errorCodes().count == 3, 20000);
        QMetaObject::invokeMethod(form, "grabValues", Qt::DirectConnection);
        QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/?03")), 1);
        QCOMPARE(form->switchToPage(2, true, true), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!form->pages.lblER_Help->isHidden(), 20000);

        bool escaped = false;
        const bool ran = play([this] { QTest::keyClick(form, Qt::Key_Return); }, [&] {
            TActivationForm* dialog = eraseDialog();
            // Escape once the dialog says the module is silent: before,
            // Escape would be the module's key to take when it answers.
            if (escapeInThePause && !escaped && dialog && link->sim.pausing() && dialog->showsModuleSilent()) {
                escaped = true;
                QTest::keyClick(dialog, Qt::Key_Escape);
            }
        });
        QVERIFY(ran);
        QCOMPARE(escaped, escapeInThePause);
        const TList& rows = form->report.rows();
        QCOMPARE(rowsHolding(rows, QStringLiteral("#*/?09")), confirmed ? 1 : 0);
        QCOMPARE(rowsHolding(rows, QStringLiteral("#*/?23")), caption == QLatin1String("#*/?23") ? 1 : 0);
        QCOMPARE(rowsHolding(rows, QStringLiteral("#*/?27")), caption == QLatin1String("#*/?27") ? 1 : 0);
        if (!confirmed) {
            QCOMPARE(rowsHolding(rows, reason), 1);
            QVERIFY(rowOf(rows, reason) > rowOf(rows, caption));
            // Not erased: the errors are still those of the report. Left in
            // the pause, the page lists them again once the module has read
            // them after it, or, when the pause outlasted the link, lists
            // none and offers no erase.
            QCOMPARE(form->report.errorCodes().count, 3);
            if (escapeInThePause) {
                QTRY_VERIFY_WITH_TIMEOUT(link->sim.pausedOnce(), 20000);
                TParameterList* errors = form->pages.prlistER_AreaErrori;
                QTRY_VERIFY_WITH_TIMEOUT(t->iErrorCode.load() < 0
                                             || errors->GetDescription(0).trimmed() == QLatin1String("P0100"),
                                         20000);
                if (t->iErrorCode.load() >= 0) {
                    QTRY_VERIFY_WITH_TIMEOUT(form->blErrorsPresent, 20000);
                } else {
                    QCOMPARE(errors->GetDescription(0).trimmed(), QString());
                    QVERIFY(!form->blErrorsPresent);
                    QVERIFY(form->pages.lblER_Help->isHidden());
                }
            }
            QCOMPARE(link->sim.erasures(), 0);
            QCOMPARE(rowsHolding(rows, QStringLiteral("#*/?11")), 0);
            QCOMPARE(rowsHolding(rows, QStringLiteral("#*/?09")), 0);
            QCOMPARE(form->report.errorCodes().count, 3);
            return;
        }
        QCOMPARE(link->sim.erasures(), 1);
        QCOMPARE(form->report.errorCodes().count, 0);
        // Nothing left to erase: the page says so and no longer asks for an
        // erase.
        QTRY_VERIFY_WITH_TIMEOUT(!form->blErrorsPresent, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(form->pages.lblER_Help->isHidden(), 20000);
    }

    // The module stops about a second into the erase and goes on some
    // seconds later, as a stopped process does. Whatever the dialog said
    // meanwhile, the report follows what the module shows after: an erase
    // it ended says the errors are gone; one left with Escape that the
    // module carried out all the same is said to be not done, then, with the
    // first errors read after it, done at that time. Either way the errors
    // the module had read before the end are neither listed again nor
    // reported as new.
    void eraseAcrossAPause_data()
    {
        QTest::addColumn<QByteArray>("events");
        QTest::addColumn<int>("pauseNowMs");
        QTest::addColumn<int>("escapeAfterMs");
        QTest::newRow("paused, it goes on and ends the erase")
            << QByteArray("[link]\npause_after_polls=10\npause_ms=5000\n") << 0 << -1;
        QTest::newRow("paused in the test's own time, it goes on") << QByteArray() << 5000 << -1;
        QTest::newRow("paused, left with Escape, it goes on and erases")
            << QByteArray("[link]\npause_after_polls=29\npause_ms=4000\n") << 0 << 1500;
    }

    void eraseAcrossAPause()
    {
        QFETCH(QByteArray, events);
        QFETCH(int, pauseNowMs);
        QFETCH(int, escapeAfterMs);
        start(events);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(form->report.errorCodes().count == 3, 20000);
        QMetaObject::invokeMethod(form, "grabValues", Qt::DirectConnection);
        QCOMPARE(form->switchToPage(2, true, true), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!form->pages.lblER_Help->isHidden(), 20000);
        TParameterList* errors = form->pages.prlistER_AreaErrori;

        QElapsedTimer sinceShown;
        QElapsedTimer sincePause;
        bool escaped = false;
        const bool ran = play([this] { QTest::keyClick(form, Qt::Key_Return); }, [&] {
            TActivationForm* dialog = eraseDialog();
            if (!dialog)
                return;
            if (!sinceShown.isValid())
                sinceShown.start();
            if (pauseNowMs > 0 && !link->sim.pausing() && !link->sim.pausedOnce() && sinceShown.elapsed() >= 1000)
                link->sim.pauseNow(pauseNowMs);
            if (link->sim.pausing() && !sincePause.isValid())
                sincePause.start();
            if (escapeAfterMs >= 0 && !escaped && sincePause.isValid() && sincePause.elapsed() >= escapeAfterMs) {
                escaped = true;
                QTest::keyClick(dialog, Qt::Key_Escape);
            }
        });
        QVERIFY(ran);
        QCOMPARE(escaped, escapeAfterMs >= 0);
        // From the dialog's end on, the page never lists the old errors:
        // watched on every turn of the event loop until the module's own
        // errors after the erase are on it.
        QStringList listedAfter;
        const QString none = QStringLiteral("ERRORI NON PRESENTI");
        QVERIFY(QTest::qWaitFor([&] {
            const QString first = errors->GetDescription(0).trimmed();
            if (first.startsWith(QLatin1Char('P')))
                listedAfter << first;
            return first == none;
        }, 30000));
        QVERIFY2(listedAfter.isEmpty(), qPrintable(listedAfter.join(QLatin1Char(' '))));
        QTRY_VERIFY_WITH_TIMEOUT(!link->sim.pausing(), 20000);
        QCOMPARE(link->sim.erasures(), 1);
        QVERIFY(t->iErrorCode.load() >= 0);

        const TList& rows = form->report.rows();
        // Some ticks more: nothing new comes of the old errors.
        const int steps = t->iAnsweredSteps.load();
        QTRY_VERIFY_WITH_TIMEOUT(t->iAnsweredSteps.load() > steps + 40, 20000);
        QCOMPARE(errors->GetDescription(0).trimmed(), none);
        QCOMPARE(rowsHolding(rows, QStringLiteral("#*/?11")), 0);
        QCOMPARE(form->report.errorCodes().count, 0);
        QCOMPARE(rowsHolding(rows, QStringLiteral("#*/?09")), 1);
        if (escapeAfterMs < 0) {
            QCOMPARE(rowsHolding(rows, QStringLiteral("#*/?23")), 0);
            return;
        }
        // Not confirmed when the dialog closed, then found done.
        QCOMPARE(rowsHolding(rows, QStringLiteral("#*/?23")), 1);
        QCOMPARE(rowsHolding(rows, QStringLiteral("#*/?24")), 1);
        QVERIFY(rowOf(rows, QStringLiteral("#*/?09")) > rowOf(rows, QStringLiteral("#*/?24")));
    }

    // Eight seconds into the link, before the first reading: the errors
    // present at the start come first, then the erase; the first reading
    // that follows does not write them again (nor "no error"), and an error
    // the unit stores again meanwhile gets its rows.
    void eraseBeforeTheFirstReading()
    {
        start("[link]\nerrors_back_after=300\n");
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(form->blErrorsPresent, 20000);
        QVERIFY(!form->report.firstReadingDone());
        QVERIFY(form->timerGrabValues->isActive());
        // The first reading's moment is played below: the form's own timer,
        // due 20 s into the link, would come first on a slow run and that
        // reading would be the second.
        form->timerGrabValues->stop();
        QVERIFY(play([this] { form->showEraseEcuErrors(false); }, {}));
        QCOMPARE(link->sim.erasures(), 1);
        const TList& rows = form->report.rows();
        const int start = rowOf(rows, QStringLiteral("#*/?03"));
        QVERIFY(start >= 0);
        QVERIFY(rowOf(rows, QStringLiteral("P0100")) > start);
        QVERIFY(rowOf(rows, QStringLiteral("P0420")) > start);
        QVERIFY(rowOf(rows, QStringLiteral("#*/?09")) > rowOf(rows, QStringLiteral("P0420")));
        QCOMPARE(rowsHolding(rows, QStringLiteral("#*/?04")), 0);

        // The errors come back: reported as they come.
        QTRY_VERIFY_WITH_TIMEOUT(rowsHolding(rows, QStringLiteral("#*/?11")) == 3, 20000);

        // The first reading's moment.
        QMetaObject::invokeMethod(form, "grabValues", Qt::DirectConnection);
        QVERIFY(form->report.firstReadingDone());
        QCOMPARE(rowsHolding(rows, QStringLiteral("#*/?03")), 1);
        QCOMPARE(rowsHolding(rows, QStringLiteral("#*/?04")), 0);
        QVERIFY(rowOf(rows, QStringLiteral("#*/?05")) > rowOf(rows, QStringLiteral("#*/?09")));
    }

private:
    void start(const QByteArray& linkEvents)
    {
        QString error;
        QVERIFY2(startDiagnosis(eraseScenario(linkEvents), error), qPrintable(error));
        QCOMPARE(form->eraseActivationIndex, 0);
    }

    // Runs `run` (which opens the erase dialog and returns when it closed)
    // while `step` looks at it every 20 ms; false when the watchdog had to
    // close a dialog.
    bool play(const std::function<void()>& run, const std::function<void()>& step)
    {
        QTimer driver;
        if (step) {
            QObject::connect(&driver, &QTimer::timeout, step);
            driver.start(20);
        }
        dialogtest::ModalWatchdog watchdog;
        run();
        driver.stop();
        return !watchdog.fired;
    }
};

QTEST_MAIN(TestDiagnosisErase)
#include "tst_diagnosiserase.moc"
