// The blackjack table, the duel's round list, the roulette's board and
// wheel, the slot machine, the poker table, the poker duel and the medal
// exchange's rate window drawn on the real device, headless, from the
// testkit's sheets: every part found in its cell's colour where the game
// places it, and the frames written to look at.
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
#include "minigame/casino/medal_exchange.h"
#include "minigame/casino/poker.h"
#include "minigame/casino/poker_duel.h"
#include "minigame/casino/roulette.h"
#include "minigame/casino/slot_machine.h"
#include "render/fade.h"
#include "render/screen_capture.h"
#include "script/game_state.h"
#include "testkit/archive_writer.h"
#include "testkit/card_kit.h"
#include "testkit/roulette_kit.h"
#include "testkit/sheet_writer.h"
#include "ui/menu.h"
#include "ui/menu_globals.h"
#include "ui/message_window.h"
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
        if (Roulette_IsActive())
            Roulette_Release();
        if (SlotMachine_IsActive())
            SlotMachine_Release();
        if (Poker_IsActive())
            Poker_Release();
        if (PokerDuel_IsActive())
            PokerDuel_Release();
        CaptureRelease();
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

TEST_F(CasinoRender, TheRouletteBoardWithBetsTheWinningsAndTheZoomedWheel)
{
    Roulette_Init();
    CRouletteGame& g = g_Roulette;
    g.m_nBets[3][10] = 3;  // 17
    g.m_nBets[7][3] = 10;  // black
    g.m_nBets[0][23] = 1;  // the five numbers
    // The board as the list's slide leaves it.
    g.m_nBoardY = ROULETTE_BOARD_Y + 74;
    const int bx = ROULETTE_BOARD_X, by = g.m_nBoardY;
    testkit::ShowRouletteWinnings(g);
    const std::vector<DWORD> px = Frame(Roulette_Draw, "roulette_board.png");
    EXPECT_EQ(At(px, 630, 470), Cell(ROULETTE_BACKGROUND_SHEET, ROULETTE_BACKGROUND_CELL));
    EXPECT_EQ(At(px, bx + 540, by + 200), Cell(ROULETTE_BOARD_SHEET, ROULETTE_BOARD_CELL));
    const SCellPlace p = RouletteCellPlace(10, 3);
    EXPECT_EQ(At(px, bx + p.x, by + p.y - 12), Cell(ROULETTE_PARTS_SHEET, ROULETTE_MEDAL_CELL));
    // The tenth medal of the black stack stands 52 pixels above its marker.
    const SCellPlace black = RouletteCellPlace(3, 7);
    EXPECT_EQ(At(px, bx + black.x + 2, by + black.y - 50), Cell(ROULETTE_PARTS_SHEET, ROULETTE_MEDAL_CELL));
    // The panels and the wheel at rest in the corner.
    EXPECT_EQ(At(px, bx + 31 + 100, by - 70 + 3), Cell(ROULETTE_PARTS_SHEET, ROULETTE_MEDAL_PANEL_CELL));
    EXPECT_EQ(At(px, bx + 372 + 100, by - 121 + 3), Cell(ROULETTE_PARTS_SHEET, ROULETTE_BET_PANEL_CELL));
    EXPECT_EQ(At(px, 5, 5), Cell(ROULETTE_WHEEL_UPPER_SHEET, ROULETTE_WHEEL_CELL));
    // The winnings list: the newest row's label (black) and the total's.
    EXPECT_EQ(g.m_nRowCount, 2);
    EXPECT_EQ(At(px, bx + 324 + 26, by - 67 + 12), Cell(ROULETTE_BOARD_SHEET, RouletteKindCell(0)));
    EXPECT_EQ(At(px, bx + 324 + 26, by - 67 - 104 - 55 + 12), Cell(ROULETTE_BOARD_SHEET, RouletteKindCell(13)));

    // Zoomed onto the ball.
    g.m_nWheelX = 320;
    g.m_nWheelY = 240;
    g.m_fWheelScale = 1.5f;
    g.m_bBallShown = true;
    const std::vector<DWORD> zoom = Frame(Roulette_Draw, "roulette_wheel.png");
    EXPECT_EQ(At(zoom, 320, 240), Cell(ROULETTE_WHEEL_UPPER_SHEET, ROULETTE_WHEEL_CELL));
}

