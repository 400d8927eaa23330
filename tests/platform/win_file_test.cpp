/*
 * Checks the Windows file, path, time and shell calls against a real folder on a case-sensitive
 * file system. The fixture creates files directly under their true names, and the tests then reach
 * them through Windows paths with other letter case, Shift-JIS names or wildcards. Expected values
 * are mostly built from the fixture's root, so a test sees both whether a file was found and which
 * spelling was chosen. Some tests change settings of the whole process, such as the listing delay
 * or an environment variable, and put them back at the end.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sjis.h"
#include "win_file.h"
#include "win_shell.h"

namespace fs = std::filesystem;

namespace {

// Gives each test an empty folder named after it, so tests do not see each other's files.
struct FileFixture : ::testing::Test {
    std::string root;
    void SetUp() override
    {
        const char* w = std::getenv("VRN_TEST_WORK");
        // Made absolute and normalised because the tests compare paths as plain strings; a
        // leftover "./" would make equal paths differ.
        root = fs::absolute(std::string(w ? w : ".") + "/wf_" +
                            ::testing::UnitTest::GetInstance()->current_test_info()->name())
                   .lexically_normal()
                   .string();
        // Clears what an earlier run left behind, since SetUp runs before the test and nothing is
        // removed after it.
        fs::remove_all(root);
        fs::create_directories(root);
    }
    std::string Win(const std::string& rel) const { return VrnToWindowsPath(root + "/" + rel); }
    // Creates missing parent folders and writes the file without going through the Windows calls,
    // so the case on disk is exactly as given.
    void Put(const std::string& rel, const std::string& text) const
    {
        fs::create_directories(fs::path(root + "/" + rel).parent_path());
        // The temporary stream is closed at the end of the statement, so the file is complete when
        // Put returns.
        std::ofstream(root + "/" + rel, std::ios::binary) << text;
    }
};

TEST(EqualNoCase, FoldsAsciiLettersOnly)
{
    // The pairs "a[" with "A{" and 0xC0 with 0xE0 differ by 0x20, just as upper and lower case
    // letters do, so folding by that bit without checking for a letter would wrongly match them.
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"Video", "VIDEO", true},
        {"vrn_win3.ini", "VRN_WIN3.INI", true},
        {"", "", true},
        {"Video", "Vide", false},
        {"a[", "A{", false},             // only letters fold
        {"\x83\x41", "\x83\x61", true},  // bytewise: a trail byte that reads as a letter folds too
        {"\xC0", "\xE0", false},         // bytes above 0x7F never fold
    };
    for (const Case& c : cases)
        EXPECT_EQ(VrnEqualNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST_F(FileFixture, ResolvesWindowsPathsWithoutRegardToCase)
{
    Put("Game/Data/VRN_DT3e.DAT", "x");
    fs::create_directories(root + "/Game/SAVE");
    // Parts that exist come back in their true spelling. From the first part that does not exist,
    // the rest is kept as typed, so a new file can be created under the name the caller chose. A
    // drive letter, a "." and a trailing separator drop out, while ".." stays in the result.
    struct Case {
        std::string in;
        std::string want;
    } cases[] = {
        {Win("game/DATA/vrn_dt3E.dat"), root + "/Game/Data/VRN_DT3e.DAT"},
        {"C:" + Win("GAME/data/VRN_DT3e.DAT"), root + "/Game/Data/VRN_DT3e.DAT"},
        {root + "/game/data/x.new", root + "/Game/Data/x.new"},
        {Win("game/save/"), root + "/Game/SAVE"},
        {Win("game/missing/DEEPER/File.Txt"), root + "/Game/missing/DEEPER/File.Txt"},
        {Win("game/./data/../SAVE"), root + "/Game/Data/../SAVE"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VrnResolvePath(c.in.c_str()), c.want) << c.in;
}

// Folder listings kept for the case-blind look-up follow every change of the
// folder: a name added, renamed or removed, the folder made anew.
TEST_F(FileFixture, KeptFolderListingsFollowChanges)
{
    VrnSetFolderListingSettle(-1);  // kept at once, not only when settled
    auto resolve = [&](const char* rel) { return VrnResolvePath(Win(rel).c_str()); };
    auto tick = [] { usleep(30000); };  // past the file clock's granularity
    Put("Dir/One.txt", "1");
    EXPECT_EQ(resolve("dir/ONE.TXT"), root + "/Dir/One.txt");
    // The file does not exist yet, so the typed name comes back. The look-up also leaves a listing
    // without Two.txt, which the next Put has to make stale.
    EXPECT_EQ(resolve("DIR/TWO.TXT"), root + "/Dir/TWO.TXT");
    tick();
    // The pause before this gives the folder a new modification time; a change within the same
    // clock step could not be told from the old state.
    Put("Dir/Two.txt", "2");
    EXPECT_EQ(resolve("DIR/TWO.TXT"), root + "/Dir/Two.txt");
    tick();
    fs::rename(root + "/Dir/Two.txt", root + "/Dir/Three.txt");
    EXPECT_EQ(resolve("DIR/TWO.TXT"), root + "/Dir/TWO.TXT");
    EXPECT_EQ(resolve("DIR/three.TXT"), root + "/Dir/Three.txt");
    tick();
    // The folder comes back under another spelling, so the listing of the parent and that of the
    // folder itself are both out of date.
    fs::remove_all(root + "/Dir");
    Put("dIR/Four.txt", "4");
    EXPECT_EQ(resolve("DIR/ONE.TXT"), root + "/dIR/ONE.TXT");
    EXPECT_EQ(resolve("Dir/FOUR.txt"), root + "/dIR/Four.txt");
    // The setting is shared by the whole process, so it is put back for later tests.
    VrnSetFolderListingSettle(3);
}

TEST_F(FileFixture, ShiftJisNamesMeetUtf8Names)
{
    // "表" is 0x95 0x5C in Shift-JIS: its trail byte is a backslash.
    const std::string utf8Name = "\xE8\xA1\xA8\xE7\xA4\xBA.txt";
    Put(utf8Name, "hyouji");
    const std::string sjis = VrnToWindowsPath(root) + "\\" + VrnUtf8ToSjis(utf8Name);
    // Makes sure the name really contains the troublesome byte pair; code that split the path byte
    // by byte would cut the name in two here.
    ASSERT_NE(sjis.find("\x95\x5C"), std::string::npos);
    HANDLE h = CreateFileA(sjis.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char buf[16] = {};
    DWORD n = 0;
    EXPECT_TRUE(ReadFile(h, buf, sizeof(buf), &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "hyouji");
    CloseHandle(h);
    WIN32_FIND_DATAA fd;
    HANDLE f = FindFirstFileA((VrnToWindowsPath(root) + "\\*.TXT").c_str(), &fd);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    // The listing hands names back in Shift-JIS, although the disk holds them in UTF-8.
    EXPECT_EQ(std::string(fd.cFileName), VrnUtf8ToSjis(utf8Name));
    FindClose(f);
    // '?' stands for a whole character.
    f = FindFirstFileA((VrnToWindowsPath(root) + "\\??.txt").c_str(), &fd);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    FindClose(f);
    EXPECT_EQ(FindFirstFileA((VrnToWindowsPath(root) + "\\?.txt").c_str(), &fd), INVALID_HANDLE_VALUE);
}

TEST_F(FileFixture, NamesShiftJisCannotSpellSurviveTheRoundTrip)
{
    // "ó" has no Shift-JIS form; "\xFF\xFE" is not UTF-8 at all.
    const std::string names[] = {"j\xC3\xB3zef", "bad\xFF\xFE", "mix\xE8\xA1\xA8\xC3\xB3"};
    for (const std::string& name : names) {
        Put(name + "/f.txt", "x");
        // The Windows form has to carry enough to restore the exact bytes of the name, since the
        // next line expects the same path back.
        const std::string win = VrnToWindowsPath(root + "/" + name + "/f.txt");
        EXPECT_EQ(VrnResolvePath(win.c_str()), root + "/" + name + "/f.txt");
        EXPECT_EQ(GetFileAttributesA(win.c_str()), FILE_ATTRIBUTE_ARCHIVE);
    }
    WIN32_FIND_DATAA fd;
    HANDLE f = FindFirstFileA((VrnToWindowsPath(root) + "\\bad*").c_str(), &fd);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    FindClose(f);
    // A name taken from a listing must work as part of a path again, as in a program that lists a
    // folder and then opens what it found.
    const std::string again = VrnToWindowsPath(root) + "\\" + fd.cFileName + "\\f.txt";
    EXPECT_EQ(VrnResolvePath(again.c_str()), root + "/bad\xFF\xFE/f.txt");
}

TEST_F(FileFixture, OpensReadsWritesAndSeeks)
{
    const std::string p = Win("f.bin");
    // OPEN_EXISTING does not create the file, so this fails until CREATE_ALWAYS below has made it.
    EXPECT_EQ(CreateFileA(p.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    HANDLE h = CreateFileA(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
    EXPECT_EQ(n, 10u);
    EXPECT_TRUE(FlushFileBuffers(h));
    EXPECT_TRUE(CloseHandle(h));
    // CREATE_NEW insists on a file that does not exist yet.
    EXPECT_EQ(CreateFileA(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);

    h = CreateFileA(p.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize(h, nullptr), 10u);
    EXPECT_EQ(SetFilePointer(h, 7, nullptr, FILE_BEGIN), 7u);
    char buf[8] = {};
    EXPECT_TRUE(ReadFile(h, buf, 8, &n, nullptr));  // short read at the end is not an error
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(std::string(buf, 3), "789");
    // At the end of the file a read succeeds with a count of 0, which is how a caller recognises
    // the end.
    EXPECT_TRUE(ReadFile(h, buf, 8, &n, nullptr));
    EXPECT_EQ(n, 0u);
    // Two back from the end of 10 bytes is position 8.
    EXPECT_EQ(SetFilePointer(h, -2, nullptr, FILE_END), 8u);
    EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));  // opened for reading only
    CloseHandle(h);
    // A folder is not a file.
    EXPECT_EQ(CreateFileA(VrnToWindowsPath(root).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    // The invalid handle has to be refused with a plain failure, because callers may pass on the
    // result of an open that failed.
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(ReadFile(INVALID_HANDLE_VALUE, buf, 1, &n, nullptr));
}

TEST_F(FileFixture, FoldersAttributesRenamesAndDeletes)
{
    EXPECT_TRUE(CreateDirectoryA(Win("Dir").c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryA(Win("dir").c_str(), nullptr));  // exists, whatever the case
    EXPECT_EQ(GetFileAttributesA(Win("DIR").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    Put("Dir/a.txt", "a");
    Put("Dir/b.txt", "b");
    EXPECT_EQ(GetFileAttributesA(Win("dir/A.TXT").c_str()), FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(GetFileAttributesA(Win("dir/none").c_str()), INVALID_FILE_ATTRIBUTES);
    // Without the replace flag an existing target stops the move and the source stays, so the next
    // line can move it.
    EXPECT_FALSE(MoveFileExA(Win("dir/a.txt").c_str(), Win("dir/b.txt").c_str(), 0));
    EXPECT_TRUE(MoveFileExA(Win("dir/a.txt").c_str(), Win("dir/b.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
    std::ifstream in(root + "/Dir/b.txt");
    std::string s;
    in >> s;
    EXPECT_EQ(s, "a");
    // Deleting as a file must not remove a folder.
    EXPECT_FALSE(DeleteFileA(Win("dir").c_str()));
    EXPECT_TRUE(DeleteFileA(Win("DIR/B.TXT").c_str()));
    EXPECT_FALSE(DeleteFileA(Win("DIR/B.TXT").c_str()));
    // Works because the folder is empty by now: a.txt was moved over b.txt, and b.txt was deleted.
    EXPECT_TRUE(RemoveDirectoryA(Win("dir").c_str()));
}

TEST_F(FileFixture, FindListsLikeWindows)
{
    Put("d/beta.DAT", "");
    Put("d/Alpha.dat", "");
    Put("d/gamma.txt", "");
    fs::create_directories(root + "/d/Sub");
    // Collects the names a pattern finds, in the order they are delivered; a pattern without a
    // match gives an empty list.
    auto list = [&](const std::string& pattern) {
        std::vector<std::string> names;
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA((Win("D") + "\\" + pattern).c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE)
            return names;
        // FindFirstFileA has already filled in the first entry, so it is stored before the next
        // one is asked for.
        do
            names.push_back(fd.cFileName);
        while (FindNextFileA(h, &fd));
        EXPECT_TRUE(FindClose(h));
        return names;
    };
    // The dot entries come first, then the names sorted without regard to case, with the folder
    // among the files.
    EXPECT_EQ(list("*"), (std::vector<std::string>{".", "..", "Alpha.dat", "beta.DAT", "gamma.txt", "Sub"}));
    // "*.*" also has to match names without a dot, such as Sub.
    EXPECT_EQ(list("*.*"), list("*"));
    EXPECT_EQ(list("*.dat"), (std::vector<std::string>{"Alpha.dat", "beta.DAT"}));
    EXPECT_EQ(list("?AMMA.*"), (std::vector<std::string>{"gamma.txt"}));
    EXPECT_EQ(list("none*"), std::vector<std::string>{});
    WIN32_FIND_DATAA fd;
    // A name without wildcards finds just that entry, which is a way to ask for its attributes.
    HANDLE h = FindFirstFileA((Win("D") + "\\sub").c_str(), &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(fd.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    FindClose(h);
}

TEST(FileTime, ConvertsBetweenClocks)
{
    // 2004-03-05 06:07:09 UTC.
    const int64_t t = 1078466829;
    FILETIME ft = VrnUnixTimeToFileTime(t);
    EXPECT_EQ(VrnFileTimeToUnixTime(ft), t);
    SYSTEMTIME st{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
    EXPECT_EQ(st.wYear, 2004);
    EXPECT_EQ(st.wMonth, 3);
    EXPECT_EQ(st.wDay, 5);
    // Days count from Sunday as 0, so 5 is a Friday.
    EXPECT_EQ(st.wDayOfWeek, 5);
    EXPECT_EQ(st.wHour, 6);
    WORD date = 0, time = 0;
    ASSERT_TRUE(FileTimeToDosDateTime(&ft, &date, &time));
    // The DOS date packs the years since 1980, the month and the day into 7, 4 and 5 bits: 24, 3
    // and 5 give 12389. In the time, 9 seconds are stored as 4, which reads back as 8.
    EXPECT_EQ(date, ((2004 - 1980) << 9) | (3 << 5) | 5);
    EXPECT_EQ(time, (6 << 11) | (7 << 5) | 4);  // seconds in two-second steps
    FILETIME old = VrnUnixTimeToFileTime(0);    // 1970 has no DOS date
    EXPECT_FALSE(FileTimeToDosDateTime(&old, &date, &time));
}

TEST_F(FileFixture, ShellFoldersFollowXdg)
{
    char path[MAX_PATH];
    setenv("XDG_DATA_HOME", (root + "/xdg").c_str(), 1);
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, 0, path), S_OK);
    EXPECT_EQ(std::string(path), VrnToWindowsPath(root + "/xdg"));
    // The XDG rules accept absolute paths only, so a relative value counts as not set and the
    // default under the home folder applies.
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    const char* home = std::getenv("HOME");
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, 0, path), S_OK);
    if (home) {
        EXPECT_EQ(std::string(path), VrnToWindowsPath(std::string(home) + "/.local/share"));
    }
    // 301 characters do not fit into MAX_PATH, and the call has to fail rather than return a
    // shortened path.
    setenv("XDG_DATA_HOME", ("/" + std::string(300, 'x')).c_str(), 1);
    EXPECT_NE(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, 0, path), S_OK);
    // The environment belongs to the whole process, so the variable must not stay set for later
    // tests.
    unsetenv("XDG_DATA_HOME");
}

TEST_F(FileFixture, DriveTypesAndLibraries)
{
    EXPECT_EQ(GetDriveTypeA(Win("no/such/folder").c_str()), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
    const UINT t = GetDriveTypeA(VrnToWindowsPath(root).c_str());
    // The exact type depends on the disk the tests run on, so only the two answers that would be
    // wrong for a work folder are ruled out.
    EXPECT_NE(t, static_cast<UINT>(DRIVE_CDROM));
    EXPECT_NE(t, static_cast<UINT>(DRIVE_NO_ROOT_DIR));
    // The file exists but is no loadable library, so the load fails on its content; the next name
    // fails because there is no file.
    Put("hostenv.dll", "MZ not a library here");
    EXPECT_EQ(LoadLibraryA(Win("hostenv.dll").c_str()), nullptr);
    EXPECT_EQ(LoadLibraryA(Win("missing.dll").c_str()), nullptr);
    EXPECT_EQ(GetProcAddress(nullptr, "GetUserPath"), nullptr);
}

} // namespace
