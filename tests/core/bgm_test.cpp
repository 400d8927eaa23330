/*
 * Drives the background music player through its free functions and checks both its state in
 * g_Wave and the sound it produces. The Music tests replace real time with manual steps: Tick runs
 * one timer call and then renders 100 ms into heard, so positions, ramps and piece changes can be
 * worked out exactly. The WAVE files carry a counting signal that shows which frame was heard,
 * while Ogg files are compared with the decoder's own output. Player, table, settings and program
 * folder are globals, so each test sets them up in order and puts them back. The live test uses
 * the real timer thread and reads the player's state under its lock.
 */
#include <gtest/gtest.h>

#include <vorbis/vorbisenc.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "core/bgm.h"
#include "core/settings.h"
#include "core/sound_effect.h"
#include "testkit/bytes.h"
#include "win_file.h"

namespace {

using testkit::Put16;
using testkit::Put32;

namespace fs = std::filesystem;

constexpr DWORD kTick = 4410;         // frames in 100 ms
// Two ticks, or 35280 bytes at 4 bytes a frame. The cursor therefore enters a new block on each
// second tick, which the tick counts in the tests rely on.
constexpr DWORD kBlockFrames = 8820;  // frames in one block

// Frame i of the counting signal: left i, right -i (mod 2^15).
int16_t Left(DWORD i) { return int16_t(i & 0x7FFF); }
// Negating the left channel makes swapped or doubled channels visible. The count repeats only
// after 32768 frames and the WAVE files here hold at most 30000, so within one file the left
// sample alone tells which frame is heard.
int16_t Right(DWORD i) { return int16_t(-int(i & 0x7FFF)); }

// Builds a 16-bit stereo WAVE of the counting signal in memory. A negative dataClaim writes the
// true data size. Any other value goes into the data header as it is, while the samples and the
// RIFF size stay true, which makes a file whose header promises more than it holds.
std::vector<BYTE> WavImage(DWORD frames, int64_t dataClaim = -1)
{
    std::vector<BYTE> data;
    for (DWORD i = 0; i < frames; ++i) {
        Put16(data, uint16_t(Left(i)));
        Put16(data, uint16_t(Right(i)));
    }
    std::vector<BYTE> v;
    v.insert(v.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8 header bytes: 4 for WAVE, 24 for the fmt chunk with its
    // header, 8 for the data header, then the samples. For 100 frames that is 36 + 400 = 436.
    Put32(v, uint32_t(4 + 24 + 8 + data.size()));
    v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(v, 16);
    Put16(v, 1);
    Put16(v, 2);
    Put32(v, 44100);
    Put32(v, 176400);
    Put16(v, 4);
    Put16(v, 16);
    v.insert(v.end(), {'d', 'a', 't', 'a'});
    Put32(v, dataClaim < 0 ? uint32_t(data.size()) : uint32_t(dataClaim));
    v.insert(v.end(), data.begin(), data.end());
    return v;
}

void WriteFile(const std::string& path, const std::vector<BYTE>& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Encodes stereo 44,100 Hz PCM (interleaved) as Ogg Vorbis with comments.
void WriteOgg(const std::string& path, const std::vector<int16_t>& pcm, const std::vector<std::string>& comments)
{
    vorbis_info vi;
    vorbis_info_init(&vi);
    // A failed assertion returns from this function only. The calling test goes on, and then fails
    // where it needs the file.
    ASSERT_EQ(vorbis_encode_init_vbr(&vi, 2, 44100, 0.4f), 0);
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    for (const auto& c : comments)
        vorbis_comment_add(&vc, c.c_str());
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 1234);
    ogg_packet h0, h1, h2;
    vorbis_analysis_headerout(&vd, &vc, &h0, &h1, &h2);
    ogg_stream_packetin(&os, &h0);
    ogg_stream_packetin(&os, &h1);
    ogg_stream_packetin(&os, &h2);
    std::ofstream f(path, std::ios::binary);
    ogg_page og;
    // libogg keeps the header and body of a page in two separate buffers, and they must be written
    // in this order to form the page.
    auto writePage = [&] {
        f.write(reinterpret_cast<const char*>(og.header), og.header_len);
        f.write(reinterpret_cast<const char*>(og.body), og.body_len);
    };
    // Flushing forces the header packets out before any audio is added. Vorbis in Ogg needs the
    // audio to begin on a fresh page, and pageout alone would wait for more data.
    while (ogg_stream_flush(&os, &og))
        writePage();
    const size_t frames = pcm.size() / 2;
    size_t done = 0;
    bool eos = false;
    while (!eos) {
        // Once the samples are used up, n is 0, and that last pass tells the encoder that the
        // stream ends. Until then it takes up to 1024 frames: 20000 frames make 19 full passes,
        // one of 544, and the closing one.
        const size_t n = std::min<size_t>(1024, frames - done);
        if (n == 0) {
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buf = vorbis_analysis_buffer(&vd, int(n));
            for (size_t i = 0; i < n; ++i) {
                buf[0][i] = pcm[2 * (done + i)] / 32768.0f;
                buf[1][i] = pcm[2 * (done + i) + 1] / 32768.0f;
            }
            vorbis_analysis_wrote(&vd, int(n));
            done += n;
        }
        // One write may yield no block or several, so each level is drained before more samples go
        // in: blocks from the analysis, packets from the bitrate manager, pages from the stream.
        // The page that carries the end flag ends the outer loop.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og)) {
                    writePage();
                    if (ogg_page_eos(&og))
                        eos = true;
                }
            }
        }
        // After the end mark no more samples come, so anything still held in the stream is flushed
        // here. Setting eos by hand guarantees that the loop ends even if no page carried the end
        // flag.
        if (n == 0 && !eos) {
            while (ogg_stream_flush(&os, &og))
                writePage();
            eos = true;
        }
    }
    // Torn down in reverse order of dependence: the block and the analysis state refer to vi, so
    // vorbis_info is cleared last.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
}

