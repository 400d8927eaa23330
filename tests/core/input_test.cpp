/*
 * Tests input from raw devices up to the 32-bit key word that ReadInput returns. The repeat tests
 * feed words to FilterKeyRepeat under a driven clock, the unit tests set globals, hooks and
 * simulated keys directly, and the device tests push SDL events at a real window and read them
 * through DirectInput. Settings in g_Config take effect on the keyboard only after
 * ApplyKeyBindings. Since nearly all of this is global state, the fixtures reset it before and
 * after their tests.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "testkit/virtual_pad.h"
#include "core/app_state.h"
#include "core/input.h"
#include "core/main_window.h"
#include "core/mouse_cursor.h"
#include "core/settings.h"
#include "testkit/log_capture.h"
#include "win_base.h"
#include "win_window.h"

namespace {

// Virtual-key codes, one per function, in the same order as the hex digits after Keyboard= in the
// settings file. Byte 4 feeds row 17 of g_KeyBind and byte 5 feeds row 18.
const BYTE kDefaultKeyboard[15] = {0x20, 0x11, 0x1B, 0x41, 0x58, 0x5A, 0x26, 0x28, 0x25, 0x27, 0x42, 0x43, 0x4D, 0x10, 0x56};
// Indexed by function, with the pad's button number as the value. Entry 0 holds 1, so button 1
// gives the confirm bits 0x60; a button that is not listed, such as 11, gives nothing.
const BYTE kDefaultGamePad[10] = {1, 2, 4, 7, 6, 0, 3, 5, 8, 9};

// Clearing the whole structure first leaves the mouse, keyboard and pad device flags off, so a
// test that wants DirectInput or the pad must switch them on itself.
void DefaultControlSettings()
{
    std::memset(&g_Config, 0, sizeof(g_Config));
    std::memcpy(g_Config.byKeyboard, kDefaultKeyboard, sizeof(kDefaultKeyboard));
    std::memcpy(g_Config.byGamePad, kDefaultGamePad, sizeof(kDefaultGamePad));
    g_Config.byMouse[0] = 1;
    g_Config.byMouse[1] = 2;
    g_Config.byPadSensitivity = 60;
    g_Config.bUseWheel = 1;
}

// ---- key repeat under driven time ----

struct RepeatTest : ::testing::Test {
    // The clock must be under manual control before the first FilterKeyRepeat call, because the
    // filter compares clock readings. A zeroed state means that no key is held.
    void SetUp() override
    {
        VrnClockSetManual(true);
        std::memset(&m_state, 0, sizeof(m_state));
    }
    void TearDown() override { VrnClockSetManual(false); }

    // Feeds the word every step (33 ms apart) and returns the trigger words.
    std::vector<DWORD> Run(DWORD word, int steps, DWORD stepMs = 33)
    {
        std::vector<DWORD> out;
        for (int i = 0; i < steps; ++i) {
            // Time moves between steps and not before the first, so step i lies i * 33 ms after
            // the press and 40 steps end at 1287 ms.
            if (i)
                VrnClockAdvanceUs(stepMs * 1000ull);
            out.push_back(FilterKeyRepeat(word, &m_state));
        }
        return out;
    }
    // Gives the indexes of the steps in which the bit got through, which turns a run into a list
    // of firing times.
    static std::vector<int> Steps(const std::vector<DWORD>& words, DWORD bit)
    {
        std::vector<int> v;
        for (size_t i = 0; i < words.size(); ++i)
            if (words[i] & bit)
                v.push_back(static_cast<int>(i));
        return v;
    }
    SKeyRepeat m_state;
};

TEST_F(RepeatTest, DelaysThenRepeatsEveryFiftyMilliseconds)
{
    // One button can set two bits with different rules. Confirm by mouse is 0x28000000: 0x20000000
    // fires once per press, while 0x08000000 repeats after a second. After a repeat, one step (33
    // ms) is short of 50 ms and two steps (66 ms) are past it, hence every second step.
    struct Case {
        const char* what;
        DWORD word;
        DWORD bit;
        std::vector<int> steps; // over 40 steps of 33 ms
    } cases[] = {
        // 500 ms: step 16 (528 ms) is the first at or past the delay, then every second step.
        {"down", 0x2, 0x2, {0, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38}},
        {"page up", 0x1000, 0x1000, {0, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38}},
        // 1000 ms: step 31 (1023 ms).
        {"enter", 0x40, 0x40, {0, 31, 33, 35, 37, 39}},
        {"mouse confirm edge", 0x28000000, 0x20000000, {0}},
        {"mouse confirm repeating", 0x28000000, 0x08000000, {0, 31, 33, 35, 37, 39}},
        {"mouse cancel edge", 0x14000000, 0x10000000, {0}},
    };
    for (const auto& c : cases) {
        // The clock is not set back between cases. That does no harm because the delays count from
        // the press, and a cleared state makes step 0 a new press.
        std::memset(&m_state, 0, sizeof(m_state));
        EXPECT_EQ(Steps(Run(c.word, 40), c.bit), c.steps) << c.what;
    }
}

TEST_F(RepeatTest, UnfilteredBitsPassOnEveryStep)
{
    // These bits have neither a delay nor a repeat interval, so a held one appears in all ten
    // steps. The two wheel bits, 0x40000000 and 0x80000000, are among them.
    for (DWORD bit : {0x4000u, 0x8000u, 0x10000u, 0x800000u, 0x40000000u, 0x80000000u}) {
        std::memset(&m_state, 0, sizeof(m_state));
        auto words = Run(bit, 10);
        EXPECT_EQ(Steps(words, bit).size(), 10u) << std::hex << bit;
    }
}

TEST_F(RepeatTest, ReleaseRestartsThePress)
{
    Run(0x2, 3);
    // One word without the bit is enough to end the press. The clock does not move during the next
    // two calls, so the first passes only because it counts as a new press.
    EXPECT_EQ(FilterKeyRepeat(0, &m_state), 0u);
    EXPECT_EQ(FilterKeyRepeat(0x2, &m_state), 0x2u); // a new press passes at once
    EXPECT_EQ(FilterKeyRepeat(0x2, &m_state), 0u);
}

TEST_F(RepeatTest, ResetKeyRepeatLetsHeldRepeatingKeysResumeButNotEdges)
{
    g_WindowMouse.nLeftHeld = 1;
    g_WindowMouse.nRightHeld = 1;
    Run(0x28000002, 3);
    // ResetKeyRepeat works on the global state while Run uses the fixture's own, so the state is
    // copied over before the call and back after it.
    std::memcpy(&g_KeyRepeat, &m_state, sizeof(m_state));
    ResetKeyRepeat();
    EXPECT_EQ(g_WindowMouse.nLeftHeld, 0);
    EXPECT_EQ(g_WindowMouse.nRightHeld, 0);
    std::memcpy(&m_state, &g_KeyRepeat, sizeof(m_state));
    auto words = Run(0x28000002, 6);
    // The keys are still held, yet they fire at step 0 and then every second step: after the reset
    // a held repeating key does not wait out its first delay again.
    EXPECT_EQ(Steps(words, 0x2), (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(Steps(words, 0x08000000), (std::vector<int>{0, 2, 4}));
    EXPECT_TRUE(Steps(words, 0x20000000).empty()); // edge stays silent until released
    FilterKeyRepeat(0, &m_state);
    EXPECT_EQ(FilterKeyRepeat(0x28000000, &m_state) & 0x20000000, 0x20000000u);
}

TEST_F(RepeatTest, SuppressedClickCountsOnlyAfterTheDelay)
{
    std::memset(&g_KeyRepeat, 0, sizeof(g_KeyRepeat));
    SuppressMouseClick();
    std::memcpy(&m_state, &g_KeyRepeat, sizeof(m_state));
    auto words = Run(0x28000000, 40);
    // The edge bit still passes at step 0. What the suppression holds back is the repeating bit,
    // which would normally fire at step 0 too and now first appears at step 31 (1023 ms).
    EXPECT_EQ(Steps(words, 0x20000000), (std::vector<int>{0}));
    EXPECT_EQ(Steps(words, 0x08000000), (std::vector<int>{31, 33, 35, 37, 39}));
    // Released, the marker is gone and the next click counts at once.
    std::memset(&g_KeyRepeat, 0, sizeof(g_KeyRepeat));
    SuppressMouseClick();
    std::memcpy(&m_state, &g_KeyRepeat, sizeof(m_state));
    FilterKeyRepeat(0, &m_state);
    EXPECT_EQ(FilterKeyRepeat(0x28000000, &m_state), 0x28000000u);
}

// ---- tables and small queries ----

struct InputUnit : ::testing::Test {
    void SetUp() override
    {
        // The reset also returns g_KeyBind to its built-in rows, which the key binding test reads
        // before it applies the settings.
        ResetInputState();
        DefaultControlSettings();
        g_bActiveApp = 1;
    }
    void TearDown() override
    {
        ResetInputState();
        // The hooks point to functions of single tests and would otherwise keep answering in the
        // tests that follow.
        SetMouseZoneHook(nullptr);
        SetShortcutItemHooks(nullptr, nullptr, nullptr);
        VrnResetInputState();
        g_bActiveApp = 1;
    }
};

TEST_F(InputUnit, DefaultKeyboardSettingsSwapXAndZ)
{
    EXPECT_EQ(g_KeyBind[17].nScanCode, 0x2C); // built in: Z
    EXPECT_EQ(g_KeyBind[17].dwBits, 0x400u);
    // Each row takes its virtual key from the settings and looks up the scan code in g_byVkToScan.
    // Row 17 gets 0x58 from byte 4 and so changes from scan code 0x2C to 0x2D.
    ApplyKeyBindings();
    EXPECT_EQ(g_KeyBind[17].nVirtualKey, 0x58);
    EXPECT_EQ(g_KeyBind[17].nScanCode, 0x2D); // X now gives 0x400
    EXPECT_EQ(g_KeyBind[18].nScanCode, 0x2C); // and Z 0x800
    EXPECT_EQ(g_KeyBind[10].nScanCode, 0x01); // Esc is fixed whatever byte 2 says
    EXPECT_EQ(g_KeyBind[8].nScanCode, 0x2A);
    EXPECT_EQ(g_KeyBind[9].nScanCode, 0x2A);  // both Shift rows follow byte 13
    // A key without a scan code is never seen down on the DirectInput path.
    g_Config.byKeyboard[0] = 0x0A;
    ApplyKeyBindings();
    EXPECT_EQ(g_KeyBind[14].nVirtualKey, 0x0A);
    EXPECT_EQ(g_KeyBind[14].nScanCode, 0);
    EXPECT_EQ(g_byVkToScan[0xE2], 0x2B);
    // The total guards the table as a whole: an entry added or lost by accident changes the count
    // even if no other check reads it.
    int nonZero = 0;
    for (BYTE b : g_byVkToScan)
        nonZero += b != 0;
    EXPECT_EQ(nonZero, 113);
}

TEST_F(InputUnit, ScanKeysCountTheirLeftRightTwin)
{
    // Three pairs count for each other in both directions: 0x1D with 0x9D, 0x2A with 0x36, and
    // 0x38 with 0xB8. 0x1C and 0x9C stay separate. A code outside the key array, such as -1 or
    // 300, reads as not down.
    struct Case {
        int down;
        int asked;
        bool want;
    } cases[] = {{0x1D, 0x9D, true}, {0x9D, 0x1D, true}, {0x2A, 0x36, true}, {0x36, 0x2A, true},
                 {0x38, 0xB8, true}, {0xB8, 0x38, true}, {0x1C, 0x9C, false}, {0x1E, 0x1E, true},
                 {0x1E, -1, false},  {0x1E, 300, false}};
    for (const auto& c : cases) {
        std::memset(g_byKeyboardState, 0, sizeof(g_byKeyboardState));
        g_byKeyboardState[c.down] = 0x80;
        EXPECT_EQ(IsScanKeyDown(c.asked), c.want) << std::hex << c.down << " " << c.asked;
    }
}

TEST_F(InputUnit, PadThresholdFromSensitivity)
{
    // The values follow (100 - s) * 10 with a floor of 0: 60 gives 400 and 99 gives 10, while 150
    // gives 0 and not -500.
    struct Case {
        BYTE s;
        int want;
    } cases[] = {{60, 400}, {0, 1000}, {99, 10}, {100, 0}, {150, 0}, {255, 0}};
    for (const auto& c : cases) {
        g_Config.byPadSensitivity = c.s;
        EXPECT_EQ(GetPadThreshold(), c.want) << int(c.s);
    }
}

TEST_F(InputUnit, QueriesTestTheirMasks)
{
    g_dwKeyTrigger = 0x08000000;
    g_dwKeyHold = 0x200;
    // KEYWORD_TRIGGER makes a query look at g_dwKeyTrigger, whereas another argument is tested as
    // the key word itself. The trigger holds just the mouse's confirm bit, so the general query is
    // true and the keys-only one is false.
    EXPECT_TRUE(IsConfirmPressed(KEYWORD_TRIGGER));
    EXPECT_FALSE(IsConfirmKeyPressed(KEYWORD_TRIGGER));
    EXPECT_TRUE(IsConfirmKeyPressed(0x40));
    EXPECT_TRUE(IsCancelPressed(0x100));
    EXPECT_TRUE(IsMouseCancelPressed(0x04000000));
    // The query looks at the repeating cancel bit 0x04000000; the edge bit 0x10000000 alone is not
    // enough.
    EXPECT_FALSE(IsMouseCancelPressed(0x10000000));
    EXPECT_FALSE(IsCancelKeyPressed());
    EXPECT_TRUE(IsAnyButtonPressed());
    EXPECT_TRUE(IsPlaceNameKeyHeld());
    EXPECT_FALSE(IsPartyKeyPressed());
    g_dwKeyTrigger = 0x2; // directions are not menu buttons
    EXPECT_FALSE(IsAnyButtonPressed());
    // Sets 0x800000, 0x20000, 0x10000 and 0x8000 together. The map query needs nothing else, but
    // the notebook, cooking and item queries also ask their hook, so with the same word the answer
    // changes once hooks are set.
    g_dwKeyTrigger = 0x838000;
    EXPECT_TRUE(IsAreaMapKeyPressed());
    EXPECT_FALSE(IsNotebookKeyPressed()); // no item known
    SetShortcutItemHooks([] { return true; }, [] { return false; }, [] { return true; });
    EXPECT_TRUE(IsNotebookKeyPressed());
    EXPECT_FALSE(IsCookingKeyPressed());
    EXPECT_TRUE(IsItemShortcutKeyPressed());
}

// Not a real window. The zone hook only compares the pointer, so its value merely has to differ
// from null.
CWindow* const kMenu = reinterpret_cast<CWindow*>(0x1000);
int g_nZone = 0;
// Plays the part of the hit test: the menu reports whatever zone the case has set, and another
// window reports -1.
int Zone(CWindow* w, int, int) { return w == kMenu ? g_nZone : -1; }

TEST_F(InputUnit, WindowMessageMouseGivesButtonAndZoneBits)
{
    SetMouseZoneHook(Zone);
    // The expected word is the button bits joined with the zone's bits. The left button gives
    // 0x28000000, and zone 24 adds 0x20. With mouse0 at 2 the buttons trade meanings, but the item
    // bit stays with the left button, giving 0x14000020. Zone 27 cancels a left click altogether
    // and leaves a right click alone.
    struct Case {
        const char* what;
        int left, right, wheel;
        CWindow* window;
        int zone;
        BYTE mouse0;
        DWORD want;
    } cases[] = {
        {"left, no window", 1, 0, 0, nullptr, 0, 1, 0x28000000},
        {"left over an item", 1, 0, 0, kMenu, 24, 1, 0x28000020},
        {"left, zone 26", 1, 0, 0, kMenu, 26, 1, 0x28000000},
        {"scroll up", 1, 0, 0, kMenu, 28, 1, 0x28000001},
        {"scroll up 2", 1, 0, 0, kMenu, 32, 1, 0x28000001},
        {"scroll down", 1, 0, 0, kMenu, 33, 1, 0x28000002},
        {"scroll left", 1, 0, 0, kMenu, 30, 1, 0x28000008},
        {"scroll right", 1, 0, 0, kMenu, 35, 1, 0x28000004},
        {"other zone ignored", 1, 0, 0, kMenu, 27, 1, 0},
        {"right", 0, 1, 0, kMenu, 27, 1, 0x14000000},
        {"both", 1, 1, 0, nullptr, 0, 1, 0x3C000000},
        {"swapped over an item", 1, 0, 0, kMenu, 24, 2, 0x14000020},
        {"swapped right", 0, 1, 0, nullptr, 0, 2, 0x28000000},
        {"wheel away", 0, 0, 1, nullptr, 0, 1, 0x80000000},
        {"wheel toward", 0, 0, -1, nullptr, 0, 1, 0x40000000},
    };
    for (const auto& c : cases) {
        // Set again for each case, because an arrow zone in an earlier case gives a direction, and
        // a direction switches the mouse off.
        g_bMouseActive = true;
        g_WindowMouse.nLeftHeld = c.left;
        g_WindowMouse.nRightHeld = c.right;
        g_WindowMouse.nWheel = c.wheel;
        g_nZone = c.zone;
        // Changing this one byte is enough to swap both buttons; byMouse[1] keeps its default of 2
        // throughout.
        g_Config.byMouse[0] = c.mouse0;
        DWORD got = ReadInput(c.window);
        // Arrow zones give a direction, which hides the pointer.
        EXPECT_EQ(got, c.want) << c.what;
        EXPECT_EQ(g_WindowMouse.nWheel, 0) << c.what; // one wheel message counts once
    }
}

TEST_F(InputUnit, InactiveProgramReadsNothing)
{
    g_WindowMouse.nLeftHeld = 1;
    g_WindowMouse.nWheel = 1;
    keybd_event(VK_SPACE, 0, 0, 0);
    g_bActiveApp = 0;
    // This read still uses up the wheel movement. The next one returns the held button and Space,
    // 0x28000000 + 0x20, without the wheel bit 0x80000000, so scrolling done while inactive does
    // not show up later.
    EXPECT_EQ(ReadInput(nullptr), 0u);
    g_bActiveApp = 1;
    EXPECT_EQ(ReadInput(nullptr), 0x28000020u); // the fallback keyboard sees Space
    keybd_event(VK_SPACE, 0, KEYEVENTF_KEYUP, 0);
}

TEST_F(InputUnit, DirectionsHideThePointerUntilAClickOrMove)
{
    ShowMouseCursor();
    keybd_event(VK_LEFT, 0, 0, 0);
    EXPECT_EQ(ReadInput(nullptr), 0x8u);
    EXPECT_FALSE(g_bMouseActive);
    EXPECT_FALSE(IsMouseCursorVisible());
    keybd_event(VK_LEFT, 0, KEYEVENTF_KEYUP, 0);
    // Releasing the direction key does not bring the pointer back; it stays hidden until the mouse
    // is used, here by the right button.
    EXPECT_EQ(ReadInput(nullptr), 0u);
    EXPECT_FALSE(g_bMouseActive);
    g_WindowMouse.nRightHeld = 1;
    EXPECT_EQ(ReadInput(nullptr), 0x14000000u);
    EXPECT_TRUE(g_bMouseActive);
    EXPECT_TRUE(IsMouseCursorVisible());
}

TEST_F(InputUnit, BindingsComeFromTheSettingsFile)
{
    const char* work = std::getenv("VRN_TEST_WORK");
    // Each value replaces all 15 bytes at once. Moving a function to a new key also frees the old
    // one, so Space gives 0 after byte 0 becomes Q. With 14 bytes the whole value is dropped, and
    // Space and X work again.
    struct Case {
        const char* keyboard;
        BYTE vk;
        DWORD want;
    } cases[] = {
        // Space's function moved to Q and X's function to W.
        {"51111b41575a2628252742434d1056", 'Q', 0x20},
        {"51111b41575a2628252742434d1056", 'W', 0x400},
        {"51111b41575a2628252742434d1056", VK_SPACE, 0},
        {"51111B41575A2628252742434D1056", 'W', 0x400}, // either case of hex digits
        // A value of the wrong length gives the default bindings whole.
        {"51111b41575a2628252742434d10", 'X', 0x400},
        {"51111b41575a2628252742434d10", VK_SPACE, 0x20},
    };
    std::string path = std::string(work ? work : ".") + "/vrn_win3_input.ini";
    for (const auto& c : cases) {
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        // With both DirectInput switches at 0, ReadInput uses the fallback keyboard and the
        // window's mouse state, which keybd_event and g_WindowMouse can drive without a device.
        std::fprintf(f, "[Control]\r\nKeyboardUseDI=0\r\nMouseUseDI=0\r\nUseGamaPad=0\r\nKeyboard=%s\r\n"
                        "Mouse=0201\r\nPadSensitivity=100\r\n", c.keyboard);
        std::fclose(f);
        // Clears what the case before left behind, so its bindings cannot make this case pass.
        ResetInputState();
        LoadConfigFrom(&g_Config, path.c_str());
        ApplyKeyBindings();
        // Shows that the other values of the file are read even when the Keyboard value is
        // refused.
        EXPECT_EQ(GetPadThreshold(), 0);
        keybd_event(c.vk, 0, 0, 0);
        EXPECT_EQ(ReadInput(nullptr), c.want) << c.keyboard << " vk " << int(c.vk);
        keybd_event(c.vk, 0, KEYEVENTF_KEYUP, 0);
        // Mouse=02..: the left button cancels.
        g_WindowMouse.nLeftHeld = 1;
        EXPECT_EQ(ReadInput(nullptr), 0x14000000u);
        g_WindowMouse.nLeftHeld = 0;
    }
}

// ---- devices, from injected SDL events ----

struct InputDevices : ::testing::Test {
    static void SetUpTestSuite()
    {
        // The last argument of 0 keeps a video driver that is already set in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        VrnSetOpenGLWindows(false);
    }
    void SetUp() override
    {
        ResetInputState();
        DefaultControlSettings();
        g_bActiveApp = 1;
        g_bFullScreen = 0;
        // A real window is needed because the injected SDL events carry its window ID. ASSERT
        // stops the test here if there is none.
        ASSERT_TRUE(CreateMainWindow(true));
        VrnResetInputState();
    }
    void TearDown() override
    {
        ResetInputState();
        testkit::DetachVirtualPads(m_pads);
        // The window goes before its class, since Windows does not unregister a class that still
        // has windows, and the next SetUp creates the main window again.
        DestroyWindow(g_hWnd);
        g_hWnd = nullptr;
        UnregisterClassA(g_szWindowClass, nullptr);
        VrnClearMessageQueue();
        SetMouseZoneHook(nullptr);
    }
    SDL_Joystick* AttachPad(const char* name)
    {
        SDL_Joystick* j = testkit::AttachVirtualPad(name);
        // Remembering the pad here lets TearDown detach it even when an ASSERT ends the test
        // early.
        m_pads.push_back(j);
        return j;
    }
    // Only queues the event. The keyboard state changes when Pump has run, so a test calls Pump
    // between Key and ReadInput.
    void Key(SDL_Scancode sc, bool down)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = SDL_GetWindowID(VrnGetSdlWindow(g_hWnd));
        e.key.keysym.scancode = sc;
        SDL_PushEvent(&e);
    }
    void Pump()
    {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
    }
    std::vector<SDL_Joystick*> m_pads;
};

bool Logged(const std::vector<std::string>& entries, const std::string& line)
{
    // Compares whole entries, so the expected text must include the closing "\r\n".
    for (const auto& e : entries)
        if (e == line)
            return true;
    return false;
}

TEST_F(InputDevices, CreationFailuresStopAtTheFailingDevice)
{
    {
        CLogCapture log;
        // This failure applies to one creation only: the next block creates DirectInput without
        // lifting it. The device failure below lasts until it is set back to S_OK.
        VrnDirectInputFailCreate(DIERR_GENERIC);
        EXPECT_FALSE(CreateDirectInput());
        EXPECT_EQ(g_pDirectInput, nullptr);
        EXPECT_TRUE(Logged(log.Entries(), "Create DirectInput failed\r\n"));
    }
    {
        CLogCapture log;
        g_Config.bMouseUseDI = 1;
        g_Config.bKeyboardUseDI = 1;
        VrnDirectInputFailDevice(GUID_SysMouse, DIERR_OUTOFMEMORY);
        EXPECT_FALSE(CreateDirectInput());
        VrnDirectInputFailDevice(GUID_SysMouse, S_OK);
        EXPECT_EQ(g_pMouseDevice, nullptr);
        EXPECT_EQ(g_pKeyboardDevice, nullptr); // later devices are not created
        auto e = log.Entries();
        EXPECT_TRUE(Logged(e, "Create DirectInput OK\r\n"));
        EXPECT_TRUE(Logged(e, "Create Mouse device failed\r\n"));
        // Releases the DirectInput object that outlived the failed mouse, so that the next block
        // starts without devices.
        ReleaseInputDevices();
    }
    {
        CLogCapture log;
        g_Config.bMouseUseDI = 0;
        g_Config.bKeyboardUseDI = 1;
        g_Config.bUseGamePad = 1;
        // No pad is attached, so the pad step fails and the result is false. A false result
        // therefore does not mean that nothing was created, and the caller still has to release
        // the devices.
        EXPECT_FALSE(CreateDirectInput());
        EXPECT_NE(g_pKeyboardDevice, nullptr); // made before the failing step, kept
        auto e = log.Entries();
        EXPECT_TRUE(Logged(e, "Mouse is not DirectInput.\r\n"));
        EXPECT_TRUE(Logged(e, "Create DirectInput Keyboard OK\r\n"));
        EXPECT_TRUE(Logged(e, "Joystick is not Found.\r\n"));
        ReleaseInputDevices();
        EXPECT_EQ(g_pKeyboardDevice, nullptr);
        EXPECT_EQ(g_pDirectInput, nullptr);
    }
}

TEST_F(InputDevices, KeyboardMouseAndPadThroughReadInput)
{
    g_Config.bMouseUseDI = 1;
    g_Config.bKeyboardUseDI = 1;
    g_Config.bUseGamePad = 1;
    g_Config.byPadDeviceNo = 7; // beyond the list: controller 0
    SDL_Joystick* pad = AttachPad("Virtual Pad");
    {
        CLogCapture log;
        ASSERT_TRUE(CreateDirectInput());
        auto e = log.Entries();
        EXPECT_TRUE(Logged(e, "CreateInputDevice : No[0] Name[Virtual Pad]\r\n"));
        EXPECT_TRUE(Logged(e, "Create DirectInput Joystick OK\r\n"));
    }
    ApplyKeyBindings();
    ASSERT_EQ(g_nJoystickCount, 1);

    // Keyboard: X is bound to 0x400 by the default settings, Enter on the keypad to 0x40.
    Key(SDL_SCANCODE_X, true);
    Key(SDL_SCANCODE_KP_ENTER, true);
    Key(SDL_SCANCODE_RSHIFT, true);
    Pump();
    // The sum of X 0x400, Shift 0x200 and keypad Enter 0x40. The Shift rows are bound to scan code
    // 0x2A, so the right Shift key counts through its left twin.
    EXPECT_EQ(ReadInput(nullptr), 0x640u);
    Key(SDL_SCANCODE_X, false);
    Key(SDL_SCANCODE_KP_ENTER, false);
    Key(SDL_SCANCODE_RSHIFT, false);
    Pump();
    EXPECT_EQ(ReadInput(nullptr), 0u);

    // Mouse: the DirectInput buttons and wheel.
    SDL_Event b{};
    b.type = SDL_MOUSEBUTTONDOWN;
    b.button.windowID = SDL_GetWindowID(VrnGetSdlWindow(g_hWnd));
    b.button.button = SDL_BUTTON_LEFT;
    SDL_PushEvent(&b);
    SDL_Event w{};
    w.type = SDL_MOUSEWHEEL;
    w.wheel.windowID = b.button.windowID;
    w.wheel.y = -1;
    SDL_PushEvent(&w);
    Pump();
    // Left button 0x28000000 plus wheel toward the user 0x40000000. The later read of 0 also shows
    // that the wheel step counted just once.
    EXPECT_EQ(ReadInput(nullptr), 0x68000000u);
    b.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&b);
    Pump();
    EXPECT_EQ(ReadInput(nullptr), 0u);

    // Pad: the stick past the threshold and the buttons of the default functions.
    struct Case {
        Sint16 x, y;
        int button;
        DWORD want;
    } cases[] = {
        {-32768, -32768, -1, 0x9},     // upper left
        {32767, 0, -1, 0x4},
        {0, 9830, -1, 0},              // 300 of 1000: inside the dead zone of 400
        {0, 16384, -1, 0x2},           // 500
        {0, 0, 1, 0x60},               // confirm
        {0, 0, 2, 0x90},               // cancel
        {0, 0, 9, 0x800000},
        {0, 0, 11, 0},                 // no function on it
    };
    for (const auto& c : cases) {
        SDL_JoystickSetVirtualAxis(pad, 0, c.x);
        SDL_JoystickSetVirtualAxis(pad, 1, c.y);
        // Sets all twelve buttons every time, which releases the one pressed by the case before.
        // No Pump is needed, as ReadInput fetches the pad's state itself.
        for (int i = 0; i < 12; ++i)
            SDL_JoystickSetVirtualButton(pad, i, i == c.button ? SDL_PRESSED : SDL_RELEASED);
        EXPECT_EQ(ReadInput(nullptr), c.want) << c.x << "," << c.y << " button " << c.button;
    }
    // An axis value of 100 scales to about 3, far inside the normal dead zone. At threshold 0 it
    // counts, while the other axis at exactly 0 gives no direction, so the stick has to go past
    // the threshold and not just reach it.
    SDL_JoystickSetVirtualAxis(pad, 0, 100);
    SDL_JoystickSetVirtualAxis(pad, 1, 0);
    g_Config.byPadSensitivity = 100; // any deflection counts
    EXPECT_EQ(ReadInput(nullptr), 0x4u);
    // The last of the 32 button slots is held down, so an index of 40 that was cut to 31 would
    // wrongly report confirm.
    g_JoyState.rgbButtons[31] = 0x80;
    g_Config.byGamePad[0] = 40; // a button index of 32 or more is never down
    EXPECT_EQ(ReadPadButtons() & 0x60, 0u);
}

TEST_F(InputDevices, PadPluggedInAfterStartIsTakenUp)
{
    g_Config.bUseGamePad = 1;
    // The call fails for want of a pad, but the program can go on, and ReadInput looks for a pad
    // again later.
    EXPECT_FALSE(CreateDirectInput());
    EXPECT_EQ(g_pJoystickDevice, nullptr);
    SDL_Joystick* pad = AttachPad("Late Pad");
    Pump(); // the arrival comes through the event queue
    SDL_JoystickSetVirtualButton(pad, 1, SDL_PRESSED);
    // The result is left unchecked; the button is only expected from the second read, when the
    // device is already there.
    ReadInput(nullptr); // the first read creates and acquires the device
    EXPECT_NE(g_pJoystickDevice, nullptr);
    EXPECT_EQ(ReadInput(nullptr), 0x60u);
}

} // namespace
