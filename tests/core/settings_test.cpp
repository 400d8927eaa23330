/*
 * Checks how g_Config travels to and from its ini file, and which values odd, absent or
 * hand-edited entries end up as. The fixture gives each test its own folders through environment
 * variables; Put plants a file, LoadRegistry fills g_Config, SaveRegistry writes it back, and the
 * struct or the file text is compared. Defaults and kGolden describe the same default settings as
 * a struct and as text, so a new default has to go into both. The last two tests call the
 * byte-array helpers directly and need no fixture.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/app_state.h"
#include "core/file.h"
#include "core/settings.h"
#include "testkit/bytes.h"
#include "testkit/log_capture.h"
#include "win_base.h"
#include "win_file.h"

namespace fs = std::filesystem;

namespace {

using testkit::ReadFileText;

// Creates the parent folders and replaces any old file. Binary mode keeps the \r\n line ends
// exactly as given.
void Put(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The file a new settings file holds: every key but EnvMapOn, in order.
const char* kGolden =
    "[Video]\r\nAdapter=-1\r\nDevice=-1\r\nScreenWidth=640\r\nScreenHeight=480\r\nScreenBitCount=32\r\n"
    "VendorID=0\r\nDeviceID=0\r\nHardwareVertexShader=1\r\nWindowMode=0\r\nUseMipmap=1\r\nWaitVSync=1\r\n"
    "LowTexture=0\r\nTextureFilter=2\r\nFpsMode=0\r\nFullAntiAlias=0\r\nLowEffect=0\r\nShadowQuality=2\r\n"
    "MinimapMode=1\r\nStatusMode=1\r\nMenu=0\r\nGlowOn=1\r\nMoviePlay=1\r\n"
    "[Sound]\r\nBgmOff=0\r\nSeOff=0\r\nBgmVolume=6\r\nSeVolume=6\r\nNotUseDirectSound=0\r\n"
    "NotUseDirectSound3d=0\r\nBtVoiceOff=0\r\nSoftwareSoundBuffer=0\r\n"
    "[Control]\r\nCamera45Deg=1\r\nUseGamaPad=1\r\nKeyboardUseDI=1\r\nMouseUseDI=1\r\nDefaultRun=0\r\n"
    "ChrTrans=0\r\nAnalog=1\r\nLastAccessFile=0\r\nButtonMode=1\r\nKeyboard=20111b41585a2628252742434d1056\r\n"
    "GamePad=01020407060003050809\r\nPadDeviceNo=0\r\nPadSensitivity=60\r\nMouse=0102\r\nUseWheel=1\r\n"
    "WheelReverse=0\r\n"
    "[Mg05]\r\nMG05InversY=0\r\nMG05Sensitive=0\r\n";

SConfig Defaults()
{
    SConfig c;
    // The tests compare whole structs with memcmp, so padding bytes have to be zero as well.
    std::memset(&c, 0, sizeof(c));
    c.nAdapter = -1;
    c.nDevice = -1;
    c.nScreenWidth = 640;
    c.nScreenHeight = 480;
    c.nScreenBitCount = 32;
    c.byTextureFilter = 2;
    // Not a key of its own in the file: it follows UseMipmap, with -1 when that is on and 1 when
    // it is off.
    c.nMipLevels = -1;
    c.bHardwareVertexShader = 1;
    c.bWaitVSync = 1;
    c.bUseMipmap = 1;
    c.byShadowQuality = 2;
    c.nMinimapMode = 1;
    c.bStatusMode = 1;
    c.bEnvMapOn = 1;
    c.byGlowOn = 1;
    c.bMoviePlay = 1;
    c.byBgmVolume = 6;
    c.bySeVolume = 6;
    c.bCamera45Deg = 1;
    c.bMouseUseDI = 1;
    c.bKeyboardUseDI = 1;
    c.bUseGamePad = 1;
    c.bAnalog = 1;
    c.nButtonMode = 1;
    // The same bytes as the Keyboard entry of kGolden, two hex digits each, beginning 20 11 1b.
    const BYTE kb[15] = {0x20, 0x11, 0x1B, 0x41, 0x58, 0x5A, 0x26, 0x28, 0x25, 0x27, 0x42, 0x43, 0x4D, 0x10, 0x56};
    std::memcpy(c.byKeyboard, kb, 15);
    c.byPadSensitivity = 60;
    const BYTE pad[10] = {1, 2, 4, 7, 6, 0, 3, 5, 8, 9};
    std::memcpy(c.byGamePad, pad, 10);
    c.bUseWheel = 1;
    c.byMouse[0] = 1;
    c.byMouse[1] = 2;
    return c;
}

struct SettingsFixture : ::testing::Test {
    std::string root, ini, savedProgramDir;
    void SetUp() override
    {
        savedProgramDir = g_szProgramDir;
        g_szProgramDir[0] = 0;
        const char* w = std::getenv("VRN_TEST_WORK");
        // The folder carries the name of the test and is emptied first, so tests share no files
        // and a rerun starts clean.
        root = std::string(w ? w : ".") + "/settings_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(root);
        fs::create_directories(root + "/game");
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("VRN_GAME_DIR", (root + "/game").c_str(), 1);
        unsetenv("LOG_ID");
        // Comes after the variables are set, so that the program folder is worked out from the new
        // values.
        VrnResetProgramDir();
        ini = root + "/data/TARSIL/VR_KAZE3/vrn_win3.ini";
    }
    void TearDown() override
    {
        std::snprintf(g_szProgramDir, sizeof(g_szProgramDir), "%s", savedProgramDir.c_str());
        unsetenv("XDG_DATA_HOME");
        unsetenv("VRN_GAME_DIR");
        VrnResetProgramDir();
    }
};

TEST_F(SettingsFixture, MissingFileGivesDefaultsAndSaveWritesEveryKey)
{
    // Fills the struct with junk, so a field that LoadRegistry leaves alone shows up in the
    // comparison.
    std::memset(&g_Config, 0x5A, sizeof(g_Config));
    ASSERT_TRUE(LoadRegistry());
    SConfig want = Defaults();
    EXPECT_EQ(std::memcmp(&g_Config, &want, sizeof(SConfig)), 0);
    // The save has to create the folder and the file again, and the text must then match key for
    // key.
    fs::remove_all(root + "/data");
    ASSERT_TRUE(SaveRegistry());
    EXPECT_EQ(ReadFileText(ini), kGolden);
    EXPECT_TRUE(std::string(g_szConfigPath).ends_with("\\data\\TARSIL\\VR_KAZE3\\vrn_win3.ini")) << g_szConfigPath;
}

TEST_F(SettingsFixture, SavingIsLogged)
{
    CLogCapture log;
    ASSERT_TRUE(LoadRegistry());
    fs::remove_all(root + "/data/TARSIL/VR_KAZE3");
    ASSERT_TRUE(SaveRegistry());
    // The save path made the folder already, so only the save is logged;
    // a folder made by CreateSaveDirectory itself is logged in Shift-JIS
    // ("セーブフォルダ作成").
    const std::string made = VrnToWindowsPath(root + "/made");
    // The first call creates the folder and logs it; the second finds it there and must stay
    // silent.
    CreateSaveDirectory(made.c_str());
    CreateSaveDirectory(made.c_str());
    const std::vector<std::string> want = {
        "SaveRegistry: Save Config '" + std::string(g_szConfigPath) + "'\r\n",
        "CreateSaveDirectory: \x83\x5A\x81\x5B\x83\x75\x83\x74\x83\x48\x83\x8B\x83\x5F\x8D\xEC\x90\xAC [" + made +
            "]\r\n"};
    EXPECT_EQ(log.Entries(), want);
}

TEST_F(SettingsFixture, RoundTripsEveryField)
{
    // bEnvMapOn keeps its default of 1 here: SaveRegistry does not write that key, so another
    // value would not come back.
    SConfig c = Defaults();
    c.nAdapter = 1;
    c.nDevice = 0;
    c.nScreenWidth = 1024;
    c.nScreenHeight = 768;
    c.nScreenBitCount = 16;
    c.dwVendorId = 0x10DE;
    c.dwDeviceId = 0xFFFFFFF0u;  // written as a negative number, read back whole
    c.byTextureFilter = 1;
    c.byFpsMode = 1;
    c.byFullAntiAlias = 4;
    c.bHardwareVertexShader = 0;
    c.bWindowMode = 1;
    c.bWaitVSync = 0;
    c.bLowTexture = 1;
    c.bUseMipmap = 0;
    // Has to agree with bUseMipmap = 0, because the loader derives it and would otherwise return a
    // different value.
    c.nMipLevels = 1;
    c.bLowEffect = 1;
    c.byShadowQuality = 0;
    c.nMinimapMode = 2;
    c.bStatusMode = 0;
    c.bMenu = 1;
    c.byGlowOn = 0;
    c.bMoviePlay = 0;
    c.byBgmVolume = 9;
    c.bySeVolume = 0;
    c.bBgmOff = c.bSeOff = c.bBtVoiceOff = c.bNotUseDirectSound = c.bNotUseDirectSound3d = 1;
    c.bSoftwareSoundBuffer = 1;
    c.bCamera45Deg = c.bMouseUseDI = c.bKeyboardUseDI = c.bUseGamePad = c.bAnalog = 0;
    c.bDefaultRun = c.bChrTrans = 1;
    c.nButtonMode = 0;
    c.nLastAccessFile = 37;
    // 0xF0 to 0xFE: values above 0x7F check that the bytes come back unsigned.
    for (int i = 0; i < 15; ++i)
        c.byKeyboard[i] = static_cast<BYTE>(0xF0 + i);
    c.byPadDeviceNo = 2;
    c.byPadSensitivity = 100;
    for (int i = 0; i < 10; ++i)
        c.byGamePad[i] = static_cast<BYTE>(9 - i);
    c.bUseWheel = 0;
    c.bWheelReverse = 1;
    c.byMouse[0] = 2;
    c.byMouse[1] = 1;
    c.nMG05Sensitive = -10;
    c.bMG05InversY = 1;
    g_Config = c;
    ASSERT_TRUE(SaveRegistry());
    // Cleared so that what is compared afterwards can only have come from the file.
    std::memset(&g_Config, 0, sizeof(g_Config));
    ASSERT_TRUE(LoadRegistry());
    EXPECT_EQ(std::memcmp(&g_Config, &c, sizeof(SConfig)), 0);
    // 0xFFFFFFF0 is 2^32 - 16, which reads as -16 in a signed 32-bit number.
    EXPECT_NE(ReadFileText(ini).find("DeviceID=-16\r\n"), std::string::npos);
}

// Section and key names match in any case, and blanks around key and value are dropped. Bad values
// are handled key by key: a bit count of 24 becomes 32 and a window mode of 2 becomes 0, while
// GlowOn=5 and Adapter=-3 are kept.
TEST_F(SettingsFixture, ReadsAHandWrittenFile)
{
    Put(ini,
        "[video]\r\n"
        " ScreenBitCount = 24 \r\n"
        "WindowMode=2\r\n"
        "UseMipmap=0\r\n"
        "GlowOn=5\r\n"
        "VendorID=0x10de\r\n"
        "Adapter=-3\r\n"
        "TextureFilter=258\r\n"
        "[CONTROL]\r\n"
        "Keyboard=20111b41585a2628252742434d10\r\n"
        "GamePad=0A0b0C0d0E0f10111213FFFF\r\n"
        "Mouse=0g1Z\r\n"
        "usegamapad=0\r\n"
        "[Mg05]\r\n"
        "MG05Sensitive=-7\r\n");
    ASSERT_TRUE(LoadRegistry());
    const SConfig& c = g_Config;
    SConfig d = Defaults();
    EXPECT_EQ(c.nScreenBitCount, 32);
    EXPECT_EQ(c.bWindowMode, 0);
    EXPECT_EQ(c.bUseMipmap, 0);
    EXPECT_EQ(c.nMipLevels, 1);
    EXPECT_EQ(c.byGlowOn, 5);
    EXPECT_EQ(c.dwVendorId, 0x10DEu);
    EXPECT_EQ(c.nAdapter, -3);
    EXPECT_EQ(c.byTextureFilter, 2);  // 258 kept in a byte
    // 14 pairs where 15 are needed: the whole array falls back to its defaults, and the pairs that
    // were there are not used.
    EXPECT_EQ(std::memcmp(c.byKeyboard, d.byKeyboard, 15), 0);  // 28 characters: defaults
    // 24 characters are given, so the last two pairs, FFFF, are dropped.
    const BYTE pad[10] = {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13};  // cut to 20
    EXPECT_EQ(std::memcmp(c.byGamePad, pad, 10), 0);
    EXPECT_EQ(c.byMouse[0], 0x00);
    EXPECT_EQ(c.byMouse[1], 0x11);  // 'g' and 'Z' repeat the digit before them
    EXPECT_EQ(c.bUseGamePad, 0);
    EXPECT_EQ(c.nMG05Sensitive, -7);
    // Keys that the file does not contain get their defaults.
    EXPECT_EQ(c.nDevice, -1);
    EXPECT_EQ(c.bEnvMapOn, 1);
}

TEST_F(SettingsFixture, SaveKeepsWhatItDoesNotWrite)
{
    Put(ini,
        "; hand edited\r\n"
        "[Video]\r\n"
        "EnvMapOn=0\r\n"
        "ScreenWidth=1280\r\n"
        "Custom=keep\r\n"
        "\r\n"
        "[Extra]\r\n"
        "Tool=1\r\n");
    ASSERT_TRUE(LoadRegistry());
    EXPECT_EQ(g_Config.bEnvMapOn, 0);
    EXPECT_EQ(g_Config.nScreenWidth, 1280);
    g_Config.nScreenWidth = 800;
    ASSERT_TRUE(SaveRegistry());
    const std::string text = ReadFileText(ini);
    // ScreenWidth is changed in its old place, and the comment and the unknown key stay. Keys that
    // [Video] lacked follow its last entry, starting with Adapter.
    EXPECT_EQ(text.rfind("; hand edited\r\n[Video]\r\nEnvMapOn=0\r\nScreenWidth=800\r\nCustom=keep\r\nAdapter=-1\r\n", 0), 0u);
    // The added keys go in before the blank line that closes the section, and sections the file
    // did not have are appended after the last one.
    EXPECT_NE(text.find("MoviePlay=1\r\n\r\n[Extra]\r\nTool=1\r\n[Sound]\r\n"), std::string::npos);
    ASSERT_TRUE(LoadRegistry());
    EXPECT_EQ(g_Config.bEnvMapOn, 0);
    EXPECT_EQ(g_Config.nScreenWidth, 800);
}

TEST_F(SettingsFixture, FailedSaveKeepsThePreviousFileAndSaysSo)
{
    Put(ini, "[Video]\r\nScreenWidth=1280\r\n");
    // A folder under the name of the temporary file keeps the save from writing it, so the save
    // fails before it can touch the real file.
    fs::create_directories(ini + ".tmp");
    ASSERT_TRUE(LoadRegistry());
    g_Config.nScreenWidth = 640;
    EXPECT_FALSE(SaveRegistry());
    EXPECT_EQ(ReadFileText(ini), "[Video]\r\nScreenWidth=1280\r\n");
}

// A character above '9' that is no hex digit repeats the digit before it, or counts as 0 when it
// comes first: "5g" gives 0x55 and "g5" gives 0x05. Characters below '0' count as their negative
// distance from it: '/' is -1, so "/0" is -16, or 0xF0 in a byte, and a blank is -16, so " 1" is
// -255, or 0x01.
TEST(SettingsData, HexPairsDecodeLikeTheFileReader)
{
    struct Case {
        const char* two;
        int want;
    } cases[] = {
        {"00", 0x00}, {"ff", 0xFF}, {"FF", 0xFF}, {"aB", 0xAB}, {"1b", 0x1B}, {"g5", 0x05},
        {"5g", 0x55}, {"Gz", 0x00}, {" 1", static_cast<BYTE>(-16 * 16 + 1)}, {"9:", 0x99}, {"/0", 0xF0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadProfileData(c.two), c.want) << c.two;
}

TEST(SettingsData, RefusesOverlongByteArrays)
{
    // At two hex digits a byte this would take 20480 characters; the writer has to return false
    // and not store a shortened value.
    std::vector<BYTE> big(10240);
    EXPECT_FALSE(WriteProfileData("Control", "Big", big.data(), 10240));
}

} // namespace
