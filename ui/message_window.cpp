/*
 * Runs windows that type message text into a surface and draw it under a frame with an optional
 * face, name line and tail. Start and Show let m_Text lay the text out, derive the window size
 * from the result, make sure a surface exists, wipe it with ClearPage and then restart the typing.
 * After that, Update moves the fade and Render advances the typing before drawing. m_wState holds
 * the window's open and close state, while m_Text.m_wMsgState holds the message flags that steer
 * placement, tail, name and arrow. m_nWidth and m_nHeight describe the text area alone, so code
 * that needs the name line or face space widens them briefly and must restore them.
 */
#include "ui/message_window.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/debug_log.h"
#include "core/frame_timer.h"
#include "core/input.h"
#include "core/main_window.h"
#include "core/math_util.h"
#include "render/device_manager.h"
#include "render/picture_loader.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"
#include "ui/message_box.h"
#include "ui/window_manager.h"

CMessageWindow g_MessageWindow;
CMessageWindow g_MessagePool[MESSAGE_POOL_SIZE];
CMessageWindow g_PopupTextWindow;

namespace {

SSpeakerHooks s_SpeakerHooks;
VRN_REGISTER_HOOK_TABLE(s_SpeakerHooks);
// Paired by index with s_szLongName; a slot whose short name is empty is skipped by
// FixSpeakerName.
char s_szShortName[SPEAKER_NAME_PAIRS][MESSAGE_NAME_SIZE];
char s_szLongName[SPEAKER_NAME_PAIRS][MESSAGE_NAME_SIZE];

// Zeroes the whole buffer and copies at most one byte less than its size, so the result stays
// terminated even when a long name is cut. Null gives an empty name.
void CopyName(char (&dst)[MESSAGE_NAME_SIZE], const char* psz)
{
    std::memset(dst, 0, sizeof(dst));
    if (psz)
        std::strncpy(dst, psz, sizeof(dst) - 1);
}

}  // namespace

// Replaces the whole table, so a hook left null in the argument also drops the one set earlier.
void SetSpeakerHooks(const SSpeakerHooks& hooks) { s_SpeakerHooks = hooks; }

// An index outside the table is ignored. Passing null as the short name switches the pair off.
void SetSpeakerNamePair(int nIndex, const char* pszShort, const char* pszLong)
{
    if (nIndex < 0 || nIndex >= SPEAKER_NAME_PAIRS)
        return;
    CopyName(s_szShortName[nIndex], pszShort);
    CopyName(s_szLongName[nIndex], pszLong);
}

// The tests run left to right, so a null speaker or an unset hook gives false and leaves *pPos
// untouched.
bool GetSpeakerPosition(const SFieldChr* pChr, D3DXVECTOR3* pPos)
{
    return pChr && s_SpeakerHooks.pfnGetPosition && s_SpeakerHooks.pfnGetPosition(pChr, pPos);
}

// The ranges include both ends: 216 is unmirrored, 217 is not. DrawFace asks this only for faces
// on the left, as those on the right are never mirrored.
bool IsFaceUnmirrored(int n)
{
    return (n >= 210 && n <= 216) || (n >= 413 && n <= 419) || (n >= 1910 && n <= 1917) || (n >= 1920 && n <= 1927);
}

CMessageWindow::CMessageWindow()
{
    // The typing side calls back through IMessageHost for locking, clearing and closing, so the
    // host is set before m_Text is used for anything else.
    m_Text.SetHost(this);
    m_bShadow = 1;
    m_bTallLines = 1;
    m_Text.m_bTallLines = true;
    SetFontSize(2);
    m_fX = m_fY = 0.0f;
    m_fFadeRate = 1.2f;
    m_Text.m_nPlacement = 0;
}

// Reset runs here while the object is still a CMessageWindow, so virtual calls made below it reach
// this class's overrides. From the base destructor they no longer would.
CMessageWindow::~CMessageWindow() { Reset(); }

void CMessageWindow::Reset() { CWindow::Reset(); }

