/*
 * Runs the numbers, messages and banners of a battle out of fixed global pools. AddDamagePopup and
 * BattleMsg_OpenCondition claim a free pool entry, append it to the object's queue and mark it as
 * waiting; the queue's Pop later clears that mark, and only then do Update and Draw act on the
 * entry. Banners and system messages skip the queues and start at once. UpdatePopups must run each
 * frame, as it moves both the queues and the entries, and an entry frees itself by clearing its
 * active flag when its animation ends. When a pool or queue is full, the new text is dropped
 * silently.
 */
#include "battle_script/battle_popup.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "battle/battle.h"
#include "battle/battle_present.h"
#include "battle/battle_present_placeholders.h"
#include "battle_script/screen_util.h"
#include "core/debug_log.h"
#include "core/math_util.h"

CBattleDamageNum g_BtDamageNum[BT_POPUP_COUNT];
// The queues hold plain pointers into the pools and own nothing. Each must only receive entries of
// its own kind, because Pop casts the void pointer back without a check.
CConditionMsgQueue g_BtMsgQueue[BT_QUEUE_OBJECTS];
CDamageNumQueue g_BtNumQueue[BT_QUEUE_OBJECTS];
CBattleConditioMsg g_BtConditionMsg[BT_CONDITION_MSGS];
CBattleConditioMsg g_BtSystemMsg[BT_SYSTEM_MSGS];

namespace {

constexpr float kQueueDelay = 900.0f;
constexpr float kLetterMs = 150.0f;
constexpr float kLetterGap = 50.0f;
constexpr float kHoldMs = 500.0f;

// The clamp keeps a rounded or overshooting alpha from wrapping round when it is shifted into the
// top byte.
DWORD WithAlpha(DWORD c, int a) { return (c & 0x00FFFFFF) | (static_cast<DWORD>(std::clamp(a, 0, 255)) << 24); }

DWORD NumberColor(BYTE byType)
{
    switch (byType) {
    case POPUP_HP_DAMAGE: return 0xFFFF0000;
    case POPUP_HP: return 0xFFFF8800;
    case POPUP_EP: return 0xFF0000FF;
    case POPUP_CP: return 0xFF00FF00;
    default: return 0xFFFFFFFF;
    }
}

// The object's point for its texts: display position plus display offset.
D3DXVECTOR3 OwnerPoint(const SBtChrDisp* p)
{
    const SFieldChr& c = p->Chr;
    return D3DXVECTOR3(c.m_vPos[0] + c.m_vOffset[0], c.m_vPos[1] + c.m_vOffset[1], c.m_vPos[2] + c.m_vOffset[2]);
}

// The queue of the display record's object; null when it has none.
int QueueIndex(const SBtChrDisp* p)
{
    // The answer for "no queue" is -1, which callers test with q < 0.
    if (!p || !p->pObj || p->pObj->ChrNo >= BT_QUEUE_OBJECTS)
        return -1;
    return p->pObj->ChrNo;
}

// Cell of a glyph in battle texture 2 (u, v).
void GlyphCell(int g, float* pu, float* pv)
{
    // Digits lie in the row at v 64, A to P in the row at 0, Q to Z in the row at 32, and the
    // three signs follow the digits from u 160. For example, R is glyph 27 and gives u 16, v 32.
    if (g < 10) {
        *pu = 16.0f * static_cast<float>(g);
        *pv = 64.0f;
    } else if (g < 26) {
        *pu = 16.0f * static_cast<float>(g - 10);
        *pv = 0.0f;
    } else if (g < 36) {
        *pu = 16.0f * static_cast<float>(g - 26);
        *pv = 32.0f;
    } else {
        *pu = 160.0f + 16.0f * static_cast<float>(g - 36);
        *pv = 64.0f;
    }
}

// Banner picture of a bonus kind in battle texture 1; false: plate alone.
bool BannerCell(int nKind, float* pu, float* pv, float* ph)
{
    static const struct { float u, v; } cells[18] = {
        {-1, -1}, {0, 96}, {0, 96}, {0, 128}, {0, 128}, {0, 160}, {0, 160}, {0, 0}, {0, 0},
        {0, 32}, {0, 32}, {0, 64}, {0, 192}, {128, 0}, {128, 32}, {128, 64}, {128, 96}, {128, 128}};
    // Kind 0 is refused here, so the first cell is only a filler that keeps the index equal to the
    // kind.
    if (nKind < 1 || nKind > 17)
        return false;
    *pu = cells[nKind].u;
    *pv = cells[nKind].v;
    *ph = nKind == 5 || nKind == 6 ? 36.0f : 32.0f;
    return true;
}

}  // namespace

