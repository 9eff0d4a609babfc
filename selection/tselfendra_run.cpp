// Running a service function from the selection form: the launch of a menu's
// FUNCTION entry, the run loop that shows progress and results, the end of
// the run, and the hand-over by which the service-function thread asks the
// user something. The thread only raises a request; the form answers it in
// the GUI thread from its 500 ms timer.

#include "selection/tselfendra.h"

#include "core/buzzer.h"
#include "core/globals.h"
#include "core/guithread.h"
#include "core/runstate.h"
#include "core/tclock.h"
#include "core/tinifiles.h"
#include "core/tparsestrings.h"
#include "core/ttranslator.h"
#include "dialogs/activationsetup.h"
#include "dialogs/tactivationform.h"
#include "link/kvomcodes.h"
#include "link/kvomtiming.h"
#include "link/leggikvom1.h"
#include "selection/tfunctionthread.h"
#include "services/functionreport.h"
#include "services/pokayoke_types.h"
#include "shell/commonarea.h"
#include "shell/mainform.h"
#include "shell/termspage.h"
#include "widgets/messageboxes.h"
#include "widgets/tconnector.h"
#include "widgets/tkeyselectlistbox.h"
#include "widgets/tlabel.h"
#include "widgets/tmessagebox.h"
#include "widgets/tselectbox.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QFile>
#include <QFontMetrics>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <memory>
#include <optional>

namespace {

QString trRun(const QString& italian)
{
    return TTranslator::getInstance()->getTranslation(italian);
}

// Result of a box that ran to its end without a choice.
constexpr int kMessagePending = -50;

Q_LOGGING_CATEGORY(lcFunctionRun, "tester.selection")

} // namespace

// ---------------------------------------------------------------------------
// Launch

void TSelFendraForm::showTermsPage()
{
    // Declining does not stop the launch; the page comes back next time.
    termspage::termsAccepted(nullptr, QString(), termspage::WithoutTerms::Skip);
}

// The launch comes back at once; the thread's preparation is followed by a
// timer step, so the screen stays live while the thread gets ready.
void TSelFendraForm::launchServiceFunction(int function)
{
    showTermsPage();
    iFunctionSel = function;
    // The line of the last run (its report hint) goes with it.
    lblFunctionResultDescription->setText(QString());
    m_runEndLine.clear();
    m_stopAskedAt = QDateTime();
    m_activationsDoneSent = false;

    auto wait = std::make_unique<TMessageBox>(nullptr, strImagesPath, 750, 550, scalefactory, -1, 0, false);
    wait->setCaption(trRun(QStringLiteral("Attendere prego")));
    wait->setText(trRun(QStringLiteral("Caricamento dati\nin corso...")), false);
    wait->setWaitCursorOnShow(true);
    wait->moveCenterParentWidget(false);
    // Its title bar, text frame and button area, as every box has them.
    wait->init(true, true, true, true);
    wait->show();
    // Painted once before the module thread is made below.
    wait->repaint();

    if (CommonArea)
        CommonArea->carDatabase.iSystemSelected = 0;
    executeAction(QStringLiteral("requestActionToMainForm(createDiagnosisthread(0))"));

    adoptFunctionThread(threadFactory ? threadFactory() : new TFunctionThread);
    if (!pFunctionThread) {
        wait.reset();
        preparationFailed();
        return;
    }
    pFunctionThread->shareDbadEngine(m_engine);
    pFunctionThread->setFunction(iFunctionSel);
    startFunctionThread();

    if (!m_launchStep) {
        m_launchStep = new TClockTimer(this);
        m_launchStep->setSingleShot(true);
        connect(m_launchStep, &TClockTimer::timeout, this, &TSelFendraForm::launchStep);
    }
    m_launchWait = std::move(wait);
    m_launchBegun = false;
    // The preparation ends in "ready" or, without a control unit for the
    // function, "finished". A thread that never gets there is given up.
    m_launchDeadline = TClock::current()->now() + kPreparationWaitMs;
    // The thread is given a moment to start before it is asked to begin.
    m_launchStep->start(kThreadStartMs);
}

bool TSelFendraForm::launchPending() const
{
    return m_launchStep && m_launchStep->isActive();
}

