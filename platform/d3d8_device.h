// Internals of the Direct3D 8 device on OpenGL 3.3 core.
//
// Threads: every call takes the device mutex. The GL context is current on
// the calling thread for the span of one call, or from BeginScene to
// EndScene, during which the scene's thread keeps the mutex; other threads
// wait for the scene to end. State setters only record state; GL state is
// brought up to date at the next draw.
//
// Storage: GL textures hold Direct3D row 0 in GL row 0, for render targets
// too, so lock layouts, uploads, read-backs and render-to-texture sampling
// agree without flips; only Present flips the picture onto the window.
#pragma once

#include <epoxy/gl.h>

#include "fair_mutex.h"

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "d3d8.h"
#include "d3d8_shader_hook.h"

struct SDL_Window;

namespace vrn_d3d {

class CDevice8;
class CTexture8;

void Log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Float render states and texture stage states travel as their bit pattern.
inline DWORD F2DW(float f)
{
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}
inline float DW2F(DWORD d)
{
    float f;
    std::memcpy(&f, &d, 4);
    return f;
}
// a * b for row vectors: a applies first.
D3DMATRIX MulMatrix(const D3DMATRIX& a, const D3DMATRIX& b);

extern std::atomic<int> g_nLiveResources;
extern std::atomic<int> g_nLiveDevices;
extern std::atomic<uint64_t> g_nProgramHits, g_nProgramMisses, g_nGLErrors;
extern std::atomic<uint64_t> g_nPresents;
extern std::atomic<int64_t> g_nPixelBytes, g_nBufferBytes, g_nGlBytes;

// Bytes of GL storage a texture or renderbuffer of this internal format
// takes per pixel (the driver's own layout may pad it).
UINT GlBytesPerPixel(GLint internalFormat);

// Pixels a resource keeps in memory, zero-filled when allocated (the pages
// stay untouched until written); counted in g_nPixelBytes.
class CPixelStore {
public:
    CPixelStore() = default;
    ~CPixelStore() { Free(); }
    CPixelStore(CPixelStore&& o) noexcept : m_p(o.m_p), m_n(o.m_n)
    {
        o.m_p = nullptr;
        o.m_n = 0;
    }
    CPixelStore& operator=(CPixelStore&& o) noexcept;
    CPixelStore(const CPixelStore&) = delete;
    CPixelStore& operator=(const CPixelStore&) = delete;
    // False when the memory cannot be had; the store is then empty.
    bool Alloc(size_t n);
    bool CopyFrom(const CPixelStore& o);
    void Free();
    BYTE* data() const { return m_p; }
    size_t size() const { return m_n; }
    bool empty() const { return m_n == 0; }

private:
    BYTE* m_p = nullptr;
    size_t m_n = 0;
};

// Public references (the game's) keep the device alive; bindings inside the
// device (current textures, render targets, streams) do not, so releasing
// the device with something still bound frees both.
class CResourceRef {
public:
    explicit CResourceRef(CDevice8* pDevice);
    ~CResourceRef();
    CResourceRef(const CResourceRef&) = delete;
    CResourceRef& operator=(const CResourceRef&) = delete;
    template <class T> void SetOwner(T* p)
    {
        m_pOwner = p;
        m_pfnDestroy = [](void* q) { delete static_cast<T*>(q); };
    }
    // For objects the device or a texture owns: no public reference.
    void DropInitialRef();
    ULONG PubAddRef();
    ULONG PubRelease();
    void BindAddRef() { ++m_nBind; }
    void BindRelease();
    CDevice8* Device() const { return m_pDevice; }

protected:
    CDevice8* m_pDevice;
    ULONG m_nRef = 1;
    ULONG m_nBind = 0;
    void* m_pOwner = nullptr;
    void (*m_pfnDestroy)(void*) = nullptr;
    void Destroy() { m_pfnDestroy(m_pOwner); }
};

enum class SurfaceKind { TextureLevel, Image, BackBuffer, RenderTarget, Depth };

class CSurface8 final : public IDirect3DSurface8 {
public:
    CSurface8(CDevice8* pDevice, SurfaceKind kind, UINT w, UINT h, D3DFORMAT fmt, CTexture8* pTex = nullptr,
              UINT level = 0, bool bPublicRef = true);
    ~CSurface8() override;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice8** ppDevice) override;
    HRESULT GetContainer(REFIID riid, void** ppContainer) override;
    HRESULT GetDesc(D3DSURFACE_DESC* pDesc) override;
    HRESULT LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) override;
    HRESULT UnlockRect() override;

    SurfaceKind Kind() const { return m_kind; }
    UINT Width() const { return m_w; }
    UINT Height() const { return m_h; }
    D3DFORMAT Format() const { return m_fmt; }
    // GL colour texture behind a surface the GPU owns (back buffer, render
    // targets, levels of render-target textures); 0 otherwise.
    GLuint GpuTexture() const;
    GLuint DepthBuffer() const { return m_glDepth; }
    GLint GpuLevel() const { return m_kind == SurfaceKind::TextureLevel ? static_cast<GLint>(m_level) : 0; }
    bool IsGpu() const { return GpuTexture() != 0; }
    // CPU pixels of an image surface or of a level of an ordinary texture.
    BYTE* CpuBits();
    UINT CpuPitch() const;
    void MarkCpuDirty();
    void BindAddRef();
    void BindRelease();
    CTexture8* Texture() const { return m_pTex; }
    UINT Level() const { return m_level; }

