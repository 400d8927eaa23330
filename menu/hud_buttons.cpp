/*
 * Keeps a row of picture icons that the field loop can poll like a menu. Opening lists the window
 * and decides which slots are shown; after that, hit tests and drawing walk m_Icons and skip slots
 * whose m_byShown byte is 0. Pointer positions arrive in back-buffer pixels and are converted to
 * the 640 x 480 screen before testing, while drawing scales the other way. Input reports an icon's
 * index, not its slot, and what counts as a click depends on g_Config.nButtonMode. The camp's
 * notebook icon reuses the same class with one slot.
 */
#include "menu/hud_buttons.h"

#include "core/frame_timer.h"
#include "core/input.h"
#include "core/main_window.h"
#include "core/mouse_cursor.h"
#include "core/settings.h"
#include "field/minimap.h"
#include "render/blend_mode.h"
#include "render/shapes.h"
#include "render/texture_cache.h"
#include "script/game_state.h"
#include "script/item_rules.h"
#include "ui/list_window.h"
#include "ui/window_manager.h"

CHudButtons g_HudButtons;
CCampNotebookIcon g_CampNotebookIcon;

namespace {

constexpr int kWindowX = 584;
constexpr int kWindowY = 416;
constexpr int kItemJewel = 529;
constexpr float kFadeRate = 0.8f;

// The order is the slot order: OpenHudButtons fills m_byShown by these positions and
// CCampNotebookIcon copies entry 1, so a moved row must be followed there. The fractions match the
// sizes on the 256-texel sheet: 0.8125 - 0.625 = 0.1875, and 0.1875 x 256 = 48.
const SHudIcon kFieldIcons[HUD_ICON_SLOTS] = {
    {HUD_ICON_CAMP, 584, 416, 48, 0.625f, 0.8125f, 0.8125f, 1.0f},
    {HUD_ICON_NOTEBOOK, 532, 416, 48, 0.8125f, 0.8125f, 1.0f, 1.0f},
    {HUD_ICON_RECIPES, 480, 416, 48, 0.4375f, 0.8125f, 0.625f, 1.0f},
    {HUD_ICON_SHORTCUT, 604, 12, 24, 0.515625f, 0.703125f, 0.609375f, 0.796875f},
    {HUD_ICON_AREA_MAP, 572, 12, 24, 0.75f, 0.703125f, 0.84375f, 0.796875f},
    {HUD_ICON_PARTY, 4, 0, 48, 0.8125f, 0.5f, 1.0f, 0.6875f},
};
// The shortcut's picture while the jewel is owned.
constexpr float kJewelPicture[4] = {0.890625f, 0.703125f, 0.984375f, 0.796875f};

bool Owned(int nItem) { return GetItemCount(nItem, true) != 0; }

// The window's common set-up: one 48 x 48 item at the corner, group flag,
// opened without a cursor.
void OpenIconWindow(CHudButtons& w)
{
    w.SetFontSize(2);
    SWindowLayout l = {kWindowX, kWindowY, 1, 1, 1, -1, 0, 0, nullptr, nullptr};
    w.SetLayout(&l);
    // Set after SetLayout, so the icon's size stands whatever the one-row layout worked out.
    w.m_nWidth = w.m_nHeight = 48;
    w.m_nOuterWidth = w.m_nOuterHeight = 48;
    w.m_byClick = HUD_CLICK_IDLE;
    w.m_bDecideSound = 0;
    AddWindow(&w, 1, 0);
    w.Open(false, false, false);
    w.m_fFadeRate = kFadeRate;
    w.m_nCursor = -1;
    // A button still down from the previous screen counts as already held; otherwise the first
    // Input would take it for a fresh press.
    w.m_bLeftHeld = (g_dwKeyHold & HUD_LEFT_HELD) != 0;
}

}  // namespace

CHudButtons::CHudButtons() : m_Icons{}, m_nIconCount(HUD_ICON_SLOTS), m_byShown{}, m_byClick(0), m_bLeftHeld(0)
{
    for (int i = 0; i < HUD_ICON_SLOTS; ++i)
        m_Icons[i] = kFieldIcons[i];
}

int CHudButtons::SlotOf(int nIndex) const
{
    // Indexes are not slots: HUD_ICON_RECIPES is 8 but sits in slot 2.
    for (int i = 0; i < m_nIconCount; ++i)
        if (m_Icons[i].nIndex == nIndex)
            return i;
    return -1;
}

