/*
 * Feeds made-up SDL events to the window layer and checks the Windows messages, geometry and input
 * state that come out. WindowTest gives each test a fresh popup window on the offscreen driver.
 * Tests push SDL events, Drain pumps them through PeekMessageA and DispatchMessageA, RecordingProc
 * appends what arrives to g_log, and Only picks a range of messages out of it. The log and
 * g_bPassToDefault are globals shared by the tests, so SetUp resets them once the messages from
 * creating the window are gone.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/input_script.h"
#include "win_window.h"

namespace {

struct SRecorded {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<SRecorded> g_log;
// When false, RecordingProc answers 0 and default processing never acts, so a WM_CLOSE, for
// example, is logged but doesn't destroy the window.
bool g_bPassToDefault = true;

LRESULT CALLBACK RecordingProc(HWND h, UINT msg, WPARAM w, LPARAM l)
{
    // Logged before it is passed on. Default processing may send further messages from inside the
    // call, and these then land after the one that caused them.
    g_log.push_back({msg, w, l});
    return g_bPassToDefault ? DefWindowProcA(h, msg, w, l) : 0;
}

class WindowTest : public ::testing::Test {
protected:
    // Runs once, before the first window of the suite exists. The 0 keeps a driver that was
    // already chosen in the environment.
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
        // Asks for room for a menu that the window never gets. The 19 added pixels end up in the
        // client area, which is therefore 640 x 499 at the start of each test.
        AdjustWindowRect(&r, WS_POPUP | WS_VISIBLE, TRUE);
        m_hWnd = CreateWindowExA(WS_EX_APPWINDOW, "TestClass", "Test", WS_POPUP | WS_VISIBLE, 0, 0, r.right - r.left,
                                 r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_hWnd, nullptr);
        SetActiveWindow(m_hWnd);
        // Creating and activating the window produces messages of its own. They are pumped first
        // and the log cleared after that, so a test sees just what it caused.
        Drain();
        g_log.clear();
        g_bPassToDefault = true;
        VrnResetInputState();
    }

    void TearDown() override
    {
        // A test may have destroyed the window itself, as the Alt+F4 one does. The window has to
        // go before its class, because a class in use can't be unregistered; the queue is emptied
        // last so nothing reaches the next test.
        if (IsWindow(m_hWnd))
            DestroyWindow(m_hWnd);
        UnregisterClassA("TestClass", nullptr);
        VrnClearMessageQueue();
    }

    // Events pushed by the tests carry this id, which ties them to the window under test.
    uint32_t SdlId() const { return SDL_GetWindowID(VrnGetSdlWindow(m_hWnd)); }

    // Pumps until the queue is empty. Tests call it after pushing events and before looking at the
    // log.
    void Drain()
    {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
    }

    // Fills in the scan code but leaves the key symbol at zero, so the expected virtual keys have
    // to come from the scan code. The event waits in SDL's queue until Drain.
    void Key(SDL_Scancode sc, bool down)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = SdlId();
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = sc;
        SDL_PushEvent(&e);
    }

    // Both ends are included and the order of arrival is kept.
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
    // A plain popup gets no frame. The framed styles add 3 pixels at the sides and bottom and 22
    // at the top, 3 of frame plus 19 of caption; a menu adds another 19, which makes 41. WS_BORDER
    // alone adds 1 all round.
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
    // GetMenu returns null here, so no menu height is added and the client area comes out at 480
    // instead of the initial 499. The outer size is 646 x 505.
    AdjustWindowRectEx(&r, 0x90CA0000u, GetMenu(m_hWnd) != nullptr, WS_EX_APPWINDOW);
    // Drops whatever the style change logged, so the counts below belong to SetWindowPos.
    g_log.clear();
    ASSERT_TRUE(SetWindowPos(m_hWnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER));
    GetClientRect(m_hWnd, &rc);
    EXPECT_EQ(rc.right, 640);
    EXPECT_EQ(rc.bottom, 480);
    ASSERT_EQ(Only(WM_SIZE, WM_SIZE).size(), 1u);
    // WM_SIZE carries the client size, not the outer one.
    EXPECT_EQ(Only(WM_SIZE, WM_SIZE)[0].lParam, MAKELPARAM(640, 480));
    EXPECT_TRUE(Only(WM_MOVE, WM_MOVE).empty());

    g_log.clear();
    // Moves the outer corner to (100, 50). The client area starts 3 pixels further right and 22
    // further down, at (103, 72), and that is the point WM_MOVE reports.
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
    // The events of a case are pushed in order and the message of the last one is compared. altBit
    // is separate from msg because Ctrl+Alt+X sets the Alt bit and still arrives as a plain
    // WM_KEYDOWN, while F10 is a system key without the bit.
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
        // A case may leave keys held. Without the reset, an Alt from one case would turn the next
        // key into a system key.
        VrnResetInputState();
        g_log.clear();
        for (const auto& [sc, down] : c.events)
            Key(sc, down);
        Drain();
        // The range also covers WM_CHAR and its relatives, so the count check fails if a character
        // message slips in between.
        auto keys = Only(WM_KEYDOWN, WM_SYSKEYUP);
        ASSERT_EQ(keys.size(), c.events.size()) << c.what;
        const auto& last = keys.back();
        EXPECT_EQ(last.msg, c.msg) << c.what;
        EXPECT_EQ(last.wParam, c.vk) << c.what;
        // Layout of lParam: the scan code in bits 16 to 23, the extended flag in bit 24, Alt in
        // bit 29 and, for a release, bit 31.
        DWORD lp = static_cast<DWORD>(last.lParam);
        EXPECT_EQ((lp >> 16) & 0xFF, c.scan & 0x7Fu) << c.what;
        EXPECT_EQ(((lp >> 24) & 1) != 0, c.extended) << c.what;
        EXPECT_EQ(((lp >> 29) & 1) != 0, c.altBit) << c.what;
        EXPECT_EQ((lp >> 31) != 0, c.msg == WM_KEYUP || c.msg == WM_SYSKEYUP) << c.what;
    }
}

// Needs default processing, which SetUp leaves on: the system key becomes WM_SYSCOMMAND, that
// becomes WM_CLOSE, and that destroys the window.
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
    // With default processing on, WM_CLOSE would destroy the window; held back, the number of
    // close messages can be counted.
    g_bPassToDefault = false;
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    e.window.windowID = SdlId();
    SDL_PushEvent(&e);
    // SDL follows the closing of its last window with a quit event. The pair has to reach the
    // program as a single WM_CLOSE.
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
    // Left Shift sets both its own key and the general VK_SHIFT, while the right one stays up.
    EXPECT_NE(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0);
    EXPECT_NE(GetAsyncKeyState(VK_LSHIFT) & 0x8000, 0);
    EXPECT_EQ(GetAsyncKeyState(VK_RSHIFT), 0);
    EXPECT_NE(GetAsyncKeyState(VK_UP) & 0x8000, 0);
    // This table is indexed by scan code, with 0x80 added for extended keys: Up is 0x48 + 0x80 =
    // 0xC8. A held key reads 0x80.
    EXPECT_EQ(VrnKeyStateByScanCode()[0xC8], 0x80);
    EXPECT_EQ(VrnKeyStateByScanCode()[0x2A], 0x80);

    // The mapping loses the extended flag, so Up and keypad 8 both give 0x48. That is why the
    // keybd_event call below passes KEYEVENTF_EXTENDEDKEY to reach the arrow key.
    EXPECT_EQ(MapVirtualKeyA(VK_UP, MAPVK_VK_TO_VSC), 0x48u);
    EXPECT_EQ(MapVirtualKeyA(VK_NUMPAD8, MAPVK_VK_TO_VSC), 0x48u);
    EXPECT_EQ(MapVirtualKeyA(VK_SHIFT, MAPVK_VK_TO_VSC), 0x2Au);
    EXPECT_EQ(MapVirtualKeyA(0x2C, MAPVK_VSC_TO_VK), static_cast<UINT>('Z'));

    // A synthesised key-up of Up (the extended key) releases it.
    keybd_event(VK_UP, static_cast<BYTE>(MapVirtualKeyA(VK_UP, 0)), KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP, 0);
    // Checked without a Drain: the synthesised release changes the key state at once.
    EXPECT_EQ(GetAsyncKeyState(VK_UP), 0);
    EXPECT_EQ(VrnKeyStateByScanCode()[0xC8], 0);

    // Losing the focus forgets held keys; they would never be released.
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    e.window.windowID = SdlId();
    SDL_PushEvent(&e);
    Drain();
    // Shift was pressed at the start of the test and no release was ever pushed.
    EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0);
}

TEST_F(WindowTest, FocusChangesBecomeActivateApp)
{
    g_bPassToDefault = false;
    // The order matters. SetUp leaves the window active, so losing the focus is a change, gaining
    // it is another, and gaining it again is none; -1 stands for no message expected.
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
    // The popup style has no frame, so the client area starts exactly at (10, 20).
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
    // SDL_PushEvent copies the event, so the same variable can be altered and pushed again.
    w.wheel.y = 1;
    // A flipped wheel reports the opposite sign, so +1 here counts as one notch down.
    w.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    SDL_PushEvent(&w);
    b.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&b);
    Drain();

    std::vector<UINT> msgs;
    // WM_SETCURSOR lies outside the range of mouse message numbers and has to be named separately.
    for (const auto& r : g_log)
        if (r.msg == WM_SETCURSOR || (r.msg >= WM_MOUSEMOVE && r.msg <= WM_MOUSEWHEEL))
            msgs.push_back(r.msg);
    // WM_SETCURSOR comes ahead of the move, so the program can choose its cursor first. The button
    // and wheel events add none.
    EXPECT_EQ(msgs, (std::vector<UINT>{WM_SETCURSOR, WM_MOUSEMOVE, WM_RBUTTONDOWN, WM_MOUSEWHEEL, WM_MOUSEWHEEL,
                                       WM_RBUTTONUP}));
    auto setc = Only(WM_SETCURSOR, WM_SETCURSOR);
    EXPECT_EQ(LOWORD(setc[0].lParam), HTCLIENT);
    auto move = Only(WM_MOUSEMOVE, WM_MOUSEMOVE);
    EXPECT_EQ(move[0].lParam, MAKELPARAM(5, 7));
    auto down = Only(WM_RBUTTONDOWN, WM_RBUTTONDOWN);
    EXPECT_EQ(down[0].lParam, MAKELPARAM(6, 8));
    // Masked, because wParam can hold flags for other buttons and keys as well.
    EXPECT_EQ(down[0].wParam & MK_RBUTTON, static_cast<WPARAM>(MK_RBUTTON));
    auto wheel = Only(WM_MOUSEWHEEL, WM_MOUSEWHEEL);
    // One notch is 120: -2 gives -240, and the flipped +1 gives -120.
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel[0].wParam), -240);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel[1].wParam), -120);

    POINT p;
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 16); // client origin (10, 20) plus the last pointer event
    EXPECT_EQ(p.y, 28);
    LONG dx, dy, dz;
    // dx and dy come from the relative fields of the motion event, not from the position; dz sums
    // both wheel steps, -240 - 120 = -360. Taking the values resets them, so the second call
    // returns zeros.
    VrnTakeMouseMotion(&dx, &dy, &dz);
    EXPECT_EQ(dx, 3);
    EXPECT_EQ(dy, -2);
    EXPECT_EQ(dz, -360);
    VrnTakeMouseMotion(&dx, &dy, &dz);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dz, 0);
    EXPECT_EQ(VrnMouseButtons(), 0u);
}

TEST(FitPicture, ScalesToFitKeepingTheShapeCentred)
{
    // The smaller of the two scales wins. For 640 x 480 in 1000 x 600 that is 600 / 480 = 1.25, so
    // the picture is 800 wide with (1000 - 800) / 2 = 100 on either side. At a width of 1001 the
    // odd pixel goes to the right bar.
    struct Case {
        int outW, outH, picW, picH;
        RECT want;
    } cases[] = {
        {640, 480, 640, 480, {0, 0, 640, 480}},
        {1280, 960, 640, 480, {0, 0, 1280, 960}},
        {1000, 600, 640, 480, {100, 0, 900, 600}},   // bars left and right
        {1280, 1024, 800, 600, {0, 32, 1280, 992}},  // bars above and below
        {1001, 600, 640, 480, {100, 0, 900, 600}},
        {0, 600, 640, 480, {0, 0, 0, 600}},          // nothing to fit into
    };
    for (const auto& c : cases) {
        const RECT r = VrnFitPicture(c.outW, c.outH, c.picW, c.picH);
        EXPECT_EQ(r.left, c.want.left) << c.outW << "x" << c.outH;
        EXPECT_EQ(r.top, c.want.top) << c.outW << "x" << c.outH;
        EXPECT_EQ(r.right, c.want.right) << c.outW << "x" << c.outH;
        EXPECT_EQ(r.bottom, c.want.bottom) << c.outW << "x" << c.outH;
    }
}

// The one mapping between the window's pixels and the pixels the program
// draws at: pointer events, GetCursorPos, SetCursorPos (a real SDL warp
// read back) and the input script's points agree with it at every size.
TEST_F(WindowTest, PointerLandsWhereThePictureShowsAtEverySize)
{
    struct SPoint {
        int winX, winY;        // SDL window pixels
        int clientX, clientY;  // what the program sees
    };
    // At 1000 x 600 the picture starts at x = 100 with scale 1.25, so window point (500, 300) is
    // client point (400 / 1.25, 300 / 1.25) = (320, 240). A point in a bar is held to the nearest
    // edge: x = 99 gives 0 and x = 950 gives 639. The script point maps to the middle of its
    // scaled pixel: at scale 2, 520 becomes 520.5 x 2 = 1041.
    struct Case {
        const char* name;
        int winW, winH;        // the SDL window (full screen: the desktop)
        int drawW, drawH;      // the program's size; 0 = none
        bool bFullScreen;
        std::vector<SPoint> points;
        SPoint script;         // the input script's point (520, 348) of the 640 x 480 screen
    } cases[] = {
        {"no size of its own", 640, 480, 0, 0, false, {{201, 99, 201, 99}, {639, 479, 639, 479}}, {520, 348, 520, 348}},
        {"1280 x 960 drawn at 640 x 480", 1280, 960, 640, 480, false,
         {{201, 99, 100, 49}, {0, 0, 0, 0}, {1279, 959, 639, 479}}, {1041, 697, 520, 348}},
        {"a window resized to 1000 x 600: bars left and right", 1000, 600, 640, 480, false,
         {{100, 0, 0, 0}, {500, 300, 320, 240}, {899, 599, 639, 479}, {99, 300, 0, 240}, {950, 10, 639, 8}},
         {750, 435, 520, 348}},
        {"a picture larger than its window", 1000, 750, 1280, 960, false,
         {{0, 0, 0, 0}, {500, 375, 640, 480}, {999, 749, 1279, 959}}, {812, 544, 1040, 696}},
        {"800 x 600 full screen on 1280 x 1024: bars above and below", 1280, 1024, 800, 600, true,
         {{0, 32, 0, 0}, {640, 512, 400, 300}, {1279, 991, 799, 599}, {10, 5, 6, 0}, {10, 1020, 6, 599}},
         {1040, 728, 650, 435}},
    };
    g_bPassToDefault = false;
    // Sets the size that full screen takes, which the last case expects as its window size.
    setenv("VRN_DESKTOP_SIZE", "1280x1024", 1);
    SDL_Window* sdl = VrnGetSdlWindow(m_hWnd);
    // The client size to compare with at the very end, after the window has been through all the
    // cases.
    const RECT before = [&] {
        RECT r;
        GetClientRect(m_hWnd, &r);
        return r;
    }();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.bFullScreen)
            VrnShowFullScreen(sdl, true);
        else
            SDL_SetWindowSize(sdl, c.winW, c.winH);
        // Sets the size the program draws at, without changing the SDL window; 0 x 0 means it has
        // none of its own.
        VrnSetLogicalClientSize(m_hWnd, c.drawW, c.drawH);
        Drain();
        int w = 0, h = 0;
        SDL_GetWindowSize(sdl, &w, &h);
        // Fatal, because the points below hold for exactly this window size.
        ASSERT_EQ(w, c.winW);
        ASSERT_EQ(h, c.winH);
        POINT origin{0, 0};
        // GetCursorPos and SetCursorPos work in screen coordinates, so the client origin is taken
        // off or added around them.
        ClientToScreen(m_hWnd, &origin);
        if (c.bFullScreen) {
            EXPECT_EQ(origin.x, 0) << "the display the program asked for";
            EXPECT_EQ(origin.y, 0);
            RECT rc;
            GetClientRect(m_hWnd, &rc);
            EXPECT_EQ(rc.right, c.drawW);
            EXPECT_EQ(rc.bottom, c.drawH);
        }
        for (const SPoint& pt : c.points) {
            SCOPED_TRACE(testing::Message() << "window point " << pt.winX << "," << pt.winY);
            g_log.clear();
            SDL_Event e{};
            e.type = SDL_MOUSEMOTION;
            e.motion.windowID = SdlId();
            e.motion.x = pt.winX;
            e.motion.y = pt.winY;
            SDL_PushEvent(&e);
            Drain();
            auto move = Only(WM_MOUSEMOVE, WM_MOUSEMOVE);
            // One motion event must give exactly one WM_MOUSEMOVE, otherwise the index below could
            // pick the wrong one.
            ASSERT_EQ(move.size(), 1u);
            EXPECT_EQ(move[0].lParam, MAKELPARAM(pt.clientX, pt.clientY));
            POINT p;
            GetCursorPos(&p);
            EXPECT_EQ(p.x - origin.x, pt.clientX);
            EXPECT_EQ(p.y - origin.y, pt.clientY);
            // Warped back to the same client pixel, through SDL.
            SetCursorPos(origin.x + pt.clientX, origin.y + pt.clientY);
            // Lets the motion caused by the warp come back through the event queue before the
            // position is read.
            Drain();
            GetCursorPos(&p);
            EXPECT_EQ(p.x - origin.x, pt.clientX) << "after the warp";
            EXPECT_EQ(p.y - origin.y, pt.clientY) << "after the warp";
        }
        int sx = 0, sy = 0;
        uint32_t id = 0;
        // Script points are given on a 640 x 480 screen whatever the program draws at. For the
        // 1280 x 960 picture, (520, 348) is therefore client point (1040, 696), and in its 1000 x
        // 750 window that is (812, 544).
        ASSERT_TRUE(VrnScreenPointToSdl(520, 348, &sx, &sy, &id));
        EXPECT_EQ(sx, c.script.winX);
        EXPECT_EQ(sy, c.script.winY);
        EXPECT_EQ(id, SdlId());
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.windowID = id;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = sx;
        e.button.y = sy;
        g_log.clear();
        SDL_PushEvent(&e);
        Drain();
        auto down = Only(WM_LBUTTONDOWN, WM_LBUTTONDOWN);
        ASSERT_EQ(down.size(), 1u);
        EXPECT_EQ(down[0].lParam, MAKELPARAM(c.script.clientX, c.script.clientY)) << "the script's click";
        // Only the press was pushed, so the left button would still be held in the next case.
        VrnResetInputState();
        if (c.bFullScreen)
            VrnShowFullScreen(sdl, false);
    }
    unsetenv("VRN_DESKTOP_SIZE");
    // Back in a window it takes its own place and size again.
    VrnSetLogicalClientSize(m_hWnd, 0, 0);
    // 499 is the height SetUp gave the window: 480 plus the 19 for the menu.
    SetWindowPos(m_hWnd, nullptr, 0, 0, 640, 499, SWP_NOMOVE | SWP_NOZORDER);
    Drain();
    RECT after;
    GetClientRect(m_hWnd, &after);
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(after.bottom, before.bottom);
}

TEST_F(WindowTest, FullScreenKeepsTheWindowsPlaceAndSizeToGoBackTo)
{
    setenv("VRN_DESKTOP_SIZE", "1280x720", 1);
    // The framed style goes on first, so the outer 806 x 625 leaves a client area of 800 x 600 (6
    // off the width, 22 + 3 off the height).
    SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(0x90CA0000u));
    SetWindowPos(m_hWnd, nullptr, 40, 50, 806, 625, SWP_NOZORDER);
    Drain();
    RECT outer;
    GetWindowRect(m_hWnd, &outer);
    SDL_Window* sdl = VrnGetSdlWindow(m_hWnd);
    VrnSetLogicalClientSize(m_hWnd, 800, 600);
    VrnShowFullScreen(sdl, true);
    Drain();
    int w = 0, h = 0;
    SDL_GetWindowSize(sdl, &w, &h);
    // Full screen, the SDL window covers the desktop while GetClientRect still reports the 800 x
    // 600 the program draws at.
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    RECT rc;
    GetClientRect(m_hWnd, &rc);
    EXPECT_EQ(rc.right, 800);
    EXPECT_EQ(rc.bottom, 600);
    // The window layer's own resizing is refused while full screen.
    EXPECT_FALSE(VrnResizeFocusedWindow(640, 480));
    VrnShowFullScreen(sdl, false);
    Drain();
    RECT back;
    // The outer rectangle must match the one from before full screen, position included.
    GetWindowRect(m_hWnd, &back);
    EXPECT_EQ(back.left, outer.left);
    EXPECT_EQ(back.top, outer.top);
    EXPECT_EQ(back.right, outer.right);
    EXPECT_EQ(back.bottom, outer.bottom);
    SDL_GetWindowSize(sdl, &w, &h);
    // In a window the SDL size is the client area without the frame, hence 800 x 600 and not 806 x
    // 625.
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    // The user resizes it (the offscreen driver has no frame to drag, nor
    // the resizable flag to show).
    ASSERT_TRUE(VrnResizeFocusedWindow(1000, 600));
    Drain();
    // In a window the client area follows the resize even though the drawing size is still 800 x
    // 600; full screen it reported the drawing size.
    GetClientRect(m_hWnd, &rc);
    EXPECT_EQ(rc.right, 1000);
    EXPECT_EQ(rc.bottom, 600);
    VrnSetLogicalClientSize(m_hWnd, 0, 0);
    unsetenv("VRN_DESKTOP_SIZE");
}

TEST_F(WindowTest, CursorVisibilityCountsAndNullCursor)
{
    SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)));
    EXPECT_TRUE(VrnIsSystemCursorShown());
    // ShowCursor returns a running count. It goes from 0 to -1 and back, and the cursor shows
    // while the count isn't negative.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_FALSE(VrnIsSystemCursorShown());
    EXPECT_EQ(ShowCursor(TRUE), 0);
    EXPECT_TRUE(VrnIsSystemCursorShown());
    // A null cursor hides the pointer even though the count is back at 0.
    SetCursor(nullptr);
    EXPECT_FALSE(VrnIsSystemCursorShown());
    SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)));
    SetCursorPos(40, 30);
    POINT p;
    // Read back without a Drain: the new position holds as soon as SetCursorPos returns.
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
    // Null removes the override. The real area depends on the display, so the check below asks
    // just for a width above zero.
    VrnSetWorkAreaOverride(nullptr);
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &got, 0));
    EXPECT_GT(got.right, got.left);

    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "testclass"; // class names ignore case
    // Returns 0 because "TestClass" is already registered by SetUp and differs only in case.
    EXPECT_EQ(RegisterClassA(&wc), 0);
    // Refused while m_hWnd exists, so the class is still there for TearDown to remove once the
    // window is gone.
    EXPECT_FALSE(UnregisterClassA("TestClass", nullptr)); // still in use
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    // The class is matched without regard to case, but a matching class isn't enough when the
    // title differs.
    EXPECT_EQ(VrnFindLocalWindow("TESTCLASS", "Test"), m_hWnd);
    EXPECT_EQ(VrnFindLocalWindow("TestClass", "Other"), nullptr);
}

} // namespace
