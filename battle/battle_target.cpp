// Whom an action reaches: the target rules, the target list of every area
// kind, the candidate list of objects an action may target now, the cell
// lists the player's cursors use, the Z-Break check and the hit position.
#include <algorithm>
#include <cstring>

#include "battle/battle_grid.h"
#include "core/debug_log.h"
#include "core/math_util.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "script/item_use.h"

namespace {

// These bits are tested in the word at offset 2 of a magic record. The four REC_ flags lie below
// 0x100, so they also fit the single flag byte of an item.
constexpr WORD REC_OFFENSIVE = 0x10;
constexpr WORD REC_ALLOW_KO = 0x20;
constexpr WORD REC_ALLOW_SELF = 0x40;
constexpr WORD REC_OWN_SIDE_TOO = 0x80;
constexpr WORD SIDE_BOTH = BTF_PARTY | BTF_ENEMY;
constexpr int kTemplateCall = 303;
// Condition mask that bars an object as a target, applied only to records of type 303.
constexpr DWORD kTemplateExclude = 0x8800030E;
constexpr WORD BTF2_NEVER_TARGET = 0x1000;

// Built byte by byte, low byte first, so the record needs no alignment.
WORD ReadW(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
// The top byte is shifted as a DWORD because shifting it as an int could run into the sign bit.
// Four bytes of 255 give -1.
int ReadI32(const BYTE* p) { return static_cast<int>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24)); }

// The flag word of the actor's action: the item's flag byte for an item,
// else the magic or craft record's word.
WORD ActionFlags(const SBtObjWork* pActor, WORD wCommand)
{
    if (wCommand == BTC_ITEM) {
        const BYTE* it = GetItemData(pActor->wUseMagic);
        // An unknown item yields no flags, which the rules then read as not offensive.
        return it ? it[2] : 0;
    }
    return ReadW(GetBattleMagicData(pActor, pActor->wUseMagic) + 2);
}

// Sides are relative to the actor. An offensive action by a party member wants enemies and the
// same action by an enemy wants the party; without the flag each gets its own side.
// REC_OWN_SIDE_TOO widens the choice only for actors outside the party.
WORD WantedSide(const SBtObjWork* pActor, WORD wFlags)
{
    if (pActor->wFlags & BTF_PARTY)
        return (wFlags & REC_OFFENSIVE) ? BTF_ENEMY : BTF_PARTY;
    if (wFlags & REC_OFFENSIVE)
        return (wFlags & REC_OWN_SIDE_TOO) ? SIDE_BOTH : BTF_PARTY;
    return BTF_ENEMY;
}

// The defaults describe the plain case: no KO targets, not the actor itself, any status id, no
// extra exclusion.
struct STargetRule {
    WORD wSide = 0;
    bool bAllowKO = false;
    bool bAllowSelf = false;
    int nLimit = 255;
    DWORD dwRequiredId = 0;
    DWORD dwExclude = 0;
};

STargetRule RuleOf(const SBtObjWork* pActor)
{
    STargetRule r;
    if (pActor->wActType == BTC_ITEM) {
        // Only the offensive bit is passed on, so an item can never reach both sides. Self and KO
        // also stay barred for items in this rule.
        r.wSide = WantedSide(pActor, ActionFlags(pActor, BTC_ITEM) & REC_OFFENSIVE);
        return r;
    }
    const BYTE* rec = GetBattleMagicData(pActor, pActor->wUseMagic);
    const WORD f = ReadW(rec + 2);
    r.wSide = WantedSide(pActor, f);
    r.bAllowSelf = (f & REC_ALLOW_SELF) != 0;
    r.bAllowKO = (f & REC_ALLOW_KO) != 0;
    // For this type the record also holds a limit and the status id to look for, at the offsets
    // from which Summon reads them.
    if (ReadW(rec) == kTemplateCall) {
        r.nLimit = ReadW(rec + 22);
        r.dwRequiredId = static_cast<DWORD>(ReadI32(rec + 24));
        r.dwExclude = kTemplateExclude;
    }
    return r;
}

