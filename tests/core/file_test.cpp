/*
 * Tests the file layer against real folders: where saves and settings go, how folders and files
 * are made, loaded, replaced and found, and how file times are read. The fixture gives each test
 * its own tree and points the game and user data folders into it through the environment. Tests
 * build Windows-style paths with Win(), pass them to the code under test, and check the outcome
 * through std::filesystem with the host's own paths. Retry delays are measured on the manual
 * clock.
 */
#include <gtest/gtest.h>

#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/file.h"
#include "core/frame_timer.h"
#include "sjis.h"
#include "testkit/bytes.h"
#include "win_base.h"
#include "win_file.h"

namespace fs = std::filesystem;

namespace {

using testkit::ReadFileText;

// Each test works under a folder named after it, with game/ as the program folder and data/ as the
// user data folder. The environment and g_szProgramDir belong to the whole process, so SetUp must
// run before any path is asked for and TearDown has to undo its changes.
struct FileFixture : ::testing::Test {
    std::string root;
    std::string savedProgramDir;
    void SetUp() override
    {
        // The program folder comes from the program file here.
        savedProgramDir = g_szProgramDir;
        g_szProgramDir[0] = 0;
        const char* w = std::getenv("VRN_TEST_WORK");
        root = fs::absolute(std::string(w ? w : ".") + "/cf_" +
                            ::testing::UnitTest::GetInstance()->current_test_info()->name())
                   .string();
        // Clears what an earlier run left, since several tests check that a file or folder does
        // not exist.
        fs::remove_all(root);
        fs::create_directories(root + "/game");
        setenv("VRN_GAME_DIR", (root + "/game").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        unsetenv("LOG_ID");
        // Other tests of this program may have left a program folder behind.
        g_szProgramDir[0] = '\0';
        VrnResetProgramDir();
    }
    // Runs even after a failed ASSERT has left the test early, so the clock and the environment
    // are reset here and not only in the tests.
    void TearDown() override
    {
        std::snprintf(g_szProgramDir, sizeof(g_szProgramDir), "%s", savedProgramDir.c_str());
        unsetenv("VRN_GAME_DIR");
        unsetenv("XDG_DATA_HOME");
        unsetenv("LOG_ID");
        VrnResetProgramDir();
        VrnClockSetManual(false);
    }
    // Turns a path relative to the test's root into the Windows form that the tested functions
    // take.
    std::string Win(const std::string& rel) const { return VrnToWindowsPath(root + "/" + rel); }
    // Writes in binary mode, so the file holds exactly the given bytes, and makes missing parent
    // folders first.
    void Put(const std::string& rel, const std::string& text) const
    {
        fs::create_directories(fs::path(root + "/" + rel).parent_path());
        std::ofstream(root + "/" + rel, std::ios::binary) << text;
    }
};

TEST_F(FileFixture, SavePathIsInTheUserDataFolder)
{
    char path[MAX_PATH], folder[MAX_PATH];
    GetSavePath(path, folder, "vrn_win3.ini");
    EXPECT_EQ(std::string(folder), Win("data/TARSIL/VR_KAZE3") + "\\");
    EXPECT_EQ(std::string(path), Win("data/TARSIL/VR_KAZE3/vrn_win3.ini"));
    EXPECT_TRUE(fs::is_directory(root + "/data/TARSIL/VR_KAZE3"));
    // The previous title's folder is named but not made.
    GetPrevSavePath(path, folder, "SVDAT001.SAV");
    EXPECT_EQ(std::string(path), Win("data/TARSIL/VR_KAZE2/SVDAT001.SAV"));
    EXPECT_FALSE(fs::exists(root + "/data/TARSIL/VR_KAZE2"));
    // The folder output is optional: null asks for the path alone.
    GetPrevSavePath(path, nullptr, "x");
}

TEST_F(FileFixture, SavePathFallsBackToTheProgramFolder)
{
    // A per-user folder that cannot be named leaves the program's SAVE folder.
    setenv("XDG_DATA_HOME", ("/" + std::string(300, 'x')).c_str(), 1);
    // The user data folder set above has 301 characters, more than a MAX_PATH buffer of 260 can
    // hold.
    char path[MAX_PATH], folder[MAX_PATH];
    GetSavePath(path, folder, "vrn_win3.ini");
    EXPECT_EQ(std::string(folder), Win("game/SAVE") + "\\");
    EXPECT_EQ(std::string(path), Win("game/SAVE/vrn_win3.ini"));
    EXPECT_TRUE(fs::is_directory(root + "/game/SAVE"));
}

TEST_F(FileFixture, ProgramFolderNamesShiftJisCannotSpellStillResolve)
{
    // The two escaped bytes are an accented o in UTF-8, which Shift-JIS lacks. The path handed
    // back must still lead to this very folder when VrnResolvePath turns it into a host path.
    const std::string game = root + "/j\xC3\xB3zef";
    fs::create_directories(game);
    setenv("VRN_GAME_DIR", game.c_str(), 1);
    VrnResetProgramDir();
    setenv("XDG_DATA_HOME", ("/" + std::string(300, 'x')).c_str(), 1);
    char path[MAX_PATH];
    GetSavePath(path, nullptr, "vrn_win3.ini");
    EXPECT_TRUE(fs::is_directory(game + "/SAVE"));
    EXPECT_EQ(VrnResolvePath(path), game + "/SAVE/vrn_win3.ini");
}

TEST_F(FileFixture, LogIdRenamesSettingsAndSaves)
{
    // At most three characters of LOG_ID replace the extension, so abcdef gives vrn_win3.abc. The
    // refused values contain a path separator, which would change the folder and not just the
    // extension. An empty value keeps the extension, unlike in GetDebugLogName, where it shortens
    // the name.
    struct Case {
        const char* logId;
        const char* file;
        const char* want;
    } cases[] = {
        {"abc", "vrn_win3.ini", "vrn_win3.abc"},
        {"abcdef", "vrn_win3.ini", "vrn_win3.abc"},
        {"XYZ", "SVDAT001.SAV", "SVDAT001.XYZ"},
        {"Q", "vrn_win3.ini", "vrn_win3.Q"},
        {"..\\", "vrn_win3.ini", "vrn_win3.ini"},  // not a name: ignored
        {"a/b", "vrn_win3.ini", "vrn_win3.ini"},
        {"", "vrn_win3.ini", "vrn_win3.ini"},
    };
    for (const auto& c : cases) {
        setenv("LOG_ID", c.logId, 1);
        char path[MAX_PATH];
        GetSavePath(path, nullptr, c.file);
        EXPECT_EQ(std::string(path), Win("data/TARSIL/VR_KAZE3/") + c.want) << c.logId;
    }
}

TEST(UserFolder, NinetyFiveWalkFindsTheTarsilFolder)
{
    // The match ignores case and needs only the start of the folder's name, and the folder may lie
    // several levels above the file: TarsilSoft is found above bin and deep. USERS and the user
    // name are added to it, and an empty user adds no level. With no match the result is -1 and
    // the output is not checked.
    struct Case {
        const char* start;
        const char* user;
        int result;
        const char* want;
    } cases[] = {
        {"\\C\\TARSIL\\GAME\\vrn_win3.exe", "bob", 0, "\\C\\TARSIL\\USERS\\bob\\"},
        {"\\x\\TarsilSoft\\bin\\deep\\a.exe", "", 0, "\\x\\TarsilSoft\\USERS\\"},
        {"\\games\\other\\a.exe", "bob", -1, ""},
        {"a.exe", "bob", -1, ""},
    };
    for (const auto& c : cases) {
        char out[MAX_PATH] = {};
        EXPECT_EQ(GetUserDataPath9x(out, c.user, c.start), c.result) << c.start;
        if (c.result == 0) {
            EXPECT_STREQ(out, c.want);
        }
    }
}

TEST_F(FileFixture, UserPathLibraryIsLookedForOnlyInTheProgramFolder)
{
    // One in a parent folder must not be loaded; none in the program folder
    // leaves the per-user data folder.
    Put("hostenv.dll", "not a library");
    char out[MAX_PATH];
    // 1 means that no library named the folder; the output is filled all the same, with the
    // per-user data folder.
    EXPECT_EQ(GetUserDataPathNT(out, "bob", (Win("game/sub") + "\\vrn_win3.exe").c_str()), 1);
    EXPECT_EQ(std::string(out), Win("data/TARSIL") + "\\");
    // The wrapper reports 0 for the same fallback and appends the given subfolder.
    EXPECT_EQ(GetUserDataPath(out, "bob", "VR_KAZE3\\", nullptr), 0);
    EXPECT_EQ(std::string(out), Win("data/TARSIL/VR_KAZE3") + "\\");
}

TEST_F(FileFixture, UserPathLibraryInTheProgramFolderNamesTheFolder)
{
    fs::copy_file(VRN_TEST_USER_PATH_LIBRARY, root + "/game/hostenv.dll");
    char out[MAX_PATH];
    // 0 means the library supplied the folder, so XDG_DATA_HOME plays no part in the result.
    EXPECT_EQ(GetUserDataPathNT(out, "bob", nullptr), 0);
    EXPECT_STREQ(out, "\\profiles\\bob\\Application Data\\TARSIL\\");
    // A library that refuses the user leaves the per-user data folder.
    EXPECT_EQ(GetUserDataPathNT(out, "nobody", nullptr), 1);
    EXPECT_EQ(std::string(out), Win("data/TARSIL") + "\\");
}

TEST_F(FileFixture, CreatesEveryFolderOfAPathWithShiftJisNames)
{
    // "表示" in Shift-JIS: 95 5C 8E A6; the 5C is not a separator.
    const std::string sjisName = "\x95\x5C\x8E\xA6";
    const std::string path = Win("a/b") + "\\" + sjisName + "\\c";
    EXPECT_EQ(CreateDirectoryPath(path.c_str()), 0);
    EXPECT_TRUE(fs::is_directory(root + "/a/b/" + VrnSjisToUtf8(sjisName) + "/c"));
    EXPECT_EQ(CreateDirectoryPath(path.c_str()), 0);  // existing folders are fine
    // Had the path been split at the 5C byte, a folder named by the lone lead byte 95 would be
    // here.
    EXPECT_FALSE(fs::exists(root + "/a/b/\x95"));
}

TEST_F(FileFixture, LoadFileRespectsTheBufferAndRetries)
{
    Put("f.bin", std::string(64, 'q'));
    // One byte larger than the file, so that the call with a limit of 65 stays within the buffer.
    std::vector<char> buf(65, 0);
    EXPECT_EQ(LoadFile(buf.data(), Win("f.bin").c_str(), 64), 64);
    EXPECT_EQ(buf[63], 'q');
    // A file larger than the limit gives 0, not the part that would fit; a missing file gives -1.
    EXPECT_EQ(LoadFile(buf.data(), Win("f.bin").c_str(), 63), 0);
    // The name differs in case from the one on disk and must still be found.
    EXPECT_EQ(LoadFile(buf.data(), Win("F.BIN").c_str(), 65), 64);
    VrnClockSetManual(true);
    // The retries for a missing file have to add up to about 1.5 seconds, which the manual clock
    // records.
    const DWORD t0 = timeGetTime();
    EXPECT_EQ(LoadFile(buf.data(), Win("missing.bin").c_str(), 64), -1);
    const DWORD waited = timeGetTime() - t0;
    EXPECT_GE(waited, 1500u);
    EXPECT_LT(waited, 1600u);
}

TEST_F(FileFixture, SaveBinFileReplacesWholeOrNotAtAll)
{
    const std::string p = Win("SVDAT001.SAV");
    EXPECT_EQ(SaveBinFile("new save", p.c_str(), 8), 8);
    EXPECT_EQ(ReadFileText(root + "/SVDAT001.SAV"), "new save");
    // Shorter than the first save on purpose: writing over the old bytes in place would leave
    // "secondve".
    EXPECT_EQ(SaveBinFile("second", p.c_str(), 6), 6);
    EXPECT_EQ(ReadFileText(root + "/SVDAT001.SAV"), "second");
    EXPECT_FALSE(fs::exists(root + "/SVDAT001.SAV.tmp"));
    // The replacement cannot be made: the old save stays and the call fails.
    fs::create_directories(root + "/SVDAT001.SAV.tmp");
    VrnClockSetManual(true);
    // A folder now occupies the temporary file's name, so each attempt fails. The call keeps
    // trying for at least 2.5 seconds before it gives up, and the old save is not touched.
    const DWORD t0 = timeGetTime();
    EXPECT_EQ(SaveBinFile("third", p.c_str(), 5), -1);
    EXPECT_GE(timeGetTime() - t0, 2500u);
    EXPECT_EQ(ReadFileText(root + "/SVDAT001.SAV"), "second");
    // Unlike GetSavePath, saving does not make missing folders.
    EXPECT_EQ(SaveBinFile("x", Win("no/folder/S.SAV").c_str(), 1), -1);
}

TEST_F(FileFixture, FindSearchesSubFolders)
{
    Put("tree/a/b/Target.Dat", "t");
    Put("tree/c/other.dat", "o");
    CFile f;
    const std::string folder = Win("tree") + "\\";
    // Without the last argument only the folder itself is searched, and the file lies two levels
    // deeper.
    EXPECT_FALSE(f.Find(folder.c_str(), "target.dat", false));
    ASSERT_TRUE(f.Find(folder.c_str(), "TARGET.DAT", true));
    // The path carries the spelling found on disk, not the one searched for.
    EXPECT_EQ(std::string(f.GetPath()), Win("tree/a/b/Target.Dat"));
    ASSERT_TRUE(f.Find(folder.c_str(), "OTHER.*", true));
    EXPECT_EQ(std::string(f.GetPath()), Win("tree/c/other.dat"));
    EXPECT_FALSE(f.Find(folder.c_str(), "none.dat", true));
}

TEST_F(FileFixture, FileObjectOpensOnceAndKeepsTheClockPaused)
{
    Put("f.bin", "abcdef");
    CFile f;
    ASSERT_TRUE(f.OpenRead(Win("f.bin").c_str()));
    // One object holds one file at a time: a second open fails for reading and writing alike, and
    // the first file stays usable.
    EXPECT_FALSE(f.OpenRead(Win("f.bin").c_str()));
    EXPECT_FALSE(f.OpenWrite(Win("g.bin").c_str()));
    char buf[4];
    EXPECT_TRUE(f.Seek(2));
    // Starts from a running clock, so the check after the read shows that Read leaves it running.
    g_FrameTimer.m_bPaused = 0;
    EXPECT_EQ(f.Read(buf, 4), 4u);
    EXPECT_EQ(std::string(buf, 4), "cdef");
    EXPECT_EQ(g_FrameTimer.m_bPaused, 0);
    // A clock paused by someone else stays paused.
    g_FrameTimer.Pause();
    EXPECT_TRUE(f.Seek(0));
    EXPECT_EQ(f.Read(buf, 2), 2u);
    EXPECT_EQ(g_FrameTimer.m_bPaused, 1);
    // The frame timer is shared with other tests, so the pause made here is undone.
    g_FrameTimer.Resume(0);
    f.Close();
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(f.Read(buf, 1), 0u);
    EXPECT_TRUE(DeleteDataFile(Win("f.bin").c_str()));
    EXPECT_FALSE(DeleteDataFile(Win("f.bin").c_str()));
}

TEST_F(FileFixture, TimesComeInTwoSecondStepsAndSeconds)
{
    Put("t.bin", "t");
    // It falls on second 9 of its minute, so the expected wSecond is 9 / 2 * 2 = 8, while
    // GetFileTimeByName and the raw FILETIME keep the exact second.
    const time_t when = 1078466829;  // an odd second
    struct timeval tv[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimes((root + "/t.bin").c_str(), tv), 0);
    EXPECT_EQ(GetFileTimeByName(Win("t.bin").c_str()), when);
    EXPECT_EQ(GetFileTimeByName(Win("none.bin").c_str()), -1);
    CFile f;
    ASSERT_TRUE(f.OpenRead(Win("t.bin").c_str()));
    SYSTEMTIME st;
    // The fill pattern shows which fields GetTime writes: it must leave the weekday and the
    // milliseconds alone.
    std::memset(&st, 0xEE, sizeof(st));
    FILETIME raw{};
    ASSERT_TRUE(f.GetTime(&st, &raw));
    // GetTime reports local time, hence localtime_r. Its years count from 1900 and its months from
    // 0, unlike those of SYSTEMTIME.
    struct tm lt {};
    localtime_r(&when, &lt);
    EXPECT_EQ(st.wYear, lt.tm_year + 1900);
    EXPECT_EQ(st.wMonth, lt.tm_mon + 1);
    EXPECT_EQ(st.wDay, lt.tm_mday);
    EXPECT_EQ(st.wHour, lt.tm_hour);
    EXPECT_EQ(st.wMinute, lt.tm_min);
    EXPECT_EQ(st.wSecond, lt.tm_sec / 2 * 2);
    EXPECT_EQ(st.wDayOfWeek, 0xEEEE);  // left untouched
    EXPECT_EQ(st.wMilliseconds, 0xEEEE);
    EXPECT_EQ(VrnFileTimeToUnixTime(raw), when);
}

TEST(MemoryReader, CopiesAndAdvances)
{
    const BYTE data[] = {1, 2, 3, 4, 5};
    const BYTE* cur = data;
    BYTE out[3];
    // The cursor is passed by address and moves on by the count, so successive calls read on. It
    // carries no end, so the caller must keep the count within the data.
    ReadMemBytes(out, &cur, 3);
    EXPECT_EQ(cur, data + 3);
    EXPECT_EQ(out[2], 3);
}

} // namespace
