// The shop and the inn on the road: in the hall, whose first arrival gives
// money and the camp's medicine, the shopkeeper's talk opens the shop;
// two medicines are bought and one sold; the innkeeper's rest heals the
// hurt leader for 20 Berk a member; the camp's data page then saves to
// slot 2, whose file holds the money and the counts.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "core/game_state_types.h"
#include "road/road_run.h"
#include "sample_data/hall.h"
#include "sample_data/sample_data.h"

namespace {

using namespace road;
using sample::EHallStation;
using sample::HallStationX;

constexpr int kLeader = 8;
constexpr uint32_t kGift = 1000;
constexpr uint32_t kPotionPrice = 20;


std::vector<SLeg> ShopRoad()
{
    const float xShop = HallStationX(EHallStation::Shop);
    const float xInn = HallStationX(EHallStation::Inn);
    std::vector<SLeg> legs = NewGameLegs();
    AddLegs(&legs, IntoHallLegs());
    AddLegs(&legs, {
        {"the shopkeeper's talk opens the shop; its buy list over the captured hall",
         Concat({HallWalk(0, xShop), Keys({"Return"}, 60), Keys({"Return"}, 45), {"capture buy"}}),
         {},
         {{"buy",
           [](const SFrame& f) {
               EXPECT_GT(f.Count(130, 0, 240, 60, [](int r, int g, int b) { return r + g + b > 90; }), 2000)
                   << "the captured hall behind the windows";
               EXPECT_GT(f.Light(180, 90, 320, 140), 100) << "the buy list's names";
               EXPECT_GT(f.Light(360, 90, 440, 140), 20) << "the buy list's prices";
               // Grey text on the window's blue: the member's dimmed stats.
               EXPECT_GT(f.Count(484, 60, 630, 130,
                                 [](int r, int g, int b) { return r > 120 && b < r + 25 && g > r - 25 && g < r + 25; }),
                         60)
                   << "the party status window's stats";
               EXPECT_GT(f.Light(20, 210, 150, 340), 100) << "the crystal window";
           }}}},
        {"two medicines bought, one sold from the medicine tab",
         Concat({Keys({"Return", "Up", "Return", "Up", "Return", "Return", "Escape"}, 30),
                 Keys({"Down", "Return", "Right", "Right", "Right", "Return", "Up", "Down", "Return", "Up", "Return",
                       "Return", "Escape", "Escape"}, 30),
                 {"wait 40"}}),
         {},
         {}},
        {"the innkeeper's rest",
         Concat({HallWalk(xShop, xInn), Keys({"Return"}, 60), Keys({"Return", "Up", "Return"}, 30), {"wait 400"}}),
         {},
         {}},
        {"the camp's data page saves to slot 2",
         CampSaveToSlot2(),
         {},
         {},
         {{"SVDAT002.SAV", kSaveFileSize}}},
    });
    return legs;
}

TEST(Road, TheShopAndTheInn)
{
    SRoadRun run;
    ASSERT_NO_FATAL_FAILURE(WalkRoad("shop", ShopRoad(), 240.0, &run));
    const SSave save = NamedSave(run, "SVDAT002.SAV");
    ASSERT_EQ(save.bytes.size(), kSaveFileSize);
    EXPECT_EQ(save.ItemCount(sample::kCampPotion), 3 + 2 - 1);
    uint32_t nMembers = 0;
    while (nMembers < PARTY_SLOT_COUNT && save.U32(offsetof(SGameState, m_dwParty) + 4 * nMembers) != 255)
        ++nMembers;
    ASSERT_GT(nMembers, 0u);
    // Two bought at 20, one sold at a quarter, the rest at 20 a member.
    EXPECT_EQ(save.U32(offsetof(SGameState, m_dwMoney)), kGift - 2 * kPotionPrice + kPotionPrice / 4 - 20 * nMembers);
    const size_t status = offsetof(SGameState, m_ChrStatus) + sizeof(SChrStatus) * kLeader;
    EXPECT_EQ(save.U32(status + offsetof(SChrStatus, m_nHP)), save.U32(status + offsetof(SChrStatus, m_nMaxHP)))
        << "the rest healed the leader";
}

}  // namespace
