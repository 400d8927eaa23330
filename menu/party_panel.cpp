/*
 * Keeps a list of up to 19 characters and shows it as a column of cards, four rows at a time, from
 * which one can be chosen. Open builds the list, restores the cursor and sets up the window; Input
 * yields a list index, which CampChooseMember or RunPartyChooser turns into a character. The card
 * text goes to one off-screen sheet only while WINDOW_DIRTY is set, and Draw composes the cards
 * from that sheet at the heights UpdateCards moves. Code that changes HP, EP or the list must set
 * WINDOW_DIRTY, or the old text stays.
 */
#include "menu/party_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/frame_timer.h"
#include "core/input.h"
#include "core/main_window.h"
#include "menu/camp_menu.h"
#include "render/blend_mode.h"
#include "render/font.h"
#include "render/pixel_helpers.h"
#include "render/shapes.h"
#include "render/texture_cache.h"
#include "script/chr_status.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "script/party.h"
#include "ui/menu_globals.h"
#include "ui/window_manager.h"

CPartyPanel g_CampPartyPanel;

namespace {

// The reserves after characters 8 and 14.
constexpr int kReserveOrder[16] = {8, 14, 0, 1, 15, 6, 4, 10, 9, 2, 13, 3, 5, 11, 12, 7};
// The card sheet: two cards a row, 48 pixels high, over two 256 x 256 tiles.
constexpr int kSheetW = 256;
// Five rows of two cards take 5 * 48 = 240 of a tile's 256 lines, so no card crosses from one
// texture to the next. Two tiles hold 20 cards, enough for the 19 of PANEL_MEMBER_MAX.
constexpr int kCardsPerTile = 10;
constexpr int kSheetH = 2 * 256;
constexpr DWORD kPartyCard = 0xC0284870;
constexpr DWORD kReserveCard = 0xC0604828;
constexpr DWORD kEdgeRowColor = 0x66FFFFFF;
constexpr DWORD kCursorLight = 0x44444444;
constexpr float kGlideMs = 100.0f;

// Where card n lies on the sheet.
void CardOrigin(int n, int* px, int* py)
{
    *px = (n % 2) * PANEL_CARD_W;
    *py = (n % kCardsPerTile / 2) * PANEL_CARD_H + (n / kCardsPerTile) * 256;
}

float ScaleX()
{
    int w, h;
    GetBackBufferSize(&w, &h);
    return static_cast<float>(w) / 640.0f;
}
float ScaleY()
{
    int w, h;
    GetBackBufferSize(&w, &h);
    return static_cast<float>(h) / 480.0f;
}

// A quad on the 640 x 480 screen, u and v as fractions.
void Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, DWORD dwColor,
          DWORD dwLight)
{
    const float sx = ScaleX(), sy = ScaleY();
    DrawRect2D(x0 * sx, y0 * sy, x1 * sx, y1 * sy, u0, v0, u1, v1, dwColor, dwLight);
}

// Scales the alpha and keeps the colour: 0xC0 (192) at dwAlpha 128 gives 192 * 128 / 255 = 96.
// dwAlpha must be within 0..255.
DWORD Faded(DWORD dwColor, DWORD dwAlpha)
{
    const DWORD a = ((dwColor >> 24) * dwAlpha) / 255;
    return (a << 24) | (dwColor & 0xFFFFFF);
}

}  // namespace

void CPartyPanel::AddMember(int nChr)
{
    if (nChr < 0 || nChr >= PLAYABLE_CHR_COUNT || m_nMemberCount >= PANEL_MEMBER_MAX)
        return;
    for (int i = 0; i < m_nMemberCount; ++i)
        if (m_byMembers[i] == nChr)
            return;
    m_byMembers[m_nMemberCount++] = static_cast<BYTE>(nChr);
}

