// End to end on the demo installation: the start form's last-fifty list
// opens the report histories by keys; a saved report is opened and left
// again, the history closes back to the start form, and a road test of
// the history is replayed over it. Screens under
// build/screens/demo-history-*.png.

#include "config/treportviewform.h"
#include "core/globals.h"
#include "core/runstate.h"
#include "roadtest/troadtestform.h"
#include "demo/packer/packer.h"
#include "selection/tinitstart.h"
#include "shell/formregistry.h"
#include "shell/mainform.h"
#include "shell/tourplayer.h"
#include "tests/support/catalogues.h"
#include "tests/support/keypad.h"
#include "tests/support/demoinstall.h"
#include "tests/support/demostart.h"
#include "tests/support/formprobe.h"
#include "tests/support/testsupport.h"
#include "widgets/qgenericformmodal.h"
#include "widgets/tkeyselectlistbox.h"
#include "widgets/tmessagebox.h"
#include "widgets/ttextedit.h"

#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

class TestReportHistoryDemo : public QObject
{
    Q_OBJECT

    testsupport::DemoInstallation m_install;
    frmMainForm* m_main = nullptr;

    void shot(const char* name)
    {
        QVERIFY(TTourPlayer::grabScreen(m_main)
                    .save(testsupport::screenshotPath(QStringLiteral("demo-history-") + QLatin1String(name))));
    }

    void key(Qt::Key k, int count = 1)
    {
        for (int i = 0; i < count; ++i)
            keypad::keyClick(m_main, k);
    }

    TReportViewForm* history() const { return qobject_cast<TReportViewForm*>(m_main->reportViewForm); }

    // From the start form's main list "Ultimi 50" (a closed history leaves
    // the start form on that list), then the history's row.
    void openHistory(int row)
    {
        auto* start = qobject_cast<TInitStartForm*>(m_main->initStartForm);
        QVERIFY(start && start->isVisible());
        if (start->lstbxSelectBox->isVisible()) {
            start->lstbxSelectBox->setCurrentRow(0);
            key(Qt::Key_Down, 3);
            key(Qt::Key_Return);
        }
        QVERIFY(start->lstbxSelectBoxLast->isVisible());
        start->lstbxSelectBoxLast->setCurrentRow(0);
        key(Qt::Key_Down, row);
        key(Qt::Key_Return);
        QTRY_VERIFY(history() && history()->isVisible() && start->isHidden());
    }

