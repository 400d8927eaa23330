// The battle loop: one pass reads the clock and input, runs the phase
// (start, intro, the mode machine, finish, results, end), updates the
// frame and draws. The mode machine's dispatcher, the busy test, linked
// HP and the judgement at the end of every turn live here too.
#include <algorithm>

#include "battle/battle_turn.h"
#include "core/debug_log.h"
#include "core/frame_timer.h"
#include "core/frame_util.h"
#include "core/input.h"
#include "core/main_window.h"
#include "core/mouse_cursor.h"
#include "field/camera.h"
#include "field/corner_label.h"
#include "field/cut_in.h"
#include "field/effect_work.h"
#include "field/feedback_blur.h"
#include "field/field_frame.h"
#include "field/field_frame_color.h"
#include "field/field_frame_passes.h"
#include "field/map_light.h"
#include "field/map_object.h"
#include "render/fade.h"
#include "script/chr_status.h"
#include "script/data_table.h"

namespace {

constexpr int kDefaultCursor = 24;
constexpr WORD kSetSkipResults = 0x80;

void RunScriptBlock(int nBlock) { BT_TURN_CALL(g_BtScriptHooks, pfnRunScriptBlock, nBlock); }

void StartControlEntry(int nEntry) { BT_TURN_CALL(g_BtScriptHooks, pfnStartControlScript, nEntry, 0); }

// Holds the pass lock for the rest of a pass (the load timer's callback
// takes it too).
class CPassLock {
public:
    CPassLock()
    {
        if (g_BtScriptHooks.pfnLockPass)
            g_BtScriptHooks.pfnLockPass();
    }
    ~CPassLock()
    {
        if (g_BtScriptHooks.pfnUnlockPass)
            g_BtScriptHooks.pfnUnlockPass();
    }
    // A copy would unlock a second time when it is destroyed, so copying is ruled out.
    CPassLock(const CPassLock&) = delete;
    CPassLock& operator=(const CPassLock&) = delete;
};

}  // namespace

// ---- shared calls of the modes ----

void BtUndoPreview(int nObj) { BT_TURN_CALL(g_BtTurnHooks, pfnUndoPreview, nObj); }

void BtPreviewInit(SBtObjWork* pObj, WORD wCommand, WORD wMagic, bool bArts)
{
    BT_TURN_CALL(g_BtTurnHooks, pfnPreviewInit, ObjIndex(pObj), wCommand, wMagic, bArts);
}

void BtCloseCaption() { BT_TURN_CALL(g_BtHudHooks, pfnCloseCaption); }

// ---- the loop ----

void CBattle::Run()
{
    bool bFirst = false;
    while (RunPass(&bFirst)) {
    }
}

