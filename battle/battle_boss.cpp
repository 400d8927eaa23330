// The pillar boss: a core with seven pillar parts that come and go, bombers
// that blow themselves up, a cooperative spell of the core and its casting
// pillars, element changes with texture variants; and the general helpers
// these routines use (a table move, a free summon cell, an object's effect).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "battle/battle_ai.h"
#include "battle/battle_grid.h"
#include "battle/battle_hooks.h"
#include "battle/battle_placeholders.h"
#include "core/app_state.h"
#include "core/debug_log.h"
#include "render/obj_file.h"
#include "render/texture_cache.h"
#include "script/data_table.h"
#include "script/game_state.h"

namespace {

// Enemy slot where the pillar loops start. With seven pillars the slots run 9 to 15, the range in
// which ScanPillars and the cooperative spell look for them.
constexpr int kPillarFirst = 9;
constexpr int kPillarCount = 7;
constexpr int kEffectSlotGuard = 10;
constexpr int kEffectSlotElement = 11;
// Texture variants of the core: archive, name length and the digit's place.
constexpr int kBossTextureArchive = 54;
constexpr size_t kVariantNameLength = 7;
constexpr size_t kVariantDigitPos = 5;
// Effect number 128 names the one shared system slot the start-up list leaves empty.
constexpr int kSharedEffectSlot = 13;
constexpr DWORD kPartyBoostMask = 0x5554000;

// Cells as x, z around the field's centre (8, 8). The index is the summon number and pairs with
// kPillarId, whose last two ids are not in running order, so both tables must be reordered
// together.
constexpr int kPillarCell[kPillarCount][2] = {{2, 14}, {2, 2}, {14, 2}, {14, 14}, {0, 8}, {16, 8}, {8, 0}};
constexpr DWORD kPillarId[kPillarCount] = {0x3003bc, 0x3003bd, 0x3003be, 0x3003bf, 0x3003c0, 0x3003c2, 0x3003c1};
// First index is the summon variant, second the bomber, then x, y, z. Both variants hold two
// positions.
constexpr float kBomberPos[2][2][3] = {{{5, 0, 11}, {11, 0, 11}}, {{4, 0, 4}, {12, 0, 4}}};

// Counters of the decision rules (their bit positions).
constexpr int C0 = 0, C4 = 4, C8 = 8, C12 = 12, C16 = 16, C20 = 20;
// The counters lie four bits apart in one word, so 15 is the largest value that does not spill
// into the next counter.
constexpr int kCounterMax = 15;

// Table moves: crafts first, then arts, by move number.
struct MoveEntry {
    bool bCraft;
    int nEntry;
};
// BossUseMove indexes this by move number, and nEntry then picks from CraftUse or MagicUse. Move
// 4, for example, is {false, 0}, the first art, and move 10 is {true, 4}, the craft at index 4.
constexpr MoveEntry kMove[15] = {
    {true, 0}, {true, 1}, {true, 5}, {true, 2}, {false, 0}, {false, 2}, {false, 4}, {false, 1},
    {true, 3}, {false, 3}, {true, 4}, {true, 6}, {false, 5}, {false, 7}, {false, 6},
};

bool IsPillarId(DWORD id) { return id >= BOSS_PILLAR_FIRST_ID && id <= BOSS_PILLAR_LAST_ID; }

// Hit points play no part here: a pillar at zero HP counts as standing until a disabling condition
// is on it. nStandingAtZeroHp and BossRecallPillars rest on this.
bool IsStanding(const SBtObjWork* p) { return IsPresent(p) && !FindCondition(p, COND_DISABLING); }

bool IsStandingPillar(const SBtObjWork* p) { return IsStanding(p) && IsPillarId(p->dwStatusId); }

bool IsPillarCasting(const SBtObjWork* p) { return p->wActNo == ACT_ARTS_CAST && p->wUseMagic == BOSS_PILLAR_CAST; }

bool IsCasting(const SBtObjWork* p) { return p->wActNo == ACT_ARTS_CAST || p->wActNo == ACT_CRAFT_CAST; }

struct PillarScan {
    int nStanding = 0;
    int nCasting = 0;
    int nStandingAtZeroHp = 0;
    // Largest dwAt among the casting pillars, 0 when none casts. A pillar that joins later lines
    // up behind it.
    DWORD dwMaxAt = 0;
};

// The pillars among 9..15; the skipped object counts neither as standing
// nor as casting.
PillarScan ScanPillars(const SBtObjWork* pSkip = nullptr)
{
    PillarScan s;
    for (int n = kPillarFirst; n < BT_RULE_OBJ_COUNT; ++n) {
        const SBtObjWork* o = &g_BtObjWork[n];
        if (o == pSkip || !IsStandingPillar(o))
            continue;
        ++s.nStanding;
        if (o->Status.m_nHP == 0)
            ++s.nStandingAtZeroHp;
        if (IsPillarCasting(o)) {
            ++s.nCasting;
            s.dwMaxAt = std::max(s.dwMaxAt, o->dwAt);
        }
    }
    return s;
}

// A probe with side effects: BossUseMove writes wActType, wUseMagic and wTableIndex even when it
// does not execute, and may pick a target. After a probe these fields describe the probed move,
// whatever was there before.
bool MoveUsable(SBtObjWork* p, int nMove) { return g_Battle.BossUseMove(p, nMove, false) > 0; }

void TargetCentre(SBtObjWork* p)
{
    p->sTargetX = 8;
    p->sTargetZ = 8;
    const SHORT cell[2] = {8, 8};
    g_Battle.MakeTargetList(p, -1, cell);
}

// Cast toward the centre: action type 6, the bar's preview and the marker.
void StartCentreCast(SBtObjWork* p)
{
    TargetCentre(p);
    g_Battle.SetActionType(ACT_ARTS_CAST, p);
    AiPreviewInit(p, p->wActType, p->wUseMagic, true);
    g_Battle.MarkActionArea(p, -12, true);
}

// Number 256 + nData selects the object's own effect data in PutObjectEffect, and 255 stands for
// the object itself. With anchor 1, x, y and z are offsets from its centre rather than field
// coordinates.
SBtEffectRequest OwnEffect(const SBtObjWork* p, int nData, float x, float y, float z, int nSlot)
{
    SBtEffectRequest r{};
    r.wObj = static_cast<WORD>(ObjIndex(p));
    r.byAnchor = 1;
    r.wSource = r.wTarget = 255;
    r.wEffect = static_cast<WORD>(256 + nData);
    r.vOffset = D3DXVECTOR3(x, y, z);
    r.vScale = D3DXVECTOR3(1.0f, 1.0f, 1.0f);
    r.bySlot = static_cast<BYTE>(nSlot);
    return r;
}

void PutOwnEffect(SBtObjWork* p, int nData, float x, float y, float z, int nSlot)
{
    const SBtEffectRequest r = OwnEffect(p, nData, x, y, z, nSlot);
    if (!g_Battle.PutObjectEffect(&r))
        DebugTrace("PutObjectEffect failed %d %d\n", ObjIndex(p), nData);
}

// A new enemy in a free slot: loaded, hidden, on the enemy side, facing and
// standing where asked. -1 when no slot is free or the data does not load.
int PrepareEnemy(DWORD dwId, float x, float z)
{
    const int e = FindFreeEnemySlot();
    if (e < 0)
        return -1;
    g_Battle.ClearObjWork(e);
    g_Battle.ClearDisp(e);
    if (!g_Battle.LoadObjectStatus(dwId, e)) {
        DebugPrintf("Battle: object %d could not load [%x]\n", e, dwId);
        g_Battle.ClearObjWork(e);
        g_Battle.ClearDisp(e);
        return -1;
    }
    SBtObjWork* p = &g_BtObjWork[e];
    g_Battle.HideObject(e);
    p->wFlags |= BTF_ENEMY;
    float* v = p->pDisp->Chr.m_vPos;
    v[0] = x;
    v[1] = 0.0f;
    v[2] = z;
    p->vGoal = D3DXVECTOR3(x, 0.0f, z);
    return e;
}

enum class Choice {
    None, PillarSummon, Coop, BomberPair, Move2, ElementChange, SingleBomber, Move11, Move13, Move14, Move3, Move8,
    Move0, Move1, Move10
};

// One rule of chance: true when the draw falls below the value.
bool Roll(int nPercent) { return RandomBelow(100) < nPercent; }

void Bump(SBtObjWork* p, int nShift)
{
    const int c = BossCounter(p, nShift);
    if (c < kCounterMax)
        SetBossCounter(p, nShift, c + 1);
}

// Rules are tried in order of priority and the first that holds wins. Counters, progress bits and
// the HP mark change while choosing, before it is known whether RunPillarBossAction can carry the
// choice out, so calling this twice in one turn would alter the odds.
Choice ChoosePillarBossAction(SBtObjWork* p)
{
    int nCasting = 0, nBombers = 0;
    for (int n = 0; n < BT_ENEMY_FIRST; ++n) {
        const SBtObjWork* o = &g_BtObjWork[n];
        if (IsPresent(o) && (o->wFlags & BTF_PARTY) && IsCasting(o))
            ++nCasting;
    }
    for (int n = BT_ENEMY_FIRST; n < BT_RULE_OBJ_COUNT; ++n)
        if (IsPresent(&g_BtObjWork[n]) && g_BtObjWork[n].dwStatusId == BOSS_BOMBER_ID)
            ++nBombers;
    const int hp = p->Status.m_nHP, maxHp = p->Status.m_nMaxHP;
    const float fRatio = maxHp ? static_cast<float>(hp) / static_cast<float>(maxHp) : 0.0f;
    const WORD wElem = p->wBossElement;
    // Bit 1 is set once the pillars' summoning move has been started, so this comes first and
    // repeats each turn until that move succeeds.
    if (!(p->wBossProgress & 1))
        return Choice::PillarSummon;
    // The test form asks merely whether a pillar stands. While one does, no rule below is reached:
    // the core either starts the cooperative cast or, if the pillars are not all casting yet,
    // falls back to the general AI.
    if (g_Battle.CooperativeCheck(p, true))
        return Choice::Coop;
    // Bit 4 is set by RunPillarBossAction after success, so a failed pair is tried again. Bit 8
    // set here bars the other bomber summon until an element change clears it, and the HP mark
    // starts from the present value.
    if (!(p->wBossProgress & 4)) {
        p->dwBossLastHp = static_cast<DWORD>(hp);
        p->wBossProgress |= 8;
        SetBossCounter(p, C16, 0);
        return Choice::BomberPair;
    }
    // This stands before the element change, so below half HP in states 0 and 2 a usable move 2
    // wins even when enough damage has been taken for a change.
    if (fRatio < 0.5f && (wElem == 0 || wElem == 2) && MoveUsable(p, 2))
        return Choice::Move2;
    // Fires when more than a sixth of the maximum was lost since the last mark. With a maximum of
    // 60000 and a mark of 60000, HP 50000 is not enough but 49999 is. The signed 64-bit difference
    // keeps HP healed above the mark negative instead of wrapping to a huge loss.
    if (static_cast<double>(static_cast<long long>(p->dwBossLastHp) - hp) > maxHp / 6.0) {
        p->dwBossLastHp = static_cast<DWORD>(hp);
        p->wBossProgress &= static_cast<WORD>(~8);
        return Choice::ElementChange;
    }
    if (!(p->wBossProgress & 8) && nBombers == 0)
        return Choice::SingleBomber;
    if ((EventByte(p, 1) & EVT_HEAVY_HIT) && MoveUsable(p, 11))
        return Choice::Move11;
    if (wElem == 3) {
        // The chance is 0 at counter 0 and 1, then 25 percent at 2, 50 at 3 and 100 at 5. A failed
        // draw raises the counter, so the move comes on the sixth try at the latest when starting
        // from 0. Move 14 in state 1 works alike on its own counter.
        if (Roll(std::max(BossCounter(p, C16) - 1, 0) * 25)) {
            SetBossCounter(p, C16, 0);
            return Choice::Move13;
        }
        Bump(p, C16);
    }
    if (wElem == 1) {
        if (Roll(std::max(BossCounter(p, C20) - 1, 0) * 25)) {
            SetBossCounter(p, C20, 0);
            return Choice::Move14;
        }
        Bump(p, C20);
    }
    // u is 1 when move 10 cannot be used; it raises the chances of the moves below to make up for
    // the missing fallback.
    const int u = MoveUsable(p, 10) ? 0 : 1;
    // With u = 0 the chance starts at counter 3 with 10 percent; with u = 1 it is 15 percent from
    // the outset. A draw that succeeds while no party member carries a masked condition leaves the
    // counter as it is and goes on to the next rule.
    if (Roll(15 * u + 10 * std::max(BossCounter(p, C8) - 2, 0))) {
        if (CountObjectsWithCondition(kPartyBoostMask) != 0) {
            SetBossCounter(p, C8, 0);
            return Choice::Move3;
        }
    } else {
        Bump(p, C8);
    }
    // Same curve as move 3, but the move also needs a party member who is casting an art or craft
    // right now.
    if (Roll(15 * u + 10 * std::max(BossCounter(p, C12) - 2, 0))) {
        if (nCasting != 0) {
            SetBossCounter(p, C12, 0);
            return Choice::Move8;
        }
    } else {
        Bump(p, C12);
    }
    const int c0 = BossCounter(p, C0);
    // The chance grows with the square of the counter: with u = 0 it is 5 percent at 1, 45 at 3
    // and certain at 5. With u = 1, ten points are added.
    if (Roll(5 * (c0 * c0 + 2 * u))) {
        SetBossCounter(p, C0, 0);
        return Choice::Move0;
    }
    Bump(p, C0);
    // With u = 1 the value is at least 110, so this move is certain when move 10 is out. With u =
    // 0 it starts at 10 percent and grows by 15 for each turn that gets here without it.
    if (Roll(15 * BossCounter(p, C4) + 100 * u + 10)) {
        SetBossCounter(p, C4, 0);
        return Choice::Move1;
    }
    Bump(p, C4);
    if (u == 0)
        return Choice::Move10;
    DebugTrace("何もできぬ\n");
    return Choice::None;
}

// Turns the choice into an action. False means nothing was started, and ThinkPillarBoss then lets
// the general AI decide.
bool RunPillarBossAction(SBtObjWork* p, Choice c)
{
    CBattle& b = g_Battle;
    switch (c) {
    case Choice::Coop: return b.CooperativeCheck(p, false) != 0;
    case Choice::PillarSummon:
        if (!b.BossUseMove(p, 4, true))
            return false;
        p->wBossProgress |= (p->wBossProgress & 1) ? 2 : 1;
        return true;
    case Choice::Move2: return b.BossUseMove(p, 2, true) != 0;
    case Choice::ElementChange: return b.BossUseMove(p, 6, true) != 0;
    case Choice::Move3: return b.BossUseMove(p, 3, true) != 0;
    case Choice::Move8: return b.BossUseMove(p, 8, true) != 0;
    case Choice::Move13: return b.BossUseMove(p, 13, true) != 0;
    case Choice::Move14: return b.BossUseMove(p, 14, true) != 0;
    case Choice::BomberPair:
        // The bombers are prepared hidden before move 9 starts. Bit 4 is set after both steps have
        // worked, which keeps the pair available for a later turn if either fails.
        if ((p->wBossProgress & 4) || !b.BossSummon(p, 0, 0) || !b.BossUseMove(p, 9, true))
            return false;
        p->wBossProgress |= 4;
        return true;
    case Choice::SingleBomber:
        if (p->wBossProgress & 8)
            return false;
        // The bit is spent before the attempt, so a failed summon is not repeated until the next
        // element change clears it. Variant 1 places up to two bombers, like the pair, but at
        // other positions.
        p->wBossProgress |= 8;
        return b.BossSummon(p, 0, 1) && b.BossUseMove(p, 12, true);
    case Choice::Move0: return b.BossUseMove(p, 0, true) != 0;
    case Choice::Move1: return b.BossUseMove(p, 1, true) != 0;
    case Choice::Move10: return b.BossUseMove(p, 10, true) != 0;
    case Choice::Move11: return b.BossUseMove(p, 11, true) != 0;
    default: return false;
    }
}

} // namespace