void CMessageWindow::Release()
{
    CWindow::Release();
    m_nImageWidth = m_nImageHeight = 0;
    if (m_pFaceTexture)
        g_TextureCache.ReleaseTexture(&m_pFaceTexture);
    m_pFaceTexture = nullptr;
    // RenderBody loads a face only when the number differs from this one. Without -1 here the same
    // face would count as loaded although its texture is gone.
    m_nLoadedFace = -1;
}

void CMessageWindow::CreateImage()
{
    // An existing surface is kept whatever its size, so a caller that changes the window size has
    // to get rid of the old one first.
    if (m_pImage)
        return;
    // The name line sits above the text area in the same surface.
    m_nHeight += MESSAGE_NAME_LINE;
    CWindow::CreateImage();
    m_nHeight -= MESSAGE_NAME_LINE;
    if (m_pImage) {
        m_nImageWidth = m_nWidth;
        // LockMessageSurface hands these bounds to ClearPage and the font code, so they must match
        // the surface rather than the bare text area.
        m_nImageHeight = m_nHeight + MESSAGE_NAME_LINE + 1;
    }
}

// Returns null without a surface or when the lock fails. The result points at a member that the
// next lock overwrites, and the caller has to unlock.
const SFontImage* CMessageWindow::LockMessageSurface()
{
    WORD* pBits = m_pImage ? LockSurface() : nullptr;
    if (!pBits)
        return nullptr;
    // The pitch is doubled from 16-bit pixels to bytes, since ClearPage steps through rows with a
    // byte pointer: 256 pixels become 512 bytes.
    m_LockedImage = {m_nPitch * 2, pBits, m_nImageWidth, m_nImageHeight};
    return &m_LockedImage;
}

bool CMessageWindow::Create()
{
    m_nHeight += MESSAGE_NAME_LINE;
    const bool bTiles = CWindow::Create();
    // Restored before CreateImage, which adds the name line itself; otherwise it would be counted
    // twice.
    m_nHeight -= MESSAGE_NAME_LINE;
    if (!bTiles)
        return false;
    // The page is typed again after a device reset: it needs its surface back.
    CreateImage();
    ClearPage();
    m_wState |= WINDOW_DIRTY;
    // Together these lines drop any wait and put the typing back at the start of the buffer, to
    // match the page just wiped.
    m_Text.m_wMsgState &= static_cast<WORD>(~MSG_WAITING);
    m_Text.m_TextLine.m_pText = m_Text.GetBuffer();
    m_Text.m_wTypedCount = 0;
    m_Text.m_dwPending = 0;
    for (int& n : m_Text.m_nSaved)
        n = 0;
    return true;
}

void CMessageWindow::SetFontSize(int nSize)
{
    // The line mode is handed over first, so that the text's font size is set with the current
    // mode already in place.
    m_Text.m_bTallLines = m_bTallLines != 0;
    m_Text.SetFontSize(nSize);
    CWindow::SetFontSize(nSize);
}

// Drops the speaker, face and all message flags as well as what Reset does. With the text pointer
// null, the window no longer refers to an old page.
void CMessageWindow::Clear()
{
    Reset();
    m_Text.m_TextLine.m_pText = nullptr;
    m_Text.m_wMsgState = 0;
    m_Text.SetSpeakerName(nullptr);
    m_Text.m_nFace = -1;
    m_nLoadedFace = -1;
}

// Only stores the values; Show reads them for arguments given as -1.
void CMessageWindow::SetDefaultPos(int x, int y, int nColumns, int nRows)
{
    m_nDefaultX = x;
    m_nDefaultY = y;
    m_nDefaultColumns = nColumns;
    m_nDefaultRows = nRows;
}

void CMessageWindow::SetPosition(float x, float y)
{
    // A speaker behind the camera projects far away (or to no number at
    // all); keep the whole-pixel conversion defined.
    auto whole = [](float f) {
        // std::clamp passes a NaN through, because every comparison with it is false, so it has to
        // be caught before the cast. Infinities become 0 here too.
        if (!std::isfinite(f))
            return 0.0f;
        return static_cast<float>(static_cast<int>(std::clamp(f, -100000.0f, 100000.0f)));
    };
    // The conversion cuts towards zero: 10.7 becomes 10 and -3.9 becomes -3.
    m_fX = whole(x);
    m_fY = whole(y);
    ClampToScreen();
}