// One pass of the loop. False ends Run, either because Start failed or because BattleFinish
// completed without asking for a retry.
bool CBattle::RunPass(bool* pbFirst)
{
    // While the application is inactive the pass stays here, yielding and handling messages, and
    // no battle time is measured.
    do {
        Sleep(0);
        PumpMessages();
        g_FrameTimer.m_fSpeed = m_fTimeScale;
    } while (!CheckAppActive());

    g_FrameTimer.Measure(true, true);
    PumpMessages();
    g_dwKeyHold = ReadInput(nullptr);
    // Sampled once, so that the key handling and the later AdvanceLogicMark act on the same answer
    // within a pass.
    const bool bLogic = g_FrameTimer.IsLogicStep();
    if (bLogic) {
        // Held keys are read every pass, but triggers change only on a logic step, after the
        // repeat filter.
        g_dwKeyTrigger = FilterKeyRepeat(g_dwKeyHold, &g_KeyRepeat);
        if (!(m_dwFlags & BTL_FROZEN))
            BT_TURN_CALL(g_BtHudHooks, pfnPollInput, g_dwKeyTrigger);
        BT_TURN_CALL(g_BtHudHooks, pfnUpdateZBreakGroup);
    }
    g_FrameTimer.Accumulate();
    if (bLogic)
        g_FrameTimer.AdvanceLogicMark();

    if (!(g_GameState.m_dwFlags & GFA_CAMERA_LOCKED)) {
        RotateCameraByInput(g_FrameTimer.m_fLastDelta);
        m_fDefaultYaw = g_Camera.GetYaw();
    }

    // Taken before the phase switch and held to the end of the function, so each return below
    // releases it, after the update and drawing where those run.
    CPassLock lock;
    switch (m_nPhase) {
    case 0:
        if (IsFading())
            break;
        DrawFieldFrame(true, false);
        if (!Start(m_dwBtlSetNo)) {
            WriteLog("Battle Entry Failed\n.");
            Release();
            return false;
        }
        // A successful start runs through phases 1 and 2 in this same pass. Phase 2 is stored on
        // the way, so if the intro is still going the next pass resumes there without repeating
        // the setup.
        m_nMode = m_nStep = 0;
        [[fallthrough]];
    case 1:
        m_nPhase = 1;
        IntroCamera();
        if (!(m_dwFlags & BTL_NO_UI))
            InitBattleUi();
        StartControlEntry(2);
        m_nPhase = 2;
        [[fallthrough]];
    case 2:
        // IntroCamera stands first in the test so that it is also called while a fade is running.
        if (IntroCamera() || IsFading())
            break;
        StartControlEntry(1);
        SetCursorShape(kDefaultCursor);
        m_nMode = BTM_NEW_TURN;
        m_nStep = 0;
        // The mode machine gets its first call on the next pass, starting with BTM_NEW_TURN.
        m_nPhase = 3;
        break;
    case 3:
        UpdateMode();
        break;
    case 4:
        BT_TURN_CALL(g_BtHudHooks, pfnResetZBreakPanel);
        BT_TURN_CALL(g_BtHudHooks, pfnHideCommandMenu);
        if (m_wSetFlags & kSetSkipResults) {
            m_nPhase = 10;
            break;
        }
        m_nPhase = 5;
        [[fallthrough]];
    case 5:
        // Called again each pass until it returns false; only then does the phase move on to 10.
        if (ShowResults())
            break;
        SetCursorShape(kDefaultCursor);
        m_nStep = 0;
        m_nPhase = 10;
        break;
    case 10:
        // Wait kind 10 holds the finish back: BattleFinish is not even called until it clears.
        if (m_wWaitKind == 10 || !BattleFinish())
            break;
        // The phase was 10 on entry, so a 0 here was set during BattleFinish and means that the
        // battle is to be played again.
        if (m_nPhase != 0)
            return false;
        {
            // A retry: the same battle again from the state at the request.
            const DWORD dwSet = m_dwBtlSetNo, dwControl = m_dwCtrlScpNo, dwBgm = m_dwBgmNo;
            const BYTE byMonsterSet = m_byMonsterSet, byType = m_byEncounter;
            // The old easy bit is dropped first, so a retry is easy only if m_bEasyRetry is set
            // this time, not because an earlier one was.
            DWORD dwFlags = m_dwFlags & ~BTL_EASY_RETRY;
            if (m_bEasyRetry)
                dwFlags |= BTL_EASY_RETRY;
            m_bRetry = 1;
            // The settings were copied to locals above, so the new entry does not depend on what
            // Reset leaves in the members. The music number is put back after BattleEntrySub for
            // the same reason.
            Reset(dwFlags);
            BattleEntrySub(dwSet, byMonsterSet, dwControl, byType);
            m_dwBgmNo = dwBgm;
            // Clearing the first-pass flag after this makes the next live Update scatter the idle
            // animations again.
            Restart(true);
            *pbFirst = false;
        }
        return true;
    default:
        break;
    }

    if (!IsLoadTimerRunning())
        Update(pbFirst);
    // Nothing is drawn while time is still pending, so several passes may update before one frame
    // is shown.
    if (g_FrameTimer.m_fPending == 0.0f)
        DrawFieldFrame(true, false);
    return true;
}

