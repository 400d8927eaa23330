/*
 * Streams one piece of music at a time from an Ogg or WAV file into a cyclic sound buffer. The
 * free functions pass the game's requests to the player chosen by SelectBgmPlayer; Play opens the
 * file, fills the first block and starts the buffer. From then on the timer drives Update, which
 * refills a block, moves a volume ramp by one step, and ends or changes the piece. Both threads
 * share the player's fields under g_BgmMutex, with m_bBusy as a second gate. SetBgmTable and
 * COggVorbis::Init must come before an Ogg piece can play.
 */
#include "core/bgm.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/app_state.h"
#include "core/debug_log.h"
#include "core/frame_util.h"
#include "core/settings.h"
#include "core/sound_effect.h"
#include "win_file.h"

// Both tables are indexed by volume step. The full value is the normal playing volume, the floor
// value is level 0 of VolumeFade. Step 6 gives -500 and -4000.
const LONG g_lFullVolume[10] = {-3500, -2700, -2000, -1500, -1000, -750, -500, -450, 0, 0};
const LONG g_lFloorVolume[10] = {-8000, -7000, -6000, -5000, -4500, -4500, -4000, -4000, -4000, -4000};

// The mutex first, so it outlives the player at exit.
CFairRecursiveMutex g_BgmMutex;
// Globals are destroyed in reverse order, so g_Wave goes first and kills its timer while the
// decoder that a tick reads from still exists.
COggVorbis g_OggVorbis;
CWave g_Wave;
// Set by OpenFile for the piece being opened; Setup, FillBlock and Stop use it to choose between
// the mmio handle and the decoder.
bool g_bBgmIsWav = false;
CBgmPlayer* g_pBgmPlayer = nullptr;

namespace {

CBgmPlayer g_BasePlayer;
const SBgmEntry* g_pBgmTable = nullptr;
DWORD g_dwBgmCount = 0;
int g_nBgmStep = 6;

// Two channels of two bytes. Byte positions are rounded down to this, or left and right would swap
// or samples would split.
constexpr DWORD kFrameBytes = 4;

// The step is stored as the caller gave it, so it has to pass through here before it indexes the
// volume tables.
int ClampStep(int n) { return n < 0 ? 0 : n > 9 ? 9 : n; }

// Takes the music mutex for its scope, giving up after a second and going
// on without it, as every caller of the player does.
class CBgmLock {
public:
    // The result is kept so that the destructor unlocks only what was really taken. Locks nest
    // (FadeOut calls Play, which calls Setup, which calls SetVolume), which is why the mutex must
    // be recursive.
    CBgmLock() : m_bOwned(g_BgmMutex.try_lock_for(std::chrono::milliseconds(1000))) {}
    ~CBgmLock()
    {
        if (m_bOwned)
            g_BgmMutex.unlock();
    }
    CBgmLock(const CBgmLock&) = delete;
    CBgmLock& operator=(const CBgmLock&) = delete;

private:
    bool m_bOwned;
};

size_t OggRead(void* p, size_t s, size_t n, void* f) { return std::fread(p, s, n, static_cast<FILE*>(f)); }
int OggSeek(void* f, ogg_int64_t o, int w) { return std::fseek(static_cast<FILE*>(f), long(o), w); }
int OggClose(void* f) { return std::fclose(static_cast<FILE*>(f)); }
long OggTell(void* f) { return std::ftell(static_cast<FILE*>(f)); }

LPDIRECTSOUND DirectSound() { return g_SoundEffect.pDirectSound; }

} // namespace

void SetBgmTable(const SBgmEntry* pTable, DWORD dwCount)
{
    // The table is kept by pointer, so it must outlive its use here. A null table gets a count of
    // 0, which keeps FindBgmEntry from reading it.
    g_pBgmTable = pTable;
    g_dwBgmCount = pTable ? std::min<DWORD>(dwCount, BGM_TABLE_MAX) : 0;
}

