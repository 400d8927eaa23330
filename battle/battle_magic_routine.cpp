// The per-magic routines and their table: walking up and striking, arts
// and crafts played by the object's action scripts, Z-Crafts, and the
// actions that bring a prepared object onto the field (replacement, split,
// summon).
#include "battle/battle_magic_routine.h"

#include <algorithm>
#include <array>

#include "battle/battle.h"
#include "battle/battle_grid.h"
#include "battle/battle_hooks.h"
#include "battle/battle_placeholders.h"
#include "core/debug_log.h"
#include "field/camera.h"
#include "field/field_chr.h"
#include "script/chr_status.h"
#include "script/data_table.h"
#include "script/party.h"

namespace {

// Plays battle actions as small state machines. A table turns a magic number into a routine, and
// that routine has to be called again and again on the acting object; each call moves the object's
// wActCount on as far as scripts, camera motions and timers allow, until it holds 100. Progress
// lives in the object, not in the routines, so a step often falls through to the next and finds
// its script still busy. Where hits are rolled, that comes before the script starts. The routines
// that bring in an object work on the one named by wSummonObj and end with a shared 500 ms pause.
constexpr WORD STEP_END = 100;
constexpr WORD SCRIPT_APPEAR = 0, SCRIPT_IDLE = 1, SCRIPT_WALK = 2, SCRIPT_ATTACK = 5, SCRIPT_APPROACH = 10;
constexpr int SLOT_ALL = 255;
constexpr int CRAFT_SCRIPT_FIRST = 16;
constexpr int ZCRAFT_SCRIPT_FIRST = 26;

// Indexed by character number; a craft's distance from its character's base picks the script. The
// order must not change. Bases 390 and 395 have room for just 5 numbers before the next base.
constexpr int kCraftBase[] = {150, 160, 170, 180, 190, 200, 210, 220, 310, 320,
                              330, 340, 350, 360, 370, 380, 390, 395, 400};
// The same scheme for Z-Crafts: the bases lie 5 apart up to character 8 (270), then 2 apart.
constexpr int kZCraftBase[] = {230, 235, 240, 245, 250, 255, 260, 265,
                               270, 272, 274, 276, 278, 280, 282, 284};

// Built once at start-up. The array begins as all null, and fill includes both ends, so the
// numbers left without a routine are 0, 3, 4, 6, 8, 300-302, 305-307 and 309. MagScriptWalk has no
// number here and must be called directly.
const std::array<MagRoutine, BT_MAGIC_ROUTINES> kRoutines = [] {
    std::array<MagRoutine, BT_MAGIC_ROUTINES> t{};
    auto fill = [&t](int first, int last, MagRoutine f) {
        for (int n = first; n <= last; ++n)
            t[n] = f;
    };
    fill(1, 2, MagScriptAttack);
    t[5] = MagScript5;
    t[7] = MagScript7;
    t[9] = MagScriptAttack;
    fill(10, 131, MagScript0);
    fill(132, 229, MagScriptCraft);
    fill(230, 299, MagScriptZCraft);
    t[303] = MagScript303;
    t[304] = MagScript304;
    t[308] = MagScript308;
    fill(310, 409, MagScriptCraft);
    return t;
}();

int Index(const SBtObjWork* p) { return ObjIndex(p); }
WORD& Step(SBtObjWork* p) { return p->wActCount; }
// An empty target list gives BT_NONE, so a stale wTarget[0] is not used.
int FirstTarget(const SBtObjWork* p) { return p->byTargetNum ? p->wTarget[0] : BT_NONE; }
WORD& Kind(const SBtObjWork* p) { return p->pDisp->Chr.m_wKind; }

void Start(const SBtObjWork* p, int nEntry) { g_Battle.StartObjScript(Index(p), nEntry); }

// Stops all slots of the object first, so a looping walk or idle script does not run on beside the
// new one. Start leaves the running scripts alone.
void Restart(const SBtObjWork* p, int nEntry)
{
    g_Battle.StopScript(Index(p), SLOT_ALL);
    g_Battle.StartObjScript(Index(p), nEntry);
}

// Looks at slot 0 only, while BlockIdle needs all slots of the block to be idle. Waiting on the
// wrong one either ends an action early or hangs on a side script that loops.
bool SlotIdle(const SBtObjWork* p) { return g_Battle.IsScriptIdle(Index(p), 0); }
bool BlockIdle(int nBlock) { return g_Battle.IsScriptIdle(nBlock, SLOT_ALL); }
// Polled in step 2 of the summoning routines: the object's own script gives mark 2 when the
// newcomer should show. A script without that mark keeps the routine in step 2.
bool MarkTwo(SBtObjWork* p) { return g_Battle.PopScriptMark(p, Index(p), -1, 2); }

void Finish(SBtObjWork* p, bool bIdleScript)
{
    if (bIdleScript)
        Start(p, SCRIPT_IDLE);
    Step(p) = STEP_END;
}

// An action that has nothing to play still has to end.
void EndUnplayable(SBtObjWork* p, const char* pszWhat)
{
    DebugPrintf("%s: chr[%d] (character %d) magic %d has no script\n", pszWhat, Index(p), p->wChrId, p->wUseMagic);
    Step(p) = STEP_END;
}

D3DXVECTOR3 AimAt(const SBtObjWork* p)
{
    const float* v = p->pDisp->Chr.m_vPos;
    const float* o = p->pDisp->Chr.m_vOffset;
    return D3DXVECTOR3(v[0] + o[0], v[1] + o[1], v[2] + o[2]);
}

// A prepared object joins the turn order in the settle state.
void JoinTurnOrder(SBtObjWork* p, DWORD dwDelayBase)
{
    // Cleared first so that the delay is not added to a value left from an earlier use.
    p->dwAt = 0;
    AddAtDelay(p, dwDelayBase);
    g_Battle.SetActionType(24, p);
    BtAddToAtBar(Index(p));
}

// The turn-order entry goes first, while the object's work still exists; the other way round the
// bar would for a moment name a released object.
void Leave(int n)
{
    BtRemoveFromAtBar(n);
    ReleaseBtObjWork(n);
}

// The object a summon brings in; null (and the routine ended) when it names
// nothing or the caster itself.
SBtObjWork* SummonedObj(SBtObjWork* pObj, const char* pszWhat)
{
    SBtObjWork* p = BtObj(pObj->wSummonObj);
    // A summon that named its caster would be fatal in MagScript303, which releases the caster at
    // the end and so would remove the object it had just brought in.
    if (!p || p == pObj) {
        EndUnplayable(pObj, pszWhat);
        return nullptr;
    }
    return p;
}

// The summoned object comes into view and takes its turns.
void Appear(SBtObjWork* p, int nFadeMs)
{
    // With a fade of 0, as MagScript303 passes, nothing waits for the fade; MagScript308 passes
    // 1000 and polls IsChrFadeDone before it goes on.
    Start(p, SCRIPT_APPEAR);
    Start(p, SCRIPT_IDLE);
    FadeInChr(p->pDisp->Chr, nFadeMs);
    Kind(p) &= static_cast<WORD>(~BTD_HIDDEN);
    JoinTurnOrder(p, 20);
}

// The routine's closing pause: step 5 ends it 500 ms later.
void BeginClosingPause(SBtObjWork* pObj)
{
    // The callers fall through into step 5 in the same call, so the timer must be set here before
    // it is first tested.
    SetActionTimer(pObj, 500);
    Step(pObj) = 5;
}

} // namespace

