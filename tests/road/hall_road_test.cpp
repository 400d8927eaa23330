// Side roads through the hall of the sample data: its host, a station, a
// spot, the gift of the first arrival and the way back; and a device lost
// in the field, released and rebuilt in the real program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "road/road_run.h"

namespace {

using namespace road;
using sample::HallSpotX;
using sample::HallStationX;

constexpr int kStaff = 3;    // the first arrival's gift, two of them
constexpr int kClothes = 4;  // the lottery's prize

// Lettering of the host's menu, in the middle of the screen above the
// message window.
int MenuLetters(const SFrame& f) { return f.Light(262, 60, 378, 320, 180); }
// The message window with some text in it.
void Talking(const SFrame& f)
{
    EXPECT_TRUE(MessageWindowShown(f)) << "the message window";
    EXPECT_GT(TextPixels(f), 100) << "its text";
}
void NotTalking(const SFrame& f)
{
    EXPECT_FALSE(MessageWindowShown(f)) << "the message window is closed";
    EXPECT_LT(TextPixels(f), 20);
}

std::vector<SLeg> HallRoad()
{
    const float fGuide = HallStationX(EHallStation::Guide);
    const float fBoard = HallSpotX(EHallSpot::Board);
    std::vector<SLeg> legs = NewGameLegs();
    AddLegs(&legs, IntoHallLegs());
    AddLegs(&legs, {
        {"the host's question and her menu of the parts' lines, left with the cancel key",
         {"key Return", "wait 30", "capture menu", "key Escape", "wait 30", "capture cancelled"},
         {},
         {{"menu",
           [](const SFrame& f) {
               Talking(f);
               EXPECT_GT(MenuLetters(f), 60) << "the menu's lines";
           }},
          {"cancelled", NotTalking}}},
        {"the lottery: its talk, then the prize, kept as a game's result would be, and the autosave",
         Concat({HallHostLine("lottery"), {"wait 40", "capture lottery", "key Return", "wait 40", "capture prized"}}),
         {},
         {{"lottery",
           [](const SFrame& f) {
               Talking(f);
               EXPECT_LT(MenuLetters(f), 10) << "the menu is closed";
           }},
          {"prized", NotTalking}}},
        {"the guide at his station: a talk of two pages",
         Concat({HallWalk(0, fGuide),
                 {"key Return", "wait 40", "capture guide", "key Return", "wait 40", "key Return", "wait 30"}}),
         {},
         {{"guide", Talking}}},
        {"the notice board on the back wall",
         Concat({HallToSpot(EHallSpot::Board, fGuide), {"key Return", "wait 40", "capture board", "key Return", "wait 30"},
                 HallFromSpot(EHallSpot::Board)}),
         {},
         {{"board",
           [](const SFrame& f) {
               Talking(f);
               EXPECT_EQ(f.Count(0, 0, 640, 300, Pond), 0) << "the view turned to the board, away from the pond";
           }}}},
        {"out through the front wall to the opening room, beside its door",
         Concat({HallWalk(fBoard, 0),
                 {"down Down", "wait 30", "up Down", "waitlog Entry( File[2103bc], EntryNo[101])", "waitlog FirstDraw OK",
                  "wait 60", "capture back"}}),
         {"Entry( File[2103bc], EntryNo[101])"},
         {{"back",
           [](const SFrame& f) {
               EXPECT_GT(f.Count(0, 200, 640, 330, Floor), 20000) << "the village floor";
               EXPECT_EQ(f.Count(0, 0, 640, 480, HallFloor), 0);
           }}}},
        {"into the hall again: no second gift",
         {"down Right", "wait 20", "up Right", "down Down", "wait 20", "up Down", "waitlog Entry( File[210002]",
          "waitlog FirstDraw OK", "wait 60", "capture again"},
         {},
         {{"again", [](const SFrame& f) { EXPECT_GT(f.Count(0, 200, 640, 330, HallFloor), 50000); }}}},
    });
    return legs;
}

TEST(Road, HallHostLotteryGuideBoardAndTheWayBack)
{
    SRoadRun run;
    ASSERT_NO_FATAL_FAILURE(WalkRoad("hall", HallRoad(), 180.0, &run));
    const std::vector<SSave> saves = AutoSaves(run);
    ASSERT_FALSE(saves.empty());
    // The arrival's autosave holds the gift and the flag that gives it once;
    // the lottery's its prize and the result word kept in the work value.
    bool bArrived = false, bLottery = false;
    for (const SSave& s : saves) {
        bArrived = bArrived || (s.ItemCount(kStaff) == 2 && s.Flag(sample::kHallGiftFlag) && s.ItemCount(kClothes) == 0);
        bLottery = bLottery || (s.ItemCount(kClothes) == 1 && s.Work(sample::HallResultWork(0)) == 1);
    }
    EXPECT_TRUE(bArrived) << "no autosave of the first arrival with its gift";
    EXPECT_TRUE(bLottery) << "no autosave of the lottery with its result";
    EXPECT_EQ(saves.back().ItemCount(kStaff), 2) << "the gift only once";
    EXPECT_EQ(saves.back().ItemCount(kClothes), 1);
}

// The device lost in the field: released and rebuilt, the field draws the
// same standing scene again, a message window shown across the loss comes
// back with its text, and the party walks on.
TEST(Road, ADeviceLostInTheFieldIsRebuilt)
{
    std::vector<SLeg> legs = NewGameLegs();
    AddLegs(&legs, {
        {"the field standing, lost, rebuilt",
         {"wait 90", "capture standing", "devicelost", "wait 3", "capture rebuilt"},
         {"D3DERR_DEVICELOST", "D3DERR_DEVICENOTRESET", "Rebuild Start", "RebulidDirect3DDeivce : ReleaseOK"},
         {{"rebuilt",
           [](const SFrame& f) {
               EXPECT_GT(f.Count(0, 240, 640, 330, Floor), 20000) << "the floor";
               EXPECT_GT(f.Count(260, 100, 380, 220, LeaderBack), 10000) << "the leader from behind";
               EXPECT_GT(f.Count(250, 50, 390, 100, NpcFacing), 2000) << "the NPC behind the leader";
           }}}},
        {"a talk across a second loss",
         {"key Return", "wait 30", "capture talking", "devicelost", "wait 3", "capture talkrebuilt", "key Return",
          "wait 30", "key Return", "wait 30"},
         {},
         {{"talking", Talking}, {"talkrebuilt", Talking}}},
        {"the party walks on",
         {"key Right 8", "wait 10", "capture walked"},
         {},
         {{"walked", [](const SFrame& f) { EXPECT_GT(f.Count(0, 0, 640, 480, LeaderRight), 5000); }}}},
    });
    SRoadRun run;
    ASSERT_NO_FATAL_FAILURE(WalkRoad("device_lost", legs, 120.0, &run));
    EXPECT_LT(MeanDifference(run.frames["rebuilt"], run.frames["standing"]), 2.0) << "the same scene after the rebuild";
    EXPECT_LT(MeanDifference(run.frames["talkrebuilt"], run.frames["talking"]), 4.0) << "the same talk after it";
    int nRebuilds = 0;
    for (const std::string& l : run.lines)
        nRebuilds += l.find("Rebuild Start") != std::string::npos;
    EXPECT_EQ(nRebuilds, 2);
}

}  // namespace
