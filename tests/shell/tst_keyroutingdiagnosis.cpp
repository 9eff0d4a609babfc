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
#include "shell/tourplayer.h"
#include "tests/link/kvominstallation.h"
#include "tests/support/demoroad.h"
#include "tests/support/demosession.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/keypad.h"
#include "widgets/qgenericformmodal.h"
#include "widgets/tmessagebox.h"
#include "widgets/tparameterlist.h"

#include <QApplication>
#include <QPointer>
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
        QVERIFY2(others.isEmpty(), qPrintable(others.join(" | ")));
        QCOMPARE(int(diagnosis->pages.currentPage), 2);
        QCOMPARE(errors->Count(), errorRows);
    }

    // A key held down over a box on the errors page, its repeats as the
    // keypad sends them: only its first press counts, and the repeats and
    // the release stay with the box. Return held over the version box
    // (closed on the press) reaching the page would start the erase;
    // Escape held over the function menu (closed at the release of a
    // repeat) reaching the form would leave the diagnosis.
    void heldKeyOverBox_data()
    {
        QTest::addColumn<QList<int>>("menuKeys");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("releaseFirst");
        const QList<int> toInfo = QList<int>(5, Qt::Key_Down) << Qt::Key_Return;
        QTest::newRow("Return over the version box") << toInfo << int(Qt::Key_Return) << false;
        QTest::newRow("Return over the version box, release first") << toInfo << int(Qt::Key_Return) << true;
        QTest::newRow("Escape over the function menu") << QList<int>() << int(Qt::Key_Escape) << false;
        QTest::newRow("Escape over the function menu, release first") << QList<int>() << int(Qt::Key_Escape) << true;
    }
    void heldKeyOverBox()
    {
        QFETCH(QList<int>, menuKeys);
        QFETCH(int, key);
        QFETCH(bool, releaseFirst);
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

        QList<std::function<void(QWidget*)>> drivers;
        bool closedByKey = false;
        const auto holdKey = [&closedByKey, key, releaseFirst](QWidget* w) {
            keypad::hold(key, 4, nullptr, releaseFirst);
            closedByKey = !w->isVisible();
        };
        if (!menuKeys.isEmpty())
            drivers << [menuKeys](QWidget*) { keypad::strikes(menuKeys); };
        drivers << holdKey;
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
        const QPointer<TDiagnosiForm> form(diagnosis);
        dialogtest::ModalWatchdog watchdog;
        keypad::strike(Qt::Key_F11, main);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(!watchdog.fired);
        QVERIFY(drivers.isEmpty());
        QVERIFY(closedByKey);
        QVERIFY2(others.isEmpty(), qPrintable(others.join(" | ")));
        // A repeat that reached the form would have begun leaving it.
        QVERIFY(form && !form->blClosing && form->isVisible());
        QCOMPARE(int(diagnosis->pages.currentPage), 2);
        QCOMPARE(errors->Count(), errorRows);
    }

    // The module dialogs of the activations page, opened by Return on their
    // row and closed by a key: the freeze frame closes on the press of
    // Return, whose release on the page would run the row again; Escape on
    // the fuel pump's dialog reaching the form would start leaving the
    // diagnosis ("Spegnere il quadro"). Boxes of the flow that follow are
    // answered as by Escape.
    void moduleDialogOverActivationsPage_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("ready");
        QTest::addColumn<QStringList>("follows");
        QTest::newRow("freeze frame, Return") << 2 << "TFreezeForm" << int(Qt::Key_Return) << QString() << QStringList();
        // Its buttons once the module asks for the key that starts the pump;
        // after it the question of every activation.
        QTest::newRow("activation, Escape")
            << 0 << "TActivationForm" << int(Qt::Key_Escape) << "Premere"
            << QStringList{QStringLiteral("TMessageBox L'operazione è andata a buon fine?")};
    }
    void moduleDialogOverActivationsPage()
    {
        QFETCH(int, row);
        QFETCH(QString, dialog);
        QFETCH(int, key);
        QFETCH(QString, ready);
        QFETCH(QStringList, follows);
        m_session = std::make_unique<demoroad::DemoSession>(0.05);
        if (QTest::currentTestFailed())
            return;
        TDiagnosiForm* diagnosis = nullptr;
        demoroad::openDiagnosis(&m_session->main, &diagnosis);
        QVERIFY(diagnosis);
        frmMainForm* main = m_session->main;
        keypad::strikes({Qt::Key_Right, Qt::Key_Right}, main);
        QTRY_COMPARE(int(diagnosis->pages.currentPage), 3);
        keypad::strikes(QList<int>(row, Qt::Key_Down), main);

        QString shown;
        bool cameUp = false;
        bool closedByKey = false;
        bool driven = false;
        QStringList others;
        QGenericFormModal::setModalAnswerer([&](QGenericFormModal* box) -> TModalAnswer {
            const QString name = QString::fromLatin1(box->metaObject()->className());
            if (!driven && name == dialog) {
                driven = true;
                QTimer::singleShot(0, box, [&, box, name] {
                    shown = name;
                    // Once the dialog is up and running; only a hang ends
                    // the wait, and then no key goes to a dialog not seen.
                    cameUp = QTest::qWaitFor(
                        [box, ready] { return box->isVisible() && (ready.isEmpty() || TTourPlayer::screenShowsText(ready)); },
                        30000);
                    if (!cameUp)
                        return;
                    keypad::strike(key);
                    // A module dialog may end its exchange first; only a
                    // hang ends the wait.
                    const QPointer<QGenericFormModal> open(box);
                    closedByKey = QTest::qWaitFor([open] { return !open || !open->isVisible(); }, 30000);
                });
                return {};
            }
            auto* message = qobject_cast<TMessageBox*>(box);
            others << name + QLatin1Char(' ')
                    + (message ? message->getTextLabel()->text().simplified() : QString());
            return {true, 0, 0};
        });
        dialogtest::ModalWatchdog watchdog;
        keypad::strike(Qt::Key_Return, main);
        QTRY_VERIFY(driven && !QApplication::activeModalWidget());
        QVERIFY(!watchdog.fired);
        QCOMPARE(shown, dialog);
        QVERIFY2(cameUp, "the dialog never showed what it is ready with");
        QVERIFY(closedByKey);
        QCOMPARE(others.join(" | "), follows.join(" | "));
        QVERIFY(main->diagnosiForm && diagnosis->isVisible());
        QCOMPARE(int(diagnosis->pages.currentPage), 3);
    }
};

QTEST_MAIN(TestKeyRoutingDiagnosis)
#include "tst_keyroutingdiagnosis.moc"
