/*
 * Runs the small windows around the dice board: choosing a character, picking a number, describing
 * a command, showing the three-dice result, speech, short notices and buying dice. Each is a
 * global window that is given its geometry, joins the window list and fades at one shared rate.
 * Those that draw text do so in DrawContents, which returns at once unless WINDOW_DIRTY is set, so
 * whatever changes shown state must also set that flag or reopen the window. The character select
 * and the shop are blocking loops: they run a menu, ask yes or no, and return only once the player
 * has settled.
 */
#include "minigame/action/dice_windows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/frame_timer.h"
#include "core/input.h"
#include "menu/menu_hooks.h"
#include "core/main_window.h"
#include "menu/char_icon.h"
#include "minigame/action/board.h"
#include "minigame/action/board_camera.h"
#include "minigame/action/board_piece.h"
#include "minigame/action/dice_draw.h"
#include "minigame/action/dice_modal.h"
#include "minigame/action/dice_shell.h"
#include "render/fade.h"
#include "render/sprite.h"
#include "script/data_table.h"
#include "ui/window_manager.h"

// Maps a cell of the select grid to a character, so cell 1 stands for character 3. Only the first
// SELECT_OFFERED entries can be seen or picked, and reordering them changes both the portraits and
// what Run returns.
const int g_anSelectOrder[SELECT_CELLS] = {14, 3, 0, 15, 8, 1, 2, 4, 5, 6, 7, 9, 10, 11, 12, 13};

CCharSelectWindow g_CharSelectWindow;
CMenu g_DiceNumberMenu;
CCommandHelpWindow g_CommandHelpWindow;
CThreeDiceWindow g_ThreeDiceWindow[3] = {CThreeDiceWindow(THREE_DICE_TARGET), CThreeDiceWindow(THREE_DICE_VALUE),
                                         CThreeDiceWindow(THREE_DICE_UPDOWN)};
CDiceBalloon g_DiceBalloon;
CWindow g_DiceInfoWindow;
CDiceShopWindow g_DiceShopWindow;

namespace {

constexpr float kRate = 0.8f;
constexpr int kAskColour = 6;
// The notice uses two timers so that the short wait of its caller does not cut its display time:
// 200 ms of waiting, 1500 ms until it fades.
constexpr int kInfoTimer = 12;
constexpr DWORD kInfoMs = 1500;
constexpr int kWaitTimer = 11;
constexpr DWORD kInfoWaitMs = 200;

// Texts in a font size at a point of the client area.
void Put(CWindow& w, int nSize, int x, int y, const char* pszText)
{
    // The window's own size is put back afterwards, so one surface can mix sizes without changing
    // the size its geometry was set with.
    const int nKeep = w.m_nFontSize;
    w.SetFontSize(nSize);
    w.PutTextCodes(x, y, pszText, 0, 0, false);
    w.SetFontSize(nKeep);
}

// Places and opens a plain window at the fade rate of the game's windows.
void OpenPlain(CWindow& w, int x, int y, int nColumns, int nRows, int nFontSize)
{
    w.m_bTallLines = 0;
    w.SetFontSize(nFontSize);
    w.SetGeometry(x, y, nColumns, nRows);
    // No row is selected: these windows only show text, which is also why the cursor is hidden
    // below.
    w.m_nCursor = -1;
    w.m_fFadeRate = kRate;
    w.m_dwColor = 0xFFFFFFFF;
    AddWindow(&w, 1, 0);
    w.Open(false, false, true);
    // The flag is raised after opening so that the next DrawContents fills the surface; without it
    // that method would return early.
    w.m_wState |= WINDOW_DIRTY | WINDOW_CURSOR_HIDDEN;
}

bool Ask(const char* pszText, bool bAllowCancel)
{
    char sz[256];
    // The byte kAskColour goes in front of the text. Text that does not fit in the 256 bytes is
    // cut, and the result stays terminated.
    std::snprintf(sz, sizeof(sz), "%c%s", kAskColour, pszText);
    return MiniGame07_AskYesNo(bAllowCancel, sz);
}

// ---- the select's ability descriptions ----
const char* const kAbility[BOARD_PLAYER_PIECES] = {
    "愛用の釣り竿を取り出し、釣\nりを行います。ランダムでス\nテータスが回復します。\n",
    "５区画先までの任意のマスに\n移動することができます。\n",
    "ダイスの目を任意の数字に変\nえることができます。\n",
    "好きなダイスの目を出すこと\nが出来ます。\n",
    "ＨＰを全回復します。\n\n",
    "Ｚクラフト使用後、次の戦闘\nを無条件で勝利することがで\nきます。",
    "Ｚクラフト使用後、３ターン\nの間、全てのダメージを受け\nなくなります。",
    "ダイスを振り、出た目の数分\nＨＰとダイス数が増加します\n",
    "Ｚクラフト使用後、全てのマ\nイナス効果を二度まで防ぐこ\nとができます。",
    "ダイスを振り、出た目の数分\nダイス数が増加します。\n",
    "３区画先までの宝箱を手にい\nれることができます。\n",
    "Ｚクラフト使用後、マイナス\n効果を一度だけプラス効果に\nすることができます。",
    "ダイスを振り、出た目の数分\nＨＰを回復します。\n",
    "Ｚクラフト使用後、マイナス\n効果を一度だけ防ぐことがで\nきます。",
    "Ｚクラフト使用後、イベント\nでのマイナス効果を一度だけ\n防ぐことができます。",
    "ダイスを３つ同時に振り、　\n出た目の合計数分進むことが\nできます。",
};

int SelectCallback(int, int nIndex, CWindow*)
{
    // Works on the global select window, since a plain function has no object. The grid of a
    // second CCharSelectWindow would therefore update this one's status and portrait.
    CCharSelectWindow& w = g_CharSelectWindow;
    // An index off the grid, such as -1, becomes SELECT_NONE. The status window then goes blank,
    // while the large portrait keeps the last character shown.
    const int c = nIndex >= 0 && nIndex < SELECT_OFFERED ? g_anSelectOrder[nIndex] : SELECT_NONE;
    if (c != SELECT_NONE)
        w.m_Grid.m_nShown = c;
    w.m_Status.SetCharacter(c);
    return 0;
}

void DrawPortrait(int nCharacter, float x, float y, float fScale)
{
    RECT r{};
    GetCharIconRect(nCharacter, &r);
    // The quad reaches 48 to each side and 64 up and down, so x and y are the portrait's centre.
    // The icon's pixel rectangle is divided by the sheet size of 512 to give texture coordinates,
    // so pixel 128 becomes 0.25.
    MiniGame07_Quad(&g_DiceBoard.m_pPictureSheet, x, y, -48, -64, 48, 64, static_cast<float>(r.left) / 512.0f,
                    static_cast<float>(r.top) / 512.0f, static_cast<float>(r.right) / 512.0f,
                    static_cast<float>(r.bottom) / 512.0f, 0xFFFFFFFF, fScale, fScale);
}

}  // namespace

