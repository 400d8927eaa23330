// The battle's life cycle: the request, the set-up (reset, monster-set
// choice, music, loading and placement), the release, the pinch music and
// the slow motion.
#include <cstring>

#include "battle/battle.h"
#include "battle/battle_hooks.h"
#include "battle/battle_turn.h"
#include "battle/battle_placeholders.h"
#include "battle/battle_present_placeholders.h"
#include "core/bgm.h"
#include "core/debug_log.h"
#include "core/frame_timer.h"
#include "core/frame_util.h"
#include "core/input.h"
#include "field/camera.h"
#include "core/sound_effect.h"
#include "core/mouse_cursor.h"
#include "field/chip_store.h"
#include "field/corner_label.h"
#include "field/cut_in.h"
#include "field/effect_work.h"
#include "field/emotion.h"
#include "field/field_frame.h"
#include "field/map_light.h"
#include "field/map_object.h"
#include "field/minimap.h"
#include "field/place_name.h"
#include "field/portrait.h"
#include "field/script_model.h"
#include "battle/battle_map.h"
#include "render/fade.h"
#include "render/zsort.h"
#include "render/texture_cache.h"
#include "render/transition.h"
#include "script/chr_status.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "script/party.h"
#include "script/script.h"
#include "ui/menu_globals.h"
#include "ui/message_window.h"
#include "ui/window_manager.h"

// Runs a battle from request to release. BattleEntry copies the game state for a retry and records
// the request. Begin resets the battle, lets BattleEntrySub choose the monster set, and has
// Restart settle the music; if no set can be chosen it stops at phase 10. Start then clears the
// field's objects, loads, places the combatants and sets phase 1, and Release takes it down again.
// The steps share g_Battle, the object table g_BtObjWork and the flag words of g_GameState, so
// their order matters: Reset wipes what BattleEntrySub fills in.
SBtLifeHooks g_BtLifeHooks;
VRN_REGISTER_HOOK_TABLE(g_BtLifeHooks);

namespace {

// The kGameA values are bits of the game state's m_dwFlags; the kBtl values are bits of the
// battle's own m_dwFlags.
constexpr DWORD kGameABattleCamera = 0x20;
constexpr DWORD kGameARequest = 0x20000;
constexpr DWORD kGameAStarted = 0x40000;
constexpr DWORD kGameAReleased = 0x1;
constexpr DWORD kBtlKeepBgm = 0x10000;
constexpr DWORD kBtlEasy = 0x400000;
constexpr DWORD kBtlFrozen = 0x10;
constexpr int kPinchBgm = 152;
constexpr float kPinchInterval = 3000.0f;
// Set numbers from here up are read through GetBtlSetEx. They have no monster-set draw, and
// PlaceBattleObjects leaves their objects alone.
constexpr int kSpecialFirst = 10000;

SGameState& G() { return g_GameState; }

// Caught from behind: cell and facing by slot 0-7.
constexpr struct {
    int x, z;
    float fDir;
} kBackCell[8] = {{8, 6, 180}, {8, 9, 0}, {7, 7, 225}, {9, 8, 45}, {8, 7, 180}, {8, 8, 0}, {7, 8, 315}, {9, 7, 120}};

// Guest layouts for one to four guests.
constexpr int kGuestCell[4][4][2] = {
    {{8, 1}},
    {{7, 1}, {9, 1}},
    {{7, 1}, {9, 1}, {8, 0}},
    {{7, 1}, {9, 1}, {7, 0}, {9, 0}},
};

// Writes the facing twice, to the object and to its display character, so the two agree. The
// height, m_vPos[1], stays as it was. Needs o.pDisp to be set.
void PlaceAt(SBtObjWork& o, int x, int z, float fDir)
{
    o.pDisp->Chr.m_vPos[0] = static_cast<float>(x);
    o.pDisp->Chr.m_vPos[2] = static_cast<float>(z);
    o.fDir = fDir;
    o.pDisp->Chr.m_fDir = fDir;
}

// Fills objects 0-7 from the party list for the trial pinch test.
void FillTrialParty()
{
    for (int n = 0; n < 8; ++n) {
        const int c = GetPartyMember(n);
        if (c < 0 || c >= PLAYABLE_CHR_COUNT)
            continue;
        SBtObjWork& o = g_BtObjWork[n];
        // The low 14 bits carry the character number; the bits above are left for kind flags such
        // as BTF_PARTY.
        o.wFlags = static_cast<WORD>((c & 0x3FFF) | BTF_PARTY);
        o.Status = G().m_ChrStatus[c];
        MakeBaseStatus(&o.BaseStatus, c, G().m_ChrStatus[c]);
        // Zero HP counts as knocked out only when the maximum is non-zero, so a status without any
        // HP values is not taken for a fallen member.
        if (o.Status.m_nHP == 0 && o.Status.m_nMaxHP != 0)
            o.Status.m_dwCondition |= COND_KO;
    }
    // One HP per enemy slot is enough to pass the "anyone alive" test in UpdatePinchBgm, even if
    // the whole party stands at zero.
    for (int n = BT_ENEMY_FIRST; n < BT_RULE_OBJ_COUNT; ++n) {
        g_BtObjWork[n].wFlags = BTF_ENEMY;
        g_BtObjWork[n].Status.m_nHP = 1;
    }
}

bool IsDown(const SBtObjWork& o) { return (o.Status.m_dwCondition & COND_KO) != 0; }

// Messages, script menus and the scripts' window groups leave the screen.
void HideFieldWindows()
{
    HideAllMessages();
    HideScriptMenus();
    CloseGroupWindows();
}

} // namespace

