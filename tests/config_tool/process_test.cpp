// The tool as real processes: the settings file written or left byte for
// byte, the start of a stand-in game, the save folder through a stand-in
// xdg-open, a second start, and a failing Direct3D provider.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "testkit/screen_shot.h"
#include "sjis.h"
#include "tool_fixture.h"
#include "win_file.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Binary mode keeps "\r\n" as it stands, which the byte-for-byte checks need. A file that does not
// exist reads as an empty string, so callers may poll a file before its writer has created it.
std::string ReadAll(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteAll(const fs::path& p, const std::string& s)
{
    std::ofstream f(p, std::ios::binary);
    f << s;
}

// The owner's execute bit is what lets the script be started as a program in place of the game or
// xdg-open.
void WriteScript(const fs::path& p, const std::string& body)
{
    WriteAll(p, "#!/bin/sh\n" + body);
    fs::permissions(p, fs::perms::owner_all);
}

// Looks every 20 ms, so the default of 20000 ms gives 1000 tries. True means that the file exists,
// not that its writer has finished; callers that read the content wait a little longer.
bool WaitFor(const fs::path& p, int ms = 20000)
{
    for (int i = 0; i < ms / 20; ++i) {
        if (fs::exists(p))
            return true;
        usleep(20 * 1000);
    }
    return false;
}

// Each test gets an emptied folder tree with its own data home, runtime, game and program folders.
// The child processes are pointed at it through env, so the test process keeps its own environment
// and the user's real settings are not touched.
struct Tool : ::testing::Test {
    fs::path root, home, runtime, gameDir, bin;
    std::vector<std::string> env;

    void SetUp() override
    {
        root = testkit::WorkPath("process");
        fs::remove_all(root);
        home = root / "data home";
        runtime = root / "run";
        gameDir = root / "game";
        bin = root / "bin";
        for (const fs::path& p : {home, runtime, gameDir, bin})
            fs::create_directories(p);
        // The XDG rules ask for a runtime folder that its owner alone can access.
        fs::permissions(runtime, fs::perms::owner_all);
        SetEnv("XDG_DATA_HOME", home.string());
    }
    // Builds the whole list anew from the environment of the test process. It has to be called
    // again after home changes, since the list holds copies of the paths.
    void SetEnv(const std::string& key, const std::string& value)
    {
        env.clear();
        for (char** e = environ; *e; ++e) {
            std::string s = *e;
            // rfind with position 0 returns 0 exactly when the entry starts with that text. The
            // chain is therefore true for entries that match none of the names, and the replaced
            // variables do not appear twice.
            if (s.rfind("XDG_DATA_HOME=", 0) && s.rfind("XDG_RUNTIME_DIR=", 0) && s.rfind("VRN_GAME_DIR=", 0) &&
                s.rfind("PATH=", 0) && s.rfind("SDL_VIDEODRIVER=", 0))
                env.push_back(s);
        }
        env.push_back(key + "=" + value);
        if (key != "XDG_DATA_HOME")
            env.push_back("XDG_DATA_HOME=" + home.string());
        env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
        env.push_back("VRN_GAME_DIR=" + gameDir.string());
        env.push_back("SDL_VIDEODRIVER=offscreen");
        const char* path = getenv("PATH");
        env.push_back("PATH=" + bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
    }
    pid_t Start(const char* pszProgram, const std::vector<std::string>& args, const fs::path& errFile)
    {
        // argv and envp hold pointers into args and env, which must not change before posix_spawn
        // returns. Both arrays need the closing null pointer.
        std::vector<char*> argv{const_cast<char*>(pszProgram)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, pszProgram, &fa, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&fa);
        return pid;
    }
    // The exit code, or -1 when the process did not end in time (it is
    // then killed).
    int Wait(pid_t pid, int ms = 60000)
    {
        for (int i = 0; i < ms / 20; ++i) {
            int status = 0;
            // WNOHANG makes this a poll. A process ended by a signal gives 128 plus the signal
            // number, as in a shell: signal 11 gives 139.
            if (waitpid(pid, &status, WNOHANG) == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            usleep(20 * 1000);
        }
        kill(pid, SIGKILL);
        // The killed process still has to be collected, or it would remain as a zombie.
        waitpid(pid, nullptr, 0);
        return -1;
    }
    // The actions become the driver's arguments and are carried out in order. The error text is
    // read after the process has ended, so it is complete; the next run overwrites the file.
    int Run(const std::vector<std::string>& actions, std::string* pErr = nullptr)
    {
        const fs::path err = root / "stderr.txt";
        const int rc = Wait(Start(VRN_OPTOOL_DRIVER, actions, err));
        if (pErr)
            *pErr = ReadAll(err);
        return rc;
    }
    // The settings file: the save folder is created by the first run.
    fs::path Settings()
    {
        // The returned path need not exist as a file, which lets tests check that nothing was
        // written. An empty path means that the save folder itself was not found.
        for (const auto& e : fs::recursive_directory_iterator(home))
            if (e.path().filename() == "VR_KAZE3")
                return e.path() / "vrn_win3.ini";
        return {};
    }
};

const char kSettings[] =
    "[Video]\r\nAdapter=0\r\nDevice=0\r\nScreenWidth=640\r\nScreenHeight=480\r\nScreenBitCount=32\r\n"
    "FullAntiAlias=2\r\nEnvMapOn=0\r\n[Control]\r\nKeyboard=201b11415a585826282527424d4310\r\n";

}  // namespace

TEST_F(Tool, CancelAndCloseBoxLeaveTheFileByteForByte)
{
    // This first run is there to create the save folder, without which Settings would return an
    // empty path.
    ASSERT_EQ(Run({"click:1104"}), 0);
    const fs::path ini = Settings();
    ASSERT_FALSE(ini.empty());
    EXPECT_FALSE(fs::exists(ini));  // cancel writes nothing
    WriteAll(ini, kSettings);
    ASSERT_EQ(Run({"click:1104"}), 0);
    EXPECT_EQ(ReadAll(ini), kSettings);
    ASSERT_EQ(Run({"close"}), 0);
    EXPECT_EQ(ReadAll(ini), kSettings);
}

TEST_F(Tool, OkWritesAndKeepsEnvMapOn)
{
    ASSERT_EQ(Run({"click:1104"}), 0);
    const fs::path ini = Settings();
    WriteAll(ini, kSettings);
    ASSERT_EQ(Run({"click:1103"}), 0);
    const std::string s = ReadAll(ini);
    EXPECT_NE(s, kSettings);
    // EnvMapOn keeps the 0 that was read, whereas FullAntiAlias goes from 2 to 0. The two MG05
    // entries are not in kSettings and are added by the tool.
    EXPECT_NE(s.find("EnvMapOn=0"), std::string::npos);
    EXPECT_NE(s.find("FullAntiAlias=0"), std::string::npos);
    EXPECT_NE(s.find("MG05InversY=0"), std::string::npos);
    EXPECT_NE(s.find("MG05Sensitive=0"), std::string::npos);
    EXPECT_NE(s.find("Keyboard=201b11415a585826282527424d4310"), std::string::npos);
    // The game reads back exactly what the tool wrote.
    SConfig c;
    LoadConfigFrom(&c, VrnToWindowsPath(ini.string()).c_str());
    EXPECT_EQ(c.nScreenWidth, 640);
    EXPECT_EQ(c.nScreenBitCount, 32);
    EXPECT_EQ(c.byFullAntiAlias, 0);
}

TEST_F(Tool, StartGameWritesThenStartsTheGameOfTheToolsFolder)
{
    ASSERT_EQ(Run({"click:1104"}), 0);
    const fs::path ini = Settings();
    const fs::path marker = root / "game started";
    WriteScript(gameDir / "vrn_win3", "if [ -f '" + ini.string() + "' ]; then echo written; fi > '" +
                                          marker.string() + "'\necho \"$#\" >> '" + marker.string() + "'\n");
    std::string err;
    ASSERT_EQ(Run({"click:1014"}, &err), 0);
    ASSERT_TRUE(WaitFor(marker));
    // The marker exists as soon as the first line is being written; the pause leaves time for the
    // second.
    usleep(200 * 1000);
    EXPECT_EQ(ReadAll(marker), "written\n0\n");
    EXPECT_EQ(err.find(VrnSjisToUtf8("ゲームを起動できませんでした")), std::string::npos) << err;
}

TEST_F(Tool, StartGameSaysSoWhenTheGameIsMissing)
{
    std::string err;
    // No vrn_win3 was put into the game folder. The tool reports that on its error output, yet
    // still saves the settings and ends with 0.
    ASSERT_EQ(Run({"click:1014"}, &err), 0);
    EXPECT_NE(err.find(VrnSjisToUtf8("ゲームを起動できませんでした")), std::string::npos) << err;
    EXPECT_TRUE(fs::exists(Settings()));
}

TEST_F(Tool, SaveFolderIsCreatedAndOpenedWithoutAShell)
{
    // A shell would split this name at the blanks, trip over the quotes and run $(x). The path has
    // to arrive unchanged.
    home = root / "it's a \"data\" home $(x)";
    fs::create_directories(home);
    SetEnv("XDG_DATA_HOME", home.string());
    const fs::path marker = root / "opened";
    WriteScript(bin / "xdg-open", "printf '%s|%s' \"$#\" \"$1\" > '" + marker.string() + "'\n");
    const fs::path proceed = root / "proceed";
    // The wait action holds the tool open until the proceed file appears, so the folder is checked
    // while the tool is still running.
    const pid_t pid = Start(VRN_OPTOOL_DRIVER, {"click:1105", "wait:" + proceed.string(), "click:1104"},
                            root / "stderr.txt");
    ASSERT_TRUE(WaitFor(marker));
    usleep(200 * 1000);
    const fs::path ini = Settings();
    ASSERT_FALSE(ini.empty());
    EXPECT_TRUE(fs::is_directory(ini.parent_path()));
    std::string opened = ReadAll(marker);
    while (!opened.empty() && opened.back() == '/')
        opened.pop_back();
    EXPECT_EQ(opened, "1|" + ini.parent_path().string());
    WriteAll(proceed, "");
    EXPECT_EQ(Wait(pid), 0);
    EXPECT_FALSE(fs::exists(ini));
}

TEST_F(Tool, SecondStartExitsAndRaisesTheFirst)
{
    const fs::path proceed = root / "proceed";
    const fs::path firstErr = root / "first.txt";
    const pid_t first = Start(VRN_OPTOOL_DRIVER, {"wait:" + proceed.string(), "click:1104"}, firstErr);
    // Waits up to a minute, 3000 times 20 ms, for the first tool to show its dialog. Starting the
    // second one earlier would leave it no window to raise.
    for (int i = 0; i < 3000 && ReadAll(firstErr).find("main dialog shown") == std::string::npos; ++i)
        usleep(20 * 1000);
    ASSERT_NE(ReadAll(firstErr).find("main dialog shown"), std::string::npos);
    EXPECT_EQ(Wait(Start(VRN_OPTOOL, {}, root / "second.txt"), 30000), 0);
    // The first tool needs some time to act on the request before the proceed file lets it go on
    // to cancel.
    usleep(600 * 1000);
    WriteAll(proceed, "");
    EXPECT_EQ(Wait(first), 0);
    EXPECT_NE(ReadAll(firstErr).find("raised 1"), std::string::npos) << ReadAll(firstErr);
}

TEST_F(Tool, FailingProviderShowsItsBoxBeforeTheMainDialog)
{
    std::string err;
    ASSERT_EQ(Run({"fail-d3d", "click:1104"}, &err), 0);
    const size_t box = err.find(VrnSjisToUtf8("DirectX8.1をインストールしてください"));
    const size_t shown = err.find("main dialog shown");
    ASSERT_NE(box, std::string::npos) << err;
    ASSERT_NE(shown, std::string::npos) << err;
    // Both texts go to the same error output, so the smaller offset is the one written first.
    EXPECT_LT(box, shown);
}
