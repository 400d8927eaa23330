// Action-script commands that choose what an object shows: sprite
// patterns and parts, display and object flags, afterimages, draw options,
// fades, showing and hiding, model animation and material flags.
#include "battle/battle_draw.h"
#include "battle_script/bs_present_internal.h"
#include "core/debug_log.h"
#include "field/effect_work.h"
#include "field/field_chr.h"
#include "field/map_cache.h"
#include "render/obj_file.h"

namespace {

// Changes how battle objects are shown, mostly by writing to their display records. A handler
// reads its operands, gives up before touching anything if a read failed, then resolves the
// selector and applies the change to one object or a group. Set and clear commands share a common
// body that takes the direction as a bool. The commands that wait for an animation, a fade or an
// action to end hold no slot bit: they test the object's state again on each run and yield until
// it allows them to go on.
constexpr WORD BTD_MARK = 0x0020;
constexpr WORD BTD2_PATTERN_ZERO = 0x0040;
constexpr WORD BTP_SCRIPT = 0x0400;
// The action number that OpWaitIdleState waits out.
constexpr WORD BT_ACT_HIT = 3;

// A resolved object and one byte/word operand pair, the common shape.
struct SFlagArgs {
    // The meaning of byWhich depends on the command. For display flags non-zero picks the second
    // flag word, for object flags 1 picks wFlags and anything else wFlags2, and in OpDispFlag2 it
    // chooses between setting and clearing.
    BYTE byWhich, bySel;
    WORD wBits;
};

SFlagArgs ReadFlagArgs(CBsArgs& a)
{
    // Filled in one statement at a time because the order of the reads is the order of the bytes
    // in the script. The values count only once the caller has checked a.Ok().
    SFlagArgs f;
    f.byWhich = a.U8();
    f.bySel = a.U8();
    f.wBits = a.U16();
    return f;
}

void ChangeDispFlags(SBtObjWork* p, bool bSecond, WORD wBits, bool bSet)
{
    WORD& w = bSecond ? p->pDisp->wFlags2 : p->pDisp->Chr.m_wKind;
    // Bits outside wBits are kept: clearing 0x0021 from 0x0025 leaves 0x0004.
    w = bSet ? static_cast<WORD>(w | wBits) : static_cast<WORD>(w & ~wBits);
}

int OpSetDispPattern(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    const BYTE n = a.U8();
    if (!a.Ok())
        return BsNext(a);
    if (SBtObjWork* p = BsResolve(bt, pActing, bySel)) {
        SBtChrDisp& d = *p->pDisp;
        // Keeps n inside the model and chip tables; a larger number leaves both choices as they
        // were.
        if (n < BT_OBJ_MODELS) {
            d.wModelNo = n;
            d.Chr.m_wChip = d.byChipSlot[n];
        }
        // This flag pins the model to 0 but leaves the chip chosen above. With n = 3 the chip
        // comes from entry 3 while the model number is 0.
        if (d.wFlags2 & BTD2_PATTERN_ZERO)
            d.wModelNo = 0;
    }
    return BsNext(a);
}

int OpDispFlagSet(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const SFlagArgs f = ReadFlagArgs(a);
    if (!a.Ok())
        return BsNext(a);
    SBtObjWork* p = BsResolve(bt, pActing, f.bySel);
    if (!p)
        return BsNext(a);
    ChangeDispFlags(p, f.byWhich != 0, f.wBits, true);
    // Hiding takes the acting object's effects with it (the two are the
    // same object for the selector the scripts use).
    if ((f.wBits & BTD_HIDDEN) && pActing) {
        HideEffect(&pActing->hMarker);
        bt.HideConditionEffects(pActing);
        HideObjectEffects(pActing);
    }
    return BsNext(a);
}

int OpDispFlagClear(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const SFlagArgs f = ReadFlagArgs(a);
    if (!a.Ok())
        return BsNext(a);
    // Unlike setting, clearing accepts group selectors. It clears bits and nothing more, so
    // effects put away by OpDispFlagSet are not brought back here.
    BsForEachSelected(bt, pActing, f.bySel, [&](SBtObjWork* p) { ChangeDispFlags(p, f.byWhich != 0, f.wBits, false); });
    return BsNext(a);
}

int OpDispFlag2(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const SFlagArgs f = ReadFlagArgs(a);
    if (!a.Ok())
        return BsNext(a);
    // Works on the second flag word only, and a byWhich of 0 means set, any other value clear.
    if (SBtObjWork* p = BsResolve(bt, pActing, f.bySel))
        ChangeDispFlags(p, true, f.wBits, f.byWhich == 0);
    return BsNext(a);
}

void ChangeObjFlags(CBattle& bt, SBtObjWork* p, const SFlagArgs& f, bool bSet)
{
    // A part of a multi-part enemy hands the change to the body it belongs to.
    if (p->wFlags2 & BTF2_PART) {
        // If no linked body is found, the change stays on the part itself.
        if (SBtObjWork* pLink = BtObj(bt.GetLinkedObject(ObjIndex(p))))
            p = pLink;
    }
    WORD& w = f.byWhich == 1 ? p->wFlags : p->wFlags2;
    w = bSet ? static_cast<WORD>(w | f.wBits) : static_cast<WORD>(w & ~f.wBits);
}

int ObjFlagCommon(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot, bool bSet)
{
    CBsArgs a(slot);
    const SFlagArgs f = ReadFlagArgs(a);
    if (!a.Ok())
        return BsNext(a);
    auto fn = [&](SBtObjWork* p) { ChangeObjFlags(bt, p, f, bSet); };
    // Selector 254 means the first target here, and other values outside the group and 255 are
    // taken as object numbers, so BsResolve is not involved.
    if (f.bySel == BS_SEL_TARGETS)
        BsForEachSelected(bt, pActing, f.bySel, fn);
    else if (SBtObjWork* p = f.bySel == 255 ? pActing : f.bySel == 254 ? BsFirstTarget(pActing) : BtObj(f.bySel))
        fn(p);
    return BsNext(a);
}

int OpObjFlagSet(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot) { return ObjFlagCommon(bt, pActing, slot, true); }
int OpObjFlagClear(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot) { return ObjFlagCommon(bt, pActing, slot, false); }

int OpAfterimageSet(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    const SHORT sInterval = a.S16();
    const SHORT sFade = a.S16();
    if (!a.Ok())
        return BsNext(a);
    SBtObjWork* p = BsResolve(bt, pActing, bySel);
    // Objects numbered from BT_RULE_OBJ_COUNT upward are passed over, here and when clearing.
    if (p && ObjIndex(p) < BT_RULE_OBJ_COUNT)
        SetAfterimage(p->pDisp->Chr, sInterval, sFade);
    return BsNext(a);
}

int OpAfterimageClear(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    if (!a.Ok())
        return BsNext(a);
    SBtObjWork* p = BsResolve(bt, pActing, bySel);
    if (p && ObjIndex(p) < BT_RULE_OBJ_COUNT)
        ClearAfterimage(p->pDisp->Chr);
    return BsNext(a);
}

int OpSetDispPart(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    const BYTE byPart = a.U8();
    const BYTE byChip = a.U8();
    const BYTE byPattern = a.U8();
    const WORD wFlags = a.U16();
    if (!a.Ok())
        return BsNext(a);
    SBtObjWork* p = BsResolve(bt, pActing, bySel);
    // Only the two sprite parts exist.
    if (p && byPart < 2) {
        SBtChrDisp::SPart& part = p->pDisp->Part[byPart];
        // BTP_SCRIPT is added to whatever flags the script gives, marking the part as set from
        // here. The colour goes back to full white and opaque, so a tint left from earlier use
        // does not carry over.
        part.wFlags = static_cast<WORD>(wFlags | BTP_SCRIPT);
        part.byPattern = byPattern;
        part.byChipEntry = byChip;
        part.dwColor = 0xFFFFFFFF;
        p->pDisp->wFlags2 |= BTD2_PARTS;
    }
    return BsNext(a);
}

int OpDrawOption(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    // Read into a local first, so a script that ends in mid-command leaves the object's option
    // whole.
    SBtChrDisp::SDrawOption o;
    o.byKind = a.U8();
    o.dwA = a.U32();
    o.dwB = a.U32();
    if (!a.Ok())
        return BsNext(a);
    if (SBtObjWork* p = BsResolve(bt, pActing, bySel))
        p->pDisp->DrawOption = o;
    return BsNext(a);
}

int OpRestoreDrawOption(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    if (!a.Ok())
        return BsNext(a);
    // Copies the saved option back and keeps the saved one, so the command can be repeated.
    if (SBtObjWork* p = BsResolve(bt, pActing, bySel))
        p->pDisp->DrawOption = p->pDisp->SavedDrawOption;
    return BsNext(a);
}

int OpDispMark(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    if (!a.Ok())
        return BsNext(a);
    // Only sets the mark. A script can take it off with OpDispFlagClear, using bit 0x0020 and a
    // byWhich of 0.
    if (SBtObjWork* p = BsResolve(bt, pActing, bySel))
        p->pDisp->Chr.m_wKind |= BTD_MARK;
    return BsNext(a);
}

// ---- model animation ----

int OpModelAnimeFrame(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    const DWORD dwFrame = a.U32();
    if (!a.Ok())
        return BsNext(a);
    if (SBtObjWork* p = BsResolve(bt, pActing, bySel)) {
        SBtChrDisp& d = *p->pDisp;
        // Time and end are made equal and the end flag is set, so the model rests on this frame
        // and an OpModelAnimeWait right after it passes at once.
        d.dAnimTime = dwFrame;
        d.dwAnimEnd = dwFrame;
        d.Chr.m_wKind |= BTD_ANIM_END;
    }
    return BsNext(a);
}

// Keeps the size of the speed and takes its sign from the direction. A speed of -2 becomes 2 for
// going from 10 to 40 and stays -2 from 40 to 10; equal ends give a positive speed.
double Toward(double dSpeed, double dFrom, double dTo)
{
    const double m = dSpeed < 0 ? -dSpeed : dSpeed;
    return dTo < dFrom ? -m : m;
}

int OpModelAnimePlay(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    const DWORD dwFrom = a.U32();
    const DWORD dwTo = a.U32();
    if (!a.Ok())
        return BsNext(a);
    SBtObjWork* p = BsResolve(bt, pActing, bySel);
    if (!p)
        return BsNext(a);
    SBtChrDisp& d = *p->pDisp;
    const double from = dwFrom;
    // With this value as the second operand, the first one is the frame to stop at, and play runs
    // on from the present time, forward or backward as needed.
    if (dwTo == 0xFFFFFFFF) {
        d.dwAnimEnd = dwFrom;
        d.dAnimSpeed = Toward(d.dAnimSpeed, d.dAnimTime, from);
    } else {
        const double to = dwTo;
        d.dAnimSpeed = Toward(d.dAnimSpeed, from, to);
        const double lo = from < to ? from : to;
        const double hi = from < to ? to : from;
        // A time already inside the range is kept, so play carries on without a jump. From 100 to
        // 40, a time of 70 runs on down from 70, while a time of 120 starts over at 100.
        if (!(d.dAnimTime >= lo && d.dAnimTime <= hi))
            d.dAnimTime = from;
        d.dwAnimEnd = dwTo;
    }
    // A flag left from an earlier animation would let OpModelAnimeWait pass before this one has
    // played.
    d.Chr.m_wKind &= static_cast<WORD>(~BTD_ANIM_END);
    return BsNext(a);
}

int OpModelAnimeWait(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    if (!a.Ok())
        return BsNext(a);
    if (SBtObjWork* p = BsResolve(bt, pActing, bySel)) {
        const SBtChrDisp& d = *p->pDisp;
        const double end = d.dwAnimEnd;
        // The test follows the direction of play, since a step can overshoot the end. Running
        // backward to 40, a time of 38 has arrived; running forward to 40, it has not.
        const bool bArrived = d.dAnimSpeed < 0 ? d.dAnimTime <= end : d.dAnimTime >= end;
        if (!(d.Chr.m_wKind & BTD_ANIM_END) && !bArrived)
            return a.Wait();
    }
    return BsNext(a);
}

// Answers nullptr for a model number outside the table as well as for an empty entry, so callers
// need only one check.
CObjFile* CurrentModel(const SBtChrDisp& d) { return d.wModelNo < BT_OBJ_MODELS ? d.pModel[d.wModelNo] : nullptr; }

int OpModelAnimeReset(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    const DWORD dwFrame = a.U32();
    if (!a.Ok())
        return BsNext(a);
    // Resets the frame animation of the model now shown. The record's own animation time is not
    // changed here.
    if (SBtObjWork* p = BsResolve(bt, pActing, bySel))
        if (CObjFile* pModel = CurrentModel(*p->pDisp))
            ResetXFrameAnime(&pModel->m_Root, static_cast<float>(dwFrame));
    return BsNext(a);
}

// ---- fades, showing, hiding ----

int ChrFadeCommon(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot, void (*pfn)(SFieldChr&, int))
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    const DWORD dwMs = a.U32();
    if (!a.Ok())
        return BsNext(a);
    // The fade functions take a signed int, so longer times are capped at the largest int instead
    // of turning negative.
    const int nMs = dwMs > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(dwMs);
    BsForEachSelected(bt, pActing, bySel, [&](SBtObjWork* p) { pfn(p->pDisp->Chr, nMs); });
    return BsNext(a);
}

