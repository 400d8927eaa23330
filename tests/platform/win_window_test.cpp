#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "win_window.h"

namespace {

struct SRecorded {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<SRecorded> g_log;
bool g_bPassToDefault = true;

LRESULT CALLBACK RecordingProc(HWND h, UINT msg, WPARAM w, LPARAM l)
{
    g_log.push_back({msg, w, l});
    return g_bPassToDefault ? DefWindowProcA(h, msg, w, l) : 0;
}

class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        VrnSetOpenGLWindows(false);
    }

    void SetUp() override
    {
        WNDCLASSA wc{};
        wc.style = CS_BYTEALIGNCLIENT | CS_OWNDC;
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = "TestClass";
        RegisterClassA(&wc);
        RECT r{0, 0, 640, 480};
        AdjustWindowRect(&r, WS_POPUP | WS_VISIBLE, TRUE);
        m_hWnd = CreateWindowExA(WS_EX_APPWINDOW, "TestClass", "Test", WS_POPUP | WS_VISIBLE, 0, 0, r.right - r.left,
                                 r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_hWnd, nullptr);
        SetActiveWindow(m_hWnd);
        Drain();
        g_log.clear();
        g_bPassToDefault = true;
        VrnResetInputState();
    }

    void TearDown() override
    {
        if (IsWindow(m_hWnd))
            DestroyWindow(m_hWnd);
        UnregisterClassA("TestClass", nullptr);
        VrnClearMessageQueue();
    }

    uint32_t SdlId() const { return SDL_GetWindowID(VrnGetSdlWindow(m_hWnd)); }

    void Drain()
    {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
    }

    void Key(SDL_Scancode sc, bool down)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = SdlId();
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = sc;
        SDL_PushEvent(&e);
    }

    std::vector<SRecorded> Only(UINT lo, UINT hi) const
    {
        std::vector<SRecorded> v;
        for (const auto& r : g_log)
            if (r.msg >= lo && r.msg <= hi)
                v.push_back(r);
        return v;
    }

    HWND m_hWnd = nullptr;
};

TEST_F(WindowTest, AdjustWindowRectAddsFrameCaptionAndMenu)
{
    struct Case {
        DWORD style;
        BOOL menu;
        RECT want;
    } cases[] = {
        {WS_POPUP | WS_VISIBLE, FALSE, {0, 0, 640, 480}},
        {WS_POPUP | WS_VISIBLE, TRUE, {0, -19, 640, 480}},
        {0x90CA0000, FALSE, {-3, -22, 643, 483}},
        {WS_POPUP | WS_BORDER, FALSE, {-1, -1, 641, 481}},
        {WS_OVERLAPPEDWINDOW, TRUE, {-3, -41, 643, 483}},
    };
    for (const auto& c : cases) {
        RECT r{0, 0, 640, 480};
        ASSERT_TRUE(AdjustWindowRectEx(&r, c.style, c.menu, 0));
        EXPECT_EQ(r.left, c.want.left) << std::hex << c.style;
        EXPECT_EQ(r.top, c.want.top) << std::hex << c.style;
        EXPECT_EQ(r.right, c.want.right) << std::hex << c.style;
        EXPECT_EQ(r.bottom, c.want.bottom) << std::hex << c.style;
    }
}

TEST_F(WindowTest, StyleChangeAndResizeKeepClientAreaAndSendMoveSize)
{
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(m_hWnd, GWL_STYLE)), static_cast<DWORD>(WS_POPUP | WS_VISIBLE));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(m_hWnd, GWL_EXSTYLE)), static_cast<DWORD>(WS_EX_APPWINDOW));
    RECT rc;
    GetClientRect(m_hWnd, &rc);
    EXPECT_EQ(rc.right, 640);
    EXPECT_EQ(rc.bottom, 499); // created with the menu height added

    SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(0x90CA0000u));
    RECT r{0, 0, 640, 480};
    AdjustWindowRectEx(&r, 0x90CA0000u, GetMenu(m_hWnd) != nullptr, WS_EX_APPWINDOW);
    g_log.clear();
    ASSERT_TRUE(SetWindowPos(m_hWnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER));
    GetClientRect(m_hWnd, &rc);
    EXPECT_EQ(rc.right, 640);
    EXPECT_EQ(rc.bottom, 480);
    ASSERT_EQ(Only(WM_SIZE, WM_SIZE).size(), 1u);
    EXPECT_EQ(Only(WM_SIZE, WM_SIZE)[0].lParam, MAKELPARAM(640, 480));
    EXPECT_TRUE(Only(WM_MOVE, WM_MOVE).empty());

    g_log.clear();
    SetWindowPos(m_hWnd, nullptr, 100, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    POINT p{0, 0};
    ClientToScreen(m_hWnd, &p);
    EXPECT_EQ(p.x, 103);
    EXPECT_EQ(p.y, 72);
    ScreenToClient(m_hWnd, &p);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    ASSERT_EQ(Only(WM_MOVE, WM_MOVE).size(), 1u);
    EXPECT_EQ(Only(WM_MOVE, WM_MOVE)[0].lParam, MAKELPARAM(103, 72));
    RECT wr;
    GetWindowRect(m_hWnd, &wr);
    EXPECT_EQ(wr.left, 100);
    EXPECT_EQ(wr.top, 50);
    EXPECT_EQ(wr.right - wr.left, 646);
}

