/*
 * Runs the formation page of the camp screen, where the walking order, the battle grid and the
 * registered Z-Breaks are changed. FormationMenu opens the page's menu and slides in its three
 * windows; CampFormation_Run then handles input for whichever window is current and moves the
 * focus between them. In the walking order and the grid a first decision stores m_nPicked and a
 * second one swaps or moves. The Z-Break window instead opens a list of learnt ids and remembers
 * the edited row for it. Changes go straight into g_GameState, from which the windows draw, and
 * WINDOW_DIRTY asks for their text to be drawn again.
 */
#include "menu/formation.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/frame_timer.h"
#include "core/input.h"
#include "core/main_window.h"
#include "field/chip_store.h"
#include "menu/camp_menu.h"
#include "menu/menu_hooks.h"
#include "menu/menu_sheet.h"
#include "render/font.h"
#include "render/shapes.h"
#include "render/texture_cache.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "script/item_rules.h"
#include "script/party.h"
#include "ui/help_window.h"
#include "ui/list_window.h"
#include "ui/menu_globals.h"
#include "ui/message_box.h"
#include "ui/window_manager.h"

CMenu g_FormationMenu;
CWalkOrderMenu g_WalkOrderMenu;
CFormationGridMenu g_FormationGrid;
CZBreakMenu g_ZBreakMenu;
CZCraftListMenu g_ZCraftList;

namespace {

constexpr float kFadeRate = 0.8f;
constexpr int kHeadingColor = 10;
constexpr int kNameColor = 11;
const char* const kMenuItems[3] = {"移動隊列変更", "戦闘隊列変更", "Ｚブレイク登録"};
const char* const kMenuHelp[3] = {"移動時の隊列を変更します。", "戦闘用の隊列を変更します。", "Ｚブレイクの登録をします。"};
constexpr char kNoZCraft[] = "－－－－－－－－－－－－";
constexpr int kWalkColumn = 38;
constexpr DWORD kPickedLight = 0x00404040;

// The picture sheets the windows draw from.
IDirect3DTexture8* Sheet() { return GetWindowTexture(WINDOW_PICTURE_SHEET); }

// A 640 x 480 quad, u and v in texels of a 256 x 256 picture.
void Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, DWORD dwColor,
          DWORD dwLight = 0)
{
    // Callers think in a 640 x 480 screen and the scale is applied here: on a 1280 x 960 back
    // buffer both factors are 2, so x 100 is drawn at 200.
    int w, h;
    GetBackBufferSize(&w, &h);
    const float sx = static_cast<float>(w) / 640.0f, sy = static_cast<float>(h) / 480.0f;
    DrawRect2D(x0 * sx, y0 * sy, x1 * sx, y1 * sy, u0 / 256.0f, v0 / 256.0f, u1 / 256.0f, v1 / 256.0f, dwColor,
               dwLight);
}

// Draws the cut at its own size, one texel to one unit of the 640 x 480 screen. The sheet must
// already be set as the texture.
void CutQuad(float x, float y, const SSheetCut& c, DWORD dwColor, DWORD dwLight = 0)
{
    Quad(x, y, x + static_cast<float>(c.w), y + static_cast<float>(c.h), static_cast<float>(c.x),
         static_cast<float>(c.y), static_cast<float>(c.x + c.w), static_cast<float>(c.y + c.h), dwColor, dwLight);
}

// The member's face tile, at a size.
void FaceQuad(int nChr, float x, float y, float fSize, DWORD dwColor, DWORD dwLight)
{
    int fx = 0, fy = 0;
    // A character without a face tile draws nothing and leaves the current texture as it was.
    if (!GetFaceTile(nChr, &fx, &fy))
        return;
    g_TextureCache.SetTexture(0, GetWindowTexture(WINDOW_PICTURE_STATUS));
    Quad(x, y, x + fSize, y + fSize, static_cast<float>(fx), static_cast<float>(fy), static_cast<float>(fx + 32),
         static_cast<float>(fy + 32), dwColor, dwLight);
}

// The window slides in from the right edge (or up from the bottom) with
// its fade.
float SlideShare(const CWindow& w)
{
    // Only a window that is closing or not yet fully open follows its fade. At a fade level of 51
    // the share is 0.2, which puts the grid at 640 - 288 * 0.2 = 582.4.
    const bool bMoving = (w.m_wState & WINDOW_CLOSING) || !(w.m_wState & WINDOW_OPEN);
    return bMoving ? w.m_fFadeLevel / 255.0f : 1.0f;
}

int Members() { return GetBattleMemberCount(); }

// A window opened, or, when it is open and not closing, raised and closed
// at once (the open calls toggle).
bool ToggledClosed(CWindow& w)
{
    if (IsWindowListed(&w) && (w.m_wState & WINDOW_OPEN) && !(w.m_wState & WINDOW_CLOSING)) {
        RaiseWindow(&w, 1, 0);
        // With the closing flag set as well, SlideShare gives 0, so the window is back at its
        // place off the screen on the next update instead of sliding there.
        w.m_fFadeLevel = 0.0f;
        w.m_wState |= WINDOW_CLOSING;
        return true;
    }
    return false;
}