// ---- the request ----

void BattleEntry(DWORD dwSet, DWORD dwControl, BYTE byType, BYTE byChr, WORD wFlags)
{
    DebugPrintf("BattleEntry No[%d] Chr[%d]\n", dwSet, byChr);
    HideFieldWindows();
    ClearDebugLines();
    g_byBattleChr = byChr;
    g_MiniMap.Close();
    HideCornerLabel();
    SetCursorShape(-1);
    // Request flag 0x80 lets sound effects that are already playing run on into the battle.
    if (!(wFlags & 0x80))
        StopAllSoundEffects();
    StartTransitionOut();
    // The copy must come before the flag change below, or a retry would restore a state that
    // already carries this request's bits.
    g_RetryGameState = g_GameState;
    // Nothing is loaded yet; Begin reads this record when the battle is really set up.
    g_BtRequest = SBtRequest{wFlags, dwSet, dwControl, byType};
    G().m_dwFlags = (G().m_dwFlags & ~kGameAReleased) | kGameABattleCamera | kGameARequest;
    DebugPrintf("BattleEntry ... end\n");
}

// Stores the request in g_Battle and picks the monster set; 255 means draw one by weight. Returns
// false when an ordinary set is missing or all four weights are zero. By then the set, script and
// encounter numbers are already stored, but the phase and game flags are untouched.
bool BattleEntrySub(DWORD dwSet, BYTE byMonsterSet, DWORD dwControl, BYTE byType)
{
    CBattle& b = g_Battle;
    b.m_dwBtlSetNo = dwSet;
    b.m_dwCtrlScpNo = dwControl;
    b.m_byEncounter = byType;
    if (dwSet >= kSpecialFirst) {
        const BYTE* p = GetBtlSetEx(static_cast<int>(dwSet));
        // A missing special set is not a failure: its flags read as 0 and the battle goes on.
        b.m_wSetFlags = p ? ReadWord(p + 2) : 0;
    } else {
        HideLetterbox();
        const BYTE* p = GetBtlSet(static_cast<int>(dwSet));
        if (!p)
            return false;
        if (byMonsterSet == 255) {
            int nSum = 0;
            for (int i = 0; i < 4; ++i)
                nSum += p[12 + i];
            if (nSum == 0) {
                DebugTrace("BattleEntrySub(): 戦闘設定にモンスターセットが見つかりません。\n");
                return false;
            }
            // Bytes 12 to 15 of the set are the weights of its four monster sets. With 50, 30, 0,
            // 20 the sum is 100; a draw of 85 passes the running sums 50, 80 and 80 and stops at
            // 100, choosing index 3. A weight of 0 can't be chosen.
            const int r = RandomBelow(static_cast<WORD>(nSum));
            int nRun = 0;
            for (int i = 0; i < 4; ++i) {
                nRun += p[12 + i];
                if (p[12 + i] && r < nRun) {
                    b.m_byMonsterSet = static_cast<BYTE>(i);
                    break;
                }
            }
        } else {
            b.m_byMonsterSet = byMonsterSet;
        }
        b.m_wSetFlags = ReadWord(p + 2);
    }
    // 0x20020 is kGameABattleCamera and kGameARequest together, the same change BattleEntry makes,
    // so a direct call ends with the same flags.
    G().m_dwFlags = (G().m_dwFlags & ~kGameAReleased) | 0x20020;
    b.m_nPhase = b.m_nMode = b.m_nStep = 0;
    g_Camera.SetYawRange(0, 360);
    g_Emotion.Reset();
    ResetKeyRepeat();
    SuppressMouseClick();
    return true;
}