// ---- character select ----

void CSelectCaptionWindow::DrawContents()
{
    if (!(m_wState & WINDOW_DIRTY))
        return;
    ClearSurface();
    Put(*this, 1, 8, 0, "  Select Character");
    Put(*this, 0, 0, 2, "◆━                          ━◆");
}

void CCharStatusWindow::Open(int x, int y)
{
    // Opens with headings only; the name, HP and ability appear once the grid's callback hands
    // over a character.
    m_nCharacter = SELECT_NONE;
    OpenPlain(*this, x, y, 27, 8, 2);
}

void CCharStatusWindow::SetCharacter(int nCharacter)
{
    m_nCharacter = nCharacter;
    m_wState |= WINDOW_DIRTY;
}

void CCharStatusWindow::DrawContents()
{
    if (!(m_wState & WINDOW_DIRTY))
        return;
    ClearSurface();
    const int c = m_nCharacter;
    // Guards the index into kAbility as well as the name and HP lookups. Any value outside the
    // player pieces leaves just the headings.
    const bool bChar = c >= 0 && c < BOARD_PLAYER_PIECES;
    Put(*this, 1, 0, 0, "         Name");
    Put(*this, 0, 0, 4, "◆━━━━            ━━━━◆");
    if (bChar) {
        // The main tables are loaded while the select runs.
        const char* pszName = GetNameText(c, false);
        // The data table's name is preferred; the minigame's own name stands in when the table
        // gives null.
        Put(*this, 2, 40, 18, pszName ? pszName : MiniGame07_GetCharName(c));
    }
    Put(*this, 1, 0, 36, "        Status");
    Put(*this, 0, 0, 40, "◆━━━                ━━━◆");
    Put(*this, 2, 60, 54, "HP");
    if (bChar) {
        char sz[16];
        std::snprintf(sz, sizeof(sz), "%d", MiniGame07_StartHp(c));
        Put(*this, 2, 120, 54, sz);
    }
    Put(*this, 1, 40, 72, "        ZCraft");
    Put(*this, 0, 40, 76, "◆━━━                ━━━◆");
    if (bChar)
        Put(*this, 2, 5, 96, kAbility[c]);
}

