// Textures, surfaces, vertex and index buffers of the Direct3D 8 device.
#include <cstdlib>
#include <cstring>

#include "d3d8_device.h"
#include "d3d8_format.h"

namespace vrn_d3d {

// Holds the pixel and vertex memory behind Direct3D 8 resources and moves it to and from OpenGL
// objects. Applications write into CPU copies through Lock calls, which mark data dirty;
// CTexture8::Upload and CBuffer8::Gl later send the dirty data to GL. Surfaces that live on the
// GPU are instead read back on lock and written again on unlock. Lifetime is shared between public
// references and device bindings in CResourceRef, and a resource goes only when both counts are
// zero. These counters total the live resources and bytes, and each change of them has to be
// matched when the memory is freed.
std::atomic<int> g_nLiveResources{0};
std::atomic<int64_t> g_nPixelBytes{0}, g_nBufferBytes{0}, g_nGlBytes{0};

// ---- pixels kept in memory ----

CPixelStore& CPixelStore::operator=(CPixelStore&& o) noexcept
{
    // Moving onto itself must not free the memory. Otherwise the block only changes hands, so the
    // byte total stays as it is once the old one is freed.
    if (this != &o) {
        Free();
        m_p = o.m_p;
        m_n = o.m_n;
        o.m_p = nullptr;
        o.m_n = 0;
    }
    return *this;
}

bool CPixelStore::Alloc(size_t n)
{
    // The old block goes first, so after a failed allocation the store is empty rather than
    // holding its former contents. A size of 0 succeeds with a null pointer.
    Free();
    if (n == 0)
        return true;
    // Fresh heap memory is not written by calloc, and what a freed store
    // gives back is used again by the next (surfaces made for one copy,
    // copies let go after their upload).
    m_p = static_cast<BYTE*>(std::calloc(n, 1));
    if (!m_p)
        return false;
    m_n = n;
    g_nPixelBytes += static_cast<int64_t>(n);
    return true;
}

bool CPixelStore::CopyFrom(const CPixelStore& o)
{
    // Alloc has set m_n to the source's size, which makes it the right length for the copy below.
    if (!Alloc(o.m_n))
        return false;
    if (m_n)
        std::memcpy(m_p, o.m_p, m_n);
    return true;
}

void CPixelStore::Free()
{
    if (!m_p)
        return;
    std::free(m_p);
    // Has to happen before m_n is cleared, or the total would never go down.
    g_nPixelBytes -= static_cast<int64_t>(m_n);
    m_p = nullptr;
    m_n = 0;
}

// Used only for the byte totals here, so it estimates what the GL storage takes and does not
// describe upload data.
UINT GlBytesPerPixel(GLint internalFormat)
{
    switch (internalFormat) {
    case GL_R8: return 1;
    case GL_RG8:
    case GL_RGB5_A1:
    case GL_RGBA4: return 2;
    default: return 4;  // RGBA8, RGB8 (padded), depth and stencil
    }
}

// ---- references ----

CResourceRef::CResourceRef(CDevice8* pDevice) : m_pDevice(pDevice)
{
    // This device reference belongs to the initial public reference; DropInitialRef or the last
    // PubRelease gives it back.
    m_pDevice->AddRef();
    ++g_nLiveResources;
}

CResourceRef::~CResourceRef() { --g_nLiveResources; }

ULONG CResourceRef::PubAddRef()
{
    std::lock_guard<CFairRecursiveMutex> lock(m_pDevice->Mutex());
    // The device is held once per resource, not once per reference. Going from 0 to 1 happens when
    // the application obtains an object again that only a binding had kept.
    if (m_nRef++ == 0)
        m_pDevice->AddRef();
    return m_nRef;
}

ULONG CResourceRef::PubRelease()
{
    // Copied to a local because Destroy may end this object, while the device is still needed
    // afterwards.
    CDevice8* d = m_pDevice;
    ULONG n;
    bool bDelete = false;
    {
        CDevice8::Guard g(d, true);
        // A release without a public reference changes nothing, so the device is not released a
        // second time.
        if (m_nRef == 0)
            return 0;
        n = --m_nRef;
        // With a binding left, the object stays without public references until BindRelease drops
        // the last one.
        if (n == 0 && m_nBind == 0)
            bDelete = true;
        if (bDelete)
            Destroy();
    }
    // Done after the guard's scope has ended: this may be the last reference to the device, and
    // the guard still uses the device when it unlocks.
    if (n == 0)
        d->Release();
    return n;
}

void CResourceRef::BindRelease()
{
    // Called with the device locked and the context current.
    if (m_nBind > 0 && --m_nBind == 0 && m_nRef == 0)
        Destroy();
}

void CResourceRef::DropInitialRef()
{
    // Gives up the creation reference without destroying anything. From here the object's life
    // depends on a binding or, for a texture level, on the texture.
    if (m_nRef == 1) {
        m_nRef = 0;
        m_pDevice->Release();
    }
}

namespace {

// How a Direct3D format is stored in GL, how its upload data is laid out, and which stored channel
// each sampled channel comes from.
struct GlFormat {
    GLint internal;
    GLenum format, type;
    GLint swizzle[4];
};

// The packed _REV types with BGRA match the Direct3D bit order, so application data can be
// uploaded unconverted. The swizzle then makes sampling agree with ReadPixel: X formats give alpha
// 1 whatever their unused bits hold, and L8 repeats red over the colours.
GlFormat GlFormatOf(D3DFORMAT fmt)
{
    switch (fmt) {
    case D3DFMT_X8R8G8B8: return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}};
    case D3DFMT_R5G6B5: return {GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}};
    case D3DFMT_X1R5G5B5:
        return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}};
    case D3DFMT_A1R5G5B5:
        return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}};
    case D3DFMT_A4R4G4B4:
        return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}};
    case D3DFMT_X4R4G4B4:
        return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}};
    case D3DFMT_L8: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_ONE}};
    // GL keeps the single channel as red, so it is sampled as alpha and the colours are forced to
    // zero.
    case D3DFMT_A8: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}};
    case D3DFMT_A8L8: return {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_GREEN}};
    default: // A8R8G8B8, and DXT decoded to it
        return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}};
    }
}

