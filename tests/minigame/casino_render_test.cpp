// The blackjack table and the duel's round list drawn on the real device,
// headless, from the testkit's sheets: every part found in its cell's
// colour where the game places it, and the frames written to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "core/archive.h"
#include "core/frame_timer.h"
#include "core/mouse_cursor.h"
#include "core/screen_device_fixture.h"
#include "minigame/casino/blackjack.h"
#include "minigame/casino/blackjack_duel.h"
#include "render/fade.h"
#include "script/game_state.h"
#include "testkit/archive_writer.h"
#include "testkit/card_kit.h"
#include "testkit/sheet_writer.h"
#include "ui/window.h"
#include "ui/window_manager.h"

namespace {

using testkit::CardId;

class CasinoRender : public ScreenDeviceTest {
protected:
    void SetUp() override
    {
        ScreenDeviceTest::SetUp();
        m_TextureWork.resize(1u << 20);
        SetTextureLoadBuffer(m_TextureWork.data(), static_cast<DWORD>(m_TextureWork.size()));
        testkit::ArchiveWriter w;
        testkit::AddCasinoSheets(w);
        w.Write(folder);
        m_DirTable.resize(ARCHIVE_DIR_TABLE_SIZE);
        m_ReadBuffer.resize(ARCHIVE_READ_BUFFER_SIZE);
        SetArchiveWorkAreas(m_DirTable.data(), m_ReadBuffer.data(), ARCHIVE_READ_BUFFER_SIZE);
        LoadArchiveDirs();
        m_nMedals = g_GameState.m_dwMedals;
        g_GameState.m_dwMedals = 120;
        g_MouseCursor.m_bVisible = false;
        g_FrameTimer.m_dwGameTime = 10000;
        g_FrameTimer.m_dAccumTime = 10000.0;
    }
    void TearDown() override
    {
        if (Blackjack_IsActive())
            Blackjack_Release();
        if (BlackjackDuel_IsActive())
            BlackjackDuel_Release();
        CloseAllWindows();
        g_GameState.m_dwMedals = m_nMedals;
        SetTextureLoadBuffer(nullptr, 0);
        SetArchiveWorkAreas(nullptr, nullptr, 0);
        ScreenDeviceTest::TearDown();
    }
    static void Deal(CBlackjackTable& t, int nSide, std::initializer_list<int> ids, bool bHoleDown)
    {
        testkit::SetHand(t.m_Hands[nSide], nSide, ids, bHoleDown, &t.m_pSheets[TABLE_SHEET_CARDS]);
    }
    // The frame without the fade, read back and written out.
    std::vector<DWORD> Frame(void (*pfnDraw)(), const char* pszPng)
    {
        StopFade();
        g_Fade.m_byType = FADE_TYPE_NONE;
        g_fFadeLevel = 0.0f;
        pfnDraw();
        UINT w = 0, h = 0;
        std::vector<DWORD> px = testkit::ReadBackBuffer(&w, &h);
        EXPECT_EQ(w, 640u);
        testkit::WritePng(pszPng, px, static_cast<int>(w), static_cast<int>(h));
        return px;
    }
    static DWORD At(const std::vector<DWORD>& px, int x, int y) { return px[static_cast<size_t>(y) * 640 + x] & 0xFFFFFF; }
    static DWORD Cell(const char* pszSheet, const SSheetCell& c)
    {
        return testkit::SheetColour(pszSheet, c) & 0xFFFFFF;
    }
    // A point of a card given in its own frame (x right, y down, from its centre).
    static void CardPoint(const CCardSprite& c, float lx, float ly, int* px, int* py)
    {
        const float r = c.m_fAngle * 3.14159265f / 180.0f;
        *px = static_cast<int>(std::lround(c.m_fX + lx * std::cos(r) - ly * std::sin(r)));
        *py = static_cast<int>(std::lround(c.m_fY + ly * std::cos(r) + lx * std::sin(r)));
    }

