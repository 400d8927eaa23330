/*
 * Reads mouse, keyboard and game pad and folds them into one DWORD of key bits. CreateDirectInput
 * opens the devices the settings ask for; a mouse or keyboard not opened that way is read from
 * g_WindowMouse or GetAsyncKeyState. ReadInput polls into global snapshots, then merges buttons,
 * wheel, bound keys and pad into a word of what is down, and FilterKeyRepeat thins such a word to
 * fresh presses and timed repeats. The queries test a given word or the globals g_dwKeyHold and
 * g_dwKeyTrigger. ResetInputState restores the built-in keys, so ApplyKeyBindings has to run again
 * after it.
 */
#include "core/input.h"

#include <array>
#include <cstring>

#include "core/app_state.h"
#include "core/debug_log.h"
#include "core/mouse_cursor.h"
#include "core/settings.h"
#include "win_base.h"
#include "win_window.h"

DWORD g_dwKeyHold = 0;
DWORD g_dwKeyTrigger = 0;
// Goes false when a direction is read and true again on the next mouse click; ReadInput ignores
// mouse buttons in between.
bool g_bMouseActive = true;

namespace {

// Each row holds scan code, virtual key and the bits they set. Rows may share a bit, as the first
// and fifth share 0x2, so either key works. kRowKeyboardByte is matched by index, so a row added
// or moved here needs the same change there.
constexpr SKeyBind kBuiltInBindings[KEY_BIND_COUNT] = {
    {0x50, 0x62, 0x2},      {0x4B, 0x64, 0x8},      {0x4D, 0x66, 0x4},      {0x48, 0x68, 0x1},
    {0xD0, 0x28, 0x2},      {0xCB, 0x25, 0x8},      {0xCD, 0x27, 0x4},      {0xC8, 0x26, 0x1},
    {0x2A, 0x10, 0x200},    {0x36, 0x10, 0x200},    {0x01, 0x1B, 0x10},     {0x52, 0x60, 0x100},
    {0x9C, 0x0D, 0x40},     {0x1C, 0x0D, 0x40},     {0x39, 0x20, 0x20},     {0x1D, 0x11, 0x80},
    {0x9D, 0x11, 0x80},     {0x2C, 0x5A, 0x400},    {0x2D, 0x58, 0x800},    {0xC9, 0x21, 0x1000},
    {0xD1, 0x22, 0x2000},   {0xDB, 0x5B, 0x4000},   {0x30, 0x42, 0x8000},   {0x2E, 0x43, 0x10000},
    {0x32, 0x4D, 0x20000},  {0x02, 0x31, 0x40000},  {0x03, 0x32, 0x80000},  {0x04, 0x33, 0x100000},
    {0x05, 0x34, 0x200000}, {0x1E, 0x41, 0x400000}, {0x2F, 0x56, 0x800000},
};

// Binding row -> index into the settings' Keyboard bytes (-1 = fixed row).
constexpr int kRowKeyboardByte[KEY_BIND_COUNT] = {-1, -1, -1, -1, 7,  8,  9,  6,  13, 13, -1, -1, -1, -1, 0, 1,
                                                  1,  4,  5,  -1, -1, -1, 10, 11, 12, -1, -1, -1, -1, 3,  14};

// Builds the table that turns a virtual key into a DirectInput scan code, so that ApplyKeyBindings
// can derive one from the other. The side-neutral 0x10 maps to 0x2A alone; IsScanKeyDown covers
// the other Shift key.
constexpr std::array<BYTE, 256> MakeVkToScan()
{
    constexpr BYTE pairs[][2] = {
        {0x08, 0x0E}, {0x09, 0x0F}, {0x0D, 0x1C}, {0x10, 0x2A}, {0x11, 0x1D}, {0x12, 0x38}, {0x13, 0xC5},
        {0x14, 0x3A}, {0x15, 0x70}, {0x19, 0x94}, {0x1B, 0x01}, {0x1C, 0x79}, {0x1D, 0x7B}, {0x20, 0x39},
        {0x21, 0xC9}, {0x22, 0xD1}, {0x23, 0xCF}, {0x24, 0xC7}, {0x25, 0xCB}, {0x26, 0xC8}, {0x27, 0xCD},
        {0x28, 0xD0}, {0x2D, 0xD2}, {0x2E, 0xD3}, {0x30, 0x0B}, {0x31, 0x02}, {0x32, 0x03}, {0x33, 0x04},
        {0x34, 0x05}, {0x35, 0x06}, {0x36, 0x07}, {0x37, 0x08}, {0x38, 0x09}, {0x39, 0x0A}, {0x41, 0x1E},
        {0x42, 0x30}, {0x43, 0x2E}, {0x44, 0x20}, {0x45, 0x12}, {0x46, 0x21}, {0x47, 0x22}, {0x48, 0x23},
        {0x49, 0x17}, {0x4A, 0x24}, {0x4B, 0x25}, {0x4C, 0x26}, {0x4D, 0x32}, {0x4E, 0x31}, {0x4F, 0x18},
        {0x50, 0x19}, {0x51, 0x10}, {0x52, 0x13}, {0x53, 0x1F}, {0x54, 0x14}, {0x55, 0x16}, {0x56, 0x2F},
        {0x57, 0x11}, {0x58, 0x2D}, {0x59, 0x15}, {0x5A, 0x2C}, {0x5B, 0xDB}, {0x5C, 0xDC}, {0x5D, 0xDD},
        {0x60, 0x52}, {0x61, 0x4F}, {0x62, 0x50}, {0x63, 0x51}, {0x64, 0x4B}, {0x65, 0x4C}, {0x66, 0x4D},
        {0x67, 0x47}, {0x68, 0x48}, {0x69, 0x49}, {0x6A, 0x37}, {0x6B, 0x4E}, {0x6D, 0x4A}, {0x6E, 0x53},
        {0x6F, 0xB5}, {0x70, 0x3B}, {0x71, 0x3C}, {0x72, 0x3D}, {0x73, 0x3E}, {0x74, 0x3F}, {0x75, 0x40},
        {0x76, 0x41}, {0x77, 0x42}, {0x78, 0x43}, {0x79, 0x44}, {0x7A, 0x57}, {0x7B, 0x58}, {0x7C, 0x64},
        {0x7D, 0x65}, {0x7E, 0x66}, {0x90, 0x45}, {0x91, 0x46}, {0xA0, 0x2A}, {0xA1, 0x36}, {0xA2, 0x1D},
        {0xA3, 0x9D}, {0xA4, 0x38}, {0xA5, 0xB8}, {0xBA, 0x92}, {0xBB, 0x27}, {0xBC, 0x33}, {0xBD, 0x0C},
        {0xBE, 0x34}, {0xBF, 0x35}, {0xC0, 0x91}, {0xDB, 0x1A}, {0xDC, 0x7D}, {0xDD, 0x1B}, {0xDE, 0x90},
        {0xE2, 0x2B},
    };
    // Zero-filled first, so a virtual key without a pair yields scan code 0.
    std::array<BYTE, 256> t{};
    for (const auto& p : pairs)
        t[p[0]] = p[1];
    return t;
}

struct SRepeatEntry {
    DWORD dwBit;
    DWORD dwDelay;
};
// A marker compared for equality, not a time: bits with it pass once per press and do not repeat.
constexpr DWORD kEdgeOnly = 6000;
// The index of a row is also its index in the SKeyRepeat arrays, and SuppressMouseClick relies on
// row 2, so the order must not change on its own.
constexpr SRepeatEntry kRepeat[KEY_REPEAT_COUNT] = {
    {0x20000000, kEdgeOnly}, {0x10000000, kEdgeOnly}, {0x08000000, 1000}, {0x04000000, 1000},
    {0x00000002, 500},       {0x00000008, 500},       {0x00000004, 500},  {0x00000001, 500},
    {0x00001000, 500},       {0x00002000, 500},       {0x00000200, 1000}, {0x00000010, 1000},
    {0x00000100, 1000},      {0x00000040, 1000},      {0x00000020, 1000}, {0x00000080, 1000},
    {0x00000400, 1000},      {0x00000800, 1000},
};
// Milliseconds between repeats once the delay is over, so at most about 20 a second.
constexpr DWORD kRepeatInterval = 50;

// These hooks may stay null: without a zone hook a click inside a window gives no bits, and
// without a shortcut hook its query answers false.
int (*g_pfnMouseZone)(CWindow*, int, int) = nullptr;
bool (*g_pfnHasNotebook)() = nullptr;
bool (*g_pfnHasCooking)() = nullptr;
bool (*g_pfnHasItemShortcut)() = nullptr;
// Set by OnJoystickDevice and used up by PollInputDevices.
bool g_bJoystickArrived = false;

// Only notes the arrival; the device is opened later, from PollInputDevices. Removals are ignored.
void OnJoystickDevice(bool bAdded, int32_t)
{
    if (bAdded)
        g_bJoystickArrived = true;
}

// Takes the pointer by reference so that the global itself becomes null, which the other functions
// read as "no such device".
void ReleaseDevice(LPDIRECTINPUTDEVICE8A& p)
{
    if (p) {
        p->Release();
        p = nullptr;
    }
}

// Mouse and keyboard share the set-up steps; false when a step fails.
bool CreateSystemDevice(const GUID& guid, const DIDATAFORMAT& format, LPDIRECTINPUTDEVICE8A* ppDevice,
                        const char* pszCreateFailed)
{
    if (FAILED(g_pDirectInput->CreateDevice(guid, ppDevice, nullptr))) {
        *ppDevice = nullptr;
        // The text goes through "%s" so that it is not itself taken as a format string.
        DebugPrintf("%s", pszCreateFailed);
        return false;
    }
    // A failure from here on leaves the device in *ppDevice, where ReleaseInputDevices will find
    // and release it.
    if (FAILED((*ppDevice)->SetDataFormat(&format)))
        return false;
    // Foreground access is lost when the window goes to the back, which is why the read functions
    // acquire again.
    if (FAILED((*ppDevice)->SetCooperativeLevel(g_hWnd, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND)))
        return false;
    (*ppDevice)->Acquire();
    // The result of Acquire does not count, since it can fail while the window is in the
    // background; the next read tries again.
    return true;
}

bool HasHook(bool (*pfn)()) { return pfn && pfn(); }

// KEYWORD_TRIGGER as the argument stands for the current g_dwKeyTrigger; other words are tested as
// given.
DWORD Word(DWORD dwWord) { return dwWord == KEYWORD_TRIGGER ? g_dwKeyTrigger : dwWord; }

} // namespace