void TSelFendraForm::launchStep()
{
    if (!m_launchBegun) {
        m_launchBegun = true;
        if (pFunctionThread)
            pFunctionThread->requestForAction(TFunctionThread::actBegin);
    }
    if (threadStatusIn({TFunctionThread::stReady, TFunctionThread::stFinished})) {
        showCableScreen();
        blFunctionMode = true;
        m_launchWait.reset();
        return;
    }
    // A box of the preparation waits for the mechanic (a note, the service
    // lamp's question): the limit counts the thread's work, not that time,
    // and starts afresh once the box is answered.
    if (pFunctionThread && (m_handOverOpen || blMessageRequested || blActivationRequested || blManualProcRequested)) {
        m_launchDeadline = TClock::current()->now() + kPreparationWaitMs;
        m_launchStep->start(kStatusPollMs);
        return;
    }
    if (!pFunctionThread || TClock::current()->now() >= m_launchDeadline) {
        m_launchWait.reset();
        preparationFailed();
        return;
    }
    m_launchStep->start(kStatusPollMs);
}

// The new thread replaces the old one and its requests reach the form.
void TSelFendraForm::adoptFunctionThread(TFunctionThread* thread)
{
    stopFunctionThread();
    pFunctionThread = thread;
    if (CommonArea)
        CommonArea->pFunctionThread = pFunctionThread;
    if (!thread)
        return;
    // Queued: the signals come from the service thread, and the slots keep
    // the request in the form for the GUI thread's timer.
    TNotificationInterface* notices = thread->notificationInterface();
    connect(notices, &TNotificationInterface::onMessageRequested, this,
            &TSelFendraForm::functionThread_onMessageRequested, Qt::QueuedConnection);
    connect(notices, &TNotificationInterface::onActivationRequested, this,
            &TSelFendraForm::functionThread_onActivationRequested, Qt::QueuedConnection);
    connect(notices, &TNotificationInterface::onManualProcedureRequested, this,
            &TSelFendraForm::functionThread_onManualProcedureRequested, Qt::QueuedConnection);
    // The dialogs before a unit's link open over the run's screen only, as
    // its boxes do; a stop meanwhile leaves them unshown.
    const QPointer<TSelFendraForm> self = this;
    const QPointer<TFunctionThread> run = thread;
    thread->setUnitCheck([self, run] {
        if (!self || !messagebox::waitUntilInFront(self, [run] { return run && !run->interrupted(); }))
            return false;
        return frmMainForm::checkForScanEcu(nullptr, CommonArea, true);
    });
}

void TSelFendraForm::preparationFailed()
{
    stopFunctionThread();
    if (!showNotice(trRun(QStringLiteral("Preparazione della funzione non riuscita.\nRiprovare."))))
        return;
    backToFunctionMenu();
}

// ---------------------------------------------------------------------------
// The run

void TSelFendraForm::functionManager()
{
    if (!pFunctionThread) {
        modulePortAnswered(int(TKvomError::PORT_OPEN));
        return;
    }
    if (m_portOpening)
        return;
    // The run goes on once the module answered; the screen stays live
    // meanwhile (a silent module takes half a minute to give up).
    m_portOpening = true;
    const int request = ++m_portRequest;
    openModulePort([this, request](int result) {
        if (request != m_portRequest || !m_portOpening)
            return;
        m_portOpening = false;
        modulePortAnswered(result);
    });
}

void TSelFendraForm::modulePortAnswered(int result)
{
    // A port that cannot be opened (negative) fails like a module that does
    // not answer (positive).
    if (!pFunctionThread || result != 0) {
        if (!showNotice(trRun(QStringLiteral("Modulo di autodiagnosi non pronto.\nVerificare il collegamento."))))
            return;
        backToFunctionMenu();
        return;
    }
    if (!showNotice(trRun(QStringLiteral("Assicurarsi di avere il quadro acceso"))))
        return;
    if (pFunctionThread)
        pFunctionThread->requestForAction(TFunctionThread::actGo);

    lblSelectionType->hide();
    lblFunctionResultDescription->setText(QString());
    lblFunctionResultDescription->startBlinking(kBlinkMs);
    lstbxSelectBox->hide();
    lstbxSelectBoxHistory->hide();
    lstbxSelectBoxFunction->hide();
    connDC_ImageCar3d->hide();
    lblFunctionResultDescription->show();
    lwFunctionResults->clear();
    lviPlant = lviEcu = lviResult = nullptr;
    lwFunctionResults->show();
    lwFunctionResults->setFocus();

    // The run is followed by a timer step every kRunPollMs until it ends.
    if (!m_runStep) {
        m_runStep = new TClockTimer(this);
        connect(m_runStep, &TClockTimer::timeout, this, &TSelFendraForm::runStep);
    }
    m_runUnit = m_runLastUnit = nullptr;
    m_runLoopLevel = QThread::currentThread()->loopLevel();
    ShowScanResult();
    m_runStep->start(kRunPollMs);
    runStep();
}

