// The shooter through the hall's host: stage 1 flown out (the result 0 in
// the work value of its autosave), with the cockpit, the sight and the HUD
// over the arena and a device lost mid-stage; stage 2, where the ships ram
// the craft: the game-over screen, a retry, the craft destroyed again and
// given up (1).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "road/road_run.h"

namespace {

using namespace road;

constexpr int kResultWork = sample::HallResultWork(17);

// The HUD's green text and bar on the arena.
bool HudGreen(int r, int g, int b) { return g > 120 && r < 90 && b < 90; }

void InTheHall(const SFrame& f) { EXPECT_GT(f.Count(0, 200, 640, 330, HallFloor), 50000) << "the hall's floor"; }

// The game-over screen's red title over the darkened scene.
void GameOverShown(const SFrame& f)
{
    EXPECT_GT(f.Count(180, 170, 460, 230, [](int r, int g, int b) { return r > 180 && g < 110 && b < 110; }), 1500)
        << "GAME OVER";
}

void InTheArena(const SFrame& f)
{
    EXPECT_LT(f.Count(0, 200, 640, 330, HallFloor), 1000) << "not the hall";
    EXPECT_GT(f.Count(0, 440, 640, 480, HudGreen), 40) << "the HUD's shield and counter";
}

TEST(Road, ShooterThroughTheHallsHost)
{
    std::vector<SLeg> legs = NewGameLegs();
    AddLegs(&legs, IntoHallLegs());
    AddLegs(&legs, {
        {"stage 1: the arena, a device lost mid-stage, flown out",
         Concat({HallHostLine("shooter"),
                 {"waitlog Entry( File[2102b2]", "wait 60", "capture arena", "devicelost", "wait 3", "capture arena2",
                  "waitlog Entry( File[210002]", "waitlog FirstDraw OK", "wait 60", "capture back1"}}),
         {"Rebuild Start"},
         {{"arena", InTheArena}, {"arena2", InTheArena}, {"back1", InTheHall}}},
        {"stage 2: rammed, retry, rammed again, given up",
         Concat({HallHostLine("shooter2"),
                 {"waitlog Entry( File[2102b2]", "wait 400", "capture over", "key Return", "wait 500",
                  "capture over2", "key Down", "wait 5", "key Return", "waitlog Entry( File[210002]", "wait 30"}}),
         {},
         {{"over", GameOverShown}, {"over2", GameOverShown}}},
    });
    SRoadRun run;
    ASSERT_NO_FATAL_FAILURE(WalkRoad("shooter", legs, 400.0, &run));
    // Each game saves before it leaves, and the hall's arrival saves again
    // (its work values cleared) after it.
    std::vector<int> results;
    for (const SSave& s : AutoSaves(run))
        results.push_back(s.Work(kResultWork));
    ASSERT_GE(results.size(), 4u);
    const size_t n = results.size();
    EXPECT_EQ(results[n - 4], 0) << "stage 1 survived";
    EXPECT_EQ(results[n - 2], 1) << "stage 2 given up";
}

}  // namespace