int CountObjectsWithCondition(DWORD dwMask)
{
    int n = 0;
    for (int i = 0; i < BT_ENEMY_FIRST; ++i) {
        const SBtObjWork* o = &g_BtObjWork[i];
        if (IsPresent(o) && (o->wFlags & BTF_PARTY) && FindCondition(o, dwMask))
            ++n;
    }
    return n;
}

// Returns 0 when the move cannot be used. A probe returns the number of candidate targets, an
// execution returns 1 and puts the object into its next action state. The move fields are written
// as soon as nMove is in range, whatever the result.
int CBattle::BossUseMove(SBtObjWork* pObj, int nMove, bool bExecute)
{
    if (nMove < 0 || nMove >= static_cast<int>(std::size(kMove)))
        return 0;
    const MoveEntry m = kMove[nMove];
    SBtActionEntry* e = m.bCraft ? &pObj->CraftUse[m.nEntry] : &pObj->MagicUse[m.nEntry];
    const WORD wCommand = m.bCraft ? BTC_CRAFT : BTC_ARTS;
    const WORD wMagic = AiMagic(e);
    pObj->wActType = wCommand;
    pObj->wUseMagic = wMagic;
    pObj->wTableIndex = static_cast<WORD>(m.nEntry);
    // Crafts must be payable by anyone, but an enemy's arts skip the cost check.
    const bool bCost = m.bCraft || !(pObj->wFlags & BTF_ENEMY);
    if (wMagic == 0 || (bCost && !HasCostPoints(pObj, wCommand, wMagic)) ||
        !DecideActionTarget(pObj, AiRule(e), wMagic, wCommand, e))
        return 0;
    if (!bExecute) {
        PickAutoTarget(pObj, wCommand, false);
        return m_sCandidateCount;
    }
    pObj->wCurMagic = wMagic;
    pObj->byCastScp = m.bCraft ? AiCastScp(e) : 6;
    pObj->byActScp = m.bCraft ? AiActScp(e) : 7;
    const BYTE* rec = GetBattleMagicData(pObj, wMagic);
    WORD wState = m.bCraft ? ACT_CRAFT_RUN : ACT_ARTS_RUN;
    // A nonzero word at offset 12 sends the move through the state numbered one below its run
    // state, after marking the area. This depends on the order of the ACT_ values, so they must
    // stay adjacent. A move with zero there runs at once.
    if (ReadWord(rec + 12) != 0) {
        MarkActionArea(pObj, rec[5] < 10 ? pObj->wTarget[0] : -12, true);
        --wState;
    }
    SetActionType(wState, pObj);
    return 1;
}

