// A recording stand-in for the Direct3D 8 device and Direct3D object: every
// call that reaches it is written to a call list, resources live in memory,
// and any method can be made to fail on demand. Clear, DrawPrimitiveUP of a
// plain-colour quad and CopyRects really change pixels, so that render
// target checks can be exercised.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "d3d8.h"

namespace testkit {

// Declared ahead because resources point back to their device, whose class comes further down.
class FakeDevice;

// Memory of one surface (a texture level, an image, the back buffer or a
// depth buffer).
class FakeSurface : public IDirect3DSurface8 {
public:
    // Pass a null container for a surface that counts itself, or the owning texture for a level.
    // The pixel buffer starts zero-filled.
    FakeSurface(FakeDevice* pDevice, IUnknown* pContainer, UINT w, UINT h, D3DFORMAT f, DWORD usage, D3DPOOL pool);
    // Leaves the output pointer untouched, so the caller has to go by the result.
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice8** ppDevice) override;
    HRESULT GetContainer(REFIID, void**) override { return E_NOINTERFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* pDesc) override;
    HRESULT LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) override;
    HRESULT UnlockRect() override;

    // Pixel, SetPixel and Fill work on the bytes directly, without a lock, a log entry or a forced
    // failure, so tests can inspect and prepare contents at any time.
    DWORD Pixel(UINT x, UINT y) const;
    void SetPixel(UINT x, UINT y, DWORD v);
    void Fill(DWORD v);
    UINT Width() const { return m_w; }
    UINT Height() const { return m_h; }
    D3DFORMAT Format() const { return m_f; }
    int Bpp() const { return m_bpp; }
    // Rows lie one after another without padding. The vector must not be resized, since pointers
    // from LockRect and the pixel arithmetic depend on its size.
    std::vector<BYTE>& Bits() { return m_bits; }

    // Plain pointer without a reference: the surface may not be released or locked after its
    // device is destroyed.
    FakeDevice* m_pDevice;
    IUnknown* m_pContainer;  // a texture's levels share its count
    // Starts at 1 for the creator. It is used only when there is no container.
    ULONG m_nRef = 1;
    UINT m_w, m_h;
    D3DFORMAT m_f;
    DWORD m_usage;
    D3DPOOL m_pool;
    // Must stay declared before m_bits: members are initialised in declaration order, and the size
    // of m_bits is computed from m_bpp.
    int m_bpp;
    std::vector<BYTE> m_bits;
    // Set by LockRect and cleared by UnlockRect, so it allows one lock at a time.
    bool m_bLocked = false;
};

// A chain of mipmap surfaces under a single reference count. References taken on a level count
// here, so the texture lives until both its own and its levels' references are gone.
class FakeTexture : public IDirect3DTexture8 {
public:
    // Zero levels builds the full chain down to 1 by 1; any other number is built as given.
    FakeTexture(FakeDevice* pDevice, UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT f, D3DPOOL pool);
    ~FakeTexture() override;
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++m_nRef; }
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice8** ppDevice) override;
    // Priorities and level of detail are accepted but not stored, so the getters keep returning 0.
    DWORD SetPriority(DWORD) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD SetLOD(DWORD) override { return 0; }
    DWORD GetLOD() override { return 0; }
    // Reports the number of levels built, so a texture requested with 0 levels returns the length
    // of its full chain.
    DWORD GetLevelCount() override { return static_cast<DWORD>(m_levels.size()); }
    HRESULT GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) override;
    HRESULT GetSurfaceLevel(UINT Level, IDirect3DSurface8** ppSurfaceLevel) override;
    HRESULT LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) override;
    HRESULT UnlockRect(UINT Level) override;
    // Nothing tracks dirty regions, so this has no effect.
    HRESULT AddDirtyRect(const RECT*) override { return D3D_OK; }

    // Direct access for tests. It adds no reference, so the result must not be released, and n has
    // to be below the level count.
    FakeSurface* Level(UINT n) { return m_levels[n].get(); }

    FakeDevice* m_pDevice;
    ULONG m_nRef = 1;
    // Each level is allocated separately, so pointers handed out by GetSurfaceLevel stay valid for
    // as long as the texture lives.
    std::vector<std::unique_ptr<FakeSurface>> m_levels;
};

