// The Direct3D 8 device: creation, threads, state, render targets, copies,
// Present.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "d3d8_device.h"
#include "d3d8_format.h"
#include "platform/input_script.h"
#include "d3d_shader.h"
#include "win_window.h"

namespace vrn_d3d {

// Process-wide counters, atomic because several devices and threads may raise them; VrnD3DGetStats
// reads them.
std::atomic<int> g_nLiveDevices{0};
std::atomic<uint64_t> g_nProgramHits{0}, g_nProgramMisses{0}, g_nGLErrors{0};
std::atomic<uint64_t> g_nPresents{0};

namespace {
// When set, it turns a window handle into an SDL window in place of VrnGetSdlWindow.
VrnD3DWindowSource g_pfnWindowSource = nullptr;
// What TestCooperativeLevel answers. It stays D3D_OK until VrnD3DSetCooperativeLevelResult puts
// another result in.
std::atomic<HRESULT> g_hrCooperative{D3D_OK};
IVrnShaderProvider* g_pShaderProvider = nullptr;

D3DMATRIX Identity()
{
    D3DMATRIX m;
    memset(&m, 0, sizeof m);
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

} // namespace

// Returns a x b. With Direct3D's row vectors the transform a is applied first and b second, so the
// arguments cannot be swapped.
D3DMATRIX MulMatrix(const D3DMATRIX& a, const D3DMATRIX& b)
{
    D3DMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

// ---- guard ----

CDevice8::Guard::Guard(CDevice8* d, bool bGL) : m_d(d)
{
    // The device lock nests: a thread that holds it may build further guards, as MultiplyTransform
    // does through GetTransform and SetTransform. m_nDepth counts the guards alive, and the
    // context is taken only when bGL asks for it and it is not current yet.
    d->m_mutex.lock();
    ++d->m_nDepth;
    if (bGL && !d->m_bCurrent)
        d->MakeCurrent();
}

CDevice8::Guard::~Guard()
{
    // Only the outermost guard gives the context back, and not within a scene, where the scene's
    // thread keeps it. This must come before the unlock, or another thread could try to take a
    // context that is still current here.
    if (--m_d->m_nDepth == 0 && !m_d->m_bInScene && m_d->m_bCurrent)
        m_d->ReleaseCurrent();
    m_d->m_mutex.unlock();
}

namespace {
// SDL keeps the current context in thread-local data that it frees only for
// its own threads; free it when any thread that drew ends.
struct SdlTlsCleanup {
    ~SdlTlsCleanup() { SDL_TLSCleanup(); }
};
} // namespace

void CDevice8::MakeCurrent()
{
    // Being thread_local, the object is set up once on each thread that passes here, and its
    // destructor then runs when that thread ends.
    static thread_local SdlTlsCleanup s_cleanup;
    (void)&s_cleanup;
    if (SDL_GL_MakeCurrent(m_pWindow, static_cast<SDL_GLContext>(m_glContext)) != 0)
        Log("cannot make the GL context current: %s", SDL_GetError());
    m_bCurrent = true;
}

void CDevice8::ReleaseCurrent()
{
    // Another thread may take the context once this one lets it go.
    SDL_GL_MakeCurrent(m_pWindow, nullptr);
    m_bCurrent = false;
}

void CDevice8::CheckGL(const char* where)
{
#ifndef NDEBUG
    // Drains the whole error queue, since GL may hold more than one flag and an old one would be
    // blamed on a later call. Release builds skip this.
    for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) {
        ++g_nGLErrors;
        Log("GL error 0x%04X after %s", e, where);
    }
#else
    (void)where;
#endif
}

// ---- life cycle ----

CDevice8::CDevice8(CDirect3D8* pD3D, const D3DDEVICE_CREATION_PARAMETERS& cp) : m_pD3D(pD3D), m_cp(cp)
{
    // The device keeps its parent object alive; the destructor gives this reference back.
    m_pD3D->AddRef();
    ++g_nLiveDevices;
    memset(m_rs, 0, sizeof m_rs);
    memset(m_tss, 0, sizeof m_tss);
    m_view = m_proj = m_world = Identity();
    for (auto& t : m_texMat)
        t = Identity();
}

// Finds or opens the window, makes the GL context, creates the shared GL objects and the back
// buffers, then fills in the initial state. A failure returns at once and leaves what was made so
// far in the members, where the destructor looks for it.
HRESULT CDevice8::Init(const D3DPRESENT_PARAMETERS& ppIn)
{
    D3DPRESENT_PARAMETERS pp = ppIn;
    HWND hWnd = pp.hDeviceWindow ? pp.hDeviceWindow : m_cp.hFocusWindow;
    if (hWnd)
        m_pWindow = g_pfnWindowSource ? static_cast<SDL_Window*>(g_pfnWindowSource(hWnd)) : VrnGetSdlWindow(hWnd);
    // Stays null when no SDL window belongs to the handle; a window of the device's own is then
    // opened below.
    m_hWnd = m_pWindow ? hWnd : nullptr;
    // An existing window must have been created with the OpenGL flag, because a GL context is
    // about to be made for it.
    if (m_pWindow && !(SDL_GetWindowFlags(m_pWindow) & SDL_WINDOW_OPENGL)) {
        Log("CreateDevice: the window was not made for OpenGL");
        return D3DERR_NOTAVAILABLE;
    }
    // A windowed device takes each size given as zero from its window; what is still zero
    // afterwards becomes 640 x 480.
    if (m_pWindow && pp.Windowed && (pp.BackBufferWidth == 0 || pp.BackBufferHeight == 0)) {
        int w = 0, h = 0;
        SDL_GetWindowSize(m_pWindow, &w, &h);
        if (!pp.BackBufferWidth)
            pp.BackBufferWidth = static_cast<UINT>(w);
        if (!pp.BackBufferHeight)
            pp.BackBufferHeight = static_cast<UINT>(h);
    }
    if (pp.BackBufferWidth == 0)
        pp.BackBufferWidth = 640;
    if (pp.BackBufferHeight == 0)
        pp.BackBufferHeight = 480;
    if (pp.BackBufferFormat == D3DFMT_UNKNOWN)
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    if (pp.BackBufferWidth > 8192 || pp.BackBufferHeight > 8192 ||
        !(pp.BackBufferFormat == D3DFMT_X8R8G8B8 || pp.BackBufferFormat == D3DFMT_A8R8G8B8 ||
          pp.BackBufferFormat == D3DFMT_R5G6B5 || pp.BackBufferFormat == D3DFMT_X1R5G5B5 ||
          pp.BackBufferFormat == D3DFMT_A1R5G5B5)) {
        Log("CreateDevice: back buffer %ux%u format %u not supported", pp.BackBufferWidth, pp.BackBufferHeight,
            static_cast<unsigned>(pp.BackBufferFormat));
        return D3DERR_INVALIDCALL;
    }
    if (pp.MultiSampleType != D3DMULTISAMPLE_NONE) {
        Log("CreateDevice: multisampling is not offered");
        return D3DERR_INVALIDCALL;
    }
    // SDL reads these attributes when it creates a window or a context, so they must be set before
    // both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The window itself needs no depth or stencil bits: drawing goes to framebuffer objects with
    // depth surfaces of their own, and Present copies only colour to the window.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    if (!m_pWindow) {
        m_pWindow = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     static_cast<int>(pp.BackBufferWidth), static_cast<int>(pp.BackBufferHeight),
                                     SDL_WINDOW_OPENGL);
        if (!m_pWindow) {
            Log("CreateDevice: cannot open a window: %s", SDL_GetError());
            return D3DERR_NOTAVAILABLE;
        }
        // Only a window opened here is destroyed with the device; one that was handed in stays
        // with its owner.
        m_bOwnWindow = true;
    }
    m_glContext = SDL_GL_CreateContext(m_pWindow);
    if (!m_glContext) {
        Log("CreateDevice: no OpenGL 3.3 core context: %s", SDL_GetError());
        return D3DERR_NOTAVAILABLE;
    }
    m_bCurrent = true; // SDL makes a new context current on this thread
    // Does the work of a Guard by hand, because the new context is already current. The local Exit
    // object undoes it on every return below, so that another thread can take the context after
    // Init.
    m_mutex.lock();
    ++m_nDepth;
    struct Exit {
        CDevice8* d;
        ~Exit()
        {
            if (--d->m_nDepth == 0 && d->m_bCurrent)
                d->ReleaseCurrent();
            d->m_mutex.unlock();
        }
    } exitGuard{this};
    // epoxy reports major x 10 + minor, so version 3.3 reads as 33.
    if (epoxy_gl_version() < 33) {
        Log("CreateDevice: OpenGL %d.%d is below 3.3", epoxy_gl_version() / 10, epoxy_gl_version() % 10);
        return D3DERR_NOTAVAILABLE;
    }

    VrnShowFullScreen(m_pWindow, !pp.Windowed);
    // Waiting for the vertical blank is used only in full screen, and there only if the caller did
    // not ask for immediate presentation.
    const bool bVsync = !pp.Windowed && pp.FullScreen_PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE;
    SDL_GL_SetSwapInterval(bVsync ? 1 : 0);
    m_pp = pp;

