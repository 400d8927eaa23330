/*
 * Runs a roulette table as a numbered state machine: s_nStep names the current step, Roulette_Step
 * carries out one pass of it, and a return of false ends the game. Roulette_Update takes the menu
 * decisions of steps 10 and 101 and moves on to the next step, while Scene draws from g_Roulette
 * and also advances the wheel. A round goes from betting (21) through the spin (30 to 42) to a
 * loss (50) or a payout (60 to 73), then to the question at 100. Animated steps measure time from
 * s_dwStepTimer, which has to be set before they are entered.
 */
#include "minigame/casino/roulette.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/frame_util.h"
#include "core/input.h"
#include "core/mouse_cursor.h"
#include "menu/menu_hooks.h"
#include "minigame/casino/blackjack_table.h"
#include "minigame/casino/casino_sheets.h"
#include "minigame/casino/minigame_frame.h"
#include "minigame/casino/sprite_number.h"
#include "render/blend_mode.h"
#include "render/sprite.h"
#include "render/texture_cache.h"
#include "script/game_state.h"
#include "ui/message_window.h"
#include "ui/window_manager.h"
#include "ui/yes_no.h"

CRouletteGame g_Roulette;

namespace {

BYTE s_byPhase = 0;
bool s_bActive = false;
int s_nStep = 0;
DWORD s_dwStepTimer = 0;
int s_nResult = 0;
// The pocket and time of the last tick sound, both cleared when the ball starts.
int s_nLastTick = 0;
DWORD s_dwLastTick = 0;
// The wheel's centre when zoomed in: set at the end of step 31, the goal of step 35 and the
// starting point of step 41.
float s_fZoomX = 320.0f;
float s_fZoomY = 240.0f;

// Indexes into both kSheets and m_pSheets, so the enum and the list of names must keep the same
// order.
enum { kBoard, kParts, kWheelFixed, kWheelLower, kWheelUpper, kBackground, kDigits };
const char* const kSheets[ROULETTE_SHEETS] = {ROULETTE_BOARD_SHEET,       ROULETTE_PARTS_SHEET,
                                              ROULETTE_WHEEL_FIXED_SHEET, ROULETTE_WHEEL_LOWER_SHEET,
                                              ROULETTE_WHEEL_UPPER_SHEET, ROULETTE_BACKGROUND_SHEET,
                                              SHARED_SHEET};

const char kDealer[] = "ディーラー";
const char* const kStartItems[3] = {"始める", "終わる", "説明を聞く"};
const char* const kContinueItems[2] = {"はい", "いいえ"};
// The sideways shift of each medal in a stack, level 1 first. Its 11 entries limit the height
// DrawMedalStack can draw.
constexpr int kJitter[11] = {0, 0, -1, 0, 0, -2, 0, 1, 0, 2, -1};

DWORD Now() { return MiniGameNow(); }
DWORD StepMs() { return Now() - s_dwStepTimer; }

void ShowDealerMessage(const char* pszText, int x = 40, int y = 320)
{
    g_MessageWindow.SetDefaultPos(x, y, 16, 2);
    g_MessageWindow.SetSpeaker(kDealer);
    g_MessageWindow.Show(static_cast<float>(x), static_cast<float>(y), -1, -1, pszText, 20);
}

// Puts a byte of value 2 where the text has %c. It is the only argument passed, so a text must
// hold no other conversion. Texts longer than 255 bytes are cut.
void Say(const char* pszFormat, int x = 40, int y = 320)
{
    char sz[256];
    std::snprintf(sz, sizeof(sz), pszFormat, 2);
    ShowDealerMessage(sz, x, y);
}

void CloseDealerMessage()
{
    g_MessageWindow.Close();
    g_MessageWindow.m_Text.m_wMsgState &= static_cast<WORD>(~0x4000);
}

// A press of confirm or cancel closes the message.
bool WaitKey()
{
    if (!IsConfirmPressed(g_dwKeyTrigger) && !IsCancelPressed(g_dwKeyTrigger))
        return false;
    CloseDealerMessage();
    return true;
}

void OpenMenu(CMenu& m, const char* const* ppItems, int nCount)
{
    OpenTableMenu(m, 40, 210, ppItems, nCount);
}

// A menu's decision, or -3 while it is still open.
int PollMenu(CMenu& m)
{
    // A cancel closes the menu here and gives -1. After a chosen item the menu is left open for
    // step 11 or 102 to close.
    const int n = ProcessMenuInput(&m, true);
    if (n == MENU_CANCEL) {
        m.Close();
        return -1;
    }
    return n >= 0 ? n : -3;
}

void SetBetting(bool b) { g_Roulette.m_bBetting = b; }

}  // namespace

// ---- betting ----