// A byte buffer behind the vertex buffer interface. What is written through Lock stays in m_data
// for a test to read; the device's draw methods never look at it.
class FakeVertexBuffer : public IDirect3DVertexBuffer8 {
public:
    FakeVertexBuffer(FakeDevice* pDevice, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
    ~FakeVertexBuffer() override;
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++m_nRef; }
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice8** ppDevice) override;
    DWORD SetPriority(DWORD) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT OffsetToLock, UINT SizeToLock, BYTE** ppbData, DWORD Flags) override;
    // Succeeds even without a matching Lock, because no lock state is kept.
    HRESULT Unlock() override { return D3D_OK; }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* pDesc) override;

    FakeDevice* m_pDevice;
    ULONG m_nRef = 1;
    // Zero-filled and sized once in the constructor. Resizing it would break pointers that Lock
    // has handed out.
    std::vector<BYTE> m_data;
    DWORD m_usage, m_fvf;
    D3DPOOL m_pool;
};

// An index buffer in memory, for fakes that copy indexed draws; counts its
// locks and can refuse them.
class FakeIndexBuffer : public IDirect3DIndexBuffer8 {
public:
    // The size is in bytes, not in indices: six 16-bit indices need 12.
    explicit FakeIndexBuffer(UINT n) : m_Bytes(n) {}
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++m_nRef; }
    // Deletes itself on the last release, so it has to be created with new. No device tracks it,
    // so it never shows in m_nLive.
    ULONG Release() override
    {
        const ULONG n = --m_nRef;
        if (!n)
            delete this;
        return n;
    }
    // It is built without a device, so there is none to return.
    HRESULT GetDevice(IDirect3DDevice8**) override { return D3DERR_INVALIDCALL; }
    DWORD SetPriority(DWORD) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    // Offset and size are ignored and the pointer is always the start of the buffer. Refused locks
    // are not counted.
    HRESULT Lock(UINT, UINT, BYTE** pp, DWORD) override
    {
        if (m_bFailLock)
            return D3DERR_INVALIDCALL;
        ++m_nLocks;
        *pp = m_Bytes.data();
        return D3D_OK;
    }
    HRESULT Unlock() override { return D3D_OK; }
    // Reports success but leaves the description as the caller set it.
    HRESULT GetDesc(D3DINDEXBUFFER_DESC*) override { return D3D_OK; }
    std::vector<BYTE> m_Bytes;
    ULONG m_nRef = 1;
    // Stays in force until a test clears it, unlike a counted entry made with FailMethod.
    bool m_bFailLock = false;
    int m_nLocks = 0;
};

// The device under observation. Calls flow in through the interface methods, tests read the log
// and the public fields, and FailMethod decides which calls are refused. It must outlive its
// resources' last release, because they call back into it.
class FakeDevice : public IDirect3DDevice8 {
public:
    // Copies *pParams, so it must not be null, and creates the back buffer and, if asked for, a
    // depth buffer of the same size.
    FakeDevice(const D3DPRESENT_PARAMETERS* pParams, DWORD dwBehavior);
    ~FakeDevice() override;

    // ---- what tests read and steer ----
    std::vector<std::string> m_Calls;  // "Method arg arg ..." in order
    // Calls whose text starts with the prefix.
    int Count(const std::string& prefix) const;
    // Empties the log only. Failure entries, live resources and bound targets stay, so a test can
    // set up first and then count from zero.
    void ClearCalls() { m_Calls.clear(); }
    // Method name -> result to return instead of succeeding. With a count,
    // only that many calls fail (then the entry is dropped).
    void FailMethod(const std::string& method, HRESULT hr = D3DERR_INVALIDCALL, int nTimes = -1);
    // Read only by TestCooperativeLevel; set it to D3DERR_DEVICELOST, for example, to report a
    // lost device.
    HRESULT m_hrCooperative = D3D_OK;
    // The colour a DrawPrimitiveUP quad writes (by default its own).
    bool m_bOverrideDrawColor = false;
    // Given as a D3DCOLOR; it is converted to the target's format when the quad is painted.
    D3DCOLOR m_DrawColor = 0;
    // Resources created and not yet released (textures, own surfaces, buffers).
    int m_nLive = 0;
    // Holds the same objects that m_nLive counts. Change both through Track and Untrack only; the
    // destructor deletes whatever is still in here.
    std::set<IUnknown*> m_LiveSet;
    // Becomes true when the count reaches zero. The object itself stays, so the flag can be
    // checked afterwards.
    bool m_bReleased = false;
    ULONG m_nRef = 1;
    // The parameters as passed at creation, including zeros that the constructor replaced with
    // defaults for the surfaces.
    D3DPRESENT_PARAMETERS m_Params;
    DWORD m_dwBehavior;
    // Starts as FakeCaps; FakeD3D::CreateDevice overwrites it with the adapter's entry for the
    // device type.
    D3DCAPS8 m_Caps;
    // Owned by the device and deleted in its destructor. Releasing it down to zero does not free
    // it.
    FakeSurface* m_pBackBuffer;
    // Null when the parameters did not ask for an automatic depth buffer; otherwise owned like the
    // back buffer.
    FakeSurface* m_pAutoDepth;
    // Never null: it starts as the back buffer, and SetRenderTarget ignores a null target.
    // Painting casts it to FakeSurface, so only surfaces of this fake may be set.
    IDirect3DSurface8* m_pTarget;
    // Borrowed like the target, but may be null.
    IDirect3DSurface8* m_pDepth;
    // The texture last set on each stage, without a reference. Compare these pointers rather than
    // follow them once the texture may have been released.
    IDirect3DBaseTexture8* m_pTextures[8] = {};
    // Shared by vertex and pixel shaders. The handle is twice this number plus one.
    DWORD m_dwNextShader = 1;

