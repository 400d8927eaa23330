// Movie playback through the multimedia stream, into a texture drawn as a
// band across the screen.
#include "core/movie.h"

#include <algorithm>
#include <cfenv>
#include <cstdio>
#include <cstring>
#include <exception>

#include "core/app_state.h"
#include "core/bgm.h"
#include "core/debug_log.h"
#include "core/frame_timer.h"
#include "core/frame_util.h"
#include "core/input.h"
#include "core/main_window.h"
#include "core/screen_hooks.h"
#include "core/settings.h"
#include "core/sound_effect.h"
#include "win_base.h"

DShowStream g_DShowStream;
// SLEEP means nothing is open, PLAY means frames are being decoded, and END means playback is over
// or never began, with MovieEnd still to be called to get back to SLEEP.
BYTE g_byMovieState = MOVIE_STATE_SLEEP;
// Frame size of the last movie that opened; MovieEnd leaves both values as they are.
int g_nMovieWidth = 0;
int g_nMovieHeight = 0;

namespace {

// COM is started per movie; this pairs every start with one end even when
// the open fails.
bool g_bMovieCom = false;

// Direct3D works at single precision with rounding to nearest; the movie
// decoder must not leave another mode behind. (On x86-64 only the rounding
// mode exists.)
void ResetFpu() { std::fesetround(FE_TONEAREST); }

// Takes the pointer by reference and clears it, so releasing the same member twice does nothing
// the second time.
template <class T> void SafeRelease(T*& p)
{
    if (p) {
        p->Release();
        p = nullptr;
    }
}

// Hands the code straight back so that a step can log and return in one statement. Step 5 stands
// for both the path conversion and the opening of the file.
HRESULT Fail(HRESULT hr, int nStep)
{
    char buf[64];
    std::snprintf(buf, sizeof(buf), "failed: DShowStream::Open(%d)\r\n", nStep);
    OutputDebugStringA(buf);
    return hr;
}

// Field order has to follow MOVIE_FVF: position with rhw, diffuse colour, one texture pair. That
// is 16 + 4 + 8 = 28 bytes, which is also the stride given to DrawPrimitiveUP.
struct SMovieVertex {
    float x, y, z, rhw;
    DWORD dwDiffuse;
    float u, v;
};
static_assert(sizeof(SMovieVertex) == 28);
constexpr DWORD MOVIE_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

} // namespace

// Doubles from 1, so 640 gives 1024, 480 gives 512, and 512 stays 512. Anything below 1 gives 1,
// and the cap at 1 << 30 keeps the shift from overflowing an int.
int MovieTextureSide(int n)
{
    int p = 1;
    while (p < n && p < (1 << 30))
        p <<= 1;
    return p;
}

// Keeps the top 5, 6 and 5 bits of red, green and blue. For example B = 0xFF, G = 0x80, R = 0x40
// gives 0x4000 | 0x0400 | 0x001F = 0x441F.
void ConvertMovieRowTo565(const BYTE* pSrc, WORD* pDst, int nWidth)
{
    for (int x = 0; x < nWidth; ++x, pSrc += 4) {
        const BYTE b = pSrc[0], g = pSrc[1], r = pSrc[2];
        pDst[x] = static_cast<WORD>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    }
}

// For a height of 480 the band runs from 79.5 to 399.5, which is 320 rows. The half pixel taken
// off lines texels up with pixel centres, as Direct3D 8 needs for pre-transformed vertices.
void GetMovieBand(int nScreenHeight, float* pfTop, float* pfBottom)
{
    *pfTop = static_cast<float>(nScreenHeight) / 6.0f - 0.5f;
    *pfBottom = static_cast<float>(nScreenHeight) * 5.0f / 6.0f - 0.5f;
}

