// The place-name banner: a name line, a subtitle line and a band that
// slide and fade in, hold, and fade out when a map is entered.
#pragma once

#include "render/sprite.h"

constexpr int PLACE_NAME_SIZE = 64;
constexpr int PLACE_NAME_ARCHIVE = 0x24;

class CPlaceName {
public:
    CPlaceName();
    // False (nothing shown) when the name is too long, the row is not 0..2
    // or the picture does not load.
    bool Open(INT x, INT y, const char* pszName, int nRow, float fDelayMs);
    void Update(float fMs);
    void Draw();
    void Close();
    void Reset();
    void Release();
    bool Rebuild();

    CSprite m_Name;
    CSprite m_Sub;
    CSprite m_Band;
    IDirect3DTexture8* m_pTexture;
    char m_szName[PLACE_NAME_SIZE];
    BYTE m_byStage;  // 0 off, 1..7 running
    float m_fClock;
    INT m_nX, m_nY;
};

extern CPlaceName g_PlaceName;
