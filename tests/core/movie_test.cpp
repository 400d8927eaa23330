// Movie playback on a headless device: movies written at test time play to
// their end with their frames in the texture and on screen and their sound
// in the mixer, skip on a key with a closing fade, and a missing or broken
// movie ends at once.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/frame_timer.h"
#include "core/input.h"
#include "core/movie.h"
#include "core/sound_effect.h"
#include "screen_device_fixture.h"
#include "testkit/log_capture.h"
#include "testkit/movie_writer.h"
#include "ui/screen_hooks.h"

namespace {

// Each side is the smallest power of two that holds n, and an exact power stays as it is: 64 gives
// 64, while 641 no longer fits 512 and goes up to 1024.
TEST(MoviePieces, TextureSidesCoverTheFrame)
{
    const struct {
        int n, side;
    } cases[] = {{1, 1}, {2, 2}, {3, 4}, {64, 64}, {240, 256}, {320, 512}, {480, 512}, {641, 1024}};
    for (const auto& c : cases)
        EXPECT_EQ(MovieTextureSide(c.n), c.side) << c.n;
}

// Source pixels are four bytes in the order blue, green, red, unused, and the low bits are cut
// off, not rounded. 07 03 07 therefore becomes 0, while 08 04 08 is the smallest value that sets
// one bit in each channel: 0x0800 + 0x0020 + 0x0001 = 0x0821.
TEST(MoviePieces, ThirtyTwoBitPixelsBecomeR5G6B5)
{
    const struct {
        BYTE b, g, r, x;
        WORD want;
    } cases[] = {
        {0, 0, 0, 0xFF, 0x0000},       {0xFF, 0xFF, 0xFF, 0, 0xFFFF}, {0, 0, 0xFF, 0, 0xF800},
        {0, 0xFF, 0, 0, 0x07E0},       {0xFF, 0, 0, 0, 0x001F},       {0x07, 0x03, 0x07, 0, 0x0000},
        {0x08, 0x04, 0x08, 0, 0x0821}, {0x12, 0x34, 0x56, 0x78, (0x56 >> 3) << 11 | (0x34 >> 2) << 5 | (0x12 >> 3)},
    };
    std::vector<BYTE> row;
    for (const auto& c : cases)
        row.insert(row.end(), {c.b, c.g, c.r, c.x});
    // One word more than the row needs, filled with a marker, so that a write past the last pixel
    // shows up in out.back().
    std::vector<WORD> out(std::size(cases) + 1, 0xABCD);
    ConvertMovieRowTo565(row.data(), out.data(), static_cast<int>(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(out[i], cases[i].want) << i;
    EXPECT_EQ(out.back(), 0xABCD);  // nothing past the row
}

// The band leaves a sixth of the height free at the top and at the bottom, and both edges move up
// by half a pixel: 480 / 6 = 80 gives 79.5 and 400 - 0.5 gives 399.5.
TEST(MoviePieces, BandIsTheMiddleTwoThirds)
{
    float top, bottom;
    GetMovieBand(480, &top, &bottom);
    EXPECT_FLOAT_EQ(top, 79.5f);
    EXPECT_FLOAT_EQ(bottom, 399.5f);
    GetMovieBand(768, &top, &bottom);
    EXPECT_FLOAT_EQ(top, 127.5f);
    EXPECT_FLOAT_EQ(bottom, 639.5f);
}

class MovieTest : public ScreenDeviceTest {
protected:
    // The base SetUp has to run first, because it resets the screen hooks and would wipe the one
    // set here. That hook runs once per pass of the PlayMovie loop, so it serves as the frame
    // counter and as the place where a test injects input through s_pfnFrame.
    void SetUp() override
    {
        ScreenDeviceTest::SetUp();
        g_bActiveApp = 1;
        g_bMouseActive = false;
        g_WindowMouse = SWindowMouse{};
        g_byMovieState = MOVIE_STATE_SLEEP;
        s_pfnFrame = nullptr;
        s_nFrames = 0;
        ScreenHooks().pfnUpdateInputLock = [] {
            ++s_nFrames;
            if (s_pfnFrame)
                s_pfnFrame(s_nFrames);
        };
    }
    void TearDown() override
    {
        // Ends a movie that a failed ASSERT left open, and has to come before the base class stops
        // the device that holds its texture. Most tests have ended the movie by now, so MovieEnd
        // must also cope with nothing playing.
        MovieEnd();
        g_WindowMouse = SWindowMouse{};
        g_SoundEffect.pDirectSound = nullptr;
        g_SoundEffect.bUsable = false;
        VrnMovieSetAudioDevice(nullptr);
        // Released after the movie has ended and g_SoundEffect has let go of the pointer, so
        // neither is left with a dead device. Tests without OfflineSound have a null pointer here.
        if (m_pSound)
            m_pSound->Release();
        ScreenDeviceTest::TearDown();
    }
    void Write(const char* name, const testkit::MovieSpec& spec)
    {
        // A fatal assertion in a helper returns from the helper alone, so the calling test goes on
        // and fails again when it tries to open the movie.
        ASSERT_TRUE(testkit::WriteMovieFile(folder + "/" + name, spec));
    }
    // The game's sound device, offline so the test drives the mixer.
    void OfflineSound()
    {
        // The offline switch is on just around the creation of the device and is turned back off
        // at once, so it does not leak into other tests.
        VrnDirectSoundSetOffline(true);
        ASSERT_EQ(DirectSoundCreate(nullptr, &m_pSound, nullptr), DS_OK);
        VrnDirectSoundSetOffline(false);
        g_SoundEffect.pDirectSound = m_pSound;
        g_SoundEffect.bUsable = true;
    }
    static bool Has(const std::vector<std::string>& log, const std::string& line)
    {
        return std::find(log.begin(), log.end(), line) != log.end();
    }
    static int Count(const std::vector<std::string>& log, const std::string& line)
    {
        return static_cast<int>(std::count(log.begin(), log.end(), line));
    }

    // The fixture holds the reference; g_SoundEffect gets a plain copy of the pointer without an
    // AddRef.
    LPDIRECTSOUND m_pSound = nullptr;
    // Static because the hook lambda captures nothing. It receives the number of the pass, counted
    // from 1, and SetUp clears it so that no test inherits another's input.
    static inline std::function<void(int)> s_pfnFrame;
    static inline int s_nFrames = 0;
};

TEST_F(MovieTest, PlaysToItsEndWithFramesInTheTextureAndOnScreen)
{
    OfflineSound();
    testkit::MovieSpec spec;
    spec.frames = 5;
    spec.audio = true;
    Write("vrn_3_op.avi", spec);
    OpenMovie("vrn_3_op.avi", true, 0);
    ASSERT_EQ(g_byMovieState, MOVIE_STATE_PLAY);
    EXPECT_EQ(g_nMovieWidth, 64);
    EXPECT_EQ(g_nMovieHeight, 48);
    EXPECT_EQ(g_DShowStream.m_nTexWidth, 64);
    // The 48 lines need a 64-line texture, so the lowest 16 lines lie outside the frame.
    EXPECT_EQ(g_DShowStream.m_nTexHeight, 64);
    // The open movie holds one COM initialization, which MovieEnd has to give back; the count is 0
    // again at the end of the test.
    EXPECT_EQ(VrnComInitCount(), 1);
    int shown = 0;
    // The limit of 50 stops a movie that keeps delivering new frames and never reaches its end.
    while (g_byMovieState == MOVIE_STATE_PLAY && shown < 50) {
        g_pd3dDevice->BeginScene();
        g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        // With lighting and blending off, the frame's colours reach the back buffer unchanged and
        // can be compared exactly.
        CacheSetRenderState(D3DRS_LIGHTING, FALSE);
        CacheSetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        MovieMain();
        g_pd3dDevice->EndScene();
        if (g_byMovieState != MOVIE_STATE_PLAY)
            break;
        SCOPED_TRACE(shown);
        // The pass that meets the end of the stream shows the last frame again.
        const int f = g_DShowStream.IsFinished() ? shown - 1 : shown++;
        // The frame sits unscaled in the top left corner of the texture, so texel and frame
        // coordinates are the same. The two points lie near opposite corners, which would expose a
        // flipped or shifted picture.
        EXPECT_EQ(ReadTexel(g_DShowStream.m_pTexture, 4, 4), testkit::FramePattern(f, 4, 4, 64, 48));
        EXPECT_EQ(ReadTexel(g_DShowStream.m_pTexture, 60, 44), testkit::FramePattern(f, 60, 44, 64, 48));
        // The band: 64 x 48 over 640 x (80..400).
        EXPECT_EQ(ReadPixel(g_lpBackBuffer, 150, 150), testkit::FramePattern(f, 15, 10, 64, 48));
        EXPECT_EQ(ReadPixel(g_lpBackBuffer, 500, 350), testkit::FramePattern(f, 50, 40, 64, 48));
        EXPECT_EQ(ReadPixel(g_lpBackBuffer, 300, 40), 0u);
        EXPECT_EQ(ReadPixel(g_lpBackBuffer, 300, 440), 0u);
        if (f == 0) {
            usleep(200000);  // real time for the sound worker; the test clock is manual
            // 4410 sample frames of two channels each. The RMS level is taken over both channels,
            // and the high threshold tells a real track from silence or faint noise.
            std::vector<SHORT> out(4410 * 2);
            ASSERT_EQ(VrnDirectSoundRender(m_pSound, out.data(), 4410), DS_OK);
            double energy = 0;
            for (SHORT s : out)
                energy += double(s) * s;
            EXPECT_GT(std::sqrt(energy / double(out.size())), 5000.0) << "the sound track is not in the mixer";
        }
    }
    // The repeated last frame did not raise the count, so this is the number of different frames
    // shown.
    EXPECT_EQ(shown, spec.frames);
    // MovieMain moves the state to END when the stream is over, but the resources stay until
    // MovieEnd releases them and sets SLEEP.
    EXPECT_EQ(g_byMovieState, MOVIE_STATE_END);
    MovieEnd();
    EXPECT_EQ(g_byMovieState, MOVIE_STATE_SLEEP);
    EXPECT_EQ(g_DShowStream.m_pTexture, nullptr);
    EXPECT_EQ(VrnComInitCount(), 0);
}

// The movie is heard when the caller asks for sound and BgmOff is 0; either one alone is enough to
// silence it.
TEST_F(MovieTest, BgmOffKeepsTheMoviesOwnSoundClosed)
{
    OfflineSound();
    testkit::MovieSpec spec;
    spec.frames = 3;
    spec.audio = true;
    Write("vrn_3_op.avi", spec);
    const struct {
        BYTE bgmOff;
        bool sound;
        bool heard;
    } cases[] = {{0, true, true}, {1, true, false}, {0, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "BgmOff " << int(c.bgmOff) << ", with sound " << c.sound);
        g_Config.bBgmOff = c.bgmOff;
        OpenMovie("vrn_3_op.avi", c.sound, 0);
        ASSERT_EQ(g_byMovieState, MOVIE_STATE_PLAY);
        // One Update sets the stream going before the wait, and the mixer is then read by hand.
        g_DShowStream.Update();
        usleep(200000);  // real time for the sound worker
        std::vector<SHORT> out(4410 * 2);
        ASSERT_EQ(VrnDirectSoundRender(m_pSound, out.data(), 4410), DS_OK);
        // A closed sound track must leave the mixer at exact zeros, so a single non-zero sample
        // counts as heard.
        const bool heard = std::any_of(out.begin(), out.end(), [](SHORT s) { return s != 0; });
        EXPECT_EQ(heard, c.heard);
        MovieEnd();
    }
}

TEST_F(MovieTest, TextureFormatFollowsTheBackBufferAndTheAdapter)
{
    testkit::MovieSpec spec;
    spec.width = 320;
    spec.height = 240;
    spec.frames = 1;
    Write("vrn_dt48.dat", spec);
    // Static so that the hooks, which are lambdas without captures, can read the values of the
    // current case.
    static D3DFORMAT s_back;
    static bool s_bX8;
    // The frame depth follows the back buffer, while the texture format also depends on the
    // adapter. In the second case the frames stay 32-bit although the texture is R5G6B5, so they
    // have to be converted on the way. A 15-bit back buffer still gets an R5G6B5 texture.
    const struct {
        const char* what;
        D3DFORMAT back;
        bool x8;
        D3DFORMAT texture;
        int depth;
    } cases[] = {
        {"32-bit back buffer", D3DFMT_X8R8G8B8, true, D3DFMT_X8R8G8B8, 32},
        {"32-bit, no X8R8G8B8 textures", D3DFMT_X8R8G8B8, false, D3DFMT_R5G6B5, 32},
        {"16-bit back buffer", D3DFMT_R5G6B5, true, D3DFMT_R5G6B5, 16},
        {"15-bit back buffer", D3DFMT_X1R5G5B5, true, D3DFMT_R5G6B5, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s_back = c.back;
        s_bX8 = c.x8;
        ScreenHooks().pfnGetBackBufferFormat = [] { return s_back; };
        ScreenHooks().pfnCanCreateTexture = [](D3DFORMAT) { return s_bX8; };
        // The file was written in lower case, so opening it under this name also checks that the
        // lookup ignores case.
        OpenMovie("VRN_DT48.DAT", false, 0);
        ASSERT_EQ(g_byMovieState, MOVIE_STATE_PLAY);
        EXPECT_EQ(g_DShowStream.m_TextureFormat, c.texture);
        EXPECT_EQ(g_DShowStream.m_nFrameDepth, c.depth);
        EXPECT_EQ(g_DShowStream.m_nTexWidth, 512);
        EXPECT_EQ(g_DShowStream.m_nTexHeight, 256);
        D3DSURFACE_DESC d;
        g_DShowStream.m_pTexture->GetLevelDesc(0, &d);
        EXPECT_EQ(d.Format, c.texture);
        // Column 400 is past the 320 columns of the frame but inside the 512 of the texture.
        EXPECT_EQ(ReadTexel(g_DShowStream.m_pTexture, 400, 100), 0u);  // cleared
        g_DShowStream.Update();
        g_DShowStream.CopyFrame();
        // One point near each corner. The expected colours are the same for 16-bit textures, so
        // the pattern has to survive the conversion to R5G6B5 at these points.
        for (auto [x, y] : {std::pair{10, 10}, std::pair{300, 10}, std::pair{10, 230}, std::pair{300, 230}}) {
            const DWORD want = testkit::FramePattern(0, x, y, 320, 240);
            EXPECT_EQ(ReadTexel(g_DShowStream.m_pTexture, x, y), want) << x << "," << y;
        }
        // Outside the frame the texture stays clear.
        EXPECT_EQ(ReadTexel(g_DShowStream.m_pTexture, 400, 100), 0u);
        MovieEnd();
    }
}

// Result 0 means that the movie was not cancelled;
// ConfirmSkipsWithAFadeAndASecondPressChangesNothing gets 1. The log pins down the order of the
// steps, and the fade-out lines appear even when no fade is asked for.
TEST_F(MovieTest, PlayMovieEndsByItselfWithResultZero)
{
    testkit::MovieSpec spec;
    spec.frames = 4;
    Write("vrn_3_logo.avi", spec);
    CLogCapture log;
    EXPECT_EQ(PlayMovie("vrn_3_logo.avi", false, 0, false), 0);
    EXPECT_EQ(g_byMovieState, MOVIE_STATE_SLEEP);
    EXPECT_EQ(VrnComInitCount(), 0);
    const std::vector<std::string> want = {
        "PlayMovie: Fadeout Start\r\n", "PlayMovie: Fadeout End\r\n", "PlayMovie: MovieStart 1\r\n",
        "PlayMovie: MovieStart 2\r\n",  "MovieMain() End of Movie\r\n", "PlayMovie: Movie Finshed\r\n",
        "PlayMovie: MovieEnd 1\r\n",    "MovieEnd() MOVIE_STATE_SLEEP\r\n", "PlayMovie: MovieEnd 2\r\n",
    };
    std::vector<std::string> got;
    // rfind with position 0 tests for a prefix. Lines from other functions, such as those starting
    // with OpenMovie, are left out of the comparison.
    for (const std::string& e : log.Entries())
        if (e.rfind("PlayMovie", 0) == 0 || e.rfind("Movie", 0) == 0)
            got.push_back(e);
    EXPECT_EQ(got, want);
    // One loop pass per frame and one that finds the end.
    EXPECT_GE(s_nFrames, spec.frames + 1);
    EXPECT_LE(s_nFrames, spec.frames + 3);
}

TEST_F(MovieTest, FadeFirstRunsTheFadeOutBeforeTheMovieThenClearsIt)
{
    testkit::MovieSpec spec;
    spec.frames = 2;
    Write("vrn_3_logo.avi", spec);
    static int s_nMenuDraws;
    s_nMenuDraws = 0;
    // Stands in for the menu screen during the fade before the movie. It has to advance the fade
    // itself, because it replaces the drawing that would otherwise do so.
    ScreenHooks().pfnDrawMenuScreen = [] {
        ++s_nMenuDraws;
        UpdateFade(g_FrameTimer.m_fFrameDelta);
    };
    s_pfnFrame = [](int n) {
        if (n == 1) {
            EXPECT_EQ(g_fFadeLevel, 0.0f) << "the overlay is cleared before the movie";
        }
    };
    StopFade();
    g_fFadeLevel = 0.0f;  // a clear screen to fade from
    const DWORD start = timeGetTime();
    EXPECT_EQ(PlayMovie("vrn_3_logo.avi", false, 0, true), 0);
    EXPECT_GE(s_nMenuDraws, 10);  // about half a second of frames
    // The fade is measured on the test clock, so the half second does not depend on the speed of
    // the machine.
    EXPECT_GE(timeGetTime() - start, 500u);
    EXPECT_FALSE(IsFadingOut());
}

TEST_F(MovieTest, FadeFirstThroughTheMenuScreen)
{
    testkit::MovieSpec spec;
    spec.frames = 2;
    Write("vrn_3_logo.avi", spec);
    // Replaces the plain hooks from SetUp with the menu screen's own, so here the real drawing
    // code has to carry the fade to its end.
    InstallMenuScreenHooks();
    StopFade();
    g_fFadeLevel = 0.0f;
    const DWORD start = timeGetTime();
    EXPECT_EQ(PlayMovie("vrn_3_logo.avi", false, 0, true), 0);
    EXPECT_GE(timeGetTime() - start, 500u);
    EXPECT_FALSE(IsFadingOut());
    EXPECT_EQ(g_byMovieState, MOVIE_STATE_SLEEP);
}

// The click on frame 3 starts the closing fade and the one on frame 8 falls into it. A second
// press must neither log another cancel nor start the fade anew. At 30 frames a second the movie
// should stop after about 0.1 + 0.5 seconds of its three.
TEST_F(MovieTest, ConfirmSkipsWithAFadeAndASecondPressChangesNothing)
{
    testkit::MovieSpec spec;
    spec.frames = 90;  // three seconds
    spec.width = 32;
    spec.height = 24;
    Write("vrn_3_op.avi", spec);
    s_pfnFrame = [](int n) {
        // The left button is held on frames 3 and 8 (a click each).
        g_WindowMouse.nLeftHeld = (n == 3 || n == 8) ? 1 : 0;
    };
    CLogCapture log;
    const DWORD start = timeGetTime();
    EXPECT_EQ(PlayMovie("vrn_3_op.avi", false, 0, false), 1);
    const DWORD elapsed = timeGetTime() - start;
    const std::vector<std::string> entries = log.Entries();
    EXPECT_EQ(Count(entries, "PlayMovie: Canceled\r\n"), 1);
    EXPECT_FALSE(Has(entries, "PlayMovie: Movie Finshed\r\n"));
    // Ends when the half-second fade has run out, long before the movie.
    EXPECT_GE(elapsed, 500u);
    EXPECT_LT(elapsed, 1500u);
    EXPECT_FALSE(IsFading());
    EXPECT_EQ(g_byMovieState, MOVIE_STATE_SLEEP);
}

TEST_F(MovieTest, QuitDuringAMovieStillEndsIt)
{
    testkit::MovieSpec spec;
    spec.frames = 30;
    Write("vrn_3_op.avi", spec);
    s_pfnFrame = [](int n) {
        if (n == 2)
            PostQuitMessage(0);
    };
    // The quit message leaves PlayMovie as a thrown int, and the movie still has to be closed on
    // that way out: state, stream pointer and COM count are all checked.
    EXPECT_THROW(PlayMovie("vrn_3_op.avi", false, 0, false), int);
    EXPECT_EQ(g_byMovieState, MOVIE_STATE_SLEEP);
    EXPECT_EQ(g_DShowStream.m_pMMStream, nullptr);
    EXPECT_EQ(VrnComInitCount(), 0);
}

// Three ways to fail: no file, a file of other bytes, and a file cut off in its header. PlayMovie
// returns 0 for them, just as for a movie that played to its end, so the log line is what tells
// them apart.
TEST_F(MovieTest, MissingOrBrokenMovieEndsAtOnce)
{
    {
        std::FILE* f = std::fopen((folder + "/vrn_dt49.dat").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // The bytes start with 0, 37, 74, so the file lacks the RIFF signature that opens an AVI.
        for (int i = 0; i < 5000; ++i)
            std::fputc((i * 37) & 0xFF, f);
        std::fclose(f);
        const std::vector<uint8_t> good = testkit::WriteMovie(testkit::MovieSpec{});
        f = std::fopen((folder + "/vrn_dt50.dat").c_str(), "wb");
        std::fwrite(good.data(), 1, 48, f);  // only the start of the header
        std::fclose(f);
    }
    for (const char* name : {"none.avi", "vrn_dt49.dat", "vrn_dt50.dat"}) {
        SCOPED_TRACE(name);
        s_nFrames = 0;
        CLogCapture log;
        EXPECT_EQ(PlayMovie(name, true, 0, false), 0);
        EXPECT_LE(s_nFrames, 1);
        const std::vector<std::string> entries = log.Entries();
        const std::string prefix = std::string("OpenMovie: ") + name + " cannot be played";
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                                [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
        EXPECT_EQ(g_byMovieState, MOVIE_STATE_SLEEP);
        EXPECT_EQ(VrnComInitCount(), 0);
    }
}

// With the setting off, OpenMovie goes straight to END without initializing COM, although the file
// is there and good. The caller still has to call MovieEnd to return to SLEEP.
TEST_F(MovieTest, MoviePlayOffSkipsEveryMovie)
{
    testkit::MovieSpec spec;
    Write("vrn_3_logo.avi", spec);
    g_Config.bMoviePlay = 0;
    OpenMovie("vrn_3_logo.avi", false, 0);
    EXPECT_EQ(g_byMovieState, MOVIE_STATE_END);
    EXPECT_EQ(VrnComInitCount(), 0);
    MovieEnd();
    EXPECT_EQ(g_byMovieState, MOVIE_STATE_SLEEP);
    EXPECT_EQ(PlayMovie("vrn_3_logo.avi", false, 0, false), 0);
    EXPECT_LE(s_nFrames, 1);
}

TEST_F(MovieTest, DeviceLossReleasesAndRebuildsTheTextureWhilePlaying)
{
    testkit::MovieSpec spec;
    spec.frames = 3;
    Write("vrn_3_op.avi", spec);
    OpenMovie("vrn_3_op.avi", false, 0);
    ASSERT_EQ(g_byMovieState, MOVIE_STATE_PLAY);
    // Drops the texture and the sample bound to it but keeps the stream, so playback can go on
    // after RebuildMovie.
    ReleaseMovie();
    EXPECT_EQ(g_DShowStream.m_pTexture, nullptr);
    EXPECT_EQ(g_DShowStream.m_pSample, nullptr);
    MovieMain();  // no texture: updates, draws nothing
    RebuildMovie();
    ASSERT_NE(g_DShowStream.m_pTexture, nullptr);
    g_DShowStream.Update();
    g_DShowStream.CopyFrame();
    // Still frame 0: the MovieMain pass without a texture did not use up a frame.
    EXPECT_EQ(ReadTexel(g_DShowStream.m_pTexture, 4, 4), testkit::FramePattern(0, 4, 4, 64, 48));
    MovieEnd();
    // Ended or never started: nothing to release or rebuild.
    ReleaseMovie();
    RebuildMovie();
    EXPECT_EQ(g_DShowStream.m_pTexture, nullptr);
}

} // namespace
