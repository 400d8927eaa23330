// Action-script commands that load, start, move, fade and end effects on
// objects, model frames, points and the screen.
#include <algorithm>
#include <cstring>

#include "battle_script/bs_present_internal.h"
#include "core/debug_log.h"
#include "core/main_window.h"
#include "field/effect_work.h"
#include "field/script_model.h"
#include "render/obj_file.h"

namespace {

// Handle bytes of the put commands: 255 keeps no handle, and 128 is the battle's one shared
// handle, which only OpEffectPut treats specially.
constexpr BYTE BS_HANDLE_NONE = 255;
constexpr BYTE BS_HANDLE_SHARED = 128;
constexpr WORD BS_HANDLE_LOOP = 16;
// Holder bytes that pick one of the two script models instead of an object's model.
constexpr BYTE BS_HOLDER_XFILE0 = 239;
constexpr BYTE BS_HOLDER_XFILE1 = 232;
// The value of the shrink condition that counts as half size.
constexpr WORD BS_SHRINK_LEVEL = 2;
// Despite its name, the size of the frame-name buffer in OpEffectPutFrame.
constexpr BYTE BS_EFFECT_NAME = 32;
constexpr int BS_FRAME_NAME = 128;

// Answers null both for a number without a slot and for an empty slot, so callers need only one
// test.
SEffectData* DataOf(WORD wNumber, SBtObjWork* pActing)
{
    SEffectData** pp = GetEffectDataSlot(wNumber, pActing);
    return pp ? *pp : nullptr;
}

// The object's handle h: 0-15 and the looping handle 16.
CBattleEffect** HandleOf(SBtObjWork* p, WORD h)
{
    if (!p)
        return nullptr;
    // Handle 16 is kept in hMarker, outside the numbered slots, so it is caught before the slot
    // lookup.
    if (h == BS_HANDLE_LOOP)
        return &p->hMarker;
    return GetEffectHandleSlot(p, h);
}

bool IsShrunkHalf(const SBtObjWork* p)
{
    const SBtCondition* c = p ? FindCondition(p, COND_SHRINK) : nullptr;
    // A shrink condition with another value does not halve anything, and neither does a null
    // object.
    return c && c->sValue == BS_SHRINK_LEVEL;
}

// The object an owner or origin byte names: 255 acting, 254 the target at
// the cursor, 234 the chain member, 0-20 that object.
SBtObjWork* NamedObject(CBattle& bt, SBtObjWork* pActing, BYTE by)
{
    if (by == 255)
        return pActing;
    // The cursor is checked first, so a target list already used up names no object.
    if (by == 254)
        return pActing && pActing->byTargetCur < pActing->byTargetNum ? BsCursorTarget(pActing) : nullptr;
    if (by == 234)
        return BsResolve(bt, pActing, by);
    // Other bytes are taken as plain object numbers; a selector for a whole list is not expanded
    // here.
    return BtObj(by);
}

// Where an effect is put. The offset is already converted, but the scale is still the raw number
// from the script, and each caller must convert it before PutEffect.
struct SPlacement {
    D3DXVECTOR3 vOffset, vAngles, vScale;
};

SPlacement ReadPlacement(CBsArgs& a)
{
    SPlacement pl;
    pl.vOffset.x = a.Milli();
    pl.vOffset.y = a.Milli();
    pl.vOffset.z = a.Milli();
    // The script stores the angles in the order y, x, z. They are read into locals first, because
    // the order in which constructor arguments are evaluated is not fixed.
    const float ay = a.S16(), ax = a.S16(), az = a.S16();
    pl.vAngles = D3DXVECTOR3(ax, ay, az);
    // Kept raw so that OpEffectPut can still recognise -1; 1000 stands for a scale of 1.
    pl.vScale.x = a.S16();
    pl.vScale.y = a.S16();
    pl.vScale.z = a.S16();
    return pl;
}

int OpEffectLoad(CBattle&, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const WORD fx = a.U16();
    char szName[256];
    a.Str(szName, sizeof(szName));
    if (!a.Ok())
        return BsNext(a);
    SEffectData** pp = GetEffectDataSlot(fx, pActing);
    // The name is checked before the release, so a refused name leaves the old effect in its slot.
    if (pp && BsIsSafeName(szName, "effect")) {
        CEffectMngr::Release(pp);
        LoadEffect(pp, szName, false);
    }
    return BsNext(a);
}

int OpEffectRelease(CBattle&, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const WORD fx = a.U16();
    if (!a.Ok())
        return BsNext(a);
    if (SEffectData** pp = GetEffectDataSlot(fx, pActing))
        CEffectMngr::Release(pp);
    return BsNext(a);
}

int OpEffectWaitData(CBattle&, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const WORD fx = a.U16();
    if (!a.Ok())
        return BsNext(a);
    // An empty slot passes at once, so a script does not hang on data that was not loaded.
    SEffectData* pData = DataOf(fx, pActing);
    if (pData && IsEffectDataActive(pData))
        return a.Wait();
    return BsNext(a);
}

int OpEffectWait(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    const BYTE h = a.U8();
    if (!a.Ok())
        return BsNext(a);
    SBtObjWork* p = BsResolve(bt, pActing, bySel);
    if (!p)
        return BsNext(a);
    // Numbers above 16 are logged and passed over instead of waited for.
    if (h > BS_HANDLE_LOOP) {
        DebugTrace("effect_wait %d, %d  がエラーです。", bySel, h);
        return BsNext(a);
    }
    CBattleEffect** ph = HandleOf(p, h);
    // The handle itself is the signal: the script is held here until it has become null.
    if (ph && *ph)
        return a.Wait();
    EndEffect(ph);
    return BsNext(a);
}

// Shared by the two ending commands, which differ only in bEndNow: end at once, or let the effect
// finish.
int EndCommon(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot, bool bEndNow)
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    const BYTE h = a.U8();
    if (!a.Ok())
        return BsNext(a);
    // Handles from BT_OBJ_EFFECTS up are all brought to that one value, so 255 has the same effect
    // as the first number past the slots.
    if (SBtObjWork* p = BsResolve(bt, pActing, bySel))
        ReleaseObjectEffects(p, bEndNow, h >= BT_OBJ_EFFECTS ? BT_OBJ_EFFECTS : h);
    return BsNext(a);
}