// A smooth signal survives lossy coding far better than the counting signal with its jumps. The
// two channels differ in height, speed and phase, so mixing them up would show.
std::vector<int16_t> Sine(DWORD frames)
{
    std::vector<int16_t> v(frames * 2);
    for (DWORD i = 0; i < frames; ++i) {
        v[2 * i] = int16_t(12000 * std::sin(i * 0.031));
        v[2 * i + 1] = int16_t(9000 * std::sin(i * 0.017 + 1));
    }
    return v;
}

// Each test works in a folder of its own (tests run side by side in one
// scratch folder) and points the program folder at it.
std::string g_previousFolder;
char g_szPreviousProgramDir[PROGRAM_DIR_SIZE];
// Saves the working folder and g_szProgramDir before changing either, since LeaveTestFolder
// restores from these copies. The folder is named after suite and test, and so must be entered
// while a test is running. The player gets the path in Windows form with a closing backslash,
// while the test's own file calls use paths relative to the new working folder.
void EnterTestFolder()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path dir = fs::current_path() / (std::string(info->test_suite_name()) + "_" + info->name());
    g_previousFolder = fs::current_path().string();
    std::memcpy(g_szPreviousProgramDir, g_szProgramDir, sizeof g_szProgramDir);
    fs::create_directories(dir / "BGM");
    fs::current_path(dir);
    const std::string win = VrnToWindowsPath(dir.string()) + "\\";
    std::snprintf(g_szProgramDir, sizeof g_szProgramDir, "%s", win.c_str());
}
void LeaveTestFolder()
{
    if (!g_previousFolder.empty())
        fs::current_path(g_previousFolder);
    g_previousFolder.clear();
    std::memcpy(g_szProgramDir, g_szPreviousProgramDir, sizeof g_szProgramDir);
}

// Fixture with a piece table, a folder of WAVE files and a player that moves only when Tick is
// called. The table must outlive its use by the player, which is why it is a member and is taken
// back in TearDown.
struct Music : ::testing::Test {
    std::vector<SBgmEntry> table;
    std::vector<int16_t> heard; // everything rendered since the last Clear

    void Entry(int no, const char* name, bool loop)
    {
        SBgmEntry e{};
        e.nNo = no;
        // The record starts zeroed, so a shorter name is followed by zeros, while a name of eight
        // characters fills the field and has no terminator. Longer names are cut to eight.
        std::memcpy(e.szName, name, std::min<size_t>(std::strlen(name), 8));
        e.byFlags = loop ? 1 : 0;
        table.push_back(e);
    }

