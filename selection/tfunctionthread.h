#pragma once
// The service-function thread of the selection form. It builds the plan of a
// guided service function (the vehicle's systems and control units), then
// takes the control units one after the other through the module thread:
// loads each unit's system, waits for the link, reads values, runs the
// function's activations, files errors and information items as results of
// the unit and closes the link.
//
// While it exists the shared record points at it (pFunctionThread) and the
// shell leaves the module thread alone. The form and the thread meet through
// the request word, the status word and the stop flag (atomic, each written
// by one side), the two answer words below (each under its own mutex) and the
// plan, which only the thread writes: the one write into the shared vehicle
// record that a plan step makes (selectDatabase) is carried out in the GUI
// thread through callInGuiThread.
//
// The thread reads no global and no field of the shared record directly: it
// works on copies taken in the GUI thread (takeSettings) when it is made and
// when it starts, and the vehicle record and error-code layout again each
// time the GUI thread writes them for it (selectDatabase, the layout set-up
// of loadParsers), while the thread waits for that call.
//
// Whenever the user has to see or answer something, the thread emits a
// signal of its notification object; the form's slot only records the
// request, the form opens the dialog in the GUI thread and stores the answer
// in the answer word, which the thread set to "pending" (50); the thread
// sleeps on a condition until the word changes or it is asked to stop.
//
// Words of the module thread used here, by their names in kvomThread:
//   chInitialMessage   message kind of the module's last status reply (6: the
//                      tester is to run activation 255); cleared by this thread
//   iSubState          communication sub-state; set to 4 with that activation
//   blListsChanged     the module's list masks were rebuilt; cleared by this
//                      thread once it has taken the lists
//   chActivationDialog set by the activation dialog when it starts one; the dialog
//                      clears it when it has its code and when it ends
//   iErrorCode, blSystemLoaded, the run state and the link status

#include "link/kvomtypes.h"
#include "link/leggikvom1.h"
#include "selection/functionclock.h"
#include "services/pokayoke_types.h"
#include "shell/commonarea.h"
#include "shell/servicefunctionrun.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

class kvomThread;
class TDbAdEngine;
class TParseErrors;
class TParseParStates;
class TParseStrings;
class TScanEcuItem;
class TScanPlantList;
struct TspAttivaA;

// The thread's requests to the user. Connected directly, the slots run in the
// service thread and must only record the request.
class TNotificationInterface : public QObject
{
    Q_OBJECT
public:
    TNotificationInterface() : QObject(nullptr) {}
    ~TNotificationInterface() override = default;

signals:
    // kind 0: a question, answered 1 for yes; kind 1: a notice.
    void onMessageRequested(QString text, QString caption, int kind);
    // wait 1: run the activation dialog for the code and answer its result
    // (0 normal end, -1 link failed); wait 0: start it and answer 0 at once.
    void onActivationRequested(int code, int wait);
    // The unit of that system number asks for its manual procedure; the
    // procedure calls restartAfterManualProcedure() when the user leaves it.
    void onManualProcedureRequested(QString system);
};

// Answer words of the hand-over: 50 while an answer is pending.
constexpr int kAnswerPending = 50;
extern int iMsgResult;
extern QMutex mutexMessageStatus;     // guards iMsgResult
extern int iActivationResult;
extern QMutex mutexActivationStatus;  // guards iActivationResult
void setMessageResult(int result);
int getMessageResult();
void setActivationResult(int result);
int getActivationResult();

class TFunctionThread : public QThread, public TServiceFunctionRun
{
    Q_OBJECT
public:
    // What a caller asks of the thread.
    enum emThreadAction {
        actNone = 0,
        actBegin = 1,
        actBeginEcuSearch = 2,
        actGo = 3,
        actActivationDone = 5,
        actStop = 6,
        actStopForDiagnosis = 7,
    };
    // What the thread tells of itself.
    enum emThreadStatus {
        stIdle = 0,
        stPreparing = 1,
        stReady = 2,
        stLoadingTexts = 3,
        stLoadingSystem = 4,
        stManualProcedure = 5,
        stSystemCheck = 6,
        stWaitingLink = 7,
        stAdvancedActivations = 8,
        stReadingValues = 10,
        stActivations = 11,
        stClosingUnit = 12,
        stFinished = 13,
        stStopped = 14,
        stStoppedForDiagnosis = 15,
        stUnitFailed = 16,
    };