// ---- set-up ----

void CBattle::Begin()
{
    // Start reads this to choose between a plain fade-in and the transition.
    m_bRetry = 0;
    Reset(g_BtRequest.wFlags);
    // Has to follow Reset, which zeroes the set number, monster set and set flags that this call
    // fills in.
    if (!BattleEntrySub(g_BtRequest.dwBattleSet, 255, g_BtRequest.dwControlScript, g_BtRequest.byEncounter)) {
        StopFade();
        // Restart is skipped on this path, so the current music plays on.
        m_nPhase = 10;
        return;
    }
    Restart(false);
}

// Takes the battle flags from the caller and clears the rest to a fresh battle. The encounter
// type, control script number and the remembered field and battle tracks are not touched here;
// BattleEntrySub and Restart set them.
void CBattle::Reset(DWORD dwFlags)
{
    m_sCameraType = m_sCameraObj = -1;
    g_dwBtElapsed = 0;
    m_dwAtAdvanceTotal = m_dwAtAdvance = 0;
    m_dwBtlSetNo = 0;
    m_byMonsterSet = 0;
    m_dwBgmNo = 0;
    m_dwBattleNo = 0;
    m_bySummonCount = 0;
    m_bPinchBgm = m_bHpLost = m_bHpChanged = 0;
    m_fPinchTimer = 0;
    m_bRetrySel = m_bToTitle = m_bEasyRetry = 0;
    m_bZBreakLock = m_bNewTurn = 0;
    m_bAllyFell = m_bPartyRanAway = m_bEnemyRanAway = m_bMarkedDown = m_bCriticalPending = 0;
    m_bySlowState = 0;
    m_fSlowTimer = 0;
    m_dwTurnLimit = m_dwTurnCount = 0;
    m_dwCallResult = 0;
    std::memset(m_dwTurnEffects, 0, sizeof(m_dwTurnEffects));
    m_sHitCount = 0;
    m_sReactCount = 255;
    std::memset(m_byHitMark, 0, sizeof(m_byHitMark));
    std::memset(m_byReactMark, 0, sizeof(m_byReactMark));
    m_nActor = m_nPrevActor = m_nDefender = -1;
    m_nCursorObj = m_nHoverObj = m_nShownHoverObj = -1;
    m_nPrevCursorObj = -11;
    m_sCursorX = m_sCursorZ = m_sPrevCursorX = m_sPrevCursorZ = -1;
    // Only forgets the handles. Ending the effects is the work of Release, or of EndAllEffects in
    // Start.
    for (CBattleEffect*& h : m_hEffect)
        h = nullptr;
    InitAllDisp();
    InitAllObjWork();
    m_wTutorialKinds = m_wTutorialShown = 0;
    m_wSetFlags = 0;
    m_dwFlags = dwFlags;
    m_fTimeScale = 1.0f;
    m_bEasy = (dwFlags & kBtlEasy) ? 1 : 0;
    m_byResult = 0;
    for (DWORD& d : m_dwChipCache)
        d = 0xFFFFFFFF;
    std::memset(m_wChipUse, 0, sizeof(m_wChipUse));
    m_Transform = {};
    g_Camera.StopMotions();
    G().m_dwFlags &= ~0x80u;
    G().m_dwFlags2 &= ~0x20u;
    ResetSpotMode();
    ResetPortraits();
    g_PlaceName.Close();
    ClearCutInNames();
    ResetScriptXFiles();
}

