// The group choice of the demo diagnosis of system 101 on the real main
// window, the module emulator playing the demo scenario (its control unit
// offers groups of parameters and states): Return on the parameters page
// opens "Selezione snap", and leaving it by Escape asks the module nothing.
// The module keeps the group and the lists it polls, and the page keeps its
// rows. Keys go the window system's way to the window in front.

#include "core/globals.h"
#include "dialogs/tsnapform.h"
#include "link/kvomtypes.h"
#include "link/leggikvom1.h"
#include "shell/commonarea.h"
#include "sim/modulesim.h"
#include "tests/support/demoroad.h"
#include "tests/support/demosession.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/keypad.h"
#include "widgets/qgenericformmodal.h"
#include "widgets/tlicenseagreement.h"
#include "widgets/tmessagebox.h"
#include "widgets/tparameterlist.h"
#include "widgets/tselectbox.h"

#include "diagnosis/tdiagnosiform.h"

#include <QApplication>
#include <QtTest>

#include <memory>

namespace {

QStringList pageRows(const TParameterList* list)
{
    QStringList rows;
    for (int row = 0; row < list->Count(); ++row)
        rows << list->GetDescription(row).trimmed();
    return rows;
}

// The parameter and state codes the module thread holds, each with its
// poll flag.
QStringList polledLists(kvomThread* module)
{
    TparametriA parameters[TKvomCapacity::PARAMETERS];
    TstatiA states[TKvomCapacity::STATES];
    int nParameters = 0;
    int nStates = 0;
    QStringList out;
    if (module->elencoParametri(parameters, nParameters) < 0 || module->elencoStati(states, nStates) < 0)
        return {QStringLiteral("no lists")};
    for (int i = 0; i < nParameters; ++i)
        out << QStringLiteral("P%1:%2").arg(parameters[i].code).arg(parameters[i].enabled);
    for (int i = 0; i < nStates; ++i)
        out << QStringLiteral("S%1:%2").arg(states[i].code).arg(states[i].enabled);
    return out;
}

} // namespace

class TestDiagnosisGroupChoice : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        m_session.reset();
        m_boxes.clear();
    }

    void escapeOnTheGroupChoiceChangesNothing()
    {
        m_session = std::make_unique<demoroad::DemoSession>(0.05);
        if (QTest::currentTestFailed())
            return;
        // The group choice runs by keys; a parameter choice (none should
        // come) is left by Escape; other boxes are confirmed.
        QGenericFormModal::setModalAnswerer([this](QGenericFormModal* d) -> TModalAnswer {
            if (qobject_cast<TSnapForm*>(d) || qobject_cast<TLicenseAgreement*>(d))
                return {};
            if (qobject_cast<TSelectBox*>(d)) {
                ++m_parameterChoices;
                return {true, -1, 0};
            }
            if (auto* box = qobject_cast<TMessageBox*>(d))
                m_boxes << box->getTextLabel()->text().simplified();
            return {true, 1, 0};
        });
        TDiagnosiForm* diagnosis = nullptr;
        demoroad::openDiagnosis(&m_session->main, &diagnosis);
        QVERIFY(diagnosis);
        kvomThread* module = CommonArea->pKvomThread;
        QVERIFY(module);
        QCOMPARE(int(diagnosis->pages.currentPage), 1);
        TParameterList* page = diagnosis->pages.prlistPS_AreaText;
        QTRY_VERIFY_WITH_TIMEOUT(pageRows(page).contains(QStringLiteral("Apertura farfalla")), 30000);
        const QStringList rowsBefore = pageRows(page);
        const QStringList listsBefore = polledLists(module);
        const int groupBefore = m_session->sim.activeGroup();
        m_boxes.clear();
        m_parameterChoices = 0;

        bool shown = false;
        bool left = false;
        QStringList groupsOffered;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* snap = qobject_cast<TSnapForm*>(QApplication::activeModalWidget());
            if (!snap || !snap->isVisible())
                return;
            shown = true;
            if (snap->okEnabled() && !left) {
                for (int row = 0; row < snap->snapList()->Count(); ++row)
                    groupsOffered << snap->snapList()->GetDescription(row).trimmed();
                left = true;
                keypad::strike(Qt::Key_Escape);
            }
        });
        driver.start(20);
        dialogtest::ModalWatchdog watchdog;
        keypad::keyClick(diagnosis, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(left && !QApplication::activeModalWidget(), 30000);
        driver.stop();
        QVERIFY(!watchdog.fired);
        QVERIFY(shown);
        // The demo module lists three groups (it offers two of them).
        QCOMPARE(groupsOffered.size(), 3);
        QCOMPARE(m_parameterChoices, 0);

        // The module was asked nothing: its group and lists stay.
        QCOMPARE(m_session->sim.activationAnswers(), QList<int>());
        QCOMPARE(m_session->sim.activeGroup(), groupBefore);
        // The form ticks on with what the module answers afterwards.
        const int answered = module->iAnsweredSteps.load();
        QTRY_VERIFY_WITH_TIMEOUT(module->iAnsweredSteps.load() >= answered + 40
                                     && diagnosis->timerUpdateDati->isActive()
                                     && !diagnosis->session()->waitingForLists() && !QApplication::activeModalWidget(),
                                 30000);
        QCOMPARE(polledLists(module), listsBefore);
        QCOMPARE(pageRows(page), rowsBefore);
        QVERIFY2(!m_boxes.join(QLatin1Char('|')).contains(QStringLiteral("Cambio parametri")),
                 qPrintable(m_boxes.join(QLatin1Char('|'))));
    }

private:
    std::unique_ptr<demoroad::DemoSession> m_session;
    QStringList m_boxes;
    int m_parameterChoices = 0;
};

QTEST_MAIN(TestDiagnosisGroupChoice)
#include "tst_diagnosisgroupchoice.moc"