MagRoutine GetMagicRoutine(int n) { return n >= 0 && n < BT_MAGIC_ROUTINES ? kRoutines[n] : nullptr; }

// Gives the distance from the character's base, counted from script 16: a mapped craft 152 of
// character 0 gives 152 - 150 + 16 = 18. Characters 0 to 18 have a base.
int GetCraftScriptNo(const SBtObjWork* p, int nCraft)
{
    const int c = p->wChrId;
    if (c < 0 || c >= static_cast<int>(std::size(kCraftBase)))
        return -1;
    // Character 2 with the second face has its crafts 8 numbers higher: 180 becomes 172, and 172 -
    // 170 + 16 = 18.
    const int v = (c == 2 && CheckAltFace2()) ? nCraft - 8 : MapCraftId(c, nCraft);
    return v - kCraftBase[c] + CRAFT_SCRIPT_FIRST;
}

int GetZCraftScriptNo(const SBtObjWork* p, int nCraft)
{
    const int c = p->wChrId;
    if (c < 0 || c >= static_cast<int>(std::size(kZCraftBase)))
        return -1;
    // These fixed cases must come before the general formula, which could give other scripts. By
    // plain distance, craft 283 of character 14 would be 283 - 280 + 26 = 29 and craft 299 of
    // character 8 would be 55, not 27 and 28.
    if ((c == 2 && nCraft == 242 && CheckAltFace2()) )
        return 26;
    if (c == 8 && nCraft == 299)
        return 28;
    if ((c == 14 && nCraft == 283) || (c == 10 && nCraft == 275) || (c == 11 && nCraft == 277))
        return 27;
    return MapZCraftId(c, nCraft) - kZCraftBase[c] + ZCRAFT_SCRIPT_FIRST;
}

