/*
 * Keeps one icon per coming turn, sorts the icons by AT, and animates and draws the column. The
 * icons live in m_Icon, while m_pOrder holds pointers to them in display order, so sorting moves
 * no icon data. Init enables the bar and Initialize fills it; until both have run, Refresh,
 * Finish, Draw, PreviewInit and UndoPreview return at once. For an aimed action PreviewInit adds
 * preview icons beside the real ones; then either UndoPreview restores a saved copy of m_Icon, or
 * FixTurnt makes the acting objects' previews real. A change of AT, order key or use shows in the
 * order only after the next Sort.
 */
#include "battle_script/at_turn_window.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "battle/battle.h"
#include "battle_script/at_bonus_bar.h"
#include "battle/battle_present.h"
#include "battle/battle_present_placeholders.h"
#include "battle_script/screen_util.h"
#include "core/debug_log.h"
#include "core/frame_timer.h"
#include "render/blend_mode.h"
#include "script/chr_status.h"
#include "script/data_table.h"

CActTurnWindow g_ActTurnWindow;
// Fills display entry 0 until the first full sort, so that the real icons start at entry 1. It is
// never in use, so Sort(1) moves it behind them.
SActTurnIcon g_BlankTurnIcon;

namespace {

constexpr float kSlideMs = 500.0f;
constexpr float kFadeInMs = 300.0f;
constexpr float kFadeOutMs = 200.0f;
// Order key of a changed object on equal AT. Unchanged objects get this value plus their number,
// and objects moved to the front get keys from 25, so those come first.
constexpr BYTE kPreviewKey = 50;
constexpr DWORD kEffectAtDelay = 7;
constexpr DWORD kEffectActNext = 35;
// AT given to icons that are out of use. Their place does not depend on it, because AtIconBefore
// compares use before AT.
constexpr DWORD kAtRemoved = 9999;

// A null object gives BT_NONE, so the owner of a free icon can be passed without a check.
int ObjNo(const SBtObjWork* p) { return p ? static_cast<int>(p->ChrNo) : BT_NONE; }
bool IsKnockedOut(SBtObjWork* p) { return FindCondition(p, COND_KO) != nullptr; }
bool IsPartyObj(const SBtObjWork* p) { return p && (p->wFlags & BTF_PARTY); }

// The members a chain craft asks for (140: 2 .. 142: 4); 0 for others.
int ChainCraftMembers(int nCraft) { return IsChainCraftNo(nCraft) ? nCraft - 138 : 0; }

bool InTargetList(const SBtObjWork* pActor, int n)
{
    // The second bound keeps the read inside wTarget even if byTargetNum is larger.
    for (int i = 0; i < pActor->byTargetNum && i < BT_TARGET_MAX; ++i)
        if (pActor->wTarget[i] == n)
            return true;
    return false;
}

// The acting mark of an object (the per-turn mark of its flags).
void MarkActing(SBtObjWork* p) { p->wFlags |= BTF_TURN_MARK; }
bool IsMarkedActing(const SBtObjWork* p) { return p && (p->wFlags & BTF_TURN_MARK); }

}  // namespace

// ---- slots and order ----

SAtSlotPoint GetAtSlotPoint(int nSlot)
{
    if (nSlot <= 0)
        return {10, 16};
    // Rows are 34 apart: slot 1 is at y 58, slot 2 at 92 and slot 8 at 296.
    if (nSlot <= 8)
        return {10, 58 + 34 * (nSlot - 1)};
    // Later slots are only 1 apart, so their icons lie almost on top of each other: slot 9 is at y
    // 330, slot 59 and beyond at 380.
    return {10, 321 + std::min(nSlot, AT_ICON_COUNT - 1)};
}

// Accepts null, which counts as not in use. For example AT 90 with key 9 comes before AT 100 with
// key 3, which comes before AT 100 with key 5.
bool AtIconBefore(const SActTurnIcon* a, const SActTurnIcon* b)
{
    const bool ua = a && a->InUse(), ub = b && b->InUse();
    if (ua != ub)
        return ua;
    // Two unused icons compare as equal. The sort needs this consistent answer, and their stale AT
    // and keys must not matter.
    if (!ua)
        return false;
    if (a->dwAt != b->dwAt)
        return a->dwAt < b->dwAt;
    if (a->byOrderKey != b->byOrderKey)
        return a->byOrderKey < b->byOrderKey;
    return ObjNo(a->pOwner) < ObjNo(b->pOwner);
}

// ---- one icon ----

void SActTurnIcon::Reset()
{
    // Clearing wFlags is what frees the icon for Add, and clearing pOwner makes a freed head
    // report BT_NONE. Entries of m_pOrder may still point here, so users of that array test the
    // flags.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    byRank = 255;
}

