// The AI turn of an object the player does not command: the decision order
// of its AI type, the walkers over its magic-use, craft and Z-Craft tables,
// attack, move, run-away, idle and wait; charmed turns, continued casts,
// reserved Z-Breaks and the reactions after a hit.
#include <cstdlib>

#include "battle/battle_ai.h"
#include "battle/battle_grid.h"
#include "battle/battle_hooks.h"
#include "core/debug_log.h"
#include "core/sound_effect.h"
#include "script/data_table.h"
#include "script/game_state.h"

namespace {

enum class Table { Magic, Craft, ZCraft };

struct TableRule {
    DWORD dwBlock;            // condition that forbids the table
    WORD wCommand;
    int nCount;
    bool bTwoStep;
};

SBtActionEntry* TableOf(SBtObjWork* p, Table t)
{
    switch (t) {
    case Table::Magic: return p->MagicUse;
    case Table::Craft: return p->CraftUse;
    default: return p->ZCraftUse;
    }
}

TableRule RuleOfTable(Table t)
{
    // The conditions 0x10 and 0x40 lock whole tables: the first stops magic, the second both
    // crafts and Z-Crafts. ThinkAttack tests 0x40 as well.
    switch (t) {
    case Table::Magic: return {0x10, BTC_ARTS, BT_MAGIC_ENTRIES, false};
    case Table::Craft: return {0x40, BTC_CRAFT, BT_CRAFT_ENTRIES, true};
    default: return {0x40, BTC_ZCRAFT, BT_ZCRAFT_ENTRIES, true};
    }
}

bool IsCasting(const SBtObjWork* p) { return p->wActNo == ACT_ARTS_CAST || p->wActNo == ACT_CRAFT_CAST; }

// Command, magic, table index and both script numbers from an entry.
void TakeEntry(SBtObjWork* p, WORD wCommand, const SBtActionEntry* e, WORD wIndex)
{
    p->wActType = wCommand;
    p->wUseMagic = AiMagic(e);
    // The index lets a later step find the entry again; EnemyThinkZBreak uses it to rebuild a
    // reserved Z-Craft.
    p->wTableIndex = wIndex;
    p->wCurMagic = AiMagic(e);
    p->byCastScp = AiCastScp(e);
    p->byActScp = AiActScp(e);
}

// The threshold of the HP triggers: the single-precision hundredth applied
// to the product, then truncated.
DWORD HpThreshold(DWORD dwMaxHp, DWORD dwPercent)
{
    // The factor 0.01f lies slightly below a hundredth, so an exact product is cut down by one: 30
    // percent of 1000 gives 299, and an object with 300 HP does not yet meet the trigger.
    // Whole-number division would give 300, so the two forms cannot be swapped freely.
    const double d = static_cast<double>(dwMaxHp) * static_cast<double>(dwPercent) * static_cast<double>(0.01f);
    // A percentage from the data far above 100 covers any HP.
    return d >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<DWORD>(d);
}

DWORD Hp(const SBtObjWork* p) { return static_cast<DWORD>(p->Status.m_nHP); }
DWORD MaxHp(const SBtObjWork* p) { return static_cast<DWORD>(p->Status.m_nMaxHP); }

// An object without the party flag counts the party as its opponents, even if it has no enemy flag
// either.
WORD OpponentBit(const SBtObjWork* p) { return (p->wFlags & BTF_PARTY) ? BTF_ENEMY : BTF_PARTY; }

// Some present opponent among 0..15 passes the test.
template <class F> bool AnyOpponent(const SBtObjWork* p, F test)
{
    const WORD wBit = OpponentBit(p);
    for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n) {
        const SBtObjWork* o = &g_BtObjWork[n];
        if (IsPresent(o) && (o->wFlags & wBit) && test(o))
            return true;
    }
    return false;
}

template <class F> const SBtObjWork* FirstCandidate(F test)
{
    // The list belongs to g_Battle and holds the result of the latest target selection, so
    // PickAutoTarget has to run before this is used.
    for (int i = 0; i < g_Battle.m_sCandidateCount; ++i)
        if (test(g_Battle.m_pCandidate[i]))
            return g_Battle.m_pCandidate[i];
    return nullptr;
}

