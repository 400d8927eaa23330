// The real program at the screen sizes a player picks in the settings, on
// the generated sample folder: the window opens at the size chosen (or the
// desktop at full screen, the picture letterboxed), and a click at the
// title's "load" button, where it is drawn, opens the load screen. The
// input script's points are on the 640 x 480 screen; the window must show
// the size the row names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "platform/image_reader.h"
#include "testkit/program_run.h"

namespace {

namespace fs = std::filesystem;

struct SWindowRow {
    const char* pszName;
    int nWidth, nHeight;       // the screen size chosen in the settings
    bool bWindowed;
    bool bMouseByMessages;     // the pointer through the window messages, not DirectInput
    const char* pszDesktop;    // the headless desktop's size; "" = the driver's 1024 x 768
    std::vector<std::string> before;  // script lines after the title is in
    int nShownW, nShownH;      // what the window shows
    bool bOneFrameClick;       // press and release inside one frame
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

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_P(WindowSizes, AClickWhereTheLoadButtonIsDrawnOpensTheLoadScreen)
{
    const SWindowRow& row = GetParam();
    const char* work = std::getenv("VRN_TEST_WORK");
    const fs::path dir = fs::absolute(fs::path(work ? work : ".") / "window_sizes" / row.pszName);
    fs::remove_all(dir);
    const fs::path settings = dir / "home" / "TARSIL" / "VR_KAZE3";
    fs::create_directories(settings);
    std::ofstream(settings / "vrn_win3.ini", std::ios::binary)
        << "[Video]\r\nAdapter=0\r\nDevice=0\r\nScreenWidth=" << row.nWidth << "\r\nScreenHeight=" << row.nHeight
        << "\r\nScreenBitCount=32\r\nDeviceID=0\r\nWindowMode=" << (row.bWindowed ? 1 : 0)
        << "\r\n[Control]\r\nMouseUseDI=" << (row.bMouseByMessages ? 0 : 1) << "\r\n";

    std::string script = "timeout 3000\nwaitlog MovieStart 2\nwait 15\nwaitlog PlayBgm(200\nwait 150\n";
    for (const std::string& line : row.before)
        script += line + "\n";
    script += "window " + std::to_string(row.nShownW) + " " + std::to_string(row.nShownH) + "\n";
    // The title's second button, "load", at (520, 348) of the 640 x 480 screen.
    script += row.bOneFrameClick ? "move 520 348\nwait 2\npress left\nrelease left\n" : "click left 520 348\n";
    script += "wait 60\ncapture load.png\nquit\n";
    std::ofstream(dir / "script.txt") << script;

    int nExit = -1;
    const std::string out = testkit::RunCommand(
        "cd " + dir.string() + " && " + testkit::HeadlessEnvironment((dir / "home").string()) +
            "VRN_DESKTOP_SIZE=" + row.pszDesktop + " VRN_INPUT_SCRIPT=" + (dir / "script.txt").string() +
            " timeout 300 " VRN_WIN3_PATH " " VRN_SAMPLE_DATA_DIR " /LOG",
        &nExit);
    EXPECT_EQ(nExit, 0) << out;
    EXPECT_EQ(out.find("input script:"), std::string::npos) << out;
    EXPECT_FALSE(testkit::HasSanitizerReport(out)) << out;

    const std::string png = ReadAll(dir / "load.png");
    vrn_d3dx::Image image;
    std::string error;
    ASSERT_TRUE(vrn_d3dx::DecodeImage(reinterpret_cast<const BYTE*>(png.data()), png.size(), &image, &error)) << error;
    ASSERT_EQ(image.width, static_cast<UINT>(row.nWidth)) << "the screen size of the settings";
    ASSERT_EQ(image.height, static_cast<UINT>(row.nHeight));
    // The load screen's list of slots: light lettering and frames over the
    // right half (some 15000 pixels at 640 x 480; the title's buttons there
    // make under 3000).
    const int sx = row.nWidth, sy = row.nHeight;
    long long light = 0;
    for (int y = 130 * sy / 480; y < 450 * sy / 480; ++y)
        for (int x = 330 * sx / 640; x < 600 * sx / 640; ++x) {
            const DWORD c = image.argb[static_cast<size_t>(y) * image.width + static_cast<size_t>(x)];
            light += ((c >> 16) & 0xFF) >= 160 && ((c >> 8) & 0xFF) >= 160 && (c & 0xFF) >= 160;
        }
    EXPECT_GT(light * 640 * 480 / (static_cast<long long>(sx) * sy), 8000) << "the load screen";
}

INSTANTIATE_TEST_SUITE_P(Road, WindowSizes, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<SWindowRow>& info) { return info.param.pszName; });

}  // namespace