const SBgmEntry* FindBgmEntry(int nNo)
{
    // Number 0 ends the search, so it cannot name a piece; if a number appears twice, the first
    // entry wins.
    for (DWORD i = 0; i < g_dwBgmCount && g_pBgmTable[i].nNo != 0; ++i)
        if (g_pBgmTable[i].nNo == nNo)
            return &g_pBgmTable[i];
    return nullptr;
}

// ---- COggVorbis ----

COggVorbis::~COggVorbis()
{
    // Before the unbind, because closing an open file calls through m_api.
    Close();
    VrnVorbisUnbind(m_api);
}

int COggVorbis::Init()
{
    const std::string dir = VrnProgramDir() + "/dll";
    const bool bBound = VrnVorbisBind(m_api, dir);
    const std::string path = bBound ? m_api.strPath : dir + "/libvorbisfile.so.3";
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    DebugPrintf("COggVorbis::Init %s\\%s\n", folder.c_str(), file.c_str());
    if (!bBound) {
        DebugPrintf("COggVorbis::Init DLL not found\n");
        return 0;
    }
    return 1;
}

bool COggVorbis::Open(const char* pszPath)
{
    // A file already open is not replaced: the caller must Close first, as CWave::Play does
    // through Stop.
    if (!m_api.IsBound() || m_fp)
        return false;
    FILE* fp = std::fopen(VrnResolvePath(pszPath).c_str(), "rb");
    if (!fp)
        return false;
    // On success the decoder owns fp and closes it through OggClose; on failure it is still ours
    // to close.
    if (m_api.pfnOpenCallbacks(fp, &m_vf, nullptr, 0, ov_callbacks{OggRead, OggSeek, OggClose, OggTell}) != 0) {
        std::fclose(fp);
        return false;
    }
    m_fp = fp;
    const vorbis_info* vi = m_api.pfnInfo(&m_vf, -1);
    // Read asks for 16-bit samples, hence two bytes per channel.
    m_dwFrameBytes = vi ? DWORD(vi->channels) * 2 : 4;
    const ogg_int64_t frames = m_api.pfnPcmTotal(&m_vf, -1);
    const int64_t total = frames > 0 ? int64_t(frames) * m_dwFrameBytes : 0;
    // The cap is the largest whole number of frames that fits a signed 32-bit value, 2147483644
    // bytes for stereo, since positions are also kept as int. An unknown length, reported as
    // negative, became 0 above.
    m_dwTotalBytes = DWORD(std::min<int64_t>(total, 0x7FFFFFFF / m_dwFrameBytes * m_dwFrameBytes));
    m_nLoopStart = 0;
    m_nLoopLength = -1;
    if (const vorbis_comment* vc = m_api.pfnComment(&m_vf, -1)) {
        for (int i = 0; i < vc->comments; ++i)
            if (vc->user_comments[i])
                ReadLoopTags(vc->user_comments[i]);
    }
    // A piece without LOOPLENGTH loops over its whole length from LOOPSTART.
    m_nLoopEnd = m_nLoopLength >= 0 ? (m_nLoopStart + m_nLoopLength) * m_dwFrameBytes : -1;
    // The tags count frames and are turned into bytes here. The end is worked out first, while the
    // start is still in frames: start 44100 and length 88200 in stereo give an end of 529200 and a
    // start of 176400.
    m_nLoopStart *= m_dwFrameBytes;
    return true;
}

// Works on an upper-case copy cut to 255 characters, so the case of a tag does not matter.
// Negative or unreadable numbers become 0 and huge ones are capped, which keeps the later
// multiplication in range.
void COggVorbis::ReadLoopTags(const char* pszComment)
{
    char sz[256];
    std::strncpy(sz, pszComment, 255);
    sz[255] = 0;
    for (char* p = sz; *p; ++p)
        *p = char(std::toupper(static_cast<unsigned char>(*p)));
    auto number = [](const char* p) {
        const long long v = std::strtoll(p, nullptr, 10);
        return v < 0 ? 0 : std::min<long long>(v, 0x7FFFFFFF);
    };
    if (const char* p = std::strstr(sz, "LOOPSTART="))
        m_nLoopStart = number(p + 10);
    else if (const char* q = std::strstr(sz, "LOOPLENGTH="))
        m_nLoopLength = number(q + 11);
}

