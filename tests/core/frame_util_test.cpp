/*
 * Pins exact results of the random generator, the two script stacks, the message pump, the path
 * helpers and the byte copies. The generator is one shared state, so three numbers are drawn
 * during static initialisation and the later tests seed it before they compare. One set of typed
 * tests runs over both stacks, with StackTraits supplying what differs. The pump test goes through
 * the process's message queue and g_LastMessage, so it empties the queue before it posts.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/debug_log.h"
#include "core/frame_util.h"
#include "testkit/log_capture.h"
#include "win_base.h"

namespace {

// Taken before any test runs: the generator's start value is 12345.
const int s_nFirstRandom[3] = {Random(), Random(), Random()};

// Values of the generator: bits 16 to 30 of state * 22695477, then
// state = product + 1. From 12345, the first is (12345 * 22695477) >> 16
// & 0x7FFF = 15301.
const int kFrom12345[] = {15301, 24996, 10921, 23577, 19316, 10386, 21959, 16484};
// From state 1 the product is 22695477, and 22695477 >> 16 = 346. RandomBelowEdges uses the first
// two entries to see whether a number was drawn.
const int kFrom1[] = {346, 130, 10982, 1090, 11656};

TEST(Random, SequenceFromStartValueAndAfterSeeding)
{
    EXPECT_EQ(s_nFirstRandom[0], kFrom12345[0]);
    EXPECT_EQ(s_nFirstRandom[1], kFrom12345[1]);
    EXPECT_EQ(s_nFirstRandom[2], kFrom12345[2]);

    SetRandomSeed(12345);
    for (int v : kFrom12345)
        EXPECT_EQ(Random(), v);
    SeedRandom(1);
    for (int v : kFrom1)
        EXPECT_EQ(Random(), v);
}

TEST(Random, SeedRandomAlsoSeedsTheRunTimeGenerator)
{
    SeedRandom(777);
    const int a = std::rand();
    std::srand(777);
    EXPECT_EQ(a, std::rand());
    // SetRandomSeed leaves the run time's generator alone.
    std::srand(5);
    // b is the first number after srand(5). Getting it again with SetRandomSeed in between shows
    // that the call did not touch that generator.
    const int b = std::rand();
    std::srand(5);
    SetRandomSeed(9);
    EXPECT_EQ(std::rand(), b);
}

TEST(Random, RandomBelowEdges)
{
    // A range of 0 returns 0 without a draw, while a range of 1 also returns 0 but uses up a
    // number, so the two shift later results differently. Otherwise the result is the draw modulo
    // the range: 346 % 100 = 46.
    struct Case {
        WORD range;
        int expected;         // from seed 1
        bool drawsANumber;
    };
    const Case cases[] = {
        {0, 0, false},
        {1, 0, true},
        {2, 346 % 2, true},
        {100, 346 % 100, true},
        {347, 346, true},
        {65535, 346, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        SetRandomSeed(1);
        EXPECT_EQ(RandomBelow(c.range), c.expected);
        // The next number tells whether the state moved.
        EXPECT_EQ(Random(), c.drawsANumber ? kFrom1[1] : kFrom1[0]);
    }
}

// Both stacks behave alike; only the item type and the empty value differ.
template <typename Stack>
struct StackTraits;
// Despite its name, CScriptQueue gives back the last item pushed first, as the tests below
// require.
template <>
struct StackTraits<CScriptQueue> {
    using Item = SHORT;
    static constexpr Item kEmpty = -1;
    static Item* Items(CScriptQueue& s) { return s.m_sItem; }
};
template <>
struct StackTraits<CScriptStack> {
    using Item = BYTE;
    static constexpr Item kEmpty = 255;
    static Item* Items(CScriptStack& s) { return s.m_byItem; }
};

template <typename Stack>
struct ScriptStacks : ::testing::Test {};
using StackTypes = ::testing::Types<CScriptQueue, CScriptStack>;
TYPED_TEST_SUITE(ScriptStacks, StackTypes);

TYPED_TEST(ScriptStacks, LastInFirstOutWithEmptyValue)
{
    using T = StackTraits<TypeParam>;
    TypeParam s;
    // The junk fill makes the test depend on Init writing the count and every item; a member it
    // skipped would still hold 0x5A bytes.
    std::memset(&s, 0x5A, sizeof(s));
    s.Init();
    EXPECT_EQ(s.m_byCount, 0);
    for (int i = 0; i < SCRIPT_STACK_DEPTH; ++i)
        EXPECT_EQ(T::Items(s)[i], T::kEmpty);
    // Popping an empty stack is allowed: it returns the empty value and the count stays 0 instead
    // of going below it.
    EXPECT_EQ(s.Pop(), T::kEmpty);
    EXPECT_EQ(s.m_byCount, 0);

    for (int v = 1; v <= 4; ++v)
        s.Push(static_cast<typename T::Item>(v));
    for (int v = 4; v >= 1; --v)
        EXPECT_EQ(s.Pop(), v);
    EXPECT_EQ(s.Pop(), T::kEmpty);
    EXPECT_EQ(s.m_byCount, 0);
}

TYPED_TEST(ScriptStacks, FifthPushIsFatal)
{
    using T = StackTraits<TypeParam>;
    CLogCapture log;
    TypeParam s;
    s.Init();
    for (int v = 1; v <= 4; ++v)
        s.Push(static_cast<typename T::Item>(v));
    int thrown = 0;
    try {
        // Four items fill the stack. The fifth push throws before it changes anything, so the
        // count stays 4 and the next Pop still returns 4.
        s.Push(5);
    } catch (int v) {
        thrown = v;
    }
    EXPECT_EQ(thrown, THROW_ABORT_PROGRAM);
    EXPECT_EQ(s.m_byCount, 4);
    EXPECT_EQ(s.Pop(), 4);
    EXPECT_EQ(log.Entries().size(), 1u);  // one line says why
}

TYPED_TEST(ScriptStacks, CorruptCountIsNeverIndexed)
{
    using T = StackTraits<TypeParam>;
    TypeParam s;
    s.Init();
    s.m_byCount = 200;  // as a damaged save could hold it
    // A count past the end of the array is handled as nothing to pop and is left at 200, while
    // Push treats it like a full stack and throws.
    EXPECT_EQ(s.Pop(), T::kEmpty);
    EXPECT_EQ(s.m_byCount, 200);
    EXPECT_THROW(s.Push(1), int);
}

int g_nDispatched = 0;
LRESULT CALLBACK CountingProc(HWND, UINT msg, WPARAM, LPARAM)
{
    // Counting WM_USER alone keeps other messages to this window out of the total.
    if (msg == WM_USER)
        ++g_nDispatched;
    return 0;
}

TEST(PumpMessages, DispatchesAndThrowsOnQuit)
{
    VrnClearMessageQueue();
    // The handle is just a number, not a created window; VrnSetWindowProc ties it to CountingProc.
    HWND hWnd = reinterpret_cast<HWND>(0x1234);
    VrnSetWindowProc(hWnd, CountingProc);
    g_nDispatched = 0;
    PostMessageA(hWnd, WM_USER, 0, 0);
    PostMessageA(hWnd, WM_USER, 0, 0);
    EXPECT_EQ(PumpMessages(), 0);
    EXPECT_EQ(g_nDispatched, 2);

    // One message stands on each side of the quit. The count goes from 2 to 3, so the pump
    // delivers what came before the quit and throws before it reaches the last one.
    PostMessageA(hWnd, WM_USER, 0, 0);
    PostQuitMessage(3);
    PostMessageA(hWnd, WM_USER, 0, 0);
    int thrown = 0;
    try {
        PumpMessages();
    } catch (int v) {
        thrown = v;
    }
    EXPECT_EQ(thrown, THROW_ABORT_PROGRAM);
    EXPECT_EQ(g_nDispatched, 3);  // nothing after the quit
    EXPECT_EQ(g_LastMessage.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(g_LastMessage.wParam, 3u);  // the exit code

    // An empty queue leaves the last message as it was.
    VrnClearMessageQueue();
    PumpMessages();
    EXPECT_EQ(g_LastMessage.message, static_cast<UINT>(WM_QUIT));
    VrnSetWindowProc(hWnd, nullptr);
}

TEST(Paths, GetModuleDirKeepsFinalBackslash)
{
    setenv("VRN_GAME_DIR", "/tmp/a b/game", 1);
    // The reset follows each change of the variable, here and at the end, so that the directory is
    // worked out anew and this one does not stay for later tests.
    VrnResetProgramDir();
    char szDir[MODULE_DIR_SIZE];
    GetModuleDir(nullptr, szDir);
    EXPECT_STREQ(szDir, "\\tmp\\a b\\game\\");
    unsetenv("VRN_GAME_DIR");
    VrnResetProgramDir();
}

TEST(Paths, CopyBaseName)
{
    struct Case {
        std::string src, expected;
    };
    // The name is cut at the first dot, not the last, so "a.b.c" gives "a" and a leading dot gives
    // an empty name. Without a dot it is cut at 260 characters.
    const Case cases[] = {
        {"map01.x3", "map01"},
        {"noext", "noext"},
        {"a.b.c", "a"},
        {".hidden", ""},
        {"", ""},
        {"顔グラ.bmp", "顔グラ"},
        {std::string(300, 'n'), std::string(260, 'n')},
        {std::string(260, 'n') + ".x", std::string(260, 'n')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src.substr(0, 20));
        // A name of 260 characters fills indexes 0 to 259 and its terminator takes 260, so index
        // 261 must still hold the fill character.
        char szOut[BASE_NAME_MAX + 1 + 8];
        std::memset(szOut, '#', sizeof(szOut));
        CopyBaseName(szOut, c.src.c_str());
        EXPECT_EQ(std::string(szOut), c.expected);
        EXPECT_EQ(szOut[BASE_NAME_MAX + 1], '#');  // nothing past the limit
    }
}

TEST(Paths, ConcatPathSeparateAndInPlace)
{
    char szOut[64];
    ConcatPath(szOut, "data\\", "C:\\Games\\");
    EXPECT_STREQ(szOut, "C:\\Games\\data\\");

    char szPath[64] = "C:\\Games\\";
    // The directory and the destination are the same buffer here, so the directory must survive
    // until the name has been appended to it.
    ConcatPath(szPath, "map\\m01.x3", szPath);
    EXPECT_STREQ(szPath, "C:\\Games\\map\\m01.x3");

    ConcatPath(szPath, "", szPath);
    EXPECT_STREQ(szPath, "C:\\Games\\map\\m01.x3");
}

TEST(Copies, AdvanceDestinationOrSourceForward)
{
    const BYTE src[6] = {1, 2, 3, 4, 5, 6};
    BYTE dst[6] = {};
    // One function returns the position after the last byte written, the other the position after
    // the last byte read, so a caller can chain copies without adding up lengths.
    EXPECT_EQ(CopyAdvanceDest(dst, src, 4), dst + 4);
    EXPECT_EQ(std::memcmp(dst, src, 4), 0);
    EXPECT_EQ(dst[4], 0);
    EXPECT_EQ(CopyAdvanceSrc(dst + 4, src + 4, 2), src + 6);
    EXPECT_EQ(std::memcmp(dst, src, 6), 0);
    EXPECT_EQ(CopyAdvanceDest(dst, src, 0), dst);

    // Forward, one byte at a time: an overlapping copy repeats the pattern.
    BYTE run[8] = {7, 9, 0, 0, 0, 0, 0, 0};
    // Byte 4 is read from byte 2, which this same call has just written. A copy that protected
    // overlapping data would give 7 9 7 9 0 0 0 0 instead.
    CopyAdvanceDest(run + 2, run, 6);
    const BYTE expected[8] = {7, 9, 7, 9, 7, 9, 7, 9};
    EXPECT_EQ(std::memcmp(run, expected, 8), 0);
}

} // namespace