void CMessageWindow::SetSpeaker(const char* pszName) { m_Text.SetSpeakerName(pszName); }

// Does nothing unless the long-name flag is set. The match is exact and case-sensitive, and the
// search stops at the first hit, so a name just replaced is not compared with later pairs.
void CMessageWindow::FixSpeakerName()
{
    if (!(WindowGameFlagsB() & GAMEFLAG2_LONG_NAMES))
        return;
    for (int i = 0; i < SPEAKER_NAME_PAIRS; ++i)
        if (s_szShortName[i][0] && std::strcmp(m_Text.m_szSpeaker, s_szShortName[i]) == 0) {
            m_Text.SetSpeakerName(s_szLongName[i]);
            return;
        }
}

// Wipes the surface and redraws the speaker's name at its top, so the name has to be set before
// this is called.
void CMessageWindow::ClearPage()
{
    // Noted before locking: if the typing code already holds the surface, it must still be locked
    // on return.
    const bool bWasLocked = m_pLockedBits != nullptr;
    const SFontImage* pImage = LockMessageSurface();
    if (!pImage)
        return;
    // Cleared row by row because the pitch may be wider than the image; each pixel takes two
    // bytes.
    for (int y = 0; y < pImage->nHeight; ++y)
        std::memset(reinterpret_cast<BYTE*>(pImage->pPixels) + static_cast<size_t>(y) * pImage->nPitch, 0,
                    static_cast<size_t>(pImage->nWidth) * 2);
    if (m_Text.m_szSpeaker[0]) {
        g_Font.m_nSize = m_nFontSize;
        g_Font.m_nWeight = FONT_WEIGHT_NORMAL;
        DrawFontTextAt(m_Text.m_szSpeaker, 0, 0, pImage, 1);
    }
    if (!bWasLocked)
        UnlockSurface();
}

// The caller sets m_nLoadedFace first. The texture is created once and reused for later faces; if
// creation fails it stays null and DrawFace draws nothing.
void CMessageWindow::LoadFace()
{
    if (!m_pFaceTexture &&
        (FAILED(g_TextureCache.CreateTexture(128, 128, 1, 0, D3DFMT_A1R5G5B5, D3DPOOL_MANAGED, &m_pFaceTexture)) ||
         !m_pFaceTexture)) {
        m_pFaceTexture = nullptr;
        return;
    }
    DrawFaceToTexture(m_nLoadedFace, m_pFaceTexture, 0);
}

// Leaves a lock that the caller already holds in place, as ClearPage does.
void CMessageWindow::PutIcon(int x, int y, int nIcon)
{
    const bool bWasLocked = m_pLockedBits != nullptr;
    const SFontImage* pImage = LockMessageSurface();
    CopyIconCell(nIcon, x, y, pImage);
    if (!bWasLocked)
        UnlockSurface();
}

