// The device screen's drawing: the backdrop and the device picture with
// its slot discs and the glowing lines through the cursor's slot, the
// slot-and-arts panel sliding in beside it, the quartz list and the line
// totals.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "core/debug_log.h"
#include "core/frame_timer.h"
#include "core/main_window.h"
#include "core/math_util.h"
#include "core/work_memory.h"
#include "menu/gearcore.h"
#include "render/blend_mode.h"
#include "render/device_manager.h"
#include "render/device_resources.h"
#include "render/font.h"
#include "render/picture_loader.h"
#include "render/sprite.h"
#include "render/texture_cache.h"
#include "script/game_state.h"
#include "script/item_use.h"
#include "ui/menu_globals.h"
#include "ui/window_manager.h"

namespace {

// Positions and sizes here are in the 640 x 480 virtual screen. Code that draws in back buffer
// pixels, such as the cursor boxes, has to scale them first.
constexpr float kPanelX = 160.0f;
constexpr float kArtsY = 48.0f;
constexpr float kSlotsY = 224.0f;
constexpr float kPictureX = 160.0f;
constexpr float kPictureSize = 512.0f;
constexpr int kDiscTexture = 32;
constexpr float kDiscRadius = 13.0f;
constexpr float kBandWidth = 154.0f;
constexpr DWORD kPanelTint = 0xFF101830;
constexpr int kTitleColor = 10;
constexpr int kDisabledColor = 6;
constexpr int kNewArtColor = 13;
constexpr int kUnopenedIcon = 40;
// Added to a slot level or quartz mark to get its cell in the sheet, so a mark of 2 draws icon
// 130.
constexpr int kSheetIconBase = 128;
// The window picture whose cells hold the level and mark icons.
constexpr int kSheetPicture = 1;

// Replaces the colour's own alpha instead of multiplying it. dwAlpha is expected in 0..255: 0x80
// with 0xFF101830 gives 0x80101830.
DWORD WithAlpha(DWORD dwColor, DWORD dwAlpha) { return (dwAlpha << 24) | (dwColor & 0xFFFFFF); }

// The line colour blended 70 per cent toward the panel's tint.
DWORD BandColor(int nLine, DWORD dwAlpha)
{
    // The alpha is put in after the blend, so the band fades with its window whatever alpha the
    // two blended colours carry.
    return WithAlpha(LerpColor(GetGearcoreLineColor(nLine, true), kPanelTint, 0.7f), dwAlpha);
}

// Null while the window pictures' memory is not there; SheetIcon then leaves the icon out and the
// rest of the row is still drawn.
const WORD* SheetPixels()
{
    return g_pGameWaku ? reinterpret_cast<const WORD*>(g_pGameWaku + kSheetPicture * WORK_GAME_WAKU_FRAME_SIZE)
                       : nullptr;
}

void SheetIcon(CWindow* w, int x, int y, int nIcon)
{
    if (const WORD* pSheet = SheetPixels())
        w->DrawSheetIcon(pSheet, x, y, nIcon, true);
}

// A soft white disc; its middle column is the cross-section of a glowing
// line.
IDirect3DTexture8* MakeDiscTexture()
{
    // Null on failure. The menu keeps that null and DrawDiagram tries again at its next call,
    // leaving out discs, sweep and glow until then.
    IDirect3DTexture8* p = nullptr;
    if (!g_pd3dDevice || FAILED(g_TextureCache.CreateTexture(kDiscTexture, kDiscTexture, 1, 0, D3DFMT_A4R4G4B4,
                                                              D3DPOOL_MANAGED, &p)) ||
        !p)
        return nullptr;
    D3DLOCKED_RECT lr;
    if (SUCCEEDED(p->LockRect(0, &lr, nullptr, 0))) {
        const float c = (kDiscTexture - 1) / 2.0f;
        for (int y = 0; y < kDiscTexture; ++y) {
            // Pitch counts bytes and may exceed the width of a row, so the row is found through a
            // BYTE pointer before the cast to pixels.
            WORD* row = reinterpret_cast<WORD*>(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch);
            for (int x = 0; x < kDiscTexture; ++x) {
                const float d = std::hypot(static_cast<float>(x) - c, static_cast<float>(y) - c);
                // Full alpha up to 12 pixels from the centre, none from 15 on, and a ramp between
                // that keeps the rim smooth. At d = 13.5 the value is 0.5, which the next line
                // rounds to 8 of 15.
                const float a = std::clamp((kDiscRadius + 2.0f - d) / 3.0f, 0.0f, 1.0f);
                // Alpha goes in the top four bits and the colour stays white, so one texture
                // serves for every tint through the quad's colour.
                row[x] = static_cast<WORD>((static_cast<int>(a * 15.0f + 0.5f) << 12) | 0x0FFF);
            }
        }
        p->UnlockRect(0);
    }
    return p;
}

// A quad from a to b, fWidth wide, from the texture's middle column.
void Segment(float ax, float ay, float bx, float by, float fWidth, DWORD dwColor)
{
    // The quad is built lying flat around its own centre, then moved to the midpoint and turned.
    // From (100,100) to (100,200) with width 18 it is 100 long and 18 wide, centred at (100,150)
    // and turned 90 degrees.
    const float dx = bx - ax, dy = by - ay;
    const float fLength = std::hypot(dx, dy);
    // Points that nearly coincide give no useful direction or length, so nothing is drawn.
    if (fLength < 1.0f)
        return;
    SSprite s;
    const SHORT h = static_cast<SHORT>(fLength / 2.0f + 0.5f), w = static_cast<SHORT>(fWidth / 2.0f + 0.5f);
    // Both u values are 0.5, so the middle column is stretched along the whole length while v runs
    // across the width. That gives soft long edges and no rounded ends.
    s.Set(static_cast<SHORT>(-h), static_cast<SHORT>(-w), h, w, 0.5f, 0.0f, 0.5f, 1.0f, dwColor, 0);
    s.SetPos(static_cast<SHORT>((ax + bx) / 2.0f), static_cast<SHORT>((ay + by) / 2.0f));
    s.SetRotation(std::atan2(dy, dx) * 180.0f / 3.14159265f);
    s.Draw();
}

// Halves the colour of a 16 x 16 block of the surface (an icon drawn dim).
void DimBlock(CWindow* w, int x, int y)
{
    WORD* pBits = w->LockSurface();
    if (!pBits)
        return;
    // The block is clipped to the surface, so an icon partly outside it is dimmed only where it
    // shows. The pitch used below counts pixels, not bytes.
    for (int r = std::max(0, y); r < std::min(y + 16, w->m_nHeight + 1); ++r)
        for (int c = std::max(0, x); c < std::min(x + 16, w->m_nWidth); ++c) {
            WORD& p = pBits[r * w->m_nPitch + c];
            // Alpha is kept and each 4-bit colour halved in a single shift. The mask 0x0777 drops
            // the bit that slides in from the neighbouring channel: 0xFACE becomes 0xF567.
            p = static_cast<WORD>((p & 0xF000) | ((p >> 1) & 0x0777));
        }
}

// The disc colour of a slot: its quartz's element, else the element it
// takes; an unopened slot stays dark.
DWORD SlotDiscColor(int nChr, int nSlot, const SGearcoreTree& tree)
{
    // Indexes the game state directly, so the caller must have checked nChr; DrawDiagram does so
    // before it gets here.
    const SQuartzSlot& q = g_GameState.m_Quartz[nChr][nSlot];
    SQuartzInfo info;
    // Quartz elements count from 0 and disc colours from 1, hence the + 1. The slot's restriction
    // below is already 1..7 and is passed as it is.
    if (q.m_wQuartz != 0 && GetQuartzInfo(q.m_wQuartz, &info))
        return GetGearcoreDiscColor(info.nElement + 1);
    if (q.m_wLevel == 0)
        return 0xff202020;
    return tree.byRestrict[nSlot] != 0 ? GetGearcoreDiscColor(tree.byRestrict[nSlot]) : 0xff909090;
}

}  // namespace