TEST_F(WindowTest, KeysBecomeKeyOrSystemKeyMessages)
{
    struct Case {
        const char* what;
        std::vector<std::pair<SDL_Scancode, bool>> events;
        UINT msg;
        WPARAM vk;
        BYTE scan;
        bool extended;
        bool altBit;
    } cases[] = {
        {"plain key", {{SDL_SCANCODE_Z, true}}, WM_KEYDOWN, 'Z', 0x2C, false, false},
        {"plain key up", {{SDL_SCANCODE_Z, true}, {SDL_SCANCODE_Z, false}}, WM_KEYUP, 'Z', 0x2C, false, false},
        {"alt+enter", {{SDL_SCANCODE_LALT, true}, {SDL_SCANCODE_RETURN, true}}, WM_SYSKEYDOWN, VK_RETURN, 0x1C,
         false, true},
        {"alt+space", {{SDL_SCANCODE_RALT, true}, {SDL_SCANCODE_SPACE, true}}, WM_SYSKEYDOWN, VK_SPACE, 0x39,
         false, true},
        {"ctrl+alt is not a system key",
         {{SDL_SCANCODE_LCTRL, true}, {SDL_SCANCODE_LALT, true}, {SDL_SCANCODE_X, true}}, WM_KEYDOWN, 'X', 0x2D,
         false, true},
        {"f10 alone", {{SDL_SCANCODE_F10, true}}, WM_SYSKEYDOWN, 0x79, 0x44, false, false},
        {"alt released", {{SDL_SCANCODE_LALT, true}, {SDL_SCANCODE_LALT, false}}, WM_SYSKEYUP, VK_MENU, 0x38, false,
         true},
        {"right ctrl is extended", {{SDL_SCANCODE_RCTRL, true}}, WM_KEYDOWN, VK_CONTROL, 0x1D, true, false},
        {"arrow is extended", {{SDL_SCANCODE_UP, true}}, WM_KEYDOWN, VK_UP, 0x48, true, false},
        {"keypad 8", {{SDL_SCANCODE_KP_8, true}}, WM_KEYDOWN, VK_NUMPAD8, 0x48, false, false},
        {"henkan", {{SDL_SCANCODE_INTERNATIONAL4, true}}, WM_KEYDOWN, VK_CONVERT, 0x79, false, false},
        {"muhenkan", {{SDL_SCANCODE_INTERNATIONAL5, true}}, WM_KEYDOWN, VK_NONCONVERT, 0x7B, false, false},
        {"katakana/hiragana", {{SDL_SCANCODE_INTERNATIONAL2, true}}, WM_KEYDOWN, VK_KANA, 0x70, false, false},
    };
    g_bPassToDefault = false;
    for (const auto& c : cases) {
        VrnResetInputState();
        g_log.clear();
        for (const auto& [sc, down] : c.events)
            Key(sc, down);
        Drain();
        auto keys = Only(WM_KEYDOWN, WM_SYSKEYUP);
        ASSERT_EQ(keys.size(), c.events.size()) << c.what;
        const auto& last = keys.back();
        EXPECT_EQ(last.msg, c.msg) << c.what;
        EXPECT_EQ(last.wParam, c.vk) << c.what;
        DWORD lp = static_cast<DWORD>(last.lParam);
        EXPECT_EQ((lp >> 16) & 0xFF, c.scan & 0x7Fu) << c.what;
        EXPECT_EQ(((lp >> 24) & 1) != 0, c.extended) << c.what;
        EXPECT_EQ(((lp >> 29) & 1) != 0, c.altBit) << c.what;
        EXPECT_EQ((lp >> 31) != 0, c.msg == WM_KEYUP || c.msg == WM_SYSKEYUP) << c.what;
    }
}

