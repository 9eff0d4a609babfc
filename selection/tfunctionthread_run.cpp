// The body of the service-function thread: a loop of one pass every 500 ms
// that carries out the requested action (build the plan, stop) or, while
// the run is on, one step of the step machine that takes the plan's control
// units one after the other through the module thread.
//
// Every wait reads the thread's clock and ends when the thread is asked to
// stop; the waits for the module thread are bounded, so a module thread that
// never answers fails the unit instead of holding the run. The dialogs the
// run opens (the control-unit choice and the pre-diagnosis check) run in the
// GUI thread; this thread waits for their answer.

#include "selection/tfunctionthread.h"

#include "core/globals.h"
#include "core/tparsestrings.h"
#include "core/ttranslator.h"
#include "link/kvomcodes.h"
#include "link/kvomerrortext.h"
#include "link/leggikvom1.h"
#include "services/manualpage.h"
#include "services/pokayoke_types.h"
#include "services/selectionlog.h"
#include "shell/commonarea.h"
#include "shell/mainform.h"
#include "widgets/tparameterlist.h"
#include "widgets/tselectbox.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <memory>
#include <mutex>
#include <utility>

namespace {

// Rows of the control-unit choice before the module lists any.
constexpr int kChoiceRows = 17;
// Refresh of the choice's rows from the module's list.
constexpr int kChoiceRefreshMs = 100;
// The link wait: a failed status request, STARTED and POLLING are waited
// for this long.
constexpr int kLinkWaitMs = 60000;
// Bound of the waits for the module thread (load start, run state 0).
constexpr int kModuleWaitMs = 60000;
constexpr int kLoadPollMs = 10;
constexpr int kLoadStartMs = 100;
constexpr int kStopPollMs = 100;
constexpr int kClosePollMs = 10;
// The module reset is looked at this often.
constexpr int kResetPollMs = 10;
// Pause after the module reset that closes a unit.
constexpr int kAfterResetMs = 5000;
constexpr int kManualAnsweredMs = 1000;
// Value-reading window and completion waits.
constexpr int kGrabWindowMs = 10000;
constexpr int kCheckLongMs = 10000;
constexpr int kCheckErrorsMs = 30000;
constexpr int kCheckShortMs = 1000;
// Completion checks of a unit that may fail before it is closed as not done.
constexpr int kCompletionTries = 3;
// Error rows filed for one unit at most.
constexpr int kMaxErrorRows = 100;
// The system whose activations start without waiting for the dialog.
constexpr int kSystemActivationNoWait = 489;

// The return key as the boxes show it: a blank, a quoted arrow and a blank.
QString withReturnKey(QString text)
{
    const QString key = QStringLiteral(" \"") + QChar(0x25C4) + QChar(0x2518) + QStringLiteral("\" ");
    return text.replace(QStringLiteral("Return"), key);
}

// The control-unit choice, living in the GUI thread. The service thread
// sends it the rows; the box's answer comes back in an atomic word.
class TEcuChoice : public QObject
{
public:
    explicit TEcuChoice(std::shared_ptr<std::atomic<int>> answer)
        : result(std::move(answer))
    {
        box = new TSelectBox(nullptr, strImagesPath, scalefactory, translated("Selezione centralina"), 1);
        box->moveCenterParentWidget(false);
        for (int i = 0; i < kChoiceRows; ++i)
            box->InserItem(QString());
        box->setSelected(0);
        QObject::connect(box, &QDialog::finished, this, [this](int r) {
            // A box shown without waiting reads "open" until answered.
            if (r != TSelectBox::kResultOpen)
                result->store(r);
        });
        result->store(TSelectBox::kResultOpen);
        box->show();
    }
    ~TEcuChoice() override
    {
        if (box) {
            box->close(false);
            delete box;
        }
    }

    // Called by the service thread. The rows wait under the lock for the GUI
    // thread (showOfferedRows), so that their hand-over is one ThreadSanitizer
    // sees: the event queue's own lock is inside the uninstrumented QtCore.
    void offerRows(QStringList rows)
    {
        std::lock_guard<std::mutex> lock(offeredMutex);
        offered = std::move(rows);
    }

