// Accessors of the battle: magic records and texts of an action number,
// lists of objects, system effects, tints, the knock-back base point,
// screen positions and sides; showing and hiding objects with their
// effects; the chain member list.
#include <algorithm>
#include <cstring>

#include "battle/battle.h"
#include "battle/battle_hooks.h"
#include "battle/battle_placeholders.h"
#include "core/debug_log.h"
#include "core/main_window.h"
#include "core/math_util.h"
#include "render/obj_file.h"
#include "script/data_table.h"

namespace {

// Valid system effect numbers run from 0 to 61; PutEffectByIndex refuses anything else before the
// table is asked.
constexpr int kSystemEffects = 62;

// What a look-up answers when the tables hold no record at all.
const BYTE kEmptyMagic[MAGIC_RECORD_SIZE] = {};

} // namespace

// ---- magic records and texts ----

const BYTE* GetBattleMagicData(const SBtObjWork* pObj, int n)
{
    // Own crafts are tested first, so such a number reaches the object's own record even while its
    // action type is BTC_ITEM.
    if (pObj && n >= BT_OWN_CRAFT_FIRST && n < BT_OWN_CRAFT_FIRST + BT_OWN_CRAFTS)
        return pObj->OwnCraft[n - BT_OWN_CRAFT_FIRST];
    // Any other number is replaced while an item is in use: every item shares one record, whatever
    // n the caller passed.
    if (pObj && pObj->wActType == BTC_ITEM)
        n = BT_MAGIC_ITEM_RECORD;
    // Only 16 own crafts exist: numbers past them have record 0.
    if (n >= BT_OWN_CRAFT_FIRST)
        n = 0;
    // The look-up falls back from the wanted record to record 0 and then to a zeroed one. The
    // result is therefore never null there, and callers such as ActDamage and RetargetCraft index
    // it without a test.
    if (const BYTE* p = GetMagicData(n))
        return p;
    if (const BYTE* p = GetMagicData(0))
        return p;
    return kEmptyMagic;
}

// Unlike the record look-up, the text look-ups have no fallback. An own craft number without an
// object, or past the last own craft, gives null, and the caller has to handle it. Lower numbers
// never touch pObj.
const char* GetBattleMagicName(const SBtObjWork* pObj, int n)
{
    if (n < BT_OWN_CRAFT_FIRST)
        return GetMagicName(n);
    if (!pObj || n >= BT_OWN_CRAFT_FIRST + BT_OWN_CRAFTS)
        return nullptr;
    return pObj->OwnCraftText[n - BT_OWN_CRAFT_FIRST].szName;
}

const char* GetBattleMagicHelp(const SBtObjWork* pObj, int n)
{
    if (n < BT_OWN_CRAFT_FIRST)
        return GetMagicHelp(n);
    if (!pObj || n >= BT_OWN_CRAFT_FIRST + BT_OWN_CRAFTS)
        return nullptr;
    return pObj->OwnCraftText[n - BT_OWN_CRAFT_FIRST].szHelp;
}

const char* GetCurActorMagicHelp(int n)
{
    // The actor number can be out of range when nobody is acting, so it is checked before it is
    // used as an index.
    const int a = g_Battle.m_nActor;
    if (a < 0 || a >= BT_RULE_OBJ_COUNT)
        return nullptr;
    return GetBattleMagicHelp(&g_BtObjWork[a], n);
}

// ---- lists of objects ----

int FindBtObjByChrNo(int nChr)
{
    // Only the first four slots are searched, and the lowest match wins. Presence is not tested
    // here.
    for (int n = 0; n < 4; ++n)
        if (g_BtObjWork[n].wChrId == nChr)
            return n;
    return BT_NONE;
}

// A guest with BTF2_LEFT still counts unless bOnlyStanding is set. Knocked-out guests count either
// way, because conditions are not looked at.
int CBattle::CountGuests(bool bOnlyStanding)
{
    int nCount = 0;
    for (int n = 0; n < BT_ENEMY_FIRST; ++n) {
        const SBtObjWork& o = g_BtObjWork[n];
        if ((o.wFlags & BTF_GUEST) && !(bOnlyStanding && (o.wFlags2 & BTF2_LEFT)))
            ++nCount;
    }
    return nCount;
}

