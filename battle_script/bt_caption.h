// The caption windows of the battle screen: a one-line text centred at the
// top, either for a given time (battle start, the art or craft being used)
// or, for the chosen command's name, until it is closed.
#pragma once

#include "ui/window.h"

// What both captions share: one row as wide as the text, centred at y 16;
// the image is created before the background is drawn.
class CBattleCaptionBase : public CWindow {
public:
    void Draw() override;

    DWORD m_dwStart = 0;  // game clock in ms at opening
    int m_nDuration = 0;  // ms

protected:
    void Place(const char* pszText, int nMs);
    char m_szText[WINDOW_ITEM_LINE_SIZE] = {};
    const char* m_pItem = nullptr;
};

// The timed caption: closes by itself once its time is up.
class CBattleCaptionWindow : public CBattleCaptionBase {
public:
    using CWindow::Open;
    void Update() override;
    void Open(const char* pszText, int nMs);
};

// The command caption: keeps its first text while open, stays until Close.
class CBattleCommandCaption : public CBattleCaptionBase {
public:
    void Close() override;
    // ms is kept but not used.
    void SetText(const char* pszText, int nMs);
};

extern CBattleCaptionWindow g_BattleCaptionWindow;
extern CBattleCommandCaption g_CommandCaptionWindow;
