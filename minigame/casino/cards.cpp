/*
 * Animates the cards of a table by start time: each sprite runs one move at a time, Pose places it
 * by the elapsed part and Finish starts the next. A card from AddCard flies in, turns over and
 * slides to its slot, except that slot 0 rests back up until RevealFirst. CollectOne turns a card
 * and sends it off the table. The sprites aim at the hand's slots, which move one step when a turn
 * leads into a slide. The deck is separate and just hands out ids. CCardHand::Reset must come
 * first, as it sets places and sheet.
 */
#include "minigame/casino/cards.h"

#include <algorithm>
#include <cmath>

#include "core/frame_util.h"
#include "core/math_util.h"
#include "menu/menu_hooks.h"
#include "minigame/casino/casino_sheets.h"
#include "minigame/casino/minigame_frame.h"
#include "render/blend_mode.h"
#include "render/sprite.h"
#include "render/texture_cache.h"

// Slot 0 is also where each dealt card lands before it slides to its own slot. The dealer's angles
// are the player's turned by roughly 180 degrees.
const SCardPoint g_CardSlots[2][HAND_SLOTS] = {
    {{438, 338, -45}, {470, 291, -43}, {520, 270, -47}, {500, 208, -45}, {562, 202, -45}, {574, 148, -43},
     {626, 104, -47}},
    {{188, 132, 135}, {170, 186, 137}, {125, 210, 137}, {64, 220, 133}, {82, 285, 135}, {24, 302, 137},
     {-10, 349, 133}},
};

namespace {

constexpr float kPi = 3.14159265f;
constexpr SCardPoint kDealStart[2] = {{-160, 68, 0}, {-160, 0, 180}};
constexpr float kDealControl[2][2] = {{180, 480}, {140, 200}};
constexpr SCardPoint kCollectPoint[2] = {{736, 92, 0}, {353, -112, 180}};
constexpr float kRevealPoint[2][2] = {{358, 408}, {268, 62}};
// The shifted slot lies toward the hand's start.
constexpr float kShiftDir[2][2] = {{-1, 1}, {1, -1}};
constexpr DWORD kShadowColor = 0x32000000;
constexpr int kSoundDeal = 254;
constexpr int kSoundTurn = 256;
constexpr float kRollDelayMs = 20.0f;

// Sizes of the face's parts (of their cells) and how far off-centre parts
// move toward the centre line while the card is edge-on.
constexpr float kCornerSuitScale = 0.6f;
constexpr float kCornerRankScale = 0.8f;
constexpr float kPipScale = 0.8f;
// At scale 1 the corner parts sit 42 pixels off the centre line (65.3 * sin 140 = 42.0), so this
// squeeze brings them onto it at edge-on. kPartSqueeze does the same for the pips, which are at
// most 20 off.
constexpr float kCornerSqueeze = 42.0f;
constexpr float kPartSqueeze = 20.0f;

struct SPip {
    float fDist, fDir;
};
// Directions are degrees clockwise from up: {50.1, 20} lies 50.1 * sin 20 = 17.1 to the right and
// 50.1 * cos 20 = 47.1 up. Entry 0 is not drawn, since 0 ends a list in kRankPips; entry 1 is the
// centre pip.
constexpr SPip kPips[18] = {
    {0, 0},       {0, 0},        {46, 0},       {46, 180},     {50.1f, 20},   {50.1f, 340},
    {50.1f, 200}, {50.1f, 160},  {20, 90},      {20, 270},     {23, 0},       {23, 180},
    {22.4f, 46},  {22.4f, 314},  {22.4f, 134},  {22.4f, 226},  {30, 0},       {30, 180},
};
// Pips by rank 2..10, zero-ended.
constexpr int kRankPips[11][11] = {
    {},
    {},
    {2, 3},
    {1, 2, 3},
    {4, 5, 6, 7},
    {1, 4, 5, 6, 7},
    {4, 5, 6, 7, 8, 9},
    {4, 5, 6, 7, 8, 9, 10},
    {4, 5, 6, 7, 8, 9, 10, 11},
    {1, 4, 5, 6, 7, 12, 13, 14, 15},
    {4, 5, 6, 7, 12, 13, 14, 15, 16, 17},
};

float Clamp01(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }
float Mix(float a, float b, float t) { return a + (b - a) * t; }

void PlaySound(int nNo, bool* pbPlayed)
{
    // Cards that share the sounds struct share this flag, so several moving together give one
    // sound until it is cleared.
    if (*pbPlayed)
        return;
    *pbPlayed = true;
    MenuSoundEffect(nNo, true);
}

// One cell of the sheet as a quad centred at (x, y).
void DrawCell(const SSheetCell& c, float x, float y, float fScaleX, float fScaleY, float fRotation, DWORD dwColor)
{
    SSprite s;
    const SHORT w0 = static_cast<SHORT>(c.w / 2), h0 = static_cast<SHORT>(c.h / 2);
    s.Set(static_cast<SHORT>(-w0), static_cast<SHORT>(-h0), static_cast<SHORT>(c.w - w0), static_cast<SHORT>(c.h - h0),
          SheetU(c.x), SheetU(c.y), SheetU(c.x + c.w), SheetU(c.y + c.h), dwColor, 0);
    s.SetPos(static_cast<SHORT>(std::lround(x)), static_cast<SHORT>(std::lround(y)));
    s.SetScale(fScaleX, fScaleY);
    s.SetRotation(fRotation);
    s.Draw();
}

// A part of a face: a cell at a distance and direction (clockwise from the
// card's up) from the card's centre, turned upside down when asked.
struct SFace {
    float cx, cy, fAngle, fScale, fTurn;
    DWORD dwColor;
    void Part(const SSheetCell& c, float fCellScale, float fDist, float fDir, bool bTurned, float fSqueeze) const
    {
        const float r = fDir * kPi / 180.0f;
        float dx = fDist * std::sin(r) * fScale, dy = -fDist * std::cos(r) * fScale;
        // Pulls the part sideways as the card narrows and stops at 0, so it never crosses to the
        // other half: at turn scale 0.5 a corner suit goes from 42 to 42 - 21 = 21. This comes
        // before the rotation because it runs along the card's own width.
        const float m = fSqueeze * (1.0f - fTurn);
        dx = dx > 0.0f ? std::max(0.0f, dx - m) : std::min(0.0f, dx + m);
        float v[2] = {dx, dy};
        RotateXY(v, fAngle);
        DrawCell(c, cx + v[0], cy + v[1], fCellScale * fScale * fTurn, fCellScale * fScale,
                 fAngle + (bTurned ? 180.0f : 0.0f), dwColor);
    }
};

}  // namespace

