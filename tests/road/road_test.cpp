// The road a player walks first, on the generated sample program folder,
// through the real program of this build: offscreen video, dummy audio, a
// temporary user folder, an input script on the fixed-step clock. Each leg
// of the road adds its script lines, the log lines it must reach and the
// checks of the frames it captures; the road is one run of the program.
// A leg the program cannot walk yet is left out of the table.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/image_reader.h"

namespace {

namespace fs = std::filesystem;

struct SFrame {
    vrn_d3dx::Image image;
    int R(int x, int y) const { return static_cast<int>((At(x, y) >> 16) & 0xFF); }
    int G(int x, int y) const { return static_cast<int>((At(x, y) >> 8) & 0xFF); }
    int B(int x, int y) const { return static_cast<int>(At(x, y) & 0xFF); }
    DWORD At(int x, int y) const { return image.argb[static_cast<size_t>(y) * image.width + static_cast<size_t>(x)]; }
    // Pixels of the rectangle (x0, y0)-(x1, y1) whose every channel is at least nLevel.
    int Light(int x0, int y0, int x1, int y1, int nLevel = 200) const
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += R(x, y) >= nLevel && G(x, y) >= nLevel && B(x, y) >= nLevel;
        return n;
    }
    bool Uniform() const
    {
        for (DWORD c : image.argb)
            if ((c & 0xFFFFFF) != (image.argb[0] & 0xFFFFFF))
                return false;
        return true;
    }
};

struct SLeg {
    const char* pszName;
    // Script lines; "capture NAME" writes NAME.png of the frame after it.
    std::vector<std::string> script;
    // Log lines the program must have written by the end of the leg.
    std::vector<std::string> log;
    // Checks of the captured frames, by capture name.
    std::vector<std::pair<std::string, std::function<void(const SFrame&)>>> frames;
    // Files the program must have written into the user folder.
    std::vector<std::string> written = {};
};

// The legs, in the order the player walks them. Points are on the 640 x 480
// screen; the title's four buttons stand at x 520, y 314 to 416.
std::vector<SLeg> Road()
{
    return {
        {"start-up and the logo movie",
         {"waitlog MovieStart 2", "wait 15", "capture logo"},
         {"LoadResources : Success!", "PlayBgm(184, 0)"},
         {{"logo",
           [](const SFrame& f) {
               EXPECT_FALSE(f.Uniform());
               // Letterboxed: black above y = 80, the picture below it.
               EXPECT_EQ(f.Light(0, 0, 640, 70, 16), 0);
               EXPECT_GT(f.B(320, 380), f.R(320, 380));
               // The white "LOGO" in the middle.
               EXPECT_GT(f.Light(200, 170, 440, 240), 300);
           }}}},
        {"the title after its intro",
         {"waitlog PlayBgm(200", "wait 150", "capture title"},
         {"MovieEnd() MOVIE_STATE_SLEEP", "PlayBgm(200, 0)"},
         {{"title",
           [](const SFrame& f) {
               EXPECT_FALSE(f.Uniform());
               // The blue title picture behind everything.
               EXPECT_GT(f.B(20, 20), f.R(20, 20) + 20);
               // The logo's gold edge and its white lettering.
               EXPECT_GT(f.R(266, 100), 180);
               EXPECT_LT(f.B(266, 100), 140);
               EXPECT_GT(f.Light(300, 50, 600, 100), 200);
               // Four labelled buttons.
               for (int y : {314, 348, 382, 416})
                   EXPECT_GT(f.Light(460, y - 12, 580, y + 12), 40) << "button at y " << y;
           }}}},
        {"a new game: both carry-over offers find nothing",
         {"click left 520 314", "waitlog Main loop start", "wait 30"},
         {"GameClearSaveData is not found", "SecondChapterSaveData is not found", "Main loop start"},
         {}},
        {"the opening scene: its place-name window and the autosave",
         {"capture opening"},
         {"Entry( File[2103bc], EntryNo[100])", "CScript:Entry() Success!", "LoadChrChip:file[270000] base[0]"},
         {{"opening",
           [](const SFrame& f) {
               EXPECT_FALSE(f.Uniform());
               // The place name in white on the window at the top middle.
               EXPECT_GT(f.Light(260, 70, 380, 100), 60);
               EXPECT_GT(f.B(300, 105), f.R(300, 105)) << "the window's blue frame";
           }}},
         {"Auto0.sav"}},
    };
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Whether a file of that name was written somewhere under the folder.
bool WrittenUnder(const fs::path& folder, const std::string& name)
{
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file() && e.path().filename() == name && e.file_size() > 0)
            return true;
    return false;
}

