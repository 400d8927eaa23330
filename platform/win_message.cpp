// The thread message queue behind PeekMessageA and DispatchMessageA, and
// message boxes.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "sjis.h"
#include "win_base.h"

namespace {

// Guards both the queue and the window procedures. It is not recursive, so no callback may run
// while it is held.
std::mutex g_queueLock;
std::deque<MSG> g_queue;
std::unordered_map<HWND, WNDPROC> g_procs;
void (*g_pfnEventPump)() = nullptr;
VrnMessageBoxHook g_pfnMessageBoxHook = nullptr;

bool InFilter(const MSG& m, HWND hWnd, UINT lo, UINT hi)
{
    // WM_QUIT belongs to the thread, not to a window.
    if (hWnd && m.hwnd != hWnd && m.message != WM_QUIT)
        return false;
    if (lo == 0 && hi == 0)
        return true;
    // Both ends of the range are included; 0 and 0 were handled above as no filter.
    return m.message >= lo && m.message <= hi;
}

} // namespace

void VrnSetEventPump(void (*pfnPump)()) { g_pfnEventPump = pfnPump; }

// Passing null removes the window's entry, after which messages sent to it return 0.
void VrnSetWindowProc(HWND hWnd, WNDPROC pfnProc)
{
    std::lock_guard<std::mutex> lock(g_queueLock);
    if (pfnProc)
        g_procs[hWnd] = pfnProc;
    else
        g_procs.erase(hWnd);
}

WNDPROC VrnGetWindowProc(HWND hWnd)
{
    std::lock_guard<std::mutex> lock(g_queueLock);
    auto it = g_procs.find(hWnd);
    return it == g_procs.end() ? nullptr : it->second;
}

void VrnClearMessageQueue()
{
    std::lock_guard<std::mutex> lock(g_queueLock);
    g_queue.clear();
}

// Only queues the message, stamped with the current time; the window procedure runs later, when
// the caller peeks and dispatches it.
BOOL PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    std::lock_guard<std::mutex> lock(g_queueLock);
    MSG m{};
    m.hwnd = hWnd;
    m.message = Msg;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = timeGetTime();
    g_queue.push_back(m);
    return TRUE;
}

void PostQuitMessage(int nExitCode) { PostMessageA(nullptr, WM_QUIT, static_cast<WPARAM>(nExitCode), 0); }

BOOL PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg)
{
    // Runs before the lock is taken, because a pump that calls PostMessageA would otherwise wait
    // on itself. What it posts can be returned by this same call.
    if (g_pfnEventPump)
        g_pfnEventPump();
    std::lock_guard<std::mutex> lock(g_queueLock);
    // Takes the oldest message that passes the filter; those skipped keep their place and order.
    for (auto it = g_queue.begin(); it != g_queue.end(); ++it) {
        if (!InFilter(*it, hWnd, wMsgFilterMin, wMsgFilterMax))
            continue;
        if (lpMsg)
            *lpMsg = *it;
        // Erasing ends the use of the iterator, so the function returns straight after. Without
        // PM_REMOVE the message stays and the next call finds it again.
        if (wRemoveMsg & PM_REMOVE)
            g_queue.erase(it);
        return TRUE;
    }
    return FALSE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    // The look-up locks and unlocks by itself, so the procedure runs without the lock and may post
    // or send messages in turn.
    WNDPROC proc = VrnGetWindowProc(hWnd);
    return proc ? proc(hWnd, Msg, wParam, lParam) : 0;
}

LRESULT DispatchMessageA(const MSG* lpMsg)
{
    // Messages without a window, such as the one from PostQuitMessage, have no procedure to go to,
    // so the main loop must handle them itself.
    if (!lpMsg || !lpMsg->hwnd)
        return 0;
    return SendMessageA(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

void VrnSetMessageBoxHook(VrnMessageBoxHook pfnHook) { g_pfnMessageBoxHook = pfnHook; }

namespace {

bool DisplayAvailable()
{
    // Under the offscreen and dummy drivers a box could not be seen or closed, even if a display
    // is set.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0))
        return false;
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

} // namespace

int MessageBoxA(HWND, LPCSTR lpText, LPCSTR lpCaption, UINT uType)
{
    // A hook replaces everything below: it gets the strings unconverted, and its answer goes back
    // to the caller.
    if (g_pfnMessageBoxHook)
        return g_pfnMessageBoxHook(lpText, lpCaption, uType);
    std::string text = VrnSjisToUtf8(lpText ? lpText : "");
    std::string caption = VrnSjisToUtf8(lpCaption ? lpCaption : "");
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    // Flushed first, since the box below blocks until the user closes it.
    std::fflush(stderr);
    if (DisplayAvailable()) {
        // The mask picks out the icon bits of uType; icons other than error and warning show as
        // information.
        Uint32 flags = (uType & 0xF0u) == MB_ICONERROR     ? SDL_MESSAGEBOX_ERROR
                       : (uType & 0xF0u) == MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING
                                                           : SDL_MESSAGEBOX_INFORMATION;
        SDL_ShowSimpleMessageBox(flags, caption.c_str(), text.c_str(), nullptr);
    }
    // The simple SDL box has a single button, so there is no choice to report.
    return IDOK;
}
