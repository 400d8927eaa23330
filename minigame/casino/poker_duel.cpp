// The duel's rules, cards, timelines, panels and drawing; its steps and
// talks are in poker_duel_game.cpp.
#include "minigame/casino/poker_duel.h"

#include <algorithm>
#include <cmath>

#include "core/debug_log.h"
#include "menu/menu_hooks.h"
#include "minigame/casino/minigame_frame.h"
#include "minigame/casino/sprite_number.h"
#include "render/blend_mode.h"
#include "render/sprite.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"
#include "ui/window_manager.h"

// Runs a duel's cards from shuffle to result. Step builders return timed codes, StartTimeline
// stores a list of them, and RunTimeline passes each due code to Act, which changes card records.
// UpdateCards then moves the present cards by their kind and start time, and DrawScene paints what
// the records hold. Each side has six records, its own three first and copies of the shared three
// after them, so copying must come before sliding, choosing or sorting. nHeld means kept during a
// change and chosen during selection, and PD_REST clears it.
CPokerDuel g_PokerDuel;

namespace {

constexpr int kSoundFlight = 254;
constexpr int kSoundTurn = 256;
constexpr float kCardScale = 0.8f;
constexpr float kPileX = 320.0f, kPileY = 240.0f;
constexpr float kRaise = 14.0f;
// Three card steps of 81 pixels, so sliding opens exactly the room that the three copied shared
// cards need beside a side's own cards.
constexpr float kSlideOffset = 243.0f;
constexpr float kSlideMs = 300.0f;
constexpr float kFlyInMs = 300.0f;
constexpr float kPanelFadeRate = 1.2f;

// Per side: deal control point and its angle, collect x and row, fly-out
// point, fly-in start and control, fan rows.
struct SSideMotion {
    // The control point bends the flight from the pile. The angle is scaled by 2s(1-s), so the
    // tilt peaks at half this value in mid-flight and is zero at both ends.
    float fControlX, fControlY, fControlAngle;
    float fCollectX, fCollectY;
    float fOutX, fOutY;
    float fInY, fInControlY;
    // One row per fan place; the middle card reaches furthest towards the table's centre, which
    // together with the angles gives the arc.
    float fFanY[POKER_CARDS];
    float fFanAngle0, fFanAngleStep;
};
// Indexed by side: player, opponent, shared. The shared row uses the pile as its control point, so
// those cards fly in a straight line and gather speed. Its fly and fan values stay zero because
// the fly steps go through the player's and the opponent's records.
constexpr SSideMotion kSides[3] = {
    {100, 300, 40, 720, 412, 242, 580, 580, 500, {412, 406, 404, 406, 412}, 8, -4},
    {540, 180, -40, -80, 68, 396, -100, -100, -20, {68, 74, 76, 74, 68}, -8, 4},
    {kPileX, kPileY, -10, -100, 0, 0, 0, 0, 0, {}, 0, 0},
};

float Mix(float a, float b, float t) { return a + (b - a) * t; }
float Clamp01(float t) { return std::clamp(t, 0.0f, 1.0f); }

// Records 3 to 5 of a side start off the 640-pixel screen. The player's own cards stand at 203,
// 122 and 41 and record 3 at -40; after the slide of 243, record 3 stands at 203 and record 0 at
// 446. The opponent's row mirrors this to the right.
void SlotOf(int nSide, int u, float* px, float* py)
{
    switch (nSide) {
    case DUEL_PLAYER:
        *px = 203.0f - 81.0f * static_cast<float>(u);
        *py = 412.0f;
        break;
    case DUEL_OPPONENT:
        *px = 437.0f + 81.0f * static_cast<float>(u);
        *py = 68.0f;
        break;
    default:
        *px = 140.0f - 40.0f * static_cast<float>(u);
        *py = 216.0f + 18.0f * static_cast<float>(u);
        break;
    }
}

// The ids of the five records other than nOut of six.
void TrialIds(const int* pnSix, int nOut, int* pnFive)
{
    int n = 0;
    for (int i = 0; i < DUEL_SELECTION; ++i)
        if (i != nOut)
            pnFive[n++] = pnSix[i];
}

// pnRanks[k] is the rank of the hand that remains when card k is left out, so a high value means
// card k is not needed. The hold and the final choice both read it this way.
void TrialRanks(const int* pnSix, int* pnRanks)
{
    for (int k = 0; k < DUEL_SELECTION; ++k) {
        int five[POKER_CARDS];
        TrialIds(pnSix, k, five);
        pnRanks[k] = Poker_EvaluateHand(five);
    }
}

// Latches the flag so that a motion updated on every pass, or shared by several cards, sounds once
// until ClearSounds resets it.
int PlayOnce(int nSound, bool& bPlayed)
{
    if (!bPlayed) {
        bPlayed = true;
        MenuSoundEffect(nSound, true);
    }
    return 0;
}

// The fade takes about 213 units of m_fElapsed: at 100 an opening panel has alpha 120 and a
// closing one 135.
int PanelAlpha(const CCardPanel& p)
{
    if (p.m_wFlags & PANEL_OPENING)
        return static_cast<int>(std::min(255.0f, kPanelFadeRate * p.m_fElapsed));
    if (p.m_wFlags & PANEL_CLOSING)
        return 255 - static_cast<int>(std::min(255.0f, kPanelFadeRate * p.m_fElapsed));
    return 255;
}

// Buttons that fade where they stand: all fixed, cancel allowed.
void LayoutFixed(CCardPanel& p, int nButtons)
{
    // The panel starts hidden and its buttons disabled, so whoever shows it must also enable them.
    p.m_nCount = nButtons;
    p.m_wFlags = PANEL_HIDDEN | PANEL_CANCEL;
    p.m_nChosen = PANEL_NONE;
    p.m_nHover = p.m_nPrevHover = -1;
    p.m_fElapsed = 0.0f;
    p.m_nHoverSound = 4;
    // One bit per button from bit 0; seven buttons give 127.
    p.m_wFixed = static_cast<WORD>((1u << nButtons) - 1);
    for (int i = 0; i < nButtons; ++i) {
        p.m_Buttons[i] = SPanelButton{};
        p.m_Buttons[i].m_wFlags = BUTTON_SELECTABLE | BUTTON_DISABLED;
        p.m_Buttons[i].m_fScale = 1.0f;
    }
}

void SetHitArea(SPanelButton& b, int x, int y, int w, int h)
{
    b.m_Sprite.Set(0, 0, static_cast<SHORT>(w), static_cast<SHORT>(h), 0, 0, 0, 0, 0, 0);
    b.m_Sprite.SetPos(static_cast<SHORT>(x), static_cast<SHORT>(y));
    // The hover sprite is a copy, so the area does not move or grow when the pointer is over it.
    b.m_Hover = b.m_Sprite;
}

bool Shown(const CCardPanel& p) { return !(p.m_wFlags & PANEL_HIDDEN); }

bool Hovered(const SPanelButton& b)
{
    return (b.m_wFlags & BUTTON_POINTER_SENSITIVE) && b.m_byState == BUTTON_STATE_HOVERED;
}

void BindLinear(IDirect3DTexture8* pSheet)
{
    g_TextureCache.SetTexture(0, pSheet);
    SetBlendMode(0x22, 0);
    CacheSetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    CacheSetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
}

// The frame of a hovered card by its top-left corner.
void DrawFrameAt(float x, float y, DWORD dwColour)
{
    DrawSheetCell(CARD_FRAME_CELL, x, y, CARD_FRAME_CELL.w, CARD_FRAME_CELL.h, dwColour);
}

const char* const kSheets[DUEL_SHEETS] = {CARD_SHEET,         DUEL_TABLE_SHEET, POKER_PARTS_SHEET,
                                          POKER_NAMES_SHEET, BANNER_SHEET,     ROUND_SHEET};
// Result labels: the round's winner, its loser, both at a draw.
constexpr int kLabelRows[3] = {BANNER_WIN, BANNER_LOSE, BANNER_DRAW};

}  // namespace