int OpChrFadeIn(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot) { return ChrFadeCommon(bt, pActing, slot, FadeInChr); }
int OpChrFadeOut(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot) { return ChrFadeCommon(bt, pActing, slot, FadeOutChr); }

int OpChrFadeWait(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    if (!a.Ok())
        return BsNext(a);
    SBtObjWork* p = BsResolve(bt, pActing, bySel);
    // With no object there is nothing to wait for, and the script goes on.
    if (p && !IsChrFadeDone(p->pDisp->Chr))
        return a.Wait();
    return BsNext(a);
}

// Objects a group selector of show_obj and hide_obj names.
template <class F>
bool ForGroup(BYTE byWho, F fn)
{
    // Ranges stop before nEnd, so the party ends where the enemies begin, and BS_SEL_ALL runs on
    // to BT_SCRIPT_OBJ_COUNT. The callback gets object numbers, not pointers. False means that
    // byWho is no group of this kind and nothing was called, which sends the callers on to the
    // ordinary selector.
    int nFirst, nEnd;
    switch (byWho) {
    case BS_SEL_ENEMIES: nFirst = BT_ENEMY_FIRST; nEnd = BT_RULE_OBJ_COUNT; break;
    case BS_SEL_PARTY: nFirst = 0; nEnd = BT_ENEMY_FIRST; break;
    case BS_SEL_ALL: nFirst = 0; nEnd = BT_SCRIPT_OBJ_COUNT; break;
    default: return false;
    }
    for (int n = nFirst; n < nEnd; ++n)
        fn(n);
    return true;
}

