// End to end on the demo installation with the module emulator: a service
// function run by keys from the start form through the vehicle and the
// function menu, the terms page, the connector screen and the key-on box,
// the results tree while the systems are visited, and the end of the run
// with its sounds, the key-off box and the report; and the same run left
// half-way by a module that dies. Screens under
// build/screens/demo-function-*.png.

#include "core/buzzer.h"
#include "core/globals.h"
#include "link/kvomtiming.h"
#include "selection/tfunctionthread.h"
#include "selection/tscanlistviewitem.h"
#include "selection/tselfendra.h"
#include "services/pokayoke_types.h"
#include "shell/commonarea.h"
#include "shell/formregistry.h"
#include "shell/mainform.h"
#include "shell/tourplayer.h"
#include "sim/modulesim.h"
#include "tests/link/kvominstallation.h"
#include "tests/support/demoroad.h"
#include "tests/support/keypad.h"
#include "tests/support/demosession.h"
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

#include <memory>

namespace {

// What the driver saw of the run.
struct Seen
{
    bool termsSeen = false;
    bool escPressed = false;
    QString header;
    QString firstPicture;
};

} // namespace

class TestDemoFunctionRun : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void functionEntryRunsToItsReport_data();
    void functionEntryRunsToItsReport();

private:
    static void checkModuleGone(TSelFendraForm* selection);
    std::unique_ptr<demoroad::DemoSession> m_session;
    // The driver and the answerer see the run through these; they live as
    // long as the session, so nothing they reach goes before they stop.
    std::unique_ptr<QTimer> m_driver;
    std::unique_ptr<QTimer> m_watchdog;
    QStringList m_boxes;
};

void TestDemoFunctionRun::cleanup()
{
    m_watchdog.reset();
    m_driver.reset();
    m_session.reset();
    m_boxes.clear();
    setBuzzerDevice(QStringLiteral("/dev/buzzer"));
}

void TestDemoFunctionRun::functionEntryRunsToItsReport_data()
{
    QTest::addColumn<bool>("stopByEsc");
    QTest::addColumn<QList<int>>("downs");
    QTest::addColumn<QByteArray>("moduleGone");
    // The first maker, fuel, model and version.
    QTest::newRow("to the end") << false << QList<int>() << QByteArray();
    QTest::newRow("stopped by Esc") << true << QList<int>() << QByteArray();
    // VALTORO, diesel, MISTRAL, 1.9 JTD 85KW: the module dies (its process
    // killed) a few status answers into the link of the first DT 16C engine
    // unit, after the DT 15C unit's image was refused.
    QTest::newRow("module gone") << false << QList<int>{1, 1, 0, 0}
                                 << QByteArray("\n[system 111 link]\nvanish_after=4\n");
}

