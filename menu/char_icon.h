// The portrait cells of the character sheet that party editing, the remote
// abilities and the dice game's select share.
#pragma once

#include "win_types.h"

constexpr int CHAR_ICON_COUNT = 19;
constexpr int CHAR_ICON_WIDTH = 96;

// The cell of icon 0..18 in sheet pixels: five cells a row, 96 wide; the top
// edge steps by 129 a row and the bottom by 128. Other icons leave *pRect as
// it was.
void GetCharIconRect(int nIcon, RECT* pRect);