int OpEffectEndNow(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot) { return EndCommon(bt, pActing, slot, true); }
int OpEffectLetFinish(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot) { return EndCommon(bt, pActing, slot, false); }

// Puts one effect: finds its data, frees the wanted handle, settles scale and position, then calls
// PutEffect once. Missing data ends the command before the old effect in the handle is touched.
int OpEffectPut(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE byOwner = a.U8();
    const BYTE byMode = a.U8();
    const BYTE byOrigin = a.U8();
    const WORD fx = a.U16();
    SPlacement pl = ReadPlacement(a);
    const BYTE h = a.U8();
    if (!a.Ok())
        return BsNext(a);
    SEffectData* pData = DataOf(fx, pActing);
    if (!pData)
        return BsNext(a);
    // Without an owner a numbered handle has nowhere to live, and the effect is then put without
    // one.
    SBtObjWork* pOwner = byOwner == BS_SEL_NONE ? nullptr : NamedObject(bt, pActing, byOwner);

    CBattleEffect** ph = nullptr;
    if (h == BS_HANDLE_SHARED) {
        // The shared handle holds a single effect, so the previous one is ended before the handle
        // is used again.
        EndEffect(&bt.m_hSharedFx);
        ph = &bt.m_hSharedFx;
    } else if (h != BS_HANDLE_NONE && pOwner) {
        ph = GetEffectHandleSlot(pOwner, h);
        // The slot is released before PutEffect fills it again. The false is the same as in
        // OpEffectLetFinish: the old effect need not stop at once.
        if (ph)
            ReleaseObjectEffects(pOwner, false, h);
    }

    // Scale -1 takes the origin object's display scale; a shrunk object
    // halves it and the matching offset.
    SBtObjWork* pOriginObj = NamedObject(bt, pActing, byOrigin);
    const bool bHalf = IsShrunkHalf(pOriginObj);
    float* s[3] = {&pl.vScale.x, &pl.vScale.y, &pl.vScale.z};
    float* o[3] = {&pl.vOffset.x, &pl.vOffset.y, &pl.vOffset.z};
    for (int i = 0; i < 3; ++i) {
        // The comparison is exact because the value came from a whole number. Each axis is settled
        // alone: 1500 becomes 1.5, while -1 on a shrunk object with display scale 2.0 gives 1.0
        // and halves that axis of the offset.
        if (*s[i] == -1.0f) {
            // An origin that names no object has no scale to lend: 1.
            *s[i] = pOriginObj ? pOriginObj->pDisp->Chr.m_vScale[i] : 1.0f;
            if (bHalf) {
                *s[i] *= 0.5f;
                *o[i] *= 0.5f;
            }
        } else {
            *s[i] *= 0.001f;
        }
    }

    D3DXVECTOR3 pos = pl.vOffset;
    SBtObjWork* pAttach = nullptr;
    // These origins name a point rather than an object, so pAttach stays null.
    if (byOrigin == 242 || byOrigin == 243 || byOrigin == 251) {
        GetScriptPoint(bt, pActing, pActing, byOrigin, &pos);
    } else if (byOrigin == BS_SEL_NONE) {
        // Mode 2 gives the offset on a 640 x 480 screen and stretches it to the back buffer; the
        // factors are 1/640 and 1/480. On a buffer 1280 wide, x = 320 becomes 640.
        if (byMode == 2) {
            int w = 640, hgt = 480;
            GetBackBufferSize(&w, &hgt);
            pos.x *= 0.0015625f * static_cast<float>(w);
            pos.y *= 0.0020833334f * static_cast<float>(hgt);
        }
    } else if ((pAttach = pOriginObj) != nullptr) {
        const SBtChrDisp& d = *pAttach->pDisp;
        D3DXVECTOR3 c = d.vCentreOffset;
        // Effects with either flag start from vCentreSource, which is halved here for a shrunk
        // object; vCentreOffset is used as it stands.
        if (pData->m_wFlags & (EFH_FACE_EIGHT | EFH_FACE_ATTACH)) {
            c = d.vCentreSource;
            if (bHalf)
                c *= 0.5f;
        }
        // Mode 0 adds the whole centre. Mode 1 leaves out its height, so y stays what the script
        // gave. Other modes add nothing.
        if (byMode == 0)
            pos += c;
        else if (byMode == 1)
            pos += D3DXVECTOR3(c.x, 0.0f, c.z);
    }
    // The effect counts as attached only when an origin object was found; otherwise pos is used
    // without one.
    PutEffect(ph, pOwner, pAttach, &pos, nullptr, nullptr, &pl.vAngles, &pl.vScale, nullptr, pData, nullptr, 0,
              pAttach ? 1 : 0, 0);
    return BsNext(a);
}