    // Appends one entry. Keep the form of method name, then arguments separated by single spaces,
    // because Count relies on it.
    void Record(const std::string& s) { m_Calls.push_back(s); }
    // The failure set for the method, if any (and uses one up).
    bool Fails(const char* method, HRESULT* phr);
    // Called by the create methods for each new resource; the resource calls Untrack itself before
    // it is deleted.
    void Track(IUnknown* p);
    void Untrack(IUnknown* p);

    // ---- IDirect3DDevice8 ----
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++m_nRef; }
    ULONG Release() override;
    HRESULT TestCooperativeLevel() override;
    // Always 268435456 bytes (256 MB), however many textures exist.
    UINT GetAvailableTextureMem() override { return 256u << 20; }
    HRESULT ResourceManagerDiscardBytes(DWORD) override { return D3D_OK; }
    // The device keeps no link to the object that made it, so it cannot return one.
    HRESULT GetDirect3D(IDirect3D8**) override { return D3DERR_INVALIDCALL; }
    HRESULT GetDeviceCaps(D3DCAPS8* pCaps) override;
    // Reports success without writing to the output, as do the other inline getters here that just
    // return D3D_OK. A caller that reads the result needs to have set it beforehand.
    HRESULT GetDisplayMode(D3DDISPLAYMODE*) override { return D3D_OK; }
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS*) override { return D3D_OK; }
    HRESULT Reset(D3DPRESENT_PARAMETERS*) override;
    HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override;
    HRESULT GetBackBuffer(UINT BackBuffer, D3DBACKBUFFER_TYPE Type, IDirect3DSurface8** ppBackBuffer) override;
    HRESULT GetRasterStatus(D3DRASTER_STATUS*) override { return D3D_OK; }
    void SetGammaRamp(DWORD, const D3DGAMMARAMP*) override {}
    void GetGammaRamp(D3DGAMMARAMP*) override {}
    HRESULT CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                          IDirect3DTexture8** ppTexture) override;
    HRESULT CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                               IDirect3DVertexBuffer8** ppVertexBuffer) override;
    // Always refused. Tests that need indices create a FakeIndexBuffer themselves.
    HRESULT CreateIndexBuffer(UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DIndexBuffer8**) override
    {
        return D3DERR_INVALIDCALL;
    }
    // Always refused; a render target has to be a texture level or another surface the device can
    // create.
    HRESULT CreateRenderTarget(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, BOOL, IDirect3DSurface8**) override
    {
        return D3DERR_INVALIDCALL;
    }
    HRESULT CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
                                      IDirect3DSurface8** ppSurface) override;
    HRESULT CreateImageSurface(UINT Width, UINT Height, D3DFORMAT Format, IDirect3DSurface8** ppSurface) override;
    HRESULT CopyRects(IDirect3DSurface8* pSourceSurface, const RECT* pSourceRectsArray, UINT cRects,
                      IDirect3DSurface8* pDestinationSurface, const POINT* pDestPointsArray) override;
    // Accepted without copying anything; CopyRects is the call that really moves pixels.
    HRESULT UpdateTexture(IDirect3DBaseTexture8*, IDirect3DBaseTexture8*) override { return D3D_OK; }
    HRESULT GetFrontBuffer(IDirect3DSurface8*) override { return D3D_OK; }
    HRESULT SetRenderTarget(IDirect3DSurface8* pRenderTarget, IDirect3DSurface8* pNewZStencil) override;
    HRESULT GetRenderTarget(IDirect3DSurface8** ppRenderTarget) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface8** ppZStencilSurface) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z, DWORD Stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return D3D_OK; }
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override { return D3D_OK; }
    HRESULT SetViewport(const D3DVIEWPORT8* pViewport) override;
    HRESULT GetViewport(D3DVIEWPORT8* pViewport) override;
    HRESULT SetMaterial(const D3DMATERIAL8* pMaterial) override;
    HRESULT GetMaterial(D3DMATERIAL8*) override { return D3D_OK; }
    HRESULT SetLight(DWORD Index, const D3DLIGHT8* pLight) override;
    HRESULT GetLight(DWORD, D3DLIGHT8*) override { return D3D_OK; }
    HRESULT LightEnable(DWORD Index, BOOL Enable) override;
    HRESULT GetLightEnable(DWORD, BOOL*) override { return D3D_OK; }
    HRESULT SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD*) override { return D3D_OK; }
    HRESULT GetTexture(DWORD, IDirect3DBaseTexture8**) override { return D3D_OK; }
    HRESULT SetTexture(DWORD Stage, IDirect3DBaseTexture8* pTexture) override;
    HRESULT GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*) override { return D3D_OK; }
    HRESULT SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) override;
    HRESULT ValidateDevice(DWORD*) override { return D3D_OK; }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE, UINT, UINT, UINT, UINT) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount, const void* pVertexStreamZeroData,
                            UINT VertexStreamZeroStride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE, UINT, UINT, UINT, const void*, D3DFORMAT, const void*,
                                   UINT) override;
    HRESULT CreateVertexShader(const DWORD* pDeclaration, const DWORD* pFunction, DWORD* pHandle,
                               DWORD Usage) override;
    HRESULT SetVertexShader(DWORD Handle) override;
    HRESULT GetVertexShader(DWORD*) override { return D3D_OK; }
    HRESULT DeleteVertexShader(DWORD Handle) override;
    HRESULT SetVertexShaderConstant(DWORD Register, const void* pConstantData, DWORD ConstantCount) override;
    HRESULT GetVertexShaderConstant(DWORD, void*, DWORD) override { return D3D_OK; }
    HRESULT SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer8* pStreamData, UINT Stride) override;
    HRESULT GetStreamSource(UINT, IDirect3DVertexBuffer8**, UINT*) override { return D3D_OK; }
    HRESULT SetIndices(IDirect3DIndexBuffer8* pIndexData, UINT BaseVertexIndex) override;
    HRESULT GetIndices(IDirect3DIndexBuffer8**, UINT*) override { return D3D_OK; }
    HRESULT CreatePixelShader(const DWORD* pFunction, DWORD* pHandle) override;
    HRESULT SetPixelShader(DWORD Handle) override;
    HRESULT GetPixelShader(DWORD*) override { return D3D_OK; }
    HRESULT DeletePixelShader(DWORD Handle) override;
    HRESULT SetPixelShaderConstant(DWORD Register, const void* pConstantData, DWORD ConstantCount) override;
    HRESULT GetPixelShaderConstant(DWORD, void*, DWORD) override { return D3D_OK; }