    void SetUp() override
    {
        g_Config = SConfig{};
        // Offline output and the manual timer are chosen before the device and the player are
        // created below, so that no device or timer thread moves the player between two ticks.
        VrnDirectSoundSetOffline(true);
        VrnTimerSetManual(true);
        EnterTestFolder();
        WriteFile("BGM/LOOPW.WAV", WavImage(10000)); // shorter than a block
        WriteFile("BGM/ONCE.wav", WavImage(20000));
        WriteFile("BGM/LONG.WAV", WavImage(30000));
        WriteFile("BGM/LIAR.WAV", WavImage(100, 1000000));
        Entry(1, "LOOPW", true);
        Entry(2, "ONCE", false);
        Entry(3, "LONG", true);
        Entry(4, "LIAR", false);
        Entry(5, "NOFILE", false);
        Entry(6, "OGGLOOP", true);
        Entry(7, "OGGNOTAG", true);
        Entry(8, "REAL", false);
        Entry(9, "FULLNAME", true); // eight characters, no terminator
        WriteFile("BGM/FULLNAME.WAV", WavImage(5000));
        table.push_back(SBgmEntry{});
        // The address is taken only after the last push_back, because a growing vector may move
        // its records. The zeroed closing record is included in the count.
        SetBgmTable(table.data(), DWORD(table.size()));
        ASSERT_TRUE(DirectSoundEnable());
        g_OggVorbis.Init();
        SetBgmVolume(8); // 0 dB: the output is the file's samples
        SelectCWave();
        ASSERT_EQ(g_pBgmPlayer, &g_Wave);
    }
    void TearDown() override
    {
        // The player goes first, as it still holds a sound buffer and a timer. The sound device is
        // released after it, and the table pointer is dropped before the fixture's vector is
        // destroyed.
        ShutdownBgm();
        ReleaseSoundEffects();
        SetBgmTable(nullptr, 0);
        VrnTimerSetManual(false);
        VrnDirectSoundSetOffline(false);
        g_Config = SConfig{};
        SetBgmVolume(6);
        LeaveTestFolder();
    }

    // One timer tick, then 100 ms of sound.
    void Tick(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            // The timer call comes before the rendering, so a stop, a switch or a volume step made
            // by this call is already heard in the same 100 ms.
            BgmTimerProc(0, 0, 0, 0, 0);
            std::vector<int16_t> out(kTick * 2);
            VrnDirectSoundRender(g_SoundEffect.pDirectSound, out.data(), kTick);
            heard.insert(heard.end(), out.begin(), out.end());
        }
    }
    LONG BufferVolume()
    {
        // DirectSound volumes run from -10000 to 0 in hundredths of a decibel, so a 1 that comes
        // back means that GetVolume stored nothing.
        LONG l = 1;
        g_Wave.m_pBuffer->GetVolume(&l);
        return l;
    }
    // Frames heard that follow the counting signal from `from`, wrapping at
    // `loopEnd` back to `loopStart`.
    void ExpectCounting(DWORD from, DWORD loopStart, DWORD loopEnd, size_t frames)
    {
        // The frame number wraps as soon as it reaches loopEnd, so loopEnd itself is never
        // expected. With a loop from 0 to 10000, frame 9999 must be followed directly by frame 0.
        // The caller must have rendered at least the given number of frames.
        DWORD f = from;
        for (size_t i = 0; i < frames; ++i) {
            ASSERT_EQ(heard[2 * i], Left(f)) << "frame " << i;
            ASSERT_EQ(heard[2 * i + 1], Right(f)) << "frame " << i;
            if (++f == loopEnd)
                f = loopStart;
        }
    }
};

// Forty ticks are 176400 frames, or 17 passes of the 10000-frame piece and 6400 frames more. As
// 10000 is no multiple of the 8820-frame block, the seam falls at a different place in a block
// each time.
TEST_F(Music, ShortWavLoopWrapsWithoutAGap)
{
    const int timers = VrnTimerCount();
    EXPECT_GE(timers, 1);
    PlayBgm(1, 0);
    EXPECT_EQ(GetBgmNo(), 1);
    EXPECT_EQ(BufferVolume(), 0);
    Tick(40); // 4 s: more than the whole ring
    ExpectCounting(0, 0, 10000, heard.size() / 2);
    EXPECT_EQ(g_Wave.IsPlaying(), 1);
    EXPECT_FALSE(WaitBgm());
}

// The 20000 frames fill blocks 0 and 1 (17640 frames) and leave 2360 for block 2, which becomes
// the end block. Four ticks play exactly 17640 frames, so the piece still counts as playing then.
// The next timer call finds the cursor in block 2 and must stop before anything of it is rendered.
TEST_F(Music, PieceEndsWhenThePlayCursorEntersItsLastBlock)
{
    PlayBgm(2, 0);
    Tick(4);
    EXPECT_EQ(g_Wave.m_nEndBlock, 2);
    EXPECT_EQ(GetBgmNo(), 2);
    Tick(3);
    EXPECT_EQ(GetBgmNo(), -1);
    EXPECT_TRUE(WaitBgm());
    // The block in which the data ran out is not heard.
    ExpectCounting(0, 0, 0xFFFFFFFF, 2 * kBlockFrames);
    for (size_t i = 2 * 2 * kBlockFrames; i < heard.size(); ++i)
        ASSERT_EQ(heard[i], 0) << i;
}

