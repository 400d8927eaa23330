/*
 * Backs the test doubles with plain memory and a text log. FakeD3D answers capability queries from
 * its adapter tables and creates FakeDevice objects, which it keeps owning. Where a device method
 * both logs and can be made to fail, it logs first, asks Fails next and only then changes state,
 * so a refused call still shows in the log but has no other effect. Textures, vertex buffers and
 * standalone surfaces count their own references and untrack themselves on the last release; the
 * device's destructor deletes whatever is still tracked. Drawing and clearing write packed pixels
 * into the current target's byte buffer.
 */
#include "testkit/fake_d3d_device.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "render/device_manager.h"
#include "render/state_cache.h"

namespace testkit {

namespace {

// The attribute has the compiler check the arguments against the format string. It sits on a
// separate declaration because GCC rejects it in this position on a function definition.
std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char* format, ...)
{
    // vsnprintf cuts longer text to 255 characters and still terminates it, so an oversized log
    // entry is shortened rather than written past the buffer.
    char buf[256];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof(buf), format, ap);
    va_end(ap);
    return buf;
}

}  // namespace

// The result fixes a surface's buffer size and pitch when it is built. Formats not listed count as
// two bytes, which fits R5G6B5 or D16; a further 32-bit format needs its own case before surfaces
// use it.
int FakeFormatBytes(D3DFORMAT f)
{
    switch (f) {
    case D3DFMT_R8G8B8: return 3;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4: return 4;
    default: return 2;
    }
}

