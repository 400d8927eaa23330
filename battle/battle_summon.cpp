// The preparation step of a magic that brings in a new object: calling a
// template in place of the caster, splitting the caster, summoning a
// template a limited number of times; and the cloning trigger with the
// clones' placement.
#include <cstring>
#include <iterator>
#include <utility>

#include "battle/battle_ai.h"
#include "battle/battle_grid.h"
#include "battle/battle_hooks.h"
#include "core/debug_log.h"
#include "field/camera.h"
#include "field/field_chr.h"
#include "script/data_table.h"
#include "script/game_state.h"

namespace {

// Same record that Summon reaches as template 0, so clones and summons can draw on one template.
constexpr int kCloneTemplate = BT_TEMPLATE_FIRST;
// Upper bound on the random draws for a free cell. Without it a full field would keep the search
// running for ever.
constexpr int kSummonTries = 512;

// Offsets from the caster's cell tried by a split, in this order.
constexpr int kSplitCells[][2] = {
    {0, -1}, {-1, -1}, {1, -1}, {-1, 0}, {1, 0}, {0, 1}, {-1, 1}, {1, 1}, {0, 2}, {-1, -2}, {1, -2}, {-2, -2},
    {2, -2}, {-2, -1}, {2, 1}, {-2, 0}, {2, 0}, {-2, 1}, {2, 1}, {0, 2}, {-1, 2}, {1, 2}, {-2, 2}, {2, 2},
    {0, -3}, {-1, -3}, {1, -3}, {-5, 2}, {-3, -3}, {-3, 3}, {-3, -3}, {-2, 3}, {-2, -3}, {-1, 3}, {-1, -3}, {0, 3},
    {0, -3}, {1, 3}, {1, -3}, {2, 3}, {2, 0}, {3, -1}, {3, 1}, {3, -2}, {3, 2}, {3, -3}, {3, 3}, {3, 0},
};

// Cell numbers serve directly as world coordinates: cell (5, 7) is the point x 5, z 7 on the
// ground.
D3DXVECTOR3 CellPoint(int x, int z) { return D3DXVECTOR3(static_cast<float>(x), 0.0f, static_cast<float>(z)); }

void SetDispPos(SBtObjWork* p, float x, float y, float z)
{
    // Moves only the drawn position. vGoal is a separate field, so callers that place a new object
    // set it to the same point themselves.
    float* v = p->pDisp->Chr.m_vPos;
    v[0] = x;
    v[1] = y;
    v[2] = z;
}

} // namespace

// Both records of object nFrom copied into slot nTo, renumbered and linked to
// each other. The copy owns nothing of the source: its effects, models and
// chip buffers are its own to load.
void CopyObjectRecords(int nFrom, int nTo)
{
    // A copy onto itself must stop here: the steps below would otherwise drop the effects and
    // models the object is still using.
    if (nFrom == nTo)
        return;
    SBtObjWork& o = g_BtObjWork[nTo];
    SBtChrDisp& d = g_BtChrDisp[nTo];
    // The raw copy also brings over the source's pointers and handles. Every one listed below has
    // to be reset before the copy is used, or two objects would hold the same resource. A new
    // pointer field in either record needs a reset here too.
    std::memcpy(static_cast<void*>(&o), &g_BtObjWork[nFrom], sizeof(o));
    std::memcpy(static_cast<void*>(&d), &g_BtChrDisp[nFrom], sizeof(d));
    o.ChrNo = static_cast<WORD>(nTo);
    o.pDisp = &d;
    d.pObj = &o;
    for (CBattleEffect*& h : o.hEffect)
        h = nullptr;
    for (SBtCondition& c : o.Cond)
        c.hEffect = nullptr;
    o.hMarker = nullptr;
    for (SEffectData*& h : o.hEffectData)
        h = nullptr;
    for (BYTE*& b : o.pChipBuf)
        b = nullptr;
    for (CObjFile*& m : d.pModel)
        m = nullptr;
    for (BYTE& b : d.byChipSlot)
        b = 255;
}

