/*
 * Checks start-up from the command line to the running program, at three levels. Small tests call
 * the switch parser, the data path builder and the hook registry directly. The StartupRun tests
 * run the whole start-up inside this process on a generated folder, while a recorder notes the
 * name of each step. The Executable tests launch the built program as child processes and judge it
 * by exit status, output and log. In-process runs share the program's globals, so the fixture
 * installs its recorder and menu reader first and takes them away before shutting down.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/archive.h"
#include "core/hook_table.h"
#include "core/input.h"
#include "core/mouse_cursor.h"
#include "core/settings.h"
#include "field/camera.h"
#include "game/startup.h"
#include "menu/title.h"
#include "render/device_resources.h"
#include "render/surface_effect.h"
#include "script/game_state.h"
#include "testkit/field_run.h"
#include "testkit/program_folder.h"
#include "testkit/program_run.h"
#include "testkit/real_device.h"
#include "ui/menu.h"
#include "win_base.h"

namespace {

// Filled by Record while start-up or a device rebuild runs. Steps are appended, so a test that
// runs several cases has to clear the list between them.
std::vector<std::string> g_Steps;
void Record(const char* pszStep) { g_Steps.push_back(pszStep); }

using testkit::QuitAtTheTitle;

// The empty line shows the defaults: full screen and archives on, log off, debug 0. The window
// switch is found even inside an argument, while "/DEBUGX 5" does not count as /DEBUG. The number
// is taken from the argument after the first /DEBUG, so "/DEBUG -3 /DEBUG 7" gives -3.
TEST(StartSwitches, CommandLines)
{
    struct Case {
        const char* line;
        BYTE full, log, lib;
        int debug;
    } cases[] = {
        {"", 1, 0, 1, 0},
        {"/WINDOW_MODE", 0, 0, 1, 0},
        {"x/WINDOW_MODEy", 0, 0, 1, 0},  // found inside an argument
        {"/LOG", 1, 1, 1, 0},
        {"/NOLIB", 1, 0, 0, 0},
        {"/NOLIB /LIB", 1, 0, 1, 0},  // "/LIB" is tested last and wins
        {"/LIB /NOLIB", 1, 0, 1, 0},
        {"/DEBUG 5", 1, 0, 1, 5},
        {"/DEBUG", 1, 0, 1, 0},  // nothing follows
        {"/DEBUGX 5", 1, 0, 1, 0},
        {"/DEBUG -3 /DEBUG 7", 1, 0, 1, -3},
        {"/DEBUG abc", 1, 0, 1, 0},
        {"\"/DEBUG\" \"12\"", 1, 0, 1, 12},
        {"/log /window_mode", 1, 0, 1, 0},  // case matters
    };
    for (const Case& c : cases) {
        // A new object for each row, so that a switch set by one line cannot carry over to the
        // next.
        SStartSwitches sw;
        ParseStartSwitches(c.line, &sw);
        EXPECT_EQ(sw.bFullScreen, c.full) << c.line;
        EXPECT_EQ(sw.bLogOn, c.log) << c.line;
        EXPECT_EQ(sw.bUseArchive, c.lib) << c.line;
        EXPECT_EQ(sw.nBattleDebug, c.debug) << c.line;
    }
    SStartSwitches sw;
    // A null line has to be accepted and leave the defaults in place.
    ParseStartSwitches(nullptr, &sw);
    EXPECT_EQ(sw.bFullScreen, 1);
}

// Blanks and tabs separate arguments, and runs of them give no empty ones. Quotes keep the blanks
// inside them and are dropped, so "b c" arrives as one argument of three characters.
TEST(StartSwitches, SplitsArguments)
{
    EXPECT_EQ(SplitCommandLine("  a  \"b c\"\td "), (std::vector<std::string>{"a", "b c", "d"}));
    EXPECT_TRUE(SplitCommandLine("").empty());
    EXPECT_TRUE(SplitCommandLine(nullptr).empty());
}

// The last folder of the program's path is replaced by data. Where no earlier separator is found,
// data is appended to the whole path instead, as with a bare drive. Each result ends in a
// separator, so a file name can follow it directly.
TEST(DataPath, SiblingDataFolder)
{
    struct Case {
        const char* program;
        const char* data;
    } cases[] = {
        {"C:\\Games\\Game\\", "C:\\Games\\data\\"},
        {"\\home\\u\\game\\", "\\home\\u\\data\\"},
        {"C:\\", "C:\\data\\"},           // no separator before the last: used whole
        {"\\a\\", "\\a\\data\\"},  // too short to search
        {"", "data\\"},
    };
    for (const Case& c : cases) {
        char sz[DATA_DIR_SIZE];
        MakeDataDir(c.program, sz, sizeof(sz));
        EXPECT_STREQ(sz, c.data) << c.program;
    }
    // Too long for the buffer: empty, not cut.
    const std::string longDir = "\\" + std::string(300, 'x') + "\\g\\";
    // The buffer starts with other text, so an empty result proves that the call cleared it and
    // did not just return. The path passed in is 304 characters long.
    char sz[DATA_DIR_SIZE] = "old";
    MakeDataDir(longDir.c_str(), sz, sizeof(sz));
    EXPECT_STREQ(sz, "");
}

// The whole start-up on a generated program folder, headless.
class StartupRun : public ::testing::Test {
protected:
    // The home variables are set before anything runs, because the settings are saved below them
    // and SettingsWritten looks there. The menu reader quits at the title, which is what lets
    // RunGame return with no player present.
    void SetUp() override
    {
        testkit::PrepareRealDevice();
        m_folder = testkit::MakeGameFolder();
        const std::string home = m_folder + "/home";
        std::filesystem::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        g_Steps.clear();
        SetStartupRecorder(Record);
        InstallGameHooks();
        SetMenuInputReader(QuitAtTheTitle);
    }
    // The recorder goes before ShutdownApp, so shutting down adds no steps. The program folder
    // variable and the folder remembered from it are dropped together, or the next test would
    // still find this test's folder.
    void TearDown() override
    {
        SetMenuInputReader(nullptr);
        SetStartupRecorder(nullptr);
        ShutdownApp();
        unsetenv("VRN_GAME_DIR");
        VrnResetProgramDir();
    }
    // Searches the whole home, so the test does not depend on which folder below it the settings
    // go to. The iterator throws when the home is missing, so the folder has to exist before the
    // call.
    bool SettingsWritten() const
    {
        for (const auto& e : std::filesystem::recursive_directory_iterator(m_folder + "/home"))
            if (e.path().filename() == "vrn_win3.ini")
                return true;
        return false;
    }
    std::string m_folder;
};

TEST_F(StartupRun, RunsEveryStepInOrderAndSavesTheSettings)
{
    testkit::WriteProgramFolder(m_folder);
    RunGame("/WINDOW_MODE");
    // The order is part of what is tested. SaveRegistry stands last, after TopLoop, so the
    // settings are written once the player has left the title.
    const std::vector<std::string> expected = {
        "ReadProductVersion", "InitDataPath", "AllocWorkMemory", "LoadRegistry", "LoadArchiveDirs",
        "CreateDirectX8", "CreateDirect3D", "InitBackBaffer", "CreateShadowMeshBuffer", "CreateWorkTextures",
        "InitViewPort", "CaptureInit", "InitDebugWindow", "CreateChrSprite", "InitGameWindow", "InitDebugWindow2",
        "InitShapeTables", "ClearState", "Sound", "CreateDirectInput", "LoadResources", "NewGameState", "PlayMovie",
        "Loading", "TopLoop", "SaveRegistry"};
    EXPECT_EQ(g_Steps, expected);
    EXPECT_FALSE(StartupFailed());
    EXPECT_EQ(g_bFullScreen, 0);
    EXPECT_TRUE(SettingsWritten());
    EXPECT_NE(g_WorkTextures[WORK_TEXTURE_MOUSE], nullptr);
    EXPECT_EQ(g_Camera.GetParam(), &g_GameState.m_CameraParam) << "a save holds the camera of a new game";
}

TEST_F(StartupRun, AFailedStepStopsStartUpWithoutSavingSettings)
{
    struct Case {
        const char* what;
        // The first list names entries to leave out, the second gives entries a size of their own.
        // A full window frame takes 256 * 256 * 2 = 131072 bytes, so that row writes 131071.
        testkit::ProgramFolderOptions options;
    } cases[] = {
        {"first window frame missing", {{0x200002}, {}}},
        {"window frame one byte short", {{}, {{0x200016, 256 * 256 * 2 - 1}}}},
        {"background missing", {{0x240001}, {}}},
        {"mouse sheet missing", {{0x200000}, {}}},
        {"small font missing", {{0x200001}, {}}},
        {"face table missing", {{0x220005}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(m_folder + "/home");
        // Files of the previous case are removed, or an entry written then could stand in for the
        // one this case leaves out.
        for (const auto& e : std::filesystem::directory_iterator(m_folder))
            if (e.path().filename() != "home")
                std::filesystem::remove(e.path());
        testkit::WriteProgramFolder(m_folder, c.options);
        g_Steps.clear();
        RunGame("/WINDOW_MODE");
        // back() on an empty vector is undefined, so the test stops here if no step was recorded.
        ASSERT_FALSE(g_Steps.empty());
        EXPECT_EQ(g_Steps.back(), "LoadResources failed");
        EXPECT_TRUE(StartupFailed());
        // The home was removed above and a failed start need not create it again, but
        // SettingsWritten can only search a folder that exists.
        std::filesystem::create_directories(m_folder + "/home");
        EXPECT_FALSE(SettingsWritten());
        // The next case starts the program again in this same process, so this start is shut down
        // first. After the last case TearDown calls ShutdownApp a second time.
        ShutdownApp();
    }
}

// RunGame has returned from the title, but nothing is shut down before TearDown, so there is still
// a device to rebuild. The same steps are expected for each value of the game flags.
TEST_F(StartupRun, ReleaseAndRebuildAroundADeviceReset)
{
    testkit::WriteProgramFolder(m_folder);
    RunGame("/WINDOW_MODE");
    ASSERT_FALSE(StartupFailed());
    for (DWORD flags : {0u, 0x40000u, 0x800000u}) {
        SCOPED_TRACE(flags);
        g_GameState.m_dwFlags = flags;
        // Drops the steps of the start-up or of the previous rebuild, so that the comparison sees
        // one rebuild alone.
        g_Steps.clear();
        ASSERT_TRUE(RebulidDirect3DDeivce(0));
        EXPECT_EQ(g_Steps, testkit::DeviceRebuildSteps());
        EXPECT_NE(g_WorkTextures[WORK_TEXTURE_MINI_FONT], nullptr);
    }
    // The game state is global and would carry the last flags into later tests.
    g_GameState.m_dwFlags = 0;
}

// A table that registers itself is walked with the others.
struct SDummyHooks {
    VRN_HOOK_TABLE(SDummyHooks);
    // The first argument is the group an entry is reported under. ListUnsetHooks joins it with the
    // registered table name and the member, as in "test: dummy.pfnUnset".
    VRN_HOOK("test", pfnSet, void());
    // An entry may span lines.
    VRN_HOOK("test", pfnUnset,
             int(int nValue, const char* pszText));
};

// A table is walked from the construction of its registration object to its destruction. The
// pointers are looked at anew on each call, so filling or clearing an entry shows in the next list
// without registering again.
TEST(GameHooks, ARegisteredTableNamesItsUnsetEntries)
{
    const auto IsListed = [](const char* pszEntry) {
        const std::vector<std::string> unset = ListUnsetHooks();
        return std::find(unset.begin(), unset.end(), pszEntry) != unset.end();
    };
    SDummyHooks dummy;
    dummy.pfnSet = [] {};
    EXPECT_FALSE(IsListed("test: dummy.pfnUnset"));
    {
        // Confined to this block so that the check after it can see the table gone while the table
        // itself still exists.
        const CHookTableRegistration registration("dummy", dummy);
        EXPECT_TRUE(IsListed("test: dummy.pfnUnset"));
        EXPECT_FALSE(IsListed("test: dummy.pfnSet"));
        dummy.pfnUnset = [](int n, const char*) { return n; };
        EXPECT_FALSE(IsListed("test: dummy.pfnUnset"));
        dummy.pfnUnset = nullptr;
        EXPECT_TRUE(IsListed("test: dummy.pfnUnset"));
    }
    EXPECT_FALSE(IsListed("test: dummy.pfnUnset")) << "the registration ended with its object";
}

// Every hook table the libraries declare is registered once, under a name
// of its own: a table nobody registered would never be checked.
TEST(GameHooks, EveryTableOfTheLibrariesIsRegistered)
{
    // The declared tables are read from the source text, because a table that was never registered
    // leaves nothing to find at run time. The variable has to name the folder that holds the
    // library folders listed below.
    const char* pszSource = std::getenv("VRN_SOURCE_DIR");
    ASSERT_NE(pszSource, nullptr);
    std::set<std::string> registered, names;
    for (const CHookTableRegistration* p = FirstHookTable(); p; p = p->m_pNext) {
        registered.insert(p->m_pszType);
        // insert reports false in second when the name is already there, which is how a duplicate
        // shows.
        EXPECT_TRUE(names.insert(p->m_pszName).second) << "two tables registered as " << p->m_pszName;
    }
    // Group 1 catches a struct whose opening brace is on the same line, group 2 the table macro at
    // the start of a line. A struct that uses the macro gives the same name both ways and enters
    // the set once. A forward declaration has no brace and is passed over.
    const std::regex declaration(R"(^\s*struct\s+(S\w*Hooks)\s*\{|^\s*VRN_HOOK_TABLE\((\w+)\))");
    std::set<std::string> declared;
    for (const char* pszDir : {"core", "render", "ui", "field", "script", "battle", "battle_script", "menu",
                               "minigame", "game"}) {
        const std::filesystem::path dir = std::filesystem::path(pszSource) / pszDir;
        if (!std::filesystem::exists(dir))
            continue;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
            const std::string ext = e.path().extension().string();
            if (ext != ".h" && ext != ".cpp")
                continue;
            std::ifstream in(e.path());
            std::string line;
            while (std::getline(in, line)) {
                // A plain text search sorts out most lines before the slower regular expression.
                // Whatever the expression can match contains one of these two texts.
                if (line.find("Hooks") == std::string::npos && line.find("VRN_HOOK_TABLE(") == std::string::npos)
                    continue;
                std::smatch m;
                if (std::regex_search(line, m, declaration))
                    declared.insert(m[1].matched ? m[1].str() : m[2].str());
            }
        }
    }
    // With a wrong source path the folders would be skipped and nothing declared, and the loop
    // below would pass without checking a single table.
    ASSERT_TRUE(declared.count("SRenderHooks")) << "no sources under " << pszSource;
    for (const std::string& type : declared)
        EXPECT_TRUE(registered.count(type)) << type << " is not registered where it is defined";
}

TEST(GameHooks, OnlyHooksOfCodeStillToComeAreUnset)
{
    // The hooks have to be installed before the list is taken, or entries that the game does fill
    // would count as unset.
    InstallGameHooks();
    InitSurfaceEffects();  // start-up's step that fills the surface effects
    // Every entry of every registered table is set, but those filled by
    // code that is not written yet: the menus and mini-games that scene
    // commands open.
    const std::vector<std::string> stillOpen = {
        "field: g_DrawHooks.pfnIsGradientOn",
        "field: g_ModelHooks.pfnGetGameFlags2",
        "field: g_ModelHooks.pfnIsMetalOn",
        "field: g_ModelHooks.pfnIsReflectionOn",
        "field: g_ModelHooks.pfnIsSphereEnvOn",
        "field: g_ZSortHooks.pfnGetClockMs",
        "field: g_ZSortHooks.pfnGetFogRange",
        "menus: g_SceneCommandHooks.pfnEditParties",
        "mini-games: g_SceneCommandHooks.pfnFishing",
        "mini-games: g_SceneCommandHooks.pfnInsectCatch",
        "mini-games: g_SceneCommandHooks.pfnQuiz",
        "mini-games: g_SceneCommandHooks.pfnFishingContest",
        "menus: s_ItemScreenHooks.pfnAreaMapByItem",
        "menus: s_ItemScreenHooks.pfnHousekiUse",
        "mini-games: s_FishRecordHooks.pfnClearFishRecords",
        "mini-games: s_ItemScreenHooks.pfnFishBookRun",
        // Filled by the battle's install in the next change.
        "battle: s_ScriptBattleHooks.pfnGetResultCode",
        "battle: s_ScriptBattleHooks.pfnGetValue",
        "battle: s_ScriptBattleHooks.pfnSetResultCode",
        "battle: s_ScriptBattleHooks.pfnSetValue",
        // Where the record keeps the caption marker is not pinned yet.
        "field: s_NameCaptionHooks.pfnGetCaptionMarker",
    };
    // Exactly these: a hook that new code fills leaves the list here too,
    // so the list shrinks to nothing as that code comes in.
    std::vector<std::string> unset = ListUnsetHooks();
    std::vector<std::string> expected = stillOpen;
    // set_difference needs both ranges in the same sorted order, so the grouping used in the list
    // above does not matter to the comparison.
    std::sort(unset.begin(), unset.end());
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> missing, extra;
    // "missing" receives entries that are unset but not listed as open, "extra" those listed
    // although they are set. Both have to be empty for the test to pass.
    std::set_difference(unset.begin(), unset.end(), expected.begin(), expected.end(), std::back_inserter(missing));
    std::set_difference(expected.begin(), expected.end(), unset.begin(), unset.end(), std::back_inserter(extra));
    for (const std::string& s : missing)
        ADD_FAILURE() << "unset: " << s;
    for (const std::string& s : extra)
        ADD_FAILURE() << "listed as open but set: " << s;
}

// The real program on program folders: each run has a home of its own
// (so no other start of the program counts) and, with a script, runs on
// the fixed-step clock and ends where the script quits.
struct SProgramRun {
    std::string folder;  // the program folder; its home is folder + "/home"
    std::string script;  // input script text, empty for none
    // Open while the child runs. Null afterwards, or if the child could not be started.
    FILE* pipe = nullptr;
    // The raw status from pclose, to be read through ExitStatus. The initial -1 does not count as
    // a normal exit, so a run that never started matches neither 0 nor 1.
    int status = -1;
    std::string out;
    // Reads the file anew on each call, and gives an empty string when there is no log.
    std::string Log() const
    {
        std::ifstream in(folder + "/home/VRN_WIN.LOG", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

// Starts every run, a few at a time, and collects their exit and output
// (a hang is cut off by the timeout and fails).
void RunPrograms(std::vector<SProgramRun>* pRuns)
{
    // Ten runs go as groups of 4, 4 and 2. A group is read to its end before the next one starts.
    constexpr size_t kAtOnce = 4;
    std::vector<SProgramRun>& runs = *pRuns;
    for (size_t first = 0; first < runs.size(); first += kAtOnce) {
        const size_t end = std::min(runs.size(), first + kAtOnce);
        for (size_t i = first; i < end; ++i) {
            SProgramRun& r = runs[i];
            const std::string home = r.folder + "/home";
            std::string env = testkit::HeadlessEnvironment(home);
            // The home folder must exist by now: the script is written into it and the command
            // below changes to it.
            if (!r.script.empty()) {
                std::ofstream(home + "/script.txt") << r.script;
                env += "VRN_INPUT_SCRIPT=" + home + "/script.txt ";
            }
            // Errors are joined to the normal output, so r.out holds messages and sanitizer
            // reports alike. On a hang timeout ends the program and exits with 124, which no test
            // expects. The paths stand unquoted in the shell command, so folder names must not
            // contain blanks.
            const std::string cmd =
                "cd " + home + " && " + env + "timeout " + std::to_string(120 * VRN_TEST_TIME_SCALE) + " " + VRN_WIN3_PATH + " " + r.folder + " /WINDOW_MODE /LOG 2>&1";
            r.pipe = popen(cmd.c_str(), "r");
        }
        for (size_t i = first; i < end; ++i) {
            SProgramRun& r = runs[i];
            if (!r.pipe)
                continue;
            std::array<char, 256> buf;
            // Children are drained one after the other. A later one that fills its pipe waits
            // there until its turn comes.
            while (fgets(buf.data(), buf.size(), r.pipe))
                r.out += buf.data();
            // pclose waits for the child to end, and the output has been read to its end before
            // that.
            r.status = pclose(r.pipe);
            r.pipe = nullptr;
        }
    }
}

void ExpectNoSanitizerReport(const std::string& out) { EXPECT_FALSE(testkit::HasSanitizerReport(out)) << out; }

int ExitStatus(const SProgramRun& r) { return WIFEXITED(r.status) ? WEXITSTATUS(r.status) : -1; }

// Removes what an earlier run left but does not create the folder; the caller creates it or copies
// into it. The current folder serves when VRN_TEST_WORK is unset.
std::string WorkFolder(const std::string& name)
{
    const char* work = std::getenv("VRN_TEST_WORK");
    const std::string folder = std::string(work ? work : ".") + "/" + name;
    std::filesystem::remove_all(folder);
    return folder;
}

// The real program on broken folders: a message naming what is missing and
// a non-zero exit.
TEST(Executable, BrokenFoldersEndWithAMessage)
{
    struct Case {
        const char* what;
        // False leaves the folder empty, so the message names the entry start-up misses first.
        bool write;
        testkit::ProgramFolderOptions options;
        // The entry's number as it appears in the output, in hexadecimal without a prefix.
        const char* message;
    } cases[] = {
        {"empty folder", false, {}, "200002"},
        {"archive entry missing", true, {{0x200000}, {}}, "200000"},
        {"entry cut short", true, {{}, {{0x200001, 1000}}}, "200001"},
    };
    std::vector<SProgramRun> runs;
    for (const Case& c : cases) {
        // The distance from the start of the array is the row number, so folders become exe_0,
        // exe_1 and so on, and runs[i] belongs to cases[i]. No script is given because these
        // starts end by themselves.
        runs.push_back({WorkFolder("exe_" + std::to_string(&c - cases))});
        std::filesystem::create_directories(runs.back().folder);
        if (c.write)
            testkit::WriteProgramFolder(runs.back().folder, c.options);
    }
    RunPrograms(&runs);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SProgramRun& r = runs[static_cast<size_t>(&c - cases)];
        EXPECT_EQ(ExitStatus(r), 1) << r.out;
        EXPECT_NE(r.out.find("start-up stopped at LoadResources"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        ExpectNoSanitizerReport(r.out);
    }
}

// The sample folder with the archives start-up needs damaged in turn, each
// as its directory and as its data file: the program ends with 1 and a
// message that names the file really at fault. Every other file damaged at
// once stops nothing: the program reaches its title.
TEST(Executable, DamagedFoldersNameTheFileAtFault)
{
    namespace fs = std::filesystem;
    using Bytes = std::vector<char>;
    // A file that is not there reads as no bytes.
    auto Read = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    auto Write = [](const fs::path& p, const Bytes& b) {
        std::ofstream(p, std::ios::binary | std::ios::trunc).write(b.data(), static_cast<std::streamsize>(b.size()));
    };
    // The archive number becomes two lower-case hexadecimal digits: 0x2a would give VRN_DT2a.DIR.
    auto Name = [](DWORD a, const char* ext) {
        char sz[16];
        std::snprintf(sz, sizeof(sz), "VRN_DT%02x.%s", static_cast<unsigned>(a), ext);
        return std::string(sz);
    };
    // Each archive start-up reads, with the first of its entries it reads.
    std::vector<std::pair<DWORD, DWORD>> archives;
    // Archives are kept in start-up's reading order, each with the entry met first, since that is
    // the entry the damage below is aimed at.
    for (const SStartupEntry& e : GetStartupEntries())
        if (std::none_of(archives.begin(), archives.end(), [&](const auto& a) { return a.first == EntryArchive(e.dwId); }))
            archives.push_back({EntryArchive(e.dwId), EntryIndex(e.dwId)});
    // Three archives with nine kinds of damage each make 27 runs, and the three runs with the
    // other files damaged bring it to 30.
    ASSERT_EQ(archives.size(), 3u);
    // A directory entry as stored: its size and offset.
    auto EntryAt = [](const Bytes& dir, DWORD i, size_t field) { return 16 + i * ARCHIVE_ENTRY_SIZE + field; };
    // EntryAt skips the 16 bytes ahead of the entries. A position past the end leaves the bytes as
    // they are here, and reads as 0 in GetDword, so short files cause no access outside the
    // buffer.
    auto PutDword = [](Bytes& b, size_t at, DWORD v) {
        if (at + 4 <= b.size())
            std::memcpy(b.data() + at, &v, 4);
    };
    auto GetDword = [](const Bytes& b, size_t at) {
        DWORD v = 0;
        if (at + 4 <= b.size())
            std::memcpy(&v, b.data() + at, 4);
        return v;
    };
    struct Damage {
        const char* what;
        bool bDir;  // the directory file, else the data file
        // Changes the file's bytes (nullopt: the file is removed).
        std::function<std::optional<Bytes>(const Bytes& file, const Bytes& dir, DWORD index)> change;
    };
    // Returning nullopt removes the file, while empty Bytes leaves a file of length zero; start-up
    // has to report both.
    const Damage damages[] = {
        {"directory missing", true, [](const Bytes&, const Bytes&, DWORD) { return std::nullopt; }},
        {"directory empty", true, [](const Bytes&, const Bytes&, DWORD) { return Bytes(); }},
        {"directory cut", true, [](const Bytes& f, const Bytes&, DWORD) { return Bytes(f.begin(), f.begin() + f.size() / 2); }},
        {"directory entry of a huge size", true,
         [&](const Bytes& f, const Bytes&, DWORD i) {
             Bytes b = f;
             // In 32 bits this size wraps round when added to an offset of 0x100 or more.
             PutDword(b, EntryAt(b, i, offsetof(SArchiveEntry, dwSize)), 0xFFFFFF00u);
             return std::optional<Bytes>(b);
         }},
        {"directory entry at a huge offset", true,
         [&](const Bytes& f, const Bytes&, DWORD i) {
             Bytes b = f;
             // Just below 2 GB, so still positive as a signed 32-bit number.
             PutDword(b, EntryAt(b, i, offsetof(SArchiveEntry, dwOffset)), 0x7FFFFF00u);
             return std::optional<Bytes>(b);
         }},
        {"data missing", false, [](const Bytes&, const Bytes&, DWORD) { return std::nullopt; }},
        {"data empty", false, [](const Bytes&, const Bytes&, DWORD) { return Bytes(); }},
        {"data cut inside the entry", false,
         [&](const Bytes& f, const Bytes& dir, DWORD i) {
             // One byte past the entry's start, so the file still holds its first byte and nothing
             // more: an entry at 4096 leaves 4097 bytes. min keeps the cut within a file that is
             // already shorter.
             const size_t at = GetDword(dir, EntryAt(dir, i, offsetof(SArchiveEntry, dwOffset))) + 1;
             return std::optional<Bytes>(Bytes(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(std::min(at, f.size()))));
         }},
        {"data of the entry flipped", false,
         [&](const Bytes& f, const Bytes& dir, DWORD i) {
             Bytes b = f;
             const size_t at = GetDword(dir, EntryAt(dir, i, offsetof(SArchiveEntry, dwOffset)));
             // Inverts the first 16 bytes of the entry. Size and offset in the directory still
             // fit, so the fault lies in the content alone.
             for (size_t k = at; k < at + 16 && k < b.size(); ++k)
                 b[k] = static_cast<char>(~b[k]);
             return std::optional<Bytes>(b);
         }},
    };
    struct Expect {
        std::string what, file, other;  // the file the message must name, and the one it must not
    };
    std::vector<SProgramRun> runs;
    std::vector<Expect> expects;
    for (const auto& [archive, index] : archives) {
        for (const Damage& d : damages) {
            const std::string folder = WorkFolder("damaged_" + std::to_string(runs.size()));
            fs::copy(VRN_SAMPLE_DATA_DIR, folder, fs::copy_options::recursive);
            const std::string file = Name(archive, d.bDir ? "DIR" : "DAT");
            // Read before the damage is done, because the changes to the data file need the
            // entry's offset from the intact directory.
            const Bytes dir = Read(fs::path(folder) / Name(archive, "DIR"));
            const std::optional<Bytes> changed = d.change(Read(fs::path(folder) / file), dir, index);
            if (changed)
                Write(fs::path(folder) / file, *changed);
            else
                fs::remove(fs::path(folder) / file);
            runs.push_back({folder});
            // Directory and data file are partners: when one is damaged, the message must name it
            // and leave the other out.
            expects.push_back({file + ": " + d.what, file, Name(archive, d.bDir ? "DAT" : "DIR")});
        }
    }
    // Everything else at once: removed, cut to half, or every fifth byte
    // flipped; the run quits from its title.
    const size_t nOthers = runs.size();
    const char* const others[] = {"removed", "cut", "flipped"};
    for (const char* how : others) {
        const std::string folder = WorkFolder(std::string("damaged_others_") + how);
        fs::copy(VRN_SAMPLE_DATA_DIR, folder, fs::copy_options::recursive);
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder)) {
            const std::string name = e.path().filename().string();
            // The files start-up reads are recognised by name and stay whole, so a failure here
            // would mean that some other file can stop the start.
            const bool bStartup = std::any_of(archives.begin(), archives.end(), [&](const auto& a) {
                return name == Name(a.first, "DIR") || name == Name(a.first, "DAT");
            });
            if (!e.is_regular_file() || bStartup)
                continue;
            Bytes b = Read(e.path());
            // This compares pointers, not text. It works because "how" is copied out of the same
            // array.
            if (how == others[0]) {
                fs::remove(e.path());
                continue;
            }
            // Cutting keeps the first half. Otherwise the bytes at 0, 5, 10 and so on are inverted
            // and the length stays the same.
            if (how == others[1])
                b.resize(b.size() / 2);
            else
                for (size_t k = 0; k < b.size(); k += 5)
                    b[k] = static_cast<char>(~b[k]);
            Write(e.path(), b);
        }
        // These runs are expected to reach the title, where nobody would end them, so they need a
        // script that quits.
        runs.push_back({folder, "wait 200\nquit\n"});
    }
    RunPrograms(&runs);
    // runs and expects were filled in step up to nOthers, so one index serves both. The runs after
    // that have no entry in expects.
    for (size_t i = 0; i < nOthers; ++i) {
        SCOPED_TRACE(expects[i].what);
        const SProgramRun& r = runs[i];
        EXPECT_EQ(ExitStatus(r), 1) << r.out;
        const size_t at = r.out.find("start-up stopped at LoadResources: ");
        ASSERT_NE(at, std::string::npos) << r.out;
        // Takes out the one line with the message, so that a file name elsewhere in the output
        // neither satisfies nor breaks the checks.
        const std::string message = r.out.substr(at, r.out.find('\n', at) - at);
        EXPECT_NE(message.find(expects[i].file), std::string::npos) << message;
        EXPECT_EQ(message.find(expects[i].other), std::string::npos) << message;
        ExpectNoSanitizerReport(r.out);
    }
    for (size_t i = nOthers; i < runs.size(); ++i) {
        SCOPED_TRACE(others[i - nOthers]);
        const SProgramRun& r = runs[i];
        EXPECT_EQ(ExitStatus(r), 0) << r.out;
        EXPECT_EQ(r.out.find("start-up stopped"), std::string::npos) << r.out;
        // The exit status alone would not show that loading was reached, so the log has to confirm
        // it.
        EXPECT_NE(r.Log().find("LoadResources : Success!"), std::string::npos);
        ExpectNoSanitizerReport(r.out);
    }
    // A failed ASSERT above returns before this point and leaves the folders in place to be looked
    // at.
    for (const SProgramRun& r : runs)
        fs::remove_all(r.folder);
}

// Two real starts on one folder: the second finds the first holding the
// program's instance lock, raises it and ends with 0; the first runs on
// (at its title) until it is told to end.
TEST(Executable, ASecondStartRaisesTheFirstAndEnds)
{
    const char* work = std::getenv("VRN_TEST_WORK");
    const std::string folder = std::string(work ? work : ".") + "/exe_two";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/home");
    testkit::WriteProgramFolder(folder);
    const std::string home = folder + "/home";
    // The runtime folder counts only when it is private.
    std::filesystem::permissions(home, std::filesystem::perms::owner_all);
    // Both starts get the same folders and the same runtime folder, so they meet at one lock. If
    // execl fails the child leaves through _exit, which skips the exit handlers and buffers it
    // inherited from the test; status 127 then fails the check for 0.
    const auto Start = [&]() -> pid_t {
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("HOME", home.c_str(), 1);
            setenv("XDG_DATA_HOME", home.c_str(), 1);
            setenv("XDG_CONFIG_HOME", home.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            unsetenv("ASAN_OPTIONS");  // the program runs with the default checks
            execl(VRN_WIN3_PATH, VRN_WIN3_PATH, folder.c_str(), "/WINDOW_MODE", static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    };
    // The lock is held when this process cannot take it.
    const auto FirstHoldsTheLock = [&] {
        std::error_code ec;
        // The folder may not exist yet while the program is starting. With the error code the loop
        // then has nothing to walk, instead of throwing.
        for (const auto& e : std::filesystem::directory_iterator(home + "/vrn", ec)) {
            const std::string name = e.path().filename().string();
            if (name.rfind("mutex-", 0) != 0)
                continue;
            const int fd = open(e.path().c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0)
                continue;
            // LOCK_NB makes the attempt return at once instead of waiting for the holder. If it
            // does succeed, closing the file gives the lock up again.
            const bool bHeld = flock(fd, LOCK_EX | LOCK_NB) != 0;
            close(fd);
            if (bHeld)
                return true;
        }
        return false;
    };
    // Asks ten times a second, so 600 tenths are about a minute. True means the child has been
    // collected and *pStatus is filled; the same pid must not be waited for again after that.
    const auto WaitExit = [](pid_t pid, int nTenths, int* pStatus) {
        for (int i = 0; i < nTenths; ++i) {
            if (waitpid(pid, pStatus, WNOHANG) == pid)
                return true;
            usleep(100000);
        }
        return false;
    };

    const pid_t first = Start();
    ASSERT_GT(first, 0);
    int status = 0;
    bool bHeld = false;
    // The second program is started only after the lock is seen held. Otherwise either of the two
    // could become the first.
    for (int i = 0; i < 600 * VRN_TEST_TIME_SCALE && !bHeld; ++i) {
        bHeld = FirstHoldsTheLock();
        if (!bHeld)
            usleep(100000);
    }
    ASSERT_TRUE(bHeld) << "the first start never took the instance lock";

    const pid_t second = Start();
    ASSERT_GT(second, 0);
    const bool bSecondEnded = WaitExit(second, 600 * VRN_TEST_TIME_SCALE, &status);
    // A second start that hangs is ended here, so that it does not outlive the failed test.
    if (!bSecondEnded)
        kill(second, SIGKILL);
    ASSERT_TRUE(bSecondEnded);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // With WNOHANG waitpid returns 0 while the child is still running. This has to be asked before
    // SIGTERM is sent below.
    EXPECT_EQ(waitpid(first, &status, WNOHANG), 0) << "the first start ended too";

    kill(first, SIGTERM);
    // The first start gets about 30 seconds, times the scale, to end by itself. After SIGKILL the
    // waiting waitpid collects it, so no dead child is left behind.
    if (!WaitExit(first, 300 * VRN_TEST_TIME_SCALE, &status)) {
        kill(first, SIGKILL);
        waitpid(first, &status, 0);
        ADD_FAILURE() << "the first start did not end on SIGTERM";
    }
}

}  // namespace