int CRouletteGame::PlaceBets(DWORD dwNow)
{
    // Confirm on a cell lays one medal and cancel takes one back. The result stays PLACE_BETTING
    // until START or QUIT is pressed, and those two return before the cursor is moved by key.
    const DWORD t = g_dwKeyTrigger;
    int x = 0, y = 0, c = 0, r = 0;
    GetMousePos640(&x, &y);
    const bool bCell = FindCellAt(x - m_nBoardX, y - m_nBoardY, &c, &r);
    const ESpot button = ButtonAt(x, y);
    if (button == ESpot::Quit && IsConfirmPressed(t))
        return PLACE_QUIT;
    // Hovering START spins the wheel up by 0.25 for each ms since its last motion, to 20 at most:
    // 16 ms add 4.
    if (button == ESpot::Start)
        m_fWheelSpeed = std::min(20.0f, m_fWheelSpeed + static_cast<float>(dwNow - m_dwLastMotion) * 0.25f);
    if (!bCell) {
        SetCursorShape(button != ESpot::None ? MINIGAME_CURSOR : PANEL_CURSOR_ACTIVE);
        if (IsConfirmPressed(t)) {
            if (button == ESpot::Start) {
                if (SumBets() > 0) {
                    MenuSoundEffect(1);
                    return PLACE_START;
                }
                MenuSoundEffect(3);
            } else if (button == ESpot::Clear) {
                MenuSoundEffect(1);
                // Passes true, as step 250 does on leaving the table; the clean-up after a
                // finished round passes false.
                ClearBets(true);
            }
        }
    } else {
        SetCursorShape(MINIGAME_CURSOR);
        if (IsConfirmPressed(t)) {
            // The medal is taken only once AddBet has accepted it, and given back only once
            // RemoveBet has succeeded, so the counter and the board stay in step.
            if (CanPlaceBet(c, r) == BET_OK && AddBet(c, r)) {
                AddMedals(-1);
                MenuSoundEffect(258);
            }
        } else if (IsCancelPressed(t) && RemoveBet(c, r)) {
            AddMedals(1);
            MenuSoundEffect(258);
        }
    }
    MoveCursorByKey(t);
    return PLACE_BETTING;
}

// ---- rules ----

void CRouletteGame::ResetRules()
{
    m_nRulesState = 0;
    m_nRulesPage = 0;
    m_nRulesLeft = 0;
    m_nExplainCol = m_nExplainRow = -1;
    m_bStartHighlight = false;
}

bool CRouletteGame::ShowRules(DWORD dwNow)
{
    // States 0 and 10 fall through to 11, so a window opens within one call; 12 waits for presses,
    // and 13 pauses 200 ms, then opens the next window or ends. The page index is left past the
    // last page at the end, so ResetRules has to run before the rules are shown again.
    switch (m_nRulesState) {
    case 0:
        m_nExplainCol = m_nExplainRow = -1;
        m_nRulesState = 10;
        [[fallthrough]];
    case 10:
        m_nExplainCol = g_RouletteRules[m_nRulesPage].c;
        m_nExplainRow = g_RouletteRules[m_nRulesPage].r;
        [[fallthrough]];
    case 11: {
        char sz[1024];
        ComposeRulesWindow(m_nRulesPage, sz, sizeof(sz));
        // One window can cover several pages, each taking one press: starting at page 3 with an
        // end of 5 needs 3 presses.
        m_nRulesLeft = RulesWindowEnd(m_nRulesPage) - m_nRulesPage + 1;
        // Tested only as a window opens, so START lights up only if the last page begins a window.
        if (m_nRulesPage == ROULETTE_RULES_PAGES - 1)
            m_bStartHighlight = true;
        ShowDealerMessage(sz, g_RouletteRules[m_nRulesPage].x, g_RouletteRules[m_nRulesPage].y);
        m_nRulesState = 12;
        return false;
    }
    case 12:
        // A press counts only while the message state has bit 0x2000 set; an earlier one is
        // dropped.
        if (IsAnyButtonPressed() && (g_MessageWindow.GetState() & 0x2000)) {
            ++m_nRulesPage;
            if (--m_nRulesLeft <= 0) {
                CloseDealerMessage();
                m_dwRulesTimer = dwNow;
                m_nRulesState = 13;
            }
        }
        return false;
    case 13:
        if (dwNow - m_dwRulesTimer < 200)
            return false;
        if (m_nRulesPage < ROULETTE_RULES_PAGES) {
            m_nRulesState = 10;
            return false;
        }
        m_nRulesState = 0;
        m_bStartHighlight = false;
        m_nExplainCol = m_nExplainRow = -1;
        return true;
    default: m_nRulesState = 0; return false;
    }
}

// ---- drawing ----

