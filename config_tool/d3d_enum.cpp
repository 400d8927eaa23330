/*
 * Fills one global table with the adapters, device types and display modes Direct3D reports, and
 * picks default entries in it. CreateDirect3D drops any earlier object, clears the table, sets the
 * depth and stencil minimums and then runs EnumAdapterModes, which ends by calling FindPresetMode.
 * The other functions read g_ToolD3D by table index, which can differ from the Direct3D adapter
 * number kept in nOrdinal. Calls into Direct3D therefore take the ordinal, while look-ups take the
 * index.
 */
#include "config_tool/d3d_enum.h"

#include <cstring>
#include <vector>

#include "config_tool/tool_debug.h"
#include "render/device_manager.h"
#include "win_base.h"
#include "win_window.h"

SToolD3D g_ToolD3D;

namespace {

// Zeroes everything except the Direct3D pointer, which is saved across the memset. The minimum
// depth and stencil bits are lost too, so they have to be set again afterwards.
void ClearTable()
{
    IDirect3D8* p = g_ToolD3D.pD3D;
    std::memset(static_cast<void*>(&g_ToolD3D), 0, sizeof(g_ToolD3D));
    g_ToolD3D.pD3D = p;
}

}  // namespace

SD3DAdapterInfo* ToolAdapter(int nAdapter)
{
    // The sign is tested before the cast, since -1 as a DWORD would be a huge number. The limit is
    // the filled count, not the array size.
    if (nAdapter < 0 || static_cast<DWORD>(nAdapter) >= g_ToolD3D.dwAdapterCount)
        return nullptr;
    return &g_ToolD3D.Adapters[nAdapter];
}

SD3DDeviceInfo* ToolDevice(int nAdapter, int nDevice)
{
    SD3DAdapterInfo* a = ToolAdapter(nAdapter);
    if (!a || nDevice < 0 || static_cast<DWORD>(nDevice) >= a->dwDeviceCount)
        return nullptr;
    return &a->Devices[nDevice];
}

const SD3DModeInfo* ToolMode(int nAdapter, int nDevice, int nMode)
{
    SD3DDeviceInfo* d = ToolDevice(nAdapter, nDevice);
    if (!d || nMode < 0 || static_cast<DWORD>(nMode) >= d->dwModeCount)
        return nullptr;
    return &d->Modes[nMode];
}

bool CreateDirect3D()
{
    ConfigDebugPrint("CreateDirect3D\n");
    ReleaseDirect3D();
    g_ToolD3D.pD3D = CreateDirect3DObject(D3D_SDK_VERSION);
    if (!g_ToolD3D.pD3D) {
        // ShowCursor works on a counter: the TRUE call makes up for a hidden pointer while the box
        // is open, and the FALSE call restores the count.
        ShowCursor(TRUE);
        MessageBoxA(nullptr, "このプログラムはDirectX8.1用です。\nDirectX8.1をインストールしてください。",
                    "ヴァルネル 起動エラー", MB_ICONERROR | MB_SETFOREGROUND);
        ShowCursor(FALSE);
        return false;
    }
    ClearTable();
    // These must follow ClearTable and precede EnumAdapterModes, which hands both minimums to the
    // depth format search.
    g_ToolD3D.dwMinStencilBits = 0;
    g_ToolD3D.dwMinDepthBits = 16;
    g_ToolD3D.bUseDepthBuffer = TRUE;
    EnumAdapterModes();
    return true;
}

void ReleaseDirect3D()
{
    if (g_ToolD3D.pD3D)
        g_ToolD3D.pD3D->Release();
    // Nulled before ClearTable, which would otherwise carry the released pointer over.
    g_ToolD3D.pD3D = nullptr;
    ClearTable();
}

