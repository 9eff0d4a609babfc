#pragma once
// A diagnosis on the emulated module, for test objects that open one in each
// test function: the installation with the fixture system and the EOBD
// system 100 (the one a diagnosis in EOBD mode loads) made in init(), the
// worker started with the emulator playing the test's scenario, a diagnosis
// form run until its session settled, and all of it dropped in cleanup() in
// a safe order: the strokes still queued for a dialog, the form with its
// timers, then the worker and the emulator.

#include "diagnosis/tdiagnosiform.h"
#include "sim/simscenario.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/formmodule.h"
#include "tests/support/modulerig.h"

#include <QByteArray>
#include <QSignalSpy>
#include <QString>
#include <QTest>

namespace linktest {

class DiagnosisModuleBench : protected FormModuleBench
{
protected:
    // init(): use as QVERIFY2(openDiagnosisModule(error), qPrintable(error)).
    bool openDiagnosisModule(QString& error)
    {
        if (!openFormModule(error))
            return false;
        if (!writeEobdSystem()) {
            error = QStringLiteral("EOBD system not written");
            return false;
        }
        return true;
    }

    // cleanup(): also when the test function failed half-way.
    void closeDiagnosisModule()
    {
        dialogtest::dropPendingModalActions();
        delete form;
        form = nullptr;
        closeFormModule();
    }

    // The worker started with the emulator playing `scenario`, and a new
    // diagnosis form on it in `form`, not yet run.
    TDiagnosiForm* newDiagnosis(const QByteArray& scenario)
    {
        link->sim.setScenario(parsedScenario(scenario));
        t->start();
        form = new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi"));
        return form;
    }

    // Runs the form's diagnosis and waits until its session has settled:
    // false, with the reason in `error`, when it did not, or when it settled
    // with another result than `result` (any, when -1). Only a hang ends the
    // wait: a loaded machine sets the pace.
    bool runUntilSettled(QString& error, int result = 1)
    {
        QSignalSpy settled(form, &TDiagnosiForm::sessionSettled);
        form->runPlugin(1);
        if (!QTest::qWaitFor([&] { return !settled.isEmpty(); }, 30000)) {
            error = QStringLiteral("the diagnosis did not settle");
            return false;
        }
        const int got = settled.last().first().toInt();
        if (result >= 0 && got != result) {
            error = QStringLiteral("the diagnosis settled with %1, not %2").arg(got).arg(result);
            return false;
        }
        return true;
    }

    // Both: use as QVERIFY2(startDiagnosis(scenario, error), qPrintable(error)).
    bool startDiagnosis(const QByteArray& scenario, QString& error, int result = 1)
    {
        newDiagnosis(scenario);
        return runUntilSettled(error, result);
    }

    dialogtest::Environment env;
    TDiagnosiForm* form = nullptr;
};

} // namespace linktest
