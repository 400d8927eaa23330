// The player's input as two words per logic step: the held word (buttons
// down now) and the trigger word (after the key-repeat filter), read from the
// DirectInput keyboard, mouse and one game controller, with fallbacks on
// GetAsyncKeyState and the window's mouse messages.
#pragma once

#include <array>

#include "dinput8.h"
#include "win_types.h"

class CWindow;

// ---- input word bits ----
constexpr DWORD KEY_UP = 0x00000001;
constexpr DWORD KEY_DOWN = 0x00000002;
constexpr DWORD KEY_RIGHT = 0x00000004;
constexpr DWORD KEY_LEFT = 0x00000008;
constexpr DWORD KEY_DIRECTIONS = 0x0000000F;
constexpr DWORD KEY_ESC = 0x00000010;
constexpr DWORD KEY_SPACE = 0x00000020;
constexpr DWORD KEY_ENTER = 0x00000040;
constexpr DWORD KEY_CTRL = 0x00000080;
constexpr DWORD KEY_NUMPAD0 = 0x00000100;
constexpr DWORD KEY_SHIFT = 0x00000200;
constexpr DWORD KEY_X = 0x00000400;
constexpr DWORD KEY_Z = 0x00000800;
constexpr DWORD KEY_PAGEUP = 0x00001000;
constexpr DWORD KEY_PAGEDOWN = 0x00002000;
constexpr DWORD KEY_LWIN = 0x00004000;
constexpr DWORD KEY_NOTEBOOK = 0x00008000;
constexpr DWORD KEY_COOKING = 0x00010000;
constexpr DWORD KEY_ITEM = 0x00020000;
constexpr DWORD KEY_1 = 0x00040000;
constexpr DWORD KEY_2 = 0x00080000;
constexpr DWORD KEY_3 = 0x00100000;
constexpr DWORD KEY_4 = 0x00200000;
constexpr DWORD KEY_A = 0x00400000;
constexpr DWORD KEY_AREAMAP = 0x00800000;
constexpr DWORD KEY_MOUSE_CANCEL_REPEAT = 0x04000000;
constexpr DWORD KEY_MOUSE_CONFIRM_REPEAT = 0x08000000;
constexpr DWORD KEY_MOUSE_CANCEL_EDGE = 0x10000000;
constexpr DWORD KEY_MOUSE_CONFIRM_EDGE = 0x20000000;
constexpr DWORD KEY_WHEEL_DOWN = 0x40000000;
constexpr DWORD KEY_WHEEL_UP = 0x80000000;
constexpr DWORD KEY_MOUSE_CONFIRM = 0x28000000;
constexpr DWORD KEY_MOUSE_CANCEL = 0x14000000;

constexpr DWORD KEYMASK_CONFIRM = 0x08000060;
constexpr DWORD KEYMASK_CONFIRM_KEYS = 0x00000060;
constexpr DWORD KEYMASK_CANCEL = 0x04000190;
constexpr DWORD KEYMASK_CANCEL_KEYS = 0x00000190;
constexpr DWORD KEYMASK_ANY_BUTTON = 0x0C0001F0;
// A query word argument meaning "the current trigger word".
constexpr DWORD KEYWORD_TRIGGER = 0xFFFFFFFF;

extern DWORD g_dwKeyHold;
extern DWORD g_dwKeyTrigger;
extern bool g_bMouseActive;

// ---- tables ----
struct SKeyBind {
    INT nScanCode;
    INT nVirtualKey;
    DWORD dwBits;
};
constexpr int KEY_BIND_COUNT = 31;
extern SKeyBind g_KeyBind[KEY_BIND_COUNT];
// Virtual key to DirectInput scan code on a Japanese 106-key keyboard.
extern const std::array<BYTE, 256> g_byVkToScan;
constexpr int PAD_FUNCTION_COUNT = 10;
extern const DWORD g_dwPadFunctionBits[PAD_FUNCTION_COUNT];

// ---- device state ----
constexpr int MAX_JOYSTICKS = 8;
extern LPDIRECTINPUT8A g_pDirectInput;
extern LPDIRECTINPUTDEVICE8A g_pMouseDevice;
extern LPDIRECTINPUTDEVICE8A g_pKeyboardDevice;
extern LPDIRECTINPUTDEVICE8A g_pJoystickDevice;
extern DIDEVICEINSTANCEA g_JoystickList[MAX_JOYSTICKS];
extern int g_nJoystickCount;
extern DIMOUSESTATE g_MouseState;
extern BYTE g_byKeyboardState[256];
extern DIJOYSTATE g_JoyState;

// Mouse state kept by the window procedure, used without the DirectInput mouse.
struct SWindowMouse {
    INT nLeftPressed;  // pressed since the last read (a click between two reads counts)
    INT nLeftHeld;
    INT nRightHeld;
    INT nWheel; // +1 or -1 from the last wheel message
    INT nRightPressed;
};
extern SWindowMouse g_WindowMouse;
extern POINT g_ptLastMouse;

// ---- key repeat ----
constexpr int KEY_REPEAT_COUNT = 18;
struct SKeyRepeat {
    DWORD dwPressTime[KEY_REPEAT_COUNT];  // 0 not held, 1 held before timing, 0xFFFFFFFF ignore this press
    DWORD dwRepeatTime[KEY_REPEAT_COUNT]; // 0 none yet
};
extern SKeyRepeat g_KeyRepeat;

// ---- start-up and shutdown ----
bool CreateDirectInput();
void ApplyKeyBindings();
void ReleaseInputDevices();
void AcquireInputDevices(bool bAcquire);
bool EnumJoysticks();
BOOL CALLBACK EnumJoysticksCallback(LPCDIDEVICEINSTANCEA pInstance, LPVOID pContext);
bool CanCreateInputDevice(const GUID& guidInstance);
bool CreateInputDevice(int nDevice);
BOOL CALLBACK SetAxisRangeCallback(LPCDIDEVICEOBJECTINSTANCEA pObject, LPVOID pContext);

// ---- per step ----
DWORD ReadInput(CWindow* pWindow);
DWORD FilterKeyRepeat(DWORD dwWord, SKeyRepeat* pState);
void ResetKeyRepeat();
void SuppressMouseClick();
void PollInputDevices();
void ReadMouseState();
void ReadKeyboardState();
void ReadJoystickState();
void GetMouseButtons(int* pnLeft, int* pnRight, int* pnWheel);
bool IsScanKeyDown(int nScanCode);
DWORD ReadPadButtons();
int GetPadThreshold();
void ReleaseStuckKeys();

// ---- queries ----
bool IsConfirmPressed(DWORD dwWord);
bool IsConfirmKeyPressed(DWORD dwWord);
bool IsMouseCancelPressed(DWORD dwWord);
bool IsCancelPressed(DWORD dwWord);
bool IsCancelKeyPressed();
bool IsAnyButtonPressed();
bool IsNotebookKeyPressed();
bool IsCookingKeyPressed();
bool IsItemShortcutKeyPressed();
bool IsAreaMapKeyPressed();
bool IsPartyKeyPressed();
bool IsPlaceNameKeyHeld();

// ---- hooks set at start-up by later subsystems ----
// A window's mouse-zone query at a back-buffer point (the window classes).
void SetMouseZoneHook(int (*pfnHitTest)(CWindow* pWindow, int x, int y));
// Inventory tests of the field loop: the notebook, cooking and item-shortcut items.
void SetShortcutItemHooks(bool (*pfnNotebook)(), bool (*pfnCooking)(), bool (*pfnItemShortcut)());
// Forgets devices and state (tests).
void ResetInputState();
