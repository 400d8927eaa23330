// Movie streams on FFmpeg.
//
// A worker thread demultiplexes the file: video packets wait in a queue
// (compressed, so the queue stays small), audio is decoded, resampled to
// 16-bit stereo at 44.1 kHz and written ahead into a looping DirectSound
// buffer of our mixer. The video is decoded by the sample's Update on the
// caller's thread, which waits until the frame is due on the stream clock
// (the performance counter since the stream started running) and converts
// it into the surface. Audio and picture both start with the stream and run
// on their own clocks; an audio underrun skips the missed audio so the sound
// stays in step with the picture.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "amstream.h"
#include "sjis.h"
#include "win_base.h"
#include "win_file.h"

// Callers are matched against these identifiers by value, in QueryInterface, GetMediaStream and
// AddMediaStream below, so every field has to agree with what the caller passes.
const MSPID MSPID_PrimaryVideo = {0xA35FF56A, 0x9FDA, 0x11D0, {0x8F, 0xDF, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0x9D}};
const MSPID MSPID_PrimaryAudio = {0xA35FF56B, 0x9FDA, 0x11D0, {0x8F, 0xDF, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0x9D}};
const IID IID_IMediaStream = {0xB502D1BD, 0x9A57, 0x11D0, {0x8F, 0xDE, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0x9D}};
const IID IID_IMultiMediaStream = {0xB502D1BC, 0x9A57, 0x11D0, {0x8F, 0xDE, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0x9D}};
const IID IID_IDirectDrawMediaStream = {0xF4104FCE, 0x9A70, 0x11D0, {0x8F, 0xDE, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0x9D}};
const IID IID_IDirectDrawStreamSample = {0xF4104FCF, 0x9A70, 0x11D0, {0x8F, 0xDE, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0x9D}};
const CLSID CLSID_AMMultiMediaStream = {0x49C47CE5, 0x9BA4, 0x11D0, {0x82, 0x12, 0x00, 0xC0, 0x4F, 0xC3, 0x2C, 0x45}};
const IID IID_IAMMultiMediaStream = {0xBEBE595C, 0x9A6F, 0x11D0, {0x8F, 0xDE, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0x9D}};

namespace {

const IID kIID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID kIID_IDirectDrawSurface = {0x6C14DB81, 0xA733, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const IID kIID_IDirectDraw = {0x6C14DB80, 0xA733, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};

// Limits surfaces, the size the container declares and each decoded frame. At 4096 x 4096 with 4
// bytes a pixel a surface takes 64 MiB, so pitch and size stay well inside 32 bits.
constexpr int kMaxFrameSide = 4096;
constexpr LONGLONG kUnitsPerSecond = 10000000;  // stream time is in 100 ns
// 333333 units, about 33.3 ms; kept when the container yields no usable frame rate.
constexpr LONGLONG kDefaultFrameTime = kUnitsPerSecond / 30;
constexpr DWORD kAudioRate = 44100;
constexpr DWORD kAudioFrameBytes = 4;  // 16-bit stereo
// 44100 * 4 = 176400 bytes. Every ring offset in FeedAudio is taken modulo this value.
constexpr DWORD kAudioBufferBytes = kAudioRate * kAudioFrameBytes;  // one second
// FeedAudio queues at most 176400 - 4096 = 172304 bytes, so the write position never runs round
// the ring onto the play cursor, where a full buffer would look like an empty one.
constexpr DWORD kAudioGuardBytes = 4096;  // kept away from the play cursor
// 8192 bytes are 2048 stereo frames, about 46 ms of silence.
constexpr DWORD kAudioSilenceAhead = 8192;
const double kMonoToStereo[2] = {1.0, 1.0};
// Three seconds of picture at 30 frames a second. The worker goes past this count while it is
// short of sound, but never past the byte limit below.
constexpr size_t kMaxQueuedVideoPackets = 90;
constexpr size_t kMaxQueuedBytes = size_t(64) << 20;
// The seventeenth decoding error in a row gives up; one good frame sets the count back to zero.
constexpr int kMaxConsecutiveErrors = 16;
constexpr int kMaxPacketsPerFrame = 512;
// A ninth late frame in the same update is shown although it is late, so a slow machine still sees
// the picture move.
constexpr int kMaxDroppedInARow = 8;
// A frame due further ahead or behind than this moves the clock instead of
// stalling or skipping the whole movie (broken time stamps).
constexpr LONGLONG kClockJump = kUnitsPerSecond;

// Guards g_pAudioDevice. CMovie::Open holds it through its whole sound set-up, so the device
// cannot be released while a buffer is being created on it.
std::mutex g_AudioMutex;
LPDIRECTSOUND g_pAudioDevice = nullptr;

void Log(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* pszFormat, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, pszFormat);
    // Longer messages are cut to 511 characters and stay terminated.
    std::vsnprintf(buf, sizeof(buf), pszFormat, ap);
    va_end(ap);
    std::fprintf(stderr, "movie: %s\n", buf);
}

std::string AvError(int nErr)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(nErr, buf, sizeof(buf));
    return buf;
}