bool TSelFendraForm::runInProgress() const
{
    return m_portOpening || (m_runStep && m_runStep->isActive()) || m_inRunStep;
}

bool TSelFendraForm::runEnded() const
{
    return !pFunctionThread
           || threadStatusIn({TFunctionThread::stFinished, TFunctionThread::stStopped,
                              TFunctionThread::stStoppedForDiagnosis});
}

// One look at the run: the unit the thread works on, its phase in the
// status line, the tree once a unit is done, the end of the run.
void TSelFendraForm::runStep()
{
    // A dialog running its own loop over the run (a question, the stop
    // question, an activation) holds the run's screen still until it ends.
    if (m_inRunStep || QThread::currentThread()->loopLevel() > m_runLoopLevel)
        return;
    if (runEnded()) {
        finishRun();
        return;
    }
    m_inRunStep = true;
    TScanEcuItem* current = pFunctionThread->getEcuScanned();
    if (m_runUnit && current != m_runUnit) {
        // The thread moved on: the tree catches up.
        m_runUnit = nullptr;
        ShowScanResult();
    }
    if (!m_runUnit && current && current != m_runLastUnit) {
        m_runUnit = m_runLastUnit = current;
        showRunHeader(runPlan());
        m_runPhaseSeen = 0;
        m_runPhaseText = trRun(QStringLiteral("Caricamento Firmware"));
    }
    if (TScanEcuItem* unit = m_runUnit) {
        if (unit->iPhase == kEcuPhaseDone) {
            m_runUnit = nullptr;
            ShowScanResult();
        } else {
            TScanPlantType* plant = unit->pPlant;
            // The unit's own place in its system: the plan's cursor may
            // already be past it (past the last unit once the run ends).
            QString placeText;
            const int place = plant && plant->pEcuList ? plant->pEcuList->indexOf(unit) : -1;
            if (place >= 0)
                placeText = QStringLiteral(" (%1/%2)").arg(place + 1).arg(plant->pEcuList->count());
            const int phase = unit->iPhase;
            if (phase != m_runPhaseSeen) {
                m_runPhaseSeen = phase;
                const QString text = phaseTextFor(phase);
                if (!text.isEmpty())
                    m_runPhaseText = text;
            }
            showAdvancedActivations(unit);
            lblFunctionResultDescription->setText(runLine(unit->ecuDataAsString(), placeText + QLatin1Char(' ') + m_runPhaseText));
        }
    }
    m_inRunStep = false;
}

// The line of the unit at work fits the screen's width: a long unit name
// gives way, its place in the system and the phase stay whole.
QString TSelFendraForm::runLine(const QString& unitText, const QString& tail) const
{
    const QFontMetrics metrics(lblFunctionResultDescription->font());
    const int room = lblFunctionResultDescription->contentsRect().width() - metrics.horizontalAdvance(tail);
    if (room <= 0 || metrics.horizontalAdvance(unitText) <= room)
        return unitText + tail;
    return metrics.elidedText(unitText, Qt::ElideRight, room) + tail;
}

void TSelFendraForm::finishRun()
{
    m_runStep->stop();
    m_runUnit = m_runLastUnit = nullptr;
    endOfRun();
}

namespace {

// What the run's line says while a unit is in a phase; a phase without a
// row leaves the line as it was.
struct PhaseRow
{
    TEcuPhase phase;
    const char* text;
    // The unit is new to the module: the activations offered for the one
    // before go.
    bool clearsActivations;
};

constexpr PhaseRow kPhaseRows[] = {
    {kEcuPhaseWaiting, "Caricamento Firmware", true},
    {kEcuPhasePreparing, "Caricamento Firmware", true},
    {kEcuPhaseLoading, "Caricamento Firmware", false},
    {kEcuPhaseWaitingLink, "Caricamento Firmware", false},
    {kEcuPhaseReadingErrors, "Lettura errori", false},
    {kEcuPhaseReadingValues, "Elaborazione dati", false},
    {kEcuPhaseDone, "Elaborazione dati", false},
};

} // namespace

