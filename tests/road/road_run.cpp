/*
 * Turns a list of legs into one input script, runs the real program on it in a fresh folder, and
 * checks what the run left behind. WalkRoad does this in order: it prepares the folder, writes the
 * script, starts the program and waits for it, then reads the log, the written files and the
 * captured frames into SRoadRun. The pixel counters and colour tests judge those frames, and the
 * save readers pick values out of the autosaves by their offsets in SGameState. The builders at
 * the end only produce script lines, so nothing they describe happens until WalkRoad runs.
 */
#include "road/road_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "core/game_state_types.h"
#include "testkit/program_run.h"

namespace road {

namespace fs = std::filesystem;

// Binary mode keeps PNG bytes and save sizes exact. A file that cannot be opened gives an empty
// string, the same as an empty file.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

namespace {

// The size of the file of that name written somewhere under the folder,
// 0 when there is none.
uintmax_t WrittenSize(const fs::path& folder, const std::string& name)
{
    // The first match ends the search. An empty file returns 0 too, so the caller cannot tell it
    // from a missing one.
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file() && e.path().filename() == name)
            return e.file_size();
    return 0;
}

// Log lines that report a load failure.
bool IsLoadFailure(const std::string& line)
{
    // The search is case-sensitive, hence both spellings of "failed". "Err" catches "Error" but
    // not "D3DERR_DEVICELOST", which a lost device logs in a good run.
    for (const char* p : {"is not found", "Failed", "failed", "Err", "not BZ DATA", "が読めない", "is not loaded"})
        if (line.find(p) != std::string::npos)
            return true;
    return false;
}

// Seconds on the monotonic clock, which setting the system time does not move. Only the difference
// of two calls has a meaning.
double Now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

// The walking speed of the leader on the fixed-step clock: units a frame
// a direction key is held.
constexpr float kWalkPerFrame = 0.2f;

std::vector<std::string> Hold(const char* pszKey, float fDistance)
{
    const int n = std::max(1, static_cast<int>(std::lround(std::fabs(fDistance) / kWalkPerFrame)));
    return {std::string("down ") + pszKey, "wait " + std::to_string(n), std::string("up ") + pszKey, "wait 10"};
}

}  // namespace

// ---- frames ----

int SFrame::Light(int x0, int y0, int x1, int y1, int nLevel) const
{
    // All three channels must reach the level, so white lettering counts and a strong pure blue
    // does not.
    return Count(x0, y0, x1, y1, [nLevel](int r, int g, int b) { return r >= nLevel && g >= nLevel && b >= nLevel; });
}

// x1 and y1 are exclusive: 0, 0, 640, 480 covers a whole frame of that size. Nothing is clipped
// here, so the rectangle must lie within the image.
int SFrame::Count(int x0, int y0, int x1, int y1, const std::function<bool(int r, int g, int b)>& is) const
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += is(R(x, y), G(x, y), B(x, y));
    return n;
}

// Average column of the matching pixels, rounded down, or -1 when none match, which no real column
// can be.
int SFrame::MeanX(const std::function<bool(int r, int g, int b)>& is) const
{
    long long sum = 0, n = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (is(R(x, y), G(x, y), B(x, y))) {
                sum += x;
                ++n;
            }
    return n ? static_cast<int>(sum / n) : -1;
}

// Compares each pixel with the first one, leaving out the alpha byte.
bool SFrame::Uniform() const
{
    for (DWORD c : image.argb)
        if ((c & 0xFFFFFF) != (image.argb[0] & 0xFFFFFF))
            return false;
    return true;
}

// Mean difference per colour channel, from 0 to 255. Images of different sizes, or empty ones,
// give the maximum, so a test with an upper limit fails on them. In an image of two pixels, one
// channel off by 6 gives 6 / (3 * 2) = 1.0.
double MeanDifference(const SFrame& a, const SFrame& b)
{
    if (a.image.argb.size() != b.image.argb.size() || a.image.argb.empty())
        return 255.0;
    double sum = 0;
    for (size_t i = 0; i < a.image.argb.size(); ++i)
        for (int s = 0; s < 24; s += 8)
            sum += std::abs(static_cast<int>((a.image.argb[i] >> s) & 0xFF) - static_cast<int>((b.image.argb[i] >> s) & 0xFF));
    return sum / (3.0 * static_cast<double>(a.image.argb.size()));
}

