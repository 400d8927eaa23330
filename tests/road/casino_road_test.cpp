// The casino's tables through the hall's host: the blackjack's first frame
// after its fade-in from the sample's sheets, its dealer's word to a player
// without medals (no script gives medals), a device lost at its menu, the
// way back with the result word left as it was; the duel entered, a round
// dealt, the device lost at the player's choice, the match given up: 0 in
// the work value of its autosave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "minigame/casino/casino_sheets.h"
#include "road/road_run.h"
#include "testkit/sheet_writer.h"

namespace {

using namespace road;

// A colour of a sheet cell, as the frame shows it (a channel off by a few
// where the texels are filtered).
std::function<bool(int, int, int)> CellColour(const char* pszSheet, const SSheetCell& c)
{
    const DWORD k = testkit::SheetColour(pszSheet, c);
    const int r = static_cast<int>(k >> 16 & 0xFF), g = static_cast<int>(k >> 8 & 0xFF), b = static_cast<int>(k & 0xFF);
    return [r, g, b](int R, int G, int B) { return std::abs(R - r) <= 3 && std::abs(G - g) <= 3 && std::abs(B - b) <= 3; };
}

// The blackjack at rest before a round: the table filling the screen, the
// dealer's name plate and total where the view puts them (the player's
// lie under the dealer's words).
void TableAtRest(const SFrame& f)
{
    EXPECT_GT(f.Count(0, 100, 260, 300, CellColour(TABLE_SHEET, TABLE_CELL)), 20000) << "the table";
    EXPECT_GT(f.Count(428 - 158, 34 - 16, 556 - 158, 66 - 16, CellColour(TABLE_SHEET, DEALER_PLATE_CELL)), 400)
        << "the dealer's name plate";
    EXPECT_GT(f.Count(520 - 158, 36 - 16, 554 - 158, 65 - 16, CellColour(SHARED_SHEET, DigitCell(0))), 300)
        << "the dealer's total, 00";
    EXPECT_LT(f.Count(0, 0, 640, 480, HallFloor), 200) << "no hall behind the table";
}

void InTheHall(const SFrame& f) { EXPECT_GT(f.Count(0, 200, 640, 330, HallFloor), 50000) << "the hall's floor"; }

TEST(Road, CasinoTablesThroughTheHallsHost)
{
    std::vector<SLeg> legs = NewGameLegs();
    AddLegs(&legs, IntoHallLegs());
    AddLegs(&legs, {
        {"the lottery first: its answer, 1, is the result word the games find",
         Concat({HallHostLine("lottery"), {"wait 40", "key Return", "wait 40"}}),
         {},
         {}},
        {"the blackjack after its opening fade",
         Concat({HallHostLine("blackjack"), {"wait 12", "capture table", "wait 30", "capture welcome"}}),
         {},
         {{"table", TableAtRest}, {"welcome", [](const SFrame& f) { EXPECT_GT(TextPixels(f), 100) << "the welcome"; }}}},
        {"no medals: the dealer says so and the menu stays; a device lost there",
         {"key Return", "wait 40", "capture nomedals", "devicelost", "wait 3", "capture nomedals2"},
         {"D3DERR_DEVICENOTRESET", "Rebuild Start"},
         {{"nomedals", TableAtRest}, {"nomedals2", TableAtRest}}},
        {"cancel leaves the table for the hall",
         {"key Escape", "wait 60", "capture back1"},
         {},
         {{"back1", InTheHall}}},
        {"the duel: her opening words, the deal, the player's choice",
         Concat({HallHostLine("duel"),
                 {"wait 60", "key Return", "wait 40", "key Return", "wait 180", "capture dealt", "devicelost", "wait 3",
                  "capture dealt2"}}),
         {},
         {{"dealt",
           [](const SFrame& f) {
               EXPECT_GT(f.Count(0, 0, 640, 480, CellColour(CARD_SHEET, CARD_FACE_CELL)), 3000) << "faces up";
               EXPECT_GT(f.Count(0, 0, 640, 480, CellColour(CARD_SHEET, CARD_BACK_CELL)), 1000) << "her hole card";
               EXPECT_GT(f.Count(520, 372, 640, 440, CellColour(SHARED_SHEET, PanelButtonCell(1, false))), 1000)
                   << "the STAND button";
           }}}},
        {"given up: her comment, the question, yes, her farewell, back in the hall",
         {"key Escape", "wait 40", "key Return", "wait 40", "key Return", "wait 40", "key Return", "wait 60",
          "capture back2"},
         {},
         {{"back2", InTheHall}}},
    });
    SRoadRun run;
    ASSERT_NO_FATAL_FAILURE(WalkRoad("casino", legs, 180.0, &run));
    EXPECT_LT(MeanDifference(run.frames["nomedals2"], run.frames["nomedals"]), 2.0) << "the same table after the loss";
    EXPECT_LT(MeanDifference(run.frames["dealt2"], run.frames["dealt"]), 2.0) << "the same round after the loss";
    // The blackjack left the lottery's 1 in the result word; the duel given
    // up wrote 0 over it. Each game's autosave keeps its work value.
    const std::vector<SSave> saves = AutoSaves(run);
    ASSERT_GE(saves.size(), 4u);
    const SSave& last = saves.back();
    EXPECT_EQ(last.Work(sample::HallResultWork(0)), 1);
    EXPECT_EQ(last.Work(sample::HallResultWork(13)), 1);
    EXPECT_EQ(last.Work(sample::HallResultWork(29)), 0);
    const SSave& blackjack = saves[saves.size() - 2];
    EXPECT_EQ(blackjack.Work(sample::HallResultWork(13)), 1);
}

}  // namespace