// ---- eased value ----

void SEasedValue::Start(float a, float b, float fMs)
{
    fValue = a;
    fTarget = b;
    fTime = fDuration = fMs;
    fVel = 0.0f;
    // Half the distance is covered while speeding up and half while slowing down: 4d/T² over T/2
    // gives d/2. From 0 to 2.5 in 100 ms the acceleration is 0.001, which reaches 0.05 per ms and
    // about 1.25 at half time. A time of 0 skips the division, and the value is at its target
    // immediately.
    fAcc = fMs > 0.0f ? 4.0f * (b - a) / (fMs * fMs) : 0.0f;
    if (fMs <= 0.0f)
        fValue = b;
}

void SEasedValue::Step(float fMs)
{
    if (fTime <= 0.0f)
        return;
    // The phase is chosen by the time left before this step, so one long frame counts wholly as
    // speeding up or slowing down.
    if (fTime >= fDuration * 0.5f)
        fVel += fMs * fAcc;
    else
        fVel -= fMs * fAcc;
    fValue += fMs * fVel;
    fTime -= fMs;
    // Summing over uneven frames does not land exactly on the target, hence the final assignment.
    if (fTime <= 0.0f) {
        fTime = 0.0f;
        fValue = fTarget;
    }
}

// ---- numbers and the banner ----

void CBattleDamageNum::Reset()
{
    // Clearing the raw bytes works only while the class has no virtual methods and no members that
    // manage memory.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    dwColor = 0xFFFFFFFF;
}

void CBattleDamageNum::Queue(SBtChrDisp* pOwnerIn, WORD wValueIn, BYTE byTypeIn)
{
    // This overwrites the flags, so a caller that wants the entry to wait must set POPUP_WAITING
    // afterwards. Position, scale and timers may still hold values from an earlier use; step 0 of
    // the update replaces them.
    byFlags = POPUP_ACTIVE;
    wValue = wValueIn;
    byType = byTypeIn;
    byStep = 0;
    fLife = 1200.0f;
    pOwner = pOwnerIn;
}

void CBattleDamageNum::Start(int nValue, int nArg, BYTE byTypeIn)
{
    byFlags = POPUP_ACTIVE;
    byType = byTypeIn;
    byStep = 0;
    // The drawn value is 16 bits wide and is clamped, while fArg0 keeps the full number.
    wValue = static_cast<WORD>(std::clamp(nValue, 0, 0xFFFF));
    fArg0 = static_cast<float>(nValue);
    fArg1 = static_cast<float>(nArg);
    fLife = 2000.0f;
    pOwner = nullptr;
    dwSpecular = 0;
}

void CBattleDamageNum::Update(float fMs)
{
    // A waiting entry does not age, so its animation plays in full once its queue releases it.
    if (!(byFlags & POPUP_ACTIVE) || (byFlags & POPUP_WAITING))
        return;
    if (byType == POPUP_BONUS)
        UpdateBanner(fMs);
    else
        UpdateNumber(fMs);
}

