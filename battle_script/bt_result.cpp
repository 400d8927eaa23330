/*
 * Runs the result windows of a won battle. OpenBattleExpWindow fills an experience window, and
 * repeated calls of CountUpBattleExp then count it up until one returns false, raising the shown
 * level on the way. The crystal window drives itself from Update, dropping up to one crystal per
 * row and step, and Finish jumps to its end. Text is redrawn only while a window's dirty flag is
 * set, so code that changes a shown value has to set that flag too.
 */
#include "battle_script/bt_result.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "battle/battle.h"
#include "battle/battle_present_placeholders.h"
#include "battle_script/battle_popup.h"
#include "battle_script/bt_pending.h"
#include "battle_script/screen_util.h"
#include "core/frame_timer.h"
#include "core/math_util.h"
#include "core/sound_effect.h"
#include "render/device_manager.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "ui/table_lookup.h"
#include "ui/window_manager.h"

CBattleExpWindow g_BattleExpWindow[4];
CBattleGetWindow g_BattleGetWindow;
CBattleKiralWindow g_BattleKiralWindow;

namespace {

constexpr int SE_COUNT = 545;
constexpr int SE_CRYSTAL = 544;
constexpr DWORD kWhite = 0xFFFFFFFF;

std::string Separator(int n, bool bClosed)
{
    std::string s = "◆";
    for (int i = 0; i < n; ++i)
        s += "━";
    if (bClosed)
        s += "◆";
    return s;
}

float BackBufferWidth() { return static_cast<float>(g_nScreenWidth); }
float FrameMs() { return g_FrameTimer.m_fFrameDelta; }

void PutNumber(CWindow& w, int x, int y, const char* pszFmt, long long n, int nColor, int nWeight)
{
    char sz[32];
    std::snprintf(sz, sizeof(sz), pszFmt, n);
    w.PutText(x, y, sz, nColor, nWeight);
}

}  // namespace

// Keeps the level whose threshold is reached while the next one is not, which relies on thresholds
// that rise with the level. If levels 2, 3 and 4 began at 100, 200 and 300, 250 points from level
// 1 would give 3. When no higher level fits, the given one comes back.
int LevelForExp(DWORD dwExp, int nLevel)
{
    int nBest = nLevel;
    for (int i = nLevel + 1; i <= RESULT_LEVEL_MAX; ++i) {
        // The top level has no next threshold: it is open-ended.
        const bool bBelowNext = i == RESULT_LEVEL_MAX || dwExp < CalcLevelExp(i + 1);
        if (CalcLevelExp(i) <= dwExp && bBelowNext)
            nBest = i;
    }
    return nBest;
}

// The number is the total experience at which the next level starts, not the points still missing.
void FormatNextExp(int nLevel, char* pOut, int nSize)
{
    if (nLevel >= RESULT_LEVEL_MAX)
        std::snprintf(pOut, nSize, "------");
    else
        std::snprintf(pOut, nSize, "%6u", static_cast<unsigned>(CalcLevelExp(nLevel + 1)));
}

// ---- experience ----

void CBattleExpWindow::Open(int nRow, int nLayout, IDirect3DTexture8** ppFace)
{
    static const int kOffset[4] = {32, 32, 64, 32};
    m_nRow = nRow;
    m_ppFace = ppFace;
    SetFontSize(2);
    SetGeometry(0, 0, 50, 3);
    const int nOffset = kOffset[std::clamp(nLayout, 1, 4) - 1];
    // The row pitch uses the outer height, so the geometry has to be set first. Layout 3 starts
    // its rows at 64, the others at 32.
    m_fY = static_cast<float>(nRow * (m_nOuterHeight + 16) + nOffset);
    m_fX = BackBufferWidth();
    AddWindow(this, 1, 0);
    CWindow::Open(false, false, true);
}

void CBattleExpWindow::ShowAtOnce()
{
    m_wState |= WINDOW_OPEN;
    m_fFadeLevel = 255.0f;
    Update();
}

