// The shared help line or description box that follows a menu's cursor.
// Inputs are window fields: the frame style is the mode, the decided index
// the help id, the tab index the hovered tab, and the option byte of
// OpenFramed the background (0 the window frame, 1 the bottom bar).
#pragma once

#include "ui/help_window_text.h"
#include "ui/window.h"

constexpr BYTE HELP_BACKGROUND_FRAME = 0;
constexpr BYTE HELP_BACKGROUND_BAR = 1;

constexpr DWORD HELP_BAR_COLOR = 0xCC253530;
constexpr DWORD HELP_BAR_LINE_COLOR = 0xCCE0D067;

class CHelpWindow : public CWindow {
public:
    CHelpWindow();

    // Fades without dimming (the caption windows share it).
    void Update() override;
    void DrawBackground() override;
    void DrawContents() override;

    // The bottom bar's half height factor: the fade while fading, 1 open,
    // 0 otherwise.
    float GetBarAmount() const;

    int m_nReserved;
};

extern CHelpWindow g_HelpWindow;

// The fade of help and caption windows: no dimming, no fade-in-again.
void UpdateFadeWithoutDimming(CWindow* pWindow);

// Selection callback of item menus: shows the item under the cursor (or
// the hovered tab's line) in g_HelpWindow.
int ItemHelpCallback(int nTab, int nIndex, CWindow* pMenu);