int OpShowObj(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE byWho = a.U8();
    const bool bWithEffects = a.U8() != 0;
    if (!a.Ok())
        return BsNext(a);
    if (!ForGroup(byWho, [&](int n) { bt.ShowObject(n, bWithEffects); }))
        BsForEachSelected(bt, pActing, byWho, [&](SBtObjWork* p) { bt.ShowObject(ObjIndex(p), bWithEffects); });
    return BsNext(a);
}

int OpHideObj(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE byWho = a.U8();
    if (!a.Ok())
        return BsNext(a);
    // No enemy group for hiding.
    if (byWho == BS_SEL_ENEMIES)
        return BsNext(a);
    if (!ForGroup(byWho, [&](int n) { bt.HideObject(n); }))
        BsForEachSelected(bt, pActing, byWho, [&](SBtObjWork* p) { bt.HideObject(ObjIndex(p)); });
    return BsNext(a);
}

int OpObjFade(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE byPart = a.U8();
    const DWORD dwMs = a.U32();
    if (!a.Ok())
        return BsNext(a);
    // There is no selector; the fade goes to the acting object.
    if (pActing)
        bt.SetObjectFade(ObjIndex(pActing), byPart, dwMs);
    return BsNext(a);
}

int OpWaitIdleState(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    if (!a.Ok())
        return BsNext(a);
    SBtObjWork* p = BsResolve(bt, pActing, bySel);
    // Only this one action number holds the script; any other state lets it pass.
    if (p && p->wActNo == BT_ACT_HIT)
        return a.Wait();
    return BsNext(a);
}