namespace {

void Bind(int nSheet) { g_TextureCache.SetTexture(0, g_Roulette.m_pSheets[nSheet]); }

void DrawCentred(const SSheetCell& c, float cx, float cy, float w, float h, float fScale, float fTurn, DWORD dwColour)
{
    SSprite s;
    // The halves are truncated to SHORT, which is exact for the even sizes drawn here, 512 and 32.
    s.Set(static_cast<SHORT>(-w / 2), static_cast<SHORT>(-h / 2), static_cast<SHORT>(w / 2), static_cast<SHORT>(h / 2),
          SheetU(c.x), SheetU(c.y), SheetU(c.x + c.w), SheetU(c.y + c.h), dwColour, 0);
    s.SetPos(static_cast<SHORT>(cx), static_cast<SHORT>(cy));
    s.SetScale(fScale, fScale);
    s.SetRotation(fTurn);
    s.Draw();
}

void DrawMedalStack(int mx, int my, int nFirst, int nCount, DWORD dwColour)
{
    // Levels count from 1 at the bottom, each 4 pixels higher: level 1 starts at my - 16, level 3
    // at my - 24. Stopping after 11 also keeps the index into kJitter in range.
    for (int i = nFirst; i < nFirst + nCount && i <= 11; ++i)
        DrawSheetCell(ROULETTE_MEDAL_CELL, static_cast<float>(mx + kJitter[i - 1] - 16),
                      static_cast<float>(my - (4 * i + 12)), 32, 32, dwColour);
}

// The number's own cell on the board, for its highlight.
void NumberCell(int n, int* pc, int* pr)
{
    // 0 and 00 share column 25; the other numbers take every second column and rows 5, 3 and 1.
    // For 17 the column is 2 * (16 / 3) = 10 and the row 5 - 2 * (16 % 3) = 3.
    if (n == 0 || n == POCKET_00) {
        *pc = 25;
        *pr = n == 0 ? 2 : 0;
        return;
    }
    *pc = 2 * ((n - 1) / 3);
    *pr = 5 - 2 * ((n - 1) % 3);
}

void DrawPocketHighlight(const CRouletteGame& g, uint64_t qwMask, DWORD dwNow)
{
    Bind(kParts);
    // A band a quarter of the cell high runs down each pocket of the mask once a second. It
    // travels three quarters of the height, so it stops at the cell's lower edge without crossing
    // it.
    const float f = static_cast<float>(dwNow % 1000) / 1000.0f;
    for (int n = 0; n < ROULETTE_POCKETS; ++n) {
        // Bit n stands for pocket n. The 1 has to be 64 bits wide, as the shift goes past 31.
        if (!(qwMask & (uint64_t{1} << n)))
            continue;
        int c = 0, r = 0;
        NumberCell(n, &c, &r);
        const SCellPlace p = RouletteCellPlace(c, r);
        const float h = static_cast<float>(p.y1 - p.y0);
        DrawSheetCell(ROULETTE_BAND_CELL, static_cast<float>(g.m_nBoardX + p.x0),
                      static_cast<float>(g.m_nBoardY + p.y0) + f * h * 0.75f, static_cast<float>(p.x1 - p.x0),
                      h * 0.25f, 0xC0FFFFFF);
    }
}

void DrawMedalCounter(CRouletteGame& g, DWORD dwNow)
{
    const int bx = g.m_nBoardX, by = g.m_nBoardY;
    Bind(kParts);
    DrawSheetCell(ROULETTE_MEDAL_PANEL_CELL, static_cast<float>(bx + 31), static_cast<float>(by - 70), 110, 31,
                  g.m_dwHudColour);
    char sz[16];
    std::snprintf(sz, sizeof(sz), "%06d", std::clamp(g.Medals(), 0, ROULETTE_MEDAL_LIMIT));
    float fScales[16];
    // Each character is compared with the last pass, and a change stamps its time. While
    // m_bDigitBump is set, a changed character shrinks from double size to normal in 250 ms: after
    // 125 ms its scale is 1.5.
    for (int i = 0; i < 16; ++i) {
        if (sz[i] != g.m_szMedalText[i])
            g.m_dwCharChanged[i] = dwNow;
        const DWORD ms = dwNow - g.m_dwCharChanged[i];
        fScales[i] = g.m_bDigitBump && ms < 250 ? 2.0f - 0.004f * static_cast<float>(ms) : 1.0f;
        if (!sz[i])
            break;
    }
    std::memcpy(g.m_szMedalText, sz, sizeof(sz));
    DrawSpriteNumber(bx + 149, by - 58, ColourAlpha(g.m_dwHudColour), fScales, sz, g.m_pSheets[kDigits]);
}

void DrawKindLabel(const CRouletteGame& g, int nKind, int x, int y, float fAlpha)
{
    Bind(kBoard);
    DrawSheetCell(RouletteKindCell(nKind), static_cast<float>(x), static_cast<float>(y), 64, 16, MakeAlphaWhite(fAlpha));
    (void)g;
}

void DrawWinnings(CRouletteGame& g, DWORD dwNow)
{
    // m_nPayState picks what is shown: below 1 nothing, 1 the rows arriving one by one, 2 the
    // total fading in, 3 the total less what has been paid, and above that 0.
    if (g.m_nPayState < 1)
        return;
    const int ax = g.m_nBoardX + 324, ay = g.m_nBoardY - 67;
    const float a = g.m_fWinAlpha;
    const DWORD dt = dwNow - g.m_dwPayTimer;
    const bool bRevealing = g.m_nPayState == 1;
    // Over 333 ms the rows already shown climb 37 pixels, the distance between two rows, while the
    // next one comes in.
    const int nRise = bRevealing ? static_cast<int>(static_cast<float>(dt) * 0.1111111f) : 0;
    char sz[32];
    for (int i = 0; i < g.m_nRowsShown; ++i) {
        const int rowY = ay - 104 - 37 * (g.m_nRowsShown - 1 - i) - nRise;
        DrawKindLabel(g, g.m_Rows[i].nKind, ax, rowY - 55, a);
        FormatWinRow(g.m_Rows[i], sz, sizeof(sz));
        DrawSpriteNumber(ax + 16, rowY - 49, a, nullptr, sz, g.m_pSheets[kDigits]);
    }
    if (bRevealing && g.m_nRowsShown < g.m_nRowCount) {
        // 0.003003 is about 1 / 333. Squaring k makes the row come in fast and slow down: 320
        // pixels to the right at 0 ms, about 80 at half time, 0 at 333 ms.
        const float k = 1.0f - 0.003003f * static_cast<float>(dt);
        const int x = ax + static_cast<int>(320.0f * k * k);
        DrawKindLabel(g, g.m_Rows[g.m_nRowsShown].nKind, x, ay - 92, a);
        FormatWinRow(g.m_Rows[g.m_nRowsShown], sz, sizeof(sz));
        DrawSpriteNumber(x + 16, ay - 86, a, nullptr, sz, g.m_pSheets[kDigits]);
    }
    if (g.m_nPayState >= 2) {
        const float fTotalAlpha = g.m_nPayState == 2 ? a * std::min(1.0f, 0.003003f * static_cast<float>(dt)) : a;
        DrawKindLabel(g, 0, ax, ay, fTotalAlpha);
        const int nShown = g.m_nPayState == 2 ? g.m_nTotalWin : g.m_nPayState == 3 ? g.m_nTotalWin - g.m_nPaid : 0;
        std::snprintf(sz, sizeof(sz), "%d", nShown);
        DrawSpriteNumber(ax + 16, ay + 6, fTotalAlpha, nullptr, sz, g.m_pSheets[kDigits]);
        FormatWinDifference(g.m_nTotalWin, g.SumBets(), sz, sizeof(sz));
        DrawSpriteNumber(ax + 101, ay + 6, fTotalAlpha, nullptr, sz, g.m_pSheets[kDigits]);
    }
}

void DrawWheel(CRouletteGame& g, DWORD dwNow)
{
    if (g.m_bWheelShown) {
        const float cx = static_cast<float>(g.m_nWheelX), cy = static_cast<float>(g.m_nWheelY);
        const float s = g.m_fWheelScale;
        // The layers go from the bottom up: turning lower part, fixed part, ball, turning upper
        // part. The ball has to come before the last so that the upper sheet is drawn over it.
        Bind(kWheelLower);
        DrawCentred(ROULETTE_WHEEL_CELL, cx, cy, 512, 512, s, g.m_fWheelAngle, 0xFFFFFFFF);
        Bind(kWheelFixed);
        DrawCentred(ROULETTE_WHEEL_CELL, cx, cy, 512, 512, s, 0.0f, 0xFFFFFFFF);
        if (g.m_bBallShown) {
            float bx = 0, by = 0;
            g.GetBallPos(s, g.m_nWheelX, g.m_nWheelY, &bx, &by);
            Bind(kParts);
            DrawCentred(ROULETTE_BALL_CELL, bx, by, 32, 32, s, 0.0f, 0xFFFFFFFF);
        }
        Bind(kWheelUpper);
        DrawCentred(ROULETTE_WHEEL_CELL, cx, cy, 512, 512, s, g.m_fWheelAngle, 0xFFFFFFFF);
    }
    // The step comes after the drawing and outside the test, so the motion goes on even while the
    // wheel is hidden.
    g.StepWheel(dwNow);
}

// The START glow's level this pass.
int GlowLevel(CRouletteGame& g, bool bHover, DWORD dwNow)
{
    // The level stays between 192 and 255. Under the pointer it climbs 1 per ms, then swings
    // between the two ends every 512 ms; otherwise it falls 1 per ms back to 192.
    const DWORD dt = dwNow - g.m_dwGlowMark;
    g.m_dwGlowMark = dwNow;
    if (bHover) {
        if (!g.m_bGlowing) {
            g.m_bGlowing = true;
            // Resume the rise from the current level.
            g.m_dwGlowStart = dwNow - static_cast<DWORD>(std::max(192, g.m_nGlowLevel));
        }
        const DWORD t = dwNow - g.m_dwGlowStart;
        if (t < 256) {
            g.m_nGlowLevel = static_cast<int>(t);
        } else {
            // A triangle wave: t = 256 gives 192 + 64, capped to 255, t = 512 gives 192, and t =
            // 640 gives 192 + 32 = 224.
            DWORD u = t % 512;
            if (u >= 256)
                u = 512 - u;
            g.m_nGlowLevel = std::min(255, 192 + static_cast<int>(u / 4));
        }
    } else {
        g.m_bGlowing = false;
        // START is not drawn during a spin, so m_dwGlowMark can be old here; the cap keeps a long
        // gap within int.
        g.m_nGlowLevel = std::max(192, g.m_nGlowLevel - static_cast<int>(std::min<DWORD>(dt, 255)));
    }
    return g.m_nGlowLevel;
}

void Scene()
{
    CRouletteGame& g = g_Roulette;
    const DWORD dwNow = Now();
    const int bx = g.m_nBoardX, by = g.m_nBoardY;
    // The lit cell (hc, hr) comes from the rules page at step 151 and from the pointer while
    // betting. -1 means no cell and turns off the highlight, the multiplier and the
    // half-transparent medal.
    const bool bRules = s_nStep == 151 && g.m_nExplainCol >= 0;
    int hc = -1, hr = -1;
    if (bRules) {
        hc = g.m_nExplainCol;
        hr = g.m_nExplainRow;
    } else if (g.m_bBetting) {
        int x = 0, y = 0;
        GetMousePos640(&x, &y);
        if (!g.FindCellAt(x - bx, y - by, &hc, &hr))
            hc = hr = -1;
    }
    // m_qwMasks and m_nBets are indexed row first, while the cell functions take the column first.
    const int nMul = hc >= 0 ? BetKindMultiplier(MaskKind(g.m_qwMasks[hr][hc])) : 0;
    SetBlendMode(0x22, 0);
    Bind(kBackground);
    DrawSheetCell(ROULETTE_BACKGROUND_CELL, 0, 0, 640, 480, 0xFFFFFFFF);
    // The bands are drawn before the board, so the board's sheet lies over them.
    if (hc >= 0)
        DrawPocketHighlight(g, g.m_qwMasks[hr][hc], dwNow);
    Bind(kBoard);
    DrawSheetCell(ROULETTE_BOARD_CELL, static_cast<float>(bx), static_cast<float>(by), 550, 260, 0xFFFFFFFF);
    DrawSheetCell(ROULETTE_STRIP_CELL, static_cast<float>(bx + 25), static_cast<float>(by - 88), 541, 5, 0xFFFFFFFF);
    DrawMedalCounter(g, dwNow);
    DrawWinnings(g, dwNow);
    Bind(kParts);
    DrawSheetCell(ROULETTE_BET_PANEL_CELL, static_cast<float>(bx + 372), static_cast<float>(by - 121), 107, 31,
                  g.m_dwHudColour);
    char sz[16];
    std::snprintf(sz, sizeof(sz), "%2d", g.SumBets());
    DrawSpriteNumber(bx + 484, by - 111, ColourAlpha(g.m_dwHudColour), nullptr, sz, g.m_pSheets[kDigits]);
    // Bets, with the medal the pointer would place.
    Bind(kParts);
    for (int r = 0; r < ROULETTE_ROWS; ++r)
        for (int c = 0; c < ROULETTE_COLS; ++c) {
            const SCellPlace p = RouletteCellPlace(c, r);
            const int n = g.m_nBets[r][c];
            // The half-transparent medal takes level 1 and the real ones move up to levels 2 to n
            // + 1. A full stack gets none, as there is no room for another bet.
            const bool bGhost = g.m_bBetting && c == hc && r == hr && n < ROULETTE_STACK_MAX;
            if (bGhost)
                DrawMedalStack(bx + p.x, by + p.y, 1, 1, 0x80FFFFFF);
            DrawMedalStack(bx + p.x, by + p.y, bGhost ? 2 : 1, n, 0xFFFFFFFF);
        }
    int px = 0, py = 0;
    GetMousePos640(&px, &py);
    const ESpot hover = g.m_bBetting ? g.ButtonAt(px, py) : ESpot::None;
    Bind(kParts);
    if (hover == ESpot::Clear) {
        DrawSheetCell(ROULETTE_CLEAR_CELL, static_cast<float>(bx - 57), static_cast<float>(by + 162), 100, 48, 0xFFFFFFFF);
    } else {
        // Away from the pointer CLEAR is dimmed in two passes: the first darkens what lies below
        // it, the second lays the cell on top at half alpha.
        SetBlendMode(BLEND_MULTIPLY, 0);
        DrawSheetCell(ROULETTE_CLEAR_CELL, static_cast<float>(bx - 57), static_cast<float>(by + 162), 100, 48, 0xFF808080);
        SetBlendMode(0x22, 0);
        DrawSheetCell(ROULETTE_CLEAR_CELL, static_cast<float>(bx - 57), static_cast<float>(by + 162), 100, 48, 0x7FFFFFFF);
    }
    DrawSheetCell(ROULETTE_QUIT_CELL, static_cast<float>(bx - 48), static_cast<float>(by + 220), 80, 32,
                  hover == ESpot::Quit ? 0xFFFFFFFF : 0x88FFFFFF);
    DrawWheel(g, dwNow);
    if (g.m_bBetting || s_nStep == 151) {
        Bind(kParts);
        DrawSheetCell(ROULETTE_MULTIPLIER_CELL, static_cast<float>(bx + 84), static_cast<float>(by - 123), 55, 28,
                      0xFFFFFFFF);
        if (nMul >= 1) {
            std::snprintf(sz, sizeof(sz), "%2d", nMul);
            DrawSpriteNumber(bx + 150, by - 111, 1.0f, nullptr, sz, g.m_pSheets[kDigits]);
        }
        if (bRules && (dwNow / 256) % 2 == 0) {
            const SCellPlace p = RouletteCellPlace(hc, hr);
            Bind(kParts);
            DrawMedalStack(bx + p.x, by + p.y, 1, 1, 0xFFFFFFFF);
        }
    }
    // START is left out from the spin to the end of the payout, steps 30 to 73, and its glow does
    // not change meanwhile.
    if (s_nStep <= 21 || s_nStep >= 100) {
        const bool bGlow = (g.m_bBetting && hover == ESpot::Start) || g.m_bStartHighlight;
        const int nLevel = GlowLevel(g, bGlow, dwNow);
        Bind(kParts);
        DrawSheetCell(ROULETTE_START_CELL, 22, 34, 120, 50, static_cast<DWORD>(nLevel) << 24 | 0xFFFFFF);
    }
}

// The run loop and Roulette_Draw both get this table, so they share one set of callbacks. The init
// entry drops the int it receives.
const SMiniGame kGame = {
    &s_byPhase, [](int) { Roulette_Init(); }, Roulette_Step, Roulette_Update, Scene, Roulette_Release, true,
};

void ResultText()
{
    char sz[64];
    FormatRouletteResult(s_nResult, sz, sizeof(sz));
    ShowDealerMessage(sz, 250, 200);
}

}  // namespace

