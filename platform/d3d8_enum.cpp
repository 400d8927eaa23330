// The Direct3D 8 object: one adapter, a HAL device, display modes from SDL.
#include <SDL.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "d3d8_device.h"
#include "d3d8_format.h"
#include "win_window.h"

namespace vrn_d3d {

// Answers adapter queries for a single adapter numbered 0 and creates the rendering device.
// Constructing the object starts SDL video once per process, measures the desktop and builds the
// mode list from it; the mode queries then read only that stored state, while format and
// capability queries follow fixed rules. The reported capabilities must agree with the limits
// built into the shader generator, such as eight lights and 96 vertex constants. CreateDevice
// depends on the stored video result and hands a device over only after its Init has succeeded.
void Log(const char* fmt, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    fprintf(stderr, "d3d8: %s\n", buf);
}

std::vector<D3DDISPLAYMODE> StandardModes(UINT desktopW, UINT desktopH, UINT refresh)
{
    // Many desktops report only their native mode; full screen shows these
    // sizes scaled with letterboxing, so every 4:3 size that fits is usable.
    static const UINT kSizes[][2] = {{640, 480},   {800, 600},   {1024, 768},  {1152, 864},
                                     {1280, 960},  {1400, 1050}, {1600, 1200}, {2048, 1536}};
    std::vector<D3DDISPLAYMODE> modes;
    for (const auto& s : kSizes) {
        // 640x480 is listed even when the desktop is smaller, so the list is not empty. A 1366x768
        // desktop also gets 800x600 and 1024x768, while 1152x864 is too tall: three sizes in two
        // formats, six modes.
        if (s[0] != 640 && (s[0] > desktopW || s[1] > desktopH))
            continue;
        modes.push_back({s[0], s[1], refresh, D3DFMT_R5G6B5});
        modes.push_back({s[0], s[1], refresh, D3DFMT_X8R8G8B8});
    }
    return modes;
}

void FillCaps(D3DCAPS8* c)
{
    memset(c, 0, sizeof *c);
    c->DeviceType = D3DDEVTYPE_HAL;
    c->AdapterOrdinal = 0;
    c->Caps2 = D3DCAPS2_CANRENDERWINDOWED | D3DCAPS2_DYNAMICTEXTURES;
    c->PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    c->DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY | D3DDEVCAPS_TEXTUREVIDEOMEMORY |
                 D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_CANRENDERAFTERFLIP | D3DDEVCAPS_DRAWPRIMITIVES2 |
                 D3DDEVCAPS_DRAWPRIMITIVES2EX | D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION |
                 D3DDEVCAPS_PUREDEVICE;
    c->RasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE |
                    D3DPRASTERCAPS_MIPMAPLODBIAS | D3DPRASTERCAPS_FOGRANGE | D3DPRASTERCAPS_ANISOTROPY |
                    D3DPRASTERCAPS_WFOG | D3DPRASTERCAPS_ZFOG;
    c->ZCmpCaps = c->AlphaCmpCaps = 0xFF;
    c->SrcBlendCaps = c->DestBlendCaps = 0x7FF;
    c->TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_ALPHA |
                     D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_PROJECTED;
    c->TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MINFANISOTROPIC |
                           D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                           D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MAGFANISOTROPIC;
    c->TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                            D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV | D3DPTADDRESSCAPS_MIRRORONCE;
    c->MaxTextureWidth = c->MaxTextureHeight = 4096;
    c->MaxTextureRepeat = 8192;
    c->MaxTextureAspectRatio = 4096;
    c->MaxAnisotropy = 16;
    c->MaxVertexW = 1e10f;
    c->GuardBandLeft = c->GuardBandTop = -8192.0f;
    c->GuardBandRight = c->GuardBandBottom = 8192.0f;
    c->FVFCaps = 8;
    // The two bump operations are taken out because Op has no expression for them and would fall
    // back to its first argument.
    c->TextureOpCaps = 0x03FFFFFF & ~(D3DTEXOPCAPS_BUMPENVMAP | D3DTEXOPCAPS_BUMPENVMAPLUMINANCE);
    c->MaxTextureBlendStages = 8;
    c->MaxSimultaneousTextures = 8;
    c->VertexProcessingCaps = 0x3B;
    // The light uniform arrays in GenerateVertexShader have eight elements, so a higher value here
    // needs larger arrays there.
    c->MaxActiveLights = 8;
    c->MaxUserClipPlanes = 0;
    c->MaxPointSize = 64.0f;
    c->MaxPrimitiveCount = 0xFFFFF;
    c->MaxVertexIndex = 0xFFFFFF;
    c->MaxStreams = 16;
    c->MaxStreamStride = 255;
    c->VertexShaderVersion = D3DVS_VERSION(1, 1);
    c->MaxVertexShaderConst = 96;
    c->PixelShaderVersion = D3DPS_VERSION(1, 1);
    c->MaxPixelShaderValue = 1.0f;
}

// Video and the GL library stay loaded for the life of the process:
// reloading the driver for every re-created device costs most of a second.
static bool InitVideoOnce()
{
    // The initialiser of a function-local static runs once, even with several threads calling.
    // Failure is remembered as well: a later CDirect3D8 gets the same false with no new attempt.
    static const bool bOk = [] {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return false;
        // A missing GL library is only logged, so the desktop size and modes can still be queried;
        // the result stays true.
        if (SDL_GL_LoadLibrary(nullptr) != 0)
            Log("cannot load the GL library: %s", SDL_GetError());
        return true;
    }();
    return bOk;
}

CDirect3D8::CDirect3D8()
{
    m_bSdl = InitVideoOnce();
    SDL_DisplayMode dm{};
    // These values stand when the desktop cannot be measured; with them StandardModes returns just
    // 640x480 in its two formats.
    UINT w = 640, h = 480, refresh = 60;
    int dw = 0, dh = 0;
    if (m_bSdl && VrnGetDesktopSize(&dw, &dh)) {
        w = static_cast<UINT>(dw);
        h = static_cast<UINT>(dh);
        // SDL reports a refresh rate of 0 when it is unknown; the default of 60 is kept then.
        if (SDL_GetDesktopDisplayMode(0, &dm) == 0 && dm.refresh_rate > 0)
            refresh = static_cast<UINT>(dm.refresh_rate);
    } else if (!m_bSdl) {
        Log("SDL video unavailable (%s); only 640x480 is offered", SDL_GetError());
    }
    m_desktop = {w, h, refresh, D3DFMT_X8R8G8B8};
    m_modes = StandardModes(w, h, refresh);
}

CDirect3D8::~CDirect3D8() = default;

HRESULT CDirect3D8::QueryInterface(REFIID, void** ppv)
{
    if (ppv)
        *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CDirect3D8::Release()
{
    // The count is copied to a local because the member no longer exists once the object has
    // deleted itself.
    ULONG n = --m_nRef;
    if (n == 0)
        delete this;
    return n;
}

HRESULT CDirect3D8::GetAdapterIdentifier(UINT Adapter, DWORD, D3DADAPTER_IDENTIFIER8* p)
{
    if (Adapter != 0 || !p)
        return D3DERR_INVALIDCALL;
    memset(p, 0, sizeof *p);
    snprintf(p->Driver, sizeof p->Driver, "opengl");
    // SDL returns null for the driver name while video is not initialised, and null must not reach
    // %s.
    snprintf(p->Description, sizeof p->Description, "OpenGL 3.3 (%s)",
             SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "no video");
    // Four 16-bit fields, highest first: 3, 3, 0, 0, in line with the 3.3 in the description.
    p->DriverVersion.QuadPart = 0x0003000300000000LL;
    return D3D_OK;
}

// Zero for other adapters ends a caller's enumeration loop before it starts; valid mode indices
// run from 0 to this count minus 1.
UINT CDirect3D8::GetAdapterModeCount(UINT Adapter) { return Adapter == 0 ? static_cast<UINT>(m_modes.size()) : 0; }

HRESULT CDirect3D8::EnumAdapterModes(UINT Adapter, UINT Mode, D3DDISPLAYMODE* pMode)
{
    if (Adapter != 0 || Mode >= m_modes.size() || !pMode)
        return D3DERR_INVALIDCALL;
    *pMode = m_modes[Mode];
    return D3D_OK;
}

HRESULT CDirect3D8::GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* pMode)
{
    if (Adapter != 0 || !pMode)
        return D3DERR_INVALIDCALL;
    *pMode = m_desktop;
    return D3D_OK;
}

static bool IsDisplayFormat(D3DFORMAT f) { return f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5; }

HRESULT CDirect3D8::CheckDeviceType(UINT Adapter, D3DDEVTYPE CheckType, D3DFORMAT DisplayFormat,
                                    D3DFORMAT BackBufferFormat, BOOL)
{
    if (Adapter != 0 || CheckType != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    if (!IsDisplayFormat(DisplayFormat))
        return D3DERR_NOTAVAILABLE;
    // The back buffer must equal the display format, except that a 32-bit display also takes one
    // with alpha. So X8R8G8B8 with A8R8G8B8 passes, and R5G6B5 with A8R8G8B8 fails.
    if (BackBufferFormat != DisplayFormat &&
        !(DisplayFormat == D3DFMT_X8R8G8B8 && BackBufferFormat == D3DFMT_A8R8G8B8))
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

HRESULT CDirect3D8::CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT, DWORD Usage,
                                      D3DRESOURCETYPE RType, D3DFORMAT CheckFormat)
{
    if (Adapter != 0 || DeviceType != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    // Usage is tested before the resource type, and depth first: a request with both usage flags
    // is judged as a depth request.
    if (Usage & D3DUSAGE_DEPTHSTENCIL)
        return IsDepthFormat(CheckFormat) && RType == D3DRTYPE_SURFACE ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (Usage & D3DUSAGE_RENDERTARGET)
        return (CheckFormat == D3DFMT_X8R8G8B8 || CheckFormat == D3DFMT_A8R8G8B8 || CheckFormat == D3DFMT_R5G6B5)
                   ? D3D_OK
                   : D3DERR_NOTAVAILABLE;
    // Without those usages, textures and plain surfaces depend on the format; other resource
    // types, such as cube and volume textures, are refused.
    if (RType == D3DRTYPE_TEXTURE || RType == D3DRTYPE_SURFACE)
        return IsSupportedColorFormat(CheckFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    return D3DERR_NOTAVAILABLE;
}

HRESULT CDirect3D8::CheckDeviceMultiSampleType(UINT Adapter, D3DDEVTYPE, D3DFORMAT, BOOL, D3DMULTISAMPLE_TYPE t)
{
    if (Adapter != 0)
        return D3DERR_INVALIDCALL;
    return t == D3DMULTISAMPLE_NONE ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT CDirect3D8::CheckDepthStencilMatch(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT, D3DFORMAT,
                                           D3DFORMAT DepthStencilFormat)
{
    if (Adapter != 0 || DeviceType != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    return IsDepthFormat(DepthStencilFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT CDirect3D8::GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS8* pCaps)
{
    if (Adapter != 0 || !pCaps)
        return D3DERR_INVALIDCALL;
    if (DeviceType != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    FillCaps(pCaps);
    return D3D_OK;
}

HMONITOR CDirect3D8::GetAdapterMonitor(UINT) { return nullptr; }

HRESULT CDirect3D8::CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow, DWORD BehaviorFlags,
                                 D3DPRESENT_PARAMETERS* pp, IDirect3DDevice8** ppDevice)
{
    if (!ppDevice || !pp)
        return D3DERR_INVALIDCALL;
    *ppDevice = nullptr;
    // From here on *ppDevice is null, so each failing return below leaves the caller without a
    // device.
    if (Adapter != 0 || DeviceType != D3DDEVTYPE_HAL) {
        Log("CreateDevice: only adapter 0 and the HAL device exist");
        return D3DERR_NOTAVAILABLE;
    }
    if (!m_bSdl) {
        Log("CreateDevice: no video");
        return D3DERR_NOTAVAILABLE;
    }
    D3DDEVICE_CREATION_PARAMETERS cp{Adapter, DeviceType, hFocusWindow, BehaviorFlags};
    auto* d = new CDevice8(this, cp);
    HRESULT hr = d->Init(*pp);
    // A device that failed Init is never published: its reference is given up here and Init's own
    // error code goes to the caller.
    if (FAILED(hr)) {
        d->Release();
        return hr;
    }
    *ppDevice = d;
    return D3D_OK;
}

} // namespace vrn_d3d

IDirect3D8* Direct3DCreate8(UINT SDKVersion)
{
    if (SDKVersion != D3D_SDK_VERSION) {
        vrn_d3d::Log("Direct3DCreate8: SDK version %u is not %u", SDKVersion, D3D_SDK_VERSION);
        return nullptr;
    }
    // The object is returned even if video did not start; CreateDevice reports that later.
    return new vrn_d3d::CDirect3D8();
}
