// End to end on the demo installation with the module emulator on the port
// main.ini names: the start form, the category menu, the vehicle selection,
// the terms page accepted by keys, the diagnosis of system 101 (the emulator
// receives its image), every page of it by Right, and back to the selection
// by Escape with the report filed. Screens under build/screens/.

#include "core/globals.h"
#include "demo/packer/packer.h"
#include "link/kvomtiming.h"
#include "services/functionreport.h"
#include "services/last50index.h"
#include "shell/commonarea.h"
#include "shell/formregistry.h"
#include "shell/mainform.h"
#include "shell/startup.h"
#include "shell/tourplayer.h"
#include "sim/modulesim.h"
#include "tests/link/kvominstallation.h"
#include "tests/support/demoroad.h"
#include "tests/support/keypad.h"
#include "tests/support/demosession.h"
#include "tests/support/demostart.h"
#include "tests/support/testsupport.h"
#include "widgets/qgenericformmodal.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tinputdata.h"
#include "widgets/tlabel.h"
#include "widgets/tlicenseagreement.h"
#include "widgets/tmessagebox.h"
#include "widgets/tparameterlist.h"

#include "diagnosis/tdiagnosiform.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

class TestDemoDiagnosis : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void diagnosisOfSystem101ByKeys();

private:
    std::unique_ptr<demoroad::DemoSession> m_session;
};

void TestDemoDiagnosis::cleanup()
{
    m_session.reset();
}

void TestDemoDiagnosis::diagnosisOfSystem101ByKeys()
{
    // The module reset meets the board stand-ins of the session.
    m_session = std::make_unique<demoroad::DemoSession>(0.05);
    if (QTest::currentTestFailed())
        return;
    const QTemporaryDir& install = m_session->install;
    TModuleSimulator& sim = m_session->sim;

    demostart::openPastStartBox(&m_session->main);
    if (QTest::currentTestFailed())
        return;
    frmMainForm* form = m_session->main;
    const auto shot = [form](const char* name) {
        return TTourPlayer::grabScreen(form).save(testsupport::screenshotPath(QLatin1String(name)));
    };

    QVERIFY(form->initStartForm && form->initStartForm->isVisible());
    demoroad::walkToSelection(form);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(shot("demo-diagnosis-selection"));

    // The terms page comes first; the module thread then loads system 101
    // into the emulator.
    bool termsSeen = false;
    TDiagnosiForm* diagnosis = nullptr;
    demoroad::enterDiagnosis(form, &diagnosis, [&](TLicenseAgreement*) {
        termsSeen = true;
        shot("demo-diagnosis-terms");
    });
    QVERIFY(diagnosis);
    QVERIFY(termsSeen);
    QVERIFY(!form->selFendraForm->isVisible());
    QVERIFY(testsupport::readFile(install.filePath(QStringLiteral("plugins/diagnosi/agreement.ini")))
                .contains("agreement_read=true"));

    QTRY_VERIFY_WITH_TIMEOUT(!sim.uploadedImage().isEmpty(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(diagnosis->stateText().contains(QStringLiteral("101")), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(CommonArea->pKvomThread && CommonArea->pKvomThread->blSystemLoaded.load(), 30000);
    QTRY_VERIFY(diagnosis->stateText().contains(QStringLiteral("caricato")));
    QVERIFY(shot("demo-diagnosis-loaded"));

    // The first page of the description, then every enabled page by Right
    // (system 101 has pages 1 to 7; the simple page is for the functions),
    // round to the first again.
    QCOMPARE(int(diagnosis->pages.currentPage), 1);
    QVERIFY(!diagnosis->pages.prlistPS_AreaText->isHidden());
    // The report page builds the report: it asks km, operator and plate
    // once per form, as the demo's settings say (typed, then Return).
    QStringList asked;
    const QHash<QString, QString> typed = {{QStringLiteral("Inserire il chilometraggio del veicolo"), QStringLiteral("123456")},
                                           {QStringLiteral("Targa Veicolo"), QStringLiteral("AB123CD")}};
    QTimer prompts;
    QObject::connect(&prompts, &QTimer::timeout, [&] {
        auto* input = qobject_cast<TInputData*>(QApplication::activeModalWidget());
        if (!input || !input->isVisible())
            return;
        const QString prompt = input->messageLabel()->text();
        asked << prompt;
        keypad::keyClicks(input->field(), typed.value(prompt));
        keypad::keyClick(input->field(), Qt::Key_Return);
    });
    prompts.start(50);
    QList<int> visited;
    for (int i = 0; i < 7; ++i) {
        // The documentation page is prepared behind its wait box: keys wait.
        QTRY_VERIFY_WITH_TIMEOUT(!diagnosis->reference.documentationLoading(), 60000);
        keypad::keyClick(diagnosis, Qt::Key_Right);
        visited << int(diagnosis->pages.currentPage);
        QVERIFY(shot(qPrintable(QStringLiteral("demo-diagnosis-page-%1").arg(diagnosis->pages.currentPage))));
    }
    QCOMPARE(visited, (QList<int>{2, 3, 4, 5, 6, 7, 1}));

    // Escape: the ignition off (answered), the stop, the way back. The form
    // files its report; the form and the module thread go, the selection is
    // shown again.
    QStringList boxes;
    QGenericFormModal::setModalAnswerer([&boxes](QGenericFormModal* d) -> TModalAnswer {
        if (auto* box = qobject_cast<TMessageBox*>(d))
            boxes << box->getTextLabel()->text().simplified();
        return {true, 1, 0};
    });
    keypad::keyClick(diagnosis, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!form->diagnosiForm, 30000);
    prompts.stop();
    QCOMPARE(boxes.value(0), QStringLiteral("Spegnere il quadro"));
    // A prompt still on screen at the next tick is seen twice.
    asked.removeDuplicates();
    QCOMPARE(asked, QStringList({"Inserire il chilometraggio del veicolo", "Nome operatore:", "Targa Veicolo"}));
    const TLast50Entry newest = TLast50Index(TLast50Index::Diagnosis).entry(1);
    QVERIFY(newest.strFile.startsWith(QStringLiteral("last50ad/")));
    QVERIFY(QFileInfo::exists(install.filePath(newest.strFile)));
    QVERIFY(!CommonArea->pKvomThread);
    QTRY_VERIFY(form->selFendraForm->isVisible());
    QVERIFY(shot("demo-diagnosis-back"));
}

QTEST_MAIN(TestDemoDiagnosis)
#include "tst_demodiagnosis.moc"