// ---- the game ----

void Roulette_Run() { RunMiniGame(kGame, 0); }

void Roulette_Init()
{
    CRouletteGame& g = g_Roulette;
    s_byPhase = MINIGAME_OPENING;
    s_nStep = 0;
    s_bActive = true;
    // The table works on the game state's own medal counter through this pointer, so it has to be
    // set before the medals are read or changed.
    g.m_pdwMedals = &g_GameState.m_dwMedals;
    g.m_nBoardX = ROULETTE_BOARD_X;
    g.m_nBoardY = ROULETTE_BOARD_Y;
    g.m_dwHudColour = MakeAlphaWhite(1.0f);
    g.m_bBetting = false;
    g.m_bWheelShown = true;
    g.m_bBallShown = false;
    g.m_fWheelSpeed = g.m_fBallSpeed = g.m_fRadialSpeed = 0.0f;
    // At half scale the 512-pixel wheel is 256 across. Centred on the screen's top left corner,
    // only its lower right quarter is visible.
    g.m_fWheelScale = 0.5f;
    g.m_nWheelX = g.m_nWheelY = 0;
    g.m_nPayState = -1;
    std::memset(g.m_szMedalText, 0, sizeof(g.m_szMedalText));
    g.m_bDigitBump = false;
    g.m_nGlowLevel = 192;
    g.m_bGlowing = false;
    g.m_dwGlowMark = Now();
    g.ResetRules();
    g.StartSpin(Now());
    g.ClearBets(false);
    LoadMiniGameSheets(kSheets, g.m_pSheets, ROULETTE_SHEETS);
}