// Slot 0 takes 210 ms, slot 1 takes 230 ms and the later ones 250 ms.
float CardSlideMs(int nIndex) { return nIndex < 2 ? 250.0f + 20.0f * static_cast<float>(nIndex - 2) : 250.0f; }

// ---- deck ----

void SCardDeck::Reset()
{
    for (int i = 0; i < CARD_COUNT; ++i)
        m_Cards[i] = SDeckCard{1, static_cast<SHORT>(i + 1)};
    m_wDealt = 0;
    m_wPosition = 0;
}

void SCardDeck::Shuffle()
{
    // Whole records are swapped, so presence travels with the id. The dealt count and position
    // stay as they are; call Reset first for a full deck.
    for (int i = 0; i < CARD_COUNT; ++i)
        std::swap(m_Cards[i], m_Cards[RandomBelow(CARD_COUNT)]);
}

bool SCardDeck::SettlePosition()
{
    if (m_wDealt >= CARD_COUNT)
        return false;
    // The remainder is taken before each look: from a dealt record 51 the position steps to 52 and
    // then becomes 0. On success it is within 0..51 and at a present card, which PeekId, Skip and
    // Deal rely on.
    for (int n = 0; n < CARD_COUNT; ++n) {
        m_wPosition %= CARD_COUNT;
        if (m_Cards[m_wPosition].m_nPresent)
            return true;
        ++m_wPosition;
    }
    return false;
}

int SCardDeck::PeekId() { return SettlePosition() ? m_Cards[m_wPosition].m_nId : 0; }

void SCardDeck::Skip()
{
    if (SettlePosition())
        m_wPosition = static_cast<WORD>((m_wPosition + 1) % CARD_COUNT);
}

int SCardDeck::Deal()
{
    if (!SettlePosition())
        return 0;
    SDeckCard& c = m_Cards[m_wPosition];
    c.m_nPresent = 0;
    ++m_wDealt;
    m_wPosition = static_cast<WORD>((m_wPosition + 1) % CARD_COUNT);
    return c.m_nId;
}

