// The dice board: up to 256 squares on a 4096 x 4096 plane drawn as 8 x 8
// cells of 512 units, the six tables a character's board is made from, the
// placing of enemies and chests near the player, the walks over the square
// chain, and the board's textures, effects and music.
#pragma once

#include "d3dx8math.h"
#include "minigame/action/dice_game.h"
#include "script/data_table.h"

struct IDirect3DTexture8;
struct SEffectData;
class CBattleEffect;

constexpr int BOARD_GRID = 8;
constexpr float BOARD_CELL_SIZE = 512.0f;
constexpr float BOARD_SIZE = 4096.0f;
constexpr int BOARD_EFFECTS = 48;
constexpr int BOARD_TEXTURES = 10;
constexpr int BOARD_ENEMY_KINDS = 8;
constexpr float BOARD_NEAR_RANGE = 1000.0f;

// Square types.
constexpr int SQUARE_PLAIN = 0;
constexpr int SQUARE_TREASURE = 2;
constexpr int SQUARE_STOP = 3;
constexpr int SQUARE_STOP2 = 4;
constexpr int SQUARE_CHECKPOINT = 5;
constexpr int SQUARE_GOAL = 10;

// The six tables, in loading order.
enum EBoardTable {
    BOARD_TABLE_SQUARES,      // DT22_T_SUGO
    BOARD_TABLE_EVENTS,       // DT22_T_SUGOEV of the character
    BOARD_TABLE_COMMON,       // DT22_T_SUALL
    BOARD_TABLE_ENEMIES,      // DT22_T_SUGOEN
    BOARD_TABLE_PLAYER_MOTION,// DT22_T_SUGOAN
    BOARD_TABLE_ENEMY_MOTION, // DT22_T_SUENAN
    BOARD_TABLE_COUNT
};
constexpr DWORD BOARD_TABLE_SQUARES_ID = 0x22003A;
constexpr DWORD BOARD_TABLE_EVENTS_ID = 0x22003F;  // + character
constexpr DWORD BOARD_TABLE_COMMON_ID = 0x22004F;
constexpr DWORD BOARD_TABLE_ENEMIES_ID = 0x22003B;
constexpr DWORD BOARD_TABLE_PLAYER_MOTION_ID = 0x22003C;
constexpr DWORD BOARD_TABLE_ENEMY_MOTION_ID = 0x22003E;
// Row sizes and markers of the tables.
constexpr DWORD BOARD_SQUARE_ROW = 14;
constexpr DWORD BOARD_PLACEMENT_ROW = 8;
constexpr WORD BOARD_SQUARE_END = 256;
constexpr DWORD BOARD_ENEMY_ROW = 38;
constexpr WORD BOARD_ENEMY_END = 999;
constexpr int BOARD_ENEMY_SEARCH = 999;

struct SBoardSquare {
    int m_nEvent;
    int m_nBack;    // 0: the previous index
    int m_nNext;    // 0: the next index; with m_nBranch, the first way
    int m_nBranch;  // the fork's second way, 0 none
    float m_fX, m_fZ;
    int m_nType;
    int m_nEnemy1, m_nDir1, m_nEnemy2, m_nDir2;
    BYTE m_bNear;
    int m_nOccupant1, m_nOccupant2;
    BYTE m_bReach;

    bool IsFork() const { return m_nNext != 0 && m_nBranch != 0; }
    void Reset();
    void ResetOccupants();
};

class CDiceBoard {
public:
    WORD m_awEnemyChip[BOARD_ENEMY_KINDS];
    BYTE m_byGrid[BOARD_GRID][BOARD_GRID];          // [column][row]
    float m_afGridOrigin[BOARD_GRID][BOARD_GRID][2];
    IDirect3DTexture8* m_pCell[BOARD_GRID][BOARD_GRID];
    int m_nSquareCount;
    SBoardSquare m_Square[BOARD_SQUARES];
    SEffectData* m_pEffectData[BOARD_EFFECTS];
    CBattleEffect* m_pEffectWork[BOARD_EFFECTS];
    float m_afEffectScale[BOARD_EFFECTS][3];
    IDirect3DTexture8* m_pTexture[BOARD_TEXTURES];
    IDirect3DTexture8* m_pPictureSheet;
    IDirect3DTexture8* m_pAreaPicture;
    int m_nArea;
    // The loaded tables (an empty view: not loaded, never read).
    STableView m_Table[BOARD_TABLE_COUNT];