std::string Utf16ToUtf8(LPCWSTR p)
{
    // Joins surrogate pairs before encoding. For example D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600, written as F0 9F 98 80. The input must end in a zero unit; that also makes
    // p[1] readable at the last character.
    std::string out;
    for (; *p; ++p) {
        char32_t cp = *p;
        if (cp >= 0xD800 && cp < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

LONGLONG NowUnits()
{
    LARGE_INTEGER li{};
    QueryPerformanceCounter(&li);
    // The factor is an integer division done first, so the counter frequency has to divide
    // 10,000,000 evenly. A frequency of 1,000,000, for instance, makes each tick ten units.
    return li.QuadPart * (kUnitsPerSecond / VRN_PERFORMANCE_FREQUENCY);
}

// Plain reference counting shared by every object here.
template <class Base> class CRefCounted : public Base {
public:
    ULONG AddRef() override { return ++m_nRefs; }
    ULONG Release() override
    {
        // The result of the atomic decrement is kept in a local: once the count has dropped,
        // another thread may delete the object, so m_nRefs must not be read again.
        const ULONG n = --m_nRefs;
        if (n == 0)
            delete this;
        return n;
    }

protected:
    // Starts at one: whoever calls new owns the first reference and hands it on or releases it.
    std::atomic<ULONG> m_nRefs{1};
};

// ---- DirectDraw surfaces ----

AVPixelFormat SurfacePixelFormat(const DDPIXELFORMAT& pf)
{
    if (!(pf.dwFlags & DDPF_RGB))
        return AV_PIX_FMT_NONE;
    // At 24 and 32 bits the depth alone decides. At 16 bits two layouts are accepted and the masks
    // tell them apart: red 0x7C00 means 5-5-5, red 0xF800 means 5-6-5.
    switch (pf.dwRGBBitCount) {
    case 32:
        return AV_PIX_FMT_BGR0;  // bytes B, G, R, unused
    case 24:
        return AV_PIX_FMT_BGR24;
    case 16:
        if (pf.dwRBitMask == 0x7C00 && pf.dwGBitMask == 0x03E0 && pf.dwBBitMask == 0x001F)
            return AV_PIX_FMT_RGB555LE;
        if (pf.dwRBitMask == 0xF800 && pf.dwGBitMask == 0x07E0 && pf.dwBBitMask == 0x001F)
            return AV_PIX_FMT_RGB565LE;
        return AV_PIX_FMT_NONE;
    default:
        return AV_PIX_FMT_NONE;
    }
}

// A picture in system memory with a single lock flag. The game takes the flag through Lock and the
// sample through BeginWrite, so the two never hold the pixels together, and neither waits: the one
// that comes second is turned away.
class CSurface final : public CRefCounted<IDirectDrawSurface> {
public:
    CSurface(DWORD w, DWORD h, const DDPIXELFORMAT& pf, AVPixelFormat fmt) : m_dwWidth(w), m_dwHeight(h), m_pf(pf), m_Format(fmt)
    {
        // Rows padded to 64 bytes plus a tail, so wide converter stores stay
        // inside the block.
        const LONG row = static_cast<LONG>(w * (pf.dwRGBBitCount / 8));
        // Rounds up to a multiple of 64: a 24-bit row of 642 pixels has 1926 bytes and gets a
        // pitch of 1984, while 640 pixels, 1920 bytes, stay as they are. Readers must step by the
        // pitch, not by the width.
        m_lPitch = (row + 63) & ~63;
        m_nBytes = size_t(m_lPitch) * h;
        // Zeroed, so the surface is black until the first frame arrives. The block must go back
        // through av_free, as the destructor does.
        m_pBits = static_cast<BYTE*>(av_mallocz(m_nBytes + 128));
    }
    ~CSurface() override { av_free(m_pBits); }
    // The constructor cannot report a failed allocation; whoever creates a surface has to ask here
    // before using it.
    bool Valid() const { return m_pBits != nullptr; }

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid != kIID_IUnknown && riid != kIID_IDirectDrawSurface)
            return E_NOINTERFACE;
        *ppv = static_cast<IDirectDrawSurface*>(this);
        AddRef();
        return S_OK;
    }
    // Locks the whole surface only; a rectangle is refused and the flags are ignored. The mutex
    // covers just the change of the flag, and the pixels stay reserved after it is released, until
    // Unlock.
    HRESULT Lock(RECT* pRect, LPDDSURFACEDESC pDesc, DWORD, HANDLE) override
    {
        if (pRect || !pDesc || pDesc->dwSize < sizeof(DDSURFACEDESC))
            return DDERR_INVALIDPARAMS;
        std::lock_guard<std::mutex> lk(m_mutex);
        if (m_bLocked)
            return DDERR_SURFACEBUSY;
        m_bLocked = true;
        FillDesc(pDesc);
        // Has to follow FillDesc, which overwrites dwFlags and clears the pointer.
        pDesc->dwFlags |= DDSD_LPSURFACE;
        pDesc->lpSurface = m_pBits;
        return DD_OK;
    }
    // Clears the flag for Lock and BeginWrite alike, so each successful lock needs exactly one
    // matching release by its holder.
    HRESULT Unlock(LPVOID) override
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        if (!m_bLocked)
            return DDERR_NOTLOCKED;
        m_bLocked = false;
        return DD_OK;
    }
    HRESULT GetSurfaceDesc(LPDDSURFACEDESC pDesc) override
    {
        if (!pDesc || pDesc->dwSize < sizeof(DDSURFACEDESC))
            return DDERR_INVALIDPARAMS;
        // Needs no mutex, since the description is built from values that do not change after
        // construction. The pixel pointer is left null here; only Lock gives it out.
        FillDesc(pDesc);
        return DD_OK;
    }

    // The sample writes a frame; false when the game holds the lock.
    bool BeginWrite()
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        if (m_bLocked)
            return false;
        m_bLocked = true;
        return true;
    }
    // To be called only after BeginWrite returned true; otherwise it would end the game's own
    // lock.
    void EndWrite() { Unlock(nullptr); }

    const DWORD m_dwWidth, m_dwHeight;
    const DDPIXELFORMAT m_pf;
    const AVPixelFormat m_Format;
    LONG m_lPitch = 0;
    size_t m_nBytes = 0;
    BYTE* m_pBits = nullptr;

private:
    void FillDesc(LPDDSURFACEDESC d) const
    {
        // The caller's dwSize is saved across the memset. Only the known structure is cleared, so
        // the tail of a larger one is left alone.
        const DWORD dwSize = d->dwSize;
        std::memset(d, 0, sizeof(*d));
        d->dwSize = dwSize;
        d->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
        d->dwWidth = m_dwWidth;
        d->dwHeight = m_dwHeight;
        d->lPitch = m_lPitch;
        d->ddpfPixelFormat = m_pf;
        d->ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    }

    std::mutex m_mutex;
    bool m_bLocked = false;
};

// Holds no state of its own. It exists to check a surface description and build a CSurface from
// it, and surfaces do not depend on it afterwards.
class CDirectDraw final : public CRefCounted<IDirectDraw> {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid != kIID_IUnknown && riid != kIID_IDirectDraw)
            return E_NOINTERFACE;
        *ppv = static_cast<IDirectDraw*>(this);
        AddRef();
        return S_OK;
    }
    HRESULT CreateSurface(LPDDSURFACEDESC d, IDirectDrawSurface** pp, IUnknown* pOuter) override
    {
        if (!pp)
            return DDERR_INVALIDPARAMS;
        *pp = nullptr;
        if (pOuter)
            return CLASS_E_NOAGGREGATION;
        if (!d || d->dwSize < sizeof(DDSURFACEDESC))
            return DDERR_INVALIDPARAMS;
        // The flags say which fields the caller filled in; width, height and pixel format are all
        // read below, so all three must be marked.
        const DWORD need = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        if ((d->dwFlags & need) != need || d->dwWidth < 1 || d->dwHeight < 1 || d->dwWidth > kMaxFrameSide ||
            d->dwHeight > kMaxFrameSide)
            return DDERR_INVALIDPARAMS;
        const AVPixelFormat fmt = SurfacePixelFormat(d->ddpfPixelFormat);
        if (fmt == AV_PIX_FMT_NONE)
            return DDERR_INVALIDPIXELFORMAT;
        auto* s = new CSurface(d->dwWidth, d->dwHeight, d->ddpfPixelFormat, fmt);
        if (!s->Valid()) {
            // Drops the only reference, which deletes the half-made surface.
            s->Release();
            return DDERR_OUTOFMEMORY;
        }
        *pp = s;
        return DD_OK;
    }
};

// ---- the opened movie, shared by the stream objects and the samples ----

struct SInput {
    // When set, reads come from this file and the memory fields are unused. The struct has no
    // destructor; CMovie takes the handle over and CMovie::Close closes it.
    FILE* fp = nullptr;
    std::vector<uint8_t> mem;
    size_t pos = 0;
};

// The library's read callback. It may return fewer bytes than asked for, but the end must be
// AVERROR_EOF rather than zero. A failed file read also comes out as the end.
int ReadInput(void* opaque, uint8_t* buf, int size)
{
    auto* in = static_cast<SInput*>(opaque);
    if (in->fp) {
        const size_t n = std::fread(buf, 1, static_cast<size_t>(size), in->fp);
        return n == 0 ? AVERROR_EOF : static_cast<int>(n);
    }
    // Cannot wrap below zero, because SeekInput keeps pos within the data.
    const size_t left = in->mem.size() - in->pos;
    const size_t n = std::min(left, static_cast<size_t>(size));
    if (n == 0)
        return AVERROR_EOF;
    std::memcpy(buf, in->mem.data() + in->pos, n);
    in->pos += n;
    return static_cast<int>(n);
}

// The library's seek callback. Besides the usual three origins it answers AVSEEK_SIZE with the
// total length, leaving the read position as it was.
int64_t SeekInput(void* opaque, int64_t offset, int whence)
{
    auto* in = static_cast<SInput*>(opaque);
    // AVSEEK_FORCE is only a hint mixed into the value; without removing it no comparison below
    // would match.
    whence &= ~AVSEEK_FORCE;
    if (in->fp) {
        if (whence == AVSEEK_SIZE) {
            // The length is found by going to the end, so the old position is remembered and
            // restored for the next read.
            const long cur = std::ftell(in->fp);
            if (std::fseek(in->fp, 0, SEEK_END) != 0)
                return -1;
            const long size = std::ftell(in->fp);
            std::fseek(in->fp, cur, SEEK_SET);
            return size;
        }
        if (std::fseek(in->fp, static_cast<long>(offset), whence) != 0)
            return -1;
        return std::ftell(in->fp);
    }
    const int64_t size = static_cast<int64_t>(in->mem.size());
    int64_t target;
    switch (whence) {
    case AVSEEK_SIZE:
        return size;
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = static_cast<int64_t>(in->pos) + offset;
        break;
    case SEEK_END:
        target = size + offset;
        break;
    default:
        return -1;
    }
    // A target equal to the size is allowed; the next read then reports the end.
    if (target < 0 || target > size)
        return -1;
    in->pos = static_cast<size_t>(target);
    return target;
}

