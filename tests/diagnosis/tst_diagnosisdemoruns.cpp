// The demo diagnosis of system 101 with the module emulator playing the demo
// scenario: its activation table sorted into the pages' lists, then, by the
// dialogs' keys, the fuel pump run to "OK", the throttle adaptation (a
// setup), the freeze frame of P0420 and the erase of the stored errors,
// each leaving its rows in the report. Screens under build/screens/.

#include "core/globals.h"
#include "core/tclock.h"
#include "core/util.h"
#include "dialogs/tactivationform.h"
#include "dialogs/tfreezeform.h"
#include "link/kvomtypes.h"
#include "link/leggikvom1.h"
#include "shell/commonarea.h"
#include "shell/genericpluginform.h"
#include "sim/modulesim.h"
#include "sim/simscenario.h"
#include "tests/support/demoroad.h"
#include "tests/support/keypad.h"
#include "shell/mainform.h"
#include "tests/support/demosession.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/listrows.h"
#include "tests/support/testsupport.h"
#include "widgets/qgenericformmodal.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tinputdata.h"
#include "widgets/tlabel.h"
#include "widgets/tlicenseagreement.h"
#include "widgets/tlineedit.h"
#include "widgets/tparameterlist.h"

#include "diagnosis/tdiagnosiform.h"

#include <QApplication>
#include <QPointer>
#include <QtTest>

#include <functional>
#include <memory>

using testsupport::rowTexts;
using testsupport::rowsHolding;

namespace {

void key(QWidget* w, Qt::Key k)
{
    keypad::keyClick(w->focusWidget() ? w->focusWidget() : w, k);
}

// The module dialog on top, if it is of that kind and shown.
template <typename Dialog>
Dialog* shown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<Dialog*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

bool shows(TActivationForm* d, const char* text)
{
    return d && d->textArea()->text().contains(QString::fromUtf8(text));
}

// Hands on every widget shown while it is started (boxes shown without
// their exec too).
class ShowWatch : public QObject
{
public:
    explicit ShowWatch(std::function<void(QWidget*)> seen)
        : m_seen(std::move(seen))
    {
    }
    ~ShowWatch() override { qApp->removeEventFilter(this); }
    void start() { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType())
            m_seen(static_cast<QWidget*>(watched));
        return false;
    }

private:
    std::function<void(QWidget*)> m_seen;
};

} // namespace

class TestDiagnosisDemoRuns : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void demoRunsOnTheForm();
    void pumpWhileTheModuleIsStopped();
    void freezeFrameAfterALostLink_data();
    void freezeFrameAfterALostLink();
    void firstReadingAcrossTheFreezeFrame();
    void leftBeforeTheFreezeFramesListsReturn_data();
    void leftBeforeTheFreezeFramesListsReturn();

private:
    // The demo diagnosis on the session's main window, its first reading
    // taken: the module dialogs and the terms page take keys, the outcome
    // question is answered "it worked" (its caption kept), other boxes are
    // confirmed. Null when it did not open. Without `firstReadingTaken` the
    // first reading comes at its own time.
    TDiagnosiForm* openDiagnosis(bool firstReadingTaken = true);
    // The demo scenario with `linkLines` added to its [link] section.
    void playDemoScenario(const QByteArray& linkLines);
    // Runs `run` while a driver acts each step once its condition holds;
    // true when every step ran.
    bool play(const std::function<void()>& run, const QList<demoroad::Step>& steps);

    std::unique_ptr<demoroad::DemoSession> m_session;
    QStringList m_outcomes;
    QStringList m_boxes;
};

void TestDiagnosisDemoRuns::cleanup()
{
    m_session.reset();
    TClock::setCurrent(nullptr);
    m_outcomes.clear();
    m_boxes.clear();
}

