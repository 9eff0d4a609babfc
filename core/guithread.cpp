#include "core/guithread.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMutex>
#include <QThread>
#include <QtGlobal>

#include <utility>

namespace {

bool guiWaitCheckFromEnvironment()
{
    bool set = false;
    const int value = qEnvironmentVariableIntValue("TESTERUI_GUI_WAIT_CHECK", &set);
    if (set)
        return value != 0;
    // An empty or unreadable value counts as unset.
#ifdef NDEBUG
    return false;
#else
    return true;
#endif
}

thread_local int guiWaitAllowed = 0;

QMutex guiWaitHandlerMutex;
guithread::WaitHandler& guiWaitHandlerSlot()
{
    static guithread::WaitHandler handler;
    return handler;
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

bool checkOn()
{
    static const bool on = guiWaitCheckFromEnvironment();
    return on;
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
    if (!guithread::checkOn() || guiWaitAllowed > 0 || !guithread::onGuiThread())
        return;
    guithread::WaitHandler handler;
    {
        QMutexLocker lock(&guiWaitHandlerMutex);
        handler = guiWaitHandlerSlot();
    }
    if (handler) {
        handler(what);
        return;
    }
    qFatal("the GUI thread waits in %s: the screen and the keypad would freeze meanwhile; "
           "run it on a worker thread and take its outcome by a queued signal, or wait with a timer",
           what ? what : "(unnamed)");
}
