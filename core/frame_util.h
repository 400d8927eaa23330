// Shared services of every frame loop: the message pump, the program's random
// numbers, the two small stacks every script thread carries, and path, copy
// and Shift-JIS helpers.
#pragma once

#include "win_types.h"

// Sleeps 0 ms, then dispatches every queued message. A WM_QUIT throws the
// fatal error (THROW_ABORT_PROGRAM): closing the window ends the game that way.
int PumpMessages();
// The pump of long loads (between reads, entries or pieces): PumpMessages
// when a message is waiting; otherwise nothing, so that a load does not
// give up the processor at every step.
void PumpWaitingMessages();
// The last message the pump retrieved; its wParam is the program's exit code.
extern MSG g_LastMessage;

// The program's random numbers: a 32-bit linear congruential generator.
void SeedRandom(DWORD dwSeed);     // also seeds the C run time's rand()
void SetRandomSeed(DWORD dwSeed);
int Random();                      // 0..32767
WORD RandomBelow(WORD wRange);     // 0..range-1; 0 for range 0, drawing nothing

constexpr int SCRIPT_STACK_DEPTH = 4;

// A script thread's return stack (last in, first out despite the name).
// Kept as plain data: it is part of the script thread records.
struct CScriptQueue {
    BYTE m_byCount;
    SHORT m_sItem[SCRIPT_STACK_DEPTH];

    void Init();
    void Push(SHORT sItem);  // a fifth push is a fatal error
    SHORT Pop();             // -1 when empty
};
static_assert(sizeof(CScriptQueue) == 10);

// A script thread's mark stack.
struct CScriptStack {
    BYTE m_byCount;
    BYTE m_byItem[SCRIPT_STACK_DEPTH];

    void Init();
    void Push(BYTE byItem);  // a fifth push is a fatal error
    BYTE Pop();              // 255 when empty
};
static_assert(sizeof(CScriptStack) == 5);

// The module's file name cut after its last backslash (buffer of 256).
constexpr int MODULE_DIR_SIZE = 256;
void GetModuleDir(HMODULE hModule, char* pszDir);
// The source up to its first '.', at most 260 characters, then a zero
// (destination of 261 bytes).
constexpr int BASE_NAME_MAX = 260;
void CopyBaseName(char* pszDest, const char* pszSrc);
// dest = head followed by tail; dest may be head itself.
void ConcatPath(char* pszDest, const char* pszTail, const char* pszHead);
// Copy n bytes forward, one at a time, and return the advanced pointer.
void* CopyAdvanceDest(void* pDest, const void* pSrc, size_t n);
const void* CopyAdvanceSrc(void* pDest, const void* pSrc, size_t n);
// First byte of a double-byte Shift-JIS character (0x80-0x9F, 0xE0-0xFF).
inline bool IsSjisLeadByte(BYTE by) { return (by >= 0x80 && by <= 0x9F) || by >= 0xE0; }