// Appends at dwAdapterCount, so the table has to be empty on entry or adapters are listed twice.
void EnumAdapterModes()
{
    static const D3DDEVTYPE kTypes[TOOL_MAX_DEVICES] = {D3DDEVTYPE_HAL, D3DDEVTYPE_REF};
    static const char* const kNames[TOOL_MAX_DEVICES] = {"HAL", "REF"};
    IDirect3D8* d3d = g_ToolD3D.pD3D;
    if (!d3d)
        return;
    const UINT nAdapters = d3d->GetAdapterCount();
    for (UINT a = 0; a < nAdapters; ++a) {
        if (g_ToolD3D.dwAdapterCount >= TOOL_MAX_ADAPTERS) {
            ConfigDebugPrint("EnumAdapterModes: adapters from %u on dropped\n", a);
            break;
        }
        // The slot is claimed only at the end of the loop, when a device was kept. If adapter 0
        // does not answer and adapter 1 does, adapter 1 lands in Adapters[0] with nOrdinal 1; the
        // memset wipes what the failed one left.
        SD3DAdapterInfo& ad = g_ToolD3D.Adapters[g_ToolD3D.dwAdapterCount];
        std::memset(static_cast<void*>(&ad), 0, sizeof(ad));
        ad.nOrdinal = a;
        if (FAILED(d3d->GetAdapterIdentifier(a, D3DENUM_NO_WHQL_LEVEL, &ad.Identifier)) ||
            FAILED(d3d->GetAdapterDisplayMode(a, &ad.DesktopMode))) {
            ConfigDebugPrint("EnumAdapterModes: adapter %u does not answer\n", a);
            continue;
        }
        std::vector<D3DDISPLAYMODE> modes;
        std::vector<D3DFORMAT> formats;
        CollectDisplayModes(d3d, a, ad.DesktopMode.Format, TOOL_MAX_ADAPTER_MODES, TOOL_MAX_FORMATS, &modes,
                            &formats);
        for (int t = 0; t < TOOL_MAX_DEVICES; ++t) {
            // Device slots are reused the same way: without a usable HAL device, REF takes
            // Devices[0]. DeviceType, not the index, tells which it is.
            SD3DDeviceInfo& dev = ad.Devices[ad.dwDeviceCount];
            std::memset(static_cast<void*>(&dev), 0, sizeof(dev));
            dev.DeviceType = kTypes[t];
            if (FAILED(d3d->GetDeviceCaps(a, kTypes[t], &dev.Caps)))
                continue;
            dev.pszName = kNames[t];
            // Each format is tested once here, and the modes below look up the answer, because
            // many modes share one format.
            std::vector<bool> accepted(formats.size());
            for (size_t i = 0; i < formats.size(); ++i) {
                D3DFORMAT depth;
                accepted[i] = SUCCEEDED(d3d->CheckDeviceType(a, kTypes[t], formats[i], formats[i], FALSE)) &&
                              FindDepthStencilFormat(d3d, a, kTypes[t], formats[i], g_ToolD3D.dwMinDepthBits,
                                                     g_ToolD3D.dwMinStencilBits, &depth);
            }
            for (const D3DDISPLAYMODE& dm : modes) {
                size_t i = 0;
                while (i < formats.size() && formats[i] != dm.Format)
                    ++i;
                if (i == formats.size() || !accepted[i])
                    continue;
                if (dev.dwModeCount >= TOOL_MAX_MODES)
                    break;
                dev.Modes[dev.dwModeCount++] = {dm.Width, dm.Height, dm.Format};
            }
            dev.bCanDoWindowed = accepted[0] && (dev.Caps.Caps2 & D3DCAPS2_CANRENDERWINDOWED) ? TRUE : FALSE;
            // A device without a single accepted mode is dropped, even if it could render in a
            // window.
            if (dev.dwModeCount > 0)
                ++ad.dwDeviceCount;
        }
        if (ad.dwDeviceCount > 0)
            ++g_ToolD3D.dwAdapterCount;
    }
    FindPresetMode(0);
}

