/*
 * Implements the base window: a stretched frame, a 16-bit text surface, and the fade, zoom and
 * pointer glide that go with opening and closing. SetLayout turns rows and columns into pixels,
 * Open and Close set bits in m_wState, Update moves the fade along by those bits, and Render draws
 * the window or takes it off the list. Draw paints the frame, lets DrawContents write to the
 * surface, and Blit copies that to tile textures while WINDOW_DIRTY is set. Positions are on a
 * virtual 640 x 480 screen and are scaled to the back buffer only for drawing and for the pointer.
 */
#include "ui/window.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/debug_log.h"
#include "core/frame_timer.h"
#include "core/frame_util.h"
#include "core/main_window.h"
#include "core/math_util.h"
#include "core/mouse_cursor.h"
#include "core/work_memory.h"
#include "mmsystem.h"
#include "render/device_manager.h"
#include "render/device_resources.h"
#include "render/fade.h"
#include "render/font.h"
#include "render/pixel_helpers.h"
#include "render/shapes.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"
#include "ui/menu.h"
#include "ui/window_manager.h"
#include "win_base.h"

BYTE g_bPointerMoving = 0;

namespace {

constexpr float kPi = 3.14159265358979323846f;

// While set, this sheet takes the place of the icon picture in g_pGameWaku. The pointer is kept,
// not the pixels.
const WORD* g_pIconSheetOverride = nullptr;

// Stand in for the game's words while their pointers are null, so the accessors below always have
// something to refer to.
DWORD g_dwOwnFlagsA = 0;
DWORD g_dwOwnFlagsB = 0;
DWORD g_dwOwnInputLock = 0;
DWORD* g_pdwFlagsA = nullptr;
DWORD* g_pdwFlagsB = nullptr;
DWORD* g_pdwInputLock = nullptr;

// Back-buffer pixels per virtual pixel.
void BackBufferScale(float* pfX, float* pfY)
{
    // A 640 x 480 back buffer gives a scale of 1, one of 1280 x 960 a scale of 2.
    int w = 640, h = 480;
    GetBackBufferSize(&w, &h);
    *pfX = static_cast<float>(w) / 640.0f;
    *pfY = static_cast<float>(h) / 480.0f;
}

SWindowVertex WV(float x, float y, DWORD c, float u, float v) { return {x, y, 0.0f, 1.0f, c, u, v}; }

void DrawWindowVerts(D3DPRIMITIVETYPE type, UINT nPrims, SWindowVertex* pVerts, int nVerts)
{
    if (!g_pd3dDevice)
        return;
    // The vertices are scaled in place, so the same array must not be drawn a second time.
    ScaleVertsToScreen(pVerts, nVerts);
    CacheSetVertexShader(FVF_WINDOW_VERTEX);
    g_pd3dDevice->DrawPrimitiveUP(type, nPrims, pVerts, sizeof(SWindowVertex));
    CountDraw(nPrims, static_cast<DWORD>(nVerts));
}

// Two triangles of a quad (top left, top right, bottom left; bottom left,
// top right, bottom right) into a list.
void PushQuad(SWindowVertex* p, const SWindowVertex& tl, const SWindowVertex& tr, const SWindowVertex& bl,
              const SWindowVertex& br)
{
    p[0] = tl;
    p[1] = tr;
    p[2] = bl;
    p[3] = bl;
    p[4] = tr;
    p[5] = br;
}

}  // namespace

// Integer division drops the fraction: on a back buffer 1280 wide, x 641 becomes 320, which
// VirtualToBackBuffer turns into 640. A round trip can therefore lose a pixel.
void BackBufferToVirtual(int x, int y, int* px, int* py)
{
    int w, h;
    GetBackBufferSize(&w, &h);
    *px = x * 640 / w;
    *py = y * 480 / h;
}

void VirtualToBackBuffer(int x, int y, int* px, int* py)
{
    int w, h;
    GetBackBufferSize(&w, &h);
    *px = x * w / 640;
    *py = y * h / 480;
}

// ---- game state words ----

void SetWindowGameState(DWORD* pdwFlagsA, DWORD* pdwFlagsB, DWORD* pdwInputLock)
{
    // The pointers are kept, so the words must outlive their use here. Each may be null by itself
    // and then falls back to its own local word; otherwise writes through the accessors reach the
    // game's word.
    g_pdwFlagsA = pdwFlagsA;
    g_pdwFlagsB = pdwFlagsB;
    g_pdwInputLock = pdwInputLock;
}
DWORD& WindowGameFlagsA() { return g_pdwFlagsA ? *g_pdwFlagsA : g_dwOwnFlagsA; }
DWORD& WindowGameFlagsB() { return g_pdwFlagsB ? *g_pdwFlagsB : g_dwOwnFlagsB; }
DWORD& WindowInputLock() { return g_pdwInputLock ? *g_pdwInputLock : g_dwOwnInputLock; }

IDirect3DTexture8* GetWindowTexture(int nPicture)
{
    if (nPicture < 0 || nPicture > 9)
        return nullptr;
    return g_WorkTextures[nPicture];
}

const WORD* GetIconSheet()
{
    if (g_pIconSheetOverride)
        return g_pIconSheetOverride;
    if (!g_pGameWaku)
        return nullptr;
    // The icon sheet is one frame among several of equal size in this buffer. DrawSheetRect reads
    // it as 256 pixels to a row, one WORD each.
    return reinterpret_cast<const WORD*>(g_pGameWaku + WINDOW_PICTURE_ICONS * WORK_GAME_WAKU_FRAME_SIZE);
}

void SetIconSheet(const WORD* pSheet) { g_pIconSheetOverride = pSheet; }

void ClearDepthBackdrop(CWindow*)
{
    // Clears depth alone, to the farthest value, so the colours already drawn stay visible behind
    // the window.
    if (g_pd3dDevice)
        g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
}

// ---- construction ----

CWindow::CWindow()
{
    // Init does not touch the surface pointer, the lock or the pitch, so they get their first
    // values here.
    m_pImage = nullptr;
    m_pLockedBits = nullptr;
    m_nPitch = 0;
    m_nTileCount = 0;
    Init();
}

CWindow::~CWindow()
{
    // The derived part is already gone, so the Release call inside Reset also runs this class's
    // version.
    CWindow::Reset();
}

// Gives the members their defaults but frees nothing. Clearing m_Tiles only forgets the texture
// pointers, so a window that has tiles needs Release first.
void CWindow::Init()
{
    m_pfnSelect = nullptr;
    m_pfnTab = nullptr;
    m_pfnBackdrop = ClearDepthBackdrop;
    m_pnItemData = nullptr;
    m_nCursor = 0;
    m_nTop = 0;
    m_nPrevTop = 0;
    m_nDecided = 0;
    m_nTab = 0;
    m_nTabDecides = 0;
    m_nHeader = 0;
    m_nBobPhase = 0;
    m_nPrevCursor = -1;
    m_nHoverTab = -1;
    m_nPrevHoverTab = -1;
    m_nPrevTab = -1;
    m_nTabCount = 1;
    m_dwColor = 0xFFFFFFFF;
    m_wState = 0;
    m_fFadeFraction = 0.0f;
    m_fFadeLevel = 0.0f;
    m_Tiles.clear();
    m_nTileCount = 0;
    m_bGroup = 0;
    m_bTallLines = 0;
    m_bShadow = 1;
    m_nFrameStyle = 0;
    m_pdwEnables = nullptr;
    m_ppItems = nullptr;
    m_nItemCount = 0;
    m_nRows = 0;
    m_nColumns = 0;
    m_nUserValue = 0;
    m_fX = m_fY = 0.0f;
    m_nWidth = m_nHeight = 0;
    // An empty content area still has a 16-pixel border on each side, hence 32.
    m_nOuterWidth = m_nOuterHeight = 32;
    m_nPointerX = m_nPointerY = m_nPrevPointerX = m_nPrevPointerY = -1;
    m_dwGlideStart = 0;
    m_nGlideStartX = m_nGlideStartY = m_nGlideTargetX = m_nGlideTargetY = 0;
    m_nEffectElapsed = 0;
    m_dwEffectStart = 0;
    m_nEffectCode = 0;
    m_bEffectRunning = 0;
    m_bOpenFlag = 0;
    m_nDragStartX = m_nDragStartY = m_nDragStartTop = 0;
    m_bDragging = 0;
    std::memset(m_btItemStr, 0, sizeof(m_btItemStr));
    std::memset(m_pItemPtr, 0, sizeof(m_pItemPtr));
    // Comes after m_bTallLines is reset, which it reads, and before the row heights are filled
    // from the m_nRowHeight it sets.
    SetFontSize(2);
    std::fill(std::begin(m_nRowHeights), std::end(m_nRowHeights), m_nRowHeight);
    std::fill(std::begin(m_fZoomRect), std::end(m_fZoomRect), 0.0f);
    m_fFadeRate = 2.0f;
    m_bDecideSound = 1;
}

