// DirectSound and the game's sound effects: preloaded effects played as
// duplicates in 16 play slots, effects loaded on demand into 256 voices,
// 24 positional voices with a 3-D listener, and the ambient channel.
#pragma once

#include <vector>

#include "dsound.h"
#include "win_types.h"

constexpr int SE_MAX = 2000;
constexpr int SE_PLAY_SLOTS = 16;
constexpr int SE_VOICES = 256;
constexpr int SE_3D_VOICES = 24;
// Result of the positional calls when nothing plays on a 3-D voice.
constexpr int SE_NO_VOICE = 0xFFFF;

// One record of the SE table (DT22_T_SE), indexed by SE number.
#pragma pack(push, 1)
struct SSeEntry {
    WORD wUnused;
    WORD wMaxCopies;   // copies that may sound at once; 0 = never plays
    DWORD dwEntryId;   // archive entry of the RIFF WAVE image
    WORD wPreload;     // 1 = preload at start-up
    BYTE byLoop;       // 1 = loop
    BYTE byPositional; // 1 = positional (3-D)
};
#pragma pack(pop)
static_assert(sizeof(SSeEntry) == 12);

struct SSePlaySlot {
    LPDIRECTSOUNDBUFFER pBuffer;
    int nNo;
};
struct SSeVoice {
    LPDIRECTSOUNDBUFFER pBuffer;
    int nNo;
    int nScore; // 100 = just used, 0 = long ago
};
struct SSe3DVoice {
    LPDIRECTSOUNDBUFFER pBuffer;
    LPDIRECTSOUND3DBUFFER p3D;
    int nNo;
    int nScore;
    const float* pPosition; // owned by the caller
    const float* pVelocity;
};
constexpr DWORD AMBIENT_PLAYING = 0x01;
constexpr DWORD AMBIENT_MUTED = 0x80;
struct SAmbientSound {
    LPDIRECTSOUNDBUFFER pBuffer;
    int nNo;
    float fPoint[3]; // 255 = this axis is ignored
    float fNear;
    float fFar;
    int nQuietness; // 100 - volume percent
    int nLoop;
    DWORD dwFlags;
};

struct SSoundEffectState {
    LPDIRECTSOUND pDirectSound;
    LPDIRECTSOUNDBUFFER pPrimary;
    bool bUsable;
    int nSeStep;
    LPDIRECTSOUNDBUFFER pPreload[SE_MAX];
    SSePlaySlot slot[SE_PLAY_SLOTS];
    SSeVoice voice[SE_VOICES];
    SSe3DVoice voice3D[SE_3D_VOICES];
    LPDIRECTSOUND3DLISTENER pListener;
    float fListenerPoint[3];
    float fFront[3];
    float fTop[3];
    bool b3DChanged;
    SAmbientSound ambient;
};
extern SSoundEffectState g_SoundEffect;

// The SE table, set when the data tables are loaded (count of records).
void SetSeTable(const SSeEntry* pTable, DWORD dwCount);
// The record of an SE number; none for 2000 and above or without a table.
const SSeEntry* GetSeEntry(int nNo);

// ---- set-up and shutdown ----
bool CreateDirectSound(HWND hWnd);
void ReleaseDirectSound();
// Creates DirectSound and the primary buffer; sets the sound-usable flag
// when DirectSound exists.
bool DirectSoundEnable();
void InitSoundEffect();
void SetSeVolumeStep(int nStep);
void SetSeVolume(int nStep);
int GetSeVolumeStep();
bool ReleaseSoundEffects();

// ---- WAVE data ----
// Finds the format and samples of a RIFF WAVE image of dwSize bytes. Every
// chunk must lie inside the image and the RIFF size; the format chunk must
// be at least 14 bytes. Outputs that are null are not asked for.
bool ParseWaveData(const BYTE* pImage, DWORD dwSize, WAVEFORMATEX* pFormat, const BYTE** ppData, DWORD* pdwDataSize);
// Reads the effect's archive entry into pImage and parses it.
bool ReadWaveData(int nNo, std::vector<BYTE>& image, WAVEFORMATEX* pFormat, const BYTE** ppData, DWORD* pdwSize);
LPDIRECTSOUNDBUFFER CreateSeBuffer(int nNo, bool bPositional);
bool PreloadSeBuffer(int nNo);
// Where effect data comes from: by default the archive entry of the record.
// Tests hand in their own images. The reader fills the vector, false when
// there is no such entry.
typedef bool (*PFN_SE_DATA_READER)(DWORD dwEntryId, std::vector<BYTE>& out);
void SetSeDataReader(PFN_SE_DATA_READER pfnReader);

// ---- playing ----
bool SoundEffectPlay(int nNo, bool bAnother, bool bPrepare, int nAttenuation, bool bLoop);
bool SoundEffectPlayLoad(int nNo, bool bAnother, bool bPrepare, int nAttenuation, bool bLoop);
void PlayBattleVoice(int nNo, int nAttenuation);
bool SoundEffectStop(int nNo);
void SetSoundEffectVolume(int nNo, int nAttenuation);
// The scenario scripts' name for the same call.
inline void SoundEffectSetVolume(int nNo, int nAttenuation) { SetSoundEffectVolume(nNo, nAttenuation); }
void StopAllSoundEffects();
int DistSound(int nNo, bool bAnother, bool bPrepare, int nAttenuation, bool bLoop, const float* pPosition,
              const float* pVelocity, bool b3DOnly);
bool SoundEffectPlayAt(int nNo, bool bAnother, bool bPrepare, int nAttenuation, bool bLoop, const float* pPosition);

// ---- voice tables ----
int FindFreePlaySlot();
int CountPlayingCopies(int nNo);
int FindPlayingCopy(int nNo);
int FindVoiceSlot(int nNo);
int FindOldestPlayingVoice(int nNo);
void ReleaseVoiceSlot(int i);
void TouchVoiceSlot(int i, int nNo);
int Find3DVoiceSlot(int nNo);
int FindOldestPlaying3DVoice(int nNo);
void Release3DVoiceSlot(int i);
void Touch3DVoiceSlot(int i, int nNo);

// ---- 3-D ----
bool SoundCreate3D();
void InitListener3D(float x, float y, float z);
void SetListenerOrientation(const float* pFront, const float* pTop);
void Update3DSounds();
int SoundPlay3D(int nNo, bool bAnother, bool bPrepare, int nAttenuation, bool bLoop, const float* pPosition,
                const float* pVelocity);
void Set3DSoundParams(int i, bool bLoop, const float* pPosition, const float* pVelocity);
void Stop3DSound(int i);
void Stop3DSoundByNo(int nNo);
void StopAll3DSounds();
void Release3DSound();

// ---- ambient channel ----
void SetAmbientSound(float x, float y, float z, float fNear, float fFar, int nPercent, int nNo);
void UpdateAmbientSound();
void StopAmbientSound();
void ResumeAmbientSound();
void ReleaseAmbientSound();
// The party leader's position, which the ambient channel follows; set by
// the scenario engine at start-up. Without it the channel is not updated.
typedef bool (*PFN_LEADER_POSITION)(float* pXyz);
void SetLeaderPositionHook(PFN_LEADER_POSITION pfn);