// Searches in table order, so HAL is tried before REF on an adapter. Within a device a later
// candidate overrides an earlier one: with X8R8G8B8 at mode 3 and A8R8G8B8 at mode 7, both 640 x
// 480, list 0 selects mode 7.
bool FindPresetMode(int nList)
{
    struct SCandidate {
        DWORD w, h;
        D3DFORMAT f;
    };
    static const SCandidate kList0[] = {
        {640, 480, D3DFMT_X8R8G8B8}, {640, 480, D3DFMT_A8R8G8B8}, {640, 480, D3DFMT_R8G8B8}, {0, 0, D3DFMT_UNKNOWN}};
    static const SCandidate kList1[] = {{640, 480, D3DFMT_R5G6B5},
                                        {640, 480, D3DFMT_X1R5G5B5},
                                        {640, 480, D3DFMT_A1R5G5B5},
                                        {640, 480, D3DFMT_A4R4G4B4},
                                        {0, 0, D3DFMT_UNKNOWN}};
    static const SCandidate kList2[] = {{1024, 768, D3DFMT_X8R8G8B8},
                                        {1024, 768, D3DFMT_A8R8G8B8},
                                        {1024, 768, D3DFMT_R8G8B8},
                                        {0, 0, D3DFMT_UNKNOWN}};
    static const SCandidate* const kLists[] = {kList0, kList1, kList2};
    // A list number outside 0 to 2 falls back to list 0.
    const SCandidate* list = kLists[nList >= 0 && nList < 3 ? nList : 0];
    for (DWORD a = 0; a < g_ToolD3D.dwAdapterCount; ++a) {
        SD3DAdapterInfo& ad = g_ToolD3D.Adapters[a];
        for (DWORD d = 0; d < ad.dwDeviceCount; ++d) {
            SD3DDeviceInfo& dev = ad.Devices[d];
            int nFound = -1;
            // The row with width 0 ends each list. The break below leaves only the mode loop.
            for (const SCandidate* c = list; c->w; ++c)
                for (DWORD m = 0; m < dev.dwModeCount; ++m)
                    if (dev.Modes[m].Width == c->w && dev.Modes[m].Height == c->h && dev.Modes[m].Format == c->f) {
                        nFound = static_cast<int>(m);
                        break;
                    }
            if (nFound >= 0) {
                g_ToolD3D.dwCurrentAdapter = a;
                ad.dwCurrentDevice = d;
                dev.dwCurrentMode = static_cast<DWORD>(nFound);
                return true;
            }
        }
    }
    // The arrays have fixed size, so these writes are valid even with an empty table, but
    // ToolAdapter(0) still returns null then.
    g_ToolD3D.dwCurrentAdapter = 0;
    g_ToolD3D.Adapters[0].dwCurrentDevice = 0;
    g_ToolD3D.Adapters[0].Devices[0].dwCurrentMode = 0;
    return false;
}

// Leaves its answer in bTwoTextures and bPixelShader; the return value is true on both paths. Both
// flags are cleared first, so a bad index or a failed query reads as unsupported. nMode is only
// logged.
bool CheckSupportsBumpMapping(int nAdapter, int nDevice, int nMode)
{
    ConfigDebugPrint("CheckSupportsBumpMapping %d %d %d\n", nAdapter, nDevice, nMode);
    g_ToolD3D.bTwoTextures = FALSE;
    g_ToolD3D.bPixelShader = FALSE;
    SD3DAdapterInfo* ad = ToolAdapter(nAdapter);
    SD3DDeviceInfo* dev = ToolDevice(nAdapter, nDevice);
    D3DCAPS8 caps;
    if (!ad || !dev || !g_ToolD3D.pD3D || FAILED(g_ToolD3D.pD3D->GetDeviceCaps(ad->nOrdinal, dev->DeviceType, &caps)))
        return true;
    g_ToolD3D.bTwoTextures = caps.MaxTextureBlendStages >= 2 && caps.MaxSimultaneousTextures >= 2;
    // The low word holds the shader version as major and minor bytes: 1.1 is 0x0101 and passes, as
    // does 1.4 (0x0104), while 1.0 (0x0100) does not.
    g_ToolD3D.bPixelShader = (caps.PixelShaderVersion & 0xFFFF) >= 0x0101;
    return true;
}
