// The hooks only the program as a whole can fill, the install calls of
// every library, and the list of hooks still unset.
#include <string>
#include <vector>

#include "battle/battle.h"
#include "battle/battle_hooks.h"
#include "battle_script/battle_script_hooks.h"
#include "field/effect_work.h"
#include "field/field_chr.h"
#include "field/field_frame.h"
#include "menu/menu_hooks.h"
#include "menu/save_list.h"
#include "minigame/action/action_hooks.h"
#include "minigame/casino/casino_hooks.h"
#include "minigame/casino/minigame_frame.h"
#include "script/scene.h"
#include "script/script.h"
#include "core/debug_log.h"
#include "core/frame_util.h"
#include "core/hook_table.h"
#include "core/input.h"
#include "core/loading.h"
#include "core/main_window.h"
#include "core/math_util.h"
#include "core/mouse_cursor.h"
#include "core/screen_hooks.h"
#include "core/sound_effect.h"
#include "field/actor_move.h"
#include "field/actor_physics.h"
#include "field/camera.h"
#include "field/chip_store.h"
#include "field/emotion.h"
#include "field/feedback_blur.h"
#include "field/field_frame_color.h"
#include "field/field_record.h"
#include "field/field_state.h"
#include "field/map_light.h"
#include "field/map_object.h"
#include "field/monster_symbol.h"
#include "game/field_loop.h"
#include "game/game_flow.h"
#include "game/startup.h"
#include "render/blend_mode.h"
#include "render/device_manager.h"
#include "render/device_resources.h"
#include "render/display_list.h"
#include "render/obj_file.h"
#include "render/render_hooks.h"
#include "render/screen_capture.h"
#include "render/screen_hooks.h"
#include "render/state_cache.h"
#include "render/surface_effect.h"
#include "render/texture_cache.h"
#include "render/transition.h"
#include "render/zsort.h"
#include "script/game_state.h"
#include "script/item_rules.h"
#include "ui/message_box.h"
#include "ui/screen_hooks.h"
#include "ui/window.h"
#include "ui/window_manager.h"

namespace {

// Joins the libraries to the program through function pointers. The small functions in the unnamed
// namespace adapt a global, a cast or a different signature to the shape a hook expects, and they
// read the program's state when they are called, not when they are installed. InstallGameHooks
// runs the libraries' own install calls first, then sets the entries that depend on the program.
// ListUnsetHooks walks the registered tables and reports the entries that are unset at that
// moment, so its result means most after InstallGameHooks has run.
void GetBackBufferSizeHook(int* pnWidth, int* pnHeight)
{
    *pnWidth = static_cast<int>(g_D3DDeviceMngr.m_BackBufferDesc.Width);
    *pnHeight = static_cast<int>(g_D3DDeviceMngr.m_BackBufferDesc.Height);
    // Before the first device the main window is made for the mode chosen.
    if (*pnWidth <= 0 || *pnHeight <= 0) {
        *pnWidth = g_nScreenWidth;
        *pnHeight = g_nScreenHeight;
    }
}

// The cast keeps only the low 8 bits of the mode, so 256 would arrive as 0; callers have to stay
// within 0 to 255.
bool RebuildDevice(int nMode) { return RebulidDirect3DDeivce(static_cast<BYTE>(nMode)); }

// Overwrites the lock instead of extending it, so a shorter time set later replaces a longer one
// still in force.
void SetFieldInputLock(DWORD dwMs) { g_GameState.m_dwInputLock = dwMs; }


// On false pXyz is left untouched, so the caller must test the result before reading the position.
// The render hook is looked up on each call, which lets it be filled after this function is
// installed.
bool GetLeaderXyz(float* pXyz)
{
    // Starts at the origin, so that a hook that writes nothing still yields defined coordinates.
    D3DXVECTOR3 v(0, 0, 0);
    if (!g_RenderHooks.pfnGetLeaderPosition)
        return false;
    g_RenderHooks.pfnGetLeaderPosition(&v);
    pXyz[0] = v.x;
    pXyz[1] = v.y;
    pXyz[2] = v.z;
    return true;
}

void BindCursorSheet() { g_TextureCache.SetTexture(0, g_WorkTextures[WORK_TEXTURE_MOUSE]); }

// Sets world to identity and view to the current view matrix; the projection is left alone. The
// quad of DrawCursorQuad has pretransformed vertices and does not depend on either matrix.
void ResetCursorTransforms()
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    CacheSetTransform(D3DTS_WORLD, &m);
    CacheSetTransform(D3DTS_VIEW, GetViewMatrix());
}