DShowStream::DShowStream()
    : m_pMMStream(nullptr), m_pPrimaryVidStream(nullptr), m_pDDStream(nullptr), m_pSample(nullptr),
      m_pSurface(nullptr), m_StreamTimePerFrame(0), m_nWidth(0), m_nHeight(0), m_nTexWidth(0), m_nTexHeight(0),
      m_pTexture(nullptr), m_TextureFormat(D3DFMT_X8R8G8B8), m_nFrameDepth(0)
{
}

DShowStream::~DShowStream()
{
    // At exit the device may already be gone: the texture is left to it.
    // The stream objects go, so no decoder thread outlives the program.
    m_pTexture = nullptr;
    SafeRelease(m_pSample);
    SafeRelease(m_pSurface);
    // With the texture pointer already null, ReleaseTexture skips the pfnForgetTexture hook too,
    // and only the stream interfaces are left to release.
    Close();
}

// COM must be started on this thread first. A failing step returns at once and leaves what was
// made so far in the members, so the caller has to call Close, as OpenMovie does.
HRESULT DShowStream::Open(LPCSTR pszPath, bool bSound)
{
    Close();
    HRESULT hr = CoCreateInstance(CLSID_AMMultiMediaStream, nullptr, CLSCTX_INPROC_SERVER, IID_IAMMultiMediaStream,
                                  reinterpret_cast<void**>(&m_pMMStream));
    if (FAILED(hr))
        return Fail(hr, 1);
    if (FAILED(hr = m_pMMStream->Initialize(STREAMTYPE_READ, 0, nullptr)))
        return Fail(hr, 2);
    if (FAILED(hr = m_pMMStream->AddMediaStream(nullptr, &MSPID_PrimaryVideo, 0, nullptr)))
        return Fail(hr, 3);
    // The default renderer plays the sound by itself, so no audio interface is kept here.
    if (bSound && FAILED(hr = m_pMMStream->AddMediaStream(nullptr, &MSPID_PrimaryAudio, AMMSF_ADDDEFAULTRENDERER,
                                                          nullptr)))
        return Fail(hr, 4);
    WCHAR wszPath[MAX_PATH];
    // A length of -1 converts the terminator as well; 0 comes back when the path does not fit in
    // MAX_PATH characters.
    if (MultiByteToWideChar(CP_ACP, 0, pszPath, -1, wszPath, MAX_PATH) == 0)
        return Fail(E_INVALIDARG, 5);
    if (FAILED(hr = m_pMMStream->OpenFile(wszPath, 0)))
        return Fail(hr, 5);
    if (FAILED(hr = m_pMMStream->GetMediaStream(MSPID_PrimaryVideo, &m_pPrimaryVidStream)))
        return Fail(hr, 6);
    if (FAILED(hr = m_pPrimaryVidStream->QueryInterface(IID_IDirectDrawMediaStream,
                                                        reinterpret_cast<void**>(&m_pDDStream))))
        return Fail(hr, 7);
    m_pDDStream->GetTimePerFrame(&m_StreamTimePerFrame);
    return CreateTexture();
}

// Works from the frame objects back to the stream that they came from. Null members are skipped,
// so it may be called with nothing open or after a partial Open.
void DShowStream::Close()
{
    ReleaseTexture();
    SafeRelease(m_pDDStream);
    SafeRelease(m_pPrimaryVidStream);
    SafeRelease(m_pMMStream);
}

HRESULT DShowStream::Run() { return m_pMMStream ? m_pMMStream->SetState(STREAMSTATE_RUN) : E_POINTER; }

// Puts the stream in the stopped state, which is the one IsFinished looks for, so a paused movie
// counts as a finished one.
HRESULT DShowStream::Pause() { return m_pMMStream ? m_pMMStream->SetState(STREAMSTATE_STOP) : E_POINTER; }

bool DShowStream::IsFinished()
{
    if (!m_pMMStream)
        return true;
    // Starting from STOP makes a failed GetState read as finished, so playback ends instead of
    // waiting on a stream that does not answer.
    STREAM_STATE state = STREAMSTATE_STOP;
    m_pMMStream->GetState(&state);
    return state == STREAMSTATE_STOP;
}

