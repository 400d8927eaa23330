// The board's textures, effects and music.
#include <cstdio>

#include "core/bgm.h"
#include "core/debug_log.h"
#include "field/chip_store.h"
#include "field/effect_manager.h"
#include "field/effect_work.h"
#include "field/map_object.h"
#include "minigame/action/board.h"
#include "minigame/action/board_piece.h"
#include "minigame/casino/casino_sheets.h"
#include "core/main_window.h"
#include "render/texture_cache.h"
#include "render/zsort.h"

namespace {

// Loads and frees the pictures and effects of the dice board, places its effects on the screen and
// picks its music. The resources hang on g_DiceBoard, and the loaders skip a pointer that is
// already set, so MiniGame07_LoadTextures can run again at every rebuild and fetches just what is
// absent. The character icon and the area picture are replaced instead: released first, then
// loaded. A failed load is logged and the rest goes on. MiniGame07_ReleaseBoard undoes it all,
// ending effects before it frees their data.
constexpr int kPictureArchive = 32;
constexpr int kSheetSize = 256;
constexpr int kIconSize = 32;

// Named sheets of the board texture slots ("" for the slots loaded by number).
constexpr const char* kSlotSheet[BOARD_TEXTURES] = {"m02_0003._DS", "m07_0200._DS", "m07_0203._DS", "",
                                                    "m07_0201._DS", "m07_0202._DS", "", "", "", ""};
// Archive entries for the slots that have no sheet name. A slot with 0 here and no name is passed
// over by the loop in MiniGame07_LoadTextures.
constexpr DWORD kSlotEntry[BOARD_TEXTURES] = {0, 0, 0, 0, 0, 0, 0x2F0003, 0x200006, 0x2F0000, 0x2F0002};
// Icons of characters 8 and up, indexed by character - 8; the first eight have consecutive ids and
// need no table.
constexpr DWORD kIconEntry[BOARD_PLAYER_PIECES - 8] = {0x3100BD, 0x310021, 0x310016, 0x310012,
                                                      0x310106, 0x310107, 0x310156, 0x310100};

// An effect's file name without folder and extension, and the one scale used for all three axes.
struct SBoardEffectFile {
    const char* pszName;
    float fScale;
};
constexpr SBoardEffectFile kEffects[BOARD_EFFECTS] = {
    {"mg07D160", 0.2f}, {"mg07D161", 0.2f}, {"mg07D162", 0.2f}, {"mg07D163", 0.2f}, {"mg07D164", 0.2f},
    {"mg07D165", 0.2f}, {"mg07D166", 0.2f}, {"mg07D160", 0.2f}, {"mg07B161", 0.2f}, {"mg07B162", 0.2f},
    {"mg07B163", 0.2f}, {"mg07B164", 0.2f}, {"mg07B165", 0.2f}, {"mg07B166", 0.2f}, {"mg07B150", 0.2f},
    {"mg07B151", 0.2f}, {"mg07B152", 0.2f}, {"mg07B153", 0.2f}, {"mg07B154", 0.2f}, {"mg07B155", 0.2f},
    {"mg07B140", 0.2f}, {"mg07B141", 0.2f}, {"mg07B142", 0.2f}, {"mg07B143", 0.2f}, {"mg07B144", 0.2f},
    {"mg07B130", 0.2f}, {"mg07B131", 0.2f}, {"mg07B132", 0.2f}, {"mg07B133", 0.2f}, {"mg07B120", 0.2f},
    {"mg07B121", 0.2f}, {"mg07B122", 0.2f}, {"mg07_S00", 0.5f}, {"mg07_S01", 0.5f}, {"mg07_S02", 0.5f},
    {"mg07_S03", 0.5f}, {"mg07_S04", 0.2f}, {"mg07_S05", 0.6f}, {"mg07_S06", 0.3f}, {"mg07_S07", 0.5f},
    {"mg07_S08", 0.5f}, {"mg07_140", 0.5f}, {"mg07_141", 0.5f}, {"mg07_000", 0.5f}, {"mg07_001", 0.3f},
    {"mg07_030", 0.5f}, {"mg07_031", 0.2f}, {"mg07_150", 0.3f},
};

// Fills an empty slot from the sheet archive. A call that reports success but yields no texture
// counts as a failure too, and the slot is then set to null so that a later call tries again.
void LoadSheet(const char* pszName, IDirect3DTexture8** ppTexture)
{
    if (*ppTexture)
        return;
    if (FAILED(g_TextureCache.LoadTextureLB(1, pszName, ppTexture, SHEET_ARCHIVE, SHEET_COLOR_KEY)) || !*ppTexture) {
        *ppTexture = nullptr;
        DebugPrintf("MiniGame07_LoadTextures: %s could not be loaded\n", pszName);
    }
}

void LoadEntry(DWORD dwId, int nSize, IDirect3DTexture8** ppTexture)
{
    if (*ppTexture)
        return;
    if (!FillTextureFromArchive(ppTexture, dwId, nSize, nSize)) {
        // A failed fill can still leave a texture in the slot. It is given back, or the check at
        // the top would take the slot for loaded next time.
        if (*ppTexture)
            g_TextureCache.ReleaseTexture(ppTexture);
        DebugPrintf("MiniGame07_LoadTextures: entry %06X could not be loaded\n", static_cast<unsigned>(dwId));
    }
}

void Release(IDirect3DTexture8** ppTexture)
{
    if (*ppTexture)
        g_TextureCache.ReleaseTexture(ppTexture);
}

void LoadEffects()
{
    CDiceBoard& b = g_DiceBoard;
    for (int i = 0; i < BOARD_EFFECTS; ++i) {
        // The scales are written before the check for held data, so each call sets them back to
        // the table's values even when no file is read.
        b.m_afEffectScale[i][0] = b.m_afEffectScale[i][1] = b.m_afEffectScale[i][2] = kEffects[i].fScale;
        // Held data stays held: the board is built again at every stop.
        if (b.m_pEffectData[i])
            continue;
        char szFile[64];
        std::snprintf(szFile, sizeof(szFile), "minigame\\%s.eff", kEffects[i].pszName);
        if (!LoadEffect(&b.m_pEffectData[i], szFile, false))
            DebugPrintf("MiniGame07_LoadTextures: effect %s could not be loaded\n", szFile);
    }
}

}  // namespace