// Green must lead both other channels by more than 20. The hall's 176, 152, 120 fails because its
// red is above its green, so the two floors are never counted as each other.
bool Floor(int r, int g, int b) { return g > r + 20 && g > b + 20 && g < 200; }
bool LeaderBack(int r, int g, int b) { return b > 200 && r < 40 && g < 40; }
// Differs from LeaderBack only in green, above 200 here and below 40 there, so no pixel counts for
// both.
bool LeaderRight(int r, int g, int b) { return b > 200 && g > 200 && r < 40; }
bool NpcFacing(int r, int g, int b) { return r > 110 && g > 40 && g < 100 && b < 30; }
bool NpcTurned(int r, int g, int b) { return r > 200 && b > 200 && g < 40; }
// Each channel may be off by up to 9, so red passes from 167 to 185.
bool HallFloor(int r, int g, int b) { return std::abs(r - 176) < 10 && std::abs(g - 152) < 10 && std::abs(b - 120) < 10; }
bool NoticeBoard(int r, int g, int b) { return std::abs(r - 112) < 10 && std::abs(g - 112) < 10 && std::abs(b - 104) < 10; }
bool Pond(int r, int g, int b) { return r > 30 && r < 70 && g > 80 && g < 115 && b > 170 && b < 215; }
int TextPixels(const SFrame& f) { return f.Light(90, 330, 560, 400, 200); }
// Judged by a single pixel, which lies below the rows that TextPixels reads.
bool MessageWindowShown(const SFrame& f) { return f.B(300, 420) > f.R(300, 420); }

// ---- the run ----

