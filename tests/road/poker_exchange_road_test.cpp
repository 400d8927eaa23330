// The exchange counter and the poker tables on the road: in the hall, whose
// first arrival gives money and the camp's items, the clerk's talk opens
// the medal exchange and 100 medals are bought for 500 Berk (the rate
// window over the captured hall); the poker duel is entered and given up
// (0 in the work value of its autosave, which holds the money and the
// medals); the clerk gives the healing item for 20 medals; one poker hand
// is dealt, held, changed and judged, and the table left (its autosave:
// the medals changed by the stake times a rate of the pay table or by the
// lost stake, the item counted).
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "core/game_state_types.h"
#include "minigame/casino/casino_sheets.h"
#include "minigame/casino/poker_hand.h"
#include "road/road_run.h"
#include "sample_data/hall.h"
#include "sample_data/sample_data.h"
#include "testkit/sheet_writer.h"

namespace {

using namespace road;

constexpr uint32_t kBought = 100;
constexpr uint32_t kPaid = 500;
constexpr uint32_t kPrize = 20;  // the healing item's price
constexpr uint32_t kStake = 1;

uint32_t Medals(const SSave& s) { return s.U32(offsetof(SGameState, m_dwMedals)); }
uint32_t Money(const SSave& s) { return s.U32(offsetof(SGameState, m_dwMoney)); }

std::function<bool(int, int, int)> CellColour(const char* pszSheet, const SSheetCell& c)
{
    const DWORD k = testkit::SheetColour(pszSheet, c);
    const int r = static_cast<int>(k >> 16 & 0xFF), g = static_cast<int>(k >> 8 & 0xFF), b = static_cast<int>(k & 0xFF);
    return [r, g, b](int R, int G, int B) { return std::abs(R - r) <= 3 && std::abs(G - g) <= 3 && std::abs(B - b) <= 3; };
}

void InTheHall(const SFrame& f) { EXPECT_GT(f.Count(0, 200, 640, 330, HallFloor), 50000) << "the hall's floor"; }

TEST(Road, TheMedalExchangeThePokerDuelAndAPokerHand)
{
    const float xExchange = HallStationX(EHallStation::Exchange);
    std::vector<SLeg> legs = NewGameLegs();
    AddLegs(&legs, IntoHallLegs());
    AddLegs(&legs, {
        {"the clerk's counter: money for medals, the rate window over the captured hall",
         Concat({HallWalk(0, xExchange), Keys({"Return"}, 60), Keys({"Return"}, 45),
                 // 1, the hundreds up (101), the ones down (100).
                 Keys({"Left", "Left", "Up", "Right", "Right", "Down"}, 12), {"wait 20", "capture rate"}}),
         {},
         {{"rate",
           [](const SFrame& f) {
               EXPECT_GT(f.Count(460, 60, 640, 200, [](int r, int g, int b) { return r + g + b > 90; }), 5000)
                   << "the captured hall behind the windows";
               EXPECT_GT(f.Light(188 + 16, 75 + 16, 188 + 16 + 232, 75 + 16 + 230), 300) << "the rate window's text";
               EXPECT_LT(f.Light(460, 75 + 16, 640, 75 + 16 + 230), 50) << "nothing right of it";
           }}}},
        {"OK, yes, the message; out of the window and the counter",
         Concat({Keys({"Return", "Up", "Return", "Return"}, 30), Keys({"Escape", "Escape"}, 40), {"wait 40"},
                 HallWalk(xExchange, 0), {"wait 20", "capture back1"}}),
         {},
         {{"back1", InTheHall}}},
        {"the poker duel: his opening, the deal, the table",
         Concat({HallHostLine("pokerduel"), {"wait 60", "key Return", "wait 40", "key Return", "wait 200",
                                             "capture duel"}}),
         {},
         {{"duel",
           [](const SFrame& f) {
               EXPECT_GT(f.Count(0, 0, 640, 480, CellColour(DUEL_TABLE_SHEET, DUEL_TABLE_CELL)), 50000) << "the table";
               EXPECT_GT(f.Count(580, 130, 640, 400, CellColour(ROUND_SHEET, StarCell(true))), 3 * 1200) << "3 stars";
               EXPECT_GT(f.Count(580, 130, 640, 400, CellColour(ROUND_SHEET, StarCell(false))), 4 * 1200);
               EXPECT_GT(f.Count(0, 0, 640, 480, CellColour(CARD_SHEET, CARD_FACE_CELL)), 6 * 2000)
                   << "his three and the shared three face up";
               EXPECT_GT(f.Count(0, 0, 640, 130, CellColour(CARD_SHEET, CARD_BACK_CELL)), 3 * 4000)
                   << "the opponent's backs";
           }}}},
        {"given up: his comment, yes, his answer, back in the hall",
         {"key Escape", "wait 40", "key Return", "wait 40", "key Return", "wait 40", "key Return", "wait 60",
          "capture back2"},
         {},
         {{"back2", InTheHall}}},
        {"the clerk's prizes: the healing item for 20 medals",
         Concat({HallWalk(0, xExchange), Keys({"Return"}, 60), Keys({"Down", "Return"}, 45),
                 Keys({"Down", "Return", "Return", "Up", "Return", "Return"}, 30), Keys({"Escape", "Escape"}, 40),
                 {"wait 40"}, HallWalk(xExchange, 0), {"wait 20"}}),
         {},
         {}},
        {"the poker: a stake of one, slots 0 and 1 held, the change",
         Concat({HallHostLine("poker"), {"wait 60"}, Keys({"Return", "Return"}, 30), {"wait 110"},
                 Keys({"Up", "Return", "Up", "Return", "Down", "Down"}, 10), {"wait 10", "capture held"}}),
         {},
         {{"held",
           [](const SFrame& f) {
               EXPECT_GT(f.Count(0, 0, 640, 200, CellColour(POKER_TABLE_SHEET, POKER_TABLE_CELL)), 30000) << "the table";
               EXPECT_GT(f.Count(380, 390, 520, 420, CellColour(POKER_PARTS_SHEET, HoldLabelCell(true))), 2 * 600)
                   << "slots 0 and 1 held";
               EXPECT_GT(f.Count(0, 200, 640, 400, CellColour(CARD_SHEET, CARD_FACE_CELL)), 5 * 3000) << "five faces";
               EXPECT_GT(f.Count(520, 347, 640, 381, CellColour(POKER_PARTS_SHEET, PokerButtonCell(0, true))), 3000)
                   << "CHANGE hovered";
           }}}},
        // Won: the continue question's "no" (up from "yes"), the pay-out, then
        // the menu's "quit" (up from "start"). Lost: the menu's "quit" at
        // once, and the second pair of keys meets the hall's host.
        {"CHANGE, the judge, the collect, and out",
         {"key Return", "wait 120", "key Return", "wait 240", "key Up", "wait 10", "key Return", "wait 150", "key Up",
          "wait 10", "key Return", "wait 90"},
         {},
         {}},
    });
    SRoadRun run;
    ASSERT_NO_FATAL_FAILURE(WalkRoad("poker_exchange", legs, 300.0, &run));
    const std::vector<SSave> saves = AutoSaves(run);
    ASSERT_GE(saves.size(), 3u);
    const SSave& arrival = saves[saves.size() - 3];
    const SSave& duel = saves[saves.size() - 2];
    const SSave& poker = saves.back();
    EXPECT_EQ(duel.Work(sample::HallResultWork(28)), 0) << "given up";
    EXPECT_EQ(Money(duel), Money(arrival) - kPaid);
    EXPECT_EQ(Medals(duel), Medals(arrival) + kBought);
    EXPECT_EQ(poker.ItemCount(sample::kCampPotion), duel.ItemCount(sample::kCampPotion) + 1);
    EXPECT_EQ(Money(poker), Money(duel)) << "prizes and poker take no money";
    // The stake back times a rate of the table, or lost.
    const int nChange = static_cast<int>(Medals(poker)) - static_cast<int>(Medals(duel) - kPrize);
    bool bRate = false;
    for (int nRate : g_nPokerRates)
        bRate = bRate || nChange == static_cast<int>(kStake) * (nRate - 1);
    EXPECT_TRUE(bRate) << nChange;
}

}  // namespace