// Looks up the set's track, at byte 36 of the monster-set entry or byte 72 of a special set; 0
// stays if there is no entry. If another track is playing, it is faded out and the pinch test
// decides which track the battle opens with.
void CBattle::Restart(bool bRetry)
{
    m_bPinchBgm = m_bHpLost = 0;
    m_fPinchTimer = 0;
    m_dwBgmNo = 0;
    if (m_dwBtlSetNo < static_cast<DWORD>(kSpecialFirst)) {
        const BYTE* pSet = GetBtlSet(static_cast<int>(m_dwBtlSetNo));
        const BYTE* pEntry = pSet ? GetBtlSetEntry(pSet, m_byMonsterSet) : nullptr;
        if (pEntry)
            m_dwBgmNo = ReadDword(pEntry + 36);
    } else {
        const BYTE* p = GetBtlSetEx(static_cast<int>(m_dwBtlSetNo));
        const STableView& t = GetTextTable(T_BTSET2);
        DWORD off = 0;
        // The offset check makes sure that four bytes at 72 still lie inside the table before they
        // are read.
        if (p && t.OffsetOf(p, &off) && t.Has(off + 72, 4))
            m_dwBgmNo = ReadDword(p + 72);
    }
    m_dwBattleBgm = m_dwBgmNo;
    if (!bRetry)
        m_dwFieldBgm = static_cast<DWORD>(GetBgmNo());
    // If the battle's track is already playing, there is no fade and no trial test, and the music
    // carries on.
    if (static_cast<int>(m_dwBattleBgm) != GetBgmNo()) {
        const int nNow = GetBgmNo();
        m_dwFieldBgm = static_cast<DWORD>(nNow);
        if (nNow != -1)
            m_nBgmLoopPos = FadeOutBgm(0, 1000, 0);
        // The trial pinch test may start the battle on the pinch music.
        FillTrialParty();
        // A forced test only changes m_dwBgmNo, to 152 when the party is in a pinch. m_dwBattleBgm
        // keeps the set's own track, so the music can return to it later.
        UpdatePinchBgm(true);
        // Throws the trial party away again, since Start fills the table anew.
        InitAllObjWork();
    }
    // Comes after the trial test, so this set flag holds back later changes of music but not an
    // opening on the pinch track.
    if (m_wSetFlags & 0x08)
        m_dwFlags |= kBtlKeepBgm;
}

// Plays whatever Restart settled on, either the set's track or the pinch track.
void CBattle::PlayBattleBgm() { PlayBgm(static_cast<int>(m_dwBgmNo), 0); }

// Puts the objects of an ordinary set on their grid cells. In encounter type 1 the first slots
// take the fixed cells of kBackCell, guests included; otherwise guests use the layout for their
// number and characters use the saved formation.
void PlaceBattleObjects(DWORD dwSet)
{
    const bool bBack = g_Battle.m_byEncounter == 1;
    if (dwSet < static_cast<DWORD>(kSpecialFirst)) {
        const int nGuests = g_Battle.CountGuests(false);
        int k = 0;
        for (int n = 0; n < BT_ENEMY_FIRST; ++n) {
            SBtObjWork& o = g_BtObjWork[n];
            if (!IsPresent(&o))
                continue;
            if (bBack) {
                PlaceAt(o, kBackCell[n].x, kBackCell[n].z, kBackCell[n].fDir);
            } else if (o.wFlags & BTF_GUEST) {
                // k counts the guests placed so far, not the slots: with two guests, the first
                // present one gets cell 7,1 and the second 9,1, wherever they sit. With more than
                // four there is no layout and they are not moved.
                if (nGuests >= 1 && nGuests <= 4 && k < nGuests) {
                    PlaceAt(o, kGuestCell[nGuests - 1][k][0], kGuestCell[nGuests - 1][k][1], 0);
                    ++k;
                }
            } else if (o.wChrId < CHR_COUNT) {
                // Formation cells are relative to the party's corner of the grid at 5,2: a saved
                // 3,1 becomes cell 8,3.
                PlaceAt(o, G().m_byFormation[o.wChrId][0] + 5, G().m_byFormation[o.wChrId][1] + 2, 0);
            }
        }
        for (int n = BT_ENEMY_FIRST; n < BT_RULE_OBJ_COUNT; ++n) {
            SBtObjWork& o = g_BtObjWork[n];
            if (!IsPresent(&o) || (o.wFlags & BTF_PARTY))
                continue;
            // One value packs the cell and facing: x in the low byte, z in the next, degrees
            // above. 0x00B40A08 gives x 8, z 10, facing 180.
            const DWORD v = GetBtlSetValue(static_cast<int>(dwSet), g_Battle.m_byMonsterSet, bBack ? 1 : 0, n - BT_ENEMY_FIRST);
            PlaceAt(o, static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<float>(v >> 16));
        }
    }
}

