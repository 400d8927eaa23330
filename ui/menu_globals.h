// The menus several subsystems share: the eight script menus, the yes/no
// menu, three camp and title menus and the save-slot list, with their
// start-up layouts and the backdrop that dims the captured screen.
#pragma once

#include "ui/menu.h"

constexpr int SCRIPT_MENU_COUNT = 8;
// The close command's index for every script menu.
constexpr int SCRIPT_MENU_ALL = 255;
constexpr DWORD CAPTURE_BACKDROP_TINT = 0xFF787F9C;

extern CMenu g_ScriptMenus[SCRIPT_MENU_COUNT];
// Used by the camp menu's data page, its exit question and the title's movie
// gallery.
extern CMenu g_CampDataMenu;
extern CMenu g_CampExitMenu;
extern CMenu g_MovieGalleryMenu;
extern SWindowLayout g_CampDataLayout;
extern SWindowLayout g_SaveListLayout;
// The save list's enables and an item-data array of the camp menu.
extern DWORD g_dwSaveListEnables[WINDOW_MAX_ITEMS];
extern int g_nCampMenuItemData[WINDOW_MAX_ITEMS];

// The save-slot list belongs to the camp menus, which hand it in at
// start-up with its own layout operation (row height 28, header 34).
void SetSaveListMenu(CMenu* pMenu, void (*pfnSetLayout)(CMenu* pMenu, const SWindowLayout* pLayout));

// Start-up: layouts and backdrops of the shared menus.
void InitMenuGlobals();
// Backdrop of menu screens: the captured screen, tinted, with depth and
// alpha states off.
void DrawCaptureBackdrop(CWindow* pWindow);
void HideScriptMenus();
// The window the mouse pointer must stay in; none frees it.
void SetActiveSubmenu(CWindow* pWindow);
