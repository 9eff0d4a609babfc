// The demo activations of system 101 on the diagnosis form, opened by the
// form's verb and answered by keys, with
// the module emulator playing the demo scenario: a key choice with a value,
// a coding (hexadecimal entry, then a string answer), and the copy of the
// control-unit data saved to the card and written back. Screens under
// build/screens/.

#include "core/globals.h"
#include "demo/packer/packer.h"
#include "dialogs/tactivationform.h"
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
#include "widgets/tlabel.h"
#include "widgets/tlicenseagreement.h"
#include "widgets/tlineedit.h"
#include "widgets/tselectbox.h"

#include "diagnosis/tdiagnosiform.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

struct Step
{
    std::function<bool(TActivationForm*)> ready;
    std::function<void(TActivationForm*)> act;
};

TActivationForm* activeDialog()
{
    return qobject_cast<TActivationForm*>(QApplication::activeModalWidget());
}

void key(QWidget* w, Qt::Key k)
{
    QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, k);
}

bool shows(TActivationForm* d, const char* text)
{
    return d->textArea()->text().contains(QString::fromUtf8(text));
}

} // namespace

class TestDiagnosisActivations : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void demoActivationsByKeys();

private:
    // Presses the key on the diagnosis form that opens an activation, and
    // answers its messages step by step; true when every step ran and the
    // dialog closed.
    bool runActivation(TDiagnosiForm* form, const QString& verb, const QList<Step>& steps);
    bool shot(const char* name);

    std::unique_ptr<demoroad::DemoSession> m_session;
    QStringList m_boxTexts;
    QStringList m_selectRows;
};

bool TestDiagnosisActivations::shot(const char* name)
{
    return TTourPlayer::grabScreen(m_session->main).save(testsupport::screenshotPath(QLatin1String(name)));
}

bool TestDiagnosisActivations::runActivation(TDiagnosiForm* form, const QString& verb, const QList<Step>& steps)
{
    QList<demoroad::Step> plain;
    for (const Step& s : steps)
        plain.append({[s] { return s.ready(activeDialog()); }, [s] { s.act(activeDialog()); }});
    return demoroad::playDialog([form, verb] { form->executeAction(verb); }, plain, [] {
        TActivationForm* d = activeDialog();
        return d && d->isVisible();
    });
}

void TestDiagnosisActivations::cleanup()
{
    m_session.reset();
}