void DShowStream::Update()
{
    if (!m_pSample || IsFinished())
        return;
    // No event and no callback are given, so the update is a blocking one. MS_S_ENDOFSTREAM is a
    // success code and needs its own test; stopping the stream then makes IsFinished true on the
    // next frame.
    const HRESULT hr = m_pSample->Update(0, nullptr, nullptr, 0);
    if (FAILED(hr) || hr == MS_S_ENDOFSTREAM)
        Pause();
    else
        m_pSample->CompletionStatus(COMPSTAT_WAIT, INFINITE);
}

void DShowStream::CopyFrame()
{
    if (!m_pTexture || !m_pSurface)
        return;
    D3DLOCKED_RECT lr{};
    if (FAILED(m_pTexture->LockRect(0, &lr, nullptr, 0)))
        return;
    DDSURFACEDESC sd{};
    sd.dwSize = sizeof(sd);
    if (FAILED(m_pSurface->Lock(nullptr, &sd, DDLOCK_WAIT, nullptr))) {
        // The texture was locked first, so it has to be unlocked on this way out too.
        m_pTexture->UnlockRect(0);
        return;
    }
    // Never more than both sides hold.
    const int nRows = std::min({m_nHeight, m_nTexHeight, static_cast<int>(sd.dwHeight)});
    const int nCols = std::min({m_nWidth, m_nTexWidth, static_cast<int>(sd.dwWidth)});
    const int nSrcBytes = static_cast<int>(sd.ddpfPixelFormat.dwRGBBitCount / 8);
    const BYTE* pSrc = static_cast<const BYTE*>(sd.lpSurface);
    BYTE* pDst = static_cast<BYTE*>(lr.pBits);
    // When the surface's pixel size is not the one CreateTexture asked for, the copy is skipped
    // and the texture keeps its last picture.
    if (nSrcBytes == m_nFrameDepth / 8) {
        // Each side steps by its own pitch, because a row in memory can be longer than its visible
        // pixels.
        for (int y = 0; y < nRows; ++y, pSrc += sd.lPitch, pDst += lr.Pitch) {
            // A 16-bit frame always meets an R5G6B5 texture, since CreateTexture picks X8R8G8B8
            // only at depth 32. Only a 32-bit frame on an R5G6B5 texture needs converting.
            if (m_nFrameDepth == 16)
                std::memcpy(pDst, pSrc, static_cast<size_t>(nCols) * 2);
            else if (m_TextureFormat == D3DFMT_X8R8G8B8)
                std::memcpy(pDst, pSrc, static_cast<size_t>(nCols) * 4);
            else
                ConvertMovieRowTo565(pSrc, reinterpret_cast<WORD*>(pDst), nCols);
        }
    }
    m_pSurface->Unlock(nullptr);
    m_pTexture->UnlockRect(0);
}

