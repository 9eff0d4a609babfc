// A service function whose report could not be filed, on the real main
// window of the demo installation with the module emulator, by keys: the
// run's results with "Report non salvato: premere F1 per riprovare" are the
// run's only record. Escape, or F11 and "Inizio", asks whether to leave
// without the report; Escape on the question keeps the results and F1 tries
// the report again, Return alone gives them up.

#include "core/globals.h"
#include "link/kvomtiming.h"
#include "selection/tfunctionthread.h"
#include "selection/tselfendra.h"
#include "services/last50index.h"
#include "shell/mainform.h"
#include "shell/tourplayer.h"
#include "sim/modulesim.h"
#include "tests/support/demoroad.h"
#include "tests/support/demosession.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/keypad.h"
#include "tests/support/testsupport.h"
#include "widgets/qgenericformmodal.h"
#include "widgets/tconnector.h"
#include "widgets/tinputdata.h"
#include "widgets/tlabel.h"
#include "widgets/tlicenseagreement.h"
#include "widgets/tmessagebox.h"
#include "widgets/tselectbox.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

const QString kLeaveQuestion = QStringLiteral("Uscire senza salvare il report?");
const QString kRetryHint = QStringLiteral("Report non salvato: premere F1 per riprovare");

} // namespace

class TestFunctionReportLeave : public QObject
{
    Q_OBJECT

    std::unique_ptr<demoroad::DemoSession> m_session;
    std::unique_ptr<QTimer> m_driver;
    std::unique_ptr<QTimer> m_watchdog;
    QStringList m_boxes;        // every message box the run showed
    QList<int> m_answers;       // keys for the leave question, in turn
    int m_questions = 0;        // leave questions seen

    // The demo's first service function run to its end by keys, its report
    // folder taken by a file, so that the report cannot be filed.
    TSelFendraForm* runToUnsavedReport()
    {
        m_session = std::make_unique<demoroad::DemoSession>(0.2);
        if (QTest::currentTestFailed())
            return nullptr;
        // A box nobody answers would hold the walk inside its own loop.
        m_watchdog = std::make_unique<QTimer>();
        m_watchdog->setSingleShot(true);
        QObject::connect(m_watchdog.get(), &QTimer::timeout, [] {
            for (int i = 0; i < 5; ++i)
                if (QWidget* w = QApplication::activeModalWidget())
                    w->close();
        });
        m_watchdog->start(200000);

        demoroad::openMainWindow(&m_session->main);
        frmMainForm* main = m_session->main;
        if (!main)
            return nullptr;
        demoroad::walkToSelection(main);
        if (QTest::currentTestFailed())
            return nullptr;
        auto* selection = qobject_cast<TSelFendraForm*>(main->selFendraForm);
        if (!selection)
            return nullptr;
        for (int i = 0; i < 6 && selection->lstbxSelectBoxFunction->isHidden(); ++i) {
            const int before = selection->iStep;
            keypad::strike(Qt::Key_Return, main);
            [&] {
                QTRY_VERIFY_WITH_TIMEOUT(!selection->lstbxSelectBoxFunction->isHidden() || selection->iStep != before,
                                         30000);
            }();
        }
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!selection->lstbxSelectBoxFunction->isHidden(), 30000); }();
        if (QTest::currentTestFailed())
            return nullptr;
        keypad::strike(Qt::Key_Return, main);   // "Funzioni di servizio"
        [&] { QTRY_VERIFY_WITH_TIMEOUT(selection->iFunctionMenuSel == 1, 30000); }();
        if (QTest::currentTestFailed())
            return nullptr;

        // Message boxes are answered by their first button and noted, but
        // the leave question, which the driver answers by keys.
        QGenericFormModal::setModalAnswerer([this](QGenericFormModal* dialog) {
            TModalAnswer answer;
            auto* box = qobject_cast<TMessageBox*>(dialog);
            if (!box || qobject_cast<TLicenseAgreement*>(dialog) || qobject_cast<TSelectBox*>(dialog)
                || box->objectName() == QLatin1String("reportLeaveUnsaved"))
                return answer;
            m_boxes << box->getTextLabel()->text().simplified();
            answer.answered = true;
            answer.result = 1;
            return answer;
        });
        m_driver = std::make_unique<QTimer>();
        QObject::connect(m_driver.get(), &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            if (auto* page = qobject_cast<TLicenseAgreement*>(modal)) {
                keypad::keyClick(page, Qt::Key_Right);
                keypad::keyClick(page, Qt::Key_Return);
            } else if (auto* input = qobject_cast<TInputData*>(modal)) {
                input->field()->setText(QStringLiteral("AB123CD"));
                input->btnOk_clicked(QString());
            } else if (auto* menu = qobject_cast<TSystemSelectBox*>(modal)) {
                // The function menu opens on "Inizio".
                if (menu->lstbxItems->Selected() == 0)
                    keypad::keyClick(menu, Qt::Key_Return);
            } else if (modal->objectName() == QLatin1String("reportLeaveUnsaved")) {
                ++m_questions;
                keypad::keyClick(modal, m_answers.isEmpty() ? int(Qt::Key_Escape) : m_answers.takeFirst());
            }
        });
        m_driver->start(50);

        keypad::strike(Qt::Key_Return, main);
        [&] { QTRY_VERIFY_WITH_TIMEOUT(selection->iStep == 9 && !selection->connDC_ImageCar3d->isHidden(), 60000); }();
        if (QTest::currentTestFailed())
            return nullptr;
        const QString folder = TLast50Index::reportFolder(TLast50Index::kindOfFunction(iFunctionSel));
        QDir(folder).removeRecursively();
        if (!testsupport::writeFile(folder.chopped(1), "not a folder"))
            return nullptr;
        keypad::strike(Qt::Key_Return, main);
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(selection->blFunctionEnded && !QApplication::activeModalWidget()
                                         && selection->lblFunctionResultDescription->text().endsWith(kRetryHint),
                                     120000);
        }();
        if (QTest::currentTestFailed())
            return nullptr;
        return selection;
    }

    // The question, or the key that would ask it.
    void leave(bool byHome)
    {
        if (byHome)
            keypad::strike(Qt::Key_F11, m_session->main);
        else
            keypad::strike(Qt::Key_Escape, m_session->main);
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }

private slots:
    void cleanup()
    {
        m_watchdog.reset();
        m_driver.reset();
        dialogtest::dropPendingModalActions();
        m_session.reset();
        m_boxes.clear();
        m_answers.clear();
        m_questions = 0;
    }

    void leavingAsksFirst_data()
    {
        QTest::addColumn<bool>("byHome");
        QTest::newRow("Escape") << false;
        QTest::newRow("F11, Inizio") << true;
    }
    void leavingAsksFirst()
    {
        QFETCH(bool, byHome);
        TSelFendraForm* selection = runToUnsavedReport();
        QVERIFY(selection);
        frmMainForm* main = m_session->main;
        QTreeWidget* results = selection->lwFunctionResults;
        const int rows = results->topLevelItemCount();
        QVERIFY(rows > 0);
        const int failures = m_boxes.size();
        QVERIFY(failures > 0);

        // Escape on the question: the results and their report stay.
        m_answers = {Qt::Key_Escape};
        leave(byHome);
        QCOMPARE(m_questions, 1);
        QVERIFY(selection->isVisible());
        QVERIFY(!results->isHidden());
        QCOMPARE(results->topLevelItemCount(), rows);
        QVERIFY(selection->lblFunctionResultDescription->text().endsWith(QLatin1Char('\n') + kRetryHint));
        QVERIFY(selection->reportUnsaved());
        QVERIFY(main->initStartForm->isHidden());
        QVERIFY(TTourPlayer::grabScreen(main).save(testsupport::screenshotPath(
            QStringLiteral("function-report-kept-%1").arg(byHome ? QStringLiteral("home") : QStringLiteral("esc")))));

        // F1 still files it again: the folder still a file, the same box.
        keypad::strike(Qt::Key_F1, main);
        QTRY_COMPARE(m_boxes.size(), failures + 1);
        QVERIFY2(m_boxes.last().contains(QStringLiteral("non è stato salvato")), qPrintable(m_boxes.last()));
        QVERIFY(!results->isHidden());

        // Return gives them up.
        m_answers = {Qt::Key_Return};
        leave(byHome);
        QCOMPARE(m_questions, 2);
        QVERIFY(!selection->reportUnsaved());
        if (byHome) {
            QTRY_VERIFY(main->initStartForm->isVisible());
            QVERIFY(!selection->isVisible());
        } else {
            QVERIFY(results->isHidden());
            QVERIFY(!selection->lstbxSelectBoxFunction->isHidden());
        }
        QCOMPARE(m_boxes.size(), failures + 1);
    }
};

QTEST_MAIN(TestFunctionReportLeave)
#include "tst_functionreportleave.moc"
