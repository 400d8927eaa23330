// One frame of the field (or of a battle, which shares the scene passes):
// the display lists queued, the map, shadows, characters and particles, the
// glow and feedback-blur passes, the overlays, and a paced Present. Also the
// scene-pass helpers the frame calls in order, the screen clears, the draw
// hooks of the mini-games and the spot effect's state.
#pragma once

#include "d3d8.h"
#include "d3dx8math.h"
#include "win_types.h"
#include "core/hook_table.h"

class CObjFile;
struct SChrStatus;

// Bits of the game state's flag words the frame reads.
constexpr DWORD GAME_FLAG_A_BATTLE_REQUEST = 0x20000;
constexpr DWORD GAME_FLAG_B_NO_MAP_DISPLAY = 0x1;
constexpr DWORD GAME_FLAG_B_NO_SCENE_PASSES = 0x10;  // no shadow, particle and glow passes
constexpr DWORD GAME_FLAG_B_WHITE_SCREEN = 0x400;
constexpr DWORD GAME_FLAG_B_NO_SCENE_TEXTURE = 0x100000;

constexpr float SPOT_RADIUS_DEFAULT = 50.0f;
constexpr DWORD FRAME_LIMIT_TIMER = 7;
constexpr DWORD FRAME_LIMIT_MS = 32;

// Calls into the battle and the party code, which sit above the field; their
// install functions fill them. An unset entry logs its name once and does
// nothing (a getter answers none, 0 or false).
struct SFieldFrameHooks {
    VRN_HOOK_TABLE(SFieldFrameHooks);
    // ---- battle ----
    VRN_HOOK("battle", pfnSubmitBattleObjects, void());
    VRN_HOOK("battle", pfnDrawBattleBreakMap, void());
    VRN_HOOK("battle", pfnDrawBattleShadows, void());
    VRN_HOOK("battle", pfnDrawRangeOverlay, void());
    VRN_HOOK("battle", pfnDrawBattleHook, void());
    VRN_HOOK("battle HUD", pfnDrawGameOver, void());
    VRN_HOOK("battle HUD", pfnDrawBattleHelpPopup, void());
    // The battle object casting the model shadow (objects 18 down to 0):
    // its position, current model and shadow distance; false when none.
    VRN_HOOK("battle", pfnGetBattleShadowCaster, bool(D3DXVECTOR3* pPos, CObjFile** ppModel, float* pfDistance));
    // ---- party ----
    VRN_HOOK("party", pfnIsGrayAccessoryOn, bool(int nWho));
    VRN_HOOK("party", pfnGetBattleMemberCount, int());
    VRN_HOOK("party", pfnGetPartyMember, SChrStatus*(int n));
    // Pixel position of the character's 32 x 32 face tile on the status picture.
    VRN_HOOK("party", pfnGetFaceTile, void(const SChrStatus* pChr, int* pnX, int* pnY));
    // ---- camp menus ----
    // The field icon window, set up on first use: whether it is shown and
    // its colour.
    VRN_HOOK("menus", pfnGetFieldIconWindow, bool(DWORD* pdwColor));
    VRN_HOOK("menus", pfnDrawHudButtons, void());
};
extern SFieldFrameHooks g_FieldFrameHooks;

// Answers of the hooks above, with the unset case handled.
bool FieldGrayAccessoryOn();
bool FieldInBattle();

struct SFieldFrameState {
    DWORD dwClearColor = 0xFF000000;
    BYTE bSceneBegun = 0;
    BYTE bTargetSet = 0;
    BYTE bGlowSources = 0;
    BYTE bEffectScreenCopy = 0;
    // Set by a live effect while it is submitted: it wants the screen copy
    // this frame.
    BYTE bEffectWantsCopy = 0;
    // Set during the scene-texture pass; character drawing reads it.
    BYTE bSceneTexturePass = 0;
};
extern SFieldFrameState g_FieldFrame;

void DrawFieldFrame(bool bPresent, bool bFade);
void CaptureFieldFrame(bool bGrey);
HRESULT ClearScreen(int nUnused);
HRESULT ClearDepth();
void ResetViewTransform();
void SetSceneShaderConstants();
void DrawMapScene(bool bFirst);
void RenderSceneTexture();
void DrawShadowsAndParticles(int nUnused);
void SetFieldRenderStates();
void DrawEffectGlowOverlay();
void EnableEffectScreenCopy();
void DisableEffectScreenCopy();

using PFN_FIELD_DRAW_HOOK = void (*)();
void SetSceneDrawHook(PFN_FIELD_DRAW_HOOK pfn);
void CallSceneDrawHook();
void SetOverlayDrawHook(PFN_FIELD_DRAW_HOOK pfn);
void CallOverlayDrawHook();

void ResetSpotMode();
bool IsSpotModeOn();
void SetSpotMode(BYTE byMode, float fRadius);
void SetSpotRadius(float fRadius);
BYTE GetSpotMode();
void SetSpotChr(WORD wPartyIndex);
// The spot's centre and radius as the scene constants carry them; false
// when the spot is off.
bool GetSpotLight(D3DXVECTOR3* pCentre, float* pfRadius);

// Fills the hooks of the layers below that the field frame answers: the
// screen clears, the transition's depth clear, the menu backdrop capture,
// the depth sorter's spot light, the models' glow-source mark and the spot
// switch. Called at start-up, and by tests.
void InstallFieldFrameHooks();
