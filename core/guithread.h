#pragma once
// The GUI thread never waits: a sleep, a blocking lock or a wait for another
// thread there freezes the screen and the keypad for as long as it lasts.
// Every blocking call of the link and the sleeper says so on entry; while the
// check is on, one reached on the GUI thread stops the program with `what`.
//
// The check is on in debug builds and wherever TESTERUI_GUI_WAIT_CHECK says
// so (1 on, 0 off; the test suite runs with it on). It looks only at a
// program with a GUI (a QGuiApplication), and only at the thread that runs it.

#include <functional>

void assertNotGuiThread(const char* what);

namespace guithread {

// Whether the caller runs on the thread of the program's QGuiApplication.
bool onGuiThread();

// Whether assertNotGuiThread looks at all.
bool checkOn();

// While one lives on the GUI thread, that thread may wait: at the program's
// end, when the screens are gone and the threads still running must end
// before what they use is freed.
class TWaitAllowed
{
public:
    TWaitAllowed();
    ~TWaitAllowed();
    TWaitAllowed(const TWaitAllowed&) = delete;
    TWaitAllowed& operator=(const TWaitAllowed&) = delete;
};

// What a caught wait does instead of stopping the program (tests catch it
// so); an empty handler stops the program again. Returns the previous one.
using WaitHandler = std::function<void(const char* what)>;
WaitHandler setWaitHandler(WaitHandler handler);

}  // namespace guithread
