#pragma once
// The module's lists as the road test's getters copy them, with their counts.

#include "link/kvomtypes.h"

#include <array>

struct RoadTestLists
{
    std::array<TerroriA, TKvomCapacity::ERRORS> errori{};
    std::array<TparametriA, TKvomCapacity::PARAMETERS> parametri{};
    std::array<TstatiA, TKvomCapacity::STATES> stati{};
    std::array<TattivaA, TKvomCapacity::ACTIVATIONS> attivazioni{};
    std::array<TinfoA, TKvomCapacity::INFOS> info{};
    int numErrori = 0;
    int numParametri = 0;
    int numStati = 0;
    int numAttivazioni = 0;
    int numInfo = 0;
};