    void closeHistory()
    {
        const QPointer<TReportViewForm> form(history());
        key(Qt::Key_Escape);
        QTRY_VERIFY(!form && !m_main->reportViewForm);
        QTRY_VERIFY(m_main->initStartForm && m_main->initStartForm->isVisible());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_install.enter());
        QGenericFormModal::setModalAnswerer([](QGenericFormModal*) { return TModalAnswer{true, 1, 100}; });
        demostart::openPastStartBox(&m_main);
    }

    void cleanupTestCase()
    {
        delete m_main;
        m_main = nullptr;
        a = nullptr;
        roadOn = false;
        TFormRegistry::clear();
        QGenericFormModal::setModalAnswerer(TModalAnswerer());
        m_install.leave();
    }

    void diagnosisReportAndBack()
    {
        openHistory(1);
        TReportViewForm* form = history();
        QVERIFY(form);
        // The entry without a vehicle shows its date, system and time; the
        // fuel is hidden by the demo's description.
        QCOMPARE(testsupport::rows(form->lstbxSelectBoxHistory),
                 QStringList({"05/11/26 Iniezione. VALTORO MISTRAL 1.9 JTD 85KW", "04/11/26 Iniezione. 08:02:40",
                              "02/11/26 Iniezione. AURELIA CIVETTA 1.2 1.2 8V 51KW"}));
        shot("diagnosis");

        key(Qt::Key_Return);
        QVERIFY(form->txtedReport->isVisible());
        QVERIFY(form->txtedReport->toPlainText().contains(QStringLiteral("P0100")));
        shot("report");

        // Left goes back to the list at its line; Esc closes the history.
        key(Qt::Key_Left);
        QVERIFY(form->lstbxSelectBoxHistory->isVisible());
        QCOMPARE(form->lstbxSelectBoxHistory->currentRow(), 0);
        closeHistory();
    }

    void serviceAndCheckHistories()
    {
        openHistory(2);
        // A service names no system: no lone dot before the vehicle.
        QCOMPARE(testsupport::rows(history()->lstbxSelectBoxHistory),
                 QStringList({"03/11/26 ZEFIRO ALISEO 1.0 12V 50KW"}));
        key(Qt::Key_Return);
        QVERIFY(history()->txtedReport->toPlainText().contains(QStringLiteral("Spia di servizio azzerata")));
        shot("service-report");
        closeHistory();

        openHistory(3);
        QCOMPARE(history()->listedFiles(), QStringList({"last50ck/report_c01.htm"}));
        closeHistory();
    }

    // The road-test row of the list comes only with the PC relay; its event
    // opens the same history. The replay passes the terms of use first:
    // refused, the user stays on the list; accepted, the road-test form
    // replays the recording over the history, and one Escape closes both.
    void roadTestHistoryReplaysTheRecording()
    {
        const QString agreement = strSubDirFiles + QStringLiteral("plugins/diagnosi/agreement.ini");
        QFile::remove(agreement);
        QGenericFormModal::setModalAnswerer([](QGenericFormModal*) { return TModalAnswer{true, 0, 100}; });
        m_main->initStartForm->hide();
        m_main->executeActionForEvent(QStringLiteral("onLaunchLastRoad"));
        QTRY_VERIFY(history() && history()->isVisible());
        QVERIFY(roadOn);
        QCOMPARE(testsupport::rows(history()->lstbxSelectBoxHistory).value(0),
                 QStringLiteral("05/11/2026 17:05:41 Iniezione VALTORO MISTRAL 1.9 JTD 85KW (Giro di prova in collina)"));
        QCOMPARE(testsupport::rows(history()->lstbxSelectBoxHistory).size(), 3);
        shot("road");
        history()->lstbxSelectBoxHistory->setCurrentRow(0);
        key(Qt::Key_Return);
        QCOMPARE(m_main->strRoadTestFile, QStringLiteral("rt20261105170541.dat"));
        QVERIFY(!m_main->roadTestForm);
        QVERIFY(history()->isVisible());
        QVERIFY(history()->lstbxSelectBoxHistory->isVisible());

        QVERIFY(testsupport::writeFile(agreement, "[agreement]\nagreement_read=true\n"));
        QGenericFormModal::setModalAnswerer([](QGenericFormModal*) { return TModalAnswer{true, 1, 100}; });
        key(Qt::Key_Return);
        QTRY_VERIFY(m_main->roadTestForm && m_main->roadTestForm->isVisible());
        auto* road = qobject_cast<TRoadTestForm*>(m_main->roadTestForm);
        QVERIFY(road);
        // The replay starts once the form's catalogues are in.
        QVERIFY(testsupport::cataloguesIn(road));
        QCOMPARE(road->runMode, 1);
        QVERIFY(road->chain.count() > 0);
        QVERIFY(history()->isHidden());
        shot("road-replay");

        const QPointer<TReportViewForm> form(history());
        key(Qt::Key_Escape);
        QTRY_VERIFY(!form && !m_main->roadTestForm);
        QVERIFY(!roadOn);
        QTRY_VERIFY(m_main->initStartForm->isVisible());
        shot("road-closed");
    }

    // A damaged recording chosen in the road-test history: the box names
    // it, and when it closes the history's list is on screen again with
    // the keypad, the road-test form out of sight.
    void damagedRecordingGoesBackToTheList()
    {
        const QString packed = strSubDirFiles + QStringLiteral("plugins/last10road/rt20261105170541.dat.zip");
        const QByteArray good = testsupport::readFile(packed);
        QVERIFY(!good.isEmpty());
        QVERIFY(testsupport::writeFile(packed, good.left(good.size() / 2)));
        QVERIFY(testsupport::writeFile(strSubDirFiles + QStringLiteral("plugins/diagnosi/agreement.ini"),
                                       "[agreement]\nagreement_read=true\n"));
        QStringList boxes;
        QGenericFormModal::setModalAnswerer([&boxes](QGenericFormModal* d) {
            if (auto* box = qobject_cast<TMessageBox*>(d))
                boxes << box->getTextLabel()->text().simplified();
            return TModalAnswer{true, 1, 100};
        });
        m_main->initStartForm->hide();
        m_main->executeActionForEvent(QStringLiteral("onLaunchLastRoad"));
        QTRY_VERIFY(history() && history()->isVisible());
        history()->lstbxSelectBoxHistory->setCurrentRow(0);
        key(Qt::Key_Return);
        QTRY_VERIFY2(boxes.contains(QStringLiteral("La registrazione rt20261105170541.dat.zip è danneggiata.")),
                     qPrintable(boxes.join(QLatin1Char('|'))));
        QTRY_VERIFY(history() && history()->isVisible() && history()->lstbxSelectBoxHistory->isVisible());
        QCOMPARE(history()->lstbxSelectBoxHistory->currentRow(), 0);
        QTRY_VERIFY(!m_main->roadTestForm || m_main->roadTestForm->isHidden());
        QTRY_VERIFY2(TTourPlayer::frontIs(m_main, history()->objectName()), qPrintable(TTourPlayer::frontName(m_main)));
        QWidget* keys = TTourPlayer::keypadTarget();
        QVERIFY(keys && (keys == history() || history()->isAncestorOf(keys)));
        shot("road-damaged");
        QVERIFY(testsupport::writeFile(packed, good));
        QGenericFormModal::setModalAnswerer([](QGenericFormModal*) { return TModalAnswer{true, 1, 100}; });
        const QPointer<TReportViewForm> form(history());
        key(Qt::Key_Escape);
        QTRY_VERIFY(!form);
    }
};

QTEST_MAIN(TestReportHistoryDemo)
#include "tst_reporthistorydemo.moc"
