/*
 * Copies the thread's parameter, state and info lists into local arrays, marks the listed items
 * enabled and passes them back only once all three reads have succeeded, so a failed read hands
 * nothing over.
 */
#include "link/kvomenable.h"

#include "link/kvomtypes.h"
#include "link/leggikvom1.h"

#include <memory>

bool enableAllLists(kvomThread& t)
{
    // The lists are large records: kept off the caller's stack.
    auto pars = std::make_unique<TparametriA[]>(TKvomCapacity::PARAMETERS);
    auto states = std::make_unique<TstatiA[]>(TKvomCapacity::STATES);
    auto infos = std::make_unique<TinfoA[]>(TKvomCapacity::INFOS);
    int n = 0;
    if (t.elencoParametri(pars.get(), n) != 1)
        return false;
    for (int i = 0; i < n; ++i)
        pars[i].enabled = 1;
    if (t.elencoStati(states.get(), n) != 1)
        return false;
    for (int i = 0; i < n; ++i)
        states[i].enabled = 1;
    if (t.elencoInfo(infos.get(), n) != 1)
        return false;
    for (int i = 0; i < n; ++i)
        infos[i].enabled = 1;
    // The first refusal skips the remaining calls, while lists accepted before it stay handed
    // over.
    return t.ParVis(pars.get(), true, false) == 1 && t.StatiVis(states.get(), true, false) == 1
        && t.InfVis(infos.get()) == 1;
}
