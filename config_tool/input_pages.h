// The input page with its inner keyboard, mouse and game-pad pages, the
// capture of keys and buttons, and the game controllers through DirectInput.
//
// A capture is a state polled by the page's 10 ms timer, never a nested
// wait: it first waits until nothing is held, then takes the first key or
// button pressed, and after an assignment waits again until it is released.
#pragma once

#include <string>

#include "config_tool/settings_pages.h"
#include "dinput8.h"

constexpr int KEYBOARD_SLOTS = 15;
constexpr int MOUSE_SLOTS = 2;
constexpr int PAD_SLOTS = 10;

enum class ECapturePhase {
    Idle,
    WaitRelease,   // the capture waits until nothing is held
    Armed,         // the next key or button is taken
    AfterRelease,  // the capture has ended; waits until the input is released
};

struct SCaptureState {
    int nSlot = -1;  // slot captured, -1 when none
    ECapturePhase Phase = ECapturePhase::Idle;
};

class CInputPage : public CSettingsPage {
public:
    void OnShow() override;
};
class CInputTabs : public CTabHost {
public:
    bool Create(CDialogModel* pParent, int nTabId, int nPageCount) override;
};
class CKeyboardPage : public CSettingsPage {
public:
    BYTE m_byKeys[KEYBOARD_SLOTS] = {};
    SCaptureState m_Capture;
};
class CMousePage : public CSettingsPage {
public:
    BYTE m_byButtons[MOUSE_SLOTS] = {};
    SCaptureState m_Capture;
};
class CGamePadPage : public CSettingsPage {
public:
    BYTE m_byButtons[PAD_SLOTS] = {};
    SCaptureState m_Capture;
};

extern CInputPage g_InputPage;
extern CInputTabs g_InputTabs;
extern CKeyboardPage g_KeyboardPage;
extern CMousePage g_MousePage;
extern CGamePadPage g_GamePadPage;

// Slot buttons and name fields, in slot order (slot 2 of the keyboard has
// no control on the page).
extern const int g_nKeyboardSlotButtons[KEYBOARD_SLOTS];
extern const int g_nKeyboardSlotFields[KEYBOARD_SLOTS];
extern const int g_nMouseSlotButtons[MOUSE_SLOTS];
extern const int g_nMouseSlotFields[MOUSE_SLOTS];
extern const int g_nPadSlotButtons[PAD_SLOTS];
extern const int g_nPadSlotFields[PAD_SLOTS];

void InputPageProc(CDialogModel* pDlg, UINT uMsg, int nId);
void InitInputPage(CInputPage* pPage);
void CollectInputSettings(CInputPage* pPage);
// Creates the three inner pages on a tab host (used by CInputTabs).
void CreateInputTabPages(CTabHost* pHost);

void KeyboardPageProc(CDialogModel* pDlg, UINT uMsg, int nId);
void InitKeyboardPage(CKeyboardPage* pPage);
void ResetKeyboardPage(CKeyboardPage* pPage);
void ShowKeyNames(CKeyboardPage* pPage);
void CollectKeyboardSettings(CKeyboardPage* pPage);

void MousePageProc(CDialogModel* pDlg, UINT uMsg, int nId);
void InitMousePage(CMousePage* pPage);
void ResetMousePage(CMousePage* pPage);
void ShowMouseNames(CMousePage* pPage);
void CollectMouseSettings(CMousePage* pPage);

void GamePadPageProc(CDialogModel* pDlg, UINT uMsg, int nId);
void InitGamePadPage(CGamePadPage* pPage);
void ResetGamePadPage(CGamePadPage* pPage);
void ShowPadNames(CGamePadPage* pPage);
void UpdateAnalogEnable(CGamePadPage* pPage, bool bAnalog);
void EnablePadControls(CGamePadPage* pPage, bool bOn);
void FillPadDeviceList(CGamePadPage* pPage, int nIndex);
void UpdateDevice(int nIndex);
void CollectGamePadSettings(CGamePadPage* pPage);

// The first key held now in the capture order, 0 when none.
BYTE CaptureKey();
// 1, 2 or 4 for the left, right or middle button held now, else 0.
BYTE CaptureMouseButton();
bool IsRefusedKey(BYTE byCode);
const char* GetKeyName(BYTE byCode);
std::string GetPadButtonName(BYTE byIndex);
// True while any page captures or waits for a release after a capture: the
// view then keeps the keyboard away from the dialog.
bool IsCaptureActive();

// ---- game controllers ----
bool CreatePadDeviceList(HWND hWnd);
bool EnumPadDevices();
void ReleasePadDevices();
bool CreatePadDevice(const GUID& guidInstance);
void ReleasePadDevice();
HRESULT PollPadDevice();
DWORD GetPadButtons();