    void showOfferedRows()
    {
        QStringList rows;
        {
            std::lock_guard<std::mutex> lock(offeredMutex);
            rows = offered;
        }
        setRows(rows);
    }

private:
    void setRows(const QStringList& rows)
    {
        if (!box)
            return;
        // A module that lists more units than the box has rows gets a row
        // for each of them.
        while (box->count() < rows.size())
            box->InserItem(QString());
        for (int i = 0; i < rows.size(); ++i)
            box->lstbxItems->UpdateDescription(i, rows.at(i), QString());
    }

    TSelectBox* box = nullptr;
    std::shared_ptr<std::atomic<int>> result;
    std::mutex offeredMutex;
    QStringList offered;
};

// Posts fn to the GUI thread without waiting. The callable goes into Qt's
// queued call as it is, not through a std::function of its own: what it
// carries is then built where ThreadSanitizer knows the hand-over through the
// event queue (tests/support/tsan.supp).
template <typename Fn>
void postToGui(QObject* target, Fn&& fn)
{
    if (target)
        QMetaObject::invokeMethod(target, std::forward<Fn>(fn), Qt::QueuedConnection);
}

} // namespace

void TFunctionThread::run()
{
    // The plan reads the settings copied when the thread started.
    const TFunctionSettings::Scope settingsInForce(&settingsCopy);
    setStatus(stIdle);
    pEcuScanned.store(nullptr);
    iActivationCursor = 0;
    iReadResult = 0;

    for (;;) {
        // A stop is taken whatever the thread is doing, but not after the
        // run's end is published: a stop that crossed it finds nothing to
        // stop, and the end stands as it is.
        const int pending = iRequestedAction.load();
        if (pending == actStop || pending == actStopForDiagnosis) {
            int expected = pending;
            if (iRequestedAction.compare_exchange_strong(expected, actNone) && !runOver())
                iAction = pending;
        }

        bool goOn = true;
        switch (iAction) {
        case actNone: {
            const int request = iRequestedAction.exchange(actNone);
            // An "activations done" outside a run's list answers nothing.
            if (request != actNone && request != actActivationDone)
                iAction = request;
            break;
        }
        case actBegin:
            goOn = buildPlan(false);
            break;
        case actBeginEcuSearch:
            goOn = buildPlan(true);
            break;
        case actGo:
            runStep();
            break;
        case actStop:
        case actStopForDiagnosis:
            stopRun();
            break;
        default:
            break;
        }
        if (!goOn)
            return;
        if (!pause(kPassMs) || blKillRequest.load())
            return;
    }
}

bool TFunctionThread::buildPlan(bool ecuSearch)
{
    setStatus(stPreparing);
    TScanPlantList* plan = pScanPlantList;
    if (ecuSearch) {
        plan->iFunction = iFunction;
        if (!plan->pDbAdEngine)
            plan->setDbadEngine(pDbAdEngine);
        if (!plan->fnShowMessage)
            plan->fnShowMessage = &TFunctionThread::showUserMessage;
        plan->completeSelectionRicercaEcu();
        plan->writeToFile();
    } else {
        fillFunctionPlantList(iFunction);
    }
    if (blKillRequest.load())
        return false;
    // nextPlant(true) has already taken the first unit that is not passed
    // over (after its notes and messages); the run starts on that unit.
    plan->nextPlant(true);
    if (blKillRequest.load())
        return false;

    if (plan->pCurrentEcu) {
        selectDatabase();
        iStep.store(spStart);
        pEcuScanned.store(nullptr);
        iAction = actNone;
        setStatus(stReady);
        return true;
    }
    showUserMessage(translated("Nessuna centralina compatibile trovata"), translated("Attenzione"), kMessageNotice);
    setStatus(stFinished);
    return false;
}