QString TSelFendraForm::phaseTextFor(int phase)
{
    for (const PhaseRow& row : kPhaseRows) {
        if (row.phase != phase)
            continue;
        if (row.clearsActivations && pSelectBoxActivation)
            pSelectBoxActivation->lstbxItems->Clear();
        return trRun(QString::fromLatin1(row.text));
    }
    return QString();
}

void TSelFendraForm::openModulePort(std::function<void(int)> done)
{
    kvomThread* module = CommonArea ? CommonArea->pKvomThread : nullptr;
    if (module)
        module->openKvomComportAsync(this, std::move(done));
    else
        done(int(TKvomError::PORT_OPEN));
}

void TSelFendraForm::showRunHeader(TScanPlantList* plan)
{
    int position = 0;
    int plants = 0;
    if (plan) {
        plants = plan->count();
        position = plan->indexOf(plan->pCurrentPlant) + 1;
        if (position == 0 && plants > 0)
            position = qBound(1, plan->iPlantIndex + 1, plants);
    }
    setRunHeader(trRun(QStringLiteral("%1 di %2")).arg(position).arg(plants));
}

void TSelFendraForm::setRunHeader(const QString& state)
{
    // The names come padded from the vehicle database; the header shows
    // them as the rest of the form does, one blank apart.
    QStringList vehicle;
    for (const QString& part : {strMarcaSel, fuelText(iCarburanteSel), strModelloSel, strVersioneSel}) {
        if (!part.trimmed().isEmpty())
            vehicle << part.trimmed();
    }
    lblSelectionInfo1->setText(vehicle.join(QLatin1Char(' ')) + QLatin1Char('\n') + strMacroFunctionSel
                               + QLatin1Char(' ') + state);
}

namespace {

// A unit the run worked on: read, its procedure answered, or its function
// carried out and found not OK. Units passed over, not reached or that did
// not answer were not.
bool unitDone(const TScanEcuItem& unit)
{
    const int result = unit.iResult;
    constexpr int kProcedureDone = 9;
    constexpr int kProcedureFailed = 12;
    return result == erChecked || result == erNotOk || result == kProcedureDone || result == kProcedureFailed
           || (result == erNotRecognized && !unit.lstErrorResults.isEmpty());
}

} // namespace

int TSelFendraForm::showRunEnd()
{
    int units = 0;
    int done = 0;
    if (const TScanPlantList* plan = runPlan()) {
        for (const TScanPlantType* plant : *plan) {
            if (!plant->pEcuList)
                continue;
            for (const TScanEcuItem* unit : *plant->pEcuList) {
                if (unit->blSkip)
                    continue;
                ++units;
                done += unitDone(*unit) ? 1 : 0;
            }
        }
    }
    const bool stopped = threadStatusIn({TFunctionThread::stStopped});
    // No counter of a unit being worked on stays: the header says how the
    // run ended, the line what it did.
    setRunHeader(QStringLiteral("- ")
                 + (stopped ? trRun(QStringLiteral("funzione interrotta")) : trRun(QStringLiteral("funzione terminata"))));
    lblFunctionResultDescription->stopBlinking();
    m_runEndLine = done == 0 ? trRun(QStringLiteral("Nessuna operazione eseguita"))
                             : trRun(QStringLiteral("Centraline eseguite: %1 di %2")).arg(done).arg(units);
    lblFunctionResultDescription->setText(m_runEndLine);
    lblFunctionResultDescription->show();
    return done;
}

// The run's line after its end: what the run did stays, the hint of the
// report (or of its failure) goes under it.
void TSelFendraForm::setRunEndHint(const QString& hint)
{
    lblFunctionResultDescription->setText(m_runEndLine.isEmpty() ? hint : m_runEndLine + QLatin1Char('\n') + hint);
}