// Gives each present object a small random delay, then a further one by encounter type. Type 1
// holds the party back, 20 against 10; type 2 holds the enemies back, 40 against 5. An object with
// neither flag gets the shorter delay in both cases.
void AddStartAtDelays()
{
    const bool bBack = g_Battle.m_byEncounter == 1;
    for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n)
        if (IsPresent(&g_BtObjWork[n]))
            AddAtDelay(&g_BtObjWork[n], 3 + RandomBelow(2));
    if (bBack) {
        for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n)
            if (IsPresent(&g_BtObjWork[n]))
                AddAtDelay(&g_BtObjWork[n], (g_BtObjWork[n].wFlags & BTF_PARTY) ? 20 : 10);
        BtOpenCaption("背後をとられた！", 1500);
    } else if (g_Battle.m_byEncounter == 2) {
        for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n)
            if (IsPresent(&g_BtObjWork[n]))
                AddAtDelay(&g_BtObjWork[n], (g_BtObjWork[n].wFlags & BTF_ENEMY) ? 40 : 5);
        BtOpenCaption("先制攻撃！", 1500);
    }
}

bool CBattle::Start(DWORD dwSet)
{
    DebugPrintf("Battle Entry %d\n", dwSet);
    G().m_dwFlags |= kGameAStarted;
    m_dwBattleNo = dwSet;

    HideAllMessages();
    HideScriptMenus();
    BT_TURN_CALL(g_BtMenuHooks, pfnHideCampTimedWindow);
    g_FrameTimer.Reset();
    // Game time stands still until Resume near the end, so loading does not count as battle time.
    g_FrameTimer.Pause();
    FreeMapObjects(false);
    ClearMapEffects();
    ReleaseHeldEffectData();
    ResetMapEntries();
    ResetChrChipPatToParty();
    ReloadZCraftChips();
    InitAllDisp();
    InitAllObjWork();
    ClearScripts();
    for (CBattleEffect*& h : m_hEffect)
        h = nullptr;
    EndAllEffects();
    ClearPopups();
    // Tested directly instead of through BT_TURN_CALL, so an unset entry is passed over without a
    // log line.
    if (g_BtHudHooks.pfnInitPartyPanels)
        g_BtHudHooks.pfnInitPartyPanels();
    SetLightDirection(D3DXVECTOR3(-0.5f, -1.0f, -0.5f), g_SceneLight.dir.byAmbient, 0);
    G().m_dwFlags &= ~0x10u;

    // Stops at the first load that fails. Placement, delays and object scripts come after it
    // because they go by which objects are present.
    if (!LoadAll() || !LoadSystemData() || !LoadFaceData() || !LoadMagicScp())
        return false;
    ClearMeshList();
    AllocMeshList();
    static_assert(sizeof(SLightDirection) == sizeof(m_LightSave));
    // Taken after SetLightDirection above, so the copy holds the battle's light and not the
    // field's.
    std::memcpy(m_LightSave, &g_SceneLight.dir, sizeof(m_LightSave));

    // Outside event battles, this quartz turns any encounter into type 2, even type 1. It must be
    // settled before the next two calls, which both read m_byEncounter.
    if (!(m_dwFlags & BTL_EVENT) && IsQuartzInParty(745))
        m_byEncounter = 2;

    PlaceBattleObjects(dwSet);
    AddStartAtDelays();

    for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n)
        g_BtObjWork[n].wActNo = 0;
    if (g_BtHudHooks.pfnClearZBreakReservations)
        g_BtHudHooks.pfnClearZBreakReservations();
    g_dwBtElapsed = g_dwBtClock = g_FrameTimer.m_dwGameTime;
    G().m_dwFlags &= ~kGameAReleased;

    for (int n = 0; n < BT_SCRIPT_OBJ_COUNT; ++n) {
        if (!IsPresent(&g_BtObjWork[n]))
            continue;
        StartObjScript(n, 0, 0);
        PlaceObjectModel(n, 0);
    }
    m_nPhase = 1;
    if (g_BtPopupHooks.pfnInitObjectGauge)
        for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n)
            g_BtPopupHooks.pfnInitObjectGauge(n, g_BtObjWork[n].Status.m_nHP, g_BtObjWork[n].Status.m_nMaxHP);
    for (int n = 0; n < BT_ENEMY_FIRST; ++n) {
        SBtObjWork& o = g_BtObjWork[n];
        // Catches members who enter with zero HP but no knock-out flag as well as those already
        // flagged. Runs after the loop that starts the object scripts, so script 4 replaces the
        // one started there.
        if (IsPresent(&o) && (IsDown(o) || o.Status.m_nHP == 0)) {
            SetCondition(&o, COND_KO, 0, 0);
            o.wActNo = 0;
            StartObjScript(n, 4, 1);
        }
    }
    std::memset(m_wKiral, 0, sizeof(m_wKiral));
    std::memset(m_DropItem, 0, sizeof(m_DropItem));
    for (auto& c : m_LearnedCraft)
        c = {0xFFFF, 0xFFFF};

    SetCamera(19, 0);
    G().m_dwFlags |= kGameABattleCamera;
    m_dwFlags = (m_dwFlags & ~0x400u) | BTL_LIVE;
    if (dwSet >= static_cast<DWORD>(kSpecialFirst))
        m_dwFlags |= 0x220;
    m_dwScriptDamage = m_dwForcedActor = 0;
    m_hAtBonusFx = nullptr;
    if (g_BtLifeHooks.pfnSetupTurnBars)
        g_BtLifeHooks.pfnSetupTurnBars(dwSet, dwSet < static_cast<DWORD>(kSpecialFirst));
    if (m_dwCtrlScpNo) {
        m_dwFlags |= 0x4000;
        StartControlScript(0, 0);
        for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n) {
            float* p = g_BtChrDisp[n].Chr.m_vPos;
            // Rounds to the nearest whole cell. The cast cuts towards zero, so the half takes the
            // sign of the value: 7.5 becomes 8, 7.4 becomes 7 and -1.5 becomes -2.
            p[0] = static_cast<float>(static_cast<int>(p[0] + (p[0] < 0 ? -0.5f : 0.5f)));
            p[2] = static_cast<float>(static_cast<int>(p[2] + (p[2] < 0 ? -0.5f : 0.5f)));
        }
    }
    // A retry has no transition from the field to finish, so it fades in from black.
    if (m_bRetry)
        FadeIn(1.0f, 0xFF000000);
    else
        StartTransitionIn();
    g_FrameTimer.Resume(0);
    UpdateScreenPositions();
    if (G().m_dwFlags2 & 0x1) {
        for (int n = 0; n < BT_ENEMY_FIRST; ++n) {
            SBtObjWork& o = g_BtObjWork[n];
            if (IsPresent(&o) && (o.wFlags & BTF_PARTY) && !BtIsGrayAccessoryOn(n))
                SetCondition(&o, COND_BLIND, 65535, 0);
        }
    }
    return true;
}

