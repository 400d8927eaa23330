// The hooks only the program as a whole can fill, the install calls of
// every library, and the list of hooks still unset.
#include <string>
#include <vector>

#include "battle/battle.h"
#include "battle/battle_hooks.h"
#include "battle_script/battle_script_hooks.h"
#include "battle_script/bt_remote.h"
#include "field/effect_work.h"
#include "field/field_chr.h"
#include "field/field_frame.h"
#include "menu/menu_hooks.h"
#include "menu/save_list.h"
#include "script/chr_status.h"
#include "script/cmd_text.h"
#include "script/item_use.h"
#include "script/scene.h"
#include "script/script.h"
#include "core/debug_log.h"
#include "core/frame_util.h"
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

void GetBackBufferSizeHook(int* pnWidth, int* pnHeight)
{
    *pnWidth = static_cast<int>(g_D3DDeviceMngr.m_BackBufferDesc.Width);
    *pnHeight = static_cast<int>(g_D3DDeviceMngr.m_BackBufferDesc.Height);
}

bool RebuildDevice(int nMode) { return RebulidDirect3DDeivce(static_cast<BYTE>(nMode)); }

void SetFieldInputLock(DWORD dwMs) { g_GameState.m_dwInputLock = dwMs; }


bool GetLeaderXyz(float* pXyz)
{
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

void ResetCursorTransforms()
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    CacheSetTransform(D3DTS_WORLD, &m);
    CacheSetTransform(D3DTS_VIEW, GetViewMatrix());
}

void DrawCursorQuad(const SCursorVertex* pVertices)
{
    if (!g_pd3dDevice)
        return;
    CacheSetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    CacheSetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    CacheSetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    CacheSetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    CacheSetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    CacheSetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    BindCursorSheet();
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
void ZSortBlendMode(DWORD dwFlags, bool bFog) { SetBlendMode(dwFlags, bFog ? 1 : 0); }

struct SHookEntry {
    const char* pszName;
    const char* pszOwner;
    const void* pValue;
};

#define VRN_HOOK(table, member, owner) {#table "." #member, owner, reinterpret_cast<const void*>(table.member)}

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
        BattleEntry(static_cast<DWORD>(nBtlSet), static_cast<DWORD>(nControl), static_cast<BYTE>(nType),
                    static_cast<BYTE>(nChr), static_cast<WORD>(nFlags));
    };
    InstallMenuScreens();
    // The title enters, resets and re-enters scenes through the script engine.
    SMenuHooks menu = GetMenuHooks();
    menu.pfnSceneEntry = [](int nFile, int nEntry) {
        if (!g_Script.Entry(nFile, nEntry))
            DebugPrintf("SceneEntry: scene %x entry %d could not be entered\n", nFile, nEntry);
    };
    menu.pfnResetScene = [] { g_Script.ResetScene(); };
    menu.pfnLoadEntry = [](int nFile) {
        if (!g_Script.LoadEntry(nFile))
            DebugPrintf("LoadEntry: scene %x could not be entered\n", nFile);
    };
    menu.pfnGetSceneBgm = [] { return g_Script.m_pHeader ? static_cast<int>(g_Script.m_pHeader->m_wBgm) : -1; };
    SetMenuHooks(menu);
    SetFieldGameRecord(&g_GameState);

    // What only the program fills.
    SetBackBufferSizeHook(GetBackBufferSizeHook);
    SetDeviceRebuildHook(RebuildDevice);
    SetInputLockoutHook(SetFieldInputLock);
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

    SRenderHooks& r = g_RenderHooks;
    r.pfnCreateMainWindow = CreateMainWindow;
    r.pfnGetGameFlagsA = GetGameFlagsA;
    r.pfnEndLoadingTimer = EndLoadingTimer;
    r.pfnReleaseResources = ReleaseResourcesHook;
    r.pfnCaptureCreate = CaptureCreateHook;
    r.pfnInitSurfaceEffects = InitSurfaceEffects;
    r.pfnRebuildResources = RebuildResourcesHook;
}

