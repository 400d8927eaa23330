/*
 * Checks named mutexes, the byte format of requests between instances, and a second process
 * finding and raising the first one's window. Processes meet through a runtime folder, which has
 * to be set before a mutex is created or opened. The two-process test starts this same binary
 * again, with a filter for SingleInstanceChild and the folder in VRN_SYNC_CHILD_DIR. The child
 * opens the mutex, finds the window and asks for it twice; the parent then checks its counter and
 * pumps its queue.
 */
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "win_handle.h"
#include "win_sync.h"
#include "win_window.h"

// Handed to posix_spawn below, so the child sees the variables set and unset just before.
extern char** environ;

namespace {

const char kTitle[] = "ヴァルネル 風の環記 Tertia";
const char kClass[] = "Tarsil";

// The process id keeps parallel runs apart. A child has another id and can't work out the same
// name, which is why it is given the folder through the environment.
std::string TestDir(const char* leaf)
{
    const char* work = std::getenv("VRN_TEST_WORK");
    std::string dir = std::string(work ? work : "/tmp") + "/" + leaf + "-" + std::to_string(::getpid());
    return dir;
}

// Points the mutex and window calls at a private folder for one test and resets the setting
// afterwards. The name depends on the process id alone, so tests using this fixture in one process
// share the folder.
struct RuntimeDir : ::testing::Test {
    void SetUp() override
    {
        m_dir = TestDir("rt");
        VrnSetRuntimeDir(m_dir);
    }
    void TearDown() override { VrnSetRuntimeDir(""); }
    std::string m_dir;
};

TEST_F(RuntimeDir, NamedMutexExistsWhileAHandleHoldsIt)
{
    EXPECT_EQ(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, kTitle), nullptr);
    EXPECT_EQ(VrnSyncLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    HANDLE first = CreateMutexA(nullptr, FALSE, kTitle);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(VrnSyncLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    struct stat st {};
    // The folder must exist by now and be open to its owner alone; the mask strips the file type
    // bits from st_mode.
    ASSERT_EQ(::stat(m_dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    HANDLE opened = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, kTitle);
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(CloseHandle(opened));
    // Creating a name that is already held still returns a usable handle. The last error is what
    // tells the caller that it isn't the first.
    HANDLE second = CreateMutexA(nullptr, FALSE, kTitle);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(VrnSyncLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(CloseHandle(second));
    // Another name is another mutex.
    EXPECT_EQ(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "other"), nullptr);

    // Once the holder closes it, the lock file left behind does not count.
    EXPECT_TRUE(CloseHandle(first));
    EXPECT_EQ(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, kTitle), nullptr);
    // ERROR_SUCCESS here, not ERROR_ALREADY_EXISTS: whether the name is taken depends on a live
    // holder.
    HANDLE again = CreateMutexA(nullptr, FALSE, kTitle);
    EXPECT_EQ(VrnSyncLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    CloseHandle(again);
}

TEST(RuntimeFolder, AFolderOthersCanWriteIsRefused)
{
    std::string dir = TestDir("open");
    ::mkdir(dir.c_str(), 0700);
    ::chmod(dir.c_str(), 0777);
    // The mode was set with chmod because the one given to mkdir is cut by the umask. A refused
    // folder reads back as an empty path, and both mutex calls then return null.
    VrnSetRuntimeDir(dir);
    EXPECT_EQ(VrnRuntimeDir(), "");
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, "x"), nullptr);
    EXPECT_EQ(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "x"), nullptr);
    VrnSetRuntimeDir("");
}

// A size of 0 means more bytes are needed, -1 a request to reject, and a positive number the
// length of the complete request. F is followed by a flags byte, two 16-bit lengths (low byte
// first), the class and the title: 6 + 6 + 5 = 17 for Tarsil and Title. R carries an 8-byte window
// handle, 9 in total.
TEST(InstanceRequests, SizesAnswersAndMalformedInput)
{
    // Not a real window, just a value to publish. In an answer it appears low byte first as 42 42
    // and six zeros; eight zeros mean nothing was found.
    HWND w = reinterpret_cast<HWND>(0x4242);
    VrnPublishWindow(w, kClass, "Title");
    // The explicit length keeps the null bytes inside the requests.
    auto bytes = [](const char* p, size_t n) { return std::string(p, n); };
    struct Case {
        const char* what;
        std::string req;
        int size;
        std::string answer;
    } cases[] = {
        {"empty", "", 0, ""},
        {"unknown operation", "X", -1, ""},
        {"header incomplete", bytes("F\x03\x06\x00", 4), 0, ""},
        {"strings incomplete", bytes("F\x03\x06\x00\x05\x00Tars", 10), 0, ""},
        {"bad flags", bytes("F\x09\x00\x00\x00\x00", 6), -1, ""},
        {"field too long", bytes("F\x03\x01\x04\x00\x00", 6), -1, ""},
        {"found, class case differs", bytes("F\x03\x06\x00\x05\x00TARSILTitle", 17), 17,
         bytes("\x42\x42\0\0\0\0\0\0", 8)},
        {"title must match exactly", bytes("F\x03\x06\x00\x05\x00TarsilTITLE", 17), 17, std::string(8, '\0')},
        {"class only", bytes("F\x01\x06\x00\x00\x00Tarsil", 12), 12, bytes("\x42\x42\0\0\0\0\0\0", 8)},
        {"raise incomplete", bytes("R\x42\x42", 3), 0, ""},
        {"raise unknown", bytes("R\x01\0\0\0\0\0\0\0", 9), 9, std::string(1, '\0')},
        {"raise", bytes("R\x42\x42\0\0\0\0\0\0", 9), 9, std::string(1, '\1')},
    };
    int before = VrnRaiseRequestCount();
    for (const auto& c : cases) {
        const auto* p = reinterpret_cast<const uint8_t*>(c.req.data());
        EXPECT_EQ(VrnInstanceRequestSize(p, c.req.size()), c.size) << c.what;
        // Incomplete and rejected requests are passed on whole, to show that they get an empty
        // answer as well.
        size_t n = c.size > 0 ? static_cast<size_t>(c.size) : c.req.size();
        EXPECT_EQ(VrnAnswerInstanceRequest(p, n), c.answer) << c.what;
    }
    // The raise for the unknown handle is answered with 0 and doesn't count.
    EXPECT_EQ(VrnRaiseRequestCount() - before, 1);
    std::vector<HWND> raised;
    static std::vector<HWND>* s_raised = &raised;
    VrnTakeRaiseRequests([](HWND h) { s_raised->push_back(h); });
    EXPECT_EQ(raised, std::vector<HWND>{w});
    VrnUnpublishWindow(w);
}

LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

// The second start: run as a separate process by the test below.
TEST(SingleInstanceChild, SecondStartFindsAndRaisesTheFirst)
{
    const char* dir = std::getenv("VRN_SYNC_CHILD_DIR");
    // In a normal run the variable is unset and the test skips itself.
    if (!dir)
        GTEST_SKIP() << "runs only as the second process of TwoProcesses";
    VrnSetRuntimeDir(dir);
    HANDLE h = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, kTitle);
    ASSERT_NE(h, nullptr);
    CloseHandle(h);
    // This process creates no window, so a handle found here comes from the first process.
    HWND w = FindWindowA(kClass, kTitle);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(FindWindowA(kClass, "another title"), nullptr);
    // Each of these two calls reaches the first process as one raise request, hence the 2 it
    // expects.
    EXPECT_TRUE(BringWindowToTop(w));
    EXPECT_TRUE(SetForegroundWindow(w));
    if (!HasFailure()) {
        // Tells the first process that this test ran to its end.
        FILE* f = std::fopen((std::string(dir) + "/child-done").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
}

TEST_F(RuntimeDir, TwoProcessesSecondAsksFirstToRaiseItsWindow)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    VrnSetOpenGLWindows(false);
    VrnStopInstanceServer(); // answer from this test's runtime folder
    HANDLE mutex = CreateMutexA(nullptr, FALSE, kTitle);
    ASSERT_NE(mutex, nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = kClass;
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(WS_EX_APPWINDOW, kClass, kTitle, WS_POPUP | WS_VISIBLE, 0, 0, 64, 48, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    // Nothing is active yet, so the check after the message loop shows that the raise activated
    // the window.
    EXPECT_EQ(GetActiveWindow(), nullptr);
    int before = VrnRaiseRequestCount();

    // On Linux this link leads to the running executable, so the child is the same test binary.
    std::string self = "/proc/self/exe";
    char a0[] = "test_platform";
    char a1[] = "--gtest_filter=SingleInstanceChild.*";
    char* argv[] = {a0, a1, nullptr};
    // The child runs the whole filter, not a shard of it.
    std::string shards = std::getenv("GTEST_TOTAL_SHARDS") ? std::getenv("GTEST_TOTAL_SHARDS") : "";
    // Copied into strings because the pointers from getenv may not outlive the unsetenv calls.
    std::string index = std::getenv("GTEST_SHARD_INDEX") ? std::getenv("GTEST_SHARD_INDEX") : "";
    unsetenv("GTEST_TOTAL_SHARDS");
    unsetenv("GTEST_SHARD_INDEX");
    setenv("VRN_SYNC_CHILD_DIR", m_dir.c_str(), 1);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ);
    // Undone before the result of the spawn is asserted, so a failed assertion can't leave this
    // process with a changed environment.
    unsetenv("VRN_SYNC_CHILD_DIR");
    if (!shards.empty())
        setenv("GTEST_TOTAL_SHARDS", shards.c_str(), 1);
    if (!index.empty())
        setenv("GTEST_SHARD_INDEX", index.c_str(), 1);
    ASSERT_EQ(rc, 0);
    int status = 0;
    // This thread blocks here until the child exits, so the child's requests have to be answered
    // without the message loop running.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    struct stat st {};
    // An exit status of 0 isn't enough: a skipped test, or a filter that matches nothing, also
    // ends with 0.
    EXPECT_EQ(::stat((m_dir + "/child-done").c_str(), &st), 0) << "the second process did not run its test";

    // Both requests are counted before a message is pumped; the window becomes active in the loop
    // below.
    EXPECT_EQ(VrnRaiseRequestCount() - before, 2);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&m);
    EXPECT_EQ(GetActiveWindow(), w);

    DestroyWindow(w);
    UnregisterClassA(kClass, nullptr);
    VrnStopInstanceServer();
    CloseHandle(mutex);
    VrnClearMessageQueue();
}

} // namespace
