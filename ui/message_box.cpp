/*
 * Shows texts in the one shared g_MessageBox. MessageBoxWait blocks until a button is pressed,
 * MessageBoxf returns at once and leaves the closing to UpdateMessageBox or CloseMessageBox, and
 * yes/no questions come in through the hooks that InitMessageBox sets. These paths run PrepareBox,
 * Show, PlaceBox and Open in that order, as centring reads the outer size of the box with its new
 * text.
 */
#include "ui/message_box.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/frame_timer.h"
#include "core/frame_util.h"
#include "core/input.h"
#include "core/main_window.h"
#include "render/shapes.h"
#include "render/texture_cache.h"
#include "ui/menu.h"
#include "ui/yes_no.h"
#include "win_base.h"

CMessageBox g_MessageBox;

namespace {

constexpr int kModalColor = 5;

// Steps shared by the modal box and the questions: tall lines, and for a
// modal text no pictures and its own colour.
void PrepareBox(bool bModal)
{
    g_MessageBox.m_bTallLines = 1;
    if (bModal) {
        // Pictures added before a modal text are lost here, so add them after MessageBoxf; a
        // question shown without bPrepare keeps them.
        g_MessageBox.ClearPictures();
        g_MessageBox.m_Text.m_TextLine.SetColor(kModalColor);
    }
}

void PlaceBox(int x, int y)
{
    // -1 centres that axis on the 640x480 screen: an outer width of 200 gives x = 320 - 100 = 220.
    // It therefore cannot serve as a real position.
    CMessageBox& b = g_MessageBox;
    b.m_fX = static_cast<float>(x == -1 ? 320 - b.m_nOuterWidth / 2 : x);
    b.m_fY = static_cast<float>(y == -1 ? 240 - b.m_nOuterHeight / 2 : y);
}

void ShowQuestionText(const char* pszText, bool bPrepare)
{
    PrepareBox(bPrepare);
    g_MessageBox.Show(-1.0f, -1.0f, 0, 1, pszText, 0);
    PlaceBox(-1, -1);
    g_MessageBox.Open(false, false, true);
}

// The lower edge in virtual pixels, right only once PlaceBox has set the position.
int QuestionBottom() { return static_cast<int>(g_MessageBox.m_fY) + g_MessageBox.m_nOuterHeight; }

void CloseQuestion() { g_MessageBox.Close(); }

}  // namespace

void CMessageBox::ClearPictures()
{
    for (SMessageBoxPicture& p : m_Pictures)
        p = SMessageBoxPicture{};
}

void CMessageBox::Reset()
{
    ClearPictures();
    CMessageWindow::Reset();
}

void CMessageBox::DrawBackground()
{
    CMessageWindow::DrawBackground();
    int w = 640, h = 480;
    GetBackBufferSize(&w, &h);
    const float sx = static_cast<float>(w) / 640.0f, sy = static_cast<float>(h) / 480.0f;
    for (const SMessageBoxPicture& p : m_Pictures) {
        // The texture is reached through a pointer to the caller's pointer on each draw, so a
        // replaced texture is picked up, and that variable must outlive the picture.
        if (!p.bUsed || !p.ppTexture)
            continue;
        g_TextureCache.SetTexture(0, *p.ppTexture);
        const float x0 = m_fX + static_cast<float>(p.x), y0 = m_fY + static_cast<float>(p.y);
        DrawRect2D(x0 * sx, y0 * sy, (x0 + static_cast<float>(p.w)) * sx, (y0 + static_cast<float>(p.h)) * sy, p.u0,
                   p.v0, p.u1, p.v1, m_dwColor, 0);
    }
    if (!(m_Text.m_wMsgState & MSG_NO_ARROW))
        DrawWaitCursor(-1.0f, m_fY + static_cast<float>(m_nOuterHeight - 32));
}

void MessageBoxWait(const char* pszText, CWindow* pRedraw, int x, int y)
{
    PrepareBox(true);
    g_MessageBox.Show(-1.0f, -1.0f, 0, 1, pszText, 5);
    PlaceBox(x, y);
    g_MessageBox.Open(false, false, true);
    for (;;) {
        Sleep(1);
        PumpMessages();
        if (!g_FrameTimer.StepFrame())
            continue;
        g_dwKeyHold = ReadMenuInput(pRedraw);
        g_dwKeyTrigger = FilterKeyRepeat(g_dwKeyHold, &g_KeyRepeat);
        if (IsAnyButtonPressed())
            break;
        // Without a window to redraw, the yes/no menu lends its backdrop.
        DrawMenuScreen(pRedraw ? pRedraw : &g_YesNoMenu);
    }
    g_MessageBox.Close();
}

// Ends a vsnprintf result on a whole character and returns its length; nSize must be at least 1. A
// negative count gives an empty string. With nSize 8 and four two-byte characters, n starts at 7,
// the scan stops at 6 as the fourth does not fit, and three remain.
int TerminateFormatted(char* pszBuffer, int nSize, int nFormatted)
{
    int n = nFormatted < 0 ? 0 : (nFormatted >= nSize ? nSize - 1 : nFormatted);
    if (n < nFormatted) {
        // Cut before a lead byte whose second byte did not fit.
        int i = 0;
        while (i < n) {
            const int len = IsSjisLeadByte(static_cast<BYTE>(pszBuffer[i])) ? 2 : 1;
            if (i + len > n)
                break;
            i += len;
        }
        n = i;
    }
    pszBuffer[n] = '\0';
    return n;
}

void MessageBoxf(const char* pszFormat, ...)
{
    char sz[MESSAGE_BOX_FORMAT_SIZE] = {};
    va_list args;
    va_start(args, pszFormat);
    // The return value is the length the full text needs, not what was written, which is how a cut
    // is noticed.
    const int n = std::vsnprintf(sz, sizeof(sz), pszFormat, args);
    va_end(args);
    TerminateFormatted(sz, MESSAGE_BOX_FORMAT_SIZE, n);
    PrepareBox(true);
    g_MessageBox.Show(-1.0f, -1.0f, 0, 1, sz, 0);
    PlaceBox(-1, -1);
    g_MessageBox.Open(true, false, false);
}

void CloseMessageBox() { g_MessageBox.Close(); }

bool IsMessageBoxOpen() { return g_MessageBox.m_wState != 0 && !(g_MessageBox.m_wState & WINDOW_CLOSED); }

// True means finished, also when no box was open, so a caller can poll it once a frame until then.
bool UpdateMessageBox()
{
    if (!IsMessageBoxOpen())
        return true;
    if (IsAnyButtonPressed()) {
        g_MessageBox.Close();
        return true;
    }
    return false;
}

// Takes the first free slot; when the slots are all in use, the picture is dropped without notice.
void AddMessageBoxPicture(IDirect3DTexture8** ppTexture, short x, short y, short w, short h, float u0, float v0,
                          float u1, float v1)
{
    for (SMessageBoxPicture& p : g_MessageBox.m_Pictures) {
        if (p.bUsed)
            continue;
        p.bUsed = 1;
        p.x = x;
        p.y = y;
        p.w = w;
        p.h = h;
        p.u0 = u0;
        p.v0 = v0;
        p.u1 = u1;
        p.v1 = v1;
        p.ppTexture = ppTexture;
        return;
    }
}

void InitMessageBox()
{
    SYesNoMessageHooks hooks;
    hooks.pfnShow = ShowQuestionText;
    hooks.pfnGetBottom = QuestionBottom;
    hooks.pfnClose = CloseQuestion;
    SetYesNoMessageHooks(hooks);
}
