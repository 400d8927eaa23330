/*
 * Picks an adapter, device type and display mode, creates the Direct3D 8 device for it and brings
 * that device to a known starting state. The interface object comes first; CreateDirect3D then
 * lists the hardware, matches it against the settings, has the window made, creates the device
 * with its shaders, binds the state cache and sets the default states through it. The choice lives
 * in the manager's adapter table, while the device, shader handles and screen size are globals. A
 * rebuild reuses the table and skips the listing. On the way down the shaders go before the
 * device, and the device before the interface object.
 */
#include "render/device_manager.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/app_state.h"
#include "core/archive.h"
#include "core/debug_log.h"
#include "core/math_util.h"
#include "core/settings.h"
#include "render/d3dx_bindings.h"
#include "render/render_hooks.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"
#include "win_window.h"

CD3DDeviceMngr g_D3DDeviceMngr;
IDirect3D8* g_pD3D;
IDirect3DDevice8* g_pd3dDevice;
DWORD g_VertexShaders[VERTEX_SHADER_COUNT];
int g_nScreenWidth = 640;
int g_nScreenHeight = 480;
D3DXMATRIX g_matDeviceWorld;
D3DXMATRIX g_matDeviceView;
D3DXMATRIX g_matDeviceProj;
SRenderHooks g_RenderHooks;
VRN_REGISTER_HOOK_TABLE(g_RenderHooks);

namespace {

// Stands in for Direct3DCreate8 when set; null means the real function is called.
IDirect3D8* (*s_pfnCreate)(UINT);

// These bits are alternatives, so code that changes the processing mode clears them all before
// setting one. The pure-device bit belongs here because it is valid only together with hardware
// processing.
constexpr DWORD kVertexProcessingBits = D3DCREATE_PUREDEVICE | D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                        D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING;

// The low word of a shader version holds the major number in its high byte and the minor in its
// low byte, so 1.1 is 0x0101. The high word only tags the shader kind and is masked off to keep it
// out of the comparison.
bool VersionAtLeast(DWORD dwVersion, DWORD dwMajor, DWORD dwMinor)
{
    return (dwVersion & 0xFFFF) >= ((dwMajor << 8) | dwMinor);
}

// Render states take a DWORD, so float states such as the fog distances are passed as their bit
// pattern: 10.0f becomes 0x41200000. A plain conversion would pass the integer 10, which reads
// back as a float close to zero.
DWORD FloatBits(float f)
{
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

// Vertex declarations of the shader table (stream 0).
const DWORD kDeclA[] = {D3DVSD_STREAM(0),
                        D3DVSD_REG(0, D3DVSDT_FLOAT3),
                        D3DVSD_REG(1, D3DVSDT_D3DCOLOR),
                        D3DVSD_REG(2, D3DVSDT_D3DCOLOR),
                        D3DVSD_REG(3, D3DVSDT_FLOAT2),
                        D3DVSD_END()};
const DWORD kDeclB[] = {D3DVSD_STREAM(0),
                        D3DVSD_REG(0, D3DVSDT_FLOAT3),
                        D3DVSD_REG(1, D3DVSDT_FLOAT3),
                        D3DVSD_REG(2, D3DVSDT_D3DCOLOR),
                        D3DVSD_REG(3, D3DVSDT_D3DCOLOR),
                        D3DVSD_REG(4, D3DVSDT_FLOAT2),
                        D3DVSD_END()};
const DWORD kDeclC[] = {D3DVSD_STREAM(0),
                        D3DVSD_REG(0, D3DVSDT_FLOAT3),
                        D3DVSD_REG(1, D3DVSDT_FLOAT1),
                        D3DVSD_REG(2, D3DVSDT_D3DCOLOR),
                        D3DVSD_REG(3, D3DVSDT_FLOAT3),
                        D3DVSD_REG(4, D3DVSDT_D3DCOLOR),
                        D3DVSD_REG(5, D3DVSDT_D3DCOLOR),
                        D3DVSD_REG(6, D3DVSDT_FLOAT2),
                        D3DVSD_END()};
// Register numbers here are the v registers of the shader text: v0 is the position and v1 the
// texture coordinate. A FLOAT3 register is filled up with w = 1, which the built-in shaders that
// copy v0 to oPos rely on.
const DWORD kDeclD[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_FLOAT2),
                        D3DVSD_END()};

// c0 = (1, 0, 0.5, 0), c1 = (1 / texture width, 1 / texture height, 0, 0).
const char kVsScreenMap[] =
    "vs.1.1\n"
    "mul r0.xy, v0.xy, c1.xy\n"
    "add r0.xy, r0.xy, r0.xy\n"
    "sub oPos.xy, r0.xy, c0.xx\n"
    "mov oPos.zw, c0.yx\n"
    "mov oT0, v1\n";
const char kVsCross[] =
    "vs.1.1\n"
    "mov oPos, v0\n"
    "mov oT0.xy, v1.xy\n"
    "add oT1.xy, v1.xy, c1.xz\n"
    "sub oT2.xy, v1.xy, c1.xz\n"
    "add oT3.xy, v1.xy, c1.zy\n"
    "mov oT0.zw, c0.yyyy\n"
    "mov oT1.zw, c0.yyyy\n"
    "mov oT2.zw, c0.yyyy\n"
    "mov oT3.zw, c0.yyyy\n";
// Takes the four diagonal neighbours. With a = 1 / width and b = 1 / height, r0 is (a, -b), so the
// offsets are (-a, -b), (a, -b), (-a, b) and (a, b).
const char kVsDiagonal[] =
    "vs.1.1\n"
    "mov oPos, v0\n"
    "mov r0.x, c1.x\n"
    "mov r0.y, -c1.y\n"
    "sub oT0.xy, v1.xy, c1.xy\n"
    "add oT1.xy, v1.xy, r0.xy\n"
    "sub oT2.xy, v1.xy, r0.xy\n"
    "add oT3.xy, v1.xy, c1.xy\n"
    "mov oT0.zw, c0.yyyy\n"
    "mov oT1.zw, c0.yyyy\n"
    "mov oT2.zw, c0.yyyy\n"
    "mov oT3.zw, c0.yyyy\n";
// Grey: dot3 of the modulated colour with c0; alpha modulated.
const char kPsMono[] =
    "ps.1.1\n"
    "tex t0\n"
    "mul r1, v0, t0\n"
    "dp3 r0, r1, c0\n"
    "mov r0.a, r1.a\n";
// Mean of four taps with c0 = 0.5.
const char kPsFourTap[] =
    "ps.1.1\n"
    "tex t0\n"
    "tex t1\n"
    "tex t2\n"
    "tex t3\n"
    "lrp r0, c0, t0, t1\n"
    "lrp r1, c0, t2, t3\n"
    "lrp r0, c0, r0, r1\n";

// One of the two text pointers is set in each table entry and the other is null. InitVertexShader
// reads the archive when pszFile is set and otherwise uses the built-in text.
struct SShaderSource {
    const char* pszFile;     // in the vertex-shader archive
    const char* pszBuiltIn;  // or built-in text
    const DWORD* pDecl;
};
// The position in this table is the index of the handle in g_VertexShaders, so reordering or
// inserting entries changes which shader every user of an index gets. The declaration must supply
// the registers that the shader text reads.
const SShaderSource kVertexShaders[VERTEX_SHADER_COUNT] = {
    {"chr._vs", nullptr, kDeclA},      {"chrspot._vs", nullptr, kDeclA},  {"chrspot2._vs", nullptr, kDeclA},
    {"map._vs", nullptr, kDeclB},      {"mapspot._vs", nullptr, kDeclB},  {"skn._vs", nullptr, kDeclC},
    {"sknspot._vs", nullptr, kDeclC},  {"mapenv._vs", nullptr, kDeclB},   {"chrgrad._vs", nullptr, kDeclA},
    {"mapshd._vs", nullptr, kDeclB},   {"sknshd._vs", nullptr, kDeclC},   {"sknenv._vs", nullptr, kDeclC},
    {"mapwatr1._vs", nullptr, kDeclB}, {"mapsmref._vs", nullptr, kDeclB}, {"maprflct._vs", nullptr, kDeclB},
    {"mapmetal._vs", nullptr, kDeclB}, {"sknmetal._vs", nullptr, kDeclC}, {"mapmtlsp._vs", nullptr, kDeclB},
    {nullptr, kVsScreenMap, kDeclD},   {nullptr, kVsCross, kDeclD},       {nullptr, kVsDiagonal, kDeclD},
    {"chr2._vs", nullptr, kDeclA},
};

// Installed by CreateDirect3D as the view state hook. With no device it still fills all three
// results: a viewport of the whole screen with depth 0 to 1, and identity matrices.
void GetViewStateFromDevice(D3DVIEWPORT8* pViewport, D3DXMATRIX* pProj, D3DXMATRIX* pView)
{
    if (g_pd3dDevice) {
        g_pd3dDevice->GetViewport(pViewport);
        g_pd3dDevice->GetTransform(D3DTS_PROJECTION, pProj);
        g_pd3dDevice->GetTransform(D3DTS_VIEW, pView);
        return;
    }
    *pViewport = {0, 0, static_cast<DWORD>(g_nScreenWidth), static_cast<DWORD>(g_nScreenHeight), 0.0f, 1.0f};
    D3DXMatrixIdentity(pProj);
    D3DXMatrixIdentity(pView);
}

void GetScreenSize(int* pWidth, int* pHeight)
{
    *pWidth = g_nScreenWidth;
    *pHeight = g_nScreenHeight;
}

// Indexed by the D3DTEXF values 0 to 3; anything larger reads as NONE.
const char* FilterName(DWORD f)
{
    static const char* const kNames[] = {"NONE", "POINT", "LINEAR", "ANISOTROPIC"};
    return f < 4 ? kNames[f] : "NONE";
}

}  // namespace