bool TFunctionThread::waitModuleIdle(kvomThread* module, int pollMs, int boundMs)
{
    const qint64 start = now();
    // The next unit starts on a closed link, its time counted from there:
    // the worker has served the close asked for and idles. (A close ends
    // only what was queued before it was asked: a load queued while the
    // worker still closes is taken up after the close, not dropped.)
    while (module->getThreadRunningState() != TKvomTypes::RUN_IDLE || !module->stopComunicazioneServed()) {
        if (now() - start >= boundMs)
            return false;
        if (!pause(pollMs))
            return false;
    }
    return true;
}

// The reset runs as one of the module thread's caller operations: the
// shell deletes a module thread it has replaced (a road test or diagnosis
// opened meanwhile) only once none of them runs, so a reset still going on
// when this thread is stopped never works on a freed module. This thread
// waits for it on its own clock, and not at all once it is asked to stop.
bool TFunctionThread::resetModule(kvomThread* module, int boundMs)
{
    module->resetKVOMAsync(nullptr, {});
    const qint64 start = now();
    while (module->callerOperationsRunning() > 0) {
        if (now() - start >= boundMs)
            return true;
        if (!pause(kResetPollMs))
            return false;
    }
    return true;
}

void TFunctionThread::stopRun()
{
    kvomThread* module = moduleThread();
    // A module that holds a loaded system is reset too: the next run would
    // otherwise find it loaded and fail its first unit. The mechanic who
    // stopped is not held by the module: a load it is still doing (the run
    // stopped as it starts) ends on its own, and the close and the reset
    // asked here are served after it, as the module's queue has them.
    if (module && (module->isRunning() || module->blSystemLoaded.load())) {
        module->startStopThread(TKvomTypes::RUN_IDLE);
        module->requestStopComunicazione();
        waitModuleIdle(module, kStopPollMs, kStopModuleWaitMs);
        resetModule(module, kStopModuleWaitMs);
    }
    iStep.store(spStart);
    if (TScanEcuItem* unit = pEcuScanned.load())
        unit->iPhase = kEcuPhaseDone;
    const int action = iAction;
    iAction = actNone;
    // Published last: a reader that sees the status finds the unit closed.
    setStatus(action == actStopForDiagnosis ? stStoppedForDiagnosis : stStopped);
}

void TFunctionThread::nextUnit()
{
    iStep.store(spStart);
    pScanPlantList->nextEcu(false);
    selectDatabase();
}

void TFunctionThread::failUnit(int result)
{
    if (TScanEcuItem* unit = pEcuScanned.load()) {
        if (result > 0)
            unit->iResult = result;
    }
    iStep.store(spUnitFailed);
}

void TFunctionThread::failUnitByModule(int code, int cause)
{
    const int result = TKvomErrorText::serviceResult(code, cause);
    TScanEcuItem* unit = pEcuScanned.load();
    if (unit)
        unit->strResultReason = TKvomErrorText::reason(code, cause);
    failUnit(result);
}

void TFunctionThread::judgeReading(TScanEcuItem* unit, kvomThread* module)
{
    const int failed = module->iFailedSteps.load() - iFailedStepsAtLink;
    const int result = unit->iResult;
    if (failed <= 0 || (result != erChecked && result != erNoAnswer))
        return;
    qCDebug(lcSelection, "unit read with %d failed polls of the link: incomplete", failed);
    // Polls the module did not answer are errors and values not read: the
    // errors filed stand, never as the whole reading; none filed is no
    // answer, whatever the steps after the pause made of the unit.
    unit->blReadingIncomplete = true;
    if (unit->lstErrorResults.isEmpty()) {
        unit->iResult = erNoAnswer;
        unit->strResultReason = QStringLiteral("Il modulo autodiagnosi non ha risposto durante la lettura.");
    } else {
        unit->iResult = erChecked;
        unit->strResultReason = QStringLiteral(
            "Lettura incompleta: il modulo autodiagnosi non ha risposto durante la lettura, gli errori elencati "
            "potrebbero non essere tutti.");
    }
}

