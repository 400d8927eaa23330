// The square-event interpreter: runs a byte-code script of the board's
// tables to its end.
#pragma once

#include "win_types.h"

// With bRebuild the board is built again around the player when the
// script ends with its end opcode. dwSize bounds the reads.
void MiniGame07_RunEvent(const BYTE* pScript, DWORD dwSize, bool bRebuild);
