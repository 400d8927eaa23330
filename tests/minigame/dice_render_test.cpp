// The floating numbers of a piece drawn on the real device, headless, from
// the board's sheet of the testkit: a lost HP, a gained CP and the picture
// of kind 4, each part found tinted in its cell's colour where the board
// places it, and the frame written to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core/archive.h"
#include "core/frame_timer.h"
#include "core/screen_device_fixture.h"
#include "minigame/action/board.h"
#include "minigame/action/board_piece.h"
#include "render/blend_mode.h"
#include "testkit/archive_writer.h"
#include "testkit/dice_board_writer.h"

namespace {

class DiceRender : public ScreenDeviceTest {
protected:
    void SetUp() override
    {
        ScreenDeviceTest::SetUp();
        m_TextureWork.resize(1u << 20);
        SetTextureLoadBuffer(m_TextureWork.data(), static_cast<DWORD>(m_TextureWork.size()));
        testkit::ArchiveWriter w;
        w.Add(SHEET_ARCHIVE, "m02_0003._DS", testkit::BoardSheetFile());
        w.Write(folder);
        m_DirTable.resize(ARCHIVE_DIR_TABLE_SIZE);
        m_ReadBuffer.resize(ARCHIVE_READ_BUFFER_SIZE);
        SetArchiveWorkAreas(m_DirTable.data(), m_ReadBuffer.data(), ARCHIVE_READ_BUFFER_SIZE);
        LoadArchiveDirs();
        MiniGame07_ResetPieces(0);
        g_FrameTimer.m_fFrameDelta = 0.0f;
    }
    void TearDown() override
    {
        MiniGame07_ReleaseTextures();
        MiniGame07_ResetPieces(0);
        SetTextureLoadBuffer(nullptr, 0);
        SetArchiveWorkAreas(nullptr, nullptr, 0);
        ScreenDeviceTest::TearDown();
    }
    static void Show(int nSlot, int nKind, int nValue, float x, float y)
    {
        SBoardNumber& s = g_BoardPiece[0].m_Number[nSlot];
        s.Start(nKind, nValue, x, y);
        s.m_nState = 1;
        s.m_fAlpha = 1.0f;
    }
    static DWORD At(const std::vector<DWORD>& px, int x, int y) { return px[static_cast<size_t>(y) * 640 + x] & 0xFFFFFF; }
    // A cell's colour through the tint the board gives it.
    static DWORD Tinted(const SSheetCell& cell, DWORD dwTint)
    {
        const DWORD c = testkit::BoardSheetColour(cell);
        DWORD out = 0;
        for (int sh = 0; sh <= 16; sh += 8)
            out |= (((c >> sh) & 0xFF) * ((dwTint >> sh) & 0xFF) / 255) << sh;
        return out;
    }
    static bool Near(DWORD a, DWORD b)
    {
        for (int sh = 0; sh <= 16; sh += 8)
            if (std::abs(static_cast<int>((a >> sh) & 0xFF) - static_cast<int>((b >> sh) & 0xFF)) > 3)
                return false;
        return true;
    }
    std::vector<BYTE> m_TextureWork, m_DirTable, m_ReadBuffer;
};

}  // namespace

TEST_F(DiceRender, FloatingNumbersStandWhereTheBoardPlacesTheirParts)
{
    IDirect3DTexture8** ppSheet = &g_DiceBoard.m_pTexture[BOARD_TEX_SHARED];
    ASSERT_TRUE(SUCCEEDED(g_TextureCache.LoadTextureLB(1, "m02_0003._DS", ppSheet, SHEET_ARCHIVE, SHEET_COLOR_KEY)));
    ASSERT_NE(*ppSheet, nullptr);
    Show(0, NUMBER_HP, -3, 150.0f, 200.0f);
    Show(1, NUMBER_CP, 12, 400.0f, 200.0f);
    Show(2, NUMBER_PICTURE, 1, 320.0f, 400.0f);
    g_pd3dDevice->BeginScene();
    g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    SetBlendMode(0x22, 0);
    CacheSetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    CacheSetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    g_BoardPiece[0].DrawNumbers(ppSheet);
    g_pd3dDevice->EndScene();
    UINT w = 0, h = 0;
    const std::vector<DWORD> px = testkit::ReadBackBuffer(&w, &h);
    ASSERT_EQ(w, 640u);
    testkit::WritePng("dice_numbers.png", px, static_cast<int>(w), static_cast<int>(h));
    g_pd3dDevice->Present(nullptr, nullptr, nullptr, nullptr);

    constexpr DWORD kLoss = 0xFF6029, kGain = 0x26FF4A, kPicture = 0x7799FF;
    struct Part {
        const char* name;
        int x, y;
        SSheetCell cell;
        DWORD tint;
    };
    // HP -3 at (150, 200): half width 64, risen 30; label, minus, digit.
    // CP +12 at (400, 200): half width 72. The picture at (320, 400).
    for (const Part& p : {Part{"HP label", 126, 194, testkit::BoardLabelCell(0), kLoss},
                          Part{"minus", 160, 190, testkit::BoardSignCell(true), kLoss},
                          Part{"digit 3", 170, 195, testkit::BoardDigitCell(3), kLoss},
                          Part{"CP label", 368, 194, testkit::BoardLabelCell(1), kGain},
                          Part{"plus", 395, 190, testkit::BoardSignCell(false), kGain},
                          Part{"digit 1", 411, 195, testkit::BoardDigitCell(1), kGain},
                          Part{"digit 2", 428, 195, testkit::BoardDigitCell(2), kGain},
                          Part{"picture", 230, 394, testkit::BoardPictureCell(4), kPicture}}) {
        const DWORD want = Tinted(p.cell, p.tint);
        EXPECT_TRUE(Near(At(px, p.x, p.y), want)) << p.name << ": " << std::hex << At(px, p.x, p.y) << " for " << want;
    }
    // Left of the HP label and above the numbers: nothing.
    EXPECT_EQ(At(px, 80, 194), 0u);
    EXPECT_EQ(At(px, 150, 160), 0u);
    // The picture spans (-110, 0) to (82, 32) around its point.
    EXPECT_NE(At(px, 212, 394), 0u);
    EXPECT_EQ(At(px, 207, 394), 0u);
    EXPECT_EQ(At(px, 405, 394), 0u);
}