namespace {

// Fills pOut from its start with object numbers in ascending order, taking nFirst up to but not
// including nEnd. The caller must provide room for nEnd - nFirst entries; the unused rest is left
// unwritten.
int ListObjects(WORD* pOut, int nFirst, int nEnd, bool bWithDowned)
{
    int nCount = 0;
    for (int n = nFirst; n < nEnd; ++n) {
        const SBtObjWork* p = &g_BtObjWork[n];
        if (!IsPresent(p) || (!bWithDowned && FindCondition(p, COND_KO)))
            continue;
        pOut[nCount++] = static_cast<WORD>(n);
    }
    return nCount;
}

} // namespace

int ListPartyObjects(WORD* pOut, bool bWithDowned) { return ListObjects(pOut, 0, BT_ENEMY_FIRST, bWithDowned); }
int ListLivingEnemies(WORD* pOut) { return ListObjects(pOut, BT_ENEMY_FIRST, BT_RULE_OBJ_COUNT, false); }

// The link is found in two hops: the word at offset 4 of the object's script block is itself an
// offset into that block, and the byte there is the linked object's number. With 0x20 in the word,
// the answer is d[0x20]. An offset of 0 or one past the block means no link.
int CBattle::GetLinkedObject(int n)
{
    if (n < 0 || n >= BT_SCRIPT_OBJ_COUNT)
        return BT_NONE;
    const BYTE* d = m_ScriptBlock[n].byData;
    const WORD w = ReadWord(d + 4);
    if (w == 0 || w >= BT_SCRIPT_BYTES)
        return BT_NONE;
    return d[w];
}

// ---- system effects and tints ----

CBattleEffect* CBattle::PutEffectOnObject(CBattleEffect** ph, SBtObjWork* pOwner, const D3DXVECTOR3* pPos,
                                          int nIndex)
{
    const D3DXVECTOR3 one(1, 1, 1);
    const D3DXVECTOR3 zero(0, 0, 0);
    return PutEffectByIndex(ph, pOwner, pPos, &zero, &one, nIndex);
}

CBattleEffect* CBattle::PutEffectByIndex(CBattleEffect** ph, SBtObjWork* pOwner, const D3DXVECTOR3* pPos,
                                         const D3DXVECTOR3* pRot, const D3DXVECTOR3* pScale, int nIndex)
{
    if (nIndex < 0 || nIndex >= kSystemEffects)
        return nullptr;
    CBattleEffect* h = nullptr;
    // Without a handle slot from the caller a local one stands in, so BtPutEffect gets a non-null
    // ph. What it writes there is gone on return, which leaves the return value as the caller's
    // only hold on the effect.
    if (!ph)
        ph = &h;
    return BtPutEffect(ph, BtGetSystemEffect(nIndex), pOwner, pPos, pRot, pScale);
}

void SetObjectTint(int nObj, DWORD dwColor)
{
    const SBtObjWork* p = BtObj(nObj);
    if (!p)
        return;
    const SBtChrDisp* d = p->pDisp;
    // The tint goes to the model currently selected by wModelNo. A number past the model slots, or
    // an empty slot, leaves everything as it was.
    if (d->wModelNo >= BT_OBJ_MODELS || !d->pModel[d->wModelNo])
        return;
    // The three low bytes are spread to 0..1 from the highest down, so 0xFF0000 becomes 1, 0, 0.
    // The top byte of dwColor is ignored.
    float* c = d->pModel[d->wModelNo]->m_ExtraColor;
    c[0] = ((dwColor >> 16) & 0xFF) / 255.0f;
    c[1] = ((dwColor >> 8) & 0xFF) / 255.0f;
    c[2] = (dwColor & 0xFF) / 255.0f;
    c[3] = 0.0f;
}

void CBattle::TintMarked(SBtObjWork* pObj)
{
    // The objects in pObj's target list are tinted, not pObj itself. The second limit keeps the
    // loop inside wTarget when the count is larger than the array.
    for (int i = 0; i < pObj->byTargetNum && i < BT_TARGET_MAX; ++i)
        SetObjectTint(pObj->wTarget[i], 0xFF0000);
}

void CBattle::ClearTint(SBtObjWork* pObj)
{
    // This walks the target list as it stands now. It has to run before the list is changed, or
    // objects dropped from it keep their tint.
    for (int i = 0; i < pObj->byTargetNum && i < BT_TARGET_MAX; ++i)
        SetObjectTint(pObj->wTarget[i], 0);
}

// ---- knock-back base ----

void CBattle::SetKnockbackBase(SBtObjWork* pObj, float x, float z, BYTE byMode)
{
    // Only x and z are stored. The y of the base keeps its old value, and modes 1 and 2 of
    // GetKnockbackBase hand it on.
    m_vKnockBase.x = x;
    m_vKnockBase.z = z;
    m_byKnockMode = byMode;
    DebugTrace("ノックバック基点 %f (%f %f)\n", pObj ? pObj->fDir : 0.0f, x, z);
}