SKeyBind g_KeyBind[KEY_BIND_COUNT] = {};
const std::array<BYTE, 256> g_byVkToScan = MakeVkToScan();
// Indexed like the settings' byGamePad. One function may set two bits: 0x60 is 0x40 and 0x20
// together.
const DWORD g_dwPadFunctionBits[PAD_FUNCTION_COUNT] = {0x60,   0x90,    0x400000, 0x400, 0x800,
                                                       0x8000, 0x10000, 0x20000,  0x200, 0x800000};

LPDIRECTINPUT8A g_pDirectInput = nullptr;
LPDIRECTINPUTDEVICE8A g_pMouseDevice = nullptr;
LPDIRECTINPUTDEVICE8A g_pKeyboardDevice = nullptr;
LPDIRECTINPUTDEVICE8A g_pJoystickDevice = nullptr;
DIDEVICEINSTANCEA g_JoystickList[MAX_JOYSTICKS] = {};
int g_nJoystickCount = 0;
// The device snapshots keep their last good contents when a read fails.
DIMOUSESTATE g_MouseState = {};
BYTE g_byKeyboardState[256] = {};
DIJOYSTATE g_JoyState = {};
// Mouse state used when there is no DirectInput mouse. The pressed flags and the wheel are used up
// by GetMouseButtons, the held flags are not.
SWindowMouse g_WindowMouse = {};
POINT g_ptLastMouse = {};
SKeyRepeat g_KeyRepeat = {};