// While the thread offers the advanced activations of the unit, their list
// stays on screen; at any other time it is hidden and empty.
void TSelFendraForm::showAdvancedActivations(TScanEcuItem* unit)
{
    if (pFunctionThread && pFunctionThread->getStatus() == TFunctionThread::stAdvancedActivations) {
        // Their names are still being read: the list is shown at the
        // answer, never with numbers in their place.
        if (!parseAttiva) {
            hideAdvancedActivations();
            return;
        }
        checkSelectBox();
        if (pSelectBoxActivation->count() == 0 && unit->pSimplePage) {
            for (const TspAttivaA* entry : unit->pSimplePage->lstAttivazioniAdv) {
                if (!entry->blEnabled)
                    continue;
                // An activation the texts do not name is shown by its
                // number: an empty row could be neither read nor chosen.
                QString text = parseAttiva->getShortDescription(entry->iActivationCode);
                if (text.trimmed().isEmpty())
                    text = trRun(QStringLiteral("Attivazione %1")).arg(entry->iActivationCode);
                pSelectBoxActivation->InserItem(text);
            }
            // Return chooses the row the cursor is on from the start.
            if (pSelectBoxActivation->count() > 0)
                pSelectBoxActivation->setSelected(0);
        }
        // The list is a box of its own, and a box shown takes the keypad
        // from the one under it: it waits while the chosen activation's
        // dialog runs, and is not brought back while the "done" the
        // mechanic gave by leaving it waits for the thread's next pass.
        const bool dialogRunning = pActivationForm && pActivationForm->isVisible();
        const bool left = m_activationsDoneSent
                          && pFunctionThread->requestedAction() == TFunctionThread::actActivationDone;
        if (dialogRunning || left) {
            if (pSelectBoxActivation->isVisible())
                pSelectBoxActivation->hide();
            return;
        }
        if (!pSelectBoxActivation->isVisible())
            pSelectBoxActivation->show();
        return;
    }
    hideAdvancedActivations();
}

void TSelFendraForm::hideAdvancedActivations()
{
    // An "activations done" the thread has not taken goes with the list
    // that sent it: left pending it would answer a later list, or hold back
    // every request after it.
    if (m_activationsDoneSent && pFunctionThread)
        pFunctionThread->withdrawRequest(TFunctionThread::actActivationDone);
    m_activationsDoneSent = false;
    if (!pSelectBoxActivation)
        return;
    if (pSelectBoxActivation->isVisible())
        pSelectBoxActivation->hide();
    if (pSelectBoxActivation->count() > 0)
        pSelectBoxActivation->lstbxItems->Clear();
}

void TSelFendraForm::endOfRun()
{
    hideAdvancedActivations();
    ShowScanResult();
    executeAction(QStringLiteral("hideNonBlockingMessage(IDMSGSTOP)"));
    if (threadStatusIn({TFunctionThread::stStoppedForDiagnosis})) {
        diagnoseCurrentRow();
    } else {
        const int done = showRunEnd();
        dBeep(3, 200);
        blMsgExitFunction = true;
        // The notice and the report's prompts wait for the mechanic: a form
        // destroyed meanwhile is not touched after them.
        const QPointer<TSelFendraForm> self = this;
        // A run that did nothing must not pass for one that did (a service
        // lamp taken as reset).
        if (done == 0 && !showNotice(trRun(QStringLiteral("Nessuna operazione eseguita"))))
            return;
        if (!showNotice(trRun(QStringLiteral("Spegnere il quadro"))))
            return;
        // Filing the report sets the line: F1 shows it, or files it again.
        writeRunReport();
        if (!self)
            return;
        lblFunctionResultDescription->stopBlinking();
        lblFunctionResultDescription->show();
    }
    blFunctionEnded = true;
}

// The certificate of a maintenance run for its owner, the report otherwise.
void TSelFendraForm::writeRunReport()
{
    if (TFunctionReport::certificateInstead(iFunctionSel, strOwner))
        AttestatoConformita();
    else
        SaveReport();
}

// The first sound at once, the others pauseMs apart on the clock.
void TSelFendraForm::dBeep(int count, int pauseMs)
{
    if (count <= 0)
        return;
    buzzerBeep(100, 10);
    if (count > 1)
        TClockTimer::singleShot(qMax(0, pauseMs), this, [this, count, pauseMs] { dBeep(count - 1, pauseMs); });
}

// ---------------------------------------------------------------------------
// Helpers of the launch and the run

bool TSelFendraForm::showNotice(const QString& text)
{
    return messagebox::ask(messagebox::make(nullptr, 550, 0, translated("Attenzione"), text), this).has_value();
}

void TSelFendraForm::backToFunctionMenu()
{
    lwFunctionResults->hide();
    lblFunctionResultDescription->stopBlinking();
    lblFunctionResultDescription->hide();
    lblSelectionType->show();
    lstbxSelectBoxFunction->show();
    lstbxSelectBoxFunction->setFocus();
    setFunctionLst(0);
    blFunctionListActive = true;
    iSequenceFunction = 0;
}