    // A square index inside the board's squares.
    bool IsSquare(int n) const { return n >= 0 && n < m_nSquareCount && n < BOARD_SQUARES; }
};
extern CDiceBoard g_DiceBoard;

void MiniGame07_ResetBoard();
// The six tables of the character into the text-table area (the main
// tables are gone until LoadTextTables runs again); false when one fails.
bool MiniGame07_LoadTextTable(int nCharacter);
void MiniGame07_FillSquares();
// False when the pieces ran out while placing.
bool MiniGame07_BuildBoard(int nCharacter);
void MiniGame07_MarkGridCells();
void MiniGame07_MarkNear(int nSquare);
bool MiniGame07_PlacePieces(int nSquare);
void MiniGame07_FadeOutBoardPieces();
void MiniGame07_FadeInBoardPieces();
// Mark kinds of the walk ahead.
constexpr int WALK_MARK_REACH = 0;
constexpr int WALK_MARK_NEAR = 1;
void MiniGame07_WalkAhead(int nCount, int nSquare, int nMark);
int MiniGame07_FindCheckpointBack(int nSquare);
int MiniGame07_FindEventSquareBack(int nSquare);
// The next square by the forward link (0: the next index) and by the back
// link (0: the previous one); -1 when it lies outside the squares.
int MiniGame07_NextSquare(int nSquare);
int MiniGame07_PrevSquare(int nSquare);
// Script n of the character's and of the common table, with the bytes up
// to its table's end; null when the table or the entry is missing.
const BYTE* MiniGame07_GetEventScript(int n, DWORD* pdwSize = nullptr);
const BYTE* MiniGame07_GetCommonScript(int n, DWORD* pdwSize = nullptr);
// Entry n of any of the six tables by its offset list.
const BYTE* MiniGame07_GetTableEntry(int nTable, int n, DWORD* pdwSize = nullptr);
// False when the id is missing or the battle holds two enemies already.
bool MiniGame07_LoadEnemy(int nPiece, int nId);
void MiniGame07_LoadPlayerMotion(int nPiece, int nType);
void MiniGame07_LoadEnemyMotion(int nPiece, int nType);
// Decodes a motion script into the piece's entries (at most 99 and the end).
void MiniGame07_DecodeMotion(int nPiece, const BYTE* pScript, DWORD dwSize);
void MiniGame07_LoadCharSet(int nCharacter);
// The (chip file, pattern file) pair of a character's chip slot.
void MiniGame07_GetCharSetPair(int nCharacter, int nSlot, bool bAlternate, DWORD* pdwChip, DWORD* pdwPattern);
// A character's display name (kept when the board's tables were loaded).
const char* MiniGame07_GetCharName(int nCharacter);

// ---- textures, effects, music ----
void MiniGame07_LoadTextures();
void MiniGame07_ReleaseTextures();
void MiniGame07_LoadCharIcon(int nCharacter);
void MiniGame07_LoadAreaPicture(int nArea);
void MiniGame07_ReleaseAreaPicture();
void MiniGame07_ReleaseBoard();
void MiniGame07_PutBoardEffect(float x, float y, int nEffect, float fAngle);
void MiniGame07_StopBoardEffect(int nEffect);
void MiniGame07_PlayBoardMusic(int n);
int MiniGame07_AreaMusic(int nPiece);
// The cell texture's name: "m07_00%02d._DS" of 8 x row + column.
void MiniGame07_CellName(int nColumn, int nRow, char (&szName)[32]);
// The effect file of a board effect ("minigame\\<name>.eff") and its scale.
const char* MiniGame07_EffectName(int nEffect);
float MiniGame07_EffectScale(int nEffect);
// The character icon's archive entry.
DWORD MiniGame07_CharIconId(int nCharacter);

// Board texture slots.
constexpr int BOARD_TEX_SHARED = 0;   // "m02_0003": shadows, arrows, chests, numbers
constexpr int BOARD_TEX_MAP = 1;      // "m07_0200"
constexpr int BOARD_TEX_ICON = 3;     // the character icon
