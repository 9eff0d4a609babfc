// Activation channel and key tables of kvomThread.

#include "link/leggikvom1.h"

int kvomThread::FunzioneAttivazioni(int& subState, int activationNumber)
{
    // The activation steps are served by the activation channel; without it
    // a step sends nothing and leaves the sub-state as it is.
    (void)subState;
    (void)activationNumber;
    return 11;
}

void kvomThread::loadKeyTableData()
{
    // Systems without a key table keep whatever table was loaded before.
}
