/*
 * Shows a picture as a 640 by 480 quad tinted with the window's fade colour. Open lists the window
 * and loads the picture into the shared visual texture, from which DrawTitleBackground draws;
 * Create loads it again from the remembered id. ShowInfoWindowWait runs a frame loop of its own,
 * with messages, timing, input and drawing, until a button is pressed.
 */
#include "ui/info_window.h"

#include "core/frame_timer.h"
#include "core/frame_util.h"
#include "core/input.h"
#include "render/device_resources.h"
#include "render/picture_loader.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"
#include "ui/menu.h"
#include "ui/window_manager.h"
#include "ui/yes_no.h"
#include "win_base.h"

CInfoWindow g_InfoWindow;

namespace {

// The 640 x 480 picture lies in the top-left of a 1024 x 512 texture.
constexpr float kPictureU = 640.0f / 1024.0f;
constexpr float kPictureV = 480.0f / 512.0f;

void LoadPicture(int nPictureId)
{
    // A missing picture leaves the previous one; the loader logs it.
    LoadVisual(static_cast<DWORD>(nPictureId));
}

} // namespace

CInfoWindow::CInfoWindow() : m_bFadeFromBlack(0), m_nPictureId(0) {}

void CInfoWindow::Open(int x, int y, float fFadeRate, int nPictureId)
{
    SetFontSize(1);
    SWindowLayout layout{};
    layout.x = x;
    layout.y = y;
    layout.nRows = 1;
    layout.nColumns = 1;
    layout.nItemCount = 1;
    SetLayout(&layout);
    m_fFadeRate = fFadeRate;
    AddWindow(this, 1, 0);
    CWindow::Open(false, false, true);
    m_wState |= WINDOW_NEVER_GREY;
    m_nPictureId = nPictureId;
    // Each Open clears this, so a caller that wants the fade from black sets it afterwards.
    m_bFadeFromBlack = 0;
    LoadPicture(nPictureId);
}

bool CInfoWindow::Create()
{
    CWindow::Create();
    LoadPicture(m_nPictureId);
    return true;
}

void CInfoWindow::Update()
{
    CWindow::Update();
    if (m_bFadeFromBlack) {
        // Alpha stays full and the level goes into red, green and blue instead: level 128 gives
        // 0xFF808080, a half-dark picture. This follows the base update so that its colour is the
        // one that stays.
        const DWORD l = static_cast<DWORD>(m_fFadeLevel) & 0xFF;
        m_dwColor = 0xFF000000 | (l << 16) | (l << 8) | l;
    }
}

void CInfoWindow::DrawTitleBackground()
{
    g_TextureCache.SetTexture(0, g_WorkTextures[WORK_TEXTURE_VISUAL]);
    CacheSetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    CacheSetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    DrawQuad(m_fX, m_fY, m_fX + 640.0f, m_fY + 480.0f, 0.0f, 0.0f, kPictureU, kPictureV, m_dwColor, false);
}

void ShowInfoWindowWait(int nPictureId, int x, int y)
{
    g_InfoWindow.Open(x, y, 0.8f, nPictureId);
    for (;;) {
        Sleep(0);
        PumpMessages();
        g_FrameTimer.Measure(true, true);
        g_FrameTimer.Accumulate();
        // The input is read before the button test, and a press leaves the loop without drawing
        // another frame.
        g_dwKeyHold = ReadMenuInput(nullptr);
        g_dwKeyTrigger = FilterKeyRepeat(g_dwKeyHold, &g_KeyRepeat);
        if (IsAnyButtonPressed())
            break;
        DrawMenuScreen(&g_YesNoMenu);
    }
    g_InfoWindow.CloseWithRate(0.8f);
}
