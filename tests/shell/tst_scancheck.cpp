// The pre-diagnosis check on the demo installation, with the module emulator
// on the port of main.ini: the terms page until accepted, a new scan without
// the choice box, the copy of the chosen control unit, the units that give
// up, and the debug argument written in capitals.

#include "core/globals.h"
#include "demo/packer/packer.h"
#include "link/kvomtiming.h"
#include "link/leggikvom1.h"
#include "shell/commonarea.h"
#include "shell/formregistry.h"
#include "shell/mainform.h"
#include "sim/modulesim.h"
#include "tests/link/kvominstallation.h"
#include "tests/support/testsupport.h"
#include "widgets/qgenericformmodal.h"
#include "widgets/tlicenseagreement.h"

#include <QApplication>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// Scan entries built here share the same data bytes and differ only by id, so the id alone makes
// one unit known or unknown to the lookup.
TEcuScanTypeA unit(unsigned id)
{
    TEcuScanTypeA e;
    e.id = id;
    e.data[8] = 0x1A;
    e.data[9] = 0x00;
    e.data[10] = 0xFF;
    e.last = 0xFF;
    return e;
}

} // namespace

// The tests share one installation, one emulator, one main form and the global CommonArea, and Qt
// Test runs the slots in declaration order. termsUntilAccepted comes first and leaves
// agreement.ini accepted; the later tests count on no terms page coming up.
class TestScanCheck : public QObject
{
    Q_OBJECT

    QTemporaryDir m_install;
    // Built in initTestCase, because it needs the path of the finished installation.
    std::unique_ptr<linktest::BoardStubs> m_stubs;
    TModuleSimulator m_sim;
    frmMainForm* m_main = nullptr;
    // Class names of the modal dialogs in order of appearance. The count also steers the modal
    // answerer, so init() must clear it before each test.
    QStringList m_dialogs;
    int m_scans = 0;

    // Puts CommonArea back to "system chosen, nothing scanned yet". The car is stored before
    // applyScanRequestRule, which takes no argument and works on CommonArea. Index -1 and the
    // empty list keep an earlier test's result from being reused in place of a new scan.
    void selectScanSystem()
    {
        TCarDatabase car = TCarDatabase::null;
        car.strNumeroSistema = QStringLiteral("101");
        car.strVariante = QStringLiteral("@A");
        car.strSettaggioMultiplexer = QStringLiteral("000F00100000");
        car.iPlantCode = 101;
        car.iSystemSelected = 1;
        car.strMarca = QStringLiteral("AURELIA");
        CommonArea->carDatabase = car;
        CommonArea->applyScanRequestRule();
        CommonArea->iEcuScanIndex = -1;
        CommonArea->ecuScanList.clear();
    }

    // The scan dialog: the given list, the given answer.
    void scanAnswers(QList<TEcuScanTypeA> list, int answer)
    {
        // The callback outlives this call, so the list and the answer are captured by value. The
        // answer is a row of the list: 1 with two units means the second, -1 a cancelled scan.
        TFormRegistry::setScanDialog([this, list, answer](QWidget*, const QString&) {
            ++m_scans;
            CommonArea->ecuScanList = list;
            return answer;
        });
    }

private slots:
    void initTestCase()
    {
        // The scale is global to the process; cleanupTestCase sets it back to 1.0.
        TKvomTiming::setScale(0.05);
        QVERIFY(packer::buildInstallation(testsupport::sourcePath(QStringLiteral("demo")), m_install.path()));
        m_stubs = std::make_unique<linktest::BoardStubs>(m_install.path());
        QString error;
        QVERIFY2(m_sim.loadScenario(testsupport::sourcePath(QStringLiteral("demo/kvom/module.ini")), &error),
                 qPrintable(error));
        QVERIFY2(m_sim.start(m_install.filePath(QStringLiteral("ttyKVOM")), &error), qPrintable(error));
        strConfigurationDirectory = QStringLiteral("default_configuration");
        m_main = new frmMainForm(nullptr, nullptr, Qt::CustomizeWindowHint | Qt::FramelessWindowHint);
        QGenericFormModal::setModalAnswerer([this](QGenericFormModal* dialog) {
            m_dialogs << QString::fromLatin1(dialog->metaObject()->className());
            TModalAnswer answer;
            answer.answered = true;
            answer.result = 1;
            // The result is 1 either way, so the button alone tells refusal from acceptance. The
            // name is already appended: the first page sees size 1 and stays unchecked, the second
            // sees 2 and is checked.
            if (auto* page = qobject_cast<TLicenseAgreement*>(dialog))
                page->acceptButton()->setChecked(m_dialogs.size() > 1);   // the first page is refused
            return answer;
        });
    }

    void cleanupTestCase()
    {
        // The answerer and the scan callback both hold this object's pointer, so they are removed
        // first. The form is then deleted while the emulator and the stubs still exist.
        QGenericFormModal::setModalAnswerer(TModalAnswerer());
        TFormRegistry::clear();
        delete m_main;
        m_sim.stop();
        m_stubs.reset();
        TKvomTiming::setScale(1.0);
    }

    void init()
    {
        m_dialogs.clear();
        m_scans = 0;
    }

