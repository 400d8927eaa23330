// Shared fixture of the tool's tests: a fake Direct3D provider, the settings
// record, and page dialogs created on the control model.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "config_tool/control_model.h"
#include "config_tool/d3d_enum.h"
#include "config_tool/dialog_templates.h"
#include "config_tool/input_pages.h"
#include "config_tool/settings_pages.h"
#include "core/settings.h"
#include "render/device_manager.h"
#include "testkit/fake_d3d_device.h"

namespace tooltest {

inline testkit::FakeD3D* g_pFake;
inline IDirect3D8* CreateFake(UINT) { return g_pFake; }
inline IDirect3D8* CreateNone(UINT) { return nullptr; }

// Caps with two textures and pixel shader 1.1 (glow possible).
inline D3DCAPS8 GlowCaps()
{
    D3DCAPS8 c = testkit::FakeCaps();
    c.MaxTextureBlendStages = 8;
    c.MaxSimultaneousTextures = 4;
    return c;
}

inline D3DDISPLAYMODE Mode(UINT w, UINT h, D3DFORMAT f, UINT hz = 60) { return {w, h, hz, f}; }

// An adapter offering 640x480 and 1024x768 in 16 and 32 bits, HAL only.
inline testkit::FakeAdapter StandardAdapter(const char* pszName = "Card A", DWORD dwDeviceId = 0x1111)
{
    testkit::FakeAdapter a;
    a.pszDescription = pszName;
    a.dwDeviceId = dwDeviceId;
    a.Modes = {Mode(640, 480, D3DFMT_X8R8G8B8), Mode(640, 480, D3DFMT_R5G6B5), Mode(1024, 768, D3DFMT_X8R8G8B8),
               Mode(1024, 768, D3DFMT_R5G6B5)};
    a.Caps[D3DDEVTYPE_HAL] = GlowCaps();
    return a;
}

// Loads the fake into the tool's table.
inline void Enumerate(testkit::FakeD3D& fake)
{
    g_pFake = &fake;
    fake.m_nRef = 1;
    SetDirect3DCreateHook(CreateFake);
    ASSERT_TRUE(CreateDirect3D());
    SetDirect3DCreateHook(nullptr);
}

// Settings as LoadRegistry gives them for a file without keys.
inline void DefaultSettings()
{
    LoadConfigFrom(&g_Config, "\\nonexistent\\vrn_win3.ini");
}

// A page dialog on the model, shown.
inline CDialogModel* OpenPage(int nTemplate, DialogProc pfnProc)
{
    CDialogModel* d = CreateDialogModel(BuildDialogTemplate(nTemplate), nullptr, pfnProc);
    d->m_bVisible = true;
    return d;
}

// The resolution list's texts.
inline std::vector<std::string> ItemTexts(const CDialogModel* d, int nId)
{
    std::vector<std::string> v;
    for (const SControlItem& i : d->Find(nId)->Items)
        v.push_back(i.strText);
    return v;
}

inline std::string SelText(const CDialogModel* d, int nId)
{
    const SControl* c = d->Find(nId);
    return c->nSel >= 0 ? c->Items[c->nSel].strText : std::string("<none>");
}

}  // namespace tooltest