// ---- card sprite ----

void CCardSprite::Empty(int nSide, int nIndex)
{
    const SCardPoint& p = g_CardSlots[nSide][nIndex];
    m_nSide = static_cast<SHORT>(nSide);
    m_nKind = CARD_REST;
    m_nNextKind = CARD_REST;
    m_nPresent = 0;
    m_nBack = 1;
    m_nBackBefore = 1;
    m_nId = 0;
    m_nIndex = static_cast<SHORT>(nIndex);
    m_dwStart = 0;
    m_nTurns = 1;
    m_fX = m_fSlotX = p.x;
    m_fY = m_fSlotY = p.y;
    m_fShiftX = p.x + CARD_SHIFT * kShiftDir[nSide][0];
    m_fShiftY = p.y + CARD_SHIFT * kShiftDir[nSide][1];
    m_fAngle = m_fSlotAngle = p.angle;
    m_fTurnRate = CARD_TURN_RATE;
    m_fScale = 1.0f;
    m_nAlpha = 255;
    m_fFromX = m_fX;
    m_fFromY = m_fY;
    m_fFromAngle = m_fAngle;
    m_fTurnScale = 1.0f;
    m_fTurnAngle = 0.0f;
}

void CCardSprite::Start(SHORT nKind, DWORD dwNow)
{
    m_nKind = nKind;
    m_dwStart = dwNow;
    // Keeps the present pose as the origin that slide, collect and reveal blend from. dwNow may
    // lie in the past when Finish chains moves.
    m_fFromX = m_fX;
    m_fFromY = m_fY;
    m_fFromAngle = m_fAngle;
}

void CCardSprite::StartTurn(SHORT nNextKind, DWORD dwNow)
{
    m_nNextKind = nNextKind;
    m_nBackBefore = m_nBack;
    m_fTurnScale = 1.0f;
    m_fTurnAngle = 0.0f;
    Start(CARD_TURN, dwNow);
}

void CCardSprite::PoseTurn(float fElapsed)
{
    // The rate is in ms per degree. The width falls from 1 at 0 degrees to 0.5 at 90 and 0 at 180,
    // then grows back to 1 at 360, so 360 degrees flip the card once.
    const float a = std::min(fElapsed / m_fTurnRate, 360.0f * static_cast<float>(m_nTurns));
    m_fTurnAngle = a;
    m_fTurnScale = (std::cos(std::fmod(a, 360.0f) * kPi / 180.0f) + 1.0f) * 0.5f;
}

bool CCardSprite::ShowsBack() const
{
    if (m_nKind != CARD_TURN)
        return m_nBack != 0;
    // The other side shows from edge-on at 180 degrees to edge-on at 540.
    const float a = std::fmod(m_fTurnAngle, 720.0f);
    // The period is 720 because each 360 leaves the other side up. A card that began back up shows
    // its face at 200 degrees.
    const bool bSwapped = a >= 180.0f && a < 540.0f;
    return (m_nBackBefore != 0) != bSwapped;
}

float CCardSprite::KindMs() const
{
    switch (m_nKind) {
    case CARD_DEALT: return CARD_DEAL_MS[m_nSide];
    case CARD_SLIDE: return CardSlideMs(m_nIndex);
    // One turn at the usual rate takes 360 * 1.1 = 396 ms.
    case CARD_TURN: return 360.0f * static_cast<float>(m_nTurns) * m_fTurnRate;
    case CARD_COLLECT: return CARD_COLLECT_MS;
    case CARD_REVEAL: return CARD_REVEAL_MS;
    default: return 0.0f;
    }
}

void CCardSprite::Update(DWORD dwNow, CCardHand& hand, SCardSounds& sounds)
{
    // A move that ended between two passes hands over to the next one at
    // the moment it ended, so that slow passes do not stretch a deal.
    for (int nMoves = 0; nMoves < 4 && m_nPresent; ++nMoves) {
        // Four rounds cover the longest chain: dealt, turn, slide, rest.
        const float fMs = KindMs();
        // Taken as signed so that a start later than dwNow gives t = 0, not a huge time that ends
        // the move at once.
        const float e = static_cast<float>(static_cast<int>(dwNow - m_dwStart));
        const float t = fMs > 0.0f ? Clamp01(e / fMs) : 1.0f;
        // Posed before Finish, even at t = 1, because Start takes this pose as the next move's
        // origin.
        Pose(t, e, dwNow, hand, sounds);
        if (m_nKind == CARD_REST || t < 1.0f)
            return;
        // A player's card dealt at 1000 and next updated at 1700 landed at 1550, so its turn is
        // already 150 ms in, at 150 / 1.1 = 136 degrees.
        Finish(m_dwStart + static_cast<DWORD>(fMs), hand);
    }
}