void TFunctionThread::runStep()
{
    // A stopped run makes no step: the module it took may be on its way out.
    if (blKillRequest.load())
        return;
    TScanEcuItem* unit = pScanPlantList->pCurrentEcu;
    pEcuScanned.store(unit);
    kvomThread* module = moduleThread();
    const int step = iStep.load();
    dropStaleActivationDone(step);

    if (step == spStart) {
        if (!unit) {
            iAction = actNone;
            setStatus(stFinished);
            return;
        }
        iStep.store(spPrepare);
        return;
    }
    if (!unit) {
        iStep.store(spStart);
        return;
    }
    if (!module) {
        // No module thread to drive: the unit cannot be run.
        unit->iPhase = kEcuPhaseDone;
        nextUnit();
        return;
    }
    TScanSimplePageA* page = unit->pSimplePage;

    switch (step) {
    case spPrepare:
        stepPrepare(unit, page, module);
        break;
    case spManualRequest:
        setStatus(stManualProcedure);
        iStep.store(spManualRunning);
        emit pNotificationInterface->onManualProcedureRequested(unit->systemNumberText());
        break;
    case spManualRunning:
        // Waits for restartAfterManualProcedure().
        break;
    case spManualNotDone:
        unit->iPhase = kEcuPhaseDone;
        unit->iResult = 12;
        nextUnit();
        break;
    case spManualAnswered: {
        unit->iPhase = kEcuPhaseDone;
        const int answer = showUserMessage(translated("L'operazione è\nandata a buon\nfine?"), translated("Attenzione"), kMessageQuestion);
        if (interrupted())
            return;
        unit->iResult = answer == 1 ? 9 : 12;
        if (!pause(kManualAnsweredMs))
            return;
        nextUnit();
        break;
    }
    case spSystemCheck:
        stepSystemCheck(unit, module);
        break;
    case spLinkWait:
        stepLinkWait(unit, module);
        break;
    case spLinked: {
        blUnitLinked = true;
        iFailedStepsAtLink = module->iFailedSteps.load();
        bool advanced = false;
        if (page && !page->lstAttivazioniAdv.isEmpty()) {
            const QString text = withReturnKey(
                translated("E' possibile configurare la manutenzione del successivo tagliando. Return per manutenzione "
                   "standard. Esc per manutenzione avanzata"));
            const int answer = showUserMessage(text, translated("Attenzione"), kMessageQuestion);
            if (interrupted())
                return;
            advanced = answer != 1;
        }
        // The value-reading window opens once the question is answered:
        // the time the box waited for the mechanic is none of its own.
        setGrabTime(kGrabWindowMs);
        iStep.store(advanced ? spMarkAdvanced : spValueWindow);
        break;
    }
    case spValueWindow:
        stepValueWindow(unit, page);
        break;
    case spMarkEntries:
        markEntries(page, false, module);
        iStep.store(spNextActivation);
        break;
    case spNextActivation:
        stepNextActivation(page, module);
        break;
    case spActivationRunning:
    case spAdvancedRunning:
        if (module->chActivationDialog.load() == 0)
            iStep.store(spActivationAnswered);
        break;
    case spActivationAnswered: {
        // The answer goes to the entry whose activation ran: the standard
        // entry before the cursor, or the advanced entry the user started.
        TspAttivaA* entry = blAdvancedPath ? pAdvancedEntry
                            : (page && iActivationCursor > 0 ? page->lstAttivazioni.at(iActivationCursor - 1)
                                                             : nullptr);
        if (entry)
            entry->iAnswer = getActivationResult();
        module->stopAttivazione();
        pAdvancedEntry = nullptr;
        // The advanced path goes back to offering its entries.
        iStep.store(blAdvancedPath ? spAdvancedOffered : spNextActivation);
        break;
    }
    case spMarkAdvanced:
        stepMarkAdvanced(page, module);
        break;
    case spAdvancedOffered:
        if (module->chActivationDialog.load() != 0) {
            pAdvancedEntry = runningAdvancedEntry(page, module);
            iStep.store(spAdvancedRunning);
        } else if (iRequestedAction.load() == actActivationDone) {
            int expected = actActivationDone;
            if (iRequestedAction.compare_exchange_strong(expected, actNone)) {
                // The completion wait of the advanced path starts now; the
                // list goes (the form hides it when the status leaves the
                // advanced activations).
                setStatus(stActivations);
                setCheckTime(kCheckShortMs);
                iStep.store(spCompletionWait);
            }
        }
        break;
    case spCompletionWait:
        if (now() - iCheckStart >= iCheckTime)
            iStep.store(spCompletion);
        break;
    case spCompletion:
        stepCompletion(unit, page);
        break;
    case spCloseUnit:
        stepCloseUnit(unit, module);
        break;
    case spUnitFailed:
        setStatus(stUnitFailed);
        iStep.store(spCloseUnit);
        break;
    default:
        iStep.store(spStart);
        break;
    }
}

