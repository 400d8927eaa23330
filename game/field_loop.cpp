// The field main loop: scene (re)entry, passes of input, logic steps with
// catch-up, talk target, menu keys, encounters, the world step, battles and
// one drawn frame per pass.
#include <algorithm>

#include "field/corner_label.h"
#include "field/effect_work.h"
#include "field/field_frame.h"
#include "field/field_frame_passes.h"
#include "game/field_loop.h"

#include "battle/battle.h"

#include "core/debug_log.h"
#include "core/frame_timer.h"
#include "core/frame_util.h"
#include "core/input.h"
#include "core/main_window.h"
#include "core/math_util.h"
#include "core/mouse_cursor.h"
#include "core/settings.h"
#include "core/sound_effect.h"
#include "field/actor_move.h"
#include "field/actor_physics.h"
#include "field/camera.h"
#include "field/chip_store.h"
#include "field/cut_in.h"
#include "field/emotion.h"
#include "field/feedback_blur.h"
#include "field/field_chr.h"
#include "field/field_frame_color.h"
#include "field/map_light.h"
#include "field/minimap.h"
#include "field/monster_symbol.h"
#include "field/place_name.h"
#include "field/portrait.h"
#include "game/game_flow.h"
#include "menu/camp_menu.h"
#include "menu/cooking.h"
#include "menu/notebook.h"
#include "menu/hud_buttons.h"
#include "menu/save_list.h"
#include "render/fade.h"
#include "render/fog.h"
#include "render/texture_cache.h"
#include "script/chr_status.h"
#include "script/game_state.h"
#include "script/item_rules.h"
#include "script/item_use.h"
#include "script/party_effects.h"
#include "script/save_file.h"
#include "script/script.h"
#include "ui/caption_window.h"
#include "ui/menu.h"
#include "ui/menu_globals.h"
#include "ui/message_window.h"
#include "ui/window_manager.h"
#include "win_base.h"

namespace {

// While set, menu keys are not handled and the talk marker is hidden.
constexpr DWORD kFlagControlLocked = 0x80;
constexpr DWORD kFlagLoadDebug = 0x400;
// This flag and kFlagLoadGame make FieldMainLoop leave the scene once no fade-out is running;
// EnterScene then clears the one it acts on.
constexpr DWORD kFlagEnterScene = 0x1000;
constexpr DWORD kFlagBattleRequest = 0x20000;
constexpr DWORD kFlagLoadGame = 0x200000;
constexpr DWORD kCampPointerInterval = 8;

// Where the pointer was last seen on the top row of the screen; HandleMenuKeys compares against it
// to tell a resting pointer from a moving one.
POINT s_ptCampPointer = {-1, -1};

// What one step of the loop tells a later one. bLeave ends the passes of a scene, and the scene is
// then entered again unless bToTitle is set too. bBattlePending holds the battle back to the next
// pass, and bAutoSavePending waits for a world step.
struct SPass {
    bool bCampOpen = false;
    bool bLeave = false;
    bool bToTitle = false;
    bool bBattlePending = false;
    bool bAutoSavePending = false;
    bool bFirstDraw = false;
};

// A reference into the live game record, so setting or clearing a bit through it changes the
// game's state at once.
DWORD& Flags() { return g_GameState.m_dwFlags; }
float LastDelta() { return g_FrameTimer.m_fLastDelta; }
bool EventRunning()
{
    // With no hook installed, no event counts as running.
    return g_FieldScriptHooks.pfnIsEventRunning && g_FieldScriptHooks.pfnIsEventRunning();
}

// Menu keys are ignored until this is back to 0; UpdateInputLock runs in each tick for it.
void SetLockout(DWORD dwMs) { g_GameState.m_dwInputLock = dwMs; }

// Party actors 1 to 15 stand where the leader stands.
void GatherPartyOnLeader()
{
    const SFieldActor& la = g_GameState.m_FieldActor[0];
    const SFieldChr& lc = g_GameState.m_FieldChr[0];
    for (int i = 1; i < 16; ++i) {
        SFieldActor& a = g_GameState.m_FieldActor[i];
        SFieldChr& c = g_GameState.m_FieldChr[i];
        // Direction is held by both the actor and its character, so both copies are set and cannot
        // disagree.
        a.m_fSpeed = la.m_fSpeed;
        a.m_fDir = la.m_fDir;
        for (int k = 0; k < 3; ++k)
            c.m_vPos[k] = lc.m_vPos[k];
        c.m_fDir = lc.m_fDir;
        c.m_fAnimRate = lc.m_fAnimRate;
    }
}

}  // namespace