bool CHudButtons::IsShown(int nIndex) const
{
    const int s = SlotOf(nIndex);
    // The slot is tested first, so an unknown index answers false instead of reading before the
    // array.
    return s >= 0 && m_byShown[s] != 0;
}

// The area map is refused while the story says so, as its key is.
bool CHudButtons::IsEnabled(int nIndex) const
{
    return nIndex != HUD_ICON_AREA_MAP || !(WindowGameFlagsB() & HUD_FLAG2_NO_AREA_MAP);
}

int CHudButtons::IconAtVirtual(int x, int y) const
{
    for (int i = 0; i < m_nIconCount; ++i) {
        const SHudIcon& c = m_Icons[i];
        // The right and bottom edges are exclusive: a 24-pixel icon at x 572 covers 572 to 595.
        if (m_byShown[i] && x >= c.x && x < c.x + c.nSize && y >= c.y && y < c.y + c.nSize)
            return c.nIndex;
    }
    return -1;
}

int CHudButtons::IconAt(int x, int y) const
{
    int vx, vy;
    BackBufferToVirtual(x, y, &vx, &vy);
    return IconAtVirtual(vx, vy);
}

// The "row" is an icon index (0 or 7 to 11 for the field icons), so m_nCursor holds an index too.
int CHudButtons::GetRowAtPoint() { return IconAt(m_nPointerX, m_nPointerY); }

bool CHudButtons::HitTest(POINT pt) { return (m_wState & WINDOW_OPEN) && IconAt(pt.x, pt.y) >= 0; }

void CHudButtons::TrackPointer() { m_nCursor = GetRowAtPoint(); }

// The pointer only: keys walk the party and must not move it.
int CHudButtons::Input(DWORD, int nPointerX, int nPointerY)
{
    if (!TakeInput(nPointerX, nPointerY))
        return MENU_NONE;
    const bool bDown = (g_dwKeyHold & HUD_LEFT_HELD) != 0;
    // A press counts once, on the frame the button goes down.
    const bool bFresh = bDown && !m_bLeftHeld;
    m_bLeftHeld = bDown;
    const int nIcon = GetRowAtPoint();
    // A refused icon still takes the click but answers MENU_DISABLED.
    const auto Decide = [this](int n) { return IsEnabled(n) ? n : MENU_DISABLED; };
    if (g_Config.nButtonMode == 1) {
        if (bFresh && nIcon >= 0)
            return Decide(nIcon);
    } else if (g_Config.nButtonMode == 2) {
        // Example for the double click with 250 ms: press at 0, release at 80 and press at 200
        // decides the icon; a second press at 300 only returns the state to idle.
        const bool bInTime = !g_FrameTimer.IsIntervalDone(HUD_CLICK_TIMER);
        switch (m_byClick) {
        case HUD_CLICK_IDLE:
            if (bFresh && nIcon >= 0) {
                m_byClick = HUD_CLICK_PRESSED;
                g_FrameTimer.SetInterval(HUD_CLICK_TIMER, HUD_CLICK_MS);
                // Swallows the first click, so code reading these words later in the frame sees no
                // button.
                g_dwKeyHold = g_dwKeyTrigger = 0;
                return MENU_NONE;
            }
            break;
        case HUD_CLICK_PRESSED:
            // Waiting too long or leaving the icons cancels the click. A button still held then
            // starts nothing, because a new start needs a fresh press.
            if (!bInTime || nIcon < 0)
                m_byClick = HUD_CLICK_IDLE;
            else if (!bDown)
                m_byClick = HUD_CLICK_RELEASED;
            break;
        case HUD_CLICK_RELEASED:
            // The icon under this second press is the one reported. A late press does not begin a
            // new double click.
            if (bFresh) {
                if (bInTime && nIcon >= 0) {
                    m_byClick = HUD_CLICK_AGAIN;
                    return Decide(nIcon);
                }
                m_byClick = HUD_CLICK_IDLE;
            }
            break;
        // After a decision the button must come up before another double click can start.
        default:
            if (!bDown)
                m_byClick = HUD_CLICK_IDLE;
            break;
        }
    }
    TrackPointer();
    return MENU_NONE;
}

