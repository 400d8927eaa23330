/*
 * Judges five-card hands, turns a rank into a rate or a sound, builds timed action lists, and lays
 * out and draws the button panel. A hand goes through Poker_SortOrder into Poker_EvaluateHand,
 * whose rank indexes the rates in Poker_NextRate. Action lists are appended to an SPokerSteps in
 * time order, then copied by SPokerTimeline::Start, after which the list may go away. Layout has
 * to run before the panel is drawn or its cursor moved, as it sets the sheet pointer and the
 * buttons.
 */
#include "minigame/casino/poker_hand.h"

#include <algorithm>
#include <cmath>

#include "core/input.h"
#include "menu/menu_hooks.h"
#include "minigame/casino/cards.h"
#include "minigame/casino/sprite_number.h"
#include "render/blend_mode.h"
#include "render/sprite.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"

// Indexed by hand rank, so the order must follow the HAND_ constants. The 0 for no pair is what
// loses everything in Poker_NextRate.
const int g_nPokerRates[POKER_RANKS] = {0, 2, 3, 4, 8, 10, 15, 50, 100, 500};

namespace {

constexpr int kSoundHold = 257;
// The poker's cards are the duel's frame scaled up.
constexpr float kPokerCardScale = 1.25f;
constexpr int kCardsY = 215;
constexpr int kCardW = 86;
constexpr int kCardH = 170;
constexpr int kChangeY = 347;
constexpr int kAllHoldY = 381;
// Backward from CHANGE over the cards of slots 0 to 4 to ALLHOLD.
constexpr int kPokerOrder[CPokerPanel::kButtons] = {POKER_BUTTON_CHANGE, 2, 3, 4, 5, 6, POKER_BUTTON_ALLHOLD};

}  // namespace

// ---- hands ----

void Poker_SortOrder(const int* pnIds, int* pnOrder)
{
    // Rank decides first and the id only breaks ties, which holds while ids stay below 64.
    auto key = [pnIds](int i) { return CardRank(pnIds[i]) * 64 + pnIds[i]; };
    for (int i = 0; i < POKER_CARDS; ++i)
        pnOrder[i] = i;
    for (int i = 0; i < POKER_CARDS - 1; ++i) {
        int m = i;
        for (int j = i + 1; j < POKER_CARDS; ++j)
            if (key(pnOrder[j]) < key(pnOrder[m]))
                m = j;
        std::swap(pnOrder[i], pnOrder[m]);
    }
    // Only A-10-J-Q-K passes this check; the rotation then gives 10-J-Q-K-A. Other hands keep an
    // ace in front, so A-2-3-4-5 still reads as a run from 1.
    static constexpr int kAceHigh[POKER_CARDS] = {1, 10, 11, 12, 13};
    for (int i = 0; i < POKER_CARDS; ++i)
        if (CardRank(pnIds[pnOrder[i]]) != kAceHigh[i])
            return;
    std::rotate(pnOrder, pnOrder + 1, pnOrder + POKER_CARDS);
}

int Poker_EvaluateHand(const int* pnIds)
{
    int o[POKER_CARDS];
    Poker_SortOrder(pnIds, o);
    int r[POKER_CARDS], s[POKER_CARDS];
    for (int i = 0; i < POKER_CARDS; ++i) {
        r[i] = CardRank(pnIds[o[i]]);
        s[i] = CardSuit(pnIds[o[i]]);
    }
    // Groups: a pair is 1, three 3, four 7; the first found is A.
    int a = 0, b = 0, nGroupRank = -1;
    // Each card counts the others of its rank. Sorting puts equal ranks side by side, so
    // remembering the last group's rank is enough to record it once. 5-5-9-9-9 gives n = 1 at the
    // first 5 (a = 1), skips the second, then n = 2 at the first 9 (b = 3): a full house.
    for (int i = 0; i < POKER_CARDS; ++i) {
        if (r[i] == nGroupRank)
            continue;
        int n = 0;
        for (int j = 0; j < POKER_CARDS; ++j)
            n += j != i && r[j] == r[i];
        if (n < 1)
            continue;
        const int nCode = n == 1 ? 1 : (n == 2 ? 3 : 7);
        (a == 0 ? a : b) = nCode;
        nGroupRank = r[i];
    }
    const bool bFlush = s[0] == s[1] && s[0] == s[2] && s[0] == s[3] && s[0] == s[4];
    bool bStraight = false;
    // The ace counts low in 1-2-3-4-5 and high only after 10-J-Q-K, the one order Poker_SortOrder
    // rotates. A start above 10 is no straight, so a run cannot wrap past the king.
    if (r[0] <= 9)
        bStraight = r[1] == r[0] + 1 && r[2] == r[0] + 2 && r[3] == r[0] + 3 && r[4] == r[0] + 4;
    else if (r[0] == 10)
        bStraight = r[1] == 11 && r[2] == 12 && r[3] == 13 && r[4] == 1;
    // The tests go from the highest rank down and the first match wins. The full house must come
    // before three of a kind, since a == 3 or b == 3 holds for both.
    if (bFlush && bStraight)
        return r[0] == 10 ? HAND_ROYAL_FLUSH : HAND_STRAIGHT_FLUSH;
    if (a == 7 || b == 7)
        return HAND_FOUR;
    if ((a == 3 && b == 1) || (a == 1 && b == 3))
        return HAND_FULL_HOUSE;
    if (bFlush)
        return HAND_FLUSH;
    if (bStraight)
        return HAND_STRAIGHT;
    if (a == 3 || b == 3)
        return HAND_THREE;
    if (a == 1 && b == 1)
        return HAND_TWO_PAIRS;
    return a == 1 || b == 1 ? HAND_ONE_PAIR : HAND_NO_PAIR;
}