TDiagnosiForm* TestDiagnosisDemoRuns::openDiagnosis(bool firstReadingTaken)
{
    QGenericFormModal::setModalAnswerer([this](QGenericFormModal* d) -> TModalAnswer {
        if (qobject_cast<TActivationForm*>(d) || qobject_cast<TFreezeForm*>(d) || qobject_cast<TLicenseAgreement*>(d))
            return {};
        if (auto* box = qobject_cast<TMessageBox*>(d); box && box->getTextLabel()->text().contains(QLatin1String("buon")))
            m_outcomes << box->getCaptionLabel()->text().trimmed();
        if (auto* box = qobject_cast<TMessageBox*>(d)) {
            // Which box came, and over which view.
            const QString over = shown<TFreezeForm>() ? QStringLiteral("freeze: ") : QString();
            m_boxes << over + box->getTextLabel()->text().simplified();
        }
        return {true, 1, 0};
    });
    TDiagnosiForm* diagnosis = nullptr;
    demoroad::openDiagnosis(&m_session->main, &diagnosis);
    if (diagnosis && firstReadingTaken)
        diagnosis->report.setFirstReadingDone(true);
    return diagnosis;
}

void TestDiagnosisDemoRuns::playDemoScenario(const QByteArray& linkLines)
{
    QByteArray scenario = testsupport::readFile(testsupport::sourcePath(QStringLiteral("demo/kvom/module.ini")));
    QVERIFY(scenario.contains("\n[link]\n"));
    scenario.replace("\n[link]\n", "\n[link]\n" + linkLines);
    TSimScenario parsed;
    QString why;
    QVERIFY2(TSimScenario::parse(scenario, parsed, &why), qPrintable(why));
    m_session->sim.setScenario(parsed);
}

bool TestDiagnosisDemoRuns::play(const std::function<void()>& run, const QList<demoroad::Step>& steps)
{
    int next = 0;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (next < steps.size() && steps.at(next).ready()) {
            const demoroad::Step step = steps.at(next++);
            step.act();
        }
    });
    driver.start(20);
    dialogtest::ModalWatchdog watchdog;
    run();
    driver.stop();
    if (next != steps.size())
        qWarning("%d of %d steps ran", next, int(steps.size()));
    return !watchdog.fired && next == steps.size();
}

void TestDiagnosisDemoRuns::demoRunsOnTheForm()
{
    m_session = std::make_unique<demoroad::DemoSession>(0.05);
    if (QTest::currentTestFailed())
        return;
    TModuleSimulator& sim = m_session->sim;
    TDiagnosiForm* diagnosis = openDiagnosis();
    QVERIFY(diagnosis);

    // Codes 0, 1, 2, 3, 461, 5, 12, 30 of the demo table.
    QCOMPARE(rowTexts(diagnosis->lists.listAttivazioni),
             (QStringList{"Pompa carburante/1", "Copia dati centralina/3", "Freeze frame/5"}));
    QCOMPARE(rowTexts(diagnosis->lists.listImpostazioni),
             (QStringList{"Codifica centralina/2", "Adattamento farfalla/7"}));
    QCOMPARE(rowTexts(diagnosis->lists.listAttSimple), QStringList{"Cancellazione errori/0"});
    QCOMPARE(rowTexts(diagnosis->lists.listSnapGroups), QStringList{"Selezione gruppo/4"});
    QCOMPARE(diagnosis->eraseActivationIndex, 0);
    QCOMPARE(diagnosis->freezeIndex, 5);

    // The pump: F3 starts it, F3 stops it; it worked.
    diagnosis->setAttivazioniImpostazioni(0);
    diagnosis->pages.prlistAT_AreaAttivazioni->setSelected(0);
    QVERIFY(play([diagnosis] { diagnosis->executeSelectedActivation(0); },
                 {{[] { return shows(shown<TActivationForm>(), "Premere"); },
                   [] { key(shown<TActivationForm>(), Qt::Key_F3); }},
                  {[] { return shows(shown<TActivationForm>(), "Pompa attiva"); },
                   [] { key(shown<TActivationForm>(), Qt::Key_F3); }}}));
    QCOMPARE(m_outcomes, QStringList{"Pompa carburante"});
    QCOMPARE(rowsHolding(diagnosis->report.rows(), QStringLiteral("#*/%1@")), 1);
    QCOMPARE(rowsHolding(diagnosis->report.rows(), QStringLiteral("<b>OK</b>")), 1);

    // The throttle adaptation: the terms were accepted on the way in.
    diagnosis->setAttivazioniImpostazioni(1);
    diagnosis->pages.prlistAT_AreaAttivazioni->setSelected(1);
    QVERIFY(play([diagnosis] { diagnosis->executeSelectedSetup(-1); },
                 {{[] { return shows(shown<TActivationForm>(), "adattamento"); },
                   [] {
                       QVERIFY(dialogtest::saveScreen(shown<TActivationForm>(), QStringLiteral("diagnosis-setup")));
                       key(shown<TActivationForm>(), Qt::Key_F3);
                   }}}));
    QCOMPARE(m_outcomes.last(), QStringLiteral("Adattamento farfalla"));
    QCOMPARE(rowsHolding(diagnosis->report.rows(), QStringLiteral("#*/%7@")), 1);

    // The freeze frame of P0420, from the activations page.
    diagnosis->setAttivazioniImpostazioni(0);
    diagnosis->pages.prlistAT_AreaAttivazioni->setSelected(2);
    QVERIFY(play([diagnosis] { diagnosis->executeSelectedActivation(0); },
                 {{[] {
                       auto* f = shown<TFreezeForm>();
                       return f && f->itemList()->GetValue(0) == QLatin1String("FREEZE");
                   },
                   [] { key(shown<TFreezeForm>(), Qt::Key_Return); }}}));
    QCOMPARE(rowsHolding(diagnosis->report.rows(), QStringLiteral("#*/?07")), 1);
    QCOMPARE(rowsHolding(diagnosis->report.rows(), QStringLiteral("<b>P0420</b>")), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!diagnosis->activations.freezeRestorePending() && !diagnosis->session()->waitingForLists(), 20000);

    // The erase: the module clears its errors. (Right after an activation
    // the module thread reads the errors afresh, so they may be missing for
    // a tick.)
    QTRY_VERIFY_WITH_TIMEOUT(diagnosis->blErrorsPresent, 20000);
    QVERIFY(play([diagnosis] { diagnosis->showEraseEcuErrors(false); }, {}));
    QCOMPARE(sim.erasures(), 1);
    QCOMPARE(rowsHolding(diagnosis->report.rows(), QStringLiteral("#*/?09")), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!diagnosis->blErrorsPresent, 20000);
}