namespace {
// Fills g_KeyBind during static initialisation, so static objects of other source files may still
// find it all zero.
struct SInitBindings {
    SInitBindings()
    {
        std::memcpy(g_KeyBind, kBuiltInBindings, sizeof(g_KeyBind));
    }
} g_InitBindings;
} // namespace

void SetMouseZoneHook(int (*pfnHitTest)(CWindow*, int, int)) { g_pfnMouseZone = pfnHitTest; }

void SetShortcutItemHooks(bool (*pfnNotebook)(), bool (*pfnCooking)(), bool (*pfnItemShortcut)())
{
    g_pfnHasNotebook = pfnNotebook;
    g_pfnHasCooking = pfnCooking;
    g_pfnHasItemShortcut = pfnItemShortcut;
}

// ---- start-up and shutdown ----

bool CreateDirectInput()
{
    // The interface must exist before any device. A false result from a later step leaves what was
    // already created in its globals, for ReleaseInputDevices to clean up.
    if (FAILED(DirectInput8Create(GetModuleHandleA(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8A,
                                  reinterpret_cast<void**>(&g_pDirectInput), nullptr))) {
        g_pDirectInput = nullptr;
        DebugPrintf("Create DirectInput failed\n");
        return false;
    }
    DebugPrintf("Create DirectInput OK\n");
    // Registered only once DirectInput exists; ReleaseInputDevices takes it out again.
    VrnSetJoystickDeviceHook(OnJoystickDevice);

    if (g_Config.bMouseUseDI) {
        if (!CreateSystemDevice(GUID_SysMouse, c_dfDIMouse, &g_pMouseDevice, "Create Mouse device failed\n"))
            return false;
        DebugPrintf("Create DirectInput Mouse OK\n");
    } else {
        DebugPrintf("Mouse is not DirectInput.\n");
    }

    if (g_Config.bKeyboardUseDI) {
        if (!CreateSystemDevice(GUID_SysKeyboard, c_dfDIKeyboard, &g_pKeyboardDevice,
                                "Create Keyboard device failed\n"))
            return false;
        DebugPrintf("Create DirectInput Keyboard OK\n");
    }

    if (g_Config.bUseGamePad) {
        // Cleared before the enumeration, so that an arrival reported during or after it is still
        // noticed by PollInputDevices.
        g_bJoystickArrived = false;
        // A requested pad that is not attached makes the whole call return false, even though
        // mouse and keyboard may already be open.
        if (!EnumJoysticks()) {
            DebugPrintf("Joystick is not Found.\n");
            return false;
        }
        DebugPrintf("JoystickNo[%d] requested.", g_Config.byPadDeviceNo);
        if (!CreateInputDevice(g_Config.byPadDeviceNo))
            return false;
        DebugPrintf("Create DirectInput Joystick OK\n");
    } else {
        DebugPrintf("Joystick is not Use.\n");
    }
    return true;
}

// Copies the configured keys over the built-in ones. Rows 8 and 9 both take Keyboard byte 13: if
// it is 0x10, both get scan code 0x2A, and the right Shift key still works through the twin test
// in IsScanKeyDown.
void ApplyKeyBindings()
{
    for (int i = 0; i < KEY_BIND_COUNT; ++i) {
        int b = kRowKeyboardByte[i];
        // Rows marked -1 keep their built-in key.
        if (b < 0)
            continue;
        BYTE vk = g_Config.byKeyboard[b];
        // Both codes must change together: ReadInput uses the scan code with a DirectInput
        // keyboard and the virtual key without one.
        g_KeyBind[i].nVirtualKey = vk;
        g_KeyBind[i].nScanCode = g_byVkToScan[vk];
    }
}

// Copes with a partly finished start-up, as null pointers are skipped. Devices are unacquired
// first, then released, and the interface goes last.
void ReleaseInputDevices()
{
    for (LPDIRECTINPUTDEVICE8A p : {g_pJoystickDevice, g_pKeyboardDevice, g_pMouseDevice})
        if (p)
            p->Unacquire();
    ReleaseDevice(g_pJoystickDevice);
    ReleaseDevice(g_pKeyboardDevice);
    ReleaseDevice(g_pMouseDevice);
    if (g_pDirectInput) {
        g_pDirectInput->Release();
        g_pDirectInput = nullptr;
    }
    VrnSetJoystickDeviceHook(nullptr);
}

// Unacquiring holds only until the next poll, because a read that reports DIERR_NOTACQUIRED tries
// to acquire the device again.
void AcquireInputDevices(bool bAcquire)
{
    for (LPDIRECTINPUTDEVICE8A p : {g_pMouseDevice, g_pKeyboardDevice, g_pJoystickDevice}) {
        if (!p)
            continue;
        if (bAcquire)
            p->Acquire();
        else
            p->Unacquire();
    }
}

bool EnumJoysticks()
{
    if (!g_pDirectInput)
        return false;
    // The callback appends at this count, so it must restart at 0 or a second enumeration would
    // list the controllers twice.
    g_nJoystickCount = 0;
    if (FAILED(g_pDirectInput->EnumDevices(DI8DEVCLASS_GAMECTRL, EnumJoysticksCallback, nullptr,
                                           DIEDFL_ATTACHEDONLY)))
        return false;
    return g_nJoystickCount > 0;
}

// Tests a controller by creating it and releasing it at once.
bool CanCreateInputDevice(const GUID& guidInstance)
{
    LPDIRECTINPUTDEVICE8A p = nullptr;
    if (!g_pDirectInput || FAILED(g_pDirectInput->CreateDevice(guidInstance, &p, nullptr)) || !p)
        return false;
    p->Release();
    return true;
}

// Controllers that cannot be created are left out, so the configured pad number counts only the
// usable ones. Beyond MAX_JOYSTICKS the enumeration goes on just to log what is dropped.
BOOL CALLBACK EnumJoysticksCallback(LPCDIDEVICEINSTANCEA pInstance, LPVOID)
{
    if (!CanCreateInputDevice(pInstance->guidInstance))
        return DIENUM_CONTINUE;
    if (g_nJoystickCount < MAX_JOYSTICKS)
        g_JoystickList[g_nJoystickCount++] = *pInstance;
    else
        DebugPrintf("EnumJoysticksCallback: no room for controller '%.64s'; dropped\n", pInstance->tszProductName);
    return DIENUM_CONTINUE;
}

// Gives each axis the range -1000 to 1000, the scale on which GetPadThreshold computes its limit.
BOOL CALLBACK SetAxisRangeCallback(LPCDIDEVICEOBJECTINSTANCEA pObject, LPVOID pContext)
{
    auto* pDevice = static_cast<LPDIRECTINPUTDEVICE8A>(pContext);
    DIPROPRANGE range{};
    range.diph.dwSize = sizeof(range);
    range.diph.dwHeaderSize = sizeof(range.diph);
    range.diph.dwHow = DIPH_BYID;
    // With DIPH_BYID the object is named by its type and instance value, which dwType holds.
    range.diph.dwObj = pObject->dwType;
    range.lMin = -1000;
    range.lMax = 1000;
    return FAILED(pDevice->SetProperty(DIPROP_RANGE, &range.diph)) ? DIENUM_STOP : DIENUM_CONTINUE;
}

bool CreateInputDevice(int nDevice)
{
    // An index out of range falls back to the first controller: with two listed, 5 becomes 0. The
    // count is tested next because even 0 is invalid in an empty list.
    if (nDevice >= g_nJoystickCount || nDevice < 0)
        nDevice = 0;
    if (!g_pDirectInput || g_nJoystickCount == 0)
        return false;
    // The old device is opened exclusively, so it is let go before what may be the same controller
    // is created again.
    ReleaseDevice(g_pJoystickDevice);
    if (FAILED(g_pDirectInput->CreateDevice(g_JoystickList[nDevice].guidInstance, &g_pJoystickDevice, nullptr))) {
        g_pJoystickDevice = nullptr;
        return false;
    }
    // Background access keeps the pad readable without focus; ReadInput drops its bits while the
    // application is inactive.
    if (FAILED(g_pJoystickDevice->SetDataFormat(&c_dfDIJoystick)) ||
        FAILED(g_pJoystickDevice->SetCooperativeLevel(g_hWnd, DISCL_EXCLUSIVE | DISCL_BACKGROUND)) ||
        FAILED(g_pJoystickDevice->EnumObjects(SetAxisRangeCallback, g_pJoystickDevice, DIDFT_AXIS)))
        return false;
    DebugPrintf("CreateInputDevice : No[%d] Name[%s]\n", nDevice, g_JoystickList[nDevice].tszProductName);
    return true;
}

// ---- device reads ----

void ReadMouseState()
{
    if (!g_pMouseDevice)
        return;
    DIMOUSESTATE s;
    HRESULT hr = g_pMouseDevice->GetDeviceState(sizeof(s), &s);
    // A lost device is acquired again but not read until the next poll; until then the old
    // snapshot stands.
    if (hr == DIERR_INPUTLOST || hr == DIERR_NOTACQUIRED) {
        g_pMouseDevice->Acquire();
        Sleep(0);
        return;
    }
    if (SUCCEEDED(hr))
        g_MouseState = s;
}

void ReadKeyboardState()
{
    if (!g_pKeyboardDevice)
        return;
    // Read into a local buffer so that a failed call cannot disturb the global snapshot.
    BYTE s[256];
    HRESULT hr = g_pKeyboardDevice->GetDeviceState(sizeof(s), s);
    if (hr == DIERR_INPUTLOST || hr == DIERR_NOTACQUIRED) {
        g_pKeyboardDevice->Acquire();
        Sleep(0);
        return;
    }
    if (SUCCEEDED(hr))
        std::memcpy(g_byKeyboardState, s, sizeof(s));
}

void ReadJoystickState()
{
    if (!g_pJoystickDevice)
        return;
    // When Poll fails, Acquire is tried up to 102 times, once here and 101 times in the loop,
    // giving up the time slice in between. The state is then left for the next poll.
    if (FAILED(g_pJoystickDevice->Poll())) {
        HRESULT hr = g_pJoystickDevice->Acquire();
        for (int i = 0; i < 101 && (hr == DIERR_INPUTLOST || hr == DIERR_NOTACQUIRED); ++i) {
            Sleep(0);
            hr = g_pJoystickDevice->Acquire();
        }
        return;
    }
    DIJOYSTATE s;
    if (SUCCEEDED(g_pJoystickDevice->GetDeviceState(sizeof(s), &s)))
        g_JoyState = s;
}

void PollInputDevices()
{
    // A pad plugged in after start-up is taken up as the one configured.
    if (g_bJoystickArrived && !g_pJoystickDevice && g_pDirectInput && g_Config.bUseGamePad) {
        // Cleared before the attempt, so a failure waits for the next arrival instead of
        // enumerating on each call.
        g_bJoystickArrived = false;
        if (EnumJoysticks() && CreateInputDevice(g_Config.byPadDeviceNo))
            DebugPrintf("Create DirectInput Joystick OK\n");
    }
    ReadMouseState();
    ReadKeyboardState();
    ReadJoystickState();
}

// Reports the buttons as 0 or 1 and the wheel as a signed amount; any of the pointers may be null.
// The window mouse's pressed flags and wheel are used up, so a second call no longer sees a short
// click.
void GetMouseButtons(int* pnLeft, int* pnRight, int* pnWheel)
{
    int left = 0, right = 0, wheel = 0;
    if (g_bActiveApp) {
        if (g_pMouseDevice) {
            left = g_MouseState.rgbButtons[0] ? 1 : 0;
            right = g_MouseState.rgbButtons[1] ? 1 : 0;
            wheel = g_Config.bUseWheel ? g_MouseState.lZ : 0;
        } else {
            // A button pressed and let go between two reads is down for one.
            left = g_WindowMouse.nLeftHeld || g_WindowMouse.nLeftPressed ? 1 : 0;
            right = g_WindowMouse.nRightHeld || g_WindowMouse.nRightPressed ? 1 : 0;
            wheel = g_Config.bUseWheel ? g_WindowMouse.nWheel : 0;
        }
    }
    // Cleared on each path, also while inactive, so that clicks and wheel turns from that time do
    // not show up later.
    g_WindowMouse.nLeftPressed = 0;
    g_WindowMouse.nRightPressed = 0;
    g_WindowMouse.nWheel = 0;
    if (pnLeft)
        *pnLeft = left;
    if (pnRight)
        *pnRight = right;
    if (pnWheel)
        *pnWheel = wheel;
}

// Counts a key as down when either it or its twin on the other side is: asked for 0x1D, it also
// accepts 0x9D. Codes outside 0 to 255 are never down.
bool IsScanKeyDown(int nScanCode)
{
    if (nScanCode < 0 || nScanCode > 255)
        return false;
    if (g_byKeyboardState[nScanCode] & 0x80)
        return true;
    int twin = -1;
    switch (nScanCode) {
    case 0x1D: twin = 0x9D; break;
    case 0x9D: twin = 0x1D; break;
    case 0x2A: twin = 0x36; break;
    case 0x36: twin = 0x2A; break;
    case 0x38: twin = 0xB8; break;
    case 0xB8: twin = 0x38; break;
    default: break;
    }
    return twin >= 0 && (g_byKeyboardState[twin] & 0x80);
}

// Turns the sensitivity into the distance an axis must exceed: 100 gives 0, 50 gives 500, and 0
// gives 1000, which an axis ranged to 1000 cannot pass.
int GetPadThreshold()
{
    int s = g_Config.byPadSensitivity;
    // Without this cap a value over 100 would give a negative limit, and a centred stick would
    // read as left and right at once.
    if (s > 100)
        s = 100;
    return (100 - s) * 1000 / 100;
}

DWORD ReadPadButtons()
{
    // Without a device the old g_JoyState must not count, as it may still show a button down.
    if (!g_pJoystickDevice)
        return 0;
    const int t = GetPadThreshold();
    DWORD bits = 0;
    if (g_JoyState.lX < -t)
        bits |= KEY_LEFT;
    if (g_JoyState.lX > t)
        bits |= KEY_RIGHT;
    if (g_JoyState.lY < -t)
        bits |= KEY_UP;
    if (g_JoyState.lY > t)
        bits |= KEY_DOWN;
    for (int f = 0; f < PAD_FUNCTION_COUNT; ++f) {
        BYTE button = g_Config.byGamePad[f];
        // rgbButtons has 32 entries, so a configured number of 32 or more leaves the function
        // without a button.
        if (button < 32 && (g_JoyState.rgbButtons[button] & 0x80))
            bits |= g_dwPadFunctionBits[f];
    }
    return bits;
}

// Returns the bits of everything down now, with no repeat filtering. With pWindow null a left
// click is a plain confirm; otherwise the zone under the pointer decides.
DWORD ReadInput(CWindow* pWindow)
{
    PollInputDevices();
    int left, right, wheel;
    GetMouseButtons(&left, &right, &wheel);
    POINT pos;
    GetMousePos(reinterpret_cast<int*>(&pos.x), reinterpret_cast<int*>(&pos.y));

    DWORD bits = 0;
    bool mouse = true;
    if (!g_bMouseActive) {
        // The click that wakes the mouse also counts as a click, since mouse stays true.
        if (left || right) {
            ShowMouseCursor();
            g_bMouseActive = true;
        } else {
            mouse = false;
        }
    }
    if (mouse) {
        if (left) {
            if (!pWindow) {
                bits = KEY_MOUSE_CONFIRM;
            } else {
                // A zone not listed below, or no hook at all, makes the left click count for
                // nothing.
                int zone = g_pfnMouseZone ? g_pfnMouseZone(pWindow, pos.x, pos.y) : -1;
                switch (zone) {
                case 24: bits = KEY_MOUSE_CONFIRM | KEY_SPACE; break;
                case 26: bits = KEY_MOUSE_CONFIRM; break;
                case 28: case 32: bits = KEY_MOUSE_CONFIRM | KEY_UP; break;
                case 29: case 33: bits = KEY_MOUSE_CONFIRM | KEY_DOWN; break;
                case 30: case 34: bits = KEY_MOUSE_CONFIRM | KEY_LEFT; break;
                case 31: case 35: bits = KEY_MOUSE_CONFIRM | KEY_RIGHT; break;
                default: bits = 0; break;
                }
            }
        }
        if (right)
            bits |= KEY_MOUSE_CANCEL;
        // Exchanges confirm and cancel, edge for edge and repeat for repeat, so each keeps its own
        // timing in FilterKeyRepeat. Both are cleared first, so two buttons down together stay
        // two, and the zone's direction and space bits are kept.
        if (g_Config.byMouse[0] == 2) {
            DWORD swapped = bits & ~(KEY_MOUSE_CONFIRM | KEY_MOUSE_CANCEL);
            if (bits & KEY_MOUSE_CONFIRM_EDGE)
                swapped |= KEY_MOUSE_CANCEL_EDGE;
            if (bits & KEY_MOUSE_CANCEL_EDGE)
                swapped |= KEY_MOUSE_CONFIRM_EDGE;
            if (bits & KEY_MOUSE_CONFIRM_REPEAT)
                swapped |= KEY_MOUSE_CANCEL_REPEAT;
            if (bits & KEY_MOUSE_CANCEL_REPEAT)
                swapped |= KEY_MOUSE_CONFIRM_REPEAT;
            bits = swapped;
        }
    }
    if (wheel > 0)
        bits |= KEY_WHEEL_UP;
    else if (wheel < 0)
        bits |= KEY_WHEEL_DOWN;

    // GetAsyncKeyState also reports keys meant for other programs, so the keyboard counts only
    // while this application is active.
    if (g_bActiveApp) {
        for (const auto& row : g_KeyBind) {
            bool down = g_pKeyboardDevice ? IsScanKeyDown(row.nScanCode)
                                          : (GetAsyncKeyState(row.nVirtualKey) & 0x8000) != 0;
            if (down)
                bits |= row.dwBits;
        }
    }
    DWORD pad = ReadPadButtons();
    if ((bits | pad) & KEY_DIRECTIONS) {
        HideMouseCursor();
        g_bMouseActive = false;
    }
    g_ptLastMouse = pos;
    return g_bActiveApp ? bits | pad : 0;
}

// Meant to be called regularly with the held word and the same pState. For a 500 ms bit first seen
// at time 1000, the bit passes at 1000, is removed until 1500, passes there, and then passes again
// no sooner than 1550. Bits not listed in kRepeat, such as 0x4000, pass on each call while held.
DWORD FilterKeyRepeat(DWORD dwWord, SKeyRepeat* pState)
{
    const DWORD now = timeGetTime();
    DWORD out = dwWord;
    for (int i = 0; i < KEY_REPEAT_COUNT; ++i) {
        const DWORD bit = kRepeat[i].dwBit, delay = kRepeat[i].dwDelay;
        DWORD& p = pState->dwPressTime[i];
        DWORD& r = pState->dwRepeatTime[i];
        // Letting go clears both times, so the next press counts as new.
        if (!(dwWord & bit)) {
            p = 0;
            r = 0;
            continue;
        }
        if (delay == kEdgeOnly) {
            // Here the press time is only a flag: 0 means not seen down yet, anything else removes
            // the bit.
            if (p != 0)
                out &= ~bit;
            p = 1;
            continue;
        }
        // Set by SuppressMouseClick. The bit is swallowed and the delay starts now, so a button
        // kept down comes through only after the full delay.
        if (p == 0xFFFFFFFFu) {
            p = now;
            out &= ~bit;
            continue;
        }
        if (p == 0) {
            p = now;
            continue;
        }
        // The unsigned difference stays right when timeGetTime wraps: a press at 0xFFFFFF00 and a
        // now of 100 give 356.
        if (now - p < delay) {
            out &= ~bit;
            continue;
        }
        // A repeat time of 0 means none has been sent yet, so the first one passes as soon as the
        // delay ends.
        if (r == 0 || now - r >= kRepeatInterval)
            r = now;
        else
            out &= ~bit;
    }
    return out;
}

// A press time of 1 marks every bit as already down, so an edge-only key held across the reset
// stays quiet until it is let go.
void ResetKeyRepeat()
{
    for (int i = 0; i < KEY_REPEAT_COUNT; ++i) {
        g_KeyRepeat.dwPressTime[i] = 1;
        g_KeyRepeat.dwRepeatTime[i] = 0;
    }
    g_WindowMouse.nLeftHeld = 0;
    g_WindowMouse.nRightHeld = 0;
    g_WindowMouse.nLeftPressed = 0;
    g_WindowMouse.nRightPressed = 0;
}

void SuppressMouseClick()
{
    // Index 2 is the 0x08000000 row of kRepeat. If that button is let go before the next
    // FilterKeyRepeat call, the mark is cleared and the next click counts normally.
    g_KeyRepeat.dwPressTime[2] = 0xFFFFFFFFu;
    g_KeyRepeat.dwRepeatTime[2] = 0;
}

// Injects key-up events for the arrow and keypad direction keys, the ones in the first eight
// built-in rows. The list is fixed and does not follow ApplyKeyBindings.
void ReleaseStuckKeys()
{
    static const BYTE kKeys[] = {VK_UP, VK_RIGHT, VK_LEFT, VK_DOWN, VK_NUMPAD8, VK_NUMPAD6, VK_NUMPAD4, VK_NUMPAD2};
    for (BYTE vk : kKeys)
        keybd_event(vk, static_cast<BYTE>(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC)), KEYEVENTF_KEYUP, 0);
}