// The game thread asks about the music every frame while the timer thread
// (here one that ticks and mixes without waiting) ramps the volume and
// stops the piece: the answers follow what the timer did.
TEST_F(Music, GameThreadAsksWhileTheTimerThreadPlays)
{
    SetBgmVolume(6);
    PlayBgm(3, 0);
    std::atomic<bool> bStop{false};
    // Only this thread touches heard while it runs. Until the join the test uses EXPECT and not
    // ASSERT, because returning early would destroy a thread that is still joinable, and that ends
    // the program.
    std::thread timer([&] {
        while (!bStop) {
            Tick();
            Sleep(1);
        }
    });
    VolumeFadeBgm(0, 300);
    WaitBgmFade();
    EXPECT_EQ(BufferVolume(), -4000);
    EXPECT_EQ(GetBgmNo(), 3);
    StopBgm(200);
    // The start value -2 is none of the accepted answers, so it shows up if the loop never asked.
    int n = -2;
    bool bEnded = false;
    for (int i = 0; i < 5000 && !bEnded; ++i) {
        // The number is asked for before WaitBgm, and the timer thread may stop the piece between
        // the two calls. The last number seen can thus be 3 or -1, and both are accepted below.
        n = GetBgmNo();
        bEnded = WaitBgm();
        Sleep(1);
    }
    bStop = true;
    timer.join();
    EXPECT_TRUE(bEnded);
    EXPECT_EQ(GetBgmNo(), -1);
    EXPECT_TRUE(n == 3 || n == -1) << n;
}

TEST_F(Music, PlayingTheCurrentNumberDoesNotRestart)
{
    PlayBgm(3, 0);
    Tick(3);
    const DWORD pos = g_Wave.m_dwReadPos;
    PlayBgm(3, 0);
    EXPECT_EQ(g_Wave.m_dwReadPos, pos);
    // 33 ticks in total are 145530 frames: four passes of 30000 and 25530 more. The count must run
    // on unbroken through the second PlayBgm.
    Tick(30);
    ExpectCounting(0, 0, 30000, heard.size() / 2);
}

TEST_F(Music, StartPositionFadesInFromHalfway)
{
    SetBgmVolume(6);
    // The position is in bytes, here frame 4000. A start other than 0 begins halfway between the
    // floor of -4000 and the set volume of -500, at -2250.
    PlayBgm(3, 4000 * 4);
    EXPECT_TRUE(g_Wave.m_bRampUp);
    EXPECT_EQ(BufferVolume(), -2250);
    EXPECT_EQ(g_Wave.m_nVolumeStep, (-500 + 2250) / 15);
    // The step is 1750 / 15 = 116 after truncation, so 15 ticks reach only -510 and the ramp is
    // still on. The sixteenth would pass -500 and is held there.
    Tick(15);
    EXPECT_TRUE(g_Wave.m_bRampUp);
    Tick(1);
    EXPECT_FALSE(g_Wave.m_bRampUp);
    EXPECT_EQ(BufferVolume(), -500);
    // Step 8 and 9 are both 0 dB.
    SetBgmVolume(9);
    EXPECT_EQ(BufferVolume(), 0);
    SetBgmVolume(8);
    EXPECT_EQ(BufferVolume(), 0);
    // A step above the range sounds like the loudest one, but the number is kept as given and
    // handed back unchanged.
    SetBgmVolume(42);
    EXPECT_EQ(BufferVolume(), 0);
    EXPECT_EQ(GetBgmVolume(), 42);
}

