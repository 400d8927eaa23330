// The base of every window, menu, dialog and message box: a rectangle on the
// 640 x 480 virtual screen with a nine-part frame, a 16-bit text surface
// shown through 256 x 256 tiles, item lines with a cursor, a scroll bar, an
// opening and closing fade and pointer hit tests.
//
// Windows are long-lived (mostly static) objects. Their constructors touch no
// other global object: the font metrics come from fixed tables, and the font
// itself is selected only when text is drawn, so a static window may be built
// before the font is loaded. Device objects are made on first drawing.
#pragma once

#include <vector>

#include "d3d8.h"
#include "ui/draw_object.h"
#include "win_types.h"

class CWindow;

// ---- state bits ----
// Set by some screens to mark a window as set up; nothing here tests it
// beyond "state not 0".
constexpr WORD WINDOW_READY = 0x0001;
constexpr WORD WINDOW_OPENING = 0x0002;
constexpr WORD WINDOW_OPEN = 0x0004;
constexpr WORD WINDOW_CLOSING = 0x0008;
constexpr WORD WINDOW_CLOSED = 0x0010;
constexpr WORD WINDOW_HSCROLL = 0x0020;
constexpr WORD WINDOW_GLIDE = 0x0040;
constexpr WORD WINDOW_DIMMED = 0x0080;
constexpr WORD WINDOW_DIRTY = 0x0100;
constexpr WORD WINDOW_ZOOM = 0x0200;
constexpr WORD WINDOW_CURSOR_HIDDEN = 0x0400;
constexpr WORD WINDOW_REFADE = 0x0800;
constexpr WORD WINDOW_MARKER = 0x1000;
constexpr WORD WINDOW_NEVER_GREY = 0x2000;
constexpr WORD WINDOW_ACTIVE = 0x8000;

constexpr int WINDOW_MAX_ITEMS = 1800;
constexpr int WINDOW_ITEM_LINES = 128;
constexpr int WINDOW_ITEM_LINE_SIZE = 80;
constexpr int WINDOW_TEXT_LIMIT = 1024;
constexpr int WINDOW_TILE_SIZE = 256;
// Text colour of the rows of disabled items.
constexpr int WINDOW_DISABLED_COLOR = 6;
constexpr DWORD WINDOW_DIM_COLOR = 0xFF888888;
// Pointer glide length in ms.
constexpr DWORD WINDOW_GLIDE_MS = 180;

// Window pictures (work textures loaded at start-up).
constexpr int WINDOW_PICTURE_FRAME = 0;
constexpr int WINDOW_PICTURE_ICONS = 8;
// The status strip and the party's 32 x 32 portrait cells.
constexpr int WINDOW_PICTURE_STATUS = 9;

// Bit of the game state's second flag word: the window tiles are mirrored.
constexpr DWORD GAME_FLAG2_MIRROR = 0x10000;
// Bit of the game state's first flag word: a modal menu runs.
constexpr DWORD GAME_FLAG_MENU = 0x20;

// (tab index, selected index, window) -> result, as the menus call them.
typedef int (*PFN_WINDOW_SELECT)(int nTab, int nIndex, CWindow* pWindow);
// Draws what lies behind a modal screen.
typedef void (*PFN_WINDOW_BACKDROP)(CWindow* pWindow);

// A window's place and contents as a screen fills it in.
struct SWindowLayout {
    int x;
    int y;
    int nRows;
    int nColumns;
    int nItemCount;
    int nCursor;
    int nTop;
    int nUserValue;
    const char* const* ppItems;  // char** converts as well
    DWORD* pdwEnables;  // null: every item enabled
};

// One window vertex: pre-transformed position, diffuse, one texture pair.
struct SWindowVertex {
    float x, y, z, rhw;
    DWORD diffuse;
    float u, v;
};
static_assert(sizeof(SWindowVertex) == 28);
constexpr DWORD FVF_WINDOW_VERTEX = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

class CWindow : public CDrawObject {
public:
    CWindow();
    ~CWindow() override;