// ---- CGearcoreMenu ----

void CGearcoreMenu::Open(int nChr)
{
    // Kept even when out of range; the drawing methods test it again and leave out what belongs to
    // a character.
    m_nChr = nChr;
    if (nChr < 0 || nChr >= CHR_COUNT)
        return;
    // Each valid opening starts in arts mode with the arts scrolled to the top, so a caller that
    // wants the slots alone must set the mode after this call. The cursor is not reset: its old
    // row goes into the layout.
    m_nMode = GEARCORE_MODE_ARTS;
    m_nArtsTop = 0;
    SetFontSize(1);
    SWindowLayout l = {static_cast<int>(kPanelX), static_cast<int>(kArtsY), 23, 28, GEARCORE_ROWS, m_nCursor, 0, 0,
                       m_pszRows, m_dwEnables};
    SetLayout(&l);
    m_pnItemData = m_nValues;
    CampGearcore_FillSlots(nChr);
    m_pfnSelect = CampGearcoreHelp;
    m_pfnBackdrop = DrawCaptureBackdrop;
    AddWindow(this, 1, 0);
    CWindow::Open(false, false, false);
    m_fFadeRate = 0.8f;
}

// Besides placing the panel, this is the reference for the diagram: m_fY minus this value is how
// far everything on it is still displaced.
float CGearcoreMenu::PanelTargetY() const { return m_nMode == GEARCORE_MODE_SLOTS ? kSlotsY : kArtsY; }