void TFunctionThread::dropStaleActivationDone(int step)
{
    // Kept only while the list it answers can be on screen: the advanced
    // path offering its entries, or one of them running.
    const bool offered = blAdvancedPath
                         && (step == spAdvancedOffered || step == spAdvancedRunning || step == spActivationAnswered);
    if (!offered)
        withdrawRequest(actActivationDone);
}

void TFunctionThread::stepPrepare(TScanEcuItem* unit, TScanSimplePageA* page, kvomThread* module)
{
    // A unit without a function page is passed over: the function has
    // nothing to do on it, and it is filed as not done.
    if (!page) {
        unit->iResult = erSkip;
        unit->strResultReason = QStringLiteral("Nessuna procedura della funzione per questa centralina: non eseguita.");
        unit->iPhase = kEcuPhaseDone;
        nextUnit();
        return;
    }
    setStatus(stLoadingTexts);
    unit->iPhase = kEcuPhasePreparing;
    blUnitLinked = false;
    blAdvancedPath = false;
    pAdvancedEntry = nullptr;
    iCompletionFailures = 0;
    loadParsers();
    // The catalogues take long on a big system: a stop that came meanwhile
    // leaves the module alone (the shell may be replacing it already).
    if (blKillRequest.load())
        return;

    const TCarDatabase car = vehicleCopy;
    bool ok = false;
    int system = car.strNumeroSistema.trimmed().toInt(&ok, 10);
    if (!ok)
        system = 0;
    iSystemNumber = system;
    const char variant = car.strVariante.isEmpty() ? '-' : car.strVariante.at(0).toLatin1();

    if (unit->isManualProcedure()) {
        // A step done by hand without its page has nothing to show the
        // mechanic: passed over and filed as not done, as a unit without a
        // function page is.
        const QString pages = settingsCopy.subDirFiles + QLatin1String(manualpage::kFolder) + QLatin1Char('/')
                              + settingsCopy.languageIdAd;
        if (!manualpage::installed(pages, car.strNumeroSistema, car.strVariante)) {
            unit->iResult = erSkip;
            unit->strResultReason =
                QStringLiteral("Nessuna procedura manuale per questa centralina: non eseguita.");
            unit->iPhase = kEcuPhaseDone;
            nextUnit();
            return;
        }
        iStep.store(spManualRequest);
        return;
    }
    setStatus(stLoadingSystem);
    if (module->blSystemLoaded.load() || module->getThreadRunningState() != TKvomTypes::RUN_IDLE) {
        iStep.store(spUnitFailed);
        return;
    }
    module->caricaSistema(system, variant, car.strSettaggioMultiplexer, moduleSettings());
    module->startStopThread(TKvomTypes::RUN_INIT_AND_LOAD);
    if (!pause(kLoadStartMs))
        return;
    // Until the module thread has taken the load up (or already ended it).
    const qint64 start = now();
    while (module->getThreadRunningState() == TKvomTypes::RUN_IDLE && module->iErrorCode.load() == 0
           && !module->blSystemLoaded.load()) {
        if (now() - start >= kModuleWaitMs) {
            failUnit(0);
            return;
        }
        if (!pause(kLoadPollMs))
            return;
    }
    const int error = module->iErrorCode.load();
    if (error != 0)
        failUnitByModule(error, module->iErrorCause.load());
    else
        iStep.store(spSystemCheck);
    iStepSince = now();
}