TEST_F(CasinoRender, TheSlotMachineShowingAMatchedLine)
{
    SlotMachine_Init(2);
    CSlotMachine& m = g_SlotMachine;
    for (int i = 0; i < SLOT_REELS; ++i)
        m.m_Reels[i].SetUp(i, 0);
    m.m_nLines = 3;
    m.m_nTotalBet = 6;
    m.m_nState = 3;
    m.m_nLine = 1;
    m.EvaluateLines(g_FrameTimer.m_dwGameTime);
    ASSERT_EQ(m.m_nState, 4);
    g_FrameTimer.m_dwLastCount = 500;
    UpdateAllWindows();
    const std::vector<DWORD> px = Frame(SlotMachine_Draw, "slot_machine.png");
    EXPECT_EQ(At(px, 80, 300), Cell(SLOT_BODY_SHEET, SLOT_BODY_CELL));
    EXPECT_EQ(At(px, 630, 475), Cell(SLOT_FRAME_SHEET, SlotFrameCell(1)));
    // Each reel's top symbol stands in its row.
    for (int i = 0; i < SLOT_REELS; ++i)
        EXPECT_EQ(At(px, 138 + 105 * i + 42, 76 + 10 + 42), Cell(SLOT_SYMBOL_SHEET, SlotSymbolCell(m.m_Reels[i].Symbol(REEL_TOP))))
            << i;
    // Lamps of the three lines bet lit, the others dark.
    EXPECT_EQ(At(px, 29 + 6, 180 + 6), Cell(SLOT_BODY_SHEET, SlotLampCell(true)));
    EXPECT_EQ(At(px, 29 + 6, 11 + 6), Cell(SLOT_BODY_SHEET, SlotLampCell(false)));
}

TEST_F(CasinoRender, ThePokerTableWithHeldCardsAndTheJudgeShow)
{
    Poker_Init();
    CPoker& p = g_Poker;
    p.m_Menu.Hide();
    CloseTableMessage(true);
    p.m_nStake = p.m_nStakeShown = 7;
    p.m_fRateShown = 12.0f;
    p.m_fPayoutShown = 84.0f;
    const int ids[5] = {CardId(2, 0), CardId(2, 1), CardId(9, 2), CardId(2, 3), CardId(13, 0)};
    const DWORD dwNow = g_FrameTimer.m_dwGameTime;
    for (int j = 0; j < 5; ++j) {
        SPokerCard& k = p.m_Hand[j];
        k.c.m_nPresent = 1;
        k.c.m_nId = static_cast<SHORT>(ids[j]);
        k.c.m_nBack = 0;
        k.c.Start(POKER_CARD_REST, dwNow);
        k.nHeld = j == 0 || j == 2 ? 1 : 0;
    }
    p.SetState(4);
    p.m_Panel.Open();
    p.m_Panel.Animate(300.0f);
    for (int i = 0; i < CPokerPanel::kButtons; ++i)
        p.m_Panel.SetDisabled(i, false);
    // The pointer over slot 1's card.
    p.m_Panel.m_Buttons[0].m_byState = BUTTON_STATE_NORMAL;
    p.m_Panel.m_nHover = CPokerPanel::kCardButton + 1;
    p.m_Panel.m_Buttons[CPokerPanel::kCardButton + 1].m_byState = BUTTON_STATE_HOVERED;
    p.UpdateCards();
    testkit::PaintTexture16(GetWindowTexture(WINDOW_PICTURE_FRAME), [](int, int) { return 0xF0F0; });
    g_FrameTimer.m_dwLastCount = 500;
    UpdateAllWindows();
    const std::vector<DWORD> hold = Frame(Poker_Draw, "poker_hold.png");
    EXPECT_EQ(At(hold, 630, 12), Cell(POKER_TABLE_SHEET, POKER_TABLE_CELL));
    // Slot 0 held: raised 14, its HOLD label lit; slot 1 free; the frame of
    // the hovered card over it.
    EXPECT_EQ(At(hold, 480 + 30, 300 - 14 + 10), Cell(CARD_SHEET, CARD_FACE_CELL));
    EXPECT_EQ(At(hold, 480 + 25, 300 + 68), Cell(POKER_TABLE_SHEET, POKER_TABLE_CELL)) << "raised";
    EXPECT_EQ(At(hold, 240 + 25, 300 + 68), Cell(CARD_SHEET, CARD_FACE_CELL)) << "slot 3 is not";
    EXPECT_EQ(At(hold, 480, 409), Cell(POKER_PARTS_SHEET, HoldLabelCell(true)));
    EXPECT_EQ(At(hold, 400, 409), Cell(POKER_PARTS_SHEET, HoldLabelCell(false)));
    EXPECT_EQ(At(hold, 400, 300), Cell(POKER_PARTS_SHEET, CARD_FRAME_CELL));
    EXPECT_EQ(At(hold, 580, 364), Cell(POKER_PARTS_SHEET, PokerButtonCell(0, false)));
    EXPECT_EQ(At(hold, 580, 398), Cell(POKER_PARTS_SHEET, PokerButtonCell(1, false)));
    // The counters: stake 07, rate 0012, pay-out 00084.
    EXPECT_EQ(At(hold, 104, 459), Cell(SHARED_SHEET, DigitCell(0)));
    EXPECT_EQ(At(hold, 124, 459), Cell(SHARED_SHEET, DigitCell(7)));
    EXPECT_EQ(At(hold, 293 + 60, 459), Cell(SHARED_SHEET, DigitCell(2)));
    EXPECT_EQ(At(hold, 503 + 80, 459), Cell(SHARED_SHEET, DigitCell(4)));
    EXPECT_EQ(At(hold, 500 + 3, 8 + 3), 0x00FF00u) << "the medal window";

    // Judged: a full house's name large over the sunk cards, the bonus list.
    p.m_Panel.m_wFlags = PANEL_HIDDEN;
    for (SPokerCard& k : p.m_Hand)
        k.nHeld = 0;
    p.m_nRank = HAND_FULL_HOUSE;
    p.SetState(6);
    p.m_dwStepTimer = g_FrameTimer.m_dwGameTime - 2000;
    for (SPokerCard& k : p.m_Hand)
        k.c.m_dwStart = p.m_dwStepTimer;
    p.m_BonusWindow.Open(13, 8);
    p.m_BonusWindow.m_nBlinkRank = HAND_FULL_HOUSE;
    p.UpdateCards();
    UpdateAllWindows();
    const std::vector<DWORD> judge = Frame(Poker_Draw, "poker_judge.png");
    EXPECT_EQ(At(judge, 320, 210), Cell(POKER_NAMES_SHEET, HandNameCell(HAND_FULL_HOUSE)));
    EXPECT_EQ(At(judge, 320 - 200, 210), Cell(POKER_NAMES_SHEET, HandNameCell(HAND_FULL_HOUSE))) << "at twice its size";
    EXPECT_EQ(At(judge, 480 + 25, 300 + 40 + 68), Cell(CARD_SHEET, CARD_FACE_CELL)) << "sunk 40";
    EXPECT_EQ(At(judge, 13 + 3, 8 + 3), 0x00FF00u) << "the bonus list";
}

