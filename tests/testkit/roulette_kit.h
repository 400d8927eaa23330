// The roulette's winnings list as the render test and the benchmark show
// it: the winnings of the pocket 17 worked out, two rows revealed and the
// pay-out under way, the game time left where that picture stands.
#pragma once

#include "core/frame_timer.h"
#include "minigame/casino/roulette.h"

namespace testkit {

inline void ShowRouletteWinnings(CRouletteGame& g)
{
    g.ComputeWinnings(false, 17);
    const DWORD t0 = g_FrameTimer.m_dwGameTime;
    g.PayOut(false, 1.0f, t0, false);
    g.PayOut(false, 1.0f, t0 + 700, false);
    g.PayOut(true, 1.0f, t0 + 700, false);
    g_FrameTimer.m_dwGameTime = t0 + 700;
    g.m_dwLastMotion = t0 + 700;
}

}  // namespace testkit
