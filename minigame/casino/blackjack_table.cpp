/*
 * Runs and draws a blackjack table whose motion is timed by MiniGameNow. StartTimeline copies a
 * list of timed steps, and RunTimeline turns them into deals, reveals, collections and pans.
 * UpdateTable then moves the view, cards, totals and labels towards the targets those steps set,
 * and the drawing methods show the result without changing it. m_nState ties the parts together:
 * it blanks the hand totals, decides whether a banner shows, and its start time drives the
 * banner's animation. RunTimeline and UpdateTable are separate passes, and both have to be called
 * repeatedly for a deal to play out.
 */
#include "minigame/casino/blackjack_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "minigame/casino/casino_sheets.h"
#include "minigame/casino/minigame_frame.h"
#include "render/blend_mode.h"
#include "render/sprite.h"
#include "render/texture_cache.h"
#include "ui/message_window.h"
#include "ui/window_manager.h"

// Times count from the start of the list, not from the step before. The sounds are cleared at 1700
// so that the dealer's pair, starting at 1710, can play its own.
const STimelineStep g_OpeningDeal[6] = {{100, TL_DEAL_PLAYER},  {500, TL_DEAL_PLAYER}, {1700, TL_CLEAR_SOUNDS},
                                        {1710, TL_DEAL_DEALER}, {2110, TL_DEAL_DEALER}, {3310, TL_END}};
const STimelineStep g_RevealPlayer[2] = {{100, TL_REVEAL_PLAYER}, {1100, TL_END}};
const STimelineStep g_DealPlayer[2] = {{100, TL_DEAL_PLAYER}, {1100, TL_END}};
const STimelineStep g_RevealDealer[2] = {{100, TL_REVEAL_DEALER}, {1100, TL_END}};
const STimelineStep g_DealDealer[2] = {{100, TL_DEAL_DEALER}, {1100, TL_END}};
// The 400 ms between the pan and the end outlast the pan itself, which takes about 150 ms from the
// dealer's side.
const STimelineStep g_DealerDone[2] = {{100, TL_PAN_TABLE}, {500, TL_END}};
// Each step takes one card from both hands. RunTimeline stops the list early at the first step
// that finds both hands empty.
const STimelineStep g_CollectCards[9] = {{100, TL_COLLECT_BOTH}, {200, TL_COLLECT_BOTH}, {300, TL_COLLECT_BOTH},
                                         {400, TL_COLLECT_BOTH}, {500, TL_COLLECT_BOTH}, {600, TL_COLLECT_BOTH},
                                         {700, TL_COLLECT_BOTH}, {800, TL_COLLECT_BOTH}, {900, TL_END}};

namespace {

// View units per ms. Player to dealer is 100 across and 32 down, so the axes take 300 and 288 ms
// and arrive nearly together.
constexpr float kPanSpeedX = 1.0f / 3.0f;
constexpr float kPanSpeedY = 1.0f / 9.0f;
// Alpha per ms; a full fade of 255 takes about 380 ms.
constexpr float kLabelRate = 0.6667f;
constexpr DWORD kGreyTotal = 0xFF888888;
// The places of the table's pictures, in table units.
struct SPlace {
    float x, y;
};
// In these arrays index 0 is the player's side and 1 the dealer's. The labels are drawn without
// the view offset, so they stay put on the screen while plates and counts pan.
constexpr SPlace kLabelAt[2] = {{422, 437}, {-38, 8}};
constexpr SPlace kPlateAt[2] = {{392, 448}, {428, 34}};
constexpr SPlace kCountAt[2] = {{400, 450}, {436, 36}};
// The tens and units digits of each side's total; their y comes from kCountAt.
constexpr float kTotalX[2][2] = {{484, 500}, {520, 536}};
// Cards stand at screen places while the view rests on the whole table.
constexpr float kRestX = 158.0f;
// Both must equal VIEW_OFFSETS[PAN_TABLE], or the cards shift against the table.
constexpr float kRestY = 16.0f;

float Approach(float from, float to, float fStep)
{
    // Clamped at the target, so a step that is too long lands on it instead of passing it. fStep
    // must not be negative.
    return from < to ? std::min(to, from + fStep) : std::max(to, from - fStep);
}

// A cell of a sheet with its top left at (x, y).
void DrawCellAt(const SSheetCell& c, float x, float y, DWORD dwColor)
{
    // The caller sets the texture and blend mode first; this only places the cell, rounded to
    // whole pixels.
    SSprite s;
    s.Set(0, 0, c.w, c.h, SheetU(c.x), SheetU(c.y), SheetU(c.x + c.w), SheetU(c.y + c.h), dwColor, 0);
    s.SetPos(static_cast<SHORT>(std::lround(x)), static_cast<SHORT>(std::lround(y)));
    s.Draw();
}

}  // namespace