TEST_F(CasinoRender, ThePokerDuelWithSharedCardsStarsAndTheSelection)
{
    PokerDuel_Init(2);
    CPokerDuel& d = g_PokerDuel;
    d.m_nStars = 5;
    const DWORD dwNow = g_FrameTimer.m_dwGameTime;
    const int own[3] = {CardId(2, 0), CardId(2, 1), CardId(2, 2)};
    const int his[3] = {CardId(3, 0), CardId(3, 1), CardId(3, 2)};
    const int shared[3] = {CardId(13, 3), CardId(12, 3), CardId(11, 3)};
    auto place = [&](SDuelCard& r, int nId, float x, float y, int nBack, int nAlpha) {
        d.PlaceCard(r, nId, 0);
        r.c.m_nBack = static_cast<SHORT>(nBack);
        r.c.m_nAlpha = nAlpha;
        r.c.m_fSlotX = x;
        r.c.m_fSlotY = y;
        r.c.Start(DUEL_CARD_REST, dwNow);
    };
    // After the copies slid in: his own face down, the copies face up.
    for (int u = 0; u < 3; ++u) {
        place(d.m_Player[u], own[u], 446.0f - 81.0f * static_cast<float>(u), 412.0f, 0, 255);
        place(d.m_Player[3 + u], shared[u], 203.0f - 81.0f * static_cast<float>(u), 412.0f, 0, 180);
        place(d.m_Opponent[u], his[u], 194.0f + 81.0f * static_cast<float>(u), 68.0f, 1, 255);
        place(d.m_Opponent[3 + u], shared[u], 437.0f + 81.0f * static_cast<float>(u), 68.0f, 0, 180);
        place(d.m_Shared[u], shared[u], 140.0f - 40.0f * static_cast<float>(u), 216.0f + 18.0f * static_cast<float>(u),
              0, 255);
    }
    d.m_Player[0].nHeld = d.m_Player[1].nHeld = 1;
    d.m_nState = PD_STATE_SELECT;
    d.m_SelectPanel.Open();
    d.m_SelectPanel.Animate(300.0f);
    d.m_SelectPanel.m_Buttons[0].m_byState = BUTTON_STATE_NORMAL;
    d.m_SelectPanel.m_Buttons[4].m_byState = BUTTON_STATE_HOVERED;
    d.UpdateCards();
    const std::vector<DWORD> px = Frame(PokerDuel_Draw, "poker_duel.png");
    EXPECT_EQ(At(px, 630, 470), Cell(DUEL_TABLE_SHEET, DUEL_TABLE_CELL));
    for (int i = 0; i < DUEL_STARS; ++i)
        EXPECT_EQ(At(px, 589 + 21, 141 + 35 * i + 20), Cell(ROUND_SHEET, StarCell(i < 5))) << "star " << i;
    // The side label stands up beside the stars.
    EXPECT_EQ(At(px, 533 + 26, 394 - 128), Cell(ROUND_SHEET, DUEL_SIDE_LABEL_CELL));
    // His own cards show their backs; the shared ones their faces.
    EXPECT_EQ(At(px, 194, 68 + 40), Cell(CARD_SHEET, CARD_BACK_CELL));
    EXPECT_EQ(At(px, 446 + 20, 412 - 14 + 10), Cell(CARD_SHEET, CARD_FACE_CELL)) << "selected: raised";
    EXPECT_EQ(At(px, 446 + 20, 412 + 56), Cell(DUEL_TABLE_SHEET, DUEL_TABLE_CELL)) << "selected: raised";
    EXPECT_EQ(At(px, 140 - 30, 216), Cell(CARD_SHEET, CARD_FACE_CELL));
    // HOLD labels under the two selected records only.
    EXPECT_EQ(At(px, 445, 472), Cell(POKER_PARTS_SHEET, HoldLabelCell(true)));
    EXPECT_EQ(At(px, 445 - 81, 472), Cell(POKER_PARTS_SHEET, HoldLabelCell(true)));
    EXPECT_NE(At(px, 445 - 162, 472), Cell(POKER_PARTS_SHEET, HoldLabelCell(true)));
    // The frame of the hovered record 4.
    EXPECT_EQ(At(px, 402 - 81 * 4 + 44, 344 + 68), Cell(POKER_PARTS_SHEET, CARD_FRAME_CELL));
}

