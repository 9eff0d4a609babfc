#include "link/kvomtiming.h"

#include "core/tclock.h"

#include <atomic>

namespace {
std::atomic<int> g_replyFloor{0};
}

namespace TKvomTiming {

// The scale is the one of the program's clock, so that the module link's
// waits and the screens' timers shrink together.
void setScale(double factor)
{
    TClock::setScale(factor);
}

double scale()
{
    return TClock::scale();
}

int scaled(int ms)
{
    return TClock::scaled(ms);
}

void setReplyFloor(int ms)
{
    g_replyFloor.store(ms > 0 ? ms : 0);
}

int replyFloor()
{
    return g_replyFloor.load();
}

int scaledReply(int ms)
{
    if (ms <= 0)
        return ms;
    const int v = scaled(ms);
    const int floor = g_replyFloor.load();
    return v < floor ? floor : v;
}

}
