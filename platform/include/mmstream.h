// Multimedia streams: the state of a stream object, its media streams and
// the samples that are updated from them.
#pragma once

#include "win_types.h"

typedef LONGLONG STREAM_TIME;  // 100 ns units
typedef GUID MSPID;
typedef const MSPID& REFMSPID;
typedef void(CALLBACK* PAPCFUNC)(DWORD_PTR dwParam);

enum STREAM_TYPE { STREAMTYPE_READ = 0, STREAMTYPE_WRITE = 1, STREAMTYPE_TRANSFORM = 2 };
enum STREAM_STATE { STREAMSTATE_STOP = 0, STREAMSTATE_RUN = 1 };

#define MS_S_PENDING (static_cast<HRESULT>(0x00040001))
#define MS_S_NOUPDATE (static_cast<HRESULT>(0x00040002))
#define MS_S_ENDOFSTREAM (static_cast<HRESULT>(0x00040003))
#define MS_E_SAMPLEALLOC (static_cast<HRESULT>(0x80040401u))
#define MS_E_PURPOSEID (static_cast<HRESULT>(0x80040402u))
#define MS_E_NOSTREAM (static_cast<HRESULT>(0x80040403u))
#define MS_E_NOSEEKING (static_cast<HRESULT>(0x80040404u))
#define MS_E_INCOMPATIBLE (static_cast<HRESULT>(0x80040405u))
#define MS_E_BUSY (static_cast<HRESULT>(0x80040406u))
#define MS_E_NOTINIT (static_cast<HRESULT>(0x80040407u))
#define MS_E_SOURCEALREADYDEFINED (static_cast<HRESULT>(0x80040408u))
#define MS_E_INVALIDSTREAMTYPE (static_cast<HRESULT>(0x80040409u))
#define MS_E_NOTRUNNING (static_cast<HRESULT>(0x8004040Au))

#define COMPSTAT_NOUPDATEOK 0x00000001
#define COMPSTAT_WAIT 0x00000002
#define COMPSTAT_ABORT 0x00000004

#ifndef INFINITE
#define INFINITE 0xFFFFFFFFu
#endif

extern const MSPID MSPID_PrimaryVideo;
extern const MSPID MSPID_PrimaryAudio;
extern const IID IID_IMediaStream;
extern const IID IID_IMultiMediaStream;

struct IMediaStream : IUnknown {
    virtual HRESULT GetInformation(MSPID* pPurposeId, STREAM_TYPE* pType) = 0;
};

struct IStreamSample : IUnknown {
    // Without flags the update is synchronous: it returns once the next
    // frame is in the sample and due on the stream's clock.
    // MS_S_ENDOFSTREAM when no frame is left; a failure when decoding failed.
    virtual HRESULT Update(DWORD dwFlags, HANDLE hEvent, PAPCFUNC pfnAPC, DWORD_PTR dwAPCData) = 0;
    virtual HRESULT CompletionStatus(DWORD dwFlags, DWORD dwMilliseconds) = 0;
};

struct IMultiMediaStream : IUnknown {
    virtual HRESULT GetState(STREAM_STATE* pCurrentState) = 0;
    virtual HRESULT SetState(STREAM_STATE NewState) = 0;
    // Time since the stream started running.
    virtual HRESULT GetTime(STREAM_TIME* pCurrentTime) = 0;
    virtual HRESULT GetMediaStream(REFMSPID idPurpose, IMediaStream** ppMediaStream) = 0;
};