// X, Y and alpha each run on their own timer. When a position timer ends, the icon snaps to the
// point of its current bySlot, so rounding in the speed leaves no error and a slot changed during
// a slide still ends in the right place.
void SActTurnIcon::Step(float fMs)
{
    const SAtSlotPoint s = GetAtSlotPoint(bySlot);
    bool bMoving = false;
    fXTime -= fMs;
    fX += fMs * fXSpeed;
    if (fXTime > 0.0f) {
        nX = static_cast<int>(fX);
        bMoving = true;
    } else {
        nX = s.x;
    }
    fYTime -= fMs;
    fY += fMs * fYSpeed;
    if (fYTime > 0.0f) {
        nY = static_cast<int>(fY);
        bMoving = true;
    } else {
        nY = s.y;
    }
    byAlpha = 255;
    if (byFade == AT_FADE_IN || byFade == AT_FADE_OUT) {
        fAlphaTime -= fMs;
        fAlpha += fMs * fAlphaSpeed;
        if (fAlphaTime > 0.0f) {
            byAlpha = static_cast<BYTE>(std::clamp(fAlpha, 0.0f, 255.0f));
            bMoving = true;
        } else if (byFade == AT_FADE_IN) {
            byFade = AT_FADE_SHOWN;
        } else {
            // A finished fade-out frees the icon. Reset has already cleared the animation flag,
            // hence the early return.
            Reset();
            return;
        }
    }
    if (!bMoving)
        wFlags &= static_cast<WORD>(~ATI_ANIMATING);
}

// Alpha rises by 0.85 per ms, so 300 ms give 255. Mode 1 also enters from x 64; mode 2 has no fade
// time and is shown at full alpha at once.
void SActTurnIcon::StartFadeIn(int nMode)
{
    byFade = AT_FADE_IN;
    fAlpha = 0.0f;
    fAlphaSpeed = 0.85f;
    fAlphaTime = nMode == 2 ? 0.0f : kFadeInMs;
    if (nMode == 1) {
        fX = 64.0f;
        fXSpeed = -0.18666667f;
        fXTime = kFadeInMs;
    }
    wFlags |= ATI_DRAWN | ATI_ANIMATING | ATI_IN_USE;
    // A step of zero time sets the drawn position and alpha now, so nothing stale is drawn before
    // the next Update.
    Step(0.0f);
}

// The icon leaves the order at once but stays drawn until Step resets it. Its remaining flags also
// keep Add from reusing it during the fade.
void SActTurnIcon::FadeOut()
{
    byFade = AT_FADE_OUT;
    dwAt = kAtRemoved;
    wFlags &= static_cast<WORD>(~(ATI_IN_USE | ATI_PREVIEW));
    wFlags |= ATI_ANIMATING;
    fAlpha = byAlpha;
    // The speed is scaled to the present alpha, so the fade takes 200 ms from any level: 255 falls
    // by 1.275 per ms, 100 by 0.5.
    fAlphaSpeed = -static_cast<float>(byAlpha) * 0.005f;
    fAlphaTime = kFadeOutMs;
}

// A negative slot keeps the current one. For kind 2, going from slot 2 (y 92) to slot 1 (y 58) in
// 500 ms gives -0.068 per ms. A time of zero gives speed 0, and the next Step snaps to the target.
void SActTurnIcon::SlideTo(int nSlot, float fMs, int nKind)
{
    if (nSlot >= 0)
        bySlot = static_cast<BYTE>(nSlot);
    const SAtSlotPoint s = GetAtSlotPoint(bySlot);
    const float tx = static_cast<float>(s.x), ty = static_cast<float>(s.y);
    if (byFade == AT_FADE_IN) {
        // A running fade-in keeps its own movement unless kind 3 asks for a new row. bySlot has
        // already changed, so the icon still ends in the new slot.
        if (nKind != 3)
            return;
        fY = static_cast<float>(nY);
        fYSpeed = fMs > 0.0f ? (ty - fY) / fMs : 0.0f;
        fYTime = fMs;
        wFlags |= ATI_ANIMATING;
        return;
    }
    float x = static_cast<float>(nX), y = static_cast<float>(nY);
    if (nKind == 0) {
        x = tx;
        y = ty;
    } else if (nKind == 1) {
        x = 64.0f;
        y = ty;
    }
    fX = x;
    fY = y;
    fXSpeed = fMs > 0.0f ? (tx - x) / fMs : 0.0f;
    fYSpeed = fMs > 0.0f ? (ty - y) / fMs : 0.0f;
    fXTime = fYTime = fMs;
    wFlags |= ATI_ANIMATING;
}

// Puts the icon on its slot with no movement left. The animation flag is not touched here; the
// next Step clears it if no fade is running.
void SActTurnIcon::PlaceAt(int nSlot)
{
    bySlot = static_cast<BYTE>(std::clamp(nSlot, 0, AT_ICON_COUNT - 1));
    const SAtSlotPoint s = GetAtSlotPoint(bySlot);
    nX = s.x;
    nY = s.y;
    fX = static_cast<float>(s.x);
    fY = static_cast<float>(s.y);
    fXSpeed = fYSpeed = 0.0f;
    fXTime = fYTime = 0.0f;
}

// ---- the bar ----

CActTurnWindow::CActTurnWindow()
{
    Init(0);
}

// Clearing m_bReady keeps the bar inactive until Initialize has run, even when bEnable is set.
void CActTurnWindow::Init(BYTE bEnable)
{
    m_bSettled = 0;
    m_bEnable = bEnable;
    m_bReady = 0;
    m_byPreDepth = 0;
    for (SActTurnIcon& ic : m_Icon)
        ic.Reset();
    std::fill(std::begin(m_pOrder), std::end(m_pOrder), nullptr);
}