// The save chosen on a load screen; a file that broke since it was chosen
// leaves the game as it stood.
void LoadChosenSave()
{
    if (!LoadSaveFile(g_strSaveFileName.c_str()))
        DebugPrintf("LoadChosenSave: \"%s\" could not be read\n", g_strSaveFileName.c_str());
}

namespace {

// False: the scene could not be entered (the program ends).
bool EnterScene(SPass* p)
{
    // Must be cleared here, or the pass loop would end before its first pass. The pending autosave
    // is deliberately left alone, as a battle may have asked for it just before.
    p->bLeave = false;
    GatherPartyOnLeader();
    g_FrameTimer.Reset();
    DWORD& f = Flags();
    // At most one of the three ways in is taken, the debug load first; it clears the plain load
    // flag too, so that the same save is not loaded a second time.
    if (f & kFlagLoadDebug) {
        f &= ~(kFlagLoadDebug | kFlagLoadGame);
        g_Script.ResetScene();
        LoadChosenSave();
        g_Script.ResetScene();
        g_Script.LoadEntryDebug(g_GameState.m_nSceneId);
        g_FollowTrail.Reset(0);
        ResetChrChipPatToParty();
        LoadPartyChipPat();
    } else if (f & kFlagLoadGame) {
        f &= ~kFlagLoadGame;
        g_Script.ResetScene();
        LoadChosenSave();
        // The scene id is read after the save is loaded, so it is the save's own; if the file
        // could not be read, it is still the current scene's.
        g_Script.LoadEntry(g_GameState.m_nSceneId);
        g_FollowTrail.Reset(0);
        ResetChrChipPatToParty();
        LoadPartyChipPat();
    } else if (f & kFlagEnterScene) {
        // With none of the three flags set only the common part below runs. That is the usual way
        // back from a battle, where RunPendingBattle has already called LoadEntry.
        f &= ~kFlagEnterScene;
        if (!g_Script.Entry(g_GameState.m_nSceneId, g_GameState.m_nSceneEntry))
            return false;
        // Entries from 100 up ask for an autosave, so 100 does and 99 does not, unless an event is
        // running. The save itself waits for the first world step in FieldMainLoop.
        if (g_GameState.m_nSceneEntry >= 100 && !EventRunning())
            p->bAutoSavePending = true;
    }
    SetCursorShape(24);
    WriteLog("--------- reinit ---------\n");
    p->bFirstDraw = true;
    SyncActorsToMapObjects();
    // Characters go to the ground after the actors are synchronised with the map objects, and
    // before the trail and camera take up their positions. Those with kind bit 0x80, which
    // SettleMonsterSymbol also sets, are passed over.
    for (SFieldChr& c : g_GameState.m_FieldChr)
        if (!(c.m_wKind & 0x80))
            PutChrOnGround(&c, true);
    g_FollowTrail.Reset(0);
    for (int i = 0; i < 6; ++i)
        g_Camera.Update(false);
    OpenHudButtons();
    // A longer lock already running is kept; otherwise a short one stops a key still down from
    // acting in the new scene at once.
    if (g_GameState.m_dwInputLock == 0)
        SetLockout(20);
    return true;
}

void UpdateTalkMarker()
{
    // One number covers two kinds of target: below 128 an actor, from 128 an event box, and 255
    // nothing. 130, for example, is event box 2.
    const int t = FindTalkTarget();
    g_nTalkTarget = t;
    // Locked control hides only the marker; the target found stays in g_nTalkTarget.
    if (t == 255 || (Flags() & kFlagControlLocked))
        g_Emotion.SetMarker(-1, -1, 58, 59, 200);
    else if (t < 128 || IsEventBoxFlag2(t - 128))
        g_Emotion.SetMarker(0, t, 58, 59, 200);
    else
        g_Emotion.SetMarker(0, t, 60, 61, 200);
}

// A menu-key request; true when the pass does not draw (item shortcut,
// party editing). Camp-menu results may leave or end the loop.
enum class ERequestEnd { None, Draw, NoDraw, Leave, ToTitle, Quit };

// Whatever is returned from here ends the ticks of the current pass, so the world does not step
// after a request. The lockout set on most paths keeps the same key press from acting again.
ERequestEnd RunRequest(int nRequest, bool bFromHud, SPass* p)
{
    const auto Buzz = [](int n) { SoundEffectPlay(n, true, false, 0, false); };
    switch (nRequest) {
    case FREQ_NOTEBOOK:
        Buzz(1);
        Schedule_Open(1);
        SetLockout(200);
        return ERequestEnd::Draw;
    case FREQ_COOKING:
        Buzz(1);
        OpenRecipeList(120, 88);
        SetLockout(200);
        return ERequestEnd::Draw;
    case FREQ_AREA_MAP:
        Buzz(1);
        OpenAreaMap();
        SetLockout(50);
        return ERequestEnd::Draw;
    case FREQ_ITEM_SHORTCUT:
        // With item 808 in hand only a sound is played and nothing is used. Otherwise 529 goes
        // before 811.
        if (GetItemCount(808, true) != 0) {
            Buzz(3);
        } else {
            Buzz(1);
            if (GetItemCount(529, true) != 0) {
                CaptureFieldFrame(false);
                UseItem(529, 1);
            } else {
                UseItem(811, 0);
            }
        }
        SetLockout(50);
        return ERequestEnd::NoDraw;
    case FREQ_PARTY:
        Buzz(1);
        EditPartiesFromField();
        g_Script.StartAutoEvent();
        SetLockout(500);
        // In this loop the trigger word is otherwise rewritten only on a logic pass, so the old
        // press would linger in it until then.
        g_dwKeyHold = g_dwKeyTrigger = 0;
        return ERequestEnd::NoDraw;
    default:
        break;
    }
    if (bFromHud)
        Buzz(1);
    // The buttons come back through OpenHudButtons below, or in EnterScene when the menu's result
    // leaves the scene.
    g_HudButtons.Hide();
    const int nResult = OpenCampMenu(nRequest, IsConfirmKeyPressed(KEYWORD_TRIGGER), 0);
    // The menu closed the camp's windows: the world goes on.
    p->bCampOpen = false;
    switch (nResult) {
    // Leaving is enough for a load: EnterScene acts on the load flag when the loop comes round.
    case CAMP_RESULT_LOAD:
        return ERequestEnd::Leave;
    case CAMP_RESULT_TITLE:
        g_Script.ResetScene();
        return ERequestEnd::ToTitle;
    case CAMP_RESULT_QUIT:
        return ERequestEnd::Quit;
    default:
        // While an item is being used on the field the buttons stay hidden.
        if (!g_FieldUse.bBusy)
            OpenHudButtons();
        SetLockout(50);
        return ERequestEnd::Draw;
    }
}

// The camp windows asked for: the world stands still only while they are
// up, so a request that opens nothing (a full window list) leaves the
// field playable.
void OpenCampWindows(SPass* p, bool bPointer)
{
    ReopenCampWindows(bPointer);
    p->bCampOpen = IsCampBarListed();
}

// Menu keys and the camp windows following the pointer; a request's end.
ERequestEnd HandleMenuKeys(SPass* p)
{
    // The bar's choice while it is listed and ready, else the HUD's (its
    // camp icon opens the camp on the bar's last entry).
    bool bFromHud = false;
    int r = -1;
    if (IsCampBarReady()) {
        r = GetCampBarSelection();
    } else {
        bFromHud = true;
        r = GetHudSelection();
        // 0 from the HUD means its camp icon. With 3 as the bar's last entry, r becomes 3; with no
        // entry, -1, it becomes 0.
        if (r == 0)
            r = std::max(0, GetCampBarSelection());
    }
    const SFieldKeys keys = {IsPartyKeyPressed(), IsNotebookKeyPressed(), IsCookingKeyPressed(),
                             IsItemShortcutKeyPressed(), IsAreaMapKeyPressed()};
    // A request ends the function here, so the bar, the captions and the camera are handled only
    // in a tick without one.
    const int nRequest = PickFieldRequest(keys, r, g_GameState.m_dwFlags2, IsAreaMapIconEnabled());
    if (nRequest != FREQ_NONE)
        return RunRequest(nRequest, bFromHud, p);

    int x = 0, y = 0;
    GetMousePos(&x, &y);
    int w = 640, h = 480;
    GetBackBufferSize(&w, &h);
    // Three cases of the bar: not listed, it opens; listed and ready, it
    // closes; opening or closing, neither.
    if (!IsCampBarListed()) {
        if (IsCancelKeyPressed()) {
            OpenCampWindows(p, true);
        } else if (g_bMouseActive && !(g_dwKeyHold & 0x30000000) && y < 1) {
            // The pointer must rest on one spot of the top row until the interval is over. A move
            // along the row stores the new spot and starts the 200 again, so merely brushing the
            // edge does not open the bar.
            if (x == s_ptCampPointer.x && y == s_ptCampPointer.y) {
                if (g_FrameTimer.IsIntervalDone(kCampPointerInterval))
                    OpenCampWindows(p, false);
            } else {
                s_ptCampPointer = {x, y};
                g_FrameTimer.SetInterval(kCampPointerInterval, 200);
            }
        }
    } else if (IsCampBarReady() &&
               (y > h * 46 / 480 || IsCancelPressed(KEYWORD_TRIGGER) || IsCancelKeyPressed())) {
        // The bar's lower edge scales with the back buffer: 46 of 480 rows, so 69 at a height of
        // 720. Multiplying before dividing keeps the whole-number result exact there.
        CloseCampWindows();
        p->bCampOpen = false;
    }
    if (!(Flags() & kFlagControlLocked) && !IsCampBarListed() && IsPlaceNameKeyHeld())
        ShowNameCaptions();
    else
        HideNameCaptions();
    // Because it is called from here, turning the camera stops under the same input lock, pause
    // and fades as the menu keys.
    RotateCameraByInput(LastDelta());
    return ERequestEnd::None;
}

void StartEncounter()
{
    const int m = FindNearestMonster();
    if (m == 255)
        return;
    // Carries the symbol to RunPendingBattle. It is set after UpdateTalkMarker, which writes the
    // same variable earlier in the tick.
    g_nTalkTarget = m;
    const int nType = GetEncountType(m);
    BattleEntry(static_cast<DWORD>(SymbolBattleSet(m)), 0, static_cast<BYTE>(nType), static_cast<BYTE>(m), 0);
}

// The battle and what it leaves; false when the loop must return (true
// to the title).
bool RunPendingBattle(SPass* p)
{
    SBattleOutcome o = RunFieldBattle();
    const int nSymbol = g_nTalkTarget;
    // Result 6 skips the counters, the scene load and the symbol's settling; only the party's
    // pictures are loaded again before the scene is re-entered.
    if (o.nResult == 6) {
        p->bBattlePending = false;
        g_nTalkTarget = 255;
        ResetChrChipPatToParty();
        InitChrChipPatLoadNPL(true);
        LoadPartyChipPat();
        p->bLeave = true;
        return true;
    }
    if (o.bToTitle) {
        p->bToTitle = true;
    } else {
        ResetChrChipPatToParty();
        InitChrChipPatLoadNPL(true);
        LoadPartyChipPat();
        g_MiniMap.Open(0);
        // Looked up before LoadEntry, because the number comes from the scene's monster records,
        // which that call loads anew. ApplyBattleCounters then decides whether the flag is set.
        o.nScenarioFlag = SymbolScenarioFlag(nSymbol);
        ApplyBattleCounters(o);
        g_Script.LoadEntry(g_GameState.m_nSceneId);
        if (g_GameState.m_nSceneEntry >= 100 && !EventRunning())
            p->bAutoSavePending = true;
    }
    ClearBattleRequest();
    // Done after LoadEntry, so that setting up the scene cannot undo the symbol's new state. A
    // target of 128 or more, such as 255, is no symbol.
    if (!p->bToTitle && nSymbol < 128)
        SettleMonsterSymbol(nSymbol, o.nResult);
    p->bBattlePending = false;
    p->bLeave = true;
    return true;
}

}  // namespace