bool ThinkPillarBoss(SBtObjWork* pObj)
{
    ++pObj->wBossAiWord;
    const Choice c = ChoosePillarBossAction(pObj);
    DebugTrace("counters %d %d %d %d %d %d %d %d\n", BossCounter(pObj, 0), BossCounter(pObj, 4),
               BossCounter(pObj, 8), BossCounter(pObj, 12), BossCounter(pObj, 16), BossCounter(pObj, 20),
               BossCounter(pObj, 24), BossCounter(pObj, 28));
    if (RunPillarBossAction(pObj, c))
        return true;
    ThinkAiType0(pObj);
    return false;
}

// Pillars try to cast in step. The first to cast sets dwAt to 1000, the others queue behind it,
// and one whose turn comes round while casting prolongs its cast. That holds them in the casting
// state until CooperativeCheck finds every standing pillar casting.
bool ThinkBossPillar(SBtObjWork* pObj)
{
    SBtActionEntry* e = &pObj->MagicUse[0];
    pObj->wActType = BTC_ARTS;
    pObj->wTableIndex = 0;
    pObj->wUseMagic = pObj->wCurMagic = AiMagic(e);
    pObj->byCastScp = 6;
    pObj->byActScp = 7;
    const PillarScan all = ScanPillars();
    const PillarScan others = ScanPillars(pObj);
    // Read after wUseMagic was overwritten above, so the test depends on the first arts entry
    // being the pillar cast.
    const bool bSelfCasting = pObj->wActNo == ACT_ARTS_CAST && pObj->wUseMagic == BOSS_PILLAR_CAST;
    if (all.nStanding == 0) {
        if (bSelfCasting)
            g_Battle.ResetToIdle(pObj, true);
        ThinkAiType0(pObj);
        return false;
    }
    if (bSelfCasting) {
        pObj->dwAt += 30;
        TargetCentre(pObj);
        g_Battle.SetActionType(ACT_ARTS_CAST, pObj);
        DebugTrace("詠唱延長 %d %d %d\n", ObjIndex(pObj), pObj->dwAt, others.nCasting);
        return true;
    }
    // Each joining pillar lands one step behind the latest caster: with others at 400 and 401 it
    // gets 402. The first branch needs no usability probe, since the magic fields were already set
    // at the top.
    if (others.nCasting > 0) {
        pObj->dwAt = others.dwMaxAt + 1;
    } else if (MoveUsable(pObj, 4)) {
        pObj->wActType = BTC_ARTS;
        pObj->wTableIndex = 0;
        pObj->wUseMagic = AiMagic(e);
        pObj->dwAt = 1000;
    } else {
        DebugTrace("柱は汎用アルゴへ %d\n", ObjIndex(pObj));
        ThinkAiType0(pObj);
        return false;
    }
    StartCentreCast(pObj);
    return true;
}

