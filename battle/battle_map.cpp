// The battle map: geometry through the field, the map-hit grid in its two
// file forms and its bounds, the fog, and the breakable floor with its
// break pattern, sinking and second look.
#include "battle/battle_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "battle/battle_grid.h"
#include "battle/battle_placeholders.h"
#include "core/app_state.h"
#include "core/archive.h"
#include "core/debug_log.h"
#include "core/file.h"
#include "core/settings.h"
#include "field/effect_data.h"
#include "field/effect_manager.h"
#include "field/effect_work.h"
#include "field/map_cache.h"
#include "render/device_manager.h"
#include "render/obj_file.h"
#include "render/texture_cache.h"
#include "script/game_state.h"

// Sets up the battle map: its geometry, the hit grid of 17 by 17 cells with its bounds, the fog,
// and for one map a floor of tiles that can break and sink. The hit grid is the shared state: a
// cell marked there is blocked and also loses its floor tile. So the floor routines first change
// the grid or the fade and then call BattleBreakMap_Reset, which builds the whole mesh again in
// the vertex and index buffers. BattleBreakMap_Init must have made those buffers, after the grid
// was loaded; without them Reset does nothing.
SBreakMap g_BreakMap;

namespace {

constexpr char kFloorMap[] = "BM7403";
constexpr DWORD FLAGS_B_BATTLE_FOG = 0x4;
// Both the usual divisor and the upper limit of the counted fade time, so counting up ends at a
// fade of exactly 1.
constexpr float kFadeDivisor = 18000.0f;

// One byte per cell, rows from z = 16 down to z = 0: bits 0-2 the tile
// shape, bit 3 the texture half, bits 4-5 the texture row, bits 6 and 7
// mirror the top face.
constexpr BYTE kFloorTable[BT_GRID_CELLS] = {
    // z 16, 15, 14
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // z 13
    0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0,
    // z 12
    0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,
    // z 11
    0, 0, 0, 0, 0, 0x08, 0, 0, 0, 0, 0, 0x08, 0, 0, 0, 0, 0,
    // z 10
    0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0,
    // z 9
    0, 0, 0, 0xe0, 0xe8, 0xa8, 0xa0, 0, 0, 0, 0xe0, 0xe8, 0xa8, 0xa0, 0, 0, 0,
    // z 8
    0, 0, 0, 0xf0, 0xf8, 0xb8, 0xb0, 0, 0, 0, 0xf0, 0xf8, 0xb8, 0xb0, 0, 0, 0,
    // z 7
    0, 0, 0, 0x70, 0x78, 0x38, 0x30, 0, 0, 0, 0x70, 0x78, 0x38, 0x30, 0, 0, 0,
    // z 6
    0, 0, 1, 0x60, 0x68, 0x28, 0x20, 0, 0, 0, 0x60, 0x68, 0x28, 0x20, 1, 0, 0,
    // z 5
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // z 4
    0, 0, 0, 1, 0x08, 0, 0, 0, 0, 0, 0, 0, 0x08, 1, 0, 0, 0,
    // z 3
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // z 2
    0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0,
    // z 1, 0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

// A corner relative to the centre of its cell, with its texture coordinates; BuildBreakMapMesh
// adds the cell's x and z.
struct STileVert {
    float x, y, z, u, v;
};

// The top face lies at y 0, a rim goes down to -0.4, and vertex 0 is the point below where the
// four lower faces meet. Corners are repeated because each face needs its own texture coordinates.
constexpr STileVert kShape0[29] = {
    {0, -2.65f, 0, 0.254f, 1.020f},       {0.5f, 0, -0.5f, 0.184f, 0.570f},   {0.5f, 0, -0.5f, 0.327f, 0.570f},
    {0.5f, 0, -0.5f, 0.502f, 0.002f},     {-0.5f, 0, -0.5f, 0.749f, 0.002f},  {-0.5f, 0, -0.5f, 0.184f, 0.570f},
    {-0.5f, 0, -0.5f, 0.327f, 0.570f},    {-0.5f, 0, 0.5f, 0.749f, 0.248f},   {-0.5f, 0, 0.5f, 0.184f, 0.570f},
    {-0.5f, 0, 0.5f, 0.327f, 0.570f},     {0.5f, 0, 0.5f, 0.502f, 0.248f},    {0.5f, 0, 0.5f, 0.327f, 0.570f},
    {0.5f, 0, 0.5f, 0.184f, 0.570f},      {0.5f, -0.4f, 0.5f, 0.327f, 0.647f}, {0.5f, -0.4f, 0.5f, 0.327f, 0.647f},
    {0.5f, -0.4f, 0.5f, 0.184f, 0.647f},  {0.5f, -0.4f, 0.5f, 0.184f, 0.647f}, {0.5f, -0.4f, -0.5f, 0.327f, 0.647f},
    {0.5f, -0.4f, -0.5f, 0.184f, 0.647f}, {0.5f, -0.4f, -0.5f, 0.184f, 0.647f}, {0.5f, -0.4f, -0.5f, 0.327f, 0.647f},
    {-0.5f, -0.4f, -0.5f, 0.184f, 0.647f}, {-0.5f, -0.4f, -0.5f, 0.184f, 0.647f},
    {-0.5f, -0.4f, -0.5f, 0.327f, 0.647f}, {-0.5f, -0.4f, -0.5f, 0.327f, 0.647f},
    {-0.5f, -0.4f, 0.5f, 0.184f, 0.647f},  {-0.5f, -0.4f, 0.5f, 0.184f, 0.647f},
    {-0.5f, -0.4f, 0.5f, 0.327f, 0.647f},  {-0.5f, -0.4f, 0.5f, 0.327f, 0.647f},
};
// 2 triangles for the top, 8 for the rim and 4 for the lower point. BuildBreakMapMesh counts on 14
// for both shapes, so a new shape must have 14 too or that number must change there.
constexpr WORD kShape0Tris[14][3] = {{0, 21, 17}, {4, 7, 10},  {18, 1, 11}, {18, 11, 13}, {0, 19, 14},
                                     {22, 5, 2},  {20, 22, 2}, {3, 4, 10},  {25, 8, 6},   {23, 25, 6},
                                     {0, 26, 24}, {15, 12, 9}, {15, 9, 27}, {0, 16, 28}};
// The same build as the first shape, but its point reaches down to -5.65 instead of -2.65.
constexpr STileVert kShape1[21] = {
    {0, -5.65f, 0, 0.073f, 1.071f},       {0.5f, 0, -0.5f, 0.144f, 0.136f},   {0.5f, 0, -0.5f, 0.502f, 0.002f},
    {0.5f, 0, -0.5f, 0.007f, 0.136f},     {-0.5f, 0, -0.5f, 0.749f, 0.002f}, {-0.5f, 0, -0.5f, 0.144f, 0.136f},
    {-0.5f, 0, -0.5f, 0.007f, 0.136f},    {0.5f, 0, 0.5f, 0.502f, 0.248f},    {0.5f, 0, 0.5f, 0.144f, 0.136f},
    {0.5f, 0, 0.5f, 0.007f, 0.136f},      {-0.5f, 0, 0.5f, 0.749f, 0.248f},   {-0.5f, 0, 0.5f, 0.007f, 0.136f},
    {-0.5f, 0, 0.5f, 0.144f, 0.136f},     {-0.5f, -0.4f, 0.5f, 0.007f, 0.212f}, {-0.5f, -0.4f, 0.5f, 0.144f, 0.212f},
    {-0.5f, -0.4f, -0.5f, 0.007f, 0.212f}, {-0.5f, -0.4f, -0.5f, 0.144f, 0.212f},
    {0.5f, -0.4f, -0.5f, 0.144f, 0.212f},  {0.5f, -0.4f, -0.5f, 0.007f, 0.212f},
    {0.5f, -0.4f, 0.5f, 0.144f, 0.212f},   {0.5f, -0.4f, 0.5f, 0.007f, 0.212f},
};
constexpr WORD kShape1Tris[14][3] = {{0, 15, 17}, {4, 10, 7}, {13, 11, 5}, {13, 5, 16}, {0, 13, 16},
                                     {15, 6, 1},  {15, 1, 17}, {2, 4, 7},  {18, 3, 8},  {18, 8, 19},
                                     {0, 18, 19}, {20, 9, 12}, {20, 12, 14}, {0, 20, 14}};

struct SShape {
    const STileVert* pVerts;
    DWORD dwVerts;
    const WORD (*pTris)[3];
    // The top corners in a fixed order: right and left at the low z side, then right and left at
    // the high z side. The texture formula reads x from n % 2 and z from n / 2, so this order must
    // be kept.
    WORD wTop[4];
};
const SShape kShapes[2] = {{kShape0, 29, kShape0Tris, {3, 4, 10, 7}}, {kShape1, 21, kShape1Tris, {2, 4, 7, 10}}};

const char* const kFloorTexName[3] = {"M74d0304", "M74d1304", "cloud"};

// The safe core of the break pattern: x ranges per row z.
struct SCoreRow {
    // Both ends belong to the range: {12, 6, 9} covers the four cells x 6 to 9 in row 12.
    int z, x0, x1;
};
constexpr SCoreRow kSafeCore[] = {{12, 6, 9}, {11, 5, 9}, {10, 5, 10}, {9, 6, 10},
                                  {8, 6, 10}, {7, 7, 10}, {6, 7, 9},   {5, 8, 9}};

// Directions the break pattern's spreading marks: left, right, up (z - 1), down (z + 1).
constexpr bool kSpread[8][4] = {{1, 1, 1, 0}, {1, 1, 0, 0}, {1, 1, 0, 1}, {1, 0, 0, 1},
                                {1, 0, 1, 1}, {0, 0, 1, 1}, {0, 1, 1, 1}, {0, 1, 1, 0}};

// Rows run down from z 16, as in kFloorTable: cell (3, 13) is (16 - 13) * 17 + 3 = 54. The hit
// grid counts rows up from z 0, so an index from here must not be used on m_MapHit, nor GridIndex
// on fHeight.
int FloorIndex(int x, int z) { return (BT_GRID - 1 - z) * BT_GRID + x; }

// The mesh asks this for each tile: one with an object on it does not sink, so the floor does not
// drop away beneath its feet.
bool IsOccupied(int x, int z)
{
    for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n) {
        const float* p = g_BtChrDisp[n].Chr.m_vPos;
        if (CellOf(p[0]) == x && CellOf(p[2]) == z)
            return true;
    }
    return false;
}

} // namespace