// Movies name no other file: nested opens (playlists, references) are refused.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

// The calls go in order: set the wish flags, Open, SetRunning(true), then UpdateSample once per
// picture. After Open the container and the audio decoder belong to the worker and the video
// decoder to the caller's thread; they meet in the packet queue. Close joins the worker before it
// frees anything.
class CMovie {
public:
    ~CMovie() { Close(); }

    bool m_bWantVideo = false;
    // Open reads this once, so sound must be asked for before the file is opened.
    bool m_bWantAudio = false;
    bool m_bOpen = false;

    HRESULT Open(SInput&& input, const char* pszName);
    void Close();

    HRESULT SetRunning(bool bRun);
    bool IsRunning() const { return m_bRunning; }
    // m_llRunBase is the counter value at which stream time was zero. While stopped the saved stop
    // time stands in for the counter, so the result stays still; before the first start it is
    // zero.
    LONGLONG StreamTime() const
    {
        if (!m_bClockStarted)
            return 0;
        return (m_bRunning ? NowUnits() : m_llStopTime) - m_llRunBase;
    }
    // The next due frame into the surface.
    HRESULT UpdateSample(CSurface* pSurface);

    int m_nWidth = 0;
    int m_nHeight = 0;
    STREAM_TIME m_llFrameTime = kDefaultFrameTime;

private:
    void Worker();
    void DecodeAudioPacket(AVPacket* pkt);
    void FeedAudio();
    HRESULT DecodeNextFrame();
    HRESULT Convert(CSurface* pSurface);
    AVPacket* PopVideoPacket();

    // The read and seek callbacks get this member's address, so it has to stay in place for as
    // long as m_pIo exists.
    SInput m_Input;
    AVIOContext* m_pIo = nullptr;
    AVFormatContext* m_pFormat = nullptr;
    int m_nVideo = -1;
    // Copied at open: the worker's reads may grow the stream table.
    AVRational m_VideoTimeBase{0, 1};
    // -1 means no sound; no packet carries that index, so none reaches the audio decoder.
    int m_nAudio = -1;
    AVCodecContext* m_pVideoDec = nullptr;
    AVCodecContext* m_pAudioDec = nullptr;
    SwrContext* m_pSwr = nullptr;
    SwsContext* m_pSws = nullptr;
    AVFrame* m_pFrame = nullptr;
    // Separate from m_pFrame because the two decoders run on different threads at the same time.
    AVFrame* m_pAudioFrame = nullptr;

    // Shared with the worker under m_mutex.
    std::mutex m_mutex;
    // Serves both directions: the caller waits on it for packets, the worker for room or a change
    // of state. Hence notify_all throughout.
    std::condition_variable m_cv;
    std::thread m_Worker;
    bool m_bStop = false;
    bool m_bRunning = false;
    bool m_bEof = false;
    // The queue owns its packets; PopVideoPacket passes the ownership on, and Close frees what is
    // left.
    std::deque<AVPacket*> m_VideoPackets;
    size_t m_nQueuedBytes = 0;

    // Worker only: decoded audio and the DirectSound buffer it feeds.
    std::vector<uint8_t> m_Pcm;
    // Bytes at the front of m_Pcm already used up; the unread sound is m_Pcm.size() - m_nPcmRead.
    size_t m_nPcmRead = 0;
    LPDIRECTSOUNDBUFFER m_pSound = nullptr;
    DWORD m_dwWritePos = 0;
    // Bytes from the play cursor to m_dwWritePos that count as sound still to be played. Silence
    // written beyond them is not included.
    DWORD m_dwQueued = 0;
    DWORD m_dwLastPlay = 0;
    // Decoded sound still to be thrown away to catch up. It may exceed what is decoded so far, and
    // the rest is then taken from later packets.
    uint64_t m_qwSkipBytes = 0;
    bool m_bAudioDone = false;
    bool m_bMixerMoved = false;
    int m_nAudioErrors = 0;

    // Caller's thread: the clock and video decoding.
    bool m_bClockStarted = false;
    LONGLONG m_llRunBase = 0;
    LONGLONG m_llStopTime = 0;
    // Taken from the first frame that has a time stamp and subtracted from all of them, so a movie
    // whose stamps start late still begins at zero.
    int64_t m_llFirstPts = AV_NOPTS_VALUE;
    int64_t m_nFramesOut = 0;
    // Set once the decoder has been told that no more packets come.
    bool m_bFlushed = false;
    bool m_bVideoDone = false;
    int m_nVideoErrors = 0;
    // Due time of the latest decoded frame, from which the next one is reckoned when it has no
    // time stamp.
    LONGLONG m_llFramePts = 0;
};