void ClearTargets(SBtObjWork* p)
{
    // Unused entries hold BT_NONE, so old targets cannot be mistaken for current ones.
    for (WORD& w : p->wTarget)
        w = BT_NONE;
    p->byTargetNum = 0;
}

bool Listed(const SBtObjWork* p, int n)
{
    for (int i = 0; i < p->byTargetNum; ++i)
        if (p->wTarget[i] == n)
            return true;
    return false;
}

bool Append(SBtObjWork* p, int n)
{
    // A full list silently drops further objects, so when space runs out the lower object numbers
    // win in the scans below.
    if (p->byTargetNum >= BT_TARGET_MAX)
        return false;
    p->wTarget[p->byTargetNum++] = static_cast<WORD>(n);
    return true;
}

bool AddCell(SBtCellList& l, int x, int z)
{
    // The list has room for one entry per grid cell. Because duplicates are refused below, valid
    // cells cannot overfill it.
    if (l.dwCount >= BT_GRID_CELLS)
        return false;
    for (DWORD i = 0; i < l.dwCount; ++i)
        if (l.sCell[i][0] == x && l.sCell[i][1] == z)
            return false;
    l.sCell[l.dwCount][0] = static_cast<SHORT>(x);
    l.sCell[l.dwCount][1] = static_cast<SHORT>(z);
    ++l.dwCount;
    return true;
}

void ClearCells(SBtCellList& l)
{
    // -1 matches no grid cell, so a cleared entry is never taken for a real one.
    for (auto& c : l.sCell)
        c[0] = c[1] = -1;
    l.dwCount = 0;
}

} // namespace

// ---- rules ----

bool IsValidTarget(const SBtObjWork* pActor, const SBtObjWork* pObj, WORD wSide, bool bAllowKO, bool bAllowSelf,
                   DWORD dwRequiredId, DWORD dwExcludeMask)
{
    if (!IsPresent(pObj))
        return false;
    // An id of 0 accepts any object.
    if (dwRequiredId && pObj->dwStatusId != dwRequiredId)
        return false;
    // Every wanted side bit must be set on the object: if enemies are wanted, a party object
    // leaves the enemy bit over and is refused. When both sides are wanted the test is skipped,
    // since an object need not carry both bits.
    if ((wSide & SIDE_BOTH) != SIDE_BOTH && (wSide & ~pObj->wFlags))
        return false;
    if (pObj->wFlags2 & BTF2_NEVER_TARGET)
        return false;
    // A vanished object is refused whatever the action allows, while a KO one passes if bAllowKO
    // is set.
    if ((dwExcludeMask && FindCondition(pObj, dwExcludeMask)) || FindCondition(pObj, COND_VANISH) ||
        (!bAllowKO && FindCondition(pObj, COND_KO)))
        return false;
    return bAllowSelf || pObj != pActor;
}

bool IsInActionRange(const SBtObjWork* pObj, float x, float z, float fReach)
{
    const float* p = DispPos(pObj);
    // The reach extends to the edge of the body: with a reach of 3 and a radius of 0.5, a centre
    // 3.5 away still counts.
    return Distance2D(x, z, p[0], p[2]) <= fReach + pObj->fRadius;
}

bool CBattle::IsInTargetList(const SBtObjWork* pActor, int nObj) const
{
    for (int i = 0; i < pActor->byTargetNum && i < BT_TARGET_MAX; ++i)
        if (pActor->wTarget[i] == nObj)
            return true;
    return false;
}

bool IsInIndexList(int nObj)
{
    if (nObj < 0 || !IsPresent(BtObj(nObj)))
        return false;
    // The candidate list ends at the first null, which is why every writer has to keep it closed.
    for (int i = 0; i < BT_TARGET_MAX && g_Battle.m_pCandidate[i]; ++i)
        if (g_Battle.m_pCandidate[i] == &g_BtObjWork[nObj])
            return true;
    return false;
}