// ---- queries ----

bool IsConfirmPressed(DWORD dwWord) { return Word(dwWord) & KEYMASK_CONFIRM; }
bool IsConfirmKeyPressed(DWORD dwWord) { return Word(dwWord) & KEYMASK_CONFIRM_KEYS; }
bool IsMouseCancelPressed(DWORD dwWord) { return Word(dwWord) & KEY_MOUSE_CANCEL_REPEAT; }
bool IsCancelPressed(DWORD dwWord) { return Word(dwWord) & KEYMASK_CANCEL; }
bool IsCancelKeyPressed() { return g_dwKeyTrigger & KEYMASK_CANCEL_KEYS; }
bool IsAnyButtonPressed() { return g_dwKeyTrigger & KEYMASK_ANY_BUTTON; }
// The hook is asked first; the key counts only if it is set and returns true.
bool IsNotebookKeyPressed() { return HasHook(g_pfnHasNotebook) && (g_dwKeyTrigger & KEY_NOTEBOOK); }
bool IsCookingKeyPressed() { return HasHook(g_pfnHasCooking) && (g_dwKeyTrigger & KEY_COOKING); }
bool IsItemShortcutKeyPressed() { return HasHook(g_pfnHasItemShortcut) && (g_dwKeyTrigger & KEY_ITEM); }
bool IsAreaMapKeyPressed() { return g_dwKeyTrigger & KEY_AREAMAP; }
bool IsPartyKeyPressed() { return g_dwKeyTrigger & KEY_SHIFT; }
// Tests the same bit as IsPartyKeyPressed, but in the hold word rather than the trigger word.
bool IsPlaceNameKeyHeld() { return g_dwKeyHold & KEY_SHIFT; }

// Returns devices, snapshots and bindings to their starting state. The zone and shortcut hooks
// stay set, and CreateDirectInput is needed before devices can be read again.
void ResetInputState()
{
    ReleaseInputDevices();
    g_nJoystickCount = 0;
    std::memset(g_JoystickList, 0, sizeof(g_JoystickList));
    g_MouseState = {};
    std::memset(g_byKeyboardState, 0, sizeof(g_byKeyboardState));
    g_JoyState = {};
    g_WindowMouse = {};
    g_ptLastMouse = {};
    g_KeyRepeat = {};
    g_dwKeyHold = g_dwKeyTrigger = 0;
    g_bMouseActive = true;
    g_bJoystickArrived = false;
    std::memcpy(g_KeyBind, kBuiltInBindings, sizeof(g_KeyBind));
}