// ---- geometry, map hit, bounds, fog ----

bool CBattle::LoadBattleMapGeometry(const char* pszFolder, const char* pszName)
{
    if (LoadMapGeometry(pszFolder, pszName))
        return true;
    WriteLog("Battle: マップファイルを読み込みません。");
    return false;
}

// Tells the two forms apart by size. The full form holds two words, one byte per cell and a tail
// byte; the bitmap holds one bit per cell. With bFullFormOnly longer data is accepted and the rest
// ignored; without it the full size must match exactly, and other sizes that are long enough are
// read as a bitmap. Nothing is written when it returns false.
bool ReadMapHitData(const BYTE* pData, DWORD dwSize, bool bFullFormOnly)
{
    CBattle& b = g_Battle;
    if (dwSize == BT_MAPHIT_SIZE || (bFullFormOnly && dwSize > BT_MAPHIT_SIZE)) {
        // The low byte comes first: bytes 34 12 in hex give 0x1234.
        b.m_wMapHitHeader[0] = static_cast<WORD>(pData[0] | (pData[1] << 8));
        b.m_wMapHitHeader[1] = static_cast<WORD>(pData[2] | (pData[3] << 8));
        std::memcpy(b.m_MapHit, pData + 4, BT_GRID_CELLS);
        b.m_byMapHitTail = pData[4 + BT_GRID_CELLS];
        return true;
    }
    if (bFullFormOnly || dwSize < BT_MAPHIT_BITMAP_SIZE)
        return false;
    // Bits are taken from the lowest up: cell 10 is bit 2 of byte 1.
    for (int i = 0; i < BT_MAPHIT_BITMAP_SIZE * 8; ++i)
        b.m_MapHit[i] = (pData[i / 8] >> (i % 8)) & 1;
    // 289 cells do not divide into whole bytes, so the bitmap leaves out the last cell; it is set
    // open here.
    b.m_MapHit[BT_GRID_CELLS - 1] = 0;
    b.m_wMapHitHeader[0] = BT_MAPHIT_BITMAP_WORD_A;
    b.m_wMapHitHeader[1] = 0;
    return true;
}