// The fuel pump of system 101 runs, and the module stops as a stopped
// process does (for longer than its link lasts): the dialog says at once
// that the module does not answer instead of showing the pump running with
// its voltage, nobody is asked whether it worked, and the report says what
// is known: the pump was started, its stop is not confirmed.
void TestDiagnosisDemoRuns::pumpWhileTheModuleIsStopped()
{
    m_session = std::make_unique<demoroad::DemoSession>(0.05);
    if (QTest::currentTestFailed())
        return;
    TModuleSimulator& sim = m_session->sim;
    QByteArray scenario = testsupport::readFile(testsupport::sourcePath(QStringLiteral("demo/kvom/module.ini")));
    QVERIFY(scenario.contains("\n[link]\n"));
    // At the third answer of the pump's running message.
    scenario.replace("\n[link]\n", "\n[link]\npause_in_step=2\npause_ms=60000\n");
    TSimScenario parsed;
    QString why;
    QVERIFY2(TSimScenario::parse(scenario, parsed, &why), qPrintable(why));
    sim.setScenario(parsed);
    TDiagnosiForm* diagnosis = openDiagnosis();
    QVERIFY(diagnosis);
    const int rowsBefore = diagnosis->report.rows().count;

    bool silentWhileLinked = false;
    bool valueShown = true;
    diagnosis->setAttivazioniImpostazioni(0);
    diagnosis->pages.prlistAT_AreaAttivazioni->setSelected(0);
    QVERIFY(play([diagnosis] { diagnosis->executeSelectedActivation(0); },
                 {{[] { return shows(shown<TActivationForm>(), "Premere"); },
                   [] { key(shown<TActivationForm>(), Qt::Key_F3); }},
                  {[] { return shows(shown<TActivationForm>(), "Pompa attiva"); }, [] {}},
                  {[] { return shows(shown<TActivationForm>(), "non risponde"); },
                   [&] {
                       TActivationForm* d = shown<TActivationForm>();
                       silentWhileLinked = CommonArea->pKvomThread->iErrorCode.load() >= 0 && !sim.pausedOnce();
                       valueShown = false;
                       for (int i = 0; i < TActivationForm::kValueFields; ++i)
                           valueShown = valueShown || d->valueField(i)->isVisible();
                       QVERIFY(!shows(d, "Pompa attiva"));
                   }}}));
    QVERIFY(silentWhileLinked);
    QVERIFY(!valueShown);
    // The link was lost with the pump on: no question, and the row says so.
    QTRY_COMPARE_WITH_TIMEOUT(CommonArea->pKvomThread->iErrorCode.load(), -11, 30000);
    QVERIFY(m_outcomes.isEmpty());
    QString rows;
    int at = 0;
    for (const TList::Item* item = diagnosis->report.rows().head.get(); item; item = item->next.get(), ++at)
        if (at >= rowsBefore)
            rows += item->text;
    QVERIFY2(rows.contains(QStringLiteral("#*/%1@")), qPrintable(rows));
    QVERIFY(rows.contains(TInternationalizator::getAsciiUnicodedString(QStringLiteral("AVVIATA, ARRESTO NON CONFERMATO"))));
    QVERIFY(!rows.contains(QStringLiteral("<b>NOK</b>")));
}

