// The six tables of a character's board: their loading into the text-table
// area, the squares, the enemy rows, the motion scripts, and the program's
// character sets.
#include <cstdio>
#include <cstring>

#include "core/archive.h"
#include "core/debug_log.h"
#include "core/frame_util.h"
#include "core/work_memory.h"
#include "field/chip_store.h"
#include "minigame/action/board.h"
#include "minigame/action/board_piece.h"

namespace {

// Loads a character's board tables one after another into the shared text-table area and turns
// their rows into squares, enemies and motion lists. MiniGame07_LoadTextTable comes first: it
// saves the character names, then sets the views in g_DiceBoard.m_Table through which the other
// loaders read. Enemy and player motions are looked up by type and decoded into the piece's own
// list, so they no longer need the script bytes. Character chip sets do not use the tables; their
// file ids are worked out from constants here.
constexpr int kNameSize = 64;
// Copies of the names, kept outside the text-table area so that they outlast its reloading. Pieces
// point straight into this array.
char s_szCharName[BOARD_PLAYER_PIECES][kNameSize];

// The chip and pattern files of a character set: chip files base + k and
// pattern files base + offset + k for the four sheets k, of which each
// animation's chip slot takes one (stand and stance, walk, attack, hit and
// down).
struct SCharSet {
    DWORD dwBase;
    DWORD dwPatternOffset;
};
constexpr SCharSet kCharSets[BOARD_PLAYER_PIECES] = {
    {0x270000, 4}, {0x270388, 4}, {0x070020, 8}, {0x270530, 4}, {0x270540, 4}, {0x270550, 4},
    {0x270560, 4}, {0x270570, 4}, {0x270580, 4}, {0x270590, 4}, {0x2705A0, 4}, {0x2705B0, 4},
    {0x2705C0, 4}, {0x2705D0, 4}, {0x2705E0, 4}, {0x2705F0, 4},
};
// Character 6's other look (while its ability runs).
constexpr SCharSet kAlternateSet = {0x270458, 5};
// The sheet k for each chip slot: slots 0 and 2 share sheet 0, slots 1 and 3 share sheet 1, slot 4
// has sheet 2, and slots 5 and 6 share sheet 3.
constexpr int kSlotSheet[PIECE_CHIPS] = {0, 1, 0, 1, 2, 3, 3};

// Motion m of a type: 0..3 for the player's types 4, 5, 6, 10; -1 other.
int PlayerMotionIndex(int nType)
{
    // The result is the position within a character's group of four scripts, so this order has to
    // match the motion table.
    switch (nType) {
    case 4: return 0;
    case 5: return 1;
    case 6: return 2;
    case 10: return 3;
    default: return -1;
    }
}

// Types 4, 5 and 6 give 0, 1 and 2, the place within an enemy class's group of three scripts;
// other types give -1.
int EnemyMotionIndex(int nType) { return nType >= 4 && nType <= 6 ? nType - 4 : -1; }

void KeepCharNames()
{
    for (int c = 0; c < BOARD_PLAYER_PIECES; ++c) {
        const char* psz = GetNameText(c, false);
        // A name that cannot be had leaves the earlier copy in place; a long one is cut to 63
        // characters.
        if (psz)
            std::snprintf(s_szCharName[c], kNameSize, "%s", psz);
    }
}

// A negative or absent entry still goes to the decoder, with a null script, so the piece ends up
// with an empty list and not with its previous motion.
void LoadMotion(int nPiece, EBoardTable eTable, int nEntry)
{
    DWORD dwSize = 0;
    const BYTE* p = nEntry >= 0 ? MiniGame07_GetTableEntry(eTable, nEntry, &dwSize) : nullptr;
    MiniGame07_DecodeMotion(nPiece, p, p ? dwSize : 0);
}

}  // namespace

