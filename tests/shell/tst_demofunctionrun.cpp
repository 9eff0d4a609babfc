// End to end on the demo installation with the module emulator: a service
// function run by keys from the start form through the vehicle and the
// function menu, the terms page, the connector screen and the key-on box,
// the results tree while the systems are visited, and the end of the run
// with its sounds, the key-off box and the report. Screens under
// build/screens/demo-function-*.png.

#include "core/buzzer.h"
#include "core/globals.h"
#include "link/kvomtiming.h"
#include "selection/tfunctionthread.h"
#include "selection/tscanlistviewitem.h"
#include "selection/tselfendra.h"
#include "shell/commonarea.h"
#include "shell/formregistry.h"
#include "shell/mainform.h"
#include "shell/tourplayer.h"
#include "sim/modulesim.h"
#include "tests/link/kvominstallation.h"
#include "tests/support/demoroad.h"
#include "tests/support/testsupport.h"
#include "widgets/qgenericformmodal.h"
#include "widgets/tconnector.h"
#include "widgets/tinputdata.h"
#include "widgets/tkeyselectlistbox.h"
#include "widgets/tlabel.h"
#include "widgets/tlicenseagreement.h"
#include "widgets/tmessagebox.h"
#include "widgets/ttextedit.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

class TestDemoFunctionRun : public QObject
{
    Q_OBJECT

private slots:
    void functionEntryRunsToItsReport_data();
    void functionEntryRunsToItsReport();
};

void TestDemoFunctionRun::functionEntryRunsToItsReport_data()
{
    QTest::addColumn<bool>("stopByEsc");
    QTest::newRow("to the end") << false;
    QTest::newRow("stopped by Esc") << true;
}