// ---- timelines ----

SPokerSteps DuelDealSteps()
{
    // The two sides take turns, the player at 100, 380 and 660 ms and the opponent 140 ms after
    // each. The last of these flights lasts 540 ms and ends at 1340, well before the shared cards
    // leave the pile.
    SPokerSteps s;
    for (int i = 0; i < DUEL_OWN; ++i) {
        s.Add(100 + 280 * i, PD_DEAL_PLAYER);
        s.Add(240 + 280 * i, PD_DEAL_OPPONENT);
    }
    // One flight flag serves all cards, so it has to be cleared here or the shared cards would fly
    // silently.
    s.Add(1700, PT_CLEAR_SOUNDS);
    s.Add(1701, PD_DEAL_SHARED);
    for (int i = 0; i < DUEL_OWN; ++i)
        s.Add(2601 + 140 * i, PD_TURN_SHARED);
    // Turn sounds are latched by card index, which the shared and the player's cards have in
    // common; without this step the player's turns would be silent.
    s.Add(3781, PT_CLEAR_SOUNDS);
    for (int i = 0; i < DUEL_OWN; ++i)
        s.Add(3782 + 140 * i, PD_TURN_PLAYER);
    s.Add(4782, PD_REST);
    s.Add(4783, PT_END);
    return s;
}

SPokerSteps DuelPlayerChangeSteps(int nHeld)
{
    // With all three held there is nothing to exchange, and a plain pause takes the place of the
    // change.
    const int h = std::clamp(nHeld, 0, DUEL_OWN);
    if (h == DUEL_OWN)
        return PokerPauseSteps(600);
    SPokerSteps s;
    const int n = DUEL_OWN - h;
    // The cards to change turn face down, go, and the new ones come and turn up.
    s.Add(100, PD_UNTURN);
    // For one held card the turns fall at 240 and 380 and the collect at 880, which is 500 ms
    // after the last turn. The loop leaves t one step too far, hence the -140.
    int t = 240;
    for (int i = 0; i < n; ++i, t += 140)
        s.Add(t, PD_TURN_PLAYER);
    t += -140 + 500;
    s.Add(t, PD_COLLECT_PLAYER);
    // The slowest collected card needs 380 ms, so by now its record is empty and DealOne can fill
    // it. Clearing the latches lets the new cards be heard.
    s.Add(t + 400, PT_CLEAR_SOUNDS);
    t = AddRedeal(s, t + 410, n, h, 400, PD_DEAL_PLAYER, PD_TURN_PLAYER);
    s.Add(t + 10, PD_REST);
    s.Add(t + 20, PT_END);
    return s;
}

// The opponent's cards stay face down, so there are no turning steps as in the player's change.
SPokerSteps DuelOpponentChangeSteps(int nHeld)
{
    SPokerSteps s;
    const int j = std::clamp(nHeld, 0, DUEL_OWN);
    int t;
    if (j == DUEL_OWN) {
        s.Add(100, PT_PAUSE);
        t = 1100;
    } else {
        s.Add(10, PD_UNTURN);
        s.Add(600, PD_COLLECT_OPPONENT);
        s.Add(1240, PT_CLEAR_SOUNDS);
        t = 1250;
        for (int i = 0; i < DUEL_OWN - j; ++i, t += 140)
            s.Add(t, PD_DEAL_OPPONENT);
        // Goes back to the last deal and adds a wait that grows by 150 ms per held card. With one
        // held, the deals are at 1250 and 1390 and the pause at 1940.
        t += -140 + 150 * j + 400;
        s.Add(t, PT_PAUSE);
        t += 500;
    }
    // The shared cards join both sides, and both slide over.
    s.Add(t, PD_REST);
    // The copies must be present before the slide: UpdateCard skips absent records, so their slots
    // would not be moved with the others.
    s.Add(t + 10, PD_COPY_SHARED);
    s.Add(t + 20, PD_SLIDE);
    // The slide takes 300 ms; resting earlier would snap the cards back, since the slots move when
    // the slide ends.
    s.Add(t + 620, PD_REST);
    s.Add(t + 630, PT_END);
    return s;
}

SPokerSteps DuelRevealSteps()
{
    SPokerSteps s;
    s.Add(100, PD_UNTURN);
    for (int i = 0; i < DUEL_SELECTION; ++i)
        s.Add(101 + 50 * i, PD_FLY_OUT);
    // The last card leaves at 351 and is out by about 601, so the records change their cards while
    // nothing is on screen.
    s.Add(1151, PD_SORT);
    // Flying out marks a card as turned and the fly-in looks for unturned ones, so the marks have
    // to be cleared in between.
    s.Add(1152, PD_UNTURN);
    for (int i = 0; i < POKER_CARDS; ++i)
        s.Add(1153 + 50 * i, PD_FLY_IN);
    s.Add(2153, PT_END);
    return s;
}

SPokerSteps DuelCollectSteps()
{
    SPokerSteps s;
    s.Add(100, PD_COLLECT_ALL);
    s.Add(1100, PT_END);
    return s;
}

// ---- rules ----