private:
    friend class CDevice8;
    CResourceRef m_ref;
    SurfaceKind m_kind;
    UINT m_w, m_h;
    D3DFORMAT m_fmt;
    CTexture8* m_pTex;
    UINT m_level;
    CPixelStore m_bits;     // image surfaces
    GLuint m_glTex = 0;     // back buffer and render-target surfaces
    GLuint m_glDepth = 0;   // depth-stencil renderbuffer
    size_t m_nGlBytes = 0;  // storage of m_glTex or m_glDepth
    bool m_bLocked = false;
    CPixelStore m_lockBuf;  // read-back of a GPU surface while locked
    RECT m_lockRect{};
};

class CTexture8 final : public IDirect3DTexture8 {
public:
    CTexture8(CDevice8* pDevice, UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT fmt, D3DPOOL pool);
    ~CTexture8() override;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return m_ref.PubAddRef(); }
    ULONG Release() override { return m_ref.PubRelease(); }
    HRESULT GetDevice(IDirect3DDevice8** ppDevice) override;
    DWORD SetPriority(DWORD) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD SetLOD(DWORD) override { return 0; }
    DWORD GetLOD() override { return 0; }
    DWORD GetLevelCount() override { return static_cast<DWORD>(m_levels.size()); }
    HRESULT GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) override;
    HRESULT GetSurfaceLevel(UINT Level, IDirect3DSurface8** ppSurfaceLevel) override;
    HRESULT LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) override;
    HRESULT UnlockRect(UINT Level) override;
    HRESULT AddDirtyRect(const RECT*) override
    {
        MarkLevelDirty(0);
        return D3D_OK;
    }

    // One mip level. Its pixels are the CPU copy when there is one, else
    // the GL level's once uploaded, else zeros: a copy is made on the first
    // lock, and once uploaded it is let go unless the level is written again
    // after an upload (then the texture keeps its copies).
    struct Level {
        UINT w, h;
        CPixelStore bits;  // empty for render targets
        bool bLocked = false;
        bool bDirty = true;    // CPU bits (or zeros) newer than the GL level
        bool bUploaded = false;  // the GL level holds the pixels
        CSurface8* pSurface = nullptr;
    };
    bool IsRenderTarget() const { return (m_usage & D3DUSAGE_RENDERTARGET) != 0; }
    // The level's CPU pixels, made on demand (read back from GL when only
    // the GL level holds them); null when memory runs out. Call with the
    // device mutex held.
    BYTE* LevelBits(UINT level);
    UINT LevelCount() const { return static_cast<UINT>(m_levels.size()); }
    Level& LevelAt(UINT i) { return m_levels[i]; }
    D3DFORMAT Format() const { return m_fmt; }
    DWORD Usage() const { return m_usage; }
    D3DPOOL Pool() const { return m_pool; }
    GLuint GlTexture() const { return m_glTex; }
    // Uploads changed levels (binding the texture on the active unit);
    // call with the context current. False when nothing changed.
    bool Upload();
    bool NeedsUpload() const { return m_bDirty && !IsRenderTarget(); }
    void MarkDirty()
    {
        m_bDirty = true;
        for (Level& l : m_levels)
            l.bDirty = true;
    }
    void MarkLevelDirty(UINT level)
    {
        m_bDirty = true;
        m_levels[level].bDirty = true;
    }
    CResourceRef& Ref() { return m_ref; }
    // Sampler state last applied to this texture (see CDevice8::BindTextures).
    std::array<DWORD, 5> m_appliedSampler{};

