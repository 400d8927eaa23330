// The dice board game through the hall's host: the select with its four
// portraits at their cells, the title picture, a play frame (the board's
// squares, the piece with its shadow, the command and face panels), the
// same frame after a device loss, the map view, and a give-up back to the
// hall with 255 in the autosave's result work value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "road/road_run.h"

namespace {

using namespace road;

constexpr int kResultWork = sample::HallResultWork(25);

// The sample's portraits of the offered characters (14, 3, 0, 15) as the
// 4-bit sheet stores their colours.
bool Near(int r, int g, int b, int r0, int g0, int b0) { return std::abs(r - r0) < 24 && std::abs(g - g0) < 24 && std::abs(b - b0) < 24; }

void SelectShown(const SFrame& f)
{
    const int colour[4][3] = {{0xEE, 0xAA, 0x44}, {0x44, 0x88, 0xEE}, {0x66, 0xCC, 0x66}, {0xCC, 0x66, 0xCC}};
    for (int i = 0; i < 4; ++i) {
        const int cx = 240 + 64 * i, cy = 350;
        const int* c = colour[i];
        EXPECT_GT(f.Count(cx - 38, cy - 51, cx + 38, cy + 51,
                          [c](int r, int g, int b) { return Near(r, g, b, c[0], c[1], c[2]); }),
                  1500)
            << "the portrait of cell " << i;
    }
    // The caption and status windows stand above the grid.
    EXPECT_GT(f.Light(100, 100, 620, 240, 150), 300) << "the windows' text";
}

void TitleShown(const SFrame& f)
{
    // The name in yellow over the blue gradient, the squares' row below.
    EXPECT_GT(f.Count(100, 120, 540, 200, [](int r, int g, int b) { return r > 200 && g > 200 && b < 190; }), 800)
        << "the title";
    EXPECT_GT(f.Count(0, 0, 640, 100, [](int r, int g, int b) { return b > r + 20 && b > 0x30; }), 20000)
        << "the gradient";
}

// A plain square: the sheet's white disc in the board's grey.
bool Square(int r, int g, int b) { return Near(r, g, b, 0x90, 0x90, 0x90); }
bool PanelBack(int r, int g, int b) { return Near(r, g, b, 0x33, 0x44, 0x66); }
bool FaceSkin(int r, int g, int b) { return Near(r, g, b, 0xF0, 0xD0, 0xB0); }

void PlayShown(const SFrame& f)
{
    EXPECT_GT(f.Count(0, 0, 640, 480, Square), 1500) << "the squares";
    // The piece stands in the middle of the view.
    EXPECT_GT(f.Count(260, 110, 380, 300, [](int r, int g, int b) { return r > 100 && g < 100 && b < 60; }), 5000)
        << "the piece";
    EXPECT_GT(f.Count(450, 100, 640, 330, PanelBack), 4000) << "the command panel";
    EXPECT_GT(f.Count(0, 380, 120, 480, FaceSkin), 300) << "the face";
}

void MapShown(const SFrame& f)
{
    EXPECT_GT(f.Count(120, 40, 520, 440, [](int r, int g, int b) { return Near(r, g, b, 0x30, 0x50, 0x30); }), 50000)
        << "the map picture";
}

void InTheHall(const SFrame& f) { EXPECT_GT(f.Count(0, 200, 640, 330, HallFloor), 50000) << "the hall's floor"; }

TEST(Road, DiceBoardThroughTheHallsHost)
{
    std::vector<SLeg> legs = NewGameLegs();
    AddLegs(&legs, IntoHallLegs());
    AddLegs(&legs, {
        {"the select's portraits",
         Concat({HallHostLine("dice"), {"waitlog MiniGame07: every character", "move 620 20", "wait 60", "capture select"}}),
         {},
         {{"select", SelectShown}}},
        {"character 14 taken, the title",
         Concat({Keys({"Right", "Return", "Up", "Return"}, 30), {"wait 150", "capture title"}}),
         {},
         {{"title", TitleShown}}},
        {"started: a play frame and the same after a device loss",
         {"key Return", "wait 250", "capture play", "devicelost", "wait 3", "capture play2"},
         {"Rebuild Start"},
         {{"play", PlayShown}, {"play2", PlayShown}}},
        {"the map view and back",
         Concat({Keys({"Down", "Return"}, 20), {"wait 90", "capture map", "key Escape", "wait 90"}}),
         {},
         {{"map", MapShown}}},
        {"given up: back to the hall",
         Concat({Keys({"Up", "Return"}, 30), Keys({"Up", "Return"}, 30), Keys({"Return"}, 30),
                 {"wait 200", "capture back"}}),
         {},
         {{"back", InTheHall}}},
    });
    SRoadRun run;
    ASSERT_NO_FATAL_FAILURE(WalkRoad("dice", legs, 400.0, &run));
    EXPECT_LT(MeanDifference(run.frames.at("play"), run.frames.at("play2")), 3.0) << "the frame after the loss";
    // The game's autosave keeps the result; the hall's arrival saves again.
    std::vector<int> results;
    for (const SSave& s : AutoSaves(run))
        results.push_back(s.Work(kResultWork));
    ASSERT_GE(results.size(), 2u);
    EXPECT_EQ(results[results.size() - 2], 255);
}

}  // namespace