// Works from its arguments alone. Keys go before the pointer's choice r, and among keys the order
// of the tests decides: notebook and cooking pressed together give the notebook.
int PickFieldRequest(const SFieldKeys& keys, int r, DWORD dwFlags2, bool bAreaMapIcon)
{
    if ((dwFlags2 & 0x200) && keys.bParty)
        return FREQ_PARTY;
    if (keys.bNotebook)
        return FREQ_NOTEBOOK;
    if (keys.bCooking)
        return FREQ_COOKING;
    if (keys.bItemShortcut)
        return FREQ_ITEM_SHORTCUT;
    if (keys.bAreaMap && !(dwFlags2 & 0x1) && bAreaMapIcon)
        return FREQ_AREA_MAP;
    if (r < 0)
        return FREQ_NONE;
    // A choice that is itself a direct request passes unchanged; another is moved up by FREQ_CAMP,
    // which RunRequest hands to the camp menu.
    switch (r) {
    case FREQ_NOTEBOOK:
    case FREQ_COOKING:
    case FREQ_AREA_MAP:
    case FREQ_ITEM_SHORTCUT:
    case FREQ_PARTY:
        return r;
    default:
        return FREQ_CAMP + r;
    }
}

void ApplyBattleCounters(const SBattleOutcome& o)
{
    // Result 5 counts as no battle at all. Results 0, 1 and 2 add to a second counter as well,
    // while a 3 would raise only the battle count.
    if (o.nResult != 5)
        ++g_GameState.m_wBattleCount;
    if (o.nResult == 0)
        ++g_GameState.m_wWinCount;
    else if (o.nResult == 1)
        ++g_GameState.m_wLoseCount;
    else if (o.nResult == 2)
        ++g_GameState.m_wEscapeCount;
    // The symbol's flag needs a win with battle flag 0x1 clear; number 0 means that the symbol has
    // none.
    if (o.nResult == 0 && !(o.dwBattleFlags & 0x1) && o.nScenarioFlag != 0)
        SetScenarioFlag(o.nScenarioFlag);
}