// The panel rises from the bottom edge with its fade.
void CGearcoreMenu::Update()
{
    CMenu::Update();
    // A fully open window ignores the fade level and stands exactly at its target. While it moves,
    // level 0 puts it at 480, just below the screen, and a half fade in arts mode at 480 - 432 / 2
    // = 264.
    const bool bMoving = (m_wState & WINDOW_CLOSING) || !(m_wState & WINDOW_OPEN);
    const float a = bMoving ? m_fFadeLevel / 255.0f : 1.0f;
    m_fY = 480.0f + (PanelTargetY() - 480.0f) * a;
}

void CGearcoreMenu::LoadPicture()
{
    // Noted before the load is tried, so a character without a picture is not looked up again at
    // every draw.
    m_nPictureChr = m_nChr;
    const DWORD dwEntry = PictureEntry(m_nChr);
    if (dwEntry != 0 && FillTextureFromArchive(&m_pPicture, dwEntry, 512, 512))
        return;
    // The screen goes on without the picture.
    static std::set<int> s_Logged;
    // The insert succeeds only the first time for a character, which keeps the log to one line
    // each.
    if (s_Logged.insert(m_nChr).second)
        DebugPrintf("CGearcoreMenu: no device picture for character %d\n", m_nChr);
    // The texture may still hold the previous character's picture, which must not appear under
    // this one's slots.
    if (m_pPicture)
        FreeTexture(&m_pPicture);
}

// A device rebuild brings the picture back; a character without one still
// gets its screen, so this never fails for the picture.
bool CGearcoreMenu::Create()
{
    const bool b = CMenu::Create();
    // A closed menu loads nothing here. DrawDiagram fetches the picture when it is next needed,
    // and makes the disc anew in the same way.
    if (m_nChr >= 0 && m_nChr < CHR_COUNT && m_wState != 0)
        LoadPicture();
    return b;
}

void CGearcoreMenu::Release()
{
    if (m_pPicture)
        FreeTexture(&m_pPicture);
    if (m_pDisc)
        FreeTexture(&m_pDisc);
    // Matches no valid character, so the next DrawDiagram loads the picture again after its
    // texture was freed here.
    m_nPictureChr = -1;
    CMenu::Release();
}

// Under the panel's frame the diagram; over it the slot rows' bands.
void CGearcoreMenu::DrawBackground()
{
    DrawTitleBackground();
    CMenu::DrawBackground();
    DrawBands();
}

// The device diagram stands in the place of the title background.
void CGearcoreMenu::DrawTitleBackground() { DrawDiagram(); }

