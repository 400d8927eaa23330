// Background music: Ogg Vorbis or WAV pieces streamed into one looping
// DirectSound buffer of 12 blocks, refilled by a 100 ms multimedia timer.
#pragma once

#include <cstdio>

#include "dsound.h"
#include "mmsystem.h"
#include "platform/fair_mutex.h"
#include "vorbis_binding.h"
#include "win_types.h"

// Volumes in hundredths of a decibel per volume step 0..9, shared by music
// and sound effects.
extern const LONG g_lFullVolume[10];
extern const LONG g_lFloorVolume[10];
constexpr LONG FADE_OUT_VOLUME = -4000;

constexpr DWORD BGM_BLOCK_SIZE = 35280; // 200 ms of 44,100 Hz 16-bit stereo
constexpr int BGM_BLOCKS = 12;
constexpr int BGM_TABLE_MAX = 200;

// One record of the BGM table (DT22_T_BGMTBL).
#pragma pack(push, 1)
struct SBgmEntry {
    int nNo;       // 0 ends the table
    char szName[8]; // file base name; may fill all 8 bytes
    BYTE byFlags;  // bit 0: the piece loops
    BYTE byUnused[3];
};
#pragma pack(pop)
static_assert(sizeof(SBgmEntry) == 16);

void SetBgmTable(const SBgmEntry* pTable, DWORD dwCount);
const SBgmEntry* FindBgmEntry(int nNo);

class CBgmPlayer {
public:
    CBgmPlayer() = default;
    virtual ~CBgmPlayer() = default;
    virtual bool Init() { return true; }
    virtual void Close() {}
    virtual bool Setup(int) { return false; }
    virtual bool Play(int nNo)
    {
        m_nBgmNo = nNo;
        return true;
    }
    virtual void Stop() { m_nBgmNo = -1; }
    virtual void FadeOut(int, int) {}
    virtual void WaitFade() {}
    virtual bool WaitBgm() { return false; }
    virtual void SetVolume(int) {}
    virtual void VolumeFade(int, int) {}
    virtual int IsPlaying() { return 0; }
    virtual void Update() {}

    int m_nStartPos = 0; // bytes into the sample data where the next piece starts
    bool m_bBusy = false;
    int m_nBgmNo = -1;
};

class COggVorbis {
public:
    ~COggVorbis();
    int Init();
    bool Open(const char* pszPath);
    void Close();
    bool Read(void* pDest, DWORD dwBytes);
    void Seek(DWORD dwBytes);
    void ReadLoopTags(const char* pszComment);

    SVorbisFileApi m_api;
    OggVorbis_File m_vf{};
    FILE* m_fp = nullptr;
    DWORD m_dwFrameBytes = 0;
    DWORD m_dwTotalBytes = 0;
    int64_t m_nLoopStart = 0;
    int64_t m_nLoopEnd = -1;
    int64_t m_nLoopLength = -1;
};
extern COggVorbis g_OggVorbis;

class CWave : public CBgmPlayer {
public:
    ~CWave() override;
    bool Init() override;
    void Close() override;
    bool Setup(int nNo) override;
    bool Play(int nNo) override;
    void Stop() override;
    void FadeOut(int nNo, int nMs) override;
    void WaitFade() override;
    bool WaitBgm() override;
    void SetVolume(int nStep) override;
    void VolumeFade(int nLevel, int nMs) override;
    int IsPlaying() override { return m_nPlaying; }
    void Update() override;

    bool OpenFile(int nNo, char* pszPath, size_t cchPath);
    bool OpenWave(const char* pszPath);
    bool FillBlock(int k);

    int m_nPlaying = 0;
    bool m_bLoop = false;
    bool m_bRampDown = false;
    bool m_bRampUp = false;
    bool m_bSwitchAfterFade = false;
    LPDIRECTSOUNDBUFFER m_pBuffer = nullptr;
    HMMIO m_hMmio = nullptr;
    MMCKINFO m_ckData{};
    UINT m_uTimerId = 0;
    DWORD m_dwDataEnd = 0;
    DWORD m_dwDataOffset = 0;
    DWORD m_dwReadPos = 0;
    DWORD m_dwBlockSize = BGM_BLOCK_SIZE;
    DWORD m_dwLoopStart = 0;
    int m_nEndBlock = -1;
    int m_nNextBlock = 0;
    int m_nVolume = 0;
    int m_nTargetVolume = 0;
    int m_nVolumeStep = 0;
};
extern CWave g_Wave;
extern bool g_bBgmIsWav;

extern CBgmPlayer* g_pBgmPlayer;
// "BgmMutex": recursive for its owner; waits give up after 1000 ms. The
// game thread reads the player's state under it too: the timer thread
// changes that state on every tick.
extern CFairRecursiveMutex g_BgmMutex;

void SelectCWave();
void SelectBgmPlayer(int nKind);
void ShutdownBgm();
void PlayBgm(int nNo, int nStartPos);
void StopBgm(int nMs);
int FadeOutBgm(int nNo, int nMs, int nStartPos);
void SetBgmVolume(int nStep);
int GetBgmVolume();
void VolumeFadeBgm(int nLevel, int nMs);
void WaitBgmFade();
bool WaitBgm();
int GetBgmNo();
void CALLBACK BgmTimerProc(UINT uTimerID, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dw1, DWORD_PTR dw2);
