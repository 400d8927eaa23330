// The AI's choice of a target or cell for an action: the target rules of
// its entries, the target kinds over the candidate list and the best cell
// for an area action.
#include "battle/battle_ai.h"
#include "battle/battle_grid.h"
#include "core/debug_log.h"
#include "core/math_util.h"

namespace {

// Start value for Nearest. NearScore counts a distance of 1 as 1000 points, so a candidate up to
// about 9998 away still scores below it and can be picked.
constexpr float kStartNear = 9999000.0f;

// Turns a place in the candidate list into an object number. The pick rules return object numbers,
// not places in the list.
int CandidateIndex(int i) { return ObjIndex(g_Battle.m_pCandidate[i]); }

bool IsCandidate(int nObj)
{
    for (int i = 0; i < g_Battle.m_sCandidateCount; ++i)
        if (CandidateIndex(i) == nObj)
            return true;
    return false;
}

// Byte 5 of the action's record. DecideActionTarget aims kinds below 10 at an object and builds
// the list around a cell for the rest.
BYTE AreaKind(const SBtObjWork* p, WORD wMagic) { return GetBattleMagicData(p, wMagic)[5]; }

// Distance in thousandths plus a random part below 100, so that candidates at nearly equal
// distance take turns. At distance 2.0 the score is 2000 to 2099, which can lose to 2.05 (2050 to
// 2149) but not to 2.1 (2100 and up).
float NearScore(const SBtObjWork* p, const SBtObjWork* c)
{
    const float* a = DispPos(p);
    const float* b = DispPos(c);
    return Distance2D(a[0], a[2], b[0], b[2]) * 1000.0f + static_cast<float>(RandomBelow(100));
}

// The nearest candidate that passes the filter; the later wins a tie.
template <class F> int Nearest(const SBtObjWork* p, F filter)
{
    float fBest = kStartNear;
    int nPick = BT_NONE;
    for (int i = 0; i < g_Battle.m_sCandidateCount; ++i) {
        const SBtObjWork* c = g_Battle.m_pCandidate[i];
        if (!filter(c))
            continue;
        // The score has a random part, so one draw serves both the test and the new best. A second
        // call would give a different number.
        const float s = NearScore(p, c);
        if (s <= fBest) {
            fBest = s;
            nPick = CandidateIndex(i);
        }
    }
    return nPick;
}

// The candidate with the largest value (the later wins a tie), among those
// the filter accepts.
template <class V, class F> int Largest(V value, double dStart, F filter)
{
    // The start value is also a floor: a candidate whose value equals it is accepted, one below it
    // is not.
    double dBest = dStart;
    int nPick = BT_NONE;
    for (int i = 0; i < g_Battle.m_sCandidateCount; ++i) {
        const SBtObjWork* c = g_Battle.m_pCandidate[i];
        if (!filter(c))
            continue;
        const double v = value(c);
        if (v >= dBest) {
            dBest = v;
            nPick = CandidateIndex(i);
        }
    }
    return nPick;
}

// Gathers the accepted candidates first and then draws once, so each has the same chance. The
// local array sets the limit: the candidate count must not exceed BT_TARGET_MAX + 1. With no match
// it returns BT_NONE without drawing.
template <class F> int RandomAmong(F filter)
{
    int list[BT_TARGET_MAX + 1];
    int n = 0;
    for (int i = 0; i < g_Battle.m_sCandidateCount; ++i)
        if (filter(g_Battle.m_pCandidate[i]))
            list[n++] = CandidateIndex(i);
    return n == 0 ? BT_NONE : list[RandomBelow(static_cast<WORD>(n))];
}

void SetCellOf(SBtObjWork* p, const SBtObjWork* t)
{
    p->sTargetX = static_cast<SHORT>(DispPos(t)[0]);
    p->sTargetZ = static_cast<SHORT>(DispPos(t)[2]);
}

// Resets the slots as well as the count, because some code goes by byTargetNum and other code
// walks the whole array.
void ClearTargetList(SBtObjWork* p)
{
    for (WORD& w : p->wTarget)
        w = BT_NONE;
    p->byTargetNum = 0;
}

} // namespace