void TFunctionThread::stepSystemCheck(TScanEcuItem* unit, kvomThread* module)
{
    setStatus(stSystemCheck);
    unit->iPhase = kEcuPhaseLoading;
    if (module->getThreadRunningState() != TKvomTypes::RUN_IDLE) {
        // The load runs on; a load that never ends fails the unit.
        if (now() - iStepSince >= kModuleWaitMs)
            failUnit(0);
        return;
    }
    const int error = module->iErrorCode.load();
    if (error != 0) {
        failUnitByModule(error, module->iErrorCause.load());
        return;
    }
    bool checked = false;
    const std::function<bool()> check = unitCheck;
    if (!callInGuiThread([&checked, &check] {
            checked = check ? check() : frmMainForm::checkForScanEcu(nullptr, CommonArea, true);
        }))
        return;
    if (interrupted())
        return;
    if (!checked) {
        iStep.store(spUnitFailed);
        return;
    }
    module->startStopThread(TKvomTypes::RUN_COMMUNICATE);
    iLinkStart = now();
    iStep.store(spLinkWait);
}

void TFunctionThread::stepLinkWait(TScanEcuItem* unit, kvomThread* module)
{
    setStatus(stWaitingLink);
    unit->iPhase = kEcuPhaseWaitingLink;
    TinfoA items[TKvomCapacity::INFOS];
    int count = 0;
    const int read = module->elencoInfo(items, count);
    const int status =
        now() - iLinkStart <= kLinkWaitMs ? module->statoComunicationCentralina() : int(TKvomStatus::LINK_ENDED);

    if (read < 0) {
        qCDebug(lcSelection, "unit link wait: module error %d", read);
        failUnitByModule(read, module->iErrorCause.load());
        return;
    }
    switch (status) {
    case TKvomResult::ERROR:
    case TKvomStatus::STARTED:
    case TKvomStatus::POLLING:
        return;
    case TKvomStatus::LINKED:
        iStep.store(spLinked);
        return;
    case TKvomStatus::CHOOSE_UNIT:
        chooseControlUnit(unit, module);
        return;
    default:
        qCDebug(lcSelection, "unit not linked: status %d after %lld ms", status, now() - iLinkStart);
        unit->iResult = erNoAnswer;
        iStep.store(spCloseUnit);
        return;
    }
}

namespace {

// The rows of the control-unit choice from the module's list of units: the
// identifier in hexadecimal with its short text, then the text of its
// description, each without its last character.
QStringList choiceRows(kvomThread* module, TParseParStates* catalogue)
{
    TecuA units[TKvomCapacity::ECUS];
    int count = 0;
    if (module->elencoCentraline(units, count) < 0)
        count = 0;
    auto shortText = [catalogue](qint64 code) {
        return catalogue ? catalogue->getShortDescription(code).trimmed() : QString();
    };
    QStringList rows;
    for (int i = 0; i < count && i < TKvomCapacity::ECUS; ++i) {
        const unsigned char* b = units[i].bytes;
        const int id = b[0] | (b[2] << 8);
        QString a = QString::number(id, 16) + QLatin1Char(' ') + shortText(id);
        a.chop(1);
        QString d = shortText(qint64(b[3]) + 256);
        d.chop(1);
        rows.append(a + QLatin1Char(' ') + d);
    }
    return rows;
}

} // namespace