// Has to be called before CreateDirectX8 to have an effect there; passing null goes back to the
// real Direct3DCreate8.
void SetDirect3DCreateHook(IDirect3D8* (*pfnCreate)(UINT)) { s_pfnCreate = pfnCreate; }

IDirect3D8* CreateDirect3DObject(UINT nSdkVersion)
{
    if (s_pfnCreate)
        return s_pfnCreate(nSdkVersion);
    return Direct3DCreate8(nSdkVersion);
}

// ---- formats and modes ----

const char* GetFormatName(D3DFORMAT Format)
{
    switch (Format) {
// Each entry becomes a case returning the enumerator's own spelling, so the text cannot drift from
// the value.
#define NAME(f) \
    case f: return #f;
        NAME(D3DFMT_R8G8B8)
        NAME(D3DFMT_A8R8G8B8)
        NAME(D3DFMT_X8R8G8B8)
        NAME(D3DFMT_R5G6B5)
        NAME(D3DFMT_X1R5G5B5)
        NAME(D3DFMT_A1R5G5B5)
        NAME(D3DFMT_A4R4G4B4)
        NAME(D3DFMT_R3G3B2)
        NAME(D3DFMT_A8)
        NAME(D3DFMT_A8R3G3B2)
        NAME(D3DFMT_X4R4G4B4)
        NAME(D3DFMT_A8P8)
        NAME(D3DFMT_P8)
        NAME(D3DFMT_L8)
        NAME(D3DFMT_A8L8)
        NAME(D3DFMT_A4L4)
        NAME(D3DFMT_D16_LOCKABLE)
        NAME(D3DFMT_D32)
        NAME(D3DFMT_D15S1)
        NAME(D3DFMT_D24S8)
        NAME(D3DFMT_D16)
        NAME(D3DFMT_D24X8)
        NAME(D3DFMT_D24X4S4)
        NAME(D3DFMT_VERTEXDATA)
        NAME(D3DFMT_INDEX16)
        NAME(D3DFMT_INDEX32)
        NAME(D3DFMT_DXT1)
        NAME(D3DFMT_DXT2)
        NAME(D3DFMT_DXT3)
        NAME(D3DFMT_DXT4)
        NAME(D3DFMT_DXT5)
#undef NAME
    default:
        return "D3DFMT_UNKNOWN";
    }
}

// Gives the bit count that the settings use. R8G8B8 counts as 32 although its pixels take 24 bits,
// so a request for 32 bits can match it in FindDisplayMode. Formats not listed give 0.
DWORD GetFormatBits(D3DFORMAT Format)
{
    switch (Format) {
    case D3DFMT_R8G8B8:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return 32;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
        return 16;
    default:
        return 0;
    }
}

bool IsUsableDisplayMode(DWORD dwWidth, DWORD dwHeight, D3DFORMAT Format)
{
    if (dwWidth < 640 || dwHeight < 480)
        return false;
    // Only exact 4:3 modes pass. The comparison needs no tolerance because 0.75 is exact in
    // binary: 480 / 640 equals it, while 1024 / 1280 gives 0.8 and is refused. The width is known
    // to be nonzero from the test above.
    if (static_cast<float>(dwHeight) / static_cast<float>(dwWidth) != 0.75f)
        return false;
    // Counts whole 256-pixel tiles, with both divisions rounding down, and allows at most 255.
    // 4096 x 3072 gives 16 * 12 = 192 and passes; 5120 x 3840 gives 20 * 15 = 300 and is refused.
    if ((dwWidth / 256) * (dwHeight / 256) > 255)
        return false;
    switch (Format) {
    case D3DFMT_R8G8B8:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        return true;
    default:
        return false;
    }
}

// Orders by descending format value, then ascending width and height. R5G6B5 (23) therefore comes
// before X8R8G8B8 (22), and within a format the smallest mode comes first. The order matters
// because FindDisplayMode falls back to entry 0 and a full mode table loses its last entries.
int CompareDisplayModes(const D3DDISPLAYMODE* pA, const D3DDISPLAYMODE* pB)
{
    if (pA->Format != pB->Format)
        return pA->Format > pB->Format ? -1 : 1;
    if (pA->Width != pB->Width)
        return pA->Width < pB->Width ? -1 : 1;
    if (pA->Height != pB->Height)
        return pA->Height < pB->Height ? -1 : 1;
    return 0;
}

// ---- the manager ----

CD3DDeviceMngr::CD3DDeviceMngr()
{
    // Writes over every byte of the object, so the class must stay plain data: a virtual function
    // or a member with its own constructor would be damaged here.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    m_dwMinDepthBits = 16;
    std::memset(g_VertexShaders, 0, sizeof(g_VertexShaders));
}

// These free functions let callers reach the single global manager without naming it.
bool CreateDirectX8() { return g_D3DDeviceMngr.CreateDirectX8(); }
bool CreateDirect3D(bool bRebuild) { return g_D3DDeviceMngr.CreateDirect3D(bRebuild); }
bool Direct3DDisable() { return g_D3DDeviceMngr.Direct3DDisable(); }