// Picks one object number from the candidate list, which the caller must have filled with
// PickAutoTarget for this action, or returns BT_NONE. The meaning of p1 and p2 depends on the
// kind: a condition mask for 13 and 14, a distance in thousandths for 16, a mode and a list place
// for 6. It leaves the choice to the caller to store, but kind 11 overwrites pObj's target list
// while trying candidates.
int CBattle::PickTargetByRule(SBtObjWork* pObj, int nKind, DWORD p1, DWORD p2)
{
    // The kinds below may count on at least one candidate; kind 0, for one, draws a random place
    // below the count.
    if (m_sCandidateCount <= 0)
        return BT_NONE;
    auto all = [](const SBtObjWork*) { return true; };
    switch (nKind) {
    case 0: return CandidateIndex(RandomBelow(static_cast<WORD>(m_sCandidateCount)));
    // The remembered target counts only while it is still in the current candidate list.
    case 1: return IsCandidate(pObj->wTarget2) ? pObj->wTarget2 : BT_NONE;
    case 2: return Nearest(pObj, all);
    // The farthest candidate. Scores are not negative, so starting from 0 a list with candidates
    // gives a pick, and the random part of NearScore mixes near-equal distances here too.
    case 3: {
        float fBest = 0.0f;
        int nPick = BT_NONE;
        for (int i = 0; i < m_sCandidateCount; ++i) {
            const float s = NearScore(pObj, m_pCandidate[i]);
            if (s >= fBest) {
                fBest = s;
                nPick = CandidateIndex(i);
            }
        }
        return nPick;
    }
    case 4: case 5: {
        const BYTE byKind = nKind == 4 ? 0 : 1;
        return Nearest(pObj, [byKind](const SBtObjWork* c) { return c->byStatusKind == byKind; });
    }
    case 6:
        // Mode 0 looks for the worst wounded by share of HP, not by points lost. With 50 of 100 HP
        // the ratio is 2.0 and beats 200 of 300 at 1.5, although both lost at least 50 points. A
        // ratio of exactly 1 is full HP and is filtered out, so an unhurt group gives BT_NONE.
        if (p1 == 0) {
            return Largest(
                [](const SBtObjWork* c) {
                    return static_cast<double>(static_cast<float>(c->Status.m_nMaxHP) /
                                               static_cast<float>(c->Status.m_nHP));
                },
                -1.0,
                [](const SBtObjWork* c) {
                    return static_cast<float>(c->Status.m_nMaxHP) / static_cast<float>(c->Status.m_nHP) != 1.0f;
                });
        }
        if (p1 == 1) {
            // The entry names a place in the list: one past its end is nobody.
            if (p2 >= static_cast<DWORD>(m_sCandidateCount))
                return BT_NONE;
            const SBtObjWork* c = m_pCandidate[p2];
            return c->Status.m_nHP < c->Status.m_nMaxHP ? ObjIndex(c) : BT_NONE;
        }
        return BT_NONE;
    case 7:
        // Highest current HP. The floor of 1.0 keeps out a candidate with 0 HP.
        return Largest([](const SBtObjWork* c) { return static_cast<double>(c->Status.m_nHP); }, 1.0, all);
    case 8: {
        // Lowest dwAt, the later one winning a tie. The place in the list is kept just for the
        // trace.
        DWORD dwBest = 999999;
        int nPick = BT_NONE, nPos = -1;
        for (int i = 0; i < m_sCandidateCount; ++i) {
            if (m_pCandidate[i]->dwAt <= dwBest) {
                dwBest = m_pCandidate[i]->dwAt;
                nPick = CandidateIndex(i);
                nPos = i;
            }
        }
        DebugTrace("AT少ない %d\n", nPos);
        return nPick;
    }
    case 9: return Largest([](const SBtObjWork* c) { return static_cast<double>(c->dwAt); }, 0.0, all);
    case 10: return Nearest(pObj, [](const SBtObjWork* c) { return c->wActNo == ACT_ARTS_CAST; });
    case 11: {
        // Kinds from 10 up are aimed through cells by PickAreaTarget, so trying objects as centres
        // does not apply. This reads wUseMagic, which must already hold the action being decided.
        if (AreaKind(pObj, pObj->wUseMagic) >= 10)
            return BT_NONE;
        int nBest = 0, nPick = BT_NONE;
        for (int i = 0; i < m_sCandidateCount; ++i) {
            // Each trial replaces pObj's target list, so afterwards it belongs to the last
            // candidate tried and not to the pick. The caller has to build it again. Unlike the
            // other kinds, the first candidate wins a tie.
            MakeTargetList(pObj, CandidateIndex(i), nullptr);
            if (pObj->byTargetNum > nBest) {
                nBest = pObj->byTargetNum;
                nPick = CandidateIndex(i);
            }
        }
        return nPick;
    }
    case 12: case 13: {
        // Kind 12 looks for COND_KO, kind 13 for the mask in p1. The loop runs on after a match,
        // so the last matching candidate is returned.
        const DWORD dwMask = nKind == 12 ? COND_KO : p1;
        int nPick = BT_NONE;
        for (int i = 0; i < m_sCandidateCount; ++i)
            if (FindCondition(m_pCandidate[i], dwMask))
                nPick = CandidateIndex(i);
        return nPick;
    }
    case 14: return RandomAmong([p1](const SBtObjWork* c) { return FindCondition(c, p1) == nullptr; });
    case 15: return Largest([](const SBtObjWork* c) { return static_cast<double>(c->Status.m_wCP); }, 0.0, all);
    case 16: {
        // The minimum distance is measured from the edge of the object's own radius. With p1 =
        // 3000 and a radius of 0.5, candidates must stand 3.5 or more away, centre to centre.
        const float fMin = static_cast<float>(p1) / 1000.0f + pObj->fRadius;
        const float* a = DispPos(pObj);
        return RandomAmong([&](const SBtObjWork* c) {
            return Distance2D(a[0], a[2], DispPos(c)[0], DispPos(c)[2]) >= fMin;
        });
    }
    default: return BT_NONE;
    }
}