int Poker_NextRate(int nRate, int nRank)
{
    const int nLast = g_nPokerRates[std::clamp(nRank, 0, POKER_RANKS - 1)];
    if (nLast == 0)
        return 0;
    // The product is formed in 64 bits before the cap, so a large rate cannot overflow int: 50
    // times 500 is 25000 and comes out as 9999.
    return static_cast<int>(std::min<long long>(static_cast<long long>(nRate) * nLast, POKER_RATE_LIMIT));
}

int PokerRankSound(int nRank)
{
    if (nRank <= HAND_NO_PAIR)
        return 262;
    return nRank <= HAND_THREE ? 263 : (nRank <= HAND_FULL_HOUSE ? 264 : 265);
}

// ---- timeline ----

void SPokerSteps::Add(int nTime, WORD wCode)
{
    if (nCount >= POKER_TIMELINE_STEPS)
        return;
    steps[nCount++] = SPokerStep{static_cast<WORD>(std::clamp(nTime, 0, 0xFFFF)), wCode};
}

SPokerSteps PokerPauseSteps(int nRestAt)
{
    SPokerSteps s;
    s.Add(100, PT_PAUSE);
    s.Add(nRestAt, PT_REST);
    s.Add(nRestAt + 10, PT_END);
    return s;
}

int AddRedeal(SPokerSteps& s, int t, int n, int h, int nWait, WORD wDeal, WORD wTurn)
{
    // Both loops leave t one interval past the last step, which the -140 and -150 take back, so
    // the times assume n of at least 1. With t = 0, n = 3, h = 2 and nWait = 100 the deals fall at
    // 0, 140 and 280, the pause at 680, the turns at 1030, 1180 and 1330, and the last pause at
    // 1930.
    for (int i = 0; i < n; ++i, t += 140)
        s.Add(t, wDeal);
    t += -140 + 150 * h + nWait;
    s.Add(t, PT_PAUSE);
    t += 350;
    for (int i = 0; i < n; ++i, t += 150)
        s.Add(t, wTurn);
    t += -150 + 600;
    s.Add(t, PT_PAUSE);
    return t;
}

void SPokerTimeline::Start(const SPokerSteps& s, DWORD dwNow)
{
    // Unused entries become PT_END at time 0. An nIndex of 0 makes IsDone false; with an empty
    // list the first Run finishes the timeline at once.
    nCount = std::clamp(s.nCount, 0, POKER_TIMELINE_STEPS);
    for (int i = 0; i < POKER_TIMELINE_STEPS; ++i) {
        wTime[i] = i < nCount ? s.steps[i].wTime : 0;
        wCode[i] = i < nCount ? s.steps[i].wCode : PT_END;
    }
    nIndex = 0;
    dwStart = dwNow;
}

// ---- panels ----

int PokerCursorStep(DWORD dwTrigger)
{
    switch (dwTrigger & KEY_DIRECTIONS) {
    case KEY_UP:
    case KEY_LEFT:
    case KEY_UP | KEY_LEFT:
    case KEY_UP | KEY_RIGHT:
    case KEY_UP | KEY_LEFT | KEY_RIGHT:
    case KEY_UP | KEY_DOWN | KEY_LEFT: return 1;
    case KEY_DOWN:
    case KEY_RIGHT:
    case KEY_DOWN | KEY_LEFT:
    case KEY_DOWN | KEY_RIGHT:
    case KEY_DOWN | KEY_LEFT | KEY_RIGHT:
    case KEY_UP | KEY_DOWN | KEY_RIGHT: return -1;
    default: return 0;
    }
}

bool MovePokerCursor(CButtonPanel& panel, const int* pnOrder, int nCount, DWORD dwTrigger)
{
    const int d = PokerCursorStep(dwTrigger);
    if (d == 0 || nCount <= 0)
        return false;
    // From no button the first step lands on the first (or last) of the order.
    int p = d > 0 ? -1 : 0;
    for (int i = 0; i < nCount; ++i)
        if (pnOrder[i] == panel.m_nHover)
            p = i;
    for (int n = 0; n < nCount; ++n) {
        // Adding nCount before the modulo keeps a step of -1 from going negative: with 7 buttons,
        // 0 - 1 + 7 gives 6.
        p = (p + d + nCount) % nCount;
        if (panel.IsChoosable(pnOrder[p]))
            break;
    }
    panel.m_nHover = pnOrder[p];
    return true;
}