// The symbol picture and the character data of the status data the object
// was loaded from.
bool LoadObjectChrData(int n)
{
    // Reads the ids out of the slot itself, so the records must have been copied there first. If
    // the picture fails to load, the character data is not tried.
    const SBtObjWork& o = g_BtObjWork[n];
    return LoadSymbolTexture(o.dwSymbolId, n) && g_Battle.LoadChrData(n, o.dwChrDataId);
}

bool CBattle::IsSummonTemplateReady(int t)
{
    // Template numbers come from magic records, so this range check has to precede the array
    // access. Only 0 and 1 pass.
    if (t < 0 || t > 1)
        return false;
    const SBtObjWork& o = g_BtObjWork[BT_TEMPLATE_FIRST + t];
    return IsPresent(&o) && !(o.pDisp->Chr.m_wKind & BTD_NOT_DRAWN);
}

// False means that the magic cannot go ahead. On success wSummonObj names the slot to use, and
// types without a case below succeed with nothing prepared.
bool CBattle::Summon(SBtObjWork* pActor, WORD wNumber, SBtActionEntry*)
{
    const BYTE* rec = GetBattleMagicData(pActor, wNumber);
    const int nActor = ObjIndex(pActor);
    const float* a = DispPos(pActor);
    switch (ReadWord(rec)) {
    case 303: {
        const SHORT cell[2] = {static_cast<SHORT>(CellOf(a[0])), static_cast<SHORT>(CellOf(a[2]))};
        pActor->sTargetX = cell[0];
        pActor->sTargetZ = cell[1];
        // The list is built only to be counted. It is centred on the caster's own cell, since -1
        // names no object, and for type 303 the rules already demand the status id stored at
        // offset 24.
        MakeTargetList(pActor, -1, cell);
        const DWORD dwId = ReadDword(rec + 24);
        int nSame = 0;
        for (int i = 0; i < pActor->byTargetNum; ++i) {
            const SBtObjWork* t = BtObj(pActor->wTarget[i]);
            if (t && t->dwStatusId == dwId)
                ++nSame;
        }
        // With a limit of 2, one matching object lets the call continue and two refuse it. A limit
        // of 0 refuses every time.
        if (nSame >= ReadWord(rec + 22))
            return false;
        const int e = FindFreeEnemySlot();
        if (e < 0)
            return false;
        ClearObjWork(e);
        ClearDisp(e);
        // Only two templates exist (objects 19 and 20).
        const int t = ReadWord(rec + 20);
        if (!IsSummonTemplateReady(t))
            return false;
        SBtObjWork* pTemplate = &g_BtObjWork[BT_TEMPLATE_FIRST + t];
        const WORD wFlags = pActor->wFlags;
        // The new object is to stand exactly where the caster stands, so the caster is flagged
        // absent during the test to keep it from blocking its own cell. The saved flags go back
        // before either outcome is acted on.
        pActor->wFlags |= BTF_ABSENT;
        const D3DXVECTOR3 at(a[0], a[1], a[2]);
        const bool bFits = IsPlaceFree(pTemplate, &at, true);
        pActor->wFlags = wFlags;
        if (!bFits)
            return false;
        CopyObjectRecords(BT_TEMPLATE_FIRST + t, e);
        SBtObjWork* p = &g_BtObjWork[e];
        SetDispPos(p, a[0], a[1], a[2]);
        // The copied record still carries the template's goal, so goal and position are set to the
        // same point.
        p->vGoal = at;
        SetFacing(p, pActor->fDir);
        p->wFlags |= BTF_ENEMY;
        LoadObjectChrData(e);
        pActor->wSummonObj = static_cast<WORD>(e);
        return true;
    }
    case 304: {
        // This case creates nothing: it only chooses a free slot and a cell for the split and
        // leaves the HP unchanged.
        if (pActor->Status.m_nHP < 2)
            return false;
        const int e = FindFreeEnemySlot();
        if (e < 0)
            return false;
        MakeObjDistanceTable(pActor, true, true, true);
        const int cx = CellOf(a[0]), cz = CellOf(a[2]);
        SBtCell found[std::size(kSplitCells)];
        int nFound = 0;
        for (size_t i = 0; i < std::size(kSplitCells); ++i) {
            // Entries 0 to 7 are the adjoining cells and 8 to 23 lie two cells away. The search
            // widens only while nothing has been found, so one free neighbour is enough to keep
            // the split beside the caster.
            if ((i == 8 || i == 24) && nFound > 0)
                break;
            // For a caster at (5, 5) the first entry, {0, -1}, gives cell (5, 4). Near the border
            // an offset can leave the grid, hence the check that follows.
            const int x = cx + kSplitCells[i][0], z = cz + kSplitCells[i][1];
            if (!IsGridCell(x, z))
                continue;
            const D3DXVECTOR3 v = CellPoint(x, z);
            if (IsPlaceFree(pActor, &v, true) && CanReachCell(pActor, x, z))
                found[nFound++] = {static_cast<SHORT>(x), static_cast<SHORT>(z)};
        }
        if (nFound == 0)
            return false;
        // The early return above guarantees at least one entry, so the draw has a valid range.
        const SBtCell& c = found[RandomBelow(static_cast<WORD>(nFound))];
        pActor->wSummonObj = static_cast<WORD>(e);
        pActor->sTargetX = c.x;
        pActor->sTargetZ = c.z;
        return true;
    }
    case 308: case 312: {
        const WORD wCount = ReadWord(rec + 24);
        // A count of 0 means that the record's summons are used up.
        if (wCount == 0)
            return false;
        const int e = FindFreeEnemySlot();
        const int t = ReadWord(rec + 20);
        if (e < 0 || !IsSummonTemplateReady(t))
            return false;
        SBtObjWork* pTemplate = &g_BtObjWork[BT_TEMPLATE_FIRST + t];
        const int ax = CellOf(a[0]), az = CellOf(a[2]);
        int x = -1, z = -1;
        bool bFound = false;
        for (int i = 0; i < kSummonTries && !bFound; ++i) {
            x = RandomBelow(BT_GRID);
            z = RandomBelow(BT_GRID);
            // The caster's own cell is passed over, but the draw still uses up one of the tries.
            if (x == ax && z == az)
                continue;
            const D3DXVECTOR3 v = CellPoint(x, z);
            bFound = IsPlaceFree(pTemplate, &v, true);
        }
        // Giving up here comes before any slot, counter or record is changed, so a failed search
        // costs no summon.
        if (!bFound) {
            DebugPrintf("%dは、召還座標が見つからず、召還できませんでした\n", nActor);
            return false;
        }
        DebugTrace("召還\n");
        CopyObjectRecords(BT_TEMPLATE_FIRST + t, e);
        SBtObjWork* p = &g_BtObjWork[e];
        SetDispPos(p, static_cast<float>(x), 0.0f, static_cast<float>(z));
        p->vGoal = CellPoint(x, z);
        SetFacing(p, 180.0f);
        LoadObjectChrData(e);
        ++m_bySummonCount;
        // 255 is never counted down and so stands for no limit. Otherwise a count of 3 becomes 2,
        // and after a count of 1 the next summon is refused.
        if (wCount != 255) {
            // The count lives in the record: the next summon reads what is left.
            BYTE* w = const_cast<BYTE*>(rec + 24);
            const WORD wLeft = static_cast<WORD>(wCount - 1);
            // Stored low byte first: 2 left is written as the bytes 2 and 0.
            w[0] = static_cast<BYTE>(wLeft);
            w[1] = static_cast<BYTE>(wLeft >> 8);
        }
        pActor->sTargetX = static_cast<SHORT>(x);
        pActor->sTargetZ = static_cast<SHORT>(z);
        // The target list is replaced by the new object alone.
        pActor->wTarget[0] = static_cast<WORD>(e);
        pActor->byTargetNum = 1;
        pActor->wSummonObj = static_cast<WORD>(e);
        DebugTrace("ChrWork[%d] summon on (%d %d)\n", e, x, z);
        return true;
    }
    default:
        return true;
    }
}