// ---- arts and plain actions ----

void MagScript0(SBtObjWork* pObj)
{
    switch (Step(pObj)) {
    case 1:
        SetActionTimer(pObj, 500);
        Step(pObj) = 2;
        return;
    case 2:
        if (!IsActionTimeUp(pObj))
            return;
        g_Battle.SetCamera(9, 500);
        Restart(pObj, pObj->byActScp);
        Step(pObj) = 3;
        [[fallthrough]];
    case 3:
        // Waits for the magic block as well as the caster, since the art's own scripts can outlast
        // the caster's.
        if (!BlockIdle(BT_BLOCK_MAGIC) || !BlockIdle(Index(pObj)))
            return;
        DebugTrace("MagScript0 ----- END \n");
        Finish(pObj, true);
        return;
    default:
        return;
    }
}

void MagScriptAttack(SBtObjWork* pObj)
{
    CBattle& b = g_Battle;
    // A non-zero byte is the number of a script that replaces the whole walk-up: the object plays
    // it where it stands, and the camera is left alone.
    const BYTE byScript = pObj->AttackEntry.byData[5];
    if (byScript != 0) {
        if (Step(pObj) == 1) {
            b.RollHits(pObj);
            Start(pObj, byScript);
            Step(pObj) = 2;
        } else if (Step(pObj) == 2 && SlotIdle(pObj)) {
            Finish(pObj, true);
        }
        return;
    }
    switch (Step(pObj)) {
    // Steps 1 and 2 do no work of their own, so the routine can be entered at 1, 2 or 3.
    case 1:
    case 2:
        Step(pObj) = 3;
        [[fallthrough]];
    case 3: {
        WORD wKind = 0;
        float fSize = 0.0f;
        b.GetActionRange(pObj, &wKind, &fSize);
        if (wKind == 4 || wKind == 5 || wKind == 13 || wKind == 14) {
            // It strikes from where it stands.
            Step(pObj) = 5;
            // Returns instead of falling through, so the blow itself starts on the next call.
            return;
        }
        // The old camera motions and targets are dropped before the walker becomes the one target;
        // otherwise the fit would still take in the earlier ones.
        Restart(pObj, SCRIPT_WALK);
        g_Camera.StopMotions();
        g_Camera.ResetTargets();
        g_Camera.AddTarget(static_cast<WORD>(Index(pObj)), "", 0.0f);
        g_Camera.FitTargetsOver(100, 1.0f, 1.2f);
        b.SetWalkToTarget(pObj, -1.0f, true);
        Step(pObj) = 4;
        return;
    }
    case 4:
        // Each call moves the walker one step; step 5 must wait for arrival, as facing is worked
        // out from the final position.
        if (!b.StepWalkToTarget(pObj))
            return;
        Step(pObj) = 5;
        [[fallthrough]];
    case 5:
        b.FaceObject(pObj, FirstTarget(pObj), false);
        b.RollHits(pObj);
        Start(pObj, SCRIPT_ATTACK);
        Step(pObj) = 6;
        [[fallthrough]];
    case 6:
        if (!SlotIdle(pObj))
            return;
        Finish(pObj, true);
        g_Camera.StopFollow();
        return;
    default:
        return;
    }
}