// The test form reports whether a pillar stands and changes nothing. The real form needs every
// standing pillar to be casting and the core to be free, and it starts the core's cast.
int CBattle::CooperativeCheck(SBtObjWork* pObj, bool bTest)
{
    const PillarScan s = ScanPillars();
    if (bTest)
        return s.nStanding > 0;
    if (s.nStanding == 0 || s.nCasting != s.nStanding || IsCasting(pObj))
        return 0;
    // The probe also leaves move 5 in wActType and wUseMagic, which StartCentreCast reads. Another
    // probe in between would make the core cast something else.
    if (!MoveUsable(pObj, 5))
        return 0;
    // Seven pillars give 45, a single one gives 15.
    pObj->dwAt = static_cast<DWORD>(5 * s.nStanding + 10);
    StartCentreCast(pObj);
    return 1;
}

// Builds the chain from the standing pillars that have the pillar cast chosen, then sets up the
// preview, the damage factor and the costs. Nothing is touched when the object is not a casting
// core or no such pillar exists.
void CBattle::CooperativeTechnique(SBtObjWork* pObj)
{
    if (pObj->dwStatusId != BOSS_CORE_ID || !IsCasting(pObj))
        return;
    int nCount = 0;
    for (int n = kPillarFirst; n < BT_RULE_OBJ_COUNT; ++n)
        if (IsStandingPillar(&g_BtObjWork[n]) && g_BtObjWork[n].wUseMagic == BOSS_PILLAR_CAST)
            ++nCount;
    if (nCount == 0)
        return;
    ClearChain();
    for (int n = kPillarFirst; n < BT_RULE_OBJ_COUNT; ++n)
        if (IsStandingPillar(&g_BtObjWork[n]) && g_BtObjWork[n].wUseMagic == BOSS_PILLAR_CAST)
            AddChainChr(n);
    AiPreviewInit(pObj, BTC_CHAIN, BOSS_COOP_MAGIC, false);
    // Each missing pillar takes 7 percent off: seven give 1.0, three give 1 - 4 * 0.07 = 0.72, one
    // gives 0.58.
    const float fFactor = 1.0f - static_cast<float>(kPillarCount - nCount) * 0.07f;
    DWORD dwBits;
    // SetDamageModifier takes a DWORD, so the float travels as its bit pattern. A plain cast would
    // turn 0.72 into 0.
    std::memcpy(&dwBits, &fFactor, sizeof(dwBits));
    SetDamageModifier(ObjIndex(pObj), 3, dwBits);
    pObj->wBossPillars = static_cast<WORD>(nCount);
    const int nCost = ReadShort(GetBattleMagicData(pObj, BOSS_COOP_MAGIC) + 16);
    // The cost goes to each present object in the pillar slots, including those that did not join
    // the chain.
    for (int n = kPillarFirst; n < BT_RULE_OBJ_COUNT; ++n)
        if (IsPresent(&g_BtObjWork[n]))
            UseCp(&g_BtObjWork[n], nCost, false);
    DebugTrace("協力技 %d %d\n", nCount, nCost);
}