// Freezing sets the frame time to zero and stops the elapsed count, while g_dwBtClock still
// follows the game time.
void CBattle::UpdateFrameTime()
{
    g_dwBtClock = g_FrameTimer.m_dwGameTime;
    if (m_dwFlags & BTL_FROZEN) {
        g_fBtFrameTime = 0.0f;
        return;
    }
    g_fBtFrameTime = g_FrameTimer.m_fLastDelta;
    // The cast drops the fraction: a frame of 16.7 adds 16.
    g_dwBtElapsed += static_cast<DWORD>(g_fBtFrameTime);
}

// Advances everything by one frame time. The markers come after the objects' actions and scripts,
// and the screen positions after the camera, so each works from this frame's values. Object
// actions, scripts, gauges and popups need BTL_LIVE; the rest runs without it.
void CBattle::Update(bool* pbFirst)
{
    UpdateFrameTime();
    const float dt = g_fBtFrameTime;
    // Tested by hand instead of through BT_TURN_CALL, so an unset hook is not logged. The last
    // craft mode passes -1 in place of the actor.
    if (g_BtHudHooks.pfnSetPanelTurn)
        g_BtHudHooks.pfnSetPanelTurn(m_nMode == BTM_LAST_CRAFT ? -1 : m_nActor);
    BT_TURN_CALL(g_BtHudHooks, pfnUpdateInterface, dt);
    UpdateMapAnimation(dt);
    UpdateFade(dt);
    UpdateFeedbackBlur(dt);
    UpdateSceneColor();
    UpdateLightDirection(dt);
    UpdateCutIns(dt);
    UpdateCornerLabel(dt);
    UpdateLetterbox(dt);

    const bool bLive = (m_dwFlags & BTL_LIVE) != 0;
    if (bLive) {
        const bool bTimer = IsLoadTimerRunning();
        for (int n = BT_SCRIPT_OBJ_COUNT - 1; n >= 0; --n) {
            if (!IsPresent(&g_BtObjWork[n]))
                continue;
            // The load timer holds back the actions only; the script blocks still run.
            if (!bTimer)
                UpdateAction(&g_BtObjWork[n]);
            RunScriptBlock(n);
        }
        UpdateMapObjects(dt);
        if (pbFirst && !*pbFirst) {
            // Idle animations start out of step.
            *pbFirst = true;
            const float fSaved = g_fBtFrameTime;
            // Each present object's block runs 0 to 199 extra times at a frame time of 1, so a
            // draw of 120 puts it 120 steps ahead. The real frame time must be restored
            // afterwards, since the blocks below and the later updates share the global.
            g_fBtFrameTime = 1.0f;
            for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n) {
                if (!IsPresent(&g_BtObjWork[n]))
                    continue;
                const DWORD dwTimes = RandomBelow(200);
                for (DWORD i = 0; i < dwTimes; ++i)
                    RunScriptBlock(n);
            }
            g_fBtFrameTime = fSaved;
        }
        // The magic and item blocks need a valid actor, while the control block runs in every live
        // update.
        if (m_nActor >= 0 && m_nActor < BT_OBJ_COUNT) {
            RunScriptBlock(BT_BLOCK_MAGIC);
            RunScriptBlock(BT_BLOCK_ITEM);
        }
        RunScriptBlock(BT_BLOCK_CONTROL);
    }

    UpdateMarkers();
    g_Camera.UpdateMotions();
    g_Camera.Update(false);
    UpdateScreenPositions();
    UpdateEffects(dt);
    UpdateSlowMotion(dt);

    if (bLive) {
        BT_TURN_CALL(g_BtPopupHooks, pfnUpdateGauges, dt);
        UpdateFades();
        UpdateSelectPulse();
        UpdatePopups();
        UpdateEffectColors();
        UpdateSceneDim(dt);
    }
}

// ---- the mode machine ----

