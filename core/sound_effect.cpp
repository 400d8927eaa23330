/*
 * Plays sound effects as DirectSound buffers filled from WAVE images that a replaceable reader
 * supplies by entry id. SoundEffectPlay duplicates a preloaded buffer into a play slot and hands
 * an effect without one to a scored voice table, which loads it on demand; positional effects use
 * a second such table through DistSound and SoundPlay3D, and one ambient channel follows the
 * leader's distance. All of it shares g_SoundEffect. DirectSoundEnable has to succeed first
 * because playing checks bUsable, and SoundCreate3D then takes its listener from the primary
 * buffer. Update3DSounds and UpdateAmbientSound have to be called repeatedly for moving sounds to
 * follow. ReleaseSoundEffects frees the buffers before the device.
 */
#include "core/sound_effect.h"

#include <cmath>
#include <cstring>

#include "core/app_state.h"
#include "core/archive.h"
#include "core/bgm.h"
#include "core/debug_log.h"
#include "core/frame_util.h"
#include "core/math_util.h"
#include "core/settings.h"
#include "amstream.h"

// Effect 0 is a valid number, so an unused slot, voice or ambient channel is marked -1; a zeroed
// record would look as if it held effect 0.
SSoundEffectState g_SoundEffect = [] {
    SSoundEffectState s{};
    s.nSeStep = 6;
    for (auto& v : s.slot)
        v.nNo = -1;
    for (auto& v : s.voice)
        v.nNo = -1;
    for (auto& v : s.voice3D)
        v.nNo = -1;
    s.ambient.nNo = -1;
    s.ambient.dwFlags = AMBIENT_MUTED;
    return s;
}();

namespace {

SSoundEffectState& S = g_SoundEffect;
const SSeEntry* g_pSeTable = nullptr;
DWORD g_dwSeCount = 0;
PFN_LEADER_POSITION g_pfnLeader = nullptr;

// Archive entries larger than this are not sound effects.
constexpr DWORD kMaxWaveImage = 64u << 20;

// A short read is passed on trimmed to the bytes that arrived. ParseWaveData then refuses the
// image if a chunk it still needs runs past the end.
bool ReadFromArchive(DWORD dwId, std::vector<BYTE>& out)
{
    const SArchiveEntry* e = GetArchiveEntry(dwId);
    if (!e || e->dwSize == 0 || e->dwSize > kMaxWaveImage)
        return false;
    out.resize(e->dwSize);
    const DWORD n = ReadArchiveEntry(out.data(), dwId, DWORD(out.size()));
    out.resize(n);
    return n != 0;
}
PFN_SE_DATA_READER g_pfnReader = ReadFromArchive;

// Keeps the index into the volume tables within 0..9 whatever nSeStep holds: -3 gives 0 and 12
// gives 9.
int Step() { return S.nSeStep < 0 ? 0 : S.nSeStep > 9 ? 9 : S.nSeStep; }
LONG Full() { return g_lFullVolume[Step()]; }
// The buffer volume of an attenuation 0 (full) .. 256 (-4000).
LONG AttenuatedVolume(int nAttenuation) { return Full() + (FADE_OUT_VOLUME - Full()) * nAttenuation / 256; }

// A null buffer or a failed status query counts as not playing, so callers may pass the pointer of
// an empty slot or voice.
bool IsPlaying(LPDIRECTSOUNDBUFFER p)
{
    DWORD st = 0;
    return p && SUCCEEDED(p->GetStatus(&st)) && (st & DSBSTATUS_PLAYING);
}
// Stop leaves the play cursor where it was, so the cursor is reset to make a later Play begin at
// the start. The pointer must not be null.
void StopAndRewind(LPDIRECTSOUNDBUFFER p)
{
    p->Stop();
    p->SetCurrentPosition(0);
}
// With effects switched off the buffer stays prepared but silent, and the callers still report
// success.
void StartPlaying(LPDIRECTSOUNDBUFFER p, bool bLoop)
{
    if (!g_Config.bSeOff)
        p->Play(0, 0, bLoop ? DSBPLAY_LOOPING : 0);
}
// Takes the pointer by reference so that the owner's copy becomes null; a second call on it then
// does nothing.
void ReleaseBuffer(LPDIRECTSOUNDBUFFER& p)
{
    if (p) {
        p->Stop();
        p->Release();
        p = nullptr;
    }
}
// Assembles the value byte by byte, so the address need not be aligned: bytes 10 01 00 00 in
// hexadecimal give 272.
DWORD Le32(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }

// A new buffer holding the effect's samples.
LPDIRECTSOUNDBUFFER MakeBuffer(int n, DWORD dwFlags, const GUID& alg)
{
    // Owns the bytes pData will point into, so it has to live until the copy into the locked
    // buffer is done.
    std::vector<BYTE> image;
    WAVEFORMATEX fmt{};
    const BYTE* pData = nullptr;
    DWORD dwSize = 0;
    if (!S.pDirectSound || !ReadWaveData(n, image, &fmt, &pData, &dwSize))
        return nullptr;
    DSBUFFERDESC d{};
    d.dwSize = sizeof(d);
    d.dwFlags = dwFlags;
    d.dwBufferBytes = dwSize;
    d.lpwfxFormat = &fmt;
    d.guid3DAlgorithm = alg;
    LPDIRECTSOUNDBUFFER p = nullptr;
    if (FAILED(S.pDirectSound->CreateSoundBuffer(&d, &p, nullptr)) || !p) {
        DebugPrintf("CreateSoundBuffer of SE %d failed\n", n);
        return nullptr;
    }
    // Fill the whole buffer (both parts of the lock).
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    if (FAILED(p->Lock(0, dwSize, &p1, &n1, &p2, &n2, 0))) {
        p->Release();
        return nullptr;
    }
    std::memcpy(p1, pData, n1);
    // The second part is only present when the lock wraps round the end of the buffer; its samples
    // continue after the first n1 bytes.
    if (p2 && n2)
        std::memcpy(p2, pData + n1, n2);
    p->Unlock(p1, n1, p2, n2);
    return p;
}

// The shared body of SoundEffectPlayLoad and SoundPlay3D over a voice table.
template <class Voice, int N> struct VoiceTable {
    Voice* v;
    // Prefers an idle voice that already carries effect n, then the first voice without a buffer,
    // then the idle voice with the lowest score, that is, the one used longest ago. Returns -1
    // when all voices are playing.
    int Find(int n) const
    {
        for (int i = 0; i < N; ++i)
            if (v[i].nNo == n && v[i].pBuffer && !IsPlaying(v[i].pBuffer))
                return i;
        // Touch gives at most 100, so 999 lets any idle voice win the first comparison.
        int best = -1, bestScore = 999;
        for (int i = 0; i < N; ++i) {
            if (!v[i].pBuffer)
                return i;
            if (!IsPlaying(v[i].pBuffer) && v[i].nScore < bestScore) {
                best = i;
                bestScore = v[i].nScore;
            }
        }
        return best;
    }
    // The lowest score among the playing copies of n marks the one started or refreshed longest
    // ago; -1 if none is playing.
    int Oldest(int n) const
    {
        int best = -1, bestScore = 0x7FFFFFFF;
        for (int i = 0; i < N; ++i) {
            if (v[i].nNo == n && IsPlaying(v[i].pBuffer) && v[i].nScore < bestScore) {
                best = i;
                bestScore = v[i].nScore;
            }
        }
        return best;
    }
    // Takes a voice out of the ranking and moves those below its old score up by one, closing the
    // gap. It is paired with Touch: scores 100, 99, 98 with the middle voice released become 100,
    // 1, 99, and touching it then gives 99, 100, 98.
    void Release(int i) const
    {
        if (i < 0 || i >= N)
            return;
        const int s = v[i].nScore;
        v[i].nNo = -1;
        v[i].nScore = 0;
        for (int k = 0; k < N; ++k)
            if (v[k].nScore < s)
                ++v[k].nScore;
    }
    // Makes voice i the newest: positive scores drop by one and i gets 100. Call Release on the
    // voice first, so that its old rank is closed and the others keep their order.
    void Touch(int i, int n) const
    {
        if (i < 0 || i >= N)
            return;
        for (int k = 0; k < N; ++k)
            if (v[k].nScore > 0)
                --v[k].nScore;
        v[i].nNo = n;
        v[i].nScore = 100;
    }
};
// The returned table is only a pointer to the voices in S, so changes made through the temporary
// reach the shared state.
VoiceTable<SSeVoice, SE_VOICES> Voices() { return {S.voice}; }
VoiceTable<SSe3DVoice, SE_3D_VOICES> Voices3D() { return {S.voice3D}; }

} // namespace

