// Keys given right after the key that leaves a screen, on the demo main
// window, as the window system gives them: the screen the leaving leads to
// takes them, as it takes them given later. Left by Escape: the report
// history (back to the start form), a road test replayed from it after F3
// and F7 (back to the start form, the history along), the settings editor
// opened over the start form. F11 given then opens the function menu over
// the start form: never over the screen that is ending, and never lost in it.

#include "config/tconfigform.h"
#include "config/treportviewform.h"
#include "core/globals.h"
#include "core/runstate.h"
#include "roadtest/troadtestform.h"
#include "selection/tinitstart.h"
#include "shell/formregistry.h"
#include "shell/mainform.h"
#include "tests/support/catalogues.h"
#include "tests/support/demoinstall.h"
#include "tests/support/demostart.h"
#include "tests/support/platformkeypad.h"
#include "tests/support/testsupport.h"
#include "widgets/qgenericformmodal.h"
#include "widgets/tkeyselectlistbox.h"
#include "widgets/tselectbox.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QtTest>

class TestLeavingKeys : public QObject
{
    Q_OBJECT

    testsupport::DemoInstallation m_install;
    frmMainForm* m_main = nullptr;
    // The form in front each time the function menu opened.
    QList<QPointer<QGenericForm>> m_menusOver;

    TReportViewForm* history() const { return qobject_cast<TReportViewForm*>(m_main->reportViewForm); }

    // The road tests' history over the start form, as its row of the
    // last-fifty list opens it (the row comes only with the PC relay).
    void openRoadHistory()
    {
        m_main->initStartForm->hide();
        m_main->executeActionForEvent(QStringLiteral("onLaunchLastRoad"));
        QTRY_VERIFY(history() && history()->isVisible() && m_main->keyForm() == history());
        QVERIFY(roadOn);
    }

    // The first recording of the history replayed, F3 and F7 given on it.
    void openReplay()
    {
        QVERIFY(testsupport::writeFile(strSubDirFiles + QStringLiteral("plugins/diagnosi/agreement.ini"),
                                       "[agreement]\nagreement_read=true\n"));
        openRoadHistory();
        if (QTest::currentTestFailed())
            return;
        history()->lstbxSelectBoxHistory->setCurrentRow(0);
        platformkeypad::strike(Qt::Key_Return);
        QTRY_VERIFY(m_main->roadTestForm && m_main->roadTestForm->isVisible()
                    && m_main->keyForm() == m_main->roadTestForm);
        auto* road = qobject_cast<TRoadTestForm*>(m_main->roadTestForm);
        QVERIFY(testsupport::cataloguesIn(road));
        platformkeypad::strikes({Qt::Key_F3, Qt::Key_F7});
        QVERIFY(road->errorsShown);
    }

    void openEditor()
    {
        m_main->executeActionForEvent(QStringLiteral("onLaunchConfig"));
        QTRY_VERIFY(m_main->configForm && m_main->configForm->isVisible() && m_main->keyForm() == m_main->configForm
                    && !QApplication::activeModalWidget());
    }

private slots:
    void init()
    {
        QVERIFY(m_install.enter());
        m_menusOver.clear();
        QGenericFormModal::setModalAnswerer([](QGenericFormModal*) { return TModalAnswer{true, 1, 100}; });
        demostart::openPastStartBox(&m_main);
        QVERIFY(m_main);
        QTRY_VERIFY(m_main->initStartForm && m_main->keyForm() == m_main->initStartForm);
        // The function menu notes the form in front and closes unchosen.
        QGenericFormModal::setModalAnswerer([this](QGenericFormModal* box) -> TModalAnswer {
            if (qobject_cast<TSystemSelectBox*>(box)) {
                m_menusOver << m_main->keyForm();
                return {true, -1, 0};
            }
            return {true, 1, 0};
        });
    }

    void cleanup()
    {
        delete m_main;
        m_main = nullptr;
        a = nullptr;
        roadOn = false;
        TFormRegistry::clear();
        QGenericFormModal::setModalAnswerer(TModalAnswerer());
        m_install.leave();
    }

    // Escape, then F11: given slowly, right after each other, and queued
    // together while the program is busy, F11's menu opens once, over the
    // start form, the screen left gone.
    void f11AfterEscapeOpensTheMenuOverTheStartForm_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("how");
        for (const char* screen : {"history", "replay", "editor"})
            for (const char* how : {"slowly", "one after the other", "queued"})
                QTest::newRow(QByteArray(screen) + ", " + how) << QString::fromLatin1(screen) << QString::fromLatin1(how);
    }
    void f11AfterEscapeOpensTheMenuOverTheStartForm()
    {
        QFETCH(QString, screen);
        QFETCH(QString, how);
        QPointer<QGenericForm> left;
        if (screen == QLatin1String("history")) {
            openRoadHistory();
            left = m_main->reportViewForm;
        } else if (screen == QLatin1String("replay")) {
            openReplay();
            left = m_main->roadTestForm;
        } else {
            openEditor();
            left = m_main->configForm;
        }
        if (QTest::currentTestFailed())
            return;
        QVERIFY(left);

        if (how == QLatin1String("slowly")) {
            platformkeypad::strike(Qt::Key_Escape);
            QTRY_VERIFY(!left && m_main->keyForm() == m_main->initStartForm);
            platformkeypad::strike(Qt::Key_F11);
        } else if (how == QLatin1String("queued")) {
            platformkeypad::strikesQueued({Qt::Key_Escape, Qt::Key_F11});
        } else {
            platformkeypad::strikes({Qt::Key_Escape, Qt::Key_F11});
        }
        QTRY_VERIFY(!left && !m_main->reportViewForm && !m_main->roadTestForm && !m_main->configForm);
        QTRY_VERIFY(m_main->initStartForm->isVisible() && m_main->keyForm() == m_main->initStartForm);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(m_menusOver.size(), 1);
        QCOMPARE(m_menusOver.value(0).data(), m_main->initStartForm);
        QVERIFY(!roadOn);
    }
};

QTEST_MAIN(TestLeavingKeys)
#include "tst_leavingkeys.moc"