// Works on the chain left by CooperativeTechnique, so that must have run first. Each member pays
// and has its AT advanced; members other than pObj also restart their script and drop to action
// type 0, while pObj keeps its running action.
void CBattle::BossPillarsCast(SBtObjWork* pObj)
{
    const int nCost = ReadShort(GetBattleMagicData(pObj, pObj->wUseMagic) + 16);
    for (int i = 0; i < m_sChainCount; ++i) {
        SBtObjWork* m = GetChainMember(i);
        if (!m)
            continue;
        UseCp(m, nCost, false);
        AdvanceAt(m, 1000);
        if (m != pObj) {
            StartObjScript(ObjIndex(m), 1);
            SetActionType(0, m);
        }
    }
}

// Brings one pillar per call, numbered by wBossSummonNo, so seven calls are needed for the full
// set. The number advances even when a call brings no pillar, and calls past the seventh merely
// count.
void CBattle::BossSummonPillars(SBtObjWork* pObj, int)
{
    const int k = pObj->wBossSummonNo;
    ++pObj->wBossSummonNo;
    if (k >= kPillarCount)
        return;
    if (k == 0) {
        // The first call empties the target list; later calls append, so after the last one the
        // core's targets are the pillars that arrived.
        for (WORD& w : pObj->wTarget)
            w = BT_NONE;
        pObj->byTargetNum = 0;
    }
    if (FindFreeEnemySlot() < 0)
        return;
    // A pillar whose data does not load stays away; the core is guarded all
    // the same once the seventh was called.
    const int e = PrepareEnemy(kPillarId[k], static_cast<float>(kPillarCell[k][0]), static_cast<float>(kPillarCell[k][1]));
    if (e >= 0) {
        SBtObjWork* p = &g_BtObjWork[e];
        FacePosition(p, 8.0f, 8.0f);
        StartObjScript(e, 0);
        StartObjScript(e, 1);
        SetActionType(0, p);
        if (pObj->byTargetNum < BT_TARGET_MAX)
            pObj->wTarget[pObj->byTargetNum++] = static_cast<WORD>(e);
        BtAddToAtBar(e);
    }
    if (k == kPillarCount - 1) {
        // The guard condition and its effect belong together: BossPillarBarrier later removes
        // both, finding them through the same bit and effect slot.
        SetCondition(pObj, ConditionBit(27), 9999, 0);
        BtEndEffect(&pObj->hEffect[kEffectSlotGuard]);
        PutOwnEffect(pObj, 0, 0.0f, 1.0f, -7.0f, kEffectSlotGuard);
    }
}

