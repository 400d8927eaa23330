// The selectable list on a window: cursor movement by keys, wheel and
// pointer, paging, the draggable scroll thumb, tabs, decide and cancel with
// their result codes and sounds; the modal loop RunMenu, the non-modal tick
// and the redraw of a modal screen.
#pragma once

#include "ui/window.h"

// Results of Input, RunMenu and ProcessMenuInput (0 and above: the item).
constexpr int MENU_NONE = -1;
constexpr int MENU_CANCEL = -2;
constexpr int MENU_DISABLED = -3;
constexpr int MENU_TAB = -4;
constexpr int MENU_MOVED = -5;

// RunMenu flags.
constexpr DWORD RUNMENU_OPEN_AT_ONCE = 1;
constexpr DWORD RUNMENU_STAY_BRIGHT = 2;

// HitTestScroll zones (also the pointer shapes).
constexpr int MENU_ZONE_TEXT = 24;
constexpr int MENU_ZONE_OUTSIDE = 25;
constexpr int MENU_ZONE_SCROLL = 26;

// Decide-effect codes.
constexpr int MENU_EFFECT_DECIDED = 241;
constexpr int MENU_EFFECT_DISABLED = 242;
constexpr int MENU_EFFECT_NAVIGATE = 244;

// Held-word bit that keeps a thumb drag going.
constexpr DWORD MENU_HELD_DRAG = 0x20000000;
constexpr DWORD MENU_CLICK = 0x08000000;

class CMenu : public CWindow {
public:
    CMenu();
    ~CMenu() override;

    void Poll() override;
    void Draw() override;
    // Subclasses that draw their own rows override this (the item rows).
    void DrawContents() override;

    // ---- slots 24-41 ----
    virtual void DrawCursor();
    virtual void DrawMarker();
    virtual void PlayInputSound(int nResult, bool bDecideSound);
    virtual int Input(DWORD dwTrigger, int nPointerX, int nPointerY);
    virtual void StartEffect(int nCode);
    virtual void ResetEffect();
    virtual int Navigate(DWORD dwTrigger);
    virtual int GetRowAtPoint();
    virtual int HitTestScroll(POINT pt);
    virtual int GetSelectedIndex();
    virtual void CursorLeft();
    virtual void CursorUp();
    virtual void CursorRight();
    virtual void CursorDown();
    virtual void PageUp();
    virtual void PageDown();
    virtual bool HandleDirection(DWORD dwTrigger);
    virtual bool IsPointInClient(POINT pt);

    // The plain item rows (what DrawContents draws here).
    void DrawItems();
    // Item access; an index at or past the item count is a fatal error.
    void SetMenuItemEnable(int nIndex, DWORD dwEnable);
    int GetMenuItemData(int nIndex);

    // The scroll geometry shared by drawing, clicks and drags: track length,
    // thumb length and thumb offset in virtual pixels.
    int ScrollTrackLength() const;
    int ScrollThumbLength() const;
    int ScrollThumbOffset() const;

protected:
    // The head of every Input: false while the window takes no input
    // (closed, gliding, fading back or dimmed), else the pointer of this
    // frame is recorded beside the last one.
    bool TakeInput(int nPointerX, int nPointerY);
};

int RunMenu(CMenu* pMenu, bool bAllowCancel, int nUnused1, int nUnused2, DWORD dwFlags, bool bDecideSound);
int ProcessMenuInput(CMenu* pMenu, bool bAllowCancel);
void DrawMenuScreen(CWindow* pWindow);
void UpdateInputLock();

// Where the modal loops read the held word (ReadInput by default); tests
// feed scripted words through it. Null restores ReadInput.
void SetMenuInputReader(DWORD (*pfnRead)(CWindow* pWindow));
DWORD ReadMenuInput(CWindow* pWindow);
// Where the menus' input sounds go (SoundEffectPlay by default); null
// restores it.
void SetMenuSoundPlayer(void (*pfnPlay)(int nNo));