const BYTE* CMessageWindow::Start(SFieldChr* pSpeaker, const char* pszName, const char* pszText, DWORD dwDelay,
                                  bool bOpaque, const char* pszTextEnd)
{
    // Taken before anything is overwritten: the size decides whether the old surface can stay, the
    // position serves the opaque case at the end.
    const float fPrevX = m_fX, fPrevY = m_fY;
    const int nPrevOuterW = m_nOuterWidth, nPrevOuterH = m_nOuterHeight;
    m_nHeight = 1;
    m_nWidth = 1;
    m_Text.m_bKeepPlacement = 1;
    std::memset(m_Text.m_byPage, 0, sizeof(m_Text.m_byPage));
    // Assigned, not OR-ed, so flags of the previous message are gone. MSG_ANCHORED makes
    // RenderBody place the balloon again on each draw.
    m_Text.m_wMsgState = MSG_TYPING | MSG_ANCHORED;
    m_wState = 0;
    ResetLineMode();
    SetFontSize(2);
    m_pSpeaker = pSpeaker;
    m_Text.m_nFace = -1;
    // A name passed in is used as it stands; only one read from the speaker's record goes through
    // the long-name replacement.
    if (pszName && *pszName) {
        SetSpeaker(pszName);
    } else {
        SetSpeaker(pSpeaker && s_SpeakerHooks.pfnGetName ? s_SpeakerHooks.pfnGetName(pSpeaker) : nullptr);
        FixSpeakerName();
    }
    SMessageSize size{m_nColumns, m_nRows, m_nWidth, m_nHeight};
    const BYTE* pAfter = m_Text.LayoutText(pszText, m_Text.m_szSpeaker, true, &size, pszTextEnd);
    m_nColumns = size.nColumns;
    m_nRows = size.nRows;
    m_nWidth = size.nWidth;
    m_nHeight = size.nHeight;
    // The frame's margins come on top of the text area: a text of 200 x 60 gives an outer size of
    // 232 x 108.
    m_nOuterHeight = m_nHeight + 48;
    m_nOuterWidth = m_nWidth + 32;
    // A surface of another size would not fit the new text.
    if (m_pImage && (m_nOuterWidth != nPrevOuterW || m_nOuterHeight != nPrevOuterH))
        Release();
    PlaceAtSpeaker();
    AddWindow(this, 1, 0);
    m_wState |= WINDOW_ZOOM;
    if (!m_pImage)
        CreateImage();
    ClearPage();
    m_Text.RestartTyping(dwDelay);
    m_fFadeLevel = 0.0f;
    m_nBobPhase = 0;
    m_fFadeRate = 2.0f;
    // MSG_OPAQUE makes Update keep the colour solid while the fade level still climbs. Without a
    // face, the zoom rectangle shrinks to the point where the window stood before this call.
    if (bOpaque) {
        m_Text.m_wMsgState |= MSG_OPAQUE;
        if (m_Text.m_nFace == -1) {
            m_fZoomRect[0] = m_fZoomRect[2] = fPrevX;
            m_fZoomRect[1] = m_fZoomRect[3] = fPrevY;
        }
    }
    // Discards the click and key press already registered, so the input that led here does not
    // also act on the new text.
    SuppressMouseClick();
    g_dwKeyTrigger = 0;
    return pAfter;
}