// ---- clones ----

bool Algo04530_Craft00_Check(SBtObjWork* pObj, SBtActionEntry* pEntry)
{
    // Byte 3 of the entry counts the uses left (255 unlimited); data1 is the
    // value the clones carry.
    BYTE& byUses = pEntry->byData[3];
    if (byUses == 0)
        return false;
    DebugTrace("Algo04530_Craft00_Check %d %d", ObjIndex(pObj), AiChance(pEntry));
    // A chance of 30 passes on rolls 0 to 29; a chance of 0 never passes.
    if (RandomBelow(100) >= AiChance(pEntry))
        return false;
    const SBtObjWork* pTemplate = &g_BtObjWork[kCloneTemplate];
    if ((pTemplate->wFlags & BTF_ABSENT) || (pTemplate->pDisp->Chr.m_wKind & BTD_NOT_DRAWN))
        return false;
    int slot[2] = {-1, -1};
    for (int& s : slot) {
        s = FindFreeEnemySlot();
        // Claims the slot at once, so that the second search does not return the same one.
        if (s >= 0)
            g_BtObjWork[s].wFlags &= static_cast<WORD>(~BTF_ABSENT);
    }
    // Both clones or none: a single claimed slot is given back.
    if (slot[0] < 0 || slot[1] < 0) {
        for (int s : slot)
            if (s >= 0)
                g_BtObjWork[s].wFlags |= BTF_ABSENT;
        return false;
    }
    float* p = pObj->pDisp->Chr.m_vPos;
    // The caster's position is kept so that it can be put back after the cell searches, whichever
    // way they end.
    const D3DXVECTOR3 saved(p[0], p[1], p[2]);
    SBtCell cell[2] = {};
    bool bFailed = false;
    for (int i = 0; i < 2 && !bFailed; ++i) {
        // Left in place on success, because PlaceClones finds its two clones through m_wClone.
        g_Battle.m_wClone[i] = static_cast<WORD>(slot[i]);
        if (!g_Battle.FindTeleportCell(pObj, 0, 0)) {
            bFailed = true;
            break;
        }
        // The caster's own record is set down on the chosen cell for the time being, so that the
        // next search finds that cell occupied by a body of the caster's size.
        CopyObjectRecords(ObjIndex(pObj), slot[i]);
        cell[i] = {pObj->sTargetX, pObj->sTargetZ};
        SetDispPos(&g_BtObjWork[slot[i]], cell[i].x, saved.y, cell[i].z);
        DebugTrace("分身 [%d] (%d %d)", slot[i], cell[i].x, cell[i].z);
    }
    // The third search is for the caster. Its result stays in sTargetX and sTargetZ, where
    // PlaceClones picks it up.
    if (!bFailed && !g_Battle.FindTeleportCell(pObj, 0, 0))
        bFailed = true;
    p[0] = saved.x;
    p[1] = saved.y;
    p[2] = saved.z;
    for (int i = 0; i < 2; ++i) {
        // The temporary copies are wiped in both outcomes. Only after success are the slots filled
        // again, this time from the template.
        g_Battle.ClearObjWork(slot[i]);
        g_Battle.ClearDisp(slot[i]);
        if (bFailed)
            continue;
        CopyObjectRecords(kCloneTemplate, slot[i]);
        SBtObjWork* c = &g_BtObjWork[slot[i]];
        // The clones stay hidden until PlaceClones clears this flag.
        c->pDisp->Chr.m_wKind |= BTD_HIDDEN;
        c->wFlags |= BTF_ENEMY;
        SetDispPos(c, cell[i].x, 0.0f, cell[i].z);
        c->vGoal = D3DXVECTOR3(cell[i].x, 0.0f, cell[i].z);
        g_Battle.SetFacing(c, 0.0f);
        c->dwLoadValue = static_cast<DWORD>(AiData1(pEntry));
        LoadObjectChrData(slot[i]);
        g_Battle.StartObjScript(slot[i], 0);
        g_Battle.StartObjScript(slot[i], 1);
    }
    if (bFailed) {
        DebugTrace("分身できない");
        return false;
    }
    DebugTrace("分身できる？　新しいキャラは[%d][%d]", slot[0], slot[1]);
    // byUses refers into the entry itself, so the spent use lasts. Failed attempts return earlier
    // and cost nothing.
    if (byUses != 255)
        --byUses;
    return true;
}