// pObj must not be null. The flags stay 0, so the caller has to start a fade-in before the next
// Add, or that call would hand out the same icon again.
void CActTurnWindow::Attach(SActTurnIcon* p, SBtObjWork* pObj)
{
    p->Reset();
    p->pOwner = pObj;
    p->dwAt = pObj->dwAt;
    const int n = ObjNo(pObj);
    // Faces are 32 x 32 cells, eight to a row, in a 256-wide texture. Object 10 is in column 2,
    // row 1, so U starts at 0.25 and V at 0.125.
    p->fU0 = static_cast<float>((n & 7) * 32) / 256.0f;
    p->fV0 = static_cast<float>((n / 8) * 32) / 256.0f;
    p->fU1 = p->fU0 + 32.0f / 256.0f;
    p->fV1 = p->fV0 + 32.0f / 256.0f;
}

// Gives null when all 60 icons are taken; icons still fading out count as taken.
SActTurnIcon* CActTurnWindow::Add(SBtObjWork* pObj)
{
    for (SActTurnIcon& ic : m_Icon) {
        if (ic.wFlags == 0) {
            Attach(&ic, pObj);
            return &ic;
        }
    }
    DebugTrace("CActTurnWindow::Add 空きのアイコンなし");
    return nullptr;
}

SActTurnIcon* CActTurnWindow::Add2(SBtObjWork* pObj, int nFadeMode)
{
    for (SActTurnIcon& ic : m_Icon) {
        if (ic.wFlags == 0) {
            Attach(&ic, pObj);
            ic.StartFadeIn(nFadeMode);
            return &ic;
        }
    }
    DebugTrace("CActTurnWindow::Add2() 空きのアイコンなし");
    return nullptr;
}

// Skipping previews keeps their predicted AT; otherwise they too take the present AT of their
// owner.
void CActTurnWindow::RereadAt(bool bSkipPreview)
{
    for (SActTurnIcon& ic : m_Icon) {
        if (bSkipPreview && (ic.wFlags & ATI_PREVIEW))
            continue;
        ic.dwAt = ic.InUse() && ic.pOwner ? ic.pOwner->dwAt : kAtRemoved;
    }
}

// Slots count only icons in use, while the key is the entry index: with an unused head, entry 1
// gets slot 0 and key 1. Writing the keys back makes the present order decide later ties.
void CActTurnWindow::Sort(BYTE bAll)
{
    // Stable, so icons that tie on every key keep their order.
    std::stable_sort(m_pOrder + (bAll ? 0 : 1), m_pOrder + AT_ICON_COUNT, AtIconBefore);
    int nSlot = 0;
    for (int e = 0; e < AT_ICON_COUNT; ++e) {
        SActTurnIcon* p = m_pOrder[e];
        if (!p || !p->InUse())
            continue;
        p->bySlot = static_cast<BYTE>(nSlot++);
        p->byOrderKey = static_cast<BYTE>(e);
    }
}

void CActTurnWindow::Initialize()
{
    for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n) {
        SBtObjWork* p = &g_BtObjWork[n];
        if (!IsPresent(p) || (p->wFlags2 & BTF2_OFF_AT_BAR) || IsKnockedOut(p))
            continue;
        SActTurnIcon* ic = Add(p);
        if (!ic) {
            DebugTrace("CActTurnWindow::Initialize() 空きのアイコンなし");
            continue;
        }
        ic->StartFadeIn(0);
        ic->byOrderKey = static_cast<BYTE>(n);
    }
    g_BlankTurnIcon.Reset();
    g_BlankTurnIcon.dwAt = 0xFFFFFFFF;
    // The blank takes entry 0, so entries 1 to 59 point to m_Icon[0] to m_Icon[58].
    m_pOrder[0] = &g_BlankTurnIcon;
    for (int i = 1; i < AT_ICON_COUNT; ++i)
        m_pOrder[i] = &m_Icon[i - 1];
    RereadAt(false);
    Sort(0);
    // Sort has numbered the slots from 0, but the icons are placed from 1, which leaves the head
    // row empty until Refresh moves the column up.
    int nSlot = 1;
    for (SActTurnIcon* p : m_pOrder)
        if (p && p->InUse())
            p->PlaceAt(nSlot++);
    m_bReady = 1;
    // Index 255 starts the stack anew with this state as snapshot 0, which PreviewInit and
    // UndoPreview(255) fall back on.
    SetPreIcon(255);
}

void CActTurnWindow::Update(float fMs)
{
    for (SActTurnIcon& ic : m_Icon)
        if (ic.wFlags & ATI_ANIMATING)
            ic.Step(fMs);
    // Stays set until Finish or Init clears it, so a later slide alone does not hide the head's
    // highlight.
    if (!m_bSettled && !IsMoving())
        m_bSettled = 1;
}

// With bNoReread the icons keep their own AT and previews slide along. Without it the real AT is
// read again, and previews take no slot in the count, so the others close up.
void CActTurnWindow::Refresh(BYTE bNoReread)
{
    if (!IsActive())
        return;
    if (!bNoReread)
        RereadAt(false);
    Sort(1);
    int nSlot = 0;
    for (SActTurnIcon* p : m_pOrder) {
        if (!p || !p->InUse() || p->byFade == AT_FADE_OUT)
            continue;
        if (p->wFlags & ATI_PREVIEW) {
            if (!bNoReread)
                continue;
            p->SlideTo(nSlot++, kSlideMs, 2);
        } else {
            p->SlideTo(nSlot++, kSlideMs, bNoReread ? 2 : 3);
        }
    }
}