void CPartyPanel::FillMembers()
{
    // The order matters, as AddMember keeps the first place of a character: the party in its own
    // order, then 8 and 14, then the other reserves. With bit 0 of m_byCampMenu set the list stays
    // empty.
    m_nMemberCount = 0;
    if (g_GameState.m_byCampMenu & 0x01)
        return;
    for (int p = 0; p < GetPartyCount(); ++p) {
        const int c = GetPartyMember(p);
        if (IsPlayableChr(c))
            AddMember(c);
    }
    if (!(g_GameState.m_dwFlags2 & PANEL_FLAG2_RESERVES))
        return;
    AddMember(8);
    AddMember(14);
    for (int c : kReserveOrder)
        if (TestChrFlagB(c) && !IsInParty(c))
            AddMember(c);
}

int CPartyPanel::GetChr(int nIndex) const
{
    return nIndex >= 0 && nIndex < m_nMemberCount ? m_byMembers[nIndex] : 255;
}

// m_nCursor is a visible row, so the scroll position is added to get the list index: row 2 with
// m_nTop 3 is member 5.
int CPartyPanel::GetCursorChr() { return m_nCursor < 0 ? 255 : GetChr(m_nTop + m_nCursor); }

void CPartyPanel::Open(int nMode, bool bPlaceCursor)
{
    FillMembers();
    // The remembered character is looked up only if the list is the same, in the same order, as at
    // the last Open. m_nLastCount starts at -1, so the first Open begins at index 0.
    const bool bSame = m_nLastCount == m_nMemberCount &&
                       std::equal(m_byMembers, m_byMembers + m_nMemberCount, m_byLast);
    int nIndex = 0;
    if (bSame) {
        for (int i = 0; i < m_nMemberCount; ++i)
            if (m_byMembers[i] == m_nRemembered)
                nIndex = i;
    }
    std::copy(m_byMembers, m_byMembers + PANEL_MEMBER_MAX, m_byLast);
    m_nLastCount = m_nMemberCount;
    m_nMode = nMode;
    m_bAllLit = 0;
    SetFontSize(1);
    // Scrolls just far enough to show the remembered member: with 7 members, index 5 gives top 2
    // and row 3, index 1 gives top 0 and row 1. The inner max keeps the upper bound at 0 or more
    // for short lists, as std::clamp needs.
    const int nTop = std::clamp(nIndex - (PANEL_ROWS - 1), 0, std::max(0, m_nMemberCount - PANEL_ROWS));
    SWindowLayout l = {PANEL_X - 16, PANEL_Y - 16, PANEL_ROWS, 16, m_nMemberCount, nIndex - nTop, nTop, 0, nullptr,
                       nullptr};
    SetLayout(&l);
    // The surface holds the cards; the rows are the cards' places.
    m_nRowHeight = PANEL_ROW_HEIGHT;
    std::fill(std::begin(m_nRowHeights), std::end(m_nRowHeights), PANEL_ROW_HEIGHT);
    if (m_nWidth != kSheetW || m_nHeight != kSheetH) {
        CWindow::Release();
        m_nWidth = kSheetW;
        m_nHeight = kSheetH;
    }
    m_nOuterWidth = 160;
    m_nOuterHeight = PANEL_ROWS * PANEL_ROW_HEIGHT + 32;
    m_pfnSelect = nullptr;
    m_pfnBackdrop = DrawCaptureBackdrop;
    m_fFadeRate = 0.8f;
    // Cards start at their rows, so nothing glides when the panel opens.
    for (int i = 0; i < m_nMemberCount; ++i)
        m_fCardY[i] = static_cast<float>(PANEL_Y + PANEL_ROW_HEIGHT * (i - m_nTop));
    m_bCardsDirty = 1;
    AddWindow(this, 1, 0);
    Reopen(bPlaceCursor);
}

void CPartyPanel::Reopen(bool bPlaceCursor)
{
    // The member under the cursor stays, placed or not.
    const int nCursor = m_nCursor;
    CWindow::Open(bPlaceCursor, false, false);
    if (!bPlaceCursor)
        m_nCursor = m_nMemberCount > 0 ? std::max(nCursor, 0) : -1;
    m_wState |= WINDOW_DIRTY;
}