// Keeps the pointer and does not copy the table, so the table must stay alive while effects are
// used. A null table gets count 0, which makes GetSeEntry return null for every number.
void SetSeTable(const SSeEntry* pTable, DWORD dwCount)
{
    g_pSeTable = pTable;
    g_dwSeCount = pTable ? dwCount : 0;
}

// Checks both the table's own count and SE_MAX, because the same number also indexes pPreload.
const SSeEntry* GetSeEntry(int n)
{
    if (n < 0 || n >= SE_MAX || DWORD(n) >= g_dwSeCount)
        return nullptr;
    return &g_pSeTable[n];
}

// Null puts the archive reader back, so g_pfnReader can be called without a check.
void SetSeDataReader(PFN_SE_DATA_READER pfn) { g_pfnReader = pfn ? pfn : ReadFromArchive; }
void SetLeaderPositionHook(PFN_LEADER_POSITION pfn) { g_pfnLeader = pfn; }

// ---- set-up and shutdown ----

bool CreateDirectSound(HWND hWnd)
{
    // An existing device is kept and the call fails, so DirectSoundEnable also returns false if it
    // is called twice without a release between.
    if (S.pDirectSound)
        return false;
    WriteLog("DirectSoundCreate\n");
    if (FAILED(DirectSoundCreate(nullptr, &S.pDirectSound, nullptr))) {
        S.pDirectSound = nullptr;
        WriteLog("DirectSoundCreateError\n");
        return false;
    }
    WriteLog("SetCooperativeLevel\n");
    // Setting the primary buffer's format later needs at least priority level, which the exclusive
    // level includes.
    if (FAILED(S.pDirectSound->SetCooperativeLevel(hWnd, DSSCL_EXCLUSIVE))) {
        WriteLog("SetCooperativeLevelError\n");
        ReleaseDirectSound();
        return false;
    }
    return true;
}

