// The numeric translations of the staging commands (screen, sound, map
// objects and effects).
#pragma once

#include <cstddef>
#include <cstring>

#include "script/cmd_table.h"

struct SObjTexSlot;

// A name operand copied into an n-byte buffer (cut to n - 1 bytes).
template <size_t N> void CopyNameOperand(char (&szOut)[N], const char* pszName)
{
    std::memset(szOut, 0, N);
    std::strncpy(szOut, pszName, N - 1);
}

// Moves pc past the operands read, then acts; the command goes on.
template <class F> bool GoAfter(SScriptThread& t, CScriptReader& r, F act)
{
    if (!MovePC(t, r))
        return false;
    act();
    return true;
}

// The music level 0..9 of a percentage (above 100 counts as 100).
int BgmLevelFromPercent(int nPercent);
// A sound effect's attenuation 0..256 of a volume percentage.
int SeAttenuationFromPercent(int nPercent);
// Opaque ARGB of three bytes.
DWORD FogColorFromBytes(BYTE r, BYTE g, BYTE b);

// Shows one cell of a material's cell grid (mode 4); false, changing
// nothing, for a grid without a whole column or row.
bool ShowMaterialCell(SObjTexSlot& s, int nCell);
// The material's texture animation: mode 1 scrolls by a and b thousandths,
// mode 2 steps the cells first..last of an a x b grid every c ms; other
// modes only take the mode and the frame time. False, changing nothing,
// for a cell grid without a whole column or row.
bool SetMaterialAnim(SObjTexSlot& s, int nMode, int a, int b, int c, BYTE byFirst, BYTE byLast);
