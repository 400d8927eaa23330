// The one captured picture of the screen: a texture at a size the device
// accepts, a system-memory copy, and a backup in ordinary memory that
// survives device resets.
#pragma once

#include <vector>

#include "d3d8.h"

struct SCapture {
    IDirect3DTexture8* m_pTexture;
    IDirect3DSurface8* m_pSurface;
    WORD m_wWidth, m_wHeight;  // 0 while there is no capture
    bool m_bRenderTarget;
    std::vector<BYTE> m_Backup;
    D3DFORMAT m_BackupFormat;
};
extern SCapture g_Capture;
extern IDirect3DSurface8* g_psurfCaptureImg;

bool CaptureInit();
bool CaptureCreate(bool bSkipRestore);
void CaptureScreen(bool bGrey);
void DrawCapture(DWORD dwDiffuse);
void AllocCaptureBackup();
void FreeCaptureBackup();
void SaveCaptureBackup();
void CaptureBackup_Resume();
void CaptureReleaseSurfaces();
void CaptureRelease();