int OpBindFrame(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    const BYTE byHolder = a.U8();
    char szFrame[128];
    a.Str(szFrame, sizeof(szFrame));
    if (!a.Ok())
        return BsNext(a);
    SBtObjWork* p = BsResolve(bt, pActing, bySel);
    if (!p)
        return BsNext(a);
    // -1 stands for no holder. The call below then gets owner 0, and the frame name from the
    // script is not passed on.
    int nOwner = -1;
    // This value gives the fixed owner number 100 without looking up an object.
    if (byHolder == 239) {
        nOwner = 100;
    } else if (byHolder != BS_SEL_NONE) {
        // A holder that cannot be resolved ends the command, and the present binding stays as it
        // is.
        SBtObjWork* h = BsResolve(bt, pActing, byHolder);
        if (!h)
            return BsNext(a);
        nOwner = ObjIndex(h);
    }
    bt.BindModelFrame(ObjIndex(p), nOwner < 0 ? 0 : nOwner, nOwner < 0 ? "" : szFrame);
    return BsNext(a);
}

// ---- material flags ----

void ChangeMaterialFlags(SObjMaterial* m, bool bSet, DWORD dwBits)
{
    if (!m)
        return;
    // Only the material's first slot is changed. The bits are a full DWORD, so no narrowing cast
    // is needed.
    DWORD& w = m->slot[0].dwDrawFlags;
    w = bSet ? (w | dwBits) : (w & ~dwBits);
}

