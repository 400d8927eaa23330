// The multimedia stream on FFmpeg: movies written at test time are opened
// by content, decoded into surfaces of each pixel format, timed on the
// stream clock, played with their sound into the mixer, and bad files end
// cleanly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

#include "amstream.h"
#include "testkit/movie_writer.h"
#include "win_base.h"
#include "win_file.h"

namespace {

// Owns one reference to each interface a test obtains. The destructor releases the sample first
// and the stream last, so users go before what they were made from, and it skips pointers that a
// failed step left null.
struct Opened {
    IAMMultiMediaStream* mm = nullptr;
    IDirectDrawMediaStream* dd = nullptr;
    IDirectDrawSurface* surface = nullptr;
    IDirectDrawStreamSample* sample = nullptr;
    ~Opened()
    {
        for (IUnknown* p : std::initializer_list<IUnknown*>{sample, surface, dd, mm})
            if (p)
                p->Release();
    }
};

// Creates the stream, initialises it, adds the wanted streams and only then opens the bytes,
// because adding needs Initialize first and opening needs a video stream. Results of the middle
// calls are not checked; the return value is that of the creation or of the open. Callers keep the
// bytes alive for as long as the Opened object.
HRESULT OpenStream(Opened& o, const std::vector<uint8_t>& bytes, bool bAudio)
{
    HRESULT hr = VrnCreateMultiMediaStream(&o.mm);
    if (FAILED(hr))
        return hr;
    o.mm->Initialize(STREAMTYPE_READ, 0, nullptr);
    o.mm->AddMediaStream(nullptr, &MSPID_PrimaryVideo, 0, nullptr);
    if (bAudio)
        o.mm->AddMediaStream(nullptr, &MSPID_PrimaryAudio, AMMSF_ADDDEFAULTRENDERER, nullptr);
    return VrnMultiMediaStreamOpenMemory(o.mm, bytes.data(), bytes.size());
}

// Surface of the stream's size in a pixel format, and a sample on it.
HRESULT MakeSample(Opened& o, DWORD bits, DWORD r, DWORD g, DWORD b)
{
    IMediaStream* ms = nullptr;
    HRESULT hr = o.mm->GetMediaStream(MSPID_PrimaryVideo, &ms);
    if (FAILED(hr))
        return hr;
    hr = ms->QueryInterface(IID_IDirectDrawMediaStream, reinterpret_cast<void**>(&o.dd));
    // QueryInterface took its own reference on success, so this one is given back either way,
    // before the result is looked at.
    ms->Release();
    if (FAILED(hr))
        return hr;
    DDSURFACEDESC d{};
    d.dwSize = sizeof(d);
    // GetFormat fills in the stream's width and height. Only the depth and the colour masks are
    // replaced below, so the surface keeps the size of the picture.
    if (FAILED(hr = o.dd->GetFormat(&d, nullptr, nullptr, nullptr)))
        return hr;
    d.ddpfPixelFormat.dwRGBBitCount = bits;
    d.ddpfPixelFormat.dwRBitMask = r;
    d.ddpfPixelFormat.dwGBitMask = g;
    d.ddpfPixelFormat.dwBBitMask = b;
    IDirectDraw* dd = nullptr;
    o.dd->GetDirectDraw(&dd);
    hr = dd->CreateSurface(&d, &o.surface, nullptr);
    // Released before the result is checked, so the failure path does not leak the reference.
    dd->Release();
    if (FAILED(hr))
        return hr;
    return o.dd->CreateSample(o.surface, nullptr, 0, &o.sample);
}

// Pixel (x, y) of the locked surface as 0xRRGGBB.
uint32_t SurfacePixel(IDirectDrawSurface* s, int x, int y)
{
    DDSURFACEDESC d{};
    d.dwSize = sizeof(d);
    // The colour built below never exceeds 0xFFFFFF, so this value cannot be mistaken for a pixel,
    // and a failed lock shows up as a mismatch.
    if (FAILED(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr)))
        return 0xDEADBEEF;
    // Rows are lPitch bytes apart, which may be more than the width times the pixel size.
    const BYTE* p = static_cast<const BYTE*>(d.lpSurface) + y * d.lPitch;
    uint32_t c = 0;
    const DDPIXELFORMAT& f = d.ddpfPixelFormat;
    if (f.dwRGBBitCount == 32 || f.dwRGBBitCount == 24) {
        p += x * (f.dwRGBBitCount / 8);
        // The bytes lie in memory as blue, green, red; with 32 bits the fourth byte is ignored.
        c = (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    } else {
        WORD w;
        // Copied rather than read through a WORD pointer, which avoids alignment and aliasing
        // trouble.
        std::memcpy(&w, p + x * 2, 2);
        // The green mask tells the two 16-bit layouts apart: six bits of green or five. Each
        // channel is stretched to 0..255 with integer division, so 31 of 31 becomes 255 and 16 of
        // 31 becomes 131.
        if (f.dwGBitMask == 0x07E0)
            c = (uint32_t((w >> 11) & 31) * 255 / 31) << 16 | (uint32_t((w >> 5) & 63) * 255 / 63) << 8 |
                (uint32_t(w & 31) * 255 / 31);
        else
            c = (uint32_t((w >> 10) & 31) * 255 / 31) << 16 | (uint32_t((w >> 5) & 31) * 255 / 31) << 8 |
                (uint32_t(w & 31) * 255 / 31);
    }
    s->Unlock(nullptr);
    return c;
}

// Runs each movie test on the manual clock, so frame times do not depend on the speed of the
// machine. TearDown also runs when an ASSERT leaves a test early, so neither the clock mode nor
// the audio device reaches the next test.
class MovieStreamTest : public ::testing::Test {
protected:
    void SetUp() override { VrnClockSetManual(true); }
    void TearDown() override
    {
        VrnMovieSetAudioDevice(nullptr);
        VrnClockSetManual(false);
    }
};

TEST_F(MovieStreamTest, PlaysEveryFrameOnTimeInEachSurfaceFormat)
{
    testkit::MovieSpec spec;
    spec.frames = 5;
    const std::vector<uint8_t> avi = testkit::WriteMovie(spec);
    ASSERT_FALSE(avi.empty());
    struct Case {
        const char* what;
        DWORD bits, r, g, b;
        int tolerance;
    } cases[] = {
        {"32-bit", 32, 0xFF0000, 0xFF00, 0xFF, 0},
        {"24-bit", 24, 0xFF0000, 0xFF00, 0xFF, 0},
        {"R5G6B5", 16, 0xF800, 0x07E0, 0x1F, 0},
        {"X1R5G5B5", 16, 0x7C00, 0x03E0, 0x1F, 0},
    };
    // A new stream is opened for each format, so each run starts again at frame 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Opened o;
        ASSERT_EQ(OpenStream(o, avi, false), S_OK);
        ASSERT_EQ(MakeSample(o, c.bits, c.r, c.g, c.b), S_OK);
        STREAM_TIME frameTime = 0;
        ASSERT_EQ(o.dd->GetTimePerFrame(&frameTime), S_OK);
        // Stream time counts units of 100 ns, so a second is 10,000,000 and a frame at 30 per
        // second lasts about 333,333.
        EXPECT_NEAR(double(frameTime), 10000000.0 / 30, 1.0);
        // Before the stream runs, an update is refused and must not use up a frame, because the
        // loop below still expects to begin with frame 0.
        EXPECT_EQ(o.sample->Update(0, nullptr, nullptr, 0), MS_E_NOTRUNNING);
        ASSERT_EQ(o.mm->SetState(STREAMSTATE_RUN), S_OK);
        for (int f = 0; f < spec.frames; ++f) {
            ASSERT_EQ(o.sample->Update(0, nullptr, nullptr, 0), S_OK) << "frame " << f;
            STREAM_TIME now = 0;
            o.mm->GetTime(&now);
            // Each frame returns when it is due, not before.
            EXPECT_GE(now, f * frameTime - 1);
            // 20,000 units are 2 ms. Frame 2 is due at about 666,666 and has to be returned before
            // about 686,666. The test does not advance the clock itself, so the time read here is
            // where Update left it.
            EXPECT_LT(now, f * frameTime + 20000);
            // Points near the four corners reveal a picture that is flipped, mirrored or shifted.
            // The comparison is exact even at 16 bits, so the pattern's colours have to survive
            // the 5-bit round trip: 255 does, while 128 would come back as 131.
            for (auto [x, y] : {std::pair{2, 2}, std::pair{spec.width - 3, 2}, std::pair{2, spec.height - 3},
                                std::pair{spec.width - 3, spec.height - 3}})
                EXPECT_EQ(SurfacePixel(o.surface, x, y), testkit::FramePattern(f, x, y, spec.width, spec.height))
                    << "frame " << f << " at " << x << "," << y;
        }
        // Asked twice because the end has to stay the end: a later update must neither start over
        // nor turn into an error.
        EXPECT_EQ(o.sample->Update(0, nullptr, nullptr, 0), MS_S_ENDOFSTREAM);
        EXPECT_EQ(o.sample->Update(0, nullptr, nullptr, 0), MS_S_ENDOFSTREAM);
    }
}

