// The frame every mini-game runs in: the modal loop from the opening fade
// through play to the closing fade, the frame's drawing around a game's
// scene, its sheets, the program hooks it needs, the C generator the story
// opponents draw from, and the roll of the amounts a player watches.
#pragma once

#include "core/hook_table.h"
#include "win_types.h"

struct IDirect3DTexture8;
class CWindow;

// Phases of a game.
constexpr BYTE MINIGAME_OPENING = 0;
constexpr BYTE MINIGAME_PLAYING = 1;
constexpr BYTE MINIGAME_CLOSING = 2;
constexpr float MINIGAME_FADE_SECONDS = 0.3f;
// The pointer shape of the closing fade and over hovered buttons.
constexpr int MINIGAME_CURSOR = 24;

// One game as the frame runs it.
struct SMiniGame {
    BYTE* pbyPhase;
    void (*pfnInit)(int nArgument);
    // One pass of the game's states: false ends the game.
    bool (*pfnStep)();
    // The game's own animations of one pass.
    void (*pfnUpdate)();
    // Its scene between the frame's clear and the fade.
    void (*pfnScene)();
    void (*pfnRelease)();
    // True for games whose scene leaves the windows to the frame.
    bool bDrawWindows;
};

// Closes the field's windows, runs Init, the opening fade, the passes until
// the closing fade has ended, Release, and gives the field its status
// display back.
void RunMiniGame(const SMiniGame& game, int nArgument);
// One frame: nothing while the device is lost.
void DrawMiniGame(const SMiniGame& game);

// The frame-loop calls of one pass of a game's loop (Sleep (0), the message
// pump, the active test and the clock step, the input): false when the pass
// is skipped. The held word is read with the window's pointer test; the
// trigger word is filtered once per 30 Hz tick of game time (every pass
// when asked) and is 0 between ticks.
bool BeginMiniGamePass(CWindow* pWindow, bool bFilterEveryPass);
void ReadMiniGameInput(CWindow* pWindow, bool bFilterEveryPass);

// What a game calls of the program around it; set by the program at
// start-up. Unset entries log their name once and do nothing.
struct SMiniGameHooks {
    VRN_HOOK_TABLE(SMiniGameHooks);
    // The field's message, menu and group windows closed before a game.
    VRN_HOOK("game", pfnCloseAllMessageWindows, void());
    // The field's HUD buttons and minimap opened again after it.
    VRN_HOOK("game", pfnResetFieldStatusDisplay, void());
};
extern SMiniGameHooks g_MiniGameHooks;

// Sheets: entry "name._DS" of archive 58, one level, opaque red clear. A
// sheet that cannot be loaded leaves its pointer null (logged).
void LoadMiniGameSheets(const char* const* ppszNames, IDirect3DTexture8** ppTextures, int nCount);
void ReleaseMiniGameSheets(IDirect3DTexture8** ppTextures, int nCount);

// The C library's generator as the opponents use it: 0..32767. Tests and
// fuzzing put their own (null restores it).
int CasinoRand();
void SetCasinoRand(int (*pfnRand)());

// One step of a rolling amount this pass: max(1, 0.15 x frame ms), 0 when
// no time passed.
int RollStep(float fFrameMs);
// nValue moved toward nTarget by one step, landing exactly.
int RollToward(int nValue, int nTarget, float fFrameMs);

// The game clock in ms and this pass's frame delta.
DWORD MiniGameNow();
float MiniGameDelta();