// Changes only the text measures. The window keeps its pixel size until the next SetLayout, which
// lets a drawing method switch sizes between texts and switch back.
void CWindow::SetFontSize(int nSize)
{
    if (nSize < 0 || nSize >= FONT_SIZE_COUNT)
        nSize = 2;
    m_nFontSize = nSize;
    m_nRowHeight = GetFontLineHeight(nSize, m_bTallLines);
    m_nGlyphHeight = GetFontHeight(nSize);
    m_nCellWidth = GetFontWidth(nSize);
}

int CWindow::SetLayout(const SWindowLayout* p)
{
    m_fX = static_cast<float>(p->x);
    m_fY = static_cast<float>(p->y);
    m_nRows = p->nRows;
    m_nColumns = p->nColumns;
    m_nItemCount = p->nItemCount;
    m_nCursor = p->nCursor;
    m_nTop = p->nTop;
    m_nUserValue = p->nUserValue;
    m_ppItems = p->ppItems;
    m_pdwEnables = p->pdwEnables;
    // The zoom starts as a single point at the top left corner, so a zooming window grows out of
    // that corner unless another rectangle is stored after this call.
    m_fZoomRect[0] = m_fZoomRect[2] = m_fX;
    m_fZoomRect[1] = m_fZoomRect[3] = m_fY;
    m_nPrevCursor = -1;
    m_nPrevTab = -1;
    std::fill(std::begin(m_nRowHeights), std::end(m_nRowHeights), m_nRowHeight);
    const int nOldWidth = m_nWidth, nOldHeight = m_nHeight;
    m_nHeight = m_nHeader + m_nRowHeight * m_nRows;
    // A column is half a cell wide. With cells 16 wide, rows 16 high and no header, 16 columns by
    // 4 rows give 128 x 64 of content and 160 x 96 with the border.
    m_nWidth = m_nCellWidth * m_nColumns / 2;
    // The surface and tiles were made for the old size: text drawn at the
    // new one would run past them. They are made again on the next drawing.
    if ((m_nWidth != nOldWidth || m_nHeight != nOldHeight) && (m_pImage || !m_Tiles.empty())) {
        CWindow::Release();
        // A state of 0 means not shown, and Render draws on any set bit, so a hidden window must
        // not gain one here.
        if (m_wState)
            m_wState |= WINDOW_DIRTY;
    }
    m_nOuterWidth = m_nWidth + 32;
    m_nOuterHeight = m_nHeight + 32;
    return m_nOuterWidth;
}

void CWindow::GetLayout(SWindowLayout* p) const
{
    p->x = static_cast<int>(m_fX);
    p->y = static_cast<int>(m_fY);
    p->nRows = m_nRows;
    p->nColumns = m_nColumns;
    p->nItemCount = m_nItemCount;
    p->nCursor = m_nCursor;
    p->nTop = m_nTop;
    p->nUserValue = m_nUserValue;
    p->ppItems = m_ppItems;
    p->pdwEnables = m_pdwEnables;
}

int CWindow::SetGeometry(int x, int y, int nColumns, int nRows)
{
    // The layout takes rows before columns, the reverse of this method's parameters. It has one
    // item but no item array, so DrawItemRows draws nothing for it.
    SWindowLayout l = {x, y, nRows, nColumns, 1, 0, 0, 0, nullptr, nullptr};
    const int w = SetLayout(&l);
    m_nBobPhase = 0;
    return w;
}

void CWindow::ClampScroll()
{
    // With 10 items and 4 rows a top of 8 becomes 6. A list shorter than the window gives a
    // negative limit, which the outer max turns into 0; an empty list leaves cursor and decided
    // item at -1.
    m_nTop = std::max(0, std::min(m_nTop, m_nItemCount - m_nRows));
    m_nCursor = std::min(m_nCursor, m_nItemCount - 1);
    m_nDecided = std::min(m_nDecided, m_nItemCount - 1);
}

void CWindow::CloseWithRate(float fRate)
{
    // The rate stays in force for later fades too, until something sets it again.
    m_fFadeRate = fRate;
    Close();
}

// ---- drawable slots ----

void CWindow::Reset()
{
    // Must come before the lock pointer is cleared, since UnlockSurface uses that pointer to tell
    // whether there is a lock to end.
    Release();
    m_pLockedBits = nullptr;
    m_wState = 0;
    m_fFadeFraction = 0.0f;
    m_dwColor = 0;
}

void CWindow::Render()
{
    // Update only marks the end of a fade; the window leaves the list here. Zeroing the state
    // first also makes the test below skip the drawing.
    if (m_wState & WINDOW_CLOSED) {
        m_wState = 0;
        RemoveWindow(this);
    }
    if (m_wState != 0)
        Draw();
}

void CWindow::Update()
{
    const float dt = static_cast<float>(g_FrameTimer.m_dwLastCount);
    if (m_wState & WINDOW_CLOSED)
        return;
    // Tested before the other states because OPENING and OPEN stay set during the fade-out. At the
    // default rate of 2, a frame time of 16 takes 32 off the level, so a full 255 is gone in eight
    // such frames.
    if (m_wState & WINDOW_CLOSING) {
        m_fFadeLevel -= dt * m_fFadeRate;
        if (m_fFadeLevel <= 0.0f) {
            m_fFadeLevel = 0.0f;
            m_wState = static_cast<WORD>((m_wState & ~(WINDOW_OPENING | WINDOW_OPEN)) | WINDOW_CLOSED);
        }
        // Replaces only the alpha byte, so a window that closes keeps its tint.
        m_dwColor = (m_dwColor & 0x00FFFFFF) | (static_cast<DWORD>(m_fFadeLevel) << 24);
        return;
    }
    // Raises the level but leaves m_fFadeFraction as it is, so the window fades in without growing
    // again.
    if (m_wState & WINDOW_REFADE) {
        m_fFadeLevel += dt * m_fFadeRate;
        if (m_fFadeLevel >= 255.0f) {
            m_fFadeLevel = 255.0f;
            m_wState = static_cast<WORD>((m_wState & ~WINDOW_REFADE) | WINDOW_OPENING | WINDOW_OPEN);
        }
    } else if (m_wState & WINDOW_OPEN) {
        m_fFadeLevel = 255.0f;
        m_fFadeFraction = 1.0f;
    } else if (m_wState & WINDOW_OPENING) {
        m_fFadeLevel += dt * m_fFadeRate;
        if (m_fFadeLevel >= 255.0f) {
            m_fFadeLevel = 255.0f;
            m_wState |= WINDOW_OPEN;
        }
        // Reaches only 255/256 in the frame that ends the fade; the OPEN branch above makes it
        // exactly 1 in the next one.
        m_fFadeFraction = m_fFadeLevel / 256.0f;
    }
    if (!(m_wState & WINDOW_DIMMED) || (m_wState & WINDOW_NEVER_GREY))
        m_dwColor = (static_cast<DWORD>(m_fFadeLevel) << 24) | 0xFFFFFF;
    else
        m_dwColor = WINDOW_DIM_COLOR;
    // Counts 0 to 7 and jumps back to 0, one step per 60 units of game time. DrawWaitCursor adds
    // it to y in pixels.
    m_nBobPhase = static_cast<int>((g_FrameTimer.m_dwGameTime / 60) % 8);
}