// An inserted turn at the head is not removed here. A faded head stays in m_pOrder[0] until the
// next Sort moves it back.
void CActTurnWindow::Finish()
{
    if (!IsActive())
        return;
    m_bSettled = 0;
    SActTurnIcon* pHead = m_pOrder[0];
    if (pHead && pHead->InUse() && !pHead->byInserted)
        pHead->FadeOut();
}

// Closes the gap in the keys once the head is gone: 1, 2, 3 become 0, 1, 2. Nothing shifts while
// an icon in use still has key 0.
void CActTurnWindow::ShiftOrder()
{
    bool bKeyZero = false;
    for (const SActTurnIcon& ic : m_Icon)
        bKeyZero |= ic.InUse() && ic.byOrderKey == 0;
    if (!bKeyZero) {
        // A key of 0 is left alone, since a BYTE would wrap to 255.
        for (SActTurnIcon& ic : m_Icon)
            if (ic.byOrderKey != 0)
                --ic.byOrderKey;
    }
    if (m_pOrder[0])
        m_pOrder[0]->byInserted = 0;
}

// Replaces the object's later turns with one inserted turn placed behind those already inserted.
// Keys decide only between equal AT, so the place also depends on pObj->dwAt, which Add copies
// into the icon.
void CActTurnWindow::InsertZBreak(SBtObjWork* pObj, BYTE bSortAll)
{
    for (int e = 1; e < AT_ICON_COUNT; ++e) {
        SActTurnIcon* p = m_pOrder[e];
        if (p && p->InUse() && p->pOwner == pObj)
            p->FadeOut();
    }
    SActTurnIcon* pHead = m_pOrder[0];
    // The object already holds the head, so no further icon is made. This path neither sorts nor
    // takes a new snapshot.
    if (bSortAll == 1 && pHead && pHead->InUse() && pHead->pOwner == pObj) {
        RereadAt(true);
        return;
    }
    int nPos = -1;
    BYTE b = 0;
    for (int e = AT_ICON_COUNT - 1; e >= 0; --e) {
        SActTurnIcon* p = m_pOrder[e];
        if (p && p->InUse() && p->byInserted) {
            nPos = e;
            b = p->byOrderKey;
            break;
        }
    }
    // Leaves key b + 1 free for the new icon. If the last inserted icon has key 1, those behind it
    // get 3, 4 and so on, and the new one gets 2. With none inserted, numbering starts at entry 0
    // with key 2 and the new icon gets 1.
    BYTE key = static_cast<BYTE>(b + 2);
    for (int e = nPos + 1; e < AT_ICON_COUNT; ++e) {
        SActTurnIcon* p = m_pOrder[e];
        if (p && p->InUse())
            p->byOrderKey = key++;
    }
    SActTurnIcon* pNew = Add(pObj);
    if (pNew) {
        pNew->byOrderKey = static_cast<BYTE>(b + 1);
        pNew->byInserted = 1;
        pNew->StartFadeIn(1);
        // SlideTo ignores kind 1 during a fade-in, so the fade state is cleared here and set again
        // after the slide has been started.
        pNew->byFade = AT_FADE_NONE;  // held while the others slide
    }
    Sort(bSortAll);
    int nSlot = 0;
    for (int e = 0; e < AT_ICON_COUNT; ++e) {
        SActTurnIcon* p = m_pOrder[e];
        if (!p || !p->InUse())
            continue;
        const int s = nSlot++;
        if (p != pNew) {
            p->SlideTo(s, kSlideMs, 2);
        } else if (e == 0) {
            // At the head the new icon appears at once, with no slide or fade.
            p->PlaceAt(s);
            p->fXTime = p->fAlphaTime = 0.0f;
            p->byAlpha = 255;
            p->byFade = AT_FADE_SHOWN;
        } else {
            p->SlideTo(s, kSlideMs, 1);
            p->byFade = AT_FADE_IN;
        }
    }
    DebugTrace("ZBreak\n");
    // Restarts the snapshots, so undoing a later preview cannot take the inserted turn away.
    SetPreIcon(255);
}

void CActTurnWindow::RemoveObj(SBtObjWork* pObj)
{
    for (SActTurnIcon& ic : m_Icon)
        if (ic.InUse() && ic.pOwner == pObj)
            ic.FadeOut();
}

// Changes only the first icon in use found for the object, in array order, and does not sort.
void CActTurnWindow::SetIconAt(SBtObjWork* pObj, DWORD dwAt)
{
    for (SActTurnIcon& ic : m_Icon) {
        if (ic.InUse() && ic.pOwner == pObj) {
            ic.dwAt = dwAt;
            return;
        }
    }
}

// Stops at the first entry without flags, so it relies on a sort having put the icons in use in
// front.
void CActTurnWindow::SetIconFlags(SBtObjWork* pObj, WORD wBits)
{
    for (SActTurnIcon* p : m_pOrder) {
        if (!p)
            continue;
        if (p->wFlags == 0)
            break;
        if (p->pOwner == pObj)
            p->wFlags |= wBits;
    }
}

void CActTurnWindow::ClearInserted(SBtObjWork* pObj)
{
    for (SActTurnIcon& ic : m_Icon)
        if (ic.pOwner == pObj)
            ic.byInserted = 0;
}

