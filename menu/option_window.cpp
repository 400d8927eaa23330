/*
 * Shows the game's settings as a fixed list of rows and changes them in g_Config, which both the
 * value texts and the slider knobs are read from. OptionWindow_Open lays the window out and starts
 * its slide-in. The two volume rows change through SetVolume, reached by cursor left or right or
 * by a pointer drag that Input tracks; the other settings change in OptionWindow_Change, which
 * also saves. Both routes mark the window dirty, because DrawContents rewrites the text only then.
 */
#include "menu/option_window.h"

#include <algorithm>
#include <cstdio>

#include "core/bgm.h"
#include "core/frame_timer.h"
#include "core/input.h"
#include "core/settings.h"
#include "core/sound_effect.h"
#include "menu/hud_buttons.h"
#include "menu/menu_hooks.h"
#include "render/blend_mode.h"
#include "render/texture_cache.h"
#include "ui/help_window.h"
#include "ui/list_window.h"
#include "ui/window_manager.h"

COptionWindow g_OptionWindow;

namespace {

struct SOptionRow {
    int y;
    const char* pszLabel;
    const char* pszHelp;
};

constexpr char kRule[] = "◆━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━◆";

// Indexed by the OPTION_ROW constants, so the order here must match theirs. Each y is set by hand
// because a rule takes slightly different gaps from a text row: 62, 84, 102 around the first one.
const SOptionRow kRows[OPTION_ROW_COUNT] = {
    {2, "■ステータス", "ゲーム画面のステータス表示の切り替えをします。"},
    {22, "■ミニマップ", "ゲーム画面のミニマップ表示の切り替えをします。"},
    {42, "■カメラ回転", "ゲーム画面の回転方式の切り替えをします。"},
    {62, "■ボタン機能", "キャンプボタンの切り替えをします。"},
    {84, kRule, nullptr},
    {102, "■フレームレート", "フレームレートの固定化を切り替えます。"},
    {122, "■キャラ透過", "キャラの透過処理を切り替えます。"},
    {144, kRule, nullptr},
    {162, "■ＢＧＭ", "ＢＧＭのＯＮ／ＯＦＦを切り替えます。"},
    {182, "　ＢＧＭ音量", "ＢＧＭの音量を変更します。"},
    {202, "■効果音", "効果音のＯＮ／ＯＦＦを切り替えます。"},
    {222, "　効果音音量", "効果音の音量を変更します。"},
};

constexpr int kLabelColor = 10;
constexpr int kValueColor = 0;
constexpr int kValueX = 144;
constexpr float kSlideFromX = 640.0f;
constexpr float kFadeRate = 0.8f;
// Slider geometry relative to the window, and its parts on the menu sheet
// (256 x 256 pixels).
constexpr float kSliderX = 160.0f;
// Each slider y is its row's y in kRows plus 16 (182 + 16 and 222 + 16), so moving a volume row
// means moving its slider too.
constexpr float kSliderBgmY = 198.0f;
constexpr float kSliderSeY = 238.0f;
// 80 / 9: ten steps spread over the 96 pixel track less the 16 pixel knob. OptionSliderStep's
// factor 0.1125 is the inverse, so the two must change together.
constexpr float kSliderStep = 8.888888f;
constexpr float kSheetTrack[4] = {0.0f, 224.0f, 96.0f, 240.0f};
constexpr float kSheetEnd[4] = {96.0f, 224.0f, 112.0f, 240.0f};
constexpr float kSheetKnob[4] = {112.0f, 224.0f, 128.0f, 240.0f};

bool IsRule(int nRow) { return nRow == OPTION_ROW_RULE1 || nRow == OPTION_ROW_RULE2; }

// 1 when it was not 1, else 0.
BYTE Toggle(BYTE b) { return b != 1 ? 1 : 0; }

// Values outside the tested ones read as the off choice, in line with Toggle and the cycling in
// OptionWindow_Change. Rows without a value text, such as the volumes, give an empty string held
// in the caller's buffer.
const char* ValueText(int nRow, char (&sz)[16])
{
    const SConfig& c = g_Config;
    switch (nRow) {
    case OPTION_ROW_STATUS: return c.bStatusMode == 1 ? "表示する" : "表示しない";
    case OPTION_ROW_MINIMAP:
        return c.nMinimapMode == 1 ? "北を上で固定" : c.nMinimapMode == 2 ? "画面回転と同期" : "表示しない";
    case OPTION_ROW_CAMERA: return c.bCamera45Deg == 1 ? "45度単位" : "フリー回転";
    case OPTION_ROW_BUTTONS:
        return c.nButtonMode == 1 ? "クリック" : c.nButtonMode == 2 ? "ダブルクリック" : "なし";
    case OPTION_ROW_FPS: return c.byFpsMode == 1 ? "30FPS固定" : "自動";
    case OPTION_ROW_TRANSPARENCY: return c.bChrTrans == 1 ? "透過する" : "透過しない";
    case OPTION_ROW_BGM: return c.bBgmOff ? "Off" : "On";
    case OPTION_ROW_SE: return c.bSeOff ? "Off" : "On";
    default: break;
    }
    sz[0] = 0;
    return sz;
}

void SheetQuadUV(const float (&r)[4], float* u0, float* v0, float* u1, float* v1)
{
    *u0 = r[0] / 256.0f;
    *v0 = r[1] / 256.0f;
    *u1 = r[2] / 256.0f;
    *v1 = r[3] / 256.0f;
}

} // namespace