// Moves the real mouse pointer along the path MovePointerTo stored. It acts only while OPENING is
// set, so Suspend, which clears that bit, also halts a glide.
void CWindow::Animate()
{
    if (!(m_wState & WINDOW_OPENING) || !(m_wState & WINDOW_GLIDE))
        return;
    // Unsigned subtraction keeps the elapsed time right when the millisecond counter wraps to 0.
    const DWORD dwElapsed = timeGetTime() - m_dwGlideStart;
    if (dwElapsed >= WINDOW_GLIDE_MS) {
        m_wState &= static_cast<WORD>(~WINDOW_GLIDE);
        // The last step uses the target itself, so the pointer lands on it with no rounding left
        // over.
        SetMousePos(m_nGlideTargetX, m_nGlideTargetY);
        return;
    }
    g_bPointerMoving = 1;
    // Half a degree per millisecond along a sine, fast at first and slowing towards 90 degrees.
    // After 60 ms the angle is 30 degrees and the pointer is halfway.
    const float s = std::sin(static_cast<float>(dwElapsed) * 0.5f * kPi / 180.0f);
    SetMousePos(m_nGlideStartX + static_cast<int>(static_cast<float>(m_nGlideTargetX - m_nGlideStartX) * s),
                m_nGlideStartY + static_cast<int>(static_cast<float>(m_nGlideTargetY - m_nGlideStartY) * s));
}

bool CWindow::Create()
{
    if (!CreateTiles())
        return false;
    // New tiles hold no text yet; this makes the next Blit fill them.
    m_wState |= WINDOW_DIRTY;
    return true;
}

void CWindow::Release()
{
    for (IDirect3DTexture8*& pTile : m_Tiles)
        if (pTile)
            g_TextureCache.ReleaseTexture(&pTile);
    m_Tiles.clear();
    m_nTileCount = 0;
    // The unlock needs the surface, so it goes before the surface is released.
    UnlockSurface();
    if (m_pImage) {
        m_pImage->Release();
        m_pImage = nullptr;
    }
}

// ---- drawing ----

void CWindow::Draw()
{
    // The order matters. The frame lies under the text, and the surface has to exist before
    // DrawContents, whose text calls do nothing without one. Those calls leave the surface locked
    // for each other, and the lock ends here once the contents are done. The offset of 16 is the
    // border.
    DrawBackground();
    CreateImage();
    DrawContents();
    UnlockSurface();
    Blit(m_fX + 16.0f, m_fY + 16.0f);
}

float CWindow::ZoomAmount(bool bZoom) const
{
    const float f = bZoom ? m_fFadeFraction : 1.0f;
    // A quarter sine wave, so growth slows towards the end: a fraction of 0.5 already gives about
    // 0.71. Without zoom the result is 1, which ZoomX and ZoomY take as no change.
    return std::sin(f * kPi / 2.0f);
}

float CWindow::ZoomX(float v, float fLeft, float fRight, float e) const
{
    if (e >= 1.0f)
        return v;
    // Finds how far v lies across the window, takes the same share of the start rectangle, and
    // moves from there to v by e. With a start rectangle shrunk to x 100, a v of 300 at e 0.5
    // lands on 200.
    const float t = InverseLerpClamped(fLeft, fRight, v);
    return Lerp(Lerp(m_fZoomRect[0], m_fZoomRect[2], t), v, e);
}

float CWindow::ZoomY(float v, float fTop, float fBottom, float e) const
{
    if (e >= 1.0f)
        return v;
    const float t = InverseLerpClamped(fTop, fBottom, v);
    return Lerp(Lerp(m_fZoomRect[1], m_fZoomRect[3], t), v, e);
}

void CWindow::DrawQuad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                       DWORD dwColor, bool bZoom)
{
    // The zoom is measured against the window's outer rectangle. Callers that have already zoomed
    // their corners pass false, or the effect would apply twice.
    if (bZoom) {
        const float e = ZoomAmount((m_wState & WINDOW_ZOOM) != 0);
        const float l = m_fX, r = m_fX + static_cast<float>(m_nOuterWidth);
        const float t = m_fY, b = m_fY + static_cast<float>(m_nOuterHeight);
        x0 = ZoomX(x0, l, r, e);
        x1 = ZoomX(x1, l, r, e);
        y0 = ZoomY(y0, t, b, e);
        y1 = ZoomY(y1, t, b, e);
    }
    SWindowVertex q[4] = {WV(x0, y0, dwColor, u0, v0), WV(x1, y0, dwColor, u1, v0), WV(x0, y1, dwColor, u0, v1),
                          WV(x1, y1, dwColor, u1, v1)};
    DrawWindowVerts(D3DPT_TRIANGLESTRIP, 2, q, 4);
}

void CWindow::DrawFrame(float x, float y, int nWidth, int nHeight, int nSkin)
{
    // Three by three cells: the corners stay 16 pixels square, the edges stretch one way and the
    // middle both ways.
    const float xs[4] = {x, x + 16.0f, x + 16.0f + static_cast<float>(nWidth), x + 32.0f + static_cast<float>(nWidth)};
    const float ys[4] = {y, y + 16.0f, y + 16.0f + static_cast<float>(nHeight),
                         y + 32.0f + static_cast<float>(nHeight)};
    // A skin is three cells of 0.0625 wide, so skin 1 starts at the fourth cell of the texture.
    const float u0 = 0.1875f * static_cast<float>(nSkin);
    // Zoom against the frame's own extent.
    const float e = ZoomAmount((m_wState & WINDOW_ZOOM) != 0);
    float zx[4], zy[4];
    for (int i = 0; i < 4; ++i) {
        zx[i] = ZoomX(xs[i], xs[0], xs[3], e);
        zy[i] = ZoomY(ys[i], ys[0], ys[3], e);
    }
    // Nine cells of two triangles each: 54 vertices, 18 triangles.
    SWindowVertex v[54];
    int n = 0;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const float ua = u0 + 0.0625f * static_cast<float>(c), ub = ua + 0.0625f;
            const float va = 0.0625f * static_cast<float>(r), vb = va + 0.0625f;
            PushQuad(v + n, WV(zx[c], zy[r], m_dwColor, ua, va), WV(zx[c + 1], zy[r], m_dwColor, ub, va),
                     WV(zx[c], zy[r + 1], m_dwColor, ua, vb), WV(zx[c + 1], zy[r + 1], m_dwColor, ub, vb));
            n += 6;
        }
    }
    DrawWindowVerts(D3DPT_TRIANGLELIST, 18, v, n);
}

