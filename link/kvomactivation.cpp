// Activation channel and control-unit scan of kvomThread.

#include "link/leggikvom1.h"

int kvomThread::FunzioneAttivazioni(int& subState, int activationNumber)
{
    // The activation steps are served by the activation channel; without it
    // a step sends nothing and leaves the sub-state as it is.
    (void)subState;
    (void)activationNumber;
    return 11;
}

int kvomThread::ecuScanStep(int& subState)
{
    // Served by the control-unit scan; without it a step sends nothing.
    (void)subState;
    return 11;
}