void TestDiagnosisDemoRuns::freezeFrameAfterALostLink_data()
{
    // 0: killed.
    QTest::addColumn<int>("pauseMs");
    QTest::newRow("killed") << 0;
    QTest::newRow("stopped for good") << 600000;
    QTest::newRow("paused 20 s") << 20000;
}

// The freeze frame of P0420 is on show when the module goes: killed, or
// stopped as a process is, for good or for longer than its link lasts. Once
// the link is declared lost the view says so and shows no value, for as
// long as it stays open, also when the module answers again; the box of the lost link comes at once, over the view, as it
// does over the pages, and not a second time when the view closes; the
// report holds no value of the frame.
void TestDiagnosisDemoRuns::freezeFrameAfterALostLink()
{
    QFETCH(int, pauseMs);
    m_session = std::make_unique<demoroad::DemoSession>(0.05);
    if (QTest::currentTestFailed())
        return;
    TModuleSimulator& sim = m_session->sim;
    TDiagnosiForm* diagnosis = openDiagnosis();
    QVERIFY(diagnosis);
    const QString lostBox = QStringLiteral("La comunicazione con il modulo autodiagnosi si è interrotta durante la "
                                           "lettura dei dati. Verificare il collegamento del modulo.");
    const QString lostNote =
        QStringLiteral("Comunicazione con il modulo autodiagnosi interrotta: i valori non sono aggiornati.");
    const auto noValues = [](TFreezeForm* f) {
        for (int row = 2; row < f->itemList()->Count(); ++row)
            if (!f->itemList()->GetValue(row).isEmpty())
                return false;
        return f->itemList()->Count() > 2;
    };
    // The note laid over as many rows as it takes, under the frame's error.
    const auto noteShown = [](TFreezeForm* f) {
        QStringList texts;
        for (int row = 1; row < f->itemList()->Count(); ++row)
            texts << f->itemList()->GetDescription(row);
        return texts.join(QLatin1Char(' '));
    };
    bool heldAfterTheLoss = false;
    m_boxes.clear();
    diagnosis->setAttivazioniImpostazioni(0);
    diagnosis->pages.prlistAT_AreaAttivazioni->setSelected(2);
    QVERIFY(play([diagnosis] { diagnosis->executeSelectedActivation(0); },
                 {{[] {
                       auto* f = shown<TFreezeForm>();
                       return f && f->itemList()->GetValue(0) == QLatin1String("FREEZE")
                              && !f->itemList()->GetValue(2).isEmpty();
                   },
                   [&sim, pauseMs] {
                       if (pauseMs == 0)
                           sim.hangUpAt(QString::fromLatin1(TModuleSimulator::kAnyRequest));
                       else
                           sim.pauseNow(pauseMs);
                   }},
                  {[this] { return CommonArea->pKvomThread->iErrorCode.load() < 0 && !m_boxes.isEmpty(); }, [] {}},
                  // A while later (after the pause, when the module answers
                  // again): the values the module left do not come back.
                  {[&sim, pauseMs] { return pauseMs != 20000 || !sim.pausing(); },
                   [&] {
                       // Nothing polls the module for the view any more.
                       QVERIFY(QTest::qWaitFor([] {
                           TFreezeForm* f = shown<TFreezeForm>();
                           return f && f->showsLinkEnded() && !f->pollTimer()->isActive()
                                  && !f->activationDialog()->pollTimer()->isActive();
                       }, 20000));
                       TFreezeForm* f = shown<TFreezeForm>();
                       heldAfterTheLoss = f && noValues(f) && noteShown(f).startsWith(lostNote);
                       if (f)
                           key(f, Qt::Key_Return);
                   }}}));
    QVERIFY(heldAfterTheLoss);
    QCOMPARE(m_boxes, QStringList{QStringLiteral("freeze: ") + lostBox});
    // Closed, the pages below say the same; nothing more comes: the refresh
    // tick, which would bring a box, has taken the lost link up and stopped.
    QTRY_VERIFY_WITH_TIMEOUT(!diagnosis->timerUpdateDati->isActive(), 20000);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(diagnosis->pages.lblPS_DescrizioneEstesa->text().simplified(), lostNote);
    // The frame's rows, then those of the lost link.
    QString rows = testsupport::rowsText(diagnosis->report.rows());
    rows = rows.mid(rows.indexOf(QStringLiteral("#*/?07")));
    QVERIFY2(rows.contains(QStringLiteral("<b>P0420</b>")), qPrintable(rows));
    QVERIFY2(!rows.contains(QStringLiteral("#*/^")), qPrintable(rows));
    QVERIFY(rows.indexOf(QStringLiteral("#*/?12")) > rows.indexOf(QStringLiteral("<b>P0420</b>")));
}