// Returns true while the opening is still running.
bool CBattle::IntroCamera()
{
    // A control script drives the opening camera and its step (the mode
    // word); the built-in one swings in from above the middle of the grid,
    // and a pressed button cuts it short.
    constexpr int kIntroDone = 5;
    constexpr WORD kSlotDistance = 2, kSlotEye = 3;
    constexpr DWORD kIntroMs = 2000;
    if (m_dwCtrlScpNo)
        return m_nMode < kIntroDone;
    // Direction keys are masked out, so steering does not cut the opening short.
    if (m_nMode < kIntroDone && (g_dwKeyTrigger & ~KEY_DIRECTIONS)) {
        g_Camera.StopMotions();
        m_nMode = kIntroDone;
    }
    CCamera& cam = g_Camera;
    switch (m_nMode) {
    case 0: {
        const D3DXVECTOR3 eye(0.0f, 20.0f, -30.0f);
        cam.SetYaw(45.0f);
        cam.SetEye(eye);
        cam.SetTarget(8.0f, -1.0f, 8.0f);
        cam.SetDistance(0.5f);
        cam.DistanceTo(1.0f, kIntroMs, kSlotDistance);
        // The eye moves to where it already is, so only the distance changes; the motion keeps the
        // eye in place for the same two seconds.
        cam.EyeTo(eye, kIntroMs, kSlotEye);
        m_nMode = 2;
        break;
    }
    case 2:
    case 3:
        // Step 3 starts no motion of its own. The finished motions pass the test again on the next
        // call, which moves on to 5.
        if (cam.IsMotionDone(kSlotDistance) && cam.IsMotionDone(kSlotEye))
            m_nMode = m_nMode == 2 ? 3 : kIntroDone;
        break;
    default:
        break;
    }
    return m_nMode < kIntroDone;
}