void TestDemoFunctionRun::functionEntryRunsToItsReport()
{
    QFETCH(bool, stopByEsc);
    QFETCH(QList<int>, downs);
    QFETCH(QByteArray, moduleGone);
    // The module's waits, the service-function thread's and the form's
    // hand-overs to the thread all follow the time scale; a fifth of the
    // real time leaves a busy machine room to let the thread look at a unit
    // before the module ends its function.
    m_session = std::make_unique<demoroad::DemoSession>(0.2);
    if (QTest::currentTestFailed())
        return;
    if (!moduleGone.isEmpty()) {
        TSimScenario scenario;
        QString error;
        const QByteArray text =
            testsupport::readFile(testsupport::sourcePath(QStringLiteral("demo/kvom/module.ini"))) + moduleGone;
        QVERIFY2(TSimScenario::parse(text, scenario, &error), qPrintable(error));
        m_session->sim.setScenario(scenario);
    }
    const QTemporaryDir& install = m_session->install;
    const QString buzzer = install.filePath(QStringLiteral("buzzer"));
    QVERIFY(testsupport::writeFile(buzzer, QByteArray()));
    setBuzzerDevice(buzzer);

    // A box nobody answers would hold the walk inside its own loop, where no
    // check can end it: well before the test's time limit such boxes are
    // closed, and the check waiting behind them fails.
    m_watchdog = std::make_unique<QTimer>();
    m_watchdog->setSingleShot(true);
    QObject::connect(m_watchdog.get(), &QTimer::timeout, [] {
        for (int i = 0; i < 5; ++i) {
            if (QWidget* w = QApplication::activeModalWidget())
                w->close();
        }
    });
    m_watchdog->start(200000);

    demoroad::openMainWindow(&m_session->main);
    frmMainForm* main = m_session->main;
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

    // The maker, fuel, model and version, up to the function menu: each
    // Return waits for the list it opens before the next one.
    for (int i = 0; i < 6 && selection->lstbxSelectBoxFunction->isHidden(); ++i) {
        const int before = selection->iStep;
        for (int k = 0; k < downs.value(i); ++k)
            keypad::keyClick(main, Qt::Key_Down);
        keypad::keyClick(main, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!selection->lstbxSelectBoxFunction->isHidden() || selection->iStep != before,
                                 30000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!selection->lstbxSelectBoxFunction->isHidden(), 30000);
    QVERIFY(shot("menu"));
    // "Funzioni di servizio", then its first FUNCTION entry.
    keypad::keyClick(main, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(selection->iFunctionMenuSel == 1, 30000);
    QVERIFY(shot("functions"));

    // Every box of the run is answered by keys or its first button; the
    // texts are kept.
    QStringList& boxes = m_boxes;
    QGenericFormModal::setModalAnswerer([&boxes](QGenericFormModal* dialog) {
        TModalAnswer answer;
        auto* box = qobject_cast<TMessageBox*>(dialog);
        if (!box || qobject_cast<TLicenseAgreement*>(dialog))
            return answer;
        boxes << box->getCaptionLabel()->text() + QLatin1Char('|') + box->getTextLabel()->text();
        answer.answered = true;
        answer.result = 1;
        return answer;
    });
    auto seen = std::make_shared<Seen>();
    m_driver = std::make_unique<QTimer>();
    QObject::connect(m_driver.get(), &QTimer::timeout, [seen, &boxes, selection, shot, stopByEsc] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* page = qobject_cast<TLicenseAgreement*>(modal); page && page->isVisible()) {
            if (!seen->termsSeen)
                shot("terms");
            seen->termsSeen = true;
            keypad::keyClick(page, Qt::Key_Right);
            keypad::keyClick(page, Qt::Key_Return);
            return;
        }
        if (auto* input = qobject_cast<TInputData*>(modal); input && input->isVisible()) {
            boxes << QStringLiteral("input|") + input->messageLabel()->text();
            input->field()->setText(QStringLiteral("AB123CD"));
            input->btnOk_clicked(QString());
            return;
        }
        if (seen->header.isEmpty() && selection->lwFunctionResults->isVisible()
            && selection->lblSelectionInfo1->text().contains(QLatin1Char('\n'))
            && selection->lwFunctionResults->topLevelItemCount() > 0) {
            QTreeWidgetItem* first = selection->lwFunctionResults->topLevelItem(0);
            if (first->type() == TScanListViewItem::kType) {
                seen->header = selection->lblSelectionInfo1->text();
                seen->firstPicture = static_cast<TScanListViewItem*>(first)->pictureName();
                shot(stopByEsc ? "esc-running" : "running");
            }
        }
        // Esc once the run shows its first system: the question is
        // answered with its first button, which stops the run.
        if (stopByEsc && !seen->escPressed && !seen->header.isEmpty() && !modal && !selection->blFunctionEnded) {
            seen->escPressed = true;
            keypad::keyRelease(selection, Qt::Key_Escape);
        }
    });
    m_driver->start(20);

    keypad::keyClick(main, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(selection->iStep == 9 && !selection->connDC_ImageCar3d->isHidden(), 60000);
    QVERIFY(seen->termsSeen);
    QVERIFY(testsupport::readFile(install.filePath(QStringLiteral("plugins/diagnosi/agreement.ini")))
                .contains("read=true"));
    QVERIFY(selection->pFunctionThread);
    const QString function = strMacroFunctionSel;
    QVERIFY(!function.isEmpty());
    QVERIFY(shot("connector"));

    // Return on the connector screen: the key-on box, the run, its end.
    keypad::keyClick(main, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(selection->blFunctionEnded, 120000);
    m_driver->stop();

    const QString header = seen->header;
    QCOMPARE(boxes.filter(QStringLiteral("Assicurarsi di avere il quadro acceso")).size(), 1);
    QVERIFY2(header.contains(QStringLiteral("\n") + function + QStringLiteral(" 1 di ")), qPrintable(header));
    QCOMPARE(seen->firstPicture, QStringLiteral("lente.png"));
    if (stopByEsc) {
        QVERIFY(seen->escPressed);
        QCOMPARE(boxes.filter(function + QStringLiteral(" in corso:")).filter(QStringLiteral("terminare?")).size(), 1);
        QCOMPARE(selection->pFunctionThread->getStatus(), TFunctionThread::stStopped);
    } else {
        QCOMPARE(selection->pFunctionThread->getStatus(), TFunctionThread::stFinished);
    }
    QTRY_COMPARE(testsupport::readFile(buzzer).size(), 3 * 8);  // the sounds follow one another on the clock
    QCOMPARE(boxes.filter(QStringLiteral("Spegnere il quadro")).size(), 1);
    QVERIFY(!selection->txtedRE_AreaReport->toPlainText().isEmpty());
    // What the run did stays readable over the report's hint.
    const QStringList line = selection->lblFunctionResultDescription->text().split(QLatin1Char('\n'));
    QCOMPARE(line.size(), 2);
    QVERIFY2(line.first().startsWith(QStringLiteral("Centraline eseguite: "))
                 || line.first() == QStringLiteral("Nessuna operazione eseguita"),
             qPrintable(line.first()));
    QCOMPARE(line.last(), QStringLiteral("Premere F1 per visualizzare il report"));
    QVERIFY(selection->lwFunctionResults->topLevelItemCount() > 0);
    QVERIFY(shot(stopByEsc ? "esc-ended" : moduleGone.isEmpty() ? "ended" : "gone-ended"));
    if (stopByEsc)
        return;
    if (!moduleGone.isEmpty()) {
        QVERIFY(m_session->sim.vanished());
        checkModuleGone(selection);
        return;
    }
    // Every system of the plan was visited and ended with a verdict (the
    // demo scenario stores errors, hence warnings), none left unread.
    const int systems = header.section(QStringLiteral(" di "), -1).toInt();
    QVERIFY(systems > 0);
    QCOMPARE(selection->lwFunctionResults->topLevelItemCount(), systems);
    for (int i = 0; i < systems; ++i) {
        auto* system = static_cast<TScanListViewItem*>(selection->lwFunctionResults->topLevelItem(i));
        // A system without a verdict names the result of each of its units.
        QString units;
        for (int k = 0; k < system->childCount(); ++k) {
            auto* unit = static_cast<TScanListViewItem*>(system->child(k));
            units += QStringLiteral(" [%1: %2]").arg(unit->text(0)).arg(unit->pScanEcu ? unit->pScanEcu->iResult.load() : -1);
        }
        QVERIFY2(system->pictureName() == QStringLiteral("checkmark.png")
                     || system->pictureName() == QStringLiteral("warning.png"),
                 qPrintable(system->text(0) + QLatin1Char(' ') + system->pictureName() + units));
    }
}

// The run the module left half-way: no system and no unit that was not read
// shows a check mark, and the report says of each unit what became of it.
void TestDemoFunctionRun::checkModuleGone(TSelFendraForm* selection)
{
    QTreeWidget* tree = selection->lwFunctionResults;
    QStringList seen;
    TScanListViewItem* injection = nullptr;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        auto* system = static_cast<TScanListViewItem*>(tree->topLevelItem(i));
        seen << system->text(0) + QLatin1Char(' ') + system->pictureName();
        if (system->pScanPlant && system->pScanPlant->plantNumber() == 1)
            injection = system;
        for (int k = 0; k < system->childCount(); ++k) {
            auto* unit = static_cast<TScanListViewItem*>(system->child(k));
            seen << QStringLiteral("  ") + unit->text(0) + QLatin1Char(' ') + unit->pictureName() + QLatin1Char(' ')
                        + (unit->pScanEcu ? unit->pScanEcu->resultAsString() : QString());
        }
    }
    const QString all = seen.join(QLatin1Char('\n'));
    QVERIFY2(injection && injection->childCount() == 4, qPrintable(all));
    // The DT 15C image refused, the first DT 16C unit lost, the two others
    // never reached: the system has no verdict, and neither has any unit.
    QVERIFY2(injection->pictureName() == QStringLiteral("questionmark.png"), qPrintable(all));
    const QStringList results = {QStringLiteral("NOT recognized"), QStringLiteral("no answer"),
                                 QStringLiteral("Not checked"), QStringLiteral("Not checked")};
    for (int k = 0; k < 4; ++k) {
        auto* unit = static_cast<TScanListViewItem*>(injection->child(k));
        QVERIFY2(unit->pictureName() == QStringLiteral("questionmark.png"), qPrintable(all));
        QVERIFY2(unit->pScanEcu && unit->pScanEcu->resultAsString() == results.at(k), qPrintable(all));
    }
    QVERIFY2(!all.contains(QStringLiteral("checkmark.png")), qPrintable(all));
    const QString report = selection->txtedRE_AreaReport->toPlainText();
    // The report speaks the session's language: Italian here.
    QVERIFY2(!report.contains(QStringLiteral("already checked")) && !report.contains(QStringLiteral("Già verificato")),
             qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral(":Non verificato")) && report.contains(QStringLiteral(":Nessuna risposta")),
             qPrintable(report));
    QVERIFY2(!report.contains(QStringLiteral(":Not checked")) && !report.contains(QStringLiteral(":no answer")),
             qPrintable(report));
}

QTEST_MAIN(TestDemoFunctionRun)
#include "tst_demofunctionrun.moc"