// Frees the primary buffer before the device that made it, and clears bUsable so that later play
// calls return early. It is also the clean-up after a failed cooperative level.
void ReleaseDirectSound()
{
    ReleaseBuffer(S.pPrimary);
    if (S.pDirectSound) {
        // The movie player holds the device for a movie's sound track; let
        // go of it too, or the device outlives the game.
        VrnMovieSetAudioDevice(nullptr);
        S.pDirectSound->SetCooperativeLevel(g_hWnd, DSSCL_NORMAL);
        S.pDirectSound->Release();
        S.pDirectSound = nullptr;
    }
    S.bUsable = false;
}

// Returns true even when the primary buffer cannot be made: flat effects need only the device.
// Without the primary SoundCreate3D finds no listener, and DistSound falls back to flat playing.
bool DirectSoundEnable()
{
    WriteLog("DirectSoundEnable\n");
    if (!CreateDirectSound(g_hWnd))
        return false;
    S.bUsable = true;
    DSBUFFERDESC d{};
    d.dwSize = sizeof(d);
    d.dwFlags = DSBCAPS_PRIMARYBUFFER | (g_Config.bNotUseDirectSound3d ? 0 : DSBCAPS_CTRL3D);
    WriteLog("CreateSoundBuffer\n");
    if (FAILED(S.pDirectSound->CreateSoundBuffer(&d, &S.pPrimary, nullptr))) {
        S.pPrimary = nullptr;
        WriteLog("CreateSoundBuffer Error\n");
        return true;
    }
    WriteLog((d.dwFlags & DSBCAPS_CTRL3D) ? "CreateSoundBuffer OK (on DirectSound3D)\n" : "CreateSoundBuffer OK\n");
    // A primary buffer that loops all the time keeps the mixer running between effects.
    S.pPrimary->Play(0, 0, DSBPLAY_LOOPING);
    // Two channels of 16 bits make frames of 4 bytes, so the byte rate is 44100 * 4 = 176400.
    WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
    S.pPrimary->SetFormat(&f);
    return true;
}

// Drops the loaded flat and ambient sounds and loads the effects whose table entry asks for
// preloading. The volume step goes back to 6, so a stored setting has to be applied after this
// call. The 3-D voices are left to SoundCreate3D.
void InitSoundEffect()
{
    DebugPrintf("InitSoundEffect: ");
    for (auto& p : S.pPreload)
        ReleaseBuffer(p);
    for (auto& s : S.slot) {
        ReleaseBuffer(s.pBuffer);
        s.nNo = -1;
    }
    for (auto& v : S.voice) {
        ReleaseBuffer(v.pBuffer);
        v.nNo = -1;
        v.nScore = 0;
    }
    S.nSeStep = 6;
    // Must come before the record is overwritten, or the pointer to the ambient buffer would be
    // lost unreleased.
    ReleaseAmbientSound();
    S.ambient = SAmbientSound{};
    S.ambient.nNo = -1;
    S.ambient.dwFlags = AMBIENT_MUTED;
    for (int n = 0; n < SE_MAX; ++n) {
        // Loading can take a while, so window messages are handled between effects.
        PumpWaitingMessages();
        const SSeEntry* e = GetSeEntry(n);
        if (e && e->wPreload == 1 && PreloadSeBuffer(n))
            S.pPreload[n]->SetVolume(Full());
    }
    DebugPrintf("Success!\n");
}

void SetSeVolumeStep(int nStep)
{
    S.nSeStep = nStep;
    SetSeVolume(nStep);
}

// Stores the clamped step even without a usable device. Sounding flat effects all get the plain
// full volume, which replaces the attenuation they were started with. The ambient channel picks up
// the new step at its next update, a 3-D voice when it is next started.
void SetSeVolume(int nStep)
{
    S.nSeStep = nStep < 0 ? 0 : nStep > 9 ? 9 : nStep;
    if (!S.bUsable)
        return;
    const LONG l = Full();
    for (auto* p : S.pPreload)
        if (p)
            p->SetVolume(l);
    for (auto& v : S.voice)
        if (v.pBuffer)
            v.pBuffer->SetVolume(l);
    for (auto& s : S.slot)
        if (s.pBuffer)
            s.pBuffer->SetVolume(l);
}

int GetSeVolumeStep() { return S.nSeStep; }

// Returns false without freeing anything if there is no device. The secondary buffers and the
// listener go first, the primary buffer and the device last.
bool ReleaseSoundEffects()
{
    if (!S.pDirectSound)
        return false;
    ReleaseAmbientSound();
    for (auto& p : S.pPreload)
        ReleaseBuffer(p);
    for (auto& v : S.voice) {
        ReleaseBuffer(v.pBuffer);
        v.nNo = -1;
    }
    // The duplicates and 3-D voices go too, so nothing outlives the device.
    for (auto& s : S.slot) {
        ReleaseBuffer(s.pBuffer);
        s.nNo = -1;
    }
    Release3DSound();
    ReleaseDirectSound();
    return true;
}

// ---- WAVE data ----