void CCardSprite::Pose(float t, float fElapsed, DWORD dwNow, const CCardHand& hand, SCardSounds& sounds)
{
    float sx, sy;
    // Asked for at dwNow, so resting and sliding cards follow a hand that is shifting.
    hand.GetSlot(m_nIndex, dwNow, &sx, &sy);
    switch (m_nKind) {
    case CARD_REST:
        m_fX = sx;
        m_fY = sy;
        m_fAngle = m_fSlotAngle;
        break;
    case CARD_DEALT: {
        PlaySound(kSoundDeal, &sounds.bDeal);
        const SCardPoint& a = kDealStart[m_nSide];
        const float* c = kDealControl[m_nSide];
        float lx, ly;
        hand.GetSlot(0, dwNow, &lx, &ly);
        // Quadratic curve from the start, pulled toward the control point, to slot 0, whichever
        // slot the card belongs to. With an unshifted hand the player's x at t = 0.5 is 0.25 *
        // -160 + 0.5 * 180 + 0.25 * 438 = 159.5.
        const float u = 1.0f - t;
        m_fX = u * u * a.x + 2.0f * t * u * c[0] + t * t * lx;
        m_fY = u * u * a.y + 2.0f * t * u * c[1] + t * t * ly;
        m_fAngle = Mix(a.angle, hand.m_Cards[0].m_fSlotAngle, t);
        break;
    }
    case CARD_SLIDE:
        m_fX = Mix(m_fFromX, sx, t);
        m_fY = Mix(m_fFromY, sy, t);
        m_fAngle = Mix(m_fFromAngle, m_fSlotAngle, t);
        break;
    case CARD_TURN:
        PlaySound(kSoundTurn, &sounds.bTurn);
        PoseTurn(fElapsed);
        break;
    case CARD_COLLECT: {
        PlaySound(kSoundDeal, &sounds.bDeal);
        const SCardPoint& p = kCollectPoint[m_nSide];
        m_fX = Mix(m_fFromX, p.x, t);
        m_fY = Mix(m_fFromY, p.y, t);
        m_fAngle = Mix(m_fFromAngle, p.angle, t);
        break;
    }
    case CARD_REVEAL: {
        const float* p = kRevealPoint[m_nSide];
        m_fX = Mix(m_fFromX, p[0], t);
        m_fY = Mix(m_fFromY, p[1], t);
        break;
    }
    default: break;
    }
}

void CCardSprite::Finish(DWORD dwEnd, CCardHand& hand)
{
    switch (m_nKind) {
    case CARD_DEALT:
        // The hole card stays where it landed, back up.
        if (m_nIndex == 0)
            Start(CARD_REST, dwEnd);
        else
            StartTurn(CARD_SLIDE, dwEnd);
        break;
    case CARD_SLIDE: Start(CARD_REST, dwEnd); break;
    case CARD_TURN: {
        m_nBack = m_nBackBefore ? 0 : 1;
        m_fTurnScale = 1.0f;
        const SHORT nNext = m_nNextKind;
        Start(nNext, dwEnd);
        // The slide and the shift both start at dwEnd, and the slide aims at the moving slot. A
        // turn that leads into a collect leaves the hand in place.
        if (nNext == CARD_SLIDE)
            hand.Shift(dwEnd);
        break;
    }
    case CARD_COLLECT:
        m_nPresent = 0;
        Start(CARD_REST, dwEnd);
        break;
    case CARD_REVEAL: StartTurn(CARD_SLIDE, dwEnd); break;
    default: Start(CARD_REST, dwEnd); break;
    }
}

bool CCardSprite::IsMoving() const
{
    // Slides and the collect flight do not count, though the turn before that flight does.
    return m_nPresent && (m_nKind == CARD_DEALT || m_nKind == CARD_TURN || m_nKind == CARD_REVEAL);
}

