// Movie playback: a movie file decoded by a multimedia stream into a
// surface, copied each frame into a texture and drawn as a full-width band
// over the middle two thirds of the screen; PlayMovie runs one modally.
#pragma once

#include "amstream.h"
#include "d3d8.h"

class DShowStream {
public:
    DShowStream();
    ~DShowStream();

    HRESULT Open(LPCSTR pszPath, bool bSound);
    void Close();
    HRESULT Run();
    HRESULT Pause();
    bool IsFinished();
    void Update();
    void CopyFrame();
    HRESULT CreateTexture();
    void ReleaseTexture();

    IAMMultiMediaStream* m_pMMStream;
    IMediaStream* m_pPrimaryVidStream;
    IDirectDrawMediaStream* m_pDDStream;
    IDirectDrawStreamSample* m_pSample;
    IDirectDrawSurface* m_pSurface;
    STREAM_TIME m_StreamTimePerFrame;
    int m_nWidth;
    int m_nHeight;
    int m_nTexWidth;
    int m_nTexHeight;
    IDirect3DTexture8* m_pTexture;
    D3DFORMAT m_TextureFormat;
    int m_nFrameDepth;
};

extern DShowStream g_DShowStream;

constexpr BYTE MOVIE_STATE_SLEEP = 0;
constexpr BYTE MOVIE_STATE_PLAY = 1;
constexpr BYTE MOVIE_STATE_END = 2;
extern BYTE g_byMovieState;
extern int g_nMovieWidth;
extern int g_nMovieHeight;

// 1 when the player skipped the movie, 0 otherwise.
BYTE PlayMovie(LPCSTR pszFile, bool bSound, int nBgmNo, bool bFadeOut);
void OpenMovie(LPCSTR pszFile, bool bSound, int nBgmNo);
void MovieMain();
void MovieEnd();
// Device loss.
void ReleaseMovie();
void RebuildMovie();

// ---- pieces of the frame copy and the band, for the tests ----
// The smallest power of two not below n (n >= 1).
int MovieTextureSide(int n);
// Pixels of B, G, R and an unused byte to R5G6B5.
void ConvertMovieRowTo565(const BYTE* pSrc, WORD* pDst, int nWidth);
// The band's top and bottom on a back buffer of height H.
void GetMovieBand(int nScreenHeight, float* pfTop, float* pfBottom);