// The model a holder byte of effect_put_frame names, with the work's
// attachment and second object.
CObjFile* HolderModel(CBattle& bt, SBtObjWork* pActing, BYTE byHolder, SBtObjWork** ppAttach, SBtObjWork** ppSecond)
{
    *ppAttach = *ppSecond = nullptr;
    // The script models belong to no battle object, so both outputs stay null for them.
    if (byHolder == BS_HOLDER_XFILE0)
        return GetScriptXFileModel(0);
    if (byHolder == BS_HOLDER_XFILE1)
        return GetScriptXFileModel(1);
    SBtObjWork* p = nullptr;
    // The second object is the other side of the action: the target when the acting object holds
    // the effect, the acting object when the target does. A plain object number sets none.
    if (byHolder == 255) {
        p = pActing;
        *ppSecond = BsCursorTarget(pActing);
    } else if (byHolder == 254) {
        p = NamedObject(bt, pActing, 254);
        *ppSecond = pActing;
    } else if (byHolder < BT_SCRIPT_OBJ_COUNT) {
        p = BtObj(byHolder);
    }
    if (!p)
        return nullptr;
    *ppAttach = p;
    // The attachment is set by now, so an object without a usable model still carries the effect,
    // only without a frame.
    const SBtChrDisp& d = *p->pDisp;
    return d.wModelNo < BT_OBJ_MODELS ? d.pModel[d.wModelNo] : nullptr;
}

