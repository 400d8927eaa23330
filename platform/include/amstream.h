// The multimedia stream object that opens a movie file: its primary video
// stream decodes into DirectDraw surfaces, its primary audio stream plays
// through the default renderer (our DirectSound mixer). Built on FFmpeg;
// the container is recognised by content, whatever the file's extension.
#pragma once

#include "ddstream.h"
#include "dsound.h"
#include "mmstream.h"
#include "win_com.h"

#define AMMSF_ADDDEFAULTRENDERER 0x00000001
#define AMMSF_CREATEPEER 0x00000002
#define AMMSF_NOSTALL 0x00000004

extern const CLSID CLSID_AMMultiMediaStream;
extern const IID IID_IAMMultiMediaStream;

struct IAMMultiMediaStream : IMultiMediaStream {
    virtual HRESULT Initialize(STREAM_TYPE StreamType, DWORD dwFlags, IUnknown* pFilterGraph) = 0;
    // Primary video (no stream object, no flags) or primary audio with
    // AMMSF_ADDDEFAULTRENDERER; before OpenFile.
    virtual HRESULT AddMediaStream(IUnknown* pStreamObject, const MSPID* pPurposeId, DWORD dwFlags,
                                   IMediaStream** ppNewStream) = 0;
    virtual HRESULT OpenFile(LPCWSTR pszFileName, DWORD dwFlags) = 0;
};

// The multimedia stream object (what CoCreateInstance gives for
// CLSID_AMMultiMediaStream).
HRESULT VrnCreateMultiMediaStream(IAMMultiMediaStream** ppStream);

// Opens movie bytes held in memory instead of a file (tests, fuzzing, the
// benchmark); the bytes are copied.
HRESULT VrnMultiMediaStreamOpenMemory(IAMMultiMediaStream* pStream, const void* pData, size_t nSize);

// The DirectSound object the default audio renderer plays through (the
// game's; held with a reference). Null: movies play without sound.
void VrnMovieSetAudioDevice(LPDIRECTSOUND pDS);