// Chooses the cell of m_RangeCells that catches the most targets and, among equals, the one lying
// closest to them. ListActionCells must have filled the cells for this action first. The actor's
// own cell is the default when no cell catches anyone.
void CBattle::PickAreaTarget(SBtObjWork* pObj)
{
    pObj->sTargetX = static_cast<SHORT>(CellOf(DispPos(pObj)[0]));
    pObj->sTargetZ = static_cast<SHORT>(CellOf(DispPos(pObj)[2]));
    // Starting at 1 makes the loop skip cells that catch nobody.
    int nBestCount = 1;
    float fBestScore = 10000.0f;
    bool bTaken = false;
    for (int i = static_cast<int>(m_RangeCells.dwCount) - 1; i >= 0; --i) {
        const SHORT* cell = m_RangeCells.sCell[i];
        MakeTargetList(pObj, -1, cell);
        const int n = pObj->byTargetNum;
        if (n < nBestCount)
            continue;
        float fScore = 0.0f;
        for (int k = 0; k < n; ++k) {
            const SBtObjWork* t = BtObj(pObj->wTarget[k]);
            if (t)
                fScore += Distance2D(cell[0], cell[1], DispPos(t)[0], DispPos(t)[2]);
        }
        // Adds up to about 6.67 for each target beyond the first, so cells with equal counts vary
        // from turn to turn. With one target the factor is 0 and the cell nearest to it wins; with
        // three the addition reaches about 13.3.
        fScore += static_cast<float>(AiRand15()) * 0.00020345672f * static_cast<float>(n - 1);
        // More targets win whatever the distance, and the score is then replaced by that cell's
        // own. A full tie keeps the cell met first, which is the later one in the list.
        if (n > nBestCount || fScore < fBestScore) {
            nBestCount = n;
            fBestScore = fScore;
            pObj->sTargetX = cell[0];
            pObj->sTargetZ = cell[1];
            bTaken = true;
        }
    }
    // The trials overwrote the target list, so it is built once more for the chosen cell.
    if (bTaken) {
        const SHORT cell[2] = {pObj->sTargetX, pObj->sTargetZ};
        MakeTargetList(pObj, -1, cell);
    }
}