void CHudButtons::DrawIcons(int nHover) const
{
    int w, h;
    GetBackBufferSize(&w, &h);
    // On a 1280 x 960 back buffer both factors are 2, so the icon at x 584 spans 1168 to 1264.
    const float sx = static_cast<float>(w) / 640.0f, sy = static_cast<float>(h) / 480.0f;
    g_TextureCache.SetTexture(0, GetWindowTexture(WINDOW_PICTURE_SHEET));
    SetBlendMode(0x22, 0);
    const bool bJewel = Owned(kItemJewel);
    for (int i = 0; i < m_nIconCount; ++i) {
        if (!m_byShown[i])
            continue;
        const SHudIcon& c = m_Icons[i];
        const bool bAlt = c.nIndex == HUD_ICON_SHORTCUT && bJewel;
        const float u0 = bAlt ? kJewelPicture[0] : c.u0, v0 = bAlt ? kJewelPicture[1] : c.v0;
        const float u1 = bAlt ? kJewelPicture[2] : c.u1, v1 = bAlt ? kJewelPicture[3] : c.v1;
        const float x = static_cast<float>(c.x), y = static_cast<float>(c.y), n = static_cast<float>(c.nSize);
        DrawRect2D(x * sx, y * sy, (x + n) * sx, (y + n) * sy, u0, v0, u1, v1, m_dwColor,
                   c.nIndex == nHover ? HUD_HOVER_LIGHT : 0);
    }
    g_TextureCache.SetTexture(0, nullptr);
}

CCampNotebookIcon::CCampNotebookIcon()
{
    // The notebook picture keeps its index 7 but moves to the corner; the other copied slots lie
    // past m_nIconCount and are not visited.
    m_Icons[0] = kFieldIcons[1];
    m_Icons[0].x = kWindowX;
    m_Icons[0].y = kWindowY;
    m_nIconCount = 1;
}

void CCampNotebookIcon::Draw()
{
    int x, y;
    GetLastMousePos(&x, &y);
    const bool bHeld = (g_dwKeyHold & HUD_LEFT_HELD) != 0;
    DrawIcons(bHeld ? -1 : IconAt(x, y));
}

void OpenHudButtons()
{
    CHudButtons& w = g_HudButtons;
    OpenIconWindow(w);
    const DWORD dwFlags2 = WindowGameFlagsB();
    // Worked out at opening: drawing and hit tests read these bytes, not the item counts.
    w.m_byShown[0] = 1;
    w.m_byShown[1] = Owned(ITEM_NOTEBOOK);
    w.m_byShown[2] = Owned(ITEM_RECIPES);
    w.m_byShown[3] = Owned(811) || Owned(kItemJewel);
    w.m_byShown[4] = g_Config.nMinimapMode != 0 && (g_MiniMap.m_nMapFlags & MINIMAP_FLAG_PICTURE);
    // The comparison matters: 0x200 stored straight into a BYTE would become 0.
    w.m_byShown[5] = (dwFlags2 & HUD_FLAG2_PARTY) != 0;
}

void CloseHudButtons()
{
    if (IsWindowListed(&g_HudButtons))
        g_HudButtons.Close();
}

int HudIconUnderMouse()
{
    if ((g_dwKeyHold & HUD_LEFT_HELD) || (WindowGameFlagsA() & HUD_FLAG_EVENT))
        return -1;
    int x, y;
    GetLastMousePos(&x, &y);
    return g_HudButtons.IconAt(x, y);
}

void DrawHudButtons()
{
    if ((WindowGameFlagsB() & HUD_FLAG2_HIDDEN) || !IsWindowListed(&g_HudButtons) || !g_HudButtons.m_wState)
        return;
    // Hovering uses the same test as HudIconUnderMouse, so no icon lights up during an event or
    // while the button is held.
    g_HudButtons.DrawIcons(HudIconUnderMouse());
}

int GetHudSelection() { return IsWindowListed(&g_HudButtons) ? g_HudButtons.m_nDecided : -1; }

bool IsAreaMapIconEnabled() { return g_HudButtons.IsShown(HUD_ICON_AREA_MAP); }

bool GetFieldIconWindow(DWORD* pdwColor)
{
    const CHudButtons& w = g_HudButtons;
    if (pdwColor)
        *pdwColor = w.m_dwColor;
    return IsWindowListed(&w) && w.m_wState != 0;
}

void CampNotebookIcon_Open()
{
    CCampNotebookIcon& w = g_CampNotebookIcon;
    // Hidden before the checks, so the early return leaves no icon from an earlier opening.
    w.Hide();
    if (g_Config.nButtonMode == 0 || !Owned(ITEM_NOTEBOOK))
        return;
    OpenIconWindow(w);
    // The constructor leaves this byte 0, and without it the icon would be neither drawn nor hit.
    w.m_byShown[0] = 1;
}

void CampNotebookIcon_Close()
{
    if (IsWindowListed(&g_CampNotebookIcon))
        g_CampNotebookIcon.Close();
}