    glGenVertexArrays(1, &m_vao);
    // A core profile draws only with a vertex array object bound; this single one stays bound.
    glBindVertexArray(m_vao);
    glGenFramebuffers(1, &m_fbo);
    glGenFramebuffers(1, &m_readFbo);
    glGenSamplers(8, m_samplers);
    glGenBuffers(1, &m_streamVb);
    glBindBuffer(GL_ARRAY_BUFFER, m_streamVb);
    // Storage for vertices that come from the caller's memory: 4 << 20 is 4 MiB here, and the
    // index buffer below gets 1 MiB.
    glBufferData(GL_ARRAY_BUFFER, 4 << 20, nullptr, GL_STREAM_DRAW);
    glGenBuffers(1, &m_streamIb);
    // Bound as an array buffer although it holds indices: the element array binding belongs to the
    // vertex array object, which would be changed by it.
    glBindBuffer(GL_ARRAY_BUFFER, m_streamIb);
    glBufferData(GL_ARRAY_BUFFER, 1 << 20, nullptr, GL_STREAM_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Sampling a stage without a texture gives opaque white, so untextured
    // draws with the default MODULATE show their vertex colour.
    glGenTextures(1, &m_whiteTex);
    glBindTexture(GL_TEXTURE_2D, m_whiteTex);
    const DWORD white = 0xFFFFFFFFu;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &white);
    // The texture has one level only. Without this limit the default mipmapping filter would count
    // it as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glFrontFace(GL_CCW);
    m_bAnisotropy = epoxy_gl_version() >= 46 || epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                    epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
    // Constant values that a shader reads from attributes 4 and 5 while no array feeds them: all
    // ones and all zeros.
    glVertexAttrib4f(4, 1, 1, 1, 1);
    glVertexAttrib4f(5, 0, 0, 0, 0);

    // Comes after the GL objects, since the surfaces made here need a working context.
    if (!CreateBackBuffers(pp))
        return D3DERR_OUTOFVIDEOMEMORY;
    // The window scales the picture; the pointer is reported in its pixels.
    VrnSetLogicalClientSize(m_hWnd, static_cast<int>(pp.BackBufferWidth), static_cast<int>(pp.BackBufferHeight));