void CBattleExpWindow::Update()
{
    CWindow::Update();
    if (m_wState & (WINDOW_OPENING | WINDOW_CLOSING))
        m_fX = Lerp(BackBufferWidth(), 360.0f, m_fFadeLevel / 255.0f);
    if ((m_wState & WINDOW_OPEN) && !(m_wState & WINDOW_CLOSING))
        m_fX = 360.0f;
}

// Moves points from the remainder to the shown total at 0.15 per millisecond: a 20 ms frame counts
// 3 points. The step is capped by the remainder, so the count ends at exactly zero. With 500
// before, 100 gained and 40 left, the window shows 560. The row is -1 until Open has run.
void CBattleExpWindow::CountUp()
{
    if (m_nRow < 0)
        return;
    if (m_dToCount > 0.0) {
        SoundEffectPlay(SE_COUNT, true, false, 0, false);
        m_wState |= WINDOW_DIRTY;
        const double dStep = std::min(static_cast<double>(FrameMs()) * 0.15, m_dToCount);
        m_dToCount -= dStep;
        const double dShown = m_dGained + m_dwTotalBefore - m_dToCount;
        m_dwShown = std::min(static_cast<DWORD>(dShown), RESULT_EXP_CAP);
    }
    LevelFor(m_nRow, m_byLevel);
}

// Returns unless the level differs from the one shown, so effect and message come once per change
// although CountUp calls this every time. A step that passes two thresholds starts one effect.
void CBattleExpWindow::LevelFor(int nRow, BYTE byLevel)
{
    const int nNew = LevelForExp(m_dwShown, byLevel);
    if (nNew == m_byLevel)
        return;
    m_byLevel = static_cast<BYTE>(nNew);
    m_wState |= WINDOW_DIRTY;
    SBtObjWork* p = BtObj(nRow);
    if (p) {
        StartLevelUpEffect(p);
        PrintSystemMsg(p->pDisp, 3);
    }
}

void CBattleExpWindow::Draw()
{
    CWindow::Draw();
    if (!m_ppFace || !*m_ppFace)
        return;
    BindTexture0(*m_ppFace);
    const float x = m_fX, y = m_fY;
    DrawVirtualRect(x + 2, y - 40, x + 98, y + 88, 16, 0, 112, 128, (m_wState & WINDOW_DIMMED) ? 0xFF888888 : kWhite);
}

void CBattleExpWindow::DrawContents()
{
    if (!(m_wState & WINDOW_DIRTY))
        return;
    ClearSurface();
    // Tests the slot, not the texture in it: the numbers appear even while Draw has no face to
    // show.
    const bool bFace = m_ppFace != nullptr;
    if (bFace) {
        SetFontSize(1);
        PutText(108, 2, "Lv", 0, 700);
        SetFontSize(2);
        PutNumber(*this, 136, 0, "%lld", m_byLevel, 0, 400);
    }
    SetFontSize(0);
    PutText(96, 12, Separator(21, true).c_str(), 8, 400);
    if (bFace) {
        SetFontSize(1);
        PutText(108, 24, "Exp", 0, 700);
        SetFontSize(2);
        PutNumber(*this, 136, 22, "%6lld", m_dwShown, 0, 400);
        if (m_dToCount > 0.0)
            PutNumber(*this, 192, 22, "+%lld", static_cast<long long>(m_dToCount), 0, 400);
        SetFontSize(1);
        PutText(108, 42, "Next", 0, 700);
        SetFontSize(2);
        char sz[16];
        FormatNextExp(m_byLevel, sz, sizeof(sz));
        PutText(136, 40, sz, 0, 400);
    }
    SetFontSize(2);
}

// ---- items and crafts ----

void CBattleGetWindow::Open(WORD wNumber, WORD wSecond, DWORD dwKind)
{
    // For kind 1, a learned craft, wNumber is the craft and wSecond the character number;
    // otherwise they are the item and its count.
    m_wNumber = wNumber;
    m_wSecond = wSecond;
    m_dwKind = dwKind;
    SetFontSize(2);
    SetGeometry(100, 210, 50, 2);
    AddWindow(this, 1, 0);
    CWindow::Open(false, false, true);
}