CCharGridMenu::CCharGridMenu() = default;

// Centres are in the 640x480 virtual screen, eight cells to a row. Cell 0 lies at (240, 350), cell
// 3 at (432, 350), and a cell 8 would start the next row at (240, 440).
POINT CCharGridMenu::CellCentre(int i) { return POINT{(i % 8) * 64 + 240, (i / 8) * 90 + 350}; }

int CCharGridMenu::CellAt(int x, int y)
{
    for (int i = 0; i < SELECT_OFFERED; ++i) {
        const POINT c = CellCentre(i);
        // Half a cell's width is half the 64 spacing, so neighbours touch: x = 272 fits both cell
        // 0 and cell 1, and the lower index wins because the search stops at the first hit.
        if (std::abs(x - c.x) <= 32 && std::abs(y - c.y) <= 48)
            return i;
    }
    return -1;
}

void CCharGridMenu::Open()
{
    // The items are empty because Draw paints portraits in their place; the layout still gets one
    // entry per cell.
    static const char* const s_Items[SELECT_OFFERED] = {"", "", "", ""};
    m_bTallLines = 0;
    SetFontSize(2);
    SWindowLayout l = {208, 286, SELECT_OFFERED, 32, SELECT_OFFERED, -1, 0, 0, s_Items, nullptr};
    SetLayout(&l);
    m_nShown = SELECT_NONE;
    m_fFadeRate = kRate;
    // This callback links the grid to the other parts: it sets m_nShown for the large portrait and
    // passes the character to the status window.
    m_pfnSelect = SelectCallback;
    m_bDecideSound = 1;
    AddWindow(this, 1, 0);
    // The qualifier is needed because this class's own Open, which takes no arguments, hides the
    // base version.
    CWindow::Open(false, false, false);
}

void CCharGridMenu::Draw()
{
    // The portraits stand on the screen without a frame.
    if (!g_DiceBoard.m_pPictureSheet)
        return;
    // Small portraits use the same centres as the hit test, so what is seen and what can be
    // clicked stay aligned when CellCentre changes.
    for (int i = 0; i < SELECT_OFFERED; ++i) {
        const POINT c = CellCentre(i);
        DrawPortrait(g_anSelectOrder[i], static_cast<float>(c.x), static_cast<float>(c.y), 0.8f);
    }
    if (m_nShown != SELECT_NONE)
        DrawPortrait(m_nShown, 185.0f, 195.0f, 1.2f);
    DrawCursor();
}

void CCharGridMenu::DrawCursor()
{
    // No box is drawn without a valid cell, nor while g_bPointerMoving is set.
    if (m_nCursor < 0 || m_nCursor >= SELECT_OFFERED || g_bPointerMoving)
        return;
    int w, h;
    GetBackBufferSize(&w, &h);
    // Cell centres are virtual, so the box is scaled to the back buffer. At 1280x960 both factors
    // are 2, and the box of cell 0 runs from (400, 594) to (560, 806).
    const float sx = static_cast<float>(w) / 640.0f, sy = static_cast<float>(h) / 480.0f;
    const POINT c = CellCentre(m_nCursor);
    DrawCursorBox((static_cast<float>(c.x) - 40.0f) * sx, (static_cast<float>(c.y) - 53.0f) * sy,
                  (static_cast<float>(c.x) + 40.0f) * sx, (static_cast<float>(c.y) + 53.0f) * sy);
}

void CCharGridMenu::GetCursorPoint(POINT* pPoint)
{
    // The clamp gives a usable point even when nothing is selected: a cursor of -1 yields the
    // centre of cell 0.
    const POINT c = CellCentre(std::clamp(m_nCursor, 0, SELECT_OFFERED - 1));
    *pPoint = c;
}

int CCharGridMenu::GetRowAtPoint()
{
    int x, y;
    // The pointer is held in back buffer pixels and must be converted before it is compared with
    // virtual cell centres. The row returned is the cell index, or -1 between and outside the
    // cells.
    BackBufferToVirtual(m_nPointerX, m_nPointerY, &x, &y);
    return CellAt(x, y);
}

bool CCharGridMenu::IsPointInClient(POINT pt)
{
    int x, y;
    BackBufferToVirtual(pt.x, pt.y, &x, &y);
    return CellAt(x, y) >= 0;
}

// The grid has no scroll zones: a point is either on a portrait or outside, and the gaps count as
// outside.
int CCharGridMenu::HitTestScroll(POINT pt) { return IsPointInClient(pt) ? MENU_ZONE_TEXT : MENU_ZONE_OUTSIDE; }