// Must succeed before CreateDirect3D, because BuidDevicelist gives up when g_pD3D is null.
bool CD3DDeviceMngr::CreateDirectX8()
{
    g_pD3D = CreateDirect3DObject(D3D_SDK_VERSION);
    if (!g_pD3D) {
        // ShowCursor keeps a counter, so the TRUE before the message box needs the matching FALSE
        // after it.
        ShowCursor(TRUE);
        char szCaption[256];
        std::snprintf(szCaption, sizeof(szCaption), "%s 起動エラー", g_szAppTitle);
        MessageBoxA(nullptr, "このプログラムはDirectX8.1用です。\nDirectX8.1をインストールしてください。", szCaption,
                    MB_ICONERROR | MB_SETFOREGROUND);
        ShowCursor(FALSE);
        DebugPrintf("CD3DDeviceMngr : CreateDirectX8() : Direct3DCreate8 is Failed.\n");
        return false;
    }
    DebugPrintf("CD3DDeviceMngr : CreateDirectX8() : Direct3DCreate8 is Success.\n");
    return true;
}

// Returns the first candidate in table order that meets both minimums and both driver checks. With
// minimums of 16 and 0, D16 is tried first, D15S1 is passed over because 15 is below 16, and the
// deeper formats follow. The output is written only on success.
bool FindDepthStencilFormat(IDirect3D8* pD3D, UINT nAdapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
                            DWORD dwMinDepthBits, DWORD dwMinStencilBits, D3DFORMAT* pDepthStencilFormat)
{
    struct Candidate {
        D3DFORMAT Format;
        DWORD dwDepth, dwStencil;
    };
    static const Candidate kCandidates[] = {{D3DFMT_D16, 16, 0},   {D3DFMT_D15S1, 15, 1},   {D3DFMT_D24X8, 24, 0},
                                            {D3DFMT_D24S8, 24, 8}, {D3DFMT_D24X4S4, 24, 4}, {D3DFMT_D32, 32, 0}};
    for (const Candidate& c : kCandidates) {
        if (dwMinDepthBits > c.dwDepth || dwMinStencilBits > c.dwStencil)
            continue;
        if (FAILED(pD3D->CheckDeviceFormat(nAdapter, DeviceType, AdapterFormat, D3DUSAGE_DEPTHSTENCIL,
                                           D3DRTYPE_SURFACE, c.Format)))
            continue;
        // A format that exists as a depth surface may still not work with a given colour buffer,
        // so the pair is checked too. The adapter format serves as the render target format here.
        if (FAILED(pD3D->CheckDepthStencilMatch(nAdapter, DeviceType, AdapterFormat, AdapterFormat, c.Format)))
            continue;
        *pDepthStencilFormat = c.Format;
        return true;
    }
    return false;
}

// Applies the manager's own depth and stencil minimums, which must be set before the device list
// is built.
bool CD3DDeviceMngr::FindDepthStencilFormat(UINT nAdapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
                                            D3DFORMAT* pDepthStencilFormat)
{
    return ::FindDepthStencilFormat(g_pD3D, nAdapter, DeviceType, AdapterFormat, m_dwMinDepthBits,
                                    m_dwMinStencilBits, pDepthStencilFormat);
}

// Gathers the usable modes of one adapter, without duplicates and sorted, plus the formats they
// use. Entry 0 of the formats is the desktop format even when no mode uses it; BuidDevicelist
// depends on that for its windowed check. Both output vectors are overwritten.
void CollectDisplayModes(IDirect3D8* pD3D, UINT nAdapter, D3DFORMAT DesktopFormat, size_t nMaxModes,
                         size_t nMaxFormats, std::vector<D3DDISPLAYMODE>* pModes, std::vector<D3DFORMAT>* pFormats)
{
    std::vector<D3DDISPLAYMODE>& modes = *pModes;
    std::vector<D3DFORMAT>& formats = *pFormats;
    modes.clear();
    formats.assign(1, DesktopFormat);
    size_t nDropped = 0;
    const UINT nModes = pD3D->GetAdapterModeCount(nAdapter);
    for (UINT m = 0; m < nModes; ++m) {
        D3DDISPLAYMODE dm;
        if (FAILED(pD3D->EnumAdapterModes(nAdapter, m, &dm)) || !IsUsableDisplayMode(dm.Width, dm.Height, dm.Format))
            continue;
        // The adapter reports a size once per refresh rate. The rate is not compared, so 640 x 480
        // at 60 and at 75 Hz becomes one entry.
        const bool bKnown = std::any_of(modes.begin(), modes.end(), [&](const D3DDISPLAYMODE& k) {
            return k.Width == dm.Width && k.Height == dm.Height && k.Format == dm.Format;
        });
        if (bKnown)
            continue;
        const bool bNewFormat = std::find(formats.begin(), formats.end(), dm.Format) == formats.end();
        // A mode is dropped when the mode table is full, or when it would bring in a format that
        // has no room left. A mode in a known format can still enter while the format table is
        // full.
        if (modes.size() >= nMaxModes || (bNewFormat && formats.size() >= nMaxFormats)) {
            ++nDropped;
            continue;
        }
        modes.push_back(dm);
        if (bNewFormat)
            formats.push_back(dm.Format);
    }
    if (nDropped)
        DebugPrintf("CollectDisplayModes: adapter %u: %zu modes beyond the table dropped\n", nAdapter, nDropped);
    // Only the modes are sorted; the formats keep the order of discovery, so the desktop format
    // stays at entry 0.
    std::stable_sort(modes.begin(), modes.end(), [](const D3DDISPLAYMODE& x, const D3DDISPLAYMODE& y) {
        return CompareDisplayModes(&x, &y) < 0;
    });
}