void CCardSprite::DrawShadow(float cx, float cy) const
{
    DrawCell(CARD_FACE_CELL, cx, cy + 2.0f, CARD_CELL_SCALE * m_fScale * m_fTurnScale, CARD_CELL_SCALE * m_fScale,
             m_fAngle, kShadowColor);
}

void CCardSprite::DrawBack(float fOffX, float fOffY) const
{
    const float cx = m_fX - fOffX, cy = m_fY - fOffY;
    DrawShadow(cx, cy);
    DrawCell(CARD_BACK_CELL, cx, cy, CARD_CELL_SCALE * m_fScale * m_fTurnScale, CARD_CELL_SCALE * m_fScale, m_fAngle,
             static_cast<DWORD>(m_nAlpha & 0xFF) << 24 | 0xFFFFFF);
}

void CCardSprite::Draw(float fOffX, float fOffY) const
{
    if (m_nId < 1 || m_nId > CARD_COUNT)
        return;
    const float cx = m_fX - fOffX, cy = m_fY - fOffY;
    const DWORD dwColor = static_cast<DWORD>(m_nAlpha & 0xFF) << 24 | 0xFFFFFF;
    DrawShadow(cx, cy);
    DrawCell(CARD_FACE_CELL, cx, cy, CARD_CELL_SCALE * m_fScale * m_fTurnScale, CARD_CELL_SCALE * m_fScale, m_fAngle,
             dwColor);
    const int nRank = CardRank(m_nId), nSuit = CardSuit(m_nId);
    const SFace f{cx, cy, m_fAngle, m_fScale, m_fTurnScale, dwColor};
    const SSheetCell suit = CardSuitCell(nSuit), rank = CardRankCell(nRank, nSuit);
    // The parts at 140/320 and 148/328 degrees are opposite corners; the lower right ones are
    // turned, so the corners read the same upside down.
    f.Part(suit, kCornerSuitScale, 65.3f, 140.0f, true, kCornerSqueeze);
    f.Part(rank, kCornerRankScale, 79.2f, 148.0f, true, kCornerSqueeze);
    f.Part(suit, kCornerSuitScale, 65.3f, 320.0f, false, kCornerSqueeze);
    f.Part(rank, kCornerRankScale, 79.2f, 328.0f, false, kCornerSqueeze);
    if (nRank == 1) {
        f.Part(CardAceCell(nSuit), 1.0f, 0.0f, 0.0f, false, 0.0f);
    } else if (nRank > 10) {
        f.Part(CardPictureCell(nSuit), CARD_CELL_SCALE, 0.0f, 0.0f, false, 0.0f);
    } else {
        for (int n : kRankPips[nRank]) {
            if (n == 0)
                break;
            const SPip& p = kPips[n];
            // Pips below the middle stand on their heads. The small margin keeps those at 90 and
            // 270 degrees upright, where the float cosine may land just off 0.
            const bool bLower = std::cos(p.fDir * kPi / 180.0f) < -0.001f;
            f.Part(suit, kPipScale, p.fDist, p.fDir, bLower, kPartSqueeze);
        }
    }
}

// ---- hand ----

void CCardHand::Reset(int nSide, IDirect3DTexture8* const* ppSheet)
{
    m_nSide = static_cast<SHORT>(nSide);
    m_nCount = 0;
    for (int i = 0; i < HAND_SLOTS; ++i) {
        m_Cards[i].Empty(nSide, i);
        m_Cards[i].m_ppSheet = ppSheet;
    }
    m_bShifting = false;
    m_dwShiftStart = 0;
    m_nShownTotal = 0;
    m_nTotalTarget = 0;
    m_bRolling = false;
    m_dwRollStart = 0;
}

void CCardHand::AddCard(int nId, DWORD dwNow)
{
    if (m_nCount >= HAND_SLOTS)
        return;
    CCardSprite& c = m_Cards[m_nCount];
    c.m_nPresent = 1;
    c.m_nBack = 1;
    c.m_nId = static_cast<SHORT>(nId);
    c.m_nIndex = m_nCount;
    c.m_fTurnRate = CARD_TURN_RATE;
    c.m_nTurns = 1;
    c.m_fX = c.m_fY = 0.0f;
    c.m_fAngle = 0.0f;
    c.m_fTurnScale = 1.0f;
    c.Start(CARD_DEALT, dwNow);
    // Collecting does not lower this count; Reset is what frees the slots for a new deal.
    ++m_nCount;
}