// Asks the thread to stop; nobody waits for it. It is never ended by force,
// which could leave a lock of the module link taken for good: every wait of
// the thread ends on the stop and each module exchange is bounded, so it
// ends soon and deletes itself then. Requests it left behind are dropped
// with it, as is a launch under way.
void TSelFendraForm::stopFunctionThread()
{
    if (m_launchStep)
        m_launchStep->stop();
    m_launchWait.reset();
    // A port answer still to come belongs to the run that goes now.
    m_portOpening = false;
    ++m_portRequest;
    if (pFunctionThread) {
        TFunctionThread* thread = pFunctionThread;
        pFunctionThread = nullptr;
        thread->kill();
        disconnect(thread->notificationInterface(), nullptr, this, nullptr);
        m_droppingRequests = true;
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        m_droppingRequests = false;
        retireFunctionThread(thread);
    }
    if (CommonArea)
        CommonArea->pFunctionThread = nullptr;
    clearRequests();
}

namespace {

// Service-function threads that outlived their form or the stop limit,
// each deleted once it ends.
QList<QPointer<TFunctionThread>>& lingeringFunctionThreads()
{
    static QList<QPointer<TFunctionThread>> threads;
    return threads;
}

bool& quitting()
{
    static bool atQuit = false;
    return atQuit;
}

void lingerUntilEnded(const QPointer<TFunctionThread>& thread)
{
    auto& lingering = lingeringFunctionThreads();
    lingering.removeAll(nullptr);
    if (!thread || thread->isFinished() || lingering.contains(thread))
        return;
    lingering.append(thread);
}

} // namespace

void TSelFendraForm::joinAtQuit()
{
    static bool connected = false;
    if (connected || !QCoreApplication::instance())
        return;
    connected = true;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
        quitting() = true;
        joinLingeringFunctionThreads();
    });
}

void TSelFendraForm::retireFunctionThread(TFunctionThread* thread)
{
    if (!thread->isRunning()) {
        // Never started, or already ended.
        thread->wait();
        delete thread;
        return;
    }
    m_endingThreads.append(thread);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &QThread::finished, this, &TSelFendraForm::functionThreadEnded, Qt::QueuedConnection);
    if (thread->isFinished()) {
        thread->deleteLater();
        QMetaObject::invokeMethod(this, &TSelFendraForm::functionThreadEnded, Qt::QueuedConnection);
    }
    // The stop limit, on the program's clock: a thread late past it is given
    // it once more; one that outlasts that too no longer holds the next run
    // back, and still deletes itself when it ends.
    const QPointer<TFunctionThread> ending(thread);
    TClockTimer::singleShot(kThreadStopWaitMs, this, [ending] {
        if (ending && ending->isRunning())
            qCWarning(lcFunctionRun) << "the service-function thread did not stop within"
                                     << TSelFendraForm::kThreadStopWaitMs << "ms; waiting once more";
    });
    TClockTimer::singleShot(2 * kThreadStopWaitMs, this, [this, ending] {
        if (!ending || !ending->isRunning())
            return;
        qCWarning(lcFunctionRun) << "the service-function thread still runs; it is deleted once it ends";
        m_endingThreads.removeAll(ending);
        lingerUntilEnded(ending);
        functionThreadEnded();
    });
}

// The run's thread starts only when the earlier ones have ended: they
// share the module thread and the hand-over.
void TSelFendraForm::startFunctionThread()
{
    functionThreadEnded();
    if (m_endingThreads.isEmpty()) {
        if (pFunctionThread)
            pFunctionThread->start();
    } else {
        m_startWhenEnded = true;
    }
}

void TSelFendraForm::functionThreadEnded()
{
    m_endingThreads.removeIf([](const QPointer<TFunctionThread>& t) { return !t || t->isFinished(); });
    if (!m_endingThreads.isEmpty() || !m_startWhenEnded)
        return;
    m_startWhenEnded = false;
    if (pFunctionThread && !pFunctionThread->isRunning())
        pFunctionThread->start();
}

void TSelFendraForm::leaveEndingThreads()
{
    m_startWhenEnded = false;
    // Each deletes itself when it ends (retireFunctionThread).
    for (const QPointer<TFunctionThread>& thread : std::exchange(m_endingThreads, {}))
        lingerUntilEnded(thread);
    // At the program's end (the screens go after the event loop) nothing
    // would be left to join them: they are joined here, as at quit.
    if (quitting() || QCoreApplication::closingDown())
        joinLingeringFunctionThreads();
}

