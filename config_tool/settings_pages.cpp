/*
 * Builds the tab hosts with their pages and runs the video and sound pages. Create fills a tab
 * control with hidden pages, and ShowPage swaps the visible one. On the video and sound pages the
 * procedure stores the window, Init copies g_Config into the controls, commands change the
 * controls, and Collect writes them back. The video lists are filled in the order adapter, device,
 * mode and filter, because the later ones depend on the earlier choices, and their entries come
 * from the Direct3D table that g_ToolD3D holds.
 */
#include "config_tool/settings_pages.h"

#include <cstdio>

#include "config_tool/d3d_enum.h"
#include "config_tool/dialog_templates.h"
#include "config_tool/input_pages.h"
#include "core/settings.h"
#include "render/device_manager.h"

CVideoPage g_VideoPage;
CSoundPage g_SoundPage;
CMainTabs g_MainTabs;

// ---- tab hosts ----

SControl* CTabHost::TabControl() const { return m_hParent ? m_hParent->Find(m_nTabId) : nullptr; }

// Binds the host to its tab control and clears the page pointers without deleting any page. False
// means that the parent has no such control, and the derived Create functions then stop before
// adding pages.
bool CTabHost::Create(CDialogModel* pParent, int nTabId, int nPageCount)
{
    m_hParent = pParent;
    m_nTabId = nTabId;
    m_nPageCount = nPageCount < kMaxPages ? nPageCount : kMaxPages;
    m_nCurrent = 0;
    for (CDialogModel*& p : m_hPages)
        p = nullptr;
    return TabControl() != nullptr;
}

void PlacePageOnTab(CDialogModel* pPage, const SControl& tab)
{
    // The display area of a tab control: inside its border, below the tabs.
    pPage->m_nX = tab.x + 2;
    pPage->m_nY = tab.y + 14;
}

void CTabHost::ShowPage(int nIndex)
{
    if (nIndex < 0 || nIndex >= m_nPageCount)
        return;
    // The old page is found through m_nCurrent, so it has to be hidden before the index moves on.
    if (CDialogModel* cur = m_hPages[m_nCurrent])
        cur->m_bVisible = false;
    m_nCurrent = nIndex;
    CDialogModel* page = m_hPages[nIndex];
    SControl* tab = TabControl();
    if (!page || !tab)
        return;
    tab->nSel = nIndex;
    PlacePageOnTab(page, *tab);
    page->m_bVisible = true;
    // Sent once the page is placed and visible. The input page answers it by showing its own inner
    // page.
    page->Send(TOOL_WM_PAGESHOWN, 0);
    SetDialogFocus(m_hParent, m_nTabId);
}

void CTabHost::OnSelChange(int nCode)
{
    if (nCode != TOOL_TCN_SELCHANGE)
        return;
    if (SControl* tab = TabControl())
        ShowPage(tab->nSel);
}

namespace {

struct SPageDef {
    const char* pszTab;
    int nTemplate;
    DialogProc pfnProc;
};

// Needs a host whose Create has found the tab control, because the pointer is used unchecked. Page
// i and tab i share an index, which lets ShowPage take the selected tab as the page number.
void AddTabPages(CTabHost* pHost, const SPageDef* pDefs, int n)
{
    SControl* tab = pHost->TabControl();
    tab->Items.clear();
    for (int i = 0; i < n && i < CTabHost::kMaxPages; ++i) {
        tab->Items.push_back({pDefs[i].pszTab, i});
        CDialogModel* page = CreateDialogModel(BuildDialogTemplate(pDefs[i].nTemplate), pHost->m_hParent,
                                               pDefs[i].pfnProc);
        pHost->m_hPages[i] = page;
        page->m_bVisible = false;
    }
}

}  // namespace

