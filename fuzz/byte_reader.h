// Reads a fuzz input as a stream of small values; past its end every value
// is 0, so a target never runs out of input.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win_types.h"

struct FuzzByteReader {
    const uint8_t* p;
    size_t n;
    uint8_t Byte()
    {
        if (!n)
            return 0;
        --n;
        return *p++;
    }
    WORD Word() { return static_cast<WORD>(Byte() | (Byte() << 8)); }
    DWORD Dword() { return Word() | (static_cast<DWORD>(Word()) << 16); }
};