// Fills the adapter table, then selects the saved choice if it still fits and the default mode
// otherwise. Returns 0 with a mode selected and the texture filter worked out, or -1 when there is
// no interface object, no usable adapter or no default mode.
int CD3DDeviceMngr::BuidDevicelist()
{
    static const D3DDEVTYPE kTypes[D3D_MAX_DEVICES] = {D3DDEVTYPE_HAL, D3DDEVTYPE_REF};
    static const char* const kTypeNames[D3D_MAX_DEVICES] = {"HAL", "REF"};
    if (!g_pD3D)
        return -1;
    const UINT nAdapters = g_pD3D->GetAdapterCount();
    // The next free slot is filled provisionally. The count moves on only when the adapter keeps
    // at least one device, so the slot of a useless adapter is reused by the next one.
    for (UINT a = 0; a < nAdapters && m_nAdapterCount < D3D_MAX_ADAPTERS; ++a) {
        SAdapterInfo& ad = m_Adapters[m_nAdapterCount];
        std::memset(static_cast<void*>(&ad), 0, sizeof(ad));
        g_pD3D->GetAdapterIdentifier(a, D3DENUM_NO_WHQL_LEVEL, &ad.Identifier);
        g_pD3D->GetAdapterDisplayMode(a, &ad.DesktopMode);

        std::vector<D3DDISPLAYMODE> modes;
        std::vector<D3DFORMAT> formats;
        CollectDisplayModes(g_pD3D, a, ad.DesktopMode.Format, SIZE_MAX, SIZE_MAX, &modes, &formats);

        for (int t = 0; t < D3D_MAX_DEVICES; ++t) {
            // The same scheme as for adapters: a device type with no capabilities or no modes
            // leaves the count alone, and the next type overwrites its slot.
            SDeviceInfo& dev = ad.Devices[ad.dwDeviceCount];
            std::memset(static_cast<void*>(&dev), 0, sizeof(dev));
            dev.DeviceType = kTypes[t];
            if (FAILED(g_pD3D->GetDeviceCaps(a, kTypes[t], &dev.d3dCaps)))
                continue;
            dev.pszName = kTypeNames[t];
            struct FormatInfo {
                bool bUsable;
                DWORD dwBehavior;
                D3DFORMAT Depth;
                DWORD dwFullMask, dwWindowMask;
            };
            // The driver is asked once per format, and the answer is then copied into every mode
            // that uses the format.
            std::vector<FormatInfo> info(formats.size());
            for (size_t i = 0; i < formats.size(); ++i) {
                const D3DFORMAT f = formats[i];
                FormatInfo& fi = info[i];
                fi = {};
                fi.bUsable = SUCCEEDED(g_pD3D->CheckDeviceType(a, kTypes[t], f, f, FALSE));
                const DWORD dc = dev.d3dCaps.DevCaps;
                // Hardware processing is chosen only when the device can also be a pure device.
                // Hardware transform and lighting without that gives mixed processing, and a
                // device without either runs vertices in software.
                if ((dc & D3DDEVCAPS_HWTRANSFORMANDLIGHT) && (dc & D3DDEVCAPS_PUREDEVICE))
                    fi.dwBehavior = D3DCREATE_PUREDEVICE | D3DCREATE_HARDWARE_VERTEXPROCESSING;
                else if (dc & D3DDEVCAPS_HWTRANSFORMANDLIGHT)
                    fi.dwBehavior = D3DCREATE_MIXED_VERTEXPROCESSING;
                else
                    fi.dwBehavior = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
                // A format with no matching depth buffer counts as unusable as a whole, so none of
                // its modes enter the table.
                if (fi.bUsable && m_bUseDepthBuffer)
                    fi.bUsable = FindDepthStencilFormat(a, kTypes[t], f, &fi.Depth);
                // Bit k of a mask stands for multisample type k, so support for type 4 sets 0x10.
                // Initialize3DEnvironment tests the same bit numbers against the settings.
                for (DWORD k = 2; k <= 7; ++k) {
                    const auto ms = static_cast<D3DMULTISAMPLE_TYPE>(k);
                    if (SUCCEEDED(g_pD3D->CheckDeviceMultiSampleType(a, kTypes[t], f, FALSE, ms)))
                        fi.dwFullMask |= 1u << k;
                    if (SUCCEEDED(g_pD3D->CheckDeviceMultiSampleType(a, kTypes[t], f, TRUE, ms)))
                        fi.dwWindowMask |= 1u << k;
                }
            }
            for (const D3DDISPLAYMODE& dm : modes) {
                // The modes are already sorted, so a full table loses those at the end of the
                // order.
                if (dev.dwModeCount >= D3D_MAX_MODES)
                    break;
                // This search cannot miss, since CollectDisplayModes records the format of every
                // mode it keeps.
                const size_t i = std::find(formats.begin(), formats.end(), dm.Format) - formats.begin();
                if (!info[i].bUsable)
                    continue;
                dev.Modes[dev.dwModeCount++] = {dm.Width,        dm.Height,          dm.Format,
                                                info[i].dwBehavior, info[i].Depth,   info[i].dwFullMask,
                                                info[i].dwWindowMask};
            }
            // Format 0 is the desktop format, the one a window has to draw in, so windowed use
            // depends on that entry together with the driver's capability bit.
            dev.bCanDoWindowed = info[0].bUsable && (dev.d3dCaps.Caps2 & D3DCAPS2_CANRENDERWINDOWED) ? TRUE : FALSE;
            if (dev.dwModeCount > 0)
                ++ad.dwDeviceCount;
        }
        if (ad.dwDeviceCount > 0)
            ++m_nAdapterCount;
    }
    if (m_nAdapterCount == 0)
        return -1;

    const SConfig& c = g_Config;
    // The saved adapter number counts only if the device id is still the same, so a replaced
    // graphics card leads to the default mode. The sign is tested before the cast, because a
    // negative number would turn into a huge unsigned one.
    if (c.nAdapter != -1 && c.nDevice != -1 && c.nAdapter >= 0 && static_cast<DWORD>(c.nAdapter) < m_nAdapterCount &&
        c.dwDeviceId == m_Adapters[c.nAdapter].Identifier.DeviceId) {
        SAdapterInfo& ad = m_Adapters[c.nAdapter];
        // A hand-edited device number must name a kept device.
        if (c.nDevice >= 0 && static_cast<DWORD>(c.nDevice) < ad.dwDeviceCount) {
            m_nAdapter = c.nAdapter;
            ad.dwCurrentDevice = c.nDevice;
            SDeviceInfo& dev = ad.Devices[c.nDevice];
            // An unknown size or depth gives 0, so a saved device with a vanished mode starts in
            // the first mode of its table and not in the 640 x 480 default.
            dev.dwCurrentMode = FindDisplayMode(c.nAdapter, c.nDevice, c.nScreenWidth, c.nScreenHeight,
                                                c.nScreenBitCount);
            if (dev.dwCurrentMode < dev.dwModeCount) {
                const SModeInfo& m = dev.Modes[dev.dwCurrentMode];
                if (IsUsableDisplayMode(m.dwWidth, m.dwHeight, m.Format)) {
                    // Runs only after the adapter and device are chosen, since it reads the
                    // capabilities of the current device.
                    TextureFilter();
                    return 0;
                }
            }
        }
    }
    DebugPrintf("CD3DDeviceMngr::Setting from config data is Failed!\n");
    DebugPrintf("CD3DDeviceMngr::device is running default mode.\n");
    return SelectDefaultMode() ? 0 : -1;
}

// Exact match on width, height and bit count, first hit wins. The result 0 means either the first
// mode or nothing found, so callers cannot tell the two apart.
DWORD CD3DDeviceMngr::FindDisplayMode(DWORD dwAdapter, DWORD dwDevice, DWORD dwWidth, DWORD dwHeight, DWORD dwBits)
{
    if (dwAdapter >= m_nAdapterCount || dwDevice >= m_Adapters[dwAdapter].dwDeviceCount)
        return 0;
    const SDeviceInfo& dev = m_Adapters[dwAdapter].Devices[dwDevice];
    for (DWORD i = 0; i < dev.dwModeCount; ++i) {
        const SModeInfo& m = dev.Modes[i];
        if (m.dwWidth == dwWidth && m.dwHeight == dwHeight && GetFormatBits(m.Format) == dwBits)
            return i;
    }
    return 0;
}

// Looks for 640 x 480 in a 32-bit class format and takes the first hit. Devices are listed HAL
// before REF, so the hardware device wins when both offer the mode. When nothing fits, the
// selection is set to the first entries and the result is false, which makes BuidDevicelist fail.
bool CD3DDeviceMngr::SelectDefaultMode()
{
    for (DWORD a = 0; a < m_nAdapterCount; ++a) {
        SAdapterInfo& ad = m_Adapters[a];
        for (DWORD d = 0; d < ad.dwDeviceCount; ++d) {
            SDeviceInfo& dev = ad.Devices[d];
            for (DWORD i = 0; i < dev.dwModeCount; ++i) {
                const SModeInfo& m = dev.Modes[i];
                if (m.dwWidth == 640 && m.dwHeight == 480 &&
                    (m.Format == D3DFMT_R8G8B8 || m.Format == D3DFMT_A8R8G8B8 || m.Format == D3DFMT_X8R8G8B8)) {
                    m_nAdapter = a;
                    ad.dwCurrentDevice = d;
                    dev.dwCurrentMode = i;
                    TextureFilter();
                    return true;
                }
            }
        }
    }
    m_nAdapter = 0;
    m_Adapters[0].dwCurrentDevice = 0;
    m_Adapters[0].Devices[0].dwCurrentMode = 0;
    return false;
}