    // Steps of the control-unit step machine (iStep), one taken per pass.
    enum emStep {
        spStart = 0,                // takes up the plan's current unit
        spPrepare = 1,              // texts loaded, the system load queued
        spManualRequest = 2,        // the unit asks for its manual procedure
        spManualRunning = 3,        // the manual procedure is open
        spManualAnswered = 4,       // the user left it: the unit's result is asked
        spSystemCheck = 5,          // waits for the end of the load
        spLinkWait = 6,             // waits for the control-unit link
        spLinked = 7,               // linked: the value-reading window opens
        spValueWindow = 8,          // values are read until the window ends
        spMarkEntries = 9,          // the page's activations the module offers
        spNextActivation = 10,      // the next standard activation
        spActivationRunning = 11,   // until its dialog ends
        spActivationAnswered = 12,  // its answer filed
        spMarkAdvanced = 13,        // the advanced activations the module offers
        spAdvancedOffered = 14,     // the user may start one or say done
        spAdvancedRunning = 15,     // until its dialog ends
        spCompletionWait = 16,      // the completion wait
        spCompletion = 17,          // the completion check
        spCloseUnit = 18,           // results filed, the link closed
        spUnitFailed = 19,          // the unit failed; closed next
        spManualNotDone = 20,       // the manual procedure ended unanswered
    };

    // Waits of the module polls, nominal milliseconds.
    static constexpr int kPassMs = 500;
    static constexpr int kListRefreshPollMs = 100;
    // The list refresh gives up after this long; the reading then fails.
    static constexpr int kListRefreshTimeoutMs = 10000;
    // Value-reading window after message kind 6 or new list masks.
    static constexpr int kLongGrabMs = 20000;
    // Module activation run when the module's status asks for it (kind 6).
    static constexpr int kModuleRequestedActivation = 255;
    // What a stop waits for the module at most, nominal milliseconds: the
    // load of a system or a close it cannot serve yet goes on by itself, and
    // the reset asked of it is served once it can be.
    static constexpr int kStopModuleWaitMs = 3000;
    // Thread result of a lost control-unit link.
    static constexpr int kResultLinkLost = 14;

    explicit TFunctionThread(QObject* parent = nullptr);
    // Frees the catalogues, the notification object and the plan. It does
    // not stop the thread: the owner kills it and waits first.
    ~TFunctionThread() override;

    // Copies, in the calling thread (the GUI thread), the settings, the
    // vehicle record, the error-code layout and the shell's module thread
    // that the run reads. Not while the thread runs.
    void takeSettings();
    // Starts the thread with the copies taken first. A stop asked before
    // holds for the run that starts: it ends at once.
    void start(QThread::Priority priority = QThread::InheritPriority);
    const TFunctionSettings& settings() const { return settingsCopy; }
    // The settings a system load of the module thread reads (as taken).
    const kvomThread::Settings& moduleSettings() const { return moduleSettingsCopy; }
    // The shared vehicle record as the GUI thread last wrote it for the run.
    const TCarDatabase& vehicle() const { return vehicleCopy; }

    void setFunction(int function) { iFunction = function; }
    void setDbadEngine(TDbAdEngine* engine) { pDbAdEngine = engine; }
    // The same, the thread keeping the database alive until it is deleted:
    // a thread that is still ending may outlive the form that started it.
    void shareDbadEngine(std::shared_ptr<TDbAdEngine> engine)
    {
        pDbAdEngine = engine.get();
        pDbAdEngineKeep = std::move(engine);
    }

    // Stores the action when none is pending; false, and nothing changed,
    // while one is.
    bool requestForAction(emThreadAction action)
    {
        int none = actNone;
        return iRequestedAction.compare_exchange_strong(none, int(action));
    }
    // A stop goes before any request still pending: that one answers a
    // box or a step the stop ends anyway, and left in the way it would make
    // the stop wait for good. A stop already asked stays. The thread takes
    // it at its next pass whatever it does: a hand-over it waits on (a box
    // held behind another screen, an activation) gives up at once. False
    // when there is nothing left to stop: the thread has ended, or its run
    // has (finished or stopped), which a stop must not turn into another
    // end.
    bool requestStop(emThreadAction action);
    // A stop was asked of the run (it may not have been taken yet).
    bool stopRequested() const { return blStopRequested.load(); }
    // The run's end is published (finished, stopped, stopped for a
    // diagnosis): nothing is left of it to stop.
    bool runOver() const
    {
        const int status = iStatus.load();
        return status == stFinished || status == stStopped || status == stStoppedForDiagnosis;
    }
    // A wait for the mechanic ends on this: the run is asked to stop, or
    // the thread to end.
    bool interrupted() const { return blKillRequest.load() || blStopRequested.load(); }
    // Takes back the action when it is still pending (its box has gone).
    void withdrawRequest(emThreadAction action)
    {
        int expected = action;
        iRequestedAction.compare_exchange_strong(expected, actNone);
    }
    emThreadStatus getStatus() const { return emThreadStatus(iStatus.load()); }
    void setStatus(emThreadStatus status) { iStatus.store(int(status)); }
    // Asks the run to end; every wait of the thread ends on it at once.
    void kill();
    // Wakes a hand-over waiting for its answer, to look at the stop flags.
    static void wakeHandOver();

