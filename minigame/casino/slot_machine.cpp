/*
 * Runs a visit to the three-reel slot machine: bets are taken per line, the reels are spun and
 * stopped in turn, and the staked lines are judged one at a time and paid. m_nState carries a
 * round: 0 no bet, 1 betting, 2 spin just started, 3 reels running or a line waiting to be judged,
 * 4 a result on show, 5 the win rolling into the medals, then 0 again. SlotMachine_Step turns
 * input into state changes, SlotMachine_Update judges the lines, and Scene draws and also moves
 * the reels, so a spin can't end without drawing.
 */
#include "minigame/casino/slot_machine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "core/input.h"
#include "core/mouse_cursor.h"
#include "menu/menu_hooks.h"
#include "minigame/casino/casino_sheets.h"
#include "minigame/casino/minigame_frame.h"
#include "minigame/casino/sprite_number.h"
#include "render/blend_mode.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"
#include "script/game_state.h"
#include "script/item_rules.h"
#include "ui/button.h"
#include "ui/window_manager.h"

CSlotMachine g_SlotMachine;

namespace {

BYTE s_byPhase = 0;
bool s_bActive = false;

// Indexes into kSheets and m_pSheets; the order here must follow the list below.
enum { kFrameSheet, kButtonSheet, kSymbolSheet, kBodySheet, kDigitSheet };
const char* const kSheets[SLOT_SHEETS] = {SLOT_FRAME_SHEET, SLOT_BUTTON_SHEET, SLOT_SYMBOL_SHEET, SLOT_BODY_SHEET,
                                          SHARED_SHEET};

struct SButtonPlace {
    int x, y, w, h;
};
// Indexed by the SLOT_ button numbers: BET, START, the three STOPs from left to right, QUIT.
constexpr SButtonPlace kButtons[SLOT_BUTTONS] = {
    {426, 374, 60, 48}, {511, 366, 64, 56}, {103, 376, 80, 44}, {201, 376, 80, 44}, {299, 376, 80, 44}, {12, 434, 80, 36},
};
constexpr float kPanelOpenMs = 250.0f;
constexpr int kReelX = 138;
constexpr int kReelStep = 105;
// Window rows bottom, middle, top, hidden: their y at rest.
constexpr int kRowY[4] = {286, 181, 76, -29};
// Line indicators: position and turn by line.
constexpr int kLineX[SLOT_LINES] = {236, 236, 236, 241, 241};
constexpr int kLineY[SLOT_LINES] = {180, 75, 285, 180, 180};
constexpr float kLineTurn[SLOT_LINES] = {0.0f, 0.0f, 0.0f, 45.0f, -45.0f};
constexpr int kLampY[SLOT_LINES] = {180, 96, 264, 11, 349};

constexpr int kSoundDecide = 1;
constexpr int kSoundCancel = 2;
constexpr int kSoundRefuse = 3;
constexpr int kSoundPay = 545;

int Medals() { return static_cast<int>(g_GameState.m_dwMedals); }

// Buttons outside the list are disabled, so an empty list locks the whole panel.
void Enable(CSlotMachine& m, std::initializer_list<int> enabled)
{
    for (int i = 0; i < SLOT_BUTTONS; ++i)
        m.m_Panel.SetDisabled(i, std::find(enabled.begin(), enabled.end(), i) == enabled.end());
}

void Hover(CSlotMachine& m, int nButton)
{
    m.m_Panel.m_nHover = m.m_Panel.m_nPrevHover = nButton;
    m.m_Panel.WarpMouseToButton(nButton);
}

void LayoutPanel(CSlotMachine& m)
{
    CButtonPanel& p = m.m_Panel;
    p.m_nCount = SLOT_BUTTONS;
    p.m_nChosen = PANEL_NONE;
    p.m_nHover = p.m_nPrevHover = -1;
    p.m_fElapsed = 0.0f;
    p.m_nHoverSound = -1;
    for (int i = 0; i < SLOT_BUTTONS; ++i) {
        SPanelButton& b = p.m_Buttons[i];
        const SSheetCell n = SlotButtonCell(i, false), h = SlotButtonCell(i, true);
        const SButtonPlace& at = kButtons[i];
        b.m_Sprite.Set(0, 0, static_cast<SHORT>(at.w), static_cast<SHORT>(at.h), SheetU(n.x), SheetU(n.y),
                       SheetU(n.x + n.w), SheetU(n.y + n.h), 0xFFFFFFFF, 0);
        b.m_Hover.Set(0, 0, static_cast<SHORT>(at.w), static_cast<SHORT>(at.h), SheetU(h.x), SheetU(h.y),
                      SheetU(h.x + h.w), SheetU(h.y + h.h), 0xFFFFFFFF, 0);
        b.m_Sprite.SetPos(static_cast<SHORT>(at.x), static_cast<SHORT>(at.y));
        b.m_Hover.SetPos(static_cast<SHORT>(at.x), static_cast<SHORT>(at.y));
        b.m_wFlags = BUTTON_POINTER_SENSITIVE | BUTTON_SELECTABLE;
        b.m_byState = BUTTON_STATE_NORMAL;
        b.m_fTimer = 0.0f;
        b.m_fScale = 1.0f;
    }
    // Opening: every button disabled but BET and QUIT.
    p.m_wFlags = PANEL_OPENING;
    Enable(m, {SLOT_BET, SLOT_QUIT});
}

// The opening panel turns active after a moment, on BET.
void AnimatePanel(CSlotMachine& m, float fFrameMs)
{
    CButtonPanel& p = m.m_Panel;
    if (p.m_wFlags & PANEL_OPENING) {
        p.m_fElapsed += fFrameMs;
        if (p.m_fElapsed >= kPanelOpenMs) {
            p.m_wFlags = PANEL_ACTIVE;
            Hover(m, SLOT_BET);
        }
    }
    if (p.m_wFlags & PANEL_ACTIVE)
        SetCursorShape(p.m_nHover >= 0 && p.IsChoosable(p.m_nHover) ? MINIGAME_CURSOR : PANEL_CURSOR_ACTIVE);
}

// One pass of the round's states. State 3 has no case, so the STOP buttons that StepButton enables
// one after another are left alone, while states 0 and 1 set their buttons anew on each pass.
void StepState(CSlotMachine& m, DWORD dwNow, bool bConfirm)
{
    switch (m.m_nState) {
    case 0: Enable(m, {SLOT_BET, SLOT_QUIT}); break;
    case 1: Enable(m, {SLOT_BET, SLOT_START, SLOT_QUIT}); break;
    case 2:
        if (dwNow - m.m_dwStateTime > 400) {
            m.m_nState = 3;
            Enable(m, {SLOT_STOP1});
            Hover(m, SLOT_STOP1);
            m.m_nLine = 1;
            m.m_nRow = -1;
            m.m_bAutoAdvance = false;
            m.m_nWin = 0;
        }
        break;
    case 4:
        Enable(m, {});
        // A result waits for a confirm. After the first one m_bAutoAdvance lets a result without a
        // match pass by itself, but a matched line still waits.
        if (bConfirm || (m.m_bAutoAdvance && m.m_nRow < 0)) {
            m.m_bAutoAdvance = true;
            // Going back to state 3 makes EvaluateLines judge the next line, since the reels are
            // still standing; after the last staked line the pay-out starts.
            if (m.m_nLine < m.m_nLines) {
                ++m.m_nLine;
                m.m_nState = 3;
            } else {
                m.m_nState = 5;
                m.m_dwStateTime = dwNow;
            }
        }
        break;
    case 5: {
        Enable(m, {});
        // The win rolls into the medals; the count stops at its cap.
        const int nStep = bConfirm ? m.m_nWin : std::min(m.m_nWin, RollStep(MiniGameDelta()));
        // With 45 left, a confirm makes nStep 45 and ends the roll in this pass. Without one,
        // m_nWin shrinks by each step handed over, so nothing is paid twice; a zero step leaves
        // the win for a later pass.
        if (nStep > 0) {
            AddMedal(nStep);
            m.m_nWin -= nStep;
            MenuSoundEffect(kSoundPay, true);
        }
        // The bets are cleared only now, so their total stays on screen until the win is paid, and
        // QUIT has nothing of this round to give back.
        if (bConfirm || m.m_nWin <= 0) {
            m.m_nWin = 0;
            m.m_nTotalBet = 0;
            m.m_nLines = 0;
            m.m_nState = 0;
            m.m_nRow = -1;
            Hover(m, SLOT_BET);
        }
        break;
    }
    default: break;
    }
}

// The chosen button's part; false when the game ends.
bool StepButton(CSlotMachine& m, int nChosen, DWORD dwNow, bool bConfirm)
{
    switch (nChosen) {
    case SLOT_BET:
        if (m.m_nLines >= SLOT_LINES || Medals() < m.m_nStake) {
            MenuSoundEffect(kSoundRefuse);
            break;
        }
        SubMedal(m.m_nStake);
        ++m.m_nLines;
        m.m_nTotalBet += m.m_nStake;
        m.m_nState = 1;
        MenuSoundEffect(kSoundDecide);
        MenuSoundEffect(260);
        if (m.m_nLines == SLOT_LINES)
            m.m_Panel.WarpMouseToButton(SLOT_START);
        break;
    case SLOT_START:
        // START is still enabled in state 2, so a second press must not restart the reels or the
        // 400 ms wait.
        if (m.m_nState == 2)
            break;
        m.m_nState = 2;
        for (SSlotReel& r : m.m_Reels)
            r.Start(dwNow);
        for (int b : {SLOT_BET, SLOT_QUIT, SLOT_STOP1, SLOT_STOP1 + 1, SLOT_STOP1 + 2})
            m.m_Panel.SetDisabled(b, true);
        m.m_dwStateTime = dwNow;
        MenuSoundEffect(261);
        MenuSoundEffect(kSoundDecide);
        break;
    case SLOT_STOP1:
    case SLOT_STOP1 + 1:
    case SLOT_STOP1 + 2: {
        const int nReel = nChosen - SLOT_STOP1;
        RequestReelStop(m.m_Reels, nReel);
        m.m_Panel.SetDisabled(nChosen, true);
        // The last STOP opens nothing: the button after it is QUIT (4 + 1 = 5), which has to stay
        // shut until the round is over.
        if (nReel < 2) {
            m.m_Panel.SetDisabled(nChosen + 1, false);
            Hover(m, nChosen + 1);
        }
        MenuSoundEffect(kSoundDecide);
        break;
    }
    case SLOT_QUIT:
        AddMedal(m.m_nTotalBet);
        m.m_nTotalBet = 0;
        m.m_nLines = 0;
        m.m_Panel.SetDisabled(SLOT_START, true);
        if (bConfirm)
            MenuSoundEffect(kSoundDecide);
        return false;
    default: break;
    }
    return true;
}

// ---- drawing ----

float Pulse(DWORD dwMs) { return 0.75f + 0.25f * std::sin(static_cast<float>(dwMs) / 2.0f * 0.017453292f); }

void DrawReels(CSlotMachine& m, DWORD dwNow)
{
    const bool bShowing = m.m_nState == 4 && m.m_nRow >= 0;
    SetBlendMode(32, 0);
    for (int i = 0; i < SLOT_REELS; ++i) {
        SSlotReel& r = m.m_Reels[i];
        // Drawing moves the reel, by one symbol at most per pass. Travel is read afterwards, so
        // that symbols and offset belong together; as it grows, the hidden row slides down into
        // the top one.
        r.Advance(dwNow);
        const float fTravel = r.Travel(dwNow);
        const int nLineRow = bShowing ? g_bySlotLines[m.m_nLine - 1][i] : -1;
        for (int row = 0; row < 4; ++row) {
            const float x = static_cast<float>(kReelX + kReelStep * i);
            const float y = static_cast<float>(kRowY[row]) + fTravel;
            g_TextureCache.SetTexture(0, m.m_pSheets[kBodySheet]);
            DrawSheetCell(SLOT_REEL_BACK_CELL, x, y, 85, 105, 0xFFFFFFFF);
            g_TextureCache.SetTexture(0, m.m_pSheets[kSymbolSheet]);
            const SSheetCell c = SlotSymbolCell(r.Symbol(row));
            if (row == nLineRow) {
                // The symbol on the matched line pulses in size about its centre.
                const float s = 1.125f + 0.125f * std::sin(static_cast<float>(dwNow - r.m_dwFlashStart) / 2.0f *
                                                           0.017453292f);
                SSprite sp;
                // The quad reaches 42 and 43 pixels around its origin at x + 42, y + 52, so at
                // scale 1 it covers the same 85 by 85 pixels as the still symbol drawn at y + 10.
                sp.Set(-42, -42, 43, 43, SheetU(c.x), SheetU(c.y), SheetU(c.x + c.w), SheetU(c.y + c.h), 0xFFFFFFFF, 0);
                sp.SetPos(static_cast<SHORT>(x + 42), static_cast<SHORT>(y + 52));
                sp.SetScale(s, s);
                sp.Draw();
            } else {
                DrawSheetCell(c, x, y + 10, 85, 85, 0xFFFFFFFF);
            }
        }
    }
}

void Scene()
{
    CSlotMachine& m = g_SlotMachine;
    const DWORD dwNow = MiniGameNow();
    SetBlendMode(0x22, 0);
    g_TextureCache.SetTexture(0, m.m_pSheets[kBodySheet]);
    DrawSheetCell(SLOT_BODY_CELL, 66, 36, 353, 289, 0xFFFFFFFF);
    const bool bShowing = m.m_nState == 4 && m.m_nRow >= 0;
    SetBlendMode(36, 0);
    for (int l = 1; l <= m.m_nLines; ++l) {
        // The shown line's alpha swings between about half and full once per 720 ms; the shift
        // below puts it into the colour's top byte.
        const DWORD a = bShowing && l == m.m_nLine ? static_cast<DWORD>(Pulse(dwNow) * 255.0f) : 0xFF;
        const SSheetCell& c = SLOT_LINE_CELL;
        SSprite s;
        s.Set(0, -7, 215, 7, SheetU(c.x), SheetU(c.y), SheetU(c.x + c.w), SheetU(c.y + c.h), a << 24 | 0xFFFFFF, 0);
        s.SetPos(static_cast<SHORT>(kLineX[l - 1]), static_cast<SHORT>(kLineY[l - 1]));
        s.SetRotation(kLineTurn[l - 1]);
        s.Draw();
    }
    DrawReels(m, dwNow);
    SetBlendMode(0x22, 0);
    g_TextureCache.SetTexture(0, m.m_pSheets[kFrameSheet]);
    for (int b = 0; b < SLOT_FRAME_BANDS; ++b) {
        const SSheetCell r = SlotFrameRect(b);
        DrawSheetCell(SlotFrameCell(b), r.x, r.y, r.w, r.h, 0xFFFFFFFF);
    }
    g_TextureCache.SetTexture(0, m.m_pSheets[kBodySheet]);
    for (int l = 1; l <= SLOT_LINES; ++l)
        DrawSheetCell(SlotLampCell(l <= m.m_nLines), 29, static_cast<float>(kLampY[l - 1]), 13, 13, 0xFFFFFFFF);
    char sz[16];
    std::snprintf(sz, sizeof(sz), "%06d", std::min(Medals(), 999999));
    DrawSpriteNumber(170, 459, 1.0f, nullptr, sz, m.m_pSheets[kDigitSheet]);
    // Capped to fit two digits: five lines at 30 medals show 99, though 150 are staked.
    std::snprintf(sz, sizeof(sz), "%02d", std::min(m.m_nTotalBet, 99));
    DrawSpriteNumber(402, 459, 1.0f, nullptr, sz, m.m_pSheets[kDigitSheet]);
    std::snprintf(sz, sizeof(sz), "%06d", std::min(m.m_nWin, 999999));
    DrawSpriteNumber(486, 459, 1.0f, nullptr, sz, m.m_pSheets[kDigitSheet]);
    // Buttons with linear filtering.
    g_TextureCache.SetTexture(0, m.m_pSheets[kButtonSheet]);
    CacheSetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    CacheSetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    for (int i = 0; i < SLOT_BUTTONS; ++i) {
        const SPanelButton& b = m.m_Panel.m_Buttons[i];
        const bool bDisabled = (b.m_wFlags & BUTTON_DISABLED) != 0;
        SSprite s = (m.m_Panel.m_nHover == i && !bDisabled) ? b.m_Hover : b.m_Sprite;
        s.m_dwDiffuse = bDisabled ? PANEL_DISABLED_COLOR : 0xFFFFFFFF;
        s.Draw();
    }
    CacheSetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    CacheSetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
}

const SMiniGame kGame = {
    &s_byPhase, SlotMachine_Init, SlotMachine_Step, SlotMachine_Update, Scene, SlotMachine_Release, true,
};

}  // namespace

