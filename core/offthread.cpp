#include "core/offthread.h"

#include "core/guithread.h"
#include "core/logging.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSet>
#include <QThread>

namespace {

QSet<QThread*>& offthreadWorks()
{
    static QSet<QThread*> works;
    return works;
}

// Works the end gave up on: kept until they end, never answered.
QSet<QThread*>& abandonedWorks()
{
    static QSet<QThread*> works;
    return works;
}

void offthreadFinishAtExit()
{
    offthread::finishAll();
}

} // namespace

namespace offthread {

void start(QObject* context, std::function<void()> work, std::function<void()> answer)
{
    static const bool atExit = [] {
        qAddPostRoutine(offthreadFinishAtExit);
        return true;
    }();
    Q_UNUSED(atExit);

    QThread* thread = QThread::create(std::move(work));
    offthreadWorks().insert(thread);
    const QPointer<QObject> bound(context);
    // The thread object lives on the GUI thread: its finished, sent from the
    // work's thread, is queued there. One call counts the work as done and
    // answers, so running() never counts a work whose answer already ran.
    QObject::connect(thread, &QThread::finished, thread, [thread, bound, answer = std::move(answer)] {
        if (!offthreadWorks().remove(thread))
            return;   // finishAll took it
        thread->deleteLater();
        if (bound && answer)
            answer();
    });
    thread->start();
}

int running()
{
    return int(offthreadWorks().size());
}

bool finishAll(int waitMs)
{
    guithread::TWaitAllowed ending;
    // Works given up earlier that have ended since go now.
    QSet<QThread*>& abandoned = abandonedWorks();
    for (auto it = abandoned.begin(); it != abandoned.end();) {
        if ((*it)->isFinished()) {
            delete *it;
            it = abandoned.erase(it);
        } else {
            ++it;
        }
    }
    const QSet<QThread*> works = std::exchange(offthreadWorks(), {});
    const QDeadlineTimer deadline(qMax(0, waitMs));
    bool all = true;
    for (QThread* thread : works) {
        if (thread->wait(deadline)) {
            delete thread;
            continue;
        }
        // Still held: it keeps its thread object (a running one must not
        // be destroyed), and nothing answers it.
        qCWarning(lcCore, "a work still runs after %d ms: the end does not wait for it", waitMs);
        abandoned.insert(thread);
        all = false;
    }
    return all;
}

} // namespace offthread