D3DXVECTOR3* CBattle::GetKnockbackBase(D3DXVECTOR3* pOut, const SBtObjWork* pObj)
{
    // The mode decides how the stored point is read. Mode 2 takes it as an offset from the aimed
    // cell, mode 1 as a field position, and other modes as an offset in the object's own frame.
    // Without an object it is always a field position.
    if (pObj && m_byKnockMode == 2) {
        *pOut = D3DXVECTOR3(m_vKnockBase.x + pObj->sTargetX, m_vKnockBase.y, m_vKnockBase.z + pObj->sTargetZ);
    } else if (!pObj || m_byKnockMode == 1) {
        *pOut = m_vKnockBase;
    } else {
        // The offset turns with the object's facing before its position is added. With fDir 0, an
        // object at x 10, z 5 and a stored (1, 2) give (11, 0, 7).
        float v[2] = {m_vKnockBase.x, m_vKnockBase.z};
        RotateXY(v, -pObj->fDir);
        const float* p = pObj->pDisp->Chr.m_vPos;
        *pOut = D3DXVECTOR3(p[0] + v[0], 0.0f, p[2] + v[1]);
    }
    return pOut;
}

// ---- screen positions ----


void CBattle::UpdateScreenPositions()
{
    for (int n = BT_RULE_OBJ_COUNT - 1; n >= 0; --n) {
        SBtChrDisp& d = g_BtChrDisp[n];
        // Objects that are not drawn are skipped and keep the screen values and centre offset of
        // their last update.
        if (d.Chr.m_wKind & BTD_NOT_DRAWN)
            continue;
        // This must come first: it fills vCorner, which the projections below read.
        ProjectObjectToScreen(&d);
        D3DXVECTOR3 s0, s2;
        // Corners 0 and 2 are the left top and the right bottom of the quad, so two projections
        // are enough for the rectangle.
        ProjectToScreen(&d.vCorner[0], &s0, nullptr);
        ProjectToScreen(&d.vCorner[2], &s2, nullptr);
        d.nScreenLeft = static_cast<int>(s0.x);
        d.nScreenTop = static_cast<int>(s0.y);
        d.nScreenRight = static_cast<int>(s2.x);
        d.nScreenBottom = static_cast<int>(s2.y);
        // The half width is an integer division: left 100 and right 201 give a centre of 150.
        d.nScreenCX = d.nScreenLeft + (d.nScreenRight - d.nScreenLeft) / 2;
        d.nScreenCY = d.nScreenTop + (d.nScreenBottom - d.nScreenTop) / 2;
        // The offset is rebuilt from its source on every update; otherwise the scaling and turning
        // below would pile up from frame to frame.
        d.vCentreOffset = d.vCentreSource;
        // wCentreScale counts in thousandths: 1500 makes the offset one and a half times as long.
        if (d.byCentreScaleMode == 3)
            d.vCentreOffset *= d.wCentreScale * 0.001f;
        // The halving multiplies with the scale above, so 1500 together with a shrink value of 2
        // ends at 0.75.
        const SBtCondition* c = FindCondition(&g_BtObjWork[n], COND_SHRINK);
        if (c && c->sValue == 2)
            d.vCentreOffset *= 0.5f;
        RotateXZ(&d.vCentreOffset, -g_BtObjWork[n].fDir);
    }
}

bool IsObjectOnScreen(const SBtChrDisp* pDisp)
{
    int w = 640, h = 480;
    GetBackBufferSize(&w, &h);
    D3DXVECTOR3 s0, s2;
    ProjectToScreen(&pDisp->vCorner[0], &s0, nullptr);
    ProjectToScreen(&pDisp->vCorner[2], &s2, nullptr);
    // The whole rectangle must lie inside margins given for a 640 by 480 picture and scaled to the
    // back buffer. At 1280 by 960 that means left from 144, right up to 1232, top from 48 and
    // bottom up to 720. The corners are those of the last ProjectObjectToScreen call.
    return s0.x >= w * 72 / 640 && s2.x <= w - w * 24 / 640 && s0.y >= h * 24 / 480 && s2.y <= h - h * 120 / 480;
}