// Keeps the top bits of each 8-bit channel and shifts them into place. 0xFF804020 in R5G6B5 gives
// 16 << 11 | 16 << 5 | 4 = 0x8204, and in A4R4G4B4 it gives 0xF842.
DWORD FakePackColor(D3DFORMAT f, D3DCOLOR c)
{
    const DWORD a = c >> 24, r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
    switch (f) {
    case D3DFMT_R5G6B5: return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    case D3DFMT_X1R5G5B5:
    // Both 15-bit layouts take the top bit from alpha, so it is set from alpha 128 upwards:
    // 0xFF804020 becomes 0xC104, and with alpha 0 it becomes 0x4104.
    case D3DFMT_A1R5G5B5: return ((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case D3DFMT_A4R4G4B4: return ((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
    // 32-bit colour formats already have the D3DCOLOR layout. For R8G8B8 the alpha byte is dropped
    // later, when SetPixel stores only three bytes.
    default: return c;
    }
}

D3DCAPS8 FakeCaps()
{
    D3DCAPS8 c;
    // Clearing first makes every capability that is not set below read as absent or zero.
    std::memset(&c, 0, sizeof(c));
    c.DeviceType = D3DDEVTYPE_HAL;
    c.Caps2 = D3DCAPS2_CANRENDERWINDOWED;
    c.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE;
    // Point and linear filters only; no anisotropic bit is given, in line with the MaxAnisotropy
    // of 1.
    c.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                          D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR;
    c.MaxAnisotropy = 1;
    c.MaxPrimitiveCount = 0xFFFFF;
    c.MaxVertexIndex = 0xFFFFF;
    c.VertexShaderVersion = D3DVS_VERSION(1, 1);
    c.MaxVertexShaderConst = 96;
    c.PixelShaderVersion = D3DPS_VERSION(1, 1);
    // CreateTexture enforces the same limit with its own literal 4096, not by reading these caps,
    // so the two have to be changed together.
    c.MaxTextureWidth = c.MaxTextureHeight = 4096;
    return c;
}

// ---- surfaces ----

FakeSurface::FakeSurface(FakeDevice* pDevice, IUnknown* pContainer, UINT w, UINT h, D3DFORMAT f, DWORD usage,
                         D3DPOOL pool)
    : m_pDevice(pDevice), m_pContainer(pContainer), m_w(w), m_h(h), m_f(f), m_usage(usage), m_pool(pool),
      m_bpp(FakeFormatBytes(f)), m_bits(static_cast<size_t>(w) * h * m_bpp)
{
}

// A texture level has no life of its own: its references are added to the texture, and the level's
// own m_nRef stays at 1.
ULONG FakeSurface::AddRef()
{
    if (m_pContainer)
        return m_pContainer->AddRef();
    return ++m_nRef;
}

ULONG FakeSurface::Release()
{
    // This may drop the texture's last reference, which deletes the texture and this level with
    // it. Nothing may touch a member after the call.
    if (m_pContainer)
        return m_pContainer->Release();
    // The count is copied to a local because the object may be gone by the time it is returned.
    const ULONG n = --m_nRef;
    // Surfaces of the device itself (back buffer, automatic depth) stay.
    if (n == 0 && this != m_pDevice->m_pBackBuffer && this != m_pDevice->m_pAutoDepth) {
        // Untracking must come before the delete, or the device's destructor would find the
        // pointer in its live set and delete it again.
        m_pDevice->Untrack(this);
        delete this;
    }
    return n;
}

HRESULT FakeSurface::GetDevice(IDirect3DDevice8** ppDevice)
{
    *ppDevice = m_pDevice;
    // The caller receives a counted pointer, as COM getters do, and has to release it.
    m_pDevice->AddRef();
    return D3D_OK;
}

HRESULT FakeSurface::GetDesc(D3DSURFACE_DESC* pDesc)
{
    std::memset(pDesc, 0, sizeof(*pDesc));
    pDesc->Format = m_f;
    pDesc->Type = D3DRTYPE_SURFACE;
    pDesc->Usage = m_usage;
    pDesc->Pool = m_pool;
    // Size is the real length of the pixel buffer: 64 by 32 at two bytes gives 4096.
    pDesc->Size = static_cast<UINT>(m_bits.size());
    pDesc->Width = m_w;
    pDesc->Height = m_h;
    return D3D_OK;
}

// Texture locks arrive here too, so one "LockRect" failure entry covers both surfaces and texture
// levels. The forced failure is checked before the lock flag changes, which leaves a refused
// surface unlocked.
HRESULT FakeSurface::LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD)
{
    HRESULT hr;
    if (m_pDevice->Fails("LockRect", &hr))
        return hr;
    // One lock at a time: a second one without an unlock is refused and leaves the first in force.
    if (m_bLocked)
        return D3DERR_INVALIDCALL;
    m_bLocked = true;
    // Rows are packed without padding. Pixel and SetPixel compute addresses on the same basis, so
    // the pitch cannot be changed here alone.
    pLockedRect->Pitch = static_cast<INT>(m_w * m_bpp);
    // Offset of the rectangle's top left corner; its right and bottom edges are not used. On a
    // surface 64 wide at four bytes, left 3 and top 2 give 2 * 64 * 4 + 3 * 4 = 524.
    size_t off = 0;
    if (pRect)
        off = static_cast<size_t>(pRect->top) * m_w * m_bpp + static_cast<size_t>(pRect->left) * m_bpp;
    pLockedRect->pBits = m_bits.data() + off;
    return D3D_OK;
}

HRESULT FakeSurface::UnlockRect()
{
    // An unlock without a lock is reported as an error, so unbalanced pairs show up in the result.
    if (!m_bLocked)
        return D3DERR_INVALIDCALL;
    m_bLocked = false;
    return D3D_OK;
}

// Returns the stored value in the surface's own format, not as a D3DCOLOR. The coordinates must
// lie inside the surface.
DWORD FakeSurface::Pixel(UINT x, UINT y) const
{
    // Starting from zero leaves the upper bytes clear when the format fills only two or three of
    // the four.
    DWORD v = 0;
    std::memcpy(&v, m_bits.data() + (static_cast<size_t>(y) * m_w + x) * m_bpp, m_bpp);
    return v;
}

// Stores the low m_bpp bytes of v, which must already be packed for this format, for example by
// FakePackColor. The coordinates must be in range.
void FakeSurface::SetPixel(UINT x, UINT y, DWORD v)
{
    std::memcpy(m_bits.data() + (static_cast<size_t>(y) * m_w + x) * m_bpp, &v, m_bpp);
}

// Expects a packed value; Clear and DrawPrimitiveUP convert their colour to the target's format
// before calling this.
void FakeSurface::Fill(DWORD v)
{
    for (UINT y = 0; y < m_h; ++y)
        for (UINT x = 0; x < m_w; ++x)
            SetPixel(x, y, v);
}

// ---- textures ----

FakeTexture::FakeTexture(FakeDevice* pDevice, UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT f, D3DPOOL pool)
    : m_pDevice(pDevice)
{
    // Zero asks for the full mipmap chain: the larger side is halved down to 1. For 256 by 64 the
    // loop runs eight times, giving nine levels.
    if (levels == 0) {
        levels = 1;
        for (UINT s = w > h ? w : h; s > 1; s /= 2)
            ++levels;
    }
    for (UINT i = 0; i < levels; ++i) {
        // Passing this as the container is what routes a level's AddRef and Release to the
        // texture.
        m_levels.push_back(std::make_unique<FakeSurface>(pDevice, this, w, h, f, usage, pool));
        // Each side halves on its own and stops at 1, so 8 by 2 continues as 4 by 1, 2 by 1 and 1
        // by 1.
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
}

// The levels are destroyed with m_levels and never pass through their own Release; they are not
// tracked by the device either.
FakeTexture::~FakeTexture() = default;

ULONG FakeTexture::Release()
{
    const ULONG n = --m_nRef;
    if (n == 0) {
        // Logged under a name that is not a Direct3D method, with the address, so a test can place
        // the release among the other calls. Vertex buffers and surfaces leave no such entry.
        m_pDevice->Record(Fmt("ReleaseTexture %p", static_cast<void*>(this)));
        m_pDevice->Untrack(this);
        delete this;
    }
    return n;
}

HRESULT FakeTexture::GetDevice(IDirect3DDevice8** ppDevice)
{
    *ppDevice = m_pDevice;
    m_pDevice->AddRef();
    return D3D_OK;
}

HRESULT FakeTexture::GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc)
{
    if (Level >= m_levels.size())
        return D3DERR_INVALIDCALL;
    return m_levels[Level]->GetDesc(pDesc);
}

HRESULT FakeTexture::GetSurfaceLevel(UINT Level, IDirect3DSurface8** ppSurfaceLevel)
{
    if (Level >= m_levels.size())
        return D3DERR_INVALIDCALL;
    // The reference goes to the texture because the level's Release will be forwarded there. It
    // keeps the level's memory alive while the caller holds the pointer.
    AddRef();
    *ppSurfaceLevel = m_levels[Level].get();
    return D3D_OK;
}

HRESULT FakeTexture::LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags)
{
    if (Level >= m_levels.size())
        return D3DERR_INVALIDCALL;
    // The lock flag lives in the level, so different levels can be locked at the same time.
    return m_levels[Level]->LockRect(pLockedRect, pRect, Flags);
}

HRESULT FakeTexture::UnlockRect(UINT Level)
{
    if (Level >= m_levels.size())
        return D3DERR_INVALIDCALL;
    return m_levels[Level]->UnlockRect();
}

// ---- vertex buffers ----

FakeVertexBuffer::FakeVertexBuffer(FakeDevice* pDevice, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : m_pDevice(pDevice), m_data(length), m_usage(usage), m_fvf(fvf), m_pool(pool)
{
}

FakeVertexBuffer::~FakeVertexBuffer() = default;

// Leaves the device's live set before deleting itself, as textures and standalone surfaces do.
ULONG FakeVertexBuffer::Release()
{
    const ULONG n = --m_nRef;
    if (n == 0) {
        m_pDevice->Untrack(this);
        delete this;
    }
    return n;
}

HRESULT FakeVertexBuffer::GetDevice(IDirect3DDevice8** ppDevice)
{
    *ppDevice = m_pDevice;
    m_pDevice->AddRef();
    return D3D_OK;
}

// OffsetToLock is in bytes and must lie within the buffer. Size and flags are ignored and no lock
// state is kept, so nested locks succeed; a "VertexBufferLock" entry makes it fail.
HRESULT FakeVertexBuffer::Lock(UINT OffsetToLock, UINT, BYTE** ppbData, DWORD)
{
    HRESULT hr;
    if (m_pDevice->Fails("VertexBufferLock", &hr))
        return hr;
    *ppbData = m_data.data() + OffsetToLock;
    return D3D_OK;
}

HRESULT FakeVertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* pDesc)
{
    std::memset(pDesc, 0, sizeof(*pDesc));
    pDesc->Format = D3DFMT_VERTEXDATA;
    pDesc->Type = D3DRTYPE_VERTEXBUFFER;
    pDesc->Usage = m_usage;
    pDesc->Pool = m_pool;
    pDesc->Size = static_cast<UINT>(m_data.size());
    pDesc->FVF = m_fvf;
    return D3D_OK;
}

// ---- device ----

FakeDevice::FakeDevice(const D3DPRESENT_PARAMETERS* pParams, DWORD dwBehavior)
    : m_Params(*pParams), m_dwBehavior(dwBehavior), m_Caps(FakeCaps())
{
    // Zero fields get defaults here, X8R8G8B8 and 640 by 480, but m_Params keeps the zeros. The
    // effective size is to be read from the back buffer.
    const D3DFORMAT f = m_Params.BackBufferFormat ? m_Params.BackBufferFormat : D3DFMT_X8R8G8B8;
    const UINT w = m_Params.BackBufferWidth ? m_Params.BackBufferWidth : 640;
    const UINT h = m_Params.BackBufferHeight ? m_Params.BackBufferHeight : 480;
    // Made without Track, so the back buffer and automatic depth buffer do not count in m_nLive
    // and cannot look like leaks.
    m_pBackBuffer = new FakeSurface(this, nullptr, w, h, f, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
    m_pAutoDepth = m_Params.EnableAutoDepthStencil
                       ? new FakeSurface(this, nullptr, w, h, m_Params.AutoDepthStencilFormat, D3DUSAGE_DEPTHSTENCIL,
                                         D3DPOOL_DEFAULT)
                       : nullptr;
    // Drawing starts on the device's own surfaces. Both pointers are borrowed and take no
    // reference.
    m_pTarget = m_pBackBuffer;
    m_pDepth = m_pAutoDepth;
}

FakeDevice::~FakeDevice()
{
    // Nothing keeps drawing on a device that is gone: a later test would
    // otherwise reach it through the state cache or the global device.
    if (GetStateCacheDevice() == this)
        UnbindDeviceStateCache();
    if (g_pd3dDevice == this)
        g_pd3dDevice = nullptr;
    // Whatever the code under test leaked goes with the device.
    for (IUnknown* p : std::set<IUnknown*>(m_LiveSet)) {
        // Deletes through the concrete type and regardless of the reference count. A new kind of
        // tracked resource needs its own branch here, or it would stay allocated.
        if (auto* t = dynamic_cast<FakeTexture*>(p))
            delete t;
        else if (auto* s = dynamic_cast<FakeSurface*>(p))
            delete s;
        else if (auto* b = dynamic_cast<FakeVertexBuffer*>(p))
            delete b;
    }
    // These two are never in the live set, so this is the one place that frees them; deleting a
    // null depth buffer does nothing.
    delete m_pBackBuffer;
    delete m_pAutoDepth;
}

// The prefix has to end at a word boundary: "SetTexture" does not count "SetTextureStageState 0 1
// 2", and "SetRenderState 2" matches "SetRenderState 2 1" but not "SetRenderState 27 1". A prefix
// that ends in a space already marks its own boundary. It must not be empty, since its last
// character is read.
int FakeDevice::Count(const std::string& prefix) const
{
    int n = 0;
    for (const auto& c : m_Calls)
        if (c.compare(0, prefix.size(), prefix) == 0 &&
            (c.size() == prefix.size() || c[prefix.size()] == ' ' || prefix.back() == ' '))
            ++n;
    return n;
}

// A second call for the same method replaces the earlier result and count. The name has to match
// the string the method passes to Fails; any other name has no effect.
void FakeDevice::FailMethod(const std::string& method, HRESULT hr, int nTimes) { m_Fail[method] = {hr, nTimes}; }

// Writes *phr only when it returns true, so callers may read it only in that case.
bool FakeDevice::Fails(const char* method, HRESULT* phr)
{
    auto it = m_Fail.find(method);
    if (it == m_Fail.end())
        return false;
    *phr = it->second.first;
    // With a count of 2 the first call lowers it to 1, the second lowers it to 0 and erases the
    // entry, and the third succeeds. A count of zero or less is never lowered, so the method keeps
    // failing.
    if (it->second.second > 0 && --it->second.second == 0)
        m_Fail.erase(it);
    return true;
}

void FakeDevice::Track(IUnknown* p)
{
    m_LiveSet.insert(p);
    ++m_nLive;
}

void FakeDevice::Untrack(IUnknown* p)
{
    // The counter drops only if the pointer was really in the set, which keeps m_nLive equal to
    // the set's size.
    if (m_LiveSet.erase(p))
        --m_nLive;
}

// Reaching zero does not delete the device: CreateDevice leaves ownership with FakeD3D, so a test
// can still read the log and the live count afterwards. Releases that leave references are not
// logged.
ULONG FakeDevice::Release()
{
    const ULONG n = --m_nRef;
    if (n == 0) {
        Record("Release");
        m_bReleased = true;
    }
    return n;
}

HRESULT FakeDevice::TestCooperativeLevel()
{
    Record("TestCooperativeLevel");
    // A test sets this result to play a lost device; it does not change how the other methods
    // behave.
    return m_hrCooperative;
}

HRESULT FakeDevice::GetDeviceCaps(D3DCAPS8* pCaps)
{
    *pCaps = m_Caps;
    return D3D_OK;
}

// The new parameters are ignored: m_Params, the back buffer and the tracked resources stay as they
// were.
HRESULT FakeDevice::Reset(D3DPRESENT_PARAMETERS*)
{
    Record("Reset");
    return D3D_OK;
}

HRESULT FakeDevice::Present(const RECT*, const RECT*, HWND, const RGNDATA*)
{
    Record("Present");
    return D3D_OK;
}

// The index and type are ignored, so every request gets the same surface. The call is not logged,
// but it can be made to fail.
HRESULT FakeDevice::GetBackBuffer(UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface8** ppBackBuffer)
{
    HRESULT hr;
    if (Fails("GetBackBuffer", &hr))
        return hr;
    m_pBackBuffer->AddRef();
    *ppBackBuffer = m_pBackBuffer;
    return D3D_OK;
}

HRESULT FakeDevice::CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                  IDirect3DTexture8** ppTexture)
{
    // Arguments are logged as the caller gave them, so a request for a full chain shows 0 levels
    // rather than the number built.
    Record(Fmt("CreateTexture %u %u %u %u %u %u", Width, Height, Levels, static_cast<unsigned>(Usage),
               static_cast<unsigned>(Format), static_cast<unsigned>(Pool)));
    HRESULT hr;
    if (Fails("CreateTexture", &hr))
        return hr;
    // Checked after the forced failure, so an entry with a count is used up even by a request that
    // is invalid anyway.
    if (Width == 0 || Height == 0 || Width > 4096 || Height > 4096)
        return D3DERR_INVALIDCALL;
    auto* p = new FakeTexture(this, Width, Height, Levels, Usage, Format, Pool);
    // Tracked only once it exists, so failed creations never count as live. The object starts with
    // one reference, which belongs to the caller.
    Track(p);
    *ppTexture = p;
    return D3D_OK;
}

HRESULT FakeDevice::CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                                       IDirect3DVertexBuffer8** ppVertexBuffer)
{
    Record(Fmt("CreateVertexBuffer %u %u %u %u", Length, static_cast<unsigned>(Usage), static_cast<unsigned>(FVF),
               static_cast<unsigned>(Pool)));
    HRESULT hr;
    if (Fails("CreateVertexBuffer", &hr))
        return hr;
    auto* p = new FakeVertexBuffer(this, Length, Usage, FVF, Pool);
    Track(p);
    *ppVertexBuffer = p;
    return D3D_OK;
}

HRESULT FakeDevice::CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE,
                                              IDirect3DSurface8** ppSurface)
{
    Record(Fmt("CreateDepthStencilSurface %u %u %u", Width, Height, static_cast<unsigned>(Format)));
    HRESULT hr;
    if (Fails("CreateDepthStencilSurface", &hr))
        return hr;
    // With no container the surface counts its own references and deletes itself on the last
    // release.
    auto* p = new FakeSurface(this, nullptr, Width, Height, Format, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT);
    Track(p);
    *ppSurface = p;
    return D3D_OK;
}

