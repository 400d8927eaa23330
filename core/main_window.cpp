/*
 * Owns the game's top-level window and turns its messages into shared state: the client rectangle,
 * the active flag, mouse button and wheel state, and the input words. A start goes through the
 * instance check, then the mutex, then window creation, which ends by applying the windowed or
 * full-screen style. From then on the window procedure records changes as messages arrive, and a
 * per-pass check compares the active flag with the game clock to decide whether the pass may run.
 * The screen size, device rebuild and input lock-out are reached through hooks.
 */
#include "core/main_window.h"

#include "core/app_state.h"
#include "core/debug_log.h"
#include "core/frame_timer.h"
#include "core/input.h"
#include "core/settings.h"
#include "win_base.h"
#include "win_handle.h"
#include "win_sync.h"
#include "win_window.h"

const char g_szWindowClass[] = "Tarsil";
RECT g_rcClientScreen = {0, 0, 640, 480};
BYTE g_bAltEnterGuard = 0;
HANDLE g_hAppMutex = nullptr;

namespace {

constexpr DWORD kWindowedStyle = 0x90CA0000u; // popup, visible, caption, system menu, minimise box
constexpr DWORD kFullScreenStyle = 0x90000000u; // popup, visible
constexpr int kIconResource = 113;

void DefaultBackBufferSize(int* w, int* h)
{
    *w = 640;
    *h = 480;
}

// Never null, since the setter turns null back into the default, so it is called untested. The two
// hooks below may be null and are tested before each call.
PFN_GETSCREENSIZE g_pfnBackBufferSize = DefaultBackBufferSize;
bool (*g_pfnRebuildDevice)(int) = nullptr;
void (*g_pfnInputLockout)(DWORD) = nullptr;

void UpdateClientRect(HWND hWnd)
{
    int w, h;
    GetBackBufferSize(&w, &h);
    if (g_bFullScreen) {
        g_rcClientScreen = RECT{0, 0, w, h};
        return;
    }
    // GetClientRect measures from the client area's own corner, so both corners are mapped to the
    // screen: a 640 x 480 client area at (100, 80) gives (100, 80, 740, 560).
    RECT rc;
    GetClientRect(hWnd, &rc);
    POINT tl{rc.left, rc.top}, br{rc.right, rc.bottom};
    ClientToScreen(hWnd, &tl);
    ClientToScreen(hWnd, &br);
    g_rcClientScreen = RECT{tl.x, tl.y, br.x, br.y};
}

} // namespace

void SetBackBufferSizeHook(PFN_GETSCREENSIZE pfn) { g_pfnBackBufferSize = pfn ? pfn : DefaultBackBufferSize; }

void GetBackBufferSize(int* pnWidth, int* pnHeight)
{
    // Preset so that a hook which writes nothing still yields a usable size.
    int w = 640, h = 480;
    g_pfnBackBufferSize(&w, &h);
    // A zero size would divide by zero in every coordinate mapping.
    if (w <= 0 || h <= 0) {
        w = 640;
        h = 480;
    }
    if (pnWidth)
        *pnWidth = w;
    if (pnHeight)
        *pnHeight = h;
}

void SetDeviceRebuildHook(bool (*pfnRebuild)(int)) { g_pfnRebuildDevice = pfnRebuild; }
void SetInputLockoutHook(void (*pfnLockout)(DWORD)) { g_pfnInputLockout = pfnLockout; }

void SetInputLockout(DWORD dwMs)
{
    if (g_pfnInputLockout)
        g_pfnInputLockout(dwMs);
}

bool RegisterWindowClass()
{
    HINSTANCE hInstance = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.style = CS_BYTEALIGNCLIENT | CS_OWNDC;
    wc.lpfnWndProc = WndProc;
    wc.hInstance = hInstance;
    wc.hIcon = LoadIconA(hInstance, MAKEINTRESOURCEA(kIconResource));
    wc.lpszClassName = g_szWindowClass;
    return RegisterClassA(&wc) != 0;
}