void CGearcoreMenu::DrawDiagram()
{
    if (m_nChr < 0 || m_nChr >= CHR_COUNT)
        return;
    // Catches a change of character while the screen stays open, since other code may set m_nChr
    // without loading the picture.
    if (m_nPictureChr != m_nChr)
        LoadPicture();
    if (!m_pDisc)
        m_pDisc = MakeDiscTexture();
    // The window's own alpha is passed to the whole diagram, so backdrop, picture, discs and glow
    // fade together with the panel.
    const DWORD a = m_dwColor >> 24;
    const DWORD dwWhite = WithAlpha(0xFFFFFF, a);
    SetBlendMode(0x22, 0);
    // Six 256-pixel tiles in three columns and two rows cover 768 x 512, more than the screen.
    // Tile 4 lands at (256, 256).
    for (int i = 0; i < 6; ++i) {
        IDirect3DTexture8* pTile = g_WorkTextures[WORK_TEXTURE_BACK_FIRST + i];
        if (!pTile)
            continue;
        g_TextureCache.SetTexture(0, pTile);
        const float x = static_cast<float>(i % 3 * 256), y = static_cast<float>(i / 3 * 256);
        DrawQuad(x, y, x + 256.0f, y + 256.0f, 0.0f, 0.0f, 1.0f, 1.0f, dwWhite, false);
    }
    // The sweep moves 4 pixels per 100 units of game time: at 2500 it stands at 25 * 4 - 40 = 60.
    // It runs from -40 to 516, so it wraps while outside the screen.
    if (!CheckAccessory337(m_nChr) && m_pDisc) {
        // A soft band sweeping down the screen.
        const float y = static_cast<float>((g_FrameTimer.m_dwGameTime / 100 * 4) % 560) - 40.0f;
        g_TextureCache.SetTexture(0, m_pDisc);
        DrawQuad(0.0f, y, 640.0f, y + 40.0f, 0.5f, 0.0f, 0.5f, 1.0f, WithAlpha(0x8090C0, a / 6), false);
    }
    // The diagram slides with the panel.
    const float dy = m_fY - PanelTargetY();
    if (m_pPicture) {
        g_TextureCache.SetTexture(0, m_pPicture);
        DrawQuad(kPictureX, dy, kPictureX + kPictureSize, kPictureSize + dy, 0.0f, 0.0f, 1.0f, 1.0f, dwWhite, false);
    }
    SGearcoreTree tree;
    // The result can be ignored: a failed read leaves an empty tree, which means no restrictions
    // and no lines to light.
    ReadGearcoreTree(m_nChr, &tree);
    if (m_pDisc) {
        g_TextureCache.SetTexture(0, m_pDisc);
        for (int s = 0; s < GEARCORE_SLOTS; ++s) {
            const POINT p = GetGearcoreSlotPoint(s);
            const float x = static_cast<float>(p.x), y = static_cast<float>(p.y) + dy;
            DrawQuad(x - 16.0f, y - 16.0f, x + 16.0f, y + 16.0f, 0.0f, 0.0f, 1.0f, 1.0f,
                     WithAlpha(SlotDiscColor(m_nChr, s, tree), a), false);
        }
    }
    // The lines through the cursor's slot glow: a wide dark layer and a
    // narrow bright one, added.
    const int nSlot = GetCursorSlot();
    if (nSlot >= 0 && m_pDisc) {
        // Additive blending is for the glow alone; normal blending is set again after the loop so
        // that later drawing is not brightened.
        SetBlendMode(0x24, 0);
        g_TextureCache.SetTexture(0, m_pDisc);
        for (int l = 0; l < tree.nLines; ++l) {
            const int* slots = tree.nSlots[l];
            const int n = tree.nLineSlots[l];
            // Every line that holds the slot is lit, so a slot shared by several lines lights them
            // all.
            if (std::find(slots, slots + n, nSlot) == slots + n)
                continue;
            for (int layer = 0; layer < 2; ++layer) {
                const DWORD c = WithAlpha(GetGearcoreLineColor(l, layer == 1), a);
                // Joins neighbours in the line's order: slots 0, 2, 5 give segments 0-2 and 2-5. A
                // line with one slot draws nothing.
                for (int k = 0; k + 1 < n; ++k) {
                    const POINT p = GetGearcoreSlotPoint(slots[k]), q = GetGearcoreSlotPoint(slots[k + 1]);
                    Segment(static_cast<float>(p.x), static_cast<float>(p.y) + dy, static_cast<float>(q.x),
                            static_cast<float>(q.y) + dy, layer == 0 ? 18.0f : 7.0f, c);
                }
            }
        }
        SetBlendMode(0x22, 0);
    }
    g_TextureCache.SetTexture(0, nullptr);
}

// Behind slot rows 1..6 a band in the colour of the slot's line.
void CGearcoreMenu::DrawBands()
{
    // With no texture set, the quads come out in plain colour.
    g_TextureCache.SetTexture(0, nullptr);
    const DWORD a = m_dwColor >> 24;
    const float x = m_fX + 16.0f;
    // Slot 0 belongs to no single line and gets no band. Slot 1 sits on panel row 2, below the
    // title and slot 0.
    for (int s = 1; s < GEARCORE_SLOTS; ++s) {
        const float y = m_fY + 16.0f + static_cast<float>(m_nHeader + (GEARCORE_PANEL_SLOT_ROW + s) * m_nRowHeight);
        DrawQuad(x, y, x + kBandWidth, y + static_cast<float>(m_nRowHeight), 0.0f, 0.0f, 0.0f, 0.0f,
                 BandColor(m_byLines[s], a), false);
    }
}