int PokerDuelHoldMask(const int* R)
{
    // R holds the ranks with each card left out, own cards at 0 to 2 and shared at 3 to 5; the
    // result has bit i set to hold own card i. b is the first index reaching the best rank r, so
    // ties favour dropping an own card.
    int r = R[0], b = 0;
    for (int k = 1; k < DUEL_SELECTION; ++k)
        if (R[k] > r) {
            r = R[k];
            b = k;
        }
    constexpr int c0 = 1, c1 = 2, c2 = 4, kAll = 7;
    if (r == HAND_NO_PAIR)
        return 0;
    // Either the hand is too strong to break, or the best rank needs a shared card left out, which
    // means all three own cards take part in it.
    if (r >= HAND_FOUR || b >= DUEL_OWN)
        return kAll;
    // Own card b is the one the straight or better does without; b = 1 gives 7 & ~2 = 5, holding
    // cards 0 and 2.
    if (r >= HAND_STRAIGHT)
        return kAll & ~(1 << b);
    // A card whose leaving-out keeps the best rank does not count.
    if (b == 0) {
        // Leaving out any own card keeps the rank, so the pair or three lies in the shared cards
        // and all own cards may be changed.
        if ((r == HAND_ONE_PAIR || r == HAND_THREE) && R[1] == r && R[2] == r)
            return 0;
        if (R[1] == r)
            return c2;
        return R[2] == r ? c1 : c1 | c2;
    }
    // With own K, 7, 2 and shared K, 9, 4, leaving out the king loses the pair while leaving out 7
    // or 2 keeps it. So b is 1, R[2] equals r, and the king alone is held.
    if (b == 1)
        return R[2] == r ? c0 : c0 | c2;
    return c0 | c1;
}

// The strict comparison keeps the lowest index on a tie: ranks 1, 2, 2, 0, 0, 0 give 1.
int PokerDuelBestTrial(const int* pnRanks)
{
    int b = 0;
    for (int k = 1; k < DUEL_SELECTION; ++k)
        if (pnRanks[k] > pnRanks[b])
            b = k;
    return b;
}

// Compares ranks alone; two hands of the same rank draw whatever their cards are.
SHORT PokerDuel_CompareHands(int nRankA, int nRankB)
{
    if (nRankA > nRankB)
        return DUEL_PLAYER_WON;
    return nRankA < nRankB ? DUEL_OPPONENT_WON : DUEL_DRAWN;
}

int PokerDuelStars(int nStars, SHORT nResult, bool bRaise)
{
    const int d = nResult == DUEL_PLAYER_WON ? 1 : (nResult == DUEL_OPPONENT_WON ? -1 : 0);
    // Each step is clamped on its own. From one star, a raised loss goes to 0 and stays there; a
    // draw has d = 0 and changes nothing even when raised.
    nStars = std::clamp(nStars + d, 0, DUEL_STARS);
    if (bRaise)
        nStars = std::clamp(nStars + d, 0, DUEL_STARS);
    return nStars;
}

// Wants exactly five records with nHeld equal to 1. Fewer or more give HAND_NO_PAIR, and the test
// for a sixth comes before the write so that five[] cannot overflow.
int PokerDuel_EvaluateSelection(const SDuelCard* pRecords)
{
    int five[POKER_CARDS], n = 0;
    for (int i = 0; i < DUEL_SELECTION; ++i)
        if (pRecords[i].nHeld == 1) {
            if (n == POKER_CARDS)
                return HAND_NO_PAIR;
            five[n++] = pRecords[i].c.m_nId;
        }
    return n == POKER_CARDS ? Poker_EvaluateHand(five) : HAND_NO_PAIR;
}

// ---- the table ----

void CPokerDuel::SetStepTimer() { m_dwStepTimer = MiniGameNow(); }

DWORD CPokerDuel::StepMs() const { return MiniGameNow() - m_dwStepTimer; }

void CPokerDuel::LoadTextures() { LoadMiniGameSheets(kSheets, m_pSheets, DUEL_SHEETS); }

void CPokerDuel::Reset()
{
    m_nJudgeShow = 0;
    m_bRaise = m_bFold = false;
    m_nState = m_nNextState = m_nReturnState = 0;
    m_nStars = DUEL_START_STARS;
    m_bNoRoundLost = m_bGiveUpTalk = m_bRaiseOnTalk = m_bRaiseOffTalk = true;
    m_nResult = DUEL_DRAWN;
    m_nPlayerRank = m_nOpponentRank = 0;
    LoadTextures();
    ResetDeck();
    // The panels get the addresses of the sheet slots, not the textures, so they draw whatever
    // texture a slot holds at that moment.
    m_Panel.Layout(&m_pSheets[DUEL_SHEET_STARS], &m_pSheets[DUEL_SHEET_PARTS]);
    m_SelectPanel.Layout(&m_pSheets[DUEL_SHEET_PARTS]);
    SetStepTimer();
}

void CPokerDuel::ShuffleDeck() { m_Deck.Shuffle(); }

// Leaves the id, side, index and slot position alone, so a dealt card can be reset without losing
// its place. The card ends up absent and face down.
void CPokerDuel::ResetCard(SDuelCard& r) const
{
    CCardSprite& c = r.c;
    c.m_nKind = c.m_nNextKind = DUEL_CARD_REST;
    c.m_nPresent = 0;
    c.m_nBack = c.m_nBackBefore = 1;
    c.m_nTurns = 1;
    c.m_fX = c.m_fY = 0.0f;
    c.m_fAngle = 0.0f;
    c.m_fTurnRate = 0.0f;
    c.m_fScale = kCardScale;
    c.m_nAlpha = 255;
    c.m_fTurnScale = 1.0f;
    c.m_fTurnAngle = 0.0f;
    c.m_ppSheet = &m_pSheets[DUEL_SHEET_CARDS];
    r.nHeld = r.nTurned = r.nDeckPos = 0;
}

void CPokerDuel::PlaceCard(SDuelCard& r, int nId, int nDeckPos)
{
    // The reset has to come first, as it clears the presence flag, the deck position and the turn
    // rate that are set below.
    ResetCard(r);
    r.c.m_nPresent = 1;
    r.c.m_nId = static_cast<SHORT>(nId);
    r.nDeckPos = static_cast<SHORT>(nDeckPos);
    r.c.m_fTurnRate = CARD_TURN_RATE;
    r.c.Start(DUEL_CARD_DEALT, MiniGameNow());
}