// The formation page's lists open the same way: toggled, nothing picked,
// over the captured field, sliding in; fnSetUp sets what a list adds.
template <class TMenu, class FnSetUp>
void OpenSlidingList(TMenu& w, int nFontSize, SWindowLayout l, FnSetUp fnSetUp)
{
    if (ToggledClosed(w))
        return;
    w.SetFontSize(nFontSize);
    w.SetLayout(&l);
    // A pick left from an earlier visit would make the first decision count as the second one.
    w.m_nPicked = -1;
    fnSetUp(w);
    w.m_pfnBackdrop = DrawCaptureBackdrop;
    AddWindow(&w, 1, 0);
    // Opened without placing a cursor, since the focus stays with the formation menu;
    // CampFormation_Run opens the window again with true when the player enters it.
    w.Open(false, false, false);
    w.m_fFadeRate = kFadeRate;
}

void SetZCraftHelpId(int nId)
{
    g_HelpWindow.m_nFrameStyle = HELP_MODE_ART;
    g_HelpWindow.m_nTab = -1;
    // Id 0 means nothing registered and becomes -1, so the help window has no entry to show.
    g_HelpWindow.m_nDecided = nId > 0 ? nId : -1;
    g_HelpWindow.m_wState |= WINDOW_DIRTY;
}

int CampInput(CMenu* pMenu)
{
    int r = pMenu->Input(g_dwKeyTrigger, g_CampMenu.m_nPointerX, g_CampMenu.m_nPointerY);
    // The sound is played from the raw result, before moves and tabs are folded into MENU_NONE.
    // Callers then only have to tell a cancel and a decided row from nothing.
    pMenu->PlayInputSound(r, pMenu->m_bDecideSound != 0);
    if (r == MENU_TAB || r == MENU_MOVED)
        r = MENU_NONE;
    return r;
}

bool TakesInput(const CWindow& w)
{
    // An open window still refuses input while it glides, fades again or is dimmed.
    return (w.m_wState & WINDOW_OPEN) && !(w.m_wState & (WINDOW_GLIDE | WINDOW_REFADE | WINDOW_DIMMED));
}

// Gives the focus back to the formation menu.
void BackToMenu()
{
    g_FormationMenu.Open(true, false, false);
    CampMenu_Focus(&g_FormationMenu);
    // The cursor can be below 0 when none is placed, so it is clamped before it picks a help line.
    CampHelpText(kMenuHelp[std::clamp(g_FormationMenu.m_nCursor, 0, 2)]);
}

}  // namespace

// ---- shared rules ----

int FormationGridStep(int nCell, DWORD dwKey, int nCount)
{
    // Left adds 1 because CellCentre puts higher columns further left. Left and right stop at the
    // last and first cell but run on from one grid row to the next; up and down wrap. With 8
    // columns and 40 cells, up from cell 3 gives 35 and down from 35 gives 3 again. The wrap keeps
    // the column only while FORMATION_COLUMNS is 8.
    switch (dwKey) {
    case KEY_LEFT: return std::min(nCell + 1, nCount - 1);
    case KEY_RIGHT: return std::max(nCell - 1, 0);
    case KEY_UP: return nCell >= FORMATION_COLUMNS ? nCell - FORMATION_COLUMNS : nCell + nCount - 8;
    case KEY_DOWN: return nCell + FORMATION_COLUMNS < nCount ? nCell + FORMATION_COLUMNS : nCell - nCount + 8;
    default: return nCell;
    }
}

int FormationCellOf(int nChr)
{
    if (nChr < 0 || nChr >= CHR_COUNT)
        return -1;
    // Stored as column, then row. With 8 columns the pair (3, 2) is cell 19; a pair outside the
    // grid means the character has no place and gives -1.
    const int c = g_GameState.m_byFormation[nChr][0], r = g_GameState.m_byFormation[nChr][1];
    if (c >= FORMATION_COLUMNS || r >= FORMATION_ROWS)
        return -1;
    return FORMATION_COLUMNS * r + c;
}

// Looks only at the current battle members, so places stored for other characters do not count as
// taken. nCell must not be below 0: a member without a place has cell -1 and would match it. 255
// means an empty cell.
int FormationMemberAt(int nCell)
{
    int chrs[BATTLE_MEMBER_MAX];
    const int n = GetBattleMemberChrs(chrs);
    for (int i = 0; i < n; ++i)
        if (FormationCellOf(chrs[i]) == nCell)
            return chrs[i];
    return 255;
}

