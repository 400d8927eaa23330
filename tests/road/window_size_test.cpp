// The real program at the screen sizes a player picks in the settings: the
// window opens at the size chosen (full screen: the desktop, the picture
// letterboxed), and a click at the title's "load" button, where it is
// drawn, opens the load screen. The input script's points are on the
// 640 x 480 screen; the window must show the size the row names.
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "road/road_run.h"

namespace road {
namespace {

struct SWindowRow {
    const char* pszName;
    int nWidth, nHeight;              // the screen size chosen in the settings
    bool bWindowed;
    bool bMouseByMessages;            // the pointer through the window messages, not DirectInput
    const char* pszDesktop;           // the headless desktop; "" = the driver's 1024 x 768
    std::vector<std::string> before;  // script lines once the title is in
    int nShownW, nShownH;             // what the window shows
    bool bOneFrameClick;              // press and release inside one frame
};

const SWindowRow kRows[] = {
    {"Window640x480", 640, 480, true, false, "", {}, 640, 480, false},
    {"Window640x480ClickInsideOneFrame", 640, 480, true, false, "", {}, 640, 480, true},
    {"Window800x600ClickInsideOneFrameThroughWindowMessages", 800, 600, true, true, "", {}, 800, 600, true},
    {"Window1280x960", 1280, 960, true, false, "1600x1200", {}, 1280, 960, false},
    // Bars of 100 pixels left and right, the picture at 1.25 times.
    {"Window640x480ResizedTo1000x600", 640, 480, true, false, "", {"resize 1000 600", "wait 2"}, 1000, 600, false},
    // Bars of 32 pixels above and below, the picture at 1.6 times.
    {"FullScreen800x600Letterboxed", 800, 600, false, false, "1280x1024", {}, 1280, 1024, false},
};

void PrintTo(const SWindowRow& row, std::ostream* os) { *os << row.pszName; }

class WindowSizes : public ::testing::TestWithParam<SWindowRow> {};

TEST_P(WindowSizes, AClickWhereTheLoadButtonIsDrawnOpensTheLoadScreen)
{
    const SWindowRow& row = GetParam();
    SRoadStart start;
    std::ostringstream ini;
    ini << "[Video]\r\nAdapter=0\r\nDevice=0\r\nScreenWidth=" << row.nWidth << "\r\nScreenHeight=" << row.nHeight
        << "\r\nScreenBitCount=32\r\nDeviceID=0\r\nWindowMode=" << (row.bWindowed ? 1 : 0)
        << "\r\n[Control]\r\nMouseUseDI=" << (row.bMouseByMessages ? 0 : 1) << "\r\n";
    start.settings = ini.str();
    start.desktop = row.pszDesktop;
    start.bWindowMode = row.bWindowed;
    start.nWidth = row.nWidth;
    start.nHeight = row.nHeight;

    std::vector<std::string> click = row.before;
    click.push_back("window " + std::to_string(row.nShownW) + " " + std::to_string(row.nShownH));
    // The title's second button, "load", at (520, 348) of the 640 x 480 screen.
    if (row.bOneFrameClick)
        click.insert(click.end(), {"move 520 348", "wait 2", "press left", "release left"});
    else
        click.push_back("click left 520 348");
    click.insert(click.end(), {"wait 60", "capture load"});
    const int w = row.nWidth, h = row.nHeight;
    const std::vector<SLeg> legs = {
        {"start-up and the title", {"waitlog MovieStart 2", "wait 15", "waitlog PlayBgm(200", "wait 150"}, {}, {}},
        {"a click at the load button",
         click,
         {},
         {{"load",
           [w, h](const SFrame& f) {
               // The load screen's list of slots: light lettering and frames
               // over the right half (some 15000 pixels at 640 x 480; the
               // title's buttons there make under 3000).
               const long long n = f.Light(330 * w / 640, 130 * h / 480, 600 * w / 640, 450 * h / 480, 160);
               EXPECT_GT(n * 640 * 480 / (static_cast<long long>(w) * h), 8000) << "the load screen";
           }}}},
    };
    SRoadRun run;
    WalkRoad(std::string("window_sizes/") + row.pszName, legs, 240, &run, start);
}

INSTANTIATE_TEST_SUITE_P(Road, WindowSizes, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<SWindowRow>& info) { return info.param.pszName; });

}  // namespace
}  // namespace road