// A walker over one of the three tables: the first entry that passes wins.
bool ThinkTable(SBtObjWork* p, Table t)
{
    const TableRule r = RuleOfTable(t);
    // The condition locks the whole table before an entry is touched, so a blocked object keeps
    // its current command and magic.
    if (FindCondition(p, r.dwBlock))
        return false;
    SBtActionEntry* table = TableOf(p, t);
    for (int i = 0; i < r.nCount; ++i) {
        SBtActionEntry* e = &table[i];
        // The entry is written into the object before it is tested, because CheckAiTrigger selects
        // candidates by p->wActType. If no entry passes, the fields of the last one stay behind,
        // and the next thinker has to set its own.
        TakeEntry(p, r.wCommand, e, static_cast<WORD>(i));
        if (t == Table::Magic) {
            // While a magic entry is being tested the scripts are 6 and 7. The entry's own numbers
            // come back once a target is found.
            p->byCastScp = 6;
            p->byActScp = 7;
        }
        // Enemies use magic without a cost test; for crafts and Z-Crafts the cost is tested on
        // both sides.
        const bool bCost = t != Table::Magic || !(p->wFlags & BTF_ENEMY);
        if (bCost && !g_Battle.HasCostPoints(p, r.wCommand, AiMagic(e)))
            continue;
        if (!CheckAiTrigger(p, e))
            continue;
        WORD wMagic = AiMagic(e);
        // A trigger 9 entry needs two turns. Without the mark from last turn the preparing magic
        // is used in its place; CheckAiTrigger has by then set the mark in event byte 0, and after
        // the history shift the next turn finds it in byte 1 and uses the real magic.
        if (r.bTwoStep && AiTrigger(e) == 9 && !(EventByte(p, 1) & EVT_PREPARED))
            wMagic = AI_MAGIC_PREPARE;
        p->wActType = r.wCommand;
        p->wUseMagic = wMagic;
        // An entry without a target does not end the walk; the next entry is tried.
        if (!g_Battle.DecideActionTarget(p, AiRule(e), wMagic, r.wCommand, e))
            continue;
        p->wCurMagic = wMagic;
        p->byCastScp = AiCastScp(e);
        p->byActScp = AiActScp(e);
        const BYTE* rec = GetBattleMagicData(p, wMagic);
        const WORD wCast = ReadWord(rec + 12);
        WORD wState;
        bool bMark;
        switch (t) {
        case Table::Magic:
            DebugTrace("ThinkMagic \n");
            DebugTrace("使用技　魔法番号[%d] 詠唱時間[%d] 詠唱ｱﾆﾒ[%d]\n", wMagic, wCast, p->byCastScp);
            wState = ACT_ARTS_CAST;
            bMark = true;
            break;
        case Table::Craft:
            DebugTrace("ThinkCraft\n");
            DebugTrace("使用技　魔法番号[%d] 詠唱時間[%d]\n", wMagic, wCast);
            // A craft whose record has cast time 0 runs at once, otherwise it is cast first. Magic
            // goes through the cast state even with a time of 0, and a Z-Craft runs directly.
            wState = wCast == 0 ? ACT_CRAFT_RUN : ACT_CRAFT_CAST;
            bMark = wState == ACT_CRAFT_CAST;
            break;
        default:
            DebugTrace("ThinkZCraft\n");
            DebugTrace("Ｚクラフト　魔法番号[%d] 詠唱時間[%d]\n", wMagic, wCast);
            wState = ACT_ZCRAFT_RUN;
            bMark = false;
            break;
        }
        // The area is marked just for actions that are cast first. It is tied to the first target
        // if byte 5 of the record is below 10; otherwise -12 is passed in place of an object
        // number.
        if (bMark)
            g_Battle.MarkActionArea(p, rec[5] < 10 ? p->wTarget[0] : -12, true);
        g_Battle.SetActionType(wState, p);
        return true;
    }
    return false;
}

void SetUpAttack(SBtObjWork* p) { TakeEntry(p, BTC_ATTACK, &p->AttackEntry, AI_TABLE_NONE); }

int GetObjSlot(int n)
{
    if (!g_BtTurnHooks.pfnGetObjSlot) {
        LogUnsetHook("BtTurn.GetObjSlot");
        // -1 is below the slot 3 that CheckZBreakTrigger asks for, so without the hook no Z-Break
        // is reserved.
        return -1;
    }
    return g_BtTurnHooks.pfnGetObjSlot(n);
}