bool IsInCellList(int x, int z)
{
    const SBtCellList& l = g_Battle.m_RangeCells;
    for (DWORD i = 0; i < l.dwCount && i < BT_GRID_CELLS; ++i)
        if (l.sCell[i][0] == x && l.sCell[i][1] == z)
            return true;
    return false;
}

bool IsZBreakRegistered(int n)
{
    const SBtObjWork* p = BtObj(n);
    // The character id is checked against CHR_COUNT before it indexes the table, because other
    // objects can carry ids beyond it.
    return p && p->wChrId < CHR_COUNT && g_GameState.m_wZBreak[p->wChrId] != 0;
}

bool IsProtectedChr(const SBtObjWork* pObj)
{
    return pObj->wChrId == PROTECTED_CHR && pObj->dwStatusId == PROTECTED_STATUS_ID;
}

// ---- target lists ----

void CBattle::MakeTargetList(SBtObjWork* pActor, int nTarget, const SHORT* pCell)
{
    // Cleared before anything else, so each early exit leaves an empty list rather than the
    // previous action's targets.
    ClearTargets(pActor);
    // -11 asks for an empty list.
    if (nTarget == -11)
        return;
    SBtObjWork* pGiven = nTarget >= 0 && nTarget < BT_RULE_OBJ_COUNT ? &g_BtObjWork[nTarget] : nullptr;
    float cx = 0.0f, cz = 0.0f;
    // The centre is the given object if there is one, else the given cell, else the origin. Any
    // other nTarget, such as the -1 passed by Summon, falls through to the cell.
    if (pGiven) {
        cx = DispPos(pGiven)[0];
        cz = DispPos(pGiven)[2];
    } else if (pCell) {
        cx = pCell[0];
        cz = pCell[1];
    }
    WORD wKind = 0;
    const float fReach = GetActionRange(pActor, &wKind, nullptr);
    const STargetRule r = RuleOf(pActor);
    const float* a = DispPos(pActor);
    // Whether the actor may be hit is passed separately, because some kinds add the actor by hand
    // and must not find it again.
    auto valid = [&](const SBtObjWork* c, bool bSelf) {
        return IsValidTarget(pActor, c, r.wSide, r.bAllowKO, bSelf, r.dwRequiredId, r.dwExclude);
    };
    auto rectangle = [&](float fLength) {
        // The heading is cut to whole degrees: 45.9 becomes 45.
        const float fHeading = static_cast<float>(static_cast<int>(GetAngleDeg(cz - a[2], cx - a[0])));
        const D3DXVECTOR3 pos(a[0], a[1], a[2]), scale(fReach, 1.0f, fLength), angles(fHeading, 0.0f, 0.0f);
        D3DXMATRIX m;
        BuildWorldMatrix(&m, &pos, &scale, &angles);
        // Unit rectangle centred on x and starting at z 0, so scaling makes it begin at the actor
        // and run towards the centre. A reach of 2 and a length of 6 give x from -1 to 1 and z
        // from 0 to 6 before turning.
        static const D3DXVECTOR3 kLocal[4] = {{-0.5f, 0, 0}, {0.5f, 0, 0}, {0.5f, 0, 1}, {-0.5f, 0, 1}};
        D3DXVECTOR2 quad[4];
        for (int i = 0; i < 4; ++i) {
            D3DXVec3TransformCoord(&m_vRectCorner[i], &kLocal[i], &m);
            quad[i] = D3DXVECTOR2(m_vRectCorner[i].x, m_vRectCorner[i].z);
        }
        for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n) {
            SBtObjWork* c = &g_BtObjWork[n];
            // The given object is left out here. Kind 3 has already added it, while for kind 17 it
            // only marks where the line ends and is not hit.
            if (c == pGiven || Listed(pActor, n) || !valid(c, r.bAllowSelf))
                continue;
            const float* p = DispPos(c);
            const D3DXVECTOR3 centre(p[0], p[1], p[2]);
            // Corners 0 to 3 and 1 to 2 are the two long sides. An object counts if its centre
            // lies inside, or if its body is wide enough to touch both sides at once.
            if (IsPointInQuad2D(quad, p[0], p[2]) ||
                (SegmentHitsSphere(c->fRadius, &centre, &m_vRectCorner[0], &m_vRectCorner[3]) &&
                 SegmentHitsSphere(c->fRadius, &centre, &m_vRectCorner[1], &m_vRectCorner[2])))
                Append(pActor, n);
        }
    };
    switch (wKind) {
    case 1: case 4:
        // The given object is taken as it is, without the target rules; whoever passes it must
        // have chosen a fitting one.
        if (pGiven)
            Append(pActor, nTarget);
        break;
    case 2: case 5: case 6: case 11:
        if (pGiven) {
            Append(pActor, nTarget);
            // If the given object lacks a wanted side bit, it alone is hit and the area does not
            // spread.
            if (r.wSide & ~pGiven->wFlags)
                break;
        }
        for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n) {
            const SBtObjWork* c = &g_BtObjWork[n];
            if (!Listed(pActor, n) && valid(c, r.bAllowSelf) && IsInActionRange(c, cx, cz, fReach))
                Append(pActor, n);
        }
        break;
    case 3: case 12: case 17:
        if (wKind == 3 && pGiven)
            Append(pActor, nTarget);
        // Kind 17 reaches just as far as the centre; the others always use the actor's full range.
        if (wKind == 17)
            rectangle(Distance2D(a[0], a[2], cx, cz));
        else
            rectangle(GetObjectActionRange(pActor, false));
        break;
    case 13: case 14: case 15:
        // The actor goes in first and counts towards the limit: with a limit of 2 only one more
        // object fits for kinds 14 and 15. Kind 13 ignores both limit and distance.
        if (r.bAllowSelf)
            Append(pActor, ObjIndex(pActor));
        for (int n = 0; n < BT_RULE_OBJ_COUNT && (wKind == 13 || pActor->byTargetNum < r.nLimit); ++n) {
            const SBtObjWork* c = &g_BtObjWork[n];
            if (Listed(pActor, n) || !valid(c, false))
                continue;
            if (wKind == 13 || IsInActionRange(c, cx, cz, fReach))
                Append(pActor, n);
        }
        break;
    case 16: {
        // Magic numbers below the object's own crafts use area 0.
        const int nCraft = pActor->wUseMagic >= BT_OWN_CRAFT_FIRST ? pActor->wUseMagic - BT_OWN_CRAFT_FIRST : 0;
        if (nCraft >= BT_OWN_CRAFTS)
            break;
        const BYTE* d = pActor->pOwnArea[nCraft];
        const DWORD dwSize = pActor->dwOwnAreaSize[nCraft];
        if (!d || dwSize < 2 || d[0] != 0)
            break;
        // The area data comes from the status data: only whole circles inside it count.
        const int nCircles = std::min<int>(d[1], static_cast<int>((dwSize - 2) / 12));
        for (int i = 0; i < nCircles; ++i) {
            const BYTE* c = d + 2 + i * 12;
            // Stored in thousandths: 1500 becomes 1.5.
            D3DXVECTOR3 v(ReadI32(c) * 0.001f, 0.0f, ReadI32(c + 4) * 0.001f);
            const float fRadius = ReadI32(c + 8) * 0.001f;
            // The offset is given for an unturned actor, so it is rotated by the facing first and
            // only then moved to the actor's position.
            RotateXZ(&v, pActor->fDir);
            v.x += a[0];
            v.z += a[2];
            DebugTrace("特殊範囲 [%d] %f %f %f", ObjIndex(pActor), v.x, v.z, fRadius);
            for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n) {
                const SBtObjWork* o = &g_BtObjWork[n];
                // Circles may overlap; the Listed check keeps an object in two of them from being
                // hit twice.
                if (!Listed(pActor, n) && valid(o, false) && IsInActionRange(o, v.x, v.z, fRadius))
                    Append(pActor, n);
            }
        }
        break;
    }
    case 18:
        // Builds its own list from the cell alone, so without a cell this kind has no targets.
        MakeSpecialArea(pActor, pCell);
        break;
    default:
        break;
    }
}

