/*
 * Drives the main window through its messages and checks the global state they leave behind. Most
 * tests create the window, call WndProc directly and then read globals such as g_bActiveApp,
 * g_WindowMouse or g_rcClientScreen, while closing is seen as a WM_QUIT in the message queue.
 * Device rebuilds and input lockouts go to two hooks that only record what reached them. All this
 * state is shared by the whole process, so the fixture sets it up before each test and undoes it
 * afterwards.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "core/app_state.h"
#include "core/frame_timer.h"
#include "core/input.h"
#include "core/main_window.h"
#include "core/settings.h"
#include "testkit/log_capture.h"
#include "win_base.h"
#include "win_handle.h"
#include "win_sync.h"
#include "win_window.h"

namespace {

int g_nRebuilds = 0;
// Starts at -1, so that the expected 0 proves the nested message was really sent and answered.
int g_nNestedResult = -1;
DWORD g_dwLockout = 0;

// Stands in for the device rebuild. SendMessageA runs the window procedure before it returns, so
// the second Alt+Enter arrives while the first is still being handled, which is the case the guard
// has to stop.
bool CountingRebuild(int)
{
    ++g_nRebuilds;
    // A second Alt+Enter arriving while the device is rebuilt.
    g_nNestedResult = static_cast<int>(SendMessageA(g_hWnd, WM_SYSKEYDOWN, VK_RETURN, 1 << 29));
    return true;
}

void RecordLockout(DWORD ms) { g_dwLockout = ms; }

class MainWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The last argument 0 keeps a driver already chosen in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        VrnSetOpenGLWindows(false);
    }

    void SetUp() override
    {
        std::memset(&g_Config, 0, sizeof(g_Config));
        g_Config.bUseWheel = 1;
        g_bActiveApp = 1;
        g_bFullScreen = 0;
        g_nRebuilds = 0;
        g_nNestedResult = -1;
        g_dwLockout = 0;
        SetDeviceRebuildHook(CountingRebuild);
        SetInputLockoutHook(RecordLockout);
        // A fixed work area makes window positions and sizes independent of the machine's desktop.
        RECT work{0, 0, 1920, 1080};
        VrnSetWorkAreaOverride(&work);
        ResetInputState();
    }

    void TearDown() override
    {
        // The window goes before its class, because Windows does not unregister a class that still
        // has windows. The queue is emptied after that, so that a WM_QUIT from the closing window
        // is not found by the next test.
        if (g_hWnd)
            DestroyWindow(g_hWnd);
        g_hWnd = nullptr;
        UnregisterClassA(g_szWindowClass, nullptr);
        VrnClearMessageQueue();
        VrnSetWorkAreaOverride(nullptr);
        SetDeviceRebuildHook(nullptr);
        SetInputLockoutHook(nullptr);
        ResetInputState();
        CloseAppMutex();
        VrnSetRuntimeDir("");
        g_bActiveApp = 1;
    }

    // Takes every message out of the queue instead of stopping at the first WM_QUIT. A later call
    // therefore sees only what was posted since, which lets a test check two closings one after
    // the other.
    bool QuitPosted()
    {
        MSG m;
        bool quit = false;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            quit |= m.message == WM_QUIT;
        return quit;
    }
};

TEST_F(MainWindowTest, CreatesWithClassTitleAndStyles)
{
    ASSERT_TRUE(CreateMainWindow(false));
    // WS_POPUP (0x80000000) with WS_VISIBLE (0x10000000): full screen has no frame.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(g_hWnd, GWL_STYLE)), 0x90000000u);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(g_hWnd, GWL_EXSTYLE)), static_cast<DWORD>(WS_EX_APPWINDOW));
    EXPECT_EQ(VrnFindLocalWindow("Tarsil", g_szAppTitle), g_hWnd);
    EXPECT_EQ(GetActiveWindow(), g_hWnd);
    EXPECT_EQ(GetFocus(), g_hWnd);
    // Once the window exists it is reused and only its style changes.
    HWND first = g_hWnd;
    ASSERT_TRUE(CreateMainWindow(true));
    EXPECT_EQ(g_hWnd, first);
    // The popup and visible bits again, plus caption (0x00C00000), system menu (0x00080000) and
    // minimize box (0x00020000).
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(g_hWnd, GWL_STYLE)), 0x90CA0000u);
    RECT rc;
    GetClientRect(g_hWnd, &rc);
    EXPECT_EQ(rc.right, 640);
    EXPECT_EQ(rc.bottom, 480);
}

TEST_F(MainWindowTest, WindowedModeKeepsOnlyTheTopLeftInsideTheWorkArea)
{
    // The frame adds 6 columns and 25 rows, so a client of 640 x 480 has an outer size of 646 x
    // 505. In the last case the work area is 290 x 180, which leaves 284 x 155 inside the frame;
    // 155 rows at 4:3 allow 206 columns, and the outer size becomes 212 x 180.
    struct Case {
        RECT work;
        LONG startLeft, startTop;
        LONG wantLeft, wantTop;
        LONG wantWidth, wantHeight;  // outer size
    } cases[] = {
        {{0, 0, 1920, 1080}, 0, 0, 0, 0, 646, 505},
        {{0, 32, 1920, 1080}, 0, 0, 0, 32, 646, 505},     // a panel at the top pushes the window down
        {{64, 0, 1920, 1080}, 0, 0, 64, 0, 646, 505},     // a panel at the left pushes it right
        {{-100, -50, 700, 600}, 0, 0, 0, 0, 646, 505},    // already inside: stays
        {{0, 0, 800, 600}, 300, 200, 300, 200, 646, 505}, // right and bottom overhang is left as it is
        // A desktop too small for the screen: as large as fits, 4:3 kept
        // (a client of 206 x 155 in a room of 284 x 155).
        {{10, 20, 300, 200}, 0, 0, 10, 20, 212, 180},
    };
    ASSERT_TRUE(CreateMainWindow(false));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.work.left << "," << c.work.top << "," << c.work.right << ","
                                        << c.work.bottom);
        // Moved before the new work area is set, so each case starts from its own position and
        // SetWindowModeStyle alone makes the correction.
        SetWindowPos(g_hWnd, nullptr, c.startLeft, c.startTop, 0, 0, SWP_NOSIZE);
        VrnSetWorkAreaOverride(&c.work);
        ASSERT_TRUE(SetWindowModeStyle(true));
        RECT wr;
        GetWindowRect(g_hWnd, &wr);
        EXPECT_EQ(wr.left, c.wantLeft);
        EXPECT_EQ(wr.top, c.wantTop);
        EXPECT_EQ(wr.right - wr.left, c.wantWidth);
        EXPECT_EQ(wr.bottom - wr.top, c.wantHeight);
    }
}

TEST_F(MainWindowTest, AWindowOpensAtTheScreenSizeChosen)
{
    // Static because the size hook is a lambda without captures; the loop changes the size through
    // these two.
    static int s_nWidth, s_nHeight;
    SetBackBufferSizeHook([](int* w, int* h) {
        *w = s_nWidth;
        *h = s_nHeight;
    });
    // In the last case 1200 rows less 25 for the frame leave 1175, and 1175 * 4 / 3 is 1566
    // rounded down. The height is the limit there, as 1914 columns would be free.
    struct Case {
        int width, height;
        RECT work;
        LONG wantWidth, wantHeight;  // client size
    } cases[] = {
        {800, 600, {0, 0, 1920, 1080}, 800, 600},
        {1280, 960, {0, 0, 1920, 1080}, 1280, 960},
        // With the frame (25 rows) it does not fit: scaled into the room, 4:3 kept.
        {1600, 1200, {0, 0, 1920, 1200}, 1566, 1175},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        s_nWidth = c.width;
        s_nHeight = c.height;
        VrnSetWorkAreaOverride(&c.work);
        ASSERT_TRUE(CreateMainWindow(true));
        RECT rc;
        GetClientRect(g_hWnd, &rc);
        EXPECT_EQ(rc.right, c.wantWidth);
        EXPECT_EQ(rc.bottom, c.wantHeight);
        // CreateMainWindow reuses a window that exists, so each size needs the old one destroyed
        // and the handle cleared.
        DestroyWindow(g_hWnd);
        g_hWnd = nullptr;
    }
    // TearDown does not reset this hook, so it is removed here.
    SetBackBufferSizeHook(nullptr);
}

TEST_F(MainWindowTest, MoveAndSizeKeepTheClientRectangle)
{
    ASSERT_TRUE(CreateMainWindow(true));
    SetWindowPos(g_hWnd, nullptr, 100, 200, 0, 0, SWP_NOSIZE);
    // The frame takes 3 columns on the left and 22 rows at the top: a window at 100, 200 has its
    // client area at 103, 222, and 640 x 480 further on lies 743, 702.
    EXPECT_EQ(g_rcClientScreen.left, 103);
    EXPECT_EQ(g_rcClientScreen.top, 222);
    EXPECT_EQ(g_rcClientScreen.right, 743);
    EXPECT_EQ(g_rcClientScreen.bottom, 702);
    g_bFullScreen = 1;
    // In full screen the window's position is ignored and the rectangle is the whole 640 x 480
    // screen from the origin.
    SendMessageA(g_hWnd, WM_MOVE, 0, 0);
    EXPECT_EQ(g_rcClientScreen.left, 0);
    EXPECT_EQ(g_rcClientScreen.top, 0);
    EXPECT_EQ(g_rcClientScreen.right, 640);
    EXPECT_EQ(g_rcClientScreen.bottom, 480);
}

TEST_F(MainWindowTest, AltEnterSwitchesOnceAndSwallowsInput)
{
    ASSERT_TRUE(CreateMainWindow(false));
    // Set by hand, as SetUp clears it; the switch must then turn it to 0.
    g_bFullScreen = 1;
    g_dwKeyHold = 0x40;
    g_dwKeyTrigger = 0x40;
    // WndProc clears the full-screen flag, calls CountingRebuild and receives the nested Alt+Enter
    // inside that call. Without the guard the nested message would switch back and rebuild again,
    // giving a count above 1.
    EXPECT_EQ(WndProc(g_hWnd, WM_SYSKEYDOWN, VK_RETURN, 1 << 29), 0);
    EXPECT_EQ(g_nRebuilds, 1);          // the nested Alt+Enter did nothing
    EXPECT_EQ(g_nNestedResult, 0);
    EXPECT_EQ(g_bFullScreen, 0);
    EXPECT_EQ(g_bAltEnterGuard, 0);
    EXPECT_EQ(g_dwLockout, 500u);
    // Both key states were set to 0x40 above, so zero here shows that the switch drops keys
    // already held as well as locking out new input for 500 ms.
    EXPECT_EQ(g_dwKeyHold, 0u);
    EXPECT_EQ(g_dwKeyTrigger, 0u);
    EXPECT_EQ(g_FrameTimer.m_bPaused, 0);
    EXPECT_EQ(g_rcClientScreen.right - g_rcClientScreen.left, 640); // WM_MOVE recomputed it
}

TEST_F(MainWindowTest, SystemKeysAndCommands)
{
    ASSERT_TRUE(CreateMainWindow(true));
    // Alt with any other key is swallowed: no system menu, nothing closes.
    for (WPARAM vk : {static_cast<WPARAM>(VK_SPACE), static_cast<WPARAM>('X'), static_cast<WPARAM>(VK_MENU)}) {
        EXPECT_EQ(WndProc(g_hWnd, WM_SYSKEYDOWN, vk, 1 << 29), 0);
        EXPECT_EQ(WndProc(g_hWnd, WM_SYSKEYUP, vk, 1 << 29), 0);
    }
    EXPECT_TRUE(IsWindow(g_hWnd));
    EXPECT_FALSE(QuitPosted());
    // The whole wParam is compared: a command that differs in its low bits, such as SC_SCREENSAVE
    // | 2, is not answered with 1.
    struct Case {
        WPARAM cmd;
        LRESULT want;
    } cases[] = {{SC_SCREENSAVE, 1}, {SC_MONITORPOWER, 1}, {SC_SCREENSAVE | 2, 0}, {SC_MONITORPOWER + 1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(WndProc(g_hWnd, WM_SYSCOMMAND, c.cmd, 0), c.want) << std::hex << c.cmd;
    // Alt+F4 goes to default processing, which closes the window.
    WndProc(g_hWnd, WM_SYSKEYDOWN, VK_F4, 1 << 29);
    EXPECT_TRUE(QuitPosted());
}

TEST_F(MainWindowTest, CloseReleasesTheInstanceMutexAndQuits)
{
    // The process id in the path keeps test runs going on at the same time from finding each
    // other's instance.
    VrnSetRuntimeDir(std::string(std::getenv("VRN_TEST_WORK") ? std::getenv("VRN_TEST_WORK") : "/tmp") + "/mw-" +
                     std::to_string(getpid()));
    // The answer follows the mutex through its life: false before it exists, true while it is held
    // and the window is there, and false again once WM_CLOSE has released it.
    EXPECT_FALSE(ActivateRunningInstance());
    ASSERT_TRUE(CreateAppMutex());
    ASSERT_TRUE(CreateMainWindow(true));
    EXPECT_TRUE(ActivateRunningInstance()); // a second start would end here
    EXPECT_EQ(WndProc(g_hWnd, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(g_hAppMutex, nullptr);
    EXPECT_TRUE(QuitPosted());
    EXPECT_FALSE(ActivateRunningInstance());
    // The first WM_QUIT has already been taken out by QuitPosted, so the one found next comes from
    // WM_DESTROY.
    EXPECT_EQ(WndProc(g_hWnd, WM_DESTROY, 0, 0), 0); // closing twice is harmless
    EXPECT_TRUE(QuitPosted());
}

TEST_F(MainWindowTest, ActivationInWindowReleasesDevicesButNotInFullScreen)
{
    ASSERT_TRUE(CreateMainWindow(true));
    g_Config.bKeyboardUseDI = 1;
    g_Config.bMouseUseDI = 1;
    ASSERT_TRUE(CreateDirectInput());
    // Full screen runs first and must leave devices and key repeat alone; the windowed pass must
    // release the devices and reset the repeat times.
    for (BYTE full : {1, 0}) {
        g_bFullScreen = full;
        // A marker: ResetKeyRepeat puts 1 here, so 1234 still standing means that no reset took
        // place.
        g_KeyRepeat.dwPressTime[4] = 1234;
        AcquireInputDevices(true);
        CLogCapture log;
        WndProc(g_hWnd, WM_ACTIVATEAPP, 0, 0);
        EXPECT_EQ(g_bActiveApp, 0);
        // Unacquire reports whether the device was still acquired.
        EXPECT_EQ(g_pKeyboardDevice->Unacquire(), full ? DI_OK : DI_NOEFFECT) << int(full);
        EXPECT_EQ(g_KeyRepeat.dwPressTime[4], full ? 1234u : 1u) << int(full);
        auto entries = log.Entries();
        bool logged = false;
        for (const auto& e : entries)
            logged |= e == "ActiveApp 0\r\n";
        // The deactivation is logged in full screen only.
        EXPECT_EQ(logged, full == 1);
        WndProc(g_hWnd, WM_ACTIVATEAPP, 1, 0);
        EXPECT_EQ(g_bActiveApp, 1);
        if (!full) {
            EXPECT_EQ(g_pKeyboardDevice->Unacquire(), DI_OK); // acquired again
        }
    }
    WndProc(g_hWnd, WM_ACTIVATEAPP, 2, 0); // only exactly 1 means active
    EXPECT_EQ(g_bActiveApp, 0);
}

TEST_F(MainWindowTest, MouseMessagesFeedTheWindowMouseState)
{
    ASSERT_TRUE(CreateMainWindow(true));
    WndProc(g_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    EXPECT_EQ(g_WindowMouse.nLeftPressed, 1);
    EXPECT_EQ(g_WindowMouse.nLeftHeld, 1);
    WndProc(g_hWnd, WM_RBUTTONDOWN, MK_RBUTTON, 0);
    EXPECT_EQ(g_WindowMouse.nRightHeld, 1);
    WndProc(g_hWnd, WM_LBUTTONUP, 0, 0);
    WndProc(g_hWnd, WM_RBUTTONUP, 0, 0);
    EXPECT_EQ(g_WindowMouse.nLeftHeld, 0);
    EXPECT_EQ(g_WindowMouse.nRightHeld, 0);

    struct Case {
        BYTE useWheel;
        SHORT delta;
        int want;
    } cases[] = {{1, 120, 1}, {1, -120, -1}, {1, 360, 1}, {1, 60, 1}, {1, -30, -1}, {1, 0, 0}, {0, 120, 0}};
    // Only the sign of the delta counts: 360 gives 1 and not 3, and 60, half a notch, also gives
    // 1. With bUseWheel at 0 the message changes nothing.
    for (const auto& c : cases) {
        g_Config.bUseWheel = c.useWheel;
        g_WindowMouse.nWheel = 0;
        WndProc(g_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(c.delta)), 0);
        EXPECT_EQ(g_WindowMouse.nWheel, c.want) << c.delta << " wheel " << int(c.useWheel);
    }
}

TEST_F(MainWindowTest, AClickBetweenTwoReadsCountsOnceThroughTheWindowMessages)
{
    ASSERT_TRUE(CreateMainWindow(true));
    // With no DirectInput mouse, GetMouseButtons has to take its answer from the window messages.
    ASSERT_EQ(g_pMouseDevice, nullptr);
    struct Case {
        const char* name;
        std::vector<UINT> messages;
        // A press is remembered until it is read. Down and up before the first read still give 1
        // once and then 0, while a button that stays down gives 1 on each read.
        std::vector<std::pair<int, int>> reads;  // left, right
    } cases[] = {
        {"left click inside one read", {WM_LBUTTONDOWN, WM_LBUTTONUP}, {{1, 0}, {0, 0}}},
        {"right click inside one read", {WM_RBUTTONDOWN, WM_RBUTTONUP}, {{0, 1}, {0, 0}}},
        {"held", {WM_LBUTTONDOWN}, {{1, 0}, {1, 0}}},
        {"no click", {}, {{0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The "held" case never sends a button-up, so without this reset its press would show in
        // the "no click" case.
        ResetKeyRepeat();
        for (UINT m : c.messages)
            WndProc(g_hWnd, m, 0, 0);
        for (const auto& [left, right] : c.reads) {
            int l = -1, r = -1, w = -1;
            GetMouseButtons(&l, &r, &w);
            EXPECT_EQ(l, left);
            EXPECT_EQ(r, right);
        }
    }
    // Losing the activation forgets a click not yet read.
    WndProc(g_hWnd, WM_LBUTTONDOWN, 0, 0);
    WndProc(g_hWnd, WM_LBUTTONUP, 0, 0);
    ResetKeyRepeat();
    int l = -1, r = -1, w = -1;
    GetMouseButtons(&l, &r, &w);
    EXPECT_EQ(l, 0);
}

TEST_F(MainWindowTest, CursorHiddenOverTheClientAreaAndNumLockReleasesKeys)
{
    ASSERT_TRUE(CreateMainWindow(true));
    SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)));
    // The low word of lParam is the hit-test code. 2 is the caption, where the system cursor must
    // stay visible; only HTCLIENT hides it.
    WndProc(g_hWnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(g_hWnd), MAKELPARAM(2, WM_MOUSEMOVE)); // caption
    EXPECT_TRUE(VrnIsSystemCursorShown());
    WndProc(g_hWnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(g_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_FALSE(VrnIsSystemCursorShown());
    // Shown again first, so that WM_PAINT has a visible cursor to hide.
    SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)));
    WndProc(g_hWnd, WM_PAINT, 0, 0);
    EXPECT_FALSE(VrnIsSystemCursorShown());

    keybd_event(VK_UP, 0, 0, 0);
    keybd_event(VK_NUMPAD4, 0, 0, 0);
    keybd_event('Z', 0, 0, 0);
    WndProc(g_hWnd, WM_KEYDOWN, VK_NUMLOCK, 0);
    EXPECT_EQ(GetAsyncKeyState(VK_UP), 0);
    EXPECT_EQ(GetAsyncKeyState(VK_NUMPAD4), 0);
    EXPECT_NE(GetAsyncKeyState('Z'), 0); // only the movement keys
    // Z is still down after the check, so it is released here to keep it out of later tests.
    keybd_event('Z', 0, KEYEVENTF_KEYUP, 0);
}

TEST_F(MainWindowTest, CheckAppActiveStates)
{
    // With the clock under manual control, the 10 ms that CheckAppActive sleeps can be compared
    // exactly.
    VrnClockSetManual(true);
    // The first two fields are the state before the call, the rest what must follow. An inactive
    // program pauses the timer and sleeps 10 ms on each call. The first call after coming back
    // still returns false while it resumes; only the next one would return true.
    struct Case {
        BYTE active;
        BYTE paused;
        bool want;
        BYTE pausedAfter;
        DWORD lockout;
        DWORD slept;
        bool repeatReset;
    } cases[] = {
        {1, 0, true, 0, 0, 0, false},
        {1, 1, false, 0, 20, 0, true}, // just came back: resume, swallow input for 20 ms
        {0, 0, false, 1, 0, 10, false},
        {0, 1, false, 1, 0, 10, false},
    };
    for (const auto& c : cases) {
        g_bActiveApp = c.active;
        if (c.paused)
            g_FrameTimer.Pause();
        else
            g_FrameTimer.Resume(0);
        g_dwLockout = 0;
        // A marker again: 77 remains if nothing was reset, and 1 shows that the repeat times were.
        g_KeyRepeat.dwPressTime[0] = 77;
        DWORD t0 = timeGetTime();
        EXPECT_EQ(CheckAppActive(), c.want);
        EXPECT_EQ(g_FrameTimer.m_bPaused, c.pausedAfter);
        EXPECT_EQ(g_dwLockout, c.lockout);
        EXPECT_EQ(timeGetTime() - t0, c.slept);
        EXPECT_EQ(g_KeyRepeat.dwPressTime[0], c.repeatReset ? 1u : 77u);
    }
    // The last case leaves the shared frame timer paused, so it is resumed for the tests that
    // follow.
    g_FrameTimer.Resume(0);
    VrnClockSetManual(false);
}

} // namespace
