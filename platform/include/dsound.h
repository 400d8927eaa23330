// DirectSound as the game uses it, mixed by our own software mixer into an
// SDL2 audio device. Names and numeric values are DirectSound's, so that
// values kept in data stay meaningful.
#pragma once

#include "d3d8types_math.h"
#include "win_types.h"

typedef const D3DVECTOR* LPCD3DVECTOR;
typedef D3DVECTOR* LPD3DVECTOR;

// ---- wave format ----
#define WAVE_FORMAT_PCM 1

#pragma pack(push, 1)
// One-byte packing keeps this at 18 bytes; normal alignment would pad it to 20 and break records
// read straight from wave data. For 16-bit stereo at 44,100 frames per second, nBlockAlign is 2 *
// 16 / 8 = 4 and nAvgBytesPerSec is 44,100 * 4 = 176,400.
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);
typedef WAVEFORMATEX* LPWAVEFORMATEX;
typedef const WAVEFORMATEX* LPCWAVEFORMATEX;

// ---- results ----
#define VRN_DSERR(code) (static_cast<HRESULT>(0x88780000u | (code)))
#define DS_OK S_OK
// A success code, because the top bit is clear. It differs from DSERR_ALLOCATED (0x8878000A) in
// that bit alone, so check with FAILED and not by the low digits.
#define DS_NO_VIRTUALIZATION (static_cast<HRESULT>(0x0878000Au))
#define DSERR_ALLOCATED VRN_DSERR(10)
#define DSERR_CONTROLUNAVAIL VRN_DSERR(30)
#define DSERR_INVALIDPARAM E_INVALIDARG
#define DSERR_INVALIDCALL VRN_DSERR(50)
#define DSERR_GENERIC E_FAIL
#define DSERR_PRIOLEVELNEEDED VRN_DSERR(70)
#define DSERR_OUTOFMEMORY E_OUTOFMEMORY
#define DSERR_BADFORMAT VRN_DSERR(100)
#define DSERR_UNSUPPORTED E_NOTIMPL
#define DSERR_NODRIVER VRN_DSERR(120)
#define DSERR_ALREADYINITIALIZED VRN_DSERR(130)
// The buffer's memory is gone. Call Restore, write the samples again, and then repeat the call
// that failed.
#define DSERR_BUFFERLOST VRN_DSERR(150)
#define DSERR_OTHERAPPHASPRIO VRN_DSERR(160)
#define DSERR_UNINITIALIZED VRN_DSERR(170)
#define DSERR_NOINTERFACE E_NOINTERFACE

// ---- cooperative levels ----
#define DSSCL_NORMAL 0x00000001
#define DSSCL_PRIORITY 0x00000002
// Levels are numbers, not flags: EXCLUSIVE equals NORMAL | PRIORITY, so compare for equality.
#define DSSCL_EXCLUSIVE 0x00000003
#define DSSCL_WRITEPRIMARY 0x00000004

// ---- buffer capabilities ----
#define DSBCAPS_PRIMARYBUFFER 0x00000001
#define DSBCAPS_STATIC 0x00000002
#define DSBCAPS_LOCHARDWARE 0x00000004
#define DSBCAPS_LOCSOFTWARE 0x00000008
// Controls are chosen when the buffer is created. By DirectSound's rules, using one that was not
// asked for fails with DSERR_CONTROLUNAVAIL, so a buffer that needs volume and 3-D must carry both
// bits from the start.
#define DSBCAPS_CTRL3D 0x00000010
#define DSBCAPS_CTRLFREQUENCY 0x00000020
#define DSBCAPS_CTRLPAN 0x00000040
#define DSBCAPS_CTRLVOLUME 0x00000080
#define DSBCAPS_CTRLPOSITIONNOTIFY 0x00000100
#define DSBCAPS_CTRLFX 0x00000200
#define DSBCAPS_STICKYFOCUS 0x00004000
#define DSBCAPS_GLOBALFOCUS 0x00008000
#define DSBCAPS_GETCURRENTPOSITION2 0x00010000
#define DSBCAPS_MUTE3DATMAXDISTANCE 0x00020000
#define DSBCAPS_LOCDEFER 0x00040000

// Without this flag the buffer plays once and stops at its end; streaming into a ring needs it.
#define DSBPLAY_LOOPING 0x00000001

// Status values are bits that appear together. A looping buffer reports at least PLAYING | LOOPING
// = 5, so test with a bitwise and.
#define DSBSTATUS_PLAYING 0x00000001
#define DSBSTATUS_BUFFERLOST 0x00000002
#define DSBSTATUS_LOOPING 0x00000004
#define DSBSTATUS_LOCHARDWARE 0x00000008
#define DSBSTATUS_LOCSOFTWARE 0x00000010
#define DSBSTATUS_TERMINATED 0x00000020

