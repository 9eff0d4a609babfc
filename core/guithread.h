#pragma once
// The GUI thread never waits: a sleep, a blocking lock, a board program
// waited for or a wait for another thread there freezes the screen and the
// keypad for as long as it lasts. Every blocking call says so on entry.
//
// The check is on in every build. It stops the program with `what` (debug
// builds, and the test suite) or, in release builds, logs the call and how
// long the GUI thread waited in it and goes on: a field unit keeps running,
// and `make run` and the tour see what they would have stopped on.
// TESTERUI_GUI_WAIT_CHECK chooses: 0 off, 1 stop, 2 log; the log lines also
// go to the file TESTERUI_GUI_WAIT_LOG names, if any. It looks only at a
// program with a GUI (a QGuiApplication), and only at the thread that runs it.

#include <QByteArray>
#include <QElapsedTimer>

#include <functional>

void assertNotGuiThread(const char* what);

namespace guithread {

enum class Mode { Off, Stop, Log };

// Whether the caller runs on the thread of the program's QGuiApplication.
bool onGuiThread();

// What the check does, fixed for the program's life.
Mode mode();
// Whether assertNotGuiThread looks at all.
inline bool checkOn() { return mode() != Mode::Off; }

// The start of every line a caught wait logs: the tour looks for it.
constexpr const char* kWaitLogMark = "GUI thread wait:";

// A blocking call measured from its start to its end: on the GUI thread it
// is caught on entry, as assertNotGuiThread does, and in the log mode its
// length is logged when it ends.
class TWaitScope
{
public:
    // detail goes into the log line only (the program a board command ran).
    explicit TWaitScope(const char* what, const QByteArray& detail = QByteArray());
    ~TWaitScope();
    TWaitScope(const TWaitScope&) = delete;
    TWaitScope& operator=(const TWaitScope&) = delete;

private:
    QByteArray m_what;
    QElapsedTimer m_started;
};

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

// What a caught wait does instead of stopping or logging (tests catch it
// so); an empty handler gives the mode its way again. Returns the previous one.
using WaitHandler = std::function<void(const char* what)>;
WaitHandler setWaitHandler(WaitHandler handler);

}  // namespace guithread