int FormationMenuHelp(int, int nIndex, CWindow*)
{
    CampHelpText(nIndex >= 0 && nIndex < 3 ? kMenuHelp[nIndex] : "");
    return 0;
}

// Serves two windows, told apart by pWindow: the list of learnt ids gives the id of its row, the
// Z-Break window the one registered for that member. In other cases the id stays 0, which clears
// the help.
int ZCraftHelp(int, int nIndex, CWindow* pWindow)
{
    int nId = 0;
    if (pWindow == &g_ZCraftList && nIndex >= 0 && nIndex < g_ZCraftList.m_nItemCount && nIndex < 8)
        nId = g_ZCraftList.m_nIds[nIndex];
    else if (pWindow == &g_ZBreakMenu && nIndex >= 0 && nIndex < Members())
        nId = g_GameState.m_wZBreak[std::clamp(GetPartyMember(nIndex), 0, CHR_COUNT - 1)];
    SetZCraftHelpId(nId);
    return 0;
}

void FormationMenu(bool bPlaceCursor)
{
    CMenu& m = g_FormationMenu;
    m.SetFontSize(2);
    SWindowLayout l = {176, 48, 3, 14, 3, 0, 0, 0, kMenuItems, nullptr};
    m.SetLayout(&l);
    m.m_pfnBackdrop = DrawCaptureBackdrop;
    AddWindow(&m, 0, 0);
    m.Open(bPlaceCursor, false, false);
    m.m_fFadeRate = kFadeRate;
    m.m_nDecided = 0;
    m.m_pfnSelect = FormationMenuHelp;
    // These three calls toggle, so FormationMenu expects the windows to be closed; one still open
    // would be sent away instead.
    WalkOrder_Open();
    ZBreakList_Open();
    FormationGrid_Open();
    g_HelpWindow.m_nFrameStyle = HELP_MODE_ART;
    // Opening the menu is followed by the help text of its row here, so the line is right before
    // the cursor first moves.
    FormationMenuHelp(0, m.m_nCursor, &m);
}

void Formation_Close()
{
    for (CWindow* w : {static_cast<CWindow*>(&g_FormationMenu), static_cast<CWindow*>(&g_WalkOrderMenu),
                       static_cast<CWindow*>(&g_FormationGrid), static_cast<CWindow*>(&g_ZBreakMenu),
                       static_cast<CWindow*>(&g_ZCraftList)})
        w->Close();
    // Closing in the middle of a pick must not leave it behind for the next visit.
    g_WalkOrderMenu.m_nPicked = g_FormationGrid.m_nPicked = g_ZBreakMenu.m_nPicked = -1;
    SetActiveSubmenu(nullptr);
}

// ---- the walking order ----

void WalkOrder_Open()
{
    OpenSlidingList(g_WalkOrderMenu, 2, {160, 256, 6, 20, Members(), 0, 0, 0, nullptr, nullptr}, [](CWalkOrderMenu&) {});
}

void CWalkOrderMenu::Update()
{
    CMenu::Update();
    // Rises from the bottom edge: share 0 gives 480, just below the screen, 0.5 gives 368 and 1
    // gives the resting place at 256.
    m_fY = 480.0f + (256.0f - 480.0f) * SlideShare(*this);
}

void CWalkOrderMenu::Deactivate()
{
    CMenu::Deactivate();
}

void CWalkOrderMenu::GetCursorPoint(POINT* pPoint)
{
    const int n = std::max(0, m_nCursor);
    pPoint->x = static_cast<LONG>(m_fX) + 38 + kWalkColumn * n;
    pPoint->y = static_cast<LONG>(m_fY) + 56;
}

int CWalkOrderMenu::GetRowAtPoint()
{
    int vx, vy;
    BackBufferToVirtual(m_nPointerX, m_nPointerY, &vx, &vy);
    const int x = static_cast<int>(m_fX), y = static_cast<int>(m_fY);
    // Points left of the first column have to be turned away here: integer division rounds towards
    // zero, so up to 37 units to the left would otherwise still count as column 0.
    if (vy < y + 40 || vy > y + 128 || vx < x + 22)
        return -1;
    // A point 100 units into the window is in column (100 - 22) / 38 = 2. Columns past the last
    // member give -1.
    const int n = (vx - x - 22) / kWalkColumn;
    return n < m_nItemCount ? n : -1;
}

void CWalkOrderMenu::CursorLeft() { m_nCursor = std::max(0, m_nCursor - 1); }
// The inner max keeps the upper bound at 0 or more, as std::clamp needs a lower bound that is not
// above the upper one, even with no members.
void CWalkOrderMenu::CursorRight() { m_nCursor = std::clamp(m_nCursor + 1, 0, std::max(0, m_nItemCount - 1)); }

void CWalkOrderMenu::DrawBackground() { CMenu::DrawBackground(); }