private:
    // Method name to the result to return and the number of calls left to fail; zero or less means
    // no limit.
    std::map<std::string, std::pair<HRESULT, int>> m_Fail;
    // All zeros until the first successful SetViewport; the constructor does not derive it from
    // the back buffer.
    D3DVIEWPORT8 m_Viewport = {};
};

// One adapter as the fake Direct3D object reports it.
struct FakeAdapter {
    DWORD dwDeviceId = 0x1234;
    DWORD dwVendorId = 0x10DE;
    const char* pszDescription = "Fake adapter";
    // Width, height, refresh rate and format, in that order, as returned by GetAdapterDisplayMode.
    D3DDISPLAYMODE Desktop = {1024, 768, 60, D3DFMT_X8R8G8B8};
    // Empty by default, so an adapter reports no modes until a test adds some. The position in the
    // vector is the mode number.
    std::vector<D3DDISPLAYMODE> Modes;
    // Device types present, with their caps (HAL first, then REF).
    std::map<D3DDEVTYPE, D3DCAPS8> Caps;
    // Formats CheckDeviceType refuses (as display format), per device type.
    std::set<std::pair<D3DDEVTYPE, D3DFORMAT>> RefusedFormats;
    // Depth formats CheckDeviceFormat and CheckDepthStencilMatch accept.
    std::set<D3DFORMAT> DepthFormats = {D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D32};
    // The only set CheckDepthStencilMatch consults. A format can thus pass CheckDeviceFormat and
    // still be refused when matched with a render target.
    std::set<D3DFORMAT> DepthMatchRefused;
    // Multisample types supported (full screen / windowed).
    std::set<int> FullScreenSamples, WindowedSamples;
    // Render-target texture formats refused.
    std::set<D3DFORMAT> RenderTargetRefused;
};