HRESULT FakeDevice::CreateImageSurface(UINT Width, UINT Height, D3DFORMAT Format, IDirect3DSurface8** ppSurface)
{
    Record(Fmt("CreateImageSurface %u %u %u", Width, Height, static_cast<unsigned>(Format)));
    HRESULT hr;
    if (Fails("CreateImageSurface", &hr))
        return hr;
    // An image surface differs from a depth surface only in its usage and its system memory pool;
    // both use the same pixel storage.
    auto* p = new FakeSurface(this, nullptr, Width, Height, Format, 0, D3DPOOL_SYSTEMMEM);
    Track(p);
    *ppSurface = p;
    return D3D_OK;
}

// Copies pixel by pixel without converting. Both surfaces must come from this fake, and source
// rectangles must lie inside the source, since only the destination's right and bottom limits are
// checked.
HRESULT FakeDevice::CopyRects(IDirect3DSurface8* pSrc, const RECT* pRects, UINT cRects, IDirect3DSurface8* pDst,
                              const POINT* pPoints)
{
    Record("CopyRects");
    HRESULT hr;
    if (Fails("CopyRects", &hr))
        return hr;
    auto* s = static_cast<FakeSurface*>(pSrc);
    auto* d = static_cast<FakeSurface*>(pDst);
    if (s->Format() != d->Format())
        return D3DERR_INVALIDCALL;
    // Used when cRects is zero, which means the whole source surface.
    const RECT whole = {0, 0, static_cast<LONG>(s->Width()), static_cast<LONG>(s->Height())};
    const POINT origin = {0, 0};
    const UINT n = cRects ? cRects : 1;
    for (UINT i = 0; i < n; ++i) {
        const RECT& r = cRects ? pRects[i] : whole;
        // Without points a rectangle keeps its own position: {8, 8, 16, 16} lands at 8, 8. The
        // whole-surface copy goes to the origin unless a point is given.
        const POINT& p = pPoints ? pPoints[i] : (cRects ? POINT{r.left, r.top} : origin);
        // Checked per rectangle just before it is copied, so earlier rectangles stay copied when a
        // later one is refused.
        if (r.right - r.left + p.x > static_cast<LONG>(d->Width()) ||
            r.bottom - r.top + p.y > static_cast<LONG>(d->Height()))
            return D3DERR_INVALIDCALL;
        // With rectangle {8, 8, 16, 16} and point {0, 0}, source pixel (9, 10) is written to (1,
        // 2).
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x)
                d->SetPixel(p.x + x - r.left, p.y + y - r.top, s->Pixel(x, y));
    }
    return D3D_OK;
}