bool ParseWaveData(const BYTE* p, DWORD dwSize, WAVEFORMATEX* pFormat, const BYTE** ppData, DWORD* pdwDataSize)
{
    // Clears the outputs the caller asked for. It runs once at the start and again on each
    // failure, so a half-read header never leaves values behind.
    auto fail = [&] {
        if (pFormat)
            *pFormat = WAVEFORMATEX{};
        if (ppData)
            *ppData = nullptr;
        if (pdwDataSize)
            *pdwDataSize = 0;
        return false;
    };
    fail();
    if (!p || dwSize < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0)
        return fail();
    // The chunks end at the RIFF size or at the image's end, whichever is first.
    const uint64_t end = std::min<uint64_t>(8 + uint64_t(Le32(p + 4)), dwSize);
    // An output that was not asked for counts as found already; a caller wanting only the format
    // needs no data chunk.
    bool bFmt = !pFormat, bData = !ppData && !pdwDataSize;
    uint64_t at = 12;
    while (at + 8 <= end) {
        const BYTE* ck = p + at;
        const uint64_t n = Le32(ck + 4);
        // Compared by subtraction from the end, which cannot underflow because the loop condition
        // has made room for the 8 header bytes.
        if (n > end - at - 8)
            return fail(); // the chunk claims bytes the image does not have
        if (!bFmt && std::memcmp(ck, "fmt ", 4) == 0) {
            // 14 bytes is the shortest format header, the one without a sample size.
            if (n < 14)
                return fail();
            // At most 16 bytes are taken. Extension bytes of a longer header are dropped, hence
            // cbSize 0 on the next line.
            std::memcpy(pFormat, ck + 8, std::min<uint64_t>(n, 16));
            pFormat->cbSize = 0;
            // For example, a frame of 4 bytes with 2 channels gives 4 * 8 / 2 = 16 bits.
            if (n < 16 && pFormat->nChannels) // a plain PCM header: the sample size follows from the frame size
                pFormat->wBitsPerSample = WORD(pFormat->nBlockAlign * 8 / pFormat->nChannels);
            bFmt = true;
        } else if (!bData && std::memcmp(ck, "data", 4) == 0) {
            if (ppData)
                *ppData = ck + 8;
            if (pdwDataSize)
                *pdwDataSize = DWORD(n);
            bData = true;
        }
        if (bFmt && bData)
            return true;
        // Chunks start at even offsets, so an odd size has one padding byte: a 5-byte chunk
        // advances by 8 + 5 + 1 = 14.
        at += 8 + n + (n & 1);
    }
    return fail();
}

// On success the data pointer points into image, so the caller must keep the vector alive and
// unchanged while using it. If the read itself fails the outputs are not touched; if parsing fails
// they are cleared.
bool ReadWaveData(int n, std::vector<BYTE>& image, WAVEFORMATEX* pFormat, const BYTE** ppData, DWORD* pdwSize)
{
    const SSeEntry* e = GetSeEntry(n);
    image.clear();
    if (!e || !g_pfnReader(e->dwEntryId, image) || image.empty()) {
        DebugPrintf("ReadWaveData : No[%d] is failed from LIB\n", n);
        return false;
    }
    if (!ParseWaveData(image.data(), DWORD(image.size()), pFormat, ppData, pdwSize)) {
        DebugPrintf("ReadWaveData : No[%d] is not a usable WAVE image\n", n);
        return false;
    }
    return true;
}

LPDIRECTSOUNDBUFFER CreateSeBuffer(int n, bool bPositional)
{
    return MakeBuffer(n, DSBCAPS_STATIC | DSBCAPS_CTRLVOLUME | (bPositional ? DSBCAPS_CTRL3D : 0), DS3DALG_DEFAULT);
}

// Calling it again for a loaded effect keeps the existing buffer and returns true.
bool PreloadSeBuffer(int n)
{
    if (n < 0 || n >= SE_MAX)
        return false;
    if (S.pDirectSound && !S.pPreload[n])
        S.pPreload[n] = CreateSeBuffer(n, false);
    return S.pPreload[n] != nullptr;
}

// ---- voice tables ----

int FindFreePlaySlot()
{
    // A slot whose copy has finished counts as free but still holds its buffer; SoundEffectPlay
    // releases that when it takes the slot.
    for (int i = 0; i < SE_PLAY_SLOTS; ++i)
        if (!S.slot[i].pBuffer || !IsPlaying(S.slot[i].pBuffer))
            return i;
    return -1;
}

// Looks at the play slots only; copies on the voice table are counted in PlayOnVoice.
int CountPlayingCopies(int n)
{
    int c = 0;
    for (const auto& s : S.slot)
        if (s.nNo == n && IsPlaying(s.pBuffer))
            ++c;
    return c;
}

int FindPlayingCopy(int n)
{
    for (int i = 0; i < SE_PLAY_SLOTS; ++i)
        if (S.slot[i].nNo == n && IsPlaying(S.slot[i].pBuffer))
            return i;
    return -1;
}

int FindVoiceSlot(int n) { return Voices().Find(n); }
int FindOldestPlayingVoice(int n) { return Voices().Oldest(n); }
void ReleaseVoiceSlot(int i) { Voices().Release(i); }
void TouchVoiceSlot(int i, int n) { Voices().Touch(i, n); }
int Find3DVoiceSlot(int n) { return Voices3D().Find(n); }
int FindOldestPlaying3DVoice(int n) { return Voices3D().Oldest(n); }
void Release3DVoiceSlot(int i) { Voices3D().Release(i); }
void Touch3DVoiceSlot(int i, int n) { Voices3D().Touch(i, n); }

// ---- playing ----

