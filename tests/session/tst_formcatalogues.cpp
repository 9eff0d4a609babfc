// A form being built reads its catalogues off the GUI thread: its
// constructor returns before the largest archives the size bound lets
// through are unpacked, a run asked meanwhile starts once they are in, and
// the texts it shows name the catalogue's entries.

#include "core/globals.h"
#include "diagnosis/tdiagnosiform.h"
#include "link/kvomtiming.h"
#include "shell/genericpluginform.h"
#include "tests/support/catalogues.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/diagnosismodule.h"
#include "tests/support/testsupport.h"
#include "widgets/tmessagebox.h"
#include "widgets/tparameterlist.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

using namespace linktest;

class TestFormCatalogues : public QObject, protected DiagnosisModuleBench
{
    Q_OBJECT

    QByteArray m_largeParameters;

private slots:
    void initTestCase()
    {
        QVERIFY(setUpFormCase(env, [](QGenericFormModal*) -> TModalAnswer { return {true, 1, 0}; }));
        m_largeParameters = testsupport::largestCatalogue(26, 107, false, "Parametro");
    }

    void cleanupTestCase() { tearDownFormCase(); }

    void init()
    {
        QString error;
        QVERIFY2(openDiagnosisModule(error), qPrintable(error));
    }

    void cleanup() { closeDiagnosisModule(); }

private:
    // The parameter names packed at the largest size the bound allows, in
    // place of the plain table.
    bool packLargeParameters()
    {
        const QString text = strSubDirFiles + QStringLiteral("plugins/diagnosi/text/ita/");
        const QString large = text + QStringLiteral("large-param.txt");
        QFile::remove(text + QStringLiteral("param.txt"));
        return testsupport::writeFile(large, m_largeParameters)
               && compressFile(large, text + QStringLiteral("param.zip")) && QFile::remove(large);
    }

private slots:
    void formBeingBuiltLoadsOffTheGuiThread()
    {
        QVERIFY(packLargeParameters());
        t->start();

        form = new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi"));
        // Returned before the work ended.
        QVERIFY(form->session()->cataloguesLoading());
        QVERIFY(!form->session()->catalogues().fileParametri);
        QSignalSpy settled(form, &TDiagnosiForm::sessionSettled);
        form->runPlugin(1);
        QVERIFY(form->session()->cataloguesLoading());
        QCOMPARE(form->session()->step(), TDiagnosiForm::Step::Idle);

        QVERIFY(testsupport::cataloguesIn(form));
        QTRY_VERIFY_WITH_TIMEOUT(!settled.isEmpty(), 30000);
        QCOMPARE(settled.last().first().toInt(), 1);
        QVERIFY(form->lists.numRowsParametri > 0);
        const int code = form->lists.parametri[form->lists.rowsParametri[0].index].code;
        QTRY_COMPARE_WITH_TIMEOUT(form->pages.prlistPS_AreaText->GetDescription(0).trimmed(),
                                  QStringLiteral("Parametro %1").arg(code), 20000);
    }

    // Left while it loads: the run asked before is not started afterwards.
    void stopWhileLoadingDropsTheWaitingRun()
    {
        QVERIFY(packLargeParameters());
        t->start();

        form = new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi"));
        QVERIFY(form->session()->cataloguesLoading());
        QSignalSpy settled(form, &TDiagnosiForm::sessionSettled);
        form->runPlugin(1);
        form->stopPlugin(0);
        QVERIFY(testsupport::cataloguesIn(form));
        // Whatever was queued behind the load has run by now.
        QCoreApplication::processEvents();
        QCOMPARE(form->session()->step(), TDiagnosiForm::Step::Idle);
        QVERIFY(settled.isEmpty());
        QVERIFY(!t->blSystemLoaded.load());
    }
};

QTEST_MAIN(TestFormCatalogues)
#include "tst_formcatalogues.moc"
