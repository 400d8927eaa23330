// Title frames drawn on the real device headless at set intro times,
// written as pictures to look at; a device reset keeps the pictures.
#include <vector>

#include "core/archive.h"
#include "core/screen_device_fixture.h"
#include "menu/title.h"
#include "testkit/archive_writer.h"

namespace {

// Raw 16-bit sheets: w x h pixels of f(x, y).
template <class F>
std::vector<uint8_t> Sheet(int w, int h, F f)
{
    std::vector<uint8_t> b(static_cast<size_t>(w) * h * 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const WORD px = f(x, y);
            b[(y * w + x) * 2] = static_cast<uint8_t>(px);
            b[(y * w + x) * 2 + 1] = static_cast<uint8_t>(px >> 8);
        }
    return b;
}

class TitleRender : public ScreenDeviceTest {
protected:
    void SetUp() override
    {
        ScreenDeviceTest::SetUp();
        textureWork.resize(4u << 20);
        SetTextureLoadBuffer(textureWork.data(), static_cast<DWORD>(textureWork.size()));
        // Button sheet (A4R4G4B4): the logo a yellow plate, the labels white
        // bars, the shadow plate half-transparent black.
        archives.Add(0x24, "C_TITLE1._CH", Sheet(512, 512, [](int x, int y) -> WORD {
                         if (y < 127 && x < 383)
                             return (x / 8 + y / 8) % 2 ? 0xFFF0 : 0xFFA0;
                         if (y >= 304 && y < 335 && x >= 240 && x < 383)
                             return 0x8000;
                         if (y >= 344 && x >= 16 && x < 159)
                             return (y % 34) < 4 ? 0xF888 : 0xFFFF;
                         return 0;
                     }));
        // Background (A1R5G5B5): a blue ramp; picture: a green disc.
        archives.Add(0x24, "C_TITLE5._CH", Sheet(1024, 512, [](int x, int y) -> WORD {
                         return static_cast<WORD>(0x8000 | ((y * 31 / 480) & 31));
                     }));
        archives.Add(0x24, "C_TITLE6._CH", Sheet(1024, 512, [](int x, int y) -> WORD {
                         const int dx = x - 320, dy = y - 240;
                         return dx * dx + dy * dy < 150 * 150 ? 0x83E0 : 0;
                     }));
        archives.Write(folder);
        dirTable.resize(ARCHIVE_DIR_TABLE_SIZE);
        readBuffer.resize(ARCHIVE_READ_BUFFER_SIZE);
        SetArchiveWorkAreas(dirTable.data(), readBuffer.data(), ARCHIVE_READ_BUFFER_SIZE);
        LoadArchiveDirs();
        g_Config.bMenu = 0;
    }
    void TearDown() override
    {
        Title_Release();
        SetTextureLoadBuffer(nullptr, 0);
        SetArchiveWorkAreas(nullptr, nullptr, 0);
        ScreenDeviceTest::TearDown();
    }
    // Advances the title to an intro time in 10 ms steps.
    void RunTo(float fMs)
    {
        while (m_fNow + 10.0f <= fMs) {
            g_TitleMenu.Update(10.0f);
            m_fNow += 10.0f;
        }
    }
    std::vector<DWORD> Frame(const char* pszPng)
    {
        g_pd3dDevice->BeginScene();
        g_TitleMenu.DrawScene();
        g_pd3dDevice->EndScene();
        UINT w = 0, h = 0;
        std::vector<DWORD> px = testkit::ReadBackBuffer(&w, &h);
        EXPECT_EQ(w, 640u);
        testkit::WritePng(pszPng, px, static_cast<int>(w), static_cast<int>(h));
        return px;
    }
    static DWORD At(const std::vector<DWORD>& px, int x, int y) { return px[y * 640 + x] & 0xFFFFFF; }

    std::vector<BYTE> textureWork, dirTable, readBuffer;
    testkit::ArchiveWriter archives;
    float m_fNow = 0.0f;
};

} // namespace

TEST_F(TitleRender, IntroFramesAndHoverGlow)
{
    g_TitleMenu.Init();
    g_TitleMenu.Reset();
    for (IDirect3DTexture8* p : g_TitleMenu.m_pSheets)
        ASSERT_NE(p, nullptr);

    // Black at the start: the overlay covers everything.
    auto f0 = Frame("title_0000.png");
    EXPECT_EQ(At(f0, 320, 240), 0u);
    EXPECT_EQ(At(f0, 10, 470), 0u);

    // 1000 ms: the overlay is gone, the background shows; no picture yet.
    RunTo(1000.0f);
    auto f1 = Frame("title_1000.png");
    EXPECT_NE(At(f1, 10, 470) & 0xFF, 0u);
    EXPECT_EQ(At(f1, 320, 240) & 0x00FF00, 0u);

    // 2700 ms: picture fully faded in (green disc), logo placed at (456, 96).
    RunTo(2700.0f);
    auto f2 = Frame("title_2700.png");
    EXPECT_GT((At(f2, 320, 240) >> 8) & 0xFF, 0x80u);
    EXPECT_GT((At(f2, 456, 96) >> 16) & 0xFF, 0x80u);  // yellow logo

    // 5000 ms: every button slid in to x 520.
    RunTo(5000.0f);
    ASSERT_TRUE(g_TitleMenu.AllButtonsShown());
    auto f3 = Frame("title_5000.png");
    const int y0 = g_TitleMenu.m_Buttons[0].m_Sprite.m_nY;
    EXPECT_EQ(At(f3, 520, y0), 0xFFFFFFu);
    EXPECT_NE(At(f3, 700 - 640 + 600, y0), 0xFFFFFFu);

    // Hovering the first button: drawn larger and once more additively.
    g_TitleMenu.m_Buttons[0].HoverEnter();
    auto f4 = Frame("title_hover.png");
    EXPECT_EQ(At(f4, 520 + 76, y0), 0xFFFFFFu);   // inside the 1.1 scale only
    EXPECT_NE(At(f3, 520 + 76, y0), 0xFFFFFFu);

    // Release and rebuild of the sheets (what a device reset runs while the
    // title is up) keeps the same pictures.
    Title_ReleaseSheets();
    EXPECT_EQ(g_TitleMenu.m_pSheets[0], nullptr);
    Title_LoadSheets();
    auto f5 = Frame("title_rebuilt.png");
    EXPECT_EQ(f4, f5);
}

TEST_F(TitleRender, MissingSheetStopsTheLoadingAndTheTitleRunsOn)
{
    archives = testkit::ArchiveWriter();
    archives.Add(0x24, "C_TITLE1._CH", Sheet(512, 512, [](int, int) -> WORD { return 0xFFFF; }));
    archives.Add(0x24, "C_TITLE6._CH", Sheet(1024, 512, [](int, int) -> WORD { return 0x83E0; }));
    archives.Write(folder);
    LoadArchiveDirs();
    g_TitleMenu.Init();
    EXPECT_NE(g_TitleMenu.m_pSheets[0], nullptr);
    EXPECT_EQ(g_TitleMenu.m_pSheets[1], nullptr);
    EXPECT_EQ(g_TitleMenu.m_pSheets[2], nullptr);  // not tried after the missing one
    RunTo(5000.0f);
    auto f = Frame("title_missing.png");
    EXPECT_EQ(At(f, 10, 470), 0u);
}