int HitTestObjectSprite(const SBtChrDisp* pDisp, float x, float y)
{
    D3DXVECTOR3 s[4];
    for (int i = 0; i < 4; ++i)
        ProjectToScreen(&pDisp->vCorner[i], &s[i], nullptr);
    // The quad is split along the diagonal from corner 1 to corner 3. A miss returns -1, not 0, so
    // callers must compare the result instead of using it as a truth value.
    if (IsPointInTriangle2D(s[0].x, s[0].y, s[1].x, s[1].y, s[3].x, s[3].y, x, y) ||
        IsPointInTriangle2D(s[1].x, s[1].y, s[2].x, s[2].y, s[3].x, s[3].y, x, y))
        return 1;
    return -1;
}

// Hands out the offset as UpdateScreenPositions last left it; the object's position is not added.
D3DXVECTOR3* GetObjectCentre(D3DXVECTOR3* pOut, const SBtObjWork* pObj)
{
    *pOut = pObj->pDisp->vCentreOffset;
    return pOut;
}

D3DXVECTOR3* GetObjectCentreXZ(D3DXVECTOR3* pOut, const SBtObjWork* pObj)
{
    GetObjectCentre(pOut, pObj);
    pOut->y = 0.0f;
    return pOut;
}

void ClearMissMarks()
{
    // Marks left standing would make StartDamageAnime and the effect hooks treat the next action
    // as a miss on the same targets.
    for (SBtObjWork& o : g_BtObjWork)
        std::memset(o.byMiss, 0, sizeof(o.byMiss));
}

// ---- sides ----

int GetPointSide(const SBtObjWork* pObj, const D3DXVECTOR3* pPoint)
{
    const float* p = pObj->pDisp->Chr.m_vPos;
    const D3DXVECTOR3 v(pPoint->x - p[0], pPoint->y - p[1], pPoint->z - p[2]);
    const float e = GetVecAngle(&v);
    const float f = pObj->fDir;
    // Side 2 needs the two angles to be exactly equal, which also makes it the answer for neither
    // side.
    if (e == f)
        return 2;
    // The difference is brought up to a positive turn before it is compared. Facing 350 with the
    // point at 10 gives 20 and side 1; facing 10 with the point at 350 gives 340 and side 0.
    // Exactly 180 counts as side 1.
    const float d = e < f ? e - f + 360.0f : e - f;
    return d <= 180.0f ? 1 : 0;
}

int GetTargetCellSide(const SBtObjWork* pObj)
{
    const D3DXVECTOR3 v(pObj->sTargetX, 0.0f, pObj->sTargetZ);
    return GetPointSide(pObj, &v);
}

int GetWalkTowardSide(const SBtObjWork* pObj)
{
    const SBtObjWork* o = BtObj(pObj->wWalkToward);
    // With nobody to walk toward, the answer is the same 2 as for a point straight ahead.
    if (!o)
        return 2;
    const float* q = o->pDisp->Chr.m_vPos;
    const D3DXVECTOR3 v(q[0], q[1], q[2]);
    return GetPointSide(pObj, &v);
}

// ---- projection ----

void ProjectObjectToScreen(SBtChrDisp* pDisp)
{
    // The bounds are left, top, right and bottom in 255ths of the picture. x is centred on 0 and y
    // is flipped to grow upward, so the bytes 0, 0, 255, 255 give x from -0.5 to 0.5 and y from 1
    // down to 0.
    const BYTE* b = pDisp->byBounds;
    const float l = b[0] / 255.0f - 0.5f, r = b[2] / 255.0f - 0.5f;
    const float t = 1.0f - b[1] / 255.0f, btm = 1.0f - b[3] / 255.0f;
    // The order left top, right top, right bottom, left bottom is relied on elsewhere: the
    // rectangle uses corners 0 and 2, and HitTestObjectSprite splits along 1 and 3.
    const D3DXVECTOR3 local[4] = {{l, t, 0}, {r, t, 0}, {r, btm, 0}, {l, btm, 0}};
    const SFieldChr& c = pDisp->Chr;
    const D3DXVECTOR3 pos(c.m_vPos[0] + c.m_vOffset[0], c.m_vPos[1] + c.m_vOffset[1], c.m_vPos[2] + c.m_vOffset[2]);
    const D3DXVECTOR3 scale(c.m_vScale[0] * 4.6f, c.m_vScale[1] * 4.6f, 1.0f);
    const D3DXVECTOR3 angles(c.m_vAngle[0], c.m_vAngle[1], c.m_vAngle[2]);
    D3DXMATRIX m;
    BuildBillboardMatrix(&m, &pos, &scale, &angles);
    const D3DXVECTOR3 offset(-0.0039216f, -0.3098039f, -0.3f);
    for (int i = 0; i < 4; ++i) {
        // The shift is added before the matrix, so its x and y parts grow with the object's scale
        // while z, scaled by 1, does not.
        const D3DXVECTOR3 v = local[i] + offset;
        // The stored corners are in world space; callers project them to the screen themselves.
        D3DXVec3TransformCoord(&pDisp->vCorner[i], &v, &m);
    }
}

