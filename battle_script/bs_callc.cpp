// Special routine calls of action scripts (opcode 141): staged formations,
// knock-back set-up, clones, contact hits, conditions, a steal, random
// values for the scripts' tests and the boss routines of particular
// battles. Their result word is read back by test_jump source 17.
#include <algorithm>
#include <cmath>

#include "battle/battle_grid.h"
#include "battle/battle_present.h"
#include "battle_script/bs_opcode.h"
#include "battle_script/bt_voice.h"
#include "core/debug_log.h"
#include "core/frame_util.h"
#include "core/math_util.h"
#include "core/sound_effect.h"
#include "field/effect_work.h"
#include "field/field_frame.h"
#include "render/obj_file.h"

namespace {

// Handler result for a call whose operands could not be read and whose commit failed too.
constexpr int BS_YIELD = 1;

// Patches of magic records (sub 4). The magic table lives for the whole
// run, so each patch keeps the bytes it replaced and battle release puts
// them back.
struct SMagicPatch {
    // Points into the live record, so the record must stay at this address until UndoMagicPatches
    // has run.
    BYTE* pAt;
    // Two bytes are the widest patch: nSize must be 1 or 2.
    BYTE byOld[2];
    int nSize;
};
// Counts patches since the last undo, not distinct fields: patching one field twice uses two
// entries.
constexpr int BS_MAGIC_PATCHES = 64;
SMagicPatch s_Patch[BS_MAGIC_PATCHES];
int s_nPatches = 0;

// Saves the old bytes, then writes the low nSize bytes of dwValue, lowest first. With nSize 2,
// 0x1234 puts 0x34 at pAt[0] and 0x12 at pAt[1]; higher bits are dropped.
void PatchMagic(BYTE* pAt, int nSize, DWORD dwValue)
{
    // Without a free entry the old bytes could not be put back later, so the record is left
    // unchanged.
    if (s_nPatches >= BS_MAGIC_PATCHES) {
        DebugPrintf("callc 4: too many magic-record patches in one battle; ignored\n");
        return;
    }
    SMagicPatch& p = s_Patch[s_nPatches++];
    p.pAt = pAt;
    p.nSize = nSize;
    for (int i = 0; i < nSize; ++i) {
        p.byOld[i] = pAt[i];
        pAt[i] = static_cast<BYTE>(dwValue >> (8 * i));
    }
}

// One decoded call. The operands stay raw 32-bit words because their meaning, signed, fractional
// or selector, depends on the sub.
struct SCall {
    BYTE bySub;
    DWORD a, b, c, d;
};

// The operand is taken as signed before scaling: 0xFFFFFC18 is -1000 and gives -1.0.
float Milli(DWORD v) { return static_cast<float>(static_cast<int>(v)) * 0.001f; }

SBtObjWork* CurrentTarget(SBtObjWork* pActing)
{
    // The cursor is checked against both the count and the array size, since it indexes wTarget
    // directly. A cursor past the last target gives null.
    if (!pActing || pActing->byTargetCur >= pActing->byTargetNum || pActing->byTargetCur >= BT_TARGET_MAX)
        return nullptr;
    return BtObj(pActing->wTarget[pActing->byTargetCur]);
}

// A selector held in a 32-bit operand.
SBtObjWork* Resolve(CBattle& bt, SBtObjWork* pActing, DWORD v)
{
    // Tested before the cast, because 256 would otherwise be cut to 0 and taken for another
    // selector.
    return v <= 255 ? BsResolve(bt, pActing, static_cast<BYTE>(v)) : nullptr;
}

template <class F>
void ForSelected(CBattle& bt, SBtObjWork* pActing, DWORD v, F&& f)
{
    // 252 runs f on the whole target list, skipping entries without an object; other operands run
    // it once at most.
    if (v == 252) {
        for (int i = 0; pActing && i < pActing->byTargetNum && i < BT_TARGET_MAX; ++i)
            if (SBtObjWork* t = BtObj(pActing->wTarget[i]))
                f(t);
    } else if (SBtObjWork* p = Resolve(bt, pActing, v)) {
        f(p);
    }
}

// A position code given as a selector-like operand: 255, 254 and 234
// become the number of the object they name.
bool PointCode(CBattle& bt, SBtObjWork* pActing, DWORD v, BYTE* pbyCode)
{
    // When the selector names no object, *pbyCode stays unwritten, so callers must test the result
    // before using it.
    if (v == 255 || v == 254 || v == 234) {
        SBtObjWork* p = Resolve(bt, pActing, v);
        if (!p)
            return false;
        *pbyCode = static_cast<BYTE>(ObjIndex(p));
        return true;
    }
    // Other values up to 255 are position codes already and pass unchanged.
    if (v > 255)
        return false;
    *pbyCode = static_cast<BYTE>(v);
    return true;
}

// One of the operands that are not 0xFFFFFFFF, at random; 0 when none.
DWORD PickSound(const SCall& k)
{
    // An operand of 0 takes part in the draw, and both callers play nothing on 0, so a script can
    // use it as a silent choice.
    DWORD dwList[4];
    int n = 0;
    for (DWORD v : {k.a, k.b, k.c, k.d})
        if (v != 0xFFFFFFFF)
            dwList[n++] = v;
    return n ? dwList[RandomBelow(static_cast<WORD>(n))] : 0;
}

// Tests whether two objects touch and, if so, puts the effect and starts the damage animation. The
// result word becomes 1 for a hit and 0 for a miss or a missing object; a victim with wActNo 3
// leaves the word as it was.
void ContactHit(CBattle& bt, SBtObjWork* pActing, const SCall& k)
{
    SBtObjWork* pAtt = k.a == 255 ? pActing : (k.a < BT_OBJ_COUNT ? &g_BtObjWork[k.a] : nullptr);
    SBtObjWork* pVic = k.b == 254 ? CurrentTarget(pActing) : (k.b < BT_OBJ_COUNT ? &g_BtObjWork[k.b] : nullptr);
    if (!pAtt || !pVic) {
        bt.m_dwCallResult = 0;
        return;
    }
    if (pVic->wActNo == 3)
        return;
    const float r = pAtt->fRadius + pVic->fRadius;
    // Both sides are squared, which saves a root. Radii 1.0 and 0.5 give 2.25, and a squared
    // distance of exactly 2.25 still counts as contact.
    if (ObjDistanceSq(pAtt, pVic) > r * r) {
        bt.m_dwCallResult = 0;
        return;
    }
    SEffectData** ppData = GetEffectDataSlot(static_cast<WORD>(k.c), pActing);
    // A d above 0xFFFF, such as 0xFFFFFFFF, means that no handle is kept.
    CBattleEffect** ppHandle = k.d <= 0xFFFF ? GetEffectHandleSlot(pActing, static_cast<WORD>(k.d)) : nullptr;
    const D3DXVECTOR3 vScale(1, 1, 1);
    const D3DXVECTOR3 vOffset = g_BtChrDisp[ObjIndex(pVic)].vCentreOffset;
    PutEffect(ppHandle, pAtt, pVic, &vOffset, nullptr, nullptr, nullptr, &vScale, nullptr, ppData ? *ppData : nullptr,
              nullptr, 0, 0, 0);
    // Reached whether or not effect data was found, so a missing effect does not cancel the hit.
    bt.StartDamageAnime(pVic, pAtt, 1, 1, 500);
    bt.m_dwCallResult = 1;
}

// Puts effect a on the chest frame of the acting object's current model. Nothing happens unless
// the condition, the model, the frame and the data slot all exist.
void ChestEffect(SBtObjWork* pActing, DWORD a)
{
    SBtCondition* pCond = FindCondition(pActing, 0x10000);
    CObjFile* pModel = g_BtChrDisp[ObjIndex(pActing)].pModel[g_BtChrDisp[ObjIndex(pActing)].wModelNo & 15];
    if (!pCond || !pModel || a > 0xFFFF)
        return;
    SObjFrame* pFrame = pModel->FindFrame("Frame200_chest_02");
    SEffectData** ppData = GetEffectDataSlot(static_cast<WORD>(a), pActing);
    if (!pFrame || !ppData)
        return;
    const D3DXVECTOR3 vScale(1, 1, 1);
    // The handle is kept in the condition rather than in one of the object's numbered slots.
    PutEffect(&pCond->hEffect, pActing, pActing, nullptr, nullptr, nullptr, nullptr, &vScale, pFrame, *ppData, nullptr,
              0, 0, 0);
}

// Sub 32: the object grows with its turns toward c thousandths of its size.
void GrowWithTurns(SBtObjWork* p, SBtObjWork* pActing, const SCall& k)
{
    const int n = ObjIndex(p);
    // Knocked-out objects and those beyond the rule objects keep their present size.
    if (n >= BT_RULE_OBJ_COUNT || FindCondition(p, COND_KO))
        return;
    // A b of 0 means full size at once and also avoids dividing by zero; the minimum stops the
    // growth at c.
    const float t = k.b == 0 ? 1.0f : std::min(static_cast<float>(p->wTurns) / static_cast<float>(k.b), 1.0f);
    // With b = 4 and c = 2000, one turn gives t = 0.25 and a scale of 1.25; from four turns on it
    // stays at 2.0.
    const float fScale = 1.0f + (Milli(k.c) - 1.0f) * t;
    for (float& f : g_BtChrDisp[n].Chr.m_vScale)
        f = fScale;
    // The effect starts only at full size, and a handle already set in slot 10 keeps later calls
    // from starting another.
    if (t >= 1.0f && !p->hEffect[10] && k.d <= 0xFFFF) {
        SEffectData** ppData = GetEffectDataSlot(static_cast<WORD>(k.d), pActing);
        const D3DXVECTOR3 vScale(1, 1, 1);
        if (ppData)
            PutEffect(&p->hEffect[10], p, p, nullptr, nullptr, nullptr, nullptr, &vScale, nullptr, *ppData, nullptr, 0,
                      0, 0);
    }
}

// Subs that act for the acting object; the control block has none.
bool NeedsActing(BYTE bySub)
{
    // These subs use the acting object directly or hand it on without a null check of their own. A
    // new sub that does so must be listed here, or Call may get a null pointer.
    switch (bySub) {
    case 1: case 4: case 11: case 12: case 13: case 14: case 15: case 17: case 18: case 24: case 25:
    case 28: case 29: case 30: case 31: case 33: case 34: case 36: case 38: case 39: case 40: case 41: case 43:
        return true;
    default:
        return false;
    }
}

// Runs one sub on operands already read. Subs without a case, 10 among them, do nothing here. Only
// some subs write m_dwCallResult; after the others a script still reads the earlier value.
void Call(CBattle& bt, SBtObjWork* pA, const SCall& k)
{
    switch (k.bySub) {
    case 1: bt.ArrangeTargetsAround(pA, k.a != 0); break;
    case 2: bt.ClearPopups(); break;
    case 3: bt.m_dwCallResult = RandomBelow(4); break;
    case 4: {
        // The table is handed out as const but patched in place, so writes must go through
        // PatchMagic to be undone later.
        BYTE* p = const_cast<BYTE*>(GetBattleMagicData(pA, static_cast<int>(k.a)));
        if (!p)
            break;
        // b picks the field: 2 and 3 the two-byte values at 24 and 26, 4 and 5 the single bytes 6
        // and 7. Other values change nothing.
        if (k.b == 2) PatchMagic(p + 24, 2, k.c);
        else if (k.b == 3) PatchMagic(p + 26, 2, k.c);
        else if (k.b == 4) PatchMagic(p + 6, 1, k.c);
        else if (k.b == 5) PatchMagic(p + 7, 1, k.c);
        break;
    }
    case 5: bt.m_dwCallResult = k.a; break;
    // Bits are added to those of earlier calls; this sub cannot clear any.
    case 6: bt.m_dwForcedCond |= k.a; break;
    case 7:
        // Only the x and y scales are written; z keeps its value.
        ForSelected(bt, pA, k.a, [&](SBtObjWork* p) {
            g_BtChrDisp[ObjIndex(p)].Chr.m_vScale[0] = Milli(k.b);
            g_BtChrDisp[ObjIndex(p)].Chr.m_vScale[1] = Milli(k.c);
        });
        break;
    case 8: CaptureFieldFrame(false); break;
    case 9:
        // The step restarts together with the new kind. Sub 10 then holds the script until
        // m_sAfterKind is 0 again.
        bt.m_sAfterStep = 0;
        bt.m_sAfterKind = static_cast<SHORT>(k.a);
        bt.m_dwAfterArg[0] = k.b;
        bt.m_dwAfterArg[1] = k.c;
        bt.m_dwAfterArg[2] = k.d;
        break;
    case 11: {
        D3DXVECTOR3 c;
        GetTargetsCentre(&c, pA, true);
        // One shift for the whole group brings its centre to x 8, z 8 and keeps spacing and
        // heights. A centre at (5, 3) moves by +3 and +5.
        const D3DXVECTOR3 vMove(8.0f - c.x, 0.0f, 8.0f - c.z);
        for (int i = 0; i < pA->byTargetNum && i < BT_TARGET_MAX; ++i)
            if (SBtObjWork* t = BtObj(pA->wTarget[i]))
                SetDispVec(t, DispVec(t) + vMove);
        break;
    }
    case 12: bt.SetKnockbackBase(pA, Milli(k.a), Milli(k.b), static_cast<BYTE>(k.c)); break;
    case 13: bt.ChooseChargeSide(pA); break;
    case 14: bt.m_dwCallResult = bt.PlaceClones(pA) ? 1 : 0; break;
    case 15: {
        // Places in x and z around the base point; the loop limit of 6 must match this table. With
        // base (8, 0, 8) the first target goes to (8, 0, 10) and the second to (7, 0, 9).
        static const float kOffset[6][2] = {{0, 2}, {-1, 1}, {1, 1}, {-2, -1}, {2, -1}, {0, -2}};
        const D3DXVECTOR3 base(Milli(k.a), Milli(k.b), Milli(k.c));
        for (int i = 0; i < pA->byTargetNum && i < 6; ++i)
            if (SBtObjWork* t = BtObj(pA->wTarget[i]))
                SetDispVec(t, base + D3DXVECTOR3(kOffset[i][0], 0, kOffset[i][1]));
        break;
    }
    case 16: ContactHit(bt, pA, k); break;
    case 17: {
        D3DXVECTOR3 v(Milli(k.c), 0.0f, Milli(k.d));
        // For b = 255 the offset is turned by the acting object's direction, so it must happen
        // before the point is worked out.
        if (k.b == 255)
            RotateXZ(&v, -g_BtChrDisp[ObjIndex(pA)].Chr.m_fDir);
        BYTE byCode = 0;
        SBtObjWork* pObj = Resolve(bt, pA, k.a);
        if (!pObj || !PointCode(bt, pA, k.b, &byCode))
            break;
        // v goes in as the offset and comes back as the point. Only the goal is stored; the object
        // is not moved here.
        GetScriptPoint(bt, pA, pObj, byCode, &v);
        pObj->vGoal = v;
        DebugTrace("CALLC_SET_TPOINT2 %d (%f %f %f)", ObjIndex(pObj), v.x, v.y, v.z);
        break;
    }
    case 18:
        if (SBtObjWork* p = Resolve(bt, pA, k.a)) {
            if (p->byTargetNum)
                bt.FaceObject(p, p->wTarget[0], true);
            // The factor is pi / 180, as m_fDir is in degrees. It is read after FaceObject so that
            // the step can follow the turn. Direction 0 steps along +z, 90 along +x, and a
            // negative b steps backwards.
            const float fRad = g_BtChrDisp[ObjIndex(p)].Chr.m_fDir * 0.017453292f;
            SetDispVec(p, DispVec(p) + D3DXVECTOR3(std::sin(fRad), 0, std::cos(fRad)) * Milli(k.b));
        }
        break;
    case 19: Resolve(bt, pA, k.a); break;
    case 20:
        if (SBtObjWork* p = Resolve(bt, pA, k.a))
            g_BtChrDisp[ObjIndex(p)].fScaleFactor[0] = Milli(k.b);
        break;
    case 21:
        if (SBtObjWork* p = Resolve(bt, pA, k.a))
            SetCondition(p, k.b, k.d, static_cast<SHORT>(k.c));
        break;
    case 22:
        if (SBtObjWork* p = Resolve(bt, pA, k.a))
            RemoveCondition(p, k.b);
        break;
    case 23:
        if (DWORD n = PickSound(k))
            SoundEffectPlay(static_cast<int>(n), true, false, 0, false);
        break;
    case 24: ChestEffect(pA, k.a); break;
    case 25: bt.StealItem(pA, CurrentTarget(pA)); break;
    case 26:
        if (SBtObjWork* p = Resolve(bt, pA, k.a))
            g_BtChrDisp[ObjIndex(p)].dAnimSpeed = static_cast<int>(k.b);
        break;
    case 28: bt.BossSummonPillars(pA, static_cast<int>(k.a)); break;
    case 29: bt.BossPillarBarrier(pA, static_cast<int>(k.a)); break;
    case 30: bt.BossPillarsCast(pA); break;
    case 31: {
        D3DXVECTOR3 v(Milli(k.c), 0.0f, Milli(k.d));
        BYTE byCode = 0;
        SBtObjWork* pObj = Resolve(bt, pA, k.a);
        if (!pObj || !PointCode(bt, pA, k.b, &byCode))
            break;
        // Finds a point as sub 17 does, but without turning the offset, and uses its x and z as
        // the knock-back base instead of a goal.
        GetScriptPoint(bt, pA, pObj, byCode, &v);
        bt.SetKnockbackBase(pA, v.x, v.z, 1);
        break;
    }
    case 32:
        if (SBtObjWork* p = Resolve(bt, pA, k.a))
            GrowWithTurns(p, pA, k);
        break;
    case 33: bt.BossChangeTexture(pA); break;
    case 34: pA->bBusy = 0; break;
    case 35:
        // The operand is both the object and its new column: only columns
        // of the grid are written.
        if (k.a < BT_GRID && k.b < BT_GRID) {
            g_BtObjWork[k.a].sTargetX = static_cast<SHORT>(k.a);
            g_BtObjWork[k.a].sTargetZ = static_cast<SHORT>(k.b);
        }
        break;
    case 36: bt.BossSummon(pA, 1, 0); break;
    case 38: bt.BossChangeElement(pA); break;
    case 39: bt.BossRecallPillars(pA); break;
    case 40: bt.BossTileBreakPattern(pA, static_cast<int>(k.a)); break;
    case 41: bt.BossFloorEffects(pA, static_cast<int>(k.a)); break;
    case 42: bt.InitBattleUi(); break;
    case 43: bt.BossFloorFade(pA, static_cast<int>(k.a), static_cast<float>(static_cast<int>(k.b))); break;
    case 44:
        if (DWORD n = PickSound(k))
            BattleSePlay(static_cast<WORD>(n));
        break;
    case 45:
        // Larger numbers leave the result word unchanged.
        if (k.a < 19)
            bt.m_dwCallResult = g_BtObjWork[k.a].Status.m_dwCondition;
        break;
    // Limited rather than cut to 16 bits: 65536 becomes 65535, not 0.
    case 46: bt.m_dwCallResult = RandomBelow(static_cast<WORD>(std::min<DWORD>(k.a, 0xFFFF))); break;
    default: break;
    }
}

// Reads the sub and all four operands before anything in the battle changes, since each call has
// the same layout whatever its sub uses.
int OpCallc(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& s)
{
    CBsArgs args(s);
    SCall k;
    k.bySub = args.U8();
    k.a = args.U32();
    k.b = args.U32();
    k.c = args.U32();
    k.d = args.U32();
    if (!args.Ok())
        return args.Commit() ? 0 : BS_YIELD;
    // Sub 10 waits until the requested post-action effect has played.
    if (k.bySub == 10 && bt.m_sAfterKind != 0)
        return args.Wait();
    args.Commit();
    // Comes after the commit, so a sub skipped for want of an acting object has still been taken
    // from the script.
    if (NeedsActing(k.bySub) && !BsNeedActing(pActing, s))
        return 0;
    Call(bt, pActing, k);
    return 0;
}

}  // namespace

void UndoMagicPatches()
{
    // Newest first, so a byte patched twice gets its first value back.
    while (s_nPatches > 0) {
        // The count falls with each entry, so the table ends up empty and a second call does
        // nothing.
        const SMagicPatch& p = s_Patch[--s_nPatches];
        for (int i = 0; i < p.nSize; ++i)
            p.pAt[i] = p.byOld[i];
    }
}

void InstallBsCallcCommands() { BsSetHandler(141, OpCallc); }