// Grows from 0 to 2.5 in 100 ms, shrinks to 1 in 300, holds for 200, then fades over 1000 while
// growing to 1.5. That makes 1600 ms, the same as the rise time set in step 0, and at 0.04 per ms
// the number climbs 64 pixels. The steps are separate ifs, so a finished step starts the next ease
// and the following block shows its start value in the same frame.
void CBattleDamageNum::UpdateNumber(float fMs)
{
    Ease.Step(fMs);
    if (fRiseTime > 0.0f) {
        // Limiting the last step to the time left gives the same final height at any frame rate.
        const float dt = std::min(fMs, fRiseTime);
        fRise += dt * fRiseSpeed;
        fRiseTime -= fMs;
    }
    // The object's point is projected anew each frame, so the number follows both object and
    // camera. It also resets fY, which is why the whole accumulated rise can be subtracted at the
    // end.
    if (pOwner) {
        D3DXVECTOR3 s;
        const D3DXVECTOR3 p = OwnerPoint(pOwner);
        ProjectToScreen(&p, &s, nullptr);
        fX = s.x;
        fY = s.y;
    }
    // The base colour is set again but the alpha of the last frame is kept, because the fade in
    // step 4 stores it there.
    dwColor = WithAlpha(NumberColor(byType), static_cast<int>(dwColor >> 24));
    if (byStep == 0) {
        fRise = 0.0f;
        fRiseSpeed = 0.04f;
        fRiseTime = 1600.0f;
        dwColor = NumberColor(byType);
        Ease.Start(0.0f, 2.5f, 100.0f);
        byStep = 1;
    }
    if (byStep == 1) {
        fScale = Ease.fValue;
        if (Ease.Done()) {
            Ease.Start(2.5f, 1.0f, 300.0f);
            byStep = 2;
        }
    }
    if (byStep == 2) {
        fScale = Ease.fValue;
        if (Ease.Done()) {
            Ease.Start(0.0f, 1.0f, 200.0f);
            byStep = 3;
        }
    }
    if (byStep == 3) {
        fScale = 1.0f;
        if (Ease.Done()) {
            // During step 3 the ease served only as a timer; from here its value drives the fade.
            Ease.Start(0.0f, 1.0f, 1000.0f);
            byStep = 4;
        }
    }
    if (byStep == 4) {
        dwColor = WithAlpha(dwColor, static_cast<int>(std::lround(255.0f - 255.0f * Ease.fValue)));
        fScale = 1.0f + Ease.fValue * 0.5f;
        if (Ease.Done())
            byFlags = 0;
    }
    fY -= fRise;
}

// The banner keeps the picture's x in fX and the plate's x in fY; the
// linear value runs 0 -> 1 over each step's time.
void CBattleDamageNum::UpdateBanner(float fMs)
{
    // The steps take 200 ms to slide in, 800 to flash, 500 to rest and 200 to slide out. Zeroing
    // fMs makes the first frame show the start position however long that frame was.
    if (byStep == 0) {
        fRise = 0.0f;
        fRiseSpeed = 0.005f;
        fRiseTime = 200.0f;
        dwColor = 0xFFFFFFFF;
        dwSpecular = 0;
        fX = 640.0f;
        fY = 0.0f;
        byStep = 1;
        fMs = 0.0f;
    }
    bool bDone = false;
    if (fRiseTime > 0.0f) {
        fRise += std::min(fMs, fRiseTime) * fRiseSpeed;
        fRiseTime -= fMs;
    }
    if (fRiseTime <= 0.0f) {
        // Setting exactly 1 lets each step finish on its exact end position. Time left over in the
        // frame is not carried into the next step.
        fRise = 1.0f;
        bDone = true;
    }
    const float t = std::min(fRise, 1.0f);
    auto next = [this](float fMsNext) {
        // Restarting fRise here does not disturb the current frame, which works with the copy in
        // t.
        fRise = 0.0f;
        fRiseSpeed = 1.0f / fMsNext;
        fRiseTime = fMsNext;
        ++byStep;
    };
    switch (byStep) {
    case 1:
        // Picture and plate meet at 320 from opposite sides, and in step 4 each carries on in its
        // own direction.
        fX = 640.0f - 320.0f * t;
        fY = 320.0f * t;
        if (bDone)
            next(800.0f);
        break;
    case 2: {
        // Half a sine wave brightens and darkens the banner: 0 at the start, about 113 at a
        // quarter, 160 in the middle. The clamp matters at the end, where rounding can leave the
        // sine slightly below 0 before the unsigned cast.
        const DWORD g = static_cast<DWORD>(std::clamp(std::sin(t * D3DX_PI) * 160.0f, 0.0f, 255.0f));
        dwSpecular = bDone ? 0 : 0xFF000000 | (g << 16) | (g << 8) | g;
        if (bDone)
            next(500.0f);
        break;
    }
    case 3:
        if (bDone)
            next(200.0f);
        break;
    case 4:
        fX = 320.0f - 320.0f * t;
        fY = 320.0f + 320.0f * t;
        dwColor = WithAlpha(dwColor, static_cast<int>(std::lround(255.0f - 255.0f * t)));
        if (bDone)
            byFlags = 0;
        break;
    default:
        byFlags = 0;
        break;
    }
}