    std::vector<BYTE> m_TextureWork, m_DirTable, m_ReadBuffer;
    DWORD m_nMedals = 0;
};

} // namespace

TEST_F(CasinoRender, ABlackjackRoundWithATurningCardThePanelWindowsAndTheBanner)
{
    Blackjack_Init();
    CBlackjack& b = g_Blackjack;
    b.m_Menu.Hide();
    CloseTableMessage(true);
    b.m_nBet = b.m_nTable = 10;
    b.m_nShownMedals = 110;
    b.m_BonusWindow.Open(13, 310, &b.m_pSheets[TABLE_SHEET_CARDS]);
    Deal(b, SIDE_PLAYER, {CardId(1), CardId(4, 1), CardId(8, 2)}, false);
    Deal(b, SIDE_DEALER, {CardId(9, 3), CardId(13, 3)}, true);
    // The third card half-way into its turn: edge-on at 90 degrees.
    CCardSprite& turning = b.m_Hands[SIDE_PLAYER].m_Cards[2];
    b.m_Panel.Open();
    b.m_Panel.Animate(300.0f);
    for (int i = 0; i < 4; ++i)
        b.m_Panel.SetDisabled(i, false);
    b.m_Panel.SetDisabled(BJ_SURRENDER_BUTTON, true);
    b.m_nJudge = BJ_WIN;
    b.SetState(8);
    g_FrameTimer.m_dwGameTime += 2000;  // the banner has zoomed in
    b.m_fLabelAlpha[SIDE_PLAYER] = 255.0f;
    b.UpdateTable(0.0f);
    turning.m_nBack = 1;
    turning.StartTurn(CARD_REST, g_FrameTimer.m_dwGameTime - 99);
    b.UpdateTable(0.0f);
    ASSERT_NEAR(turning.m_fTurnScale, 0.5f, 0.01f);
    // A total of 22 or more is grey.
    b.m_Hands[SIDE_PLAYER].m_nShownTotal = 15;
    b.m_Hands[SIDE_DEALER].m_nShownTotal = 24;
    // Window frames of one colour; the windows' fades over.
    testkit::PaintTexture16(GetWindowTexture(WINDOW_PICTURE_FRAME), [](int, int) { return 0xF0F0; });
    g_FrameTimer.m_dwLastCount = 500;
    UpdateAllWindows();
    const std::vector<DWORD> px = Frame(Blackjack_Draw, "blackjack_round.png");

    EXPECT_EQ(At(px, 4, 470), Cell(TABLE_SHEET, TABLE_CELL));
    // The cards: the dealer's hole card shows its back, the king its
    // picture, the 4 the plain face at its centre.
    const CCardHand& dealer = b.m_Hands[SIDE_DEALER];
    int x, y;
    CardPoint(dealer.m_Cards[0], -20, 55, &x, &y);
    EXPECT_EQ(At(px, x, y), Cell(CARD_SHEET, CARD_BACK_CELL));
    CardPoint(dealer.m_Cards[1], 0, 0, &x, &y);
    EXPECT_EQ(At(px, x, y), Cell(CARD_SHEET, CardPictureCell(3)));
    const CCardHand& player = b.m_Hands[SIDE_PLAYER];
    CardPoint(player.m_Cards[1], -30, 10, &x, &y);
    EXPECT_EQ(At(px, x, y), Cell(CARD_SHEET, CARD_FACE_CELL));
    // The turning card is half as wide: its back shows at its centre and
    // not a third of the card's width away.
    CardPoint(turning, 0, 30, &x, &y);
    EXPECT_EQ(At(px, x, y), Cell(CARD_SHEET, CARD_BACK_CELL));
    CardPoint(turning, 40, 30, &x, &y);
    EXPECT_NE(At(px, x, y), Cell(CARD_SHEET, CARD_BACK_CELL));
    // The panel: HIT hovered, STAND plain, SURRENDER greyed.
    EXPECT_EQ(At(px, 580, 321), Cell(SHARED_SHEET, PanelButtonCell(0, true)));
    EXPECT_EQ(At(px, 580, 355), Cell(SHARED_SHEET, PanelButtonCell(1, false)));
    const DWORD grey = Cell(SHARED_SHEET, PanelButtonCell(3, false));
    const DWORD want = ((grey >> 16 & 0xFF) * 0x88 / 0xFF) << 16 | ((grey >> 8 & 0xFF) * 0x88 / 0xFF) << 8 |
                       (grey & 0xFF) * 0x88 / 0xFF;
    const DWORD got = At(px, 580, 423);
    for (int s = 0; s < 24; s += 8)
        EXPECT_NEAR(static_cast<int>(got >> s & 0xFF), static_cast<int>(want >> s & 0xFF), 2) << s;
    // The card counts and totals less the view offset; over 21 in grey.
    EXPECT_EQ(At(px, 400 - 158 + 9, 450 - 16 + 20), Cell(SHARED_SHEET, DigitCell(3)));
    EXPECT_EQ(At(px, 484 - 158 + 9, 450 - 16 + 20), Cell(SHARED_SHEET, DigitCell(1)));
    EXPECT_EQ(At(px, 500 - 158 + 9, 450 - 16 + 20), Cell(SHARED_SHEET, DigitCell(5)));
    EXPECT_EQ(At(px, 436 - 158 + 9, 36 - 16 + 20), Cell(SHARED_SHEET, DigitCell(2)));
    EXPECT_NE(At(px, 536 - 158 + 9, 36 - 16 + 20), Cell(SHARED_SHEET, DigitCell(4)));
    // The medal window and the bonus list, framed.
    EXPECT_EQ(At(px, 500 + 3, 8 + 3), 0x00FF00u);
    EXPECT_EQ(At(px, 13 + 3, 310 + 3), 0x00FF00u);
    // The player's turn label, and the win banner at twice its size.
    EXPECT_EQ(At(px, 422 + 200, 437 + 20), Cell(SHARED_SHEET, PLAYER_LABEL_CELL));
    EXPECT_EQ(At(px, 320, 240), Cell(BANNER_SHEET, BannerCell(BANNER_WIN)));
    EXPECT_EQ(At(px, 320 - 250, 240), Cell(BANNER_SHEET, BannerCell(BANNER_WIN)));
}