// Makes Lock start at the write cursor and ignore dwOffset. ENTIREBUFFER likewise ignores dwBytes.
#define DSBLOCK_FROMWRITECURSOR 0x00000001
#define DSBLOCK_ENTIREBUFFER 0x00000002

// Zero is a request to return to the rate in the buffer's own format, not a frequency, and so lies
// outside the MIN to MAX range.
#define DSBFREQUENCY_ORIGINAL 0
#define DSBFREQUENCY_MIN 100
#define DSBFREQUENCY_MAX 100000
// Hundredths of a decibel taken off the opposite side: at -10000 the right channel is silent and
// the left is untouched. At the centre both play in full.
#define DSBPAN_LEFT -10000
#define DSBPAN_CENTER 0
#define DSBPAN_RIGHT 10000
// Volume can only attenuate, in hundredths of a decibel. -2000 is 20 dB down, a linear gain of
// 0.1, and 0 plays the samples unchanged.
#define DSBVOLUME_MIN -10000
#define DSBVOLUME_MAX 0
#define DSBSIZE_MIN 4
#define DSBSIZE_MAX 0x0FFFFFFF

// ---- 3-D ----
#define DS3D_IMMEDIATE 0x00000000
// Holds a 3-D change back until the listener's CommitDeferredSettings, so that several moves take
// effect at once instead of being recalculated one by one.
#define DS3D_DEFERRED 0x00000001

#define DS3DMODE_NORMAL 0x00000000
// The position is taken relative to the listener's head, so the sound moves along with the
// listener. DISABLE turns 3-D processing off and the sound plays at the centre.
#define DS3DMODE_HEADRELATIVE 0x00000001
#define DS3DMODE_DISABLE 0x00000002

#define DS3D_MINDISTANCEFACTOR 1.175494351e-38f
#define DS3D_MAXDISTANCEFACTOR 3.402823466e+38f
#define DS3D_DEFAULTDISTANCEFACTOR 1.0f
#define DS3D_MINROLLOFFFACTOR 0.0f
#define DS3D_MAXROLLOFFFACTOR 10.0f
#define DS3D_DEFAULTROLLOFFFACTOR 1.0f
#define DS3D_MINDOPPLERFACTOR 0.0f
#define DS3D_MAXDOPPLERFACTOR 10.0f
#define DS3D_DEFAULTDOPPLERFACTOR 1.0f
#define DS3D_DEFAULTMINDISTANCE 1.0f
// Large enough that, by default, attenuation in effect never reaches its end point.
// DSBCAPS_MUTE3DATMAXDISTANCE is of use only with a smaller maximum.
#define DS3D_DEFAULTMAXDISTANCE 1000000000.0f
#define DS3D_MINCONEANGLE 0
#define DS3D_MAXCONEANGLE 360
// A full circle puts every direction inside the cone, so orientation and outside volume have no
// effect until the angles are narrowed.
#define DS3D_DEFAULTCONEANGLE 360
#define DS3D_DEFAULTCONEOUTSIDEVOLUME DSBVOLUME_MAX

// Set dwSize before use. A primary buffer takes dwBufferBytes 0 and a null lpwfxFormat, since its
// format is set later through SetFormat; a secondary buffer needs both.
struct DSBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    LPWAVEFORMATEX lpwfxFormat;
    // Matters only with DSBCAPS_CTRL3D; leave it as DS3DALG_DEFAULT otherwise.
    GUID guid3DAlgorithm;
};
typedef DSBUFFERDESC* LPDSBUFFERDESC;
typedef const DSBUFFERDESC* LPCDSBUFFERDESC;

// Fill in dwSize before GetCaps, which uses it to recognise the record. The same goes for
// DS3DBUFFER and DS3DLISTENER.
struct DSBCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwUnlockTransferRate;
    DWORD dwPlayCpuOverhead;
};
typedef DSBCAPS* LPDSBCAPS;

struct DS3DBUFFER {
    DWORD dwSize;
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    // Full cone angles in degrees, not half angles. The inside angle must not exceed the outside
    // one; between the two, the volume fades towards lConeOutsideVolume.
    DWORD dwInsideConeAngle;
    DWORD dwOutsideConeAngle;
    D3DVECTOR vConeOrientation;
    LONG lConeOutsideVolume;
    // Closer than this the sound gets no louder. Beyond it, each doubling of the distance halves
    // the level at a rolloff factor of 1, until flMaxDistance, where the fading stops.
    float flMinDistance;
    float flMaxDistance;
    DWORD dwMode;
};
typedef DS3DBUFFER* LPDS3DBUFFER;
typedef const DS3DBUFFER* LPCDS3DBUFFER;