void CSlotMachine::Reset(int nStake)
{
    // A stake below 1 plays as 1.
    m_nStake = std::max(1, nStake);
    m_nTotalBet = m_nWin = 0;
    m_nLines = 0;
    m_nState = 0;
    m_nLine = 0;
    m_nRow = -1;
    m_bAutoAdvance = false;
}

void CSlotMachine::LineSymbols(int nLine, int* pn) const
{
    for (int i = 0; i < SLOT_REELS; ++i)
        pn[i] = m_Reels[i].Symbol(g_bySlotLines[nLine - 1][i]);
}

// Judges from m_nLine on, passes over lines without a match and stops at the first match or the
// last staked line; if none matched, m_nRow stays -1. Wins add up over the calls of a round: at a
// stake of 3, a line paying 10 and a later one paying 5 make 30, then 45.
void CSlotMachine::EvaluateLines(DWORD dwNow)
{
    if (m_nState != 3 || !AllReelsStopped(m_Reels))
        return;
    m_nState = 4;
    m_nRow = -1;
    for (;;) {
        int s[SLOT_REELS];
        LineSymbols(m_nLine, s);
        const int nRow = SlotMachine_MatchLine(s[0], s[1], s[2]);
        if (nRow >= 0) {
            m_nRow = static_cast<SHORT>(nRow);
            const long long nWin = m_nWin + static_cast<long long>(g_nSlotPays[nRow]) * m_nStake;
            m_nWin = static_cast<int>(std::min<long long>(nWin, 999999));
            MenuSoundEffect(SlotRowSound(nRow));
            break;
        }
        if (m_nLine >= m_nLines)
            break;
        ++m_nLine;
    }
    m_dwEvalTime = dwNow;
    for (SSlotReel& r : m_Reels)
        r.m_dwFlashStart = dwNow;
}