const BYTE* CMessageWindow::Show(float x, float y, int nColumns, int nRows, const char* pszText, DWORD dwDelay,
                                 const char* pszTextEnd)
{
    // -1 asks for the stored default, and an automatic default becomes 0, which leaves the size to
    // the text layout.
    if (nColumns == -1)
        nColumns = m_nDefaultColumns == MESSAGE_DEFAULT_AUTO ? 0 : m_nDefaultColumns;
    if (nRows == -1)
        nRows = m_nDefaultRows == MESSAGE_DEFAULT_AUTO ? 0 : m_nDefaultRows;
    // Sizes come from scripts: a window far larger than the screen would
    // only ask the device for a huge surface.
    if (nColumns < 0 || nColumns > MESSAGE_MAX_COLUMNS || nRows < 0 || nRows > MESSAGE_MAX_ROWS) {
        DebugPrintf("CMessageWindow::Show : size %d x %d out of range\n", nColumns, nRows);
        nColumns = std::clamp(nColumns, 0, MESSAGE_MAX_COLUMNS);
        nRows = std::clamp(nRows, 0, MESSAGE_MAX_ROWS);
    }
    // Has to precede the size calculation below, which uses the row height and cell width of this
    // font size.
    SetFontSize(2);
    ResetLineMode();
    m_nColumns = nColumns;
    m_nRows = nRows;
    m_nHeight = m_nRowHeight * nRows;
    // Columns are half cells: with a cell width of 16, 56 columns give 56 * 16 / 2 = 448 pixels.
    m_nWidth = nColumns * m_nCellWidth / 2;
    std::memset(m_Text.m_byPage, 0, sizeof(m_Text.m_byPage));
    m_Text.m_wMsgState = MSG_TYPING;
    m_Text.m_nFace = -1;
    const BYTE* pAfter = nullptr;
    if (pszText) {
        SMessageSize size{m_nColumns, m_nRows, m_nWidth, m_nHeight};
        pAfter = m_Text.LayoutText(pszText, m_Text.m_szSpeaker, true, &size, pszTextEnd);
        // The requested rows, columns and height act as minimums for a short text, while the width
        // is taken as the layout returned it.
        m_nColumns = std::max(size.nColumns, nColumns);
        m_nRows = std::max(size.nRows, nRows);
        m_nHeight = std::max(size.nHeight, m_nRowHeight * nRows);
        m_nWidth = size.nWidth;
    }
    const int nOuterH = m_nHeight + 64, nOuterW = m_nWidth + 48;
    if (nOuterH != m_nOuterHeight || nOuterW != m_nOuterWidth)
        Reset();
    m_nOuterHeight = nOuterH;
    m_nOuterWidth = nOuterW;
    // A window that still has its surface is shown at once where it stands; x and y are used only
    // in the other branch.
    if (m_pImage) {
        m_wState = WINDOW_OPEN;
        m_fFadeFraction = 1.0f;
        m_dwColor = 0xFFFFFFFF;
        // Shown at once also when its close has just faded out and the
        // drawing pass has not taken it out yet: the open fade would keep
        // its colour at that fade's level 0, the text typed unseen.
        m_fFadeLevel = 255.0f;
    } else {
        m_wState = 0;
        AddWindow(this, 1, 0);
        // An outer width of 400 centres at (640 - 400) / 2 = 120. Vertically the window sits 16
        // pixels above the middle: a height of 200 gives 140 - 16 = 124.
        if (x == -1.0f)
            x = m_nDefaultX == MESSAGE_DEFAULT_AUTO ? static_cast<float>((640 - m_nOuterWidth) / 2)
                                                    : static_cast<float>(m_nDefaultX);
        if (y == -1.0f)
            y = m_nDefaultY == MESSAGE_DEFAULT_AUTO ? static_cast<float>((480 - m_nOuterHeight) / 2 - 16)
                                                    : static_cast<float>(m_nDefaultY);
        SetPosition(x, y);
        CreateImage();
        m_fFadeLevel = 0.0f;
    }
    // Without a text the window goes back to the start of its fade, undoing the immediate opening
    // above, so Update fades it in.
    if (!pszText) {
        m_wState = 0;
        m_fFadeLevel = 0.0f;
    }
    m_wState |= WINDOW_DIRTY;
    if (!(WindowGameFlagsB() & GAMEFLAG2_NO_MESSAGE_FRAME))
        m_wState |= WINDOW_ZOOM;
    // The zoom rectangle is a flat line at half the window's height, with equal top and bottom,
    // nearly as wide as the frame.
    const float fMid = m_fY + static_cast<float>(m_nOuterHeight / 2);
    m_fZoomRect[0] = m_fX;
    m_fZoomRect[1] = fMid;
    m_fZoomRect[2] = m_fX + static_cast<float>(m_nOuterWidth - 16);
    m_fZoomRect[3] = fMid;
    ClearPage();
    m_Text.RestartTyping(dwDelay);
    m_nBobPhase = 0;
    m_fFadeRate = 2.0f;
    SuppressMouseClick();
    g_dwKeyTrigger = 0;
    return pAfter;
}

// An open window changes its level only while closing, one neither open nor closed fades in, and a
// closed one is left for RenderBody to remove.
void CMessageWindow::Update()
{
    const float dt = static_cast<float>(g_FrameTimer.m_dwLastCount);
    if (m_wState & WINDOW_OPEN) {
        if (m_wState & WINDOW_CLOSING) {
            m_fFadeLevel -= dt * m_fFadeRate;
            if (m_fFadeLevel <= 0.0f) {
                m_Text.m_wMsgState &= static_cast<WORD>(~MSG_NAME);
                // Replaces all window bits, so the open and closing flags go too and the next
                // RenderBody takes the window out.
                m_wState = WINDOW_CLOSED;
                m_fFadeLevel = 0.0f;
                m_Text.SetSpeakerName(nullptr);
                m_Text.m_nFace = -1;
            }
        }
        // The level becomes the alpha byte, so it has to stay within 0 to 255, hence the clamping
        // before the cast. A level of 128.9 gives 0x80FFFFFF.
        m_dwColor = (static_cast<DWORD>(m_fFadeLevel) << 24) | 0xFFFFFF;
    } else if (!(m_wState & WINDOW_CLOSED)) {
        // At rate 2.0 and 16 counts per frame the level gains 32, so the eighth update reaches
        // 256, is cut to 255 and opens the window.
        m_fFadeLevel += dt * m_fFadeRate;
        if (m_fFadeLevel >= 255.0f) {
            m_fFadeLevel = 255.0f;
            m_wState |= WINDOW_OPEN;
        }
        m_dwColor = (static_cast<DWORD>(m_fFadeLevel) << 24) | 0xFFFFFF;
        m_fFadeFraction = m_fFadeLevel / 256.0f;
        if (m_Text.m_wMsgState & MSG_OPAQUE)
            m_dwColor = 0xFFFFFFFF;
    }
    // Steps through 0 to 7, one step per 60 units of game time, so the cycle repeats after 480.
    m_nBobPhase = static_cast<int>((g_FrameTimer.m_dwGameTime / 60) % 8);
}