void CBattle::UpdateMode()
{
    UpdatePinchBgm(false);
    // A pressed button reserves the member's Z-Break and puts its turn at
    // the head of the AT bar.
    if (!m_bZBreakLock)
        BT_TURN_CALL(g_BtHudHooks, pfnUseZBreak);

    // The handlers choose the next mode by writing m_nMode, which normally takes effect on the
    // next pass. A new turn is the exception and goes straight on to the next actor.
    switch (m_nMode) {
    case BTM_NEW_TURN:
        BtModeNewTurn();
        // Releases the lock set by BtModeJudge, so the Z-Break hook is not called on the pass that
        // opens a turn.
        m_bZBreakLock = 0;
        BtModeNextActor();
        break;
    case BTM_NEXT_ACTOR: BtModeNextActor(); break;
    case BTM_AT_BONUS: BtModeAtBonus(); break;
    case BTM_TURN_START:
        BtModeTurnStart();
        if (m_nMode == BTM_ACTION)
            m_bZBreakLock = 1;
        break;
    case BTM_COMMAND: BtModeCommand(); break;
    case BTM_SUBMENU: BtModeSubMenu(); break;
    case BTM_CURSOR_SETUP: BtModeCursorSetup(); break;
    case BTM_MOVE: BtModeMoveCursor(); break;
    case BTM_TARGET: BtModeTargetCursor(); break;
    case BTM_CHAIN_PARTNER: BtModeChainPartner(); break;
    case BTM_CHAIN_EXEC: BtModeChainExec(); break;
    case BTM_ACTION:
        m_bZBreakLock = 0;
        BtModeAction();
        break;
    case BTM_SETTLE: BtModeActionSettle(); break;
    case BTM_CONDITION_TURNS: BtModeConditionTurns(); break;
    case BTM_CONDITION_DAMAGE: BtModeConditionDamage(); break;
    case BTM_LAST_CRAFT: BtModeLastCraft(); break;
    case BTM_DEATH: BtModeDeath(); break;
    case BTM_DAMAGE_ANIME: BtModeDamageAnime(); break;
    case BTM_JUDGE: BtModeJudge(); break;
    case BTM_TUTORIAL: BT_TURN_CALL(g_BtHudHooks, pfnUpdateTutorial); break;
    default: break;
    }
    // BTM_PASS has no handler: a mode that sets it hands the turn to the judgement, which runs on
    // the next pass.
    if (m_nMode == BTM_PASS) {
        m_nMode = BTM_JUDGE;
        m_nStep = 0;
    }
}

// ---- busy objects and linked HP ----

bool CBattle::IsObjectBusy(const SBtObjWork* pObj, bool bSkipMarked)
{
    // Marked objects can be left out of the wait; BtModeJudge clears the marks at the end of the
    // turn.
    if (bSkipMarked && (pObj->wFlags & BTF_TURN_MARK))
        return false;
    if (pObj->bBusy == 1)
        return true;
    switch (pObj->wActNo) {
    // These action numbers count as idle, but only when bBusy is not 1, since that is tested
    // first.
    case 0: case 6: case 8: case 15: case 20: return false;
    default: return true;
    }
}

bool CBattle::IsAnyObjectBusy(bool bSkipMarked)
{
    for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n) {
        const SBtObjWork* p = &g_BtObjWork[n];
        // Only standing objects count, so one that is absent or knocked out cannot hold up the
        // turn.
        if (IsStanding(p) && IsObjectBusy(p, bSkipMarked))
            return true;
    }
    return false;
}

// Copies HP from each object's link in one pass by index. In a chain where 2 links to 5 and 5 to
// 7, object 2 takes the value 5 had before its own copy, and catches up on the next call.
void CBattle::SyncLinkedHp()
{
    for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n) {
        SBtObjWork* p = &g_BtObjWork[n];
        // The index is checked before the linked record is looked up, so a link outside the table
        // means no link.
        if (!IsPresent(p) || p->wHpLink >= BT_RULE_OBJ_COUNT || !IsPresent(&g_BtObjWork[p->wHpLink]))
            continue;
        const SBtObjWork* pLinked = &g_BtObjWork[p->wHpLink];
        // With 0x2000 the object keeps its own HP until the linked one has bit 0 of byActFlags
        // set, then drops to 0. With 0x0002 alone nothing is copied.
        if (p->wFlags2 & 0x2000) {
            if (pLinked->byActFlags & 0x01)
                p->Status.m_nHP = 0;
        } else if (!(p->wFlags2 & 0x0002)) {
            p->Status.m_nHP = pLinked->Status.m_nHP;
        }
    }
}