void TestDemoFunctionRun::functionEntryRunsToItsReport()
{
    QFETCH(bool, stopByEsc);
    TKvomTiming::setScale(0.05);
    QTemporaryDir install;
    TModuleSimulator sim;
    demoroad::startDemoModule(install, sim);
    if (QTest::currentTestFailed())
        return;
    linktest::BoardStubs stubs(install.path());
    const QString buzzer = install.filePath(QStringLiteral("buzzer"));
    QVERIFY(testsupport::writeFile(buzzer, QByteArray()));
    setBuzzerDevice(buzzer);

    frmMainForm* main = nullptr;
    demoroad::openMainWindow(&main);
    QVERIFY(main);
    const auto shot = [main](const char* name) {
        return TTourPlayer::grabScreen(main).save(
            testsupport::screenshotPath(QStringLiteral("demo-function-%1").arg(QLatin1String(name))));
    };
    demoroad::walkToSelection(main);
    if (QTest::currentTestFailed())
        return;
    auto* selection = qobject_cast<TSelFendraForm*>(main->selFendraForm);
    QVERIFY(selection);

    // The first maker, fuel, model and version, up to the function menu.
    for (int i = 0; i < 6 && selection->lstbxSelectBoxFunction->isHidden(); ++i) {
        QTest::keyClick(main, Qt::Key_Return);
        QTest::qWait(50);
    }
    QTRY_VERIFY(!selection->lstbxSelectBoxFunction->isHidden());
    QVERIFY(shot("menu"));
    // "Funzioni di servizio", then its first FUNCTION entry.
    QTest::keyClick(main, Qt::Key_Return);
    QTRY_VERIFY(selection->iFunctionMenuSel == 1);
    QVERIFY(shot("functions"));

    // Every box of the run is answered by keys or its first button; the
    // texts are kept.
    QStringList boxes;
    bool termsSeen = false;
    QGenericFormModal::setModalAnswerer([&](QGenericFormModal* dialog) {
        TModalAnswer answer;
        auto* box = qobject_cast<TMessageBox*>(dialog);
        if (!box || qobject_cast<TLicenseAgreement*>(dialog))
            return answer;
        boxes << box->getCaptionLabel()->text() + QLatin1Char('|') + box->getTextLabel()->text();
        answer.answered = true;
        answer.result = 1;
        return answer;
    });
    QString header;
    QString firstPicture;
    bool escPressed = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* page = qobject_cast<TLicenseAgreement*>(modal); page && page->isVisible()) {
            if (!termsSeen)
                shot("terms");
            termsSeen = true;
            QTest::keyClick(page, Qt::Key_Right);
            QTest::keyClick(page, Qt::Key_Return);
            return;
        }
        if (auto* input = qobject_cast<TInputData*>(modal); input && input->isVisible()) {
            boxes << QStringLiteral("input|") + input->messageLabel()->text();
            input->field()->setText(QStringLiteral("AB123CD"));
            input->btnOk_clicked(QString());
            return;
        }
        if (header.isEmpty() && selection->lwFunctionResults->isVisible()
            && selection->lblSelectionInfo1->text().contains(QLatin1Char('\n'))
            && selection->lwFunctionResults->topLevelItemCount() > 0) {
            QTreeWidgetItem* first = selection->lwFunctionResults->topLevelItem(0);
            if (first->type() == TScanListViewItem::kType) {
                header = selection->lblSelectionInfo1->text();
                firstPicture = static_cast<TScanListViewItem*>(first)->pictureName();
                shot(stopByEsc ? "esc-running" : "running");
            }
        }
        // Esc once the run shows its first system: the question is
        // answered with its first button, which stops the run.
        if (stopByEsc && !escPressed && !header.isEmpty() && !modal && !selection->blFunctionEnded) {
            escPressed = true;
            QTest::keyRelease(selection, Qt::Key_Escape);
        }
    });
    driver.start(20);

    QTest::keyClick(main, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(selection->iStep == 9 && !selection->connDC_ImageCar3d->isHidden(), 60000);
    QVERIFY(termsSeen);
    QVERIFY(testsupport::readFile(install.filePath(QStringLiteral("plugins/diagnosi/agreement.ini")))
                .contains("read=true"));
    QVERIFY(selection->pFunctionThread);
    const QString function = strMacroFunctionSel;
    QVERIFY(!function.isEmpty());
    QVERIFY(shot("connector"));

    // Return on the connector screen: the key-on box, the run, its end.
    QTest::keyClick(main, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(selection->blFunctionEnded, 120000);
    driver.stop();
    QGenericFormModal::setModalAnswerer({});

    QCOMPARE(boxes.filter(QStringLiteral("Assicurarsi di avere il quadro acceso")).size(), 1);
    QVERIFY2(header.contains(QStringLiteral("\n") + function + QStringLiteral(" 1 di ")), qPrintable(header));
    QCOMPARE(firstPicture, QStringLiteral("lente.png"));
    if (stopByEsc) {
        QVERIFY(escPressed);
        QCOMPARE(boxes.filter(function + QStringLiteral(" in corso:")).filter(QStringLiteral("terminare?")).size(), 1);
        QCOMPARE(selection->pFunctionThread->getStatus(), TFunctionThread::stStopped);
    } else {
        QCOMPARE(selection->pFunctionThread->getStatus(), TFunctionThread::stFinished);
    }
    QTRY_COMPARE(testsupport::readFile(buzzer).size(), 3 * 8);  // the sounds follow one another on the clock
    QCOMPARE(boxes.filter(QStringLiteral("Spegnere il quadro")).size(), 1);
    QVERIFY(!selection->txtedRE_AreaReport->toPlainText().isEmpty());
    QCOMPARE(selection->lblFunctionResultDescription->text(), QStringLiteral("Premere F1 per visualizzare il report"));
    QVERIFY(selection->lwFunctionResults->topLevelItemCount() > 0);
    QVERIFY(shot(stopByEsc ? "esc-ended" : "ended"));
    if (stopByEsc) {
        delete main;
        a = nullptr;
        sim.stop();
        TFormRegistry::clear();
        setBuzzerDevice(QStringLiteral("/dev/buzzer"));
        TKvomTiming::setScale(1.0);
        return;
    }
    // Every system of the plan was visited and ended with a verdict (the
    // demo scenario stores errors, hence warnings), none left unread.
    const int systems = header.section(QStringLiteral(" di "), -1).toInt();
    QVERIFY(systems > 0);
    QCOMPARE(selection->lwFunctionResults->topLevelItemCount(), systems);
    for (int i = 0; i < systems; ++i) {
        auto* system = static_cast<TScanListViewItem*>(selection->lwFunctionResults->topLevelItem(i));
        QVERIFY2(system->pictureName() == QStringLiteral("checkmark.png")
                     || system->pictureName() == QStringLiteral("warning.png"),
                 qPrintable(system->text(0) + QLatin1Char(' ') + system->pictureName()));
    }

    delete main;
    a = nullptr;
    sim.stop();
    TFormRegistry::clear();
    setBuzzerDevice(QStringLiteral("/dev/buzzer"));
    TKvomTiming::setScale(1.0);
}

QTEST_MAIN(TestDemoFunctionRun)
#include "tst_demofunctionrun.moc"