int SumCardValue(const int* pnRanks, int nCount)
{
    int nSum = 0, nAces = 0;
    for (int i = 0; i < nCount; ++i) {
        const int r = pnRanks[i];
        if (r <= 0)
            continue;
        // Aces go in as 1 here and are raised below.
        nSum += r > 10 ? 10 : r;
        if (r == 1)
            ++nAces;
    }
    // One ace at the most can count 11.
    for (int i = 0; i < nAces && i < 4; ++i)
        if (nSum + 10 <= 21)
            nSum += 10;
    return nSum;
}

SBannerLook GetBannerLook(int nRow, bool bCollecting, float fMs, float x, float y)
{
    SBannerLook l{x, y, 2.0f, 2.0f, 0.0f, 255};
    const bool bFalls = nRow == BANNER_LOSE || nRow == BANNER_BUST;
    if (!bCollecting) {
        if (bFalls || nRow == BANNER_DRAW || nRow == BANNER_SURRENDER) {
            // Unfolds from a flat wide strip.
            l.fScaleX = std::max(2.0f, 4.0f - 0.006667f * fMs);
            l.fScaleY = std::min(2.0f, 0.006667f * fMs);
        } else {
            // The zoom from 6 to 2 ends at 400 ms, the fade-in at 510 ms.
            l.fScaleX = l.fScaleY = std::max(2.0f, 6.0f - 0.01f * fMs);
            l.nAlpha = static_cast<int>(std::min(255.0f, 0.5f * fMs));
        }
    } else if (bFalls) {
        // Falls half a pixel per ms and rests at 440, still opaque, while the angle swings between
        // -5 and 5 every 360 ms.
        l.y = std::min(440.0f, y + 0.5f * fMs);
        l.fRotation = 5.0f * std::sin(fMs * 3.14159265f / 180.0f);
    } else {
        l.nAlpha = static_cast<int>(std::max(0.0f, 255.0f - 0.5f * fMs));
    }
    return l;
}

// ---- deck and hands ----

void CBlackjackTable::ResetDeck()
{
    m_Deck.Reset();
    m_Hands[SIDE_PLAYER].Reset(SIDE_PLAYER, &m_pSheets[TABLE_SHEET_CARDS]);
    m_Hands[SIDE_DEALER].Reset(SIDE_DEALER, &m_pSheets[TABLE_SHEET_CARDS]);
    ShuffleDeck();
}

void CBlackjackTable::ShuffleDeck() { m_Deck.Shuffle(); }

void CBlackjackTable::DealFromDeck(int nSide)
{
    const int nId = m_Deck.Deal();
    if (nId != 0)
        m_Hands[nSide].AddCard(nId, MiniGameNow());
}

int CBlackjackTable::GetHandValue(int nSide) const
{
    // The totals read 0 in these states even if cards are still present.
    if (m_nState == 0 || m_nState == 9)
        return 0;
    int anRanks[HAND_SLOTS];
    int n = 0;
    for (const CCardSprite& c : m_Hands[nSide].m_Cards)
        if (c.m_nPresent && !c.m_nBack && c.m_nId >= 1 && c.m_nId <= CARD_COUNT)
            anRanks[n++] = CardRank(c.m_nId);
    return SumCardValue(anRanks, n);
}

// ---- timeline ----

void CBlackjackTable::StartTimeline(const STimelineStep* pSteps, int nCount)
{
    // A longer list is cut to the table's size. Shorter ones are padded with TL_END at time 0, so
    // they finish even without an end step of their own.
    nCount = std::min(nCount, TIMELINE_STEPS);
    for (int i = 0; i < TIMELINE_STEPS; ++i) {
        m_wTimelineTime[i] = i < nCount ? pSteps[i].wTime : 0;
        m_wTimelineAction[i] = i < nCount ? pSteps[i].wAction : TL_END;
    }
    m_nTimelineIndex = 0;
    m_dwTimelineStart = MiniGameNow();
    // Each list plays its deal and turn sounds once.
    m_Sounds = SCardSounds{};
}