void CBattle::InitBattleUi()
{
    m_dwFlags &= ~0x200u;
    if (g_BtLifeHooks.pfnInitBattleUi)
        g_BtLifeHooks.pfnInitBattleUi();
}

void CBattle::Release()
{
    if (g_BtHudHooks.pfnReleaseInterface)
        g_BtHudHooks.pfnReleaseInterface();
    ResetChrChipPatToParty();
    HideFieldWindows();
    BT_TURN_CALL(g_BtMenuHooks, pfnHideCampWindows);
    BtFinishEffect(&m_hAtBonusFx);
    CloseScriptXFile(-1);
    BattleBreakMap_Release();
    for (IDirect3DTexture8*& t : g_pBtTexture)
        FreeTexture(&t);
    for (IDirect3DTexture8*& t : g_pBtFaceTexture)
        FreeTexture(&t);
    for (int n = 0; n < BT_SCRIPT_OBJ_COUNT; ++n)
        ReleaseBtObjWork(n);
    for (CBattleEffect*& h : m_hEffect)
        BtEndEffect(&h);
    CloseCutIns();
    EndAllEffects();
    FreeMapObjects(false);
    ClearMapEffects();
    ReleaseFog();
    ReleaseHeldEffectData();
    // The reverse of the request: both battle bits go and the released bit, which BattleEntry
    // clears, comes back.
    G().m_dwFlags = (G().m_dwFlags & ~(kGameARequest | kGameAStarted)) | kGameAReleased;
    // An event battle keeps its letterbox for the scene that continues around it.
    if (!(m_dwFlags & BTL_EVENT))
        ResetLetterbox();
    g_FieldFrame.dwClearColor = 0xFF000000;
}

// ---- pinch music ----

namespace {

struct SPartyHp {
    int nMembers = 0, nLow = 0, nDown = 0;
};

// Counts the present members of slots 0 to 3, those below nPercent of their maximum HP, and those
// knocked out.
SPartyHp CountPartyHp(int nPercent)
{
    SPartyHp r;
    long long hp = 0, maxHp = 0;
    for (int n = 0; n < 4; ++n) {
        const SBtObjWork& o = g_BtObjWork[n];
        if (!IsPresent(&o))
            continue;
        ++r.nMembers;
        // Multiplying both sides avoids division, and the wide type avoids overflow. At 30
        // percent, 29 of 100 is low (2900 < 3000) but 30 of 100 is not.
        if (static_cast<long long>(o.Status.m_nHP) * 100 < static_cast<long long>(o.Status.m_nMaxHP) * nPercent)
            ++r.nLow;
        if (IsDown(o))
            ++r.nDown;
        hp += o.Status.m_nHP;
        maxHp += o.Status.m_nMaxHP;
    }
    // A weak total marks everyone as low, even if one member is healthy. With maxima of 1000 and
    // HP of 1000, 100, 50 and 50, the sum 1200 is exactly 30 percent of 4000, so nLow becomes 4.
    // An empty party gives 0 of 0.
    if (hp * 100 <= maxHp * nPercent)
        r.nLow = r.nMembers;
    return r;
}

long long PartyHpSum(bool bMax)
{
    long long s = 0;
    for (int n = 0; n < 4; ++n)
        if (IsPresent(&g_BtObjWork[n]))
            s += bMax ? g_BtObjWork[n].Status.m_nMaxHP : g_BtObjWork[n].Status.m_nHP;
    return s;
}

} // namespace

