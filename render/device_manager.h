// The Direct3D 8 device manager: enumeration of adapters, device types and
// display modes, the choice of a mode from the settings, device creation for
// full screen or a window, the shader table and the default states.
#pragma once

#include <cstddef>
#include <vector>

#include "d3d8.h"
#include "d3dx8math.h"

constexpr int D3D_MAX_ADAPTERS = 10;
constexpr int D3D_MAX_DEVICES = 2;
constexpr int D3D_MAX_MODES = 150;
constexpr int VERTEX_SHADER_COUNT = 22;
constexpr int PIXEL_SHADER_COUNT = 2;
// Vertex-shader files live in this archive.
constexpr int VERTEX_SHADER_ARCHIVE = 46;

struct SModeInfo {
    DWORD dwWidth;
    DWORD dwHeight;
    D3DFORMAT Format;
    DWORD dwBehavior;
    D3DFORMAT DepthStencilFormat;
    DWORD dwFullScreenMultiSample;  // bit k: D3DMULTISAMPLE_TYPE k supported
    DWORD dwWindowedMultiSample;
};

struct SDeviceInfo {
    D3DDEVTYPE DeviceType;
    D3DCAPS8 d3dCaps;
    const char* pszName;
    DWORD dwModeCount;
    SModeInfo Modes[D3D_MAX_MODES];
    DWORD dwCurrentMode;
    BOOL bCanDoWindowed;
    D3DMULTISAMPLE_TYPE MultiSampleType;
};

struct SAdapterInfo {
    D3DADAPTER_IDENTIFIER8 Identifier;
    D3DDISPLAYMODE DesktopMode;
    DWORD dwDeviceCount;
    SDeviceInfo Devices[D3D_MAX_DEVICES];
    DWORD dwCurrentDevice;
};

class CD3DDeviceMngr {
public:
    CD3DDeviceMngr();

    bool CreateDirectX8();
    bool CreateDirect3D(bool bRebuild);
    int BuidDevicelist();
    bool SelectDefaultMode();
    DWORD FindDisplayMode(DWORD dwAdapter, DWORD dwDevice, DWORD dwWidth, DWORD dwHeight, DWORD dwBits);
    bool FindDepthStencilFormat(UINT nAdapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
                                D3DFORMAT* pDepthStencilFormat);
    void TextureFilter();
    int Initialize3DEnvironment(bool bWindowed);
    void SetWindowStyle();
    bool InitVertexShader();
    bool InitPixelShader();
    void SetDefaultRenderStates();
    void SetDefaultLighting();
    void InitTransforms();
    bool Direct3DDisable();
    void ReleaseDirect3D();
    void ReadBackBufferDesc();

    SAdapterInfo& CurrentAdapter() { return m_Adapters[m_nAdapter]; }
    SDeviceInfo& CurrentDevice() { return CurrentAdapter().Devices[CurrentAdapter().dwCurrentDevice]; }
    SModeInfo& CurrentMode() { return CurrentDevice().Modes[CurrentDevice().dwCurrentMode]; }

    BYTE m_bBackBufferKnown;
    DWORD m_nAdapter;
    DWORD m_nAdapterCount;
    SAdapterInfo m_Adapters[D3D_MAX_ADAPTERS];
    DWORD m_bUseDepthBuffer;
    DWORD m_dwMinDepthBits;
    DWORD m_dwMinStencilBits;
    DWORD m_bWindowed;
    D3DPRESENT_PARAMETERS m_d3dpp;
    RECT m_rcClient;
    RECT m_rcWindow;
    HWND m_hWndFocus;
    D3DCAPS8 m_d3dCaps;
    DWORD m_dwBehavior;
    D3DSURFACE_DESC m_BackBufferDesc;
    char m_szDeviceDesc[96];
    DWORD m_dwSavedStyle;
    DWORD m_dwVPUsage;
    BYTE m_bPixelShader;
    DWORD m_hPixelShader[PIXEL_SHADER_COUNT];
    WORD m_wTextureFilter;
};

extern CD3DDeviceMngr g_D3DDeviceMngr;
extern IDirect3D8* g_pD3D;
extern IDirect3DDevice8* g_pd3dDevice;
extern DWORD g_VertexShaders[VERTEX_SHADER_COUNT];
extern int g_nScreenWidth;
extern int g_nScreenHeight;
// Set by InitTransforms (and reset to identity by InitViewPort).
extern D3DXMATRIX g_matDeviceWorld;
extern D3DXMATRIX g_matDeviceView;
extern D3DXMATRIX g_matDeviceProj;

// Start-up, rebuild and shutdown call these on the global manager.
bool CreateDirectX8();
bool CreateDirect3D(bool bRebuild);
bool Direct3DDisable();

bool IsUsableDisplayMode(DWORD dwWidth, DWORD dwHeight, D3DFORMAT Format);
// Format descending, then width, then height ascending.
int CompareDisplayModes(const D3DDISPLAYMODE* pA, const D3DDISPLAYMODE* pB);
const char* GetFormatName(D3DFORMAT Format);
// The first depth/stencil format (D16, D15S1, D24X8, D24S8, D24X4S4, D32) that
// meets the minimum bits and that Direct3D accepts for the display format.
bool FindDepthStencilFormat(IDirect3D8* pD3D, UINT nAdapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
                            DWORD dwMinDepthBits, DWORD dwMinStencilBits, D3DFORMAT* pDepthStencilFormat);
// The adapter's usable display modes without duplicates, sorted by
// CompareDisplayModes, and their formats after the desktop format. Modes
// beyond nMaxModes, or bringing a format beyond nMaxFormats, are dropped
// with a log line.
void CollectDisplayModes(IDirect3D8* pD3D, UINT nAdapter, D3DFORMAT DesktopFormat, size_t nMaxModes,
                         size_t nMaxFormats, std::vector<D3DDISPLAYMODE>* pModes, std::vector<D3DFORMAT>* pFormats);
DWORD GetFormatBits(D3DFORMAT Format);

// Test seam: where CreateDirectX8 gets its Direct3D object (null restores
// Direct3DCreate8).
void SetDirect3DCreateHook(IDirect3D8* (*pfnCreate)(UINT nSdkVersion));
// Direct3DCreate8, or the object the hook above gives.
IDirect3D8* CreateDirect3DObject(UINT nSdkVersion);