void InsertZBreak(int n, bool bNewTurn)
{
    if (!g_BtTurnHooks.pfnInsertZBreak) {
        LogUnsetHook("BtTurn.InsertZBreak");
        return;
    }
    g_BtTurnHooks.pfnInsertZBreak(n, bNewTurn);
}

// Every cell the object can walk to, drawn at random; its own cell when none.
void MoveToRandomReachableCell(SBtObjWork* p)
{
    // The cells are gathered in the shared g_BtCellList, overwriting what it held. Each reachable
    // cell has one entry, so all have the same chance.
    int n = 0;
    for (int z = 0; z < BT_GRID; ++z)
        for (int x = 0; x < BT_GRID; ++x)
            if (g_Battle.CanReachCell(p, x, z))
                g_BtCellList[n++] = {static_cast<SHORT>(x), static_cast<SHORT>(z)};
    if (n == 0) {
        p->vGoal = D3DXVECTOR3(DispPos(p)[0], 0.0f, DispPos(p)[2]);
        return;
    }
    const SBtCell& c = g_BtCellList[RandomBelow(static_cast<WORD>(n))];
    p->vGoal = D3DXVECTOR3(c.x, 0.0f, c.z);
}

} // namespace

// ---- small services ----

int AiRand15() { return std::rand() & 0x7FFF; }

void AiPreviewInit(SBtObjWork* pObj, WORD wCommand, WORD wMagic, bool bCasting)
{
    if (!g_BtTurnHooks.pfnPreviewInit) {
        LogUnsetHook("BtTurn.PreviewInit");
        return;
    }
    g_BtTurnHooks.pfnPreviewInit(ObjIndex(pObj), wCommand, wMagic, bCasting);
}

void ShiftEventHistory(SBtObjWork* pObj)
{
    // The copy runs from the oldest byte down so that no value is overwritten before it has moved;
    // byte 7 is lost. Afterwards byte 1 holds the events just finished, which the triggers read,
    // and byte 0 is empty to collect new ones.
    for (int k = 7; k > 0; --k)
        EventByte(pObj, k) = EventByte(pObj, k - 1);
    EventByte(pObj, 0) = 0;
}

void CBattle::StartSlowMotion() { m_bySlowState = 1; }

// ---- the turn ----

void EnemyThink(SBtObjWork* pObj)
{
    // A target out of reach is remembered for this turn's move only.
    pObj->wUnreachTarget = BT_NONE;
    MakeObjDistanceTable(pObj, true, true, true);
    // Type 20 returns without a preview if its thinker reports true. A type without a case decides
    // nothing here, and the preview then shows the command the object already had.
    switch (pObj->wAiType) {
    case 0: ThinkAiType0(pObj); break;
    case 1: ThinkAiType1(pObj); break;
    case 2: case 16: ThinkAiType2(pObj); break;
    case 19: ThinkPillarBoss(pObj); break;
    case 20:
        if (ThinkBossPillar(pObj))
            return;
        break;
    default: break;
    }
    // The preview must follow the decision, because it reads the command, the magic and the state
    // the thinker has just set.
    AiPreviewInit(pObj, pObj->wActType, pObj->wUseMagic, IsCasting(pObj));
}

static void ThinkInOrder(SBtObjWork* pObj, bool bMagicFirst)
{
    // The order is the priority: fleeing, Z-Craft, magic and craft, attack, move, idle. A thinker
    // that returns true has settled the turn, so nothing after it may run. bMagicFirst swaps just
    // the middle pair.
    if (ThinkRunaway(pObj)) {
        DebugTrace("ThinkRunaway \n");
        return;
    }
    if (ThinkZCraft(pObj))
        return;
    const bool bDone = bMagicFirst ? (ThinkMagic(pObj) || ThinkCraft(pObj)) : (ThinkCraft(pObj) || ThinkMagic(pObj));
    if (bDone || ThinkAttack(pObj) || ThinkMove(pObj))
        return;
    DebugPrintf("%d はターゲットを見つけられません\n", ObjIndex(pObj));
    g_Battle.EnemyIdle(pObj);
}