// The transition's model loader and drawer are test seams with the real
// functions as their default, so they are not listed.
std::vector<std::string> ListUnsetHooks()
{
    const SMouseCursorHooks& cursor = GetMouseCursorHooks();
    const SScreenHooks& screen = ScreenHooks();
    const SCampItemListHooks& itemList = GetCampItemListHooks();
    const SScriptMenuHooks& scriptMenus = GetScriptMenuHooks();
    const SItemScreenHooks& itemScreens = GetItemScreenHooks();
    const SRemoteAbilityHooks& remote = GetRemoteAbilityHooks();
    const SHookEntry entries[] = {
        VRN_HOOK(g_RenderHooks, pfnCreateMainWindow, "game"),
        VRN_HOOK(g_RenderHooks, pfnIsSpotModeOn, "field frame"),
        VRN_HOOK(g_RenderHooks, pfnGetLeaderPosition, "field camera"),
        VRN_HOOK(g_RenderHooks, pfnGetGameFlagsA, "game"),
        VRN_HOOK(g_RenderHooks, pfnGetCameraEye, "field camera"),
        VRN_HOOK(g_RenderHooks, pfnGetCameraTarget, "field camera"),
        VRN_HOOK(g_RenderHooks, pfnGetCameraFov, "field camera"),
        VRN_HOOK(g_RenderHooks, pfnGetSceneName, "scenes"),
        VRN_HOOK(g_RenderHooks, pfnEndLoadingTimer, "game"),
        VRN_HOOK(g_RenderHooks, pfnReleaseAllWindows, "ui windows"),
        VRN_HOOK(g_RenderHooks, pfnReleaseEffectDeviceObjects, "effects"),
        VRN_HOOK(g_RenderHooks, pfnReleaseResources, "game"),
        VRN_HOOK(g_RenderHooks, pfnCaptureCreate, "game"),
        VRN_HOOK(g_RenderHooks, pfnInitSurfaceEffects, "game"),
        VRN_HOOK(g_RenderHooks, pfnRestoreAllWindows, "ui windows"),
        VRN_HOOK(g_RenderHooks, pfnRebuildResources, "game"),
        VRN_HOOK(g_DrawHooks, pfnGetSceneColor, "field scene colour"),
        VRN_HOOK(g_DrawHooks, pfnGetFieldBrightness, "field scene colour"),
        VRN_HOOK(g_DrawHooks, pfnIsGradientOn, "field"),
        VRN_HOOK(g_DrawHooks, pfnGetAmbientLevel, "field lights"),
        VRN_HOOK(g_DrawHooks, pfnGetCameraMatrices, "field camera"),
        VRN_HOOK(g_ModelHooks, pfnIsReflectionOn, "field"),
        VRN_HOOK(g_ModelHooks, pfnIsMetalOn, "field"),
        VRN_HOOK(g_ModelHooks, pfnIsSphereEnvOn, "field"),
        VRN_HOOK(g_ModelHooks, pfnGetViewProj, "field camera"),
        VRN_HOOK(g_ModelHooks, pfnGetViewCone, "field camera"),
        VRN_HOOK(g_ModelHooks, pfnGetLightVector, "field lights"),
        VRN_HOOK(g_ModelHooks, pfnGetGameFlags2, "field"),
        VRN_HOOK(g_ModelHooks, pfnSetGlowSources, "field frame"),
        VRN_HOOK(g_ModelHooks, pfnMetalEffect, "render surface effects"),
        VRN_HOOK(g_ModelHooks, pfnMetalEnvEffect, "render surface effects"),
        VRN_HOOK(g_ModelHooks, pfnSphereEnvEffect, "render surface effects"),
        VRN_HOOK(g_ModelHooks, pfnReflectionEffect, "render surface effects"),
        VRN_HOOK(g_ModelHooks, pfnSetCloudShadowStage, "render surface effects"),
        VRN_HOOK(g_ZSortHooks, pfnGetScreenMatrix, "field camera"),
        VRN_HOOK(g_ZSortHooks, pfnGetSceneColor, "field scene colour"),
        VRN_HOOK(g_ZSortHooks, pfnGetFogRange, "field"),
        VRN_HOOK(g_ZSortHooks, pfnGetSpotLight, "field frame"),
        VRN_HOOK(g_ZSortHooks, pfnGetBrightness, "field scene colour"),
        VRN_HOOK(g_ZSortHooks, pfnSetBlendMode, "render"),
        VRN_HOOK(g_ZSortHooks, pfnSetAlphaRef, "render"),
        VRN_HOOK(g_ZSortHooks, pfnIsGrayAccessoryOn, "field"),
        VRN_HOOK(g_ZSortHooks, pfnGetClockMs, "field"),
        VRN_HOOK(g_ZSortHooks, pfnCountSceneMeshes, "field"),
        VRN_HOOK(g_DispListHooks, pfnGetBattlePosition, "battle"),
        VRN_HOOK(g_DispListHooks, pfnDrawBattleObject, "battle"),
        VRN_HOOK(g_DispListHooks, pfnGetFieldChr, "field characters"),
        VRN_HOOK(g_DispListHooks, pfnDrawFieldChr, "field characters"),
        VRN_HOOK(g_DispListHooks, pfnGetParticle, "effects"),
        VRN_HOOK(g_DispListHooks, pfnDrawParticle, "effects"),
        VRN_HOOK(g_DispListHooks, pfnIsGrayAccessoryOn, "field"),
        VRN_HOOK(g_DispListHooks, pfnGetViewProj, "field camera"),
        VRN_HOOK(g_TransitionHooks, pfnStopFeedbackBlur, "field blur"),
        VRN_HOOK(g_TransitionHooks, pfnPutZoomEffect, "effects"),
        VRN_HOOK(g_TransitionHooks, pfnGetEncountChrPosition, "field"),
        VRN_HOOK(g_TransitionHooks, pfnClearDepth, "field frame"),
        VRN_HOOK(screen, pfnBindCursorSheet, "game"),
        VRN_HOOK(screen, pfnClearScreen, "field frame"),
        VRN_HOOK(screen, pfnClearDepth, "field frame"),
        VRN_HOOK(screen, pfnDrawMenuScreen, "ui"),
        VRN_HOOK(screen, pfnUpdateInputLock, "ui"),
        VRN_HOOK(cursor, pfnResetTransforms, "game"),
        VRN_HOOK(cursor, pfnDrawQuad, "game"),
        VRN_HOOK(cursor, pfnGetLeaderScreenPos, "field camera"),
        VRN_HOOK(cursor, pfnGetCameraYaw, "field camera"),
        VRN_HOOK(cursor, pfnGetWindowRect, "game"),
        VRN_HOOK(g_BtScriptHooks, pfnIsScriptIdle, "action scripts"),
        VRN_HOOK(g_BtScriptHooks, pfnStartObjScript, "action scripts"),
        VRN_HOOK(g_BtScriptHooks, pfnStopScript, "action scripts"),
        VRN_HOOK(g_BtScriptHooks, pfnPopScriptMark, "action scripts"),
        VRN_HOOK(g_BtScriptHooks, pfnIsLoadTimerRunning, "action scripts"),
        VRN_HOOK(g_BtScriptHooks, pfnLockPass, "action scripts"),
        VRN_HOOK(g_BtScriptHooks, pfnUnlockPass, "action scripts"),
        VRN_HOOK(g_BtScriptHooks, pfnRunScriptBlock, "action scripts"),
        VRN_HOOK(g_BtScriptHooks, pfnPopScriptMarkIs, "action scripts"),
        VRN_HOOK(g_BtScriptHooks, pfnStartMagicScript, "action scripts"),
        VRN_HOOK(g_BtScriptHooks, pfnStartItemScript, "action scripts"),
        VRN_HOOK(g_BtScriptHooks, pfnStartControlScript, "action scripts"),
        VRN_HOOK(g_BtScriptHooks, pfnIsBlockIdle, "action scripts"),
        VRN_HOOK(g_BtScriptHooks, pfnClearScripts, "action scripts"),
        VRN_HOOK(g_BtScriptHooks, pfnRunScripts, "action scripts"),
        VRN_HOOK(g_BtScriptHooks, pfnStopLoadTimer, "action scripts"),
        VRN_HOOK(g_BtScriptHooks, pfnReleaseScripts, "action scripts"),
        VRN_HOOK(g_BtTurnHooks, pfnGetBonusHeadKind, "AT bar"),
        VRN_HOOK(g_BtTurnHooks, pfnGetHeadObj, "AT bar"),
        VRN_HOOK(g_BtTurnHooks, pfnAddObj, "AT bar"),
        VRN_HOOK(g_BtTurnHooks, pfnRemoveObj, "AT bar"),
        VRN_HOOK(g_BtTurnHooks, pfnPreviewInit, "AT bar"),
        VRN_HOOK(g_BtTurnHooks, pfnUndoPreview, "AT bar"),
        VRN_HOOK(g_BtTurnHooks, pfnFixTurn, "AT bar"),
        VRN_HOOK(g_BtTurnHooks, pfnAdvanceToHead, "AT bar"),
        VRN_HOOK(g_BtTurnHooks, pfnSettleOrder, "AT bar"),
        VRN_HOOK(g_BtTurnHooks, pfnAdvanceBonus, "AT bar"),
        VRN_HOOK(g_BtTurnHooks, pfnIsMoving, "AT bar"),
        VRN_HOOK(g_BtTurnHooks, pfnShiftOrder, "AT bar"),
        VRN_HOOK(g_BtTurnHooks, pfnSetPreIcon, "AT bar"),
        VRN_HOOK(g_BtTurnHooks, pfnClearInserted, "AT bar"),
        VRN_HOOK(g_BtTurnHooks, pfnGetObjSlot, "AT bar"),
        VRN_HOOK(g_BtTurnHooks, pfnInsertZBreak, "AT bar"),
        VRN_HOOK(g_BtTurnHooks, pfnSwapObjIcons, "AT bar"),
        VRN_HOOK(g_BtPopupHooks, pfnAddDamagePopup, "battle popups and gauges"),
        VRN_HOOK(g_BtPopupHooks, pfnAddBonusPopup, "battle popups and gauges"),
        VRN_HOOK(g_BtPopupHooks, pfnClearPopups, "battle popups and gauges"),
        VRN_HOOK(g_BtPopupHooks, pfnUpdatePopups, "battle popups and gauges"),
        VRN_HOOK(g_BtPopupHooks, pfnDrawPopups, "battle popups and gauges"),
        VRN_HOOK(g_BtPopupHooks, pfnOpenConditionMsg, "battle popups and gauges"),
        VRN_HOOK(g_BtPopupHooks, pfnPrintSystemMsg, "battle popups and gauges"),
        VRN_HOOK(g_BtPopupHooks, pfnIsMsgActive, "battle popups and gauges"),
        VRN_HOOK(g_BtPopupHooks, pfnSlideHpGauge, "battle popups and gauges"),
        VRN_HOOK(g_BtPopupHooks, pfnResetGauges, "battle popups and gauges"),
        VRN_HOOK(g_BtPopupHooks, pfnUpdateGauges, "battle popups and gauges"),
        VRN_HOOK(g_BtPopupHooks, pfnInitObjectGauge, "battle popups and gauges"),
        VRN_HOOK(g_BtHudHooks, pfnSlidePanelGauge, "battle HUD"),
        VRN_HOOK(g_BtHudHooks, pfnRefreshZBreak, "battle HUD"),
        VRN_HOOK(g_BtHudHooks, pfnDisableZBreak, "battle HUD"),
        VRN_HOOK(g_BtHudHooks, pfnRefreshPartyPanel, "battle HUD"),
        VRN_HOOK(g_BtHudHooks, pfnOpenCaption, "battle HUD"),
        VRN_HOOK(g_BtHudHooks, pfnKeepTutorialCp, "battle HUD"),
        VRN_HOOK(g_BtHudHooks, pfnDamageVoice, "battle HUD"),
        VRN_HOOK(g_BtHudHooks, pfnIsZBreakPressed, "battle HUD"),
        VRN_HOOK(g_BtHudHooks, pfnUpdateZBreakGroup, "battle HUD"),
        VRN_HOOK(g_BtHudHooks, pfnClearZBreakWindow, "battle HUD"),
        VRN_HOOK(g_BtHudHooks, pfnPollInput, "battle HUD"),
        VRN_HOOK(g_BtHudHooks, pfnCloseCaption, "battle HUD"),
        VRN_HOOK(g_BtHudHooks, pfnPlayVoice, "battle HUD"),
        VRN_HOOK(g_BtHudHooks, pfnInitPartyPanels, "battle HUD"),
        VRN_HOOK(g_BtHudHooks, pfnSetupInterface, "battle HUD"),
        VRN_HOOK(g_BtHudHooks, pfnSetPanelTurn, "battle HUD"),
        VRN_HOOK(g_BtHudHooks, pfnUpdateInterface, "battle HUD"),
        VRN_HOOK(g_BtHudHooks, pfnReleaseInterface, "battle HUD"),
        VRN_HOOK(g_BtHudHooks, pfnRebindTextures, "battle HUD"),
        VRN_HOOK(g_BtHudHooks, pfnClearZBreakReservations, "battle HUD"),
        VRN_HOOK(g_BtHudHooks, pfnUpdateZBreakButtons, "battle HUD"),
        VRN_HOOK(g_BtHudHooks, pfnUpdateZBreakButton, "battle HUD"),
        VRN_HOOK(g_BtHudHooks, pfnCloseZBreakMenuItem, "battle HUD"),
        VRN_HOOK(g_BtHudHooks, pfnRefreshZBreakButtons, "battle HUD"),
        VRN_HOOK(g_BtHudHooks, pfnUseZBreak, "battle HUD"),
        VRN_HOOK(g_BtHudHooks, pfnIsZBreakEffectPlaying, "battle HUD"),
        VRN_HOOK(g_BtHudHooks, pfnResetZBreakPanel, "battle HUD"),
        VRN_HOOK(g_BtHudHooks, pfnCloseCommandMenu, "battle HUD"),
        VRN_HOOK(g_BtHudHooks, pfnHideCommandMenu, "battle HUD"),
        VRN_HOOK(g_BtHudHooks, pfnGetCommandChoice, "battle HUD"),
        VRN_HOOK(g_BtHudHooks, pfnIsCommandMenuOpen, "battle HUD"),
        VRN_HOOK(g_BtHudHooks, pfnOpenBalloon, "battle HUD"),
        VRN_HOOK(g_BtHudHooks, pfnTestTutorialFlag, "battle HUD"),
        VRN_HOOK(g_BtHudHooks, pfnBeginTutorial, "battle HUD"),
        VRN_HOOK(g_BtHudHooks, pfnUpdateTutorial, "battle HUD"),
        VRN_HOOK(g_BtHudHooks, pfnEndTutorial, "battle HUD"),
        VRN_HOOK(g_BtHudHooks, pfnOpenHudStrip, "battle HUD"),
        VRN_HOOK(g_BtHudHooks, pfnUpdateHudStrip, "battle HUD"),
        VRN_HOOK(g_BtDrawHooks, pfnDrawAtBonusBar, "battle HUD"),
        VRN_HOOK(g_BtDrawHooks, pfnDrawAtBar, "battle HUD"),
        VRN_HOOK(g_BtDrawHooks, pfnDrawPartyPanels, "battle HUD"),
        VRN_HOOK(g_BtDrawHooks, pfnDrawGauge, "battle HUD"),
        VRN_HOOK(g_BtDrawHooks, pfnDrawHudStrip, "battle HUD"),
        VRN_HOOK(g_BtDrawHooks, pfnDrawCommandMenu, "battle HUD"),
        VRN_HOOK(g_BtDrawHooks, pfnDrawZBreakPanel, "battle HUD"),
        VRN_HOOK(g_BtDrawHooks, pfnMarkZBreakRedraw, "battle HUD"),
        VRN_HOOK(g_BtDrawHooks, pfnOpenCommandMenu, "battle HUD"),
        VRN_HOOK(g_BtDrawHooks, pfnSetCaptionText, "battle HUD"),
        VRN_HOOK(g_BtDrawHooks, pfnCloseAnalysis, "battle HUD"),
        VRN_HOOK(g_BtDrawHooks, pfnOpenAnalysis, "battle HUD"),
        VRN_HOOK(g_BtLifeHooks, pfnSetupTurnBars, "battle HUD"),
        VRN_HOOK(g_BtLifeHooks, pfnInitBattleUi, "battle HUD"),
        VRN_HOOK(g_BtLifeHooks, pfnOpenRetryMenu, "battle HUD"),
        VRN_HOOK(g_BtLifeHooks, pfnGetRetryChoice, "battle HUD"),
        VRN_HOOK(g_BtLifeHooks, pfnCloseRetryMenu, "battle HUD"),
        VRN_HOOK(g_BtLifeHooks, pfnResetRetryMenu, "battle HUD"),
        VRN_HOOK(g_BtLifeHooks, pfnOpenExpWindows, "battle HUD"),
        VRN_HOOK(g_BtLifeHooks, pfnCountExpWindows, "battle HUD"),
        VRN_HOOK(g_BtLifeHooks, pfnFixExpLevels, "battle HUD"),
        VRN_HOOK(g_BtLifeHooks, pfnOpenCraftWindow, "battle HUD"),
        VRN_HOOK(g_BtLifeHooks, pfnOpenKiralWindow, "battle HUD"),
        VRN_HOOK(g_BtLifeHooks, pfnCountKiralWindow, "battle HUD"),
        VRN_HOOK(g_BtLifeHooks, pfnOpenItemWindow, "battle HUD"),
        VRN_HOOK(g_BtLifeHooks, pfnCloseResultWindows, "battle HUD"),
        VRN_HOOK(g_BtLifeHooks, pfnOpenMessage, "battle HUD"),
        VRN_HOOK(g_BtLifeHooks, pfnIsMessageOpen, "battle HUD"),
        VRN_HOOK(g_BtLifeHooks, pfnAskYesNo, "battle HUD"),
        VRN_HOOK(g_BtLifeHooks, pfnButtonPressed, "battle HUD"),
        VRN_HOOK(g_BtMenuHooks, pfnGetCraftLearnLevel, "menus"),
        VRN_HOOK(g_BtMenuHooks, pfnApplyRemoteRecovery, "menus"),
        VRN_HOOK(g_BtMenuHooks, pfnApplyRemoteStatBonus, "menus"),
        VRN_HOOK(g_BtMenuHooks, pfnApplyRemoteKiralBonus, "menus"),
        VRN_HOOK(g_BtMenuHooks, pfnApplyRemoteRateBonus, "menus"),
        VRN_HOOK(g_BtMenuHooks, pfnHideCampWindows, "menus"),
        VRN_HOOK(g_BtMenuHooks, pfnHideCampTimedWindow, "menus"),
        VRN_HOOK(g_BtRemoteHooks, pfnDrawRemoteAbilityIcons, "menus"),
        VRN_HOOK(itemList, pfnGetWindow, "menus"),
        VRN_HOOK(itemList, pfnGetChoice, "menus"),
        VRN_HOOK(itemList, pfnGetValue, "menus"),
        VRN_HOOK(scriptMenus, pfnOpenHudButtons, "menus"),
        VRN_HOOK(scriptMenus, pfnCloseHudButtons, "menus"),
        VRN_HOOK(scriptMenus, pfnSetCampMenuDisable, "menus"),
        VRN_HOOK(itemScreens, pfnCaptureMenuBackdrop, "menus"),
        VRN_HOOK(itemScreens, pfnHideCampWindows, "menus"),
        VRN_HOOK(remote, pfnGetRemoteAbilityBonus, "menus"),
        VRN_HOOK(g_FieldFrameHooks, pfnSubmitBattleObjects, "battle"),
        VRN_HOOK(g_FieldFrameHooks, pfnDrawBattleBreakMap, "battle"),
        VRN_HOOK(g_FieldFrameHooks, pfnDrawBattleShadows, "battle"),
        VRN_HOOK(g_FieldFrameHooks, pfnDrawRangeOverlay, "battle"),
        VRN_HOOK(g_FieldFrameHooks, pfnDrawBattleHook, "battle"),
        VRN_HOOK(g_FieldFrameHooks, pfnDrawGameOver, "battle HUD"),
        VRN_HOOK(g_FieldFrameHooks, pfnDrawBattleHelpPopup, "battle HUD"),
        VRN_HOOK(g_FieldFrameHooks, pfnGetBattleShadowCaster, "battle"),
        VRN_HOOK(g_FieldFrameHooks, pfnIsGrayAccessoryOn, "party"),
        VRN_HOOK(g_FieldFrameHooks, pfnGetBattleMemberCount, "party"),
        VRN_HOOK(g_FieldFrameHooks, pfnGetPartyMember, "party"),
        VRN_HOOK(g_FieldFrameHooks, pfnGetFaceTile, "party"),
        VRN_HOOK(g_FieldFrameHooks, pfnGetFieldIconWindow, "menus"),
        VRN_HOOK(g_FieldFrameHooks, pfnDrawHudButtons, "menus"),
        VRN_HOOK(g_EffectHooks, pfnGetObjView, "battle"),
        VRN_HOOK(g_EffectHooks, pfnGetObject, "battle"),
        VRN_HOOK(g_EffectHooks, pfnGetAimedPoint, "battle"),
        VRN_HOOK(g_EffectHooks, pfnIsHitMarked, "battle"),
        VRN_HOOK(g_EffectHooks, pfnSetMark1, "battle"),
        VRN_HOOK(g_EffectHooks, pfnStartDamageAnime, "battle"),
        VRN_HOOK(g_EffectHooks, pfnApplyActionEffects, "battle"),
        VRN_HOOK(g_EffectHooks, pfnSetObjColors, "battle"),
        VRN_HOOK(g_EffectHooks, pfnGetHeldEffects, "battle"),
        VRN_HOOK(g_EffectHooks, pfnGetBattleMemberCount, "party"),
        VRN_HOOK(g_EffectHooks, pfnGetPartyChr, "party"),
        VRN_HOOK(g_EffectHooks, pfnFieldEffectDamage, "party"),
        VRN_HOOK(g_CameraHooks, pfnGetBattleChrPosition, "battle"),
        VRN_HOOK(g_CameraHooks, pfnGetBattleChrFollowPosition, "battle"),
        VRN_HOOK(g_CameraHooks, pfnGetBattleChrModel, "battle"),
        VRN_HOOK(g_CameraHooks, pfnIsPointOnScreen, "battle"),
        VRN_HOOK(g_CameraHooks, pfnIsBattleChrOnScreen, "battle"),
        VRN_HOOK(g_CameraHooks, pfnKeepChrOnScreen, "battle"),
        VRN_HOOK(g_FieldScriptHooks, pfnStartActorEvent, "script engine"),
        VRN_HOOK(g_FieldScriptHooks, pfnStartPointEvent, "script engine"),
        VRN_HOOK(g_FieldScriptHooks, pfnGetPartyCount, "party"),
        VRN_HOOK(g_FieldScriptHooks, pfnIsQuartzInParty, "party"),
        VRN_HOOK(g_FieldScriptHooks, pfnIsEventRunning, "script engine"),
        VRN_HOOK(g_FieldScriptHooks, pfnSetActorDir, "script engine"),
        VRN_HOOK(g_FieldScriptHooks, pfnGetPointCount, "scenes"),
        VRN_HOOK(g_FieldScriptHooks, pfnGetPoint, "scenes"),
        VRN_HOOK(g_FieldScriptHooks, pfnGetNpcCount, "scenes"),
        VRN_HOOK(g_FieldScriptHooks, pfnGetMonsterCount, "scenes"),
        VRN_HOOK(g_FieldScriptHooks, pfnGetMonsterRecord, "scenes"),
        VRN_HOOK(g_FieldScriptHooks, pfnGetBtlSet, "scenes"),
        VRN_HOOK(g_MapObjectHooks, pfnRunExitHook, "scenes"),
        VRN_HOOK(g_ChipStoreHooks, pfnGetPartyChipFiles, "party"),
        VRN_HOOK(g_EmotionHooks, pfnGetBattleChrPos, "battle"),
        VRN_HOOK(g_EmotionHooks, pfnGetPointMarker, "scenes"),
        VRN_HOOK(g_ActorPhysicsHooks, pfnPushLeaderTrail, "field"),
        VRN_HOOK(g_SceneCommandHooks, pfnBattleEntry, "battle"),
        VRN_HOOK(g_SceneCommandHooks, pfnSaveGameMenu, "menus"),
        VRN_HOOK(g_SceneCommandHooks, pfnOpenCampItemList, "menus"),
        VRN_HOOK(g_SceneCommandHooks, pfnOpenShop, "menus"),
        VRN_HOOK(g_SceneCommandHooks, pfnEditParties, "menus"),
        VRN_HOOK(g_SceneCommandHooks, pfnQuitCampMenu, "menus"),
        VRN_HOOK(g_SceneCommandHooks, pfnOpenCampMenu, "menus"),
        VRN_HOOK(g_SceneCommandHooks, pfnRoulette, "mini-games"),
        VRN_HOOK(g_SceneCommandHooks, pfnSlotMachine, "mini-games"),
        VRN_HOOK(g_SceneCommandHooks, pfnBlackjack, "mini-games"),
        VRN_HOOK(g_SceneCommandHooks, pfnFishing, "mini-games"),
        VRN_HOOK(g_SceneCommandHooks, pfnPoker, "mini-games"),
        VRN_HOOK(g_SceneCommandHooks, pfnMiniGame05, "mini-games"),
        VRN_HOOK(g_SceneCommandHooks, pfnInsectCatch, "mini-games"),
        VRN_HOOK(g_SceneCommandHooks, pfnMiniGame07, "mini-games"),
        VRN_HOOK(g_SceneCommandHooks, pfnQuiz, "mini-games"),
        VRN_HOOK(g_SceneCommandHooks, pfnFishingContest, "mini-games"),
        VRN_HOOK(g_SceneCommandHooks, pfnPokerDuel, "mini-games"),
        VRN_HOOK(g_SceneCommandHooks, pfnBlackjackDuel, "mini-games"),
        VRN_HOOK(g_SceneCommandHooks, pfnMiniGame05Event, "mini-games"),
        VRN_HOOK(g_SceneCommandHooks, pfnIsMiniGame05Running, "mini-games"),
    };
    std::vector<std::string> unset;
    for (const SHookEntry& e : entries)
        if (!e.pValue)
            unset.push_back(std::string(e.pszOwner) + ": " + e.pszName);
    return unset;
}