TEST_F(WindowTest, AltF4ClosesThroughDefaultProcessing)
{
    Key(SDL_SCANCODE_LALT, true);
    Key(SDL_SCANCODE_F4, true);
    Drain();
    std::vector<UINT> seen;
    for (const auto& r : g_log)
        if (r.msg == WM_SYSCOMMAND || r.msg == WM_CLOSE || r.msg == WM_DESTROY)
            seen.push_back(r.msg);
    EXPECT_EQ(seen, (std::vector<UINT>{WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}));
    EXPECT_FALSE(IsWindow(m_hWnd));
}

TEST_F(WindowTest, WindowManagerCloseAndQuitPostOneClose)
{
    g_bPassToDefault = false;
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    e.window.windowID = SdlId();
    SDL_PushEvent(&e);
    SDL_Event q{};
    q.type = SDL_QUIT;
    SDL_PushEvent(&q);
    Drain();
    EXPECT_EQ(Only(WM_CLOSE, WM_CLOSE).size(), 1u);
}

TEST_F(WindowTest, KeyStateFollowsEventsAndKeybdEvent)
{
    Key(SDL_SCANCODE_LSHIFT, true);
    Key(SDL_SCANCODE_UP, true);
    Drain();
    EXPECT_NE(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0);
    EXPECT_NE(GetAsyncKeyState(VK_LSHIFT) & 0x8000, 0);
    EXPECT_EQ(GetAsyncKeyState(VK_RSHIFT), 0);
    EXPECT_NE(GetAsyncKeyState(VK_UP) & 0x8000, 0);
    EXPECT_EQ(VrnKeyStateByScanCode()[0xC8], 0x80);
    EXPECT_EQ(VrnKeyStateByScanCode()[0x2A], 0x80);

    EXPECT_EQ(MapVirtualKeyA(VK_UP, MAPVK_VK_TO_VSC), 0x48u);
    EXPECT_EQ(MapVirtualKeyA(VK_NUMPAD8, MAPVK_VK_TO_VSC), 0x48u);
    EXPECT_EQ(MapVirtualKeyA(VK_SHIFT, MAPVK_VK_TO_VSC), 0x2Au);
    EXPECT_EQ(MapVirtualKeyA(0x2C, MAPVK_VSC_TO_VK), static_cast<UINT>('Z'));

    // A synthesised key-up of Up (the extended key) releases it.
    keybd_event(VK_UP, static_cast<BYTE>(MapVirtualKeyA(VK_UP, 0)), KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP, 0);
    EXPECT_EQ(GetAsyncKeyState(VK_UP), 0);
    EXPECT_EQ(VrnKeyStateByScanCode()[0xC8], 0);

    // Losing the focus forgets held keys; they would never be released.
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    e.window.windowID = SdlId();
    SDL_PushEvent(&e);
    Drain();
    EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0);
}

TEST_F(WindowTest, FocusChangesBecomeActivateApp)
{
    g_bPassToDefault = false;
    for (auto [ev, want] : {std::pair{SDL_WINDOWEVENT_FOCUS_LOST, 0}, std::pair{SDL_WINDOWEVENT_FOCUS_GAINED, 1},
                            std::pair{SDL_WINDOWEVENT_FOCUS_GAINED, -1}}) {
        g_log.clear();
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = ev;
        e.window.windowID = SdlId();
        SDL_PushEvent(&e);
        Drain();
        auto act = Only(WM_ACTIVATEAPP, WM_ACTIVATEAPP);
        if (want < 0) {
            EXPECT_TRUE(act.empty()); // no change, no message
            continue;
        }
        ASSERT_EQ(act.size(), 1u);
        EXPECT_EQ(act[0].wParam, static_cast<WPARAM>(want));
        EXPECT_EQ(GetActiveWindow(), want ? m_hWnd : nullptr);
    }
}