// pVertices must hold four vertices in strip order, since a strip of 2 triangles takes 2 + 2
// vertices. The states set here are not restored, so whatever draws next must set its own.
void DrawCursorQuad(const SCursorVertex* pVertices)
{
    if (!g_pd3dDevice)
        return;
    // These go through the state cache like the other state changes here; a direct device call
    // would leave the cache with an outdated value.
    CacheSetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    CacheSetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    CacheSetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    CacheSetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    CacheSetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    CacheSetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    BindCursorSheet();
    // The format must match SCursorVertex field for field: position with RHW, diffuse, specular,
    // then one texture coordinate pair. A change to the struct needs the same change here, because
    // only the stride follows it by itself.
    CacheSetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1);
    g_pd3dDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, pVertices, sizeof(SCursorVertex));
}

void GetCursorWindowRect(const CWindow* pWindow, float* pfX, float* pfY, int* pnWidth, int* pnHeight)
{
    *pfX = pWindow->m_fX;
    *pfY = pWindow->m_fY;
    *pnWidth = pWindow->m_nWidth;
    *pnHeight = pWindow->m_nHeight;
}

void ReleaseResourcesHook() { ReleaseResources(); }
bool RebuildResourcesHook() { return RebuildResources(); }
// The battle's load timer stops with the loading picture (before a device
// release).
void EndLoadingTimer()
{
    g_LoadingTimer.End();
    g_Battle.StopLoadTimer();
}
bool CaptureCreateHook(int nMode) { return CaptureCreate(nMode != 0); }
DWORD GetGameFlagsA() { return g_GameState.m_dwFlags; }
// The blend function takes its fog switch as an int, so the flag is passed as exactly 1 or 0.
void ZSortBlendMode(DWORD dwFlags, bool bFog) { SetBlendMode(dwFlags, bFog ? 1 : 0); }

}  // namespace