void CBattleDamageNum::Draw() const
{
    if (!(byFlags & POPUP_ACTIVE) || (byFlags & POPUP_WAITING))
        return;
    if (byType == POPUP_BONUS) {
        DrawBanner();
        return;
    }
    SetLinearFilter0();
    // The position is in back-buffer pixels and is divided back to 640 x 480 units; the size is
    // already in those units.
    DrawBattleNumber(wValue, fX / VirtualScaleX(), fY / VirtualScaleY(), 16.0f * fScale, 32.0f * fScale, 2, 0.3f,
                     true, dwColor, 0xFFFFFF);
}

void CBattleDamageNum::DrawBanner() const
{
    // In step 0 the position and colours are not set up yet.
    if (byStep == 0)
        return;
    BindTexture0(GetBattleTexture(1));
    DrawVirtualRect(fY - 64.0f, 172.0f, fY + 64.0f, 204.0f, 128, 224, 256, 256, dwColor, dwSpecular);
    float u, v, h;
    if (BannerCell(wValue, &u, &v, &h))
        DrawVirtualRect(fX - 64.0f, 176.0f, fX + 64.0f, 208.0f, u, v, u + 128.0f, v + h, dwColor, dwSpecular);
}

// ---- queues ----

bool CBattleMsgQueue::Append(void* p)
{
    if (byCount >= POPUP_QUEUE_MAX)
        return false;
    // A null pointer is accepted too and takes up a turn of its own.
    pEntry[byCount++] = p;
    return true;
}

void CBattleMsgQueue::Shift()
{
    if (byCount == 0)
        return;
    // The oldest entry leaves at the front. Source and target overlap, so memmove is needed rather
    // than memcpy.
    std::memmove(&pEntry[0], &pEntry[1], sizeof(pEntry[0]) * (POPUP_QUEUE_MAX - 1));
    pEntry[POPUP_QUEUE_MAX - 1] = nullptr;
    --byCount;
}

void CBattleMsgQueue::Update(float fMs)
{
    if (byCount == 0)
        return;
    if (fDelay > 0.0f) {
        fDelay -= fMs;
        return;
    }
    Pop();
    // The delay is set only while more entries wait. One that is appended after the queue ran
    // empty is released by the next update without a gap.
    fDelay = byCount > 0 ? kQueueDelay : 0.0f;
}

// A refused text keeps its turn as an empty entry.
void CConditionMsgQueue::Pop()
{
    if (byCount > 0 && pEntry[0])
        static_cast<CBattleConditioMsg*>(pEntry[0])->bWaiting = 0;
    Shift();
}

void CDamageNumQueue::Pop()
{
    if (byCount > 0 && pEntry[0])
        static_cast<CBattleDamageNum*>(pEntry[0])->byFlags &= static_cast<BYTE>(~POPUP_WAITING);
    Shift();
}