bool SoundEffectPlay(int n, bool bAnother, bool bPrepare, int nAttenuation, bool bLoop)
{
    // Negative numbers and numbers beyond the table give a null entry, so the index into pPreload
    // below is within range.
    const SSeEntry* e = GetSeEntry(n);
    bLoop = bLoop || (e && e->byLoop);
    if (!S.bUsable)
        return false;
    if (n >= SE_MAX) {
        DebugTrace("SoundEffectPlay::nEfcNo is over MAX_EFFECT\n");
        return false;
    }
    if (!e)
        return false;
    const LONG lVolume = AttenuatedVolume(nAttenuation);
    if (!S.pPreload[n])
        return SoundEffectPlayLoad(n, bAnother, bPrepare, nAttenuation, bLoop);
    // A preloaded effect is ready as it is, so preparing it needs no slot.
    if (bPrepare)
        return true;
    const int c = CountPlayingCopies(n);
    if (c > 0 && !bAnother)
        return false;
    int i = FindFreePlaySlot();
    // At the copy limit a playing copy is cut off and its slot reused. With a limit of 2 and
    // copies in slots 1 and 4, slot 1 is taken, whichever of the two started first.
    if (c >= e->wMaxCopies)
        i = FindPlayingCopy(n);
    if (i < 0)
        return false;
    SSePlaySlot& s = S.slot[i];
    ReleaseBuffer(s.pBuffer);
    // Cleared before duplicating, so a failure leaves the slot marked empty.
    s.nNo = -1;
    // The duplicate shares the preloaded samples but has its own play cursor and volume, which
    // lets copies overlap.
    if (FAILED(S.pDirectSound->DuplicateSoundBuffer(S.pPreload[n], &s.pBuffer)) || !s.pBuffer) {
        s.pBuffer = nullptr;
        return false;
    }
    s.nNo = n;
    s.pBuffer->SetVolume(lVolume);
    s.pBuffer->SetCurrentPosition(0);
    StartPlaying(s.pBuffer, bLoop);
    return true;
}

namespace {

// Plays (or prepares) an effect on a voice of the table; the 3-D table
// plays through Set3DSoundParams. Returns the voice, or -1.
template <class Voice, int N>
int PlayOnVoice(VoiceTable<Voice, N> t, int n, bool bAnother, bool bPrepare, int nAttenuation, bool bLoop,
                const float* pPos, const float* pVel)
{
    // The table size alone tells the 3-D table from the flat one, so SE_VOICES and SE_3D_VOICES
    // must differ.
    constexpr bool b3D = N == SE_3D_VOICES;
    const SSeEntry* e = GetSeEntry(n);
    if (!e)
        return -1;
    bLoop = bLoop || e->byLoop;
    const LONG lVolume = AttenuatedVolume(nAttenuation);
    auto start = [&](int i) {
        Voice& v = t.v[i];
        v.pBuffer->SetVolume(lVolume);
        v.pBuffer->SetCurrentPosition(0);
        if constexpr (b3D)
            Set3DSoundParams(i, bLoop, pPos, pVel);
        else
            StartPlaying(v.pBuffer, bLoop);
    };
    int c = 0;
    for (int i = 0; i < N; ++i) {
        Voice& v = t.v[i];
        if (v.nNo != n || !v.pBuffer)
            continue;
        const bool bPlaying = IsPlaying(v.pBuffer);
        // The effect is already sounding and no second copy is wanted: the voice is only refreshed
        // as newest, which makes it the last to be replaced, and the caller gets -1 because
        // nothing was started.
        if (bPlaying && !bAnother) {
            t.Release(i);
            t.Touch(i, n);
            return -1;
        }
        // The loaded buffer is used again here, so no WAVE data is read. With bPrepare a copy that
        // is playing just goes on.
        if (e->wMaxCopies == 1) {
            // A single-copy effect restarts on its voice.
            t.Release(i);
            t.Touch(i, n);
            if (!bPrepare)
                start(i);
            return i;
        }
        if (bPlaying)
            ++c;
    }
    // Without bAnother a playing copy has already returned above, so c is 0 here and this refuses
    // only an effect whose limit is 0.
    if (!bAnother && c >= e->wMaxCopies)
        return -1;
    int i = t.Find(n);
    // At the limit the oldest playing copy gives way: with a limit of 2 and copies scored 98 and
    // 99, the voice with 98 is replaced.
    if (c >= e->wMaxCopies)
        i = t.Oldest(n);
    if (i < 0)
        return -1;
    // Needs the voice's old score, so it has to run before the score is reset or Touch sets it to
    // 100.
    t.Release(i);
    Voice& v = t.v[i];
    // The 3-D interface belongs to the old buffer and is released with it. The position pointers
    // are dropped too, so the new sound does not follow the old source.
    if constexpr (b3D) {
        if (v.p3D) {
            v.p3D->Release();
            v.p3D = nullptr;
        }
        v.pPosition = v.pVelocity = nullptr;
    }
    ReleaseBuffer(v.pBuffer);
    LPDIRECTSOUNDBUFFER p;
    if constexpr (b3D)
        p = MakeBuffer(n, DSBCAPS_STATIC | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRL3D | DSBCAPS_MUTE3DATMAXDISTANCE,
                       DS3DALG_NO_VIRTUALIZATION);
    else
        p = MakeBuffer(n, DSBCAPS_STATIC | DSBCAPS_CTRLVOLUME, DS3DALG_DEFAULT);
    // The old buffer is already gone, so the voice is marked empty and Find can hand it out again.
    if (!p) {
        v.nNo = -1;
        v.nScore = 0;
        return -1;
    }
    v.pBuffer = p;
    if constexpr (b3D) {
        // Without the interface the voice is still played, only with no position: Set3DSoundParams
        // then skips the parameters and just starts the buffer.
        if (FAILED(p->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&v.p3D))))
            v.p3D = nullptr;
    }
    t.Touch(i, n);
    if (!bPrepare)
        start(i);
    return i;
}

} // namespace