// Builds the reader, the container, the video decoder and, if wanted, the sound chain, and starts
// the worker last. A failure on the video side undoes everything through Close, which copes with
// any half-built state. A failure on the sound side only leaves the movie silent.
HRESULT CMovie::Open(SInput&& input, const char* pszName)
{
    // The library's own chatter about damaged data stays out of the
    // terminal; what matters is logged here.
    static std::once_flag s_Quiet;
    std::call_once(s_Quiet, [] { av_log_set_level(AV_LOG_ERROR); });
    Close();
    m_Input = std::move(input);
    constexpr int kIoBuffer = 1 << 16;
    // Must come from av_malloc: the library may replace this buffer with another, which is why
    // Close frees m_pIo->buffer and not this pointer.
    auto* pBuf = static_cast<unsigned char*>(av_malloc(kIoBuffer));
    m_pIo = pBuf ? avio_alloc_context(pBuf, kIoBuffer, 0, &m_Input, ReadInput, nullptr, SeekInput) : nullptr;
    m_pFormat = avformat_alloc_context();
    if (!m_pIo || !m_pFormat) {
        // Without a context nothing owns the buffer yet, so Close could not find it.
        if (!m_pIo)
            av_free(pBuf);
        Close();
        return E_OUTOFMEMORY;
    }
    m_pFormat->pb = m_pIo;
    // Tells the library that the I/O context is ours, so closing the container leaves it for Close
    // to free.
    m_pFormat->flags |= AVFMT_FLAG_CUSTOM_IO;
    m_pFormat->io_open = RefuseNestedOpen;
    // No file name goes in: the container is told by its content alone.
    int r = avformat_open_input(&m_pFormat, "", nullptr, nullptr);
    if (r < 0) {
        Log("%s: not a movie this player can read (%s)", pszName, AvError(r).c_str());
        m_pFormat = nullptr;  // freed by the failed open
        Close();
        return MS_E_INCOMPATIBLE;
    }
    r = avformat_find_stream_info(m_pFormat, nullptr);
    if (r < 0) {
        Log("%s: cannot read the streams (%s)", pszName, AvError(r).c_str());
        Close();
        return MS_E_INCOMPATIBLE;
    }
    m_nVideo = av_find_best_stream(m_pFormat, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (m_nVideo < 0) {
        Log("%s: no video stream", pszName);
        Close();
        return MS_E_NOSTREAM;
    }
    AVStream* vs = m_pFormat->streams[m_nVideo];
    m_VideoTimeBase = vs->time_base;
    const AVCodec* vc = avcodec_find_decoder(vs->codecpar->codec_id);
    if (!vc) {
        Log("%s: no decoder for the video (%s)", pszName, avcodec_get_name(vs->codecpar->codec_id));
        Close();
        return MS_E_INCOMPATIBLE;
    }
    m_pVideoDec = avcodec_alloc_context3(vc);
    if (!m_pVideoDec || avcodec_parameters_to_context(m_pVideoDec, vs->codecpar) < 0) {
        Close();
        return E_OUTOFMEMORY;
    }
    // hardware_concurrency may return 0 when the number is unknown. The result is between 1 and 4:
    // 0 gives 1, 16 gives 4.
    m_pVideoDec->thread_count = static_cast<int>(std::min(4u, std::max(1u, std::thread::hardware_concurrency())));
    r = avcodec_open2(m_pVideoDec, vc, nullptr);
    if (r < 0) {
        Log("%s: cannot open the video decoder (%s)", pszName, AvError(r).c_str());
        Close();
        return MS_E_INCOMPATIBLE;
    }
    // The size the container declares, which the stream reports to the game. Decoded frames may
    // differ from it; Convert scales them.
    m_nWidth = vs->codecpar->width;
    m_nHeight = vs->codecpar->height;
    if (m_nWidth < 1 || m_nHeight < 1 || m_nWidth > kMaxFrameSide || m_nHeight > kMaxFrameSide) {
        Log("%s: unusable frame size %dx%d", pszName, m_nWidth, m_nHeight);
        Close();
        return MS_E_INCOMPATIBLE;
    }
    const AVRational fps = av_guess_frame_rate(m_pFormat, vs, nullptr);
    // Frame time is the inverse of the rate: 30000/1001 gives 333667 units. The clamp keeps it
    // between 1 ms and 1 s, so an absurd rate cannot upset the timing in UpdateSample.
    if (fps.num > 0 && fps.den > 0)
        m_llFrameTime = std::clamp<LONGLONG>(av_rescale(kUnitsPerSecond, fps.den, fps.num), kUnitsPerSecond / 1000,
                                             kUnitsPerSecond);

    if (m_bWantAudio) {
        std::lock_guard<std::mutex> lk(g_AudioMutex);
        // Passing the video stream makes the library prefer a sound track that belongs with it.
        m_nAudio = av_find_best_stream(m_pFormat, AVMEDIA_TYPE_AUDIO, -1, m_nVideo, nullptr, 0);
        const AVCodec* ac = m_nAudio >= 0 ? avcodec_find_decoder(m_pFormat->streams[m_nAudio]->codecpar->codec_id)
                                          : nullptr;
        if (m_nAudio >= 0 && ac && g_pAudioDevice) {
            m_pAudioDec = avcodec_alloc_context3(ac);
            // From here on a null m_pAudioDec is the one sign for "no sound". Each failing step
            // frees the decoder, and the later steps and the worker test only that.
            if (m_pAudioDec &&
                (avcodec_parameters_to_context(m_pAudioDec, m_pFormat->streams[m_nAudio]->codecpar) < 0 ||
                 avcodec_open2(m_pAudioDec, ac, nullptr) < 0 || m_pAudioDec->sample_rate <= 0 ||
                 m_pAudioDec->ch_layout.nb_channels < 1 || m_pAudioDec->ch_layout.nb_channels > 8))
                avcodec_free_context(&m_pAudioDec);
            if (m_pAudioDec) {
                // The resampler needs to know which channel is which. When the file gives just a
                // count, the usual layout for that count is put in; the count is saved first
                // because uninit clears it.
                if (m_pAudioDec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
                    const int n = m_pAudioDec->ch_layout.nb_channels;
                    av_channel_layout_uninit(&m_pAudioDec->ch_layout);
                    av_channel_layout_default(&m_pAudioDec->ch_layout, n);
                }
                AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
                // The order of these conditions matters: the mono matrix can be set only after the
                // context exists and takes effect only if set before swr_init.
                if (swr_alloc_set_opts2(&m_pSwr, &stereo, AV_SAMPLE_FMT_S16, kAudioRate, &m_pAudioDec->ch_layout,
                                        m_pAudioDec->sample_fmt, m_pAudioDec->sample_rate, 0, nullptr) < 0 ||
                    // A mono track sounds at its full level on both sides.
                    (m_pAudioDec->ch_layout.nb_channels == 1 && swr_set_matrix(m_pSwr, kMonoToStereo, 1) < 0) ||
                    swr_init(m_pSwr) < 0) {
                    swr_free(&m_pSwr);
                    avcodec_free_context(&m_pAudioDec);
                }
            }
            if (m_pAudioDec) {
                WAVEFORMATEX wf{};
                wf.wFormatTag = WAVE_FORMAT_PCM;
                wf.nChannels = 2;
                wf.nSamplesPerSec = kAudioRate;
                wf.wBitsPerSample = 16;
                wf.nBlockAlign = kAudioFrameBytes;
                wf.nAvgBytesPerSec = kAudioRate * kAudioFrameBytes;
                DSBUFFERDESC d{};
                d.dwSize = sizeof(d);
                // With global focus the sound goes on playing while the window is in the
                // background, in step with the stream clock, which does not stop either.
                d.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLVOLUME;
                d.dwBufferBytes = kAudioBufferBytes;
                d.lpwfxFormat = &wf;
                if (FAILED(g_pAudioDevice->CreateSoundBuffer(&d, &m_pSound, nullptr))) {
                    m_pSound = nullptr;
                    swr_free(&m_pSwr);
                    avcodec_free_context(&m_pAudioDec);
                }
            }
        }
        if (!m_pAudioDec) {
            // Without a sound device the whole game runs silent: nothing to say.
            if (m_nAudio < 0)
                Log("%s: no sound track; playing without sound", pszName);
            else if (g_pAudioDevice)
                Log("%s: the sound track cannot be played; playing without sound", pszName);
            // Also makes the loop below discard the sound stream, so its packets are not read for
            // nothing.
            m_nAudio = -1;
        }
    }
    // Nothing but the chosen streams is demultiplexed.
    for (unsigned i = 0; i < m_pFormat->nb_streams; ++i)
        if (static_cast<int>(i) != m_nVideo && static_cast<int>(i) != m_nAudio)
            m_pFormat->streams[i]->discard = AVDISCARD_ALL;
    m_pFrame = av_frame_alloc();
    m_pAudioFrame = av_frame_alloc();
    if (!m_pFrame || !m_pAudioFrame) {
        Close();
        return E_OUTOFMEMORY;
    }
    m_bOpen = true;
    // Started last, when all it uses is in place. It sleeps at once, because m_bRunning is still
    // false.
    m_Worker = std::thread([this] { Worker(); });
    return S_OK;
}

// Frees everything in whatever state it is; it may be called twice or after a failed Open. The
// order counts: first the worker ends, then the objects it used go, and the container goes before
// the I/O context it reads through.
void CMovie::Close()
{
    if (m_Worker.joinable()) {
        {
            // Set under the mutex, so the worker cannot test the flag, miss the change and then go
            // to sleep.
            std::lock_guard<std::mutex> lk(m_mutex);
            m_bStop = true;
        }
        m_cv.notify_all();
        m_Worker.join();
    }
    for (AVPacket* p : m_VideoPackets)
        av_packet_free(&p);
    // The loop frees through copies of the pointers, so the queue still holds stale ones until it
    // is cleared.
    m_VideoPackets.clear();
    m_nQueuedBytes = 0;
    if (m_pSound) {
        m_pSound->Stop();
        m_pSound->Release();
        m_pSound = nullptr;
    }
    sws_freeContext(m_pSws);
    // Unlike the free calls below, sws_freeContext does not reset the pointer itself.
    m_pSws = nullptr;
    swr_free(&m_pSwr);
    av_frame_free(&m_pFrame);
    av_frame_free(&m_pAudioFrame);
    avcodec_free_context(&m_pVideoDec);
    avcodec_free_context(&m_pAudioDec);
    if (m_pFormat)
        avformat_close_input(&m_pFormat);
    if (m_pIo) {
        av_freep(&m_pIo->buffer);
        avio_context_free(&m_pIo);
    }
    if (m_Input.fp)
        std::fclose(m_Input.fp);
    m_Input = SInput{};
    m_bOpen = false;
    m_bStop = false;
    m_bRunning = false;
    m_bEof = false;
}

HRESULT CMovie::SetRunning(bool bRun)
{
    if (!m_bOpen)
        return MS_E_NOSTREAM;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        // A repeated request must not reach the clock: running twice in a row would add the time
        // since an old stop once more.
        if (bRun == m_bRunning)
            return S_OK;
        const LONGLONG now = NowUnits();
        // For example: started at 1000 and stopped at 5000, the stream time is 4000. Resumed at
        // 9000, the base becomes 1000 + (9000 - 5000) = 5000, so the time goes on from 4000.
        if (bRun) {
            // The clock resumes where it stopped.
            m_llRunBase = m_bClockStarted ? m_llRunBase + (now - m_llStopTime) : now;
            m_bClockStarted = true;
        } else {
            m_llStopTime = now;
        }
        m_bRunning = bRun;
    }
    m_cv.notify_all();
    return S_OK;
}