int Roulette_GetStep() { return s_nStep; }

bool Roulette_Step()
{
    CRouletteGame& g = g_Roulette;
    const DWORD dwNow = Now();
    const DWORD t = StepMs();
    switch (s_nStep) {
    case 0:
        // Also reached from steps 100 and 151, so a player who has run out of medals ends up here
        // again.
        if (g.Medals() <= 0) {
            Say("メダルをお持ちでないようですね。\n交換所でメダルとベルクを交換してください。%c");
            s_nStep = 9;
        } else {
            ShowDealerMessage("ルーレット台へようこそ。");
            OpenMenu(g.m_StartMenu, kStartItems, 3);
            s_nStep = 10;
        }
        break;
    case 9:
        if (WaitKey())
            return false;
        break;
    case 11:
        CloseDealerMessage();
        g.m_StartMenu.Close();
        // Item 0 starts betting and item 2 explains the rules; item 1 and a cancel (-1) both go to
        // the farewell.
        s_nStep = g.m_nChoice == 0 ? 20 : g.m_nChoice == 2 ? 150 : 250;
        break;
    case 20:
        g.ClearBets(false);
        SetBetting(true);
        s_nStep = 21;
        break;
    case 21:
        switch (g.PlaceBets(dwNow)) {
        case PLACE_START:
            SetBetting(false);
            MenuSoundEffect(259);
            s_dwStepTimer = dwNow;
            s_nStep = 30;
            break;
        case PLACE_QUIT:
            SetBetting(false);
            s_nStep = 160;
            break;
        default: break;
        }
        break;
    case 30:
        if (t < 250) {
            // k eases out: at 125 ms it is 1 - 0.5 * 0.5 = 0.75, so the wheel has already reached
            // (240, 180) on its way to (320, 240).
            const float k = 1.0f - (1.0f - 0.004f * static_cast<float>(t)) * (1.0f - 0.004f * static_cast<float>(t));
            g.m_nWheelX = static_cast<int>(k * 320.0f);
            g.m_nWheelY = static_cast<int>(k * 240.0f);
        } else {
            g.m_nWheelX = 320;
            g.m_nWheelY = 240;
            g.m_bBallShown = true;
            const int b = 400 + Random() % 300;
            const int w = 500 + Random() % 200;
            g.SetSpinSpeeds(b, w, dwNow);
            s_dwStepTimer = dwNow;
            s_nLastTick = 0;
            s_dwLastTick = 0;
            s_nResult = 0;
            s_nStep = 31;
        }
        break;
    case 31: {
        int nPocket = 0;
        const int nCode = g.GetPocketAt(&nPocket);
        // A tick sounds when the pocket changes, but at most once every 32 ms, however fast the
        // ball passes them.
        if (nPocket != s_nLastTick && dwNow - s_dwLastTick >= 32) {
            MenuSoundEffect(255, true);
            s_nLastTick = nPocket;
            s_dwLastTick = dwNow;
        }
        // A code from -3 up is enough to start the zoom, though the pocket may not be settled yet;
        // step 35 waits for 0 or more.
        if (nCode >= -3) {
            float x = 0, y = 0;
            g.GetBallPos(1.5f, 320, 240, &x, &y);
            // The centre moves against the ball by half its offset. With the ball at x = 440 the
            // wheel goes to 260, so a ball 120 to its right shows at 380.
            s_fZoomX = static_cast<float>(320 - (static_cast<int>(x) - 320) / 2);
            s_fZoomY = static_cast<float>(240 - (static_cast<int>(y) - 240) / 2);
            g.m_fWheelScale = 0.5f;
            s_dwStepTimer = dwNow;
            s_nStep = 35;
        }
        break;
    }
    case 35:
        if (t < 500) {
            // In 500 ms the centre goes from the middle of the screen to the zoom point and the
            // scale from 0.5 to 1.5. The result then waits until t is past 1000 and the pocket is
            // settled.
            const float c = 0.002f * static_cast<float>(t);
            g.m_nWheelX = static_cast<int>(c * s_fZoomX + (1.0f - c) * 320.0f);
            g.m_nWheelY = static_cast<int>(c * s_fZoomY + (1.0f - c) * 240.0f);
            g.m_fWheelScale = c + 0.5f;
        } else {
            g.m_nWheelX = static_cast<int>(s_fZoomX);
            g.m_nWheelY = static_cast<int>(s_fZoomY);
            g.m_fWheelScale = 1.5f;
        }
        if (t > 1000 && g.GetPocketAt(&s_nResult) >= 0) {
            ResultText();
            s_nStep = 40;
        }
        break;
    case 40:
        if (WaitKey()) {
            s_dwStepTimer = dwNow;
            s_nStep = 41;
        }
        break;
    case 41:
        if (t < 250) {
            const float c = 0.004f * static_cast<float>(t);
            g.m_nWheelX = static_cast<int>((1.0f - c) * s_fZoomX);
            g.m_nWheelY = static_cast<int>((1.0f - c) * s_fZoomY);
            g.m_fWheelScale = 1.5f - c;
        } else {
            g.m_nWheelX = g.m_nWheelY = 0;
            g.m_bBallShown = false;
            g.m_fWheelScale = 0.5f;
            s_nStep = 42;
        }
        break;
    case 42: {
        g.GetPocketAt(&s_nResult);
        bool bWin = false;
        // A bet wins when its cell's mask has the bit of the result set. One such cell is enough
        // to take the payout branch.
        for (int r = 0; r < ROULETTE_ROWS; ++r)
            for (int c = 0; c < ROULETTE_COLS; ++c)
                bWin = bWin || (g.m_nBets[r][c] > 0 && (g.m_qwMasks[r][c] & (uint64_t{1} << s_nResult)));
        if (bWin) {
            g.ComputeWinnings(false, s_nResult);
            s_dwStepTimer = dwNow;
            s_nStep = 60;
        } else {
            s_nStep = 50;
        }
        break;
    }
    case 50:
        Say("残念でした。%c");
        s_nStep = 51;
        break;
    case 51:
        if (WaitKey()) {
            g.ClearBets(false);
            s_nStep = 100;
        }
        break;
    case 60:
    case 73: {
        // Step 60 lowers the board to make room for the rows above it and 73 raises it again, by
        // 37 pixels per row and 333 at most. With 2 rows n is 74, so at 250 ms (k = 0.5) the board
        // is 55 pixels down in step 60 and 18 in step 73. k is held at 0 because a negative value
        // would grow again when squared.
        const float n = static_cast<float>(std::min(333, g.m_nRowCount * 37));
        const float k = std::max(0.0f, 1.0f - 0.002f * static_cast<float>(t));
        if (s_nStep == 60) {
            g.m_nBoardY = ROULETTE_BOARD_Y + static_cast<int>(n * (1.0f - k * k));
            if (t >= 500)
                s_nStep = 61;
        } else {
            g.m_nBoardY = ROULETTE_BOARD_Y + static_cast<int>(n * k * k);
            g.PayOut(true, 1.0f - 0.002f * static_cast<float>(t), dwNow, IsAnyButtonPressed());
            if (t >= 500) {
                g.m_nBoardY = ROULETTE_BOARD_Y;
                // The bets have to stay on the board until now, as DrawWinnings compares the total
                // with SumBets on each pass.
                g.ClearBets(false);
                g.m_bDigitBump = false;
                g.ComputeWinnings(true, 0);
                s_nStep = 100;
            }
        }
        break;
    }
    case 61: s_nStep = 62; break;
    case 62:
        // PayOut is called once per pass until it reports the end of its phase: 1 here with false,
        // 2 in step 72 with true.
        if (g.PayOut(false, 1.0f, dwNow, false) == 1)
            s_nStep = 70;
        break;
    case 70:
        Say("お見事です。%c");
        MenuSoundEffect(g.m_nTotalWin < 100 ? 263 : g.m_nTotalWin < 360 ? 264 : 265);
        s_nStep = 71;
        break;
    case 71:
        if (WaitKey()) {
            // Lets the medal digits jump as they change during the payment; step 73 turns it off
            // again.
            g.m_bDigitBump = true;
            s_nStep = 72;
        }
        break;
    case 72:
        if (g.PayOut(true, 1.0f, dwNow, IsAnyButtonPressed()) == 2) {
            s_dwStepTimer = dwNow;
            s_nStep = 73;
        }
        break;
    case 100:
        // With neither bets nor medals left there is nothing to continue with, and step 0 leads on
        // to the message about missing medals.
        if (g.SumBets() == 0 && g.Medals() == 0) {
            s_nStep = 0;
        } else {
            OpenMenu(g.m_ContinueMenu, kContinueItems, 2);
            ShowDealerMessage("続けますか？");
            s_nStep = 101;
        }
        break;
    case 102:
        CloseDealerMessage();
        g.m_ContinueMenu.Close();
        if (g.m_nChoice == 0) {
            SetBetting(true);
            // Skips step 20, as the bets were already cleared at the end of the round.
            s_nStep = 21;
        } else {
            s_nStep = 250;
        }
        break;
    case 150:
        g.ClearBets(false);
        g.ResetRules();
        s_nStep = 151;
        break;
    case 151:
        if (g.ShowRules(dwNow))
            s_nStep = 0;
        break;
    case 160:
        OpenYesNo(1, "終了しますか？");
        s_nStep = 161;
        break;
    case 161:
        switch (PollYesNo()) {
        case 0:
            CloseYesNo();
            s_nStep = 250;
            break;
        // Both values go back to step 21 and not 20, so the bets already laid are kept.
        case 1:
        case -2:
            CloseYesNo();
            SetBetting(true);
            s_nStep = 21;
            break;
        default: break;
        }
        break;
    case 250:
        Say("またお越しください。%c");
        g.ClearBets(true);
        s_nStep = 251;
        break;
    case 251:
        if (WaitKey())
            return false;
        break;
    default: break;
    }
    return true;
}