bool MiniGame07_LoadTextTable(int nCharacter)
{
    CDiceBoard& b = g_DiceBoard;
    // The names of the main tables are about to be overwritten.
    KeepCharNames();
    ClearTextTablesKeepPlayers();
    // All views are cleared before loading. After a failure, the tables not reached are seen as
    // absent and not as stale pointers into overwritten memory.
    for (STableView& t : b.m_Table)
        t = STableView{};
    if (!g_pTextTable) {
        DebugPrintf("MiniGame07_LoadTextTable: no text-table work area\n");
        return false;
    }
    BYTE* const pEnd = g_pTextTable + WORK_TEXT_TABLE_LIMIT;
    BYTE* pCursor = g_pTextTable;
    const bool bCharacter = nCharacter >= 0 && nCharacter < BOARD_PLAYER_PIECES;
    // The order must follow EBoardTable, because position i here becomes m_Table[i].
    const DWORD adwIds[BOARD_TABLE_COUNT] = {
        BOARD_TABLE_SQUARES_ID,
        bCharacter ? BOARD_TABLE_EVENTS_ID + static_cast<DWORD>(nCharacter) : 0,
        BOARD_TABLE_COMMON_ID,
        BOARD_TABLE_ENEMIES_ID,
        BOARD_TABLE_PLAYER_MOTION_ID,
        BOARD_TABLE_ENEMY_MOTION_ID,
    };
    // The tables are packed end to end, each load moving pCursor on to where the next begins.
    // Without a character only the square table is loaded, and the function still returns true.
    for (int i = 0; i < BOARD_TABLE_COUNT; ++i) {
        // No character: the list ends before its event table.
        if (adwIds[i] == 0)
            break;
        BYTE* pTable = pCursor;
        if (!LoadDataBZnext(&pCursor, adwIds[i], pEnd)) {
            DebugPrintf("MiniGame07_LoadTextTable %06X is Failed!.\n", static_cast<unsigned>(adwIds[i]));
            // The area is cut back to the start of the table that failed, so those loaded before
            // it remain usable.
            SetTextTableEnd(pTable);
            return false;
        }
        b.m_Table[i] = STableView{pTable, static_cast<DWORD>(pCursor - pTable)};
    }
    SetTextTableEnd(pCursor);
    return true;
}

void MiniGame07_FillSquares()
{
    CDiceBoard& b = g_DiceBoard;
    const STableView& t = b.m_Table[BOARD_TABLE_SQUARES];
    int nCount = 0;
    if (t.pData) {
        // The table's first word is the offset of the square rows.
        const DWORD dwRows = t.Word(0);
        for (; nCount < BOARD_SQUARES; ++nCount) {
            const BYTE* row = t.At(dwRows + BOARD_SQUARE_ROW * static_cast<DWORD>(nCount), BOARD_SQUARE_ROW);
            if (!row) {
                DebugPrintf("MiniGame07_FillSquares: the square rows run past the table after %d\n", nCount);
                break;
            }
            // The end mark stands in the place of the event word, so it has to be tested before
            // the row is stored.
            if (ReadWord(row) == BOARD_SQUARE_END)
                break;
            SBoardSquare& sq = b.m_Square[nCount];
            sq.m_nEvent = ReadWord(row);
            sq.m_nBack = ReadWord(row + 2);
            sq.m_nNext = ReadWord(row + 4);
            sq.m_nBranch = ReadWord(row + 6);
            sq.m_fX = static_cast<float>(ReadWord(row + 8));
            sq.m_fZ = static_cast<float>(ReadWord(row + 10));
            sq.m_nType = ReadWord(row + 12);
        }
    }
    b.m_nSquareCount = nCount;
    // Squares past the last row are blanked, so none survive from the board before. Without a
    // table nCount is still 0 and the whole array is blanked.
    for (int i = nCount; i < BOARD_SQUARES; ++i) {
        SBoardSquare& sq = b.m_Square[i];
        sq.m_nEvent = -1;
        sq.m_nBack = sq.m_nNext = sq.m_nBranch = 0;
        sq.m_fX = sq.m_fZ = 0.0f;
        sq.m_nType = -1;
    }
}