void ThinkAiType0(SBtObjWork* pObj) { ThinkInOrder(pObj, false); }
void ThinkAiType2(SBtObjWork* pObj) { ThinkInOrder(pObj, true); }

void ThinkAiType1(SBtObjWork* pObj)
{
    // This type neither flees nor uses Z-Crafts, and with nothing to attack it wanders instead of
    // approaching a target. Both tables are made before the cell is chosen.
    if (ThinkCraft(pObj) || ThinkMagic(pObj) || ThinkAttack(pObj))
        return;
    MakeObjDistanceTable(pObj, true, true, true);
    g_Battle.MakeDangerTable(pObj);
    g_Battle.ChooseWanderCell(pObj);
    pObj->wUseMagic = 0;
    pObj->wActType = BTC_MOVE;
    g_Battle.SetActionType(ACT_MOVE, pObj);
}

bool ThinkRunaway(SBtObjWork* pObj)
{
    // An object that has already decided to flee stays with it: no new roll is made and SetRunAway
    // is not called again.
    if (pObj->wUseMagic == BT_MAGIC_RUN_AWAY)
        return true;
    bool bRule;
    switch (pObj->byAiParam[0]) {
    // This rule works in whole numbers: with 25 percent of 1000 the limit is 250, and an object
    // with exactly 250 HP may flee.
    case 1: bRule = Hp(pObj) <= MaxHp(pObj) * pObj->byAiParam[2] / 100; break;
    case 2: bRule = FindCondition(&g_BtObjWork[BT_ENEMY_FIRST], COND_KO) != nullptr; break;
    case 3: bRule = true; break;
    default: bRule = false; break;
    }
    // The second parameter is the chance in percent, so a rule that holds still has to pass a
    // roll, and a chance of 0 switches fleeing off.
    if (!bRule || pObj->byAiParam[1] == 0)
        return false;
    if (RandomBelow(100) >= pObj->byAiParam[1])
        return false;
    pObj->wUseMagic = BT_MAGIC_RUN_AWAY;
    g_Battle.SetRunAway(pObj);
    return true;
}

bool ThinkMagic(SBtObjWork* pObj) { return ThinkTable(pObj, Table::Magic); }
bool ThinkCraft(SBtObjWork* pObj) { return ThinkTable(pObj, Table::Craft); }
bool ThinkZCraft(SBtObjWork* pObj) { return ThinkTable(pObj, Table::ZCraft); }

bool ThinkAttack(SBtObjWork* pObj)
{
    DebugTrace("ThinkAttack Obj[%d]\n", ObjIndex(pObj));
    if (FindCondition(pObj, 0x40))
        return false;
    SetUpAttack(pObj);
    SBtActionEntry* e = &pObj->AttackEntry;
    // The plain attack passes through the same trigger and target tests as the table entries. An
    // entry with trigger 0 matches no case in CheckAiTrigger, keeps chance 0 and does not attack.
    if (!CheckAiTrigger(pObj, e) || !g_Battle.DecideActionTarget(pObj, AiRule(e), AiMagic(e), BTC_ATTACK, e))
        return false;
    pObj->byActScp = AiActScp(e);
    DebugTrace("%d はターゲット%dを攻撃\n", ObjIndex(pObj), pObj->wTarget[0]);
    g_Battle.SetActionType(ACT_ATTACK, pObj);
    return true;
}