    // Direct3D's initial state.
    m_rs[D3DRS_ZENABLE] = pp.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    m_rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    m_rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    m_rs[D3DRS_ZWRITEENABLE] = TRUE;
    m_rs[D3DRS_LASTPIXEL] = TRUE;
    m_rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    m_rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    m_rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    m_rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    m_rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    // Float states are stored as their bit pattern in a DWORD, so 1.0f is held as 0x3F800000, not
    // as 1.
    m_rs[D3DRS_FOGSTART] = F2DW(0.0f);
    m_rs[D3DRS_FOGEND] = F2DW(1.0f);
    m_rs[D3DRS_FOGDENSITY] = F2DW(1.0f);
    m_rs[D3DRS_STENCILFAIL] = m_rs[D3DRS_STENCILZFAIL] = m_rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    m_rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    m_rs[D3DRS_STENCILMASK] = m_rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    m_rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    m_rs[D3DRS_CLIPPING] = TRUE;
    m_rs[D3DRS_LIGHTING] = TRUE;
    m_rs[D3DRS_COLORVERTEX] = TRUE;
    m_rs[D3DRS_LOCALVIEWER] = TRUE;
    m_rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    m_rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    m_rs[D3DRS_POINTSIZE] = F2DW(1.0f);
    m_rs[D3DRS_POINTSIZE_MIN] = F2DW(1.0f);
    m_rs[D3DRS_POINTSCALE_A] = F2DW(1.0f);
    m_rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
    m_rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFFu;
    m_rs[D3DRS_POINTSIZE_MAX] = F2DW(64.0f);
    m_rs[D3DRS_COLORWRITEENABLE] = 0xF;
    m_rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    // Only stage 0 is active at first; a disabled colour operation ends the chain of stages. Each
    // stage starts with the texture coordinate set of its own number.
    for (DWORD i = 0; i < 8; ++i) {
        DWORD* t = m_tss[i];
        t[D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        t[D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        t[D3DTSS_COLORARG1] = t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        t[D3DTSS_COLORARG2] = t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        t[D3DTSS_COLORARG0] = t[D3DTSS_ALPHAARG0] = t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        t[D3DTSS_TEXCOORDINDEX] = i;
        t[D3DTSS_ADDRESSU] = t[D3DTSS_ADDRESSV] = t[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
        t[D3DTSS_MAGFILTER] = t[D3DTSS_MINFILTER] = D3DTEXF_POINT;
        t[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
        t[D3DTSS_MAXANISOTROPY] = 1;
        // All ones stand for "not known", as in m_boundTex, so that no cached sampler value is
        // taken for the one in force.
        m_samplerState[i].fill(~0u);
    }
    m_material.Diffuse = {1, 1, 1, 1};
    m_material.Ambient = {1, 1, 1, 1};
    CheckGL("CreateDevice");
    VrnInputScriptDeviceReset();
    return D3D_OK;
}

// Makes the back buffer, and a depth surface if asked for, and binds both as the current targets.
// The members are overwritten without a release, so in Reset the old bindings have to be dropped
// first.
bool CDevice8::CreateBackBuffers(const D3DPRESENT_PARAMETERS& pp)
{
    m_pBackBuffer = new CSurface8(this, SurfaceKind::BackBuffer, pp.BackBufferWidth, pp.BackBufferHeight,
                                  pp.BackBufferFormat, nullptr, 0, false);
    m_pRT = m_pBackBuffer;
    // m_pRT counts its own binding next to the one m_pBackBuffer holds, because each slot is
    // released separately through SetRtBinding.
    m_pRT->BindAddRef();
    if (pp.EnableAutoDepthStencil) {
        // A format that is not a depth format is replaced by D24S8 instead of failing.
        D3DFORMAT df = IsDepthFormat(pp.AutoDepthStencilFormat) ? pp.AutoDepthStencilFormat : D3DFMT_D24S8;
        m_pAutoDepth = new CSurface8(this, SurfaceKind::Depth, pp.BackBufferWidth, pp.BackBufferHeight, df, nullptr,
                                     0, false);
        m_pDS = m_pAutoDepth;
        m_pDS->BindAddRef();
    }
    m_vp = {0, 0, pp.BackBufferWidth, pp.BackBufferHeight, 0.0f, 1.0f};
    // Creating surfaces binds textures behind the cache's back, so the noted bindings are no
    // longer valid.
    for (GLuint& b : m_boundTex)
        b = ~0u;
    // The framebuffer still has the old attachments; ApplyRenderTarget attaches the new ones when
    // they are first needed. The raised counter shows that values worked out from the viewport are
    // out of date.
    m_bRtDirty = true;
    ++m_genView;
    return true;
}

// Lets go of all bound resources and GL objects. The context must be current, and it must run
// before the context is deleted.
void CDevice8::DestroyGL()
{
    for (auto& t : m_pTextures)
        if (t) {
            // The slot is emptied before the release, so that code run by a resource's destruction
            // does not find a pointer to it in the device.
            CTexture8* p = t;
            t = nullptr;
            p->Ref().BindRelease();
        }
    for (auto& s : m_pStream)
        if (s) {
            CVertexBuffer8* p = s;
            s = nullptr;
            p->Ref().BindRelease();
        }
    if (m_pIndices) {
        CIndexBuffer8* p = m_pIndices;
        m_pIndices = nullptr;
        p->Ref().BindRelease();
    }
    // The target slots go through the same helper as in normal use; the back buffer is freed only
    // when neither m_pRT nor m_pBackBuffer binds it any more.
    SetRtBinding(m_pRT, nullptr);
    SetRtBinding(m_pDS, nullptr);
    SetRtBinding(m_pBackBuffer, nullptr);
    SetRtBinding(m_pAutoDepth, nullptr);
    for (auto& kv : m_programs)
        if (kv.second->prog)
            glDeleteProgram(kv.second->prog);
    m_programs.clear();
    m_pBoundProgram = m_pLastProgram = nullptr;
    glDeleteVertexArrays(1, &m_vao);
    glDeleteFramebuffers(1, &m_fbo);
    glDeleteFramebuffers(1, &m_readFbo);
    glDeleteSamplers(8, m_samplers);
    glDeleteBuffers(1, &m_streamVb);
    glDeleteBuffers(1, &m_streamIb);
    glDeleteTextures(1, &m_whiteTex);
}

CDevice8::~CDevice8()
{
    // Without a context Init stopped early, and there are no GL objects to delete.
    if (m_glContext) {
        {
            // The inner block ends the guard, and with it the use of the context, before the
            // context is deleted.
            Guard g(this, true);
            // A device released in the middle of a scene still holds the extra lock of BeginScene.
            // It is undone here, and with the flag cleared the guard also lets the context go.
            if (m_bInScene) {
                m_bInScene = false;
                m_mutex.unlock();
            }
            DestroyGL();
            CheckGL("device release");
        }
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_glContext));
    }
    // A full-screen device gives the desktop back when it goes.
    if (m_pWindow && !m_bOwnWindow && !m_pp.Windowed)
        VrnShowFullScreen(m_pWindow, false);
    if (m_bOwnWindow && m_pWindow)
        SDL_DestroyWindow(m_pWindow);
    // Matches the AddRef of the constructor and comes last, after everything that might still use
    // the device's parent.
    m_pD3D->Release();
    --g_nLiveDevices;
}

// No interface can be queried; the out pointer is cleared so that the caller does not use an old
// value.
HRESULT CDevice8::QueryInterface(REFIID, void** ppv)
{
    if (ppv)
        *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CDevice8::AddRef() { return ++m_nRef; }

ULONG CDevice8::Release()
{
    // The count is copied first, because the member no longer exists after the delete.
    ULONG n = --m_nRef;
    if (n == 0)
        delete this;
    return n;
}

HRESULT CDevice8::TestCooperativeLevel()
{
    const HRESULT hr = g_hrCooperative.load();
    // A scripted run is told about each check and its result.
    VrnInputScriptDeviceChecked(hr);
    return hr;
}

HRESULT CDevice8::GetDirect3D(IDirect3D8** pp)
{
    if (!pp)
        return D3DERR_INVALIDCALL;
    // The caller receives a reference of its own and has to release it.
    m_pD3D->AddRef();
    *pp = m_pD3D;
    return D3D_OK;
}

HRESULT CDevice8::GetDeviceCaps(D3DCAPS8* pCaps)
{
    if (!pCaps)
        return D3DERR_INVALIDCALL;
    FillCaps(pCaps);
    return D3D_OK;
}

HRESULT CDevice8::GetDisplayMode(D3DDISPLAYMODE* pMode)
{
    if (!pMode)
        return D3DERR_INVALIDCALL;
    // In full screen the mode is put together from the back buffer's size and format, with the
    // refresh rate of the desktop.
    if (m_pp.Windowed)
        *pMode = m_pD3D->Desktop();
    else
        *pMode = {m_pp.BackBufferWidth, m_pp.BackBufferHeight, m_pD3D->Desktop().RefreshRate, m_pp.BackBufferFormat};
    return D3D_OK;
}

HRESULT CDevice8::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* p)
{
    if (!p)
        return D3DERR_INVALIDCALL;
    *p = m_cp;
    return D3D_OK;
}

// Replaces the back buffer and the depth surface with new ones of the given size. The GL context,
// the programs, the render states and the bound textures and streams are kept.
HRESULT CDevice8::Reset(D3DPRESENT_PARAMETERS* pp)
{
    if (!pp)
        return D3DERR_INVALIDCALL;
    Guard g(this, true);
    // A zero size is refused here, unlike in Init. The check comes before any binding is dropped,
    // so a refused call leaves the old targets in place.
    if (pp->BackBufferWidth == 0 || pp->BackBufferHeight == 0 || pp->BackBufferWidth > 8192 ||
        pp->BackBufferHeight > 8192)
        return D3DERR_INVALIDCALL;
    // Has to come before CreateBackBuffers, which assigns these members without releasing what
    // they held.
    SetRtBinding(m_pRT, nullptr);
    SetRtBinding(m_pDS, nullptr);
    SetRtBinding(m_pBackBuffer, nullptr);
    SetRtBinding(m_pAutoDepth, nullptr);
    D3DPRESENT_PARAMETERS p = *pp;
    if (p.BackBufferFormat == D3DFMT_UNKNOWN)
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
    VrnShowFullScreen(m_pWindow, !p.Windowed);
    m_pp = p;
    CreateBackBuffers(p);
    VrnSetLogicalClientSize(m_hWnd, static_cast<int>(p.BackBufferWidth), static_cast<int>(p.BackBufferHeight));
    m_bStateDirty = true;
    VrnInputScriptDeviceReset();
    return D3D_OK;
}

HRESULT CDevice8::Present(const RECT* pSrc, const RECT* pDst, HWND hWnd, const RGNDATA* pDirty)
{
    // The guard lives only inside PresentFrame, so the device is unlocked by the time the script's
    // frame runs.
    const HRESULT hr = PresentFrame(pSrc, pDst, hWnd, pDirty);
    // A scripted run moves its clock and input once per frame, with the
    // device free again (due timers may draw).
    if (SUCCEEDED(hr))
        VrnInputScriptFrame();
    return hr;
}

HRESULT CDevice8::PresentFrame(const RECT*, const RECT*, HWND, const RGNDATA*)
{
    Guard g(this, true);
    if (m_bInScene && m_sceneThread != std::this_thread::get_id())
        return D3DERR_INVALIDCALL;
    const GLint bw = static_cast<GLint>(m_pBackBuffer->Width()), bh = static_cast<GLint>(m_pBackBuffer->Height());
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(m_pWindow, &dw, &dh);
    // A window without a drawable area falls back to the back buffer's size, which keeps zeros out
    // of the fitting below.
    if (dw <= 0 || dh <= 0) {
        dw = bw;
        dh = bh;
    }
    // Keep the picture's shape: scale to fit and letterbox the rest (the
    // window layer maps the pointer through the same rectangle).
    const RECT fit = VrnFitPicture(dw, dh, bw, bh);
    const GLint dx = fit.left, dy = fit.top, sw = fit.right - fit.left, sh = fit.bottom - fit.top;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_pBackBuffer->GpuTexture(), 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // A scissor left on would cut both the clear and the copy, and a colour mask would leave
    // channels of the clear untouched.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The whole window is cleared to black first, which gives the bars beside a letterboxed
    // picture their colour.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Row 0 of the back buffer is the top of the picture.
    glBlitFramebuffer(0, 0, bw, bh, dx, dy + sh, dx + sw, dy, GL_COLOR_BUFFER_BIT,
                      (sw == bw && sh == bh) ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // The capture reads the back buffer, not the window, so its size does not depend on how the
    // window scales the picture.
    if (VrnInputScriptCaptureDue()) {
        std::vector<BYTE> px(static_cast<size_t>(bw) * bh * 4);
        ReadRect(m_pBackBuffer, RECT{0, 0, bw, bh}, D3DFMT_A8R8G8B8, px.data(), static_cast<size_t>(bw) * 4);
        VrnInputScriptCapture(bw, bh, px.data(), static_cast<size_t>(bw) * 4);
    }
    SDL_GL_SwapWindow(m_pWindow);
    // The window's framebuffer is still bound for drawing, and the scissor and colour mask were
    // changed; both flags make the next use put them back.
    m_bRtDirty = true;
    m_bStateDirty = true;
    ++g_nPresents;
    CheckGL("Present");
    return D3D_OK;
}

HRESULT CDevice8::GetBackBuffer(UINT BackBuffer, D3DBACKBUFFER_TYPE, IDirect3DSurface8** pp)
{
    // There is a single back buffer, so any index but 0 is refused. The surface returned carries a
    // reference for the caller.
    if (!pp || BackBuffer != 0)
        return D3DERR_INVALIDCALL;
    m_pBackBuffer->AddRef();
    *pp = m_pBackBuffer;
    return D3D_OK;
}

HRESULT CDevice8::GetRasterStatus(D3DRASTER_STATUS* p)
{
    if (!p)
        return D3DERR_INVALIDCALL;
    // Reports a vertical blank at every call, so code that polls for one goes on at once.
    p->InVBlank = TRUE;
    p->ScanLine = 0;
    return D3D_OK;
}

void CDevice8::GetGammaRamp(D3DGAMMARAMP* pRamp)
{
    if (!pRamp)
        return;
    // A straight ramp: i x 257 stretches 0..255 over 0..65535, with 255 giving exactly 65535. It
    // is not read from the display.
    for (int i = 0; i < 256; ++i)
        pRamp->red[i] = pRamp->green[i] = pRamp->blue[i] = static_cast<WORD>(i * 257);
}

// ---- resources ----

HRESULT CDevice8::CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                IDirect3DTexture8** pp)
{
    if (!pp)
        return D3DERR_INVALIDCALL;
    *pp = nullptr;
    if (Width == 0 || Height == 0 || Width > 4096 || Height > 4096 || !IsSupportedColorFormat(Format)) {
        Log("CreateTexture: %ux%u format %u not supported", Width, Height, static_cast<unsigned>(Format));
        return D3DERR_INVALIDCALL;
    }
    // Render targets need a format that can be drawn to: neither compressed nor of a single byte
    // per pixel.
    if ((Usage & D3DUSAGE_RENDERTARGET) &&
        (Pool != D3DPOOL_DEFAULT || IsCompressed(Format) || BytesPerPixel(Format) < 2)) {
        Log("CreateTexture: a render target must be in the default pool, 16 or 32 bits");
        return D3DERR_INVALIDCALL;
    }
    Guard g(this, true);
    auto* t = new CTexture8(this, Width, Height, Levels, Usage, Format, Pool);
    for (GLuint& b : m_boundTex)
        b = ~0u; // creation rebinds the active unit
    CheckGL("CreateTexture");
    *pp = t;
    return D3D_OK;
}

HRESULT CDevice8::CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool, IDirect3DVertexBuffer8** pp)
{
    // Sizes go up to 256 MiB; empty buffers are refused.
    if (!pp || Length == 0 || Length > (256u << 20))
        return D3DERR_INVALIDCALL;
    Guard g(this, true);
    *pp = new CVertexBuffer8(this, Length, Usage, FVF, Pool);
    // Making a buffer can change the array buffer binding, so the vertex attributes have to be set
    // up anew at the next draw.
    m_pAttribLayout = nullptr;
    return D3D_OK;
}

HRESULT CDevice8::CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                   IDirect3DIndexBuffer8** pp)
{
    if (!pp || Length == 0 || Length > (256u << 20) || (Format != D3DFMT_INDEX16 && Format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    Guard g(this, true);
    *pp = new CIndexBuffer8(this, Length, Usage, Format, Pool);
    m_pAttribLayout = nullptr;
    return D3D_OK;
}

HRESULT CDevice8::CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE, BOOL,
                                     IDirect3DSurface8** pp)
{
    // Only colour formats of at least two bytes per pixel pass; depth formats have their own
    // creation call below.
    if (!pp || Width == 0 || Height == 0 || Width > 8192 || Height > 8192 || BytesPerPixel(Format) < 2 ||
        IsDepthFormat(Format))
        return D3DERR_INVALIDCALL;
    Guard g(this, true);
    *pp = new CSurface8(this, SurfaceKind::RenderTarget, Width, Height, Format);
    for (GLuint& b : m_boundTex)
        b = ~0u; // creation rebinds the active unit
    CheckGL("CreateRenderTarget");
    return D3D_OK;
}

HRESULT CDevice8::CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE,
                                            IDirect3DSurface8** pp)
{
    if (!pp || Width == 0 || Height == 0 || Width > 8192 || Height > 8192 || !IsDepthFormat(Format))
        return D3DERR_INVALIDCALL;
    Guard g(this, true);
    *pp = new CSurface8(this, SurfaceKind::Depth, Width, Height, Format);
    CheckGL("CreateDepthStencilSurface");
    return D3D_OK;
}