// Searches the enemy table for nId, enters the piece in the battle and fills in its values. The
// first row with the id wins. False means that the piece was not changed.
bool MiniGame07_LoadEnemy(int nPiece, int nId)
{
    SBoardPiece* p = GetBoardPiece(nPiece);
    if (!p)
        return false;
    const STableView& t = g_DiceBoard.m_Table[BOARD_TABLE_ENEMIES];
    for (int i = 1; i <= BOARD_ENEMY_SEARCH; ++i) {
        // The table opens with a list of word offsets, one per row. The search begins at index 1,
        // whose offset is the word at byte 2; both that word and the row it leads to are checked
        // against the table's size.
        const BYTE* row = t.Has(2 * static_cast<DWORD>(i), 2) ? t.At(t.Word(2 * static_cast<DWORD>(i)), BOARD_ENEMY_ROW)
                                                             : nullptr;
        if (!row) {
            DebugPrintf("MiniGame07_LoadEnemy: enemy row %d is not in the table\n", i);
            return false;
        }
        const WORD wId = ReadWord(row);
        if (wId == BOARD_ENEMY_END)
            break;
        if (wId != nId)
            continue;
        SDiceGame& g = g_DiceGame;
        // Tested before anything is written, so a full battle leaves both the list and the piece
        // as they were.
        if (g.m_nEnemyCount >= BOARD_BATTLE_ENEMIES) {
            DebugPrintf("MiniGame07_LoadEnemy: the battle holds %d enemies already\n", g.m_nEnemyCount);
            return false;
        }
        // The index comes from the pointer and not from nPiece, since an operand such as 128
        // stands for another piece's number.
        g.m_anEnemy[g.m_nEnemyCount++] = static_cast<int>(p - g_BoardPiece);
        p->m_nHp = p->m_nMaxHp = ReadWord(row + 2);
        p->m_nDieMin = ReadWord(row + 4);
        p->m_nDieMax = ReadWord(row + 6);
        // Three pairs of chip and pattern ids, eight bytes each: chips at 12, 20 and 28, patterns
        // at 16, 24 and 32. The remaining chip slots are not touched.
        for (int k = 0; k < 3; ++k)
            LoadChrChipPat(&p->m_awChip[k], ReadDword(row + 12 + 8 * k), ReadDword(row + 16 + 8 * k));
        p->m_wChipSlot = p->m_awChip[0];
        p->m_nClass = ReadWord(row + 8);
        const char* pszName = t.Text(ReadWord(row + 36));
        p->m_pszName = pszName ? pszName : "";
        return true;
    }
    DebugPrintf("MiniGame07_LoadEnemy: no enemy %d\n", nId);
    return false;
}

// Turns a byte script into the piece's motion list: one opcode byte, then its operands as words.
// The old list is reset first, so a null or empty script leaves just the end entry.
void MiniGame07_DecodeMotion(int nPiece, const BYTE* pScript, DWORD dwSize)
{
    SBoardPiece* p = GetBoardPiece(nPiece);
    if (!p)
        return;
    p->ResetMotions();
    DWORD at = 0;
    WORD w[3];
    // Reads n operands; false when the script ends inside them.
    const auto operands = [&](int n) {
        // Checks the whole group before reading any of it, so a script cut short is never read
        // past its end.
        if (at + 2u * static_cast<DWORD>(n) > dwSize)
            return false;
        for (int i = 0; i < n; ++i, at += 2)
            w[i] = ReadWord(pScript + at);
        return true;
    };
    int n = 0;
    // The last entry is kept for the end.
    while (pScript && n < PIECE_MOTIONS - 1 && at < dwSize) {
        const BYTE byOp = pScript[at++];
        int nKind = 0, nValue = 0, nValue2 = 0;
        float fFactor = 0.0f;
        bool bRead = true;
        switch (byOp) {
        case 0:
            // Opcode 0 ends the script by the same flag that marks missing operands; both leave
            // the loop without storing an entry.
            bRead = false;
            break;
        case 1:
            if ((bRead = operands(2))) {
                nKind = w[0];
                // A pattern with a time of 0 gets the default: words 12 and 0 give pattern 12 for
                // 10 ms.
                nValue = w[1] ? w[1] : MOTION_DEFAULT_WAIT;
            }
            break;
        case 2:
        case 3:
        case 8:
            if ((bRead = operands(1))) {
                nKind = byOp == 2 ? MOTION_CHIP : (byOp == 3 ? MOTION_SOUND : MOTION_STOP_EFFECT);
                nValue = w[0];
            }
            break;
        case 4:
            if ((bRead = operands(2))) {
                nKind = MOTION_VOICE;
                // Picks between two voices while decoding, so the choice holds until the script is
                // decoded again. A second word of 0 means there is no alternative; otherwise an
                // odd draw takes the first and an even one the second.
                nValue = (w[1] == 0 || Random() % 100 % 2 == 1) ? w[0] : w[1];
            }
            break;
        case 5:
            nKind = MOTION_HIT;
            nValue = MOTION_DEFAULT_WAIT;
            break;
        case 6:
            if ((bRead = operands(2))) {
                // The first word only selects the kind, 128 for MOTION_EFFECT and anything else
                // for the target, and is not kept itself.
                nKind = w[0] == 128 ? MOTION_EFFECT : MOTION_EFFECT_AT_TARGET;
                nValue = w[1];
            }
            break;
        case 7:
            if ((bRead = operands(3))) {
                nKind = MOTION_SHIFT;
                nValue = w[0];
                nValue2 = w[1];
                // The factor is written in hundredths: 150 becomes 1.5.
                fFactor = static_cast<float>(w[2]) * 0.01f;
            }
            break;
        default:
            // Goes on with the while loop: an unknown opcode is skipped as a single byte and uses
            // no entry, and the byte after it is read as the next opcode.
            continue;
        }
        if (!bRead)
            break;
        p->m_Motion[n].nKind = nKind;
        p->m_Motion[n].nValue = nValue;
        p->m_Motion[n].nValue2 = nValue2;
        p->m_Motion[n].fFactor = fFactor;
        ++n;
    }
    // The loop stops at PIECE_MOTIONS - 1 entries, so n is at most 99 and the end mark always has
    // room.
    p->m_Motion[n].nKind = MOTION_END;
    p->m_Motion[n].nValue = MOTION_DEFAULT_WAIT;
}

