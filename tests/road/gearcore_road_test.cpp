// The equipment device on the road: in the hall, whose first arrival gives
// 30 crystals of each kind, the host's line opens the workshop; the
// leader's centre slot (a new game's slots stand open at level 1) is
// raised to level 2 there and a water quartz synthesised; the
// camp's device page shows the leader's device with its discs and both
// lines glowing through the centre; the water quartz set there brings its
// healing art into the list; the camp's data page saves to slot 2, whose
// file holds the quartz, the slot's level and the crystals spent.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "core/game_state_types.h"
#include "road/road_run.h"
#include "sample_data/sample_data.h"

namespace {

using namespace road;

constexpr int kLeader = 8;
constexpr uint32_t kGift = 30;

// Line 0's orange glow between the centre and slot 1, line 1's blue between
// the centre and slot 4.
int OrangeGlow(const SFrame& f)
{
    return f.Count(478, 285, 498, 305, [](int r, int g, int b) { return r > 200 && r > g + 40 && g > b; });
}
int BlueGlow(const SFrame& f)
{
    return f.Count(558, 237, 578, 257, [](int r, int g, int b) { return b > 200 && b > r + 40; });
}
// The leader's device plate (its picture) right of slot 5's line.
int Plate(const SFrame& f)
{
    return f.Count(626, 262, 636, 278, [](int r, int g, int b) {
        return std::abs(r - 0x55) < 24 && std::abs(g - 0x66) < 24 && std::abs(b - 0x77) < 24;
    });
}
// Pixels of the arts panel's first row (below the arts' title rule) that
// changed from one frame to the other.
int ChangedArtRow(const SFrame& a, const SFrame& b)
{
    int n = 0;
    for (int y = 194; y < 204; ++y)
        for (int x = 190; x < 340; ++x)
            n += std::abs(a.R(x, y) - b.R(x, y)) + std::abs(a.G(x, y) - b.G(x, y)) +
                     std::abs(a.B(x, y) - b.B(x, y)) > 90;
    return n;
}

void DeviceShown(const SFrame& f)
{
    EXPECT_GT(OrangeGlow(f), 60) << "line 0 glows through the cursor's centre slot";
    EXPECT_GT(BlueGlow(f), 60) << "line 1 glows too";
    EXPECT_GT(Plate(f), 100) << "the device picture";
}

std::vector<SLeg> DeviceRoad()
{
    std::vector<SLeg> legs = NewGameLegs();
    AddLegs(&legs, IntoHallLegs());
    AddLegs(&legs, {
        {"the host's line opens the workshop over the captured hall",
         Concat({HallHostLine("workshop"), {"wait 40", "capture workshop"}}),
         {},
         {{"workshop",
           [](const SFrame& f) {
               EXPECT_GT(f.Light(40, 74, 150, 170), 100) << "the workshop's menu";
               EXPECT_GT(f.Light(20, 210, 150, 340), 100) << "the crystal window";
           }}}},
        {"the leader's slot screen; the centre slot raised to level 2",
         Concat({Keys({"Return", "Return"}, 40), {"wait 30", "capture slots"}, Keys({"Return", "Return"}, 40),
                 {"wait 20", "capture opened"}, Keys({"Escape", "Escape"}, 30)}),
         {},
         {{"slots",
           [](const SFrame& f) {
               DeviceShown(f);
               EXPECT_GT(f.Light(180, 250, 340, 370), 200) << "the slot states, low on the screen";
               EXPECT_GT(f.Light(20, 230, 140, 350), 50) << "the crystal window's costs";
           }}}},
        {"a water quartz synthesised (the list's first row); out of the workshop",
         Concat({Keys({"Down", "Return", "Return", "Up", "Return", "Return", "Escape", "Escape"}, 30),
                 {"wait 40", "capture field"}}),
         {},
         {{"field", [](const SFrame& f) { EXPECT_GT(f.Count(0, 200, 640, 330, HallFloor), 20000) << "the hall"; }}}},
        {"the camp's device page: the leader's device, both lines glowing through the centre",
         Concat({{"key Escape", "wait 40"}, Keys({"Right", "Right", "Return"}, 30), Keys({"Return"}, 40),
                 {"wait 40", "capture device"}}),
         {},
         {{"device",
           [](const SFrame& f) {
               DeviceShown(f);
               EXPECT_GT(f.Light(448, 60, 620, 110), 60) << "the line totals";
           }}}},
        {"the water quartz set into the centre; its art in the list",
         Concat({Keys({"Return", "Down", "Return"}, 30), {"wait 30", "capture set"}, Keys({"Escape"}, 30),
                 {"wait 30", "capture art"}, Keys({"Escape", "Escape", "Escape"}, 30), {"wait 30"}}),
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

TEST(Road, TheDevicePageAndTheWorkshop)
{
    SRoadRun run;
    ASSERT_NO_FATAL_FAILURE(WalkRoad("device", DeviceRoad(), 240.0, &run));
    EXPECT_GT(ChangedArtRow(run.frames.at("device"), run.frames.at("art")), 40) << "the healing art's row came";
    const SSave save = NamedSave(run, "SVDAT002.SAV");
    ASSERT_EQ(save.bytes.size(), kSaveFileSize);
    const size_t slot = offsetof(SGameState, m_Quartz) + sizeof(SQuartzSlot) * QUARTZ_SLOT_COUNT * kLeader;
    EXPECT_EQ(save.U32(slot), static_cast<uint32_t>(sample::kWaterQuartz) | 2u << 16)
        << "the water quartz in the centre slot, raised to level 2";
    EXPECT_EQ(save.ItemCount(sample::kWaterQuartz), 0) << "made once, set";
    EXPECT_EQ(save.ItemCount(sample::kFireQuartz), 0);
    const size_t kiral = offsetof(SGameState, m_dwKiral);
    // The step from level 1 costs twice the first step.
    EXPECT_EQ(save.U32(kiral), kGift - 2 * sample::kSlotEarth);
    EXPECT_EQ(save.U32(kiral + 4), kGift - 2 * sample::kSlotWater - sample::kWaterQuartzCost);
    EXPECT_EQ(save.U32(kiral + 8), kGift);
    const size_t arts = offsetof(SGameState, m_Arts) + sizeof(SArtEntry) * ART_SLOT_COUNT * kLeader;
    EXPECT_EQ(save.U32(arts) & 0xFFFF, static_cast<uint32_t>(sample::kWorkshopArt)) << "the water quartz's art";
}

}  // namespace
