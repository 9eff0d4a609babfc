// The demo group choice and freeze frame of system 101 on the diagnosis
// form, opened by the form's verbs and answered by keys, with the module
// emulator playing the demo scenario: a change of group, a group the
// module refuses, Cancel restoring the last group, and the freeze frame of
// P0420. Screens of every state under
// build/screens/.

#include "core/globals.h"
#include "demo/packer/packer.h"
#include "dialogs/tactivationform.h"
#include "dialogs/tfreezeform.h"
#include "dialogs/tsnapform.h"
#include "link/kvomtiming.h"
#include "link/leggikvom1.h"
#include "shell/commonarea.h"
#include "shell/formregistry.h"
#include "shell/mainform.h"
#include "shell/startup.h"
#include "shell/tourplayer.h"
#include "sim/modulesim.h"
#include "tests/link/kvominstallation.h"
#include "tests/support/demoroad.h"
#include "tests/support/demosession.h"
#include "tests/support/testsupport.h"
#include "widgets/qgenericformmodal.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tlicenseagreement.h"
#include "widgets/tparameterlist.h"

#include "diagnosis/tdiagnosiform.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

using demoroad::Step;

void key(QWidget* w, Qt::Key k)
{
    QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, k);
}

QStringList rows(const TParameterList* list)
{
    QStringList out;
    for (int i = 0; i < list->Count(); ++i)
        out.append(list->GetDescription(i).trimmed());
    return out;
}

} // namespace

class TestDiagnosisSnap : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void groupChoiceAndFreezeFrameByKeys();

private:
    // Runs the verb on the diagnosis form and plays the steps while the
    // dialog it opens runs; true when every step ran and it closed.
    bool play(TDiagnosiForm* form, const QString& verb, const QList<Step>& steps);
    bool shot(const char* name);

    std::unique_ptr<demoroad::DemoSession> m_session;
};

bool TestDiagnosisSnap::shot(const char* name)
{
    QApplication::processEvents();
    return TTourPlayer::grabScreen(m_session->main).save(testsupport::screenshotPath(QLatin1String(name)));
}

bool TestDiagnosisSnap::play(TDiagnosiForm* form, const QString& verb, const QList<Step>& steps)
{
    return demoroad::playDialog([form, verb] { form->executeAction(verb); }, steps);
}

void TestDiagnosisSnap::cleanup()
{
    m_session.reset();
}

void TestDiagnosisSnap::groupChoiceAndFreezeFrameByKeys()
{
    m_session = std::make_unique<demoroad::DemoSession>(0.05);
    if (QTest::currentTestFailed())
        return;
    const QTemporaryDir& install = m_session->install;
    TModuleSimulator& sim = m_session->sim;
    QVERIFY(QFile::exists(install.filePath(QStringLiteral("plugins/text/sys_sae.ini"))));

    QGenericFormModal::setModalAnswerer([](QGenericFormModal* d) -> TModalAnswer {
        if (qobject_cast<TSnapForm*>(d) || qobject_cast<TFreezeForm*>(d) || qobject_cast<TActivationForm*>(d)
            || qobject_cast<TLicenseAgreement*>(d))
            return {};
        return {true, 1, 0};
    });

    TDiagnosiForm* diagnosis = nullptr;
    demoroad::openDiagnosis(&m_session->main, &diagnosis);
    QVERIFY(diagnosis);

    // The group choice is activation 4 of system 101, the freeze frame 5.
    // Group 2, then the third group (refused), then back to group 2: OK.
    TSnapForm* snap = nullptr;
    auto snapOpen = [&] {
        snap = qobject_cast<TSnapForm*>(QApplication::activeModalWidget());
        return snap && snap->isVisible();
    };
    QStringList groups, firstItems;
    QVERIFY(play(diagnosis, QStringLiteral("sceltagruppo(4)"), {
        {snapOpen, [&] { QVERIFY(shot("demo-snap-starting")); }},
        {[&] { return snap->okEnabled(); },
         [&] {
             groups = rows(snap->snapList());
             firstItems = rows(snap->parameterList());
             QVERIFY(shot("demo-snap-choosing"));
             key(snap, Qt::Key_Down);
             QVERIFY(shot("demo-snap-changing"));
         }},
        {[&] { return snap->okEnabled(); },
         [&] {
             QCOMPARE(rows(snap->parameterList()),
                      (QStringList{"Apertura farfalla", "Climatizzatore", "Spia avaria"}));
             key(snap, Qt::Key_Down);
         }},
        {[&] { return snap->snapList()->Selectable() == 1 && !snap->okEnabled(); },
         [&] {
             QCOMPARE(snap->parameterList()->Count(), 2);
             QVERIFY(shot("demo-snap-unavailable"));
             key(snap, Qt::Key_Up);
         }},
        {[&] { return snap->okEnabled(); }, [&] { key(snap, Qt::Key_Return); }},
    }));
    QCOMPARE(groups, (QStringList{"Motore", "Acceleratore e clima", "Cambio"}));
    QCOMPARE(firstItems, (QStringList{"Giri motore", "Temp. liquido", "Temp. aria", "Pressione collettore",
                                      "Tensione batteria", "Stato motore"}));
    QCOMPARE(diagnosis->lastGroup(), 2);
    QCOMPARE(sim.activeGroup(), 2);

    // Again: the refused group, then Cancel gives group 2 back to the module.
    sim.clearAnswered();
    QVERIFY(play(diagnosis, QStringLiteral("sceltagruppo(4)"), {
        {[&] { return snapOpen() && snap->okEnabled(); },
         [&] {
             QCOMPARE(snap->snapList()->Selected(), 1);
             key(snap, Qt::Key_Down);
         }},
        {[&] { return snap->snapList()->Selectable() == 1 && !snap->okEnabled(); },
         [&] {}},
        {[&] { return sim.activationScriptNumber() == -1 && CommonArea->pKvomThread->iSubState.load() == 4; },
         [&] {
             key(snap, Qt::Key_Escape);
             QVERIFY(shot("demo-snap-restoring"));
         }},
    }));
    QCOMPARE(diagnosis->lastGroup(), 2);
    QCOMPARE(sim.activationAnswers(), (QList<int>{2, 3, 2}));
    QCOMPARE(sim.activeGroup(), 2);

    // The freeze frame of P0420: the activation while the module records.
    TFreezeForm* freeze = nullptr;
    QVERIFY(play(diagnosis, QStringLiteral("freezeframe(5)"), {
        {[&] {
             freeze = nullptr;
             for (QWidget* w : QApplication::topLevelWidgets()) {
                 if (auto* f = qobject_cast<TFreezeForm*>(w))
                     freeze = f;
             }
             return freeze && freeze->activationDialog()->isVisible();
         },
         [&] { QVERIFY(shot("demo-freeze-recording")); }},
        {[&] { return freeze->itemList()->GetValue(0) == QLatin1String("FREEZE"); },
         [&] {
             QCOMPARE(freeze->itemList()->GetDescription(0), QStringLiteral("Codice Errore P0420"));
             QVERIFY(shot("demo-freeze-frame"));
             key(freeze, Qt::Key_Return);
         }},
    }));
    QCOMPARE(diagnosis->lastFreezeCode(), QStringLiteral("P0420"));
}

QTEST_MAIN(TestDiagnosisSnap)
#include "tst_diagnosissnap.moc"