bool CMainTabs::Create(CDialogModel* pParent, int nTabId, int nPageCount)
{
    if (!CTabHost::Create(pParent, nTabId, nPageCount))
        return false;
    static const SPageDef kPages[] = {
        {"画面", IDD_VIDEO, VideoPageProc},
        {"サウンド", IDD_SOUND, SoundPageProc},
        {"入力", IDD_INPUT, InputPageProc},
    };
    m_bImageList = true;  // the three 16-pixel tab icons
    // The table has three rows, so a larger page count is cut to 3, while a smaller one leaves out
    // the last tabs.
    AddTabPages(this, kPages, m_nPageCount < 3 ? m_nPageCount : 3);
    ShowPage(0);
    return true;
}

void CreateInputTabPages(CTabHost* pHost)
{
    static const SPageDef kPages[] = {
        {"キーボード", IDD_KEYBOARD, KeyboardPageProc},
        {"マウス", IDD_MOUSE, MousePageProc},
        {"ゲームパッド", IDD_GAMEPAD, GamePadPageProc},
    };
    AddTabPages(pHost, kPages, pHost->m_nPageCount < 3 ? pHost->m_nPageCount : 3);
}

// ---- video page ----

namespace {

// Gives the value stored with the selected item, not its position. In a filter list without
// "Point", "Bilinear" sits at position 0 but has the value 2.
int SelValue(const CDialogModel* d, int nId) { return d->ItemValue(nId, d->GetSel(nId)); }

void FillAdapterList(CDialogModel* d, int nAdapter)
{
    d->ResetItems(1000);
    for (DWORD a = 0; a < g_ToolD3D.dwAdapterCount; ++a)
        d->AddItem(1000, g_ToolD3D.Adapters[a].Identifier.Description, static_cast<int>(a));
    d->SetSel(1000, nAdapter);
}

// The item's value is the device type, but callers use its position as the device index. That
// works because the items are added in table order.
void FillDeviceList(CDialogModel* d, int nAdapter, int nDevice)
{
    d->ResetItems(1001);
    if (SD3DAdapterInfo* ad = ToolAdapter(nAdapter))
        for (DWORD i = 0; i < ad->dwDeviceCount; ++i)
            d->AddItem(1001, ad->Devices[i].pszName, ad->Devices[i].DeviceType);
    d->SetSel(1001, nDevice);
}

// Fills the resolution list; selects nSelect when it is an index, else the
// last entry of that size and depth, else the first.
void FillModeList(CDialogModel* d, int nAdapter, int nDevice, int nSelect, DWORD w, DWORD h, DWORD bits)
{
    d->ResetItems(1002);
    SD3DDeviceInfo* dev = ToolDevice(nAdapter, nDevice);
    if (!dev)
        return;
    int nMatch = -1;
    for (DWORD i = 0; i < dev->dwModeCount; ++i) {
        const SD3DModeInfo& m = dev->Modes[i];
        char text[64];
        std::snprintf(text, sizeof(text), "%d x %d x %d", static_cast<int>(m.Width), static_cast<int>(m.Height),
                      static_cast<int>(GetFormatBits(m.Format)));
        d->AddItem(1002, text, static_cast<int>(i));
        // A later match replaces an earlier one: with equal entries at 3 and 7, nMatch ends as 7.
        if (m.Width == w && m.Height == h && GetFormatBits(m.Format) == bits)
            nMatch = static_cast<int>(i);
    }
    if (nSelect < 0 || nSelect >= static_cast<int>(dev->dwModeCount))
        nSelect = nMatch >= 0 ? nMatch : 0;
    d->SetSel(1002, nSelect);
}

int DefaultDevice(int nAdapter)
{
    SD3DAdapterInfo* ad = ToolAdapter(nAdapter);
    return ad ? static_cast<int>(ad->dwCurrentDevice) : -1;
}

void VideoCommonTail(CDialogModel* d, int nAdapter, int nDevice, int nFilter)
{
    EnableWindowModeBox(d, nAdapter, nDevice);
    FillFilterList(d, nAdapter, nDevice, nFilter);
    UpdateGlowEnable(d);
}

void OnAdapterCommand(CVideoPage* pPage)
{
    CDialogModel* d = pPage->m_hWnd;
    // The adapter list already holds the new choice, while the other lists still show the old
    // adapter. Their selections are read here because refilling the lists loses them.
    const int a = d->GetSel(1000);
    const int dOld = d->GetSel(1001);
    const int mOld = d->GetSel(1002);
    const int filter = SelValue(d, 1003);
    // The size to keep is the one shown, on the adapter shown before.
    const SD3DModeInfo* keep = ToolMode(pPage->m_nShownAdapter, dOld, mOld);
    // Without a shown mode the size and depth are 0, so no entry matches and FillModeList falls
    // back to the first.
    const DWORD w = keep ? keep->Width : 0, h = keep ? keep->Height : 0;
    const DWORD bits = keep ? GetFormatBits(keep->Format) : 0;
    // Keeps the device index if the new adapter has such a device, else takes that adapter's
    // default.
    const int dev = ToolDevice(a, dOld) ? dOld : DefaultDevice(a);
    FillDeviceList(d, a, dev);
    CheckSupportsBumpMapping(a, dev, mOld);
    FillModeList(d, a, dev, -1, w, h, bits);
    // Must follow the lookup of the old mode above, which still needs the previous adapter.
    pPage->m_nShownAdapter = a;
    VideoCommonTail(d, a, dev, filter);
}

void OnDeviceCommand(CVideoPage* pPage)
{
    CDialogModel* d = pPage->m_hWnd;
    const int a = d->GetSel(1000);
    const int dev = d->GetSel(1001);
    const int mOld = d->GetSel(1002);
    const int filter = SelValue(d, 1003);
    CheckSupportsBumpMapping(a, dev, mOld);
    FillModeList(d, a, dev, 0, 0, 0, 0);
    VideoCommonTail(d, a, dev, filter);
}

// One preset as a set of control choices. nList is passed to FindPresetMode, nFilter is a filter
// value from 1 to 3 as in FillFilterList, and nShadow is a position on the slider that runs from 0
// to 2.
struct SPreset {
    int nList;
    int nFilter;
    BYTE bLowTexture;
    int nHardwareVertexShader;  // -1 unchanged
    BYTE bLowEffect;
    int nShadow;
    BYTE bGlow;
    int nMoviePlay;  // -1 unchanged
};

void ApplyPreset(CVideoPage* pPage, const SPreset& p)
{
    CDialogModel* d = pPage->m_hWnd;
    // Comes first because the adapter, device and mode selected below are read from g_ToolD3D
    // afterwards.
    FindPresetMode(p.nList);
    const int a = static_cast<int>(g_ToolD3D.dwCurrentAdapter);
    const int dev = DefaultDevice(a);
    SD3DDeviceInfo* di = ToolDevice(a, dev);
    FillAdapterList(d, a);
    FillDeviceList(d, a, dev);
    FillModeList(d, a, dev, di ? static_cast<int>(di->dwCurrentMode) : 0, 0, 0, 0);
    pPage->m_nShownAdapter = a;
    FillFilterList(d, a, dev, p.nFilter);
    d->CheckRadio(1006, 1008, p.bLowTexture ? 1006 : 1008);
    d->CheckRadio(1013, 1016, 1016);
    d->CheckRadio(1025, 1020, 1020);
    d->Check(1009, true);
    if (p.nHardwareVertexShader >= 0)
        d->Check(1010, p.nHardwareVertexShader != 0);
    d->CheckRadio(1024, 1027, p.bLowEffect ? 1024 : 1027);
    d->SetPos(1086, p.nShadow);
    d->CheckRadio(1029, 1030, p.bGlow ? 1030 : 1029);
    if (p.nMoviePlay >= 0)
        d->CheckRadio(1026, 1028, p.nMoviePlay ? 1028 : 1026);
}

}  // namespace