HRESULT FakeDevice::SetRenderTarget(IDirect3DSurface8* pRenderTarget, IDirect3DSurface8* pNewZStencil)
{
    Record(Fmt("SetRenderTarget %p %p", static_cast<void*>(pRenderTarget), static_cast<void*>(pNewZStencil)));
    HRESULT hr;
    if (Fails("SetRenderTarget", &hr))
        return hr;
    // A null target keeps the current one, while the depth surface is replaced every time and null
    // detaches it. Neither pointer takes a reference, so the surfaces must outlive their use as
    // targets.
    if (pRenderTarget)
        m_pTarget = pRenderTarget;
    m_pDepth = pNewZStencil;
    return D3D_OK;
}

HRESULT FakeDevice::GetRenderTarget(IDirect3DSurface8** ppRenderTarget)
{
    // If the target is a texture level, this reference lands on its texture, as will the caller's
    // Release.
    m_pTarget->AddRef();
    *ppRenderTarget = m_pTarget;
    return D3D_OK;
}

HRESULT FakeDevice::GetDepthStencilSurface(IDirect3DSurface8** ppZStencilSurface)
{
    HRESULT hr;
    // Fails runs first, so a counted entry is used up even without a depth buffer. In that case
    // the answer is D3DERR_NOTFOUND; hr is read only when Fails has set it.
    if (Fails("GetDepthStencilSurface", &hr) || !m_pAutoDepth)
        return m_pAutoDepth ? hr : D3DERR_NOTFOUND;
    m_pAutoDepth->AddRef();
    *ppZStencilSurface = m_pAutoDepth;
    return D3D_OK;
}