int OpEffectPutFrame(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE byOwner = a.U8();
    const BYTE byHolder = a.U8();
    char szFrame[BS_EFFECT_NAME];
    a.Str(szFrame, sizeof(szFrame));
    const WORD fx = a.U16();
    SPlacement pl = ReadPlacement(a);
    const BYTE h = a.U8();
    if (!a.Ok())
        return BsNext(a);
    SEffectData* pData = DataOf(fx, pActing);
    if (!pData)
        return BsNext(a);
    SBtObjWork* pOwner = NamedObject(bt, pActing, byOwner);
    SBtObjWork *pAttach, *pSecond;
    CObjFile* pModel = HolderModel(bt, pActing, byHolder, &pAttach, &pSecond);
    // A missing model or an unknown frame name gives a null frame, and the effect is put all the
    // same.
    SObjFrame* pFrame = pModel ? pModel->FindFrame(szFrame) : nullptr;
    CBattleEffect** ph = nullptr;
    if (h != BS_HANDLE_NONE) {
        // When no owner is named, the acting object lends its handle slot.
        SBtObjWork* pHolderOfHandle = pOwner ? pOwner : pActing;
        ph = GetEffectHandleSlot(pHolderOfHandle, h);
        if (ph)
            ReleaseObjectEffects(pHolderOfHandle, false, h);
    }
    // Plain thousandths on each axis; the special -1 of OpEffectPut does not exist here.
    pl.vScale *= 0.001f;
    PutEffect(ph, pOwner, pAttach, &pl.vOffset, pSecond, nullptr, &pl.vAngles, &pl.vScale, pFrame, pData, nullptr, 0,
              pAttach ? 1 : 0, 0);
    return BsNext(a);
}

int OpEffectPreroll(CBattle&, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE h = a.U8();
    const WORD wMs = a.U16();
    // This handler commits by itself and returns 1 on each path instead of using BsNext. The
    // effect is touched only after the commit has succeeded.
    if (!a.Commit())
        return 1;
    CBattleEffect** ph = GetEffectHandleSlot(pActing, h);
    if (ph && *ph)
        (*ph)->Preroll(wMs);
    return 1;
}

// Puts an effect on the acting object and keeps its handle in the condition that matches dwBits.
// Without such a condition, or without loaded data, nothing is put.
int OpConditionEffect(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    const DWORD dwBits = a.U32();
    const WORD fx = a.U16();
    char szFrame[BS_FRAME_NAME];
    a.Str(szFrame, sizeof(szFrame));
    if (!a.Ok())
        return BsNext(a);
    // The selector is read and resolved, but the work is done on the
    // acting object.
    if (!BsResolve(bt, pActing, bySel))
        return BsNext(a);
    // From here on the command has been taken from the script, whether or not an effect can be
    // put.
    if (!a.Commit())
        return 1;
    SBtCondition* c = pActing ? FindCondition(pActing, dwBits) : nullptr;
    SEffectData* pData = c ? DataOf(fx, pActing) : nullptr;
    if (pData) {
        SObjFrame* pFrame = nullptr;
        const SBtChrDisp& d = *pActing->pDisp;
        CObjFile* pModel = d.wModelNo < BT_OBJ_MODELS ? d.pModel[d.wModelNo] : nullptr;
        // A name of one character or none means no frame, so the effect goes on the object itself.
        if (std::strlen(szFrame) > 1 && pModel)
            pFrame = pModel->FindFrame(szFrame);
        const D3DXVECTOR3 zero(0, 0, 0), one(1, 1, 1);
        PutEffect(&c->hEffect, pActing, pActing, &zero, nullptr, nullptr, &zero, &one, pFrame, pData, nullptr, 0, 1,
                  0);
    }
    return 1;
}