void TFunctionThread::chooseControlUnit(TScanEcuItem* unit, kvomThread* module)
{
    auto answer = std::make_shared<std::atomic<int>>(TSelectBox::kResultOpen);
    TEcuChoice* choice = nullptr;
    if (!callInGuiThread([&choice, answer] { choice = new TEcuChoice(answer); }) || !choice)
        return;
    bool stopped = false;
    while (answer->load() == TSelectBox::kResultOpen) {
        if (!pause(kChoiceRefreshMs)) {
            stopped = true;
            break;
        }
        choice->offerRows(choiceRows(module, pEcuCatalogue));
        postToGui(choice, [choice] { choice->showOfferedRows(); });
    }
    // Without waiting: the GUI thread closes and destroys the box, also
    // when this thread is on its way out.
    postToGui(choice, [choice] { delete choice; });
    if (stopped)
        return;

    const int chosen = answer->load();
    if (chosen < 0) {
        module->startStopThread(TKvomTypes::RUN_IDLE);
        // Served while the unit is closed (its wait for the idle module).
        module->requestStopComunicazione();
        unit->iResult = erSkipUser;
        iStep.store(spCloseUnit);
        return;
    }
    // The communication starts again first: its start clears the
    // sub-state, and with it a choice handed over before.
    module->startStopThread(TKvomTypes::RUN_COMMUNICATE);
    module->setEcuSelected(chosen);
    iLinkStart = now();
    iStep.store(spLinkWait);
}

void TFunctionThread::stepValueWindow(TScanEcuItem* unit, TScanSimplePageA* page)
{
    setStatus(stReadingValues);
    unit->iPhase = kEcuPhaseReadingValues;
    if (now() - iGrabStart < iGrabTime) {
        iReadResult = updateValues();
        if (iReadResult != 0) {
            qCDebug(lcSelection, "unit reading failed: %d", iReadResult);
            failUnit(iReadResult == kResultLinkLost ? int(erNoAnswer) : iReadResult);
        }
        return;
    }
    iReadResult = grabValues();
    const int kind = page ? page->iTipoFunction : 0;
    int wait = kCheckShortMs;
    if (kind == 0 || kind == 1 || kind == 3)
        wait = kCheckLongMs;
    else if (kind == 5 && iNumErrori != 0)
        wait = kCheckErrorsMs;
    setCheckTime(wait);
    iActivationCursor = 0;
    iStep.store(spMarkEntries);
}

int TFunctionThread::markEntries(TScanSimplePageA* page, bool advanced, kvomThread* module)
{
    TScanOwningList<TspAttivaA>* entries =
        page ? (advanced ? &page->lstAttivazioniAdv : &page->lstAttivazioni) : nullptr;
    int count = 0;
    if (module->elencoAttivazioni(attivazioni, count) >= 0)
        iNumAttivazioni = count;
    else
        iNumAttivazioni = 0;
    if (!entries)
        return 0;
    int marked = 0;
    for (TspAttivaA* entry : *entries) {
        entry->blEnabled = false;
        // The activation dialog runs the module's activation by its place
        // among the module's non-zero numbers.
        int nonZeroBefore = 0;
        for (int i = 0; i < iNumAttivazioni; ++i) {
            const int number = attivazioni[i].code;
            if (number == entry->iActivationCode) {
                entry->blEnabled = true;
                if (advanced) {
                    entry->iIndex = marked;
                } else {
                    entry->iIndex = nonZeroBefore;
                    if (number == 0)
                        iEraseActivationIndex = nonZeroBefore;
                }
                ++marked;
                break;
            }
            if (number != 0)
                ++nonZeroBefore;
        }
    }
    return marked;
}

void TFunctionThread::stepNextActivation(TScanSimplePageA* page, kvomThread* module)
{
    setStatus(stActivations);
    if (!page || iActivationCursor >= page->lstAttivazioni.count()) {
        // The completion wait counts from the end of the last activation:
        // the time its dialog waited for the mechanic is none of its own.
        iCheckStart = now();
        iStep.store(spCompletionWait);
        return;
    }
    iReadResult = 0;
    TspAttivaA* entry = page->lstAttivazioni.at(iActivationCursor);
    if (entry->blEnabled) {
        if (!module->blSystemLoaded.load() || !module->isRunning()) {
            iStep.store(spCompletionWait);
            return;
        }
        iStep.store(spActivationRunning);
        ++iActivationCursor;
        showActivation(entry->iIndex, iSystemNumber == kSystemActivationNoWait ? 0 : 1);
        return;
    }
    ++iActivationCursor;
}