HRESULT FakeDevice::BeginScene()
{
    Record("BeginScene");
    HRESULT hr;
    if (Fails("BeginScene", &hr))
        return hr;
    return D3D_OK;
}

HRESULT FakeDevice::EndScene()
{
    Record("EndScene");
    return D3D_OK;
}

// Rectangles and stencil are ignored and Z is only logged. An entry reads like "Clear 3 ff000000
// 1": flags in decimal, colour in hex, then depth.
HRESULT FakeDevice::Clear(DWORD, const D3DRECT*, DWORD Flags, D3DCOLOR Color, float Z, DWORD)
{
    Record(Fmt("Clear %u %08x %g", static_cast<unsigned>(Flags), static_cast<unsigned>(Color), Z));
    HRESULT hr;
    if (Fails("Clear", &hr))
        return hr;
    // Only the colour buffer is painted, and all of it. Clearing depth alone leaves no trace but
    // the log entry.
    if (Flags & D3DCLEAR_TARGET) {
        auto* t = static_cast<FakeSurface*>(m_pTarget);
        t->Fill(FakePackColor(t->Format(), Color));
    }
    return D3D_OK;
}

HRESULT FakeDevice::SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX*)
{
    // Only the kind of transform is kept; the matrix is neither logged nor stored.
    Record(Fmt("SetTransform %u", static_cast<unsigned>(State)));
    return D3D_OK;
}