int OpModelMaterialFlags(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE byOp = a.U8();
    const BYTE bySel = a.U8();
    const BYTE byMaterial = a.U8();
    // The flag bits are read only for operations 0 (set) and 1 (clear). With any other operation
    // the command ends without them, and its length in the script is four bytes less.
    const DWORD dwBits = byOp <= 1 ? a.U32() : 0;
    if (!a.Ok() || byOp > 1)
        return BsNext(a);
    SBtObjWork* p = BsResolve(bt, pActing, bySel);
    CObjFile* pModel = p ? p->pDisp->pModel[0] : nullptr;
    // A material past the model's count names nothing.
    if (pModel && byMaterial < pModel->CountMaterials()) {
        // GetMaterial takes the number by pointer, so it gets an int of its own.
        int n = byMaterial;
        ChangeMaterialFlags(pModel->GetMaterial(&n), byOp == 0, dwBits);
    }
    return BsNext(a);
}

int OpModelMaterialFlagsAll(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE byOp = a.U8();
    BYTE byPart = a.U8();
    const DWORD dwBits = a.U32();
    if (!a.Ok() || byOp > 1)
        return BsNext(a);
    CObjFile* pModel = nullptr;
    if (byPart == 255) {
        pModel = g_pMapModel;
    } else {
        // For these two selectors the resolved object's number becomes the model index. The model
        // is still taken from the acting object's record, so the number must also fit that table.
        if (byPart == 234 || byPart == 254) {
            SBtObjWork* p = BsResolve(bt, pActing, byPart);
            if (!p)
                return BsNext(a);
            byPart = static_cast<BYTE>(ObjIndex(p));
        }
        // Only the 16 models of the display record.
        if (byPart < BT_OBJ_MODELS && pActing)
            pModel = pActing->pDisp->pModel[byPart];
    }
    if (pModel) {
        const int nCount = pModel->CountMaterials();
        for (int i = 0; i < nCount; ++i) {
            // A fresh copy on each pass, so that the loop counter cannot be changed through the
            // pointer.
            int n = i;
            ChangeMaterialFlags(pModel->GetMaterial(&n), byOp == 0, dwBits);
        }
    }
    return BsNext(a);
}

} // namespace

void InstallBsDisplayCommands()
{
    // The waiting commands 71, 94 and 155 are entered like the rest. They keep nothing between
    // runs, so running them again from the start simply repeats the test.
    BsSetHandler(27, OpSetDispPattern);
    BsSetHandler(36, OpDispFlagSet);
    BsSetHandler(37, OpDispFlagClear);
    BsSetHandler(38, OpObjFlagSet);
    BsSetHandler(39, OpObjFlagClear);
    BsSetHandler(44, OpAfterimageSet);
    BsSetHandler(45, OpAfterimageClear);
    BsSetHandler(69, OpModelAnimeFrame);
    BsSetHandler(70, OpModelAnimePlay);
    BsSetHandler(71, OpModelAnimeWait);
    BsSetHandler(72, OpModelAnimeReset);
    BsSetHandler(92, OpChrFadeIn);
    BsSetHandler(93, OpChrFadeOut);
    BsSetHandler(94, OpChrFadeWait);
    BsSetHandler(95, OpShowObj);
    BsSetHandler(96, OpHideObj);
    BsSetHandler(98, OpSetDispPart);
    BsSetHandler(99, OpObjFade);
    BsSetHandler(129, OpDispFlag2);
    BsSetHandler(147, OpBindFrame);
    BsSetHandler(152, OpDrawOption);
    BsSetHandler(153, OpDispMark);
    BsSetHandler(155, OpWaitIdleState);
    BsSetHandler(157, OpRestoreDrawOption);
    BsSetHandler(171, OpModelMaterialFlags);
    BsSetHandler(173, OpModelMaterialFlagsAll);
}
