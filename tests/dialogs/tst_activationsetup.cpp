// The activation dialog's common set-up: a new dialog gets what it is given;
// a dialog kept for reuse keeps its frame, catalogues and thread when the
// next set-up has none of its own.

#include "core/globals.h"
#include "core/tparsestrings.h"
#include "dialogs/activationsetup.h"
#include "dialogs/tactivationform.h"
#include "link/leggikvom1.h"
#include "tests/support/dialogfixture.h"

#include <QtTest>

class TestActivationSetup : public dialogtest::DialogTest
{
    Q_OBJECT

private slots:
    void givesAndKeeps();
};

void TestActivationSetup::givesAndKeeps()
{
    TParseStrings sae(false);
    TParseStrings maker(false);
    kvomThread module(QStringLiteral("#PSEUDO_COM#"));
    module.setEcuDataState(3);
    TActivationForm dialog(nullptr, QStringLiteral("/nowhere"), env.imageDir, scalefactory, QStringLiteral("A"));

    TActivationSetup first;
    first.saeErrors = &sae;
    first.makerErrors = &maker;
    first.application = qApp;
    first.module = &module;
    setUpActivationDialog(dialog, first);
    QCOMPARE(dialog.fileErroriSae, &sae);
    QCOMPARE(dialog.fileErroriMake, &maker);
    QCOMPARE(dialog.application, qApp);
    QCOMPARE(dialog.commKvom(), &module);
    // Bound anew, the thread's control-unit data state starts idle.
    QCOMPARE(module.iEcuDataState.load(), 0);

    TActivationSetup again;
    again.layOut = false;
    setUpActivationDialog(dialog, again);
    QCOMPARE(dialog.fileErroriSae, &sae);
    QCOMPARE(dialog.fileErroriMake, &maker);
    QCOMPARE(dialog.application, qApp);
    QCOMPARE(dialog.commKvom(), &module);
}

QTEST_MAIN(TestActivationSetup)
#include "tst_activationsetup.moc"
