/*
 * Runs the profile calls for reading strings, reading integers and writing against small .ini
 * files on disk. The tests lay down exact bytes under the work folder, call the functions with
 * Windows-style arguments, then compare the returned text and count, or the whole file that is
 * left. The files have different names, so one test's writes don't disturb another's input.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "testkit/bytes.h"
#include "win_file.h"
#include "win_profile.h"

namespace fs = std::filesystem;

namespace {

using testkit::ReadFileText;

// Falls back to the current folder when VRN_TEST_WORK is unset. It only joins the name on; a test
// that needs a subfolder creates it.
std::string Work(const std::string& name)
{
    const char* w = std::getenv("VRN_TEST_WORK");
    return std::string(w ? w : ".") + "/" + name;
}

void Put(const std::string& path, const std::string& text)
{
    // Binary mode keeps the \r\n pairs exactly as written. The unnamed stream is destroyed at the
    // end of the statement, which closes the file before the profile calls open it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// One line for each parsing rule under test. The second [VIDEO] section and the second dup key
// hold different values from the first ones, so a lookup that took the last match would show up.
// dup=second ends in a bare \n on purpose.
const char* kSample =
    "; settings\r\n"
    "[Video]\r\n"
    "Adapter=-1\r\n"
    "  ScreenWidth =  800  \r\n"
    "Title=\"  quoted  \"\r\n"
    "Single='x'\r\n"
    "Half=\"open\r\n"
    "Hex=0x1F\r\n"
    "Trail=12abc\r\n"
    "Word=abc\r\n"
    "Empty=\r\n"
    "Plus=+7\r\n"
    "Neg=-5\r\n"
    "Big=4294967295\r\n"
    "Dup=first\r\n"
    "dup=second\n"
    "\r\n"
    "[ sound ]\r\n"
    "BgmVolume=3\r\n"
    "[VIDEO]\r\n"
    "Adapter=7\r\n";

TEST(Profile, ReadsWithWindowsRules)
{
    const std::string path = Work("read.ini");
    Put(path, kSample);
    // def is the default handed to the call and want the expected text. A default is trimmed of
    // trailing blanks too ("dflt  " gives "dflt"), and a null default reads as empty. An unmatched
    // quote stays in the value.
    struct Case {
        const char* section;
        const char* key;
        const char* def;
        const char* want;
    } cases[] = {
        {"Video", "Adapter", "d", "-1"},
        {"video", "ADAPTER", "d", "-1"},
        {"Video", "ScreenWidth", "d", "800"},
        {"Video", "Title", "d", "  quoted  "},
        {"Video", "Single", "d", "x"},
        {"Video", "Half", "d", "\"open"},
        {"Video", "Empty", "d", ""},
        {"Video", "Dup", "d", "first"},
        {"Sound", "BgmVolume", "d", "3"},
        {"Video", "Missing", "dflt  ", "dflt"},
        {"Video", "Missing", nullptr, ""},
        {"Nowhere", "Adapter", "d", "d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "." + c.key);
        char buf[64];
        const DWORD n = GetPrivateProfileStringA(c.section, c.key, c.def, buf, sizeof(buf), path.c_str());
        EXPECT_STREQ(buf, c.want);
        // The returned count leaves out the terminating null.
        EXPECT_EQ(n, std::strlen(c.want));
    }
}

TEST(Profile, CutsValuesToTheBuffer)
{
    const std::string path = Work("cut.ini");
    Put(path, "[A]\r\nK=0123456789\r\n");
    char buf[8] = {};
    // Size 5 leaves room for four characters and the null, so "0123456789" becomes "0123" and the
    // count is 4.
    EXPECT_EQ(GetPrivateProfileStringA("A", "K", "", buf, 5, path.c_str()), 4u);
    EXPECT_STREQ(buf, "0123");
    // A default is cut the same way as a value from the file.
    EXPECT_EQ(GetPrivateProfileStringA("A", "X", "default", buf, 4, path.c_str()), 3u);
    EXPECT_STREQ(buf, "def");
    EXPECT_EQ(GetPrivateProfileStringA("A", "K", "", buf, 0, path.c_str()), 0u);
}

TEST(Profile, ParsesIntegers)
{
    const std::string path = Work("int.ini");
    Put(path, kSample);
    // A key that is present but not numeric gives 0, while an empty or missing one gives the
    // default 99. Parsing stops at the first non-digit (12abc is 12), and 0x1F is read as hex: 16
    // + 15 = 31.
    struct Case {
        const char* key;
        UINT want;
    } cases[] = {
        {"Adapter", static_cast<UINT>(-1)}, {"ScreenWidth", 800}, {"Hex", 31},      {"Trail", 12},
        {"Word", 0},                        {"Empty", 99},        {"Missing", 99},  {"Plus", 7},
        {"Neg", static_cast<UINT>(-5)},     {"Big", 4294967295u}, {"Title", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetPrivateProfileIntA("Video", c.key, 99, path.c_str()), c.want) << c.key;
}

TEST(Profile, ListsSectionsAndKeys)
{
    const std::string path = Work("list.ini");
    Put(path, "[A]\r\nx=1\r\ny=2\r\n[B]\r\n");
    char buf[32];
    DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "", buf, sizeof(buf), path.c_str());
    // n counts the null after each name but not the closing one, so n + 1 takes in both nulls at
    // the end: "A\0B\0" is 4, plus 1. The explicit length 5 keeps the literal from ending at its
    // first null.
    EXPECT_EQ(std::string(buf, n + 1), std::string("A\0B\0\0", 5));
    n = GetPrivateProfileStringA("a", nullptr, "", buf, sizeof(buf), path.c_str());
    EXPECT_EQ(std::string(buf, n + 1), std::string("x\0y\0\0", 5));
    // The full list needs 5 bytes. With 4, y is dropped, the list still ends in two nulls and the
    // count is the size minus 2.
    n = GetPrivateProfileStringA("A", nullptr, "", buf, 4, path.c_str());
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(std::string(buf, 4), std::string("x\0\0\0", 4));
}

TEST(Profile, WritesOnlyWhatChanges)
{
    const std::string path = Work("write.ini");
    Put(path, "; keep me\r\n[Video]\r\nAdapter=-1\r\nOther = 5\r\n\r\n[Sound]\r\nSeOff=0\r\n");
    struct Step {
        const char* section;
        const char* key;
        const char* value;
    } steps[] = {
        {"VIDEO", "adapter", "2"},   // in place, spelling kept
        {"Video", "New", "x y"},     // appended to the section, before its blank line
        {"Mg05", "MG05InversY", "1"},  // a new section at the end
        {"Sound", "SeOff", nullptr},   // key removed
        {"Gone", "Nothing", nullptr},  // nothing to remove
    };
    // Removing a key from a section that doesn't exist also counts as success.
    for (const auto& s : steps)
        ASSERT_TRUE(WritePrivateProfileStringA(s.section, s.key, s.value, path.c_str()));
    EXPECT_EQ(ReadFileText(path),
              "; keep me\r\n[Video]\r\nAdapter=2\r\nOther = 5\r\nNew=x y\r\n\r\n[Sound]\r\n[Mg05]\r\nMG05InversY=1\r\n");
    // A null key removes the whole section, its header included.
    ASSERT_TRUE(WritePrivateProfileStringA("Sound", nullptr, nullptr, path.c_str()));
    EXPECT_EQ(ReadFileText(path), "; keep me\r\n[Video]\r\nAdapter=2\r\nOther = 5\r\nNew=x y\r\n\r\n[Mg05]\r\nMG05InversY=1\r\n");
    EXPECT_FALSE(fs::exists(path + ".tmp"));
}

TEST(Profile, CreatesAMissingFileButNotAMissingFolder)
{
    const std::string path = Work("fresh.ini");
    // Clears a file left by an earlier run; removing a missing file is not an error.
    fs::remove(path);
    ASSERT_TRUE(WritePrivateProfileStringA("Video", "Adapter", "-1", path.c_str()));
    EXPECT_EQ(ReadFileText(path), "[Video]\r\nAdapter=-1\r\n");
    EXPECT_FALSE(WritePrivateProfileStringA("Video", "Adapter", "-1", Work("no/such/folder/x.ini").c_str()));
}

TEST(Profile, FailedWriteKeepsThePreviousFile)
{
    const std::string path = Work("keep.ini");
    Put(path, "[A]\r\nK=old\r\n");
    // A folder where the temporary file would go makes the write fail.
    fs::create_directories(path + ".tmp");
    EXPECT_FALSE(WritePrivateProfileStringA("A", "K", "new", path.c_str()));
    EXPECT_EQ(ReadFileText(path), "[A]\r\nK=old\r\n");
    fs::remove_all(path + ".tmp");
}

TEST(Profile, WindowsPathsResolve)
{
    fs::create_directories(Work("Mixed/Case"));
    Put(Work("Mixed/Case/Conf.INI"), "[A]\r\nK=1\r\n");
    std::string win = VrnToWindowsPath(Work("mixed/CASE/conf.ini"));
    // The default is 0, so a result of 1 shows that the file was found although folder and file
    // name differ in case.
    EXPECT_EQ(GetPrivateProfileIntA("A", "K", 0, win.c_str()), 1u);
}

} // namespace
