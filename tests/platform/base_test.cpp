/*
 * Checks the Windows calls the program relies on, together with the Vrn functions that steer them
 * from a test: a hand-driven clock, failing allocations, a settable program folder and a message
 * box hook. Most of these switches are global to the process, so a test that sets one puts it back
 * before it ends. The expected values follow the Windows conventions for return values, such as
 * the lengths reported for short buffers.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "sjis.h"
#include "win_base.h"

namespace {

// TearDown also runs after a failed ASSERT, so neither the stopped clock nor a disabled counter
// can reach a later test.
struct ManualClock : ::testing::Test {
    void SetUp() override { VrnClockSetManual(true); }
    void TearDown() override
    {
        VrnClockSetManual(false);
        VrnClockSetCounterAvailable(true);
    }
};

TEST_F(ManualClock, AllClocksMoveTogetherOnlyWhenDriven)
{
    LARGE_INTEGER f{}, c0{}, c1{};
    ASSERT_TRUE(QueryPerformanceFrequency(&f));
    EXPECT_EQ(f.QuadPart, VRN_PERFORMANCE_FREQUENCY);
    ASSERT_TRUE(QueryPerformanceCounter(&c0));
    DWORD t0 = timeGetTime();
    EXPECT_EQ(timeGetTime(), t0);
    VrnClockAdvanceUs(2500);
    ASSERT_TRUE(QueryPerformanceCounter(&c1));
    EXPECT_EQ(c1.QuadPart - c0.QuadPart, 2500 * VRN_PERFORMANCE_FREQUENCY / 1000000);
    // The millisecond clocks show whole milliseconds: 2500 us count as 2, and the remaining half
    // is carried along, giving 3.5 and 13.5 after the two sleeps, read as 3 and 13.
    EXPECT_EQ(timeGetTime() - t0, 2u);
    EXPECT_EQ(GetTickCount(), timeGetTime());
    // A busy wait on Sleep(0) must make progress.
    Sleep(0);
    EXPECT_EQ(timeGetTime() - t0, 3u);
    Sleep(10);
    EXPECT_EQ(timeGetTime() - t0, 13u);
}

TEST_F(ManualClock, CounterCanBeMadeUnavailable)
{
    VrnClockSetCounterAvailable(false);
    LARGE_INTEGER v{};
    EXPECT_FALSE(QueryPerformanceFrequency(&v));
    EXPECT_FALSE(QueryPerformanceCounter(&v));
}

TEST(ProgramFolder, ComesFromGameDirAsWindowsPath)
{
    setenv("VRN_GAME_DIR", "/tmp/some game/", 1);
    // The reset makes the changed variable take effect; it is needed again after the variable is
    // removed below.
    VrnResetProgramDir();
    char buf[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, buf, sizeof(buf));
    // Slashes turn into backslashes, and the trailing one does not lead to a doubled separator
    // before the program name.
    EXPECT_STREQ(buf, "\\tmp\\some game\\vrn_win3.exe");
    EXPECT_EQ(n, std::strlen(buf));
    EXPECT_EQ(VrnProgramDir(), "/tmp/some game");

    char small[8];
    // A result equal to the buffer size marks a cut path: seven characters and the terminator fill
    // the 8 bytes.
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof(small)), sizeof(small));
    EXPECT_STREQ(small, "\\tmp\\so");

    unsetenv("VRN_GAME_DIR");
    VrnResetProgramDir();
    EXPECT_NE(VrnProgramDir(), "/tmp/some game");
}

TEST(Environment, MissingAndShortBuffers)
{
    setenv("VRN_TEST_VALUE", "abcdef", 1);
    char buf[4];
    // Too short a buffer yields the size needed with the terminator, 6 + 1 = 7; a successful call
    // yields the length without it, 6.
    EXPECT_EQ(GetEnvironmentVariableA("VRN_TEST_VALUE", buf, sizeof(buf)), 7u);
    char big[16];
    EXPECT_EQ(GetEnvironmentVariableA("VRN_TEST_VALUE", big, sizeof(big)), 6u);
    EXPECT_STREQ(big, "abcdef");
    EXPECT_EQ(GetEnvironmentVariableA("VRN_TEST_NOT_SET_ANYWHERE", big, sizeof(big)), 0u);
}

TEST(GlobalMemory, AllocLockAndInjectedFailure)
{
    HGLOBAL h = GlobalAlloc(GHND, 64);
    ASSERT_NE(h, nullptr);
    auto* p = static_cast<unsigned char*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(p[i], 0);
    // False is the good outcome here: the last lock is gone.
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GlobalFree(h), nullptr);

    // One more allocation succeeds and the next returns null. The -1 below ends this, or later
    // allocations would fail too.
    VrnGlobalAllocFailAfter(1);
    HGLOBAL ok = GlobalAlloc(GMEM_MOVEABLE, 16);
    EXPECT_NE(ok, nullptr);
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 16), nullptr);
    VrnGlobalAllocFailAfter(-1);
    GlobalFree(ok);
}

// A window procedure is a plain function pointer and cannot capture, so it reports through
// globals.
HWND g_hSeen;
UINT g_uSeen;
LRESULT CALLBACK RecordProc(HWND h, UINT m, WPARAM, LPARAM)
{
    g_hSeen = h;
    g_uSeen = m;
    return 42;
}

TEST(MessageQueue, PostPeekDispatchAndQuit)
{
    VrnClearMessageQueue();
    HWND w = reinterpret_cast<HWND>(0x1000);
    VrnSetWindowProc(w, RecordProc);
    PostMessageA(w, WM_USER + 1, 7, 9);
    PostQuitMessage(3);
    MSG m{};
    // PM_NOREMOVE leaves the message queued, so the next call gets the same one.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_EQ(DispatchMessageA(&m), 42);
    EXPECT_EQ(g_hSeen, w);
    EXPECT_EQ(g_uSeen, static_cast<UINT>(WM_USER + 1));
    // The quit message comes after the posted one and carries the exit code in wParam.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    VrnSetWindowProc(w, nullptr);
    EXPECT_EQ(SendMessageA(w, WM_USER, 0, 0), 0);
}

std::string g_strBoxText;
int CaptureBox(LPCSTR text, LPCSTR, UINT)
{
    g_strBoxText = text;
    return IDOK;
}

TEST(MessageBox, HookReceivesText)
{
    VrnSetMessageBoxHook(CaptureBox);
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_ICONERROR), IDOK);
    EXPECT_EQ(g_strBoxText, "text");
    VrnSetMessageBoxHook(nullptr);
}

TEST(ShiftJis, RoundTripAndUnconvertibleBytesKept)
{
    const std::string utf8 = "\xE9\xA2\xA8\xE3\x81\xAE"; // 風の
    // Two characters of three bytes each become two of two bytes each.
    const std::string sjis = VrnUtf8ToSjis(utf8);
    EXPECT_EQ(sjis, std::string("\x95\x97\x82\xCC"));
    EXPECT_EQ(VrnSjisToUtf8(sjis), utf8);
    EXPECT_EQ(VrnSjisToUtf8("plain"), "plain");
    // A lone lead byte at the end does not convert and is kept.
    const std::string broken = std::string("a\x82", 2);
    EXPECT_EQ(VrnSjisToUtf8(broken).size(), 2u);
}

TEST(ProductVersion, ResourceSpelling)
{
    EXPECT_STREQ(VrnProductVersionResource(), "1, 0, 0, 1");
}

} // namespace