void CBlackjackTable::RunTimeline()
{
    // The stopped and finished marks, 99 and 100, lie beyond the steps and return here too.
    if (m_nTimelineIndex < 0 || m_nTimelineIndex >= TIMELINE_STEPS)
        return;
    const DWORD dwNow = MiniGameNow();
    const int i = m_nTimelineIndex;
    // Unsigned subtraction keeps the elapsed time right when the clock wraps. At most one step
    // runs per call, so late steps catch up one by one, in order.
    if (dwNow - m_dwTimelineStart <= m_wTimelineTime[i])
        return;
    // Advanced before the switch, because some actions overwrite the index to end the list.
    m_nTimelineIndex = static_cast<SHORT>(i + 1);
    switch (m_wTimelineAction[i]) {
    case TL_DEAL_PLAYER:
        DealCard(SIDE_PLAYER);
        SetPanTarget(PAN_PLAYER);
        break;
    case TL_DEAL_DEALER:
        DealCard(SIDE_DEALER);
        SetPanTarget(PAN_DEALER);
        break;
    case TL_COLLECT_PLAYER:
    case TL_COLLECT_DEALER:
        if (!m_Hands[m_wTimelineAction[i] == TL_COLLECT_PLAYER ? SIDE_PLAYER : SIDE_DEALER].CollectOne(dwNow))
            m_nTimelineIndex = TIMELINE_STOPPED;
        break;
    case TL_COLLECT_BOTH: {
        const bool bPlayer = m_Hands[SIDE_PLAYER].CollectOne(dwNow);
        const bool bDealer = m_Hands[SIDE_DEALER].CollectOne(dwNow);
        if (!bPlayer && !bDealer)
            m_nTimelineIndex = TIMELINE_STOPPED;
        break;
    }
    case TL_REVEAL_PLAYER:
        m_Hands[SIDE_PLAYER].RevealFirst(dwNow);
        SetPanTarget(PAN_PLAYER);
        break;
    case TL_REVEAL_DEALER:
        m_Hands[SIDE_DEALER].RevealFirst(dwNow);
        SetPanTarget(PAN_DEALER);
        break;
    case TL_PAN_TABLE: SetPanTarget(PAN_TABLE); break;
    case TL_PAN_PLAYER: SetPanTarget(PAN_PLAYER); break;
    case TL_PAN_DEALER: SetPanTarget(PAN_DEALER); break;
    case TL_END: m_nTimelineIndex = TIMELINE_FINISHED; break;
    case TL_CLEAR_SOUNDS: m_Sounds = SCardSounds{}; break;
    default: break;
    }
    // A list that fills every slot without TL_END finishes here.
    if (m_nTimelineIndex == TIMELINE_STEPS)
        m_nTimelineIndex = TIMELINE_FINISHED;
}

void CBlackjackTable::StepDealerRule()
{
    // A full hand cannot draw on (it never falls short of 17).
    if (GetHandValue(SIDE_DEALER) > 16 || m_Hands[SIDE_DEALER].m_nCount >= HAND_SLOTS) {
        FinishDealer();
        return;
    }
    // One card per call. State 7 holds while it is dealt, and the new total is judged only when
    // this method is called again.
    StartTimeline(g_DealDealer);
    SetState(7);
}

void CBlackjackTable::FinishDealer()
{
    // State 7 also follows an ordinary draw; this flag tells the two apart.
    m_bDealerDone = true;
    StartTimeline(g_DealerDone);
    SetState(7);
    FadeLabel(SIDE_DEALER, false);
}

// ---- view, labels, state ----

void CBlackjackTable::SetPanTarget(int nTarget)
{
    // The target indexes VIEW_OFFSETS, so anything outside it is ignored.
    if (nTarget < PAN_PLAYER || nTarget > PAN_TABLE)
        return;
    m_nPanTarget = nTarget;
    // Starting from the current view lets a new target interrupt a pan without a jump.
    m_fPanFromX = m_fViewX;
    m_fPanFromY = m_fViewY;
    m_dwPanStart = MiniGameNow();
}

// Sets only the direction; UpdateTable moves the alpha.
void CBlackjackTable::FadeLabel(int nSide, bool bIn) { m_bLabelIn[nSide] = bIn; }