private:
    // glTexImage2D of every level; call with the texture bound.
    void MakeGlStorage();

    CResourceRef m_ref;
    UINT m_w, m_h;
    DWORD m_usage;
    D3DFORMAT m_fmt;
    D3DPOOL m_pool;
    std::vector<Level> m_levels;
    GLuint m_glTex = 0;
    size_t m_nGlBytes = 0;  // 0 until the GL storage is made (at the first upload)
    bool m_bDirty = true;
    bool m_bKeepBits = false;  // written after an upload: keep the CPU copies
};

class CBuffer8 {
public:
    CBuffer8(CDevice8* pDevice, UINT length, DWORD usage, D3DPOOL pool, GLenum target);
    ~CBuffer8();
    HRESULT Lock(UINT offset, UINT size, BYTE** ppb, DWORD flags);
    HRESULT Unlock();
    // Uploads the changed range; call with the context current.
    GLuint Gl();
    UINT Length() const { return static_cast<UINT>(m_data.size()); }
    const BYTE* Data() const { return m_data.data(); }
    DWORD m_usage;
    D3DPOOL m_pool;

private:
    CDevice8* m_pDevice;
    GLenum m_target;
    std::vector<BYTE> m_data;
    GLuint m_gl = 0;
    size_t m_dirtyLo = 0, m_dirtyHi = 0;
    int m_nLocks = 0;
};

class CVertexBuffer8 final : public IDirect3DVertexBuffer8 {
public:
    CVertexBuffer8(CDevice8* pDevice, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
    ~CVertexBuffer8() override;
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return m_ref.PubAddRef(); }
    ULONG Release() override { return m_ref.PubRelease(); }
    HRESULT GetDevice(IDirect3DDevice8** ppDevice) override;
    DWORD SetPriority(DWORD) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT OffsetToLock, UINT SizeToLock, BYTE** ppbData, DWORD Flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* pDesc) override;
    CBuffer8& Buf() { return m_buf; }
    CResourceRef& Ref() { return m_ref; }

private:
    CResourceRef m_ref;
    CBuffer8 m_buf;
    DWORD m_fvf;
};

class CIndexBuffer8 final : public IDirect3DIndexBuffer8 {
public:
    CIndexBuffer8(CDevice8* pDevice, UINT length, DWORD usage, D3DFORMAT fmt, D3DPOOL pool);
    ~CIndexBuffer8() override;
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return m_ref.PubAddRef(); }
    ULONG Release() override { return m_ref.PubRelease(); }
    HRESULT GetDevice(IDirect3DDevice8** ppDevice) override;
    DWORD SetPriority(DWORD) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT OffsetToLock, UINT SizeToLock, BYTE** ppbData, DWORD Flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* pDesc) override;
    CBuffer8& Buf() { return m_buf; }
    D3DFORMAT Format() const { return m_fmt; }
    CResourceRef& Ref() { return m_ref; }

private:
    CResourceRef m_ref;
    CBuffer8 m_buf;
    D3DFORMAT m_fmt;
};

// One vertex attribute as GL takes it.
struct VertexAttrib {
    uint8_t location;
    uint8_t stream;
    uint8_t size;     // components, or GL_BGRA
    uint8_t kind;     // 0 float, 1 D3DCOLOR, 2 UBYTE4, 3 SHORT
    uint16_t offset;
};
struct VertexLayout {
    std::vector<VertexAttrib> attribs;
    UINT stride = 0;  // stride of stream 0 as the FVF gives it
};
VertexLayout LayoutFromFvf(DWORD fvf);
UINT FvfStride(DWORD fvf);