struct DS3DLISTENER {
    DWORD dwSize;
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    // Front and top should be at right angles and must not be parallel, or the listener's
    // right-hand side cannot be worked out.
    D3DVECTOR vOrientFront;
    D3DVECTOR vOrientTop;
    // Metres per world unit. With units of one centimetre it is 0.01; it scales velocities for the
    // Doppler effect.
    float flDistanceFactor;
    float flRolloffFactor;
    float flDopplerFactor;
};
typedef DS3DLISTENER* LPDS3DLISTENER;
typedef const DS3DLISTENER* LPCDS3DLISTENER;

extern const GUID IID_IDirectSound;
extern const GUID IID_IDirectSoundBuffer;
// Asked for through QueryInterface on a secondary buffer created with DSBCAPS_CTRL3D. The listener
// interface comes from a primary buffer with that same flag.
extern const GUID IID_IDirectSound3DBuffer;
extern const GUID IID_IDirectSound3DListener;
extern const GUID DS3DALG_DEFAULT;
extern const GUID DS3DALG_NO_VIRTUALIZATION;
extern const GUID DS3DALG_HRTF_FULL;
extern const GUID DS3DALG_HRTF_LIGHT;

struct IDirectSoundBuffer : IUnknown {
    virtual HRESULT GetCaps(LPDSBCAPS pDSBufferCaps) = 0;
    // Bytes from the play cursor up to the write cursor are already committed to output. New data
    // belongs at or after the write cursor, and both offsets wrap to 0 at the buffer's end. Either
    // pointer may be null.
    virtual HRESULT GetCurrentPosition(LPDWORD pdwCurrentPlayCursor, LPDWORD pdwCurrentWriteCursor) = 0;
    // With a null pwfxFormat only the needed size is written, so a caller can allocate room first.
    virtual HRESULT GetFormat(LPWAVEFORMATEX pwfxFormat, DWORD dwSizeAllocated, LPDWORD pdwSizeWritten) = 0;
    virtual HRESULT GetVolume(LPLONG plVolume) = 0;
    virtual HRESULT GetPan(LPLONG plPan) = 0;
    virtual HRESULT GetFrequency(LPDWORD pdwFrequency) = 0;
    virtual HRESULT GetStatus(LPDWORD pdwStatus) = 0;
    // A range that passes the end of the buffer comes back in two parts. In a 1000-byte buffer,
    // offset 900 with 300 bytes gives 100 bytes at 900 and 200 at the start. Without a wrap the
    // second pointer is null, and both parts must be handled.
    virtual HRESULT Lock(DWORD dwOffset, DWORD dwBytes, LPVOID* ppvAudioPtr1, LPDWORD pdwAudioBytes1,
                         LPVOID* ppvAudioPtr2, LPDWORD pdwAudioBytes2, DWORD dwFlags) = 0;
    virtual HRESULT Play(DWORD dwReserved1, DWORD dwPriority, DWORD dwFlags) = 0;
    virtual HRESULT SetCurrentPosition(DWORD dwNewPosition) = 0;
    virtual HRESULT SetFormat(LPCWAVEFORMATEX pcfxFormat) = 0;
    virtual HRESULT SetVolume(LONG lVolume) = 0;
    virtual HRESULT SetPan(LONG lPan) = 0;
    virtual HRESULT SetFrequency(DWORD dwFrequency) = 0;
    virtual HRESULT Stop() = 0;
    // Takes the same two pointers that Lock returned, with the byte counts really written, which
    // may be smaller.
    virtual HRESULT Unlock(LPVOID pvAudioPtr1, DWORD dwAudioBytes1, LPVOID pvAudioPtr2, DWORD dwAudioBytes2) = 0;
    virtual HRESULT Restore() = 0;
};
typedef IDirectSoundBuffer* LPDIRECTSOUNDBUFFER;