// Marks the pillars instead of releasing them. With HP at 0 and no disabling condition yet, they
// still count as standing in ScanPillars.
void CBattle::BossRecallPillars(SBtObjWork*)
{
    for (int n = kPillarFirst; n < BT_RULE_OBJ_COUNT; ++n) {
        SBtObjWork* o = &g_BtObjWork[n];
        if (IsStandingPillar(o)) {
            o->Status.m_nHP = 0;
            o->wBossRecall = 1;
        }
    }
}

// Without the flag it reports to wBossAiWord: 2 when exactly one pillar stands, otherwise 1 when
// exactly one of the standing has zero HP, otherwise 0. With the flag it takes the guard off the
// core, provided exactly one pillar is standing.
void CBattle::BossPillarBarrier(SBtObjWork* pObj, bool bFlag)
{
    const PillarScan s = ScanPillars();
    if (!bFlag) {
        pObj->wBossAiWord = s.nStanding == 1 ? 2 : s.nStandingAtZeroHp == 1 ? 1 : 0;
        return;
    }
    SBtObjWork* pCore = nullptr;
    for (int n = BT_ENEMY_FIRST; n < BT_RULE_OBJ_COUNT && !pCore; ++n)
        if (IsStanding(&g_BtObjWork[n]) && g_BtObjWork[n].dwStatusId == BOSS_CORE_ID)
            pCore = &g_BtObjWork[n];
    if (!pCore || s.nStanding != 1)
        return;
    RemoveCondition(pCore, ConditionBit(27));
    BtEndEffect(&pCore->hEffect[kEffectSlotGuard]);
    // A core cast with no pillar casting any more has lost its partners, so it is broken off.
    if (IsCasting(pCore) && s.nCasting == 0)
        ResetToIdle(pCore, true);
}