void CPartyPanel::Release()
{
    CWindow::Release();
    m_bCardsDirty = 1;
}

void CPartyPanel::GetCursorPoint(POINT* pPoint)
{
    pPoint->x = PANEL_X + 112;
    pPoint->y = PANEL_Y + PANEL_ROW_HEIGHT * std::max(0, m_nCursor) + PANEL_CARD_H / 2;
}

int CPartyPanel::GetRowAtPoint()
{
    int vx, vy;
    BackBufferToVirtual(m_nPointerX, m_nPointerY, &vx, &vy);
    // Points above the list are turned away before the division, since (70 - 80) / 64 would round
    // to 0 and count as the first row. The 16 pixels between two cards belong to the card above.
    if (vx < PANEL_X || vx >= PANEL_X + PANEL_CARD_W || vy < PANEL_Y)
        return -1;
    const int nRow = (vy - PANEL_Y) / PANEL_ROW_HEIGHT;
    if (nRow >= PANEL_ROWS || m_nTop + nRow >= m_nMemberCount)
        return -1;
    return nRow;
}

int CPartyPanel::Input(DWORD dwTrigger, int nPointerX, int nPointerY)
{
    if (m_nMode == PANEL_DISPLAY) {
        TakeInput(nPointerX, nPointerY);
        return MENU_NONE;
    }
    if (IsConfirmPressed(dwTrigger) && (dwTrigger & MENU_CLICK) && (m_wState & WINDOW_OPEN) &&
        !(m_wState & (WINDOW_GLIDE | WINDOW_DIMMED))) {
        int vx, vy;
        BackBufferToVirtual(nPointerX, nPointerY, &vx, &vy);
        // The scroll arrows step the list by one row.
        if (vx >= 80 && vx < 96) {
            // An arrow answers only while there are members beyond that end. Only m_nTop changes
            // here: the cursor keeps its row and so points at the neighbouring member, while
            // UpdateCards lets the cards glide.
            const bool bUp = vy >= 56 && vy < 72 && m_nTop > 0;
            const bool bDown = vy >= 344 && vy < 360 && m_nTop + PANEL_ROWS < m_nMemberCount;
            if (bUp || bDown) {
                m_nTop += bUp ? -1 : 1;
                m_wState |= WINDOW_DIRTY;
                TakeInput(nPointerX, nPointerY);
                return MENU_MOVED;
            }
        }
    }
    const int r = CMenu::Input(dwTrigger, nPointerX, nPointerY);
    if (r >= 0 && m_nMode == PANEL_CHOOSE_PARTY && !IsInParty(GetChr(r)))
        return MENU_DISABLED;
    return r;
}

void CPartyPanel::UpdateCards(float fMs)
{
    // 64 pixels in 100 ms: a 16 ms frame moves a card by 10.24. The last step snaps to the target,
    // so a card neither overshoots nor trembles around its row.
    const float fStep = static_cast<float>(PANEL_ROW_HEIGHT) * fMs / kGlideMs;
    for (int i = 0; i < m_nMemberCount; ++i) {
        const float fTarget = static_cast<float>(PANEL_Y + PANEL_ROW_HEIGHT * (i - m_nTop));
        const float d = fTarget - m_fCardY[i];
        m_fCardY[i] = std::fabs(d) <= fStep ? fTarget : m_fCardY[i] + (d > 0 ? fStep : -fStep);
    }
}