void CWindow::DrawTitleFrame(float x, float y, int, int nRows, int nStyle)
{
    if (nRows <= 0)
        return;
    // The width comes from m_nColumns, not from the unnamed parameter. Lengths here count half
    // cells, and the first two cases below add up to four more than the columns: 20 columns give
    // 10 + 4 + 10, and 50 give 24 + 6 + 24.
    const int c = m_nColumns;
    const int b = c - 4;
    int nLeft, nRight, nMiddle;
    if (b / 2 > 21) {
        nLeft = nRight = 24;
        nMiddle = c - 44;
    } else if (b >= 0) {
        nLeft = b / 2 + 2;
        nRight = b - b / 2 + 2;
        nMiddle = 4;
    } else {
        // Narrower than the rule allows: two end pieces of half the width each.
        nLeft = c / 2;
        nRight = c - c / 2;
        nMiddle = 0;
    }
    const float h = static_cast<float>(m_nCellWidth / 2);
    const float wl = static_cast<float>(nLeft) * h, wm = static_cast<float>(nMiddle) * h,
                wr = static_cast<float>(nRight) * h;
    // On a texture 256 high, styles are 32 pixels apart and 20 of those are shown.
    const float v0 = static_cast<float>(nStyle) * 0.125f, v1 = v0 + 0.078125f;
    std::vector<SWindowVertex> v(static_cast<size_t>(nRows) * 18);
    SWindowVertex* p = v.data();
    float top = y;
    for (int r = 0; r < nRows; ++r) {
        const float bottom = top + static_cast<float>(m_nRowHeight);
        const float x1 = x + wl, x2 = x1 + wm, x3 = x2 + wr;
        PushQuad(p, WV(x, top, m_dwColor, 0.0f, v0), WV(x1, top, m_dwColor, wl / 256.0f, v0),
                 WV(x, bottom, m_dwColor, 0.0f, v1), WV(x1, bottom, m_dwColor, wl / 256.0f, v1));
        // The left piece reads from the texture's left edge and the right piece up to its right
        // edge; the middle one reads around the centre, so a width of 32 takes pixels 112 to 144.
        const float um0 = (128.0f - wm / 2.0f) / 256.0f, um1 = (128.0f + wm / 2.0f) / 256.0f;
        PushQuad(p + 6, WV(x1, top, m_dwColor, um0, v0), WV(x2, top, m_dwColor, um1, v0),
                 WV(x1, bottom, m_dwColor, um0, v1), WV(x2, bottom, m_dwColor, um1, v1));
        const float ur0 = (256.0f - wr) / 256.0f;
        PushQuad(p + 12, WV(x2, top, m_dwColor, ur0, v0), WV(x3, top, m_dwColor, 1.0f, v0),
                 WV(x2, bottom, m_dwColor, ur0, v1), WV(x3, bottom, m_dwColor, 1.0f, v1));
        p += 18;
        top = bottom;
    }
    DrawWindowVerts(D3DPT_TRIANGLELIST, static_cast<UINT>(nRows) * 6, v.data(), nRows * 18);
}

void CWindow::DrawBackground()
{
    g_TextureCache.SetTexture(0, GetWindowTexture(WINDOW_PICTURE_FRAME));
    DrawFrame(m_fX, m_fY, m_nWidth, m_nHeight, 1);
}

void CWindow::DrawTitleBackground()
{
    g_TextureCache.SetTexture(0, GetWindowTexture(WINDOW_PICTURE_FRAME));
    // Lowered by 16 because Draw puts the text surface 16 below m_fY; with no header the bar's
    // rows then match the text rows.
    DrawTitleFrame(m_fX, m_fY + 16.0f, m_nColumns + 4, m_nRows, 1);
}

void CWindow::DrawContents() { DrawItemRows(false); }

void CWindow::DrawItemRows(bool bGreyDisabled)
{
    // The surface and tiles keep their text between frames, so rows are written only when
    // something marked them dirty.
    if (!m_ppItems || !(m_wState & WINDOW_DIRTY))
        return;
    // Without this, rows past the end of a list that has become shorter would keep their old text.
    ClearSurface();
    for (int i = 0; i < m_nRows; ++i) {
        const int n = m_nTop + i;
        // The items array holds item count entries; never read past it.
        if (n < 0 || n >= m_nItemCount || !m_ppItems[n])
            break;
        // Flags are indexed by item, not by visible row, so they scroll with the list. No flag
        // array means nothing is grey.
        const bool bDisabled = bGreyDisabled && m_pdwEnables && m_pdwEnables[n] == 0;
        PutRowText(0, i, m_ppItems[n], bDisabled ? WINDOW_DISABLED_COLOR : 0);
    }
}

bool CWindow::CreateTiles()
{
    // Existing tiles are kept whatever the size is now; SetLayout releases them when the size
    // changes.
    if (!m_Tiles.empty())
        return true;
    // Nothing to make counts as success, so a caller that needs tiles must still check that
    // m_Tiles is not empty, as Blit does.
    if (m_nWidth <= 0 || m_nHeight <= 0)
        return true;
    // Rounds up: content one pixel wider than a tile takes two columns of tiles.
    const int nCols = (m_nWidth + WINDOW_TILE_SIZE - 1) / WINDOW_TILE_SIZE;
    const int nRows = (m_nHeight + WINDOW_TILE_SIZE - 1) / WINDOW_TILE_SIZE;
    // Built in a local list and moved over only when complete. If one texture fails, those already
    // made are released and m_Tiles stays empty.
    std::vector<IDirect3DTexture8*> tiles(static_cast<size_t>(nCols * nRows), nullptr);
    for (IDirect3DTexture8*& pTile : tiles) {
        if (FAILED(g_TextureCache.CreateTexture(WINDOW_TILE_SIZE, WINDOW_TILE_SIZE, 1, 0, D3DFMT_A4R4G4B4,
                                                D3DPOOL_MANAGED, &pTile)) ||
            !pTile) {
            pTile = nullptr;
            for (IDirect3DTexture8*& pMade : tiles)
                if (pMade)
                    g_TextureCache.ReleaseTexture(&pMade);
            return false;
        }
    }
    m_Tiles = std::move(tiles);
    m_nTileCount = static_cast<int>(m_Tiles.size());
    return true;
}

void CWindow::Blit(float x, float y)
{
    // This return and the next two leave WINDOW_DIRTY set, so the contents are written again once
    // the surface and tiles exist.
    if (!m_pImage)
        return;
    if (m_Tiles.empty() && !CreateTiles())
        return;
    if (m_Tiles.empty())
        return;
    const int nCols = (m_nWidth + WINDOW_TILE_SIZE - 1) / WINDOW_TILE_SIZE;
    const bool bDirty = (m_wState & WINDOW_DIRTY) != 0;
    WORD* pBits = nullptr;
    if (bDirty)
        pBits = LockSurface();
    const bool bMirror = (WindowGameFlagsB() & GAME_FLAG2_MIRROR) != 0;
    for (int i = 0; i < m_nTileCount; ++i) {
        const int col = i % nCols, row = i / nCols;
        const int sx = col * WINDOW_TILE_SIZE, sy = row * WINDOW_TILE_SIZE;
        // Tiles at the right and bottom edges are only partly covered, so both the copied part and
        // the texture coordinates stop at the content's edge.
        const int tw = std::min(m_nWidth, sx + WINDOW_TILE_SIZE) - sx;
        const int th = std::min(m_nHeight, sy + WINDOW_TILE_SIZE) - sy;
        // Only a changed surface is copied; in other frames the textures still hold the text.
        if (bDirty && pBits) {
            const RECT rc = {sx, sy, sx + tw, sy + th};
            const POINT dst = {0, 0};
            CopyRectToTexture(pBits, &rc, m_nPitch, m_Tiles[static_cast<size_t>(i)], &dst);
        }
        g_TextureCache.SetTexture(0, m_Tiles[static_cast<size_t>(i)]);
        const float u = static_cast<float>(tw) / 256.0f, v = static_cast<float>(th) / 256.0f;
        // Swapping the two u values flips the picture inside each tile; the tiles keep their
        // places.
        const float uL = bMirror ? u : 0.0f, uR = bMirror ? 0.0f : u;
        const float qx = x + static_cast<float>(sx), qy = y + static_cast<float>(sy);
        // One back-buffer pixel, in virtual units.
        float fsx, fsy;
        BackBufferScale(&fsx, &fsy);
        // At a scale of 2 this is 0.5, so the shadow is offset by one real pixel at any
        // resolution.
        const float px = 1.0f / fsx, py = 1.0f / fsy;
        if (m_bShadow) {
            // The shadow is the same text with its colour masked down to alpha, which makes it
            // black, drawn first so the text covers it.
            DrawQuad(qx + px, qy + py, qx + px + static_cast<float>(tw), qy + py + static_cast<float>(th), uL, 0.0f,
                     uR, v, m_dwColor & 0xFF000000, true);
            DrawQuad(qx, qy, qx + static_cast<float>(tw), qy + static_cast<float>(th), uL, 0.0f, uR, v, m_dwColor,
                     true);
        } else {
            DrawQuad(qx - px, qy - py, qx - px + static_cast<float>(tw), qy - py + static_cast<float>(th), uL, 0.0f,
                     uR, v, m_dwColor, true);
        }
    }
    if (bDirty)
        UnlockSurface();
    m_wState &= static_cast<WORD>(~WINDOW_DIRTY);
}