void CPokerDuel::ResetDeck()
{
    m_Deck.Reset();
    // -1 marks an unused entry, and m_nRestoreLast is the index of the newest one, so -1 there
    // means an empty list.
    std::fill(std::begin(m_nRestore), std::end(m_nRestore), static_cast<SHORT>(-1));
    m_nRestoreLast = -1;
    ShuffleDeck();
    m_Deck.m_wDealt = 0;
    m_Timeline.nIndex = 0;
    m_Timeline.nCount = 0;
    m_Timeline.dwStart = MiniGameNow();
    auto place = [this](SDuelCard& r, int nSide, int u) {
        ResetCard(r);
        r.c.m_nSide = static_cast<SHORT>(nSide);
        r.c.m_nIndex = static_cast<SHORT>(u);
        // Slots are worked out anew because a slide or a fly-in overwrites them in the last round.
        SlotOf(nSide, u, &r.c.m_fSlotX, &r.c.m_fSlotY);
        r.c.m_fX = r.c.m_fSlotX;
        r.c.m_fY = r.c.m_fSlotY;
        r.c.m_fSlotAngle = 0.0f;
    };
    for (int u = 0; u < DUEL_SELECTION; ++u) {
        place(m_Player[u], DUEL_PLAYER, u);
        place(m_Opponent[u], DUEL_OPPONENT, u);
    }
    for (int u = 0; u < DUEL_OWN; ++u)
        place(m_Shared[u], DUEL_SHARED, u);
    ResetCard(m_Pile);
    m_Pile.c.m_nSide = DUEL_SHARED;
    m_Pile.c.m_nPresent = 1;
    m_Pile.c.m_fX = m_Pile.c.m_fSlotX = kPileX;
    m_Pile.c.m_fY = m_Pile.c.m_fSlotY = kPileY;
    // This kind has no case in UpdateCard, and UpdateCards does not visit the pile, so it stays
    // put.
    m_Pile.c.m_nKind = DUEL_CARD_STAYS;
    m_bCheatArmed = false;
    m_nCandidates = 0;
}

void CPokerDuel::AppendRestore(int nPos)
{
    // A full list keeps what it has.
    if (m_nRestoreLast + 1 >= DUEL_RESTORE_MAX || nPos < 0 || nPos >= CARD_COUNT)
        return;
    m_nRestore[++m_nRestoreLast] = static_cast<SHORT>(nPos);
}

// A position may be listed twice, as a shared card and its copies carry the same one; setting the
// flag again changes nothing.
void CPokerDuel::RestoreDiscards()
{
    for (int i = 0; i <= m_nRestoreLast && i < DUEL_RESTORE_MAX; ++i) {
        const int p = m_nRestore[i];
        if (p >= 0 && p < CARD_COUNT)
            m_Deck.m_Cards[p].m_nPresent = 1;
        m_nRestore[i] = -1;
    }
    m_nRestoreLast = -1;
}

// May put a card of a wanted rank on top of the deck just before the opponent draws. A success
// disarms it, so at most one swap follows each DecideHold, while a failed roll leaves it armed for
// the next card.
void CPokerDuel::Cheat()
{
    if (m_nCheatLevel <= 0 || !m_bCheatArmed || m_nCandidates <= 0)
        return;
    const int nWanted = m_nCandidate[CasinoRand() % m_nCandidates];
    // The chance is in tenths: level 3 succeeds on rolls 0 to 2, or 0 to 3 when the wanted rank
    // index is 10.
    const int nChance = m_nCheatLevel + (nWanted == 10 ? 1 : 0);
    int nFound = -1;
    // Searches from the far end and accepts present records, so cards already dealt are passed
    // over.
    for (int i = CARD_COUNT - 1; i >= 0; --i) {
        const SDeckCard& k = m_Deck.m_Cards[i];
        if (k.m_nPresent && (k.m_nId - 1) % 13 == nWanted) {
            nFound = i;
            break;
        }
    }
    const int nAt = m_Deck.m_wDealt;
    // The roll comes last, so no random number is used when there is no such card or it is already
    // next.
    if (nFound < 0 || nFound == nAt || CasinoRand() % 10 >= nChance)
        return;
    // The ids change places but the presence flags stay with their positions, so dealing still
    // counts down the deck correctly.
    std::swap(m_Deck.m_Cards[nAt].m_nId, m_Deck.m_Cards[nFound].m_nId);
    m_bCheatArmed = false;
}

// Needs m_wDealt below CARD_COUNT, which Deal ensures. The card goes to the first record that is
// neither held nor present, or to the last one if none is free.
void CPokerDuel::DealOne(SDuelCard* pSlots, int nSlots)
{
    const int nAt = m_Deck.m_wDealt;
    SDeckCard& k = m_Deck.m_Cards[nAt];
    k.m_nPresent = 0;
    int u = nSlots - 1;
    for (int i = 0; i < nSlots; ++i)
        if (!pSlots[i].nHeld && !pSlots[i].c.m_nPresent) {
            u = i;
            break;
        }
    PlaceCard(pSlots[u], k.m_nId, nAt);
    ++m_Deck.m_wDealt;
}

void CPokerDuel::Deal(int nSide)
{
    const int nCards = nSide == DUEL_SHARED ? DUEL_OWN : 1;
    for (int n = 0; n < nCards; ++n) {
        // A spent deck is shuffled anew before anything reads its next record.
        if (m_Deck.m_wDealt >= CARD_COUNT) {
            m_Deck.m_wDealt = 0;
            ShuffleDeck();
        }
        // Must run before DealOne, since it changes the very record that DealOne reads next.
        if (nSide == DUEL_OPPONENT)
            Cheat();
        DealOne(nSide == DUEL_PLAYER ? m_Player : (nSide == DUEL_OPPONENT ? m_Opponent : m_Shared), DUEL_OWN);
    }
}

void CPokerDuel::DecideHold()
{
    // Own cards go first so that bits 0 to 2 of the mask match m_Opponent[0] to [2].
    int six[DUEL_SELECTION], R[DUEL_SELECTION];
    for (int i = 0; i < DUEL_OWN; ++i) {
        six[i] = m_Opponent[i].c.m_nId;
        six[DUEL_OWN + i] = m_Shared[i].c.m_nId;
    }
    TrialRanks(six, R);
    const int nMask = PokerDuelHoldMask(R);
    m_nCandidates = 0;
    // Collects each rank once. Ids 1 and 14 both give 0, so the second of them is dropped, as is
    // an id out of range or one that finds the list full.
    auto add = [this](int nId) {
        const SHORT r = static_cast<SHORT>((nId - 1) % 13);
        if (nId < 1 || nId > CARD_COUNT || m_nCandidates >= DUEL_CANDIDATES ||
            std::find(m_nCandidate, m_nCandidate + m_nCandidates, r) != m_nCandidate + m_nCandidates)
            return;
        m_nCandidate[m_nCandidates++] = r;
    };
    for (int i = 0; i < DUEL_OWN; ++i) {
        m_Opponent[i].nHeld = (nMask >> i) & 1 ? 1 : 0;
        if (m_Opponent[i].nHeld)
            add(m_Opponent[i].c.m_nId);
    }
    for (const SDuelCard& r : m_Shared)
        add(r.c.m_nId);
    m_bCheatArmed = m_nCheatLevel > 0;
}