// Turns the requested level (0 none, 1 point, 2 linear, 3 anisotropic) into filters the device
// supports. A level above 3 counts as 0.
void CD3DDeviceMngr::TextureFilter()
{
    const DWORD r = g_Config.byTextureFilter <= 3 ? g_Config.byTextureFilter : 0;
    const D3DCAPS8& caps = CurrentDevice().d3dCaps;
    const DWORD fc = caps.TextureFilterCaps;
    const bool bAniso = caps.MaxAnisotropy >= 2;
    // Falls back from the requested filter to the next supported one. Level 3 tries anisotropic,
    // linear, point; level 2 puts linear first but still takes anisotropic before point; level 1
    // accepts point alone. Anisotropic also needs a maximum anisotropy of at least 2.
    auto pick = [&](DWORD dwAniso, DWORD dwLinear, DWORD dwPoint) -> DWORD {
        const bool a = (fc & dwAniso) && bAniso, l = fc & dwLinear, p = fc & dwPoint;
        switch (r) {
        case 3: return a ? D3DTEXF_ANISOTROPIC : l ? D3DTEXF_LINEAR : p ? D3DTEXF_POINT : D3DTEXF_NONE;
        case 2: return l ? D3DTEXF_LINEAR : a ? D3DTEXF_ANISOTROPIC : p ? D3DTEXF_POINT : D3DTEXF_NONE;
        case 1: return p ? D3DTEXF_POINT : D3DTEXF_NONE;
        default: return D3DTEXF_NONE;
        }
    };
    const DWORD mag = pick(D3DPTFILTERCAPS_MAGFANISOTROPIC, D3DPTFILTERCAPS_MAGFLINEAR, D3DPTFILTERCAPS_MAGFPOINT);
    const DWORD min = pick(D3DPTFILTERCAPS_MINFANISOTROPIC, D3DPTFILTERCAPS_MINFLINEAR, D3DPTFILTERCAPS_MINFPOINT);
    DWORD mip = D3DTEXF_NONE;
    // There is no anisotropic choice between mip levels, so levels 2 and 3 both ask for linear and
    // fall back to point.
    if (r >= 2)
        mip = (fc & D3DPTFILTERCAPS_MIPFLINEAR) ? D3DTEXF_LINEAR
              : (fc & D3DPTFILTERCAPS_MIPFPOINT) ? D3DTEXF_POINT
                                                 : D3DTEXF_NONE;
    else if (r == 1)
        mip = (fc & D3DPTFILTERCAPS_MIPFPOINT) ? D3DTEXF_POINT : D3DTEXF_NONE;
    // One hex digit per filter, magnification lowest. Linear (2), anisotropic (3) and linear (2)
    // for MAG, MIN and MIP pack to 0x232.
    m_wTextureFilter = static_cast<WORD>(mag | (min << 4) | (mip << 8));
    DebugPrintf("CD3DDeviceMngr::TextureFilter(%s requested): MAG = %s, MIN = %s, MIP = %s\n", FilterName(r),
                FilterName(mag), FilterName(min), FilterName(mip));
}

// With bRebuild false everything starts over from a fresh hardware list; with true the existing
// list and selection are kept and only the window, device and states are made again. False at any
// step stops the sequence there.
bool CD3DDeviceMngr::CreateDirect3D(bool bRebuild)
{
    DebugPrintf("\nCD3DDeviceMngr::CreateDirect3D\n");
    if (!bRebuild) {
        std::memset(static_cast<void*>(m_Adapters), 0, sizeof(m_Adapters));
        m_nAdapterCount = 0;
        m_nAdapter = 0;
        // These minimums and the depth buffer switch steer the format checks in BuidDevicelist, so
        // they have to be set before it is called.
        m_dwMinDepthBits = 16;
        m_dwMinStencilBits = 0;
        m_bUseDepthBuffer = 1;
        m_bWindowed = 0;
        if (BuidDevicelist() < 0) {
            DebugPrintf("CreateDirect3D() : BuidDevicelist error\n");
            return false;
        }
        // The screen size must follow the selected mode before the screen size hook is installed
        // and before InitTransforms divides by the height.
        g_nScreenWidth = static_cast<int>(CurrentMode().dwWidth);
        g_nScreenHeight = static_cast<int>(CurrentMode().dwHeight);
        // A device that cannot draw in a window forces full screen whatever the settings say. When
        // it can and the settings do not ask for a window, g_bFullScreen keeps the value it had.
        if (!CurrentDevice().bCanDoWindowed)
            g_bFullScreen = 1;
        else if (g_Config.bWindowMode)
            g_bFullScreen = 0;
        SetViewStateHook(GetViewStateFromDevice);
        SetScreenSizeHook(GetScreenSize);
    } else if (m_nAdapterCount == 0) {
        DebugPrintf("CreateDirect3D() : BuidDevicelist error\n");
        return false;
    }
    // The window has to exist before the device, because its handle becomes the focus and device
    // window. Without the hook this step is skipped.
    if (g_RenderHooks.pfnCreateMainWindow && !g_RenderHooks.pfnCreateMainWindow(!g_bFullScreen))
        return false;
    if (!m_hWndFocus)
        m_hWndFocus = g_hWnd;
    if (Initialize3DEnvironment(!g_bFullScreen) < 0) {
        DebugPrintf("CreateDirect3D() : Initialize3DEnvironment failed!\n");
        return false;
    }
    // The cache must be bound before the default states are set, since most of them are sent
    // through it.
    if (!BindDeviceStateCache(g_pd3dDevice))
        return false;
    SetDefaultRenderStates();
    return true;
}

// In a window this writes back the style that Initialize3DEnvironment saved; in full screen it
// strips the frame by switching to a plain popup. It depends on m_bWindowed being up to date.
void CD3DDeviceMngr::SetWindowStyle()
{
    if (!g_hWnd)
        return;
    const DWORD dwStyle = m_bWindowed ? m_dwSavedStyle : (WS_POPUP | WS_VISIBLE | WS_SYSMENU);
    SetWindowLongA(g_hWnd, GWL_STYLE, static_cast<LONG>(dwStyle));
}