// Makes the surface, its stream sample and the texture. It overwrites the three pointers without
// releasing them, so ReleaseTexture must have run before a second call.
HRESULT DShowStream::CreateTexture()
{
    if (!m_pDDStream)
        return E_POINTER;
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof(desc);
    HRESULT hr = m_pDDStream->GetFormat(&desc, nullptr, nullptr, nullptr);
    if (FAILED(hr))
        return Fail(hr, 8);
    IDirectDraw* pDD = nullptr;
    // The surface has to come from the stream's own DirectDraw object. The reference gained here
    // is dropped right after CreateSurface, whether that worked or not.
    if (FAILED(hr = m_pDDStream->GetDirectDraw(&pDD)))
        return Fail(hr, 9);

    // The copy knows only 2 and 4 byte pixels, so 24 bits become 32. A known back buffer format
    // then overrides the movie's depth: a 24-bit movie on an R5G6B5 screen is decoded at 16 bits.
    // With another format, or no hook, the movie's own depth stands.
    DWORD dwBits = desc.ddpfPixelFormat.dwRGBBitCount;
    if (dwBits == 24)
        dwBits = 32;
    const SScreenHooks& h = ScreenHooks();
    const D3DFORMAT backFormat = h.pfnGetBackBufferFormat ? h.pfnGetBackBufferFormat() : D3DFMT_UNKNOWN;
    if (backFormat == D3DFMT_R5G6B5 || backFormat == D3DFMT_X1R5G5B5 || backFormat == D3DFMT_A1R5G5B5)
        dwBits = 16;
    else if (backFormat == D3DFMT_X8R8G8B8)
        dwBits = 32;
    m_nFrameDepth = static_cast<int>(dwBits);
    // Without this flag DirectDraw would ignore the pixel format filled in below.
    desc.dwFlags |= DDSD_PIXELFORMAT;
    desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
    desc.ddpfPixelFormat.dwRGBBitCount = dwBits;
    if (dwBits == 16) {
        desc.ddpfPixelFormat.dwRBitMask = 0xF800;
        desc.ddpfPixelFormat.dwGBitMask = 0x07E0;
        desc.ddpfPixelFormat.dwBBitMask = 0x001F;
    } else {
        desc.ddpfPixelFormat.dwRBitMask = 0xFF0000;
        desc.ddpfPixelFormat.dwGBitMask = 0x00FF00;
        desc.ddpfPixelFormat.dwBBitMask = 0x0000FF;
    }
    hr = pDD->CreateSurface(&desc, &m_pSurface, nullptr);
    pDD->Release();
    if (FAILED(hr)) {
        m_pSurface = nullptr;
        return Fail(hr, 10);
    }
    // Binds the sample to m_pSurface, so each Update decodes into the memory that CopyFrame reads.
    if (FAILED(hr = m_pDDStream->CreateSample(m_pSurface, nullptr, 0, &m_pSample))) {
        m_pSample = nullptr;
        return Fail(hr, 11);
    }
    m_nWidth = static_cast<int>(desc.dwWidth);
    m_nHeight = static_cast<int>(desc.dwHeight);
    // The movie fills only the top left of the texture: a 640 x 480 movie gets 1024 x 512.
    // MovieMain scales its texture coordinates to match.
    m_nTexWidth = MovieTextureSide(m_nWidth);
    m_nTexHeight = MovieTextureSide(m_nHeight);

    // A 32-bit frame falls back to R5G6B5 when the adapter does not take X8R8G8B8, and CopyFrame
    // converts it.
    m_TextureFormat = (m_nFrameDepth == 32 && h.pfnCanCreateTexture && h.pfnCanCreateTexture(D3DFMT_X8R8G8B8))
                          ? D3DFMT_X8R8G8B8
                          : D3DFMT_R5G6B5;
    IDirect3DDevice8* pDevice = h.pfnGetDevice ? h.pfnGetDevice() : nullptr;
    hr = pDevice ? pDevice->CreateTexture(static_cast<UINT>(m_nTexWidth), static_cast<UINT>(m_nTexHeight), 1, 0,
                                          m_TextureFormat, D3DPOOL_MANAGED, &m_pTexture)
                 : D3DERR_INVALIDCALL;
    if (FAILED(hr)) {
        m_pTexture = nullptr;
        return Fail(hr, 12);
    }
    // A new texture's contents are undefined. Clearing it gives black until the first copy and in
    // the margin beyond the movie, which linear filtering can touch at the edges.
    D3DLOCKED_RECT lr{};
    if (SUCCEEDED(m_pTexture->LockRect(0, &lr, nullptr, 0))) {
        const size_t nRow = static_cast<size_t>(m_nTexWidth) * (m_TextureFormat == D3DFMT_X8R8G8B8 ? 4 : 2);
        for (int y = 0; y < m_nTexHeight; ++y)
            std::memset(static_cast<BYTE*>(lr.pBits) + static_cast<ptrdiff_t>(y) * lr.Pitch, 0, nRow);
        m_pTexture->UnlockRect(0);
    }
    return S_OK;
}