HRESULT CDevice8::CreateImageSurface(UINT Width, UINT Height, D3DFORMAT Format, IDirect3DSurface8** pp)
{
    if (!pp)
        return D3DERR_INVALIDCALL;
    *pp = nullptr;
    if (Width == 0 || Height == 0 || Width > 8192 || Height > 8192 || !IsSupportedColorFormat(Format)) {
        Log("CreateImageSurface: %ux%u format %u not supported", Width, Height, static_cast<unsigned>(Format));
        return D3DERR_INVALIDCALL;
    }
    // An image surface is worked on through its CPU bits, so the lock is enough and no context is
    // needed.
    Guard g(this, false);
    *pp = new CSurface8(this, SurfaceKind::Image, Width, Height, Format);
    return D3D_OK;
}

// Removes each trace of a texture that is going away. The pointers are cleared without a release,
// because the object is already on its way out.
void CDevice8::ForgetTexture(CTexture8* p)
{
    for (int i = 0; i < 8; ++i) {
        if (m_pTextures[i] == p)
            m_pTextures[i] = nullptr;
        // GL hands out the names of deleted textures again, so with an old entry left here a new
        // texture of the same name would be taken for bound.
        if (m_boundTex[i] == p->GlTexture())
            m_boundTex[i] = ~0u;
    }
}

GLuint CDevice8::ReadFbo() { return m_readFbo; }

// ---- copies ----

// The context is let go between calls outside a scene, and the software
// rasteriser can then still be filling tiles of a surface that earlier
// calls drew when a later call reads it: a copy or a read-back would take
// some tiles from before those draws. Copies that read a surface wait for
// all drawing first (they are rare: captures, locks of render targets,
// backdrop copies).
void CDevice8::WaitForDrawing() { glFinish(); }

// GPU surfaces are read back as 32-bit pixels whatever their format; ReadRect converts them if
// another layout is wanted.
static D3DFORMAT GpuReadFormat(D3DFORMAT f) { return f == D3DFMT_A8R8G8B8 ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8; }

// Reads a rectangle of a GPU surface into CPU memory in the format asked for. It takes no guard,
// so the caller must hold one with the context current, and must have checked the rectangle
// against the surface.
void CDevice8::ReadRect(CSurface8* src, const RECT& r, D3DFORMAT dstFmt, BYTE* dst, size_t dstPitch)
{
    const UINT w = static_cast<UINT>(r.right - r.left), h = static_cast<UINT>(r.bottom - r.top);
    const D3DFORMAT readFmt = GpuReadFormat(src->Format());
    // The same layout as read: straight into the destination; otherwise
    // through a buffer that is not cleared first (every byte is read into).
    const bool bDirect = dstFmt == readFmt && dstPitch % 4 == 0;
    std::unique_ptr<BYTE[]> tmp(bDirect ? nullptr : new BYTE[static_cast<size_t>(w) * h * 4]);
    WaitForDrawing();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, src->GpuTexture(),
                           src->GpuLevel());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // GL counts the row length in pixels, not bytes: a pitch of 2560 gives 640. This is why the
    // direct way needs a pitch that divides by 4.
    glPixelStorei(GL_PACK_ROW_LENGTH, bDirect ? static_cast<GLint>(dstPitch / 4) : 0);
    glReadPixels(r.left, r.top, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, bDirect ? dst : tmp.get());
    // Put back to 0 so that later reads with tight rows are not spread out by this pitch.
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    if (!bDirect)
        ConvertRect(readFmt, tmp.get(), static_cast<size_t>(w) * 4, dstFmt, dst, dstPitch, w, h);
}

// Uploads a rectangle of CPU pixels to a GPU surface, under the same conditions as ReadRect: a
// guard held, the context current and the rectangle checked.
void CDevice8::WriteRect(CSurface8* dst, int x, int y, UINT w, UINT h, D3DFORMAT srcFmt, const BYTE* src,
                         size_t srcPitch)
{
    // Already in the upload layout: straight from the source; otherwise
    // converted into a buffer that is not cleared first.
    const bool bDirect = srcFmt == D3DFMT_A8R8G8B8 && srcPitch % 4 == 0;
    std::unique_ptr<BYTE[]> tmp(bDirect ? nullptr : new BYTE[static_cast<size_t>(w) * h * 4]);
    if (!bDirect)
        ConvertRect(srcFmt, src, srcPitch, D3DFMT_A8R8G8B8, tmp.get(), static_cast<size_t>(w) * 4, w, h);
    glActiveTexture(GL_TEXTURE0);
    // The upload goes through texture unit 0. The active unit is noted, and the cached binding is
    // marked unknown so that the next draw binds its own texture again.
    m_activeUnit = GL_TEXTURE0;
    glBindTexture(GL_TEXTURE_2D, dst->GpuTexture());
    m_boundTex[0] = ~0u;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, bDirect ? static_cast<GLint>(srcPitch / 4) : 0);
    glTexSubImage2D(GL_TEXTURE_2D, dst->GpuLevel(), x, y, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_BGRA,
                    GL_UNSIGNED_INT_8_8_8_8_REV, bDirect ? src : tmp.get());
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// Entry for the surface code: reads in the surface's own format, so pitch must fit rows of that
// format. It adds no locking, which stays with the caller.
void DeviceReadSurface(CDevice8* d, CSurface8* s, const RECT& r, BYTE* dst, size_t pitch)
{
    d->ReadRect(s, r, s->Format(), dst, pitch);
}

void DeviceWriteSurface(CDevice8* d, CSurface8* s, const RECT& r, const BYTE* src, size_t pitch)
{
    d->WriteRect(s, r.left, r.top, static_cast<UINT>(r.right - r.left), static_cast<UINT>(r.bottom - r.top),
                 s->Format(), src, pitch);
}