// Formats whose GL level reads back bit for bit as uploaded, so that the
// CPU copy can be let go once uploaded.
bool ReadsBackExactly(D3DFORMAT fmt)
{
    return IsSupportedColorFormat(fmt) && !IsCompressed(fmt);
}

} // namespace

// ---- surfaces ----

CSurface8::CSurface8(CDevice8* pDevice, SurfaceKind kind, UINT w, UINT h, D3DFORMAT fmt, CTexture8* pTex, UINT level,
                     bool bPublicRef)
    : m_ref(pDevice), m_kind(kind), m_w(w), m_h(h), m_fmt(fmt), m_pTex(pTex), m_level(level)
{
    m_ref.SetOwner(this);
    // The constructor ends here for a level: its pixels and its GL texture belong to the
    // CTexture8.
    if (kind == SurfaceKind::TextureLevel) {
        // Levels live inside their texture; no reference of their own.
        m_ref.DropInitialRef();
        return;
    }
    if (!bPublicRef) {
        // Made by the device itself (back buffer, automatic depth): only
        // the device's binding keeps it.
        m_ref.BindAddRef();
        m_ref.DropInitialRef();
    }
    if (kind == SurfaceKind::Image) {
        m_bits.Alloc(LevelBytes(fmt, w, h));
    } else if (kind == SurfaceKind::BackBuffer || kind == SurfaceKind::RenderTarget) {
        glGenTextures(1, &m_glTex);
        glBindTexture(GL_TEXTURE_2D, m_glTex);
        // Only level 0 exists. With GL's default limit a mipmapping filter would make the texture
        // incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        // The storage is RGBA8 whatever m_fmt is; m_fmt decides the layout an application sees
        // when it locks the surface.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0, GL_BGRA,
                     GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        m_nGlBytes = static_cast<size_t>(w) * h * GlBytesPerPixel(GL_RGBA8);
    } else if (kind == SurfaceKind::Depth) {
        glGenRenderbuffers(1, &m_glDepth);
        glBindRenderbuffer(GL_RENDERBUFFER, m_glDepth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, static_cast<GLsizei>(w),
                              static_cast<GLsizei>(h));
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        m_nGlBytes = static_cast<size_t>(w) * h * GlBytesPerPixel(GL_DEPTH24_STENCIL8);
    }
    // Still zero for image surfaces, whose memory CPixelStore counts by itself.
    g_nGlBytes += static_cast<int64_t>(m_nGlBytes);
}

CSurface8::~CSurface8()
{
    g_nGlBytes -= static_cast<int64_t>(m_nGlBytes);
    if (m_glTex)
        glDeleteTextures(1, &m_glTex);
    if (m_glDepth)
        glDeleteRenderbuffers(1, &m_glDepth);
}

