/*
 * Hands out references to the worker's own state, so a store through an accessor is seen at once
 * by the thread object and by its callers. Nothing is copied or checked, and no lock is taken.
 * Each atomic is changed on its own, so a test that sets several must order its stores itself.
 * With a running worker, run() first resets the run state, sub state and failure count, so values
 * stored before that are lost.
 */
#pragma once
// For tests only: a test that plays the module's worker sets the words the
// worker sets, which the module thread keeps to itself otherwise.
//   KvomTestRig(module).iRunState() = TKvomTypes::RUN_COMMUNICATE;
// Product code talks to the thread through its commands.

#include "link/leggikvom1.h"

class KvomTestRig
{
public:
    // Only a reference is kept: the thread object must outlive the rig and every reference taken
    // from it.
    explicit KvomTestRig(kvomThread& thread) : m_thread(thread) {}

    std::atomic<int>& iSystem() { return m_thread.m_iSystem; }
    std::atomic<char>& chVariant() { return m_thread.m_chVariant; }
    // A store here bypasses the command queue, so the time of the last answer is not renewed as
    // run() does for a queued RUN_COMMUNICATE; answerOverdue() then measures from the older time.
    std::atomic<int>& iRunState() { return m_thread.m_iRunState; }
    // A step works on a copy and writes it back only if this value is unchanged, so a store made
    // during Sistema() survives that write.
    std::atomic<int>& iSubState() { return m_thread.m_iSubState; }
    std::atomic<int>& iStatus() { return m_thread.m_iStatus; }
    std::atomic<int>& iErrorCode() { return m_thread.m_iErrorCode; }
    std::atomic<int>& iErrorReadings() { return m_thread.m_iErrorReadings; }
    std::atomic<bool>& blSystemLoaded() { return m_thread.m_blSystemLoaded; }
    std::atomic<bool>& blDebugMode() { return m_thread.m_blDebugMode; }
    std::atomic<bool>& blResetRequest() { return m_thread.m_blResetRequest; }
    std::atomic<bool>& blListsChanged() { return m_thread.m_blListsChanged; }
    std::atomic<bool>& blInfoRepeat() { return m_thread.m_blInfoRepeat; }
    std::atomic<bool>& blScanRequest() { return m_thread.m_blScanRequest; }
    std::atomic<int>& iActivationCode() { return m_thread.m_iActivationCode; }
    std::atomic<bool>& blAbleModifyList() { return m_thread.m_blAbleModifyList; }
    std::atomic<unsigned char>& chInitialMessage() { return m_thread.m_chInitialMessage; }
    std::atomic<int>& iUploadBlocks() { return m_thread.m_iUploadBlocks; }
    std::atomic<int>& iUploadBlock() { return m_thread.m_iUploadBlock; }
    std::atomic<float>& fRelease() { return m_thread.m_fRelease; }
    std::atomic<float>& fInfoMad() { return m_thread.m_fInfoMad; }
    std::atomic<unsigned char>& chActivationDialog() { return m_thread.m_chActivationDialog; }
    std::atomic<int>& iEcuDataLength() { return m_thread.m_iEcuDataLength; }
    std::atomic<int>& iEcuDataState() { return m_thread.m_iEcuDataState; }
    std::atomic<int>& iKeyTableRow() { return m_thread.m_iKeyTableRow; }
    // With 4 stored, the next timeout or error counts 5 and declares the link lost, unless the sub
    // state is already 100.
    std::atomic<int>& chFailCount() { return m_thread.m_chFailCount; }
    std::atomic<int>& iFailedSteps() { return m_thread.m_iFailedSteps; }
    std::atomic<int>& iAnsweredSteps() { return m_thread.m_iAnsweredSteps; }
    std::atomic<quint64>& closesAsked() { return m_thread.m_closesAsked; }
    // A store alone wakes no waiting caller; serveCloseRequest() sets this under wakeMutex and
    // then signals closeServed.
    std::atomic<quint64>& closesServed() { return m_thread.m_closesServed; }
    QMutex& commandListLock() { return m_thread.commands.lock; }
    std::atomic<bool>& blStartActivation() { return m_thread.m_blStartActivation; }
    // Consumed after the step, before the start mark: with both set, the sub state goes to 53 and
    // then ends at 50.
    std::atomic<bool>& blStopActivation() { return m_thread.m_blStopActivation; }
    // Taken up only when it is 1 and the sub state is 4.
    std::atomic<int>& iApplyParams() { return m_thread.m_iApplyParams; }
    std::atomic<int>& iApplyStates() { return m_thread.m_iApplyStates; }
    std::atomic<bool>& blParamsApplying() { return m_thread.m_blParamsApplying; }
    std::atomic<bool>& blStatesApplying() { return m_thread.m_blStatesApplying; }
    std::atomic<int>& iActivationEnd() { return m_thread.m_iActivationEnd; }
    std::atomic<bool>& blAnswerAllowed() { return m_thread.m_blAnswerAllowed; }
    std::atomic<bool>& blAnswerBuffered() { return m_thread.m_blAnswerBuffered; }
    std::atomic<bool>& blScanListFilling() { return m_thread.m_blScanListFilling; }
    std::atomic<bool>& blEcuLaunchPending() { return m_thread.m_blEcuLaunchPending; }
    std::atomic<int>& iHiddenActivation() { return m_thread.m_iHiddenActivation; }
    std::atomic<int>& iPollingMode() { return m_thread.m_iPollingMode; }
    std::atomic<int>& iGoodPollingMode() { return m_thread.m_iGoodPollingMode; }
    std::atomic<int>& chEcuSelectStep() { return m_thread.m_chEcuSelectStep; }
    std::atomic<int>& chEcuSelected() { return m_thread.m_chEcuSelected; }
    std::atomic<int>& iEcuToSelect() { return m_thread.m_iEcuToSelect; }
    std::atomic<bool>& blInfoPollKind0() { return m_thread.m_blInfoPollKind0; }
    std::atomic<bool>& blFirmwareUpdate() { return m_thread.m_blFirmwareUpdate; }
    std::atomic<bool>& blBootloaderUpdate() { return m_thread.m_blBootloaderUpdate; }
    std::atomic<int>& s_ecuListFailures() { return m_thread.m_s_ecuListFailures; }
    // Plain bytes without length or synchronisation, unlike the atomics above.
    unsigned char* ecuDataBuffer() { return m_thread.m_ecuDataBuffer; }

private:
    kvomThread& m_thread;
};