// Caps of a capable device: hardware T&L, pure device, vs/ps 1.1, windowed.
D3DCAPS8 FakeCaps();

// The entry point of the fake. A test fills in the adapters, passes the object to the code under
// test, then looks at the devices made and the flags they were requested with.
class FakeD3D : public IDirect3D8 {
public:
    // The index is the adapter number. It starts empty, so at least one adapter has to be added
    // before a query can succeed.
    std::vector<FakeAdapter> m_Adapters;
    // Devices made by CreateDevice, newest last (kept after their release).
    std::vector<std::unique_ptr<FakeDevice>> m_Devices;
    std::vector<DWORD> m_CreateFlags;  // behaviour flags of every CreateDevice call
    // Counts down by one with each refused call; at zero, creation succeeds again.
    int m_nCreateFailures = 0;          // the next n CreateDevice calls fail
    // The result returned for those refused calls; change it to test how another error is handled.
    HRESULT m_hrCreateFailure = D3DERR_NOTAVAILABLE;
    ULONG m_nRef = 1;
    bool m_bReleased = false;
    // The most recently created device, or null before the first. The pointer is not counted and
    // is valid while this object keeps the device.
    FakeDevice* Device() { return m_Devices.empty() ? nullptr : m_Devices.back().get(); }

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++m_nRef; }
    // Never deletes the object, so it may live on the stack or in a fixture, and m_bReleased can
    // be read after the last release.
    ULONG Release() override
    {
        if (--m_nRef == 0)
            m_bReleased = true;
        return m_nRef;
    }
    UINT GetAdapterCount() override { return static_cast<UINT>(m_Adapters.size()); }
    HRESULT GetAdapterIdentifier(UINT Adapter, DWORD Flags, D3DADAPTER_IDENTIFIER8* pIdentifier) override;
    UINT GetAdapterModeCount(UINT Adapter) override;
    HRESULT EnumAdapterModes(UINT Adapter, UINT Mode, D3DDISPLAYMODE* pMode) override;
    HRESULT GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* pMode) override;
    HRESULT CheckDeviceType(UINT Adapter, D3DDEVTYPE CheckType, D3DFORMAT DisplayFormat, D3DFORMAT BackBufferFormat,
                            BOOL Windowed) override;
    HRESULT CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat, DWORD Usage,
                              D3DRESOURCETYPE RType, D3DFORMAT CheckFormat) override;
    HRESULT CheckDeviceMultiSampleType(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT SurfaceFormat, BOOL Windowed,
                                       D3DMULTISAMPLE_TYPE MultiSampleType) override;
    HRESULT CheckDepthStencilMatch(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
                                   D3DFORMAT RenderTargetFormat, D3DFORMAT DepthStencilFormat) override;
    HRESULT GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS8* pCaps) override;
    HMONITOR GetAdapterMonitor(UINT) override { return nullptr; }
    HRESULT CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow, DWORD BehaviorFlags,
                         D3DPRESENT_PARAMETERS* pPresentationParameters,
                         IDirect3DDevice8** ppReturnedDeviceInterface) override;
};

// Bytes per pixel the fake gives a format.
int FakeFormatBytes(D3DFORMAT f);
// A colour in the format's pixel layout.
DWORD FakePackColor(D3DFORMAT f, D3DCOLOR c);

}  // namespace testkit
