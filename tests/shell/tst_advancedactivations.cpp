// The advanced activations a service run offers on a unit, walked on the
// real main window of the demo installation over the module emulator, by
// keys given through the window system: the check-up of the test bench ZENIT
// BANCO PROVA DEMO 1.6 reaches the injection NORDTEC INIEZIONE NT 5.0, whose
// maintenance question, answered by Escape, offers the list "Selezione
// ATTIVAZIONI". Escape on the list leaves it and the run goes on past the
// unit; Return runs the chosen activation in its dialog, whose own Return
// confirms it and Escape cancels it, each to its end, and the list comes
// back for the next choice; F11 on the list reaches the run's stop question.

#include "dialogs/tactivationform.h"
#include "infotecn/tmanprocform.h"
#include "selection/tfunctionthread.h"
#include "services/pokayoke_types.h"
#include "selection/tselfendra.h"
#include "tests/support/tpmsroad.h"
#include "widgets/tconnector.h"
#include "widgets/tselectbox.h"

#include <QApplication>
#include <QPointer>
#include <QtTest>

#include <functional>

using tpmsroad::pressKey;
using tpmsroad::Road;

namespace {
const QString kAdvancedQuestion = QStringLiteral("manutenzione avanzata");
const QString kStop = QStringLiteral("terminare?");
} // namespace

class TestAdvancedActivations : public QObject
{
    Q_OBJECT

    Road m_road;
    // The run and the unit whose list toTheList() reached.
    TFunctionThread* m_thread = nullptr;
    TScanEcuItem* m_unit = nullptr;

    frmMainForm* main() const { return m_road.main(); }
    TSelFendraForm* selection() const { return m_road.selection(); }

    // The unit the run works on, by the name of its record.
    static QString unitAtWork(TSelFendraForm* form)
    {
        if (!form->pFunctionThread)
            return QString();
        TScanEcuItem* unit = form->pFunctionThread->getEcuScanned();
        return unit ? unit->ecuDataAsString() : QString();
    }

    // The list of advanced activations in front, taking the keys.
    static bool listInFront(TSelFendraForm* form)
    {
        TSelectBox* list = form->pSelectBoxActivation;
        QWidget* modal = QApplication::activeModalWidget();
        return list && list->isVisible() && list->count() > 0 && modal == list
               && (!form->pActivationForm || form->pActivationForm->isHidden());
    }

