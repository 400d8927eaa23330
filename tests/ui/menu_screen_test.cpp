// One menu screen drawn on the real device, headless (offscreen SDL,
// llvmpipe), read back and written to a PNG to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "core/app_state.h"
#include "core/frame_timer.h"
#include "core/input.h"
#include "core/mouse_cursor.h"
#include "core/settings.h"
#include "render/device_manager.h"
#include "render/device_resources.h"
#include "render/font.h"
#include "render/render_hooks.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"
#include "testkit/font_writer.h"
#include "ui/menu.h"
#include "ui/window_manager.h"

namespace {

class MenuScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        SetDirect3DCreateHook(nullptr);
        g_D3DDeviceMngr = CD3DDeviceMngr();
        g_Config = SConfig{};
        g_Config.nAdapter = -1;
        g_Config.nDevice = -1;
        g_Config.bHardwareVertexShader = 1;
        g_Config.bWindowMode = 1;
        g_bFullScreen = 1;
        CloseAllWindows();
    }
    void TearDown() override
    {
        CloseAllWindows();
        VrnD3DSetCooperativeLevelResult(D3D_OK);
        SetUpdateAllWindowsHook(nullptr);
        SetMouseZoneHook(nullptr);
        g_RenderHooks.pfnReleaseAllWindows = nullptr;
        g_RenderHooks.pfnRestoreAllWindows = nullptr;
        ReleaseRenderDeviceResources();
        Direct3DDisable();
        g_D3DDeviceMngr.ReleaseDirect3D();
        g_Config = SConfig{};
        g_bFullScreen = 1;
    }
    static bool StartDevice()
    {
        return CreateDirectX8() && CreateDirect3D(false) && InitBackBaffer() && InitRenderTarget() &&
               CreateWorkTextures() && InitViewPort() && InitRenderTarget2() && InitGameWindow() &&
               InitDebugWindow() && CreateChrSprite() && InitDebugWindow2();
    }
    // Fills a 256 x 256 A4R4G4B4 window picture pixel by pixel.
public:
    template <class F>
    static void Paint(IDirect3DTexture8* pTexture, F f)
    {
        D3DLOCKED_RECT lr;
        ASSERT_TRUE(SUCCEEDED(pTexture->LockRect(0, &lr, nullptr, 0)));
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                reinterpret_cast<WORD*>(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch)[x] = f(x, y);
        pTexture->UnlockRect(0);
    }
protected:
    // The back buffer as 0xAARRGGBB words.
    static std::vector<DWORD> ReadBack()
    {
        D3DSURFACE_DESC d;
        g_lpBackBuffer->GetDesc(&d);
        std::vector<DWORD> px(static_cast<size_t>(d.Width) * d.Height);
        IDirect3DSurface8* img = nullptr;
        if (FAILED(g_pd3dDevice->CreateImageSurface(d.Width, d.Height, d.Format, &img)))
            return {};
        D3DLOCKED_RECT lr;
        if (SUCCEEDED(g_pd3dDevice->CopyRects(g_lpBackBuffer, nullptr, 0, img, nullptr)) &&
            SUCCEEDED(img->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
            for (UINT y = 0; y < d.Height; ++y)
                std::memcpy(&px[y * d.Width], static_cast<BYTE*>(lr.pBits) + y * lr.Pitch, d.Width * 4);
            img->UnlockRect();
        }
        img->Release();
        return px;
    }
};

// Frame skin 1: a white rim, a dark blue band, a translucent blue body.
WORD FramePixel(int x, int y)
{
    if (x < 48 || x >= 96 || y >= 48)
        return 0;
    const int lx = x - 48;
    const int d = std::min(std::min(lx, y), std::min(47 - lx, 47 - y));
    return d < 2 ? 0xFFFF : d < 4 ? 0xF225 : 0xD338;
}

// Scroll track grey, thumb light, marker yellow.
WORD IconPixel(int x, int y)
{
    if (y >= 208 && x >= 16 && x < 32)
        return (x == 16 || x == 31) ? 0xFFFF : 0xF666;
    if (y >= 208 && x < 16)
        return (x == 0 || x == 15) ? 0xF88F : 0xFCCF;
    if (x >= 32 && x < 48 && y >= 160 && y < 176)
        return (x - 32) <= (y - 160) && (x - 32) <= 175 - y ? 0xFFF0 : 0;
    return 0;
}

int DarkBackdropCalls;
void DarkBackdrop(CWindow*)
{
    ++DarkBackdropCalls;
    g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040, 1.0f, 0);
}

