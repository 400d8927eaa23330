// Win32 and winmm base services the game relies on: time, sleeping,
// environment, program folder, user name, global memory, message boxes and
// the thread's message queue.
#pragma once

#include <string>

#include "win_types.h"

// ---- time ----
DWORD GetTickCount();
DWORD timeGetTime();
BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);
void Sleep(DWORD dwMilliseconds);

// Test seam: a manual clock replaces the real one for every call above.
// While it is on, time moves only by VrnClockAdvanceUs and by Sleep on the
// thread that switched it on, which advances it by its argument (at least
// 1 ms, so that a busy wait that sleeps or pumps messages makes progress).
// Sleep on other threads really sleeps.
void VrnClockSetManual(bool bManual);
bool VrnClockIsManual();
void VrnClockAdvanceUs(uint64_t us);
// Makes QueryPerformanceFrequency/Counter report failure (the timeGetTime
// fallback path of the callers).
void VrnClockSetCounterAvailable(bool bAvailable);
// Ticks per second reported by QueryPerformanceFrequency.
constexpr LONGLONG VRN_PERFORMANCE_FREQUENCY = 10000000;

// ---- environment, program folder, user ----
DWORD GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize);
// The program file inside the program folder, as a Windows path with
// backslashes ("\home\me\game\vrn_win3.exe"). The folder is VRN_GAME_DIR when
// that is set, otherwise the folder of the running executable.
DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
BOOL GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer);
void OutputDebugStringA(LPCSTR lpOutputString);
// The program folder as a Linux path (UTF-8, no trailing slash).
std::string VrnProgramDir();
// Re-reads VRN_GAME_DIR (tests change it).
void VrnResetProgramDir();

// ---- global memory ----
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
LPVOID GlobalLock(HGLOBAL hMem);
BOOL GlobalUnlock(HGLOBAL hMem);
HGLOBAL GlobalFree(HGLOBAL hMem);
// Test seam: the next n allocations succeed, the one after fails; -1 = never fail.
void VrnGlobalAllocFailAfter(int n);

// ---- message boxes ----
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_YESNO 0x00000004u
#define MB_ICONERROR 0x00000010u
#define MB_ICONSTOP MB_ICONERROR
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONWARNING 0x00000030u
#define MB_ICONINFORMATION 0x00000040u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u
#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7
// Text and caption are Shift-JIS. The text always goes to standard error;
// with a display it is also shown in a message box.
int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
// Test seam: when set, receives every message box instead of the screen and
// standard error; its result is the box's result.
typedef int (*VrnMessageBoxHook)(LPCSTR lpText, LPCSTR lpCaption, UINT uType);
void VrnSetMessageBoxHook(VrnMessageBoxHook pfnHook);

// ---- messages ----
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ACTIVATEAPP 0x001C
#define WM_SETCURSOR 0x0020
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_SYSCOMMAND 0x0112
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MOUSEWHEEL 0x020A
#define WM_USER 0x0400
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

BOOL PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
BOOL PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int nExitCode);
BOOL TranslateMessage(const MSG* lpMsg);
LRESULT DispatchMessageA(const MSG* lpMsg);
// The window layer registers each window's procedure here; DispatchMessageA
// and SendMessageA call it. A null procedure removes the window.
void VrnSetWindowProc(HWND hWnd, WNDPROC pfnProc);
WNDPROC VrnGetWindowProc(HWND hWnd);
// Called by PeekMessageA before it looks at the queue, so the window layer
// can turn pending platform events into posted messages.
void VrnSetEventPump(void (*pfnPump)());
// Drops every queued message (tests).
void VrnClearMessageQueue();

// ---- product version ----
// The product version as the version resource spells it ("1, 0, 0, 1").
const char* VrnProductVersionResource();