// Reads records 3 to 5 as the shared cards, so PD_COPY_SHARED must have run. It leaves five
// records held and one not, the form that PokerDuel_EvaluateSelection and SortSelection expect.
void CPokerDuel::ChooseBestFive()
{
    int six[DUEL_SELECTION], R[DUEL_SELECTION];
    for (int i = 0; i < DUEL_SELECTION; ++i)
        six[i] = m_Opponent[i].c.m_nId;
    TrialRanks(six, R);
    const int nOut = PokerDuelBestTrial(R);
    for (int i = 0; i < DUEL_SELECTION; ++i)
        m_Opponent[i].nHeld = i == nOut ? 0 : 1;
}

void CPokerDuel::SortSelection(SDuelCard* pRecords)
{
    SDuelCard* r = pRecords;
    // Brings the left-out card to record 5 so that the first five are the hand. If record 5 is
    // already the one left out, nothing is swapped.
    for (int i = 0; i < DUEL_SELECTION - 1; ++i)
        if (!r[i].nHeld) {
            std::swap(r[i].c.m_nId, r[5].c.m_nId);
            // The alpha goes with the card because the shared copies are drawn paler; position and
            // motion remain with the record.
            std::swap(r[i].c.m_nAlpha, r[5].c.m_nAlpha);
            break;
        }
    int ids[POKER_CARDS], alphas[POKER_CARDS], order[POKER_CARDS];
    for (int i = 0; i < POKER_CARDS; ++i) {
        ids[i] = r[i].c.m_nId;
        alphas[i] = r[i].c.m_nAlpha;
    }
    Poker_SortOrder(ids, order);
    for (int i = 0; i < POKER_CARDS; ++i) {
        // Reads from the copied arrays, as writing in place would overwrite cards still to be
        // moved. order[0] = 2 puts the old third card first.
        r[i].c.m_nId = static_cast<SHORT>(ids[order[i]]);
        r[i].c.m_nAlpha = alphas[order[i]];
        r[i].nHeld = 1;
    }
    r[5].nHeld = 0;
}

int CPokerDuel::HeldCount(const SDuelCard* pRecords, int nCount) const
{
    int n = 0;
    for (int i = 0; i < nCount; ++i)
        n += pRecords[i].nHeld ? 1 : 0;
    return n;
}

// ---- timeline ----

void CPokerDuel::ClearSounds()
{
    m_bFlightSound = false;
    std::fill(std::begin(m_bTurnSound), std::end(m_bTurnSound), false);
}

void CPokerDuel::StartTimeline(const SPokerSteps& s)
{
    m_Timeline.Start(s, MiniGameNow());
    // Latches left by the previous timeline would otherwise mute the first sounds of this one.
    ClearSounds();
}

void CPokerDuel::RunTimeline()
{
    // One time is taken for the whole pass, so cards started by steps due together move in step.
    const DWORD dwNow = MiniGameNow();
    m_Timeline.Run(dwNow, [this, dwNow](WORD wCode) { return Act(wCode, dwNow); });
}

bool CPokerDuel::Act(WORD wCode, DWORD dwNow)
{
    // Unless bHeldToo is set, held cards stay where they are; absent records are skipped, as there
    // is nothing to fly away.
    auto collect = [dwNow](SDuelCard* p, int n, bool bHeldToo) {
        for (int i = 0; i < n; ++i)
            if (p[i].c.m_nPresent && (bHeldToo || !p[i].nHeld))
                p[i].c.Start(DUEL_CARD_COLLECTED, dwNow);
    };
    // The first record of n that the test lets through, else the last.
    auto first = [](SDuelCard* p, int n, auto pass) -> SDuelCard& {
        for (int i = 0; i < n; ++i)
            if (pass(p[i]))
                return p[i];
        return p[n - 1];
    };
    auto turn = [dwNow](SDuelCard& r) { r.c.StartTurn(DUEL_CARD_STAYS, dwNow); };
    // nTurned is set when a turn finishes, so the kind must be tested too, or a step coming 140 ms
    // later could pick a card that is still turning.
    auto turnable = [](const SDuelCard& r) { return !r.nHeld && !r.nTurned && r.c.m_nKind != DUEL_CARD_TURNING; };
    auto both = [this](auto fn) {
        for (SDuelCard* side : {m_Player, m_Opponent})
            for (int i = 0; i < DUEL_SELECTION; ++i)
                fn(side[i]);
    };
    switch (wCode) {
    case PT_PAUSE:
    case PT_END: return true;
    case PT_CLEAR_SOUNDS: ClearSounds(); return true;
    case PD_COLLECT_PLAYER: collect(m_Player, DUEL_OWN, false); return true;
    case PD_COLLECT_OPPONENT: collect(m_Opponent, DUEL_OWN, false); return true;
    case PD_COLLECT_ALL:
        collect(m_Player, POKER_CARDS, true);
        collect(m_Opponent, POKER_CARDS, true);
        collect(m_Shared, DUEL_OWN, true);
        return true;
    case PD_DEAL_PLAYER: Deal(DUEL_PLAYER); return true;
    case PD_DEAL_OPPONENT: Deal(DUEL_OPPONENT); return true;
    case PD_DEAL_SHARED: Deal(DUEL_SHARED); return true;
    case PD_TURN_PLAYER: turn(first(m_Player, DUEL_OWN, turnable)); return true;
    case PD_TURN_SHARED: turn(first(m_Shared, DUEL_OWN, turnable)); return true;
    case PD_SORT:
        SortSelection(m_Player);
        SortSelection(m_Opponent);
        return true;
    case PD_REST:
        // Covers all six records of both sides and drops every hold, so anything that needs nHeld
        // must read it before this step.
        both([dwNow](SDuelCard& r) {
            r.nHeld = 0;
            r.c.Start(DUEL_CARD_REST, dwNow);
        });
        return true;
    case PD_SLIDE: both([dwNow](SDuelCard& r) { r.c.Start(DUEL_CARD_SLIDE, dwNow); }); return true;
    case PD_UNTURN:
        both([dwNow](SDuelCard& r) {
            r.nTurned = 0;
            r.c.m_dwStart = dwNow;
        });
        return true;
    case PD_FLY_OUT:
        // Each step sends one card per side, and the kind test passes over cards still on their
        // way.
        for (SDuelCard* side : {m_Player, m_Opponent})
            first(side, DUEL_SELECTION, [](const SDuelCard& r) {
                return !r.nTurned && r.c.m_nKind != DUEL_CARD_FLYING_OUT;
            }).c.Start(DUEL_CARD_FLYING_OUT, dwNow);
        return true;
    case PD_FLY_IN:
        for (SDuelCard* side : {m_Player, m_Opponent}) {
            SDuelCard& r = first(side, POKER_CARDS, [](const SDuelCard& r) {
                return !r.nTurned && r.c.m_nKind != DUEL_CARD_FLYING_IN;
            });
            // Cards come back face up, which is how the opponent's hand is revealed.
            r.c.m_nBack = 0;
            r.c.Start(DUEL_CARD_FLYING_IN, dwNow);
        }
        return true;
    case PD_COPY_SHARED:
        for (SDuelCard* side : {m_Player, m_Opponent})
            for (int i = 0; i < DUEL_OWN; ++i) {
                // The shared originals stay on the table; the copies fill records 3 to 5 face up
                // at alpha 180, which tells them from the side's own cards.
                SDuelCard& r = side[DUEL_OWN + i];
                const SDuelCard& s = m_Shared[i];
                r.c.m_nPresent = 1;
                r.c.m_nBack = r.c.m_nBackBefore = 0;
                r.c.m_nId = s.c.m_nId;
                r.nDeckPos = s.nDeckPos;
                r.c.m_nAlpha = 180;
                r.c.m_fTurnScale = 1.0f;
                r.c.m_fX = r.c.m_fSlotX;
                r.c.m_fY = r.c.m_fSlotY;
            }
        return true;
    default: return false;
    }
}