// Every member's card, written into the sheet while the panel is dirty.
void CPartyPanel::DrawContents()
{
    if (!(m_wState & WINDOW_DIRTY))
        return;
    ClearSurface();
    const int nSize = m_nFontSize;
    SetFontSize(1);
    for (int i = 0; i < m_nMemberCount; ++i) {
        const int c = m_byMembers[i];
        const SChrStatus& s = g_GameState.m_ChrStatus[c];
        int x, y;
        CardOrigin(i, &x, &y);
        char sz[32];
        const char* pszName = GetNameText(c, false);
        PutText(x + 1, y + 2, pszName ? pszName : "", 0, FONT_WEIGHT_NORMAL);
        // The HP line takes two passes because the current value has its own colour, 2 when down
        // and 7 otherwise; the first string leaves blanks where the second goes.
        std::snprintf(sz, sizeof(sz), "HP      /%5d", s.m_nMaxHP);
        PutText(x + 36, y + 18, sz, 0, FONT_WEIGHT_NORMAL);
        std::snprintf(sz, sizeof(sz), "  %5d", s.m_nHP);
        PutText(x + 40, y + 18, sz, IsChrDown(s) ? 2 : 7, FONT_WEIGHT_NORMAL);
        std::snprintf(sz, sizeof(sz), "EP %5d/%5d", s.m_wEP, s.m_wMaxEP);
        PutText(x + 36, y + 32, sz, 0, FONT_WEIGHT_NORMAL);
    }
    SetFontSize(nSize);
}

void CPartyPanel::DrawCursor()
{
    if (m_nCursor < 0 || m_nMode == PANEL_DISPLAY || (m_wState & (WINDOW_CURSOR_HIDDEN | WINDOW_GLIDE)))
        return;
    g_TextureCache.SetTexture(0, GetWindowTexture(WINDOW_PICTURE_ICONS));
    const float x = static_cast<float>((g_FrameTimer.m_dwGameTime / 100) % 8);
    const float y = static_cast<float>(88 + PANEL_ROW_HEIGHT * m_nCursor);
    Quad(x, y, x + 16.0f, y + 16.0f, 32.0f / 256.0f, 160.0f / 256.0f, 48.0f / 256.0f, 176.0f / 256.0f, m_dwColor, 0);
}

void CPartyPanel::Draw()
{
    CreateImage();
    if (m_Tiles.empty() && !CreateTiles())
        return;
    // DrawContents tests the same flag, so it is cleared only after the sheet has been drawn and
    // copied. Each tile takes its own 256 lines of the surface.
    if (m_wState & WINDOW_DIRTY) {
        DrawContents();
        if (WORD* pBits = LockSurface()) {
            for (size_t t = 0; t < m_Tiles.size(); ++t) {
                const RECT rc = {0, static_cast<LONG>(t) * 256, kSheetW, static_cast<LONG>(t + 1) * 256};
                const POINT dst = {0, 0};
                CopyRectToTexture(pBits, &rc, m_nPitch, m_Tiles[t], &dst);
            }
        }
        UnlockSurface();
        m_wState &= static_cast<WORD>(~WINDOW_DIRTY);
    }
    const DWORD dwAlpha = m_dwColor >> 24;
    // The tint gets full alpha here because Faded applies the window's alpha below; otherwise the
    // fade would count twice.
    const DWORD dwTint = m_dwColor | 0xFF000000;
    SetBlendMode(0x22, 0);
    for (int i = 0; i < m_nMemberCount && !m_Tiles.empty(); ++i) {
        const int k = i - m_nTop;
        // Rows -1 and 4 are drawn too, at alpha 0x66, so cards gliding in or out stay visible just
        // beyond the four rows.
        if (k < -1 || k > PANEL_ROWS)
            continue;
        const bool bEdge = k == -1 || k == PANEL_ROWS;
        const DWORD dwColor = Faded(bEdge ? kEdgeRowColor : dwTint, dwAlpha);
        const bool bLit = m_bAllLit || (k == m_nCursor && !(m_wState & WINDOW_CURSOR_HIDDEN));
        const DWORD dwLight = bLit ? kCursorLight : 0;
        const int c = m_byMembers[i];
        const float x = static_cast<float>(PANEL_X), y = m_fCardY[i];
        // The card, its face and its text.
        g_TextureCache.SetTexture(0, nullptr);
        // The alpha of dwColor already holds the window fade and the edge dimming, so it scales
        // the card's 0xC0 as well: 192 * 102 / 255 = 76 on an edge row of an opaque window.
        Quad(x, y, x + PANEL_CARD_W, y + PANEL_CARD_H, 0, 0, 0, 0,
             Faded(IsInParty(c) ? kPartyCard : kReserveCard, (dwColor >> 24)), dwLight);
        int fx = 0, fy = 0;
        if (GetFaceTile(c, &fx, &fy)) {
            g_TextureCache.SetTexture(0, GetWindowTexture(WINDOW_PICTURE_STATUS));
            if (IsChrDown(g_GameState.m_ChrStatus[c]))
                fy += 32;
            Quad(x, y + 16.0f, x + 32.0f, y + 48.0f, fx / 256.0f, fy / 256.0f, (fx + 32) / 256.0f, (fy + 32) / 256.0f,
                 dwColor, dwLight);
        }
        int sx, sy;
        CardOrigin(i, &sx, &sy);
        const size_t t = static_cast<size_t>(sy / 256);
        if (t < m_Tiles.size()) {
            g_TextureCache.SetTexture(0, m_Tiles[t]);
            const float v0 = static_cast<float>(sy % 256) / 256.0f;
            Quad(x, y, x + PANEL_CARD_W, y + PANEL_CARD_H, sx / 256.0f, v0, (sx + PANEL_CARD_W) / 256.0f,
                 v0 + PANEL_CARD_H / 256.0f, dwColor, dwLight);
        }
    }
    // The scroll arrows bob while there is more to see.
    g_TextureCache.SetTexture(0, GetWindowTexture(WINDOW_PICTURE_ICONS));
    const float b = static_cast<float>((g_FrameTimer.m_dwGameTime / 100) % 8) / 2.0f;
    if (m_nTop > 0)
        Quad(80, 56 - b, 96, 72 - b, 48.0f / 256.0f, 160.0f / 256.0f, 64.0f / 256.0f, 176.0f / 256.0f, m_dwColor, 0);
    if (m_nTop + PANEL_ROWS < m_nMemberCount)
        Quad(80, 344 + b, 96, 360 + b, 64.0f / 256.0f, 160.0f / 256.0f, 80.0f / 256.0f, 176.0f / 256.0f, m_dwColor,
             0);
    DrawCursor();
    g_TextureCache.SetTexture(0, nullptr);
}

