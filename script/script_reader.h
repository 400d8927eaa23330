// Reads a command's operands out of a script slot, never past the file's
// loaded length: a read beyond it gives 0 and marks the reader failed, and
// the dispatcher then ends the thread.
#pragma once

#include "win_types.h"

class CScriptReader {
public:
    CScriptReader(const BYTE* pBase, DWORD dwSize, DWORD dwPos) : m_pBase(pBase), m_dwSize(dwSize), m_dwPos(dwPos) {}

    BYTE U8()
    {
        if (m_dwPos + 1 > m_dwSize)
            return Fail();
        return m_pBase[m_dwPos++];
    }
    WORD U16()
    {
        if (m_dwPos + 2 > m_dwSize)
            return Fail();
        const WORD w = static_cast<WORD>(m_pBase[m_dwPos] | (m_pBase[m_dwPos + 1] << 8));
        m_dwPos += 2;
        return w;
    }
    DWORD U32()
    {
        if (m_dwPos + 4 > m_dwSize)
            return Fail();
        const BYTE* p = m_pBase + m_dwPos;
        m_dwPos += 4;
        return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
               (static_cast<DWORD>(p[3]) << 24);
    }
    SHORT I16() { return static_cast<SHORT>(U16()); }
    int I32() { return static_cast<int>(U32()); }
    // An i32 in thousandths.
    float K() { return static_cast<float>(I32()) * 0.001f; }
    void Skip(DWORD n)
    {
        if (m_dwPos + n > m_dwSize)
            Fail();
        else
            m_dwPos += n;
    }
    // A message text: up to and past its terminating zero, read by the
    // message code's own rules.
    void SkipText();
    // A name operand: the string in place (up to its zero, which must lie
    // in the file); the reader moves past the zero. Null on failure.
    const char* Name();
    // Menu item lines up to and past their terminating zero.
    void SkipItemLines();

    DWORD Pos() const { return m_dwPos; }
    void SetPos(DWORD dwPos) { m_dwPos = dwPos; }
    bool Ok() const { return !m_bFail; }
    BYTE Fail()
    {
        m_bFail = true;
        m_dwPos = m_dwSize;
        return 0;
    }
    const BYTE* Base() const { return m_pBase; }
    DWORD Size() const { return m_dwSize; }

private:
    const BYTE* m_pBase;
    DWORD m_dwSize;
    DWORD m_dwPos;
    bool m_bFail = false;
};
