#pragma once
// The service-function thread of the selection form. While it exists the
// shared record points at it (pFunctionThread) and the shell leaves the
// module thread alone. The form and the thread meet only through the
// request word, the status word and the stop flag below, each written by one
// side; the step machine that fills them comes with the service functions.

#include <QThread>

#include <atomic>

class TFunctionThread : public QThread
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

    explicit TFunctionThread(QObject* parent = nullptr)
        : QThread(parent)
    {
    }

    // Stores the action when none is pending; false, and nothing changed,
    // while one is.
    bool requestForAction(emThreadAction action)
    {
        int none = actNone;
        return iRequestedAction.compare_exchange_strong(none, int(action));
    }
    emThreadStatus getStatus() const { return emThreadStatus(iStatus.load()); }
    void setStatus(emThreadStatus status) { iStatus.store(int(status)); }
    // Asks the run to end at its next pass.
    void kill() { blKillRequest.store(true); }

    int requestedAction() const { return iRequestedAction.load(); }
    bool killRequested() const { return blKillRequest.load(); }

protected:
    void run() override { blKillRequest.store(false); }

    std::atomic<int> iRequestedAction{actNone};
    std::atomic<int> iStatus{stIdle};
    std::atomic<bool> blKillRequest{false};
};