void CBattle::MakeSpecialArea(SBtObjWork* pActor, const SHORT* pCell)
{
    const WORD f = ActionFlags(pActor, pActor->wActType);
    // Either flag opens the area to both sides, which is wider than the usual side rule.
    const WORD wSide = (f & (REC_OWN_SIDE_TOO | REC_OFFENSIVE)) ? SIDE_BOTH : WantedSide(pActor, f);
    ClearCells(m_AreaCells);
    ClearTargets(pActor);
    WORD wKind = 0;
    const float fReach = GetActionRange(pActor, &wKind, nullptr);
    // Comes after the clearing, so a wrong kind or a missing cell leaves both the area and the
    // targets empty.
    if (wKind != 18 || !pCell)
        return;
    for (int z = BT_GRID - 1; z >= 0; --z)
        for (int x = BT_GRID - 1; x >= 0; --x)
            if (DistanceSq2D(static_cast<float>(x), static_cast<float>(z), pCell[0], pCell[1]) < fReach * fReach)
                AddAreaCell(x, z);
    for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n) {
        const SBtObjWork* c = &g_BtObjWork[n];
        if (!IsValidTarget(pActor, c, wSide, (f & REC_ALLOW_KO) != 0, false, 0, 0))
            continue;
        const float* p = DispPos(c);
        for (DWORD i = 0; i < m_AreaCells.dwCount; ++i) {
            // An exact comparison, so an object counts only while it stands precisely on a listed
            // cell and not on its way between two.
            if (p[0] == m_AreaCells.sCell[i][0] && p[2] == m_AreaCells.sCell[i][1]) {
                Append(pActor, n);
                break;
            }
        }
    }
}