struct IDirectSound3DBuffer : IUnknown {
    virtual HRESULT GetAllParameters(LPDS3DBUFFER pDs3dBuffer) = 0;
    virtual HRESULT GetPosition(LPD3DVECTOR pvPosition) = 0;
    virtual HRESULT GetMinDistance(float* pflMinDistance) = 0;
    virtual HRESULT GetMaxDistance(float* pflMaxDistance) = 0;
    virtual HRESULT GetMode(LPDWORD pdwMode) = 0;
    virtual HRESULT SetAllParameters(LPCDS3DBUFFER pcDs3dBuffer, DWORD dwApply) = 0;
    virtual HRESULT SetConeAngles(DWORD dwInsideConeAngle, DWORD dwOutsideConeAngle, DWORD dwApply) = 0;
    virtual HRESULT SetConeOrientation(float x, float y, float z, DWORD dwApply) = 0;
    virtual HRESULT SetConeOutsideVolume(LONG lConeOutsideVolume, DWORD dwApply) = 0;
    virtual HRESULT SetMaxDistance(float flMaxDistance, DWORD dwApply) = 0;
    virtual HRESULT SetMinDistance(float flMinDistance, DWORD dwApply) = 0;
    virtual HRESULT SetMode(DWORD dwMode, DWORD dwApply) = 0;
    virtual HRESULT SetPosition(float x, float y, float z, DWORD dwApply) = 0;
    virtual HRESULT SetVelocity(float x, float y, float z, DWORD dwApply) = 0;
};
typedef IDirectSound3DBuffer* LPDIRECTSOUND3DBUFFER;

struct IDirectSound3DListener : IUnknown {
    virtual HRESULT GetAllParameters(LPDS3DLISTENER pListener) = 0;
    virtual HRESULT SetAllParameters(LPCDS3DLISTENER pcListener, DWORD dwApply) = 0;
    virtual HRESULT SetDistanceFactor(float flDistanceFactor, DWORD dwApply) = 0;
    virtual HRESULT SetDopplerFactor(float flDopplerFactor, DWORD dwApply) = 0;
    virtual HRESULT SetOrientation(float xFront, float yFront, float zFront, float xTop, float yTop, float zTop,
                                   DWORD dwApply) = 0;
    virtual HRESULT SetPosition(float x, float y, float z, DWORD dwApply) = 0;
    virtual HRESULT SetRolloffFactor(float flRolloffFactor, DWORD dwApply) = 0;
    virtual HRESULT SetVelocity(float x, float y, float z, DWORD dwApply) = 0;
    // Applies the changes made with DS3D_DEFERRED on the listener and on the 3-D buffers. If it is
    // not called, they stay pending.
    virtual HRESULT CommitDeferredSettings() = 0;
};
typedef IDirectSound3DListener* LPDIRECTSOUND3DLISTENER;

struct IDirectSound : IUnknown {
    // The new buffer belongs to the caller, who must Release it. pUnkOuter must be null.
    virtual HRESULT CreateSoundBuffer(LPCDSBUFFERDESC pcDSBufferDesc, LPDIRECTSOUNDBUFFER* ppDSBuffer,
                                      LPUNKNOWN pUnkOuter) = 0;
    // The duplicate shares the original's sample memory but has its own cursor and settings, so
    // one sound can overlap itself. Writing to either changes both.
    virtual HRESULT DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER pDSBufferOriginal,
                                         LPDIRECTSOUNDBUFFER* ppDSBufferDuplicate) = 0;
    // At least DSSCL_PRIORITY is needed before the primary buffer's SetFormat, which otherwise
    // fails with DSERR_PRIOLEVELNEEDED.
    virtual HRESULT SetCooperativeLevel(HWND hwnd, DWORD dwLevel) = 0;
};
typedef IDirectSound* LPDIRECTSOUND;

// Opens the default audio device (pcGuidDevice must be null). Fails with
// DSERR_NODRIVER when there is no audio device; the game then runs silent.
HRESULT DirectSoundCreate(const GUID* pcGuidDevice, LPDIRECTSOUND* ppDS, LPUNKNOWN pUnkOuter);

// ---- test and tool seams ----
// Offline mode: DirectSoundCreate opens no device and the mixer moves only
// through VrnDirectSoundRender, so cursors and output are exactly known.
void VrnDirectSoundSetOffline(bool bOffline);
// Mixes dwFrames frames of 16-bit stereo at the device rate into pOut and
// advances every playing buffer. Only for an offline object.
HRESULT VrnDirectSoundRender(LPDIRECTSOUND pDS, SHORT* pOut, DWORD dwFrames);
// The device rate in frames per second (44,100 offline).
DWORD VrnDirectSoundDeviceRate(LPDIRECTSOUND pDS);
// Marks every secondary buffer of the object as lost, as a device change
// would; Restore brings a buffer back (its contents must be written again).
void VrnDirectSoundLoseBuffers(LPDIRECTSOUND pDS);
// The linear gain of a volume in hundredths of a decibel (0 at -10000).
float VrnVolumeToGain(LONG lVolume);