// Settles a preview by the acting mark that PreviewInit sets. For an acting object the preview
// becomes its real turn and the old icon fades; for others the preview fades and the old icon
// counts again.
void CActTurnWindow::FixTurnt()
{
    DebugTrace("FixTurnt()\n");
    for (SActTurnIcon& ic : m_Icon) {
        if (!ic.InUse())
            continue;
        const bool bActing = IsMarkedActing(ic.pOwner);
        if (ic.wFlags & ATI_PREVIEW) {
            if (bActing)
                ic.wFlags &= static_cast<WORD>(~ATI_PREVIEW);
            else
                ic.FadeOut();
        } else if (ic.wFlags & ATI_SUPERSEDED) {
            if (bActing)
                ic.FadeOut();
            else
                ic.wFlags &= static_cast<WORD>(~ATI_SUPERSEDED);
        }
    }
    for (SActTurnIcon& ic : m_Icon)
        ic.wFlags &= static_cast<WORD>(~ATI_PREVIEW);
}

// Finds the smallest AT behind the head and passes it to AdvanceAt for those owners. Icons marked
// ATI_NO_ADVANCE still count for the minimum but are not advanced. With no icon behind the head it
// returns 0xFFFFFFFF and advances nothing.
DWORD CActTurnWindow::AdvanceToHead()
{
    DWORD m = 0xFFFFFFFF;
    for (const SActTurnIcon& ic : m_Icon)
        if (ic.InUse() && ic.pOwner && ic.bySlot != 0)
            m = std::min(m, ic.pOwner->dwAt);
    for (SActTurnIcon& ic : m_Icon)
        if (ic.InUse() && ic.pOwner && ic.bySlot != 0 && !(ic.wFlags & ATI_NO_ADVANCE))
            AdvanceAt(ic.pOwner, m);
    return m;
}