// Wraps from the first cell to the last; an unset cursor of -1 also goes to the last.
void CCharGridMenu::CursorLeft() { m_nCursor = m_nCursor <= 0 ? SELECT_OFFERED - 1 : m_nCursor - 1; }

// Wraps from the last cell to the first; an unset cursor starts at cell 0.
void CCharGridMenu::CursorRight() { m_nCursor = m_nCursor < 0 || m_nCursor >= SELECT_OFFERED - 1 ? 0 : m_nCursor + 1; }

void CCharSelectWindow::Open()
{
    OpenPlain(m_Caption, 96, 100, 17, 8, 2);
    m_Status.Open(320, 100);
    m_Grid.Open();
}

void CCharSelectWindow::Close()
{
    m_Caption.CloseWithRate(kRate);
    m_Status.CloseWithRate(kRate);
    m_Grid.CloseWithRate(kRate);
}

int CCharSelectWindow::Run()
{
    Open();
    for (;;) {
        // Blocks until the grid gives a result. That is a cell index, not a character, and is
        // translated only on the final return.
        const int r = MiniGame07_RunMenu(&m_Grid, true);
        if (r == MENU_CANCEL) {
            if (!Ask("#0C扉の前へ戻りますか？", true)) {
                // The menu run has ended, so the grid must be activated again before the loop runs
                // it once more. The same holds for each continue below.
                m_Grid.Activate();
                continue;
            }
            // Leaving sets the run state to closing before the fade starts, and the caller gets -1
            // in place of a character.
            MiniGame07_SetRunState(DICE_RUN_CLOSING);
            Close();
            FadeOut(1.0f, 255, 0);
            MiniGame07_WaitFade(false);
            return -1;
        }
        // Catches results other than cancel that are no cell, which keeps the table lookup at the
        // end in range.
        if (r < 0 || r >= SELECT_OFFERED) {
            m_Grid.Activate();
            continue;
        }
        if (!Ask("#0Cこのキャラでよろしいですか？", true)) {
            m_Grid.Activate();
            continue;
        }
        Close();
        FadeOut(1.0f, 255, 0);
        // Returns only after the fade out has finished, so the caller can change the scene unseen.
        MiniGame07_WaitFade(false);
        return g_anSelectOrder[r];
    }
}

// ---- number menu ----

void MiniGame07_OpenNumberMenu(int x, int y)
{
    static const char* const s_Items[6] = {"１", "２", "３", "４", "５", "６"};
    CMenu& m = g_DiceNumberMenu;
    m.m_bTallLines = 0;
    m.SetFontSize(2);
    SWindowLayout l = {x, y, 6, 2, 6, 0, 0, 0, s_Items, nullptr};
    m.SetLayout(&l);
    m.m_fFadeRate = kRate;
    AddWindow(&m, 1, 0);
    m.Open(true, false, false);
}

// The result is passed on as the menu gives it. Rows count from 0, as in the select grid, so the
// row labelled 1 comes back as 0.
int MiniGame07_RunNumberMenu() { return MiniGame07_RunMenu(&g_DiceNumberMenu, false); }

void MiniGame07_CloseNumberMenu() { g_DiceNumberMenu.CloseWithRate(kRate); }

// ---- command description ----

void CCommandHelpWindow::Open(int nCharacter)
{
    m_nCharacter = nCharacter;
    // No command yet, for which GetText gives an empty text until SetCommand names one.
    m_nCommand = -1;
    OpenPlain(*this, 175, 395, 52, 2, 2);
}

void CCommandHelpWindow::SetCommand(int nCommand)
{
    // Repeating the same command costs nothing, so this may be called on every cursor update
    // without forcing a redraw.
    if (nCommand == m_nCommand)
        return;
    m_nCommand = nCommand;
    m_wState |= WINDOW_DIRTY;
}