const char* MiniGame07_EffectName(int nEffect)
{
    return nEffect >= 0 && nEffect < BOARD_EFFECTS ? kEffects[nEffect].pszName : "";
}

float MiniGame07_EffectScale(int nEffect)
{
    return nEffect >= 0 && nEffect < BOARD_EFFECTS ? kEffects[nEffect].fScale : 0.0f;
}

// Ids run from 0x310001 for character 0 to 0x310008 for character 7; character 8 takes the first
// table entry, 0x3100BD. The result 0 means no icon, and MiniGame07_LoadCharIcon then leaves the
// slot released.
DWORD MiniGame07_CharIconId(int nCharacter)
{
    if (nCharacter < 0 || nCharacter >= BOARD_PLAYER_PIECES)
        return 0;
    return nCharacter < 8 ? 0x310001 + static_cast<DWORD>(nCharacter) : kIconEntry[nCharacter - 8];
}

void MiniGame07_CellName(int nColumn, int nRow, char (&szName)[32])
{
    // Cells are numbered row by row with eight to a row: column 3 of row 2 is 8 * 2 + 3 = 19,
    // giving m07_0019._DS.
    std::snprintf(szName, sizeof(szName), "m07_00%02d._DS", 8 * nRow + nColumn);
}

void MiniGame07_LoadCharIcon(int nCharacter)
{
    IDirect3DTexture8** pp = &g_DiceBoard.m_pTexture[BOARD_TEX_ICON];
    // LoadEntry returns at once while the slot holds a texture, so the old icon has to go before
    // the new one can come in.
    Release(pp);
    const DWORD dwId = MiniGame07_CharIconId(nCharacter);
    if (dwId)
        LoadEntry(dwId, kIconSize, pp);
}

void MiniGame07_LoadTextures()
{
    CDiceBoard& b = g_DiceBoard;
    for (int i = 0; i < BOARD_TEXTURES; ++i) {
        if (kSlotSheet[i][0])
            LoadSheet(kSlotSheet[i], &b.m_pTexture[i]);
        else if (kSlotEntry[i])
            LoadEntry(kSlotEntry[i], kSheetSize, &b.m_pTexture[i]);
    }
    // An icon already in place is kept, even if the chosen character has changed since; changing
    // it takes a direct call to MiniGame07_LoadCharIcon.
    if (!b.m_pTexture[BOARD_TEX_ICON])
        MiniGame07_LoadCharIcon(g_DiceGame.m_nCharacter);
    // The load is tried only while there is no sheet, since the left side of the && is tested
    // first.
    if (!b.m_pPictureSheet &&
        (FAILED(LoadTextureLB_G32("C_PASELE._CH", &b.m_pPictureSheet, kPictureArchive, D3DFMT_A4R4G4B4, 512, 512)) ||
         !b.m_pPictureSheet)) {
        b.m_pPictureSheet = nullptr;
        DebugPrintf("MiniGame07_LoadTextures: C_PASELE._CH could not be loaded\n");
    }
    for (int row = 0; row < BOARD_GRID; ++row)
        for (int col = 0; col < BOARD_GRID; ++col) {
            char szName[32];
            MiniGame07_CellName(col, row, szName);
            LoadSheet(szName, &b.m_pCell[col][row]);
        }
    LoadEffects();
}

// Frees textures only. The effect data stays held until MiniGame07_ReleaseBoard.
void MiniGame07_ReleaseTextures()
{
    CDiceBoard& b = g_DiceBoard;
    for (IDirect3DTexture8*& p : b.m_pTexture)
        Release(&p);
    Release(&b.m_pPictureSheet);
    Release(&b.m_pAreaPicture);
    for (auto& column : b.m_pCell)
        for (IDirect3DTexture8*& p : column)
            Release(&p);
}

