/*
 * Checks DirectInput 8 devices by feeding them SDL events and virtual joysticks and comparing what
 * they report. The fixture gives each test its own window and DirectInput object, and its helpers
 * queue key, button and focus events tagged with that window's SDL id. A device needs a data
 * format and a cooperative level, then Acquire, before its state can be read. Queued events count
 * only once they are pumped, by the test or by the read itself, so the place of a pump relative to
 * Acquire decides what a device sees.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dinput8.h"
#include "win_window.h"

namespace {

LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

class DirectInputTest : public ::testing::Test {
protected:
    // Runs once, before any window exists, because the video driver is chosen when SDL's video
    // part starts. The last argument 0 keeps a driver already set in the environment; otherwise
    // the offscreen one lets the tests run without a display.
    static void SetUpTestSuite()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        VrnSetOpenGLWindows(false);
    }

    // If an assertion fails here the test body is skipped but TearDown still runs, which is why
    // m_pDI starts as null and is tested there.
    void SetUp() override
    {
        WNDCLASSA wc{};
        wc.lpfnWndProc = PlainProc;
        wc.lpszClassName = "DiTest";
        RegisterClassA(&wc);
        m_hWnd = CreateWindowExA(0, "DiTest", "t", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr, nullptr,
                                 nullptr);
        ASSERT_NE(m_hWnd, nullptr);
        // Foreground devices can be acquired only while their window is active, so the window is
        // activated before any test uses one.
        SetActiveWindow(m_hWnd);
        ASSERT_EQ(DirectInput8Create(GetModuleHandleA(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8A,
                                     reinterpret_cast<void**>(&m_pDI), nullptr),
                  DI_OK);
        VrnResetInputState();
    }

    void TearDown() override
    {
        // Ids are stored rather than device indices, because each detach can shift the indices of
        // the pads that remain. The index is looked up anew for each one.
        for (int id : m_virtual)
            SDL_JoystickDetachVirtual(DeviceIndexOf(id));
        if (m_pDI)
            m_pDI->Release();
        // A window class cannot be unregistered while a window of it exists, so the window goes
        // first. The queue is cleared last, so that messages from the destruction do not reach the
        // next test.
        DestroyWindow(m_hWnd);
        UnregisterClassA("DiTest", nullptr);
        VrnClearMessageQueue();
    }

    // Turns the lasting instance id into the current device index, or -1 when that joystick is no
    // longer attached.
    static int DeviceIndexOf(SDL_JoystickID id)
    {
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id)
                return i;
        return -1;
    }

    // Attaches a virtual pad and returns its SDL joystick (opened by us to drive it).
    SDL_Joystick* AttachPad(const char* name, int axes = 6, int buttons = 12, int hats = 1)
    {
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = static_cast<Uint16>(axes);
        d.nbuttons = static_cast<Uint16>(buttons);
        d.nhats = static_cast<Uint16>(hats);
        d.name = name;
        int index = SDL_JoystickAttachVirtualEx(&d);
        EXPECT_GE(index, 0) << SDL_GetError();
        // SDL sets virtual axes, buttons and hats through an opened joystick, so an attached pad
        // alone could not be driven.
        SDL_Joystick* j = SDL_JoystickOpen(index);
        m_virtual.push_back(SDL_JoystickInstanceID(j));
        m_opened.push_back(j);
        return j;
    }

    // Returns a device that is set up but not acquired, so a test can choose what happens before
    // Acquire. The caller must release it; the result is null if creation failed.
    LPDIRECTINPUTDEVICE8A Create(const GUID& g, const DIDATAFORMAT& f, DWORD coop)
    {
        LPDIRECTINPUTDEVICE8A d = nullptr;
        EXPECT_EQ(m_pDI->CreateDevice(g, &d, nullptr), DI_OK);
        if (!d)
            return nullptr;
        EXPECT_EQ(d->SetDataFormat(&f), DI_OK);
        EXPECT_EQ(d->SetCooperativeLevel(m_hWnd, coop), DI_OK);
        return d;
    }

    void Push(const SDL_Event& e)
    {
        // SDL_PushEvent takes a non-const pointer and writes a timestamp, so a copy is passed. The
        // caller's event stays as it was and can be changed or pushed again.
        SDL_Event c = e;
        SDL_PushEvent(&c);
    }

    // Only queues the event; the next device read has to collect it. Just the scancode is filled
    // in, so the key must be recognised by its physical position and not by its character.
    void Key(SDL_Scancode sc, bool down)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = SDL_GetWindowID(VrnGetSdlWindow(m_hWnd));
        e.key.keysym.scancode = sc;
        Push(e);
    }

    // Unlike Key, this pumps at once, so the focus change has taken effect when the call returns
    // and an Acquire right after it sees the new state.
    void Focus(bool gained)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
        e.window.windowID = SDL_GetWindowID(VrnGetSdlWindow(m_hWnd));
        Push(e);
        VrnPumpPlatformEvents();
    }

    HWND m_hWnd = nullptr;
    LPDIRECTINPUT8A m_pDI = nullptr;
    // Instance ids of the pads TearDown still has to detach. A test that detaches a pad itself
    // must take its id out.
    std::vector<SDL_JoystickID> m_virtual;
    std::vector<SDL_Joystick*> m_opened;
};

TEST_F(DirectInputTest, CreateChecksVersionInterfaceAndOutput)
{
    struct Case {
        DWORD version;
        const GUID* iid;
        bool out;
        HRESULT want;
    } cases[] = {
        {0x0700, &IID_IDirectInput8A, true, DIERR_OLDDIRECTINPUTVERSION},
        {0x0900, &IID_IDirectInput8A, true, DIERR_BETADIRECTINPUTVERSION},
        {0x0800, &GUID_SysMouse, true, DIERR_NOINTERFACE},
        {0x0800, &IID_IDirectInput8A, false, E_POINTER},
        {0x0800, &IID_IDirectInput8A, true, DI_OK},
    };
    for (const auto& c : cases) {
        // The pointer starts as a non-null dummy so that the check below can tell a cleared output
        // from one that was never written.
        void* p = reinterpret_cast<void*>(1);
        HRESULT hr = DirectInput8Create(nullptr, c.version, *c.iid, c.out ? &p : nullptr, nullptr);
        EXPECT_EQ(hr, c.want) << std::hex << c.version;
        if (c.out && SUCCEEDED(hr)) {
            static_cast<IDirectInput8A*>(p)->Release();
        } else if (c.out) {
            EXPECT_EQ(p, nullptr);
        }
    }
    // The injected failure is used up by one creation: the first call gets the error and the same
    // call right after it succeeds.
    VrnDirectInputFailCreate(DIERR_GENERIC);
    void* p = nullptr;
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0800, IID_IDirectInput8A, &p, nullptr), DIERR_GENERIC);
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0800, IID_IDirectInput8A, &p, nullptr), DI_OK); // once only
    static_cast<IDirectInput8A*>(p)->Release();
}

TEST_F(DirectInputTest, DeviceSetupErrors)
{
    LPDIRECTINPUTDEVICE8A kb = nullptr;
    ASSERT_EQ(m_pDI->CreateDevice(GUID_SysKeyboard, &kb, nullptr), DI_OK);
    BYTE state[256];
    // Goes through the states in order: no format, format set, level set, acquired, released. Each
    // call is tried in a state where it must be refused as well as where it works.
    EXPECT_EQ(kb->Acquire(), DIERR_INVALIDPARAM); // no data format yet
    EXPECT_EQ(kb->GetDeviceState(256, state), DIERR_INVALIDPARAM);
    EXPECT_EQ(kb->SetDataFormat(&c_dfDIMouse), DIERR_INVALIDPARAM);
    EXPECT_EQ(kb->SetDataFormat(nullptr), DIERR_INVALIDPARAM);
    EXPECT_EQ(kb->SetDataFormat(&c_dfDIKeyboard), DI_OK);
    // A level needs exactly one of exclusive and non-exclusive, and exactly one of foreground and
    // background. Exclusive with background is a proper combination, but the keyboard does not
    // support it.
    struct Coop {
        DWORD flags;
        HRESULT want;
    } coops[] = {
        {DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, DIERR_INVALIDPARAM},
        {DISCL_NONEXCLUSIVE, DIERR_INVALIDPARAM},
        {DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_BACKGROUND, DIERR_INVALIDPARAM},
        {DISCL_EXCLUSIVE | DISCL_BACKGROUND, DIERR_UNSUPPORTED},
        {DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, DI_OK},
    };
    for (const auto& c : coops)
        EXPECT_EQ(kb->SetCooperativeLevel(m_hWnd, c.flags), c.want) << c.flags;
    EXPECT_EQ(kb->GetDeviceState(256, state), DIERR_NOTACQUIRED);
    EXPECT_EQ(kb->Acquire(), DI_OK);
    // Repeating Acquire or Unacquire is no error, only a call without effect. While acquired, the
    // data format is locked.
    EXPECT_EQ(kb->Acquire(), DI_NOEFFECT);
    EXPECT_EQ(kb->SetDataFormat(&c_dfDIKeyboard), DIERR_ACQUIRED);
    // The size must match the data format exactly; one byte short of 256 is refused.
    EXPECT_EQ(kb->GetDeviceState(255, state), DIERR_INVALIDPARAM);
    EXPECT_EQ(kb->Unacquire(), DI_OK);
    EXPECT_EQ(kb->Unacquire(), DI_NOEFFECT);
    kb->Release();

    // GUID_Key names a kind of object on a device, not a device, so no device is registered under
    // it. The dummy pointer again shows that the output is cleared.
    GUID unknown = GUID_Key;
    LPDIRECTINPUTDEVICE8A none = reinterpret_cast<LPDIRECTINPUTDEVICE8A>(1);
    EXPECT_EQ(m_pDI->CreateDevice(unknown, &none, nullptr), DIERR_DEVICENOTREG);
    EXPECT_EQ(none, nullptr);
    VrnDirectInputFailDevice(GUID_SysMouse, DIERR_OUTOFMEMORY);
    EXPECT_EQ(m_pDI->CreateDevice(GUID_SysMouse, &none, nullptr), DIERR_OUTOFMEMORY);
    // S_OK takes the injected failure away, so later tests can create a mouse.
    VrnDirectInputFailDevice(GUID_SysMouse, S_OK);
}

TEST_F(DirectInputTest, KeyboardStateFollowsKeysAndFocus)
{
    auto* kb = Create(GUID_SysKeyboard, c_dfDIKeyboard, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    ASSERT_EQ(kb->Acquire(), DI_OK);
    Key(SDL_SCANCODE_RETURN, true);
    Key(SDL_SCANCODE_KP_ENTER, true);
    Key(SDL_SCANCODE_INTERNATIONAL3, true); // yen
    Key(SDL_SCANCODE_RCTRL, true);
    BYTE s[256];
    // Nothing has been pumped since the keys were queued, so the read must collect pending events
    // itself. A key that is down sets the high bit, 0x80.
    ASSERT_EQ(kb->GetDeviceState(256, s), DI_OK);
    EXPECT_EQ(s[DIK_RETURN], 0x80);
    EXPECT_EQ(s[DIK_NUMPADENTER], 0x80);
    EXPECT_EQ(s[DIK_YEN], 0x80);
    EXPECT_EQ(s[DIK_RCONTROL], 0x80);
    EXPECT_EQ(s[DIK_LCONTROL], 0);
    Key(SDL_SCANCODE_RETURN, false);
    ASSERT_EQ(kb->GetDeviceState(256, s), DI_OK);
    EXPECT_EQ(s[DIK_RETURN], 0);

    // A foreground device is lost with the focus and cannot come back until
    // the window is active again.
    Focus(false);
    // The loss is reported once, and that read also ends the acquisition. The next one therefore
    // says not acquired, and the device must be acquired again.
    EXPECT_EQ(kb->GetDeviceState(256, s), DIERR_INPUTLOST);
    EXPECT_EQ(kb->GetDeviceState(256, s), DIERR_NOTACQUIRED);
    EXPECT_EQ(kb->Acquire(), DIERR_OTHERAPPHASPRIO);
    Focus(true);
    EXPECT_EQ(kb->Acquire(), DI_OK);
    ASSERT_EQ(kb->GetDeviceState(256, s), DI_OK);
    EXPECT_EQ(s[DIK_NUMPADENTER], 0); // keys held during the switch are forgotten
    kb->Release();
}

TEST_F(DirectInputTest, MouseReportsMovementSinceLastReadButtonsAndWheel)
{
    auto* m = Create(GUID_SysMouse, c_dfDIMouse, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(VrnGetSdlWindow(m_hWnd));
    e.motion.xrel = 50; // before Acquire: not counted
    Push(e);
    // Pumping here makes the movement of 50 arrive while the device is not acquired. Left in the
    // queue, it would be collected after Acquire and added to the sum.
    VrnPumpPlatformEvents();
    ASSERT_EQ(m->Acquire(), DI_OK);
    e.motion.xrel = 4;
    e.motion.yrel = -3;
    Push(e);
    // The same motion is pushed twice, and movements add up between reads: 4 + 4 = 8 and -3 - 3 =
    // -6.
    Push(e);
    SDL_Event b{};
    b.type = SDL_MOUSEBUTTONDOWN;
    b.button.windowID = e.motion.windowID;
    b.button.button = SDL_BUTTON_LEFT;
    Push(b);
    SDL_Event w{};
    w.type = SDL_MOUSEWHEEL;
    w.wheel.windowID = e.motion.windowID;
    w.wheel.y = 1;
    Push(w);
    DIMOUSESTATE s{};
    ASSERT_EQ(m->GetDeviceState(sizeof(s), &s), DI_OK);
    EXPECT_EQ(s.lX, 8);
    EXPECT_EQ(s.lY, -6);
    // One wheel notch counts as 120, the Windows wheel unit.
    EXPECT_EQ(s.lZ, 120);
    EXPECT_EQ(s.rgbButtons[0], 0x80);
    EXPECT_EQ(s.rgbButtons[1], 0);
    ASSERT_EQ(m->GetDeviceState(sizeof(s), &s), DI_OK);
    // Axes are relative and start again from zero after each read, while buttons report their
    // present state.
    EXPECT_EQ(s.lX, 0);
    EXPECT_EQ(s.lZ, 0);
    EXPECT_EQ(s.rgbButtons[0], 0x80); // still held
    EXPECT_EQ(m->Poll(), DI_NOEFFECT);
    m->Release();
}

TEST_F(DirectInputTest, MouseReadsEveryPressAndReleaseOnce)
{
    // Button events between two reads, and the button bytes of the reads
    // that follow: a click shorter than a read is still seen down once.
    struct Case {
        const char* name;
        std::vector<std::pair<Uint8, bool>> events;
        std::vector<std::pair<BYTE, BYTE>> reads;  // left, right
    } cases[] = {
        {"a click between two reads", {{SDL_BUTTON_LEFT, true}, {SDL_BUTTON_LEFT, false}}, {{0x80, 0}, {0, 0}, {0, 0}}},
        {"two clicks", {{SDL_BUTTON_LEFT, true}, {SDL_BUTTON_LEFT, false}, {SDL_BUTTON_LEFT, true},
                        {SDL_BUTTON_LEFT, false}},
         {{0x80, 0}, {0, 0}, {0x80, 0}, {0, 0}}},
        {"held", {{SDL_BUTTON_RIGHT, true}}, {{0, 0x80}, {0, 0x80}}},
        {"both, one let go", {{SDL_BUTTON_LEFT, true}, {SDL_BUTTON_RIGHT, true}, {SDL_BUTTON_LEFT, false}},
         {{0x80, 0}, {0x80, 0x80}, {0, 0x80}, {0, 0x80}}},
    };
    const Uint32 id = SDL_GetWindowID(VrnGetSdlWindow(m_hWnd));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The "held" case ends with a button down, which would otherwise carry over into the next
        // case.
        VrnResetInputState();
        auto* m = Create(GUID_SysMouse, c_dfDIMouse, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
        ASSERT_EQ(m->Acquire(), DI_OK);
        for (const auto& [button, down] : c.events) {
            SDL_Event b{};
            b.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            b.button.windowID = id;
            b.button.button = button;
            Push(b);
        }
        // Each read takes in one button change. Left down, right down, left up is seen as left,
        // then both, then right alone; once the changes are used up, the last state repeats.
        for (const auto& [left, right] : c.reads) {
            DIMOUSESTATE s{};
            ASSERT_EQ(m->GetDeviceState(sizeof(s), &s), DI_OK);
            EXPECT_EQ(s.rgbButtons[0], left);
            EXPECT_EQ(s.rgbButtons[1], right);
        }
        m->Release();
    }
    // A click made while the mouse was not acquired is not taken for a new one.
    VrnResetInputState();
    auto* m = Create(GUID_SysMouse, c_dfDIMouse, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    SDL_Event b{};
    b.type = SDL_MOUSEBUTTONDOWN;
    b.button.windowID = id;
    b.button.button = SDL_BUTTON_LEFT;
    Push(b);
    b.type = SDL_MOUSEBUTTONUP;
    Push(b);
    // Both halves of the click are handled while the device is unacquired. Otherwise the first
    // read after Acquire would show them as a new press.
    VrnPumpPlatformEvents();
    ASSERT_EQ(m->Acquire(), DI_OK);
    DIMOUSESTATE s{};
    ASSERT_EQ(m->GetDeviceState(sizeof(s), &s), DI_OK);
    EXPECT_EQ(s.rgbButtons[0], 0);
    m->Release();
}

struct SEnumCollect {
    std::vector<DIDEVICEINSTANCEA> list;
    int stopAfter = 1000;
};

// Copies each entry, because the pointer is valid only during the callback. The count is compared
// after adding, so stopAfter 1 keeps one device and then stops.
BOOL CALLBACK Collect(LPCDIDEVICEINSTANCEA d, LPVOID ref)
{
    auto* c = static_cast<SEnumCollect*>(ref);
    c->list.push_back(*d);
    return static_cast<int>(c->list.size()) >= c->stopAfter ? DIENUM_STOP : DIENUM_CONTINUE;
}

// Sets the range of one enumerated axis, with the device passed as ref. A refused range stops the
// enumeration, but EnumObjects does not pass that on, so the test reads a range back.
BOOL CALLBACK SetRange(LPCDIDEVICEOBJECTINSTANCEA o, LPVOID ref)
{
    auto* dev = static_cast<LPDIRECTINPUTDEVICE8A>(ref);
    DIPROPRANGE r{};
    r.diph.dwSize = sizeof(r);
    r.diph.dwHeaderSize = sizeof(r.diph);
    r.diph.dwHow = DIPH_BYID;
    r.diph.dwObj = o->dwType;
    r.lMin = -1000;
    r.lMax = 1000;
    return dev->SetProperty(DIPROP_RANGE, &r.diph) == DI_OK ? DIENUM_CONTINUE : DIENUM_STOP;
}

TEST_F(DirectInputTest, ControllersEnumerateInStableOrderByName)
{
    // The pads are attached out of alphabetical order and two share a name, so neither attachment
    // order nor name alone can give the expected result.
    AttachPad("Zeta Pad");
    AttachPad("Alpha Stick");
    AttachPad("Alpha Stick");
    SEnumCollect c;
    ASSERT_EQ(m_pDI->EnumDevices(DI8DEVCLASS_GAMECTRL, Collect, &c, DIEDFL_ATTACHEDONLY), DI_OK);
    ASSERT_EQ(c.list.size(), 3u);
    EXPECT_STREQ(c.list[0].tszProductName, "Alpha Stick");
    EXPECT_STREQ(c.list[1].tszProductName, "Alpha Stick");
    EXPECT_STREQ(c.list[2].tszProductName, "Zeta Pad");
    // Two pads of the same model share the product GUID, but each needs its own instance GUID to
    // be opened separately. The second enumeration checks that these stay the same.
    EXPECT_NE(c.list[0].guidInstance, c.list[1].guidInstance);
    EXPECT_EQ(c.list[0].guidProduct, c.list[1].guidProduct);
    EXPECT_EQ(c.list[0].dwSize, sizeof(DIDEVICEINSTANCEA));
    EXPECT_EQ(GET_DIDEVICE_TYPE(c.list[2].dwDevType), DI8DEVTYPE_GAMEPAD);

    SEnumCollect again;
    m_pDI->EnumDevices(DI8DEVCLASS_GAMECTRL, Collect, &again, DIEDFL_ATTACHEDONLY);
    ASSERT_EQ(again.list.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(again.list[i].guidInstance, c.list[i].guidInstance);

    SEnumCollect one;
    one.stopAfter = 1;
    m_pDI->EnumDevices(DI8DEVCLASS_GAMECTRL, Collect, &one, DIEDFL_ATTACHEDONLY);
    EXPECT_EQ(one.list.size(), 1u);
    SEnumCollect kb;
    m_pDI->EnumDevices(DI8DEVCLASS_KEYBOARD, Collect, &kb, DIEDFL_ATTACHEDONLY);
    ASSERT_EQ(kb.list.size(), 1u);
    EXPECT_EQ(kb.list[0].guidInstance, GUID_SysKeyboard);
}

TEST_F(DirectInputTest, JoystickAxesRangesButtonsHatAndHotPlug)
{
    SDL_Joystick* v = AttachPad("Test Pad", 6, 12, 1);
    SEnumCollect c;
    m_pDI->EnumDevices(DI8DEVCLASS_GAMECTRL, Collect, &c, DIEDFL_ATTACHEDONLY);
    ASSERT_EQ(c.list.size(), 1u);
    auto* j = Create(c.list[0].guidInstance, c_dfDIJoystick, DISCL_EXCLUSIVE | DISCL_BACKGROUND);
    ASSERT_NE(j, nullptr);
    DIDEVCAPS caps{};
    caps.dwSize = sizeof(caps);
    ASSERT_EQ(j->GetCapabilities(&caps), DI_OK);
    EXPECT_EQ(caps.dwAxes, 6u);
    EXPECT_EQ(caps.dwButtons, 12u);
    EXPECT_EQ(caps.dwPOVs, 1u);
    ASSERT_EQ(j->EnumObjects(SetRange, j, DIDFT_AXIS), DI_OK);

    DIPROPRANGE r{};
    r.diph.dwSize = sizeof(r);
    r.diph.dwHeaderSize = sizeof(r.diph);
    r.diph.dwHow = DIPH_BYOFFSET;
    // Offsets are bytes into DIJOYSTATE: lX takes 0 to 3, so lY is at 4. Offset 40 falls among the
    // hat values, which start at 32 after six axes and two sliders.
    r.diph.dwObj = 4; // Y
    ASSERT_EQ(j->GetProperty(DIPROP_RANGE, &r.diph), DI_OK);
    EXPECT_EQ(r.lMin, -1000);
    EXPECT_EQ(r.lMax, 1000);
    r.diph.dwObj = 40; // no axis there
    EXPECT_EQ(j->SetProperty(DIPROP_RANGE, &r.diph), DIERR_OBJECTNOTFOUND);
    // Offset 0 is a real axis, so this refusal comes from the empty range, with minimum equal to
    // maximum.
    r.diph.dwObj = 0;
    r.lMin = 5;
    r.lMax = 5;
    EXPECT_EQ(j->SetProperty(DIPROP_RANGE, &r.diph), DIERR_INVALIDPARAM);

    DIJOYSTATE s{};
    EXPECT_EQ(j->Poll(), DIERR_NOTACQUIRED);
    ASSERT_EQ(j->Acquire(), DI_OK);
    struct AxisCase {
        Sint16 raw;
        LONG want;
    } axes[] = {{-32768, -1000}, {0, 0}, {32767, 1000}, {16384, 500}};
    for (const auto& a : axes) {
        SDL_JoystickSetVirtualAxis(v, 0, a.raw);
        // Subtracting from -1 mirrors the value within 16 bits: -32768 becomes 32767, where plain
        // negation would not fit. The mirror is one step off, hence the tolerance of 1 on lY.
        SDL_JoystickSetVirtualAxis(v, 1, static_cast<Sint16>(-1 - a.raw));
        ASSERT_EQ(j->Poll(), DI_OK);
        ASSERT_EQ(j->GetDeviceState(sizeof(s), &s), DI_OK);
        EXPECT_EQ(s.lX, a.want) << a.raw;
        EXPECT_NEAR(s.lY, -a.want, 1) << a.raw;
    }
    SDL_JoystickSetVirtualButton(v, 3, SDL_PRESSED);
    SDL_JoystickSetVirtualHat(v, 0, SDL_HAT_RIGHTDOWN);
    j->Poll();
    j->GetDeviceState(sizeof(s), &s);
    EXPECT_EQ(s.rgbButtons[3], 0x80);
    EXPECT_EQ(s.rgbButtons[2], 0);
    // Hat angles are hundredths of a degree clockwise from up, so right and down together are 135
    // degrees, 13500. A hat the pad lacks reads as centred, 0xFFFFFFFF.
    EXPECT_EQ(s.rgdwPOV[0], 13500u);
    EXPECT_EQ(s.rgdwPOV[1], 0xFFFFFFFFu);

    // Unplugged: the read reports lost input; plugged again, Acquire finds it.
    SDL_JoystickClose(v);
    ASSERT_EQ(SDL_JoystickDetachVirtual(DeviceIndexOf(m_virtual[0])), 0);
    // The pad is already detached, so its id must not be left for TearDown to look up.
    m_virtual.clear();
    m_opened.clear();
    VrnPumpPlatformEvents();
    EXPECT_EQ(j->Poll(), DIERR_INPUTLOST);
    EXPECT_EQ(j->Acquire(), DIERR_INPUTLOST);
    // The new pad has a new SDL instance id, so the old device object has to find it by something
    // that outlasts unplugging. The closed joystick in v is replaced because the button below is
    // set through it.
    v = AttachPad("Test Pad", 6, 12, 1);
    VrnPumpPlatformEvents();
    EXPECT_EQ(j->Acquire(), DI_OK);
    SDL_JoystickSetVirtualButton(v, 0, SDL_PRESSED);
    ASSERT_EQ(j->Poll(), DI_OK);
    ASSERT_EQ(j->GetDeviceState(sizeof(s), &s), DI_OK);
    EXPECT_EQ(s.rgbButtons[0], 0x80);
    j->Release();
}

} // namespace
