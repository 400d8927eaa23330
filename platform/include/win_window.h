// Win32 windows on SDL2: window classes, CreateWindowExA, styles and
// geometry, the cursor, the keyboard state, and the translation of SDL
// events into the WM_* messages that PeekMessageA delivers.
#pragma once

#include "win_base.h"

struct SDL_Window;
union SDL_Event;

// ---- class styles, window styles ----
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_OWNDC 0x0020
#define CS_BYTEALIGNCLIENT 0x1000

#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_MAXIMIZE 0x01000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_OVERLAPPEDWINDOW \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_APPWINDOW 0x00040000L

#define CW_USEDEFAULT (static_cast<int>(0x80000000u))

#define GWL_WNDPROC (-4)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)

#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define HWND_TOP (reinterpret_cast<HWND>(0))
#define HWND_BOTTOM (reinterpret_cast<HWND>(1))
#define HWND_TOPMOST (reinterpret_cast<HWND>(-1))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(-2))

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_RESTORE 9

#define SPI_GETWORKAREA 0x0030

#define HTCLIENT 1

#define SC_CLOSE 0xF060
#define SC_KEYMENU 0xF100
#define SC_SCREENSAVE 0xF140
#define SC_MONITORPOWER 0xF170

#define WA_INACTIVE 0
#define WA_ACTIVE 1

#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010
#define WHEEL_DELTA 120
#define GET_WHEEL_DELTA_WPARAM(w) (static_cast<SHORT>(HIWORD(w)))

// ---- virtual keys ----
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_KANA 0x15
#define VK_KANJI 0x19
#define VK_ESCAPE 0x1B
#define VK_CONVERT 0x1C
#define VK_NONCONVERT 0x1D
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
#define VK_APPS 0x5D
#define VK_NUMPAD0 0x60
#define VK_NUMPAD1 0x61
#define VK_NUMPAD2 0x62
#define VK_NUMPAD3 0x63
#define VK_NUMPAD4 0x64
#define VK_NUMPAD5 0x65
#define VK_NUMPAD6 0x66
#define VK_NUMPAD7 0x67
#define VK_NUMPAD8 0x68
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
#define VK_F4 0x73
#define VK_F10 0x79
#define VK_F12 0x7B
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5

#define KEYEVENTF_EXTENDEDKEY 0x0001
#define KEYEVENTF_KEYUP 0x0002

#define MAPVK_VK_TO_VSC 0
#define MAPVK_VSC_TO_VK 1

// ---- records ----
struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};
typedef WORD ATOM;

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))

// ---- classes and windows ----
ATOM RegisterClassA(const WNDCLASSA* lpWndClass);
BOOL UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance);
HICON LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName);
HCURSOR LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName);
HMODULE GetModuleHandleA(LPCSTR lpModuleName);
// Title and class name are Shift-JIS.
HWND CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y,
                     int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam);
BOOL DestroyWindow(HWND hWnd);
BOOL IsWindow(HWND hWnd);
LRESULT DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
BOOL ShowWindow(HWND hWnd, int nCmdShow);
BOOL UpdateWindow(HWND hWnd);
BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString);
HMENU GetMenu(HWND hWnd);

LONG GetWindowLongA(HWND hWnd, int nIndex);
LONG SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong);
BOOL AdjustWindowRect(LPRECT lpRect, DWORD dwStyle, BOOL bMenu);
BOOL AdjustWindowRectEx(LPRECT lpRect, DWORD dwStyle, BOOL bMenu, DWORD dwExStyle);
BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);
BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint);
BOOL GetWindowRect(HWND hWnd, LPRECT lpRect);
BOOL GetClientRect(HWND hWnd, LPRECT lpRect);
BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint);
BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint);
BOOL SystemParametersInfoA(UINT uiAction, UINT uiParam, LPVOID pvParam, UINT fWinIni);

HWND SetActiveWindow(HWND hWnd);
HWND GetActiveWindow();
HWND SetFocus(HWND hWnd);
HWND GetFocus();
HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND hWnd);
BOOL BringWindowToTop(HWND hWnd);
HWND FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName);