// ---- motion ----

void CPokerDuel::UpdateCard(SDuelCard& r)
{
    CCardSprite& c = r.c;
    if (!c.m_nPresent)
        return;
    const DWORD dwNow = MiniGameNow();
    // The signed cast turns a start time slightly ahead of dwNow into a negative number, which
    // becomes 0; as an unsigned value it would be huge and end the motion at once.
    const float t = std::max(0.0f, static_cast<float>(static_cast<int>(dwNow - c.m_dwStart)));
    const int nSide = std::clamp<int>(c.m_nSide, 0, 2);
    const SSideMotion& m = kSides[nSide];
    const int u = std::clamp<int>(c.m_nIndex, 0, DUEL_SELECTION - 1);
    const float fu = static_cast<float>(u);
    switch (c.m_nKind) {
    case DUEL_CARD_REST: {
        c.m_fX = c.m_fSlotX;
        c.m_fY = c.m_fSlotY;
        c.m_fAngle = c.m_fSlotAngle;
        const bool bRaised = m_nState == PD_STATE_HOLD || m_nState == PD_STATE_SELECT || m_nState == PD_STATE_REVEAL;
        // Held cards move 14 pixels towards the table's centre: the player's go from 412 up to
        // 398, the opponent's from 68 down to 82.
        if (bRaised && r.nHeld && nSide != DUEL_SHARED)
            c.m_fY += nSide == DUEL_PLAYER ? -kRaise : kRaise;
        break;
    }
    case DUEL_CARD_DEALT: {
        PlayOnce(kSoundFlight, m_bFlightSound);
        // Higher slots fly faster, 620 ms for slot 0 and 540 for slot 2. The path is a quadratic
        // curve: halfway, player slot 0 is at x = 80 + 50 + 50.75 = 180.75 and y = 60 + 150 + 103
        // = 313.
        const float s = Clamp01(t / (620.0f - 40.0f * fu)), q = 1.0f - s;
        c.m_fX = q * q * kPileX + 2.0f * s * q * m.fControlX + s * s * c.m_fSlotX;
        c.m_fY = q * q * kPileY + 2.0f * s * q * m.fControlY + s * s * c.m_fSlotY;
        c.m_fAngle = 2.0f * s * q * m.fControlAngle;
        if (s >= 1.0f) {
            c.m_fAngle = 0.0f;
            c.Start(DUEL_CARD_STAYS, dwNow);
        }
        break;
    }
    case DUEL_CARD_SLIDE: {
        const float s = Clamp01(t / kSlideMs);
        const float d = nSide == DUEL_PLAYER ? kSlideOffset : -kSlideOffset;
        c.m_fX = c.m_fSlotX + d * s;
        c.m_fY = c.m_fSlotY;
        c.m_fAngle = Mix(c.m_fSlotAngle, 0.0f, s);
        if (s >= 1.0f) {
            // The slot itself moves, so the resting card stays where it arrived. A second slide
            // would add the offset again, until ResetDeck restores the slots.
            c.m_fSlotX += d;
            c.m_fSlotAngle = 0.0f;
            c.Start(DUEL_CARD_REST, dwNow);
        }
        break;
    }
    case DUEL_CARD_TURNING: {
        // A reset card has rate 0, which would end the turn immediately, so the standard rate is
        // put in.
        if (c.m_fTurnRate <= 0.0f)
            c.m_fTurnRate = CARD_TURN_RATE;
        c.PoseTurn(t);
        if (c.m_fTurnAngle >= 90.0f)
            PlayOnce(kSoundTurn, m_bTurnSound[u]);
        if (t >= 360.0f * static_cast<float>(std::max<SHORT>(c.m_nTurns, 1)) * c.m_fTurnRate) {
            // The new face is taken from the side shown before the turn, not from the current one.
            c.m_nBack = c.m_nBackBefore ? 0 : 1;
            c.m_fTurnScale = 1.0f;
            c.m_fY = c.m_fSlotY;
            r.nTurned = 1;
            c.Start(c.m_nNextKind, dwNow);
        }
        break;
    }
    case DUEL_CARD_COLLECTED: {
        PlayOnce(kSoundFlight, m_bFlightSound);
        // Takes 300, 340 and 380 ms for slots 0 to 2; the timelines wait at least 400 ms before
        // they deal again.
        const float s = Clamp01(t / (300.0f + 40.0f * fu));
        const float fRow = nSide == DUEL_SHARED ? c.m_fSlotY : m.fCollectY;
        c.m_fX = Mix(c.m_fFromX, m.fCollectX, s);
        c.m_fY = Mix(c.m_fFromY, fRow, s);
        c.m_fAngle = Mix(c.m_fFromAngle, 0.0f, s);
        if (s >= 1.0f) {
            c.m_nKind = c.m_nNextKind = DUEL_CARD_REST;
            c.m_nPresent = 0;
            // Listed when the card has left the table, so its deck position can be marked present
            // again by RestoreDiscards.
            AppendRestore(r.nDeckPos);
        }
        break;
    }
    case DUEL_CARD_FLYING_OUT: {
        PlayOnce(kSoundFlight, m_bFlightSound);
        const float s = Clamp01(t / (300.0f - 10.0f * fu));
        c.m_fX = Mix(c.m_fFromX, m.fOutX, s);
        c.m_fY = Mix(c.m_fFromY, m.fOutY, s);
        c.m_fAngle = Mix(c.m_fFromAngle, 0.0f, s);
        if (s >= 1.0f) {
            // Marks the card as done, so the next fly-out step picks another one.
            r.nTurned = 1;
            c.Start(DUEL_CARD_STAYS, dwNow);
        }
        break;
    }
    case DUEL_CARD_FLYING_IN: {
        PlayOnce(kSoundFlight, m_bFlightSound);
        // The fan has five places and fFanY five entries, so index 5 is brought down to 4.
        const int f = std::min(u, POKER_CARDS - 1);
        const float s = Clamp01(t / kFlyInMs), q = 1.0f - s;
        // The places run from right to left at 448, 384, 320, 256 and 192, centred on 320. The
        // player's angles go from 8 to -8 in steps of 4.
        const float fx = 448.0f - 64.0f * static_cast<float>(f), fy = m.fFanY[f];
        const float fa = m.fFanAngle0 + m.fFanAngleStep * static_cast<float>(f);
        c.m_fX = q * q * 320.0f + 2.0f * s * q * 320.0f + s * s * fx;
        c.m_fY = q * q * m.fInY + 2.0f * s * q * m.fInControlY + s * s * fy;
        c.m_fAngle = fa * s;
        if (s >= 1.0f) {
            // The fan place becomes the slot, so a later PD_REST leaves the card in the fan with
            // its tilt.
            c.m_fSlotX = fx;
            c.m_fSlotY = fy;
            c.m_fSlotAngle = fa;
            r.nTurned = 1;
            c.Start(DUEL_CARD_STAYS, dwNow);
        }
        break;
    }
    default: break;
    }
}