// Fills the presentation parameters from the selected mode and creates the device, its shaders and
// the back-buffer description. The only failure is -1 when no device could be made; missing
// shaders still count as success.
int CD3DDeviceMngr::Initialize3DEnvironment(bool bWindowed)
{
    SAdapterInfo& ad = CurrentAdapter();
    SDeviceInfo& dev = CurrentDevice();
    SModeInfo& mode = CurrentMode();
    // The request for a window is only honoured when the device allows it, so everything below
    // must test m_bWindowed and not the argument.
    m_bWindowed = (bWindowed && dev.bCanDoWindowed) ? 1 : 0;

    if (g_hWnd) {
        // Read before SetWindowStyle, which writes this value back in windowed mode.
        m_dwSavedStyle = static_cast<DWORD>(GetWindowLongA(g_hWnd, GWL_STYLE));
        SetWindowStyle();
        // Recorded before the device is created, so that the window can be put back to this
        // rectangle afterwards.
        GetWindowRect(g_hWnd, &m_rcWindow);
        GetClientRect(g_hWnd, &m_rcClient);
    }

    std::memset(&m_d3dpp, 0, sizeof(m_d3dpp));
    m_d3dpp.BackBufferWidth = mode.dwWidth;
    m_d3dpp.BackBufferHeight = mode.dwHeight;
    m_d3dpp.BackBufferCount = 1;
    // Direct3D 8 allows multisampling only with the discard swap effect. The back buffer contents
    // are therefore undefined after each present and must be redrawn in full.
    m_d3dpp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    m_d3dpp.MultiSampleType = dev.MultiSampleType;
    m_d3dpp.hDeviceWindow = g_hWnd;
    m_d3dpp.Windowed = m_bWindowed;
    m_d3dpp.EnableAutoDepthStencil = m_bUseDepthBuffer ? TRUE : FALSE;
    m_d3dpp.AutoDepthStencilFormat = mode.DepthStencilFormat;
    if (m_bWindowed) {
        // A windowed back buffer has to use the desktop's format, not the mode's, and Direct3D 8
        // requires the refresh rate and presentation interval to be zero in a window.
        m_d3dpp.BackBufferFormat = ad.DesktopMode.Format;
        m_d3dpp.FullScreen_RefreshRateInHz = 0;
        m_d3dpp.FullScreen_PresentationInterval = 0;
    } else {
        m_d3dpp.BackBufferFormat = mode.Format;
        m_d3dpp.FullScreen_RefreshRateInHz = D3DPRESENT_RATE_DEFAULT;
        m_d3dpp.FullScreen_PresentationInterval =
            g_Config.bWaitVSync ? D3DPRESENT_INTERVAL_DEFAULT : D3DPRESENT_INTERVAL_IMMEDIATE;
    }

    // Only the types a mask can hold (2..7) are taken from the settings.
    const DWORD n = g_Config.byFullAntiAlias;
    const DWORD dwMask = m_bWindowed ? mode.dwWindowedMultiSample : mode.dwFullScreenMultiSample;
    // Type 4 needs bit 0x10 in the mask. An unsupported or out-of-range setting leaves the type
    // filled in above unchanged.
    if (n >= 2 && n <= 7 && (dwMask & (1u << n))) {
        dev.MultiSampleType = static_cast<D3DMULTISAMPLE_TYPE>(n);
        m_d3dpp.MultiSampleType = dev.MultiSampleType;
    }
    DebugPrintf("CD3DDeviceMngr::WaitVSync %s\n", g_Config.bWaitVSync ? "ON" : "OFF");

    DWORD dwFlags = mode.dwBehavior;
    D3DCAPS8 caps;
    std::memset(&caps, 0, sizeof(caps));
    g_pD3D->GetDeviceCaps(m_nAdapter, dev.DeviceType, &caps);
    // Without vertex shaders 1.1 in hardware the device is made with mixed processing, so that
    // shaders can run in software on it.
    if (!VersionAtLeast(caps.VertexShaderVersion, 1, 1)) {
        dwFlags &= ~kVertexProcessingBits;
        dwFlags |= D3DCREATE_MIXED_VERTEXPROCESSING;
    }
    DebugPrintf("CD3DDeviceMngr::VS VertexShaderVersion : %u.%u \n",
                static_cast<unsigned>(D3DSHADER_VERSION_MAJOR(caps.VertexShaderVersion)),
                static_cast<unsigned>(D3DSHADER_VERSION_MINOR(caps.VertexShaderVersion)));
    DebugPrintf("CD3DDeviceMngr::VS MaxPrimitiveCount : %d\n", static_cast<int>(caps.MaxPrimitiveCount));
    DebugPrintf("CD3DDeviceMngr::VS MaxVertexIndex : %d\n", static_cast<int>(caps.MaxVertexIndex));
    DebugPrintf("CD3DDeviceMngr::VS MaxVertexShaderConst : %d\n", static_cast<int>(caps.MaxVertexShaderConst));
    // Tested last so that the setting wins over both the mode's stored behaviour and the version
    // check.
    if (!g_Config.bHardwareVertexShader) {
        dwFlags &= ~kVertexProcessingBits;
        dwFlags |= D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    }
    // Makes the runtime guard its calls with a lock, so more than one thread may call the device.
    dwFlags |= D3DCREATE_MULTITHREADED;

    g_pd3dDevice = nullptr;
    HRESULT hr = g_pD3D->CreateDevice(m_nAdapter, dev.DeviceType, m_hWndFocus, dwFlags, &m_d3dpp, &g_pd3dDevice);
    if (FAILED(hr)) {
        // Second attempt with the same parameters but software vertex processing, which asks the
        // least of the hardware. Flags outside the processing group, such as the multithreaded
        // one, are kept.
        dwFlags = (dwFlags & ~kVertexProcessingBits) | D3DCREATE_SOFTWARE_VERTEXPROCESSING;
        g_pd3dDevice = nullptr;
        hr = g_pD3D->CreateDevice(m_nAdapter, dev.DeviceType, m_hWndFocus, dwFlags, &m_d3dpp, &g_pd3dDevice);
    }
    if (FAILED(hr) || !g_pd3dDevice) {
        g_pd3dDevice = nullptr;
        WriteLog("CreateDevice ERROR : ");
        LogD3DResult(hr);
        return -1;
    }
    // Stores the flags that worked, so a rebuild in this mode starts from them and not from the
    // first guess.
    mode.dwBehavior = dwFlags;

    g_pd3dDevice->GetDeviceCaps(&m_d3dCaps);
    // Zero when vertex shaders run in hardware, otherwise the software usage flag.
    // InitVertexShader passes it on for every shader, so it must be settled before that call.
    m_dwVPUsage = ((dwFlags & (D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING)) &&
                   VersionAtLeast(m_d3dCaps.VertexShaderVersion, 1, 1))
                      ? 0
                      : D3DUSAGE_SOFTWAREPROCESSING;
    m_dwBehavior = dwFlags;

    if (!InitVertexShader()) {
        // The device stays without the rest of its shaders; its back-buffer
        // format is still needed by every render target.
        ReadBackBufferDesc();
        // CreateDirect3D sees this as success and still binds the cache and sets the default
        // states, but no pixel shaders are made.
        return 0;
    }
    InitPixelShader();

    // Puts the window back to the rectangle recorded before device creation; the size is the
    // difference of the edges.
    if (m_bWindowed && g_hWnd)
        SetWindowPos(g_hWnd, HWND_NOTOPMOST, m_rcWindow.left, m_rcWindow.top, m_rcWindow.right - m_rcWindow.left,
                     m_rcWindow.bottom - m_rcWindow.top, SWP_SHOWWINDOW);

    const bool bRef = dev.DeviceType == D3DDEVTYPE_REF;
    const char* pszProc;
    // The pure-device test must come first, because a pure device carries the hardware bit as
    // well.
    if (dwFlags & D3DCREATE_PUREDEVICE)
        pszProc = bRef ? " (Simulated Puredevice & Hardware Vertexprocessing)" : " (Puredevice & Hardware Vertexprocessing)";
    else if (dwFlags & D3DCREATE_HARDWARE_VERTEXPROCESSING)
        pszProc = bRef ? " (Simulated Hardware Vertexprocessing)" : " (Hardware Vertexprocessing)";
    else if (dwFlags & D3DCREATE_MIXED_VERTEXPROCESSING)
        pszProc = bRef ? " (Simulated Mixed Vertexprocessing)" : " (Mixed Vertexprocessing)";
    else
        pszProc = " (Software Vertexprocessing)";
    // A hardware device reads like "HAL (Mixed Vertexprocessing): " followed by the adapter's
    // description. The reference device gets neither the colon nor the description.
    std::snprintf(m_szDeviceDesc, sizeof(m_szDeviceDesc), "%s%s%s%s", dev.pszName ? dev.pszName : "", pszProc,
                  bRef ? "" : ": ", bRef ? "" : ad.Identifier.Description);
    DebugPrintf("CD3DDeviceMngr::%s %x\n", m_szDeviceDesc,
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(g_pd3dDevice)));
    DebugPrintf("CD3DDeviceMngr::%d x %d x %s\n", static_cast<int>(mode.dwWidth), static_cast<int>(mode.dwHeight),
                GetFormatName(mode.Format));
    // The supported note says whether the mode offers any multisample type at all, not whether the
    // chosen one is in use.
    DebugPrintf("CD3DDeviceMngr::FSAA = %dsamples%s", static_cast<int>(m_d3dpp.MultiSampleType),
                dwMask ? "(supported)\n" : "(no supported)\n");
    DebugPrintf(m_bWindowed ? "CD3DDeviceMngr::WindowMode\n" : "CD3DDeviceMngr::FullScreen\n");

    ReadBackBufferDesc();
    DebugPrintf("CD3DDeviceMngr::BackBufferFormat %s\n", GetFormatName(m_BackBufferDesc.Format));
    return 0;
}