void CBattleGetWindow::Update()
{
    CWindow::Update();
    if (m_wState & WINDOW_CLOSING)
        return;
    if (m_wState & WINDOW_OPEN)
        m_fX = 100.0f;
    // While opening, the window glides down from 178 to 210; at half fade it is at 194. A closing
    // window has returned above and stays where it is.
    if ((m_wState & WINDOW_OPENING) && !(m_wState & WINDOW_OPEN))
        m_fY = Lerp(178.0f, 210.0f, m_fFadeLevel / 255.0f);
}

void CBattleGetWindow::DrawBackground()
{
    CWindow::DrawBackground();
    DrawWaitCursor(-1.0f, -1.0f);
}

void CBattleGetWindow::DrawContents()
{
    if (!(m_wState & WINDOW_DIRTY))
        return;
    ClearSurface();
    char sz[128];
    if (m_dwKind == 1) {
        const int nObj = FindBtObjByChrNo(m_wSecond);
        SBtObjWork* p = BtObj(nObj);
        if (!p)
            return;
        SetFontSize(1);
        PutText(0, 0, IsZCraftNo(m_wNumber) ? "  ZCraft" : "  Craft", 1, 700);
        SetFontSize(0);
        PutText(0, 8, Separator(40, true).c_str(), 8, 400);
        SetFontSize(2);
        const char* pszName = GetNameText(m_wSecond, false);
        std::snprintf(sz, sizeof(sz), "%sは ", pszName ? pszName : "");
        PutText(0, 24, sz, 0, 400);
        // Each part starts where the last one ended, at 8 pixels per byte: strlen counts bytes,
        // not characters, so 10 bytes move the next part by 80 pixels.
        int x = 8 * static_cast<int>(std::strlen(sz));
        const char* pszCraft = GetBattleMagicName(p, m_wNumber);
        PutText(x, 24, pszCraft ? pszCraft : "", 2, 400);
        x += 8 * static_cast<int>(std::strlen(pszCraft ? pszCraft : ""));
        PutText(x, 24, " を習得した。", 0, 400);
        return;
    }
    SetFontSize(1);
    PutText(0, 0, "  Item", 1, 700);
    SetFontSize(0);
    PutText(0, 8, Separator(48, true).c_str(), 8, 400);
    SetFontSize(2);
    DrawIcon(0, 24, GetItemIcon(m_wNumber));
    const char* pszItem = GetItemName(m_wNumber);
    std::snprintf(sz, sizeof(sz), "%s x%d", pszItem ? pszItem : "", m_wSecond);
    PutText(16, 24, sz, 2, 400);
    PutText(16 + 8 * static_cast<int>(std::strlen(sz)), 24, " を手に入れた", 0, 400);
}

// ---- crystals ----

void CBattleKiralWindow::Open(const WORD* pwAmounts)
{
    for (int e = 0; e < KIRAL_ROWS; ++e)
        m_wAmounts[e] = pwAmounts ? pwAmounts[e] : 0;
    m_pwAmounts = m_wAmounts;
    int nWidest = 0;
    for (int e = 0; e < KIRAL_ROWS; ++e)
        nWidest = std::max(nWidest, 16 * (m_wAmounts[e] / 10) + 8 * (m_wAmounts[e] % 10));
    // A ten takes 16 pixels and a single 8, so 23 crystals are 32 + 24 = 56 wide. The window stays
    // at 372 until the widest row passes 168 pixels; 120 crystals need 192 and move it left to
    // 348.
    m_fTargetX = static_cast<float>(std::min(540 - nWidest, 372));
    SetFontSize(2);
    SetGeometry(372, 144, 80, 8);
    AddWindow(this, 1, 0);
    CWindow::Open(false, false, true);
    for (auto& row : m_Crystal)
        for (CSprite& s : row)
            s.Clear();
    for (int e = 0; e < KIRAL_ROWS; ++e) {
        m_fRowX[e] = 4.0f;
        m_fRowY[e] = -4.0f + 20.0f * e;
    }
    m_byStep = 0;
    m_fTimer = 0.0f;
}