HRESULT CDevice8::CopyRects(IDirect3DSurface8* pSrc, const RECT* pRects, UINT cRects, IDirect3DSurface8* pDst,
                            const POINT* pPoints)
{
    auto* src = static_cast<CSurface8*>(pSrc);
    auto* dst = static_cast<CSurface8*>(pDst);
    // Copies within one surface are refused, as are depth surfaces.
    if (!src || !dst || src == dst || src->Kind() == SurfaceKind::Depth || dst->Kind() == SurfaceKind::Depth) {
        Log("CopyRects: invalid surfaces");
        return D3DERR_INVALIDCALL;
    }
    const bool bCompressed = IsCompressed(src->Format()) || IsCompressed(dst->Format());
    if (bCompressed && src->Format() != dst->Format()) {
        Log("CopyRects: compressed surfaces copy only to the same format");
        return D3DERR_INVALIDCALL;
    }
    Guard g(this, true);
    RECT whole{0, 0, static_cast<LONG>(src->Width()), static_cast<LONG>(src->Height())};
    // Without a list of rectangles the whole source is copied once, and cRects is ignored.
    const UINT n = pRects ? cRects : 1;
    for (UINT i = 0; i < n; ++i) {
        const RECT r = pRects ? pRects[i] : whole;
        // Without points each rectangle lands at the position it has in the source.
        const POINT p = pPoints ? pPoints[i] : POINT{r.left, r.top};
        const LONG w = r.right - r.left, h = r.bottom - r.top;
        // Checked for each rectangle just before it is copied, so when a later one fails, the
        // earlier ones have already been written.
        if (r.left < 0 || r.top < 0 || w <= 0 || h <= 0 || r.right > whole.right || r.bottom > whole.bottom ||
            p.x < 0 || p.y < 0 || p.x + w > static_cast<LONG>(dst->Width()) ||
            p.y + h > static_cast<LONG>(dst->Height())) {
            Log("CopyRects: rectangle %d,%d-%d,%d to %d,%d outside a surface", r.left, r.top, r.right, r.bottom, p.x,
                p.y);
            return D3DERR_INVALIDCALL;
        }
        if (bCompressed) {
            // Compressed pictures can only be moved in whole 4 x 4 blocks, so both corners must be
            // multiples of 4; the copy works on CPU bits alone.
            if (((r.left | r.top | p.x | p.y) & 3) || !src->CpuBits() || !dst->CpuBits())
                return D3DERR_INVALIDCALL;
            const UINT bb = src->Format() == D3DFMT_DXT1 ? 8 : 16;
            // Sizes round up to whole blocks: a width of 10 gives (10 + 3) / 4 = 3 blocks, 24
            // bytes in DXT1.
            const size_t rowBytes = static_cast<size_t>((w + 3) / 4) * bb;
            for (LONG by = 0; by < (h + 3) / 4; ++by)
                memcpy(dst->CpuBits() + static_cast<size_t>(p.y / 4 + by) * dst->CpuPitch() +
                           static_cast<size_t>(p.x / 4) * bb,
                       src->CpuBits() + static_cast<size_t>(r.top / 4 + by) * src->CpuPitch() +
                           static_cast<size_t>(r.left / 4) * bb,
                       rowBytes);
            dst->MarkCpuDirty();
            continue;
        }
        // Four ways follow, by where the two surfaces live: CPU to CPU converts, GPU to CPU reads
        // back, CPU to GPU uploads, and GPU to GPU blits.
        const UINT sbpp = BytesPerPixel(src->Format()), dbpp = BytesPerPixel(dst->Format());
        if (!src->IsGpu() && !dst->IsGpu()) {
            ConvertRect(src->Format(), src->CpuBits() + static_cast<size_t>(r.top) * src->CpuPitch() + r.left * sbpp,
                        src->CpuPitch(), dst->Format(),
                        dst->CpuBits() + static_cast<size_t>(p.y) * dst->CpuPitch() + p.x * dbpp, dst->CpuPitch(),
                        static_cast<UINT>(w), static_cast<UINT>(h));
            // Tells the surface that its CPU bits are newer than any copy made from them.
            dst->MarkCpuDirty();
        } else if (src->IsGpu() && !dst->IsGpu()) {
            ReadRect(src, r, dst->Format(), dst->CpuBits() + static_cast<size_t>(p.y) * dst->CpuPitch() + p.x * dbpp,
                     dst->CpuPitch());
            dst->MarkCpuDirty();
        } else if (!src->IsGpu() && dst->IsGpu()) {
            WriteRect(dst, p.x, p.y, static_cast<UINT>(w), static_cast<UINT>(h), src->Format(),
                      src->CpuBits() + static_cast<size_t>(r.top) * src->CpuPitch() + r.left * sbpp, src->CpuPitch());
        } else {
            WaitForDrawing();
            glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo);
            glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, src->GpuTexture(),
                                   src->GpuLevel());
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_fbo);
            glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, dst->GpuTexture(),
                                   dst->GpuLevel());
            // The drawing framebuffer is borrowed for the destination, and its depth attachment
            // belongs to the current target, so it is taken off for the blit.
            glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
            glDisable(GL_SCISSOR_TEST);
            glBlitFramebuffer(r.left, r.top, r.right, r.bottom, p.x, p.y, p.x + w, p.y + h, GL_COLOR_BUFFER_BIT,
                              GL_NEAREST);
            glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
            // Makes the next draw or clear attach the real render target and its depth buffer
            // again.
            m_bRtDirty = true;
        }
    }
    CheckGL("CopyRects");
    return D3D_OK;
}

HRESULT CDevice8::UpdateTexture(IDirect3DBaseTexture8* pSrc, IDirect3DBaseTexture8* pDst)
{
    auto* s = static_cast<CTexture8*>(pSrc);
    auto* d = static_cast<CTexture8*>(pDst);
    if (!s || !d || s->Format() != d->Format() || d->IsRenderTarget() || s->IsRenderTarget())
        return D3DERR_INVALIDCALL;
    Guard g(this, false);
    // Copies the levels both textures have, each of which must match in size. It moves CPU bits
    // only; MarkDirty afterwards notes that the destination's content has changed.
    for (UINT i = 0; i < s->LevelCount() && i < d->LevelCount(); ++i) {
        auto& ls = s->LevelAt(i);
        auto& ld = d->LevelAt(i);
        // Checked level by level, so a mismatch further down returns with the levels above it
        // already copied.
        if (ls.w != ld.w || ls.h != ld.h)
            return D3DERR_INVALIDCALL;
        if (!s->LevelBits(i) || !ld.bits.CopyFrom(ls.bits))
            return E_OUTOFMEMORY;
    }
    d->MarkDirty();
    return D3D_OK;
}

HRESULT CDevice8::GetFrontBuffer(IDirect3DSurface8* pDestSurface)
{
    auto* dst = static_cast<CSurface8*>(pDestSurface);
    if (!dst || dst->Width() < m_pBackBuffer->Width() || dst->Height() < m_pBackBuffer->Height())
        return D3DERR_INVALIDCALL;
    // What is delivered is the present content of the back buffer, placed at the top left of the
    // destination, which may be larger.
    return CopyRects(m_pBackBuffer, nullptr, 0, pDestSurface, nullptr);
}

// ---- render targets and scenes ----

void CDevice8::SetRtBinding(CSurface8*& slot, CSurface8* p)
{
    if (slot == p)
        return;
    // The new surface is counted before the old one is let go, and the slot already holds the new
    // value when the release runs. Passing null just empties the slot.
    if (p)
        p->BindAddRef();
    CSurface8* old = slot;
    slot = p;
    if (old)
        old->BindRelease();
}

HRESULT CDevice8::SetRenderTarget(IDirect3DSurface8* pRenderTarget, IDirect3DSurface8* pNewZStencil)
{
    auto* rt = static_cast<CSurface8*>(pRenderTarget);
    auto* ds = static_cast<CSurface8*>(pNewZStencil);
    if ((rt && !rt->IsGpu()) || (ds && ds->Kind() != SurfaceKind::Depth)) {
        Log("SetRenderTarget: not a render target or not a depth surface");
        return D3DERR_INVALIDCALL;
    }
    Guard g(this, true);
    // A null render target keeps the current one, while a null depth surface takes depth away.
    if (rt)
        SetRtBinding(m_pRT, rt);
    SetRtBinding(m_pDS, ds);
    // A new target resets the viewport to its full size, so a caller with a smaller viewport must
    // set it again afterwards.
    m_vp = {0, 0, m_pRT->Width(), m_pRT->Height(), 0.0f, 1.0f};
    m_bRtDirty = true;
    m_bStateDirty = true;
    ++m_genView;
    return D3D_OK;
}

HRESULT CDevice8::GetRenderTarget(IDirect3DSurface8** pp)
{
    if (!pp)
        return D3DERR_INVALIDCALL;
    Guard g(this, false);
    m_pRT->AddRef();
    *pp = m_pRT;
    return D3D_OK;
}

HRESULT CDevice8::GetDepthStencilSurface(IDirect3DSurface8** pp)
{
    if (!pp)
        return D3DERR_INVALIDCALL;
    Guard g(this, false);
    *pp = nullptr;
    // Without a depth surface the out pointer is already null and the call reports that none was
    // found.
    if (!m_pDS)
        return D3DERR_NOTFOUND;
    m_pDS->AddRef();
    *pp = m_pDS;
    return D3D_OK;
}

// Attaches the current target and depth surface to the drawing framebuffer. SetRenderTarget only
// sets m_bRtDirty, so several changes in a row cost one attachment.
void CDevice8::ApplyRenderTarget()
{
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_fbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_pRT->GpuTexture(),
                           m_pRT->GpuLevel());
    // Renderbuffer 0 detaches the depth buffer, which matters when the target before had one.
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              m_pDS ? m_pDS->DepthBuffer() : 0);
    m_bRtDirty = false;
}

HRESULT CDevice8::BeginScene()
{
    Guard g(this, true);
    // Reached only by the thread that has the scene; another thread waits in the guard above until
    // EndScene.
    if (m_bInScene) {
        Log("BeginScene inside a scene");
        return D3DERR_INVALIDCALL;
    }
    // The scene's thread keeps the device (and the context) until EndScene.
    m_mutex.lock();
    // Set while the guard is still alive, so that its end leaves the context current for the
    // scene's draws.
    m_bInScene = true;
    m_sceneThread = std::this_thread::get_id();
    return D3D_OK;
}

HRESULT CDevice8::EndScene()
{
    Guard g(this, true);
    if (!m_bInScene || m_sceneThread != std::this_thread::get_id()) {
        Log("EndScene without BeginScene on this thread");
        return D3DERR_INVALIDCALL;
    }
    // Cleared before the guard ends, so that the guard lets the context go. The unlock below takes
    // back the extra lock of BeginScene; the guard still holds its own until the return.
    m_bInScene = false;
    // Hands the scene's commands to the driver before another thread can take the context.
    glFlush();
    m_mutex.unlock();
    return D3D_OK;
}