void CGearcoreMenu::DrawContents()
{
    // The surface is kept between frames and rebuilt only when marked dirty, so code that changes
    // names, icons, costs or the scroll position must also set WINDOW_DIRTY.
    if (!(m_wState & WINDOW_DIRTY))
        return;
    ClearSurface();
    const int rh = m_nRowHeight;
    PutText(0, 0, "◆━━━━━━━━━━━━◆", kTitleColor, FONT_WEIGHT_NORMAL);
    PutText(0, 0, "           Slots", kTitleColor, FONT_WEIGHT_NORMAL);
    const bool bChr = m_nChr >= 0 && m_nChr < CHR_COUNT;
    for (int s = 0; s < GEARCORE_SLOTS && s < m_nItemCount; ++s) {
        const int y = rh * (GEARCORE_PANEL_SLOT_ROW + s);
        DrawIconWork(POINT{0, y + m_nHeader - 1}, m_byIcons[s]);
        // Limited to the highest level with an icon; level 0, an unopened slot, shows the first
        // icon of the range.
        const int nLevel = bChr ? std::min<int>(g_GameState.m_Quartz[m_nChr][s].m_wLevel, GEARCORE_LEVEL_MAX) : 0;
        SheetIcon(this, 16, y + m_nHeader - 1, nLevel + kSheetIconBase);
        PutText(3 * m_nCellWidth, y, m_pszRows[s] ? m_pszRows[s] : "", m_dwEnables[s] ? 0 : kDisabledColor,
                FONT_WEIGHT_NORMAL);
        if (m_byMarks[s] != 0)
            SheetIcon(this, 144, y + m_nHeader - 1, m_byMarks[s] + kSheetIconBase);
    }
    if (m_nMode != GEARCORE_MODE_ARTS)
        return;
    PutText(0, 116, "◆━━━━━━━━━━━━◆", kTitleColor, FONT_WEIGHT_NORMAL);
    PutText(0, 112, "         Gearic Arts", kTitleColor, FONT_WEIGHT_NORMAL);
    const int nOn = m_bPreview ? kNewArtColor : 0;
    for (int i = 0; i < VisibleArts(); ++i) {
        // Turns a panel position into a row index. With three arts scrolled away, the third
        // visible art (i = 2) is row 7 + 3 + 2 = 12, drawn on panel row 11.
        const int n = GEARCORE_ARTS_FIRST + m_nArtsTop + i;
        if (n >= m_nItemCount)
            break;
        const int y = rh * (GEARCORE_PANEL_ARTS_ROW + i);
        const int nColor = m_dwEnables[n] ? nOn : kDisabledColor;
        DrawIconWork(POINT{0, y + m_nHeader - 1}, m_byIcons[n]);
        PutText(2 * m_nCellWidth, y, m_pszRows[n] ? m_pszRows[n] : "", nColor, FONT_WEIGHT_NORMAL);
        // An art with cost 0 shows no number. The largest WORD gives "65535EP", which fits the
        // buffer.
        if (m_wCosts[n] != 0) {
            char sz[16];
            std::snprintf(sz, sizeof(sz), "%3dEP", m_wCosts[n]);
            PutText(11 * m_nCellWidth, y, sz, nColor, FONT_WEIGHT_NORMAL);
        }
    }
}

