// What the card games' fuzz targets share: the input as rand() values, a
// check that aborts with its place, and one pass of a game as its frame
// runs it, without the drawing: the clock, the input words, the step, the
// game's update and the windows' own.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "byte_reader.h"
#include "core/frame_timer.h"
#include "core/input.h"
#include "core/mouse_cursor.h"
#include "minigame/casino/minigame_frame.h"
#include "ui/window_manager.h"
#include "win_base.h"

namespace casino_fuzz {

inline FuzzByteReader* g_pReader = nullptr;

// The opponents' rand() from the input.
inline int Rand() { return g_pReader ? static_cast<int>(g_pReader->Word()) : 0; }

inline void CheckAt(bool b, const char* pszFile, int nLine)
{
    if (!b) {
        std::fprintf(stderr, "%s: check at line %d failed\n", pszFile, nLine);
        std::abort();
    }
}

// Key words by the low bits of a byte; leaving (Esc) is rare.
constexpr DWORD kKeys[16] = {0,        0,        0,         0,          KEY_ENTER, KEY_ENTER, KEY_ENTER, KEY_UP,
                             KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_UP | 8, 0,         KEY_ENTER, KEY_UP,    KEY_DOWN};

inline void PassFromInput(FuzzByteReader& r)
{
    const DWORD dt = r.Byte() % 60;
    g_FrameTimer.m_dwLastCount = dt;
    g_FrameTimer.m_fFrameDelta = std::min(static_cast<float>(dt), FRAME_MAX_DELTA);
    g_FrameTimer.m_dwGameTime += dt;
    VrnClockAdvanceUs(dt * 1000ull);
    const BYTE k = r.Byte();
    g_dwKeyHold = g_dwKeyTrigger = k == 0xFF ? KEY_ESC : kKeys[k & 15];
    if (k >= 0xF0 && k < 0xFF)
        SetMousePos(r.Word() % 640, r.Word() % 480);
}

// One pass; false when the game ends. Past the input's end the player
// confirms now and then at 30 Hz.
inline bool Pass(FuzzByteReader& r, bool (*pfnStep)(), void (*pfnUpdate)())
{
    static int s_nIdle = 0;
    if (r.n == 0) {
        g_FrameTimer.m_dwLastCount = 33;
        g_FrameTimer.m_fFrameDelta = FRAME_MAX_DELTA;
        g_FrameTimer.m_dwGameTime += 33;
        VrnClockAdvanceUs(33000);
        g_dwKeyHold = g_dwKeyTrigger = ++s_nIdle % 6 == 0 ? KEY_ENTER : 0;
    } else {
        PassFromInput(r);
    }
    const bool bGoOn = pfnStep();
    pfnUpdate();
    for (CDrawObject* p : g_WindowList)
        if (p) {
            p->Update();
            p->Animate();
        }
    return bGoOn;
}

// Sets up a run over the input: the manual clock, rand() from it, a hidden
// pointer (warps and glides are its moves), no window left over; undone
// when it goes.
class CRun {
public:
    explicit CRun(FuzzByteReader& r)
    {
        g_pReader = &r;
        VrnClockSetManual(true);
        SetCasinoRand(Rand);
        g_FrameTimer.m_dwGameTime = 1000;
        g_MouseCursor.m_bVisible = false;
        CloseAllWindows();
    }
    ~CRun()
    {
        CloseAllWindows();
        SetCasinoRand(nullptr);
        VrnClockSetManual(false);
        g_pReader = nullptr;
    }
    CRun(const CRun&) = delete;
    CRun& operator=(const CRun&) = delete;
};

}  // namespace casino_fuzz

#define CASINO_CHECK(b) casino_fuzz::CheckAt((b), __FILE__, __LINE__)