// Works out each affected object's AT after the action, adds a preview icon for it, marks the old
// icon as superseded and then settles the places. Of the battle objects only the flags of the
// acting ones change; the predicted AT stays in m_Preview and the icons.
void CActTurnWindow::PreviewInit(SBtObjWork* pActor, WORD wActType, WORD wUseMagic, BYTE bPrepare)
{
    if (!IsActive() || !pActor)
        return;
    const int nActor = ObjNo(pActor);
    DebugTrace("PreviewInit ChrNo[%d] wActType[%d] wUseMagic[%d]\n", nActor, wActType, wUseMagic);

    // 1-3: the AT every object would have after the action.
    for (int n = 0; n < AT_PREVIEW_OBJECTS; ++n)
        m_Preview[n] = {g_BtObjWork[n].dwAt, kPreviewKey, 0};
    if (!bPrepare && wActType != BTC_CHAIN && wActType != BTC_ITEM) {
        const BYTE* rec = GetBattleMagicData(pActor, wUseMagic);
        const int k1 = rec[6], k2 = rec[7];
        if (k1 == kEffectAtDelay || k2 == kEffectAtDelay) {
            // The delay the hit adds is the value of the AT-delay entry.
            const int off = k1 == kEffectAtDelay ? 20 : 24;
            const DWORD dwBase = ReadWord(rec + off);
            for (int i = 0; i < pActor->byTargetNum && i < BT_TARGET_MAX; ++i) {
                const int t = pActor->wTarget[i];
                if (t >= AT_PREVIEW_OBJECTS)
                    continue;
                SBtObjWork* pt = &g_BtObjWork[t];
                const bool bAttack = wActType == BTC_ATTACK || wActType == BTC_CRAFT || wActType == BTC_ZCRAFT;
                if ((bAttack && IsQuartzSet(t, 650)) || (wActType == BTC_ARTS && IsQuartzSet(t, 651)) ||
                    FindCondition(pt, COND_MAX_GUARD))
                    continue;
                const DWORD dwDelay = std::min<DWORD>(CalcAtDelay(pt, dwBase), BT_AT_MAX);
                // The sum starts from the object's real AT, so a target listed twice is not
                // delayed twice. Both the delay and the sum stop at BT_AT_MAX.
                const DWORD dwAt = std::min<DWORD>(pt->dwAt + dwDelay, BT_AT_MAX);
                m_Preview[t] = {dwAt, kPreviewKey, 1};
                DebugTrace("Preview AT追加 %d", static_cast<int>(dwAt - pt->dwAt));
            }
        } else if (k2 == kEffectActNext) {
            int k = 0;
            for (SActTurnIcon* p : m_pOrder) {
                if (!p || !p->InUse() || !p->pOwner)
                    continue;
                const int n = ObjNo(p->pOwner);
                // AT 0 moves these targets to the front, and keys 25, 26 and so on keep their
                // present order among themselves. The bChanged test gives an object with several
                // icons only one key.
                if (n < AT_PREVIEW_OBJECTS && InTargetList(pActor, n) && !m_Preview[n].bChanged)
                    m_Preview[n] = {0, static_cast<BYTE>(25 + k++), 1};
            }
        }
    }
    if (wActType == BTC_CHAIN) {
        const int c = g_Battle.m_sChainCount;
        // The member count selects the craft whose delay is used: three members of the party give
        // 141.
        const WORD wCraft = IsPartyObj(pActor) && c >= 2 && c <= 4 ? static_cast<WORD>(138 + c) : wUseMagic;
        for (int i = 0; i < c && i < BT_CHAIN_MAX; ++i) {
            SBtObjWork* m = g_Battle.GetChainMember(i);
            const int n = ObjNo(m);
            if (!m || n >= AT_PREVIEW_OBJECTS)
                continue;
            const DWORD d = CalcAtDelay(m, GetActionAtDelay(m, BTC_CHAIN, wCraft, bPrepare != 0));
            m_Preview[n] = {m->dwAt + d, kPreviewKey, 1};
            MarkActing(m);
        }
    } else if (nActor < AT_PREVIEW_OBJECTS) {
        const DWORD d = CalcAtDelay(pActor, GetActionAtDelay(pActor, wActType, wUseMagic, bPrepare != 0));
        m_Preview[nActor] = {pActor->dwAt + d, kPreviewKey, 1};
        MarkActing(pActor);
    }
    if (nActor < AT_PREVIEW_OBJECTS)
        m_Preview[nActor].byKey = 0;

    // 4-5: the order before, and no preview left from before for those
    // that change now.
    struct SBefore {
        SActTurnIcon icon;
        SActTurnIcon* pReal;
    };
    // Copies are needed because the steps below overwrite the live icons. pReal leads back to the
    // live icon when the old and new places are compared.
    SBefore before[AT_ICON_COUNT];
    for (int e = 0; e < AT_ICON_COUNT; ++e) {
        before[e].pReal = m_pOrder[e];
        if (m_pOrder[e])
            before[e].icon = *m_pOrder[e];
        else
            before[e].icon.Reset();
    }
    for (int i = 0; i < AT_ICON_COUNT; ++i) {
        SActTurnIcon& ic = m_Icon[i];
        const int n = ObjNo(ic.pOwner);
        // Puts back what snapshot 0 held at this index, so a new preview does not stand beside an
        // older one of the same object.
        if ((ic.wFlags & ATI_PREVIEW) && n < AT_PREVIEW_OBJECTS && m_Preview[n].bChanged)
            ic = m_PreIcon[0][i];
    }

    // 6-7: preview icons for the changed, order keys for the others.
    for (int n = 0; n < AT_PREVIEW_OBJECTS; ++n) {
        SBtObjWork* p = &g_BtObjWork[n];
        if (!IsPresent(p) || IsKnockedOut(p))
            continue;
        if (m_Preview[n].bChanged) {
            if (SActTurnIcon* ic = Add(p)) {
                ic->dwAt = m_Preview[n].dwAt;
                ic->byOrderKey = m_Preview[n].byKey;
                ic->wFlags |= ATI_PREVIEW;
                // Mode 2 only puts the icon in use, so that Sort can place it. The visible fade-in
                // starts in the last step, once the slot is final.
                ic->StartFadeIn(2);
            }
        }
        if (n == nActor)
            continue;
        for (SActTurnIcon* q : m_pOrder) {
            if (q && q->InUse() && q->pOwner == p && !(q->wFlags & ATI_PREVIEW)) {
                q->byOrderKey = static_cast<BYTE>(kPreviewKey + n);
                break;
            }
        }
    }
    // The head stays fixed here, so the acting object's present turn is not moved by its own
    // prediction.
    Sort(0);

    // 8: the owner's old icon stands aside for the preview.
    for (int i = 0; i < AT_ICON_COUNT; ++i) {
        if (!m_Icon[i].InUse() || !(m_Icon[i].wFlags & ATI_PREVIEW))
            continue;
        for (int j = AT_ICON_COUNT - 1; j >= 0; --j) {
            // The preview itself is left out, so what is marked is the object's real icon with the
            // highest array index.
            if (j != i && m_Icon[j].InUse() && m_Icon[j].pOwner == m_Icon[i].pOwner &&
                !(m_Icon[j].wFlags & ATI_PREVIEW)) {
                m_Icon[j].wFlags |= ATI_SUPERSEDED;
                break;
            }
        }
    }
    // 9: the places shown after the preview.
    BYTE byRank = 1;
    for (SActTurnIcon* p : m_pOrder) {
        if (!p)
            continue;
        // Superseded icons take no rank. When the head is superseded, the first remaining icon
        // gets rank 1, which matches the slot right behind the head.
        p->byRank = p->InUse() && !(p->wFlags & ATI_SUPERSEDED) ? byRank++ : 255;
    }
    for (SActTurnIcon& ic : m_Icon)
        if (!ic.InUse())
            ic.byRank = 255;
    // 10: an object whose place does not change keeps its icon.
    for (int e = 1; e < AT_ICON_COUNT; ++e) {
        SActTurnIcon* p = m_pOrder[e];
        if (!p || !p->InUse() || !(p->wFlags & ATI_PREVIEW))
            continue;
        SActTurnIcon* pSame = nullptr;
        for (const SBefore& b : before) {
            // For example, an object that was in slot 3 and whose preview has rank 3 has not
            // moved.
            if (b.pReal && b.icon.InUse() && b.icon.pOwner == p->pOwner && b.icon.bySlot == p->byRank) {
                pSame = b.pReal;
                break;
            }
        }
        if (!pSame)
            continue;
        pSame->wFlags |= ATI_KEEP;
        if (p->pOwner == pActor || wActType == BTC_CHAIN)
            continue;
        for (SActTurnIcon& old : m_Icon) {
            // The old icon takes over the predicted AT and key and the preview is freed, so an
            // unchanged place shows no second icon. The actor and chain actions keep both icons.
            if (old.InUse() && old.pOwner == p->pOwner && (old.wFlags & ATI_SUPERSEDED)) {
                old.dwAt = p->dwAt;
                old.byOrderKey = p->byOrderKey;
                old.wFlags &= static_cast<WORD>(~ATI_SUPERSEDED);
                p->Reset();
                break;
            }
        }
    }
    // 11: settle the new order.
    Sort(1);
    for (int e = AT_ICON_COUNT - 1; e >= 0; --e) {
        SActTurnIcon* p = m_pOrder[e];
        if (!p || !p->InUse())
            continue;
        if ((p->wFlags & ATI_KEEP) || p->bySlot == 0) {
            p->wFlags &= static_cast<WORD>(~ATI_KEEP);
            p->PlaceAt(p->bySlot);
        } else {
            if (p->wFlags & ATI_PREVIEW)
                p->StartFadeIn(1);
            // For a preview just set to fade in, this call returns early and leaves its own entry
            // from x 64 running. The others slide from where they are to the slot Sort gave them.
            p->SlideTo(-1, kSlideMs, 2);
        }
    }
}

