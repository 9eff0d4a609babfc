#pragma once
// The time source of the service-function thread. Every wait of the thread
// (the hand-over polls, the link wait, the value-reading window, the
// completion wait, the short sleeps between module polls) reads this clock,
// so that a wait never depends on the time of day and always ends at once
// when the thread is asked to stop.
//
// The clock is core's (core/tclock.h): monotonic and scaled by the test time
// scale, or virtual in a test. Its sleeps run on the worker thread only.

#include "core/tclock.h"

#include <atomic>
#include <functional>
#include <memory>

// The service-function thread uses the program's one clock under the names
// its code was written with.
using TFunctionClock = TClock;
using TScaledFunctionClock = TScaledClock;
using TVirtualFunctionClock = TVirtualClock;

// Runs fn in the GUI thread (the application object's thread) and waits for
// it to have run: called from the GUI thread it runs at once; from another
// thread it is queued to the GUI thread's event loop. The wait is given up
// when stop is set before fn began: fn then never runs. Once fn has begun the
// caller waits for its end, so fn may use the caller's data safely. True when
// fn ran. Without an application object nothing runs and false is answered.
bool runInGuiThread(const std::function<void()>& fn, const std::atomic<bool>& stop);