bool CBattle::LoadBattleMapHit(const char* pszFolder, const char* pszName)
{
    // Cleared before anything can fail, so a failed load leaves an open grid and not that of the
    // last battle. The bounds go to 0 as well and stay so until CalcMapBounds runs.
    std::memset(m_wMapHitHeader, 0, sizeof(m_wMapHitHeader));
    std::memset(m_MapHit, 0, sizeof(m_MapHit));
    m_byMapHitTail = 0;
    std::memset(m_byMapBounds, 0, sizeof(m_byMapBounds));
    char szLine[300];
    std::snprintf(szLine, sizeof(szLine), "CBattle::LoadBattleMapHit(%s.bmh) : ", pszName);
    WriteLog(szLine);
    if (g_bUseArchive) {
        char szEntry[MAX_PATH];
        std::snprintf(szEntry, sizeof(szEntry), "%s._MH", pszName);
        // The entry is always the full form; a shorter one is refused.
        static BYTE s_Buffer[4096];
        const DWORD dwSize = LoadDataNameBZ(s_Buffer, BT_MAPHIT_ARCHIVE, szEntry, sizeof(s_Buffer));
        if (dwSize < BT_MAPHIT_SIZE || !ReadMapHitData(s_Buffer, dwSize, true)) {
            WriteLog("Failed!\n");
            return false;
        }
        WriteLog("Success!\n");
        return true;
    }
    char szPath[MAX_PATH * 2];
    const int nLen = std::snprintf(szPath, sizeof(szPath), "%smap\\x-file\\%s\\%s.bmh", g_szDataDir, pszFolder,
                                   pszName);
    CFile f;
    // A return value as large as the buffer means the path was cut off; it is refused rather than
    // opened as some other file.
    if (nLen < 0 || static_cast<size_t>(nLen) >= sizeof(szPath) || !f.OpenRead(szPath)) {
        WriteLog("Failed!\n");
        return false;
    }
    // The spare byte shows a file longer than the full form: the count read then no longer equals
    // BT_MAPHIT_SIZE.
    BYTE buf[BT_MAPHIT_SIZE + 1];
    const DWORD dwRead = f.Read(buf, sizeof(buf));
    if (!ReadMapHitData(buf, dwRead, false))
        return false;
    WriteLog("Success!\n");
    return true;
}