// Values other than 255 only reach the trace; the depth decides where the copy goes. With all
// eight places taken, nothing is saved.
void CActTurnWindow::SetPreIcon(BYTE byIndex)
{
    if (byIndex == 255)
        m_byPreDepth = 0;
    if (m_byPreDepth >= AT_SNAPSHOTS)
        return;
    std::copy(std::begin(m_Icon), std::end(m_Icon), m_PreIcon[m_byPreDepth]);
    ++m_byPreDepth;
    DebugTrace("SetPreIcon %d", byIndex);
}

// Index 255 restores snapshot 0 and leaves the depth as it is. Otherwise the newest snapshot is
// taken off: depth 2 becomes 1 and snapshot 1 is restored. m_pOrder is not part of a snapshot; the
// next Sort arranges it.
void CActTurnWindow::UndoPreview(BYTE byIndex)
{
    if (!IsActive())
        return;
    DebugTrace("UndoPreview %d", byIndex);
    if (byIndex == 255) {
        std::copy(std::begin(m_PreIcon[0]), std::end(m_PreIcon[0]), m_Icon);
        return;
    }
    if (m_byPreDepth > 0)
        --m_byPreDepth;
    std::copy(std::begin(m_PreIcon[m_byPreDepth]), std::end(m_PreIcon[m_byPreDepth]), m_Icon);
}

// Use is not tested, so a head that is fading out still counts until Step resets it.
int CActTurnWindow::GetHeadObj() const
{
    const SActTurnIcon* p = m_pOrder[0];
    return p && p->pOwner ? ObjNo(p->pOwner) : BT_NONE;
}

// Searches from the end, so of several matching icons the one with the highest index is returned;
// null if there is none.
SActTurnIcon* CActTurnWindow::FindIcon(const SBtObjWork* pObj, bool bPreview)
{
    for (int i = AT_ICON_COUNT - 1; i >= 0; --i) {
        SActTurnIcon& ic = m_Icon[i];
        if (ic.InUse() && ic.pOwner == pObj && ((ic.wFlags & ATI_PREVIEW) != 0) == bPreview)
            return &ic;
    }
    return nullptr;
}

int CActTurnWindow::GetObjSlot(SBtObjWork* pObj)
{
    const SActTurnIcon* p = FindIcon(pObj, false);
    return p ? p->bySlot : -1;
}

bool CActTurnWindow::IsMoving() const
{
    // The bonus column counts as well, so the bar settles only when both are still.
    if (g_AtBonusBar.IsAnimating())
        return true;
    for (const SActTurnIcon& ic : m_Icon)
        if (ic.wFlags & ATI_ANIMATING)
            return true;
    return false;
}

// ---- drawing ----

void CActTurnWindow::DrawChainFrames(int* pnCapX)
{
    *pnCapX = 34;
    const int nMode = static_cast<int>(g_Battle.m_nMode);
    if (nMode != 12 && nMode != 14 && nMode != 29 && nMode != 47)
        return;
    const int nHead = GetHeadObj();
    SBtObjWork* pHead = BtObj(nHead);
    if (!pHead || nHead == BT_NONE)
        return;
    // A chain craft for three gives two frames, at x 42 and 74, and moves the cap to 98. The
    // default cap of 34 is the same formula for one member.
    const int n = ChainCraftMembers(pHead->wUseMagic);
    if (n <= 1)
        return;
    const BYTE* rec = GetBattleMagicData(pHead, pHead->wUseMagic);
    for (int k = 0; k < n - 1; ++k) {
        const float fx = 42.0f + 32.0f * static_cast<float>(k);
        BindTexture0(GetBattleTexture(0));
        DrawVirtualRect(fx, 16.0f, fx + 30.0f, 46.0f, 192, 112, 222, 142, 0xFFFFFFFF);
        DrawBattleNumber(g_Battle.GetChainCost(rec, k + 1), 24.0f + 32.0f * static_cast<float>(k), 24.0f, 8.0f,
                         16.0f, 0, 0.0f, false, 0xFFFFFFFF, 0xFFFFFF);
    }
    const int c = g_Battle.m_sChainCount;
    // Starts at member 1, because member 0 has no frame of its own here. The faces cover the cost
    // frames already drawn.
    for (int m = 1; m < c && m < BT_CHAIN_MAX; ++m) {
        const SBtObjWork* pm = g_Battle.GetChainMember(m);
        if (!pm)
            continue;
        const float fx = 42.0f + 32.0f * static_cast<float>(m - 1);
        const int o = ObjNo(pm);
        BindTexture0(GetBattleTexture(3));
        DrawVirtualRect(fx, 16.0f, fx + 32.0f, 48.0f, static_cast<float>((o & 7) * 32),
                        static_cast<float>((o / 8) * 32), static_cast<float>((o & 7) * 32 + 32),
                        static_cast<float>((o / 8) * 32 + 32), 0xFFFFFFFF);
        BindTexture0(GetBattleTexture(0));
        DrawVirtualRect(fx + 2.0f, 7.0f, fx + 26.0f, 55.0f, 155, 0, 178, 48, 0xFF44FF44);
    }
    *pnCapX = 32 * n + 2;
}