bool SoundEffectPlayLoad(int n, bool bAnother, bool bPrepare, int nAttenuation, bool bLoop)
{
    if (!S.bUsable)
        return false;
    return PlayOnVoice(Voices(), n, bAnother, bPrepare, nAttenuation, bLoop, nullptr, nullptr) >= 0;
}

void PlayBattleVoice(int n, int nAttenuation)
{
    if (g_Config.bBtVoiceOff)
        return;
    // Only the low 16 bits are the effect number: 0x20005 plays effect 5.
    SoundEffectPlay(n & 0xFFFF, true, false, nAttenuation, false);
}

// Stops the ambient channel if it carries n, then looks through voices, slots and 3-D voices in
// that order. The first voice or slot found ends the search, so one call stops one flat copy,
// while 3-D copies are stopped together. True means the device is usable, not that something was
// playing.
bool SoundEffectStop(int n)
{
    if (!S.bUsable)
        return false;
    if (S.ambient.nNo == n && S.ambient.pBuffer)
        StopAmbientSound();
    for (auto& v : S.voice) {
        if (v.nNo == n && v.pBuffer) {
            if (IsPlaying(v.pBuffer))
                StopAndRewind(v.pBuffer);
            return true;
        }
    }
    for (auto& s : S.slot) {
        if (s.nNo == n) {
            s.nNo = -1;
            if (IsPlaying(s.pBuffer))
                StopAndRewind(s.pBuffer);
            return true;
        }
    }
    Stop3DSoundByNo(n);
    return true;
}

void SetSoundEffectVolume(int n, int nAttenuation)
{
    if (!S.bUsable)
        return;
    // The same scale as AttenuatedVolume, 0 for full and 256 for FADE_OUT_VOLUME. With full at
    // -1000 and the fade-out at -4000, 64 gives -1000 - 3000 * 64 / 256 = -1750.
    const LONG l = Full() - (Full() - FADE_OUT_VOLUME) * nAttenuation / 256;
    for (auto& v : S.voice) {
        if (v.nNo == n && v.pBuffer) {
            v.pBuffer->SetVolume(l);
            return;
        }
    }
    for (auto& s : S.slot) {
        if (s.nNo == n && s.pBuffer) {
            s.pBuffer->SetVolume(l);
            return;
        }
    }
}

// Buffers are kept and only their numbers are cleared. The ambient channel is muted as well and
// stays silent until it is resumed or set again. 3-D voices are not touched; StopAll3DSounds does
// that.
void StopAllSoundEffects()
{
    if (!S.bUsable)
        return;
    StopAmbientSound();
    for (auto* p : S.pPreload)
        if (IsPlaying(p))
            StopAndRewind(p);
    for (auto& v : S.voice) {
        if (IsPlaying(v.pBuffer))
            StopAndRewind(v.pBuffer);
        if (v.pBuffer)
            v.nNo = -1;
    }
    for (auto& s : S.slot) {
        if (IsPlaying(s.pBuffer))
            StopAndRewind(s.pBuffer);
        if (s.pBuffer)
            s.nNo = -1;
    }
}

bool SoundEffectPlayAt(int n, bool bAnother, bool bPrepare, int nAttenuation, bool bLoop, const float* pPos)
{
    if (pPos) {
        const float* L = S.fListenerPoint;
        const float dx = pPos[0] - L[0], dy = pPos[1] - L[1], dz = pPos[2] - L[2];
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        // The factor is (d + 15) / 90, limited to 1. From attenuation 0, a source at the listener
        // gets 42, one at distance 30 about 128, and from 75 on the result is 256.
        const float f = std::min(1.0f, (d + 15.0f) * 0.011111111f);
        // Distance only ever makes an effect quieter than asked.
        nAttenuation = nAttenuation + int((256 - nAttenuation) * f);
    }
    return SoundEffectPlay(n, bAnother, bPrepare, nAttenuation, bLoop);
}

// Sends positional effects to the 3-D voices when a listener exists and plays the others flat,
// with distance turned into attenuation. SE_NO_VOICE is also returned when a flat sound was
// started, so it does not mean silence.
int DistSound(int n, bool bAnother, bool bPrepare, int nAttenuation, bool bLoop, const float* pPos, const float* pVel,
              bool b3DOnly)
{
    if (!S.bUsable)
        return SE_NO_VOICE;
    const SSeEntry* e = GetSeEntry(n);
    if (e) {
        // Once an entry is found its loop flag replaces the caller's bLoop.
        bLoop = e->byLoop != 0;
        // An effect that is not positional may play flat even if the caller asked for 3-D only; a
        // positional one without a listener then stays silent.
        if (!e->byPositional)
            b3DOnly = false;
    }
    if (!S.pListener || !e || !e->byPositional) {
        if (!b3DOnly) {
            DebugTrace("DistSound Play %d\n", n);
            SoundEffectPlayAt(n, bAnother, bPrepare, nAttenuation, bLoop, pPos);
        }
        return SE_NO_VOICE;
    }
    return SoundPlay3D(n, bAnother, bPrepare, nAttenuation, bLoop, pPos, pVel);
}