bool SRoadRun::Logged(const std::string& text) const
{
    // Matches part of a line anywhere in the run. It says nothing about the order of lines or the
    // leg that caused them.
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

// The ASSERT checks return from here at once and leave pRun partly filled, so callers wrap the
// call in ASSERT_NO_FATAL_FAILURE before they use the run.
void WalkRoad(const std::string& name, const std::vector<SLeg>& legs, double dSecondsLimit, SRoadRun* pRun,
              const SRoadStart& start)
{
    const char* work = std::getenv("VRN_TEST_WORK");
    // Made absolute because the command changes into this folder before it uses the paths built
    // from it.
    const fs::path dir = fs::absolute(fs::path(work ? work : ".") / name);
    pRun->dir = dir;
    // Captures, saves and the log of an earlier run must go, or the checks below could pass on
    // them.
    fs::remove_all(dir);
    fs::create_directories(dir / "home");
    if (!start.settings.empty()) {
        fs::create_directories(dir / "home" / "TARSIL" / "VR_KAZE3");
        std::ofstream(dir / "home" / "TARSIL" / "VR_KAZE3" / "vrn_win3.ini", std::ios::binary) << start.settings;
    }
    for (const auto& [path, bytes] : start.homeFiles) {
        fs::create_directories((dir / "home" / path).parent_path());
        std::ofstream(dir / "home" / path, std::ios::binary) << bytes;
    }

    std::string script = "timeout 3000\n";
    for (const SLeg& leg : legs) {
        script += "# " + std::string(leg.pszName) + "\n";
        // Legs name captures without an extension: "capture menu" goes out as "capture menu.png".
        // Other lines pass unchanged.
        for (const std::string& line : leg.script)
            script += (line.rfind("capture ", 0) == 0 ? line + ".png" : line) + "\n";
    }
    script += "quit\n";
    std::ofstream(dir / "road.txt") << script;

    const double dStart = Now();
    int nExit = -1;
    // The shell's timeout ends a program that hangs and then exits with 124, which fails the check
    // for 0. VRN_TEST_TIME_SCALE stretches this limit and the road's own limit alike.
    const std::string out = testkit::RunCommand(
        "cd " + dir.string() + " && " + testkit::HeadlessEnvironment((dir / "home").string()) +
            "VRN_DESKTOP_SIZE=" + start.desktop + " VRN_INPUT_SCRIPT=" + (dir / "road.txt").string() +
            " timeout " + std::to_string(480 * VRN_TEST_TIME_SCALE) + " " VRN_WIN3_PATH " " VRN_SAMPLE_DATA_DIR + (start.bWindowMode ? " /WINDOW_MODE" : "") +
            " /LOG",
        &nExit);
    const double seconds = Now() - dStart;

    ASSERT_NE(nExit, -1) << out;
    EXPECT_EQ(nExit, 0) << out;
    // This text in the output fails the road even when the exit code is 0.
    EXPECT_EQ(out.find("input script:"), std::string::npos) << out;
    EXPECT_FALSE(testkit::HasSanitizerReport(out)) << out;
    EXPECT_LT(seconds, dSecondsLimit * VRN_TEST_TIME_SCALE) << "the road took too long";

    // The log's lines (Shift-JIS, as this program's literals).
    {
        std::istringstream in(ReadFile((dir / "VRN_WIN.LOG").string()));
        for (std::string line; std::getline(in, line);) {
            // getline cuts at the line feed only, so the carriage return of a Windows line ending
            // is removed here.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            pRun->lines.push_back(line);
        }
    }
    ASSERT_FALSE(pRun->lines.empty()) << "no log written";
    for (const SLeg& leg : legs) {
        SCOPED_TRACE(leg.pszName);
        for (const std::string& text : leg.log)
            EXPECT_TRUE(pRun->Logged(text)) << "no log line with \"" << text << "\"";
        for (const auto& [file, size] : leg.written) {
            const uintmax_t n = WrittenSize(dir / "home", file);
            EXPECT_GT(n, 0u) << file << " not written";
            // A size of 0 in the leg means that any size but an empty file will do.
            if (size) {
                EXPECT_EQ(n, size) << file;
            }
        }
        // Every capture of the leg, checked for content and by its check.
        for (const std::string& line : leg.script) {
            if (line.rfind("capture ", 0) != 0)
                continue;
            const std::string capture = line.substr(8);
            SCOPED_TRACE(capture);
            const std::string png = ReadFile((dir / (capture + ".png")).string());
            // Frames are kept by capture name for the whole road. Names must differ between legs,
            // since a second capture of the same name would replace the first one's file.
            SFrame& frame = pRun->frames[capture];
            std::string error;
            ASSERT_TRUE(vrn_d3dx::DecodeImage(reinterpret_cast<const BYTE*>(png.data()), png.size(), &frame.image,
                                              &error))
                << error;
            ASSERT_EQ(frame.image.width, static_cast<UINT>(start.nWidth));
            ASSERT_EQ(frame.image.height, static_cast<UINT>(start.nHeight));
            EXPECT_FALSE(frame.Uniform()) << "a frame without content";
        }
        for (const auto& [capture, check] : leg.frames) {
            SCOPED_TRACE(capture);
            // Looked up with count first, because operator[] would add an empty frame for an
            // unknown name.
            ASSERT_TRUE(pRun->frames.count(capture)) << "checked but not captured in its leg";
            check(pRun->frames[capture]);
        }
    }

    // Load failures only of what the sample leaves out on purpose.
    std::vector<std::string> allowed;
    {
        // Each line is a piece of text that excuses the log lines containing it. Empty lines are
        // dropped because an empty text is found in every line and would excuse them all.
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
    for (const std::string& line : pRun->lines) {
        if (!IsLoadFailure(line))
            continue;
        bool bAllowed = false;
        for (const std::string& a : allowed)
            bAllowed = bAllowed || line.find(a) != std::string::npos;
        EXPECT_TRUE(bAllowed) << "load failure: " << line;
    }
}

// ---- saves ----

uint32_t SSave::U32(size_t at) const
{
    // Reads four bytes, lowest first: F4 01 00 00 is 500. Bytes past the end count as 0, so a
    // short or empty save reads as zeros. The cast to unsigned char stops bytes from 80 up from
    // being sign-extended.
    uint32_t v = 0;
    for (size_t i = 0; i < 4 && at + i < bytes.size(); ++i)
        v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return v;
}

int SSave::Work(int n) const { return static_cast<int>(U32(offsetof(SGameState, m_nWork) + 4 * static_cast<size_t>(n))); }

// A slot holds the id in its low 16 bits and the count in the high 16: 0x00020003 is two of item
// 3. The first slot with the id decides.
int SSave::ItemCount(int id) const
{
    for (int i = 0; i < ITEM_SLOT_COUNT; ++i) {
        const uint32_t slot = U32(offsetof(SGameState, m_Items) + 4 * static_cast<size_t>(i));
        if ((slot & 0xFFFF) == static_cast<uint32_t>(id))
            return static_cast<int>(slot >> 16);
    }
    return 0;
}

// Flag 10 is bit 2 of byte 1. A flag beyond the end of the bytes reads as not set.
bool SSave::Flag(int n) const
{
    const size_t at = offsetof(SGameState, m_byScenarioFlags) + static_cast<size_t>(n / 8);
    return at < bytes.size() && (static_cast<unsigned char>(bytes[at]) >> (n % 8) & 1);
}

namespace {

// The autosaves of a run with their paths, oldest first.
std::vector<std::pair<fs::path, SSave>> AutoSaveFiles(const SRoadRun& run)
{
    std::vector<std::pair<fs::file_time_type, std::pair<fs::path, SSave>>> found;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(run.dir / "home")) {
        const std::string name = e.path().filename().string();
        if (!e.is_regular_file() || name.rfind("Auto", 0) != 0)
            continue;
        SSave s{name, ReadFile(e.path().string())};
        // Files of any other size are skipped, since the offsets only hold for a whole SGameState.
        if (s.bytes.size() == sizeof(SGameState))
            found.push_back({e.last_write_time(), {e.path(), std::move(s)}});
    }
    // Sorted by write time, as tests take the newest from the back. Saves with equal times keep
    // the order in which the folder was walked.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<fs::path, SSave>> saves;
    for (auto& [t, s] : found)
        saves.push_back(std::move(s));
    return saves;
}

}  // namespace

std::vector<SSave> AutoSaves(const SRoadRun& run)
{
    std::vector<SSave> saves;
    for (auto& [path, s] : AutoSaveFiles(run))
        saves.push_back(std::move(s));
    return saves;
}

// Relative to the home folder, the form in which WalkRoad takes the paths of start.homeFiles.
// Empty when the run has no autosave.
std::string NewestAutoSavePath(const SRoadRun& run)
{
    const auto saves = AutoSaveFiles(run);
    return saves.empty() ? std::string() : fs::relative(saves.back().first, run.dir / "home").string();
}

// Unlike the autosaves, the size is not checked. Without such a file the bytes stay empty and its
// values read as 0.
SSave NamedSave(const SRoadRun& run, const std::string& name)
{
    SSave save{name, {}};
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(run.dir / "home"))
        if (e.path().filename() == name)
            save.bytes = ReadFile(e.path().string());
    return save;
}