void SlotMachine_Run(int nStake) { RunMiniGame(kGame, nStake); }

void SlotMachine_Init(int nStake)
{
    CSlotMachine& m = g_SlotMachine;
    s_byPhase = MINIGAME_OPENING;
    s_bActive = true;
    // Reset comes first because it raises a stake below 1, and the bonus window must get the
    // corrected stake; the sheets are loaded before the window is opened with one of them.
    m.Reset(nStake);
    LoadMiniGameSheets(kSheets, m.m_pSheets, SLOT_SHEETS);
    LayoutPanel(m);
    SetUpSlotReels(m.m_Reels);
    m.m_BonusWindow.m_nStake = m.m_nStake;
    m.m_BonusWindow.Open(441, 31, &m.m_pSheets[kSymbolSheet]);
}

bool SlotMachine_Step()
{
    CSlotMachine& m = g_SlotMachine;
    const DWORD t = g_dwKeyTrigger;
    const DWORD dwNow = MiniGameNow();
    const bool bConfirm = IsConfirmPressed(t);
    const bool bPressed = m.m_Panel.Update(t);
    const int nChosen = bPressed ? m.m_Panel.m_nChosen : PANEL_NONE;
    // A confirm reaches the state step only from state 4 on; before that the press belongs to the
    // panel, and must not skip a result.
    StepState(m, dwNow, bConfirm && m.m_nState >= 4);
    if (nChosen >= 0 && !StepButton(m, nChosen, dwNow, bConfirm))
        return false;
    // Tested after the button step, so a START in this pass has already moved on to state 2 and
    // its bets can't be taken back. With lines staked, cancel returns one stake; with none it ends
    // the game.
    if ((m.m_nState == 0 || m.m_nState == 1) && IsCancelPressed(t)) {
        if (m.m_nLines == 0)
            return false;
        AddMedal(m.m_nStake);
        --m.m_nLines;
        m.m_nTotalBet -= m.m_nStake;
        MenuSoundEffect(kSoundCancel);
        if (m.m_nTotalBet <= 0) {
            m.m_nState = 0;
            m.m_Panel.SetDisabled(SLOT_START, true);
            Hover(m, SLOT_BET);
        }
    }
    return true;
}