// Takes a pointer x in virtual coordinates, not back buffer ones. A pointer 45 pixels right of the
// slider's start gives 5.06, cut to step 5; positions beyond either end are held at 0 or 9.
int OptionSliderStep(int nPointerX, float fWindowX)
{
    const float f = (static_cast<float>(nPointerX) - (fWindowX + kSliderX)) * 0.1125f;
    return std::clamp(static_cast<int>(f), 0, 9);
}

// Returns true only when the step really changed. Clamping first lets callers pass one step too
// far: left at volume 0 arrives as -1, becomes 0, equals the current value and does nothing. It
// updates the sound and g_Config but does not write the settings out.
bool COptionWindow::SetVolume(int nRow, int nStep)
{
    nStep = std::clamp(nStep, 0, 9);
    if (nRow == OPTION_ROW_BGM_VOLUME) {
        if (nStep == g_Config.byBgmVolume)
            return false;
        SetBgmVolume(nStep);
        g_Config.byBgmVolume = static_cast<BYTE>(nStep);
    } else if (nRow == OPTION_ROW_SE_VOLUME) {
        if (nStep == g_Config.bySeVolume)
            return false;
        SetSeVolume(nStep);
        g_Config.bySeVolume = static_cast<BYTE>(nStep);
    } else {
        return false;
    }
    m_wState |= WINDOW_DIRTY;
    return true;
}

void COptionWindow::Update()
{
    CMenu::Update();
    // Slides in from the right edge with its alpha.
    const bool bMoving = (m_wState & WINDOW_CLOSING) || !(m_wState & WINDOW_OPEN);
    // A fade level of 0 puts the window at x 640 and 255 at OPTION_WINDOW_X. Once open and not
    // closing it is pinned to its final place, whatever the fade level.
    const float a = bMoving ? m_fFadeLevel / 255.0f : 1.0f;
    m_fX = kSlideFromX + (static_cast<float>(OPTION_WINDOW_X) - kSlideFromX) * a;
}

// The sliders are quads drawn over the menu on every draw, not part of the text surface, so they
// follow the sliding window even when DrawContents returns early.
void COptionWindow::Draw()
{
    CMenu::Draw();
    DrawSliders();
}

void COptionWindow::DrawSliders()
{
    IDirect3DTexture8* pSheet = GetWindowTexture(WINDOW_PICTURE_SHEET);
    g_TextureCache.SetTexture(0, pSheet);
    SetBlendMode(0x22, 0);
    const int nSteps[2] = {g_Config.byBgmVolume, g_Config.bySeVolume};
    const float fY[2] = {kSliderBgmY, kSliderSeY};
    float u0, v0, u1, v1;
    for (int i = 0; i < 2; ++i) {
        const float x = m_fX + kSliderX, y = m_fY + fY[i];
        SheetQuadUV(kSheetTrack, &u0, &v0, &u1, &v1);
        DrawQuad(x, y, x + 96.0f, y + 16.0f, u0, v0, u1, v1, m_dwColor, false);
        SheetQuadUV(kSheetEnd, &u0, &v0, &u1, &v1);
        DrawQuad(x + 53.33f, y, x + 69.33f, y + 16.0f, u0, v0, u1, v1, m_dwColor, false);
        // Step 9 puts the knob 80 pixels along, its right edge level with the track's at 96. It is
        // drawn last to lie on top of the track.
        const float k = x + static_cast<float>(std::clamp(nSteps[i], 0, 9)) * kSliderStep;
        SheetQuadUV(kSheetKnob, &u0, &v0, &u1, &v1);
        DrawQuad(k, y, k + 16.0f, y + 16.0f, u0, v0, u1, v1, m_dwColor, false);
    }
    g_TextureCache.SetTexture(0, nullptr);
}

