// The chain table is outside data: a chain's combination is looked up over
// its ordered and unordered lists, and the line records a combination (or
// a character's own row) names are read for the balloons. Any block, list
// offset or line offset must be read inside the block only.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "battle/battle_turn.h"
#include "byte_reader.h"
#include "script/data_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzByteReader r{data, size};
    WORD chars[4];
    for (WORD& c : chars)
        c = r.Byte() % 3 == 0 ? 255 : r.Byte() % 20;
    const int nLine = r.Byte() % 4;
    // The rest is the table block, copied so that reading past it is caught.
    std::vector<uint8_t> block(r.p, r.p + r.n);
    SetTextTable(T_CHAIN, block.empty() ? nullptr : block.data(), static_cast<DWORD>(block.size()));

    volatile int sink = 0;
    SChainLine line;
    if (const BYTE* combo = g_Battle.FindChainCombo(chars)) {
        sink = sink + combo[10] + ReadWord(combo + 12) + ReadWord(combo + 14);
        for (int k = 0; k < 4; ++k)
            if (ReadChainLine(GetChainData(combo + 16 + 2 * k), &line))
                sink = sink + line.nMs + line.nVoice + line.pszText[0];
    }
    for (int k = 0; k < 4; ++k)
        if (chars[k] != 255 && ReadChainLine(GetChainLink(chars[k], k, nLine), &line))
            sink = sink + line.nMs + line.pszText[0];
    SetTextTable(T_CHAIN, nullptr, 0);
    return 0;
}