// Finds the smallest box around the open cells and stores its upper ends one past the last cell:
// open cells from x 3 to 12 give 3 and 13. The grid must be loaded first. With no open cell the
// result is 17 and 1, a low end above the high end.
void CBattle::CalcMapBounds()
{
    int x0 = BT_GRID, x1 = 0, z0 = BT_GRID, z1 = 0;
    for (int z = 0; z < BT_GRID; ++z) {
        for (int x = 0; x < BT_GRID; ++x) {
            if (GetMapHit(x, z))
                continue;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            z0 = std::min(z0, z);
            z1 = std::max(z1, z);
        }
    }
    m_byMapBounds[0] = static_cast<BYTE>(x0);
    m_byMapBounds[1] = static_cast<BYTE>(x1 + 1);
    m_byMapBounds[2] = static_cast<BYTE>(z0);
    m_byMapBounds[3] = static_cast<BYTE>(z1 + 1);
}

// Fog is optional: the result is true even if the effect cannot be loaded, so a battle does not
// fail for want of it.
bool CBattle::LoadFog()
{
    if (!(g_GameState.m_dwFlags2 & FLAGS_B_BATTLE_FOG))
        return true;
    if (LoadEffect(&m_hFogData, "battle\\fog.eff", false) && m_hFogData) {
        // Cells are centred on whole numbers from 0 to 16, so 8 is the middle of the field.
        const D3DXVECTOR3 centre(8.0f, 0.0f, 8.0f), rot(0, 0, 0), scale(1, 1, 1);
        BtPutEffect(&m_hFog, m_hFogData, nullptr, &centre, &rot, &scale);
    }
    return true;
}

void CBattle::ReleaseFog()
{
    // The effect is ended before its data is released, because it plays from that data.
    BtFinishEffect(&m_hFog);
    if (m_hFogData)
        CEffectMngr::Release(&m_hFogData);
    m_hFogData = nullptr;
}

// ---- breakable floor ----

void BattleBreakMap_Clear()
{
    // Resets the pointers without releasing what they hold, so BattleBreakMap_Release must come
    // first if buffers or textures exist.
    g_BreakMap = SBreakMap{};
}

// Gives each open cell its own depth for a full fade, from 0.93 to about 27.07, so the tiles sink
// unevenly. The + 1 keeps the depth above 0, or a tile would hang in place. Blocked cells stay at
// 0.
void BattleBreakMap_SetHeights()
{
    std::fill(std::begin(g_BreakMap.fHeight), std::end(g_BreakMap.fHeight), 0.0f);
    for (int z = 0; z < BT_GRID; ++z)
        for (int x = 0; x < BT_GRID; ++x)
            if (!g_Battle.GetMapHit(x, z))
                g_BreakMap.fHeight[FloorIndex(x, z)] = (RandomBelow(29) + 1) * 0.93333334f;
}