    int requestedAction() const { return iRequestedAction.load(); }
    bool killRequested() const { return blKillRequest.load(); }

    // The plan, still owned by the thread.
    TScanPlantList* getScanPlantList() const { return pScanPlantList; }
    TScanEcuItem* getEcuScanned() const { return pEcuScanned.load(); }
    // The unit asks for its manual procedure, or waits on it or on its end.
    bool onManualProcedure() const
    {
        const int step = iStep.load();
        return step == spManualRequest || step == spManualRunning || step == spManualNotDone;
    }
    // Called by the manual procedure when the user leaves it.
    void restartAfterManualProcedure() override { iStep.store(spManualAnswered); }
    // Called by the manual procedure when it ends unanswered; only a run
    // waiting on it takes it.
    void manualProcedureNotDone() override
    {
        int waiting = spManualRunning;
        iStep.compare_exchange_strong(waiting, spManualNotDone);
    }

    // Opens the value-reading window (completion wait) now, for ms.
    void setGrabTime(int ms);
    void setCheckTime(int ms);

    // Hand-over through the thread built last: the answer (1 yes), or the
    // pending value when the thread was asked to stop meanwhile.
    static int showUserMessage(const QString& text, const QString& caption, int kind);
    static int showActivation(int code, int wait);

    // Module error code (negative error word) to thread result.
    static int convertKvomError(int code);

    TNotificationInterface* notificationInterface() const { return pNotificationInterface; }

    // --- time source and GUI-thread calls ---------------------------------
    // The thread's clock (the scaled system clock unless a test gives one).
    void setClock(std::shared_ptr<TFunctionClock> clock);
    TFunctionClock& clock() const { return *pClock; }
    qint64 now() const { return pClock->now(); }
    // Sleeps ms on the thread's clock; false when the thread was asked to stop.
    bool pause(int ms) { return pClock->sleep(ms, blKillRequest); }
    // Runs fn in the GUI thread and waits for it; given up (false) on a stop
    // request made before it began.
    bool callInGuiThread(const std::function<void()>& fn) { return runInGuiThread(fn, blKillRequest); }
    // The plan's selectDatabase (the current unit into the shared vehicle
    // record), carried out in the GUI thread.
    bool selectDatabase();

    // The check before a unit's link (the pre-diagnosis dialogs), run in
    // the GUI thread; true lets the unit go on. The shell's check unless
    // given: a form gives one that waits for its screen to be in front.
    void setUnitCheck(std::function<bool()> check) { unitCheck = std::move(check); }

    // The module thread the run drives: the one given, else the shell's
    // (as taken with the settings).
    void setModuleThread(kvomThread* thread) { pModule = thread; }
    kvomThread* moduleThread() const;

    // --- working operations --------------------------------------------
    // The plan of the function from the vehicle's systems and the function file.
    void fillFunctionPlantList(int function);
    // The text catalogues of the current unit's system.
    void loadParsers();
    // One reading of the unit's values: 0, a thread result, or 14 (link lost).
    int updateValues();
    // End of the value-reading window: the stored-errors notice. Always 0.
    int grabValues();
    // Completion check of the unit for the function kind; true when done.
    bool CheckFunction(int kind);
    // One activation entry through the activation dialog: 0 done, 1 no
    // link, 14 no system.
    int executeActivation(TspAttivaA* entry);
    // The error-erasing activation: 0 done, 14 no system.
    int showEraseEcuErrors(bool unused);

    // --- state (written by the service thread only) ----------------------
    TNotificationInterface* pNotificationInterface = nullptr;  // owned
    TParseErrors* pErrorsSae = nullptr;                        // owned
    TParseErrors* pErrorsMaker = nullptr;  // owned unless it is pErrorsSae
    std::atomic<bool> blKillRequest{false};
    std::atomic<bool> blStopRequested{false};
    int iAction = actNone;
    std::atomic<int> iRequestedAction{actNone};
    std::atomic<int> iStatus{stIdle};
    int iFunction = 0;
    TScanPlantList* pScanPlantList = nullptr;                  // owned
    TDbAdEngine* pDbAdEngine = nullptr;                        // not owned
    std::shared_ptr<TDbAdEngine> pDbAdEngineKeep;              // when shared
    std::atomic<int> iStep{spStart};
    int iReadResult = 0;
    qint64 iGrabStart = 0;   // on the thread's clock
    int iGrabTime = 0;
    qint64 iCheckStart = 0;  // on the thread's clock
    int iCheckTime = 0;
    int iSystemNumber = 0;   // the current unit's system, set as it is taken up
    int iEraseActivationIndex = 0;
    int iNumErrori = 0;
    TerroriA errori[TKvomCapacity::ERRORS];
    int iNumParametri = 0;
    TparametriA parametri[TKvomCapacity::PARAMETERS];
    int iNumStati = 0;
    TstatiA stati[TKvomCapacity::STATES];
    int iNumAttivazioni = 0;
    TattivaA attivazioni[TKvomCapacity::ACTIVATIONS];
    int iNumInfo = 0;
    TinfoA info[TKvomCapacity::INFOS];
    TParseParStates* pEcuCatalogue = nullptr;      // owned
    TParseParStates* pStatesCatalogue = nullptr;   // owned
    TParseStrings* pPositionsCatalogue = nullptr;  // owned
    bool blInfoWarned = false;
    std::atomic<TScanEcuItem*> pEcuScanned{nullptr};  // not owned
    int iActivationCursor = 0;

protected:
    void run() override;

private:
    // Copies the vehicle record and the error-code layout; in the GUI thread.
    void takeVehicle();