void Roulette_Update()
{
    CRouletteGame& g = g_Roulette;
    // The two menus share m_nChoice. A result of -3 leaves the step alone; anything else, a cancel
    // included, is stored and the step raised by one, to 11 or 102, where the choice is read.
    if (s_nStep == 10 || s_nStep == 101) {
        CMenu& m = s_nStep == 10 ? g.m_StartMenu : g.m_ContinueMenu;
        const int n = PollMenu(m);
        if (n != -3) {
            g.m_nChoice = n;
            SetCursorShape(MINIGAME_CURSOR);
            ++s_nStep;
        }
    }
    // The end of the rules spins the wheel up just as hovering START does in PlaceBets.
    if (g.m_bStartHighlight)
        g.m_fWheelSpeed = std::min(20.0f, g.m_fWheelSpeed + static_cast<float>(Now() - g.m_dwLastMotion) * 0.25f);
}

void Roulette_Draw() { DrawMiniGame(kGame); }

void Roulette_Release()
{
    CRouletteGame& g = g_Roulette;
    s_byPhase = MINIGAME_OPENING;
    s_nStep = 0;
    // From here on Roulette_Rebuild does nothing, so the sheets released below are not loaded
    // again.
    s_bActive = false;
    g_MessageWindow.Reset();
    g.m_StartMenu.Close();
    g.m_ContinueMenu.Close();
    ReleaseMiniGameSheets(g.m_pSheets, ROULETTE_SHEETS);
}

bool Roulette_IsActive() { return s_bActive; }

void Roulette_Rebuild()
{
    // Only the textures are replaced; the step, the bets and the timers carry on. The old sheets
    // are released before new ones are loaded into the same m_pSheets slots.
    if (!s_bActive)
        return;
    ReleaseMiniGameSheets(g_Roulette.m_pSheets, ROULETTE_SHEETS);
    LoadMiniGameSheets(kSheets, g_Roulette.m_pSheets, ROULETTE_SHEETS);
}
