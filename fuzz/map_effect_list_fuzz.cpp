// Map effect lists on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "field/effect_data.h"

// Aborts when the reader's count overruns the array or the input's 4 + n * MAP_EFFECT_SIZE bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SMapEffect list[MAP_EFFECT_MAX];
    const int n = ReadMapEffectList(data, size, list);
    if (n < 0 || n > MAP_EFFECT_MAX || (n > 0 && 4 + size_t(n) * MAP_EFFECT_SIZE > size))
        std::abort();
    size_t sum = 0;
    for (int i = 0; i < n; ++i)
        sum += std::strlen(list[i].m_szName);
    // Returning a test of the sum keeps the strlen calls alive.
    return sum > size_t(1) << 30;
}