bool ThinkMove(SBtObjWork* pObj)
{
    DebugTrace("ThinkMove \n");
    WORD wGoal = pObj->wUnreachTarget;
    // A target the attempts above found but could not reach is the first choice. Failing that, a
    // charmed object heads for its bound object, and others pick a goal as if for an attack.
    if (wGoal == BT_NONE) {
        if (FindCondition(pObj, COND_CHARM)) {
            wGoal = pObj->wLinkObj;
        } else {
            SetUpAttack(pObj);
            // This call fills the candidate list, so it has to come before the pick by rule.
            g_Battle.PickAutoTarget(pObj, BTC_ATTACK, true);
            wGoal = static_cast<WORD>(g_Battle.PickTargetByRule(pObj, 2, 0, 0));
        }
        if (wGoal < BT_RULE_OBJ_COUNT)
            pObj->wUnreachTarget = wGoal;
    }
    // The bound object comes from the records; anything but an object 0..15
    // is no goal.
    if (wGoal >= BT_RULE_OBJ_COUNT)
        return false;
    // The current MOV counts here, not the base value. An object that cannot move returns false,
    // and ThinkInOrder then lets it idle.
    if (pObj->Status.m_sStat[STAT_MOV] == 0)
        return false;
    MakeObjDistanceTable(pObj, true, true, true);
    g_Battle.ChooseMoveCellToward(pObj, &g_BtObjWork[wGoal]);
    DebugTrace("%d はTgt[%d] (%d %d)に移動\n", ObjIndex(pObj), wGoal, static_cast<int>(pObj->vGoal.x),
               static_cast<int>(pObj->vGoal.z));
    pObj->wUseMagic = 0;
    // The chosen cell is copied to the target coordinates as whole numbers, so both fields name
    // the same place.
    pObj->sTargetX = static_cast<SHORT>(pObj->vGoal.x);
    pObj->sTargetZ = static_cast<SHORT>(pObj->vGoal.z);
    g_Battle.SetActionType(ACT_MOVE, pObj);
    return true;
}

void CBattle::EnemyIdle(SBtObjWork* pObj)
{
    pObj->wUseMagic = 0;
    pObj->wActType = BTC_MOVE_LIKE;
    SetActionType(ACT_AI_IDLE, pObj);
}

void CBattle::EnemyWaitTurn(SBtObjWork* pObj)
{
    // The state is the same as in EnemyIdle; command and magic tell the two apart. The preview is
    // sent from here, while an idle object reached through EnemyThink gets its preview there.
    pObj->wActType = BTC_WAIT;
    pObj->wUseMagic = BT_MAGIC_WAIT;
    SetActionType(ACT_AI_IDLE, pObj);
    AiPreviewInit(pObj, BTC_WAIT, BT_MAGIC_WAIT, false);
}

void CBattle::EnemyForcedAttack(SBtObjWork* pObj)
{
    MakeObjDistanceTable(pObj, true, true, true);
    // An attack entry with trigger 0 rules the attack out, except for objects without an AI type,
    // whose entry is not consulted.
    const bool bCanAttack = !FindCondition(pObj, 0x40) &&
                            (pObj->wAiType == AI_TYPE_NONE || AiTrigger(&pObj->AttackEntry) != 0);
    // The values 0 to 80 pass, so the attack is tried for 81 of the 100 possible draws. The rest
    // walk to a random cell.
    if (bCanAttack && RandomBelow(100) <= 80) {
        SetUpAttack(pObj);
        int t = PickAttackTarget(pObj, 1, true);
        if (t == BT_NONE)
            t = PickAttackTarget(pObj, 0, true);
        if (t != BT_NONE) {
            pObj->wTarget[0] = static_cast<WORD>(t);
            pObj->byTargetNum = 1;
            SetActionType(ACT_ATTACK, pObj);
            DebugTrace("%d はターゲット%dを攻撃\n", ObjIndex(pObj), t);
        } else {
            // The third search does not lead to an attack. Its result just gives the move a
            // direction.
            t = PickAttackTarget(pObj, 2, false);
            if (t == BT_NONE) {
                DebugTrace("ターゲットを見つけられません\n");
                // With nobody to approach, the goal is the object's own cell, so the turn is still
                // spent in the move state.
                pObj->vGoal = D3DXVECTOR3(static_cast<float>(CellOf(DispPos(pObj)[0])), 0.0f,
                                          static_cast<float>(CellOf(DispPos(pObj)[2])));
            } else {
                ChooseMoveCellToward(pObj, &g_BtObjWork[t]);
            }
            pObj->wActType = BTC_MOVE;
            pObj->wUseMagic = 0;
            SetActionType(ACT_MOVE, pObj);
        }
    } else {
        MoveToRandomReachableCell(pObj);
        pObj->wActType = BTC_MOVE;
        pObj->wUseMagic = 0;
        SetActionType(ACT_MOVE, pObj);
    }
    AiPreviewInit(pObj, pObj->wActType, pObj->wUseMagic, false);
}