// Everything a generated program depends on. Zero-filled, compared bytewise.
struct ProgramKey {
    uint32_t vsId;      // 0: fixed function
    uint32_t psId;      // 0: texture-stage combiners
    uint32_t fvf;       // fixed-function vertex format
    uint8_t lighting;
    uint8_t specular;
    uint8_t fog;        // 0 off, 1 vertex factor, 2..4 pixel fog (linear, exp, exp2)
    uint8_t vertexFog;  // fixed function per-vertex source: 0 specular alpha, 1 linear, 2 exp, 3 exp2
    uint8_t rangeFog;
    uint8_t alphaFunc;  // 0: no alpha test
    uint8_t diffSrc, ambSrc, specSrc, emisSrc;  // 0 material, 1 vertex diffuse, 2 vertex specular
    uint8_t normalize, localViewer;
    uint8_t nLights;
    uint8_t nStages;    // texture stages before the first disabled one
    uint8_t nCoords;    // texture-coordinate sets passed to the pixel stage
    uint8_t fullVs;     // the vertex program is the provider's complete text
    uint8_t pad[2];
    uint8_t lightType[8];
    struct Stage {
        uint8_t colorOp, colorArg0, colorArg1, colorArg2;
        uint8_t alphaOp, alphaArg0, alphaArg1, alphaArg2;
        uint8_t resultArg, coordIndex, coordGen, transformCount;
        uint8_t projected, pad[3];
    } stage[8];
};
bool operator==(const ProgramKey& a, const ProgramKey& b);
struct ProgramKeyHash {
    size_t operator()(const ProgramKey& k) const;
};

struct Program {
    GLuint prog = 0;
    bool bValid = false;
    // Uniform locations.
    GLint uScreen = -1, uHalfPixel = -1, uWorldView = -1, uProj = -1, uNormalMat = -1, uTexMat = -1;
    GLint uFogColor = -1, uFogParams = -1, uAlphaRef = -1, uTFactor = -1, uAmbient = -1;
    GLint uMatDiff = -1, uMatAmb = -1, uMatSpec = -1, uMatEmis = -1, uMatPower = -1;
    GLint uLightDiff = -1, uLightSpec = -1, uLightAmb = -1, uLightPos = -1, uLightDir = -1, uLightAtt = -1,
          uLightSpot = -1;
    GLint uVsConst = -1, uPsConst = -1, uPosFixup = -1;
    // Change counters of the uniform groups last uploaded.
    uint64_t genView = ~0ull, genXform = ~0ull, genFog = ~0ull, genAlpha = ~0ull, genTFactor = ~0ull,
             genLight = ~0ull, genVsConst = ~0ull, genPsConst = ~0ull;
};

// GLSL generation (d3d8_ffp.cpp).
std::string GenerateVertexShader(const ProgramKey& key, const std::string& providerVs);
std::string GenerateFragmentShader(const ProgramKey& key, const std::string& providerPs);

struct VertexShader {
    std::vector<DWORD> decl;
    std::string glsl;             // empty: fixed function for an FVF-like declaration
    VertexLayout layout;
    std::vector<std::pair<UINT, std::array<float, 4>>> declConsts;
};
struct PixelShader {
    std::string glsl;
};

class CDirect3D8;

class CDevice8 final : public IDirect3DDevice8 {
public:
    CDevice8(CDirect3D8* pD3D, const D3DDEVICE_CREATION_PARAMETERS& cp);
    ~CDevice8() override;
    HRESULT Init(const D3DPRESENT_PARAMETERS& pp);