void MagScriptCraft(SBtObjWork* pObj)
{
    CBattle& b = g_Battle;
    switch (Step(pObj)) {
    case 1:
        b.SetCamera(6, 500);
        Step(pObj) = 2;
        return;
    case 2: {
        if (!g_Camera.IsMotionDone(255))
            return;
        // Looked up before RollHits, so a craft without a script ends without rolling hits.
        const int s = GetCraftScriptNo(pObj, pObj->wUseMagic);
        if (s < 0) {
            EndUnplayable(pObj, "MagScriptCraft");
            return;
        }
        b.RollHits(pObj);
        // Only slot 0 is stopped, unlike Restart, so scripts in the object's other slots keep
        // running through the craft.
        b.StopScript(Index(pObj), 0);
        Start(pObj, s);
        Step(pObj) = 4;
        [[fallthrough]];
    }
    case 4:
        if (!SlotIdle(pObj))
            return;
        Finish(pObj, true);
        b.m_sCameraType = -1;
        return;
    default:
        return;
    }
}

void MagScriptZCraft(SBtObjWork* pObj)
{
    // Two ifs instead of a switch let the first call both start the script and test it. No hits
    // are rolled and no idle script is started here, unlike in MagScriptCraft.
    if (Step(pObj) == 1) {
        const int s = GetZCraftScriptNo(pObj, pObj->wUseMagic);
        if (s < 0) {
            EndUnplayable(pObj, "MagScriptZCraft");
            return;
        }
        Restart(pObj, s);
        Step(pObj) = 2;
    }
    if (Step(pObj) == 2 && SlotIdle(pObj))
        Step(pObj) = STEP_END;
}

void MagScript5(SBtObjWork* pObj)
{
    if (Step(pObj) == 1) {
        // The script waits for the running camera motion; StopMotions before this test would cut
        // it short.
        if (!g_Camera.IsMotionDone(255))
            return;
        g_Camera.StopMotions();
        BtEndEffect(&pObj->hMarker);
        g_Battle.RollHits(pObj);
        Restart(pObj, pObj->byActScp);
        Step(pObj) = 4;
    }
    if (Step(pObj) == 4 && SlotIdle(pObj)) {
        Finish(pObj, true);
        g_Battle.m_sCameraType = -1;
    }
}

void MagScript7(SBtObjWork* pObj)
{
    if (Step(pObj) == 1) {
        Restart(pObj, pObj->byActScp);
        Step(pObj) = 2;
    }
    if (Step(pObj) == 2 && SlotIdle(pObj))
        Step(pObj) = STEP_END;
}

void MagScriptWalk(SBtObjWork* pObj)
{
    CBattle& b = g_Battle;
    // Starts at step 3; at 1 or 2 the routine does nothing, so the caller must set the step
    // itself.
    switch (Step(pObj)) {
    case 3:
        // The distances are rebuilt before the walk is aimed, so the route fits where the objects
        // stand now.
        MakeObjDistanceTable(pObj, true, true, true);
        Restart(pObj, SCRIPT_WALK);
        b.SetWalkToTarget(pObj, -1.0f, true);
        g_Camera.FollowActor(static_cast<WORD>(Index(pObj)));
        Step(pObj) = 4;
        return;
    case 4:
        if (!b.StepWalkToTarget(pObj))
            return;
        b.FaceObject(pObj, FirstTarget(pObj), false);
        g_Camera.StopFollow();
        Restart(pObj, SCRIPT_APPROACH);
        Step(pObj) = 6;
        [[fallthrough]];
    case 6:
        if (!BlockIdle(Index(pObj)))
            return;
        Finish(pObj, true);
        return;
    default:
        return;
    }
}