// ---- messages ----

void CBattleConditioMsg::Reset()
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

bool CBattleConditioMsg::Create(SBtChrDisp* pOwnerIn, DWORD dwZeroIn, const char* pszText, DWORD dwColor)
{
    pOwner = pOwnerIn;
    dwZero = dwZeroIn;
    // Reads at most 16 characters, so even a text without a terminator ends the scan. A length of
    // 15 is the longest accepted, which leaves room for the closing zero. A refusal has already
    // replaced pOwner but does not touch bActive, so a free entry stays free.
    const size_t n = pszText ? strnlen(pszText, MSG_TEXT_MAX) : 0;
    if (n >= static_cast<size_t>(MSG_TEXT_MAX)) {
        DebugTrace("CBattleConditioMsg::Create  Failed!\n");
        return false;
    }
    if (n == 0)
        return false;
    std::memset(szText, 0, sizeof(szText));
    std::memcpy(szText, pszText, n);
    nLen = static_cast<int>(n);
    dwStep = 0;
    fTimer = 0.0f;
    fOffX = fOffY = 0.0f;
    bActive = 1;
    for (int i = 0; i < MSG_TEXT_MAX; ++i) {
        bLetterShown[i] = 0;
        dwLetterColor[i] = dwColor;
        fLetterTime[i] = 0.0f;
        Letter[i].x = 12.0f * static_cast<float>(i);
        Letter[i].y = 0.0f;
    }
    return true;
}

void CBattleConditioMsg::Update(float fMs)
{
    if (!bActive || bWaiting)
        return;
    // The first frame counts as 0 ms, so the letters begin at their start positions even after a
    // long frame.
    if (dwStep == 0) {
        for (float& t : fLetterTime)
            t = kLetterMs;
        dwStep = 1;
        fMs = 0.0f;
    }
    fTimer += fMs;
    // Letter i moves once the timer has reached 50 i; only the part of this
    // step after its start counts.
    auto run = [&](int i) -> bool {
        // Letter 3 starts at 150 ms. If a 20 ms frame brings the timer to 160, only 10 ms count
        // for it, so the stagger does not depend on the frame rate.
        const float start = kLetterGap * static_cast<float>(i);
        if (fTimer < start)
            return false;
        const float dt = std::min(fMs, fTimer - start);
        fLetterTime[i] = std::max(0.0f, fLetterTime[i] - dt);
        return true;
    };
    if (dwStep == 1) {
        for (int i = 0; i < nLen; ++i) {
            if (!run(i))
                continue;
            bLetterShown[i] = 1;
            // The progress d runs from 0 to 1 over the letter's 150 ms. Meanwhile it moves up from
            // 32 below its place and its alpha goes from 0 to 255.
            const float d = std::min(1.0f, 1.0f - fLetterTime[i] / kLetterMs);
            Letter[i].x = 12.0f * static_cast<float>(i);
            Letter[i].y = CosineInterp(32.0f, 0.0f, d);
            dwLetterColor[i] = WithAlpha(dwLetterColor[i], static_cast<int>(std::lround(Lerp(0.0f, 255.0f, d))));
        }
        // The last letter starts last and so also ends last, which makes it the test for the whole
        // text: with four letters after 150 + 150 = 300 ms. The index needs nLen of at least 1,
        // which Create ensures by refusing empty texts.
        if (fLetterTime[nLen - 1] <= 0.0f) {
            fTimer = 0.0f;
            dwStep = 2;
        }
    } else if (dwStep == 2) {
        if (fTimer > kHoldMs) {
            for (float& t : fLetterTime)
                t = kLetterMs;
            fTimer = 0.0f;
            dwStep = 3;
        }
    } else if (dwStep == 3) {
        // The letters leave in the order they came, rising to 32 above their place and fading out.
        for (int i = 0; i < nLen; ++i) {
            if (!bLetterShown[i] || !run(i))
                continue;
            const float d = std::min(1.0f, 1.0f - fLetterTime[i] / kLetterMs);
            Letter[i].y = CosineInterp(0.0f, -32.0f, d);
            dwLetterColor[i] = WithAlpha(dwLetterColor[i], static_cast<int>(std::lround(Lerp(255.0f, 0.0f, d))));
            if (fLetterTime[i] <= 0.0f)
                bLetterShown[i] = 0;
        }
        if (fLetterTime[nLen - 1] <= 0.0f)
            dwStep = 4;
    }
    // Not part of the else chain, so the entry is freed in the same frame in which the last letter
    // disappears.
    if (dwStep == 4) {
        bActive = 0;
        pOwner = nullptr;
    }
}

