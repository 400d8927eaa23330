/*
 * Lets the user assign keys, mouse buttons and controller buttons to input slots on three inner
 * pages. Each inner page edits its own copy of the slot bytes: Init loads it from g_Config,
 * captures and resets change it, and Collect writes it back. A click on a slot button starts a
 * capture, and the page's timer then moves it through its phases until an input is taken or the
 * capture is cancelled. CreatePadDeviceList has to run before the game-pad page is initialised, or
 * that page offers no controllers.
 */
#include "config_tool/input_pages.h"

#include <cstdio>
#include <cstring>

#include "config_tool/tool_debug.h"
#include "core/input.h"
#include "core/settings.h"
#include "win_window.h"

CInputPage g_InputPage;
CInputTabs g_InputTabs;
CKeyboardPage g_KeyboardPage;
CMousePage g_MousePage;
CGamePadPage g_GamePadPage;

// Index i means the same slot in this table, in the field table and in the page's byte array,
// which is copied whole to and from g_Config. Reordering one alone would assign or show the wrong
// slot. Button 1055, for example, is slot 0, whose name appears in field 1080.
const int g_nKeyboardSlotButtons[KEYBOARD_SLOTS] = {1055, 1056, 1066, 1057, 1058, 1059, 1061, 1062,
                                                    1063, 1064, 1067, 1068, 1069, 1065, 1070};
const int g_nKeyboardSlotFields[KEYBOARD_SLOTS] = {1080, 1082, 1097, 1084, 1093, 1095, 1076, 1089,
                                                   1077, 1091, 1098, 1100, 1101, 1088, 1102};
const int g_nMouseSlotButtons[MOUSE_SLOTS] = {1019, 1015};
const int g_nMouseSlotFields[MOUSE_SLOTS] = {1075, 1079};
const int g_nPadSlotButtons[PAD_SLOTS] = {1022, 1023, 1029, 1031, 1035, 1038, 1040, 1042, 1036, 1043};
const int g_nPadSlotFields[PAD_SLOTS] = {1078, 1081, 1083, 1085, 1087, 1092, 1094, 1096, 1090, 1099};