    // The device mutex and the GL context for one call.
    class Guard {
    public:
        Guard(CDevice8* d, bool bGL);
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        CDevice8* m_d;
    };

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override { return 256u << 20; }
    HRESULT ResourceManagerDiscardBytes(DWORD) override { return D3D_OK; }
    HRESULT GetDirect3D(IDirect3D8** ppD3D8) override;
    HRESULT GetDeviceCaps(D3DCAPS8* pCaps) override;
    HRESULT GetDisplayMode(D3DDISPLAYMODE* pMode) override;
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* pParameters) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* pPresentationParameters) override;
    HRESULT Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                    const RGNDATA* pDirtyRegion) override;
    HRESULT GetBackBuffer(UINT BackBuffer, D3DBACKBUFFER_TYPE Type, IDirect3DSurface8** ppBackBuffer) override;
    HRESULT GetRasterStatus(D3DRASTER_STATUS* pRasterStatus) override;
    void SetGammaRamp(DWORD, const D3DGAMMARAMP*) override {}
    void GetGammaRamp(D3DGAMMARAMP* pRamp) override;
    HRESULT CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                          IDirect3DTexture8** ppTexture) override;
    HRESULT CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                               IDirect3DVertexBuffer8** ppVertexBuffer) override;
    HRESULT CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                              IDirect3DIndexBuffer8** ppIndexBuffer) override;
    HRESULT CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
                               BOOL Lockable, IDirect3DSurface8** ppSurface) override;
    HRESULT CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
                                      IDirect3DSurface8** ppSurface) override;
    HRESULT CreateImageSurface(UINT Width, UINT Height, D3DFORMAT Format, IDirect3DSurface8** ppSurface) override;
    HRESULT CopyRects(IDirect3DSurface8* pSourceSurface, const RECT* pSourceRectsArray, UINT cRects,
                      IDirect3DSurface8* pDestinationSurface, const POINT* pDestPointsArray) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture8* pSourceTexture, IDirect3DBaseTexture8* pDestinationTexture) override;
    HRESULT GetFrontBuffer(IDirect3DSurface8* pDestSurface) override;
    HRESULT SetRenderTarget(IDirect3DSurface8* pRenderTarget, IDirect3DSurface8* pNewZStencil) override;
    HRESULT GetRenderTarget(IDirect3DSurface8** ppRenderTarget) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface8** ppZStencilSurface) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z, DWORD Stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) override;
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) override;
    HRESULT SetViewport(const D3DVIEWPORT8* pViewport) override;
    HRESULT GetViewport(D3DVIEWPORT8* pViewport) override;
    HRESULT SetMaterial(const D3DMATERIAL8* pMaterial) override;
    HRESULT GetMaterial(D3DMATERIAL8* pMaterial) override;
    HRESULT SetLight(DWORD Index, const D3DLIGHT8* pLight) override;
    HRESULT GetLight(DWORD Index, D3DLIGHT8* pLight) override;
    HRESULT LightEnable(DWORD Index, BOOL Enable) override;
    HRESULT GetLightEnable(DWORD Index, BOOL* pEnable) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) override;
    HRESULT GetTexture(DWORD Stage, IDirect3DBaseTexture8** ppTexture) override;
    HRESULT SetTexture(DWORD Stage, IDirect3DBaseTexture8* pTexture) override;
    HRESULT GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) override;
    HRESULT SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) override;
    HRESULT ValidateDevice(DWORD* pNumPasses) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT MinIndex, UINT NumVertices, UINT StartIndex,
                                 UINT PrimitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount, const void* pVertexStreamZeroData,
                            UINT VertexStreamZeroStride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT MinVertexIndex, UINT NumVertexIndices,
                                   UINT PrimitiveCount, const void* pIndexData, D3DFORMAT IndexDataFormat,
                                   const void* pVertexStreamZeroData, UINT VertexStreamZeroStride) override;
    HRESULT CreateVertexShader(const DWORD* pDeclaration, const DWORD* pFunction, DWORD* pHandle,
                               DWORD Usage) override;
    HRESULT SetVertexShader(DWORD Handle) override;
    HRESULT GetVertexShader(DWORD* pHandle) override;
    HRESULT DeleteVertexShader(DWORD Handle) override;
    HRESULT SetVertexShaderConstant(DWORD Register, const void* pConstantData, DWORD ConstantCount) override;
    HRESULT GetVertexShaderConstant(DWORD Register, void* pConstantData, DWORD ConstantCount) override;
    HRESULT SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer8* pStreamData, UINT Stride) override;
    HRESULT GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer8** ppStreamData, UINT* pStride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer8* pIndexData, UINT BaseVertexIndex) override;
    HRESULT GetIndices(IDirect3DIndexBuffer8** ppIndexData, UINT* pBaseVertexIndex) override;
    HRESULT CreatePixelShader(const DWORD* pFunction, DWORD* pHandle) override;
    HRESULT SetPixelShader(DWORD Handle) override;
    HRESULT GetPixelShader(DWORD* pHandle) override;
    HRESULT DeletePixelShader(DWORD Handle) override;
    HRESULT SetPixelShaderConstant(DWORD Register, const void* pConstantData, DWORD ConstantCount) override;
    HRESULT GetPixelShaderConstant(DWORD Register, void* pConstantData, DWORD ConstantCount) override;

    // Used by resources.
    CFairRecursiveMutex& Mutex() { return m_mutex; }
    void ForgetTexture(CTexture8* p);
    void CheckGL(const char* where);
    GLuint ReadFbo();
    // Waits until every draw so far has reached its surfaces.
    void WaitForDrawing();
    // GPU surface read-back and upload, converting from/to another format.
    void ReadRect(CSurface8* src, const RECT& r, D3DFORMAT dstFmt, BYTE* dst, size_t dstPitch);
    void WriteRect(CSurface8* dst, int x, int y, UINT w, UINT h, D3DFORMAT srcFmt, const BYTE* src, size_t srcPitch);