// Switches to the pinch track and back. A forced call skips the wait and the lost-HP condition and
// only picks the track number, without a fade.
void CBattle::UpdatePinchBgm(bool bForce)
{
    if (bForce) {
        m_bHpLost = 1;
        m_fPinchTimer = kPinchInterval;
    }
    m_fPinchTimer += g_fBtFrameTime;
    // The timer restarts only when the music changes. Once the interval has passed, a check that
    // changes nothing is repeated on the next call.
    if (m_fPinchTimer < kPinchInterval)
        return;
    if ((m_dwFlags & kBtlKeepBgm) || (m_wSetFlags & 0x40))
        return;
    bool bAlive = false;
    // Slots from 4 up to the first enemy are left out, so HP there does not count as someone
    // alive.
    for (int n = 0; n < BT_RULE_OBJ_COUNT && !bAlive; ++n)
        if ((n < 4 || n >= BT_ENEMY_FIRST) && g_BtObjWork[n].Status.m_nHP > 0)
            bAlive = true;
    if (!bAlive)
        return;
    if (!m_bPinchBgm && m_bHpLost) {
        const SPartyHp h = CountPartyHp(30);
        if (h.nLow == 0 && h.nDown == 0)
            return;
        // A pinch needs every member low or at least half of them down, rounded up: two of four,
        // two of three, or one of two.
        if (h.nLow < h.nMembers && h.nDown < (h.nMembers + 1) / 2)
            return;
        DebugTrace("BGM変更：ピンチ\n");
        if (bForce) {
            m_dwBgmNo = kPinchBgm;
        } else {
            m_dwBattleBgm = static_cast<DWORD>(GetBgmNo());
            // The returned position is kept so that the fade back to the battle track can hand it
            // over again.
            m_nBgmLoopPos = FadeOutBgm(kPinchBgm, 600, 0);
        }
        m_fPinchTimer = 0;
        m_bPinchBgm = 1;
    } else if (m_bPinchBgm && m_bHpChanged) {
        const SPartyHp h = CountPartyHp(60);
        // Going back is harder than getting in: the total must be above 60 percent, someone must
        // not be low, and fewer than half may be down. At 45 percent neither switch happens, so
        // the music does not flip back and forth.
        const bool bStay = !(PartyHpSum(false) * 100 > PartyHpSum(true) * 60 && h.nLow < h.nMembers &&
                             h.nDown < (h.nMembers + 1) / 2);
        if (bStay)
            return;
        DebugTrace("BGM変更：通常 %d\n", m_dwBattleBgm);
        m_dwBgmNo = m_dwBattleBgm;
        if (!bForce)
            m_nBgmLoopPos = FadeOutBgm(static_cast<int>(m_dwBattleBgm), 1500, m_nBgmLoopPos);
        m_fPinchTimer = 0;
        m_bPinchBgm = 0;
    }
}

// ---- slow motion ----

void CBattle::UpdateSlowMotion(float fDelta)
{
    // State 1 asks for slow motion and state 2 is running it. The subtraction comes first, so the
    // call that starts it does not shorten the 500. With steps of 16, the 32nd call after that one
    // ends it, at 512.
    m_fSlowTimer -= fDelta;
    if (m_bySlowState == 1) {
        G().m_dwFlags2 |= 0x400;
        m_fTimeScale = 0.25f;
        m_fSlowTimer = 500.0f;
        m_bySlowState = 2;
    } else if (m_bySlowState == 2 && m_fSlowTimer <= 0) {
        G().m_dwFlags2 &= ~0x400u;
        m_fTimeScale = 1.0f;
        m_bySlowState = 0;
    }
}