void CMessageWindow::Render()
{
    m_Text.m_bTallLines = m_bTallLines != 0;
    // Typing advances before drawing, so what is typed in this pass is already visible in it.
    m_Text.Advance();
    RenderBody();
}

void CMessageWindow::RenderBody()
{
    if (m_wState & WINDOW_CLOSED) {
        m_Text.m_TextLine.m_pText = nullptr;
        RemoveWindow(this);
        return;
    }
    const bool bFace = m_Text.m_nFace != -1;
    // A face needs 96 more pixels, which is 12 half-width columns; moving left by 48 spreads them
    // evenly on both sides. All four changes are undone further down, so an early return in
    // between would make the window grow with every frame.
    if (bFace) {
        m_nColumns += 12;
        m_fX -= 48.0f;
        m_nWidth += 96;
        m_nOuterWidth += 96;
    }
    if (m_Text.m_wMsgState & MSG_ANCHORED)
        PlaceAtSpeaker();
    if (!(WindowGameFlagsB() & GAMEFLAG2_NO_MESSAGE_FRAME))
        DrawBackground();
    if (bFace) {
        if (m_Text.m_nFace != m_nLoadedFace) {
            m_nLoadedFace = m_Text.m_nFace;
            LoadFace();
        }
        DrawFace();
        // The frame and face use the widened size, the text surface does not. From here until the
        // end the widths are normal again but m_fX is still shifted, which DrawNextArrow allows
        // for.
        m_nWidth -= 96;
        m_nOuterWidth -= 96;
    }
    // The surface is shown 18 rows taller: the name line above the text.
    const float fTextX = (bFace && !(m_Text.m_wMsgState & MSG_FACE_RIGHT)) ? m_fX + 120.0f : m_fX + 24.0f;
    m_nHeight += MESSAGE_NAME_LINE;
    Blit(fTextX, m_fY + 14.0f);
    m_nHeight -= MESSAGE_NAME_LINE;
    if (m_Text.m_wMsgState & MSG_WAITING)
        DrawNextArrow();
    if (bFace) {
        m_nColumns -= 12;
        m_fX += 48.0f;
    }
}

void CMessageWindow::DrawBackground()
{
    g_TextureCache.SetTexture(0, GetWindowTexture(WINDOW_PICTURE_MESSAGE));
    DrawBackgroundFrame(m_fX, m_fY);
}