    // ---- slots 0-6 ----
    void Reset() override;
    void Render() override;
    void Update() override;
    void Animate() override;
    bool Create() override;
    void Release() override;

    // ---- slots 7-23 ----
    virtual int SetGeometry(int x, int y, int nColumns, int nRows);
    virtual void Draw();
    virtual void DrawFrame(float x, float y, int nWidth, int nHeight, int nSkin);
    virtual void DrawTitleFrame(float x, float y, int nUnused, int nRows, int nStyle);
    virtual void Blit(float x, float y);
    virtual void Close();
    virtual void Hide();
    virtual void DrawBackground();
    virtual void DrawTitleBackground();
    virtual void DrawContents();
    virtual void DrawScrollBar();
    // Point in back-buffer pixels.
    virtual bool HitTest(POINT pt);
    // Virtual-screen point at the right end of the cursor row.
    virtual void GetCursorPoint(POINT* pPoint);
    virtual void CreateImage();
    virtual void Open(bool bPlaceCursor, bool bWarp, bool bUnlessOpening);
    virtual void Deactivate();
    virtual void Activate();

    // ---- set-up ----
    void Init();
    void SetFontSize(int nSize);
    int SetLayout(const SWindowLayout* pLayout);
    void GetLayout(SWindowLayout* pLayout) const;
    void ClampScroll();
    void ResetAlpha() { m_fFadeLevel = 0.0f; }
    void CloseWithRate(float fRate);
    // Frame style 4 reserves two header rows for tabs. Defined with the
    // list controls.
    void SetFrameStyle(int nStyle);
    // Places, lists and opens the window with the given frame style and
    // option byte. Defined with the list controls.
    void OpenFramed(int x, int y, int nColumns, int nRows, int nStyle, BYTE byOption);

    // ---- the text surface ----
    WORD* LockSurface();
    void UnlockSurface();
    void ClearSurface();
    void PutRowText(int nColumn, int nRow, const char* pszText, int nColor);
    // The item rows from column 0 while the picture is dirty; with
    // bGreyDisabled, items whose enable word is 0 take the disabled colour.
    void DrawItemRows(bool bGreyDisabled);
    void PutText(int x, int y, const char* pszText, int nColor, int nFontOption);
    // Returns the number of lines written.
    int PutTextCodes(int x, int y, const char* pszText, int nColor, int nFontOption, bool bMapIcons);
    void SetText(const char* pszText);
    void ClearText();
    // Icon n of the icon sheet into the surface at the point.
    void DrawIconWork(POINT pt, int nIcon);
    // The 16 x 16 cell at (nSheetX, nSheetY) of a 256-pixel-wide 16-bit sheet,
    // alpha-blended by the sheet's alpha when asked.
    void DrawIconWork(const WORD* pSheet, int nSheetX, int nSheetY, POINT pt, bool bBlend);
    // A rectangle of such a sheet (inside its 256 x 256 pixels), clipped to
    // the surface.
    void DrawSheetRect(const WORD* pSheet, int nSheetX, int nSheetY, int nWidth, int nHeight, POINT pt,
                       bool bBlend);
    void DrawIcon(int x, int y, int nIcon);
    void DrawSheetIcon(const WORD* pSheet, int x, int y, int nIcon, bool bBlend);
    bool CreateTiles();

    // ---- placement and the pointer ----
    void ClampToScreen();
    void Center(bool bHorizontal, bool bVertical);
    void MovePointerTo(int x, int y);
    void Suspend();
    void DrawWaitCursor(float x = -1.0f, float y = -1.0f);
    // Back-buffer pixels.
    void DrawCursorBox(float x0, float y0, float x1, float y1);

    // ---- modal waits ----
    static void WaitWindowClose(CWindow* pWindow);
    static void WaitScreenFade(CWindow* pWindow);

    WORD GetState() const { return m_wState; }
    bool IsOpen() const { return (m_wState & WINDOW_OPEN) != 0; }