// Writes one tile for each open cell and updates both counts after each, so if the room runs out
// and it returns false, the counts still cover the whole tiles written so far.
bool BuildBreakMapMesh(SFloorVertex* pVerts, WORD* pIndices, DWORD dwMaxVerts, DWORD dwMaxTris, DWORD* pdwVerts,
                       DWORD* pdwTris)
{
    DWORD nV = 0, nT = 0;
    *pdwVerts = *pdwTris = 0;
    // Eases the fade in and out: a fade of 0 gives 0, 0.5 gives 0.5 and 1 gives 1, slow at both
    // ends because of the cosine.
    const float fSink = (std::cos((g_BreakMap.fFade + 1.0f) * 3.14159265f) + 1.0f) * 0.5f;
    for (int z = 0; z < BT_GRID; ++z) {
        for (int x = 0; x < BT_GRID; ++x) {
            if (g_Battle.GetMapHit(x, z))
                continue;
            const BYTE t = kFloorTable[FloorIndex(x, z)];
            const int nShape = t & 7;
            // Three bits could name 8 shapes but kShapes holds two; a higher number leaves the
            // cell without a tile.
            if (nShape > 1)
                continue;
            const SShape& s = kShapes[nShape];
            // Tested before the tile is written, so the locked buffer is not overrun.
            if (nV + s.dwVerts > dwMaxVerts) {
                DebugTrace("BattleBreakMap_Reset: g_pVBFloor is overflow.\n");
                return false;
            }
            if (nT + 14 > dwMaxTris) {
                DebugTrace("BattleBreakMap_Reset: g_pIBFloor is overflow.\n");
                return false;
            }
            // With a fade of 0.5 and a height of 9.33 the tile lies about 4.67 lower.
            const float fDrop = IsOccupied(x, z) ? 0.0f : fSink * g_BreakMap.fHeight[FloorIndex(x, z)];
            SFloorVertex* v = pVerts + nV;
            for (DWORD i = 0; i < s.dwVerts; ++i) {
                const STileVert& src = s.pVerts[i];
                v[i] = SFloorVertex{src.x + x, src.y - fDrop, src.z + z, 0, 0, 0, 0xffffffff, 0, src.u, src.v, 0, 0};
            }
            for (int n = 0; n < 4; ++n) {
                SFloorVertex& c = v[s.wTop[n]];
                // Replaces the top face's texture coordinates with a quarter-wide piece of the
                // texture. For t = 0x48, bit 3 picks the second half and bit 6 mirrors it: u is
                // 1.0 for n = 0 and 0.75 for n = 1, while v goes from 0 to 0.25.
                c.u = 0.5f + 0.25f * ((t >> 3) & 1) + 0.25f * ((n + ((t >> 6) & 1)) % 2);
                c.v = 0.25f * ((t >> 4) & 3) + 0.25f * ((n / 2 + ((t >> 7) & 1)) % 2);
            }
            // The shape's indices count from its own vertex 0, so the vertices already written are
            // added. At most 289 * 29 = 8381 vertices can occur, which fits a WORD.
            for (int i = 0; i < 14; ++i)
                for (int k = 0; k < 3; ++k)
                    pIndices[(nT + i) * 3 + k] = static_cast<WORD>(s.pTris[i][k] + nV);
            nV += s.dwVerts;
            nT += 14;
            *pdwVerts = nV;
            *pdwTris = nT;
        }
    }
    return true;
}

void BattleBreakMap_Reset()
{
    SBreakMap& m = g_BreakMap;
    // On maps without the breakable floor there are no buffers; the test lets the boss routines
    // call this on any map.
    if (!m.pVB || !m.pIB)
        return;
    BYTE* pV = nullptr;
    BYTE* pI = nullptr;
    if (FAILED(m.pVB->Lock(0, 0, &pV, 0)) || !pV) {
        DebugTrace("BattleBreakMap_Reset: g_pVBFloor->Lock() is Failed.\n");
        return;
    }
    if (FAILED(m.pIB->Lock(0, 0, &pI, 0)) || !pI) {
        DebugTrace("BattleBreakMap_Reset: g_pIBFloor->Lock() is Failed.\n");
        // The vertex buffer is already locked here and must not stay so.
        m.pVB->Unlock();
        return;
    }
    // The counts go straight into g_BreakMap, so they match what the buffers now hold.
    BuildBreakMapMesh(reinterpret_cast<SFloorVertex*>(pV), reinterpret_cast<WORD*>(pI), FLOOR_MAX_VERTS,
                      FLOOR_MAX_TRIS, &m.dwVerts, &m.dwTris);
    m.pVB->Unlock();
    m.pIB->Unlock();
}