private:
    // Present without the input script's frame step.
    HRESULT PresentFrame(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                         const RGNDATA* pDirtyRegion);
    friend class Guard;
    void MakeCurrent();
    void ReleaseCurrent();
    void DestroyGL();
    bool CreateBackBuffers(const D3DPRESENT_PARAMETERS& pp);
    void ApplyRenderTarget();
    bool PrepareDraw(bool bPreTransformed);
    void ApplyGLState(bool bPreTransformed);
    Program* CurrentProgram(bool bPreTransformed);
    void BuildKey(ProgramKey& key, bool bPreTransformed);
    Program* BuildProgram(const ProgramKey& key);
    void UploadUniforms(Program* p, bool bPreTransformed);
    void BindTextures();
    void SetupAttribs(const VertexLayout& layout, GLuint vb0, size_t base0, UINT stride0);
    const VertexLayout* CurrentLayout(UINT* pStride);
    HRESULT DrawUP(D3DPRIMITIVETYPE type, UINT primCount, const void* pIdx, D3DFORMAT idxFmt, UINT minIndex,
                   UINT numVerts, const void* pVerts, UINT stride);
    void SetRtBinding(CSurface8*& slot, CSurface8* p);
    // Extends the light table up to Index with disabled default lights.
    void GrowLights(DWORD Index);
    bool IsPreTransformed() const;

    std::atomic<ULONG> m_nRef{1};
    CDirect3D8* m_pD3D;
    D3DDEVICE_CREATION_PARAMETERS m_cp;
    D3DPRESENT_PARAMETERS m_pp{};
    SDL_Window* m_pWindow = nullptr;
    HWND m_hWnd = nullptr; // the window the picture is presented in, if any
    bool m_bOwnWindow = false;
    void* m_glContext = nullptr;

    CFairRecursiveMutex m_mutex;  // fair: a waiting thread gets its turn
    int m_nDepth = 0;             // nesting of Guards on the holding thread
    bool m_bCurrent = false;      // context current on the mutex holder
    bool m_bInScene = false;
    std::thread::id m_sceneThread;

    // Recorded state.
    DWORD m_rs[256];
    DWORD m_tss[8][32];
    CTexture8* m_pTextures[8] = {};
    D3DMATRIX m_view, m_proj, m_world, m_texMat[8];
    D3DVIEWPORT8 m_vp{};
    D3DMATERIAL8 m_material{};
    std::vector<D3DLIGHT8> m_lights;
    std::vector<bool> m_lightOn;
    CVertexBuffer8* m_pStream[16] = {};
    UINT m_streamStride[16] = {};
    CIndexBuffer8* m_pIndices = nullptr;
    UINT m_baseVertex = 0;
    DWORD m_vsHandle = 0;
    DWORD m_psHandle = 0;
    float m_vsConst[96][4] = {};
    float m_psConst[8][4] = {};
    CSurface8* m_pBackBuffer = nullptr;
    CSurface8* m_pAutoDepth = nullptr;
    CSurface8* m_pRT = nullptr;
    CSurface8* m_pDS = nullptr;
    std::vector<std::unique_ptr<VertexShader>> m_vs;  // handle = (index + 1) * 2 + 1... see CreateVertexShader
    std::vector<std::unique_ptr<PixelShader>> m_ps;

    // Change counters.
    uint64_t m_genView = 1, m_genXform = 1, m_genFog = 1, m_genAlpha = 1, m_genTFactor = 1, m_genLight = 1,
             m_genVsConst = 1, m_genPsConst = 1;
    bool m_bKeyDirty = true;
    bool m_bRtDirty = true;
    bool m_bStateDirty = true;    // blend, depth, cull, ... need re-applying
    bool m_bLastPreTransformed = false;
    Program* m_pLastProgram = nullptr;
    ProgramKey m_lastKey{};

    // GL objects.
    GLuint m_vao = 0, m_fbo = 0, m_readFbo = 0, m_samplers[8] = {}, m_whiteTex = 0;
    GLuint m_streamVb = 0, m_streamIb = 0;
    size_t m_streamVbPos = 0, m_streamIbPos = 0;
    std::unordered_map<ProgramKey, std::unique_ptr<Program>, ProgramKeyHash> m_programs;
    Program* m_pBoundProgram = nullptr;
    // Attribute setup last made.
    const VertexLayout* m_pAttribLayout = nullptr;
    GLuint m_attribVb = 0;
    size_t m_attribBase = ~size_t(0);
    UINT m_attribStride = 0;
    uint32_t m_enabledAttribs = 0;
    VertexLayout m_fvfLayout;
    DWORD m_fvfLayoutFvf = ~0u;
    std::array<std::array<DWORD, 6>, 8> m_samplerState{};
    bool m_bAnisotropy = false;  // applied per sampler object
    GLuint m_boundTex[8] = {};
    // GL state last set, to skip calls that would only repeat it.
    GLint m_glViewport[4] = {-1, -1, -1, -1};
    float m_glDepthRange[2] = {-1.0f, -1.0f};
    bool m_bSamplersBound = false;
    GLuint m_arrayBuffer = 0;
    GLenum m_activeUnit = 0;
};

