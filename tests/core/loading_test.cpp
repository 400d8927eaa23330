// The loading picture and the periodic timers: frames drawn by the timer
// (fired by hand on the test thread, and on the real timer thread while the
// test thread loads), the picture's choice and animation, a lost device,
// and starting and ending from any state.
#include <unistd.h>

#include <atomic>
#include <vector>

#include "core/archive.h"
#include "core/frame_util.h"
#include "core/loading.h"
#include "screen_device_fixture.h"
#include "testkit/archive_writer.h"
#include "testkit/log_capture.h"

namespace {

// Atomic because a timer callback may run on another thread; in the test below it runs on the test
// thread, which zeroes the count just before it moves the clock.
std::atomic<int> g_nTicks{0};
void CALLBACK CountTick(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) { ++g_nTicks; }

TEST(MMTimer, StartsStopsAndNeverOutlivesItsObject)
{
    VrnClockSetManual(true);
    VrnTimerSetManual(true);
    // Every count is compared with this baseline, so timers left running elsewhere do not upset
    // the test.
    const int before = VrnTimerCount();
    {
        CMMTimer t;
        EXPECT_EQ(t.m_uTimerId, 0u);
        t.TimerEnd();  // nothing running: nothing happens
        ASSERT_NE(t.Start(50, CountTick, 0), 0u);
        EXPECT_EQ(VrnTimerCount(), before + 1);
        g_nTicks = 0;
        // 100 ms covers two periods of 50 ms, yet one call to VrnTimerFireDue fires the timer
        // once: missed periods are not made up.
        VrnClockAdvanceUs(100000);
        EXPECT_EQ(VrnTimerFireDue(), 1);
        EXPECT_EQ(g_nTicks, 1);
        t.TimerEnd();
        EXPECT_EQ(t.m_uTimerId, 0u);
        EXPECT_EQ(VrnTimerCount(), before);
        // Started again and left running, so that leaving the scope gives the destructor something
        // to stop. It also shows that an ended timer can be reused.
        ASSERT_NE(t.Start(50, CountTick, 0), 0u);
    }
    // The destructor stopped the running timer.
    EXPECT_EQ(VrnTimerCount(), before);
    // A period of zero is refused: Start returns 0 and the id stays 0, the same value that means
    // "not running".
    CMMTimer bad;
    EXPECT_EQ(bad.Start(0, CountTick, 0), 0u);
    EXPECT_EQ(bad.m_uTimerId, 0u);
    VrnTimerSetManual(false);
    VrnClockSetManual(false);
}

TEST(LoadingPieces, PictureNumberAndAnimationFrames)
{
    // The number is divided by 100 and wrapped at 16 pictures: 1599 gives 15, 1600 gives 16 and so
    // 0 again, and 32767 gives 327, which leaves 7.
    const struct {
        int random, picture;
    } pictures[] = {{0, 0}, {99, 0}, {100, 1}, {1599, 15}, {1600, 0}, {32767, 7}};
    for (const auto& c : pictures)
        EXPECT_EQ(LoadingPictureIndex(c.random), c.picture) << c.random;
    // Each frame lasts 250 ms and shows one quarter of the texture, left to right and then down:
    // 750 ms is frame 3, the lower right. The last row keeps the arithmetic unsigned: 0xFFFFFFFF /
    // 250 is 17179869, which leaves 1 when divided by 4, the upper right.
    const struct {
        DWORD time;
        float u0, v0, u1, v1;
    } frames[] = {
        {0, 0, 0, 0.5f, 0.5f},        {249, 0, 0, 0.5f, 0.5f},    {250, 0.5f, 0, 1, 0.5f},
        {500, 0, 0.5f, 0.5f, 1},      {750, 0.5f, 0.5f, 1, 1},    {1000, 0, 0, 0.5f, 0.5f},
        {0xFFFFFFFF, 0.5f, 0, 1, 0.5f},
    };
    for (const auto& c : frames) {
        float u0, v0, u1, v1;
        GetLoadingFrameRect(c.time, &u0, &v0, &u1, &v1);
        // Exact comparison is fine here, since 0, 0.5 and 1 have exact float values.
        EXPECT_EQ(u0, c.u0) << c.time;
        EXPECT_EQ(v0, c.v0) << c.time;
        EXPECT_EQ(u1, c.u1) << c.time;
        EXPECT_EQ(v1, c.v1) << c.time;
    }
}

// Quarter colours of every loading picture (A4R4G4B4): red, green, blue, white.
const WORD kQuarter[4] = {0xFF00, 0xF0F0, 0xF00F, 0xFFFF};
// Same order as kQuarter, as the pixels read back from the back buffer. The index is also the
// animation frame number, which lets a test look up the colour it expects.
const DWORD kQuarterRgb[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

class LoadingTest : public ScreenDeviceTest {
protected:
    void SetUp() override
    {
        ScreenDeviceTest::SetUp();
        // Set before a test calls Begin, so that frames are drawn only when Tick fires them.
        VrnTimerSetManual(true);
        textureWork.resize(2u << 20);
        SetTextureLoadBuffer(textureWork.data(), static_cast<DWORD>(textureWork.size()));
        ASSERT_EQ(g_TextureCache.CreateTexture(256, 256, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &s_pSheet), D3D_OK);
        // In A4R4G4B4 this is full alpha, red and blue without green, and it reads back as
        // 0xFF00FF. No quarter of the picture has that colour, so strip and picture cannot be
        // mistaken for each other.
        Fill(s_pSheet, [](int, int) { return WORD(0xFF0F); });  // magenta
        ScreenHooks().pfnBindCursorSheet = [] { g_TextureCache.SetTexture(0, s_pSheet); };
        // Pixels are read inside the frame, just before it ends.
        s_pfnClearDepth = ScreenHooks().pfnClearDepth;
        // Wraps the hook saved just above: the three pixels are read first, then the saved hook
        // runs. Saving must come before replacing, or the wrapper would call itself without end.
        ScreenHooks().pfnClearDepth = [] {
            s_Picture = ReadPixel(g_lpBackBuffer, 64, 64);
            s_Strip = ReadPixel(g_lpBackBuffer, 136, 8);
            s_Outside = ReadPixel(g_lpBackBuffer, 300, 300);
            s_pfnClearDepth();
        };
        s_nExtra = 0;
        // None of the expected colours has this value, so a tick that draws nothing fails the
        // colour checks.
        s_Picture = s_Strip = s_Outside = 0xDEADBEEF;
    }
    void TearDown() override
    {
        // The timer ends first, while the sheet, the buffers and the hooks that a frame uses still
        // exist.
        g_LoadingTimer.End();
        VrnTimerSetManual(false);
        FreeTexture(&s_pSheet);
        SetTextureLoadBuffer(nullptr, 0);
        // The work areas point into vectors owned by this fixture, so they are detached before
        // those are destroyed.
        SetArchiveWorkAreas(nullptr, nullptr, 0);
        ScreenDeviceTest::TearDown();
    }
    template <class F> static void Fill(IDirect3DTexture8* t, F pixel)
    {
        D3DLOCKED_RECT lr;
        ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
        // Rows are stepped by lr.Pitch, which may be larger than the 512 bytes that 256 pixels
        // take up.
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                reinterpret_cast<WORD*>(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch)[x] = pixel(x, y);
        t->UnlockRect(0);
    }
    // Writes the same four-coloured image under every picture name, so the expected colours do not
    // depend on which picture Begin chooses.
    void MountPictures()
    {
        std::vector<uint8_t> pic(256 * 256 * 2);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                // Bit 0 of the index is the right half and bit 1 the lower half: x = 200, y = 10
                // gives 1, green.
                const WORD w = kQuarter[(x >= 128 ? 1 : 0) + (y >= 128 ? 2 : 0)];
                pic[(y * 256 + x) * 2] = BYTE(w);
                pic[(y * 256 + x) * 2 + 1] = BYTE(w >> 8);
            }
        char name[32];
        for (int i = 0; i < LOADING_PICTURE_COUNT; ++i) {
            std::snprintf(name, sizeof(name), "C_LOAD%02d._CH", i);
            archives.Add(47, name, pic);
        }
        archives.Write(folder);
        // Both areas must have their final size before their addresses are handed over, and must
        // be in place before the directories are loaded.
        dirTable.resize(ARCHIVE_DIR_TABLE_SIZE);
        readBuffer.resize(ARCHIVE_READ_BUFFER_SIZE);
        SetArchiveWorkAreas(dirTable.data(), readBuffer.data(), ARCHIVE_READ_BUFFER_SIZE);
        LoadArchiveDirs();
    }
    static void CALLBACK Extra(void*) { ++s_nExtra; }
    // Fires the timer once, 100 ms on.
    static int Tick()
    {
        VrnClockAdvanceUs(100000);
        return VrnTimerFireDue();
    }

    std::vector<BYTE> textureWork, dirTable, readBuffer;
    testkit::ArchiveWriter archives;
    // Static because the hooks are plain function pointers: their lambdas can capture nothing and
    // reach only static members.
    static inline IDirect3DTexture8* s_pSheet = nullptr;
    static inline void (*s_pfnClearDepth)() = nullptr;
    static inline std::atomic<int> s_nExtra{0};
    static inline DWORD s_Picture, s_Strip, s_Outside;
};

TEST_F(LoadingTest, FramesShowTheRingsTheStripAndTheAnimatedPicture)
{
    MountPictures();
    g_LoadingTimer.Begin(Extra);
    ASSERT_NE(GetLoadingPicture(), nullptr);
    EXPECT_NE(g_LoadingTimer.m_uTimerId, 0u);
    // Each pass moves the clock by 100 ms in Tick and 150 ms at the end, exactly one animation
    // frame. Six passes therefore show all four quarters and wrap round, whatever frame the first
    // one falls on.
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(Tick(), 1);
        const DWORD frame = (timeGetTime() / 250) % 4;
        EXPECT_EQ(s_nExtra, i + 1);
        EXPECT_EQ(s_Picture, kQuarterRgb[frame]);
        EXPECT_EQ(s_Strip, 0xFF00FFu);
        EXPECT_EQ(s_Outside, 0u);
        VrnClockAdvanceUs(150000);  // on to other animation frames
    }
    g_LoadingTimer.End();
    EXPECT_EQ(g_LoadingTimer.m_uTimerId, 0u);
    EXPECT_EQ(GetLoadingPicture(), nullptr);
    EXPECT_EQ(Tick(), 0);
    EXPECT_EQ(s_nExtra, 6);
}

