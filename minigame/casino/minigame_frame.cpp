/*
 * Drives a mini-game through its table of functions: init, then passes that read input, step,
 * update and draw, then release. The phase byte belongs to the game but is moved here, from the
 * opening fade to play to the closing fade; the game's step runs only during play, its update and
 * scene in all three. Drawing wraps the scene in the device check, the filter state, the fade and
 * the pointer. The remaining functions are helpers the games share: sheets, random numbers,
 * rolling amounts and the clock.
 */
#include "minigame/casino/minigame_frame.h"

#include <cstdio>
#include <cstdlib>

#include "core/debug_log.h"
#include "core/frame_timer.h"
#include "core/frame_util.h"
#include "core/input.h"
#include "core/main_window.h"
#include "core/mouse_cursor.h"
#include "field/field_frame.h"
#include "minigame/casino/casino_sheets.h"
#include "render/device_manager.h"
#include "render/device_resources.h"
#include "render/fade.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"
#include "ui/menu.h"
#include "ui/window_manager.h"
#include "win_base.h"

SMiniGameHooks g_MiniGameHooks;
VRN_REGISTER_HOOK_TABLE(g_MiniGameHooks);

namespace {

int DefaultRand() { return std::rand() & 0x7FFF; }
// Never null: SetCasinoRand puts DefaultRand back when given null.
int (*s_pfnRand)() = DefaultRand;

// The logged flag is a static of each calling function, so each unset hook reports once on its
// own.
template <class F>
void CallHook(F pfn, const char* pszName, bool* pbLogged)
{
    if (pfn) {
        pfn();
        return;
    }
    if (!*pbLogged) {
        *pbLogged = true;
        DebugPrintf("g_MiniGameHooks.%s is not set\n", pszName);
    }
}

void CloseFieldWindows()
{
    static bool s_bLogged;
    CallHook(g_MiniGameHooks.pfnCloseAllMessageWindows, "pfnCloseAllMessageWindows", &s_bLogged);
}

void ReopenFieldDisplay()
{
    static bool s_bLogged;
    CallHook(g_MiniGameHooks.pfnResetFieldStatusDisplay, "pfnResetFieldStatusDisplay", &s_bLogged);
}

}  // namespace

// The held word every pass; the trigger word once per 30 Hz tick of game
// time and none between ticks, so that one press acts once however fast
// the passes come.
void ReadMiniGameInput(CWindow* pWindow, bool bFilterEveryPass)
{
    g_dwKeyHold = ReadMenuInput(pWindow);
    if (bFilterEveryPass) {
        // Repeat delays are counted in calls of the filter, so filtering every pass makes them
        // depend on the frame rate.
        g_dwKeyTrigger = FilterKeyRepeat(g_dwKeyHold, &g_KeyRepeat);
    } else if (g_FrameTimer.IsLogicStep()) {
        g_dwKeyTrigger = FilterKeyRepeat(g_dwKeyHold, &g_KeyRepeat);
        // Moves the mark past the tick just used, so the next pass does not take it again.
        g_FrameTimer.AdvanceLogicMark();
    } else {
        g_dwKeyTrigger = 0;
    }
    UpdateInputLock();
}

bool BeginMiniGamePass(CWindow* pWindow, bool bFilterEveryPass)
{
    Sleep(0);
    PumpMessages();
    // Messages are pumped even on a skipped pass, so the window stays responsive. While the
    // program is inactive the clock is not stepped either.
    if (!CheckAppActive() || !g_FrameTimer.StepFrame())
        return false;
    ReadMiniGameInput(pWindow, bFilterEveryPass);
    return true;
}

void RunMiniGame(const SMiniGame& game, int nArgument)
{
    CloseFieldWindows();
    game.pfnInit(nArgument);
    // The table comes out of black whatever the field showed.
    g_fFadeLevel = 255.0f;
    FadeIn(MINIGAME_FADE_SECONDS, 0);
    // The loop reads the phase from here on, so pfnInit must have set it to MINIGAME_OPENING.
    BYTE& byPhase = *game.pbyPhase;
    for (;;) {
        if (!BeginMiniGamePass(nullptr, false))
            continue;
        // The pass that ends the opening fade already steps the game.
        if (byPhase == MINIGAME_OPENING && !IsFadingIn())
            byPhase = MINIGAME_PLAYING;
        // Once the step returns false it is not called again; update and scene go on until the
        // screen is black.
        if (byPhase == MINIGAME_PLAYING && !game.pfnStep()) {
            FadeOut(MINIGAME_FADE_SECONDS, 255, 0);
            byPhase = MINIGAME_CLOSING;
        }
        if (byPhase == MINIGAME_CLOSING && !IsFadingOut())
            break;
        // Windows follow the clock through the window list; what is left
        // is the game's own and the fade.
        game.pfnUpdate();
        UpdateFade(g_FrameTimer.m_fFrameDelta);
        if (byPhase == MINIGAME_CLOSING)
            SetCursorShape(MINIGAME_CURSOR);
        DrawMiniGame(game);
    }
    game.pfnRelease();
    ReopenFieldDisplay();
}