// ---- shared legs ----

std::vector<SLeg> NewGameLegs()
{
    // Entry 100 is the new game's arrival; coming back from the hall logs entry 101 of the same
    // file.
    return {{"start-up, the title and a new game",
             {"waitlog MovieStart 2", "waitlog PlayBgm(200", "wait 150", "click left 520 314",
              "waitlog Main loop start", "wait 30"},
             {"Entry( File[2103bc], EntryNo[100])", "CScript:Entry() Success!"},
             {}}};
}

std::vector<SLeg> IntoHallLegs()
{
    // Right along the arrival's line into the right wall, then down into
    // the door square in the front right corner.
    return {{"through the opening room's door into the hall",
             {"down Right", "wait 40", "up Right", "down Down", "wait 25", "up Down", "waitlog Entry( File[210002]",
              "waitlog FirstDraw OK", "wait 60", "capture hall"},
             {"Entry( File[210002], EntryNo[0])", "CScript:LoadENT [SMPL02] : Success!"},
             {{"hall",
               [](const SFrame& f) {
                   // The area has 640 * 130 = 83200 pixels, so about 60 percent must be floor,
                   // which leaves room for figures standing on it.
                   EXPECT_GT(f.Count(0, 200, 640, 330, HallFloor), 50000) << "the sandstone floor";
                   EXPECT_EQ(f.Count(0, 0, 640, 480, Floor), 0) << "no village floor";
                   EXPECT_GT(f.Count(260, 100, 380, 220, LeaderBack), 10000) << "the leader from behind";
                   EXPECT_GT(f.Count(250, 50, 390, 100, NpcFacing), 2000) << "the host beyond him";
                   EXPECT_GT(f.Count(0, 0, 320, 60, NoticeBoard), 2000) << "the notice board at the back on the left";
               }}}}};
}

