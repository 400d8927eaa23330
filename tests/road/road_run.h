// Runs of the real program of this build on the generated sample program
// folder: offscreen video, dummy audio, a temporary user folder, an input
// script on the fixed-step clock. A run is a table of legs; each leg adds
// its script lines, the log lines it must reach and the checks of the
// frames it captures. Each road is a TEST of its own, one run of the
// program, so that the shards of test_road walk them side by side.
//
// A side road starts a new game and walks into the hall (hall.h of the
// sample data), e.g.
//   std::vector<SLeg> legs = NewGameLegs();
//   AddLegs(&legs, IntoHallLegs());
//   legs.push_back({"the shop", Concat({HallWalk(0, HallStationX(EHallStation::Shop)), {"key Return", ...}}), ...});
//   SRoadRun run;
//   ASSERT_NO_FATAL_FAILURE(WalkRoad("shop", legs, 120, &run));
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "platform/image_reader.h"
#include "sample_data/hall.h"

namespace road {

using sample::EHallSpot;
using sample::EHallStation;

struct SFrame {
    vrn_d3dx::Image image;
    int R(int x, int y) const { return static_cast<int>((At(x, y) >> 16) & 0xFF); }
    int G(int x, int y) const { return static_cast<int>((At(x, y) >> 8) & 0xFF); }
    int B(int x, int y) const { return static_cast<int>(At(x, y) & 0xFF); }
    DWORD At(int x, int y) const { return image.argb[static_cast<size_t>(y) * image.width + static_cast<size_t>(x)]; }
    // Pixels of the rectangle (x0, y0)-(x1, y1) whose every channel is at least nLevel.
    int Light(int x0, int y0, int x1, int y1, int nLevel = 200) const;
    // Pixels of the rectangle whose colour passes the test.
    int Count(int x0, int y0, int x1, int y1, const std::function<bool(int r, int g, int b)>& is) const;
    // The mean x of the pixels of the whole frame whose colour passes the
    // test, -1 when there is none.
    int MeanX(const std::function<bool(int r, int g, int b)>& is) const;
    bool Uniform() const;
};
// The mean absolute difference of two frames over every channel, 0 to 255.
double MeanDifference(const SFrame& a, const SFrame& b);

struct SLeg {
    const char* pszName;
    // Script lines; "capture NAME" writes NAME.png of the frame after it.
    std::vector<std::string> script;
    // Log lines the program must have written by the end of the run.
    std::vector<std::string> log;
    // Checks of the captured frames, by capture name (every capture is
    // checked for content).
    std::vector<std::pair<std::string, std::function<void(const SFrame&)>>> frames;
    // Files the program must have written into the user folder, with
    // their size (0: any).
    std::vector<std::pair<std::string, uintmax_t>> written = {};
};

// What a walked road leaves for checks across its legs.
struct SRoadRun {
    std::filesystem::path dir;            // captures, the log; home/ is the user folder
    std::vector<std::string> lines;       // the log's lines (Shift-JIS)
    std::map<std::string, SFrame> frames; // every capture, by name
    bool Logged(const std::string& text) const;
};

// How the program starts on a road: by default as on a first start, in a
// 640 x 480 window on the offscreen driver's desktop.
struct SRoadStart {
    std::string settings;             // vrn_win3.ini of the user folder; empty: none yet
    std::string desktop;              // the headless desktop ("1280x1024"); empty: the driver's
    bool bWindowMode = true;          // "/WINDOW_MODE" on the command line
    int nWidth = 640, nHeight = 480;  // the size of every capture (the screen size)
    // Files put into the user folder before the start: path relative to
    // it, and the bytes (e.g. a save another run wrote, changed).
    std::vector<std::pair<std::string, std::string>> homeFiles = {};
};

// Runs the program once over the legs (their script, then "quit") in the
// folder VRN_TEST_WORK/name and checks what every run must show: exit
// status 0 within the time limit, no script or sanitizer error, every
// leg's log lines, files and frame checks, every frame with content, and no
// load failure but those the sample leaves out.
void WalkRoad(const std::string& name, const std::vector<SLeg>& legs, double dSecondsLimit, SRoadRun* pRun,
              const SRoadStart& start = {});

std::string ReadFile(const std::string& path);

// The autosaves of a run (game states), oldest first.
struct SSave {
    std::string name;
    std::string bytes;
    uint32_t U32(size_t at) const;
    int Work(int n) const;         // a work value
    int ItemCount(int id) const;   // held, 0 when none
    bool Flag(int n) const;        // a scenario flag
};
std::vector<SSave> AutoSaves(const SRoadRun& run);
// The newest autosave's path relative to the user folder, empty when none.
std::string NewestAutoSavePath(const SRoadRun& run);
// The save file of that name the run wrote (empty bytes when none).
SSave NamedSave(const SRoadRun& run, const std::string& name);

constexpr uintmax_t kSaveFileSize = 167792;

// ---- the sample's colours as the field draws them ----

// The village floor, the chips of the party leader (blue seen from behind,
// cyan facing right) and the village NPC's sheet (orange facing the party,
// magenta turned to the save point).
bool Floor(int r, int g, int b);
bool LeaderBack(int r, int g, int b);
bool LeaderRight(int r, int g, int b);
bool NpcFacing(int r, int g, int b);
bool NpcTurned(int r, int g, int b);
// The hall's sandstone floor, its pond and its notice board.
bool HallFloor(int r, int g, int b);
bool Pond(int r, int g, int b);
bool NoticeBoard(int r, int g, int b);
// Light glyph pixels of the message window's text lines.
int TextPixels(const SFrame& f);
// The message window over the field (its blue frame at the bottom).
bool MessageWindowShown(const SFrame& f);

// ---- legs every side road walks ----

// Start-up, the title and a new game, up to the opening room.
std::vector<SLeg> NewGameLegs();
// From the opening room's arrival through its door into the hall, with the
// frame of the arrival ("hall").
std::vector<SLeg> IntoHallLegs();
void AddLegs(std::vector<SLeg>* pLegs, const std::vector<SLeg>& more);
std::vector<std::string> Concat(const std::vector<std::vector<std::string>>& parts);
// Keys a few frames apart, for windows that fade in between.
std::vector<std::string> Keys(std::initializer_list<const char*> keys, int nWait = 25);
// From the field: the camp opened, its data page saves to slot 2, the camp
// closed again.
std::vector<std::string> CampSaveToSlot2();

// ---- walking in the hall ----

// Along the arrival's line (z kHallArrivalZ) from x0 to x1: then the
// station at x1 is in talk reach.
std::vector<std::string> HallWalk(float x0, float x1);
// From the arrival's line at x to the spot, up until its block stops the
// party; then the spot is in reach. And back down to the line.
std::vector<std::string> HallToSpot(EHallSpot spot, float x);
std::vector<std::string> HallFromSpot(EHallSpot spot);
// At the arrival (the host in reach): talk to her and choose the line of
// that key (hall_menu.txt of the sample folder), the question typed out.
std::vector<std::string> HallHostLine(const std::string& key);

}  // namespace road