HRESULT CSurface8::QueryInterface(REFIID, void** ppv)
{
    if (ppv)
        *ppv = nullptr;
    return E_NOINTERFACE;
}

// A texture level shares the count of its texture, so holding one level keeps the whole texture
// with all its levels alive.
ULONG CSurface8::AddRef()
{
    if (m_pTex)
        return m_pTex->AddRef();
    return m_ref.PubAddRef();
}

ULONG CSurface8::Release()
{
    if (m_pTex)
        return m_pTex->Release();
    return m_ref.PubRelease();
}

// Bindings follow the same rule: a level bound as a target counts as a binding of its texture.
void CSurface8::BindAddRef()
{
    if (m_pTex)
        m_pTex->Ref().BindAddRef();
    else
        m_ref.BindAddRef();
}

void CSurface8::BindRelease()
{
    if (m_pTex)
        m_pTex->Ref().BindRelease();
    else
        m_ref.BindRelease();
}

HRESULT CSurface8::GetDevice(IDirect3DDevice8** ppDevice)
{
    if (!ppDevice)
        return D3DERR_INVALIDCALL;
    m_ref.Device()->AddRef();
    *ppDevice = m_ref.Device();
    return D3D_OK;
}

HRESULT CSurface8::GetContainer(REFIID, void** ppContainer)
{
    if (!ppContainer)
        return D3DERR_INVALIDCALL;
    // The container is the texture for a level and the device for other surfaces. Either way the
    // caller receives a reference it has to release.
    if (m_pTex) {
        m_pTex->AddRef();
        *ppContainer = static_cast<IDirect3DTexture8*>(m_pTex);
    } else {
        m_ref.Device()->AddRef();
        *ppContainer = m_ref.Device();
    }
    return D3D_OK;
}

HRESULT CSurface8::GetDesc(D3DSURFACE_DESC* pDesc)
{
    if (!pDesc)
        return D3DERR_INVALIDCALL;
    pDesc->Format = m_fmt;
    pDesc->Type = D3DRTYPE_SURFACE;
    pDesc->Usage = 0;
    pDesc->Pool = D3DPOOL_DEFAULT;
    // Levels report what the texture was created with; the other kinds have fixed values, with the
    // default pool set above unless replaced here.
    if (m_kind == SurfaceKind::TextureLevel) {
        pDesc->Usage = m_pTex->Usage();
        pDesc->Pool = m_pTex->Pool();
    } else if (m_kind == SurfaceKind::Image) {
        pDesc->Pool = D3DPOOL_SYSTEMMEM;
    } else if (m_kind == SurfaceKind::Depth) {
        pDesc->Usage = D3DUSAGE_DEPTHSTENCIL;
    } else {
        pDesc->Usage = D3DUSAGE_RENDERTARGET;
    }
    pDesc->Size = static_cast<UINT>(LevelBytes(m_fmt, m_w, m_h));
    pDesc->MultiSampleType = D3DMULTISAMPLE_NONE;
    pDesc->Width = m_w;
    pDesc->Height = m_h;
    return D3D_OK;
}

// Gives a name only for pixels that live on the GPU. A level of an ordinary texture returns 0,
// because its current contents may still be waiting in the CPU copy.
GLuint CSurface8::GpuTexture() const
{
    if (m_kind == SurfaceKind::TextureLevel)
        return m_pTex->IsRenderTarget() ? m_pTex->GlTexture() : 0;
    return m_glTex;
}

// The counterpart of GpuTexture: null for surfaces that live on the GPU. For a level this may
// allocate the copy, so null can also mean that there was no memory. Whoever writes through the
// pointer has to call MarkCpuDirty for the upload to happen.
BYTE* CSurface8::CpuBits()
{
    if (m_kind == SurfaceKind::Image)
        return m_bits.data();
    if (m_kind == SurfaceKind::TextureLevel && !m_pTex->IsRenderTarget())
        return m_pTex->LevelBits(m_level);
    return nullptr;
}

UINT CSurface8::CpuPitch() const { return RowPitch(m_fmt, m_w); }

void CSurface8::MarkCpuDirty()
{
    if (m_pTex)
        m_pTex->MarkLevelDirty(m_level);
}

