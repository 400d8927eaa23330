// The BZ decoder on arbitrary streams: the first two bytes choose the
// capacity, the rest is the stored entry. Nothing may be written past the
// capacity, and a success must account for exactly what was written; with no
// capacity, nothing after the output may change.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/bz_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t capacity = data[0] | (data[1] << 8);
    constexpr size_t kGuard = 32;
    std::vector<uint8_t> out(capacity + kGuard, 0xA5);
    // The stream in its own allocation, so reads past it are caught.
    std::vector<uint8_t> in(data + 2, data + size);
    BYTE* o = out.data();
    const BYTE* i = in.data();
    DWORD n = 0;
    const bool ok = UnpackBZ(&o, out.data() + capacity, &i, in.data() + in.size(), &n);
    for (size_t k = capacity; k < out.size(); ++k)
        if (out[k] != 0xA5)
            std::abort();
    if (!ok)
        return 0;
    if (static_cast<size_t>(o - out.data()) != n || n > capacity || i > in.data() + in.size())
        std::abort();
    // Again with no capacity, into a destination of exactly the unpacked size
    // whose limit lies past its guard: the same output, and nothing after it
    // changes.
    std::vector<uint8_t> exact(n + kGuard, 0x5A);
    o = exact.data();
    i = in.data();
    DWORD n2 = 0;
    if (!UnpackBZ(&o, exact.data() + exact.size(), &i, in.data() + in.size(), &n2, false) || n2 != n ||
        std::memcmp(exact.data(), out.data(), n) != 0)
        std::abort();
    for (size_t k = n; k < exact.size(); ++k)
        if (exact[k] != 0x5A)
            std::abort();
    return 0;
}