void InstallGameHooks()
{
    // The libraries' own install functions.
    InstallScreenHooks();
    InstallMenuScreenHooks();
    InitWindowManager();
    InitMessageBox();
    InstallGameStateHooks();
    InstallFieldHooks();
    InstallCameraHooks();
    InstallFieldMoveHooks();
    InstallFieldSceneColorHooks();
    InstallFeedbackBlurHooks();
    InstallMapLightHooks();
    InstallFieldChrHooks();
    InstallFieldFrameHooks();
    InstallEffectHooks();
    InstallScriptEngineHooks();
    InstallScriptFieldHooks();
    InstallBattleHooks();
    InstallBattleScriptHooks();
    InstallBattleHudHooks();
    // The scenario's battle command starts a battle like a field encounter.
    g_SceneCommandHooks.pfnBattleEntry = [](int nBtlSet, int nControl, int nType, int nChr, int nFlags) {
        // The casts narrow the script's ints: type and character keep 8 bits and flags keep 16, so
        // a character of -1 arrives as 255.
        BattleEntry(static_cast<DWORD>(nBtlSet), static_cast<DWORD>(nControl), static_cast<BYTE>(nType),
                    static_cast<BYTE>(nChr), static_cast<WORD>(nFlags));
    };
    InstallMenuScreens();
    InstallCasinoHooks();
    InstallActionGameHooks();
    g_MiniGameHooks.pfnCloseAllMessageWindows = CloseAllMessageWindows;
    g_MiniGameHooks.pfnResetFieldStatusDisplay = ResetFieldStatusDisplay;
    // The title enters, resets and re-enters scenes through the script engine.
    SMenuHooks menu = GetMenuHooks();
    // The hook returns nothing, so a failed entry is only logged and the menu code is not told of
    // it.
    menu.pfnSceneEntry = [](int nFile, int nEntry) {
        if (!g_Script.Entry(nFile, nEntry))
            DebugPrintf("SceneEntry: scene %x entry %d could not be entered\n", nFile, nEntry);
    };
    menu.pfnResetScene = [] { g_Script.ResetScene(); };
    menu.pfnLoadEntry = [](int nFile) {
        if (!g_Script.LoadEntry(nFile))
            DebugPrintf("LoadEntry: scene %x could not be entered\n", nFile);
    };
    // With no scene header loaded the answer is -1 instead of a read through a null pointer.
    menu.pfnGetSceneBgm = [] { return g_Script.m_pHeader ? static_cast<int>(g_Script.m_pHeader->m_wBgm) : -1; };
    // The entries above were changed in a local copy and take effect only here. Starting from
    // GetMenuHooks keeps the entries that are not reassigned.
    SetMenuHooks(menu);
    SetFieldGameRecord(&g_GameState);

    // What only the program fills.
    SetBackBufferSizeHook(GetBackBufferSizeHook);
    SetDeviceRebuildHook(RebuildDevice);
    SetInputLockoutHook(SetFieldInputLock);
    // All three checks have the same signature, so the compiler would not notice a swap; keep the
    // order notebook, cooking, item shortcut.
    SetShortcutItemHooks(HasNotebookItem, HasCookingItem, HasItemShortcutItem);
    SetLeaderPositionHook(GetLeaderXyz);
    SMouseCursorHooks cursor = GetMouseCursorHooks();
    cursor.pfnResetTransforms = ResetCursorTransforms;
    cursor.pfnDrawQuad = DrawCursorQuad;
    cursor.pfnGetWindowRect = GetCursorWindowRect;
    SetMouseCursorHooks(cursor);
    ScreenHooks().pfnBindCursorSheet = BindCursorSheet;

    g_ZSortHooks.pfnSetBlendMode = ZSortBlendMode;
    g_ZSortHooks.pfnSetAlphaRef = SetAlphaRef;

    // A reference to the live table, unlike the menu and cursor copies, so each assignment counts
    // at once and no set call follows.
    SRenderHooks& r = g_RenderHooks;
    r.pfnCreateMainWindow = CreateMainWindow;
    r.pfnGetGameFlagsA = GetGameFlagsA;
    r.pfnEndLoadingTimer = EndLoadingTimer;
    r.pfnReleaseResources = ReleaseResourcesHook;
    r.pfnCaptureCreate = CaptureCreateHook;
    r.pfnInitSurfaceEffects = InitSurfaceEffects;
    r.pfnRebuildResources = RebuildResourcesHook;
}

// Every entry of every registered table that is still unset, as
// "owner: table.entry".
std::vector<std::string> ListUnsetHooks()
{
    std::vector<std::string> unset;
    // The callback captures nothing, so that it can convert to a plain function pointer; the
    // vector reaches it through pContext. Owner "a", table "b" and entry "c" give "a: b.c".
    WalkHookTables(
        [](void* pContext, const char* pszTable, const char* pszEntry, const char* pszOwner, bool bSet) {
            if (!bSet)
                static_cast<std::vector<std::string>*>(pContext)->push_back(std::string(pszOwner) + ": " + pszTable +
                                                                           "." + pszEntry);
        },
        &unset);
    // An empty list means that every entry of the registered tables is set.
    return unset;
}