void TSelFendraForm::joinLingeringFunctionThreads()
{
    guithread::TWaitAllowed ending;
    const QList<QPointer<TFunctionThread>> lingering = std::exchange(lingeringFunctionThreads(), {});
    for (const QPointer<TFunctionThread>& thread : lingering) {
        // Bounded as a stop is; one that outlasts it keeps what it uses
        // and is left to the end of the process.
        if (thread && thread->wait(2 * kThreadStopWaitMs))
            delete thread.data();
    }
}

int TSelFendraForm::lingeringFunctionThreadCount()
{
    int n = 0;
    for (const QPointer<TFunctionThread>& thread : lingeringFunctionThreads())
        n += thread && !thread->isFinished() ? 1 : 0;
    return n;
}

void TSelFendraForm::clearRequests()
{
    blActivationRequested = false;
    blMessageRequested = false;
    blManualProcRequested = false;
}

TScanPlantList* TSelFendraForm::runPlan() const
{
    return pFunctionThread ? pFunctionThread->getScanPlantList() : nullptr;
}

// ---------------------------------------------------------------------------
// The hand-over

// The slots keep the request and have it answered as soon as the event loop
// comes back. They run in the GUI thread (the connections are queued); a
// call from any other thread is passed on to it.
void TSelFendraForm::functionThread_onMessageRequested(QString text, QString caption, int kind)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, text, caption, kind] {
            functionThread_onMessageRequested(text, caption, kind);
        }, Qt::QueuedConnection);
        return;
    }
    strMessageText = text;
    strMessageCaption = caption;
    iMessageKind = kind;
    blMessageRequested = true;
    QMetaObject::invokeMethod(this, &TSelFendraForm::handOverRequested, Qt::QueuedConnection);
}

void TSelFendraForm::functionThread_onActivationRequested(int code, int wait)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, code, wait] { functionThread_onActivationRequested(code, wait); },
                                  Qt::QueuedConnection);
        return;
    }
    iActivationCodeReq = code;
    iActivationWait = wait;
    blActivationRequested = true;
    QMetaObject::invokeMethod(this, &TSelFendraForm::handOverRequested, Qt::QueuedConnection);
}

void TSelFendraForm::functionThread_onManualProcedureRequested(QString system)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, system] { functionThread_onManualProcedureRequested(system); },
                                  Qt::QueuedConnection);
        return;
    }
    blManualProcRequested = true;
    QMetaObject::invokeMethod(this, &TSelFendraForm::handOverRequested, Qt::QueuedConnection);
}

// The activation dialog, made on first use, bound to the module thread and
// given the thread's error catalogues.
void TSelFendraForm::prepareActivationForm()
{
    TActivationSetup setup;
    setup.layOut = !pActivationForm;
    if (!pActivationForm) {
        pActivationForm = new TActivationForm(this, QStringLiteral("plugins/diagnosi/text/") + QGenericForm::getLanguageIdAd(),
                                              strImagesPath, scalefactory, QString());
        setup.application = qApp;
    }
    if (pFunctionThread) {
        setup.saeErrors = pFunctionThread->pErrorsSae;
        setup.makerErrors = pFunctionThread->pErrorsMaker;
    }
    if (CommonArea)
        setup.module = CommonArea->pKvomThread;
    setUpActivationDialog(*pActivationForm, setup);
    if (setup.layOut) {
        // F11 on the dialog reaches the run's stop, as on the run's screen.
        pActivationForm->setStopKey(true);
        connect(pActivationForm, &TActivationForm::stopAsked, this, &TSelFendraForm::activationStopAsked);
    }
}

// F11 on an activation of the run: the run's stop question over it; the
// stop taken, the dialog ends (its activation stopped) and the run ends as
// its own stop ends it.
void TSelFendraForm::activationStopAsked()
{
    if (!pFunctionThread || blFunctionEnded || runEnded())
        return;
    const QPointer<TSelFendraForm> self = this;
    askToStopRun(runStopQuestion(), TFunctionThread::actStop);
    if (!self)
        return;
    if (pActivationForm && (!pFunctionThread || pFunctionThread->stopRequested()))
        pActivationForm->leave();
}