void TFunctionThread::stepMarkAdvanced(TScanSimplePageA* page, kvomThread* module)
{
    if (!page || page->lstAttivazioniAdv.isEmpty()) {
        iStep.store(spCompletion);
        return;
    }
    if (markEntries(page, true, module) == 0) {
        iStep.store(spCompletion);
        return;
    }
    setStatus(stAdvancedActivations);
    blAdvancedPath = true;
    iStep.store(spAdvancedOffered);
}

TspAttivaA* TFunctionThread::runningAdvancedEntry(TScanSimplePageA* page, kvomThread* module) const
{
    if (!page)
        return nullptr;
    const int code = module->iActivationCode.load();
    for (TspAttivaA* entry : page->lstAttivazioniAdv) {
        if (entry->blEnabled && entry->iActivationCode == code)
            return entry;
    }
    return nullptr;
}

void TFunctionThread::stepCompletion(TScanEcuItem* unit, TScanSimplePageA* page)
{
    const int kind = page ? page->iTipoFunction : 0;
    if (kind == 5) {
        showUserMessage(translated("Accendere il motore, poi confermare"), translated("Attenzione"), kMessageNotice);
        if (interrupted())
            return;
    }
    if (CheckFunction(kind)) {
        iStep.store(spCloseUnit);
        return;
    }
    if (blKillRequest.load())
        return;
    // The check is repeated at the next pass, a few times only: a unit
    // whose completion never shows is closed as not done.
    if (++iCompletionFailures >= kCompletionTries) {
        qCDebug(lcSelection, "unit not completed after %d checks", iCompletionFailures);
        unit->iResult = erNoAnswer;
        iStep.store(spCloseUnit);
    }
}

void TFunctionThread::stepCloseUnit(TScanEcuItem* unit, kvomThread* module)
{
    setStatus(stClosingUnit);
    // Values are read only from a unit that reached its link: the module's
    // lists would otherwise still hold another unit's.
    if (blUnitLinked) {
        iReadResult = updateValues();
        const TCommonAreaA::TErrorSettingCode& layout = errorLayoutCopy;
        for (int i = 0; i < iNumErrori && i < kMaxErrorRows; ++i) {
            const TerroriA& error = errori[i];
            if (error.code < 0)
                continue;
            QString description, descriptionCopy, codeText, kindText, altCodeText, fullCodeText;
            layout.getCodeError(error, pErrorsSae, pErrorsMaker, description, descriptionCopy, codeText,
                                kindText, altCodeText, fullCodeText);
            const QString text = settingsCopy.hideReportError
                                     ? description
                                     : codeText + QLatin1Char(' ') + description + QLatin1Char(' ')
                                           + QString::asprintf("%04X", unsigned(error.code));
            unit->lstErrorResults.append(new TScanResultItem(pokayokeError, text, -1, -1));
        }
        for (int i = 0; i < iNumInfo && i < TKvomCapacity::INFOS; ++i) {
            const TinfoA& item = info[i];
            const QString text = QString::fromLatin1(item.text, int(qstrnlen(item.text, sizeof item.text)));
            unit->lstInfoResults.append(new TScanResultItem(pokayokeInfo, text, item.code, -1));
        }
        judgeReading(unit, module);
    }
    module->startStopThread(TKvomTypes::RUN_IDLE);
    module->requestStopComunicazione();
    waitModuleIdle(module, kClosePollMs, kModuleWaitMs);
    unit->iPhase = kEcuPhaseDone;
    const bool reset = resetModule(module, kModuleWaitMs);
    blUnitLinked = false;
    if (!reset)
        return;
    if (!pause(kAfterResetMs))
        return;
    nextUnit();
}