    // ---- fields ----
    PFN_WINDOW_SELECT m_pfnSelect;
    PFN_WINDOW_SELECT m_pfnTab;
    PFN_WINDOW_BACKDROP m_pfnBackdrop;
    BYTE m_bShadow;
    BYTE m_bTallLines;
    int m_nRowHeights[WINDOW_MAX_ITEMS];
    int m_nRowHeight;
    int m_nGlyphHeight;
    int m_nCellWidth;
    int m_nBobPhase;
    float m_fZoomRect[4];  // left, top, right, bottom
    float m_fFadeFraction;
    BYTE m_btItemStr[WINDOW_ITEM_LINES][WINDOW_ITEM_LINE_SIZE];
    const char* m_pItemPtr[WINDOW_MAX_ITEMS];
    int* m_pnItemData;
    int m_nDecided;
    int m_nCursor;
    int m_nPrevCursor;
    int m_nHoverTab;
    int m_nPrevHoverTab;
    float m_fFadeLevel;
    float m_fFadeRate;
    DWORD* m_pdwEnables;
    int m_nPrevTab;
    int m_nTab;
    int m_nTabCount;
    int m_nTabDecides;
    int m_nFrameStyle;
    WORD m_wState;
    int m_nPointerX;
    int m_nPointerY;
    int m_nPrevPointerX;
    int m_nPrevPointerY;
    float m_fX;
    float m_fY;
    int m_nRows;
    int m_nTop;
    int m_nPrevTop;
    int m_nColumns;
    int m_nItemCount;
    int m_nUserValue;
    const char* const* m_ppItems;
    int m_nHeight;
    int m_nWidth;
    WORD* m_pLockedBits;
    int m_nPitch;  // 16-bit pixels
    int m_nTileCount;
    std::vector<IDirect3DTexture8*> m_Tiles;
    IDirect3DSurface8* m_pImage;
    int m_nHeader;
    DWORD m_dwGlideStart;
    int m_nGlideStartX;
    int m_nGlideStartY;
    int m_nGlideTargetX;
    int m_nGlideTargetY;
    DWORD m_dwColor;
    int m_nOuterWidth;
    int m_nOuterHeight;
    int m_nFontSize;
    int m_nEffectElapsed;
    DWORD m_dwEffectStart;
    int m_nEffectCode;
    BYTE m_bEffectRunning;
    BYTE m_bOpenFlag;
    int m_nDragStartX;
    int m_nDragStartY;
    int m_nDragStartTop;
    BYTE m_bDragging;
    BYTE m_bDecideSound;

protected:
    // Quads of the window: virtual-screen corners, zoomed when asked, scaled
    // to the back buffer and drawn.
    void DrawQuad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, DWORD dwColor,
                  bool bZoom);
    // The zoom of a virtual-screen coordinate against the frame's extent.
    float ZoomX(float v, float fLeft, float fRight, float e) const;
    float ZoomY(float v, float fTop, float fBottom, float e) const;
    float ZoomAmount(bool bZoom) const;
};

// Set while a window glides the pointer; cleared at each drawing pass.
extern BYTE g_bPointerMoving;

// The window textures (window pictures 0..9, the work textures they were
// loaded into) and the 16-bit pixels of the icon sheet (window picture 8).
IDirect3DTexture8* GetWindowTexture(int nPicture);
const WORD* GetIconSheet();
// Tests: another icon sheet (null returns to the loaded one).
void SetIconSheet(const WORD* pSheet);

// The game state's flag words and input lock-out time, owned by the
// scenario engine, which hands their addresses in at start-up. Until then
// (and for any null) the windows use words of their own.
void SetWindowGameState(DWORD* pdwFlagsA, DWORD* pdwFlagsB, DWORD* pdwInputLock);
DWORD& WindowGameFlagsA();
DWORD& WindowGameFlagsB();
DWORD& WindowInputLock();

// Windows lay out on a 640 x 480 virtual screen; the pointer and the
// drawing are in back-buffer pixels.
void BackBufferToVirtual(int x, int y, int* px, int* py);
void VirtualToBackBuffer(int x, int y, int* px, int* py);

// The default backdrop: clears only the depth buffer.
void ClearDepthBackdrop(CWindow* pWindow);
