// The worker loop of kvomThread: it takes run states from the command queue,
// runs the initialisation of the module and the communication steps with
// the control unit, closes the control-unit link on request and declares
// the link lost after five failed steps in a row.

#include "core/util.h"
#include "link/kvomcodes.h"
#include "link/kvomrundelays.h"
#include "link/leggikvom1.h"
#include "link/seriale1.h"
#include "link/tkvomcommandlist.h"
#include "core/globals.h"
#include "link/linklog.h"

#include <QFileInfo>
#include <QMutexLocker>

#include <chrono>
#include <utility>
#include <vector>

using namespace TKvomFrame;
using namespace TKvomTiming;

namespace {

// The module's answers are timed on the steady clock: its waits are too,
// and a caller of another thread compares against the same.
qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The steps of a running activation (its own values polled between its
// messages included).
bool activationStep(int subState)
{
    return subState >= 50 && subState <= 58;
}

} // namespace

bool kvomThread::answerOverdue(int ms) const
{
    if (m_iRunState.load() != TKvomTypes::RUN_COMMUNICATE)
        return false;
    const qint64 last = m_lastAnswerMs.load();
    return last >= 0 && steadyMs() - last > scaledReply(ms);
}

void kvomThread::run()
{
    struct EndMark
    {
        std::atomic<int>& ended;
        ~EndMark() { ended.fetch_add(1, std::memory_order_release); }
    } endMark{runsEnded};
    m_chFailCount = 0;
    m_iRunState = TKvomTypes::RUN_IDLE;
    m_iSubState = 0;
    unpackFormulaArchive();

    TKvomCommandList* queue = &commands;
    while (!stopRequested.load()) {
        // A close asked for ends what was queued before it: served before
        // the next state is taken, that state is not run first.
        if (closeRequestPending()) {
            serveCloseRequest();
            continue;
        }
        const int command = queue->getCommand();
        // A screen's reset or port opening queued before this command ends
        // first (it also clears the mark of a loaded system).
        if (command != TKvomTypes::RUN_QUEUE_EMPTY && command != TKvomTypes::RUN_IDLE
            && command != TKvomTypes::RUN_END)
            letCallerOperationsEnd();
        if (command != TKvomTypes::RUN_QUEUE_EMPTY)
            m_iRunState = command;
        // Talking starts now: the silence of the module counts from here.
        if (command == TKvomTypes::RUN_COMMUNICATE)
            m_lastAnswerMs = steadyMs();
        const int state = m_iRunState.load();
        switch (state) {
        case TKvomTypes::RUN_END:
            return;
        case TKvomTypes::RUN_IDLE:
            idleWait(scaled(IDLE_TURN_MS));
            break;
        case TKvomTypes::RUN_COMMUNICATE:
            communicationStep();
            break;
        case TKvomTypes::RUN_INIT_AND_LOAD:
            m_blSystemLoaded = false;
            m_iErrorCode = 0;
            InitKVOM();
            if (m_iErrorCode.load() == TKvomError::UPDATE_PENDING)
                queue->addCommand(TKvomTypes::RUN_QUERY_PROGRAMMING);
            else
                m_iRunState = TKvomTypes::RUN_IDLE;
            emit operationDone(TKvomOperation::LOAD, m_iErrorCode.load());
            break;
        case TKvomTypes::RUN_QUERY_PROGRAMMING:
        case TKvomTypes::RUN_PROGRAMMING:
            programmingState(state);
            break;
        default:
            // Nothing to do in an unknown state; waiting keeps the loop from spinning.
            idleWait(scaled(IDLE_TURN_MS));
            break;
        }
    }
}

void kvomThread::serveCloseRequest()
{
    bool closed = false;
    for (int i = 0; i < CLOSE_TRIES && !closed; ++i)
        closed = StartComunication(1, START_COMM_MS) == TKvomResult::DONE;
    if (!closed)
        m_blSystemLoaded = false;
    {
        // What was asked before the requests seen now ends with them; a
        // caller that stopped waiting for a slow close may have asked for a
        // load since, and that load is taken up next. Seen, cleared and
        // counted served under the lock the callers ask under: a request
        // asked after this is served at the worker's next turn.
        QMutexLocker lock(&wakeMutex);
        commands.clearUpTo(m_closeMark.load());
        m_iRunState = TKvomTypes::RUN_IDLE;
        // Last: the released caller finds the link closed and the worker idle.
        m_closesServed = m_closesAsked.load();
        closeServed.wakeAll();
    }
    emit operationDone(TKvomOperation::STOP_COMMUNICATION, closed ? TKvomResult::DONE : TKvomResult::ERROR);
}

void kvomThread::communicationStep()
{
    TKvomCommandList* queue = &commands;
    const int status = m_iStatus.load();
    if (status == TKvomStatus::LINK_ENDED || status == TKvomStatus::LINK_ENDED_2) {
        // The module reports that the control-unit link has ended.
        StartComunication(1, START_COMM_MS);
        m_iRunState = TKvomTypes::RUN_IDLE;
        queue->clearCommandList();
        m_blParamsApplying = false;
        m_blStatesApplying = false;
    } else {
        if (m_iApplyParams.load() == 1 && m_iSubState.load() == 4)
            applyEnableList(false);
        if (m_iApplyStates.load() == 1 && m_iSubState.load() == 4)
            applyEnableList(true);

        const int before = m_iSubState.load();
        const bool wasActivation = activationStep(before);
        int subState = before;
        const int result = Sistema(subState, m_iActivationCode.load());
        // A caller that chose a control unit during the step keeps its choice.
        int expected = before;
        m_iSubState.compare_exchange_strong(expected, subState);
        if (m_blStopActivation.exchange(false))
            m_iSubState = 53;

        switch (result) {
        case TKvomResult::DONE:
        case TKvomResult::REFUSED:
            m_chFailCount = 0;
            m_iErrorCode = 0;
            ++m_iAnsweredSteps;
            m_lastAnswerMs = steadyMs();
            break;
        case TKvomResult::ERROR:
            qCDebug(lcModule, "main: leggikvom: run(): Receive ERROR");
            [[fallthrough]];
        case TKvomResult::TIMEOUT: {
            const int fails = ++m_chFailCount;
            ++m_iFailedSteps;
            qCDebug(lcModule, "main: leggikvom: run(): Timeout %d", fails);
            if (fails < FAILED_STEPS_LINK_LOST) {
                QMutexLocker exchangeLock(&linkMutex);
                // A link never opened has no port to open again.
                if (!link->portName().isEmpty()) {
                    link->CloseRS232();
                    link->reopenCom();
                }
            } else if (m_iSubState.load() != 100) {
                m_iErrorCode = TKvomError::LINK_LOST;
                m_chFailCount = 0;
                m_iSubState = 100;
                m_iRunState = TKvomTypes::RUN_IDLE;
                queue->clearCommandList();
                m_blSystemLoaded = false;
                emit linkLost();
            }
            break;
        }
        case 100:
            m_iRunState = TKvomTypes::RUN_IDLE;
            queue->clearCommandList();
            m_blSystemLoaded = false;
            break;
        default:
            break;
        }
        if (m_blStartActivation.exchange(false)) {
            m_iSubState = 50;
            ++m_iActivationMarks;
        } else if (wasActivation && !activationStep(m_iSubState.load())) {
            ++m_iActivationMarks;
        }
    }
    if (m_iSystem.load() != 100)
        pauseUnlessStopped(iRequestDelay);
}

void kvomThread::applyEnableList(bool states)
{
    std::atomic<bool>& applying = states ? m_blStatesApplying : m_blParamsApplying;
    std::atomic<int>& request = states ? m_iApplyStates : m_iApplyParams;
    applying = true;
    request = 0;

    // Taken under the table lock, sent without it: an exchange takes the
    // link lock, which always comes first.
    std::vector<std::pair<int, bool>> changed;
    {
        QMutexLocker lock(&dataMutex);
        const int count = states ? nStati : nPar;
        for (int i = 0; i < count; ++i) {
            if (states ? statiChanged[i] : parChanged[i])
                changed.emplace_back(i, states ? stati[i].enabled != 0 : parametri[i].enabled != 0);
        }
    }

    const bool pause = m_iSystem.load() != 100;
    for (const auto& item : changed) {
        int r = TKvomResult::ERROR;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const unsigned char index = static_cast<unsigned char>(item.first);
            r = states ? AttivaStati(index, item.second) : AttivaPar(index, item.second);
            if (r == TKvomResult::DONE)
                m_lastAnswerMs = steadyMs();
            if (pause)
                pauseUnlessStopped(iRequestDelay);
            if (r == TKvomResult::DONE)
                break;
        }
        if (r == TKvomResult::DONE)
            continue;
        if (r == TKvomResult::TIMEOUT || r == TKvomResult::ERROR) {
            // The module stopped answering: the next failed step declares the link lost.
            m_chFailCount = FAILED_STEPS_LINK_LOST;
            ++m_iFailedSteps;
            break;
        }
        QMutexLocker lock(&dataMutex);
        if (states) {
            stati[item.first].enabled = 0;
            stati[item.first].value = TKvomValues::STATE_NO_VALUE;
        } else {
            parametri[item.first].enabled = 0;
            parametri[item.first].value = TKvomValues::NOT_AVAILABLE;
        }
    }
    applying = false;
}

bool kvomThread::pauseUnlessStopped(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!stopRequested.load()) {
        const qint64 left = ms - timer.elapsed();
        if (left <= 0)
            return true;
        ritardo(static_cast<int>(qMin<qint64>(left, 10)));
    }
    return false;
}

void kvomThread::unpackFormulaArchive()
{
    const Settings copied = settings();
    const QString kind = copied.databaseType.toUpper();
    QString name;
    if (kind == QLatin1String("UK"))
        name = QStringLiteral("formule_UK");
    else if (kind == QLatin1String("USA"))
        name = QStringLiteral("formule_USA");
    else
        return;
    const QString source =
        copied.subDirFiles + QStringLiteral("plugins/diagnosi/text/") + copied.language + QLatin1Char('/') + name + QStringLiteral(".zip");
    if (QFileInfo(source).isFile())
        uncompressFile(source, getTemporanyPath() + QLatin1Char('/') + name + QStringLiteral(".txt"));
}