// The description is zeroed first, so a failed query leaves a format of 0 and not the previous
// device's. GetBackBuffer adds a reference, and keeping it would hold the surface and the device
// alive.
void CD3DDeviceMngr::ReadBackBufferDesc()
{
    IDirect3DSurface8* pBack = nullptr;
    std::memset(&m_BackBufferDesc, 0, sizeof(m_BackBufferDesc));
    if (SUCCEEDED(g_pd3dDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &pBack)) && pBack) {
        pBack->GetDesc(&m_BackBufferDesc);
        pBack->Release();
    }
}

// Works through the table in order and stops at the first shader that cannot be read, assembled or
// created. Handles made before that stay valid and the rest stay 0, which Direct3DDisable skips.
bool CD3DDeviceMngr::InitVertexShader()
{
    // Direct3DDisable deletes the vertex shaders but leaves their old handle values in the table,
    // so they are cleared before a new device fills it.
    std::memset(g_VertexShaders, 0, sizeof(g_VertexShaders));
    // One buffer serves every archive file in turn. Its size is handed to the loader, and the
    // returned length, not a terminator, marks the end of the text.
    std::vector<BYTE> text(0x10000);
    for (int i = 0; i < VERTEX_SHADER_COUNT; ++i) {
        const SShaderSource& src = kVertexShaders[i];
        const char* pText = src.pszBuiltIn;
        UINT nLength = pText ? static_cast<UINT>(std::strlen(pText)) : 0;
        if (src.pszFile) {
            nLength = LoadDataNameBZ(text.data(), VERTEX_SHADER_ARCHIVE, src.pszFile,
                                     static_cast<DWORD>(text.size()));
            pText = reinterpret_cast<const char*>(text.data());
        }
        std::vector<DWORD> code;
        // A length of 0 counts as failure, before the assembler is given leftover text from the
        // previous file.
        if (!nLength || !AssembleShaderText(pText, nLength, &code)) {
            if (src.pszFile)
                DebugPrintf("CD3DDeviceMngr::InitVertexShader() : D3DXAssembleShaderFromFile[%s] Failed. \n",
                            src.pszFile);
            else
                DebugPrintf("CD3DDeviceMngr::InitVertexShader() : D3DXAssembleShaderFromFile[%d] Failed. \n", i);
            return false;
        }
        const HRESULT hr = g_pd3dDevice->CreateVertexShader(src.pDecl, code.data(), &g_VertexShaders[i], m_dwVPUsage);
        if (FAILED(hr)) {
            // Zeroed so that Direct3DDisable does not try to delete a handle that was never
            // created.
            g_VertexShaders[i] = 0;
            if (src.pszFile)
                DebugPrintf("CD3DDeviceMngr::InitVertexShader() : CreateVertexShader[%s] Failed. \n", src.pszFile);
            else
                DebugPrintf("CD3DDeviceMngr::InitVertexShader() : CreateVertexShader[%d] Failed. \n", i);
            return false;
        }
    }
    DebugPrintf(m_dwVPUsage == D3DUSAGE_SOFTWAREPROCESSING
                    ? "CD3DDeviceMngr::InitVertexShader() : Success!. Software Processing.\n"
                    : "CD3DDeviceMngr::InitVertexShader() : Success!. Hardware Processing.\n");
    DebugPrintf("CD3DDeviceMngr::VertexShaderVersion : %u.%u \n",
                static_cast<unsigned>(D3DSHADER_VERSION_MAJOR(m_d3dCaps.VertexShaderVersion)),
                static_cast<unsigned>(D3DSHADER_VERSION_MINOR(m_d3dCaps.VertexShaderVersion)));
    return true;
}

// Pixel shaders are optional: the caller ignores the result, and m_bPixelShader tells whether they
// can be used. It becomes 1 only after all of them exist.
bool CD3DDeviceMngr::InitPixelShader()
{
    m_bPixelShader = 0;
    if (!VersionAtLeast(m_d3dCaps.PixelShaderVersion, 1, 1)) {
        DebugPrintf("CD3DDeviceMngr::InitPixelShader(): PixelShader Version isn't enough.\n");
        return false;
    }
    // The order gives the index in m_hPixelShader: 0 is the grey conversion, 1 the four-tap mean.
    const char* const kSources[PIXEL_SHADER_COUNT] = {kPsMono, kPsFourTap};
    for (int i = 0; i < PIXEL_SHADER_COUNT; ++i) {
        std::vector<DWORD> code;
        // Starts as a failure so that an assembler error takes the same path as a failed creation.
        HRESULT hr = E_FAIL;
        if (AssembleShaderText(kSources[i], static_cast<UINT>(std::strlen(kSources[i])), &code))
            hr = g_pd3dDevice->CreatePixelShader(code.data(), &m_hPixelShader[i]);
        if (FAILED(hr)) {
            m_hPixelShader[i] = 0;
            DebugPrintf("CD3DDeviceMngr::InitPixelShader(): [%d] is failed.\n", i);
            return false;
        }
    }
    DebugPrintf("CD3DDeviceMngr::InitPixelShader():Success.\n");
    m_bPixelShader = 1;
    return true;
}