void CWalkOrderMenu::DrawContents()
{
    // The surface keeps its text between frames, so it is written only when something has marked
    // the window dirty.
    if (!(m_wState & WINDOW_DIRTY))
        return;
    ClearSurface();
    // The heading uses the small font; the size set for the window is put back afterwards.
    const int nSize = m_nFontSize;
    SetFontSize(1);
    PutText(0, 0, "        Walk Place", kHeadingColor, FONT_WEIGHT_NORMAL);
    SetFontSize(nSize);
}

void CWalkOrderMenu::Draw()
{
    CMenu::Draw();
    // Each member stands in its column; the picked one walks.
    const float x = m_fX, y = m_fY;
    for (int n = 0; n < m_nItemCount; ++n) {
        const int c = GetPartyMember(n);
        // Switches between 0 and 2 units every 150 ticks of game time. At 160 ticks: 160 / 15 =
        // 10, 10 / 10 = 1, which is odd, so the face is lifted by 2.
        const float fBob = n == m_nPicked ? static_cast<float>((g_FrameTimer.m_dwGameTime / 15 % 80) / 10 % 2) * 2 : 0;
        FaceQuad(c, x + 25.0f + kWalkColumn * n, y + 64.0f - fBob, 32.0f, m_dwColor, n == m_nPicked ? kPickedLight : 0);
    }
    DrawMarker();
    g_TextureCache.SetTexture(0, nullptr);
}

void CWalkOrderMenu::DrawCursor()
{
    // No box is drawn without a cursor, while the window glides or while the cursor is hidden.
    if (m_nCursor < 0 || (m_wState & (WINDOW_GLIDE | WINDOW_CURSOR_HIDDEN)))
        return;
    int w, h;
    GetBackBufferSize(&w, &h);
    const float sx = static_cast<float>(w) / 640.0f, sy = static_cast<float>(h) / 480.0f;
    const float x0 = m_fX + 22.0f + kWalkColumn * m_nCursor, y0 = m_fY + 40.0f;
    DrawCursorBox(x0 * sx, y0 * sy, (x0 + kWalkColumn) * sx, (m_fY + 128.0f) * sy);
}

void CWalkOrderMenu::DrawMarker()
{
    if (m_nPicked < 0)
        return;
    g_TextureCache.SetTexture(0, GetWindowTexture(WINDOW_PICTURE_ICONS));
    // Steps 0 to 7, one per 100 ticks, and is halved below, so the marker sinks by up to 3.5 units
    // and jumps back up.
    const float fPulse = static_cast<float>((g_FrameTimer.m_dwGameTime / 100) % 8);
    const float x = m_fX + 33.0f + kWalkColumn * m_nPicked, y = m_fY + 28.0f + fPulse / 2.0f;
    Quad(x, y, x + 16.0f, y + 16.0f, 32.0f, 160.0f, 48.0f, 176.0f, m_dwColor);
}

void WalkOrder_Swap(int nPosition)
{
    CWalkOrderMenu& w = g_WalkOrderMenu;
    // The pick is taken and cleared before any check, so choosing the same member twice simply
    // drops it.
    const int a = w.m_nPicked;
    w.m_nPicked = -1;
    if (a < 0 || a >= PARTY_SLOT_COUNT || nPosition < 0 || nPosition >= PARTY_SLOT_COUNT || a == nPosition)
        return;
    SGameState& g = g_GameState;
    std::swap(g.m_dwParty[a], g.m_dwParty[nPosition]);
    // Saved by party slot before PlacePartyActors runs, because the loop at the end copies these
    // positions back to the same slots.
    float pos[PARTY_SLOT_COUNT][3];
    for (int i = 0; i < PARTY_SLOT_COUNT; ++i)
        std::copy(g.m_FieldChr[i].m_vPos, g.m_FieldChr[i].m_vPos + 3, pos[i]);
    // The party array must already be swapped: the actors and their chip patterns are set up again
    // from the new order.
    PlacePartyActors();
    ResetChrChipPatToParty();
    LoadPartyChipPat();
    // The walking order and Z-Break rows follow party positions, so the windows are drawn again
    // with the new order.
    for (CWindow* p : {static_cast<CWindow*>(&g_WalkOrderMenu), static_cast<CWindow*>(&g_FormationGrid),
                       static_cast<CWindow*>(&g_ZBreakMenu)})
        p->m_wState |= WINDOW_DIRTY;
    StorePartyPreset();
    // Everyone stays where they stood; hidden actors take their new places.
    for (int i = 0; i < PARTY_SLOT_COUNT; ++i)
        if (!(g.m_FieldChr[i].m_wKind & 0x80))
            std::copy(pos[i], pos[i] + 3, g.m_FieldChr[i].m_vPos);
}

// ---- the battle grid ----