void CBlackjackTable::SetState(int nState)
{
    m_nState = static_cast<SHORT>(nState);
    // Restarts the state's clock even when the state stays the same, which would replay a banner.
    m_dwStateStart = MiniGameNow();
}

DWORD CBlackjackTable::StateMs() const { return MiniGameNow() - m_dwStateStart; }

void CBlackjackTable::ResetView(const int* pnPanelRows, const int* pnPanelTops, int nButtons)
{
    // View and pan start are set together, so the view is at the table at once. Deck, hands and
    // state are left alone.
    m_fViewX = m_fPanFromX = VIEW_OFFSETS[PAN_TABLE][0];
    m_fViewY = m_fPanFromY = VIEW_OFFSETS[PAN_TABLE][1];
    m_nPanTarget = PAN_TABLE;
    m_dwPanStart = MiniGameNow();
    m_bDealerDone = false;
    m_bLabelIn[0] = m_bLabelIn[1] = false;
    m_fLabelAlpha[0] = m_fLabelAlpha[1] = 0.0f;
    m_Sounds = SCardSounds{};
    m_nTimelineIndex = TIMELINE_FINISHED;
    m_Panel.Layout(&m_pSheets[TABLE_SHEET_SHARED], pnPanelRows, pnPanelTops, nButtons);
}

void CBlackjackTable::UpdateTable(float fFrameMs)
{
    const DWORD dwNow = MiniGameNow();
    const float e = static_cast<float>(dwNow - m_dwPanStart);
    const float* to = VIEW_OFFSETS[m_nPanTarget];
    // Worked out from the pan's start each pass, so the path does not depend on the frame rate.
    m_fViewX = Approach(m_fPanFromX, to[0], e * kPanSpeedX);
    m_fViewY = Approach(m_fPanFromY, to[1], e * kPanSpeedY);
    for (int s = 0; s < 2; ++s) {
        m_Hands[s].Update(dwNow, m_Sounds);
        // Read after the cards were updated, so the total matches them in this pass.
        m_Hands[s].UpdateTotal(GetHandValue(s), fFrameMs, dwNow);
        const float d = (m_bLabelIn[s] ? kLabelRate : -kLabelRate) * fFrameMs;
        m_fLabelAlpha[s] = std::clamp(m_fLabelAlpha[s] + d, 0.0f, 255.0f);
    }
    m_Panel.Animate(fFrameMs);
}

// ---- drawing ----

void CBlackjackTable::DrawTable() const
{
    const float vx = m_fViewX, vy = m_fViewY;
    SetBlendMode(0x22, 0);
    if (IDirect3DTexture8* pTable = m_pSheets[TABLE_SHEET_TABLE]) {
        // A window of the table that moves with the view.
        g_TextureCache.SetTexture(0, pTable);
        // The dealer's side has the smallest x offset, so the window starts at the cell's left
        // edge there. The scale turns screen pixels into sheet pixels.
        const float u0 = TABLE_CELL.x + (vx - VIEW_OFFSETS[PAN_DEALER][0]) * TABLE_WINDOW_W / 640.0f;
        const float v0 = TABLE_CELL.y + vy * TABLE_WINDOW_H / 480.0f;
        SSprite s;
        s.Set(0, 0, 640, 480, u0 / SHEET_SIZE, v0 / SHEET_SIZE, (u0 + TABLE_WINDOW_W) / SHEET_SIZE,
              (v0 + TABLE_WINDOW_H) / SHEET_SIZE, 0xFFFFFFFF, 0);
        s.Draw();
        DrawCellAt(PLAYER_PLATE_CELL, kPlateAt[0].x - vx, kPlateAt[0].y - vy, 0xFFFFFFFF);
        DrawCellAt(DEALER_PLATE_CELL, kPlateAt[1].x - vx, kPlateAt[1].y - vy, 0xFFFFFFFF);
    }
    if (IDirect3DTexture8* pShared = m_pSheets[TABLE_SHEET_SHARED]) {
        g_TextureCache.SetTexture(0, pShared);
        for (int s = 0; s < 2; ++s) {
            const CCardHand& h = m_Hands[s];
            // Drawn as a single digit, hence the limit of 9.
            DrawCellAt(DigitCell(std::clamp<int>(h.m_nCount, 0, 9)), kCountAt[s].x - vx, kCountAt[s].y - vy,
                       0xFFFFFFFF);
            // Two digits are always drawn, so 7 shows as 07. From 22 on the total turns grey.
            const int nTotal = std::clamp(h.m_nShownTotal, 0, 99);
            const DWORD dwColor = nTotal >= 22 ? kGreyTotal : 0xFFFFFFFF;
            DrawCellAt(DigitCell(nTotal / 10), kTotalX[s][0] - vx, kCountAt[s].y - vy, dwColor);
            DrawCellAt(DigitCell(nTotal % 10), kTotalX[s][1] - vx, kCountAt[s].y - vy, dwColor);
        }
        for (int s = 0; s < 2; ++s) {
            const int a = static_cast<int>(m_fLabelAlpha[s]);
            if (a > 0)
                DrawCellAt(s == 0 ? PLAYER_LABEL_CELL : DEALER_LABEL_CELL, kLabelAt[s].x, kLabelAt[s].y,
                           static_cast<DWORD>(a) << 24 | 0xFFFFFF);
        }
    }
    // Zero at rest; on the player's side the cards shift by 50 and 16.
    const float cx = vx - kRestX, cy = vy - kRestY;
    m_Hands[SIDE_DEALER].Draw(cx, cy);
    m_Hands[SIDE_PLAYER].Draw(cx, cy);
    m_Panel.Draw();
}