TEST_F(WindowTest, MouseButtonsMotionAndWheel)
{
    g_bPassToDefault = false;
    SetWindowPos(m_hWnd, nullptr, 10, 20, 0, 0, SWP_NOSIZE);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SdlId();
    e.motion.x = 5;
    e.motion.y = 7;
    e.motion.xrel = 3;
    e.motion.yrel = -2;
    SDL_PushEvent(&e);
    SDL_Event b{};
    b.type = SDL_MOUSEBUTTONDOWN;
    b.button.windowID = SdlId();
    b.button.button = SDL_BUTTON_RIGHT;
    b.button.x = 6;
    b.button.y = 8;
    SDL_PushEvent(&b);
    SDL_Event w{};
    w.type = SDL_MOUSEWHEEL;
    w.wheel.windowID = SdlId();
    w.wheel.y = -2;
    SDL_PushEvent(&w);
    w.wheel.y = 1;
    w.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    SDL_PushEvent(&w);
    b.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&b);
    Drain();

    std::vector<UINT> msgs;
    for (const auto& r : g_log)
        if (r.msg == WM_SETCURSOR || (r.msg >= WM_MOUSEMOVE && r.msg <= WM_MOUSEWHEEL))
            msgs.push_back(r.msg);
    EXPECT_EQ(msgs, (std::vector<UINT>{WM_SETCURSOR, WM_MOUSEMOVE, WM_RBUTTONDOWN, WM_MOUSEWHEEL, WM_MOUSEWHEEL,
                                       WM_RBUTTONUP}));
    auto setc = Only(WM_SETCURSOR, WM_SETCURSOR);
    EXPECT_EQ(LOWORD(setc[0].lParam), HTCLIENT);
    auto move = Only(WM_MOUSEMOVE, WM_MOUSEMOVE);
    EXPECT_EQ(move[0].lParam, MAKELPARAM(5, 7));
    auto down = Only(WM_RBUTTONDOWN, WM_RBUTTONDOWN);
    EXPECT_EQ(down[0].lParam, MAKELPARAM(6, 8));
    EXPECT_EQ(down[0].wParam & MK_RBUTTON, static_cast<WPARAM>(MK_RBUTTON));
    auto wheel = Only(WM_MOUSEWHEEL, WM_MOUSEWHEEL);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel[0].wParam), -240);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel[1].wParam), -120);

    POINT p;
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 16); // client origin (10, 20) plus the last pointer event
    EXPECT_EQ(p.y, 28);
    LONG dx, dy, dz;
    VrnTakeMouseMotion(&dx, &dy, &dz);
    EXPECT_EQ(dx, 3);
    EXPECT_EQ(dy, -2);
    EXPECT_EQ(dz, -360);
    VrnTakeMouseMotion(&dx, &dy, &dz);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dz, 0);
    EXPECT_EQ(VrnMouseButtons(), 0u);
}

TEST_F(WindowTest, ScaledWindowReportsThePointerInDrawingPixels)
{
    g_bPassToDefault = false;
    SDL_SetWindowSize(VrnGetSdlWindow(m_hWnd), 1280, 960);
    Drain();
    VrnSetLogicalClientSize(m_hWnd, 640, 480);
    g_log.clear();
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SdlId();
    e.motion.x = 201;
    e.motion.y = 99;
    SDL_PushEvent(&e);
    Drain();
    auto move = Only(WM_MOUSEMOVE, WM_MOUSEMOVE);
    ASSERT_EQ(move.size(), 1u);
    EXPECT_EQ(move[0].lParam, MAKELPARAM(100, 49));
    POINT p, origin{0, 0};
    GetCursorPos(&p);
    ClientToScreen(m_hWnd, &origin);
    EXPECT_EQ(p.x - origin.x, 100);
    EXPECT_EQ(p.y - origin.y, 49);
    VrnSetLogicalClientSize(m_hWnd, 0, 0);
    SDL_PushEvent(&e);
    Drain();
    EXPECT_EQ(Only(WM_MOUSEMOVE, WM_MOUSEMOVE).back().lParam, MAKELPARAM(201, 99));
}

TEST_F(WindowTest, CursorVisibilityCountsAndNullCursor)
{
    SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)));
    EXPECT_TRUE(VrnIsSystemCursorShown());
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_FALSE(VrnIsSystemCursorShown());
    EXPECT_EQ(ShowCursor(TRUE), 0);
    EXPECT_TRUE(VrnIsSystemCursorShown());
    SetCursor(nullptr);
    EXPECT_FALSE(VrnIsSystemCursorShown());
    SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)));
    SetCursorPos(40, 30);
    POINT p;
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 40);
    EXPECT_EQ(p.y, 30);
}

TEST_F(WindowTest, WorkAreaAndClassRules)
{
    RECT wa{0, 32, 1920, 1080};
    VrnSetWorkAreaOverride(&wa);
    RECT got{};
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &got, 0));
    EXPECT_EQ(got.top, 32);
    EXPECT_EQ(got.right, 1920);
    VrnSetWorkAreaOverride(nullptr);
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &got, 0));
    EXPECT_GT(got.right, got.left);

    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "testclass"; // class names ignore case
    EXPECT_EQ(RegisterClassA(&wc), 0);
    EXPECT_FALSE(UnregisterClassA("TestClass", nullptr)); // still in use
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(VrnFindLocalWindow("TESTCLASS", "Test"), m_hWnd);
    EXPECT_EQ(VrnFindLocalWindow("TestClass", "Other"), nullptr);
}

} // namespace