bool COggVorbis::Read(void* pDest, DWORD dwBytes)
{
    if (!m_fp)
        return false;
    char* p = static_cast<char*>(pDest);
    DWORD done = 0;
    int section = 0;
    while (done < dwBytes) {
        // One call may deliver less than asked, hence the loop. Zero (end of stream) and negative
        // values (errors) both count as failure, so callers must not ask for more than the piece
        // holds.
        const long r = m_api.pfnRead(&m_vf, p + done, int(dwBytes - done), 0, 2, 1, &section);
        if (r <= 0)
            return false;
        done += DWORD(r);
    }
    return true;
}

void COggVorbis::Seek(DWORD dwBytes)
{
    if (m_fp && m_dwFrameBytes)
        m_api.pfnPcmSeek(&m_vf, ogg_int64_t(dwBytes / m_dwFrameBytes));
}

void COggVorbis::Close()
{
    if (m_fp)
        m_api.pfnClear(&m_vf); // closes the file through the callbacks
    m_fp = nullptr;
    m_dwFrameBytes = 0;
    m_dwTotalBytes = 0;
    m_nLoopStart = 0;
    m_nLoopEnd = -1;
    m_nLoopLength = -1;
}

// ---- CWave ----

CWave::~CWave()
{
    // A program that ends without ShutdownBgm must not leave the timer
    // calling into a destroyed player.
    if (m_uTimerId)
        timeKillEvent(m_uTimerId);
    m_uTimerId = 0;
    // A timer callback that still comes then finds no player.
    if (g_pBgmPlayer == this)
        g_pBgmPlayer = nullptr;
}

bool CWave::Init()
{
    if (!DirectSound())
        return false;
    // Samples are copied into the buffer unconverted, so a piece sounds right only if it is 44,100
    // Hz 16-bit stereo too.
    WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    DSBUFFERDESC d{};
    d.dwSize = sizeof(d);
    // Volume control is needed for the ramps, and the accurate cursor for Update's choice of
    // block.
    d.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY;
    if (g_Config.bSoftwareSoundBuffer) {
        d.dwFlags |= DSBCAPS_LOCSOFTWARE;
        DebugPrintf("CWave::Init(): SoundBuffer is Software.\n");
    }
    d.dwBufferBytes = BGM_BLOCKS * BGM_BLOCK_SIZE;
    d.lpwfxFormat = &f;
    if (FAILED(DirectSound()->CreateSoundBuffer(&d, &m_pBuffer, nullptr))) {
        m_pBuffer = nullptr;
        return false;
    }
    timeBeginPeriod(16);
    // A tick comes twice per 200 ms block and can fill one block, so filling overtakes playback
    // and builds up a reserve.
    m_uTimerId = timeSetEvent(100, 16, BgmTimerProc, 0, TIME_PERIODIC);
    return true;
}

void CWave::Close()
{
    // The timer first: once it is gone no tick reads what follows.
    if (m_uTimerId && timeKillEvent(m_uTimerId) == TIMERR_NOERROR)
        timeEndPeriod(16);
    m_uTimerId = 0;
    // A tick that still gets through finds the flag set and leaves Update at once.
    m_bBusy = true;
    if (m_hMmio) {
        mmioClose(m_hMmio, 0);
        m_hMmio = nullptr;
    }
    g_OggVorbis.Close();
    m_nPlaying = 0;
    m_nBgmNo = -1;
    if (m_pBuffer) {
        m_pBuffer->Stop();
        m_pBuffer->Release();
        m_pBuffer = nullptr;
    }
    m_bBusy = false;
}