// Drops only the objects that CreateTexture makes. The stream interfaces stay open, so the same
// movie can go on after a rebuild. The hook has to run while the texture still exists.
void DShowStream::ReleaseTexture()
{
    if (m_pTexture && ScreenHooks().pfnForgetTexture)
        ScreenHooks().pfnForgetTexture(m_pTexture);
    SafeRelease(m_pTexture);
    SafeRelease(m_pSurface);
    SafeRelease(m_pSample);
}

// Leaves the state at PLAY, or at END when movies are switched off or the file cannot be opened.
// It returns nothing, so callers learn the outcome from g_byMovieState.
void OpenMovie(LPCSTR pszFile, bool bSound, int nBgmNo)
{
    if (!g_Config.bMoviePlay) {
        g_byMovieState = MOVIE_STATE_END;
        return;
    }
    // Ending the earlier movie first closes its stream and balances its COM start.
    if (g_byMovieState != MOVIE_STATE_SLEEP)
        MovieEnd();
    char szPath[MAX_PATH];
    std::snprintf(szPath, sizeof(szPath), "%s%s", g_szProgramDir, pszFile);
    if (!g_bMovieCom) {
        CoInitialize(nullptr);
        g_bMovieCom = true;
    }
    // The movie's own sound plays through the game's sound device.
    VrnMovieSetAudioDevice(g_SoundEffect.bUsable ? g_SoundEffect.pDirectSound : nullptr);
    // Switching the music off in the settings also silences the movie, as its audio stream is then
    // not added.
    const HRESULT hr = g_DShowStream.Open(szPath, bSound && !g_Config.bBgmOff);
    if (SUCCEEDED(hr)) {
        if (nBgmNo != 0)
            PlayBgm(nBgmNo, 0);
        g_DShowStream.Run();
        g_nMovieWidth = g_DShowStream.m_nWidth;
        g_nMovieHeight = g_DShowStream.m_nHeight;
        g_byMovieState = MOVIE_STATE_PLAY;
    } else {
        // A movie that cannot be played ends at once instead of leaving the
        // caller's loop waiting for a key.
        DebugPrintf("OpenMovie: %s cannot be played (%08X)\n", pszFile, static_cast<unsigned>(hr));
        // Drops whatever a partial Open left behind. COM stays started until MovieEnd, which still
        // acts in the END state.
        g_DShowStream.Close();
        g_byMovieState = MOVIE_STATE_END;
    }
    ResetFpu();
}

// Does nothing in SLEEP, so it can be called again. The stream interfaces must be gone before
// CoUninitialize. Music started by OpenMovie is not stopped here.
void MovieEnd()
{
    if (g_byMovieState == MOVIE_STATE_SLEEP)
        return;
    g_DShowStream.Close();
    g_byMovieState = MOVIE_STATE_SLEEP;
    if (g_bMovieCom) {
        CoUninitialize();
        g_bMovieCom = false;
    }
    DebugPrintf("MovieEnd() MOVIE_STATE_SLEEP\n");
    ResetFpu();
}