void CheckPicture(const std::vector<DWORD>& px)
{
    ASSERT_EQ(px.size(), 640u * 480u);
    auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * 640 + x] & 0xFFFFFF; };
    // Outside the window: the backdrop. The window's outer rim: white.
    EXPECT_EQ(at(20, 20), 0x203040u);
    EXPECT_EQ(at(200, 150), 0xFFFFFFu);
    EXPECT_EQ(at(200 + 24 * 8 + 32 - 1, 150 + 80 + 32 - 1), 0xFFFFFFu);
    EXPECT_EQ(at(199, 150), 0x203040u);
    // Text rows: the first visible item ("Continue") starts at column 0 of
    // the text area; its first glyph's box rim is white.
    EXPECT_EQ(at(216, 166 + 2 + 2), 0xFFFFFFu);
    // The scroll thumb at the right edge, light blue-white.
    const DWORD thumb = at(200 + 24 * 8 + 32 - 16 + 8, 150 + 16 + 20);
    EXPECT_GT(thumb & 0xFF, 0xB0u) << std::hex << thumb;
    // The cursor box over row 1 tints the body blue.
    const DWORD box = at(400, 166 + 20 + 10);
    EXPECT_GT(box & 0xFF, (box >> 16) & 0xFF) << std::hex << box;
    // The marker on the decided item, yellow.
    const DWORD marker = at(200 - 12 + 4 + 3, 150 + 18 + 40 + 8);
    EXPECT_EQ(marker, 0xFFFF00u) << std::hex << marker;
}

void PaintWindowPictures()
{
    MenuScreen::Paint(GetWindowTexture(WINDOW_PICTURE_FRAME), FramePixel);
    MenuScreen::Paint(GetWindowTexture(WINDOW_PICTURE_ICONS), IconPixel);
}

TEST_F(MenuScreen, MenuDrawnAt640By480AndAfterADeviceRebuild)
{
    ASSERT_TRUE(StartDevice());
    PaintWindowPictures();

    // Font size 2: half-width glyphs are outlined boxes with the code's bits
    // inside, so rows of text show where they are drawn.
    const int nFull = static_cast<int>((GetFontFileSize(2) - 48 * 16 * 16) / 128);
    testkit::FontWriter fw(16, nFull);
    for (int c = 0x21; c < 0x7F; ++c)
        fw.SetHalf(c - 0x20, [c](int x, int y) {
            if (y < 2 || y > 13 || x > 6)
                return 0;
            if (x == 0 || x == 6 || y == 2 || y == 13)
                return 15;
            return ((c >> ((y - 3) % 7)) & 1) && x >= 2 && x <= 4 ? 12 : 0;
        });
    ASSERT_TRUE(g_Font.SetGlyphSet(2, fw.Bytes().data(), static_cast<DWORD>(fw.Bytes().size())));

    static const char* items[] = {"New game", "Continue", "Options", "Extras", "Credits", "Quit"};
    static DWORD enables[] = {1, 1, 1, 0, 1, 1};
    CMenu menu;
    SWindowLayout l = {200, 150, 4, 24, 6, 1, 1, 0, items, enables};
    menu.SetLayout(&l);
    menu.m_pfnBackdrop = DarkBackdrop;
    menu.m_nDecided = 2;
    AddWindow(&menu, 0, 0);
    menu.Open(false, false, false);
    menu.m_nCursor = 1;
    menu.m_wState |= WINDOW_OPEN | WINDOW_MARKER;
    menu.m_nDecided = 2;
    g_FrameTimer.m_dwLastCount = 200;
    g_FrameTimer.m_dwGameTime = 450;
    g_MouseCursor.m_bVisible = false;
    DrawMenuScreen(&menu);
    ASSERT_EQ(DarkBackdropCalls, 1);
    const std::vector<DWORD> px = ReadBack();
    ASSERT_EQ(px.size(), 640u * 480u);

    const char* work = std::getenv("VRN_TEST_WORK");
    const std::string path = std::string(work ? work : ".") + "/menu_screen.png";
    std::vector<unsigned char> rgb(640 * 480 * 3);
    for (size_t i = 0; i < px.size(); ++i) {
        rgb[i * 3] = static_cast<unsigned char>(px[i] >> 16);
        rgb[i * 3 + 1] = static_cast<unsigned char>(px[i] >> 8);
        rgb[i * 3 + 2] = static_cast<unsigned char>(px[i]);
    }
    EXPECT_NE(stbi_write_png(path.c_str(), 640, 480, 3, rgb.data(), 640 * 3), 0);

    CheckPicture(px);

    // A lost device is destroyed and built anew: the list gives the window's
    // tiles back before and makes them again after, and the next frame
    // looks the same (the window pictures are loaded again by their owner).
    InitWindowManager();
    VrnD3DSetCooperativeLevelResult(D3DERR_DEVICENOTRESET);
    const HRESULT hr = g_pd3dDevice->TestCooperativeLevel();
    VrnD3DSetCooperativeLevelResult(D3D_OK);
    ASSERT_EQ(hr, D3DERR_DEVICENOTRESET);
    ASSERT_TRUE(RebulidDirect3DDeivce(0));
    ASSERT_NE(g_pd3dDevice, nullptr);
    EXPECT_EQ(menu.m_nTileCount, 1);
    EXPECT_EQ(menu.m_pImage, nullptr);  // made again on the next drawing
    EXPECT_TRUE(menu.m_wState & WINDOW_DIRTY);
    PaintWindowPictures();
    DrawMenuScreen(&menu);
    CheckPicture(ReadBack());
    RemoveWindow(&menu);
}

}  // namespace