void CBattle::EnemyContinueCast(SBtObjWork* pObj)
{
    // For type 20 the boss routine takes over the whole step; its result is not used and no
    // preview is sent from here.
    if (pObj->wAiType == 20) {
        ThinkBossPillar(pObj);
        return;
    }
    // Each cast state leads to its own run state. An object in another state keeps it, and just
    // its preview is sent.
    if (pObj->wActNo == ACT_CRAFT_CAST)
        SetActionType(ACT_CRAFT_RUN, pObj);
    else if (pObj->wActNo == ACT_ARTS_CAST)
        SetActionType(ACT_ARTS_RUN, pObj);
    AiPreviewInit(pObj, pObj->wActType, pObj->wUseMagic, false);
}

bool EnemyThinkZBreak(SBtObjWork* pObj)
{
    // The index was left in the object when CheckDamageReaction reserved the Z-Break. A later
    // decision may have replaced it, so an index outside the Z-Craft table, or a magic of 0, gives
    // the reservation up.
    if (pObj->wTableIndex >= BT_ZCRAFT_ENTRIES || pObj->wUseMagic == 0)
        return false;
    SBtActionEntry* e = &pObj->ZCraftUse[pObj->wTableIndex];
    TakeEntry(pObj, BTC_ZCRAFT, e, pObj->wTableIndex);
    // The target is chosen again now, since the battle may have changed after the reservation.
    // Without one the action state is not changed.
    if (!g_Battle.DecideActionTarget(pObj, AiRule(e), AiMagic(e), BTC_ZCRAFT, e))
        return false;
    DebugTrace("EnemyThinkZBreak Zブレイク発動 %d\n", ObjIndex(pObj));
    g_Battle.SetActionType(ACT_ZCRAFT_RUN, pObj);
    AiPreviewInit(pObj, BTC_ZCRAFT, pObj->wUseMagic, false);
    return true;
}

// ---- triggers ----