TEST_F(CasinoRender, TheDuelsRoundList)
{
    BlackjackDuel_Init(2);
    CBlackjackDuel& d = g_BlackjackDuel;
    d.m_anRound[0] = DUEL_ROUND_WON;
    d.m_anRound[1] = DUEL_ROUND_LOST;
    d.m_nRound = 2;
    d.SetState(4);
    Deal(d, SIDE_PLAYER, {CardId(10), CardId(7)}, false);
    Deal(d, SIDE_DEALER, {CardId(10, 1), CardId(6, 1)}, true);
    d.UpdateTable(0.0f);
    const std::vector<DWORD> px = Frame(BlackjackDuel_Draw, "duel_rounds.png");
    const int vx = 158, vy = 16;
    const int marks[3] = {ROUND_MARK_WON, ROUND_MARK_LOST, ROUND_MARK_EMPTY};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(At(px, 549 + 34 * i - vx + 30, 134 - vy + 30), Cell(ROUND_SHEET, RoundMarkCell(marks[i]))) << i;
    EXPECT_EQ(At(px, 549 + 34 * 6 - vx + 30, 134 - vy + 30), Cell(ROUND_SHEET, RoundMarkCell(ROUND_MARK_EMPTY)));
    EXPECT_EQ(At(px, 651 - vx + 7, 110 - vy + 7), Cell(ROUND_SHEET, RoundIndexCell(2)));
}