void CPokerPanel::Layout(IDirect3DTexture8* const* ppParts)
{
    m_ppSheet = ppParts;
    m_nCount = kButtons;
    m_wFlags = PANEL_HIDDEN;
    m_nChosen = PANEL_NONE;
    m_nHover = m_nPrevHover = -1;
    m_fElapsed = 0.0f;
    m_nHoverSound = 4;
    m_wFixed = 0;
    for (int i = 0; i < kButtons; ++i) {
        SPanelButton& b = m_Buttons[i];
        b = SPanelButton{};
        b.m_wFlags = BUTTON_SELECTABLE | BUTTON_DISABLED;
        b.m_fScale = 1.0f;
        if (i < kCardButton) {
            const SSheetCell n = PokerButtonCell(i, false), h = PokerButtonCell(i, true);
            b.m_Sprite.Set(0, 0, n.w, n.h, SheetU(n.x), SheetU(n.y), SheetU(n.x + n.w), SheetU(n.y + n.h),
                           0xFFFFFFFF, 0);
            b.m_Hover.Set(0, 0, h.w, h.h, SheetU(h.x), SheetU(h.y), SheetU(h.x + h.w), SheetU(h.y + h.h),
                          0xFFFFFFFF, 0);
            const SHORT y = static_cast<SHORT>(i == POKER_BUTTON_CHANGE ? kChangeY : kAllHoldY);
            b.m_Sprite.SetPos(static_cast<SHORT>(CARD_PANEL_OUT_X), y);
            b.m_Hover.SetPos(static_cast<SHORT>(CARD_PANEL_OUT_X), y);
        } else {
            // Slot j's card: only its hit area counts.
            const int j = i - kCardButton;
            b.m_Sprite.Set(0, 0, kCardW, kCardH, 0, 0, 0, 0, 0, 0);
            b.m_Sprite.SetPos(static_cast<SHORT>(449 - kCardW * j), kCardsY);
            b.m_Hover = b.m_Sprite;
            m_wFixed |= static_cast<WORD>(1u << i);
        }
    }
}

bool CPokerPanel::MoveCursor(DWORD dwTrigger) { return MovePokerCursor(*this, kPokerOrder, kButtons, dwTrigger); }

void CPokerPanel::Draw(const bool* pbHeld) const
{
    // The sheet is reached through a pointer to its slot, so a texture reloaded into that slot is
    // used from the next draw on, and an empty slot draws nothing.
    if ((m_wFlags & PANEL_HIDDEN) || !m_ppSheet || !*m_ppSheet)
        return;
    g_TextureCache.SetTexture(0, *m_ppSheet);
    SetBlendMode(0x22, 0);
    CacheSetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    CacheSetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    for (int i = 0; i < kButtons; ++i) {
        const SPanelButton& b = m_Buttons[i];
        if (!(b.m_wFlags & BUTTON_POINTER_SENSITIVE))
            continue;
        const bool bHover = b.m_byState == BUTTON_STATE_HOVERED && !(b.m_wFlags & BUTTON_DISABLED);
        if (i < kCardButton) {
            SSprite s = bHover ? b.m_Hover : b.m_Sprite;
            s.m_dwDiffuse = (b.m_wFlags & BUTTON_DISABLED) ? PANEL_DISABLED_COLOR : 0xFFFFFFFF;
            s.Draw();
        } else if (bHover) {
            const int j = i - kCardButton;
            const float y = 300.0f - (pbHeld && pbHeld[j] ? CARD_SHIFT : 0.0f);
            DrawCardFrame(480.0f - 80.0f * static_cast<float>(j), y, kPokerCardScale, 0xFFFFFFFF);
        }
    }
}

void DrawCentredCell(const SSheetCell& c, float cx, float cy, float w, float h, float fScale, DWORD dwColour)
{
    SSprite s;
    // The right and bottom edges get what the rounded half leaves over, so an odd size keeps its
    // full width: 75 splits into -38 and 37.
    const SHORT w0 = static_cast<SHORT>(std::lround(w / 2)), h0 = static_cast<SHORT>(std::lround(h / 2));
    s.Set(static_cast<SHORT>(-w0), static_cast<SHORT>(-h0), static_cast<SHORT>(std::lround(w) - w0),
          static_cast<SHORT>(std::lround(h) - h0), SheetU(c.x), SheetU(c.y), SheetU(c.x + c.w), SheetU(c.y + c.h),
          dwColour, 0);
    s.SetPos(static_cast<SHORT>(std::lround(cx)), static_cast<SHORT>(std::lround(cy)));
    s.SetScale(fScale, fScale);
    s.Draw();
}

void DrawCardFrame(float cx, float cy, float fScale, DWORD dwColour)
{
    DrawCentredCell(CARD_FRAME_CELL, cx, cy, CARD_FRAME_CELL.w, CARD_FRAME_CELL.h, fScale, dwColour);
}

void TogglePokerHold(SHORT& nHeld)
{
    // Works only for a flag of 0 or 1, which it swaps.
    nHeld = static_cast<SHORT>(1 - nHeld);
    MenuSoundEffect(kSoundHold);
}
