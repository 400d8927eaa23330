// The tool's table of adapters, device types and full-screen display modes,
// asked of Direct3D 8 without creating a device. The filters and the mode
// order are the game's, so that the tool offers exactly the modes the game
// accepts.
#pragma once

#include "d3d8.h"

constexpr int TOOL_MAX_ADAPTERS = 10;
constexpr int TOOL_MAX_DEVICES = 2;
constexpr int TOOL_MAX_MODES = 150;
// Distinct display modes and display formats held per adapter.
constexpr int TOOL_MAX_ADAPTER_MODES = 100;
constexpr int TOOL_MAX_FORMATS = 20;

struct SD3DModeInfo {
    DWORD Width;
    DWORD Height;
    D3DFORMAT Format;
};

struct SD3DDeviceInfo {
    D3DDEVTYPE DeviceType;
    D3DCAPS8 Caps;
    const char* pszName;  // "HAL" or "REF"
    DWORD dwModeCount;
    SD3DModeInfo Modes[TOOL_MAX_MODES];
    DWORD dwCurrentMode;  // default mode
    BOOL bCanDoWindowed;
};

struct SD3DAdapterInfo {
    // The Direct3D adapter number: an adapter left out of the table does not
    // shift the numbers of those after it.
    UINT nOrdinal;
    D3DADAPTER_IDENTIFIER8 Identifier;
    D3DDISPLAYMODE DesktopMode;
    DWORD dwDeviceCount;
    SD3DDeviceInfo Devices[TOOL_MAX_DEVICES];
    DWORD dwCurrentDevice;  // default device
};

struct SToolD3D {
    IDirect3D8* pD3D;
    SD3DAdapterInfo Adapters[TOOL_MAX_ADAPTERS];
    DWORD dwAdapterCount;
    DWORD dwCurrentAdapter;  // default adapter
    DWORD dwMinDepthBits;
    DWORD dwMinStencilBits;
    BOOL bUseDepthBuffer;
    // Set by CheckSupportsBumpMapping.
    BOOL bTwoTextures;
    BOOL bPixelShader;
};
extern SToolD3D g_ToolD3D;

// Creates the Direct3D object and fills the table; false (after the failure
// box) when Direct3D 8 is missing. The game's CreateDirect3D takes a rebuild
// flag; this one is the tool's.
bool CreateDirect3D();
// Releases the Direct3D object and empties the table.
void ReleaseDirect3D();
void EnumAdapterModes();
// Makes the first adapter and device that offer a mode of the list (0, 1
// or 2) the defaults; the last found candidate of the list decides.
bool FindPresetMode(int nList);
bool CheckSupportsBumpMapping(int nAdapter, int nDevice, int nMode);

// Bounds-checked look-ups into the table (null outside it).
SD3DAdapterInfo* ToolAdapter(int nAdapter);
SD3DDeviceInfo* ToolDevice(int nAdapter, int nDevice);
const SD3DModeInfo* ToolMode(int nAdapter, int nDevice, int nMode);