void SettleMonsterSymbol(int nSymbol, int nResult)
{
    // Keeps the index inside the actors that can be symbols, so a target of 255 or an event box
    // changes nothing.
    if (nSymbol < 0 || nSymbol >= 128)
        return;
    SFieldActor& a = g_GameState.m_FieldActor[nSymbol];
    // After an escape the symbol stays on the field, put in move state 6 with its timers started.
    // After other results it is taken out by marking both its actor and its character, which must
    // agree.
    if (nResult == 2) {
        a.m_wMoveState = 6;
        a.m_dwTimer = 1000;
        a.m_byEffectWait = 1;
        a.m_dwEffectWaitTime = 4000;
        a.m_byHold = 255;
    } else {
        a.m_wFlags |= 0x8000;
        g_GameState.m_FieldChr[nSymbol].m_wKind |= 0x80;
    }
}

bool HasCookingItem() { return GetItemCount(525, true) != 0; }
bool HasNotebookItem() { return GetItemCount(522, true) != 0; }
// Either item will do, matching the choice RunRequest makes between them.
bool HasItemShortcutItem() { return GetItemCount(811, true) != 0 || GetItemCount(529, true) != 0; }

void SetConfigMenuFlag() { g_Config.bMenu = 1; }

void CloseAllMessageWindows()
{
    HideAllMessages();
    HideScriptMenus();
    CloseGroupWindows();
    g_CaptionWindow.Close();
}