// ---- objects brought onto the field ----

void MagScript303(SBtObjWork* pObj)
{
    CBattle& b = g_Battle;
    // Looked up afresh on each call; if the object is gone midway, the routine ends instead of
    // using it.
    SBtObjWork* p = SummonedObj(pObj, "MagScript303");
    if (!p)
        return;
    switch (Step(pObj)) {
    case 1: {
        const float* v = pObj->pDisp->Chr.m_vPos;
        // The area is centred on the caster's own position. The cast drops the fraction: 7.9
        // becomes 7.
        pObj->sTargetX = static_cast<SHORT>(v[0]);
        pObj->sTargetZ = static_cast<SHORT>(v[2]);
        const SHORT cell[2] = {pObj->sTargetX, pObj->sTargetZ};
        b.MakeTargetList(pObj, -1, cell);
        for (int i = 0; i < pObj->byTargetNum && i < BT_TARGET_MAX; ++i)
            if (SBtObjWork* t = BtObj(pObj->wTarget[i]))
                b.ResetToIdle(t, true);
        p->wFlags &= static_cast<WORD>(~BTF_ABSENT);
        Restart(pObj, pObj->byActScp);
        Step(pObj) = 2;
        [[fallthrough]];
    }
    case 2:
        if (!MarkTwo(pObj))
            return;
        p->wFlags &= static_cast<WORD>(~BTF_ABSENT);
        Appear(p, 0);
        // The targets give way; the caster goes last, when its script is done.
        for (int i = 0; i < pObj->byTargetNum && i < BT_TARGET_MAX; ++i) {
            const int t = pObj->wTarget[i];
            // The caster must stay because step 4 still waits for its script, and the newcomer is
            // spared even if it is in the list.
            if (BtObj(t) && t != Index(pObj) && t != Index(p))
                Leave(t);
        }
        g_Camera.TargetTo(AimAt(p), 500, 0);
        Step(pObj) = 4;
        [[fallthrough]];
    case 4:
        if (!SlotIdle(pObj))
            return;
        BeginClosingPause(pObj);
        [[fallthrough]];
    case 5:
        if (!IsActionTimeUp(pObj))
            return;
        // The release comes before the final step, so the counter reads 100 whatever the release
        // does to it.
        Leave(Index(pObj));
        Step(pObj) = STEP_END;
        return;
    default:
        return;
    }
}