void CPokerDuel::UpdateCards()
{
    for (SDuelCard* side : {m_Player, m_Opponent})
        for (int i = 0; i < DUEL_SELECTION; ++i)
            UpdateCard(side[i]);
    for (SDuelCard& r : m_Shared)
        UpdateCard(r);
}

// ---- panels ----

void CPokerDuelPanel::Layout(IDirect3DTexture8* const* ppButtons, IDirect3DTexture8* const* ppFrames)
{
    m_ppSheet = ppButtons;
    m_ppFrames = ppFrames;
    // Four text buttons and the player's three cards, which act as buttons so that they can be
    // picked to hold.
    LayoutFixed(*this, 7);
    for (int i = 0; i < 4; ++i)
        SetHitArea(m_Buttons[i], 250, 348 + 33 * i, DUEL_BUTTON_W, DUEL_BUTTON_H);
    for (int k = 0; k < DUEL_OWN; ++k)
        SetHitArea(m_Buttons[PD_CARD_BUTTON + k], 162 - 81 * k, 348, 80, 128);
}

bool CPokerDuelPanel::MoveCursor(DWORD dwTrigger)
{
    static constexpr int kOrder[7] = {PD_CHANGE, 4, 5, 6, PD_FOLD, PD_RAISE, PD_ALLHOLD};
    return MovePokerCursor(*this, kOrder, 7, dwTrigger);
}

void CPokerDuelPanel::Draw(bool bRaise, bool bFold, int nStars, const SDuelCard* pPlayer) const
{
    if (!Shown(*this))
        return;
    const DWORD dwColour = MakeAlphaWhite(static_cast<float>(PanelAlpha(*this)) / 255.0f);
    if (m_ppSheet && *m_ppSheet) {
        BindLinear(*m_ppSheet);
        for (int i = 0; i < 4; ++i) {
            const SPanelButton& b = m_Buttons[i];
            int nRow = i;
            bool bLook = Hovered(b) && !(b.m_wFlags & BUTTON_DISABLED);
            // With fewer than two stars the raise button takes row 4 even when no raise was made;
            // bLook is then set by bRaise, so hovering does not light it.
            if (i == PD_RAISE && (bRaise || nStars < 2)) {
                nRow = 4;
                bLook = bRaise;
            } else if (i == PD_FOLD && bFold) {
                nRow = 5;
                bLook = false;
            }
            DrawSheetCell(DuelButtonCell(nRow, bLook), b.m_Sprite.m_nX, b.m_Sprite.m_nY, DUEL_BUTTON_W, DUEL_BUTTON_H,
                          dwColour);
        }
    }
    if (!m_ppFrames || !*m_ppFrames || !pPlayer)
        return;
    BindLinear(*m_ppFrames);
    for (int k = 0; k < DUEL_OWN; ++k)
        if (Hovered(m_Buttons[PD_CARD_BUTTON + k]))
            DrawFrameAt(159.0f - 81.0f * static_cast<float>(k), 344.0f - (pPlayer[k].nHeld ? kRaise : 0.0f),
                        0xFFFFFFFF);
}

void CPokerSelectPanel::Layout(IDirect3DTexture8* const* ppFrames)
{
    m_ppSheet = ppFrames;
    LayoutFixed(*this, DUEL_SELECTION);
    for (int i = 0; i < DUEL_SELECTION; ++i)
        SetHitArea(m_Buttons[i], 405 - 86 * i, 348, 80, 128);
}

bool CPokerSelectPanel::MoveCursor(DWORD dwTrigger)
{
    static constexpr int kOrder[DUEL_SELECTION] = {0, 1, 2, 3, 4, 5};
    return MovePokerCursor(*this, kOrder, DUEL_SELECTION, dwTrigger);
}

void CPokerSelectPanel::Draw(const SDuelCard* pPlayer) const
{
    if (!Shown(*this) || !m_ppSheet || !*m_ppSheet || !pPlayer)
        return;
    BindLinear(*m_ppSheet);
    for (int i = 0; i < DUEL_SELECTION; ++i)
        if (Hovered(m_Buttons[i]))
            DrawFrameAt(402.0f - 81.0f * static_cast<float>(i), 344.0f - (pPlayer[i].nHeld ? kRaise : 0.0f),
                        0xFFFFFFFF);
}