void CCommandHelpWindow::GetText(int nCharacter, int nCommand, char* pszOut, size_t nSize)
{
    // Only the four characters listed have a text; for any other, command 1 shows its cost line
    // followed by an empty one.
    const char* pszAbility = "";
    switch (nCharacter) {
    case 0: pszAbility = "ランダムでステータスが回復します。"; break;
    case 3: pszAbility = "好きな目を出すことができます。"; break;
    case 14: pszAbility = "使用後、マイナス効果を一度防ぐことができます。"; break;
    case 15: pszAbility = "ダイスを３つ同時に振ることができます。"; break;
    default: break;
    }
    switch (nCommand) {
    case 0:
        std::snprintf(pszOut, nSize, "%s",
                      "ダイスを１つ消費し、出た目の数だけ移動します。\nダイスの残数が０になると、ゲームオーバーとなります。\n");
        break;
    // The cost of 100 is written into the text, so a change to STATUS_ABILITY_CP needs the same
    // change here.
    case 1: std::snprintf(pszOut, nSize, "ＣＰを１００消費してＺクラフトを発動します。\n%s\n", pszAbility); break;
    case 2:
        std::snprintf(pszOut, nSize, "%s", "周囲のマップを確認することができます。\nキャンセルキーでメニューに戻ります。");
        break;
    case 3: std::snprintf(pszOut, nSize, "%s", "扉の前に戻ります。\n"); break;
    default: std::snprintf(pszOut, nSize, "%s", ""); break;
    }
}

void CCommandHelpWindow::DrawContents()
{
    if (!(m_wState & WINDOW_DIRTY))
        return;
    ClearSurface();
    char sz[256];
    GetText(m_nCharacter, m_nCommand, sz, sizeof(sz));
    PutTextCodes(0, 0, sz, 0, 0, false);
}

// ---- three-dice windows ----

namespace {

// Indexed by the window's kind, so the three kinds must keep the values 0 to 2.
constexpr int kThreeDiceX[3] = {56, 235, 420};
// A list has seven rows against two and stands 100 pixels higher, which is 20 for each of the five
// extra rows.
constexpr int kClosedY = 395, kListY = 295;

// The mode whose window stands as the list (taller, higher).
bool IsList(int nKind, int nMode)
{
    // The value window has three lists, one per unit, while the other kinds have a single list as
    // mode 1.
    if (nKind == THREE_DICE_VALUE)
        return nMode >= THREE_DICE_LIST_HP && nMode <= THREE_DICE_LIST_TENS;
    return nMode == 1;
}

}  // namespace

void CThreeDiceWindow::Open()
{
    // Mode 0 has no text of its own, so the window opens with its title alone.
    m_nMode = 0;
    OpenPlain(*this, kThreeDiceX[m_nKind], kClosedY, 16, 2, 2);
}

void CThreeDiceWindow::SetMode(int nMode)
{
    // A repeated mode is ignored, which spares the window a new fade. The Show methods have to get
    // round this when only the content changes.
    if (nMode == m_nMode)
        return;
    m_nMode = nMode;
    // The last list is remembered because the later result mode no longer tells which unit the
    // number has.
    if (m_nKind == THREE_DICE_VALUE && IsList(m_nKind, nMode))
        m_nList = nMode;
    const bool bList = IsList(m_nKind, nMode);
    // The window is closed and hidden at once, not faded, because it is reopened straight away in
    // another size and place.
    Close();
    Hide();
    OpenPlain(*this, kThreeDiceX[m_nKind], bList ? kListY : kClosedY, 16, bList ? 7 : 2, 2);
}

void CThreeDiceWindow::ShowTarget(const char* pszName)
{
    std::snprintf(m_szTarget, sizeof(m_szTarget), "%s", pszName ? pszName : "");
    // An impossible mode defeats the early return in SetMode, so a second target in a row still
    // reopens and redraws the window.
    m_nMode = -1;
    SetMode(2);
}

void CThreeDiceWindow::ShowValue(int nValue)
{
    m_nValue = nValue;
    // Reset for the same reason: two values in a row are both mode 4, and the second would
    // otherwise not appear.
    m_nMode = -1;
    SetMode(4);
}

void CThreeDiceWindow::ShowSign(bool bIncrease)
{
    m_bIncrease = bIncrease;
    m_nMode = -1;
    SetMode(2);
}