HRESULT CDevice8::Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z, DWORD Stencil)
{
    Guard g(this, true);
    // A clear may be the first use of a new target, so the attachment is brought up to date here.
    if (m_bRtDirty)
        ApplyRenderTarget();
    GLbitfield mask = 0;
    if (Flags & D3DCLEAR_TARGET) {
        mask |= GL_COLOR_BUFFER_BIT;
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // Targets without alpha read back and blend as opaque.
        const bool bAlpha = m_pRT->Format() == D3DFMT_A8R8G8B8 || m_pRT->Format() == D3DFMT_A1R5G5B5 ||
                            m_pRT->Format() == D3DFMT_A4R4G4B4;
        // The colour is 0xAARRGGBB, one byte per channel, scaled to 0..1: a red byte of 128 gives
        // about 0.502.
        glClearColor(((Color >> 16) & 255) / 255.0f, ((Color >> 8) & 255) / 255.0f, (Color & 255) / 255.0f,
                     bAlpha ? (Color >> 24) / 255.0f : 1.0f);
    }
    // With no depth surface bound, the depth and stencil flags are passed over without an error.
    if ((Flags & D3DCLEAR_ZBUFFER) && m_pDS) {
        mask |= GL_DEPTH_BUFFER_BIT;
        // glClear obeys the write masks, so with depth writing switched off the buffer would stay
        // as it was. The stencil mask below is opened for the same reason.
        glDepthMask(GL_TRUE);
        glClearDepth(std::clamp(Z, 0.0f, 1.0f));
    }
    if ((Flags & D3DCLEAR_STENCIL) && m_pDS) {
        mask |= GL_STENCIL_BUFFER_BIT;
        glStencilMask(0xFF);
        glClearStencil(static_cast<GLint>(Stencil & 0xFF));
    }
    if (mask) {
        // Clears are limited to the viewport, and to the rectangles if any.
        glEnable(GL_SCISSOR_TEST);
        const LONG vx0 = static_cast<LONG>(m_vp.X), vy0 = static_cast<LONG>(m_vp.Y);
        const LONG vx1 = vx0 + static_cast<LONG>(m_vp.Width), vy1 = vy0 + static_cast<LONG>(m_vp.Height);
        const DWORD n = (pRects && Count) ? Count : 1;
        for (DWORD i = 0; i < n; ++i) {
            LONG x0 = vx0, y0 = vy0, x1 = vx1, y1 = vy1;
            if (pRects && Count) {
                x0 = std::max(x0, pRects[i].x1);
                y0 = std::max(y0, pRects[i].y1);
                x1 = std::min(x1, pRects[i].x2);
                y1 = std::min(y1, pRects[i].y2);
            }
            // A rectangle wholly outside the viewport is skipped; glScissor does not accept a
            // negative size.
            if (x1 <= x0 || y1 <= y0)
                continue;
            glScissor(x0, y0, x1 - x0, y1 - y0);
            glClear(mask);
        }
        glDisable(GL_SCISSOR_TEST);
        // The write masks and the scissor no longer match the render states, so the next draw must
        // apply them again.
        m_bStateDirty = true;
    }
    CheckGL("Clear");
    return D3D_OK;
}

// ---- state ----

HRESULT CDevice8::SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix)
{
    if (!pMatrix)
        return D3DERR_INVALIDCALL;
    Guard g(this, false);
    const DWORD s = State;
    if (s == D3DTS_VIEW)
        m_view = *pMatrix;
    else if (s == D3DTS_PROJECTION)
        m_proj = *pMatrix;
    else if (s >= D3DTS_TEXTURE0 && s <= D3DTS_TEXTURE7)
        m_texMat[s - D3DTS_TEXTURE0] = *pMatrix;
    else if (s == 256)
        m_world = *pMatrix;
    else if (s > 256 && s < 512)
        return D3D_OK; // vertex blending matrices are not used
    else
        return D3DERR_INVALIDCALL;
    // Counts changes, so that a user of the matrices can see whether the values it last took are
    // still current.
    ++m_genXform;
    return D3D_OK;
}

HRESULT CDevice8::GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix)
{
    if (!pMatrix)
        return D3DERR_INVALIDCALL;
    Guard g(this, false);
    const DWORD s = State;
    if (s == D3DTS_VIEW)
        *pMatrix = m_view;
    else if (s == D3DTS_PROJECTION)
        *pMatrix = m_proj;
    else if (s >= D3DTS_TEXTURE0 && s <= D3DTS_TEXTURE7)
        *pMatrix = m_texMat[s - D3DTS_TEXTURE0];
    else if (s == 256)
        *pMatrix = m_world;
    else if (s > 256 && s < 512)
        *pMatrix = Identity();
    else
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT CDevice8::MultiplyTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix)
{
    if (!pMatrix)
        return D3DERR_INVALIDCALL;
    // Held across the read and the write, so no other thread can change the matrix in between.
    Guard g(this, false);
    D3DMATRIX m;
    HRESULT hr = GetTransform(State, &m);
    if (FAILED(hr))
        return hr;
    // The new matrix stands on the left, so with row vectors it acts before the one already set.
    D3DMATRIX r = MulMatrix(*pMatrix, m);
    return SetTransform(State, &r);
}

HRESULT CDevice8::SetViewport(const D3DVIEWPORT8* p)
{
    if (!p)
        return D3DERR_INVALIDCALL;
    Guard g(this, false);
    // The viewport must lie wholly inside the current render target, so the target has to be set
    // first.
    if (p->Width == 0 || p->Height == 0 || p->X + p->Width > m_pRT->Width() || p->Y + p->Height > m_pRT->Height()) {
        Log("SetViewport: %u,%u %ux%u outside the render target", p->X, p->Y, p->Width, p->Height);
        return D3DERR_INVALIDCALL;
    }
    m_vp = *p;
    m_bStateDirty = true;
    ++m_genView;
    return D3D_OK;
}

HRESULT CDevice8::GetViewport(D3DVIEWPORT8* p)
{
    if (!p)
        return D3DERR_INVALIDCALL;
    Guard g(this, false);
    *p = m_vp;
    return D3D_OK;
}

HRESULT CDevice8::SetMaterial(const D3DMATERIAL8* p)
{
    if (!p)
        return D3DERR_INVALIDCALL;
    Guard g(this, false);
    m_material = *p;
    ++m_genLight;
    return D3D_OK;
}

HRESULT CDevice8::GetMaterial(D3DMATERIAL8* p)
{
    if (!p)
        return D3DERR_INVALIDCALL;
    Guard g(this, false);
    *p = m_material;
    return D3D_OK;
}

// Lengthens both light lists together, so one index serves for both. Using index 5 on empty lists
// makes six entries; those not set themselves are white directional lights along +z, switched off.
void CDevice8::GrowLights(DWORD Index)
{
    if (Index < m_lights.size())
        return;
    D3DLIGHT8 def{};
    def.Type = D3DLIGHT_DIRECTIONAL;
    def.Diffuse = {1, 1, 1, 0};
    def.Direction = {0, 0, 1};
    m_lights.resize(Index + 1, def);
    m_lightOn.resize(Index + 1, false);
}

HRESULT CDevice8::SetLight(DWORD Index, const D3DLIGHT8* p)
{
    // The limit of 4096 keeps a stray index from growing the lists without bound.
    if (!p || Index >= 4096 || p->Type < D3DLIGHT_POINT || p->Type > D3DLIGHT_DIRECTIONAL)
        return D3DERR_INVALIDCALL;
    Guard g(this, false);
    GrowLights(Index);
    m_lights[Index] = *p;
    ++m_genLight;
    m_bKeyDirty = true;
    return D3D_OK;
}

HRESULT CDevice8::GetLight(DWORD Index, D3DLIGHT8* p)
{
    Guard g(this, false);
    if (!p || Index >= m_lights.size())
        return D3DERR_INVALIDCALL;
    *p = m_lights[Index];
    return D3D_OK;
}

HRESULT CDevice8::LightEnable(DWORD Index, BOOL Enable)
{
    if (Index >= 4096)
        return D3DERR_INVALIDCALL;
    Guard g(this, false);
    GrowLights(Index);
    // Enabling a light that was never set works: GrowLights has given it the default values.
    m_lightOn[Index] = Enable != FALSE;
    ++m_genLight;
    m_bKeyDirty = true;
    return D3D_OK;
}

HRESULT CDevice8::GetLightEnable(DWORD Index, BOOL* pEnable)
{
    Guard g(this, false);
    if (!pEnable || Index >= m_lights.size())
        return D3DERR_INVALIDCALL;
    *pEnable = m_lightOn[Index] ? 128 : FALSE;
    return D3D_OK;
}