// The field status window is the field's row of HUD buttons.
void ResetFieldStatusDisplay()
{
    OpenHudButtons();
    g_MiniMap.Open(0);
}

namespace {

// The world update's steps, in the order they must run: the light and fog
// before the timed actions that may move things, the actors after the map
// objects they ride, the camera after the actors it follows, the effects
// after the camera they face.
const SFieldWorldStep kFieldWorldSteps[] = {
    {"UpdateSceneColor", [](float) { UpdateSceneColor(); }},
    {"UpdateSceneColor2", [](float) { UpdateSceneColor2(); }},
    {"UpdateLightDirection", [](float dt) { UpdateLightDirection(dt); }},
    {"CFog::Update", [](float dt) { g_Fog.Update(dt); }},
    {"CScript::UpdateTimedActions(0)", [](float) { g_Script.UpdateTimedActions(0); }},
    {"SyncActorsToMapObjects", [](float) { SyncActorsToMapObjects(); }},
    {"UpdateMapAnimation", [](float dt) { UpdateMapAnimation(dt); }},
    {"CScript::UpdateTimedActions(1)", [](float) { g_Script.UpdateTimedActions(1); }},
    {"UpdateFieldActors", [](float) { UpdateFieldActors(); }},
    {"UpdateFieldMovement", [](float) { UpdateFieldMovement(); }},
    {"UpdateMonsterSymbols", [](float) { UpdateMonsterSymbols(); }},
    {"UpdateChrFades", [](float dt) { UpdateChrFades(dt); }},
    {"CCamera::UpdateMotions", [](float) { g_Camera.UpdateMotions(); }},
    {"CCamera::Update", [](float) { g_Camera.Update(false); }},
    {"StepFieldEffects", [](float dt) { StepFieldEffects(dt); }},
    {"UpdateEffects", [](float dt) { UpdateEffects(dt); }},
    {"CMiniMap::UpdateZoom", [](float dt) { g_MiniMap.UpdateZoom(dt); }},
    {"UpdateFeedbackBlur", [](float dt) { UpdateFeedbackBlur(dt); }},
};

}  // namespace