void CThreeDiceWindow::GetText(char* pszOut, size_t nSize) const
{
    static const char* const kTitle[3] = {"#5C◆―対象―◆", "#5C◆―数値―◆", "#5C◆―UpDown―◆"};
    const char* pszTitle = kTitle[m_nKind];
    // The title is written first as the fallback; modes with more to show overwrite the whole
    // buffer, title included.
    std::snprintf(pszOut, nSize, "%s", pszTitle);
    if (m_nKind == THREE_DICE_TARGET) {
        // The list is the title plus six lines, one per die face, which fills exactly the seven
        // rows SetMode gives a list.
        if (m_nMode == 1)
            std::snprintf(pszOut, nSize, "%s",
                          "#5C◆―対象―◆\n#0C　１：ＨＰ\n　２：ＣＰ\n　３：ベルク\n　４：ダイス\n　５：ＨＰ\n　６：ＣＰ");
        else if (m_nMode == 2)
            std::snprintf(pszOut, nSize, "#5C◆―対象―◆\n#0C　　%s　", m_szTarget);
    } else if (m_nKind == THREE_DICE_VALUE) {
        if (m_nMode == THREE_DICE_LIST_HP)
            std::snprintf(pszOut, nSize, "%s",
                          "#5C◆―数値―◆\n#0C　１：１ｐ\n　２：２ｐ\n　３：３ｐ\n　４：４ｐ\n　５：５ｐ\n　６：６ｐ");
        else if (m_nMode == THREE_DICE_LIST_DICE)
            std::snprintf(pszOut, nSize, "%s",
                          "#5C◆―数値―◆\n#0C　１：１個\n　２：２個\n　３：３個\n　４：４個\n　５：５個\n　６：６個");
        else if (m_nMode == THREE_DICE_LIST_TENS)
            std::snprintf(pszOut, nSize, "%s",
                          "#5C◆―数値―◆\n#0C　１：１０\n　２：２０\n　３：３０\n　４：４０\n　５：５０\n　６：６０");
    } else if (m_nMode == 1) {
        std::snprintf(pszOut, nSize, "%s",
                      "#5C◆―UpDown―◆\n#0C　　１：－\n　　２：＋\n　　３：－\n　　４：＋\n　　５：－\n　　６：＋");
    }
}

void CThreeDiceWindow::DrawContents()
{
    if (!(m_wState & WINDOW_DIRTY))
        return;
    ClearSurface();
    char sz[256];
    GetText(sz, sizeof(sz));
    PutTextCodes(0, 0, sz, 0, 0, false);
    char szValue[32] = {};
    if (m_nKind == THREE_DICE_VALUE && m_nMode == 4) {
        // The unit follows the list shown before: a value of 3 reads 3ｐ after the HP list and 3個
        // after the dice list, while after the tens list 30 is shown bare.
        const char* pszFormat = m_nList == THREE_DICE_LIST_HP ? "#0C%dｐ" : m_nList == THREE_DICE_LIST_DICE ? "#0C%d個" : "#0C%d";
        std::snprintf(szValue, sizeof(szValue), pszFormat, m_nValue);
        PutTextCodes(50, 20, szValue, 0, 0, false);
    } else if (m_nKind == THREE_DICE_UPDOWN && m_nMode == 2) {
        PutTextCodes(60, 20, m_bIncrease ? "＋" : "―", 0, 0, false);
    }
}

// ---- speech balloon ----

void CDiceBalloon::Say(int nSpeaker, const char* pszName, const char* pszText, DWORD dwWait)
{
    m_nSpeaker = nSpeaker;
    // There is one balloon for all speakers, so it is taken off the window list before it is
    // started again with the new line.
    RemoveWindow(this);
    Start(nullptr, pszName, pszText, dwWait, false);
    m_Text.m_bKeepPlacement = 0;
}

void CDiceBalloon::PlaceAtSpeaker()
{
    // A closing balloon stays where it is and no longer follows its speaker.
    if (m_wState & WINDOW_CLOSING)
        return;
    // Only indices from 0 to BOARD_PIECE_PLAYER are looked up. BALLOON_NO_PIECE asks for the
    // screen centre, and any other speaker without a piece is placed as if at (0, 0).
    const SBoardPiece* p = m_nSpeaker >= 0 && m_nSpeaker <= BOARD_PIECE_PLAYER ? GetBoardPiece(m_nSpeaker) : nullptr;
    if (p)
        PlaceAtPoint(p->m_fX - g_BoardCamera.m_fScrollX, p->m_fZ - g_BoardCamera.m_fScrollY);
    else if (m_nSpeaker == BALLOON_NO_PIECE)
        PlaceAtPoint(-1.0f, 0.0f);
    else
        PlaceAtPoint(0.0f, 0.0f);
}