// A null rectangle means the whole surface. Empty, inverted or outlying rectangles are refused,
// and pOut is written only on success.
static bool CheckLockRect(const RECT* pRect, UINT w, UINT h, D3DFORMAT fmt, RECT* pOut)
{
    RECT r = pRect ? *pRect : RECT{0, 0, static_cast<LONG>(w), static_cast<LONG>(h)};
    if (r.left < 0 || r.top < 0 || r.right > static_cast<LONG>(w) || r.bottom > static_cast<LONG>(h) ||
        r.left >= r.right || r.top >= r.bottom)
        return false;
    // The first corner must lie on a block boundary. Left 4 and top 6 give 4 | 6 = 6, and 6 & 3 is
    // 2, so that rectangle is refused.
    if (IsCompressed(fmt) && ((r.left | r.top) & 3))
        return false;
    *pOut = r;
    return true;
}

HRESULT CSurface8::LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags)
{
    if (m_kind == SurfaceKind::TextureLevel)
        return m_pTex->LockRect(m_level, pLockedRect, pRect, Flags);
    if (!pLockedRect || m_kind == SurfaceKind::Depth)
        return D3DERR_INVALIDCALL;
    CDevice8::Guard g(m_ref.Device(), true);
    RECT r;
    if (m_bLocked || !CheckLockRect(pRect, m_w, m_h, m_fmt, &r)) {
        Log("LockRect: surface already locked or rectangle outside it");
        return D3DERR_INVALIDCALL;
    }
    if (m_kind == SurfaceKind::Image) {
        const UINT pitch = CpuPitch();
        // For compressed formats the address is counted in blocks, so col and row are divided by 4
        // and bpp is the size of a block.
        const UINT bpp = IsCompressed(m_fmt) ? (m_fmt == D3DFMT_DXT1 ? 8 : 16) : BytesPerPixel(m_fmt);
        const UINT col = IsCompressed(m_fmt) ? static_cast<UINT>(r.left) / 4 : static_cast<UINT>(r.left);
        const UINT row = IsCompressed(m_fmt) ? static_cast<UINT>(r.top) / 4 : static_cast<UINT>(r.top);
        pLockedRect->Pitch = static_cast<INT>(pitch);
        pLockedRect->pBits = m_bits.data() + static_cast<size_t>(row) * pitch + static_cast<size_t>(col) * bpp;
    } else {
        // Back buffer or render target: read back, written again on unlock.
        const UINT pitch = RowPitch(m_fmt, m_w);
        if (!m_lockBuf.Alloc(static_cast<size_t>(pitch) * m_h))
            return E_OUTOFMEMORY;
        // UnlockRect gets no rectangle, so this one is kept to write back the same area.
        m_lockRect = r;
        pLockedRect->Pitch = static_cast<INT>(pitch);
        // The buffer has the size of the full surface and the pointer is set to the rectangle
        // inside it, so the pitch is the same for a partial lock as for a full one.
        pLockedRect->pBits = m_lockBuf.data() + static_cast<size_t>(r.top) * pitch +
                             static_cast<size_t>(r.left) * BytesPerPixel(m_fmt);
        DeviceReadSurface(m_ref.Device(), this, r, static_cast<BYTE*>(pLockedRect->pBits), pitch);
    }
    m_bLocked = true;
    return D3D_OK;
}

HRESULT CSurface8::UnlockRect()
{
    if (m_kind == SurfaceKind::TextureLevel)
        return m_pTex->UnlockRect(m_level);
    CDevice8::Guard g(m_ref.Device(), true);
    if (!m_bLocked)
        return D3DERR_INVALIDCALL;
    m_bLocked = false;
    if (IsGpu()) {
        const UINT pitch = RowPitch(m_fmt, m_w);
        // Uses the same offset into the buffer as LockRect, so the pixels return to where they
        // were read. The buffer must not be freed before this call.
        DeviceWriteSurface(m_ref.Device(), this, m_lockRect,
                           m_lockBuf.data() + static_cast<size_t>(m_lockRect.top) * pitch +
                               static_cast<size_t>(m_lockRect.left) * BytesPerPixel(m_fmt),
                           pitch);
        m_lockBuf.Free();
    }
    return D3D_OK;
}

// ---- textures ----