// The two lists must be different vectors, as insert may not take its range from the vector it
// grows.
void AddLegs(std::vector<SLeg>* pLegs, const std::vector<SLeg>& more) { pLegs->insert(pLegs->end(), more.begin(), more.end()); }

// The wait follows each key, the last one too: {"Up", "Return"} with 12 gives "key Up", "wait 12",
// "key Return", "wait 12".
std::vector<std::string> Keys(std::initializer_list<const char*> keys, int nWait)
{
    std::vector<std::string> out;
    for (const char* k : keys) {
        out.push_back(std::string("key ") + k);
        out.push_back("wait " + std::to_string(nWait));
    }
    return out;
}

std::vector<std::string> CampSaveToSlot2()
{
    return Concat({{"key Escape", "wait 40", "move 550 20", "wait 5", "click left 550 20", "wait 30", "move 80 74",
                    "wait 5", "key Return", "wait 40"},
                   Keys({"Down", "Return"}, 30), Keys({"Escape", "Escape", "Escape"}, 30), {"wait 30"}});
}

std::vector<std::string> Concat(const std::vector<std::vector<std::string>>& parts)
{
    std::vector<std::string> all;
    for (const std::vector<std::string>& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Assumes that he stands at x0, since only the difference counts. An error in x0 carries over into
// where he stops.
std::vector<std::string> HallWalk(float x0, float x1) { return Hold(x1 < x0 ? "Left" : "Right", x1 - x0); }

std::vector<std::string> HallToSpot(EHallSpot spot, float x)
{
    // Up to 0.5 before the block's front: held longer, the block stops him.
    const float fUp = sample::HallSpotFrontZ(spot) - 0.5f - sample::kHallArrivalZ;
    // Sideways first, then up. The extra 1.0 is five more frames of the key, which the block
    // absorbs, so small errors in the distance do not matter.
    return Concat({HallWalk(x, sample::HallSpotX(spot)), Hold("Up", fUp + 1.0f)});
}

// Without the extra 1.0, as he starts where the block stopped him. He ends on the arrival's line
// but still at the spot's x, from which the next walk must start.
std::vector<std::string> HallFromSpot(EHallSpot spot)
{
    return Hold("Down", sample::HallSpotFrontZ(spot) - 0.5f - sample::kHallArrivalZ);
}

std::vector<std::string> HallHostLine(const std::string& key)
{
    // n counts all lines, blank ones included, and is the menu's length after the loop.
    int nIndex = -1, n = 0;
    std::istringstream in(ReadFile(VRN_SAMPLE_DATA_DIR "/hall_menu.txt"));
    for (std::string line; std::getline(in, line); ++n)
        if (line == key)
            nIndex = n;
    if (nIndex < 0) {
        // The failure is not fatal: the road goes on without these keys, and its later checks may
        // fail as a result.
        ADD_FAILURE() << "no host line \"" << key << "\" in hall_menu.txt";
        return {};
    }
    // The menu keeps its cursor when it opens again: pages up from wherever
    // it stands reach the top (a page is 14 lines).
    std::vector<std::string> s = {"key Return", "wait 30"};
    // One page more than the full pages in the list: 30 lines give 30 / 14 + 1 = 3 pages, enough
    // from the last line.
    for (int i = 0; i <= n / 14; ++i) {
        s.push_back("key Left");
        s.push_back("wait 4");
    }
    // The index counts from 0, so the first line needs no step and the sixth needs five.
    for (int i = 0; i < nIndex; ++i) {
        s.push_back("key Down");
        s.push_back("wait 4");
    }
    // No wait follows the choice, so callers add one to suit what the line opens.
    s.push_back("key Return");
    return s;
}

}  // namespace road