// Each quad is eight floats: left, top, right, bottom, then the texture coordinates u0, v0, u1,
// v1. All quads of a call zoom against the same extent, which keeps neighbouring pieces joined.
void CMessageWindow::DrawFrameQuads(const float* q, int nQuads, float fLeft, float fTop, float fRight, float fBottom)
{
    if (!g_pd3dDevice || nQuads <= 0)
        return;
    const float e = ZoomAmount((m_wState & WINDOW_ZOOM) != 0);
    std::vector<SWindowVertex> v;
    v.reserve(static_cast<size_t>(nQuads) * 6);
    for (int i = 0; i < nQuads; ++i, q += 8) {
        const float x0 = ZoomX(q[0], fLeft, fRight, e), x1 = ZoomX(q[2], fLeft, fRight, e);
        const float y0 = ZoomY(q[1], fTop, fBottom, e), y1 = ZoomY(q[3], fTop, fBottom, e);
        const SWindowVertex tl{x0, y0, 0.0f, 1.0f, m_dwColor, q[4], q[5]};
        const SWindowVertex tr{x1, y0, 0.0f, 1.0f, m_dwColor, q[6], q[5]};
        const SWindowVertex bl{x0, y1, 0.0f, 1.0f, m_dwColor, q[4], q[7]};
        const SWindowVertex br{x1, y1, 0.0f, 1.0f, m_dwColor, q[6], q[7]};
        // Two triangles share the edge from top right to bottom left, hence six vertices per quad.
        v.insert(v.end(), {tl, tr, bl, bl, tr, br});
    }
    ScaleVertsToScreen(v.data(), static_cast<int>(v.size()));
    CacheSetVertexShader(FVF_WINDOW_VERTEX);
    g_pd3dDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(nQuads * 2), v.data(), sizeof(SWindowVertex));
    CountDraw(static_cast<DWORD>(nQuads * 2), static_cast<DWORD>(v.size()));
}

// Builds the frame as three rows of five pieces: corner, stretched edge, tail piece, stretched
// edge, corner. Fewer than four columns draw nothing.
void CMessageWindow::DrawBackgroundFrame(float x, float y)
{
    if (m_nColumns + 4 < 8)
        return;
    const WORD ms = m_Text.m_wMsgState;
    const float W = static_cast<float>(m_nWidth), H = static_cast<float>(m_nHeight);
    const float top = y - ((ms & MSG_NAME) ? 17.0f : 0.0f);
    float g;
    if (ms & MSG_ANCHORED) {
        g = m_fTailX - x - ((ms & MSG_TAIL_LEFT) ? 72.0f : 8.0f);
        // The limit keeps the tail piece left of the right-hand edge column: with W = 200, g ends
        // at 152 and the piece at x + 216, exactly where that column starts. The inner max keeps
        // the upper bound from dropping below the lower one, which std::clamp requires.
        g = std::clamp(g, 0.0f, std::max(0.0f, W - 48.0f));
    } else {
        // Centres the middle piece: a width of 200 gives g = 76, so it spans x + 108 to x + 140 in
        // a frame 248 wide.
        g = static_cast<float>((m_nWidth - 16) / 2 - 16);
    }
    const float xs[6] = {x, x + 32.0f, x + 32.0f + g, x + 64.0f + g, x + W + 16.0f, x + W + 48.0f};
    const float ys[4] = {top, top + 48.0f, y + H + 16.0f, y + H + 64.0f};
    // Texture columns (pixels) of the left corner, left edge, right edge and right corner.
    const float uc[5][2] = {{0, 32}, {32, 48}, {0, 0}, {112, 128}, {128, 160}};
    const float vr[3][2] = {{0, 48}, {48, 80}, {80, 128}};
    const float tailU = (ms & MSG_TAIL_LEFT) ? 80.0f : 48.0f;
    float q[15 * 8];
    int n = 0;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 5; ++c) {
            float u0 = uc[c][0], u1 = uc[c][1];
            // The table's entry for this column is only a placeholder, as its texture depends on
            // the row. A tail appears in the top row for side 1 or the bottom row for side 2;
            // otherwise the plain edge is continued.
            if (c == 2) {
                const bool bTail = (r == 0 && m_wTailSide == 1) || (r == 2 && m_wTailSide == 2);
                if (r == 1) {
                    u0 = 48.0f;
                    u1 = 80.0f;
                } else if (bTail) {
                    u0 = tailU;
                    u1 = tailU + 32.0f;
                } else {
                    u0 = 32.0f;
                    u1 = 48.0f;
                }
            }
            float* p = q + n * 8;
            p[0] = xs[c];
            p[1] = ys[r];
            p[2] = xs[c + 1];
            p[3] = ys[r + 1];
            p[4] = u0 / 256.0f;
            p[5] = vr[r][0] / 256.0f;
            p[6] = u1 / 256.0f;
            p[7] = vr[r][1] / 256.0f;
            ++n;
        }
    }
    DrawFrameQuads(q, n, xs[0], ys[0], xs[5], ys[3]);
    // The name strip goes over the finished frame, 16 pixels below its raised top, and takes the
    // frame's extent so that both zoom together.
    if (ms & MSG_NAME) {
        const float t[2 * 8] = {x,        y - 1.0f, x + 32.0f,     y + 47.0f, 0.0f,         128.0f / 256.0f,
                                32.0f / 256.0f, 176.0f / 256.0f, x + 32.0f, y - 1.0f, x + W + 32.0f, y + 47.0f,
                                32.0f / 256.0f, 128.0f / 256.0f, 48.0f / 256.0f, 176.0f / 256.0f};
        DrawFrameQuads(t, 2, xs[0], ys[0], xs[5], ys[3]);
    }
}