// Decodes, copies and draws one frame, and must be called between BeginScene and EndScene. On the
// frame that finds the stream finished it draws nothing and only moves the state to END.
void MovieMain()
{
    if (g_byMovieState == MOVIE_STATE_SLEEP || g_byMovieState == MOVIE_STATE_END)
        return;
    if (g_byMovieState == MOVIE_STATE_PLAY) {
        if (g_DShowStream.IsFinished()) {
            g_byMovieState = MOVIE_STATE_END;
            DebugPrintf("MovieMain() End of Movie\n");
            return;
        }
        g_DShowStream.Update();
        g_DShowStream.CopyFrame();
    }
    const SScreenHooks& h = ScreenHooks();
    IDirect3DDevice8* pDevice = h.pfnGetDevice ? h.pfnGetDevice() : nullptr;
    // The texture is null between ReleaseMovie and RebuildMovie, and nothing is drawn then.
    if (!pDevice || !g_DShowStream.m_pTexture || g_DShowStream.m_nTexWidth <= 0 || g_DShowStream.m_nTexHeight <= 0)
        return;
    int w = 640, hgt = 480;
    if (h.pfnGetBackBufferSize)
        h.pfnGetBackBufferSize(&w, &hgt);
    float top = 0, bottom = 0;
    GetMovieBand(hgt, &top, &bottom);
    const float left = -0.5f, right = static_cast<float>(w) - 0.5f;
    // Ends the texture at the movie's edge: 640 of 1024 gives u = 0.625, and 480 of 512 gives v =
    // 0.9375.
    const float u = static_cast<float>(g_DShowStream.m_nWidth) / static_cast<float>(g_DShowStream.m_nTexWidth);
    const float v = static_cast<float>(g_DShowStream.m_nHeight) / static_cast<float>(g_DShowStream.m_nTexHeight);
    // Strip order is top left, top right, bottom left, bottom right. The first triangle runs
    // clockwise, so D3DCULL_CCW keeps it.
    const SMovieVertex quad[4] = {
        {left, top, 0.0f, 1.0f, 0xFFFFFFFF, 0.0f, 0.0f},
        {right, top, 0.0f, 1.0f, 0xFFFFFFFF, u, 0.0f},
        {left, bottom, 0.0f, 1.0f, 0xFFFFFFFF, 0.0f, v},
        {right, bottom, 0.0f, 1.0f, 0xFFFFFFFF, u, v},
    };
    if (h.pfnSetRenderState) {
        h.pfnSetRenderState(D3DRS_ZENABLE, FALSE);
        h.pfnSetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        h.pfnSetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        h.pfnSetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        h.pfnSetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
    if (h.pfnSetTexture)
        h.pfnSetTexture(0, g_DShowStream.m_pTexture);
    if (h.pfnSetVertexShader)
        h.pfnSetVertexShader(MOVIE_FVF);
    pDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(SMovieVertex));
}

// Acts only during PLAY; what END still holds waits for MovieEnd.
void ReleaseMovie()
{
    if (g_byMovieState != MOVIE_STATE_SLEEP && g_byMovieState != MOVIE_STATE_END)
        g_DShowStream.ReleaseTexture();
}

// Counterpart of ReleaseMovie, for the same state, once the device is usable again.
void RebuildMovie()
{
    if (g_byMovieState != MOVIE_STATE_SLEEP && g_byMovieState != MOVIE_STATE_END)
        g_DShowStream.CreateTexture();
}