void COptionWindow::DrawContents()
{
    if (!(m_wState & WINDOW_DIRTY))
        return;
    ClearSurface();
    const int nSize = m_nFontSize;
    char sz[16];
    for (int i = 0; i < OPTION_ROW_COUNT; ++i) {
        if (IsRule(i)) {
            m_nFontSize = 0;  // the text size only: row metrics stay
            PutText(0, kRows[i].y, kRows[i].pszLabel, 8, 0);
            m_nFontSize = nSize;
            continue;
        }
        PutText(0, kRows[i].y, kRows[i].pszLabel, kLabelColor, 0);
        PutText(kValueX, kRows[i].y, ValueText(i, sz), kValueColor, 0);
    }
}

int COptionWindow::GetRowAtPoint()
{
    const int nRow = CMenu::GetRowAtPoint();
    // The base gives a row relative to the top of the list, so m_nTop is added before the test.
    // Rules count as no row, which keeps the pointer from picking them.
    return IsRule(m_nTop + nRow) ? -1 : nRow;
}

void COptionWindow::CursorUp()
{
    CMenu::CursorUp();
    // One extra step is enough, as no two rules are adjacent and neither the first nor the last
    // row is one.
    if (IsRule(m_nCursor))
        CMenu::CursorUp();
}

void COptionWindow::CursorDown()
{
    CMenu::CursorDown();
    if (IsRule(m_nCursor))
        CMenu::CursorDown();
}

void COptionWindow::CursorLeft()
{
    const int nRow = GetSelectedIndex();
    if (nRow == OPTION_ROW_BGM_VOLUME || nRow == OPTION_ROW_SE_VOLUME)
        SetVolume(nRow, (nRow == OPTION_ROW_BGM_VOLUME ? g_Config.byBgmVolume : g_Config.bySeVolume) - 1);
    else
        CMenu::CursorLeft();
}

void COptionWindow::CursorRight()
{
    const int nRow = GetSelectedIndex();
    if (nRow == OPTION_ROW_BGM_VOLUME || nRow == OPTION_ROW_SE_VOLUME)
        SetVolume(nRow, (nRow == OPTION_ROW_BGM_VOLUME ? g_Config.byBgmVolume : g_Config.bySeVolume) + 1);
    else
        CMenu::CursorRight();
}

int COptionWindow::Input(DWORD dwTrigger, int nPointerX, int nPointerY)
{
    if (m_wState & WINDOW_CLOSING)
        return MENU_NONE;
    // A drag takes over the input: the base menu gets none until the button is let go. The
    // position is applied before the release test, so a move in the same frame as the release
    // still counts.
    if (m_byDrag != OPTION_DRAG_NONE) {
        if (!TakeInput(nPointerX, nPointerY))
            return MENU_NONE;
        int vx, vy;
        BackBufferToVirtual(nPointerX, nPointerY, &vx, &vy);
        if (vx != m_nDragX) {
            m_nDragX = vx;
            SetVolume(m_byDrag == OPTION_DRAG_BGM ? OPTION_ROW_BGM_VOLUME : OPTION_ROW_SE_VOLUME,
                      OptionSliderStep(vx, m_fX));
        }
        if (!(g_dwKeyHold & MENU_HELD_DRAG))
            m_byDrag = OPTION_DRAG_NONE;
        return MENU_NONE;
    }
    const int nResult = CMenu::Input(dwTrigger, nPointerX, nPointerY);
    if (nResult == OPTION_ROW_BGM_VOLUME || nResult == OPTION_ROW_SE_VOLUME) {
        m_byDrag = nResult == OPTION_ROW_BGM_VOLUME ? OPTION_DRAG_BGM : OPTION_DRAG_SE;
        // The volume follows once the pointer moves.
        int vy;
        BackBufferToVirtual(nPointerX, nPointerY, &m_nDragX, &vy);
    }
    return nResult;
}

