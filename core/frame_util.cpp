/*
 * Drains the Windows message queue for the game's loops, draws the program's random numbers, runs
 * the fixed-depth stacks kept in script thread records, and joins paths and copies bytes. The pump
 * leaves by exception on WM_QUIT, so a caller sees no return value for it. The random functions
 * share one 32-bit state, so each draw moves the sequence on for every later caller.
 */
#include "core/frame_util.h"

#include <cstdlib>
#include <cstring>

#include "core/debug_log.h"
#include "win_base.h"

MSG g_LastMessage = {};

int PumpMessages()
{
    Sleep(0);
    while (PeekMessageA(&g_LastMessage, nullptr, 0, 0, PM_REMOVE)) {
        // The quit message is already in g_LastMessage when the throw leaves, so its wParam
        // survives as the exit code.
        if (g_LastMessage.message == WM_QUIT)
            throw THROW_ABORT_PROGRAM;
        TranslateMessage(&g_LastMessage);
        DispatchMessageA(&g_LastMessage);
    }
    return 0;
}

void PumpWaitingMessages()
{
    if (PeekMessageA(nullptr, nullptr, 0, 0, PM_NOREMOVE))
        PumpMessages();
}

// ---- random numbers ----

namespace {
DWORD g_dwRandomState = 12345;
} // namespace

void SeedRandom(DWORD dwSeed)
{
    g_dwRandomState = dwSeed;
    std::srand(dwSeed);
}

void SetRandomSeed(DWORD dwSeed) { g_dwRandomState = dwSeed; }

int Random()
{
    // The draw comes from bits 16 to 30 of the product, before the increment. From state 1 the
    // product is 22695477, giving 346 and the new state 22695478.
    const DWORD dwProduct = g_dwRandomState * 22695477u;
    g_dwRandomState = dwProduct + 1;
    return static_cast<int>((dwProduct >> 16) & 0x7FFF);
}

WORD RandomBelow(WORD wRange)
{
    if (wRange == 0)
        return 0;
    return static_cast<WORD>(Random() % wRange);
}

// ---- script stacks ----
// The count is part of data that scripts and saves carry; a count past the
// depth is treated as full (push) or as empty (pop) rather than indexed.

void CScriptQueue::Init()
{
    m_byCount = 0;
    for (SHORT& s : m_sItem)
        s = -1;
}

void CScriptQueue::Push(SHORT sItem)
{
    if (m_byCount >= SCRIPT_STACK_DEPTH)
        RaiseError("スクリプト内のキュー容量が不足！\n");
    m_sItem[m_byCount++] = sItem;
}

SHORT CScriptQueue::Pop()
{
    if (m_byCount == 0 || m_byCount > SCRIPT_STACK_DEPTH) {
        DebugTrace("デキューしすぎ！\n");
        return -1;
    }
    return m_sItem[--m_byCount];
}

void CScriptStack::Init()
{
    m_byCount = 0;
    for (BYTE& b : m_byItem)
        b = 255;
}

void CScriptStack::Push(BYTE byItem)
{
    if (m_byCount >= SCRIPT_STACK_DEPTH)
        RaiseError("スタック容量が不足！\n");
    m_byItem[m_byCount++] = byItem;
}

BYTE CScriptStack::Pop()
{
    if (m_byCount == 0 || m_byCount > SCRIPT_STACK_DEPTH)
        return 255;
    return m_byItem[--m_byCount];
}

// ---- paths and copies ----

void GetModuleDir(HMODULE hModule, char* pszDir)
{
    // Emptied first, so a failed lookup leaves an empty string for the search below.
    pszDir[0] = '\0';
    GetModuleFileNameA(hModule, pszDir, MODULE_DIR_SIZE);
    pszDir[MODULE_DIR_SIZE - 1] = '\0';
    if (char* pLast = std::strrchr(pszDir, '\\'))
        pLast[1] = '\0';
}

void CopyBaseName(char* pszDest, const char* pszSrc)
{
    int i = 0;
    for (; i < BASE_NAME_MAX && pszSrc[i] != '\0' && pszSrc[i] != '.'; ++i)
        pszDest[i] = pszSrc[i];
    pszDest[i] = '\0';
}

void ConcatPath(char* pszDest, const char* pszTail, const char* pszHead)
{
    // Both lengths are taken before anything moves: when pszDest is pszHead, the tail overwrites
    // the head's terminator.
    const size_t nHead = std::strlen(pszHead);
    const size_t nTail = std::strlen(pszTail);
    // The tail may lie inside the destination's old contents; move it first.
    std::memmove(pszDest + nHead, pszTail, nTail + 1);
    if (pszDest != pszHead)
        std::memmove(pszDest, pszHead, nHead);
}

void* CopyAdvanceDest(void* pDest, const void* pSrc, size_t n)
{
    auto* d = static_cast<BYTE*>(pDest);
    const auto* s = static_cast<const BYTE*>(pSrc);
    // The ascending order matters on overlap: with pDest one byte past pSrc, the first byte
    // repeats through the whole run, unlike memmove.
    for (size_t i = 0; i < n; ++i)
        d[i] = s[i];
    return d + n;
}

const void* CopyAdvanceSrc(void* pDest, const void* pSrc, size_t n)
{
    CopyAdvanceDest(pDest, pSrc, n);
    return static_cast<const BYTE*>(pSrc) + n;
}