// ---- 3-D ----

bool SoundCreate3D()
{
    // Releases the voices' buffers and interfaces before the loop below overwrites the pointers to
    // them.
    StopAll3DSounds();
    for (auto& v : S.voice3D)
        v = SSe3DVoice{nullptr, nullptr, -1, 0, nullptr, nullptr};
    if (g_Config.bNotUseDirectSound3d) {
        DebugPrintf("Not use DirectSound3D.\n");
        return false;
    }
    if (S.pListener) {
        S.pListener->Release();
        S.pListener = nullptr;
    }
    if (S.pPrimary &&
        SUCCEEDED(S.pPrimary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&S.pListener)))) {
        DebugPrintf("SoundCreate3D() is Success.\n");
        return true;
    }
    S.pListener = nullptr;
    DebugPrintf("SoundCreate3D() is Failed.\n");
    return false;
}

void InitListener3D(float x, float y, float z)
{
    // Stored even without a listener, because SoundEffectPlayAt measures its distances from this
    // point.
    S.fListenerPoint[0] = x;
    S.fListenerPoint[1] = y;
    S.fListenerPoint[2] = z;
    if (!S.pListener)
        return;
    DS3DLISTENER L{};
    L.dwSize = sizeof(L);
    L.vOrientFront = {0, 0, 1};
    L.vOrientTop = {0, 1, 0};
    L.flDistanceFactor = 1.0f;
    L.flRolloffFactor = 1.0f;
    L.flDopplerFactor = 10.0f;
    S.pListener->SetAllParameters(&L, DS3D_IMMEDIATE);
    // Remembers the orientation just set, so that SetListenerOrientation can skip a call that
    // changes nothing.
    const float f[3] = {0, 0, 1}, t[3] = {0, 1, 0};
    std::memcpy(S.fFront, f, sizeof f);
    std::memcpy(S.fTop, t, sizeof t);
    S.b3DChanged = true;
}

void SetListenerOrientation(const float* pFront, const float* pTop)
{
    if (!S.pListener || !pFront || !pTop)
        return;
    if (std::memcmp(S.fFront, pFront, sizeof S.fFront) == 0 && std::memcmp(S.fTop, pTop, sizeof S.fTop) == 0)
        return;
    // Deferred: the change becomes audible with the next CommitDeferredSettings.
    S.pListener->SetOrientation(pFront[0], pFront[1], pFront[2], pTop[0], pTop[1], pTop[2], DS3D_DEFERRED);
    std::memcpy(S.fFront, pFront, sizeof S.fFront);
    std::memcpy(S.fTop, pTop, sizeof S.fTop);
}

// Reads positions and velocities again through the pointers stored when each voice was started.
// The changes are deferred and committed once, so the sources move together and the mixer
// recalculates a single time.
void Update3DSounds()
{
    for (auto& v : S.voice3D) {
        if (!v.p3D)
            continue;
        if (v.pPosition)
            v.p3D->SetPosition(v.pPosition[0], v.pPosition[1], v.pPosition[2], DS3D_DEFERRED);
        if (v.pVelocity)
            v.p3D->SetVelocity(v.pVelocity[0], v.pVelocity[1], v.pVelocity[2], DS3D_DEFERRED);
        S.b3DChanged = true;
    }
    if (S.b3DChanged && S.pListener) {
        S.pListener->CommitDeferredSettings();
        S.b3DChanged = false;
    }
}

int SoundPlay3D(int n, bool bAnother, bool bPrepare, int nAttenuation, bool bLoop, const float* pPos,
                const float* pVel)
{
    if (!S.bUsable)
        return SE_NO_VOICE;
    const int i = PlayOnVoice(Voices3D(), n, bAnother, bPrepare, nAttenuation, bLoop, pPos, pVel);
    return i < 0 ? SE_NO_VOICE : i;
}

void Set3DSoundParams(int i, bool bLoop, const float* pPos, const float* pVel)
{
    if (i < 0 || i >= SE_3D_VOICES || !S.voice3D[i].pBuffer || g_Config.bSeOff)
        return;
    SSe3DVoice& v = S.voice3D[i];
    if (v.p3D) {
        DS3DBUFFER b{};
        b.dwSize = sizeof(b);
        if (pPos)
            b.vPosition = {pPos[0], pPos[1], pPos[2]};
        // Inside and outside cones of 360 degrees make the source sound alike in all directions.
        b.dwInsideConeAngle = 360;
        b.dwOutsideConeAngle = 360;
        b.vConeOrientation = {0, 0, 1};
        b.lConeOutsideVolume = 0;
        // Full volume up to distance 15, then fading; voices made by PlayOnVoice carry the mute
        // flag and fall silent beyond 90.
        b.flMinDistance = 15.0f;
        b.flMaxDistance = 90.0f;
        b.dwMode = DS3DMODE_NORMAL;
        // Applied at once, so that the sound does not begin at the voice's previous position.
        v.p3D->SetAllParameters(&b, DS3D_IMMEDIATE);
        // The pointers are kept, not the values: the caller's floats must stay valid until the
        // voice is stopped or reused.
        v.pPosition = pPos;
        v.pVelocity = pVel;
        S.b3DChanged = true;
    }
    v.pBuffer->Play(0, 0, bLoop ? DSBPLAY_LOOPING : 0);
}