// A row gets one large crystal per ten, then one small crystal per single. An amount of 23 fills
// steps 0 and 1 with large ones, 2 to 4 with small ones and has nothing at 5. An amount of 299
// needs 29 + 9 = 38 steps, which is KIRAL_STEPS. Positions build on m_fX, so the window has to be
// in place first.
bool CBattleKiralWindow::DropStep(bool bAtOnce)
{
    bool bAny = false;
    for (int e = 0; e < KIRAL_ROWS; ++e) {
        const int nTens = m_wAmounts[e] / 10, nOnes = m_wAmounts[e] % 10;
        float w;
        CSprite& s = m_Crystal[e][m_byStep];
        if (m_byStep < nTens) {
            w = 16.0f;
            const float u = 80.0f + 16.0f * e;
            s.Set(-8, -8, 8, 8, u / 256.0f, 208 / 256.0f, (u + 16) / 256.0f, 224 / 256.0f, 0x00FFFFFF, 0);
        } else if (m_byStep - nTens < nOnes) {
            w = 8.0f;
            const float u = 192.0f + 8.0f * e;
            s.Set(-4, -8, 4, 8, u / 256.0f, 208 / 256.0f, (u + 8) / 256.0f, 224 / 256.0f, 0x00FFFFFF, 0);
        } else {
            continue;
        }
        bAny = true;
        const float x = m_fX + m_fRowX[e] + 92.0f, y0 = m_fY + m_fRowY[e] + 15.0f, y1 = y0 + 32.0f;
        s.SetVisible(true);
        s.m_Sprite.SetScale(1.0f, 1.0f);
        if (bAtOnce) {
            s.m_Sprite.SetPos(static_cast<SHORT>(x), static_cast<SHORT>(y1));
            s.m_Sprite.m_dwDiffuse = kWhite;
        } else {
            s.m_Sprite.SetPos(static_cast<SHORT>(x), static_cast<SHORT>(y0));
            s.MoveTo(x, y1, 100.0f, false);
            s.AlphaTo(255, 100.0f);
        }
        m_fRowX[e] += w;
    }
    return bAny;
}

void CBattleKiralWindow::Update()
{
    CWindow::Update();
    if (m_wState & (WINDOW_OPENING | WINDOW_CLOSING))
        m_fX = Lerp(BackBufferWidth(), m_fTargetX, m_fFadeLevel / 255.0f);
    if ((m_wState & WINDOW_OPEN) && !(m_wState & WINDOW_CLOSING))
        m_fX = m_fTargetX;
    const float dt = FrameMs();
    m_fTimer -= dt;
    if ((m_wState & WINDOW_OPEN) && m_byStep < KIRAL_STEPS && m_fTimer <= 0.0f) {
        const bool bAny = DropStep(false);
        m_fTimer = 50.0f;
        SoundEffectPlay(SE_CRYSTAL, true, false, 0, false);
        // A step that fills no row jumps to KIRAL_STEPS, which IsDone tests. Drops come 50 ms
        // apart and a fall takes 100 ms, so the last crystals can still be falling then.
        m_byStep = bAny ? static_cast<BYTE>(m_byStep + 1) : KIRAL_STEPS;
    }
    const DWORD dwAlpha = static_cast<DWORD>(m_fFadeLevel) << 24;
    for (auto& row : m_Crystal)
        for (CSprite& s : row) {
            s.Update(dt);
            if (m_wState & WINDOW_CLOSING)
                s.m_Sprite.m_dwDiffuse = dwAlpha | 0xFFFFFF;
        }
}

