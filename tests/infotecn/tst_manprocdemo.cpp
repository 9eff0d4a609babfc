// End to end on the demo installation with the module emulator: the
// heater of the demo test bench (system 26, variant B) is launched as the
// selection launches a diagnosis; the shell builds the manual-procedure
// form, which reopens the port on the emulator and shows the variant's
// page; Esc asks for the outcome of the function step and the close event
// takes the form and its module thread away. Screens under
// build/screens/demo-manproc-*.png.

#include "core/globals.h"
#include "core/runstate.h"
#include "infotecn/tmanprocform.h"
#include "shell/commonarea.h"
#include "shell/mainform.h"
#include "shell/tourplayer.h"
#include "tests/support/demosession.h"
#include "tests/support/demostart.h"
#include "tests/support/testsupport.h"
#include "widgets/qgenericformmodal.h"
#include "widgets/tlabel.h"
#include "widgets/tmessagebox.h"
#include "widgets/ttextedit.h"

#include <QPointer>
#include <QtTest>

#include <memory>

class TestManualProcedureDemo : public QObject
{
    Q_OBJECT

    std::unique_ptr<demoroad::DemoSession> m_session;
    QStringList m_boxes;

private slots:
    void cleanup()
    {
        m_session.reset();
        iStepFunction = 0;
        strResultFunction.clear();
        iResultSistemFunction = 0;
    }

    void heaterProcedureByTheShell()
    {
        m_session = std::make_unique<demoroad::DemoSession>(0.05);
        if (QTest::currentTestFailed())
            return;
        demostart::openPastStartBox(&m_session->main);
        if (QTest::currentTestFailed())
            return;
        frmMainForm* main = m_session->main;
        QGenericFormModal::setModalAnswerer([this](QGenericFormModal* dialog) {
            if (auto* box = qobject_cast<TMessageBox*>(dialog))
                m_boxes << box->getTextLabel()->text().simplified();
            return TModalAnswer{true, 1, 50};
        });

        // The heater TK 2 of the test bench, as the selection leaves it.
        TCarDatabase& car = CommonArea->carDatabase;
        car.strMarca = QStringLiteral("ZENIT");
        car.strModello = QStringLiteral("BANCO PROVA");
        car.strVersione = QStringLiteral("DEMO 1.6");
        car.iPlantCode = 22;
        car.strNumeroSistema = QStringLiteral("26");
        car.strVariante = QStringLiteral("B");
        car.strSettaggioMultiplexer = QStringLiteral("000F00400000");
        car.strEcuTitle1 = QStringLiteral("TERMIKA");
        car.strEcuTitle2 = QStringLiteral("riscaldatore");
        car.strEcuText147 = QStringLiteral("tk 2");
        car.iSystemSelected = 1;
        car.iCarSelected = 1;
        main->initStartForm->hide();
        main->executeActionForEvent(QStringLiteral("onSelfendrForm_launchDiagnosis"));

        auto* form = qobject_cast<TManualProcForm*>(main->functionForm);
        QVERIFY(form);
        QTRY_VERIFY(form->isVisible());
        // The port is reopened off the GUI thread; the page follows.
        QTRY_VERIFY_WITH_TIMEOUT(!form->portReopening(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!form->pageLoading(), 60000);
        QCOMPARE(form->linkState, 0);
        QVERIFY(CommonArea->pKvomThread);
        QVERIFY(!CommonArea->pKvomThread->blSystemLoaded.load());
        QVERIFY(form->textBrowser->toPlainText().contains(QStringLiteral("variante B")));
        QVERIFY(form->shownPage().endsWith(QStringLiteral("plugins/man_proc/ita/26b.htm")));
        QCOMPARE(form->pageOnScreen(), form->shownPage());
        QCOMPARE(form->lblDescrizioneImpianto->text(), QStringLiteral("Riscaldatore - TERMIKA RISCALDATORE TK 2"));
        QVERIFY(!m_boxes.contains(QStringLiteral("FILE NOT FOUND")));
        // The page lies whole inside what the form shows.
        for (QWidget* w : {static_cast<QWidget*>(form->lblDescrizioneImpianto), static_cast<QWidget*>(form->lbl_Help),
                           static_cast<QWidget*>(form->textBrowser)}) {
            const QRect inForm(w->mapTo(form, QPoint(0, 0)), w->size());
            QVERIFY2(form->rect().contains(inForm), qPrintable(w->objectName()));
        }
        QVERIFY(TTourPlayer::grabScreen(main).save(testsupport::screenshotPath(QStringLiteral("demo-manproc-page"))));

        // Inside a function step, Esc asks whether the operation succeeded.
        iStepFunction = 1;
        m_boxes.clear();
        const QPointer<TManualProcForm> watched(form);
        QTest::keyClick(main, Qt::Key_Escape);
        QCOMPARE(m_boxes, QStringList({QStringLiteral("L'operazione è andata a buon fine?")}));
        QCOMPARE(strResultFunction, QStringLiteral("OK"));
        QCOMPARE(iResultSistemFunction, 1);
        QTRY_VERIFY(!watched && !main->functionForm);
        QVERIFY(!CommonArea->pKvomThread);
    }
};

QTEST_MAIN(TestManualProcedureDemo)
#include "tst_manprocdemo.moc"