// Relies on RenderBody having widened the window: with a normal outer width of 300 it sees 396, so
// a face on the right starts at m_fX + 300.
void CMessageWindow::DrawFace()
{
    if (!m_pFaceTexture)
        return;
    const bool bRight = (m_Text.m_wMsgState & MSG_FACE_RIGHT) != 0;
    const float x0 = bRight ? m_fX + static_cast<float>(m_nOuterWidth - 96) : m_fX + 16.0f;
    const float y0 = m_fY + static_cast<float>(m_nHeight - 92);
    // Only the middle 96 of the 128 texels are shown. Running u from high to low mirrors the face,
    // the default on the left.
    float u0 = 112.0f / 128.0f, u1 = 16.0f / 128.0f;
    if (bRight || IsFaceUnmirrored(m_Text.m_nFace)) {
        u0 = 16.0f / 128.0f;
        u1 = 112.0f / 128.0f;
    }
    g_TextureCache.SetTexture(0, m_pFaceTexture);
    const float q[8] = {x0, y0, x0 + 96.0f, y0 + 128.0f, u0, 0.0f, u1, 1.0f};
    DrawFrameQuads(q, 1, m_fX, m_fY, m_fX + static_cast<float>(m_nOuterWidth), m_fY + static_cast<float>(m_nOuterHeight));
}

void CMessageWindow::DrawNextArrow()
{
    const WORD ms = m_Text.m_wMsgState;
    if (ms & (MSG_NO_ARROW | MSG_AUTO))
        return;
    const bool bFace = m_Text.m_nFace != -1;
    float x, y;
    if (!(WindowGameFlagsB() & GAMEFLAG2_NO_MESSAGE_FRAME)) {
        // The outer width is already back to normal here while m_fX is still 48 to the left. For a
        // width of 300 the offset is 194 with a face and 142 without.
        x = m_fX + static_cast<float>(bFace ? (m_nOuterWidth + 104) / 2 - 8 : (m_nOuterWidth - 16) / 2);
        y = m_fY + static_cast<float>(m_nOuterHeight - 16);
        if (!(ms & MSG_NAME) && !bFace)
            y -= 17.0f;
    } else {
        // Without a frame the arrow follows the last typed position, using the same 24, 96 and 14
        // pixel offsets at which RenderBody blits the text.
        x = m_fX + static_cast<float>(m_Text.m_sLastX / 2 + 24 + ((bFace && !(ms & MSG_FACE_RIGHT)) ? 96 : 0));
        y = m_fY + static_cast<float>(m_Text.m_sLastY + 14);
    }
    DrawWaitCursor(x, y);
}

// Covers the main window and the pool but leaves g_PopupTextWindow alone. SetState adds the bits
// to those already set.
void FinishAllMessages()
{
    g_MessageWindow.SetState(MSG_FINISH_ALL);
    g_MessageWindow.ResetAlpha();
    for (CMessageWindow& w : g_MessagePool) {
        w.SetState(MSG_FINISH_ALL);
        w.ResetAlpha();
    }
}

// Unlike FinishAllMessages, this includes the pop-up text window and also closes the message box.
void HideAllMessages()
{
    RemoveWindow(&g_MessageWindow);
    for (CMessageWindow& w : g_MessagePool)
        RemoveWindow(&w);
    RemoveWindow(&g_PopupTextWindow);
    CloseMessageBox();
}