// The freeze frame is opened while the module still reads the control
// unit's infos (the page says "being read"), the module gives them while the
// view is open, and the first reading falls due then: the reading holds the
// infos, not "being read".
void TestDiagnosisDemoRuns::firstReadingAcrossTheFreezeFrame()
{
    m_session = std::make_unique<demoroad::DemoSession>(0.5);
    if (QTest::currentTestFailed())
        return;
    playDemoScenario("info_reading=40\n");
    if (QTest::currentTestFailed())
        return;
    TDiagnosiForm* diagnosis = openDiagnosis(false);
    QVERIFY(diagnosis);
    // The moment of the first reading is the test's, with the view open.
    QVERIFY(!diagnosis->report.firstReadingDone());
    QVERIFY(diagnosis->timerGrabValues->isActive());
    diagnosis->timerGrabValues->stop();
    const auto formInfo = [diagnosis] { return QString::fromLatin1(diagnosis->lists.info[0].text); };
    QTRY_COMPARE_WITH_TIMEOUT(formInfo(), QStringLiteral("#"), 20000);
    const auto moduleInfo = [] {
        TinfoA infos[TKvomCapacity::INFOS];
        int count = 0;
        CommonArea->pKvomThread->elencoInfo(infos, count);
        return count > 0 ? QString::fromLatin1(infos[0].text).trimmed() : QString();
    };
    diagnosis->setAttivazioniImpostazioni(0);
    diagnosis->pages.prlistAT_AreaAttivazioni->setSelected(2);
    bool readWhileOpen = false;
    QVERIFY(play([diagnosis] { diagnosis->executeSelectedActivation(0); },
                 {{[&] {
                       auto* f = shown<TFreezeForm>();
                       return f && f->itemList()->GetValue(0) == QLatin1String("FREEZE")
                              && moduleInfo() == QLatin1String("NT31A00417");
                   },
                   [&] {
                       // The page's infos are still those from before the view.
                       QCOMPARE(formInfo(), QStringLiteral("#"));
                       QMetaObject::invokeMethod(diagnosis, "grabValues", Qt::DirectConnection);
                       readWhileOpen = diagnosis->report.firstReadingDone() && shown<TFreezeForm>();
                       key(shown<TFreezeForm>(), Qt::Key_Return);
                   }}}));
    QVERIFY(readWhileOpen);
    const QString rows = testsupport::rowsText(diagnosis->report.rows());
    QVERIFY2(!rows.contains(QStringLiteral("#*/?16")), qPrintable(rows));
    for (const char* info : {">NT31A00417<", ">SW 3.1.07<", ">ZAR00000000012345<"})
        QVERIFY2(rows.contains(QLatin1String(info)), qPrintable(rows));
}

QTEST_MAIN(TestDiagnosisDemoRuns)
#include "tst_diagnosisdemoruns.moc"

void TestDiagnosisDemoRuns::leftBeforeTheFreezeFramesListsReturn_data()
{
    QTest::addColumn<bool>("paused");
    QTest::newRow("module answering") << false;
    QTest::newRow("module paused") << true;
}