TEST_F(Music, FadeOutSwitchesPiecesAndComesBack)
{
    SetBgmVolume(6);
    PlayBgm(3, 0);
    Tick(5);
    const DWORD readPos = g_Wave.m_dwReadPos;
    // The result is where the faded piece was read up to.
    const int at = FadeOutBgm(1, 600, 0);
    EXPECT_EQ(at, int(readPos));
    EXPECT_EQ(g_Wave.m_nStartPos, 0);
    EXPECT_TRUE(g_Wave.m_bRampDown);
    // -3500 / 6 is truncated to -583, so six ticks end at -3998, just above the floor. The switch
    // therefore needs a seventh tick, although GetBgmNo names the new piece from the moment the
    // fade begins.
    EXPECT_EQ(g_Wave.m_nVolumeStep, (-4000 + 500) / 6);
    Tick(6);
    EXPECT_EQ(GetBgmNo(), 1);
    EXPECT_EQ(g_Wave.IsPlaying(), 1);
    EXPECT_LT(BufferVolume(), -3000);
    Tick(1);
    // The new piece started from its beginning at full volume.
    EXPECT_EQ(GetBgmNo(), 1);
    EXPECT_FALSE(g_Wave.m_bRampDown);
    EXPECT_EQ(BufferVolume(), -500);
    EXPECT_EQ(g_Wave.m_dwReadPos, BGM_BLOCK_SIZE);
    // Coming back to the first piece where it was left, with a fade-in.
    Tick(1);
    // Here the step is -3500 / 15 = -233, and 15 ticks end at -3995. Again one tick more reaches
    // the floor and makes the switch.
    FadeOutBgm(3, 1500, at);
    Tick(15);
    EXPECT_EQ(GetBgmNo(), 3); // what follows the fade
    EXPECT_TRUE(g_Wave.m_bRampDown);
    Tick(1);
    EXPECT_EQ(GetBgmNo(), 3);
    EXPECT_FALSE(g_Wave.m_bRampDown);
    EXPECT_TRUE(g_Wave.m_bRampUp);
    EXPECT_EQ(g_Wave.m_nVolume, -2250);
    EXPECT_EQ(g_Wave.m_nStartPos, at);
    // The block filled at the switch continued from there (and wrapped).
    EXPECT_EQ(g_Wave.m_dwReadPos, DWORD(at) + BGM_BLOCK_SIZE - 120000);
}

// A fade already running keeps its pace: the 200 ms of the second call are ignored and only the
// next piece changes. At full volume the step is -400, so after three ticks seven more reach
// -4000. Piece 2 does not loop, so many more ticks would find it ended.
TEST_F(Music, SecondFadeOutOnlyChangesWhatFollows)
{
    PlayBgm(3, 0);
    Tick(2);
    FadeOutBgm(1, 1000, 0);
    const int step = g_Wave.m_nVolumeStep;
    Tick(3);
    FadeOutBgm(2, 200, 0);
    EXPECT_EQ(g_Wave.m_nVolumeStep, step);
    EXPECT_EQ(GetBgmNo(), 2);
    Tick(10);
    EXPECT_EQ(GetBgmNo(), 2);
    EXPECT_EQ(g_Wave.IsPlaying(), 1);
}

TEST_F(Music, StopWithAndWithoutFade)
{
    PlayBgm(3, 0);
    Tick(2);
    StopBgm(1000);
    EXPECT_TRUE(g_Wave.m_bRampDown);
    // From 0 the step is -400: nine ticks reach -3600 and the tenth lands on -4000, which stops
    // the piece.
    Tick(9);
    EXPECT_EQ(g_Wave.IsPlaying(), 1);
    Tick(1);
    EXPECT_EQ(g_Wave.IsPlaying(), 0);
    EXPECT_EQ(GetBgmNo(), -1);
    PlayBgm(3, 0);
    StopBgm(0);
    EXPECT_EQ(g_Wave.IsPlaying(), 0);
    // A fade shorter than one tick takes one tick and divides by nothing.
    PlayBgm(1, 0);
    StopBgm(30);
    Tick(1);
    EXPECT_EQ(g_Wave.IsPlaying(), 0);
}

TEST_F(Music, VolumeFadeToTheFloorAndBack)
{
    SetBgmVolume(6);
    PlayBgm(3, 0);
    VolumeFadeBgm(0, 1000);
    EXPECT_EQ(g_Wave.m_nTargetVolume, -4000);
    Tick(11);
    EXPECT_FALSE(g_Wave.m_bRampDown);
    EXPECT_EQ(BufferVolume(), -4000);
    EXPECT_EQ(g_Wave.m_nVolume, -4000); // the next ramp starts from what is heard
    // Fade levels are relative to the volume that was set: level 9 means the full set volume, here
    // -500, not 0 dB. The way back is 3500 over five ticks, so 700 a tick.
    VolumeFadeBgm(9, 500);
    EXPECT_EQ(g_Wave.m_nTargetVolume, -500);
    EXPECT_EQ(g_Wave.m_nVolumeStep, 700);
    Tick(4);
    EXPECT_EQ(BufferVolume(), -4000 + 4 * 700);
    Tick(2);
    EXPECT_FALSE(g_Wave.m_bRampUp);
    EXPECT_EQ(BufferVolume(), -500);
    // A time of 0 sets the volume at once. Level 4 is four ninths of the way up from the floor:
    // 3500 * 0.44444444 - 4000 gives -2444 after truncation.
    VolumeFadeBgm(4, 0);
    EXPECT_EQ(BufferVolume(), int((-500 + 4000) * (4 * 0.11111111) - 4000));
    // A tiny change over a long time still moves (at least one unit a tick).
    VolumeFadeBgm(5, 100000);
    // Level 5 lies near -2055, about 389 units away, and 100000 ms are 1000 ticks. Integer
    // division would give a step of 0 and a fade that never ends.
    EXPECT_NE(g_Wave.m_nVolumeStep, 0);
    Tick(1);
    EXPECT_GT(BufferVolume(), int((-500 + 4000) * (4 * 0.11111111) - 4000));
}

