// A box over the errors page of a diagnosis, closed by a key: the key ends
// with the box. Return reaching the errors page under it would start the
// erase of the stored errors. The demo installation with the module
// emulator, the diagnosis of system 101 entered, keys as the keypad gives
// them (each half to the widget that has the keyboard when it comes).

#include "core/globals.h"
#include "diagnosis/tdiagnosiform.h"
#include "link/leggikvom1.h"
#include "shell/commonarea.h"
#include "diagnosis/tdiagnosispages.h"
#include "shell/mainform.h"
#include "tests/link/kvominstallation.h"
#include "tests/support/demoroad.h"
#include "tests/support/demosession.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/keypad.h"
#include "widgets/qgenericformmodal.h"
#include "widgets/tmessagebox.h"
#include "widgets/tparameterlist.h"

#include <QApplication>
#include <QtTest>

#include <functional>
#include <memory>

class TestKeyRoutingDiagnosis : public QObject
{
    Q_OBJECT

    std::unique_ptr<demoroad::DemoSession> m_session;

private slots:
    void cleanup()
    {
        dialogtest::dropPendingModalActions();
        m_session.reset();
    }

    // F11, "Info", Return (and the same by Enter): the version box closes
    // on the press; its release is not the errors page's.
    void infoBoxOverErrorsPage_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
    }
    void infoBoxOverErrorsPage()
    {
        QFETCH(int, key);
        m_session = std::make_unique<demoroad::DemoSession>(0.05);
        if (QTest::currentTestFailed())
            return;
        TDiagnosiForm* diagnosis = nullptr;
        demoroad::openDiagnosis(&m_session->main, &diagnosis);
        QVERIFY(diagnosis);
        frmMainForm* main = m_session->main;

        keypad::strike(Qt::Key_Right, main);
        QTRY_COMPARE(int(diagnosis->pages.currentPage), 2);
        TParameterList* errors = diagnosis->pages.prlistER_AreaErrori;
        QTRY_VERIFY(errors->Count() > 0);
        const int errorRows = errors->Count();

        // The menu and the version box are driven by keys; any other box is
        // noted and closed.
        QList<std::function<void(QWidget*)>> drivers;
        drivers << [](QWidget*) { keypad::strikes(QList<int>(5, Qt::Key_Down) << Qt::Key_Return); };
        QString shown;
        bool closedByKey = false;
        drivers << [&shown, &closedByKey, key](QWidget* w) {
            if (auto* box = qobject_cast<TMessageBox*>(w))
                shown = box->getCaptionLabel()->text();
            keypad::strike(key);
            closedByKey = !w->isVisible();
        };
        QStringList others;
        QGenericFormModal::setModalAnswerer([&](QGenericFormModal* box) -> TModalAnswer {
            if (drivers.isEmpty()) {
                auto* message = qobject_cast<TMessageBox*>(box);
                others << (message ? message->getCaptionLabel()->text() : QString::fromLatin1(box->metaObject()->className()));
                return {true, 0, 0};
            }
            const std::function<void(QWidget*)> drive = drivers.takeFirst();
            QTimer::singleShot(0, box, [drive, box] { drive(box); });
            return {};
        });
        dialogtest::ModalWatchdog watchdog;
        keypad::strike(Qt::Key_F11, main);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(!watchdog.fired);
        QVERIFY(drivers.isEmpty());
        QCOMPARE(shown, QStringLiteral("Versione software"));
        QVERIFY(closedByKey);
        QCOMPARE(others, QStringList());
        QCOMPARE(int(diagnosis->pages.currentPage), 2);
        QCOMPARE(errors->Count(), errorRows);
    }
};

QTEST_MAIN(TestKeyRoutingDiagnosis)
#include "tst_keyroutingdiagnosis.moc"