void FillFilterList(CDialogModel* d, int nAdapter, int nDevice, int nWanted)
{
    d->ResetItems(1003);
    SD3DDeviceInfo* dev = ToolDevice(nAdapter, nDevice);
    if (!dev)
        return;
    const DWORD fc = dev->Caps.TextureFilterCaps;
    if (fc & (D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MIPFPOINT))
        d->AddItem(1003, "Point", 1);
    if (fc & (D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MIPFLINEAR))
        d->AddItem(1003, "Bilinear", 2);
    if (dev->Caps.MaxAnisotropy > 1 && (fc & (D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFANISOTROPIC)))
        d->AddItem(1003, "Anisotropy", 3);
    const SControl* c = d->Find(1003);
    // Selects the first filter the list offers in the order wanted, bilinear, anisotropic, point.
    // Asking for 3 on a device without anisotropy thus selects "Bilinear". An empty list is left
    // without a new selection.
    for (int want : {nWanted, 2, 3, 1})
        for (size_t i = 0; i < c->Items.size(); ++i)
            if (c->Items[i].nValue == want) {
                d->SetSel(1003, static_cast<int>(i));
                return;
            }
}

void UpdateGlowEnable(CDialogModel* d)
{
    // Glow can be chosen only with the low-effect button off and both graphics features present.
    // This only greys the buttons and changes no check mark.
    const bool on = !d->IsChecked(1024) && g_ToolD3D.bPixelShader && g_ToolD3D.bTwoTextures;
    d->Enable(1029, on);
    d->Enable(1030, on);
}