void MagScript304(SBtObjWork* pObj)
{
    CBattle& b = g_Battle;
    const int c = pObj->wSummonObj;
    // The slot is wiped and loaded anew below, so it must lie in the enemy range and must not be
    // the caster's.
    SBtObjWork* pc = c >= BT_ENEMY_FIRST && c < BT_RULE_OBJ_COUNT && c != Index(pObj) ? BtObj(c) : nullptr;
    if (!pc) {
        EndUnplayable(pObj, "MagScript304");
        return;
    }
    switch (Step(pObj)) {
    case 1:
        Restart(pObj, pObj->byActScp);
        Step(pObj) = 2;
        [[fallthrough]];
    case 2: {
        if (!MarkTwo(pObj))
            return;
        // Both clears and the load must come before the copies below, which they would otherwise
        // overwrite.
        b.ClearDisp(c);
        b.ClearObjWork(c);
        b.LoadObjectStatus(pObj->dwStatusId, c);
        SBtChrDisp& d = *pc->pDisp;
        const SBtChrDisp& s = *pObj->pDisp;
        std::copy(std::begin(s.Chr.m_vPos), std::end(s.Chr.m_vPos), d.Chr.m_vPos);
        d.Chr.m_wKind = s.Chr.m_wKind;
        d.wFlags2 = s.wFlags2;
        pc->wFlags = pObj->wFlags;
        pc->wFlags2 = pObj->wFlags2;
        const BYTE* rec = GetBattleMagicData(pObj, pObj->wUseMagic);
        const WORD wShare = ReadWord(rec + 26);
        SChrStatus& a = pObj->Status;
        // Word 26 of the record sets the share. 0 halves the caster and gives the clone the same:
        // 901 of 1500 HP becomes 450 of 750 for both, and never less than 1. 1 copies the values
        // unhalved; other values keep what LoadObjectStatus gave.
        if (wShare == 0) {
            a.m_nMaxHP = std::max(1, a.m_nMaxHP / 2);
            a.m_nHP = std::max(1, a.m_nHP / 2);
            a.m_wMaxEP = static_cast<WORD>(std::max(1, a.m_wMaxEP / 2));
            a.m_wEP = static_cast<WORD>(std::max(1, a.m_wEP / 2));
        }
        if (wShare == 0 || wShare == 1) {
            pc->Status.m_nMaxHP = a.m_nMaxHP;
            pc->Status.m_nHP = a.m_nHP;
            pc->Status.m_wMaxEP = a.m_wMaxEP;
            pc->Status.m_wEP = a.m_wEP;
        }
        // A clone is worth a third of the experience and drops nothing.
        pc->Status.m_dwExp /= 3;
        std::fill(std::begin(pc->byKiralDrop), std::end(pc->byKiralDrop), BYTE{0});
        std::fill(std::begin(pc->wDropItem), std::end(pc->wDropItem), WORD{0});
        // A negative delay is raised to 0 first, as the cast to DWORD would turn -1 into
        // 4294967295.
        JoinTurnOrder(pc, static_cast<DWORD>(std::max<int>(ReadShort(rec + 14), 0)));
        b.StartObjScript(c, SCRIPT_APPEAR, 0, 1);
        Start(pc, SCRIPT_WALK);
        // The clone starts on the caster's own position, and the caster carries this flag until
        // the clone has walked off and the script is done.
        Kind(pObj) |= BTD_VANISHED;
        const D3DXVECTOR3 cell(pObj->sTargetX, 0.0f, pObj->sTargetZ);
        b.SetWalkTo(pc, &cell);
        Step(pObj) = 4;
        [[fallthrough]];
    }
    case 4:
        // StepWalk stands first so that the clone moves on every call, even while the caster's
        // script still plays.
        if (!b.StepWalk(pc) || !SlotIdle(pObj))
            return;
        Kind(pObj) &= static_cast<WORD>(~BTD_VANISHED);
        Start(pc, SCRIPT_IDLE);
        Start(pObj, SCRIPT_IDLE);
        BeginClosingPause(pObj);
        [[fallthrough]];
    case 5:
        if (IsActionTimeUp(pObj))
            Step(pObj) = STEP_END;
        return;
    default:
        return;
    }
}

void MagScript308(SBtObjWork* pObj)
{
    SBtObjWork* p = SummonedObj(pObj, "MagScript308");
    if (!p)
        return;
    // Script 1 is the idle script, which is no summoning gesture to wait for: with it the routine
    // waits for neither the mark nor the script's end, just one call and the fade.
    const bool bNoMark = pObj->byActScp == 1;
    switch (Step(pObj)) {
    case 1:
        Restart(pObj, pObj->byActScp);
        Step(pObj) = 2;
        if (bNoMark)
            return;
        [[fallthrough]];
    case 2: {
        if (!bNoMark && !MarkTwo(pObj))
            return;
        Appear(p, 1000);
        if (ReadWord(GetBattleMagicData(pObj, pObj->wUseMagic) + 26) != 0) {
            // Bound to its summoner: it goes down with it and is not needed to win.
            p->wMaster = static_cast<WORD>(Index(pObj));
            p->wFlags2 |= BTF2_NOT_NEEDED;
        }
        g_Camera.TargetTo(AimAt(p), 500, 0);
        Step(pObj) = 4;
        [[fallthrough]];
    }
    case 4:
        if (!IsChrFadeDone(p->pDisp->Chr) || !(bNoMark || SlotIdle(pObj)))
            return;
        BeginClosingPause(pObj);
        [[fallthrough]];
    case 5:
        if (IsActionTimeUp(pObj))
            Step(pObj) = STEP_END;
        return;
    default:
        return;
    }
}