// The result is the squared distance on the ground plane, so limits compared with it must be
// squared too. Height plays no part.
float ObjDistanceSq(const SBtObjWork* pA, const SBtObjWork* pB)
{
    const float* a = pA->pDisp->Chr.m_vPos;
    const float* b = pB->pDisp->Chr.m_vPos;
    return DistanceSq2D(a[0], a[2], b[0], b[2]);
}

// ---- showing and hiding objects ----

void CBattle::ShowObject(int n, bool bWithEffects)
{
    // Each round handles one object and then follows its link. The guard ends the walk when links
    // form a ring, such as A to B and back to A.
    for (int guard = 0; guard < BT_OBJ_COUNT; ++guard) {
        SBtObjWork* p = BtObj(n);
        // An absent or vanished object ends the walk, so objects linked behind it are not shown
        // either.
        if (!IsPresent(p) || FindCondition(p, COND_VANISH))
            return;
        p->pDisp->Chr.m_wKind &= ~BTD_HIDDEN;
        p->pDisp->wFlags2 &= ~BTD2_CAMERA_HIDDEN;
        // Effect slots 0 and 1 come back only with bWithEffects, together with the condition
        // effects and the marker.
        for (int i = 2; i < BT_OBJ_EFFECTS; ++i)
            BtShowEffect(p->hEffect[i]);
        if (bWithEffects) {
            BtShowEffect(p->hEffect[0]);
            BtShowEffect(p->hEffect[1]);
            ShowConditionEffects(p);
            BtShowEffect(p->hMarker);
        }
        const int next = GetLinkedObject(n);
        if (next == BT_NONE || next == n)
            return;
        n = next;
    }
}

// Hides more than a plain ShowObject brings back: the first two effects, condition effects and
// marker stay hidden until it is called with bWithEffects. Presence and vanish are not tested
// here, so hiding also reaches objects that ShowObject would refuse.
void CBattle::HideObject(int n)
{
    for (int guard = 0; guard < BT_OBJ_COUNT; ++guard) {
        SBtObjWork* p = BtObj(n);
        if (!p)
            return;
        p->pDisp->Chr.m_wKind |= BTD_HIDDEN;
        p->pDisp->wFlags2 |= BTD2_CAMERA_HIDDEN;
        HideConditionEffects(p);
        BtHideEffect(p->hMarker);
        for (CBattleEffect* h : p->hEffect)
            BtHideEffect(h);
        const int next = GetLinkedObject(n);
        if (next == BT_NONE || next == n)
            return;
        n = next;
    }
}

// ---- effects of objects ----

void CBattle::HideMarker(int n)
{
    if (SBtObjWork* p = BtObj(n))
        BtHideEffect(p->hMarker);
}

void CBattle::ShowMarker(int n)
{
    if (SBtObjWork* p = BtObj(n))
        BtShowEffect(p->hMarker);
}

void CBattle::HideAllMarkers()
{
    for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n)
        HideMarker(n);
}

void CBattle::ShowAllMarkers()
{
    for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n)
        ShowMarker(n);
}

void HideObjectEffects(SBtObjWork* pObj)
{
    // Null stands for all rule objects, handled by one recursive call each.
    if (!pObj) {
        for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n)
            HideObjectEffects(&g_BtObjWork[n]);
        return;
    }
    // Slots 0 and 1 are hidden in any case, the others only when their effect data carries flag
    // 0x40. ShowObjectEffects makes no such choice and shows every slot.
    for (int i = 0; i < BT_OBJ_EFFECTS; ++i)
        if (i < 2 || (BtEffectDataFlags(pObj->hEffect[i]) & 0x40))
            BtHideEffect(pObj->hEffect[i]);
}

void ShowObjectEffects(SBtObjWork* pObj)
{
    if (!pObj) {
        for (SBtObjWork& o : g_BtObjWork)
            ShowObjectEffects(&o);
        return;
    }
    for (CBattleEffect* h : pObj->hEffect)
        BtShowEffect(h);
}

