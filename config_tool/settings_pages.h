// The page framework of the tool (page objects, tab hosts), the video page
// with its presets and the sound page. Pages copy SConfig into their
// controls once and back only through their collect operations.
#pragma once

#include "config_tool/control_model.h"

// The tab control's selection-change notification.
constexpr int TOOL_TCN_SELCHANGE = -551;

class CSettingsPage {
public:
    virtual ~CSettingsPage() = default;
    // Called when the tab host has shown the page.
    virtual void OnShow() {}
    CDialogModel* m_hWnd = nullptr;
};

class CVideoPage : public CSettingsPage {
public:
    // The adapter whose device and mode lists are shown.
    int m_nShownAdapter = -1;
};
class CSoundPage : public CSettingsPage {};

class CTabHost {
public:
    virtual ~CTabHost() = default;
    virtual bool Create(CDialogModel* pParent, int nTabId, int nPageCount);
    virtual void ShowPage(int nIndex);
    void OnSelChange(int nCode);

    static constexpr int kMaxPages = 10;
    CDialogModel* m_hPages[kMaxPages] = {};
    SControl* TabControl() const;
    int m_nTabId = 0;
    CDialogModel* m_hParent = nullptr;
    int m_nCurrent = 0;
    bool m_bImageList = false;
    int m_nPageCount = 0;
};

class CMainTabs : public CTabHost {
public:
    bool Create(CDialogModel* pParent, int nTabId, int nPageCount) override;
};

extern CVideoPage g_VideoPage;
extern CSoundPage g_SoundPage;
extern CMainTabs g_MainTabs;

// Places a page on its tab control's display area (dialog units).
void PlacePageOnTab(CDialogModel* pPage, const SControl& tab);

void VideoPageProc(CDialogModel* pDlg, UINT uMsg, int nId);
void InitVideoPage(CVideoPage* pPage);
void FillFilterList(CDialogModel* pDlg, int nAdapter, int nDevice, int nWanted);
void UpdateGlowEnable(CDialogModel* pDlg);
void EnableWindowModeBox(CDialogModel* pDlg, int nAdapter, int nDevice);
void SetVideoPresetStandard(CVideoPage* pPage);
void SetVideoPresetLight(CVideoPage* pPage);
void SetVideoPresetHigh(CVideoPage* pPage);
void CollectVideoSettings(CVideoPage* pPage);

void SoundPageProc(CDialogModel* pDlg, UINT uMsg, int nId);
void InitSoundPage(CSoundPage* pPage);
void SetSoundDefaults(CSoundPage* pPage);
void UpdateSoundEnable(CSoundPage* pPage);
void CollectSoundSettings(CSoundPage* pPage);
