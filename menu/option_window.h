// The options window: status display, minimap, camera rotation, HUD
// buttons, frame rate, character transparency, music and sound effects with
// their volume sliders. Every decided row takes effect at once and is
// written to the settings file.
#pragma once

#include "ui/menu.h"

constexpr int OPTION_ROW_COUNT = 12;
constexpr int OPTION_ROW_STATUS = 0;
constexpr int OPTION_ROW_MINIMAP = 1;
constexpr int OPTION_ROW_CAMERA = 2;
constexpr int OPTION_ROW_BUTTONS = 3;
constexpr int OPTION_ROW_RULE1 = 4;
constexpr int OPTION_ROW_FPS = 5;
constexpr int OPTION_ROW_TRANSPARENCY = 6;
constexpr int OPTION_ROW_RULE2 = 7;
constexpr int OPTION_ROW_BGM = 8;
constexpr int OPTION_ROW_BGM_VOLUME = 9;
constexpr int OPTION_ROW_SE = 10;
constexpr int OPTION_ROW_SE_VOLUME = 11;

constexpr int OPTION_WINDOW_X = 192;
constexpr int OPTION_WINDOW_Y = 48;
constexpr int OPTION_TITLE_BGM = 200;

// Drag states.
constexpr BYTE OPTION_DRAG_NONE = 0;
constexpr BYTE OPTION_DRAG_BGM = 1;
constexpr BYTE OPTION_DRAG_SE = 2;

class COptionWindow : public CMenu {
public:
    void Update() override;
    void Draw() override;
    void DrawContents() override;
    int Input(DWORD dwTrigger, int nPointerX, int nPointerY) override;
    int GetRowAtPoint() override;
    void CursorUp() override;
    void CursorDown() override;
    void CursorLeft() override;
    void CursorRight() override;

    // Sets a volume row (BGM or SE) to a step within 0..9, applies it to
    // the player and stores it in the settings; false when it did not change.
    bool SetVolume(int nRow, int nStep);
    void DrawSliders();

    BYTE m_byDrag = OPTION_DRAG_NONE;
    int m_nDragX = 0;
};

extern COptionWindow g_OptionWindow;

// Lays the window out, lists and opens it.
void OptionWindow_Open(bool bPlaceCursor);
// Applies one decided row; returns SaveRegistry's result.
bool OptionWindow_Change(int nRow, bool bFromTitle);
// The window's selection callback: the help line of the row.
int OptionHelp(int nTab, int nRow, CWindow* pWindow);
// The volume step a pointer at virtual x gives on a slider of a window at
// window x: 0..9.
int OptionSliderStep(int nPointerX, float fWindowX);