void ReleaseObjectEffects(SBtObjWork* pObj, bool bEndNow, int nIndex)
{
    // An index above 15 selects all sixteen slots: 255 gives 0 to 15, while 3 gives just 3. A
    // negative index leaves last below first, so nothing is released.
    const int first = nIndex > 15 ? 0 : nIndex;
    const int last = nIndex > 15 ? 15 : nIndex;
    for (int i = std::max(first, 0); i <= last; ++i) {
        if (bEndNow)
            BtEndEffect(&pObj->hEffect[i]);
        else
            BtFinishEffect(&pObj->hEffect[i]);
    }
}

void SetObjectEffectPos(SBtObjWork* pObj, int nIndex, const D3DXVECTOR3* pPos)
{
    if (!pPos)
        return;
    // Here 255 itself is the number for all slots, and empty slots are passed over.
    for (int i = 0; i < BT_OBJ_EFFECTS; ++i)
        if ((nIndex == 255 || nIndex == i) && pObj->hEffect[i])
            BtSetEffectPos(pObj->hEffect[i], pPos);
}

// ---- chains ----

bool IsChainCraftNo(int n) { return n >= 140 && n <= 142; }
bool IsZCraftNo(int n) { return n >= 230 && n <= 299; }

// Pushes an object on the chain, saves its action type and magic number, and lends it the actor's
// magic number. PopChainChr undoes this. There is no test for duplicates: a second add would save
// the chain type over the real one, so an object may be added only once.
void AddChainChr(int n)
{
    CBattle& b = g_Battle;
    SBtObjWork* p = BtObj(n);
    if (!p)
        return;
    if (b.m_sChainCount >= BT_CHAIN_MAX || b.m_sChainCount < 0) {
        DebugTrace("AddChainChr() is Over.");
        return;
    }
    b.m_wChain[b.m_sChainCount++] = static_cast<WORD>(n);
    p->wSavedActType = p->wActType;
    p->wSavedUseMagic = p->wUseMagic;
    // Without a valid actor the member keeps its own magic number but still becomes a chain
    // action.
    const SBtObjWork* a = BtObj(b.m_nActor);
    if (a)
        p->wUseMagic = a->wUseMagic;
    p->wActType = BTC_CHAIN;
}

WORD CBattle::PopChainChr()
{
    if (m_sChainCount <= 0)
        return BT_NONE;
    // The last member added leaves first, and its slot is emptied so that no stale number remains.
    const WORD w = m_wChain[--m_sChainCount];
    m_wChain[m_sChainCount] = BT_NONE;
    if (SBtObjWork* p = BtObj(w)) {
        p->wActType = p->wSavedActType;
        p->wUseMagic = p->wSavedUseMagic;
    }
    return w;
}

void CBattle::ClearChain()
{
    // Only the list is emptied. Saved action types and magic numbers are not put back, so members
    // that need them must leave through PopChainChr.
    m_sChainCount = 0;
    for (int i = 0; i < 4; ++i)
        m_wChain[i] = BT_NONE;
}

SBtObjWork* CBattle::GetChainMember(int nPos)
{
    if (nPos < 0 || nPos >= m_sChainCount || nPos >= BT_CHAIN_MAX)
        return nullptr;
    return BtObj(m_wChain[nPos]);
}

bool CBattle::IsChainMember(int n)
{
    for (int i = 0; i < m_sChainCount && i < BT_CHAIN_MAX; ++i)
        if (m_wChain[i] == n)
            return true;
    return false;
}

WORD CBattle::GetChainCost(const BYTE* pRecord, int nPos)
{
    static constexpr WORD kCost[4] = {20, 30, 40, 50};
    if (!pRecord || (g_dwDebugFlags & BTDBG_FREE_EP) || nPos < 0 || nPos > 3)
        return 0;
    // The cost belongs to one position and is not a running total: position 0 costs 20, position 3
    // costs 50, and all four together 140.
    return kCost[nPos];
}

void CBattle::SetDamageModifier(int n, SHORT sKind, DWORD dwValue)
{
    SBtObjWork* p = BtObj(n);
    if (!p)
        return;
    p->wCmbType = sKind;
    // The bits are copied unchanged, so a float travels as its bit pattern and no number
    // conversion takes place.
    std::memcpy(&p->CmbValue, &dwValue, sizeof(dwValue));
}

void CBattle::ClearDamageModifiers()
{
    for (SBtObjWork& o : g_BtObjWork) {
        o.wCmbType = 0;
        o.CmbValue.nValue = 0;
    }
}