    // What is in front, for a list that is not.
    static QByteArray frontState(TSelFendraForm* form)
    {
        const auto name = [](const QWidget* w) {
            return w ? QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('/') + w->objectName()
                     : QStringLiteral("none");
        };
        TSelectBox* list = form->pSelectBoxActivation;
        return QStringLiteral("list %1 rows %2, modal %3, active %4, dialog %5, status %6")
            .arg(list && list->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden"))
            .arg(list ? list->count() : -1)
            .arg(name(QApplication::activeModalWidget()), name(QApplication::activeWindow()))
            .arg(form->pActivationForm && form->pActivationForm->isVisible() ? QStringLiteral("shown")
                                                                               : QStringLiteral("hidden"))
            .arg(form->pFunctionThread ? form->pFunctionThread->getStatus() : -1)
            .toLocal8Bit();
    }

    // The check-up, from the connector screen to the list of the injection:
    // the heater's procedures on the way are left by Escape.
    // The procedure of a manual step in front, settled: the run waits on it.
    TManualProcForm* procedureInFront() const
    {
        auto* procedure = qobject_cast<TManualProcForm*>(main()->functionForm);
        if (procedure && main()->keyForm() == procedure && !QApplication::activeModalWidget()
            && !procedure->portReopening() && !procedure->pageLoading())
            return procedure;
        return nullptr;
    }

    // The run until `reached`, the procedures of its manual steps left by
    // Escape; with `leaveLists`, a later unit's list of advanced activations
    // too (the bench has two injections of that kind).
    void runUntil(const std::function<bool()>& reached, bool leaveLists)
    {
        TSelFendraForm* form = selection();
        QPointer<TManualProcForm> left;
        TScanEcuItem* listLeft = form->pFunctionThread ? form->pFunctionThread->getEcuScanned() : nullptr;
        const auto step = [&] {
            if (reached())
                return true;
            TScanEcuItem* unit = form->pFunctionThread ? form->pFunctionThread->getEcuScanned() : nullptr;
            if (leaveLists && listInFront(form) && unit != listLeft) {
                listLeft = unit;
                pressKey(Qt::Key_Escape);
                return false;
            }
            TManualProcForm* procedure = procedureInFront();
            if (procedure && procedure != left) {
                left = procedure;
                pressKey(Qt::Key_Escape);
            }
            return false;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(step(), qPrintable(m_road.answers->seen().join(QLatin1Char('|'))), 180000);
    }

    void toTheEnd()
    {
        TSelFendraForm* form = selection();
        runUntil([form] { return form->blFunctionEnded; }, true);
    }

    void toTheList()
    {
        QTRY_VERIFY_WITH_TIMEOUT(m_road.selection()->lstbxSelectBoxFunction->isVisible()
                                     && !QApplication::activeModalWidget(),
                                 20000);
        m_road.choose(QStringLiteral("Funzioni di servizio"));
        if (QTest::currentTestFailed())
            return;
        m_road.choose(QStringLiteral("Check-up"));
        if (QTest::currentTestFailed())
            return;
        TSelFendraForm* form = selection();
        QTRY_VERIFY_WITH_TIMEOUT(form->iStep == 9 && form->connDC_ImageCar3d->isVisible()
                                     && !QApplication::activeModalWidget() && form->pFunctionThread,
                                 60000);
        pressKey(Qt::Key_Return);
        runUntil([form] { return listInFront(form); }, false);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(unitAtWork(form).contains(QStringLiteral("NT 5.0")), qPrintable(unitAtWork(form)));
        QCOMPARE(form->pFunctionThread->getStatus(), TFunctionThread::stAdvancedActivations);
        m_thread = form->pFunctionThread;
        m_unit = m_thread->getEcuScanned();
    }

private slots:
    void init()
    {
        m_road.open();
        if (QTest::currentTestFailed() || !m_road.answers)
            return;
        m_road.answers->set(QStringLiteral("Verificare"), {Qt::Key_Return});
        m_road.answers->set(QStringLiteral("File non trovato"), {Qt::Key_Return});
        m_road.answers->set(QStringLiteral("andata a buon"), {Qt::Key_Return});
        m_road.answers->set(QStringLiteral("Nessuna operazione eseguita"), {Qt::Key_Return});
        m_road.answers->set(QStringLiteral("errori memorizzati"), {Qt::Key_Return});
        m_road.answers->set(QStringLiteral("Accendere il motore"), {Qt::Key_Return});
        m_road.answers->set(QStringLiteral("per eseguire"), {Qt::Key_Return});
        m_road.answers->set(kAdvancedQuestion, {Qt::Key_Escape});
        m_road.chooseFromStart({"ZENIT", "BANCO PROVA", "DEMO 1.6"});
    }
    void cleanup() { m_road.close(); }

    // Escape on the list: the unit leaves its advanced activations, the list
    // goes and stays gone, and the run goes on past the unit to its end.
    void escapeLeavesTheList()
    {
        toTheList();
        if (QTest::currentTestFailed())
            return;
        TSelFendraForm* form = selection();
        pressKey(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(m_unit->iPhase == kEcuPhaseDone || m_thread->getEcuScanned() != m_unit, 60000);
        QVERIFY(!form->pSelectBoxActivation->isVisible());
        QVERIFY(!form->pActivationForm || form->pActivationForm->isHidden());
        toTheEnd();
    }

    void returnRunsTheActivation_data()
    {
        QTest::addColumn<Qt::Key>("answer");
        QTest::newRow("confirmed") << Qt::Key_Return;
        QTest::newRow("cancelled") << Qt::Key_Escape;
    }

    // Return on the list: the dialog of the chosen activation comes and
    // takes the keys; its Return confirms (the module goes on to its end),
    // its Escape cancels; either way it ends and the list comes back, and
    // Escape then lets the run go on.
    void returnRunsTheActivation()
    {
        QFETCH(Qt::Key, answer);
        toTheList();
        if (QTest::currentTestFailed())
            return;
        TSelFendraForm* form = selection();
        pressKey(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(form->pActivationForm && form->pActivationForm->isVisible()
                                     && QApplication::activeWindow() == form->pActivationForm->window()
                                     && TTourPlayer::formShowsText(form->pActivationForm, QStringLiteral("per confermare")),
                                 30000);
        const QPointer<TActivationForm> dialog = form->pActivationForm;
        // The dialog stays: nothing brings the list back over it.
        QTest::qWait(1000);
        QVERIFY(dialog->isVisible());
        QVERIFY(!form->pSelectBoxActivation->isVisible());
        QCOMPARE(m_thread->getStatus(), TFunctionThread::stAdvancedActivations);
        pressKey(answer);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->isHidden(), 60000);
        QTRY_VERIFY2_WITH_TIMEOUT(listInFront(form), frontState(form).constData(), 60000);
        QCOMPARE(m_thread->getEcuScanned(), m_unit);
        pressKey(Qt::Key_Escape);
        toTheEnd();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!form->pSelectBoxActivation->isVisible());
    }

    void f11OnTheListAsksTheStop_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::newRow("kept") << false;
        QTest::newRow("stopped") << true;
    }

    // F11 on the list: the run's own stop question, as on the run's screen.
    // Kept, the list is back in front with the keys; taken, the run ends
    // stopped and the list goes with it.
    void f11OnTheListAsksTheStop()
    {
        QFETCH(bool, stop);
        toTheList();
        if (QTest::currentTestFailed())
            return;
        TSelFendraForm* form = selection();
        m_road.answers->set(kStop, {stop ? Qt::Key_Return : Qt::Key_Escape});
        pressKey(Qt::Key_F11);
        QTRY_VERIFY_WITH_TIMEOUT(m_road.answers->seen().contains(kStop), 30000);
        if (stop) {
            QTRY_VERIFY_WITH_TIMEOUT(form->blFunctionEnded, 60000);
            QVERIFY(!form->pSelectBoxActivation->isVisible());
            QVERIFY(form->lblFunctionResultDescription->text().contains(QStringLiteral("Centraline eseguite")));
            return;
        }
        QTRY_VERIFY2_WITH_TIMEOUT(listInFront(form), frontState(form).constData(), 30000);
        QCOMPARE(m_thread->getStatus(), TFunctionThread::stAdvancedActivations);
        // The list has the keys again: its Escape lets the run go on.
        pressKey(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(m_unit->iPhase == kEcuPhaseDone || m_thread->getEcuScanned() != m_unit, 60000);
        toTheEnd();
    }
};

QTEST_MAIN(TestAdvancedActivations)
#include "tst_advancedactivations.moc"