namespace {

// The cell's middle, relative to the window.
void CellCentre(int nCell, float* px, float* py)
{
    // Each step of a row goes 20 left and 10 down, each step of a column 20 left and 10 up, which
    // makes a slanted grid. With 8 columns, cell 10 is column 2, row 1: x = 236 - 20 - 40 = 176, y
    // = 150 + 10 - 20 = 140.
    const int c = nCell % FORMATION_COLUMNS, r = nCell / FORMATION_COLUMNS;
    *px = 236.0f - 20.0f * static_cast<float>(r) - 20.0f * static_cast<float>(c);
    *py = 150.0f + 10.0f * static_cast<float>(r) - 10.0f * static_cast<float>(c);
}

}  // namespace

void FormationGrid_Open()
{
    OpenSlidingList(g_FormationGrid, 1, {352, 48, 15, 40, FORMATION_CELLS, 0, 0, 0, nullptr, nullptr},
                    [](CFormationGridMenu&) {});
}

void CFormationGridMenu::Update()
{
    CMenu::Update();
    // Comes in from the right edge: share 0 puts it at 640, outside the screen, and share 1 at
    // 352.
    m_fX = 640.0f + (352.0f - 640.0f) * SlideShare(*this);
}

void CFormationGridMenu::Deactivate() { CMenu::Deactivate(); }

void CFormationGridMenu::GetCursorPoint(POINT* pPoint)
{
    float cx, cy;
    // With no cursor placed the point falls on cell 0, so CellCentre is never given a negative
    // cell.
    CellCentre(std::clamp(m_nCursor, 0, FORMATION_CELLS - 1), &cx, &cy);
    pPoint->x = static_cast<LONG>(m_fX + cx - 1.0f);
    pPoint->y = static_cast<LONG>(m_fY + cy - 1.0f);
}

int CFormationGridMenu::GetRowAtPoint()
{
    int vx, vy;
    BackBufferToVirtual(m_nPointerX, m_nPointerY, &vx, &vy);
    for (int n = 0; n < m_nItemCount; ++n) {
        float cx, cy;
        CellCentre(n, &cx, &cy);
        const float dx = std::abs(static_cast<float>(vx) - (m_fX + cx)), dy = std::abs(static_cast<float>(vy) - (m_fY + cy));
        // The cells are diamonds reaching 20 units sideways and 10 up or down from the middle. A
        // point 10 across and 4 down gives 0.5 + 0.4 = 0.9 and is inside; 10 across and 6 down
        // gives 1.1 and is outside. On a shared edge the lower cell number wins.
        if (dx / 20.0f + dy / 10.0f <= 1.0f)
            return n;
    }
    return -1;
}

int CFormationGridMenu::GetSelectedIndex()
{
    // Only a cell with a battle member on it can be selected, which is what picking needs. The
    // target of a move may be empty, so RunGrid does not ask this method for it.
    return m_nCursor >= 0 && FormationMemberAt(m_nCursor) != 255 ? m_nCursor : -1;
}

// In the four moves a missing cursor (-1) counts as cell 0 before the step is taken.
void CFormationGridMenu::CursorLeft() { m_nCursor = FormationGridStep(std::max(0, m_nCursor), KEY_LEFT, m_nItemCount); }
void CFormationGridMenu::CursorRight() { m_nCursor = FormationGridStep(std::max(0, m_nCursor), KEY_RIGHT, m_nItemCount); }
void CFormationGridMenu::CursorUp() { m_nCursor = FormationGridStep(std::max(0, m_nCursor), KEY_UP, m_nItemCount); }
void CFormationGridMenu::CursorDown() { m_nCursor = FormationGridStep(std::max(0, m_nCursor), KEY_DOWN, m_nItemCount); }

void CFormationGridMenu::DrawBackground() { CMenu::DrawBackground(); }

void CFormationGridMenu::DrawContents()
{
    if (!(m_wState & WINDOW_DIRTY))
        return;
    ClearSurface();
    PutText(0, 0, "               Formation", kHeadingColor, FONT_WEIGHT_NORMAL);
}