CTexture8::CTexture8(CDevice8* pDevice, UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT fmt, D3DPOOL pool)
    : m_ref(pDevice), m_w(w), m_h(h), m_usage(usage), m_fmt(fmt), m_pool(pool)
{
    m_ref.SetOwner(this);
    UINT maxLevels = 1;
    // Counts the halvings of the longer side down to 1: a 256x64 texture allows 9 levels. A
    // request for 0 levels, or for too many, gets the full chain.
    for (UINT s = w > h ? w : h; s > 1; s >>= 1)
        ++maxLevels;
    if (levels == 0 || levels > maxLevels)
        levels = maxLevels;
    m_levels.resize(levels);
    for (UINT i = 0; i < levels; ++i) {
        CTexture8::Level& l = m_levels[i];
        // The shorter side reaches zero first and is held at 1: level 7 of a 256x64 texture is
        // 2x1.
        l.w = w >> i ? w >> i : 1;
        l.h = h >> i ? h >> i : 1;
        // Each level surface has its own CResourceRef, so a texture with 9 levels adds 10 to
        // g_nLiveResources.
        l.pSurface = new CSurface8(pDevice, SurfaceKind::TextureLevel, l.w, l.h, fmt, this, i);
    }
    glGenTextures(1, &m_glTex);
    glBindTexture(GL_TEXTURE_2D, m_glTex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
    // Render targets are stored as A8R8G8B8 whatever format was asked for. Any other requested
    // format then has its alpha forced to 1, so what was drawn into the alpha channel does not
    // show when sampling.
    GlFormat gf = IsRenderTarget() ? GlFormatOf(D3DFMT_A8R8G8B8) : GlFormatOf(fmt);
    if (IsRenderTarget() && fmt != D3DFMT_A8R8G8B8)
        gf.swizzle[3] = GL_ONE;
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, gf.swizzle);
    // Render targets are drawn into at once; other textures get their GL
    // storage at the first upload, so one that is never drawn costs none.
    if (IsRenderTarget())
        MakeGlStorage();
    glBindTexture(GL_TEXTURE_2D, 0);
    m_bDirty = !IsRenderTarget();
    m_appliedSampler.fill(~0u);
}

// Expects m_glTex to be bound. It adds to m_nGlBytes and to the global total, so it must run only
// once per texture; Upload uses a nonzero m_nGlBytes as the sign that storage exists.
void CTexture8::MakeGlStorage()
{
    const GlFormat gf = IsRenderTarget() ? GlFormatOf(D3DFMT_A8R8G8B8) : GlFormatOf(m_fmt);
    for (UINT i = 0; i < m_levels.size(); ++i) {
        glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), gf.internal, static_cast<GLsizei>(m_levels[i].w),
                     static_cast<GLsizei>(m_levels[i].h), 0, gf.format, gf.type, nullptr);
        m_nGlBytes += static_cast<size_t>(m_levels[i].w) * m_levels[i].h * GlBytesPerPixel(gf.internal);
    }
    g_nGlBytes += static_cast<int64_t>(m_nGlBytes);
}

// Returns the CPU copy of a level, made on demand because Upload may have let it go. Null means no
// memory, or a render target, which keeps no copy here.
BYTE* CTexture8::LevelBits(UINT level)
{
    CTexture8::Level& l = m_levels[level];
    if (!l.bits.empty() || IsRenderTarget())
        return l.bits.data();
    if (!l.bits.Alloc(LevelBytes(m_fmt, l.w, l.h)))
        return nullptr;
    if (l.bUploaded) {
        // Written again after its upload: read it back once and keep the
        // copies from now on, so that a texture written often is not read
        // back every time.
        m_bKeepBits = true;
        CDevice8::Guard g(m_ref.Device(), true);
        const GlFormat gf = GlFormatOf(m_fmt);
        GLint prev = 0;
        // LockRect can come between draw calls, so the texture binding found here is put back
        // afterwards.
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &prev);
        glBindTexture(GL_TEXTURE_2D, m_glTex);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glGetTexImage(GL_TEXTURE_2D, static_cast<GLint>(level), gf.format, gf.type, l.bits.data());
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(prev));
        m_ref.Device()->CheckGL("LockRect read-back");
    }
    return l.bits.data();
}

CTexture8::~CTexture8()
{
    g_nGlBytes -= static_cast<int64_t>(m_nGlBytes);
    // The device has to drop its pointers to this texture before the object and its GL name are
    // gone.
    m_ref.Device()->ForgetTexture(this);
    // The levels have no reference of their own, so nobody else deletes them.
    for (CTexture8::Level& l : m_levels)
        delete l.pSurface;
    if (m_glTex)
        glDeleteTextures(1, &m_glTex);
}