bool CheckAiTrigger(SBtObjWork* pObj, SBtActionEntry* pEntry)
{
    const BYTE byKind = AiTrigger(pEntry);
    const int nChance = AiChance(pEntry);
    const DWORD d0 = AiData0(pEntry);
    const int d1 = AiData1(pEntry);
    const BYTE byLast = EventByte(pObj, 1);
    // c is the chance in percent. A case raises it when its condition holds and otherwise leaves
    // 0, and the single roll at the end decides. Kind 24 is the exception and returns its own
    // answer.
    int c = 0;
    auto candidates = [&](bool bAll) { g_Battle.PickAutoTarget(pObj, pObj->wActType, bAll); };
    switch (byKind) {
    case 1: c = 100; break;
    case 2: c = nChance; break;
    case 3:
        if (Hp(pObj) <= HpThreshold(MaxHp(pObj), d0))
            c = nChance;
        break;
    case 4:
        if (byLast & EVT_HIT)
            c = nChance;
        break;
    case 5:
        if (byLast & EVT_DEALT)
            c = nChance;
        break;
    case 6: case 7: {
        // The distance is given in thousandths and counted from the object's edge: 3000 with a
        // radius of 0.5 gives 3.5. The second value is the number of opponents needed.
        const float r = static_cast<float>(static_cast<int>(d0)) * 0.001f + pObj->fRadius;
        const int n = byKind == 6 ? CountOpponentsNear(pObj, r) : CountOpponentsFar(pObj, r);
        if (n >= d1)
            c = nChance;
        break;
    }
    case 8:
        if (pObj->dwAtTotal >= d0) {
            DebugTrace("時間(data0)の経過で発動 %d %d\n", pObj->dwAtTotal, d0);
            // The time is reset before the roll, so a failed roll also makes the object wait the
            // full time again.
            if (d1 == 1)
                pObj->dwAtTotal = 0;
            c = nChance;
        }
        break;
    case 9:
        if (byLast & EVT_PREPARED) {
            c = 100;
        } else {
            c = nChance;
            // The mark is set before the roll, so the next turn finds it and gets chance 100
            // whether or not this roll succeeds.
            EventByte(pObj, 0) |= EVT_PREPARED;
        }
        break;
    case 10:
        if (pObj->Status.m_wCP >= d0)
            c = nChance;
        break;
    case 13: {
        // The list must be refilled here, or FirstCandidate would search the result of some
        // earlier selection.
        candidates(true);
        const SBtObjWork* o = FirstCandidate(
            [&](const SBtObjWork* q) { return Hp(q) <= HpThreshold(MaxHp(q), d0); });
        if (o) {
            DebugTrace("HPが少ない %d\n", ObjIndex(o));
            c = nChance;
        }
        break;
    }
    case 14: {
        // This counts the fallen on the object's own side, itself included. IsPresent is not
        // asked.
        const WORD wSide = pObj->wFlags & (BTF_PARTY | BTF_ENEMY);
        DWORD n = 0;
        for (int i = 0; i < BT_RULE_OBJ_COUNT; ++i)
            if ((g_BtObjWork[i].wFlags & wSide) && FindCondition(&g_BtObjWork[i], COND_KO))
                ++n;
        if (n >= d0)
            c = nChance;
        break;
    }
    case 15:
        candidates(false);
        if (FirstCandidate([](const SBtObjWork* q) { return q->wActNo == ACT_ARTS_CAST; }))
            c = nChance;
        break;
    case 19:
        candidates(true);
        if (FirstCandidate([&](const SBtObjWork* q) { return FindCondition(q, d0) != nullptr; }))
            c = nChance;
        break;
    case 20:
        candidates(true);
        if (FirstCandidate([&](const SBtObjWork* q) { return FindCondition(q, d0) == nullptr; }))
            c = nChance;
        break;
    case 21:
        candidates(true);
        if (FirstCandidate([&](const SBtObjWork* q) { return ObjIndex(q) == d1 && !FindCondition(q, d0); }))
            c = nChance;
        break;
    case 24: {
        // Values other than 1 and 2 do not fire. For these two the special check decides alone,
        // and the roll and the Summon call at the end are skipped.
        if (d0 != 1 && d0 != 2)
            return false;
        const bool b = Algo04530_Craft00_Check(pObj, pEntry);
        if (b)
            DebugTrace("分身する\n");
        return b;
    }
    case 25:
        // Kind 15 looks for a caster among the candidates; this one looks at all present opponents
        // within the rule objects.
        if (AnyOpponent(pObj, [](const SBtObjWork* o) { return o->wActNo == ACT_ARTS_CAST; }))
            c = nChance;
        break;
    case 26: {
        MakeObjDistanceTable(pObj, true, true, true);
        static const int kNear[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
        const float* p = DispPos(pObj);
        DWORD n = 0;
        for (const auto& d : kNear) {
            const D3DXVECTOR3 v(p[0] + d[0], p[1], p[2] + d[1]);
            // The eight neighbours are measured from the object's actual position, and the ones it
            // could not stand on are counted. A first value of 8 therefore needs the object to be
            // hemmed in on all sides.
            if (!IsPlaceFree(pObj, &v, true))
                ++n;
        }
        if (n >= d0)
            c = nChance;
        break;
    }
    case 27:
        if (AnyOpponent(pObj, [&](const SBtObjWork* o) { return o->Status.m_wCP >= d0; }))
            c = nChance;
        break;
    case 31:
        if (pObj->wTurns >= d0) {
            // As with kind 8, the counter is reset before the roll, so a failed roll costs the
            // waiting turns too.
            if (d1 != 0)
                pObj->wTurns = 0;
            c = nChance;
        }
        break;
    default:
        break;
    }
    // The draw runs from 0 to 99, so a chance of 0 cannot pass and 100 cannot fail. Summon is
    // asked after a passed roll, and its answer is the final result.
    if (RandomBelow(100) >= c)
        return false;
    return g_Battle.Summon(pObj, AiMagic(pEntry), pEntry);
}

bool CBattle::CheckZBreakTrigger(SBtObjWork* pObj, SBtActionEntry* pEntry)
{
    if (!HasCostPoints(pObj, BTC_ZCRAFT, AiMagic(pEntry)) || GetObjSlot(ObjIndex(pObj)) < 3)
        return false;
    int c = 0;
    // Kinds 0x20 and 0x21 are known just here. In CheckAiTrigger they fall to the default with
    // chance 0, so ThinkZCraft cannot pick such an entry on a normal turn, and here the other
    // kinds get chance 0.
    if (AiTrigger(pEntry) == 0x20)
        c = AiChance(pEntry);
    else if (AiTrigger(pEntry) == 0x21 && Hp(pObj) <= MaxHp(pObj) * AiData0(pEntry) / 100)
        c = AiChance(pEntry);
    if (RandomBelow(100) >= c)
        return false;
    return Summon(pObj, AiMagic(pEntry), pEntry);
}

bool CBattle::CheckDamageReaction(SBtObjWork* pObj)
{
    const int n = ObjIndex(pObj);
    // The range test comes first because n indexes m_byZBreakReserve below.
    if (n < 0 || n >= BT_RULE_OBJ_COUNT || !IsPresent(pObj) || FindCondition(pObj, COND_DISABLING))
        return false;
    // One reservation per enemy is allowed at a time, and an object in the middle of a cast or of
    // AI type 19 is passed over. All of these can still reach the reactions further down.
    if ((pObj->wFlags & BTF_ENEMY) && !m_byZBreakReserve[n] && !IsCasting(pObj) && pObj->wAiType != 19) {
        for (int i = 0; i < BT_ZCRAFT_ENTRIES; ++i) {
            SBtActionEntry* e = &pObj->ZCraftUse[i];
            // The entry is loaded before the tests and, once it passes, its index stays in the
            // object for EnemyThinkZBreak to pick up.
            TakeEntry(pObj, BTC_ZCRAFT, e, static_cast<WORD>(i));
            if (!CheckZBreakTrigger(pObj, e))
                continue;
            DebugTrace("Ｚブレイク用データ キャラ[%d] %d\n", n, i);
            if (!DecideActionTarget(pObj, AiRule(e), AiMagic(e), BTC_ZCRAFT, e))
                continue;
            pObj->dwAt = 0;
            InsertZBreak(n, m_bNewTurn != 0);
            // This flag keeps further hits from reserving a second Z-Break. The return right after
            // means that a hit which reserves one does not also start a reaction.
            m_byZBreakReserve[n] = 1;
            SoundEffectPlay(546, true, false, 0, false);
            StartSlowMotion();
            return true;
        }
    }
    // The reactions sit in the magic table under kinds 22, 23, 29 and 30. CheckAiTrigger has no
    // case for them, so ThinkMagic passes over these entries on a normal turn.
    for (SBtActionEntry& e : pObj->MagicUse) {
        bool bFire = false;
        switch (AiTrigger(&e)) {
        case 22:
            if (Hp(pObj) < MaxHp(pObj) * AiData0(&e) / 100) {
                // e refers to the object's own table, so this change outlasts the hit and is what
                // later checks of the entry will read.
                e.byData[0] = 0;
                ResetToIdle(pObj, true);
                bFire = true;
            }
            break;
        case 23:
            // This reaction follows the object's own action: it must be the one acting, past its
            // cast, and using the magic the entry names.
            bFire = m_nActor == n && !IsCasting(pObj) && pObj->wUseMagic == AiData0(&e);
            break;
        case 29:
            // Byte 0 is read here and not byte 1, because the events of this hit have not been
            // shifted yet.
            if (EventByte(pObj, 0) & EVT_HIT) {
                DebugTrace("BtModeDamageAnime::攻撃を受けた %d %x\n", n, EventByte(pObj, 0));
                bFire = Summon(pObj, AiMagic(&e), &e);
            }
            break;
        case 30:
            // Kind 30 has no condition of its own, so entries after it in the table are not
            // reached.
            pObj->wFlags |= BTF_TURN_MARK;
            bFire = true;
            break;
        default:
            break;
        }
        if (!bFire)
            continue;
        // A reaction moves the history on like a turn does, so the events of this hit are in byte
        // 1 from here on.
        ShiftEventHistory(pObj);
        // Though the entry comes from the magic table, it runs as a craft and without a cast. The
        // table index is set to none so that it does not point at an unrelated craft.
        pObj->wActType = BTC_CRAFT;
        pObj->wUseMagic = AiMagic(&e);
        pObj->wTableIndex = AI_TABLE_NONE;
        pObj->byCastScp = 0;
        pObj->byActScp = AiActScp(&e);
        pObj->wCurMagic = AiMagic(&e);
        DecideActionTarget(pObj, AiRule(&e), AiMagic(&e), BTC_CRAFT, &e);
        SetActionType(ACT_CRAFT_RUN, pObj);
        return true;
    }
    return false;
}