// Second half of the cloning: it needs the cells, slots and hidden records that
// Algo04530_Craft00_Check left behind.
bool CBattle::PlaceClones(SBtObjWork* pObj)
{
    const int n = ObjIndex(pObj);
    const int nFace = PickAttackTarget(pObj, 0, false);
    if (nFace != BT_NONE)
        FaceObject(pObj, nFace, false);
    SetDispPos(pObj, pObj->sTargetX, DispPos(pObj)[1], pObj->sTargetZ);
    FadeInChr(pObj->pDisp->Chr, 500);
    DebugTrace("分身2 [%d] (%d %d)", n, pObj->sTargetX, pObj->sTargetZ);
    const BYTE* rec = GetBattleMagicData(pObj, pObj->wUseMagic);
    for (WORD wClone : m_wClone) {
        SBtObjWork* c = BtObj(wClone);
        // A slot number outside the enemy range is skipped, so a stale or empty entry does no harm
        // to other objects.
        if (!c || wClone < BT_ENEMY_FIRST || wClone >= BT_RULE_OBJ_COUNT)
            continue;
        c->pDisp->Chr.m_wKind &= static_cast<WORD>(~BTD_HIDDEN);
        c->wFlags2 |= 0x2000;
        if (ReadWord(rec + 20) == 1)
            c->wFlags2 |= 0x4000;
        // Current and maximum HP both follow the caster, replacing the values copied from the
        // template.
        c->Status.m_nHP = pObj->Status.m_nHP;
        c->Status.m_nMaxHP = pObj->Status.m_nMaxHP;
        c->pDisp->wLoadValue[0] = 1;
        c->pDisp->wLoadValue[1] = 4;
        const int t = PickAttackTarget(c, 0, false);
        if (t != BT_NONE)
            FaceObject(c, t, false);
        // Cleared first, so that the delay does not add to a value copied with the template.
        c->dwAt = 0;
        AddAtDelay(c, 20);
        SetActionType(ACT_APPEAR, c);
        BtAddToAtBar(wClone);
        FadeInChr(c->pDisp->Chr, 500);
        // Condition numbers start at 1, and numbers without a bit are skipped. Each condition on
        // the caster is repeated on the clone with the same turns and value.
        for (int k = 1; k <= COND_TABLE_SIZE; ++k) {
            const DWORD bit = ConditionBit(k);
            const SBtCondition* s = bit ? FindCondition(pObj, bit) : nullptr;
            if (s)
                SetCondition(c, bit, s->dwTurns, s->sValue);
        }
    }
    // Links from objects below the enemy slots to the caster are cut, since the caster has just
    // moved elsewhere.
    for (int i = 0; i < BT_ENEMY_FIRST; ++i) {
        SBtObjWork* o = &g_BtObjWork[i];
        if (IsPresent(o) && o->wLinkObj == n)
            o->wLinkObj = BT_NONE;
    }
    g_Camera.ResetTargets();
    g_Camera.AddTarget(static_cast<WORD>(n), nullptr, 1000.0f);
    for (WORD wClone : m_wClone)
        if (wClone < BT_SCRIPT_OBJ_COUNT)
            g_Camera.AddTarget(wClone, nullptr, 1000.0f);
    g_Camera.FitTargetsOver(500, 1.0f, 1.5f);
    // Two times in three the object trades its place on the bar with a
    // clone, so that the player cannot tell them apart.
    const int r = RandomBelow(3);
    // A draw of 0 or 1 picks that clone; 2 leaves the order as it is.
    SBtObjWork* c = r < 2 ? BtObj(m_wClone[r]) : nullptr;
    if (c) {
        if (g_BtTurnHooks.pfnSwapObjIcons)
            g_BtTurnHooks.pfnSwapObjIcons(n, m_wClone[r]);
        else
            LogUnsetHook("BtTurn.SwapObjIcons");
        // The wait values trade places even when no icon hook is set, so the turn order changes
        // either way.
        std::swap(pObj->dwAt, c->dwAt);
    }
    return true;
}