void Stop3DSound(int i)
{
    if (!S.pListener || i < 0 || i >= SE_3D_VOICES)
        return;
    SSe3DVoice& v = S.voice3D[i];
    // From here on Update3DSounds no longer reads the caller's memory for this voice. The buffer
    // and number remain for a later restart.
    v.pPosition = v.pVelocity = nullptr;
    if (IsPlaying(v.pBuffer))
        StopAndRewind(v.pBuffer);
}

void Stop3DSoundByNo(int n)
{
    for (int i = 0; i < SE_3D_VOICES; ++i)
        if (S.voice3D[i].nNo == n)
            Stop3DSound(i);
}

// Unlike Stop3DSound this frees the buffers and empties the voices; the listener is kept.
void StopAll3DSounds()
{
    for (auto& v : S.voice3D) {
        if (!v.pBuffer)
            continue;
        v.pBuffer->Stop();
        v.pPosition = v.pVelocity = nullptr;
        if (v.p3D) {
            v.p3D->Release();
            v.p3D = nullptr;
        }
        ReleaseBuffer(v.pBuffer);
        v.nNo = -1;
        v.nScore = 0;
    }
}

void Release3DSound()
{
    StopAll3DSounds();
    if (S.pListener) {
        S.pListener->Release();
        S.pListener = nullptr;
    }
    DebugPrintf("Release3DSound.\n");
}

// ---- ambient channel ----

void SetAmbientSound(float x, float y, float z, float fNear, float fFar, int nPercent, int n)
{
    if (!S.bUsable)
        return;
    SAmbientSound& a = S.ambient;
    // With an unchanged number the buffer goes on playing and only place, range and loudness are
    // updated. If loading fails nNo stays -1, so the next call tries again.
    if (n != a.nNo) {
        ReleaseAmbientSound();
        a.pBuffer = CreateSeBuffer(n, false);
        if (!a.pBuffer)
            return;
    }
    a.fPoint[0] = x;
    a.fPoint[1] = y;
    a.fPoint[2] = z;
    a.fNear = fNear;
    a.fFar = fFar;
    // Loudness in percent is stored as its opposite: 80 becomes a quietness of 20.
    a.nQuietness = 100 - nPercent;
    a.nNo = n;
    a.nLoop = 1;
    // Only lifts the mute; UpdateAmbientSound starts the buffer, once a leader position is
    // available.
    ResumeAmbientSound();
}

void UpdateAmbientSound()
{
    SAmbientSound& a = S.ambient;
    if (!a.pBuffer || (a.dwFlags & AMBIENT_MUTED) || !g_pfnLeader)
        return;
    float L[3] = {};
    if (!g_pfnLeader(L))
        return;
    float d2 = 0;
    for (int k = 0; k < 3; ++k) {
        // A coordinate of exactly 255 leaves that axis out of the distance, so a source can extend
        // along a whole line or plane.
        const float dk = a.fPoint[k] == 255.0f ? 0.0f : std::fabs(a.fPoint[k] - L[k]);
        d2 += dk * dk;
    }
    const float d = std::sqrt(d2);
    float t = d <= a.fNear ? 0.0f : d >= a.fFar ? 1.0f : InverseLerpClamped(a.fNear, a.fFar, d);
    // Quietness takes its share of what distance has left. With near 10, far 50 and distance 30, t
    // is 0.5; quietness 20 makes it 0.5 + 0.5 * 0.2 = 0.6, and squared, 0.36 of the way from full
    // to floor volume.
    t = t + (1.0f - t) * float(a.nQuietness) * 0.01f;
    const LONG lVolume = LONG(Lerp(float(Full()), float(g_lFloorVolume[Step()]), t * t));
    a.pBuffer->SetVolume(std::max<LONG>(lVolume, DSBVOLUME_MIN));
    // Also true for a buffer that has stopped by itself. While effects are switched off
    // StartPlaying does nothing, so each update tries again and the sound begins once they are on.
    if (!IsPlaying(a.pBuffer) || !(a.dwFlags & AMBIENT_PLAYING)) {
        a.pBuffer->SetCurrentPosition(0);
        StartPlaying(a.pBuffer, a.nLoop != 0);
        a.dwFlags |= AMBIENT_PLAYING;
    }
}

void StopAmbientSound()
{
    SAmbientSound& a = S.ambient;
    if ((a.dwFlags & AMBIENT_PLAYING) && a.pBuffer) {
        a.pBuffer->Stop();
        a.dwFlags &= ~AMBIENT_PLAYING;
    }
    // Set even when nothing was playing, since otherwise the next UpdateAmbientSound would start
    // the sound.
    a.dwFlags |= AMBIENT_MUTED;
}

void ResumeAmbientSound()
{
    if (S.bUsable && S.ambient.pBuffer)
        S.ambient.dwFlags &= ~AMBIENT_MUTED;
}

// Number -1 makes the next SetAmbientSound load its effect anew, even the same one. The mute flag
// is left as it was.
void ReleaseAmbientSound()
{
    SAmbientSound& a = S.ambient;
    ReleaseBuffer(a.pBuffer);
    a.dwFlags &= ~AMBIENT_PLAYING;
    a.nNo = -1;
}