void CBlackjackTable::DrawBanner(int nRow, float x, float y) const
{
    IDirect3DTexture8* pBanner = m_pSheets[TABLE_SHEET_BANNER];
    // Only the result (8) and the collecting (9) show a banner.
    if (!pBanner || nRow < 0 || nRow >= BANNER_ROWS || (m_nState != 8 && m_nState != 9))
        return;
    const SBannerLook l = GetBannerLook(nRow, m_nState == 9, static_cast<float>(StateMs()), x, y);
    if (l.nAlpha <= 0)
        return;
    g_TextureCache.SetTexture(0, pBanner);
    SetBlendMode(0x22, 0);
    const SSheetCell c = BannerCell(nRow);
    SSprite s;
    // Centred on the origin, so scaling and turning work about the banner's middle.
    s.Set(static_cast<SHORT>(-c.w / 2), static_cast<SHORT>(-c.h / 2), static_cast<SHORT>(c.w / 2),
          static_cast<SHORT>(c.h / 2), SheetU(c.x), SheetU(c.y), SheetU(c.x + c.w), SheetU(c.y + c.h),
          static_cast<DWORD>(l.nAlpha) << 24 | 0xFFFFFF, 0);
    s.SetPos(static_cast<SHORT>(std::lround(l.x)), static_cast<SHORT>(std::lround(l.y)));
    s.SetScale(l.fScaleX, l.fScaleY);
    s.SetRotation(l.fRotation);
    s.Draw();
}

// ---- shared window helpers ----

void OpenTableMenu(CMenu& menu, int x, int y, const char* const* ppItems, int nCount)
{
    // Taken off the list first, so a menu that is still open is not added twice.
    RemoveWindow(&menu);
    menu.SetFontSize(2);
    SWindowLayout l{};
    l.x = x;
    l.y = y;
    l.nRows = nCount;
    l.nColumns = 8;
    l.nItemCount = nCount;
    l.nCursor = 0;
    l.ppItems = ppItems;
    menu.SetLayout(&l);
    menu.m_bDecideSound = 0;
    AddWindow(&menu, 1, 0);
    menu.Open(true, false, false);
}

void SayAt(const char* pszSpeaker, const char* pszText, float x, float y, int nColumns, int nRows)
{
    g_MessageWindow.SetSpeaker(pszSpeaker);
    g_MessageWindow.Show(x, y, nColumns, nRows, pszText, MESSAGE_DEFAULT_DELAY);
    // Placed only when both coordinates are given; a single -1 leaves the window where Show put
    // it.
    if (x != -1.0f && y != -1.0f)
        g_MessageWindow.SetPosition(x, y);
}

void CloseTableMessage(bool bHide)
{
    if (bHide)
        g_MessageWindow.Hide();
    else
        g_MessageWindow.Close();
}

bool IsTableMessageOut()
{
    // A window no longer listed counts as done, so waiting on it cannot hang after it closes.
    return !IsWindowListed(&g_MessageWindow) || (g_MessageWindow.GetState() & (MSG_WAITING | MSG_FINISHED)) != 0;
}
