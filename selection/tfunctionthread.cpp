#include "selection/tfunctionthread.h"

#include "core/tparsestrings.h"
#include "link/kvomerrortext.h"
#include "link/leggikvom1.h"
#include "services/pokayoke_types.h"
#include "shell/commonarea.h"

#include <condition_variable>
#include <mutex>

int iMsgResult = kAnswerPending;
QMutex mutexMessageStatus;
int iActivationResult = 0;
QMutex mutexActivationStatus;

namespace {

// Woken when an answer word is written and when a thread is asked to stop.
// A standard condition, taken over the words' own mutexes: its hand-over is
// visible to the thread sanitizer, which Qt's wait condition (relocking
// inside the library) is not.
std::condition_variable_any& answerWritten()
{
    static std::condition_variable_any condition;
    return condition;
}

}

void setMessageResult(int result)
{
    {
        QMutexLocker lock(&mutexMessageStatus);
        iMsgResult = result;
    }
    answerWritten().notify_all();
}

int getMessageResult()
{
    QMutexLocker lock(&mutexMessageStatus);
    return iMsgResult;
}

void setActivationResult(int result)
{
    {
        QMutexLocker lock(&mutexActivationStatus);
        iActivationResult = result;
    }
    answerWritten().notify_all();
}

int getActivationResult()
{
    QMutexLocker lock(&mutexActivationStatus);
    return iActivationResult;
}

namespace {

// The thread object built last: the static hand-over goes through it. A
// thread object that goes away takes itself out, so a later hand-over never
// reaches a freed object.
std::atomic<TFunctionThread*> mainPointer{nullptr};

// Sets the answer word to pending, emits the request and sleeps until the
// word is answered or the thread is asked to stop.
int handOver(QMutex& mutex, int& word, const std::function<void(TNotificationInterface*)>& emitRequest)
{
    TFunctionThread* thread = mainPointer.load();
    if (!thread)
        return 0;
    {
        QMutexLocker lock(&mutex);
        word = kAnswerPending;
    }
    emitRequest(thread->notificationInterface());
    std::unique_lock<QMutex> lock(mutex);
    // A stop of the run ends the wait as the thread's end does: the box it
    // waits on may be held behind another screen, and the stop is the
    // mechanic's answer to the whole run.
    answerWritten().wait(lock, [&] { return word != kAnswerPending || thread->interrupted(); });
    return word;
}

}

TFunctionThread::TFunctionThread(QObject* parent)
    : QThread(parent)
    , pNotificationInterface(new TNotificationInterface)
    , pScanPlantList(new TScanPlantList)
    , pClock(TFunctionClock::system())
{
    mainPointer.store(this);
    setMessageResult(kAnswerPending);
    takeSettings();
}

void TFunctionThread::kill()
{
    blKillRequest.store(true);
    wakeHandOver();
}

void TFunctionThread::wakeHandOver()
{
    // Taken and let go so that a hand-over between its look at the flags
    // and its sleep cannot miss the wake-up.
    {
        QMutexLocker message(&mutexMessageStatus);
    }
    {
        QMutexLocker activation(&mutexActivationStatus);
    }
    answerWritten().notify_all();
}

bool TFunctionThread::requestStop(emThreadAction action)
{
    if (isFinished() || runOver())
        return false;
    int current = iRequestedAction.load();
    bool asked = false;
    do {
        if (current == actStop || current == actStopForDiagnosis) {
            asked = true;
            break;
        }
    } while (!iRequestedAction.compare_exchange_weak(current, int(action)));
    blStopRequested.store(true);
    if (!asked)
        wakeHandOver();
    return true;
}

void TFunctionThread::takeSettings()
{
    settingsCopy = TFunctionSettings::fromGlobals();
    moduleSettingsCopy = kvomThread::Settings::fromGlobals();
    pShellModule = CommonArea ? CommonArea->pKvomThread : nullptr;
    takeVehicle();
}

void TFunctionThread::takeVehicle()
{
    vehicleCopy = CommonArea ? CommonArea->carDatabase : TCarDatabase::null;
    errorLayoutCopy = CommonArea ? CommonArea->errorSettingCode : TCommonAreaA::TErrorSettingCode();
}

void TFunctionThread::start(QThread::Priority priority)
{
    takeSettings();
    // The stop flag is never cleared by the run itself: a stop asked between
    // this start and the run's first look would be lost, and the thread,
    // retired by its form, would run on without an owner on a module thread
    // the shell may replace and delete.
    QThread::start(priority);
}

TFunctionThread::~TFunctionThread()
{
    TFunctionThread* self = this;
    mainPointer.compare_exchange_strong(self, nullptr);
    freeParsers();
    delete pNotificationInterface;
    delete pScanPlantList;
}

void TFunctionThread::freeParsers()
{
    delete pPositionsCatalogue;
    pPositionsCatalogue = nullptr;
    delete pStatesCatalogue;
    pStatesCatalogue = nullptr;
    if (pErrorsMaker != pErrorsSae)
        delete pErrorsMaker;
    pErrorsMaker = nullptr;
    delete pErrorsSae;
    pErrorsSae = nullptr;
    delete pEcuCatalogue;
    pEcuCatalogue = nullptr;
}

void TFunctionThread::setClock(std::shared_ptr<TFunctionClock> clock)
{
    pClock = clock ? std::move(clock) : TFunctionClock::system();
}

kvomThread* TFunctionThread::moduleThread() const
{
    return pModule ? pModule : pShellModule;
}

void TFunctionThread::setGrabTime(int ms)
{
    iGrabStart = now();
    iGrabTime = ms;
}

void TFunctionThread::setCheckTime(int ms)
{
    iCheckStart = now();
    iCheckTime = ms;
}

bool TFunctionThread::selectDatabase()
{
    TScanPlantList* plan = pScanPlantList;
    return callInGuiThread([this, plan]() {
        plan->selectDatabase(nullptr);
        takeVehicle();
    });
}

int TFunctionThread::showUserMessage(const QString& text, const QString& caption, int kind)
{
    return handOver(mutexMessageStatus, iMsgResult, [&](TNotificationInterface* n) {
        emit n->onMessageRequested(text, caption, kind);
    });
}

int TFunctionThread::showActivation(int code, int wait)
{
    return handOver(mutexActivationStatus, iActivationResult, [&](TNotificationInterface* n) {
        emit n->onActivationRequested(code, wait);
    });
}

int TFunctionThread::convertKvomError(int code)
{
    return TKvomErrorText::serviceResult(code);
}
