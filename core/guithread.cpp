#include "core/guithread.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMutex>
#include <QThread>
#include <QtGlobal>

#include <cstdio>
#include <utility>

namespace {

guithread::Mode modeFromEnvironment()
{
    bool set = false;
    const int value = qEnvironmentVariableIntValue("TESTERUI_GUI_WAIT_CHECK", &set);
    if (set) {
        switch (value) {
        case 0:
            return guithread::Mode::Off;
        case 2:
            return guithread::Mode::Log;
        default:
            return guithread::Mode::Stop;
        }
    }
    // An empty or unreadable value counts as unset.
#ifdef NDEBUG
    return guithread::Mode::Log;
#else
    return guithread::Mode::Stop;
#endif
}

thread_local int guiWaitAllowed = 0;

QMutex guiWaitHandlerMutex;
guithread::WaitHandler& guiWaitHandlerSlot()
{
    static guithread::WaitHandler handler;
    return handler;
}

bool looksAt()
{
    return guithread::checkOn() && guiWaitAllowed == 0 && guithread::onGuiThread();
}

// Written straight to the error output: a logging filter must not hide it
// from the tour that fails on it. TESTERUI_GUI_WAIT_LOG names a file that
// gets the same lines, for a script to look at once the program has ended.
void logWait(const char* what, qint64 ms)
{
    QByteArray line = QByteArray(guithread::kWaitLogMark) + ' ' + (what ? what : "(unnamed)");
    if (ms < 0)
        line += " on the GUI thread\n";
    else
        line += " held the GUI thread " + QByteArray::number(ms) + " ms\n";
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
    const QByteArray path = qgetenv("TESTERUI_GUI_WAIT_LOG");
    if (path.isEmpty())
        return;
    if (std::FILE* file = std::fopen(path.constData(), "a")) {
        std::fwrite(line.constData(), 1, size_t(line.size()), file);
        std::fclose(file);
    }
}

// The entry of a wait on the GUI thread: true when the log mode is to
// measure it.
bool caught(const char* what)
{
    guithread::WaitHandler handler;
    {
        QMutexLocker lock(&guiWaitHandlerMutex);
        handler = guiWaitHandlerSlot();
    }
    if (handler) {
        handler(what);
        return false;
    }
    if (guithread::mode() == guithread::Mode::Log)
        return true;
    qFatal("the GUI thread waits in %s: the screen and the keypad would freeze meanwhile; "
           "run it on a worker thread and take its outcome by a queued signal, or wait with a timer",
           what ? what : "(unnamed)");
    return false;
}

}  // namespace

namespace guithread {

bool onGuiThread()
{
    // QCoreApplication::instance() is the one application object of the
    // process; only a QGuiApplication (or QApplication) has a screen to hold.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !qobject_cast<QGuiApplication*>(app))
        return false;
    return QThread::currentThread() == app->thread();
}

Mode mode()
{
    static const Mode m = modeFromEnvironment();
    return m;
}

TWaitScope::TWaitScope(const char* what, const QByteArray& detail)
{
    if (!looksAt() || !caught(what))
        return;
    m_what = QByteArray(what ? what : "(unnamed)");
    if (!detail.isEmpty())
        m_what += " (" + detail + ')';
    m_started.start();
}

TWaitScope::~TWaitScope()
{
    if (m_started.isValid())
        logWait(m_what.constData(), m_started.elapsed());
}

TWaitAllowed::TWaitAllowed()
{
    ++guiWaitAllowed;
}

TWaitAllowed::~TWaitAllowed()
{
    --guiWaitAllowed;
}

WaitHandler setWaitHandler(WaitHandler handler)
{
    QMutexLocker lock(&guiWaitHandlerMutex);
    return std::exchange(guiWaitHandlerSlot(), std::move(handler));
}

}  // namespace guithread

void assertNotGuiThread(const char* what)
{
    if (looksAt() && caught(what))
        logWait(what, -1);
}