// Steps through states 0, 1, 2, 3 and back to 0. States 1 and 3 bring condition bit 19, one raised
// rate and an effect; 0 and 2 are plain.
void CBattle::BossChangeElement(SBtObjWork* pObj)
{
    const WORD wState = static_cast<WORD>((pObj->wBossElement + 1) % 4);
    pObj->wBossElement = wState;
    const DWORD dwDefUp = ConditionBit(19);
    const bool bOdd = wState == 1 || wState == 3;
    if (bOdd)
        SetCondition(pObj, dwDefUp, 9999, 20);
    else
        RemoveCondition(pObj, dwDefUp);
    // Every rate from index 1 up returns to 100 first, so the 150 of the previous state does not
    // linger. Index 0 is left alone.
    for (int i = 1; i < BT_ELEMENT_RATES; ++i)
        pObj->wElementRate[i] = 100;
    if (wState == 1)
        pObj->wElementRate[5] = 150;
    else if (wState == 3)
        pObj->wElementRate[6] = 150;
    if (bOdd)
        PutOwnEffect(pObj, wState == 1 ? 4 : 3, 0.0f, 1.0f, 0.5f, kEffectSlotElement);
    else
        BtEndEffect(&pObj->hEffect[kEffectSlotElement]);
}

// Two steps that share m_bySummoned: mode 0 prepares hidden bombers and succeeds if at least one
// was placed, mode 1 makes them the targets and brings them into play. Mode 1 relies on the list
// of the last mode 0 call.
bool CBattle::BossSummon(SBtObjWork* pObj, int nMode, int nVariant)
{
    if (nMode == 0) {
        m_bySummonedCount = 0;
        const int v = nVariant == 1 ? 1 : 0;
        for (const auto& pos : kBomberPos[v]) {
            const int e = PrepareEnemy(BOSS_BOMBER_ID, pos[0], pos[2]);
            if (e < 0)
                break;
            SBtObjWork* p = &g_BtObjWork[e];
            SetFacing(p, 180.0f);
            D3DXVECTOR3 cell;
            // The search measures from where the bomber stands, so the wanted position given to
            // PrepareEnemy is its starting point. Without a cell both work areas are released, and
            // bombers placed earlier in the loop are kept.
            if (!FindSummonCell(p, &cell)) {
                ReleaseChrWork(e);
                ReleaseBtObjWork(e);
                break;
            }
            float* d = p->pDisp->Chr.m_vPos;
            d[0] = cell.x;
            d[2] = cell.z;
            p->vGoal = cell;
            m_bySummoned[m_bySummonedCount++] = static_cast<BYTE>(e);
        }
        return m_bySummonedCount > 0;
    }
    if (nMode != 1)
        return false;
    for (WORD& w : pObj->wTarget)
        w = BT_NONE;
    pObj->byTargetNum = 0;
    for (int i = 0; i < m_bySummonedCount && i < 8; ++i) {
        const int e = m_bySummoned[i];
        SBtObjWork* p = &g_BtObjWork[e];
        pObj->wTarget[pObj->byTargetNum++] = static_cast<WORD>(e);
        StartObjScript(e, 0);
        StartObjScript(e, 1);
        SetActionType(0, p);
        AddAtDelay(p, 20);
        BtAddToAtBar(e);
    }
    pObj->sTargetX = 8;
    pObj->sTargetZ = 8;
    return true;
}

// Picks the free cell with the smallest non-negative distance. On a tie the cell scanned first
// wins, lowest z and then lowest x. When none is free, pOut is left unchanged.
bool CBattle::FindSummonCell(SBtObjWork* pObj, D3DXVECTOR3* pOut)
{
    MakeObjDistanceTable(pObj, true, false, true);
    int nBest = -1, nBestValue = 0;
    for (int z = 0; z < BT_GRID; ++z) {
        for (int x = 0; x < BT_GRID; ++x) {
            const int v = m_nDistWork[GridIndex(x, z)];
            // The cheap comparison comes first, so IsPlaceFree runs just for cells that would
            // improve the result.
            if (v < 0 || (nBest >= 0 && v >= nBestValue))
                continue;
            const D3DXVECTOR3 c(static_cast<float>(x), 0.0f, static_cast<float>(z));
            if (!IsPlaceFree(pObj, &c, true))
                continue;
            nBest = GridIndex(x, z);
            nBestValue = v;
        }
    }
    if (nBest < 0)
        return false;
    *pOut = D3DXVECTOR3(static_cast<float>(nBest % BT_GRID), 0.0f, static_cast<float>(nBest / BT_GRID));
    return true;
}

