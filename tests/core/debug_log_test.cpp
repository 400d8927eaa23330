/*
 * Pins down the debug log byte by byte, then the error message box, the on-screen console and the
 * frame counter. Many tests hold a CLogCapture, call the logging functions and compare the bytes
 * or entries the capture reads back. Each entry in the file ends in a zero byte, so expected
 * strings are built with explicit lengths or an added zero. The code under test works on shared
 * state such as g_bLogOn, g_DebugText, the clock and the environment, so tests set what they need
 * first and often put it back at the end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "core/debug_log.h"
#include "core/frame_timer.h"
#include "testkit/log_capture.h"
#include "win_base.h"

namespace {

// The bytes one call adds to the log.
template <typename Fn>
std::string AddedBytes(const CLogCapture& log, Fn&& fn)
{
    // Whatever lies past the old size was written by fn, so the header from opening the log stays
    // out of the result.
    const size_t before = log.Bytes().size();
    fn();
    return log.Bytes().substr(before);
}

TEST(DebugLog, DebugPrintfLineEndsAndLengths)
{
    const std::string s253(253, 'x'), s254(254, 'x'), s300(300, 'y');
    struct Case {
        const char* name;
        std::string text;
        std::string bytes;
    };
    // A final line feed gains a carriage return only if some other character stands before it and
    // the result fits 255 characters plus the zero. 253 letters and a line feed become 253 + 2 =
    // 255 and fit; 254 letters would need 256, so the line feed stays bare. The explicit lengths
    // count the literal's own zero, which is written too.
    const Case cases[] = {
        {"letter and line feed", "a\n", std::string("a\r\n", 4)},
        {"already carriage return", "a\r\n", std::string("a\r\n", 4)},
        {"only a line feed", "\n", std::string("\n", 2)},
        {"no line end", "ab", std::string("ab", 3)},
        {"two line feeds: only the last", "x\n\n", std::string("x\n\r\n", 5)},
        {"254 characters are converted", s253 + "\n", s253 + std::string("\r\n", 3)},
        {"255 characters have no room", s254 + "\n", s254 + std::string("\n", 2)},
        {"cut to 255", s300, s300.substr(0, 255) + std::string(1, '\0')},
        {"empty writes nothing", "", ""},
    };
    CLogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string got = AddedBytes(log, [&] { DebugPrintf("%s", c.text.c_str()); });
        EXPECT_EQ(HexBytes(got), HexBytes(c.bytes));
    }
}

TEST(DebugLog, WriteLogKeepsBareLineFeedAndZeroByte)
{
    CLogCapture log;
    EXPECT_EQ(HexBytes(AddedBytes(log, [] { EXPECT_TRUE(WriteLog("InitDirectSound\n")); })),
              HexBytes(std::string("InitDirectSound\n", 17)));
    // An empty text still makes an entry here, one zero byte, whereas DebugPrintf writes nothing
    // for it.
    EXPECT_EQ(AddedBytes(log, [] { EXPECT_TRUE(WriteLog("")); }), std::string(1, '\0'));
}

TEST(DebugLog, NothingIsWrittenWhileOff)
{
    CLogCapture log;
    g_bLogOn = 0;
    const std::string before = log.Bytes();
    EXPECT_FALSE(WriteLog("x\n"));
    EXPECT_FALSE(DebugPrintf("y %d\n", 1));
    // The flag is global, so it goes back on before the test ends.
    g_bLogOn = 1;
    EXPECT_EQ(log.Bytes(), before);
}

TEST(DebugLog, HeaderAndTrailerBytes)
{
    setenv("VRN_GAME_DIR", "/tmp/vrn game/", 1);
    VrnResetProgramDir();
    // Without LOGNAME the header shows the user name as (null), which the expected text below
    // relies on.
    unsetenv("LOGNAME");
    ReadProductVersion();
    std::string bytes;
    std::string folder;
    {
        // The header is written as the capture opens the log and the trailer by CloseDebugLog, so
        // the bytes are read after the close but while the capture still exists.
        CLogCapture log;
        folder = log.Folder();
        CloseDebugLog();
        bytes = log.Bytes();
    }
    unsetenv("VRN_GAME_DIR");
    VrnResetProgramDir();

    std::string expected;
    expected += g_szAppTitle;
    // 42 characters and the zero make 43. The title before it gets no zero of its own because both
    // belong to one entry. The ending is what DebugPrintf makes of two line feeds: only the last
    // is converted.
    expected += std::string(" for Windows. Version[1.0.0.1]. LogFile\n\r\n", 43);
    expected += std::string("起動ディレクトリ[\\tmp\\vrn game\\]\r\n") + '\0';
    expected += std::string("ユーザー名[(null)]\n\r\n") + '\0';
    expected += std::string(";--- End of debug log ------------------------------\n") + '\0';
    EXPECT_EQ(HexBytes(bytes), HexBytes(expected));
}

TEST(DebugLog, HeaderNamesLogname)
{
    // LOGNAME must be set before the capture is made, since the header naming the user is written
    // at that point.
    setenv("LOGNAME", "player", 1);
    CLogCapture log;
    const std::string bytes = log.Bytes();
    EXPECT_NE(bytes.find(std::string("ユーザー名[player]\n\r\n") + '\0'), std::string::npos);
    unsetenv("LOGNAME");
}

TEST(DebugLog, LogIdReplacesWin)
{
    struct Case {
        const char* id;  // null: unset
        const char* name;
    };
    // At most three characters of LOG_ID take the place of WIN. With three the .LOG that follows
    // survives; with fewer the name ends right after them, so X gives VRN_X and an empty value
    // gives VRN_.
    const Case cases[] = {
        {nullptr, "VRN_WIN.LOG"}, {"ABC", "VRN_ABC.LOG"}, {"X", "VRN_X"}, {"ABCDEF", "VRN_ABC.LOG"}, {"", "VRN_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id ? c.id : "(unset)");
        if (c.id)
            setenv("LOG_ID", c.id, 1);
        else
            unsetenv("LOG_ID");
        // The longest name, VRN_WIN.LOG, has 11 characters and needs 12 bytes with its zero.
        char szName[12];
        GetDebugLogName(szName);
        EXPECT_STREQ(szName, c.name);
    }
    setenv("LOG_ID", "X", 1);
    {
        CLogCapture log;
        EXPECT_FALSE(log.Bytes("VRN_X").empty());
    }
    unsetenv("LOG_ID");
}

TEST(DebugLog, UncreatableLogTurnsLoggingOff)
{
    CLogCapture log;
    // The open file is closed and removed first, so that OpenDebugLog has to create it anew and
    // meets the folder instead.
    CloseDebugLog();
    std::remove("VRN_WIN.LOG");
    ASSERT_EQ(mkdir("VRN_WIN.LOG", 0755), 0);  // a folder in the file's place
    OpenDebugLog();
    EXPECT_EQ(g_bLogOn, 0);
    EXPECT_FALSE(DebugPrintf("x\n"));
    rmdir("VRN_WIN.LOG");
}

TEST(DebugLog, RaiseErrorLogsThenThrowsTheFatalInteger)
{
    CLogCapture log;
    int thrown = 0;
    try {
        RaiseError("CMenu: GetMenuItemData() is Failed. %d < %d\n", 7, 3);
    } catch (int v) {
        thrown = v;
    }
    EXPECT_EQ(thrown, 0x12345678);
    // Entries() leaves out the header that Bytes() includes, so the raised message is the single
    // entry.
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], "CMenu: GetMenuItemData() is Failed. 7 < 3\r\n");

    // The throw must not depend on logging: callers rely on RaiseError not returning even when the
    // log is off.
    g_bLogOn = 0;
    EXPECT_THROW(RaiseError("quiet\n"), int);
    g_bLogOn = 1;
}

// Keeps the arguments of the latest message box and how many boxes were asked for.
struct BoxCall {
    std::string text, caption;
    UINT type = 0;
    int count = 0;
};
BoxCall g_box;

// Stands in for the real box, so that the test neither shows a window nor waits for a click.
int RecordBox(LPCSTR text, LPCSTR caption, UINT type)
{
    g_box.text = text;
    g_box.caption = caption;
    g_box.type = type;
    ++g_box.count;
    return IDOK;
}

TEST(DebugLog, ErrorMessageBoxFormatsAndCaptionsWithTitle)
{
    VrnSetMessageBoxHook(RecordBox);
    g_box = {};
    ErrorMessageBox("%s が見つかりません (%d)", "VRN_DT00.DIR", 2);
    // The second call overwrites the first one's record, so the first counts only towards the
    // total of two. 400 characters are cut to 255.
    const std::string longText(400, 'z');
    ErrorMessageBox("%s", longText.c_str());
    VrnSetMessageBoxHook(nullptr);
    EXPECT_EQ(g_box.count, 2);
    EXPECT_EQ(g_box.text, longText.substr(0, 255));
    EXPECT_EQ(g_box.caption, g_szAppTitle);
    EXPECT_EQ(g_box.type, MB_ICONERROR | MB_SYSTEMMODAL | MB_SETFOREGROUND);
}

TEST(DebugLog, ProductVersionDropsBlanksAndCommas)
{
    ASSERT_STREQ(VrnProductVersionResource(), "1, 0, 0, 1");
    ReadProductVersion();
    EXPECT_STREQ(GetProductVersion(), "1.0.0.1");
}

TEST(DebugLog, EntriesFromTwoThreadsNeverInterleave)
{
    constexpr int kPerThread = 150;
    CLogCapture log;
    // Each entry is "<letter><number> <letters...>" and a line end; through
    // DebugPrintf and WriteLog alternately.
    auto writer = [](char tag) {
        const std::string run(120, tag);
        // Even numbers go through WriteLog and end in a bare line feed, odd ones through
        // DebugPrintf with a carriage return added. The longest text, about 126 characters, stays
        // well below the 255 limit, so no entry is cut.
        for (int i = 0; i < kPerThread; ++i) {
            if (i % 2)
                DebugPrintf("%c%d %s\n", tag, i, run.c_str());
            else
                WriteLog((std::string(1, tag) + std::to_string(i) + " " + run + "\n").c_str());
        }
    };
    std::thread a(writer, 'A'), b(writer, 'B');
    a.join();
    b.join();
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 2u * kPerThread);
    int counts[2] = {};
    for (const std::string& e : entries) {
        ASSERT_GE(e.size(), 2u);
        const char tag = e[0];
        // Also guards the index below, as tag - 'A' must be 0 or 1.
        ASSERT_TRUE(tag == 'A' || tag == 'B') << e;
        ++counts[tag - 'A'];
        const size_t space = e.find(' ');
        ASSERT_NE(space, std::string::npos) << e;
        // Takes off the one or two line end bytes, so exactly the 120 letters after the blank are
        // left to check for letters of the other thread.
        const size_t end = e.size() - (e.ends_with("\r\n") ? 2 : 1);
        ASSERT_EQ(end - space - 1, 120u) << e;
        for (size_t i = space + 1; i < end; ++i)
            ASSERT_EQ(e[i], tag) << e;
    }
    EXPECT_EQ(counts[0], kPerThread);
    EXPECT_EQ(counts[1], kPerThread);
}

TEST(DebugLog, ALineOfSeveralEntriesStaysWholeWhileAnotherThreadLogs)
{
    // The main thread starts a line ("InitSoundEffect: "), the timer thread
    // logs whole lines and a line of its own in two entries, then the main
    // thread ends its line: the main thread's line is written first and
    // whole, at once (a crash would still show it), the timer thread's
    // lines after it, each whole and in their order.
    CLogCapture log;
    std::mutex m;
    std::condition_variable cv;
    // Stage 1 means the main thread's line is open, stage 2 that the timer thread has logged all
    // its entries. The steps thus run in a fixed order without sleeping.
    int stage = 0;
    auto waitFor = [&](int n) {
        std::unique_lock<std::mutex> lk(m);
        cv.wait(lk, [&] { return stage >= n; });
    };
    auto advance = [&] {
        std::lock_guard<std::mutex> lk(m);
        ++stage;
        cv.notify_all();
    };
    std::string afterOpen;
    std::thread timer([&] {
        waitFor(1);
        DebugPrintf("CWave::Stop 01\n");
        WriteLog("SetPointer ");
        DebugPrintf("%d\n", 0);
        advance();
    });
    // The timer thread is still held at stage 1, so nothing of its output can slip in before this
    // size is taken.
    const size_t before = log.Bytes().size();
    DebugPrintf("InitSoundEffect: ");
    afterOpen = log.Bytes().substr(before);
    advance();
    waitFor(2);
    DebugPrintf("Success!\n");
    timer.join();
    EXPECT_EQ(HexBytes(afterOpen), HexBytes(std::string("InitSoundEffect: \0", 18))) << "written at once";
    // The literal is split before the last 0 because \00 would be read as one octal escape and
    // swallow the digit. The lengths add up to 18 + 11 + 17 + 12 + 4 = 62.
    const std::string want = std::string("InitSoundEffect: \0Success!\r\n\0CWave::Stop 01\r\n\0SetPointer \0" "0\r\n\0", 62);
    EXPECT_EQ(HexBytes(log.Bytes().substr(before)), HexBytes(want));
}

TEST(DebugLog, ConsoleWrapsAndScrolls)
{
    ClearDebugConsole();
    DebugConsolePrintf("%s", std::string(70, 'x').c_str());
    // A row holds 64 characters, so 70 wrap into 64 and 6. The full row is compared by count,
    // which does not rely on a zero after it.
    EXPECT_EQ(std::string(g_DebugText.m_szConsole[0], 64), std::string(64, 'x'));
    EXPECT_EQ(std::string(g_DebugText.m_szConsole[1], 6), std::string(6, 'x'));
    EXPECT_EQ(g_DebugText.m_nConsoleLines, 1);
    DebugConsolePrintf("\n");
    for (int i = 2; i < 60; ++i)
        DebugConsolePrintf("line %d\n", i);
    // The sixtieth line end scrolled the oldest line out; the last is empty.
    EXPECT_EQ(g_DebugText.m_nConsoleLines, DEBUG_TEXT_ROWS - 1);
    EXPECT_EQ(std::string(g_DebugText.m_szConsole[0], 7), std::string(6, 'x') + '\0');
    EXPECT_STREQ(g_DebugText.m_szConsole[1], "line 2");
    EXPECT_STREQ(g_DebugText.m_szConsole[58], "line 59");
    EXPECT_STREQ(g_DebugText.m_szConsole[59], "");
    ClearDebugConsole();
    EXPECT_EQ(g_DebugText.m_szConsole[0][0], '\0');
    EXPECT_EQ(g_DebugText.m_nConsoleLines, 0);
}

} // namespace

namespace {

TEST(DebugHooks, FpsCounterShowsTheLastWholeSecond)
{
    // With a manual clock no time passes between the draws, so the second ends exactly where the
    // test says.
    VrnClockSetManual(true);
    g_FrameTimer.m_fLastDelta = 16.5f;
    ResetFpsCounter();
    for (int i = 0; i < 25; ++i)
        DrawFpsCounter();
    EXPECT_STREQ(g_DebugText.m_szPlane[0][0], "FPS   0 16.500000");
    VrnClockAdvanceUs(1000 * 1000);
    // This draw closes the second and is counted in it: 25 + 1 = 26. Until then the counter shows
    // 0, as no second was complete.
    DrawFpsCounter();
    EXPECT_STREQ(g_DebugText.m_szPlane[0][0], "FPS  26 16.500000");
    // One millisecond short of the next full second, so the old figure must stay.
    VrnClockAdvanceUs(999 * 1000);
    DrawFpsCounter();
    EXPECT_STREQ(g_DebugText.m_szPlane[0][0], "FPS  26 16.500000");
    VrnClockSetManual(false);
    g_FrameTimer.m_fLastDelta = 0.0f;
}

// A global, so that the hook below can count its calls without capturing anything.
int g_nClearDebugTextCalls = 0;

TEST(DebugHooks, ConsoleClearUsesTheRendererHookWhenSet)
{
    // Filled with a non-zero letter so that a clear can be seen. Without a hook ClearDebugConsole
    // has to empty the planes itself.
    std::memset(g_DebugText.m_szPlane, 'p', sizeof(g_DebugText.m_szPlane));
    ClearDebugConsole();
    EXPECT_EQ(g_DebugText.m_szPlane[1][59][63], '\0');

    std::memset(g_DebugText.m_szPlane, 'p', sizeof(g_DebugText.m_szPlane));
    g_nClearDebugTextCalls = 0;
    SetClearDebugTextHook([] {
        ++g_nClearDebugTextCalls;
        std::memset(g_DebugText.m_szPlane, 0, sizeof(g_DebugText.m_szPlane));
    });
    ClearDebugConsole();
    SetClearDebugTextHook(nullptr);
    EXPECT_EQ(g_nClearDebugTextCalls, 1);
    EXPECT_EQ(g_DebugText.m_szPlane[0][0][0], '\0');
}

} // namespace