HRESULT FakeDevice::SetViewport(const D3DVIEWPORT8* pViewport)
{
    Record(Fmt("SetViewport %u %u %u %u", static_cast<unsigned>(pViewport->X), static_cast<unsigned>(pViewport->Y),
               static_cast<unsigned>(pViewport->Width), static_cast<unsigned>(pViewport->Height)));
    HRESULT hr;
    if (Fails("SetViewport", &hr))
        return hr;
    // Stored only on success, so after a forced failure GetViewport still returns the previous
    // viewport.
    m_Viewport = *pViewport;
    return D3D_OK;
}

HRESULT FakeDevice::GetViewport(D3DVIEWPORT8* pViewport)
{
    *pViewport = m_Viewport;
    return D3D_OK;
}

HRESULT FakeDevice::SetMaterial(const D3DMATERIAL8*)
{
    Record("SetMaterial");
    return D3D_OK;
}

HRESULT FakeDevice::SetLight(DWORD Index, const D3DLIGHT8* pLight)
{
    // Reads the light's type, so pLight must not be null; the rest of the light is not logged.
    Record(Fmt("SetLight %u %u", static_cast<unsigned>(Index), static_cast<unsigned>(pLight->Type)));
    return D3D_OK;
}

HRESULT FakeDevice::LightEnable(DWORD Index, BOOL Enable)
{
    Record(Fmt("LightEnable %u %d", static_cast<unsigned>(Index), Enable));
    return D3D_OK;
}

HRESULT FakeDevice::SetRenderState(D3DRENDERSTATETYPE State, DWORD Value)
{
    // Repeated values are logged as well, so Count shows how many calls really reached the device.
    Record(Fmt("SetRenderState %u %u", static_cast<unsigned>(State), static_cast<unsigned>(Value)));
    return D3D_OK;
}

HRESULT FakeDevice::SetTexture(DWORD Stage, IDirect3DBaseTexture8* pTexture)
{
    Record(Fmt("SetTexture %u %p", static_cast<unsigned>(Stage), static_cast<void*>(pTexture)));
    // Higher stages are logged but not remembered. The stored pointer takes no reference, so it
    // does not keep the texture alive.
    if (Stage < 8)
        m_pTextures[Stage] = pTexture;
    return D3D_OK;
}

HRESULT FakeDevice::SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value)
{
    Record(Fmt("SetTextureStageState %u %u %u", static_cast<unsigned>(Stage), static_cast<unsigned>(Type),
               static_cast<unsigned>(Value)));
    return D3D_OK;
}

HRESULT FakeDevice::DrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT)
{
    Record("DrawPrimitive");
    return D3D_OK;
}

HRESULT FakeDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE, UINT, UINT, UINT, UINT)
{
    Record("DrawIndexedPrimitive");
    return D3D_OK;
}