void CBattleConditioMsg::Draw() const
{
    if (!bActive || bWaiting || !pOwner)
        return;
    float ax, ay;
    ProjectToVirtual(OwnerPoint(pOwner), &ax, &ay);
    // Half of the 12 units between letters for each letter centres the text on the object.
    ax -= static_cast<float>(nLen) * 6.0f;
    BindTexture0(GetBattleTexture(2));
    for (int i = 0; i < nLen; ++i) {
        // A space must be skipped, as GetBattleGlyph would turn it into the digit 0.
        if (!bLetterShown[i] || szText[i] == ' ')
            continue;
        float u, v;
        GlyphCell(GetBattleGlyph(szText[i]), &u, &v);
        const float x = ax + Letter[i].x, y = ay + Letter[i].y;
        const DWORD c = dwLetterColor[i];
        // Each letter is drawn twice: first the cell 96 texels lower in the letter's colour, then
        // the glyph itself with a gradient from white down to that colour.
        DrawVirtualRect(x, y, x + 16.0f, y + 32.0f, u, v + 96.0f, u + 16.0f, v + 128.0f, c);
        // The white takes over the letter's alpha so that both layers fade together.
        const DWORD top = WithAlpha(0xFFFFFFFF, static_cast<int>(c >> 24));
        const DWORD grad[4] = {top, top, c, c};
        DrawVirtualRectGradient(x, y, x + 16.0f, y + 32.0f, u, v, u + 16.0f, v + 32.0f, grad);
    }
}

// Lower-case letters and unknown characters give glyph 0, so texts have to be written in capitals.
int GetBattleGlyph(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'A' && ch <= 'Z')
        return ch - 'A' + 10;
    switch (ch) {
    case '%': return 36;
    case '+': return 37;
    case '-': return 38;
    default: return 0;
    }
}

// ---- the battle's operations ----

void ClearPopups()
{
    // Queues and pools are emptied together; a pointer left in a queue could later release an
    // entry that has been claimed again for something else.
    for (int i = 0; i < BT_QUEUE_OBJECTS; ++i) {
        g_BtMsgQueue[i].Clear();
        g_BtNumQueue[i].Clear();
    }
    for (CBattleDamageNum& n : g_BtDamageNum)
        n.Reset();
    for (CBattleConditioMsg& m : g_BtConditionMsg)
        m.bActive = m.bWaiting = 0;
    for (CBattleConditioMsg& m : g_BtSystemMsg)
        m.bActive = m.bWaiting = 0;
}

void AddDamagePopup(SBtChrDisp* pDisp, WORD wValue, BYTE byType)
{
    CBattleDamageNum* pFree = nullptr;
    for (CBattleDamageNum& n : g_BtDamageNum) {
        if (!(n.byFlags & POPUP_ACTIVE)) {
            pFree = &n;
            break;
        }
    }
    const int q = QueueIndex(pDisp);
    // Appending comes before the entry is claimed. If the queue refuses it, its active flag is
    // still clear and it stays free.
    if (!pFree || q < 0 || !g_BtNumQueue[q].Append(pFree))
        return;
    pFree->Queue(pDisp, wValue, byType);
    // Has to follow Queue, which resets the flags.
    pFree->byFlags |= POPUP_WAITING;
}

