// The field's picture buttons at the screen edges (camp menu, notebook,
// recipes, item shortcut, area map, party editing) as one non-modal window
// that the field loop polls and the minimap's draw draws; and the camp's
// own notebook icon, a window of the same kind.
#pragma once

#include "ui/menu.h"

// Icon indexes (what the input returns).
constexpr int HUD_ICON_CAMP = 0;
constexpr int HUD_ICON_NOTEBOOK = 7;
constexpr int HUD_ICON_RECIPES = 8;
constexpr int HUD_ICON_SHORTCUT = 9;
constexpr int HUD_ICON_AREA_MAP = 10;
constexpr int HUD_ICON_PARTY = 11;
constexpr int HUD_ICON_SLOTS = 6;

constexpr int ITEM_NOTEBOOK = 522;
constexpr int ITEM_RECIPES = 525;

// Held-word bit of the left button.
constexpr DWORD HUD_LEFT_HELD = 0x20000000;
// Game flags A: an event runs; game flags B: the HUD is hidden, party
// editing is allowed, the area map is refused.
constexpr DWORD HUD_FLAG_EVENT = 0x80;
constexpr DWORD HUD_FLAG2_HIDDEN = 0x80;
constexpr DWORD HUD_FLAG2_PARTY = 0x200;
constexpr DWORD HUD_FLAG2_NO_AREA_MAP = 0x1;
// Interval timer of the double click.
constexpr DWORD HUD_CLICK_TIMER = 10;
constexpr DWORD HUD_CLICK_MS = 250;
constexpr DWORD HUD_HOVER_LIGHT = 0xFF606060;

// Click states of the double click.
enum EHudClick { HUD_CLICK_IDLE, HUD_CLICK_PRESSED, HUD_CLICK_RELEASED, HUD_CLICK_AGAIN };

// One icon: its index, place and size on the 640 x 480 screen and its
// picture on the menu sheet (texture fractions).
struct SHudIcon {
    int nIndex;
    int x, y, nSize;
    float u0, v0, u1, v1;
};

class CHudButtons : public CMenu {
public:
    CHudButtons();
    // The field frame draws the icons (DrawHudButtons), not the list.
    void Draw() override {}
    int Input(DWORD dwTrigger, int nPointerX, int nPointerY) override;
    int GetRowAtPoint() override;
    bool HitTest(POINT pt) override;
    // The icon under the stored pointer becomes the cursor (-1 none).
    void TrackPointer();

    // The icon slot (0..HUD_ICON_SLOTS-1) of an index, -1 when it has none.
    int SlotOf(int nIndex) const;
    // The shown icon at a virtual-screen point, tested in slot order; -1.
    int IconAtVirtual(int x, int y) const;
    // Back-buffer point.
    int IconAt(int x, int y) const;
    bool IsShown(int nIndex) const;
    bool IsEnabled(int nIndex) const;
    // The icons' pictures with the hovered one lit, in the window's colour.
    void DrawIcons(int nHover) const;

    SHudIcon m_Icons[HUD_ICON_SLOTS];
    int m_nIconCount;
    BYTE m_byShown[HUD_ICON_SLOTS];
    BYTE m_byClick;
    BYTE m_bLeftHeld;
};

// The camp's notebook icon: the notebook picture alone at (584, 416),
// drawn with the camp's windows; its input returns 7.
class CCampNotebookIcon : public CHudButtons {
public:
    CCampNotebookIcon();
    void Draw() override;
};

extern CHudButtons g_HudButtons;
extern CCampNotebookIcon g_CampNotebookIcon;

void OpenHudButtons();
void CloseHudButtons();
void DrawHudButtons();
// -1 while the left button is held or an event runs; else the shown icon
// under the pointer.
int HudIconUnderMouse();
// The field loop's questions: the HUD's decided icon (-1 none) and
// whether its area-map icon is there.
int GetHudSelection();
bool IsAreaMapIconEnabled();
// Whether the window is shown, and its colour (the minimap's dial).
bool GetFieldIconWindow(DWORD* pdwColor);

// The camp's notebook icon: opened when the buttons are on and the
// notebook is owned (hidden first), closed when they go off.
void CampNotebookIcon_Open();
void CampNotebookIcon_Close();