HRESULT FakeDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount, const void* pData,
                                    UINT Stride)
{
    Record(Fmt("DrawPrimitiveUP %u %u %u", static_cast<unsigned>(PrimitiveType), PrimitiveCount, Stride));
    HRESULT hr;
    if (Fails("DrawPrimitiveUP", &hr))
        return hr;
    // A pre-transformed plain-colour quad (x, y, z, rhw, colour) paints the
    // whole target with its first vertex's colour.
    if (Stride == 20 && pData) {
        DWORD c;
        // The colour follows four 4-byte floats, hence offset 16. memcpy avoids assuming that the
        // caller's data is aligned. The vertices are recognised by their stride alone; the current
        // vertex shader is not consulted.
        std::memcpy(&c, static_cast<const BYTE*>(pData) + 16, 4);
        // Lets a test simulate a draw whose result differs from what was asked for; the log entry
        // stays the same.
        if (m_bOverrideDrawColor)
            c = m_DrawColor;
        auto* t = static_cast<FakeSurface*>(m_pTarget);
        t->Fill(FakePackColor(t->Format(), c));
    }
    return D3D_OK;
}

HRESULT FakeDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE, UINT, UINT, UINT, const void*, D3DFORMAT, const void*,
                                           UINT)
{
    Record("DrawIndexedPrimitiveUP");
    return D3D_OK;
}

HRESULT FakeDevice::CreateVertexShader(const DWORD*, const DWORD*, DWORD* pHandle, DWORD Usage)
{
    // Handles come from a running number: 1 gives handle 3, 2 gives 5. A forced failure uses up no
    // number.
    Record(Fmt("CreateVertexShader %u", static_cast<unsigned>(Usage)));
    HRESULT hr;
    if (Fails("CreateVertexShader", &hr))
        return hr;
    *pHandle = m_dwNextShader++ * 2 + 1;  // odd: never an FVF code
    return D3D_OK;
}

HRESULT FakeDevice::SetVertexShader(DWORD Handle)
{
    Record(Fmt("SetVertexShader %u", static_cast<unsigned>(Handle)));
    return D3D_OK;
}

HRESULT FakeDevice::DeleteVertexShader(DWORD Handle)
{
    Record(Fmt("DeleteVertexShader %u", static_cast<unsigned>(Handle)));
    return D3D_OK;
}

HRESULT FakeDevice::SetVertexShaderConstant(DWORD Register, const void*, DWORD ConstantCount)
{
    // Logs the first register and the number of constants, not their values.
    Record(Fmt("SetVertexShaderConstant %u %u", static_cast<unsigned>(Register), static_cast<unsigned>(ConstantCount)));
    return D3D_OK;
}

HRESULT FakeDevice::SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer8* pStreamData, UINT Stride)
{
    Record(Fmt("SetStreamSource %u %p %u", StreamNumber, static_cast<void*>(pStreamData), Stride));
    return D3D_OK;
}

HRESULT FakeDevice::SetIndices(IDirect3DIndexBuffer8* pIndexData, UINT BaseVertexIndex)
{
    Record(Fmt("SetIndices %p %u", static_cast<void*>(pIndexData), BaseVertexIndex));
    return D3D_OK;
}

// Draws on the same counter as CreateVertexShader, so a pixel shader and a vertex shader of one
// device never share a handle.
HRESULT FakeDevice::CreatePixelShader(const DWORD*, DWORD* pHandle)
{
    Record("CreatePixelShader");
    HRESULT hr;
    if (Fails("CreatePixelShader", &hr))
        return hr;
    *pHandle = m_dwNextShader++ * 2 + 1;
    return D3D_OK;
}

HRESULT FakeDevice::SetPixelShader(DWORD Handle)
{
    Record(Fmt("SetPixelShader %u", static_cast<unsigned>(Handle)));
    return D3D_OK;
}

HRESULT FakeDevice::DeletePixelShader(DWORD Handle)
{
    Record(Fmt("DeletePixelShader %u", static_cast<unsigned>(Handle)));
    return D3D_OK;
}

HRESULT FakeDevice::SetPixelShaderConstant(DWORD Register, const void*, DWORD ConstantCount)
{
    Record(Fmt("SetPixelShaderConstant %u %u", static_cast<unsigned>(Register), static_cast<unsigned>(ConstantCount)));
    return D3D_OK;
}

// ---- Direct3D object ----

HRESULT FakeD3D::GetAdapterIdentifier(UINT Adapter, DWORD, D3DADAPTER_IDENTIFIER8* pIdentifier)
{
    if (Adapter >= m_Adapters.size())
        return D3DERR_INVALIDCALL;
    std::memset(pIdentifier, 0, sizeof(*pIdentifier));
    // snprintf shortens a long description to fit the fixed field and always terminates it.
    std::snprintf(pIdentifier->Description, sizeof(pIdentifier->Description), "%s", m_Adapters[Adapter].pszDescription);
    pIdentifier->DeviceId = m_Adapters[Adapter].dwDeviceId;
    pIdentifier->VendorId = m_Adapters[Adapter].dwVendorId;
    // The field after the ids, which the settings must never receive.
    pIdentifier->SubSysId = 0xDEADBEEF;
    return D3D_OK;
}

UINT FakeD3D::GetAdapterModeCount(UINT Adapter)
{
    // The return type has no room for an error code, so an unknown adapter simply has no modes.
    return Adapter < m_Adapters.size() ? static_cast<UINT>(m_Adapters[Adapter].Modes.size()) : 0;
}