TEST_F(CasinoRender, TheRateWindowOverTheCapturedField)
{
    ASSERT_TRUE(CaptureInit());
    // The field as the counter captures it: one colour, drawn where the
    // field draws its frames.
    IDirect3DSurface8* pScreen = nullptr;
    ASSERT_NE(GetScreenTargetTexture(), nullptr);
    GetScreenTargetTexture()->GetSurfaceLevel(0, &pScreen);
    IDirect3DSurface8* pKeptTarget = GetCachedRenderTarget();
    IDirect3DSurface8* pKeptDepth = GetCachedDepthSurface();
    CacheSetRenderTarget(pScreen, nullptr);
    g_pd3dDevice->BeginScene();
    g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF4080C0, 1.0f, 0);
    g_pd3dDevice->EndScene();
    CacheSetRenderTarget(pKeptTarget, pKeptDepth);
    pScreen->Release();
    CaptureScreen(false);
    testkit::PaintTexture16(GetWindowTexture(WINDOW_PICTURE_FRAME), [](int, int) { return 0xF0F0; });
    CMedalRateWindow& w = g_MedalRateWindow;
    w.Open(188, 75, 4, 1, 9999, 1);
    w.m_nValue = 7;
    g_FrameTimer.m_dwLastCount = 500;
    UpdateAllWindows();
    EXPECT_EQ(w.m_fX, 188.0f) << "slid in with its fade";
    std::vector<DWORD> px = Frame([] { DrawMenuScreen(&g_MedalRateWindow); }, "medal_rate.png");
    // The capture tinted behind, the window's frame at its place.
    const DWORD back = At(px, 20, 20);
    const DWORD tint = CAPTURE_BACKDROP_TINT;
    for (int s = 0; s < 24; s += 8)
        EXPECT_NEAR(static_cast<int>(back >> s & 0xFF),
                    static_cast<int>((0x4080C0u >> s & 0xFF) * (tint >> s & 0xFF) / 255), 3)
            << s;
    EXPECT_EQ(At(px, 188 + 3, 75 + 3), 0x00FF00u);
    EXPECT_EQ(At(px, 188 + 232 + 32 - 4, 75 + 230 + 32 - 4), 0x00FF00u);
    EXPECT_EQ(At(px, 188 + 232 + 32 + 4, 75 + 20), back) << "nothing right of it";
    w.Close();
}