// A map other than the breakable one counts as success, with the in-use flag left at 0. The flag
// becomes 1 only when both buffers exist.
bool BattleBreakMap_Init(const char* pszMapName)
{
    g_Battle.m_bBreakMapInUse = 0;
    if (!pszMapName || strcasecmp(pszMapName, kFloorMap) != 0)
        return true;
    SBreakMap& m = g_BreakMap;
    m.bAltBase = false;
    const bool bSoftware = g_D3DDeviceMngr.m_dwVPUsage == D3DUSAGE_SOFTWAREPROCESSING;
    const DWORD dwUsage = bSoftware ? (D3DUSAGE_DYNAMIC | D3DUSAGE_SOFTWAREPROCESSING) : 0;
    // Software vertex processing reads vertices with the CPU, so the buffers then go to system
    // memory; otherwise the managed pool lets Direct3D restore them after a lost device.
    const D3DPOOL pool = bSoftware ? D3DPOOL_SYSTEMMEM : D3DPOOL_MANAGED;
    if (!g_pd3dDevice ||
        FAILED(g_pd3dDevice->CreateVertexBuffer(FLOOR_MAX_VERTS * sizeof(SFloorVertex), dwUsage, 0, pool, &m.pVB)) ||
        FAILED(g_pd3dDevice->CreateIndexBuffer(FLOOR_MAX_TRIS * 3 * sizeof(WORD), dwUsage, D3DFMT_INDEX16, pool,
                                               &m.pIB))) {
        DebugTrace("BattleBreakMap_Init: CreateVertexBuffer() is Failed.\n");
        // The conditions stop at the first failure, so the vertex buffer is the one thing that may
        // already exist here.
        if (m.pVB)
            m.pVB->Release();
        m.pVB = nullptr;
        m.pIB = nullptr;
        return false;
    }
    g_Battle.m_bBreakMapInUse = 1;
    // The heights must come before the mesh, which reads them for the drop. Both need the hit grid
    // to be loaded.
    BattleBreakMap_SetHeights();
    BattleBreakMap_Reset();
    // A texture that fails to load is only logged; the floor stays in use without it.
    for (int i = 0; i < 3; ++i) {
        char sz[MAX_PATH * 2];
        HRESULT hr;
        if (g_bUseArchive) {
            std::snprintf(sz, sizeof(sz), "%s._DS", kFloorTexName[i]);
            hr = g_TextureCache.LoadTextureLB(1, sz, &m.pTex[i], i < 2 ? 51 : 54, 0);
        } else {
            if (i < 2)
                std::snprintf(sz, sizeof(sz), "%s\\map\\texture\\%s.bmp", g_szDataDir, kFloorTexName[i]);
            else
                std::snprintf(sz, sizeof(sz), "%smonster\\boss32200\\%s.bmp", g_szDataDir, kFloorTexName[i]);
            hr = g_TextureCache.LoadTexture(1, sz, &m.pTex[i],
                                            static_cast<D3DFORMAT>(g_Config.bLowTexture ? 21 : 0));
        }
        if (FAILED(hr))
            DebugTrace("LoadErr : %s\n", sz);
    }
    WriteLog("BattleBreakMap_Init: Ok.\n");
    return true;
}

// Blocks the cells of the area around the object's target cell. Marking the grid does both jobs:
// the cells can no longer be entered, and the mesh built at the end has no tiles there.
void BattleBreakMap_Break(SBtObjWork* pObj)
{
    CBattle& b = g_Battle;
    const SHORT cell[2] = {pObj->sTargetX, pObj->sTargetZ};
    b.MakeSpecialArea(pObj, cell);
    DebugTrace("BattleBreakMap_Break %d %d (%d)\n", cell[0], cell[1], static_cast<int>(b.m_AreaCells.dwCount));
    for (DWORD i = 0; i < b.m_AreaCells.dwCount; ++i)
        b.m_MapHit[GridIndex(b.m_AreaCells.sCell[i][0], b.m_AreaCells.sCell[i][1])] = 1;
    BattleBreakMap_Reset();
}

void BattleBreakMap_Release()
{
    SBreakMap& m = g_BreakMap;
    g_Battle.m_bBreakMapInUse = 0;
    if (m.pVB)
        m.pVB->Release();
    if (m.pIB)
        m.pIB->Release();
    // Set to null so that a second call releases nothing twice and BattleBreakMap_Reset finds no
    // buffers.
    m.pVB = nullptr;
    m.pIB = nullptr;
    for (IDirect3DTexture8*& t : m.pTex)
        FreeTexture(&t);
}

// ---- boss routines on the floor ----