void CDiceBalloon::PlaceAtPoint(float x, float y)
{
    const int w = m_nOuterWidth, h = m_nOuterHeight;
    // An x of -1 is a marker for centring, not a position. A balloon of 200x100 then goes to (220,
    // 174), 16 above the true middle, and has no tail side.
    if (x == -1.0f) {
        SetPosition(static_cast<float>((640 - w) / 2), static_cast<float>((480 - h) / 2 - 16));
        m_wTailSide = 0;
        return;
    }
    // Five bands across the screen, mirrored about x = 320, choose the placement code. The middle
    // band is 304 to 336, and 7 and 8 are the outermost 32 pixels.
    const int k = x < 32.0f ? 7 : x < 304.0f ? 1 : x <= 336.0f ? 3 : x <= 608.0f ? 2 : 8;
    const float g = y - 81.0f;
    // Decides between the piece's own y and the point 81 higher. For a height of 100, y = 240
    // gives g = 159 and takes the higher point, while y = 400 gives g = 319 and keeps y.
    const bool bBelow = g > 480.0f || (g >= 32.0f && (g >= 248.0f || g <= static_cast<float>(h - 32)) &&
                                       g <= static_cast<float>(496 - h));
    if (bBelow)
        PlaceAt(k == 3 ? 6 : k + 2, x, y, false);
    else
        PlaceAt(k == 3 ? 5 : k, x, g, true);
}

// ---- info text ----

void MiniGame07_ShowInfoText(int x, int y, const char* pszText)
{
    CWindow& w = g_DiceInfoWindow;
    // Width is counted in bytes, not characters. A null or empty text still gets one column, and
    // 78 is the upper limit.
    const int nColumns = std::clamp(static_cast<int>(std::strlen(pszText ? pszText : "")), 1, 78);
    w.m_bTallLines = 0;
    w.SetFontSize(2);
    w.SetGeometry(x, y, nColumns, 1);
    w.SetText(pszText ? pszText : "");
    static const char* s_pLine[1];
    // The row points into the window's own text buffer and not at pszText, so SetText has to come
    // first. The array is static so that it outlives this call.
    s_pLine[0] = reinterpret_cast<const char*>(w.m_btItemStr[0]);
    SWindowLayout l = {x, y, 1, nColumns, 1, -1, 0, 0, s_pLine, nullptr};
    w.SetLayout(&l);
    w.m_fFadeRate = kRate;
    w.m_dwColor = 0xFFFFFFFF;
    AddWindow(&w, 1, 0);
    w.Open(false, false, false);
    w.m_wState |= WINDOW_DIRTY | WINDOW_CURSOR_HIDDEN;
    g_FrameTimer.SetInterval(kInfoTimer, kInfoMs);
    g_FrameTimer.SetInterval(kWaitTimer, kInfoWaitMs);
    // Holds the caller for 200 ms only; the text stays up after that until
    // MiniGame07_UpdateInfoText finds the longer timer done, so that function must keep being
    // called.
    MiniGame07_WaitTimer(kWaitTimer);
}

void MiniGame07_UpdateInfoText()
{
    CWindow& w = g_DiceInfoWindow;
    // Acts only on a window that is up and not yet closing, so the fade is started once and not
    // restarted on later calls.
    if ((w.m_wState & (WINDOW_OPENING | WINDOW_OPEN)) && !(w.m_wState & WINDOW_CLOSING) &&
        g_FrameTimer.IsIntervalDone(kInfoTimer))
        w.CloseWithRate(kRate);
}

// ---- dice shop ----

namespace {

constexpr int kShopColumn = 122, kShopRow = 116, kShopOkX = 50, kShopOkY = 176;
constexpr int kShopClientW = 242, kShopClientH = 200;

}  // namespace

CDiceShopWindow::CDiceShopWindow()
{
    m_nNumberX = kShopColumn;
    m_nStakeY = kShopRow;
    m_nOkX = kShopOkX;
    m_nOkY = kShopOkY;
}

void CDiceShopWindow::Open(int nPiece, int nPrice, int x, int y, int nDigits, int nMinimum, int nMaximum, int nStart)
{
    static const char* const s_Ok[1] = {"OK"};
    m_nPiece = nPiece;
    m_nPrice = nPrice;
    // OK is the only item, so a menu result of 0 means the purchase was confirmed.
    Place(x, y, nDigits, nMinimum, nMaximum, nStart, s_Ok, 1, kShopClientW, kShopClientH);
    AddWindow(this, 1, 0);
    CWindow::Open(true, true, false);
    m_fFadeRate = kRate;
}

POINT CDiceShopWindow::ArrowPoint(int nArrow) const
{
    const int nDigits = m_nDigitCount;
    switch (nArrow) {
    // m_nSelected counts digits from the right. With two digits and the number at 122, the up and
    // down arrows stand at x = 150 for the units and 142 for the tens.
    case 0: return POINT{m_nNumberX + (nDigits - m_nSelected) * 8 + 12, m_nStakeY - 16};
    case 1: return POINT{m_nNumberX + (nDigits - m_nSelected) * 8 + 12, m_nStakeY + 16};
    case 2: return POINT{m_nNumberX + 4, m_nStakeY};
    default: return POINT{m_nNumberX + nDigits * 8 + 28, m_nStakeY};
    }
}