class CDirect3D8 final : public IDirect3D8 {
public:
    CDirect3D8();
    ~CDirect3D8() override;
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return ++m_nRef; }
    ULONG Release() override;
    UINT GetAdapterCount() override { return 1; }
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
    HMONITOR GetAdapterMonitor(UINT Adapter) override;
    HRESULT CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow, DWORD BehaviorFlags,
                         D3DPRESENT_PARAMETERS* pPresentationParameters,
                         IDirect3DDevice8** ppReturnedDeviceInterface) override;

    const std::vector<D3DDISPLAYMODE>& Modes() const { return m_modes; }
    D3DDISPLAYMODE Desktop() const { return m_desktop; }

private:
    std::atomic<ULONG> m_nRef{1};
    bool m_bSdl = false;
    D3DDISPLAYMODE m_desktop{};
    std::vector<D3DDISPLAYMODE> m_modes;
};

void FillCaps(D3DCAPS8* pCaps);
// Read-back and write of a rectangle of a GPU surface in the surface's
// format (locks of the back buffer and render targets).
void DeviceReadSurface(CDevice8* d, CSurface8* s, const RECT& r, BYTE* dst, size_t pitch);
void DeviceWriteSurface(CDevice8* d, CSurface8* s, const RECT& r, const BYTE* src, size_t pitch);
// 4:3 sizes of at least 640x480 that fit a desktop of the given size.
std::vector<D3DDISPLAYMODE> StandardModes(UINT desktopW, UINT desktopH, UINT refresh);

} // namespace vrn_d3d