int OpEffectStopData(CBattle&, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE byFinish = a.U8();
    const WORD fx = a.U16();
    if (!a.Ok())
        return BsNext(a);
    // Works on the data and not on one handle. Only the value 1 asks for the finishing way; other
    // values pass false.
    if (SEffectData* pData = DataOf(fx, pActing))
        StopEffectsOfData(pData, byFinish == 1);
    return BsNext(a);
}

// ---- timed effect changes (165, 166, 172) ----

// The effect a timed change works on; logs and answers none when there is
// nothing to change (the command then ends instead of waiting for ever).
CBattleEffect* TimedEffect(CBattleEffect** ph, BYTE bySel, const char* pszWho)
{
    // Only selector 255 is accepted, as the handlers look up the handle on the acting object or in
    // the battle, not on the object a selector names.
    if (bySel != 255 || !ph || !*ph) {
        DebugPrintf("action script: %s without a live effect of the acting object (selector %d); skipped\n", pszWho,
                    bySel);
        return nullptr;
    }
    return *ph;
}

// One run of a timed change. get/put read and write the effect's value;
// answers the handler's result.
template <class Get, class Put>
int StepTimed(CBsArgs& a, SBtScriptSlot& slot, CBattleEffect* w, const D3DXVECTOR3& goal, int nMs, Get get, Put put)
{
    // This flag tells the first run from later ones. The first run stores the start value and goal
    // and waits; each later run advances the timer and writes the value until t reaches 1.
    constexpr WORD B = BS_SLOT_MOTION_B;
    if (!w) {
        // The effect may vanish during the change. A flag left set would make the next timed
        // command in this slot continue the old motion instead of starting its own.
        slot.wFlags &= static_cast<WORD>(~B);
        return BsNext(a);
    }
    if (!(slot.wFlags & B)) {
        // A time of 0 or less has nothing to spread out, so the goal is set at once and the timer
        // stays unused.
        if (nMs <= 0) {
            put(w, goal);
            return BsNext(a);
        }
        // The start value is read only here; the first change to the effect comes on the next run.
        BsStartTimed(slot, B, get(w), goal, static_cast<DWORD>(nMs));
        return a.Wait();
    }
    const float t = BsAdvanceTimer(slot);
    // Written before t is tested, so the last run also leaves its final value in the effect.
    put(w, BsTimedValue(slot, t));
    if (t < 1.0f)
        return a.Wait();
    slot.wFlags &= static_cast<WORD>(~B);
    return BsNext(a);
}

// StepTimed takes a signed time. A plain cast could turn 3000000000 negative, which would mean an
// instant change; here it becomes 2147483647.
int ClampMs(DWORD dw) { return dw > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(dw); }

int OpEffectScale(CBattle&, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    const BYTE h = a.U8();
    const float f = a.Milli();
    const DWORD dwMs = a.U32();
    // Read only to step over an operand; the reader must pass all of them before Ok is asked.
    a.U8();
    if (!a.Ok())
        return BsNext(a);
    // The handle is looked up again on each run, so an effect that ended in the meantime is
    // noticed.
    CBattleEffect* w = TimedEffect(GetEffectHandleSlot(pActing, h), bySel, "effect_scale");
    return StepTimed(
        a, slot, w, D3DXVECTOR3(f, f, f), ClampMs(dwMs), [](CBattleEffect* e) { return e->m_vScale; },
        [](CBattleEffect* e, const D3DXVECTOR3& v) { e->m_vScale = v; });
}

