#include "selection/tfunctionthread.h"

void TFunctionThread::run()
{
    blKillRequest.store(false);
    setStatus(stIdle);
    while (pause(kPassMs)) {
    }
}