void CWindow::DrawScrollBar()
{
    // A list that fits needs no bar. This also keeps the divisor for the offset below from being
    // 0.
    if (m_nItemCount <= m_nRows || m_nRows <= 0)
        return;
    g_TextureCache.SetTexture(0, GetWindowTexture(WINDOW_PICTURE_ICONS));
    const float L = static_cast<float>(m_nRows * m_nRowHeight);
    // The thumb's share of the track equals the visible share of the items, but is at least 32,
    // the length of its two 16-pixel ends. With 5 rows of 16 pixels and 20 items the track is 80,
    // the share 20, so the thumb is 32; a top of 15 puts it at the far end, 48 along.
    const float T = static_cast<float>(std::max(32, m_nRows * m_nRowHeight * m_nRows / m_nItemCount));
    const float off = (L - T) * static_cast<float>(m_nTop) / static_cast<float>(m_nItemCount - m_nRows);
    const float k = 1.0f / 256.0f;
    auto quad = [&](float x0, float y0, float x1, float y1, int tx0, int ty0, int tx1, int ty1) {
        DrawQuad(x0, y0, x1, y1, tx0 * k, ty0 * k, tx1 * k, ty1 * k, m_dwColor, false);
    };
    // A horizontal bar uses the same two lengths, so it too is as long as the rows are high.
    if (m_wState & WINDOW_HSCROLL) {
        const float y0 = m_fY + static_cast<float>(m_nHeight) + 16.0f, y1 = y0 + 16.0f;
        const float x0 = m_fX;
        quad(x0, y0, x0 + 16, y1, 96, 192, 112, 208);
        quad(x0 + 16, y0, x0 + 16 + L, y1, 112, 192, 128, 208);
        quad(x0 + 16 + L, y0, x0 + 32 + L, y1, 128, 192, 144, 208);
        const float t0 = x0 + 16 + off;
        quad(t0, y0, t0 + 16, y1, 96, 176, 112, 192);
        quad(t0 + 16, y0, t0 + T - 16, y1, 112, 176, 128, 192);
        quad(t0 + T - 16, y0, t0 + T, y1, 128, 176, 144, 192);
    } else {
        const float x0 = m_fX + static_cast<float>(m_nOuterWidth - m_nCellWidth), x1 = x0 + 16.0f;
        const float y0 = m_fY + static_cast<float>(m_nHeader);
        quad(x0, y0, x1, y0 + 16, 16, 208, 32, 224);
        quad(x0, y0 + 16, x1, y0 + 16 + L, 16, 224, 32, 240);
        quad(x0, y0 + 16 + L, x1, y0 + 32 + L, 16, 240, 32, 256);
        const float t0 = y0 + 16 + off;
        quad(x0, t0, x1, t0 + 16, 0, 208, 16, 224);
        quad(x0, t0 + 16, x1, t0 + T - 16, 0, 224, 16, 240);
        quad(x0, t0 + T - 16, x1, t0 + T, 0, 240, 16, 256);
    }
}

void CWindow::DrawWaitCursor(float x, float y)
{
    if (!(m_wState & WINDOW_OPEN))
        return;
    // A coordinate of -1 asks for the default place, centred on the bottom border.
    if (x == -1.0f)
        x = m_fX + static_cast<float>(m_nOuterWidth / 2) - 8.0f;
    if (y == -1.0f)
        y = m_fY + static_cast<float>(m_nOuterHeight) - 16.0f;
    y += static_cast<float>(m_nBobPhase);
    g_TextureCache.SetTexture(0, GetWindowTexture(WINDOW_PICTURE_ICONS));
    const float e = ZoomAmount(true);
    const float l = m_fX, r = m_fX + static_cast<float>(m_nOuterWidth);
    const float t = m_fY, b = m_fY + static_cast<float>(m_nOuterHeight);
    // Zooms the corners here whether or not WINDOW_ZOOM is set, which is why DrawQuad is told not
    // to.
    const float x0 = ZoomX(x, l, r, e), x1 = ZoomX(x + 16.0f, l, r, e);
    const float y0 = ZoomY(y, t, b, e), y1 = ZoomY(y + 16.0f, t, b, e);
    DrawQuad(x0, y0, x1, y1, 240.0f / 256.0f, 32.0f / 256.0f, 1.0f, 48.0f / 256.0f, m_dwColor, false);
}

void CWindow::DrawCursorBox(float x0, float y0, float x1, float y1)
{
    if (m_wState & WINDOW_CURSOR_HIDDEN)
        return;
    // The box colours have alpha 0 until the fade is complete. The exact comparison works because
    // Update and Open assign 255.0f itself.
    const DWORD dwAlphaMask = m_fFadeLevel == 255.0f ? 0xFFFFFFFF : 0x00FFFFFF;
    const int nDeg = static_cast<int>((g_FrameTimer.m_dwGameTime / 5) % 360);
    // Swings between 0 and 128, with one full wave per 1800 units of game time.
    const int p = static_cast<int>((std::sin(static_cast<float>(nDeg) * kPi / 180.0f) + 1.0f) * 64.0f) & 0xFF;
    // Copies the value into the green and blue bytes: 64 becomes 0x4040.
    const DWORD dwSpec = static_cast<DWORD>(p) * 0x101;
    const DWORD specular[4] = {dwSpec, dwSpec, dwSpec, dwSpec};
    g_TextureCache.SetTexture(0, nullptr);
    const DWORD a = 0x884444FF & dwAlphaMask, b = 0x332222DD & dwAlphaMask;
    const DWORD fill[4] = {a, b, b, a};
    DrawRect2DGradient(x0, y0, x1, y1, 0, 0, 0, 0, fill, specular);
    const DWORD l = 0xCCAAAAFF & dwAlphaMask, r = 0xCC6666CC & dwAlphaMask;
    const DWORD left[4] = {l, l, l, l}, right[4] = {r, r, r, r}, band[4] = {l, r, l, r};
    DrawRect2DGradient(x0 - 1, y0 - 1, x0, y1 + 1, 0, 0, 0, 0, left, specular);
    DrawRect2DGradient(x1, y0 - 1, x1 + 1, y1 + 1, 0, 0, 0, 0, right, specular);
    DrawRect2DGradient(x0, y0 - 1, x1, y0, 0, 0, 0, 0, band, specular);
    DrawRect2DGradient(x0, y1, x1, y1 + 1, 0, 0, 0, 0, band, specular);
    // Leaves the window vertex format selected, whichever one the shape drawing used.
    CacheSetVertexShader(FVF_WINDOW_VERTEX);
}

// ---- open, close and the pointer ----

void CWindow::Close()
{
    // Only starts the fade-out of a window that is opening or open. Update lowers the level and
    // Render unlists the window, so it stays listed for some frames after this call.
    if (m_wState == 0 || !(m_wState & (WINDOW_OPENING | WINDOW_OPEN)))
        return;
    m_wState = static_cast<WORD>((m_wState & ~WINDOW_REFADE) | WINDOW_CLOSING);
    m_dwColor = 0xFFFFFFFF;
}

void CWindow::Hide()
{
    // Removes the window at once, without a fade. The surface and tiles are kept for the next time
    // it opens.
    m_wState = 0;
    RemoveWindow(this);
}

bool CWindow::HitTest(POINT pt)
{
    if (!(m_wState & WINDOW_OPEN))
        return false;
    int x, y;
    // The point arrives in back-buffer pixels, while the window's place is virtual. The border
    // counts as part of the window, and the right and bottom edges do not: x 100 with an outer
    // width of 160 takes 100 to 259.
    BackBufferToVirtual(pt.x, pt.y, &x, &y);
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    return fx >= m_fX && fx < m_fX + static_cast<float>(m_nOuterWidth) && fy >= m_fY &&
           fy < m_fY + static_cast<float>(m_nOuterHeight);
}