void TestDiagnosisActivations::demoActivationsByKeys()
{
    m_session = std::make_unique<demoroad::DemoSession>(0.05);
    if (QTest::currentTestFailed())
        return;
    const QTemporaryDir& install = m_session->install;
    TModuleSimulator& sim = m_session->sim;

    // Boxes are answered (the ignition hint of the start too); the terms page takes its keys.
    QGenericFormModal::setModalAnswerer([this](QGenericFormModal* d) -> TModalAnswer {
        if (qobject_cast<TActivationForm*>(d) || qobject_cast<TLicenseAgreement*>(d))
            return {};
        if (auto* select = qobject_cast<TSelectBox*>(d)) {
            m_selectRows.clear();
            for (int i = 0; i < select->count(); ++i)
                m_selectRows.append(select->lstbxItems->GetDescription(i));
            return {true, 0, 0};
        }
        // The ignition hint of the session start is not the copy's.
        if (auto* box = qobject_cast<TMessageBox*>(d);
            box && !box->containText(QStringLiteral("Assicurarsi di avere il quadro acceso")))
            m_boxTexts.append(box->getTextLabel()->text().simplified());
        return {true, 1, 0};
    });

    TDiagnosiForm* diagnosis = nullptr;
    demoroad::openDiagnosis(&m_session->main, &diagnosis);
    QVERIFY(diagnosis);
    kvomThread* thread = CommonArea->pKvomThread;
    // System 101 of plant 1 has a configuration of its own: every page, the
    // simple page aside in normal diagnosis, and snapshot group 1.
    QVERIFY(diagnosis->iniTipo);
    QCOMPARE(diagnosis->snapGroup, 1);
    QVERIFY(!diagnosis->pageEnabled[0] && diagnosis->pageEnabled[1] && diagnosis->pageEnabled[7]);

    // 1: a key choice, then the pump runs and its voltage is shown.
    QVERIFY(runActivation(diagnosis, QStringLiteral("attivazione(1)"), {
        {[](TActivationForm* d) { return shows(d, "Premere") && !d->button(TActivationForm::KeyConfirm)->isHidden(); },
         [this](TActivationForm* d) {
             QCOMPARE(d->getCaptionLabel()->text(), QStringLiteral("Pompa carburante"));
             QVERIFY(shot("demo-activation-choice"));
             key(d, Qt::Key_F3);
         }},
        {[](TActivationForm* d) { return shows(d, "Pompa attiva") && d->valueField(1)->text() == QLatin1String("13.6"); },
         [this](TActivationForm* d) {
             QCOMPARE(d->unitField()->text(), QStringLiteral("V"));
             QVERIFY(shot("demo-activation-value"));
             key(d, Qt::Key_F3);
         }},
    }));
    QCOMPARE(sim.activationAnswers(), (QList<int>{3, 3}));

    // 2: the variant code in three hexadecimal fields, then a workshop code.
    sim.clearAnswered();
    auto field = [](int index) {
        return [index](TActivationForm* d) {
            return d->currentMessage().kind == 2 && d->currentMessage().entryCount == index
                   && !d->entryField(0)->isHidden() && d->inputField()->isHidden();
        };
    };
    QVERIFY(runActivation(diagnosis, QStringLiteral("attivazione(2)"), {
        {field(0),
         [this](TActivationForm* d) {
             for (int i = 0; i < 3; ++i)
                 key(d, Qt::Key_Up);
             QCOMPARE(d->entryField(0)->text(), QStringLiteral("3"));
             QVERIFY(shot("demo-activation-entry"));
             key(d, Qt::Key_Return);
         }},
        {field(1), [](TActivationForm* d) { key(d, Qt::Key_Down); key(d, Qt::Key_Return); }},
        {field(2), [](TActivationForm* d) { key(d, Qt::Key_Up); key(d, Qt::Key_Return); }},
        {[](TActivationForm* d) { return !d->inputField()->isHidden(); },
         [this](TActivationForm* d) {
             QTest::keyClicks(d->inputField(), QStringLiteral("OFF12345"));
             QVERIFY(shot("demo-activation-string"));
             key(d, Qt::Key_Return);
         }},
    }));
    QCOMPARE(sim.activationAnswers().mid(0, 11), (QList<int>{3, 0, 1, 'O', 'F', 'F', '1', '2', '3', '4', '5'}));

    // 3: the control-unit data saved to the card (F3), then written back (F4).
    QVERIFY(runActivation(diagnosis, QStringLiteral("attivazione(3)"), {
        {[](TActivationForm* d) { return shows(d, "salvare") && !d->button(TActivationForm::KeySave)->isHidden(); },
         [](TActivationForm* d) { key(d, Qt::Key_F3); }},
        {[](TActivationForm* d) { return shows(d, "letti"); },
         [this](TActivationForm* d) {
             QVERIFY(shot("demo-activation-saved"));
             key(d, Qt::Key_F3);
         }},
    }));
    QCOMPARE(m_boxTexts, QStringList{QStringLiteral("Dati salvati")});
    const QString ecuData = install.filePath(QStringLiteral("plugins/diagnosi/ecudata"));
    const QStringList saved = QDir(ecuData).entryList({QStringLiteral("*.bin")}, QDir::Files);
    QCOMPARE(saved.size(), 1);
    const QByteArray block = testsupport::readFile(ecuData + QLatin1Char('/') + saved.first());
    QCOMPARE(block, QByteArray::fromHex("41555245313031000102030405060708090A0B0C0D0E0F10111213"));

    QVERIFY(runActivation(diagnosis, QStringLiteral("attivazione(3)"), {
        {[](TActivationForm* d) { return shows(d, "salvare") && !d->button(TActivationForm::KeySave)->isHidden(); },
         [](TActivationForm* d) {
             QCOMPARE(d->button(TActivationForm::KeySave)->text(), QStringLiteral("F4"));
             key(d, Qt::Key_F4);
         }},
        // The dialog has seen the block written into the control unit.
        {[thread](TActivationForm* d) { return shows(d, "scritti") && thread->iEcuDataState.load() == -1; },
         [](TActivationForm* d) { key(d, Qt::Key_F3); }},
    }));
    QCOMPARE(m_selectRows, saved);
    QCOMPARE(sim.lastEcuDataWritten(), block);
    QCOMPARE(thread->iEcuDataState.load(), -1);
}

QTEST_MAIN(TestDiagnosisActivations)
#include "tst_diagnosisactivations.moc"