void AddBonusPopup(int nValue, int nArg, BYTE byType)
{
    for (CBattleDamageNum& n : g_BtDamageNum) {
        if (!(n.byFlags & POPUP_ACTIVE)) {
            n.Start(nValue, nArg, byType);
            return;
        }
    }
}

void UpdateConditionMsgs(float fMs)
{
    for (int i = BT_CONDITION_MSGS - 1; i >= 0; --i)
        g_BtConditionMsg[i].Update(fMs);
}

void UpdatePopups(float fMs)
{
    // Queues go first, so an entry released now already starts moving in this frame.
    for (int o = BT_QUEUE_OBJECTS - 1; o >= 0; --o) {
        g_BtMsgQueue[o].Update(fMs);
        g_BtNumQueue[o].Update(fMs);
    }
    for (int i = BT_POPUP_COUNT - 1; i >= 0; --i)
        g_BtDamageNum[i].Update(fMs);
    UpdateConditionMsgs(fMs);
    for (int i = BT_SYSTEM_MSGS - 1; i >= 0; --i)
        g_BtSystemMsg[i].Update(fMs);
}

void DrawPopups()
{
    // Numbers are drawn first and system messages last. Within each pool the lowest index comes
    // last.
    for (int i = BT_POPUP_COUNT - 1; i >= 0; --i)
        g_BtDamageNum[i].Draw();
    for (int i = BT_CONDITION_MSGS - 1; i >= 0; --i)
        g_BtConditionMsg[i].Draw();
    for (int i = BT_SYSTEM_MSGS - 1; i >= 0; --i)
        g_BtSystemMsg[i].Draw();
}

void BattleMsg_OpenCondition(SBtObjWork* pObj, const char* pszText, DWORD dwColor)
{
    CBattleConditioMsg* pMsg = nullptr;
    for (CBattleConditioMsg& m : g_BtConditionMsg) {
        if (!m.bActive) {
            pMsg = &m;
            break;
        }
    }
    const int q = pObj ? QueueIndex(pObj->pDisp) : -1;
    // Room in the queue is tested before Create, which would otherwise activate an entry that no
    // queue holds.
    if (!pMsg || q < 0 || g_BtMsgQueue[q].byCount >= POPUP_QUEUE_MAX)
        return;
    if (!pMsg->Create(pObj->pDisp, 0, pszText, dwColor)) {
        // The object's turn passes without a message, and the pool entry
        // stays free for the next one.
        g_BtMsgQueue[q].Append(nullptr);
        return;
    }
    g_BtMsgQueue[q].Append(pMsg);
    pMsg->bWaiting = 1;
}

void PrintSystemMsg(SBtChrDisp* pOwner, int nType)
{
    static const struct { const char* text; DWORD color; } kinds[4] = {
        {"MISS", 0xFFFF2200}, {nullptr, 0}, {"DEAD", 0xFF222222}, {"LEVEL UP", 0xFFAAAAFF}};
    // Type 1 has no text and is refused together with numbers out of range.
    if (nType < 0 || nType > 3 || !kinds[nType].text)
        return;
    for (CBattleConditioMsg& m : g_BtSystemMsg) {
        if (!m.bActive) {
            m.Create(pOwner, 0, kinds[nType].text, kinds[nType].color);
            // Create leaves this flag as it was. System messages belong to no queue, so nothing
            // else would release them.
            m.bWaiting = 0;
            return;
        }
    }
}

bool IsBattleMsgActive()
{
    // Waiting entries are active as well, so the answer stays true until the queued texts have
    // been shown and not just the visible ones.
    for (const CBattleConditioMsg& m : g_BtConditionMsg)
        if (m.bActive)
            return true;
    for (const CBattleConditioMsg& m : g_BtSystemMsg)
        if (m.bActive)
            return true;
    for (const CBattleDamageNum& n : g_BtDamageNum)
        if (n.byFlags)
            return true;
    return false;
}