// Each pass matches the sound buffer to the running state, reads at most one packet, tops up the
// sound and then sleeps if there was no room to read. The mutex is held except during reading,
// decoding and feeding, so that the caller can take packets meanwhile.
void CMovie::Worker()
{
    AVPacket* pkt = av_packet_alloc();
    std::unique_lock<std::mutex> lk(m_mutex);
    if (!pkt)
        Log("out of memory; the movie ends here");
    // The state last given to the sound buffer, so Play and Stop are called only when it changes.
    bool bSoundPlaying = false;
    while (!m_bStop && pkt) {
        if (m_pSound && bSoundPlaying != m_bRunning) {
            bSoundPlaying = m_bRunning;
            if (bSoundPlaying) {
                // The next FeedAudio measures the cursor's advance from here.
                m_pSound->GetCurrentPosition(&m_dwLastPlay, nullptr);
                m_pSound->Play(0, 0, DSBPLAY_LOOPING);
            } else {
                m_pSound->Stop();
            }
        }
        if (!m_bRunning) {
            m_cv.wait(lk);
            continue;
        }
        // True while less than one second of decoded sound is waiting.
        const bool bAudioWants = m_pAudioDec && m_Pcm.size() - m_nPcmRead < kAudioBufferBytes;
        // Sound and picture are interleaved in the file, so with 90 video packets queued the next
        // sound may lie behind more video. The worker then reads on past the packet limit rather
        // than let the sound run dry; the byte limit holds in any case.
        const bool bRead = !m_bEof && m_nQueuedBytes < kMaxQueuedBytes &&
                           (m_VideoPackets.size() < kMaxQueuedVideoPackets || bAudioWants);
        if (bRead) {
            // Reading can be slow, and only the worker touches m_pFormat, so the mutex is not
            // needed here.
            lk.unlock();
            const int r = av_read_frame(m_pFormat, pkt);
            const bool bVideo = r >= 0 && pkt->stream_index == m_nVideo;
            if (r >= 0 && pkt->stream_index == m_nAudio)
                DecodeAudioPacket(pkt);
            lk.lock();
            if (r < 0) {
                if (r != AVERROR_EOF)
                    Log("read error, the movie ends here (%s)", AvError(r).c_str());
                // An error ends the stream just like a regular end; packets already queued are
                // still played.
                m_bEof = true;
                if (m_pAudioDec) {
                    lk.unlock();
                    // A null packet makes the decoder give out the frames it still holds.
                    DecodeAudioPacket(nullptr);
                    lk.lock();
                }
                m_cv.notify_all();
            } else if (bVideo) {
                AVPacket* q = av_packet_alloc();
                if (q) {
                    // Hands the data over without copying and leaves pkt blank for the next read.
                    av_packet_move_ref(q, pkt);
                    m_nQueuedBytes += static_cast<size_t>(q->size);
                    m_VideoPackets.push_back(q);
                    m_cv.notify_all();
                }
            }
            av_packet_unref(pkt);
        }
        if (m_pSound) {
            lk.unlock();
            FeedAudio();
            lk.lock();
        }
        // Without sound the mutex has been held since bRead was worked out, so no wake-up can be
        // lost and an open-ended wait is enough. With sound it was released for FeedAudio and a
        // wake-up may have slipped by; the 5 ms limit bounds the delay and keeps the buffer
        // filled.
        if (!bRead && !m_bStop) {
            // Sound is fed as the mixer plays it; otherwise nothing is left
            // to do until a packet is taken or the state changes.
            if (m_pSound)
                m_cv.wait_for(lk, std::chrono::milliseconds(5));
            else
                m_cv.wait(lk);
        }
    }
    // Whatever ends the worker ends the stream: a caller waiting for a
    // packet must not wait for ever.
    m_bEof = true;
    lk.unlock();
    m_cv.notify_all();
    av_packet_free(&pkt);
}

// Appends the packet's sound to m_Pcm; a null packet drains the decoder. It runs without the
// mutex, as it uses only what belongs to the worker.
void CMovie::DecodeAudioPacket(AVPacket* pkt)
{
    if (!m_pAudioDec || m_bAudioDone)
        return;
    int r = avcodec_send_packet(m_pAudioDec, pkt);
    if (r < 0 && r != AVERROR_EOF) {
        if (++m_nAudioErrors > kMaxConsecutiveErrors) {
            Log("the sound track cannot be decoded (%s); the rest plays silent", AvError(r).c_str());
            m_bAudioDone = true;
        }
        // A damaged packet is skipped and leaves a gap; the next one is tried as usual.
        return;
    }
    // Every finished frame is taken out, so the decoder has room for the next packet.
    while ((r = avcodec_receive_frame(m_pAudioDec, m_pAudioFrame)) >= 0) {
        m_nAudioErrors = 0;
        // An upper limit, not the exact count. The buffer is grown by it and then cut to what the
        // conversion delivered: 1024 samples at 22050 Hz become about 2048 frames, or 8192 bytes.
        const int nOut = swr_get_out_samples(m_pSwr, m_pAudioFrame->nb_samples);
        if (nOut > 0) {
            const size_t old = m_Pcm.size();
            m_Pcm.resize(old + size_t(nOut) * kAudioFrameBytes);
            uint8_t* out = m_Pcm.data() + old;
            const int n = swr_convert(m_pSwr, &out, nOut, const_cast<const uint8_t**>(m_pAudioFrame->extended_data),
                                      m_pAudioFrame->nb_samples);
            // A negative result is an error; the buffer then goes back to its old length.
            m_Pcm.resize(old + size_t(std::max(n, 0)) * kAudioFrameBytes);
        }
        av_frame_unref(m_pAudioFrame);
    }
}

