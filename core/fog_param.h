// The fog parameter block: the device fog's colour and range. The game
// state keeps the scene's block, the fog control works on it.
#pragma once

#include "win_types.h"

struct SFogParam {
    DWORD m_dwColor;
    float m_fStart;
    float m_fEnd;
    float m_fDensity;
};
static_assert(sizeof(SFogParam) == 16);