HRESULT CTexture8::QueryInterface(REFIID, void** ppv)
{
    if (ppv)
        *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT CTexture8::GetDevice(IDirect3DDevice8** ppDevice)
{
    if (!ppDevice)
        return D3DERR_INVALIDCALL;
    m_ref.Device()->AddRef();
    *ppDevice = m_ref.Device();
    return D3D_OK;
}

HRESULT CTexture8::GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc)
{
    if (Level >= m_levels.size() || !pDesc)
        return D3DERR_INVALIDCALL;
    return m_levels[Level].pSurface->GetDesc(pDesc);
}

HRESULT CTexture8::GetSurfaceLevel(UINT Level, IDirect3DSurface8** ppSurfaceLevel)
{
    if (Level >= m_levels.size() || !ppSurfaceLevel)
        return D3DERR_INVALIDCALL;
    // The reference is taken on the texture, since the level's own Release is passed on to it. The
    // pair balances without a count in the surface.
    AddRef();
    *ppSurfaceLevel = m_levels[Level].pSurface;
    return D3D_OK;
}

HRESULT CTexture8::LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags)
{
    // The mutex is enough for the checks; LevelBits takes a Guard itself when it has to call GL.
    std::lock_guard<CFairRecursiveMutex> lock(m_ref.Device()->Mutex());
    if (Level >= m_levels.size() || !pLockedRect)
        return D3DERR_INVALIDCALL;
    CTexture8::Level& l = m_levels[Level];
    RECT r;
    if (IsRenderTarget() || l.bLocked || !CheckLockRect(pRect, l.w, l.h, m_fmt, &r)) {
        Log("LockRect: texture level %u not lockable, already locked or rectangle outside it", Level);
        return D3DERR_INVALIDCALL;
    }
    BYTE* pBits = LevelBits(Level);
    if (!pBits) {
        Log("LockRect: no memory for a %ux%u level", l.w, l.h);
        return E_OUTOFMEMORY;
    }
    const UINT pitch = RowPitch(m_fmt, l.w);
    const bool bc = IsCompressed(m_fmt);
    // For DXT5 a rectangle at left 8, top 4 starts 2 blocks in and 1 block row down, so col is 32
    // and row is 1.
    const size_t col = bc ? static_cast<size_t>(r.left / 4) * (m_fmt == D3DFMT_DXT1 ? 8 : 16)
                          : static_cast<size_t>(r.left) * BytesPerPixel(m_fmt);
    const size_t row = bc ? static_cast<size_t>(r.top / 4) : static_cast<size_t>(r.top);
    pLockedRect->Pitch = static_cast<INT>(pitch);
    pLockedRect->pBits = pBits + row * pitch + col;
    l.bLocked = true;
    return D3D_OK;
}

HRESULT CTexture8::UnlockRect(UINT Level)
{
    std::lock_guard<CFairRecursiveMutex> lock(m_ref.Device()->Mutex());
    if (Level >= m_levels.size() || !m_levels[Level].bLocked)
        return D3DERR_INVALIDCALL;
    m_levels[Level].bLocked = false;
    // Nothing is sent to GL here. The level is only marked, so several locks before a draw cost
    // one upload.
    MarkLevelDirty(Level);
    return D3D_OK;
}

// Sends the dirty levels to GL and returns true when it went through them, which leaves this
// texture bound. False means there was nothing to do and the binding was not touched. The caller
// needs a current context.
bool CTexture8::Upload()
{
    if (!m_bDirty || IsRenderTarget())
        return false;
    m_bDirty = false;
    glBindTexture(GL_TEXTURE_2D, m_glTex);
    if (m_nGlBytes == 0)
        MakeGlStorage();
    // Rows are packed without padding: three R5G6B5 pixels take 6 bytes, where GL's default
    // alignment of 4 would step 8.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    const GlFormat gf = GlFormatOf(m_fmt);
    // Written DXT blocks are always kept, since GL receives only the decoded pixels. LevelBits
    // sets m_bKeepBits once a level is asked for again after its upload.
    const bool bLetGo = !m_bKeepBits && ReadsBackExactly(m_fmt);
    std::vector<DWORD> tmp;
    CPixelStore zeros;
    for (UINT i = 0; i < m_levels.size(); ++i) {
        CTexture8::Level& l = m_levels[i];
        if (!l.bDirty)
            continue;
        l.bDirty = false;
        const BYTE* p = l.bits.data();
        if (!p && l.bUploaded)
            continue;  // the GL level already holds the pixels
        if (!p) {
            // Never written: zeros, as a fresh Direct3D texture reads.
            if (!zeros.Alloc(LevelBytes(m_fmt, l.w, l.h)))
                continue;
            p = zeros.data();
        }
        if (IsCompressed(m_fmt)) {
            // Decoded pixels are A8R8G8B8, which is the layout GlFormatOf gives for DXT formats.
            tmp.resize(static_cast<size_t>(l.w) * l.h);
            DecodeDxt(m_fmt, p, l.w, l.h, tmp.data());
            p = reinterpret_cast<const BYTE*>(tmp.data());
        }
        glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), 0, 0, static_cast<GLsizei>(l.w),
                        static_cast<GLsizei>(l.h), gf.format, gf.type, p);
        l.bUploaded = true;
        // While the level is locked the application still holds a pointer into these bits, so they
        // have to stay.
        if (bLetGo && !l.bLocked)
            l.bits.Free();
    }
    return true;
}