void EnableWindowModeBox(CDialogModel* d, int nAdapter, int nDevice)
{
    SD3DDeviceInfo* dev = ToolDevice(nAdapter, nDevice);
    d->Enable(1007, dev && dev->bCanDoWindowed);
}

void InitVideoPage(CVideoPage* pPage)
{
    CDialogModel* d = pPage->m_hWnd;
    SConfig& c = g_Config;
    const int defAdapter = static_cast<int>(g_ToolD3D.dwCurrentAdapter);
    // A stored -1 is replaced in g_Config at once, but only by a default that exists in the table.
    if (c.nAdapter == -1 && ToolAdapter(defAdapter))
        c.nAdapter = defAdapter;
    // This fallback does not touch g_Config. If adapter 1 was saved and only adapter 0 exists, the
    // page shows the default adapter, and g_Config keeps 1 until CollectVideoSettings runs.
    const int a = ToolAdapter(c.nAdapter) ? c.nAdapter : (ToolAdapter(defAdapter) ? defAdapter : -1);
    if (c.nDevice == -1 && ToolDevice(a, DefaultDevice(a)))
        c.nDevice = DefaultDevice(a);
    const int dev = ToolDevice(a, c.nDevice) ? c.nDevice : DefaultDevice(a);

    FillAdapterList(d, a);
    FillDeviceList(d, a, dev);
    // The settings hold a size and depth, not a mode index, so -1 makes FillModeList search for
    // them.
    FillModeList(d, a, dev, -1, static_cast<DWORD>(c.nScreenWidth), static_cast<DWORD>(c.nScreenHeight),
                 static_cast<DWORD>(c.nScreenBitCount));
    pPage->m_nShownAdapter = a;
    FillFilterList(d, a, dev, c.byTextureFilter);

    d->CheckRadio(1006, 1008, c.bLowTexture == 1 ? 1006 : 1008);
    d->CheckRadio(1013, 1016, c.bUseMipmap == 1 ? 1016 : 1013);
    d->CheckRadio(1025, 1020, c.byFpsMode == 1 ? 1025 : 1020);
    d->Check(1010, c.bHardwareVertexShader == 1);
    d->Check(1007, c.bWindowMode == 1);
    d->Check(1009, c.bWaitVSync == 1);
    d->CheckRadio(1024, 1027, c.bLowEffect == 1 ? 1024 : 1027);
    d->CheckRadio(1029, 1030, c.byGlowOn == 1 ? 1030 : 1029);
    d->CheckRadio(1026, 1028, c.bMoviePlay == 1 ? 1028 : 1026);
    d->SetRange(1086, 0, 2, 1);
    d->SetPos(1086, c.byShadowQuality);

    EnableWindowModeBox(d, a, dev);
    CheckSupportsBumpMapping(a, dev, d->GetSel(1002));
    // Has to follow the radio buttons above, because it reads button 1024.
    UpdateGlowEnable(d);
}

