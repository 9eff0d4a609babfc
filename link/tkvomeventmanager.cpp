/*
 * Passes programming events on as signals and lets a worker block for a yes or no from another
 * thread. askProgramming emits the question and waits on a condition; answerProgramming stores the
 * answer under the same mutex and wakes it. The single instance is created on first use under a
 * separate mutex.
 */
#include "link/tkvomeventmanager.h"

#include "core/guithread.h"
#include <QMutex>
#include <QMutexLocker>

TKvomEventManager* TKvomEventManager::m_pKvomEventManager = nullptr;

namespace {
// The worker may ask for the manager while the GUI thread creates it.
QMutex& eventManagerMutex()
{
    static QMutex m;
    return m;
}
}

TKvomEventManager::TKvomEventManager()
{
    // A queued connection copies its arguments through the meta-type system, so the enum must be
    // registered before the signal crosses threads.
    qRegisterMetaType<TKvomEventManager::KvomProgrammingError>("TKvomEventManager::KvomProgrammingError");
}

TKvomEventManager* TKvomEventManager::getInstance()
{
    QMutexLocker lock(&eventManagerMutex());
    if (!m_pKvomEventManager)
        m_pKvomEventManager = new TKvomEventManager;
    return m_pKvomEventManager;
}

void TKvomEventManager::destroyInstance()
{
    QMutexLocker lock(&eventManagerMutex());
    delete m_pKvomEventManager;
    m_pKvomEventManager = nullptr;
}

bool TKvomEventManager::askProgramming(int ms)
{
    // Emitted without the lock held: a receiver in the worker's own thread
    // answers inside the emission.
    emit queryProgramming();
    assertNotGuiThread("TKvomEventManager::askProgramming");
    QMutexLocker lock(&answerMutex);
    QDeadlineTimer deadline(ms);
    // The loop absorbs spurious wake-ups, and the fixed deadline keeps them from stretching the
    // total wait beyond ms.
    while (!hasAnswer.load()) {
        if (!answered.wait(&answerMutex, deadline))
            return false;
    }
    // Taking the answer resets the flag, so one answer serves one question.
    hasAnswer = false;
    return answerGo.load();
}

void TKvomEventManager::answerProgramming(bool go)
{
    QMutexLocker lock(&answerMutex);
    answerGo = go;
    hasAnswer = true;
    answered.wakeAll();
}

void TKvomEventManager::sendStartProgramming()
{
    emit startProgramming();
}

void TKvomEventManager::sendErasingFlashEvent(unsigned char block)
{
    emit erasingFlash(block);
}

void TKvomEventManager::sendErasingFlashDoneEvent(unsigned char block)
{
    emit erasingDone(block);
}

void TKvomEventManager::sendWritingBlockEvent(unsigned int written, unsigned int total)
{
    emit writingBlock(written, total);
}

void TKvomEventManager::sendProgrammingErrorEvent(KvomProgrammingError error)
{
    emit programmingError(error);
}

void TKvomEventManager::sendProgrammingDoneEvent()
{
    emit programmingDone();
}