// Runs its own message and frame loop, so the caller stands still until the movie ends or the fade
// after a skip is over.
BYTE PlayMovie(LPCSTR pszFile, bool bSound, int nBgmNo, bool bFadeOut)
{
    const SScreenHooks& h = ScreenHooks();
    BYTE byResult = 0;
    bool bSkipped = false;

    DebugPrintf("PlayMovie: Fadeout Start\n");
    if (bFadeOut) {
        StopBgm(500);
        if (h.pfnFadeOut)
            h.pfnFadeOut(0.5f, 255, 0xFF000000);
        // An unset hook ends the wait at once. Messages are pumped so that the window keeps
        // responding.
        while (h.pfnIsFadingOut && h.pfnIsFadingOut()) {
            Sleep(0);
            PumpMessages();
            if (g_FrameTimer.StepFrame()) {
                // The menu screen advances the fade as it draws; without
                // one the fade still has to run out.
                if (h.pfnDrawMenuScreen)
                    h.pfnDrawMenuScreen();
                else if (h.pfnUpdateFade)
                    h.pfnUpdateFade(g_FrameTimer.m_fFrameDelta);
            }
        }
    }
    DebugPrintf("PlayMovie: Fadeout End\n");
    // The overlay is drawn over every movie frame, so a level left by the fade-out would cover the
    // picture.
    if (h.pfnSetFadeLevel)
        h.pfnSetFadeLevel(0.0f);
    DebugPrintf("PlayMovie: MovieStart 1\n");
    // A quit request thrown out of the message pump still ends the movie.
    struct SEndOnUnwind {
        // Acts only while an exception is passing through; the normal way out calls MovieEnd
        // itself.
        ~SEndOnUnwind()
        {
            if (std::uncaught_exceptions() > 0)
                MovieEnd();
        }
    } endOnUnwind;
    OpenMovie(pszFile, bSound, nBgmNo);
    DebugPrintf("PlayMovie: MovieStart 2\n");

    for (;;) {
        Sleep(0);
        PumpMessages();
        // While the application is inactive or no frame is due, the loop only sleeps and pumps
        // messages, with no input read and no frame decoded.
        if (!CheckAppActive() || !g_FrameTimer.StepFrame())
            continue;
        if (h.pfnUpdateInputLock)
            h.pfnUpdateInputLock();
        g_dwKeyHold = ReadInput(nullptr);
        g_dwKeyTrigger = FilterKeyRepeat(g_dwKeyHold, &g_KeyRepeat);
        // The first press starts the fade, and bSkipped keeps later presses from restarting it.
        // The movie plays on beneath the fade.
        if ((IsConfirmPressed(KEYWORD_TRIGGER) || IsCancelPressed(KEYWORD_TRIGGER)) && !bSkipped) {
            DebugPrintf("PlayMovie: Canceled\n");
            if (h.pfnFadeOut)
                h.pfnFadeOut(0.5f, 255, 0xFF000000);
            bSkipped = true;
            byResult = 1;
        }
        IDirect3DDevice8* pDevice = h.pfnGetDevice ? h.pfnGetDevice() : nullptr;
        if (pDevice && (!h.pfnCheckDeviceLost || h.pfnCheckDeviceLost())) {
            pDevice->BeginScene();
            pDevice->LightEnable(0, FALSE);
            if (h.pfnSetRenderState) {
                h.pfnSetRenderState(D3DRS_LIGHTING, FALSE);
                h.pfnSetRenderState(D3DRS_ZENABLE, FALSE);
                h.pfnSetRenderState(D3DRS_ZWRITEENABLE, FALSE);
                h.pfnSetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
                h.pfnSetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
                h.pfnSetRenderState(D3DRS_ALPHAREF, 8);
            }
            if (h.pfnClearScreen)
                h.pfnClearScreen();
            if (g_byMovieState != MOVIE_STATE_SLEEP)
                MovieMain();
            // MovieMain can return before setting the vertex format, so it is set again for the
            // fade overlay.
            if (h.pfnSetVertexShader)
                h.pfnSetVertexShader(MOVIE_FVF);
            if (h.pfnUpdateFade)
                h.pfnUpdateFade(g_FrameTimer.m_fFrameDelta);
            if (h.pfnDrawFade)
                h.pfnDrawFade(0);
            // Unbinds the movie texture so that the device does not hold it when MovieEnd releases
            // it.
            if (h.pfnSetTexture)
                h.pfnSetTexture(0, nullptr);
            pDevice->EndScene();
            pDevice->Present(nullptr, nullptr, nullptr, nullptr);
            if (h.pfnSetTextureStageState) {
                h.pfnSetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
                h.pfnSetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
                h.pfnSetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
                h.pfnSetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
            }
        }
        // A skip leaves once its fade is over, or at once when there is no fade hook.
        if (bSkipped && !(h.pfnIsFading && h.pfnIsFading()))
            break;
        // Also reached after the first frame when OpenMovie could not start the movie. If the
        // movie runs out during a skip's fade, this ends the loop early and the result stays 1.
        if (g_byMovieState == MOVIE_STATE_END) {
            DebugPrintf("PlayMovie: Movie Finshed\n");
            break;
        }
    }
    DebugPrintf("PlayMovie: MovieEnd 1\n");
    MovieEnd();
    DebugPrintf("PlayMovie: MovieEnd 2\n");
    ResetFpu();
    return byResult;
}