bool CampChooseMember(DWORD dwTrigger, CCampMenu* pCamp, int* pnChr)
{
    CPartyPanel& p = g_CampPartyPanel;
    const int r = p.Input(dwTrigger, pCamp->m_nPointerX, pCamp->m_nPointerY);
    p.PlayInputSound(r, p.m_bDecideSound != 0);
    if (r == MENU_CANCEL) {
        p.m_wState &= static_cast<WORD>(~WINDOW_GLIDE);
        p.Deactivate();
        g_CampMenuBar.Reopen(true);
        return false;
    }
    // Anything but a decided index ends here, after its sound was played. A decision made while
    // the input lock is on is dropped.
    if (r < 0 || p.m_nMode == PANEL_DISPLAY || WindowInputLock() != 0)
        return false;
    p.m_wState &= static_cast<WORD>(~WINDOW_GLIDE);
    const int c = p.GetChr(r);
    pCamp->m_nChr = c;
    // Open looks for this character next time to place the cursor.
    p.m_nRemembered = c;
    if (pnChr)
        *pnChr = c;
    return true;
}

int RunPartyChooser(const char* pszHelp, int nMode)
{
    CPartyPanel& p = g_CampPartyPanel;
    // The mode in use is put back after the run and m_bAllLit is cleared, so lighting the whole
    // party lasts for one run. The list is not refilled: Reopen works on the members of the last
    // Open.
    const int nModeBefore = p.m_nMode;
    CampHelpText(pszHelp);
    p.m_nMode = nMode;
    p.Reopen(true);
    const int r = RunMenu(&p, true, 0, 0, 0, true);
    p.m_nMode = nModeBefore;
    p.m_bAllLit = 0;
    CampHelpText("");
    return r >= 0 ? p.GetChr(r) : -1;
}