TEST_F(Music, RefusalsAndBrokenFiles)
{
    g_Config.bBgmOff = 1;
    PlayBgm(3, 0);
    EXPECT_EQ(GetBgmNo(), -1);
    g_Config.bBgmOff = 0;
    PlayBgm(3, 0);
    ASSERT_EQ(GetBgmNo(), 3);
    // A missing file or a WAVE whose sizes lie fails, after the old piece stopped.
    for (int n : {5, 4, 77}) {
        PlayBgm(n, 0);
        EXPECT_EQ(GetBgmNo(), -1) << n;
        EXPECT_EQ(g_Wave.IsPlaying(), 0);
        PlayBgm(3, 0);
    }
    // A start position past the piece's end plays nothing rather than stale data.
    StopBgm(0);
    // Piece 2 holds 80000 bytes, and the start asked for is 120000.
    PlayBgm(2, 4 * 30000);
    EXPECT_EQ(g_Wave.IsPlaying(), 0);
    PlayBgm(0, 0);
    PlayBgm(-1, 0);
    EXPECT_EQ(g_Wave.IsPlaying(), 0);
}

// FULLNAME fills its name field without a terminator, so a reader that looks for one would run on
// into the rest of the record and miss the file. At 5000 frames the piece also wraps inside a
// single block.
TEST_F(Music, EightCharacterNamesStayInsideTheirRecord)
{
    PlayBgm(9, 0);
    EXPECT_EQ(GetBgmNo(), 9);
    Tick(3);
    ExpectCounting(0, 0, 5000, heard.size() / 2);
}

// The Ogg Vorbis decoder's own output, for comparison.
size_t ReadCb(void* p, size_t s, size_t n, void* f) { return std::fread(p, s, n, static_cast<FILE*>(f)); }
int SeekCb(void* f, ogg_int64_t o, int w) { return std::fseek(static_cast<FILE*>(f), long(o), w); }
long TellCb(void* f) { return std::ftell(static_cast<FILE*>(f)); }

std::vector<int16_t> DecodeAll(const char* path)
{
    SVorbisFileApi api;
    EXPECT_TRUE(VrnVorbisBind(api, ""));
    FILE* f = std::fopen(path, "rb");
    OggVorbis_File vf;
    // The close callback is null, so clearing the decoder leaves the file open and it is closed by
    // hand afterwards.
    EXPECT_EQ(api.pfnOpenCallbacks(f, &vf, nullptr, 0, ov_callbacks{ReadCb, SeekCb, nullptr, TellCb}), 0);
    std::vector<int16_t> out;
    char buf[4096];
    int section;
    long n;
    // Asks for little-endian, 16-bit, signed samples. The result counts bytes, hence n / 2
    // samples; 0 is the end and a negative value an error, and both end the loop.
    while ((n = api.pfnRead(&vf, buf, sizeof buf, 0, 2, 1, &section)) > 0) {
        const auto* s = reinterpret_cast<const int16_t*>(buf);
        out.insert(out.end(), s, s + n / 2);
    }
    api.pfnClear(&vf);
    std::fclose(f);
    VrnVorbisUnbind(api);
    return out;
}