// Turns a target rule into a target for wMagic. Most rules fill the candidate list, pick one
// object and go on to the reach test at the end; the rules that work on cells or on the actor
// itself return from inside the switch. False means the action cannot be used now. pEntry may be
// null, and its two parameters then count as 0.
bool CBattle::DecideActionTarget(SBtObjWork* pObj, BYTE byRule, WORD wMagic, WORD wCommand, SBtActionEntry* pEntry)
{
    const BYTE* rec = GetBattleMagicData(pObj, wMagic);
    const BYTE byArea = rec[5];
    // Area kind 50 needs no target. It returns before wUseMagic is changed.
    if (byArea == 50) {
        ClearTargetList(pObj);
        return true;
    }
    // Must be set before the rules run, since PickTargetByRule reads the area kind back through
    // wUseMagic.
    pObj->wUseMagic = wMagic;
    const DWORD d2 = pEntry ? AiData2(pEntry) : 0;
    const DWORD d3 = pEntry ? AiData3(pEntry) : 0;
    auto listAll = [&] { PickAutoTarget(pObj, wCommand, true); };
    auto listReach = [&] { PickAutoTarget(pObj, wCommand, false); };
    auto listBy = [&](DWORD d) { PickAutoTarget(pObj, wCommand, d != 0); };
    auto ownCell = [&] {
        pObj->sTargetX = static_cast<SHORT>(CellOf(DispPos(pObj)[0]));
        pObj->sTargetZ = static_cast<SHORT>(CellOf(DispPos(pObj)[2]));
    };
    auto targetCellList = [&] {
        const SHORT cell[2] = {pObj->sTargetX, pObj->sTargetZ};
        MakeTargetList(pObj, -1, cell);
    };
    int nPick = BT_NONE;
    bool bMaybeOut = false;   // the pick came from a list of every valid target
    switch (byRule) {
    case 0: listBy(d2); bMaybeOut = d2 != 0; nPick = PickTargetByRule(pObj, 2, 0, 0); break;
    // Objects with the same dwStatusId share one target. The first whose wTarget2 is still a
    // candidate sets the pick, and outdated ones met on the way are cleared. If none is left, a
    // random candidate is stored in this object's wTarget2 for the others to follow.
    case 1: case 4: {
        listAll();
        bMaybeOut = true;
        for (int n = BT_ENEMY_FIRST; n < BT_RULE_OBJ_COUNT && nPick == BT_NONE; ++n) {
            SBtObjWork* o = &g_BtObjWork[n];
            if (o->dwStatusId != pObj->dwStatusId || o->wTarget2 == BT_NONE)
                continue;
            if (IsCandidate(o->wTarget2))
                nPick = o->wTarget2;
            else
                o->wTarget2 = BT_NONE;
        }
        if (nPick == BT_NONE) {
            nPick = PickTargetByRule(pObj, 0, 0, 0);
            pObj->wTarget2 = static_cast<WORD>(nPick);
        }
        break;
    }
    // The numbers cross over: rule 2 uses kind 5 (byStatusKind 1) and rule 3 uses kind 4
    // (byStatusKind 0).
    case 2: case 3: listAll(); bMaybeOut = true; nPick = PickTargetByRule(pObj, byRule == 2 ? 5 : 4, 0, 0); break;
    case 5: listAll(); bMaybeOut = true; nPick = PickTargetByRule(pObj, 6, 0, 0); break;
    case 6: listAll(); bMaybeOut = true; nPick = PickTargetByRule(pObj, 7, 0, 0); break;
    case 7: {
        // The low byte of the parameter is the least number of targets, with 0 read as 1: 0x0103
        // asks for three.
        const WORD n = (d2 & 0xFF) ? static_cast<WORD>(d2 & 0xFF) : 1;
        DebugTrace("OBJSEL_MULTI %d %d %d\n", byArea, d2, pObj->byTargetNum);
        if (byArea >= 10) {
            ListActionCells(pObj, wCommand);
            PickAreaTarget(pObj);
            return pObj->byTargetNum >= n;
        }
        listReach();
        nPick = PickTargetByRule(pObj, 11, 0, 0);
        if (nPick != BT_NONE) {
            // Kind 11 left the list of its last trial, so it is rebuilt around the pick before the
            // count is compared.
            MakeTargetList(pObj, nPick, nullptr);
            if (pObj->byTargetNum < n)
                return false;
        }
        break;
    }
    case 8: listBy(d2); bMaybeOut = d2 != 0; nPick = PickTargetByRule(pObj, 0, 0, 0); break;
    case 9: listBy(d2); bMaybeOut = d2 != 0; nPick = PickTargetByRule(pObj, 3, 0, 0); break;
    case 10: listReach(); nPick = PickTargetByRule(pObj, 8, 0, 0); break;
    case 11: listReach(); nPick = PickTargetByRule(pObj, 10, 0, 0); break;
    case 12:
        pObj->wTarget[0] = static_cast<WORD>(ObjIndex(pObj));
        ownCell();
        return true;
    case 13:
        listAll();
        nPick = PickTargetByRule(pObj, 6, d2, d3);
        // Reach is tested on the pick itself, so a wounded ally within reach is not refused just
        // because the list held every valid target.
        bMaybeOut = nPick != BT_NONE && !FindApproachCell(pObj, &g_BtObjWork[nPick], nullptr);
        break;
    case 14: {
        ownCell();
        targetCellList();
        // Without an entry at least one target is required; an entry with 0 accepts an empty list.
        return pObj->byTargetNum >= (pEntry ? static_cast<WORD>(d2) : 1);
    }
    case 15: listReach(); nPick = PickTargetByRule(pObj, 9, 0, 0); break;
    case 16: listAll(); bMaybeOut = true; nPick = PickTargetByRule(pObj, 0, 0, 0); break;
    case 17: listBy(d2); bMaybeOut = d2 != 0; nPick = PickTargetByRule(pObj, 12, 0, 0); break;
    case 18: {
        const SHORT cell[2] = {8, 8};
        MakeTargetList(pObj, -1, cell);
        return true;
    }
    case 19: listAll(); bMaybeOut = true; nPick = PickTargetByRule(pObj, 13, d2, 0); break;
    case 20: listBy(d2); bMaybeOut = d2 != 0; nPick = PickTargetByRule(pObj, 15, 0, 0); break;
    case 21: listReach(); nPick = PickTargetByRule(pObj, 16, d2, 0); break;
    case 22:
        MakeTargetList(pObj, -1, nullptr);
        // Here a missing entry means a minimum of 0, so the rule then succeeds with no target.
        return pObj->byTargetNum >= (pEntry ? static_cast<WORD>(d2) : 0);
    case 23:
        // Rules 23, 25 and 26 search for a cell and not for an object. The answer of the search is
        // final and the reach test below is skipped.
        if (FindTeleportCell(pObj, static_cast<int>(d2), static_cast<int>(d3))) {
            DebugTrace("テレポートできる場所が見るかった (%d %d)\n", pObj->sTargetX, pObj->sTargetZ);
            return true;
        }
        DebugTrace("テレポートできる場所が見つからない\n");
        return false;
    case 24: listBy(d3); bMaybeOut = d3 != 0; nPick = PickTargetByRule(pObj, 14, d2, 0); break;
    case 25: {
        const WORD r = static_cast<WORD>(GetObjectActionRange(pObj, false));
        if (FindChargeCell(pObj, static_cast<int>(d2), static_cast<int>(d3), r)) {
            DebugTrace("突進できる場所が見るかった 射程%d (%d %d)\n", r, pObj->sTargetX, pObj->sTargetZ);
            return true;
        }
        DebugTrace("突進できる場所が見つからない 射程(%d)\n", r);
        return false;
    }
    case 26:
        if (PickBreakCell(pObj)) {
            DebugTrace("マップ破壊できる場所が見つかった　 (%d %d)\n", pObj->sTargetX, pObj->sTargetZ);
            return true;
        }
        DebugTrace("マップ破壊できる場所が見つからない\n");
        return false;
    case 27:
        // The cell comes from the status data: one off the grid is no target.
        if (!IsGridCell(static_cast<int>(d2), static_cast<int>(d3)))
            return false;
        pObj->sTargetX = static_cast<SHORT>(d2);
        pObj->sTargetZ = static_cast<SHORT>(d3);
        targetCellList();
        return pObj->byTargetNum >= 1;
    // Succeeds and leaves the target list and cell as they were.
    case 255: return true;
    default: return false;
    }
    // Guards the index into g_BtObjWork: BT_NONE and numbers past the rule objects stop here.
    if (nPick == BT_NONE || nPick >= BT_RULE_OBJ_COUNT)
        return false;
    DebugTrace("target_idx = %d\n", nPick);
    SBtObjWork* t = &g_BtObjWork[nPick];
    bool bAccepted;
    // For these area kinds a pick from the list of reachable targets is accepted as it is, and one
    // from the full list is refused. The other kinds need a cell from which the target can be
    // approached.
    switch (byArea) {
    case 4: case 5: case 11: case 12: case 13: case 14: case 16: bAccepted = !bMaybeOut; break;
    default: bAccepted = FindApproachCell(pObj, t, nullptr); break;
    }
    if (!bAccepted) {
        DebugTrace("ターゲットあり %d　でも届かない 射程 %f\n", nPick, GetObjectActionRange(pObj, false));
        // Remembers whom the object wanted but could not reach. This is done just for picks from
        // the full list.
        if (bMaybeOut)
            pObj->wUnreachTarget = static_cast<WORD>(nPick);
        return false;
    }
    pObj->wTarget[0] = static_cast<WORD>(nPick);
    // The target cell must be set before the list is built, because targetCellList reads it.
    SetCellOf(pObj, t);
    if (byArea < 10)
        MakeTargetList(pObj, nPick, nullptr);
    else
        targetCellList();
    return true;
}