namespace {

// Grows a region of 3s from an object's cell until it touches a 2 (the safe
// ground); the region then becomes safe too. Spreading never enters a
// blocked cell, so the region is a path the object can walk.
void SpreadToSafety(int* g, int nStart)
{
    // Grid values: 0 is open and undecided, 1 blocked, 2 safe and 3 the region growing here.
    g[nStart] = 3;
    for (;;) {
        // Contact is tested before growing, so a start cell right beside safe ground is settled
        // without adding any cell.
        for (int i = 0; i < BT_GRID_CELLS; ++i) {
            if (g[i] != 3)
                continue;
            const int x = i % BT_GRID, z = i / BT_GRID;
            const int n[4][2] = {{x - 1, z}, {x + 1, z}, {x, z - 1}, {x, z + 1}};
            for (const auto& c : n) {
                if (IsGridCell(c[0], c[1]) && g[GridIndex(c[0], c[1])] == 2) {
                    for (int k = 0; k < BT_GRID_CELLS; ++k)
                        if (g[k] == 3)
                            g[k] = 2;
                    return;
                }
            }
        }
        // New cells are collected here and added after the scan. If they were added at once, the
        // scan would meet them in the same round and the region would race towards higher x and z.
        bool bMark[BT_GRID_CELLS] = {};
        // A random start, then the next of the 8 direction sets for each cell of the region, gives
        // a ragged path that differs each time.
        int d = RandomBelow(8);
        for (int i = 0; i < BT_GRID_CELLS; ++i) {
            if (g[i] != 3)
                continue;
            const int x = i % BT_GRID, z = i / BT_GRID;
            const bool* s = kSpread[d];
            if (s[0] && x > 0)
                bMark[i - 1] = true;
            if (s[1] && x < BT_GRID - 1)
                bMark[i + 1] = true;
            if (s[2] && z > 0)
                bMark[i - BT_GRID] = true;
            if (s[3] && z < BT_GRID - 1)
                bMark[i + BT_GRID] = true;
            d = (d + 1) % 8;
        }
        bool bNew = false;
        for (int i = 0; i < BT_GRID_CELLS; ++i) {
            // Only undecided cells are taken, so blocked ones are never reopened.
            if (bMark[i] && g[i] == 0) {
                g[i] = 3;
                bNew = true;
            }
        }
        // Each round must add a cell, or the loop would not end. The 3s are left as they are when
        // it stops here; since only 0s get broken, the object keeps its ground.
        if (!bNew)
            return;
    }
}

} // namespace

// Mode 0 breaks the cell beneath the object itself. Mode 1 breaks the floor around a safe area,
// once per object, as bBreakPattern then blocks a second run. Other modes just rebuild the mesh.
bool CBattle::BossTileBreakPattern(SBtObjWork* pObj, int nMode)
{
    const float* p = DispPos(pObj);
    if (nMode == 0) {
        const int x = CellOf(p[0]), z = CellOf(p[2]);
        if (IsGridCell(x, z))
            m_MapHit[GridIndex(x, z)] = 1;
    } else if (nMode == 1 && !pObj->bBreakPattern) {
        pObj->bBreakPattern = 1;
        int g[BT_GRID_CELLS];
        // The pattern is worked out on a copy, so the real grid changes only once it is known
        // which cells stay.
        for (int i = 0; i < BT_GRID_CELLS; ++i)
            g[i] = m_MapHit[i];
        for (const SCoreRow& r : kSafeCore)
            for (int x = r.x0; x <= r.x1; ++x)
                if (g[GridIndex(x, r.z)] == 0)
                    g[GridIndex(x, r.z)] = 2;
        for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n) {
            const SBtObjWork* o = &g_BtObjWork[n];
            // Protected characters get the open cells around them as safe ground as well, before
            // any paths are grown, so those paths may end there too.
            if (!IsPresent(o) || !IsProtectedChr(o))
                continue;
            const int c = GridIndex(CellOf(DispPos(o)[0]), CellOf(DispPos(o)[2]));
            for (int dz = -1; dz <= 1; ++dz)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int i = c + dz * BT_GRID + dx;
                    if (i >= 0 && i < BT_GRID_CELLS && g[i] == 0)
                        g[i] = 2;
                }
        }
        for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n) {
            const SBtObjWork* o = &g_BtObjWork[n];
            const int x = CellOf(DispPos(o)[0]), z = CellOf(DispPos(o)[2]);
            // Other objects standing on undecided ground get a path to a safe cell, so none is
            // left on a tile about to go. Later objects can join the paths of earlier ones.
            if (IsPresent(o) && IsGridCell(x, z) && g[GridIndex(x, z)] == 0)
                SpreadToSafety(g, GridIndex(x, z));
        }
        // What is still 0 was claimed by neither the safe area nor a path, and breaks.
        for (int i = 0; i < BT_GRID_CELLS; ++i)
            if (g[i] == 0)
                m_MapHit[i] = 1;
    }
    BattleBreakMap_Reset();
    return true;
}