// The activation and the message are the form's children: a form destroyed
// while one waits (Inizio, the switch-off, the module lost, the end of the
// program) takes it along and stops the run's thread, which is then answered
// nothing, and nothing of the form is touched after.
void TSelFendraForm::activationFormSingleShot()
{
    const QPointer<TSelFendraForm> self = this;
    // What the thread asks holds while its run is not stopped: a stop
    // (asked from another screen, or the thread's end) takes back a
    // dialog not shown yet, and a box still open.
    const QPointer<TFunctionThread> asking = pFunctionThread;
    const std::function<bool()> holds = [asking] { return asking && !asking->interrupted(); };
    m_handOverOpen = true;
    if (blActivationRequested) {
        blActivationRequested = false;
        // The dialog opens over the run's screen only, as the run's boxes
        // do: while another screen (or a question of one) is in front it
        // waits unseen.
        const bool shown = messagebox::waitUntilInFront(this, holds);
        if (!self)
            return;
        int answer = 0;
        if (shown) {
            prepareActivationForm();
            pActivationForm->setActivationCode(iActivationCodeReq);
            if (iActivationWait != 0) {
                answer = pActivationForm->exec();
                if (!self)
                    return;
            } else {
                pActivationForm->show();
                pActivationForm->start();
            }
        }
        setActivationResult(answer);
    }
    if (blMessageRequested) {
        blMessageRequested = false;
        std::unique_ptr<TMessageBox> box =
            messagebox::make(this, 550, iMessageKind == 0 ? 1 : 0, strMessageCaption, strMessageText);
        // Known to the form while it waits: the form's clean-up closes it.
        mbFunctionMessage = box.get();
        box->setResult(kMessagePending);
        const std::optional<int> answer = messagebox::ask(std::move(box), this, holds);
        if (!self)
            return;
        mbFunctionMessage = nullptr;
        // A box closed under the form answers as a closed window does; one
        // taken back answers nothing (the thread no longer waits).
        if (answer != messagebox::kWithdrawn)
            setMessageResult(answer.value_or(0));
    }
    if (blManualProcRequested) {
        blManualProcRequested = false;
        executeActionForEvent(QStringLiteral("onLaunchFunctionManualProcedure"), false);
        emit requestActionToMainForm(QStringLiteral("instanceForm(diagnosiForm,0:0:800:600,false)"));
        emit requestActionToMainForm(QStringLiteral("showForm(diagnosiForm)"));
        emit requestActionToMainForm(QStringLiteral("runForm(diagnosiForm)"));
    }
    m_handOverOpen = false;
    // A request that came while a dialog was open.
    if (blActivationRequested || blMessageRequested || blManualProcRequested)
        QMetaObject::invokeMethod(this, &TSelFendraForm::handOverRequested, Qt::QueuedConnection);
}

void TSelFendraForm::handOverRequested()
{
    if (m_droppingRequests || m_handOverOpen)
        return;
    activationFormSingleShot();
}

// The chosen advanced activation runs in the activation dialog without
// waiting; the list stays for the next choice.
void TSelFendraForm::activationSelected()
{
    TScanPlantList* plan = runPlan();
    if (!plan || !plan->pCurrentEcu || !plan->pCurrentEcu->pSimplePage || !pSelectBoxActivation)
        return;
    int row = pSelectBoxActivation->lstbxItems->Selected();
    if (row < 0)
        row = pSelectBoxActivation->highlightRow();
    for (const TspAttivaA* entry : plan->pCurrentEcu->pSimplePage->lstAttivazioniAdv) {
        if (!entry->blEnabled || entry->iIndex != row || entry->iActivationCode == -1)
            continue;
        prepareActivationForm();
        pActivationForm->setActivationCode(entry->iActivationCode);
        pActivationForm->show();
        pActivationForm->start();
        return;
    }
}

// Sent once for the list on screen: Escape pressed again while the thread
// closes the advanced activations is not a second request.
void TSelFendraForm::activationTerminated()
{
    if (!pFunctionThread || m_activationsDoneSent
        || pFunctionThread->getStatus() != TFunctionThread::stAdvancedActivations)
        return;
    m_activationsDoneSent = pFunctionThread->requestForAction(TFunctionThread::actActivationDone);
}

void TSelFendraForm::startCheck()
{
    executeAction(QStringLiteral("requestActionEventToMainForm(onSelFendraForm_launchCheck,false);"));
}