void CGearcoreMenu::DrawCursor()
{
    if (m_nCursor < 0 || m_nCursor >= m_nItemCount || (m_wState & WINDOW_GLIDE) || g_bPointerMoving)
        return;
    int nPanelRow;
    if (m_nCursor < GEARCORE_ARTS_FIRST) {
        nPanelRow = GEARCORE_PANEL_SLOT_ROW + m_nCursor;
    } else {
        // Position within the visible arts. When the cursor's art is scrolled out of view, no box
        // is drawn rather than one outside the list.
        const int i = m_nCursor - GEARCORE_ARTS_FIRST - m_nArtsTop;
        if (m_nMode != GEARCORE_MODE_ARTS || i < 0 || i >= VisibleArts())
            return;
        nPanelRow = GEARCORE_PANEL_ARTS_ROW + i;
    }
    int w, h;
    GetBackBufferSize(&w, &h);
    // DrawCursorBox gets back buffer pixels, so the virtual coordinates are scaled; at 1280 x 960
    // both factors are 2.
    const float sx = static_cast<float>(w) / 640.0f, sy = static_cast<float>(h) / 480.0f;
    const float y0 = m_fY + 16.0f + static_cast<float>(m_nHeader + nPanelRow * m_nRowHeight);
    const float x0 = m_fX + 12.0f, x1 = m_fX + 20.0f + static_cast<float>(m_nColumns * m_nCellWidth / 2);
    DrawCursorBox(x0 * sx, y0 * sy, x1 * sx, (y0 + static_cast<float>(m_nRowHeight)) * sy);
}

// A box pulsing around the disc of the cursor's slot.
void CGearcoreMenu::DrawMarker()
{
    const int nSlot = GetCursorSlot();
    if (nSlot < 0 || !(m_wState & WINDOW_OPEN) || g_bPointerMoving)
        return;
    int w, h;
    GetBackBufferSize(&w, &h);
    const float sx = static_cast<float>(w) / 640.0f, sy = static_cast<float>(h) / 480.0f;
    const POINT p = GetGearcoreSlotPoint(nSlot);
    // The factor is 2 pi / 1000, so one pulse takes exactly 1000 units of game time and the wrap
    // does not show. The half size swings between 15 and 21.
    const float r = 18.0f + 3.0f * std::sin(static_cast<float>(g_FrameTimer.m_dwGameTime % 1000) * 0.00628318f);
    // Shifted by the panel's displacement, as the discs are, so the box stays on its disc while
    // the screen slides.
    const float x = static_cast<float>(p.x), y = static_cast<float>(p.y) + m_fY - PanelTargetY();
    DrawCursorBox((x - r) * sx, (y - r) * sy, (x + r) * sx, (y + r) * sy);
}

// ---- CQuartzListMenu ----

void CQuartzListMenu::Open(int nChr, int nSlot)
{
    SetFontSize(1);
    // Must come before the layout, which takes m_nItemCount from this fill.
    CampGearcore_FillQuartz(nChr, nSlot);
    SWindowLayout l = {288, 80, 19, 18, m_nItemCount, m_nRememberedCursor, m_nRememberedTop, 0, m_pszRows,
                       m_dwEnables};
    SetLayout(&l);
    // The list may have become shorter since the cursor and top row were remembered, so they are
    // brought back into range.
    ClampScroll();
    m_pnItemData = m_nIds;
    m_pfnBackdrop = DrawCaptureBackdrop;
    AddWindow(this, 1, 0);
    CWindow::Open(true, false, false);
    m_fFadeRate = 1.5f;
}

void CQuartzListMenu::DrawContents()
{
    if (!(m_wState & WINDOW_DIRTY))
        return;
    ClearSurface();
    for (int i = 0; i < m_nRows; ++i) {
        const int n = m_nTop + i;
        // The last test protects the row arrays, which hold WINDOW_MAX_ITEMS entries whatever the
        // item count says.
        if (n < 0 || n >= m_nItemCount || n >= WINDOW_MAX_ITEMS)
            break;
        const int y = i * m_nRowHeight;
        // Row 0 is no quartz, so it has no icon, mark or count and its array entries are not read.
        if (n == 0) {
            PutText(16, y, "クオーツをはずす", 5, FONT_WEIGHT_NORMAL);
            continue;
        }
        const bool bOn = m_dwEnables[n] != 0;
        PutText(16, y, m_pszRows[n] ? m_pszRows[n] : "", bOn ? 0 : kDisabledColor, FONT_WEIGHT_NORMAL);
        DrawIconWork(POINT{0, y + m_nHeader - 1}, m_byIcons[n]);
        // Dimming works on pixels already in the surface, so it must follow the icon. The mark at
        // x = 70 lies outside the block and keeps its brightness.
        if (!bOn)
            DimBlock(this, 0, y + m_nHeader - 1);
        if (m_byMarks[n] != 0)
            SheetIcon(this, 70, y + m_nHeader - 1, m_byMarks[n] + kSheetIconBase);
        char sz[16];
        std::snprintf(sz, sizeof(sz), "%3d", m_nCounts[n]);
        PutText(88, y, sz, bOn ? 0 : kDisabledColor, FONT_WEIGHT_NORMAL);
    }
}