// ---- drawing ----

void CPokerDuel::DrawCards() const
{
    IDirect3DTexture8* pCards = m_pSheets[DUEL_SHEET_CARDS];
    if (!pCards)
        return;
    g_TextureCache.SetTexture(0, pCards);
    SetBlendMode(0x22, 0);
    auto draw = [](const SDuelCard& r) {
        if (!r.c.m_nPresent)
            return;
        if (r.c.ShowsBack())
            r.c.DrawBack(0.0f, 0.0f);
        else
            r.c.Draw(0.0f, 0.0f);
    };
    // The pile goes first, so cards leaving it pass over it. Each group is drawn from its highest
    // index down, which puts card 0 on top where neighbours overlap.
    draw(m_Pile);
    for (int i = DUEL_OWN - 1; i >= 0; --i)
        draw(m_Shared[i]);
    for (const SDuelCard* side : {m_Player, m_Opponent})
        for (int i = DUEL_SELECTION - 1; i >= 0; --i)
            draw(side[i]);
}

void CPokerDuel::DrawScene() const
{
    SetBlendMode(0x22, 0);
    if (IDirect3DTexture8* pTable = m_pSheets[DUEL_SHEET_TABLE]) {
        g_TextureCache.SetTexture(0, pTable);
        DrawSheetCell(DUEL_TABLE_CELL, 0.0f, 0.0f, 640.0f, 480.0f, 0xFFFFFFFF);
    }
    if (IDirect3DTexture8* pParts = m_pSheets[DUEL_SHEET_PARTS];
        pParts && (m_nState == PD_STATE_HOLD || m_nState == PD_STATE_SELECT)) {
        g_TextureCache.SetTexture(0, pParts);
        // Record 0 stands near 203 during the hold and near 446 after the slide, so the labels
        // start from a different x in each state.
        const float x0 = m_nState == PD_STATE_HOLD ? 202.0f : 445.0f;
        for (int i = 0; i < DUEL_SELECTION; ++i)
            if (m_Player[i].c.m_nPresent && m_Player[i].nHeld)
                DrawCentredCell(HoldLabelCell(true), x0 - 81.0f * static_cast<float>(i), 472.0f, 43.0f, 18.0f, 1.0f,
                                0xFFFFFFFF);
    }
    if (IDirect3DTexture8* pStars = m_pSheets[DUEL_SHEET_STARS]) {
        g_TextureCache.SetTexture(0, pStars);
        for (int i = 0; i < DUEL_STARS; ++i)
            DrawSheetCell(StarCell(i < m_nStars), 589.0f, 141.0f + 35.0f * static_cast<float>(i), 42.0f, 41.0f,
                          0xFFFFFFFF);
        DrawSheetCell(DUEL_SIDE_LABEL_CELL, 533.0f, 394.0f, 256.0f, 52.0f, 0xFFFFFFFF, 270.0f);
    }
    DrawCards();
    DrawAllWindows();
    if (m_nState == PD_STATE_JUDGE) {
        // Each judge phase counts from the step timer, so the timer has to be restarted whenever
        // m_nJudgeShow changes.
        const float t = static_cast<float>(StepMs());
        const bool bWon = m_nResult == DUEL_PLAYER_WON, bLost = m_nResult == DUEL_OPPONENT_WON;
        const int nPlayerLabel = kLabelRows[bWon ? 0 : (bLost ? 1 : 2)];
        const int nOpponentLabel = kLabelRows[bLost ? 0 : (bWon ? 1 : 2)];
        // The four speeds differ so that every name arrives after about 320 ms: 38 x 8.4 and 36 x
        // 8.9 both come close to it. The winner's name travels 2 pixels further.
        const float m1 = bWon ? std::min(38.0f, t / 8.4f) : std::min(36.0f, t / 8.9f);
        const float m2 = bLost ? std::min(42.0f, t / 7.6f) : std::min(40.0f, t / 8.0f);
        const float fRise = std::min(40.0f, t / 8.0f);
        const int nIn = static_cast<int>(std::min(255.0f, t / 2.0f));
        IDirect3DTexture8* pNames = m_pSheets[DUEL_SHEET_NAMES];
        IDirect3DTexture8* pLabels = m_pSheets[DUEL_SHEET_LABELS];
        auto name = [&](int nRank, float y, int nAlpha) {
            if (!pNames || nAlpha <= 0)
                return;
            g_TextureCache.SetTexture(0, pNames);
            DrawCentredCell(HandNameCell(std::clamp(nRank, 0, POKER_RANKS - 1)), 320.0f, y, 240.0f, 40.0f, 0.9f,
                            MakeAlphaWhite(static_cast<float>(nAlpha) / 255.0f));
        };
        auto label = [&](int nRow, float y, int nAlpha) {
            if (!pLabels || nAlpha <= 0)
                return;
            g_TextureCache.SetTexture(0, pLabels);
            DrawCentredCell(BannerCell(nRow), 330.0f, y, 512.0f, 84.0f, 0.8f,
                            MakeAlphaWhite(static_cast<float>(nAlpha) / 255.0f));
        };
        switch (m_nJudgeShow) {
        case 0:
            name(m_nPlayerRank, 378.0f - fRise, nIn);
            name(m_nOpponentRank, 100.0f + fRise, nIn);
            break;
        case 1:
            // Starts where phase 0 ended, 378 - 40 = 338, and stops at 300 for a win or 302
            // otherwise, the rows that phase 2 uses.
            name(m_nPlayerRank, 338.0f - m1, 255);
            name(m_nOpponentRank, 140.0f + m2, 255);
            label(nPlayerLabel, 378.0f - fRise, nIn);
            label(nOpponentLabel, 100.0f + fRise, nIn);
            break;
        case 2: {
            // After a win the fade lasts about 510 ms; after a loss or a draw it is four times as
            // fast, about 128 ms.
            const int a = 255 - static_cast<int>(std::min(255.0f, bWon ? t / 2.0f : 2.0f * t));
            name(m_nPlayerRank, bWon ? 300.0f : 302.0f, a);
            name(m_nOpponentRank, bLost ? 182.0f : 180.0f, a);
            label(nPlayerLabel, 338.0f, a);
            label(nOpponentLabel, 140.0f, a);
            break;
        }
        default: break;
        }
    }
    m_Panel.Draw(m_bRaise, m_bFold, m_nStars, m_Player);
    m_SelectPanel.Draw(m_Player);
}