    // Three calls give two pages: one refused, one accepted, none for the third. The unit put in
    // the list beforehand is there to show that it gets emptied.
    void termsUntilAccepted()
    {
        const QString agreement = m_install.filePath(QStringLiteral("plugins/diagnosi/agreement.ini"));
        QFile::remove(agreement);
        CommonArea->carDatabase = TCarDatabase::null;
        CommonArea->scanCarDatabase = TCarDatabase::null;
        CommonArea->ecuScanList << unit(1);
        QVERIFY(!frmMainForm::checkForScanEcu(m_main, CommonArea, true));
        QVERIFY(!QFile::exists(agreement));
        QVERIFY(frmMainForm::checkForScanEcu(m_main, CommonArea, true));
        QVERIFY(testsupport::readFile(agreement).contains("agreement_read=true"));
        QVERIFY(CommonArea->ecuScanList.isEmpty());   // no scan asked: the list is emptied
        // Accepted once: no page any more; without a parent none at all.
        QVERIFY(frmMainForm::checkForScanEcu(m_main, CommonArea, true));
        QCOMPARE(m_dialogs, (QStringList{"TLicenseAgreement", "TLicenseAgreement"}));
    }

    void reuseWithoutChoiceScansAndCopiesTheUnit()
    {
        selectScanSystem();
        // The thread must exist before the check, since the launched unit is read back from it
        // below.
        m_main->createDiagnosisThread(0);
        kvomThread* thread = CommonArea->pKvomThread;
        QVERIFY(thread);
        scanAnswers({unit(999), unit(100101)}, 1);
        QVERIFY(frmMainForm::checkForScanEcu(m_main, CommonArea, true));
        QCOMPARE(m_scans, 1);
        QVERIFY(m_dialogs.isEmpty());   // no choice box
        QCOMPARE(CommonArea->iEcuScanIndex, 1);
        QCOMPARE(CommonArea->carDatabase.strEcuKey, QStringLiteral("NORDTEC"));
        QCOMPARE(CommonArea->carDatabase.strNumeroSistema, QStringLiteral("00101"));
        QCOMPARE(CommonArea->carDatabase.strVariante, QStringLiteral("A"));
        QCOMPARE(CommonArea->carDatabase.strMarca, QStringLiteral("AURELIA"));   // the rest kept
        TEcuScanTypeA launched;
        QVERIFY(thread->getEcuLaunched(&launched));
        QCOMPARE(launched.id, 100101u);

        // The same unit again: no scan, no lookup, true.
        QVERIFY(frmMainForm::checkForScanEcu(m_main, CommonArea, true));
        QCOMPARE(m_scans, 1);
    }

    void unitsThatGiveUp_data()
    {
        QTest::addColumn<QList<TEcuScanTypeA>>("list");
        QTest::addColumn<int>("answer");
        QTest::newRow("unit missing from the scan database") << QList<TEcuScanTypeA>{unit(424242)} << 0;
        // Row 3 of a one-unit list is out of range, as is row 0 of the empty list in the next
        // case.
        QTest::newRow("answer that is no row of the list") << QList<TEcuScanTypeA>{unit(100101)} << 3;
        QTest::newRow("empty list, first row") << QList<TEcuScanTypeA>{} << 0;
        QTest::newRow("scan cancelled") << QList<TEcuScanTypeA>{unit(100101)} << -1;
    }

    void unitsThatGiveUp()
    {
        QFETCH(QList<TEcuScanTypeA>, list);
        QFETCH(int, answer);
        selectScanSystem();
        const TCarDatabase before = CommonArea->carDatabase;
        scanAnswers(list, answer);
        QVERIFY(!frmMainForm::checkForScanEcu(m_main, CommonArea, true));
        // One scan shows that the refusal came after the dialog had answered; the comparison below
        // shows that no field was left half copied.
        QCOMPARE(m_scans, 1);
        QVERIFY(CommonArea->carDatabase == before);
    }

    void noScanDialogInstalledGivesUp()
    {
        selectScanSystem();
        TFormRegistry::setScanDialog(TFormRegistry::ScanDialog());
        QVERIFY(!frmMainForm::checkForScanEcu(m_main, CommonArea, true));
    }

    void calledFromAnotherThread()
    {
        selectScanSystem();
        scanAnswers({unit(100101)}, 0);
        bool answer = false;
        std::unique_ptr<QThread> worker(QThread::create(
            [&answer] { answer = frmMainForm::checkForScanEcu(nullptr, CommonArea, true); }));
        worker->start();
        // QTRY_VERIFY keeps this thread's events running, so work the worker hands over can be
        // served; a blocking wait would stall it. The answer is read only once the worker has
        // finished.
        QTRY_VERIFY(worker->isFinished());
        QVERIFY(answer);
        QCOMPARE(m_scans, 1);
        QCOMPARE(CommonArea->carDatabase.strEcuKey, QStringLiteral("NORDTEC"));
    }

    void debugArgumentInCapitals()
    {
        selectScanSystem();
        m_main->createDiagnosisThread(0);
        QVERIFY(CommonArea->pKvomThread->blDebugMode.load());
        // With the debug mode the load only opens the port.
        QTRY_VERIFY_WITH_TIMEOUT(CommonArea->pKvomThread->blSystemLoaded.load()
                                     || CommonArea->pKvomThread->iErrorCode.load() != 0,
                                 20000);
        QVERIFY(m_sim.uploadedImage().isEmpty());
        CommonArea->carDatabase.iSystemSelected = 0;
        m_main->createDiagnosisThread(0);
        QVERIFY(!CommonArea->pKvomThread->blDebugMode.load());   // a bare thread never gets it
        m_main->destroyDiagnosisThread();
    }
};

// The program's arguments carry "DEBUG" as the tester's command line would.
int main(int argc, char** argv)
{
    // QApplication gets its own argument list, while qExec keeps the original one and so does not
    // take DEBUG for a test name.
    std::vector<char*> args(argv, argv + argc);
    static char debug[] = "DEBUG";
    args.push_back(debug);
    // Counted before the closing null pointer is added: one original argument gives 2.
    // QApplication keeps a reference to the count, so it must live as long as the application.
    int count = int(args.size());
    args.push_back(nullptr);
    QApplication app(count, args.data());
    TestScanCheck test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_scancheck.moc"