// Update comes first because it sets the final m_fX that DropStep reads; it may also start an
// animated drop itself. The loop places the remaining steps, and the passes after it end moves and
// fades still running.
void CBattleKiralWindow::Finish()
{
    m_wState |= WINDOW_OPEN;
    m_fFadeLevel = 255.0f;
    Update();
    while (m_byStep < KIRAL_STEPS) {
        if (!DropStep(true))
            break;
        ++m_byStep;
    }
    // Crystals already falling land at once too.
    for (int e = 0; e < KIRAL_ROWS; ++e)
        for (CSprite& s : m_Crystal[e])
            if (s.IsVisible() && s.IsAnimating(0)) {
                s.m_Sprite.SetPos(static_cast<SHORT>(s.m_fMoveTargetX), static_cast<SHORT>(s.m_fMoveTargetY));
                s.m_wFlags &= static_cast<WORD>(~SPRITE_MOVING);
            }
    for (auto& row : m_Crystal)
        for (CSprite& s : row)
            if (s.IsVisible())
                s.m_Sprite.m_dwDiffuse = kWhite, s.m_wFlags &= static_cast<WORD>(~SPRITE_COLORING);
    m_byStep = KIRAL_STEPS;
}

void CBattleKiralWindow::Close()
{
    CWindow::Close();
    if (m_wState & WINDOW_CLOSED)
        Hide();
}

void CBattleKiralWindow::Hide()
{
    for (auto& row : m_Crystal)
        for (CSprite& s : row)
            s.Clear();
    CWindow::Hide();
}

void CBattleKiralWindow::DrawContents()
{
    if (m_wState & WINDOW_DIRTY) {
        ClearSurface();
        SetFontSize(1);
        PutText(0, 0, "  Kiral", 1, 700);
        SetFontSize(0);
        PutText(0, 8, Separator(77, false).c_str(), 8, 400);
        SetFontSize(1);
        // Rows follow the order of the amounts; this table gives each its icon number, so the
        // fifth row takes 7 and the last two 5 and 6.
        static const int kIconElement[KIRAL_ROWS] = {1, 2, 3, 4, 7, 5, 6};
        for (int r = 0; r < KIRAL_ROWS; ++r)
            DrawIcon(8, 20 + 20 * r, GetElementIcon(kIconElement[r]));
        for (int e = 0; e < KIRAL_ROWS; ++e) {
            PutNumber(*this, 30, 21 + 20 * e, "%4lld", g_GameState.m_dwKiral[e], 0, 400);
            PutNumber(*this, 56, 21 + 20 * e, "+%lld", m_wAmounts[e], 0, 400);
        }
    }
    BindTexture0(GetBattleTexture(0));
    for (auto& row : m_Crystal)
        for (CSprite& s : row)
            if (s.IsVisible()) {
                // Works on a copy, so the window's colour mask does not alter the sprite's stored
                // colour.
                CSprite c = s;
                c.m_Sprite.m_dwDiffuse = (s.m_Sprite.m_dwDiffuse & m_dwColor);
                c.m_Sprite.Draw();
            }
}

// ---- the results phase ----

void OpenBattleExpWindow(int nRow, DWORD dwGained, DWORD dwExp, int nLevel)
{
    if (nRow < 0 || nRow >= 4)
        return;
    CBattleExpWindow& w = g_BattleExpWindow[nRow];
    w.Open(nRow, 4, GetBattleFaceSlot(nRow));
    w.m_dGained = w.m_dToCount = dwGained;
    w.m_dwTotalBefore = w.m_dwShown = dwExp;
    w.m_byLevel = static_cast<BYTE>(nLevel);
}

// Does not stop at the first window still counting, so all open ones advance in the same call. The
// remainder is tested after the step, so the call that finishes the last window already returns
// false.
bool CountUpBattleExp()
{
    bool bCounting = false;
    for (CBattleExpWindow& w : g_BattleExpWindow) {
        if (!w.m_wState)
            continue;
        w.CountUp();
        bCounting |= w.m_dToCount > 0.0;
    }
    return bCounting;
}

void CloseBattleResults()
{
    for (CBattleExpWindow& w : g_BattleExpWindow)
        w.Close();
    g_BattleGetWindow.Close();
    g_BattleKiralWindow.Close();
}
