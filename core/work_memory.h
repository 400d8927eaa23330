// The program's large buffers: a fixed set of work areas, each one block
// allocated at start-up and freed at shutdown, every step logged with the
// running total.
#pragma once

#include "win_types.h"

class CWorkMemory {
public:
    CWorkMemory();
    ~CWorkMemory();
    CWorkMemory(const CWorkMemory&) = delete;
    CWorkMemory& operator=(const CWorkMemory&) = delete;

    // Null when already held or when the memory cannot be had.
    void* Alloc(DWORD dwSize);
    void Free();

    BYTE m_bAlloc;
    HGLOBAL m_hMem;
    void* m_pMem;
    DWORD m_dwSize;
};

// Bytes held by all work areas together.
extern DWORD g_dwWorkMemoryTotal;

// Area sizes.
constexpr DWORD WORK_LIB_HEADER_SIZE = 63 * 4000 * 36;   // archive directory table
constexpr DWORD WORK_BUFF_SIZE = 0x1000000;              // general decompression target
constexpr DWORD WORK_READ_BUFF_OFFSET = 0xA00000;        // compressed reads, inside BuffWork
constexpr DWORD WORK_READ_BUFF_SIZE = WORK_BUFF_SIZE - WORK_READ_BUFF_OFFSET;
constexpr DWORD WORK_TEXTURE_FILE_SIZE = 0x401000;       // texture entries before creation
constexpr DWORD WORK_CHIP_SIZE = 0x2000000;              // character chip pictures
constexpr DWORD WORK_PAT_SIZE = 0x400000;                // character patterns
constexpr DWORD WORK_GAME_WAKU_SIZE = 0x140000;          // ten window frames of 128 KiB
constexpr DWORD WORK_GAME_WAKU_FRAME_SIZE = 0x20000;
constexpr DWORD WORK_MINI_FONT_SIZE = 0x30000;           // the small font
constexpr DWORD WORK_FACE_SIZE = 0x80000;                // face cache, 16 x 32 KiB
constexpr DWORD WORK_TEXT_TABLE_SIZE = 0x80000;          // the DT22 tables
constexpr DWORD WORK_TEXT_TABLE_LIMIT = 0x70000;         // of which the tables may use this much
constexpr DWORD WORK_MINIMAP_SIZE = 0x400000;            // the minimap

// The areas' addresses while they are held (null otherwise).
extern BYTE* g_pLibHeader;
extern BYTE* g_pBuffWork;
extern BYTE* g_pReadBuff;  // g_pBuffWork + WORK_READ_BUFF_OFFSET
extern BYTE* g_pTextureFileWork;
extern BYTE* g_pChipWork;
extern BYTE* g_pPatWork;
extern BYTE* g_pGameWaku;
extern BYTE* g_pMiniFont;
extern BYTE* g_pFaceWork;
extern BYTE* g_pTextTable;
extern BYTE* g_pMinimapWork;

// Allocates every area in order; false at the first that fails (the areas
// before it stay held until FreeWorkMemory).
bool AllocWorkMemory();
// Frees every area and clears every pointer above.
void FreeWorkMemory();
// At exit, after shutdown: logs what is still held, when anything is.
void ReportWorkMemoryLeak();
