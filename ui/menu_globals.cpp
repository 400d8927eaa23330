/*
 * Holds the menu objects and arrays that several screens share and gives some of them their layout
 * and backdrop at start-up. SetSaveListMenu has to run before InitMenuGlobals, which skips the
 * save list when none was handed in. DrawMenuScreen later calls the backdrop set here before it
 * draws the windows.
 */
#include "ui/menu_globals.h"

#include <cstring>

#include "core/mouse_cursor.h"
#include "render/screen_capture.h"
#include "render/state_cache.h"
#include "ui/window_manager.h"
#include "ui/yes_no.h"

CMenu g_ScriptMenus[SCRIPT_MENU_COUNT];
CMenu g_CampDataMenu;
CMenu g_CampExitMenu;
CMenu g_MovieGalleryMenu;
DWORD g_dwSaveListEnables[WINDOW_MAX_ITEMS];
int g_nCampMenuItemData[WINDOW_MAX_ITEMS];

SWindowLayout g_CampDataLayout = {120, 32, 8, 18, 4, 0, 0, 0, nullptr, nullptr};
SWindowLayout g_SaveListLayout = {320, 64, 10, 42, 10, 0, 0, 0, nullptr, g_dwSaveListEnables};

namespace {

// Static because g_YesNoLayout goes on pointing at this array after InitMenuGlobals returns.
const char* s_YesNoItems[2] = {" は  い", " いいえ"};

CMenu* s_pSaveList = nullptr;
void (*s_pfnSaveListSetLayout)(CMenu*, const SWindowLayout*) = nullptr;

} // namespace

// Keeps the bare pointers, so the menu must still exist when InitMenuGlobals runs. A null layout
// function means the plain SetLayout.
void SetSaveListMenu(CMenu* pMenu, void (*pfnSetLayout)(CMenu* pMenu, const SWindowLayout* pLayout))
{
    s_pSaveList = pMenu;
    s_pfnSaveListSetLayout = pfnSetLayout;
}

void InitMenuGlobals()
{
    // In an enables array, 0 is what makes CMenu::Input answer MENU_DISABLED.
    std::memset(g_dwSaveListEnables, 0, sizeof(g_dwSaveListEnables));
    std::memset(g_nCampMenuItemData, 0, sizeof(g_nCampMenuItemData));
    if (s_pSaveList) {
        s_pSaveList->SetFontSize(1);
        if (s_pfnSaveListSetLayout)
            s_pfnSaveListSetLayout(s_pSaveList, &g_SaveListLayout);
        else
            s_pSaveList->SetLayout(&g_SaveListLayout);
        s_pSaveList->m_pfnBackdrop = DrawCaptureBackdrop;
    }
    // A question opens on its second item, " いいえ".
    g_YesNoLayout = SWindowLayout{192, 32, 2, 8, 2, 1, 0, 0, s_YesNoItems, nullptr};
    g_YesNoMenu.SetLayout(&g_YesNoLayout);
    g_YesNoMenu.m_pfnBackdrop = DrawCaptureBackdrop;
    g_CampDataMenu.SetLayout(&g_CampDataLayout);
    g_CampDataMenu.m_pfnBackdrop = DrawCaptureBackdrop;
}

void DrawCaptureBackdrop(CWindow*)
{
    // Blending off lets the picture replace what was there; DrawMenuScreen turns blending and
    // alpha test on again afterwards.
    CacheSetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    CacheSetRenderState(D3DRS_ZENABLE, FALSE);
    CacheSetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    CacheSetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    DrawCapture(CAPTURE_BACKDROP_TINT);
}

void HideScriptMenus()
{
    for (CMenu& menu : g_ScriptMenus)
        RemoveWindow(&menu);
}

void SetActiveSubmenu(CWindow* pWindow)
{
    // The pointer is kept, so it must be reset before that window is destroyed.
    g_MouseCursor.m_pConfineWindow = pWindow;
}