bool CCardHand::CollectOne(DWORD dwNow)
{
    for (int i = HAND_SLOTS - 1; i >= 0; --i) {
        CCardSprite& c = m_Cards[i];
        // A card turning on its way out counts as leaving; picking it again would restart its
        // turn.
        if (!c.m_nPresent || c.m_nKind == CARD_COLLECT || (c.m_nKind == CARD_TURN && c.m_nNextKind == CARD_COLLECT))
            continue;
        c.StartTurn(CARD_COLLECT, dwNow);
        return true;
    }
    return false;
}

void CCardHand::RevealFirst(DWORD dwNow)
{
    CCardSprite& c = m_Cards[0];
    if (c.m_nPresent)
        c.Start(CARD_REVEAL, dwNow);
}

void CCardHand::Shift(DWORD dwNow)
{
    // A request during a shift is dropped, not queued, so cards that finish turning together move
    // the hand by one step of 14.
    if (m_bShifting)
        return;
    m_bShifting = true;
    m_dwShiftStart = dwNow;
}

void CCardHand::GetSlot(int nIndex, DWORD dwNow, float* pfX, float* pfY) const
{
    const CCardSprite& c = m_Cards[nIndex];
    // Halfway through the first shift, at 125 ms, the player's slot 0 is at (431, 345).
    const float t = m_bShifting ? Clamp01(static_cast<float>(dwNow - m_dwShiftStart) / CARD_SHIFT_MS) : 0.0f;
    *pfX = Mix(c.m_fSlotX, c.m_fShiftX, t);
    *pfY = Mix(c.m_fSlotY, c.m_fShiftY, t);
}

void CCardHand::Update(DWORD dwNow, SCardSounds& sounds)
{
    for (CCardSprite& c : m_Cards)
        c.Update(dwNow, *this, sounds);
    // The cards above were posed with t = 1, at the shift target. The target now becomes the slot
    // and t falls back to 0, which is the same place, so nothing jumps. Empty slots move too,
    // ready for later cards.
    if (m_bShifting && static_cast<float>(dwNow - m_dwShiftStart) >= CARD_SHIFT_MS) {
        m_bShifting = false;
        for (CCardSprite& c : m_Cards) {
            c.m_fSlotX = c.m_fShiftX;
            c.m_fSlotY = c.m_fShiftY;
            c.m_fShiftX += CARD_SHIFT * kShiftDir[m_nSide][0];
            c.m_fShiftY += CARD_SHIFT * kShiftDir[m_nSide][1];
        }
    }
}

void CCardHand::UpdateTotal(int nValue, float fFrameMs, DWORD dwNow)
{
    // A new value restarts the delay but leaves the shown total where it had rolled to.
    if (nValue != m_nTotalTarget) {
        m_nTotalTarget = nValue;
        m_bRolling = true;
        m_dwRollStart = dwNow;
    }
    if (!m_bRolling || static_cast<float>(dwNow - m_dwRollStart) < kRollDelayMs)
        return;
    m_nShownTotal = RollToward(m_nShownTotal, m_nTotalTarget, fFrameMs);
    if (m_nShownTotal == m_nTotalTarget)
        m_bRolling = false;
}

bool CCardHand::IsSettled() const
{
    for (const CCardSprite& c : m_Cards)
        if (c.IsMoving())
            return false;
    return true;
}

bool CCardHand::HasCardOnTable() const
{
    for (const CCardSprite& c : m_Cards)
        if (c.m_nPresent)
            return true;
    return false;
}

void CCardHand::Draw(float fOffX, float fOffY) const
{
    // Reset gives all slots one sheet, so binding it once serves the whole hand.
    if (m_Cards[0].m_ppSheet)
        g_TextureCache.SetTexture(0, *m_Cards[0].m_ppSheet);
    SetBlendMode(0x22, 0);
    // Slot order is drawing order: later cards cover earlier ones.
    for (const CCardSprite& c : m_Cards) {
        if (!c.m_nPresent)
            continue;
        if (c.ShowsBack())
            c.DrawBack(fOffX, fOffY);
        else
            c.Draw(fOffX, fOffY);
    }
}