void CBattle::ClearCandidates()
{
    for (SBtObjWork*& p : m_pCandidate)
        p = nullptr;
    m_sCandidateCount = 0;
}

void CBattle::PickAutoTarget(SBtObjWork* pActor, WORD wCommand, bool bNoMove)
{
    ClearCandidates();
    const WORD f = ActionFlags(pActor, wCommand);
    WORD wSide;
    bool bAllowKO = (f & REC_ALLOW_KO) != 0;
    bool bAllowSelf;
    if (wCommand == BTC_ITEM) {
        if (pActor->wFlags & BTF_PARTY)
            wSide = (f & REC_OFFENSIVE) ? BTF_ENEMY : BTF_PARTY;
        else
            wSide = (f & REC_OFFENSIVE) ? BTF_PARTY : static_cast<WORD>(pActor->wFlags & SIDE_BOTH);
        bAllowSelf = !(f & REC_OFFENSIVE);
    } else {
        wSide = WantedSide(pActor, f);
        bAllowSelf = (f & REC_ALLOW_SELF) != 0;
        // An action meant only for the actor needs no search. It returns before the cells are
        // listed, so m_RangeCells keeps its former content.
        if ((f & REC_ALLOW_SELF) && !(f & (REC_OWN_SIDE_TOO | REC_OFFENSIVE))) {
            m_pCandidate[0] = pActor;
            m_sCandidateCount = 1;
            return;
        }
        // Arts are not limited by distance here: every object that passes the rules becomes a
        // candidate.
        if (wCommand == BTC_ARTS)
            bNoMove = true;
    }
    WORD wKind = 0;
    GetActionRange(pActor, &wKind, nullptr);
    const float* a = DispPos(pActor);
    for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n) {
        SBtObjWork* c = &g_BtObjWork[n];
        if (!IsValidTarget(pActor, c, wSide, bAllowKO, bAllowSelf, 0, 0))
            continue;
        bool bTake = bNoMove;
        if (!bNoMove) {
            switch (wKind) {
            case 1: case 2:
                // For these kinds a target counts if the actor can find a cell to approach it
                // from, not only if it is in reach now.
                bTake = FindApproachCell(pActor, c, nullptr);
                break;
            case 3: case 4: case 5: case 6: case 12:
                bTake = IsInActionRange(c, a[0], a[2], GetObjectActionRange(pActor, false));
                break;
            case 13: case 15:
                bTake = true;
                break;
            case 14:
                bTake = false;
                break;
            default:
                // Any other kind ends the search at the first valid object, with no candidates and
                // without the charm step.
                return;
            }
        }
        if (bTake && m_sCandidateCount < BT_TARGET_MAX) {
            m_pCandidate[m_sCandidateCount++] = c;
            // Closes the list after each entry, also after the last one, so the array must hold
            // one pointer more than BT_TARGET_MAX.
            m_pCandidate[m_sCandidateCount] = nullptr;
        }
    }
    ListCandidateCells();
    if (FindCondition(pActor, COND_CHARM)) {
        DebugTrace("魅了中");
        SBtObjWork* pForced = BtObj(pActor->wForcedTarget);
        // Has to be tested before the list is cleared, as it searches that very list. A charmed
        // actor ends with its forced target alone, or with nothing if that object was no
        // candidate. The cells listed above are not narrowed.
        const bool bFound = pForced && IsInIndexList(pActor->wForcedTarget);
        ClearCandidates();
        if (bFound) {
            m_pCandidate[0] = pForced;
            m_sCandidateCount = 1;
        }
    }
}