RECT CDiceShopWindow::OkRect() const { return RECT{m_nOkX + 88, m_nOkY + 10, m_nOkX + 136, m_nOkY + 30}; }

void CDiceShopWindow::GetCursorPoint(POINT* pPoint)
{
    // Unlike ArrowPoint and OkRect, which are relative to the window, this point includes the
    // window's position.
    pPoint->x = static_cast<LONG>(m_fX) + m_nOkX + 128;
    pPoint->y = static_cast<LONG>(m_fY) + m_nOkY + 44;
}

void CDiceShopWindow::DrawContents()
{
    if (!(m_wState & WINDOW_DIRTY))
        return;
    ClearSurface();
    const SBoardPiece* p = GetBoardPiece(m_nPiece);
    const int nColumn = m_nNumberX, nRow = m_nStakeY;
    char sz[16];
    Put(*this, 3, 45, 0, " DICE_SHOP ");
    Put(*this, 1, 4, 24, "◆━━━━━━━━━━━━━━◆");
    Put(*this, 2, 6, nRow - 72, "ベルク");
    // A piece that cannot be found shows as 0000.
    std::snprintf(sz, sizeof(sz), "%04d", p ? p->m_nMoney : 0);
    Put(*this, 2, nColumn + 8, nRow - 72, sz);
    Put(*this, 2, 6, nRow - 30, "ダイス");
    std::snprintf(sz, sizeof(sz), "%04d", m_nPrice);
    Put(*this, 2, nColumn + 8, nRow - 30, sz);
    Put(*this, 2, 6, nRow + 12, "購入ダイス数");
    std::snprintf(sz, sizeof(sz), "%02d", m_nValue);
    Put(*this, 2, nColumn + 24, nRow + 12, sz);
    Put(*this, 1, 4, nRow + 54, "◆━━━━━━━━━━━━━━◆");
    Put(*this, 2, m_nOkX + 72, m_nOkY + 12, "  OK  ");
    DrawDigitArrows();
}

int MiniGame07_DiceShopMaximum(const SBoardPiece& piece, int nPrice)
{
    // Room never goes below zero, even if the piece already holds more dice than the maximum.
    const int nRoom = std::max(0, PIECE_DICE_MAX - piece.m_nDice);
    // Leaves before the division below, which a price of 0 would break; such dice are limited by
    // room alone.
    if (nPrice <= 0)
        return nRoom;
    // The smaller of what can be paid and what fits: 950 money at a price of 200 with room for 10
    // gives 4. Negative money gives 0.
    return std::max(0, std::min(piece.m_nMoney / nPrice, nRoom));
}

void MiniGame07_DiceShop(int nPiece, int nPrice)
{
    SBoardPiece* p = GetBoardPiece(nPiece);
    if (!p)
        return;
    CDiceShopWindow& w = g_DiceShopWindow;
    int nCount = 0;
    for (;;) {
        // Each round reopens the window with the count back at 0, including after a declined
        // question.
        w.Open(nPiece, nPrice, 204, 30, 2, 0, MiniGame07_DiceShopMaximum(*p, nPrice), 0);
        int r;
        do
            r = MiniGame07_RunMenu(&w, true);
        while (r != 0 && r != MENU_CANCEL);
        nCount = w.m_nValue;
        // Pressing OK with a count of 0 is treated like cancel and asks whether to leave.
        if (r == MENU_CANCEL || nCount <= 0) {
            if (Ask("#0C購入を終了しますか？", true)) {
                // Clears the count so that the check after the loop skips the payment.
                nCount = 0;
                break;
            }
            continue;
        }
        char sz[160];
        // A price of 0 or less is charged as nothing.
        std::snprintf(sz, sizeof(sz), "#0Cダイスを%d個、#3C%dベルク#0Cで購入します。よろしいですか？", nCount,
                      nCount * std::max(nPrice, 0));
        // Answering no returns to the top of the loop; nothing has been charged yet.
        if (Ask(sz, false)) {
            MenuSoundEffect(20);
            break;
        }
    }
    w.CloseWithRate(0.8f);
    if (nCount <= 0)
        return;
    // Money and dice change only here, after the window has begun to close. The maximum was worked
    // out from the piece's money, which keeps the total within what it owns.
    MiniGame07_ChangeMoney(nPiece, -nCount * std::max(nPrice, 0), true);
    MiniGame07_ChangeDice(nPiece, nCount, true);
    MiniGame07_WaitFloatNumbers(nPiece);
}
