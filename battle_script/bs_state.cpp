// Battle state, action and object-life commands of action scripts: action
// results and hit reactions, target lists, the battle's words and flags,
// forced commands of scripted battles, objects loaded, cloned and released
// during the battle, and game-state flags.
#include <cstring>

#include "battle/battle_grid.h"
#include "battle_script/at_turn_window.h"
#include "battle_script/bs_load_timer.h"
#include "battle_script/bs_opcode.h"
#include "battle_script/bs_present_text.h"
#include "battle_script/bt_voice.h"
#include "core/debug_log.h"
#include "core/frame_timer.h"
#include "field/map_object.h"
#include "script/game_state.h"
#include "script/script.h"

namespace {

// The answer that ends the slot's turn. Handlers also give it when Commit fails, since the
// operands they read cannot be used.
constexpr int BS_YIELD = 1;

// The objects of selector 252 (every target, in list order).
template <class F>
void ForEachTarget(SBtObjWork* pActing, F&& f)
{
    // The count is read again on each turn, so if f shortens the list the loop ends early. Without
    // an acting object nothing is called.
    for (int i = 0; pActing && i < pActing->byTargetNum && i < BT_TARGET_MAX; ++i)
        if (SBtObjWork* t = BtObj(pActing->wTarget[i]))
            f(t);
}

// Object bytes that name a record: 0-20.
SBtObjWork* ObjByte(BYTE by) { return BtObj(by); }

int OpApplyResult(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& s)
{
    CBsArgs a(s);
    const BYTE bySel = a.U8();
    // Operands are committed before anything is done, so whatever the command sets off finds the
    // cursor already behind it. The other handlers keep the same order.
    if (!a.Commit())
        return BS_YIELD;
    if (!BsNeedActing(pActing, s))
        return 0;
    // Only 252, 255 and 254 have an effect here. Any other selector is read and passed over, even
    // a plain object number.
    if (bySel == 252) {
        ForEachTarget(pActing, [&](SBtObjWork* t) { bt.ApplyActionEffects(pActing, t); });
    } else if (bySel == 255) {
        bt.ApplyActionEffects(pActing, pActing);
    } else if (bySel == 254 && pActing->byTargetCur < pActing->byTargetNum && pActing->byTargetCur < BT_TARGET_MAX) {
        if (SBtObjWork* t = BtObj(pActing->wTarget[pActing->byTargetCur]))
            bt.ApplyActionEffects(pActing, t);
    }
    return 0;
}

int OpDamageAnime(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& s)
{
    CBsArgs a(s);
    // Declarators are evaluated from left to right, so the operands are read in script order.
    // Written as arguments of one call, their order would not be fixed.
    const BYTE bySel = a.U8(), byKind = a.U8();
    const DWORD v = a.U32();
    if (!a.Commit())
        return BS_YIELD;
    auto start = [&](SBtObjWork* t, int nNamed) {
        // Only objects below BT_RULE_OBJ_COUNT can be hit. nNamed is passed separately because t
        // may be null and then has no number to log.
        if (!t || ObjIndex(t) >= BT_RULE_OBJ_COUNT) {
            DebugTrace("damage_anime: chr[%d] is error.", nNamed);
            return;
        }
        bt.StartDamageAnime(t, pActing, byKind, 1, v);
    };
    if (bySel == 252)
        ForEachTarget(pActing, [&](SBtObjWork* t) { start(t, ObjIndex(t)); });
    else
        start(BsResolve(bt, pActing, bySel), bySel);
    return 0;
}

int OpCopyTargets(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& s)
{
    CBsArgs a(s);
    const BYTE byFrom = a.U8(), byTo = a.U8();
    if (!a.Commit())
        return BS_YIELD;
    // Both selectors have to name a single object; with 252 on either side nothing is copied.
    SBtObjWork* pFrom = BsResolve(bt, pActing, byFrom);
    SBtObjWork* pTo = BsResolve(bt, pActing, byTo);
    if (!pFrom || !pTo)
        return 0;
    // The count is limited to the size of the array, and the receiver gets the limited value. Its
    // target cursor is not changed.
    const int n = pFrom->byTargetNum < BT_TARGET_MAX ? pFrom->byTargetNum : BT_TARGET_MAX;
    pTo->byTargetNum = static_cast<BYTE>(n);
    std::copy(pFrom->wTarget, pFrom->wTarget + n, pTo->wTarget);
    pTo->sTargetX = pFrom->sTargetX;
    pTo->sTargetZ = pFrom->sTargetZ;
    return 0;
}

int OpMakeTargetList(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& s)
{
    CBsArgs a(s);
    if (!a.Commit())
        return BS_YIELD;
    if (!BsNeedActing(pActing, s))
        return 0;
    WORD wKind = 0;
    float fSize = 0.0f;
    bt.GetActionRange(pActing, &wKind, &fSize);
    // Range kinds above 9 are built round the stored cell, with -1 in place of an object. The
    // others are built round the first target of the present list, or get -1 when that list is
    // empty.
    if (wKind > 9) {
        const SHORT cell[2] = {pActing->sTargetX, pActing->sTargetZ};
        bt.MakeTargetList(pActing, -1, cell);
    } else {
        bt.MakeTargetList(pActing, pActing->byTargetNum ? pActing->wTarget[0] : -1, nullptr);
    }
    return 0;
}

// Height is ignored, and the square root is left out because only the order matters: dx 3 and dz 4
// give 25.
float GroundDistanceSq(const SBtObjWork* p, const float* from)
{
    const float* q = g_BtChrDisp[ObjIndex(p)].Chr.m_vPos;
    const float dx = q[0] - from[0], dz = q[2] - from[2];
    return dx * dx + dz * dz;
}

// Nearest first; the first of equal distances wins, so their order stays.
void SortTargetsByDistance(SBtObjWork* pActing)
{
    const float* from = g_BtChrDisp[ObjIndex(pActing)].Chr.m_vPos;
    const int n = pActing->byTargetNum < BT_TARGET_MAX ? pActing->byTargetNum : BT_TARGET_MAX;
    WORD sorted[BT_TARGET_MAX];
    bool taken[BT_TARGET_MAX] = {};
    // Each round takes the nearest entry not yet taken. Squared distances of 25, 9 and 9 give the
    // order 1, 2, 0. The result is built in a separate array because wTarget is still being read.
    for (int k = 0; k < n; ++k) {
        int best = -1;
        float fBest = 9999.0f;
        for (int i = 0; i < n; ++i) {
            const SBtObjWork* t = BtObj(pActing->wTarget[i]);
            const float d = t ? GroundDistanceSq(t, from) : 9999.0f;
            // The test for best < 0 accepts the first free entry whatever its distance. Every
            // round therefore finds an index, which the line marking it as taken relies on.
            if (!taken[i] && (best < 0 || d < fBest)) {
                best = i;
                fBest = d;
            }
        }
        taken[best] = true;
        sorted[k] = pActing->wTarget[best];
        DebugTrace("sort %d %d    %d", k, sorted[k], static_cast<int>(fBest));
    }
    std::copy(sorted, sorted + n, pActing->wTarget);
}

int OpSort(CBattle&, SBtObjWork* pActing, SBtScriptSlot& s)
{
    CBsArgs a(s);
    const BYTE byMode = a.U8();
    if (!a.Commit())
        return BS_YIELD;
    // Only mode 0 sorts. For other modes the acting object is not even asked for, so no log line
    // appears.
    if (byMode == 0 && BsNeedActing(pActing, s))
        SortTargetsByDistance(pActing);
    return 0;
}

int OpChainVoice(CBattle&, SBtObjWork* pActing, SBtScriptSlot& s)
{
    CBsArgs a(s);
    // The operand is not used, but it has to be read so that the cursor ends up behind it.
    a.U8();
    if (!a.Commit())
        return BS_YIELD;
    // Afterwards fTimer holds the length of the spoken line in ms, or 0 when nothing was said.
    // Clearing it first keeps an older value from passing for a length.
    s.fTimer = 0.0f;
    int nSound = 0, nMs = 0;
    const char* pszText = nullptr;
    // The acting object is tested first because its wChrId is used for the lookup. A record
    // without text gives neither sound nor balloon.
    if (BsNeedActing(pActing, s) && GetChainVoiceRecord(pActing->wChrId, &nSound, &pszText, &nMs) && pszText) {
        BattleSePlay(static_cast<WORD>(nSound));
        BsOpenBalloon(pActing->pDisp, pszText, static_cast<DWORD>(nMs));
        s.fTimer = static_cast<float>(nMs);
    }
    return 0;
}

int OpActionEnd(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& s)
{
    CBsArgs a(s);
    const BYTE bySel = a.U8();
    if (!a.Commit())
        return BS_YIELD;
    if (SBtObjWork* p = BsResolve(bt, pActing, bySel))
        bt.ResumeAfterHit(p);
    return 0;
}

int OpResetIdle(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& s)
{
    CBsArgs a(s);
    const BYTE bySel = a.U8(), byIdle = a.U8();
    if (!a.Commit())
        return BS_YIELD;
    if (SBtObjWork* p = BsResolve(bt, pActing, bySel))
        bt.ResetToIdle(p, byIdle != 0);
    return 0;
}

int OpCounterAttack(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& s)
{
    CBsArgs a(s);
    const BYTE bySel = a.U8(), bySlot = a.U8();
    if (!a.Commit())
        return BS_YIELD;
    // Counters work only through selector 254, the object at the target cursor. The two limits
    // keep the index inside the list before it is used.
    if (bySel != 254 || !pActing || pActing->byTargetCur >= pActing->byTargetNum ||
        pActing->byTargetCur >= BT_TARGET_MAX)
        return 0;
    SBtObjWork* t = BtObj(pActing->wTarget[pActing->byTargetCur]);
    // One positive answer from any of the four checks is enough to cancel the counter.
    if (!t || bt.IsAttackReflected(pActing, t) || bt.IsArtsReflected(pActing, t) || bt.IsAttackGuarded(pActing, t) ||
        bt.IsArtsGuarded(pActing, t))
        return 0;
    bt.DropKiral(t, ObjIndex(pActing), false, false);
    // Entry 3 of the target's own block runs at once, up to its first yield, before the voice is
    // played. If entry 3 is already its current script, SetObjScript does not start it again.
    StartObjScript(bt, t, 3, 0, bySlot);
    DamageVoice(t, true);
    return 0;
}

// ---- the battle's words ----

// Handlers that read one operand and write one battle word.
template <class T, class Read, class Write>
int SetWord(SBtScriptSlot& s, Read read, Write write)
{
    // The value goes through a local, and write is called only after Commit has succeeded, so a
    // bad read leaves the battle's word unchanged.
    CBsArgs a(s);
    const T v = read(a);
    if (!a.Commit())
        return BS_YIELD;
    write(v);
    return 0;
}

int OpKnockPower(CBattle& bt, SBtObjWork*, SBtScriptSlot& s)
{
    return SetWord<BYTE>(s, [](CBsArgs& a) { return a.U8(); }, [&](BYTE v) { bt.m_byKnockPower = v; });
}

int OpTimeScale(CBattle& bt, SBtObjWork*, SBtScriptSlot& s)
{
    // The operand is in thousandths: 500 sets a scale of 0.5.
    return SetWord<DWORD>(s, [](CBsArgs& a) { return a.U32(); },
                          [&](DWORD v) { bt.m_fTimeScale = static_cast<float>(v) * 0.001f; });
}

int OpBattleFlagSet(CBattle& bt, SBtObjWork*, SBtScriptSlot& s)
{
    // The operand is a mask, so several flags can be set at once. Among them is 0x4000, without
    // which StartControlScript does nothing.
    return SetWord<DWORD>(s, [](CBsArgs& a) { return a.U32(); }, [&](DWORD v) { bt.m_dwFlags |= v; });
}

int OpBattleFlagClear(CBattle& bt, SBtObjWork*, SBtScriptSlot& s)
{
    // Clearing BTL_LIVE here makes RunBattleScripts return at once from its next call on, which
    // halts the scripts it drives.
    return SetWord<DWORD>(s, [](CBsArgs& a) { return a.U32(); }, [&](DWORD v) { bt.m_dwFlags &= ~v; });
}

int OpBattleEnd(CBattle& bt, SBtObjWork*, SBtScriptSlot& s)
{
    return SetWord<BYTE>(s, [](CBsArgs& a) { return a.U8(); }, [&](BYTE v) {
        bt.m_wWaitKind = 0;
        // 255 ends the battle with the result already stored; any other value replaces it.
        if (v != 255)
            bt.m_byResult = v;
        bt.m_nPhase = 10;
        // The step goes back to 0 together with the phase change, since a step number counted in
        // the old phase has no meaning in the new one.
        bt.m_nStep = 0;
    });
}

int OpBattleFinish(CBattle& bt, SBtObjWork*, SBtScriptSlot& s)
{
    CBsArgs a(s);
    const BYTE v = a.U8();
    // A second operand is read only to move past it.
    a.U8();
    if (!a.Commit())
        return BS_YIELD;
    // Unlike in OpBattleEnd, 255 is no special case here and is stored like any other result.
    bt.m_byResult = v;
    bt.m_nMode = 32;
    bt.m_nStep = 0;
    bt.m_nPhase = 4;
    return 0;
}

int OpScriptDamage(CBattle& bt, SBtObjWork*, SBtScriptSlot& s)
{
    return SetWord<WORD>(s, [](CBsArgs& a) { return a.U16(); }, [&](WORD v) { bt.m_dwScriptDamage = v; });
}

int OpForcedActor(CBattle& bt, SBtObjWork*, SBtScriptSlot& s)
{
    // The byte is widened without a sign, so 255 is stored as 255 and not as -1.
    return SetWord<BYTE>(s, [](CBsArgs& a) { return a.U8(); }, [&](BYTE v) { bt.m_dwForcedActor = v; });
}

int OpFrameTimer(CBattle&, SBtObjWork*, SBtScriptSlot& s)
{
    // 0 resumes and 1 pauses; other values are read and ignored.
    return SetWord<BYTE>(s, [](CBsArgs& a) { return a.U8(); }, [](BYTE v) {
        if (v == 0)
            g_FrameTimer.Resume(0);
        else if (v == 1)
            g_FrameTimer.Pause();
    });
}

int OpCraftOption(CBattle& bt, SBtObjWork*, SBtScriptSlot& s)
{
    return SetWord<WORD>(s, [](CBsArgs& a) { return a.U16(); }, [&](WORD v) { bt.m_wCraftOption = v; });
}

int OpSetModeValue(CBattle& bt, SBtObjWork*, SBtScriptSlot& s)
{
    CBsArgs a(s);
    const BYTE byWhich = a.U8();
    const DWORD v = a.U32();
    if (!a.Commit())
        return BS_YIELD;
    // Only the values 1 and 3 select something. The yaw passes through int to keep its sign:
    // 0xFFFFFC18 is -1000 and gives -1.0.
    if (byWhich == 1)
        bt.m_nMode = v;
    else if (byWhich == 3)
        bt.m_fDefaultYaw = static_cast<float>(static_cast<int>(v)) * 0.001f;
    return 0;
}

int OpTurnLimit(CBattle& bt, SBtObjWork*, SBtScriptSlot& s)
{
    return SetWord<DWORD>(s, [](CBsArgs& a) { return a.U32(); }, [&](DWORD v) { bt.m_dwTurnLimit = v; });
}

int OpGlobalFlag(CBattle&, SBtObjWork*, SBtScriptSlot& s)
{
    CBsArgs a(s);
    const BYTE byOp = a.U8();
    const DWORD dwBits = a.U32();
    if (!a.Commit())
        return BS_YIELD;
    // 0 and 1 set and clear bits in the first flag word, 2 and 3 do the same in the second.
    switch (byOp) {
    case 0: g_GameState.m_dwFlags |= dwBits; break;
    case 1: g_GameState.m_dwFlags &= ~dwBits; break;
    case 2: g_GameState.m_dwFlags2 |= dwBits; break;
    case 3: g_GameState.m_dwFlags2 &= ~dwBits; break;
    default: break;
    }
    // Yields even after success, so the script goes on with its next opcode only when the slot is
    // run again.
    return BS_YIELD;
}

int OpScenarioFlag(CBattle&, SBtObjWork*, SBtScriptSlot& s)
{
    CBsArgs a(s);
    const BYTE byOp = a.U8();
    const WORD n = a.U16();
    if (!a.Commit())
        return BS_YIELD;
    if (byOp == 0)
        SetScenarioFlag(n);
    else if (byOp == 1)
        ClearScenarioFlag(n);
    return 0;
}

int OpSystemWork(CBattle&, SBtObjWork*, SBtScriptSlot& s)
{
    CBsArgs a(s);
    const BYTE byIndex = a.U8();
    const WORD v = a.U16();
    if (!a.Commit())
        return BS_YIELD;
    SetSystemWork(byIndex, v);
    return 0;
}

int OpCraftEnd(CBattle&, SBtObjWork*, SBtScriptSlot& s)
{
    return SetWord<BYTE>(s, [](CBsArgs& a) { return a.U8(); }, [](BYTE v) { CraftEnd(v != 0); });
}

int OpMapObjFlags(CBattle&, SBtObjWork*, SBtScriptSlot& s)
{
    CBsArgs a(s);
    const BYTE byOp = a.U8(), n = a.U8();
    // x has two uses: for operations 1 and 2 it is the bit mask, for operation 3 a coordinate in
    // thousandths, where 1500 means 1.5.
    const int x = a.S32(), y = a.S32(), z = a.S32();
    // The last operand has no use here but still takes up four bytes of the script.
    a.U32();
    if (!a.Commit())
        return BS_YIELD;
    // Limited to the array size, so neither the loop nor a single number can reach past
    // g_MapObjects.
    const int nCount = g_wMapObjectCount < MAP_OBJECT_MAX ? g_wMapObjectCount : MAP_OBJECT_MAX;
    // Numbers past the loaded objects name nothing.
    auto flags = [&](auto f) {
        // 255 means all loaded objects and has to be tested before the range check, which would
        // otherwise treat it as an object number.
        if (n == 255) {
            for (int i = 0; i < nCount; ++i)
                f(g_MapObjects[i]);
        } else if (n < nCount) {
            f(g_MapObjects[n]);
        }
    };
    const DWORD dwBits = static_cast<DWORD>(x);
    if (byOp == 1)
        flags([&](SMapObject& o) { o.dwFlags |= dwBits; });
    else if (byOp == 2)
        flags([&](SMapObject& o) { o.dwFlags &= ~dwBits; });
    else if (byOp == 3 && n < nCount)
        g_MapObjects[n].vPos = D3DXVECTOR3(x * 0.001f, y * 0.001f, z * 0.001f);
    return 0;
}

// ---- objects ----

int OpZCraftChip(CBattle&, SBtObjWork* pActing, SBtScriptSlot& s)
{
    CBsArgs a(s);
    const BYTE bySet = a.U8();
    const DWORD dwChip = a.U32();
    const DWORD dwPattern = a.U32();
    if (!a.Commit())
        return BS_YIELD;
    if (BsNeedActing(pActing, s))
        LoadZCraftChip(pActing, bySet, dwChip, dwPattern);
    return 0;
}

int OpZCraftChipReset(CBattle&, SBtObjWork*, SBtScriptSlot& s)
{
    CBsArgs a(s);
    if (!a.Commit())
        return BS_YIELD;
    ResetZCraftChip();
    ResetRebuildZCraftChip();
    return 0;
}

int OpDie(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& s)
{
    CBsArgs a(s);
    if (!a.Commit())
        return BS_YIELD;
    if (!BsNeedActing(pActing, s))
        return 0;
    // Only enemies drop anything, and the drop is made before DieInit begins the object's death.
    if (pActing->wFlags & BTF_ENEMY)
        bt.DropKiral(pActing, pActing->wAttacker, true, true);
    DieInit(pActing);
    return 0;
}

int OpAddAtDelay(CBattle&, SBtObjWork*, SBtScriptSlot& s)
{
    CBsArgs a(s);
    const BYTE byObj = a.U8(), byBase = a.U8();
    if (!a.Commit())
        return BS_YIELD;
    if (byObj < BT_RULE_OBJ_COUNT) {
        // Cleared first so that nothing left of the old value counts toward the new delay.
        g_BtObjWork[byObj].dwAt = 0;
        AddAtDelay(&g_BtObjWork[byObj], byBase);
    }
    return 0;
}

// The magic of entry n of an AI table; false past its end.
bool TableMagic(const SBtActionEntry* pTable, int nSize, int n, WORD* pwMagic)
{
    // n comes from an unsigned word, so only the upper end needs a test. On false, *pwMagic keeps
    // its value.
    if (n >= nSize)
        return false;
    *pwMagic = pTable[n].Id();
    return true;
}

// Leaves a list of exactly one target with the cursor on it, so selector 254 names it straight
// away. With bCell the target's position is stored as the cell too, cut toward zero: 12.7 becomes
// 12.
void TargetOne(SBtObjWork* p, WORD wTarget, bool bCell)
{
    p->wTarget[0] = wTarget;
    p->byTargetNum = 1;
    p->byTargetCur = 0;
    if (bCell && wTarget < BT_OBJ_COUNT) {
        const float* v = g_BtChrDisp[wTarget].Chr.m_vPos;
        p->sTargetX = static_cast<SHORT>(v[0]);
        p->sTargetZ = static_cast<SHORT>(v[2]);
    }
}

int OpForceCommand(CBattle& bt, SBtObjWork*, SBtScriptSlot& s)
{
    CBsArgs a(s);
    const BYTE byObj = a.U8(), byKind = a.U8();
    const WORD c = a.U16(), d = a.U16();
    if (!a.Commit())
        return BS_YIELD;
    SBtObjWork* p = ObjByte(byObj);
    if (!IsPresent(p)) {
        DebugTrace("キャラ[%d]はいません。", byObj);
        // Both refusals stop the script instead of skipping the command, since what follows would
        // rely on an action that was not set.
        s.wFlags &= static_cast<WORD>(~BS_SLOT_RUNNING);
        return BS_YIELD;
    }
    if (bt.m_nActor != byObj) {
        DebugTrace("キャラ[%d]の番ではありません。", byObj);
        s.wFlags &= static_cast<WORD>(~BS_SLOT_RUNNING);
        return BS_YIELD;
    }
    bool bCasting = false;
    WORD wMagic = 0;
    switch (byKind) {
    case 0:
        p->wActType = BTC_ATTACK;
        MakeObjDistanceTable(p, true, true, true);
        bt.SetCamera(6, 500);
        p->wUseMagic = GetAttackMagic(p);
        // For an attack, c is the number of the target, and the stored cell stays as it was.
        TargetOne(p, c, false);
        bt.SetActionType(5, p);
        break;
    case 1:
        p->wUseMagic = 0;
        p->wActType = BTC_MOVE;
        MakeObjDistanceTable(p, true, true, true);
        // Read as signed, a word of 0x8000 or more is negative, so 0xFFFF counts as -1. If either
        // coordinate is negative the goal is the object's present position, which makes it stay
        // where it is.
        if (static_cast<SHORT>(c) < 0 || static_cast<SHORT>(d) < 0) {
            const float* v = g_BtChrDisp[byObj].Chr.m_vPos;
            p->vGoal = D3DXVECTOR3(v[0], v[1], v[2]);
        } else {
            p->vGoal = D3DXVECTOR3(c, 0.0f, d);
        }
        bt.SetActionType(2, p);
        break;
    case 2:
        // c is an index into the object's own table, not a magic number. The lookup comes before
        // any write, so an index past the end leaves the object's command as it was and the script
        // goes on.
        if (!TableMagic(p->MagicUse, BT_MAGIC_ENTRIES, c, &wMagic))
            return 0;
        p->wActType = BTC_ARTS;
        p->wUseMagic = wMagic;
        TargetOne(p, d, true);
        bCasting = true;
        bt.SetActionType(6, p);
        break;
    case 3:
        if (!TableMagic(p->CraftUse, BT_CRAFT_ENTRIES, c, &wMagic))
            return 0;
        p->wActType = BTC_CRAFT;
        p->wUseMagic = wMagic;
        TargetOne(p, d, true);
        // Whether a craft is cast first depends on its cast time, and this picks action type 8 or
        // 9. Arts in case 2 count as casting without such a test.
        bCasting = GetCastTime(p, wMagic) != 0;
        bt.SetActionType(bCasting ? 8 : 9, p);
        break;
    case 4:
        if (!TableMagic(p->ZCraftUse, BT_ZCRAFT_ENTRIES, c, &wMagic))
            return 0;
        p->wActType = BTC_ZCRAFT;
        p->wUseMagic = wMagic;
        TargetOne(p, d, true);
        bt.SetActionType(10, p);
        break;
    case 5:
        // Sets no command type or magic, so the preview below shows those the object already
        // holds.
        bt.SetActionType(11, p);
        break;
    default:
        return 0;
    }
    // Comes last because it takes the command type and magic set above. Unknown kinds and failed
    // lookups return before it, so the turn display keeps its state.
    g_ActTurnWindow.PreviewInit(p, p->wActType, p->wUseMagic, bCasting ? 1 : 0);
    return 0;
}

int OpSetObjDword(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& s)
{
    CBsArgs a(s);
    const BYTE bySel = a.U8(), i = a.U8();
    const DWORD v = a.U32();
    if (!a.Commit())
        return BS_YIELD;
    SBtObjWork* p = BsResolve(bt, pActing, bySel);
    // Indices 12 to 15 stand for dwScriptWork[0] to [3], so 13 writes [1]. Any other index is
    // ignored.
    if (p && i >= 12 && i <= 15)
        p->dwScriptWork[i - 12] = v;
    return 0;
}

int OpSetAtById(CBattle&, SBtObjWork*, SBtScriptSlot& s)
{
    CBsArgs a(s);
    const SHORT sId = a.S16();
    const BYTE v = a.U8();
    if (!a.Commit())
        return BS_YIELD;
    // No early exit: all objects that share the id get the value. The cast makes a negative id
    // match its unsigned form, -1 matching 0xFFFF.
    for (int i = 0; i < BT_RULE_OBJ_COUNT; ++i)
        if (g_BtObjWork[i].wChrId == static_cast<WORD>(sId))
            g_BtObjWork[i].dwAt = v;
    return 0;
}

// Objects 17 and 18 become copies of another object for staged scenes.
void ReinitAsCopy(CBattle& bt, int nTo, int nFrom)
{
    // Both records are cleared first, so whatever is not copied below starts from the cleared
    // state and not from the object that stood here before.
    bt.ClearObjWork(nTo);
    bt.ClearDisp(nTo);
    SBtObjWork& o = g_BtObjWork[nTo];
    const SBtObjWork& f = g_BtObjWork[nFrom];
    SBtChrDisp& d = g_BtChrDisp[nTo];
    const SBtChrDisp& fd = g_BtChrDisp[nFrom];
    o.wFlags = f.wFlags;
    o.wFlags2 = f.wFlags2;
    d.Chr.m_wKind = fd.Chr.m_wKind;
    d.wFlags2 = fd.wFlags2;
    std::memcpy(d.byChipSlot, fd.byChipSlot, sizeof(d.byChipSlot));
    std::memcpy(d.dwChipId, fd.dwChipId, sizeof(d.dwChipId));
    std::memcpy(d.dwPatId, fd.dwPatId, sizeof(d.dwPatId));
    std::memcpy(d.Chr.m_vPos, fd.Chr.m_vPos, sizeof(d.Chr.m_vPos));
    d.vCentreOffset = fd.vCentreOffset;
    std::memcpy(d.Chr.m_vScale, fd.Chr.m_vScale, sizeof(d.Chr.m_vScale));
    std::memcpy(d.Chr.m_vAngle, fd.Chr.m_vAngle, sizeof(d.Chr.m_vAngle));
    d.Chr.m_fDir = fd.Chr.m_fDir;
    o.fDir = f.fDir;
    // This copies the pointers and not the models, so the copy and its source use the same ones.
    std::memcpy(d.pModel, fd.pModel, sizeof(d.pModel));
    d.wModelNo = fd.wModelNo;
    std::memcpy(d.Chr.m_byAnchorX, fd.Chr.m_byAnchorX, sizeof(d.Chr.m_byAnchorX));
    std::memcpy(d.Chr.m_byAnchorY, fd.Chr.m_byAnchorY, sizeof(d.Chr.m_byAnchorY));
    d.byEffectMode = fd.byEffectMode;
    d.nEffectParam = fd.nEffectParam;
    // Objects without a script block of their own can still be copied; the target then keeps the
    // block it has.
    if (nFrom < BT_SCRIPT_OBJ_COUNT) {
        SBtScriptBlock& to = bt.m_ScriptBlock[nTo];
        const SBtScriptBlock& from = bt.m_ScriptBlock[nFrom];
        std::memcpy(to.byData, from.byData, sizeof(to.byData));
        for (int i = 0; i < BT_SCRIPT_SLOTS; ++i) {
            to.Slot[i] = from.Slot[i];
            // A slot's pointers move with its block when it runs there.
            if (from.Slot[i].pBase == from.byData) {
                to.Slot[i].pCursor = to.byData + (from.Slot[i].pCursor - from.byData);
                to.Slot[i].pBase = to.byData;
            }
            // The copy takes over the cursor and stacks but stands still until something starts
            // its slot.
            to.Slot[i].wFlags &= static_cast<WORD>(~BS_SLOT_RUNNING);
        }
    }
    o.byTargetNum = f.byTargetNum;
    o.byTargetCur = f.byTargetCur;
    std::memcpy(o.wTarget, f.wTarget, sizeof(o.wTarget));
}

int OpObjReinit(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& s)
{
    CBsArgs a(s);
    const BYTE byA = a.U8(), byB = a.U8();
    if (!a.Commit())
        return BS_YIELD;
    SBtObjWork* pTo = BsResolve(bt, pActing, byA);
    SBtObjWork* pFrom = BsResolve(bt, pActing, byB);
    // Copying an object onto itself has to be refused, because ReinitAsCopy clears the target
    // before it reads the source.
    if (!pTo || !pFrom || pTo == pFrom)
        return 0;
    const int nTo = ObjIndex(pTo);
    // Only 17 and 18 may be overwritten; any other target is passed over without a log line.
    if (nTo == 17 || nTo == 18)
        ReinitAsCopy(bt, nTo, ObjIndex(pFrom));
    return 0;
}

int OpCasLoadTimer(CBattle&, SBtObjWork*, SBtScriptSlot& s)
{
    CBsArgs a(s);
    const BYTE byOff = a.U8();
    if (!a.Commit())
        return BS_YIELD;
    // The operand is an "off" switch: 0 starts the timer and any other value ends it.
    if (byOff == 0) {
        DebugTrace("cas_load_timer_start");
        g_BattleLoadTimer.TimerBegin();
    } else {
        DebugTrace("cas_load_timer_end");
        g_BattleLoadTimer.TimerEnd();
    }
    return BS_YIELD;
}

int OpCasLoadChr(CBattle& bt, SBtObjWork*, SBtScriptSlot& s)
{
    CBsArgs a(s);
    const BYTE byObj = a.U8();
    const DWORD dwId = a.U32();
    if (!a.Commit())
        return BS_YIELD;
    // The summon templates 19 and 20 are not loaded by scripts.
    if (byObj >= BT_SCRIPT_OBJ_COUNT) {
        DebugTrace("cas_load_chr: Failed");
        return 0;
    }
    // Clearing comes before loading, so after a failed load the object stays cleared and the old
    // one does not come back. The script goes on in both cases.
    bt.ClearDisp(byObj);
    bt.ClearObjWork(byObj);
    if (bt.LoadObjectStatus(dwId, byObj))
        DebugTrace("cas_load_chr: Success %x : dwMSData", dwId);
    else
        DebugTrace("cas_load_chr: Failed");
    return 0;
}

int OpReleaseChr(CBattle& bt, SBtObjWork*, SBtScriptSlot& s)
{
    CBsArgs a(s);
    const BYTE byObj = a.U8();
    if (!a.Commit())
        return BS_YIELD;
    // The same limit as for loading: higher numbers are left alone without a log line.
    if (byObj < BT_SCRIPT_OBJ_COUNT) {
        bt.ReleaseChrWork(byObj);
        ReleaseBtObjWork(byObj);
    }
    return 0;
}

}  // namespace

