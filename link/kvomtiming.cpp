#include "link/kvomtiming.h"

#include <atomic>
#include <cmath>

namespace {
std::atomic<double> g_scale{1.0};
std::atomic<int> g_replyFloor{0};
}

namespace TKvomTiming {

void setScale(double factor)
{
    if (!(factor > 0.0) || !std::isfinite(factor))
        factor = 1.0;
    g_scale.store(factor);
}

double scale()
{
    return g_scale.load();
}

int scaled(int ms)
{
    if (ms <= 0)
        return ms;
    const double s = g_scale.load();
    if (s == 1.0)
        return ms;
    const double v = std::ceil(ms * s);
    if (v < 1.0)
        return 1;
    if (v > 2147483647.0)
        return 2147483647;
    return static_cast<int>(v);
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