HDC BeginPaint(HWND hWnd, PAINTSTRUCT* lpPaint);
BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);

// ---- cursor ----
int ShowCursor(BOOL bShow);
HCURSOR SetCursor(HCURSOR hCursor);
BOOL GetCursorPos(LPPOINT lpPoint);
BOOL SetCursorPos(int X, int Y);

// ---- keyboard ----
SHORT GetAsyncKeyState(int vKey);
UINT MapVirtualKeyA(UINT uCode, UINT uMapType);
void keybd_event(BYTE bVk, BYTE bScan, DWORD dwFlags, ULONG_PTR dwExtraInfo);

// ---- extensions of this platform ----
// The SDL window behind a window (the Direct3D layer draws into it).
SDL_Window* VrnGetSdlWindow(HWND hWnd);
// The size the program draws at, when the SDL window shows the client area
// scaled into it with its shape kept (VrnFitPicture): a window the user
// resized, full screen on the desktop, high-density displays. Pointer
// positions are reported in those pixels, and such a window with a caption
// may be resized. 0 x 0 = the SDL window is the client area.
void VrnSetLogicalClientSize(HWND hWnd, int nWidth, int nHeight);
// Where a picture of nPicW x nPicH shows in an output of nOutW x nOutH:
// scaled to fit with its shape kept, centred, bars on the rest.
RECT VrnFitPicture(int nOutW, int nOutH, int nPicW, int nPicH);
// Full screen: the window covers the desktop and its client area becomes a
// display of the program's size at (0, 0); back in a window, the window takes
// its own place and size again.
void VrnShowFullScreen(SDL_Window* pWindow, bool bFullScreen);
// The desktop's size in pixels; false when there is no display.
bool VrnGetDesktopSize(int* pWidth, int* pHeight);
// A window of this program by class name and title (either may be null).
HWND VrnFindLocalWindow(LPCSTR lpClassName, LPCSTR lpWindowName);
// The window whose SDL window has this id, or null.
HWND VrnWindowFromSdlId(uint32_t windowId);
// Turns pending SDL events into posted messages and input state. PeekMessageA
// calls it; DirectInput reads call it too so that their state is current.
void VrnPumpPlatformEvents();
// Windows are created ready for OpenGL (the Direct3D layer draws with it);
// tests that need no drawing turn that off.
void VrnSetOpenGLWindows(bool bOpenGL);
// Test seam: the work area SystemParametersInfoA reports (null = the display's).
void VrnSetWorkAreaOverride(const RECT* pRect);
// Is the system cursor shown (ShowCursor count and SetCursor together)?
bool VrnIsSystemCursorShown();

// Input state kept from the events, shared with the DirectInput layer.
// Keyboard by DirectInput scan code (extended keys have 0x80 added).
const BYTE* VrnKeyStateByScanCode();
// Mouse movement and wheel (in units of 120) gathered since the last call.
void VrnTakeMouseMotion(LONG* pdx, LONG* pdy, LONG* pdz);
// Mouse buttons held now: bit 0 left, 1 right, 2 middle, 3 and 4 extra.
DWORD VrnMouseButtons();
// The buttons as the DirectInput mouse reads them: each read moves on by one
// press or release of those made since, so a click between two reads is
// still seen down once. bLatest drops what was not read and gives the
// buttons held now.
DWORD VrnTakeMouseButtons(bool bLatest);
// Receives SDL joystick add and remove events (the DirectInput layer).
void VrnSetJoystickDeviceHook(void (*pfnHook)(bool bAdded, int32_t nWhich));
// The DirectInput scan code of an SDL scancode (0 when none), and the
// virtual key a scancode produces (0 when none).
BYTE VrnScanCodeFromSdl(int sdlScancode);
BYTE VrnVirtualKeyFromSdl(int sdlScancode);
// Forgets all held keys and buttons (tests; focus loss).
void VrnResetInputState();
// Receives every SDL event the pump takes, before it is translated (a
// toolkit drawn into a window of this layer needs the raw events). Null
// removes the observer.
void VrnSetSdlEventObserver(void (*pfnObserver)(const SDL_Event& ev));