HRESULT CDevice8::SetRenderState(D3DRENDERSTATETYPE State, DWORD Value)
{
    if (State >= 256)
        return D3DERR_INVALIDCALL;
    Guard g(this, false);
    // An unchanged value returns before anything is marked, so repeated settings cost no work at
    // the next draw.
    if (m_rs[State] == Value)
        return D3D_OK;
    m_rs[State] = Value;
    // Sorts the state by what it affects. The first group marks the program key, the next ones
    // raise the counter of a group of shader values, and the rest are marked as plain device
    // state. A state that starts to influence the shader must be moved into the first group, or
    // the old program would stay in use.
    switch (State) {
    case D3DRS_LIGHTING:
    case D3DRS_SPECULARENABLE:
    case D3DRS_FOGENABLE:
    case D3DRS_FOGTABLEMODE:
    case D3DRS_FOGVERTEXMODE:
    case D3DRS_RANGEFOGENABLE:
    case D3DRS_ALPHATESTENABLE:
    case D3DRS_ALPHAFUNC:
    case D3DRS_COLORVERTEX:
    case D3DRS_DIFFUSEMATERIALSOURCE:
    case D3DRS_SPECULARMATERIALSOURCE:
    case D3DRS_AMBIENTMATERIALSOURCE:
    case D3DRS_EMISSIVEMATERIALSOURCE:
    case D3DRS_NORMALIZENORMALS:
    case D3DRS_LOCALVIEWER:
        m_bKeyDirty = true;
        break;
    case D3DRS_FOGCOLOR:
    case D3DRS_FOGSTART:
    case D3DRS_FOGEND:
    case D3DRS_FOGDENSITY:
        ++m_genFog;
        break;
    case D3DRS_ALPHAREF: ++m_genAlpha; break;
    case D3DRS_TEXTUREFACTOR: ++m_genTFactor; break;
    case D3DRS_AMBIENT: ++m_genLight; break;
    default: m_bStateDirty = true; break;
    }
    return D3D_OK;
}

HRESULT CDevice8::GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue)
{
    if (State >= 256 || !pValue)
        return D3DERR_INVALIDCALL;
    Guard g(this, false);
    *pValue = m_rs[State];
    return D3D_OK;
}

HRESULT CDevice8::GetTexture(DWORD Stage, IDirect3DBaseTexture8** pp)
{
    if (Stage >= 8 || !pp)
        return D3DERR_INVALIDCALL;
    Guard g(this, false);
    *pp = m_pTextures[Stage];
    // The caller gets a reference of its own; an empty stage gives null and still succeeds.
    if (*pp)
        (*pp)->AddRef();
    return D3D_OK;
}

HRESULT CDevice8::SetTexture(DWORD Stage, IDirect3DBaseTexture8* pTexture)
{
    if (Stage >= 8)
        return D3DERR_INVALIDCALL;
    // Asks for the context although only pointers change, because dropping the last binding may
    // destroy the old texture.
    Guard g(this, true);
    auto* t = static_cast<CTexture8*>(pTexture);
    if (m_pTextures[Stage] == t)
        return D3D_OK;
    // Bindings are counted apart from the caller's references, so a texture the caller has
    // released stays usable while it is set.
    if (t)
        t->Ref().BindAddRef();
    CTexture8* old = m_pTextures[Stage];
    m_pTextures[Stage] = t;
    if (old)
        old->Ref().BindRelease();
    return D3D_OK;
}

HRESULT CDevice8::GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue)
{
    if (Stage >= 8 || Type >= 32 || !pValue)
        return D3DERR_INVALIDCALL;
    Guard g(this, false);
    *pValue = m_tss[Stage][Type];
    return D3D_OK;
}

HRESULT CDevice8::SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value)
{
    if (Stage >= 8 || Type >= 32)
        return D3DERR_INVALIDCALL;
    Guard g(this, false);
    if (m_tss[Stage][Type] == Value)
        return D3D_OK;
    m_tss[Stage][Type] = Value;
    // Filter and addressing states belong to the sampler and leave the program alone; any other
    // stage state may change the shader.
    switch (Type) {
    case D3DTSS_ADDRESSU:
    case D3DTSS_ADDRESSV:
    case D3DTSS_MAGFILTER:
    case D3DTSS_MINFILTER:
    case D3DTSS_MIPFILTER:
    case D3DTSS_MAXANISOTROPY:
    case D3DTSS_BORDERCOLOR:
    case D3DTSS_ADDRESSW:
    case D3DTSS_MIPMAPLODBIAS:
    case D3DTSS_MAXMIPLEVEL:
        break; // applied to the sampler at the next draw
    default: m_bKeyDirty = true; break;
    }
    return D3D_OK;
}

HRESULT CDevice8::ValidateDevice(DWORD* pNumPasses)
{
    // Every state combination is reported as drawable in one pass, with nothing tested.
    if (pNumPasses)
        *pNumPasses = 1;
    return D3D_OK;
}

HRESULT CDevice8::SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer8* pStreamData, UINT Stride)
{
    if (StreamNumber >= 16 || Stride > 1024)
        return D3DERR_INVALIDCALL;
    Guard g(this, true);
    auto* vb = static_cast<CVertexBuffer8*>(pStreamData);
    // Counted before the old buffer is let go, so setting the same buffer again cannot drop its
    // count to zero on the way.
    if (vb)
        vb->Ref().BindAddRef();
    CVertexBuffer8* old = m_pStream[StreamNumber];
    // Setting the same stream again keeps the attribute set-up: pointing
    // the attributes anew makes the driver revalidate (and copy) the
    // vertex data at the next draw.
    if (old != vb || m_streamStride[StreamNumber] != Stride)
        m_pAttribLayout = nullptr;
    m_pStream[StreamNumber] = vb;
    m_streamStride[StreamNumber] = Stride;
    if (old)
        old->Ref().BindRelease();
    return D3D_OK;
}

HRESULT CDevice8::GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer8** pp, UINT* pStride)
{
    if (StreamNumber >= 16 || !pp || !pStride)
        return D3DERR_INVALIDCALL;
    Guard g(this, false);
    *pp = m_pStream[StreamNumber];
    if (*pp)
        (*pp)->AddRef();
    *pStride = m_streamStride[StreamNumber];
    return D3D_OK;
}

HRESULT CDevice8::SetIndices(IDirect3DIndexBuffer8* pIndexData, UINT BaseVertexIndex)
{
    Guard g(this, true);
    auto* ib = static_cast<CIndexBuffer8*>(pIndexData);
    if (ib)
        ib->Ref().BindAddRef();
    CIndexBuffer8* old = m_pIndices;
    m_pIndices = ib;
    // The base is only stored here. It changes with each call even when the buffer stays the same.
    m_baseVertex = BaseVertexIndex;
    if (old)
        old->Ref().BindRelease();
    return D3D_OK;
}

HRESULT CDevice8::GetIndices(IDirect3DIndexBuffer8** pp, UINT* pBase)
{
    if (!pp || !pBase)
        return D3DERR_INVALIDCALL;
    Guard g(this, false);
    *pp = m_pIndices;
    if (*pp)
        (*pp)->AddRef();
    *pBase = m_baseVertex;
    return D3D_OK;
}

// ---- shaders ----

HRESULT CDevice8::CreateVertexShader(const DWORD* pDeclaration, const DWORD* pFunction, DWORD* pHandle, DWORD)
{
    if (!pDeclaration || !pHandle)
        return D3DERR_INVALIDCALL;
    // The declaration is read token by token into attributes with a stream and a byte offset.
    // Tokens are copied to decl as well, since the translator needs them together with the
    // function.
    auto vs = std::make_unique<VertexShader>();
    UINT stream = 0, offset = 0;
    size_t i = 0;
    for (;; ++i) {
        // A declaration carries no length, so this limit ends the walk when the end token is
        // missing.
        if (i >= 1024) {
            Log("CreateVertexShader: declaration without an end");
            return D3DERR_INVALIDCALL;
        }
        const DWORD t = pDeclaration[i];
        vs->decl.push_back(t);
        if (t == D3DVSD_END())
            break;
        const DWORD type = (t & D3DVSD_TOKENTYPEMASK) >> D3DVSD_TOKENTYPESHIFT;
        if (type == D3DVSD_TOKEN_STREAM) {
            stream = t & D3DVSD_STREAMNUMBERMASK;
            // Offsets count from the start of each stream.
            offset = 0;
        } else if (type == D3DVSD_TOKEN_STREAMDATA) {
            if (t & D3DVSD_DATALOADTYPEMASK) {
                // A skip is counted in DWORDs: a skip of 3 moves the offset on by 12 bytes and
                // makes no attribute.
                offset += 4 * ((t & D3DVSD_SKIPCOUNTMASK) >> D3DVSD_SKIPCOUNTSHIFT);
                continue;
            }
            const DWORD dt = (t & D3DVSD_DATATYPEMASK) >> D3DVSD_DATATYPESHIFT;
            const DWORD reg = t & D3DVSD_VERTEXREGMASK;
            const UINT bytes = static_cast<UINT>(vrn::shader::DeclTypeSize(static_cast<int>(dt)));
            if (!bytes || reg >= 16 || stream >= 16) {
                Log("CreateVertexShader: bad declaration token 0x%08X", t);
                return D3DERR_INVALIDCALL;
            }
            VertexAttrib a{};
            a.location = static_cast<uint8_t>(reg);
            a.stream = static_cast<uint8_t>(stream);
            a.offset = static_cast<uint16_t>(offset);
            // kind tells how the data is read: 0 floats, 1 a packed colour, 2 four bytes, 3
            // shorts. The float types are numbered from 0, so type 2 has 2 + 1 = 3 components.
            switch (dt) {
            case D3DVSDT_D3DCOLOR: a.kind = 1; a.size = 4; break;
            case D3DVSDT_UBYTE4: a.kind = 2; a.size = 4; break;
            case D3DVSDT_SHORT2: a.kind = 3; a.size = 2; break;
            case D3DVSDT_SHORT4: a.kind = 3; a.size = 4; break;
            default: a.kind = 0; a.size = static_cast<uint8_t>(dt + 1); break;
            }
            vs->layout.attribs.push_back(a);
            offset += bytes;
            // The stride is the end of the last element of stream 0: three floats and a colour
            // give 12 + 4 = 16. Skips after that element are not counted in.
            if (stream == 0)
                vs->layout.stride = offset;
        } else if (type == D3DVSD_TOKEN_CONSTMEM) {
            const UINT count = (t & D3DVSD_CONSTCOUNTMASK) >> D3DVSD_CONSTCOUNTSHIFT;
            const UINT addr = t & D3DVSD_CONSTADDRESSMASK;
            // Each register brings four DWORDs of float bits in the declaration itself. The inner
            // loop moves i over them, so the outer loop goes on at the next token.
            for (UINT c = 0; c < count; ++c) {
                std::array<float, 4> v{};
                for (int k = 0; k < 4; ++k) {
                    const DWORD d = pDeclaration[++i];
                    vs->decl.push_back(d);
                    v[static_cast<size_t>(k)] = DW2F(d);
                }
                // Registers past the 96 available are dropped, but their data has still been
                // stepped over.
                if (addr + c < 96)
                    vs->declConsts.push_back({addr + c, v});
            }
        }
    }
    if (!pFunction) {
        Log("CreateVertexShader: fixed-function declarations are not supported");
        return D3DERR_INVALIDCALL;
    }
    IVrnShaderProvider* prov = VrnD3DGetShaderProvider();
    std::string err;
    // Done before the lock is taken, as it works only on the new object; a failed translation
    // leaves the device unchanged.
    if (!prov->TranslateVertexShader(vs->decl.data(), pFunction, &vs->glsl, &err)) {
        Log("CreateVertexShader: %s", err.c_str());
        return D3DERR_INVALIDCALL;
    }
    Guard g(this, false);
    // The handle is made from the new list size: the first shader gets (1 << 1) | 1 = 3, the next
    // 5. The odd lowest bit sets shader handles apart from vertex format codes.
    m_vs.push_back(std::move(vs));
    *pHandle = (static_cast<DWORD>(m_vs.size()) << 1) | 1u;
    return D3D_OK;
}