// ---- cell lists ----

void CBattle::ClearRangeCells() { ClearCells(m_RangeCells); }
void CBattle::ClearAreaCells() { ClearCells(m_AreaCells); }

void CBattle::AddRangeCell(int x, int z)
{
    if (!IsGridCell(x, z))
        return;
    if (GetMapHit(x, z)) {
        // A blocked cell counts only while a shown object stands on it.
        bool bStanding = false;
        for (int n = 0; n < BT_RULE_OBJ_COUNT && !bStanding; ++n) {
            // Looks at the drawn positions, so a shown object makes its cell selectable even if it
            // would not be a valid target.
            const SBtChrDisp& d = g_BtChrDisp[n];
            bStanding = !(d.Chr.m_wKind & BTD_NOT_DRAWN) && CellOf(d.Chr.m_vPos[0]) == x && CellOf(d.Chr.m_vPos[2]) == z;
        }
        if (!bStanding)
            return;
    }
    AddCell(m_RangeCells, x, z);
}

void CBattle::AddAreaCell(int x, int z)
{
    // Unlike range cells, a blocked cell is left out even if someone stands on it.
    if (IsGridCell(x, z) && !GetMapHit(x, z))
        AddCell(m_AreaCells, x, z);
}

void CBattle::ListCandidateCells()
{
    ClearRangeCells();
    for (int z = 0; z < BT_GRID; ++z)
        for (int x = 0; x < BT_GRID; ++x)
            for (int i = 0; i < BT_TARGET_MAX && m_pCandidate[i]; ++i)
                if (ObjectCoversCell(nullptr, m_pCandidate[i], x, z)) {
                    AddRangeCell(x, z);
                    // One candidate is enough for a cell; the break saves pointless checks of the
                    // others.
                    break;
                }
}