void CWindow::GetCursorPoint(POINT* pPoint)
{
    // Gives a virtual point one cell from the right end of the content, at mid-height of the
    // cursor's row. With x 100, 16 columns and cells 16 wide that is 228. The row counts from the
    // top of the window, not of the list.
    pPoint->x = static_cast<LONG>(m_fX + 16.0f + static_cast<float>((m_nColumns - 2) * m_nCellWidth / 2));
    pPoint->y = static_cast<LONG>(m_fY + 16.0f +
                                  static_cast<float>(m_nHeader + m_nCursor * m_nRowHeight + m_nRowHeight / 2));
}

void CWindow::CreateImage()
{
    // Does nothing once there is a surface, so it can run in every Draw.
    if (m_pImage || m_nWidth <= 0 || m_nHeight <= 0 || !g_pd3dDevice)
        return;
    IDirect3DSurface8* pImage = nullptr;
    // One row more than the content; the text and icon methods clip to this same height.
    if (FAILED(g_pd3dDevice->CreateImageSurface(static_cast<UINT>(m_nWidth), static_cast<UINT>(m_nHeight + 1),
                                                D3DFMT_A4R4G4B4, &pImage)) ||
        !pImage)
        return;
    m_pImage = pImage;
    D3DLOCKED_RECT lr;
    if (SUCCEEDED(m_pImage->LockRect(&lr, nullptr, 0))) {
        // A new surface has undefined pixels. The loop includes the extra row and steps by the
        // pitch, which may be wider than the row.
        for (int y = 0; y <= m_nHeight; ++y)
            std::memset(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch, 0, static_cast<size_t>(m_nWidth) * 2);
        m_pImage->UnlockRect();
    }
}

void CWindow::Open(bool bPlaceCursor, bool bWarp, bool bUnlessOpening)
{
    ClearDebugConsole();
    // Lets a caller ask again in every frame without restarting a fade-in that is still running.
    if (bUnlessOpening && (m_wState & WINDOW_OPENING) && !(m_wState & WINDOW_OPEN))
        return;
    m_wState |= WINDOW_ACTIVE;
    auto placePointer = [&]() {
        if (m_nCursor == -1)
            m_nCursor = 0;
        POINT pt;
        GetCursorPoint(&pt);
        int bx, by;
        // A warp needs back-buffer pixels. MovePointerTo takes the virtual point and converts it
        // itself.
        VirtualToBackBuffer(pt.x, pt.y, &bx, &by);
        if (bWarp)
            SetMousePos(bx, by);
        else
            MovePointerTo(pt.x, pt.y);
    };
    // The window is already up, so this only brings it back to the front state: no new fade from
    // 0, and the text is not marked for redrawing.
    if ((m_wState & WINDOW_OPEN) && !(m_wState & WINDOW_CLOSING)) {
        if (m_wState & WINDOW_ZOOM) {
            // Replaces all other bits, OPEN and ZOOM included; Update restores OPEN when the level
            // reaches 255. The pointer is placed after this, so the glide bit survives.
            m_wState = WINDOW_REFADE | WINDOW_OPENING;
        } else {
            m_fFadeLevel = 255.0f;
            m_wState |= WINDOW_OPENING;
        }
        m_wState &= static_cast<WORD>(~WINDOW_DIMMED);
        m_dwColor = 0xFFFFFFFF;
        m_nDecided = -1;
        if (bPlaceCursor)
            placePointer();
        if (m_pfnSelect)
            m_pfnSelect(m_nTab, m_nTop + m_nCursor, this);
        return;
    }
    m_nDecided = -1;
    // A window reopened in the middle of closing fades in again from the level it had reached;
    // otherwise the fade starts at 0.
    if (!(m_wState & WINDOW_CLOSING))
        m_fFadeLevel = 0.0f;
    m_dwColor = 0xFFFFFFFF;
    // An assignment, so bits set before this call, such as CLOSING or ZOOM, are gone. What has to
    // last is added below it.
    m_wState = WINDOW_OPENING;
    m_nPointerX = m_nPointerY = m_nPrevPointerX = m_nPrevPointerY = -1;
    if (bPlaceCursor) {
        int mx, my;
        GetLastMousePos(&mx, &my);
        m_nGlideStartX = mx;
        m_nGlideStartY = my;
        placePointer();
    } else {
        // No row is selected. With the list at its top, the select callback then receives item -1.
        m_nCursor = -1;
    }
    if (m_pfnSelect)
        m_pfnSelect(m_nTab, m_nTop + m_nCursor, this);
    m_wState |= WINDOW_DIRTY;
}

void CWindow::MovePointerTo(int x, int y)
{
    // Takes virtual coordinates but stores both ends in back-buffer pixels, the unit SetMousePos
    // needs. Nothing moves yet; the steps happen in Animate.
    VirtualToBackBuffer(x, y, &m_nGlideTargetX, &m_nGlideTargetY);
    GetLastMousePos(&m_nGlideStartX, &m_nGlideStartY);
    m_dwGlideStart = timeGetTime();
    m_wState |= WINDOW_GLIDE;
}

void CWindow::Deactivate()
{
    // The window stays open and listed. Its tint changes at the next Update, which reads the
    // DIMMED bit.
    m_wState = static_cast<WORD>((m_wState & ~WINDOW_ACTIVE) | WINDOW_CURSOR_HIDDEN | WINDOW_DIMMED);
}

void CWindow::Activate()
{
    m_wState = static_cast<WORD>((m_wState & ~(WINDOW_CURSOR_HIDDEN | WINDOW_DIMMED)) | WINDOW_ACTIVE);
}

void CWindow::Suspend()
{
    if (m_wState & WINDOW_ZOOM)
        m_dwColor = 0xFFFFFFFF;
    // Unlike Deactivate this also drops OPENING; OPEN stays if it was set, so Close still works on
    // the window.
    m_wState &= static_cast<WORD>(~(WINDOW_ACTIVE | WINDOW_CURSOR_HIDDEN | WINDOW_DIMMED | WINDOW_OPENING));
    m_wState |= WINDOW_CURSOR_HIDDEN | WINDOW_DIMMED;
}

void CWindow::ClampToScreen()
{
    // The later tests win: a window wider than 576 first goes to x 32 and is then moved left so
    // that its right edge is at 608.
    if (m_fX < 32.0f)
        m_fX = 32.0f;
    if (m_fX + static_cast<float>(m_nOuterWidth) > 608.0f)
        m_fX = static_cast<float>(608 - m_nOuterWidth);
    if (m_fY < 12.0f)
        m_fY = 12.0f;
    // Height plus 58 is the outer height plus 26, so the frame's lower edge stops at 454.
    if (m_fY + static_cast<float>(m_nHeight + 58) > 480.0f)
        m_fY = static_cast<float>(480 - m_nHeight - 58);
}

void CWindow::Center(bool bHorizontal, bool bVertical)
{
    // Needs the outer size from SetLayout: a width of 160 gives x 240. Only the position changes,
    // and m_fZoomRect keeps the corner stored earlier.
    if (bHorizontal)
        m_fX = static_cast<float>(320 - m_nOuterWidth / 2);
    if (bVertical)
        m_fY = static_cast<float>(240 - m_nOuterHeight / 2);
}

// ---- the text surface ----

WORD* CWindow::LockSurface()
{
    // Locks are not counted. Further calls share the first lock, and a single UnlockSurface ends
    // it for all of them.
    if (m_pLockedBits)
        return m_pLockedBits;
    if (!m_pImage)
        return nullptr;
    D3DLOCKED_RECT lr;
    if (FAILED(m_pImage->LockRect(&lr, nullptr, 0)))
        return nullptr;
    m_pLockedBits = static_cast<WORD*>(lr.pBits);
    // Kept in pixels of two bytes, so row offsets can be added to a WORD pointer directly.
    m_nPitch = lr.Pitch / 2;
    return m_pLockedBits;
}

void CWindow::UnlockSurface()
{
    if (m_pLockedBits && m_pImage)
        m_pImage->UnlockRect();
    m_pLockedBits = nullptr;
}

void CWindow::ClearSurface()
{
    // A caller that already holds the lock keeps it; otherwise the lock is ended again here.
    const bool bWasLocked = m_pLockedBits != nullptr;
    WORD* pBits = LockSurface();
    if (!pBits)
        return;
    for (int y = 0; y < m_nHeight; ++y)
        std::memset(pBits + y * m_nPitch, 0, static_cast<size_t>(m_nWidth) * 2);
    if (!bWasLocked)
        UnlockSurface();
}