// The span points at a constant table that lives as long as the program, so callers may keep it.
std::span<const SFieldWorldStep> FieldWorldSteps() { return kFieldWorldSteps; }

void UpdateFieldWorld()
{
    // Read once, so the steps of a tick share the same time slice.
    const float dt = LastDelta();
    for (const SFieldWorldStep& step : kFieldWorldSteps)
        step.pfnRun(dt);
}

// Returns true to go to the title and false to end the program. Three loops are nested: the outer
// enters a scene, the middle runs passes until bLeave, and the inner runs the ticks of one pass.
bool FieldMainLoop()
{
    g_FrameTimer.Reset();
    g_FrameTimer.Resume(0);
    g_fFadeLevel = 255.0f;
    FadeIn(0.8f, 0);
    WriteLog("--------- Main loop start ---------\n");
    g_nTalkTarget = 255;
    ResetChipPageCache();
    ResetKeyRepeat();

    // One set of pass flags for the whole call: the autosave a battle asks
    // for is done after the scene is entered again.
    SPass pass;
    for (;;) {
        if (!EnterScene(&pass))
            return false;
        while (!pass.bLeave) {
            do {
                // While the application is inactive the loop stays here, handling messages only,
                // so no logic or drawing is done.
                Sleep(0);
                PumpMessages();
            } while (!CheckAppActive());
            g_FrameTimer.Measure(true, true);
            // The battle starts at the top of a pass, after the one that saw the request has drawn
            // its frame. Breaking out then leads through EnterScene, or to the title.
            if (pass.bBattlePending) {
                RunPendingBattle(&pass);
                break;
            }
            // Decided once and kept for all ticks of the pass, so in a long catch-up the script
            // and menu keys are handled in each tick or in none.
            const bool L = g_FrameTimer.IsLogicStep();
            g_dwKeyHold = ReadInput(nullptr);
            // The held keys are read in every pass, but presses are worked out only when logic
            // will run, so none is used up by a pass that would ignore it.
            if (L) {
                g_dwKeyTrigger = FilterKeyRepeat(g_dwKeyHold, &g_KeyRepeat);
                PollAllWindows();
            }
            bool bDraw = true;
            // Catch-up: the game time is moved on in ticks, each with its
            // own world step, and the pass draws once.
            for (;;) {
                PumpMessages();
                g_FrameTimer.Accumulate();
                if (L)
                    g_FrameTimer.AdvanceLogicMark();
                UpdateInputLock();
                UpdateTalkMarker();
                if (L && g_GameState.m_dwInputLock == 0 && !(Flags() & kFlagControlLocked) &&
                    !g_FrameTimer.m_bPaused && !IsFadingOut() && !IsFading()) {
                    const ERequestEnd e = HandleMenuKeys(&pass);
                    // Quitting and going to the title return at once, without another frame; the
                    // remaining requests only end the ticks.
                    if (e == ERequestEnd::Quit)
                        return false;
                    if (e == ERequestEnd::ToTitle)
                        return true;
                    if (e == ERequestEnd::Leave)
                        pass.bLeave = true;
                    if (e == ERequestEnd::NoDraw)
                        bDraw = false;
                    if (e != ERequestEnd::None)
                        break;
                }
                // No second encounter is started while a battle is already requested.
                if (!(Flags() & kFlagBattleRequest))
                    StartEncounter();

                // Frozen only while the camp's bar stands over the field.
                if (!IsCampBarListed())
                    pass.bCampOpen = false;
                // Freezing stops the script and the world step. Fades, portraits, cut-ins and the
                // other overlays below still move.
                bool bFrozen = pass.bCampOpen;
                // Using an item on the field overrides the freeze: its effect and the world step
                // run, but the script waits until it is over.
                if (g_FieldUse.bBusy) {
                    PlayFieldUseEffect(LastDelta());
                    pass.bCampOpen = false;
                    bFrozen = false;
                } else if (!bFrozen && L) {
                    g_Script.Update();
                    if (IsReturnToTitleRequested()) {
                        pass.bLeave = pass.bToTitle = true;
                        break;
                    }
                }
                if (L)
                    UpdateAmbientSound();
                // A requested scene change waits for the fade-out to finish; until then the old
                // scene goes on running.
                if ((Flags() & (kFlagEnterScene | kFlagLoadGame)) && !IsFadingOut()) {
                    pass.bLeave = true;
                    break;
                }
                // bLeave stays false, so this pass still draws and the next one runs the battle.
                if (Flags() & kFlagBattleRequest) {
                    pass.bBattlePending = true;
                    break;
                }
                const float dt = LastDelta();
                UpdateQuartzRegen();
                UpdateFade(dt);
                UpdateLetterbox(dt);
                UpdatePortraits(dt);
                g_PlaceName.Update(dt);
                UpdateCutIns(dt);
                UpdateCornerLabel(dt);
                // The world step of this tick still follows; the test at the end of the loop then
                // stops the catch-up.
                if (GameOverUpdate(dt))
                    pass.bLeave = pass.bToTitle = true;
                if (!bFrozen) {
                    UpdateFieldWorld();
                    // Saved only after a world step in the entered scene, and the request is
                    // dropped so that it is done once. A frozen tick leaves it pending.
                    if (pass.bAutoSavePending) {
                        AutoSaveWithClockHeld();
                        pass.bAutoSavePending = false;
                    }
                }
                // The catch-up is done when no measured time is left over, or earlier if the scene
                // is being left.
                if (g_FrameTimer.m_fPending == 0.0f || pass.bLeave)
                    break;
            }
            if (bDraw) {
                if (pass.bFirstDraw)
                    WriteLog("FirstDraw START\n");
                DrawFieldFrame(true, false);
                if (pass.bFirstDraw)
                    WriteLog("FirstDraw OK\n");
                pass.bFirstDraw = false;
            }
        }
        // The target is an index into the scene just left, so it must not be carried into the next
        // one.
        g_nTalkTarget = 255;
        ResetChipPageCache();
        ResetKeyRepeat();
        // Without this flag the outer loop goes round, and EnterScene acts on whichever request
        // flag is set.
        if (pass.bToTitle)
            return true;
    }
}