// ---- the judgement ----

namespace {

// CP from equipment and quartz at the end of a turn.
void EndOfTurnGains(CBattle& b, SBtObjWork* p)
{
    // The equipment gains add up: 327 and 329 together give 8 CP, and 348 makes it 11.
    if (ObjHasEquip(p, 327))
        b.AddCp(p, 3);
    if (ObjHasEquip(p, 329))
        b.AddCp(p, 5);
    if (ObjHasEquip(p, 348))
        b.AddCp(p, 3);
    if (ObjHasQuartz(p, 748)) {
        const BYTE* pItem = GetItemData(748);
        if (pItem)
            b.ChangeEp(p, ReadWord(pItem + 12), true);
    }
    // Trades 5 EP for 2 CP. It is tested after quartz 748's gain, and is skipped when CP is full
    // or EP is below 5, so no EP is spent for nothing.
    if (ObjHasQuartz(p, 743) && p->Status.m_wCP < p->Status.m_wCPMax && p->Status.m_wEP >= 5) {
        b.ChangeEp(p, -5, true);
        b.AddCp(p, 2);
    }
}

}  // namespace

void CBattle::BtModeJudge()
{
    if (m_wWaitKind == 5)
        return;
    // Only step 0 waits for the objects to come to rest; a later step judges at once.
    if (m_nStep == 0 && IsAnyObjectBusy(false))
        return;
    for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n) {
        g_BtObjWork[n].wFlags &= ~BTF_TURN_MARK;
        ++g_BtObjWork[n].wTurns;
    }

    int nResult = -1;
    // The order sets the priority: a fallen ally outranks an escape, and a party that is down
    // loses even if the enemies are down too.
    if (m_bAllyFell)
        nResult = 4;
    else if (m_bPartyRanAway)
        nResult = 2;
    else if (IsPartyDown())
        nResult = 1;
    else if (AreEnemiesGone())
        nResult = (m_dwFlags & BTL_GONE_IS_8) ? 8 : 0;
    else if (AreEnemiesDown())
        nResult = m_bMarkedDown ? 3 : 0;
    // The limit is read before the count goes up, so this turn is not yet included. Reaching it
    // overrides whatever result was found above.
    const bool bLimit = IsTurnLimitReached();
    ++m_dwTurnCount;
    if (bLimit)
        nResult = 7;

    if (nResult >= 0) {
        m_byResult = static_cast<BYTE>(nResult);
        BT_TURN_CALL(g_BtHudHooks, pfnResetZBreakPanel);
        // BTM_ENDED has no case in UpdateMode; phase 4 takes over on the next pass. The return
        // below skips the charm check and the end-of-turn gains.
        m_nMode = BTM_ENDED;
        m_nStep = 0;
        m_nPhase = 4;
        return;
    }

    for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n) {
        SBtObjWork* p = &g_BtObjWork[n];
        if (!IsPresent(p))
            continue;
        // Charm lasts only while the object it is linked to stands.
        if (FindCondition(p, COND_CHARM)) {
            const SBtObjWork* pLink = BtObj(p->wLinkObj);
            if (!IsStanding(pLink))
                RecoverCondition(p, COND_CHARM);
        }
        RetargetPending(p);
    }
    for (int n = 0; n < BT_GUEST_FIRST; ++n) {
        SBtObjWork* p = &g_BtObjWork[n];
        // Objects from BT_GUEST_FIRST upward gain nothing, nor do members that are knocked out or
        // vanished.
        if (IsStanding(p) && !IsVanishedObj(p))
            EndOfTurnGains(*this, p);
    }
    m_nMode = BTM_NEW_TURN;
    m_nStep = 0;
    m_fTurnTimer = 0.0f;
    m_bZBreakLock = 1;
}
