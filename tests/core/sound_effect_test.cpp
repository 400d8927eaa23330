/*
 * Drives the sound effect player, ambient channel, 3-D voices, WAVE parser and archive loading,
 * checking results through the global g_SoundEffect. The fixture builds WAVE images in memory,
 * serves them through a reader hook and switches DirectSound to offline mode, so sound advances
 * when a test renders frames. Preloaded effects are checked in slot[], on-demand ones in voice[]
 * and positional ones in voice3D[]. The table, reader and offline mode have to be set before
 * DirectSoundEnable and InitSoundEffect, and they are detached again after ReleaseSoundEffects.
 * The tests share these globals, so each one has to leave them as the next expects.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <map>
#include <vector>

#include "core/bgm.h"
#include "core/settings.h"
#include "core/sound_effect.h"
#include "amstream.h"
#include "testkit/bytes.h"

namespace {

using testkit::Put16;
using testkit::Put32;
using testkit::PutId;

// The full 16-byte PCM format body. The derived fields follow from the arguments: mono, 44100 Hz
// and 16 bits give 88200 bytes per second and a 2-byte frame.
std::vector<BYTE> FmtBody(WORD channels = 1, DWORD rate = 44100, WORD bits = 16)
{
    std::vector<BYTE> f;
    Put16(f, 1);
    Put16(f, channels);
    Put32(f, rate);
    Put32(f, rate * channels * bits / 8);
    Put16(f, WORD(channels * bits / 8));
    Put16(f, bits);
    return f;
}

// Lets a test write a chunk header that disagrees with the bytes behind it. The size is 64 bits
// wide so that 0xFFFFFFFF remains a valid claim and does not turn into the -1 default.
struct ChunkSpec {
    const char* id;
    std::vector<BYTE> body;
    int64_t claimed = -1; // size written in the header, -1 = the body's
};

// Builds the chunks first, because the RIFF size depends on their total length. A negative
// riffSize means the true one, which is the chunk bytes plus 4 for the WAVE id.
std::vector<BYTE> Riff(const std::vector<ChunkSpec>& chunks, int64_t riffSize = -1)
{
    std::vector<BYTE> c;
    for (const auto& k : chunks) {
        PutId(c, k.id);
        Put32(c, k.claimed < 0 ? uint32_t(k.body.size()) : uint32_t(k.claimed));
        c.insert(c.end(), k.body.begin(), k.body.end());
        // RIFF chunks start on even offsets, so an odd body gets a pad byte that its size field
        // leaves out. The real body length decides this, not the claimed one.
        if (k.body.size() & 1)
            c.push_back(0);
    }
    std::vector<BYTE> v;
    PutId(v, "RIFF");
    Put32(v, riffSize < 0 ? uint32_t(c.size() + 4) : uint32_t(riffSize));
    PutId(v, "WAVE");
    v.insert(v.end(), c.begin(), c.end());
    return v;
}

// A mono 16-bit WAVE of `frames` frames of one value.
std::vector<BYTE> Wave(int frames, int16_t value = 1000)
{
    std::vector<BYTE> data;
    for (int i = 0; i < frames; ++i)
        Put16(data, uint16_t(value));
    return Riff({{"fmt ", FmtBody()}, {"data", data}});
}

// What the reader hook serves, keyed by entry id. An id absent from this map, such as 999999, acts
// as a missing archive entry.
std::map<DWORD, std::vector<BYTE>> g_entries;
bool ReadEntry(DWORD id, std::vector<BYTE>& out)
{
    auto it = g_entries.find(id);
    if (it == g_entries.end())
        return false;
    out = it->second;
    return true;
}

// Position handed out by the Leader hook. Tests write it before UpdateAmbientSound, which measures
// the distance from it.
float g_leader[3];
bool Leader(float* p)
{
    std::memcpy(p, g_leader, sizeof g_leader);
    return true;
}

constexpr int kLong = 44100; // frames: one second, still playing in a test

// Offline sound system with eight sample records. They pair preloaded with on-demand loading and
// cover copy limits from 0 to 4, so tests can refer to a case by its record number.
struct SoundEffects : ::testing::Test {
    std::vector<SSeEntry> table = std::vector<SSeEntry>(SE_MAX);

    // Record n: entry id 1000 + n.
    void Record(int n, WORD maxCopies, bool preload, bool loop = false, bool positional = false, int frames = kLong)
    {
        table[n] = SSeEntry{0, maxCopies, DWORD(1000 + n), WORD(preload ? 1 : 0), BYTE(loop), BYTE(positional)};
        g_entries[1000 + n] = Wave(frames);
    }

    void SetUp() override
    {
        // The hooks and offline mode come first because DirectSoundEnable and InitSoundEffect
        // below depend on them. Entries left by the previous test are dropped so that they cannot
        // satisfy a lookup here.
        g_Config = SConfig{};
        g_entries.clear();
        VrnDirectSoundSetOffline(true);
        SetSeDataReader(ReadEntry);
        SetLeaderPositionHook(Leader);
        Record(1, 2, true);  // preloaded, two copies
        Record(2, 0, true);  // preloaded, never plays
        Record(3, 0, false); // on demand, never plays
        Record(4, 1, false); // on demand, single copy
        Record(5, 3, false); // on demand, three copies
        Record(6, 1, true, true);
        Record(7, 4, false, false, true); // positional
        table[8] = SSeEntry{0, 1, 999999, 1, 0, 0}; // entry missing
        // The table must be in place before InitSoundEffect, which reads it to decide what to
        // preload.
        SetSeTable(table.data(), DWORD(table.size()));
        ASSERT_TRUE(DirectSoundEnable());
        InitSoundEffect();
    }
    void TearDown() override
    {
        // Buffers are released while the table and hooks are still attached. The fixture's table
        // dies with the test, so the global pointer to it is cleared next.
        ReleaseSoundEffects();
        SetSeTable(nullptr, 0);
        SetSeDataReader(nullptr);
        SetLeaderPositionHook(nullptr);
        VrnDirectSoundSetOffline(false);
        g_Config = SConfig{};
    }

    // A null buffer or a failed status call counts as not playing, so callers can pass a slot's
    // pointer unchecked.
    static bool Playing(LPDIRECTSOUNDBUFFER p)
    {
        DWORD st = 0;
        return p && SUCCEEDED(p->GetStatus(&st)) && (st & DSBSTATUS_PLAYING);
    }
    static LONG Volume(LPDIRECTSOUNDBUFFER p)
    {
        // DirectSound volumes run from 0 downwards, so the starting value 1 cannot be mistaken for
        // a real volume if the call fails.
        LONG l = 1;
        p->GetVolume(&l);
        return l;
    }
    // Play position in bytes, not frames. The write position is fetched as well but ignored.
    static DWORD Cursor(LPDIRECTSOUNDBUFFER p)
    {
        DWORD a = 0, b = 0;
        p->GetCurrentPosition(&a, &b);
        return a;
    }
    // Advances the playing buffers by mixing into a scratch stereo buffer of two samples per
    // frame. The mix itself is thrown away, since callers want the moved cursors.
    void Render(DWORD frames)
    {
        std::vector<SHORT> out(frames * 2);
        VrnDirectSoundRender(g_SoundEffect.pDirectSound, out.data(), frames);
    }
    int PlayingSlots(int n)
    {
        int c = 0;
        for (auto& s : g_SoundEffect.slot)
            c += s.nNo == n && Playing(s.pBuffer);
        return c;
    }
    // Finds the first voice holding the number whether it sounds or not, so a prepared but silent
    // effect is found too. Returns -1 if no voice has it.
    int VoiceOf(int n)
    {
        for (int i = 0; i < SE_VOICES; ++i)
            if (g_SoundEffect.voice[i].nNo == n)
                return i;
        return -1;
    }
};

TEST_F(SoundEffects, PreloadsWhatTheTableAsksFor)
{
    EXPECT_NE(g_SoundEffect.pPreload[1], nullptr);
    EXPECT_NE(g_SoundEffect.pPreload[6], nullptr);
    EXPECT_EQ(g_SoundEffect.pPreload[4], nullptr);
    EXPECT_EQ(g_SoundEffect.pPreload[8], nullptr); // its entry is missing
    // Full volume at step 6 is -500, the same value the attenuation table in the next test gives
    // for step 6 and attenuation 0.
    EXPECT_EQ(Volume(g_SoundEffect.pPreload[1]), -500);
    EXPECT_FALSE(SoundEffectPlay(8, true, false, 0, false));
    // SE_MAX and -1 lie just outside the table on either side, and both must be refused before the
    // table is indexed.
    EXPECT_FALSE(SoundEffectPlay(SE_MAX, true, false, 0, false));
    EXPECT_FALSE(SoundEffectPlay(-1, true, false, 0, false));
}

// Attenuation runs linearly from the step's full volume at 0 down to -4000 at 256. Step 6 at 128
// gives -500 + (-3500 * 128) / 256 = -2250. Step 0 starts at -3500, so 64 gives -3500 - 500 / 4 =
// -3625.
TEST_F(SoundEffects, AttenuationMapsToHundredthsOfADecibel)
{
    struct Case {
        int step, attenuation;
        LONG volume;
    } cases[] = {
        {6, 0, -500}, {6, 256, -4000}, {6, 128, -2250}, {8, 128, -2000}, {9, 0, 0}, {0, 64, -3625}, {0, 256, -4000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.step << " attenuation " << c.attenuation);
        SetSeVolumeStep(c.step);
        // Silences the previous case's copies. Otherwise the play calls that allow no second copy
        // would be refused.
        StopAllSoundEffects();
        ASSERT_TRUE(SoundEffectPlay(1, false, false, c.attenuation, false));
        EXPECT_EQ(Volume(g_SoundEffect.slot[FindPlayingCopy(1)].pBuffer), c.volume);
        // The same numbers must come out of an on-demand voice, which is loaded by another path
        // than the preloaded copy above.
        ASSERT_TRUE(SoundEffectPlay(4, true, false, c.attenuation, false));
        EXPECT_EQ(Volume(g_SoundEffect.voice[VoiceOf(4)].pBuffer), c.volume);
    }
    // The step applies to every buffer at full volume.
    SetSeVolumeStep(3);
    // The last case left both effects at attenuation 256, or -4000. Reading -1500 on the voice
    // shows that a new step discards the earlier attenuation instead of scaling it.
    EXPECT_EQ(Volume(g_SoundEffect.pPreload[1]), -1500);
    EXPECT_EQ(Volume(g_SoundEffect.voice[VoiceOf(4)].pBuffer), -1500);
    EXPECT_EQ(GetSeVolumeStep(), 3);
    SetSoundEffectVolume(4, 256);
    EXPECT_EQ(Volume(g_SoundEffect.voice[VoiceOf(4)].pBuffer), -4000);
}

// Record 1 allows two copies. Playing copies sit in slot[] as duplicates, while pPreload[1]
// remains the silent original.
TEST_F(SoundEffects, PreloadedCopiesUpToTheLimitThenTheFirstIsReplaced)
{
    ASSERT_TRUE(SoundEffectPlay(1, false, false, 0, false));
    EXPECT_EQ(PlayingSlots(1), 1);
    // Already sounding and no other copy allowed.
    EXPECT_FALSE(SoundEffectPlay(1, false, false, 0, false));
    // Moves the first copy 100 frames, or 200 bytes, into its sound. Its cursor can then be told
    // apart from that of a freshly started copy.
    Render(100);
    ASSERT_TRUE(SoundEffectPlay(1, true, false, 0, false));
    EXPECT_EQ(PlayingSlots(1), 2);
    const int first = FindPlayingCopy(1);
    LPDIRECTSOUNDBUFFER old = g_SoundEffect.slot[first].pBuffer;
    EXPECT_GT(Cursor(old), 0u);
    // At the limit the first playing copy is replaced by a fresh one.
    ASSERT_TRUE(SoundEffectPlay(1, true, false, 0, false));
    EXPECT_EQ(PlayingSlots(1), 2);
    // The replacement goes into the slot it emptied, so the index stays the same and the zero
    // cursor below is the proof that the sound is new.
    EXPECT_EQ(FindPlayingCopy(1), first);
    EXPECT_EQ(Cursor(g_SoundEffect.slot[first].pBuffer), 0u);
    // Duplicates share the preloaded samples.
    EXPECT_FALSE(Playing(g_SoundEffect.pPreload[1]));
}

// Covers both loading paths, record 2 preloaded and record 3 on demand. Allowing another copy does
// not lift a limit of zero.
TEST_F(SoundEffects, MaximumCopiesZeroNeverPlays)
{
    for (int n : {2, 3})
        for (bool another : {false, true}) {
            EXPECT_FALSE(SoundEffectPlay(n, another, false, 0, false)) << n;
        }
    EXPECT_EQ(FindPlayingCopy(2), -1);
    // The refusal comes before a voice is claimed, so nothing is evicted for an effect that can
    // never sound.
    EXPECT_EQ(VoiceOf(3), -1);
}

// The third argument asks for loading alone. The call reports success, yet the effect is silent:
// no playing slot for the preloaded one, a filled but stopped voice for the on-demand one.
TEST_F(SoundEffects, PrepareOnlyLoadsWithoutSound)
{
    EXPECT_TRUE(SoundEffectPlay(1, false, true, 0, false));
    EXPECT_EQ(FindPlayingCopy(1), -1);
    EXPECT_TRUE(SoundEffectPlay(5, false, true, 0, false));
    const int v = VoiceOf(5);
    ASSERT_GE(v, 0);
    EXPECT_NE(g_SoundEffect.voice[v].pBuffer, nullptr);
    EXPECT_FALSE(Playing(g_SoundEffect.voice[v].pBuffer));
    // 100 is the score of the most recently used voice, so preparing counts as use and protects
    // the voice from early eviction.
    EXPECT_EQ(g_SoundEffect.voice[v].nScore, 100);
}

TEST_F(SoundEffects, SingleCopyOnDemandEffectRestartsOnItsVoice)
{
    ASSERT_TRUE(SoundEffectPlay(4, false, false, 0, false));
    const int v = VoiceOf(4);
    Render(500);
    LPDIRECTSOUNDBUFFER b = g_SoundEffect.voice[v].pBuffer;
    // 500 frames of mono 16-bit sound are 1000 bytes.
    EXPECT_EQ(Cursor(b), 1000u);
    // Without another copy allowed it only refreshes the voice.
    EXPECT_FALSE(SoundEffectPlay(4, false, false, 0, false));
    EXPECT_EQ(Cursor(b), 1000u);
    // With a limit of one copy, allowing another restarts the existing buffer on the same voice.
    // The new attenuation is applied as well: 128 at step 6 gives -2250.
    ASSERT_TRUE(SoundEffectPlay(4, true, false, 128, false));
    EXPECT_EQ(VoiceOf(4), v);
    EXPECT_EQ(g_SoundEffect.voice[v].pBuffer, b);
    EXPECT_EQ(Cursor(b), 0u);
    EXPECT_TRUE(Playing(b));
    EXPECT_EQ(Volume(b), -2250);
}

// Record 5 allows three copies, each on a voice of its own. The first, found by index, is also the
// oldest because the voices were filled in order.
TEST_F(SoundEffects, OnDemandCopiesUpToTheLimitAndStopTakesTheFirst)
{
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(SoundEffectPlay(5, true, false, 0, false));
        // Spaces the starts apart so the three copies stand at different positions, and the oldest
        // one is well past zero before it is restarted.
        Render(10);
    }
    int playing = 0, first = -1;
    for (int i = 0; i < SE_VOICES; ++i)
        if (g_SoundEffect.voice[i].nNo == 5 && Playing(g_SoundEffect.voice[i].pBuffer)) {
            ++playing;
            if (first < 0)
                first = i;
        }
    EXPECT_EQ(playing, 3);
    // At the limit the oldest playing copy is reloaded and restarted.
    const int oldest = FindOldestPlayingVoice(5);
    EXPECT_EQ(oldest, first);
    ASSERT_TRUE(SoundEffectPlay(5, true, false, 0, false));
    EXPECT_EQ(Cursor(g_SoundEffect.voice[oldest].pBuffer), 0u);
    // The restart made this voice the newest. Stop still picks it below, because stop goes by
    // index and not by age.
    EXPECT_EQ(g_SoundEffect.voice[oldest].nScore, 100);
    // Stop takes only the first copy found.
    EXPECT_TRUE(SoundEffectStop(5));
    int still = 0;
    for (auto& v : g_SoundEffect.voice)
        still += v.nNo == 5 && Playing(v.pBuffer);
    EXPECT_EQ(still, 2);
    EXPECT_FALSE(Playing(g_SoundEffect.voice[first].pBuffer));
    EXPECT_EQ(Cursor(g_SoundEffect.voice[first].pBuffer), 0u);
}

// Needs SE_MAX above 100 + SE_VOICES, since Record indexes the table without a check. The sounds
// are just 16 frames long to keep so many entries small.
TEST_F(SoundEffects, FullVoiceTableEvictsTheLeastRecentlyUsedIdleVoice)
{
    // 257 on-demand single-copy effects, all prepared (idle).
    for (int n = 100; n < 100 + SE_VOICES + 1; ++n)
        Record(n, 1, false, false, false, 16);
    SetSeTable(table.data(), DWORD(table.size()));
    for (int n = 100; n < 100 + SE_VOICES; ++n)
        ASSERT_TRUE(SoundEffectPlay(n, false, true, 0, false)) << n;
    EXPECT_EQ(VoiceOf(100), 0);
    // Touch the first again: now voice 1 is the least recently used.
    ASSERT_TRUE(SoundEffectPlay(100, true, true, 0, false));
    ASSERT_TRUE(SoundEffectPlay(100 + SE_VOICES, false, true, 0, false));
    EXPECT_EQ(VoiceOf(100 + SE_VOICES), 1);
    EXPECT_EQ(VoiceOf(101), -1);
    EXPECT_EQ(VoiceOf(100), 0);

    // With every voice playing other effects, a new one cannot play.
    for (auto& v : g_SoundEffect.voice)
        v.pBuffer->Play(0, 0, DSBPLAY_LOOPING);
    // Effect 101 lost its voice to the eviction above and now finds no idle one. A playing voice
    // of another effect is not taken from it.
    EXPECT_FALSE(SoundEffectPlay(101, false, false, 0, false));
    EXPECT_EQ(VoiceOf(101), -1);
}

// Works on the score table alone, without buffers or a device. Each touch puts its voice at 100
// and lowers the others in use by one, so three touches leave 98, 99 and 100. Releasing the middle
// voice raises the older one to 99 and leaves the newest alone, which closes the gap.
TEST(VoiceScores, ReleaseAndTouchKeepTheRecencyOrder)
{
    for (auto& v : g_SoundEffect.voice)
        v = SSeVoice{nullptr, -1, 0};
    TouchVoiceSlot(0, 10);
    TouchVoiceSlot(1, 11);
    TouchVoiceSlot(2, 12);
    EXPECT_EQ(g_SoundEffect.voice[0].nScore, 98);
    EXPECT_EQ(g_SoundEffect.voice[1].nScore, 99);
    EXPECT_EQ(g_SoundEffect.voice[2].nScore, 100);
    ReleaseVoiceSlot(1);
    EXPECT_EQ(g_SoundEffect.voice[1].nNo, -1);
    EXPECT_EQ(g_SoundEffect.voice[0].nScore, 99);
    EXPECT_EQ(g_SoundEffect.voice[2].nScore, 100);
    // The table is global, so it is emptied again for the tests that follow.
    for (auto& v : g_SoundEffect.voice)
        v = SSeVoice{nullptr, -1, 0};
}

// With the setting off, a play call still returns success and still loads the buffer and sets its
// volume. Only the start is left out.
TEST_F(SoundEffects, SeOffPreparesAndSetsVolumesButPlaysNothing)
{
    g_Config.bSeOff = 1;
    EXPECT_TRUE(SoundEffectPlay(1, false, false, 256, false));
    // Searches by number, because FindPlayingCopy would not report a copy that is silent.
    const int s = [] {
        for (int i = 0; i < SE_PLAY_SLOTS; ++i)
            if (g_SoundEffect.slot[i].nNo == 1)
                return i;
        return -1;
    }();
    ASSERT_GE(s, 0);
    EXPECT_FALSE(Playing(g_SoundEffect.slot[s].pBuffer));
    EXPECT_EQ(Volume(g_SoundEffect.slot[s].pBuffer), -4000);
    EXPECT_TRUE(SoundEffectPlay(4, false, false, 0, false));
    EXPECT_FALSE(Playing(g_SoundEffect.voice[VoiceOf(4)].pBuffer));
}

// Either source is enough. Record 6 loops although the argument is false, and record 4 loops
// because the argument asks for it.
TEST_F(SoundEffects, LoopFromTheArgumentOrTheRecord)
{
    ASSERT_TRUE(SoundEffectPlay(6, false, false, 0, false));
    DWORD st = 0;
    g_SoundEffect.slot[FindPlayingCopy(6)].pBuffer->GetStatus(&st);
    EXPECT_TRUE(st & DSBSTATUS_LOOPING);
    ASSERT_TRUE(SoundEffectPlay(4, false, false, 0, true));
    g_SoundEffect.voice[VoiceOf(4)].pBuffer->GetStatus(&st);
    EXPECT_TRUE(st & DSBSTATUS_LOOPING);
}

TEST_F(SoundEffects, StopAllForgetsNumbers)
{
    ASSERT_TRUE(SoundEffectPlay(1, false, false, 0, false));
    ASSERT_TRUE(SoundEffectPlay(4, false, false, 0, false));
    // Remembered before stopping, since the number is wiped and VoiceOf can no longer find the
    // voice. The buffer itself stays allocated.
    const int v = VoiceOf(4);
    StopAllSoundEffects();
    EXPECT_EQ(FindPlayingCopy(1), -1);
    EXPECT_EQ(VoiceOf(4), -1);
    EXPECT_NE(g_SoundEffect.voice[v].pBuffer, nullptr);
    EXPECT_FALSE(Playing(g_SoundEffect.voice[v].pBuffer));
}

// Distance and request combine as a + (256 - a) * dist / 256, so a quieter request never gets
// louder. The distance part fits 256 * (d + 15) / 90, cut to a whole number and capped at 256: d =
// 0 gives 42, d = 60 gives 213. A request of 128 at d = 0 becomes 128 + 128 * 42 / 256 = 149.
TEST_F(SoundEffects, PlayAtAttenuatesByDistanceWithoutInvertingTheRequest)
{
    // Sets the point that distances are measured from. No 3-D device is created, so this
    // attenuation works through plain volume.
    InitListener3D(0, 0, 0);
    struct Case {
        float d;
        int attenuation;
        int expect; // effective attenuation
    } cases[] = {
        {0, 0, 42}, {75, 0, 256}, {200, 0, 256}, {60, 0, 213}, {0, 256, 256}, {0, 128, 128 + 21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "d " << c.d << " a " << c.attenuation);
        StopAllSoundEffects();
        const float pos[3] = {0, 0, c.d};
        ASSERT_TRUE(SoundEffectPlayAt(1, false, false, c.attenuation, false, pos));
        // For d = 60 this is -500 + (-3500 * 213) / 256 = -2912.
        EXPECT_EQ(Volume(g_SoundEffect.slot[FindPlayingCopy(1)].pBuffer), -500 + (-3500 * c.expect) / 256);
    }
}

// The volume falls with the square of t, where t = (distance - near) / (far - near), held between
// 0 and 1. A distance of 30 with near 10 and far 50 gives t = 0.5 and -500 - 3500 * 0.25 = -1375.
// A coordinate of 255 takes its axis out of the distance, and 50 percent on its own also gives t =
// 0.5.
TEST_F(SoundEffects, AmbientChannelFollowsTheLeader)
{
    struct Case {
        float point[3];
        int percent;
        float leader[3];
        double t;
    } cases[] = {
        {{0, 0, 0}, 100, {0, 0, 5}, 0.0},       // inside near: full
        {{0, 0, 0}, 100, {0, 0, 10}, 0.0},      // at near
        {{0, 0, 0}, 100, {0, 0, 60}, 1.0},      // beyond far: floor
        {{0, 0, 0}, 100, {0, 0, 30}, 0.5},      // halfway
        {{0, 0, 0}, 50, {0, 0, 0}, 0.5},        // quietness only
        {{255, 0, 0}, 100, {1000, 0, 0}, 0.0},  // an ignored axis
        {{0, 255, 255}, 100, {40, 7, 9}, 0.75}, // only x counts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "leader " << c.leader[0] << "," << c.leader[2] << " percent " << c.percent);
        SetAmbientSound(c.point[0], c.point[1], c.point[2], 10, 50, c.percent, 6);
        // Has to be written before the update, which fetches the leader's position through the
        // hook.
        std::memcpy(g_leader, c.leader, sizeof g_leader);
        UpdateAmbientSound();
        LPDIRECTSOUNDBUFFER b = g_SoundEffect.ambient.pBuffer;
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(Playing(b));
        const double expect = -500 + (-4000 + 500) * c.t * c.t;
        // Some expected values are fractions, such as -2468.75 at t = 0.75, so one unit of
        // rounding is allowed.
        EXPECT_NEAR(Volume(b), expect, 1.0);
    }
    // Stopping mutes the channel: updates leave it silent until resumed.
    StopAmbientSound();
    EXPECT_FALSE(Playing(g_SoundEffect.ambient.pBuffer));
    UpdateAmbientSound();
    EXPECT_FALSE(Playing(g_SoundEffect.ambient.pBuffer));
    ResumeAmbientSound();
    UpdateAmbientSound();
    EXPECT_TRUE(Playing(g_SoundEffect.ambient.pBuffer));
    // SoundEffectStop of its number stops it too.
    EXPECT_TRUE(SoundEffectStop(6));
    EXPECT_FALSE(Playing(g_SoundEffect.ambient.pBuffer));
    ReleaseAmbientSound();
    EXPECT_EQ(g_SoundEffect.ambient.pBuffer, nullptr);
    EXPECT_EQ(g_SoundEffect.ambient.nNo, -1);
}

// SE_NO_VOICE does not mean silence here. Without 3-D sound the effect goes to an ordinary
// on-demand voice, which is why VoiceOf finds it. The last argument forbids that fallback.
TEST_F(SoundEffects, PositionalEffectsFallBackWithoutAListener)
{
    const float pos[3] = {0, 0, 0};
    EXPECT_EQ(DistSound(7, true, false, 0, false, pos, nullptr, false), SE_NO_VOICE);
    EXPECT_GE(VoiceOf(7), 0);
    StopAllSoundEffects();
    // 3-D only: nothing plays without 3-D sound.
    EXPECT_EQ(DistSound(7, true, false, 0, false, pos, nullptr, true), SE_NO_VOICE);
    EXPECT_EQ(VoiceOf(7), -1);
}

// Follows one positional effect through creation, tracking, muting, stopping and release. The
// voice keeps the address of pos, so the array must stay alive until the voice is stopped.
TEST_F(SoundEffects, ThreeDimensionalVoicesTrackTheirSource)
{
    ASSERT_TRUE(SoundCreate3D());
    InitListener3D(0, 0, 0);
    float pos[3] = {0, 0, 30};
    const int v = DistSound(7, true, false, 0, false, pos, nullptr, false);
    ASSERT_EQ(v, 0);
    SSe3DVoice& voice = g_SoundEffect.voice3D[v];
    ASSERT_NE(voice.p3D, nullptr);
    EXPECT_TRUE(Playing(voice.pBuffer));
    DS3DBUFFER p{};
    // DirectSound wants dwSize filled in before it writes to the structure.
    p.dwSize = sizeof(p);
    voice.p3D->GetAllParameters(&p);
    EXPECT_EQ(p.flMinDistance, 15.0f);
    EXPECT_EQ(p.flMaxDistance, 90.0f);
    EXPECT_EQ(p.vPosition.z, 30.0f);
    EXPECT_EQ(p.dwInsideConeAngle, 360u);
    // The voice follows the caller's vector on each update.
    pos[2] = 60;
    Update3DSounds();
    voice.p3D->GetAllParameters(&p);
    EXPECT_EQ(p.vPosition.z, 60.0f);
    // Beyond the maximum distance it is muted but keeps its place.
    pos[2] = 100;
    Update3DSounds();
    std::vector<SHORT> out(64);
    VrnDirectSoundRender(g_SoundEffect.pDirectSound, out.data(), 32);
    // Index 40 is the left sample of frame 20. The source wave is a constant 1000, so a zero can
    // come only from muting.
    EXPECT_EQ(out[40], 0);
    EXPECT_TRUE(Playing(voice.pBuffer));
    // A second copy takes another voice; stopping by number stops both.
    EXPECT_EQ(DistSound(7, true, false, 0, false, pos, nullptr, false), 1);
    Stop3DSoundByNo(7);
    EXPECT_FALSE(Playing(g_SoundEffect.voice3D[0].pBuffer));
    EXPECT_FALSE(Playing(g_SoundEffect.voice3D[1].pBuffer));
    // Stopping drops the pointer to the caller's vector, so later updates no longer read it. The
    // buffer stays until StopAll3DSounds.
    EXPECT_EQ(g_SoundEffect.voice3D[0].pPosition, nullptr);
    // Orientation changes are deferred to the next update.
    const float front[3] = {1, 0, 0}, top[3] = {0, 1, 0};
    SetListenerOrientation(front, top);
    DS3DLISTENER L{};
    L.dwSize = sizeof(L);
    g_SoundEffect.pListener->GetAllParameters(&L);
    // Still the default orientation, facing +z. The new front of +x shows up after the next
    // Update3DSounds.
    EXPECT_EQ(L.vOrientFront.z, 1.0f);
    EXPECT_EQ(L.flDopplerFactor, 10.0f);
    Update3DSounds();
    g_SoundEffect.pListener->GetAllParameters(&L);
    EXPECT_EQ(L.vOrientFront.x, 1.0f);
    StopAll3DSounds();
    EXPECT_EQ(g_SoundEffect.voice3D[0].pBuffer, nullptr);
    Release3DSound();
    EXPECT_EQ(g_SoundEffect.pListener, nullptr);
}

// The setting is read when 3-D sound is created, so a refusal leaves no listener behind.
TEST_F(SoundEffects, NoThreeDimensionalSoundWhenTheSettingSaysSo)
{
    g_Config.bNotUseDirectSound3d = 1;
    EXPECT_FALSE(SoundCreate3D());
    EXPECT_EQ(g_SoundEffect.pListener, nullptr);
}

// Runs without the fixture and relies on earlier tests having released the device, which the first
// assertion checks. Calls with a result report refusal, and the others have to return without
// touching a buffer.
TEST(SoundEffectsSilent, EveryCallIsHarmlessWithoutDirectSound)
{
    ASSERT_FALSE(g_SoundEffect.bUsable);
    const float pos[3] = {};
    EXPECT_FALSE(SoundEffectPlay(1, true, false, 0, false));
    EXPECT_FALSE(SoundEffectPlayLoad(1, true, false, 0, false));
    EXPECT_FALSE(SoundEffectStop(1));
    EXPECT_EQ(DistSound(1, true, false, 0, false, pos, nullptr, false), SE_NO_VOICE);
    EXPECT_EQ(SoundPlay3D(1, true, false, 0, false, pos, nullptr), SE_NO_VOICE);
    SetAmbientSound(0, 0, 0, 1, 2, 100, 1);
    UpdateAmbientSound();
    StopAllSoundEffects();
    PlayBattleVoice(1, 0);
    SetSoundEffectVolume(1, 0);
    EXPECT_FALSE(ReleaseSoundEffects());
}

// Each case changes one size or chunk of an otherwise valid image. The 40-byte RIFF size covers
// the WAVE id (4), the fmt chunk (24), the data header (8) and half of the 8 data bytes, so the
// data overruns it. A RIFF size larger than the image is accepted, since the image length then
// sets the limit.
TEST(ParseWaveData, HostileSizesAreRefused)
{
    std::vector<BYTE> data(8, 7), fmt14 = FmtBody();
    // Cuts off the bits-per-sample field. The parser still has to report 16 bits for this image.
    fmt14.resize(14);
    struct Case {
        const char* name;
        std::vector<BYTE> image;
        bool ok;
        DWORD size;
    } cases[] = {
        {"plain", Riff({{"fmt ", FmtBody()}, {"data", data}}), true, 8},
        {"data before fmt", Riff({{"data", data}, {"fmt ", FmtBody()}}), true, 8},
        {"odd chunk padded", Riff({{"junk", {1, 2, 3}}, {"fmt ", FmtBody()}, {"data", data}}), true, 8},
        {"14-byte fmt", Riff({{"fmt ", fmt14}, {"data", data}}), true, 8},
        {"fmt too short", Riff({{"fmt ", std::vector<BYTE>(12, 1)}, {"data", data}}), false, 0},
        {"no data", Riff({{"fmt ", FmtBody()}}), false, 0},
        {"no fmt", Riff({{"data", data}}), false, 0},
        {"data past the image", Riff({{"fmt ", FmtBody()}, {"data", data, 0x7FFFFFF0}}), false, 0},
        {"data past the RIFF size", Riff({{"fmt ", FmtBody()}, {"data", data}}, 4 + 24 + 8 + 4), false, 0},
        {"RIFF size beyond the image", Riff({{"fmt ", FmtBody()}, {"data", data}}, 0xFFFFFFF0), true, 8},
        {"chunk size wraps", Riff({{"fmt ", FmtBody()}, {"junk", {}, 0xFFFFFFFF}, {"data", data}}), false, 0},
        {"not RIFF", {'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, false, 0},
        {"truncated", {'R', 'I', 'F', 'F'}, false, 0},
    };
    // The wrapping case claims 0xFFFFFFFF for an empty chunk. Rounded up to even in 32 bits that
    // becomes 0, and the walk would go straight on to the valid data chunk behind it, so a wrong
    // success would show here.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WAVEFORMATEX f{};
        const BYTE* p = nullptr;
        DWORD n = 0;
        EXPECT_EQ(ParseWaveData(c.image.data(), DWORD(c.image.size()), &f, &p, &n), c.ok);
        // On refusal the size stays 0 and the pointer null, so a caller never sees half-filled
        // results.
        EXPECT_EQ(n, c.size);
        if (c.ok) {
            ASSERT_NE(p, nullptr);
            // The result points into the image instead of at a copy, so the image must outlive it.
            // Both ends are checked against its bounds.
            EXPECT_GE(p, c.image.data());
            EXPECT_LE(p + n, c.image.data() + c.image.size());
            EXPECT_EQ(p[0], 7);
            EXPECT_EQ(f.nChannels, 1);
            EXPECT_EQ(f.wBitsPerSample, 16);
            EXPECT_EQ(f.nSamplesPerSec, 44100u);
        } else {
            EXPECT_EQ(p, nullptr);
        }
    }
    EXPECT_FALSE(ParseWaveData(nullptr, 100, nullptr, nullptr, nullptr));
}

} // namespace

#include "testkit/log_capture.h"

namespace {

// A movie's sound track plays through the game's device and the movie
// player keeps it; releasing the sound lets the device go all the same, so
// that the next start (a new game in the same process) opens it again.
TEST(SoundDevice, GoesWithItsReleaseWhileAMovieHeldIt)
{
    // Offline mode is not switched on in this test. SDL's dummy driver stands in for audio
    // hardware, and the 0 keeps a driver already set in the environment.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    g_Config = SConfig{};
    // The second pass is the restart: DirectSoundEnable succeeds there only if the first release
    // really let go of the device.
    for (int nStart = 0; nStart < 2; ++nStart) {
        SCOPED_TRACE(nStart);
        ASSERT_TRUE(DirectSoundEnable());
        VrnMovieSetAudioDevice(g_SoundEffect.pDirectSound);
        EXPECT_TRUE(ReleaseSoundEffects());
    }
    // Takes the last device pointer away from the movie player, so it does not outlive this test.
    VrnMovieSetAudioDevice(nullptr);
}

// Checks the exact log entries and their order, including the split of the InitSoundEffect line
// into a label and its result.
TEST(SoundStartUpLog, NamesEachStep)
{
    struct Case {
        bool no3D;
        std::vector<std::string> lines;
    } cases[] = {
        {false,
         {"DirectSoundEnable\n", "DirectSoundCreate\n", "SetCooperativeLevel\n", "CreateSoundBuffer\n",
          "CreateSoundBuffer OK (on DirectSound3D)\n", "InitSoundEffect: ", "Success!\r\n",
          "SoundCreate3D() is Success.\r\n", "Release3DSound.\r\n"}},
        {true,
         {"DirectSoundEnable\n", "DirectSoundCreate\n", "SetCooperativeLevel\n", "CreateSoundBuffer\n",
          "CreateSoundBuffer OK\n", "InitSoundEffect: ", "Success!\r\n", "Not use DirectSound3D.\r\n",
          "Release3DSound.\r\n"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> entries;
        {
            CLogCapture log;
            g_Config = SConfig{};
            // Must be set before DirectSoundEnable, because the setting already changes the
            // wording of its CreateSoundBuffer line and not just the later SoundCreate3D result.
            g_Config.bNotUseDirectSound3d = c.no3D;
            VrnDirectSoundSetOffline(true);
            ASSERT_TRUE(DirectSoundEnable());
            InitSoundEffect();
            SoundCreate3D();
            ReleaseSoundEffects();
            VrnDirectSoundSetOffline(false);
            // Copied out while the capture still exists. The comparison follows after it has
            // ended.
            entries = log.Entries();
        }
        EXPECT_EQ(entries, c.lines);
        g_Config = SConfig{};
    }
}

} // namespace

#include <filesystem>

#include "core/app_state.h"
#include "core/archive.h"
#include "testkit/archive_writer.h"
#include "win_file.h"

namespace {

// Runs the real loading path: a small archive is written to disk, its directory loaded, and
// effects are fetched from it by entry id, with no reader hook in between.
TEST(SoundEffectArchive, EffectsComeFromTheDataArchives)
{
    namespace fs = std::filesystem;
    const char* work = std::getenv("VRN_TEST_WORK");
    const std::string folder = std::string(work ? work : fs::current_path().string().c_str()) + "/se_archive";
    // Clears what an earlier run may have left, so the archive holds just the entries added here.
    fs::remove_all(folder);
    fs::create_directories(folder);
    testkit::ArchiveWriter w;
    std::vector<BYTE> samples;
    for (int i = 0; i < 64; ++i)
        Put16(samples, uint16_t(100 * i + 1));
    const int good = w.AddRaw(5, "GOOD.WAV", Riff({{"fmt ", FmtBody()}, {"data", samples}}));
    // The header claims 100000 bytes while 128 are present.
    const int liar = w.AddRaw(5, "LIAR.WAV", Riff({{"fmt ", FmtBody()}, {"data", samples, 100000}}));
    w.Write(folder);

    char previous[PROGRAM_DIR_SIZE];
    // The program folder is global and is put back at the end. The archive loader gets the test
    // folder as a Windows path with a closing backslash.
    std::memcpy(previous, g_szProgramDir, sizeof previous);
    const std::string dir = VrnToWindowsPath(folder) + "\\";
    std::snprintf(g_szProgramDir, sizeof g_szProgramDir, "%s", dir.c_str());
    std::vector<BYTE> dirTable(ARCHIVE_DIR_TABLE_SIZE), readBuffer(1 << 20);
    // The archive code works in these two local buffers, so they are detached below before they go
    // out of scope. LoadArchiveDirs needs both them and the program folder in place.
    SetArchiveWorkAreas(dirTable.data(), readBuffer.data(), DWORD(readBuffer.size()));
    LoadArchiveDirs();

    std::vector<SSeEntry> table(SE_MAX);
    // Records 1 and 3 name the same entry, once preloaded and once on demand. Record 4 asks for
    // index 99, which the two-entry archive does not have.
    table[1] = SSeEntry{0, 1, MakeEntryId(5, DWORD(good)), 1, 0, 0};
    table[2] = SSeEntry{0, 1, MakeEntryId(5, DWORD(liar)), 1, 0, 0};
    table[3] = SSeEntry{0, 1, MakeEntryId(5, DWORD(good)), 0, 0, 0};
    table[4] = SSeEntry{0, 1, MakeEntryId(5, 99), 0, 0, 0};
    SetSeTable(table.data(), DWORD(table.size()));
    // With no reader hook set, the effects are read from the archives.
    SetSeDataReader(nullptr);
    g_Config = SConfig{};
    g_Config.bySeVolume = 8;
    VrnDirectSoundSetOffline(true);
    ASSERT_TRUE(DirectSoundEnable());
    InitSoundEffect();
    // Step 8 is full volume at 0 dB, so the mixed samples can be compared exactly.
    SetSeVolumeStep(8);

    EXPECT_NE(g_SoundEffect.pPreload[1], nullptr);
    EXPECT_EQ(g_SoundEffect.pPreload[2], nullptr); // its data chunk claims more than the entry holds
    EXPECT_TRUE(SoundEffectPlay(1, false, false, 0, false));
    EXPECT_TRUE(SoundEffectPlay(3, false, false, 0, false));
    EXPECT_FALSE(SoundEffectPlay(4, false, false, 0, false));
    // Both copies of the archive's samples, mixed at 0 dB.
    std::vector<SHORT> out(2 * 64);
    VrnDirectSoundRender(g_SoundEffect.pDirectSound, out.data(), 64);
    // Two identical copies add up. The largest sum, at i = 63, is 2 * 6301 = 12602, well inside 16
    // bits, so clipping cannot disturb the result. The left channel is compared.
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(out[2 * i], 2 * (100 * i + 1)) << i;

    ReleaseSoundEffects();
    VrnDirectSoundSetOffline(false);
    SetSeTable(nullptr, 0);
    SetArchiveWorkAreas(nullptr, nullptr, 0);
    std::memcpy(g_szProgramDir, previous, sizeof previous);
    g_Config = SConfig{};
    // The volume step is put back to 6.
    SetSeVolumeStep(6);
}

} // namespace