void CFormationGridMenu::Draw()
{
    CMenu::Draw();
    g_TextureCache.SetTexture(0, Sheet());
    const SSheetCut& cell = MENU_SHEET_GRID_CELL;
    for (int n = 0; n < FORMATION_CELLS; ++n) {
        float cx, cy;
        CellCentre(n, &cx, &cy);
        // CellCentre gives the middle, so half the picture's size is taken off to reach its top
        // left corner.
        CutQuad(m_fX + cx - cell.w / 2.0f, m_fY + cy - cell.h / 2.0f, cell, m_dwColor);
    }
    if (m_nCursor >= 0 && !(m_wState & WINDOW_CURSOR_HIDDEN)) {
        float cx, cy;
        CellCentre(m_nCursor, &cx, &cy);
        const SSheetCut& hi = MENU_SHEET_GRID_HIGHLIGHT;
        CutQuad(m_fX + cx - hi.w / 2.0f, m_fY + cy - hi.h / 2.0f, hi, m_dwColor);
    }
    // The members back to front, each standing on its cell.
    int chrs[BATTLE_MEMBER_MAX];
    const int n = GetBattleMemberChrs(chrs);
    std::sort(chrs, chrs + n, [](int a, int b) {
        const int ca = FormationCellOf(a), cb = FormationCellOf(b);
        // Row minus column grows down the screen, as the cell's y is 150 + 10 * (row - column).
        // Sorting by it draws the lower, nearer faces last, over those behind them.
        const int ka = ca / FORMATION_COLUMNS - ca % FORMATION_COLUMNS, kb = cb / FORMATION_COLUMNS - cb % FORMATION_COLUMNS;
        return ka < kb;
    });
    for (int i = 0; i < n; ++i) {
        const int nCell = FormationCellOf(chrs[i]);
        // A member without a place on the grid is not drawn.
        if (nCell < 0)
            continue;
        float cx, cy;
        CellCentre(nCell, &cx, &cy);
        const bool bPicked = nCell == m_nPicked;
        // The face is centred on the cell and ends 2 units above its middle, so the member seems
        // to stand on it.
        FaceQuad(chrs[i], m_fX + cx - 16.0f, m_fY + cy - 34.0f, 32.0f, m_dwColor, bPicked ? kPickedLight : 0);
    }
    g_TextureCache.SetTexture(0, nullptr);
}

void CFormationGridMenu::DrawMarker() {}

void FormationGrid_Move(int nPicked)
{
    // The target is the grid's cursor and not a parameter, so the cursor must already be on the
    // wanted cell when this is called.
    const int e = g_FormationGrid.m_nCursor;
    if (nPicked < 0 || nPicked >= FORMATION_CELLS || e < 0 || e >= FORMATION_CELLS || e == nPicked)
        return;
    const int a = FormationMemberAt(nPicked);
    if (a == 255)
        return;
    // Looked up before a's place is written; afterwards a itself would be found on the target
    // cell.
    const int b = FormationMemberAt(e);
    BYTE(&f)[CHR_COUNT][2] = g_GameState.m_byFormation;
    const BYTE old[2] = {f[a][0], f[a][1]};
    f[a][0] = static_cast<BYTE>(e % FORMATION_COLUMNS);
    f[a][1] = static_cast<BYTE>(e / FORMATION_COLUMNS);
    // A member already on the target takes a's old place, so two members never end up on one cell
    // through a move.
    if (b != 255) {
        f[b][0] = old[0];
        f[b][1] = old[1];
    }
}

// ---- the Z-Break list ----

void ZBreakList_Open()
{
    OpenSlidingList(g_ZBreakMenu, 1, {352, 292, 6, 40, Members(), 0, 0, 0, nullptr, nullptr}, [](CZBreakMenu& w) {
        // No row is being edited until ChooseZCraft sets one; with -1 ZBreakList_Register does
        // nothing.
        w.m_nEditRow = -1;
        w.m_pfnSelect = ZCraftHelp;
    });
}

void CZBreakMenu::Update()
{
    CMenu::Update();
    m_fX = 640.0f + (352.0f - 640.0f) * SlideShare(*this);
}

void CZBreakMenu::Activate()
{
    CMenu::Activate();
    // Asks for the names and registered Z-Breaks to be written again whenever the window becomes
    // active.
    m_wState |= WINDOW_DIRTY;
}

void CZBreakMenu::DrawContents()
{
    if (!(m_wState & WINDOW_DIRTY))
        return;
    ClearSurface();
    PutText(0, 0, "                Z-Break", kHeadingColor, FONT_WEIGHT_NORMAL);
    for (int i = 0; i < m_nItemCount; ++i) {
        const int c = GetPartyMember(i);
        if (c < 0 || c >= CHR_COUNT)
            continue;
        const char* pszName = GetNameText(c, false);
        PutText(0, 16 + 18 * i, pszName ? pszName : "", kNameColor, FONT_WEIGHT_NORMAL);
        const WORD wId = g_GameState.m_wZBreak[c];
        // Both an id of 0 and an id without a name end up as the row of dashes.
        const char* pszCraft = wId ? GetMagicName(wId) : nullptr;
        PutText(80, 16 + 18 * i, pszCraft ? pszCraft : kNoZCraft, 0, FONT_WEIGHT_NORMAL);
    }
}

void CZBreakMenu::GetCursorPoint(POINT* pPoint)
{
    pPoint->x = static_cast<LONG>(m_fX) + 96;
    pPoint->y = static_cast<LONG>(m_fY) + 36 + 18 * std::max(0, m_nCursor);
}

int CZBreakMenu::GetRowAtPoint()
{
    int vx, vy;
    BackBufferToVirtual(m_nPointerX, m_nPointerY, &vx, &vy);
    const int x = static_cast<int>(m_fX), y = static_cast<int>(m_fY) + 32;
    if (vx < x + 16 || vx >= x + m_nOuterWidth - 16 || vy < y)
        return -1;
    // Rows are 18 high and start 32 below the window's top: a point 72 below it gives (72 - 32) /
    // 18 = row 2.
    const int n = (vy - y) / 18;
    return n < m_nItemCount ? n : -1;
}