HRESULT FakeD3D::EnumAdapterModes(UINT Adapter, UINT Mode, D3DDISPLAYMODE* pMode)
{
    if (Adapter >= m_Adapters.size() || Mode >= m_Adapters[Adapter].Modes.size())
        return D3DERR_INVALIDCALL;
    *pMode = m_Adapters[Adapter].Modes[Mode];
    return D3D_OK;
}

HRESULT FakeD3D::GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* pMode)
{
    if (Adapter >= m_Adapters.size())
        return D3DERR_INVALIDCALL;
    *pMode = m_Adapters[Adapter].Desktop;
    return D3D_OK;
}

HRESULT FakeD3D::CheckDeviceType(UINT Adapter, D3DDEVTYPE CheckType, D3DFORMAT DisplayFormat, D3DFORMAT, BOOL)
{
    if (Adapter >= m_Adapters.size())
        return D3DERR_INVALIDCALL;
    const FakeAdapter& a = m_Adapters[Adapter];
    // A device type without a Caps entry counts as not present. Refusals apply to the pair of type
    // and display format, so HAL may refuse a format that REF accepts.
    if (!a.Caps.count(CheckType) || a.RefusedFormats.count({CheckType, DisplayFormat}))
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

HRESULT FakeD3D::CheckDeviceFormat(UINT Adapter, D3DDEVTYPE, D3DFORMAT, DWORD Usage, D3DRESOURCETYPE,
                                   D3DFORMAT CheckFormat)
{
    if (Adapter >= m_Adapters.size())
        return D3DERR_INVALIDCALL;
    const FakeAdapter& a = m_Adapters[Adapter];
    // Depth usage is decided by a list of accepted formats, render targets below by a list of
    // refused ones. Any other usage is accepted for every format.
    if (Usage & D3DUSAGE_DEPTHSTENCIL)
        return a.DepthFormats.count(CheckFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (Usage & D3DUSAGE_RENDERTARGET)
        return a.RenderTargetRefused.count(CheckFormat) ? D3DERR_NOTAVAILABLE : D3D_OK;
    return D3D_OK;
}

HRESULT FakeD3D::CheckDeviceMultiSampleType(UINT Adapter, D3DDEVTYPE, D3DFORMAT, BOOL Windowed,
                                            D3DMULTISAMPLE_TYPE MultiSampleType)
{
    if (Adapter >= m_Adapters.size())
        return D3DERR_INVALIDCALL;
    // Both sets start empty, so a test has to add each sample type it wants, including the value
    // for no multisampling.
    const auto& set = Windowed ? m_Adapters[Adapter].WindowedSamples : m_Adapters[Adapter].FullScreenSamples;
    return set.count(static_cast<int>(MultiSampleType)) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT FakeD3D::CheckDepthStencilMatch(UINT Adapter, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT DepthStencilFormat)
{
    if (Adapter >= m_Adapters.size())
        return D3DERR_INVALIDCALL;
    return m_Adapters[Adapter].DepthMatchRefused.count(DepthStencilFormat) ? D3DERR_NOTAVAILABLE : D3D_OK;
}

HRESULT FakeD3D::GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS8* pCaps)
{
    if (Adapter >= m_Adapters.size())
        return D3DERR_INVALIDCALL;
    // find is used instead of operator[] so that a query does not add the device type, which would
    // make CheckDeviceType see it as present.
    auto it = m_Adapters[Adapter].Caps.find(DeviceType);
    if (it == m_Adapters[Adapter].Caps.end())
        return D3DERR_NOTAVAILABLE;
    *pCaps = it->second;
    return D3D_OK;
}

HRESULT FakeD3D::CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND, DWORD BehaviorFlags,
                              D3DPRESENT_PARAMETERS* pParams, IDirect3DDevice8** ppDevice)
{
    // Recorded before the failure check, so a test can follow the whole series of attempts when
    // the caller retries with other flags.
    m_CreateFlags.push_back(BehaviorFlags);
    // With 2 failures set, the first two calls return the error without writing *ppDevice, and the
    // third creates a device.
    if (m_nCreateFailures > 0) {
        --m_nCreateFailures;
        return m_hrCreateFailure;
    }
    auto dev = std::make_unique<FakeDevice>(pParams, BehaviorFlags);
    // The adapter index must be valid here. The device starts with FakeCaps, which the adapter's
    // own caps for this type replace if there are any.
    auto it = m_Adapters[Adapter].Caps.find(DeviceType);
    if (it != m_Adapters[Adapter].Caps.end())
        dev->m_Caps = it->second;
    *ppDevice = dev.get();
    // The raw pointer has to be taken before this move, which leaves dev empty. The caller gets
    // the device's first reference, but the memory stays owned by m_Devices.
    m_Devices.push_back(std::move(dev));
    return D3D_OK;
}

}  // namespace testkit