// Writes decoded sound ahead of the play cursor, and silence after it, so
// that an underrun plays silence rather than old sound.
void CMovie::FeedAudio()
{
    DWORD dwPlay = 0, dwWrite = 0;
    if (FAILED(m_pSound->GetCurrentPosition(&dwPlay, &dwWrite)))
        return;
    // Distance round the ring: from 176000 to 400 it is (400 + 176400 - 176000) % 176400 = 800. A
    // full lap would count as nothing, so the method has to run more than once a second while
    // sound plays.
    const DWORD dwAdvance = (dwPlay + kAudioBufferBytes - m_dwLastPlay) % kAudioBufferBytes;
    m_dwLastPlay = dwPlay;
    // With 1000 bytes queued and an advance of 5000, 4000 bytes of silence were heard. That much
    // sound is dropped later and the queue is empty.
    if (dwAdvance > m_dwQueued) {
        // Underrun: the missed sound is skipped to keep step with the picture.
        m_qwSkipBytes += dwAdvance - m_dwQueued;
        m_dwQueued = 0;
    } else {
        m_dwQueued -= dwAdvance;
    }
    // Once the mixer runs it may be reading up to the write cursor: nothing
    // is written before it. What plays there meanwhile (silence written
    // ahead) counts as played sound. Before its first period the track
    // starts at the play cursor.
    if (dwAdvance > 0)
        m_bMixerMoved = true;
    // The stretch between the play and write cursors, which the mixer may already be reading.
    const DWORD dwLead = (dwWrite + kAudioBufferBytes - dwPlay) % kAudioBufferBytes;
    // With nothing queued and a lead of 3000, writing moves to the write cursor, 3000 bytes of
    // sound are skipped, and the queue counts those 3000 as if they held sound.
    if (m_bMixerMoved && m_dwQueued < dwLead) {
        m_qwSkipBytes += dwLead - m_dwQueued;
        m_dwQueued = dwLead;
        m_dwWritePos = dwWrite;
    }
    size_t nAvail = m_Pcm.size() - m_nPcmRead;
    // Skips no more than is decoded; the remainder stays in m_qwSkipBytes for the next call.
    const size_t nSkip = static_cast<size_t>(std::min<uint64_t>(m_qwSkipBytes, nAvail));
    m_nPcmRead += nSkip;
    m_qwSkipBytes -= nSkip;
    nAvail -= nSkip;
    // Compared before subtracting, because the unsigned difference would wrap to a huge number.
    const DWORD dwFree = kAudioBufferBytes - kAudioGuardBytes > m_dwQueued
                             ? kAudioBufferBytes - kAudioGuardBytes - m_dwQueued
                             : 0;
    // Rounded down to whole stereo frames, 1003 to 1000 for example; a split frame would shift the
    // samples of all that follows.
    const DWORD dwData = static_cast<DWORD>(std::min<size_t>(nAvail, dwFree)) & ~(kAudioFrameBytes - 1);
    const DWORD dwSilence = std::min<DWORD>(kAudioSilenceAhead, dwFree - dwData);
    if (dwData + dwSilence == 0)
        return;
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // Neither the read nor the write position has moved yet, so the next call tries the same sound
    // again.
    if (FAILED(m_pSound->Lock(m_dwWritePos, dwData + dwSilence, &p1, &n1, &p2, &n2, 0)))
        return;
    const uint8_t* src = m_Pcm.data() + m_nPcmRead;
    DWORD left = dwData;
    // Fills one part of the locked range with sound while it lasts and with zeros after that. The
    // range can wrap: 1000 bytes at offset 176000 come as 400 at the end and 600 at the start. src
    // and left carry over from the first part to the second.
    auto put = [&](void* dst, DWORD n) {
        const DWORD k = std::min(n, left);
        if (k)
            std::memcpy(dst, src, k);
        std::memset(static_cast<uint8_t*>(dst) + k, 0, n - k);
        src += k;
        left -= k;
    };
    put(p1, n1);
    if (p2)
        put(p2, n2);
    m_pSound->Unlock(p1, n1, p2, n2);
    m_nPcmRead += dwData;
    // Only the sound moves the position. The silence behind it is not counted, so the next call
    // writes over it.
    m_dwQueued += dwData;
    m_dwWritePos = (m_dwWritePos + dwData) % kAudioBufferBytes;
    // Used sound is removed only when it exceeds 1 MiB and half of the buffer, so the remaining
    // bytes are not moved on every call.
    if (m_nPcmRead > (size_t(1) << 20) && m_nPcmRead * 2 > m_Pcm.size()) {
        m_Pcm.erase(m_Pcm.begin(), m_Pcm.begin() + static_cast<std::ptrdiff_t>(m_nPcmRead));
        m_nPcmRead = 0;
    }
}

// Blocks until a packet is there or none will come. Packets left after the end are still given
// out; null means that the queue is empty for good. The caller frees the packet.
AVPacket* CMovie::PopVideoPacket()
{
    std::unique_lock<std::mutex> lk(m_mutex);
    m_cv.wait(lk, [&] { return !m_VideoPackets.empty() || m_bEof || m_bStop; });
    if (m_VideoPackets.empty())
        return nullptr;
    AVPacket* p = m_VideoPackets.front();
    m_VideoPackets.pop_front();
    m_nQueuedBytes -= static_cast<size_t>(p->size);
    lk.unlock();
    // Wakes the worker, which may be waiting for room in the queue.
    m_cv.notify_all();
    return p;
}

// Leaves the next picture in m_pFrame, which the caller must unref. The decoder is asked before it
// is fed, since one packet may yield several frames or none until later ones arrive.
HRESULT CMovie::DecodeNextFrame()
{
    if (m_bVideoDone)
        return MS_S_ENDOFSTREAM;
    for (int nPackets = 0;;) {
        int r = avcodec_receive_frame(m_pVideoDec, m_pFrame);
        if (r >= 0) {
            m_nVideoErrors = 0;
            return S_OK;
        }
        if (r == AVERROR_EOF) {
            m_bVideoDone = true;
            return MS_S_ENDOFSTREAM;
        }
        // EAGAIN only means that the decoder wants another packet; anything else counts as an
        // error.
        if (r != AVERROR(EAGAIN)) {
            if (++m_nVideoErrors > kMaxConsecutiveErrors) {
                Log("the video cannot be decoded (%s)", AvError(r).c_str());
                return E_FAIL;
            }
            continue;
        }
        AVPacket* p = PopVideoPacket();
        if (!p) {
            // The first time the packets run out, the decoder is flushed and the loop goes on
            // collecting the frames it held back. Running out again after that is the end.
            if (m_bFlushed) {
                m_bVideoDone = true;
                return MS_S_ENDOFSTREAM;
            }
            m_bFlushed = true;
            avcodec_send_packet(m_pVideoDec, nullptr);
            continue;
        }
        r = avcodec_send_packet(m_pVideoDec, p);
        av_packet_free(&p);
        if (r < 0 && r != AVERROR(EAGAIN) && ++m_nVideoErrors > kMaxConsecutiveErrors) {
            Log("the video cannot be decoded (%s)", AvError(r).c_str());
            return E_FAIL;
        }
        // Stops a stream whose packets are accepted but never yield a picture from holding the
        // caller here until the file ends.
        if (++nPackets > kMaxPacketsPerFrame) {
            Log("no picture in %d packets; the video cannot be decoded", kMaxPacketsPerFrame);
            return E_FAIL;
        }
    }
}

HRESULT CMovie::Convert(CSurface* s)
{
    const AVFrame* f = m_pFrame;
    // The decoder takes size and format from the video data itself, so the checks made in Open do
    // not cover them.
    if (f->width < 1 || f->height < 1 || f->width > kMaxFrameSide || f->height > kMaxFrameSide ||
        f->format < 0 || !sws_isSupportedInput(static_cast<AVPixelFormat>(f->format)))
        return E_FAIL;
    // Scaled to the surface whatever size the decoder delivers, so a frame
    // never lands outside it.
    const int flags = (f->width == static_cast<int>(s->m_dwWidth) && f->height == static_cast<int>(s->m_dwHeight))
                          ? SWS_POINT
                          : SWS_BILINEAR;
    // Returns the same context while nothing changes; otherwise it frees the old one and makes
    // another, so the result must replace the old pointer. At equal size SWS_POINT is enough, as
    // only the pixel format changes.
    m_pSws = sws_getCachedContext(m_pSws, f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                  static_cast<int>(s->m_dwWidth), static_cast<int>(s->m_dwHeight), s->m_Format, flags,
                                  nullptr, nullptr, nullptr);
    if (!m_pSws)
        return E_FAIL;
    // The surface formats are packed, so all pixels go into the first plane.
    uint8_t* dst[4] = {s->m_pBits, nullptr, nullptr, nullptr};
    int stride[4] = {static_cast<int>(s->m_lPitch), 0, 0, 0};
    const int rows = sws_scale(m_pSws, f->data, f->linesize, 0, f->height, dst, stride);
    return rows > 0 ? S_OK : E_FAIL;
}