// The freeze frame of P0420 closed by Return on the activations page, the
// diagnosis left by Escape before the frame's lists are given back (0.8 s,
// on the test's clock, which passes while "Spegnere il quadro" waits), keys
// as the window system gives them; the module answering, or paused as the
// mechanic leaves. The lists are not given back to a link that stops: no
// "Cambio parametri/stati" box comes, and from the stop on the refresh tick
// never runs again (it would re-link a unit reported dropped and write to
// the report filed); the diagnosis ends and goes.
void TestDiagnosisDemoRuns::leftBeforeTheFreezeFramesListsReturn()
{
    QFETCH(bool, paused);
    m_session = std::make_unique<demoroad::DemoSession>(0.05);
    if (QTest::currentTestFailed())
        return;
    TModuleSimulator& sim = m_session->sim;
    TDiagnosiForm* diagnosis = openDiagnosis();
    QVERIFY(diagnosis);
    frmMainForm* main = m_session->main;
    keypad::strikes({Qt::Key_Right, Qt::Key_Right}, main);
    QTRY_COMPARE(int(diagnosis->pages.currentPage), 3);
    keypad::strikes({Qt::Key_Down, Qt::Key_Down}, main);

    const QPointer<TDiagnosiForm> alive(diagnosis);
    auto clock = std::make_shared<TVirtualClock>();
    bool frameShown = false;
    bool tickInTheStop = false;
    QStringList boxes;
    QGenericFormModal::setModalAnswerer([&](QGenericFormModal* d) -> TModalAnswer {
        if (auto* frame = qobject_cast<TFreezeForm*>(d)) {
            QTimer::singleShot(0, frame, [&, frame] {
                frameShown = QTest::qWaitFor(
                    [frame] { return frame->isVisible() && frame->itemList()->GetValue(0) == QLatin1String("FREEZE"); },
                    30000);
                if (!frameShown)
                    return;
                // The settling time the frame's close starts runs on the
                // test's clock.
                TClock::setCurrent(clock);
                keypad::strike(Qt::Key_Return);
            });
            return {};
        }
        auto* box = qobject_cast<TMessageBox*>(d);
        const QString text = box ? box->getTextLabel()->text().simplified() : QString();
        boxes << text;
        if (text == QLatin1String("Spegnere il quadro")) {
            // Read for a while: the frame's settling time passes.
            clock->advance(TDiagnosiForm::kFreezeSettleMs);
            QCoreApplication::processEvents();
            tickInTheStop = alive && (alive->timerUpdateDati->isActive() || alive->session()->waitingForLists());
        }
        return {true, 1, 0};
    });
    // Every box shown from the Escape on, the wait boxes too; the tick
    // looked at all the while.
    QStringList shownTexts;
    bool tickAfterTheStop = false;
    ShowWatch watch([&shownTexts](QWidget* w) {
        if (auto* box = qobject_cast<TMessageBox*>(w))
            shownTexts << box->getTextLabel()->text().simplified();
    });
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (alive && alive->blClosing && alive->timerUpdateDati->isActive())
            tickAfterTheStop = true;
        // The report's prompts (km, plate) confirmed as they are.
        auto* input = qobject_cast<TInputData*>(QApplication::activeModalWidget());
        if (input && input->isVisible())
            keypad::keyClick(input->field(), Qt::Key_Return);
    });

    keypad::strike(Qt::Key_Return, main);
    TClock::setCurrent(nullptr);
    QVERIFY(frameShown);
    QVERIFY(!shown<TFreezeForm>());
    QVERIFY(diagnosis->activations.freezeRestorePending());
    watch.start();
    look.start(5);
    if (paused)
        sim.pauseNow(5000);
    keypad::strike(Qt::Key_Escape, main);
    QTRY_VERIFY_WITH_TIMEOUT(!main->diagnosiForm && !alive, 60000);
    // Whatever was left queued has had its time.
    clock->advance(TDiagnosiForm::kApplyLimitMs);
    QTest::qWait(200);
    look.stop();
    QCOMPARE(boxes.filter(QStringLiteral("Spegnere il quadro")).size(), 1);
    QVERIFY2(shownTexts.filter(QStringLiteral("Cambio parametri")).isEmpty(), qPrintable(shownTexts.join(" | ")));
    QVERIFY(!tickInTheStop);
    QVERIFY(!tickAfterTheStop);
    QTRY_VERIFY(main->selFendraForm && main->selFendraForm->isVisible());
}