TEST_F(LoadingTest, WithoutAPictureTheRingsAndStripStillTurn)
{
    // No archive is mounted here, so Init finds no picture and returns false. Begin still starts
    // the timer, and takes a null extra callback.
    EXPECT_FALSE(g_LoadingTimer.Init());
    g_LoadingTimer.Begin(nullptr);
    EXPECT_EQ(GetLoadingPicture(), nullptr);
    ASSERT_EQ(Tick(), 1);
    EXPECT_EQ(s_Strip, 0xFF00FFu);
    g_LoadingTimer.End();
}

TEST_F(LoadingTest, LostDeviceOnlyLogsUntilItIsBack)
{
    MountPictures();
    g_LoadingTimer.Begin(Extra);
    const struct {
        HRESULT hr;
        const char* line;
    } cases[] = {{D3DERR_DEVICELOST, "D3DERR_DEVICELOST\r\n"}, {D3DERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET\r\n"}};
    IDirect3DDevice8* pDevice = g_pd3dDevice;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        CLogCapture log;
        VrnD3DSetCooperativeLevelResult(c.hr);
        s_nExtra = 0;
        // Two ticks, each logging a prefix and the error name, make the four entries expected
        // below. The extra callback is not reached while the device is lost.
        ASSERT_EQ(Tick(), 1);
        ASSERT_EQ(Tick(), 1);
        EXPECT_EQ(s_nExtra, 0);
        const std::vector<std::string> want = {"TestCooperativeLevel() : ", c.line, "TestCooperativeLevel() : ",
                                               c.line};
        EXPECT_EQ(log.Entries(), want);
        // The callback leaves recovery to the main thread.
        EXPECT_EQ(g_pd3dDevice, pDevice);
    }
    VrnD3DSetCooperativeLevelResult(D3D_OK);
    // The same timer draws again without another Begin.
    ASSERT_EQ(Tick(), 1);
    EXPECT_EQ(s_nExtra, 1);
}

TEST_F(LoadingTest, BeginAndEndFromAnyState)
{
    MountPictures();
    const int timers = VrnTimerCount();
    g_LoadingTimer.End();  // not running: nothing to do
    EXPECT_EQ(VrnTimerCount(), timers);
    g_LoadingTimer.Begin(Extra);
    g_LoadingTimer.Begin(Extra);  // starts afresh, one timer
    EXPECT_EQ(VrnTimerCount(), timers + 1);
    ASSERT_EQ(Tick(), 1);
    EXPECT_EQ(s_nExtra, 1);
    g_LoadingTimer.TimerEnd();  // the override ends the picture too
    EXPECT_EQ(VrnTimerCount(), timers);
    EXPECT_EQ(GetLoadingPicture(), nullptr);
    g_LoadingTimer.End();
    EXPECT_EQ(VrnTimerCount(), timers);
    // No device: the timer runs and draws nothing.
    ScreenHooks().pfnGetDevice = [] { return static_cast<IDirect3DDevice8*>(nullptr); };
    g_LoadingTimer.Begin(Extra);
    // The count stays at 1 from the earlier tick: without a device the extra callback is skipped
    // as well.
    ASSERT_EQ(Tick(), 1);
    EXPECT_EQ(s_nExtra, 1);
    g_LoadingTimer.End();
}

// The real timer thread draws and presents while this thread creates,
// fills and frees textures and reads archive entries.
TEST_F(LoadingTest, TimerThreadDrawsWhileTheMainThreadLoads)
{
    MountPictures();
    VrnTimerSetManual(false);
    VrnClockSetManual(false);
    // Only errors added during this test count, so the total so far is kept for comparison.
    const uint64_t errors = VrnD3DGetStats().nGLErrors;
    ScreenHooks().pfnClearDepth = s_pfnClearDepth;  // no read-backs on the timer thread
    g_LoadingTimer.Begin(Extra);
    std::vector<BYTE> entry(256 * 256 * 2);
    // Until both threads have made progress (a slow machine only takes
    // longer; a starved timer thread runs into the deadline).
    const DWORD start = GetTickCount();
    int loads = 0;
    while ((loads < 20 || s_nExtra < 8) && GetTickCount() - start < 60000) {
        IDirect3DTexture8* t = nullptr;
        ASSERT_EQ(g_TextureCache.CreateTexture(64, 64, 1, 0, D3DFMT_A1R5G5B5, D3DPOOL_MANAGED, &t), D3D_OK);
        D3DLOCKED_RECT lr;
        ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
        std::memset(lr.pBits, loads & 0xFF, static_cast<size_t>(lr.Pitch) * 64);
        t->UnlockRect(0);
        FreeTexture(&t);
        // A full-sized result each time shows that drawing on the other thread does not disturb
        // archive reads.
        EXPECT_EQ(LoadDataNameBZ(entry.data(), -1, "C_LOAD03._CH", DWORD(entry.size())), entry.size());
        ++loads;
    }
    g_LoadingTimer.End();
    // Taken after End has returned. A callback still running or fired later would raise the count
    // during the 300 ms sleep.
    const int frames = s_nExtra;
    usleep(300000);
    EXPECT_EQ(s_nExtra, frames) << "a frame was drawn after End";
    EXPECT_GE(frames, 8);
    EXPECT_GE(loads, 20);
    EXPECT_EQ(VrnD3DGetStats().nGLErrors, errors);
    EXPECT_EQ(GetLoadingPicture(), nullptr);
}

} // namespace