// Bilinear filter, shadow position 2 and glow on. Unlike the other two presets, this one also sets
// the hardware vertex shader box and the movie choice.
void SetVideoPresetStandard(CVideoPage* pPage) { ApplyPreset(pPage, {0, 2, 0, 1, 0, 2, 1, 1}); }
// Bilinear filter with low textures, low effects, shadow position 0 and glow off.
void SetVideoPresetLight(CVideoPage* pPage) { ApplyPreset(pPage, {1, 2, 1, -1, 1, 0, 0, -1}); }
// Differs from the standard preset in its mode list and in asking for the anisotropic filter, and
// it leaves the vertex shader and movie choices alone.
void SetVideoPresetHigh(CVideoPage* pPage) { ApplyPreset(pPage, {2, 3, 0, -1, 0, 2, 1, -1}); }

void VideoPageProc(CDialogModel* pDlg, UINT uMsg, int nId)
{
    switch (uMsg) {
    case TOOL_WM_INITDIALOG:
        g_VideoPage.m_hWnd = pDlg;
        InitVideoPage(&g_VideoPage);
        break;
    case TOOL_WM_DESTROY:
        g_VideoPage.m_hWnd = nullptr;
        break;
    case TOOL_WM_COMMAND:
        switch (nId) {
        case 1000: OnAdapterCommand(&g_VideoPage); break;
        case 1001: OnDeviceCommand(&g_VideoPage); break;
        case 1011: SetVideoPresetStandard(&g_VideoPage); break;
        case 1032: SetVideoPresetLight(&g_VideoPage); break;
        case 1035: SetVideoPresetHigh(&g_VideoPage); break;
        case 1024:
        case 1027: UpdateGlowEnable(pDlg); break;
        default: break;
        }
        break;
    default:
        break;
    }
}

void CollectVideoSettings(CVideoPage* pPage)
{
    const CDialogModel* d = pPage->m_hWnd;
    if (!d)
        return;
    SConfig& c = g_Config;
    // Lists without a selection (no Direct3D, no usable mode) leave the
    // values read: nothing is taken from outside the table.
    const int a = d->GetSel(1000), dev = d->GetSel(1001);
    if (SD3DAdapterInfo* ad = ToolAdapter(a)) {
        c.nAdapter = a;
        c.dwVendorId = ad->Identifier.VendorId;
        c.dwDeviceId = ad->Identifier.DeviceId;
    }
    // The device is checked together with the selected adapter, so an index that this adapter
    // lacks is not stored.
    if (ToolDevice(a, dev))
        c.nDevice = dev;
    if (const SD3DModeInfo* m = ToolMode(a, dev, d->GetSel(1002))) {
        c.nScreenWidth = static_cast<INT>(m->Width);
        c.nScreenHeight = static_cast<INT>(m->Height);
        c.nScreenBitCount = static_cast<INT>(GetFormatBits(m->Format) & 0xFF);
    }
    const int filter = SelValue(d, 1003);
    if (filter >= 0)
        c.byTextureFilter = static_cast<BYTE>(filter);
    c.bUseMipmap = d->IsChecked(1016);
    // Follows the mipmap choice and has no control of its own: -1 with mipmaps, 1 without.
    c.nMipLevels = c.bUseMipmap ? -1 : 1;
    c.bHardwareVertexShader = d->IsChecked(1010);
    c.bWindowMode = d->IsChecked(1007);
    c.bLowTexture = d->IsChecked(1006);
    // Inverted: button 1020 checked stores 0, anything else stores 1, which matches how
    // InitVideoPage picks the button.
    c.byFpsMode = !d->IsChecked(1020);
    c.bWaitVSync = d->IsChecked(1009);
    c.byFullAntiAlias = 0;
    c.bLowEffect = d->IsChecked(1024);
    c.byShadowQuality = static_cast<BYTE>(d->GetPos(1086));
    c.byGlowOn = d->IsChecked(1030);
    c.bMoviePlay = d->IsChecked(1028);
}

