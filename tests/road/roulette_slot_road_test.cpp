// The roulette and the slot machine through the hall's host, played with
// medals. Only the medal exchange gives medals and it is not built yet, so a
// first run walks into the hall and its arrival's autosave, given 100
// medals, is what the second run loads from the title. There: one medal on
// 17, a spin to its settled pocket, the result and the way out (the medals
// 99, or 135 with the 36 a number pays); then one line of the slot machine,
// its three stops and QUIT (the medals changed by -1 or a pay of the table).
// Each game's autosave keeps its medals.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "core/game_state_types.h"
#include "minigame/casino/casino_sheets.h"
#include "minigame/casino/roulette_board.h"
#include "minigame/casino/slot_reels.h"
#include "road/road_run.h"
#include "testkit/sheet_writer.h"

namespace {

using namespace road;

constexpr uint32_t kMedals = 100;

uint32_t Medals(const SSave& s) { return s.U32(offsetof(SGameState, m_dwMedals)); }

std::function<bool(int, int, int)> CellColour(const char* pszSheet, const SSheetCell& c)
{
    const DWORD k = testkit::SheetColour(pszSheet, c);
    const int r = static_cast<int>(k >> 16 & 0xFF), g = static_cast<int>(k >> 8 & 0xFF), b = static_cast<int>(k & 0xFF);
    return [r, g, b](int R, int G, int B) { return std::abs(R - r) <= 3 && std::abs(G - g) <= 3 && std::abs(B - b) <= 3; };
}

std::string Click(int x, int y) { return "click left " + std::to_string(x) + " " + std::to_string(y); }

// The centre of a board cell on the screen, the board at rest.
std::string ClickCell(int nCol, int nRow)
{
    const SCellPlace p = RouletteCellPlace(nCol, nRow);
    return Click(ROULETTE_BOARD_X + p.x, ROULETTE_BOARD_Y + p.y);
}

TEST(Road, TheRouletteAndTheSlotMachinePlayedWithMedals)
{
    std::vector<SLeg> first = NewGameLegs();
    AddLegs(&first, IntoHallLegs());
    SRoadRun arrival;
    ASSERT_NO_FATAL_FAILURE(WalkRoad("medals_arrival", first, 120.0, &arrival));
    const std::vector<SSave> arrived = AutoSaves(arrival);
    const std::string path = NewestAutoSavePath(arrival);
    ASSERT_FALSE(arrived.empty() || path.empty()) << "no autosave in the hall";
    SSave save = arrived.back();
    ASSERT_EQ(Medals(save), 0u);
    std::memcpy(&save.bytes[offsetof(SGameState, m_dwMedals)], &kMedals, sizeof(kMedals));
    SRoadStart start;
    start.homeFiles.push_back({path.substr(0, path.find_last_of('/') + 1) + "SVDAT001.SAV", save.bytes});

    constexpr int kSeventeenCol = 10, kSeventeenRow = 3;
    std::vector<SLeg> legs = {
        {"start-up, the title, the first save loaded in the hall",
         {"waitlog MovieStart 2", "waitlog PlayBgm(200", "wait 150", Click(520, 348), "wait 60", "key Return",
          "waitlog LoadENT [SMPL02]", "waitlog FirstDraw OK", "wait 60", "capture hall"},
         {"CScript:LoadENT [SMPL02] : Success!"},
         {{"hall", [](const SFrame& f) { EXPECT_GT(f.Count(0, 200, 640, 330, HallFloor), 50000); }}}},
        {"the roulette: welcome, its menu's first line, one medal on 17",
         Concat({HallHostLine("roulette"),
                 {"wait 60", "key Return", "wait 30", "capture board", ClickCell(kSeventeenCol, kSeventeenRow), "wait 10",
                  "capture bet"}}),
         {},
         {{"board",
           [](const SFrame& f) {
               EXPECT_GT(f.Count(ROULETTE_BOARD_X, ROULETTE_BOARD_Y, 640, 480,
                                 CellColour(ROULETTE_BOARD_SHEET, ROULETTE_BOARD_CELL)),
                         20000)
                   << "the board";
               EXPECT_GT(f.Count(0, 0, 130, 130, CellColour(ROULETTE_WHEEL_UPPER_SHEET, ROULETTE_WHEEL_CELL)), 2000)
                   << "the wheel in the corner";
           }},
          {"bet",
           [](const SFrame& f) {
               EXPECT_GT(f.Count(0, 0, 640, 480, CellColour(ROULETTE_PARTS_SHEET, ROULETTE_MEDAL_CELL)), 100)
                   << "the medal on the board";
           }}}},
        // The waits let a win's list and pay-out finish before the next key,
        // so the same keys leave after a loss or a win.
        {"START, the spin to its pocket, the result, then out by the continue menu's cancel",
         {Click(82, 59), "wait 600", "capture settled", "key Return", "wait 240", "capture after", "key Return",
          "wait 200", "key Escape", "wait 40", "key Return", "wait 90", "capture back1"},
         {},
         {{"settled",
           [](const SFrame& f) {
               EXPECT_GT(f.Count(0, 0, 640, 480, CellColour(ROULETTE_WHEEL_UPPER_SHEET, ROULETTE_WHEEL_CELL)), 50000)
                   << "the wheel zoomed onto the ball";
               EXPECT_GT(f.Light(250, 200, 425, 260, 220), 50) << "the dealer's words on the result";
           }},
          {"back1", [](const SFrame& f) { EXPECT_GT(f.Count(0, 200, 640, 330, HallFloor), 50000); }}}},
        {"the slot machine: BET, START, the three STOPs, the lines, QUIT",
         Concat({HallHostLine("slot"),
                 {"wait 60", "capture slot", Click(456, 398), "wait 10", Click(543, 394), "wait 30", Click(143, 398),
                  "wait 10", Click(241, 398), "wait 10", Click(339, 398), "wait 90", "capture stopped", "key Return",
                  "wait 60", Click(52, 452), "wait 90", "capture back2"}}),
         {},
         {{"slot",
           [](const SFrame& f) {
               EXPECT_GT(f.Count(0, 0, 640, 480, CellColour(SLOT_BODY_SHEET, SLOT_BODY_CELL)), 20000) << "the body";
           }},
          {"back2", [](const SFrame& f) { EXPECT_GT(f.Count(0, 200, 640, 330, HallFloor), 50000); }}}},
    };
    SRoadRun run;
    ASSERT_NO_FATAL_FAILURE(WalkRoad("medals", legs, 240.0, &run, start));
    // The autosaves after each game: the roulette's and the slot machine's.
    const std::vector<SSave> saves = AutoSaves(run);
    ASSERT_GE(saves.size(), 2u);
    const uint32_t nRoulette = Medals(saves[saves.size() - 2]);
    EXPECT_TRUE(nRoulette == kMedals - 1 || nRoulette == kMedals - 1 + 36) << nRoulette;
    // One line at a stake of one: lost, or paid by a row of the table.
    const int nSlot = static_cast<int>(Medals(saves.back())) - static_cast<int>(nRoulette);
    bool bTable = nSlot == -1;
    for (int nPay : g_nSlotPays)
        bTable = bTable || nSlot == nPay - 1;
    EXPECT_TRUE(bTable) << nSlot;
}

}  // namespace