TEST_F(MovieStreamTest, CompressedVideoDecodesCloseToTheSource)
{
    for (testkit::MovieCodec codec : {testkit::MovieCodec::Mjpeg, testkit::MovieCodec::Mpeg4}) {
        testkit::MovieSpec spec;
        spec.width = 64;
        spec.height = 64;
        spec.frames = 4;
        spec.codec = codec;
        const std::vector<uint8_t> avi = testkit::WriteMovie(spec);
        ASSERT_FALSE(avi.empty());
        Opened o;
        ASSERT_EQ(OpenStream(o, avi, false), S_OK);
        ASSERT_EQ(MakeSample(o, 32, 0xFF0000, 0xFF00, 0xFF), S_OK);
        ASSERT_EQ(o.mm->SetState(STREAMSTATE_RUN), S_OK);
        int frames = 0;
        // The loop also stops on an error; the frame count after it tells an early stop from a
        // proper end.
        while (o.sample->Update(0, nullptr, nullptr, 0) == S_OK) {
            const uint32_t want = testkit::FramePattern(frames, 8, 8, 64, 64);
            const uint32_t got = SurfacePixel(o.surface, 8, 8);
            // These codecs lose detail, so each channel may be off by up to 24. Comparing channel
            // by channel keeps a small error in one from looking like a large one in another.
            for (int sh : {0, 8, 16})
                EXPECT_NEAR(int((got >> sh) & 255), int((want >> sh) & 255), 24) << "frame " << frames;
            ++frames;
        }
        EXPECT_EQ(frames, spec.frames);
    }
}