int CZBreakMenu::GetSelectedIndex() { return m_nCursor >= 0 && m_nCursor < m_nItemCount ? m_nCursor : -1; }
void CZBreakMenu::CursorUp() { m_nCursor = std::max(0, m_nCursor - 1); }
void CZBreakMenu::CursorDown() { m_nCursor = std::clamp(m_nCursor + 1, 0, std::max(0, m_nItemCount - 1)); }

void CZBreakMenu::DrawCursor()
{
    if (m_nCursor < 0 || (m_wState & (WINDOW_GLIDE | WINDOW_CURSOR_HIDDEN)))
        return;
    int w, h;
    GetBackBufferSize(&w, &h);
    const float sx = static_cast<float>(w) / 640.0f, sy = static_cast<float>(h) / 480.0f;
    // The box for row 2 runs from 66 to 84 below the window's top.
    const float y0 = m_fY + 30.0f + 18.0f * m_nCursor;
    DrawCursorBox((m_fX + 88.0f) * sx, y0 * sy, (m_fX + 258.0f) * sx, (y0 + 18.0f) * sy);
}

bool ChooseZCraft(int nPosition)
{
    CZBreakMenu& z = g_ZBreakMenu;
    // Remembered for ZBreakList_Register, which runs only after the player has decided in the
    // list, long after this call has returned.
    z.m_nEditRow = nPosition;
    const int c = GetPartyMember(nPosition);
    CZCraftListMenu& w = g_ZCraftList;
    // Static because the list goes on running after this function returns and its layout points at
    // these names.
    static const char* s_Names[ZCRAFT_SLOT_COUNT];
    int n = 0;
    if (c >= 0 && c < CHR_COUNT) {
        // Empty slots are left out, so the rows close up; ids and names are filled at the same n
        // to stay matched.
        for (WORD id : g_GameState.m_wZCraft[c]) {
            if (id == 0)
                continue;
            const char* psz = GetMagicName(id);
            s_Names[n] = psz ? psz : "";
            w.m_nIds[n++] = id;
        }
    }
    // Without a learnt craft no list is opened, and false tells CampFormation_Run to leave the
    // focus on the Z-Break window.
    if (n == 0) {
        MessageBoxWait("Ｚクラフトを習得していません。", &g_CampMenuBar, -1, -1);
        return false;
    }
    w.SetFontSize(1);
    // Opens level with the edited member's row, 18 lower for each position: position 2 gives 320 +
    // 36 = 356.
    SWindowLayout l = {408, 320 + 18 * nPosition, n, 28, n, 0, 0, 0, s_Names, nullptr};
    w.SetLayout(&l);
    w.m_pfnSelect = ZCraftHelp;
    w.m_pfnBackdrop = DrawCaptureBackdrop;
    AddWindow(&w, 1, 0);
    w.Open(true, false, false);
    w.m_fFadeRate = kFadeRate;
    SetActiveSubmenu(&w);
    return true;
}

void CZCraftListMenu::Update()
{
    CMenu::Update();
    m_fX = 640.0f + (408.0f - 640.0f) * SlideShare(*this);
}

void CZCraftListMenu::DrawCursor()
{
    if (m_nCursor < 0 || (m_wState & (WINDOW_GLIDE | WINDOW_CURSOR_HIDDEN)))
        return;
    int w, h;
    GetBackBufferSize(&w, &h);
    const float sx = static_cast<float>(w) / 640.0f, sy = static_cast<float>(h) / 480.0f;
    const float y0 = m_fY + 16.0f + static_cast<float>(m_nCursor * m_nRowHeight);
    DrawCursorBox((m_fX + 12.0f) * sx, y0 * sy, (m_fX + 20.0f + static_cast<float>(m_nWidth)) * sx,
                  (y0 + static_cast<float>(m_nRowHeight)) * sy);
}

void ZBreakList_Register(int nId)
{
    const int r = g_ZBreakMenu.m_nEditRow;
    // Turns away the -1 of a window that has no edited row, and a row past the present members.
    if (r < 0 || r >= Members())
        return;
    const int c = GetPartyMember(r);
    if (c >= 0 && c < CHR_COUNT)
        g_GameState.m_wZBreak[c] = static_cast<WORD>(nId);
    g_ZBreakMenu.m_wState |= WINDOW_DIRTY;
}

// ---- the page ----