namespace {

// The controller open on the game-pad page and its last state.
HWND s_hPadWindow;
LPDIRECTINPUTDEVICE8A s_pPadDevice;
// Cleared together with the device, so that a newly opened controller does not start with buttons
// left over from the previous one.
DIJOYSTATE s_PadState;

// The high bit of GetAsyncKeyState says that the key is down now. The rest is masked off, so a
// press that has already ended does not count.
bool KeyDown(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

int SlotOf(const int* pIds, int n, int nId)
{
    for (int i = 0; i < n; ++i)
        if (pIds[i] == nId)
            return i;
    return -1;
}

// Puts the captured value into the slot; the first other slot that held it
// receives the slot's old value.
void AssignSwap(BYTE* pSlots, int n, int nSlot, BYTE byValue)
{
    // With slots {10, 20, 30}, putting 30 into slot 0 first copies 10 into slot 2 and then gives
    // {30, 20, 10}. The copy has to come before the final store, which overwrites the old value.
    for (int i = 0; i < n; ++i)
        if (i != nSlot && pSlots[i] == byValue) {
            pSlots[i] = pSlots[nSlot];
            break;
        }
    pSlots[nSlot] = byValue;
}

// Only starts the capture and returns at once; the timer ticks do the rest. The page's slot
// buttons stay grey until its Show function enables them again, which keeps a second slot from
// being started meanwhile. The phase begins at WaitRelease because the click or key that pressed
// the button may still be held and would otherwise be taken as the input.
void StartCapture(CDialogModel* d, SCaptureState& cap, const int* pButtons, const int* pFields, int n, int nSlot)
{
    for (int i = 0; i < n; ++i)
        d->Enable(pButtons[i], false);
    cap.nSlot = nSlot;
    cap.Phase = ECapturePhase::WaitRelease;
    d->SetText(pFields[nSlot], "");
    // Key presses must not operate the dialog while the capture runs.
    SetDialogFocus(nullptr, -1);
    d->SetTimer(10);
}

// Ends a capture: the focus goes back to the slot's button and the page
// waits until the input is released.
void EndCapture(CDialogModel* d, SCaptureState& cap, const int* pButtons)
{
    // Has to come before nSlot is reset, since the button is looked up through it. Callers run
    // their Show function first, so the button is enabled again by now.
    SetDialogFocus(d, pButtons[cap.nSlot]);
    cap.nSlot = -1;
    // The timer keeps running and IsCaptureActive stays true until a tick finds the input
    // released, so the key just taken does not also operate the dialog.
    cap.Phase = ECapturePhase::AfterRelease;
}

// The phases every page shares. True when the tick should look for input.
bool CaptureArmed(CDialogModel* d, SCaptureState& cap, bool bHeld)
{
    // The tick that sees the release arms the capture but still returns false, so input is looked
    // for from the next tick on. Pressing a slot button with Enter, letting go and pressing K thus
    // passes WaitRelease and Armed before K is taken.
    switch (cap.Phase) {
    case ECapturePhase::WaitRelease:
        if (!bHeld)
            cap.Phase = ECapturePhase::Armed;
        return false;
    case ECapturePhase::Armed:
        return true;
    case ECapturePhase::AfterRelease:
        if (!bHeld) {
            cap.Phase = ECapturePhase::Idle;
            d->KillTimer();
        }
        return false;
    // Reached when the phase is Idle while the timer still runs, as after a rescan of the
    // controllers has reset a running capture.
    default:
        d->KillTimer();
        return false;
    }
}

void StopCapture(CDialogModel* d, SCaptureState& cap)
{
    if (d)
        d->KillTimer();
    cap = {};
}

// What the three capture pages handle alike: creation, destruction, the
// timer and the clicks on slot buttons. False for anything else.
template <typename Page>
bool CapturePageProc(Page* p, CDialogModel* pDlg, UINT uMsg, int nId, void (*pfnInit)(Page*),
                     void (*pfnTick)(Page*), const int* pButtons, const int* pFields, int nSlots)
{
    switch (uMsg) {
    case TOOL_WM_INITDIALOG:
        p->m_hWnd = pDlg;
        pfnInit(p);
        return true;
    case TOOL_WM_DESTROY:
        StopCapture(pDlg, p->m_Capture);
        // The Collect functions return early on a null window, so a destroyed page leaves g_Config
        // as it was.
        p->m_hWnd = nullptr;
        return true;
    case TOOL_WM_TIMER:
        pfnTick(p);
        return true;
    case TOOL_WM_COMMAND: {
        const int slot = SlotOf(pButtons, nSlots, nId);
        if (slot < 0)
            return false;
        StartCapture(pDlg, p->m_Capture, pButtons, pFields, nSlots, slot);
        return true;
    }
    default:
        return false;
    }
}

}  // namespace

// ---- names and input state ----

const char* GetKeyName(BYTE c)
{
    static const char* const kLow[0x60] = {
        "error", "L-Button", "R-Button", "Cancel", "M-Button", "", "", "", "Back", "Tab", "", "", "Cls", "Enter", "",
        "", "Shift", "Ctrl", "Alt", "Pause", "Caps", "Kana", "", "Junja", "Final", "Kanji", "", "Esc", "Convert",
        "NoConvert", "Accept", "ModeChange", "Space", "PageUp", "PageDown", "End", "Home", "Left", "Up", "Right",
        "Down", "Select", "Print", "Execute", "PrntScrn", "Insert", "Delete", "Help", "0", "1", "2", "3", "4", "5",
        "6", "7", "8", "9", ":", ";", "<", "=", ">", "?", "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J",
        "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "L-Win", "R-Win", "Apps",
        "", ""};
    static const char* const kPad[0x10] = {"0[10Key]", "1[10Key]", "2[10Key]", "3[10Key]", "4[10Key]", "5[10Key]",
                                           "6[10Key]", "7[10Key]", "8[10Key]", "9[10Key]", "*[10Key]", "+[10Key]",
                                           "@[10Key]", "-[10Key]", ".[10Key]", "/[10Key]"};
    static const char* const kF[24] = {"F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",
                                       "F9",  "F10", "F11", "F12", "F13", "F14", "F15", "F16",
                                       "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};
    // The tables are indexed by the code less their first code, so their entries must stay in code
    // order: 0x41 is "A", 0x61 becomes kPad[1] and 0x70 becomes kF[0], "F1". Codes from 0x88 up
    // are matched singly, and one without a name gives an empty string.
    if (c < 0x60)
        return kLow[c];
    if (c < 0x70)
        return kPad[c - 0x60];
    if (c < 0x88)
        return kF[c - 0x70];
    switch (c) {
    case 0x90: return "NumLock";
    case 0x91: return "Scroll";
    case 0xA0: return "L-Shift";
    case 0xA1: return "R-Shift";
    case 0xA2: return "L-Ctrl";
    case 0xA3: return "R-Ctrl";
    case 0xA4: return "L-Alt";
    case 0xA5: return "R-Alt";
    case 0xBA: return ":";
    case 0xBB: return ";";
    case 0xBC: return ",";
    case 0xBD: return "-";
    case 0xBE: return ".";
    case 0xBF: return "/";
    case 0xC0: return "@";
    case 0xDB: return "[";
    case 0xDC: return "\\";
    case 0xDD: return "]";
    case 0xDE: return "^";
    case 0xE2: return "\\";
    default: return "";
    }
}

// Indices count from 0 but names from 1: 0 gives "Button 1" and 31 gives "Button 32", the highest
// that GetPadButtons can report. The value 255 gives an empty name.
std::string GetPadButtonName(BYTE i)
{
    if (i < 32)
        return "Button " + std::to_string(i + 1);
    return i == 255 ? "" : "error";
}

// The order of the ranges decides when several keys are held: 0xBA wins over A, 0x41. Codes below
// 0x08 are left out, which keeps mouse buttons from counting as keys, and 0x19 is passed over.
// Either Shift key is found by the common code 0x10, because the separate left and right codes are
// not scanned.
BYTE CaptureKey()
{
    for (int vk = 0xBA; vk <= 0xC0; ++vk)
        if (KeyDown(vk))
            return static_cast<BYTE>(vk);
    for (int vk = 0xDB; vk <= 0xDE; ++vk)
        if (KeyDown(vk))
            return static_cast<BYTE>(vk);
    if (KeyDown(0xE2))
        return 0xE2;
    for (int vk = 0x08; vk <= 0x86; ++vk)
        if (vk != 0x19 && KeyDown(vk))
            return static_cast<BYTE>(vk);
    return 0;
}

// The results are the buttons' virtual-key codes, so GetKeyName can name mouse slots too: 4 gives
// "M-Button". With several held, left wins over right and right over middle.
BYTE CaptureMouseButton()
{
    if (KeyDown(VK_LBUTTON))
        return 1;
    if (KeyDown(VK_RBUTTON))
        return 2;
    if (KeyDown(VK_MBUTTON))
        return 4;
    return 0;
}

// Esc, keypad 0, Enter and the digits 1 to 4 cannot be assigned. KeyboardTick still ends the
// capture on them, and the slot keeps its old key.
bool IsRefusedKey(BYTE c) { return c == 0x1B || c == 0x60 || c == 0x0D || (c >= 0x31 && c <= 0x34); }

bool IsCaptureActive()
{
    for (const SCaptureState* c : {&g_KeyboardPage.m_Capture, &g_MousePage.m_Capture, &g_GamePadPage.m_Capture})
        if (c->Phase != ECapturePhase::Idle)
            return true;
    return false;
}

// ---- input page ----

void CInputPage::OnShow()
{
    // Shows the selected inner page again, or the first if no tab is selected, so that the inner
    // page is also told when the outer tab changes.
    if (SControl* tab = g_InputTabs.TabControl())
        g_InputTabs.ShowPage(tab->nSel >= 0 ? tab->nSel : 0);
}

// The base has to succeed first, because adding pages uses the tab control without a further
// check. The pages are created hidden, and ShowPage(0) makes the first one visible.
bool CInputTabs::Create(CDialogModel* pParent, int nTabId, int nPageCount)
{
    if (!CTabHost::Create(pParent, nTabId, nPageCount))
        return false;
    m_bImageList = false;
    CreateInputTabPages(this);
    ShowPage(0);
    return true;
}

void InitInputPage(CInputPage* pPage)
{
    CDialogModel* d = pPage->m_hWnd;
    g_InputTabs.Create(d, 1048, 3);
    const SConfig& c = g_Config;
    d->CheckRadio(1045, 1047, c.bDefaultRun == 1 ? 1047 : 1045);
    d->CheckRadio(1053, 1054, c.bCamera45Deg == 1 ? 1053 : 1054);
    d->CheckRadio(1051, 1052, c.bChrTrans == 1 ? 1051 : 1052);
}

void InputPageProc(CDialogModel* pDlg, UINT uMsg, int nId)
{
    switch (uMsg) {
    case TOOL_WM_INITDIALOG:
        g_InputPage.m_hWnd = pDlg;
        InitInputPage(&g_InputPage);
        break;
    case TOOL_WM_DESTROY:
        g_InputPage.m_hWnd = nullptr;
        break;
    case TOOL_WM_PAGESHOWN:
        g_InputPage.OnShow();
        break;
    case TOOL_WM_NOTIFY:
        if (nId == 1048)
            g_InputTabs.OnSelChange(TOOL_TCN_SELCHANGE);
        break;
    default:
        break;
    }
}

void CollectInputSettings(CInputPage* pPage)
{
    const CDialogModel* d = pPage->m_hWnd;
    if (!d)
        return;
    SConfig& c = g_Config;
    c.bDefaultRun = d->IsChecked(1047);
    c.bCamera45Deg = d->IsChecked(1053);
    c.bChrTrans = d->IsChecked(1051);
    CollectKeyboardSettings(&g_KeyboardPage);
    CollectGamePadSettings(&g_GamePadPage);
    CollectMouseSettings(&g_MousePage);
}

// ---- keyboard page ----

void ShowKeyNames(CKeyboardPage* pPage)
{
    CDialogModel* d = pPage->m_hWnd;
    for (int i = 0; i < KEYBOARD_SLOTS; ++i) {
        d->Enable(g_nKeyboardSlotButtons[i], true);
        d->SetText(g_nKeyboardSlotFields[i], GetKeyName(pPage->m_byKeys[i]));
    }
}

void InitKeyboardPage(CKeyboardPage* pPage)
{
    pPage->m_hWnd->Check(1060, g_Config.bKeyboardUseDI == 1);
    std::memcpy(pPage->m_byKeys, g_Config.byKeyboard, KEYBOARD_SLOTS);
    pPage->m_Capture = {};
    ShowKeyNames(pPage);
}

void ResetKeyboardPage(CKeyboardPage* pPage)
{
    std::memcpy(pPage->m_byKeys, g_byDefaultKeyboard, KEYBOARD_SLOTS);
    pPage->m_hWnd->Check(1060, true);
    ShowKeyNames(pPage);
}

void CollectKeyboardSettings(CKeyboardPage* pPage)
{
    if (!pPage->m_hWnd)
        return;
    std::memcpy(g_Config.byKeyboard, pPage->m_byKeys, KEYBOARD_SLOTS);
    g_Config.bKeyboardUseDI = pPage->m_hWnd->IsChecked(1060);
}

namespace {

void KeyboardTick(CKeyboardPage* p)
{
    CDialogModel* d = p->m_hWnd;
    SCaptureState& cap = p->m_Capture;
    const BYTE key = CaptureKey();
    // CaptureArmed stands first because it has to run on each tick: a tick without a key is what
    // moves the phases on.
    if (!CaptureArmed(d, cap, key != 0) || key == 0)
        return;
    if (!IsRefusedKey(key))
        AssignSwap(p->m_byKeys, KEYBOARD_SLOTS, cap.nSlot, key);
    ShowKeyNames(p);
    EndCapture(d, cap, g_nKeyboardSlotButtons);
}

}  // namespace

void KeyboardPageProc(CDialogModel* pDlg, UINT uMsg, int nId)
{
    CKeyboardPage* p = &g_KeyboardPage;
    if (CapturePageProc(p, pDlg, uMsg, nId, InitKeyboardPage, KeyboardTick, g_nKeyboardSlotButtons,
                        g_nKeyboardSlotFields, KEYBOARD_SLOTS))
        return;
    if (uMsg == TOOL_WM_COMMAND && nId == 1050)
        ResetKeyboardPage(p);
}

// ---- mouse page ----

void ShowMouseNames(CMousePage* pPage)
{
    CDialogModel* d = pPage->m_hWnd;
    for (int i = 0; i < MOUSE_SLOTS; ++i) {
        d->Enable(g_nMouseSlotButtons[i], true);
        d->SetText(g_nMouseSlotFields[i], GetKeyName(pPage->m_byButtons[i]));
    }
}

void InitMousePage(CMousePage* pPage)
{
    CDialogModel* d = pPage->m_hWnd;
    const SConfig& c = g_Config;
    d->Check(1049, c.bMouseUseDI == 1);
    d->Check(1044, c.bUseWheel == 1);
    d->Check(1046, c.bWheelReverse == 1);
    // The reverse box can be changed only while the wheel is in use, so its state follows box 1044
    // here, on a click and on a reset.
    d->Enable(1046, c.bUseWheel == 1);
    std::memcpy(pPage->m_byButtons, c.byMouse, MOUSE_SLOTS);
    pPage->m_Capture = {};
    ShowMouseNames(pPage);
}

void ResetMousePage(CMousePage* pPage)
{
    CDialogModel* d = pPage->m_hWnd;
    std::memcpy(pPage->m_byButtons, g_byDefaultMouse, MOUSE_SLOTS);
    d->Check(1044, true);
    d->Check(1049, true);
    d->Check(1046, false);
    d->Enable(1046, true);
    ShowMouseNames(pPage);
}

void CollectMouseSettings(CMousePage* pPage)
{
    const CDialogModel* d = pPage->m_hWnd;
    if (!d)
        return;
    std::memcpy(g_Config.byMouse, pPage->m_byButtons, MOUSE_SLOTS);
    g_Config.bMouseUseDI = d->IsChecked(1049);
    g_Config.bUseWheel = d->IsChecked(1044);
    g_Config.bWheelReverse = d->IsChecked(1046);
}

namespace {

// A key during a mouse or controller capture cancels it.
template <typename Page>
bool CancelByKey(Page* p, const int* pButtons, void (*pfnShow)(Page*))
{
    if (CaptureKey() == 0)
        return false;
    // Writes back the name that StartCapture blanked; the slot bytes have not been touched.
    pfnShow(p);
    EndCapture(p->m_hWnd, p->m_Capture, pButtons);
    return true;
}

void MouseTick(CMousePage* p)
{
    CDialogModel* d = p->m_hWnd;
    SCaptureState& cap = p->m_Capture;
    // Mouse buttons count as held too. The left click that pressed the slot button must end before
    // the capture is armed, or it would assign itself.
    const bool held = CaptureKey() != 0 || CaptureMouseButton() != 0;
    if (!CaptureArmed(d, cap, held))
        return;
    if (CancelByKey(p, g_nMouseSlotButtons, ShowMouseNames))
        return;
    const BYTE button = CaptureMouseButton();
    if (button == 0)
        return;
    // With slots {1, 2}, capturing 2 for slot 0 gives {2, 1}, so the two slots trade buttons
    // instead of sharing one.
    AssignSwap(p->m_byButtons, MOUSE_SLOTS, cap.nSlot, button);
    ShowMouseNames(p);
    EndCapture(d, cap, g_nMouseSlotButtons);
}

}  // namespace

void MousePageProc(CDialogModel* pDlg, UINT uMsg, int nId)
{
    CMousePage* p = &g_MousePage;
    if (CapturePageProc(p, pDlg, uMsg, nId, InitMousePage, MouseTick, g_nMouseSlotButtons, g_nMouseSlotFields,
                        MOUSE_SLOTS) ||
        uMsg != TOOL_WM_COMMAND)
        return;
    if (nId == 1044)
        pDlg->Enable(1046, pDlg->IsChecked(1044));
    else if (nId == 1039)
        ResetMousePage(p);
}

// ---- game-pad page ----

void UpdateAnalogEnable(CGamePadPage* pPage, bool bAnalog)
{
    // Button 1029 and field 1083 belong to pad slot 2, which can be changed only while the analog
    // box is off.
    pPage->m_hWnd->Enable(1029, !bAnalog);
    pPage->m_hWnd->Enable(1083, !bAnalog);
}

void ShowPadNames(CGamePadPage* pPage)
{
    CDialogModel* d = pPage->m_hWnd;
    for (int i = 0; i < PAD_SLOTS; ++i) {
        d->Enable(g_nPadSlotButtons[i], true);
        d->SetText(g_nPadSlotFields[i], GetPadButtonName(pPage->m_byButtons[i]));
    }
    // The loop has enabled slot 2 along with the others, so the analog rule has to be applied
    // after it.
    UpdateAnalogEnable(pPage, d->IsChecked(1075));
}

void EnablePadControls(CGamePadPage* pPage, bool bOn)
{
    CDialogModel* d = pPage->m_hWnd;
    const bool on = bOn && g_nJoystickCount > 0;
    for (int i = 0; i < PAD_SLOTS; ++i) {
        d->Enable(g_nPadSlotButtons[i], on);
        d->Enable(g_nPadSlotFields[i], on);
    }
    for (int id : {1072, 1071, 1075, 1106, 1109, 1110})
        d->Enable(id, on);
    UpdateAnalogEnable(pPage, d->IsChecked(1075));
    // Walk-or-run is a slot like the others: without controllers it stays
    // greyed whatever the analog box holds.
    if (!on) {
        d->Enable(1029, false);
        d->Enable(1083, false);
    }
}

void UpdateDevice(int nIndex)
{
    // Released first because CreatePadDevice overwrites the pointer. An index outside the list,
    // such as -1, therefore leaves no controller open.
    ReleasePadDevice();
    const bool ok = nIndex >= 0 && nIndex < g_nJoystickCount && CreatePadDevice(g_JoystickList[nIndex].guidInstance);
    ConfigDebugPrint(ok ? "UpdateDeviceOk\n" : "UpdateDeviceNo\n");
}

void FillPadDeviceList(CGamePadPage* pPage, int nIndex)
{
    // A saved number may exceed the controllers now attached: 255, which is stored for no
    // selection, becomes 0 when there are two.
    if (nIndex >= g_nJoystickCount)
        nIndex = 0;
    if (g_nJoystickCount == 0 || !g_pDirectInput)
        return;
    CDialogModel* d = pPage->m_hWnd;
    d->ResetItems(1072);
    for (int i = 0; i < g_nJoystickCount; ++i)
        d->AddItem(1072, g_JoystickList[i].tszProductName, i);
    d->SetSel(1072, nIndex);
    UpdateDevice(nIndex);
}

// Also runs after a rescan, on a page already in use. It reloads the slots from g_Config, which
// drops changes not yet collected, and resets a running capture.
void InitGamePadPage(CGamePadPage* pPage)
{
    CDialogModel* d = pPage->m_hWnd;
    const SConfig& c = g_Config;
    d->SetRange(1106, 0, 100, 1);
    d->SetPos(1106, c.byPadSensitivity);
    d->SetText(1109, std::to_string(d->GetPos(1106)));
    std::memcpy(pPage->m_byButtons, c.byGamePad, PAD_SLOTS);
    pPage->m_Capture = {};
    ShowPadNames(pPage);
    if (g_pDirectInput && g_nJoystickCount > 0) {
        d->Enable(1074, true);
        FillPadDeviceList(pPage, c.byPadDeviceNo);
        d->Check(1074, c.bUseGamePad == 1);
        EnablePadControls(pPage, c.bUseGamePad == 1);
        d->Check(1075, c.bAnalog == 1);
        UpdateAnalogEnable(pPage, c.bAnalog == 1);
    } else {
        d->Enable(1074, false);
        EnablePadControls(pPage, false);
    }
}

void ResetGamePadPage(CGamePadPage* pPage)
{
    CDialogModel* d = pPage->m_hWnd;
    if (d->ItemCount(1072) > 0)
        d->SetSel(1072, 0);
    std::memcpy(pPage->m_byButtons, g_byDefaultGamePad, PAD_SLOTS);
    d->Check(1074, true);
    ShowPadNames(pPage);
    d->Check(1075, true);
    EnablePadControls(pPage, true);
    UpdateAnalogEnable(pPage, true);
    d->SetPos(1106, 60);
    d->SetText(1109, "60");
}

void CollectGamePadSettings(CGamePadPage* pPage)
{
    const CDialogModel* d = pPage->m_hWnd;
    if (!d)
        return;
    SConfig& c = g_Config;
    std::memcpy(c.byGamePad, pPage->m_byButtons, PAD_SLOTS);
    const int sel = d->GetSel(1072);
    c.byPadDeviceNo = sel >= 0 ? static_cast<BYTE>(sel) : 255;
    c.bUseGamePad = d->IsChecked(1074);
    c.bAnalog = d->IsChecked(1075);
    c.byPadSensitivity = static_cast<BYTE>(d->GetPos(1106));
}

namespace {

void PadTick(CGamePadPage* p)
{
    CDialogModel* d = p->m_hWnd;
    SCaptureState& cap = p->m_Capture;
    if (!CaptureArmed(d, cap, CaptureKey() != 0))
        return;
    if (CancelByKey(p, g_nPadSlotButtons, ShowPadNames))
        return;
    PollPadDevice();
    const DWORD buttons = GetPadButtons();
    if (buttons == 0)
        return;
    // The mask is not zero here, so the loop ends, at the lowest pressed button. A mask of 0x0C
    // gives index 2, shown as "Button 3".
    BYTE index = 0;
    while (!(buttons & (1u << index)))
        ++index;
    AssignSwap(p->m_byButtons, PAD_SLOTS, cap.nSlot, index);
    ShowPadNames(p);
    EndCapture(d, cap, g_nPadSlotButtons);
}

}  // namespace

void GamePadPageProc(CDialogModel* pDlg, UINT uMsg, int nId)
{
    CGamePadPage* p = &g_GamePadPage;
    if (CapturePageProc(p, pDlg, uMsg, nId, InitGamePadPage, PadTick, g_nPadSlotButtons, g_nPadSlotFields,
                        PAD_SLOTS))
        return;
    if (uMsg == TOOL_WM_HSCROLL && nId == 1106) {
        pDlg->SetText(1109, std::to_string(pDlg->GetPos(1106)));
        return;
    }
    if (uMsg != TOOL_WM_COMMAND)
        return;
    switch (nId) {
    case 1072:
        UpdateDevice(pDlg->ItemValue(1072, pDlg->GetSel(1072)));
        break;
    case 1073:
        // The device is closed before the list is rebuilt, since an index may mean another
        // controller afterwards. InitGamePadPage then opens one again if any is attached.
        ReleasePadDevice();
        EnumPadDevices();
        InitGamePadPage(p);
        break;
    case 1074:
        EnablePadControls(p, pDlg->IsChecked(1074));
        FillPadDeviceList(p, pDlg->ItemValue(1072, pDlg->GetSel(1072)));
        break;
    case 1075:
        UpdateAnalogEnable(p, pDlg->IsChecked(1075));
        break;
    case 1071:
        ResetGamePadPage(p);
        break;
    default:
        break;
    }
}

// ---- game controllers ----

bool CreatePadDeviceList(HWND hWnd)
{
    s_hPadWindow = hWnd;
    g_nJoystickCount = 0;
    if (FAILED(DirectInput8Create(GetModuleHandleA(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8A,
                                  reinterpret_cast<void**>(&g_pDirectInput), nullptr))) {
        g_pDirectInput = nullptr;
        ConfigDebugPrint("Create DirectInput failed\n");
        return false;
    }
    // Having no controller attached is not a failure: the scan still succeeds and the count stays
    // 0. A failed scan gives up the interface, so later calls find a null pointer and do nothing.
    if (!EnumPadDevices()) {
        ReleasePadDevices();
        return false;
    }
    ConfigDebugPrint("Create DirectInput Joystick OK\n");
    return true;
}

bool EnumPadDevices()
{
    if (!g_pDirectInput)
        return false;
    g_nJoystickCount = 0;
    if (FAILED(g_pDirectInput->EnumDevices(DI8DEVCLASS_GAMECTRL, EnumJoysticksCallback, nullptr,
                                           DIEDFL_ATTACHEDONLY))) {
        ConfigDebugPrint("Create Joystick device failed\n");
        return false;
    }
    for (int i = 0; i < g_nJoystickCount; ++i)
        ConfigDebugPrint("%d %s\n", i, g_JoystickList[i].tszInstanceName);
    return true;
}

void ReleasePadDevices()
{
    ReleasePadDevice();
    if (g_pDirectInput) {
        g_pDirectInput->Release();
        g_pDirectInput = nullptr;
    }
    g_nJoystickCount = 0;
    s_hPadWindow = nullptr;
}

bool CreatePadDevice(const GUID& guid)
{
    if (!g_pDirectInput)
        return false;
    if (FAILED(g_pDirectInput->CreateDevice(guid, &s_pPadDevice, nullptr)) || !s_pPadDevice) {
        s_pPadDevice = nullptr;
        return false;
    }
    // The chain stops at the first failure, and the device then stays in s_pPadDevice until the
    // next ReleasePadDevice. The format c_dfDIJoystick matches the DIJOYSTATE that PollPadDevice
    // reads. Background access keeps the controller readable while the window is not in front.
    return SUCCEEDED(s_pPadDevice->SetDataFormat(&c_dfDIJoystick)) &&
           SUCCEEDED(s_pPadDevice->SetCooperativeLevel(s_hPadWindow, DISCL_EXCLUSIVE | DISCL_BACKGROUND)) &&
           SUCCEEDED(s_pPadDevice->EnumObjects(SetAxisRangeCallback, s_pPadDevice, DIDFT_AXIS));
}

void ReleasePadDevice()
{
    if (!s_pPadDevice)
        return;
    s_pPadDevice->Unacquire();
    s_pPadDevice->Release();
    s_pPadDevice = nullptr;
    std::memset(&s_PadState, 0, sizeof(s_PadState));
}

HRESULT PollPadDevice()
{
    if (!s_pPadDevice)
        return 0;
    // A device that is not yet acquired fails its poll, so the first tick after opening only
    // acquires it and a later one reads it. A result of 0 therefore does not prove that a fresh
    // state was read.
    if (FAILED(s_pPadDevice->Poll())) {
        // One attempt a tick: the dialog never blocks on a busy controller.
        s_pPadDevice->Acquire();
        return 0;
    }
    const HRESULT hr = s_pPadDevice->GetDeviceState(sizeof(s_PadState), &s_PadState);
    return FAILED(hr) ? hr : 0;
}

DWORD GetPadButtons()
{
    if (!s_pPadDevice)
        return 0;
    DWORD mask = 0;
    // DIJOYSTATE holds 32 buttons, each with its high bit set while pressed, and button i becomes
    // bit i. The unsigned 1u keeps the shift into bit 31 well defined.
    for (int i = 0; i < 32; ++i)
        if (s_PadState.rgbButtons[i] & 0x80)
            mask |= 1u << i;
    return mask;
}
