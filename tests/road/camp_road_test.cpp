// The camp on the road: in the hall, whose first arrival gives the camp's
// weapon and medicine and brings the leader in hurt, the cancel key opens
// the bar over the field; its status page, the weapon equipped, the
// medicine used on the leader, the formation page; back in the field with
// the camp's button, whose click opens the camp again; its data page saves
// to slot 2, whose file holds what the camp changed.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "core/game_state_types.h"
#include "road/road_run.h"
#include "sample_data/sample_data.h"

namespace {

using namespace road;

constexpr int kLeader = 8;
constexpr int kHurtHp = 300;  // as the hall's gift leaves him
constexpr int kPotionHp = 50;

// The bar's band and entries across the top, left of the minimap: a blue
// that neither the hall's walls nor its pond have.
int BarBand(const SFrame& f)
{
    return f.Count(0, 2, 540, 36, [](int r, int g, int b) { return b > r + 50 && b < 170; });
}
// The leader's orange (his portrait, his face), lit, plain or dimmed.
bool Leader(int r, int g, int b) { return r > 90 && r > g + 30 && g > b + 20; }
// The camp button's blue disc in the bottom right corner.
int CampButton(const SFrame& f)
{
    return f.Count(584, 416, 632, 464, [](int r, int g, int b) { return b > 150 && r < 90 && g > 60 && g < 130; });
}

std::vector<SLeg> CampRoad()
{
    std::vector<SLeg> legs = NewGameLegs();
    AddLegs(&legs, IntoHallLegs());
    AddLegs(&legs, {
        {"the cancel key opens the camp's bar over the standing field",
         {"key Escape", "wait 30", "capture bar"},
         {},
         {{"bar",
           [](const SFrame& f) {
               EXPECT_GT(BarBand(f), 8000) << "the bar's band";
               EXPECT_GT(f.Count(0, 200, 640, 330, HallFloor), 20000) << "the hall under it";
           }}}},
        {"its first entry opens the status page: the leader's portrait and his status",
         Concat({Keys({"Return"}, 45), {"capture status"}}),
         {},
         {{"status",
           [](const SFrame& f) {
               EXPECT_GT(BarBand(f), 8000);
               EXPECT_GT(f.Count(120, 60, 330, 400, Leader), 8000) << "the portrait";
               EXPECT_GT(f.Light(352, 64, 464, 400), 300) << "the status window's values";
           }}}},
        {"the equipment page: the leader's weapon slot, its candidates, the camp's sword chosen",
         Concat({Keys({"Escape", "Right", "Return", "Return", "Return", "Down", "Down", "Return"}),
                 {"wait 20", "capture equipped"}, Keys({"Escape", "Escape", "Escape"})}),
         {},
         {{"equipped", [](const SFrame& f) { EXPECT_GT(f.Light(460, 60, 640, 130, 160), 100) << "the candidates"; }}}},
        {"the items page: the medicine used on the hurt leader",
         Concat({Keys({"Right", "Right", "Return", "Down", "Return", "Return", "Return"}, 30), {"wait 20", "capture used"},
                 Keys({"Return"}, 30), Keys({"Escape"})}),
         {},
         {{"used", [](const SFrame& f) { EXPECT_GT(BarBand(f), 8000) << "still in the camp"; }}}},
        {"the formation page: the grid with the leader on his cell",
         Concat({Keys({"Right", "Return"}, 30), {"wait 20", "capture formation"}, Keys({"Escape", "Escape"}, 30),
                 {"wait 40", "capture field"}}),
         {},
         {{"formation",
           [](const SFrame& f) {
               EXPECT_GT(f.Count(360, 100, 630, 250, [](int r, int g, int b) { return b > r + 40 && b > 100; }), 2000)
                   << "the grid's cells";
               EXPECT_GT(f.Count(360, 60, 630, 260, Leader), 150) << "the leader on his cell";
           }},
          {"field",
           [](const SFrame& f) {
               EXPECT_LT(BarBand(f), 2000) << "the camp has closed";
               EXPECT_GT(CampButton(f), 900) << "the camp's button";
           }}}},
        // The save entry is chosen with the key under the pointer: the
        // script's button release would come back where it clicked, not
        // where the list places the pointer.
        {"the camp's button opens the camp again; its data page saves to slot 2",
         Concat({{"move 608 440", "wait 5", "click left 608 440", "wait 40", "capture again", "move 550 20", "wait 5",
                  "click left 550 20", "wait 30", "move 80 74", "wait 5", "key Return", "wait 40"},
                 Keys({"Down", "Return"}, 30), {"wait 20", "capture saved"}, Keys({"Escape", "Escape", "Escape"}, 30),
                 {"wait 30"}}),
         {},
         {{"again", [](const SFrame& f) { EXPECT_GT(BarBand(f), 8000) << "the bar again"; }},
          {"saved", [](const SFrame& f) { EXPECT_GT(f.Light(330, 130, 600, 450, 160), 500) << "the save list"; }}},
         {{"SVDAT002.SAV", kSaveFileSize}}},
    });
    return legs;
}

TEST(Road, TheCampStatusEquipmentItemsFormationAndASave)
{
    SRoadRun run;
    ASSERT_NO_FATAL_FAILURE(WalkRoad("camp", CampRoad(), 240.0, &run));
    const SSave save = NamedSave(run, "SVDAT002.SAV");
    ASSERT_EQ(save.bytes.size(), kSaveFileSize);
    const size_t equip = offsetof(SGameState, m_wEquip) + sizeof(WORD) * EQUIP_SLOT_COUNT * kLeader;
    EXPECT_EQ(save.U32(equip) & 0xFFFF, static_cast<uint32_t>(sample::kCampWeapon)) << "the sword in the weapon slot";
    EXPECT_EQ(save.ItemCount(sample::kCampWeapon), 0);
    EXPECT_EQ(save.ItemCount(sample::kCampPotion), 2) << "one medicine used";
    const size_t hp = offsetof(SGameState, m_ChrStatus) + sizeof(SChrStatus) * kLeader + offsetof(SChrStatus, m_nHP);
    EXPECT_EQ(save.U32(hp), static_cast<uint32_t>(kHurtHp + kPotionHp)) << "the leader healed";
}

}  // namespace