HRESULT CDevice8::SetVertexShader(DWORD Handle)
{
    Guard g(this, false);
    if (Handle & 1) {
        // Turns handle 3 back into index 0. Handle 1 wraps to the largest DWORD and is refused by
        // the range check.
        const DWORD idx = (Handle >> 1) - 1;
        if (idx >= m_vs.size() || !m_vs[idx]) {
            Log("SetVertexShader: unknown handle %u", Handle);
            return D3DERR_INVALIDCALL;
        }
        // Constants from the declaration are loaded at each call, even for the shader already set,
        // and overwrite what was in those registers.
        for (const auto& c : m_vs[idx]->declConsts)
            memcpy(m_vsConst[c.first], c.second.data(), 16);
        if (!m_vs[idx]->declConsts.empty())
            ++m_genVsConst;
    }
    if (m_vsHandle != Handle) {
        // Both the program and the attribute layout depend on the vertex shader, so each has to be
        // looked up again.
        m_vsHandle = Handle;
        m_bKeyDirty = true;
        m_pAttribLayout = nullptr;
    }
    return D3D_OK;
}

HRESULT CDevice8::GetVertexShader(DWORD* pHandle)
{
    if (!pHandle)
        return D3DERR_INVALIDCALL;
    *pHandle = m_vsHandle;
    return D3D_OK;
}

HRESULT CDevice8::DeleteVertexShader(DWORD Handle)
{
    Guard g(this, false);
    const DWORD idx = (Handle >> 1) - 1;
    if (!(Handle & 1) || idx >= m_vs.size() || !m_vs[idx])
        return D3DERR_INVALIDCALL;
    // The entry is emptied but stays in the list, so the handles of the other shaders keep their
    // meaning and this one is refused from now on.
    m_vs[idx].reset();
    if (m_vsHandle == Handle)
        m_vsHandle = 0;
    m_bKeyDirty = true;
    m_pAttribLayout = nullptr;
    return D3D_OK;
}

HRESULT CDevice8::SetVertexShaderConstant(DWORD Register, const void* p, DWORD Count)
{
    // Written as a subtraction so that a huge Count cannot overflow: from register 90, 6 registers
    // fit and 7 are refused.
    if (!p || Register >= 96 || Count > 96 - Register)
        return D3DERR_INVALIDCALL;
    Guard g(this, false);
    // A register is four floats, 16 bytes.
    memcpy(m_vsConst[Register], p, Count * 16);
    ++m_genVsConst;
    return D3D_OK;
}

HRESULT CDevice8::GetVertexShaderConstant(DWORD Register, void* p, DWORD Count)
{
    if (!p || Register >= 96 || Count > 96 - Register)
        return D3DERR_INVALIDCALL;
    Guard g(this, false);
    memcpy(p, m_vsConst[Register], Count * 16);
    return D3D_OK;
}

HRESULT CDevice8::CreatePixelShader(const DWORD* pFunction, DWORD* pHandle)
{
    if (!pFunction || !pHandle)
        return D3DERR_INVALIDCALL;
    IVrnShaderProvider* prov = VrnD3DGetShaderProvider();
    auto ps = std::make_unique<PixelShader>();
    std::string err;
    if (!prov->TranslatePixelShader(pFunction, &ps->glsl, &err)) {
        Log("CreatePixelShader: %s", err.c_str());
        return D3DERR_INVALIDCALL;
    }
    Guard g(this, false);
    // Pixel shader handles are the index plus one, so the first is 1 and 0 stays free for "no
    // shader".
    m_ps.push_back(std::move(ps));
    *pHandle = static_cast<DWORD>(m_ps.size());
    return D3D_OK;
}

HRESULT CDevice8::SetPixelShader(DWORD Handle)
{
    Guard g(this, false);
    // Handle 0 is accepted and takes the pixel shader away; any other must name an entry that has
    // not been deleted.
    if (Handle && (Handle > m_ps.size() || !m_ps[Handle - 1]))
        return D3DERR_INVALIDCALL;
    if (m_psHandle != Handle) {
        m_psHandle = Handle;
        m_bKeyDirty = true;
    }
    return D3D_OK;
}

HRESULT CDevice8::GetPixelShader(DWORD* pHandle)
{
    if (!pHandle)
        return D3DERR_INVALIDCALL;
    *pHandle = m_psHandle;
    return D3D_OK;
}

HRESULT CDevice8::DeletePixelShader(DWORD Handle)
{
    Guard g(this, false);
    if (!Handle || Handle > m_ps.size() || !m_ps[Handle - 1])
        return D3DERR_INVALIDCALL;
    m_ps[Handle - 1].reset();
    // Deleting the shader in use falls back to handle 0, so later draws do not look into the
    // emptied entry.
    if (m_psHandle == Handle)
        m_psHandle = 0;
    m_bKeyDirty = true;
    return D3D_OK;
}

HRESULT CDevice8::SetPixelShaderConstant(DWORD Register, const void* p, DWORD Count)
{
    // There are 8 pixel shader registers, checked in the same way as those of the vertex shader.
    if (!p || Register >= 8 || Count > 8 - Register)
        return D3DERR_INVALIDCALL;
    Guard g(this, false);
    memcpy(m_psConst[Register], p, Count * 16);
    ++m_genPsConst;
    return D3D_OK;
}

HRESULT CDevice8::GetPixelShaderConstant(DWORD Register, void* p, DWORD Count)
{
    if (!p || Register >= 8 || Count > 8 - Register)
        return D3DERR_INVALIDCALL;
    Guard g(this, false);
    memcpy(p, m_psConst[Register], Count * 16);
    return D3D_OK;
}

} // namespace vrn_d3d

using namespace vrn_d3d;

// Asked for by Init only, so it has to be set before the device is created.
void VrnD3DSetWindowSource(VrnD3DWindowSource pfnSource) { g_pfnWindowSource = pfnSource; }
void VrnD3DSetCooperativeLevelResult(HRESULT hr) { g_hrCooperative = hr; }
// The pointer is kept without taking ownership, so the provider must live as long as shaders may
// be translated.
void VrnD3DSetShaderProvider(IVrnShaderProvider* p) { g_pShaderProvider = p; }
// Falls back to the built-in translator, so setting null restores the default.
IVrnShaderProvider* VrnD3DGetShaderProvider() { return g_pShaderProvider ? g_pShaderProvider : VrnD3DBuiltinShaderProvider(); }

VrnD3DStats VrnD3DGetStats()
{
    // Each counter is loaded on its own, so while other threads draw, the figures need not belong
    // to one moment.
    return {g_nLiveDevices.load(),  g_nLiveResources.load(), g_nProgramHits.load(), g_nProgramMisses.load(),
            g_nGLErrors.load(),    g_nPresents.load(),      g_nPixelBytes.load(), g_nBufferBytes.load(),
            g_nGlBytes.load()};
}

void VrnD3DResetProgramStats()
{
    // Only the program counters start again; live objects, errors, presents and byte totals go on.
    g_nProgramHits = 0;
    g_nProgramMisses = 0;
}