// Looks for the .ogg first and falls back to the .WAV; pszPath receives the path that was tried
// last, or stays empty for an unknown number.
bool CWave::OpenFile(int nNo, char* pszPath, size_t cchPath)
{
    g_bBgmIsWav = false;
    pszPath[0] = 0;
    const SBgmEntry* e = FindBgmEntry(nNo);
    if (!e)
        return false;
    // The name may fill its 8 bytes without a terminator.
    const std::string name(e->szName, strnlen(e->szName, sizeof e->szName));
    std::snprintf(pszPath, cchPath, "%sBGM\\%s.ogg", g_szProgramDir, name.c_str());
    if (GetFileAttributesA(pszPath) != INVALID_FILE_ATTRIBUTES)
        return true;
    std::snprintf(pszPath, cchPath, "%sBGM\\%s.WAV", g_szProgramDir, name.c_str());
    if (GetFileAttributesA(pszPath) == INVALID_FILE_ATTRIBUTES)
        return false;
    g_bBgmIsWav = true;
    return true;
}

bool CWave::OpenWave(const char* pszPath)
{
    if (!g_bBgmIsWav) {
        if (!g_OggVorbis.Open(pszPath))
            return false;
        // m_dwReadPos and m_dwDataEnd count from the first sample byte in both formats. Only a WAV
        // needs an offset to turn them into file positions.
        m_dwDataOffset = 0;
        m_dwDataEnd = g_OggVorbis.m_dwTotalBytes;
        return true;
    }
    m_hMmio = mmioOpenA(pszPath, nullptr, MMIO_READ);
    if (!m_hMmio)
        return false;
    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    m_ckData = MMCKINFO{};
    m_ckData.ckid = mmioFOURCC('d', 'a', 't', 'a');
    if (mmioDescend(m_hMmio, &riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR ||
        mmioDescend(m_hMmio, &m_ckData, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) {
        DebugPrintf("CWave::OpenWave %s is not a usable WAVE file\n", pszPath);
        mmioClose(m_hMmio, 0);
        m_hMmio = nullptr;
        return false;
    }
    m_dwDataOffset = m_ckData.dwDataOffset;
    // Whole frames only, so a loop never shifts the channels.
    m_dwDataEnd = m_ckData.cksize / kFrameBytes * kFrameBytes;
    return true;
}

// Opens and positions the piece and fills block 0, but leaves starting the buffer to Play, which
// has also checked that m_pBuffer exists.
bool CWave::Setup(int nNo)
{
    CBgmLock lock;
    char szPath[MAX_PATH + 32];
    if (!OpenFile(nNo, szPath, sizeof szPath) || !OpenWave(szPath))
        return false;
    DebugPrintf("CWave::Setup 01\n");
    m_nBgmNo = nNo;
    m_bLoop = false;
    const SBgmEntry* e = FindBgmEntry(nNo);
    if (e && (e->byFlags & 1)) {
        m_dwLoopStart = 0;
        if (!g_bBgmIsWav) {
            // The loop end becomes the end of the data, so what lies behind it is not played. With
            // 600000 bytes, start 176400 and end 529200, m_dwDataEnd becomes 529200 and
            // m_dwLoopStart 176400.
            const int64_t start = g_OggVorbis.m_nLoopStart, end = g_OggVorbis.m_nLoopEnd;
            if (end > 0 && end < int64_t(m_dwDataEnd))
                m_dwDataEnd = DWORD(end);
            // A loop start at or past the loop's end would leave nothing to loop over.
            m_dwLoopStart = start < int64_t(m_dwDataEnd) ? DWORD(start) : 0;
        }
        m_bLoop = true;
    }
    DebugPrintf("CWave::Setup 02\n");
    SetVolume(g_nBgmStep);
    DebugPrintf("CWave::Setup 03\n");
    DebugPrintf("SetPointer %d\n", m_nStartPos);
    m_bSwitchAfterFade = false;
    m_bRampDown = false;
    const int s = ClampStep(g_nBgmStep);
    if (m_nStartPos != 0) {
        // A piece entered in the middle fades in from halfway between floor and full. At step 6 it
        // starts at -2250 and rises by 1750 / 15 = 116 per tick; the sixteenth tick passes -500
        // and Update settles on it.
        m_nVolume = (g_lFloorVolume[s] + g_lFullVolume[s]) / 2;
        m_nTargetVolume = g_lFullVolume[s];
        m_nVolumeStep = (m_nTargetVolume - m_nVolume) / 15;
        m_bRampUp = true;
        m_pBuffer->SetVolume(m_nVolume);
    } else {
        m_nVolume = m_nTargetVolume = g_lFullVolume[s];
        m_nVolumeStep = 0;
        m_bRampUp = false;
        m_pBuffer->SetVolume(g_lFullVolume[s]);
    }
    DebugPrintf("CWave::Setup 04\n");
    // A negative start counts as 0, and 10 becomes 8, the nearest frame below.
    m_dwReadPos = DWORD(std::max(m_nStartPos, 0)) / kFrameBytes * kFrameBytes;
    m_pBuffer->SetCurrentPosition(0);
    DebugPrintf("CWave::Setup 05\n");
    if (g_bBgmIsWav)
        mmioSeek(m_hMmio, LONG(m_dwDataOffset + std::min(m_dwReadPos, m_dwDataEnd)), SEEK_SET);
    else
        g_OggVorbis.Seek(m_dwReadPos);
    DebugPrintf("CWave::Setup 06\n");
    m_nEndBlock = -1;
    m_nNextBlock = 0;
    if (!FillBlock(0)) {
        // Nothing of this piece could be read (a start position past its
        // end, or a broken file): fail rather than play what the buffer held.
        DebugPrintf("CWave::Setup %d: the first block cannot be read\n", nNo);
        if (m_hMmio) {
            mmioClose(m_hMmio, 0);
            m_hMmio = nullptr;
        }
        g_OggVorbis.Close();
        m_nBgmNo = -1;
        m_bRampUp = false;
        return false;
    }
    // The other blocks still hold old sound. Update has to replace block 1 before block 0 has
    // played out, and so on round the buffer.
    m_nNextBlock = 1;
    DebugPrintf("CWave::Setup 07\n");
    return true;
}

bool CWave::Play(int nNo)
{
    CBgmLock lock;
    // Keeps Update out even if the lock timed out.
    m_bBusy = true;
    Sleep(1);
    bool bResult = false;
    // The piece already current is not restarted. During a fade-out m_nBgmNo already names the
    // next piece, so asking for that one leaves the switch to the fade.
    if (!g_Config.bBgmOff && DirectSound() && m_pBuffer && nNo != m_nBgmNo && nNo != -1 && nNo != 0) {
        // Stop has to come before Setup: it uses g_bBgmIsWav to decide which file to close, and
        // OpenFile overwrites that flag.
        if (m_nPlaying)
            Stop();
        if (Setup(nNo)) {
            DebugPrintf("CWave::Play 01\n");
            m_pBuffer->Play(0, 0, DSBPLAY_LOOPING);
            m_nPlaying = 1;
            DebugPrintf("CWave::Play 02\n");
            bResult = true;
        }
    }
    m_bBusy = false;
    return bResult;
}

// Takes no lock itself; Play, Update and StopBgm call it under theirs.
void CWave::Stop()
{
    if (!m_pBuffer || !m_nPlaying)
        return;
    DebugPrintf("CWave::Stop 01\n");
    m_pBuffer->Stop();
    Sleep(1);
    if (g_bBgmIsWav) {
        if (m_hMmio)
            mmioClose(m_hMmio, 0);
        m_hMmio = nullptr;
    } else {
        DebugPrintf("CWave::Stop 02\n");
        g_OggVorbis.Close();
        DebugPrintf("CWave::Stop 03\n");
    }
    m_bRampDown = m_bRampUp = m_bSwitchAfterFade = false;
    // Without this, Play would refuse to start the same piece again.
    m_nBgmNo = -1;
    m_nEndBlock = -1;
    m_nPlaying = 0;
}

void CWave::FadeOut(int nNo, int nMs)
{
    CBgmLock lock;
    // A downward ramp already running keeps its speed and target; just the number is replaced.
    if (m_bRampDown) {
        m_nBgmNo = nNo;
        return;
    }
    if (nNo == m_nBgmNo)
        return;
    if (!m_nPlaying) {
        Play(nNo);
        return;
    }
    m_nBgmNo = nNo;
    m_nTargetVolume = FADE_OUT_VOLUME;
    // At least one tick, so a short fade never divides by zero.
    const int nTicks = std::max(nMs / 100, 1);
    // From -500 over 1000 ms this is -3500 / 10 = -350 per tick. A volume already below the target
    // gets -1, and the next tick ends the ramp.
    m_nVolumeStep = std::min((FADE_OUT_VOLUME - m_nVolume) / nTicks, -1);
    m_bRampDown = true;
    m_bSwitchAfterFade = true;
    // Saves where the old piece had been read to, which FadeOutBgm hands back to its caller. It
    // lies ahead of what is heard by the blocks already filled.
    m_nStartPos = int(m_dwReadPos);
    DebugPrintf("CWave::FadeOut 01\n");
}

void CWave::VolumeFade(int nLevel, int nMs)
{
    CBgmLock lock;
    nLevel = std::clamp(nLevel, 0, 9);
    if (!m_nPlaying)
        return;
    const int s = ClampStep(g_nBgmStep);
    m_bSwitchAfterFade = false;
    // Levels 0 to 9 run linearly from the floor to the full volume of the current step. At step 6,
    // level 3 gives -2833 and level 9 gives -500.
    m_nTargetVolume = int((g_lFullVolume[s] - g_lFloorVolume[s]) * (nLevel * 0.11111111) + g_lFloorVolume[s]);
    if (nMs <= 0) {
        m_nVolume = m_nTargetVolume;
        m_bRampUp = m_bRampDown = false;
        if (m_pBuffer)
            m_pBuffer->SetVolume(m_nVolume);
        return;
    }
    // nMs * 0.01 is the number of ticks. From -500 to -2833 in 1000 ms the step is -233; in 50 ms
    // it is -4666, and the first tick overshoots and is held at the target.
    m_nVolumeStep = int((m_nTargetVolume - m_nVolume) / (nMs * 0.01));
    if (m_nVolume < m_nTargetVolume) {
        m_nVolumeStep = std::max(m_nVolumeStep, 1); // a ramp always moves
        m_bRampUp = true;
        // Update looks at the downward flag first, so one left set would hide the upward ramp.
        m_bRampDown = false;
    } else if (m_nVolume > m_nTargetVolume) {
        m_nVolumeStep = std::min(m_nVolumeStep, -1);
        m_bRampDown = true;
        m_bRampUp = false;
    }
}

void CWave::SetVolume(int nStep)
{
    CBgmLock lock;
    const int s = ClampStep(nStep);
    // With volume and target equal, a ramp under way ends on the next tick.
    m_nVolume = m_nTargetVolume = g_lFullVolume[s];
    if (m_pBuffer)
        m_pBuffer->SetVolume(g_lFullVolume[s]);
}

void CWave::WaitFade()
{
    Sleep(10);
    // The ramps run on the timer thread: each look is taken under the lock,
    // which is let go while waiting so that the timer can go on.
    auto ramping = [this] {
        CBgmLock lock;
        return m_bRampDown || m_bRampUp;
    };
    while (ramping()) {
        // Keeps window messages flowing while the caller is held here.
        PumpMessages();
        Sleep(10);
    }
}

// Does not wait: it reports whether playback has ended.
bool CWave::WaitBgm()
{
    CBgmLock lock;
    if (!m_nPlaying) {
        DebugPrintf("CWave::WaitBgm OK\n");
        return true;
    }
    return false;
}

void CWave::Update()
{
    if (!m_pBuffer || !m_nPlaying || m_bBusy)
        return;
    m_bBusy = true;
    DWORD dwPlay = 0, dwWrite = 0;
    m_pBuffer->GetCurrentPosition(&dwPlay, &dwWrite);
    const int nPlayBlock = int(dwPlay / m_dwBlockSize), nWriteBlock = int(dwWrite / m_dwBlockSize);
    // FillBlock marks the block where the data ran out; -1 matches no block, so a piece still
    // being read goes on.
    if (nPlayBlock == m_nEndBlock) {
        Stop();
        m_bBusy = false;
        return;
    }
    // The blocks under the play and write cursors belong to the sound hardware and must not be
    // overwritten. Once filling has caught up with playback, this test makes it pause.
    if (m_nNextBlock != nPlayBlock && m_nNextBlock != nWriteBlock) {
        if (!FillBlock(m_nNextBlock)) {
            Stop();
            m_bBusy = false;
            return;
        }
        m_nNextBlock = (m_nNextBlock + 1) % BGM_BLOCKS;
    }
    if (m_bRampDown) {
        m_nVolume += m_nVolumeStep;
        if (m_nVolume <= m_nTargetVolume) {
            // The ramp ends on its target, so a later ramp starts from what is heard.
            m_nVolume = m_nTargetVolume;
            m_pBuffer->SetVolume(m_nTargetVolume);
            m_bRampDown = false;
            if (m_bSwitchAfterFade) {
                // FadeOut stored the next piece here, and Stop resets it to -1, so it is saved
                // first. If it is -1, Play refuses and silence follows.
                const int n = m_nBgmNo;
                Stop();
                Play(n);
            }
        } else {
            m_pBuffer->SetVolume(m_nVolume);
        }
    } else if (m_bRampUp) {
        m_nVolume += m_nVolumeStep;
        if (m_nVolume >= m_nTargetVolume) {
            m_nVolume = m_nTargetVolume;
            m_pBuffer->SetVolume(m_nTargetVolume);
            m_bRampUp = false;
        } else {
            m_pBuffer->SetVolume(m_nVolume);
        }
    }
    m_bBusy = false;
}

bool CWave::FillBlock(int k)
{
    // A position exactly at the end is allowed: the block then holds the loop's start, or silence.
    if (m_dwReadPos > m_dwDataEnd) {
        DebugTrace("m_dwWaveCountがおかしい\n");
        return false;
    }
    // With m_dwDataEnd 529200, loop start 176400 and read position 500000, n is 29200 and the
    // remaining 6080 bytes come from the loop start, leaving the read position at 182480.
    const DWORD n = std::min(m_dwDataEnd - m_dwReadPos, m_dwBlockSize);
    DWORD tail = m_dwBlockSize - n;
    DWORD st = 0;
    // A lost buffer has no memory to lock until it is restored.
    if (SUCCEEDED(m_pBuffer->GetStatus(&st)) && (st & DSBSTATUS_BUFFERLOST))
        m_pBuffer->Restore();
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    if (FAILED(m_pBuffer->Lock(DWORD(k) * m_dwBlockSize, m_dwBlockSize, &p1, &n1, &p2, &n2, 0)))
        return false;
    // Blocks divide the buffer evenly, so a lock should come back in one piece; the code below
    // writes through p1 alone.
    if (p2 || n1 != m_dwBlockSize) {
        m_pBuffer->Unlock(p1, n1, p2, n2);
        DebugTrace("バッファのロック位置がおかしい\n");
        return false;
    }
    BYTE* p = static_cast<BYTE*>(p1);
    auto read = [&](BYTE* dst, DWORD dw) {
        if (dw == 0)
            return true;
        if (g_bBgmIsWav)
            return mmioRead(m_hMmio, reinterpret_cast<HPSTR>(dst), LONG(dw)) == LONG(dw);
        return g_OggVorbis.Read(dst, dw);
    };
    if (!read(p, n)) {
        m_pBuffer->Unlock(p1, n1, p2, n2);
        return false;
    }
    m_dwReadPos += n;
    DWORD filled = n;
    // The loop start must lie before the end, or m below would be 0 and the loop would not finish.
    if (tail > 0 && m_bLoop && m_dwLoopStart < m_dwDataEnd) {
        // Wrap as often as the block needs: a loop may be shorter than a block.
        while (tail > 0) {
            if (g_bBgmIsWav)
                mmioSeek(m_hMmio, LONG(m_dwDataOffset + m_dwLoopStart), SEEK_SET);
            else
                g_OggVorbis.Seek(m_dwLoopStart);
            const DWORD m = std::min(tail, m_dwDataEnd - m_dwLoopStart);
            if (!read(p + filled, m)) {
                m_pBuffer->Unlock(p1, n1, p2, n2);
                return false;
            }
            filled += m;
            tail -= m;
            m_dwReadPos = m_dwLoopStart + m;
        }
    } else if (tail > 0) {
        // Later silent blocks leave the mark on the first one.
        if (m_nEndBlock == -1)
            m_nEndBlock = k;
        // Zero is silence in 16-bit PCM; otherwise the block would repeat old sound.
        std::memset(p + filled, 0, tail);
    }
    m_pBuffer->Unlock(p1, n1, p2, n2);
    return true;
}

// ---- free functions ----

void SelectCWave() { SelectBgmPlayer(1); }

void SelectBgmPlayer(int nKind)
{
    // Set before Init, which starts the timer whose callback goes through this pointer. If Init
    // fails, m_pBuffer stays null and Play returns false.
    g_pBgmPlayer = nKind == 1 ? static_cast<CBgmPlayer*>(&g_Wave) : &g_BasePlayer;
    g_pBgmPlayer->Init();
}

void ShutdownBgm()
{
    if (!g_pBgmPlayer)
        return;
    StopBgm(0);
    g_pBgmPlayer->Close();
    g_pBgmPlayer = nullptr;
}

void PlayBgm(int nNo, int nStartPos)
{
    if (!g_pBgmPlayer)
        return;
    CBgmLock lock;
    DebugPrintf("PlayBgm(%d, %d) \n", nNo, nStartPos);
    // Setup reads this, so it must be set before Play; the lock keeps the timer from using it in
    // between.
    g_pBgmPlayer->m_nStartPos = nStartPos;
    g_pBgmPlayer->Play(nNo);
}

void StopBgm(int nMs)
{
    if (!g_pBgmPlayer)
        return;
    if (nMs == 0) {
        // Under the mutex as well: the timer may be in the middle of a fill
        // that reads the file Stop closes.
        CBgmLock lock;
        g_pBgmPlayer->m_bBusy = true;
        g_pBgmPlayer->Stop();
        g_pBgmPlayer->m_bBusy = false;
    } else {
        // -1 as the next piece makes the fade end in silence.
        g_pBgmPlayer->FadeOut(-1, nMs);
    }
}

int FadeOutBgm(int nNo, int nMs, int nStartPos)
{
    if (!g_pBgmPlayer)
        return nStartPos;
    // The start position is read by the timer when the fade ends.
    CBgmLock lock;
    g_pBgmPlayer->FadeOut(nNo, nMs);
    // Read before it is overwritten: a fade that has just begun left the old piece's position
    // here. The new value is used when Update starts the next piece.
    const int nPrevious = g_pBgmPlayer->m_nStartPos;
    g_pBgmPlayer->m_nStartPos = nStartPos;
    return nPrevious;
}

void SetBgmVolume(int nStep)
{
    // A fade's switch reads the step on the timer thread.
    CBgmLock lock;
    // Kept for later pieces too, as Setup takes its volume from this step.
    g_nBgmStep = nStep;
    if (g_pBgmPlayer)
        g_pBgmPlayer->SetVolume(nStep);
}

int GetBgmVolume() { return g_nBgmStep; }

void VolumeFadeBgm(int nLevel, int nMs)
{
    if (g_pBgmPlayer)
        g_pBgmPlayer->VolumeFade(nLevel, nMs);
}

void WaitBgmFade()
{
    if (g_pBgmPlayer)
        g_pBgmPlayer->WaitFade();
}

bool WaitBgm() { return g_pBgmPlayer ? g_pBgmPlayer->WaitBgm() : true; }

// Gives 0 without a player and -1 when no piece is current; during a fade-out it is already the
// next piece's number.
int GetBgmNo()
{
    if (!g_pBgmPlayer)
        return 0;
    CBgmLock lock;
    return g_pBgmPlayer->m_nBgmNo;
}

void CALLBACK BgmTimerProc(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR)
{
    // Held for the whole tick, including a switch of piece inside Update.
    CBgmLock lock;
    if (g_pBgmPlayer)
        g_pBgmPlayer->Update();
}
