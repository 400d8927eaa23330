/*
 * Pulls mixed audio out of the DirectSound implementation in offline mode and compares it with
 * values worked out by hand. A test creates buffers through the fixture, starts them, and asks
 * VrnDirectSoundRender for a number of frames; cursors and play states then follow from the frames
 * rendered, not from a clock. The offline switch is process-wide and has to be on before
 * DirectSoundCreate, so the fixture sets it first and clears it after releasing its objects. The
 * 3-D tests extend that fixture with a listener and a looping source of constant level 10000, so a
 * rendered sample shows the gain directly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "dsound.h"

namespace {

// Derives the two dependent fields from the others: stereo at 16 bits gives a block of 4 bytes,
// and at 44100 Hz an average of 176400 bytes per second. Fields not set here, such as cbSize, stay
// zero through the value initialisation.
WAVEFORMATEX Pcm(WORD channels, DWORD rate, WORD bits)
{
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = WORD(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

struct Offline : ::testing::Test {
    LPDIRECTSOUND ds = nullptr;
    // Holds one reference per entry, which TearDown gives back. A test that releases such a buffer
    // itself has to take it out of the list, or it is released twice.
    std::vector<LPDIRECTSOUNDBUFFER> made;

    void SetUp() override
    {
        // Comes before the creation because an object made with the switch off refuses to render,
        // as RenderIsOnlyForOfflineObjects shows.
        VrnDirectSoundSetOffline(true);
        ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
        // Exclusive includes the rights of the priority level, which the primary buffer test needs
        // for its first SetFormat.
        ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE), DS_OK);
    }
    void TearDown() override
    {
        // Buffers go before the object that created them. gtest runs TearDown even when an ASSERT
        // in SetUp failed, so ds may still be null below.
        for (auto* b : made)
            b->Release();
        if (ds)
            ds->Release();
        VrnDirectSoundSetOffline(false);
    }

    // Creates a buffer, fills it if data is given, and records it in made, so callers must not
    // release the result. A failed creation is reported with EXPECT and a null return, since
    // gtest's ASSERT macros do not compile in a function that returns a value.
    LPDIRECTSOUNDBUFFER Make(const WAVEFORMATEX& f, const void* data, DWORD bytes, DWORD flags)
    {
        // lpwfxFormat points to a non-const format, hence the local copy.
        WAVEFORMATEX fmt = f;
        DSBUFFERDESC d{};
        d.dwSize = sizeof(d);
        d.dwFlags = flags;
        d.dwBufferBytes = bytes;
        d.lpwfxFormat = &fmt;
        LPDIRECTSOUNDBUFFER b = nullptr;
        EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
        if (!b)
            return nullptr;
        made.push_back(b);
        if (data) {
            void *p1, *p2;
            DWORD n1, n2;
            // DSBLOCK_ENTIREBUFFER makes the size argument irrelevant; without the flag a size of
            // 0 is refused. Starting at offset 0 there is nothing to wrap, so the whole buffer is
            // in the first part and p2 needs no copy.
            EXPECT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
            std::memcpy(p1, data, n1);
            EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
        }
        return b;
    }
    LPDIRECTSOUNDBUFFER MakeMono16(const std::vector<int16_t>& s, DWORD flags, DWORD rate = 44100)
    {
        return Make(Pcm(1, rate, 16), s.data(), DWORD(s.size() * 2), flags);
    }

    // Moves the mixer on by the given number of frames and returns them interleaved: frame k has
    // its left sample at 2k and its right one at 2k + 1. The 0x5555 filling makes a frame the
    // mixer failed to write differ from silence.
    std::vector<int16_t> Render(DWORD frames)
    {
        std::vector<int16_t> out(frames * 2, 0x5555);
        EXPECT_EQ(VrnDirectSoundRender(ds, out.data(), frames), DS_OK);
        return out;
    }
    // The result is in bytes, not frames: a mono 16-bit buffer at frame 50 reports 100.
    static DWORD PlayCursor(LPDIRECTSOUNDBUFFER b)
    {
        DWORD p = 0, w = 0;
        EXPECT_EQ(b->GetCurrentPosition(&p, &w), DS_OK);
        return p;
    }
};

// Gives neighbouring samples different values, so an output value tells which source frame was
// played: in Ramp(100, 1) the sample 51 is frame 50. Values have to stay within 16 bits, or the
// cast wraps them.
std::vector<int16_t> Ramp(int n, int start = 0, int step = 1)
{
    std::vector<int16_t> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = int16_t(start + i * step);
    return v;
}

TEST_F(Offline, StereoAtDeviceRateIsCopiedExactly)
{
    // The left channel rises from -15000 to 14900 while the right falls from 0 to -11063, so
    // swapped or mixed channels cannot pass the comparison.
    std::vector<int16_t> s;
    for (int i = 0; i < 300; ++i) {
        s.push_back(int16_t(i * 100 - 15000));
        s.push_back(int16_t(-i * 37));
    }
    auto* b = Make(Pcm(2, 44100, 16), s.data(), DWORD(s.size() * 2), DSBCAPS_CTRLVOLUME);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    auto out = Render(300);
    EXPECT_EQ(out, s);
    // A one-shot buffer stops at its end with the cursor at the start.
    DWORD st = 0;
    // The render asked for exactly the 300 frames the buffer holds, so the stop has to happen as
    // the last frame is consumed, not at the start of the next render.
    b->GetStatus(&st);
    EXPECT_EQ(st & DSBSTATUS_PLAYING, 0u);
    EXPECT_EQ(PlayCursor(b), 0u);
    auto silent = Render(10);
    for (int16_t v : silent)
        EXPECT_EQ(v, 0);
}

TEST_F(Offline, VolumeAndPanFollowTheDecibelLaw)
{
    struct Case {
        LONG vol, pan;
        double left, right;
    } cases[] = {
        {0, 0, 10000, 10000},
        {-600, 0, 10000 * std::pow(10.0, -0.3), 10000 * std::pow(10.0, -0.3)},
        {-2000, 0, 1000, 1000},
        {-10000, 0, 0, 0},
        {0, -10000, 10000, 0},
        {0, 10000, 0, 10000},
        {0, 600, 10000 * std::pow(10.0, -0.3), 10000},
        {-2000, -2000, 1000, 100},
    };
    std::vector<int16_t> s(64, 10000);
    auto* b = MakeMono16(s, DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "vol " << c.vol << " pan " << c.pan);
        ASSERT_EQ(b->SetVolume(c.vol), DS_OK);
        ASSERT_EQ(b->SetPan(c.pan), DS_OK);
        // Starts at 1, a value that is in none of the cases, so a getter that writes nothing is
        // noticed.
        LONG v = 1, p = 1;
        b->GetVolume(&v);
        b->GetPan(&p);
        EXPECT_EQ(v, c.vol);
        EXPECT_EQ(p, c.pan);
        // Stop keeps the cursor where it is. Rewinding gives each case the same 32 of the 64
        // frames, so the end of the buffer is not reached while a level is measured.
        b->SetCurrentPosition(0);
        b->Play(0, 0, 0);
        auto out = Render(32);
        // Indices 20 and 21 are the two sides of frame 10. The tolerance of 1 leaves open how the
        // scaled sample is rounded.
        EXPECT_NEAR(out[20], c.left, 1.0);
        EXPECT_NEAR(out[21], c.right, 1.0);
        b->Stop();
    }
    // Volume runs from -10000 to 0, so it can attenuate but not amplify; pan runs from -10000 to
    // 10000.
    EXPECT_EQ(b->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetVolume(-10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetPan(10001), DSERR_INVALIDPARAM);
}

// Controls are chosen by flags at creation. The values used here are within range, so the errors
// come from the absent flags, and the 3-D interface is not handed out at all.
TEST_F(Offline, ControlsNeedTheirCapability)
{
    std::vector<int16_t> s(16, 1);
    auto* b = MakeMono16(s, 0);
    EXPECT_EQ(b->SetVolume(-100), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(b->SetPan(100), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(b->SetFrequency(22050), DSERR_CONTROLUNAVAIL);
    LPDIRECTSOUND3DBUFFER p3 = nullptr;
    EXPECT_EQ(b->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&p3)), E_NOINTERFACE);
    // 3-D and pan do not go together.
    WAVEFORMATEX f = Pcm(1, 44100, 16);
    DSBUFFERDESC d{sizeof(d), DSBCAPS_CTRL3D | DSBCAPS_CTRLPAN, 64, 0, &f, DS3DALG_DEFAULT};
    // Size and format are valid by themselves, which leaves the pair of flags as the reason for
    // the refusal.
    LPDIRECTSOUNDBUFFER x = nullptr;
    EXPECT_EQ(ds->CreateSoundBuffer(&d, &x, nullptr), DSERR_INVALIDPARAM);
}

// The cases break one rule apiece: three channels, 24-bit samples, a rate of 50 Hz, no bytes, one
// byte more than DSBSIZE_MAX, and 2 bytes where a stereo frame takes 4.
TEST_F(Offline, BadDescriptionsAreRefused)
{
    struct Case {
        WAVEFORMATEX f;
        DWORD bytes;
    } cases[] = {
        {Pcm(3, 44100, 16), 64},
        {Pcm(1, 44100, 24), 64},
        {Pcm(1, 50, 16), 64},
        {Pcm(1, 44100, 16), 0},
        {Pcm(1, 44100, 16), DSBSIZE_MAX + 1},
        {Pcm(2, 44100, 16), 2},
    };
    cases[0].f.nBlockAlign = 6;
    for (auto& c : cases) {
        DSBUFFERDESC d{sizeof(d), 0, c.bytes, 0, &c.f, DS3DALG_DEFAULT};
        // Starts as a non-null value, so the check below proves that a failing call clears the out
        // pointer.
        LPDIRECTSOUNDBUFFER x = reinterpret_cast<LPDIRECTSOUNDBUFFER>(1);
        EXPECT_EQ(ds->CreateSoundBuffer(&d, &x, nullptr), DSERR_INVALIDPARAM);
        EXPECT_EQ(x, nullptr);
    }
    WAVEFORMATEX f = Pcm(1, 44100, 16);
    // The rest of the description is valid, so the refusal rests on the tag differing from
    // WAVE_FORMAT_PCM.
    f.wFormatTag = 2;
    DSBUFFERDESC d{sizeof(d), 0, 64, 0, &f, DS3DALG_DEFAULT};
    LPDIRECTSOUNDBUFFER x = nullptr;
    EXPECT_EQ(ds->CreateSoundBuffer(&d, &x, nullptr), DSERR_INVALIDPARAM);
}

// A 22050 Hz buffer advances half a source frame per output frame, and odd output frames fall
// midway between two samples: output frame 3 lies between 100 and 200, and the formula gives (3 /
// 2) * 100 + 1 * 50 = 150.
TEST_F(Offline, FrequencyChangeResamplesLinearly)
{
    auto src = Ramp(200, 0, 100);
    auto* b = MakeMono16(src, DSBCAPS_CTRLFREQUENCY, 22050);
    DWORD f = 0;
    b->GetFrequency(&f);
    EXPECT_EQ(f, 22050u);
    b->Play(0, 0, 0);
    auto out = Render(100);
    for (int k = 0; k < 100; ++k)
        EXPECT_EQ(out[2 * k], (k / 2) * 100 + (k % 2) * 50) << k;
    // 100 output frames at half speed use up 50 source frames of 2 bytes.
    EXPECT_EQ(PlayCursor(b), 50u * 2);
    // Twice the device rate takes every second frame.
    b->SetFrequency(88200);
    // The buffer is still playing, with 50 of its 200 frames used, so a rewind is enough and Play
    // is not called again.
    b->SetCurrentPosition(0);
    out = Render(50);
    for (int k = 0; k < 50; ++k)
        EXPECT_EQ(out[2 * k], 2 * k * 100) << k;
    EXPECT_EQ(PlayCursor(b), 100u * 2);
    // Frequency 0 returns to the format's rate.
    b->SetFrequency(DSBFREQUENCY_ORIGINAL);
    b->GetFrequency(&f);
    EXPECT_EQ(f, 22050u);
    // Explicit rates run from 100 to 100000 Hz. DSBFREQUENCY_ORIGINAL, which is 0, lies outside
    // that range and is accepted as a special value.
    EXPECT_EQ(b->SetFrequency(99), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetFrequency(100001), DSERR_INVALIDPARAM);
}

TEST_F(Offline, LoopingWrapsAndCursorsFollowRenderedFrames)
{
    // Starting at 1 keeps 0 out of the source, so a 0 in the output can only be silence.
    auto src = Ramp(100, 1);
    auto* b = MakeMono16(src, 0);
    b->Play(0, 0, DSBPLAY_LOOPING);
    DWORD st = 0;
    b->GetStatus(&st);
    EXPECT_EQ(st & (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING), DWORD(DSBSTATUS_PLAYING | DSBSTATUS_LOOPING));
    auto out = Render(250);
    for (int k = 0; k < 250; ++k)
        ASSERT_EQ(out[2 * k], 1 + k % 100) << k;
    DWORD p = 0, w = 0;
    b->GetCurrentPosition(&p, &w);
    // 250 frames in a loop of 100 wrap twice and end at frame 50, byte 100. The write cursor is
    // then at frame 562, byte 1124, which wraps to 1124 % 200 = 124.
    EXPECT_EQ(p, 50u * 2);
    // The write cursor leads by one mixing period, wrapped in the buffer.
    EXPECT_EQ(w, (50u + 512u) * 2 % 200u);
    b->Stop();
    b->GetCurrentPosition(&p, &w);
    EXPECT_EQ(p, 100u);
    // A stopped buffer has no lead: both cursors report the same place.
    EXPECT_EQ(w, p);
    // Play resumes where Stop left it.
    b->Play(0, 0, 0);
    // This Play has no loop flag, so frames 50 to 99 are heard as 51 to 100 and the last 10 of the
    // 60 output frames are silent.
    out = Render(60);
    EXPECT_EQ(out[0], 51);
    EXPECT_EQ(out[2 * 49], 100);
    EXPECT_EQ(out[2 * 50], 0);
    // Positions inside a frame round down; outside the buffer is refused.
    EXPECT_EQ(b->SetCurrentPosition(7), DS_OK);
    EXPECT_EQ(PlayCursor(b), 6u);
    // The buffer has 200 bytes, so offset 200 is the first one past the end.
    EXPECT_EQ(b->SetCurrentPosition(200), DSERR_INVALIDPARAM);
}

// In a buffer of 200 bytes a lock of 100 at offset 150 covers bytes 150 to 199 and then 0 to 49.
// The second part is therefore what plays first: frames 0 to 24 hold 0x2222, frames 25 to 74 stay
// zero, and frames 75 to 99 hold 0x1111.
TEST_F(Offline, LockComesBackInTwoPartsAcrossTheEnd)
{
    std::vector<int16_t> s(100, 0);
    auto* b = MakeMono16(s, 0);
    void *p1, *p2;
    DWORD n1, n2;
    ASSERT_EQ(b->Lock(150, 100, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 50u);
    EXPECT_EQ(n2, 50u);
    ASSERT_NE(p2, nullptr);
    std::memset(p1, 0x11, n1);
    std::memset(p2, 0x22, n2);
    EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    b->Play(0, 0, 0);
    auto out = Render(100);
    EXPECT_EQ(out[0], 0x2222);
    EXPECT_EQ(out[2 * 24], 0x2222);
    EXPECT_EQ(out[2 * 25], 0);
    EXPECT_EQ(out[2 * 75], 0x1111);
    // One part when it fits; errors for offsets and sizes outside.
    ASSERT_EQ(b->Lock(0, 200, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 200u);
    EXPECT_EQ(p2, nullptr);
    EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    // Offset 200 is just past the end, 201 bytes are more than the buffer has, and a size of 0
    // needs DSBLOCK_ENTIREBUFFER.
    EXPECT_EQ(b->Lock(200, 4, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Lock(0, 201, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    // Unlock refuses a pointer that does not belong to the buffer, here a local array.
    int16_t other[4];
    EXPECT_EQ(b->Unlock(other, 8, nullptr, 0), DSERR_INVALIDPARAM);
}

// A duplicate uses the same sample memory but has its own cursor, playing state and volume. The
// volume starts as a copy of the original's, and later changes to one leave the other alone.
TEST_F(Offline, DuplicatesShareDataButNotState)
{
    auto src = Ramp(64, 10);
    auto* a = MakeMono16(src, DSBCAPS_CTRLVOLUME);
    a->SetVolume(-2000);
    LPDIRECTSOUNDBUFFER d = nullptr;
    ASSERT_EQ(ds->DuplicateSoundBuffer(a, &d), DS_OK);
    made.push_back(d);
    LONG v = 0;
    d->GetVolume(&v);
    EXPECT_EQ(v, -2000);
    // Back to full level, so that the samples below can be compared unscaled.
    d->SetVolume(0);
    // Writing through the original changes what the duplicate plays.
    void *p1, *p2;
    DWORD n1, n2;
    a->Lock(0, 2, &p1, &n1, &p2, &n2, 0);
    *static_cast<int16_t*>(p1) = 7777;
    a->Unlock(p1, n1, p2, n2);
    d->Play(0, 0, 0);
    auto out = Render(8);
    EXPECT_EQ(out[0], 7777);
    EXPECT_EQ(out[2], 11);
    EXPECT_EQ(PlayCursor(d), 16u);
    EXPECT_EQ(PlayCursor(a), 0u);
    // Starts with the DSBSTATUS_PLAYING bit set, so GetStatus has to clear it for the check to
    // hold.
    DWORD st = 1;
    a->GetStatus(&st);
    EXPECT_EQ(st & DSBSTATUS_PLAYING, 0u);
    // Released original: the duplicate keeps the data alive.
    a->Release();
    // The original was the first buffer made, so it is the first entry; left in the list it would
    // be released again in TearDown.
    made.erase(made.begin());
    out = Render(4);
    // The duplicate carries on at frame 8, whose sample is 10 + 8.
    EXPECT_EQ(out[0], 18);
}

// Eight-bit samples are unsigned with 128 as silence, and become (value - 128) * 256: 255 gives
// 32512, 0 gives -32768 and 192 gives 16384.
TEST_F(Offline, EightBitSamplesAreCentred)
{
    std::vector<uint8_t> s = {128, 255, 0, 192};
    auto* b = Make(Pcm(1, 44100, 8), s.data(), 4, 0);
    b->Play(0, 0, 0);
    auto out = Render(4);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2], 127 * 256);
    EXPECT_EQ(out[4], -128 * 256);
    EXPECT_EQ(out[6], 64 * 256);
}

// Voices are summed and the sum is held within 16 bits: 20000 - 5000 gives 15000, while a second
// 20000 makes 35000, which is held at 32767 and must not wrap to -30536.
TEST_F(Offline, VoicesAddAndClip)
{
    std::vector<int16_t> s(16, 20000);
    auto* a = MakeMono16(s, 0);
    auto* b = MakeMono16(std::vector<int16_t>(16, -5000), 0);
    a->Play(0, 0, 0);
    b->Play(0, 0, 0);
    EXPECT_EQ(Render(1)[0], 15000);
    auto* c = MakeMono16(s, 0);
    c->Play(0, 0, 0);
    EXPECT_EQ(Render(1)[0], 32767);
}

// An object has a single primary buffer, so a second creation returns the same pointer with one
// more reference; q gives that one back and made takes the other. Its description carries no size
// and no format, unlike that of a secondary buffer.
TEST_F(Offline, PrimaryBufferIsSharedAndSetsTheMasterVolume)
{
    DSBUFFERDESC d{sizeof(d), DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLVOLUME, 0, 0, nullptr, DS3DALG_DEFAULT};
    LPDIRECTSOUNDBUFFER p = nullptr, q = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&d, &p, nullptr), DS_OK);
    ASSERT_EQ(ds->CreateSoundBuffer(&d, &q, nullptr), DS_OK);
    EXPECT_EQ(p, q);
    q->Release();
    made.push_back(p);
    WAVEFORMATEX f = Pcm(2, 44100, 16);
    EXPECT_EQ(p->SetFormat(&f), DS_OK);
    WAVEFORMATEX g{};
    p->GetFormat(&g, sizeof(g), nullptr);
    EXPECT_EQ(g.nSamplesPerSec, 44100u);
    EXPECT_EQ(p->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    void *p1, *p2;
    DWORD n1, n2;
    // Even the exclusive level does not open the primary buffer's memory; that takes
    // DSSCL_WRITEPRIMARY.
    EXPECT_EQ(p->Lock(0, 4, &p1, &n1, &p2, &n2, 0), DSERR_PRIOLEVELNEEDED);
    p->SetVolume(-2000);
    auto* b = MakeMono16(std::vector<int16_t>(8, 10000), 0);
    b->Play(0, 0, 0);
    // The new buffer has no volume control of its own, so the drop from 10000 to 1000 comes from
    // the primary's -2000 acting on the mix.
    EXPECT_EQ(Render(1)[0], 1000);
    // The format may only be set with priority.
    ds->SetCooperativeLevel(nullptr, DSSCL_NORMAL);
    EXPECT_EQ(p->SetFormat(&f), DSERR_PRIOLEVELNEEDED);
}

// Losing a buffer also stops it, looping or not. Lock and Play fail until Restore succeeds, and
// since DirectSound does not promise that the samples survive, a caller has to write them again
// before playing.
TEST_F(Offline, LostBuffersRefuseUntilRestored)
{
    auto* b = MakeMono16(Ramp(16, 1), 0);
    b->Play(0, 0, DSBPLAY_LOOPING);
    VrnDirectSoundLoseBuffers(ds);
    DWORD st = 0;
    b->GetStatus(&st);
    EXPECT_EQ(st & (DSBSTATUS_BUFFERLOST | DSBSTATUS_PLAYING), DWORD(DSBSTATUS_BUFFERLOST));
    void *p1, *p2;
    DWORD n1, n2;
    EXPECT_EQ(b->Lock(0, 4, &p1, &n1, &p2, &n2, 0), DSERR_BUFFERLOST);
    EXPECT_EQ(b->Play(0, 0, 0), DSERR_BUFFERLOST);
    EXPECT_EQ(b->Restore(), DS_OK);
    b->GetStatus(&st);
    EXPECT_EQ(st & DSBSTATUS_BUFFERLOST, 0u);
    EXPECT_EQ(b->Lock(0, 4, &p1, &n1, &p2, &n2, 0), DS_OK);
    b->Unlock(p1, n1, p2, n2);
}

// A streaming writer and the mixer on two threads that agree on where the
// play cursor is only through relaxed flags (no ordering of their own), as
// the music and movie streamers do through the cursors: every block the
// mixer plays must be the one written for that round, whole. The ordering
// of the sample bytes is the buffer lock's to give.
TEST_F(Offline, BlocksWrittenBehindThePlayCursorReachTheMixerThreadWhole)
{
    constexpr DWORD kBlockFrames = 512;  // one mixing period
    constexpr int kBlocks = 4, kRounds = 48;
    // Ties a value to both its round and its frame. A stale block would be from four rounds
    // earlier and off by 4 * 613 = 2452, and the largest value, 47 * 613 + 511 = 29322, still fits
    // in 16 bits.
    auto sample = [](int round, DWORD i) { return int16_t(round * 613 + int(i)); };
    auto* b = Make(Pcm(2, 44100, 16), nullptr, kBlocks * kBlockFrames * 4, 0);
    ASSERT_NE(b, nullptr);
    // Round r goes to block r % 4, at a multiple of 2048 bytes. A whole aligned block does not
    // cross the end of the buffer, so p2 stays unused. The result is returned instead of asserted
    // because the writer thread calls this too.
    auto write = [&](int round) {
        void *p1, *p2;
        DWORD n1, n2;
        if (FAILED(b->Lock(DWORD(round % kBlocks) * kBlockFrames * 4, kBlockFrames * 4, &p1, &n1, &p2, &n2, 0)))
            return false;
        auto* s = static_cast<int16_t*>(p1);
        for (DWORD i = 0; i < kBlockFrames; ++i)
            s[2 * i] = s[2 * i + 1] = sample(round, i);
        return b->Unlock(p1, n1, p2, n2) == DS_OK;
    };
    ASSERT_TRUE(write(0));
    ASSERT_TRUE(write(1));
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // written counts the rounds put into the buffer, two of them before Play; played counts the
    // finished periods. After this point one thread stores to each counter and the other waits on
    // it.
    std::atomic<int> written{2}, played{0};
    std::atomic<bool> bWriteFailed{false};
    // A period reads the first frame of the next block too, so the writer
    // stays two blocks ahead, and refills a block once both periods that
    // read it are over.
    std::thread writer([&] {
        for (int r = 2; r < kRounds; ++r) {
            // Round r overwrites round r - 4, which period r - 4 is the last to read, so r - 3
            // periods must be over: round 4 waits for one. Rounds 2 and 3 fill unused blocks and
            // do not wait.
            while (played.load(std::memory_order_relaxed) < r - (kBlocks - 1))
                std::this_thread::yield();
            // The loop goes on after a failure, because the mixer would otherwise wait for ever on
            // written.
            if (!write(r))
                bWriteFailed = true;
            written.store(r + 1, std::memory_order_relaxed);
        }
    });
    std::vector<std::vector<int16_t>> heard;
    std::thread mixer([&] {
        for (int r = 0; r < kRounds - 1; ++r) {
            // Period r needs round r and the first frame of round r + 1, thus r + 2 rounds
            // written. For the same reason there are kRounds - 1 periods: nothing follows the last
            // round.
            while (written.load(std::memory_order_relaxed) < r + 2)
                std::this_thread::yield();
            std::vector<int16_t> out(kBlockFrames * 2);
            VrnDirectSoundRender(ds, out.data(), kBlockFrames);
            heard.push_back(std::move(out));
            played.store(r + 1, std::memory_order_relaxed);
        }
    });
    // Joining comes before the checks: heard is a plain vector filled by the mixer thread, and an
    // ASSERT that returned earlier would destroy threads that are still joinable.
    writer.join();
    mixer.join();
    EXPECT_FALSE(bWriteFailed);
    ASSERT_EQ(heard.size(), size_t(kRounds - 1));
    for (int r = 0; r < kRounds - 1; ++r)
        for (DWORD i = 0; i < kBlockFrames; ++i)
            ASSERT_EQ(heard[r][2 * i], sample(r, i)) << "round " << r << " frame " << i;
}

// Does without the fixture, because it needs an object created with the switch off. A null object
// gets the same error as one that is not offline.
TEST(DirectSound, RenderIsOnlyForOfflineObjects)
{
    VrnDirectSoundSetOffline(false);
    SHORT out[4];
    EXPECT_EQ(VrnDirectSoundRender(nullptr, out, 2), DSERR_INVALIDCALL);
    LPDIRECTSOUND ds = nullptr;
    // The tests run with the dummy driver, or with none; either is fine.
    HRESULT hr = DirectSoundCreate(nullptr, &ds, nullptr);
    if (SUCCEEDED(hr)) {
        EXPECT_EQ(VrnDirectSoundRender(ds, out, 2), DSERR_INVALIDCALL);
        ds->Release();
    } else {
        EXPECT_EQ(hr, DSERR_NODRIVER);
        EXPECT_EQ(ds, nullptr);
    }
}

// ---- 3-D ----

struct Offline3D : Offline {
    LPDIRECTSOUNDBUFFER primary = nullptr;
    LPDIRECTSOUND3DLISTENER listener = nullptr;
    // Already recorded in made by MakeMono16, so the base class releases it; the other three
    // members are released in this TearDown.
    LPDIRECTSOUNDBUFFER buf = nullptr;
    LPDIRECTSOUND3DBUFFER b3 = nullptr;

    void SetUp() override
    {
        Offline::SetUp();
        DSBUFFERDESC d{sizeof(d), DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, 0, nullptr, DS3DALG_DEFAULT};
        ASSERT_EQ(ds->CreateSoundBuffer(&d, &primary, nullptr), DS_OK);
        // The listener is reached through the primary buffer and the source settings through the
        // secondary one, and both need DSBCAPS_CTRL3D.
        ASSERT_EQ(primary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&listener)), DS_OK);
        // A constant level in a loop gives the same input at whatever cursor position, so tests
        // can render again and again without rewinding.
        buf = MakeMono16(std::vector<int16_t>(4096, 10000),
                         DSBCAPS_STATIC | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRL3D | DSBCAPS_MUTE3DATMAXDISTANCE);
        ASSERT_EQ(buf->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&b3)), DS_OK);
        // The fields left at zero put the source at the origin, on the listener, without velocity.
        // Cones of 360 degrees take direction out of the level, so a test starts at full gain.
        DS3DBUFFER p{};
        p.dwSize = sizeof(p);
        p.dwInsideConeAngle = p.dwOutsideConeAngle = 360;
        p.vConeOrientation = {0, 0, 1};
        p.flMinDistance = 15;
        p.flMaxDistance = 90;
        p.dwMode = DS3DMODE_NORMAL;
        ASSERT_EQ(b3->SetAllParameters(&p, DS3D_IMMEDIATE), DS_OK);
        buf->Play(0, 0, DSBPLAY_LOOPING);
    }
    void TearDown() override
    {
        b3->Release();
        listener->Release();
        primary->Release();
        Offline::TearDown();
    }
    // Takes the left and right samples of frame 4 of a short render. The call moves the play
    // cursor by what it renders.
    std::pair<int, int> Level()
    {
        auto out = Render(8);
        return {out[8], out[9]};
    }
};

// Up to the minimum distance of 15 the gain is 1, and beyond it 15 / distance: 60 gives 0.25. Just
// past the maximum of 90 the level drops from 1667 to 0, because the fixture's buffer has
// DSBCAPS_MUTE3DATMAXDISTANCE.
TEST_F(Offline3D, DistanceModelAttenuatesAndMutesAtMaximum)
{
    struct Case {
        float z;
        double gain;
    } cases[] = {
        {0, 1.0}, {10, 1.0}, {15, 1.0}, {30, 0.5}, {60, 0.25}, {90, 15.0 / 90.0}, {91, 0.0}, {500, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.z);
        b3->SetPosition(0, 0, c.z, DS3D_IMMEDIATE);
        auto [l, r] = Level();
        EXPECT_NEAR(l, 10000 * c.gain, 10000 * c.gain * 0.002 + 1);
        EXPECT_EQ(l, r);
    }
    // Without the mute flag the level holds at the maximum distance.
    auto* loud = MakeMono16(std::vector<int16_t>(64, 10000), DSBCAPS_CTRL3D);
    LPDIRECTSOUND3DBUFFER p3 = nullptr;
    ASSERT_EQ(loud->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&p3)), DS_OK);
    p3->SetMinDistance(15, DS3D_DEFERRED);
    p3->SetMaxDistance(90, DS3D_DEFERRED);
    p3->SetPosition(0, 0, 500, DS3D_DEFERRED);
    listener->CommitDeferredSettings();
    // Leaves loud as the one voice in the mix.
    buf->Stop();
    loud->Play(0, 0, DSBPLAY_LOOPING);
    // The distance of 500 counts as 90, so the level is 10000 * 15 / 90, about 1667.
    EXPECT_NEAR(Level().first, 10000 * 15.0 / 90.0, 3);
    p3->Release();
}

// The factor scales the distance beyond the minimum: 15 / (15 + 2 * (30 - 15)) is one third, and
// with a factor of 0 the distance has no effect.
TEST_F(Offline3D, RolloffFactorScalesTheFalloff)
{
    b3->SetPosition(0, 0, 30, DS3D_IMMEDIATE);
    listener->SetRolloffFactor(2.0f, DS3D_IMMEDIATE);
    EXPECT_NEAR(Level().first, 10000 * 15.0 / 45.0, 5);
    listener->SetRolloffFactor(0.0f, DS3D_IMMEDIATE);
    EXPECT_NEAR(Level().first, 10000, 2);
}

// A distance of 10 is below the minimum of 15, so differences between the sides come from
// direction alone. The near side keeps its full level and the far side is lowered.
TEST_F(Offline3D, LeftHandedSidesAndListenerOrientation)
{
    // Front +z, top +y: +x is to the right.
    b3->SetPosition(10, 0, 0, DS3D_IMMEDIATE);
    auto [l, r] = Level();
    EXPECT_EQ(r, 10000);
    EXPECT_LT(l, 2000);
    b3->SetPosition(-10, 0, 0, DS3D_IMMEDIATE);
    std::tie(l, r) = Level();
    EXPECT_EQ(l, 10000);
    EXPECT_LT(r, 2000);
    // Facing +x, a source at +x is straight ahead; one at +z is to the left.
    listener->SetOrientation(1, 0, 0, 0, 1, 0, DS3D_IMMEDIATE);
    b3->SetPosition(10, 0, 0, DS3D_IMMEDIATE);
    std::tie(l, r) = Level();
    EXPECT_EQ(l, r);
    // The right-hand direction is top x front: (0,1,0) x (1,0,0) = (0,0,-1), which puts +z on the
    // left.
    b3->SetPosition(0, 0, 10, DS3D_IMMEDIATE);
    std::tie(l, r) = Level();
    EXPECT_GT(l, r);
    // A listener moved onto the source hears it at full level.
    listener->SetPosition(0, 0, 40, DS3D_IMMEDIATE);
    b3->SetPosition(0, 0, 40, DS3D_IMMEDIATE);
    // With no distance between them there is no direction to pan by, so neither side may be
    // lowered.
    std::tie(l, r) = Level();
    EXPECT_EQ(l, 10000);
    EXPECT_EQ(r, 10000);
}

TEST_F(Offline3D, DeferredSettingsWaitForCommit)
{
    b3->SetPosition(0, 0, 30, DS3D_DEFERRED);
    listener->SetPosition(0, 0, -30, DS3D_DEFERRED);
    // Neither position is in force yet, and GetPosition below reports the old value as well.
    EXPECT_EQ(Level().first, 10000);
    D3DVECTOR v{};
    b3->GetPosition(&v);
    EXPECT_EQ(v.z, 0.0f);
    ASSERT_EQ(listener->CommitDeferredSettings(), DS_OK);
    // The listener's commit applies the buffer's setting too: from -30 to 30 is a distance of 60,
    // and 15 / 60 is 0.25.
    EXPECT_NEAR(Level().first, 10000 * 0.25, 3);
    DS3DLISTENER L{};
    L.dwSize = sizeof(L);
    listener->GetAllParameters(&L);
    EXPECT_EQ(L.vPosition.z, -30.0f);
}

// Counts the source frames used up by 1000 output frames. At a speed of sound of 343.3,
// approaching at 30 gives 343.3 / 313.3 * 1000, about 1096, and receding gives about 920. The
// rewinds let the cursor serve as the count, which stays below the 4096 frames of the loop.
TEST_F(Offline3D, DopplerRaisesThePitchOfAnApproachingSource)
{
    b3->SetPosition(0, 0, 20, DS3D_IMMEDIATE);
    buf->SetCurrentPosition(0);
    Render(1000);
    EXPECT_EQ(PlayCursor(buf), 2000u);
    b3->SetVelocity(0, 0, -30, DS3D_IMMEDIATE);
    listener->SetDopplerFactor(1.0f, DS3D_IMMEDIATE);
    buf->SetCurrentPosition(0);
    Render(1000);
    const double expect = 343.3 / (343.3 - 30.0) * 1000;
    EXPECT_NEAR(PlayCursor(buf) / 2.0, expect, 2);
    // Moving away lowers it.
    b3->SetVelocity(0, 0, 30, DS3D_IMMEDIATE);
    buf->SetCurrentPosition(0);
    Render(1000);
    EXPECT_NEAR(PlayCursor(buf) / 2.0, 343.3 / (343.3 + 30.0) * 1000, 2);
}

// At distance 60 the level would be 2500, but a disabled source ignores its position. With the
// listener at 1000 the source is 940 away in world terms and would be mute; head-relative mode
// takes the 60 as measured from the listener.
TEST_F(Offline3D, DisabledAndHeadRelativeModes)
{
    b3->SetPosition(0, 0, 60, DS3D_IMMEDIATE);
    b3->SetMode(DS3DMODE_DISABLE, DS3D_IMMEDIATE);
    EXPECT_EQ(Level().first, 10000);
    listener->SetPosition(0, 0, 1000, DS3D_IMMEDIATE);
    b3->SetMode(DS3DMODE_HEADRELATIVE, DS3D_IMMEDIATE);
    EXPECT_NEAR(Level().first, 2500, 3);
    EXPECT_EQ(b3->SetMode(3, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
}

TEST_F(Offline3D, ConeOutsideVolumeBehindTheSource)
{
    b3->SetPosition(0, 0, 10, DS3D_IMMEDIATE);
    // Cone angles are full angles: inside ends 45 degrees off the axis and outside begins at 90.
    // The listener is at 0 degrees for the first orientation and at 180 for the second, where
    // -2000 scales 10000 to 1000.
    b3->SetConeAngles(90, 180, DS3D_IMMEDIATE);
    b3->SetConeOutsideVolume(-2000, DS3D_IMMEDIATE);
    // Pointing at the listener: inside the cone.
    b3->SetConeOrientation(0, 0, -1, DS3D_IMMEDIATE);
    EXPECT_EQ(Level().first, 10000);
    // Pointing away: outside.
    b3->SetConeOrientation(0, 0, 1, DS3D_IMMEDIATE);
    EXPECT_NEAR(Level().first, 1000, 1);
}

} // namespace