// ---- sound page ----

namespace {
// Greyed together while box 1034 is checked. That box is left out of the list so that it can be
// cleared again. The numbers belong to this dialog: 1026 and 1028 are different controls on the
// video page.
const int kSoundControls[] = {1017, 1021, 1026, 1028, 1035, 1036, 1037};
}

void InitSoundPage(CSoundPage* pPage)
{
    CDialogModel* d = pPage->m_hWnd;
    const SConfig& c = g_Config;
    d->Check(1026, c.bBgmOff == 1);
    d->SetRange(1017, 0, 9, 1);
    d->SetPos(1017, c.byBgmVolume);
    d->Check(1028, c.bSeOff == 1);
    d->SetRange(1021, 0, 9, 1);
    d->SetPos(1021, c.bySeVolume);
    d->Check(1034, c.bNotUseDirectSound == 1);
    d->Check(1037, c.bNotUseDirectSound3d == 1);
    d->Check(1035, c.bBtVoiceOff == 1);
    d->Check(1036, c.bSoftwareSoundBuffer == 1);
    // Runs last because it reads box 1034, which is set above.
    UpdateSoundEnable(pPage);
}

void UpdateSoundEnable(CSoundPage* pPage)
{
    CDialogModel* d = pPage->m_hWnd;
    const bool on = !d->IsChecked(1034);
    for (int id : kSoundControls)
        d->Enable(id, on);
}

// Clears the boxes and puts both volumes at 6 on their scale of 0 to 9, in the controls only.
// Clearing box 1034 by code is followed by UpdateSoundEnable, or the other controls would stay
// grey.
void SetSoundDefaults(CSoundPage* pPage)
{
    CDialogModel* d = pPage->m_hWnd;
    d->Check(1026, false);
    d->Check(1028, false);
    d->SetPos(1017, 6);
    d->SetPos(1021, 6);
    for (int id : {1034, 1037, 1035, 1036})
        d->Check(id, false);
    UpdateSoundEnable(pPage);
}

void SoundPageProc(CDialogModel* pDlg, UINT uMsg, int nId)
{
    switch (uMsg) {
    case TOOL_WM_INITDIALOG:
        g_SoundPage.m_hWnd = pDlg;
        InitSoundPage(&g_SoundPage);
        break;
    case TOOL_WM_DESTROY:
        // With a null window CollectSoundSettings leaves g_Config alone once the page is gone.
        g_SoundPage.m_hWnd = nullptr;
        break;
    case TOOL_WM_COMMAND:
        if (nId == 1034)
            UpdateSoundEnable(&g_SoundPage);
        else if (nId == 1030)
            SetSoundDefaults(&g_SoundPage);
        break;
    default:
        break;
    }
}

// Reads greyed controls too, so volumes set before box 1034 was checked are still stored.
void CollectSoundSettings(CSoundPage* pPage)
{
    const CDialogModel* d = pPage->m_hWnd;
    if (!d)
        return;
    SConfig& c = g_Config;
    c.bBgmOff = d->IsChecked(1026);
    c.byBgmVolume = static_cast<BYTE>(d->GetPos(1017));
    c.bSeOff = d->IsChecked(1028);
    c.bySeVolume = static_cast<BYTE>(d->GetPos(1021));
    c.bNotUseDirectSound = d->IsChecked(1034);
    c.bNotUseDirectSound3d = d->IsChecked(1037);
    c.bBtVoiceOff = d->IsChecked(1035);
    c.bSoftwareSoundBuffer = d->IsChecked(1036);
}