namespace {

// Text at a pixel of a locked surface of w x h pixels, clipped to it.
void DrawTextAt(const char* pszText, WORD* pBits, int nPitch, int w, int h, int x, int y, int nColor)
{
    // A start outside the surface draws nothing, even if later letters would reach into it. From a
    // start inside, the remaining width and height limit the text.
    if (!pBits || x < 0 || y < 0 || x >= w || y >= h)
        return;
    DrawFontText(pszText, pBits + y * nPitch + x, nPitch * 2, nColor, w - x, h - y);
}

}  // namespace

void CWindow::PutRowText(int nColumn, int nRow, const char* pszText, int nColor)
{
    WORD* pBits = LockSurface();
    if (!pBits || !pszText)
        return;
    const int x = nColumn * m_nCellWidth;
    // Centres the glyphs in the row: a height of 20 and glyphs of 16 leave 2 pixels above.
    const int y = m_nHeader + nRow * m_nRowHeight + (m_nRowHeight - m_nGlyphHeight) / 2;
    const int h = m_nHeight + 1;
    if (m_wState & WINDOW_DIRTY) {
        // Columns here are whole cells, while m_nColumns counts halves. With 16 columns and cells
        // 16 wide, text at column 2 clears (16 - 4) * 8 = 96 pixels, the rest of the row, so the
        // old text does not show through.
        const int w = std::min((m_nColumns - 2 * nColumn) * m_nCellWidth / 2, m_nWidth - x);
        for (int r = std::max(0, y); r < std::min(h, y + m_nGlyphHeight + 1) && w > 0 && x >= 0; ++r)
            std::memset(pBits + r * m_nPitch + x, 0, static_cast<size_t>(w) * 2);
    }
    g_Font.m_nSize = m_nFontSize;
    g_Font.m_nWeight = FONT_WEIGHT_NORMAL;
    DrawTextAt(pszText, pBits, m_nPitch, m_nWidth, h, x, y, nColor);
}

void CWindow::PutText(int x, int y, const char* pszText, int nColor, int nFontOption)
{
    WORD* pBits = LockSurface();
    if (!pBits || !pszText)
        return;
    // The font object is shared, so size and weight are set before each text, and the weight goes
    // back to normal afterwards.
    g_Font.m_nSize = m_nFontSize;
    g_Font.m_nWeight = nFontOption == FONT_WEIGHT_BOLD ? FONT_WEIGHT_BOLD : FONT_WEIGHT_NORMAL;
    DrawTextAt(pszText, pBits, m_nPitch, m_nWidth, m_nHeight + 1, x, y + m_nHeader, nColor);
    g_Font.m_nWeight = FONT_WEIGHT_NORMAL;
}

int CWindow::PutTextCodes(int x, int y, const char* pszText, int nColor, int nFontOption, bool bMapIcons)
{
    if (!pszText)
        return 0;
    // Without a surface the loop still runs: DrawTextAt returns on null, and the line count comes
    // out the same.
    WORD* pBits = LockSurface();
    const int h = m_nHeight + 1;
    const int half = m_nCellWidth / 2;
    g_Font.m_nWeight = nFontOption == FONT_WEIGHT_BOLD ? FONT_WEIGHT_BOLD : FONT_WEIGHT_NORMAL;
    const BYTE* p = reinterpret_cast<const BYTE*>(pszText);
    int nLine = 0, nCol = 0;
    auto newLine = [&]() {
        ++nLine;
        nCol = 0;
    };
    auto drawChars = [&](const char* s, int px, int py) {
        g_Font.m_nSize = m_nFontSize;
        DrawTextAt(s, pBits, m_nPitch, m_nWidth, h, px, py, nColor);
    };
    // Lines stop at 256, and text from column 256 on is counted but not drawn, which bounds the
    // pixel positions.
    while (*p && nLine < 256) {
        const int px = x + nCol * half;
        const int py = y + m_nHeader + nLine * m_nRowHeight;
        if (*p == 0x01 || *p == 0x0A) {
            ++p;
            newLine();
            continue;
        }
        if (*p == '\\' && p[1] == 'n') {
            p += 2;
            newLine();
            continue;
        }
        if (*p == '#') {
            const BYTE* q = p + 1;
            int n = -1;
            if (*q >= '0' && *q <= '9') {
                n = 0;
                while (*q >= '0' && *q <= '9') {
                    // The cap keeps a long run of digits from overflowing. A code without digits
                    // leaves n at -1.
                    n = std::min(n * 10 + (*q - '0'), 100000);
                    ++q;
                }
            }
            const BYTE letter = *q;
            if (letter == 0)
                break;
            if (letter == 'C') {
                // Lasts until the next colour code, across line breaks: #3C prints what follows in
                // colour 3.
                nColor = n;
                p = q + 1;
                continue;
            }
            if (letter == 'I') {
                int nIcon = n;
                if (bMapIcons) {
                    // Moves 89..95 to 66..72 and 185..191 to 73..79, the numbers GetQuartzIcon and
                    // GetCrystalIcon give for elements 0 to 6.
                    if (nIcon >= 89 && nIcon <= 95)
                        nIcon -= 23;
                    else if (nIcon >= 185 && nIcon <= 191)
                        nIcon -= 112;
                }
                if (nCol < 256)
                    DrawIconWork(POINT{px, y + nLine * m_nRowHeight}, nIcon);
                // An icon takes the room of two half cells, like a double-byte letter.
                nCol += 2;
                p = q + 1;
                continue;
            }
            if (letter == 'R') {
                // The ruby runs to the next '#', and never past the line or text end.
                const BYTE* r = q + 1;
                char buf[257];
                int n2 = 0;
                while (*r && *r != '#' && *r != 0x01 && *r != 0x0A && n2 < 256)
                    buf[n2++] = static_cast<char>(*r++);
                buf[n2] = 0;
                g_Font.m_nSize = 0;
                // The number says how many half cells to go back. After a four-column word, #4R
                // starts the small text at that word's left edge, 4 pixels higher. The column does
                // not advance, so the main text goes on where it was.
                const int rx = std::max(0, px - std::max(0, n) * half);
                const int ry = std::max(0, py - 4);
                DrawTextAt(buf, pBits, m_nPitch, m_nWidth, h, rx, ry, nColor);
                g_Font.m_nSize = m_nFontSize;
                p = *r == '#' ? r + 1 : r;
                continue;
            }
            // Any other letter is printed as it stands (a double-byte one whole).
            if (IsSjisLeadByte(letter)) {
                if (q[1] == 0)
                    break;
                const char s2[3] = {static_cast<char>(letter), static_cast<char>(q[1]), 0};
                if (nCol < 256)
                    drawChars(s2, px, py);
                nCol += 2;
                p = q + 2;
                continue;
            }
            const char s[2] = {static_cast<char>(letter), 0};
            if (nCol < 256)
                drawChars(s, px, py);
            ++nCol;
            p = q + 1;
            continue;
        }
        // Both bytes are taken together because the second byte of a Shift-JIS letter can be 0x5C,
        // which would otherwise read as a backslash.
        if (IsSjisLeadByte(*p)) {
            if (p[1] == 0)
                break;
            const char s[3] = {static_cast<char>(p[0]), static_cast<char>(p[1]), 0};
            if (nCol < 256)
                drawChars(s, px, py);
            nCol += 2;
            p += 2;
            continue;
        }
        if (*p >= 0x20 && *p < 0x80) {
            const char s[2] = {static_cast<char>(*p), 0};
            if (nCol < 256)
                drawChars(s, px, py);
            ++nCol;
        } else if (*p >= 0x80) {
            // A single byte from 0x80 up that starts no pair takes a column without being drawn.
            // Other control bytes take none.
            ++nCol;
        }
        ++p;
    }
    g_Font.m_nWeight = FONT_WEIGHT_NORMAL;
    g_Font.m_nSize = m_nFontSize;
    // Counts lines, not breaks: an empty text gives 1, and one break gives 2.
    return nLine + 1;
}

