#include "core/offthread.h"

#include "core/guithread.h"

#include <QCoreApplication>
#include <QSet>
#include <QThread>

namespace {

QSet<QThread*>& offthreadWorks()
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

void finishAll()
{
    guithread::TWaitAllowed ending;
    const QSet<QThread*> works = std::exchange(offthreadWorks(), {});
    for (QThread* thread : works)
        thread->wait();
    qDeleteAll(works);
}

} // namespace offthread