TEST_F(MovieStreamTest, SoundTrackPlaysIntoTheMixer)
{
    // Offline mode is on only while this device is created, so devices made later are not
    // affected.
    VrnDirectSoundSetOffline(true);
    LPDIRECTSOUND ds = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
    VrnDirectSoundSetOffline(false);
    // Set before the movie is opened, so that its default sound renderer has this device to play
    // into.
    VrnMovieSetAudioDevice(ds);

    testkit::MovieSpec spec;
    spec.frames = 15;  // half a second
    spec.audio = true;
    spec.toneHz = 441.0;
    const std::vector<uint8_t> avi = testkit::WriteMovie(spec);
    ASSERT_FALSE(avi.empty());
    {
        // This block ends the movie, and with it its use of the device, before ds is released.
        Opened o;
        ASSERT_EQ(OpenStream(o, avi, true), S_OK);
        ASSERT_EQ(MakeSample(o, 32, 0xFF0000, 0xFF00, 0xFF), S_OK);
        ASSERT_EQ(o.mm->SetState(STREAMSTATE_RUN), S_OK);
        // Takes the first frame, which is why the frame count further down starts at 1.
        ASSERT_EQ(o.sample->Update(0, nullptr, nullptr, 0), S_OK);
        // The worker writes the decoded track ahead of the play cursor; the
        // offline mixer moves only when rendered, so give it (real) time first.
        usleep(300000);
        // A quarter second at 44,100 Hz is 11,025 frames of two samples each, 22,050 values in
        // all. The render call takes its length in frames, hence the division by 2.
        std::vector<SHORT> out(44100 / 4 * 2);
        double energy = 0;
        int crossings = 0;
        // A quarter second of the 441 Hz tone at half scale.
        ASSERT_EQ(VrnDirectSoundRender(ds, out.data(), DWORD(out.size() / 2)), DS_OK);
        energy = 0;
        for (size_t i = 0; i < out.size(); i += 2) {
            energy += double(out[i]) * out[i];
            EXPECT_EQ(out[i], out[i + 1]);  // mono to both sides
            // Counts sign changes on the left channel only, comparing each sample with the one two
            // places back.
            if (i >= 2 && (out[i - 2] < 0) != (out[i] < 0))
                ++crossings;
        }
        // The RMS of a sine is its amplitude divided by the square root of two, here about 11,585
        // for half scale. The margin of 1500 leaves room for small differences in level.
        const double rms = std::sqrt(energy / double(out.size() / 2));
        EXPECT_NEAR(rms, 0.5 * 32767 / std::sqrt(2.0), 1500.0);
        // A tone crosses zero twice per cycle: 441 Hz over a quarter second gives about 110 cycles
        // and 220 crossings. This checks the pitch, so a track played at the wrong rate fails even
        // when its level is right.
        EXPECT_NEAR(crossings, 2 * 441 / 4, 6);
        // Every frame of the picture still comes, beside the sound.
        int frames = 1;
        while (o.sample->Update(0, nullptr, nullptr, 0) == S_OK)
            ++frames;
        EXPECT_EQ(frames, spec.frames);
    }
    ds->Release();
}