void InstallBsStateCommands()
{
    // The numbers are the opcode bytes in the script data, so changing one alters what existing
    // scripts do. Opcode 0 cannot be used, as the runner takes it for the end of a script.
    BsSetHandler(28, OpApplyResult);
    BsSetHandler(29, OpDamageAnime);
    BsSetHandler(87, OpCopyTargets);
    BsSetHandler(88, OpKnockPower);
    BsSetHandler(89, OpSystemWork);
    BsSetHandler(97, OpTimeScale);
    BsSetHandler(106, OpZCraftChip);
    BsSetHandler(107, OpZCraftChipReset);
    BsSetHandler(108, OpDie);
    BsSetHandler(109, OpBattleFlagSet);
    BsSetHandler(110, OpBattleFlagClear);
    BsSetHandler(111, OpAddAtDelay);
    BsSetHandler(112, OpForceCommand);
    BsSetHandler(115, OpBattleEnd);
    BsSetHandler(116, OpBattleFinish);
    BsSetHandler(117, OpScriptDamage);
    BsSetHandler(118, OpForcedActor);
    BsSetHandler(120, OpFrameTimer);
    BsSetHandler(122, OpCraftEnd);
    BsSetHandler(123, OpCraftOption);
    BsSetHandler(125, OpSetModeValue);
    BsSetHandler(130, OpMakeTargetList);
    BsSetHandler(131, OpSort);
    BsSetHandler(133, OpSetObjDword);
    BsSetHandler(135, OpSetAtById);
    BsSetHandler(138, OpObjReinit);
    BsSetHandler(144, OpChainVoice);
    BsSetHandler(154, OpTurnLimit);
    BsSetHandler(156, OpActionEnd);
    BsSetHandler(158, OpCasLoadTimer);
    BsSetHandler(159, OpGlobalFlag);
    BsSetHandler(161, OpCasLoadChr);
    BsSetHandler(162, OpReleaseChr);
    BsSetHandler(163, OpResetIdle);
    BsSetHandler(168, OpCounterAttack);
    BsSetHandler(175, OpMapObjFlags);
    BsSetHandler(177, OpScenarioFlag);
}
