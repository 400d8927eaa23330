// The round minimap in the upper right corner of the field screen, its open
// and close animation, the turn overlay and the map-picture window.
#pragma once

#include "core/archive.h"
#include "d3d8.h"
#include "d3dx8math.h"
#include "render/sprite.h"
#include "win_types.h"

constexpr DWORD MINIMAP_FRAME_ENTRY = 0x200014;
constexpr DWORD MINIMAP_PICTURE_BYTES = 1024 * 1024 * 2;
constexpr int MINIMAP_WORK_TEXTURE = 17;
constexpr float MINIMAP_CENTRE_X = 560.0f;
constexpr float MINIMAP_CENTRE_Y = 80.0f;
constexpr float MINIMAP_ZOOM_FULL = 800.0f;

enum EMiniMapState : int {
    MINIMAP_CLOSED = 0,
    MINIMAP_OPEN = 1,
    MINIMAP_OPENING = 2,
    MINIMAP_CLOSING = 3,
};
constexpr int MINIMAP_FLAG_PICTURE = 0x2;

// Where a marker lands and how strongly it shows.
struct SMiniMapMarker {
    float x, y;     // screen point (virtual)
    bool bVisible;  // inside the minimap's box
    BYTE byAlpha;
};

class CMiniMap {
public:
    bool CreateTexture();
    bool Rebuild();
    void Release();
    void Open(float fZoom);
    void Close();
    void StartTurnDisplay();
    void UpdateZoom(float fDelta);
    // The minimap, turn overlay, status strip and icon dial of a full frame.
    void Draw();
    void DrawObjectMarkers(float fAngle);
    void DrawMarkers(const D3DXVECTOR3& p, float fAngle, int nSprite, int nPhase);

    // Step 1 of the draw: the quad's half size g and colour c by state; an
    // opening or closing that has run its course settles here.
    void TakeSizeAndColor(float* pfSize, DWORD* pdwColor);
    // The 64-pixel cell of the picture around (x, z) and the leader's pixel
    // in the copied window.
    void PictureCell(float x, float z, int* pnCellX, int* pnCellY, float* pfU, float* pfV) const;
    // Copies the window of the picture into the work texture when the cell
    // changed; false when the picture cannot be had.
    bool RefreshWindow(int nCellX, int nCellY);
    // Turn-overlay colours for this frame (alpha 0: nothing to draw).
    void TurnOverlayColors(DWORD* pdwDiffuse, DWORD* pdwAdded);
    SMiniMapMarker PlaceMarker(const D3DXVECTOR3& p, const D3DXVECTOR3& leader, float fAngle, int nPhase,
                               DWORD dwGameMs) const;

    CSprite m_Sprites[16];
    IDirect3DTexture8* m_pFrameTexture = nullptr;
    int m_nMapFlags = 1;
    float m_fMapAngle = 0;
    float m_fZoom = 0;
    int m_nState = MINIMAP_CLOSED;
    float m_fFacing = 0;
    int m_nCellX = -1;
    int m_nCellY = -1;
    float m_fScale = 1;
    float m_fOriginX = 0;
    float m_fOriginZ = 0;
    DWORD m_dwPictureEntry = ENTRY_NONE;
    BYTE m_bTurnDisplay = 0;
    float m_fTurnTimer = 500;
    CEntryCache m_PictureCache;

private:
    void DrawStatusStrip(DWORD dwColor);
    void DrawIconDial();
    D3DXVECTOR3 m_vLeader = {0, 0, 0};
};

extern CMiniMap g_MiniMap;

// One bar of the status strip, in virtual pixels; none when its value is 0
// or its maximum is 0.
struct SStatusBar {
    bool bShown;
    float fLength;
};
SStatusBar HpBarLength(int nHp, int nMaxHp);
SStatusBar EpBarLength(WORD wEp, WORD wMaxEp);
// The CP bar (at most 100) and the bar of CP above 100.
SStatusBar CpBarLength(WORD wCp);
SStatusBar CpOverBarLength(WORD wCp);

// A quad on the 640 x 480 screen, corners in strip order (top left, top
// right, bottom left, bottom right), scaled to the back buffer.
void DrawVirtualQuad(const float pos[4][2], const float uv[4][2], DWORD dwDiffuse, DWORD dwSpecular);
// A square of half side r turned by the angle (degrees) about (x, y), with
// a texture rectangle; the menus' turning pictures use it too.
void DrawTurnedSquare(float x, float y, float r, float fAngle, float u0, float v0, float u1, float v1,
                      DWORD dwDiffuse, DWORD dwSpecular);