namespace {

// Used after both a decision and a cancel, so either way the focus goes back to the Z-Break window
// with its cursor.
void CloseZCraftList()
{
    g_ZCraftList.Close();
    SetActiveSubmenu(nullptr);
    g_ZBreakMenu.Open(true, false, false);
    CampMenu_Focus(&g_ZBreakMenu);
}

int RunGrid()
{
    CFormationGridMenu& g = g_FormationGrid;
    // Confirm is handled here ahead of CampInput: GetSelectedIndex answers -1 for an empty cell,
    // yet an empty cell is a proper target for the second confirm.
    if (IsConfirmPressed(g_dwKeyTrigger) && TakesInput(g)) {
        g.Input(0, g_CampMenu.m_nPointerX, g_CampMenu.m_nPointerY);  // the pointer's cell
        // The first confirm only picks, and only on a cell with a member; on an empty cell nothing
        // happens and no sound is played.
        if (g.m_nPicked < 0) {
            const int n = g.GetSelectedIndex();
            if (n >= 0) {
                g.m_nPicked = n;
                MenuSoundEffect(1);
            }
            return CAMP_STAY;
        }
        FormationGrid_Move(g.m_nPicked);
        MenuSoundEffect(1);
        // Dropped whatever the move did, so confirming on the picked cell itself just puts the
        // member back down.
        g.m_nPicked = -1;
        return CAMP_STAY;
    }
    // A single cancel drops the pick and leaves the grid together.
    if (CampInput(&g) == MENU_CANCEL) {
        g.m_nPicked = -1;
        BackToMenu();
    }
    return CAMP_STAY;
}

}  // namespace

int CampFormation_Run()
{
    if (IsCampCurrent(&g_FormationMenu)) {
        const int r = CampInput(&g_FormationMenu);
        if (r == MENU_CANCEL) {
            // Closes just this menu and wakes the menu bar; the page's other windows are closed by
            // Formation_Close.
            g_FormationMenu.Close();
            g_CampMenuBar.Reopen(true);
            return CAMP_STAY;
        }
        CWindow* pNext = nullptr;
        if (r == 0) {
            // The flag blocks only the walking order; the battle grid and the Z-Breaks can still
            // be changed.
            if (g_GameState.m_dwFlags & FORMATION_FLAG_WALK_LOCKED) {
                char sz[64];
                std::snprintf(sz, sizeof(sz), "%c現在、隊列変更は使用できません。", 0x06);
                MessageBoxWait(sz, &g_CampMenuBar, -1, -1);
                return CAMP_STAY;
            }
            pNext = &g_WalkOrderMenu;
        } else if (r == 1) {
            pNext = &g_FormationGrid;
        } else if (r == 2) {
            pNext = &g_ZBreakMenu;
        }
        if (pNext) {
            // Suspended and not closed, so the menu stays in place until BackToMenu opens it
            // again.
            g_FormationMenu.Suspend();
            pNext->Open(true, false, false);
            CampMenu_Focus(pNext);
        }
        return CAMP_STAY;
    }
    if (IsCampCurrent(&g_WalkOrderMenu)) {
        CWalkOrderMenu& w = g_WalkOrderMenu;
        const int r = CampInput(&w);
        if (r == MENU_CANCEL) {
            w.m_nPicked = -1;
            BackToMenu();
        } else if (r >= 0) {
            // The first decided column is the pick, the second the one it trades places with;
            // WalkOrder_Swap clears the pick itself.
            if (w.m_nPicked < 0)
                w.m_nPicked = r;
            else
                WalkOrder_Swap(r);
        }
        return CAMP_STAY;
    }
    if (IsCampCurrent(&g_FormationGrid))
        return RunGrid();
    if (IsCampCurrent(&g_ZBreakMenu)) {
        CZBreakMenu& z = g_ZBreakMenu;
        const int r = CampInput(&z);
        if (r == MENU_CANCEL) {
            z.m_nPicked = -1;
            BackToMenu();
        } else if (r >= 0 && ChooseZCraft(r)) {
            // The four windows behind the list are made inactive before the list takes the focus.
            for (CWindow* w : {static_cast<CWindow*>(&g_FormationMenu), static_cast<CWindow*>(&g_WalkOrderMenu),
                               static_cast<CWindow*>(&g_FormationGrid), static_cast<CWindow*>(&z)})
                w->Deactivate();
            CampMenu_Focus(&g_ZCraftList);
        }
        return CAMP_STAY;
    }
    if (IsCampCurrent(&g_ZCraftList)) {
        CZCraftListMenu& l = g_ZCraftList;
        const int r = CampInput(&l);
        if (r == MENU_CANCEL) {
            CloseZCraftList();
        } else if (r >= 0 && r < l.m_nItemCount) {
            // Registered before the list closes, with the id from the decided row; a cancel skips
            // this and keeps the old Z-Break.
            ZBreakList_Register(l.m_nIds[r]);
            CloseZCraftList();
        }
        return CAMP_STAY;
    }
    // None of the page's windows is current, so the answer is left to the camp screen's common
    // handling.
    return CampCancelOutside();
}
