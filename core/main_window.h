// The game's one top-level window: its class, creation, windowed and
// full-screen styles, window procedure and the per-pass activation check;
// and the single-instance guard of the program's start.
#pragma once

#include "core/math_util.h"
#include "win_types.h"

// Main window class name.
extern const char g_szWindowClass[];
// Client rectangle in screen coordinates: (0, 0, width, height) in full
// screen, the client area mapped to the screen in a window.
extern RECT g_rcClientScreen;
// 1 while an Alt+Enter switch runs.
extern BYTE g_bAltEnterGuard;
// The single-instance mutex; the window procedure closes it on close.
extern HANDLE g_hAppMutex;

bool RegisterWindowClass();
bool CreateMainWindow(bool bWindowed);
bool SetWindowModeStyle(bool bWindowed);
LRESULT CALLBACK WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
void ToggleWindowMode();
bool CheckAppActive();

// Single-instance guard (start of WinMain): true when another instance
// runs; it has then been asked to bring its window to the front and this
// start must end with exit code 0.
bool ActivateRunningInstance();
// Creates the single-instance mutex (not initially owned) into g_hAppMutex.
bool CreateAppMutex();
void CloseAppMutex();

// ---- state owned by later subsystems, reached through hooks ----
// The back-buffer size (the device manager sets the source; 640 x 480 until then).
void SetBackBufferSizeHook(PFN_GETSCREENSIZE pfn);
void GetBackBufferSize(int* pnWidth, int* pnHeight);
// Rebuilds the Direct3D device after the full-screen flag flipped.
void SetDeviceRebuildHook(bool (*pfnRebuild)(int nMode));
// Sets the game state's input lock-out time in milliseconds.
void SetInputLockoutHook(void (*pfnLockout)(DWORD dwMs));
void SetInputLockout(DWORD dwMs);
