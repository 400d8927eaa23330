// The tool's dialogs as plain data: each dialog holds its controls by id with
// their state (enabled, checked, selection, items with values, range and
// position, text), a dialog procedure that takes messages by control id, and
// a 10 ms timer. The rules of the pages are written against this model; the
// view only draws it and turns clicks into messages.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "win_types.h"

// Messages of the dialog procedures (Win32 numbering).
constexpr UINT TOOL_WM_INITDIALOG = 0x0110;
constexpr UINT TOOL_WM_COMMAND = 0x0111;
constexpr UINT TOOL_WM_TIMER = 0x0113;
constexpr UINT TOOL_WM_HSCROLL = 0x0114;
constexpr UINT TOOL_WM_NOTIFY = 0x004E;
constexpr UINT TOOL_WM_CLOSE = 0x0010;
constexpr UINT TOOL_WM_DESTROY = 0x0002;
// Sent by a tab host to a page it has just shown.
constexpr UINT TOOL_WM_PAGESHOWN = 0x0400 + 1;

enum class EControlKind {
    Button,         // push button
    DefaultButton,  // the default push button
    FlatButton,
    Radio,          // auto radio button; bGroupStart begins a group
    Check,          // auto check box
    Group,          // group box
    Label,          // static text
    NameField,      // sunken read-only text field
    Combo,          // drop-down list with item values
    Trackbar,
    Tab,            // tab control: items are the tabs, nSel the current one
    Picture,        // sunken picture (artwork)
};

struct SControlItem {
    std::string strText;  // Shift-JIS
    int nValue;
};

struct SControl {
    int nId = -1;  // -1: a control without an id (labels, pictures)
    EControlKind Kind = EControlKind::Label;
    std::string strText;  // caption or contents, Shift-JIS
    int x = 0, y = 0, w = 0, h = 0;  // dialog units inside the dialog
    bool bEnabled = true;
    bool bChecked = false;
    bool bGroupStart = false;
    std::vector<SControlItem> Items;
    int nSel = -1;
    int nMin = 0, nMax = 0, nPos = 0;
    int nTickFreq = 0;  // 0: no ticks
    bool bTicksBoth = false;  // trackbar style: ticks above and below
    bool bNoTicks = false;    // trackbar style: never ticks
};

class CDialogModel;
typedef void (*DialogProc)(CDialogModel* pDlg, UINT uMsg, int nId);

class CDialogModel {
public:
    CDialogModel(int nTemplate, int nWidth, int nHeight);

    int m_nTemplate;
    int m_nWidth, m_nHeight;          // dialog units
    int m_nX = 0, m_nY = 0;           // place inside the parent (dialog units)
    bool m_bVisible = false;
    std::string m_strCaption;         // Shift-JIS
    std::vector<SControl> m_Controls;
    DialogProc m_pfnProc = nullptr;
    CDialogModel* m_pParent = nullptr;
    std::vector<std::unique_ptr<CDialogModel>> m_Children;
    // The 10 ms timer (id 1): running, and the time of its next tick.
    bool m_bTimer = false;
    DWORD m_dwTimerDue = 0;
    UINT m_uTimerElapse = 0;

    SControl& Add(SControl c);
    SControl* Find(int nId);
    const SControl* Find(int nId) const;

    void Enable(int nId, bool bEnable);
    bool IsEnabled(int nId) const;
    void Check(int nId, bool bCheck);
    bool IsChecked(int nId) const;
    // Checks one button of a radio pair and clears the other.
    void CheckRadio(int nFirst, int nLast, int nCheck);
    void SetText(int nId, const std::string& strText);
    std::string Text(int nId) const;

    void ResetItems(int nId);
    int AddItem(int nId, const std::string& strText, int nValue);
    void SetSel(int nId, int nIndex);
    int GetSel(int nId) const;
    int ItemCount(int nId) const;
    int ItemValue(int nId, int nIndex) const;  // -1 for an index outside the list

    void SetRange(int nId, int nMin, int nMax, int nTickFreq);
    void SetPos(int nId, int nPos);
    int GetPos(int nId) const;

    void SetTimer(UINT uElapse);
    void KillTimer();

    void Send(UINT uMsg, int nId);
};

// Creates a child dialog (or a top-level one with a null parent) from a
// template builder, hidden, and sends it TOOL_WM_INITDIALOG.
CDialogModel* CreateDialogModel(std::unique_ptr<CDialogModel> pDlg, CDialogModel* pParent, DialogProc pfnProc);
// Sends TOOL_WM_DESTROY to the children first, then to the dialog; a child
// is also removed from its parent. A top-level dialog is deleted by its owner.
void DestroyDialogModel(CDialogModel* pDlg);

// What a user does to a control: auto check boxes and radio buttons change
// their state first, a list takes the chosen entry, a trackbar its position;
// then the dialog procedure receives the command (TOOL_WM_COMMAND, or
// TOOL_WM_HSCROLL for a trackbar, TOOL_WM_NOTIFY for a tab control).
// Disabled controls and hidden dialogs take nothing.
void ClickControl(CDialogModel* pDlg, int nId);
void ChooseItem(CDialogModel* pDlg, int nId, int nIndex);
void MoveTrackbar(CDialogModel* pDlg, int nId, int nPos);
void ChooseTab(CDialogModel* pDlg, int nId, int nIndex);
// A list opened without a choice still notifies its dialog.
void OpenList(CDialogModel* pDlg, int nId);

// Sends TOOL_WM_TIMER to every dialog of the tree whose timer is due.
void RunDialogTimers(CDialogModel* pRoot, DWORD dwNow);

// The control that has the keyboard focus (dialog and id; null when none).
struct SDialogFocus {
    CDialogModel* pDlg = nullptr;
    int nId = -1;
};
extern SDialogFocus g_DialogFocus;
void SetDialogFocus(CDialogModel* pDlg, int nId);