CBattleEffect* CBattle::PutObjectEffect(const SBtEffectRequest* r)
{
    SBtObjWork* p = BtObj(r->wObj);
    if (!p)
        return nullptr;
    // Special numbers: 255 is the owner, 254 the owner's first target, 253 nobody, 234 the first
    // chain member. Other numbers are object indices.
    auto resolve = [&](WORD w) -> SBtObjWork* {
        switch (w) {
        case 255: return p;
        case 254: return BtObj(p->wTarget[0]);
        case 253: return nullptr;
        case 234: return GetChainMember(0);
        default: return BtObj(w);
        }
    };
    SBtObjWork* pTarget = resolve(r->wTarget);
    SEffectData* pData = nullptr;
    // 256 to 263 address the owner's eight data entries, so 259 is its entry 3.
    if (r->wEffect >= 256 && r->wEffect < 264)
        pData = p->hEffectData[r->wEffect - 256];
    else if (r->wEffect == 128)
        pData = BtGetSystemEffect(kSharedEffectSlot);
    else
        pData = BtGetSystemEffect(r->wEffect);
    if (!pData)
        return nullptr;
    D3DXVECTOR3 pos = r->vOffset;
    if (r->byAnchor == 1 && pTarget) {
        D3DXVECTOR3 c;
        GetObjectCentre(&c, pTarget);
        pos += c;
    }
    CBattleEffect* hScratch = nullptr;
    // A valid slot number stores the handle in the object and ends what ran there before. Any
    // other number uses a local handle, so the effect cannot be ended through the object later.
    CBattleEffect** ph = r->bySlot < BT_OBJ_EFFECTS ? &p->hEffect[r->bySlot] : &hScratch;
    BtEndEffect(ph);
    return BtPutEffect(ph, pData, pTarget ? pTarget : p, &pos, nullptr, &r->vScale);
}

// Every material of the core's model takes the texture variant of its element
// state: the name cut to 7 characters with the variant digit at position 5
// (kept in the material, so a rebuilt device binds the same variant).
void CBattle::BossChangeTexture(SBtObjWork* pObj)
{
    // Indexed by element state: 0 and 2 share the plain variant, 1 and 3 have their own.
    static constexpr char kVariantDigit[4] = {'0', '1', '0', '2'};
    if (!pObj)
        return;
    const SBtChrDisp& d = *pObj->pDisp;
    CObjFile* pModel = d.wModelNo < BT_OBJ_MODELS ? d.pModel[d.wModelNo] : nullptr;
    if (!pModel)
        return;
    const char cDigit = kVariantDigit[pObj->wBossElement % 4];
    const int nCount = pModel->CountMaterials();
    for (int i = 0; i < nCount; ++i) {
        int k = i;
        SObjMaterial* m = pModel->GetMaterial(&k);
        if (!m)
            continue;
        SObjTexSlot& slot = m->slot[0];
        const size_t nLen = strnlen(slot.szName, sizeof(slot.szName));
        // Position 5 must lie inside the name, so names of five characters or fewer are skipped
        // and keep their texture.
        if (nLen <= kVariantDigitPos) {
            DebugTrace("BossChangeTexture: material %d has no variant name\n", i);
            continue;
        }
        if (nLen > kVariantNameLength)
            slot.szName[kVariantNameLength] = '\0';
        slot.szName[kVariantDigitPos] = cDigit;
        // The old reference is dropped before loading, because the load writes the new texture
        // into the same pointer.
        g_TextureCache.DropRef(&slot.pTexture);
        char sz[MAX_PATH * 2];
        HRESULT hr;
        if (g_bUseArchive) {
            std::snprintf(sz, sizeof(sz), "%s._DS", slot.szName);
            hr = g_TextureCache.LoadTextureLB(1, sz, &slot.pTexture, kBossTextureArchive, 0);
        } else {
            std::snprintf(sz, sizeof(sz), "%smonster\\boss32200\\%s.bmp", g_szDataDir, slot.szName);
            hr = g_TextureCache.LoadTexture(1, sz, &slot.pTexture, D3DFMT_UNKNOWN);
        }
        if (FAILED(hr))
            DebugTrace("LoadErr : %s\n", sz);
    }
}