// Mode 0 sets the fade time, 1 counts it up to 18000 and -1 down to 0, so a time of 9000 gives a
// fade of 0.5. The mesh is built again each time, as the tiles' depth is worked into the vertices.
bool CBattle::BossFloorFade(SBtObjWork*, int nMode, float fValue)
{
    float& t = g_BreakMap.fFadeTime;
    float fDivisor = kFadeDivisor;
    switch (nMode) {
    case 0:
        t = fValue;
        break;
    case 1:
        t = std::min(t + g_fBtFrameTime, kFadeDivisor);
        break;
    case -1:
        t = std::max(t - g_fBtFrameTime, 0.0f);
        break;
    case 2:
        // A divisor of 0 would make the fade infinite: the previous one stays.
        if (fValue != 0.0f)
            fDivisor = fValue;
        break;
    default:
        break;
    }
    g_BreakMap.fFade = t / fDivisor;
    BattleBreakMap_Reset();
    return true;
}

void CBattle::BossFloorEffects(SBtObjWork*, int nMode)
{
    // Set before the tests below, so it changes even when the textures cannot be exchanged.
    g_BreakMap.bAltBase = nMode == 1;
    CObjFile* pModel = g_pMapModel;
    if (!pModel) {
        DebugTrace("挿げ替えたいテクスチャが見つからニャイ\n");
        return;
    }
    {
        const int nMaterials = pModel->CountMaterials();
        auto material = [&](int i) {
            // GetMaterial takes the address of its index; the copy keeps the caller's loop counter
            // out of its reach.
            int n = i;
            return pModel->GetMaterial(&n);
        };
        auto find = [&](const char* pszName) -> IDirect3DTexture8* {
            for (int i = 0; i < nMaterials; ++i) {
                const SObjMaterial* m = material(i);
                if (m && strcasecmp(m->slot[0].szName, pszName) == 0)
                    return m->slot[0].pTexture;
            }
            return nullptr;
        };
        static const char* const kFrom[2][2] = {{"M74d1504.bmp", "M74d1604.bmp"}, {"M74d0504.bmp", "M74d0604.bmp"}};
        static const char* const kCache[2][2] = {{"M74d1504._DS", "M74d1604._DS"}, {"M74d0504._DS", "M74d0604._DS"}};
        // In mode 1 the materials named M74d0504.bmp and M74d0604.bmp get the textures of
        // M74d1504.bmp and M74d1604.bmp; in other modes the two pairs of names trade roles.
        const int k = nMode == 1 ? 0 : 1;
        const char* const* pTo = kFrom[1 - k];
        // Both sources must be found before any slot is touched, so the floor is not left half
        // exchanged. Returning here also leaves the map effects as they are.
        if (!find(kFrom[k][0]) || !find(kFrom[k][1])) {
            DebugTrace("挿げ替えたいテクスチャが見つからニャイ\n");
            return;
        }
        for (int j = 0; j < 2; ++j) {
            IDirect3DTexture8* pSource = find(kFrom[k][j]);
            for (int i = 0; i < nMaterials; ++i) {
                SObjMaterial* m = material(i);
                if (!m || strcasecmp(m->slot[0].szName, pTo[j]) != 0)
                    continue;
                // The old texture gives up its reference while the slot still points to it; after
                // the assignment below it could no longer be reached from here.
                g_TextureCache.DropRef(&m->slot[0].pTexture);
                // The cache counts the new user of the texture.
                g_TextureCache.Find(kCache[k][j]);
                m->slot[0].pTexture = pSource;
            }
        }
    }
    for (SMapEffect& e : g_MapEffect) {
        const bool bFirstLook = strcasecmp(e.m_szName, "mpBM74_1.eff") == 0 || strcasecmp(e.m_szName, "mpBM74_3.eff") == 0;
        const bool bSecondLook = strcasecmp(e.m_szName, "mpBM74_2.eff") == 0 || strcasecmp(e.m_szName, "mpBM74_4.eff") == 0;
        if (!bFirstLook && !bSecondLook)
            continue;
        // Mode 0 starts the first pair of effects and ends the second, mode 1 the reverse; any
        // other mode ends both. Effects with other names are left alone.
        if ((bFirstLook && nMode == 0) || (bSecondLook && nMode == 1)) {
            const D3DXVECTOR3 pos(e.m_fPos[0], e.m_fPos[1], e.m_fPos[2]);
            const D3DXVECTOR3 rot(e.m_fRot[0], e.m_fRot[1], e.m_fRot[2]);
            const D3DXVECTOR3 scale(e.m_fScale[0], e.m_fScale[1], e.m_fScale[2]);
            BtPutEffect(&e.m_pWork, e.m_pData, nullptr, &pos, &rot, &scale);
            e.m_byFlags &= static_cast<BYTE>(~0x40);
        } else {
            BtEndEffect(&e.m_pWork);
        }
    }
}