// Log lines that report a load failure.
bool IsLoadFailure(const std::string& line)
{
    for (const char* p : {"is not found", "Failed", "failed", "Err", "not BZ DATA", "が読めない", "is not loaded"})
        if (line.find(p) != std::string::npos)
            return true;
    return false;
}

TEST(Road, FromStartUpThroughTheTitleToANewGame)
{
    const char* work = std::getenv("VRN_TEST_WORK");
    const fs::path dir = fs::absolute(fs::path(work ? work : ".") / "road");
    fs::remove_all(dir);
    fs::create_directories(dir / "home");
    fs::permissions(dir / "home", fs::perms::owner_all);

    const std::vector<SLeg> legs = Road();
    std::string script = "timeout 3000\n";
    for (const SLeg& leg : legs) {
        script += "# " + std::string(leg.pszName) + "\n";
        for (const std::string& line : leg.script)
            script += (line.rfind("capture ", 0) == 0 ? line + ".png" : line) + "\n";
    }
    script += "quit\n";
    std::ofstream(dir / "road.txt") << script;

    const std::string home = (dir / "home").string();
    const std::string cmd = "cd " + dir.string() + " && HOME=" + home + " XDG_DATA_HOME=" + home +
                            " XDG_CONFIG_HOME=" + home + " XDG_RUNTIME_DIR=" + home +
                            " ASAN_OPTIONS= SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy VRN_INPUT_SCRIPT=" +
                            (dir / "road.txt").string() + " timeout 240 " VRN_WIN3_PATH " " VRN_SAMPLE_DATA_DIR
                            " /WINDOW_MODE /LOG 2>&1";
    auto Now = [] {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
    };
    const double start = Now();
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    std::array<char, 256> buf;
    while (fgets(buf.data(), buf.size(), p))
        out += buf.data();
    const int status = pclose(p);
    const double seconds = Now() - start;

    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    EXPECT_EQ(out.find("input script:"), std::string::npos) << out;
    EXPECT_EQ(out.find("ERROR: AddressSanitizer"), std::string::npos) << out;
    EXPECT_EQ(out.find("runtime error"), std::string::npos) << out;
    EXPECT_LT(seconds, 180.0) << "the road took too long";

    // The log's lines (Shift-JIS, as this program's literals).
    std::vector<std::string> lines;
    {
        std::istringstream in(ReadFile((dir / "VRN_WIN.LOG").string()));
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
        }
    }
    ASSERT_FALSE(lines.empty()) << "no log written";
    auto Logged = [&lines](const std::string& text) {
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    };
    for (const SLeg& leg : legs) {
        SCOPED_TRACE(leg.pszName);
        for (const std::string& text : leg.log)
            EXPECT_TRUE(Logged(text)) << "no log line with \"" << text << "\"";
        for (const std::string& name : leg.written)
            EXPECT_TRUE(WrittenUnder(dir / "home", name)) << name << " not written";
        for (const auto& [name, check] : leg.frames) {
            SCOPED_TRACE(name);
            const std::string png = ReadFile((dir / (name + ".png")).string());
            SFrame frame;
            std::string error;
            ASSERT_TRUE(vrn_d3dx::DecodeImage(reinterpret_cast<const BYTE*>(png.data()), png.size(), &frame.image,
                                              &error))
                << error;
            ASSERT_EQ(frame.image.width, 640u);
            ASSERT_EQ(frame.image.height, 480u);
            check(frame);
        }
    }

    // Load failures only of what the sample leaves out on purpose.
    std::vector<std::string> allowed;
    {
        std::istringstream in(ReadFile(VRN_SAMPLE_DATA_DIR "/left_out.txt"));
        for (std::string line; std::getline(in, line);)
            if (!line.empty())
                allowed.push_back(line);
    }
    ASSERT_FALSE(allowed.empty());
    // The carry-over offers of a new game find nothing on an empty user folder.
    allowed.push_back("GameClearSaveData is not found");
    allowed.push_back("SecondChapterSaveData is not found");
    // A first start has no settings file yet and takes the default mode.
    allowed.push_back("Setting from config data is Failed!");
    for (const std::string& line : lines) {
        if (!IsLoadFailure(line))
            continue;
        bool bAllowed = false;
        for (const std::string& a : allowed)
            bAllowed = bAllowed || line.find(a) != std::string::npos;
        EXPECT_TRUE(bAllowed) << "load failure: " << line;
    }
}

}  // namespace