int OptionHelp(int nTab, int nRow, CWindow* pWindow)
{
    // Leaves the help window alone unless it is listed and active. Rules and rows out of range
    // clear its text.
    if (!IsWindowListed(&g_HelpWindow) || !g_HelpWindow.m_wState)
        return 0;
    g_HelpWindow.m_nFrameStyle = HELP_MODE_SET_TEXT;
    const char* pszHelp = nRow >= 0 && nRow < OPTION_ROW_COUNT ? kRows[nRow].pszHelp : nullptr;
    g_HelpWindow.SetText(pszHelp ? pszHelp : "");
    g_HelpWindow.m_wState |= WINDOW_DIRTY;
    return 0;
}

void OptionWindow_Open(bool bPlaceCursor)
{
    COptionWindow& w = g_OptionWindow;
    w.SetFontSize(2);
    // Keeps the cursor from the last opening if it is still a valid row, else starts at row 0.
    SWindowLayout l = {OPTION_WINDOW_X, OPTION_WINDOW_Y, OPTION_ROW_COUNT, 32, OPTION_ROW_COUNT,
                       w.m_nCursor >= 0 && w.m_nCursor < OPTION_ROW_COUNT ? w.m_nCursor : 0, 0, 0, nullptr, nullptr};
    w.SetLayout(&l);
    AddWindow(&w, 1, 0);
    w.m_fX = kSlideFromX;
    w.m_pfnSelect = OptionHelp;
    w.m_fFadeRate = kFadeRate;
    // A drag left over from an earlier opening would make Input bypass the menu.
    w.m_byDrag = OPTION_DRAG_NONE;
    w.Open(bPlaceCursor, bPlaceCursor, false);
    w.m_wState |= WINDOW_DIRTY;
}

// Returns the result of the save, not whether a setting changed. Volume rows fall to the default
// case, yet still reach the save, which stores the steps SetVolume put in g_Config.
bool OptionWindow_Change(int nRow, bool bFromTitle)
{
    SConfig& c = g_Config;
    switch (nRow) {
    case OPTION_ROW_STATUS: c.bStatusMode = Toggle(c.bStatusMode); break;
    // Cycles 0, 1, 2 and back to 0; a stored value outside that range also goes to 0.
    case OPTION_ROW_MINIMAP: c.nMinimapMode = c.nMinimapMode >= 2 || c.nMinimapMode < 0 ? 0 : c.nMinimapMode + 1; break;
    case OPTION_ROW_CAMERA: c.bCamera45Deg = Toggle(c.bCamera45Deg); break;
    case OPTION_ROW_BUTTONS:
        c.nButtonMode = c.nButtonMode >= 2 || c.nButtonMode < 0 ? 0 : c.nButtonMode + 1;
        if (c.nButtonMode == 0) {
            CampNotebookIcon_Close();
        } else if (c.nButtonMode == 1) {
            // Mode 2 has no branch because it is reached only from mode 1, which has already
            // opened the icon.
            CampNotebookIcon_Open();
        }
        break;
    case OPTION_ROW_FPS: c.byFpsMode = Toggle(c.byFpsMode); break;
    case OPTION_ROW_TRANSPARENCY: c.bChrTrans = Toggle(c.bChrTrans); break;
    case OPTION_ROW_BGM:
        if (c.bBgmOff) {
            c.bBgmOff = 0;
            // Music restarts from the caller's context: the title's track, or that of the current
            // scene.
            PlayBgm(bFromTitle ? OPTION_TITLE_BGM : MenuGetSceneBgm(), 0);
        } else {
            c.bBgmOff = 1;
            StopBgm(1000);
        }
        break;
    case OPTION_ROW_SE:
        if (c.bSeOff) {
            c.bSeOff = 0;
        } else {
            c.bSeOff = 1;
            StopAllSoundEffects();
        }
        break;
    default: break;
    }
    g_OptionWindow.m_wState |= WINDOW_DIRTY;
    return SaveRegistry();
}