void DrawMiniGame(const SMiniGame& game)
{
    if (!CheckDeviceLost() || !g_pd3dDevice)
        return;
    g_pd3dDevice->BeginScene();
    ClearScreen(0);
    // The filters are saved because scenes draw with linear filtering and other drawing may expect
    // its own.
    const DWORD dwMin = CacheGetTextureStageState(0, D3DTSS_MINFILTER);
    const DWORD dwMag = CacheGetTextureStageState(0, D3DTSS_MAGFILTER);
    CacheSetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    CacheSetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    game.pfnScene();
    // A filter the cache never learned stays as the scene left it.
    if (dwMin != D3DTEXF_LINEAR && dwMin != STATE_CACHE_UNKNOWN)
        CacheSetTextureStageState(0, D3DTSS_MINFILTER, dwMin);
    if (dwMag != D3DTEXF_LINEAR && dwMag != STATE_CACHE_UNKNOWN)
        CacheSetTextureStageState(0, D3DTSS_MAGFILTER, dwMag);
    if (game.bDrawWindows)
        DrawAllWindows();
    // The fade covers scene and windows; the pointer comes after it and stays visible.
    DrawFade(0);
    DrawMouseCursor();
    DrawFpsCounter();
    g_pd3dDevice->EndScene();
    g_pd3dDevice->Present(nullptr, nullptr, nullptr, nullptr);
}

void LoadMiniGameSheets(const char* const* ppszNames, IDirect3DTexture8** ppTextures, int nCount)
{
    for (int i = 0; i < nCount; ++i) {
        char szName[64];
        std::snprintf(szName, sizeof(szName), "%s._DS", ppszNames[i]);
        // Cleared first, so a failed load leaves null, which drawing code can test; the other
        // sheets still load.
        ppTextures[i] = nullptr;
        if (FAILED(g_TextureCache.LoadTextureLB(1, szName, &ppTextures[i], SHEET_ARCHIVE, SHEET_COLOR_KEY)))
            DebugPrintf("LoadMiniGameSheets: %s could not be loaded\n", szName);
    }
}

void ReleaseMiniGameSheets(IDirect3DTexture8** ppTextures, int nCount)
{
    for (int i = 0; i < nCount; ++i)
        if (ppTextures[i])
            g_TextureCache.ReleaseTexture(&ppTextures[i]);
}

// The mask also holds a replacement generator to 0..32767.
int CasinoRand() { return s_pfnRand() & 0x7FFF; }

void SetCasinoRand(int (*pfnRand)()) { s_pfnRand = pfnRand ? pfnRand : DefaultRand; }

int RollStep(float fFrameMs)
{
    // Written as a negated test so that NaN gives 0 too.
    if (!(fFrameMs > 0.0f))
        return 0;
    // 16 ms gives 2.4, cut to 2; 5 ms gives 0.75, cut to 0 and raised to 1 so that fast passes
    // still move.
    const int n = static_cast<int>(0.15f * fFrameMs);
    return n < 1 ? 1 : n;
}

int RollToward(int nValue, int nTarget, float fFrameMs)
{
    const int nStep = RollStep(fFrameMs);
    // With a step of 4, 90 goes to 94 on the way to 100, and 97 goes straight to 100. A step of 0
    // leaves the value alone.
    if (nValue < nTarget)
        return nTarget - nValue <= nStep ? nTarget : nValue + nStep;
    if (nValue > nTarget)
        return nValue - nTarget <= nStep ? nTarget : nValue - nStep;
    return nValue;
}

DWORD MiniGameNow() { return g_FrameTimer.m_dwGameTime; }

float MiniGameDelta() { return g_FrameTimer.m_fFrameDelta; }