void MiniGame07_LoadPlayerMotion(int nPiece, int nType)
{
    const SBoardPiece* p = GetBoardPiece(nPiece);
    if (!p)
        return;
    const int nIndex = static_cast<int>(p - g_BoardPiece);
    // A piece that is not a player character takes the script of the chosen character, while the
    // list is still decoded into the piece itself.
    const int nCharacter = nIndex < BOARD_PLAYER_PIECES ? nIndex : g_DiceGame.m_nCharacter;
    const int m = PlayerMotionIndex(nType);
    // Four scripts per character: character 3 with type 6 reads entry 3 * 4 + 2 = 14. An unknown
    // type empties the list.
    LoadMotion(nIndex, BOARD_TABLE_PLAYER_MOTION, m < 0 ? -1 : nCharacter * 4 + m);
}

void MiniGame07_LoadEnemyMotion(int nPiece, int nType)
{
    const SBoardPiece* p = GetBoardPiece(nPiece);
    if (!p)
        return;
    // The entry is found through m_nClass, which MiniGame07_LoadEnemy sets, so the enemy must be
    // loaded first. Class 2 with type 5 reads entry 2 * 3 + 1 = 7.
    const int m = EnemyMotionIndex(nType);
    LoadMotion(static_cast<int>(p - g_BoardPiece), BOARD_TABLE_ENEMY_MOTION,
               m < 0 || p->m_nClass < 0 ? -1 : p->m_nClass * 3 + m);
}

void MiniGame07_GetCharSetPair(int nCharacter, int nSlot, bool bAlternate, DWORD* pdwChip, DWORD* pdwPattern)
{
    *pdwChip = *pdwPattern = 0;
    // Both results are already 0 at this point, so a bad character or slot yields the pair 0 / 0.
    if (nCharacter < 0 || nCharacter >= BOARD_PLAYER_PIECES || nSlot < 0 || nSlot >= PIECE_CHIPS)
        return;
    // Character 2 with slot 5 uses sheet 3: chip 0x070020 + 3 = 0x070023 and pattern 0x070023 + 8
    // = 0x07002B. The alternate set is used for whatever character is passed, so the caller
    // decides whom it suits.
    const SCharSet& set = bAlternate ? kAlternateSet : kCharSets[nCharacter];
    *pdwChip = set.dwBase + static_cast<DWORD>(kSlotSheet[nSlot]);
    *pdwPattern = *pdwChip + set.dwPatternOffset;
}

void MiniGame07_LoadCharSet(int nCharacter)
{
    SBoardPiece* p = nCharacter >= 0 && nCharacter < BOARD_PLAYER_PIECES ? &g_BoardPiece[nCharacter] : nullptr;
    if (!p)
        return;
    // The look is chosen at the time of loading; when m_nEffectFlags changes, the set must be
    // loaded again to show it.
    const bool bAlternate = nCharacter == 6 && p->m_nEffectFlags != 0;
    for (int k = 0; k < PIECE_CHIPS; ++k) {
        DWORD dwChip, dwPattern;
        MiniGame07_GetCharSetPair(nCharacter, k, bAlternate, &dwChip, &dwPattern);
        // A slot that fails is logged and the loop goes on to the others.
        if (!LoadChrChipPat(&p->m_awChip[k], dwChip, dwPattern))
            DebugPrintf("MiniGame07_LoadCharSet: chips %06X / %06X of character %d did not load\n",
                        static_cast<unsigned>(dwChip), static_cast<unsigned>(dwPattern), nCharacter);
    }
    p->m_wChipSlot = p->m_awChip[0];
    // The piece keeps a pointer to the saved copy, so its name stays valid when the tables are
    // loaded again.
    p->m_pszName = MiniGame07_GetCharName(nCharacter);
}

const char* MiniGame07_GetCharName(int nCharacter)
{
    if (nCharacter < 0 || nCharacter >= BOARD_PLAYER_PIECES)
        return "";
    return s_szCharName[nCharacter];
}