void CWindow::SetText(const char* pszText)
{
    if (!pszText)
        return;
    const BYTE* t = reinterpret_cast<const BYTE*>(pszText);
    // Length as the cutter reads it (a colour code's argument may be 0).
    int nLen = 0;
    while (nLen < WINDOW_TEXT_LIMIT && t[nLen]) {
        // Skips the argument byte, so a 0x07 followed by 0 does not end the text.
        if (t[nLen] == 0x07)
            ++nLen;
        ++nLen;
    }
    if (nLen >= WINDOW_TEXT_LIMIT) {
        DebugTrace("CWindow::SetText buffer overflow.");
        return;
    }
    int nLine = 0, nPos = 0;
    auto put = [&](BYTE b) {
        // Bytes past the line's end are dropped, with one place kept for the terminator.
        if (nLine < WINDOW_ITEM_LINES && nPos < WINDOW_ITEM_LINE_SIZE - 1)
            m_btItemStr[nLine][nPos++] = b;
    };
    auto endLine = [&]() {
        if (nLine < WINDOW_ITEM_LINES)
            m_btItemStr[nLine][nPos] = 0;
        // Goes on counting past the last line that can be stored; the check after the loop relies
        // on this to notice too many lines.
        ++nLine;
        nPos = 0;
    };
    int i = 0;
    for (;;) {
        const BYTE c = t[i];
        if (c == 0 || i >= nLen) {
            endLine();
            break;
        }
        if (c == 0x01 || c == 0x0A) {
            endLine();
            ++i;
        } else if (c == '\\') {
            if (t[i + 1] == 'n') {
                endLine();
                i += 2;
            } else if (t[i + 1] == 0) {
                ++i;  // a lone '\' at the end is dropped
            } else {
                // A backslash before any letter but n is dropped together with that letter.
                i += 2;
            }
        } else if (c == 0x07) {
            // Keep the pair together or not at all.
            if (nPos < WINDOW_ITEM_LINE_SIZE - 2) {
                put(c);
                put(t[i + 1]);
            }
            i += 2;
        } else if (IsSjisLeadByte(c)) {
            if (t[i + 1] == 0) {
                ++i;
                continue;
            }
            // Needs room for both bytes and the terminator, so a line never ends in half a letter.
            if (nPos < WINDOW_ITEM_LINE_SIZE - 2) {
                put(c);
                put(t[i + 1]);
            }
            i += 2;
        } else {
            put(c);
            ++i;
        }
    }
    std::memset(m_pItemPtr, 0, sizeof(m_pItemPtr));
    // A text that fills every line is refused as well, so at most WINDOW_ITEM_LINES - 1 lines are
    // accepted. The line buffer has been overwritten by now in either case.
    if (nLine >= WINDOW_ITEM_LINES) {
        DebugTrace("CWindow::SetText m_btItemStr is not enought\n");
        // Items that are these pointers now give nothing.
        if (m_ppItems == m_pItemPtr)
            m_nItemCount = 0;
        return;
    }
    for (int n = 0; n < nLine; ++n)
        m_pItemPtr[n] = reinterpret_cast<const char*>(m_btItemStr[n]);
    m_nItemCount = nLine;
    // The items now point into this window's own buffer, so the next SetText changes them.
    m_ppItems = m_pItemPtr;
    m_nDecided = -1;
    // OPENING makes Render draw the window and Update fade it in, even if its state was 0.
    m_wState |= WINDOW_DIRTY | WINDOW_OPENING;
}

void CWindow::ClearText()
{
    std::memset(m_pItemPtr, 0, sizeof(m_pItemPtr));
    // The item count stays, so it is this null that stops DrawItemRows.
    m_ppItems = nullptr;
    ClearSurface();
}

// ---- icons ----

void CWindow::DrawIconWork(POINT pt, int nIcon)
{
    if (nIcon < 0 || nIcon > 255)
        nIcon = 0;
    const WORD* pSheet = GetIconSheet();
    if (!pSheet)
        return;
    // The sheet is 16 icons wide, each 16 pixels square: icon 66 is column 2, row 4, at (32, 64).
    DrawIconWork(pSheet, (nIcon % 16) * 16, (nIcon / 16) * 16, pt, false);
}

void CWindow::DrawIconWork(const WORD* pSheet, int nSheetX, int nSheetY, POINT pt, bool bBlend)
{
    DrawSheetRect(pSheet, nSheetX, nSheetY, 16, 16, pt, bBlend);
}

void CWindow::DrawSheetRect(const WORD* pSheet, int nSheetX, int nSheetY, int nWidth, int nHeight, POINT pt,
                            bool bBlend)
{
    WORD* pBits = LockSurface();
    if (!pBits || !pSheet)
        return;
    // y may equal m_nHeight because the surface has one extra row.
    if (pt.x < 0 || pt.y < 0 || pt.x >= m_nWidth || pt.y > m_nHeight) {
        DebugPrintf("DrawIconWork() : イメージサーフェイス外に描画しようとした\n");
        return;
    }
    // The source must lie wholly inside the 256 x 256 sheet, while the target is clipped to the
    // surface just below.
    if (nSheetX < 0 || nSheetY < 0 || nWidth <= 0 || nHeight <= 0 || nSheetX + nWidth > 256 ||
        nSheetY + nHeight > 256)
        return;
    const int w = std::min(nWidth, m_nWidth - static_cast<int>(pt.x));
    const int h = std::min(nHeight, m_nHeight + 1 - static_cast<int>(pt.y));
    for (int y = 0; y < h; ++y) {
        const WORD* s = pSheet + (nSheetY + y) * 256 + nSheetX;
        WORD* d = pBits + (pt.y + y) * m_nPitch + pt.x;
        for (int x = 0; x < w; ++x) {
            if (!bBlend) {
                // A plain copy takes the alpha too, so clear pixels of the icon erase what was
                // there.
                d[x] = s[x];
                continue;
            }
            const int a = s[x] >> 12;
            if (a == 0)
                continue;
            WORD out = 0;
            // Mixes the three 4-bit colours by the source's alpha: a source of 15 over 0 with
            // alpha 5 gives 15 * 5 / 15 = 5.
            for (int sh = 0; sh < 12; sh += 4) {
                const int cs = (s[x] >> sh) & 15, cd = (d[x] >> sh) & 15;
                out = static_cast<WORD>(out | (((cs * a + cd * (15 - a)) / 15) << sh));
            }
            const int ad = d[x] >> 12;
            // Keeps the larger alpha, so a faint icon pixel does not thin out a solid one beneath
            // it.
            d[x] = static_cast<WORD>(out | (std::max(a, ad) << 12));
        }
    }
}

void CWindow::DrawIcon(int x, int y, int nIcon)
{
    DrawIconWork(POINT{x, y}, nIcon);
}

void CWindow::DrawSheetIcon(const WORD* pSheet, int x, int y, int nIcon, bool bBlend)
{
    if (nIcon < 0 || nIcon > 255)
        nIcon = 0;
    DrawIconWork(pSheet, (nIcon % 16) * 16, (nIcon / 16) * 16, POINT{x, y}, bBlend);
}

// ---- modal waits ----

void CWindow::WaitWindowClose(CWindow* pWindow)
{
    // Ends only when the window leaves the list, so it must already be closing or be closed by
    // what runs in the loop. Messages are handled on every pass, drawing happens only when a frame
    // is due.
    while (IsWindowListed(pWindow)) {
        Sleep(0);
        PumpMessages();
        if (g_FrameTimer.StepFrame())
            DrawMenuScreen(pWindow);
    }
}

void CWindow::WaitScreenFade(CWindow* pWindow)
{
    // The wait follows the screen's fade state alone; pWindow is only handed on for drawing.
    while (g_Fade.m_byState == FADE_CLEARING) {
        Sleep(0);
        PumpMessages();
        if (g_FrameTimer.StepFrame())
            DrawMenuScreen(pWindow);
    }
}