// Decodes a frame, works out when it is due, drops it if it is late, sleeps if it is early and
// then converts it. Frames are taken from the decoder in order, and each call delivers at most
// one.
HRESULT CMovie::UpdateSample(CSurface* pSurface)
{
    if (!m_bOpen)
        return MS_E_NOSTREAM;
    // A stopped worker reads nothing, so waiting for a packet here could last until the stream
    // runs again.
    if (!m_bRunning)
        return MS_E_NOTRUNNING;
    for (int nDropped = 0;; ++nDropped) {
        const HRESULT hr = DecodeNextFrame();
        if (hr != S_OK)
            return hr;
        const AVRational tb = m_VideoTimeBase;
        const int64_t ts = m_pFrame->best_effort_timestamp;
        // Used when the frame has no time stamp: zero for the first frame, otherwise one frame
        // time after the previous one.
        LONGLONG due = m_llFramePts + (m_nFramesOut > 0 ? m_llFrameTime : 0);
        if (ts != AV_NOPTS_VALUE && tb.num > 0 && tb.den > 0) {
            if (m_llFirstPts == AV_NOPTS_VALUE)
                m_llFirstPts = ts;
            // With a time base of 1/90000, a first stamp of 9000 and this one at 12000, the frame
            // is due after 3000/90000 s, or 333333 units.
            due = av_rescale_q(ts - m_llFirstPts, tb, AVRational{1, static_cast<int>(kUnitsPerSecond)});
        }
        m_llFramePts = due;
        ++m_nFramesOut;
        LONGLONG now = StreamTime();
        // If a frame is due at 50 s while the clock shows 2 s, the base moves back by 48 s and the
        // clock shows 50 s. Without this the loop below would sleep for 48 seconds.
        if (due - now > kClockJump || now - due > kClockJump) {
            // Time stamps that jump: the clock follows the picture.
            m_llRunBase += now - due;
            now = due;
        }
        // Only a delay of more than one frame time drops a frame; a smaller one is shown late.
        if (now - due > m_llFrameTime && nDropped < kMaxDroppedInARow) {
            av_frame_unref(m_pFrame);
            continue;
        }
        while (now < due) {
            // Rounds up to whole milliseconds, so 1 unit sleeps 1 ms and 10001 units 2 ms. A
            // remainder under a millisecond would otherwise become Sleep(0) and spin. The clock is
            // read again because a sleep is not exact.
            Sleep(static_cast<DWORD>((due - now + 9999) / 10000));
            now = StreamTime();
        }
        // The frame is given up rather than waited for; the next call goes on with the following
        // one.
        if (!pSurface->BeginWrite()) {
            av_frame_unref(m_pFrame);
            return MS_E_BUSY;
        }
        const HRESULT hrc = Convert(pSurface);
        pSurface->EndWrite();
        av_frame_unref(m_pFrame);
        if (FAILED(hrc) && ++m_nVideoErrors > kMaxConsecutiveErrors) {
            Log("the video frames cannot be converted");
            return E_FAIL;
        }
        return S_OK;
    }
}

// ---- COM objects ----

class CMultiMediaStream;

// The stream object the game sees for the picture. It shares the movie, so it stays valid after
// the CMultiMediaStream is released.
class CVideoStream final : public CRefCounted<IDirectDrawMediaStream> {
public:
    explicit CVideoStream(std::shared_ptr<CMovie> movie) : m_Movie(std::move(movie)) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid != kIID_IUnknown && riid != IID_IMediaStream && riid != IID_IDirectDrawMediaStream)
            return E_NOINTERFACE;
        *ppv = static_cast<IDirectDrawMediaStream*>(this);
        AddRef();
        return S_OK;
    }
    HRESULT GetInformation(MSPID* pPurposeId, STREAM_TYPE* pType) override
    {
        if (pPurposeId)
            *pPurposeId = MSPID_PrimaryVideo;
        if (pType)
            *pType = STREAMTYPE_READ;
        return S_OK;
    }
    HRESULT GetFormat(LPDDSURFACEDESC pCurrent, IDirectDrawPalette** ppPalette, LPDDSURFACEDESC pDesired,
                      DWORD* pdwFlags) override
    {
        if (!m_Movie->m_bOpen)
            return MS_E_NOSTREAM;
        if (ppPalette)
            *ppPalette = nullptr;
        if (pdwFlags)
            *pdwFlags = 0;
        // Both descriptions get the same answer, and either may be null. The 24-bit format is a
        // proposal: Convert writes into any format SurfacePixelFormat accepts.
        for (LPDDSURFACEDESC d : {pCurrent, pDesired}) {
            if (!d)
                continue;
            if (d->dwSize < sizeof(DDSURFACEDESC))
                return E_INVALIDARG;
            const DWORD dwSize = d->dwSize;
            std::memset(d, 0, sizeof(*d));
            d->dwSize = dwSize;
            d->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
            d->dwWidth = static_cast<DWORD>(m_Movie->m_nWidth);
            d->dwHeight = static_cast<DWORD>(m_Movie->m_nHeight);
            d->ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
            d->ddpfPixelFormat.dwFlags = DDPF_RGB;
            d->ddpfPixelFormat.dwRGBBitCount = 24;
            d->ddpfPixelFormat.dwRBitMask = 0xFF0000;
            d->ddpfPixelFormat.dwGBitMask = 0x00FF00;
            d->ddpfPixelFormat.dwBBitMask = 0x0000FF;
            d->ddsCaps.dwCaps = DDSCAPS_SYSTEMMEMORY;
        }
        return S_OK;
    }
    HRESULT GetDirectDraw(IDirectDraw** ppDD) override { return VrnDirectDrawCreate(ppDD); }
    HRESULT CreateSample(IDirectDrawSurface* pSurface, const RECT* pRect, DWORD, IDirectDrawStreamSample** pp) override;
    HRESULT GetTimePerFrame(STREAM_TIME* pFrameTime) override
    {
        if (!pFrameTime)
            return E_POINTER;
        if (!m_Movie->m_bOpen)
            return MS_E_NOSTREAM;
        *pFrameTime = m_Movie->m_llFrameTime;
        return S_OK;
    }

    std::shared_ptr<CMovie> m_Movie;
};

// Ties one surface to the movie. It keeps a reference to the surface and a share of the movie, so
// both last as long as the sample.
class CSample final : public CRefCounted<IDirectDrawStreamSample> {
public:
    CSample(std::shared_ptr<CMovie> movie, CSurface* pSurface) : m_Movie(std::move(movie)), m_pSurface(pSurface)
    {
        m_pSurface->AddRef();
    }
    ~CSample() override { m_pSurface->Release(); }

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid != kIID_IUnknown && riid != IID_IDirectDrawStreamSample)
            return E_NOINTERFACE;
        *ppv = static_cast<IDirectDrawStreamSample*>(this);
        AddRef();
        return S_OK;
    }
    // Returns only when the frame is in the surface, which can mean sleeping until it is due.
    HRESULT Update(DWORD dwFlags, HANDLE hEvent, PAPCFUNC pfnAPC, DWORD_PTR) override
    {
        if (dwFlags || hEvent || pfnAPC)
            return E_NOTIMPL;  // only synchronous updates
        return m_Movie->UpdateSample(m_pSurface);
    }
    // Nothing is ever pending, since Update finishes its work before it returns.
    HRESULT CompletionStatus(DWORD, DWORD) override { return S_OK; }
    HRESULT GetSurface(IDirectDrawSurface** ppSurface, RECT* pRect) override
    {
        if (ppSurface) {
            *ppSurface = m_pSurface;
            m_pSurface->AddRef();
        }
        if (pRect)
            *pRect = RECT{0, 0, static_cast<LONG>(m_pSurface->m_dwWidth), static_cast<LONG>(m_pSurface->m_dwHeight)};
        return S_OK;
    }