// An existing window is kept and only restyled, so a repeated call makes no second one.
bool CreateMainWindow(bool bWindowed)
{
    if (!g_hWnd) {
        RegisterWindowClass();
        int w, h;
        GetBackBufferSize(&w, &h);
        RECT rc{0, 0, w, h};
        AdjustWindowRect(&rc, WS_POPUP | WS_VISIBLE, TRUE);
        g_hWnd = CreateWindowExA(WS_EX_APPWINDOW, g_szWindowClass, g_szAppTitle, WS_POPUP | WS_VISIBLE, 0, 0,
                                 rc.right - rc.left, rc.bottom - rc.top, nullptr, nullptr, GetModuleHandleA(nullptr),
                                 nullptr);
        if (!g_hWnd)
            return false;
    }
    SetWindowModeStyle(bWindowed);
    SetActiveWindow(g_hWnd);
    SetFocus(g_hWnd);
    return true;
}

bool SetWindowModeStyle(bool bWindowed)
{
    if (!bWindowed) {
        SetWindowLongA(g_hWnd, GWL_STYLE, static_cast<LONG>(kFullScreenStyle));
        return true;
    }
    SetWindowLongA(g_hWnd, GWL_STYLE, static_cast<LONG>(kWindowedStyle));
    // The style is read back so that the frame is computed from what the window really carries.
    const DWORD dwStyle = static_cast<DWORD>(GetWindowLongA(g_hWnd, GWL_STYLE));
    const DWORD dwExStyle = static_cast<DWORD>(GetWindowLongA(g_hWnd, GWL_EXSTYLE));
    const BOOL bMenu = GetMenu(g_hWnd) != nullptr;
    int w, h;
    GetBackBufferSize(&w, &h);
    RECT rc{0, 0, w, h};
    AdjustWindowRectEx(&rc, dwStyle, bMenu, dwExStyle);
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    // A screen larger than the desktop opens as large as fits; the picture
    // is scaled into it with its shape kept.
    const LONG roomW = (work.right - work.left) - (rc.right - rc.left - w);
    const LONG roomH = (work.bottom - work.top) - (rc.bottom - rc.top - h);
    // Room is the work area less the frame: with 1920 x 1040 and a frame adding 6 x 29, it is 1914
    // x 1011, so a 640 x 480 screen is left alone and a 2560 x 1440 one is fitted. If the work
    // area query fails, the zeroed rectangle leaves no positive room and the fit is skipped.
    if ((w > roomW || h > roomH) && roomW > 0 && roomH > 0) {
        const RECT fit = VrnFitPicture(roomW, roomH, w, h);
        rc = RECT{0, 0, fit.right - fit.left, fit.bottom - fit.top};
        AdjustWindowRectEx(&rc, dwStyle, bMenu, dwExStyle);
    }
    SetWindowPos(g_hWnd, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT wr{};
    GetWindowRect(g_hWnd, &wr);
    // Only the top-left corner is kept inside the work area.
    LONG x = wr.left < work.left ? work.left : wr.left;
    LONG y = wr.top < work.top ? work.top : wr.top;
    if (x != wr.left || y != wr.top)
        SetWindowPos(g_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

void ToggleWindowMode()
{
    g_FrameTimer.Pause();
    g_bFullScreen = g_bFullScreen ? 0 : 1;
    if (g_pfnRebuildDevice)
        g_pfnRebuildDevice(1);
    g_FrameTimer.Resume(0);
}

// A case that breaks still goes on to DefWindowProcA; one that returns keeps the message from it.
LRESULT CALLBACK WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_CLOSE:
    case WM_DESTROY:
        CloseAppMutex();
        PostQuitMessage(0);
        return 0;
    case WM_MOVE:
    case WM_SIZE:
        UpdateClientRect(hWnd);
        break;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // The empty paint pair validates the window; without it Windows would keep sending
        // WM_PAINT.
        BeginPaint(hWnd, &ps);
        EndPaint(hWnd, &ps);
        SetCursor(nullptr);
        break;
    }
    case WM_ACTIVATEAPP:
        g_bActiveApp = wParam == 1 ? 1 : 0;
        if (g_bFullScreen) {
            DebugPrintf("ActiveApp %d\n", static_cast<int>(wParam));
        } else {
            if (!g_bActiveApp)
                ResetKeyRepeat();
            AcquireInputDevices(g_bActiveApp != 0);
        }
        break;
    case WM_SETCURSOR:
        // The window class has no cursor of its own, so the default handling does not bring one
        // back.
        if (LOWORD(lParam) == HTCLIENT)
            SetCursor(nullptr);
        break;
    case WM_KEYDOWN:
        if (wParam == VK_NUMLOCK)
            ReleaseStuckKeys();
        break;
    case WM_SYSKEYDOWN:
        // Messages can arrive while the switch runs; with the guard set, another Alt+Enter is
        // swallowed below instead of starting a nested switch.
        if (wParam == VK_RETURN && !g_bAltEnterGuard) {
            g_bAltEnterGuard = 1;
            ToggleWindowMode();
            // The flag has flipped, so the client rectangle must be recomputed even if the window
            // did not move.
            SendMessageA(hWnd, WM_MOVE, 0, 0);
            // Enter is also a confirm key; the lock-out and the cleared words keep the switch from
            // acting as a confirm.
            SetInputLockout(500);
            g_dwKeyTrigger = 0;
            g_dwKeyHold = 0;
            g_bAltEnterGuard = 0;
            break;
        }
        // Left to the default handling, which turns Alt+F4 into a close request.
        if (wParam == VK_F4)
            break;
        return 0; // no system menu on Alt with other keys
    case WM_SYSKEYUP:
        if (wParam == VK_F4)
            break;
        return 0;
    case WM_SYSCOMMAND:
        if (wParam == SC_SCREENSAVE || wParam == SC_MONITORPOWER)
            return 1;
        break;
    case WM_LBUTTONDOWN:
        g_WindowMouse.nLeftPressed = 1;
        g_WindowMouse.nLeftHeld |= 1;
        break;
    case WM_LBUTTONUP:
        g_WindowMouse.nLeftHeld = 0;
        break;
    case WM_RBUTTONDOWN:
        g_WindowMouse.nRightPressed = 1;
        g_WindowMouse.nRightHeld |= 1;
        break;
    case WM_RBUTTONUP:
        g_WindowMouse.nRightHeld = 0;
        break;
    case WM_MOUSEWHEEL:
        if (g_Config.bUseWheel) {
            // The sign of the delta decides; a partial notch from a fine
            // wheel still points the way it was turned.
            SHORT delta = static_cast<SHORT>(HIWORD(wParam));
            // The value is set, not summed, so several notches between two reads count as one.
            if (delta > 0)
                g_WindowMouse.nWheel = 1;
            else if (delta < 0)
                g_WindowMouse.nWheel = -1;
        }
        break;
    default:
        break;
    }
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

// True only when the application is active and the clock was already running. The pass that
// resumes the clock still returns false, after dropping old key-repeat state and briefly locking
// input. While inactive, each pass sleeps 10 ms to yield the processor.
bool CheckAppActive()
{
    if (g_bActiveApp == 1) {
        if (!g_FrameTimer.m_bPaused)
            return true;
        g_FrameTimer.Resume(0);
        ResetKeyRepeat();
        SetInputLockout(20);
        return false;
    }
    if (!g_FrameTimer.m_bPaused)
        g_FrameTimer.Pause();
    Sleep(10);
    return false;
}

// Must run before CreateAppMutex, or it would find this process's own mutex. The mutex alone
// decides the result: true is returned even if the other instance has no window yet.
bool ActivateRunningInstance()
{
    HANDLE hMutex = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, g_szAppTitle);
    if (!hMutex)
        return false;
    CloseHandle(hMutex);
    if (HWND hWnd = FindWindowA(g_szWindowClass, g_szAppTitle)) {
        BringWindowToTop(hWnd);
        SetForegroundWindow(hWnd);
    }
    return true;
}

bool CreateAppMutex()
{
    // Also succeeds when the mutex already exists, so success does not prove this is the first
    // instance.
    g_hAppMutex = CreateMutexA(nullptr, FALSE, g_szAppTitle);
    return g_hAppMutex != nullptr;
}

void CloseAppMutex()
{
    if (g_hAppMutex) {
        CloseHandle(g_hAppMutex);
        // Cleared so that a second call, as when both WM_CLOSE and WM_DESTROY arrive, does
        // nothing.
        g_hAppMutex = nullptr;
    }
}