void MiniGame07_LoadAreaPicture(int nArea)
{
    CDiceBoard& b = g_DiceBoard;
    // -1 asks for the current area again, for instance after MiniGame07_ReleaseAreaPicture, which
    // leaves m_nArea as it was.
    if (nArea == -1)
        nArea = b.m_nArea;
    // The file name has two digits for the area, so only 0..99 is accepted; anything else leaves
    // the present picture alone.
    if (nArea < 0 || nArea > 99)
        return;
    Release(&b.m_pAreaPicture);
    char szName[32];
    std::snprintf(szName, sizeof(szName), "m07_01%02d._DS", nArea);
    LoadSheet(szName, &b.m_pAreaPicture);
    // The area is remembered even when its picture did not load, so a later call with -1 tries the
    // same one again.
    b.m_nArea = nArea;
}

void MiniGame07_ReleaseAreaPicture() { Release(&g_DiceBoard.m_pAreaPicture); }

void MiniGame07_ReleaseBoard()
{
    CDiceBoard& b = g_DiceBoard;
    ClearMeshList();
    FreeMapObjects(false);
    for (int i = 0; i < BOARD_EFFECTS; ++i) {
        // The board's own effect slot is ended first, then whatever else still plays from this
        // data, and only then is the data released; the other way round a running effect would be
        // left using freed data.
        MiniGame07_StopBoardEffect(i);
        if (b.m_pEffectData[i]) {
            StopEffectsOfData(b.m_pEffectData[i], false);
            CEffectMngr::Release(&b.m_pEffectData[i]);
        }
    }
    MiniGame07_ReleaseTextures();
    MiniGame07_ResetBoard();
    for (SBoardSquare& sq : b.m_Square)
        sq.m_bReach = 0;
    InitChrChipPatLoadNPL(true);
}

// Shows an effect at a point given in 640 x 480 screen units. Each effect number has one work
// slot, which MiniGame07_StopBoardEffect ends by the same number.
void MiniGame07_PutBoardEffect(float x, float y, int nEffect, float fAngle)
{
    CDiceBoard& b = g_DiceBoard;
    if (nEffect < 0 || nEffect >= BOARD_EFFECTS) {
        DebugPrintf("MiniGame07_PutBoardEffect: no effect %d\n", nEffect);
        return;
    }
    int w = 640, h = 480;
    GetBackBufferSize(&w, &h);
    // Scales the point to the real back buffer: x = 320 on a buffer 1280 wide becomes 640.
    const D3DXVECTOR3 pos(x * static_cast<float>(w) / 640.0f, y * static_cast<float>(h) / 480.0f, 0.85f);
    // An angle of exactly -1 means no rotation, and PutEffect then gets a null pointer for it.
    // Other angles are turned by 45 degrees more, so 90 becomes 135.
    const D3DXVECTOR3 rot(fAngle != -1.0f ? fAngle + 45.0f : 0.0f, 0.0f, 0.0f);
    const D3DXVECTOR3 scale(b.m_afEffectScale[nEffect][0], b.m_afEffectScale[nEffect][1],
                            b.m_afEffectScale[nEffect][2]);
    // An effect whose file did not load is passed over silently; the failure was logged when
    // loading.
    if (!b.m_pEffectData[nEffect])
        return;
    PutEffect(&b.m_pEffectWork[nEffect], nullptr, nullptr, &pos, nullptr, nullptr, fAngle != -1.0f ? &rot : nullptr,
              &scale, nullptr, b.m_pEffectData[nEffect], nullptr, 0, 0, 0);
}

void MiniGame07_StopBoardEffect(int nEffect)
{
    if (nEffect >= 0 && nEffect < BOARD_EFFECTS)
        EndEffect(&g_DiceBoard.m_pEffectWork[nEffect]);
}

// Chooses the tune by the piece's square: up to 21 gives 10, 22..66 gives 11, 67..93 gives 12,
// 94..132 gives 13, and 133 on gives 14. An operand without a piece counts as square 0.
int MiniGame07_AreaMusic(int nPiece)
{
    const SBoardPiece* p = GetBoardPiece(nPiece);
    const int s = p ? p->m_nSquare : 0;
    if (s < 22)
        return 10;
    if (s < 67)
        return 11;
    if (s <= 93)
        return 12;
    return s < 133 ? 13 : 14;
}

void MiniGame07_PlayBoardMusic(int n)
{
    // -1 takes the tune from the square where the chosen character stands.
    if (n == -1)
        n = MiniGame07_AreaMusic(g_DiceGame.m_nCharacter);
    // 0 leaves the music as it is, and a tune already playing is not started over.
    if (n == 0 || GetBgmNo() == n)
        return;
    FadeOutBgm(n, 600, 0);
}