bool CBattle::CanActOnCell(SBtObjWork* pMover, int x, int z, bool bFreeOnly, bool bFromHere, D3DXVECTOR3* pOut)
{
    const float fReach = GetObjectActionRange(pMover, false);
    const float* p = DispPos(pMover);
    // Without movement only the distance from the present position matters; neither the free-cell
    // check nor pOut is used.
    if (bFromHere)
        return Distance2D(p[0], p[2], static_cast<float>(x), static_cast<float>(z)) <= fReach;
    const D3DXVECTOR3 from(p[0], p[1], p[2]);
    float fBest = 9999.0f;
    int nChoice = -1;
    for (int i = 0; i < BT_GRID_CELLS; ++i) {
        const int cx = i % BT_GRID, cz = i / BT_GRID;
        // Reads m_nDistSearch, which the caller must have filled for this mover beforehand, as
        // ListActionCells does.
        if (bFreeOnly && IsCellBlocked(cx, cz, m_nDistSearch))
            continue;
        if (Distance2D(static_cast<float>(cx), static_cast<float>(cz), static_cast<float>(x),
                       static_cast<float>(z)) > fReach)
            continue;
        const D3DXVECTOR3 goal(static_cast<float>(cx), 0.0f, static_cast<float>(cz));
        const float f = SearchMoveRoute(pMover, &from, &goal);
        // A negative result means no route. The strict comparison keeps the first cell found when
        // two routes are equally long.
        if (f >= 0.0f && f < fBest) {
            fBest = f;
            nChoice = i;
        }
    }
    if (nChoice < 0)
        return false;
    const D3DXVECTOR3 goal(static_cast<float>(nChoice % BT_GRID), 0.0f, static_cast<float>(nChoice / BT_GRID));
    // Repeated for the chosen cell, so that the last route searched is the one to the goal and not
    // to the last cell tried.
    SearchMoveRoute(pMover, &from, &goal);
    if (pOut)
        *pOut = goal;
    return true;
}

void CBattle::ListActionCells(SBtObjWork* pActor, WORD wCommand)
{
    if (m_nActor < 0)
        return;
    // The marking is done on a copy, which leaves m_nDistWork unmarked for the kind 19 test below
    // and for later searches.
    std::memcpy(m_nDistSearch, m_nDistWork, sizeof(m_nDistSearch));
    MarkGridCells(pActor, nullptr, m_nDistSearch, false, true);
    ClearRangeCells();
    if (wCommand != BTC_ITEM) {
        WORD wKind = 0;
        GetActionRange(pActor, &wKind, nullptr);
        const float* p = DispPos(pActor);
        // Kinds below 10 are not aimed at a cell, so the list stays empty.
        if (wKind < 10)
            return;
        if (wKind == 13) {
            // Kind 13 offers a single fixed cell, wherever the actor stands.
            AddRangeCell(8, 8);
        } else if (wKind == 14) {
            AddRangeCell(CellOf(p[0]), CellOf(p[2]));
        } else if (wKind == 19) {
            for (int z = BT_GRID - 1; z >= 0; --z)
                for (int x = BT_GRID - 1; x >= 0; --x)
                    if (!IsCellBlocked(x, z, m_nDistWork))
                        AddRangeCell(x, z);
            return;
        } else {
            const bool bFreeOnly = wKind == 15;
            // These kinds are used from where the actor stands; the rest may walk to a cell in
            // reach first.
            const bool bFromHere = wKind == 11 || wKind == 12 || wKind == 18;
            for (int z = BT_GRID - 1; z >= 0; --z)
                for (int x = BT_GRID - 1; x >= 0; --x)
                    if (CanActOnCell(pActor, x, z, bFreeOnly, bFromHere, nullptr))
                        AddRangeCell(x, z);
        }
    }
    if (FindCondition(pActor, COND_CHARM)) {
        const SBtObjWork* f = BtObj(pActor->wForcedTarget);
        if (f) {
            const int x = CellOf(DispPos(f)[0]), z = CellOf(DispPos(f)[2]);
            // Charm narrows the choice to the forced target's cell only if that cell is listed;
            // otherwise all cells remain, whereas PickAutoTarget would leave no candidate.
            if (IsInCellList(x, z)) {
                ClearRangeCells();
                AddCell(m_RangeCells, x, z);
            }
        }
    }
}