int OpEffectMove(CBattle&, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    const BYTE h = a.U8();
    a.U8();
    D3DXVECTOR3 v;
    v.x = a.Milli();
    v.y = a.Milli();
    v.z = a.Milli();
    const DWORD dwMs = a.U32();
    a.U8();
    if (!a.Ok())
        return BsNext(a);
    // The flag is not yet set on the first run, so a long move is traced once and not on each
    // step.
    if (!(slot.wFlags & BS_SLOT_MOTION_B))
        DebugTrace("effect %d %f %f %f", h, v.x, v.y, v.z);
    CBattleEffect* w = TimedEffect(GetEffectHandleSlot(pActing, h), bySel, "effect");
    // Offset, origin and position are written together, so none of the three keeps an older place.
    return StepTimed(
        a, slot, w, v, ClampMs(dwMs), [](CBattleEffect* e) { return e->m_vOffset; },
        [](CBattleEffect* e, const D3DXVECTOR3& p) { e->m_vOffset = e->m_vOrigin = e->m_vPos = p; });
}

int OpEffectFadeTo(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    const BYTE h = a.U8();
    const DWORD dwLevel = a.U32();
    const int nMs = a.S32();
    const BYTE byFlags = a.U8();
    if (!a.Ok())
        return BsNext(a);
    CBattleEffect** ph = nullptr;
    // Bit 1 makes h a system effect of the battle instead of a handle of the acting object.
    if (byFlags & 1) {
        // Only the system effects have battle entries to start.
        if (h >= EFFECT_SLOTS)
            return BsNext(a);
        ph = &bt.m_hEffect[h];
        // Done only before the motion has begun, so later runs of the same fade do not start or
        // show the effect again.
        if (bySel == 255 && !(slot.wFlags & BS_SLOT_MOTION_B)) {
            if (!*ph) {
                const D3DXVECTOR3 zero(0, 0, 0);
                bt.PutEffectOnObject(ph, nullptr, &zero, h);
            }
            ShowEffect(ph);
        }
    } else {
        ph = GetEffectHandleSlot(pActing, h);
    }
    CBattleEffect* w = TimedEffect(ph, bySel, "effect_fade_to");
    // The level is a percentage: 50 gives 0.5, and values above 100 count as 100.
    const float f = static_cast<float>(std::min<DWORD>(dwLevel, 100)) * 0.01f;
    // Only x of the vector carries the level. The fade starts from the fourth value of m_fColor1
    // and writes all four, so they are equal from the first step on.
    const int r = StepTimed(
        a, slot, w, D3DXVECTOR3(f, 0, 0), nMs, [](CBattleEffect* e) { return D3DXVECTOR3(e->m_fColor1[3], 0, 0); },
        [](CBattleEffect* e, const D3DXVECTOR3& v) { std::fill(e->m_fColor1, e->m_fColor1 + 4, v.x); });
    // Bit 2 ends the effect after the fade. The test of r keeps this from happening while the
    // command is still waiting.
    if (r == 0 && w && (byFlags & 2))
        EndEffect(ph);
    return r;
}

} // namespace

void InstallBsEffectCommands()
{
    // These opcodes are stored in the scripts, so each handler must read exactly the operands its
    // number has there; a changed layout would put the reader out of step with what follows.
    BsSetHandler(18, OpEffectLoad);
    BsSetHandler(19, OpEffectRelease);
    BsSetHandler(20, OpEffectWaitData);
    BsSetHandler(21, OpEffectWait);
    BsSetHandler(22, OpEffectEndNow);
    BsSetHandler(23, OpEffectLetFinish);
    BsSetHandler(24, OpEffectPut);
    BsSetHandler(25, OpEffectPutFrame);
    BsSetHandler(26, OpEffectPreroll);
    BsSetHandler(160, OpConditionEffect);
    BsSetHandler(165, OpEffectScale);
    BsSetHandler(166, OpEffectMove);
    BsSetHandler(167, OpEffectStopData);
    BsSetHandler(172, OpEffectFadeTo);
}
