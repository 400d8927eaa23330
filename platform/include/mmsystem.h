// winmm: multimedia timers and the mmio RIFF file reader.
#pragma once

#include "win_base.h"

typedef UINT MMRESULT;
typedef DWORD FOURCC;

#define MMSYSERR_NOERROR 0
#define MMSYSERR_ERROR 1
#define MMSYSERR_INVALHANDLE 5
#define MMSYSERR_NOMEM 7
#define MMSYSERR_INVALPARAM 11
#define TIMERR_NOERROR 0
#define TIMERR_NOCANDO 97
#define TIMERR_STRUCT 129

// ---- multimedia timers ----
#define TIME_ONESHOT 0x0000
#define TIME_PERIODIC 0x0001
#define TIME_CALLBACK_FUNCTION 0x0000
#define TIME_CALLBACK_EVENT_SET 0x0010
#define TIME_CALLBACK_EVENT_PULSE 0x0020
#define TIME_KILL_SYNCHRONOUS 0x0100
// Not a winmm flag: the timer's callback runs on a thread of its own, so a
// slow callback (a battle load) never delays the other timers (the music
// refill). The thread ends when the timer is killed.
#define TIME_VRN_OWN_THREAD 0x00010000

typedef void(CALLBACK* LPTIMECALLBACK)(UINT uTimerID, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dw1, DWORD_PTR dw2);

// Every timer's callback runs on one timer thread, one at a time, as winmm
// does. Returns the timer's id, 0 on failure (delay outside 1..1,000,000 ms,
// no callback, or a callback kind other than a function).
MMRESULT timeSetEvent(UINT uDelay, UINT uResolution, LPTIMECALLBACK lpTimeProc, DWORD_PTR dwUser, UINT fuEvent);
// Removes the timer. When its callback is running on the timer thread, waits
// until it has returned (unless called from that callback).
MMRESULT timeKillEvent(UINT uTimerID);
MMRESULT timeBeginPeriod(UINT uPeriod);
MMRESULT timeEndPeriod(UINT uPeriod);

// Test seam: in manual mode the timer thread fires nothing; VrnTimerFireDue
// runs, on the calling thread, every callback whose time has come on the
// platform clock (timeGetTime, which the manual clock drives), as the timer
// thread would, and returns how many ran.
void VrnTimerSetManual(bool bManual);
int VrnTimerFireDue();
// Number of live timers (tests check that modules remove theirs).
int VrnTimerCount();

// ---- mmio ----
VRN_DECLARE_HANDLE(HMMIO);
typedef char* HPSTR;

#define mmioFOURCC(a, b, c, d) \
    (static_cast<FOURCC>(static_cast<BYTE>(a)) | (static_cast<FOURCC>(static_cast<BYTE>(b)) << 8) | \
     (static_cast<FOURCC>(static_cast<BYTE>(c)) << 16) | (static_cast<FOURCC>(static_cast<BYTE>(d)) << 24))
#define FOURCC_RIFF mmioFOURCC('R', 'I', 'F', 'F')
#define FOURCC_LIST mmioFOURCC('L', 'I', 'S', 'T')

#define MMIO_READ 0x00000000
#define MMIO_WRITE 0x00000001
#define MMIO_READWRITE 0x00000002
#define MMIO_DENYWRITE 0x00000020
#define MMIO_ALLOCBUF 0x00010000
#define MMIO_FINDCHUNK 0x0010
#define MMIO_FINDRIFF 0x0020
#define MMIO_FINDLIST 0x0040
#define MMIO_DIRTY 0x10000000

#define MMIOERR_BASE 256
#define MMIOERR_FILENOTFOUND (MMIOERR_BASE + 1)
#define MMIOERR_OUTOFMEMORY (MMIOERR_BASE + 2)
#define MMIOERR_CANNOTOPEN (MMIOERR_BASE + 3)
#define MMIOERR_CANNOTCLOSE (MMIOERR_BASE + 4)
#define MMIOERR_CANNOTREAD (MMIOERR_BASE + 5)
#define MMIOERR_CANNOTWRITE (MMIOERR_BASE + 6)
#define MMIOERR_CANNOTSEEK (MMIOERR_BASE + 7)
#define MMIOERR_CANNOTEXPAND (MMIOERR_BASE + 8)
#define MMIOERR_CHUNKNOTFOUND (MMIOERR_BASE + 9)
#define MMIOERR_UNBUFFERED (MMIOERR_BASE + 10)
#define MMIOERR_INVALIDFILE (MMIOERR_BASE + 16)

struct MMCKINFO {
    FOURCC ckid;
    DWORD cksize;
    FOURCC fccType;
    DWORD dwDataOffset;
    DWORD dwFlags;
};
typedef MMCKINFO* LPMMCKINFO;
struct MMIOINFO; // only a null pointer is accepted

// Read-only RIFF access. The path is a Windows path (backslashes, any case).
// Every chunk found by mmioDescend lies inside its parent and inside the
// file; a chunk whose size runs past either makes the file invalid.
HMMIO mmioOpenA(LPCSTR pszFileName, MMIOINFO* pmmioinfo, DWORD fdwOpen);
// The same over a copy of bytes in memory (fuzzing and tests).
HMMIO VrnMmioOpenMemory(const void* pData, DWORD dwSize);
MMRESULT mmioClose(HMMIO hmmio, UINT fuClose);
// Bytes read (0 at the end of the file), -1 on error.
LONG mmioRead(HMMIO hmmio, HPSTR pch, LONG cch);
// The new offset from the file's start, -1 on error or outside the file.
LONG mmioSeek(HMMIO hmmio, LONG lOffset, int iOrigin);
MMRESULT mmioDescend(HMMIO hmmio, LPMMCKINFO pmmcki, const MMCKINFO* pmmckiParent, UINT fuDescend);
MMRESULT mmioAscend(HMMIO hmmio, LPMMCKINFO pmmcki, UINT fuAscend);