// ---- buffers ----

CBuffer8::CBuffer8(CDevice8* pDevice, UINT length, DWORD usage, D3DPOOL pool, GLenum target)
    : m_usage(usage), m_pool(pool), m_pDevice(pDevice), m_target(target), m_data(length, 0)
{
    glGenBuffers(1, &m_gl);
    glBindBuffer(GL_COPY_WRITE_BUFFER, m_gl);
    glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(length), nullptr,
                 (usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    // The whole buffer starts out dirty, so the first Gl call uploads it complete, with zeros
    // wherever nothing was written.
    m_dirtyLo = 0;
    m_dirtyHi = length;
    g_nBufferBytes += length;
    g_nGlBytes += length;
}

CBuffer8::~CBuffer8()
{
    g_nBufferBytes -= static_cast<int64_t>(m_data.size());
    g_nGlBytes -= static_cast<int64_t>(m_data.size());
    if (m_gl)
        glDeleteBuffers(1, &m_gl);
}

// Hands out a pointer into m_data, which stays allocated for the life of the buffer. Locks are
// counted, so they may overlap, and no GL call is made here.
HRESULT CBuffer8::Lock(UINT offset, UINT size, BYTE** ppb, DWORD flags)
{
    if (!ppb || offset > m_data.size())
        return D3DERR_INVALIDCALL;
    // Zero means everything from offset to the end: in a 100-byte buffer, offset 40 gives 60
    // bytes.
    if (size == 0)
        size = static_cast<UINT>(m_data.size() - offset);
    // Subtracting is sound because offset was checked first, and unlike offset + size it cannot
    // wrap around for huge sizes.
    if (size > m_data.size() - offset) {
        Log("Lock: range %u+%u outside a buffer of %zu bytes", offset, size, m_data.size());
        return D3DERR_INVALIDCALL;
    }
    *ppb = m_data.data() + offset;
    ++m_nLocks;
    if (!(flags & D3DLOCK_READONLY)) {
        // Equal ends mean that nothing is dirty; the old position must then not be merged into the
        // new range.
        if (m_dirtyLo == m_dirtyHi) {
            m_dirtyLo = offset;
            m_dirtyHi = offset + size;
        } else {
            // One span covers all changes: locking 0-16 and then 64-80 makes 0-80 dirty. The bytes
            // between are sent needlessly but correctly, as m_data always has the full contents.
            m_dirtyLo = std::min<size_t>(m_dirtyLo, offset);
            m_dirtyHi = std::max<size_t>(m_dirtyHi, offset + size);
        }
    }
    return D3D_OK;
}

HRESULT CBuffer8::Unlock()
{
    // An Unlock without a matching Lock is refused, which keeps the count from wrapping below
    // zero.
    if (m_nLocks == 0)
        return D3DERR_INVALIDCALL;
    --m_nLocks;
    return D3D_OK;
}

// Brings the GL buffer up to date and returns its name. Callers should fetch the name through here
// for each use, since a name kept from earlier does not see later locks.
GLuint CBuffer8::Gl()
{
    if (m_dirtyHi > m_dirtyLo) {
        // A target of its own, so the array-buffer binding stays as the
        // device left it.
        glBindBuffer(GL_COPY_WRITE_BUFFER, m_gl);
        // Replacing everything lets the driver give out new storage rather than wait for draws
        // that still read the old one. Partial changes have to go into the existing storage.
        if (m_dirtyLo == 0 && m_dirtyHi == m_data.size())
            glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(m_data.size()), m_data.data(),
                         (m_usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
        else
            glBufferSubData(GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(m_dirtyLo),
                            static_cast<GLsizeiptr>(m_dirtyHi - m_dirtyLo), m_data.data() + m_dirtyLo);
        // Marks the buffer clean, so further calls return the name without an upload until the
        // next writing lock.
        m_dirtyLo = m_dirtyHi = 0;
    }
    return m_gl;
}

CVertexBuffer8::CVertexBuffer8(CDevice8* pDevice, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : m_ref(pDevice), m_buf(pDevice, length, usage, pool, GL_ARRAY_BUFFER), m_fvf(fvf)
{
    m_ref.SetOwner(this);
}

CVertexBuffer8::~CVertexBuffer8() = default;

HRESULT CVertexBuffer8::QueryInterface(REFIID, void** ppv)
{
    if (ppv)
        *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT CVertexBuffer8::GetDevice(IDirect3DDevice8** ppDevice)
{
    if (!ppDevice)
        return D3DERR_INVALIDCALL;
    m_ref.Device()->AddRef();
    *ppDevice = m_ref.Device();
    return D3D_OK;
}

HRESULT CVertexBuffer8::Lock(UINT OffsetToLock, UINT SizeToLock, BYTE** ppbData, DWORD Flags)
{
    // CBuffer8 does no locking of its own; its dirty range and lock count rely on the mutex taken
    // here and in Unlock.
    std::lock_guard<CFairRecursiveMutex> lock(m_ref.Device()->Mutex());
    return m_buf.Lock(OffsetToLock, SizeToLock, ppbData, Flags);
}

HRESULT CVertexBuffer8::Unlock()
{
    std::lock_guard<CFairRecursiveMutex> lock(m_ref.Device()->Mutex());
    return m_buf.Unlock();
}

HRESULT CVertexBuffer8::GetDesc(D3DVERTEXBUFFER_DESC* pDesc)
{
    if (!pDesc)
        return D3DERR_INVALIDCALL;
    pDesc->Format = D3DFMT_VERTEXDATA;
    pDesc->Type = D3DRTYPE_VERTEXBUFFER;
    pDesc->Usage = m_buf.m_usage;
    pDesc->Pool = m_buf.m_pool;
    pDesc->Size = m_buf.Length();
    pDesc->FVF = m_fvf;
    return D3D_OK;
}

CIndexBuffer8::CIndexBuffer8(CDevice8* pDevice, UINT length, DWORD usage, D3DFORMAT fmt, D3DPOOL pool)
    : m_ref(pDevice), m_buf(pDevice, length, usage, pool, GL_ARRAY_BUFFER), m_fmt(fmt)
{
    m_ref.SetOwner(this);
}

CIndexBuffer8::~CIndexBuffer8() = default;

HRESULT CIndexBuffer8::QueryInterface(REFIID, void** ppv)
{
    if (ppv)
        *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT CIndexBuffer8::GetDevice(IDirect3DDevice8** ppDevice)
{
    if (!ppDevice)
        return D3DERR_INVALIDCALL;
    m_ref.Device()->AddRef();
    *ppDevice = m_ref.Device();
    return D3D_OK;
}

HRESULT CIndexBuffer8::Lock(UINT OffsetToLock, UINT SizeToLock, BYTE** ppbData, DWORD Flags)
{
    // As for vertex buffers, the device mutex protects the state inside m_buf.
    std::lock_guard<CFairRecursiveMutex> lock(m_ref.Device()->Mutex());
    return m_buf.Lock(OffsetToLock, SizeToLock, ppbData, Flags);
}

HRESULT CIndexBuffer8::Unlock()
{
    std::lock_guard<CFairRecursiveMutex> lock(m_ref.Device()->Mutex());
    return m_buf.Unlock();
}

HRESULT CIndexBuffer8::GetDesc(D3DINDEXBUFFER_DESC* pDesc)
{
    if (!pDesc)
        return D3DERR_INVALIDCALL;
    // The format is the index size chosen at creation. It is only stored and reported here; m_buf
    // treats the contents as plain bytes.
    pDesc->Format = m_fmt;
    pDesc->Type = D3DRTYPE_INDEXBUFFER;
    pDesc->Usage = m_buf.m_usage;
    pDesc->Pool = m_buf.m_pool;
    pDesc->Size = m_buf.Length();
    return D3D_OK;
}

} // namespace vrn_d3d
