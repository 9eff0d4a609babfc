// End to end on the demo installation with the module emulator on the port
// main.ini names: the start form, the category menu, the vehicle selection,
// the terms page accepted by keys, the diagnosis of system 101 (the emulator
// receives its image), and back to the selection. Screens under
// build/screens/.

#include "core/globals.h"
#include "demo/packer/packer.h"
#include "link/kvomtiming.h"
#include "shell/commonarea.h"
#include "shell/formregistry.h"
#include "shell/mainform.h"
#include "shell/startup.h"
#include "shell/tourplayer.h"
#include "sim/modulesim.h"
#include "tests/link/kvominstallation.h"
#include "tests/support/testsupport.h"
#include "widgets/qgenericformmodal.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tlicenseagreement.h"

#include "diagnosis/tdiagnosiform.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

class TestDemoDiagnosis : public QObject
{
    Q_OBJECT

private slots:
    void diagnosisOfSystem101ByKeys();
};

void TestDemoDiagnosis::diagnosisOfSystem101ByKeys()
{
    TKvomTiming::setScale(0.05);
    QTemporaryDir install;
    QVERIFY(packer::buildInstallation(testsupport::sourcePath(QStringLiteral("demo")), install.path()));
    linktest::BoardStubs stubs(install.path());   // the module reset meets stand-ins

    TModuleSimulator sim;
    QString error;
    QVERIFY2(sim.loadScenario(testsupport::sourcePath(QStringLiteral("demo/kvom/module.ini")), &error), qPrintable(error));
    QVERIFY2(sim.start(install.filePath(QStringLiteral("ttyKVOM")), &error), qPrintable(error));

    installScreens();
    strConfigurationDirectory = QStringLiteral("default_configuration");
    frmMainForm* form = startup::createMainWindow(startup::highlightColour(strConfigurationDirectory));
    QVERIFY(QTest::qWaitForWindowExposed(form));
    // The start box comes and closes by itself.
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 20000);
    const auto shot = [form](const char* name) {
        return TTourPlayer::grabScreen(form).save(testsupport::screenshotPath(QLatin1String(name)));
    };

    // Start form → category menu → selection.
    QVERIFY(form->initStartForm && form->initStartForm->isVisible());
    QTest::keyClick(form, Qt::Key_Return);
    QTRY_VERIFY(form->initFendraForm && form->initFendraForm->isVisible());
    QTest::keyClick(form, Qt::Key_Return);
    QTRY_VERIFY(form->selFendraForm && form->selFendraForm->isVisible());
    QVERIFY(shot("demo-diagnosis-selection"));

    // The terms page comes first; Right chooses "Accetto", Return confirms.
    bool termsSeen = false;
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, this, [&] {
        auto* page = qobject_cast<TLicenseAgreement*>(QApplication::activeModalWidget());
        if (!page || termsSeen || !page->isVisible())
            return;
        termsSeen = true;
        shot("demo-diagnosis-terms");
        QTest::keyClick(page, Qt::Key_Right);
        QTest::keyClick(page, Qt::Key_Return);
    });
    watcher.start(100);
    // "Diagnosi sistema 101", the demo entry of the selection's description
    // (pressed as the keypad presses it; the key road over the system list
    // joins with the control-unit steps).
    auto* entry = form->selFendraForm->findChild<TButtonImage*>(QStringLiteral("btnSelDiagnosi"));
    QVERIFY(entry);
    entry->Click();
    QTRY_VERIFY_WITH_TIMEOUT(form->diagnosiForm && form->diagnosiForm->isVisible(), 20000);
    watcher.stop();
    QVERIFY(termsSeen);
    QVERIFY(!form->selFendraForm->isVisible());
    QVERIFY(testsupport::readFile(install.filePath(QStringLiteral("plugins/diagnosi/agreement.ini")))
                .contains("agreement_read=true"));

    // The module thread loads system 101 into the emulator.
    auto* diagnosis = qobject_cast<TDiagnosiForm*>(form->diagnosiForm);
    QVERIFY(diagnosis);
    QTRY_VERIFY_WITH_TIMEOUT(!sim.uploadedImage().isEmpty(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(diagnosis->stateText().contains(QStringLiteral("101")), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(CommonArea->pKvomThread && CommonArea->pKvomThread->blSystemLoaded.load(), 30000);
    QTRY_VERIFY(diagnosis->stateText().contains(QStringLiteral("caricato")));
    QVERIFY(shot("demo-diagnosis-loaded"));

    // Back: the form and the module thread go, the selection is shown again.
    QTest::keyClick(diagnosis, Qt::Key_Return);
    QTRY_VERIFY(!form->diagnosiForm);
    QVERIFY(!CommonArea->pKvomThread);
    QTRY_VERIFY(form->selFendraForm->isVisible());
    QVERIFY(shot("demo-diagnosis-back"));

    delete form;
    a = nullptr;
    sim.stop();
    TFormRegistry::clear();
    TKvomTiming::setScale(1.0);
}

QTEST_MAIN(TestDemoDiagnosis)
#include "tst_demodiagnosis.moc"
