// Run states 3 and 4 of kvomThread belong to the reprogramming of the
// module's own software. This build carries no reprogramming: no update is
// ever pending, so the port check never answers 256 and the two states,
// should anything queue them, return the worker to idle.

#include "link/leggikvom1.h"

bool kvomThread::moduleUpdatePending() const
{
    return false;
}

void kvomThread::programmingState(int state)
{
    (void)state;
    iRunState = TKvomTypes::RUN_IDLE;
}