TEST_F(MovieStreamTest, OpensByContentWhateverTheExtension)
{
    testkit::MovieSpec spec;
    spec.frames = 2;
    // Falls back to the current folder when the variable is not set.
    const char* work = std::getenv("VRN_TEST_WORK");
    const std::string dir = std::string(work ? work : ".") + "/movies";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(testkit::WriteMovieFile(dir + "/vrn_dt48.dat", spec));
    ASSERT_TRUE(testkit::WriteMovieFile(dir + "/Logo.avi", spec));
    // Both names differ in case from the files just written, and the first has an extension that
    // says nothing about a movie, so the open depends on the case-blind look-up and on the
    // content.
    for (const char* name : {"\\VRN_DT48.DAT", "\\logo.AVI"}) {
        SCOPED_TRACE(name);
        const std::string sjis = VrnToWindowsPath(dir) + name;
        WCHAR wide[MAX_PATH];
        ASSERT_GT(MultiByteToWideChar(CP_ACP, 0, sjis.c_str(), -1, wide, MAX_PATH), 0);
        IAMMultiMediaStream* mm = nullptr;
        // S_OK rather than S_FALSE in the second round shows that the first round's CoUninitialize
        // brought the count back to zero.
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_AMMultiMediaStream, nullptr, CLSCTX_INPROC_SERVER, IID_IAMMultiMediaStream,
                                   reinterpret_cast<void**>(&mm)),
                  S_OK);
        ASSERT_EQ(mm->Initialize(STREAMTYPE_READ, 0, nullptr), S_OK);
        ASSERT_EQ(mm->AddMediaStream(nullptr, &MSPID_PrimaryVideo, 0, nullptr), S_OK);
        EXPECT_EQ(mm->OpenFile(wide, 0), S_OK);
        // Once a source is open the set of streams is fixed, so a late addition is refused.
        EXPECT_EQ(mm->AddMediaStream(nullptr, &MSPID_PrimaryAudio, AMMSF_ADDDEFAULTRENDERER, nullptr),
                  MS_E_SOURCEALREADYDEFINED);
        mm->Release();
        CoUninitialize();
    }
    EXPECT_EQ(VrnComInitCount(), 0);
    const std::string missing = VrnToWindowsPath(dir) + "\\none.avi";
    WCHAR wide[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, missing.c_str(), -1, wide, MAX_PATH);
    IAMMultiMediaStream* mm = nullptr;
    ASSERT_EQ(VrnCreateMultiMediaStream(&mm), S_OK);
    mm->Initialize(STREAMTYPE_READ, 0, nullptr);
    mm->AddMediaStream(nullptr, &MSPID_PrimaryVideo, 0, nullptr);
    // The path converts well and names a folder that exists; only the file is missing, so the
    // failure has to come from OpenFile itself.
    EXPECT_TRUE(FAILED(mm->OpenFile(wide, 0)));
    mm->Release();
}

TEST_F(MovieStreamTest, ComCallsFollowTheirRules)
{
    void* p = nullptr;
    // The count of CoInitialize calls is still zero here, so creating an object must fail.
    EXPECT_EQ(CoCreateInstance(CLSID_AMMultiMediaStream, nullptr, CLSCTX_INPROC_SERVER, IID_IAMMultiMediaStream, &p),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    // A nested call answers S_FALSE but still counts, so it needs a CoUninitialize of its own;
    // hence the two below.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    // Passes an interface id where a class id belongs, which names no registered class.
    EXPECT_EQ(CoCreateInstance(IID_IAMMultiMediaStream, nullptr, CLSCTX_INPROC_SERVER, IID_IAMMultiMediaStream, &p),
              REGDB_E_CLASSNOTREG);
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(VrnComInitCount(), 0);

    IAMMultiMediaStream* mm = nullptr;
    ASSERT_EQ(VrnCreateMultiMediaStream(&mm), S_OK);
    // Each call here comes one step too early: adding a stream before Initialize, then running and
    // asking for a stream while none has been added.
    EXPECT_EQ(mm->AddMediaStream(nullptr, &MSPID_PrimaryVideo, 0, nullptr), MS_E_NOTINIT);
    EXPECT_EQ(mm->SetState(STREAMSTATE_RUN), MS_E_NOSTREAM);
    IMediaStream* ms = nullptr;
    EXPECT_EQ(mm->GetMediaStream(MSPID_PrimaryVideo, &ms), MS_E_NOSTREAM);
    mm->Initialize(STREAMTYPE_READ, 0, nullptr);
    // Without a video stream there is nothing to open.
    testkit::MovieSpec spec;
    const std::vector<uint8_t> avi = testkit::WriteMovie(spec);
    EXPECT_EQ(VrnMultiMediaStreamOpenMemory(mm, avi.data(), avi.size()), MS_E_NOSTREAM);
    mm->Release();

    // "ムービー.avi" in Shift-JIS becomes the same name in UTF-16.
    const char sjis[] = "\x83\x80\x81\x5B\x83\x72\x81\x5B.avi";
    WCHAR w[16];
    // Four two-byte characters, four ASCII ones and the terminator make 9 units from 13 bytes. A
    // length of -1 makes the conversion include the terminator.
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, sjis, -1, w, 16), 9);
    EXPECT_EQ(w[0], u'ム');
    EXPECT_EQ(w[1], u'ー');
    EXPECT_EQ(w[8], u'\0');
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, sjis, -1, w, 3), 0);  // too small
    // With no buffer and size 0 the call only reports the length needed.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, sjis, -1, nullptr, 0), 9);
}