TEST_F(Music, OggLoopTagsLoopWithoutAGap)
{
    // LOOPSTART=3000, LOOPLENGTH=6000 frames: shorter than one block.
    WriteOgg("BGM/OGGLOOP.ogg", Sine(20000), {"TITLE=x", "loopstart=3000", "LoopLength=6000"});
    const auto pcm = DecodeAll("BGM/OGGLOOP.ogg");
    ASSERT_EQ(pcm.size(), 20000u * 2);
    PlayBgm(6, 0);
    ASSERT_EQ(GetBgmNo(), 6);
    EXPECT_EQ(g_Wave.m_dwDataEnd, 9000u * 4);
    EXPECT_EQ(g_Wave.m_dwLoopStart, 3000u * 4);
    Tick(30);
    DWORD f = 0;
    int worst = 0;
    for (size_t i = 0; i < heard.size() / 2; ++i) {
        // Coding is lossy, so the reference is the decoded file and not the sine. The left sine
        // moves by up to 372 per frame (12000 * 0.031), so a slip of a single frame at the seam
        // would far exceed the allowed 2.
        worst = std::max(worst, std::abs(heard[2 * i] - pcm[2 * f]));
        worst = std::max(worst, std::abs(heard[2 * i + 1] - pcm[2 * f + 1]));
        if (++f == 9000)
            f = 3000;
    }
    EXPECT_LE(worst, 2);
}

TEST_F(Music, OggWithoutTagsLoopsWhole)
{
    WriteOgg("BGM/OGGNOTAG.ogg", Sine(12000), {"TITLE=no loop tags"});
    PlayBgm(7, 0);
    ASSERT_EQ(GetBgmNo(), 7);
    EXPECT_EQ(g_Wave.m_dwDataEnd, 12000u * 4);
    EXPECT_EQ(g_Wave.m_dwLoopStart, 0u);
    Tick(40);
    EXPECT_EQ(GetBgmNo(), 7);
    EXPECT_EQ(g_Wave.IsPlaying(), 1);
}

TEST_F(Music, BrokenOggFilesFailOrEndCleanly)
{
    // Not Ogg at all: the piece does not start.
    WriteFile("BGM/OGGNOTAG.ogg", std::vector<BYTE>(5000, 0x4F));
    PlayBgm(7, 0);
    EXPECT_EQ(GetBgmNo(), -1);
    // Cut in the middle: it plays what is there and goes on without a crash.
    WriteOgg("BGM/OGGLOOP.ogg", Sine(60000), {"LOOPSTART=100", "LOOPLENGTH=50000"});
    const auto size = fs::file_size("BGM/OGGLOOP.ogg");
    fs::resize_file("BGM/OGGLOOP.ogg", size / 2);
    PlayBgm(6, 0);
    Tick(40);
    // A read failure stops the piece; otherwise it keeps looping.
    EXPECT_EQ(g_Wave.IsPlaying(), GetBgmNo() == 6 ? 1 : 0);
    StopBgm(0);
    EXPECT_EQ(g_Wave.IsPlaying(), 0);
}

// Calls the tag reader directly, without a file. Start 0 and length -1 are the values before any
// tag is read, so they remain where a tag is absent. Digits are read up to the first other
// character (8x gives 8), while negative or unreadable values become 0.
TEST(LoopTags, ParsedWithoutRegardToCase)
{
    struct Case {
        std::vector<const char*> comments;
        int64_t start, length;
    } cases[] = {
        {{"LOOPSTART=100", "LOOPLENGTH=50"}, 100, 50},
        {{"loopstart=7", "looplength=8x"}, 7, 8},
        {{"LoopStart=12"}, 12, -1},
        {{"ARTIST=someone"}, 0, -1},
        {{"LOOPSTART=-5", "LOOPLENGTH=junk"}, 0, 0},
    };
    for (const auto& c : cases) {
        COggVorbis ogg;
        ogg.m_nLoopStart = 0;
        ogg.m_nLoopLength = -1;
        for (const char* s : c.comments)
            ogg.ReadLoopTags(s);
        EXPECT_EQ(ogg.m_nLoopStart, c.start) << c.comments[0];
        EXPECT_EQ(ogg.m_nLoopLength, c.length) << c.comments[0];
    }
    std::string longComment(400, 'A');
    longComment += "LOOPSTART=9";
    COggVorbis ogg;
    ogg.ReadLoopTags(longComment.c_str()); // only the first 255 bytes are looked at
    EXPECT_EQ(ogg.m_nLoopStart, 0);
}