void CActTurnWindow::DrawIcon(const SActTurnIcon& ic) const
{
    const float x = static_cast<float>(ic.nX), y = static_cast<float>(ic.nY);
    const DWORD dwAlpha = static_cast<DWORD>(ic.byAlpha) << 24;
    const DWORD dwSpec = ic.pOwner && ic.pOwner->pDisp ? ic.pOwner->pDisp->Chr.m_dwColor2 : 0;
    BindTexture0(GetBattleTexture(3));
    DrawVirtualRect(x, y, x + 32.0f, y + 32.0f, ic.fU0 * 256.0f, ic.fV0 * 256.0f, ic.fU1 * 256.0f,
                    ic.fV1 * 256.0f, 0x00FFFFFF | dwAlpha, dwSpec);
    BindTexture0(GetBattleTexture(0));
    const float fv = IsPartyObj(ic.pOwner) ? 112.0f : 80.0f;
    DrawVirtualRect(x, y, x + 32.0f, y + 32.0f, 224, fv, 256, fv + 32.0f, 0x00FFFFFF | dwAlpha);
    float fBadgeU = -1.0f;
    // Only one badge fits, and an inserted turn takes priority over the owner's action state.
    if (ic.byInserted)
        fBadgeU = 208.0f;
    else if (ic.pOwner && ic.pOwner->wActNo == 6)
        fBadgeU = 224.0f;
    else if (ic.pOwner && ic.pOwner->wActNo == 8)
        fBadgeU = 240.0f;
    if (fBadgeU >= 0.0f)
        DrawVirtualRect(x - 1.0f, y + 17.0f, x + 15.0f, y + 33.0f, fBadgeU, 240, fBadgeU + 16.0f, 256,
                        0x00FFFFFF | dwAlpha);
    // Runs from 0 to 7 and starts again, which moves a preview's arrow left and a superseded
    // icon's arrow right.
    const float fBob = static_cast<float>((g_FrameTimer.m_dwGameTime / 100) & 7);
    if ((ic.wFlags & ATI_PREVIEW) && !(ic.wFlags & ATI_NO_ARROW)) {
        const float ax = x + 24.0f - fBob;
        DrawVirtualRect(ax, y + 14.0f, ax + 16.0f, y + 22.0f, 1, 129, 15, 143, 0x00FFFFFF | dwAlpha);
    } else if (ic.wFlags & ATI_SUPERSEDED) {
        const float ax = x + 24.0f + fBob;
        DrawVirtualRect(ax, y + 14.0f, ax + 16.0f, y + 22.0f, 17, 129, 31, 143, 0x00FFFFFF | dwAlpha);
    }
}

void CActTurnWindow::Draw()
{
    if (!IsActive())
        return;
    BindTexture0(nullptr);
    const DWORD outer[4] = {0xAA555588, 0xAA555588, 0x44111144, 0x04411144};
    const DWORD inner[4] = {0xAA222266, 0xAA222266, 0x44222266, 0x44222266};
    DrawVirtualRectGradient(6.0f, 0.0f, 52.0f, 480.0f, 0, 0, 0, 0, outer);
    DrawVirtualRectGradient(12.0f, 0.0f, 50.0f, 480.0f, 0, 0, 0, 0, inner);

    int nCapX = 34;
    DrawChainFrames(&nCapX);
    BindTexture0(GetBattleTexture(0));
    const float cx = static_cast<float>(nCapX);
    DrawVirtualRect(cx, 7.0f, cx + 16.0f, 55.0f, 240, 0, 256, 48, 0xFFFFFFFF);

    // Drawn from the back so that the head ends up on top. Testing ATI_DRAWN instead of use keeps
    // icons visible while they fade out.
    for (int e = AT_ICON_COUNT - 1; e >= 0; --e) {
        const SActTurnIcon* p = m_pOrder[e];
        if (p && (p->wFlags & ATI_DRAWN))
            DrawIcon(*p);
    }
    BindTexture0(GetBattleTexture(0));
    DrawVirtualRect(2.0f, 7.0f, 18.0f, 55.0f, 224, 0, 240, 48, 0xFFFFFFFF);

    const SActTurnIcon* pHead = m_pOrder[0];
    // The highlight waits until the bar has settled, so it does not mark the head while icons are
    // still moving up.
    if (m_bSettled && pHead && pHead->pOwner) {
        SetBlendMode(36, 0);
        DrawVirtualRect(2.0f, 7.0f, 50.0f, 55.0f, 144, 0, 192, 48, IsPartyObj(pHead->pOwner) ? 0xFF0044FF : 0xFFFF4400);
        SetBlendMode(34, 0);
    }
}