    TFunctionSettings settingsCopy;
    kvomThread::Settings moduleSettingsCopy;
    TCarDatabase vehicleCopy;
    TCommonAreaA::TErrorSettingCode errorLayoutCopy;
    kvomThread* pShellModule = nullptr;  // not owned

    // Frees the catalogues of the previous unit.
    void freeParsers();
    // The list refresh after new list masks; false when the module thread
    // did not apply both enable lists in time (or a stop came).
    bool refreshLists(kvomThread* module);
    // The information check of one reading.
    void checkInformation();

    std::shared_ptr<TFunctionClock> pClock;
    kvomThread* pModule = nullptr;  // not owned
    std::function<bool()> unitCheck;

    // ---- step machine (tfunctionthread_run.cpp) ----
    // actBegin (or actBeginEcuSearch): the plan and its first unit;
    // false when the thread ends for want of a unit.
    bool buildPlan(bool ecuSearch);
    // actStop and actStopForDiagnosis: the module link stopped and the module reset.
    void stopRun();
    // One step of actGo, and the steps that need more than a few lines.
    void runStep();
    void stepPrepare(TScanEcuItem* unit, struct TScanSimplePageA* page, kvomThread* module);
    void stepSystemCheck(TScanEcuItem* unit, kvomThread* module);
    void stepLinkWait(TScanEcuItem* unit, kvomThread* module);
    void chooseControlUnit(TScanEcuItem* unit, kvomThread* module);
    void stepValueWindow(TScanEcuItem* unit, struct TScanSimplePageA* page);
    // Marks the page's standard (or advanced) entries the module offers;
    // answers how many.
    int markEntries(struct TScanSimplePageA* page, bool advanced, kvomThread* module);
    void stepNextActivation(struct TScanSimplePageA* page, kvomThread* module);
    void stepMarkAdvanced(struct TScanSimplePageA* page, kvomThread* module);
    TspAttivaA* runningAdvancedEntry(struct TScanSimplePageA* page, kvomThread* module) const;
    void stepCompletion(TScanEcuItem* unit, struct TScanSimplePageA* page);
    void stepCloseUnit(TScanEcuItem* unit, kvomThread* module);
    // spStart on the plan's next unit, made the tester's current one.
    void nextUnit();
    // The unit fails (spUnitFailed); a positive result is filed first.
    void failUnit(int result);
    // The same for the module thread's error word and the cause of its
    // failed load: its result, and under it the reason (the silent module,
    // its refusal, or the module's own text of its fault).
    void failUnitByModule(int code, int cause);
    // At the close of a unit that was read: failed polls of the link since
    // its link came up make the reading incomplete (no answer, or its
    // errors marked as not the whole).
    void judgeReading(TScanEcuItem* unit, kvomThread* module);
    // Waits, within boundMs, until the module thread idles with every close
    // asked of it served; false when the bound passed or this thread was
    // asked to stop first.
    bool waitModuleIdle(kvomThread* module, int pollMs, int boundMs);
    // Resets the module and waits, within boundMs, for the end of the
    // reset; false when the thread was asked to stop meanwhile.
    bool resetModule(kvomThread* module, int boundMs);
    // Drops an "activations done" that no longer answers the list it came
    // from (the unit has left its advanced activations).
    void dropStaleActivationDone(int step);

    qint64 iLinkStart = 0;        // start of the link wait, on the thread's clock
    qint64 iStepSince = 0;        // start of the wait for the end of the load
    bool blUnitLinked = false;    // the unit reached its control-unit link
    int iFailedStepsAtLink = 0;   // the module thread's failed polls when it did
    bool blAdvancedPath = false;  // the unit takes the advanced activations
    TspAttivaA* pAdvancedEntry = nullptr;  // the advanced entry whose activation runs
    int iCompletionFailures = 0;  // failed completion checks of the unit
    // ---- end of step machine ----
};