// Sets a full baseline for states and texture stage 0 so that drawing code can start from known
// values. It needs the bound cache, and the lighting, transforms and multisampling at the end
// depend on the hooks and on the presentation parameters.
void CD3DDeviceMngr::SetDefaultRenderStates()
{
    CacheSetRenderState(D3DRS_LIGHTING, TRUE);
    CacheSetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    CacheSetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    CacheSetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    CacheSetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    CacheSetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    CacheSetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    CacheSetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    // Colour and alpha are both texture times diffuse, so a white opaque vertex shows the texture
    // unchanged.
    CacheSetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    CacheSetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    CacheSetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    CacheSetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    CacheSetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    CacheSetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    CacheSetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    CacheSetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    CacheSetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    // Blending is off at this point, but the usual alpha factors are set already, so code that
    // only switches blending on gets source alpha over the background.
    CacheSetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    CacheSetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Takes effect once the alpha test is enabled: pixels with alpha 8 or more of 255 are kept and
    // fainter ones are discarded, without a depth write.
    CacheSetRenderState(D3DRS_ALPHAREF, 8);
    CacheSetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    CacheSetRenderState(D3DRS_FOGENABLE, FALSE);
    CacheSetRenderState(D3DRS_FOGCOLOR, 0xFFC0C0FF);
    CacheSetRenderState(D3DRS_FOGSTART, FloatBits(10.0f));
    CacheSetRenderState(D3DRS_FOGEND, FloatBits(50.0f));
    CacheSetRenderState(D3DRS_FOGDENSITY, FloatBits(10.0f));
    CacheSetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    CacheSetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
    CacheSetRenderState(D3DRS_RANGEFOGENABLE, FALSE);
    CacheSetRenderState(D3DRS_SPECULARENABLE, TRUE);
    CacheSetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    if (m_d3dCaps.MaxAnisotropy >= 2)
        CacheSetTextureStageState(0, D3DTSS_MAXANISOTROPY, 2);
    // Comes after the lighting state at the top of this method and replaces it, as it may switch
    // lighting off.
    SetDefaultLighting();
    InitTransforms();
    if (m_d3dpp.MultiSampleType != D3DMULTISAMPLE_NONE) {
        CacheSetRenderState(D3DRS_MULTISAMPLEANTIALIAS, TRUE);
        DebugPrintf("AA ON\n");
    } else {
        CacheSetRenderState(D3DRS_MULTISAMPLEANTIALIAS, FALSE);
        DebugPrintf("AA OFF\n");
    }
}

// Chooses one of three setups in this order: a spotlight in spot mode, a directional light when
// bit 0x2 of the game flags is set, otherwise no lighting. Each branch sets light 0, the lighting
// switch and the ambient colour, so nothing of an earlier setup stays active. A missing hook
// counts as switched off.
void CD3DDeviceMngr::SetDefaultLighting()
{
    if (!g_pd3dDevice)
        return;
    D3DMATERIAL8 mtrl;
    std::memset(&mtrl, 0, sizeof(mtrl));
    mtrl.Diffuse = mtrl.Ambient = {0.6f, 0.7f, 0.6f, 1.0f};
    g_pd3dDevice->SetMaterial(&mtrl);

    D3DLIGHT8 light;
    std::memset(&light, 0, sizeof(light));
    if (g_RenderHooks.pfnIsSpotModeOn && g_RenderHooks.pfnIsSpotModeOn()) {
        D3DXVECTOR3 pos(0.0f, 0.0f, 0.0f);
        if (g_RenderHooks.pfnGetLeaderPosition)
            g_RenderHooks.pfnGetLeaderPosition(&pos);
        light.Type = D3DLIGHT_SPOT;
        light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
        light.Specular = {0.4f, 0.4f, 0.4f, 0.0f};
        light.Ambient = {0.15f, 0.15f, 0.15f, 0.0f};
        // The light hangs 10 units above the leader and shines straight down. Its range of 15
        // therefore ends 5 units below the leader's position.
        light.Position = {pos.x, pos.y + 10.0f, pos.z};
        light.Direction = {0.0f, -1.0f, 0.0f};
        light.Range = 15.0f;
        light.Falloff = 1.0f;
        light.Attenuation0 = 1.0f;
        // Both are full cone angles in radians, 30 degrees inside and 60 outside. At 10 units
        // below the light the outer cone has a radius of 10 * tan(30 degrees), about 5.8.
        light.Theta = 0.5235988f;
        light.Phi = 1.0471976f;
        g_pd3dDevice->SetLight(0, &light);
        g_pd3dDevice->LightEnable(0, TRUE);
        CacheSetRenderState(D3DRS_LIGHTING, TRUE);
        CacheSetRenderState(D3DRS_AMBIENT, 0);
    } else if (g_RenderHooks.pfnGetGameFlagsA && (g_RenderHooks.pfnGetGameFlagsA() & 0x2)) {
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
        D3DXVECTOR3 dir(1.0f, -1.0f, 1.0f);
        // Scales the diagonal to unit length, about (0.577, -0.577, 0.577), which points down at
        // an angle.
        D3DXVec3Normalize(&dir, &dir);
        light.Direction = dir;
        light.Range = 1000000.0f;
        light.Attenuation0 = 1.0f;
        g_pd3dDevice->SetLight(0, &light);
        g_pd3dDevice->LightEnable(0, TRUE);
        CacheSetRenderState(D3DRS_LIGHTING, TRUE);
        CacheSetRenderState(D3DRS_AMBIENT, 0x808080);
    } else {
        // An earlier call may have enabled light 0, so it is turned off explicitly. With lighting
        // off, vertex colours are used as they are.
        g_pd3dDevice->LightEnable(0, FALSE);
        CacheSetRenderState(D3DRS_LIGHTING, FALSE);
        CacheSetRenderState(D3DRS_AMBIENT, 0xFFFFFF);
    }
}

// The defaults look from 10 units back at the origin with a 45 degree field of view, and each
// camera hook that is present replaces its own value. The matrices are kept in globals and also
// sent through the cache.
void CD3DDeviceMngr::InitTransforms()
{
    D3DXVECTOR3 eye(0.0f, 0.0f, -10.0f), target(0.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
    if (g_RenderHooks.pfnGetCameraEye)
        g_RenderHooks.pfnGetCameraEye(&eye);
    if (g_RenderHooks.pfnGetCameraTarget)
        g_RenderHooks.pfnGetCameraTarget(&target);
    const float fov = g_RenderHooks.pfnGetCameraFov ? g_RenderHooks.pfnGetCameraFov() : 0.7853982f;
    D3DXMatrixIdentity(&g_matDeviceWorld);
    D3DXMatrixLookAtLH(&g_matDeviceView, &eye, &target, &up);
    // The casts keep the aspect ratio from being an integer division: 640 / 480 must give 1.333,
    // not 1. Geometry nearer than 5 or farther than 10000 units is clipped.
    D3DXMatrixPerspectiveFovLH(&g_matDeviceProj, fov,
                               static_cast<float>(g_nScreenWidth) / static_cast<float>(g_nScreenHeight), 5.0f,
                               10000.0f);
    CacheSetTransform(D3DTS_WORLD, &g_matDeviceWorld);
    CacheSetTransform(D3DTS_VIEW, &g_matDeviceView);
    CacheSetTransform(D3DTS_PROJECTION, &g_matDeviceProj);
}

// Deletes the shaders while their device still exists, ends the cache binding, then releases the
// device. With no device it only logs, so it can be called again. The interface object stays, so
// CreateDirect3D can run afterwards.
bool CD3DDeviceMngr::Direct3DDisable()
{
    if (g_pd3dDevice) {
        for (DWORD h : g_VertexShaders)
            if (h)
                g_pd3dDevice->DeleteVertexShader(h);
        // Taken by reference so that the handle is zeroed in the member array as well.
        for (DWORD& h : m_hPixelShader) {
            if (h)
                g_pd3dDevice->DeletePixelShader(h);
            h = 0;
        }
        // The cache was bound to this device by CreateDirect3D, so the binding has to end before
        // the device is released.
        UnbindDeviceStateCache();
        g_pd3dDevice->Release();
        g_pd3dDevice = nullptr;
    }
    DebugPrintf("Direct3DDisable()\n");
    return true;
}

// Belongs after Direct3DDisable. Once the pointer is null, CreateDirectX8 must run again before a
// new device can be listed or made; a second call does nothing.
void CD3DDeviceMngr::ReleaseDirect3D()
{
    if (g_pD3D) {
        g_pD3D->Release();
        g_pD3D = nullptr;
    }
}