// ---- CGearcoreLineWindow ----

void CGearcoreLineWindow::Open(int nChr)
{
    if (nChr < 0 || nChr >= CHR_COUNT)
        return;
    m_nChr = nChr;
    SGearcoreTree tree;
    ReadGearcoreTree(nChr, &tree);
    // Has to be asked before AddWindow, which puts the window in the list and would make the
    // answer true every time.
    const bool bShown = IsWindowListed(this);
    SetFontSize(2);
    // One row per line of the device, plus one for the heading with the element icons.
    SetGeometry(432, 48, 20, tree.nLines + 1);
    m_pfnBackdrop = DrawCaptureBackdrop;
    AddWindow(this, 1, 0);
    CWindow::Open(false, false, false);
    m_fFadeRate = 1.5f;
    if (bShown) {
        // Shown again at once rather than faded in.
        m_fFadeLevel = 255.0f;
        m_wState |= WINDOW_OPEN;
        m_dwColor = 0xFFFFFFFF;
    }
    ComputeLines();
}

void CGearcoreLineWindow::ComputeLines()
{
    // The cursor counts only while the device menu shows the same character; otherwise -1 stands
    // for no slot, and no line is singled out.
    const int nSlot = g_GearcoreMenu.m_nChr == m_nChr ? g_GearcoreMenu.GetCursorSlot() : -1;
    SGearcoreLines lines;
    ComputeGearcoreLines(m_nChr, nSlot, &lines);
    m_nLines = lines.nLines;
    m_nHighlight = lines.nHighlight;
    for (int l = 0; l < GEARCORE_LINES_MAX; ++l)
        std::snprintf(m_szLines[l], sizeof(m_szLines[l]), "%s", lines.szText[l]);
    // Update compares against this, so the totals are computed again only when the cursor reaches
    // another slot. A quartz changed under a resting cursor needs its own call of ComputeLines or
    // Open.
    m_nShownSlot = nSlot;
    m_wState |= WINDOW_DIRTY;
}

void CGearcoreLineWindow::Update()
{
    CWindow::Update();
    // A closed window stops here; ComputeLines would otherwise set the dirty flag in a state that
    // has to remain 0.
    if (m_wState == 0)
        return;
    const int nSlot = g_GearcoreMenu.m_nChr == m_nChr ? g_GearcoreMenu.GetCursorSlot() : -1;
    if (nSlot != m_nShownSlot)
        ComputeLines();
}

void CGearcoreLineWindow::DrawBackground()
{
    CWindow::DrawBackground();
    // A band per line, its colour bright at the left end.
    g_TextureCache.SetTexture(0, nullptr);
    const DWORD a = m_dwColor >> 24;
    const float x = m_fX + 16.0f;
    for (int l = 0; l < m_nLines; ++l) {
        const float y = m_fY + 16.0f + static_cast<float>(20 + 14 * l);
        DrawQuad(x, y, x + 164.0f, y + 14.0f, 0.0f, 0.0f, 0.0f, 0.0f, BandColor(l, a), false);
        DrawQuad(x, y, x + 32.0f, y + 14.0f, 0.0f, 0.0f, 0.0f, 0.0f, WithAlpha(GetGearcoreLineColor(l, true), a),
                 false);
    }
}

void CGearcoreLineWindow::DrawContents()
{
    if (!(m_wState & WINDOW_DIRTY))
        return;
    ClearSurface();
    // The window was laid out with size 2 but is written in size 1, so the size is saved here and
    // put back at the end.
    const int nSize = m_nFontSize;
    SetFontSize(1);
    PutText(0, 2, "Line", kTitleColor, FONT_WEIGHT_NORMAL);
    for (int k = 0; k < GEARCORE_ELEMENTS; ++k)
        DrawIconWork(POINT{36 + 18 * k, 0}, GetKindElementIcon(k));
    for (int l = 0; l < m_nLines; ++l) {
        // A highlight of -1 shows every line in the normal colour; otherwise all but the
        // highlighted line are greyed.
        const bool bLit = m_nHighlight < 0 || m_nHighlight == l;
        PutText(32, 21 + 14 * l, m_szLines[l], bLit ? 0 : kDisabledColor, FONT_WEIGHT_NORMAL);
    }
    SetFontSize(nSize);
}