void SlotMachine_Update()
{
    CSlotMachine& m = g_SlotMachine;
    AnimatePanel(m, MiniGameDelta());
    // The window is fed before EvaluateLines runs, so a new match shows there from the next pass
    // on.
    m.m_BonusWindow.m_nMatchedRow = m.m_nState == 4 ? m.m_nRow : -1;
    m.m_BonusWindow.Update();
    m.EvaluateLines(MiniGameNow());
    if (s_byPhase == MINIGAME_CLOSING)
        SetCursorShape(MINIGAME_CURSOR);
}

void SlotMachine_Draw() { DrawMiniGame(kGame); }

// Bets are dropped here without a refund: QUIT has paid them back by then, and cancel ends the
// game only with no line staked.
void SlotMachine_Release()
{
    CSlotMachine& m = g_SlotMachine;
    s_byPhase = MINIGAME_OPENING;
    s_bActive = false;
    m.m_nTotalBet = m.m_nWin = 0;
    m.m_nLines = 0;
    ReleaseMiniGameSheets(m.m_pSheets, SLOT_SHEETS);
    m.m_Panel.m_nHover = m.m_Panel.m_nPrevHover = -1;
    m.m_Panel.m_wFlags = PANEL_HIDDEN;
    m.m_BonusWindow.Close();
    m.m_BonusWindow.Hide();
}

bool SlotMachine_IsActive() { return s_bActive; }

void SlotMachine_Rebuild()
{
    // Outside a visit the sheets are released and must stay so; inside one only the sheets are
    // loaded again and the round keeps its state.
    if (!s_bActive)
        return;
    LoadMiniGameSheets(kSheets, g_SlotMachine.m_pSheets, SLOT_SHEETS);
}