// Damaged files either fail to open or end within a bounded number of
// updates; nothing is written outside the surface (the sanitizer watches).
TEST_F(MovieStreamTest, DamagedFilesEndCleanly)
{
    testkit::MovieSpec spec;
    spec.frames = 8;
    spec.audio = true;
    spec.codec = testkit::MovieCodec::Mpeg4;
    const std::vector<uint8_t> good = testkit::WriteMovie(spec);
    ASSERT_FALSE(good.empty());
    // mayOpen false means the open must fail. True leaves both outcomes open, but a file that does
    // open has to come to an end.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool mayOpen;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, false});
    cases.push_back({"text", std::vector<uint8_t>(4000, 'x'), false});
    cases.push_back({"header only", std::vector<uint8_t>(good.begin(), good.begin() + 64), true});
    cases.push_back({"cut in half", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2), true});
    cases.push_back({"cut near the end", std::vector<uint8_t>(good.begin(), good.end() - 100), true});
    std::vector<uint8_t> noisy = good;
    // Changes every seventh byte from a third of the way in, so the beginning of the file stays
    // intact. XOR with a value other than zero alters each byte it touches.
    for (size_t i = good.size() / 3; i < good.size(); i += 7)
        noisy[i] ^= 0x5A;
    cases.push_back({"noise over the frames", noisy, true});
    std::vector<uint8_t> sized = good;
    // Frame size fields of the stream header claim a huge picture.
    for (size_t i = 0; i + 8 < sized.size() && i < 400; ++i)
        if (std::memcmp(&sized[i], "strf", 4) == 0) {
            // After the strf tag come the chunk size and the bitmap header's own size, 4 bytes
            // each, so the width lies at 12 and the height at 16 from the tag. The loop stops at
            // the first match, which leaves later format chunks alone.
            const uint32_t huge = 100000;
            std::memcpy(&sized[i + 12], &huge, 4);
            std::memcpy(&sized[i + 16], &huge, 4);
            break;
        }
    cases.push_back({"huge frame size", sized, true});
    VrnDirectSoundSetOffline(true);
    LPDIRECTSOUND ds = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
    VrnDirectSoundSetOffline(false);
    VrnMovieSetAudioDevice(ds);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Opened o;
        const HRESULT hr = OpenStream(o, c.bytes, true);
        if (!c.mayOpen) {
            EXPECT_TRUE(FAILED(hr));
        }
        // A file that is refused, or that gives no usable surface, has ended cleanly enough;
        // Opened releases whatever was obtained.
        if (FAILED(hr))
            continue;
        if (FAILED(MakeSample(o, 32, 0xFF0000, 0xFF00, 0xFF)))
            continue;
        ASSERT_EQ(o.mm->SetState(STREAMSTATE_RUN), S_OK);
        int updates = 0;
        HRESULT u = S_OK;
        // The limit of 100 keeps a stream that never ends from hanging the test. Damage may lose
        // frames but must not add any, so the count is then held to the 8 that were written.
        while ((u = o.sample->Update(0, nullptr, nullptr, 0)) == S_OK && updates < 100)
            ++updates;
        EXPECT_LE(updates, spec.frames);
        EXPECT_TRUE(u == MS_S_ENDOFSTREAM || FAILED(u));
    }
    ds->Release();
}

} // namespace