private:
    std::shared_ptr<CMovie> m_Movie;
    CSurface* m_pSurface;
};

HRESULT CVideoStream::CreateSample(IDirectDrawSurface* pSurface, const RECT* pRect, DWORD,
                                   IDirectDrawStreamSample** pp)
{
    if (!pp)
        return E_POINTER;
    *pp = nullptr;
    if (!m_Movie->m_bOpen)
        return MS_E_NOSTREAM;
    // The sample writes straight into CSurface's memory, so only surfaces of this class will do; a
    // null or foreign one fails the cast. A rectangle is refused because a frame always fills the
    // whole surface.
    auto* s = dynamic_cast<CSurface*>(pSurface);
    if (!s || pRect)
        return E_INVALIDARG;
    *pp = new CSample(m_Movie, s);
    return S_OK;
}

// The calls have to come in order: Initialize, AddMediaStream for picture and perhaps sound,
// OpenFile or Open, then SetState. Each method checks the step before it; the work itself is done
// by the shared CMovie.
class CMultiMediaStream final : public CRefCounted<IAMMultiMediaStream> {
public:
    CMultiMediaStream() : m_Movie(std::make_shared<CMovie>()) {}
    ~CMultiMediaStream() override
    {
        if (m_pVideo)
            m_pVideo->Release();
        // Samples may outlive the stream object; the worker stops now.
        m_Movie->SetRunning(false);
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid != kIID_IUnknown && riid != IID_IMultiMediaStream && riid != IID_IAMMultiMediaStream)
            return E_NOINTERFACE;
        *ppv = static_cast<IAMMultiMediaStream*>(this);
        AddRef();
        return S_OK;
    }
    HRESULT GetState(STREAM_STATE* p) override
    {
        if (!p)
            return E_POINTER;
        *p = m_Movie->IsRunning() ? STREAMSTATE_RUN : STREAMSTATE_STOP;
        return S_OK;
    }
    HRESULT SetState(STREAM_STATE s) override
    {
        if (s != STREAMSTATE_RUN && s != STREAMSTATE_STOP)
            return E_INVALIDARG;
        return m_Movie->SetRunning(s == STREAMSTATE_RUN);
    }
    HRESULT GetTime(STREAM_TIME* p) override
    {
        if (!p)
            return E_POINTER;
        *p = m_Movie->StreamTime();
        return S_OK;
    }
    HRESULT GetMediaStream(REFMSPID id, IMediaStream** pp) override
    {
        if (!pp)
            return E_POINTER;
        *pp = nullptr;
        // Only the picture can be fetched. The sound is played by the movie itself and has no
        // stream object.
        if (id != MSPID_PrimaryVideo || !m_pVideo)
            return MS_E_NOSTREAM;
        m_pVideo->AddRef();
        *pp = m_pVideo;
        return S_OK;
    }
    HRESULT Initialize(STREAM_TYPE type, DWORD, IUnknown* pGraph) override
    {
        if (type != STREAMTYPE_READ || pGraph)
            return E_NOTIMPL;
        m_bInitialized = true;
        return S_OK;
    }
    HRESULT AddMediaStream(IUnknown* pObject, const MSPID* pId, DWORD dwFlags, IMediaStream** pp) override
    {
        if (pp)
            *pp = nullptr;
        if (!m_bInitialized)
            return MS_E_NOTINIT;
        // Open reads the wishes once, so a stream added later would have no effect.
        if (m_Movie->m_bOpen)
            return MS_E_SOURCEALREADYDEFINED;
        if (pObject || !pId)
            return E_NOTIMPL;
        if (*pId == MSPID_PrimaryVideo) {
            if (m_pVideo)
                return MS_E_PURPOSEID;
            m_pVideo = new CVideoStream(m_Movie);
            m_Movie->m_bWantVideo = true;
            if (pp) {
                // m_pVideo keeps the first reference; the caller gets one of its own.
                m_pVideo->AddRef();
                *pp = m_pVideo;
            }
            return S_OK;
        }
        if (*pId == MSPID_PrimaryAudio) {
            if (!(dwFlags & AMMSF_ADDDEFAULTRENDERER))
                return E_NOTIMPL;  // only played, never read
            m_Movie->m_bWantAudio = true;
            return S_OK;
        }
        return MS_E_PURPOSEID;
    }
    HRESULT OpenFile(LPCWSTR pszFileName, DWORD) override
    {
        if (!pszFileName)
            return E_POINTER;
        const std::string utf8 = Utf16ToUtf8(pszFileName);
        // The name goes from UTF-16 through UTF-8 to Shift-JIS, the form in which VrnResolvePath
        // is given it.
        const std::string path = VrnResolvePath(VrnUtf8ToSjis(utf8).c_str());
        SInput in;
        in.fp = std::fopen(path.c_str(), "rb");
        if (!in.fp) {
            Log("%s: cannot open (%s)", path.c_str(), std::strerror(errno));
            return static_cast<HRESULT>(0x80070002u);  // file not found
        }
        return Open(std::move(in), path.c_str());
    }
    HRESULT Open(SInput&& in, const char* pszName)
    {
        if (!m_bInitialized)
            return MS_E_NOTINIT;
        if (m_Movie->m_bOpen)
            return MS_E_SOURCEALREADYDEFINED;
        // The picture is required; a stream with sound alone is not opened.
        if (!m_pVideo)
            return MS_E_NOSTREAM;
        return m_Movie->Open(std::move(in), pszName);
    }

    std::shared_ptr<CMovie> m_Movie;
    CVideoStream* m_pVideo = nullptr;
    bool m_bInitialized = false;
};

} // namespace

HRESULT VrnDirectDrawCreate(IDirectDraw** ppDD)
{
    if (!ppDD)
        return E_POINTER;
    *ppDD = new CDirectDraw;
    return DD_OK;
}

HRESULT VrnCreateMultiMediaStream(IAMMultiMediaStream** ppStream)
{
    if (!ppStream)
        return E_POINTER;
    *ppStream = new CMultiMediaStream;
    return S_OK;
}

// Copies the data, so the caller may free it on return. The stream must come from
// VrnCreateMultiMediaStream, or the cast fails. A null pointer is accepted only with size zero.
HRESULT VrnMultiMediaStreamOpenMemory(IAMMultiMediaStream* pStream, const void* pData, size_t nSize)
{
    auto* s = dynamic_cast<CMultiMediaStream*>(pStream);
    if (!s || (!pData && nSize))
        return E_INVALIDARG;
    SInput in;
    in.mem.assign(static_cast<const uint8_t*>(pData), static_cast<const uint8_t*>(pData) + nSize);
    return s->Open(std::move(in), "movie in memory");
}

// Affects movies opened from now on, since Open alone reads the device; null takes the device away
// and later movies play silent. The new device is referenced before the old one is released, so
// setting the same one again cannot destroy it.
void VrnMovieSetAudioDevice(LPDIRECTSOUND pDS)
{
    std::lock_guard<std::mutex> lk(g_AudioMutex);
    if (pDS)
        pDS->AddRef();
    if (g_pAudioDevice)
        g_pAudioDevice->Release();
    g_pAudioDevice = pDS;
}