TEST_F(Music, RealOggVorbisFilePlaysToItsEnd)
{
    const char* real = "/usr/share/sounds/freedesktop/stereo/complete.oga";
    ASSERT_TRUE(fs::exists(real)) << "scripts/setup.sh installs sound-theme-freedesktop";
    fs::copy_file(real, "BGM/REAL.ogg", fs::copy_options::overwrite_existing);
    PlayBgm(8, 0);
    ASSERT_EQ(GetBgmNo(), 8);
    const DWORD end = g_Wave.m_dwDataEnd;
    EXPECT_GT(end, 0u);
    // Bytes to frames to whole ticks. The six extra ticks cover the truncated remainder and the
    // time the player needs to notice the end.
    Tick(int(end / 4 / kTick) + 6);
    EXPECT_EQ(GetBgmNo(), -1);
    int peak = 0;
    for (int16_t s : heard)
        peak = std::max(peak, std::abs(int(s)));
    EXPECT_GT(peak, 1000);
}

TEST_F(Music, WithoutTheLibraryOggFailsAndWavStillPlays)
{
    WriteOgg("BGM/OGGNOTAG.ogg", Sine(5000), {});
    VrnVorbisUnbind(g_OggVorbis.m_api);
    PlayBgm(7, 0);
    EXPECT_EQ(GetBgmNo(), -1);
    PlayBgm(1, 0);
    EXPECT_EQ(GetBgmNo(), 1);
}

// Needs a state in which no player is selected, so earlier tests must have shut theirs down.
// Without a player FadeOutBgm hands back the position it was given and GetBgmNo answers 0, unlike
// the -1 of a stopped player.
TEST(MusicWithoutPlayer, FreeFunctionsAnswerTheGivenValues)
{
    ASSERT_EQ(g_pBgmPlayer, nullptr);
    PlayBgm(1, 0);
    StopBgm(0);
    EXPECT_EQ(FadeOutBgm(1, 500, 1234), 1234);
    EXPECT_TRUE(WaitBgm());
    EXPECT_EQ(GetBgmNo(), 0);
    VolumeFadeBgm(3, 100);
    WaitBgmFade();
    // The base player only remembers the number.
    SelectBgmPlayer(0);
    PlayBgm(5, 0);
    EXPECT_EQ(GetBgmNo(), 5);
    StopBgm(0);
    EXPECT_EQ(GetBgmNo(), -1);
    ShutdownBgm();
    EXPECT_EQ(g_pBgmPlayer, nullptr);
}

TEST_F(Music, TimerIsRemovedAtShutdown)
{
    const int n = VrnTimerCount();
    // TearDown calls ShutdownBgm once more, so a second call with nothing left must do no harm.
    ShutdownBgm();
    EXPECT_EQ(VrnTimerCount(), n - 1);
    EXPECT_EQ(g_Wave.m_pBuffer, nullptr);
}

} // namespace

namespace {

TEST(MusicLive, StreamsOnTheTimerThreadIntoTheAudioDevice)
{
    g_Config = SConfig{};
    VrnDirectSoundSetOffline(false);
    // Skipping happens before the folder is entered and a table is set, so there is nothing to
    // undo.
    if (!DirectSoundEnable())
        GTEST_SKIP() << "no audio device here (the tests set SDL_AUDIODRIVER=dummy in CI)";
    EnterTestFolder();
    WriteFile("BGM/LIVE.WAV", WavImage(30000));
    SBgmEntry table[2] = {};
    table[0].nNo = 1;
    std::memcpy(table[0].szName, "LIVE", 4);
    table[0].byFlags = 1;
    SetBgmTable(table, 2);
    SelectCWave();
    PlayBgm(1, 0);
    ASSERT_EQ(GetBgmNo(), 1);
    // The player's state is the timer thread's: looked at under its lock.
    auto locked = [](auto get) {
        std::lock_guard<CFairRecursiveMutex> lock(g_BgmMutex);
        return get();
    };
    // The timer thread keeps the ring filled while the device plays.
    for (int i = 0; i < 300 && locked([] { return g_Wave.m_nNextBlock; }) < 4; ++i)
        Sleep(10);
    EXPECT_GE(locked([] { return g_Wave.m_nNextBlock; }), 4);
    // Waiting for a fade returns once the timer has run it to its end.
    VolumeFadeBgm(0, 300);
    EXPECT_TRUE(locked([] { return g_Wave.m_bRampDown; }));
    WaitBgmFade();
    EXPECT_FALSE(locked([] { return g_Wave.m_bRampDown; }));
    EXPECT_EQ(locked([] { return g_Wave.m_nVolume; }), -4000);
    StopBgm(200);
    for (int i = 0; i < 300 && WaitBgm() == false; ++i)
        Sleep(10);
    EXPECT_TRUE(WaitBgm());
    ShutdownBgm();
    ReleaseSoundEffects();
    SetBgmTable(nullptr, 0);
    LeaveTestFolder();
}

} // namespace