void CBattle::ListRingCells(SBtObjWork* pMover)
{
    std::memcpy(m_nDistSearch, m_nDistWork, sizeof(m_nDistSearch));
    MarkGridCells(pMover, nullptr, m_nDistSearch, false, true);
    ClearRangeCells();
    const float* p = DispPos(pMover);
    const float fInner = pMover->fRadius + 0.5f;
    const float fOuter = GetObjectActionRange(pMover, false);
    for (int z = BT_GRID - 1; z >= 0; --z) {
        for (int x = BT_GRID - 1; x >= 0; --x) {
            const float d = DistanceSq2D(static_cast<float>(x), static_cast<float>(z), p[0], p[2]);
            // Both bounds are excluded. With a radius of 0.5 and a range of 3 the squared distance
            // must lie between 1 and 9, so a straight neighbour (1) is out and a diagonal one (2)
            // is in.
            if (!IsCellBlocked(x, z, m_nDistSearch) && d > fInner * fInner && d < fOuter * fOuter)
                AddRangeCell(x, z);
        }
    }
}

// ---- Z-Break ----

bool CBattle::CanZBreak(int n)
{
    const SBtObjWork* p = BtObj(n);
    // The reserve table further down is indexed by object number, so the upper bound is checked
    // here.
    if (!p || n >= BT_RULE_OBJ_COUNT)
        return false;
    const SGameState& g = g_GameState;
    constexpr int kShadowZBreak = 261;
    if (p->wChrId == PROTECTED_CHR && g.m_wZBreak[PROTECTED_CHR] == kShadowZBreak && CheckAccessory337(p->wChrId))
        return false;
    if (p->wChrId > 18 || !IsPresent(p))
        return false;
    if (FindCondition(p, COND_DISABLING) || FindCondition(p, COND_NO_ZBREAK))
        return false;
    if ((g.m_dwFlags2 & GAME_FLAGS_B_GREY_WORLD) && !IsGrayAccessoryOn(CHR_NONE))
        return false;
    // Needs at least 100 CP, a registered Z-Break and no reservation already standing for this
    // object.
    if (p->Status.m_wCP < 100 || !IsZBreakRegistered(n) || m_byZBreakReserve[n])
        return false;
    for (const SBtActionEntry& e : p->ZCraftUse)
        if (e.byData[0] | e.byData[1])
            return true;
    return false;
}

// ---- hit position ----

D3DXVECTOR3* CBattle::GetHitPosition(D3DXVECTOR3* pOut, const SBtObjWork* pObj, const SBtObjWork* pTarget,
                                     float fDistance)
{
    const float* o = DispPos(pObj);
    const float* t = DispPos(pTarget);
    D3DXVECTOR3 dir;
    // Points from the target towards the object, so the hit position ends up on the object's side
    // of the target.
    VecNormalize(&dir, o[0] - t[0], o[1] - t[1], o[2] - t[2]);
    if (dir.x == 0.0f && dir.y == 0.0f && dir.z == 0.0f) {
        // Standing on the target: step back against the object's facing.
        D3DXVECTOR3 f(0.0f, 0.0f, -1.0f);
        RotateXZ(&f, -pObj->fDir);
        dir = f;
    }
    D3DXVECTOR3 p(t[0], t[1], t[2]);
    const float fGoal = fDistance + 0.25f;
    // Walks out from the target in quarter steps. For a distance of 1 the goal is 1.25, reached
    // after five steps. The step limit ends the walk at 1024 units if the goal is never met.
    for (int i = 0; i < 4096 && VecDistance(p.x, p.y, p.z, t[0], t[1], t[2]) < fGoal; ++i)
        p += dir * 0.25f;
    *pOut = p;
    return pOut;
}
