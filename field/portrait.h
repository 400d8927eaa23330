// Character portraits: up to ten large 2-D pictures over the field frame,
// in a display order whose front entry is drawn last (on top).
#pragma once

#include "render/sprite.h"

constexpr int PORTRAIT_COUNT = 10;
constexpr int PORTRAIT_NAME_SIZE = 32;

class CPortrait : public CSprite {
public:
    CPortrait();
    // False when the name does not fit or the texture does not load (the
    // portrait then stays set up without its picture).
    bool Create(int nSlot, SHORT nLeft, SHORT nTop, SHORT nRight, SHORT nBottom, SHORT x, SHORT y, WORD wPicWidth,
                WORD wPicHeight, float u0, float v0, float u1, float v1, DWORD dwColor, INT nSource, INT nFormat,
                const char* pszName);
    bool Rebuild();
    // Every member back to its constructed state; the texture reference is
    // dropped first.
    void Reset();

    IDirect3DTexture8* m_pTexture;
    char m_szName[PORTRAIT_NAME_SIZE];
    BYTE m_byId;
    BYTE m_byLayer;   // 0 DrawPortraits, 1 DrawPortraitsFront
    INT m_nSource;    // -1 a loose file below the data folder, else the archive
    INT m_nFormat;    // raw archive pictures: 25 A1R5G5B5, 26 A4R4G4B4
    WORD m_wPicWidth;
    WORD m_wPicHeight;
};

extern CPortrait g_Portraits[PORTRAIT_COUNT];
extern CPortrait* g_pPortraitOrder[PORTRAIT_COUNT];

bool OpenPortrait(int nSlot, SHORT nLeft, SHORT nTop, SHORT nRight, SHORT nBottom, SHORT x, SHORT y, WORD wPicWidth,
                  WORD wPicHeight, float u0, float v0, float u1, float v1, DWORD dwColor, INT nSource, INT nFormat,
                  const char* pszName);
void ClosePortrait(int nId);
void MovePortrait(int nId, int nKind, INT a, INT b, INT nMs);
bool IsPortraitMoving(int nId, BYTE byWhich);
CPortrait* FindPortrait(int nId, int* pnOrder);
void UpdatePortraits(float fMs);
void DrawPortraits();
void DrawPortraitsFront();
void ReleasePortraitTextures();
void RebuildPortraits();
void ResetPortraits();
